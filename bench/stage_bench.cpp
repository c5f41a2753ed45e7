// Stage benchmark driver: times each stage of the compiler on one project, in this process,
// so that bench/stages.sh can say which stage a change makes faster or slower:
//
//     stage_bench PROJECT.ld RUNS    one line per run: read, I/O list, rungs and C file, each
//                                    in milliseconds and in page faults
//
// Each run is a fresh compilation: the reader (LoadProjectFromFile), the I/O list
// (GenerateIoList), the rung compiler at the compile stage's target (GenerateForTarget) and
// the C back end writing the whole file to /dev/null (GenerateCFile). A stage that fails
// ends the program with status 1. Built by bench/stages.sh with g++ -O2 against a build's
// varnel_core.
#include "compilation/compilation.h"
#include "compile/compile.h"
#include "fileio/loadsave.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {

struct Mark {
    std::chrono::steady_clock::time_point time;
    long faults;
};

Mark Now() {
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return {std::chrono::steady_clock::now(), usage.ru_minflt + usage.ru_majflt};
}

void PrintStage(const Mark &from, const Mark &to) {
    double ms = std::chrono::duration<double, std::milli>(to.time - from.time).count();
    printf(" %.3f %ld", ms, to.faults - from.faults);
}

[[noreturn]] void Fail(const char *stage, const char *path) {
    fprintf(stderr, "stage_bench: %s failed on %s\n", stage, path);
    exit(1);
}

// One run of every stage, printed as "read ms faults iolist ms faults rungs ... cfile ...".
void Run(const char *path, FILE *sink) {
    Compilation c;
    TextOut out;
    out.f = sink;
    Mark start = Now();
    if (LoadProjectFromFile(c, path) != LOAD_OK) Fail("the reader", path);
    Mark read = Now();
    if (GenerateIoList(IoListOf(c), -1) == IO_LIST_REFUSED) Fail("the I/O list", path);
    Mark ioList = Now();
    if (!GenerateForTarget(c)) Fail("the rung compiler", path);
    Mark rungs = Now();
    if (!GenerateCFile(c, out) || !FlushText(out)) Fail("the C back end", path);
    Mark cFile = Now();
    PrintStage(start, read);
    PrintStage(read, ioList);
    PrintStage(ioList, rungs);
    PrintStage(rungs, cFile);
    printf("\n");
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: stage_bench PROJECT.ld RUNS\n");
        return 2;
    }
    FILE *sink = fopen("/dev/null", "w");
    if (!sink) Fail("opening /dev/null", argv[1]);
    for (int i = 0, runs = atoi(argv[2]); i < runs; i++) Run(argv[1], sink);
    fclose(sink);
    return 0;
}
