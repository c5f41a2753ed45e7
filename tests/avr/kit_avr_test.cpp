// The AVR proof: the firmware that `varnel kit --avr` writes, built with avr-gcc by its own
// Makefile and run in simavr on the real chip's core by simavr_driver, one PLC cycle per
// scan, does to its output pins what the program does on the PC: for every example whose
// chip simavr has, the driver's trace equals `varnel sim`'s and the PC kit's output columns
// on the example's stimulus. Also:
// pull-up inputs, a shortened tick, every catalogue chip builds, the JTAG release's timing.
#include "kitutil.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using Folder = TestFolder;

namespace fs = std::filesystem;



// simavr's cores of the catalogue's chips; it has none for the ATmega64 and ATmega162.
const std::map<std::string, std::string> SimavrCores = {
    {"Atmel AVR ATmega128 64-TQFP", "atmega128"},
    {"Atmel AVR ATmega32 40-PDIP", "atmega32"},
    {"Atmel AVR ATmega16 40-PDIP", "atmega16"},
    {"Atmel AVR ATmega8 28-PDIP", "atmega8"},
};

std::string HeaderValue(const std::string &project, const std::string &key) {
    std::ifstream in(project);
    std::string found;
    for (std::string line; std::getline(in, line) && line != "PROGRAM";)
        if (line.compare(0, key.size(), key) == 0) found = line.substr(key.size());
    return found;
}

// Writes the AVR kit of the project into dir and runs make there; "" on success, else the
// output. The build must give no warning.
std::string BuildFirmware(const std::string &project, const std::string &dir,
                          const std::vector<std::string> &kitOptions = {},
                          const std::string &extra = "") {
    std::vector<std::string> args = {"kit", project, "--avr", dir};
    args.insert(args.end(), kitOptions.begin(), kitOptions.end());
    ToolRun kit = RunVarnel("/", args);
    if (kit.status != 0) return "varnel kit failed:\n" + kit.err;
    std::string output;
    int status = RunShell(dir, "make EXTRA='" + extra + "'", &output);
    if (status != 0 || Contains(output, "warning")) return "make:\n" + output;
    return "";
}

// The function a scan of the firmware is: PlcScan around the firmware back end's C, which
// takes the input image before PlcCycle and writes the output image after it; PlcCycle
// around the compiler's own C (--fixed-c), which reads and writes the pins as it goes.
const char FirmwareScan[] = "PlcScan";
const char FixedCScan[] = "PlcCycle";

// Runs the firmware in simavr with the kit's pin map; the trace, or "" with the driver's
// report in *report. extra: more options of the driver.
std::string SimavrTrace(const std::string &dir, const std::string &project, const std::string &core,
                        const std::string &stimulus, std::string *report,
                        const std::string &scan = FirmwareScan, const std::string &extra = "") {
    std::string command = std::string(SIMAVR_DRIVER_PATH) + " '" + ProjectName(project) +
                          ".elf' -m " + core + " -f " + HeaderValue(project, "CRYSTAL=") +
                          " --map pins.map --stim '" + stimulus + "' --scan " + scan + " " + extra +
                          " --trace avr.trace > simavr.out 2> driver.err";
    int status = RunShell(dir, command, report);
    *report = ReadFile(dir + "/driver.err");
    return status == 0 ? ReadFile(dir + "/avr.trace") : "";
}

// The outputs of the kit's pin map, in its order: the columns of the driver's trace.
std::string OutputSignals(const std::string &dir) {
    std::ifstream in(dir + "/pins.map");
    std::string list;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] == 'Y') list += (list.empty() ? "" : ",") + line.substr(0, line.find('='));
    return list;
}

// `varnel sim`'s trace of the signals on the stimulus.
std::string SimTrace(const std::string &project, const std::string &dir, const std::string &stimulus,
                     const std::string &signals) {
    fs::create_directories(dir);
    ToolRun r = RunVarnel(dir, {"sim", project, "--stimulus", stimulus, "--signals", signals,
                                "--trace", "sim.trace"});
    return r.status == 0 ? ReadFile(dir + "/sim.trace") : "varnel sim failed:\n" + r.err;
}

// The PC kit's trace of the outputs on the stimulus.
std::string HostTrace(const std::string &project, const std::string &dir, const std::string &stimulus,
                      const std::string &signals) {
    std::string built = BuildHostKit(project, dir);
    if (!built.empty()) return built;
    HostRun r = RunHostKit(dir, project, {"--stimulus", stimulus, "--signals", signals});
    return r.status == 0 ? r.trace : "the PC kit failed:\n" + r.out + r.err;
}

struct Example {
    std::string project, stimulus, core;
};

std::vector<Example> SimulatedExamples() {
    std::vector<Example> examples;
    for (const auto &entry : fs::directory_iterator(ExamplesDir())) {
        if (entry.path().extension() != ".ld") continue;
        auto core = SimavrCores.find(HeaderValue(entry.path().string(), "MICRO="));
        if (core == SimavrCores.end()) continue;
        fs::path stimulus = entry.path();
        stimulus.replace_extension(".csv");
        examples.push_back({entry.path().string(), stimulus.string(), core->second});
    }
    return examples;
}

bool UsesPeripherals(const std::string &project) { return UsesPeripheralElements(ReadFile(project)); }

// Both forms of the kit; the compiler's own C file has no peripherals.
TEST(AvrProof, ExamplesDriveTheirPinsAsThePcDoes) {
    std::vector<Example> examples = SimulatedExamples();
    ASSERT_GE(examples.size(), 7u);
    for (const Example &e : examples) {
        for (bool fixedC : {false, true}) {
            if (fixedC && UsesPeripherals(e.project)) continue;
            SCOPED_TRACE(e.project + (fixedC ? " (--fixed-c)" : ""));
            ASSERT_TRUE(fs::exists(e.stimulus)) << "every simulated example has a stimulus";
            Folder f;
            ASSERT_EQ("", BuildFirmware(e.project, f / "fw", fixedC ? std::vector<std::string>{"--fixed-c"}
                                                                    : std::vector<std::string>{}));
            std::string report;
            std::string avr = SimavrTrace(f / "fw", e.project, e.core, e.stimulus, &report,
                                          fixedC ? FixedCScan : FirmwareScan);
            ASSERT_NE("", avr) << report;
            EXPECT_TRUE(Contains(report, "mean 50.000000 ms")) << report;
            EXPECT_EQ(SimTrace(e.project, f / "sim", e.stimulus, OutputSignals(f / "fw")), avr);
            if (!fixedC) {
                EXPECT_EQ(HostTrace(e.project, f / "pc", e.stimulus, OutputSignals(f / "fw")), avr);
            }
        }
    }
}

// The lines of a text that begin with prefix, each with its line end.
std::string LinesWith(const std::string &text, const std::string &prefix) {
    std::istringstream in(text);
    std::string lines;
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, prefix.size(), prefix) == 0) lines += line + "\n";
    return lines;
}

// The PWM duty variable of the kit's pin map, or "".
std::string PwmDuty(const std::string &dir) {
    std::istringstream in(ReadFile(dir + "/pins.map"));
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#' && Contains(line, "=pwm:")) return line.substr(0, line.find('='));
    return "";
}

// Each row's duty from the driver's PWM trace and the simulator's traced duty (its last
// column), the latter as the chip makes it: 0 to 100 %.
void ExpectSameDuty(const std::string &driverTrace, const std::string &simTrace) {
    std::istringstream a(driverTrace), b(simTrace);
    std::string la, lb;
    std::getline(a, la);
    std::getline(b, lb);
    int rows = 0;
    while (std::getline(a, la) && std::getline(b, lb)) {
        double measured = std::stod(la.substr(la.find(',') + 1));
        double traced = std::stod(lb.substr(lb.rfind(',') + 1));
        traced = std::min(100.0, std::max(0.0, traced));
        EXPECT_NEAR(traced, measured, 1.0) << "cycle " << la.substr(0, la.find(','));
        rows++;
    }
    EXPECT_GE(rows, 10);
}

// The examples with peripherals, as `varnel sim` models them (no --skip-peripherals): the
// converter's readings of the stimulus's analog columns through simavr's ADC, the UART's
// bytes by byte and cycle, the EEPROM's image after a run and after a second run from it,
// the PWM duty measured on the pin within 1 % of the traced duty, the output pins every cycle.
TEST(AvrProof, PeripheralsAsTheSimulatorModelsThem) {
    int examples = 0;
    for (const Example &e : SimulatedExamples()) {
        if (!UsesPeripherals(e.project)) continue;
        SCOPED_TRACE(e.project);
        examples++;
        Folder f;
        ASSERT_EQ("", BuildFirmware(e.project, f / "fw"));
        std::string duty = PwmDuty(f / "fw");
        std::string signals = OutputSignals(f / "fw") + (duty.empty() ? "" : "," + duty);
        for (int run = 1; run <= 2; run++) {
            SCOPED_TRACE("run " + std::to_string(run));
            std::string report;
            std::string avr = SimavrTrace(f / "fw", e.project, e.core, e.stimulus, &report, FirmwareScan,
                                          "--uart-out avr.uart --eeprom '" + (f / "avr.eep") + "'" +
                                              (duty.empty() ? "" : " --pwm-trace avr.pwm"));
            ASSERT_NE("", avr) << report;
            fs::create_directories(f / "sim");
            ToolRun sim = RunVarnel(f / "sim", {"sim", e.project, "--stimulus", e.stimulus, "--signals", signals,
                                                "--trace", "sim.trace", "--eeprom", f / "sim.eep"});
            ASSERT_EQ(0, sim.status) << sim.err;
            std::string simTrace = ReadFile(f / "sim/sim.trace");
            if (duty.empty()) {
                EXPECT_EQ(simTrace, avr);
            } else {
                ExpectSameDuty(ReadFile(f / "fw/avr.pwm"), simTrace);
                EXPECT_EQ(SimTrace(e.project, f / "outputs", e.stimulus, OutputSignals(f / "fw")), avr);
            }
            EXPECT_EQ(LinesWith(sim.out, "uart: "), ReadFile(f / "fw/avr.uart"));
            std::string image = ReadFile(f / "sim.eep"), chip = ReadFile(f / "avr.eep");
            ASSERT_GE(chip.size(), image.size());
            EXPECT_EQ(image, chip.substr(0, image.size()));
            EXPECT_EQ(std::string(chip.size() - image.size(), '\xff'), chip.substr(image.size()));
        }
    }
    EXPECT_GE(examples, 3);
}

// Switches to ground: the kit's pull-ups and active-low pin map give the same behaviour.
TEST(AvrProof, PullupInputsReadALowPinAsOne) {
    const std::string project = ExamplesDir() + "/motor_latch_atmega16.ld";
    const std::string stimulus = ExamplesDir() + "/motor_latch_atmega16.csv";
    Folder f;
    ASSERT_EQ("", BuildFirmware(project, f / "fw", {"--pullups"}));
    ASSERT_TRUE(Contains(ReadFile(f / "fw/pins.map"), "Xstart=D:0:low"));
    std::string report;
    std::string avr = SimavrTrace(f / "fw", project, "atmega16", stimulus, &report);
    ASSERT_NE("", avr) << report;
    EXPECT_EQ(SimTrace(project, f / "sim", stimulus, OutputSignals(f / "fw")), avr);
}

// The timers count scans, so a tick shortened for a test changes no cycle's outputs; and a
// firmware that polls the tick instead of sleeping behaves the same.
TEST(AvrProof, ShortTickAndPollingKeepTheBehaviour) {
    const std::string project = ExamplesDir() + "/conveyor_count_atmega8.ld";
    const std::string stimulus = ExamplesDir() + "/conveyor_count_atmega8.csv";
    for (const char *extra : {"-DPLC_TICK_CYCLES=4000", "-DPLC_NO_SLEEP"}) {
        SCOPED_TRACE(extra);
        Folder f;
        ASSERT_EQ("", BuildFirmware(project, f / "fw", {}, extra));
        std::string report;
        std::string avr = SimavrTrace(f / "fw", project, "atmega8", stimulus, &report);
        ASSERT_NE("", avr) << report;
        EXPECT_EQ(SimTrace(project, f / "sim", stimulus, OutputSignals(f / "fw")), avr);
        if (std::string(extra) == "-DPLC_TICK_CYCLES=4000") {
            EXPECT_TRUE(Contains(report, "scan period 4000..4000 CPU cycles")) << report;
        }
    }
}

// Every AVR chip of the catalogue gets firmware that builds, simavr's or not; the Makefile's
// flash target is there (and never run here).
TEST(AvrProof, EveryCatalogueChipBuilds) {
    struct {
        const char *chip;
        const char *pins;  // Xa, Xb, Yc
    } chips[] = {
        {"ATmega128 64-TQFP", "25 26 10"}, {"ATmega64 64-TQFP", "25 26 10"},
        {"ATmega162 40-PDIP", "10 11 1"},  {"ATmega32 40-PDIP", "14 15 1"},
        {"ATmega16 40-PDIP", "14 15 1"},   {"ATmega8 28-PDIP", "2 3 14"},
    };
    for (const auto &c : chips) {
        SCOPED_TRACE(c.chip);
        Folder f;
        std::istringstream pins(c.pins);
        std::string a, b, y;
        pins >> a >> b >> y;
        WriteFile(f / "p.ld", std::string("LADDER PROJECT\nMICRO=Atmel AVR ") + c.chip +
                                  "\nCRYSTAL=4000000\n\nIO LIST\n    Xa at " + a + "\n    Xb at " + b +
                                  "\n    Yc at " + y + "\nEND\n\nPROGRAM\nRUNG\n    PARALLEL\n"
                                  "        CONTACTS Xa 0\n        CONTACTS Yc 0\n    END\n"
                                  "    CONTACTS Xb 1\n    COIL Yc 0 0 0\nEND\n");
        ASSERT_EQ("", BuildFirmware(f / "p.ld", f / "fw"));
        EXPECT_TRUE(FileExists(f / "fw/p.hex"));
        std::string flash;
        ASSERT_EQ(0, RunShell(f / "fw", "make -n flash fuses", &flash));
        EXPECT_TRUE(Contains(flash, "avrdude -p m")) << flash;
        EXPECT_TRUE(Contains(flash, "-U lfuse:w:0x")) << flash;
        ASSERT_EQ("", BuildFirmware(f / "p.ld", f / "fixed", {"--fixed-c"}));
        EXPECT_TRUE(FileExists(f / "fixed/p.hex"));
    }
}

// A program that uses a JTAG pin must turn JTAG off: JTD written twice within four cycles,
// which avr-gcc makes two adjacent `out` instructions; the pin then works as the PC says.
TEST(AvrProof, JtagPinIsReleasedInTime) {
    Folder f;
    WriteFile(f / "jtag.ld", "LADDER PROJECT\nMICRO=Atmel AVR ATmega16 40-PDIP\nCRYSTAL=8000000\n\n"
                             "IO LIST\n    Xa at 14\n    Ytck at 24\n    Ytdi at 27\nEND\n\nPROGRAM\n"
                             "RUNG\n    CONTACTS Xa 0\n    COIL Ytck 0 0 0\nEND\n"
                             "RUNG\n    CONTACTS Xa 1\n    COIL Ytdi 0 0 0\nEND\n");
    WriteFile(f / "stim.csv", "cycle,Xa\n0,0\n1,1\n3,0\n");
    ASSERT_EQ("", BuildFirmware(f / "jtag.ld", f / "fw"));
    std::string code;
    ASSERT_EQ(0, RunShell(f / "fw", "avr-objdump -d jtag.elf", &code));
    // MCUCSR is I/O address 0x34: the two writes follow each other from one register.
    std::istringstream lines(code);
    std::string previous, line;
    bool adjacent = false;
    while (std::getline(lines, line)) {
        size_t out = line.find("out\t0x34, r");
        if (out != std::string::npos && previous.find(line.substr(out)) != std::string::npos)
            adjacent = true;
        previous = line;
    }
    EXPECT_TRUE(adjacent) << code;
    std::string report;
    std::string avr = SimavrTrace(f / "fw", f / "jtag.ld", "atmega16", f / "stim.csv", &report);
    ASSERT_NE("", avr) << report;
    EXPECT_EQ("cycle,Ytck,Ytdi\n0,0,1\n1,1,0\n2,1,0\n3,0,1\n", avr);
}

}  // namespace

namespace {

// user.c's hooks run around every scan and see the program's variables; a scan that outlasts
// its tick (60 ms of the user's in the third scan) counts in PlcOverruns, and the scans after
// it still come every tick.
TEST(AvrProof, UserHooksAndTheOverrunCount) {
    Folder f;
    WriteFile(f / "p.ld", "LADDER PROJECT\nMICRO=Atmel AVR ATmega16 40-PDIP\nCRYSTAL=8000000\n\n"
                          "IO LIST\n    Xa at 16\n    Yb at 22\n    Yc at 23\nEND\n\nPROGRAM\n"
                          "RUNG\n    CONTACTS Xa 0\n    COIL Yb 0 0 0\nEND\n"
                          "RUNG\n    CONTACTS Xa 0\n    COIL Yc 0 0 0\nEND\n");
    WriteFile(f / "stim.csv", "cycle,Xa\n0,1\n6,\n");
    ToolRun kit = RunVarnel(f.dir, {"kit", "p.ld", "--avr", "fw"});
    ASSERT_EQ(0, kit.status) << kit.err;
    WriteFile(f / "fw/user.c", "#include <util/delay.h>\n#include \"plc.h\"\n"
                               "void UserInit(void) {}\n"
                               "void UserBeforeScan(void) { U_b_Xa = (BOOL)!U_b_Xa; }\n"
                               "void UserAfterScan(void)\n{\n    static uint8_t scans;\n"
                               "    if (++scans == 3) _delay_ms(60);\n    U_b_Yc = PlcOverruns != 0;\n}\n");
    std::string output;
    ASSERT_EQ(0, RunShell(f / "fw", "make", &output)) << output;
    std::string report;
    std::string avr = SimavrTrace(f / "fw", f / "p.ld", "atmega16", f / "stim.csv", &report);
    ASSERT_NE("", avr) << report;
    // Xa is 1 at the pin and inverted by UserBeforeScan: Yb is 0. Yc: the overrun of scan 2.
    EXPECT_EQ("cycle,Yb,Yc\n0,0,0\n1,0,0\n2,0,0\n3,0,1\n4,0,1\n5,0,1\n6,0,1\n", avr);
}

}  // namespace
