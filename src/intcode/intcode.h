// The intermediate code: a flat list of bit and 16-bit integer operations in execution order,
// with structured IF / ELSE / END_IF blocks. Operands are names, interned once per
// compilation in a table of names, so an operation is a few bytes. The rung compiler appends
// operations through AppendOp; the C back end, the printer and the tools read them.
#pragma once

#include "base/bytes.h"
#include "base/names.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum IntOpcode : uint8_t {  // one byte, so an operation record stays small
    IC_SET_BIT = 1,              // name1 (bit) := 1
    IC_CLEAR_BIT = 2,            // name1 (bit) := 0
    IC_COPY_BIT = 3,             // name1 (bit) := name2 (bit)
    IC_SET_VAR_LITERAL = 4,      // name1 (int) := literal
    IC_COPY_VAR = 5,             // name1 (int) := name2 (int)
    IC_INCREMENT_VAR = 6,        // name1 (int) += 1
    IC_ADD = 7,                  // name1 := name2 + name3 (ints)
    IC_SUB = 8,                  // name1 := name2 - name3
    IC_MUL = 9,                  // name1 := name2 * name3
    IC_DIV = 10,                 // name1 := name2 / name3
    IC_READ_ADC = 11,            // name1 (int) := reading of the analog input name1
    IC_SET_PWM = 12,             // drive PWM from name1 (int); name2 is decimal text
    IC_UART_SEND = 13,           // send name1 (int) if name2 (bit); name2 := busy
    IC_UART_RECV = 14,           // name2 (bit) := received; name1 (int) := the character
    IC_EEPROM_BUSY_CHECK = 15,   // name1 (bit) set while the persistent store is busy
    IC_EEPROM_READ = 16,         // name1 (int) := stored value at address literal
    IC_EEPROM_WRITE = 17,        // store name1 (int) at address literal
    IC_IF_BIT_SET = 50,          // if name1 (bit)
    IC_IF_BIT_CLEAR = 51,        // if !name1 (bit)
    IC_IF_VAR_LESS_LITERAL = 52, // if name1 (int) < literal
    IC_IF_VAR_EQUALS_VAR = 53,   // if name1 == name2 (ints)
    IC_IF_VAR_GREATER_VAR = 54,  // if name1 > name2 (ints)
    IC_ELSE = 60,
    IC_END_IF = 61,
    IC_NODE_STATE = 80,          // name1 (bit) holds the power after element `node`
    IC_COMMENT = 100,            // name1 (text), may be empty
};

// What an operand position of an opcode holds.
enum OperandKind : uint8_t { OPK_NONE, OPK_BIT, OPK_INT, OPK_TEXT };

// What an opcode's literal is.
enum LiteralUse : uint8_t { LIT_NONE, LIT_VALUE, LIT_ADDRESS };

struct OpcodeInfo {
    IntOpcode op;
    const char *mnemonic;        // as the printer shows it
    OperandKind operands[3];     // name1, name2, name3
    LiteralUse literal;
};

// The row of an opcode; an opcode no row names is an internal error.
const OpcodeInfo &OpcodeOf(IntOpcode op);

// The element numbers IC_NODE_STATE records carry: leaves count from 0 in program order (rung
// by rung, each circuit's slots in order, depth first); a rung's own state is -1 - rung.
constexpr int32_t RungNode(int32_t rung) { return -1 - rung; }
// The rung of a node (below 0) that RungNode made.
constexpr int32_t RungOfNode(int32_t node) { return -1 - node; }

// The tests: each opens a block that its ELSE or END_IF closes.
constexpr bool OpensIf(IntOpcode op) { return op >= IC_IF_BIT_SET && op <= IC_IF_VAR_GREATER_VAR; }

struct IntCodeOp {
    IntOpcode op;
    int16_t literal;  // a value, or a persistent-storage address
    NameId name1, name2, name3;
    int32_t node;     // IC_NODE_STATE only: the element whose output state it records
};
static_assert(sizeof(IntCodeOp) == 20, "an operation is 20 bytes: big programs have millions");

// The intermediate code of one compilation, and the names its operations use.
struct IntCode {
    std::vector<IntCodeOp> ops;
    NameTable names;
};

// The emitter by id, for callers that intern each operand once and use it for many
// operations (the rung compiler passes a state bit to every member of a circuit).
inline void AppendOp(IntCode &code, IntOpcode op, NameId name1 = 0, NameId name2 = 0,
                     NameId name3 = 0, int16_t literal = 0) {
    IntCodeOp rec = {};
    rec.op = op;
    rec.literal = literal;
    rec.name1 = name1;
    rec.name2 = name2;
    rec.name3 = name3;
    code.ops.push_back(rec);
}
inline void AppendState(IntCode &code, int32_t node, NameId name) {
    AppendOp(code, IC_NODE_STATE, name);
    code.ops.back().node = node;
}
// The id of an operand's name, interned; null is the empty name. Operands are names of at
// most MAX_NAME_LEN characters; a longer one is an internal error.
NameId InternOperand(IntCode &code, const char *name);
// Empties the code and its names.
void ClearIntCode(IntCode &code);

// The leaf an operation belongs to: the rung compiler writes an element's operations before
// its node state, so it is the leaf of the first node state at or after ops[op] that names a
// leaf (node >= 0); -1 when none follows.
int32_t LeafOfOp(const std::vector<IntCodeOp> &ops, size_t op);

// A test at ops[i] whose block only writes one bit, the contacts' and coils' form, which a
// back end may write without a branch: "IF; write; END_IF", "IF; ELSE; write; END_IF", and
// "IF; write; ELSE; the opposite write of the same bit; END_IF" (a copy of the test into the
// bit). isWrite(op) says which operations count as the bit's write; none past `to` is read.
struct BitWriteBlock {
    size_t used;     // the operations it stands for, the test's among them; 0: not this form
    size_t write;    // the write's index (the copy's: the write before ELSE)
    bool whenHolds;  // the write happens when the test holds (not after ELSE)
    bool copy;       // the third form
};
template <class IsWrite>
BitWriteBlock FindBitWriteBlock(const std::vector<IntCodeOp> &ops, size_t i, size_t to, IsWrite isWrite) {
    auto is = [&](size_t k, IntOpcode op) { return i + k < to && ops[i + k].op == op; };
    auto write = [&](size_t k) { return i + k < to && isWrite(ops[i + k]); };
    if (!OpensIf(ops[i].op)) return {0, 0, false, false};
    if (write(1) && is(2, IC_END_IF)) return {3, i + 1, true, false};
    if (is(1, IC_ELSE) && write(2) && is(3, IC_END_IF)) return {4, i + 2, false, false};
    if (write(1) && is(2, IC_ELSE) && write(3) && ops[i + 3].op != ops[i + 1].op &&
        ops[i + 3].name1 == ops[i + 1].name1 && is(4, IC_END_IF))
        return {5, i + 1, true, true};
    return {0, 0, false, false};
}

// One operation as "MNEMONIC name1 name2 name3", then "#literal" for a value or "@address"
// for a persistent-storage address; empty names are left out.
std::string ShowOp(const IntCode &code, const IntCodeOp &op);
// Every operation through ShowOp.
std::vector<std::string> ShowIntCode(const IntCode &code);
