// Located findings, shared by every varnel subcommand: errors and warnings, each with an
// optional note at a second place; the texts of the reader's faults (the compiler prints only
// its fixed format-error report, these name the word, the rule or limit, and where a block was
// opened); loading a project in the reader's recovering mode, so that every independent fault
// is seen (check, lint, io); and printing in the editors' form, in file order.
#pragma once

#include "base/compile_errors.h"
#include "tool/project.h"

#include <cstdio>
#include <string>
#include <vector>

// A printf-formatted text (at most 1023 characters), as the compiler formats its reports, so
// that a finding's text is built the same way.
[[gnu::format(printf, 1, 2)]] std::string Text(const char *fmt, ...);

struct CheckedProject;

struct Finding {
    ReportKind kind;
    SourcePlace place;       // line 0: the file as a whole
    std::string text;
    std::string lint;        // the warning's name, shown as [-Wname]; empty for none
    SourcePlace notePlace;   // line 0: no note
    std::string note;
    CompileErrorCode code = CE_NONE;  // the later stages' coded report it comes from, if any
    int32_t fault = -1;               // the reader's fault it comes from (index in loadFaults), or -1
};

// What a finding is, as a word that stays when its text is reworded: the lint's name, the
// compile error's name (CompileErrorName), or the reader fault's (ReaderFaultName); editors
// and reports that list findings by kind show it.
std::string FindingCode(const CheckedProject &cp, const Finding &f);
const char *ReaderFaultName(LoadFaultKind kind);

// A project loaded for checking: the file, its compilation read in the recovering mode, and
// whether the reader accepted it as the compiler would.
struct CheckedProject {
    ToolProject p;
    bool loaded = false;  // the compiler's reader would accept the file
};

// The block a reader's fault concerns, as its texts name it: "the rung", "the PARALLEL
// block", "the SERIES block".
std::string BlockName(const LoadFault &f);

// Reads the project; false (reported on err) when it cannot be opened.
bool LoadForCheck(const std::string &path, CheckedProject &cp, FILE *err);

// The reader's faults and warnings as findings, in the texts varnel prints.
void ReaderFindings(const ToolProject &p, std::vector<Finding> &out);
// Everything the later stages would refuse (the I/O list's contact types, each element's
// compile errors, the C file's names, the target's peripherals) and the compiler's
// warnings, element by element, so that every independent error is found.
// The leaves are the program's (ProgramLeaves of check/uses.h), read once for every finder.
struct LeafRef;
void StageFindings(CheckedProject &cp, const std::vector<LeafRef> &leaves, std::vector<Finding> &out);

// "FILE:LINE:COL: severity: text" (no column or line where the place has none), then the
// source line and a caret under the word that starts there, as GCC prints them.
void PrintLocated(FILE *f, const ToolProject &p, const char *severity, SourcePlace place,
                  const std::string &text);
// What PrintLocated prints.
std::string LocatedText(const ToolProject &p, const char *severity, SourcePlace place, const std::string &text);
// How many errors the check subcommands print before they stop (--error-limit).
constexpr int DEFAULT_ERROR_LIMIT = 20;

// Prints the findings sorted by place (a note after its finding), then, when there is any,
// a count line as Clang prints it ("2 errors generated."). After errorLimit errors (0: no
// limit) it stops, with a note of how many errors and warnings it did not show; the count
// line counts them all.
void PrintFindings(FILE *f, const ToolProject &p, const std::vector<Finding> &findings,
                   int errorLimit = DEFAULT_ERROR_LIMIT);
int CountFindings(const std::vector<Finding> &findings, ReportKind kind);

// The operand synopsis of a kind, "TON name delay", and its usage text, "TON takes a name and
// a delay in microseconds: TON name delay".
std::string Synopsis(const struct ElementKindInfo &info);
std::string Usage(const struct ElementKindInfo &info);
