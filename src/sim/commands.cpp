// The sim subcommands of varnel, registered by the tool's main: `sim` runs a project for a
// stimulus (or a number of cycles) and writes its trace as CSV and VCD; `test` (test.cpp)
// checks stimuli with expectations; `step` (step.cpp) steps a machine from commands.
#include "sim/cli.h"
#include "base/shown.h"
#include "sim/trace.h"
#include "tool/commands.h"

#include <CLI/CLI.hpp>

#include <climits>
#include <unistd.h>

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

// A text output: standard output for "-", else a file; none for "".
struct OutFile {
    std::string path;
    FILE *f = nullptr;
    TextOut out;
};

bool OpenOut(OutFile &o, const std::string &path) {
    o.path = path;
    if (path.empty()) return true;
    o.f = path == "-" ? stdout : fopen(path.c_str(), "wb");
    if (!o.f) fprintf(stderr, "%s: error: cannot write the file\n", path.c_str());
    o.out.f = o.f;
    return o.f != nullptr;
}

bool CloseOut(OutFile &o) {
    if (!o.f) return true;
    bool ok = FlushText(o.out);
    if (o.f != stdout) ok = fclose(o.f) == 0 && ok;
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
    ok = CloseOut(o.vcdFile) && ok;
    return CloseTranscript(o.uart) && ok;
}

void ReportExpectation(const Stimulus &s, const Expectation &e) {
    PrintStimulusError(s, {{e.line, e.at}, "cycle " + std::to_string(e.cycle) + ": " + ExpectationText(e)});
}

// The stimulus's next row, read when the run has used the one before.
struct NextRow {
    StimulusRow row;
    bool waiting = false;  // row is read and its cycle not run yet
    bool ended = true;     // no more rows: the stimulus ended, or there is none
};

// Reads ahead one row when the run needs one; false after an error's report.
bool ReadAhead(Stimulus &s, NextRow &next) {
    if (next.waiting || next.ended) return true;
    LocatedError error;
    CsvRead read = NextStimulusRow(s, &next.row, &error);
    if (read == CSV_ERROR) PrintStimulusError(s, error);
    next.waiting = read == CSV_RECORD;
    next.ended = read == CSV_END;
    return read != CSV_ERROR;
}

// The cycles with the stimulus's rows and expectations, through `cycles` cycles (-1: through
// the stimulus's last row, at least one); TOOL_FAILED after a fault or a failed expectation.
int RunCycles(SimProject &p, SimMachine &m, Stimulus &s, int32_t cycles, SimOutputs &o) {
    int status = TOOL_OK;
    NextRow next;
    next.ended = !s.file;
    std::vector<Expectation> results;
    for (int32_t n = 0;; n++) {
        if (!ReadAhead(s, next)) return TOOL_BAD_INPUT;
        if (cycles >= 0 ? n >= cycles : n > 0 && next.ended) break;
        const StimulusRow *row = next.waiting && next.row.cycle == n ? &next.row : nullptr;
        if (row) ApplyRow(m, s, *row);
        if (!RunCycle(m)) {
            DrainUart(m, o.uart);
            PrintFault(p, m.fault);
            return TOOL_FAILED;
        }
        if (row) {
            results.clear();
            CheckRow(m, s, *row, &results);
            for (const Expectation &e : results) {
                if (e.passed) continue;
                ReportExpectation(s, e);
                status = TOOL_FAILED;
            }
            next.waiting = false;
        }
        WriteCycle(o, m, n);
        if (n == INT32_MAX) break;
    }
    return status;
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
    if (!a.stimulus.empty() && !OpenRunStimulus(a.stimulus, p.program, &s, &lastCycle, &error)) return TOOL_BAD_INPUT;
    SimMachine m;
    ResetMachine(m, p.program);
    if (!OpenPeripherals(m, a.files)) return TOOL_BAD_INPUT;
    SimOutputs o;
    int64_t cycles = a.cycles >= 0 ? a.cycles : lastCycle >= 0 ? int64_t(lastCycle) + 1 : 1;
    if (!OpenOutputs(a, p, cycles, &o)) {
        CloseOutputs(o);
        return TOOL_BAD_INPUT;
    }
    int status = RunCycles(p, m, s, a.cycles, o);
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
