// Behaviour of the timer, counter, data-handling and analog-input elements: each program of
// the tables is compiled by varnel_compiler, built and run cycle by cycle, and must set its
// output bits and integer variables as the elements say. Timers count PLC cycles of 50000
// microseconds, so a delay of d microseconds counts d / 50000 - 1 cycles.
#include "behaviour.h"
#include "testutil.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <utility>

// Cycles given as runs: each pair repeats its cycle that many times, in order.
static std::vector<BehaviourCycle> Repeated(
    std::initializer_list<std::pair<int, BehaviourCycle>> runs) {
    std::vector<BehaviourCycle> cycles;
    for (const auto &run : runs) cycles.insert(cycles.end(), size_t(run.first), run.second);
    return cycles;
}

// Every rung line of a project starts at the left margin; element lines are indented for
// reading only.
static const BehaviourProgram TimerAndCounterPrograms[] = {
    // 100000 microseconds count one cycle: the output follows the input from the second
    // consecutive cycle with the input true; a false input clears the count.
    {"an on-delay timer of one cycle",
     R"(PROGRAM
RUNG
    CONTACTS Xa 0
    TON Tfast 100000
    COIL Ya 0 0 0
END
)",
     {"Xa"}, {"Ya"},
     {{"0", "0", "", "0"}, {"1", "0", "", "1"}, {"1", "1", "", "1"}, {"1", "1", "", "1"},
      {"0", "0", "", "0"}, {"1", "0", "", "1"}, {"0", "0", "", "0"}, {"1", "0", "", "1"},
      {"1", "1", "", "1"}},
     {}, {"Tfast"}},

    // One second counts 19 cycles: the output is first on in the 20th cycle.
    {"an on-delay timer of one second",
     R"(PROGRAM
RUNG
    CONTACTS Xa 0
    TON Tsec 1000000
    COIL Ya 0 0 0
END
)",
     {"Xa"}, {"Ya"},
     Repeated({{19, {"1", "0"}}, {2, {"1", "1"}}, {1, {"0", "0"}}, {1, {"1", "0"}}})},

    // 150000 microseconds count two cycles. Ta's input is true at start-up and its output
    // holds for two cycles after every drop; Tb's input is never true, so neither is its
    // output: its first execution presets the count to 2.
    {"turn-off delay timers",
     R"(PROGRAM
RUNG
    CONTACTS Xa 0
    TOF Ta 150000
    COIL Ya 0 0 0
END
RUNG
    CONTACTS Xb 0
    TOF Tb 150000
    COIL Yb 0 0 0
END
)",
     {"Xa", "Xb"}, {"Ya", "Yb"},
     {{"10", "10", "", "0 2"}, {"10", "10", "", "0 2"}, {"00", "10", "", "1 2"},
      {"00", "10", "", "2 2"}, {"00", "00", "", "2 2"}, {"00", "00", "", "2 2"},
      {"10", "10", "", "0 2"}, {"00", "10", "", "1 2"}, {"10", "10", "", "0 2"},
      {"00", "10", "", "1 2"}, {"00", "10", "", "2 2"}, {"00", "00", "", "2 2"}},
     {}, {"Ta", "Tb"}},

    // The retentive timer counts two true cycles, keeps its count while the input is false,
    // and stays on until the later rung's RES clears the count; RES passes its input on.
    {"a retentive timer and its reset",
     R"(PROGRAM
RUNG
    CONTACTS Xa 0
    RTO Tret 150000
    COIL Ya 0 0 0
END
RUNG
    CONTACTS Xr 0
    RES Tret
    COIL Yr 0 0 0
END
)",
     {"Xa", "Xr"}, {"Ya", "Yr"},
     {{"00", "00", "", "0"}, {"10", "00", "", "1"}, {"00", "00", "", "1"},
      {"10", "00", "", "2"}, {"10", "10", "", "2"}, {"00", "10", "", "2"},
      {"01", "11", "", "0"}, {"00", "00", "", "0"}, {"11", "01", "", "0"},
      {"10", "00", "", "1"}},
     {}, {"Tret"}},

    // Counters step once per rising edge, and their outputs (count >= max) do not depend on
    // the input: Cup with max 0 is on from the start, Cdown with max 0 is on until its first
    // edge takes it below 0, Cmax2 turns on at its second edge.
    {"up and down counters",
     R"(PROGRAM
RUNG
    CONTACTS Xa 0
    CTU Cup 0
    COIL Ya 0 0 0
END
RUNG
    CONTACTS Xb 0
    CTD Cdown 0
    COIL Yb 0 0 0
END
RUNG
    CONTACTS Xa 0
    CTU Cmax2 2
    COIL Yc 0 0 0
END
)",
     {"Xa", "Xb"}, {"Ya", "Yb", "Yc"},
     {{"00", "110", "", "0 0"}, {"11", "100", "", "1 -1"}, {"11", "100", "", "1 -1"},
      {"00", "100", "", "1 -1"}, {"11", "101", "", "2 -2"}, {"01", "101", "", "2 -2"},
      {"00", "101", "", "2 -2"}, {"01", "101", "", "2 -3"}},
     {}, {"Cup", "Cdown"}},

    // The circular counter passes its input on and counts 0 to max and round again.
    {"a circular counter with max 3",
     R"(PROGRAM
RUNG
    CONTACTS Xa 0
    CTC Ccirc 3
    COIL Ya 0 0 0
END
)",
     {"Xa"}, {"Ya"},
     {{"0", "0", "", "0"}, {"1", "1", "", "1"}, {"1", "1", "", "1"}, {"0", "0", "", "1"},
      {"1", "1", "", "2"}, {"0", "0", "", "2"}, {"1", "1", "", "3"}, {"0", "0", "", "3"},
      {"1", "1", "", "0"}, {"0", "0", "", "0"}, {"1", "1", "", "1"}},
     {}, {"Ccirc"}},

    // The count is seeded to 32765 in the first cycle only; after 32767 it goes back to 0.
    {"a circular counter with max 32767",
     R"(PROGRAM
RUNG
    CONTACTS Xa 0
    CTC Cbig 32767
    COIL Ya 0 0 0
END
)",
     {"Xa"}, {"Ya"},
     {{"0", "0", "32765", "32765"}, {"1", "1", "", "32766"}, {"0", "0", "", "32766"},
      {"1", "1", "", "32767"}, {"0", "0", "", "32767"}, {"1", "1", "", "0"},
      {"0", "0", "", "0"}, {"1", "1", "", "1"}},
     {"Cbig"}, {"Cbig"}},
};

TEST(ElementsBehaviour, TimersAndCounters) {
    for (const BehaviourProgram &p : TimerAndCounterPrograms) {
        SCOPED_TRACE(p.title);
        EXPECT_TRUE(RunsAsExpected(p));
    }
}

static const BehaviourProgram DataPrograms[] = {
    // Constants in either position, 16-bit wrap-around, division truncating towards zero.
    // Xa gates a MOVE and an ADD in series, which keep their destinations while it is off.
    {"moves and arithmetic",
     R"(PROGRAM
RUNG
    ADD sum a b
END
RUNG
    ADD sumk a 1
END
RUNG
    SUB diffk 10 a
END
RUNG
    SUB diff a b
END
RUNG
    MUL prod a b
END
RUNG
    MUL prodk 3 b
END
RUNG
    DIV quot a b
END
RUNG
    DIV quotk a 4
END
RUNG
    DIV quotk2 100 b
END
RUNG
    ADD both 30000 30000
END
RUNG
    CONTACTS Xa 0
    MOVE moved a
    ADD gated a b
END
RUNG
    MOVE chr 'A'
END
)",
     {"Xa"}, {},
     {{"1", "", "32767 1",
       "-32768 -32768 -32757 32766 32767 3 32767 8191 100 -5536 32767 -32768 65"},
      {"0", "", "-32768 1",
       "-32767 -32767 -32758 32767 -32768 3 -32768 -8192 100 -5536 32767 -32768 65"},
      {"1", "", "200 200", "400 201 -190 0 -25536 600 1 50 0 -5536 200 400 65"},
      {"0", "", "-7 2", "-5 -6 17 -9 -14 6 -3 -1 50 -5536 200 400 65"},
      {"1", "", "-7 -2", "-9 -6 17 -5 14 -6 3 -1 -50 -5536 -7 -9 65"}},
     {"a", "b"},
     {"sum", "sumk", "diffk", "diff", "prod", "prodk", "quot", "quotk", "quotk2", "both",
      "moved", "gated", "chr"}},

    // Each comparison drives one coil. Ygated's EQU sits behind Xa: with Xa off it stays
    // off although its operands are equal. Yself compares a variable with itself.
    {"comparisons",
     R"(PROGRAM
RUNG
    GEQ a b
    COIL Ygeq 0 0 0
END
RUNG
    GRT a b
    COIL Ygrt 0 0 0
END
RUNG
    LES a b
    COIL Yles 0 0 0
END
RUNG
    LEQ a b
    COIL Yleq 0 0 0
END
RUNG
    EQU a b
    COIL Yequ 0 0 0
END
RUNG
    NEQ a b
    COIL Yneq 0 0 0
END
RUNG
    GRT a 5
    COIL Ygrtk 0 0 0
END
RUNG
    LES -3 b
    COIL Ylesk 0 0 0
END
RUNG
    CONTACTS Xa 0
    EQU a b
    COIL Ygated 0 0 0
END
RUNG
    EQU a a
    COIL Yself 0 0 0
END
)",
     {"Xa"}, {"Ygeq", "Ygrt", "Yles", "Yleq", "Yequ", "Yneq", "Ygrtk", "Ylesk", "Ygated", "Yself"},
     {{"1", "1001100111", "3 3"}, {"0", "1001100101", "3 3"}, {"1", "1100011001", "7 -4"},
      {"1", "0011010101", "-4 7"}, {"0", "0011010101", "-32768 32767"},
      {"1", "1100010001", "5 -3"}},
     {"a", "b"}, {}},

    // Stage 0 is set from outside every cycle; each rising edge of Xa moves every value one
    // stage up and loses the highest.
    {"a shift register of four stages",
     R"(PROGRAM
RUNG
    CONTACTS Xa 0
    SHIFT_REGISTER reg 4
END
)",
     {"Xa"}, {},
     {{"0", "", "10", "10 0 0 0"}, {"1", "", "10", "10 10 0 0"}, {"1", "", "20", "20 10 0 0"},
      {"0", "", "30", "30 10 0 0"}, {"1", "", "30", "30 30 10 0"}, {"0", "", "40", "40 30 10 0"},
      {"1", "", "50", "50 50 30 10"}, {"0", "", "60", "60 50 30 10"},
      {"1", "", "70", "70 70 50 30"}},
     {"reg0"}, {"reg0", "reg1", "reg2", "reg3"}},

    // An index outside 0..2, or Xa off, leaves dest as it was.
    {"a look-up table",
     R"(PROGRAM
RUNG
    CONTACTS Xa 0
    LOOK_UP_TABLE dest idx 3 0 10 -7 32767
END
)",
     {"Xa"}, {},
     {{"1", "", "1", "-7"}, {"1", "", "-1", "-7"}, {"1", "", "3", "-7"}, {"1", "", "0", "10"},
      {"1", "", "2", "32767"}, {"1", "", "3", "32767"}, {"0", "", "0", "32767"},
      {"1", "", "32767", "32767"}, {"1", "", "-32768", "32767"}, {"1", "", "0", "10"}},
     {"idx"}, {"dest"}},

    // pdest: the points (0,0), (10,100), (20,150), gated by Xa; beyond the last x it keeps
    // its value, below the first it extrapolates. tdest: (0,0), (3,10), where the division
    // truncates towards zero (-100 / 3 = -33).
    {"piecewise linear tables",
     R"(PROGRAM
RUNG
    CONTACTS Xa 0
    PIECEWISE_LINEAR pdest pidx 3 0 0 10 100 20 150
END
RUNG
    PIECEWISE_LINEAR tdest pidx 2 0 0 3 10
END
)",
     {"Xa"}, {},
     {{"1", "", "5", "50 0"}, {"1", "", "15", "125 0"}, {"1", "", "25", "125 0"},
      {"1", "", "-10", "-100 -33"}, {"1", "", "10", "100 -33"}, {"1", "", "20", "150 -33"},
      {"1", "", "21", "150 -33"}, {"1", "", "0", "0 0"}, {"1", "", "13", "115 0"},
      {"1", "", "1", "10 3"}, {"1", "", "-1", "-10 -3"}, {"1", "", "2", "20 6"},
      {"1", "", "3", "30 10"}, {"0", "", "5", "30 10"}},
     {"pidx"}, {"pdest", "tdest"}},

    // A segment that ends at 32767 takes every index up to the largest 16-bit value.
    {"a piecewise table whose last x is 32767",
     R"(PROGRAM
RUNG
    PIECEWISE_LINEAR edest eidx 2 32760 0 32767 7
END
)",
     {}, {},
     {{"", "", "32767", "7"}, {"", "", "32763", "3"}, {"", "", "32760", "0"},
      {"", "", "32766", "6"}},
     {"eidx"}, {"edest"}},

    // x := table[x] and y := f(y) must use the value from before the element: a table that
    // compared its entries with the half-written x would give 0 for x = 0, and the piecewise
    // table 75 for y = 5. The last two cycles leave x and y as the previous cycle left them.
    {"a look-up table and a piecewise table remapping in place",
     R"(PROGRAM
RUNG
    LOOK_UP_TABLE x x 4 0 2 3 0 1
END
RUNG
    PIECEWISE_LINEAR y y 3 0 0 10 100 20 150
END
)",
     {}, {},
     {{"", "", "0 0", "2 0"}, {"", "", "1 5", "3 50"}, {"", "", "2 15", "0 125"},
      {"", "", "3 -10", "1 -100"}, {"", "", "4 25", "4 25"}, {"", "", "-1 10", "-1 100"},
      {"", "", "3 20", "1 150"}, {"", "", "", "3 150"}, {"", "", "", "1 150"}},
     {"x", "y"}, {"x", "y"}},
};

TEST(ElementsBehaviour, DataHandling) {
    for (const BehaviourProgram &p : DataPrograms) {
        SCOPED_TRACE(p.title);
        EXPECT_TRUE(RunsAsExpected(p));
    }
}

// The analog reading is skipped in the C file, and Avolts keeps whatever it holds; the
// power passes through READ_ADC to the coil.
static const char AdcProject[] = R"(PROGRAM
RUNG
    CONTACTS Xa 0
    READ_ADC Avolts
    COIL Ya 0 0 0
END
)";

TEST(ElementsBehaviour, AnalogInputIsSkippedAndTheRungStillRuns) {
    std::string dir = MakeTempDir();
    WriteFile(dir + "/prog.ld", AdcProject);
    RunResult r = RunCompiler(dir, {"prog.ld"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("Compiling ladder program to ANSI C...compile error ('ladder.c'): \n"
                            "ANSI C target does not support peripherals (UART, PWM, ADC, "
                            "EEPROM). Skipping that instruction.\nDONE!\n\n"),
              std::string::npos)
        << r.output;
    std::filesystem::remove_all(dir);
    EXPECT_TRUE(RunsAsExpected({"an analog input beside a contact and a coil", AdcProject,
                                {"Xa"}, {"Ya"},
                                {{"0", "0", "", "0"}, {"1", "1", "", "0"}, {"0", "0", "", "0"}},
                                {}, {"Avolts"}}));
}

// The runner must set an integer only when a cycle gives values, and name the cycle and
// the variable that differed.
TEST(ElementsBehaviour, RunnerReportsTheFirstWrongInteger) {
    BehaviourProgram p{"an analog input", AdcProject, {"Xa"}, {"Ya"},
                       {{"0", "0", "5", "5"}, {"1", "1", "", "5"}, {"0", "0", "-3", "7"}},
                       {"Avolts"}, {"Avolts"}};
    ::testing::AssertionResult r = RunsAsExpected(p);
    ASSERT_FALSE(r);
    std::string message = r.message();
    EXPECT_NE(message.find("cycle 3 (Xa=0 Avolts=-3): Avolts expected 7, got -3; "
                           "expected Ya=0 Avolts=7, got Ya=0 Avolts=-3"),
              std::string::npos)
        << message;
    size_t dir = message.find("(in /tmp/");  // a failing run keeps its folder; drop it
    if (dir != std::string::npos)
        std::filesystem::remove_all(message.substr(dir + 4, message.find(')', dir) - dir - 4));
}
