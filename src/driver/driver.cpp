// The driver: prints the banner, takes the project file and the optional output path, and
// runs the three stages once each (load, I/O list, compile), printing a progress text per
// stage. Exit status: 0 when the C file was written, -1 for every reported failure (an
// internal error exits with 1 from where it is found).
#include "driver/driver.h"

#include "backend/ansic.h"
#include "driver/miscutil.h"
#include "fileio/loadsave.h"
#include "intcode/intcode.h"
#include "iolist/iolist.h"
#include "model/circuit.h"
#include "targets/mcutable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

const char Banner[] =
    "================================================================\r\n"
    "Varnel Compiler v0.1a\r\n"
    "Copyright (C) 2026 the Varnel developers. Varnel is free software under the MIT License.\r\n"
    "Homepage: https://varnel.dev/\r\n"
    "\r\n"
    "This program is distributed in the hope that it will be useful, but\r\n"
    "WITHOUT ANY WARRANTY; without even the implied warranty of\r\n"
    "MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE. See the MIT\r\n"
    "License that comes with it for details.\r\n"
    "================================================================";

static const char UsageText[] =
    "Bad command line arguments: run 'varnel_compiler src.ld [dest.cpp]'\r\n"
    "                                                             ^\r\n"
    "                                                         Optional\r\n";

static const char SuccessNote[] =
    "\".\r\n\r\nThis is not a complete C program. You have to provide the runtime\r\n"
    "and all the I/O routines. See the comments in the source code for\r\n"
    "information about how to do this.";

static const int MAX_INPUT_PATH_LEN = 1000;

// Kept in globals so they stay reachable until the process ends.
static char *InputPath;
static char *OutputPath;

bool CompileProgram() {
    Prog.mcu = &SupportedMcus[FORCED_MCU_INDEX];
    Prog.mcu->targetKind = TK_ANSI_C;
    Prog.cycleTime = 50000;
    if (!GenerateIntermediateCode()) return false;
    if (UartFunctionUsed() && Prog.mcu->uartRxPin == 0) {
        Error("UART function used but not supported for this micro.");
        return false;
    }
    if (PwmFunctionUsed() && Prog.mcu->pwmPin == 0) {
        Error("PWM function used but not supported for this micro.");
        return false;
    }
    return CompileAnsiC(CurrentCompileFile);
}

static void Print(const char *text) {
    fputs(text, stdout);
    fflush(stdout);
}

static char *CopyPath(const char *path) {
    size_t len = strlen(path);
    char *copy = static_cast<char *>(CheckMalloc(len + 1));
    memcpy(copy, path, len + 1);
    return copy;
}

static void OutOfMemory() {
    Error("Out of memory.");
    exit(1);
}

// Paths are checked before anything is read, so a refused run touches no file.
static bool TakePaths(int argc, char **argv) {
    if (strlen(argv[1]) > size_t(MAX_INPUT_PATH_LEN)) {
        Error("Input path is too long: at most %d characters.", MAX_INPUT_PATH_LEN);
        return false;
    }
    const char *output = argc >= 3 ? argv[2] : "ladder.c";
    if (strlen(output) > size_t(MAX_PATH_LEN)) {
        Error("Output path is too long: at most %d characters.", MAX_PATH_LEN);
        return false;
    }
    InputPath = static_cast<char *>(CheckMalloc(MAX_INPUT_PATH_LEN + 1));
    strcpy(InputPath, argv[1]);
    OutputPath = CopyPath(output);
    return true;
}

int RunDriver(int argc, char **argv) {
    std::set_new_handler(OutOfMemory);
    Print(Banner);
    Print("\n\n");
    if (argc < 2) {
        Error("%s", UsageText);
        return -1;
    }
    if (!TakePaths(argc, argv)) return -1;

    Print("Reading file \"");
    Print(InputPath);
    Print("\"...");
    LoadResult loaded = LoadProjectFromFile(InputPath);
    if (loaded != LOAD_OK) {
        Print("\n");
        if (loaded == LOAD_NOT_OPENED) Error("Couldn't open '%s'", InputPath);
        return -1;
    }
    Print("DONE!\n");

    strcpy(CurrentCompileFile, OutputPath);
    Print("Generating IO List...");
    if (GenerateIoList(-1) == IO_LIST_REFUSED) return -1;
    Print("DONE!\n");

    Print("Compiling ladder program to ANSI C...");
    if (!CompileProgram()) return -1;
    Print("DONE!\n\n");
    Print("Compile successful! Wrote C source code to \"");
    Print(OutputPath);
    Print(SuccessNote);
    Print("\n\n");
    return 0;
}
