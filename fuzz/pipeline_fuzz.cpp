// libFuzzer target: any bytes as a project file, through every stage of the compiler (read,
// I/O list, compile, C file in memory), and the same code through the firmware back end in
// both its forms and through the PIC16 back end for every PIC record, with and without its
// peephole pass. A crash, a sanitizer report or an internal error is a finding; a refused
// file, or a program too big for the chip's RAM, is not.
#include "backend/firmware.h"
#include "backend/pic16.h"
#include "compilation/compilation.h"
#include "compile/compile.h"
#include "fileio/loadsave.h"
#include "iolist/iolist.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

static void Compile(Compilation &c, FILE *f) {
    if (LoadProjectFromStream(c, f) != LOAD_OK) return;
    if (GenerateIoList(IoListOf(c), -1) == IO_LIST_REFUSED) return;
    TextOut out;
    CompileProgramToText(c, out);
    if (!GenerateForTarget(c)) return;
    for (bool branchless : {false, true}) {
        TextOut firmware;
        FirmwareOptions options;
        options.branchlessBits = branchless;
        GenerateFirmwareC(c, firmware, options);
    }
    for (const McuInfo &mcu : SupportedMcus) {
        if (mcu.targetKind != TK_PIC16) continue;
        for (bool peephole : {true, false}) {
            PicProgram program;
            std::string error;
            GeneratePic16(c.code, mcu, {{"PlcRuntime", 4}}, PicOptions{peephole}, &program, &error);
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FILE *f = size ? fmemopen(const_cast<uint8_t *>(data), size, "r") : tmpfile();
    if (!f) return 0;
    Compilation c;
    SetReportFile(c.diag, "out.c");
    try {
        Compile(c, f);
    } catch (const InternalFailure &) {
        abort();
    }
    fclose(f);
    return 0;
}
