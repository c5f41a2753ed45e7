// The simulator's machine: building it from a compilation (slots for names, jumps for the
// IF / ELSE / END_IF blocks, the divisions' reports), the variables a stimulus reaches, and
// the cycle itself. The arithmetic is the generated C's: each operand promoted to int, the
// result converted to 16 bits.
#include "sim/sim.h"

#include "compilation/compilation.h"
#include "compile/compile.h"
#include "model/rules.h"

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------------------
// The program's leaves

static void CollectLeaves(int32_t kind, const void *record, int32_t rung,
                          std::vector<SimLeaf> *leaves) {
    if (kind == EK_SERIES || kind == EK_PARALLEL) {
        const Circuit *circuit = static_cast<const Circuit *>(record);
        for (int i = 0; i < circuit->slots.size(); i++)
            CollectLeaves(circuit->slots[i].kind, circuit->slots[i].element, rung, leaves);
        return;
    }
    leaves->push_back({ElementKind(kind), static_cast<const LeafElement *>(record), rung});
}

std::vector<SimLeaf> ProgramLeaves(const LadderProgram &prog) {
    std::vector<SimLeaf> leaves;
    for (int32_t r = 0; r < prog.numRungs; r++) CollectLeaves(EK_SERIES, prog.rungs[r], r, &leaves);
    return leaves;
}

// ---------------------------------------------------------------------------------------
// Slots

// The slot of each name id as a bit and as an integer; -1 where the code has none.
struct SlotMaps {
    // Both are indexed by name id. One name can have a slot in each, because bits and integers are
    // stored in separate arrays.
    std::vector<int32_t> bit, integer;
};

static int32_t SlotFor(SimProgram *p, SlotMaps &maps, NameId id, SimValueKind kind) {
    std::vector<int32_t> &map = kind == SV_BIT ? maps.bit : maps.integer;
    if (map[size_t(id)] >= 0) return map[size_t(id)];
    int32_t slot = kind == SV_BIT ? p->numBits++ : p->numInts++;
    map[size_t(id)] = slot;
    return slot;
}

// A slot for every bit and integer operand of the code, in order of first use.
static SlotMaps AssignCodeSlots(const Compilation &c, SimProgram *p) {
    const IntCode &code = c.code;
    SlotMaps maps;
    maps.bit.assign(NameCount(code.names), -1);
    maps.integer.assign(NameCount(code.names), -1);
    for (const IntCodeOp &op : code.ops) {
        const OpcodeInfo &info = OpcodeOf(op.op);
        const NameId ids[3] = {op.name1, op.name2, op.name3};
        for (int j = 0; j < 3; j++) {
            if (info.operands[j] != OPK_BIT && info.operands[j] != OPK_INT) continue;
            SlotFor(p, maps, ids[j], info.operands[j] == OPK_BIT ? SV_BIT : SV_INT);
        }
    }
    return maps;
}

SimCodeSlots CodeSlotsOf(const Compilation &c) {
    SimProgram scratch;
    SlotMaps maps = AssignCodeSlots(c, &scratch);
    return {std::move(maps.bit), std::move(maps.integer)};
}

static bool IsBitType(IoType type) {
    return type == IOT_DIGITAL_IN || type == IOT_DIGITAL_OUT || type == IOT_INTERNAL_RELAY;
}

static SimVarRole RoleOf(IoType type) {
    if (type == IOT_DIGITAL_IN) return SVR_DIGITAL_INPUT;
    if (type == IOT_ADC_IN) return SVR_ANALOG_INPUT;
    return SVR_PLAIN;
}

// A slot for a name (id 0: one the code does not have) the code may not use as that kind: a
// slot of its own then.
static SimVar NamedSlot(SimProgram *p, SlotMaps &maps, NameId id, SimValueKind kind, SimVarRole role) {
    if (id > 0) return {kind, SlotFor(p, maps, id, kind), role};
    int32_t slot = kind == SV_BIT ? p->numBits++ : p->numInts++;
    return {kind, slot, role};
}

const SimVar *FindSimName(const SimNames &n, std::string_view name) {
    NameId id = FindName(n.names, name);
    return id > 0 ? &n.vars[size_t(id)] : nullptr;
}

// Names a variable: false when the name has one already.
static bool AddSimName(SimNames &n, std::string_view name, SimVar var) {
    size_t before = NameCount(n.names);
    NameId id = InternName(n.names, name);
    if (NameCount(n.names) == before) return false;
    if (size_t(id) != n.vars.size()) InternalError(__LINE__, "sim");
    n.vars.push_back(var);
    return true;
}

// The I/O list's names take their list type. Every other name an element's operand gives
// takes the operand's kind (so a name stays known where the code left it out, as the index
// of a one-point table); then every other user name of the code, as the code uses it. Which
// of the code's names are named already is kept by id, so each name is looked up by its text
// once.
static void NameVariables(const Compilation &c, SimProgram *p, SlotMaps &maps) {
    const IoList &io = c.prog.io;
    const NameTable &names = c.code.names;
    std::vector<uint8_t> named(NameCount(names), 0);
    ReserveNames(p->byName.names, NameCount(names) + size_t(io.count), names.chars.size());
    p->byName.vars.reserve(NameCount(names) + size_t(io.count) + 1);
    for (int i = 0; i < io.count; i++) {
        const IoEntry &e = io.entries[i];
        if (e.name[0] == '$') continue;
        NameId id = FindName(names, e.name);
        SimVar var = NamedSlot(p, maps, id, IsBitType(e.type) ? SV_BIT : SV_INT, RoleOf(e.type));
        p->ioList.push_back({e.name, var});
        AddSimName(p->byName, e.name, var);
        if (id > 0) named[size_t(id)] = 1;
    }
    for (const SimLeaf &leaf : ProgramLeaves(c.prog)) {
        const ElementKindInfo *info = KindInfo(leaf.kind);
        for (int i = 0; info && i < OperandCount(*info); i++) {
            const OperandRole &role = info->operands[i];
            if (role.form != OF_NAME && role.form != OF_NAME_OR_CONST) continue;
            if (role.value == OV_NONE) continue;
            const char *name = OperandText(*leaf.leaf, role);
            if (!*name || IsInternalName(name) || IsNumber(name)) continue;
            NameId id = FindName(names, name);
            if (id > 0 ? named[size_t(id)] != 0 : FindSimName(p->byName, name) != nullptr) continue;
            SimValueKind kind = role.value == OV_BIT ? SV_BIT : SV_INT;
            AddSimName(p->byName, name, NamedSlot(p, maps, id, kind, SVR_PLAIN));
            if (id > 0) named[size_t(id)] = 1;
        }
    }
    for (size_t id = 1; id < NameCount(names); id++) {
        if (named[id]) continue;
        std::string_view text(NameText(names, NameId(id)), NameLength(names, NameId(id)));
        if (text[0] == '$') continue;
        if (maps.integer[id] >= 0) AddSimName(p->byName, text, SimVar{SV_INT, maps.integer[id], SVR_PLAIN});
        else if (maps.bit[id] >= 0) AddSimName(p->byName, text, SimVar{SV_BIT, maps.bit[id], SVR_PLAIN});
    }
}

// The code's name of each slot, from the maps of the names to their slots.
static void NameSlots(const SlotMaps &maps, SimProgram *p) {
    p->bitNames.assign(size_t(p->numBits), 0);
    p->intNames.assign(size_t(p->numInts), 0);
    for (size_t id = 1; id < maps.bit.size(); id++) {
        if (maps.bit[id] >= 0) p->bitNames[size_t(maps.bit[id])] = NameId(id);
        if (maps.integer[id] >= 0) p->intNames[size_t(maps.integer[id])] = NameId(id);
    }
}

// ---------------------------------------------------------------------------------------
// Operations

static bool IsPeripheral(IntOpcode op) { return op >= IC_READ_ADC && op <= IC_EEPROM_WRITE; }

// The machine's code for one intermediate operation; false when it leaves none.
static bool Translate(const IntCodeOp &op, const SlotMaps &maps, SimOp *out) {
    // AssignCodeSlots has already given a slot to every bit and integer operand, so these lookups
    // find one.
    auto bit = [&](NameId id) { return maps.bit[size_t(id)]; };
    auto var = [&](NameId id) { return maps.integer[size_t(id)]; };
    SimOp s = {};
    s.literal = op.literal;
    switch (op.op) {
    case IC_SET_BIT: s = {SC_SET_BIT, 0, bit(op.name1), 0, 0}; break;
    case IC_CLEAR_BIT: s = {SC_CLEAR_BIT, 0, bit(op.name1), 0, 0}; break;
    case IC_COPY_BIT: s = {SC_COPY_BIT, 0, bit(op.name1), bit(op.name2), 0}; break;
    case IC_SET_VAR_LITERAL: s = {SC_SET_VAR, op.literal, var(op.name1), 0, 0}; break;
    case IC_COPY_VAR: s = {SC_COPY_VAR, 0, var(op.name1), var(op.name2), 0}; break;
    case IC_INCREMENT_VAR: s = {SC_INCREMENT, 0, var(op.name1), 0, 0}; break;
    case IC_ADD: s = {SC_ADD, 0, var(op.name1), var(op.name2), var(op.name3)}; break;
    case IC_SUB: s = {SC_SUB, 0, var(op.name1), var(op.name2), var(op.name3)}; break;
    case IC_MUL: s = {SC_MUL, 0, var(op.name1), var(op.name2), var(op.name3)}; break;
    case IC_DIV: s = {SC_DIV, 0, var(op.name1), var(op.name2), var(op.name3)}; break;
    // The tests leave c at 0 here. TranslateCode sets it to the jump target once the end of the
    // block is known.
    case IC_IF_BIT_SET: s = {SC_IF_SET, 0, bit(op.name1), 0, 0}; break;
    case IC_IF_BIT_CLEAR: s = {SC_IF_CLEAR, 0, bit(op.name1), 0, 0}; break;
    case IC_IF_VAR_LESS_LITERAL: s = {SC_IF_LESS, op.literal, var(op.name1), 0, 0}; break;
    case IC_IF_VAR_EQUALS_VAR: s = {SC_IF_EQUAL, 0, var(op.name1), var(op.name2), 0}; break;
    case IC_IF_VAR_GREATER_VAR: s = {SC_IF_GREATER, 0, var(op.name1), var(op.name2), 0}; break;
    case IC_ELSE: s = {SC_JUMP, 0, 0, 0, 0}; break;
    // The node number travels in b: 0 or more is a leaf, a negative one is a rung, as Scan decodes
    // it.
    case IC_NODE_STATE: s = {SC_NODE_STATE, 0, bit(op.name1), op.node, 0}; break;
    case IC_READ_ADC: s = {SC_READ_ADC, 0, var(op.name1), 0, 0}; break;
    case IC_UART_SEND: s = {SC_UART_SEND, 0, var(op.name1), bit(op.name2), 0}; break;
    case IC_UART_RECV: s = {SC_UART_RECV, 0, var(op.name1), bit(op.name2), 0}; break;
    case IC_EEPROM_BUSY_CHECK: s = {SC_EEPROM_BUSY, 0, bit(op.name1), 0, 0}; break;
    case IC_EEPROM_READ: s = {SC_EEPROM_READ, op.literal, var(op.name1), 0, 0}; break;
    case IC_EEPROM_WRITE: s = {SC_EEPROM_WRITE, op.literal, var(op.name1), 0, 0}; break;
    case IC_SET_PWM:   // the duty variable is traced like any other; nothing else happens
    case IC_END_IF:
    case IC_COMMENT: return false;
    }
    *out = s;
    return true;
}

// Depends on the tests standing together in SimCode. A new test code must be placed inside this
// range, or its block would never be opened.
static bool IsTest(SimCode code) { return code >= SC_IF_SET && code <= SC_IF_GREATER; }

// ---------------------------------------------------------------------------------------
// Fused operations
//
// The machine runs the sequences the rung compiler writes most (a test and its one bit write,
// a timer, a counter's step, a move) as one operation each, with no jump and one dispatch
// (bench/sim.sh, the generated program of 1000 elements: 91 000 cycles a second one operation
// at a time, 226 000 fused; the examples 1.2 to 1.4 times as many).

// A test and the write of its block, as one fused operation: the first fused code of the
// test's kind, then two codes per action (the action when the test holds, when it fails).
enum FusedAction { FA_SET, FA_CLEAR, FA_TAKE };
static_assert(SC_TAKE_NOT_BIT == SC_SET_IF_BIT + 5 && SC_SET_IF_LESS == SC_SET_IF_BIT + 6 &&
                  SC_SET_IF_EQUAL == SC_SET_IF_LESS + 6 && SC_SET_IF_GREATER == SC_SET_IF_EQUAL + 6 &&
                  SC_TAKE_NOT_GREATER == SC_SET_IF_GREATER + 5,
              "six fused codes per test, in the order of FusedAction, holding and failing");

static const struct {
    IntOpcode test;
    SimCode first;
    bool negated;  // the block runs when the fused code's test fails
} FusableTests[] = {
    {IC_IF_BIT_SET, SC_SET_IF_BIT, false},
    {IC_IF_BIT_CLEAR, SC_SET_IF_BIT, true},
    {IC_IF_VAR_LESS_LITERAL, SC_SET_IF_LESS, false},
    {IC_IF_VAR_EQUALS_VAR, SC_SET_IF_EQUAL, false},
    {IC_IF_VAR_GREATER_VAR, SC_SET_IF_GREATER, false},
};

static bool IsBitWrite(const IntCodeOp &op) { return op.op == IC_SET_BIT || op.op == IC_CLEAR_BIT; }

// The forms after a test: "write; END_IF", "ELSE; write; END_IF", and "write; ELSE; the
// opposite write of the same bit; END_IF". Returns the number of operations fused, or 0.
static size_t FuseBlock(const std::vector<IntCodeOp> &code, size_t i, const SlotMaps &maps, SimOp *out) {
    const IntCodeOp none = {IC_COMMENT, 0, 0, 0, 0, 0};
    auto at = [&](size_t k) -> const IntCodeOp & { return i + k < code.size() ? code[i + k] : none; };
    for (const auto &form : FusableTests) {
        if (code[i].op != form.test) continue;
        bool negated = form.negated;
        FusedAction action;
        const IntCodeOp *write = &at(1);
        size_t used;
        if (IsBitWrite(at(1)) && at(2).op == IC_END_IF) {
            action = at(1).op == IC_SET_BIT ? FA_SET : FA_CLEAR;
            used = 3;
        } else if (at(1).op == IC_ELSE && IsBitWrite(at(2)) && at(3).op == IC_END_IF) {
            write = &at(2);
            action = at(2).op == IC_SET_BIT ? FA_SET : FA_CLEAR;
            negated = !negated;
            used = 4;
        } else if (IsBitWrite(at(1)) && at(2).op == IC_ELSE && IsBitWrite(at(3)) && at(3).op != at(1).op &&
                   at(3).name1 == at(1).name1 && at(4).op == IC_END_IF) {
            action = FA_TAKE;
            negated = at(1).op == IC_SET_BIT ? negated : !negated;
            used = 5;
        } else {
            return 0;
        }
        const IntCodeOp &test = code[i];
        SimOp s = {};
        s.code = SimCode(form.first + 2 * action + (negated ? 1 : 0));
        s.a = maps.bit[size_t(write->name1)];
        s.b = form.first == SC_SET_IF_BIT ? maps.bit[size_t(test.name1)] : maps.integer[size_t(test.name1)];
        s.c = test.name2 ? maps.integer[size_t(test.name2)] : 0;
        s.literal = test.literal;
        *out = s;
        return used;
    }
    return 0;
}

// Whole element sequences the rung compiler writes, each run as one operation: a pattern is
// the exact operations, with letters for names (one letter, one name; two letters, two
// names) and 'p' for a literal that must be the same wherever it appears.
struct PatternOp {
    IntOpcode op;
    char name1, name2;  // a letter, or 0 for no name
    char literal;       // 'p', '0' for the value 0, or 0 when the literal does not count
};

struct FusionPattern {
    SimCode code;
    char a, b, c;  // the letters that give the operation's slots, or 0
    std::vector<PatternOp> ops;
};

// The letters: s a state bit, o a one-shot bit, g an antiglitch bit, m the master-control
// bit, n and x integers.
static const FusionPattern FusionPatterns[] = {
    {SC_TON, 's', 'n', 0,
     {{IC_IF_BIT_SET, 's', 0, 0}, {IC_IF_VAR_LESS_LITERAL, 'n', 0, 'p'}, {IC_INCREMENT_VAR, 'n', 0, 0},
      {IC_CLEAR_BIT, 's', 0, 0}, {IC_END_IF, 0, 0, 0}, {IC_ELSE, 0, 0, 0},
      {IC_SET_VAR_LITERAL, 'n', 0, '0'}, {IC_END_IF, 0, 0, 0}}},
    {SC_TOF, 's', 'n', 'g',
     {{IC_IF_BIT_CLEAR, 'g', 0, 0}, {IC_SET_VAR_LITERAL, 'n', 0, 'p'}, {IC_END_IF, 0, 0, 0},
      {IC_SET_BIT, 'g', 0, 0}, {IC_IF_BIT_CLEAR, 's', 0, 0}, {IC_IF_VAR_LESS_LITERAL, 'n', 0, 'p'},
      {IC_INCREMENT_VAR, 'n', 0, 0}, {IC_SET_BIT, 's', 0, 0}, {IC_END_IF, 0, 0, 0}, {IC_ELSE, 0, 0, 0},
      {IC_SET_VAR_LITERAL, 'n', 0, '0'}, {IC_END_IF, 0, 0, 0}}},
    {SC_RTO, 's', 'n', 0,
     {{IC_IF_VAR_LESS_LITERAL, 'n', 0, 'p'}, {IC_IF_BIT_SET, 's', 0, 0}, {IC_INCREMENT_VAR, 'n', 0, 0},
      {IC_END_IF, 0, 0, 0}, {IC_CLEAR_BIT, 's', 0, 0}, {IC_ELSE, 0, 0, 0}, {IC_SET_BIT, 's', 0, 0},
      {IC_END_IF, 0, 0, 0}}},
    {SC_COUNT_UP, 's', 'n', 'o',
     {{IC_IF_BIT_SET, 's', 0, 0}, {IC_IF_BIT_CLEAR, 'o', 0, 0}, {IC_INCREMENT_VAR, 'n', 0, 0},
      {IC_END_IF, 0, 0, 0}, {IC_END_IF, 0, 0, 0}, {IC_COPY_BIT, 'o', 's', 0}}},
    {SC_MASTER_RELAY, 'm', 's', 0,
     {{IC_IF_BIT_CLEAR, 'm', 0, 0}, {IC_SET_BIT, 'm', 0, 0}, {IC_ELSE, 0, 0, 0}, {IC_COPY_BIT, 'm', 's', 0},
      {IC_END_IF, 0, 0, 0}}},
    {SC_SET_VAR_IF, 'n', 's', 0,
     {{IC_IF_BIT_SET, 's', 0, 0}, {IC_SET_VAR_LITERAL, 'n', 0, 'p'}, {IC_END_IF, 0, 0, 0}}},
    {SC_COPY_VAR_IF, 'n', 's', 'x',
     {{IC_IF_BIT_SET, 's', 0, 0}, {IC_COPY_VAR, 'n', 'x', 0}, {IC_END_IF, 0, 0, 0}}},
};

// The names the letters of a pattern bound: a pattern has a few letters, so a short list
// (made afresh for every pattern tried at every operation) beats a table by letter.
constexpr int MAX_PATTERN_LETTERS = 8;
struct Binding {
    char letters[MAX_PATTERN_LETTERS];
    NameId names[MAX_PATTERN_LETTERS];
    int count = 0;
    bool literalBound = false;
    int16_t literal = 0;
};

// The name the letter bound, or 0.
static NameId BoundName(const Binding &b, char letter) {
    for (int i = 0; i < b.count; i++)
        if (b.letters[i] == letter) return b.names[i];
    return 0;
}

static bool BindName(Binding &b, char letter, NameId id) {
    if (!letter) return id == 0;
    if (id == 0) return false;  // a letter stands for a name
    if (NameId bound = BoundName(b, letter)) return bound == id;
    for (int i = 0; i < b.count; i++)
        if (b.names[i] == id) return false;  // another letter has this name
    if (b.count == MAX_PATTERN_LETTERS) InternalError(__LINE__, "sim");
    b.letters[b.count] = letter;
    b.names[b.count++] = id;
    return true;
}

static bool MatchOp(Binding &b, const PatternOp &p, const IntCodeOp &op) {
    if (op.op != p.op || !BindName(b, p.name1, op.name1) || !BindName(b, p.name2, op.name2)) return false;
    if (p.literal == '0') return op.literal == 0;
    if (p.literal != 'p') return true;
    if (b.literalBound) return op.literal == b.literal;
    b.literalBound = true;
    b.literal = op.literal;
    return true;
}

static int32_t LetterSlot(const SlotMaps &maps, const Binding &b, char letter) {
    if (!letter) return 0;
    NameId id = BoundName(b, letter);
    bool isBit = letter == 's' || letter == 'o' || letter == 'g' || letter == 'm';
    return isBit ? maps.bit[size_t(id)] : maps.integer[size_t(id)];
}

// The fused operation of the first pattern that matches at code[i]; the number of
// operations it stands for, or 0.
static size_t FuseElement(const std::vector<IntCodeOp> &code, size_t i, const SlotMaps &maps, SimOp *out) {
    for (const FusionPattern &pattern : FusionPatterns) {
        // The first operation decides most patterns before a binding is made.
        if (i + pattern.ops.size() > code.size() || code[i].op != pattern.ops[0].op) continue;
        Binding b;
        size_t k = 0;
        while (k < pattern.ops.size() && MatchOp(b, pattern.ops[k], code[i + k])) k++;
        if (k < pattern.ops.size()) continue;
        *out = {pattern.code, b.literal, LetterSlot(maps, b, pattern.a), LetterSlot(maps, b, pattern.b),
                LetterSlot(maps, b, pattern.c)};
        return k;
    }
    return 0;
}

// The intermediate code's index of a division and its operation's index in the machine's code.
struct DivisionOp {
    size_t code;
    int32_t op;
};

// The operations with every block's jump filled in: a test that fails goes past its block
// (to the ELSE branch, or past END_IF); the jump at an ELSE goes past END_IF. The operations
// are at most as many as the intermediate code's, so room for those (and the end operation)
// is reserved once: pages never written are never resident, and the code is never copied as
// it grows.
static std::vector<SimOp> TranslateCode(const Compilation &c, const SlotMaps &maps,
                                        const SimOptions &options, std::vector<DivisionOp> *divisions) {
    std::vector<SimOp> ops;
    ops.reserve(c.code.ops.size() + 1);
    std::vector<size_t> open;  // the test or jump that each open block ends
    for (size_t i = 0; i < c.code.ops.size(); i++) {
        const IntCodeOp &op = c.code.ops[i];
        if (op.op == IC_END_IF || op.op == IC_ELSE) {
            if (open.empty()) InternalError(__LINE__, "sim");
            size_t start = open.back();
            open.pop_back();
            if (op.op == IC_ELSE) {
                ops.push_back({SC_JUMP, 0, 0, 0, 0});
                open.push_back(ops.size() - 1);
            }
            ops[start].c = int32_t(ops.size());
            continue;
        }
        if (op.op == IC_NODE_STATE && !options.recordPower) continue;
        if (IsPeripheral(op.op) && options.skipPeripherals) continue;
        SimOp s;
        size_t used = options.fuse ? FuseElement(c.code.ops, i, maps, &s) : 0;
        if (!used && options.fuse) used = FuseBlock(c.code.ops, i, maps, &s);
        if (used) {
            ops.push_back(s);
            i += used - 1;
            continue;
        }
        if (!Translate(op, maps, &s)) continue;
        if (op.op == IC_DIV) divisions->push_back({i, int32_t(ops.size())});
        ops.push_back(s);
        if (IsTest(s.code)) open.push_back(ops.size() - 1);
    }
    if (!open.empty()) InternalError(__LINE__, "sim");
    return ops;
}

std::string LeafAsWritten(const SimLeaf &leaf) {
    const ElementKindInfo *info = KindInfo(leaf.kind);
    if (!info) return "element";
    std::string text = info->keyword;
    for (int i = 0; i < OperandCount(*info); i++) {
        const OperandRole &role = info->operands[i];
        if (role.form == OF_NAME || role.form == OF_NAME_OR_CONST)
            text += std::string(" ") + OperandText(*leaf.leaf, role);
        else if (role.form == OF_INT || role.form == OF_FLAG)
            text += " " + std::to_string(OperandNumber(*leaf.leaf, role));
    }
    return text;
}

// Each division's report, at the leaf the division belongs to.
static void DescribeDivisions(const Compilation &c, const std::vector<DivisionOp> &divisions,
                              const std::vector<SimLeaf> &leaves, SimProgram *p) {
    const std::vector<IntCodeOp> &code = c.code.ops;
    for (const DivisionOp &division : divisions) {
        size_t i = division.code;
        int32_t leafNumber = LeafOfOp(code, i);
        if (leafNumber < 0 || size_t(leafNumber) >= leaves.size()) InternalError(__LINE__, "sim");
        const SimLeaf &leaf = leaves[size_t(leafNumber)];
        ElementPlace place = PlaceOf(c.places, leaf.leaf);
        SimDivision d = {division.op, place.at, LeafAsWritten(leaf), ""};
        const char *divisor = NameText(c.code.names, code[i].name3);
        if (leaf.kind == EK_DIV) {
            divisor = leaf.leaf->d.math.op2;
            if (place.operands[2].line > 0) d.place = place.operands[2];
        }
        d.divisor = IsNumber(divisor) ? "the divisor is 0" : std::string(divisor) + " is 0";
        p->divisions.push_back(d);
    }
}

std::vector<SimDivision> DivisionsOf(const Compilation &c) {
    std::vector<DivisionOp> divisions;
    for (size_t i = 0; i < c.code.ops.size(); i++)
        if (c.code.ops[i].op == IC_DIV) divisions.push_back({i, -1});
    SimProgram p;
    if (!divisions.empty()) DescribeDivisions(c, divisions, ProgramLeaves(c.prog), &p);
    return std::move(p.divisions);
}

// A byte is ten bits on the line (start, eight data, stop).
static bool UartTiming(const Compilation &c, SimProgram *p, std::string *error) {
    p->usesUart = UartFunctionUsed(c.prog);
    if (!p->usesUart) return true;
    if (c.prog.baudRate <= 0) {
        *error = "BAUD=" + std::to_string(c.prog.baudRate) +
                 " gives the UART no speed: set BAUD= to the serial rate in bits per second";
        return false;
    }
    int64_t lineTime = int64_t(10) * 1000000;  // microseconds for one byte at one baud
    int64_t cycleTime = int64_t(c.prog.baudRate) * FORCED_CYCLE_TIME;
    p->uartBusyCycles = int32_t(std::max<int64_t>(1, (lineTime + cycleTime - 1) / cycleTime));
    return true;
}

bool BuildSimProgram(const Compilation &c, const SimOptions &options, SimProgram *p,
                     std::string *error) {
    *p = SimProgram{};
    if (!UartTiming(c, p, error)) return false;
    SlotMaps maps = AssignCodeSlots(c, p);
    NameVariables(c, p, maps);
    NameSlots(maps, p);
    p->eepromBytes = c.eepromAddrFree;
    if (options.namesOnly) return true;
    std::vector<DivisionOp> divisions;
    p->ops = TranslateCode(c, maps, options, &divisions);
    p->ops.push_back({SC_END, 0, 0, 0, 0});
    std::vector<SimLeaf> leaves = ProgramLeaves(c.prog);
    DescribeDivisions(c, divisions, leaves, p);
    p->numLeaves = int32_t(leaves.size());
    p->numRungs = c.prog.numRungs;
    p->recordsPower = options.recordPower;
    if (options.recordPower) {
        // A node state whose leaf or rung is out of range would write past the vectors.
        for (const SimOp &op : p->ops)
            if (op.code == SC_NODE_STATE && (op.b >= p->numLeaves || RungOfNode(op.b) >= p->numRungs))
                InternalError(__LINE__, "sim");
    }
    return true;
}

void ResetMachine(SimMachine &m, const SimProgram &program) {
    m = SimMachine{};
    // The machine keeps a pointer, so the program must outlive it and must not be rebuilt while it
    // runs.
    m.program = &program;
    m.bits.assign(size_t(program.numBits), 0);
    m.ints.assign(size_t(program.numInts), 0);
    // Input levels are indexed by bit slot and ADC readings by integer slot, so a variable's slot
    // also finds its external value.
    m.inputLevels.assign(size_t(program.numBits), 0);
    m.adcReadings.assign(size_t(program.numInts), 0);
    m.eeprom.assign(size_t(program.eepromBytes), 0xFF);
    // Without power recording these stay empty, and the program then holds no node state that
    // would write to them.
    if (program.recordsPower) {
        m.nodePower.assign(size_t(program.numLeaves), 0);
        m.rungPower.assign(size_t(program.numRungs), 0);
    }
}

// ---------------------------------------------------------------------------------------
// Names

bool FindSimVar(const SimProgram &program, const std::string &name, SimVar *var) {
    const SimVar *found = FindSimName(program.byName, name);
    if (!found) return false;
    *var = *found;
    return true;
}

// Edits to turn a into b: inserting, deleting or changing a letter, or swapping two
// neighbours ("stpe" is one edit from "step").
static size_t EditDistance(const std::string &a, const std::string &b) {
    // d[i][j] is the distance between the first i letters of a and the first j of b. Row and
    // column 0 are pure deletions and insertions.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); i++) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); j++) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        for (size_t j = 1; j <= b.size(); j++) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            // For "stpe" and "step" the last two letters are crossed, so d[4][4] becomes d[2][2] +
            // 1 = 1 instead of the 2 that two changed letters would cost.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

std::string NearestName(const std::vector<std::string> &known, const std::string &name) {
    std::string best;
    // The limit is a third of the name's length, but at least one edit. One more is added because
    // the comparison below is strict: a name of 4 letters accepts 1 edit and one of 9 accepts 3.
    // If nothing is that close, the result is empty.
    size_t bestDistance = std::max<size_t>(1, name.size() / 3) + 1;
    for (const std::string &k : known) {
        size_t d = EditDistance(name, k);
        if (d < bestDistance) {
            best = k;
            bestDistance = d;
        }
    }
    return best;
}

std::string NearestSimName(const SimProgram &program, const std::string &name) {
    std::vector<std::string> known;
    for (NameId id = 1; id <= SimNameCount(program.byName); id++) known.push_back(SimNameText(program.byName, id));
    std::sort(known.begin(), known.end());
    return NearestName(known, name);
}

// ---------------------------------------------------------------------------------------
// Variables

int32_t VarValue(const SimMachine &m, SimVar var) {
    return var.kind == SV_BIT ? m.bits[size_t(var.slot)] : m.ints[size_t(var.slot)];
}

// Writes to a bit turn any nonzero value into 1. Integers keep the low 16 bits, so 40000 is stored
// as -25536.
static void Store(SimMachine &m, SimVar var, int32_t value) {
    if (var.kind == SV_BIT) m.bits[size_t(var.slot)] = value ? 1 : 0;
    else m.ints[size_t(var.slot)] = int16_t(value);
}

// The role is not compared, because kind and slot alone identify the storage.
static bool SameVar(SimVar a, SimVar b) { return a.kind == b.kind && a.slot == b.slot; }

bool IsForced(const SimMachine &m, SimVar var) {
    for (const SimForce &f : m.forces)
        if (SameVar(f.var, var)) return true;
    return false;
}

void SetVariable(SimMachine &m, SimVar var, int32_t value) {
    switch (var.role) {
    case SVR_DIGITAL_INPUT:
        // The level is remembered even while a force hides it, so that ReleaseVariable can bring
        // it back.
        m.inputLevels[size_t(var.slot)] = value ? 1 : 0;
        if (!IsForced(m, var)) Store(m, var, value);
        return;
    // The variable itself does not change until the program executes a READ_ADC for it.
    case SVR_ANALOG_INPUT: m.adcReadings[size_t(var.slot)] = int16_t(value); return;
    // On a forced variable this lasts only until the next RunCycle applies the forces.
    case SVR_PLAIN: Store(m, var, value); return;
    }
    InternalError(__LINE__, "sim");
}

// Takes effect at once, and RunCycle then repeats it around each scan. A variable has at most one
// entry in the list, so forcing it again replaces the value.
void ForceVariable(SimMachine &m, SimVar var, int32_t value) {
    Store(m, var, value);
    for (SimForce &f : m.forces) {
        if (!SameVar(f.var, var)) continue;
        f.value = value;
        return;
    }
    m.forces.push_back({var, value});
}

void ReleaseVariable(SimMachine &m, SimVar var) {
    auto it = std::find_if(m.forces.begin(), m.forces.end(),
                           [&](const SimForce &f) { return SameVar(f.var, var); });
    if (it == m.forces.end()) return;
    m.forces.erase(it);
    // Only a digital input has an outside level to return to. Other variables keep the forced
    // value until something writes them.
    if (var.role == SVR_DIGITAL_INPUT) Store(m, var, m.inputLevels[size_t(var.slot)]);
}

void QueueUartByte(SimMachine &m, uint8_t byte) { m.uartQueue.push_back(byte); }

// ---------------------------------------------------------------------------------------
// The cycle

// C's conversion of an int to a 16-bit SWORD: the value modulo 2^16.
static inline int16_t Wrap(int v) { return int16_t(uint16_t(unsigned(v))); }

static void AdvancePeripherals(SimMachine &m) {
    if (m.uartBusy > 0) m.uartBusy--;
    if (m.eepromBusy > 0) m.eepromBusy--;
    if (m.uartReceived < 0 && m.uartSource && !m.uartSourceEnded) {
        int byte = fgetc(m.uartSource);
        if (byte != EOF) m.uartReceived = byte;
        else m.uartSourceEnded = true;
    }
    if (m.uartReceived < 0 && !m.uartQueue.empty()) {
        m.uartReceived = m.uartQueue.front();
        m.uartQueue.pop_front();
    }
}

static void ApplyForces(SimMachine &m) {
    for (const SimForce &f : m.forces) Store(m, f.var, f.value);
}

static int32_t EepromByte(const SimMachine &m, size_t address) {
    // Addresses beyond the image read as erased bytes, and PutEepromByte grows the image when one
    // is written.
    return address < m.eeprom.size() ? m.eeprom[address] : 0xFF;
}

static void PutEepromByte(SimMachine &m, size_t address, uint8_t byte) {
    if (address >= m.eeprom.size()) m.eeprom.resize(address + 1, 0xFF);
    m.eeprom[address] = byte;
}

static void DivisionFault(SimMachine &m, size_t pc) {
    const std::vector<SimDivision> &divisions = m.program->divisions;
    auto it = std::find_if(divisions.begin(), divisions.end(),
                           [&](const SimDivision &d) { return size_t(d.op) == pc; });
    if (it == divisions.end()) InternalError(__LINE__, "sim");
    m.faulted = true;
    m.fault = {m.cycle, it->place, DivisionFaultText(*it, m.cycle)};
}

std::string DivisionFaultText(const SimDivision &division, int64_t cycle) {
    return "cycle " + std::to_string(cycle) + ": division by zero in " + division.element + ": " + division.divisor;
}

// The peripheral operations, apart from the hot loop.
static void UartSend(SimMachine &m, const SimOp &op) {
    // The bit is both request and answer: it comes in as the wish to send and goes out as 1 while
    // the line is busy. A request made during that time is not queued.
    uint8_t &request = m.bits[size_t(op.b)];
    if (request && m.uartBusy == 0) {
        m.uartSent.push_back({m.cycle, uint8_t(m.ints[size_t(op.a)] & 0xFF)});
        m.uartBusy = m.program->uartBusyCycles;
    }
    request = m.uartBusy > 0;
}

static void UartReceive(SimMachine &m, const SimOp &op) {
    m.bits[size_t(op.b)] = m.uartReceived >= 0;
    if (m.uartReceived >= 0) m.ints[size_t(op.a)] = int16_t(m.uartReceived);
    // The byte is consumed here, so a second receive in the same scan finds nothing and clears its
    // bit. The target variable keeps its old value when no byte came.
    m.uartReceived = -1;
}

static void EepromRead(SimMachine &m, const SimOp &op) {
    size_t address = uint16_t(op.literal);
    // The low byte comes first: 0xFE followed by 0xFF gives 0xFFFE, which Wrap turns into -2.
    m.ints[size_t(op.a)] = Wrap(EepromByte(m, address) | EepromByte(m, address + 1) << 8);
}

static void EepromWrite(SimMachine &m, const SimOp &op) {
    size_t address = uint16_t(op.literal);
    int value = m.ints[size_t(op.a)];
    PutEepromByte(m, address, uint8_t(value & 0xFF));
    PutEepromByte(m, address + 1, uint8_t((value >> 8) & 0xFF));
    m.eepromBusy = EEPROM_WRITE_BUSY_CYCLES;
}

// Threaded dispatch, with the labels-as-values extension of gcc and clang: each operation's
// code ends in its own jump to the next operation's, which a processor predicts far better
// than the one jump of a switch. The code ends with SC_END, so no operation tests for the end.
#define NEXT goto *handlers[(++op)->code]
#define GO_TO(target) goto *handlers[(op = ops + (target))->code]

bool Scan(SimMachine &m) {
    static const void *const handlers[] = {
        &&SetBit, &&ClearBit, &&CopyBit, &&SetVar, &&CopyVar, &&Increment, &&Add, &&Sub, &&Mul, &&Div,
        &&IfSet, &&IfClear, &&IfLess, &&IfEqual, &&IfGreater, &&Jump, &&NodeState, &&ReadAdc,
        &&UartSendOp, &&UartRecvOp, &&EepromBusy, &&EepromReadOp, &&EepromWriteOp,
        &&SetIfBit, &&SetUnlessBit, &&ClearIfBit, &&ClearUnlessBit, &&TakeBit, &&TakeNotBit,
        &&SetIfLess, &&SetUnlessLess, &&ClearIfLess, &&ClearUnlessLess, &&TakeLess, &&TakeNotLess,
        &&SetIfEqual, &&SetUnlessEqual, &&ClearIfEqual, &&ClearUnlessEqual, &&TakeEqual, &&TakeNotEqual,
        &&SetIfGreater, &&SetUnlessGreater, &&ClearIfGreater, &&ClearUnlessGreater, &&TakeGreater,
        &&TakeNotGreater, &&Ton, &&Tof, &&Rto, &&CountUp, &&MasterRelay, &&SetVarIf, &&CopyVarIf, &&End,
    };
    static_assert(sizeof handlers / sizeof handlers[0] == SC_END + 1, "a handler for every code, in order");
    const SimOp *ops = m.program->ops.data();
    const SimOp *op = ops;
    uint8_t *bits = m.bits.data();
    int16_t *ints = m.ints.data();
    goto *handlers[op->code];

SetBit: bits[op->a] = 1; NEXT;
ClearBit: bits[op->a] = 0; NEXT;
CopyBit: bits[op->a] = bits[op->b]; NEXT;
SetVar: ints[op->a] = op->literal; NEXT;
CopyVar: ints[op->a] = ints[op->b]; NEXT;
Increment: ints[op->a] = Wrap(ints[op->a] + 1); NEXT;
Add: ints[op->a] = Wrap(ints[op->b] + ints[op->c]); NEXT;
Sub: ints[op->a] = Wrap(ints[op->b] - ints[op->c]); NEXT;
Mul: ints[op->a] = Wrap(ints[op->b] * ints[op->c]); NEXT;
Div:
    if (ints[op->c] == 0) {
        DivisionFault(m, size_t(op - ops));
        return false;
    }
    ints[op->a] = Wrap(ints[op->b] / ints[op->c]);
    NEXT;
IfSet: if (!bits[op->a]) GO_TO(op->c); NEXT;
IfClear: if (bits[op->a]) GO_TO(op->c); NEXT;
IfLess: if (!(ints[op->a] < op->literal)) GO_TO(op->c); NEXT;
IfEqual: if (!(ints[op->a] == ints[op->b])) GO_TO(op->c); NEXT;
IfGreater: if (!(ints[op->a] > ints[op->b])) GO_TO(op->c); NEXT;
Jump: GO_TO(op->c);
NodeState:
    if (op->b >= 0) m.nodePower[size_t(op->b)] = bits[op->a];
    else m.rungPower[size_t(RungOfNode(op->b))] = bits[op->a];
    NEXT;
ReadAdc: ints[op->a] = m.adcReadings[size_t(op->a)]; NEXT;
UartSendOp: UartSend(m, *op); NEXT;
UartRecvOp: UartReceive(m, *op); NEXT;
EepromBusy: if (m.eepromBusy > 0) bits[op->a] = 1; NEXT;
EepromReadOp: EepromRead(m, *op); NEXT;
EepromWriteOp: EepromWrite(m, *op); NEXT;
SetIfBit: bits[op->a] |= bits[op->b]; NEXT;
SetUnlessBit: bits[op->a] |= !bits[op->b]; NEXT;
ClearIfBit: bits[op->a] &= !bits[op->b]; NEXT;
ClearUnlessBit: bits[op->a] &= bits[op->b]; NEXT;
TakeBit: bits[op->a] = bits[op->b]; NEXT;
TakeNotBit: bits[op->a] = !bits[op->b]; NEXT;
SetIfLess: bits[op->a] |= ints[op->b] < op->literal; NEXT;
SetUnlessLess: bits[op->a] |= !(ints[op->b] < op->literal); NEXT;
ClearIfLess: bits[op->a] &= !(ints[op->b] < op->literal); NEXT;
ClearUnlessLess: bits[op->a] &= ints[op->b] < op->literal; NEXT;
TakeLess: bits[op->a] = ints[op->b] < op->literal; NEXT;
TakeNotLess: bits[op->a] = !(ints[op->b] < op->literal); NEXT;
SetIfEqual: bits[op->a] |= ints[op->b] == ints[op->c]; NEXT;
SetUnlessEqual: bits[op->a] |= ints[op->b] != ints[op->c]; NEXT;
ClearIfEqual: bits[op->a] &= ints[op->b] != ints[op->c]; NEXT;
ClearUnlessEqual: bits[op->a] &= ints[op->b] == ints[op->c]; NEXT;
TakeEqual: bits[op->a] = ints[op->b] == ints[op->c]; NEXT;
TakeNotEqual: bits[op->a] = ints[op->b] != ints[op->c]; NEXT;
SetIfGreater: bits[op->a] |= ints[op->b] > ints[op->c]; NEXT;
SetUnlessGreater: bits[op->a] |= !(ints[op->b] > ints[op->c]); NEXT;
ClearIfGreater: bits[op->a] &= !(ints[op->b] > ints[op->c]); NEXT;
ClearUnlessGreater: bits[op->a] &= ints[op->b] > ints[op->c]; NEXT;
TakeGreater: bits[op->a] = ints[op->b] > ints[op->c]; NEXT;
TakeNotGreater: bits[op->a] = !(ints[op->b] > ints[op->c]); NEXT;
Ton:
    if (!bits[op->a]) {
        ints[op->b] = 0;
    } else if (ints[op->b] < op->literal) {
        ints[op->b] = Wrap(ints[op->b] + 1);
        bits[op->a] = 0;
    }
    NEXT;
Tof:
    if (!bits[op->c]) ints[op->b] = op->literal;
    bits[op->c] = 1;
    if (bits[op->a]) {
        ints[op->b] = 0;
    } else if (ints[op->b] < op->literal) {
        ints[op->b] = Wrap(ints[op->b] + 1);
        bits[op->a] = 1;
    }
    NEXT;
Rto:
    if (ints[op->b] < op->literal) {
        if (bits[op->a]) ints[op->b] = Wrap(ints[op->b] + 1);
        bits[op->a] = 0;
    } else {
        bits[op->a] = 1;
    }
    NEXT;
CountUp:
    if (bits[op->a] && !bits[op->c]) ints[op->b] = Wrap(ints[op->b] + 1);
    bits[op->c] = bits[op->a];
    NEXT;
MasterRelay: bits[op->a] = !bits[op->a] || bits[op->b]; NEXT;
SetVarIf: if (bits[op->b]) ints[op->a] = op->literal; NEXT;
CopyVarIf: if (bits[op->b]) ints[op->a] = ints[op->c]; NEXT;
End: return true;
}

#undef NEXT
#undef GO_TO

// Forces are applied on both sides of the scan: before it so that the program reads them, and
// after it so that traces and expectations see them even where the program wrote the variable. In
// between, the program's own writes hold.
bool RunCycle(SimMachine &m) {
    if (m.faulted) return false;
    AdvancePeripherals(m);
    ApplyForces(m);
    if (!Scan(m)) return false;
    ApplyForces(m);
    // Counts finished cycles only. After a fault the number stays that of the cycle that failed,
    // matching the fault message.
    m.cycle++;
    return true;
}
