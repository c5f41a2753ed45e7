// Diagnostics: the one report form every stage uses, the report sink, and the three ways a
// failure travels. A report is kept tagged as an error or a warning, with the place in the
// project file it concerns when one is known, and printed on a console when the sink has one
// (the compiler's standard output). Library code never ends the process: an internal error
// and a compile error throw, and only a driver turns them into an exit status.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Capacity of the report file name (the output path); a longer output path is refused.
constexpr int MAX_PATH_LEN = 4095;

enum ReportKind { RK_ERROR, RK_WARNING };

// A place in the project file: line and column from 1; 0 when unknown.
struct SourcePlace {
    int32_t line;
    int32_t column;
};

struct Report {
    ReportKind kind;
    std::string message;  // the report's text as printed, without the header line
    SourcePlace place;    // where the stage was when it reported
    uint8_t code = 0;     // a CompileErrorCode (compile_errors.h); 0 for a report without one
    int8_t operand = -1;  // the operand it concerns, by index in the kind's row; -1 for none
};

struct Diagnostics {
    // Named in the header of every report: the COMPILED= path while a file is read, then
    // the C file being written.
    char reportFile[MAX_PATH_LEN + 1] = {};
    FILE *console = nullptr;       // every report is printed here too, when set
    std::vector<Report> reports;   // every report, in order
    SourcePlace place = {};        // what the stage is looking at now; copied into reports
};

// Thrown by CompileError (compile_errors.h) once its report is kept; ends the compilation of
// the rungs.
struct CompileFailure {};

// A state that correct input cannot produce. The catcher prints the fixed report
// (ReportInternalError) and ends the run with status 1.
struct InternalFailure {
    int line;            // of the check
    const char *module;  // the module that holds it
};

// The internal errors whose line number is part of the compiler's fixed report ("bad at 1095
// intcode"): the number is the report's, not where the check stands, so it is named here once.
// Every other internal error reports the line of its check (__LINE__).
enum FixedInternalLine : int {
    IL_LEAF_KIND = 1095,      // intcode: a leaf or circuit of no kind the rung compiler knows
    IL_COMPARE_KIND = 527,    // intcode: a comparison of no kind in the comparison forms
    IL_MATH_KIND = 683,       // intcode: arithmetic of no kind in the opcode table
    IL_IO_RULE = 249,         // iolist: a leaf of no kind, or an operand of no I/O rule
    IL_RECORD_KIND = 116,     // circuit: a record of no kind released
};

// An error report: "compile error ('<reportFile>'): " and the message, two lines.
[[gnu::format(printf, 2, 3)]] void Error(Diagnostics &d, const char *fmt, ...);
// The same printed form, kept as a warning: processing goes on.
[[gnu::format(printf, 2, 3)]] void Warning(Diagnostics &d, const char *fmt, ...);
// Prints the formatted text and a line end on the console; not kept as a report.
[[gnu::format(printf, 2, 3)]] void dbp(Diagnostics &d, const char *fmt, ...);
// Keeps a report whose text is made already, with its code and operand, and prints it as
// Error and Warning do.
void KeepReport(Diagnostics &d, ReportKind kind, const std::string &message, uint8_t code,
                int operand);
// Throws InternalFailure; nothing is printed until it is caught.
[[noreturn]] void InternalError(int line, const char *module);
// The fixed internal-error report: a "bad at" line, then an error report.
void ReportInternalError(Diagnostics &d, const InternalFailure &failure);
// Sets the name shown in report headers, cut to its capacity.
void SetReportFile(Diagnostics &d, const char *name);
