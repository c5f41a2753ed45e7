// Diagnostics and checked memory: the one error printer every stage reports through, the
// fixed internal-error report, the compile-error unwind, and the zero-filling allocator that
// every ladder record comes from. Everything is printed on standard output and flushed.
#pragma once

#include <cstddef>
#include <cstdint>

// Capacity of the output-path buffer; a longer output path is refused by the driver.
constexpr int MAX_PATH_LEN = 4095;

// The C file being (or about to be) written; shown in the header of every error report.
extern char CurrentCompileFile[MAX_PATH_LEN + 1];

// Thrown by CompileError once its message is printed; caught by GenerateIntermediateCode.
struct CompileFailure {};

// Prints "compile error ('<CurrentCompileFile>'): " and the formatted message, two lines.
[[gnu::format(printf, 1, 2)]] void Error(const char *fmt, ...);
// Prints the formatted text and a line end.
[[gnu::format(printf, 1, 2)]] void dbp(const char *fmt, ...);
// The fixed report for a state correct input cannot produce; ends the process with status 1.
[[noreturn]] void InternalError(int line, const char *module);
// Reports an error in the ladder program and abandons the compilation in progress.
[[noreturn, gnu::format(printf, 1, 2)]] void CompileError(const char *fmt, ...);

// Zero-filled block; out of memory ends the process with a report and status 1.
void *CheckMalloc(size_t size);
void CheckFree(void *block);
// Hook for heap checking; does nothing.
void CheckHeap(const char *module, int line);

// Decimal digits after an optional sign at *pp, saturated to the 32-bit range, so that a
// number too large for 32 bits never wraps into a small one. Advances *pp past the digits;
// false (and *pp unchanged) when no digit follows the sign.
bool ScanDecimal(const char **pp, int32_t *value);
