// A project as the varnel subcommands see it: the file's text, kept for showing source lines
// under diagnostics, and a compilation that the core's reader, I/O list and rung compiler
// fill. Diagnostics are printed in the editors' form, "FILE:LINE:COL: error: text", with the
// source line and a caret under the word, as GCC and Clang print them.
#pragma once

#include "compilation/compilation.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct ToolProject {
    std::string path;                    // as given on the command line
    std::vector<std::string> lines;      // the file's lines, line ends removed
    std::unique_ptr<Compilation> c;      // the compilation of the file
};

// The file's lines, line ends (LF or CR LF) removed.
std::vector<std::string> ReadSourceLines(const std::string &path);
// Reads the project file and builds its I/O list. Every report is printed on err (a refused
// file with the reason the reader found, as varnel check says it); false when the file could
// not be opened or read or the I/O list refused a name.
bool LoadToolProject(const std::string &path, ToolProject &p, FILE *err = stderr);
// The intermediate code of every rung at the compile stage's target and cycle time, without
// the target's peripheral refusals. Reports are printed on err; false after a compile error.
bool GenerateToolCode(ToolProject &p, FILE *err = stderr);

// One diagnostic: "FILE:LINE:COL: error: text" (or "warning:"), then, when the place is known,
// the source line and a caret under the word that starts there. Text lines after the first
// (a report's "\r\n" breaks) follow as they are.
void PrintDiagnostic(FILE *f, const ToolProject &p, ReportKind kind, SourcePlace place,
                     const std::string &text);
// Every report of the compilation from index `from` on, through PrintDiagnostic.
void PrintReports(FILE *f, const ToolProject &p, size_t from = 0);
// How many of the compilation's reports are errors.
int CountErrors(const ToolProject &p);
