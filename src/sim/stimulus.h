// Stimulus files (docs/stimulus.md): the CSV that sets, forces and expects variables of a
// simulated program cycle by cycle. The parser checks every cell against the program's names
// and types and reports the first error with its line and column; a parsed stimulus holds
// resolved variables only, so applying a row costs no name lookup.
#pragma once

#include "base/diagnostics.h"
#include "sim/sim.h"

#include <cstdint>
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

struct Stimulus {
    std::string path;                // as given, for reports
    std::vector<std::string> lines;  // the file's lines without their line ends
    bool byTime = false;             // the first column is "time"
    std::vector<StimulusColumn> columns;  // after the first
    std::vector<StimulusRow> rows;        // in increasing cycle order
};

struct StimulusError {
    SourcePlace place;  // line 0 when the file could not be read
    std::string message;
};

// Parses the text of a stimulus file for the program. False with *error on the first error.
bool ParseStimulus(const std::string &path, const std::string &text, const SimProgram &program,
                   Stimulus *stimulus, StimulusError *error);
// Reads and parses the file at path.
bool ReadStimulusFile(const std::string &path, const SimProgram &program, Stimulus *stimulus,
                      StimulusError *error);

// The number of cycles the stimulus runs: through its last row's cycle, at least one.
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

// A value as the trace writes it, and the reverse for bits and integers of the stimulus:
// the value of text for the variable, or false with *why telling what is wrong.
bool ParseVarValue(const std::string &text, const std::string &name, SimVar var, int32_t *value,
                   std::string *why);
