// The run view of `varnel draw`: the trace reader and its located errors, the timing
// diagram's sample-and-hold waves, the replay of a trace through the program's code (the
// power of every element at every cycle), and the command with --trace and --cycle.
#include "draw/layout.h"
#include "draw/replay.h"
#include "draw/timing.h"
#include "trace/trace.h"

#include "compilation/compilation.h"
#include "compile/compile.h"
#include "fileio/loadsave.h"
#include "iolist/iolist.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

namespace {

const std::string Examples = std::string(VARNEL_TESTS_DIR) + "/../examples";
// The conveyor example run by hand: Xrun on throughout, ten boxes at the photo-eye in the odd
// cycles 1 to 19, the count reaching 10 in cycle 19, which stops the belt and starts the pause.
const std::string ConveyorTrace = std::string(VARNEL_TESTS_DIR) + "/draw/conveyor_trace.csv";

TEST(DrawTrace, ReadsTheFormTheSimulatorWrites) {
    Trace t;
    LocatedError e;
    ASSERT_TRUE(ParseTrace("cycle,Xa,count\n0,0,-32768\n1,1,17\r\n2,0,32767\n", t, e)) << e.message;
    EXPECT_EQ((std::vector<std::string>{"Xa", "count"}), t.signals);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), t.cycles);
    EXPECT_EQ((std::vector<std::vector<int32_t>>{{0, -32768}, {1, 17}, {0, 32767}}), t.rows);
    ASSERT_TRUE(ParseTrace("cycle\n0\n", t, e)) << "a trace of no signals";
}

TEST(DrawTrace, RefusesWhatTheSimulatorNeverWritesWithItsPlace) {
    struct Case {
        const char *text;
        int32_t line, column;
        const char *error;
    };
    const Case cases[] = {
        {"", 0, 0, "the trace is empty"},
        {"cycle,Xa\n", 0, 0, "no rows"},
        {"time,Xa\n0,1\n", 1, 1, "begins with the header 'cycle,'"},
        {"cycle,,Xa\n0,1,1\n", 1, 7, "an empty signal name"},
        {"cycle,Xa\n0,1\n1\n", 3, 1, "the row has 1 cells; the header has 2"},
        {"cycle,Xa\n0,1\n1,1,1\n", 3, 1, "the row has 3 cells"},
        {"cycle,Xa\n0,1\n0,1\n", 3, 1, "cycle 0 where cycle 1 belongs: a trace has one row per cycle"},
        {"cycle,Xa\n0,1\n2,1\n", 3, 1, "cycle 2 where cycle 1 belongs"},
        {"cycle,Xa\n1,1\n", 2, 1, "cycle 1 where cycle 0 belongs"},
        {"cycle,Xa\n-1,1\n", 2, 1, "'-1' is no cycle number"},
        {"cycle,Xa\n+1,1\n", 2, 1, "'+1' is no cycle number"},
        {"cycle,Xa\nx,1\n", 2, 1, "'x' is no cycle number"},
        {"cycle,Xa,n\n0,1,32768\n", 2, 5, "'32768' is no value of n: -32768 to 32767"},
        {"cycle,Xa\n0, 1\n", 2, 3, "' 1' is no value of Xa"},
        {"cycle,Xa\n0,\n", 2, 3, "'' is no value of Xa"},
        {"cycle,Xa\n0,1\n\n", 3, 1, "the row has 1 cells"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Trace t;
        LocatedError e;
        EXPECT_FALSE(ParseTrace(c.text, t, e));
        EXPECT_EQ(c.line, e.place.line);
        EXPECT_EQ(c.column, e.place.column);
        EXPECT_NE(std::string::npos, e.message.find(c.error)) << e.message;
    }
}

// The path data of the diagram's n-th wave.
std::string Wave(const std::string &svg, int n) {
    size_t at = 0;
    for (int i = 0; i <= n; i++) {
        at = svg.find("class=\"sig\" d=\"", at);
        if (at == std::string::npos) return "";
        at += 15;
    }
    return svg.substr(at, svg.find('"', at) - at);
}

TEST(DrawTiming, BitsAreSquareWavesAndIntegersStepsThatHoldTheirValue) {
    Trace t;
    LocatedError e;
    ASSERT_TRUE(ParseTrace("cycle,Xa,n\n0,0,5\n1,1,5\n2,1,7\n3,0,7\n", t, e));
    TimingOptions options;
    options.isBit = {true, false};
    options.cursorCycle = 2;
    // Four cycles: 40 px each from x = 200; the bit lane runs from y = 44, high at 49, low
    // at 67; the integer lane below it from 72, 5 at its bottom (107) and 7 at its top (87).
    EXPECT_EQ(40, CycleWidth(t));
    std::string svg = TimingSvg(t, options);
    EXPECT_EQ("M200 67H240V49H280V49H320V67H360", Wave(svg, 0));
    EXPECT_EQ("M200 107H240V107H280V87H320V87H360", Wave(svg, 1));
    // Each integer value is written once, where its step starts.
    EXPECT_NE(std::string::npos, svg.find("<text class=\"tv\" x=\"202\" y=\"104\">5</text>"));
    EXPECT_NE(std::string::npos, svg.find("<text class=\"tv\" x=\"282\" y=\"84\">7</text>"));
    EXPECT_EQ(std::string::npos, svg.find("x=\"242\""));
    // The cursor in the middle of cycle 2; the time axis in cycles and seconds.
    EXPECT_NE(std::string::npos, svg.find("id=\"cursor\" class=\"cur\" x1=\"300\""));
    EXPECT_NE(std::string::npos, svg.find(">0.10 s<"));

    // The diagram holds a value until the next row's cycle, whatever the rows' cycles.
    t = Trace{{"Xa"}, {0, 3, 4}, {{1}, {0}, {1}}};
    options.isBit = {true};
    EXPECT_EQ("M200 49H320V67H360V49H400", Wave(TimingSvg(t, options), 0));
}

TEST(DrawTiming, LongRunsKeepCyclesReadable) {
    Trace t;
    LocatedError e;
    std::string text = "cycle,Xa\n";
    for (int c = 0; c < 5000; c++) text += std::to_string(c) + "," + std::to_string(c % 2) + "\n";
    ASSERT_TRUE(ParseTrace(text, t, e));
    EXPECT_EQ(4, CycleWidth(t)) << "never narrower than 4 px a cycle: the page scrolls";
    EXPECT_EQ(190 + 10 + 5000 * 4 + 24, TimingSvgWidth(t));
}

// ---------------------------------------------------------------------------------------
// The replay

struct Loaded {
    Compilation c;
    LadderLayout layout;
    Trace trace;
};

void Load(Loaded &l, const std::string &project, const std::string &traceText) {
    ASSERT_EQ(LOAD_OK, LoadProjectFromFile(l.c, project.c_str()));
    ASSERT_NE(IO_LIST_REFUSED, GenerateIoList(IoListOf(l.c), -1));
    ASSERT_TRUE(GenerateForTarget(l.c));
    l.layout = LayOutProgram(l.c.prog);
    LocatedError e;
    ASSERT_TRUE(ParseTrace(traceText, l.trace, e)) << e.message;
}

TEST(DrawReplay, TheConveyorsRunIsReplayedCycleByCycle) {
    Loaded l;
    Load(l, Examples + "/conveyor_count.ld", ReadFile(ConveyorTrace));
    std::vector<ShownVariable> shown = {{"Cboxes", false}, {"Tpause", false}, {"Ymotor", true}, {"Ymotor", false}};
    Replay r = ReplayTrace(l.c, l.trace, shown);
    ASSERT_EQ("", r.error);
    EXPECT_EQ(0, r.differingCycles) << "first at cycle " << r.firstDifference << ", " << r.differingSignal;
    EXPECT_FALSE(r.faulted);
    ASSERT_EQ(24u, r.frames.size());
    ASSERT_EQ(3u, r.shown.size()) << "the program has no integer Ymotor";
    // Leaves: 0 the comment; rung 2: 1 Xbox, 2 CTU, 3 Rbatch, 4 Ylamp; rung 3: 5 Rbatch,
    // 6 TON, 7 RES; rung 4: 8 Xrun, 9 /Rbatch, 10 Ymotor.
    struct Expected {
        int32_t cycle;
        std::vector<uint8_t> leaves;
        int32_t boxes, pause, motor;
    };
    const Expected expected[] = {
        {0, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1}, 0, 0, 1},   // belt running, no box
        {1, {0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1}, 1, 0, 1},   // a box at the eye: counted
        {18, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1}, 9, 0, 1},
        {19, {0, 1, 1, 1, 1, 1, 0, 0, 1, 0, 0}, 10, 1, 0}, // the tenth: batch done, belt stops
        {23, {0, 0, 1, 1, 1, 1, 0, 0, 1, 0, 0}, 10, 5, 0}, // pausing: the timer counts
    };
    for (const Expected &x : expected) {
        SCOPED_TRACE(x.cycle);
        const RunFrame &f = r.frames[size_t(x.cycle)];
        EXPECT_EQ(x.cycle, f.cycle);
        EXPECT_EQ(x.leaves, f.leaves);
        EXPECT_EQ((std::vector<uint8_t>{0, 1, 1, 1}), f.rungs) << "the comment rung has no power of its own";
        EXPECT_EQ((std::vector<int32_t>{x.boxes, x.pause, x.motor}), f.values);
    }
}

TEST(DrawReplay, ARunTheInputsCannotExplainIsReported) {
    // Ymotor forced on from cycle 20: the replay follows the trace's value at each cycle's
    // start, but its own scan turns the motor off again.
    std::string text = ReadFile(ConveyorTrace), forced;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = text.substr(start, end - start);
        // cycle,Xbox,Xrun,Ylamp,Ymotor,...: the fifth cell is the motor's.
        if (line.rfind("20,", 0) == 0 || line.rfind("21,", 0) == 0) line[9] = '1';
        forced += line + "\n";
    }
    Loaded l;
    Load(l, Examples + "/conveyor_count.ld", forced);
    Replay r = ReplayTrace(l.c, l.trace, {});
    EXPECT_EQ(2, r.differingCycles);
    EXPECT_EQ(20, r.firstDifference);
    EXPECT_EQ("Ymotor", r.differingSignal);
    EXPECT_EQ(24u, r.frames.size());
}

TEST(DrawReplay, ADivisionByZeroEndsTheReplay) {
    const std::string dir = MakeTempDir();
    WriteFile(dir + "/div.ld", "LADDER PROJECT\n\nPROGRAM\nRUNG\n    CONTACTS Xgo 0\n    DIV q 10 d\nEND\n");
    Loaded l;
    Load(l, dir + "/div.ld", "cycle,Xgo,d\n0,0,0\n1,0,0\n2,1,0\n3,1,0\n");
    Replay r = ReplayTrace(l.c, l.trace, {});
    EXPECT_TRUE(r.faulted);
    EXPECT_EQ(2, r.fault.cycle);
    EXPECT_NE(std::string::npos, r.fault.message.find("division by zero")) << r.fault.message;
    EXPECT_EQ(2u, r.frames.size());
    remove((dir + "/div.ld").c_str());
    rmdir(dir.c_str());
}

TEST(DrawReplay, SignalsAreTypedAsTheSimulatorTypesThem) {
    Loaded l;
    Load(l, Examples + "/conveyor_count.ld", ReadFile(ConveyorTrace));
    Replay r = ReplayTrace(l.c, l.trace, {});
    // Xbox, Xrun, Ylamp, Ymotor, Rbatch are bits; Tpause and Cboxes integers.
    EXPECT_EQ((std::vector<bool>{true, true, true, true, true, false, false}), r.isBit);
    struct Case {
        const char *trace;
        int32_t badSignal;
        const char *error;
    };
    const Case cases[] = {
        {"cycle,Xbox,Xboxx\n0,0,0\n", 1, "'Xboxx' is no variable of the program; did you mean 'Xbox'?"},
        {"cycle,$mcr\n0,0\n", 0, "'$mcr' is no variable"},
        {"cycle,Xbox,Qzzzzzz\n0,0,0\n", 1, "'Qzzzzzz' is no variable of the program: is this the trace of another program?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.trace);
        Trace t;
        LocatedError e;
        ASSERT_TRUE(ParseTrace(c.trace, t, e));
        Replay bad = ReplayTrace(l.c, t, {});
        EXPECT_EQ(c.badSignal, bad.badSignal);
        EXPECT_NE(std::string::npos, bad.error.find(c.error)) << bad.error;
        EXPECT_TRUE(bad.frames.empty());
    }
}

// ---------------------------------------------------------------------------------------
// The command with a trace

TEST(DrawRunCommand, ThePageAndThePictureShowTheRun) {
    const std::string dir = MakeTempDir();
    const std::string conveyor = Examples + "/conveyor_count.ld";
    ToolRun page = RunVarnel(dir, {"draw", conveyor, "-o", "run.html", "--trace", ConveyorTrace, "--cycle", "19"});
    ASSERT_EQ(0, page.status) << page.err;
    EXPECT_EQ("", page.err);
    EXPECT_EQ("run.html: 4 rungs, 11 elements, cycles 0 to 23\n", page.out);
    std::string html = ReadFile(dir + "/run.html");
    for (const char *shown : {"window.VARNEL_RUN = {", "\"first\":19", "id=\"cycle\"", "id=\"prev\"", "id=\"next\"",
                              "data-p=\"", "data-v=\"i:Cboxes\"", "class=\"timing\"", "id=\"cursor\"", ">Tpause<"})
        EXPECT_NE(std::string::npos, html.find(shown)) << shown;

    ToolRun picture = RunVarnel(dir, {"draw", conveyor, "-o", "run.svg", "--trace", ConveyorTrace, "--cycle", "19"});
    ASSERT_EQ(0, picture.status) << picture.err;
    std::string svg = ReadFile(dir + "/run.svg");
    // Cycle 19 lit: the CTU's box is done, its count beside it; the belt's coil is off.
    EXPECT_NE(std::string::npos, svg.find("<rect class=\"box on\""));
    EXPECT_NE(std::string::npos, svg.find(">= 10</text>"));
    EXPECT_NE(std::string::npos, svg.find("class=\"timing\""));
    if (system("command -v xmllint >/dev/null 2>&1") == 0) {
        std::string output;
        EXPECT_EQ(0, RunShell(dir, "xmllint --noout run.html run.svg", &output)) << output;
    }
    // Without --cycle, the first cycle.
    ToolRun first = RunVarnel(dir, {"draw", conveyor, "-o", "first.html", "--trace", ConveyorTrace});
    ASSERT_EQ(0, first.status) << first.err;
    EXPECT_NE(std::string::npos, ReadFile(dir + "/first.html").find("\"first\":0"));
    for (const char *f : {"run.html", "run.svg", "first.html"}) remove((dir + "/" + f).c_str());
    rmdir(dir.c_str());
}

// The run view's main use: a stimulus run by `varnel sim`, its trace drawn by `varnel draw`.
TEST(DrawRunCommand, DrawsTheTraceOfVarnelSim) {
    const std::string dir = MakeTempDir();
    const std::string conveyor = Examples + "/conveyor_count.ld";
    std::string stimulus = "cycle,Xrun,Xbox\n0,1,0\n";
    for (int c = 1; c <= 20; c++) stimulus += std::to_string(c) + ",," + std::to_string(c % 2) + "\n";
    WriteFile(dir + "/boxes.csv", stimulus);
    ToolRun sim = RunVarnel(dir, {"sim", conveyor, "--stimulus", "boxes.csv", "--cycles", "130", "--trace", "t.csv"});
    ASSERT_EQ(0, sim.status) << sim.err;
    std::string trace = ReadFile(dir + "/t.csv");
    EXPECT_EQ(0u, trace.find(ReadFile(ConveyorTrace))) << "the simulator's run begins as the hand-made trace";
    ToolRun drawn = RunVarnel(dir, {"draw", conveyor, "-o", "conveyor.html", "--trace", "t.csv", "--cycle", "118"});
    ASSERT_EQ(0, drawn.status) << drawn.err;
    EXPECT_EQ("", drawn.err) << "the replay gives the simulator's run";
    EXPECT_EQ("conveyor.html: 4 rungs, 11 elements, cycles 0 to 129\n", drawn.out);

    // A force the replay cannot see is reported, and the page is still drawn.
    WriteFile(dir + "/forced.csv", "cycle,Xrun,Xbox,!Ymotor\n0,1,0,\n40,,,0\n50,,,-\n");
    sim = RunVarnel(dir, {"sim", conveyor, "--stimulus", "forced.csv", "--trace", "f.csv"});
    ASSERT_EQ(0, sim.status) << sim.err;
    drawn = RunVarnel(dir, {"draw", conveyor, "-o", "forced.html", "--trace", "f.csv"});
    ASSERT_EQ(0, drawn.status) << drawn.err;
    EXPECT_NE(std::string::npos,
              drawn.err.find("f.csv: warning: in 10 cycles, from cycle 40 on, 'Ymotor' in the trace is not what the "
                             "replay of the trace's inputs gives: the run's stimulus set or forced it within a cycle"))
        << drawn.err;
    // One cycle is counted in the singular.
    WriteFile(dir + "/once.csv", "cycle,Xrun,Xbox,!Ymotor\n0,1,0,\n40,,,0\n41,,,-\n");
    sim = RunVarnel(dir, {"sim", conveyor, "--stimulus", "once.csv", "--trace", "o.csv"});
    ASSERT_EQ(0, sim.status) << sim.err;
    drawn = RunVarnel(dir, {"draw", conveyor, "-o", "forced.html", "--trace", "o.csv"});
    EXPECT_NE(std::string::npos, drawn.err.find("o.csv: warning: in cycle 40, 'Ymotor' in the trace")) << drawn.err;

    // A trace of some signals only cannot be replayed: its inputs are missing.
    sim = RunVarnel(dir, {"sim", conveyor, "--stimulus", "boxes.csv", "--signals", "Ymotor,Xbox", "--trace", "sub.csv"});
    ASSERT_EQ(0, sim.status) << sim.err;
    drawn = RunVarnel(dir, {"draw", conveyor, "-o", "sub.html", "--trace", "sub.csv", "--cycle", "10"});
    EXPECT_EQ(2, drawn.status);
    EXPECT_EQ("sub.csv: error: the trace has no column for the input Xrun, so the run cannot be replayed (a trace "
              "written with --signals holds only those signals); write a full trace with `varnel sim " + conveyor +
                  " --stimulus STIMULUS.csv --trace sub.csv`, without --signals\n",
              drawn.err);
    EXPECT_FALSE(std::filesystem::exists(dir + "/sub.html"));
    sim = RunVarnel(dir, {"sim", conveyor, "--cycles", "3", "--signals", "Ymotor", "--trace", "none.csv"});
    drawn = RunVarnel(dir, {"draw", conveyor, "-o", "sub.html", "--trace", "none.csv"});
    EXPECT_NE(std::string::npos, drawn.err.find("no column for the inputs Xbox, Xrun,")) << drawn.err;
    std::filesystem::remove_all(dir);
}

// The run view holds a window of the trace: by default its first cycles, with the page saying
// so when the trace goes on; --from and --to choose others, and the rows after the window are
// not read at all.
TEST(DrawRunCommand, TheRunViewIsAWindowOfTheTrace) {
    const std::string dir = MakeTempDir();
    const std::string conveyor = Examples + "/conveyor_count.ld";
    WriteFile(dir + "/run.csv", "cycle,Xrun,Xbox\n0,1,0\n");
    ToolRun sim = RunVarnel(dir, {"sim", conveyor, "--stimulus", "run.csv", "--cycles", "10050", "--trace", "t.csv"});
    ASSERT_EQ(0, sim.status) << sim.err;
    ToolRun all = RunVarnel(dir, {"draw", conveyor, "-o", "a.html", "--trace", "t.csv"});
    ASSERT_EQ(0, all.status) << all.err;
    EXPECT_EQ("a.html: 4 rungs, 11 elements, cycles 0 to 9999 (the run view shows at most 10000 cycles; --from "
              "and --to choose others)\n",
              all.out);
    EXPECT_NE(std::string::npos, ReadFile(dir + "/a.html").find("<p id=\"run-window\">Cycles 0 to 9999 of the trace: "
                                                               "the trace goes on, and the run view shows at most "
                                                               "10000 cycles; --from and --to choose others.</p>"));
    ToolRun window = RunVarnel(dir, {"draw", conveyor, "-o", "w.html", "--trace", "t.csv", "--from", "10040",
                                     "--cycle", "10045"});
    ASSERT_EQ(0, window.status) << window.err;
    EXPECT_EQ("w.html: 4 rungs, 11 elements, cycles 10040 to 10049\n", window.out);
    std::string page = ReadFile(dir + "/w.html");
    EXPECT_NE(std::string::npos, page.find("Cycles 10040 to 10049 of the trace.</p>"));
    EXPECT_NE(std::string::npos, page.find("\"first\":10045"));
    // A bad row after the window is never read; one inside it is found.
    std::string text = ReadFile(dir + "/t.csv");
    WriteFile(dir + "/late.csv", text.substr(0, text.find("\n30,") + 1) + "30,x,1,0,1,0,0,0\n");
    EXPECT_EQ(0, RunVarnel(dir, {"draw", conveyor, "-o", "l.html", "--trace", "late.csv", "--to", "20"}).status);
    ToolRun late = RunVarnel(dir, {"draw", conveyor, "-o", "l.html", "--trace", "late.csv"});
    EXPECT_EQ(2, late.status);
    EXPECT_NE(std::string::npos, late.err.find("late.csv:32:4: error: 'x' is no value of Xbox")) << late.err;
    ToolRun past = RunVarnel(dir, {"draw", conveyor, "-o", "p.html", "--trace", "late.csv", "--from", "40"});
    EXPECT_EQ(2, past.status);
    ToolRun reversed = RunVarnel(dir, {"draw", conveyor, "-o", "p.html", "--trace", "t.csv", "--from", "5", "--to", "4"});
    EXPECT_EQ(2, reversed.status);
    EXPECT_EQ("varnel draw: error: --to 4 is before --from 5\n", reversed.err);
    std::filesystem::remove_all(dir);
}

TEST(DrawRunCommand, BadTracesAreRefusedWithTheirPlace) {
    const std::string dir = MakeTempDir();
    const std::string conveyor = Examples + "/conveyor_count.ld";
    WriteFile(dir + "/bad.csv", "cycle,Xbox,Xrun\n0,0,1\n1,2x,1\n");
    WriteFile(dir + "/other.csv", "cycle,Xbox,Xstart\n0,0,1\n");
    WriteFile(dir + "/div.ld", "LADDER PROJECT\n\nPROGRAM\nRUNG\n    DIV q 10 d\nEND\n");
    WriteFile(dir + "/div.csv", "cycle,d\n0,0\n");
    WriteFile(dir + "/refused.ld", "LADDER PROJECT\n\nPROGRAM\nRUNG\n    TON Tx 1000\nEND\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string error;
    };
    const Case cases[] = {
        {{"draw", conveyor, "-o", "x.html", "--trace", "missing.csv"}, 2, "missing.csv: error: cannot open the trace"},
        {{"draw", conveyor, "-o", "x.html", "--trace", "bad.csv"}, 2,
         "bad.csv:3:3: error: '2x' is no value of Xbox: -32768 to 32767\n    3 | 1,2x,1\n      |   ^"},
        {{"draw", conveyor, "-o", "x.html", "--trace", "other.csv"}, 2,
         "other.csv:1:12: error: 'Xstart' is no variable of the program"},
        {{"draw", conveyor, "-o", "x.html", "--trace", ConveyorTrace, "--cycle", "24"}, 2,
         "--cycle 24: the run has the cycles 0 to 23"},
        {{"draw", "div.ld", "-o", "x.html", "--trace", "div.csv"}, 1,
         "div.ld:5:14: error: cycle 0: division by zero in DIV q 10 d: d is 0"},
        {{"draw", "refused.ld", "-o", "x.html", "--trace", "div.csv"}, 2, "Timer period too short"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[5]);
        ToolRun r = RunVarnel(dir, c.args);
        EXPECT_EQ(c.status, r.status);
        EXPECT_EQ("", r.out);
        EXPECT_NE(std::string::npos, r.err.find(c.error)) << r.err;
        EXPECT_FALSE(FileExists(dir + "/x.html"));
    }
    // The program alone draws without a trace, even one the compiler refuses.
    ToolRun alone = RunVarnel(dir, {"draw", "refused.ld", "-o", "x.html"});
    EXPECT_EQ(0, alone.status) << alone.err;
    EXPECT_NE(std::string::npos, ReadFile(dir + "/x.html").find(">delay too short<"));
    for (const char *f : {"bad.csv", "other.csv", "div.ld", "div.csv", "refused.ld", "x.html"}) remove((dir + "/" + f).c_str());
    rmdir(dir.c_str());
}

}  // namespace
