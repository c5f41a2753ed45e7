// A project as the varnel subcommands see it: the file's text, kept for showing source lines
// under diagnostics, and a compilation that the core's reader, I/O list and rung compiler
// fill. Diagnostics are printed in the editors' form, "FILE:LINE:COL: error: text", with the
// source line and a caret under the word, as GCC and Clang print them.
#pragma once

#include "compilation/compilation.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A file's lines in one buffer, for showing them under diagnostics: a line costs its bytes
// and one index, so a file of millions of lines is kept at little more than its size.
struct SourceLines {
    std::string text;           // the file's bytes
    std::vector<size_t> starts;  // where each line starts, then one past the last line's end
    size_t size() const { return starts.empty() ? 0 : starts.size() - 1; }
    bool empty() const { return size() == 0; }
    // Line i (from 0) without its line end (LF or CR LF).
    std::string_view operator[](size_t i) const {
        std::string_view line(text.data() + starts[i], starts[i + 1] - 1 - starts[i]);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    }
};

// The lines of a text: as std::getline reads them (a last line without a line end counts).
SourceLines SplitSourceLines(std::string text);
// The lines given, each ended by a line feed.
SourceLines JoinSourceLines(const std::vector<std::string> &lines);

struct ToolProject {
    std::string path;                    // as given on the command line
    SourceLines lines;                   // the file's lines
    std::unique_ptr<Compilation> c;      // the compilation of the file
};

// The file's lines.
SourceLines ReadSourceLines(const std::string &path);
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
// What PrintDiagnostic prints.
std::string DiagnosticText(const ToolProject &p, ReportKind kind, SourcePlace place, const std::string &text);
// Every report of the compilation from index `from` on, through PrintDiagnostic.
void PrintReports(FILE *f, const ToolProject &p, size_t from = 0);
