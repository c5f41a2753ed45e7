// Tests of varnel lint, through the real binary: for every lint one file that triggers it,
// with the exact warnings it gives, and one file that looks alike but does not; the flags
// -Wname, -Wno-name and -Werror; that docs/lints.md describes every lint, and that every
// example of the page prints exactly the output the page shows.
#include "roundtrip.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

std::string Rung(const std::string &body) { return "PROGRAM\nRUNG\n" + body + "END\n"; }
std::string Rungs(const std::string &a, const std::string &b) {
    return "PROGRAM\nRUNG\n" + a + "END\nRUNG\n" + b + "END\n";
}

const std::string Mega8 = "MICRO=Atmel AVR ATmega8 28-PDIP\n";

// The name serves twice: it labels the case in failures and builds the tag that picks the lint's
// lines out of the output. The warnings are compared as a whole list, so their text, number and
// order all count.
struct LintCase {
    const char *name;
    std::string triggers;
    std::vector<std::string> warnings;  // the "p.ld:..." lines tagged [-Wname]
    std::string quiet;                  // a file of the same kind that does not trigger it
};

// Columns count from 1: in "    COIL Ylamp" the keyword is at column 5 and the name at 10. The
// quiet file mostly differs in just the value or word that matters, often at the edge. A delay of
// 175000 is 3.5 cycles of 50000 and is cut to 3, or 150000, which is the quiet delay. A table
// value of 40000 wraps to 40000 - 65536 = -25536, while 30000 fits. A register of 511 stages and
// Xa make exactly 512 names. The duplicate-coil pair stays quiet because one coil only sets and
// the other only resets.
const LintCase Cases[] = {
    {"duplicate-coil",
     Rungs("    CONTACTS Xa 0\n    COIL Ylamp 0 0 0\n", "    CONTACTS Xb 0\n    COIL Ylamp 0 0 0\n"),
     {"p.ld:8:10: warning: 'Ylamp' is written by coils in rung 1 and rung 2: a normal coil writes "
      "it in every scan, so the last one wins [-Wduplicate-coil]"},
     Rungs("    CONTACTS Xa 0\n    COIL Ylamp 0 1 0\n", "    CONTACTS Xb 0\n    COIL Ylamp 0 0 1\n")},
    {"preset-mismatch", Rungs("    CONTACTS Xa 0\n    TON Tx 100000\n", "    CONTACTS Xb 0\n    TON Tx 200000\n"),
     {"p.ld:8:12: warning: timer 'Tx' has delay 200000 here but 100000 at line 4: both elements "
      "share one count [-Wpreset-mismatch]"},
     Rungs("    CONTACTS Xa 0\n    TON Tx 100000\n", "    CONTACTS Xb 0\n    TON Tx 100000\n")},
    {"kind-mismatch", Rung("    TON Tx 100000\n    CTU Tx 5\n"),
     {"p.ld:4:9: warning: 'Tx' is a TON at line 3 and a CTU here: both count in one variable [-Wkind-mismatch]"},
     Rung("    CTU Cx 5\n    CTD Cx 5\n")},
    {"never-written", Rung("    CONTACTS Rlatch 0\n    COIL Ya 0 0 0\n"),
     {"p.ld:3:14: warning: relay 'Rlatch' is read but never written: it is always off [-Wnever-written]"},
     Rung("    CONTACTS Rlatch 0\n    COIL Rlatch 0 0 0\n")},
    {"never-read", Rung("    CONTACTS Xa 0\n    MOVE speed 5\n"),
     {"p.ld:4:10: warning: integer 'speed' is written but never read [-Wnever-read]"},
     Rung("    MOVE speed 5\n    GRT speed 4\n")},
    {"extra-operands", Rung("    TON Tx 100000 extra words\n"),
     {"p.ld:3:19: warning: 'extra' and anything after it on the line is ignored: TON takes a name "
      "and a delay in microseconds: TON name delay [-Wextra-operands]"},
     Rung("    TON Tx 100000\n")},
    {"keyword-prefix", Rung("    CONTACTSXa 0\n"),
     {"p.ld:3:5: warning: 'CONTACTSXa' is read as CONTACTS followed by 'Xa'; write a blank after "
      "CONTACTS [-Wkeyword-prefix]"},
     Rung("    CONTACTS Xa 0\n")},
    {"flag-value", Rung("    CONTACTS Xa 256\n"),
     {"p.ld:3:17: warning: flag 256 reads as 0 (only its low 8 bits count); write 0 or 1 [-Wflag-value]"},
     Rung("    CONTACTS Xa 1\n")},
    {"coil-flags", Rung("    COIL Ya 1 0 1\n"),
     {"p.ld:3:17: warning: a coil is one kind: with negated and reset-only set, only negated counts [-Wcoil-flags]"},
     Rung("    COIL Ya 0 0 1\n")},
    {"delay-rounding", Rung("    TON Tx 175000\n"),
     {"p.ld:3:12: warning: delay 175000 microseconds is not a multiple of the 50 ms cycle: it "
      "becomes 150000 (3 cycles) [-Wdelay-rounding]"},
     Rung("    TON Tx 150000\n")},
    {"cycle-ignored", "CYCLE=10000\n" + Rung(""),
     {"p.ld:1:7: warning: CYCLE=10000 is not honoured: the C file's timers count cycles of 50000 "
      "microseconds, so call PlcCycle() every 50 ms [-Wcycle-ignored]"},
     "CYCLE=50000\n" + Rung("")},
    {"division-by-variable", Rung("    MOVE a 7\n    MOVE b 2\n    DIV q a b\n    GRT q 1\n"),
     {"p.ld:5:13: warning: division by 'b', which may be 0: the C file divides without a check; "
      "put a NEQ b 0 in series before the DIV [-Wdivision-by-variable]"},
     Rung("    MOVE a 7\n    MOVE b 2\n    NEQ b 0\n    DIV q a b\n    GRT q 1\n")},
    {"division-by-zero", Rung("    MOVE a 7\n    DIV q a 0\n    GRT q 1\n"),
     {"p.ld:4:13: warning: division by zero: the C file divides by 0 whenever the element is "
      "powered [-Wdivision-by-zero]"},
     Rung("    MOVE a 7\n    DIV q a 2\n    GRT q 1\n")},
    {"bit-and-integer", Rung("    CONTACTS Rx 0\n    COIL Rx 0 0 0\n    MOVE Rx 3\n"),
     {"p.ld:5:10: warning: 'Rx' is used as a bit at line 3 and as an integer here: they are two "
      "different variables [-Wbit-and-integer]"},
     Rung("    CONTACTS Rx 0\n    COIL Rx 0 0 0\n")},
    {"missing-pin", "IO LIST\n    Xa at 1\nEND\n" + Rung("    CONTACTS Xa 0\n    COIL Ylamp 0 0 0\n"),
     {"p.ld:7:10: warning: 'Ylamp' has no pin in the IO LIST, while other inputs and outputs have "
      "one [-Wmissing-pin]"},
     Rung("    CONTACTS Xa 0\n    COIL Ylamp 0 0 0\n")},
    {"never-powered", Rung("    OPEN\n    COIL Ya 0 0 0\n"),
     {"p.ld:4:5: warning: never powered: the OPEN at line 3 before it passes no power [-Wnever-powered]"},
     Rung("    COIL Ya 0 0 0\n    OPEN\n")},
    {"reset-tof", Rung("    TOF Tfan 100000\n    RES Tfan\n"),
     {"p.ld:4:9: warning: RES of the off-delay timer 'Tfan': while its input is off, this turns "
      "its output on for another delay [-Wreset-tof]"},
     Rung("    TON Tfan 100000\n    RES Tfan\n")},
    {"no-effect", Rung("    SHIFT_REGISTER reg 1\n"),
     {"p.ld:3:24: warning: a shift register of 1 stages shifts nothing [-Wno-effect]"},
     Rung("    SHIFT_REGISTER reg 2\n")},
    {"number-text", Rung("    TON Tx 100000us\n    MOVE m 0x10\n    GRT m 1\n"),
     {"p.ld:3:12: warning: '100000us' reads as 100000: the characters after the digits are "
      "ignored [-Wnumber-text]",
      "p.ld:4:12: warning: '0x10' reads as the constant 0: constants are decimal numbers or one "
      "character in quotes [-Wnumber-text]"},
     Rung("    TON Tx 100000\n    MOVE m 'A'\n    GRT m 1\n")},
    {"constant-name", Rung("    LOOK_UP_TABLE out 2 2 0 10 20\n"),
     {"p.ld:3:23: warning: '2' is the name of a variable here, not a constant: the index of "
      "LOOK_UP_TABLE is always a name [-Wconstant-name]"},
     Rung("    LOOK_UP_TABLE out i 2 0 10 20\n")},
    {"value-range", Rung("    LOOK_UP_TABLE out i 2 0 10 40000\n"),
     {"p.ld:3:32: warning: value 40000 does not fit 16 bits: it is stored as -25536 [-Wvalue-range]"},
     Rung("    LOOK_UP_TABLE out i 2 0 10 30000\n")},
    {"missing-values", Rung("    LOOK_UP_TABLE out i 3 0 10 20\n"),
     {"p.ld:3:5: warning: LOOK_UP_TABLE expects 3 values but the line holds 2: the missing ones "
      "read as 0 [-Wmissing-values]"},
     Rung("    LOOK_UP_TABLE out i 2 0 10 20\n")},
    {"io-list-line", "IO LIST\n    Xa 3\nEND\n" + Rung(""),
     {"p.ld:2:5: warning: IO LIST line is not of the form 'name at pin' and is ignored [-Wio-list-line]"},
     "IO LIST\n    Xa at 3\nEND\n" + Rung("")},
    // Xa, reg0 and the stages fill the 512 names but for the last stage and the two after it.
    {"io-list-full", Rung("    CONTACTS Xa 0\n    MOVE reg0 1\n    SHIFT_REGISTER reg 514\n"),
     {"p.ld:5:20: warning: 'reg511' and 2 later names are left out of the I/O list, which holds "
      "at most 512 names: varnel io does not list them and no pin is kept for them [-Wio-list-full]"},
     Rung("    CONTACTS Xa 0\n    MOVE reg0 1\n    SHIFT_REGISTER reg 511\n")},
    {"pin-conflict", Mega8 + "IO LIST\n    Xa at 2\n    Yb at 2\nEND\n" + Rung("    CONTACTS Xa 0\n    COIL Yb 0 0 0\n"),
     {"p.ld:4:11: warning: pin 2 is 'Xa''s already: 'Yb' needs a pin of its own [-Wpin-conflict]"},
     Mega8 + "IO LIST\n    Xa at 2\n    Yb at 3\nEND\n" + Rung("    CONTACTS Xa 0\n    COIL Yb 0 0 0\n")},
    {"pin-not-io", Mega8 + "IO LIST\n    Xa at 2\n    Yb at 7\n    Yc at 99\n    Yd at 9\nEND\n" +
         Rung("    CONTACTS Xa 0\n    COIL Yb 0 0 0\n    COIL Yc 0 0 0\n    COIL Yd 0 0 0\n"),
     {"p.ld:4:11: warning: pin 7 of 'Yb' is not an I/O pin of the Atmel AVR ATmega8 28-PDIP: it is "
      "the supply pin VCC (its I/O pins are 2-6, 11-19, 23-28) [-Wpin-not-io]",
      "p.ld:5:11: warning: pin 99 of 'Yc' is not an I/O pin of the Atmel AVR ATmega8 28-PDIP: the "
      "package has 28 pins (its I/O pins are 2-6, 11-19, 23-28) [-Wpin-not-io]",
      "p.ld:6:11: warning: pin 9 of 'Yd' is not an I/O pin of the Atmel AVR ATmega8 28-PDIP: it is "
      "the crystal pin XTAL1 (its I/O pins are 2-6, 11-19, 23-28) [-Wpin-not-io]"},
     Mega8 + "IO LIST\n    Xa at 2\n    Yb at 11\n    Yc at 28\n    Yd at 14\nEND\n" +
         Rung("    CONTACTS Xa 0\n    COIL Yb 0 0 0\n    COIL Yc 0 0 0\n    COIL Yd 0 0 0\n")},
    {"pin-function", Mega8 + "IO LIST\n    Alevel at 14\nEND\n" + Rung("    READ_ADC Alevel\n"),
     {"p.ld:3:15: warning: 'Alevel' is an analog input, and pin 14 has no ADC channel (the Atmel "
      "AVR ATmega8 28-PDIP's analog pins are 23, 24, 25, 26, 27, 28) [-Wpin-function]"},
     Mega8 + "IO LIST\n    Alevel at 23\nEND\n" + Rung("    READ_ADC Alevel\n")},
    {"crystal", Mega8 + "CRYSTAL=80000000\n" + Rung(""),
     {"p.ld:2:9: warning: CRYSTAL=80000000 is above the 16000000 Hz the Atmel AVR ATmega8 28-PDIP "
      "is rated for [-Wcrystal]"},
     Mega8 + "CRYSTAL=16000000\n" + Rung("")},
    {"unknown-micro", "MICRO=Zilog Z80\n" + Rung(""),
     {"p.ld:1:7: warning: Microcontroller 'Zilog Z80' not supported. Defaulting to no selected "
      "MCU. [-Wunknown-micro]"},
     "MICRO=ANSI C Code\n" + Rung("")},
    {"peripheral", Rung("    PERSIST total\n"),
     {"p.ld:3:5: warning: ANSI C target does not support peripherals (UART, PWM, ADC, EEPROM). "
      "Skipping that instruction. [-Wperipheral]"},
     Rung("    MOVE total 1\n")},
};

// Keeps the order of the output. The "p.ld:" prefix drops the quoted source lines, the carets and
// the closing count. The tag is matched as a plain substring, so a caller may also pass a piece of
// a message when the line has no [-W...] tag.
std::vector<std::string> Tagged(const std::string &err, const std::string &tag) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < err.size()) {
        size_t end = err.find('\n', start);
        // A last line without a newline is still taken, up to the end of the text.
        std::string line = err.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.compare(0, 5, "p.ld:") == 0 && line.find(tag) != std::string::npos) lines.push_back(line);
        // Needed before the next step: npos + 1 wraps to 0, and the scan would start over for
        // ever.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Builds the command "lint", then the flags in the order given, then the file. The order matters
// to tests in which a later flag overrides an earlier one. Each call overwrites the same p.ld, and
// the bare file name is what makes messages begin with "p.ld:". The flags are taken by value
// because the list is extended here.
ToolRun Lint(const std::string &dir, const std::string &file, std::vector<std::string> flags = {}) {
    WriteFile(dir + "/p.ld", file);
    flags.insert(flags.begin(), "lint");
    flags.push_back("p.ld");
    return RunVarnel(dir, flags);
}

// GoogleTest builds a new fixture object for each test, so each test gets a temporary directory of
// its own, made when the member is initialized.
class LintTest : public testing::Test {
protected:
    // The file goes first, since rmdir removes only an empty directory. Results are ignored, so a
    // test that never wrote p.ld ends the same way; a test that leaves other files here would have
    // to remove them itself.
    void TearDown() override {
        unlink((dir + "/p.ld").c_str());
        rmdir(dir.c_str());
    }
    std::string dir = MakeTempDir();
};

}  // namespace

TEST_F(LintTest, EachLintTriggersAndStaysQuiet) {
    for (const LintCase &k : Cases) {
        // The checks below do not stop the loop, so one run can report several failing cases; the
        // trace says which case each failure belongs to.
        SCOPED_TRACE(k.name);
        // For example "[-Wcrystal]". The closing bracket keeps a name from matching a longer one
        // that begins with it.
        std::string tag = std::string("[-W") + k.name + "]";
        ToolRun on = Lint(dir, k.triggers);
        EXPECT_EQ(k.warnings, Tagged(on.err, tag));
        // Warnings alone leave the exit status at 0; it takes -Werror or an error in the file to
        // change it.
        EXPECT_EQ(0, on.status) << on.err;
        ToolRun off = Lint(dir, k.quiet);
        // Only this lint must be silent. Another lint may still warn about the quiet file without
        // failing the case.
        EXPECT_EQ(std::vector<std::string>{}, Tagged(off.err, tag)) << off.err;
        EXPECT_EQ(0, off.status) << off.err;
    }
}

// Each case's files, which the compiler mostly accepts but that do something doubtful, go
// through the writer and back meaning the same.
TEST(Lint, CasesRoundTripThroughTheWriter) {
    for (const LintCase &k : Cases) {
        SCOPED_TRACE(k.name);
        EXPECT_TRUE(RoundTrips(k.triggers));
        EXPECT_TRUE(RoundTrips(k.quiet));
    }
}

// Compares the lints the program lists with the table in both directions: each listed name must
// have a case and a heading, and the equal counts at the end then rule out a case for a name that
// is not listed.
TEST_F(LintTest, EveryLintHasACaseAndASectionInTheDocs) {
    ToolRun list = RunVarnel(dir, {"lint", "-Wlist"});
    ASSERT_EQ(0, list.status);
    std::set<std::string> cased;
    for (const LintCase &k : Cases) cased.insert(k.name);
    std::string docs = ReadFile(std::string(VARNEL_TESTS_DIR) + "/../docs/lints.md");
    size_t start = 0;
    int names = 0;
    while (start < list.out.size()) {
        size_t end = list.out.find('\n', start);
        std::string line = list.out.substr(start, end - start);
        // Cuts off the leading "-W" and stops at the first blank: in a line that starts with
        // "-Wcrystal " the blank is at index 9, so 9 - 2 = 7 characters are taken, "crystal".
        std::string name = line.substr(2, line.find(' ') - 2);
        SCOPED_TRACE(name);
        EXPECT_TRUE(cased.count(name));
        // The newline after the name makes the heading end there, so a section for a longer name
        // does not count.
        EXPECT_NE(std::string::npos, docs.find("## -W" + name + "\n"));
        names++;
        start = end + 1;
    }
    // The set holds a name once however many cases share it, so a second case for one lint does
    // not upset this count.
    EXPECT_EQ(int(cased.size()), names);
}

// The fenced blocks of a section of docs/lints.md, in order.
std::vector<std::string> FencedBlocks(const std::string &section) {
    std::vector<std::string> blocks;
    // Fences must be bare: one with a language after the backticks is not seen as an opening, and
    // its closing fence would then be taken for one.
    for (size_t open = section.find("```\n"); open != std::string::npos;) {
        // Skips the three backticks and the newline. In a section starting with a fence, the block
        // starts at index 4 and runs up to the closing fence, so it keeps its own last newline.
        size_t start = open + 4;
        size_t close = section.find("```\n", start);
        // A block that is never closed is left out, which the caller notices as a wrong number of
        // blocks.
        if (close == std::string::npos) break;
        blocks.push_back(section.substr(start, close - start));
        // Resumes after the closing fence; otherwise that fence would open a block made of the
        // prose between two examples.
        open = section.find("```\n", close + 4);
    }
    return blocks;
}

// Each "## -Wname" section shows a file (its rungs after a PROGRAM line, unless the block has
// its own) and then the whole of what varnel lint prints for it: every warning and note, the
// source lines, the carets and the count.
TEST_F(LintTest, EveryExampleOfTheDocsPrintsWhatThePageShows) {
    std::string docs = ReadFile(std::string(VARNEL_TESTS_DIR) + "/../docs/lints.md");
    int examples = 0;
    // The newline in front ties the match to the start of a line, which also keeps deeper headings
    // such as "### " from matching.
    for (size_t at = docs.find("\n## -W"); at != std::string::npos;) {
        // Looks for a level-two heading of any kind, so the last lint's section ends where a
        // section on something else begins.
        size_t next = docs.find("\n## ", at + 1);
        // The length takes in the newline before the next heading. With at 10 and next 50, it
        // copies 40 characters from 11 through 50. That newline may be the one that ends the
        // closing fence, and FencedBlocks needs it to find the fence.
        std::string section = docs.substr(at + 1, next == std::string::npos ? std::string::npos : next - at);
        std::string name = section.substr(3, section.find('\n') - 3);
        SCOPED_TRACE(name);
        std::vector<std::string> blocks = FencedBlocks(section);
        // Stops the test here, because both blocks are indexed below.
        ASSERT_EQ(2u, blocks.size()) << "a file and its output";
        // PROGRAM counts only as a whole line, either first in the block or after header lines
        // such as MICRO= or an IO LIST.
        bool ownProgram = blocks[0].compare(0, 8, "PROGRAM\n") == 0 || Contains(blocks[0], "\nPROGRAM\n");
        // When PROGRAM is added, the line numbers in the page's output are one higher than the
        // lines a reader counts in the block.
        ToolRun r = Lint(dir, ownProgram ? blocks[0] : "PROGRAM\n" + blocks[0]);
        EXPECT_EQ(0, r.status);
        // Compares the whole error output, so an example that also sets off another lint must show
        // that warning too, and any change of wording has to be made on the page as well.
        EXPECT_EQ(blocks[1], r.err);
        EXPECT_EQ("", r.out);
        examples++;
        at = docs.find("\n## -W", at + 1);  // the errors' section after the warnings has no examples
    }
    // Without a lower bound the test would pass on a page where no heading matched. It is a
    // minimum, so adding sections does not break it.
    EXPECT_GE(examples, 23);
}

// Warnings that several names give at one place (the stages of a shift register) are listed
// in the order of the names' texts, whatever order the names were first met in.
TEST_F(LintTest, WarningsAtOnePlaceComeInTheOrderOfTheirNames) {
    ToolRun r = Lint(dir, Rungs("    CONTACTS Xa 0\n    SHIFT_REGISTER reg 12\n",
                                "    CONTACTS reg2 0\n    CONTACTS reg10 0\n    COIL Ya 0 0 0\n"));
    // The extra parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ((std::vector<std::string>{
                  "p.ld:4:20: warning: 'reg10' is used as a bit at line 8 and as an integer here: they "
                  "are two different variables [-Wbit-and-integer]",
                  "p.ld:4:20: warning: 'reg2' is used as a bit at line 7 and as an integer here: they "
                  "are two different variables [-Wbit-and-integer]"}),
              Tagged(r.err, "[-Wbit-and-integer]"));
}

TEST_F(LintTest, FlagsTurnWarningsOffOnAndIntoErrors) {
    const std::string file = Rung("    CONTACTS Xa 256\n    TON Tx 175000\n");
    ToolRun all = Lint(dir, file);
    EXPECT_EQ(1u, Tagged(all.err, "[-Wflag-value]").size());
    EXPECT_EQ(1u, Tagged(all.err, "[-Wdelay-rounding]").size());
    ToolRun off = Lint(dir, file, {"-Wno-flag-value"});
    EXPECT_EQ(0u, Tagged(off.err, "[-Wflag-value]").size());
    EXPECT_EQ(1u, Tagged(off.err, "[-Wdelay-rounding]").size());
    // Flags are applied from left to right: the later -Wflag-value undoes the earlier
    // -Wno-flag-value.
    ToolRun again = Lint(dir, file, {"-Wno-flag-value", "-Wflag-value"});
    EXPECT_EQ(1u, Tagged(again.err, "[-Wflag-value]").size());
    // -Werror does not bring back a lint that is turned off. The remaining warning becomes an
    // error, its tag changes to [-Werror=flag-value] and the exit status becomes 2.
    ToolRun errors = Lint(dir, file, {"-Werror", "-Wno-delay-rounding"});
    EXPECT_EQ(2, errors.status);
    EXPECT_EQ(std::vector<std::string>{"p.ld:3:17: error: flag 256 reads as 0 (only its low 8 "
                                       "bits count); write 0 or 1 [-Werror=flag-value]"},
              Tagged(errors.err, "[-Werror=flag-value]"));
    // Searches for the bare name, which catches both the -W and the -Werror= form of the tag.
    EXPECT_EQ(std::string::npos, errors.err.find("delay-rounding"));
    EXPECT_NE(std::string::npos, errors.err.find("1 error generated.\n"));
    ToolRun unknown = Lint(dir, file, {"-Wno-such-lint"});
    EXPECT_EQ(2, unknown.status);
    // Compares the whole error output: a bad option is the only thing reported, and the file's own
    // warnings do not appear.
    EXPECT_EQ("varnel lint: error: unknown warning option '-Wno-such-lint' (varnel lint -Wlist lists them)\n",
              unknown.err);
}

TEST_F(LintTest, ErrorsOfTheFileComeFirstAndFail) {
    ToolRun r = Lint(dir, Rung("    COIIL Ya 0 0 0\n    CONTACTS Xa 2\n"));
    EXPECT_EQ(2, r.status);
    // This error is found by part of its message, not by a lint's tag.
    EXPECT_EQ(1u, Tagged(r.err, "error: unknown instruction 'COIIL'").size());
    EXPECT_EQ(1u, Tagged(r.err, "[-Wflag-value]").size());
}

TEST_F(LintTest, TheExamplesLintClean) {
    for (const char *name : {"motor_latch", "push_toggle", "press_zone", "conveyor_count"}) {
        SCOPED_TRACE(name);
        std::string path = std::string(VARNEL_TESTS_DIR) + "/../examples/" + name + ".ld";
        // Runs on the example where it lies instead of copying it through Lint, so p.ld is never
        // written in this test.
        ToolRun r = RunVarnel(dir, {"lint", path});
        EXPECT_EQ(0, r.status);
        // No output at all, so a warning from any lint, not just one chosen tag, fails the
        // example.
        EXPECT_EQ("", r.err);
    }
}

namespace {

// The pin and clock lints in the cases the table above cannot show: a clock written in MHz,
// which reads as that many Hz; digital names on the pins of the UART and PWM the program uses
// (the compiler refuses both peripherals, so the file has errors too); and no warning where
// MICRO= names no chip with pins.
TEST_F(LintTest, PinsAndClockBeyondTheTable) {
    // The number ends at the blank, leaving a clock of 8 Hz. Unlike the table's crystal case,
    // which is above the chip's rating, this one is too slow for the 50 ms tick.
    ToolRun mhz = Lint(dir, Mega8 + "CRYSTAL=8 MHz\n" + Rung(""));
    EXPECT_EQ(std::vector<std::string>{"p.ld:2:9: warning: CRYSTAL=8: no timer of the Atmel AVR "
                                       "ATmega8 28-PDIP makes the 50 ms tick from a clock of 8 Hz "
                                       "(CRYSTAL= is in Hz: 8 MHz is CRYSTAL=8000000) [-Wcrystal]"},
              Tagged(mhz.err, "[-Wcrystal]"));
    ToolRun uart = Lint(dir, Mega8 + "IO LIST\n    Xa at 2\n    Yb at 17\nEND\n" +
                                 Rung("    CONTACTS Xa 0\n    COIL Yb 0 0 0\n    UART_SEND v\n    SET_PWM d 1000\n"));
    EXPECT_EQ(2, uart.status);  // the C target has no UART and no PWM
    EXPECT_EQ((std::vector<std::string>{
                  "p.ld:3:11: warning: pin 2 of 'Xa' is the UART's receive pin, which the "
                  "program's UART uses [-Wpin-function]",
                  "p.ld:4:11: warning: pin 17 of 'Yb' is the PWM output, which the program's "
                  "SET_PWM uses [-Wpin-function]"}),
              Tagged(uart.err, "[-Wpin-function]"));
    // The same pin 2, but no UART in the program: the pin is only taken when the program uses the
    // peripheral.
    ToolRun noUart = Lint(dir, Mega8 + "IO LIST\n    Xa at 2\nEND\n" + Rung("    CONTACTS Xa 0\n"));
    EXPECT_EQ(std::vector<std::string>{}, Tagged(noUart.err, "[-Wpin-function]"));
    for (const char *micro : {"", "MICRO=ANSI C Code\n", "MICRO=Zilog Z80\n"}) {
        SCOPED_TRACE(micro);
        // Two names on one pin, a pin number beyond the package and a clock of 8 Hz would each
        // draw a warning with the ATmega8 selected, so silence here comes from the missing chip
        // and not from harmless values.
        ToolRun none = Lint(dir, std::string(micro) + "CRYSTAL=8\nIO LIST\n    Xa at 99\n    Yb at 99\nEND\n" +
                                     Rung("    CONTACTS Xa 0\n    COIL Yb 0 0 0\n"));
        // Left open after "pin-" so that one search covers pin-conflict, pin-not-io and
        // pin-function.
        EXPECT_EQ(std::string::npos, none.err.find("[-Wpin-")) << none.err;
        EXPECT_EQ(std::string::npos, none.err.find("[-Wcrystal]")) << none.err;
    }
}

}  // namespace
