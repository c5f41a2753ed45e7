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

struct StimulusCell {
    int32_t column;  // index in Stimulus::columns
    int32_t value;   // the bit, integer, reading or byte
    bool release;    // "-" in a force column
    int32_t at;      // the cell's column on its line, from 1
};

struct StimulusRow {
    int32_t cycle;
    int32_t line;  // from 1
    std::vector<StimulusCell> cells;  // the non-empty cells, left to right
};

// A stimulus being read: its header's columns, and the file it reads its rows from, one at a
// time as the run needs them. The header's and the last row's lines are kept for reports.
struct Stimulus {
    std::string path;                     // as given, for reports
    bool byTime = false;                  // the first column is "time"
    std::vector<StimulusColumn> columns;  // after the first
    std::vector<StimulusRow> rows;        // every row, in increasing cycle order, when read whole
    // The reading
    std::unique_ptr<std::istream> file;
    CsvSource csv;
    CsvRecord header, record;  // the header's record, and the last one read
    int32_t lastCycle = -1, lastLine = 0;
};

// Opens the stimulus and reads its header: from the file at path, or from the stream (which
// the stimulus then owns). False with *error.
bool OpenStimulus(const std::string &path, const SimProgram &program, Stimulus *stimulus, LocatedError *error);
bool StartStimulus(const std::string &path, std::unique_ptr<std::istream> in, const SimProgram &program,
                   Stimulus *stimulus, LocatedError *error);
// The next row, whose cycle is after the last one's; CSV_END after the last row.
CsvRead NextStimulusRow(Stimulus &stimulus, StimulusRow *row, LocatedError *error);

// Reads a whole stimulus into stimulus->rows: from its text, or the file at path.
bool ParseStimulus(const std::string &path, const std::string &text, const SimProgram &program,
                   Stimulus *stimulus, LocatedError *error);
bool ReadStimulusFile(const std::string &path, const SimProgram &program, Stimulus *stimulus,
                      LocatedError *error);

// The text of the stimulus's line number `line`, when it is the header's or the last row's;
// null when it is neither.
const std::string *StimulusLine(const Stimulus &stimulus, int32_t line);

// The number of cycles a stimulus read whole runs: through its last row's cycle, at least one.
int32_t StimulusCycles(const Stimulus &stimulus);

// Step 1 of a cycle: the row's set, force and UART cells, left to right (expectations are
// checked by CheckRow after RunCycle).
void ApplyRow(SimMachine &m, const Stimulus &stimulus, const StimulusRow &row);

// One expectation of a row, checked.
struct Expectation {
    int32_t line;
    int32_t at;
    int32_t cycle;
    std::string name;
    int32_t expected;
    int32_t actual;
    bool passed;
};
// The row's expectations against the machine's variables now, appended to results.
void CheckRow(const SimMachine &m, const Stimulus &stimulus, const StimulusRow &row,
              std::vector<Expectation> *results);
// "Ymotor is 0, expected 1"
std::string ExpectationText(const Expectation &e);

// The value a cell (or a step command) gives a variable: 0, 1, false or true for a bit, a
// decimal from -32768 to 32767 for an integer; false with *why telling what is wrong.
bool ParseVarValue(const std::string &text, const std::string &name, SimVar var, int32_t *value,
                   std::string *why);
