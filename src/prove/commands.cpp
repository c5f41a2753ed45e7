// `varnel prove PROJECT.ld PROPS.txt`: loads the project into the simulator's program, reads
// the properties, proves or refutes each goal, replays every counterexample on the simulator
// before it reports it, and prints one verdict a goal at its place (docs/prove.md). Exit 0
// when every property is proved or holds to the depth, 1 when one fails or stays unknown (or
// a counterexample is not confirmed), 2 on bad usage or input.
#include "base/shown.h"
#include "base/tempfile.h"
#include "prove/replay.h"
#include "sim/cli.h"
#include "tool/commands.h"
#include "tool/outputs.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

struct ProveArgs {
    std::string project;
    std::string props;
    int32_t depth = 20;
    double timeout = 60;
    std::string counterexample;
    bool faults = false;
    bool noInduction = false;
    bool stats = false;
};

// "FILE:LINE:COL: error: text" with the line and a caret under the token, the line shown as
// every report shows one (control characters escaped, a long line as an excerpt).
void PrintPropError(const PropFile &file, const PropError &error) {
    std::string where = file.path + ":";
    if (error.line > 0) where += std::to_string(error.line) + ":" + std::to_string(error.column) + ":";
    fprintf(stderr, "%s error: %s\n", ShownText(where).c_str(), ShownText(error.message).c_str());
    if (error.line <= 0 || size_t(error.line) > file.lines.size()) return;
    SourceExcerpt shown = ExcerptAt(file.lines[size_t(error.line - 1)], std::max<int32_t>(error.column, 1));
    shown.caret.resize(shown.caret.find('^') + 1);  // a token has no word to underline
    fprintf(stderr, "%5d | %s\n%5s | %s\n", int(error.line), shown.line.c_str(), "", shown.caret.c_str());
}

// Why the counterexample may not be written at its path, or "" when it may: prove replaces
// only a counterexample it wrote before (its first line says so).
std::string Refusal(const ProveArgs &a) {
    const fs::path path = a.counterexample;
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    if (!fs::exists(st)) return "";
    if (!fs::is_regular_file(st)) return "it is there and is not a regular file";
    std::ifstream in(path, std::ios::binary);
    std::string first;
    std::getline(in, first);
    if (first.compare(0, strlen(COUNTEREXAMPLE_MARK), COUNTEREXAMPLE_MARK) != 0)
        return "it is there and varnel prove did not write it";
    return "";
}

struct Run {
    const ProveArgs &args;
    SimProject &sim;
    const PropFile &props;
    const ProveModel &model;
    bool written = false;  // the counterexample file holds one
    int failed = 0, proved = 0, held = 0, unknown = 0, warnings = 0;
};

// Where the goal stands and what it says, as "props.txt:3:1: never both".
std::string Subject(const Run &r, const Goal &g) {
    if (g.kind == GK_PROPERTY) {
        const PropLine &p = r.props.props[size_t(g.index)];
        return r.props.path + ":" + std::to_string(p.line) + ":" + std::to_string(p.column) + ": " + PropTitle(p);
    }
    const FaultSite &s = r.model.sites[size_t(g.index)];
    std::string where = r.sim.project.path + ":" + std::to_string(s.place.line) + ":" + std::to_string(s.place.column) + ": ";
    return where + (g.kind == GK_DIVISION ? "no division by zero in " : "no wrap round in ") + s.element;
}

std::string Stats(const ProveArgs &a, const Verdict &v) {
    if (!a.stats) return "";
    char text[96];
    snprintf(text, sizeof text, " (%.3f s", v.seconds);
    std::string s = text;
    if (v.kind == VK_PROVED) s += ", " + std::to_string(v.scans) + "-induction, " + std::to_string(v.invariants) + " invariants";
    return s + ")";
}

// The counterexample, replayed; false (after a report) when the simulator does not confirm it.
bool ReportCounterexample(Run &r, const Goal &g, const Verdict &v, const std::string &subject) {
    std::string csv = CounterexampleCsv(r.model, r.props, g, v.cex, subject);
    std::string why;
    if (!ReplayCounterexample(r.model, r.props, g, v.cex, csv, &why)) {
        fprintf(stderr, "%s: internal error: the simulator does not confirm the counterexample (%s); please report it\n",
                subject.c_str(), why.c_str());
        return false;
    }
    if (!r.args.counterexample.empty() && !r.written) {
        if (!ReplaceFileWhole(r.args.counterexample, csv)) {
            fprintf(stderr, "%s: error: cannot write the counterexample: %s\n", r.args.counterexample.c_str(), strerror(errno));
            return false;
        }
        r.written = true;
        printf("  counterexample (replayed by the simulator): %s\n", r.args.counterexample.c_str());
        return true;
    }
    printf("  counterexample (replayed by the simulator):\n");
    for (size_t start = 0; start < csv.size();) {
        size_t end = csv.find('\n', start);
        printf("    %s\n", csv.substr(start, end - start).c_str());
        start = end + 1;
    }
    return true;
}

// One goal's verdict line; false when a counterexample was not confirmed.
bool Report(Run &r, const Goal &g, const Verdict &v) {
    std::string subject = Subject(r, g);
    bool warning = g.kind == GK_WRAP;
    switch (v.kind) {
    case VK_PROVED:
        r.proved++;
        printf("%s: proved%s\n", subject.c_str(), Stats(r.args, v).c_str());
        return true;
    case VK_HOLDS:
        r.held++;
        printf("%s: holds for %d scans%s\n", subject.c_str(), int(v.scans), Stats(r.args, v).c_str());
        return true;
    case VK_UNKNOWN:
        r.unknown++;
        printf("%s: unknown: the time ran out; holds for %d scans%s\n", subject.c_str(), int(v.scans), Stats(r.args, v).c_str());
        return true;
    case VK_FAILS:
        (warning ? r.warnings : r.failed)++;
        printf("%s: %sfails after %d scan%s%s\n", subject.c_str(), warning ? "warning: " : "", int(v.scans),
               v.scans == 1 ? "" : "s", Stats(r.args, v).c_str());
        return ReportCounterexample(r, g, v, subject);
    }
    InternalError(__LINE__, "prove");
}

#if defined(__SANITIZE_ADDRESS__)
#define VARNEL_FREE_AT_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNEL_FREE_AT_EXIT 1
#endif
#endif

// Freeing the solver's terms one by one takes longer than the proofs on a big program (5 s
// after 7 s of proving at 1 000 elements), and the process ends right after the verdicts, so
// the prover is left to the operating system, as compilers leave their trees. Builds with
// AddressSanitizer free it, so their leak check stays exact.
void LeaveToExit(std::unique_ptr<Prover> prover) {
#ifdef VARNEL_FREE_AT_EXIT
    prover.reset();
#else
    (void)prover.release();
#endif
}

int RunProve(const ProveArgs &a) {
    if (!OutputsSpareInputs("prove", {{"the project", a.project}, {"the properties", a.props}},
                            {{"--counterexample", a.counterexample}}))
        return TOOL_BAD_INPUT;
    if (!a.counterexample.empty()) {
        std::string refusal = Refusal(a);
        if (!refusal.empty()) {
            fprintf(stderr, "%s: error: will not write the counterexample there: %s\n", a.counterexample.c_str(), refusal.c_str());
            return TOOL_BAD_INPUT;
        }
    }
    SimProject sim;
    if (int status = LoadSimProject(a.project, SimOptions{}, &sim)) return status;
    PropFile props;
    PropError error;
    if (!ReadPropsFile(a.props, sim.program, &props, &error)) {
        PrintPropError(props, error);
        return TOOL_BAD_INPUT;
    }
    ProveModel model;
    SourcePlace place;
    std::string why;
    if (!BuildProveModel(*sim.project.c, sim.program, &model, &place, &why)) {
        PrintDiagnostic(stderr, sim.project, RK_ERROR, place, why);
        return TOOL_BAD_INPUT;
    }
    ProveOptions options;
    options.depth = a.depth;
    options.timeout = a.timeout;
    options.induction = !a.noInduction;
    std::unique_ptr<Prover> prover = std::make_unique<Prover>(model, props, options);
    Run r{a, sim, props, model};
    bool confirmed = true;
    for (const Goal &g : GoalsOf(model, props, a.faults)) {
        confirmed = Report(r, g, prover->Check(g)) && confirmed;
        fflush(stdout);  // a verdict is shown as soon as it is known
    }
    printf("%d proved, %d held, %d failed, %d unknown", r.proved, r.held, r.failed, r.unknown);
    if (a.faults) printf(", %d warnings", r.warnings);
    printf("\n");
    LeaveToExit(std::move(prover));
    return confirmed && r.failed == 0 && r.unknown == 0 ? TOOL_OK : TOOL_FAILED;
}

}  // namespace

void AddProveCommand(CLI::App &app, int &status) {
    auto args = std::make_shared<ProveArgs>();
    CLI::App *cmd = app.add_subcommand("prove", "Prove properties of a ladder project for every input sequence, or refute them with a counterexample");
    cmd->add_option("PROJECT", args->project, "The project file (.ld)")->required();
    cmd->add_option("PROPS", args->props, "The properties, one a line (docs/prove.md)")->required();
    cmd->add_option("--depth", args->depth, "Scans of bounded model checking (default 20)")->check(CLI::Range(1, 100000));
    cmd->add_option("--timeout", args->timeout, "Seconds allowed for each property (default 60)")->check(CLI::Range(0.001, 1e6));
    cmd->add_option("--counterexample", args->counterexample, "Write the first counterexample here as a stimulus CSV");
    cmd->add_flag("--faults", args->faults, "Also check that no division by zero is reachable and no result wraps round");
    cmd->add_flag("--no-induction", args->noInduction, "Bounded model checking only: never 'proved'");
    cmd->add_flag("--stats", args->stats, "Show each goal's time and how it was proved");
    cmd->callback([args, &status] {
        try {
            status = RunProve(*args);
        } catch (const z3::exception &e) {
            fprintf(stderr, "varnel: internal error in the solver: %s; please report it\n", e.msg());
            status = TOOL_FAILED;
        }
    });
}
