// Stimulus files (docs/stimulus.md): the CSV that sets, forces and expects variables of a
// simulated program cycle by cycle. The parser checks every cell against the program's names
// and types and reports the first error with its line and column; a parsed stimulus holds
// resolved variables only, so applying a row costs no name lookup.
#pragma once

#include "base/diagnostics.h"
#include "sim/sim.h"
#include "trace/csv.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

enum StimulusColumnKind : uint8_t {
    SCK_SET,      // NAME: set before the scan
    SCK_FORCE,    // !NAME: force, or release with "-"
    SCK_EXPECT,   // ?NAME: expected after the scan
    SCK_UART_IN,  // $uart_in: a byte for the UART receiver
};

struct StimulusColumn {
    StimulusColumnKind kind;
    std::string name;  // the variable's name, without '!' or '?'
    SimVar var;        // not used for SCK_UART_IN
    int32_t at;        // the header cell's column on its line, from 1
};

// The forms of a ?NAME cell (docs/stimulus.md). V stands for a value, or for a range A..B of
// an integer's values; c is the row's cycle.
enum ExpectForm : uint8_t {
    EF_AT,      // V: at cycle c
    EF_NONE,    // *: no expectation (it ends an open never or always)
    EF_WITHIN,  // V within N: at some cycle from c through c + N
    EF_FOR,     // V for N: at every cycle from c through c + N - 1
    EF_UNTIL,   // V until C: at every cycle from c through C - 1
    EF_RISE,    // rise within N: a bit goes from 0 to 1 at some cycle from c through c + N
    EF_FALL,    // fall within N: from 1 to 0
    EF_NEVER,   // never V: at no cycle from c on, to the run's end or the column's next cell
    EF_ALWAYS,  // always V: at every cycle from c on, as far
};

struct StimulusCell {
    int32_t column;  // index in Stimulus::columns
    int32_t value;   // the bit, integer, reading or byte; an expectation's lowest value
    bool release;    // "-" in a force column
    int32_t at;      // the cell's column on its line, from 1
    // An expectation's form, its highest value (value for a single one) and the last cycle
    // of its window (c for EF_AT; INT32_MAX for never and always, whose end the run sets).
    ExpectForm form = EF_AT;
    int32_t high = 0;
    int32_t last = 0;
    std::string span;  // the window's length or end as written ("6", "300ms"), for reports
};

struct StimulusRow {
    int32_t cycle;
    int32_t line;  // from 1
    std::vector<StimulusCell> cells;  // the non-empty cells, left to right
    int32_t test = 0;                 // index in Stimulus::tests
};

// A test of a stimulus: the rows from a "# test: NAME" comment line to the next one. A file
// without such lines is one test without a name. A test starts from a fresh machine with its
// rows' cycles counted from 0, unless "# continue" follows its name: then it goes on from
// where the test before it ended, on the same count of cycles.
struct StimulusTest {
    std::string name;  // "" for the file's one unnamed test
    int32_t line;      // of its "# test:" line; the header's for an unnamed test
    bool continues;
};

// A stimulus being read: its header's columns, and the file it reads its rows from, one at a
// time as the run needs them. The header's and the last row's lines are kept for reports.
struct Stimulus {
    std::string path;                     // as given, for reports
    bool byTime = false;                  // the first column is "time"
    std::vector<StimulusColumn> columns;  // after the first
    std::vector<StimulusRow> rows;        // every row, in increasing cycle order, when read whole
    std::vector<StimulusTest> tests;      // the tests met so far; at least one after the header
    // The reading
    std::unique_ptr<std::istream> file;
    CsvSource csv;
    CsvRecord header, record;  // the header's record, and the last one read
    int32_t lastCycle = -1, lastLine = 0;
    bool rowsInTest = false;  // the last test has a row already
};

// Whether the rows of test `test` run in a run of test `chosen`: they are its own, or those of
// a test before it that the tests up to it continue.
bool InChainOf(const std::vector<StimulusTest> &tests, int32_t test, int32_t chosen);

// Opens the stimulus and reads its header: from the file at path, or from the stream (which
// the stimulus then owns). False with *error.
bool OpenStimulus(const std::string &path, const SimProgram &program, Stimulus *stimulus, LocatedError *error);
bool StartStimulus(const std::string &path, std::unique_ptr<std::istream> in, const SimProgram &program,
                   Stimulus *stimulus, LocatedError *error);
// The next row, whose cycle is after the last one's in its test; CSV_END after the last row.
// The tests' comment lines before it are read into stimulus.tests.
CsvRead NextStimulusRow(Stimulus &stimulus, StimulusRow *row, LocatedError *error);

// Reads a whole stimulus into stimulus->rows: from its text, or the file at path.
bool ParseStimulus(const std::string &path, const std::string &text, const SimProgram &program,
                   Stimulus *stimulus, LocatedError *error);
bool ReadStimulusFile(const std::string &path, const SimProgram &program, Stimulus *stimulus,
                      LocatedError *error);

// The text of the stimulus's line number `line`, when it is the header's or the last row's;
// null when it is neither.
const std::string *StimulusLine(const Stimulus &stimulus, int32_t line);

// The number of cycles a stimulus read whole runs: through its last row's cycle, or the last
// cycle of a window that ends later, at least one.
int32_t StimulusCycles(const Stimulus &stimulus);
// The last cycle a row needs run: its cycle, or the end of its longest window.
int32_t RowLastCycle(const StimulusRow &row);

// Step 1 of a cycle: the row's set, force and UART cells, left to right (expectations are
// checked by CheckRow after RunCycle).
void ApplyRow(SimMachine &m, const Stimulus &stimulus, const StimulusRow &row);

// One expectation, checked: a cell of a ?NAME column and what the run showed.
struct Expectation {
    int32_t line;
    int32_t at;
    int32_t cycle;      // the row's
    int32_t test;       // index in Stimulus::tests
    std::string name;
    bool bit;           // the variable is a bit
    ExpectForm form;
    int32_t expected;   // the lowest value expected, and the highest (the same for one)
    int32_t high;
    std::string span;   // as the cell wrote it
    int32_t last;       // the window's last cycle (for never and always, where it ended)
    bool passed;
    // What the run showed: the value at the cycle that decided (the row's for EF_AT, the
    // one that broke a for, until, never or always), the lowest and highest values the
    // window saw, and for a rise or fall the cycle of the opposite edge it saw (-1: none).
    int32_t actual = 0;
    int32_t decided = 0;  // the cycle that decided the expectation
    int32_t seenLow = 0, seenHigh = 0;
    int32_t otherEdge = -1;
    bool cut = false;     // the run ended before the window did
    std::string source;   // the row's line as read, for a report after later rows were read
};

// The expectations of a run as it goes: the rows' cells, checked after each cycle's scan,
// each window on its own.
struct ExpectationChecker {
    struct Open {
        Expectation e;
        int32_t column;
        int32_t before;  // the variable's value after the cycle before (rise and fall)
    };
    std::vector<Open> open;
    std::vector<int32_t> lastValues;  // by column: the value after the last cycle checked
};

// Starts checking a run on a fresh (or continued) machine: windows still open stay open.
void StartChecking(ExpectationChecker &checker, const SimMachine &m, const Stimulus &stimulus);
// After the scan of cycle m.cycle - 1: the row's cells (row may be null) and every open
// window, the expectations decided appended to results.
// A row of a later test first ends the open never and always windows of the tests before it
// (they pass); its own cells are checked unless checks is false (a test --filter left out).
void CheckCycle(ExpectationChecker &checker, const SimMachine &m, const Stimulus &stimulus,
                const StimulusRow *row, std::vector<Expectation> *results, bool checks = true);
// The run ended after its last cycle: never and always pass, other windows fail as cut.
void FinishChecking(ExpectationChecker &checker, int32_t lastCycle, std::vector<Expectation> *results);
// "cycle 12" or "cycles 12-18": where a failed expectation stands.
std::string ExpectationWhere(const Expectation &e);
// What failed, and what the run showed: "Ymotor is 0, expected 1", "Ymotor never became 1
// (expected within 6)".
std::string ExpectationText(const Expectation &e);

// The value a cell (or a step command) gives a variable: 0, 1, false or true for a bit, a
// decimal from -32768 to 32767 for an integer; false with *why telling what is wrong.
bool ParseVarValue(const std::string &text, const std::string &name, SimVar var, int32_t *value,
                   std::string *why);
