// `varnel draw PROJECT.ld -o FILE.svg|FILE.html [--trace TRACE.csv] [--cycle N]`: the ladder
// as a standalone SVG picture or a self-contained HTML page; with a trace of a run, the power
// flow at a cycle and a timing diagram of the trace. Diagnostics go to standard error; a
// one-line summary of what was written goes to standard output.
#include "base/shown.h"
#include "base/tempfile.h"
#include "compile/compile.h"
#include "draw/forms.h"
#include "draw/layout.h"
#include "draw/markup.h"
#include "draw/page.h"
#include "draw/replay.h"
#include "draw/svg.h"
#include "draw/timing.h"
#include "sim/coverage.h"
#include "tool/commands.h"
#include "tool/outputs.h"
#include "tool/project.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <unordered_set>

namespace {

struct DrawArgs {
    std::string project;
    std::string output;
    std::string trace;
    std::string coverage;  // an lcov tracefile of the project's tests
    int32_t cycle = -1;
    bool cycleGiven = false;
    int32_t from = -1, to = -1;  // the run view's window of cycles; -1: not given
};

// The run view shows at most this many cycles unless --to says otherwise, and fewer for a
// large program, so that its frames (a byte a node each) stay within RUN_VIEW_NODE_BUDGET:
// a page a browser opens.
constexpr int32_t RUN_VIEW_CYCLES = 10000;
constexpr int64_t RUN_VIEW_NODE_BUDGET = int64_t(64) << 20;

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

std::string BaseName(const std::string &path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A run to show: the window of the trace, its replay and the frame of the chosen cycle.
struct RunView {
    Trace trace;         // the rows of the window
    Replay replay;
    size_t shown = 0;    // index of the frame shown first
    std::vector<bool> isBit;
    int32_t from = 0, to = 0;  // the window asked for
    bool capped = false;       // the window is the default cap's, and the trace goes on after it
};

// Prints a trace's error at its place, with the record it is in.
void ShowTraceError(const std::string &path, const TraceReader &reader, const LocatedError &error, ToolProject &where) {
    where.path = path;
    std::vector<std::string> lines(size_t(std::max(0, reader.record.line - 1)));
    lines.insert(lines.end(), reader.record.lines.begin(), reader.record.lines.end());
    where.lines = JoinSourceLines(lines);
    PrintDiagnostic(stderr, where, RK_ERROR, error.place, error.message);
}

// The column of the header's cell of signal i (after "cycle"), as the header's line has it.
int32_t HeaderColumn(const ToolProject &where, int32_t signal) {
    if (where.lines.empty()) return 0;
    std::istringstream in{std::string(where.lines[0])};
    CsvSource source = OpenCsv(in, CsvDialect{});
    CsvRecord record;
    LocatedError error;
    if (ReadRecord(source, &record, &error) != CSV_RECORD || size_t(signal) + 1 >= record.cells.size()) return 0;
    return record.cells[size_t(signal) + 1].place.column;
}

// The variables whose values the drawing shows beside its coils and boxes, each once. Which
// are listed already is marked by the name's id in the code's names (the rung compiler
// interned every operand), and only a name the code lacks is kept in a set.
std::vector<ShownVariable> ShownVariables(const LadderLayout &layout, const NameTable &names) {
    std::vector<ShownVariable> shown;
    std::vector<uint8_t> seenIds(NameCount(names));  // bit 1 as a bit, bit 2 as an integer
    std::unordered_set<std::string_view> seen[2];     // by isBit; the names are the elements'
    for (const PlacedElement &e : layout.elements) {
        ElementValue v = ValueOfElement(e.kind, e.leaf);
        if (v.name.empty()) continue;
        NameId id = FindName(names, v.name);
        uint8_t mark = v.isBit ? 1 : 2;
        bool first = id > 0 ? !(seenIds[size_t(id)] & mark) : seen[v.isBit].insert(v.name).second;
        if (id > 0) seenIds[size_t(id)] |= mark;
        if (first) shown.push_back({std::string(v.name), v.isBit});
    }
    return shown;
}

// "the input Xa" or "the inputs Xa, Xb"
std::string InputsText(const std::vector<std::string> &names) {
    std::string text = names.size() == 1 ? "the input " : "the inputs ";
    for (size_t i = 0; i < names.size(); i++) text += (i ? ", " : "") + names[i];
    return text;
}

// Reports what the replay found; false (with the exit status) when there is nothing to show.
bool ReportReplay(const DrawArgs &args, const ToolProject &project, const ToolProject &where, RunView &run,
                  int &status) {
    const Replay &replay = run.replay;
    if (!replay.missingInputs.empty()) {
        fprintf(stderr, "%s: error: the trace has no column for %s, so the run cannot be replayed (a trace "
                        "written with --signals holds only those signals); write a full trace with "
                        "`varnel sim %s --stimulus STIMULUS.csv --trace %s`, without --signals\n",
                args.trace.c_str(), ShownText(InputsText(replay.missingInputs)).c_str(), args.project.c_str(),
                args.trace.c_str());
        return false;
    }
    if (!replay.error.empty()) {
        if (replay.badSignal >= 0)
            PrintDiagnostic(stderr, where, RK_ERROR, {1, HeaderColumn(where, replay.badSignal)}, replay.error);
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
    if (replay.differingCycles > 0) {
        std::string when = replay.differingCycles == 1
                               ? "in cycle " + std::to_string(replay.firstDifference)
                               : "in " + std::to_string(replay.differingCycles) + " cycles, from cycle " +
                                     std::to_string(replay.firstDifference) + " on";
        fprintf(stderr, "%s: warning: %s, '%s' in the trace is not what the replay of the trace's inputs gives: "
                        "%s; the power shown is the replay's\n",
                ShownText(args.trace).c_str(), when.c_str(), ShownText(replay.differingSignal).c_str(),
                replay.differingCause.c_str());
    }
    if (!args.cycleGiven) return true;
    while (run.shown < frames.size() && frames[run.shown].cycle != args.cycle) run.shown++;
    if (run.shown < frames.size()) return true;
    bool windowed = run.capped || run.from > 0 || args.to >= 0;
    fprintf(stderr, "varnel draw: error: --cycle %d: the run has the cycles %d to %d%s\n", int(args.cycle),
            int(frames.front().cycle), int(frames.back().cycle),
            windowed ? " in its view (--from and --to choose others)" : "");
    return false;
}

// The window of cycles the run view shows, from the options and the program's size.
void ChooseWindow(const DrawArgs &args, const LadderLayout &layout, RunView &run) {
    int64_t nodes = int64_t(layout.elements.size() + layout.rungs.size()) + 1;
    int32_t cap = int32_t(std::max<int64_t>(1, std::min<int64_t>(RUN_VIEW_CYCLES, RUN_VIEW_NODE_BUDGET / nodes)));
    run.from = args.from >= 0 ? args.from : 0;
    if (args.from < 0 && args.to < 0 && args.cycleGiven && args.cycle >= cap) run.from = args.cycle;
    run.to = args.to >= 0 ? args.to : int32_t(std::min<int64_t>(INT32_MAX, int64_t(run.from) + cap - 1));
    run.capped = args.to < 0;
}

// Reads and replays the trace through the window's last cycle; false after a reported error.
bool LoadRun(const DrawArgs &args, ToolProject &project, const LadderLayout &layout, RunView &run, int &status) {
    status = TOOL_BAD_INPUT;
    ToolProject where;
    TraceReader reader;
    LocatedError error;
    ChooseWindow(args, layout, run);
    if (!OpenTrace(reader, args.trace, &error)) {
        if (!reader.file) fprintf(stderr, "%s: error: cannot open the trace\n", args.trace.c_str());
        else ShowTraceError(args.trace, reader, error, where);
        return false;
    }
    run.trace.signals = reader.signals;
    if (!GenerateToolCode(project)) return false;
    ReplayState state;
    where.path = args.trace;
    where.lines = JoinSourceLines(reader.record.lines);
    if (!StartReplay(*project.c, reader.signals, ShownVariables(layout, project.c->code.names), state, run.replay)) {
        ReportReplay(args, project, where, run, status);
        return false;
    }
    run.isBit = run.replay.isBit;
    int32_t cycle;
    std::vector<int32_t> values;
    for (;;) {
        CsvRead read = NextTraceRow(reader, &cycle, &values, &error);
        if (read == CSV_ERROR) {
            ShowTraceError(args.trace, reader, error, where);
            return false;
        }
        if (read == CSV_END) {
            run.capped = false;
            break;
        }
        if (cycle > run.to) break;
        bool keep = cycle >= run.from;
        if (!ReplayRow(state, cycle, values, keep, reader.signals, run.replay)) break;
        if (!keep) continue;
        run.trace.cycles.push_back(cycle);
        run.trace.rows.push_back(values);
    }
    if (run.replay.frames.empty() && !run.replay.faulted) {
        fprintf(stderr, "%s: error: --from %d: the trace ends at cycle %d\n", args.trace.c_str(), int(run.from),
                int(reader.rowsRead - 1));
        return false;
    }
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

// A JSON string of text that CleanText made (no control characters, valid UTF-8), with <, >
// and & escaped so that it can stand inside the page's script whatever a name holds.
void AppendJsonString(std::string &out, const std::string &text) {
    out += '"';
    for (char ch : text) {
        switch (ch) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '<': out += "\\u003c"; break;
        case '>': out += "\\u003e"; break;
        case '&': out += "\\u0026"; break;
        default: out += ch;
        }
    }
    out += '"';
}

template <class T, class Each>
void AppendJsonArray(std::string &out, const std::vector<T> &items, Each each) {
    out += '[';
    for (size_t i = 0; i < items.size(); i++) {
        if (i) out += ',';
        each(items[i]);
    }
    out += ']';
}

// The run view's data for the page's script, written directly (it is most of a run's page):
// {"cycles":[...],"first":N,"leaves":N,"power":[...],"seconds":S,"values":{KEY:[...],...}},
// the keys in byte order, one series per shown variable under the key its drawing's data-v
// names (of two names that clean to one key, the later's).
std::string RunJson(const RunView &run) {
    const std::vector<RunFrame> &frames = run.replay.frames;
    std::string out = "{\"cycles\":";
    AppendJsonArray(out, frames, [&](const RunFrame &f) { out += std::to_string(f.cycle); });
    out += ",\"first\":" + std::to_string(frames[run.shown].cycle);
    out += ",\"leaves\":" + std::to_string(frames.front().leaves.size());
    out += ",\"power\":";
    AppendJsonArray(out, frames, [&](const RunFrame &f) { out += '"' + PowerDigits(f) + '"'; });
    out += ",\"seconds\":" + nlohmann::json(FORCED_CYCLE_TIME / 1e6).dump();
    const std::vector<ShownVariable> &shown = run.replay.shown;
    std::vector<std::pair<std::string, size_t>> keys;
    for (size_t i = 0; i < shown.size(); i++) keys.push_back({(shown[i].isBit ? "b:" : "i:") + CleanText(shown[i].name), i});
    std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    out += ",\"values\":{";
    bool first = true;
    for (size_t k = 0; k < keys.size(); k++) {
        if (k + 1 < keys.size() && keys[k + 1].first == keys[k].first) continue;
        if (!first) out += ',';
        first = false;
        AppendJsonString(out, keys[k].first);
        out += ':';
        size_t i = keys[k].second;
        AppendJsonArray(out, frames, [&](const RunFrame &f) { out += std::to_string(f.values[i]); });
    }
    out += "}}";
    return out;
}

// The SVG of a run: the ladder at the chosen cycle above the timing diagram.
std::string RunSvg(const RunView &run, const LadderLayout &layout, const std::vector<char> *unexercised) {
    SvgOptions ladder;
    ladder.unexercised = unexercised;
    ladder.frame = &run.replay.frames[run.shown];
    ladder.shown = &run.replay.shown;
    TimingOptions timing;
    timing.isBit = run.isBit;
    timing.cursorCycle = ladder.frame->cycle;
    timing.y = LadderSvgHeight(layout);
    int width = std::max(LadderSvgWidth(layout), TimingSvgWidth(run.trace));
    int height = timing.y + TimingSvgHeight(run.trace, timing);
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
                      std::to_string(height) + "\">\n";
    svg += LadderSvg(layout, ladder);
    svg += TimingSvg(run.trace, timing);
    svg += "</svg>\n";
    return svg;
}

// "the run view shows at most 10000 cycles; --from and --to choose others"
std::string CapText(const RunView &run) {
    return "the run view shows at most " + std::to_string(int64_t(run.to) - run.from + 1) +
           " cycles; --from and --to choose others";
}

// What the page says about the cycles it holds.
std::string WindowNote(const RunView &run) {
    std::string note = "Cycles " + std::to_string(run.replay.frames.front().cycle) + " to " +
                       std::to_string(run.replay.frames.back().cycle) + " of the trace";
    return note + (run.capped ? ": the trace goes on, and " + CapText(run) + "." : ".");
}

// The leaves no test energised, by leaf number, from the coverage file's line records of
// the project; false after a report.
bool LoadCoverage(const DrawArgs &args, const ToolProject &project, std::vector<char> *never) {
    std::ifstream in(args.coverage, std::ios::binary);
    if (!in) {
        fprintf(stderr, "%s: error: cannot open the coverage file\n", ShownText(args.coverage).c_str());
        return false;
    }
    LineHits hits;
    LocatedError error;
    if (!ReadLcov(in, args.project, &hits, &error)) {
        fprintf(stderr, "%s:%d:%d: error: %s\n", ShownText(args.coverage).c_str(), int(error.place.line),
                int(error.place.column), error.message.c_str());
        return false;
    }
    if (!hits.sourceFound) {
        fprintf(stderr, "%s: error: the coverage file has no record of %s (no SF: line names it)\n",
                ShownText(args.coverage).c_str(), ShownText(args.project).c_str());
        return false;
    }
    std::map<int32_t, int64_t> byLine(hits.lines.begin(), hits.lines.end());
    std::vector<SimLeaf> leaves = ProgramLeaves(project.c->prog);
    never->assign(leaves.size(), 0);
    for (size_t i = 0; i < leaves.size(); i++) {
        auto at = byLine.find(PlaceOf(project.c->places, leaves[i].leaf).at.line);
        (*never)[i] = at != byLine.end() && at->second == 0;
    }
    return true;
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
    if ((args.from >= 0 || args.to >= 0) && args.trace.empty()) {
        fprintf(stderr, "varnel draw: error: --from and --to need --trace: the cycles of which run?\n");
        return TOOL_BAD_INPUT;
    }
    if (args.from >= 0 && args.to >= 0 && args.to < args.from) {
        fprintf(stderr, "varnel draw: error: --to %d is before --from %d\n", int(args.to), int(args.from));
        return TOOL_BAD_INPUT;
    }
    if (!OutputsSpareInputs("draw", {{"the project file", args.project}, {"the trace", args.trace},
                                     {"the coverage file", args.coverage}},
                            {{"-o", args.output}}))
        return TOOL_BAD_INPUT;
    ToolProject project;
    if (!LoadToolProject(args.project, project)) return TOOL_BAD_INPUT;
    LadderLayout layout = LayOutProgram(project.c->prog);
    std::vector<char> never;
    if (!args.coverage.empty() && !LoadCoverage(args, project, &never)) return TOOL_BAD_INPUT;
    SvgOptions plain;
    if (!args.coverage.empty()) plain.unexercised = &never;
    RunView run;
    bool withRun = !args.trace.empty();
    int status = TOOL_OK;
    if (withRun && !LoadRun(args, project, layout, run, status)) return status;
    FileReplacement file;
    if (!StartReplacement(args.output, file)) {
        fprintf(stderr, "%s: error: cannot write the file\n", args.output.c_str());
        return TOOL_BAD_INPUT;
    }
    TextOut out;
    out.f = file.f;
    if (form == OUT_SVG) {
        Put(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
        Put(out, withRun ? RunSvg(run, layout, plain.unexercised) : LadderSvg(layout, plain));
    } else {
        PageContent page;
        page.title = BaseName(args.project);
        page.layout = &layout;
        page.unexercised = plain.unexercised;
        if (withRun) {
            page.runJson = RunJson(run);
            TimingOptions timing;
            timing.isBit = run.isBit;
            timing.cursorCycle = run.replay.frames[run.shown].cycle;
            page.timingSvg = TimingSvg(run.trace, timing);
            page.runNote = WindowNote(run);
        }
        WriteLadderPage(out, page);
    }
    if (!FinishReplacement(file, FlushText(out))) {
        fprintf(stderr, "%s: error: cannot write the file\n", args.output.c_str());
        return TOOL_BAD_INPUT;
    }
    printf("%s: %zu rungs, %zu elements", args.output.c_str(), layout.rungs.size(), layout.elements.size());
    if (withRun) printf(", cycles %d to %d", int(run.replay.frames.front().cycle), int(run.replay.frames.back().cycle));
    if (!args.coverage.empty())
        printf(", %d never energised by the tests", int(std::count(never.begin(), never.end(), 1)));
    if (withRun && run.capped) printf(" (%s)", CapText(run).c_str());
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
    draw->add_option("--coverage", args->coverage,
                     "grey the elements no test energised, from an lcov tracefile (varnel test --coverage)");
    draw->add_option("--cycle", args->cycle, "the cycle of the trace to show (default: the window's first)")
        ->check(CLI::NonNegativeNumber);
    draw->add_option("--from", args->from, "the run view's first cycle (default: 0)")->check(CLI::NonNegativeNumber);
    draw->add_option("--to", args->to,
                     "the run view's last cycle (default: at most 10000 cycles after --from, fewer for a large "
                     "program; the page says which)")
        ->check(CLI::NonNegativeNumber);
    draw->callback([args, &status, draw] {
        args->cycleGiven = draw->count("--cycle") > 0;
        status = RunDraw(*args);
    });
}
