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
// Circuits

static void IntCodeFromSeries(Compilation &c, const Circuit *series, const char *stateName) {
    Op2(c, IC_COMMENT, "start series [");
    for (int i = 0; i < series->count; i++)
        IntCodeFromCircuit(c, series->slots[i].kind, series->slots[i].element, stateName);
    Op2(c, IC_COMMENT, "] finish series");
}

// Both names are taken before any branch is compiled, so outer circuits number first.
static void IntCodeFromParallel(Compilation &c, const Circuit *parallel, const char *stateName) {
    char parThis[MAX_NAME_LEN + 1];
    char parOut[MAX_NAME_LEN + 1];
    GenSymParThis(c, parThis);
    GenSymParOut(c, parOut);
    Op2(c, IC_COMMENT, "start parallel [");
    Op2(c, IC_CLEAR_BIT, parOut);
    for (int i = 0; i < parallel->count; i++) {
        Op3b(c, IC_COPY_BIT, parThis, stateName);
        IntCodeFromCircuit(c, parallel->slots[i].kind, parallel->slots[i].element, parThis);
        Op2(c, IC_IF_BIT_SET, parThis);
        Op2(c, IC_SET_BIT, parOut);
        Op1(c, IC_END_IF);
    }
    Op3b(c, IC_COPY_BIT, stateName, parOut);
    Op2(c, IC_COMMENT, "] finish parallel");
}

// ---------------------------------------------------------------------------------------
// Basic elements

static void IntCodeFromContacts(Compilation &c, const ContactsData &k, const char *stateName) {
    Op2(c, k.negated ? IC_IF_BIT_SET : IC_IF_BIT_CLEAR, k.name);
    Op2(c, IC_CLEAR_BIT, stateName);
    Op1(c, IC_END_IF);
}

// Only the first of negated, setOnly, resetOnly counts; a coil never changes the state.
static void IntCodeFromCoil(Compilation &c, const CoilData &coil, const char *stateName) {
    // An X name is an input: the C file would call a Write_ function nobody declares.
    if (coil.name[0] == 'X')
        CompileError(c.diag, "Coil '%s' would write an input: a coil's name must not begin with X.",
                     coil.name);
    if (coil.negated) {
        Op2(c, IC_IF_BIT_SET, stateName);
        Op2(c, IC_CLEAR_BIT, coil.name);
        Op1(c, IC_ELSE);
        Op2(c, IC_SET_BIT, coil.name);
        Op1(c, IC_END_IF);
    } else if (coil.setOnly || coil.resetOnly) {
        Op2(c, IC_IF_BIT_SET, stateName);
        Op2(c, coil.setOnly ? IC_SET_BIT : IC_CLEAR_BIT, coil.name);
        Op1(c, IC_END_IF);
    } else {
        Op3b(c, IC_COPY_BIT, coil.name, stateName);
    }
}

static void IntCodeFromMasterRelay(Compilation &c, const char *stateName) {
    Op2(c, IC_IF_BIT_CLEAR, "$mcr");
    Op2(c, IC_SET_BIT, "$mcr");
    Op1(c, IC_ELSE);
    Op3b(c, IC_COPY_BIT, "$mcr", stateName);
    Op1(c, IC_END_IF);
}

static void IntCodeFromOneShotRising(Compilation &c, const char *stateName) {
    char oneShot[MAX_NAME_LEN + 1];
    GenSymOneShot(c, oneShot);
    Op3b(c, IC_COPY_BIT, "$scratch", stateName);
    Op2(c, IC_IF_BIT_SET, oneShot);
    Op2(c, IC_CLEAR_BIT, stateName);
    Op1(c, IC_END_IF);
    Op3b(c, IC_COPY_BIT, oneShot, "$scratch");
}

static void IntCodeFromOneShotFalling(Compilation &c, const char *stateName) {
    char oneShot[MAX_NAME_LEN + 1];
    GenSymOneShot(c, oneShot);
    Op3b(c, IC_COPY_BIT, "$scratch", stateName);
    Op2(c, IC_IF_BIT_CLEAR, stateName);
    Op2(c, IC_IF_BIT_SET, oneShot);
    Op2(c, IC_SET_BIT, stateName);
    Op1(c, IC_END_IF);
    Op1(c, IC_ELSE);
    Op2(c, IC_CLEAR_BIT, stateName);
    Op1(c, IC_END_IF);
    Op3b(c, IC_COPY_BIT, oneShot, "$scratch");
}

// ---------------------------------------------------------------------------------------
// Dispatch

// The leaf's own operations; the caller appends its node-state operation after them.
static void IntCodeFromLeaf(Compilation &c, ElementKind kind, const LeafElement *leaf,
                            const char *stateName) {
    switch (kind) {
    case EK_PLACEHOLDER:
        CompileError(c.diag, "Empty row; delete it or add instructions before compiling.");
    case EK_COMMENT:
        CompileError(c.diag, "A comment must be the only element of its rung.");
    case EK_SHORT: return;
    case EK_OPEN: Op2(c, IC_CLEAR_BIT, stateName); return;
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
    InternalError(1095, "intcode");
}

// The leaf's operations and its node-state operation. The place of the leaf is where a
// compile error it raises is reported (and where any other failure is placed); it is looked
// up only when the leaf fails, as a lookup for every leaf cost more than compiling most
// leaves.
static void IntCodeFromPlacedLeaf(Compilation &c, ElementKind kind, const LeafElement *leaf,
                                  int32_t node, const char *stateName) {
    try {
        IntCodeFromLeaf(c, kind, leaf, stateName);
        SimState(c, node, stateName);
    } catch (const CompileFailure &) {
        c.diag.place = PlaceOf(c, leaf).at;
        c.diag.reports.back().place = c.diag.place;  // the report the failure made
        throw;
    } catch (...) {
        c.diag.place = PlaceOf(c, leaf).at;
        throw;
    }
}

// Each leaf is numbered in program order, so its node-state operation names it.
void IntCodeFromCircuit(Compilation &c, int32_t kind, const void *element, const char *stateName) {
    if (kind == EK_SERIES) {
        IntCodeFromSeries(c, static_cast<const Circuit *>(element), stateName);
    } else if (kind == EK_PARALLEL) {
        IntCodeFromParallel(c, static_cast<const Circuit *>(element), stateName);
    } else if (IsLeafKind(kind)) {
        const LeafElement *leaf = static_cast<const LeafElement *>(element);
        int32_t node = c.nextLeaf++;
        IntCodeFromPlacedLeaf(c, ElementKind(kind), leaf, node, stateName);
    } else {
        InternalError(1095, "intcode");
    }
}

static bool IsLoneComment(const Circuit *rung) {
    return rung->count == 1 && rung->slots[0].kind == EK_COMMENT;
}

// A lone comment rung compiles to nothing, but its comment still counts as a leaf, so leaf
// numbers stay those of the program's walk.
bool GenerateIntermediateCode(Compilation &c) {
    ResetIntCode(c);
    c.nextLeaf = 0;
    const LadderProgram &prog = c.prog;
    try {
        Op2(c, IC_SET_BIT, "$mcr");
        for (int i = 0; i < prog.numRungs; i++) {
            if (IsLoneComment(prog.rungs[i])) {
                c.nextLeaf++;
                continue;
            }
            c.diag.place = PlaceOf(c, prog.rungs[i]).at;
            Op2(c, IC_COMMENT, "");  // a blank line between rungs
            Comment(c, "start rung %d", i + 1);
            Op3b(c, IC_COPY_BIT, "$rung_top", "$mcr");
            SimState(c, RungNode(i), "$rung_top");
            IntCodeFromCircuit(c, EK_SERIES, prog.rungs[i], "$rung_top");
        }
    } catch (const CompileFailure &) {
        return false;
    }
    c.diag.place = {};
    return true;
}
