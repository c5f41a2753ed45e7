// The stimulus reader: lines, cells, the header's columns, the rows' cycles (or times) and
// values, each checked against the program; and the two steps of a cycle that a row takes
// part in, its settings before the scan and its expectations after.
#include "sim/stimulus.h"

#include "base/shown.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

using Cell = CsvCell;

// Thrown by the parser's checks; caught where a header or a row is read. The message is shown
// with its invisible characters escaped.
struct ParseStop {
    LocatedError error;
};

// Escapes the message here, so callers quote cell text as it came. Because it does not return, a
// function may end in a call to it without a value, as TimeMicroseconds does.
[[noreturn]] void Stop(SourcePlace place, const std::string &message) { throw ParseStop{{place, ShownText(message)}}; }
[[noreturn]] void Stop(const Cell &cell, const std::string &message) { Stop(cell.place, message); }

// The header's first cell, in any case.
bool IsWord(const std::string &text, const char *word) {
    // word must be written in lower case, since the text's side alone is lowered: 'Cycle' matches
    // "cycle". The cast matters because tolower is undefined for negative char values.
    size_t n = strlen(word);
    if (text.size() != n) return false;
    for (size_t i = 0; i < n; i++)
        if (tolower((unsigned char)text[i]) != word[i]) return false;
    return true;
}

bool AllDigits(const std::string &s) {
    if (s.empty()) return false;
    for (char ch : s)
        if (ch < '0' || ch > '9') return false;
    return true;
}

// Decimal digits as a number, false when it exceeds limit.
bool DigitsValue(const std::string &s, int64_t limit, int64_t *value) {
    // Expects text that AllDigits has passed. Testing after each digit stops the sum early: '300'
    // against 255 gives 3, 30, 300 and fails. With an int32 limit v cannot overflow; a limit of
    // INT64_MAX leaves that to the caller. *value is untouched on failure.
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

StimulusColumn HeaderColumn(const SimProgram &program, const Cell &cell) {
    const std::string &text = cell.text;
    if (text.empty()) Stop(cell, "this column has no name");
    if (text == UartColumn) return {SCK_UART_IN, text, {}, cell.place.column};
    StimulusColumn column = {SCK_SET, text, {}, cell.place.column};
    // A leading '!' makes a force column and '?' an expectation; a bare name sets. The prefix is
    // cut before the '$' test and the lookup, so '!$uart_in' is refused as well.
    if (text[0] == '!' || text[0] == '?') {
        column.kind = text[0] == '!' ? SCK_FORCE : SCK_EXPECT;
        column.name = text.substr(1);
        if (column.name.empty())
            Stop(cell, "'" + text + "' names no variable: write " + text + "NAME");
    }
    if (column.name[0] == '$')
        Stop(cell, "'" + column.name + "' is one of the compiler's own names, which a "
                            "stimulus cannot reach; the only column beginning with '$' is $uart_in");
    if (!FindSimVar(program, column.name, &column.var)) {
        std::string near = NearestSimName(program, column.name);
        Stop(cell, "unknown name '" + column.name + "'" +
                                (near.empty() ? ": the program uses no such variable"
                                              : "; did you mean '" + near + "'?"));
    }
    return column;
}

void ParseHeader(const SimProgram &program, const std::vector<Cell> &cells, Stimulus *s) {
    if (IsWord(cells[0].text, "cycle") || IsWord(cells[0].text, "time")) {
        s->byTime = IsWord(cells[0].text, "time");
    } else {
        Stop(cells[0], "the header's first column must be 'cycle' or 'time', not '" +
                                    cells[0].text + "'");
    }
    for (size_t i = 1; i < cells.size(); i++) {
        // The whole cell text is compared, prefix included, so NAME, !NAME and ?NAME can stand
        // side by side for one variable. Empty names are left for HeaderColumn to report. The
        // column from cell i lands at index i - 1, which RowCell relies on.
        for (size_t j = 1; j < i; j++)
            if (cells[j].text == cells[i].text && !cells[i].text.empty())
                Stop(cells[i], "column '" + cells[i].text + "' is there twice (first at column " +
                                            std::to_string(cells[j].place.column) + ")");
        s->columns.push_back(HeaderColumn(program, cells[i]));
    }
}

// ---------------------------------------------------------------------------------------
// Cycles and times

int32_t CycleNumber(const Cell &cell) {
    int64_t v;
    if (!AllDigits(cell.text) || !DigitsValue(cell.text, INT32_MAX, &v))
        Stop(cell, "'" + cell.text + "' is no cycle number: write a whole number from 0 "
                                                "to 2147483647");
    return int32_t(v);
}

// "0", or digits with an optional fraction and a unit: the time in microseconds.
int64_t TimeMicroseconds(const Cell &cell) {
    // For '1.5s' the whole part is 1 and the fraction '5' is padded with zeros to six digits,
    // 500000, so the result is 1 * 1000000 + 500000 = 1500000.
    static const struct {
        const char *unit;
        int64_t scale;   // microseconds per unit
        int fraction;    // digits of a fraction that are whole microseconds
    } units[] = {{"us", 1, 0}, {"ms", 1000, 3}, {"s", 1000000, 6}};
    const std::string &t = cell.text;
    if (t == "0") return 0;
    size_t digitsEnd = t.find_first_not_of("0123456789.");
    std::string number = t.substr(0, digitsEnd == std::string::npos ? t.size() : digitsEnd);
    std::string unit = digitsEnd == std::string::npos ? "" : t.substr(digitsEnd);
    size_t dot = number.find('.');
    std::string whole = number.substr(0, dot);
    std::string fraction = dot == std::string::npos ? "" : number.substr(dot + 1);
    bool wellFormed = AllDigits(whole) && (dot == std::string::npos || AllDigits(fraction));
    if (wellFormed && unit.empty())
        Stop(cell, "the time '" + t + "' needs a unit: us, ms or s (as in " + t + "ms)");
    for (const auto &u : units) {
        if (!wellFormed || unit != u.unit) continue;
        int64_t w, f = 0;
        // Twelve digits at most keep the product in range: 999999999999 seconds times 1000000 is
        // just under 10^18, and int64_t holds about 9.2 * 10^18. The length test has to do this,
        // because DigitsValue's limit is INT64_MAX here.
        if (whole.size() > 12 || !DigitsValue(whole, INT64_MAX, &w))
            Stop(cell, "the time '" + t + "' is too long for a run");
        for (size_t i = 0; i < fraction.size(); i++) {
            if (int(i) >= u.fraction && fraction[i] != '0')
                Stop(cell, "the time '" + t + "' is no whole number of 50 ms cycles");
            if (int(i) < u.fraction) f = f * 10 + (fraction[i] - '0');
        }
        for (size_t i = fraction.size(); int(i) < u.fraction; i++) f *= 10;
        return w * u.scale + f;
    }
    Stop(cell, "'" + t + "' is no time: write 0, or a number and a unit, as in 250ms, "
                                   "1.5s or 100000us");
}

int32_t RowCycle(const Stimulus &s, const Cell &cell) {
    if (cell.text.empty())
        Stop(cell, std::string("this row has no ") + (s.byTime ? "time" : "cycle") +
                                " in its first cell");
    if (!s.byTime) return CycleNumber(cell);
    int64_t us = TimeMicroseconds(cell);
    // With the 50 ms cycles the message names, 250ms is 250000 microseconds and gives cycle 5,
    // while 260ms is refused instead of being rounded. The quotient is checked against INT32_MAX
    // before it is narrowed.
    if (us % FORCED_CYCLE_TIME != 0)
        Stop(cell, "the time '" + cell.text + "' is no whole number of 50 ms cycles");
    if (us / FORCED_CYCLE_TIME > INT32_MAX) Stop(cell, "the time '" + cell.text + "' is too long for a run");
    return int32_t(us / FORCED_CYCLE_TIME);
}

// ---------------------------------------------------------------------------------------
// Values

// A byte: 0 to 255, or a character between single quotes.
bool ByteValue(const std::string &t, int32_t *value, std::string *why) {
    int64_t v;
    // Quotes choose the character itself: 7 is byte 7, but '7' in quotes is its code, 55. The
    // length of three allows one byte between the quotes, so a character that takes several bytes
    // in UTF-8 is refused.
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

// ---------------------------------------------------------------------------------------
// Expectations

// The words of a cell, split at blanks and tabs.
std::vector<std::string> Words(const std::string &text) {
    std::vector<std::string> words;
    // Runs of blanks and blanks at either end yield no empty words, so '1  within  3' gives three.
    // A cell of blanks alone gives an empty list, which ExpectCell refuses.
    for (size_t i = 0; i < text.size();) {
        size_t a = text.find_first_not_of(" \t", i);
        if (a == std::string::npos) break;
        size_t b = text.find_first_of(" \t", a);
        if (b == std::string::npos) b = text.size();
        words.push_back(text.substr(a, b - a));
        i = b;
    }
    return words;
}

std::string ExpectForms(const StimulusColumn &col) {
    return col.var.kind == SV_BIT
               ? "write V, V within N, V for N, V until C, rise within N, fall within N, never V, "
                 "always V or *"
               : "write V or A..B, then optionally within N, for N or until C; or never V, always V "
                 "or *";
}

[[noreturn]] void NoExpectation(const StimulusColumn &col, const Cell &cell) {
    Stop(cell, "'" + cell.text + "' is no expectation for '" + col.name + "': " + ExpectForms(col) +
                   " (N and C in cycles, or times such as 250ms)");
}

// A value, or for an integer a range A..B: the lowest and the highest value expected.
void ExpectValues(const StimulusColumn &col, const Cell &cell, const std::string &word, StimulusCell *out) {
    std::string why;
    // A single value becomes a range of one: '5' stores 5 and 5, '3..7' stores 3 and 7. Signs work
    // on both sides, as in '-5..-1'; a missing bound such as '..7' fails in ParseVarValue as an
    // empty number.
    size_t dots = word.find("..");
    if (dots == std::string::npos) {
        if (!ParseVarValue(word, col.name, col.var, &out->value, &why)) Stop(cell, why);
        out->high = out->value;
        return;
    }
    if (col.var.kind == SV_BIT)
        Stop(cell, "a range such as '" + word + "' is for integers, and '" + col.name + "' is a bit");
    if (!ParseVarValue(word.substr(0, dots), col.name, col.var, &out->value, &why) ||
        !ParseVarValue(word.substr(dots + 2), col.name, col.var, &out->high, &why))
        Stop(cell, why);
    if (out->value > out->high)
        Stop(cell, "the range " + word + " holds no value: write the lower bound first");
}

// A window's length or end: cycles in digits, or a time with its unit, in cycles.
int64_t SpanCycles(const StimulusColumn &col, const Cell &cell, const std::string &word) {
    int64_t v;
    if (AllDigits(word)) {
        if (!DigitsValue(word, INT32_MAX, &v))
            Stop(cell, "'" + word + "' is too long for a run: at most 2147483647 cycles");
        return v;
    }
    if (word.empty() || !isdigit((unsigned char)word[0])) NoExpectation(col, cell);
    Cell time = cell;
    time.text = word;
    int64_t us = TimeMicroseconds(time);
    if (us % FORCED_CYCLE_TIME != 0) Stop(cell, "the time '" + word + "' is no whole number of 50 ms cycles");
    return us / FORCED_CYCLE_TIME;
}

// A window's last cycle, which a run must reach.
int32_t WindowEnd(const Cell &cell, int64_t end) {
    // The callers add in 64 bits, so a sum such as 2147483647 + 2147483647 arrives whole and is
    // refused here, before the narrowing.
    if (end > INT32_MAX) Stop(cell, "this window runs past cycle 2147483647, the longest run");
    return int32_t(end);
}

// Words 2 and 3 of "V within N", "V for N", "V until C", "rise within N", "fall within N".
void ExpectWindow(const StimulusColumn &col, const Cell &cell, const std::vector<std::string> &w, int32_t cycle,
                  StimulusCell *out) {
    static const struct {
        const char *word;
        ExpectForm form;
    } forms[] = {{"within", EF_WITHIN}, {"for", EF_FOR}, {"until", EF_UNTIL}};
    bool edge = w[0] == "rise" || w[0] == "fall";
    // EF_AT serves as the mark for no window word found. An edge accepts 'within' alone, so 'rise
    // for 3' gets the list of forms.
    out->form = EF_AT;
    for (const auto &f : forms)
        if (w[1] == f.word) out->form = f.form;
    if (out->form == EF_AT || (edge && out->form != EF_WITHIN)) NoExpectation(col, cell);
    if (edge) {
        if (col.var.kind != SV_BIT)
            Stop(cell, "rise and fall are for bits, and '" + col.name + "' is an integer");
        out->form = w[0] == "rise" ? EF_RISE : EF_FALL;
    } else {
        ExpectValues(col, cell, w[0], out);
    }
    out->span = w[2];
    int64_t n = SpanCycles(col, cell, w[2]);
    if (out->form == EF_UNTIL) {
        if (n <= cycle)
            Stop(cell, "until " + w[2] + " ends before it begins: this row is cycle " + std::to_string(cycle) +
                           ", and the expectation holds from it up to, not including, cycle or time C");
        // C itself lies outside: 'until 10' in the row of cycle 4 gives last = 9.
        out->last = WindowEnd(cell, n - 1);
        return;
    }
    if (n == 0) Stop(cell, "a window of 0 cycles checks nothing: N is 1 or more");
    // In the row of cycle 10, 'within 3' gives last = 13 and 'for 3' gives 12, because 'for'
    // counts the row's own cycle among its N: 10, 11 and 12.
    out->last = WindowEnd(cell, cycle + n - (out->form == EF_FOR ? 1 : 0));
}

// A ?NAME cell (docs/stimulus.md), into out's form, values and window.
void ExpectCell(const StimulusColumn &col, const Cell &cell, int32_t cycle, StimulusCell *out) {
    std::vector<std::string> w = Words(cell.text);
    out->last = cycle;
    if (w.size() == 1 && w[0] == "*") {
        out->form = EF_NONE;
        return;
    }
    static const char *const keywords[] = {"never", "always", "rise", "fall", "within", "for", "until"};
    for (const char *k : keywords)
        if (w.size() == 1 && w[0] == k) NoExpectation(col, cell);
    if (w.size() == 1) {
        ExpectValues(col, cell, w[0], out);
        return;
    }
    if (w.size() == 2 && (w[0] == "never" || w[0] == "always")) {
        out->form = w[0] == "never" ? EF_NEVER : EF_ALWAYS;
        // These forms have no end of their own. RowLastCycle leaves them out, otherwise a single
        // 'never' would stretch the run to the longest possible.
        out->last = INT32_MAX;
        ExpectValues(col, cell, w[1], out);
        return;
    }
    if (w.size() == 3) return ExpectWindow(col, cell, w, cycle, out);
    NoExpectation(col, cell);
}

// column is the index in s.columns, one less than the cell's position in the row. The order of the
// tests matters: a UART cell is read as a byte before '-' can mean release, and '-' in a '?'
// column is reported as a misplaced release, not as a bad expectation.
StimulusCell RowCell(const Stimulus &s, size_t column, const Cell &cell, int32_t cycle) {
    const StimulusColumn &col = s.columns[column];
    StimulusCell out;
    out.column = int32_t(column);
    out.value = 0;
    out.release = false;
    out.at = cell.place.column;
    std::string why;
    if (col.kind == SCK_UART_IN) {
        if (!ByteValue(cell.text, &out.value, &why)) Stop(cell, why);
        return out;
    }
    if (cell.text == "-") {
        if (col.kind != SCK_FORCE)
            Stop(cell, "'-' releases a force and only goes in a '!' column");
        out.release = true;
        return out;
    }
    if (col.kind == SCK_EXPECT) {
        ExpectCell(col, cell, cycle, &out);
        return out;
    }
    if (!ParseVarValue(cell.text, col.name, col.var, &out.value, &why)) Stop(cell, why);
    // The reading's range binds settings; a forced analog input takes the full integer range that
    // ParseVarValue allows.
    if (col.kind == SCK_SET && col.var.role == SVR_ANALOG_INPUT &&
        (out.value < 0 || out.value > ADC_MAX_READING))
        Stop(cell, "'" + cell.text + "' is out of range for the analog input '" + col.name +
                                "': readings are 0 to 1023");
    return out;
}

StimulusRow ParseRow(const Stimulus &s, const std::vector<Cell> &cells, int32_t line) {
    // A row may be shorter than the header, and its missing columns then count as empty. A longer
    // one is refused at its first surplus cell.
    if (cells.size() > s.columns.size() + 1)
        Stop(cells[s.columns.size() + 1],
             "this row has " + std::to_string(cells.size()) + " cells, the header " +
                 std::to_string(s.columns.size() + 1));
    // The row belongs to the last test begun so far, so NextStimulusRow must have read the
    // comments before the row.
    StimulusRow row = {RowCycle(s, cells[0]), line, {}, int32_t(s.tests.size()) - 1};
    // An empty cell leaves no entry, so the row does nothing to that column: a force from an
    // earlier row is neither renewed nor released.
    for (size_t i = 1; i < cells.size(); i++)
        if (!cells[i].text.empty()) row.cells.push_back(RowCell(s, i - 1, cells[i], row.cycle));
    return row;
}

// ---------------------------------------------------------------------------------------
// Named tests

// "test:" (in any case) and the text after it.
bool IsTestName(const std::string &text, std::string *name) {
    // True even when nothing follows the colon: StartTest then reports the missing name, where
    // false would pass the line off as an ordinary comment.
    if (text.size() < 5 || !IsWord(text.substr(0, 5), "test:")) return false;
    size_t a = text.find_first_not_of(" \t", 5);
    *name = a == std::string::npos ? "" : text.substr(a);
    return true;
}

void StartTest(Stimulus &s, const CsvComment &c, const std::string &name) {
    if (name.empty()) Stop(c.place, "this test has no name: write '# test: NAME'");
    // tests[0] begins as a nameless entry put there by StartStimulus, standing for a file without
    // named tests. The first name replaces it and later ones are appended, so tests.back() is the
    // current test. Once a row has been read under the nameless entry it can no longer be
    // replaced, hence the refusal.
    bool named = !s.tests[0].name.empty();
    if (!named && s.rowsInTest)
        Stop(c.place, "'# test: " + name + "' follows rows that belong to no test: in a file of named "
                      "tests, a '# test: NAME' line comes before the first row");
    for (const StimulusTest &t : s.tests)
        if (t.name == name)
            Stop(c.place, "test '" + name + "' is there twice (first at line " + std::to_string(t.line) + ")");
    StimulusTest test = {name, c.place.line, false};
    if (named) s.tests.push_back(test);
    else s.tests[0] = test;
    s.rowsInTest = false;
}

void ContinueTest(Stimulus &s, const CsvComment &c) {
    // Refused for the nameless entry, after a row of the test, and a second time within one test.
    // The first test is refused too, with a message of its own.
    StimulusTest &test = s.tests.back();
    if (test.name.empty() || s.rowsInTest || test.continues)
        Stop(c.place, "'# continue' belongs right after a '# test: NAME' line, before the test's rows: "
                      "it makes that test go on from the one before");
    if (s.tests.size() == 1) Stop(c.place, "the first test has no test before it to continue");
    test.continues = true;
}

// The comment lines that name tests, or make one continue, among those before a record.
void ReadTestComments(Stimulus &s, const std::vector<CsvComment> &comments) {
    for (const CsvComment &c : comments) {
        std::string name;
        if (IsTestName(c.text, &name)) StartTest(s, c, name);
        else if (IsWord(c.text, "continue")) ContinueTest(s, c);
    }
}

}  // namespace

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
    // The limit is 32768 so that '-32768' gets through; without a minus the second test brings it
    // down to 32767. '+5' is accepted as 5, and *value is left alone on failure.
    if (!DigitsValue(digits, 32768, &v) || (!negative && v > 32767)) {
        *why = "'" + text + "' is out of range for the integer '" + name + "': -32768 to 32767";
        return false;
    }
    *value = int32_t(negative ? -v : v);
    return true;
}

bool StartStimulus(const std::string &path, std::unique_ptr<std::istream> in, const SimProgram &program,
                   Stimulus *s, LocatedError *error) {
    *s = Stimulus{};
    s->path = path;
    // The Stimulus takes the stream over before the reader is opened on it, since rows are still
    // read from it after this function has returned.
    s->file = std::move(in);
    s->csv = OpenCsv(*s->file, CsvDialect{true, true});
    CsvRead read = ReadRecord(s->csv, &s->header, error);
    if (read == CSV_END)
        *error = {{0, 0}, "the stimulus has no header: its first line must be 'cycle,...' or 'time,...'"};
    if (read != CSV_RECORD) return false;
    try {
        ParseHeader(program, s->header.cells, s);
        // Must precede ReadTestComments, which looks at tests[0] for a name and may change it.
        // Comments above the header can thus name the first test.
        s->tests = {{"", s->header.line, false}};
        ReadTestComments(*s, s->header.comments);
    } catch (const ParseStop &stop) {
        *error = stop.error;
        return false;
    }
    return true;
}

bool OpenStimulus(const std::string &path, const SimProgram &program, Stimulus *s, LocatedError *error) {
    auto file = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*file) {
        *s = Stimulus{};
        s->path = path;
        *error = {{0, 0}, "cannot open the stimulus file"};
        return false;
    }
    return StartStimulus(path, std::move(file), program, s, error);
}

CsvRead NextStimulusRow(Stimulus &s, StimulusRow *row, LocatedError *error) {
    CsvRead read = ReadRecord(s.csv, &s.record, error);
    if (read == CSV_ERROR) return read;
    const std::vector<Cell> &cells = s.record.cells;
    try {
        // Done before the test for the end, so that test lines after the last row are checked as
        // well.
        ReadTestComments(s, s.record.comments);
        if (read == CSV_END) return read;
        *row = ParseRow(s, cells, s.record.line);
        // A test's first row starts its count of cycles, unless the test continues.
        bool counts = s.rowsInTest || s.tests.back().continues;
        // Cycles must rise strictly within a test: after 10, another 10 is refused. A new test may
        // start again at 0, but one marked '# continue' must go on above 10.
        if (counts && row->cycle <= s.lastCycle)
            Stop(cells[0], "cycle " + std::to_string(row->cycle) + " comes after cycle " +
                               std::to_string(s.lastCycle) + " (line " + std::to_string(s.lastLine) +
                               "): the rows' cycles must increase");
    } catch (const ParseStop &stop) {
        *error = stop.error;
        return CSV_ERROR;
    }
    // Updated once the row has passed. StartTest and ContinueTest consult rowsInTest to tell
    // whether a comment line comes too late.
    s.lastCycle = row->cycle;
    s.lastLine = row->line;
    s.rowsInTest = true;
    return CSV_RECORD;
}

// Every row of the opened stimulus into s->rows.
static bool ReadRows(Stimulus *s, LocatedError *error) {
    for (;;) {
        StimulusRow row;
        CsvRead read = NextStimulusRow(*s, &row, error);
        if (read == CSV_END) return true;
        if (read == CSV_ERROR) return false;
        s->rows.push_back(std::move(row));
    }
}

bool ParseStimulus(const std::string &path, const std::string &text, const SimProgram &program,
                   Stimulus *s, LocatedError *error) {
    return StartStimulus(path, std::make_unique<std::istringstream>(text), program, s, error) && ReadRows(s, error);
}

bool ReadStimulusFile(const std::string &path, const SimProgram &program, Stimulus *s, LocatedError *error) {
    return OpenStimulus(path, program, s, error) && ReadRows(s, error);
}

const std::string *StimulusLine(const Stimulus &s, int32_t line) {
    for (const CsvRecord *r : {&s.header, &s.record}) {
        int32_t i = line - r->line;
        if (r->line > 0 && i >= 0 && i < int32_t(r->lines.size())) return &r->lines[size_t(i)];
        for (const CsvComment &c : r->comments)
            if (c.place.line == line) return &c.line;
    }
    return nullptr;
}

bool InChainOf(const std::vector<StimulusTest> &tests, int32_t test, int32_t chosen) {
    // Tells whether test is chosen itself or one that chosen builds on. For test 0 and chosen 2,
    // tests 1 and 2 must both continue; if 2 does not, the chain holds 2 alone.
    if (test > chosen) return false;
    for (int32_t t = test + 1; t <= chosen; t++)
        if (!tests[size_t(t)].continues) return false;
    return true;
}

int32_t RowLastCycle(const StimulusRow &row) {
    int32_t last = row.cycle;
    for (const StimulusCell &cell : row.cells)
        if (cell.form != EF_NEVER && cell.form != EF_ALWAYS) last = std::max(last, cell.last);
    return last;
}

int32_t StimulusCycles(const Stimulus &s) {
    // Cycles count from 0, so a last cycle of 13 needs 14 cycles. A stimulus without rows still
    // gives 1, and the cap avoids overflow when the last cycle is 2147483647.
    if (s.rows.empty()) return 1;
    int32_t last = 0;
    for (const StimulusRow &row : s.rows) last = std::max(last, RowLastCycle(row));
    return last == INT32_MAX ? INT32_MAX : last + 1;
}

void ApplyRow(SimMachine &m, const Stimulus &s, const StimulusRow &row) {
    // Cells act in the order of their columns, so when NAME and !NAME both have a value, the one
    // further right acts later.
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

