/* modbus_rtu.h: written by varnel kit for a chip with a Modbus RTU slave.
   The RTU framing around modbus_slave.c: a frame is the slave address, the PDU and a CRC-16
   (low byte first); frames are told apart by silence on the line (modbus_serial.c). */
#ifndef PLC_MODBUS_RTU_H
#define PLC_MODBUS_RTU_H

#include <stdint.h>

#define PLC_RTU_MAX_FRAME 256 /* address, the largest PDU, CRC */

uint16_t PlcRtuCrc(const uint8_t *p, int n);
/* A received frame of `length` bytes in frame (room for PLC_RTU_MAX_FRAME): returns the
   length of the response written there, or 0 when none is sent (too short, a bad CRC,
   another slave's address, a broadcast to address 0). */
int PlcRtuFrame(uint8_t *frame, int length, uint8_t slave);

#endif
