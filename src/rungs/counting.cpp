// Timers and counters. Each keeps its count in a 16-bit variable that bears the element's
// own name and steps it by one at most once per PLC cycle, so time is counted in cycles:
// delays are converted to a number of cycles when the program is compiled.
#include "rungs/elements.h"

#include "compilation/compilation.h"

#include <cstdio>
#include <cstring>
#include <string>

int32_t TimerPeriod(Compilation &c, const TimerData &t) {
    // The compile stage always fixes the cycle time before the rungs are translated.
    if (c.cycleTime <= 0) InternalError(__LINE__, "intcode");
    int32_t p = t.delay / c.cycleTime - 1;
    if (p <= 0) CompileError(c.diag, "Timer period too short (needs faster cycle time).");
    if (p > 32767)
        CompileError(c.diag, "Timer period too long (max 32767 times cycle time); use a slower "
                             "cycle time.");
    return p;
}

void CheckConstantInRange(Compilation &c, int32_t v) {
    if (v < -32768 || v > 32767)
        CompileError(c.diag, "Constant %d out of range: -32768 to 32767 inclusive.", int(v));
}

// Counts the cycles with the input true up to p; the output follows the input once the
// count has reached p, and a false input starts the count again.
static void IntCodeFromTurnOnDelay(Compilation &c, const char *n, int16_t p, const char *s) {
    Op2(c, IC_IF_BIT_SET, s);
    Op3a(c, IC_IF_VAR_LESS_LITERAL, n, p);
    Op2(c, IC_INCREMENT_VAR, n);
    Op2(c, IC_CLEAR_BIT, s);
    Op1(c, IC_END_IF);
    Op1(c, IC_ELSE);
    Op3a(c, IC_SET_VAR_LITERAL, n, 0);
    Op1(c, IC_END_IF);
}

// The antiglitch bit presets the count on the first execution, so a timer whose input is
// false at start-up does not hold its output on for the delay.
static void IntCodeFromTurnOffDelay(Compilation &c, const char *n, int16_t p, const char *s) {
    if (strlen(n) > MAX_NAME_LEN - strlen("$_antiglitch"))
        CompileError(c.diag,
                     "Name '%s' is too long for a turn-off delay timer: at most 115 characters.", n);
    const std::string name = "$" + std::string(n) + "_antiglitch";
    const char *antiglitch = name.c_str();
    Op2(c, IC_IF_BIT_CLEAR, antiglitch);
    Op3a(c, IC_SET_VAR_LITERAL, n, p);
    Op1(c, IC_END_IF);
    Op2(c, IC_SET_BIT, antiglitch);
    Op2(c, IC_IF_BIT_CLEAR, s);
    Op3a(c, IC_IF_VAR_LESS_LITERAL, n, p);
    Op2(c, IC_INCREMENT_VAR, n);
    Op2(c, IC_SET_BIT, s);
    Op1(c, IC_END_IF);
    Op1(c, IC_ELSE);
    Op3a(c, IC_SET_VAR_LITERAL, n, 0);
    Op1(c, IC_END_IF);
}

// Counts the cycles with the input true and keeps the count otherwise; only a reset (or
// another element writing the count) brings the output back once it is on.
static void IntCodeFromRetentive(Compilation &c, const char *n, int16_t p, const char *s) {
    Op3a(c, IC_IF_VAR_LESS_LITERAL, n, p);
    Op2(c, IC_IF_BIT_SET, s);
    Op2(c, IC_INCREMENT_VAR, n);
    Op1(c, IC_END_IF);
    Op2(c, IC_CLEAR_BIT, s);
    Op1(c, IC_ELSE);
    Op2(c, IC_SET_BIT, s);
    Op1(c, IC_END_IF);
}

void IntCodeFromTimer(Compilation &c, ElementKind kind, const TimerData &t, const char *s) {
    int16_t p = int16_t(TimerPeriod(c, t));
    if (kind == EK_TON) IntCodeFromTurnOnDelay(c, t.name, p, s);
    else if (kind == EK_TOF) IntCodeFromTurnOffDelay(c, t.name, p, s);
    else IntCodeFromRetentive(c, t.name, p, s);
}

void IntCodeFromReset(Compilation &c, const ResetData &r, const char *s) {
    Op2(c, IC_IF_BIT_SET, s);
    Op3a(c, IC_SET_VAR_LITERAL, r.name, 0);
    Op1(c, IC_END_IF);
}

// The count steps on a rising edge of the input; oneShot keeps the input of the previous
// execution.
static void StepOnRisingEdge(Compilation &c, ElementKind kind, const char *n, int32_t max,
                             const char *oneShot, const char *s) {
    Op2(c, IC_IF_BIT_SET, s);
    Op2(c, IC_IF_BIT_CLEAR, oneShot);
    if (kind == EK_CTU) {
        Op2(c, IC_INCREMENT_VAR, n);
    } else if (kind == EK_CTD) {
        Op3a(c, IC_SET_VAR_LITERAL, "$scratch", 1);
        Op(c, IC_SUB, n, n, "$scratch", 0);
    } else if (max < 32767) {
        // Circular: past max the count goes back to 0.
        Op2(c, IC_INCREMENT_VAR, n);
        Op3a(c, IC_IF_VAR_LESS_LITERAL, n, int16_t(max + 1));
        Op1(c, IC_ELSE);
        Op3a(c, IC_SET_VAR_LITERAL, n, 0);
        Op1(c, IC_END_IF);
    } else {
        // max + 1 does not fit 16 bits: test before stepping instead.
        Op3a(c, IC_IF_VAR_LESS_LITERAL, n, 32767);
        Op2(c, IC_INCREMENT_VAR, n);
        Op1(c, IC_ELSE);
        Op3a(c, IC_SET_VAR_LITERAL, n, 0);
        Op1(c, IC_END_IF);
    }
    Op1(c, IC_END_IF);
    Op1(c, IC_END_IF);
    Op3b(c, IC_COPY_BIT, oneShot, s);
}

// Up and down counters are on while the count is at least max; a circular counter passes
// its input on.
void IntCodeFromCounter(Compilation &c, ElementKind kind, const CounterData &k, const char *s) {
    CheckConstantInRange(c, k.max);
    char oneShot[MAX_NAME_LEN + 1];
    GenSymOneShot(c, oneShot);
    StepOnRisingEdge(c, kind, k.name, k.max, oneShot, s);
    if (kind == EK_CTC) return;
    Op3a(c, IC_IF_VAR_LESS_LITERAL, k.name, int16_t(k.max));
    Op2(c, IC_CLEAR_BIT, s);
    Op1(c, IC_ELSE);
    Op2(c, IC_SET_BIT, s);
    Op1(c, IC_END_IF);
}
