/* The host-built firmware frame handler's set-up for modbus_rtu_fuzz. */
#ifndef MODBUS_RTU_RUNTIME_H
#define MODBUS_RTU_RUNTIME_H

#ifdef __cplusplus
extern "C" {
#endif

void RtuFuzzSetUp(int inputsServed, int readOnly);

#ifdef __cplusplus
}
#endif

#endif
