// varnel edit PROJECT.ld [--port N] [--open] [--listen ADDR] [--connect tcp://HOST:PORT]: the
// ladder editor in the browser, served from this machine (editor/server.h), with an online
// view of a running controller when --connect names one. The page and its engine are built
// into the build tree by the editor_page target (emscripten); VARNEL_EDITOR_ASSETS names
// another folder that holds them.
#include "tool/commands.h"

#include "editor/server.h"

#include <CLI/CLI.hpp>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

#ifndef VARNEL_EDITOR_ASSETS
#define VARNEL_EDITOR_ASSETS ""
#endif

namespace {

std::string ThisProgram() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : "varnel";
}

std::string AssetsFolder() {
    const char *given = getenv("VARNEL_EDITOR_ASSETS");
    return given && *given ? given : VARNEL_EDITOR_ASSETS;
}

struct EditArgs {
    std::string project;
    int port = 0;
    bool open = false;
    std::string listen = "127.0.0.1";
    std::string connect;
};

int RunEdit(const EditArgs &args) {
    EditSession s;
    s.project = args.project;
    s.listen = args.listen;
    s.port = args.port;
    s.assets = AssetsFolder();
    s.tool = ThisProgram();
    s.compiler = s.tool.substr(0, s.tool.rfind('/') + 1) + "varnel_compiler";
    // The Host header of every request must name the address, which a wildcard cannot.
    if (s.listen == "0.0.0.0" || s.listen == "::" || s.listen.empty()) {
        fprintf(stderr,
                "varnel edit: error: --listen %s: give the address the browser will use (the Host "
                "header of each request must name it), such as 192.168.1.5\n",
                s.listen.c_str());
        return TOOL_BAD_INPUT;
    }
    if (access((s.assets + "/index.html").c_str(), R_OK) != 0) {
        fprintf(stderr,
                "varnel edit: error: the editor's page is not built in '%s': build it with "
                "`cmake --build build --target editor_page` (needs emscripten), or set "
                "VARNEL_EDITOR_ASSETS to the folder that holds it\n",
                s.assets.c_str());
        return TOOL_BAD_INPUT;
    }
    std::string error;
    if (!args.connect.empty() && !SetSessionController(s, args.connect, &error)) {
        fprintf(stderr, "varnel edit: error: %s\n", error.c_str());
        return TOOL_BAD_INPUT;
    }
    if (!LoadSessionFile(s, &error)) {
        fprintf(stderr, "%s\n", error.c_str());
        return TOOL_BAD_INPUT;
    }
    s.token = RandomToken();
    return ServeEditor(s, args.open);
}

}  // namespace

void AddEditCommand(CLI::App &app, int &status) {
    auto args = std::make_shared<EditArgs>();
    CLI::App *cmd = app.add_subcommand(
        "edit",
        "Edit the project in the browser: the ladder, its diagnostics, a live simulation and "
        "recorded tests, served on this machine until Ctrl-C");
    cmd->add_option("project", args->project,
                    "the ladder project file (.ld); a new one when it does not exist")
        ->required();
    cmd->add_option("--port", args->port, "the port to listen on (default: a free one)")
        ->check(CLI::Range(1, 65535));
    cmd->add_flag("--open", args->open, "open the page in the desktop's browser (xdg-open)");
    cmd->add_option(
        "--listen", args->listen,
        "the address to listen on (default 127.0.0.1; another address lets other machines reach it)");
    cmd->add_option("--connect", args->connect,
                    "watch a running controller on the drawing, with force and release on click: "
                    "its Modbus TCP server (a PC kit's program run with --modbus-tcp)")
        ->type_name("tcp://HOST:PORT");
    cmd->callback([args, &status] { status = RunEdit(*args); });
}
