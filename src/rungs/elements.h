// The sequences of the element kinds beyond the basic ones, one function per kind or family,
// shared between the files of the rung compiler. Each appends the element's own operations
// for the state bit S it is given; IntCodeFromCircuit appends the node-state operation.
#pragma once

#include "rungs/rungs.h"

// Timers and counters (counting.cpp).
void IntCodeFromTimer(Compilation &c, ElementKind kind, const TimerData &t, const char *s);
void IntCodeFromReset(Compilation &c, const ResetData &r, const char *s);
void IntCodeFromCounter(Compilation &c, ElementKind kind, const CounterData &k, const char *s);

// Data handling (dataops.cpp).
void IntCodeFromMove(Compilation &c, const MoveData &m, const char *s);
void IntCodeFromMath(Compilation &c, ElementKind kind, const MathData &m, const char *s);
void IntCodeFromCompare(Compilation &c, ElementKind kind, const CmpData &k, const char *s);
void IntCodeFromShiftRegister(Compilation &c, const ShiftRegisterData &r, const char *s);
void IntCodeFromLookUpTable(Compilation &c, const LookUpTableData &t, const char *s);
void IntCodeFromPiecewiseLinear(Compilation &c, const PiecewiseLinearData &t, const char *s);

// Peripherals and formatted strings (peripherals.cpp).
void IntCodeFromReadAdc(Compilation &c, const ReadAdcData &r, const char *s);
void IntCodeFromSetPwm(Compilation &c, const SetPwmData &p, const char *s);
void IntCodeFromUartRecv(Compilation &c, const UartData &u, const char *s);
void IntCodeFromUartSend(Compilation &c, const UartData &u, const char *s);
void IntCodeFromPersist(Compilation &c, const PersistData &p, const char *s);
void IntCodeFromFormattedString(Compilation &c, const FormattedStringData &f, const char *s);
