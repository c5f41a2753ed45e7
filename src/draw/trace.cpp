// The trace reader. It takes exactly the form `varnel sim --trace` writes, and refuses with
// the line and column anything else a hand-edited file might hold, so the run view never
// shows a half-read run.
#include "draw/trace.h"

#include <cerrno>
#include <cstdlib>

namespace {

struct Cell {
    std::string text;
    int32_t column;  // from 1
};

// The result is never empty: an empty line gives one empty cell, so callers may read cells[0]
// unchecked. A trailing comma adds an empty last cell. For "a,,b" the cells are "a", "" and "b" at
// columns 1, 3 and 4.
std::vector<Cell> SplitCells(const std::string &line) {
    std::vector<Cell> cells;
    size_t start = 0;
    for (;;) {
        size_t comma = line.find(',', start);
        size_t end = comma == std::string::npos ? line.size() : comma;
        cells.push_back({line.substr(start, end - start), int32_t(start + 1)});
        if (comma == std::string::npos) return cells;
        start = comma + 1;
    }
}

// A decimal integer of the cell, optionally signed, and nothing else.
bool ParseNumber(const std::string &text, long lo, long hi, int32_t *value) {
    // The length cap counts characters, not magnitude: thirteen digits are refused even when they
    // are mostly leading zeros.
    if (text.empty() || text.size() > 12) return false;
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (i == text.size()) return false;
    for (size_t k = i; k < text.size(); k++)
        if (text[k] < '0' || text[k] > '9') return false;
    // Only digits can follow the sign here, so strtol's own leniency about leading blanks and
    // trailing text never comes into play.
    long v = strtol(text.c_str(), nullptr, 10);
    if (v < lo || v > hi) return false;
    *value = int32_t(v);
    return true;
}

// Returns false so that a caller can record the error and give up in one statement.
bool Fail(TraceError &error, int32_t line, int32_t column, const std::string &text) {
    error = {line, column, text};
    return false;
}

// Appends to trace.signals, which ParseTrace has just emptied. A header of "cycle" alone passes
// with no signals, and repeated names are kept as separate signals.
bool ParseHeader(const std::string &line, Trace &trace, TraceError &error) {
    std::vector<Cell> cells = SplitCells(line);
    if (cells[0].text != "cycle")
        return Fail(error, 1, 1, "a trace begins with the header 'cycle,' and the signals' names");
    for (size_t i = 1; i < cells.size(); i++) {
        if (cells[i].text.empty()) return Fail(error, 1, cells[i].column, "an empty signal name in the header");
        trace.signals.push_back(cells[i].text);
    }
    return true;
}

bool ParseRow(const std::string &line, int32_t number, Trace &trace, TraceError &error) {
    std::vector<Cell> cells = SplitCells(line);
    // Checked first because the signals[i - 1] lookup below relies on equal counts.
    if (cells.size() != trace.signals.size() + 1)
        return Fail(error, number, 1, "the row has " + std::to_string(cells.size()) + " cells; the header has " +
                                          std::to_string(trace.signals.size() + 1));
    int32_t cycle;
    // ParseNumber accepts a leading plus, which signal values may carry but a cycle number may
    // not.
    if (!ParseNumber(cells[0].text, 0, 2147483647, &cycle) || cells[0].text[0] == '+')
        return Fail(error, number, 1, "'" + cells[0].text + "' is no cycle number");
    int32_t expected = int32_t(trace.cycles.size());
    if (cycle != expected)
        return Fail(error, number, 1, "cycle " + cells[0].text + " where cycle " + std::to_string(expected) +
                                          " belongs: a trace has one row per cycle from cycle 0 on");
    std::vector<int32_t> values;
    for (size_t i = 1; i < cells.size(); i++) {
        int32_t v;
        if (!ParseNumber(cells[i].text, -32768, 32767, &v))
            return Fail(error, number, cells[i].column, "'" + cells[i].text + "' is no value of " +
                                                            trace.signals[i - 1] + ": -32768 to 32767");
        values.push_back(v);
    }
    // Stored only once every cell has parsed, so cycles and rows keep equal lengths even after a
    // failure.
    trace.cycles.push_back(cycle);
    trace.rows.push_back(values);
    return true;
}

}  // namespace

// After a failure the trace still holds the lines accepted before it.
bool ParseTrace(const std::string &text, Trace &trace, TraceError &error) {
    trace = Trace{};
    int32_t number = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A final line feed leaves start at text.size(), so no empty extra row is read.
        start = end + 1;
        number++;
        bool ok = number == 1 ? ParseHeader(line, trace, error) : ParseRow(line, number, trace, error);
        if (!ok) return false;
    }
    // Errors of the whole file: no place, so no line is shown.
    if (number == 0) return Fail(error, 0, 0, "the trace is empty: it needs a header and rows");
    // The timing diagram takes the first and last cycle without checking, so it depends on this
    // refusal.
    if (trace.rows.empty()) return Fail(error, 0, 0, "the trace has a header but no rows");
    return true;
}
