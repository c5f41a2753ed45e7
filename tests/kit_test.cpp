// `varnel kit`: the PC kit built with cc and strict warnings and run on stimuli (traces and
// reports written from the stimulus format's rules), the folder's protection of files the kit
// did not write, the command's refusals, and the AVR kit's files: pins from the datasheets'
// pin-outs, the Timer1 tick of each clock, pull-ups, the JTAG release and the located errors.
// Building and simulating the firmware is in tests/avr (label avr).
#include "kitutil.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>

namespace {

using Folder = TestFolder;

namespace fs = std::filesystem;


// The first line of a text.
std::string FirstLine(const std::string &text) { return text.substr(0, text.find('\n')); }


// ---- The PC kit ---------------------------------------------------------------------------

// An input, an output that follows it, and a counter of the output's rising edges.
const char CounterProject[] =
    "LADDER PROJECT\n\nPROGRAM\n"
    "RUNG\n    CONTACTS Xa 0\n    COIL Yb 0 0 0\nEND\n"
    "RUNG\n    CONTACTS Yb 0\n    CTU Cn 100\nEND\n";

// A PC kit of CounterProject, built once for the tests that play stimuli through it.
class CounterKit : public ::testing::Test {
protected:
    // The kit is built a single time because each compile is slow compared with a run, and gtest
    // calls this before the first test of the suite. The build's message is kept in buildError
    // instead of being asserted here, so that SetUp can fail each test with it. An empty string
    // means that the build succeeded.
    static void SetUpTestSuite() {
        folder = new Folder;
        WriteFile(*folder / "count.ld", CounterProject);
        buildError = BuildHostKit(*folder / "count.ld", *folder / "kit");
    }
    // The null pointer matters when gtest repeats the suite in one process: SetUpTestSuite then
    // makes a new folder, and nothing can reach the deleted one in between.
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    // A fatal failure in SetUp keeps gtest from running the test body, so after a failed build no
    // test tries to start a program that is not there; each reports the build's message instead.
    void SetUp() override { ASSERT_EQ("", buildError); }
    // Writes the stimulus into the kit's folder and runs the kit with it. Successive calls reuse
    // stim.csv, so a later Play replaces the file of an earlier one, and results have to be taken
    // from the returned HostRun. The relative name is also what error messages begin with, as in
    // "stim.csv:2:3". Pass withTrace as false when the arguments carry their own --trace or the
    // trace belongs on standard output.
    static HostRun Play(const std::string &stimulus, std::vector<std::string> args = {},
                        bool withTrace = true) {
        WriteFile(*folder / "kit/stim.csv", stimulus);
        // The stimulus goes in front, so a case's own options follow it and the caller's list
        // stays untouched, args being a copy.
        args.insert(args.begin(), {"--stimulus", "stim.csv"});
        return RunHostKit(*folder / "kit", "count.ld", args, withTrace);
    }
    // The kit's run against `varnel sim`'s on the stimulus (kitutil.h).
    static ::testing::AssertionResult SameAsSim(const std::string &title, const std::string &stimulus,
                                                const std::vector<std::string> &args = {}) {
        return SameRunAsSimWithKit(title, *folder / "kit", *folder / "count.ld", stimulus, args);
    }
    // Owned by the suite, not by a test: SetUpTestSuite creates it and TearDownTestSuite deletes
    // it. Tests share it, so a file that one test leaves in the kit's folder is still there for
    // the next.
    static Folder *folder;
    static std::string buildError;
};
Folder *CounterKit::folder;
std::string CounterKit::buildError;

// One run of the CounterProject kit. The args come after the --stimulus option that Play adds, and
// an empty list means the defaults: all columns of the I/O list and a length set by the last row.
struct TraceCase {
    const char *what;
    std::string stimulus;
    std::vector<std::string> args;
    std::string trace;  // the whole trace file
};

// Expected traces from the rules: a set input keeps its value, the first scan with Xa on is a
// rising edge of Yb, a forced variable is written before and after each scan until released,
// rows give the run's length unless --cycles does.
const TraceCase TraceCases[] = {
    {"cycle rows; the default columns are the I/O list's, in its order",
     "cycle,Xa\n0,1\n2,0\n3,1\n", {},
     "cycle,Xa,Yb,Cn\n0,1,1,1\n1,1,1,1\n2,0,0,1\n3,1,1,2\n"},
    {"time rows, comments and blank lines",
     "# the same in time\n\ntime,Xa\n0,1\n100ms,0\n  # a note\n0.15s,1\n", {},
     "cycle,Xa,Yb,Cn\n0,1,1,1\n1,1,1,1\n2,0,0,1\n3,1,1,2\n"},
    {"--cycles makes the run longer", "cycle,Xa\n0,1\n", {"--cycles", "3"},
     "cycle,Xa,Yb,Cn\n0,1,1,1\n1,1,1,1\n2,1,1,1\n"},
    {"--cycles makes it shorter", "cycle,Xa\n0,1\n5,0\n", {"--cycles", "2"},
     "cycle,Xa,Yb,Cn\n0,1,1,1\n1,1,1,1\n"},
    {"--signals picks and orders the columns", "cycle,Xa\n0,1\n", {"--signals", "Cn,Xa"},
     "cycle,Cn,Xa\n0,1,1\n"},
    {"an integer is set once; the program goes on from it", "cycle,Xa,Cn\n0,0,5\n1,1,\n", {},
     "cycle,Xa,Yb,Cn\n0,0,0,5\n1,1,1,6\n"},
    {"a forced output holds against its coil until released, and the scan sees the coil's value",
     "cycle,!Yb\n0,1\n2,-\n", {},
     "cycle,Xa,Yb,Cn\n0,0,1,0\n1,0,1,0\n2,0,0,0\n"},
    {"CR LF line ends and blanks around cells", "cycle , Xa\r\n0, 1\r\n1 ,0\r\n", {},
     "cycle,Xa,Yb,Cn\n0,1,1,1\n1,0,0,1\n"},
    {"true and false", "cycle,Xa\n0,true\n1,false\n", {},
     "cycle,Xa,Yb,Cn\n0,1,1,1\n1,0,0,1\n"},
    // Cells as RFC 4180 has them, and files as spreadsheet programs save them.
    {"quoted cells, with blanks around their quotes", "cycle,\"Xa\", \"Cn\" \n\"0\",\"1\",\"4\"\n", {},
     "cycle,Xa,Yb,Cn\n0,1,1,5\n"},
    {"a byte-order mark, a header in capitals, CR LF and ';' separators",
     "\xEF\xBB\xBF" "CYCLE;Xa;?Cn\r\n0;1;1\r\n2;0;\r\n", {}, "cycle,Xa,Yb,Cn\n0,1,1,1\n1,1,1,1\n2,0,0,1\n"},
    {"Time in any case", "Time,Xa\n0,1\n0.05s,0\n", {}, "cycle,Xa,Yb,Cn\n0,1,1,1\n1,0,0,1\n"},
};

// Two cases worth tracing. In the time rows, 100ms is 100 / 50 = cycle 2 and 0.15s is cycle 3, so
// the trace equals that of the cycle rows. In the forced case, Yb is set to 1 before the scan, but
// the coil writes 0 because Xa is off, so the counter's rung sees 0 and Cn stays 0; the force then
// puts 1 back for the trace. Cycle 2 releases it and Yb shows the coil's 0.
TEST_F(CounterKit, TracesFollowTheStimulus) {
    for (const TraceCase &c : TraceCases) {
        SCOPED_TRACE(c.what);
        HostRun r = Play(c.stimulus, c.args);
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ(c.trace, r.trace);
        // With the trace going to a file, standard output holds the summary, and standard error
        // must stay empty even on success.
        EXPECT_TRUE(Contains(r.out, " cycles simulated (")) << r.out;
        EXPECT_EQ("", r.err);
        // The expected text above is written by hand from the rules; this second check replays the
        // same input through the simulator, so a change that alters both the kit and the table
        // still has to agree with `varnel sim`.
        EXPECT_TRUE(SameAsSim(c.what, c.stimulus, c.args));
    }
}

// A row wider than the program's trace buffer (64 KiB) is written a value at a time.
TEST_F(CounterKit, RowWiderThanTheTraceBuffer) {
    std::string names = "Cn";
    for (int i = 0; i < 12000; i++) names += ",Xa";
    EXPECT_TRUE(SameAsSim("12001 columns", "cycle,Xa,Cn\n0,1,-12345\n2,0,\n", {"--signals", names}));
}

// Expectations in time and named tests: the kit's program decides each window and reports
// each failure as varnel sim does (the same lines, status and trace), and runs the test that
// --test names.
TEST_F(CounterKit, WindowsAndNamedTestsAsTheSimulatorHasThem) {
    const struct {
        const char *what;
        std::string stimulus;
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {"windows that hold", "cycle,Xa,?Yb,?Cn\n0,0,never 1,0\n2,1,1 within 1,1..3 for 2\n4,0,fall within 1,*\n", {}, 0},
        {"windows that fail, also past the last row",
         "cycle,Xa,?Yb,?Cn\n0,0,1 within 2,always 0\n3,1,0 for 2,\n5,0,rise within 3,5..9 within 2\n", {}, 1},
        {"a window cut by --cycles", "cycle,Xa,?Yb\n0,1,0 within 8\n", {"--cycles", "3"}, 1},
        {"times as windows", "time,Xa,?Yb\n0,1,0 until 300ms\n", {}, 1},
        {"a named test, continued", "# test: a\ncycle,Xa,?Cn\n0,1,1\n# test: b\n# continue\n2,0,1 for 2\n4,1,2\n",
         {"--test", "b"}, 0},
        {"a named test from a fresh start", "# test: a\ncycle,Xa,?Cn\n0,1,1\n# test: b\n0,0,0\n1,1,1\n",
         {"--test", "b"}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        HostRun r = Play(c.stimulus, c.args);
        EXPECT_EQ(c.status, r.status) << r.err;
        EXPECT_TRUE(SameAsSim(c.what, c.stimulus, c.args));
    }
}

// Exact comparisons show that the summary is left out when the trace itself goes to standard
// output, which keeps that output usable as CSV. It goes there for "--trace -" and also when no
// --trace is given. Without a stimulus or --cycles the run is one scan with all inputs at 0.
TEST_F(CounterKit, TraceToStandardOutputAndOneCycleWithoutStimulus) {
    HostRun dash = Play("cycle,Xa\n0,1\n", {"--trace", "-"}, false);
    EXPECT_EQ(0, dash.status);
    EXPECT_EQ("cycle,Xa,Yb,Cn\n0,1,1,1\n", dash.out);
    HostRun none = RunHostKit(*folder / "kit", "count.ld", {}, false);
    EXPECT_EQ(0, none.status);
    EXPECT_EQ("cycle,Xa,Yb,Cn\n0,0,0,0\n", none.out);
    // Here the trace goes to a file, so the summary appears: 3 cycles of 50 ms are 0.15 s.
    HostRun summary = RunHostKit(*folder / "kit", "count.ld", {"--cycles", "3"});
    EXPECT_EQ("3 cycles simulated (0.15 s)\n", summary.out);
}

// A '?' column compares the value after the scan of its row's cycle, and an empty cell checks
// nothing. In the passing run Xa turns Yb on in cycle 0, which counts Cn to 1; in cycle 2 Yb falls
// and Cn keeps its 1.
TEST_F(CounterKit, ExpectationsAreCheckedAfterTheScan) {
    const std::string passing = "cycle,Xa,?Yb,?Cn\n0,1,1,1\n2,0,0,1\n";
    HostRun pass = Play(passing);
    EXPECT_EQ(0, pass.status);
    EXPECT_EQ("", pass.err);
    const std::string failing = "cycle,Xa,?Yb,?Cn\n0,1,1,2\n3,0,1,\n";
    HostRun fail = Play(failing);
    // Status 1 means that the run took place but did not meet its expectations; a stimulus that
    // cannot be read gives 2.
    EXPECT_EQ(1, fail.status);
    // Both misses are reported, so the first one does not end the run, and the trace below still
    // reaches cycle 3. The columns point at the expected value's cell: in "0,1,1,2" the 2 is the
    // seventh character.
    EXPECT_EQ("stim.csv:2:7: error: cycle 0: Cn is 1, expected 2\n"
              "    2 | 0,1,1,2\n"
              "      |       ^\n"
              "stim.csv:3:5: error: cycle 3: Yb is 0, expected 1\n"
              "    3 | 3,0,1,\n"
              "      |     ^\n",
              fail.err);
    EXPECT_EQ("cycle,Xa,Yb,Cn\n0,1,1,1\n1,1,1,1\n2,1,1,1\n3,0,0,1\n", fail.trace);
    EXPECT_TRUE(SameAsSim("passing", passing));
    EXPECT_TRUE(SameAsSim("failing", failing));
}

// A stimulus for the CounterProject kit that is refused. Its names are Xa, Yb and Cn, and the
// suggestions in the messages depend on them: 'Xz' is close to Xa, while 'Qqqqqq' is close to none
// and gets no suggestion.
struct StimulusErrorCase {
    std::string stimulus;
    std::string message;  // the first line on standard error
};

// The errors of the stimulus format, each at its cell, in the words of `varnel sim`.
const StimulusErrorCase StimulusErrors[] = {
    {"Xa\n0\n", "stim.csv:1:1: error: the header's first column must be 'cycle' or 'time', not 'Xa'"},
    {"cycle,Xz\n", "stim.csv:1:7: error: unknown name 'Xz'; did you mean 'Xa'?"},
    {"cycle,?Qqqqqq\n", "stim.csv:1:7: error: unknown name 'Qqqqqq': the program uses no such variable"},
    {"cycle,?\n", "stim.csv:1:7: error: '?' names no variable: write ?NAME"},
    {"cycle,,Xa\n", "stim.csv:1:7: error: this column has no name"},
    {"cycle,$mcr\n", "stim.csv:1:7: error: '$mcr' is one of the compiler's own names, which a stimulus cannot reach; the only column beginning with '$' is $uart_in"},
    {"cycle,Xa,Xa\n", "stim.csv:1:10: error: column 'Xa' is there twice (first at column 7)"},
    {"cycle,Xa\n1,1\n1,0\n", "stim.csv:3:1: error: cycle 1 comes after cycle 1 (line 2): the rows' cycles must increase"},
    {"cycle,Xa\nx,1\n", "stim.csv:2:1: error: 'x' is no cycle number: write a whole number from 0 to 2147483647"},
    {"cycle,Xa\n-1,1\n", "stim.csv:2:1: error: '-1' is no cycle number: write a whole number from 0 to 2147483647"},
    {"cycle,Xa\n2147483648,1\n", "stim.csv:2:1: error: '2147483648' is no cycle number: write a whole number from 0 to 2147483647"},
    {"cycle,Xa\n,1\n", "stim.csv:2:1: error: this row has no cycle in its first cell"},
    {"cycle,Xa\n0,2\n", "stim.csv:2:3: error: '2' is no value for the bit 'Xa': write 0, 1, false or true"},
    {"cycle,Xa\n0,-\n", "stim.csv:2:3: error: '-' releases a force and only goes in a '!' column"},
    {"cycle,Cn\n0,32768\n", "stim.csv:2:3: error: '32768' is out of range for the integer 'Cn': -32768 to 32767"},
    {"cycle,Cn\n0,1.5\n", "stim.csv:2:3: error: '1.5' is no value for the integer 'Cn': write a whole number from -32768 to 32767"},
    {"cycle,$uart_in\n0,256\n", "stim.csv:2:3: error: '256' is no byte for the UART: write 0 to 255, or a character in single quotes"},
    {"cycle,Xa\n0,1,1\n", "stim.csv:2:5: error: this row has 3 cells, the header 2"},
    {"time,Xa\n75ms,1\n", "stim.csv:2:1: error: the time '75ms' is no whole number of 50 ms cycles"},
    {"time,Xa\n0.0501s,1\n", "stim.csv:2:1: error: the time '0.0501s' is no whole number of 50 ms cycles"},
    {"time,Xa\n5,1\n", "stim.csv:2:1: error: the time '5' needs a unit: us, ms or s (as in 5ms)"},
    {"time,Xa\n1.5m,1\n", "stim.csv:2:1: error: '1.5m' is no time: write 0, or a number and a unit, as in 250ms, 1.5s or 100000us"},
    {"time,Xa\n1234567890123s,1\n", "stim.csv:2:1: error: the time '1234567890123s' is too long for a run"},
    {"time,Xa\n999999999999s,1\n", "stim.csv:2:1: error: the time '999999999999s' is too long for a run"},
    {"# nothing but a comment\n", "stim.csv: error: the stimulus has no header: its first line must be 'cycle,...' or 'time,...'"},
    // Quoted cells, separators and the bytes that show nothing.
    {"cycle,Xa\n0,\"1\n", "stim.csv:2:3: error: this quoted cell does not end: a quoted cell closes with '\"', and a quote in it is written twice (\"\")"},
    {"cycle,Xa\n0,\"1\" x\n", "stim.csv:2:7: error: text after the closing quote of a cell: a quoted cell ends at its '\"' and the ',' after it"},
    {"cycle;Xa\n0;\"1\",\n", "stim.csv:2:6: error: text after the closing quote of a cell: a quoted cell ends at its '\"' and the ';' after it"},
    {"cycle,Xa\n0,\"1\n# no comment inside a cell\n\"\n", "stim.csv:2:3: error: '1\\x0a# no comment inside a cell\\x0a' is no value for the bit 'Xa': write 0, 1, false or true"},
    {"time;Xa\n0;1\n0,05s;0\n", "stim.csv:3:1: error: '0,05s' is no time: write 0, or a number and a unit, as in 250ms, 1.5s or 100000us"},
    {"cycle,X\xE2\x80\x8B" "a\n", "stim.csv:1:7: error: unknown name 'X<U+200B>a': the program uses no such variable"},
    {"cycle,Xa\n0,\x1b[2J\n", "stim.csv:2:3: error: '\\x1b[2J' is no value for the bit 'Xa': write 0, 1, false or true"},
    {"cycle,X\xF5\x80\x80" "a\n", "stim.csv:1:7: error: unknown name 'X\\xf5\\x80\\x80a': the program uses no such variable"},
    {"cycle,Xa\n0,\xFF\xBF\xBF\n", "stim.csv:2:3: error: '\\xff\\xbf\\xbf' is no value for the bit 'Xa': write 0, 1, false or true"},
    {"\xEF\xBB\xBF\xEF\xBB\xBF" "cycle,Xa\n", "stim.csv:1:1: error: the header's first column must be 'cycle' or 'time', not '<U+FEFF>cycle'"},
    {"cycle,Xa\n0,\t\x01" "2\n", "stim.csv:2:4: error: '\\x01" "2' is no value for the bit 'Xa': write 0, 1, false or true"},
    {"cycle,Xa\n0," + std::string(600, ' ') + "2,\n", "stim.csv:2:605: error: this row has 3 cells, the header 2"},
    {"cycle,Xa\n0," + std::string(600, ' ') + "22\n", "stim.csv:2:603: error: '22' is no value for the bit 'Xa': write 0, 1, false or true"},
    // A zero byte is a character of its cell like any other, never the end of the file.
    {std::string("cycle,Xa\n0,1\n\0\n2,1\n", 14), "stim.csv:3:1: error: '\\x00' is no cycle number: write a whole number from 0 to 2147483647"},
    {std::string("cycle,Xa\n0,1\0\n", 14), "stim.csv:2:3: error: '1\\x00' is no value for the bit 'Xa': write 0, 1, false or true"},
    {std::string("time,Xa\n5ms\0,1\n", 15), "stim.csv:2:1: error: '5ms\\x00' is no time: write 0, or a number and a unit, as in 250ms, 1.5s or 100000us"},
};

// The stimulus is refused as a whole: the status is 2 and the trace stays empty, even where the
// faulty row follows a good one, as with the second "cycle 1" row. Only the first line is compared
// here; the lines with the source text and caret are covered by the comparison with the simulator.
// The time cases follow from the 50 ms cycle: 75ms would be cycle 1.5.
TEST_F(CounterKit, StimulusErrorsNameTheirPlace) {
    for (const StimulusErrorCase &c : StimulusErrors) {
        SCOPED_TRACE(c.stimulus);
        HostRun r = Play(c.stimulus);
        EXPECT_EQ(2, r.status);
        EXPECT_EQ(c.message, FirstLine(r.err));
        EXPECT_EQ("", r.trace);
    }
}

// The whole reports, caret lines and all, are the simulator's.
TEST_F(CounterKit, StimulusErrorsAreTheSimulatorsWordForWord) {
    // The stimulus serves as its own title, because the cases carry no separate description.
    for (const StimulusErrorCase &c : StimulusErrors) EXPECT_TRUE(SameAsSim(c.stimulus, c.stimulus));
}

// Random stimuli made of the pieces that readers get wrong (quotes, separators, line ends,
// byte-order marks, zero bytes, invisible and control characters, names near the program's)
// through the kit's program and `varnel sim`: the same status, reports and trace every time.
// The same comparison runs coverage-guided in fuzz/kit_stimulus_fuzz.cpp.
std::string RandomStimulus(std::mt19937 &random) {
    static const char *const firsts[] = {"cycle", "time", "Cycle", "TIME", "\"cycle\"", " cycle ", "cyc le", ""};
    static const char *const columns[] = {"Xa", "?Yb", "!Xa", "Cn", "?Cn", "!Cn", "$uart_in", "\"Xa\"",
                                          "\"?Cn\"", "Xz", "", "?", "$mcr", "X\xE2\x80\x8B\x61", "Yb"};
    static const char *const cells[] = {"0", "1", "", "-", "true", "5", "-3", "+7", "32768", "\"1\"", " 1 ",
                                        "'A'", "1.5", "250ms", "0.05s", "100000us", "2", "\"1\"x", "\"1\n\"",
                                        "\"\"\"\"", "\xF8\x80\x80", "\x1b", "\xC2\x85", "007"};
    static const char *const ends[] = {"\n", "\r\n", "\n\n", "\n# a comment\n", "\n  \n"};
    auto pick = [&](const auto &table) { return std::string(table[random() % (sizeof table / sizeof table[0])]); };
    char separator = random() % 5 == 0 ? ';' : ',';
    std::string text = random() % 8 == 0 ? "\xEF\xBB\xBF" : "";
    text += random() % 6 == 0 ? pick(firsts) : random() % 2 ? "cycle" : "time";
    unsigned numColumns = random() % 4;
    for (unsigned i = 0; i < numColumns; i++) text += separator + pick(columns);
    unsigned rows = random() % 5;
    for (unsigned r = 0; r < rows; r++) {
        text += pick(ends);
        bool byTime = text.find("ime") != std::string::npos;
        text += random() % 7 == 0 ? pick(cells) : byTime ? std::to_string(50 * r) + "ms" : std::to_string(r);
        unsigned n = random() % (numColumns + 2);
        for (unsigned i = 0; i < n; i++) text += separator + pick(cells);
        if (random() % 12 == 0) text += std::string(1, '\0');
    }
    if (random() % 3) text += pick(ends);
    return text;
}

TEST_F(CounterKit, RandomStimuliAreReadAsTheSimulatorReadsThem) {
    std::mt19937 random(2026);
    for (int i = 0; i < 1000; i++) {
        std::string stimulus = RandomStimulus(random);
        EXPECT_TRUE(SameAsSim("random stimulus " + std::to_string(i) + ":\n" + stimulus, stimulus));
    }
}

// The program reads a stimulus as the run needs its rows, as varnel sim does: an endless
// stream is no trouble for a run of a few cycles, and an error in a later row of a pipe stops
// the run where it is read, the cycles before traced, with sim's report. A run whose trace would pass
// 4 GB is refused before it writes anything, in sim's words, unless --force asks for it.
TEST_F(CounterKit, RunsReadAsTheyGoAndRefuseHugeTraces) {
    const std::string kit = *folder / "kit", varnel = VARNEL_TOOL_PATH;
    std::string out;
    EXPECT_EQ(0, RunShell(kit, "(echo cycle,Xa,?Yb; i=0; while :; do echo $i,1,1; i=$((i+1)); done) | "
                               "timeout 60 ./count --stimulus /dev/stdin --cycles 4 --signals Yb 2>&1",
                          &out))
        << out;
    EXPECT_EQ("cycle,Yb\n0,1\n1,1\n2,1\n3,1\n", out);

    // Both programs read the same pipe's rows.
    struct Piped {
        int status;
        std::string trace, err;
    };
    auto piped = [&](const std::string &program, const std::string &stimulus) {
        Piped p;
        std::string output;
        WriteFile(kit + "/piped_in.csv", stimulus);
        p.status = RunShell(kit, "cat piped_in.csv | " + program + " --stimulus /dev/stdin --trace piped.csv 2> piped.err",
                            &output);
        p.trace = ReadFile(kit + "/piped.csv");
        p.err = ReadFile(kit + "/piped.err");
        return p;
    };
    // The second row's cell is no bit: the run stops where it reads it.
    Piped host = piped("./count", "cycle,Xa\n0,1\n# late\n2,x\n");
    EXPECT_EQ(2, host.status);
    EXPECT_EQ("cycle,Xa,Yb,Cn\n0,1,1,1\n", host.trace);  // the row is read when the run needs the next one
    EXPECT_EQ("/dev/stdin:4:3: error: 'x' is no value for the bit 'Xa': write 0, 1, false or true\n"
              "    4 | 2,x\n"
              "      |   ^\n",
              host.err);
    const char *const pipedStimuli[] = {
        "cycle,Xa\n0,1\n# late\n2,x\n",
        // A window that fails after the rows after it were read: its row's line is shown.
        "cycle,Xa,?Cn\n0,1,5 within 4\n1,0,\n2,1,\n3,0,\n",
        // From a pipe a stimulus holds one test.
        "# test: one\ncycle,Xa\n0,1\n# test: two\n0,0\n",
        "cycle,Xa,?Yb\n0,1,always 1\n3,0,*\n5,,0\n",
    };
    for (const char *stimulus : pipedStimuli) {
        SCOPED_TRACE(stimulus);
        Piped kitRun = piped("./count", stimulus), simRun = piped(varnel + " sim ../count.ld", stimulus);
        EXPECT_EQ(simRun.status, kitRun.status);
        EXPECT_EQ(simRun.trace, kitRun.trace);
        EXPECT_EQ(simRun.err, kitRun.err);
    }
    EXPECT_TRUE(Contains(piped("./count", pipedStimuli[1]).err, "cycles 0-4: Cn never became 5")) << piped("./count", pipedStimuli[1]).err;
    EXPECT_TRUE(Contains(piped("./count", pipedStimuli[2]).err, "a second test: from a pipe")) << piped("./count", pipedStimuli[2]).err;

    const char simPrefix[] = "varnel sim: ";
    for (const std::vector<std::string> &args : {std::vector<std::string>{"--cycles", "2147483647"},
                                                  std::vector<std::string>{"--cycles", "600000000", "--signals", "Cn"}}) {
        SCOPED_TRACE(args[1]);
        std::vector<std::string> hostArgs = args;
        hostArgs.insert(hostArgs.end(), {"--trace", "big.csv"});
        HostRun huge = RunHostKit(kit, "count.ld", hostArgs, false);
        EXPECT_EQ(2, huge.status);
        EXPECT_TRUE(Contains(huge.err, "error: the trace of " + args[1] + " cycles would be up to ")) << huge.err;
        EXPECT_FALSE(fs::exists(kit + "/big.csv"));
        std::vector<std::string> simArgs = {"sim", "../count.ld"};
        simArgs.insert(simArgs.end(), hostArgs.begin(), hostArgs.end());
        ToolRun simHuge = RunVarnel(kit, simArgs);
        EXPECT_EQ(simHuge.status, huge.status);
        EXPECT_EQ(simHuge.err, simPrefix + huge.err);
    }
    WriteFile(kit + "/far.csv", "cycle,Xa\n2147483646,1\n");
    HostRun far = RunHostKit(kit, "count.ld", {"--stimulus", "far.csv"}, false);
    EXPECT_EQ(2, far.status);
    EXPECT_EQ("error: the trace of 2147483647 cycles would be up to 47.2 GB, more than the 4.0 GB a run writes "
              "unasked: pass --force to write it, or run fewer --cycles or --signals\n",
              far.err);
}

// Blanks before a cell are not part of it. In "0,  7x" the cell starts at column 5 after the comma
// and two spaces, and the marker is two characters wide, one for each character of '7x'.
TEST_F(CounterKit, SourceLineAndCaretUnderTheCell) {
    HostRun r = Play("cycle,Xa\n0,  7x\n");
    EXPECT_EQ("stim.csv:2:5: error: '7x' is no value for the bit 'Xa': write 0, 1, false or true\n"
              "    2 | 0,  7x\n"
              "      |     ^~\n",
              r.err);
}

TEST_F(CounterKit, CommandLine) {
    struct {
        std::vector<std::string> args;
        int status;
        std::string firstLine;  // of standard error
    } cases[] = {
        {{"--no-such"}, 2, "usage: count [--stimulus FILE.csv] [--trace FILE.csv] [--cycles N] [--signals A,B,...] "
                           "[--uart-in FILE] [--uart-out FILE] [--eeprom FILE] [--test NAME] [--realtime] "
                           "[--modbus-tcp [ADDRESS:]PORT] [--modbus-inputs] [--modbus-read-only] [--force]"},
        {{"--modbus-inputs"}, 2, "error: --modbus-inputs and --modbus-read-only need --modbus-tcp"},
        // The tests build the kit without libmodbus (tests/modbus build it with the kit's Makefile).
        {{"--modbus-tcp", "1502"}, 2,
         "error: --modbus-tcp: this program was built without libmodbus (install libmodbus-dev and build it again)"},
        {{"--cycles", "x"}, 2, "error: --cycles: 'x' is no number of cycles from 0 to 2147483647"},
        {{"--cycles"}, 2, "error: --cycles needs a value"},
        {{"--signals", "Xa,Qq"}, 2, "error: --signals: unknown signal 'Qq': the program uses no such variable"},
        {{"--signals", "Cm"}, 2, "error: --signals: unknown signal 'Cm'; did you mean 'Cn'?"},
        {{"--signals", "$mcr"}, 2, "error: --signals: '$mcr' is one of the compiler's own names and is never a signal"},
        {{"--stimulus", "missing.csv"}, 2, "missing.csv: error: cannot open the stimulus file"},
        {{"--cycles=2"}, 0, ""},
        {{"--cycles", "2", "--force"}, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0]);
        HostRun r = RunHostKit(*folder / "kit", "count.ld", c.args, false);
        EXPECT_EQ(c.status, r.status);
        EXPECT_EQ(c.firstLine, FirstLine(r.err));
    }
    HostRun help = RunHostKit(*folder / "kit", "count.ld", {"--help"}, false);
    EXPECT_EQ(0, help.status);
    EXPECT_TRUE(Contains(help.out, "usage: count"));
}

// The program writes no file it reads, as varnel sim writes none: an output that is the
// stimulus, the --uart-in file or the EEPROM image (the path, a hard or a symbolic link) is
// refused before anything is written. Its trace, transcript and image are put in place whole:
// another name of the old file keeps the old bytes, the mode stays, nothing is left beside.
TEST_F(CounterKit, OutputsAreReplacedWholeAndSpareTheInputs) {
    namespace fs = std::filesystem;
    const std::string kit = *folder / "kit", stimulus = "cycle,Xa\n0,1\n1,0\n";
    WriteFile(kit + "/stim.csv", stimulus);
    WriteFile(kit + "/in.bin", "A");
    fs::remove(kit + "/hard.csv");
    fs::remove(kit + "/link.csv");
    fs::create_hard_link(kit + "/stim.csv", kit + "/hard.csv");
    fs::create_symlink("in.bin", kit + "/link.csv");
    struct {
        std::vector<std::string> args;
        std::string error;
    } refused[] = {
        {{"--trace", "hard.csv"}, "error: --trace 'hard.csv' is the stimulus 'stim.csv', which count reads; writing it "
                                  "would destroy it: name another file"},
        {{"--uart-in", "in.bin", "--uart-out", "link.csv"}, "error: --uart-out 'link.csv' is the --uart-in file 'in.bin'"},
        {{"--eeprom", "in.bin", "--trace", "in.bin"}, "error: --trace 'in.bin' is the --eeprom image 'in.bin'"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.args[1]);
        std::vector<std::string> args = {"--stimulus", "stim.csv"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        HostRun r = RunHostKit(kit, "count.ld", args, false);
        EXPECT_EQ(2, r.status);
        EXPECT_EQ(0u, r.err.find(c.error)) << r.err;
        EXPECT_EQ(stimulus, ReadFile(kit + "/stim.csv"));
        EXPECT_EQ("A", ReadFile(kit + "/in.bin"));
    }
    fs::remove_all(kit + "/out");
    fs::create_directory(kit + "/out");
    for (const char *name : {"t.csv", "u.bin", "e.bin"}) {
        WriteFile(kit + "/out/" + name, "old");
        fs::permissions(kit + "/out/" + name, fs::perms(0640));
        fs::create_hard_link(kit + "/out/" + name, kit + "/out/before_" + name);
    }
    HostRun run = RunHostKit(kit, "count.ld",
                             {"--stimulus", "stim.csv", "--trace", "out/t.csv", "--uart-out", "out/u.bin", "--eeprom", "out/e.bin"},
                             false);
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("cycle,Xa,Yb,Cn\n0,1,1,1\n1,0,0,1\n", ReadFile(kit + "/out/t.csv"));
    EXPECT_EQ("", ReadFile(kit + "/out/u.bin"));
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(kit + "/out")) {
        std::string name = e.path().filename().string();
        names.push_back(name);
        if (name.rfind("before_", 0) == 0) EXPECT_EQ("old", ReadFile(e.path().string())) << name;
        else EXPECT_EQ(fs::perms(0640), fs::status(e.path()).permissions() & fs::perms::all) << name;
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"before_e.bin", "before_t.csv", "before_u.bin", "e.bin", "t.csv", "u.bin"}),
              names);
}

// The report is varnel sim's: the divisor's place in the project file (as the path was given
// to varnel kit), the cycle, the element, the source line and a caret.
TEST(HostKit, DivisionByZeroStopsTheRunAfterTheCyclesBefore) {
    Folder f;
    WriteFile(f / "div.ld", "LADDER PROJECT\n\nPROGRAM\nRUNG\n    DIV q a b\nEND\n");
    ASSERT_EQ("", BuildHostKit(f / "div.ld", f / "kit"));
    WriteFile(f / "kit/stim.csv", "cycle,a,b\n0,7,2\n3,,0\n");
    HostRun r = RunHostKit(f / "kit", "div.ld", {"--stimulus", "stim.csv"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(f / "div.ld" + ":5:13: error: cycle 3: division by zero in DIV q a b: b is 0\n"
                             "    5 |     DIV q a b\n"
                             "      |             ^\n",
              r.err);
    EXPECT_EQ("cycle,q\n0,3\n1,3\n2,3\n", r.trace);
    EXPECT_EQ("3 cycles simulated (0.15 s)\n", r.out);
    EXPECT_TRUE(SameRunAsSim("division", ReadFile(f / "div.ld"), ReadFile(f / "kit/stim.csv")));
}

// Of several divisions, the one whose divisor is 0 is reported, in every rung and in the
// branches of a parallel block: the firmware's numbering of its divisions is the simulator's.
TEST(HostKit, DivisionByZeroNamesWhichDivision) {
    const std::string project =
        "LADDER PROJECT\n\nPROGRAM\n"
        "RUNG\n    DIV q1 100 d1\nEND\n"
        "RUNG\n    CONTACTS Xa 0\n    PARALLEL\n        DIV q2 n d2\n        SERIES\n"
        "            CONTACTS Xb 0\n            DIV q3 n d3\n        END\n    END\nEND\n"
        "RUNG\n    DIV q4 q3 d4\nEND\n";
    const char *const stimuli[] = {
        "cycle,d1,d2,d3,d4\n0,1,1,1,1\n2,0\n",
        "cycle,Xa,d1,d2,d3,d4\n0,1,1,1,1,1\n1,,,0\n",
        "cycle,Xa,d1,d2,d3,d4\n0,0,1,0,1,1\n3,1\n",
        "cycle,Xa,Xb,d1,d2,d3,d4\n0,1,1,1,1,0,1\n",
        "cycle,Xa,Xb,d1,d2,d3,d4\n0,1,0,1,1,0,1\n1,,,,,,0\n",
    };
    for (const char *stimulus : stimuli) EXPECT_TRUE(SameRunAsSim(stimulus, project, stimulus));
}

// The compiler's own C file divides without a word and the PC traps: which division it was
// is known only when the program has one.
TEST(HostKit, DivisionByZeroAroundTheCompilersCFile) {
    Folder f;
    WriteFile(f / "one.ld", "LADDER PROJECT\n\nPROGRAM\nRUNG\n    CONTACTS Xa 0\n    DIV q 7 d\nEND\n");
    WriteFile(f / "two.ld", "LADDER PROJECT\n\nPROGRAM\nRUNG\n    DIV q 7 d\nEND\nRUNG\n    DIV r 7 e\nEND\n");
    std::string output;
    for (const char *name : {"one", "two"}) {
        ASSERT_EQ(0, RunVarnel(f.dir, {"kit", std::string(name) + ".ld", "--host", name, "--fixed-c"}).status);
        ASSERT_EQ(0, RunShell(f / name, "make -s", &output)) << output;
    }
    WriteFile(f / "one/stim.csv", "cycle,Xa,d\n0,0,0\n2,1\n");
    WriteFile(f / "two/stim.csv", "cycle,d,e\n0,1,0\n");
    HostRun one = RunHostKit(f / "one", "one.ld", {"--stimulus", "stim.csv"});
    EXPECT_EQ(1, one.status);
    EXPECT_EQ("one.ld:6:13: error: cycle 2: division by zero in DIV q 7 d: d is 0\n"
              "    6 |     DIV q 7 d\n"
              "      |             ^\n",
              one.err);
    EXPECT_EQ("cycle,Xa,q\n0,0,0\n1,0,0\n", one.trace);
    HostRun two = RunHostKit(f / "two", "two.ld", {"--stimulus", "stim.csv"});
    EXPECT_EQ(1, two.status);
    EXPECT_EQ("error: cycle 0: division by zero\n", two.err);
}

// With optimisation the compiler sees a constant divisor of 0 and leaves a trap instruction
// instead of the division: the same report.
TEST(HostKit, DivisionByAConstantZeroOptimised) {
    Folder f;
    WriteFile(f / "zero.ld", "LADDER PROJECT\n\nPROGRAM\nRUNG\n    DIV q 7 0\nEND\n");
    for (const char *form : {"firmware", "fixed"}) {
        SCOPED_TRACE(form);
        std::vector<std::string> args = {"kit", "zero.ld", "--host", form};
        if (std::string(form) == "fixed") args.push_back("--fixed-c");
        ASSERT_EQ(0, RunVarnel(f.dir, args).status);
        std::string output;
        ASSERT_EQ(0, RunShell(f / form, "make -s", &output)) << output;
        HostRun r = RunHostKit(f / form, "zero.ld", {});
        EXPECT_EQ(1, r.status);
        EXPECT_EQ("zero.ld:5:13: error: cycle 0: division by zero in DIV q 7 0: the divisor is 0\n"
                  "    5 |     DIV q 7 0\n"
                  "      |             ^\n",
                  r.err);
        EXPECT_EQ("cycle,q\n", r.trace);
    }
}

// The names a stimulus may use beyond the I/O list: integers that are only read.
TEST(HostKit, ReadOnlyIntegersCanBeSet) {
    Folder f;
    WriteFile(f / "sum.ld", "LADDER PROJECT\n\nPROGRAM\nRUNG\n    ADD s a 1\n    GRT s 100\n"
                            "    COIL Ybig 0 0 0\nEND\n");
    ASSERT_EQ("", BuildHostKit(f / "sum.ld", f / "kit"));
    WriteFile(f / "kit/stim.csv", "cycle,a,?s,?Ybig\n0,32767,-32768,0\n1,100,101,1\n");
    HostRun r = RunHostKit(f / "kit", "sum.ld", {"--stimulus", "stim.csv"});
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_EQ("cycle,Ybig,s\n0,0,-32768\n1,1,101\n", r.trace);
}

// Every example's kit builds with strict warnings and meets the expectations of its stimulus.
TEST(HostKit, ExamplesBuildAndMeetTheirStimuli) {
    for (const auto &entry : fs::directory_iterator(ExamplesDir())) {
        if (entry.path().extension() != ".ld") continue;
        SCOPED_TRACE(entry.path().string());
        Folder f;
        ASSERT_EQ("", BuildHostKit(entry.path().string(), f / "kit"));
        fs::path stimulus = entry.path();
        stimulus.replace_extension(".csv");
        // An example without a .csv beside it has no expectations to meet, so five cycles only
        // show that its program runs and reports no error.
        std::vector<std::string> args = {"--cycles", "5"};
        if (fs::exists(stimulus)) args = {"--stimulus", stimulus.string()};
        HostRun r = RunHostKit(f / "kit", entry.path().string(), args);
        EXPECT_EQ(0, r.status) << r.out << r.err;
        EXPECT_EQ("", r.err);
    }
}

// The README's use of the PC kit: the kit of the motor latch built through CMake.
TEST(HostKit, CMakeBuildsTheMotorLatch) {
    Folder f;
    ToolRun kit = RunVarnel(f.dir, {"kit", ExamplesDir() + "/motor_latch.ld", "--host", "out"});
    ASSERT_EQ(0, kit.status) << kit.err;
    EXPECT_EQ("wrote ladder.c, ladder.h, io.c, main.c, peripherals.c, modbus_slave.h, modbus_slave.c, modbus_tcp.h, modbus_tcp.c, CMakeLists.txt, Makefile in out\n"
              "build: cmake -S out -B out/build && cmake --build out/build\n",
              kit.out);
    std::string output;
    ASSERT_EQ(0, RunShell(f.dir, "cmake -S out -B out/build && cmake --build out/build", &output))
        << output;
    WriteFile(f / "stim.csv", "cycle,Xstart,?Ymotor\n0,1,1\n1,0,1\n");
    ASSERT_EQ(0, RunShell(f.dir, "out/build/motor_latch --stimulus stim.csv --trace -", &output))
        << output;
    EXPECT_EQ("cycle,Xoverload,Xstart,Xstop,Ylamp,Ymotor\n0,0,1,0,1,1\n1,0,0,0,1,1\n", output);
    ASSERT_EQ(0, RunShell(f / "out", "make -s && ./motor_latch --cycles 1 --trace -", &output))
        << output;
    EXPECT_EQ("cycle,Xoverload,Xstart,Xstop,Ylamp,Ymotor\n0,0,0,0,0,0\n", output);
}

// ladder.c is the compiler's C file byte for byte: the examples and the golden programs.
TEST(HostKit, LadderCIsTheCompilersFile) {
    std::vector<std::string> projects;
    for (const auto &entry : fs::directory_iterator(ExamplesDir()))
        if (entry.path().extension() == ".ld" && !UsesUartOrPwm(ReadFile(entry.path().string())))
            projects.push_back(entry.path().string());
    for (const auto &entry : fs::directory_iterator(std::string(VARNEL_TESTS_DIR) + "/golden"))
        if (fs::exists(entry.path() / "expected.c")) projects.push_back((entry.path() / "input.ld").string());
    ASSERT_GT(projects.size(), 10u);
    for (const std::string &project : projects) {
        SCOPED_TRACE(project);
        Folder f;
        ASSERT_EQ(0, RunCompiler(f.dir, {project, "compiled.c"}).status);
        ToolRun kit = RunVarnel(f.dir, {"kit", project, "--host", "kit", "--fixed-c"});
        ASSERT_EQ(0, kit.status) << kit.err;
        EXPECT_EQ(ReadFile(f / "compiled.c"), ReadFile(f / "kit/ladder.c"));
    }
}

// A bit and an integer of one name: the I/O list's type is the signal, the other still
// declared for the runtime.
TEST(HostKit, BitAndIntegerOfOneName) {
    Folder f;
    WriteFile(f / "both.ld", "LADDER PROJECT\n\nPROGRAM\n"
                             "RUNG\n    CONTACTS Xa 0\n    COIL Rx 0 0 0\nEND\n"
                             "RUNG\n    CONTACTS Rx 0\n    RES Rx\n    MOVE total Rx\nEND\n");
    ASSERT_EQ("", BuildHostKit(f / "both.ld", f / "kit"));
    std::string header = ReadFile(f / "kit/ladder.h");
    EXPECT_TRUE(Contains(header, "extern BOOL U_b_Rx;\n"));
    EXPECT_TRUE(Contains(header, "extern SWORD U_i_Rx;\n"));
    // Rx and ?Rx may stand side by side: one sets the value before the scan, the other checks it
    // afterwards, so they do not count as the same column twice.
    WriteFile(f / "kit/stim.csv", "cycle,Xa,?Rx,Rx,?total\n0,1,1,0,0\n1,,1,1,0\n");
    HostRun r = RunHostKit(f / "kit", "both.ld", {"--stimulus", "stim.csv"});
    EXPECT_EQ(0, r.status) << r.out << r.err;
}

// Names the C file never has, because the elements that hold them write nothing (an empty
// look-up table, a one-point piecewise-linear table, a one-stage shift register), may be no C
// identifier: ladder.h declares none of them, the table of io.c keeps them, and the trace
// and the stimulus quote them as `varnel sim` does.
TEST(HostKit, NamesThatAreNoCIdentifier) {
    Folder f;
    WriteFile(f / "odd.ld", "LADDER PROJECT\n\nPROGRAM\n"
                            "RUNG\n    CONTACTS Xa 0\n    COIL Yb 0 0 0\nEND\n"
                            "RUNG\n    CONTACTS Xa 0\n    LOOK_UP_TABLE d,q i 0 0\nEND\n"
                            "RUNG\n    CONTACTS Xa 0\n    SHIFT_REGISTER e\"q 1\nEND\n"
                            "RUNG\n    CONTACTS Xa 0\n    PIECEWISE_LINEAR p\\q?? w 1 0 0\nEND\n");
    ASSERT_EQ("", BuildHostKit(f / "odd.ld", f / "kit"));
    std::string header = ReadFile(f / "kit/ladder.h");
    for (const char *name : {"d,q", "e\"q0", "p\\q??"})
        EXPECT_FALSE(Contains(header, std::string("U_i_") + name)) << name;
    HostRun r = RunHostKit(f / "kit", "odd.ld", {"--cycles", "1"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("cycle,Xa,Yb,\"d,q\",\"e\"\"q0\",p\\q??\n0,0,0,0,0,0\n", r.trace);
    const std::string project = ReadFile(f / "odd.ld");
    EXPECT_TRUE(SameRunAsSim("quoted names", project, "cycle,\"d,q\",\"?e\"\"q0\",Xa,?p\\q??\n0,5,0,1,0\n2,-3,1,,\n"));
    EXPECT_TRUE(SameRunAsSim("quoted names traced", project, "cycle,\"!e\"\"q0\"\n0,7\n", {"--signals", "e\"q0,Yb"}));
}

// ---- The kit's folder -----------------------------------------------------------------------

TEST(KitFolder, ReplacesOnlyWhatTheKitWrote) {
    Folder f;
    WriteFile(f / "count.ld", CounterProject);
    ASSERT_EQ(0, RunVarnel(f.dir, {"kit", "count.ld", "--host", "kit"}).status);
    EXPECT_TRUE(FileExists(f / "kit/.varnel-kit"));
    EXPECT_EQ(0, RunVarnel(f.dir, {"kit", "count.ld", "--host", "kit"}).status) << "its own files";

    WriteFile(f / "kit/io.c", "/* changed by hand */\n");
    ToolRun edited = RunVarnel(f.dir, {"kit", "count.ld", "--host", "kit"});
    EXPECT_EQ(2, edited.status);
    EXPECT_EQ("kit/io.c: error: not written: it was changed since varnel kit wrote it; --force "
              "replaces it\nvarnel kit: nothing was written\n",
              edited.err);
    EXPECT_EQ("/* changed by hand */\n", ReadFile(f / "kit/io.c"));
    EXPECT_EQ(0, RunVarnel(f.dir, {"kit", "count.ld", "--host", "kit", "--force"}).status);
    EXPECT_NE("/* changed by hand */\n", ReadFile(f / "kit/io.c"));

    // A folder with a file of somebody else's: nothing at all is written.
    fs::create_directory(f / "other");
    WriteFile(f / "other/Makefile", "all:\n");
    ToolRun foreign = RunVarnel(f.dir, {"kit", "count.ld", "--host", "other"});
    EXPECT_EQ(2, foreign.status);
    EXPECT_EQ("other/Makefile: error: not written: it is there and varnel kit did not write it; "
              "--force replaces it\nvarnel kit: nothing was written\n",
              foreign.err);
    // ladder.c would not have overwritten anything, and is still held back because the Makefile
    // was refused. The .varnel-kit file must be missing too, so that the folder is not marked as
    // the kit's own.
    EXPECT_FALSE(FileExists(f / "other/ladder.c"));
    EXPECT_FALSE(FileExists(f / "other/.varnel-kit"));
    EXPECT_EQ(0, RunVarnel(f.dir, {"kit", "count.ld", "--host", "other", "--force"}).status);
    EXPECT_TRUE(FileExists(f / "other/ladder.c"));
}

// The files of a folder, by name, with their bytes.
std::map<std::string, std::string> FolderFiles(const std::string &dir) {
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadFile(entry.path().string());
    return files;
}

// The names of the files in which two folders differ, "" when they hold the same files.
std::string Differences(const std::map<std::string, std::string> &a, const std::map<std::string, std::string> &b) {
    std::string names;
    for (const auto &[name, text] : a)
        if (!b.count(name) || b.at(name) != text) names += " " + name;
    for (const auto &entry : b)
        if (!a.count(entry.first)) names += " " + entry.first;
    return names;
}

// Stopped at any moment (here by SIGINT in the middle of its Nth mkstemp or rename, from a
// preloaded library, as Ctrl-C would stop it), `varnel kit` leaves no temporary file, and
// every file it writes is the old kit's or the new one's; a next run without --force then
// completes the new kit, or goes back to the old one, whichever the user runs.
TEST(KitFolder, InterruptedKitIsOldOrNewAndCompletesWithoutForce) {
    Folder f;
    std::string output;
    ASSERT_EQ(0, RunShell(f.dir, "cc -shared -fPIC -o interrupt.so '" + std::string(VARNEL_TESTS_DIR) +
                                     "/interrupt/interrupt.c' -ldl", &output)) << output;
    WriteFile(f / "a.ld", CounterProject);
    WriteFile(f / "b.ld", std::string(CounterProject) + "RUNG\n    CONTACTS Yb 1\n    COIL Yc 0 0 0\nEND\n");
    ASSERT_EQ(0, RunVarnel(f.dir, {"kit", "a.ld", "--host", "old"}).status);
    ASSERT_EQ(0, RunVarnel(f.dir, {"kit", "b.ld", "--host", "new"}).status);
    const std::map<std::string, std::string> oldKit = FolderFiles(f / "old"), newKit = FolderFiles(f / "new");
    const std::string preload = "LD_PRELOAD=" + (f / "interrupt.so") +
                                " ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" ";
    int interrupted = 0;
    for (const char *function : {"mkstemp", "rename"}) {
        for (int n = 1;; n++) {
            SCOPED_TRACE(std::string(function) + " " + std::to_string(n));
            fs::remove_all(f / "kit");
            fs::copy(f / "old", f / "kit");
            int status = RunShell(f.dir, preload + "VARNEL_INTERRUPT='" + function + " " + std::to_string(n) +
                                             "' '" + VARNEL_TOOL_PATH + "' kit b.ld --host kit", &output);
            if (status == 0) break;  // the run makes fewer calls
            ASSERT_EQ(128 + SIGINT, status) << output;
            interrupted++;
            for (const auto &[name, text] : FolderFiles(f / "kit")) {
                bool oldOrNew = (oldKit.count(name) && oldKit.at(name) == text) ||
                                (newKit.count(name) && newKit.at(name) == text) || name == ".varnel-kit";
                EXPECT_TRUE(oldOrNew) << name << " is neither the old kit's nor the new one's";
            }
            fs::remove_all(f / "back");
            fs::copy(f / "kit", f / "back");
            ToolRun forward = RunVarnel(f.dir, {"kit", "b.ld", "--host", "kit"});
            EXPECT_EQ(0, forward.status) << forward.err;
            EXPECT_EQ("", Differences(newKit, FolderFiles(f / "kit")));
            ToolRun back = RunVarnel(f.dir, {"kit", "a.ld", "--host", "back"});
            EXPECT_EQ(0, back.status) << back.err;
            EXPECT_EQ("", Differences(oldKit, FolderFiles(f / "back")));
        }
    }
    EXPECT_GE(interrupted, 12) << "six files made and renamed, and the record";
}

// The kit's temporary files have names no file had before (mkstemp): a user's file or a link
// of any name beside the kit's files is never opened, let alone written through.
TEST(KitFolder, TemporaryFilesTouchNoFileOfAnyName) {
    Folder f;
    WriteFile(f / "count.ld", CounterProject);
    fs::create_directory(f / "kit");
    WriteFile(f / "kit/ladder.c.kit-new", "a file of the user's\n");
    WriteFile(f / "victim", "the link's target\n");
    fs::create_symlink("../victim", f / "kit/io.c.kit-new");
    ASSERT_EQ(0, RunVarnel(f.dir, {"kit", "count.ld", "--host", "kit"}).status);
    EXPECT_EQ("a file of the user's\n", ReadFile(f / "kit/ladder.c.kit-new"));
    EXPECT_TRUE(fs::is_symlink(f / "kit/io.c.kit-new"));
    EXPECT_EQ("the link's target\n", ReadFile(f / "victim"));
    ASSERT_EQ(0, RunVarnel(f.dir, {"kit", "count.ld", "--host", "fresh"}).status);
    std::map<std::string, std::string> files = FolderFiles(f / "kit");
    EXPECT_EQ(1u, files.erase("ladder.c.kit-new"));
    EXPECT_EQ(1u, files.erase("io.c.kit-new"));
    EXPECT_EQ("", Differences(FolderFiles(f / "fresh"), files)) << "a temporary file is left";
}

// A record written by an earlier varnel holds 64-bit FNV-1a digests: the files it stands for
// are still the kit's own, and are replaced without --force.
TEST(KitFolder, RecordsOfEarlierKitsStillCount) {
    Folder f;
    WriteFile(f / "count.ld", CounterProject);
    ASSERT_EQ(0, RunVarnel(f.dir, {"kit", "count.ld", "--host", "kit"}).status);
    std::string record = "# an earlier kit's record\n";
    for (const auto &[name, text] : FolderFiles(f / "kit")) {
        if (name == ".varnel-kit") continue;
        uint64_t h = 14695981039346656037ull;
        for (unsigned char ch : text) h = (h ^ ch) * 1099511628211ull;
        char hex[17];
        snprintf(hex, sizeof hex, "%016llx", (unsigned long long)h);
        record += std::string(hex) + " " + name + "\n";
    }
    WriteFile(f / "kit/.varnel-kit", record);
    WriteFile(f / "count.ld", std::string(CounterProject) + "RUNG\n    CONTACTS Yb 1\n    COIL Yc 0 0 0\nEND\n");
    ToolRun r = RunVarnel(f.dir, {"kit", "count.ld", "--host", "kit"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(ReadFile(f / "kit/io.c"), "U_b_Yc"));
}

// The one refusal that --force does not lift: writing the kit's main.c here would destroy the
// source it is made from. The target "." is the project's own folder, which makes both names the
// same file even though they are spelled differently, "main.c" and "./main.c".
TEST(KitFolder, NeverReplacesTheProjectFile) {
    Folder f;
    WriteFile(f / "main.c", CounterProject);  // a project file that has a kit file's name
    ToolRun r = RunVarnel(f.dir, {"kit", "main.c", "--host", ".", "--force"});
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("./main.c: error: not written: it is the project file\n"
              "varnel kit: nothing was written\n",
              r.err);
    EXPECT_EQ(CounterProject, ReadFile(f / "main.c"));
}

TEST(KitCommand, RefusesBadUsageAndProgramsThatDoNotCompile) {
    Folder f;
    WriteFile(f / "count.ld", CounterProject);
    WriteFile(f / "uart.ld", "LADDER PROJECT\n\nPROGRAM\nRUNG\n    UART_SEND ch\nEND\n");
    for (const std::vector<std::string> &args : {
             std::vector<std::string>{"kit", "count.ld"},
             {"kit", "count.ld", "--host", "a", "--avr", "b"},
             {"kit", "count.ld", "--host", "a", "--pullups"},
             {"kit", "--host", "a"},
             {"kit", "missing.ld", "--host", "a"},
         }) {
        SCOPED_TRACE(args.size());
        ToolRun r = RunVarnel(f.dir, args);
        EXPECT_EQ(2, r.status);
        EXPECT_NE("", r.err);
        EXPECT_FALSE(FileExists(f / "a"));
    }
    // The compiler's own C file has no UART; the firmware back end's has.
    ToolRun uart = RunVarnel(f.dir, {"kit", "uart.ld", "--host", "a", "--fixed-c"});
    EXPECT_EQ(2, uart.status);
    EXPECT_TRUE(Contains(uart.err, "error: UART function used but not supported for this micro."));
    EXPECT_FALSE(FileExists(f / "a"));
    EXPECT_EQ(0, RunVarnel(f.dir, {"kit", "uart.ld", "--host", "a"}).status);
    ToolRun help = RunVarnel(f.dir, {"kit", "--help"});
    EXPECT_EQ(0, help.status);
    EXPECT_TRUE(Contains(help.out, "--avr"));
}

// The compile stage's errors and warnings as `varnel check` reports them: at the word they
// concern, with the source line and a caret. With --fixed-c the kit has the compiler's C file
// and its refusals, which check reports; around the firmware back end's C the peripherals
// are there, and only the rung compiler's errors stand.
TEST(KitCommand, CompileReportsAreChecksLocatedOnes) {
    struct {
        const char *what;
        const char *rung;
        bool fixedC;
        int status;
        bool asCheck;  // standard error is check's; else it is empty
    } cases[] = {
        {"a UART on a chip without one", "    UART_SEND ch\n", true, 2, true},
        {"a UART around the firmware's C", "    UART_SEND ch\n", false, 0, false},
        {"a timer shorter than the cycle", "    CONTACTS Xa 0\n    TON Tx 20000\n", true, 2, true},
        {"a timer shorter than the cycle, firmware", "    CONTACTS Xa 0\n    TON Tx 20000\n", false, 2, true},
        {"a constant as a destination", "    CONTACTS Xa 0\n    MOVE 5 3\n", false, 2, true},
        {"a converter the compiler's C file skips", "    CONTACTS Xa 0\n    READ_ADC Aq\n", true, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Folder f;
        WriteFile(f / "p.ld", std::string("LADDER PROJECT\n\nPROGRAM\nRUNG\n") + c.rung + "END\n");
        ToolRun check = RunVarnel(f.dir, {"check", "p.ld"});
        std::vector<std::string> args = {"kit", "p.ld", "--host", "kit"};
        if (c.fixedC) args.push_back("--fixed-c");
        ToolRun kit = RunVarnel(f.dir, args);
        EXPECT_EQ(c.status, kit.status);
        EXPECT_EQ(c.asCheck ? check.err : "", kit.err);
        EXPECT_EQ(c.status == 0, FileExists(f / "kit/ladder.c"));
    }
}

// ---- The AVR kit ------------------------------------------------------------------------------

// A project on a chip, with the IO LIST lines given and a rung per input driving an output.
std::string AvrProject(const std::string &micro, const std::string &crystal,
                       const std::string &ioList, const std::string &rungs) {
    return "LADDER PROJECT\n" + micro + crystal + "\nIO LIST\n" + ioList + "END\n\nPROGRAM\n" + rungs;
}

// Xa and Yb are the names that the projects using these rungs must give pins to. It has to stay
// above the tables built from it, since objects with dynamic initialisation in one source file are
// initialised from top to bottom.
const std::string LatchRungs = "RUNG\n    CONTACTS Xa 0\n    COIL Yb 0 0 0\nEND\n";

// A chip with a sample of its pins, mostly the ends of each port, where a wrong direction or
// offset shows. The order matters to the test: entries at even positions become inputs and those
// at odd positions outputs.
struct PinCase {
    const char *chip;  // after "Atmel AVR "
    std::vector<std::pair<int, std::string>> pins;  // package pin, "P:B" from the datasheet
};

// From each device's pin-out: ports A and F run downwards on the ATmega16/32 and 64/128.
const PinCase PinCases[] = {
    {"ATmega16 40-PDIP", {{1, "B:0"}, {8, "B:7"}, {14, "D:0"}, {21, "D:7"}, {22, "C:0"}, {29, "C:7"}, {33, "A:7"}, {40, "A:0"}}},
    {"ATmega32 40-PDIP", {{2, "B:1"}, {16, "D:2"}, {25, "C:3"}, {37, "A:3"}}},
    {"ATmega8 28-PDIP", {{2, "D:0"}, {6, "D:4"}, {11, "D:5"}, {14, "B:0"}, {19, "B:5"}, {23, "C:0"}, {28, "C:5"}}},
    {"ATmega162 40-PDIP", {{1, "B:0"}, {10, "D:0"}, {21, "C:0"}, {29, "E:2"}, {31, "E:0"}, {32, "A:7"}, {39, "A:0"}}},
    {"ATmega128 64-TQFP", {{2, "E:0"}, {10, "B:0"}, {18, "G:3"}, {25, "D:0"}, {33, "G:0"}, {35, "C:0"}, {43, "G:2"}, {44, "A:7"}, {54, "F:7"}, {61, "F:0"}}},
    {"ATmega64 64-TQFP", {{9, "E:7"}, {32, "D:7"}, {51, "A:0"}}},
};

// Builds a project from the table: position 0 becomes X0, position 1 becomes Y1, and each Y is
// driven by the X just before it. For the ATmega16 this gives "X0 at 1" and "Y1 at 8", and
// pins.map must then hold "X0=B:0" and "Y1=B:7".
TEST(AvrKit, PinsAreThePinOutsPortBits) {
    for (const PinCase &c : PinCases) {
        SCOPED_TRACE(c.chip);
        Folder f;
        std::string io, rungs, map;
        int n = 0;
        for (const auto &[pin, portBit] : c.pins) {
            std::string name = (n % 2 ? "Y" : "X") + std::to_string(n);
            io += "    " + name + " at " + std::to_string(pin) + "\n";
            rungs += n % 2 ? "RUNG\n    CONTACTS X" + std::to_string(n - 1) + " 0\n    COIL " + name + " 0 0 0\nEND\n" : "";
            n++;
        }
        // An odd number of pins leaves the last input without an output. It drives the internal
        // relay Rz instead, so that the program uses the input; the ATmega8 row with its 7 pins
        // ends this way, with X6.
        if (n % 2) rungs += "RUNG\n    CONTACTS X" + std::to_string(n - 1) + " 0\n    COIL Rz 0 0 0\nEND\n";
        WriteFile(f / "p.ld", AvrProject(std::string("MICRO=Atmel AVR ") + c.chip + "\n",
                                         "CRYSTAL=8000000\n", io, rungs));
        ToolRun r = RunVarnel(f.dir, {"kit", "p.ld", "--avr", "fw"});
        ASSERT_EQ(0, r.status) << r.err;
        std::string got = ReadFile(f / "fw/pins.map");
        for (int i = 0; i < n; i++) {
            // The line end is part of the text looked for, so an entry with something after the
            // bit, such as the ":low" of a pulled-up input, would not match.
            std::string line = (i % 2 ? "Y" : "X") + std::to_string(i) + "=" + c.pins[size_t(i)].second + "\n";
            EXPECT_TRUE(Contains(got, line)) << line << got;
        }
    }
}

// A clock and the tick it should give. The tick text is used twice: whole against the summary, and
// in part against what tick.h computes.
struct TickCase {
    int clock;
    std::string tick;  // the summary's tick line
    bool warned;       // the clock cannot give 50 ms exactly
};

// Timer1's counts per 50 ms are clock / 20 / prescaler, rounded; the smallest prescaler that
// keeps them within 65536 is also the nearest.
const TickCase TickCases[] = {
    {16000000, "tick: Timer1, prescaler 64, OCR1A 12499: 50 ms exactly", false},
    {8000000, "tick: Timer1, prescaler 8, OCR1A 49999: 50 ms exactly", false},
    {1000000, "tick: Timer1, prescaler 1, OCR1A 49999: 50 ms exactly", false},
    {20000000, "tick: Timer1, prescaler 64, OCR1A 15624: 50 ms exactly", false},
    {11059200, "tick: Timer1, prescaler 64, OCR1A 8639: 50 ms exactly", false},
    {3579545, "tick: Timer1, prescaler 8, OCR1A 22371: 49.999651 ms, 6.98 ppm short of 50 ms", true},
    {32768, "tick: Timer1, prescaler 1, OCR1A 1637: 49.987793 ms, 244.14 ppm short of 50 ms", true},
    {1843201, "tick: Timer1, prescaler 8, OCR1A 11519: 49.999973 ms, 0.54 ppm short of 50 ms", true},
    {1310720, "tick: Timer1, prescaler 1, OCR1A 65535: 50 ms exactly", false},
    {1310760, "tick: Timer1, prescaler 8, OCR1A 8191: 49.998474 ms, 30.52 ppm short of 50 ms", true},
    {100, "tick: Timer1, prescaler 1, OCR1A 4: 50 ms exactly", false},
};

// OCR1A is one less than the count, because the timer starts from 0. At 16000000 Hz, 50 ms are
// 800000 clocks: dividing by 8 leaves 100000, too many, and by 64 leaves 12500, so OCR1A is 12499.
// The limit lies at 1310720 Hz, which gives exactly 65536 counts without a prescaler; 1310760 Hz
// gives 65538, so it moves to prescaler 8 and 8192.25 is rounded to 8192.
TEST(AvrKit, TickOfEveryClock) {
    for (const TickCase &c : TickCases) {
        SCOPED_TRACE(c.clock);
        Folder f;
        WriteFile(f / "p.ld", AvrProject("MICRO=Atmel AVR ATmega16 40-PDIP\n",
                                         "CRYSTAL=" + std::to_string(c.clock) + "\n",
                                         "    Xa at 14\n    Yb at 22\n", LatchRungs));
        ToolRun r = RunVarnel(f.dir, {"kit", "p.ld", "--avr", "fw"});
        ASSERT_EQ(0, r.status) << r.err;
        EXPECT_TRUE(Contains(r.out, "\n" + c.tick + "\n")) << r.out;
        EXPECT_EQ(c.warned, Contains(r.err, "p.ld:3:9: warning: 50 ms is not a whole number of "
                                            "Timer1 counts at " + std::to_string(c.clock) + " Hz"))
            << r.err;
        EXPECT_TRUE(Contains(ReadFile(f / "fw/Makefile"), "\nF_CPU = " + std::to_string(c.clock) + "\n"));
        // tick.h makes the same choice in the preprocessor.
        WriteFile(f / "fw/tc.c", "#include <stdio.h>\n#include \"tick.h\"\nint main(void) {\n"
                                 "    printf(\"prescaler %lu, OCR1A %lu\", PLC_TICK_PRESCALER, PLC_TICK_TOP);\n"
                                 "    return 0;\n}\n");
        std::string printed;
        ASSERT_EQ(0, RunShell(f / "fw", "cc -std=c99 -Wall -Werror -DF_CPU=" + std::to_string(c.clock) +
                                        "UL -o tc tc.c && ./tc", &printed)) << printed;
        // The arguments are the other way round from the checks above: the printed part, for
        // example "prescaler 64, OCR1A 12499", is looked for within the expected line.
        EXPECT_TRUE(Contains(c.tick, printed)) << printed;
    }
}

// The kit around the compiler's own C file: one choice for every input.
TEST(AvrKit, FixedCPullupsMakeInputsActiveLow) {
    Folder f;
    WriteFile(f / "p.ld", AvrProject("MICRO=Atmel AVR ATmega8 28-PDIP\n", "CRYSTAL=8000000\n",
                                     "    Xa at 4\n    Yb at 14\n", LatchRungs));
    ASSERT_EQ(0, RunVarnel(f.dir, {"kit", "p.ld", "--avr", "plain", "--fixed-c"}).status);
    ToolRun r = RunVarnel(f.dir, {"kit", "p.ld", "--avr", "pulled", "--pullups", "--fixed-c"});
    ASSERT_EQ(0, r.status);
    EXPECT_TRUE(Contains(r.out, "pin  4  PD2  Xa               input, pull-up, active low\n")) << r.out;
    EXPECT_TRUE(Contains(ReadFile(f / "plain/io.c"), "#define PLC_INPUT_PULLUPS 0\n"));
    EXPECT_TRUE(Contains(ReadFile(f / "pulled/io.c"), "#define PLC_INPUT_PULLUPS 1\n"));
    EXPECT_TRUE(Contains(ReadFile(f / "pulled/io.c"), "    PORTD |= _BV(2);\n"));
    EXPECT_TRUE(Contains(ReadFile(f / "pulled/pins.map"), "\nXa=D:2:low\nYb=B:0\n"));
}

// The firmware's input image: each input's pull-up and sense on its own, or all at once.
TEST(AvrKit, InputChoicesPerInput) {
    const std::string rungs = "RUNG\n    CONTACTS Xa 0\n    CONTACTS Xb 0\n    CONTACTS Xc 0\n    COIL Yd 0 0 0\nEND\n";
    Folder f;
    WriteFile(f / "p.ld", AvrProject("MICRO=Atmel AVR ATmega8 28-PDIP\n", "CRYSTAL=8000000\n",
                                     "    Xa at 4\n    Xb at 5\n    Xc at 6\n    Yd at 14\n", rungs));
    ToolRun r = RunVarnel(f.dir, {"kit", "p.ld", "--avr", "fw", "--pullup", "Xa,Xb", "--active-low", "Xb"});
    ASSERT_EQ(0, r.status) << r.err;
    for (const char *line : {"pin  4  PD2  Xa               input, pull-up\n",
                             "pin  5  PD3  Xb               input, pull-up, active low\n",
                             "pin  6  PD4  Xc               input\n"})
        EXPECT_TRUE(Contains(r.out, line)) << line << r.out;
    std::string io = ReadFile(f / "fw/io.c");
    for (const char *line : {"    PORTD |= _BV(2) | _BV(3);\n", "    U_b_Xa = INPUT_HIGH(PIND, 2);\n",
                             "    U_b_Xb = INPUT_LOW(PIND, 3);\n", "    U_b_Xc = INPUT_HIGH(PIND, 4);\n",
                             "    SET_OUTPUT_BIT(PORTB, 0, U_b_Yd);\n"})
        EXPECT_TRUE(Contains(io, line)) << line << io;
    EXPECT_TRUE(Contains(ReadFile(f / "fw/pins.map"), "\nXa=D:2\nXb=D:3:low\nXc=D:4\nYd=B:0\n"));

    ToolRun all = RunVarnel(f.dir, {"kit", "p.ld", "--avr", "all", "--pullups"});
    ASSERT_EQ(0, all.status) << all.err;
    EXPECT_TRUE(Contains(ReadFile(f / "all/io.c"), "    PORTD |= _BV(2) | _BV(3) | _BV(4);\n"));
    EXPECT_TRUE(Contains(ReadFile(f / "all/pins.map"), "\nXa=D:2:low\nXb=D:3:low\nXc=D:4:low\n"));

    ToolRun fixed = RunVarnel(f.dir, {"kit", "p.ld", "--avr", "bad", "--pullup", "Xa", "--fixed-c"});
    EXPECT_EQ(2, fixed.status);
    EXPECT_TRUE(Contains(fixed.err, "the kit of --fixed-c has no watchdog and one choice for every input")) << fixed.err;
    ToolRun wrong = RunVarnel(f.dir, {"kit", "p.ld", "--avr", "bad", "--active-low", "Yd"});
    EXPECT_EQ(2, wrong.status);
    EXPECT_EQ("p.ld: error: --active-low: 'Yd' is no input of the program (its inputs: Xa, Xb, Xc)", FirstLine(wrong.err));
    EXPECT_FALSE(FileExists(f / "bad"));
}

// user.c is the user's: written when missing, never replaced, not even with --force.
TEST(AvrKit, UserFileIsWrittenOnce) {
    Folder f;
    WriteFile(f / "p.ld", AvrProject("MICRO=Atmel AVR ATmega8 28-PDIP\n", "CRYSTAL=8000000\n",
                                     "    Xa at 4\n    Yb at 14\n", LatchRungs));
    ASSERT_EQ(0, RunVarnel(f.dir, {"kit", "p.ld", "--avr", "fw"}).status);
    std::string user = ReadFile(f / "fw/user.c");
    EXPECT_TRUE(Contains(user, "void UserInit(void)\n{\n}\n"));
    const std::string mine = "#include \"plc.h\"\nvoid UserInit(void) {}\nvoid UserBeforeScan(void) {}\n"
                             "void UserAfterScan(void) { U_b_Yb = 1; }\n";
    WriteFile(f / "fw/user.c", mine);
    for (bool force : {false, true}) {
        std::vector<std::string> args = {"kit", "p.ld", "--avr", "fw"};
        if (force) args.push_back("--force");
        ToolRun r = RunVarnel(f.dir, args);
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_FALSE(Contains(r.out, "user.c")) << r.out;
        EXPECT_EQ(mine, ReadFile(f / "fw/user.c"));
    }
}

// A baud rate the USART can only come near, and a PWM frequency Timer2 can only come near,
// are warned of at their places; the summary says what the chip makes.
TEST(AvrKit, PeripheralSettingsAndTheirWarnings) {
    Folder f;
    WriteFile(f / "p.ld", AvrProject("MICRO=Atmel AVR ATmega8 28-PDIP\nBAUD=115200\n", "CRYSTAL=16000000\n",
                                     "    Alevel at 24\n",
                                     "RUNG\n    READ_ADC Alevel\n    UART_SEND Alevel\n    SET_PWM Alevel 3000\n"
                                     "    PERSIST Alevel\nEND\n"));
    ToolRun r = RunVarnel(f.dir, {"kit", "p.ld", "--avr", "fw", "--no-watchdog"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.err, "p.ld:3:6: warning: the USART makes 115200 baud from 16000000 Hz only 2.12 % fast")) << r.err;
    EXPECT_TRUE(Contains(r.err, "p.ld:14:20: warning: Timer2 cannot make 3000 Hz from 16000000 Hz; the nearest is "
                                "1953.12 Hz, 34.9 % below")) << r.err;
    for (const char *line : {"pin 24  ADC1  Alevel          analog input\n",
                             "uart: pins 2 (RXD) and 3 (TXD), 115200 baud: UBRR 16 at double speed, 2.12 % fast\n",
                             "pwm: pin 17  PB3  OC2, 1953.12 Hz for 3000 Hz\n", "eeprom: 2 of 512 bytes\n",
                             "watchdog: off\n"})
        EXPECT_TRUE(Contains(r.out, line)) << line << r.out;
    std::string header = ReadFile(f / "fw/ladder.h");
    for (const char *line : {"#define PLC_WATCHDOG 0 ", "#define PLC_ADC_INPUTS 1 ", "#define PLC_UART_UBRR 16u ",
                             "#define PLC_UART_2X 1 ", "#define PLC_UART_BUSY_CYCLES 1 ", "#define PLC_EEPROM 1 ",
                             "#define PLC_PWM_CS 3 ", "#define PLC_PWM_DDR DDRB ", "#define PLC_PWM_BIT 3 "})
        EXPECT_TRUE(Contains(header, line)) << line << header;
    EXPECT_TRUE(Contains(ReadFile(f / "fw/io.c"), "    1, /* Alevel at pin 24: ADC1 */\n"));
}

// The JTAG pins are taken back from the debugger only when the program uses one of them.
TEST(AvrKit, JtagPinsAreReleasedWhenUsed) {
    struct {
        const char *chip;
        int pin;
        bool released;
    } cases[] = {
        {"ATmega16 40-PDIP", 24, true},    // PC2, TCK
        {"ATmega16 40-PDIP", 28, false},   // PC6: JTAG is PC2-PC5 only
        {"ATmega32 40-PDIP", 27, true},    // PC5, TDI
        {"ATmega16 40-PDIP", 23, false},   // PC1
        {"ATmega162 40-PDIP", 28, true},   // PC7, TDI
        {"ATmega162 40-PDIP", 24, false},  // PC3
        {"ATmega128 64-TQFP", 57, true},   // PF4, TCK
        {"ATmega128 64-TQFP", 58, false},  // PF3
        {"ATmega8 28-PDIP", 25, false},    // PC2: no JTAG
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.chip) + " pin " + std::to_string(c.pin));
        Folder f;
        // Yb is on pin 2, a digital pin outside the JTAG port on each of these chips, so Xa alone
        // decides the result.
        WriteFile(f / "p.ld", AvrProject(std::string("MICRO=Atmel AVR ") + c.chip + "\n", "CRYSTAL=8000000\n",
                                         "    Xa at " + std::to_string(c.pin) + "\n    Yb at 2\n", LatchRungs));
        ToolRun r = RunVarnel(f.dir, {"kit", "p.ld", "--avr", "fw"});
        ASSERT_EQ(0, r.status) << r.err;
        // The chip accepts the change only when the register is written twice in quick succession,
        // so the two assignments are looked for as one piece of text with nothing between them.
        EXPECT_EQ(c.released, Contains(ReadFile(f / "fw/io.c"), "        MCUCSR = v;\n        MCUCSR = v;\n"));
    }
}

TEST(AvrKit, FixedCFilesAndSummary) {
    Folder f;
    ToolRun r = RunVarnel(f.dir, {"kit", ExamplesDir() + "/motor_latch_atmega16.ld", "--avr", "fw", "--fixed-c"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ("wrote ladder.c, ladder.h, io.c, main.c, tick.h, Makefile, pins.map in fw\n"
              "chip: Atmel AVR ATmega16 40-PDIP (avr-gcc -mmcu=atmega16), clock 16000000 Hz\n"
              "tick: Timer1, prescaler 64, OCR1A 12499: 50 ms exactly\n"
              "pin 16  PD2  Xoverload        input\n"
              "pin 14  PD0  Xstart           input\n"
              "pin 15  PD1  Xstop            input\n"
              "pin 23  PC1  Ylamp            output\n"
              "pin 22  PC0  Ymotor           output\n"
              "build: make -C fw\n",
              r.out);
    std::string makefile = ReadFile(f / "fw/Makefile");
    for (const char *line : {"\nMCU = atmega16\n", "\nAVRDUDE_PART = m16\n", " -fwrapv ",
                             "\nflash: $(TARGET).hex\n"})
        EXPECT_TRUE(Contains(makefile, line)) << line;
    std::string header = ReadFile(f / "fw/ladder.h");
    EXPECT_TRUE(Contains(header, "__attribute__((noinline))\n#endif\nvoid PlcCycle(void);\n"));
    EXPECT_FALSE(Contains(header, "extern BOOL U_b_Xstart;")) << "inputs are pins, not variables";
    EXPECT_EQ(ReadFile(f / "fw/ladder.c").substr(0, 40), "/* This is auto-generated code from Tess");
}

// The fuses for a 16 MHz crystal on an ATmega16 (CKOPT programmed above 8 MHz), with
// brown-out detection: low 0x3F (BODLEVEL, BODEN programmed; SUT 11, CKSEL 1111), high 0xC1
// (JTAGEN and CKOPT and EESAVE programmed, OCDEN not; SPIEN programmed; boot size 00, reset
// vector 1).
TEST(AvrKit, FilesAndSummary) {
    Folder f;
    ToolRun r = RunVarnel(f.dir, {"kit", ExamplesDir() + "/motor_latch_atmega16.ld", "--avr", "fw"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ("wrote ladder.c, ladder.h, plc.h, io.c, main.c, tick.h, adc.c, uart.c, eeprom.c, pwm.c, user.c, "
              "Makefile, README.txt, pins.map in fw\n"
              "chip: Atmel AVR ATmega16 40-PDIP (avr-gcc -mmcu=atmega16), clock 16000000 Hz\n"
              "tick: Timer1, prescaler 64, OCR1A 12499: 50 ms exactly\n"
              "pin 16  PD2  Xoverload        input\n"
              "pin 14  PD0  Xstart           input\n"
              "pin 15  PD1  Xstop            input\n"
              "pin 23  PC1  Ylamp            output\n"
              "pin 22  PC0  Ymotor           output\n"
              "watchdog: on, 250 ms\n"
              "fuses: -U lfuse:w:0x3F:m -U hfuse:w:0xC1:m (make fuses)\n"
              "build: make -C fw\n",
              r.out);
    std::string makefile = ReadFile(f / "fw/Makefile");
    for (const char *line : {"\nMCU = atmega16\n", "\nLFUSE = 0x3F\nHFUSE = 0xC1\n",
                             "\nfuses:\n\t$(AVRDUDE) -U lfuse:w:$(LFUSE):m -U hfuse:w:$(HFUSE):m\n",
                             "\neeprom:\n\t$(AVRDUDE) -U eeprom:w:$(IMAGE):r\n"})
        EXPECT_TRUE(Contains(makefile, line)) << line;
    EXPECT_FALSE(Contains(makefile, "-fwrapv ")) << "the firmware's arithmetic needs no -fwrapv";
    EXPECT_TRUE(Contains(ReadFile(f / "fw/README.txt"), "avrdude -p m16 -c usbasp -P usb -U lfuse:w:0x3F:m -U hfuse:w:0xC1:m\n"));
    std::string header = ReadFile(f / "fw/ladder.h");
    EXPECT_TRUE(Contains(header, "extern BOOL U_b_Xstart;\n")) << "the input image is variables";
    EXPECT_TRUE(Contains(ReadFile(f / "fw/ladder.c"), "\nstatic void Rung2(void)\n"));
}

// The ATmega128's extended fuse unprograms M103C, and a crystal up to 8 MHz leaves CKOPT;
// the ATmega162 keeps its brown-out level in the extended fuse.
TEST(AvrKit, FusesOfOtherChips) {
    struct {
        const char *micro, *crystal, *pins, *fuses;
    } cases[] = {
        {"ATmega128 64-TQFP", "CRYSTAL=8000000\n", "    Xa at 25\n    Yb at 10\n",
         "fuses: -U lfuse:w:0x3F:m -U hfuse:w:0xD1:m -U efuse:w:0xFF:m (make fuses)\n"},
        {"ATmega162 40-PDIP", "CRYSTAL=16000000\n", "    Xa at 10\n    Yb at 1\n",
         "fuses: -U lfuse:w:0xFF:m -U hfuse:w:0xD1:m -U efuse:w:0xF9:m (make fuses)\n"},
        {"ATmega8 28-PDIP", "CRYSTAL=1000000\n", "    Xa at 4\n    Yb at 14\n",
         "fuses: -U lfuse:w:0x3D:m -U hfuse:w:0xD1:m (make fuses)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.micro);
        Folder f;
        WriteFile(f / "p.ld", AvrProject(std::string("MICRO=Atmel AVR ") + c.micro + "\n", c.crystal, c.pins, LatchRungs));
        ToolRun r = RunVarnel(f.dir, {"kit", "p.ld", "--avr", "fw"});
        ASSERT_EQ(0, r.status) << r.err;
        EXPECT_TRUE(Contains(r.out, c.fuses)) << r.out;
    }
}

// The chip examples lint clean, and `varnel io`, which reads the same pin-outs for its own
// listing, gives every input and output the port and bit of the kit's pin map.
TEST(AvrKit, ChipExamplesAgreeWithTheIoListing) {
    int examples = 0;
    for (const auto &entry : fs::directory_iterator(ExamplesDir())) {
        std::string path = entry.path().string();
        if (entry.path().extension() != ".ld" || !Contains(ReadFile(path), "\nMICRO=Atmel AVR")) continue;
        if (!Contains(ReadFile(path), "\nCRYSTAL=")) continue;
        SCOPED_TRACE(path);
        examples++;
        Folder f;
        // lint checks for the compiler's C target, which has no UART and no PWM.
        if (!UsesUartOrPwm(ReadFile(path))) {
            EXPECT_EQ(0, RunVarnel(f.dir, {"lint", path}).status);
        }
        ASSERT_EQ(0, RunVarnel(f.dir, {"kit", path, "--avr", "fw"}).status);
        ToolRun io = RunVarnel(f.dir, {"io", path, "--format", "csv"});
        ASSERT_EQ(0, io.status);
        std::istringstream map(ReadFile(f / "fw/pins.map"));
        for (std::string line; std::getline(map, line);) {
            if (line.empty() || line[0] == '#' || Contains(line, "=adc:") || Contains(line, "=pwm:")) continue;
            std::string name = line.substr(0, line.find('='));
            std::string port = line.substr(name.size() + 1, 1), bit = line.substr(name.size() + 3, 1);
            size_t row = io.out.find("\n" + name + ",");
            ASSERT_NE(std::string::npos, row) << line << "\n" << io.out;
            std::string listed = io.out.substr(row + 1, io.out.find('\n', row + 1) - row - 1);
            EXPECT_EQ(",P" + port + "," + bit, listed.substr(listed.size() - 5)) << listed;
        }
    }
    EXPECT_GE(examples, 4);
}

// A project that the AVR kit refuses. The message holds the position when there is a line to point
// at; for a missing chip or clock there is none, so it names only the file.
struct AvrErrorCase {
    const char *what;
    std::string project;
    std::string message;  // the first line on standard error
};

const std::string Latch16 = AvrProject("MICRO=Atmel AVR ATmega16 40-PDIP\n", "CRYSTAL=8000000\n",
                                       "    Xa at 14\n    Yb at 22\n", LatchRungs);

const AvrErrorCase AvrErrors[] = {
    {"no chip", "LADDER PROJECT\nCRYSTAL=8000000\n\nPROGRAM\n" + LatchRungs,
     "p.ld: error: the AVR kit needs the chip: the project names no chip of the catalogue; the kit supports"},
    {"a PIC", AvrProject("MICRO=Microchip PIC16F877 40-PDIP\n", "CRYSTAL=8000000\n", "    Xa at 2\n", LatchRungs),
     "p.ld:2:7: error: the AVR kit needs the chip: 'Microchip PIC16F877 40-PDIP' is not an AVR chip; the kit supports"},
    {"no clock", AvrProject("MICRO=Atmel AVR ATmega16 40-PDIP\n", "", "    Xa at 14\n    Yb at 22\n", LatchRungs),
     "p.ld: error: the AVR kit needs the clock for its 50 ms tick: add a header line CRYSTAL=<Hz>, for example CRYSTAL=16000000"},
    {"a clock too slow", AvrProject("MICRO=Atmel AVR ATmega16 40-PDIP\n", "CRYSTAL=29\n", "    Xa at 14\n    Yb at 22\n", LatchRungs),
     "p.ld:3:9: error: Timer1 cannot make a 50 ms tick from a 29 Hz clock"},
    {"a clock too fast", AvrProject("MICRO=Atmel AVR ATmega16 40-PDIP\n", "CRYSTAL=1342200000\n", "    Xa at 14\n    Yb at 22\n", LatchRungs),
     "p.ld:3:9: error: Timer1 cannot make a 50 ms tick from a 1342200000 Hz clock"},
    {"an input without a pin", AvrProject("MICRO=Atmel AVR ATmega16 40-PDIP\n", "CRYSTAL=8000000\n", "    Yb at 22\n", LatchRungs),
     "p.ld:11:14: error: the input Xa has no pin: give it one in the IO LIST ('Xa at PIN'; the Atmel AVR ATmega16 40-PDIP's digital pins are 1-8, 14-29, 33-40)"},
    {"a supply pin", AvrProject("MICRO=Atmel AVR ATmega16 40-PDIP\n", "CRYSTAL=8000000\n", "    Xa at 14\n    Yb   at  10\n", LatchRungs),
     "p.ld:7:14: error: pin 10 of Yb is not a digital pin of the Atmel AVR ATmega16 40-PDIP (they are 1-8, 14-29, 33-40)"},
    {"two names on one pin", AvrProject("MICRO=Atmel AVR ATmega8 28-PDIP\n", "CRYSTAL=8000000\n", "    Xa at 14\n    Yb at 14\n", LatchRungs),
     "p.ld:7:11: error: pin 14 is Xa's already: Yb needs a pin of its own"},
    // The peripherals of the firmware: what the chip lacks, at the element that needs it.
    {"an analog input on a chip without a converter",
     AvrProject("MICRO=Atmel AVR ATmega162 40-PDIP\n", "CRYSTAL=8000000\n", "    Alevel at 1\n", "RUNG\n    READ_ADC Alevel\nEND\n"),
     "p.ld:11:5: error: READ_ADC Alevel needs an analog input, and the Atmel AVR ATmega162 40-PDIP has no analog-to-digital converter"},
    {"an analog input without a pin",
     AvrProject("MICRO=Atmel AVR ATmega16 40-PDIP\n", "CRYSTAL=8000000\n", "", "RUNG\n    READ_ADC Alevel\nEND\n"),
     "p.ld:10:5: error: the analog input Alevel has no pin: give it one in the IO LIST ('Alevel at PIN'; the Atmel AVR ATmega16 40-PDIP's analog pins are 33-40)"},
    {"an analog input on a digital pin",
     AvrProject("MICRO=Atmel AVR ATmega16 40-PDIP\n", "CRYSTAL=8000000\n", "    Alevel at 14\n", "RUNG\n    READ_ADC Alevel\nEND\n"),
     "p.ld:6:15: error: pin 14 of Alevel is not an analog input of the Atmel AVR ATmega16 40-PDIP (they are 33-40)"},
    {"a UART on a chip the catalogue gives none",
     AvrProject("MICRO=Atmel AVR ATmega162 40-PDIP\nBAUD=9600\n", "CRYSTAL=8000000\n", "", "RUNG\n    UART_SEND ch\nEND\n"),
     "p.ld:11:5: error: this element needs a UART, and the catalogue gives the Atmel AVR ATmega162 40-PDIP none"},
    {"a PWM on a chip the catalogue gives none",
     AvrProject("MICRO=Atmel AVR ATmega16 40-PDIP\n", "CRYSTAL=8000000\n", "", "RUNG\n    SET_PWM duty 1000\nEND\n"),
     "p.ld:10:5: error: SET_PWM needs a PWM output, and the catalogue gives the Atmel AVR ATmega16 40-PDIP none"},
    {"two PWM frequencies",
     AvrProject("MICRO=Atmel AVR ATmega8 28-PDIP\n", "CRYSTAL=8000000\n", "",
                "RUNG\n    SET_PWM duty 1000\nEND\nRUNG\n    SET_PWM duty 2000\nEND\n"),
     "p.ld:13:18: error: the chip has one PWM output, already at 1000 Hz (line 10): every SET_PWM must give it the same frequency"},
    {"an input on the UART's pin",
     AvrProject("MICRO=Atmel AVR ATmega16 40-PDIP\nBAUD=9600\n", "CRYSTAL=8000000\n", "    Xa at 14\n    Yb at 22\n",
                LatchRungs + "RUNG\n    UART_SEND ch\nEND\n"),
     "p.ld:7:11: error: pin 14 is the UART's receive pin (RXD): Xa needs another pin"},
    {"more persistent variables than the EEPROM holds",
     [] {
         std::string rungs;  // 18 rungs of 15: 540 bytes
         for (int r = 0; r < 18; r++) {
             rungs += "RUNG\n";
             for (int i = 0; i < 15; i++) rungs += "    PERSIST v" + std::to_string(15 * r + i) + "\n";
             rungs += "END\n";
         }
         return AvrProject("MICRO=Atmel AVR ATmega8 28-PDIP\n", "CRYSTAL=8000000\n", "", rungs);
     }(),
     "p.ld:300:5: error: the persistent variables take 540 bytes, and the Atmel AVR ATmega8 28-PDIP's EEPROM has 512: this one is past its end"},
};

// The two clock errors are at the ends of Timer1's range. At 29 Hz, 50 ms are 1.45 clocks, which
// rounds to a single count; at 1342200000 Hz even a prescaler of 1024 leaves about 65537 counts,
// just above the 65536 that fit. Each refusal must come before the folder is created.
TEST(AvrKit, ErrorsNameTheLine) {
    for (const AvrErrorCase &c : AvrErrors) {
        SCOPED_TRACE(c.what);
        Folder f;
        WriteFile(f / "p.ld", c.project);
        ToolRun r = RunVarnel(f.dir, {"kit", "p.ld", "--avr", "fw"});
        EXPECT_EQ(2, r.status);
        EXPECT_EQ(c.message, FirstLine(r.err));
        EXPECT_FALSE(FileExists(f / "fw"));
    }
}

// An unknown chip gives two messages: the warning from reading the project, and then the kit's
// refusal with its list of chips. Each chip stands on a line of its own, written as the header
// line that would select it.
TEST(AvrKit, ErrorListsTheSupportedChips) {
    Folder f;
    WriteFile(f / "p.ld", "LADDER PROJECT\nMICRO=Zilog Z80 40-PDIP\n\nPROGRAM\n" + LatchRungs);
    ToolRun r = RunVarnel(f.dir, {"kit", "p.ld", "--avr", "fw"});
    EXPECT_EQ(2, r.status);
    EXPECT_TRUE(Contains(r.err, "p.ld:2:7: warning: Microcontroller 'Zilog Z80 40-PDIP' not supported."));
    for (const char *chip : {"ATmega128 64-TQFP", "ATmega64 64-TQFP", "ATmega162 40-PDIP",
                             "ATmega32 40-PDIP", "ATmega16 40-PDIP", "ATmega8 28-PDIP"})
        EXPECT_TRUE(Contains(r.err, std::string("\n    MICRO=Atmel AVR ") + chip + "\n")) << chip;
}

TEST(AvrKit, UnusedCycleSettingIsReported) {
    Folder f;
    WriteFile(f / "p.ld", AvrProject("MICRO=Atmel AVR ATmega16 40-PDIP\nCYCLE=10000\n", "CRYSTAL=16000000\n",
                                     "    Xa at 14\n    Yb at 22\n", LatchRungs));
    ToolRun r = RunVarnel(f.dir, {"kit", "p.ld", "--avr", "fw"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("p.ld:3:7: warning: CYCLE=10000 is not used: the timers count 50 ms cycles, so the "
              "tick is 50 ms\n    3 | CYCLE=10000\n      |       ^~~~~\n",
              r.err);
}

}  // namespace
