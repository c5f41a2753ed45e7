// Entry point of varnel, the companion of varnel_compiler: the subcommands that check, list,
// simulate, test, package and draw a ladder project. Results go to standard output,
// diagnostics to standard error; the exit status is 0, 1 (a failed expectation or run-time
// fault) or 2 (bad usage or input).
#include "tool/commands.h"
#include "tool/project.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <new>

int main(int argc, char **argv) {
    CLI::App app{"varnel: check, list, simulate, test, package, draw, format and prove ladder projects"};
    app.set_version_flag("--version", "varnel " VARNEL_VERSION);
    app.require_subcommand(1);
    int status = TOOL_OK;
    AddCheckCommands(app, status);
    AddSimCommands(app, status);
    AddKitCommand(app, status);
    AddDrawCommand(app, status);
    AddWriteCommands(app, status);
    AddProveCommand(app, status);
    AddLspCommand(app, status);
    AddMonitorCommand(app, status);
    AddEditCommand(app, status);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        app.exit(e);
        return TOOL_BAD_INPUT;
    } catch (const InternalFailure &failure) {
        fprintf(stderr, "varnel: internal error at line %d of %s; please report it\n", failure.line,
                failure.module);
        return TOOL_FAILED;
    } catch (const std::bad_alloc &) {
        fprintf(stderr, "varnel: out of memory\n");
        return TOOL_FAILED;
    }
    return status;
}
