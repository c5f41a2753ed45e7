// The sim, test and step subcommands as a user runs them: exit statuses, located reports,
// the test command's lines, summary and JUnit report (checked well formed with xmllint), the
// step command's script output, and the VCD trace taken round trip by GTKWave's vcd2fst and
// fst2vcd.
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

namespace {

// A start/stop latch with an inhibit relay, driven by the stimulus of docs/stimulus.md's example.
const char Conveyor[] =
    "LADDER PROJECT\n\nPROGRAM\n"
    "RUNG\n"
    "    PARALLEL\n"
    "        CONTACTS Xstart 0\n"
    "        CONTACTS Ymotor 0\n"
    "    END\n"
    "    CONTACTS Xstop 1\n"
    "    CONTACTS Rinhibit 1\n"
    "    COIL Ymotor 0 0 0\n"
    "END\n"
    "RUNG\n"
    "    CONTACTS Ymotor 0\n"
    "    TON Trun 250000\n"
    "    COIL Yrunning 0 0 0\n"
    "END\n";

// Each row takes effect at its cycle, and the rows between are left out. A plain column drives a
// signal, "?" expects a value after the scan, and "!" forces one until "-" releases it. An empty
// cell changes or checks nothing, so Xstop stays 0 at cycle 1. The tests below lean on two numbers
// from here: four filled Ymotor cells make the "4 passed" counts, and the last row, 40, makes a
// run of 41 cycles.
const char StartThenStop[] =
    "# conveyor: start, then stop\n"
    "cycle,Xstart,Xstop,?Ymotor,!Rinhibit\n"
    "0,0,0,0,\n"
    "1,1,,1,\n"
    "5,0,,1,\n"
    "20,,1,0,1\n"
    "40,,0,,-\n";

// A folder with the conveyor project and its stimulus.
struct Folder {
    // Initialised before the constructor body runs, which already needs the path to write the two
    // files.
    std::string dir = MakeTempDir();
    Folder() {
        WriteFile(dir + "/conveyor.ld", Conveyor);
        WriteFile(dir + "/start_stop.csv", StartThenStop);
    }
    // Removes the folder with everything the tool wrote into it, so a test that returns early from
    // an ASSERT still leaves nothing behind.
    ~Folder() { std::filesystem::remove_all(dir); }
    // Runs the tool inside the folder, so tests pass bare file names and the messages they compare
    // hold no temporary path. The input becomes the tool's standard input, which the step tests
    // use as their script.
    ToolRun Run(const std::vector<std::string> &args, const std::string &input = "") const {
        return RunVarnel(dir, args, input);
    }
    void Write(const std::string &name, const std::string &text) const { WriteFile(dir + "/" + name, text); }
    std::string Read(const std::string &name) const { return ReadFile(dir + "/" + name); }
};

// A plain substring search. An empty part is found in every text, so a case with an empty
// expectation would check nothing.
bool HasText(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(SimCli, HelpAndUsage) {
    Folder f;
    for (const char *cmd : {"sim", "test", "step"}) {
        SCOPED_TRACE(cmd);
        // Asking for help succeeds and prints to standard output. Giving no arguments is a usage
        // error: status 2, with standard output left empty so that a pipe reading it gets no stray
        // text.
        ToolRun help = f.Run({cmd, "--help"});
        EXPECT_EQ(0, help.status);
        EXPECT_TRUE(HasText(help.out, "Usage:")) << help.out;
        ToolRun bare = f.Run({cmd});
        EXPECT_EQ(2, bare.status);
        EXPECT_EQ("", bare.out);
        std::vector<std::string> args = {cmd, "missing.ld"};
        // The test command takes a stimulus after the project. A file that exists is given, so the
        // missing project is what the error is about.
        if (std::string(cmd) == "test") args.push_back("start_stop.csv");
        ToolRun missing = f.Run(args);
        EXPECT_EQ(2, missing.status);
        EXPECT_EQ("missing.ld: error: cannot open the project file\n", missing.err);
    }
    struct Case {
        std::vector<std::string> args;
        std::string err;  // a part of standard error
    } cases[] = {
        {{"sim", "conveyor.ld", "--cycles", "-1"}, "--cycles"},
        {{"sim", "conveyor.ld", "--signals", "Ymotr"}, "error: --signals: unknown signal 'Ymotr'; did you mean 'Ymotor'?\n"},
        {{"sim", "conveyor.ld", "--signals", "$mcr"}, "'$mcr' is one of the compiler's own names and is never a signal"},
        {{"sim", "conveyor.ld", "--stimulus", "none.csv"}, "none.csv: error: cannot open the stimulus file\n"},
        {{"sim", "conveyor.ld", "--uart-in", "none.bin"}, "none.bin: error: cannot read the UART input file\n"},
        {{"sim", "conveyor.ld", "--trace", "no/such/folder/t.csv"}, "no/such/folder/t.csv: error: cannot write the file\n"},
        {{"test", "conveyor.ld", "none.csv"}, "none.csv: error: cannot open the stimulus file\n"},
    };
    for (const Case &c : cases) {
        // Labels a failure with the third argument, so each case needs at least three; a shorter
        // one would index past the end of the vector.
        SCOPED_TRACE(c.args[2]);
        ToolRun r = f.Run(c.args);
        EXPECT_EQ(2, r.status);
        EXPECT_TRUE(HasText(r.err, c.err)) << r.err;
    }
}

// A program the rung compiler refuses is bad input, reported at its place.
TEST(SimCli, CompileErrorsAreBadInput) {
    Folder f;
    // TON stands on the fifth line after four spaces, hence 5:5, and the marker spans its three
    // letters. The period of 1000 is 1 ms, shorter than the 50 ms cycle that the traces below
    // show.
    f.Write("bad.ld", "LADDER PROJECT\n\nPROGRAM\nRUNG\n    TON Tshort 1000\nEND\n");
    ToolRun r = f.Run({"sim", "bad.ld"});
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("bad.ld:5:5: error: Timer period too short (needs faster cycle time).\n"
              "    5 |     TON Tshort 1000\n"
              "      |     ^~~\n",
              r.err);
    // This fault belongs to a setting and not to a rung, so the expected message names the file
    // without a line or an excerpt.
    f.Write("uart.ld", "LADDER PROJECT\nBAUD=0\n\nPROGRAM\nRUNG\n    UART_SEND ch\nEND\n");
    ToolRun uart = f.Run({"sim", "uart.ld"});
    EXPECT_EQ(2, uart.status);
    EXPECT_EQ("uart.ld: error: BAUD=0 gives the UART no speed: set BAUD= to the serial rate in bits per second\n",
              uart.err);
}

TEST(SimCli, TraceOfTheStartStopStimulus) {
    Folder f;
    ToolRun r = f.Run({"sim", "conveyor.ld", "--stimulus", "start_stop.csv", "--trace", "t.csv"});
    EXPECT_EQ(0, r.status) << r.err;
    // Cycles 0 to 40 are 41 scans of 50 ms, which gives 2.05 s. The summary is on standard output
    // here because the trace goes to a file.
    EXPECT_EQ("41 cycles simulated (2.05 s)\n", r.out);
    std::string trace = f.Read("t.csv");
    std::istringstream lines(trace);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    // One header and 41 cycles. Cycle n is therefore rows[n + 1], which the checks below rely on.
    // The ASSERT ends the test on a short trace before those indexes could run past the end.
    ASSERT_EQ(42u, rows.size());
    EXPECT_EQ("cycle,Xstart,Xstop,Ymotor,Yrunning,Rinhibit,Trun", rows[0]);
    EXPECT_EQ("0,0,0,0,0,0,0", rows[1]);
    // Start reaches the coil in the same scan. The second rung runs after the first and sees
    // Ymotor at 1 already, so the timer counts its first scan here too.
    EXPECT_EQ("1,1,0,1,0,0,1", rows[2]);
    // 250000 us over 50 ms is five scans. The count reads 1 at cycle 1 and 4 at cycle 4, then
    // stays at 4 while Yrunning goes to 1 at cycle 5.
    EXPECT_EQ("5,0,0,1,1,0,4", rows[6]);   // latched; the timer is done in its fifth scan
    EXPECT_EQ("6,0,0,1,1,0,4", rows[7]);
    // Stop and the forced inhibit both break the first rung. Within the same scan the second rung
    // loses its input, which clears Yrunning and sets the timer back to 0.
    EXPECT_EQ("20,0,1,0,0,1,0", rows[21]);
    EXPECT_EQ("39,0,1,0,0,1,0", rows[40]);
    EXPECT_EQ("40,0,0,0,0,1,0", rows[41]);  // released: no rung writes the inhibit, so it stays 1
    // --cycles cuts a run short or makes it longer; '-' is standard output.
    ToolRun cut = f.Run({"sim", "conveyor.ld", "--stimulus", "start_stop.csv", "--cycles", "2", "--trace", "-",
                         "--signals", "Ymotor"});
    EXPECT_EQ("cycle,Ymotor\n0,0\n1,1\n", cut.out);
    // Without a stimulus the inputs stay 0, so the latch never closes. With no --trace the table
    // itself goes to standard output, and the exact comparison shows that no summary line is mixed
    // into it.
    ToolRun longer = f.Run({"sim", "conveyor.ld", "--cycles", "3", "--signals", "Xstart,Trun"});
    EXPECT_EQ("cycle,Xstart,Trun\n0,0,0\n1,0,0\n2,0,0\n", longer.out);
    // A run of no cycles still writes the header, so a reader of the output learns the columns.
    ToolRun none = f.Run({"sim", "conveyor.ld", "--cycles", "0"});
    EXPECT_EQ("cycle,Xstart,Xstop,Ymotor,Yrunning,Rinhibit,Trun\n", none.out);
}

// `sim` checks expectations too: each failed one is reported at its cell, and the status is 1.
TEST(SimCli, SimReportsFailedExpectations) {
    Folder f;
    // Both expectations are wrong on purpose. The coil follows Xstart within cycle 0, and at cycle
    // 3 the latch holds Ymotor although Xstart is 0 again. Each expected 0 is the fifth character
    // of its line, hence column 5.
    f.Write("wrong.csv", "cycle,Xstart,?Ymotor\n0,1,0\n3,0,0\n");
    ToolRun r = f.Run({"sim", "conveyor.ld", "--stimulus", "wrong.csv", "--trace", "t.csv"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("wrong.csv:2:5: error: cycle 0: Ymotor is 1, expected 0\n"
              "    2 | 0,1,0\n"
              "      |     ^\n"
              "wrong.csv:3:5: error: cycle 3: Ymotor is 1, expected 0\n"
              "    3 | 3,0,0\n"
              "      |     ^\n",
              r.err);
    std::string trace = f.Read("t.csv");
    // A header and cycles 0 to 3 make five lines: the failure at cycle 0 did not stop the run or
    // cut the trace.
    EXPECT_EQ(5, std::count(trace.begin(), trace.end(), '\n'));
}

TEST(SimCli, TestCommandLinesSummaryAndJunit) {
    Folder f;
    f.Write("wrong.csv", "cycle,Xstart,?Ymotor,?Trun\n0,1,0,1\n# later\n3,0,1,3\n4,,0,\n");
    f.Write("bad.csv", "cycle,Xstrat\n");
    f.Write("divide.ld", "LADDER PROJECT\n\nPROGRAM\nRUNG\n    DIV q n d\nEND\n");
    // Cycle 0 divides 0 by 2 and meets its expectation. Cycle 1 sets the divisor to 0, so the
    // expectations of cycles 1 and 2 are not reached.
    f.Write("divide.csv", "cycle,d,?q\n0,2,0\n1,0,0\n2,,0\n");

    ToolRun pass = f.Run({"test", "conveyor.ld", "start_stop.csv"});
    EXPECT_EQ(0, pass.status) << pass.err;
    EXPECT_EQ("tests: 1 passed, 0 failed\nexpectations: 4 passed, 0 failed\n", pass.out);

    // start_stop.csv brings 4 passed expectations and wrong.csv 2, which makes 6 passed and 3
    // failed. The tests line counts whole files here, so one file with three failures is one
    // failed test.
    ToolRun fail = f.Run({"test", "conveyor.ld", "start_stop.csv", "wrong.csv", "--junit", "report.xml"});
    EXPECT_EQ(1, fail.status);
    EXPECT_EQ("wrong.csv:2: cycle 0: Ymotor is 1, expected 0\n"
              "wrong.csv:4: cycle 3: Trun is 4, expected 3\n"
              "wrong.csv:5: cycle 4: Ymotor is 1, expected 0\n"
              "tests: 1 passed, 1 failed\n"
              "expectations: 6 passed, 3 failed\n",
              fail.out);
    std::string xml = f.Read("report.xml");
    std::string lint;
    // The substring checks that follow would also pass on broken XML, so a real parser reads the
    // report first.
    EXPECT_EQ(0, RunShell(f.dir, "xmllint --noout report.xml", &lint)) << lint << xml;
    // A testcase per test (here per file, whose tests have no names), with its file, line and
    // simulated time; a failure holds every failed expectation and the cycles around each.
    EXPECT_TRUE(HasText(xml, "<testsuites name=\"varnel test conveyor.ld\" tests=\"2\" failures=\"1\" errors=\"0\">")) << xml;
    EXPECT_TRUE(HasText(xml, "<testsuite name=\"start_stop.csv\" tests=\"1\" failures=\"0\" errors=\"0\"")) << xml;
    EXPECT_TRUE(HasText(xml, "<testsuite name=\"wrong.csv\" tests=\"1\" failures=\"1\" errors=\"0\"")) << xml;
    // The time is simulated and not measured: cycles 0 to 4 are five scans of 50 ms, 0.25 s. That
    // keeps the report the same from run to run.
    EXPECT_TRUE(HasText(xml, "<testcase classname=\"conveyor.wrong\" name=\"wrong\" file=\"wrong.csv\" line=\"1\" "
                             "assertions=\"5\" time=\"0.25\">")) << xml;
    // The attribute holds the first failure and a count of the rest; the body holds them all. Each
    // excerpt reaches three cycles to either side and is clipped to the run: cycle 0 shows 0 to 3,
    // cycle 3 shows 0 to 4, cycle 4 shows 1 to 4.
    EXPECT_TRUE(HasText(xml, "<failure message=\"cycle 0: Ymotor is 1, expected 0 (and 2 more)\" type=\"expectation\">"
                             "wrong.csv:2: cycle 0: Ymotor is 1, expected 0\n"
                             "  cycle,Xstart,Ymotor\n  0,1,1\n  1,1,1\n  2,1,1\n  3,0,1\n"
                             "wrong.csv:4: cycle 3: Trun is 4, expected 3\n"
                             "  cycle,Xstart,Trun\n  0,1,1\n  1,1,2\n  2,1,3\n  3,0,4\n  4,0,4\n"
                             "wrong.csv:5: cycle 4: Ymotor is 1, expected 0\n"
                             "  cycle,Xstart,Ymotor\n  1,1,1\n  2,1,1\n  3,0,1\n  4,0,1\n</failure>")) << xml;

    // A stimulus error is bad input (status 2) and an error in the report; the others still run.
    ToolRun bad = f.Run({"test", "conveyor.ld", "bad.csv", "start_stop.csv", "--junit", "bad.xml"});
    EXPECT_EQ(2, bad.status);
    // The refused file counts as neither passed nor failed. Only the status, the report and
    // standard error tell of it, so the summary alone does not show that a file was left out.
    EXPECT_EQ("tests: 1 passed, 0 failed\nexpectations: 4 passed, 0 failed\n", bad.out);
    EXPECT_TRUE(HasText(bad.err, "bad.csv:1:7: error: unknown name 'Xstrat'; did you mean 'Xstart'?")) << bad.err;
    EXPECT_EQ(0, RunShell(f.dir, "xmllint --noout bad.xml", &lint)) << lint;
    // Quotes from the message must be escaped inside the attribute, which the lint check alone
    // would not show to be done this way.
    EXPECT_TRUE(HasText(f.Read("bad.xml"), "<error message=\"unknown name &apos;Xstrat&apos;; did you mean "
                                          "&apos;Xstart&apos;?\" type=\"input\">"))
        << f.Read("bad.xml");

    // A run-time fault stops the file's run: the rows not reached fail.
    ToolRun fault = f.Run({"test", "divide.ld", "divide.csv", "--junit", "fault.xml"});
    // A fault in the ladder program is a failed test, status 1, unlike a stimulus that cannot be
    // read, which gives 2.
    EXPECT_EQ(1, fault.status);
    EXPECT_EQ("divide.csv: the run stopped: cycle 1: division by zero in DIV q n d: d is 0\n"
              "tests: 0 passed, 1 failed\nexpectations: 1 passed, 2 failed\n",
              fault.out);
    EXPECT_TRUE(HasText(fault.err, "divide.ld:5:13: error: cycle 1: division by zero in DIV q n d: d is 0\n")) << fault.err;
    EXPECT_EQ(0, RunShell(f.dir, "xmllint --noout fault.xml", &lint)) << lint;
    EXPECT_TRUE(HasText(f.Read("fault.xml"), "tests=\"1\" failures=\"1\"")) << f.Read("fault.xml");
    EXPECT_TRUE(HasText(f.Read("fault.xml"), "divide.csv: the run stopped: cycle 1: division by zero in DIV q n d: d is 0 "
                                             "(2 expectations not checked)\n")) << f.Read("fault.xml");
}

TEST(SimCli, StepFromAScript) {
    Folder f;
    const std::string script =
        "watch Ymotor Trun\n"
        "set Xstart 1\n"
        "step\n"
        "# a comment, then a blank line\n"
        "\n"
        "set Xstart 0\n"
        "step 4\n"
        "show Ymotor Yrunning\n"
        "force Ymotor 0\n"
        "show Ymotor\n"
        "stpe\n"
        "set Xstart 2\n"
        "trace t.csv\n"
        "step 2\n"
        "release Ymotor\n"
        "release Ymotor\n"
        "step\n"
        "quit\n"
        "step\n";
    ToolRun r = f.Run({"step", "conveyor.ld"}, script);
    // A refused command does not end the session; the later commands still run, and the status
    // remembers the refusal.
    EXPECT_EQ(2, r.status);  // the refused commands
    // A step prints the watched signals that changed. At cycle 4 the timer stays at 4 and Ymotor
    // at 1, so the line holds the cycle alone. A force shows at once, before the next scan.
    // Releasing it does not restart the motor: the latch contact reads 0 by then and Xstart is 0.
    EXPECT_EQ("cycle 0: Ymotor=1 Trun=1\n"
              "cycle 1: Trun=2\n"
              "cycle 2: Trun=3\n"
              "cycle 3: Trun=4\n"
              "cycle 4\n"
              "Ymotor=1\n"
              "Yrunning=1\n"
              "Ymotor=0 (forced)\n"
              "cycle 5: Ymotor=0 Trun=0\n"
              "cycle 6\n"
              "cycle 7\n",
              r.out);
    EXPECT_EQ("<stdin>:11: error: unknown command 'stpe'; did you mean 'step'?\n"
              "<stdin>:12: error: '2' is no value for the bit 'Xstart': write 0, 1, false or true\n"
              "<stdin>:16: error: 'Ymotor' is not forced\n",
              r.err);
    // A trace begins with the next cycle after the command, so the first row is 5 and the earlier
    // cycles are absent.
    EXPECT_EQ("cycle,Xstart,Xstop,Ymotor,Yrunning,Rinhibit,Trun\n5,0,0,0,0,0,0\n6,0,0,0,0,0,0\n7,0,0,0,0,0,0\n",
              f.Read("t.csv"));
    ToolRun help = f.Run({"step", "conveyor.ld"}, "help\n");
    EXPECT_EQ(0, help.status);
    for (const char *command : {"step [N]", "set NAME V", "force NAME V", "release NAME", "show [NAMES]",
                                "watch NAMES", "trace FILE", "quit", "help"})
        EXPECT_TRUE(HasText(help.out, command)) << command;
}

// ---------------------------------------------------------------------------------------
// VCD

namespace {

// A dump's values: each variable's name by its code, and each code's value at each time.
struct Dump {
    std::map<std::string, std::string> names;                   // code -> name
    // Keyed by name because the codes are the writer's own choice and may differ after the
    // conversion.
    std::map<std::string, std::map<long, long>> changes;        // name -> time -> value
    std::string timescale;
};

// Reads binary digits, highest first. Sixteen or more are taken as a signed 16-bit word, so
// 1111111111111110 is 65534 and becomes -2. Fewer digits are read as unsigned, which fits VCD's
// rule that dropped leading digits of a number starting with 0 or 1 are zeros. A digit other than
// 1 counts as 0.
long VectorValue(const std::string &bits) {
    unsigned long v = 0;
    for (char b : bits) v = v * 2 + (b == '1');
    return bits.size() >= 16 ? long(int16_t(uint16_t(v))) : long(v);
}

// Reads the dump word by word and skips words it does not know, such as the range after a
// variable's name or $end. Definitions must come before the values, as in a VCD file, since a
// value finds its name through them.
Dump ReadDump(const std::string &text) {
    Dump d;
    std::istringstream in(text);
    long time = 0;
    for (std::string word; in >> word;) {
        if (word == "$timescale") {
            // Joins the words up to $end, so "1 ms" and "1ms" both come out as "1ms" and the
            // writer's spacing does not matter.
            for (std::string w; in >> w && w != "$end";) d.timescale += w;
        } else if (word == "$var") {
            std::string type, width, code, name;
            in >> type >> width >> code >> name;
            d.names[code] = name;
        } else if (word[0] == '#') {
            time = std::stol(word.substr(1));
        } else if (word[0] == 'b') {
            std::string code;
            in >> code;
            // A vector's code is a word of its own, while a single bit is written with its code
            // attached, as in "1!".
            d.changes[d.names[code]][time] = VectorValue(word.substr(1));
        } else if ((word[0] == '0' || word[0] == '1') && d.names.count(word.substr(1))) {
            // The test for a known code keeps other words that start with 0 or 1, such as the
            // version "0.1a", from being stored as values under an empty name.
            d.changes[d.names[word.substr(1)]][time] = word[0] - '0';
        }
    }
    return d;
}

// The value of a signal at a time: its last change at or before it.
long ValueAt(const std::map<long, long> &changes, long time) {
    // upper_bound finds the first change after the time, so the one before it is in force. If
    // there is none, the result is a number outside the 16-bit range, which cannot match a trace
    // value and makes the comparison fail.
    auto it = changes.upper_bound(time);
    return it == changes.begin() ? -99999 : std::prev(it)->second;
}

}  // namespace

// The VCD goes through GTKWave's converters to FST and back; the result holds every signal
// with the trace's value at every cycle.
TEST(SimCli, VcdRoundTripThroughGtkwave) {
    Folder f;
    std::string probe;
    // Both tools must be present, as && makes the status nonzero if either is missing. The test is
    // then skipped and not failed.
    if (RunShell(f.dir, "command -v vcd2fst && command -v fst2vcd", &probe) != 0)
        GTEST_SKIP() << "GTKWave's vcd2fst and fst2vcd are not installed (Debian package gtkwave)";
    f.Write("values.ld", "LADDER PROJECT\n\nPROGRAM\nRUNG\n    CONTACTS Xstart 0\n    ADD count count 1\nEND\n"
                         "RUNG\n    SUB neg zero count\nEND\n");
    // Chosen to cross the signed limit. The scan adds 1 to the 32765 set at cycle 0, so count is
    // 32766, then 32767, then wraps to -32768 at cycle 2. It holds while Xstart is 0, then climbs
    // from -3 through zero. The empty last row only carries the run to cycle 9.
    f.Write("values.csv", "cycle,Xstart,count\n0,1,32765\n4,0\n6,1,-3\n9,\n");
    // The order matters: each pass writes t.vcd anew, and the check of the exact dump after the
    // loop reads the one left by values.ld.
    for (const char *project : {"conveyor.ld", "values.ld"}) {
        SCOPED_TRACE(project);
        std::string stimulus = std::string(project) == "conveyor.ld" ? "start_stop.csv" : "values.csv";
        // One run writes both files, so the trace serves as the reference for the dump.
        ToolRun r = f.Run({"sim", project, "--stimulus", stimulus, "--trace", "t.csv", "--vcd", "t.vcd"});
        ASSERT_EQ(0, r.status) << r.err;
        std::string out;
        ASSERT_EQ(0, RunShell(f.dir, "vcd2fst t.vcd t.fst && fst2vcd t.fst > back.vcd", &out)) << out;
        Dump back = ReadDump(f.Read("back.vcd"));
        EXPECT_EQ("1ms", back.timescale);
        std::istringstream trace(f.Read("t.csv"));
        std::string header;
        std::getline(trace, header);
        std::vector<std::string> names;
        // Drops the six characters of "cycle,". Splitting at commas is enough because no name in
        // these two projects needs quotes.
        std::istringstream cells(header.substr(6));
        for (std::string n; std::getline(cells, n, ',');) names.push_back(n);
        // Must come before the loop below, whose back.changes[name] would add an empty entry for a
        // missing signal and hide the difference.
        EXPECT_EQ(names.size(), back.changes.size());
        int rows = 0;
        for (std::string row; std::getline(trace, row); rows++) {
            std::istringstream values(row);
            std::string cycle, v;
            std::getline(values, cycle, ',');
            for (const std::string &name : names) {
                std::getline(values, v, ',');
                // Cycles become milliseconds, the dump's unit: cycle 6 is time 300. A signal that
                // did not change there is compared through its last earlier change.
                EXPECT_EQ(std::stol(v), ValueAt(back.changes[name], std::stol(cycle) * 50))
                    << name << " at cycle " << cycle;
            }
        }
        // Without this, an empty trace would pass, as the loop would compare nothing.
        EXPECT_GT(rows, 5);
    }
    // The dump as written: scope, wires, the first values in full, then the changes only.
    EXPECT_EQ("$version varnel 0.1a $end\n$timescale 1 ms $end\n$scope module values $end\n"
              "$var wire 1 ! Xstart $end\n$var wire 16 \" count [15:0] $end\n$var wire 16 # neg [15:0] $end\n"
              "$upscope $end\n$enddefinitions $end\n"
              "#0\n$dumpvars\n1!\nb0111111111111110 \"\nb1000000000000010 #\n$end\n"
              "#50\nb0111111111111111 \"\nb1000000000000001 #\n"
              "#100\nb1000000000000000 \"\nb1000000000000000 #\n"
              "#150\nb1000000000000001 \"\nb0111111111111111 #\n"
              "#200\n0!\n"
              "#300\n1!\nb1111111111111110 \"\nb0000000000000010 #\n"
              "#350\nb1111111111111111 \"\nb0000000000000001 #\n"
              "#400\nb0000000000000000 \"\nb0000000000000000 #\n"
              "#450\nb0000000000000001 \"\nb1111111111111111 #\n"
              "#500\n",
              f.Read("t.vcd"));
}

// The README's worked example holds.
TEST(SimCli, ReadmeExample) {
    // Runs on the shipped example itself and not on a copy, so an edit to the project or its
    // stimulus that breaks the documented result fails here. The command names no output file.
    const std::string examples = std::string(VARNEL_TESTS_DIR) + "/../examples";
    ToolRun r = RunVarnel(examples, {"test", "motor_latch.ld", "motor_latch_test.csv"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("tests: 1 passed, 0 failed\nexpectations: 14 passed, 0 failed\n", r.out);
}

// Names the compiler accepts where they never reach the C file (a one-stage shift register's,
// a one-point piecewise-linear table's) may hold a comma or a quote: the trace writes them as
// quoted cells, and draw, test and a stimulus read them back.
TEST(SimCli, NamesWithCommasAndQuotesRoundTrip) {
    Folder f;
    // The one stage of the register becomes the signal "d,q0". Xa stays 0, so neither rung acts:
    // the register keeps the 7 set by the stimulus and the table's output stays 0.
    f.Write("q.ld", "LADDER PROJECT\n\nPROGRAM\nRUNG\n    CONTACTS Xa 0\n    SHIFT_REGISTER d,q 1\nEND\n"
                    "RUNG\n    CONTACTS Xa 0\n    PIECEWISE_LINEAR e\"q Xa 1 0 0\nEND\n");
    // The "?" goes inside the quotes with the name, and a quote in the name is doubled, as usual
    // in CSV.
    f.Write("s.csv", "cycle,\"d,q0\",\"?e\"\"q\"\n0,7,0\n1,,0\n");
    ToolRun sim = f.Run({"sim", "q.ld", "--stimulus", "s.csv", "--trace", "t.csv"});
    ASSERT_EQ(0, sim.status) << sim.err;
    EXPECT_EQ("cycle,Xa,\"d,q0\",\"e\"\"q\"\n0,0,7,0\n1,0,7,0\n", f.Read("t.csv"));
    ToolRun signals = f.Run({"sim", "q.ld", "--cycles", "1", "--signals", "Xa"});
    EXPECT_EQ("cycle,Xa\n0,0\n", signals.out);
    ToolRun test = f.Run({"test", "q.ld", "s.csv"});
    EXPECT_EQ(0, test.status) << test.err;
    EXPECT_EQ("tests: 1 passed, 0 failed\nexpectations: 2 passed, 0 failed\n", test.out);
    // Feeds the trace back into another command, so the quoting is checked by a reader of the
    // format and not only by its text.
    ToolRun draw = f.Run({"draw", "q.ld", "-o", "q.html", "--trace", "t.csv"});
    EXPECT_EQ(0, draw.status) << draw.err;
    EXPECT_TRUE(HasText(draw.out, "cycles 0 to 1")) << draw.out;
}

// No output option writes over a file the command reads: the same path, a symbolic link or
// a hard link to it is refused before anything is written, naming both files.
TEST(SimCli, OutputsNeverOverwriteWhatTheCommandReads) {
    Folder f;
    f.Write("u.bin", "AB");
    f.Write("t.csv", "cycle,Xstart,Xstop,Ymotor,Rinhibit,Yrunning,Trun\n0,0,0,0,0,0,0\n");
    // The link's target is relative and resolves from the link's own folder, which is also where
    // the tool runs.
    std::filesystem::create_symlink("conveyor.ld", f.dir + "/link.csv");
    // Two names of one file with no link to follow: comparing paths, even resolved ones, would not
    // show that they are the same.
    std::filesystem::create_hard_link(f.dir + "/start_stop.csv", f.dir + "/hard.csv");
    std::filesystem::create_hard_link(f.dir + "/conveyor.ld", f.dir + "/hardproject.ld");
    std::filesystem::create_symlink("conveyor.ld", f.dir + "/link.svg");
    // The same bytes under a drawing's extension, so that draw can be given one path both as its
    // output and as its trace.
    f.Write("t.svg", f.Read("t.csv"));
    struct Case {
        std::vector<std::string> args;
        std::string refusal;  // after "varnel CMD: error: "
    };
    const Case cases[] = {
        {{"sim", "conveyor.ld", "--stimulus", "start_stop.csv", "--trace", "conveyor.ld"},
         "--trace 'conveyor.ld' is the project file 'conveyor.ld', which sim reads"},
        {{"sim", "conveyor.ld", "--stimulus", "start_stop.csv", "--trace", "start_stop.csv"},
         "--trace 'start_stop.csv' is the stimulus 'start_stop.csv', which sim reads"},
        {{"sim", "conveyor.ld", "--stimulus", "start_stop.csv", "--vcd", "conveyor.ld"},
         "--vcd 'conveyor.ld' is the project file 'conveyor.ld'"},
        {{"sim", "conveyor.ld", "--uart-out", "conveyor.ld"}, "--uart-out 'conveyor.ld' is the project file"},
        {{"sim", "conveyor.ld", "--eeprom", "conveyor.ld"}, "the --eeprom image 'conveyor.ld' is the project file"},
        {{"sim", "conveyor.ld", "--uart-in", "u.bin", "--trace", "u.bin"}, "--trace 'u.bin' is the --uart-in file 'u.bin'"},
        {{"sim", "conveyor.ld", "--trace", "link.csv"}, "--trace 'link.csv' is the project file 'conveyor.ld'"},
        {{"sim", "conveyor.ld", "--stimulus", "start_stop.csv", "--trace", "hard.csv"},
         "--trace 'hard.csv' is the stimulus 'start_stop.csv'"},
        {{"test", "conveyor.ld", "start_stop.csv", "--junit", "start_stop.csv"},
         "--junit 'start_stop.csv' is the stimulus 'start_stop.csv', which test reads"},
        {{"test", "conveyor.ld", "start_stop.csv", "--junit", "link.csv"}, "--junit 'link.csv' is the project file"},
        {{"step", "conveyor.ld", "--uart-out", "link.csv"}, "--uart-out 'link.csv' is the project file"},
        {{"draw", "conveyor.ld", "-o", "link.svg"}, "-o 'link.svg' is the project file 'conveyor.ld', which draw reads"},
        {{"draw", "conveyor.ld", "-o", "t.svg", "--trace", "t.svg"}, "-o 't.svg' is the trace 't.svg', which draw reads"},
        {{"prove", "conveyor.ld", "hard.csv", "--counterexample", "start_stop.csv"},
         "--counterexample 'start_stop.csv' is the properties 'hard.csv', which prove reads"},
        {{"monitor", "conveyor.ld", "--tcp", "127.0.0.1:1", "--record", "hardproject.ld"},
         "--record 'hardproject.ld' is the project file 'conveyor.ld', which monitor reads"},
    };
    // Taken before the first case and compared after each, so damage is blamed on the case that
    // did it.
    const std::string project = f.Read("conveyor.ld"), stimulus = f.Read("start_stop.csv");
    for (const Case &c : cases) {
        std::string line;
        for (const std::string &a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        ToolRun r = f.Run(c.args);
        EXPECT_EQ(2, r.status);
        if (!c.refusal.empty()) {
            // Finding the text at position 0 makes this a prefix check: the refusal must be the
            // first thing on standard error, while the cases may leave off the end of the message.
            EXPECT_EQ(0u, r.err.find("varnel " + c.args[0] + ": error: " + c.refusal)) << r.err;
        }
        EXPECT_EQ(project, f.Read("conveyor.ld"));
        EXPECT_EQ(stimulus, f.Read("start_stop.csv"));
        EXPECT_EQ("AB", f.Read("u.bin"));
    }
    // step's trace command is refused where it is given, and the session goes on.
    ToolRun step = f.Run({"step", "conveyor.ld"}, "trace conveyor.ld\ntrace link.csv\nstep\nquit\n");
    EXPECT_EQ(2, step.status);
    EXPECT_TRUE(HasText(step.err, "<stdin>:1: error: trace 'conveyor.ld' is the project file 'conveyor.ld', which "
                                  "step reads")) << step.err;
    EXPECT_TRUE(HasText(step.err, "<stdin>:2: error: trace 'link.csv' is the project file")) << step.err;
    EXPECT_EQ(project, f.Read("conveyor.ld"));
    // An output that names no file the command reads is written.
    EXPECT_EQ(0, f.Run({"sim", "conveyor.ld", "--stimulus", "start_stop.csv", "--trace", "out.csv"}).status);
}

// The files a run streams (sim's --trace and --vcd, step's trace) are written beside their
// targets and put in place whole when the run ends: another name of an old file keeps its
// bytes, a link is followed to its target, whose mode stays, and the folder holds nothing else
// afterwards.
TEST(SimCli, StreamedOutputsReplaceTheirFilesWhole) {
    namespace fs = std::filesystem;
    Folder f;
    fs::create_directory(f.dir + "/out");
    for (const char *name : {"t.csv", "w.vcd", "s.csv"}) {
        f.Write(std::string("out/") + name, "old");
        // This mode differs from the 0644 that a new file gets under the common umask of 022, so
        // it shows whether the old file's mode was carried over.
        fs::permissions(f.dir + "/out/" + name, fs::perms(0640));
        // The second name holds on to the old file. Writing in place would change the bytes under
        // both names, while putting a new file in place leaves this one at "old".
        fs::create_hard_link(f.dir + "/out/" + name, f.dir + "/out/before_" + name);
    }
    fs::create_symlink("out/t.csv", f.dir + "/link.csv");
    ToolRun sim = f.Run({"sim", "conveyor.ld", "--stimulus", "start_stop.csv", "--trace", "link.csv", "--vcd", "out/w.vcd"});
    EXPECT_EQ(0, sim.status) << sim.err;
    ToolRun step = f.Run({"step", "conveyor.ld"}, "trace out/s.csv\nset Xstart 1\nstep 2\nquit\n");
    EXPECT_EQ(0, step.status) << step.err;
    // Renaming over the link itself would have turned it into a plain file and left out/t.csv with
    // its old bytes.
    EXPECT_TRUE(fs::is_symlink(f.dir + "/link.csv"));
    EXPECT_EQ(0u, f.Read("out/t.csv").find("cycle,")) << f.Read("out/t.csv");
    EXPECT_TRUE(HasText(f.Read("out/w.vcd"), "$enddefinitions"));
    EXPECT_EQ(0u, f.Read("out/s.csv").find("cycle,")) << f.Read("out/s.csv");
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(f.dir + "/out")) {
        std::string name = e.path().filename().string();
        names.push_back(name);
        if (name.rfind("before_", 0) == 0) EXPECT_EQ("old", f.Read("out/" + name)) << name;
        else EXPECT_EQ(fs::perms(0640), fs::status(e.path()).permissions() & fs::perms::all) << name;
    }
    // A directory is listed in no particular order, so the names are sorted before the exact
    // comparison, in which a leftover temporary file would appear as an extra entry.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"before_s.csv", "before_t.csv", "before_w.vcd", "s.csv", "t.csv", "w.vcd"}),
              names);
}

// The JUnit report stays well-formed XML whatever bytes the stimulus files' names and cells
// hold: surrogates, U+FFFE and U+FFFF, code points past U+10FFFF and overlong forms.
TEST(SimCli, JunitReportIsWellFormedWhateverTheBytes) {
    Folder f;
    // The bytes reach the report by two ways: through file names, and through cells quoted in
    // error messages.
    const std::string surrogate = "s\xED\xA0\x80.csv", nonchar = "n\xEF\xBF\xBE\xEF\xBF\xBF.csv",
                      overlong = "o\xC0\xAF.csv", beyond = "b\xF4\x90\x80\x80.csv";
    f.Write(surrogate, "cycle,Xstart,?Ymotor\n0,1,0\n");
    f.Write(nonchar, "cycle,Xstart\n0,\xEF\xBF\xBE\n");
    // A hex escape takes in as many hex digits as follow it. This one ends properly because "s" is
    // not a hex digit; a letter from a to f there would change the byte.
    f.Write(overlong, "cycle,X\xC0\xAFstart\n");
    f.Write(beyond, "cycle,Xstart\n0,\xF4\x90\x80\x80\n");
    ToolRun r = f.Run({"test", "conveyor.ld", surrogate, nonchar, overlong, beyond, "--junit", "r.xml"});
    // The first file is readable but expects 0 where the motor runs; the other three are refused.
    // Bad input outweighs a failed expectation, so the status is 2 and not 1.
    EXPECT_EQ(2, r.status) << r.err;
    std::string lint;
    EXPECT_EQ(0, RunShell(f.dir, "xmllint --noout r.xml", &lint)) << lint << f.Read("r.xml");
    EXPECT_TRUE(HasText(f.Read("r.xml"), "s\xEF\xBF\xBD")) << "a byte that is no character becomes U+FFFD";
}

// A stimulus that checks nothing passes, but says so.
TEST(SimCli, TestWarnsOfAStimulusThatTestsNothing) {
    Folder f;
    f.Write("none.csv", "# no expectations\ncycle,Xstart\n0,1\n");
    f.Write("empty.csv", "cycle,Xstart,?Ymotor\n0,1,\n3,0,\n");
    ToolRun r = f.Run({"test", "conveyor.ld", "none.csv", "empty.csv", "start_stop.csv"});
    EXPECT_EQ(0, r.status) << r.err;
    // The two files without checks count as passed tests and add nothing to the expectations; all
    // four come from start_stop.csv.
    EXPECT_EQ("tests: 3 passed, 0 failed\nexpectations: 4 passed, 0 failed\n", r.out);
    EXPECT_EQ("none.csv:2: warning: the stimulus has no expectation column (?NAME), so it tests nothing\n"
              "empty.csv: warning: no row of the stimulus holds an expectation, so it tests nothing\n",
              r.err);
}

// A run's inputs are read as it needs them: an endless UART input or stimulus stream is no
// trouble for a run of a few cycles. A run whose trace would pass 4 GB is refused before it
// writes anything, unless --force asks for it.
TEST(SimCli, RunsReadAsTheyGoAndRefuseHugeTraces) {
    Folder f;
    f.Write("rx.ld", "LADDER PROJECT\n\nBAUD=2400\n\nPROGRAM\nRUNG\n    CONTACTS Xon 0\n    UART_RECV ch\n"
                     "    COIL Ygot 0 0 0\nEND\n");
    const std::string varnel = VARNEL_TOOL_PATH;
    std::string out;
    // A tool that tried to read the whole input would never finish; timeout then ends it with a
    // nonzero status, so the test fails and does not hang.
    EXPECT_EQ(0, RunShell(f.dir, "timeout 60 " + varnel + " sim rx.ld --uart-in /dev/zero --cycles 3 --signals ch", &out))
        << out;
    EXPECT_EQ("cycle,ch\n0,0\n1,0\n2,0\n", out);
    // The loop writes rows without end, so --cycles has to set the length. A pipeline's status is
    // that of its last command, so the 0 comes from the tool and also means that the expectations
    // of the four cycles held.
    EXPECT_EQ(0, RunShell(f.dir, "(echo cycle,Xon,?Ygot; i=0; while :; do echo $i,1,1; i=$((i+1)); done) | timeout 60 " +
                                     varnel + " sim rx.ld --stimulus /dev/stdin --uart-in /dev/zero --cycles 4 "
                                              "--signals Ygot",
                          &out))
        << out;
    EXPECT_EQ("cycle,Ygot\n0,1\n1,1\n2,1\n3,1\n", out);

    ToolRun huge = f.Run({"sim", "conveyor.ld", "--cycles", "2147483647", "--trace", "big.csv"});
    EXPECT_EQ(2, huge.status);
    // The figure matches 28 bytes a row at the widest: ten digits of cycle, five bits with their
    // commas, Trun as a comma and six characters, and the line end. Times 2147483647 that is about
    // 60.1 GB.
    EXPECT_EQ("varnel sim: error: the trace of 2147483647 cycles would be up to 60.1 GB, more than the 4.0 GB a run "
              "writes unasked: pass --force to write it, or run fewer --cycles or --signals\n",
              huge.err);
    // The refusal comes before the output is opened, so not even an empty file is left.
    EXPECT_FALSE(std::filesystem::exists(f.dir + "/big.csv"));
    // The length can also come from the stimulus: a last row at 2147483646 asks for as many cycles
    // as the run above, with the table bound for standard output.
    f.Write("far.csv", "cycle,Xstart\n2147483646,1\n");
    EXPECT_EQ(2, f.Run({"sim", "conveyor.ld", "--stimulus", "far.csv"}).status);
    EXPECT_EQ(0, f.Run({"sim", "conveyor.ld", "--cycles", "100000", "--trace", "ok.csv"}).status);
    EXPECT_TRUE(HasText(f.Run({"sim", "--help"}).out, "--force"));
}
