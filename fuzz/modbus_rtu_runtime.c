/* The firmware's Modbus RTU frame handler built for the host (modbus_rtu_fuzz): the map's
   numbers and the runtime's functions as the chip's modbus_serial.c has them, over a few
   variables in memory, the forces bounded as on the chip. */
#include <string.h>

#include "kit/runtime/modbus/modbus_rtu.h"
#include "kit/runtime/modbus/modbus_slave.h"
#include "modbus_rtu_runtime.h"

/* 3 coils, 2 discrete inputs, 1 input register, 4 holding registers; an inputs-only block
   of 2 coils and 1 holding register, which the fuzzer turns on and off. */
const uint32_t PlcMbIdentity = 0x12345678UL;
const uint16_t PlcMbCount[4] = {3, 2, 1, 4};
const uint16_t PlcMbFirstVariable[4] = {0, 3, 5, 6};
const uint16_t PlcMbInputCount[2] = {2, 1};
const uint16_t PlcMbInputFirstVariable[2] = {3, 5};
const uint16_t PlcMbNumVariables = 10;

#define FORCES 4
static int Values[10];
static struct {
    uint16_t variable;
    int value;
} Forces[FORCES];
static int NumForces, InputsServed, ReadOnly;

static void Check(uint16_t v)
{
    if (v >= PlcMbNumVariables) __builtin_trap(); /* the handler asked past the map */
}

int PlcMbInputsServed(void) { return InputsServed; }
int PlcMbReadOnly(void) { return ReadOnly; }
int PlcMbGet(uint16_t v)
{
    Check(v);
    return Values[v];
}
void PlcMbSet(uint16_t v, int value)
{
    Check(v);
    Values[v] = v < 5 ? value != 0 : (int16_t)value;
}
static int Find(uint16_t v)
{
    for (int i = 0; i < NumForces; i++)
        if (Forces[i].variable == v) return i;
    return -1;
}
int PlcMbForce(uint16_t v, int value)
{
    int i = Find(v);
    Check(v);
    if (i < 0 && NumForces == FORCES) return PLC_MB_DEVICE_FAILURE;
    if (i < 0) i = NumForces++;
    Forces[i].variable = v;
    Forces[i].value = value;
    PlcMbSet(v, value);
    return 0;
}
void PlcMbRelease(uint16_t v)
{
    int i = Find(v);
    Check(v);
    if (i >= 0) Forces[i] = Forces[--NumForces];
}
void PlcMbReleaseAll(void) { NumForces = 0; }
int PlcMbIsForced(uint16_t v)
{
    Check(v);
    return Find(v) >= 0;
}
uint16_t PlcMbForcedCount(void) { return (uint16_t)NumForces; }
uint32_t PlcMbScans(void) { return 77; }
uint16_t PlcMbOverrunCount(void) { return 0; }

void RtuFuzzSetUp(int inputsServed, int readOnly)
{
    InputsServed = inputsServed;
    ReadOnly = readOnly;
}
