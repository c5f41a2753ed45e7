/* modbus_slave.c: written by varnel kit, the same in every kit with Modbus.
   Serves the function codes 1, 2, 3, 4 (reads), 5, 6, 15 and 16 (writes) from the program's
   address map; anything else is answered with an exception: an unknown function 01, an
   address outside the map 02, a bad count, byte count or value 03. Holding registers 0..15
   are fixed: the status registers (read only) and the forcing block (8..11); the program's
   holding registers begin at 16. Discrete inputs from 0x8000 are the variables' forced
   flags. Every index is checked against the map's counts before a byte is read or written. */
#include "modbus_slave.h"

#define MAGIC 0x564Cu
#define LAYOUT 1u
#define HOLDING_BASE 16u
#define FORCED_FLAGS 0x8000u
enum { R_FORCE_COMMAND = 8, R_FORCE_TABLE = 9, R_FORCE_ADDRESS = 10, R_FORCE_VALUE = 11 };
enum { FORCE = 1, RELEASE = 2, RELEASE_ALL = 3 };

static uint16_t ForceBlock[4]; /* the forcing block's registers 8..11 as last written */

static uint16_t Word(const uint8_t *p) { return (uint16_t)((unsigned)p[0] << 8 | p[1]); }

static void PutWord(uint8_t *p, unsigned v)
{
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}

static int TableSlot(uint8_t table) { return table == PLC_MB_COIL ? 0 : table == PLC_MB_DISCRETE_INPUT ? 1 : table == PLC_MB_INPUT_REGISTER ? 2 : 3; }

/* The addresses of the program's part of a table that are served, from its first. */
static uint16_t Served(uint8_t table)
{
    int slot = TableSlot(table);
    uint16_t n = PlcMbCount[slot];
    if (PlcMbInputsServed() && (slot == 0 || slot == 3)) n = (uint16_t)(n + PlcMbInputCount[slot == 0 ? 0 : 1]);
    return n;
}

/* The variable at index i of the program's part of a table (i < Served(table)). */
static uint16_t VariableAt(uint8_t table, uint16_t i)
{
    int slot = TableSlot(table);
    if (i < PlcMbCount[slot]) return (uint16_t)(PlcMbFirstVariable[slot] + i);
    return (uint16_t)(PlcMbInputFirstVariable[slot == 0 ? 0 : 1] + (i - PlcMbCount[slot]));
}

/* A fixed holding register's value. */
static uint16_t Fixed(uint16_t r)
{
    switch (r) {
    case 0: return MAGIC;
    case 1: return LAYOUT;
    case 2: return (uint16_t)(PlcMbIdentity >> 16);
    case 3: return (uint16_t)PlcMbIdentity;
    case 4: return (uint16_t)(PlcMbScans() >> 16);
    case 5: return (uint16_t)PlcMbScans();
    case 6: return PlcMbOverrunCount();
    case 7: return PlcMbForcedCount();
    case 12: return PlcMbCount[0];
    case 13: return PlcMbCount[1];
    case 14: return PlcMbCount[2];
    case 15: return PlcMbCount[3];
    default: return r >= R_FORCE_COMMAND && r <= R_FORCE_VALUE ? ForceBlock[r - R_FORCE_COMMAND] : 0;
    }
}

static int Exception(uint8_t *pdu, int code)
{
    pdu[0] |= 0x80;
    pdu[1] = (uint8_t)code;
    return 2;
}

/* What an address of a table is: 1 the program's (index *index), 2 a fixed holding register
   or a forced flag, 0 nothing served. */
static int Resolve(uint8_t table, uint16_t address, uint16_t *index)
{
    uint16_t base = table == PLC_MB_HOLDING_REGISTER ? HOLDING_BASE : 0;
    if (address >= base && (uint16_t)(address - base) < Served(table)) {
        *index = (uint16_t)(address - base);
        return 1;
    }
    if (table == PLC_MB_HOLDING_REGISTER && address < HOLDING_BASE) return 2;
    if (table == PLC_MB_DISCRETE_INPUT && address >= FORCED_FLAGS && (uint16_t)(address - FORCED_FLAGS) < PlcMbNumVariables)
        return 2;
    return 0;
}

/* Every address of the range is served (and, for a write, writable); the range ends within
   the 65536 addresses, so the 16-bit arithmetic below never wraps. */
static int Covered(uint8_t table, uint16_t address, uint16_t count, int write)
{
    uint16_t index;
    if ((uint32_t)address + count > 0x10000UL) return 0;
    for (uint16_t i = 0; i < count; i++) {
        uint16_t a = (uint16_t)(address + i);
        int what = Resolve(table, a, &index);
        if (!what || (write && what == 2 && (a < R_FORCE_COMMAND || a > R_FORCE_VALUE))) return 0;
    }
    return 1;
}

static int ReadBits(uint8_t *pdu, int length, uint8_t table)
{
    uint16_t address, count, index, i;
    if (length != 5) return Exception(pdu, PLC_MB_ILLEGAL_VALUE);
    address = Word(pdu + 1);
    count = Word(pdu + 3);
    if (count < 1 || count > 2000) return Exception(pdu, PLC_MB_ILLEGAL_VALUE);
    if (!Covered(table, address, count, 0)) return Exception(pdu, PLC_MB_ILLEGAL_ADDRESS);
    pdu[1] = (uint8_t)((count + 7) / 8);
    for (i = 0; i < pdu[1]; i++) pdu[2 + i] = 0;
    for (i = 0; i < count; i++) {
        uint16_t a = (uint16_t)(address + i);
        int bit = Resolve(table, a, &index) == 1 ? PlcMbGet(VariableAt(table, index)) != 0
                                                 : PlcMbIsForced((uint16_t)(a - FORCED_FLAGS)) != 0;
        if (bit) pdu[2 + i / 8] |= (uint8_t)(1u << (i % 8));
    }
    return 2 + pdu[1];
}

static int ReadRegisters(uint8_t *pdu, int length, uint8_t table)
{
    uint16_t address, count, index, i;
    if (length != 5) return Exception(pdu, PLC_MB_ILLEGAL_VALUE);
    address = Word(pdu + 1);
    count = Word(pdu + 3);
    if (count < 1 || count > 125) return Exception(pdu, PLC_MB_ILLEGAL_VALUE);
    if (!Covered(table, address, count, 0)) return Exception(pdu, PLC_MB_ILLEGAL_ADDRESS);
    pdu[1] = (uint8_t)(2 * count);
    for (i = 0; i < count; i++) {
        uint16_t a = (uint16_t)(address + i);
        PutWord(pdu + 2 + 2 * i, Resolve(table, a, &index) == 1 ? (unsigned)(uint16_t)PlcMbGet(VariableAt(table, index)) : Fixed(a));
    }
    return 2 + pdu[1];
}

/* A bit's new value in the request's data: the coil of FC 5 or bit i of FC 15. */
static int RequestBit(const uint8_t *pdu, uint16_t i)
{
    return pdu[0] == 5 ? Word(pdu + 3) == 0xFF00 : (pdu[6 + i / 8] >> (i % 8)) & 1;
}

static int RequestWord(const uint8_t *pdu, uint16_t i)
{
    return (int16_t)(pdu[0] == 6 ? Word(pdu + 3) : Word(pdu + 6 + 2 * i));
}

/* The forcing block's command, once its registers are written. */
static int Command(uint8_t *pdu)
{
    uint16_t command = ForceBlock[0];
    uint16_t index;
    uint8_t table = (uint8_t)ForceBlock[1];
    ForceBlock[0] = 0;
    if (command == RELEASE_ALL) {
        PlcMbReleaseAll();
        return 0;
    }
    if (command != FORCE && command != RELEASE) return Exception(pdu, PLC_MB_ILLEGAL_VALUE);
    if (ForceBlock[1] > 4 || ForceBlock[1] == 2 || Resolve(table, ForceBlock[2], &index) != 1)
        return Exception(pdu, PLC_MB_ILLEGAL_VALUE);
    if (command == RELEASE) {
        PlcMbRelease(VariableAt(table, index));
        return 0;
    }
    if (table < 2 && ForceBlock[3] > 1) return Exception(pdu, PLC_MB_ILLEGAL_VALUE);
    {
        int code = PlcMbForce(VariableAt(table, index), (int16_t)ForceBlock[3]);
        return code ? Exception(pdu, code) : 0;
    }
}

/* FC 5, 6, 15, 16: checked whole, then written; the response echoes address and count. */
static int Write(uint8_t *pdu, int length, uint8_t table)
{
    int single = pdu[0] == 5 || pdu[0] == 6, bits = table == PLC_MB_COIL;
    uint16_t address = Word(pdu + 1), count = single ? 1 : Word(pdu + 3), index, i;
    int command = 0;
    if (single && length != 5) return Exception(pdu, PLC_MB_ILLEGAL_VALUE);
    if (!single) {
        uint16_t bytes = (uint16_t)(bits ? (count + 7) / 8 : 2 * count);
        if (length < 6 || count < 1 || count > (bits ? 1968u : 123u) || pdu[5] != bytes || length != 6 + (int)bytes)
            return Exception(pdu, PLC_MB_ILLEGAL_VALUE);
    }
    if (pdu[0] == 5 && Word(pdu + 3) != 0xFF00 && Word(pdu + 3) != 0) return Exception(pdu, PLC_MB_ILLEGAL_VALUE);
    if (!Covered(table, address, count, 1)) return Exception(pdu, PLC_MB_ILLEGAL_ADDRESS);
    if (PlcMbReadOnly()) return Exception(pdu, PLC_MB_ILLEGAL_FUNCTION);
    for (i = 0; i < count; i++) {
        int value = bits ? RequestBit(pdu, i) : RequestWord(pdu, i);
        uint16_t a = (uint16_t)(address + i);
        if (Resolve(table, a, &index) == 1) PlcMbSet(VariableAt(table, index), value);
        else ForceBlock[a - R_FORCE_COMMAND] = (uint16_t)value;
        command |= !bits && a == R_FORCE_COMMAND;
    }
    if (command) {
        int e = Command(pdu);
        if (e) return e;
    }
    if (!single) PutWord(pdu + 3, count);
    return 5;
}

int PlcMbHandle(uint8_t *pdu, int length)
{
    if (length < 1) return 0;
    switch (pdu[0]) {
    case 1: return ReadBits(pdu, length, PLC_MB_COIL);
    case 2: return ReadBits(pdu, length, PLC_MB_DISCRETE_INPUT);
    case 3: return ReadRegisters(pdu, length, PLC_MB_HOLDING_REGISTER);
    case 4: return ReadRegisters(pdu, length, PLC_MB_INPUT_REGISTER);
    case 5: case 15: return length >= 5 ? Write(pdu, length, PLC_MB_COIL) : Exception(pdu, PLC_MB_ILLEGAL_VALUE);
    case 6: case 16: return length >= 5 ? Write(pdu, length, PLC_MB_HOLDING_REGISTER) : Exception(pdu, PLC_MB_ILLEGAL_VALUE);
    default: return Exception(pdu, PLC_MB_ILLEGAL_FUNCTION);
    }
}
