// The sequences of the element kinds beyond the basic ones, one function per kind or family,
// shared between the files of the rung compiler. Each appends the element's own operations
// for the state bit S it is given; IntCodeFromCircuit appends the node-state operation.
#pragma once

#include "intcode/intcode.h"

// Next free persistent-storage address; two bytes per persistent variable.
extern uint16_t EepromAddrFree;

// Timers and counters (counting.cpp).
void IntCodeFromTimer(ElementKind kind, const TimerData &t, const char *s);
void IntCodeFromReset(const ResetData &r, const char *s);
void IntCodeFromCounter(ElementKind kind, const CounterData &c, const char *s);

// Data handling (dataops.cpp).
void IntCodeFromMove(const MoveData &m, const char *s);
void IntCodeFromMath(ElementKind kind, const MathData &m, const char *s);
void IntCodeFromCompare(ElementKind kind, const CmpData &c, const char *s);
void IntCodeFromShiftRegister(const ShiftRegisterData &r, const char *s);
void IntCodeFromLookUpTable(const LookUpTableData &t, const char *s);
void IntCodeFromPiecewiseLinear(const PiecewiseLinearData &t, const char *s);

// Peripherals and formatted strings (peripherals.cpp).
void IntCodeFromReadAdc(const ReadAdcData &r, const char *s);
void IntCodeFromSetPwm(const SetPwmData &p, const char *s);
void IntCodeFromUartRecv(const UartData &u, const char *s);
void IntCodeFromUartSend(const UartData &u, const char *s);
void IntCodeFromPersist(const PersistData &p, const char *s);
void IntCodeFromFormattedString(const FormattedStringData &f, const char *s);
