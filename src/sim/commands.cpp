// The sim subcommands of varnel, registered by the tool's main: `sim` runs a project for a
// stimulus (or a number of cycles) and writes its trace as CSV and VCD; `test` (test.cpp)
// checks stimuli with expectations; `step` (step.cpp) steps a machine from commands.
#include "sim/cli.h"
#include "base/shown.h"
#include "base/tempfile.h"
#include "sim/trace.h"
#include "tool/commands.h"

#include <CLI/CLI.hpp>

#include <climits>
#include <unistd.h>

// Runs a project for a number of cycles and writes the machine's state after each one. The parsed
// options land in a SimArgs, which the subcommand's callback hands to RunSim. RunSim loads the
// project, reads the stimulus, resets the machine, fills its peripherals and opens the outputs, in
// that order. RunCycles then applies a cycle's row, scans, checks the row's expectations and
// writes the trace. Outputs are closed and the EEPROM image is saved even after a fault, and a
// failed write outranks the run's own status.
void AddTestCommand(CLI::App &app, int &status);
void AddStepCommand(CLI::App &app, int &status);

namespace {

struct SimArgs {
    std::string project;
    std::string stimulus;
    int32_t cycles = -1;  // -1: as the stimulus gives
    std::string trace;
    std::string vcd;
    std::string signals;
    std::string test;  // the named test to run; "" for a stimulus of one test
    PeripheralFiles files;
    bool skipPeripherals = false;
    bool force = false;  // write a trace however large
};

// A CSV trace larger than this is written only with --force: a run of two billion cycles
// would fill a disk without a word.
constexpr int64_t TRACE_BYTES_WITHOUT_FORCE = 4000000000;

// "38.2 GB"
std::string GigabytesText(int64_t bytes) {
    char text[32];
    snprintf(text, sizeof text, "%.1f GB", double(bytes) / 1e9);
    return text;
}

// False after a report when the run's CSV trace would pass TRACE_BYTES_WITHOUT_FORCE.
bool TraceSizeAllowed(const SimArgs &a, const std::vector<SimSignal> &signals, int64_t cycles) {
    if (a.force || (a.trace.empty() && !a.vcd.empty())) return true;
    int64_t bits = 0, header = 6;
    for (const SimSignal &s : signals) {
        bits += s.var.kind == SV_BIT;
        header += int64_t(s.name.size()) + 3;
    }
    int64_t bytes = TraceBytesBound(cycles, bits, int64_t(signals.size()) - bits, header);
    if (bytes <= TRACE_BYTES_WITHOUT_FORCE) return true;
    fprintf(stderr, "varnel sim: error: the trace of %lld cycles would be up to %s, more than the %s a run writes "
                    "unasked: pass --force to write it, or run fewer --cycles or --signals\n",
            (long long)cycles, GigabytesText(bytes).c_str(), GigabytesText(TRACE_BYTES_WITHOUT_FORCE).c_str());
    return false;
}

// A text output: standard output for "-", else a file put in place whole when it is closed
// (base/tempfile's StreamedFile); none for "".
struct OutFile {
    std::string path;
    FILE *f = nullptr;
    StreamedFile file;  // the file's, when f is not standard output
    TextOut out;
};

bool OpenOut(OutFile &o, const std::string &path) {
    o.path = path;
    if (path.empty()) return true;
    if (path == "-") o.f = stdout;
    else if (OpenStreamed(path, &o.file) == SO_OPENED) o.f = o.file.f;
    if (!o.f) fprintf(stderr, "%s: error: cannot write the file\n", path.c_str());
    o.out.f = o.f;
    return o.f != nullptr;
}

bool CloseOut(OutFile &o) {
    if (!o.f) return true;
    bool ok = FlushText(o.out);
    if (o.f != stdout) ok = CloseStreamed(o.file, ok && fflush(o.f) == 0 && !ferror(o.f));
    else ok = fflush(stdout) == 0 && ok;
    if (!ok) fprintf(stderr, "%s: error: cannot write the file\n", o.path.c_str());
    o.f = nullptr;
    return ok;
}

// The trace's names as the header shows them: on a terminal with every control character
// escaped, so that a name cannot retitle or clear it; in a file or a pipe byte for byte.
std::vector<SimSignal> HeaderSignals(const OutFile &csv, const std::vector<SimSignal> &signals) {
    if (csv.f != stdout || !isatty(fileno(stdout))) return signals;
    std::vector<SimSignal> shown = signals;
    for (SimSignal &signal : shown) signal.name = ShownText(signal.name);
    return shown;
}

// The outputs of one run.
struct SimOutputs {
    OutFile csv, vcdFile;
    VcdTrace vcd;
    UartTranscript uart;
    std::vector<SimSignal> signals;
};

bool OpenOutputs(const SimArgs &a, const SimProject &p, int64_t cycles, SimOutputs *o) {
    std::string error;
    if (!SelectSignals(p.program, a.signals, &o->signals, &error)) {
        fprintf(stderr, "error: --signals: %s\n", ShownText(error).c_str());
        return false;
    }
    if (!TraceSizeAllowed(a, o->signals, cycles)) return false;
    std::string csvPath = a.trace.empty() && a.vcd.empty() ? "-" : a.trace;
    if (!OpenOut(o->csv, csvPath) || !OpenOut(o->vcdFile, a.vcd)) return false;
    if (!OpenTranscript(o->uart, a.files, csvPath == "-")) return false;
    if (o->csv.f) PutCsvHeader(o->csv.out, HeaderSignals(o->csv, o->signals));
    if (o->vcdFile.f) StartVcd(o->vcd, o->vcdFile.out, o->signals, ScopeNameOf(a.project));
    return true;
}

void WriteCycle(SimOutputs &o, SimMachine &m, int32_t cycle) {
    // Transcript lines between the rows of a CSV trace on standard output come in order.
    if (o.uart.asComments && !m.uartSent.empty() && o.csv.f) FlushText(o.csv.out);
    DrainUart(m, o.uart);
    if (o.csv.f) PutCsvRow(o.csv.out, m, cycle, o.signals);
    if (o.vcdFile.f) PutVcdCycle(o.vcd, o.vcdFile.out, m, cycle);
}

bool CloseOutputs(SimOutputs &o) {
    if (o.vcdFile.f) FinishVcd(o.vcd, o.vcdFile.out);
    bool ok = CloseOut(o.csv);
    // Each close is the left operand, so an earlier failure does not keep the remaining files from
    // being closed.
    ok = CloseOut(o.vcdFile) && ok;
    return CloseTranscript(o.uart) && ok;
}

void ReportExpectation(const Stimulus &s, const Expectation &e) {
    LocatedError report = {{e.line, e.at}, ExpectationWhere(e) + ": " + ExpectationText(e)};
    if (e.source.empty()) PrintStimulusError(s, report);
    else PrintStimulusErrorUnder(s, report, e.source);
}

// The stimulus's next row of the run's test, read when the run has used the one before.
struct NextRow {
    StimulusRow row;
    bool waiting = false;  // row is read and its cycle not run yet
    bool ended = true;     // no more rows: the stimulus ended, or there is none
    int32_t chosen = 0;    // the test that runs
    std::vector<StimulusTest> tests;  // the file's, when it was read through first
};

// Reads ahead one row of the run's test when the run needs one; false after an error's
// report. From a pipe a second test is refused: which test runs must be known at the start.
bool ReadAhead(Stimulus &s, NextRow &next) {
    while (!next.waiting && !next.ended) {
        LocatedError error;
        CsvRead read = NextStimulusRow(s, &next.row, &error);
        if (read == CSV_RECORD && next.tests.empty() && next.row.test > 0) {
            read = CSV_ERROR;
            error = {{next.row.line, 1}, "a second test: from a pipe, a stimulus holds one test"};
        }
        if (read == CSV_ERROR) PrintStimulusError(s, error);
        if (read == CSV_ERROR) return false;
        next.ended = read == CSV_END || (!next.tests.empty() && next.row.test > next.chosen);
        next.waiting = !next.ended && (next.tests.empty() || InChainOf(next.tests, next.row.test, next.chosen));
    }
    return true;
}

// The cycles with the stimulus's rows and expectations, through `cycles` cycles (-1: through
// the stimulus's last row or window, at least one); TOOL_FAILED after a fault or a failed
// expectation.
int RunCycles(SimProject &p, SimMachine &m, Stimulus &s, int32_t cycles, int32_t lastCycle, NextRow &next,
              SimOutputs &o) {
    int status = TOOL_OK;
    next.ended = !s.file;
    ExpectationChecker checker;
    StartChecking(checker, m, s);
    std::vector<Expectation> results;
    auto report = [&] {
        for (const Expectation &e : results) {
            if (e.passed) continue;
            ReportExpectation(s, e);
            status = TOOL_FAILED;
        }
        results.clear();
    };
    for (int32_t n = 0;; n++) {
        if (!ReadAhead(s, next)) return TOOL_BAD_INPUT;
        bool more = !next.ended || n <= lastCycle;
        if (cycles >= 0 ? n >= cycles : n > 0 && !more) break;
        const StimulusRow *row = next.waiting && next.row.cycle == n ? &next.row : nullptr;
        if (row) {
            ApplyRow(m, s, *row);
            lastCycle = std::max(lastCycle, RowLastCycle(*row));
        }
        if (!RunCycle(m)) {
            DrainUart(m, o.uart);
            PrintFault(p, m.fault);
            return TOOL_FAILED;
        }
        CheckCycle(checker, m, s, row, &results);
        report();
        if (row) next.waiting = false;
        WriteCycle(o, m, n);
        if (n == INT32_MAX) break;
    }
    FinishChecking(checker, m.cycle - 1, &results);
    report();
    return status;
}

// The test --test names (or the file's only one) and the last cycle its run needs; false
// after a report.
bool ChooseTest(const SimArgs &a, const Stimulus &s, const StimulusScan &scan, NextRow &next, int32_t *lastCycle) {
    next.tests = scan.tests;
    if (scan.tests.empty()) {
        if (a.test.empty()) return true;
        fprintf(stderr, "varnel sim: error: --test needs the stimulus in a file, read through before the run\n");
        return false;
    }
    if (a.test.empty() && scan.tests.size() > 1) {
        fprintf(stderr, "%s: error: the stimulus holds %d tests: choose one with --test NAME\n",
                ShownText(s.path).c_str(), int(scan.tests.size()));
        return false;
    }
    next.chosen = -1;
    for (size_t t = 0; t < scan.tests.size(); t++)
        if (a.test.empty() || scan.tests[t].name == a.test) next.chosen = int32_t(t);
    if (next.chosen < 0) {
        fprintf(stderr, "%s: error: the stimulus has no test '%s'\n", ShownText(s.path).c_str(), ShownText(a.test).c_str());
        return false;
    }
    *lastCycle = -1;
    for (size_t t = 0; t < scan.tests.size(); t++)
        if (InChainOf(scan.tests, int32_t(t), next.chosen)) *lastCycle = std::max(*lastCycle, scan.lastByTest[t]);
    return true;
}

int RunSim(SimArgs &a) {
    std::vector<NamedFile> inputs = PeripheralInputs(a.files), outputs = PeripheralOutputs(a.files);
    inputs.insert(inputs.begin(), {{"the project file", a.project}, {"the stimulus", a.stimulus}});
    outputs.insert(outputs.begin(), {{"--trace", a.trace}, {"--vcd", a.vcd}});
    if (!OutputsSpareInputs("sim", inputs, outputs)) return TOOL_BAD_INPUT;
    SimOptions options;
    options.skipPeripherals = a.skipPeripherals;
    SimProject p;
    if (int status = LoadSimProject(a.project, options, &p)) return status;
    Stimulus s;
    s.path = a.stimulus;
    LocatedError error;
    int32_t lastCycle = -1;
    StimulusScan scan;
    NextRow next;
    if (!a.stimulus.empty() && !OpenRunStimulus(a.stimulus, p.program, &s, &lastCycle, &error, &scan)) return TOOL_BAD_INPUT;
    if (!a.test.empty() && a.stimulus.empty()) {
        fprintf(stderr, "varnel sim: error: --test names a test of the stimulus, and there is none\n");
        return TOOL_BAD_INPUT;
    }
    if (!a.stimulus.empty() && !ChooseTest(a, s, scan, next, &lastCycle)) return TOOL_BAD_INPUT;
    SimMachine m;
    ResetMachine(m, p.program);
    if (!OpenPeripherals(m, a.files)) return TOOL_BAD_INPUT;
    SimOutputs o;
    int64_t cycles = a.cycles >= 0 ? a.cycles : lastCycle >= 0 ? int64_t(lastCycle) + 1 : 1;
    if (!OpenOutputs(a, p, cycles, &o)) {
        CloseOutputs(o);
        return TOOL_BAD_INPUT;
    }
    int status = RunCycles(p, m, s, a.cycles, lastCycle, next, o);
    bool written = CloseOutputs(o);
    written = ClosePeripherals(m, a.files) && written;
    written = SaveEeprom(m, a.files) && written;
    if (!written) return TOOL_BAD_INPUT;
    if (o.csv.path != "-" && status != TOOL_BAD_INPUT)
        printf("%d cycles simulated (%.2f s)\n", int(m.cycle), m.cycle * (FORCED_CYCLE_TIME / 1e6));
    return status;
}

void AddSimCommand(CLI::App &app, int &status) {
    auto args = std::make_shared<SimArgs>();
    CLI::App *cmd = app.add_subcommand("sim", "Run a ladder project on the PC, cycle by cycle, and write its trace");
    cmd->add_option("PROJECT", args->project, "The project file (.ld)")->required();
    cmd->add_option("--stimulus", args->stimulus, "Stimulus CSV: inputs, forces and expectations by cycle (docs/stimulus.md)");
    cmd->add_option("--cycles", args->cycles, "Run this many cycles in all (default: through the stimulus's last row, or 1)")
        ->check(CLI::Range(0, INT_MAX));
    cmd->add_option("--trace", args->trace, "Write the trace CSV here ('-': standard output, the default without --vcd)");
    cmd->add_option("--vcd", args->vcd, "Write the trace as a VCD file for waveform viewers such as GTKWave");
    cmd->add_option("--signals", args->signals, "Comma-separated names to trace (default: the whole I/O list)");
    cmd->add_option("--test", args->test,
                    "Run this named test of the stimulus (and the tests it continues); needed when it holds several");
    AddPeripheralOptions(cmd, args->files);
    cmd->add_flag("--force", args->force, "Write the trace even when it would pass 4 GB");
    cmd->add_flag("--skip-peripherals", args->skipPeripherals,
                  "Do as the C file does: READ_ADC, PERSIST and the UART and PWM elements do nothing");
    cmd->callback([args, &status] { status = RunSim(*args); });
}

}  // namespace

void AddSimCommands(CLI::App &app, int &status) {
    AddSimCommand(app, status);
    AddTestCommand(app, status);
    AddStepCommand(app, status);
}
