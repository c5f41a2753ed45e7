// libFuzzer target: any bytes as a project file, through the reader alone, in the compiler's
// reading and in the recovering one. A crash, a sanitizer report or an internal error is a
// finding.
#include "compilation/compilation.h"
#include "fileio/loadsave.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FILE *f = size ? fmemopen(const_cast<uint8_t *>(data), size, "r") : tmpfile();
    if (!f) return 0;
    Compilation c;
    try {
        LoadProjectFromStream(c, f);
        rewind(f);
        LoadProjectFromStream(c, f, READ_RECOVER);
    } catch (const InternalFailure &) {
        abort();
    }
    fclose(f);
    return 0;
}
