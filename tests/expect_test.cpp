// Expectations in time and named tests (docs/stimulus.md, docs/testing.md), against traces
// worked out by hand: a program whose output follows its input each scan (Yb := Xa, and
// out := in), driven cycle by cycle from a pattern, and each form of a ?NAME cell passing and
// failing at the edges of its window, with the text a failure prints. Then the cells the
// reader refuses, and the named tests' rules: fresh starts, continued tests, --filter.
#include "simfixture.h"
#include "testutil.h"

#include "sim/stimulus.h"
#include "sim/testrun.h"
#include "tool/project.h"

#include <gtest/gtest.h>

namespace {

const char Project[] =
    "LADDER PROJECT\n\nPROGRAM\n"
    "RUNG\n    CONTACTS Xa 0\n    COIL Yb 0 0 0\nEND\n"
    "RUNG\n    MOVE out in\nEND\n"
    "RUNG\n    CONTACTS Xa 0\n    CTU Cn 100\nEND\n";

// The project's simulator program, built once.
const SimProgram &Program() {
    static SimFixture f(Project);
    return f.program;
}

// The tests of a stimulus text, run quietly.
FileResult RunText(const std::string &text, const std::vector<std::string> &filters = {}) {
    Stimulus s;
    LocatedError error;
    FileResult r;
    if (!ParseStimulus("t.csv", text, Program(), &s, &error)) {
        ADD_FAILURE() << "refused: " << error.place.line << ":" << error.place.column << ": " << error.message;
        return r;
    }
    RunOptions o;
    o.print = false;
    o.filters = filters;
    RunStimulusTests(Program(), nullptr, s, true, o, &r);
    return r;
}

std::vector<std::string> FailureTexts(const FileResult &r) {
    std::vector<std::string> out;
    for (const TestResult &t : r.tests)
        for (const TestFailure &f : t.failures) out.push_back(ExpectationWhere(f.e) + ": " + ExpectationText(f.e));
    return out;
}

// A stimulus driving Xa from a pattern of bits, a row a cycle, with expectation cells on Yb
// at some of those rows.
struct BitCase {
    const char *pattern;  // Xa, and so Yb, in cycles 0, 1, 2, ...
    std::vector<std::pair<int, std::string>> cells;  // row's cycle, ?Yb cell
    std::vector<std::string> failures;               // empty: every expectation passes
};

// The trace 00111000: Yb rises in the scan of cycle 2 and falls in the scan of cycle 5.
const BitCase BitCases[] = {
    {"00111000", {{2, "1"}}, {}},
    {"00111000", {{1, "1"}}, {"cycle 1: Yb is 0, expected 1"}},
    // within N: cycles c through c + N; the last cycle of the window counts.
    {"00111000", {{0, "1 within 2"}}, {}},
    {"00111000", {{0, "1 within 1"}}, {"cycles 0-1: Yb never became 1 (expected within 1)"}},
    {"00111000", {{0, "1 within 100ms"}}, {}},
    {"00111000", {{0, "1 within 50ms"}}, {"cycles 0-1: Yb never became 1 (expected within 50ms)"}},
    // A window past the stimulus's last row: the run goes on to its end.
    {"00111000", {{6, "1 within 3"}}, {"cycles 6-9: Yb never became 1 (expected within 3)"}},
    // for N: cycles c through c + N - 1.
    {"00111000", {{2, "1 for 3"}}, {}},
    {"00111000", {{2, "1 for 4"}}, {"cycles 2-5: Yb was 0 at cycle 5 (expected 1 for 4)"}},
    {"00111000", {{1, "1 for 2"}}, {"cycles 1-2: Yb was 0 at cycle 1 (expected 1 for 2)"}},
    // until C: cycles c through C - 1.
    {"00111000", {{2, "1 until 5"}}, {}},
    {"00111000", {{2, "1 until 6"}}, {"cycles 2-5: Yb was 0 at cycle 5 (expected 1 until 6)"}},
    {"00111000", {{2, "1 until 250ms"}}, {}},
    // rise and fall within N: the edge may come in the row's own cycle (from the cycle before).
    {"00111000", {{0, "rise within 2"}}, {}},
    {"00111000", {{2, "rise within 1"}}, {}},
    {"00111000", {{0, "rise within 1"}}, {"cycles 0-1: Yb never rose (expected a rise within 1; it stayed 0)"}},
    {"00111000", {{3, "rise within 3"}},
     {"cycles 3-6: Yb never rose (expected a rise within 3; it fell at cycle 5 and stayed 0)"}},
    {"00111000", {{2, "fall within 3"}}, {}},
    {"00111000", {{2, "fall within 2"}}, {"cycles 2-4: Yb never fell (expected a fall within 2; it rose at cycle 2 and stayed 1)"}},
    {"00111000", {{3, "fall within 1"}}, {"cycles 3-4: Yb never fell (expected a fall within 1; it stayed 1)"}},
    // never and always: to the column's next cell (exclusive) or the run's end.
    {"00111000", {{0, "never 1"}, {2, "*"}}, {}},
    {"00111000", {{0, "never 1"}}, {"cycles 0-2: Yb became 1 at cycle 2 (expected never 1 from cycle 0)"}},
    {"00111000", {{5, "never 1"}}, {}},
    {"00111000", {{2, "always 1"}, {5, "0"}}, {}},
    {"00111000", {{2, "always 1"}, {6, "0"}}, {"cycles 2-5: Yb was 0 at cycle 5 (expected always 1 from cycle 2)"}},
    {"00111000", {{2, "always true"}, {5, "*"}}, {}},
    // Windows in one column overlap, each checked on its own.
    {"00111000", {{0, "0 for 2"}, {1, "1 within 3"}}, {}},
    {"00111000", {{0, "1 within 4"}, {1, "0 for 3"}}, {"cycles 1-3: Yb was 1 at cycle 2 (expected 0 for 3)"}},
    // '*' is no expectation, and ends an open never.
    {"00111000", {{3, "*"}}, {}},
};

std::string BitStimulus(const BitCase &c) {
    std::string text = "cycle,Xa,?Yb\n";
    for (int i = 0; c.pattern[i]; i++) {
        text += std::to_string(i) + "," + c.pattern[i] + ",";
        for (const auto &cell : c.cells)
            if (cell.first == i) text += cell.second;
        text += "\n";
    }
    return text;
}

TEST(Expectations, BitWindowsOnAHandWorkedTrace) {
    for (const BitCase &c : BitCases) {
        std::string text = BitStimulus(c);
        SCOPED_TRACE(text);
        FileResult r = RunText(text);
        EXPECT_EQ(c.failures, FailureTexts(r));
        EXPECT_EQ(int(c.failures.size()), r.failed);
    }
}

// out follows in, which the rows set: 0 1 2 3 4 5 6 7 in cycles 0 to 7.
struct IntCase {
    int cycle;
    const char *cell;
    const char *failure;  // "" when it passes
};

const IntCase IntCases[] = {
    {2, "2..3", ""},
    {4, "2..3", "cycle 4: out is 4, expected 2..3"},
    {3, "3..5 for 3", ""},
    {4, "3..5 for 3", "cycles 4-6: out was 6 at cycle 6 (expected 3..5 for 3)"},
    {3, "5 within 2", ""},
    {3, "7 within 2", "cycles 3-5: out never became 7 (expected within 2; it was 3 to 5)"},
    {3, "9..12 within 2", "cycles 3-5: out never reached 9..12 (expected within 2; it was 3 to 5)"},
    {1, "always 1..7", ""},
    {0, "always 1..7", "cycle 0: out was 0 at cycle 0 (expected always 1..7 from cycle 0)"},
    {0, "never 6", "cycles 0-6: out became 6 at cycle 6 (expected never 6 from cycle 0)"},
    {2, "-32768..32767 until 8", ""},
};

TEST(Expectations, IntegerWindowsAndRanges) {
    for (const IntCase &c : IntCases) {
        std::string text = "cycle,in,?out\n";
        for (int i = 0; i < 8; i++) text += std::to_string(i) + "," + std::to_string(i) + "," + (i == c.cycle ? c.cell : "") + "\n";
        SCOPED_TRACE(text);
        FileResult r = RunText(text);
        std::vector<std::string> expected;
        if (*c.failure) expected.push_back(c.failure);
        EXPECT_EQ(expected, FailureTexts(r));
    }
}

struct RefusedCell {
    const char *column, *cell;
    int column_;
    const char *message;
};

// The cells the reader refuses, at the cell (column 5 of "0,0,CELL").
const RefusedCell RefusedCells[] = {
    {"?Yb", "1 wihtin 3", 5,
     "'1 wihtin 3' is no expectation for 'Yb': write V, V within N, V for N, V until C, rise within N, fall within "
     "N, never V, always V or * (N and C in cycles, or times such as 250ms)"},
    {"?out", "1 2", 5,
     "'1 2' is no expectation for 'out': write V or A..B, then optionally within N, for N or until C; or never V, "
     "always V or * (N and C in cycles, or times such as 250ms)"},
    {"?Yb", "0..1", 5, "a range such as '0..1' is for integers, and 'Yb' is a bit"},
    {"?out", "5..2", 5, "the range 5..2 holds no value: write the lower bound first"},
    {"?out", "1..x", 5, "'x' is no value for the integer 'out': write a whole number from -32768 to 32767"},
    {"?out", "rise within 2", 5, "rise and fall are for bits, and 'out' is an integer"},
    {"?Yb", "rise for 2", 5,
     "'rise for 2' is no expectation for 'Yb': write V, V within N, V for N, V until C, rise within N, fall within "
     "N, never V, always V or * (N and C in cycles, or times such as 250ms)"},
    {"?Yb", "2 within 3", 5, "'2' is no value for the bit 'Yb': write 0, 1, false or true"},
    {"?Yb", "1 within 0", 5, "a window of 0 cycles checks nothing: N is 1 or more"},
    {"?Yb", "1 for 70ms", 5, "the time '70ms' is no whole number of 50 ms cycles"},
    {"?Yb", "1 for 3", 5, ""},  // accepted
    {"?Yb", "1 until 0", 5,
     "until 0 ends before it begins: this row is cycle 0, and the expectation holds from it up to, not including, "
     "cycle or time C"},
    {"?Yb", "1 within 2147483647", 5, ""},
    {"?Yb", "1 within 2147483648", 5, "'2147483648' is too long for a run: at most 2147483647 cycles"},
    {"?Yb", "never", 5,
     "'never' is no expectation for 'Yb': write V, V within N, V for N, V until C, rise within N, fall within N, "
     "never V, always V or * (N and C in cycles, or times such as 250ms)"},
    {"!Yb", "*", 5, "'*' is no value for the bit 'Yb': write 0, 1, false or true"},
};

TEST(Expectations, CellsTheReaderRefuses) {
    for (const RefusedCell &c : RefusedCells) {
        std::string text = std::string("cycle,Xa,") + c.column + "\n0,0," + c.cell + "\n";
        SCOPED_TRACE(text);
        Stimulus s;
        LocatedError e;
        bool ok = ParseStimulus("t.csv", text, Program(), &s, &e);
        EXPECT_EQ(*c.message == 0, ok) << e.message;
        if (*c.message == 0) continue;
        EXPECT_EQ(2, e.place.line);
        EXPECT_EQ(c.column_, e.place.column);
        EXPECT_EQ(c.message, e.message);
    }
    Stimulus s;
    LocatedError e;
    EXPECT_FALSE(ParseStimulus("t.csv", "cycle,?Yb\n2147483640,1 for 9\n", Program(), &s, &e));
    EXPECT_EQ("this window runs past cycle 2147483647, the longest run", e.message);
}

// Named tests: each runs from a fresh start with its cycles from 0, unless it continues.
TEST(Expectations, NamedTestsRunFromAFreshStartUnlessTheyContinue) {
    const std::string text =
        "# test: counts\n"
        "cycle,Xa,?Cn\n"
        "0,1,1\n1,0,\n2,1,2\n"
        "# test: fresh\n"
        "0,1,1\n"                // a fresh machine: the count starts again
        "# test: goes on\n"
        "# continue\n"
        "1,0,1\n2,1,2 for 2\n";  // on the same count of cycles, from the test before
    FileResult r = RunText(text);
    ASSERT_EQ(3u, r.tests.size());
    EXPECT_EQ(std::vector<std::string>{}, FailureTexts(r));
    EXPECT_EQ("counts", r.tests[0].name);
    EXPECT_EQ(1, r.tests[0].line);
    EXPECT_EQ(2, r.tests[0].passed);
    EXPECT_EQ(0, r.tests[1].firstCycle);
    EXPECT_EQ(0, r.tests[1].lastCycle);
    EXPECT_EQ(1, r.tests[2].firstCycle);
    EXPECT_EQ(3, r.tests[2].lastCycle);  // its for window's end
    EXPECT_EQ(2, r.tests[2].passed);

    // --filter: a continued test still runs the rows of the tests it continues, unchecked.
    FileResult only = RunText(text, {"goes*"});
    ASSERT_EQ(1u, only.tests.size());
    EXPECT_EQ("goes on", only.tests[0].name);
    EXPECT_EQ(2, only.passed);
    EXPECT_EQ(0, only.failed);
    EXPECT_EQ(1u, RunText(text, {"f?esh"}).tests.size());
    EXPECT_EQ(0u, RunText(text, {"nothing"}).tests.size());
    EXPECT_EQ(2u, RunText(text, {"counts", "fresh"}).tests.size());
}

const RefusedCell RefusedTests[] = {
    {"", "cycle,Xa\n0,1\n# test: late\n1,0\n", 3,
     "'# test: late' follows rows that belong to no test: in a file of named tests, a '# test: NAME' line comes "
     "before the first row"},
    {"", "# test: a\ncycle,Xa\n0,1\n# test: a\n", 4, "test 'a' is there twice (first at line 1)"},
    {"", "# test:\ncycle,Xa\n", 1, "this test has no name: write '# test: NAME'"},
    {"", "# test: a\n# continue\ncycle,Xa\n", 2, "the first test has no test before it to continue"},
    {"", "# test: a\ncycle,Xa\n0,1\n# continue\n", 4,
     "'# continue' belongs right after a '# test: NAME' line, before the test's rows: it makes that test go on from "
     "the one before"},
    {"", "# test: a\ncycle,Xa\n3,1\n# test: b\n# continue\n2,0\n", 6,
     "cycle 2 comes after cycle 3 (line 3): the rows' cycles must increase"},
    {"", "# test: a\ncycle,Xa\n3,1\n#  TEST:  b  \n2,0\n", 0, ""},  // a fresh test counts from 0
};

TEST(Expectations, NamedTestLinesTheReaderRefuses) {
    for (const RefusedCell &c : RefusedTests) {
        SCOPED_TRACE(c.cell);
        Stimulus s;
        LocatedError e;
        bool ok = ParseStimulus("t.csv", c.cell, Program(), &s, &e);
        EXPECT_EQ(*c.message == 0, ok) << e.message;
        if (ok) {
            EXPECT_EQ("b", s.tests.back().name);
            continue;
        }
        EXPECT_EQ(c.column_, e.place.line);
        EXPECT_EQ(c.message, e.message);
    }
}

}  // namespace
