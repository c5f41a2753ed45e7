// The coded reports of the stages after the reader: the I/O list, the rung compiler, the
// compile stage and the C back end. Each code has one row: its fixed message format and what
// in the element it concerns. A report keeps its code and the operand it names, so a tool
// branches on the code and points at the operand, and the printed text is only how the code
// reads. The formats take %d (an int), %s (a text), %c (a character) and %% only; an
// argument of another type, or one too many or too few, is an internal error.
#pragma once

#include "base/diagnostics.h"

#include <cstdint>
#include <string>

enum CompileErrorCode : uint8_t {
    CE_NONE,                    // a report without a code (the reader's, the driver's)
    CE_EMPTY_ROW,               // a PLACEHOLDER element
    CE_COMMENT_NOT_ALONE,       // a COMMENT beside other elements
    CE_COIL_WRITES_INPUT,       // a coil named X...
    CE_TIMER_TOO_SHORT,         // delay / cycle - 1 below 1
    CE_TIMER_TOO_LONG,          // delay / cycle - 1 above 32767
    CE_CONSTANT_RANGE,          // a constant outside 16 bits
    CE_TOF_NAME_TOO_LONG,       // no room for "$name_antiglitch"
    CE_MOVE_DESTINATION,        // MOVE into a constant
    CE_MATH_DESTINATION,        // ADD, SUB, MUL, DIV into a constant
    CE_STAGE_NAME_TOO_LONG,     // no room for the last stage's number after the name
    CE_PWL_EMPTY,               // a piecewise linear table of no points
    CE_PWL_NOT_INCREASING,      // x values not strictly increasing
    CE_PWL_NUMERIC,             // dx * dy beyond 16 bits
    CE_FORMAT_TWO_ESCAPES,      // two interpolations in a formatted string
    CE_FORMAT_BAD_INTERPOLATION,  // \ and a digit count other than 1 to 5
    CE_FORMAT_BAD_ESCAPE,       // \ and an unknown letter
    CE_FORMAT_BAD_HEX,          // \x without two hexadecimal digits
    CE_FORMAT_NO_VARIABLE,      // an interpolation without a variable
    CE_FORMAT_UNUSED_VARIABLE,  // a variable without an interpolation
    CE_CONTACT_NO_TYPE,         // a contact not named X, Y or R
    CE_UART_UNSUPPORTED,        // the target has no UART
    CE_PWM_UNSUPPORTED,         // the target has no PWM
    CE_C_NAME,                  // a name that is no C identifier reaches the C file
    CE_PERIPHERAL_SKIPPED,      // a warning: the C file skips a peripheral operation
    CE_CANNOT_OPEN,             // the C file cannot be opened for writing
    CE_CANNOT_WRITE,            // the C file cannot be written whole
    CE_COUNT
};

// What a code's report concerns, and so where a tool points.
enum ErrorSubject : uint8_t {
    ES_ELEMENT,      // the element as a whole
    ES_NAME,         // a name operand of the element (the report says which)
    ES_DELAY,        // the timer's delay
    ES_CONSTANT,     // a constant operand (the report says which)
    ES_DESTINATION,  // the destination operand
    ES_PROGRAM,      // the program as a whole: the target lacks what some element needs
    ES_FILE,         // the output file
};

struct CompileErrorRow {
    CompileErrorCode code;
    const char *format;    // the fixed message, printf-like
    ErrorSubject subject;
};

// The row of a code; an unknown code is an internal error.
const CompileErrorRow &CompileErrorOf(CompileErrorCode code);
// The code's name for tools, "timer-too-short": it stays when the text is reworded, and
// docs/lints.md has an entry of that name under "Errors".
const char *CompileErrorName(CompileErrorCode code);

// The operand index of a report that names no operand.
constexpr int NO_OPERAND = -1;

// One argument of a coded message: an int (also for %c) or a text.
struct CodedArg {
    bool isText;
    int32_t number;
    const char *text;
    CodedArg(int32_t n) : isText(false), number(n), text(nullptr) {}
    CodedArg(char ch) : isText(false), number(ch), text(nullptr) {}
    CodedArg(const char *s) : isText(true), number(0), text(s) {}
};

// The message of a code with its arguments, as a report prints it (at most 1023 bytes, and a
// %c of a zero byte ends it, as printf's formatting into a buffer does).
std::string CodedMessage(CompileErrorCode code, const CodedArg *args, int count);
template <typename... Args>
std::string CodedText(CompileErrorCode code, const Args &...args) {
    const CodedArg list[] = {CodedArg(args)..., CodedArg(0)};
    return CodedMessage(code, list, int(sizeof...(Args)));
}

// Keeps (and prints, as Error and Warning do) the report of a code, about an operand of the
// element (its index in the kind's row) or NO_OPERAND.
void KeepCoded(Diagnostics &d, ReportKind kind, CompileErrorCode code, int operand,
               const CodedArg *args, int count);

// An error report of a code; processing goes on.
template <typename... Args>
void Error(Diagnostics &d, CompileErrorCode code, int operand, const Args &...args) {
    const CodedArg list[] = {CodedArg(args)..., CodedArg(0)};
    KeepCoded(d, RK_ERROR, code, operand, list, int(sizeof...(Args)));
}
// A warning report of a code.
template <typename... Args>
void Warning(Diagnostics &d, CompileErrorCode code, int operand, const Args &...args) {
    const CodedArg list[] = {CodedArg(args)..., CodedArg(0)};
    KeepCoded(d, RK_WARNING, code, operand, list, int(sizeof...(Args)));
}
// Reports an error in the ladder program and abandons the compilation of the rungs.
template <typename... Args>
[[noreturn]] void CompileError(Diagnostics &d, CompileErrorCode code, int operand,
                               const Args &...args) {
    Error(d, code, operand, args...);
    throw CompileFailure{};
}
