// What the simulator does, as tables: each case is a small program, a stimulus and the trace
// `varnel sim` must write, worked out by hand from what each element's code does (the
// element descriptions of docs/format.md and the cycle order of docs/stimulus.md). Where the
// C target compiles the program, the compiled C must give the same trace too (crosscheck.h).
#include "crosscheck.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

using Rung = std::vector<std::string>;

// A project file: the header lines, then one RUNG per list of element lines.
std::string Ladder(const std::vector<Rung> &rungs, const std::string &header = "") {
    std::string s = "LADDER PROJECT\n" + header + "\nPROGRAM\n";
    for (const Rung &r : rungs) {
        s += "RUNG\n";
        for (const std::string &line : r) s += "    " + line + "\n";
        s += "END\n";
    }
    return s;
}

struct TraceCase {
    const char *title;
    std::string project;
    std::string stimulus;
    std::string signals;  // --signals
    std::string trace;    // the whole CSV trace expected
    bool compilesToC;     // the C target takes the program: cross-check it too
};

// Runs `varnel sim` in a fresh folder; the trace goes to standard output.
ToolRun Simulate(const std::string &project, const std::string &stimulus,
                 std::vector<std::string> extra = {}, std::string *dirOut = nullptr) {
    std::string dir = MakeTempDir();
    WriteFile(dir + "/input.ld", project);
    WriteFile(dir + "/s.csv", stimulus);
    std::vector<std::string> args = {"sim", "input.ld", "--stimulus", "s.csv"};
    args.insert(args.end(), extra.begin(), extra.end());
    ToolRun r = RunVarnel(dir, args);
    if (dirOut) *dirOut = dir;
    else std::filesystem::remove_all(dir);
    return r;
}

void CheckTraces(const std::vector<TraceCase> &cases) {
    for (const TraceCase &c : cases) {
        SCOPED_TRACE(c.title);
        ToolRun r = Simulate(c.project, c.stimulus, {"--signals", c.signals, "--trace", "-"});
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ("", r.err);
        EXPECT_EQ(c.trace, r.out);
        if (c.compilesToC) {
            EXPECT_TRUE(SameTraceAsC(c.title, c.project, c.stimulus));
        }
    }
}

}  // namespace

// A delay of d microseconds counts d / 50 ms - 1 cycles; the output changes in the scan after
// the count is reached.
TEST(SimBehaviour, Timers) {
    CheckTraces({
        {"TON 250 ms: on at the fifth scan with the input on, off at once",
         Ladder({{"CONTACTS Xa 0", "TON Tdelay 250000", "COIL Ya 0 0 0"}}),
         "cycle,Xa\n0,1\n6,0\n7,\n", "Xa,Ya,Tdelay",
         "cycle,Xa,Ya,Tdelay\n"
         "0,1,0,1\n1,1,0,2\n2,1,0,3\n3,1,0,4\n4,1,1,4\n5,1,1,4\n6,0,0,0\n7,0,0,0\n",
         true},
        {"TON 120 ms counts like 100 ms: one cycle",
         Ladder({{"CONTACTS Xa 0", "TON Tdelay 120000", "COIL Ya 0 0 0"}}),
         "cycle,Xa\n0,1\n2,\n", "Ya,Tdelay",
         "cycle,Ya,Tdelay\n0,0,1\n1,1,1\n2,1,1\n", true},
        {"TOF 250 ms: on with the input, off four scans after it falls",
         Ladder({{"CONTACTS Xa 0", "TOF Toff 250000", "COIL Ya 0 0 0"}}),
         "cycle,Xa\n0,1\n3,0\n9,\n", "Xa,Ya,Toff",
         "cycle,Xa,Ya,Toff\n"
         "0,1,1,0\n1,1,1,0\n2,1,1,0\n3,0,1,1\n4,0,1,2\n5,0,1,3\n6,0,1,4\n7,0,0,4\n8,0,0,4\n9,0,0,4\n",
         true},
        {"TOF with its input off from the start stays off",
         Ladder({{"CONTACTS Xa 0", "TOF Toff 250000", "COIL Ya 0 0 0"}}),
         "cycle,Xa\n0,0\n1,\n", "Ya,Toff", "cycle,Ya,Toff\n0,0,4\n1,0,4\n", true},
        {"RTO 250 ms keeps its count while off, stays on without input, and RES clears it",
         Ladder({{"CONTACTS Xa 0", "RTO Tr 250000", "COIL Ya 0 0 0"}, {"CONTACTS Xr 0", "RES Tr"}}),
         "cycle,Xa,Xr\n0,1,0\n2,0,\n4,1,\n8,0,\n9,,1\n10,,0\n", "Xa,Xr,Ya,Tr",
         "cycle,Xa,Xr,Ya,Tr\n"
         "0,1,0,0,1\n1,1,0,0,2\n2,0,0,0,2\n3,0,0,0,2\n4,1,0,0,3\n5,1,0,0,4\n6,1,0,1,4\n"
         "7,1,0,1,4\n8,0,0,1,4\n9,0,1,1,0\n10,0,0,0,0\n",
         true},
    });
}

TEST(SimBehaviour, Counters) {
    CheckTraces({
        {"CTU 3 counts rising edges; on from the third, whatever the input; RES clears it",
         Ladder({{"CONTACTS Xp 0", "CTU Cc 3", "COIL Ydone 0 0 0"}, {"CONTACTS Xr 0", "RES Cc"}}),
         "cycle,Xp,Xr\n0,0,0\n1,1\n2,0\n3,1\n4,0\n5,1\n6,0\n7,1\n8,0,1\n9,,0\n", "Xp,Xr,Ydone,Cc",
         "cycle,Xp,Xr,Ydone,Cc\n"
         "0,0,0,0,0\n1,1,0,0,1\n2,0,0,0,1\n3,1,0,0,2\n4,0,0,0,2\n5,1,0,1,3\n6,0,0,1,3\n"
         "7,1,0,1,4\n8,0,1,1,0\n9,0,0,0,0\n",
         true},
        {"CTD -2 counts down; on while the count is at least -2",
         Ladder({{"CONTACTS Xp 0", "CTD Cd -2", "COIL Yd 0 0 0"}}),
         "cycle,Xp\n0,0\n1,1\n2,0\n3,1\n4,0\n5,1\n", "Xp,Yd,Cd",
         "cycle,Xp,Yd,Cd\n0,0,1,0\n1,1,1,-1\n2,0,1,-1\n3,1,1,-2\n4,0,1,-2\n5,1,0,-3\n", true},
        {"CTC 2 goes round 0, 1, 2 and passes its input on",
         Ladder({{"CONTACTS Xp 0", "CTC Cc 2", "COIL Yp 0 0 0"}}),
         "cycle,Xp\n0,1\n1,0\n2,1\n3,0\n4,1\n5,0\n", "Xp,Yp,Cc",
         "cycle,Xp,Yp,Cc\n0,1,1,1\n1,0,0,1\n2,1,1,2\n3,0,0,2\n4,1,1,0\n5,0,0,0\n", true},
    });
}

// A MASTER_RELAY opens a zone whose rungs start unpowered while its input is off; a bare
// MASTER_RELAY ends the zone. In a dead zone an on-delay timer resets, but a retentive timer
// that is done keeps its output on.
TEST(SimBehaviour, MasterRelayZones) {
    CheckTraces({
        {"zone opened by Xen",
         Ladder({{"CONTACTS Xen 0", "MASTER_RELAY"},
                 {"CONTACTS Xa 0", "COIL Ya 0 0 0"},
                 {"CONTACTS Xa 0", "RTO Tr 100000", "COIL Yt 0 0 0"},
                 {"CONTACTS Xa 0", "TON Ton 100000", "COIL Yn 0 0 0"},
                 {"MASTER_RELAY"},
                 {"CONTACTS Xa 0", "COIL Yb 0 0 0"}}),
         "cycle,Xen,Xa\n0,1,1\n2,0,\n4,,0\n5,1,\n", "Xen,Xa,Ya,Yt,Yn,Yb,Tr,Ton",
         "cycle,Xen,Xa,Ya,Yt,Yn,Yb,Tr,Ton\n"
         "0,1,1,1,0,0,1,1,1\n"
         "1,1,1,1,1,1,1,1,1\n"
         "2,0,1,0,1,0,1,1,0\n"
         "3,0,1,0,1,0,1,1,0\n"
         "4,0,0,0,1,0,0,1,0\n"
         "5,1,0,0,1,0,0,1,0\n",
         true},
    });
}

TEST(SimBehaviour, OneShots) {
    CheckTraces({
        {"OSR on the rising scan, OSF on the falling scan",
         Ladder({{"CONTACTS Xa 0", "OSR", "COIL Yr 0 0 0"}, {"CONTACTS Xa 0", "OSF", "COIL Yf 0 0 0"}}),
         "cycle,Xa\n0,0\n1,1\n2,1\n3,0\n4,0\n5,1\n6,0\n", "Xa,Yr,Yf",
         "cycle,Xa,Yr,Yf\n0,0,0,0\n1,1,1,0\n2,1,0,0\n3,0,0,1\n4,0,0,0\n5,1,1,0\n6,0,0,1\n", true},
    });
}

// C's arithmetic on int, converted back to 16 bits; division truncates toward zero.
TEST(SimBehaviour, IntegerWrap) {
    CheckTraces({
        {"ADD, SUB, MUL, DIV and a counter's step at the edges",
         Ladder({{"ADD s a b"}, {"SUB d a b"}, {"MUL p a b"}, {"DIV q a b"}, {"CONTACTS Xp 0", "CTU cnt 5"}}),
         "cycle,a,b,cnt,Xp\n"
         "0,32767,1,32767,1\n1,-32768,1\n2,-32768,-1\n3,200,200\n4,-7,2\n5,7,-2\n6,-300,-300\n",
         "a,b,s,d,p,q,cnt",
         "cycle,a,b,s,d,p,q,cnt\n"
         "0,32767,1,-32768,32766,32767,32767,-32768\n"
         "1,-32768,1,-32767,32767,-32768,-32768,-32768\n"
         "2,-32768,-1,32767,-32767,-32768,-32768,-32768\n"
         "3,200,200,400,0,-25536,1,-32768\n"
         "4,-7,2,-5,-9,-14,-3,-32768\n"
         "5,7,-2,5,9,-14,-3,-32768\n"
         "6,-300,-300,-600,0,24464,1,-32768\n",
         true},
    });
}

// A forced value is what the rungs before the coil read; the coil's write is what the rungs
// after it read; the trace shows the forced value again. A released input takes its level.
TEST(SimBehaviour, Forcing) {
    CheckTraces({
        {"forcing against a coil that writes the same name",
         Ladder({{"CONTACTS Rflag 0", "COIL Ybefore 0 0 0"},
                 {"CONTACTS Xa 0", "COIL Rflag 0 0 0"},
                 {"CONTACTS Rflag 0", "COIL Yafter 0 0 0"}}),
         "cycle,Xa,!Rflag\n0,0,1\n2,,\n3,,-\n4,,\n", "Xa,Rflag,Ybefore,Yafter",
         "cycle,Xa,Rflag,Ybefore,Yafter\n0,0,1,1,0\n1,0,1,1,0\n2,0,1,1,0\n3,0,0,1,0\n4,0,0,0,0\n",
         true},
        {"a forced input, set while forced, then released",
         Ladder({{"CONTACTS Xa 0", "COIL Ya 0 0 0"}}),
         "cycle,Xa,!Xa\n0,0,1\n1,1,0\n2,,-\n3,0,\n", "Xa,Ya",
         "cycle,Xa,Ya\n0,1,1\n1,0,0\n2,1,1\n3,0,0\n", true},
        {"a set integer is written once and the program goes on from it",
         Ladder({{"CONTACTS Xa 0", "ADD x x 1"}}),
         "cycle,Xa,x\n0,1,100\n2,,-5\n3,0,\n4,,\n", "x",
         "cycle,x\n0,101\n1,102\n2,-4\n3,-4\n4,-4\n", true},
        {"a forced integer against an element that writes it",
         Ladder({{"MOVE before x"}, {"ADD x x 1"}, {"MOVE after x"}}),
         "cycle,!x\n0,10\n1,-\n2,\n", "before,x,after",
         "cycle,before,x,after\n0,10,10,11\n1,10,11,11\n2,11,12,12\n", true},
    });
}

TEST(SimBehaviour, DivisionByZeroStopsTheRun) {
    const std::string project = Ladder({{"CONTACTS Xa 0", "DIV q n d"}, {"DIV r n 0"}});
    std::string dir;
    ToolRun r = Simulate(Ladder({{"CONTACTS Xa 0", "DIV q n d"}}), "cycle,Xa,n,d\n0,1,10,5\n2,,,0\n4,,,\n",
                         {"--trace", "t.csv", "--signals", "q"}, &dir);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("input.ld:6:13: error: cycle 2: division by zero in DIV q n d: d is 0\n"
              "    6 |     DIV q n d\n"
              "      |             ^\n",
              r.err);
    EXPECT_EQ("cycle,q\n0,2\n1,2\n", ReadFile(dir + "/t.csv"));
    std::filesystem::remove_all(dir);

    ToolRun constant = Simulate(project, "cycle\n0\n");
    EXPECT_EQ(1, constant.status);
    EXPECT_NE(std::string::npos,
              constant.err.find("input.ld:9:13: error: cycle 0: division by zero in DIV r n 0: the divisor is 0\n"))
        << constant.err;
    // The first cycle stopped: the trace (of the I/O list, where the operands only read are
    // not) has its header only.
    EXPECT_EQ("cycle,Xa,q,r\n", constant.out);
}

// ---------------------------------------------------------------------------------------
// Peripherals: the C target has none, so these are the simulator's alone.

namespace {

// Runs `varnel sim` with the trace in t.csv; the folder's files are returned by name.
struct PeripheralRun {
    ToolRun run;
    std::string trace;
    std::string dir;
};

PeripheralRun SimulateIn(const std::string &dir, const std::string &project, const std::string &stimulus,
                         std::vector<std::string> extra) {
    WriteFile(dir + "/input.ld", project);
    WriteFile(dir + "/s.csv", stimulus);
    std::vector<std::string> args = {"sim", "input.ld", "--stimulus", "s.csv", "--trace", "t.csv"};
    args.insert(args.end(), extra.begin(), extra.end());
    PeripheralRun r{RunVarnel(dir, args), "", dir};
    r.trace = ReadFile(dir + "/t.csv");
    return r;
}

}  // namespace

// A byte takes ten bits on the line: the transmitter is busy for 10 / BAUD seconds, at least
// the cycle of the send; a request while it is busy sends nothing.
TEST(SimPeripherals, UartTranscriptAndBusyTime) {
    const Rung sender = {"CONTACTS Xgo 0", "UART_SEND ch", "COIL Ybusy 0 0 0"};
    const std::string stimulus = "cycle,Xgo,ch\n0,1,65\n1,,66\n2,,67\n3,0,\n5,,\n";
    struct Case {
        const char *baud;
        std::string trace;   // Xgo, Ybusy, ch
        std::string lines;   // the transcript on standard output
    } cases[] = {
        {"BAUD=110\n",  // 1.8 cycles a byte: busy for 2
         "cycle,Xgo,Ybusy,ch\n0,1,1,65\n1,1,1,66\n2,1,1,67\n3,0,1,67\n4,0,0,67\n5,0,0,67\n",
         "uart: cycle 0: 65 'A'\nuart: cycle 2: 67 'C'\n"},
        {"BAUD=2400\n",  // a byte a cycle
         "cycle,Xgo,Ybusy,ch\n0,1,1,65\n1,1,1,66\n2,1,1,67\n3,0,0,67\n4,0,0,67\n5,0,0,67\n",
         "uart: cycle 0: 65 'A'\nuart: cycle 1: 66 'B'\nuart: cycle 2: 67 'C'\n"},
        {"BAUD=50\n",  // exactly 4 cycles a byte
         "cycle,Xgo,Ybusy,ch\n0,1,1,65\n1,1,1,66\n2,1,1,67\n3,0,1,67\n4,0,0,67\n5,0,0,67\n",
         "uart: cycle 0: 65 'A'\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.baud);
        std::string dir = MakeTempDir();
        PeripheralRun r = SimulateIn(dir, Ladder({sender}, c.baud), stimulus, {"--signals", "Xgo,Ybusy,ch"});
        EXPECT_EQ(0, r.run.status) << r.run.err;
        EXPECT_EQ(c.trace, r.trace);
        EXPECT_EQ(c.lines + "6 cycles simulated (0.30 s)\n", r.run.out);
        std::filesystem::remove_all(dir);
    }
    // With --uart-out the bytes go to the file as they are; a CSV trace on standard output
    // gets the transcript lines as comments.
    std::string dir = MakeTempDir();
    PeripheralRun raw = SimulateIn(dir, Ladder({sender}, "BAUD=2400\n"), stimulus, {"--uart-out", "u.bin"});
    EXPECT_EQ("ABC", ReadFile(dir + "/u.bin"));
    EXPECT_EQ("6 cycles simulated (0.30 s)\n", raw.run.out);
    ToolRun mixed = RunVarnel(dir, {"sim", "input.ld", "--stimulus", "s.csv", "--signals", "Ybusy"});
    EXPECT_EQ("cycle,Ybusy\n# uart: cycle 0: 65 'A'\n0,1\n# uart: cycle 1: 66 'B'\n1,1\n"
              "# uart: cycle 2: 67 'C'\n2,1\n3,0\n4,0\n5,0\n",
              mixed.out);
    std::filesystem::remove_all(dir);
}

// "L=\-3\r\n" with level -5 is "L=-  5\r\n": a character a cycle from the input's rise; the
// output is on while characters remain.
TEST(SimPeripherals, FormattedStringThroughTheUart) {
    std::string dir = MakeTempDir();
    PeripheralRun r = SimulateIn(
        dir, Ladder({{"CONTACTS Xgo 0", "FORMATTED_STRING level 9 76 61 92 45 51 92 114 92 110", "COIL Ysending 0 0 0"}},
                    "BAUD=2400\n"),
        "cycle,Xgo,level\n0,1,-5\n9,,\n", {"--uart-out", "u.bin", "--signals", "Ysending"});
    EXPECT_EQ(0, r.run.status) << r.run.err;
    EXPECT_EQ(std::string("L=-  5\r\n"), ReadFile(dir + "/u.bin"));
    EXPECT_EQ("cycle,Ysending\n0,1\n1,1\n2,1\n3,1\n4,1\n5,1\n6,1\n7,0\n8,0\n9,0\n", r.trace);
    std::filesystem::remove_all(dir);
}

// The text starts at a rising edge of the input and at no other time: at power-up it counts
// as sent, so an input that never comes on sends nothing, and one that comes on later sends
// the text once for each rise.
TEST(SimPeripherals, FormattedStringWaitsForItsInputToRise) {
    std::string dir = MakeTempDir();
    PeripheralRun never = SimulateIn(
        dir, Ladder({{"CONTACTS Rnever 0", "FORMATTED_STRING (none) 3 79 75 33"}}, "BAUD=9600\n"),
        "cycle,Rnever\n4,0\n", {"--signals", "Rnever"});
    EXPECT_EQ(0, never.run.status) << never.run.err;
    EXPECT_EQ("cycle,Rnever\n0,0\n1,0\n2,0\n3,0\n4,0\n", never.trace);
    EXPECT_EQ("5 cycles simulated (0.25 s)\n", never.run.out) << "no uart line";
    PeripheralRun later = SimulateIn(
        dir, Ladder({{"CONTACTS Xgo 0", "FORMATTED_STRING (none) 3 79 75 33", "COIL Ysending 0 0 0"}}, "BAUD=9600\n"),
        "cycle,Xgo\n0,0\n3,1\n8,0\n9,1\n12,\n", {"--signals", "Ysending", "--uart-out", "u.bin"});
    EXPECT_EQ(0, later.run.status) << later.run.err;
    EXPECT_EQ("OK!OK!", ReadFile(dir + "/u.bin"));
    EXPECT_EQ("cycle,Ysending\n0,0\n1,0\n2,0\n3,1\n4,1\n5,0\n6,0\n7,0\n8,0\n9,1\n10,1\n11,0\n12,0\n",
              later.trace);
    std::filesystem::remove_all(dir);
}

// The receiver takes one byte a cycle from its queue when it holds none; a UART_RECV that
// runs takes the byte and passes power for that cycle.
TEST(SimPeripherals, UartReceive) {
    const std::string project = Ladder({{"CONTACTS Xon 0", "UART_RECV ch", "COIL Ygot 0 0 0"}}, "BAUD=2400\n");
    std::string dir = MakeTempDir();
    WriteFile(dir + "/in.bin", "hi");
    PeripheralRun file = SimulateIn(dir, project, "cycle,Xon\n0,1\n1,0\n2,1\n4,\n", {"--uart-in", "in.bin"});
    EXPECT_EQ(0, file.run.status) << file.run.err;
    EXPECT_EQ("cycle,Xon,Ygot,ch\n0,1,1,104\n1,0,0,104\n2,1,1,105\n3,1,0,105\n4,1,0,105\n", file.trace);
    PeripheralRun column = SimulateIn(dir, project, "cycle,Xon,$uart_in\n0,1,'A'\n3,,66\n4,,\n", {});
    EXPECT_EQ(0, column.run.status) << column.run.err;
    EXPECT_EQ("cycle,Xon,Ygot,ch\n0,1,1,65\n1,1,0,65\n2,1,0,65\n3,1,1,66\n4,1,0,66\n", column.trace);
    std::filesystem::remove_all(dir);
}

TEST(SimPeripherals, AnalogInputAndPwm) {
    std::string dir = MakeTempDir();
    const std::string adc = Ladder({{"CONTACTS Xs 0", "READ_ADC Alevel"}});
    const std::string stimulus = "cycle,Xs,Alevel\n0,1,500\n1,0,600\n2,1,\n";
    EXPECT_EQ("cycle,Xs,Alevel\n0,1,500\n1,0,500\n2,1,600\n", SimulateIn(dir, adc, stimulus, {}).trace);
    // As the C file does: READ_ADC does nothing.
    EXPECT_EQ("cycle,Xs,Alevel\n0,1,0\n1,0,0\n2,1,0\n",
              SimulateIn(dir, adc, stimulus, {"--skip-peripherals"}).trace);
    PeripheralRun high = SimulateIn(dir, adc, "cycle,Alevel\n0,1024\n", {});
    EXPECT_EQ(2, high.run.status);
    EXPECT_NE(std::string::npos, high.run.err.find("s.csv:2:3: error: '1024' is out of range for the analog "
                                                   "input 'Alevel': readings are 0 to 1023"))
        << high.run.err;
    // A PWM duty variable is traced like any other; the C target refuses SET_PWM, the
    // simulator does not.
    PeripheralRun pwm = SimulateIn(dir, Ladder({{"MOVE duty 40", "SET_PWM duty 1000"}}), "cycle\n1\n", {});
    EXPECT_EQ(0, pwm.run.status) << pwm.run.err;
    EXPECT_EQ("cycle,duty\n0,40\n1,40\n", pwm.trace);
    std::filesystem::remove_all(dir);
}

// The image holds each persistent variable in two bytes, low byte first, at 0, 2, ...; a
// missing image reads all 0xFF (so a variable starts at -1). A write keeps the store busy for
// the rest of its cycle, so a second variable that changed in the same cycle is written in
// the next.
TEST(SimPeripherals, EepromImageRoundTrip) {
    std::string dir = MakeTempDir();
    const std::string counter = Ladder({{"CONTACTS Xinc 0", "OSR", "ADD total total 1"}, {"PERSIST total"}});
    PeripheralRun first = SimulateIn(dir, counter, "cycle,Xinc\n0,0\n1,1\n2,0\n3,1\n4,0\n",
                                     {"--eeprom", "e.bin", "--signals", "total"});
    EXPECT_EQ(0, first.run.status) << first.run.err;
    EXPECT_EQ("cycle,total\n0,-1\n1,0\n2,0\n3,1\n4,1\n", first.trace);
    EXPECT_EQ(std::string("\x01\x00", 2), ReadFile(dir + "/e.bin"));
    PeripheralRun second = SimulateIn(dir, counter, "cycle,Xinc\n0,0\n1,1\n", {"--eeprom", "e.bin", "--signals", "total"});
    EXPECT_EQ("cycle,total\n0,1\n1,2\n", second.trace);
    EXPECT_EQ(std::string("\x02\x00", 2), ReadFile(dir + "/e.bin"));

    const std::string two = Ladder({{"PERSIST a"}, {"PERSIST b"}});
    remove((dir + "/e.bin").c_str());
    PeripheralRun busy = SimulateIn(dir, two, "cycle,a,b\n2,5,6\n", {"--eeprom", "e.bin", "--signals", "a,b"});
    EXPECT_EQ("cycle,a,b\n0,-1,-1\n1,-1,-1\n2,5,6\n", busy.trace);
    EXPECT_EQ(std::string("\x05\x00\xFF\xFF", 4), ReadFile(dir + "/e.bin"));
    remove((dir + "/e.bin").c_str());
    SimulateIn(dir, two, "cycle,a,b\n2,5,6\n", {"--eeprom", "e.bin", "--cycles", "4"});
    EXPECT_EQ(std::string("\x05\x00\x06\x00", 4), ReadFile(dir + "/e.bin"));
    std::filesystem::remove_all(dir);
}

// The image read at the start is replaced as a whole at the end, through a temporary file
// beside it, so a run stopped while it writes leaves the old image or the new one: a second
// name of the old file keeps the old bytes, a link is followed to the image, whose mode stays,
// and nothing else is left in the folder. A folder that refuses new files to the user still
// has an image the user may write written in place.
TEST(SimPeripherals, EepromImageIsReplacedWhole) {
    namespace fs = std::filesystem;
    std::string dir = MakeTempDir();
    const std::string counter = Ladder({{"CONTACTS Xinc 0", "OSR", "ADD total total 1"}, {"PERSIST total"}});
    fs::create_directory(dir + "/images");
    WriteFile(dir + "/images/e.bin", std::string("\x07\x00", 2));
    fs::permissions(dir + "/images/e.bin", fs::perms(0640));
    fs::create_hard_link(dir + "/images/e.bin", dir + "/images/before.bin");
    fs::create_symlink("images/e.bin", dir + "/link.bin");
    PeripheralRun run = SimulateIn(dir, counter, "cycle,Xinc\n0,0\n1,1\n", {"--eeprom", "link.bin"});
    EXPECT_EQ(0, run.run.status) << run.run.err;
    EXPECT_EQ(std::string("\x08\x00", 2), ReadFile(dir + "/images/e.bin"));
    EXPECT_EQ(std::string("\x07\x00", 2), ReadFile(dir + "/images/before.bin"));
    EXPECT_TRUE(fs::is_symlink(dir + "/link.bin"));
    EXPECT_EQ(fs::perms(0640), fs::status(dir + "/images/e.bin").permissions() & fs::perms::all);
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir + "/images")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"before.bin", "e.bin"}), names);

    std::string out;
    if (geteuid() == 0 && RunShell(dir, "setpriv --reuid=65534 --regid=65534 --clear-groups true", &out) == 0) {
        ASSERT_EQ(0, RunShell(dir, "chmod 755 . images && chmod 644 input.ld s.csv && chmod 666 images/e.bin && "
                                   "chmod 555 images", &out)) << out;
        std::string sim = std::string("'") + VARNEL_TOOL_PATH + "' sim input.ld --stimulus s.csv --eeprom images/e.bin";
        EXPECT_EQ(0, RunShell(dir, "setpriv --reuid=65534 --regid=65534 --clear-groups " + sim + " > /dev/null", &out))
            << out;
        EXPECT_EQ(std::string("\x09\x00", 2), ReadFile(dir + "/images/e.bin"));
        fs::permissions(dir + "/images", fs::perms(0755));
    }
    fs::remove_all(dir);
}
