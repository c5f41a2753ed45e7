// Writes the firmware back end's C file of a project to standard output, in either of its
// forms, for bench/firmware.sh: the kits write it only beside their runtimes, and the AVR kit
// only for a program with pins.
//
//     firmware_c PROJECT.ld [--branchless]
//
// --branchless: the PC kit's form (bit writes without branches, for gcc); without it, the
// AVR kit's. Built by bench/firmware.sh against the build's libvarnel_core.a.
#include "backend/firmware.h"
#include "compilation/compilation.h"
#include "compile/compile.h"
#include "fileio/loadsave.h"
#include "iolist/iolist.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && strcmp(argv[2], "--branchless") != 0)) {
        fprintf(stderr, "usage: firmware_c PROJECT.ld [--branchless]\n");
        return 2;
    }
    Compilation c;
    FirmwareOptions options;
    options.branchlessBits = argc == 3;
    TextOut out;
    out.f = stdout;
    if (LoadProjectFromFile(c, argv[1]) != LOAD_OK || GenerateIoList(IoListOf(c), -1) == IO_LIST_REFUSED ||
        !GenerateForTarget(c) || !GenerateFirmwareC(c, out, options)) {
        fprintf(stderr, "firmware_c: %s does not compile\n", argv[1]);
        return 1;
    }
    return 0;
}
