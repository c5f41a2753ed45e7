/* What modbus_server_fuzz asks of the PC kit's request handling (modbus_server_runtime.c). */
#ifndef MODBUS_SERVER_RUNTIME_H
#define MODBUS_SERVER_RUNTIME_H

#ifdef __cplusplus
extern "C" {
#endif

void KitModbusSetUp(int inputsServed, int readOnly);
/* The request's PDU at pdu (room for 253 bytes) answered in place; the answer's length. */
int KitModbusRequest(unsigned char *pdu, int length);
int KitModbusForced(void);

#ifdef __cplusplus
}
#endif

#endif
