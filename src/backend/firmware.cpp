// The firmware back end. A plan first: every variable's storage, found by one walk that
// follows which variables each rung writes before it reads them (through the IF / ELSE /
// END_IF blocks), the rungs' places in the code, and what the peripheral operations use. Then
// the file: the runtime interface the program uses, the variables, one static function per
// rung and PlcCycle(), which calls them in order. Identifiers are the fixed back end's
// (CIdentifier), so a runtime finds a ladder name N as U_b_N or U_i_N in either file.
#include "backend/firmware.h"

#include "base/compile_errors.h"
#include "compilation/compilation.h"
#include "model/rules.h"

#include <string>
#include <string_view>

// ---------------------------------------------------------------------------------------
// What each operation reads and writes

// The model's uses of an operand; OU_READ_WRITE is read first, or written only sometimes,
// which keeps the value it had.
struct OpUses {
    OperandUse use[3];  // name1, name2, name3
};

static OpUses UsesOf(IntOpcode op) {
    switch (op) {
    case IC_SET_BIT:
    case IC_CLEAR_BIT:
    case IC_SET_VAR_LITERAL:
    case IC_READ_ADC:
    case IC_EEPROM_READ: return {{OU_WRITE}};
    case IC_COPY_BIT:
    case IC_COPY_VAR: return {{OU_WRITE, OU_READ}};
    case IC_INCREMENT_VAR:
    case IC_EEPROM_BUSY_CHECK: return {{OU_READ_WRITE}};
    case IC_ADD:
    case IC_SUB:
    case IC_MUL:
    case IC_DIV: return {{OU_WRITE, OU_READ, OU_READ}};
    case IC_SET_PWM:
    case IC_EEPROM_WRITE:
    case IC_IF_BIT_SET:
    case IC_IF_BIT_CLEAR:
    case IC_IF_VAR_LESS_LITERAL: return {{OU_READ}};
    case IC_IF_VAR_EQUALS_VAR:
    case IC_IF_VAR_GREATER_VAR: return {{OU_READ, OU_READ}};
    case IC_UART_SEND: return {{OU_READ, OU_READ_WRITE}};
    case IC_UART_RECV: return {{OU_READ_WRITE, OU_WRITE}};
    case IC_ELSE:
    case IC_END_IF:
    case IC_NODE_STATE:  // the firmware records no power states
    case IC_COMMENT: return {{OU_NONE}};
    }
    InternalError(__LINE__, "firmware");
}

// A variable's key: its name and kind in one number, the bit and the integer of a name side
// by side.
static size_t KeyOf(NameId name, OperandKind kind) { return 2 * size_t(name) + (kind == OPK_INT); }
static size_t KeyOf(NameId name, SymType kind) { return 2 * size_t(name) + (kind == SYM_INT); }

// Calls visit(key, name, kind, use) for each variable operand of an operation, in operand
// order.
template <class Visit> static void ForEachOperand(const IntCodeOp &op, Visit visit) {
    OpUses uses = UsesOf(op.op);
    if (uses.use[0] == OU_NONE) return;
    const OpcodeInfo &info = OpcodeOf(op.op);
    const NameId ids[3] = {op.name1, op.name2, op.name3};
    for (int j = 0; j < 3; j++) {
        if (uses.use[j] == OU_NONE) continue;
        if (info.operands[j] != OPK_BIT && info.operands[j] != OPK_INT) InternalError(__LINE__, "firmware");
        visit(KeyOf(ids[j], info.operands[j]), ids[j], info.operands[j] == OPK_BIT ? SYM_BIT : SYM_INT,
              uses.use[j]);
    }
}

// ---------------------------------------------------------------------------------------
// Rungs

// A C compiler's time for a function grows faster than its size, and a program of 50 000
// elements has rungs of 500 elements (the reader allows 99 rungs). A rung longer than this
// many operations goes into several functions, each beginning where the last ends a block at
// the rung's top level; a variable that crosses from one to the next is then a static.
constexpr size_t RUNG_PART_OPS = 500;

static void SplitLongRungs(const std::vector<IntCodeOp> &ops, const std::vector<int> &depthBefore,
                           FirmwarePlan &plan) {
    FirmwarePlan split;
    for (size_t r = 0; r < plan.rungStarts.size(); r++) {
        size_t from = plan.rungStarts[r], to = r + 1 < plan.rungStarts.size() ? plan.rungStarts[r + 1] : ops.size();
        size_t partStart = from;
        int32_t part = 1;
        split.rungStarts.push_back(from);
        split.rungNumbers.push_back(plan.rungNumbers[r]);
        split.rungParts.push_back(part);
        for (size_t i = from + 1; i < to; i++) {
            if (i - partStart < RUNG_PART_OPS || depthBefore[i] != 0 || ops[i].op == IC_NODE_STATE) continue;
            split.rungStarts.push_back(i);
            split.rungNumbers.push_back(plan.rungNumbers[r]);
            split.rungParts.push_back(++part);
            partStart = i;
        }
    }
    plan.rungStarts = split.rungStarts;
    plan.rungNumbers = split.rungNumbers;
    plan.rungParts = split.rungParts;
}

// The rung compiler opens each rung with its rung's power (a node state of a rung number)
// taken from the master-control bit just before it, after the rung's comments. A rung's
// function begins there; a place inside a block (none, as the code is made today) would
// leave the code where it is.
static void FindRungs(const std::vector<IntCodeOp> &ops, FirmwarePlan &plan) {
    int depth = 0;
    std::vector<int> depthBefore(ops.size() + 1, 0);
    for (size_t i = 0; i < ops.size(); i++) {
        depthBefore[i] = depth;
        if (OpensIf(ops[i].op)) depth++;
        if (ops[i].op == IC_END_IF) depth--;
    }
    size_t previous = 0;
    for (size_t i = 0; i < ops.size(); i++) {
        if (ops[i].op != IC_NODE_STATE || ops[i].node >= 0) continue;
        size_t start = i;
        if (start > previous && ops[start - 1].op == IC_COPY_BIT) start--;
        while (start > previous && ops[start - 1].op == IC_COMMENT) start--;
        if (depthBefore[start] != 0 || (!plan.rungStarts.empty() && start == previous)) continue;
        plan.rungStarts.push_back(start);
        plan.rungNumbers.push_back(RungOfNode(ops[i].node) + 1);  // numbered from 1
        plan.rungParts.push_back(1);
        previous = start;
    }
    SplitLongRungs(ops, depthBefore, plan);
}

// ---------------------------------------------------------------------------------------
// Which variables are written before they are read

constexpr int32_t NOT_WRITTEN = INT32_MAX;

// The walk's knowledge of one stretch of code: for each variable the block depth from which
// on it is written on every path (NOT_WRITTEN: not yet), and per depth the variables that
// became written there, so leaving a block can undo what only one branch wrote.
struct WriteFlow {
    std::vector<int32_t> writtenAt;            // by key
    std::vector<uint32_t> thenWrote;           // by key: the IF whose first branch wrote it
    std::vector<std::vector<size_t>> written;  // by depth: the keys written there
    std::vector<uint32_t> ifAt;                // by depth: the IF of that block
    std::vector<bool> inElse;                  // by depth: in the block's ELSE branch
    std::vector<bool> exposed;                 // by key: read somewhere before it is written
    uint32_t ifs = 0;
    int depth = 0;
};

static void Forget(WriteFlow &f, std::vector<size_t> &keys) {
    for (size_t key : keys) f.writtenAt[key] = NOT_WRITTEN;
    keys.clear();
}

static void Enter(WriteFlow &f) {
    f.depth++;
    if (f.written.size() <= size_t(f.depth)) {
        f.written.resize(size_t(f.depth) + 1);
        f.ifAt.resize(size_t(f.depth) + 1);
        f.inElse.resize(size_t(f.depth) + 1);
    }
    f.written[size_t(f.depth)].clear();
    f.ifAt[size_t(f.depth)] = ++f.ifs;
    f.inElse[size_t(f.depth)] = false;
}

static void Else(WriteFlow &f) {
    size_t d = size_t(f.depth);
    for (size_t key : f.written[d]) f.thenWrote[key] = f.ifAt[d];
    Forget(f, f.written[d]);
    f.inElse[d] = true;
}

// What both branches wrote is written after the block; what one wrote is not.
static void Leave(WriteFlow &f) {
    size_t d = size_t(f.depth);
    for (size_t key : f.written[d]) {
        bool both = f.inElse[d] && f.thenWrote[key] == f.ifAt[d];
        f.writtenAt[key] = both ? f.depth - 1 : NOT_WRITTEN;
        if (both) f.written[d - 1].push_back(key);
    }
    f.written[d].clear();
    f.depth--;
}

static void Step(WriteFlow &f, const IntCodeOp &op) {
    ForEachOperand(op, [&](size_t key, NameId, SymType, OperandUse use) {
        if (use != OU_WRITE && f.writtenAt[key] == NOT_WRITTEN) f.exposed[key] = true;
    });
    ForEachOperand(op, [&](size_t key, NameId, SymType, OperandUse use) {
        if (use == OU_READ || f.writtenAt[key] != NOT_WRITTEN) return;
        f.writtenAt[key] = f.depth;
        f.written[size_t(f.depth)].push_back(key);
    });
    if (OpensIf(op.op)) Enter(f);
    if (op.op == IC_ELSE) Else(f);
    if (op.op == IC_END_IF) Leave(f);
}

// The variables read before they are written in the stretch of code they stand in: PlcCycle's
// own, or a rung's. Each stretch starts with nothing written.
static std::vector<bool> ExposedVariables(const IntCode &code, const FirmwarePlan &plan) {
    WriteFlow f;
    size_t keys = 2 * NameCount(code.names);
    f.writtenAt.assign(keys, NOT_WRITTEN);
    f.thenWrote.assign(keys, 0);
    f.exposed.assign(keys, false);
    f.written.resize(1);
    f.ifAt.resize(1);
    f.inElse.resize(1);
    size_t nextRung = 0;
    for (size_t i = 0; i < code.ops.size(); i++) {
        if (nextRung < plan.rungStarts.size() && plan.rungStarts[nextRung] == i) {
            Forget(f, f.written[0]);
            nextRung++;
        }
        Step(f, code.ops[i]);
    }
    return f.exposed;
}

// ---------------------------------------------------------------------------------------
// Bits that are constants

// The internal bits whose every write sets (or every write clears) them at the top level of
// PlcCycle's own code, before anything reads them: the master-control bit of a program
// without a master relay. Every read of them, in every rung, sees that value.
static std::vector<FirmwareStorage> ConstantBits(const IntCode &code, const FirmwarePlan &plan) {
    size_t keys = 2 * NameCount(code.names);
    std::vector<FirmwareStorage> constant(keys, FS_GLOBAL);  // FS_GLOBAL: none (yet)
    std::vector<bool> spoilt(keys, false);
    size_t preamble = plan.rungStarts.empty() ? code.ops.size() : plan.rungStarts[0];
    int depth = 0;
    for (size_t i = 0; i < code.ops.size(); i++) {
        const IntCodeOp &op = code.ops[i];
        bool constantWrite = i < preamble && depth == 0 && (op.op == IC_SET_BIT || op.op == IC_CLEAR_BIT);
        FirmwareStorage value = op.op == IC_SET_BIT ? FS_ONE : FS_ZERO;
        ForEachOperand(op, [&](size_t key, NameId, SymType, OperandUse use) {
            if (use == OU_READ) {
                if (constant[key] == FS_GLOBAL) spoilt[key] = true;  // read before it is set
                return;
            }
            if (!constantWrite || (constant[key] != FS_GLOBAL && constant[key] != value)) spoilt[key] = true;
            constant[key] = value;
        });
        if (OpensIf(op.op)) depth++;
        if (op.op == IC_END_IF) depth--;
    }
    for (size_t key = 0; key < keys; key++)
        if (spoilt[key]) constant[key] = FS_GLOBAL;
    return constant;
}

// ---------------------------------------------------------------------------------------
// The plan

static void NotePeripheral(FirmwarePeripherals &p, const IntCodeOp &op, std::vector<bool> &adcSeen) {
    switch (op.op) {
    case IC_READ_ADC:
        if (!adcSeen[size_t(op.name1)]) p.adcInputs.push_back(op.name1);
        adcSeen[size_t(op.name1)] = true;
        return;
    case IC_SET_PWM: p.pwm = true; return;
    case IC_UART_SEND:
    case IC_UART_RECV: p.uart = true; return;
    case IC_EEPROM_BUSY_CHECK:
    case IC_EEPROM_READ:
    case IC_EEPROM_WRITE: p.eeprom = true; return;
    case IC_DIV: p.divisions++; return;
    case IC_SET_BIT:
    case IC_CLEAR_BIT:
    case IC_COPY_BIT:
    case IC_SET_VAR_LITERAL:
    case IC_COPY_VAR:
    case IC_INCREMENT_VAR:
    case IC_ADD:
    case IC_SUB:
    case IC_MUL:
    case IC_IF_BIT_SET:
    case IC_IF_BIT_CLEAR:
    case IC_IF_VAR_LESS_LITERAL:
    case IC_IF_VAR_EQUALS_VAR:
    case IC_IF_VAR_GREATER_VAR:
    case IC_ELSE:
    case IC_END_IF:
    case IC_NODE_STATE:
    case IC_COMMENT: return;  // nothing of the runtime
    }
}

FirmwarePlan PlanFirmware(const Compilation &c) {
    const IntCode &code = c.code;
    FirmwarePlan plan;
    FindRungs(code.ops, plan);
    std::vector<bool> exposed = ExposedVariables(code, plan);
    std::vector<FirmwareStorage> constant = ConstantBits(code, plan);
    std::vector<bool> seen(2 * NameCount(code.names), false), adcSeen(NameCount(code.names), false);
    for (const IntCodeOp &op : code.ops) {
        NotePeripheral(plan.peripherals, op, adcSeen);
        ForEachOperand(op, [&](size_t key, NameId name, SymType kind, OperandUse) {
            if (seen[key]) return;
            seen[key] = true;
            bool internal = NameText(code.names, name)[0] == '$';
            FirmwareStorage storage = !internal                   ? FS_GLOBAL
                                      : constant[key] != FS_GLOBAL ? constant[key]
                                      : exposed[key]               ? FS_STATIC
                                                                   : FS_LOCAL;
            plan.variables.push_back({name, kind, storage});
        });
    }
    return plan;
}

// ---------------------------------------------------------------------------------------
// Writing

// The file's fixed parts. The arithmetic helpers take the operands' bits as unsigned, where
// C defines the wrap round for any width of int (AVR's 16 bits, the PC's 32), and take the
// result's low 16 bits back as signed, which gcc and clang define as the wrap round too.
static const char FileHeader[] =
    "/* ladder.c: written by Varnel's firmware back end from the ladder program. Do not edit:\n"
    "   change the program and write it again; put your own code in other files.\n"
    "\n"
    "   ladder.h supplies the types SWORD (signed 16 bits) and BOOL (unsigned char), and may\n"
    "   define PLC_DIVISION_BY_ZERO(n) to hear of the program's n-th division (from 0) dividing\n"
    "   by zero, whose quotient is then 0. The runtime calls PlcCycle() once a cycle; it reads\n"
    "   and writes the program's variables, U_b_NAME (a bit) and U_i_NAME (an integer), before\n"
    "   and after the scan: the inputs' and outputs' images are these variables. */\n"
    "#include <stdint.h>\n"
    "\n"
    "#include \"ladder.h\"\n"
    "\n"
    "#ifndef PLC_DIVISION_BY_ZERO\n"
    "#define PLC_DIVISION_BY_ZERO(n) ((void)0)\n"
    "#endif\n";

// The arithmetic helpers, each written only when the program uses it (a compiler may warn of
// an unused one).
enum Helper { H_WRAP, H_ADD, H_SUB, H_MUL, H_QUOTIENT, HELPERS };
static const char *const HelperText[HELPERS] = {
    "\n/* 16-bit arithmetic that wraps round past 32767 and -32768, without relying on -fwrapv. */\n"
    "static inline SWORD PlcWrap(unsigned v) { return (SWORD)(uint16_t)v; }\n",
    "static inline SWORD PlcAdd(SWORD a, SWORD b) { return PlcWrap((unsigned)a + (unsigned)b); }\n",
    "static inline SWORD PlcSub(SWORD a, SWORD b) { return PlcWrap((unsigned)a - (unsigned)b); }\n",
    "static inline SWORD PlcMul(SWORD a, SWORD b) { return PlcWrap((unsigned)a * (unsigned)b); }\n",
    "/* b is not 0; -32768 / -1, the one quotient past 16 bits, wraps round to -32768. */\n"
    "static inline SWORD PlcQuotient(SWORD a, SWORD b)\n"
    "{\n"
    "    return b == -1 ? PlcWrap(0u - (unsigned)a) : (SWORD)(a / b);\n"
    "}\n",
};

static void PutHelpers(TextOut &out, const std::vector<IntCodeOp> &ops) {
    bool used[HELPERS] = {};
    for (const IntCodeOp &op : ops) {
        if (op.op == IC_ADD || op.op == IC_INCREMENT_VAR) used[H_ADD] = true;
        if (op.op == IC_SUB) used[H_SUB] = true;
        if (op.op == IC_MUL) used[H_MUL] = true;
        if (op.op == IC_DIV) used[H_QUOTIENT] = true;
    }
    used[H_WRAP] = used[H_ADD] || used[H_SUB] || used[H_MUL] || used[H_QUOTIENT];
    for (int h = 0; h < HELPERS; h++)
        if (used[h]) Put(out, HelperText[h]);
}

static const char CycleHead[] =
    "\n/* One scan of every rung, in order. */\n"
    "void PlcCycle(void)\n"
    "{\n";

struct FirmwareOut {
    TextOut &out;
    FirmwareOptions options;
    const NameTable &names;
    IdentifierCache ids;                  // the variables' identifiers
    std::vector<FirmwareStorage> storage;  // by key
    int32_t division = 0;                 // the number of the next division
};

// A variable's identifier; a constant bit's value.
static const std::string &Id(FirmwareOut &w, NameId name, SymType kind) {
    static const std::string one = "1", zero = "0";
    FirmwareStorage storage = w.storage[KeyOf(name, kind)];
    if (storage == FS_ONE || storage == FS_ZERO) return storage == FS_ONE ? one : zero;
    return CachedIdentifier(w.ids, w.names, name, kind);
}

static bool IsConstant(const FirmwareOut &w, NameId name) {
    FirmwareStorage storage = w.storage[KeyOf(name, SYM_BIT)];
    return storage == FS_ONE || storage == FS_ZERO;
}
static const std::string &B(FirmwareOut &w, NameId name) { return Id(w, name, SYM_BIT); }
static const std::string &I(FirmwareOut &w, NameId name) { return Id(w, name, SYM_INT); }

// A comparison whose answer is known (a variable against itself, anything below -32768) is
// written as that answer, which no compiler warns of.

// A literal as a C expression of type int on every target: -32768 is written so, as 32768
// alone is no int where int has 16 bits.
static std::string Literal(int16_t v) { return v == INT16_MIN ? "(-32767 - 1)" : std::to_string(v); }

template <class... Pieces> static void PutAll(TextOut &out, const Pieces &...pieces) {
    (Put(out, std::string_view(pieces)), ...);
}

static void PutIndent(TextOut &out, int level) {
    for (int i = 0; i < level; i++) Put(out, "    ");
}

// The peripheral statements: calls of the runtime's interface (docs/firmware.md).
static void PutReadAdc(FirmwareOut &w, const FirmwarePeripherals &p, const IntCodeOp &op) {
    size_t k = 0;
    while (p.adcInputs[k] != op.name1) k++;
    PutAll(w.out, I(w, op.name1), " = PlcAdcImage[", std::to_string(k), "];\n");
}

static void PutUartReceive(FirmwareOut &w, const IntCodeOp &op) {
    PutAll(w.out, "if (PlcUartByte >= 0) { ", I(w, op.name1), " = PlcUartByte; PlcUartByte = -1; ",
           B(w, op.name2), " = 1; } else { ", B(w, op.name2), " = 0; }\n");
}

static std::string Address(int16_t literal) { return std::to_string(uint16_t(literal)); }

static void PutDivision(FirmwareOut &w, const IntCodeOp &op) {
    const std::string &q = I(w, op.name1), &n = I(w, op.name2), &d = I(w, op.name3);
    PutAll(w.out, "if (", d, " == 0) { ", q, " = 0; PLC_DIVISION_BY_ZERO(", std::to_string(w.division++),
           "); } else { ", q, " = PlcQuotient(", n, ", ", d, "); }\n");
}

static void PutStatement(FirmwareOut &w, const FirmwarePeripherals &p, const IntCodeOp &op) {
    TextOut &out = w.out;
    switch (op.op) {
    case IC_SET_BIT: return PutAll(out, B(w, op.name1), " = 1;\n");
    case IC_CLEAR_BIT: return PutAll(out, B(w, op.name1), " = 0;\n");
    case IC_COPY_BIT: return PutAll(out, B(w, op.name1), " = ", B(w, op.name2), ";\n");
    case IC_SET_VAR_LITERAL: return PutAll(out, I(w, op.name1), " = ", Literal(op.literal), ";\n");
    case IC_COPY_VAR: return PutAll(out, I(w, op.name1), " = ", I(w, op.name2), ";\n");
    case IC_INCREMENT_VAR: return PutAll(out, I(w, op.name1), " = PlcAdd(", I(w, op.name1), ", 1);\n");
    case IC_ADD: return PutAll(out, I(w, op.name1), " = PlcAdd(", I(w, op.name2), ", ", I(w, op.name3), ");\n");
    case IC_SUB: return PutAll(out, I(w, op.name1), " = PlcSub(", I(w, op.name2), ", ", I(w, op.name3), ");\n");
    case IC_MUL: return PutAll(out, I(w, op.name1), " = PlcMul(", I(w, op.name2), ", ", I(w, op.name3), ");\n");
    case IC_DIV: return PutDivision(w, op);
    case IC_IF_BIT_SET: return PutAll(out, "if (", B(w, op.name1), ") {\n");
    case IC_IF_BIT_CLEAR: return PutAll(out, "if (!", B(w, op.name1), ") {\n");
    case IC_IF_VAR_LESS_LITERAL:
        if (op.literal == INT16_MIN) return Put(out, "if (0) {\n");
        return PutAll(out, "if (", I(w, op.name1), " < ", Literal(op.literal), ") {\n");
    case IC_IF_VAR_EQUALS_VAR:
        if (op.name1 == op.name2) return Put(out, "if (1) {\n");
        return PutAll(out, "if (", I(w, op.name1), " == ", I(w, op.name2), ") {\n");
    case IC_IF_VAR_GREATER_VAR:
        if (op.name1 == op.name2) return Put(out, "if (0) {\n");
        return PutAll(out, "if (", I(w, op.name1), " > ", I(w, op.name2), ") {\n");
    case IC_ELSE: return PutAll(out, "} else {\n");
    case IC_END_IF: return PutAll(out, "}\n");
    case IC_READ_ADC: return PutReadAdc(w, p, op);
    case IC_SET_PWM: return PutAll(out, "PlcSetPwm(", I(w, op.name1), ");\n");
    case IC_UART_SEND:
        return PutAll(out, B(w, op.name2), " = PlcUartSend(", B(w, op.name2), ", ", I(w, op.name1), ");\n");
    case IC_UART_RECV: return PutUartReceive(w, op);
    case IC_EEPROM_BUSY_CHECK: return PutAll(out, "if (PlcEepromBusy) ", B(w, op.name1), " = 1;\n");
    case IC_EEPROM_READ: return PutAll(out, I(w, op.name1), " = PlcEepromRead(", Address(op.literal), ");\n");
    case IC_EEPROM_WRITE:
        return PutAll(out, "PlcEepromWrite(", Address(op.literal), ", ", I(w, op.name1), ");\n");
    case IC_NODE_STATE:
    case IC_COMMENT: return;  // written by the caller's test: never reached
    }
    InternalError(__LINE__, "firmware");
}

static const char *TypeOf(SymType kind) { return kind == SYM_BIT ? "BOOL" : "SWORD"; }

// The runtime's interface that the program uses.
static void PutInterface(TextOut &out, const FirmwarePeripherals &p) {
    if (!p.adcInputs.empty() || p.pwm || p.uart || p.eeprom)
        Put(out, "\n/* The runtime's peripherals that the program uses. */\n");
    if (!p.adcInputs.empty())
        PutAll(out, "extern SWORD PlcAdcImage[", std::to_string(p.adcInputs.size()),
               "]; /* the readings, taken before the scan */\n");
    if (p.pwm) Put(out, "void PlcSetPwm(SWORD duty);\n");
    if (p.uart)
        Put(out, "BOOL PlcUartSend(BOOL request, SWORD value); /* sends when asked and free; busy */\n"
                 "extern SWORD PlcUartByte; /* the byte received, -1 when none */\n");
    if (p.eeprom)
        Put(out, "extern uint8_t PlcEepromBusy; /* while a write is under way */\n"
                 "SWORD PlcEepromRead(uint16_t address);\n"
                 "void PlcEepromWrite(uint16_t address, SWORD value);\n");
}

static void PutVariables(FirmwareOut &w, const FirmwarePlan &plan) {
    Put(w.out, "\n/* The program's variables: U_ a ladder name, I_ the compiler's own; b_ a bit, i_ an\n"
               "   integer. */\n");
    for (const FirmwareVariable &v : plan.variables) {
        if (v.storage != FS_GLOBAL && v.storage != FS_STATIC) continue;
        PutAll(w.out, v.storage == FS_STATIC ? "static " : "", TypeOf(v.kind), " ", Id(w, v.name, v.kind), ";\n");
    }
}

// The locals of one stretch of code, in order of first use, and whether the stretch reads
// each (one it only writes is still named once more, so no compiler warns of it).
struct RungLocals {
    std::vector<FirmwareVariable> locals;
    std::vector<bool> read;
};

// stamp[key] is mark once the variable is among this stretch's locals, at position[key].
struct LocalIndex {
    std::vector<uint32_t> stamp, position;  // by key
};

static RungLocals LocalsOf(const std::vector<IntCodeOp> &ops, size_t from, size_t to,
                           const std::vector<FirmwareStorage> &storage, LocalIndex &index, uint32_t mark) {
    RungLocals r;
    for (size_t i = from; i < to; i++) {
        ForEachOperand(ops[i], [&](size_t key, NameId name, SymType kind, OperandUse use) {
            if (storage[key] != FS_LOCAL) return;
            if (index.stamp[key] != mark) {
                index.stamp[key] = mark;
                index.position[key] = uint32_t(r.locals.size());
                r.locals.push_back({name, kind, FS_LOCAL});
                r.read.push_back(false);
            }
            if (use != OU_WRITE) r.read[index.position[key]] = true;
        });
    }
    return r;
}

// A test as an expression of value 0 or 1.
static std::string Condition(FirmwareOut &w, const IntCodeOp &test) {
    switch (test.op) {
    case IC_IF_BIT_SET: return B(w, test.name1);
    case IC_IF_BIT_CLEAR: return "!" + B(w, test.name1);
    case IC_IF_VAR_LESS_LITERAL:
        return test.literal == INT16_MIN ? "0" : "(" + I(w, test.name1) + " < " + Literal(test.literal) + ")";
    case IC_IF_VAR_EQUALS_VAR: return test.name1 == test.name2 ? "1" : "(" + I(w, test.name1) + " == " + I(w, test.name2) + ")";
    case IC_IF_VAR_GREATER_VAR: return test.name1 == test.name2 ? "0" : "(" + I(w, test.name1) + " > " + I(w, test.name2) + ")";
    default: break;  // no test: the caller asked only of tests
    }
    InternalError(__LINE__, "firmware");
}

static bool IsBitWrite(const FirmwareOut &w, const IntCodeOp &op) {
    return (op.op == IC_SET_BIT || op.op == IC_CLEAR_BIT) && !IsConstant(w, op.name1);
}

// A test whose block only writes one bit (FindBitWriteBlock), as one assignment without a
// branch: a big program's rungs are mostly these, and gcc's time at -O2 grows with the
// branches of a function (a 10 000-element program: 7.3 s with the branches, 3.6 s without).
// avr-gcc makes smaller code of the branches, and is as fast with them. Returns the
// operations it stands for, or 0.
static size_t PutFused(FirmwareOut &w, const std::vector<IntCodeOp> &ops, size_t i, size_t to) {
    BitWriteBlock block = FindBitWriteBlock(ops, i, to, [&](const IntCodeOp &op) { return IsBitWrite(w, op); });
    if (!block.used) return 0;
    std::string cond = Condition(w, ops[i]);
    const IntCodeOp &bit = ops[block.write];
    const std::string &a = B(w, bit.name1);
    bool set = bit.op == IC_SET_BIT;
    if (block.copy) {
        PutAll(w.out, a, set ? " = " : " = !", set ? cond : "(" + cond + ")", ";\n");
    } else {
        std::string holds = block.whenHolds ? cond : "!(" + cond + ")", fails = block.whenHolds ? "!(" + cond + ")" : cond;
        if (set) PutAll(w.out, a, " |= ", holds, ";\n");
        else PutAll(w.out, a, " &= ", fails, ";\n");
    }
    return block.used;
}

static void PutCode(FirmwareOut &w, const FirmwarePeripherals &p, const std::vector<IntCodeOp> &ops,
                    size_t from, size_t to) {
    int level = 1;
    for (size_t i = from; i < to; i++) {
        const IntCodeOp &op = ops[i];
        if (op.op == IC_NODE_STATE || op.op == IC_COMMENT) continue;
        if (OpensIf(op.op)) {
            PutIndent(w.out, level);
            size_t used = w.options.branchlessBits ? PutFused(w, ops, i, to) : 0;
            if (used) {
                i += used - 1;
                continue;
            }
            PutStatement(w, p, op);
            level++;
            continue;
        }
        if ((op.op == IC_SET_BIT || op.op == IC_CLEAR_BIT) && IsConstant(w, op.name1)) continue;
        if (op.op == IC_ELSE || op.op == IC_END_IF) level--;
        PutIndent(w.out, level);
        PutStatement(w, p, op);
        if (OpensIf(op.op) || op.op == IC_ELSE) level++;
    }
}

// "Rung12", and "Rung12_2" for its second part.
static std::string FunctionName(const FirmwarePlan &plan, size_t r) {
    std::string name = "Rung" + std::to_string(plan.rungNumbers[r]);
    return plan.rungParts[r] > 1 ? name + "_" + std::to_string(plan.rungParts[r]) : name;
}

static void PutLocals(FirmwareOut &w, const RungLocals &locals) {
    for (const FirmwareVariable &v : locals.locals)
        PutAll(w.out, "    ", TypeOf(v.kind), " ", Id(w, v.name, v.kind), " = 0;\n");
}

static void PutUnread(FirmwareOut &w, const RungLocals &locals) {
    for (size_t k = 0; k < locals.locals.size(); k++)
        if (!locals.read[k]) PutAll(w.out, "    (void)", Id(w, locals.locals[k].name, locals.locals[k].kind), ";\n");
}

static void WriteFirmware(FirmwareOut &w, const Compilation &c, const FirmwarePlan &plan) {
    const std::vector<IntCodeOp> &ops = c.code.ops;
    Put(w.out, FileHeader);
    PutHelpers(w.out, ops);
    PutInterface(w.out, plan.peripherals);
    PutVariables(w, plan);
    const std::vector<FirmwareStorage> &storage = w.storage;
    LocalIndex index = {std::vector<uint32_t>(storage.size(), 0), std::vector<uint32_t>(storage.size(), 0)};
    // The stretches of code: PlcCycle's own, then each rung's.
    std::vector<size_t> starts = {0};
    starts.insert(starts.end(), plan.rungStarts.begin(), plan.rungStarts.end());
    starts.push_back(ops.size());
    for (size_t r = 1; r + 1 < starts.size(); r++) {
        RungLocals locals = LocalsOf(ops, starts[r], starts[r + 1], storage, index, uint32_t(r + 1));
        PutAll(w.out, "\nstatic void ", FunctionName(plan, r - 1), "(void)\n{\n");
        PutLocals(w, locals);
        PutCode(w, plan.peripherals, ops, starts[r], starts[r + 1]);
        PutUnread(w, locals);
        Put(w.out, "}\n");
    }
    RungLocals locals = LocalsOf(ops, 0, starts[1], storage, index, 1);
    Put(w.out, CycleHead);
    PutLocals(w, locals);
    PutCode(w, plan.peripherals, ops, 0, starts[1]);
    for (size_t r = 0; r < plan.rungNumbers.size(); r++) PutAll(w.out, "    ", FunctionName(plan, r), "();\n");
    PutUnread(w, locals);
    Put(w.out, "}\n");
}

bool GenerateFirmwareC(Compilation &c, TextOut &out, FirmwareOptions options) {
    return WriteFirmwareC(c, PlanFirmware(c), out, options);
}

bool WriteFirmwareC(Compilation &c, const FirmwarePlan &plan, TextOut &out, FirmwareOptions options) {
    for (const FirmwareVariable &v : plan.variables) {
        const char *text = NameText(c.code.names, v.name);
        if (WritableInC(text)) continue;
        Error(c.diag, CE_C_NAME, NO_OPERAND, text);
        return false;
    }
    FirmwareOut w = {out, options, c.code.names, {}, {}, 0};
    w.storage.assign(2 * NameCount(c.code.names), FS_GLOBAL);
    for (const FirmwareVariable &v : plan.variables) w.storage[KeyOf(v.name, v.kind)] = v.storage;
    WriteFirmware(w, c, plan);
    return FlushText(out);
}
