// `varnel test PROJECT.ld TEST.csv... [--junit FILE.xml]`: runs each stimulus from a fresh
// start and checks its expectations; one line per failed expectation, a summary, and a JUnit
// report (testsuites, a testsuite per file, a testcase per row with expectations) for CI.
#include "base/tempfile.h"
#include "base/xmltext.h"
#include "sim/cli.h"
#include "base/shown.h"
#include "tool/commands.h"

#include <CLI/CLI.hpp>

namespace {

struct TestArgs {
    std::string project;
    std::vector<std::string> tests;
    std::string junit;
};

// One row with expectations, as JUnit's testcase.
struct RowResult {
    int32_t line;
    int32_t cycle;
    std::vector<Expectation> failed;
    bool notRun;  // the run stopped before the row's cycle
};

struct FileResult {
    std::string path;
    bool badInput = false;
    std::string inputError;  // the report when badInput
    std::vector<RowResult> rows;
    int passed = 0, failed = 0;
    bool faulted = false;
    std::string fault;  // the fault's message
};

int CountExpectations(const Stimulus &s, const StimulusRow &row) {
    int n = 0;
    for (const StimulusCell &cell : row.cells) n += s.columns[size_t(cell.column)].kind == SCK_EXPECT;
    return n;
}

// The rows from `row` on, after a fault: each counts as failed, with every expectation in it.
void MarkNotRun(Stimulus &s, StimulusRow row, FileResult *r) {
    LocatedError error;
    do {
        int n = CountExpectations(s, row);
        if (n == 0) continue;
        r->rows.push_back({row.line, row.cycle, {}, true});
        r->failed += n;
    } while (NextStimulusRow(s, &row, &error) == CSV_RECORD);
}

// Runs the rows as they are read; false when one cannot be read.
void RunRows(SimProject &p, Stimulus &s, FileResult *r) {
    SimMachine m;
    ResetMachine(m, p.program);
    std::vector<Expectation> results;
    StimulusRow row;
    LocatedError error;
    for (;;) {
        CsvRead read = NextStimulusRow(s, &row, &error);
        if (read == CSV_END) return;
        if (read == CSV_ERROR) {
            PrintStimulusError(s, error);
            r->badInput = true;
            r->inputError = error.message;
            return;
        }
        bool ran = true;
        while (ran && m.cycle < row.cycle) ran = RunCycle(m);
        if (ran) ApplyRow(m, s, row);
        if (!ran || !RunCycle(m)) {
            PrintFault(p, m.fault);
            printf("%s: the run stopped: %s\n", ShownText(s.path).c_str(), ShownText(m.fault.message).c_str());
            r->faulted = true;
            r->fault = m.fault.message;
            MarkNotRun(s, row, r);
            return;
        }
        m.uartSent.clear();
        results.clear();
        CheckRow(m, s, row, &results);
        if (results.empty()) continue;
        RowResult rr = {row.line, row.cycle, {}, false};
        for (const Expectation &e : results) {
            if (e.passed) {
                r->passed++;
                continue;
            }
            r->failed++;
            rr.failed.push_back(e);
            printf("%s:%d: cycle %d: %s\n", ShownText(s.path).c_str(), int(e.line), int(e.cycle),
                   ShownText(ExpectationText(e)).c_str());
        }
        r->rows.push_back(rr);
    }
}

void RunTestFile(SimProject &p, const std::string &path, FileResult *r) {
    r->path = path;
    Stimulus s;
    LocatedError error;
    int32_t lastCycle;
    if (!OpenRunStimulus(path, p.program, &s, &lastCycle, &error)) {
        r->badInput = true;
        r->inputError = error.message;
        return;
    }
    bool expects = false;
    for (const StimulusColumn &c : s.columns) expects = expects || c.kind == SCK_EXPECT;
    if (!expects)
        fprintf(stderr, "%s:%d: warning: the stimulus has no expectation column (?NAME), so it tests nothing\n",
                path.c_str(), int(s.header.line));
    RunRows(p, s, r);
    if (expects && !r->badInput && !r->faulted && r->passed + r->failed == 0)
        fprintf(stderr, "%s: warning: no row of the stimulus holds an expectation, so it tests nothing\n",
                path.c_str());
}

// ---------------------------------------------------------------------------------------
// JUnit

// Text for an XML attribute or element: the special characters escaped, control characters
// (but line feeds and tabs) blanked and bytes that are no XML character replaced by U+FFFD
// (base/xmltext.h), so the report stays well formed whatever a stimulus or a path holds.
std::string Xml(const std::string &text) {
    std::string out;
    for (char ch : XmlEscape(text, true)) {
        if (ch == '\'') out += "&apos;";
        else out += ch;
    }
    return out;
}

std::string BaseName(const std::string &path) {
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

int Errors(const FileResult &r) { return r.badInput ? 1 : 0; }
int Failures(const FileResult &r) {
    int n = 0;
    for (const RowResult &row : r.rows) n += !row.failed.empty() || row.notRun;
    return n;
}
int Cases(const FileResult &r) { return r.badInput ? 1 : int(r.rows.size()); }

std::string Counts(int tests, int failures, int errors) {
    return "tests=\"" + std::to_string(tests) + "\" failures=\"" + std::to_string(failures) +
           "\" errors=\"" + std::to_string(errors) + "\"";
}

std::string RowCase(const std::string &className, const FileResult &r, const RowResult &row) {
    std::string name = "line " + std::to_string(row.line) + ": cycle " + std::to_string(row.cycle);
    std::string s = "    <testcase classname=\"" + Xml(className) + "\" name=\"" + Xml(name) + "\" time=\"0\"";
    if (row.failed.empty() && !row.notRun) return s + "/>\n";
    s += ">\n";
    if (row.notRun) {
        std::string message = "not run: the run stopped earlier: " + r.fault;
        return s + "      <failure message=\"" + Xml(message) + "\" type=\"fault\">" + Xml(message) +
               "</failure>\n    </testcase>\n";
    }
    std::string message, text;
    for (const Expectation &e : row.failed) {
        message += (message.empty() ? "" : "; ") + ExpectationText(e);
        text += r.path + ":" + std::to_string(e.line) + ": cycle " + std::to_string(e.cycle) + ": " +
                ExpectationText(e) + "\n";
    }
    return s + "      <failure message=\"" + Xml(message) + "\" type=\"expectation\">" + Xml(text) +
           "</failure>\n    </testcase>\n";
}

std::string SuiteXml(const std::string &project, const FileResult &r) {
    std::string className = BaseName(project) + "." + BaseName(r.path);
    std::string s = "  <testsuite name=\"" + Xml(r.path) + "\" " + Counts(Cases(r), Failures(r), Errors(r)) +
                    " skipped=\"0\" time=\"0\">\n";
    if (r.badInput)
        s += "    <testcase classname=\"" + Xml(className) + "\" name=\"stimulus\" time=\"0\">\n"
             "      <error message=\"" + Xml(r.inputError) + "\" type=\"input\">" + Xml(r.inputError) +
             "</error>\n    </testcase>\n";
    for (const RowResult &row : r.rows) s += RowCase(className, r, row);
    return s + "  </testsuite>\n";
}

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
                      Xml("varnel test " + project) + "\" " + Counts(tests, failures, errors) + ">\n" +
                      suites + "</testsuites>\n";
    bool ok = ReplaceFileWhole(path, xml);
    if (!ok) fprintf(stderr, "%s: error: cannot write the JUnit report\n", path.c_str());
    return ok;
}

int RunTests(const TestArgs &a) {
    std::vector<NamedFile> inputs = {{"the project file", a.project}};
    for (const std::string &t : a.tests) inputs.push_back({"the stimulus", t});
    if (!OutputsSpareInputs("test", inputs, {{"--junit", a.junit}})) return TOOL_BAD_INPUT;
    SimProject p;
    if (int status = LoadSimProject(a.project, SimOptions{}, &p)) return status;
    std::vector<FileResult> results;
    int passed = 0, failed = 0;
    bool badInput = false;
    for (const std::string &path : a.tests) {
        results.emplace_back();
        RunTestFile(p, path, &results.back());
        passed += results.back().passed;
        failed += results.back().failed;
        badInput |= results.back().badInput;
    }
    printf("%d passed, %d failed\n", passed, failed);
    fflush(stdout);
    if (!a.junit.empty() && !WriteJunit(a.junit, a.project, results)) return TOOL_BAD_INPUT;
    if (badInput) return TOOL_BAD_INPUT;
    return failed ? TOOL_FAILED : TOOL_OK;
}

}  // namespace

void AddTestCommand(CLI::App &app, int &status) {
    auto args = std::make_shared<TestArgs>();
    CLI::App *cmd = app.add_subcommand("test", "Run stimuli with expectations (?NAME columns) against a ladder project");
    cmd->add_option("PROJECT", args->project, "The project file (.ld)")->required();
    cmd->add_option("TESTS", args->tests, "Stimulus CSV files with expectations, each run from a fresh start")
        ->required();
    cmd->add_option("--junit", args->junit, "Write a JUnit XML report here, for CI systems");
    cmd->callback([args, &status] { status = RunTests(*args); });
}
