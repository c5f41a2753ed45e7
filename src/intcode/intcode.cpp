// The rung compiler: translates every rung of Prog into intermediate code. Power flow is
// modelled with bits: each rung starts from the master-control bit, a series circuit hands
// one state bit from member to member, and a parallel circuit runs each branch on a bit of
// its own and ORs the results. Errors in the ladder program unwind through CompileError.
#include "intcode/intcode.h"
#include "intcode/elements.h"

#include "driver/miscutil.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

std::vector<IntCodeOp> IntCode;
int32_t IntCodeLen;

static int32_t GenSymCountParThis;
static int32_t GenSymCountParOut;
static int32_t GenSymCountOneShot;
static int32_t GenSymCountFormattedString;
uint16_t EepromAddrFree;

// Callers only pass names of at most MAX_NAME_LEN characters (user names come from fixed
// fields, formed names are checked where they are formed), so a longer one is our fault.
static void CopyOperand(NameField dest, const char *name) {
    if (!name) return;
    size_t len = strlen(name);
    if (len > MAX_NAME_LEN) InternalError(__LINE__, "intcode");
    memcpy(dest, name, len + 1);
}

void Op(IntOpcode op, const char *name1, const char *name2, const char *name3, int32_t literal) {
    IntCodeOp rec = {};
    rec.op = op;
    CopyOperand(rec.name1, name1);
    CopyOperand(rec.name2, name2);
    CopyOperand(rec.name3, name3);
    rec.literal = int16_t(uint16_t(uint32_t(literal) & 0xFFFF));
    IntCode.push_back(rec);
    IntCodeLen = int32_t(IntCode.size());
}

void Op1(IntOpcode op) { Op(op, nullptr, nullptr, nullptr, 0); }
void Op2(IntOpcode op, const char *name1) { Op(op, name1, nullptr, nullptr, 0); }
void Op3a(IntOpcode op, const char *name1, int16_t literal) { Op(op, name1, nullptr, nullptr, literal); }
void Op3b(IntOpcode op, const char *name1, const char *name2) { Op(op, name1, name2, nullptr, 0); }
void Op4(IntOpcode op, const char *name1, const char *name2, int16_t literal) {
    Op(op, name1, name2, nullptr, literal);
}

void Comment(const char *fmt, ...) {
    char text[MAX_NAME_LEN + 1];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    Op2(IC_COMMENT, text);
}

void SimState(bool *flag, const char *name) {
    Op2(IC_NODE_STATE, name);
    IntCode.back().poweredFlag = flag;
}

static void GenSym(char *dest, const char *fmt, int32_t *counter) {
    snprintf(dest, MAX_NAME_LEN + 1, fmt, unsigned(*counter));
    (*counter)++;
}

void GenSymParThis(char *dest) { GenSym(dest, "$parThis_%04x", &GenSymCountParThis); }
void GenSymParOut(char *dest) { GenSym(dest, "$parOut_%04x", &GenSymCountParOut); }
void GenSymOneShot(char *dest) { GenSym(dest, "$oneShot_%04x", &GenSymCountOneShot); }
void GenSymFormattedString(char *dest) {
    GenSym(dest, "$formattedString_%04x", &GenSymCountFormattedString);
}

void ResetIntCode() {
    GenSymCountParThis = 0;
    GenSymCountParOut = 0;
    GenSymCountOneShot = 0;
    GenSymCountFormattedString = 0;
    EepromAddrFree = 0;
    IntCode.clear();
    IntCodeLen = 0;
}

// ---------------------------------------------------------------------------------------
// Circuits

static void IntCodeFromSeries(Circuit *c, const char *stateName) {
    Comment("start series [");
    for (int i = 0; i < c->count; i++)
        IntCodeFromCircuit(c->slots[i].kind, c->slots[i].element, stateName);
    Comment("] finish series");
}

// Both names are taken before any branch is compiled, so outer circuits number first.
static void IntCodeFromParallel(Circuit *c, const char *stateName) {
    char parThis[MAX_NAME_LEN + 1];
    char parOut[MAX_NAME_LEN + 1];
    GenSymParThis(parThis);
    GenSymParOut(parOut);
    Comment("start parallel [");
    Op2(IC_CLEAR_BIT, parOut);
    for (int i = 0; i < c->count; i++) {
        Op3b(IC_COPY_BIT, parThis, stateName);
        IntCodeFromCircuit(c->slots[i].kind, c->slots[i].element, parThis);
        Op2(IC_IF_BIT_SET, parThis);
        Op2(IC_SET_BIT, parOut);
        Op1(IC_END_IF);
    }
    Op3b(IC_COPY_BIT, stateName, parOut);
    Comment("] finish parallel");
}

// ---------------------------------------------------------------------------------------
// Basic elements

static void IntCodeFromContacts(const ContactsData &c, const char *stateName) {
    Op2(c.negated ? IC_IF_BIT_SET : IC_IF_BIT_CLEAR, c.name);
    Op2(IC_CLEAR_BIT, stateName);
    Op1(IC_END_IF);
}

// Only the first of negated, setOnly, resetOnly counts; a coil never changes the state.
static void IntCodeFromCoil(const CoilData &c, const char *stateName) {
    // An X name is an input: the C file would call a Write_ function nobody declares.
    if (c.name[0] == 'X')
        CompileError("Coil '%s' would write an input: a coil's name must not begin with X.", c.name);
    if (c.negated) {
        Op2(IC_IF_BIT_SET, stateName);
        Op2(IC_CLEAR_BIT, c.name);
        Op1(IC_ELSE);
        Op2(IC_SET_BIT, c.name);
        Op1(IC_END_IF);
    } else if (c.setOnly || c.resetOnly) {
        Op2(IC_IF_BIT_SET, stateName);
        Op2(c.setOnly ? IC_SET_BIT : IC_CLEAR_BIT, c.name);
        Op1(IC_END_IF);
    } else {
        Op3b(IC_COPY_BIT, c.name, stateName);
    }
}

static void IntCodeFromMasterRelay(const char *stateName) {
    Op2(IC_IF_BIT_CLEAR, "$mcr");
    Op2(IC_SET_BIT, "$mcr");
    Op1(IC_ELSE);
    Op3b(IC_COPY_BIT, "$mcr", stateName);
    Op1(IC_END_IF);
}

static void IntCodeFromOneShotRising(const char *stateName) {
    char oneShot[MAX_NAME_LEN + 1];
    GenSymOneShot(oneShot);
    Op3b(IC_COPY_BIT, "$scratch", stateName);
    Op2(IC_IF_BIT_SET, oneShot);
    Op2(IC_CLEAR_BIT, stateName);
    Op1(IC_END_IF);
    Op3b(IC_COPY_BIT, oneShot, "$scratch");
}

static void IntCodeFromOneShotFalling(const char *stateName) {
    char oneShot[MAX_NAME_LEN + 1];
    GenSymOneShot(oneShot);
    Op3b(IC_COPY_BIT, "$scratch", stateName);
    Op2(IC_IF_BIT_CLEAR, stateName);
    Op2(IC_IF_BIT_SET, oneShot);
    Op2(IC_SET_BIT, stateName);
    Op1(IC_END_IF);
    Op1(IC_ELSE);
    Op2(IC_CLEAR_BIT, stateName);
    Op1(IC_END_IF);
    Op3b(IC_COPY_BIT, oneShot, "$scratch");
}

// ---------------------------------------------------------------------------------------
// Dispatch

// The leaf's own operations; the caller appends its node-state operation after them.
static void IntCodeFromLeaf(ElementKind kind, LeafElement *leaf, const char *stateName) {
    switch (kind) {
    case EK_PLACEHOLDER:
        CompileError("Empty row; delete it or add instructions before compiling.");
    case EK_COMMENT:
        CompileError("A comment must be the only element of its rung.");
    case EK_SHORT: return;
    case EK_OPEN: Op2(IC_CLEAR_BIT, stateName); return;
    case EK_CONTACTS: IntCodeFromContacts(leaf->d.contacts, stateName); return;
    case EK_COIL: IntCodeFromCoil(leaf->d.coil, stateName); return;
    case EK_MASTER_RELAY: IntCodeFromMasterRelay(stateName); return;
    case EK_OSR: IntCodeFromOneShotRising(stateName); return;
    case EK_OSF: IntCodeFromOneShotFalling(stateName); return;
    case EK_READ_ADC: IntCodeFromReadAdc(leaf->d.readAdc, stateName); return;
    case EK_SET_PWM: IntCodeFromSetPwm(leaf->d.setPwm, stateName); return;
    case EK_UART_RECV: IntCodeFromUartRecv(leaf->d.uart, stateName); return;
    case EK_UART_SEND: IntCodeFromUartSend(leaf->d.uart, stateName); return;
    case EK_PERSIST: IntCodeFromPersist(leaf->d.persist, stateName); return;

    case EK_TON:
    case EK_TOF:
    case EK_RTO: IntCodeFromTimer(kind, leaf->d.timer, stateName); return;
    case EK_RES: IntCodeFromReset(leaf->d.reset, stateName); return;
    case EK_CTU:
    case EK_CTD:
    case EK_CTC: IntCodeFromCounter(kind, leaf->d.counter, stateName); return;
    case EK_MOVE: IntCodeFromMove(leaf->d.move, stateName); return;
    case EK_ADD:
    case EK_SUB:
    case EK_MUL:
    case EK_DIV: IntCodeFromMath(kind, leaf->d.math, stateName); return;
    case EK_EQU:
    case EK_NEQ:
    case EK_GRT:
    case EK_GEQ:
    case EK_LES:
    case EK_LEQ: IntCodeFromCompare(kind, leaf->d.cmp, stateName); return;
    case EK_SHIFT_REGISTER: IntCodeFromShiftRegister(leaf->d.shiftRegister, stateName); return;
    case EK_LOOK_UP_TABLE: IntCodeFromLookUpTable(leaf->d.lookUpTable, stateName); return;
    case EK_PIECEWISE_LINEAR: IntCodeFromPiecewiseLinear(leaf->d.piecewiseLinear, stateName); return;
    case EK_FORMATTED_STRING:
        IntCodeFromFormattedString(leaf->d.formattedString, stateName);
        return;

    case EK_SERIES:
    case EK_PARALLEL:
        break;
    }
    InternalError(1095, "intcode");
}

void IntCodeFromCircuit(int32_t kind, void *element, const char *stateName) {
    if (kind == EK_SERIES) {
        IntCodeFromSeries(static_cast<Circuit *>(element), stateName);
    } else if (kind == EK_PARALLEL) {
        IntCodeFromParallel(static_cast<Circuit *>(element), stateName);
    } else if (IsLeafKind(kind)) {
        LeafElement *leaf = static_cast<LeafElement *>(element);
        IntCodeFromLeaf(ElementKind(kind), leaf, stateName);
        SimState(&leaf->powered, stateName);
    } else {
        InternalError(1095, "intcode");
    }
}

static bool IsLoneComment(const Circuit *rung) {
    return rung->count == 1 && rung->slots[0].kind == EK_COMMENT;
}

bool GenerateIntermediateCode() {
    ResetIntCode();
    try {
        Op2(IC_SET_BIT, "$mcr");
        for (int i = 0; i < Prog.numRungs; i++) {
            if (IsLoneComment(Prog.rungs[i])) continue;
            Op2(IC_COMMENT, "");  // a blank line between rungs
            Comment("start rung %d", i + 1);
            Op3b(IC_COPY_BIT, "$rung_top", "$mcr");
            SimState(&Prog.rungPowered[i], "$rung_top");
            IntCodeFromCircuit(EK_SERIES, Prog.rungs[i], "$rung_top");
        }
    } catch (const CompileFailure &) {
        return false;
    }
    return true;
}
