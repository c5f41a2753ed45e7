// The coded reports: one row per code, and the formatting of a row's message. The texts are
// the compiler's fixed console texts, so they never change; a tool that wants to know what
// went wrong reads the code.
#include "base/compile_errors.h"

#include <cstdio>

namespace {

// A row is found by using its code as the index, so the rows must stand in the enumeration's
// order. The % directives in a format fix what a caller passes, in number, type and order:
// CE_STAGE_NAME_TOO_LONG takes a text and then two ints.
const CompileErrorRow Rows[] = {
    {CE_NONE, "", ES_ELEMENT},
    {CE_EMPTY_ROW, "Empty row; delete it or add instructions before compiling.", ES_ELEMENT},
    {CE_COMMENT_NOT_ALONE, "A comment must be the only element of its rung.", ES_ELEMENT},
    {CE_COIL_WRITES_INPUT,
     "Coil '%s' would write an input: a coil's name must not begin with X.", ES_NAME},
    {CE_TIMER_TOO_SHORT, "Timer period too short (needs faster cycle time).", ES_DELAY},
    {CE_TIMER_TOO_LONG,
     "Timer period too long (max 32767 times cycle time); use a slower cycle time.", ES_DELAY},
    {CE_CONSTANT_RANGE, "Constant %d out of range: -32768 to 32767 inclusive.", ES_CONSTANT},
    {CE_TOF_NAME_TOO_LONG,
     "Name '%s' is too long for a turn-off delay timer: at most 115 characters.", ES_NAME},
    {CE_MOVE_DESTINATION, "Move instruction: '%s' not a valid destination.", ES_DESTINATION},
    {CE_MATH_DESTINATION, "Math instruction: '%s' not a valid destination.", ES_DESTINATION},
    {CE_STAGE_NAME_TOO_LONG,
     "Name '%s' is too long for a shift register of %d stages: at most %d characters.", ES_NAME},
    {CE_PWL_EMPTY, "Piecewise linear lookup table with zero elements!", ES_ELEMENT},
    {CE_PWL_NOT_INCREASING, "x values in piecewise linear table must be strictly increasing.",
     ES_ELEMENT},
    {CE_PWL_NUMERIC,
     "Numerical problem with piecewise linear lookup table. Either make the table entries "
     "smaller, or space the points together more closely.\r\n\r\nSee the help file for details.",
     ES_ELEMENT},
    {CE_FORMAT_TWO_ESCAPES, "Multiple escapes (\\0-9) present in format string, not allowed.",
     ES_ELEMENT},
    {CE_FORMAT_BAD_INTERPOLATION,
     "Bad escape sequence following \\; for a literal backslash, use \\\\", ES_ELEMENT},
    {CE_FORMAT_BAD_ESCAPE, "Bad escape '\\%c'", ES_ELEMENT},
    {CE_FORMAT_BAD_HEX, "Bad escape: correct form is \\xAB.", ES_ELEMENT},
    {CE_FORMAT_NO_VARIABLE,
     "Variable is interpolated into formatted string, but none is specified.", ES_ELEMENT},
    {CE_FORMAT_UNUSED_VARIABLE,
     "No variable is interpolated into formatted string, but a variable name is specified. "
     "Include a string like '\\-3', or leave variable name blank.", ES_ELEMENT},
    {CE_CONTACT_NO_TYPE,
     "Contact '%s' has no type: a contact's name must begin with X, Y or R.", ES_NAME},
    {CE_UART_UNSUPPORTED, "UART function used but not supported for this micro.", ES_PROGRAM},
    {CE_PWM_UNSUPPORTED, "PWM function used but not supported for this micro.", ES_PROGRAM},
    {CE_C_NAME,
     "Name '%s' can't be written to the C file: use only letters, digits and underscores.",
     ES_NAME},
    {CE_PERIPHERAL_SKIPPED,
     "ANSI C target does not support peripherals (UART, PWM, ADC, EEPROM). Skipping that "
     "instruction.", ES_ELEMENT},
    {CE_CANNOT_OPEN, "Couldn't open file '%s'", ES_FILE},
    {CE_CANNOT_WRITE, "Couldn't write file '%s'", ES_FILE},
};
// The array takes its size from its initializers, so a code added without a row stops the build.
// Two rows swapped would still pass here; CompileErrorOf catches those at lookup.
static_assert(sizeof Rows / sizeof Rows[0] == CE_COUNT, "one row per code");

// The codes' names for tools, in the enumeration's order.
const char *const Names[] = {
    "",
    "empty-row",
    "comment-not-alone",
    "coil-writes-input",
    "timer-too-short",
    "timer-too-long",
    "constant-range",
    "tof-name-too-long",
    "move-destination",
    "math-destination",
    "stage-name-too-long",
    "pwl-empty",
    "pwl-not-increasing",
    "pwl-numeric",
    "format-two-escapes",
    "format-bad-interpolation",
    "format-bad-escape",
    "format-bad-hex",
    "format-no-variable",
    "format-unused-variable",
    "contact-no-type",
    "uart-unsupported",
    "pwm-unsupported",
    "c-name",
    "peripheral-skipped",
    "cannot-open",
    "cannot-write",
};
// Only the count is checked, and a name carries no code to compare, so a new name must go in at
// its code's position in the enumeration.
static_assert(sizeof Names / sizeof Names[0] == CE_COUNT, "one name per code");

// As the compiler always formatted its reports: into a buffer of this size.
constexpr size_t MESSAGE_LIMIT = 1023;

// The next argument, which must be of the wanted type.
const CodedArg &Take(const CodedArg *args, int count, int *next, bool text) {
    // The bound is tested first, so args is never read past count. The extra CodedArg(0) that the
    // templates append is not in count and so is never taken; it only keeps their array from being
    // empty.
    if (*next >= count || args[*next].isText != text) InternalError(__LINE__, "diagnostics");
    return args[(*next)++];
}

}  // namespace

const CompileErrorRow &CompileErrorOf(CompileErrorCode code) {
    // The enumeration is unsigned, so the upper bound is enough to keep the index inside the
    // table. The second test compares the row's own code, which fails if the table is out of
    // order.
    if (code >= CE_COUNT || Rows[code].code != code) InternalError(__LINE__, "diagnostics");
    return Rows[code];
}

const char *CompileErrorName(CompileErrorCode code) {
    // CE_NONE passes and gives the empty name; CE_COUNT and above throw.
    if (code >= CE_COUNT) InternalError(__LINE__, "diagnostics");
    return Names[code];
}

// Walks the format once, copying plain characters and replacing each directive with the next
// argument. Inserted text is not scanned again, so a % inside a name comes out as it is.
std::string CodedMessage(CompileErrorCode code, const CodedArg *args, int count) {
    std::string out;
    int next = 0;
    for (const char *p = CompileErrorOf(code).format; *p; p++) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        // Enough for the longest int: -2147483648 is 11 characters and a terminator.
        char number[16];
        // Steps from the % to its letter. A format ending in a lone % reaches the terminator here
        // and throws in the default case, before the loop could step past the end.
        switch (*++p) {
        case '%': out += '%'; break;
        case 'd':
            snprintf(number, sizeof number, "%d", int(Take(args, count, &next, false).number));
            out += number;
            break;
        case 'c': out += char(Take(args, count, &next, false).number); break;
        case 's': out += Take(args, count, &next, true).text; break;
        default: InternalError(__LINE__, "diagnostics");
        }
    }
    // Take catches a missing argument; this catches one left over.
    if (next != count) InternalError(__LINE__, "diagnostics");
    // The cut counts bytes, after all arguments are in, so a long name can push out the end of the
    // fixed text.
    if (out.size() > MESSAGE_LIMIT) out.resize(MESSAGE_LIMIT);
    return out.c_str();  // a zero byte (from %c) ends the text
}

// The message is made before KeepReport runs, so arguments that don't match the format throw with
// nothing kept or printed. The report's place is whatever d.place holds at the call.
void KeepCoded(Diagnostics &d, ReportKind kind, CompileErrorCode code, int operand,
               const CodedArg *args, int count) {
    KeepReport(d, kind, CodedMessage(code, args, count), code, operand);
}
