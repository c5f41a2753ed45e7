// `varnel prove`: the property language's errors at their place, the examples' interlocks
// proved, a seeded fault in each (a contact made normally open) refuted with a counterexample
// that `varnel test` and `varnel sim` then run, divisions by zero and wraps of --faults, and
// the counterexample file's safety. The verdicts below were worked out from the programs.
#include "prove/replay.h"
#include "sim/cli.h"
#include "testutil.h"

#include <gtest/gtest.h>

namespace {

const std::string Root = std::string(VARNEL_TESTS_DIR) + "/..";

// The simulator's program of a project, loaded in-process.
struct Loaded {
    SimProject sim;
    explicit Loaded(const std::string &path) {
        EXPECT_EQ(LoadSimProject(path, SimOptions{}, &sim), 0);
    }
};

struct ParseCase {
    const char *text;
    const char *error;  // "LINE:COL: message", or null when the text parses
};

TEST(ProveProps, ErrorsAtTheirPlace) {
    static const ParseCase cases[] = {
        {"never a: Ymotor & !Xstop", nullptr},
        {"# comment\n\nalways b: prev(prev(Ymotor)) | rise(Xstart) -> fall(Xstop) # trailing\nassume !(Xstart & Xstop)", nullptr},
        {"always r: Xstart -> within 3: Ymotor", nullptr},
        {"never a Ymotor", "1:9: expected ':' after the property's name"},
        {"sometimes a: Ymotor", "1:1: expected 'never', 'always' or 'assume' at the start of the line"},
        {"never a: Ymotr", "1:10: unknown name 'Ymotr'; did you mean 'Ymotor'?"},
        {"never a: Ymotor + 1 > 0", "1:10: 'Ymotor' is a bit, but '+' takes an integer"},
        {"never a: Ymotor == 1", "1:17: '==' compares a bit with an integer: compare bits with bits, integers with integers"},
        {"never a: !3", "1:11: this is an integer, but '!' takes a condition"},
        {"never a: (Ymotor", "1:17: expected ')' to close the parenthesis"},
        {"never a: Ymotor &", "1:18: the expression ends too early"},
        {"never a: Ymotor @ Ylamp", "1:17: unexpected character '@'"},
        {"never a: Ymotor \x01\xc3", "1:17: unexpected character '\\x01'"},
        {"never a: \xc3\xa9t\xc3\xa9", "1:10: unexpected character '\\xc3'"},
        {"never a: Ymotor\r\nnever b: Ylamp\r\n", nullptr},
        {"always r: Xstart -> within 1001: Ymotor", "1:28: expected the number of scans, 0 to 1000, after 'within'"},
        {"never r: Xstart -> within 2: Ymotor", "1:17: '-> within' makes a response, which takes 'always': write 'always r: ...'"},
        {"never a: Ymotor\nnever a: Ylamp", "2:7: a property named 'a' is already on line 1"},
        {"never never: Ymotor", "1:7: expected the property's name"},
        {"never a: 1 < 2 < 3", "1:16: comparisons do not chain: write 'a < b & b < c'"},
        {"never a: 99999999999 > 1", "1:10: '99999999999' is not a number from 0 to 2147483647"},
        {"never a: prev Ymotor", "1:15: expected '(' after the function's name"},
        {"never a: rise(1)", "1:15: this is an integer, but rise() takes a condition"},
        {"assume Xstart", "0:0: no property: write a line such as 'never both: Yfwd & Yrev'"},
    };
    Loaded p(Root + "/examples/motor_latch.ld");
    for (const ParseCase &c : cases) {
        PropFile file;
        PropError error;
        bool ok = ParseProps("p.txt", c.text, p.sim.program, &file, &error);
        std::string got = ok ? "" : std::to_string(error.line) + ":" + std::to_string(error.column) + ": " + error.message;
        EXPECT_EQ(c.error ? c.error : "", got) << c.text;
    }
}

TEST(ProveProps, NestingAndLengthAreBounded) {
    Loaded p(Root + "/examples/motor_latch.ld");
    PropFile file;
    PropError error;
    EXPECT_FALSE(ParseProps("p.txt", "never a: " + std::string(200, '(') + "Ymotor", p.sim.program, &file, &error));
    EXPECT_TRUE(Contains(error.message, "nested too deep")) << error.message;
    std::string sum = "never a: 0";
    for (int i = 0; i < 5000; i++) sum += " + 1";
    EXPECT_FALSE(ParseProps("p.txt", sum + " > 0", p.sim.program, &file, &error));
    EXPECT_TRUE(Contains(error.message, "too long")) << error.message;
}

// prev() before the first scan is the power-up 0, and a property's sums do not wrap.
TEST(ProveProps, EvaluationIsExact) {
    Loaded p(Root + "/tests/prove/wrap.ld");
    PropFile file;
    PropError error;
    ASSERT_TRUE(ParseProps("p.txt", "never a: s + 1 > s & prev(prev(s)) == 0 & rise(Ydone) & !fall(Ydone)",
                           p.sim.program, &file, &error)) << error.message;
    SimVar s, done;
    ASSERT_TRUE(FindSimVar(p.sim.program, "s", &s) && FindSimVar(p.sim.program, "Ydone", &done));
    std::vector<uint8_t> bits(size_t(p.sim.program.numBits), 0);
    std::vector<int16_t> ints(size_t(p.sim.program.numInts), 0);
    ints[size_t(s.slot)] = 32767;
    bits[size_t(done.slot)] = 1;
    EXPECT_EQ(EvalExpr(file, file.props[0].expr, {{&bits, &ints}}), 1);
    EXPECT_EQ(ExprDepth(file, file.props[0].expr), 2);
}

struct Proof {
    const char *project;
    const char *props;
    std::vector<std::string> extra;
    std::string out;  // standard output, whole
};

// The examples' properties, every one proved by k-induction.
TEST(Prove, ExamplesAreProved) {
    static const Proof proofs[] = {
        {"examples/star_delta.ld", "examples/star_delta_props.txt", {},
         "examples/star_delta_props.txt:3:1: never together: proved\n"
         "examples/star_delta_props.txt:4:1: always stopped: proved\n"
         "examples/star_delta_props.txt:5:1: always deltaruns: proved\n"
         "examples/star_delta_props.txt:6:1: always starts: proved\n"
         "4 proved, 0 held, 0 failed, 0 unknown\n"},
        {"examples/motor_latch.ld", "examples/motor_latch_props.txt", {},
         "examples/motor_latch_props.txt:3:1: always stopwins: proved\n"
         "examples/motor_latch_props.txt:4:1: always overloadwins: proved\n"
         "examples/motor_latch_props.txt:5:1: always starts: proved\n"
         "examples/motor_latch_props.txt:6:1: always latches: proved\n"
         "4 proved, 0 held, 0 failed, 0 unknown\n"},
        {"examples/press_zone.ld", "examples/press_zone_props.txt", {},
         "examples/press_zone_props.txt:3:1: never estopped: proved\n"
         "examples/press_zone_props.txt:4:1: always twohands: proved\n"
         "examples/press_zone_props.txt:5:1: always remembers: proved\n"
         "examples/press_zone_props.txt:6:1: always shows: proved\n"
         "4 proved, 0 held, 0 failed, 0 unknown\n"},
        {"examples/push_toggle.ld", "examples/push_toggle_props.txt", {},
         "examples/push_toggle_props.txt:3:1: always flips: proved\n"
         "examples/push_toggle_props.txt:4:1: always holds: proved\n"
         "examples/push_toggle_props.txt:5:1: always pulses: proved\n"
         "3 proved, 0 held, 0 failed, 0 unknown\n"},
        // The count's bound is what closes "runsfull"; the counter itself can count past 32767
        // in a long enough run, which no depth of 20 reaches.
        {"examples/conveyor_count.ld", "examples/conveyor_count_props.txt", {"--faults"},
         "examples/conveyor_count_props.txt:3:1: never runsfull: proved\n"
         "examples/conveyor_count_props.txt:4:1: always lamp: proved\n"
         "examples/conveyor_count_props.txt:5:1: always paused: proved\n"
         "examples/conveyor_count.ld:9:5: no wrap round in CTU Cboxes 10: holds for 20 scans\n"
         "examples/conveyor_count.ld:15:5: no wrap round in TON Tpause 5000000: proved\n"
         "4 proved, 1 held, 0 failed, 0 unknown, 0 warnings\n"},
    };
    for (const Proof &p : proofs) {
        std::vector<std::string> args = {"prove", p.project, p.props};
        args.insert(args.end(), p.extra.begin(), p.extra.end());
        ToolRun run = RunVarnel(Root, args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, p.out);
    }
}

struct Refutation {
    const char *fault;      // the example with one contact made normally open
    const char *props;
    const char *depth;
    std::string verdict;    // the failing property's line
    int expectations;       // the ? cells of the counterexample
};

// Each seeded fault is refuted; the counterexample is a stimulus that varnel test passes
// (its expectations are the values that break the property) and that draw shows.
TEST(Prove, SeededFaultsAreRefutedAndReplay) {
    static const Refutation refutations[] = {
        // Xstop's contact is normally open: start and stop together run the motor.
        {"motor_latch_fault", "motor_latch_props.txt", "20", "motor_latch_props.txt:3:1: always stopwins: fails after 1 scan\n", 2},
        // The emergency stop's contact closes the zone where it should open it.
        {"press_zone_fault", "press_zone_props.txt", "20", "press_zone_props.txt:3:1: never estopped: fails after 1 scan\n", 2},
        // Delta does not wait for star to drop: Xjog holds star in when the 5 s (100 scans)
        // are over and delta pulls in with it.
        {"star_delta_fault", "star_delta_props.txt", "110", "star_delta_props.txt:3:1: never together: fails after 100 scans\n", 2},
    };
    for (const Refutation &r : refutations) {
        TestFolder dir;
        std::string project = std::string(r.fault) + ".ld";
        WriteFile(dir / project, ReadFile(Root + "/tests/prove/" + project));
        WriteFile(dir / r.props, ReadFile(Root + "/examples/" + r.props));
        ToolRun run = RunVarnel(dir.dir, {"prove", project, r.props, "--depth", r.depth, "--counterexample", "cex.csv"});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_TRUE(Contains(run.out, r.verdict)) << run.out;
        EXPECT_TRUE(Contains(run.out, "  counterexample (replayed by the simulator): cex.csv\n")) << run.out;
        ToolRun test = RunVarnel(dir.dir, {"test", project, "cex.csv"});
        EXPECT_EQ(test.status, 0) << test.out << test.err;
        EXPECT_EQ(test.out, "tests: 1 passed, 0 failed\nexpectations: " + std::to_string(r.expectations) + " passed, 0 failed\n");
        ToolRun sim = RunVarnel(dir.dir, {"sim", project, "--stimulus", "cex.csv", "--trace", "t.csv"});
        EXPECT_EQ(sim.status, 0) << sim.err;
        ToolRun draw = RunVarnel(dir.dir, {"draw", project, "-o", "path.svg", "--trace", "t.csv"});
        EXPECT_EQ(draw.status, 0) << draw.err;
    }
}

// Start and stop pressed in the first scan: the quietest inputs that break the property.
TEST(Prove, CounterexampleIsTheStimulusOfTheViolation) {
    TestFolder dir;
    WriteFile(dir / "m.ld", ReadFile(Root + "/tests/prove/motor_latch_fault.ld"));
    WriteFile(dir / "p.txt", "always stopwins: Xstop -> !Ymotor\n");
    ToolRun run = RunVarnel(dir.dir, {"prove", "m.ld", "p.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "p.txt:1:1: always stopwins: fails after 1 scan\n"
              "  counterexample (replayed by the simulator):\n"
              "    # varnel prove: counterexample to p.txt:1:1: always stopwins\n"
              "    cycle,Xoverload,Xstart,Xstop,?Xstop,?Ymotor\n"
              "    0,0,1,1,1,1\n"
              "0 proved, 0 held, 1 failed, 0 unknown\n");
}

// A response's violation spans its window: the trigger's scan and the scan after it. Stop
// and overload in scan 1, the overload held in scan 2: the lamp stays on in both.
TEST(Prove, ResponseCounterexampleExpectsEachScanOfTheWindow) {
    TestFolder dir;
    WriteFile(dir / "m.ld", ReadFile(Root + "/examples/motor_latch.ld"));
    WriteFile(dir / "p.txt", "always dark: Xstop -> within 1: !Ymotor & !Ylamp\n");
    ToolRun run = RunVarnel(dir.dir, {"prove", "m.ld", "p.txt", "--counterexample", "cex.csv"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.out, "p.txt:1:1: always dark: fails after 2 scans\n")) << run.out;
    EXPECT_EQ(ReadFile(dir / "cex.csv"),
              "# varnel prove: counterexample to p.txt:1:1: always dark\n"
              "cycle,Xoverload,Xstart,Xstop,?Xstop,?Ymotor,?Ylamp\n"
              "0,1,0,1,1,0,1\n"
              "1,1,0,0,,0,1\n");
    EXPECT_EQ(RunVarnel(dir.dir, {"test", "m.ld", "cex.csv"}).out, "tests: 1 passed, 0 failed\nexpectations: 5 passed, 0 failed\n");
}

TEST(Prove, DivisionByZeroIsFoundAtItsElement) {
    TestFolder dir;
    WriteFile(dir / "d.ld", ReadFile(Root + "/tests/prove/divide.ld"));
    WriteFile(dir / "p.txt", "never q0: q == 0 & d != 0\n");
    ToolRun run = RunVarnel(dir.dir, {"prove", "d.ld", "p.txt", "--faults", "--counterexample", "cex.csv"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "p.txt:1:1: never q0: proved\n"
              "d.ld:14:5: no division by zero in DIV q 100 d: proved\n"
              "d.ld:14:5: no wrap round in DIV q 100 d: proved\n"
              "d.ld:18:5: no division by zero in DIV r 100 d: fails after 1 scan\n"
              "  counterexample (replayed by the simulator): cex.csv\n"
              "d.ld:18:5: no wrap round in DIV r 100 d: proved\n"
              "4 proved, 0 held, 1 failed, 0 unknown, 0 warnings\n");
    EXPECT_EQ(ReadFile(dir / "cex.csv"),
              "# varnel prove: counterexample to d.ld:18:5: no division by zero in DIV r 100 d\n"
              "cycle,Xa,Xb,Xc\n"
              "0,0,0,1\n");
    ToolRun sim = RunVarnel(dir.dir, {"sim", "d.ld", "--stimulus", "cex.csv"});
    EXPECT_EQ(sim.status, 1);
    EXPECT_TRUE(Contains(sim.err, "d.ld:18:15: error: cycle 0: division by zero in DIV r 100 d: d is 0")) << sim.err;
}

// The assumptions decide which runs count for every goal, also for a division whose own
// operands do not read them: Xb may divide by zero only once Ra (Xa of the scan before) is on.
TEST(Prove, DivisionHonoursTheAssumptions) {
    TestFolder dir;
    WriteFile(dir / "d.ld", "LADDER PROJECT\n\nPROGRAM\nRUNG\n    CONTACTS Xa 0\n    COIL Ra 0 0 0\nEND\n"
                            "RUNG\n    CONTACTS Xb 0\n    DIV r 100 d\nEND\n");
    WriteFile(dir / "p.txt", "assume Ra | !Xb\nalways t: true\n");
    ToolRun run = RunVarnel(dir.dir, {"prove", "d.ld", "p.txt", "--faults", "--counterexample", "cex.csv"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.out, "d.ld:10:5: no division by zero in DIV r 100 d: fails after 2 scans\n")) << run.out;
    EXPECT_EQ(ReadFile(dir / "cex.csv"), "# varnel prove: counterexample to d.ld:10:5: no division by zero in DIV r 100 d\n"
                                         "cycle,Xa,Xb\n0,1,0\n1,0,1\n");
}

// A wrap is a warning: the run still succeeds. 32 additions of 1000 reach 32000; the 33rd wraps.
TEST(Prove, WrapIsAWarning) {
    TestFolder dir;
    WriteFile(dir / "w.ld", ReadFile(Root + "/tests/prove/wrap.ld"));
    WriteFile(dir / "p.txt", "always done: Ydone == (Cpresses >= 5)\n");
    ToolRun run = RunVarnel(dir.dir, {"prove", "w.ld", "p.txt", "--faults", "--depth", "40", "--counterexample", "cex.csv"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, "p.txt:1:1: always done: proved\n")) << run.out;
    EXPECT_TRUE(Contains(run.out, "w.ld:5:5: no wrap round in ADD s s 1000: warning: fails after 33 scans\n")) << run.out;
    EXPECT_TRUE(Contains(run.out, "w.ld:9:5: no wrap round in CTU Cpresses 5: holds for 40 scans\n")) << run.out;
    EXPECT_TRUE(Contains(run.out, "1 proved, 1 held, 0 failed, 0 unknown, 1 warnings\n")) << run.out;
}

// Readings are free from 0 to 1023 at every scan, and no further.
TEST(Prove, AnalogReadingsAreBounded) {
    TestFolder dir;
    WriteFile(dir / "a.ld", ReadFile(Root + "/tests/prove/adc.ld"));
    WriteFile(dir / "p.txt", "always inrange: Alevel >= 0 & Alevel <= 1023\nnever high: Yhigh\n"
                             "always follows: Yhigh == (Alevel > 1000)\n");
    ToolRun run = RunVarnel(dir.dir, {"prove", "a.ld", "p.txt", "--counterexample", "cex.csv"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.out, "p.txt:1:1: always inrange: proved\np.txt:2:1: never high: fails after 1 scan\n")) << run.out;
    EXPECT_TRUE(Contains(run.out, "p.txt:3:1: always follows: proved\n")) << run.out;
    ToolRun test = RunVarnel(dir.dir, {"test", "a.ld", "cex.csv"});
    EXPECT_EQ(test.out, "tests: 1 passed, 0 failed\nexpectations: 1 passed, 0 failed\n") << test.err;
}

TEST(Prove, BoundedOnlyAndTimeout) {
    ToolRun bounded = RunVarnel(Root, {"prove", "examples/star_delta.ld", "examples/star_delta_props.txt", "--no-induction", "--depth", "5"});
    EXPECT_EQ(bounded.status, 0);
    EXPECT_TRUE(Contains(bounded.out, "examples/star_delta_props.txt:3:1: never together: holds for 5 scans\n")) << bounded.out;
    ToolRun late = RunVarnel(Root, {"prove", "examples/star_delta.ld", "examples/star_delta_props.txt", "--no-induction",
                                    "--depth", "100000", "--timeout", "0.05"});
    EXPECT_EQ(late.status, 1);
    EXPECT_TRUE(Contains(late.out, "examples/star_delta_props.txt:3:1: never together: unknown: the time ran out; holds for ")) << late.out;
}

TEST(Prove, BadInputIsLocated) {
    TestFolder dir;
    WriteFile(dir / "m.ld", ReadFile(Root + "/examples/motor_latch.ld"));
    WriteFile(dir / "p.txt", "never a: Ymotr\n");
    ToolRun run = RunVarnel(dir.dir, {"prove", "m.ld", "p.txt"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "p.txt:1:10: error: unknown name 'Ymotr'; did you mean 'Ymotor'?\n"
                       "    1 | never a: Ymotr\n"
                       "      |          ^\n");
    // The line under the error is shown as every report shows one: a terminal's escape from
    // the file escaped, a long line as an excerpt around the caret.
    WriteFile(dir / "e.txt", "never a: Ylamp & \x1b]0;title\x07 Ymotor\n");
    EXPECT_EQ(RunVarnel(dir.dir, {"prove", "m.ld", "e.txt"}).err,
              "e.txt:1:18: error: unexpected character '\\x1b'\n"
              "    1 | never a: Ylamp & \\x1b]0;title\\x07 Ymotor\n"
              "      |                  ^\n");
    std::string terms;
    for (int i = 0; i < 1000; i++) terms += "Ylamp & ";
    WriteFile(dir / "long.txt", "never a: " + terms + "Ymotr\n");
    ToolRun longLine = RunVarnel(dir.dir, {"prove", "m.ld", "long.txt"});
    EXPECT_EQ(longLine.status, 2);
    EXPECT_TRUE(Contains(longLine.err, "long.txt:1:8010: error: unknown name 'Ymotr'")) << longLine.err;
    EXPECT_LT(longLine.err.size(), 1000u) << longLine.err;
    EXPECT_TRUE(Contains(longLine.err, "Ylamp & Ymotr\n")) << longLine.err;
    EXPECT_EQ(RunVarnel(dir.dir, {"prove", "m.ld", "missing.txt"}).err, "missing.txt: error: cannot open the properties file\n");
    WriteFile(dir / "u.ld", ReadFile(Root + "/tests/prove/uart.ld"));
    WriteFile(dir / "q.txt", "never a: Xsend\n");
    ToolRun uart = RunVarnel(dir.dir, {"prove", "u.ld", "q.txt"});
    EXPECT_EQ(uart.status, 2);
    EXPECT_TRUE(Contains(uart.err, "u.ld:7:5: error: varnel prove has no model of UART_SEND")) << uart.err;
    EXPECT_EQ(RunVarnel(dir.dir, {"prove", "m.ld"}).status, 2);
}

TEST(Prove, CounterexampleFileIsWrittenSafely) {
    TestFolder dir;
    WriteFile(dir / "m.ld", ReadFile(Root + "/tests/prove/motor_latch_fault.ld"));
    WriteFile(dir / "p.txt", "always stopwins: Xstop -> !Ymotor\n");
    WriteFile(dir / "mine.csv", "cycle,Xstart\n0,1\n");
    ToolRun refused = RunVarnel(dir.dir, {"prove", "m.ld", "p.txt", "--counterexample", "mine.csv"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "mine.csv: error: will not write the counterexample there: it is there and varnel prove did not write it\n");
    EXPECT_EQ(ReadFile(dir / "mine.csv"), "cycle,Xstart\n0,1\n");
    EXPECT_EQ(RunVarnel(dir.dir, {"prove", "m.ld", "p.txt", "--counterexample", "p.txt"}).status, 2);
    EXPECT_EQ(ReadFile(dir / "p.txt"), "always stopwins: Xstop -> !Ymotor\n");
    // A counterexample of an earlier run is replaced.
    WriteFile(dir / "old.csv", std::string(COUNTEREXAMPLE_MARK) + " to something else\ncycle\n0\n");
    EXPECT_EQ(RunVarnel(dir.dir, {"prove", "m.ld", "p.txt", "--counterexample", "old.csv"}).status, 1);
    EXPECT_TRUE(Contains(ReadFile(dir / "old.csv"), "cycle,Xoverload,Xstart,Xstop,?Xstop,?Ymotor\n0,0,1,1,1,1\n"));
}

}  // namespace
