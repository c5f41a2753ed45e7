// The test loop's reports through the varnel binary (docs/testing.md): named tests and
// --filter, the JUnit report validated against the kept JUnit schema with xmllint, check's
// and lint's SARIF validated against the kept SARIF 2.1.0 schema (Debian's python3-jsonschema)
// and their JSON, coverage as an lcov tracefile (hand-counted, then rendered by genhtml), the
// drawing greyed by it, and mutation testing's verdicts on a program with a weak test.
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

struct Folder {
    std::string dir = MakeTempDir();
    ~Folder() { std::filesystem::remove_all(dir); }
    ToolRun Run(const std::vector<std::string> &args) const { return RunVarnel(dir, args); }
    void Write(const std::string &name, const std::string &text) const { WriteFile(dir + "/" + name, text); }
    std::string Read(const std::string &name) const { return ReadFile(dir + "/" + name); }
};

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }
bool HaveCommand(const std::string &command) { return system(("command -v " + command + " >/dev/null 2>&1").c_str()) == 0; }

const std::string Schemas = std::string(VARNEL_TESTS_DIR) + "/schemas";

// A motor that a UART reports on: Xstart starts it, Xstop stops it, and 'M' goes out while it runs.
const char Motor[] =
    "LADDER PROJECT\n\nBAUD=2400\n\nPROGRAM\n"
    "RUNG\n    PARALLEL\n        CONTACTS Xstart 0\n        CONTACTS Ymotor 0\n    END\n"
    "    CONTACTS Xstop 1\n    COIL Ymotor 0 0 0\nEND\n"
    "RUNG\n    CONTACTS Ymotor 0\n    OSR\n    MOVE ch 'M'\n    UART_SEND ch\nEND\n"
    "RUNG\n    CONTACTS Xfault 0\n    DIV q ch zero\nEND\n";

const char MotorTests[] =
    "# test: starts\n"
    "cycle,Xstart,Xstop,Xfault,?Ymotor\n"
    "0,1,0,0,1 within 1\n2,0,,,always 1\n"
    "# test: stops\n"
    "# continue\n"
    "5,,1,,0 within 1\n"
    "# test: slow start\n"
    "0,0,0,0,1 within 2\n"  // fails: nothing starts it
    "# test: faults\n"
    "0,0,0,1,0\n1,,,,0\n";   // a division by zero in cycle 0

TEST(Testing, JunitHasATestcasePerNamedTestAndValidates) {
    if (!HaveCommand("xmllint")) GTEST_SKIP() << "xmllint is missing (Debian: libxml2-utils)";
    Folder f;
    f.Write("motor.ld", Motor);
    f.Write("motor.csv", MotorTests);
    f.Write("bad.csv", "cycle,?Ymotor\n0,1 wihtin 2\n");
    ToolRun r = f.Run({"test", "motor.ld", "motor.csv", "bad.csv", "--junit", "report.xml"});
    EXPECT_EQ(2, r.status) << r.err;
    EXPECT_EQ("motor.csv:9: cycles 0-2: Ymotor never became 1 (expected within 2)\n"
              "motor.csv: the run stopped: cycle 0: division by zero in DIV q ch zero: zero is 0\n"
              "tests: 2 passed, 2 failed\n"
              "expectations: 3 passed, 3 failed\n",
              r.out);
    std::string xml = f.Read("report.xml"), lint;
    EXPECT_EQ(0, RunShell(f.dir, "xmllint --noout --schema '" + Schemas + "/junit.xsd' report.xml", &lint))
        << lint << xml;
    EXPECT_TRUE(Has(xml, "<testsuite name=\"motor.csv\" tests=\"4\" failures=\"2\" errors=\"0\"")) << xml;
    // Simulated seconds: "starts" runs cycles 0-2, "stops" 3-6 (its window's end), "slow start" 0-2.
    EXPECT_TRUE(Has(xml, "<testcase classname=\"motor.motor\" name=\"starts\" file=\"motor.csv\" line=\"1\" "
                         "assertions=\"2\" time=\"0.15\">\n"
                         "      <system-out>uart: cycle 0: 77 &apos;M&apos;\n</system-out>\n")) << xml;
    EXPECT_TRUE(Has(xml, "name=\"stops\" file=\"motor.csv\" line=\"5\" assertions=\"1\" time=\"0.20\"")) << xml;
    EXPECT_TRUE(Has(xml, "<failure message=\"cycles 0-2: Ymotor never became 1 (expected within 2)\" "
                         "type=\"expectation\">motor.csv:9: cycles 0-2: Ymotor never became 1 (expected within 2)\n"
                         "  cycle,Xstart,Xstop,Xfault,Ymotor\n  0,0,0,0,0\n  1,0,0,0,0\n  2,0,0,0,0\n</failure>"))
        << xml;
    EXPECT_TRUE(Has(xml, "<failure message=\"the run stopped: cycle 0: division by zero in DIV q ch zero: zero is 0 "
                         "(2 expectations not checked)\" type=\"fault\">")) << xml;
    EXPECT_TRUE(Has(xml, "<testcase classname=\"motor.bad\" name=\"stimulus\" file=\"bad.csv\" time=\"0\">\n"
                         "      <error message=\"&apos;1 wihtin 2&apos; is no expectation")) << xml;
}

TEST(Testing, FilterChoosesTestsByName) {
    Folder f;
    f.Write("motor.ld", Motor);
    f.Write("motor.csv", MotorTests);
    ToolRun stops = f.Run({"test", "motor.ld", "motor.csv", "--filter", "st*"});
    EXPECT_EQ(0, stops.status) << stops.out << stops.err;
    EXPECT_EQ("tests: 2 passed, 0 failed\nexpectations: 3 passed, 0 failed\n", stops.out);
    ToolRun one = f.Run({"test", "motor.ld", "motor.csv", "--filter", "stops"});
    EXPECT_EQ("tests: 1 passed, 0 failed\nexpectations: 1 passed, 0 failed\n", one.out);
    ToolRun none = f.Run({"test", "motor.ld", "motor.csv", "--filter", "nothing*"});
    EXPECT_EQ(2, none.status);
    EXPECT_EQ("varnel test: error: --filter matches no test of the stimuli\n", none.err);

    // sim runs one test: the one --test names (with the tests it continues), and says so when
    // it is not told which.
    ToolRun sim = f.Run({"sim", "motor.ld", "--stimulus", "motor.csv", "--test", "stops", "--signals", "Ymotor"});
    EXPECT_EQ(0, sim.status) << sim.err;
    EXPECT_EQ("cycle,Ymotor\n# uart: cycle 0: 77 'M'\n0,1\n1,1\n2,1\n3,1\n4,1\n5,0\n6,0\n", sim.out);
    ToolRun which = f.Run({"sim", "motor.ld", "--stimulus", "motor.csv"});
    EXPECT_EQ(2, which.status);
    EXPECT_EQ("motor.csv: error: the stimulus holds 4 tests: choose one with --test NAME\n", which.err);
}

const char Doubtful[] =
    "LADDER PROJECT\n\nPROGRAM\n"
    "RUNG\n    CONTACTS Xa 0\n    COIL Ylamp 0 0 0\nEND\n"
    "RUNG\n    CONTACTS Xb 256\n    COIL Ylamp 0 0 0\n    TON Tx 20000\nEND\n"
    "RUNG\n    COIIL Ylamp 0 0 0\nEND\n";

// Whether the file validates against the SARIF 2.1.0 schema; the validator's words when not.
std::string SarifProblems(const std::string &dir, const std::string &file) {
    std::string out;
    int status = RunShell(dir, "/usr/bin/python3 -c 'import json, sys, jsonschema; "
                               "jsonschema.validate(json.load(open(sys.argv[1])), json.load(open(sys.argv[2])))' '" +
                                   file + "' '" + Schemas + "/sarif-2.1.0.json'",
                          &out);
    return status == 0 ? "" : out.empty() ? "invalid" : out;
}

TEST(Testing, SarifAndJsonHoldTheTextFormsFindings) {
    if (system("/usr/bin/python3 -c 'import jsonschema' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-jsonschema is missing (Debian: python3-jsonschema)";
    Folder f;
    f.Write("p.ld", Doubtful);
    ToolRun text = f.Run({"lint", "p.ld"});
    ToolRun sarif = f.Run({"lint", "p.ld", "--format=sarif"});
    EXPECT_EQ(text.status, sarif.status);
    EXPECT_EQ("", sarif.err);
    f.Write("lint.sarif", sarif.out);
    EXPECT_EQ("", SarifProblems(f.dir, "lint.sarif")) << sarif.out;
    // The text form's four findings and a note (five carets), each with its rule and place;
    // the note as a related location.
    EXPECT_EQ(5, std::count(text.err.begin(), text.err.end(), '^')) << text.err;
    for (const char *part : {"\"ruleId\": \"duplicate-coil\"", "\"ruleId\": \"flag-value\"",
                             "\"ruleId\": \"timer-too-short\"", "\"ruleId\": \"unknown-line\"",
                             "\"startLine\": 9", "\"startColumn\": 17", "\"startLine\": 14", "\"relatedLocations\"",
                             "\"text\": \"first written here\"", "\"level\": \"error\"", "\"version\": \"2.1.0\""})
        EXPECT_TRUE(Has(sarif.out, part)) << part << "\n" << sarif.out;
    // Rules carry their help from docs/lints.md.
    EXPECT_TRUE(Has(sarif.out, "A timer's delay under two cycles of 50 ms (under 100000 microseconds).")) << sarif.out;
    EXPECT_TRUE(Has(sarif.out, "An output or relay written by normal (or negated) coils in more than one rung."))
        << sarif.out;

    ToolRun check = f.Run({"check", "p.ld", "--format=sarif", "--error-limit", "1"});
    EXPECT_EQ(2, check.status);
    f.Write("check.sarif", check.out);
    EXPECT_EQ("", SarifProblems(f.dir, "check.sarif")) << check.out;
    // --error-limit 1 keeps the first error, as the text form does.
    EXPECT_TRUE(Has(check.out, "\"ruleId\": \"timer-too-short\"")) << check.out;
    EXPECT_FALSE(Has(check.out, "\"ruleId\": \"unknown-line\"")) << check.out;

    ToolRun json = f.Run({"check", "p.ld", "--format=json"});
    EXPECT_EQ(2, json.status);
    EXPECT_EQ("[\n"
              "  {\n    \"column\": 12,\n    \"file\": \"p.ld\",\n    \"line\": 11,\n"
              "    \"message\": \"delay of timer 'Tx' is 20000 microseconds: with the 50 ms cycle a delay must be "
              "from 100000 to 1638449999 microseconds\",\n    \"rule\": \"timer-too-short\",\n"
              "    \"severity\": \"error\"\n  },\n"
              "  {\n    \"column\": 5,\n    \"file\": \"p.ld\",\n    \"line\": 14,\n"
              "    \"message\": \"unknown instruction 'COIIL'; did you mean 'COIL'?\",\n"
              "    \"rule\": \"unknown-line\",\n    \"severity\": \"error\"\n  }\n]\n",
              json.out);
    ToolRun clean = f.Run({"check", "missing.ld", "--format=sarif"});
    EXPECT_EQ(2, clean.status);
}

// SARIF's columns count UTF-16 code units, the text form's bytes: before the flag on line 5
// stand 17 units of 21 bytes ("X", "\xc3\xa9" one unit, the four-byte emoji two, then a blank).
TEST(Testing, SarifColumnsCountUtf16Units) {
    Folder f;
    f.Write("p.ld", "LADDER PROJECT\n\nPROGRAM\nRUNG\n    CONTACTS X\xc3\xa9\xf0\x9f\x98\x80 256\n"
                    "    COIL Ylamp 0 0 0\nEND\n");
    ToolRun text = f.Run({"lint", "p.ld"});
    EXPECT_TRUE(Has(text.err, "p.ld:5:22: warning: flag 256")) << text.err;
    ToolRun sarif = f.Run({"lint", "p.ld", "--format=sarif"});
    EXPECT_TRUE(Has(sarif.out, "\"startColumn\": 19")) << sarif.out;
    EXPECT_FALSE(Has(sarif.out, "\"startColumn\": 22")) << sarif.out;
    EXPECT_TRUE(Has(sarif.out, "\"startColumn\": 14")) << sarif.out;  // the name, after ASCII only
}

// Xa passes to Yb; a parallel block of Xa and a normally closed Xc drives Yd; Xe never comes
// on, so Yf is never energised.
const char Covered[] =
    "LADDER PROJECT\n\nPROGRAM\n"
    "RUNG\n    CONTACTS Xa 0\n    COIL Yb 0 0 0\nEND\n"                       // lines 4-7
    "RUNG\n    PARALLEL\n        CONTACTS Xa 0\n        CONTACTS Xc 1\n    END\n"  // lines 8-12
    "    COIL Yd 0 0 0\nEND\n"                                              // lines 13-14
    "RUNG\n    CONTACTS Xe 0\n    COIL Yf 0 0 0\nEND\n";                      // lines 15-18

// Xa 0 1 1 0 and Xc 0 0 1 1 in cycles 0-3: by hand, Xa conducts in 2 cycles and is open in 2,
// Xc (normally closed) conducts in cycles 0 and 1, the block passes power in cycles 0-2.
const char CoveredTrace[] =
    "TN:p\n"
    "SF:SOURCE\n"
    "BRDA:5,0,0,2\nBRDA:5,0,1,2\n"
    "BRDA:9,0,0,2\nBRDA:9,0,1,2\n"    // the block: each branch's cycles with power
    "BRDA:10,0,0,2\nBRDA:10,0,1,2\n"
    "BRDA:11,0,0,2\nBRDA:11,0,1,2\n"
    "BRDA:16,0,0,0\nBRDA:16,0,1,4\n"
    "DA:5,4\nDA:6,2\nDA:9,4\nDA:10,4\nDA:11,4\nDA:13,3\nDA:16,4\nDA:17,0\n"
    "LF:8\nLH:7\nBRF:10\nBRH:9\nend_of_record\n";

TEST(Testing, CoverageIsAnLcovTracefileThatGenhtmlRenders) {
    Folder f;
    f.Write("p.ld", Covered);
    f.Write("t.csv", "cycle,Xa,Xc,?Yb\n0,0,0,0\n1,1,0,1\n2,1,1,1\n3,0,1,0\n");
    ToolRun r = f.Run({"test", "p.ld", "t.csv", "--coverage", "p.info"});
    ASSERT_EQ(0, r.status) << r.err;
    std::string expected = CoveredTrace;
    expected.replace(expected.find("SOURCE"), 6, std::filesystem::canonical(f.dir + "/p.ld").string());
    EXPECT_EQ(expected, f.Read("p.info"));

    // The drawing greys the coil no test energised.
    ToolRun draw = f.Run({"draw", "p.ld", "-o", "p.svg", "--coverage", "p.info"});
    EXPECT_EQ(0, draw.status) << draw.err;
    EXPECT_EQ("p.svg: 3 rungs, 7 elements, 1 never energised by the tests\n", draw.out);
    std::string svg = f.Read("p.svg");
    size_t grey = svg.find("class=\"el cov0\"");
    EXPECT_NE(std::string::npos, grey) << svg;
    EXPECT_EQ(std::string::npos, svg.find("class=\"el cov0\"", grey + 1)) << svg;
    EXPECT_TRUE(Has(svg, "COIL Yf 0 0 0 (no test energised it)")) << svg;
    f.Write("bad.info", "TN:p\nSF:p.ld\nDA:x,1\n");
    ToolRun bad = f.Run({"draw", "p.ld", "-o", "q.svg", "--coverage", "bad.info"});
    EXPECT_EQ(2, bad.status);
    EXPECT_EQ("bad.info:3:4: error: a line record is DA:LINE,HITS: a line number from 1 and a count\n", bad.err);
    f.Write("other.info", "TN:p\nSF:/elsewhere.ld\nDA:5,1\nend_of_record\n");
    EXPECT_EQ(2, f.Run({"draw", "p.ld", "-o", "q.svg", "--coverage", "other.info"}).status);

    if (!HaveCommand("genhtml")) GTEST_SKIP() << "genhtml is missing (Debian: lcov)";
    std::string out;
    EXPECT_EQ(0, RunShell(f.dir, "genhtml --quiet --branch-coverage p.info -o html", &out)) << out;
    std::string index = f.Read("html/index.html");
    EXPECT_TRUE(Has(index, "87.5&nbsp;%")) << index;  // 7 of 8 lines
}

// One rung tested; the second rung's Yalarm is expected nowhere, so its mutants survive.
const char Weak[] =
    "LADDER PROJECT\n\nPROGRAM\n"
    "RUNG\n    CONTACTS Xstart 0\n    CONTACTS Xstop 1\n    COIL Ymotor 0 0 0\nEND\n"  // lines 4-8
    "RUNG\n    CONTACTS Xstop 0\n    COIL Yalarm 0 0 0\nEND\n";                   // lines 9-12

TEST(Testing, MutationReportsTheMutantsNoTestKills) {
    Folder f;
    f.Write("p.ld", Weak);
    f.Write("t.csv", "cycle,Xstart,?Ymotor\n0,1,1\n1,0,0\n");
    ToolRun r = f.Run({"test", "p.ld", "t.csv", "--mutate"});
    EXPECT_EQ(0, r.status) << r.err;
    // By hand: the first rung's flips, its coil's negation and the removals of Xstart and of
    // its coil change Ymotor where the test looks (killed); removing Xstop, never on, changes
    // nothing. In the second rung, flipping Xstop, negating the coil and removing Xstop turn
    // Yalarm on (it survives: no expectation looks at it); removing the coil leaves it 0.
    EXPECT_EQ("tests: 1 passed, 0 failed\n"
              "expectations: 2 passed, 0 failed\n"
              "p.ld:6:5: note: mutant is equivalent in the tests' run (no traced variable or UART byte differs): "
              "CONTACTS Xstop removed\n"
              "    6 |     CONTACTS Xstop 1\n"
              "      |     ^~~~~~~~\n"
              "p.ld:10:5: note: mutant survives: CONTACTS Xstop made normally closed\n"
              "   10 |     CONTACTS Xstop 0\n"
              "      |     ^~~~~~~~\n"
              "p.ld:10:5: note: mutant survives: CONTACTS Xstop removed\n"
              "   10 |     CONTACTS Xstop 0\n"
              "      |     ^~~~~~~~\n"
              "p.ld:11:5: note: mutant survives: COIL Yalarm made a negated coil\n"
              "   11 |     COIL Yalarm 0 0 0\n"
              "      |     ^~~~\n"
              "p.ld:11:5: note: mutant is equivalent in the tests' run (no traced variable or UART byte differs): "
              "COIL Yalarm removed\n"
              "   11 |     COIL Yalarm 0 0 0\n"
              "      |     ^~~~\n"
              "mutation score: 62% (5 of 8 mutants killed; 3 survive; 0 equivalent, 2 equivalent in the tests' run; "
              "0 the compiler refuses)\n",
              r.out);
    // A mutant whose simulated code is the original's is equivalent for certain; a stimulus
    // from a pipe, which the first run empties, cannot be run for the mutants.
    f.Write("short.ld", "LADDER PROJECT\n\nPROGRAM\nRUNG\n    CONTACTS Xa 0\n    SHORT\n    COIL Yb 0 0 0\nEND\n");
    f.Write("short.csv", "cycle,Xa,?Yb\n0,1,1\n1,0,0\n");
    ToolRun same = f.Run({"test", "short.ld", "short.csv", "--mutate"});
    EXPECT_TRUE(Has(same.out, "short.ld:6:5: note: mutant is equivalent (its code is the original's): SHORT removed\n"))
        << same.out;
    EXPECT_TRUE(Has(same.out, "mutation score: 100% (4 of 4 mutants killed; 0 survive; 1 equivalent, ")) << same.out;
    std::string out;
    EXPECT_EQ(2, RunShell(f.dir, "cat short.csv | " + std::string(VARNEL_TOOL_PATH) +
                                          " test short.ld /dev/stdin --mutate 2>&1", &out)) << out;
    EXPECT_TRUE(Has(out, "--mutate runs the stimuli again for every mutant: each must be a regular file")) << out;

    // A test that fails is reported, and no mutants are made.
    f.Write("wrong.csv", "cycle,Xstart,?Ymotor\n0,1,0\n");
    ToolRun wrong = f.Run({"test", "p.ld", "wrong.csv", "--mutate"});
    EXPECT_EQ(1, wrong.status);
    EXPECT_FALSE(Has(wrong.out, "mutation score")) << wrong.out;
}

// The README's test of the motor latch in time: three named tests, all holding; one by name.
TEST(Testing, ReadmeExample) {
    const std::string examples = std::string(VARNEL_TESTS_DIR) + "/../examples/";
    Folder f;
    ToolRun all = f.Run({"test", examples + "motor_latch.ld", examples + "motor_latch_windows.csv"});
    EXPECT_EQ(0, all.status) << all.out << all.err;
    EXPECT_EQ("tests: 3 passed, 0 failed\nexpectations: 10 passed, 0 failed\n", all.out);
    ToolRun stop = f.Run({"test", examples + "motor_latch.ld", examples + "motor_latch_windows.csv", "--filter", "stop*"});
    EXPECT_EQ("tests: 1 passed, 0 failed\nexpectations: 2 passed, 0 failed\n", stop.out);
}

TEST(Testing, MutationOfTheExamplesKillsMostMutants) {
    const std::string examples = std::string(VARNEL_TESTS_DIR) + "/../examples/";
    for (const char *name : {"motor_latch_atmega16", "conveyor_count_atmega8", "press_zone_atmega128"}) {
        SCOPED_TRACE(name);
        Folder f;
        ToolRun r = f.Run({"test", examples + name + ".ld", examples + name + ".csv", "--mutate"});
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_TRUE(Has(r.out, "mutation score: 100% (")) << r.out;
    }
}

}  // namespace
