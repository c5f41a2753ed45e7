// The sequences of the element kinds beyond the basic ones, one function per kind or family,
// shared between the files of the rung compiler. Each appends the element's own operations
// for the state bit S it is given; IntCodeFromCircuit appends the node-state operation.
#pragma once

#include "rungs/rungs.h"

#include "base/compile_errors.h"
#include "compilation/compilation.h"

// The sequences append operations by name id: a state bit is interned once for a whole
// circuit, an element's names once for all its operations. Each name is interned where the
// sequence first uses it, in the order its operands stand, so every name keeps the id the
// order of first use gives it.
inline void Emit(Compilation &c, IntOpcode op, NameId name1 = 0, NameId name2 = 0,
                 NameId name3 = 0) {
    AppendOp(c.code, op, name1, name2, name3);
}
inline void EmitLiteral(Compilation &c, IntOpcode op, NameId name1, int16_t literal) {
    AppendOp(c.code, op, name1, 0, 0, literal);
}
inline NameId Name(Compilation &c, const char *text) { return OperandName(c, text); }
// A name the rung compiler uses again and again, by the compilation's record of its id:
// interned at its first use only.
inline NameId FixedName(Compilation &c, NameId &id, const char *text) {
    if (!id) id = Name(c, text);
    return id;
}
inline NameId Scratch(Compilation &c) { return FixedName(c, c.fixedNames.scratch, "$scratch"); }
inline NameId Scratch2(Compilation &c) { return FixedName(c, c.fixedNames.scratch2, "$scratch2"); }
// A name's text copied into dest (MAX_NAME_LEN + 1 bytes), for the rarer sequences, which
// append by text: interning may move the table's texts, so they keep a copy.
void CopyNameText(const Compilation &c, NameId id, char *dest);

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
