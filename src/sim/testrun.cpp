// The test runner: a stimulus's tests, chain by chain (a test and the tests that continue
// it share one machine), each cycle's row applied, the scan run and the expectations of the
// selected tests checked; the cycles around each failure kept for the JUnit report, the
// power of each element counted for coverage, the outputs kept for mutation.
#include "sim/testrun.h"

#include "base/shown.h"
#include "sim/coverage.h"

#include <algorithm>
#include <climits>

// Runs a stimulus's tests on one simulated machine and fills a FileResult. RunStimulusTests takes
// rows from NextRow and hands them to RunRow, which enters the row's test, runs the cycles before
// the row and then the row's own through Step. Step passes decided expectations to Attribute,
// which credits them to the test that wrote them. The functions share one Runner, whose results
// must have a slot for a test (KnowTests) and whose machine must be reset (StartChain) before a
// cycle runs. The two helpers at the top choose tests by name and derive names from paths.
bool MatchesFilter(const std::vector<std::string> &filters, const std::string &name) {
    if (filters.empty()) return true;
    for (const std::string &f : filters) {
        // Glob matching with one backtrack point, the last '*'.
        size_t p = 0, n = 0, star = std::string::npos, mark = 0;
        while (n < name.size()) {
            if (p < f.size() && (f[p] == '?' || f[p] == name[n])) {
                p++, n++;
            } else if (p < f.size() && f[p] == '*') {
                // The '*' first stands for no text at all; mark remembers where in the name its
                // text begins.
                star = p++;
                mark = n;
            } else if (star != std::string::npos) {
                // A mismatch after a '*' lets it take one more character and tries again from
                // there. With "*ab" and "aab", the 'b' fails on the second 'a', so mark becomes 1
                // and "ab" matches from there.
                p = star + 1;
                n = ++mark;
            } else {
                break;
            }
        }
        while (p < f.size() && f[p] == '*') p++;
        // Both must be used up. A break above leaves n short of the name's end, and the next
        // filter is tried.
        if (n == name.size() && p == f.size()) return true;
    }
    return false;
}

std::string BaseName(const std::string &path) {
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    // Only the last extension goes: "dir/motor.v2.ld" gives "motor.v2". A leading dot is no
    // extension, so ".ld" stays whole.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

namespace {

// Cycles kept before a failure, and shown after it.
constexpr int32_t STRETCH_BEFORE = 3, STRETCH_AFTER = 3, STRETCH_KEPT = 12;

// A failure whose stretch still takes the cycles after it. It is held by indexes because the
// vectors of tests and failures may grow and move their elements meanwhile.
struct Pending {
    size_t test, failure;
    int32_t until;  // the last cycle to append
};

// The state of one call of RunStimulusTests. It holds references to the program, stimulus and
// options, which must outlive it. selected, r->tests and s.tests share one index until the results
// are filtered at the very end.
struct Runner {
    Runner(const SimProgram &p, const SimProject *project, Stimulus &s, bool whole, const RunOptions &o,
           FileResult *r)
        : program(p), project(project), s(s), whole(whole), o(o), r(r) {}
    const SimProgram &program;
    const SimProject *project;
    Stimulus &s;
    bool whole;
    const RunOptions &o;
    FileResult *r;
    size_t nextRow = 0;
    SimMachine m;
    ExpectationChecker checker;
    std::vector<Expectation> results;
    int32_t test = -1;        // the test whose rows run now
    // The latest cycle needed by any row of the chain so far, windows included; FinishChain runs
    // on to it.
    int32_t chainEnd = -1;    // the last cycle the chain must run
    int32_t lastRowCycle = -1;
    bool faulted = false;
    bool stopped = false;     // stopAtFailure saw a failure
    std::vector<char> selected;  // by test index
    // The variables of the file's columns, once each, and the last cycles' values.
    std::vector<SimVar> vars;
    std::vector<std::string> names;
    std::vector<int32_t> shownColumns;  // of vars: the set and force columns
    // Each entry is a cycle and the values after its scan, in the order of vars; the oldest comes
    // first.
    std::vector<std::pair<int32_t, std::vector<int32_t>>> ring;
    std::vector<Pending> pending;
};

// The reference does not survive a call of KnowTests that adds a test, since the vector may move.
TestResult &ResultOf(Runner &run, int32_t test) { return run.r->tests[size_t(test)]; }

// False means the end or an error; the caller tells them apart by r->badInput.
bool NextRow(Runner &run, StimulusRow *row) {
    if (run.whole) {
        if (run.nextRow >= run.s.rows.size()) return false;
        *row = run.s.rows[run.nextRow++];
        return true;
    }
    LocatedError error;
    CsvRead read = NextStimulusRow(run.s, row, &error);
    if (read == CSV_ERROR) {
        if (run.o.print) PrintStimulusError(run.s, error);
        run.r->badInput = true;
        run.r->inputError = error.message;
    }
    return read == CSV_RECORD;
}

// The tests met so far, each with its result's slot.
void KnowTests(Runner &run) {
    // Starts where the last call stopped, so it can be called for every row and adds each test
    // once.
    for (size_t t = run.selected.size(); t < run.s.tests.size(); t++) {
        const StimulusTest &test = run.s.tests[t];
        TestResult result;
        // An unnamed test goes by its file's base name, and the filters are matched against that
        // name.
        result.name = test.name.empty() ? BaseName(run.s.path) : test.name;
        result.line = test.line;
        run.selected.push_back(MatchesFilter(run.o.filters, result.name));
        run.r->tests.push_back(result);
    }
}

void StartRecording(Runner &run) {
    for (const StimulusColumn &c : run.s.columns) {
        if (c.kind == SCK_UART_IN) continue;
        auto same = [&](const SimVar &v) { return v.kind == c.var.kind && v.slot == c.var.slot; };
        auto at = std::find_if(run.vars.begin(), run.vars.end(), same);
        // When the variable is new, this is vars.size(), the very index the push_back below gives
        // it. It is taken first because push_back invalidates the iterator.
        int32_t index = int32_t(at - run.vars.begin());
        if (at == run.vars.end()) {
            run.vars.push_back(c.var);
            run.names.push_back(c.name);
        }
        bool shown = c.kind != SCK_EXPECT;
        if (shown && std::find(run.shownColumns.begin(), run.shownColumns.end(), index) == run.shownColumns.end())
            run.shownColumns.push_back(index);
    }
}

// The stretch of a failure decided now: the signals set or forced and the one expected,
// from a few cycles before the window through the cycle that decided it.
TraceStretch StretchOf(const Runner &run, const Expectation &e) {
    TraceStretch t;
    std::vector<int32_t> columns = run.shownColumns;
    int32_t mine = int32_t(std::find(run.names.begin(), run.names.end(), e.name) - run.names.begin());
    // The expected variable comes last, unless it is also set or forced and so already there.
    if (std::find(columns.begin(), columns.end(), mine) == columns.end()) columns.push_back(mine);
    for (int32_t c : columns) t.names.push_back(run.names[size_t(c)]);
    // Starts three cycles before the row, but goes back no further than the twelve kept. For a row
    // at 20 decided at 22 that is 17 through 22; decided at 40, it is 29 through 40.
    int32_t from = std::max(e.cycle - STRETCH_BEFORE, e.decided - STRETCH_KEPT + 1);
    t.from = -1;
    for (const auto &kept : run.ring) {
        if (kept.first < from) continue;
        if (t.from < 0) t.from = kept.first;
        std::vector<int32_t> row;
        for (int32_t c : columns) row.push_back(kept.second[size_t(c)]);
        t.rows.push_back(row);
    }
    t.from = std::max(t.from, 0);
    return t;
}

void Record(Runner &run, const std::vector<int32_t> &values) {
    // RunCycle has already advanced m.cycle, so the cycle just run is one less.
    int32_t n = run.m.cycle - 1;
    run.ring.push_back({n, values});
    if (int32_t(run.ring.size()) > STRETCH_KEPT) run.ring.erase(run.ring.begin());
    // Adds this cycle to the stretches of earlier failures. Those decided in this very cycle are
    // not pending yet, and they take its row from the ring, so no row appears twice. Erasing moves
    // the next entry to i, hence no step forward.
    for (size_t i = 0; i < run.pending.size();) {
        Pending &p = run.pending[i];
        TraceStretch &t = ResultOf(run, int32_t(p.test)).failures[p.failure].stretch;
        std::vector<int32_t> row;
        for (const std::string &name : t.names)
            row.push_back(values[size_t(std::find(run.names.begin(), run.names.end(), name) - run.names.begin())]);
        t.rows.push_back(row);
        if (n >= p.until) run.pending.erase(run.pending.begin() + long(i));
        else i++;
    }
}

// Moves the decided expectations into the results. e.test may be an earlier test than the one
// running, as when a window opened before a continuing test ends during it.
void Attribute(Runner &run) {
    for (const Expectation &e : run.results) {
        TestResult &t = ResultOf(run, e.test);
        if (e.passed) {
            t.passed++;
            run.r->passed++;
            continue;
        }
        t.failed++;
        run.r->failed++;
        // The loop goes on, so the other expectations decided in the same cycle are still counted
        // and printed.
        if (run.o.stopAtFailure) run.stopped = true;
        if (run.o.print)
            printf("%s:%d: %s: %s\n", ShownText(run.s.path).c_str(), int(e.line), ExpectationWhere(e).c_str(),
                   ShownText(ExpectationText(e)).c_str());
        TestFailure f = {e, {}};
        if (run.o.stretches) f.stretch = StretchOf(run, e);
        t.failures.push_back(f);
        // Taken after the push_back, so size() - 1 is this failure. One decided at cycle 40 waits
        // for cycles 41 to 43.
        if (run.o.stretches) run.pending.push_back({size_t(e.test), t.failures.size() - 1, e.decided + STRETCH_AFTER});
    }
    run.results.clear();
}

// Expectations that a fault left unchecked count as failed, in the test and in the file. A later
// test of the same chain gets the fault's message here, having had no fault of its own.
void CountNotRun(Runner &run, int32_t test, int n) {
    if (!run.selected[size_t(test)] || n == 0) return;
    TestResult &t = ResultOf(run, test);
    t.notRun += n;
    t.failed += n;
    if (t.fault.empty()) t.fault = run.m.fault.message;
    run.r->failed += n;
}

void Fault(Runner &run) {
    run.faulted = true;
    TestResult &t = ResultOf(run, run.test);
    t.fault = run.m.fault.message;
    if (run.o.print && run.selected[size_t(run.test)]) {
        if (run.project) PrintFault(*run.project, run.m.fault);
        printf("%s: the run stopped: %s\n", ShownText(run.s.path).c_str(), ShownText(run.m.fault.message).c_str());
    }
    // Each open window is charged to the test that wrote it. The list is then emptied, so these
    // windows are not decided again later.
    for (const ExpectationChecker::Open &open : run.checker.open) CountNotRun(run, open.e.test, 1);
    run.checker.open.clear();
}

// One cycle, with the row whose cycle it is (or none).
void Step(Runner &run, const StimulusRow *row) {
    if (row) ApplyRow(run.m, run.s, *row);
    if (!RunCycle(run.m)) return Fault(run);
    TestResult &t = ResultOf(run, run.test);
    if (run.selected[size_t(run.test)]) t.uart.insert(t.uart.end(), run.m.uartSent.begin(), run.m.uartSent.end());
    // Emptied for unselected tests too; otherwise their bytes would end up in the transcript of a
    // selected test that follows.
    run.m.uartSent.clear();
    if (run.o.coverage) CountCycle(*run.o.coverage, run.m);
    if (run.o.outputs)
        for (const SimSignal &signal : run.o.outputSignals ? *run.o.outputSignals : run.program.ioList)
            run.o.outputs->push_back(signal.var.slot < 0 ? 0 : VarValue(run.m, signal.var));
    // Must come before CheckCycle and Attribute: a failure decided now looks for this cycle's
    // values in the ring.
    if (run.o.stretches) {
        std::vector<int32_t> values;
        for (const SimVar &v : run.vars) values.push_back(VarValue(run.m, v));
        Record(run, values);
    }
    bool checks = row && run.selected[size_t(row->test)];
    CheckCycle(run.checker, run.m, run.s, row, &run.results, checks);
    Attribute(run);
}

// Runs cycles without a row, through last. With m.cycle at 2 and last at 4 it runs 2, 3 and 4;
// when last is already past it runs none.
void RunThrough(Runner &run, int32_t last) {
    while (!run.faulted && !run.stopped && run.m.cycle <= last && run.m.cycle >= 0) {
        Step(run, nullptr);
        // Without this, a last of INT32_MAX would keep the condition true and push the cycle count
        // past its range.
        if (run.m.cycle == INT32_MAX) break;
    }
}

void StartChain(Runner &run) {
    ResetMachine(run.m, run.program);
    // StartChecking leaves open windows open, so a new checker is needed to drop those of the
    // chain before. It reads the machine, which must be reset first.
    run.checker = ExpectationChecker{};
    StartChecking(run.checker, run.m, run.s);
    run.chainEnd = -1;
    run.faulted = false;
    run.ring.clear();
    run.pending.clear();
}

void FinishChain(Runner &run) {
    if (run.test < 0) return;
    // Runs past the last row while windows need it: a "within 6" at cycle 10 keeps the chain going
    // through 16.
    RunThrough(run, run.chainEnd);
    // After a fault the open windows have been counted as failed already; after a stop they are
    // left undecided.
    if (!run.faulted && !run.stopped) {
        FinishChecking(run.checker, run.m.cycle - 1, &run.results);
        Attribute(run);
    }
    run.pending.clear();
}

int CountExpectations(const Stimulus &s, const StimulusRow &row) {
    int n = 0;
    // A '*' cell only ends a window and checks nothing, so it is not counted.
    for (const StimulusCell &cell : row.cells)
        n += s.columns[size_t(cell.column)].kind == SCK_EXPECT && cell.form != EF_NONE;
    return n;
}

void EnterTest(Runner &run, int32_t test) {
    bool continues = run.s.tests[size_t(test)].continues;
    if (!continues) {
        // The old chain is finished while run.test still names its last test, which gets the
        // remaining cycles; run.test changes only below.
        FinishChain(run);
        StartChain(run);
    }
    TestResult &t = ResultOf(run, test);
    // A continuing test begins right after the last row before it: with that row at 12, it starts
    // at 13.
    t.firstCycle = continues ? run.lastRowCycle + 1 : 0;
    t.lastCycle = t.firstCycle;
    run.test = test;
}

void RunRow(Runner &run, const StimulusRow &row) {
    KnowTests(run);
    if (row.test != run.test) EnterTest(run, row.test);
    run.lastRowCycle = row.cycle;
    TestResult &t = ResultOf(run, row.test);
    t.ran = true;
    // The windows of an unselected test are not checked, so its rows need no cycle beyond their
    // own.
    int32_t last = run.selected[size_t(row.test)] ? RowLastCycle(row) : row.cycle;
    t.lastCycle = std::max(t.lastCycle, last);
    run.chainEnd = std::max(run.chainEnd, last);
    // After a fault the rest of the chain is not run; its rows are read only to count what they
    // expected.
    if (run.faulted) return CountNotRun(run, row.test, CountExpectations(run.s, row));
    RunThrough(run, row.cycle - 1);
    if (run.faulted) return CountNotRun(run, row.test, CountExpectations(run.s, row));
    if (run.stopped) return;
    Step(run, &row);
    // The fault came before CheckCycle could open this row's windows, so Fault did not count them.
    if (run.faulted) CountNotRun(run, row.test, CountExpectations(run.s, row));
}

}  // namespace

void RunStimulusTests(const SimProgram &program, const SimProject *project, Stimulus &s, bool whole,
                      const RunOptions &o, FileResult *r) {
    Runner run(program, project, s, whole, o, r);
    r->path = s.path;
    if (o.stretches) StartRecording(run);
    StimulusRow row;
    while (!run.stopped && NextRow(run, &row)) RunRow(run, row);
    if (r->badInput) return;
    // Tests whose comment lines follow the last row are met only by the read that finds the end,
    // so they still need their slots.
    KnowTests(run);
    FinishChain(run);
    // A test without rows runs one cycle from a fresh start.
    for (size_t t = 0; t < s.tests.size() && !run.stopped; t++) {
        if (r->tests[t].ran || !run.selected[t]) continue;
        // Step and Fault write to the result of run.test, so it must be set before the cycle runs.
        run.test = int32_t(t);
        StartChain(run);
        Step(run, nullptr);
        r->tests[t].ran = true;
    }
    // Only selected tests are reported. From here on the indexes in r->tests no longer match those
    // of the stimulus, so this must stay the last step.
    std::vector<TestResult> ran;
    for (size_t t = 0; t < r->tests.size(); t++)
        if (run.selected[t]) ran.push_back(std::move(r->tests[t]));
    r->tests = std::move(ran);
}
