// varnel lsp: the language server on standard input and output, for editors. Standard
// output carries the protocol alone: the server writes to a copy of it, and whatever else
// the process might print to standard output goes to standard error instead.
#include "tool/commands.h"

#include "lsp/server.h"

#include <CLI/CLI.hpp>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// docs/lints.md as a file URI, found beside the program as it stands in a build folder or
// an installation (bin/../share/doc/varnel), or in the source tree it was built from.
std::string DefaultDocsUrl() {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::vector<std::string> candidates;
    if (n > 0) {
        std::string dir(exe, size_t(n));
        dir = dir.substr(0, dir.find_last_of('/'));
        candidates = {dir + "/../docs/lints.md", dir + "/../share/doc/varnel/lints.md"};
    }
    candidates.push_back(VARNEL_SOURCE_DIR "/docs/lints.md");
    for (const std::string &path : candidates) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved)) return std::string("file://") + resolved;
    }
    return "";
}

int RunLsp(const std::string &docs) {
    ServerOptions options;
    options.docsUrl = docs.empty() ? DefaultDocsUrl() : docs;
    int out = dup(STDOUT_FILENO);
    if (out < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        fprintf(stderr, "varnel lsp: error: cannot set up standard output\n");
        return TOOL_FAILED;
    }
    return RunLanguageServer(STDIN_FILENO, out, options);
}

}  // namespace

void AddLspCommand(CLI::App &app, int &status) {
    auto docs = std::make_shared<std::string>();
    CLI::App *cmd = app.add_subcommand(
        "lsp", "Run the language server for editors (Language Server Protocol 3.17 on standard input "
               "and output): diagnostics, hover, definition, references, rename, completion, formatting");
    cmd->add_option("--docs", *docs,
                    "the URL of docs/lints.md that diagnostics link their codes to (default: the file "
                    "beside the program)");
    cmd->add_flag("--stdio", "talk on standard input and output (the only way; editors pass it)");
    cmd->callback([docs, &status] { status = RunLsp(*docs); });
}
