// The sequences of the element kinds beyond the basic ones, one function per kind or family,
// shared between the files of the rung compiler. Each appends the element's own operations
// for the state bit S it is given; IntCodeFromCircuit appends the node-state operation.
#pragma once

#include "rungs/rungs.h"

#include "base/compile_errors.h"
#include "compilation/compilation.h"

// An operand of an operation the rung compiler appends: a name's id, or a name's text (null:
// the empty name), which Emit interns as it appends the operation.
struct Operand {
    Operand(NameId id) : id(id) {}
    Operand(const char *text) : text(text) {}
    NameId id = 0;
    const char *text = nullptr;
};

inline NameId Name(Compilation &c, const char *text) { return InternOperand(c.code, text); }
inline NameId IdOf(Compilation &c, const Operand &o) { return o.text ? Name(c, o.text) : o.id; }

// The rung compiler's one way to append an operation; the intermediate code's AppendOp takes
// it by id. A state bit is interned once for a whole circuit, an element's names once for all
// its operations; a name given by text is interned here, in the order the operands stand.
// Each name is interned where the sequence first uses it, so every name keeps the id the
// order of first use gives it (an operand that is a call interning a name would be
// interned before the texts beside it: sequences intern such names in a statement first).
inline void Emit(Compilation &c, IntOpcode op, Operand name1 = NameId(0), Operand name2 = NameId(0),
                 Operand name3 = NameId(0)) {
    NameId a = IdOf(c, name1), b = IdOf(c, name2), d = IdOf(c, name3);
    AppendOp(c.code, op, a, b, d);
}
inline void EmitLiteral(Compilation &c, IntOpcode op, Operand name1, int16_t literal) {
    NameId a = IdOf(c, name1);
    AppendOp(c.code, op, a, 0, 0, literal);
}
// A comment operation whose text is formatted (and cut to MAX_NAME_LEN characters).
[[gnu::format(printf, 2, 3)]] void Comment(Compilation &c, const char *fmt, ...);

// A name the rung compiler uses again and again, by the compilation's record of its id:
// interned at its first use only.
inline NameId FixedName(Compilation &c, NameId &id, const char *text) {
    if (!id) id = Name(c, text);
    return id;
}
inline NameId Scratch(Compilation &c) { return FixedName(c, c.fixedNames.scratch, "$scratch"); }
inline NameId Scratch2(Compilation &c) { return FixedName(c, c.fixedNames.scratch2, "$scratch2"); }

// A leaf of any kind with the state bit `state`, by id.
void IntCodeFromCircuitWithState(Compilation &c, int32_t kind, const void *element, NameId state);

// Timers and counters (counting.cpp).
void IntCodeFromTimer(Compilation &c, ElementKind kind, const TimerData &t, NameId s);
void IntCodeFromReset(Compilation &c, const ResetData &r, NameId s);
void IntCodeFromCounter(Compilation &c, ElementKind kind, const CounterData &k, NameId s);

// Data handling (dataops.cpp).
void IntCodeFromMove(Compilation &c, const MoveData &m, NameId s);
void IntCodeFromMath(Compilation &c, ElementKind kind, const MathData &m, NameId s);
void IntCodeFromCompare(Compilation &c, ElementKind kind, const CmpData &k, NameId s);
void IntCodeFromShiftRegister(Compilation &c, const ShiftRegisterData &r, NameId s);
void IntCodeFromLookUpTable(Compilation &c, const LookUpTableData &t, NameId s);
void IntCodeFromPiecewiseLinear(Compilation &c, const PiecewiseLinearData &t, NameId s);

// Peripherals and formatted strings (peripherals.cpp).
void IntCodeFromReadAdc(Compilation &c, const ReadAdcData &r, NameId s);
void IntCodeFromSetPwm(Compilation &c, const SetPwmData &p, NameId s);
void IntCodeFromUartRecv(Compilation &c, const UartData &u, NameId s);
void IntCodeFromUartSend(Compilation &c, const UartData &u, NameId s);
void IntCodeFromPersist(Compilation &c, const PersistData &p, NameId s);
void IntCodeFromFormattedString(Compilation &c, const FormattedStringData &f, NameId s);
