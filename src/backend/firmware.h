// The firmware back end: a second C back end from the same intermediate code, for the kits'
// runtimes on a chip and on the PC. Where the fixed C file keeps every variable at file scope
// and one PlcCycle() holds every rung, this one gives each rung a static function, keeps a
// rung's per-scan temporaries as locals of it (so the compiler keeps them in registers and
// folds the constants the rung compiler passes through them), writes the 16-bit arithmetic
// so that its wrap round holds without -fwrapv, and turns the peripheral operations into
// calls of the runtime's peripheral interface (docs/firmware.md). It reads only the
// intermediate code.
#pragma once

#include "backend/ansic.h"
#include "base/textout.h"
#include "intcode/intcode.h"

#include <cstdint>
#include <vector>

struct Compilation;

// Where the firmware C keeps a variable.
enum FirmwareStorage : uint8_t {
    FS_GLOBAL,  // a user name: external linkage, so the runtime reads, sets and traces it
    FS_STATIC,  // an internal name whose value lives from scan to scan, or from rung to rung
    FS_LOCAL,   // an internal name every rung that uses it writes before it reads: a local
    FS_ONE,     // an internal bit only ever set, before the rungs: 1 wherever it is read
    FS_ZERO,    // an internal bit only ever cleared, before the rungs: 0 wherever it is read
};

struct FirmwareVariable {
    NameId name;
    SymType kind;
    FirmwareStorage storage;
};

// What the peripheral operations of a program need from its runtime.
struct FirmwarePeripherals {
    std::vector<NameId> adcInputs;  // READ_ADC names in order of first use: PlcAdcImage[k]
    bool uart = false;              // UART_SEND or UART_RECV (a formatted string sends too)
    bool eeprom = false;            // the persistent store
    bool pwm = false;               // SET_PWM
    int32_t divisions = 0;          // DIV operations: PlcDivisionByZero(n) numbers them from 0
};

// The shape of the firmware C for a compilation's code.
struct FirmwarePlan {
    std::vector<FirmwareVariable> variables;  // every variable, once, in order of first use
    FirmwarePeripherals peripherals;
    // Where each rung's function begins in the code, its rung's number (from 1), and which
    // part of its rung it is (from 1: a long rung is several functions); the code before the
    // first is PlcCycle's own.
    std::vector<size_t> rungStarts;
    std::vector<int32_t> rungNumbers;
    std::vector<int32_t> rungParts;
};

FirmwarePlan PlanFirmware(const Compilation &c);

// How the C is written for the compiler that builds it.
struct FirmwareOptions {
    // A test that only sets or clears one bit becomes a branchless assignment (a |= b,
    // a &= !b): gcc at -O2 builds a big program in half the time. Without it, an if: avr-gcc
    // makes smaller code of those.
    bool branchlessBits = false;
};

// The whole firmware C file for the compilation's code. False (reported, as the fixed back
// end reports it) when a user name cannot be written as a C identifier; nothing is written then.
bool GenerateFirmwareC(Compilation &c, TextOut &out, FirmwareOptions options = {});
// The same from the code's plan (PlanFirmware), for a caller that needs the plan too: a big
// program's plan is a walk of all its code.
bool WriteFirmwareC(Compilation &c, const FirmwarePlan &plan, TextOut &out, FirmwareOptions options = {});
