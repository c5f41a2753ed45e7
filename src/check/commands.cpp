// The check subcommands of varnel, registered by the tool's main:
//   varnel check PROJECT.ld   everything the compiler would refuse, every independent error
//   varnel lint PROJECT.ld    the same, and the warnings of the lints (-Wname, -Wno-name, -Werror)
//   varnel io PROJECT.ld      the I/O list as the compiler builds it, with ports and uses
#include "tool/commands.h"

#include "tool/findings.h"
#include "check/iolist_view.h"
#include "check/lints.h"
#include "check/reports.h"
#include "check/uses.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>

namespace {

// Every error of the file (the reader's, in its recovering mode, and the later stages').
void CheckFindings(CheckedProject &cp, const std::vector<LeafRef> &leaves, std::vector<Finding> &findings) {
    ReaderFindings(cp.p, findings);
    StageFindings(cp, leaves, findings);
}

// The findings in the form asked for: the text form on standard error, a SARIF log or a JSON
// array on standard output.
void Report(const CheckedProject &cp, const std::vector<Finding> &findings, int errorLimit,
            const std::string &format) {
    if (format == "sarif") fputs(SarifLog(cp, FindingsShown(findings, errorLimit)).c_str(), stdout);
    else if (format == "json") fputs(JsonFindings(cp, FindingsShown(findings, errorLimit)).c_str(), stdout);
    else PrintFindings(stderr, cp.p, findings, errorLimit);
}

int RunCheck(const std::string &path, int errorLimit, const std::string &format) {
    CheckedProject cp;
    if (!LoadForCheck(path, cp, stderr)) return TOOL_BAD_INPUT;
    std::vector<Finding> findings;
    CheckFindings(cp, ProgramLeaves(*cp.p.c), findings);
    Report(cp, findings, errorLimit, format);
    return CountFindings(findings, RK_ERROR) ? TOOL_BAD_INPUT : TOOL_OK;
}

int RunLint(const std::string &path, const std::vector<std::string> &flags, int errorLimit,
            const std::string &format) {
    LintOptions options;
    std::string bad;
    if (!ParseLintFlags(flags, options, &bad)) {
        fprintf(stderr, "varnel lint: error: %s\n", bad.c_str());
        return TOOL_BAD_INPUT;
    }
    CheckedProject cp;
    if (!LoadForCheck(path, cp, stderr)) return TOOL_BAD_INPUT;
    std::vector<Finding> findings;
    std::vector<LeafRef> leaves = ProgramLeaves(*cp.p.c);
    CheckFindings(cp, leaves, findings);
    LintFindings(cp, leaves, options, findings);
    Report(cp, findings, errorLimit, format);
    return CountFindings(findings, RK_ERROR) ? TOOL_BAD_INPUT : TOOL_OK;
}

// --error-limit N, as GCC's -fmax-errors: a file with thousands of errors (a 10 MB line is
// twenty thousand) is reported in a screenful.
void AddErrorLimit(CLI::App *cmd, int &limit) {
    cmd->add_option("--error-limit", limit,
                    "stop after N errors, saying how many more there were (0: no limit)")
        ->check(CLI::Range(0, INT_MAX))
        ->default_val(DEFAULT_ERROR_LIMIT);
}

// --format text, sarif or json.
void AddFormat(CLI::App *cmd, std::string &format) {
    cmd->add_option("--format", format,
                    "text (the editors' form, on standard error), sarif (a SARIF 2.1.0 log) or json (an array of "
                    "findings), the last two on standard output")
        ->check(CLI::IsMember({"text", "sarif", "json"}))
        ->default_val("text");
}

void AddCheck(CLI::App &app, int &status) {
    auto path = std::make_shared<std::string>();
    auto limit = std::make_shared<int>(DEFAULT_ERROR_LIMIT);
    auto format = std::make_shared<std::string>("text");
    CLI::App *cmd = app.add_subcommand(
        "check", "Report everything the compiler would refuse, every independent error with its "
                 "line, column and a caret; exit 2 when there is an error");
    cmd->add_option("project", *path, "the ladder project file (.ld)")->required();
    AddErrorLimit(cmd, *limit);
    AddFormat(cmd, *format);
    cmd->callback([path, limit, format, &status] { status = RunCheck(*path, *limit, *format); });
}

void AddLint(CLI::App &app, int &status) {
    auto path = std::make_shared<std::string>();
    auto flags = std::make_shared<std::vector<std::string>>();
    auto limit = std::make_shared<int>(DEFAULT_ERROR_LIMIT);
    auto format = std::make_shared<std::string>("text");
    CLI::App *cmd = app.add_subcommand(
        "lint", "Report the errors of check and warnings about legal but doubtful lines, each "
                "named [-Wname]; exit 2 when there is an error");
    cmd->add_option("project", *path, "the ladder project file (.ld)");
    cmd->add_option("-W", *flags,
                    "-Wname turns a warning on, -Wno-name off, -Werror makes warnings errors; "
                    "-Wlist lists the warnings")
        ->allow_extra_args(false);
    AddErrorLimit(cmd, *limit);
    AddFormat(cmd, *format);
    cmd->callback([path, flags, limit, format, &status] {
        if (std::find(flags->begin(), flags->end(), "list") != flags->end()) {
            PrintLintList(stdout);
            status = TOOL_OK;
            return;
        }
        if (path->empty()) {
            fprintf(stderr, "varnel lint: error: a project file is required\n");
            status = TOOL_BAD_INPUT;
            return;
        }
        status = RunLint(*path, *flags, *limit, *format);
    });
}

void AddIo(CLI::App &app, int &status) {
    auto path = std::make_shared<std::string>();
    auto options = std::make_shared<IoViewOptions>();
    CLI::App *cmd = app.add_subcommand(
        "io", "Print the I/O list as the compiler builds it, with each pin's port and bit for "
              "the file's MICRO=");
    cmd->add_option("project", *path, "the ladder project file (.ld)")->required();
    cmd->add_option("--format", options->format, "text (an aligned table), csv or json")
        ->check(CLI::IsMember({"text", "csv", "json"}));
    CLI::Option *xref = cmd->add_flag("--xref", options->xref,
                  "add every use of each name: rung, line, element kind, read or written");
    cmd->add_flag("--modbus", options->modbus,
                  "print the Modbus address map instead: every name's table, address, classic "
                  "number and access, the status and forcing registers (docs/modbus.md)")
        ->excludes(xref);
    AddErrorLimit(cmd, options->errorLimit);
    cmd->callback([path, options, &status] { status = RunIoView(*path, *options); });
}

}  // namespace

// The callbacks keep a reference to status, so it must outlive the parsing of app. It is written
// only when one of these subcommands runs; otherwise it keeps the caller's value.
void AddCheckCommands(CLI::App &app, int &status) {
    AddCheck(app, status);
    AddLint(app, status);
    AddIo(app, status);
}
