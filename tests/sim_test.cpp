// The simulator's library interface, in process: the power state of every element per cycle
// (for the drawing tool), the leaf numbering it follows, the UART's busy time by baud rate,
// the places of division faults, and the fused operations giving the same values as the
// code's operations run one by one.
#include "testutil.h"

#include "sim/sim.h"
#include "tool/project.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

// A project built into a machine's program, from the text of its file.
struct Built {
    ToolProject project;
    SimProgram program;
    std::string error;
    bool ok = false;
};

std::unique_ptr<Built> Build(const std::string &text, SimOptions options = {}) {
    auto b = std::make_unique<Built>();
    std::string dir = MakeTempDir();
    WriteFile(dir + "/input.ld", text);
    FILE *quiet = fopen("/dev/null", "w");
    b->ok = LoadToolProject(dir + "/input.ld", b->project, quiet) && GenerateToolCode(b->project, quiet) &&
            BuildSimProgram(*b->project.c, options, &b->program, &b->error);
    fclose(quiet);
    std::filesystem::remove_all(dir);
    return b;
}

SimVar Var(const SimProgram &p, const std::string &name) {
    SimVar v = {};
    EXPECT_TRUE(FindSimVar(p, name, &v)) << name;
    return v;
}

const char PowerProgram[] =
    "LADDER PROJECT\n\nPROGRAM\n"
    "RUNG\n    CONTACTS Xa 0\n    COIL Ya 0 0 0\nEND\n"          // leaves 0, 1
    "RUNG\n    COMMENT a note\nEND\n"                             // leaf 2: no code
    "RUNG\n    PARALLEL\n        CONTACTS Xb 0\n        CONTACTS Xc 1\n    END\n"
    "    TON Tdelay 100000\n    COIL Yb 0 0 0\nEND\n";           // leaves 3, 4, 5, 6

}  // namespace

TEST(SimLibrary, LeavesInProgramOrder) {
    auto b = Build(PowerProgram);
    ASSERT_TRUE(b->ok) << b->error;
    std::vector<SimLeaf> leaves = ProgramLeaves(b->project.c->prog);
    std::vector<ElementKind> kinds;
    std::vector<int32_t> rungs;
    for (const SimLeaf &l : leaves) {
        kinds.push_back(l.kind);
        rungs.push_back(l.rung);
    }
    EXPECT_EQ((std::vector<ElementKind>{EK_CONTACTS, EK_COIL, EK_COMMENT, EK_CONTACTS, EK_CONTACTS, EK_TON, EK_COIL}), kinds);
    EXPECT_EQ((std::vector<int32_t>{0, 0, 1, 2, 2, 2, 2}), rungs);
    EXPECT_EQ(7, b->program.numLeaves);
}

// The power after each element, cycle by cycle: a branch's contact records its branch, the
// timer its output, the comment nothing.
TEST(SimLibrary, NodePowerPerCycle) {
    SimOptions options;
    options.recordPower = true;
    auto b = Build(PowerProgram, options);
    ASSERT_TRUE(b->ok) << b->error;
    SimMachine m;
    ResetMachine(m, b->program);
    ASSERT_EQ(7u, m.nodePower.size());
    ASSERT_EQ(3u, m.rungPower.size());
    SetVariable(m, Var(b->program, "Xa"), 1);
    struct Step {
        int xb, xc;
        std::vector<uint8_t> power;
    } steps[] = {
        {0, 0, {1, 1, 0, 0, 1, 0, 0}},  // the timer counts its first cycle
        {0, 0, {1, 1, 0, 0, 1, 1, 1}},  // and is done
        {0, 1, {1, 1, 0, 0, 0, 0, 0}},  // no branch passes: the timer resets
        {1, 1, {1, 1, 0, 1, 0, 0, 0}},
    };
    for (const Step &s : steps) {
        SetVariable(m, Var(b->program, "Xb"), s.xb);
        SetVariable(m, Var(b->program, "Xc"), s.xc);
        ASSERT_TRUE(RunCycle(m));
        EXPECT_EQ(s.power, m.nodePower) << "cycle " << m.cycle - 1;
        EXPECT_EQ((std::vector<uint8_t>{1, 0, 1}), m.rungPower);
    }
    // Without recording there is nothing to fill.
    auto plain = Build(PowerProgram);
    SimMachine n;
    ResetMachine(n, plain->program);
    EXPECT_TRUE(n.nodePower.empty());
}

// The fused machine (timers, counters, moves, contacts, coils, comparisons as one operation
// each) and the machine of one operation per operation of the code agree.
TEST(SimLibrary, FusedAndPlainOperationsAgree) {
    const std::string text =
        "LADDER PROJECT\n\nPROGRAM\n"
        "RUNG\n    CONTACTS Xa 0\n    TOF Toff 200000\n    RTO Tr 150000\n    COIL Ya 1 0 0\nEND\n"
        "RUNG\n    CONTACTS Xb 0\n    CTU Cc 3\n    COIL Yc 0 1 0\n    MOVE m Cc\n    MOVE k 9\nEND\n"
        "RUNG\n    PARALLEL\n        GEQ Cc 2\n        LES m 0\n        EQU k 9\n    END\n    COIL Rx 0 0 1\nEND\n";
    SimOptions unfused;
    unfused.fuse = false;
    auto fused = Build(text), plain = Build(text, unfused);
    ASSERT_TRUE(fused->ok && plain->ok);
    EXPECT_LT(fused->program.ops.size(), plain->program.ops.size() / 2);
    SimMachine a, c;
    ResetMachine(a, fused->program);
    ResetMachine(c, plain->program);
    for (int cycle = 0; cycle < 40; cycle++) {
        for (const char *x : {"Xa", "Xb"}) {
            int v = (cycle * 7 + x[1]) % 5 < 2;
            SetVariable(a, Var(fused->program, x), v);
            SetVariable(c, Var(plain->program, x), v);
        }
        ASSERT_TRUE(RunCycle(a));
        ASSERT_TRUE(RunCycle(c));
        for (const SimSignal &s : fused->program.ioList)
            EXPECT_EQ(VarValue(a, s.var), VarValue(c, Var(plain->program, s.name))) << s.name << " cycle " << cycle;
    }
}

// Ten bits a byte at BAUD=, at least one cycle of 50 ms.
TEST(SimLibrary, UartBusyCyclesByBaudRate) {
    struct Case {
        int baud, cycles;
    } cases[] = {{9600, 1}, {2400, 1}, {200, 1}, {199, 2}, {110, 2}, {50, 4}, {49, 5}, {20, 10}, {1, 200}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.baud);
        auto b = Build("LADDER PROJECT\nBAUD=" + std::to_string(c.baud) + "\n\nPROGRAM\nRUNG\n    UART_SEND ch\nEND\n");
        ASSERT_TRUE(b->ok) << b->error;
        EXPECT_EQ(c.cycles, b->program.uartBusyCycles);
    }
    auto none = Build("LADDER PROJECT\nBAUD=-5\n\nPROGRAM\nRUNG\n    UART_RECV ch\nEND\n");
    EXPECT_FALSE(none->ok);
    EXPECT_EQ("BAUD=-5 gives the UART no speed: set BAUD= to the serial rate in bits per second", none->error);
}

// A division's fault names its own element, also inside a parallel branch and after other
// divisions, and the machine stops at the faulting cycle.
TEST(SimLibrary, DivisionFaultsNameTheirElement) {
    auto b = Build("LADDER PROJECT\n\nPROGRAM\n"
                   "RUNG\n    DIV a n 2\nEND\n"
                   "RUNG\n    PARALLEL\n        CONTACTS Xa 0\n        SERIES\n            PIECEWISE_LINEAR p n 2 0 0 10 10\n"
                   "            DIV q n divisor\n        END\n    END\nEND\n");
    ASSERT_TRUE(b->ok) << b->error;
    SimMachine m;
    ResetMachine(m, b->program);
    SetVariable(m, Var(b->program, "divisor"), 3);
    SetVariable(m, Var(b->program, "n"), 7);
    ASSERT_TRUE(RunCycle(m));
    EXPECT_EQ(2, VarValue(m, Var(b->program, "q")));
    SetVariable(m, Var(b->program, "divisor"), 0);
    EXPECT_FALSE(RunCycle(m));
    EXPECT_TRUE(m.faulted);
    EXPECT_EQ(1, m.cycle);
    EXPECT_EQ(1, m.fault.cycle);
    EXPECT_EQ(12, m.fault.place.line);
    EXPECT_EQ(21, m.fault.place.column);
    EXPECT_EQ("cycle 1: division by zero in DIV q n divisor: divisor is 0", m.fault.message);
    EXPECT_FALSE(RunCycle(m));  // a faulted machine runs no more
    EXPECT_EQ(1, m.cycle);
}
