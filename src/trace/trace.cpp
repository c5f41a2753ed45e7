// The trace's writer and reader. The reader checks every cell, so a tool reading a trace never
// works on a half-read run.
#include "trace/trace.h"

#include "base/shown.h"

#include <fstream>
#include <sstream>

namespace {

// A decimal integer of the cell, optionally signed, and nothing else.
bool CellNumber(const std::string &text, int64_t lo, int64_t hi, bool allowPlus, int32_t *value) {
    // The length limit keeps the sum below 10^12, so the int64_t cannot overflow before the range
    // is checked. Leading zeros count towards it: "007" reads as 7, but thirteen zeros are
    // refused.
    if (text.empty() || text.size() > 12) return false;
    size_t i = text[0] == '-' || (allowPlus && text[0] == '+') ? 1 : 0;
    // A sign alone is no number.
    if (i == text.size()) return false;
    int64_t v = 0;
    for (size_t k = i; k < text.size(); k++) {
        if (text[k] < '0' || text[k] > '9') return false;
        v = v * 10 + (text[k] - '0');
    }
    if (text[0] == '-') v = -v;
    // Checked after the sign is applied, so -32768 fits a signal's range while 32768 does not; it
    // also makes the narrowing to int32_t lossless.
    if (v < lo || v > hi) return false;
    *value = int32_t(v);
    return true;
}

LocatedError At(const CsvCell &cell, const std::string &message) { return {cell.place, message}; }

// Counts decimal digits for v from 0 up: 0 and 9 give 1, 10 gives 2.
int64_t Digits(int64_t v) {
    int64_t n = 1;
    while (v >= 10) {
        v /= 10;
        n++;
    }
    return n;
}

}  // namespace

void PutTraceHeader(TextOut &out, const std::vector<std::string> &names, const char *first) {
    Put(out, first);
    for (const std::string &name : names) {
        Put(out, ",");
        // Names go through PutCell, so one holding a comma stays a single cell; `first` is written
        // as it is.
        PutCell(out, name);
    }
    Put(out, "\n");
}

int64_t TraceBytesBound(int64_t cycles, int64_t bits, int64_t integers, int64_t headerBytes) {
    if (cycles <= 0) return headerBytes;
    // Every row is charged the width of the last cycle number, a comma and a digit per bit, a
    // comma and up to six characters ("-32768") per integer, and the line feed. For 100 cycles, 3
    // bits and 2 integers that is 2 + 6 + 14 + 1 = 23 bytes a row, 2300 in all plus the header.
    int64_t row = Digits(cycles - 1) + 2 * bits + 7 * integers + 1;
    return headerBytes + cycles * row;
}

bool StartTrace(TraceReader &r, std::istream &in, LocatedError *error) {
    // The default dialect neither trims blanks nor skips comments, so a blank or '#' line counts
    // as a record and has to pass the row checks.
    r.csv = OpenCsv(in, CsvDialect{});
    r.signals.clear();
    r.rowsRead = 0;
    CsvRead read = ReadRecord(r.csv, &r.record, error);
    if (read == CSV_ERROR) return false;
    if (read == CSV_END) {
        *error = {{0, 0}, "the trace is empty: it needs a header and rows"};
        return false;
    }
    const std::vector<CsvCell> &cells = r.record.cells;
    // A record has at least one cell, even from an empty line, so cells[0] exists.
    if (cells[0].text != "cycle" || cells[0].quoted) {
        *error = {{r.record.line, 1}, "a trace begins with the header 'cycle,' and the signals' names"};
        return false;
    }
    for (size_t i = 1; i < cells.size(); i++) {
        if (cells[i].text.empty()) {
            *error = At(cells[i], "an empty signal name in the header");
            return false;
        }
        r.signals.push_back(cells[i].text);
    }
    return true;
}

bool OpenTrace(TraceReader &r, const std::string &path, LocatedError *error) {
    auto file = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*file) {
        *error = {{0, 0}, "cannot open the trace"};
        return false;
    }
    // The reader keeps the stream alive because csv.in points at it; moving the unique_ptr does
    // not move the stream itself.
    r.file = std::move(file);
    return StartTrace(r, *r.file, error);
}

CsvRead NextTraceRow(TraceReader &r, int32_t *cycle, std::vector<int32_t> *values, LocatedError *error) {
    CsvRead read = ReadRecord(r.csv, &r.record, error);
    if (read == CSV_END && r.rowsRead == 0) {
        *error = {{0, 0}, "the trace has a header but no rows"};
        return CSV_ERROR;
    }
    if (read != CSV_RECORD) return read;
    const std::vector<CsvCell> &cells = r.record.cells;
    // This check comes first because the loop below uses the cell index for both `values` and
    // `signals`.
    if (cells.size() != r.signals.size() + 1) {
        *error = {{r.record.line, 1}, "the row has " + std::to_string(cells.size()) + " cells; the header has " +
                                          std::to_string(r.signals.size() + 1)};
        return CSV_ERROR;
    }
    if (!CellNumber(cells[0].text, 0, 2147483647, false, cycle)) {
        *error = At(cells[0], "'" + ShownText(cells[0].text) + "' is no cycle number");
        return CSV_ERROR;
    }
    // rowsRead doubles as the expected cycle: after rows 0 and 1 only 2 is accepted, so gaps,
    // repeats and reordered rows all stop here.
    if (*cycle != r.rowsRead) {
        *error = At(cells[0], "cycle " + cells[0].text + " where cycle " + std::to_string(r.rowsRead) +
                                  " belongs: a trace has one row per cycle from cycle 0 on");
        return CSV_ERROR;
    }
    values->resize(r.signals.size());
    for (size_t i = 1; i < cells.size(); i++) {
        // Values are stored as they are parsed, so after an error `values` may hold part of this
        // row.
        if (!CellNumber(cells[i].text, -32768, 32767, true, &(*values)[i - 1])) {
            *error = At(cells[i], "'" + ShownText(cells[i].text) + "' is no value of " +
                                      ShownText(r.signals[i - 1]) + ": -32768 to 32767");
            return CSV_ERROR;
        }
    }
    // Counted only once the whole row has passed.
    r.rowsRead++;
    return CSV_RECORD;
}

bool ParseTrace(const std::string &text, Trace &trace, LocatedError &error) {
    trace = Trace{};
    std::istringstream in(text);
    TraceReader reader;
    if (!StartTrace(reader, in, &error)) return false;
    trace.signals = reader.signals;
    int32_t cycle;
    std::vector<int32_t> values;
    for (;;) {
        CsvRead read = NextTraceRow(reader, &cycle, &values, &error);
        // Rows read before the error stay in `trace`; callers must go by the result.
        if (read == CSV_ERROR) return false;
        if (read == CSV_END) return true;
        trace.cycles.push_back(cycle);
        trace.rows.push_back(values);
    }
}
