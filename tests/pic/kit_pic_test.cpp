// The PIC proof: the firmware that `varnel kit --pic` writes, assembled with gpasm by its own
// Makefile and run in gpsim by gpsim_driver, one PLC cycle per scan, does to its output pins
// what `varnel sim` and the PC kit do: every PIC example on its stimulus (with its UART bytes
// and its EEPROM), every operation of the intermediate code at its edge values, and generated
// random programs with peripherals, three ways. Also: every record builds and the kit counts
// its flash as gpasm does, the tick is 50 ms of the chip's clock, and what the kit refuses.
#include "generated.h"
#include "kitutil.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string HeaderValue(const std::string &projectText, const std::string &key) {
    std::istringstream in(projectText);
    std::string found;
    for (std::string line; std::getline(in, line) && line != "PROGRAM";)
        if (line.compare(0, key.size(), key) == 0) found = line.substr(key.size());
    return found;
}

// Writes the PIC kit of the project (in dir as p.ld) into dir/fw and runs make there; "" on
// success, else the output. gpasm must say nothing but the Makefile's summary.
std::string BuildPic(const std::string &dir, const std::vector<std::string> &kitOptions = {}) {
    std::vector<std::string> args = {"kit", "p.ld", "--pic", "fw"};
    args.insert(args.end(), kitOptions.begin(), kitOptions.end());
    ToolRun kit = RunVarnel(dir, args);
    if (kit.status != 0) return "varnel kit failed:\n" + kit.err;
    std::string output;
    int status = RunShell(dir + "/fw", "make", &output);
    if (status != 0 || Contains(output, "arning") || Contains(output, "rror")) return "make:\n" + output;
    return "";
}

// The simulator's trace without outputs is of the I/O list: the cycle column only then.
std::string CycleColumn(const std::string &trace) {
    std::istringstream in(trace);
    std::string out;
    for (std::string line; std::getline(in, line);) out += line.substr(0, line.find(',')) + "\n";
    return out;
}

// One project through gpsim, varnel sim and (withHost) the PC kit on one stimulus: the
// output pins every cycle, the UART's bytes and the EEPROM image after the run alike.
::testing::AssertionResult SameOnThePic(const std::string &title, const std::string &project, const std::string &stimulus,
                                        bool withHost, const std::vector<std::string> &kitOptions = {}) {
    std::string dir = MakeTempDir();
    auto fail = [&](const std::string &why) {
        return ::testing::AssertionFailure() << title << " (in " << dir << "): " << why;
    };
    WriteFile(dir + "/p.ld", project);
    WriteFile(dir + "/stim.csv", stimulus);
    std::string built = BuildPic(dir, kitOptions);
    if (!built.empty()) return fail(built);
    std::string clock = HeaderValue(project, "CRYSTAL="), baud = HeaderValue(project, "BAUD=");
    std::string driver = std::string(GPSIM_DRIVER_PATH) + " p.cod --map pins.map --stim ../stim.csv --clock " + clock +
                         (baud.empty() ? "" : " --baud " + baud) +
                         " --trace pic.trace --uart-out pic.uart --eeprom pic.eep > gpsim.out 2> driver.err";
    std::string output;
    if (RunShell(dir + "/fw", driver, &output) != 0) return fail("gpsim_driver:\n" + ReadFile(dir + "/fw/driver.err"));
    std::string outputs = Outputs(ReadFile(dir + "/fw/pins.map"));
    std::vector<std::string> args = {"sim", "p.ld", "--stimulus", "stim.csv", "--trace", "sim.trace", "--eeprom", "sim.eep"};
    if (!outputs.empty()) args.insert(args.end(), {"--signals", outputs});
    ToolRun sim = RunVarnel(dir, args);
    if (sim.status != 0) return fail("varnel sim failed:\n" + sim.err);
    std::string picTrace = ReadFile(dir + "/fw/pic.trace"), simTrace = ReadFile(dir + "/sim.trace");
    if (outputs.empty()) simTrace = CycleColumn(simTrace);
    if (picTrace != simTrace) return fail("the output pins differ:\n" + picTrace + "sim:\n" + simTrace);
    if (UartLines(sim.out) != ReadFile(dir + "/fw/pic.uart"))
        return fail("the UART bytes differ:\n" + ReadFile(dir + "/fw/pic.uart") + "sim:\n" + UartLines(sim.out));
    std::string image = ReadFile(dir + "/sim.eep"), chip = ReadFile(dir + "/fw/pic.eep");
    if (chip.size() < image.size() || chip.compare(0, image.size(), image) != 0 ||
        chip.find_first_not_of('\xff', image.size()) != std::string::npos)
        return fail("the EEPROM images differ");
    if (withHost && !outputs.empty()) {
        std::string built = BuildHostKit(dir + "/p.ld", dir + "/host");
        if (!built.empty()) return fail(built);
        HostRun host = RunHostKit(dir + "/host", dir + "/p.ld", {"--stimulus", dir + "/stim.csv", "--signals", outputs});
        if (host.status != 0 || host.trace != simTrace) return fail("the PC kit differs:\n" + host.trace + host.err);
    }
    fs::remove_all(dir);
    return ::testing::AssertionSuccess();
}

// ---- The examples -----------------------------------------------------------------------

TEST(PicKit, EveryPicExampleRunsInGpsimAsTheSimulatorRunsIt) {
    int examples = 0;
    for (const auto &entry : fs::directory_iterator(ExamplesDir())) {
        if (entry.path().extension() != ".ld") continue;
        std::string project = ReadFile(entry.path().string());
        if (!Contains(HeaderValue(project, "MICRO="), "PIC16")) continue;
        fs::path stimulus = entry.path();
        stimulus.replace_extension(".csv");
        examples++;
        EXPECT_TRUE(SameOnThePic(entry.path().filename().string(), project, ReadFile(stimulus.string()), true));
    }
    EXPECT_GE(examples, 3);
}

// Every other example with a stimulus, moved onto a PIC16F877 at 20 MHz: its inputs on port
// B, its outputs on port D, its analog inputs on AN0 to AN4, its PWM on CCP2 (the record's),
// its UART on the USART; the rest of the header and the program as they are.
std::string OnThePic16f877(const std::string &project) {
    const int inputs[] = {33, 34, 35, 36, 37, 38, 39, 40}, outputs[] = {19, 20, 21, 22, 27, 28, 29, 30},
              analog[] = {2, 3, 4, 5, 7};
    size_t x = 0, y = 0, a = 0;
    std::istringstream in(project);
    std::string out;
    bool io = false;
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, 6, "MICRO=") == 0) line = "MICRO=Microchip PIC16F877 40-PDIP";
        else if (line.compare(0, 8, "CRYSTAL=") == 0) line = "CRYSTAL=20000000";
        else if (line == "IO LIST") io = true;
        else if (line == "END") io = false;
        else if (io && line.find(" at ") != std::string::npos) {
            std::string name = line.substr(line.find_first_not_of(' '));
            name = name.substr(0, name.find(' '));
            int pin = name[0] == 'X' ? inputs[x++] : name[0] == 'A' ? analog[a++] : outputs[y++];
            line = "    " + name + " at " + std::to_string(pin);
        }
        out += line + "\n";
    }
    return out;
}

TEST(PicKit, EveryOtherExampleRunsOnAPic16f877AsTheSimulatorRunsIt) {
    int examples = 0;
    for (const auto &entry : fs::directory_iterator(ExamplesDir())) {
        fs::path stimulus = entry.path();
        stimulus.replace_extension(".csv");
        if (entry.path().extension() != ".ld" || !fs::exists(stimulus)) continue;
        std::string project = ReadFile(entry.path().string());
        if (Contains(HeaderValue(project, "MICRO="), "PIC16") || HeaderValue(project, "MICRO=").empty()) continue;
        examples++;
        EXPECT_TRUE(SameOnThePic(entry.path().filename().string() + " on a PIC16F877", OnThePic16f877(project),
                                 ReadFile(stimulus.string()), true));
    }
    EXPECT_GE(examples, 7);
}

// ---- The operations at their edges --------------------------------------------------------

int16_t Wrap(int v) { return int16_t(uint16_t(unsigned(v))); }

// Each case: an operation on two values, the answer the simulator's semantics give, and an
// output that is on when the chip's answer is that one. Through variables, so the chip
// computes them (a literal operand is a variable the rung compiler sets).
struct EdgeCase {
    const char *op;
    int a, b;
};
const EdgeCase EdgeCases[] = {
    {"ADD", 32767, 1},    {"ADD", -32768, -1},   {"ADD", -1, 1},        {"ADD", 255, 1},
    {"SUB", -32768, 1},   {"SUB", 32767, -1},    {"SUB", 0, -32768},    {"SUB", 256, 1},
    {"MUL", 256, 256},    {"MUL", -1, -32768},   {"MUL", 181, 181},     {"MUL", -300, 300},
    {"DIV", -32768, -1},  {"DIV", -7, 2},        {"DIV", 7, -2},        {"DIV", -32768, 32767},
    {"DIV", 32767, -32768}, {"DIV", 100, 7},     {"DIV", 5, 0},         {"DIV", -1, 32767},
};

int Expected(const EdgeCase &c) {
    std::string op = c.op;
    if (op == "ADD") return Wrap(c.a + c.b);
    if (op == "SUB") return Wrap(c.a - c.b);
    if (op == "MUL") return Wrap(c.a * c.b);
    return c.b == 0 ? 0 : Wrap(c.a / c.b);
}

TEST(PicKit, EveryArithmeticOperationAtItsEdgesComputesTheSimulatorsValue) {
    // Twenty results, each compared on the chip with its expected value (EQU), with the one
    // above it (LES) and below it (GRT): the comparisons at the extremes too.
    std::string io, rungs;
    const int pins[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 27, 28, 29, 30};
    size_t n = 0;
    for (const EdgeCase &c : EdgeCases) {
        std::string k = std::to_string(n), r = "r" + k;
        int want = Expected(c);
        rungs += "RUNG\n    MOVE a" + k + " " + std::to_string(c.a) + "\n    MOVE b" + k + " " + std::to_string(c.b) + "\nEND\n";
        if (c.b == 0) rungs += "RUNG\n    MOVE " + r + " 0\nEND\n";  // the simulator faults; the chip gives 0
        else rungs += "RUNG\n    " + std::string(c.op) + " " + r + " a" + k + " b" + k + "\nEND\n";
        if (n < 20) {
            std::string y = "Y" + k;
            io += "    " + y + " at " + std::to_string(pins[n]) + "\n";
            rungs += "RUNG\n    EQU " + r + " " + std::to_string(want) + "\n";
            if (want < 32767) rungs += "    LES " + r + " " + std::to_string(want + 1) + "\n";
            if (want > -32768) rungs += "    GRT " + r + " " + std::to_string(want - 1) + "\n";
            rungs += "    COIL " + y + " 0 0 0\nEND\n";
        }
        n++;
    }
    // The extremes of the comparisons themselves, on the last pins.
    io += "    Ylimits at 33\n    Yequal at 34\n    Yalias at 35\n";
    rungs += "RUNG\n    MOVE lo -32768\n    MOVE hi 32767\nEND\n"
             "RUNG\n    GRT hi lo\n    LES lo hi\n    GEQ lo lo\n    LEQ hi hi\n    NEQ lo hi\n    LES lo -32767\n"
             "    GRT hi 32766\n    COIL Ylimits 0 0 0\nEND\n"
             "RUNG\n    EQU lo -32768\n    EQU hi 32767\n    COIL Yequal 0 0 0\nEND\n"
             // A sum into its own operand, twice over (16384 + 16384 wraps), and a difference
             // into its subtrahend: each low byte is read before it is written.
             "RUNG\n    MOVE s 16384\n    MOVE t 100\n    MOVE k 7\nEND\n"
             "RUNG\n    ADD s s s\n    SUB t k t\n    ADD k t k\nEND\n"
             "RUNG\n    EQU s -32768\n    EQU t -93\n    EQU k -86\n    COIL Yalias 0 0 0\nEND\n";
    std::string project = "LADDER PROJECT\nMICRO=Microchip PIC16F877 40-PDIP\nCRYSTAL=20000000\n\nIO LIST\n" + io + "END\n\nPROGRAM\n" + rungs;
    EXPECT_TRUE(SameOnThePic("edge values", project, "cycle\n0\n3\n", false));
    // And every output is on in the simulator: the expected values are its own.
    TestFolder f;
    WriteFile(f.dir + "/p.ld", project);
    std::string outputs;
    for (size_t k = 0; k < 20; k++) outputs += "Y" + std::to_string(k) + ",";
    ToolRun sim = RunVarnel(f.dir, {"sim", "p.ld", "--cycles", "2", "--signals", outputs + "Ylimits,Yequal,Yalias"});
    ASSERT_EQ(0, sim.status) << sim.err;
    EXPECT_FALSE(Contains(sim.out, ",0")) << sim.out;
}

// A division by zero, which `varnel sim` reports as a fault, gives 0 on the chip and the scan
// goes on: the quotient is 0 while Xzero holds the divisor at 0, 7 / 3 = 2 again after it.
TEST(PicKit, ADivisionByZeroGivesZeroAndTheScanGoesOn) {
    TestFolder f;
    WriteFile(f.dir + "/p.ld", "LADDER PROJECT\nMICRO=Microchip PIC16F877 40-PDIP\nCRYSTAL=4000000\n\nIO LIST\n"
                               "    Xzero at 33\n    Yzero at 19\n    Ytwo at 20\n    Yafter at 21\nEND\n\nPROGRAM\n"
                               "RUNG\n    MOVE a 7\n    MOVE b 3\n    MOVE q -99\nEND\n"
                               "RUNG\n    CONTACTS Xzero 0\n    MOVE b 0\nEND\n"
                               "RUNG\n    DIV q a b\nEND\n"
                               "RUNG\n    EQU q 0\n    COIL Yzero 0 0 0\nEND\n"
                               "RUNG\n    EQU q 2\n    COIL Ytwo 0 0 0\nEND\n"
                               "RUNG\n    COIL Yafter 0 0 0\nEND\n");
    ASSERT_EQ("", BuildPic(f.dir));
    WriteFile(f.dir + "/stim.csv", "cycle,Xzero\n0,0\n2,1\n4,0\n5,\n");
    std::string output;
    ASSERT_EQ(0, RunShell(f.dir + "/fw", std::string(GPSIM_DRIVER_PATH) +
                                             " p.cod --map pins.map --stim ../stim.csv --clock 4000000 --trace t > /dev/null 2> err",
                          &output))
        << ReadFile(f.dir + "/fw/err");
    EXPECT_EQ("cycle,Yafter,Ytwo,Yzero\n0,1,1,0\n1,1,1,0\n2,1,0,1\n3,1,0,1\n4,1,1,0\n5,1,1,0\n", ReadFile(f.dir + "/fw/t"));
}

// Timers, counters, shift registers, tables and one-shots over many cycles on a PIC16F88.
TEST(PicKit, TimersCountersAndTablesRunAsInTheSimulator) {
    std::string project =
        "LADDER PROJECT\nMICRO=Microchip PIC16F88 18-PDIP or 18-SOIC\nCRYSTAL=4000000\n\nIO LIST\n"
        "    Xa at 6\n    Xb at 7\n    Yt at 8\n    Yc at 9\n    Ys at 10\n    Yl at 11\n    Yo at 12\nEND\n\nPROGRAM\n"
        "RUNG\n    CONTACTS Xa 0\n    TON Ton 150000\n    COIL Yt 0 0 0\nEND\n"
        "RUNG\n    CONTACTS Xb 0\n    TOF Tof 100000\n    RTO Rto 200000\n    COIL Rtimed 0 0 0\nEND\n"
        "RUNG\n    CONTACTS Xa 0\n    OSR Rone\n    CTU Cup 3\n    COIL Yc 0 0 0\nEND\n"
        "RUNG\n    CONTACTS Xb 0\n    CTD Cup 0\nEND\n"
        "RUNG\n    CONTACTS Xb 0\n    OSF Rfall\n    CTC Ccirc 4\nEND\n"
        "RUNG\n    CONTACTS Xa 0\n    SHIFT_REGISTER sr 4\nEND\n"
        "RUNG\n    MOVE sr0 Ccirc\nEND\n"
        "RUNG\n    GRT sr3 1\n    COIL Ys 0 0 0\nEND\n"
        "RUNG\n    LOOK_UP_TABLE val Ccirc 5 0 10 -32768 32767 7\nEND\n"
        "RUNG\n    GRT val 5\n    COIL Yl 0 0 0\nEND\n"
        "RUNG\n    PIECEWISE_LINEAR pw Ccirc 3 0 0 2 -100 4 1000\nEND\n"
        "RUNG\n    CONTACTS Rtimed 0\n    GEQ pw 0\n    COIL Yo 0 0 0\nEND\n";
    std::string stimulus = "cycle,Xa,Xb\n0,0,0\n2,1,\n3,0,\n4,1,1\n6,0,\n9,,0\n11,1,\n12,0,1\n13,1,0\n20,0,\n21,1,1\n"
                           "22,0,0\n23,1,\n24,0,1\n40,,0\n";
    EXPECT_TRUE(SameOnThePic("timers and counters", project, stimulus, true));
}

// Programs past the first 2K page and bank 0: on a PIC16F877 more than 4096 words and 176
// bytes (three pages of four, a page selection of two words; three banks), on a PIC16F88
// more than 2048 words and 96 bytes (two pages, a selection of one word; two banks), so
// jumps, calls and the routines cross pages and the operands of one operation lie in
// different banks. Rungs each adding to the sum of the rung before it, multiplying,
// dividing, comparing and keeping a copy.
TEST(PicKit, ProgramsAcrossPagesAndBanksRunAsInTheSimulator) {
    struct Chip {
        const char *micro;
        int rungs, clock, flashAbove, ramAbove;
        int pins[7];  // Xa, Xb, Xc, Ya, Yb, Yc, Yd
    };
    const Chip chips[] = {
        {"Microchip PIC16F877 40-PDIP", 50, 20000000, 4096, 96 + 80, {33, 34, 35, 19, 20, 21, 22}},
        {"Microchip PIC16F88 18-PDIP or 18-SOIC", 25, 8000000, 2048, 96, {6, 7, 8, 9, 10, 11, 12}},
    };
    const char *inputs[] = {"Xa", "Xb", "Xc"}, *names[] = {"Xa", "Xb", "Xc", "Ya", "Yb", "Yc", "Yd"};
    for (const Chip &c : chips) {
        SCOPED_TRACE(c.micro);
        std::string rungs, last = std::to_string(c.rungs);
        for (int i = 1; i <= c.rungs; i++) {
            std::string n = std::to_string(i), before = "v" + std::to_string(i - 1);
            rungs += "RUNG\n    CONTACTS " + std::string(inputs[i % 3]) + " " + std::to_string(i % 2) + "\n    ADD v" + n +
                     " " + before + " " + std::to_string(i * 37) + "\n    MUL m v" + n + " " + std::to_string(i % 7 + 2) +
                     "\n    DIV d m " + std::to_string(i % 5 + 3) + "\n    MOVE w" + n + " d\n    GRT d " +
                     std::to_string(i * 100 - 4000) + "\n    COIL R" + n + " 0 0 0\nEND\n";
        }
        rungs += "RUNG\n    CONTACTS R5 0\n    CONTACTS R17 0\n    COIL Ya 0 0 0\nEND\n"
                 "RUNG\n    CONTACTS R" + std::to_string(c.rungs - 2) + " 0\n    COIL Yb 0 0 0\nEND\n"
                 "RUNG\n    GRT v" + last + " 0\n    COIL Yc 0 0 0\nEND\n"
                 "RUNG\n    GRT w1 w" + last + "\n    COIL Yd 0 0 0\nEND\n";
        std::string io;
        for (int k = 0; k < 7; k++) io += "    " + std::string(names[k]) + " at " + std::to_string(c.pins[k]) + "\n";
        std::string project = "LADDER PROJECT\nMICRO=" + std::string(c.micro) + "\nCRYSTAL=" + std::to_string(c.clock) +
                              "\n\nIO LIST\n" + io + "END\n\nPROGRAM\n" + rungs;
        std::string stimulus = "cycle,Xa,Xb,Xc\n0,0,0,0\n1,1,,\n3,,1,\n4,0,,1\n6,1,0,\n7,,,0\n9,0,1,1\n12,1,1,1\n15,0,0,0\n20,1,,\n";
        EXPECT_TRUE(SameOnThePic("pages and banks", project, stimulus, true));
        TestFolder f;
        WriteFile(f.dir + "/p.ld", project);
        ToolRun kit = RunVarnel(f.dir, {"kit", "p.ld", "--pic", "fw"});
        ASSERT_EQ(0, kit.status) << kit.err;
        size_t at = kit.out.find("flash: ");
        ASSERT_NE(std::string::npos, at);
        EXPECT_GT(atoi(kit.out.c_str() + at + 7), c.flashAbove) << kit.out;
        at = kit.out.find("RAM: ");
        ASSERT_NE(std::string::npos, at);
        EXPECT_GT(atoi(kit.out.c_str() + at + 5), c.ramAbove) << kit.out;
    }
}

// Bytes that arrive on the receive pin, one a scan and two scans running, each shown on the
// outputs; and echoed back. On the three receive pins: RB1 (16F628), RB2 (16F88), RC7 (16F877,
// and the 16F887 and 886, whose port B pins are analog until the kit makes them digital).
TEST(PicKit, ReceivedBytesReachTheProgramAsInTheSimulator) {
    struct Chip {
        const char *micro;
        int outputs[4];
    };
    const Chip chips[] = {{"Microchip PIC16F628 18-PDIP or 18-SOIC", {6, 9, 10, 11}},
                          {"Microchip PIC16F88 18-PDIP or 18-SOIC", {6, 9, 12, 13}},
                          {"Microchip PIC16F877 40-PDIP", {19, 20, 21, 22}},
                          {"Microchip PIC16F887 40-PDIP", {19, 20, 21, 22}},
                          {"Microchip PIC16F886 28-PDIP or 28-SOIC", {21, 22, 23, 24}}};
    for (const Chip &c : chips) {
        SCOPED_TRACE(c.micro);
        std::string project = "LADDER PROJECT\nMICRO=" + std::string(c.micro) + "\nCRYSTAL=4000000\nBAUD=9600\n\nIO LIST\n";
        for (int k = 0; k < 4; k++) project += "    Y" + std::to_string(k) + " at " + std::to_string(c.outputs[k]) + "\n";
        project += "END\n\nPROGRAM\nRUNG\n    UART_RECV rx\n    COIL Rgot 0 0 0\nEND\n"
                   "RUNG\n    EQU rx 'a'\n    COIL Y0 0 0 0\nEND\n"
                   "RUNG\n    EQU rx 'b'\n    COIL Y1 0 1 0\nEND\n"
                   "RUNG\n    GRT rx 200\n    COIL Y2 0 0 0\nEND\n"
                   "RUNG\n    CONTACTS Rgot 0\n    COIL Y3 0 0 0\nEND\n"
                   "RUNG\n    CONTACTS Rgot 0\n    MOVE ch rx\n    UART_SEND ch\nEND\n";
        std::string stimulus = "cycle,$uart_in\n0,\n3,'a'\n4,'b'\n8,255\n9,0\n12,'a'\n16,\n";
        EXPECT_TRUE(SameOnThePic(c.micro, project, stimulus, false));
    }
}

// The PWM pin's share of time high, measured in gpsim an instruction at a time over each
// scan, is the duty SET_PWM gave: from 0 % (low) through the table's steps to 100 % (high),
// and beyond it either way.
TEST(PicKit, ThePwmPinIsHighForTheDutyItWasSet) {
    TestFolder f;
    WriteFile(f.dir + "/p.ld", "LADDER PROJECT\nMICRO=Microchip PIC16F877 40-PDIP\nCRYSTAL=4000000\n\nIO LIST\n"
                               "    Xa at 33\n    Xb at 34\n    Xc at 35\nEND\n\nPROGRAM\n"
                               "RUNG\n    MOVE duty -5\nEND\nRUNG\n    CONTACTS Xa 0\n    MOVE duty 25\nEND\n"
                               "RUNG\n    CONTACTS Xb 0\n    MOVE duty 50\nEND\nRUNG\n    CONTACTS Xc 0\n    MOVE duty 99\nEND\n"
                               "RUNG\n    CONTACTS Xa 0\n    CONTACTS Xb 0\n    MOVE duty 130\nEND\n"
                               "RUNG\n    CONTACTS Xa 0\n    CONTACTS Xc 0\n    MOVE duty 1\nEND\n"
                               "RUNG\n    SET_PWM duty 1000\nEND\n");
    ASSERT_EQ("", BuildPic(f.dir));
    // Each duty for three scans; the first of them is the change's, measured from before it.
    const int duties[] = {0, 25, 50, 99, 100, 1};
    WriteFile(f.dir + "/stim.csv", "cycle,Xa,Xb,Xc\n0,0,0,0\n3,1,0,0\n6,0,1,0\n9,0,0,1\n12,1,1,0\n15,1,0,1\n18,0,0,0\n");
    std::string output;
    ASSERT_EQ(0, RunShell(f.dir + "/fw", std::string(GPSIM_DRIVER_PATH) +
                                             " p.cod --map pins.map --stim ../stim.csv --clock 4000000 --trace t --pwm-trace pwm "
                                             "> /dev/null 2> err",
                          &output))
        << ReadFile(f.dir + "/fw/err");
    std::istringstream in(ReadFile(f.dir + "/fw/pwm"));
    int rows = 0;
    for (std::string line; std::getline(in, line);) {
        int cycle = atoi(line.c_str());
        double measured = atof(line.c_str() + line.find(',') + 1);
        if (cycle >= 18 || cycle % 3 == 0) continue;  // the scans a duty changes in
        rows++;
        EXPECT_NEAR(duties[cycle / 3], measured, 0.6) << "cycle " << cycle;
    }
    EXPECT_EQ(12, rows);
}

// ---- Generated programs -----------------------------------------------------------------

// The chips the generated programs run on, and the generator's inputs, outputs and analog
// inputs on their pins, clear of the UART and the PWM output: on the 40-pin parts ports B
// and D (the UART on 25 and 26, the PWM on 16), on the 28-pin parts ports B and C (the UART
// on 17 and 18, the PWM on 12). The PIC16F887 and 886 keep the 877's and 876's pin-outs, with
// their port B pins analog until the kit makes them digital.
struct GeneratedChip {
    const char *micro;
    std::vector<std::pair<std::string, int>> pins;
    bool large;  // the peripherals the generator uses (a PWM pin among them), and the filler's RAM
};
const std::vector<std::pair<std::string, int>> Pins40 = {
    {"Xa", 33}, {"Xb", 34}, {"Xc", 35}, {"Xd", 36}, {"Xe", 37}, {"Ya", 19}, {"Yb", 20},
    {"Yc", 21}, {"Yd", 22}, {"Aa", 2}, {"Ab", 3}, {"Aread", 4},
};
const std::vector<std::pair<std::string, int>> Pins28 = {
    {"Xa", 21}, {"Xb", 22}, {"Xc", 23}, {"Xd", 24}, {"Xe", 25}, {"Ya", 11}, {"Yb", 13},
    {"Yc", 14}, {"Yd", 15}, {"Aa", 2}, {"Ab", 3}, {"Aread", 4},
};
// The 18-pin parts: inputs on port B, outputs on RB7 and port A (whose pins the comparators
// or the ADC give back as digital pins), the analog input on AN0; clear of the crystal (15,
// 16), the reset or input-only RA5 (4) and the UART (7, 8 and 8, 11). Without peripherals,
// which they have only in part (the generator reads an analog input now and then all the
// same; the PIC16F628 has none).
const std::vector<std::pair<std::string, int>> Pins18 = {
    {"Xa", 6}, {"Xb", 9}, {"Xc", 10}, {"Xd", 11}, {"Xe", 12}, {"Ya", 13}, {"Yb", 18}, {"Yc", 1}, {"Yd", 2}, {"Aread", 17},
};
const GeneratedChip GeneratedChips[] = {
    {"Microchip PIC16F877 40-PDIP", Pins40, true},
    {"Microchip PIC16F887 40-PDIP", Pins40, true},
    {"Microchip PIC16F876 28-PDIP or 28-SOIC", Pins28, true},
    {"Microchip PIC16F886 28-PDIP or 28-SOIC", Pins28, true},
    {"Microchip PIC16F628 18-PDIP or 18-SOIC", Pins18, false},
    {"Microchip PIC16F88 18-PDIP or 18-SOIC", Pins18, false},
    {"Microchip PIC16F819 18-PDIP or 18-SOIC", Pins18, false},
};

// Programs a shard runs: VARNEL_PIC_PROGRAMS_PER_SHARD in the environment, 30 by default
// (300 in ten shards, some 0.2 s each).
int ProgramsPerShard() {
    const char *n = getenv("VARNEL_PIC_PROGRAMS_PER_SHARD");
    return n && atoi(n) > 0 ? atoi(n) : 30;
}

// Rungs before the generated ones that push the generated program's variables past bank 0
// and its code towards a 2K page's end: up to 110 integers set first (their bytes placed
// before the program's, in order of first use) and up to 160 multiplications (some 30 words
// each, up to three 2K pages; behind a contact that is never closed, so they take no time), so
// that a bank or page boundary falls within the program's variables or code.
std::string Filler(Random &r) {
    std::string rungs;
    int ints = r.Between(0, 110), products = r.Between(0, 160);
    for (int k = 0; k < ints; k += 10) {
        rungs += "RUNG\n";
        for (int j = k; j < std::min(ints, k + 10); j++) rungs += "    MOVE f" + std::to_string(j) + " " + std::to_string(j) + "\n";
        rungs += "END\n";
    }
    for (int k = 0; k < products; k += 10) {
        rungs += "RUNG\n    CONTACTS Rfiller 0\n    MOVE g 7\n";
        for (int j = k; j < std::min(products, k + 10); j++) rungs += "    MUL h g " + std::to_string(j) + "\n";
        rungs += "END\n";
    }
    return rungs;
}

class PicGenerated : public ::testing::TestWithParam<int> {};

// Every other program behind filler rungs (Filler) on one of the four larger chips in turn,
// the rest as the generator makes them on each of the seven in turn.
TEST_P(PicGenerated, ProgramsWithPeripheralsRunAsTheSimulatorAndThePcKitRunThem) {
    int per = ProgramsPerShard();
    for (int i = 0; i < per; i++) {
        uint64_t seed = uint64_t(GetParam() * 1000 + i + 1);
        bool filler = seed % 2 == 0;
        const GeneratedChip &chip = GeneratedChips[seed / 2 % (filler ? 4 : 7)];
        ProgramGenerator g(seed, chip.large);
        std::string program = g.Program();
        if (!g.readings.empty() && Contains(chip.micro, "PIC16F628")) continue;  // no ADC
        Random r{seed * 15485863};
        if (filler) {
            size_t at = program.find("PROGRAM\n") + 8;
            program.insert(at, Filler(r));
        }
        EXPECT_TRUE(SameOnThePic("seed " + std::to_string(seed) + " on a " + chip.micro, ForAChip(program, g, chip.pins, chip.micro, "20000000"),
                                 ChipStimulus(r, g, 60), true));
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, PicGenerated, ::testing::Range(0, 10));

// ---- The records, the clock, the refusals -----------------------------------------------

struct Record {
    const char *micro;
    int input, output;
};
const Record Records[] = {
    {"Microchip PIC16F628 18-PDIP or 18-SOIC", 6, 7},  {"Microchip PIC16F88 18-PDIP or 18-SOIC", 6, 7},
    {"Microchip PIC16F819 18-PDIP or 18-SOIC", 6, 7},  {"Microchip PIC16F877 40-PDIP", 33, 19},
    {"Microchip PIC16F876 28-PDIP or 28-SOIC", 21, 22}, {"Microchip PIC16F887 40-PDIP", 33, 19},
    {"Microchip PIC16F886 28-PDIP or 28-SOIC", 21, 22},
};

// A delayed latch, with a multiply and a divide (some 700 instruction cycles) when heavy.
std::string Latch(const Record &r, const std::string &clock, bool heavy = true) {
    return "LADDER PROJECT\nMICRO=" + std::string(r.micro) + "\nCRYSTAL=" + clock + "\n\nIO LIST\n    Xin at " +
           std::to_string(r.input) + "\n    Yout at " + std::to_string(r.output) +
           "\nEND\n\nPROGRAM\nRUNG\n    CONTACTS Xin 0\n    TON Tdelay 100000\n    COIL Yout 0 0 0\nEND\n" +
           (heavy ? "RUNG\n    MUL m Tdelay Tdelay\n    DIV q m 3\n    COIL Rq 0 0 0\nEND\n" : "");
}

TEST(PicKit, EveryRecordBuildsRunsAndCountsItsFlashAsGpasmDoes) {
    for (const Record &r : Records) {
        SCOPED_TRACE(r.micro);
        EXPECT_TRUE(SameOnThePic(r.micro, Latch(r, "4000000"), "cycle,Xin\n0,0\n2,1\n8,0\n10,1\n", false));
        TestFolder f;
        WriteFile(f.dir + "/p.ld", Latch(r, "4000000"));
        ASSERT_EQ("", BuildPic(f.dir));
        ToolRun kit = RunVarnel(f.dir, {"kit", "p.ld", "--pic", "fw"});
        std::string listing = ReadFile(f.dir + "/fw/p.lst");
        size_t at = listing.find("Program Memory Words Used:");
        ASSERT_NE(std::string::npos, at);
        int used = atoi(listing.c_str() + at + 26);
        EXPECT_TRUE(Contains(kit.out, "flash: " + std::to_string(used) + " of")) << kit.out << used;
    }
}

TEST(PicKit, TheTickIsFiftyMillisecondsOfTheChipsClock) {
    for (const char *clock : {"4000000", "20000000", "32768"}) {
        SCOPED_TRACE(clock);
        TestFolder f;
        WriteFile(f.dir + "/p.ld", Latch(Records[3], clock, false));
        ASSERT_EQ("", BuildPic(f.dir));
        WriteFile(f.dir + "/stim.csv", "cycle,Xin\n0,1\n40,0\n");
        std::string output;
        ASSERT_EQ(0, RunShell(f.dir + "/fw", std::string(GPSIM_DRIVER_PATH) + " p.cod --map pins.map --stim ../stim.csv --clock " +
                                                 clock + " --trace t > /dev/null 2> err", &output));
        std::string report = ReadFile(f.dir + "/fw/err");
        size_t at = report.find("mean ");
        ASSERT_NE(std::string::npos, at) << report;
        double mean = atof(report.c_str() + at + 5);
        double want = atof(clock) / 4 / 20;  // instruction cycles in 50 ms
        if (std::string(clock) == "32768") want = 410;  // 409.6: the nearest whole count
        EXPECT_NEAR(want, mean, 0.5) << report;
    }
    // A scan longer than its tick (the arithmetic at 32768 Hz: 700 instruction cycles against
    // 410) runs late, and Timer1's reload carries past the overflow it missed instead of
    // waiting for the timer to wrap round (eight seconds): every scan still comes.
    EXPECT_TRUE(SameOnThePic("overrun", Latch(Records[3], "32768"), "cycle,Xin\n0,1\n20,0\n", false));
}

// The watchdog outlasts the tick: with the scan's clrwdt taken out of main.inc, gpsim resets
// the chip some 288 ms after power-up (the datasheets' nominal 18 ms times the 1:16
// postscaler; 260 to 290 ms), more than five ticks; with it in, no run of these tests resets.
// The parts whose watchdog gpsim models (see gpsim_driver).
TEST(PicKit, TheWatchdogOutlastsFiveTicks) {
    for (const Record &r : {Records[0], Records[1], Records[3], Records[4]}) {
        SCOPED_TRACE(r.micro);
        TestFolder f;
        WriteFile(f.dir + "/p.ld", Latch(r, "4000000", false));
        ASSERT_EQ("", BuildPic(f.dir));
        std::string runtime = ReadFile(f.dir + "/fw/main.inc");
        size_t at = runtime.find("    clrwdt\n");
        ASSERT_NE(std::string::npos, at);
        WriteFile(f.dir + "/fw/main.inc", runtime.replace(at, 11, "    nop\n"));
        std::string output;
        ASSERT_EQ(0, RunShell(f.dir + "/fw", "make -B > /dev/null && " + std::string(GPSIM_DRIVER_PATH) +
                                                 " p.cod --map pins.map --cycles 12 --clock 4000000 --trace t --expect-resets "
                                                 "> /dev/null 2> err",
                              &output))
            << ReadFile(f.dir + "/fw/err");
        std::string report = ReadFile(f.dir + "/fw/err");
        size_t first = report.find("the first at instruction cycle ");
        ASSERT_NE(std::string::npos, first) << report;
        double period = atof(report.c_str() + first + 31) / 1e6;  // seconds at 4 MHz
        EXPECT_GT(period, 0.250) << report;
        EXPECT_LT(period, 0.300) << report;  // counted from power-up, the start-up delay in it
    }
}

TEST(PicKit, RefusesWhatTheChipCannotDo) {
    TestFolder f;
    struct Refusal {
        std::string project, message;
    };
    const std::string head = "LADDER PROJECT\nMICRO=Microchip PIC16F628 18-PDIP or 18-SOIC\nCRYSTAL=4000000\n\n";
    std::string ints;
    // 120 integers, ten to a rung (a program has at most 99 rungs): 240 bytes of the 208.
    for (int i = 0; i < 120; i++)
        ints += (i % 10 ? "" : "RUNG\n") + std::string("    MOVE v") + std::to_string(i) + " " + std::to_string(i) + "\n" +
                (i % 10 == 9 ? "END\n" : "");
    std::string big;
    for (int i = 0; i < 90; i++) {
        std::string m = "    MUL m" + std::to_string(i % 5) + " m1 m2\n    DIV m3 m4 m0\n    GRT m3 m4\n    ADD m4 m4 m1\n";
        big += "RUNG\n" + m + m + m + "END\n";
    }
    const Refusal refusals[] = {
        {"LADDER PROJECT\nMICRO=Atmel AVR ATmega8 28-PDIP\nCRYSTAL=4000000\n\nPROGRAM\nRUNG\n    COIL Ra 0 0 0\nEND\n",
         "MICRO=Microchip PIC16F886 28-PDIP or 28-SOIC"},
        {head + "IO LIST\n    Yout at 16\nEND\n\nPROGRAM\nRUNG\n    COIL Yout 0 0 0\nEND\n", "is the crystal's (OSC1/OSC2)"},
        {head + "IO LIST\n    Xin at 4\n    Yout at 6\nEND\n\nPROGRAM\nRUNG\n    CONTACTS Xin 0\n    COIL Yout 0 0 0\nEND\n",
         "is the reset input (MCLR)"},
        {head + "IO LIST\n    Aa at 17\nEND\n\nPROGRAM\nRUNG\n    READ_ADC Aa\nEND\n", "has no analog-to-digital converter"},
        {head + "PROGRAM\n" + ints, "bytes of RAM"},
        {head + "PROGRAM\n" + big, "words of flash"},
        {head + "IO LIST\n    Xin at 17\n    Yout at 6\nEND\n\nPROGRAM\nRUNG\n    CONTACTS Xin 0\n    COIL Yout 0 0 0\nEND\n",
         ""},
    };
    for (const Refusal &r : refusals) {
        WriteFile(f.dir + "/p.ld", r.project);
        ToolRun kit = RunVarnel(f.dir, {"kit", "p.ld", "--pic", "out"});
        if (r.message.empty()) {
            EXPECT_EQ(0, kit.status) << kit.err;
            continue;
        }
        EXPECT_EQ(2, kit.status) << r.message;
        EXPECT_TRUE(Contains(kit.err, r.message)) << kit.err;
        fs::remove_all(f.dir + "/out");
    }
    WriteFile(f.dir + "/p.ld", head + "IO LIST\n    Xin at 17\nEND\n\nPROGRAM\nRUNG\n    CONTACTS Xin 0\n    COIL Ra 0 0 0\nEND\n");
    ToolRun pull = RunVarnel(f.dir, {"kit", "p.ld", "--pic", "out2", "--pullup", "Xin"});
    EXPECT_EQ(2, pull.status);
    EXPECT_TRUE(Contains(pull.err, "only port B has them")) << pull.err;
}

}  // namespace
