// The comma-separated files of a run (docs/stimulus.md): stimuli that drive the simulator and
// traces that it writes. This module owns their cells, read and written as RFC 4180 has them:
// a cell holding a comma, a double quote or a line break is written between double quotes
// with its quotes doubled. Readers take records one at a time from a stream, so a file of any
// length costs the memory of one record. Every tool that reads or writes a stimulus or a
// trace (sim, test, step, draw, and tools that record or replay runs) goes through here.
#pragma once

#include "base/diagnostics.h"
#include "base/textout.h"

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

// What is wrong in a file, and where: line and column from 1; line 0 for the whole file.
struct LocatedError {
    SourcePlace place = {0, 0};
    std::string message;
};

struct CsvCell {
    std::string text;    // unquoted; without surrounding blanks when the reader trims them
    SourcePlace place;   // the cell's first character that is no blank
    bool quoted = false;
};

// A comment line the reader passed over: its number and its text after the '#' (blanks
// around it removed). A stimulus gives some comments a meaning ("# test: NAME").
struct CsvComment {
    SourcePlace place;  // of the '#'
    std::string text;
    std::string line;   // the whole line, for reports
};

// One record: a line, or more where a quoted cell holds a line break.
struct CsvRecord {
    int32_t line = 0;                // its first line, from 1
    std::vector<std::string> lines;  // its lines as read, without line ends, for reports
    std::vector<CsvCell> cells;
    // With CsvDialect::skipComments: the comment lines between the record before and this
    // one (at the end of the file, those after the last record), in order.
    std::vector<CsvComment> comments;
};

// How a file's lines are read.
struct CsvDialect {
    bool trimBlanks = false;    // blanks and tabs around a cell (and its quotes) are not its text
    bool skipComments = false;  // blank lines and lines whose first non-blank is '#' are no records
};

// A stream being read. A UTF-8 byte-order mark before the first line is skipped; lines may
// end in CR LF (a line break inside a quoted cell is read as LF, as the PC kit reads it). The separator is ',' unless the first record's line holds ';' and no ',' (as
// spreadsheet programs write CSV where the comma is the decimal sign).
struct CsvSource {
    std::istream *in = nullptr;
    CsvDialect dialect;
    int32_t linesRead = 0;
    char separator = ',';
    bool started = false;  // the first record (and so the separator) has been read
};

CsvSource OpenCsv(std::istream &in, CsvDialect dialect);

enum CsvRead { CSV_RECORD, CSV_END, CSV_ERROR };
// The next record; CSV_ERROR with *error for a quote that does not close or text after a
// closing quote.
CsvRead ReadRecord(CsvSource &source, CsvRecord *record, LocatedError *error);

// A cell as written: quoted, with its quotes doubled, when it holds the separator ',', a
// double quote, CR or LF; as it is otherwise.
void PutCell(TextOut &out, std::string_view text);
std::string CellText(std::string_view text);

