// The rung compiler: translates every rung of a program into intermediate code. Power flow is
// modelled with bits: each rung starts from the master-control bit, a series circuit hands
// one state bit from member to member, and a parallel circuit runs each branch on a bit of
// its own and ORs the results. Errors in the ladder program unwind through CompileError.
#include "rungs/rungs.h"
#include "rungs/elements.h"

#include "compilation/compilation.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------------------
// The emitter

void Comment(Compilation &c, const char *fmt, ...) {
    char text[MAX_NAME_LEN + 1];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    Emit(c, IC_COMMENT, text);
}

// The prefix, then the counter in lower-case hexadecimal, at least four digits (as "%04x"
// writes it), without a printf call: big programs make a fresh name per parallel block.
static void GenSym(char *dest, const char *prefix, int32_t *counter) {
    char digits[8];
    int n = 0;
    for (uint32_t v = uint32_t(*counter); v || n < 4; v /= 16) digits[n++] = "0123456789abcdef"[v % 16];
    size_t length = strlen(prefix);
    memcpy(dest, prefix, length);
    for (int i = 0; i < n; i++) dest[length + size_t(i)] = digits[n - 1 - i];
    dest[length + size_t(n)] = '\0';
    (*counter)++;
}

void GenSymParThis(Compilation &c, char *dest) { GenSym(dest, "$parThis_", &c.genSym.parThis); }
void GenSymParOut(Compilation &c, char *dest) { GenSym(dest, "$parOut_", &c.genSym.parOut); }
void GenSymOneShot(Compilation &c, char *dest) { GenSym(dest, "$oneShot_", &c.genSym.oneShot); }
void GenSymFormattedString(Compilation &c, char *dest) {
    GenSym(dest, "$formattedString_", &c.genSym.formattedString);
}

void ResetIntCode(Compilation &c) {
    c.genSym = {};
    c.fixedNames = {};
    c.eepromAddrFree = 0;
    ClearIntCode(c.code);
}

// ---------------------------------------------------------------------------------------
// Circuits

static void IntCodeFromSeries(Compilation &c, const Circuit *series, NameId state) {
    Emit(c, IC_COMMENT, FixedName(c, c.fixedNames.startSeries, "start series ["));
    for (int i = 0; i < series->slots.size(); i++)
        IntCodeFromCircuitWithState(c, series->slots[i].kind, series->slots[i].element, state);
    Emit(c, IC_COMMENT, FixedName(c, c.fixedNames.finishSeries, "] finish series"));
}

// Both names are taken before any branch is compiled, so outer circuits number first. The
// branch bit is interned at its first use, the first branch's copy: a block without branches
// never uses it.
static void IntCodeFromParallel(Compilation &c, const Circuit *parallel, NameId state) {
    char parThis[MAX_NAME_LEN + 1];
    char parOut[MAX_NAME_LEN + 1];
    GenSymParThis(c, parThis);
    GenSymParOut(c, parOut);
    Emit(c, IC_COMMENT, FixedName(c, c.fixedNames.startParallel, "start parallel ["));
    NameId out = Name(c, parOut);
    Emit(c, IC_CLEAR_BIT, out);
    NameId branch = 0;
    for (int i = 0; i < parallel->slots.size(); i++) {
        if (!branch) branch = Name(c, parThis);
        Emit(c, IC_COPY_BIT, branch, state);
        IntCodeFromCircuitWithState(c, parallel->slots[i].kind, parallel->slots[i].element, branch);
        Emit(c, IC_IF_BIT_SET, branch);
        Emit(c, IC_SET_BIT, out);
        Emit(c, IC_END_IF);
    }
    Emit(c, IC_COPY_BIT, state, out);
    Emit(c, IC_COMMENT, FixedName(c, c.fixedNames.finishParallel, "] finish parallel"));
}

// ---------------------------------------------------------------------------------------
// Basic elements

static void IntCodeFromContacts(Compilation &c, const ContactsData &k, NameId state) {
    Emit(c, k.negated ? IC_IF_BIT_SET : IC_IF_BIT_CLEAR, Name(c, k.name));
    Emit(c, IC_CLEAR_BIT, state);
    Emit(c, IC_END_IF);
}

// Only the first of negated, setOnly, resetOnly counts; a coil never changes the state.
static void IntCodeFromCoil(Compilation &c, const CoilData &coil, NameId state) {
    // An X name is an input: the C file would call a Write_ function nobody declares.
    if (!CoilMayWrite(coil.name)) CompileError(c.diag, CE_COIL_WRITES_INPUT, 0, coil.name);
    NameId name = Name(c, coil.name);  // the state bit is interned already
    if (coil.negated) {
        Emit(c, IC_IF_BIT_SET, state);
        Emit(c, IC_CLEAR_BIT, name);
        Emit(c, IC_ELSE);
        Emit(c, IC_SET_BIT, name);
        Emit(c, IC_END_IF);
    } else if (coil.setOnly || coil.resetOnly) {
        Emit(c, IC_IF_BIT_SET, state);
        Emit(c, coil.setOnly ? IC_SET_BIT : IC_CLEAR_BIT, name);
        Emit(c, IC_END_IF);
    } else {
        Emit(c, IC_COPY_BIT, name, state);
    }
}

static void IntCodeFromMasterRelay(Compilation &c, NameId state) {
    NameId mcr = FixedName(c, c.fixedNames.mcr, "$mcr");
    Emit(c, IC_IF_BIT_CLEAR, mcr);
    Emit(c, IC_SET_BIT, mcr);
    Emit(c, IC_ELSE);
    Emit(c, IC_COPY_BIT, mcr, state);
    Emit(c, IC_END_IF);
}

static void IntCodeFromOneShotRising(Compilation &c, NameId state) {
    char text[MAX_NAME_LEN + 1];
    GenSymOneShot(c, text);
    NameId scratch = Scratch(c);
    Emit(c, IC_COPY_BIT, scratch, state);
    NameId oneShot = Name(c, text);
    Emit(c, IC_IF_BIT_SET, oneShot);
    Emit(c, IC_CLEAR_BIT, state);
    Emit(c, IC_END_IF);
    Emit(c, IC_COPY_BIT, oneShot, scratch);
}

static void IntCodeFromOneShotFalling(Compilation &c, NameId state) {
    char text[MAX_NAME_LEN + 1];
    GenSymOneShot(c, text);
    NameId scratch = Scratch(c);
    Emit(c, IC_COPY_BIT, scratch, state);
    Emit(c, IC_IF_BIT_CLEAR, state);
    NameId oneShot = Name(c, text);
    Emit(c, IC_IF_BIT_SET, oneShot);
    Emit(c, IC_SET_BIT, state);
    Emit(c, IC_END_IF);
    Emit(c, IC_ELSE);
    Emit(c, IC_CLEAR_BIT, state);
    Emit(c, IC_END_IF);
    Emit(c, IC_COPY_BIT, oneShot, scratch);
}

// ---------------------------------------------------------------------------------------
// Dispatch

// The leaf's own operations; the caller appends its node-state operation after them.
static void IntCodeFromLeaf(Compilation &c, ElementKind kind, const LeafElement *leaf,
                            NameId stateName) {
    switch (kind) {
    case EK_PLACEHOLDER:
        CompileError(c.diag, CE_EMPTY_ROW, NO_OPERAND);
    case EK_COMMENT:
        CompileError(c.diag, CE_COMMENT_NOT_ALONE, NO_OPERAND);
    case EK_SHORT: return;
    case EK_OPEN: Emit(c, IC_CLEAR_BIT, stateName); return;
    case EK_CONTACTS: IntCodeFromContacts(c, leaf->d.contacts, stateName); return;
    case EK_COIL: IntCodeFromCoil(c, leaf->d.coil, stateName); return;
    case EK_MASTER_RELAY: IntCodeFromMasterRelay(c, stateName); return;
    case EK_OSR: IntCodeFromOneShotRising(c, stateName); return;
    case EK_OSF: IntCodeFromOneShotFalling(c, stateName); return;
    case EK_READ_ADC: IntCodeFromReadAdc(c, leaf->d.readAdc, stateName); return;
    case EK_SET_PWM: IntCodeFromSetPwm(c, leaf->d.setPwm, stateName); return;
    case EK_UART_RECV: IntCodeFromUartRecv(c, leaf->d.uart, stateName); return;
    case EK_UART_SEND: IntCodeFromUartSend(c, leaf->d.uart, stateName); return;
    case EK_PERSIST: IntCodeFromPersist(c, leaf->d.persist, stateName); return;

    case EK_TON:
    case EK_TOF:
    case EK_RTO: IntCodeFromTimer(c, kind, leaf->d.timer, stateName); return;
    case EK_RES: IntCodeFromReset(c, leaf->d.reset, stateName); return;
    case EK_CTU:
    case EK_CTD:
    case EK_CTC: IntCodeFromCounter(c, kind, leaf->d.counter, stateName); return;
    case EK_MOVE: IntCodeFromMove(c, leaf->d.move, stateName); return;
    case EK_ADD:
    case EK_SUB:
    case EK_MUL:
    case EK_DIV: IntCodeFromMath(c, kind, leaf->d.math, stateName); return;
    case EK_EQU:
    case EK_NEQ:
    case EK_GRT:
    case EK_GEQ:
    case EK_LES:
    case EK_LEQ: IntCodeFromCompare(c, kind, leaf->d.cmp, stateName); return;
    case EK_SHIFT_REGISTER: IntCodeFromShiftRegister(c, leaf->d.shiftRegister, stateName); return;
    case EK_LOOK_UP_TABLE: IntCodeFromLookUpTable(c, leaf->d.lookUpTable, stateName); return;
    case EK_PIECEWISE_LINEAR: IntCodeFromPiecewiseLinear(c, leaf->d.piecewiseLinear, stateName); return;
    case EK_FORMATTED_STRING:
        IntCodeFromFormattedString(c, leaf->d.formattedString, stateName);
        return;

    case EK_SERIES:
    case EK_PARALLEL:
        break;
    }
    InternalError(IL_LEAF_KIND, "intcode");
}

// The leaf's operations and its node-state operation. The place of the leaf is where a
// compile error it raises is reported (and where any other failure is placed); it is looked
// up only when the leaf fails, as a lookup for every leaf cost more than compiling most
// leaves.
static void IntCodeFromPlacedLeaf(Compilation &c, ElementKind kind, const LeafElement *leaf,
                                  int32_t node, NameId stateName) {
    try {
        IntCodeFromLeaf(c, kind, leaf, stateName);
        AppendState(c.code, node, stateName);
    } catch (const CompileFailure &) {
        c.diag.place = PlaceOf(c.places, leaf).at;
        c.diag.reports.back().place = c.diag.place;  // the report the failure made
        throw;
    } catch (...) {
        c.diag.place = PlaceOf(c.places, leaf).at;
        throw;
    }
}

// Each leaf is numbered in program order, so its node-state operation names it.
void IntCodeFromCircuitWithState(Compilation &c, int32_t kind, const void *element, NameId stateName) {
    if (kind == EK_SERIES) {
        IntCodeFromSeries(c, static_cast<const Circuit *>(element), stateName);
    } else if (kind == EK_PARALLEL) {
        IntCodeFromParallel(c, static_cast<const Circuit *>(element), stateName);
    } else if (IsLeafKind(kind)) {
        const LeafElement *leaf = static_cast<const LeafElement *>(element);
        int32_t node = c.nextLeaf++;
        IntCodeFromPlacedLeaf(c, ElementKind(kind), leaf, node, stateName);
    } else {
        InternalError(IL_LEAF_KIND, "intcode");
    }
}

void IntCodeFromCircuit(Compilation &c, int32_t kind, const void *element, const char *stateName) {
    IntCodeFromCircuitWithState(c, kind, element, Name(c, stateName));
}

static bool IsLoneComment(const Circuit *rung) {
    return rung->slots.size() == 1 && rung->slots[0].kind == EK_COMMENT;
}

// A failure is placed at the rung unless a leaf of it placed it already; like a leaf's, the
// rung's place is looked up only then.
static void PlaceAtRung(Compilation &c, int rung, bool reported) {
    if (c.diag.place.line) return;
    c.diag.place = PlaceOf(c.places, c.prog.rungs[rung]).at;
    if (reported) c.diag.reports.back().place = c.diag.place;
}

static void IntCodeFromPlacedRung(Compilation &c, int i) {
    c.diag.place = {};
    try {
        Emit(c, IC_COMMENT);  // a blank line between rungs
        Comment(c, "start rung %d", i + 1);
        NameId top = FixedName(c, c.fixedNames.rungTop, "$rung_top");
        Emit(c, IC_COPY_BIT, top, FixedName(c, c.fixedNames.mcr, "$mcr"));
        AppendState(c.code, RungNode(i), top);
        IntCodeFromCircuitWithState(c, EK_SERIES, c.prog.rungs[i], top);
    } catch (const CompileFailure &) {
        PlaceAtRung(c, i, true);
        throw;
    } catch (...) {
        PlaceAtRung(c, i, false);
        throw;
    }
}

// Room for this many operations per element or block the reader met: more than any of the
// benchmark's programs needs. Room that is never used is never touched, and the code of a big
// program is not copied again and again as it grows.
constexpr size_t OPS_PER_RECORD = 12;
// And for about this many distinct names per hundred records (a big plant program has 70,
// half of them fresh bits of parallel blocks), of at most this many characters on average.
// The names' hash table is made for them at once: an estimate too small only means it grows.
constexpr size_t NAMES_PER_100_RECORDS = 75;
constexpr size_t CHARS_PER_NAME = 32;

void ReserveProgramNames(Compilation &c) {
    size_t names = c.places.count * NAMES_PER_100_RECORDS / 100;
    ReserveNames(c.code.names, names, names * CHARS_PER_NAME);
}

// A lone comment rung compiles to nothing, but its comment still counts as a leaf, so leaf
// numbers stay those of the program's walk.

bool GenerateIntermediateCode(Compilation &c) {
    ResetIntCode(c);
    c.code.ops.reserve(OPS_PER_RECORD * c.places.count);
    ReserveProgramNames(c);
    c.nextLeaf = 0;
    const LadderProgram &prog = c.prog;
    try {
        Emit(c, IC_SET_BIT, FixedName(c, c.fixedNames.mcr, "$mcr"));
        for (int i = 0; i < prog.numRungs; i++) {
            if (IsLoneComment(prog.rungs[i])) {
                c.nextLeaf++;
                continue;
            }
            IntCodeFromPlacedRung(c, i);
        }
    } catch (const CompileFailure &) {
        return false;
    }
    c.diag.place = {};
    return true;
}
