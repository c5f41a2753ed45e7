// The PIC16 back end (see pic16.h). The code is written line by line with every instruction's
// size known, so the words it needs are counted, not guessed. Registers: W and STATUS as any
// mid-range code uses them; PlcAcc, PlcArg and the other scratch registers in the common RAM
// at 0x70, where no bank selection is needed. A bank is selected by its two bits, each only
// when the bit the code knows differs; where paths join, a bit known alike on both stays
// known. Jumps and calls select their page first (on a chip of more than one 2K page), so the
// program may run across pages; the routines stay in the first page with the runtime.
#include "backend/pic16.h"

#include "backend/ansic.h"
#include "base/diagnostics.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

// ---------------------------------------------------------------------------------------
// Sizes

int32_t PicPageSelectWords(const McuInfo &mcu) {
    if (mcu.flashSize <= 2048) return 0;
    return mcu.flashSize <= 4096 ? 1 : 2;
}

// The mid-range core's instructions: each one word.
static const std::set<std::string> &Mnemonics() {
    static const std::set<std::string> set = {
        "addwf", "andwf", "clrf",  "clrw",   "comf",  "decf",  "decfsz", "incf",  "incfsz", "iorwf",
        "movf",  "movwf", "nop",   "rlf",    "rrf",   "subwf", "swapf",  "xorwf", "bcf",    "bsf",
        "btfsc", "btfss", "addlw", "andlw",  "call",  "clrwdt", "goto",  "iorlw", "movlw",  "retfie",
        "retlw", "return", "sleep", "sublw", "xorlw",
    };
    return set;
}

int32_t PicAsmWords(const std::string &text, int32_t pageSelectWords) {
    std::istringstream lines(text);
    int32_t words = 0;
    for (std::string line; std::getline(lines, line);) {
        line = line.substr(0, line.find(';'));
        std::istringstream fields(line);
        std::string first;
        if (!(fields >> first)) continue;
        // A label starts in the first column; what follows it on the line is the statement.
        if (!isspace((unsigned char)line[0]) && !(fields >> first)) continue;
        std::string word = first;
        for (char &ch : word) ch = char(tolower((unsigned char)ch));
        if (Mnemonics().count(word)) words++;
        else if (word == "banksel") words += 2;
        else if (word == "pagesel") words += pageSelectWords;
    }
    return words;
}

// ---------------------------------------------------------------------------------------
// RAM

namespace {

// The scratch registers in the common RAM, shared with the runtime.
struct Scratch {
    const char *symbol;
    uint32_t address;
    const char *use;
};
const Scratch ScratchRegisters[] = {
    {"PlcAcc", 0x70, "accumulator, two bytes: an operand and the result"},
    {"PlcArg", 0x72, "argument, two bytes: the other operand"},
    {"PlcRes", 0x74, "result and remainder of multiply and divide, two bytes"},
    {"PlcCount", 0x76, "loop count of multiply and divide"},
    {"PlcSign", 0x77, "sign of a quotient"},
    {"PlcTmp", 0x78, "a bit carried across banks; the runtime's request and answer bit"},
    {"PlcTmp2", 0x79, "the runtime's temporary"},
    {"PlcDivZero", 0x7A, "divisions by zero so far, up to 255"},
    {"PlcOverruns", 0x7B, "scans that outlasted their tick, up to 255"},
    {"PlcTicks", 0x7C, "Timer1 overflows still to come in this tick"},
    {"PlcRt0", 0x7D, "the runtime's"},
    {"PlcRt1", 0x7E, "the runtime's"},
    {"PlcRt2", 0x7F, "the runtime's"},
};

bool IsCommon(uint32_t address) { return address >= PIC_COMMON_START && address < PIC_COMMON_END; }

struct RamBlock {
    uint32_t next, end;
};

// The record's RAM without the common scratch registers, block by block (each within a bank).
std::vector<RamBlock> FreeRam(const McuInfo &mcu) {
    std::vector<RamBlock> blocks;
    for (const McuRamBlock &b : mcu.ramBlocks) {
        if (b.length <= 0) continue;
        uint32_t start = b.start, end = b.start + uint32_t(b.length);
        if (start < PIC_COMMON_END && end > PIC_COMMON_START) {
            if (start < PIC_COMMON_START) blocks.push_back({start, PIC_COMMON_START});
            if (end > PIC_COMMON_END) blocks.push_back({PIC_COMMON_END, end});
            continue;
        }
        blocks.push_back({start, end});
    }
    return blocks;
}

int32_t BytesOf(const std::vector<RamBlock> &blocks) {
    int32_t n = 0;
    for (const RamBlock &b : blocks) n += int32_t(b.end - b.next);
    return n;
}

// The first block with n bytes left; false when none has.
bool Allocate(std::vector<RamBlock> &blocks, int32_t n, uint32_t *address) {
    for (RamBlock &b : blocks) {
        if (b.end - b.next < uint32_t(n)) continue;
        *address = b.next;
        b.next += uint32_t(n);
        return true;
    }
    return false;
}

bool IsSymbolText(const std::string &s) {
    for (char ch : s)
        if (!(isalnum((unsigned char)ch) || ch == '_')) return false;
    return !s.empty();
}

std::string Hex(uint32_t v) {
    char text[16];
    snprintf(text, sizeof text, "0x%02X", unsigned(v));
    return text;
}

// ---------------------------------------------------------------------------------------
// The emitter

// What the code knows of a bank bit: 0, 1, or nothing.
constexpr int8_t UNKNOWN = -1;
struct BankState {
    int8_t rp0 = UNKNOWN, rp1 = UNKNOWN;
};

BankState Merge(BankState a, BankState b) {
    return {a.rp0 == b.rp0 ? a.rp0 : UNKNOWN, a.rp1 == b.rp1 ? a.rp1 : UNKNOWN};
}

// An IF's labels and what the bank was where its paths part and rejoin.
struct OpenIf {
    std::string elseLabel, endLabel;
    bool inElse = false;
    BankState atBranch, thenEnd;
};

struct Var {
    PicPlace place;
    SymType kind;
};

struct Emitter {
    const IntCode &code;
    int32_t pageWords;
    std::vector<std::string> lines;
    BankState bank;
    std::vector<OpenIf> ifs;
    int32_t labels = 0;
    std::map<size_t, Var> vars;  // by key: name and kind
    const std::vector<NameId> *adcInputs = nullptr;
    bool usesMul = false, usesDiv = false;
};

size_t KeyOf(NameId name, SymType kind) { return 2 * size_t(name) + (kind == SYM_INT); }

const Var &VarOf(Emitter &e, NameId name, SymType kind) {
    auto it = e.vars.find(KeyOf(name, kind));
    if (it == e.vars.end()) InternalError(__LINE__, "pic16");
    return it->second;
}
const Var &BitOf(Emitter &e, NameId name) { return VarOf(e, name, SYM_BIT); }
const Var &IntOf(Emitter &e, NameId name) { return VarOf(e, name, SYM_INT); }

void Ins(Emitter &e, const std::string &op, const std::string &operands = "") {
    e.lines.push_back("    " + op + (operands.empty() ? "" : " " + operands));
}

std::string NewLabel(Emitter &e) { return "L" + std::to_string(e.labels++); }

void PlaceLabel(Emitter &e, const std::string &label) { e.lines.push_back(label + ":"); }

void SelectBank(Emitter &e, uint32_t address) {
    if (IsCommon(address)) return;
    int8_t rp0 = int8_t((address >> 7) & 1), rp1 = int8_t((address >> 8) & 1);
    if (e.bank.rp0 != rp0) Ins(e, rp0 ? "bsf" : "bcf", "STATUS, RP0");
    if (e.bank.rp1 != rp1) Ins(e, rp1 ? "bsf" : "bcf", "STATUS, RP1");
    e.bank = {rp0, rp1};
}

void PageSelect(Emitter &e, const std::string &label) {
    if (e.pageWords) Ins(e, "pagesel", label);
}

void Jump(Emitter &e, const std::string &label) {
    PageSelect(e, label);
    Ins(e, "goto", label);
}

// A call of a routine that keeps the bank (the arithmetic) or one of the runtime's, after
// which the bank is not known.
void Call(Emitter &e, const std::string &routine, bool keepsBank) {
    PageSelect(e, routine);
    Ins(e, "call", routine);
    if (!keepsBank) e.bank = {};
}

std::string Low(const Var &v) { return v.place.symbol; }
std::string High(const Var &v) { return v.place.symbol + "+1"; }

// ---- Loads and stores through the scratch registers -------------------------------------

// reg := v; biased: the high byte with its sign bit flipped, so that an unsigned comparison
// orders signed values.
void Load(Emitter &e, const Var &v, const char *reg, bool biased = false) {
    SelectBank(e, v.place.address);
    Ins(e, "movf", Low(v) + ", W");
    Ins(e, "movwf", reg);
    Ins(e, "movf", High(v) + ", W");
    if (biased) Ins(e, "xorlw", "0x80");
    Ins(e, "movwf", std::string(reg) + "+1");
}

void LoadLiteral(Emitter &e, int16_t value, const char *reg, bool biased = false) {
    uint16_t v = uint16_t(value);
    uint8_t bytes[2] = {uint8_t(v & 0xFF), uint8_t((v >> 8) ^ (biased ? 0x80 : 0))};
    for (int i = 0; i < 2; i++) {
        std::string r = i ? std::string(reg) + "+1" : reg;
        if (bytes[i] == 0) {
            Ins(e, "clrf", r);
            continue;
        }
        Ins(e, "movlw", Hex(bytes[i]));
        Ins(e, "movwf", r);
    }
}

void Store(Emitter &e, const Var &v, const char *reg = "PlcAcc") {
    SelectBank(e, v.place.address);
    Ins(e, "movf", std::string(reg) + ", W");
    Ins(e, "movwf", Low(v));
    Ins(e, "movf", std::string(reg) + "+1, W");
    Ins(e, "movwf", High(v));
}

// ---- Tests ------------------------------------------------------------------------------

// Where a test leaves its answer: a register's bit that is `when` while the test holds, with
// the bank that register needs (none for STATUS and the common RAM).
struct Flag {
    std::string bit;       // "U_b_X" (a bit's #define) or "STATUS, C"
    uint32_t address;      // the register's address, for its bank
    bool when;             // the test holds when the bit is 1
    int constant = -1;     // 0 or 1: the answer is known, no flag
};

constexpr uint32_t STATUS_ADDRESS = PIC_COMMON_START;  // reached from every bank, as the common RAM

// C = 1 when PlcArg >= PlcAcc, both biased: the borrow of a 16-bit subtraction, in six words
// and no jump (incfsz carries the low byte's borrow; a high byte of 0xFF plus it borrows too,
// as C stays 0).
void CompareArgAcc(Emitter &e) {
    Ins(e, "movf", "PlcAcc, W");
    Ins(e, "subwf", "PlcArg, W");
    Ins(e, "movf", "PlcAcc+1, W");
    Ins(e, "btfss", "STATUS, C");
    Ins(e, "incfsz", "PlcAcc+1, W");
    Ins(e, "subwf", "PlcArg+1, W");
}

Flag EmitTest(Emitter &e, const IntCodeOp &op) {
    switch (op.op) {
    case IC_IF_BIT_SET:
    case IC_IF_BIT_CLEAR: {
        const Var &v = BitOf(e, op.name1);
        return {v.place.symbol, v.place.address, op.op == IC_IF_BIT_SET};
    }
    case IC_IF_VAR_LESS_LITERAL: {  // a < k fails when a >= k: PlcArg = a, PlcAcc = k
        if (op.literal == INT16_MIN) return {"", 0, true, 0};
        Load(e, IntOf(e, op.name1), "PlcArg", true);
        LoadLiteral(e, op.literal, "PlcAcc", true);
        CompareArgAcc(e);
        return {"STATUS, C", STATUS_ADDRESS, false};
    }
    case IC_IF_VAR_GREATER_VAR: {  // a > b fails when b >= a: PlcArg = b, PlcAcc = a
        if (op.name1 == op.name2) return {"", 0, true, 0};
        Load(e, IntOf(e, op.name1), "PlcAcc", true);
        Load(e, IntOf(e, op.name2), "PlcArg", true);
        CompareArgAcc(e);
        return {"STATUS, C", STATUS_ADDRESS, false};
    }
    case IC_IF_VAR_EQUALS_VAR: {  // Z from the two bytes' differences or'ed
        if (op.name1 == op.name2) return {"", 0, true, 1};
        Load(e, IntOf(e, op.name1), "PlcAcc");
        const Var &b = IntOf(e, op.name2);
        SelectBank(e, b.place.address);
        Ins(e, "movf", Low(b) + ", W");
        Ins(e, "xorwf", "PlcAcc, W");
        Ins(e, "movwf", "PlcTmp2");
        Ins(e, "movf", High(b) + ", W");
        Ins(e, "xorwf", "PlcAcc+1, W");
        Ins(e, "iorwf", "PlcTmp2, W");
        return {"STATUS, Z", STATUS_ADDRESS, true};
    }
    default: break;
    }
    InternalError(__LINE__, "pic16");
}

// btfsc skips when the bit is clear, btfss when it is set.
const char *SkipIfBit(bool bitValue) { return bitValue ? "btfss" : "btfsc"; }

// Goes to label unless the test holds.
void JumpUnless(Emitter &e, const Flag &f, const std::string &label) {
    if (f.constant == 1) return;
    if (f.constant == 0) return Jump(e, label);
    SelectBank(e, f.address);
    PageSelect(e, label);
    Ins(e, SkipIfBit(f.when), f.bit);  // skips the jump while the test holds
    Ins(e, "goto", label);
}

// ---- The operations ---------------------------------------------------------------------

void OpSetBit(Emitter &e, const IntCodeOp &op) {
    const Var &v = BitOf(e, op.name1);
    SelectBank(e, v.place.address);
    Ins(e, "bsf", v.place.symbol);
}

void OpClearBit(Emitter &e, const IntCodeOp &op) {
    const Var &v = BitOf(e, op.name1);
    SelectBank(e, v.place.address);
    Ins(e, "bcf", v.place.symbol);
}

bool SameBank(uint32_t a, uint32_t b) { return IsCommon(a) || IsCommon(b) || ((a ^ b) & 0x180) == 0; }
uint32_t BankedOf(uint32_t a, uint32_t b) { return IsCommon(a) ? b : a; }

// dest := source, through the common PlcTmp bit when they lie in different banks.
void CopyBit(Emitter &e, const Var &dest, const Var &source, bool inverted) {
    if (dest.place.address == source.place.address && dest.place.bit == source.place.bit) {
        if (!inverted) return;
        SelectBank(e, dest.place.address);
        Ins(e, "movlw", "1 << " + std::to_string(dest.place.bit));
        Ins(e, "xorwf", Hex(dest.place.address) + ", F");
        return;
    }
    if (SameBank(dest.place.address, source.place.address)) {
        SelectBank(e, BankedOf(dest.place.address, source.place.address));
        Ins(e, inverted ? "bsf" : "bcf", dest.place.symbol);
        Ins(e, "btfsc", source.place.symbol);
        Ins(e, inverted ? "bcf" : "bsf", dest.place.symbol);
        return;
    }
    Ins(e, "bcf", "PlcTmp, 0");
    SelectBank(e, source.place.address);
    Ins(e, "btfsc", source.place.symbol);
    Ins(e, "bsf", "PlcTmp, 0");
    SelectBank(e, dest.place.address);
    Ins(e, inverted ? "bsf" : "bcf", dest.place.symbol);
    Ins(e, "btfsc", "PlcTmp, 0");
    Ins(e, inverted ? "bcf" : "bsf", dest.place.symbol);
}

void OpCopyBit(Emitter &e, const IntCodeOp &op) { CopyBit(e, BitOf(e, op.name1), BitOf(e, op.name2), false); }

void OpSetVar(Emitter &e, const IntCodeOp &op) {
    const Var &v = IntOf(e, op.name1);
    SelectBank(e, v.place.address);
    uint16_t value = uint16_t(op.literal);
    for (int i = 0; i < 2; i++) {
        uint8_t byte = uint8_t(i ? value >> 8 : value & 0xFF);
        std::string reg = i ? High(v) : Low(v);
        if (byte == 0) {
            Ins(e, "clrf", reg);
            continue;
        }
        Ins(e, "movlw", Hex(byte));
        Ins(e, "movwf", reg);
    }
}

void OpCopyVar(Emitter &e, const IntCodeOp &op) {
    if (op.name1 == op.name2) return;
    const Var &dest = IntOf(e, op.name1), &source = IntOf(e, op.name2);
    for (int i = 0; i < 2; i++) {
        SelectBank(e, source.place.address);
        Ins(e, "movf", (i ? High(source) : Low(source)) + ", W");
        SelectBank(e, dest.place.address);
        Ins(e, "movwf", i ? High(dest) : Low(dest));
    }
}

void OpIncrement(Emitter &e, const IntCodeOp &op) {
    const Var &v = IntOf(e, op.name1);
    SelectBank(e, v.place.address);
    Ins(e, "incf", Low(v) + ", F");
    Ins(e, "btfsc", "STATUS, Z");
    Ins(e, "incf", High(v) + ", F");
}

// a := b + c or b - c, modulo 2^16: a carry out of the low byte goes into the high byte's
// operand (incf of 0xFF gives 0, which adds nothing, as the wrap round wants). When the three
// share a bank the bytes go straight from the operands into a, each low byte used before it
// is written (a may be b or c); else through PlcAcc.
void AddOrSubtract(Emitter &e, const IntCodeOp &op, bool subtract) {
    const Var &a = IntOf(e, op.name1), &b = IntOf(e, op.name2), &c = IntOf(e, op.name3);
    const char *combine = subtract ? "subwf" : "addwf";
    if (SameBank(a.place.address, b.place.address) && SameBank(a.place.address, c.place.address) &&
        SameBank(b.place.address, c.place.address)) {
        SelectBank(e, IsCommon(a.place.address) ? (IsCommon(b.place.address) ? c.place.address : b.place.address)
                                                : a.place.address);
        Ins(e, "movf", (subtract ? Low(c) : Low(b)) + ", W");
        Ins(e, combine, (subtract ? Low(b) : Low(c)) + ", W");
        Ins(e, "movwf", Low(a));
        Ins(e, "movf", High(c) + ", W");
        Ins(e, subtract ? "btfss" : "btfsc", "STATUS, C");
        Ins(e, "incf", High(c) + ", W");
        Ins(e, combine, High(b) + ", W");
        Ins(e, "movwf", High(a));
        return;
    }
    Load(e, b, "PlcAcc");
    SelectBank(e, c.place.address);
    Ins(e, "movf", Low(c) + ", W");
    Ins(e, combine, "PlcAcc, F");
    Ins(e, "movf", High(c) + ", W");
    Ins(e, subtract ? "btfss" : "btfsc", "STATUS, C");
    Ins(e, "incf", High(c) + ", W");
    Ins(e, combine, "PlcAcc+1, F");
    Store(e, a);
}

void OpAdd(Emitter &e, const IntCodeOp &op) { AddOrSubtract(e, op, false); }
void OpSub(Emitter &e, const IntCodeOp &op) { AddOrSubtract(e, op, true); }

void MulOrDiv(Emitter &e, const IntCodeOp &op, const char *routine) {
    Load(e, IntOf(e, op.name2), "PlcAcc");
    Load(e, IntOf(e, op.name3), "PlcArg");
    Call(e, routine, true);
    Store(e, IntOf(e, op.name1));
}

void OpMul(Emitter &e, const IntCodeOp &op) {
    e.usesMul = true;
    MulOrDiv(e, op, "PlcMul16");
}

void OpDiv(Emitter &e, const IntCodeOp &op) {
    e.usesDiv = true;
    MulOrDiv(e, op, "PlcDiv16");
}

void OpReadAdc(Emitter &e, const IntCodeOp &op) {
    size_t k = size_t(std::find(e.adcInputs->begin(), e.adcInputs->end(), op.name1) - e.adcInputs->begin());
    const Var &v = IntOf(e, op.name1);
    const Var &image = e.vars.at(SIZE_MAX - k);
    for (int i = 0; i < 2; i++) {
        SelectBank(e, image.place.address);
        Ins(e, "movf", (i ? High(image) : Low(image)) + ", W");
        SelectBank(e, v.place.address);
        Ins(e, "movwf", i ? High(v) : Low(v));
    }
}

void OpSetPwm(Emitter &e, const IntCodeOp &op) {
    Load(e, IntOf(e, op.name1), "PlcAcc");
    Call(e, "PlcSetPwm", false);
}

// PlcTmp bit 0 carries the request in and the busy answer out.
void OpUartSend(Emitter &e, const IntCodeOp &op) {
    const Var &request = BitOf(e, op.name2);
    Load(e, IntOf(e, op.name1), "PlcAcc");
    Ins(e, "bcf", "PlcTmp, 0");
    SelectBank(e, request.place.address);
    Ins(e, "btfsc", request.place.symbol);
    Ins(e, "bsf", "PlcTmp, 0");
    Call(e, "PlcUartSend", false);
    SelectBank(e, request.place.address);
    Ins(e, "bcf", request.place.symbol);
    Ins(e, "btfsc", "PlcTmp, 0");
    Ins(e, "bsf", request.place.symbol);
}

void OpUartRecv(Emitter &e, const IntCodeOp &op) {
    const Var &got = BitOf(e, op.name2);
    Call(e, "PlcUartRecv", false);
    SelectBank(e, got.place.address);
    Ins(e, "bcf", got.place.symbol);
    Ins(e, "btfsc", "PlcTmp, 0");
    Ins(e, "bsf", got.place.symbol);
    std::string skip = NewLabel(e);
    PageSelect(e, skip);
    Ins(e, "btfss", "PlcTmp, 0");
    Ins(e, "goto", skip);
    BankState before = e.bank;
    Store(e, IntOf(e, op.name1));
    PlaceLabel(e, skip);
    e.bank = Merge(before, e.bank);
}

void OpEepromBusy(Emitter &e, const IntCodeOp &op) {
    const Var &v = BitOf(e, op.name1);
    const Var &busy = e.vars.at(SIZE_MAX - 1000);
    SelectBank(e, busy.place.address);
    Ins(e, "movf", busy.place.symbol + ", F");
    SelectBank(e, v.place.address);  // bank bits leave Z as it is
    Ins(e, "btfss", "STATUS, Z");
    Ins(e, "bsf", v.place.symbol);
}

void OpEepromRead(Emitter &e, const IntCodeOp &op) {
    Ins(e, "movlw", Hex(uint16_t(op.literal) & 0xFF));
    Call(e, "PlcEeRead", false);
    Store(e, IntOf(e, op.name1));
}

void OpEepromWrite(Emitter &e, const IntCodeOp &op) {
    Load(e, IntOf(e, op.name1), "PlcAcc");
    Ins(e, "movlw", Hex(uint16_t(op.literal) & 0xFF));
    Call(e, "PlcEeWrite", false);
}

void OpIf(Emitter &e, const IntCodeOp &op) {
    Flag f = EmitTest(e, op);
    OpenIf open;
    open.elseLabel = NewLabel(e);
    open.endLabel = NewLabel(e);
    JumpUnless(e, f, open.elseLabel);
    open.atBranch = e.bank;
    e.ifs.push_back(open);
}

void OpElse(Emitter &e, const IntCodeOp &) {
    OpenIf &open = e.ifs.back();
    Jump(e, open.endLabel);
    open.thenEnd = e.bank;
    open.inElse = true;
    PlaceLabel(e, open.elseLabel);
    e.bank = open.atBranch;
}

void OpEndIf(Emitter &e, const IntCodeOp &) {
    OpenIf open = e.ifs.back();
    e.ifs.pop_back();
    if (open.inElse) {
        PlaceLabel(e, open.endLabel);
        e.bank = Merge(open.thenEnd, e.bank);
    } else {
        PlaceLabel(e, open.elseLabel);
        e.bank = Merge(open.atBranch, e.bank);
    }
}

void OpNodeState(Emitter &e, const IntCodeOp &op) {
    if (op.node < 0) e.lines.push_back("; rung " + std::to_string(-op.node));
}

void OpNothing(Emitter &, const IntCodeOp &) {}

using OpFunction = void (*)(Emitter &, const IntCodeOp &);
struct OpRow {
    IntOpcode op;
    OpFunction emit;
};

// Every operation of the intermediate code and the function that writes it.
const OpRow OpTable[] = {
    {IC_SET_BIT, OpSetBit},
    {IC_CLEAR_BIT, OpClearBit},
    {IC_COPY_BIT, OpCopyBit},
    {IC_SET_VAR_LITERAL, OpSetVar},
    {IC_COPY_VAR, OpCopyVar},
    {IC_INCREMENT_VAR, OpIncrement},
    {IC_ADD, OpAdd},
    {IC_SUB, OpSub},
    {IC_MUL, OpMul},
    {IC_DIV, OpDiv},
    {IC_READ_ADC, OpReadAdc},
    {IC_SET_PWM, OpSetPwm},
    {IC_UART_SEND, OpUartSend},
    {IC_UART_RECV, OpUartRecv},
    {IC_EEPROM_BUSY_CHECK, OpEepromBusy},
    {IC_EEPROM_READ, OpEepromRead},
    {IC_EEPROM_WRITE, OpEepromWrite},
    {IC_IF_BIT_SET, OpIf},
    {IC_IF_BIT_CLEAR, OpIf},
    {IC_IF_VAR_LESS_LITERAL, OpIf},
    {IC_IF_VAR_EQUALS_VAR, OpIf},
    {IC_IF_VAR_GREATER_VAR, OpIf},
    {IC_ELSE, OpElse},
    {IC_END_IF, OpEndIf},
    {IC_NODE_STATE, OpNodeState},
    {IC_COMMENT, OpNothing},
};

OpFunction FunctionOf(IntOpcode op) {
    for (const OpRow &row : OpTable)
        if (row.op == op) return row.emit;
    InternalError(__LINE__, "pic16");
}

// ---- Fused forms ------------------------------------------------------------------------

bool IsBitWrite(IntOpcode op) { return op == IC_SET_BIT || op == IC_CLEAR_BIT; }

// A test whose block only sets or clears one bit (FindBitWriteBlock) as a skip over one bsf
// or bcf without a jump; a copy writes the opposite first, the write under the skip. The
// written bit must be reachable in the bank the test leaves. Returns the operations it stood
// for, or 0.
size_t EmitFused(Emitter &e, const std::vector<IntCodeOp> &ops, size_t i) {
    BitWriteBlock block = FindBitWriteBlock(ops, i, ops.size(), [](const IntCodeOp &op) { return IsBitWrite(op.op); });
    if (!block.used) return 0;
    const IntCodeOp *bit = &ops[block.write];
    bool underSkipWhen = block.whenHolds;  // the write happens when the test holds
    bool copy = block.copy;
    size_t used = block.used;
    const Var &target = BitOf(e, bit->name1);
    const IntCodeOp &test = ops[i];
    bool bitTest = test.op == IC_IF_BIT_SET || test.op == IC_IF_BIT_CLEAR;
    if (bitTest) {
        const Var &source = BitOf(e, test.name1);
        if (!SameBank(source.place.address, target.place.address)) return 0;
        if (copy && source.place.address == target.place.address && source.place.bit == target.place.bit) return 0;
    }
    // The copy writes the opposite first, so it must come before a test that reads nothing of it.
    bool set = bit->op == IC_SET_BIT;
    if (copy) {
        if (bitTest) {
            SelectBank(e, target.place.address);
            Ins(e, set ? "bcf" : "bsf", target.place.symbol);
        }
    }
    Flag f = EmitTest(e, test);
    if (f.constant >= 0) InternalError(__LINE__, "pic16");  // never fused: see CanFuse
    if (copy && !bitTest) {
        SelectBank(e, target.place.address);
        Ins(e, set ? "bcf" : "bsf", target.place.symbol);
    }
    SelectBank(e, BankedOf(f.address, target.place.address));
    // Skip the write while the test fails (or, in the ELSE form, while it holds).
    bool writeWhenBit = underSkipWhen ? f.when : !f.when;
    Ins(e, SkipIfBit(!writeWhenBit), f.bit);
    Ins(e, set ? "bsf" : "bcf", target.place.symbol);
    return used;
}

bool CanFuse(const IntCodeOp &test) {
    switch (test.op) {
    case IC_IF_BIT_SET:
    case IC_IF_BIT_CLEAR: return true;
    case IC_IF_VAR_LESS_LITERAL: return test.literal != INT16_MIN;
    case IC_IF_VAR_EQUALS_VAR:
    case IC_IF_VAR_GREATER_VAR: return test.name1 != test.name2;
    default: return false;
    }
}

// ---- The routines -----------------------------------------------------------------------

// PlcAcc := PlcAcc * PlcArg, the low 16 bits (the same for signed and unsigned operands):
// shift and add, sixteen rounds. Keeps the bank.
const char MulRoutine[] =
    "; PlcAcc := PlcAcc * PlcArg modulo 2^16, signed or not alike.\n"
    "PlcMul16:\n"
    "    clrf PlcRes\n"
    "    clrf PlcRes+1\n"
    "    movlw 16\n"
    "    movwf PlcCount\n"
    "PlcMulLoop:\n"
    "    btfss PlcArg, 0\n"
    "    goto PlcMulShift\n"
    "    movf PlcAcc, W\n"
    "    addwf PlcRes, F\n"
    "    movf PlcAcc+1, W\n"
    "    btfsc STATUS, C\n"
    "    incf PlcAcc+1, W\n"
    "    addwf PlcRes+1, F\n"
    "PlcMulShift:\n"
    "    bcf STATUS, C\n"
    "    rlf PlcAcc, F\n"
    "    rlf PlcAcc+1, F\n"
    "    bcf STATUS, C\n"
    "    rrf PlcArg+1, F\n"
    "    rrf PlcArg, F\n"
    "    decfsz PlcCount, F\n"
    "    goto PlcMulLoop\n"
    "    movf PlcRes, W\n"
    "    movwf PlcAcc\n"
    "    movf PlcRes+1, W\n"
    "    movwf PlcAcc+1\n"
    "    return\n";

// PlcAcc := PlcAcc / PlcArg, signed, truncated toward zero, modulo 2^16 (-32768 / -1 is
// -32768). A division by zero gives 0 and counts in PlcDivZero (up to 255). Keeps the bank.
const char DivRoutine[] =
    "; PlcAcc := PlcAcc / PlcArg, signed, toward zero; by zero: 0, and PlcDivZero counts it.\n"
    "PlcDiv16:\n"
    "    movf PlcArg, W\n"
    "    iorwf PlcArg+1, W\n"
    "    btfss STATUS, Z\n"
    "    goto PlcDivSigns\n"
    "    clrf PlcAcc\n"
    "    clrf PlcAcc+1\n"
    "    incfsz PlcDivZero, F\n"
    "    return\n"
    "    decf PlcDivZero, F\n"
    "    return\n"
    "PlcDivSigns:\n"
    "    movf PlcAcc+1, W\n"
    "    xorwf PlcArg+1, W\n"
    "    movwf PlcSign\n"
    "    btfss PlcAcc+1, 7\n"
    "    goto PlcDivArgSign\n"
    "    comf PlcAcc, F\n"
    "    comf PlcAcc+1, F\n"
    "    incf PlcAcc, F\n"
    "    btfsc STATUS, Z\n"
    "    incf PlcAcc+1, F\n"
    "PlcDivArgSign:\n"
    "    btfss PlcArg+1, 7\n"
    "    goto PlcDivUnsigned\n"
    "    comf PlcArg, F\n"
    "    comf PlcArg+1, F\n"
    "    incf PlcArg, F\n"
    "    btfsc STATUS, Z\n"
    "    incf PlcArg+1, F\n"
    "PlcDivUnsigned:\n"
    "    clrf PlcRes\n"
    "    clrf PlcRes+1\n"
    "    movlw 16\n"
    "    movwf PlcCount\n"
    "PlcDivLoop:\n"
    "    bcf STATUS, C\n"
    "    rlf PlcAcc, F\n"
    "    rlf PlcAcc+1, F\n"
    "    rlf PlcRes, F\n"
    "    rlf PlcRes+1, F\n"
    "    movf PlcArg, W\n"
    "    subwf PlcRes, W\n"
    "    movwf PlcTmp2\n"
    "    movf PlcArg+1, W\n"
    "    btfss STATUS, C\n"
    "    incfsz PlcArg+1, W\n"
    "    subwf PlcRes+1, W\n"
    "    btfss STATUS, C\n"
    "    goto PlcDivNext\n"
    "    movwf PlcRes+1\n"
    "    movf PlcTmp2, W\n"
    "    movwf PlcRes\n"
    "    bsf PlcAcc, 0\n"
    "PlcDivNext:\n"
    "    decfsz PlcCount, F\n"
    "    goto PlcDivLoop\n"
    "    btfss PlcSign, 7\n"
    "    return\n"
    "    comf PlcAcc, F\n"
    "    comf PlcAcc+1, F\n"
    "    incf PlcAcc, F\n"
    "    btfsc STATUS, Z\n"
    "    incf PlcAcc+1, F\n"
    "    return\n";

// ---- Places -----------------------------------------------------------------------------

// Every variable of the code in order of first use, as a name and a kind.
std::vector<std::pair<NameId, SymType>> VariablesOf(const IntCode &code) {
    std::vector<std::pair<NameId, SymType>> order;
    std::set<size_t> seen;
    for (const IntCodeOp &op : code.ops) {
        if (op.op == IC_NODE_STATE) continue;  // the power states: the firmware records none
        const OpcodeInfo &info = OpcodeOf(op.op);
        const NameId ids[3] = {op.name1, op.name2, op.name3};
        for (int j = 0; j < 3; j++) {
            if (info.operands[j] != OPK_BIT && info.operands[j] != OPK_INT) continue;
            SymType kind = info.operands[j] == OPK_BIT ? SYM_BIT : SYM_INT;
            if (seen.insert(KeyOf(ids[j], kind)).second) order.push_back({ids[j], kind});
        }
    }
    return order;
}

std::string SymbolOf(const IntCode &code, NameId name, SymType kind) {
    std::string id = CIdentifier(NameText(code.names, name), kind);
    if (IsSymbolText(id)) return id;
    return std::string("V_") + (kind == SYM_BIT ? "b" : "i") + std::to_string(name);
}

std::string RamShortage(const McuInfo &mcu, int32_t needed, int32_t available) {
    return "the program needs " + std::to_string(needed) + " bytes of RAM for its variables and the runtime's, and the " +
           std::string(mcu.name) + " has " + std::to_string(available) +
           " (its RAM less the 16 bytes of common RAM the runtime keeps for itself)";
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The peephole pass

int32_t PeepholePic(std::vector<std::string> &lines, int32_t pageSelectWords) {
    auto statement = [](const std::string &line) {
        std::istringstream fields(line);
        std::string op, operand;
        fields >> op >> operand;
        return std::make_pair(op, operand);
    };
    int32_t saved = 0;
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string &line = lines[i];
        bool indented = !line.empty() && line[0] == ' ';
        auto [op, operand] = statement(line);
        // goto L; L:  with no skip before it: the jump goes nowhere.
        if (indented && op == "goto" && i + 1 < lines.size() && lines[i + 1] == operand + ":") {
            size_t before = out.size();
            bool selected = before > 0 && statement(out[before - 1]).first == "pagesel" &&
                            statement(out[before - 1]).second == operand;
            size_t skipAt = selected ? before - 2 : before - 1;
            bool skipped = before > (selected ? 1u : 0u) && out[skipAt][0] == ' ' &&
                           [&] {
                               std::string prev = statement(out[skipAt]).first;
                               return prev == "btfsc" || prev == "btfss" || prev == "decfsz" || prev == "incfsz";
                           }();
            if (!skipped) {
                if (selected) {
                    out.pop_back();
                    saved += pageSelectWords;
                }
                saved++;
                continue;
            }
        }
        out.push_back(line);
    }
    lines.swap(out);
    return saved;
}

// ---------------------------------------------------------------------------------------
// The program

bool GeneratePic16(const IntCode &code, const McuInfo &mcu, const std::vector<PicRamRequest> &runtimeRam,
                   const PicOptions &options, PicProgram *out, std::string *error) {
    *out = PicProgram();
    Emitter e{code, PicPageSelectWords(mcu), {}, {}, {}, 0, {}, nullptr};
    std::vector<RamBlock> ram = FreeRam(mcu);
    out->ramAvailable = BytesOf(ram);
    // What the program needs of the runtime.
    std::set<NameId> adcSeen;
    for (const IntCodeOp &op : code.ops) {
        if (op.op == IC_READ_ADC && adcSeen.insert(op.name1).second) out->adcInputs.push_back(op.name1);
        if (op.op == IC_SET_PWM) out->pwm = true;
        if (op.op == IC_UART_SEND || op.op == IC_UART_RECV) out->uart = true;
        if (op.op >= IC_EEPROM_BUSY_CHECK && op.op <= IC_EEPROM_WRITE) out->eeprom = true;
        if (op.op == IC_DIV) out->divisions++;
    }
    e.adcInputs = &out->adcInputs;
    // The runtime's first (in bank 0, where its fixed code expects them), then the integers (two
    // bytes in one block), then the bits packed.
    std::vector<std::pair<NameId, SymType>> variables = VariablesOf(code);
    int32_t needed = 0;
    for (const auto &[name, kind] : variables) needed += kind == SYM_INT ? 2 : 0;
    int32_t bitCount = 0;
    for (const auto &v : variables) bitCount += v.second == SYM_BIT;
    needed += (bitCount + 7) / 8 + 2 * int32_t(out->adcInputs.size()) + (out->eeprom ? 1 : 0);
    for (const PicRamRequest &r : runtimeRam) needed += r.bytes;
    auto refuse = [&] {
        *error = RamShortage(mcu, needed, out->ramAvailable);
        return false;
    };
    std::string equates = "; The program's variables: U_ a ladder name, I_ the compiler's own; b_ a bit (its byte\n"
                          "; and bit), i_ an integer (two bytes, low first).\n";
    // The runtime's own variables, keyed past every name's key.
    auto place = [&](size_t key, const std::string &symbol, int32_t bytes, uint32_t *at) {
        uint32_t address;
        if (!Allocate(ram, bytes, &address)) return false;
        e.vars[key] = {{symbol, address, -1}, SYM_INT};
        equates += symbol + " EQU " + Hex(address) + "\n";
        if (at) *at = address;
        return true;
    };
    for (size_t k = 0; k < out->adcInputs.size(); k++)
        if (!place(SIZE_MAX - k, "PlcAdc" + std::to_string(k), 2, nullptr)) return refuse();
    if (out->eeprom && !place(SIZE_MAX - 1000, "PlcEeBusy", 1, nullptr)) return refuse();
    for (size_t k = 0; k < runtimeRam.size(); k++)
        if (!place(SIZE_MAX - 2000 - k, runtimeRam[k].symbol, runtimeRam[k].bytes, nullptr)) return refuse();
    for (const auto &[name, kind] : variables) {
        if (kind != SYM_INT) continue;
        uint32_t address;
        if (!Allocate(ram, 2, &address)) return refuse();
        Var v{{SymbolOf(code, name, kind), address, -1}, kind};
        equates += v.place.symbol + " EQU " + Hex(address) + "\n";
        e.vars[KeyOf(name, kind)] = v;
        out->places.push_back(v.place);
    }
    uint32_t bitByte = 0;
    int32_t bitsUsed = 8;
    for (const auto &[name, kind] : variables) {
        if (kind != SYM_BIT) continue;
        if (bitsUsed == 8) {
            if (!Allocate(ram, 1, &bitByte)) return refuse();
            bitsUsed = 0;
        }
        Var v{{SymbolOf(code, name, kind), bitByte, bitsUsed++}, kind};
        equates += "#define " + v.place.symbol + " " + Hex(bitByte) + ", " + std::to_string(v.place.bit) + "\n";
        e.vars[KeyOf(name, kind)] = v;
        out->places.push_back(v.place);
    }
    out->ramBytes = out->ramAvailable - BytesOf(ram);
    std::string scratch = "\n; The scratch registers, in the common RAM that every bank reaches.\n";
    for (const Scratch &s : ScratchRegisters) scratch += std::string(s.symbol) + " EQU " + Hex(s.address) + " ; " + s.use + "\n";
    out->equates = equates + scratch;

    // The scan.
    e.lines.push_back("; One scan of every rung, in order. Returns with the bank unknown.");
    e.lines.push_back("PlcCycle:");
    const std::vector<IntCodeOp> &ops = code.ops;
    for (size_t i = 0; i < ops.size(); i++) {
        if (OpensIf(ops[i].op) && CanFuse(ops[i])) {
            size_t used = EmitFused(e, ops, i);  // decides before it writes anything
            if (used) {
                i += used - 1;
                continue;
            }
        }
        FunctionOf(ops[i].op)(e, ops[i]);
    }
    if (!e.ifs.empty()) InternalError(__LINE__, "pic16");
    Ins(e, "return");
    if (options.peephole) out->peepholeSaved = PeepholePic(e.lines, e.pageWords);
    std::string text;
    if (e.usesMul) text += std::string(MulRoutine) + "\n";
    if (e.usesDiv) text += std::string(DivRoutine) + "\n";
    for (const std::string &line : e.lines) text += line + "\n";
    out->code = text;
    out->codeWords = PicAsmWords(text, e.pageWords);
    return true;
}
