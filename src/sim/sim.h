// The simulator: a machine built from a compilation's intermediate code that runs it one PLC
// cycle at a time, exactly as the generated C's PlcCycle() runs: bits are 0/1, integers are
// signed 16-bit and every integer operation is C's arithmetic on int converted back to 16
// bits, in the code's order of reads and writes. A name used as a bit and as an integer is two
// variables. Names are resolved to slots in two arrays (bits, integers) once, when the machine
// is built; a cycle touches no string. The peripherals the C target lacks are simulated: the
// analog converter's readings, the UART's transmitter (with its busy time at the project's
// baud rate) and receiver, and the persistent store (an EEPROM image with its write time).
// A division by zero stops the machine with a fault that names the element and its place.
//
// The order of one cycle (docs/stimulus.md): the stimulus row (SetVariable, ForceVariable,
// ReleaseVariable, QueueUartByte), then RunCycle: peripherals, forces, the scan, forces.
#pragma once

#include "base/diagnostics.h"
#include "base/names.h"
#include "model/circuit.h"
#include "model/rules.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

struct Compilation;

// How long a write makes the persistent store busy, in cycles: an AVR's EEPROM takes a few
// milliseconds for the two bytes of a variable, so the store is busy for the rest of the
// cycle of the write and free again at the next one.
constexpr int32_t EEPROM_WRITE_BUSY_CYCLES = 1;
// The highest reading of the analog converter (10 bits).
constexpr int32_t ADC_MAX_READING = 1023;

enum SimValueKind : uint8_t { SV_BIT, SV_INT };

// What a stimulus's setting of a variable does (docs/stimulus.md).
enum SimVarRole : uint8_t {
    SVR_PLAIN,          // written once
    SVR_DIGITAL_INPUT,  // sets the input's level, which holds
    SVR_ANALOG_INPUT,   // sets the converter's reading for READ_ADC, which holds
};

// One variable of the machine.
struct SimVar {
    SimValueKind kind;
    int32_t slot;  // in the machine's bits or ints
    SimVarRole role;
};

// Every name a stimulus may use and its variable: the names in a table of their own (ids
// from 1, in the order they were named), each id's variable beside it. A big program has
// hundreds of thousands of names: a table of texts in one block costs a few allocations, not
// two a name.
struct SimNames {
    NameTable names;
    std::vector<SimVar> vars = {SimVar{}};  // by id; id 0, the empty name, is no variable
};
// The names' ids run from 1 to SimNameCount.
inline NameId SimNameCount(const SimNames &n) { return NameId(n.vars.size()) - 1; }
inline const char *SimNameText(const SimNames &n, NameId id) { return NameText(n.names, id); }
// The variable of a name, or null for a name the program does not have.
const SimVar *FindSimName(const SimNames &n, std::string_view name);

// A named variable: the trace's signals, the I/O list, everything a name can mean.
struct SimSignal {
    std::string name;
    SimVar var;
};

// The machine's operations: the intermediate code with names resolved to slots and the IF /
// ELSE / END_IF blocks resolved to jumps. END_IF and comments leave no operation.
enum SimCode : uint8_t {
    SC_SET_BIT,       // bits[a] := 1
    SC_CLEAR_BIT,     // bits[a] := 0
    SC_COPY_BIT,      // bits[a] := bits[b]
    SC_SET_VAR,       // ints[a] := literal
    SC_COPY_VAR,      // ints[a] := ints[b]
    SC_INCREMENT,     // ints[a] := ints[a] + 1, wrapped
    SC_ADD,           // ints[a] := ints[b] + ints[c], wrapped
    SC_SUB,           // ints[a] := ints[b] - ints[c], wrapped
    SC_MUL,           // ints[a] := ints[b] * ints[c], wrapped
    SC_DIV,           // ints[a] := ints[b] / ints[c], truncated, wrapped; a fault when ints[c] is 0
    SC_IF_SET,        // unless bits[a], go to c
    SC_IF_CLEAR,      // if bits[a], go to c
    SC_IF_LESS,       // unless ints[a] < literal, go to c
    SC_IF_EQUAL,      // unless ints[a] == ints[b], go to c
    SC_IF_GREATER,    // unless ints[a] > ints[b], go to c
    SC_JUMP,          // go to c (an ELSE reached from its IF's own branch)
    SC_NODE_STATE,    // nodePower (or rungPower) of node b := bits[a]; only when recording
    SC_READ_ADC,      // ints[a] := the converter's reading for slot a
    SC_UART_SEND,     // if bits[b] and the transmitter is free, send ints[a]; bits[b] := busy
    SC_UART_RECV,     // a byte waiting: ints[a] := it, bits[b] := 1; else bits[b] := 0
    SC_EEPROM_BUSY,   // bits[a] := 1 while the persistent store is busy
    SC_EEPROM_READ,   // ints[a] := the two bytes at address literal (low byte first)
    SC_EEPROM_WRITE,  // the two bytes at address literal := ints[a]; the store becomes busy
    // A test whose block holds one bit write, fused into one operation without a jump (a
    // contact, a parallel branch's OR, a coil's variants, a comparison, a counter's output).
    // For each test, in this order: bits[a] := 1 if it holds, := 1 unless it holds, := 0 if
    // it holds, := 0 unless it holds, := whether it holds, := whether it fails.
    SC_SET_IF_BIT, SC_SET_UNLESS_BIT, SC_CLEAR_IF_BIT, SC_CLEAR_UNLESS_BIT, SC_TAKE_BIT, SC_TAKE_NOT_BIT,  // bits[b]
    SC_SET_IF_LESS, SC_SET_UNLESS_LESS, SC_CLEAR_IF_LESS, SC_CLEAR_UNLESS_LESS, SC_TAKE_LESS,
    SC_TAKE_NOT_LESS,  // ints[b] < literal
    SC_SET_IF_EQUAL, SC_SET_UNLESS_EQUAL, SC_CLEAR_IF_EQUAL, SC_CLEAR_UNLESS_EQUAL, SC_TAKE_EQUAL,
    SC_TAKE_NOT_EQUAL,  // ints[b] == ints[c]
    SC_SET_IF_GREATER, SC_SET_UNLESS_GREATER, SC_CLEAR_IF_GREATER, SC_CLEAR_UNLESS_GREATER,
    SC_TAKE_GREATER, SC_TAKE_NOT_GREATER,  // ints[b] > ints[c]
    // Whole elements, each the fused sequence the rung compiler writes for it: the state bit
    // a, the count b, the period literal; a TOF's antiglitch bit c; a rising-edge counter's
    // one-shot bit c; a MASTER_RELAY's master-control bit a and power b; a MOVE's destination
    // a, power b and source literal or c.
    SC_TON, SC_TOF, SC_RTO, SC_COUNT_UP, SC_MASTER_RELAY, SC_SET_VAR_IF, SC_COPY_VAR_IF,
    SC_END,  // the end of the code: every program's last operation
};

struct SimOp {
    SimCode code;
    int16_t literal;  // a value, a period, or a persistent-storage address
    int32_t a, b, c;  // slots, a node number, or (c of a test or jump) the index to go to
};

// Where a division of the code may fault: the element it belongs to, for the report.
struct SimDivision {
    int32_t op;               // index of the SC_DIV in ops
    SourcePlace place;        // the divisor's place in the project file (the element's, if none)
    std::string element;      // the element as written, "DIV q x y"
    std::string divisor;      // "y is 0", or "the divisor is 0" for a constant
};

struct SimOptions {
    bool recordPower = false;      // keep each element's power state per cycle (nodePower)
    bool skipPeripherals = false;  // do as the C file does: the peripheral operations do nothing
    bool fuse = true;              // run common sequences as one operation (false: one per op)
    bool namesOnly = false;        // only the names, their variables and the peripherals' sizes
                                   // (UART time, EEPROM bytes), no code: for the kits
};

// The machine's code and its names, built once from a compilation.
struct SimProgram {
    std::vector<SimOp> ops;
    int32_t numBits = 0;
    int32_t numInts = 0;
    std::vector<SimSignal> ioList;              // the I/O list's names, in its order
    SimNames byName;                            // every name a stimulus may use
    // The code's name id of each slot, by kind; 0 for the slot of a name the code does not
    // have. For a tool that goes from a variable back to the code's names.
    std::vector<NameId> bitNames, intNames;
    std::vector<SimDivision> divisions;         // in code order
    int32_t numLeaves = 0;                      // leaves of the program (nodePower's size)
    int32_t numRungs = 0;
    int32_t uartBusyCycles = 1;                 // a byte's time at the baud rate, in cycles
    bool usesUart = false;
    bool recordsPower = false;                  // built with SimOptions::recordPower
    int32_t eepromBytes = 0;                    // bytes the persistent variables occupy
};

// A byte the simulated UART sent.
struct SimUartByte {
    int32_t cycle;
    uint8_t byte;
};

// A forced variable and its value.
struct SimForce {
    SimVar var;
    int32_t value;
};

// The run-time fault that stopped a machine.
struct SimFault {
    int32_t cycle;
    SourcePlace place;
    std::string message;  // "cycle N: division by zero in DIV q x y: y is 0"
};

struct SimMachine {
    const SimProgram *program = nullptr;
    std::vector<uint8_t> bits;              // by slot, 0 or 1
    std::vector<int16_t> ints;              // by slot
    int32_t cycle = 0;                      // the number of the next cycle to run
    std::vector<SimForce> forces;           // in the order they were made
    std::vector<uint8_t> inputLevels;       // by bit slot: the level of a digital input
    std::vector<int16_t> adcReadings;       // by int slot: the converter's reading
    // The UART: bytes waiting to arrive, the one the receiver holds (-1: none), the cycles
    // the transmitter is still busy, and every byte sent (the caller may take them away).
    std::deque<uint8_t> uartQueue;
    // Bytes that arrive before the queued ones, read one at a time as the receiver takes them
    // (a --uart-in file or stream, of any length); the caller opens and closes it.
    FILE *uartSource = nullptr;
    bool uartSourceEnded = false;
    int32_t uartReceived = -1;
    int32_t uartBusy = 0;
    std::vector<SimUartByte> uartSent;
    // The persistent store: its bytes (read from an image file or all 0xFF) and its busy time.
    std::vector<uint8_t> eeprom;
    int32_t eepromBusy = 0;
    // With SimOptions::recordPower: the power after each element in the last scan, by leaf
    // number (the node of its IC_NODE_STATE: program order, rung by rung, each circuit's
    // slots in order, depth first; a lone comment rung counts as one leaf and stays 0), and
    // the power at the left of each rung (rungPower[r], from the node RungNode(r)). A rung or
    // leaf that produced no node state (a comment) stays 0. Empty without recording.
    std::vector<uint8_t> nodePower;
    std::vector<uint8_t> rungPower;
    bool faulted = false;
    SimFault fault = {};
};

// The leaves of a program in leaf-number order, as the rung compiler numbers them.
struct SimLeaf {
    ElementKind kind;
    const LeafElement *leaf;
    int32_t rung;  // from 0
};
std::vector<SimLeaf> ProgramLeaves(const LadderProgram &prog);
// "DIV q x y", "TON Trun 100000": the keyword and the operands as the line gives them.
std::string LeafAsWritten(const SimLeaf &leaf);

// Builds the machine's code from a compilation whose I/O list and intermediate code were
// generated (GenerateIoList, GenerateForTarget). False with *error set when the program
// cannot be simulated (a UART at a baud rate of 0 or less).
bool BuildSimProgram(const Compilation &c, const SimOptions &options, SimProgram *program,
                     std::string *error);
// The slot of each name id of the code as a bit and as an integer (-1 where the code has
// none), as BuildSimProgram gives them: for a tool that reads the code beside the machine.
struct SimCodeSlots {
    std::vector<int32_t> bit, integer;
};
SimCodeSlots CodeSlotsOf(const Compilation &c);
// Every division of the code, in code order (the order in which the firmware back end
// numbers them too), described for its report as BuildSimProgram describes them; op is -1.
// For a tool that reports a division by zero of its own.
std::vector<SimDivision> DivisionsOf(const Compilation &c);
// "cycle 3: division by zero in DIV q x y: y is 0", the fault's message.
std::string DivisionFaultText(const SimDivision &division, int64_t cycle);
// A fresh machine, every variable 0, the persistent store all 0xFF.
void ResetMachine(SimMachine &m, const SimProgram &program);

// The variable a name means (docs/stimulus.md); false for an unknown name.
bool FindSimVar(const SimProgram &program, const std::string &name, SimVar *var);
// The known name nearest to an unknown one (by edit distance), or "" when none is near: at
// most a third of the letters (and at least one) differ. Ties go to the first in known.
std::string NearestName(const std::vector<std::string> &known, const std::string &name);
// NearestName among every name of the program, in alphabetical order.
std::string NearestSimName(const SimProgram &program, const std::string &name);

int32_t VarValue(const SimMachine &m, SimVar var);
// A stimulus's setting: a digital input's level, an analog input's reading, or the
// variable's value once.
void SetVariable(SimMachine &m, SimVar var, int32_t value);
// Forces the variable from now on (replacing an earlier force of it) and gives it the value.
void ForceVariable(SimMachine &m, SimVar var, int32_t value);
// Ends a force; a digital input takes its level again. Nothing when it is not forced.
void ReleaseVariable(SimMachine &m, SimVar var);
bool IsForced(const SimMachine &m, SimVar var);
// A byte at the end of the UART receiver's queue.
void QueueUartByte(SimMachine &m, uint8_t byte);

// One cycle after its stimulus row: peripherals, forces, the scan, forces; then the cycle
// number moves on. False when the scan hit a run-time fault: m.faulted and m.fault are set,
// the cycle number stays that of the faulting cycle and the machine runs no more.
bool RunCycle(SimMachine &m);
// The scan alone: one execution of the code. False on a fault.
bool Scan(SimMachine &m);
