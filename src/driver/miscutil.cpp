// Diagnostics and checked memory. Every report goes to standard output and is flushed at
// once, so a report always appears in order with the progress texts around it. Texts from
// the input (paths, names) only ever reach the output as arguments, never as a format.
#include "driver/miscutil.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

char CurrentCompileFile[MAX_PATH_LEN + 1];

static const int MESSAGE_BUFFER = 1024;

static void WriteLine(const char *text) {
    fputs(text, stdout);
    fputs("\n", stdout);
    fflush(stdout);
}

static void VError(const char *fmt, va_list args) {
    char message[MESSAGE_BUFFER];
    vsnprintf(message, sizeof message, fmt, args);
    fputs("compile error ('", stdout);
    fputs(CurrentCompileFile, stdout);
    WriteLine("'): ");
    WriteLine(message);
}

void Error(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    VError(fmt, args);
    va_end(args);
}

void dbp(const char *fmt, ...) {
    char text[MESSAGE_BUFFER];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    WriteLine(text);
}

void InternalError(int line, const char *module) {
    dbp("bad at %d %s\n", line, module);
    Error("Internal error at line %d file '%s'\n", line, module);
    exit(1);
}

void CompileError(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    VError(fmt, args);
    va_end(args);
    throw CompileFailure{};
}

void CheckHeap(const char *, int) {}

void *CheckMalloc(size_t size) {
    CheckHeap("miscutil", __LINE__);
    // calloc zero-fills; a size of 0 still gives a block so callers never see null.
    void *block = calloc(1, size ? size : 1);
    if (!block) {
        Error("Out of memory.");
        exit(1);
    }
    return block;
}

void CheckFree(void *block) {
    CheckHeap("miscutil", __LINE__);
    free(block);
}

bool ScanDecimal(const char **pp, int32_t *value) {
    const char *p = *pp;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    if (!isdigit((unsigned char)*p)) return false;
    int64_t v = 0;
    for (; isdigit((unsigned char)*p); p++) {
        v = v * 10 + (*p - '0');
        if (v > int64_t(INT32_MAX) + 1) v = int64_t(INT32_MAX) + 1;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    *value = int32_t(v);
    *pp = p;
    return true;
}
