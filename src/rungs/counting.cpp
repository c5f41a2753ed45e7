// Timers and counters. Each keeps its count in a 16-bit variable that bears the element's
// own name and steps it by one at most once per PLC cycle, so time is counted in cycles:
// delays are converted to a number of cycles when the program is compiled.
#include "rungs/elements.h"

#include "compilation/compilation.h"

#include <cstdio>
#include <cstring>

int32_t TimerPeriod(Compilation &c, const TimerData &t) {
    TimerCount count = TimerCycles(t.delay, c.cycleTime);
    switch (count.fit) {
    case TF_OK: return count.cycles;
    case TF_TOO_SHORT: CompileError(c.diag, CE_TIMER_TOO_SHORT, 1);
    case TF_TOO_LONG: CompileError(c.diag, CE_TIMER_TOO_LONG, 1);
    case TF_NO_CYCLE: break;  // the compile stage always fixes the cycle time first
    }
    InternalError(__LINE__, "intcode");
}

void CheckConstantInRange(Compilation &c, int32_t v, int operand) {
    if (!FitsInt16(v)) CompileError(c.diag, CE_CONSTANT_RANGE, operand, v);
}

// A delay's count, which on- and off-delays share with the state's sense turned round: while
// the test `counting` of the rung's state s holds, the count n rises by one a cycle up to p
// and the state is kept back by `held` until it gets there; otherwise n goes back to 0.
static void CountWhile(Compilation &c, IntOpcode counting, IntOpcode held, NameId n, int16_t p, NameId s) {
    Emit(c, counting, s);
    EmitLiteral(c, IC_IF_VAR_LESS_LITERAL, n, p);
    Emit(c, IC_INCREMENT_VAR, n);
    Emit(c, held, s);
    Emit(c, IC_END_IF);
    Emit(c, IC_ELSE);
    EmitLiteral(c, IC_SET_VAR_LITERAL, n, 0);
    Emit(c, IC_END_IF);
}

// Counts the cycles with the input true up to p; the output follows the input once the
// count has reached p, and a false input starts the count again.
static void IntCodeFromTurnOnDelay(Compilation &c, NameId n, int16_t p, NameId s) {
    CountWhile(c, IC_IF_BIT_SET, IC_CLEAR_BIT, n, p, s);
}

// The antiglitch bit presets the count on the first execution, so a timer whose input is
// false at start-up does not hold its output on for the delay.
static void IntCodeFromTurnOffDelay(Compilation &c, const char *name, int16_t p, NameId s) {
    size_t length = strlen(name);
    if (length > MAX_NAME_LEN - strlen("$_antiglitch"))
        CompileError(c.diag, CE_TOF_NAME_TOO_LONG, 0, name);
    // "$" name "_antiglitch", put together in place: one for every timer of this kind.
    static const char suffix[] = "_antiglitch";
    char text[MAX_NAME_LEN + 1];
    text[0] = '$';
    memcpy(text + 1, name, length);
    memcpy(text + 1 + length, suffix, sizeof suffix);
    NameId antiglitch = Name(c, text);
    Emit(c, IC_IF_BIT_CLEAR, antiglitch);
    NameId n = Name(c, name);
    EmitLiteral(c, IC_SET_VAR_LITERAL, n, p);
    Emit(c, IC_END_IF);
    Emit(c, IC_SET_BIT, antiglitch);
    CountWhile(c, IC_IF_BIT_CLEAR, IC_SET_BIT, n, p, s);
}

// Counts the cycles with the input true and keeps the count otherwise; only a reset (or
// another element writing the count) brings the output back once it is on.
static void IntCodeFromRetentive(Compilation &c, NameId n, int16_t p, NameId s) {
    EmitLiteral(c, IC_IF_VAR_LESS_LITERAL, n, p);
    Emit(c, IC_IF_BIT_SET, s);
    Emit(c, IC_INCREMENT_VAR, n);
    Emit(c, IC_END_IF);
    Emit(c, IC_CLEAR_BIT, s);
    Emit(c, IC_ELSE);
    Emit(c, IC_SET_BIT, s);
    Emit(c, IC_END_IF);
}

void IntCodeFromTimer(Compilation &c, ElementKind kind, const TimerData &t, NameId s) {
    int16_t p = int16_t(TimerPeriod(c, t));
    if (kind == EK_TON) IntCodeFromTurnOnDelay(c, Name(c, t.name), p, s);
    else if (kind == EK_TOF) IntCodeFromTurnOffDelay(c, t.name, p, s);
    else IntCodeFromRetentive(c, Name(c, t.name), p, s);
}

void IntCodeFromReset(Compilation &c, const ResetData &r, NameId s) {
    Emit(c, IC_IF_BIT_SET, s);
    EmitLiteral(c, IC_SET_VAR_LITERAL, Name(c, r.name), 0);
    Emit(c, IC_END_IF);
}

// The count steps on a rising edge of the input; oneShot keeps the input of the previous
// execution. Returns the count's id.
static NameId StepOnRisingEdge(Compilation &c, ElementKind kind, const char *name, int32_t max,
                             NameId oneShot, NameId s) {
    Emit(c, IC_IF_BIT_SET, s);
    Emit(c, IC_IF_BIT_CLEAR, oneShot);
    NameId n = 0;
    if (kind == EK_CTU) {
        n = Name(c, name);
        Emit(c, IC_INCREMENT_VAR, n);
    } else if (kind == EK_CTD) {
        NameId scratch = Scratch(c);
        EmitLiteral(c, IC_SET_VAR_LITERAL, scratch, 1);
        n = Name(c, name);
        Emit(c, IC_SUB, n, n, scratch);
    } else if (max < 32767) {
        // Circular: past max the count goes back to 0.
        n = Name(c, name);
        Emit(c, IC_INCREMENT_VAR, n);
        EmitLiteral(c, IC_IF_VAR_LESS_LITERAL, n, int16_t(max + 1));
        Emit(c, IC_ELSE);
        EmitLiteral(c, IC_SET_VAR_LITERAL, n, 0);
        Emit(c, IC_END_IF);
    } else {
        // max + 1 does not fit 16 bits: test before stepping instead.
        n = Name(c, name);
        EmitLiteral(c, IC_IF_VAR_LESS_LITERAL, n, 32767);
        Emit(c, IC_INCREMENT_VAR, n);
        Emit(c, IC_ELSE);
        EmitLiteral(c, IC_SET_VAR_LITERAL, n, 0);
        Emit(c, IC_END_IF);
    }
    Emit(c, IC_END_IF);
    Emit(c, IC_END_IF);
    Emit(c, IC_COPY_BIT, oneShot, s);
    return n;
}

// Up and down counters are on while the count is at least max; a circular counter passes
// its input on.
void IntCodeFromCounter(Compilation &c, ElementKind kind, const CounterData &k, NameId s) {
    CheckConstantInRange(c, k.max, 1);
    char oneShot[MAX_NAME_LEN + 1];
    GenSymOneShot(c, oneShot);
    NameId n = StepOnRisingEdge(c, kind, k.name, k.max, Name(c, oneShot), s);
    if (kind == EK_CTC) return;
    EmitLiteral(c, IC_IF_VAR_LESS_LITERAL, n, int16_t(k.max));
    Emit(c, IC_CLEAR_BIT, s);
    Emit(c, IC_ELSE);
    Emit(c, IC_SET_BIT, s);
    Emit(c, IC_END_IF);
}
