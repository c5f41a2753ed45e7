// The simulator against the C back end, trace for trace: every example, every golden program
// that compiles, and a few hundred generated programs, each with a generated stimulus, give
// byte-identical trace CSVs from `varnel sim` and from the compiled C (crosscheck.h), and
// from the PC kit of `varnel kit --host` (kitutil.h), whose runs must be the simulator's. The
// machine's fused operations are checked against one operation per operation of the code on
// the same generated programs, in process.
#include "crosscheck.h"
#include "generated.h"
#include "kitutil.h"
#include "testutil.h"

#include "sim/sim.h"
#include "sim/stimulus.h"
#include "sim/trace.h"
#include "tool/project.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------
// The stimulus of a fixed program: every digital input, toggled at random.

std::vector<std::string> DigitalInputs(const std::string &project) {
    std::set<std::string> found;
    size_t at = 0;
    // The name starts 9 characters on, after CONTACTS and its blank, so the X is kept as part of
    // it. The set drops repeats and gives the columns a fixed order.
    while ((at = project.find("CONTACTS X", at)) != std::string::npos) {
        size_t end = project.find_first_of(" \t\n", at + 9);
        found.insert(project.substr(at + 9, end - at - 9));
        at = end;
    }
    return {found.begin(), found.end()};
}

std::string InputStimulus(uint64_t seed, const std::vector<std::string> &inputs) {
    Random r{seed};
    std::string s = "cycle";
    for (const std::string &x : inputs) s += "," + x;
    s += "\n";
    // The run ends with the last row, which is below cycle 200. A program without inputs still
    // gets its rows, with the cycle alone, and so runs as long.
    for (int cycle = 0; cycle < 200; cycle += r.Between(1, 6)) {
        s += std::to_string(cycle);
        for (size_t i = 0; i < inputs.size(); i++) s += "," + std::string(r.Chance(50) ? BitText(r) : "");
        s += "\n";
    }
    return s;
}

// A directory is listed in no particular order; sorting makes the order of the runs and of their
// failures the same each time.
std::vector<fs::path> Sorted(std::vector<fs::path> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

TEST(CrossCheck, Examples) {
    std::vector<fs::path> files;
    for (const auto &e : fs::directory_iterator(fs::path(VARNEL_TESTS_DIR) / ".." / "examples"))
        if (e.path().extension() == ".ld") files.push_back(e.path());
    ASSERT_FALSE(files.empty());
    for (const fs::path &f : Sorted(files)) {
        std::string project = ReadFile(f.string());
        for (uint64_t seed = 1; seed <= 3; seed++) {
            std::string title = f.filename().string() + " seed " + std::to_string(seed);
            std::string stimulus = InputStimulus(seed, DigitalInputs(project));
            // A program with a UART or PWM is no C file of the compiler's: the firmware has it.
            if (!UsesUartOrPwm(project)) {
                EXPECT_TRUE(SameTraceAsC(title, project, stimulus));
            }
            EXPECT_TRUE(SameRunAsSim(title, project, stimulus));
            EXPECT_TRUE(SameRunAsFirmware(title, project, stimulus));
        }
    }
}

// Every golden program the compiler accepts (its expected status is 0).
TEST(CrossCheck, GoldenPrograms) {
    std::vector<fs::path> folders;
    for (const auto &e : fs::directory_iterator(fs::path(VARNEL_TESTS_DIR) / "golden"))
        if (ReadFile((e.path() / "expected.status").string()).substr(0, 1) == "0") folders.push_back(e.path());
    ASSERT_GE(folders.size(), 10u);
    for (const fs::path &d : Sorted(folders)) {
        std::string project = ReadFile((d / "input.ld").string());
        std::string stimulus = InputStimulus(7, DigitalInputs(project));
        EXPECT_TRUE(SameTraceAsC(d.filename().string(), project, stimulus));
        EXPECT_TRUE(SameRunAsSim(d.filename().string(), project, stimulus));
        EXPECT_TRUE(SameRunAsFirmware(d.filename().string(), project, stimulus));
    }
}

// Generated programs in shards, so that the test runner can run the shards side by side.
class CrossCheckRandom : public ::testing::TestWithParam<int> {};

constexpr int ProgramsPerShard = 30;

TEST_P(CrossCheckRandom, GeneratedPrograms) {
    for (int i = 0; i < ProgramsPerShard; i++) {
        uint64_t seed = uint64_t(GetParam() * ProgramsPerShard + i + 1);
        ProgramGenerator g(seed);
        std::string project = g.Program();
        Random r{seed * 7919};
        std::string stimulus = RandomStimulus(r, g);
        EXPECT_TRUE(SameTraceAsC("generated program, seed " + std::to_string(seed), project, stimulus));
        EXPECT_TRUE(SameRunAsSim("generated program, seed " + std::to_string(seed), project, stimulus));
        EXPECT_TRUE(SameRunAsFirmware("generated program, seed " + std::to_string(seed), project, stimulus));
    }
}

// The end of the range is excluded, so the shards are 0 to 9. With another number of shards or
// programs, the 300 in the test of fused operations no longer covers the same seeds.
INSTANTIATE_TEST_SUITE_P(Shards, CrossCheckRandom, ::testing::Range(0, 10));

// Generated programs with every peripheral the simulator models, through the firmware back
// end: the traces, the UART's bytes and cycles and the EEPROM images agree.
class CrossCheckPeripherals : public ::testing::TestWithParam<int> {};

TEST_P(CrossCheckPeripherals, GeneratedPrograms) {
    for (int i = 0; i < ProgramsPerShard; i++) {
        uint64_t seed = uint64_t(GetParam() * ProgramsPerShard + i + 1);
        ProgramGenerator g(seed, true);
        std::string project = g.Program();
        Random r{seed * 104729};
        std::string stimulus = RandomStimulus(r, g);
        EXPECT_TRUE(SameRunAsFirmware("peripheral program, seed " + std::to_string(seed), project, stimulus));
        EXPECT_TRUE(SameRunAsSim("peripheral program, seed " + std::to_string(seed), project, stimulus));
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, CrossCheckPeripherals, ::testing::Range(0, 10));

namespace {

// The trace of a stimulus on a machine built with the options, in process.
std::string TraceInProcess(const std::string &path, const std::string &stimulus, SimOptions options) {
    ToolProject p;
    FILE *quiet = fopen("/dev/null", "w");
    bool ok = LoadToolProject(path, p, quiet) && GenerateToolCode(p, quiet);
    fclose(quiet);
    SimProgram program;
    std::string error;
    Stimulus s;
    LocatedError e;
    if (!ok || !BuildSimProgram(*p.c, options, &program, &error) ||
        !ParseStimulus("s.csv", stimulus, program, &s, &e))
        return "not loaded: " + error + e.message;
    SimMachine m;
    ResetMachine(m, program);
    TextOut out;
    PutCsvHeader(out, program.ioList);
    size_t next = 0;
    for (int32_t n = 0; n < StimulusCycles(s); n++) {
        if (next < s.rows.size() && s.rows[next].cycle == n) ApplyRow(m, s, s.rows[next++]);
        if (!RunCycle(m)) return out.text + m.fault.message;
        PutCsvRow(out, m, n, program.ioList);
    }
    return out.text;
}

}  // namespace

TEST(CrossCheck, FusedOperationsAgainstOneByOne) {
    std::string dir = MakeTempDir();
    SimOptions unfused;
    unfused.fuse = false;
    SimOptions recording;
    recording.recordPower = true;
    // These are the programs and stimuli of the generated cross-check, seed for seed. The default
    // machine's trace is the reference; neither running unfused nor recording power may change a
    // byte of it.
    for (uint64_t seed = 1; seed <= 300; seed++) {
        ProgramGenerator g(seed);
        WriteFile(dir + "/p.ld", g.Program());
        Random r{seed * 7919};
        std::string stimulus = RandomStimulus(r, g);
        std::string fused = TraceInProcess(dir + "/p.ld", stimulus, SimOptions{});
        EXPECT_EQ(fused, TraceInProcess(dir + "/p.ld", stimulus, unfused)) << "seed " << seed;
        EXPECT_EQ(fused, TraceInProcess(dir + "/p.ld", stimulus, recording)) << "seed " << seed;
    }
    fs::remove_all(dir);
}
