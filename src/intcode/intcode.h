// The rung compiler and its intermediate code: a flat list of bit and 16-bit integer
// operations in execution order, with structured IF / ELSE / END_IF blocks and names as
// operands. GenerateIntermediateCode fills it from Prog; the C back end reads it.
#pragma once

#include "model/circuit.h"

#include <cstdint>
#include <vector>

enum IntOpcode : int32_t {
    IC_SET_BIT = 1,              // name1 (bit) := 1
    IC_CLEAR_BIT = 2,            // name1 (bit) := 0
    IC_COPY_BIT = 3,             // name1 (bit) := name2 (bit)
    IC_SET_VAR_LITERAL = 4,      // name1 (int) := literal
    IC_COPY_VAR = 5,             // name1 (int) := name2 (int)
    IC_INCREMENT_VAR = 6,        // name1 (int) += 1
    IC_ADD = 7,                  // name1 := name2 + name3 (ints)
    IC_SUB = 8,                  // name1 := name2 - name3
    IC_MUL = 9,                  // name1 := name2 * name3
    IC_DIV = 10,                 // name1 := name2 / name3
    IC_READ_ADC = 11,            // name1 (int) := reading of the analog input name1
    IC_SET_PWM = 12,             // drive PWM from name1 (int); name2 is decimal text
    IC_UART_SEND = 13,           // send name1 (int) if name2 (bit); name2 := busy
    IC_UART_RECV = 14,           // name2 (bit) := received; name1 (int) := the character
    IC_EEPROM_BUSY_CHECK = 15,   // name1 (bit) set while the persistent store is busy
    IC_EEPROM_READ = 16,         // name1 (int) := stored value at address literal
    IC_EEPROM_WRITE = 17,        // store name1 (int) at address literal
    IC_IF_BIT_SET = 50,          // if name1 (bit)
    IC_IF_BIT_CLEAR = 51,        // if !name1 (bit)
    IC_IF_VAR_LESS_LITERAL = 52, // if name1 (int) < literal
    IC_IF_VAR_EQUALS_VAR = 53,   // if name1 == name2 (ints)
    IC_IF_VAR_GREATER_VAR = 54,  // if name1 > name2 (ints)
    IC_ELSE = 60,
    IC_END_IF = 61,
    IC_NODE_STATE = 80,          // name1 (text) holds the state after the flagged element
    IC_COMMENT = 100,            // name1 (text), may be empty
};

struct IntCodeOp {
    IntOpcode op;        // 0: record not in use
    NameField name1;
    NameField name2;
    NameField name3;
    int16_t literal;     // a value, or a persistent-storage address
    bool *poweredFlag;   // IC_NODE_STATE only: the flag whose state the operation records
};

// The program: records 0 to IntCodeLen - 1. It grows as needed, so no program is too large.
extern std::vector<IntCodeOp> IntCode;
extern int32_t IntCodeLen;

// The emitter: each call appends one record. An absent (null) name leaves its field empty.
void Op(IntOpcode op, const char *name1, const char *name2, const char *name3, int32_t literal);
void Op1(IntOpcode op);
void Op2(IntOpcode op, const char *name1);
void Op3a(IntOpcode op, const char *name1, int16_t literal);
void Op3b(IntOpcode op, const char *name1, const char *name2);
void Op4(IntOpcode op, const char *name1, const char *name2, int16_t literal);
[[gnu::format(printf, 1, 2)]] void Comment(const char *fmt, ...);
void SimState(bool *flag, const char *name);

// Fresh internal names; dest holds at least MAX_NAME_LEN + 1 bytes.
void GenSymParThis(char *dest);
void GenSymParOut(char *dest);
void GenSymOneShot(char *dest);
void GenSymFormattedString(char *dest);

// Empties the code and restarts the name counters and the persistent-storage addresses.
void ResetIntCode();

// Translates every rung of Prog. False when a compile error (already reported) ended it.
bool GenerateIntermediateCode();
void IntCodeFromCircuit(int32_t kind, void *element, const char *stateName);

// Compile-time checks and conversions of element fields, shared by the element sequences.
// Each raises a compile error (through CompileError) for a value it cannot accept.
int32_t TimerPeriod(const TimerData &t);       // delay in PLC cycles less one: 1 to 32767
void CheckConstantInRange(int32_t v);          // -32768 to 32767
bool IsNumber(const char *text);               // a constant operand: -, a digit or a quote
int32_t CheckMakeNumber(const char *text);     // the value of a constant operand, in range
// The operand as a variable name: a constant is loaded into scratchName first.
const char *VarFromExpr(const char *text, const char *scratchName);
int HexDigit(int c);                           // 0 to 15, or -1 for no hexadecimal digit
int32_t TenToThe(int32_t n);                   // 1 for any n of 0 or less
