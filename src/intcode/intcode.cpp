// The intermediate code: the opcode table, the table of names, the emitter and the printer.
#include "intcode/intcode.h"

#include "base/diagnostics.h"
#include "compilation/compilation.h"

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

const OpcodeInfo &OpcodeOf(IntOpcode op) {
    for (const OpcodeInfo &info : Opcodes)
        if (info.op == op) return info;
    InternalError(__LINE__, "intcode");
}

// ---------------------------------------------------------------------------------------
// Names

static size_t HashName(std::string_view text) {
    size_t h = 14695981039346656037u;  // FNV-1a
    for (char ch : text) h = (h ^ (unsigned char)ch) * 1099511628211u;
    return h;
}

// The slot that holds text, or the free slot where it belongs.
static size_t SlotOf(const NameTable &t, std::string_view text) {
    size_t mask = t.slots.size() - 1;
    for (size_t i = HashName(text) & mask;; i = (i + 1) & mask) {
        NameId id = t.slots[i];
        if (id == 0 || t.texts[size_t(id)] == text) return i;
    }
}

// Keeps the table at most half full, so a search always ends at a free slot soon.
static void Grow(NameTable &t) {
    t.slots.assign(t.slots.empty() ? 64 : t.slots.size() * 2, 0);
    for (size_t id = 1; id < t.texts.size(); id++) t.slots[SlotOf(t, t.texts[id])] = NameId(id);
}

void ResetNames(NameTable &t) {
    t.texts.assign(1, std::string());
    t.slots.clear();
}

NameId InternName(NameTable &t, std::string_view text) {
    if (text.empty()) return 0;
    if (t.texts.empty()) ResetNames(t);
    if (2 * t.texts.size() >= t.slots.size()) Grow(t);
    size_t slot = SlotOf(t, text);
    if (t.slots[slot] == 0) {
        t.slots[slot] = NameId(t.texts.size());
        t.texts.emplace_back(text);
    }
    return t.slots[slot];
}

NameId FindName(const NameTable &t, std::string_view text) {
    if (text.empty()) return 0;
    if (t.slots.empty()) return -1;
    NameId id = t.slots[SlotOf(t, text)];
    return id ? id : -1;
}

// ---------------------------------------------------------------------------------------
// The emitter

// Callers only pass names of at most MAX_NAME_LEN characters (user names come from fixed
// fields, formed names are checked where they are formed), so a longer one is our fault.
static NameId Operand(Compilation &c, const char *name) {
    if (!name) return 0;
    size_t len = strlen(name);
    if (len > MAX_NAME_LEN) InternalError(__LINE__, "intcode");
    return InternName(c.code.names, std::string_view(name, len));
}

void Op(Compilation &c, IntOpcode op, const char *name1, const char *name2, const char *name3,
        int32_t literal) {
    IntCodeOp rec = {};
    rec.op = op;
    rec.name1 = Operand(c, name1);
    rec.name2 = Operand(c, name2);
    rec.name3 = Operand(c, name3);
    rec.literal = int16_t(uint16_t(uint32_t(literal) & 0xFFFF));
    c.code.ops.push_back(rec);
}

void Op1(Compilation &c, IntOpcode op) { Op(c, op, nullptr, nullptr, nullptr, 0); }
void Op2(Compilation &c, IntOpcode op, const char *name1) { Op(c, op, name1, nullptr, nullptr, 0); }
void Op3a(Compilation &c, IntOpcode op, const char *name1, int16_t literal) {
    Op(c, op, name1, nullptr, nullptr, literal);
}
void Op3b(Compilation &c, IntOpcode op, const char *name1, const char *name2) {
    Op(c, op, name1, name2, nullptr, 0);
}
void Op4(Compilation &c, IntOpcode op, const char *name1, const char *name2, int16_t literal) {
    Op(c, op, name1, name2, nullptr, literal);
}

void Comment(Compilation &c, const char *fmt, ...) {
    char text[MAX_NAME_LEN + 1];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    Op2(c, IC_COMMENT, text);
}

void SimState(Compilation &c, int32_t node, const char *name) {
    Op2(c, IC_NODE_STATE, name);
    c.code.ops.back().node = node;
}

static void GenSym(char *dest, const char *fmt, int32_t *counter) {
    snprintf(dest, MAX_NAME_LEN + 1, fmt, unsigned(*counter));
    (*counter)++;
}

void GenSymParThis(Compilation &c, char *dest) { GenSym(dest, "$parThis_%04x", &c.genSym.parThis); }
void GenSymParOut(Compilation &c, char *dest) { GenSym(dest, "$parOut_%04x", &c.genSym.parOut); }
void GenSymOneShot(Compilation &c, char *dest) { GenSym(dest, "$oneShot_%04x", &c.genSym.oneShot); }
void GenSymFormattedString(Compilation &c, char *dest) {
    GenSym(dest, "$formattedString_%04x", &c.genSym.formattedString);
}

void ResetIntCode(Compilation &c) {
    c.genSym = {};
    c.eepromAddrFree = 0;
    c.code.ops.clear();
    ResetNames(c.code.names);
}

// ---------------------------------------------------------------------------------------
// The printer

std::string ShowOp(const IntCode &code, const IntCodeOp &op) {
    const OpcodeInfo &info = OpcodeOf(op.op);
    std::string s = info.mnemonic;
    for (NameId id : {op.name1, op.name2, op.name3})
        if (id) s += std::string(" ") + NameText(code.names, id);
    if (info.literal == LIT_ADDRESS) s += " @" + std::to_string(op.literal);
    if (info.literal == LIT_VALUE) s += " #" + std::to_string(op.literal);
    return s;
}

std::vector<std::string> ShowIntCode(const IntCode &code) {
    std::vector<std::string> lines;
    for (const IntCodeOp &op : code.ops) lines.push_back(ShowOp(code, op));
    return lines;
}
