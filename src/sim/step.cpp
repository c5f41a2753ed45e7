// `varnel step PROJECT.ld`: single-cycle stepping from commands on standard input, one per
// line, so it works interactively, from a script or through a pipe. After each cycle it
// prints the cycle number and the watched values that changed. A bad command is reported
// (as <stdin>:LINE: error: ...) and skipped; the exit status is then 2. A run-time fault
// ends the session with status 1.
#include "sim/cli.h"
#include "base/shown.h"
#include "base/tempfile.h"
#include "sim/trace.h"
#include "tool/commands.h"

#include <CLI/CLI.hpp>

#include <climits>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace {

using Words = std::vector<std::string>;

struct StepArgs {
    std::string project;
    PeripheralFiles files;
    bool skipPeripherals = false;
};

// The state one command leaves for the next. Command functions return no status: they report
// trouble through Refuse and end the session through done.
struct StepSession {
    SimProject *p = nullptr;
    std::vector<NamedFile> inputs;      // the files the session reads, which no trace may be
    SimMachine m;
    // Runs parallel to watchedShown: entry k of both belongs to the same variable, so anything
    // added to one needs a partner in the other.
    std::vector<SimSignal> watched;
    std::vector<int32_t> watchedShown;  // each watched value as last printed
    FILE *traceFile = nullptr;          // the trace command's file, or null
    StreamedFile traceOut;              // traceFile when it is no standard output, put in place at the close
    TextOut trace;
    UartTranscript uart;
    int32_t line = 0;     // of the command being run
    bool errors = false;  // a command was refused
    bool done = false;    // quit, or a fault
    bool faulted = false;
};

// Reports and carries on: the session continues with the next line, and the errors flag turns into
// TOOL_BAD_INPUT when RunStep returns. Text is escaped here, so callers pass it raw.
void Refuse(StepSession &s, const std::string &message) {
    fprintf(stderr, "<stdin>:%d: error: %s\n", int(s.line), ShownText(message).c_str());
    s.errors = true;
}

// The variable a name means, or a refusal.
bool Named(StepSession &s, const std::string &name, SimSignal *signal) {
    std::vector<SimSignal> one;
    std::string error;
    if (!SelectSignals(s.p->program, name, &one, &error)) {
        Refuse(s, error);
        return false;
    }
    *signal = one[0];
    return true;
}

// Shared by set and force, with NAME at w[1] and V at w[2]. The name is resolved first because the
// accepted values depend on the variable's kind.
bool NamedValue(StepSession &s, const Words &w, SimSignal *signal, int32_t *value) {
    if (!Named(s, w[1], signal)) return false;
    std::string why;
    if (!ParseVarValue(w[2], w[1], signal->var, value, &why)) {
        Refuse(s, why);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Commands

void StepCycles(StepSession &s, const Words &w) {
    long n = 1;
    if (w.size() == 2) {
        char *end = nullptr;
        n = strtol(w[1].c_str(), &end, 10);
        // strtol stops at the first character it cannot use, so '3x' leaves *end at 'x' and is
        // refused, as are 0 and negative counts.
        if (*end || n < 1 || n > INT_MAX) {
            Refuse(s, "'" + w[1] + "' is no number of cycles: write a whole number of at least 1");
            return;
        }
    }
    for (long i = 0; i < n; i++) {
        // Read before the run, so that the printed line and the trace row carry the number the
        // cycle started with.
        int32_t cycle = s.m.cycle;
        if (!RunCycle(s.m)) {
            // The transcript is still drained, and standard output flushed, before the fault is
            // reported. The faulting cycle gets no 'cycle' line and no trace row, and the rest of
            // N is dropped.
            DrainUart(s.m, s.uart);
            fflush(stdout);
            PrintFault(*s.p, s.m.fault);
            s.done = s.faulted = true;
            return;
        }
        DrainUart(s.m, s.uart);
        std::string line = "cycle " + std::to_string(cycle);
        for (size_t k = 0; k < s.watched.size(); k++) {
            int32_t v = VarValue(s.m, s.watched[k].var);
            // Values are compared with what was last printed. The first change adds a colon and
            // later ones a blank: 'cycle 7' becomes 'cycle 7: A=1', then 'cycle 7: A=1 B=3'.
            if (v == s.watchedShown[k]) continue;
            line += (line.find(':') == std::string::npos ? ": " : " ") + s.watched[k].name + "=" + ValueText(v);
            s.watchedShown[k] = v;
        }
        printf("%s\n", ShownText(line).c_str());
        if (s.traceFile) PutCsvRow(s.trace, s.m, cycle, s.p->program.ioList);
    }
}

void SetCommand(StepSession &s, const Words &w) {
    SimSignal signal;
    int32_t value;
    if (!NamedValue(s, w, &signal, &value)) return;
    if (signal.var.role == SVR_ANALOG_INPUT && (value < 0 || value > ADC_MAX_READING)) {
        Refuse(s, "'" + w[2] + "' is out of range for the analog input '" + w[1] + "': readings are 0 to 1023");
        return;
    }
    SetVariable(s.m, signal.var, value);
}

void ForceCommand(StepSession &s, const Words &w) {
    SimSignal signal;
    int32_t value;
    if (NamedValue(s, w, &signal, &value)) ForceVariable(s.m, signal.var, value);
}

void ReleaseCommand(StepSession &s, const Words &w) {
    SimSignal signal;
    if (!Named(s, w[1], &signal)) return;
    if (!IsForced(s.m, signal.var)) {
        Refuse(s, "'" + w[1] + "' is not forced");
        return;
    }
    ReleaseVariable(s.m, signal.var);
}

void ShowCommand(StepSession &s, const Words &w) {
    std::vector<SimSignal> signals = s.p->program.ioList;
    if (w.size() > 1) {
        // Names are collected before anything is printed, so one unknown name among several means
        // a refusal and no output.
        signals.clear();
        for (size_t i = 1; i < w.size(); i++) {
            SimSignal signal;
            if (!Named(s, w[i], &signal)) return;
            signals.push_back(signal);
        }
    }
    for (const SimSignal &signal : signals)
        printf("%s=%s%s\n", ShownText(signal.name).c_str(), ValueText(VarValue(s.m, signal.var)).c_str(),
               IsForced(s.m, signal.var) ? " (forced)" : "");
}

void WatchCommand(StepSession &s, const Words &w) {
    for (size_t i = 1; i < w.size(); i++) {
        SimSignal signal;
        // Names before an unknown one stay watched, unlike in show, which then prints nothing.
        if (!Named(s, w[i], &signal)) return;
        bool already = false;
        for (const SimSignal &k : s.watched) already |= k.name == signal.name;
        if (already) continue;
        s.watched.push_back(signal);
        // The present value counts as shown although it is not printed: if A is 1 now, the first
        // report comes when a cycle ends with A at something else.
        s.watchedShown.push_back(VarValue(s.m, signal.var));
    }
}

bool CloseTrace(StepSession &s) {
    if (!s.traceFile) return true;
    // Pending text goes out before the flush and the error check, so a late write failure is
    // noticed. CloseStreamed runs even after a failure and is told of it; standard output stays
    // open because the session still prints to it.
    bool ok = FlushText(s.trace);
    if (s.traceFile != stdout) ok = CloseStreamed(s.traceOut, ok && fflush(s.traceFile) == 0 && !ferror(s.traceFile));
    else ok = fflush(stdout) == 0 && ok;
    s.traceFile = nullptr;
    if (!ok) fprintf(stderr, "error: cannot write the trace file\n");
    return ok;
}

void TraceCommand(StepSession &s, const Words &w) {
    std::string refusal = OutputOverInput("step", s.inputs, {{"trace", w[1]}});
    if (!refusal.empty()) {
        // OutputOverInput's text brings its own 'error: ' prefix, seven characters long, which is
        // cut because Refuse prints one.
        Refuse(s, refusal.substr(refusal.find("error: ") + 7));
        return;
    }
    // The earlier trace ends before the new file is opened, because both use s.traceOut. A failure
    // to finish it marks the session but does not keep the new trace from starting.
    if (!CloseTrace(s)) s.errors = true;
    FILE *f = w[1] == "-" ? stdout : OpenStreamed(w[1], &s.traceOut) == SO_OPENED ? s.traceOut.f : nullptr;
    if (!f) {
        Refuse(s, "cannot write the trace file '" + w[1] + "'");
        return;
    }
    s.traceFile = f;
    s.trace = TextOut{};
    s.trace.f = f;
    PutCsvHeader(s.trace, s.p->program.ioList);
}

void QuitCommand(StepSession &s, const Words &) { s.done = true; }

// Declared ahead because the table names HelpCommand, which in turn walks the table.
void HelpCommand(StepSession &s, const Words &);

struct StepCommandInfo {
    const char *name;
    size_t minWords, maxWords;  // counting the command's own word; 0: any number
    const char *usage;
    // Called by RunCommand after the word count has been checked against minWords and maxWords,
    // which is why the command functions index w[1] and w[2] without a test of their own.
    void (*run)(StepSession &, const Words &);
    const char *help;
};

const StepCommandInfo StepCommands[] = {
    {"step", 1, 2, "step [N]", StepCycles, "run one cycle, or N; print each cycle's watched changes"},
    {"set", 3, 3, "set NAME V", SetCommand, "set a variable (an input's level) before the next cycle"},
    {"force", 3, 3, "force NAME V", ForceCommand, "force a variable before and after every scan"},
    {"release", 2, 2, "release NAME", ReleaseCommand, "end a force"},
    {"show", 1, 0, "show [NAMES]", ShowCommand, "print values (default: the whole I/O list)"},
    {"watch", 2, 0, "watch NAMES", WatchCommand, "print these values after each cycle when they change"},
    {"trace", 2, 2, "trace FILE", TraceCommand, "write a CSV trace of the I/O list from the next cycle on"},
    {"quit", 1, 1, "quit", QuitCommand, "end the session"},
    {"help", 1, 1, "help", HelpCommand, "list the commands"},
};

void HelpCommand(StepSession &, const Words &) {
    for (const StepCommandInfo &c : StepCommands) printf("  %-14s %s\n", c.usage, c.help);
}

void RunCommand(StepSession &s, const Words &w) {
    for (const StepCommandInfo &c : StepCommands) {
        if (w[0] != c.name) continue;
        if (w.size() < c.minWords || (c.maxWords && w.size() > c.maxWords)) {
            Refuse(s, std::string("usage: ") + c.usage);
            return;
        }
        c.run(s, w);
        return;
    }
    std::vector<std::string> names;
    for (const StepCommandInfo &c : StepCommands) names.push_back(c.name);
    std::string near = NearestName(names, w[0]);
    Refuse(s, "unknown command '" + w[0] + "'" +
                  (near.empty() ? "; 'help' lists the commands" : "; did you mean '" + near + "'?"));
}

Words SplitWords(const std::string &line) {
    // Knows no quoting, so a file name with a blank in it arrives as two words.
    std::istringstream in(line);
    Words words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

int RunStep(StepArgs &a) {
    std::vector<NamedFile> inputs = PeripheralInputs(a.files);
    inputs.insert(inputs.begin(), {"the project file", a.project});
    if (!OutputsSpareInputs("step", inputs, PeripheralOutputs(a.files))) return TOOL_BAD_INPUT;
    SimOptions options;
    options.skipPeripherals = a.skipPeripherals;
    SimProject p;
    if (int status = LoadSimProject(a.project, options, &p)) return status;
    StepSession s;
    s.p = &p;
    s.inputs = inputs;
    ResetMachine(s.m, p.program);
    if (!OpenPeripherals(s.m, a.files) || !OpenTranscript(s.uart, a.files, false)) return TOOL_BAD_INPUT;
    bool prompt = isatty(0) && isatty(1);
    std::string line;
    while (!s.done) {
        if (prompt) printf("> ");
        // Flushed before each wait for input, so that a program driving the session through pipes
        // sees the last command's output before it must send the next.
        fflush(stdout);
        if (!std::getline(std::cin, line)) break;
        // Blank and '#' lines are counted too, which keeps the number in error messages equal to
        // the line in the script.
        s.line++;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Words w = SplitWords(line);
        if (w.empty() || w[0][0] == '#') continue;
        RunCommand(s, w);
    }
    fflush(stdout);
    // The call stands left of && in the lines below, so a failure does not stop the later files
    // from being closed and the EEPROM from being saved.
    bool written = CloseTrace(s);
    written = CloseTranscript(s.uart) && written;
    written = ClosePeripherals(s.m, a.files) && written;
    written = SaveEeprom(s.m, a.files) && written;
    if (s.faulted) return TOOL_FAILED;
    return s.errors || !written ? TOOL_BAD_INPUT : TOOL_OK;
}

}  // namespace

void AddStepCommand(CLI::App &app, int &status) {
    // CLI11 runs the callback during parsing, after this function has returned. The callback's
    // copy of the shared pointer keeps the option targets alive until then; status is held by
    // reference and must outlive the parse.
    auto args = std::make_shared<StepArgs>();
    CLI::App *cmd = app.add_subcommand("step", "Step a ladder project cycle by cycle from commands on standard input ('help' lists them)");
    cmd->add_option("PROJECT", args->project, "The project file (.ld)")->required();
    cmd->footer("Exit status after quit or the end of the input: 0 when every command was carried out, 2 when any "
                "was refused (each is reported as <stdin>:LINE: error: ... and skipped), 1 when a run-time fault "
                "ended the session.");
    AddPeripheralOptions(cmd, args->files);
    cmd->add_flag("--skip-peripherals", args->skipPeripherals,
                  "Do as the C file does: READ_ADC, PERSIST and the UART and PWM elements do nothing");
    cmd->callback([args, &status] { status = RunStep(*args); });
}
