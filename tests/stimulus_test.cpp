// The stimulus reader (docs/stimulus.md), in process: the errors it finds, each with its line,
// column and text, and what it reads from well-formed files: cycles from times, the spellings
// of values, comments, blank lines and CR LF line ends. Also which variable a name means.
#include "simfixture.h"
#include "testutil.h"

#include "sim/sim.h"
#include "sim/stimulus.h"
#include "tool/project.h"

#include <gtest/gtest.h>

namespace {

// Feeds short stimulus texts to ParseStimulus against one small program and checks either the
// located error or the columns, rows and cells read. The project below supplies a variable of each
// sort the reader tells apart: digital inputs, a coil, integers, an analog input, a name that is
// only read, and a name used both as bit and as integer. Program() compiles it on first use and
// hands the same SimProgram to every test, which treat it as read-only; the last test also runs a
// cycle on a machine of its own.
const char Project[] =
    "LADDER PROJECT\n\nPROGRAM\n"
    "RUNG\n    CONTACTS Xstart 0\n    CONTACTS Xstop 1\n    COIL Ymotor 0 0 0\nEND\n"
    "RUNG\n    MOVE count 5\n    READ_ADC Alevel\n    ADD sum only_read 1\n    COIL Rboth 0 0 0\n"
    "    MOVE Rboth 3\nEND\n";

// The project's simulator program, built once.
const SimProgram &Program() {
    // Being static, the fixture outlives every test, so the program and the project it was built
    // from stay alive together. A failed build is reported in whichever test calls first, and the
    // later calls do not build again.
    static SimFixture f(Project);
    return f.program;
}

// One malformed text with the place and the full message it must give. Lines and columns count
// from 1; 0, 0 stands for an error with no place in the text, as when there is no header at all.
struct ErrorCase {
    const char *text;
    int line, column;
    const char *message;
};

// Columns point at the offending content, not at the separator or the padding: in '0,   x' the
// cell's blanks take columns 3 to 5 and the error is at 6. A prefix such as '?' keeps the column
// at the prefix while the message gives the bare name, and a leading byte-order mark takes up no
// column. Rewording a message in the reader means changing it here too.
const ErrorCase ErrorCases[] = {
    {"cycles,Xstart\n", 1, 1, "the header's first column must be 'cycle' or 'time', not 'cycles'"},
    {"cycle,Xstrat\n", 1, 7, "unknown name 'Xstrat'; did you mean 'Xstart'?"},
    {"cycle,?Ymotr\n", 1, 7, "unknown name 'Ymotr'; did you mean 'Ymotor'?"},
    {"cycle,!Nothing_like_it\n", 1, 7, "unknown name 'Nothing_like_it': the program uses no such variable"},
    {"cycle,Xstart,Xstart\n", 1, 14, "column 'Xstart' is there twice (first at column 7)"},
    {"cycle,,Xstart\n", 1, 7, "this column has no name"},
    {"cycle,$mcr\n", 1, 7, "'$mcr' is one of the compiler's own names, which a stimulus cannot reach; "
                           "the only column beginning with '$' is $uart_in"},
    {"cycle,!\n", 1, 7, "'!' names no variable: write !NAME"},
    {"cycle,Xstart\n0,2\n", 2, 3, "'2' is no value for the bit 'Xstart': write 0, 1, false or true"},
    {"cycle,Xstart\n0,True\n", 2, 3, "'True' is no value for the bit 'Xstart': write 0, 1, false or true"},
    {"cycle,count\n0,40000\n", 2, 3, "'40000' is out of range for the integer 'count': -32768 to 32767"},
    {"cycle,count\n0,-32769\n", 2, 3, "'-32769' is out of range for the integer 'count': -32768 to 32767"},
    {"cycle,count\n0,1.5\n", 2, 3, "'1.5' is no value for the integer 'count': write a whole number from -32768 to 32767"},
    {"cycle,?count\n0,0x10\n", 2, 3, "'0x10' is no value for the integer 'count': write a whole number from -32768 to 32767"},
    {"cycle,Xstart\n1,0\n1,1\n", 3, 1, "cycle 1 comes after cycle 1 (line 2): the rows' cycles must increase"},
    {"cycle,Xstart\n# a comment\n5,0\n\n3,1\n", 5, 1, "cycle 3 comes after cycle 5 (line 3): the rows' cycles must increase"},
    {"cycle,Xstart\n0,1,1\n", 2, 5, "this row has 3 cells, the header 2"},
    {"cycle,Xstart\n,1\n", 2, 1, "this row has no cycle in its first cell"},
    {"cycle,Xstart\n-1,1\n", 2, 1, "'-1' is no cycle number: write a whole number from 0 to 2147483647"},
    {"cycle,Xstart\n2147483648,1\n", 2, 1, "'2147483648' is no cycle number: write a whole number from 0 to 2147483647"},
    {"time,Xstart\n75ms,1\n", 2, 1, "the time '75ms' is no whole number of 50 ms cycles"},
    {"time,Xstart\n0.0125s,1\n", 2, 1, "the time '0.0125s' is no whole number of 50 ms cycles"},
    {"time,Xstart\n250,1\n", 2, 1, "the time '250' needs a unit: us, ms or s (as in 250ms)"},
    {"time,Xstart\n1.5h,1\n", 2, 1, "'1.5h' is no time: write 0, or a number and a unit, as in 250ms, 1.5s or 100000us"},
    {"time,Xstart\n250 ms,1\n", 2, 1, "'250 ms' is no time: write 0, or a number and a unit, as in 250ms, 1.5s or 100000us"},
    {"time,Xstart\n,1\n", 2, 1, "this row has no time in its first cell"},
    {"cycle,Xstart\n0,-\n", 2, 3, "'-' releases a force and only goes in a '!' column"},
    {"cycle,Alevel\n0,1024\n", 2, 3, "'1024' is out of range for the analog input 'Alevel': readings are 0 to 1023"},
    {"cycle,$uart_in\n0,256\n", 2, 3, "'256' is no byte for the UART: write 0 to 255, or a character in single quotes"},
    {"cycle,$uart_in\n0,'AB'\n", 2, 3, "''AB'' is no byte for the UART: write 0 to 255, or a character in single quotes"},
    {"cycle, Xstart\n0,   x\n", 2, 6, "'x' is no value for the bit 'Xstart': write 0, 1, false or true"},
    {"# nothing but a comment\n\n", 0, 0, "the stimulus has no header: its first line must be 'cycle,...' or 'time,...'"},
    {"", 0, 0, "the stimulus has no header: its first line must be 'cycle,...' or 'time,...'"},
    {"cycle,X\xE2\x80\x8Bstart\n", 1, 7, "unknown name 'X<U+200B>start'; did you mean 'Xstart'?"},
    {"\xEF\xBB\xBF" "cycles,Xstart\n", 1, 1, "the header's first column must be 'cycle' or 'time', not 'cycles'"},
    {"cycle,Xstart\n\"0,1\n", 2, 1, "this quoted cell does not end: a quoted cell closes with '\"', and a quote in it is written twice (\"\")"},
    {"cycle,\"Xstart\"x\n", 1, 15, "text after the closing quote of a cell: a quoted cell ends at its '\"' and the ',' after it"},
};

}  // namespace

TEST(Stimulus, Errors) {
    for (const ErrorCase &c : ErrorCases) {
        SCOPED_TRACE(c.text);
        Stimulus s;
        LocatedError e;
        // A text that is wrongly accepted ends the whole test here, since the error would then
        // hold nothing to compare. The checks after it let the loop go on, so one run shows every
        // case with a wrong place or message.
        ASSERT_FALSE(ParseStimulus("s.csv", c.text, Program(), &s, &e));
        EXPECT_EQ(c.line, e.place.line);
        EXPECT_EQ(c.column, e.place.column);
        EXPECT_EQ(c.message, e.message);
    }
}

// As spreadsheet programs save a stimulus: a byte-order mark, a capitalised header, and ';'
// between the cells where the comma is the decimal sign.
TEST(Stimulus, ReadsSpreadsheetFiles) {
    // The three texts hold the same two columns and two rows, so one set of checks serves them
    // all; they differ in header case, separator, line ends, quoting and the byte-order mark.
    const char *texts[] = {
        "\xEF\xBB\xBF" "Cycle,Xstart,?Ymotor\r\n0,1,1\r\n3,0,0\r\n",
        "CYCLE;Xstart;?Ymotor\n0;1;1\n3;0;0\n",
        "\xEF\xBB\xBF" "cycle;\"Xstart\";\"?Ymotor\"\n0;1;\"1\"\n3;0;0\n",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        Stimulus s;
        LocatedError e;
        ASSERT_TRUE(ParseStimulus("s.csv", text, Program(), &s, &e)) << e.message;
        ASSERT_EQ(2u, s.columns.size());
        // The '?' is taken off the name, inside quotes as well.
        EXPECT_EQ("Ymotor", s.columns[1].name);
        ASSERT_EQ(2u, s.rows.size());
        EXPECT_EQ(3, s.rows[1].cycle);
        EXPECT_EQ(1, s.rows[0].cells[1].value);
    }
    // The capitalised time header needs its own text, because its first cells carry units: 1s is
    // 1000 ms, which is 20 cycles of 50 ms.
    Stimulus s;
    LocatedError e;
    ASSERT_TRUE(ParseStimulus("s.csv", "Time,Xstart\n1s,1\n", Program(), &s, &e)) << e.message;
    EXPECT_EQ(20, s.rows[0].cycle);
}

TEST(Stimulus, TimesBecomeCycles) {
    Stimulus s;
    LocatedError e;
    // Each time is divided by the 50 ms cycle: 100000us is 100 ms and gives 2, 2.25s gives 45,
    // 120.05s gives 2401. Trailing zeros in a fraction change nothing, so 2.300s gives 46. Rows
    // with an empty cell or no cell after the time still count as rows.
    ASSERT_TRUE(ParseStimulus("s.csv", "time,Xstart\n0,1\n100000us,\n250ms\n1.5s,0\n2s\n2.25s\n2.300s\n120.05s\n",
                              Program(), &s, &e))
        << e.message;
    std::vector<int32_t> cycles;
    for (const StimulusRow &r : s.rows) cycles.push_back(r.cycle);
    EXPECT_EQ((std::vector<int32_t>{0, 2, 5, 30, 40, 45, 46, 2401}), cycles);
    EXPECT_TRUE(s.byTime);
    // Cycles are numbered from 0, so reaching the last row's cycle 2401 takes 2402 of them.
    EXPECT_EQ(2401 + 1, StimulusCycles(s));
}

TEST(Stimulus, CellsAndValues) {
    // Comments, empty lines and the line with only a tab make no rows but still count as lines.
    // The row for cycle 3 stops one cell short, the one for cycle 7 has only its cycle, and the
    // last line has no line end.
    const std::string text =
        "  # a comment before the header\r\n"
        "\r\n"
        "cycle , Xstart,!Ymotor ,?count,Alevel,$uart_in,Rboth\r\n"
        "0,true,1,+5,1023,'A',1\r\n"
        "\t\r\n"
        "3,false,-,-0,0,255\r\n"
        "7\r\n"
        "8,,,-32768,,,false";
    Stimulus s;
    LocatedError e;
    ASSERT_TRUE(ParseStimulus("s.csv", text, Program(), &s, &e)) << e.message << " at " << e.place.line;
    ASSERT_EQ(6u, s.columns.size());
    EXPECT_EQ(SCK_SET, s.columns[0].kind);
    EXPECT_EQ(SCK_FORCE, s.columns[1].kind);
    EXPECT_EQ("Ymotor", s.columns[1].name);
    EXPECT_EQ(SCK_EXPECT, s.columns[2].kind);
    EXPECT_EQ(SCK_UART_IN, s.columns[4].kind);
    EXPECT_EQ(SVR_ANALOG_INPUT, s.columns[3].var.role);
    EXPECT_EQ(SVR_DIGITAL_INPUT, s.columns[0].var.role);
    ASSERT_EQ(4u, s.rows.size());
    // Shows a release as 999, a number no cell of this text holds, so that '-' cannot pass for a
    // plain 0.
    auto values = [](const StimulusRow &r) {
        std::vector<int32_t> v;
        for (const StimulusCell &c : r.cells) v.push_back(c.release ? 999 : c.value);
        return v;
    };
    EXPECT_EQ(4, s.rows[0].line);
    // 'A' in quotes becomes its character code 65, and +5 is read as 5.
    EXPECT_EQ((std::vector<int32_t>{1, 1, 5, 1023, 65, 1}), values(s.rows[0]));
    EXPECT_EQ((std::vector<int32_t>{0, 999, 0, 0, 255}), values(s.rows[1]));
    EXPECT_TRUE(s.rows[2].cells.empty());
    // Empty cells are left out instead of being stored as 0, so only the cells for count and Rboth
    // remain. A cell's position in the row is therefore not its column's index.
    EXPECT_EQ((std::vector<int32_t>{-32768, 0}), values(s.rows[3]));
    EXPECT_EQ(9, StimulusCycles(s));
}

// The I/O list's type decides (Rboth is a coil first, so a bit); a name only read is an
// integer, as the program reads it; the compiler's own names are never reached.
TEST(Stimulus, WhichVariableANameMeans) {
    // For a name that is not known, kind and role are only fillers and are never compared.
    struct NameCase {
        const char *name;
        bool known;
        SimValueKind kind;
        SimVarRole role;
    } cases[] = {
        {"Xstart", true, SV_BIT, SVR_DIGITAL_INPUT}, {"Ymotor", true, SV_BIT, SVR_PLAIN},
        {"count", true, SV_INT, SVR_PLAIN},           {"Alevel", true, SV_INT, SVR_ANALOG_INPUT},
        {"only_read", true, SV_INT, SVR_PLAIN},       {"Rboth", true, SV_BIT, SVR_PLAIN},
        {"$mcr", false, SV_BIT, SVR_PLAIN},           {"$rung_top", false, SV_BIT, SVR_PLAIN},
        {"nothing", false, SV_BIT, SVR_PLAIN},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.name);
        SimVar v;
        ASSERT_EQ(c.known, FindSimVar(Program(), c.name, &v));
        if (!c.known) continue;
        EXPECT_EQ(c.kind, v.kind);
        EXPECT_EQ(c.role, v.role);
    }
    // The bit and the integer Rboth are two variables.
    std::vector<std::string> names;
    for (const SimSignal &s : Program().ioList) names.push_back(s.name);
    // The list is not in the order of the program: Alevel and Rboth come before count. Rboth
    // appears once, and only_read is missing although FindSimVar finds it.
    EXPECT_EQ((std::vector<std::string>{"Xstart", "Xstop", "Ymotor", "Alevel", "Rboth", "count", "sum"}), names);
    // After a scan the bit holds the coil's power and the integer MOVE's 3.
    SimMachine m;
    // The second rung has no contacts, so its coil is powered in the first cycle and the MOVE
    // after it runs as well.
    ResetMachine(m, Program());
    ASSERT_TRUE(RunCycle(m));
    SimVar bit;
    ASSERT_TRUE(FindSimVar(Program(), "Rboth", &bit));
    EXPECT_EQ(1, VarValue(m, bit));
    // No other integer can be 3 after this cycle: count is 5, sum is 0 + 1, and the rest are still
    // 0. Exactly one 3 therefore means that MOVE wrote a slot apart from the bit.
    EXPECT_EQ(1, std::count(m.ints.begin(), m.ints.end(), int16_t(3))) << "the integer Rboth is a slot of its own";
}
