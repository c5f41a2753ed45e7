// Running a stimulus's tests (docs/testing.md): each test from a fresh machine (or, with
// "# continue", from where the test before it ended), its rows applied cycle by cycle and its
// expectations checked as the run goes, through the last row or window. What `varnel test`
// reports, writes as JUnit, measures as coverage and runs again on every mutant.
#pragma once

#include "sim/cli.h"

#include <cstdint>
#include <string>
#include <vector>

// A stretch of the trace around a failed expectation: the signals concerned, a few cycles
// either side.
struct TraceStretch {
    std::vector<std::string> names;
    int32_t from = 0;                          // the first cycle shown
    std::vector<std::vector<int32_t>> rows;    // a row per cycle from `from`, a value per name
};

struct TestFailure {
    Expectation e;
    TraceStretch stretch;  // with RunOptions::stretches
};

// One test's outcome.
struct TestResult {
    std::string name;         // the test's name, or the file's base name for an unnamed one
    int32_t line = 0;         // of its "# test:" line, or of the header
    int32_t firstCycle = 0;   // the test's cycles, from its start through its last row or window
    int32_t lastCycle = 0;
    int passed = 0, failed = 0;
    std::vector<TestFailure> failures;
    int notRun = 0;             // expectations a run-time fault kept from being checked
    std::string fault;          // the fault's message, when one stopped the test's run
    std::vector<SimUartByte> uart;  // the bytes its run sent
    bool ran = false;
};

// What a file's tests gave.
struct FileResult {
    std::string path;
    bool badInput = false;
    std::string inputError;  // the report when badInput
    std::vector<TestResult> tests;  // the tests that ran, in file order
    int passed = 0, failed = 0;     // expectations
};

// Accumulates what a run powered, cycle by cycle (coverage); called after every scan.
struct CoverageCounts;

struct RunOptions {
    std::vector<std::string> filters;  // glob patterns of test names; empty: every test
    bool print = true;                 // print failures, faults and warnings
    bool stretches = false;            // keep the trace around each failure
    CoverageCounts *coverage = nullptr;
    // For mutation: stop at the first failed expectation, and keep the outputs' trace.
    bool stopAtFailure = false;
    std::vector<int32_t> *outputs = nullptr;  // appended: the outputs' values, cycle by cycle
    // The variables kept in outputs (the program's I/O list when null); one of slot -1, a
    // name the program lacks, counts as 0.
    const std::vector<SimSignal> *outputSignals = nullptr;
};

// Whether a test name matches one of the patterns ('*' any text, '?' one character).
bool MatchesFilter(const std::vector<std::string> &filters, const std::string &name);

// Runs the selected tests of the stimulus file; the rows come from the file as the run needs
// them, or from stimulus.rows when it was read whole (wholeRows).
void RunStimulusTests(const SimProgram &program, const SimProject *project, Stimulus &stimulus, bool wholeRows,
                      const RunOptions &options, FileResult *result);

// The base name of a path without its extension: "examples/motor_test.csv" -> "motor_test".
std::string BaseName(const std::string &path);
