// Diagnostics. A report on the console is flushed at once, so it always appears in order
// with the progress texts around it. Texts from the input (paths, names) only ever reach a
// report as arguments, never as a format.
#include "base/diagnostics.h"

#include <cstdarg>
#include <cstring>

static const int MESSAGE_BUFFER = 1024;

static void WriteLine(FILE *f, const char *text) {
    fputs(text, f);
    fputs("\n", f);
    fflush(f);
}

void KeepReport(Diagnostics &d, ReportKind kind, const std::string &message, uint8_t code,
                int operand) {
    d.reports.push_back({kind, message, d.place, code, int8_t(operand)});
    if (!d.console) return;
    fputs("compile error ('", d.console);
    fputs(d.reportFile, d.console);
    WriteLine(d.console, "'): ");
    WriteLine(d.console, message.c_str());
}

static void Keep(Diagnostics &d, ReportKind kind, const char *fmt, va_list args) {
    char message[MESSAGE_BUFFER];
    vsnprintf(message, sizeof message, fmt, args);
    KeepReport(d, kind, message, 0, -1);
}

void Error(Diagnostics &d, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Keep(d, RK_ERROR, fmt, args);
    va_end(args);
}

void Warning(Diagnostics &d, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Keep(d, RK_WARNING, fmt, args);
    va_end(args);
}

void dbp(Diagnostics &d, const char *fmt, ...) {
    if (!d.console) return;
    char text[MESSAGE_BUFFER];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    WriteLine(d.console, text);
}

void InternalError(int line, const char *module) { throw InternalFailure{line, module}; }

void ReportInternalError(Diagnostics &d, const InternalFailure &failure) {
    dbp(d, "bad at %d %s\n", failure.line, failure.module);
    Error(d, "Internal error at line %d file '%s'\n", failure.line, failure.module);
}

void SetReportFile(Diagnostics &d, const char *name) {
    snprintf(d.reportFile, sizeof d.reportFile, "%s", name);
}
