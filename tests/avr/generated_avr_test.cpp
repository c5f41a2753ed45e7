// The third execution of the generated programs with peripherals (tests/generated.h): the
// AVR firmware of each, on an ATmega8 in simavr, against `varnel sim` on the same stimulus;
// the PC kit's and the firmware C's runs are checked against the simulator on the same
// programs in crosscheck_test.cpp. Every output pin every cycle, the UART's bytes by byte and
// cycle and the EEPROM's image after the run must be the simulator's. (The PWM duty of a
// generated program may come from any of several SET_PWM elements; the examples' test
// measures it.)
#include "generated.h"
#include "kitutil.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The generator's inputs, outputs and analog inputs on the ATmega8's pins, clear of the
// UART (2, 3) and the PWM output (17).
const std::vector<std::pair<std::string, int>> Pins = {
    {"Xa", 4}, {"Xb", 5}, {"Xc", 6}, {"Xd", 11}, {"Xe", 12}, {"Ya", 14}, {"Yb", 15},
    {"Yc", 16}, {"Yd", 18}, {"Aa", 23}, {"Ab", 24}, {"Aread", 25},
};

::testing::AssertionResult SameOnTheChip(uint64_t seed) {
    ProgramGenerator g(seed, true);
    std::string program = g.Program();
    Random r{seed * 15485863};
    // 9600 baud: a byte is on the line for about a millisecond.
    std::string project = ForAChip(program, g, Pins, "Atmel AVR ATmega8 28-PDIP", "16000000");
    std::string stimulus = ChipStimulus(r, g, 80);
    std::string dir = MakeTempDir();
    auto fail = [&](const std::string &why) {
        return ::testing::AssertionFailure() << "seed " << seed << " (in " << dir << "): " << why;
    };
    WriteFile(dir + "/p.ld", project);
    WriteFile(dir + "/stim.csv", stimulus);
    ToolRun kit = RunVarnel(dir, {"kit", "p.ld", "--avr", "fw"});
    if (kit.status != 0) return fail("varnel kit failed:\n" + kit.err);
    std::string output;
    if (RunShell(dir + "/fw", "make", &output) != 0 || Contains(output, "warning")) return fail("make:\n" + output);
    std::string driver = std::string(SIMAVR_DRIVER_PATH) +
                         " p.elf -m atmega8 -f 16000000 --map pins.map --stim ../stim.csv --scan PlcScan"
                         " --trace avr.trace --uart-out avr.uart --eeprom avr.eep > simavr.out 2> driver.err";
    if (RunShell(dir + "/fw", driver, &output) != 0) return fail("simavr_driver:\n" + ReadFile(dir + "/fw/driver.err"));
    std::string outputs = Outputs(ReadFile(dir + "/fw/pins.map"));
    std::vector<std::string> args = {"sim", "p.ld", "--stimulus", "stim.csv", "--trace", "sim.trace", "--eeprom", "sim.eep"};
    if (!outputs.empty()) args.insert(args.end(), {"--signals", outputs});
    ToolRun sim = RunVarnel(dir, args);
    if (sim.status != 0) return fail("varnel sim failed:\n" + sim.err);
    std::string avrTrace = ReadFile(dir + "/fw/avr.trace"), simTrace = ReadFile(dir + "/sim.trace");
    // Without outputs the simulator traces the I/O list: compare the cycle column only.
    if (outputs.empty()) {
        std::istringstream in(simTrace);
        simTrace.clear();
        for (std::string line; std::getline(in, line);) simTrace += line.substr(0, line.find(',')) + "\n";
    }
    if (avrTrace != simTrace) return fail("the output pins differ:\n" + avrTrace + "sim:\n" + simTrace);
    if (UartLines(sim.out) != ReadFile(dir + "/fw/avr.uart"))
        return fail("the UART bytes differ:\n" + ReadFile(dir + "/fw/avr.uart") + "sim:\n" + UartLines(sim.out));
    std::string image = ReadFile(dir + "/sim.eep"), chip = ReadFile(dir + "/fw/avr.eep");
    if (chip.size() < image.size() || chip.compare(0, image.size(), image) != 0 ||
        chip.find_first_not_of('\xff', image.size()) != std::string::npos)
        return fail("the EEPROM images differ");
    fs::remove_all(dir);
    return ::testing::AssertionSuccess();
}

class AvrGenerated : public ::testing::TestWithParam<int> {};

constexpr int ProgramsPerShard = 20;

TEST_P(AvrGenerated, ProgramsWithPeripheralsRunAsTheSimulatorRunsThem) {
    for (int i = 0; i < ProgramsPerShard; i++) EXPECT_TRUE(SameOnTheChip(uint64_t(GetParam() * ProgramsPerShard + i + 1)));
}

INSTANTIATE_TEST_SUITE_P(Shards, AvrGenerated, ::testing::Range(0, 10));

}  // namespace
