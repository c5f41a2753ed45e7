// `varnel test PROJECT.ld TEST.csv... [--filter P] [--junit FILE.xml] [--coverage FILE.info]
// [--mutate]`: runs each stimulus's tests (docs/testing.md) and checks their expectations; one
// line per failed expectation, a summary of tests and expectations, a JUnit report (a
// testsuite per file, a testcase per test with its file, line and simulated time, each
// failure with the stretch of the trace around it, the UART transcript as its output), an
// lcov tracefile of what the tests powered, and mutation testing of the tests themselves.
#include "base/shown.h"
#include "base/tempfile.h"
#include "base/xmltext.h"
#include "sim/coverage.h"
#include "sim/mutate.h"
#include "sim/testrun.h"
#include "tool/commands.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <sys/stat.h>

namespace {

// Runs stimuli against one loaded ladder project and turns the outcome into warnings, a summary,
// report files and an exit status. RunTests drives it: it checks the arguments, loads the project
// once, calls RunTestFile for each stimulus and adds up the FileResults. The JUnit functions then
// render those results from the inside out, failure into case, case into suite, suite into
// document. One CoverageCounts is shared by the runs of all the files. The command line fills a
// TestArgs, and RunTests starts from the callback that AddTestCommand registers.
struct TestArgs {
    std::string project;
    std::vector<std::string> tests;
    std::vector<std::string> filters;
    std::string junit;
    std::string coverage;
    bool mutate = false;
};

// Warns on stderr about a stimulus or test with nothing to check; the counts and the exit status
// stay as they are.
void WarnIfUntested(const Stimulus &s, const FileResult &r) {
    bool expects = false;
    for (const StimulusColumn &c : s.columns) expects = expects || c.kind == SCK_EXPECT;
    if (!expects) {
        fprintf(stderr, "%s:%d: warning: the stimulus has no expectation column (?NAME), so it tests nothing\n",
                ShownText(s.path).c_str(), int(s.header.line));
        // One warning at the header's line covers the file; going on would repeat it for each
        // test.
        return;
    }
    for (const TestResult &t : r.tests) {
        // failed includes the expectations a fault left unchecked, so a test whose run stopped
        // early is not taken for one without expectations.
        if (t.passed + t.failed > 0) continue;
        // The result of an unnamed test carries a name made from the file's, which nobody wrote in
        // the stimulus, so this warning names the file alone.
        if (s.tests.size() == 1 && s.tests[0].name.empty())
            fprintf(stderr, "%s: warning: no row of the stimulus holds an expectation, so it tests nothing\n",
                    ShownText(s.path).c_str());
        else
            fprintf(stderr, "%s:%d: warning: test '%s' holds no expectation, so it tests nothing\n",
                    ShownText(s.path).c_str(), int(t.line), ShownText(t.name).c_str());
    }
}

void RunTestFile(SimProject &p, const std::string &path, const RunOptions &options, FileResult *r) {
    // Set before the file is opened, so that a stimulus that cannot be read still has its path in
    // the report.
    r->path = path;
    Stimulus s;
    LocatedError error;
    int32_t lastCycle;
    if (!OpenRunStimulus(path, p.program, &s, &lastCycle, &error)) {
        r->badInput = true;
        r->inputError = error.message;
        return;
    }
    // The false makes the runner read rows from the open file as it needs them, so a bad row may
    // turn up only after earlier ones have run. That is why badInput is looked at again below.
    RunStimulusTests(p.program, &p, s, false, options, r);
    if (!r->badInput) WarnIfUntested(s, *r);
}

// ---------------------------------------------------------------------------------------
// JUnit

// Text for an XML attribute or element: the special characters escaped, control characters
// (but line feeds and tabs) blanked and bytes that are no XML character replaced by U+FFFD
// (base/xmltext.h), so the report stays well formed whatever a stimulus or a path holds.
std::string Xml(const std::string &text) {
    std::string out;
    // The apostrophe is replaced in the text already escaped, so the '&' of "&apos;" is not
    // escaped a second time.
    for (char ch : XmlEscape(text, true)) {
        if (ch == '\'') out += "&apos;";
        else out += ch;
    }
    return out;
}

// A fault fails the test by itself, even when no expectation failed.
bool Failed(const TestResult &t) { return t.failed > 0 || !t.fault.empty(); }
int Errors(const FileResult &r) { return r.badInput ? 1 : 0; }
int Failures(const FileResult &r) {
    int n = 0;
    for (const TestResult &t : r.tests) n += Failed(t);
    return n;
}
int Cases(const FileResult &r) { return r.badInput ? 1 : int(r.tests.size()); }

// Simulated seconds: cycles of 50 ms.
std::string Seconds(int64_t cycles) {
    // Two decimals hold every multiple of 0.05 exactly: 20 cycles give "1.00", 3 give "0.15".
    char text[32];
    snprintf(text, sizeof text, "%.2f", double(cycles) * 0.05);
    return text;
}
// Both ends count: cycles 0 through 19 are 20. The subtraction is done in 64 bits, so the + 1
// cannot overflow at the top of the int32_t range.
int64_t TestCycles(const TestResult &t) { return int64_t(t.lastCycle) - t.firstCycle + 1; }

// The three attributes that a testsuite and the enclosing testsuites element have in common, so
// both write them alike.
std::string Counts(int tests, int failures, int errors) {
    return "tests=\"" + std::to_string(tests) + "\" failures=\"" + std::to_string(failures) + "\" errors=\"" +
           std::to_string(errors) + "\"";
}

// Lays a stretch out as indented CSV, a header line and then a line per cycle. The rows hold no
// cycle numbers: row i is cycle t.from + i, so the rows must be of consecutive cycles. A stretch
// without rows gives no text, not even the header.
std::string StretchText(const TraceStretch &t) {
    if (t.rows.empty()) return "";
    std::string text = "  cycle";
    for (const std::string &name : t.names) text += "," + CellText(name);
    text += "\n";
    for (size_t i = 0; i < t.rows.size(); i++) {
        text += "  " + std::to_string(t.from + int32_t(i));
        for (int32_t v : t.rows[i]) text += "," + std::to_string(v);
        text += "\n";
    }
    return text;
}

// Builds one failure element for the whole test, however many expectations failed: the message
// attribute takes the first line, the body all of them with their stretches. The pieces are joined
// raw and escaped once at the end; escaping them earlier would escape them twice.
std::string FailureXml(const FileResult &r, const TestResult &t) {
    std::string message, text;
    for (const TestFailure &f : t.failures) {
        std::string line = ExpectationWhere(f.e) + ": " + ExpectationText(f.e);
        if (message.empty()) message = line;
        text += r.path + ":" + std::to_string(f.e.line) + ": " + line + "\n" + StretchText(f.stretch);
    }
    // The fault comes after the failures decided before it, so it becomes the message only when
    // there were none.
    if (!t.fault.empty()) {
        std::string line = "the run stopped: " + t.fault + " (" + std::to_string(t.notRun) +
                           " expectations not checked)";
        if (message.empty()) message = line;
        text += r.path + ": " + line + "\n";
    }
    // Counts the failed expectations beyond the first: three failures end the message with "(and 2
    // more)". A fault is not part of this number.
    if (t.failures.size() > 1) message += " (and " + std::to_string(t.failures.size() - 1) + " more)";
    const char *type = t.failures.empty() ? "fault" : "expectation";
    return "      <failure message=\"" + Xml(message) + "\" type=\"" + type + "\">" + Xml(text) + "</failure>\n";
}

std::string UartXml(const TestResult &t) {
    if (t.uart.empty()) return "";
    std::string text;
    for (const SimUartByte &b : t.uart) text += UartLine(b) + "\n";
    return "      <system-out>" + Xml(text) + "</system-out>\n";
}

std::string CaseXml(const std::string &className, const FileResult &r, const TestResult &t) {
    std::string s = "    <testcase classname=\"" + Xml(className) + "\" name=\"" + Xml(t.name) + "\" file=\"" +
                    Xml(r.path) + "\" line=\"" + std::to_string(t.line) + "\" assertions=\"" +
                    std::to_string(t.passed + t.failed) + "\" time=\"" + Seconds(TestCycles(t)) + "\"";
    // The failure goes before the transcript, and a test with neither becomes a self-closing
    // element.
    std::string body = (Failed(t) ? FailureXml(r, t) : "") + UartXml(t);
    if (body.empty()) return s + "/>\n";
    return s + ">\n" + body + "    </testcase>\n";
}

std::string SuiteXml(const std::string &project, const FileResult &r) {
    // Project and stimulus joined by a dot, as in "motor.start" for motor.ld and start.csv, so
    // report readers that split class names at dots group the cases by project.
    std::string className = BaseName(project) + "." + BaseName(r.path);
    int64_t cycles = 0;
    for (const TestResult &t : r.tests) cycles += TestCycles(t);
    std::string s = "  <testsuite name=\"" + Xml(r.path) + "\" " + Counts(Cases(r), Failures(r), Errors(r)) +
                    " skipped=\"0\" time=\"" + Seconds(cycles) + "\">\n";
    // A stimulus that could not be read gets a case of its own named "stimulus", with an error
    // element in place of a failure, so the report shows bad input apart from a failed
    // expectation.
    if (r.badInput)
        s += "    <testcase classname=\"" + Xml(className) + "\" name=\"stimulus\" file=\"" + Xml(r.path) +
             "\" time=\"0\">\n      <error message=\"" + Xml(r.inputError) + "\" type=\"input\">" +
             Xml(r.inputError) + "</error>\n    </testcase>\n";
    for (const TestResult &t : r.tests) s += CaseXml(className, r, t);
    return s + "  </testsuite>\n";
}

// The root element's totals stand before the suites in the document, so the suites are gathered in
// a string of their own while the totals are summed.
bool WriteJunit(const std::string &path, const std::string &project, const std::vector<FileResult> &results) {
    int tests = 0, failures = 0, errors = 0;
    std::string suites;
    for (const FileResult &r : results) {
        tests += Cases(r);
        failures += Failures(r);
        errors += Errors(r);
        suites += SuiteXml(project, r);
    }
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"" +
                      Xml("varnel test " + project) + "\" " + Counts(tests, failures, errors) + ">\n" + suites +
                      "</testsuites>\n";
    bool ok = ReplaceFileWhole(path, xml);
    if (!ok) fprintf(stderr, "%s: error: cannot write the JUnit report\n", ShownText(path).c_str());
    return ok;
}

// ---------------------------------------------------------------------------------------
// Coverage

bool WriteCoverage(const TestArgs &a, const CoverageCounts &counts) {
    // realpath allocates the result, which is freed below. When it fails it returns null: the path
    // as given is used instead, and free(nullptr) does nothing.
    char *real = realpath(a.project.c_str(), nullptr);
    std::string source = real ? real : a.project;
    free(real);
    std::string name;
    // Turns whatever is no letter or digit into '_', so "motor-1.ld" gives "motor_1". The cast
    // matters because isalnum is undefined for the negative values a plain char can hold.
    for (char ch : BaseName(a.project)) name += isalnum((unsigned char)ch) ? ch : '_';
    bool ok = ReplaceFileWhole(a.coverage, LcovText(counts, name, source));
    if (!ok) fprintf(stderr, "%s: error: cannot write the coverage file\n", ShownText(a.coverage).c_str());
    return ok;
}

// ---------------------------------------------------------------------------------------

// Mutation runs the stimuli once for each mutant: each must be a file to read again, not a
// pipe that the first run empties.
bool StimuliReadAgain(const TestArgs &a) {
    for (const std::string &path : a.tests) {
        struct stat st;
        // stat follows symbolic links, so a link to a regular file passes. A path that does not
        // exist fails here too, with the same message.
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) continue;
        fprintf(stderr, "%s: error: --mutate runs the stimuli again for every mutant: each must be a regular file\n",
                ShownText(path).c_str());
        return false;
    }
    return true;
}

// Returns the command's exit status. The checks of the arguments come first, before the project is
// loaded or a stimulus run.
int RunTests(const TestArgs &a) {
    if (a.mutate && !StimuliReadAgain(a)) return TOOL_BAD_INPUT;
    std::vector<NamedFile> inputs = {{"the project file", a.project}};
    for (const std::string &t : a.tests) inputs.push_back({"the stimulus", t});
    if (!OutputsSpareInputs("test", inputs, {{"--junit", a.junit}, {"--coverage", a.coverage}})) return TOOL_BAD_INPUT;
    SimOptions simOptions;
    // Power is recorded only when a coverage file is asked for, and the choice must be made before
    // the project is loaded with these options.
    simOptions.recordPower = !a.coverage.empty();
    SimProject p;
    if (int status = LoadSimProject(a.project, simOptions, &p)) return status;
    CoverageCounts counts;
    RunOptions options;
    options.filters = a.filters;
    options.stretches = !a.junit.empty();
    if (!a.coverage.empty()) {
        StartCoverage(counts, *p.project.c);
        // A pointer to the local counts: every file's run adds to the same object, so the
        // tracefile covers all the stimuli together.
        options.coverage = &counts;
    }
    std::vector<FileResult> results;
    int passed = 0, failed = 0, testsPassed = 0, testsFailed = 0;
    bool badInput = false;
    for (const std::string &path : a.tests) {
        // The result is built in place. The reference r below is good only for this turn of the
        // loop, since the next emplace_back may move the elements.
        results.emplace_back();
        RunTestFile(p, path, options, &results.back());
        const FileResult &r = results.back();
        passed += r.passed;
        failed += r.failed;
        badInput |= r.badInput;
        for (const TestResult &t : r.tests) (Failed(t) ? testsFailed : testsPassed)++;
    }
    // One match in one file is enough. After bad input the message is held back, because tests
    // that were never reached might have matched.
    if (!a.filters.empty() && testsPassed + testsFailed == 0 && !badInput) {
        fprintf(stderr, "varnel test: error: --filter matches no test of the stimuli\n");
        return TOOL_BAD_INPUT;
    }
    printf("tests: %d passed, %d failed\nexpectations: %d passed, %d failed\n", testsPassed, testsFailed, passed,
           failed);
    // Flushed so that the summary comes out before anything the steps below write to stderr.
    fflush(stdout);
    // The reports are written before the status is settled, so failed tests and bad input still
    // leave them behind. A report that cannot be written ends the command at once.
    if (!a.junit.empty() && !WriteJunit(a.junit, a.project, results)) return TOOL_BAD_INPUT;
    if (!a.coverage.empty() && !WriteCoverage(a, counts)) return TOOL_BAD_INPUT;
    // Bad input outranks failed expectations, and mutants are run only when neither occurred.
    if (badInput) return TOOL_BAD_INPUT;
    if (failed) return TOOL_FAILED;
    if (a.mutate) return RunMutation(a.project, a.tests, a.filters);
    return TOOL_OK;
}

}  // namespace

void AddTestCommand(CLI::App &app, int &status) {
    // The options store into this object when the command line is parsed, after this function has
    // returned. The callback's copy of the pointer keeps it alive until then; status is captured
    // by reference and must outlive the parse as well.
    auto args = std::make_shared<TestArgs>();
    CLI::App *cmd = app.add_subcommand("test", "Run stimuli with expectations (?NAME columns) against a ladder project");
    cmd->add_option("PROJECT", args->project, "The project file (.ld)")->required();
    cmd->add_option("TESTS", args->tests, "Stimulus CSV files with expectations, each test run from a fresh start")
        ->required();
    cmd->add_option("--filter", args->filters,
                    "Run only the tests whose name matches this pattern ('*' any text, '?' one character); "
                    "may be given more than once");
    cmd->add_option("--junit", args->junit, "Write a JUnit XML report here, for CI systems");
    cmd->add_option("--coverage", args->coverage,
                    "Write the tests' coverage of the project file here, as an lcov tracefile (genhtml renders it)");
    cmd->add_flag("--mutate", args->mutate,
                  "After the tests pass, run them on every mutant of the program and report the mutants they "
                  "do not kill, with a score");
    cmd->callback([args, &status] { status = RunTests(*args); });
}
