// The subcommands that write project files, registered by the tool's main:
//   varnel fmt FILE...                the files in the canonical layout, on standard output
//   varnel fmt -i FILE...             each file written over in the canonical layout
//   varnel fmt --check FILE...        a unified diff for each file not in it; exit 1
//   varnel rename PROJECT.ld OLD NEW  the project with every use of a name renamed (-i: in place)
// A file the reader refuses gets check's diagnostics and exit 2, and nothing is written.
#include "tool/commands.h"

#include "edit/rename.h"
#include "fmt/writing.h"
#include "tool/diff.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

struct FmtOptions {
    std::vector<std::string> paths;
    bool inPlace = false;
    bool check = false;
};

// One file: its canonical text printed, written in place, or compared. The status is the
// file's: 0, 1 (--check: not formatted) or 2.
int FormatOne(const FmtOptions &o, const std::string &path) {
    WritableProject p;
    std::string formatted;
    if (!ReadForWriting(path, &p, stderr) || !CanonicalText(p, &formatted, stderr)) return TOOL_BAD_INPUT;
    if (o.check) {
        std::string diff = UnifiedDiff(p.text, formatted, path + "\t(original)", path + "\t(formatted)");
        fputs(diff.c_str(), stdout);
        return diff.empty() ? TOOL_OK : TOOL_FAILED;
    }
    if (!o.inPlace) {
        fwrite(formatted.data(), 1, formatted.size(), stdout);
        return TOOL_OK;
    }
    if (formatted == p.text) return TOOL_OK;
    return WriteBack(p, formatted, stderr) ? TOOL_OK : TOOL_BAD_INPUT;
}

int RunFmt(const FmtOptions &o) {
    if (o.inPlace && o.check) {
        fprintf(stderr, "varnel fmt: error: -i and --check exclude each other\n");
        return TOOL_BAD_INPUT;
    }
    if (o.inPlace && std::count(o.paths.begin(), o.paths.end(), "-")) {
        fprintf(stderr, "varnel fmt: error: -i needs files, not standard input\n");
        return TOOL_BAD_INPUT;
    }
    int status = TOOL_OK;
    for (const std::string &path : o.paths) status = std::max(status, FormatOne(o, path));
    return status;
}

void AddFmt(CLI::App &app, int &status) {
    auto o = std::make_shared<FmtOptions>();
    CLI::App *cmd = app.add_subcommand(
        "fmt", "Print project files in the canonical layout (docs/format.md), write them in "
               "place (-i), or show how they differ from it (--check: a unified diff, exit 1)");
    cmd->add_option("files", o->paths, "the ladder project files (.ld); - reads standard input")->required();
    cmd->add_flag("-i,--in-place", o->inPlace,
                  "write each file in the layout, through a temporary file beside it, keeping its mode");
    cmd->add_flag("--check", o->check,
                  "change nothing; print a unified diff for each file not in the layout and exit 1");
    cmd->callback([o, &status] { status = RunFmt(*o); });
}

struct RenameOptions {
    std::string path, from, to;
    bool inPlace = false;
};

int RunRename(const RenameOptions &o) {
    WritableProject p;
    if (!ReadForWriting(o.path, &p, stderr)) return TOOL_BAD_INPUT;
    RenameResult r = RenameName(p.file, o.from, o.to);
    if (!r.done) {
        fprintf(stderr, "%s: error: cannot rename '%s' to '%s': %s\n", o.path.c_str(), o.from.c_str(), o.to.c_str(),
                r.reason.c_str());
        return TOOL_BAD_INPUT;
    }
    std::string text;
    if (!CanonicalText(p, &text, stderr)) return TOOL_BAD_INPUT;
    if (!o.inPlace) {
        fwrite(text.data(), 1, text.size(), stdout);
        return TOOL_OK;
    }
    return WriteBack(p, text, stderr) ? TOOL_OK : TOOL_BAD_INPUT;
}

void AddRename(CLI::App &app, int &status) {
    auto o = std::make_shared<RenameOptions>();
    CLI::App *cmd = app.add_subcommand(
        "rename", "Rename a name everywhere it is used (operands, the IO LIST, a shift register's "
                  "stages) and print the project in the canonical layout, or write it in place (-i)");
    cmd->add_option("project", o->path, "the ladder project file (.ld)")->required();
    cmd->add_option("old", o->from, "the name used now")->required();
    cmd->add_option("new", o->to, "the new name: of the same kind by its first letter (X, Y, R, A or "
                                  "another), not used yet")
        ->required();
    cmd->add_flag("-i,--in-place", o->inPlace,
                  "write the renamed project over the file, through a temporary file beside it");
    cmd->callback([o, &status] { status = RunRename(*o); });
}

}  // namespace

void AddWriteCommands(CLI::App &app, int &status) {
    AddFmt(app, status);
    AddRename(app, status);
}
