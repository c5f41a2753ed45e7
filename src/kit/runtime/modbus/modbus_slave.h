/* modbus_slave.h: written by varnel kit, the same in every kit with Modbus.
   The Modbus request handler that the PC's TCP server and the chip's RTU slave share: one
   request PDU in, its response PDU out, served from the program's address map (docs/modbus.md).
   The map's numbers come from the kit (modbus_map.c on the chip, io.c on the PC); the
   runtime supplies the variables' values, writes and forces through the functions below. */
#ifndef PLC_MODBUS_SLAVE_H
#define PLC_MODBUS_SLAVE_H

#include <stdint.h>

#define PLC_MB_MAX_PDU 253 /* the protocol's largest PDU: a response never needs more */

/* Tables, by the first digit of their classic numbers. */
enum { PLC_MB_COIL = 0, PLC_MB_DISCRETE_INPUT = 1, PLC_MB_INPUT_REGISTER = 3, PLC_MB_HOLDING_REGISTER = 4 };

/* Exception codes. */
enum {
    PLC_MB_ILLEGAL_FUNCTION = 1,
    PLC_MB_ILLEGAL_ADDRESS = 2,
    PLC_MB_ILLEGAL_VALUE = 3,
    PLC_MB_DEVICE_FAILURE = 4
};

/* The map, from the kit: the program's identity; per table (coils, discrete inputs, input
   registers, holding registers) the program's addresses and the number of the variable at
   the first of them; the --modbus-inputs blocks' first variables (the coils', the holding
   registers'); the variables. */
extern const uint32_t PlcMbIdentity;
extern const uint16_t PlcMbCount[4], PlcMbFirstVariable[4], PlcMbInputCount[2], PlcMbInputFirstVariable[2];
extern const uint16_t PlcMbNumVariables;

/* From the runtime. A variable is numbered as the map numbers it. */
int PlcMbInputsServed(void);                   /* the --modbus-inputs blocks are served */
int PlcMbReadOnly(void);                       /* every write is refused */
int PlcMbGet(uint16_t variable);               /* its value now */
void PlcMbSet(uint16_t variable, int value);   /* a client's write: a stimulus's setting */
int PlcMbForce(uint16_t variable, int value);  /* 0, or an exception code */
void PlcMbRelease(uint16_t variable);
void PlcMbReleaseAll(void);
int PlcMbIsForced(uint16_t variable);
uint16_t PlcMbForcedCount(void);
uint32_t PlcMbScans(void);
uint16_t PlcMbOverrunCount(void);

/* Handles the request of `length` bytes at pdu (function code first) and writes the
   response there (room for PLC_MB_MAX_PDU bytes); returns the response's length. A write is
   all or nothing: a request that would fail anywhere writes nothing. */
int PlcMbHandle(uint8_t *pdu, int length);

#endif
