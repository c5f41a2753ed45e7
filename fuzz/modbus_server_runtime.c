/* The PC soft PLC's Modbus request handling inside modbus_server_fuzz: the runtime's main.c
   as the kit writes it, built with PLC_MODBUS, with the TCP server's three functions left
   out (the fuzzer hands the PDU of a request over as libmodbus would), and the run's state
   set up as Run sets it. */
#include <stdlib.h>
#include <string.h>

#include "modbus_server_runtime.h"

#define PLC_MODBUS
#define main KitRuntimeMain
int KitRuntimeMain(int argc, char **argv);
#include "kit/runtime/host/main.c"
#undef main

int PlcTcpOpen(const char *where)
{
    (void)where;
    return 0;
}
void PlcTcpServe(long long microseconds) { (void)microseconds; }
void PlcTcpClose(void) {}

void KitModbusSetUp(int inputsServed, int readOnly)
{
    size_t n = (size_t)PlcNumSignals;
    if (!Forced) {
        PlcPeripheralsOpen(NULL, NULL, NULL); /* the readings a --modbus-inputs write sets */
        Forced = Grow(NULL, n, sizeof *Forced);
        ForcedValue = Grow(NULL, n, sizeof *ForcedValue);
        ForcedList = Grow(NULL, n, sizeof *ForcedList);
        Level = Grow(NULL, n, sizeof *Level);
    }
    memset(Forced, 0, n * sizeof *Forced);
    memset(Level, 0, n * sizeof *Level);
    NumForced = 0;
    ModbusInputs = inputsServed;
    ModbusReadOnly = readOnly;
}

int KitModbusRequest(unsigned char *pdu, int length)
{
    int n = PlcMbHandle(pdu, length);
    ApplyForces();
    if (NumForced < 0 || NumForced > PlcNumSignals) abort();
    return n;
}

int KitModbusForced(void) { return NumForced; }
