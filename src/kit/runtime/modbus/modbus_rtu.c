/* modbus_rtu.c: written by varnel kit for a chip with a Modbus RTU slave.
   Checks a frame's length, address and CRC, has modbus_slave.c answer its PDU in place, and
   closes the response with its CRC. A frame with a bad CRC or for another slave is dropped
   without a word, as the protocol says; a broadcast (address 0) is carried out unanswered. */
#include "modbus_rtu.h"

#include "modbus_slave.h"

uint16_t PlcRtuCrc(const uint8_t *p, int n)
{
    uint16_t crc = 0xFFFF;
    for (int i = 0; i < n; i++) {
        crc ^= p[i];
        for (int k = 0; k < 8; k++) crc = (crc & 1) ? (uint16_t)((crc >> 1) ^ 0xA001) : (uint16_t)(crc >> 1);
    }
    return crc;
}

int PlcRtuFrame(uint8_t *frame, int length, uint8_t slave)
{
    int n;
    uint16_t crc;
    if (length < 4 || length > PLC_RTU_MAX_FRAME) return 0;
    if (frame[0] != slave && frame[0] != 0) return 0;
    crc = PlcRtuCrc(frame, length - 2);
    if (frame[length - 2] != (uint8_t)crc || frame[length - 1] != (uint8_t)(crc >> 8)) return 0;
    n = PlcMbHandle(frame + 1, length - 3);
    if (frame[0] == 0 || n == 0) return 0;
    crc = PlcRtuCrc(frame, n + 1);
    frame[n + 1] = (uint8_t)crc;
    frame[n + 2] = (uint8_t)(crc >> 8);
    return n + 3;
}
