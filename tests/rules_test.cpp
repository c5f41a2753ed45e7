// The language's rules as pure functions (model/rules.h), at the edges of each, and the coded
// reports of the stages after the reader (base/compile_errors.h): every code through the real
// stages, with the operand it names and its fixed text, and the formatting's own checks.
#include "base/compile_errors.h"
#include "compilation/compilation.h"
#include "compile/compile.h"
#include "fileio/loadsave.h"
#include "iolist/iolist.h"
#include "model/rules.h"
#include "testutil.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace {

// The count is expected for refused delays too, since TimerCycles reports what it computed along
// with the verdict.
struct TimerCase {
    int32_t delay, cycle;
    TimerFit fit;
    int32_t cycles;
};

// The expected count is delay / cycle - 1, with the division cut toward zero, and it fits from 1
// to 32767. So 149999 / 50000 gives 2 and a count of 1, 99999 gives 1 and a count of 0, which is
// too short, and -100000 gives -2 and a count of -3. A cycle of zero or less is turned away with a
// count of 0, as there is nothing to divide by.
TEST(Rules, TimerCyclesAtTheEdges) {
    const TimerCase cases[] = {
        {99999, 50000, TF_TOO_SHORT, 0},      // one whole cycle only
        {100000, 50000, TF_OK, 1},            // the shortest delay
        {149999, 50000, TF_OK, 1},            // rounded down
        {1638449999, 50000, TF_OK, 32767},    // the longest delay
        {1638450000, 50000, TF_TOO_LONG, 32768},
        {INT32_MAX, 50000, TF_TOO_LONG, 42948},
        {0, 50000, TF_TOO_SHORT, -1},
        {-100000, 50000, TF_TOO_SHORT, -3},
        {INT32_MIN, 50000, TF_TOO_SHORT, -42950},
        {2, 1, TF_OK, 1},
        {32768, 1, TF_OK, 32767},
        {32769, 1, TF_TOO_LONG, 32768},
        {100000, 0, TF_NO_CYCLE, 0},
        {100000, -50000, TF_NO_CYCLE, 0},
    };
    for (const TimerCase &k : cases) {
        SCOPED_TRACE(std::to_string(k.delay) + " at " + std::to_string(k.cycle));
        TimerCount count = TimerCycles(k.delay, k.cycle);
        EXPECT_EQ(k.fit, count.fit);
        // ok repeats what fit says, so the two must agree in every row.
        EXPECT_EQ(k.fit == TF_OK, count.ok);
        EXPECT_EQ(k.cycles, count.cycles);
    }
}

TEST(Rules, DelayRangeIsWhatTimerCyclesAccepts) {
    // 65534 is the largest cycle for which the last check below stays within 32 bits: 32769 *
    // 65534 is 2147483646, one under INT32_MAX, and with 65535 the cast would no longer hold the
    // value.
    for (int32_t cycle : {1, 1000, 50000, 65534}) {  // the longest delay fits 32 bits
        SCOPED_TRACE(cycle);
        // Each end is tried together with its neighbour outside, which ties the range to
        // TimerCycles without repeating its formula. For a cycle of 50000 the accepted delays run
        // from 100000 to 1638449999.
        DelayRange range = TimerDelayRange(cycle);
        EXPECT_TRUE(TimerCycles(int32_t(range.shortest), cycle).ok);
        EXPECT_FALSE(TimerCycles(int32_t(range.shortest - 1), cycle).ok);
        EXPECT_TRUE(TimerCycles(int32_t(range.longest), cycle).ok);
        EXPECT_FALSE(TimerCycles(int32_t(range.longest + 1), cycle).ok);
    }
}

struct ConstantCase {
    const char *text;
    // Whether the text counts as a constant is separate from the value read from it: "+5" is a
    // name for IsNumber, yet ConstantValue still reads 5.
    bool isNumber;
    // False only when the value lies outside -32768 to 32767. A text without digits reads as 0 and
    // is in range, so ok does not tell a constant from a name.
    bool ok;
    int32_t value;
};

TEST(Rules, ConstantValueAsTheCompilerReadsIt) {
    const ConstantCase cases[] = {
        {"0", true, true, 0},
        {"32767", true, true, 32767},
        {"32768", true, false, 32768},
        {"-32768", true, true, -32768},
        {"-32769", true, false, -32769},
        {"99999999999", true, false, INT32_MAX},   // saturated, never wrapped
        {"-99999999999", true, false, INT32_MIN},
        {"12abc", true, true, 12},                 // the digits only
        {"-", true, true, 0},                      // no digit: 0
        {"-x", true, true, 0},
        {"'A'", true, true, 65},
        {"'A", true, true, 65},                    // nothing after the character counts
        {"'", true, true, 0},                      // the terminating zero
        {"'\xff'", true, true, -1},                // a signed 8-bit code
        {"'\x80", true, true, -128},
        {"x", false, true, 0},
        {"+5", false, true, 5},                    // not a constant: a name
        {" 5", false, true, 5},                    // leading blanks are skipped, as the compiler does
        {"\t-7", false, true, -7},
        {"", false, true, 0},
    };
    for (const ConstantCase &k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(k.isNumber, IsNumber(k.text));
        ConstantRead read = ConstantValue(k.text);
        EXPECT_EQ(k.ok, read.ok);
        EXPECT_EQ(k.value, read.value);
    }
}

TEST(Rules, NamePrefixes) {
    struct {
        const char *name;
        bool contact;
        // For a name that can't be a contact this is IoType(0), the value the test puts in
        // beforehand. The coil type is filled in for every name, even Xa, which a coil may not
        // write, so CoilMayWrite has to be asked separately.
        IoType contactType, coilType;
        bool coilMayWrite, internal;
    } cases[] = {
        {"Xa", true, IOT_DIGITAL_IN, IOT_DIGITAL_OUT, false, false},
        {"Ya", true, IOT_DIGITAL_OUT, IOT_DIGITAL_OUT, true, false},
        {"Ra", true, IOT_INTERNAL_RELAY, IOT_INTERNAL_RELAY, true, false},
        {"xa", false, IoType(0), IOT_DIGITAL_OUT, true, false},  // letters are case-sensitive
        {"Ta", false, IoType(0), IOT_DIGITAL_OUT, true, false},
        {"$scratch", false, IoType(0), IOT_DIGITAL_OUT, true, true},
        {"X", true, IOT_DIGITAL_IN, IOT_DIGITAL_OUT, false, false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // Set before the call, so the comparison also shows that ContactIoType leaves the type
        // alone when it returns false.
        IoType type = IoType(0);
        EXPECT_EQ(k.contact, ContactIoType(k.name, &type));
        EXPECT_EQ(k.contactType, type);
        EXPECT_EQ(k.coilType, CoilIoType(k.name));
        EXPECT_EQ(k.coilMayWrite, CoilMayWrite(k.name));
        EXPECT_EQ(k.internal, IsInternalName(k.name));
    }
}

// The letters are found by folding case with 0x20: the characters beside the letters in
// ASCII ('@', '[', '`', '{') must not pass, nor any byte past ASCII.
TEST(Rules, WritableInC) {
    // A name that begins with $ passes whatever follows, as "$a;b" shows, while a $ further on
    // does not, as in "a$". The empty name passes too, having no character to refuse.
    const struct {
        const char *name;
        bool writable;
    } cases[] = {
        {"Ya_b9", true}, {"", true}, {"$a;b", true}, {"_", true}, {"AZaz09", true},
        {"Ya-b", false}, {"Ya;b", false}, {"Y@", false}, {"Y[", false}, {"Y`", false},
        {"Y{", false},   {"Y/", false},   {"Y:", false}, {"Ya b", false}, {"Y\xC3\xA9", false},
        {"a$", false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.writable, WritableInC(k.name));
    }
}

TEST(Rules, LongestShiftRegisterName) {
    // The limit is 127 characters less the digits of the highest stage number, which is stages -
    // 1. Ten stages end at 9 and leave 126, eleven end at 10 and leave 125, and 101 end at 100 and
    // leave 124. INT32_MAX stages need ten digits, which leaves 117. With no stages nothing is
    // appended and the full 127 remain.
    const struct {
        int32_t stages, longest;
    } cases[] = {
        {INT32_MIN, 127}, {-1, 127}, {0, 127}, {1, 126}, {10, 126},
        {11, 125}, {100, 125}, {101, 124}, {INT32_MAX, 117},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.stages);
        EXPECT_EQ(k.longest, LongestShiftRegisterName(k.stages));
    }
}

// ---------------------------------------------------------------------------------------
// Coded reports

TEST(CompileErrors, EveryCodeHasItsRow) {
    // Each code must find the row that carries the same code, so a row added out of place or
    // forgotten fails here. CE_NONE is the one code with an empty format.
    for (int code = 0; code < CE_COUNT; code++) {
        SCOPED_TRACE(code);
        EXPECT_EQ(code, CompileErrorOf(CompileErrorCode(code)).code);
        EXPECT_EQ(code == CE_NONE, CompileErrorOf(CompileErrorCode(code)).format[0] == '\0');
    }
    // CE_COUNT is one past the last code and must stop with an internal error instead of reading
    // beyond the rows.
    EXPECT_INTERNAL_ERROR(CompileErrorOf(CE_COUNT), -1, "diagnostics");
}

TEST(CompileErrors, ArgumentsMustMatchTheFormat) {
    EXPECT_EQ("Constant 40000 out of range: -32768 to 32767 inclusive.",
              CodedText(CE_CONSTANT_RANGE, 40000));
    EXPECT_EQ("Bad escape '\\q'", CodedText(CE_FORMAT_BAD_ESCAPE, 'q'));
    EXPECT_EQ("Bad escape '\\", CodedText(CE_FORMAT_BAD_ESCAPE, '\0'));  // a zero byte ends it
    // Four ways to misuse a format: text where a number belongs, no argument, one too many, and an
    // argument for a format that takes none. Each must raise an internal error and not produce a
    // garbled message.
    EXPECT_INTERNAL_ERROR(CodedText(CE_CONSTANT_RANGE, "40000"), -1, "diagnostics");
    EXPECT_INTERNAL_ERROR(CodedText(CE_CONSTANT_RANGE), -1, "diagnostics");
    EXPECT_INTERNAL_ERROR(CodedText(CE_CONSTANT_RANGE, 1, 2), -1, "diagnostics");
    EXPECT_INTERNAL_ERROR(CodedText(CE_EMPTY_ROW, 1), -1, "diagnostics");
    std::string longName(2000, 'a');
    // The finished text is cut at 1023 characters, whatever the length of its arguments.
    EXPECT_EQ(1023u, CodedText(CE_CANNOT_OPEN, longName.c_str()).size());
}

// A project of one rung, compiled as the compiler does; the last report.
Report CompileRung(const std::string &rung, const std::string &header = "") {
    // END is joined directly to the rung's text, so each rung passed in must finish with its own
    // newline. With the default header the project names no micro, which is what the UART and PWM
    // cases rely on.
    std::string text = "LADDER PROJECT\n" + header + "\nPROGRAM\nRUNG\n" + rung + "END\n";
    Compilation c;
    EXPECT_EQ(LOAD_OK, LoadProjectFromText(c, text));
    TextOut out;
    // A refused I/O list has already left its report, so compiling is skipped. Otherwise the
    // compile itself must fail, since every rung given here holds an error.
    if (GenerateIoList(IoListOf(c), -1) != IO_LIST_REFUSED) {
        EXPECT_FALSE(CompileProgramToText(c, out));
    }
    // Calling back() on an empty list is undefined, so a run without reports yields an empty
    // warning instead, and the caller's check for RK_ERROR then fails in the usual way.
    return c.diag.reports.empty() ? Report{RK_WARNING, "", {}} : c.diag.reports.back();
}

struct CodedCase {
    const char *rung;
    CompileErrorCode code;
    // Counted from 0 over the words after the element's name: in ADD d 1 -40000 the constant is
    // operand 2. NO_OPERAND marks a report about the element as a whole.
    int operand;
    const char *text;
};

TEST(CompileErrors, EachStageRaisesItsCodeAtItsOperand) {
    // No header sets a cycle time, so the two timer rungs also pin down the default: 99999 is too
    // short and 1638450000 too long only when the cycle is 50000, the same edges as in the timer
    // table above. A formatted string is given as a count and then its character codes, so 2 92
    // 113 is a backslash and a q.
    const CodedCase cases[] = {
        {"PLACEHOLDER\n", CE_EMPTY_ROW, NO_OPERAND,
         "Empty row; delete it or add instructions before compiling."},
        {"COMMENT x\nSHORT\n", CE_COMMENT_NOT_ALONE, NO_OPERAND,
         "A comment must be the only element of its rung."},
        {"COIL Xa 0 0 0\n", CE_COIL_WRITES_INPUT, 0,
         "Coil 'Xa' would write an input: a coil's name must not begin with X."},
        {"TON Ta 99999\n", CE_TIMER_TOO_SHORT, 1, "Timer period too short (needs faster cycle time)."},
        {"RTO Ta 1638450000\n", CE_TIMER_TOO_LONG, 1,
         "Timer period too long (max 32767 times cycle time); use a slower cycle time."},
        {"CTU Ca 40000\n", CE_CONSTANT_RANGE, 1, "Constant 40000 out of range: -32768 to 32767 inclusive."},
        {"ADD d 1 -40000\n", CE_CONSTANT_RANGE, 2, "Constant -40000 out of range: -32768 to 32767 inclusive."},
        {"GRT 40000 a\n", CE_CONSTANT_RANGE, 0, "Constant 40000 out of range: -32768 to 32767 inclusive."},
        {"MOVE d 32768\n", CE_CONSTANT_RANGE, 1, "Constant 32768 out of range: -32768 to 32767 inclusive."},
        {"MOVE 5 a\n", CE_MOVE_DESTINATION, 0, "Move instruction: '5' not a valid destination."},
        {"DIV -d a b\n", CE_MATH_DESTINATION, 0, "Math instruction: '-d' not a valid destination."},
        {"PIECEWISE_LINEAR d i 0\n", CE_PWL_EMPTY, NO_OPERAND,
         "Piecewise linear lookup table with zero elements!"},
        {"PIECEWISE_LINEAR d i 2 5 0 5 1\n", CE_PWL_NOT_INCREASING, NO_OPERAND,
         "x values in piecewise linear table must be strictly increasing."},
        {"FORMATTED_STRING (none) 2 92 113\n", CE_FORMAT_BAD_ESCAPE, NO_OPERAND, "Bad escape '\\q'"},
        {"FORMATTED_STRING (none) 2 92 120\n", CE_FORMAT_BAD_HEX, NO_OPERAND,
         "Bad escape: correct form is \\xAB."},
        {"FORMATTED_STRING (none) 2 92 51\n", CE_FORMAT_NO_VARIABLE, NO_OPERAND,
         "Variable is interpolated into formatted string, but none is specified."},
        {"FORMATTED_STRING v 4 92 51 92 50\n", CE_FORMAT_TWO_ESCAPES, NO_OPERAND,
         "Multiple escapes (\\0-9) present in format string, not allowed."},
        {"FORMATTED_STRING v 2 92 57\n", CE_FORMAT_BAD_INTERPOLATION, NO_OPERAND,
         "Bad escape sequence following \\; for a literal backslash, use \\\\"},
        {"CONTACTS Ta 0\n", CE_CONTACT_NO_TYPE, 0,
         "Contact 'Ta' has no type: a contact's name must begin with X, Y or R."},
        {"UART_SEND v\n", CE_UART_UNSUPPORTED, NO_OPERAND,
         "UART function used but not supported for this micro."},
        {"SET_PWM v 1000\n", CE_PWM_UNSUPPORTED, NO_OPERAND,
         "PWM function used but not supported for this micro."},
        {"COIL Ya-b 0 0 0\n", CE_C_NAME, NO_OPERAND,
         "Name 'Ya-b' can't be written to the C file: use only letters, digits and underscores."},
    };
    for (const CodedCase &k : cases) {
        SCOPED_TRACE(k.rung);
        // Each rung gets a Compilation of its own, so no report carries over from one case to the
        // next.
        Report r = CompileRung(k.rung);
        // The code, the operand and the text are checked apart, so a correct message raised at the
        // wrong operand still fails.
        EXPECT_EQ(k.code, r.code);
        EXPECT_EQ(k.operand, r.operand);
        EXPECT_EQ(RK_ERROR, r.kind);
        EXPECT_EQ(k.text, r.message);
    }
}

}  // namespace
