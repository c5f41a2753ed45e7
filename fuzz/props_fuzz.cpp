// libFuzzer target: any bytes as a properties file of `varnel prove`, read against a fixed
// program with bits, integers, a timer, a counter and a division. A file that parses is then
// checked to two scans with k-induction: every counterexample must replay on the simulator,
// and a goal proved must have no counterexample in six scans of bounded search alone. A
// crash, a sanitizer report, an internal error, a counterexample the simulator does not
// confirm or a proof the bounded search refutes is a finding; a refused file is not.
#include "compilation/compilation.h"
#include "compile/compile.h"
#include "fileio/loadsave.h"
#include "iolist/iolist.h"
#include "prove/replay.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char Project[] =
    "LADDER PROJECT\n\nPROGRAM\n"
    "RUNG\n    PARALLEL\n        CONTACTS Xstart 0\n        CONTACTS Ymotor 0\n    END\n"
    "    CONTACTS Xstop 1\n    COIL Ymotor 0 0 0\nEND\n"
    "RUNG\n    CONTACTS Ymotor 0\n    TON Trun 150000\n    CTU Cruns 3\n    COIL Rfull 0 0 0\nEND\n"
    "RUNG\n    CONTACTS Xstop 0\n    MOVE d 0\nEND\n"
    "RUNG\n    CONTACTS Xstart 0\n    ADD d d 1\n    DIV q 100 d\nEND\n";

struct Fixture {
    Compilation c;
    SimProgram program;
    ProveModel model;
    Fixture() {
        FILE *f = fmemopen(const_cast<char *>(Project), strlen(Project), "r");
        std::string error;
        SourcePlace place;
        if (!f || LoadProjectFromStream(c, f) != LOAD_OK || GenerateIoList(IoListOf(c), -1) == IO_LIST_REFUSED ||
            !GenerateForTarget(c) || !BuildSimProgram(c, SimOptions{}, &program, &error) ||
            !BuildProveModel(c, program, &model, &place, &error))
            abort();
        fclose(f);
    }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Fixture *fixture = new Fixture;
    try {
        PropFile props;
        PropError error;
        if (!ParseProps("p.txt", std::string(reinterpret_cast<const char *>(data), size), fixture->program, &props, &error))
            return 0;
        ProveOptions options;
        options.depth = 2;
        options.timeout = 1;
        Prover prover(fixture->model, props, options);
        ProveOptions bounded = options;
        bounded.depth = 6;
        bounded.induction = false;
        Prover search(fixture->model, props, bounded);
        for (const Goal &g : GoalsOf(fixture->model, props, true)) {
            Verdict v = prover.Check(g);
            if (v.kind == VK_PROVED && search.Check(g).kind == VK_FAILS) abort();
            if (v.kind != VK_FAILS) continue;
            std::string why;
            std::string csv = CounterexampleCsv(fixture->model, props, g, v.cex, "fuzz");
            if (!ReplayCounterexample(fixture->model, props, g, v.cex, csv, &why)) abort();
        }
    } catch (const InternalFailure &) {
        abort();
    }
    return 0;
}
