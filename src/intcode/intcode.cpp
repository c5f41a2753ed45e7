// The intermediate code: the opcode table, the table of names, the emitter and the printer.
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

const OpcodeInfo &OpcodeOf(IntOpcode op) {
    if (op <= MAX_OPCODE && OpcodeIndex()[size_t(op)]) return *OpcodeIndex()[size_t(op)];
    InternalError(__LINE__, "intcode");
}

// ---------------------------------------------------------------------------------------
// Names

// Hashing the operands is a good part of the rung compiler's work (HashBytes). The hash only
// picks slots; ids come from the order of first use.
static uint64_t HashName(std::string_view text) { return HashBytes(text.data(), text.size()); }

// A slot's tag is the name's hash cut to 32 bits; it also picks the slot the search starts
// from, so the table grows without reading a text again.
static uint32_t TagOf(std::string_view text) { return uint32_t(HashName(text) >> 32); }

// Whether the text at `start` is `text`: the same characters, then the end (which the last
// name's NUL is, so nothing past chars is read).
static bool TextAtIs(const NameTable &t, uint32_t start, std::string_view text) {
    if (text.size() >= t.chars.size() - start) return false;
    const char *at = &t.chars[start];
    return memcmp(at, text.data(), text.size()) == 0 && at[text.size()] == '\0';
}

static NameId IdAt(const NameTable &t, uint32_t start) {
    NameId id;
    memcpy(&id, &t.chars[start - NAME_ID_BYTES], sizeof id);
    return id;
}

// The slot that holds text, or the free slot where it belongs.
static size_t SlotOf(const NameTable &t, std::string_view text, uint32_t tag) {
    size_t mask = t.slots.size() - 1;
    for (size_t i = tag & mask;; i = (i + 1) & mask) {
        const NameSlot &slot = t.slots[i];
        if (slot.start == 0 || (slot.tag == tag && TextAtIs(t, slot.start, text))) return i;
    }
}

// Keeps the table at most three quarters full: a search still ends at a free slot soon, and
// mostly within the cache line it began in, while a smaller table stays nearer in the caches.
static void Grow(NameTable &t) {
    std::vector<NameSlot> old = std::move(t.slots);
    t.slots.assign(old.empty() ? 64 : old.size() * 2, NameSlot{});
    size_t mask = t.slots.size() - 1;
    for (const NameSlot &slot : old) {
        if (slot.start == 0) continue;
        size_t i = slot.tag & mask;
        while (t.slots[i].start) i = (i + 1) & mask;
        t.slots[i] = slot;
    }
}

// A name's record in chars: its id, its text, a NUL.
static uint32_t AppendName(NameTable &t, NameId id, std::string_view text) {
    size_t at = t.chars.size();
    t.chars.resize(at + NAME_ID_BYTES + text.size() + 1);
    char *record = &t.chars[at];
    memcpy(record, &id, sizeof id);
    if (!text.empty()) memcpy(record + NAME_ID_BYTES, text.data(), text.size());
    record[NAME_ID_BYTES + text.size()] = '\0';
    return uint32_t(at + NAME_ID_BYTES);
}

void ResetNames(NameTable &t) {
    t.chars.clear();
    t.starts.assign(1, AppendName(t, 0, ""));
    t.slots.clear();
}

void ReserveNames(NameTable &t, size_t names, size_t chars) {
    if (t.starts.empty()) ResetNames(t);
    t.chars.reserve(chars + names * NAME_ID_BYTES + NAME_ID_BYTES + 1);
    t.starts.reserve(names + 1);
    size_t slots = 64;
    while (3 * slots < 4 * names) slots *= 2;
    if (NameCount(t) == 1 && slots > t.slots.size()) t.slots.assign(slots, NameSlot{});
}

NameId InternName(NameTable &t, std::string_view text) {
    if (text.empty()) return 0;
    if (t.starts.empty()) ResetNames(t);
    if (4 * NameCount(t) >= 3 * t.slots.size()) Grow(t);
    uint32_t tag = TagOf(text);
    NameSlot &slot = t.slots[SlotOf(t, text, tag)];
    if (slot.start) return IdAt(t, slot.start);
    NameId id = NameId(NameCount(t));
    slot = {AppendName(t, id, text), tag};
    t.starts.push_back(slot.start);
    return id;
}

NameId FindName(const NameTable &t, std::string_view text) {
    if (text.empty()) return 0;
    if (t.slots.empty()) return -1;
    uint32_t start = t.slots[SlotOf(t, text, TagOf(text))].start;
    return start ? IdAt(t, start) : -1;
}

// ---------------------------------------------------------------------------------------
// The code

// Callers only pass names of at most MAX_NAME_LEN characters (user names come from fixed
// fields, formed names are checked where they are formed), so a longer one is our fault.
NameId InternOperand(IntCode &code, const char *name) {
    if (!name) return 0;
    size_t len = strlen(name);
    if (len > MAX_NAME_LEN) InternalError(__LINE__, "intcode");
    return InternName(code.names, std::string_view(name, len));
}

void ClearIntCode(IntCode &code) {
    code.ops.clear();
    ResetNames(code.names);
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
