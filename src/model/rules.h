// The language's rules that more than one stage or tool asks: how many cycles a timer's
// delay is, what a constant operand's value is, and what a name's first letter makes it.
// Each is a pure function that neither prints nor throws: the rung compiler raises its errors
// from their answers, and check, lint, draw, sim and the kits ask the same functions.
#pragma once

#include "model/circuit.h"

#include <cstdint>

// ---------------------------------------------------------------------------------------
// Timers

// The cycle time every compilation converts its timers with, in microseconds: the C file's
// PlcCycle() is called at this period, and the simulator and the kits run at it.
constexpr int32_t FORCED_CYCLE_TIME = 50000;

// How a delay fits the timer's 16-bit count.
enum TimerFit : uint8_t {
    TF_OK,
    TF_TOO_SHORT,  // under two cycles: delay / cycle - 1 is below 1
    TF_TOO_LONG,   // delay / cycle - 1 is above 32767
    TF_NO_CYCLE,   // a cycle time of 0 or less counts nothing
};

struct TimerCount {
    bool ok;
    TimerFit fit;
    int32_t cycles;  // delay / cycle - 1, the count at which the timer is done (also when not ok)
};

// The timer rule: a delay of delayUs microseconds at a cycle of cycleUs counts delay / cycle
// (rounded down) cycles, and its count runs to one less, from 1 to 32767.
TimerCount TimerCycles(int32_t delayUs, int32_t cycleUs);

// The delays TimerCycles accepts at a cycle time (greater than 0): from 2 cycles to the last
// microsecond before 32769 cycles.
struct DelayRange {
    int64_t shortest;
    int64_t longest;
};
DelayRange TimerDelayRange(int32_t cycleUs);

// ---------------------------------------------------------------------------------------
// Constants

// Whether an operand's text is a constant rather than a variable's name: it begins with a
// minus sign, a digit or a single quote.
inline bool IsNumber(const char *text) {
    return text[0] == '-' || text[0] == '\'' || (text[0] >= '0' && text[0] <= '9');
}

// Whether a value fits the 16-bit variables: -32768 to 32767.
inline bool FitsInt16(int32_t v) { return v >= -32768 && v <= 32767; }

struct ConstantRead {
    bool ok;        // the value fits the 16-bit variables (FitsInt16)
    int32_t value;  // as the compiler reads the text, in 32 bits
};

// A constant operand's value as the compiler reads it: after a quote, the next character as
// a signed 8-bit code (nothing after it counts); otherwise leading blanks, an optional sign
// and decimal digits, saturated to 32 bits (0 when no digit follows).
ConstantRead ConstantValue(const char *text);

// ---------------------------------------------------------------------------------------
// Names

// Only the first character counts: the reader never keeps an empty name where these apply.
inline bool IsInternalName(const char *name) { return name[0] == '$'; }  // the compiler's own
inline bool IsInputName(const char *name) { return name[0] == 'X'; }     // read from the runtime
inline bool IsOutputName(const char *name) { return name[0] == 'Y'; }    // written to the runtime
inline bool IsRelayName(const char *name) { return name[0] == 'R'; }     // a bit of the C file's own

// The I/O type a contact's name gives it: X an input, Y an output, R a relay; false for any
// other first letter, which no contact may have.
inline bool ContactIoType(const char *name, IoType *type) {
    if (IsInputName(name)) *type = IOT_DIGITAL_IN;
    else if (IsOutputName(name)) *type = IOT_DIGITAL_OUT;
    else if (IsRelayName(name)) *type = IOT_INTERNAL_RELAY;
    else return false;
    return true;
}
// The I/O type of a coil's name: R a relay, any other first letter an output.
inline IoType CoilIoType(const char *name) {
    return IsRelayName(name) ? IOT_INTERNAL_RELAY : IOT_DIGITAL_OUT;
}
// A coil may not write an input: the C file would call a Write_ function nobody declares.
inline bool CoilMayWrite(const char *name) { return !IsInputName(name); }

// What a name's first letter makes of it wherever the program uses it: an input, an output,
// a relay (as bits), an analog input (in the IO LIST), or none of these. Two names of one
// class are typed alike by every element, so renaming within a class keeps the program's
// types.
enum NameClass : uint8_t { NC_INPUT, NC_OUTPUT, NC_RELAY, NC_ANALOG, NC_OTHER };
inline NameClass NameClassOf(const char *name) {
    if (IsInputName(name)) return NC_INPUT;
    if (IsOutputName(name)) return NC_OUTPUT;
    if (IsRelayName(name)) return NC_RELAY;
    return name[0] == 'A' ? NC_ANALOG : NC_OTHER;
}

// ---------------------------------------------------------------------------------------
// Names the compiler makes from a user's name

// Whether the C back ends can write a name of the code into an identifier: an internal name
// as it is, a user's name only when it holds nothing but letters, digits and underscores (the
// C locale's), since anything else there (a ";" or a ")") would change the program the user
// compiles.
inline bool WritableInC(const char *name) {
    if (IsInternalName(name)) return true;
    for (const char *p = name; *p; p++) {
        unsigned char ch = (unsigned char)*p;
        unsigned char lower = ch | 0x20;
        if (!((ch >= '0' && ch <= '9') || (lower >= 'a' && lower <= 'z') || ch == '_')) return false;
    }
    return true;
}

// The longest name a shift register of that many stages may have: its stages are the name
// followed by 0 to stages - 1, and each must fit a name field. A register of no stages names
// no stage.
int32_t LongestShiftRegisterName(int32_t stages);
