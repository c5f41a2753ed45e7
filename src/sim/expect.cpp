// The expectations of a run, checked as it goes (docs/stimulus.md): after each cycle's scan
// the cells of that cycle's row are checked or open their windows, and every open window
// looks at the cycle. A window is decided when it sees what it waits for or what breaks it,
// or at its last cycle; never and always stay open to the run's end or the column's next
// cell. Each expectation keeps what the run showed, for its report.
#include "sim/stimulus.h"

#include <algorithm>
#include <climits>

namespace {

bool InRange(const Expectation &e, int32_t v) { return v >= e.expected && v <= e.high; }

Expectation Opened(const Stimulus &s, const StimulusRow &row, const StimulusCell &cell, int32_t value) {
    Expectation e;
    e.line = row.line;
    e.at = cell.at;
    e.cycle = row.cycle;
    e.test = row.test;
    e.name = s.columns[size_t(cell.column)].name;
    e.bit = s.columns[size_t(cell.column)].var.kind == SV_BIT;
    e.form = cell.form;
    e.expected = cell.value;
    e.high = cell.high;
    e.span = cell.span;
    e.last = cell.last;
    e.passed = false;
    e.actual = value;
    e.decided = row.cycle;
    e.seenLow = e.seenHigh = value;
    if (const std::string *line = StimulusLine(s, row.line)) e.source = *line;
    return e;
}

// Decides e at cycle n.
void Decide(ExpectationChecker::Open &o, int32_t n, bool passed, std::vector<Expectation> *results) {
    o.e.passed = passed;
    o.e.decided = n;
    results->push_back(o.e);
}

// One cycle of an open window; true when it is decided.
bool Look(ExpectationChecker::Open &o, int32_t n, int32_t v, std::vector<Expectation> *results) {
    Expectation &e = o.e;
    e.seenLow = std::min(e.seenLow, v);
    e.seenHigh = std::max(e.seenHigh, v);
    bool held = InRange(e, v);
    bool end = n >= e.last;
    switch (e.form) {
    case EF_AT:
    case EF_NONE: break;
    case EF_WITHIN:
        if (held || end) e.actual = v;
        if (held || end) return Decide(o, n, held, results), true;
        return false;
    case EF_FOR:
    case EF_UNTIL:
    case EF_ALWAYS:
        e.actual = v;
        if (!held || end) return Decide(o, n, held, results), true;
        return false;
    case EF_NEVER:
        e.actual = v;
        if (held) return Decide(o, n, false, results), true;
        return false;
    case EF_RISE:
    case EF_FALL: {
        int32_t from = e.form == EF_RISE ? 0 : 1;
        bool edge = o.before == from && v != from;
        if (!edge && o.before != from && v == from && e.otherEdge < 0) e.otherEdge = n;
        o.before = v;
        e.actual = v;
        if (edge || end) return Decide(o, n, edge, results), true;
        return false;
    }
    }
    return true;
}

// Ends the open never and always windows that ends(open) picks, which pass: they held
// through the cycle before n.
template <class Picks>
void EndWindows(ExpectationChecker &c, int32_t n, std::vector<Expectation> *results, Picks ends) {
    for (size_t i = 0; i < c.open.size();) {
        ExpectationChecker::Open &o = c.open[i];
        if (!(o.e.form == EF_NEVER || o.e.form == EF_ALWAYS) || !ends(o)) {
            i++;
            continue;
        }
        o.e.last = n - 1;
        Decide(o, n - 1, true, results);
        c.open.erase(c.open.begin() + long(i));
    }
}

// A cell of the column ends the column's windows.
void EndColumn(ExpectationChecker &c, int32_t column, int32_t n, std::vector<Expectation> *results) {
    EndWindows(c, n, results, [&](const ExpectationChecker::Open &o) { return o.column == column; });
}

// A row of a later test ends the windows of the tests before it: a test's run ends where the
// test that continues it begins.
void EndEarlierTests(ExpectationChecker &c, int32_t test, int32_t n, std::vector<Expectation> *results) {
    EndWindows(c, n, results, [&](const ExpectationChecker::Open &o) { return o.e.test != test; });
}

}  // namespace

void StartChecking(ExpectationChecker &c, const SimMachine &m, const Stimulus &s) {
    c.lastValues.assign(s.columns.size(), 0);
    for (size_t i = 0; i < s.columns.size(); i++)
        if (s.columns[i].kind == SCK_EXPECT) c.lastValues[i] = VarValue(m, s.columns[i].var);
}

namespace {

// The row's cells at cycle n: each ends its column's open never or always, then is decided
// or opens its window.
void CheckCells(ExpectationChecker &c, const SimMachine &m, const Stimulus &s, const StimulusRow &row, int32_t n,
                std::vector<Expectation> *results) {
    for (const StimulusCell &cell : row.cells) {
        const StimulusColumn &col = s.columns[size_t(cell.column)];
        if (col.kind != SCK_EXPECT) continue;
        EndColumn(c, cell.column, n, results);
        if (cell.form == EF_NONE) continue;
        ExpectationChecker::Open o = {Opened(s, row, cell, VarValue(m, col.var)), cell.column,
                                      c.lastValues[size_t(cell.column)]};
        if (cell.form == EF_AT) {
            Decide(o, n, InRange(o.e, o.e.actual), results);
            continue;
        }
        c.open.push_back(o);
    }
}

}  // namespace

void CheckCycle(ExpectationChecker &c, const SimMachine &m, const Stimulus &s, const StimulusRow *row,
                std::vector<Expectation> *results, bool checks) {
    int32_t n = m.cycle - 1;
    if (row) EndEarlierTests(c, row->test, n, results);
    if (row && checks) CheckCells(c, m, s, *row, n, results);
    for (size_t i = 0; i < c.open.size();) {
        ExpectationChecker::Open &o = c.open[i];
        if (Look(o, n, VarValue(m, s.columns[size_t(o.column)].var), results))
            c.open.erase(c.open.begin() + long(i));
        else
            i++;
    }
    for (size_t i = 0; i < s.columns.size(); i++)
        if (s.columns[i].kind == SCK_EXPECT) c.lastValues[i] = VarValue(m, s.columns[i].var);
}

void FinishChecking(ExpectationChecker &c, int32_t lastCycle, std::vector<Expectation> *results) {
    for (ExpectationChecker::Open &o : c.open) {
        bool open = o.e.form == EF_NEVER || o.e.form == EF_ALWAYS;
        if (open) o.e.last = lastCycle;
        o.e.cut = !open;
        Decide(o, lastCycle, open, results);
    }
    c.open.clear();
}

std::string ExpectationWhere(const Expectation &e) {
    int32_t to = e.form == EF_NEVER || e.form == EF_ALWAYS || e.cut ? e.decided : e.last;
    if (e.form == EF_AT || to == e.cycle) return "cycle " + std::to_string(e.cycle);
    return "cycles " + std::to_string(e.cycle) + "-" + std::to_string(to);
}

namespace {

std::string Values(const Expectation &e) {
    std::string low = std::to_string(e.expected);
    return e.expected == e.high ? low : low + ".." + std::to_string(e.high);
}

// What an integer's window saw: "it stayed 3", "it was 0 to 4".
std::string Seen(const Expectation &e) {
    if (e.seenLow == e.seenHigh) return "it stayed " + std::to_string(e.seenLow);
    return "it was " + std::to_string(e.seenLow) + " to " + std::to_string(e.seenHigh);
}

// How the cell wrote what failed, without its first word when the text says it already.
std::string Wanted(const Expectation &e) {
    switch (e.form) {
    case EF_AT:
    case EF_NONE: return Values(e);
    case EF_WITHIN: return "within " + e.span;
    case EF_FOR: return Values(e) + " for " + e.span;
    case EF_UNTIL: return Values(e) + " until " + e.span;
    case EF_RISE: return "a rise within " + e.span;
    case EF_FALL: return "a fall within " + e.span;
    case EF_NEVER: return "never " + Values(e) + " from cycle " + std::to_string(e.cycle);
    case EF_ALWAYS: return "always " + Values(e) + " from cycle " + std::to_string(e.cycle);
    }
    return "";
}

std::string EdgeSeen(const Expectation &e) {
    if (e.otherEdge >= 0)
        return std::string("it ") + (e.form == EF_RISE ? "fell" : "rose") + " at cycle " +
               std::to_string(e.otherEdge) + " and stayed " + std::to_string(e.actual);
    return "it stayed " + std::to_string(e.actual);
}

}  // namespace

std::string ExpectationText(const Expectation &e) {
    const std::string at = " at cycle " + std::to_string(e.decided);
    if (e.cut)
        return "the run ended at cycle " + std::to_string(e.decided) + ", before " + e.name +
               "'s window did (expected " + (e.form == EF_WITHIN ? Values(e) + " " : "") + Wanted(e) + ")";
    switch (e.form) {
    case EF_AT:
    case EF_NONE: return e.name + " is " + std::to_string(e.actual) + ", expected " + Values(e);
    case EF_WITHIN: {
        std::string verb = e.expected == e.high ? " never became " : " never reached ";
        std::string seen = e.bit ? "" : "; " + Seen(e);
        return e.name + verb + Values(e) + " (expected " + Wanted(e) + seen + ")";
    }
    case EF_FOR:
    case EF_UNTIL:
    case EF_ALWAYS: return e.name + " was " + std::to_string(e.actual) + at + " (expected " + Wanted(e) + ")";
    case EF_NEVER: return e.name + " became " + std::to_string(e.actual) + at + " (expected " + Wanted(e) + ")";
    case EF_RISE:
    case EF_FALL:
        return e.name + (e.form == EF_RISE ? " never rose" : " never fell") + " (expected " + Wanted(e) + "; " +
               EdgeSeen(e) + ")";
    }
    return "";
}
