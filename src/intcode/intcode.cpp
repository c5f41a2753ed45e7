// The intermediate code: the opcode table, the emitter and the printer.
#include "intcode/intcode.h"

#include "base/bytes.h"
#include "base/diagnostics.h"
#include "model/circuit.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------------------
// Opcodes

static const OpcodeInfo Opcodes[] = {
    {IC_SET_BIT, "SET", {OPK_BIT}, LIT_NONE},
    {IC_CLEAR_BIT, "CLEAR", {OPK_BIT}, LIT_NONE},
    {IC_COPY_BIT, "COPY", {OPK_BIT, OPK_BIT}, LIT_NONE},
    {IC_SET_VAR_LITERAL, "SET_VAR", {OPK_INT}, LIT_VALUE},
    {IC_COPY_VAR, "COPY_VAR", {OPK_INT, OPK_INT}, LIT_NONE},
    {IC_INCREMENT_VAR, "INC", {OPK_INT}, LIT_NONE},
    {IC_ADD, "ADD", {OPK_INT, OPK_INT, OPK_INT}, LIT_NONE},
    {IC_SUB, "SUB", {OPK_INT, OPK_INT, OPK_INT}, LIT_NONE},
    {IC_MUL, "MUL", {OPK_INT, OPK_INT, OPK_INT}, LIT_NONE},
    {IC_DIV, "DIV", {OPK_INT, OPK_INT, OPK_INT}, LIT_NONE},
    {IC_READ_ADC, "READ_ADC", {OPK_INT}, LIT_NONE},
    {IC_SET_PWM, "SET_PWM", {OPK_INT, OPK_TEXT}, LIT_NONE},
    {IC_UART_SEND, "UART_SEND", {OPK_INT, OPK_BIT}, LIT_NONE},
    {IC_UART_RECV, "UART_RECV", {OPK_INT, OPK_BIT}, LIT_NONE},
    {IC_EEPROM_BUSY_CHECK, "EE_BUSY", {OPK_BIT}, LIT_NONE},
    {IC_EEPROM_READ, "EE_READ", {OPK_INT}, LIT_ADDRESS},
    {IC_EEPROM_WRITE, "EE_WRITE", {OPK_INT}, LIT_ADDRESS},
    {IC_IF_BIT_SET, "IF_SET", {OPK_BIT}, LIT_NONE},
    {IC_IF_BIT_CLEAR, "IF_CLEAR", {OPK_BIT}, LIT_NONE},
    {IC_IF_VAR_LESS_LITERAL, "IF_LESS", {OPK_INT}, LIT_VALUE},
    {IC_IF_VAR_EQUALS_VAR, "IF_EQU", {OPK_INT, OPK_INT}, LIT_NONE},
    {IC_IF_VAR_GREATER_VAR, "IF_GRT", {OPK_INT, OPK_INT}, LIT_NONE},
    {IC_ELSE, "ELSE", {}, LIT_NONE},
    {IC_END_IF, "END_IF", {}, LIT_NONE},
    {IC_NODE_STATE, "STATE", {OPK_BIT}, LIT_NONE},
    {IC_COMMENT, "COMMENT", {OPK_TEXT}, LIT_NONE},
};

// Opcodes are small numbers; the back end looks one up for every operation.
constexpr int MAX_OPCODE = IC_COMMENT;

static const std::array<const OpcodeInfo *, MAX_OPCODE + 1> &OpcodeIndex() {
    static const std::array<const OpcodeInfo *, MAX_OPCODE + 1> index = [] {
        std::array<const OpcodeInfo *, MAX_OPCODE + 1> built = {};
        for (const OpcodeInfo &info : Opcodes) built[size_t(info.op)] = &info;
        return built;
    }();
    return index;
}

// The range test has to come before the lookup, since the array ends at MAX_OPCODE. A number out
// of range or without a row ends in InternalError, which must not return: there is no entry to
// refer to.
const OpcodeInfo &OpcodeOf(IntOpcode op) {
    if (op <= MAX_OPCODE && OpcodeIndex()[size_t(op)]) return *OpcodeIndex()[size_t(op)];
    InternalError(__LINE__, "intcode");
}

// ---------------------------------------------------------------------------------------
// The code

// Callers only pass names of at most MAX_NAME_LEN characters (user names come from fixed
// fields, formed names are checked where they are formed), so a longer one is our fault.
NameId InternOperand(IntCode &code, const char *name) {
    // A null name gives id 0, the mark for an operand that is not there; ShowOp skips it.
    if (!name) return 0;
    size_t len = strlen(name);
    if (len > MAX_NAME_LEN) InternalError(__LINE__, "intcode");
    return InternName(code.names, std::string_view(name, len));
}

// Operations hold ids into the name table, so both are emptied together; an operation kept past
// the reset would hold an id from the old table.
void ClearIntCode(IntCode &code) {
    code.ops.clear();
    ResetNames(code.names);
}

// An element's node-state operation comes after its own operations, so the search runs forward
// from op. With SET, END_IF and a STATE of node 4, indexes 0, 1 and 2 all give 4. A STATE with a
// negative node is passed over and the search goes on to the next one. The result is -1 when none
// follows or op is past the end.
int32_t LeafOfOp(const std::vector<IntCodeOp> &ops, size_t op) {
    for (size_t i = op; i < ops.size(); i++)
        if (ops[i].op == IC_NODE_STATE && ops[i].node >= 0) return ops[i].node;
    return -1;
}

// ---------------------------------------------------------------------------------------
// The printer

std::string ShowOp(const IntCode &code, const IntCodeOp &op) {
    // The mnemonic comes first, then the names that are set, then the literal, marked @ for an
    // address and # for a value: SET_VAR on a variable Count with literal 5 prints as "SET_VAR
    // Count #5". For LIT_NONE the literal is left out whatever it holds.
    const OpcodeInfo &info = OpcodeOf(op.op);
    std::string s = info.mnemonic;
    for (NameId id : {op.name1, op.name2, op.name3})
        if (id) s += std::string(" ") + NameText(code.names, id);
    if (info.literal == LIT_ADDRESS) s += " @" + std::to_string(op.literal);
    if (info.literal == LIT_VALUE) s += " #" + std::to_string(op.literal);
    return s;
}

// One line for each operation in order, so a line's index is also its operation's index, as
// LeafOfOp takes it.
std::vector<std::string> ShowIntCode(const IntCode &code) {
    std::vector<std::string> lines;
    for (const IntCodeOp &op : code.ops) lines.push_back(ShowOp(code, op));
    return lines;
}
