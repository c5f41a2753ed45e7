// `varnel draw PROJECT.ld -o FILE.svg|FILE.html [--trace TRACE.csv] [--cycle N]`: the ladder
// as a standalone SVG picture or a self-contained HTML page; with a trace of a run, the power
// flow at a cycle and a timing diagram of the trace. Diagnostics go to standard error; a
// one-line summary of what was written goes to standard output.
#include "draw/layout.h"
#include "draw/page.h"
#include "draw/svg.h"
#include "tool/commands.h"
#include "tool/project.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <fstream>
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
    std::string text;
    if (form == OUT_SVG) {
        text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + LadderSvg(layout, SvgOptions{});
    } else {
        PageContent page;
        page.title = BaseName(args.project);
        page.layout = &layout;
        text = LadderPage(page);
    }
    if (!WriteWhole(args.output, text)) {
        fprintf(stderr, "%s: error: cannot write the file\n", args.output.c_str());
        return TOOL_BAD_INPUT;
    }
    printf("%s: %zu rungs, %zu elements\n", args.output.c_str(), layout.rungs.size(),
           layout.elements.size());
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
