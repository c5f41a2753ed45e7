// The subcommands of varnel, one registration function per folder on top of the core. Each
// adds its subcommands to the application; a subcommand's callback stores its exit status
// in the status the registration was given.
#pragma once

namespace CLI {
class App;
}

// Exit statuses of every subcommand.
enum ToolStatus {
    TOOL_OK = 0,         // success
    TOOL_FAILED = 1,     // an expectation failed, or the simulated program hit a run-time fault
    TOOL_BAD_INPUT = 2,  // bad usage or bad input
};

void AddSimCommands(CLI::App &app, int &status);    // sim, test, step   (src/sim)
void AddCheckCommands(CLI::App &app, int &status);  // check, lint, io   (src/check)
void AddKitCommand(CLI::App &app, int &status);     // kit               (src/kit)
void AddDrawCommand(CLI::App &app, int &status);    // draw              (src/draw)
void AddWriteCommands(CLI::App &app, int &status);  // fmt, rename       (src/fmt)
void AddProveCommand(CLI::App &app, int &status);   // prove             (src/prove)
void AddLspCommand(CLI::App &app, int &status);     // lsp               (src/lsp)
void AddMonitorCommand(CLI::App &app, int &status); // monitor           (src/monitor)
void AddEditCommand(CLI::App &app, int &status);    // edit              (src/editor)
