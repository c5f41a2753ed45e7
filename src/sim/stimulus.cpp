// The stimulus reader: lines, cells, the header's columns, the rows' cycles (or times) and
// values, each checked against the program; and the two steps of a cycle that a row takes
// part in, its settings before the scan and its expectations after.
#include "sim/stimulus.h"

#include <climits>
#include <fstream>
#include <sstream>

namespace {

// A cell of a line: its text without surrounding blanks and tabs, and where it starts.
struct Cell {
    std::string text;
    int32_t at;  // column from 1: the first character that is not a blank, or the cell's start
};

// Thrown by the parser's checks; caught once in ParseStimulus.
struct ParseStop {
    StimulusError error;
};

// Line and column 0 stand for the file as a whole. Because it never returns, the checks can use it
// in place of a return, as TimeMicroseconds does at its end.
[[noreturn]] void Stop(int32_t line, int32_t at, const std::string &message) {
    throw ParseStop{{{line, at}, message}};
}

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

// Yields at least one cell, so callers may read cells[0] unchecked. A comma at the end adds an
// empty cell, and "a,,b" gives three. Columns count from 1 in the untrimmed line: in "0, 5" the
// second cell is "5" at column 4.
std::vector<Cell> SplitCells(const std::string &line) {
    std::vector<Cell> cells;
    size_t start = 0;
    for (;;) {
        size_t end = line.find(',', start);
        if (end == std::string::npos) end = line.size();
        size_t first = start, last = end;
        while (first < last && IsBlank(line[first])) first++;
        while (last > first && IsBlank(line[last - 1])) last--;
        cells.push_back({line.substr(first, last - first), int32_t(first + 1)});
        if (end == line.size()) return cells;
        start = end + 1;
    }
}

// Blank lines are kept, since ParseStimulus takes the line number from the index. A carriage
// return at the end is dropped, so files with either kind of line ending read alike.
std::vector<std::string> SplitLines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Blank lines and comments are no rows.
bool IsSkipped(const std::string &line) {
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) i++;
    return i == line.size() || line[i] == '#';
}

bool AllDigits(const std::string &s) {
    if (s.empty()) return false;
    for (char ch : s)
        if (ch < '0' || ch > '9') return false;
    return true;
}

// Decimal digits as a number, false when it exceeds limit.
bool DigitsValue(const std::string &s, int64_t limit, int64_t *value) {
    int64_t v = 0;
    for (char ch : s) {
        v = v * 10 + (ch - '0');
        if (v > limit) return false;
    }
    *value = v;
    return true;
}

const std::string UartColumn = "$uart_in";

// ---------------------------------------------------------------------------------------
// The header

StimulusColumn HeaderColumn(const SimProgram &program, const Cell &cell, int32_t line) {
    const std::string &text = cell.text;
    if (text.empty()) Stop(line, cell.at, "this column has no name");
    // Must come before the test for '$' below, which would refuse this name. Its variable stays
    // empty, since the bytes go to the receiver's queue.
    if (text == UartColumn) return {SCK_UART_IN, text, {}, cell.at};
    // A name without a prefix is a plain setting; '!' makes it a force and '?' an expectation, and
    // the prefix is cut off before the lookup.
    StimulusColumn column = {SCK_SET, text, {}, cell.at};
    if (text[0] == '!' || text[0] == '?') {
        column.kind = text[0] == '!' ? SCK_FORCE : SCK_EXPECT;
        column.name = text.substr(1);
        if (column.name.empty())
            Stop(line, cell.at, "'" + text + "' names no variable: write " + text + "NAME");
    }
    // Tested on the name without its prefix, so "!$uart_in" is refused here too.
    if (column.name[0] == '$')
        Stop(line, cell.at, "'" + column.name + "' is one of the compiler's own names, which a "
                            "stimulus cannot reach; the only column beginning with '$' is $uart_in");
    if (!FindSimVar(program, column.name, &column.var)) {
        std::string near = NearestSimName(program, column.name);
        Stop(line, cell.at, "unknown name '" + column.name + "'" +
                                (near.empty() ? ": the program uses no such variable"
                                              : "; did you mean '" + near + "'?"));
    }
    return column;
}

void ParseHeader(const SimProgram &program, const std::vector<Cell> &cells, int32_t line,
                 Stimulus *s) {
    if (cells[0].text == "cycle" || cells[0].text == "time") {
        s->byTime = cells[0].text == "time";
    } else {
        Stop(line, cells[0].at, "the header's first column must be 'cycle' or 'time', not '" +
                                    cells[0].text + "'");
    }
    for (size_t i = 1; i < cells.size(); i++) {
        // Compares the text with its prefix, so "X", "!X" and "?X" may stand side by side while a
        // second "X" is refused.
        for (size_t j = 1; j < i; j++)
            if (cells[j].text == cells[i].text && !cells[i].text.empty())
                Stop(line, cells[i].at, "column '" + cells[i].text + "' is there twice (first at column " +
                                            std::to_string(cells[j].at) + ")");
        // The first cell has no column entry, so cell i of a line belongs to columns[i - 1].
        // ParseRow relies on this shift.
        s->columns.push_back(HeaderColumn(program, cells[i], line));
    }
}

// ---------------------------------------------------------------------------------------
// Cycles and times

int32_t CycleNumber(const Cell &cell, int32_t line) {
    int64_t v;
    if (!AllDigits(cell.text) || !DigitsValue(cell.text, INT32_MAX, &v))
        Stop(line, cell.at, "'" + cell.text + "' is no cycle number: write a whole number from 0 "
                                                "to 2147483647");
    return int32_t(v);
}

// "0", or digits with an optional fraction and a unit: the time in microseconds.
int64_t TimeMicroseconds(const Cell &cell, int32_t line) {
    static const struct {
        const char *unit;
        int64_t scale;   // microseconds per unit
        int fraction;    // digits of a fraction that are whole microseconds
    } units[] = {{"us", 1, 0}, {"ms", 1000, 3}, {"s", 1000000, 6}};
    const std::string &t = cell.text;
    if (t == "0") return 0;
    // The unit begins at the first character that is neither a digit nor a dot. A second dot stays
    // in the fraction and fails the digit test, so "1.5.2s" is not well formed.
    size_t digitsEnd = t.find_first_not_of("0123456789.");
    std::string number = t.substr(0, digitsEnd == std::string::npos ? t.size() : digitsEnd);
    std::string unit = digitsEnd == std::string::npos ? "" : t.substr(digitsEnd);
    size_t dot = number.find('.');
    std::string whole = number.substr(0, dot);
    std::string fraction = dot == std::string::npos ? "" : number.substr(dot + 1);
    bool wellFormed = AllDigits(whole) && (dot == std::string::npos || AllDigits(fraction));
    // A good number without a unit gets its own message with a suggestion, ahead of the general
    // one at the end.
    if (wellFormed && unit.empty())
        Stop(line, cell.at, "the time '" + t + "' needs a unit: us, ms or s (as in " + t + "ms)");
    for (const auto &u : units) {
        if (!wellFormed || unit != u.unit) continue;
        int64_t w, f = 0;
        // Twelve digits of seconds stay below 10^18 microseconds, which fits in 64 bits, so the
        // multiplication below cannot overflow.
        if (whole.size() > 12 || !DigitsValue(whole, INT64_MAX, &w))
            Stop(line, cell.at, "the time '" + t + "' is too long for a run");
        for (size_t i = 0; i < fraction.size(); i++) {
            // Digits finer than a microsecond are accepted only as zeros: "1.0us" passes, while
            // "1.5us" cannot be a whole number of cycles.
            if (int(i) >= u.fraction && fraction[i] != '0')
                Stop(line, cell.at, "the time '" + t + "' is no whole number of 50 ms cycles");
            if (int(i) < u.fraction) f = f * 10 + (fraction[i] - '0');
        }
        // Fills the fraction up to the unit's full number of digits, so that "1.5ms" counts 500
        // microseconds and not 5.
        for (size_t i = fraction.size(); int(i) < u.fraction; i++) f *= 10;
        return w * u.scale + f;
    }
    Stop(line, cell.at, "'" + t + "' is no time: write 0, or a number and a unit, as in 250ms, "
                                   "1.5s or 100000us");
}

// Turns the first cell into a cycle number whichever way the header counts. With times, "250ms" is
// 250000 / 50000, cycle 5, while "120ms" leaves a remainder of 20000 and is refused rather than
// rounded.
int32_t RowCycle(const Stimulus &s, const Cell &cell, int32_t line) {
    if (cell.text.empty())
        Stop(line, cell.at, std::string("this row has no ") + (s.byTime ? "time" : "cycle") +
                                " in its first cell");
    if (!s.byTime) return CycleNumber(cell, line);
    int64_t us = TimeMicroseconds(cell, line);
    if (us % SIM_CYCLE_US != 0)
        Stop(line, cell.at, "the time '" + cell.text + "' is no whole number of 50 ms cycles");
    if (us / SIM_CYCLE_US > INT32_MAX) Stop(line, cell.at, "the time '" + cell.text + "' is too long for a run");
    return int32_t(us / SIM_CYCLE_US);
}

// ---------------------------------------------------------------------------------------
// Values

// A byte: 0 to 255, or a character between single quotes.
bool ByteValue(const std::string &t, int32_t *value, std::string *why) {
    int64_t v;
    // A quoted digit is a character: '7' in quotes is the byte 55 in ASCII, a bare 7 is the byte
    // 7. The cast keeps characters above 127 from becoming negative.
    if (t.size() == 3 && t[0] == '\'' && t[2] == '\'') {
        *value = (unsigned char)t[1];
        return true;
    }
    if (AllDigits(t) && DigitsValue(t, 255, &v)) {
        *value = int32_t(v);
        return true;
    }
    *why = "'" + t + "' is no byte for the UART: write 0 to 255, or a character in single quotes";
    return false;
}

// column is the index in s.columns, not the cell's place in the line. The UART column is dealt
// with first because it has no variable to parse a value for.
StimulusCell RowCell(const Stimulus &s, size_t column, const Cell &cell, int32_t line) {
    const StimulusColumn &col = s.columns[column];
    StimulusCell out = {int32_t(column), 0, false, cell.at};
    std::string why;
    if (col.kind == SCK_UART_IN) {
        if (!ByteValue(cell.text, &out.value, &why)) Stop(line, cell.at, why);
        return out;
    }
    // Tested before the value is parsed, since a lone '-' is no number. The released cell keeps
    // value 0, which ApplyRow does not read.
    if (cell.text == "-") {
        if (col.kind != SCK_FORCE)
            Stop(line, cell.at, "'-' releases a force and only goes in a '!' column");
        out.release = true;
        return out;
    }
    if (!ParseVarValue(cell.text, col.name, col.var, &out.value, &why)) Stop(line, cell.at, why);
    // Only a plain setting goes to the converter and has its range. A force or an expectation
    // concerns the integer variable and may be any 16-bit value.
    if (col.kind == SCK_SET && col.var.role == SVR_ANALOG_INPUT &&
        (out.value < 0 || out.value > ADC_MAX_READING))
        Stop(line, cell.at, "'" + cell.text + "' is out of range for the analog input '" + col.name +
                                "': readings are 0 to 1023");
    return out;
}

// A row may be shorter than the header: missing cells count like empty ones and leave their
// columns alone in that cycle. A longer row is refused at its first surplus cell, even if that
// cell is empty.
StimulusRow ParseRow(const Stimulus &s, const std::vector<Cell> &cells, int32_t line) {
    if (cells.size() > s.columns.size() + 1)
        Stop(line, cells[s.columns.size() + 1].at,
             "this row has " + std::to_string(cells.size()) + " cells, the header " +
                 std::to_string(s.columns.size() + 1));
    StimulusRow row = {RowCycle(s, cells[0], line), line, {}};
    for (size_t i = 1; i < cells.size(); i++)
        if (!cells[i].text.empty()) row.cells.push_back(RowCell(s, i - 1, cells[i], line));
    return row;
}

}  // namespace

// Also used by the step command's set and force, so a change here alters both inputs. Bits take
// four exact words, so "+1" or "True" is refused; integers may carry a sign. On failure *why is
// set and *value is not.
bool ParseVarValue(const std::string &text, const std::string &name, SimVar var, int32_t *value,
                   std::string *why) {
    if (var.kind == SV_BIT) {
        static const struct {
            const char *word;
            int32_t value;
        } words[] = {{"0", 0}, {"1", 1}, {"false", 0}, {"true", 1}};
        for (const auto &w : words) {
            if (text != w.word) continue;
            *value = w.value;
            return true;
        }
        *why = "'" + text + "' is no value for the bit '" + name + "': write 0, 1, false or true";
        return false;
    }
    bool negative = !text.empty() && text[0] == '-';
    std::string digits = !text.empty() && (text[0] == '-' || text[0] == '+') ? text.substr(1) : text;
    int64_t v;
    if (!AllDigits(digits)) {
        *why = "'" + text + "' is no value for the integer '" + name + "': write a whole number "
               "from -32768 to 32767";
        return false;
    }
    // The limit of 32768 lets the size of -32768 through; the second test then refuses it without
    // a minus sign. So "-32768" is accepted and "32768" is out of range.
    if (!DigitsValue(digits, 32768, &v) || (!negative && v > 32767)) {
        *why = "'" + text + "' is out of range for the integer '" + name + "': -32768 to 32767";
        return false;
    }
    *value = int32_t(negative ? -v : v);
    return true;
}

// Stops at the first error. *s is cleared at the start and filled as parsing goes, so after a
// failure it holds the path, the lines and whatever was read before the error; its rows should not
// be run.
bool ParseStimulus(const std::string &path, const std::string &text, const SimProgram &program,
                   Stimulus *s, StimulusError *error) {
    *s = Stimulus{};
    s->path = path;
    s->lines = SplitLines(text);
    bool headerSeen = false;
    try {
        for (size_t i = 0; i < s->lines.size(); i++) {
            if (IsSkipped(s->lines[i])) continue;
            int32_t line = int32_t(i + 1);
            std::vector<Cell> cells = SplitCells(s->lines[i]);
            if (!headerSeen) {
                ParseHeader(program, cells, line, s);
                headerSeen = true;
                continue;
            }
            StimulusRow row = ParseRow(*s, cells, line);
            // Compared as cycles, after times are converted. Strictly increasing rows mean at most
            // one row per cycle, and the last row has the highest number, which StimulusCycles
            // depends on.
            if (!s->rows.empty() && row.cycle <= s->rows.back().cycle)
                Stop(line, cells[0].at, "cycle " + std::to_string(row.cycle) + " comes after cycle " +
                                            std::to_string(s->rows.back().cycle) + " (line " +
                                            std::to_string(s->rows.back().line) +
                                            "): the rows' cycles must increase");
            s->rows.push_back(std::move(row));
        }
        if (!headerSeen) Stop(0, 0, "the stimulus has no header: its first line must be "
                                    "'cycle,...' or 'time,...'");
    } catch (const ParseStop &stop) {
        *error = stop.error;
        return false;
    }
    return true;
}

bool ReadStimulusFile(const std::string &path, const SimProgram &program, Stimulus *stimulus,
                      StimulusError *error) {
    // Read as raw bytes; SplitLines deals with the line endings.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = {{0, 0}, "cannot open the stimulus file"};
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return ParseStimulus(path, text.str(), program, stimulus, error);
}

// Cycles count from 0, so a last row at cycle 9 needs 10 cycles. Without rows one cycle is run,
// and at the largest cycle number the count stays at the maximum instead of overflowing.
int32_t StimulusCycles(const Stimulus &s) {
    if (s.rows.empty()) return 1;
    int32_t last = s.rows.back().cycle;
    return last == INT32_MAX ? INT32_MAX : last + 1;
}

// To be called before RunCycle, when m has reached the row's cycle. Cells act in column order, so
// if two columns touch one variable, the later one acts last. Since a header cannot repeat a
// column, a row queues at most one UART byte.
void ApplyRow(SimMachine &m, const Stimulus &s, const StimulusRow &row) {
    for (const StimulusCell &cell : row.cells) {
        const StimulusColumn &col = s.columns[size_t(cell.column)];
        switch (col.kind) {
        case SCK_SET: SetVariable(m, col.var, cell.value); break;
        case SCK_FORCE:
            if (cell.release) ReleaseVariable(m, col.var);
            else ForceVariable(m, col.var, cell.value);
            break;
        case SCK_EXPECT: break;
        case SCK_UART_IN: QueueUartByte(m, uint8_t(cell.value)); break;
        }
    }
}

// The counterpart of ApplyRow, for the values after the scan. It appends to results and records
// expectations that were met as well as those that failed, so one list can gather a whole run. The
// line and column lead back to the cell in the stimulus.
void CheckRow(const SimMachine &m, const Stimulus &s, const StimulusRow &row,
              std::vector<Expectation> *results) {
    for (const StimulusCell &cell : row.cells) {
        const StimulusColumn &col = s.columns[size_t(cell.column)];
        if (col.kind != SCK_EXPECT) continue;
        int32_t actual = VarValue(m, col.var);
        results->push_back({row.line, cell.at, row.cycle, col.name, cell.value, actual,
                            actual == cell.value});
    }
}

std::string ExpectationText(const Expectation &e) {
    return e.name + " is " + std::to_string(e.actual) + ", expected " + std::to_string(e.expected);
}
