// `varnel draw PROJECT.ld -o FILE.svg|FILE.html [--trace TRACE.csv] [--cycle N]`: the ladder
// as a standalone SVG picture or a self-contained HTML page; with a trace of a run, the power
// flow at a cycle and a timing diagram of the trace. Diagnostics go to standard error; a
// one-line summary of what was written goes to standard output.
#include "compile/compile.h"
#include "draw/forms.h"
#include "draw/markup.h"
#include "draw/layout.h"
#include "draw/page.h"
#include "draw/replay.h"
#include "draw/svg.h"
#include "draw/timing.h"
#include "tool/commands.h"
#include "tool/project.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <memory>
#include <sys/stat.h>

namespace {

struct DrawArgs {
    std::string project;
    std::string output;
    std::string trace;
    int32_t cycle = -1;
    bool cycleGiven = false;
};

enum OutputForm { OUT_SVG, OUT_HTML, OUT_UNKNOWN };

bool EndsWith(const std::string &text, const char *end) {
    std::string e = end;
    return text.size() >= e.size() && text.compare(text.size() - e.size(), e.size(), e) == 0;
}

OutputForm FormOf(const std::string &path) {
    if (EndsWith(path, ".svg")) return OUT_SVG;
    if (EndsWith(path, ".html") || EndsWith(path, ".htm")) return OUT_HTML;
    return OUT_UNKNOWN;
}

bool SameFile(const std::string &a, const std::string &b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string BaseName(const std::string &path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes through a temporary file beside the target, so a failed write leaves no half file.
bool WriteWhole(const std::string &path, const std::string &text) {
    std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << text;
        out.close();
        if (!out) {
            remove(temporary.c_str());
            return false;
        }
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        remove(temporary.c_str());
        return false;
    }
    return true;
}

// A run to show: the trace, its replay and the frame of the chosen cycle.
struct RunView {
    Trace trace;
    Replay replay;
    size_t shown = 0;  // index of the frame shown first
    std::vector<bool> isBit;
};

// The lines of a text file, for located diagnostics; false when it cannot be read.
bool ReadText(const std::string &path, std::string &text, ToolProject &where) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    where.path = path;
    std::string line;
    for (char ch : text) {
        if (ch != '\n') line += ch;
        else {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            where.lines.push_back(line);
            line.clear();
        }
    }
    if (!line.empty()) where.lines.push_back(line);
    return true;
}

// The variables whose values the drawing shows beside its coils and boxes.
std::vector<ShownVariable> ShownVariables(const LadderLayout &layout) {
    std::vector<ShownVariable> shown;
    std::set<std::pair<std::string, bool>> seen;
    for (const PlacedElement &e : layout.elements) {
        ElementText t = DescribeElement(e.kind, e.leaf);
        if (!t.value.empty() && seen.insert({t.value, t.valueIsBit}).second) shown.push_back({t.value, t.valueIsBit});
    }
    return shown;
}

// Reports what the replay found; false (with the exit status) when there is nothing to show.
bool ReportReplay(const DrawArgs &args, const ToolProject &project, const ToolProject &where, RunView &run,
                  int &status) {
    const Replay &replay = run.replay;
    if (!replay.error.empty()) {
        // The header cell of the signal, when the error is about one.
        int32_t column = int32_t(strlen("cycle,")) + 1;
        for (int32_t i = 0; i < replay.badSignal; i++) column += int32_t(run.trace.signals[size_t(i)].size()) + 1;
        if (replay.badSignal >= 0) PrintDiagnostic(stderr, where, RK_ERROR, {1, column}, replay.error);
        else PrintDiagnostic(stderr, project, RK_ERROR, {}, replay.error);
        return false;
    }
    const std::vector<RunFrame> &frames = replay.frames;
    if (replay.faulted)
        PrintDiagnostic(stderr, project, frames.empty() ? RK_ERROR : RK_WARNING, replay.fault.place,
                        replay.fault.message + (frames.empty() ? "" : "; the run view ends before it"));
    if (frames.empty()) {
        status = TOOL_FAILED;
        return false;
    }
    if (replay.differingCycles > 0)
        fprintf(stderr, "%s: warning: in %d cycles, from cycle %d on ('%s'), the trace holds values the replay of "
                        "its inputs does not give (forced variables or peripherals); the power shown is the replay's\n",
                args.trace.c_str(), int(replay.differingCycles), int(replay.firstDifference),
                replay.differingSignal.c_str());
    if (!args.cycleGiven) return true;
    while (run.shown < frames.size() && frames[run.shown].cycle != args.cycle) run.shown++;
    if (run.shown < frames.size()) return true;
    fprintf(stderr, "varnel draw: error: --cycle %d: the run has the cycles %d to %d\n", int(args.cycle),
            int(frames.front().cycle), int(frames.back().cycle));
    return false;
}

// Reads and replays the trace; false after a reported error.
bool LoadRun(const DrawArgs &args, ToolProject &project, const LadderLayout &layout, RunView &run, int &status) {
    status = TOOL_BAD_INPUT;
    std::string text;
    ToolProject where;
    if (!ReadText(args.trace, text, where)) {
        fprintf(stderr, "%s: error: cannot open the trace\n", args.trace.c_str());
        return false;
    }
    LocatedError error;
    if (!ParseTrace(text, run.trace, error)) {
        PrintDiagnostic(stderr, where, RK_ERROR, error.place, error.message);
        return false;
    }
    if (!GenerateToolCode(project)) return false;
    run.replay = ReplayTrace(*project.c, run.trace, ShownVariables(layout));
    run.isBit = run.replay.isBit;
    if (!ReportReplay(args, project, where, run, status)) return false;
    status = TOOL_OK;
    return true;
}

// Four nodes to a hexadecimal digit, leaves first, then rungs: node n is bit n % 4 of digit
// n / 4, as the page's script reads it.
std::string PowerDigits(const RunFrame &frame) {
    std::vector<uint8_t> all = frame.leaves;
    all.insert(all.end(), frame.rungs.begin(), frame.rungs.end());
    std::string digits((all.size() + 3) / 4, '0');
    for (size_t n = 0; n < all.size(); n++) {
        if (!all[n]) continue;
        int d = digits[n / 4] <= '9' ? digits[n / 4] - '0' : digits[n / 4] - 'a' + 10;
        d |= 1 << (n % 4);
        digits[n / 4] = "0123456789abcdef"[d];
    }
    return digits;
}

// The run view's data for the page's script, with <, > and & escaped so the text can stand
// inside the page's script whatever the names hold.
std::string RunJson(const RunView &run) {
    nlohmann::json j;
    j["cycles"] = nlohmann::json::array();
    j["power"] = nlohmann::json::array();
    const std::vector<RunFrame> &frames = run.replay.frames;
    for (const RunFrame &f : frames) {
        j["cycles"].push_back(f.cycle);
        j["power"].push_back(PowerDigits(f));
    }
    // One series per shown variable, under the key its drawing's data-v names.
    nlohmann::json values = nlohmann::json::object();
    const std::vector<ShownVariable> &shown = run.replay.shown;
    for (size_t i = 0; i < shown.size(); i++) {
        std::vector<int32_t> series;
        for (const RunFrame &f : frames) series.push_back(f.values[i]);
        values[(shown[i].isBit ? "b:" : "i:") + CleanText(shown[i].name)] = series;
    }
    j["values"] = values;
    j["leaves"] = run.replay.frames.front().leaves.size();  // the rungs' nodes follow the leaves
    j["first"] = run.replay.frames[run.shown].cycle;
    j["seconds"] = FORCED_CYCLE_TIME / 1e6;
    std::string text = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), out;
    for (char ch : text) {
        if (ch == '<') out += "\\u003c";
        else if (ch == '>') out += "\\u003e";
        else if (ch == '&') out += "\\u0026";
        else out += ch;
    }
    return out;
}

// The SVG of a run: the ladder at the chosen cycle above the timing diagram.
std::string RunSvg(const RunView &run, const LadderLayout &layout) {
    SvgOptions ladder;
    ladder.frame = &run.replay.frames[run.shown];
    ladder.shown = &run.replay.shown;
    TimingOptions timing;
    timing.isBit = run.isBit;
    timing.cursorCycle = ladder.frame->cycle;
    timing.y = LadderSvgHeight(layout);
    int width = std::max(LadderSvgWidth(layout), TimingSvgWidth(run.trace));
    int height = timing.y + TimingSvgHeight(run.trace, timing);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\">\n" + LadderSvg(layout, ladder) + TimingSvg(run.trace, timing) + "</svg>\n";
}

int RunDraw(const DrawArgs &args) {
    OutputForm form = FormOf(args.output);
    if (form == OUT_UNKNOWN) {
        fprintf(stderr, "%s: error: the output file must end in .svg or .html\n", args.output.c_str());
        return TOOL_BAD_INPUT;
    }
    if (args.cycleGiven && args.trace.empty()) {
        fprintf(stderr, "varnel draw: error: --cycle needs --trace: the cycle of which run?\n");
        return TOOL_BAD_INPUT;
    }
    if (SameFile(args.project, args.output)) {
        fprintf(stderr, "%s: error: the output would overwrite the project file\n", args.output.c_str());
        return TOOL_BAD_INPUT;
    }
    ToolProject project;
    if (!LoadToolProject(args.project, project)) return TOOL_BAD_INPUT;
    LadderLayout layout = LayOutProgram(project.c->prog);
    RunView run;
    bool withRun = !args.trace.empty();
    int status = TOOL_OK;
    if (withRun && !LoadRun(args, project, layout, run, status)) return status;
    std::string text;
    if (form == OUT_SVG) {
        text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" +
               (withRun ? RunSvg(run, layout) : LadderSvg(layout, SvgOptions{}));
    } else {
        PageContent page;
        page.title = BaseName(args.project);
        page.layout = &layout;
        if (withRun) {
            page.runJson = RunJson(run);
            TimingOptions timing;
            timing.isBit = run.isBit;
            timing.cursorCycle = run.replay.frames[run.shown].cycle;
            page.timingSvg = TimingSvg(run.trace, timing);
        }
        text = LadderPage(page);
    }
    if (!WriteWhole(args.output, text)) {
        fprintf(stderr, "%s: error: cannot write the file\n", args.output.c_str());
        return TOOL_BAD_INPUT;
    }
    printf("%s: %zu rungs, %zu elements", args.output.c_str(), layout.rungs.size(), layout.elements.size());
    if (withRun) printf(", cycles %d to %d", int(run.replay.frames.front().cycle), int(run.replay.frames.back().cycle));
    printf("\n");
    return TOOL_OK;
}

}  // namespace

void AddDrawCommand(CLI::App &app, int &status) {
    CLI::App *draw = app.add_subcommand(
        "draw", "Draw the ladder as an SVG picture or a self-contained HTML page; with a trace "
                "of `varnel sim --trace`, the power flow at a cycle and a timing diagram");
    auto args = std::make_shared<DrawArgs>();
    draw->add_option("PROJECT", args->project, "the project file (.ld)")->required();
    draw->add_option("-o,--output", args->output, "the file to write: FILE.svg or FILE.html")->required();
    draw->add_option("--trace", args->trace, "a trace of a run (CSV from varnel sim --trace)");
    draw->add_option("--cycle", args->cycle, "the cycle of the trace to show (default: its first)")
        ->check(CLI::NonNegativeNumber);
    draw->callback([args, &status, draw] {
        args->cycleGiven = draw->count("--cycle") > 0;
        status = RunDraw(*args);
    });
}
