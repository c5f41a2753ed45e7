// The rung compiler: translates every rung of a compilation's program into intermediate
// code. Power flow is modelled with bits: each rung starts from the master-control bit, a
// series circuit hands one state bit from member to member, and a parallel circuit runs
// each branch on a bit of its own and ORs the results.
#pragma once

#include "intcode/intcode.h"
#include "model/circuit.h"
#include "model/rules.h"

#include <cstdint>

struct Compilation;

// Counters of the fresh internal names, one per generator.
struct GenSymCounters {
    int32_t parThis;
    int32_t parOut;
    int32_t oneShot;
    int32_t formattedString;
};

// The ids of the names the rung compiler asks for again and again (the blocks' comments, the
// master-control bit, the rung's and the scratch bits), each taken where it is first used,
// so ids keep the order of first use; 0 until then. They live in the compilation, as the
// ids belong to its table of names, and are forgotten with it.
struct FixedNameIds {
    NameId startSeries, finishSeries, startParallel, finishParallel;
    NameId mcr, rungTop, scratch, scratch2;
};

// Fresh internal names; dest holds at least MAX_NAME_LEN + 1 bytes.
void GenSymParThis(Compilation &c, char *dest);
void GenSymParOut(Compilation &c, char *dest);
void GenSymOneShot(Compilation &c, char *dest);
void GenSymFormattedString(Compilation &c, char *dest);

// Empties the code and its names and restarts the name counters and persistent addresses.
void ResetIntCode(Compilation &c);
// Makes room in the emptied table of names for the names of the program the reader read, so
// that a big program's table is made at its size once instead of growing again and again.
void ReserveProgramNames(Compilation &c);

// Translates every rung at the compilation's cycle time. False when a compile error (already
// reported) ended it.
bool GenerateIntermediateCode(Compilation &c);
void IntCodeFromCircuit(Compilation &c, int32_t kind, const void *element, const char *stateName);

// Compile-time checks and conversions of element fields, shared by the element sequences.
// Each raises a compile error (through CompileError) for a value it cannot accept, about the
// operand it is given (its index in the kind's row).
int32_t TimerPeriod(Compilation &c, const TimerData &t);   // delay in PLC cycles less one: 1 to 32767
void CheckConstantInRange(Compilation &c, int32_t v, int operand);      // -32768 to 32767
// The value of a constant operand, in range.
int32_t CheckMakeNumber(Compilation &c, const char *text, int operand);
int HexDigit(int ch);                                      // 0 to 15, or -1 for no hexadecimal digit
int32_t TenToThe(int32_t n);                               // 1 for any n of 0 or less
