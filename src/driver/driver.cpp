// The driver: prints the banner, takes the project file and the optional output path, and
// runs the three stages once each (load, I/O list, compile), printing a progress text per
// stage. Exit status: 0 when the C file was written, -1 for every reported failure, 1 after
// an internal error or when memory ran out: the only place where a failure becomes a status.
#include "driver/driver.h"

#include "base/tempfile.h"
#include "compilation/compilation.h"
#include "compile/compile.h"
#include "fileio/loadsave.h"
#include "iolist/iolist.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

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

struct DriverPaths {
    std::string input;
    std::string output;
};

static void Print(FILE *console, const char *text) {
    fputs(text, console);
    fflush(console);
}

// Paths are checked before anything is read, so a refused run touches no file.
static bool TakePaths(Compilation &c, int argc, char **argv, DriverPaths *paths) {
    if (strlen(argv[1]) > size_t(MAX_INPUT_PATH_LEN)) {
        Error(c.diag, "Input path is too long: at most %d characters.", MAX_INPUT_PATH_LEN);
        return false;
    }
    const char *output = argc >= 3 ? argv[2] : "ladder.c";
    if (strlen(output) > size_t(MAX_PATH_LEN)) {
        Error(c.diag, "Output path is too long: at most %d characters.", MAX_PATH_LEN);
        return false;
    }
    paths->input = argv[1];
    paths->output = output;
    return true;
}

static int RunStages(Compilation &c, int argc, char **argv, FILE *console) {
    if (argc < 2) {
        Error(c.diag, "%s", UsageText);
        return -1;
    }
    DriverPaths paths;
    if (!TakePaths(c, argc, argv, &paths)) return -1;
    // Writing the C file over the project file would lose the ladder source.
    if (SameFileOnDisk(paths.input, paths.output)) {
        Error(c.diag, "Output file '%s' is the project file: choose another output name.",
              paths.output.c_str());
        return -1;
    }

    Print(console, "Reading file \"");
    Print(console, paths.input.c_str());
    Print(console, "\"...");
    LoadResult loaded = LoadProjectFromFile(c, paths.input.c_str());
    if (loaded != LOAD_OK) {
        Print(console, "\n");
        if (loaded == LOAD_NOT_OPENED) Error(c.diag, "Couldn't open '%s'", paths.input.c_str());
        return -1;
    }
    Print(console, "DONE!\n");

    SetReportFile(c.diag, paths.output.c_str());
    Print(console, "Generating IO List...");
    if (GenerateIoList(IoListOf(c), -1) == IO_LIST_REFUSED) return -1;
    Print(console, "DONE!\n");

    Print(console, "Compiling ladder program to ANSI C...");
    if (!CompileProgram(c, paths.output.c_str())) return -1;
    Print(console, "DONE!\n\n");
    Print(console, "Compile successful! Wrote C source code to \"");
    Print(console, paths.output.c_str());
    Print(console, SuccessNote);
    Print(console, "\n\n");
    return 0;
}

int RunDriver(int argc, char **argv, FILE *console) {
    Compilation c;
    return RunDriverOn(c, argc, argv, console);
}

int RunDriverOn(Compilation &c, int argc, char **argv, FILE *console) {
    Print(console, Banner);
    Print(console, "\n\n");
    c.diag.console = console;
    try {
        return RunStages(c, argc, argv, console);
    } catch (const InternalFailure &failure) {
        ReportInternalError(c.diag, failure);
        return 1;
    } catch (const std::bad_alloc &) {
        Error(c.diag, "Out of memory.");
        return 1;
    }
}
