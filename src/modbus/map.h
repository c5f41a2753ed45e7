// The Modbus address map of a program: where each name of its I/O list stands in the four
// tables of the protocol, the fixed block of status registers and the forcing block, and the
// program's identity. Every target serves this one map and every tool reads it from here:
// the kits write it into their runtimes as tables, `varnel io --modbus` prints it, `varnel
// monitor` polls by it (docs/modbus.md).
#pragma once

#include "intcode/intcode.h"
#include "model/circuit.h"

#include <cstdint>
#include <string>
#include <vector>

// The tables, numbered by the first digit of their classic 1-based numbers (00001, 10001,
// 30001, 40001), which is also how the forcing block names a table.
enum ModbusTable : uint8_t {
    MT_COIL = 0,
    MT_DISCRETE_INPUT = 1,
    MT_INPUT_REGISTER = 3,
    MT_HOLDING_REGISTER = 4,
};

// The fixed holding registers 0 .. MODBUS_PROGRAM_HOLDING_BASE - 1, the same in every
// program, so that a client finds out what it talks to before it knows the map.
enum ModbusFixedRegister : uint16_t {
    MR_MAGIC = 0,            // MODBUS_MAGIC: a Varnel controller
    MR_LAYOUT = 1,           // MODBUS_LAYOUT: this layout of the map
    MR_IDENTITY_HIGH = 2,    // the program's identity, upper 16 bits
    MR_IDENTITY_LOW = 3,     // lower 16 bits
    MR_SCAN_HIGH = 4,        // scans completed since start, upper 16 bits
    MR_SCAN_LOW = 5,         // lower 16 bits
    MR_OVERRUNS = 6,         // scans that outlasted their tick (saturates at 65535)
    MR_FORCED = 7,           // variables forced now
    MR_FORCE_COMMAND = 8,    // forcing block: writing it carries out a ModbusForceCommand
    MR_FORCE_TABLE = 9,      // the table of the variable (a ModbusTable)
    MR_FORCE_ADDRESS = 10,   // its address in that table
    MR_FORCE_VALUE = 11,     // the value it is forced to (a bit: 0 or 1)
    MR_COILS = 12,           // the program's coils (the --modbus-inputs block not counted)
    MR_DISCRETE_INPUTS = 13, // the program's discrete inputs
    MR_INPUT_REGISTERS = 14, // the program's input registers
    MR_HOLDING_REGISTERS = 15,  // the program's holding registers from MODBUS_PROGRAM_HOLDING_BASE
};
constexpr uint16_t MODBUS_PROGRAM_HOLDING_BASE = 16;
constexpr uint16_t MODBUS_MAGIC = 0x564C;  // "VL"
constexpr uint16_t MODBUS_LAYOUT = 1;
// Discrete input MODBUS_FORCED_FLAGS_BASE + v is 1 while variable v is forced.
constexpr uint16_t MODBUS_FORCED_FLAGS_BASE = 0x8000;

// What writing MR_FORCE_COMMAND does.
enum ModbusForceCommand : uint16_t {
    MFC_NONE = 0,
    MFC_FORCE = 1,        // force the variable at MR_FORCE_TABLE/ADDRESS to MR_FORCE_VALUE
    MFC_RELEASE = 2,      // release it
    MFC_RELEASE_ALL = 3,  // release every forced variable
};

// One address of the map.
struct ModbusEntry {
    std::string name;    // the I/O list's name
    IoType type;         // its type there
    ModbusTable table;
    uint16_t address;    // the protocol's 0-based address in the table
    bool inputsOnly;     // served only with the PC runtime's --modbus-inputs: an input as a
                         // coil, a reading as a holding register, for a plant model
    int32_t variable;    // its variable's number: forced flag MODBUS_FORCED_FLAGS_BASE + variable
    bool writable;       // a client may write it (coils and holding registers)
};

struct ModbusMap {
    // Every address: the coils (outputs, relays, then the inputs-only block), the discrete
    // inputs, the input registers, the holding registers (integers, then the inputs-only
    // block), each table in address order.
    std::vector<ModbusEntry> entries;
    int32_t variables = 0;  // distinct variables; each has one entry that is not inputsOnly
    // The program's part of each table, the inputs-only blocks not counted.
    uint16_t coils = 0, discreteInputs = 0, inputRegisters = 0, holdingRegisters = 0;
    uint16_t inputCoils = 0, inputHolding = 0;  // the inputs-only blocks
};

// The map of a program's I/O list (its order, as GenerateIoList leaves it).
ModbusMap BuildModbusMap(const IoList &io);
// The program's identity: a hash of its intermediate code (operations, literals and operand
// names), from which every target's C file is written, so the PC and the chip running the
// same program report the same number.
uint32_t ProgramIdentity(const IntCode &code);
// The classic 1-based number of an address: 00001, 10001, 30001, 40001 and on (six digits
// past 9999: 400017 and so on).
std::string ClassicNumber(ModbusTable table, uint16_t address);
// "coil", "discrete input", "input register", "holding register".
const char *ModbusTableName(ModbusTable table);

// The numbers a runtime's tables need: the variable at each table's first program address
// (coils, discrete inputs, input registers, holding registers) and at the first address of
// each --modbus-inputs block (the coils', the holding registers'). Each table's variables
// follow from its first address on, one an address.
struct ModbusLayout {
    uint16_t first[4];
    uint16_t inputFirst[2];
};
ModbusLayout LayoutOf(const ModbusMap &map);
