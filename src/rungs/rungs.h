// The rung compiler: translates every rung of a compilation's program into intermediate
// code. Power flow is modelled with bits: each rung starts from the master-control bit, a
// series circuit hands one state bit from member to member, and a parallel circuit runs
// each branch on a bit of its own and ORs the results.
#pragma once

#include "intcode/intcode.h"
#include "model/circuit.h"

#include <cstdint>

struct Compilation;

// Translates every rung at the compilation's cycle time. False when a compile error (already
// reported) ended it.
bool GenerateIntermediateCode(Compilation &c);
void IntCodeFromCircuit(Compilation &c, int32_t kind, const void *element, const char *stateName);

// Compile-time checks and conversions of element fields, shared by the element sequences.
// Each raises a compile error (through CompileError) for a value it cannot accept.
int32_t TimerPeriod(Compilation &c, const TimerData &t);   // delay in PLC cycles less one: 1 to 32767
void CheckConstantInRange(Compilation &c, int32_t v);      // -32768 to 32767
bool IsNumber(const char *text);                           // a constant operand: -, a digit or a quote
int32_t CheckMakeNumber(Compilation &c, const char *text); // the value of a constant operand, in range
// The operand as a variable name: a constant is loaded into scratchName first.
const char *VarFromExpr(Compilation &c, const char *text, const char *scratchName);
int HexDigit(int ch);                                      // 0 to 15, or -1 for no hexadecimal digit
int32_t TenToThe(int32_t n);                               // 1 for any n of 0 or less
