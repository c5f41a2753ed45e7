// Tests of varnel check, through the real binary: for each class of message a small project
// file and the exact diagnostics it gives (line, column, text), the printed form with the
// source line, caret and note, the exit status, and that check and the compiler agree: check
// reports an error exactly when varnel_compiler refuses the file.
#include "roundtrip.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <string>
#include <vector>

namespace {

const char Header[] = "PROGRAM\n";

// A one-rung file holding the given lines.
std::string Rung(const std::string &body) { return std::string(Header) + "RUNG\n" + body + "END\n"; }

std::string Items(int n, const std::string &line) {
    std::string s;
    for (int i = 0; i < n; i++) s += line;
    return s;
}

// One case serves three tests: its diagnostics are compared word for word with what check prints,
// they decide through HasError which exit statuses are expected, and its file goes through the
// project writer and back. A new case must therefore hold for all three.
struct CheckCase {
    const char *title;
    std::string file;
    // Notes and warnings belong in the list as well as errors, since the whole vector is compared.
    // An empty list says that the file gives no diagnostics at all.
    std::vector<std::string> diagnostics;  // the "p.ld:..." lines, in order
};

// With the X put before it in the table the name has 129 characters, past the limit of 127. It
// must stay defined above Cases: both are built at run time, and objects of one source file are
// initialised in the order of their definitions.
const std::string LongName(128, 'n');

const CheckCase Cases[] = {
    // The reader's faults.
    {"unknown instruction, with the nearest", Rung("    COIIL Ya 0 0 0\n"),
     {"p.ld:3:5: error: unknown instruction 'COIIL'; did you mean 'COIL'?"}},
    {"lower-case keyword", Rung("    contacts Xa 0\n"),
     {"p.ld:3:5: error: unknown instruction 'contacts'; did you mean 'CONTACTS'?"}},
    {"unknown instruction, nothing near", Rung("    LAMP Ya\n"),
     {"p.ld:3:5: error: unknown instruction 'LAMP'"}},
    {"a comment mark", Rung("    # the lamp\n"),
     {"p.ld:3:5: error: '#' does not begin a comment in a project file; write the note in a COMMENT rung"}},
    {"too few operands", Rung("    TON Tx\n"),
     {"p.ld:3:11: error: TON takes a name and a delay in microseconds: TON name delay"}},
    {"a word for a number", Rung("  COIL Ya 0 x 0\n"),
     {"p.ld:3:13: error: 'x' is not a number: COIL takes a name and three flags, negated, "
      "set-only and reset-only: COIL name negated set reset"}},
    {"table with too few operands", Rung("    LOOK_UP_TABLE d i 3\n"),
     {"p.ld:3:24: error: LOOK_UP_TABLE takes a destination, an index, a count, a flag and the "
      "values: LOOK_UP_TABLE dest index count flag v0 v1 ..."}},
    {"unclosed rung", "PROGRAM\nRUNG\n    CONTACTS Xa 0\n",
     {"p.ld:3:18: error: end of file inside the rung opened at line 2: an END line is missing",
      "p.ld:2:1: note: the rung opened here"}},
    {"unclosed parallel block, then the next rung",
     std::string(Header) + "RUNG\n    PARALLEL\n        CONTACTS Xa 0\nRUNG\n    COIIL Ya 0 0 0\nEND\n",
     {"p.ld:5:1: error: RUNG inside the PARALLEL block opened at line 3: an END line is missing before it",
      "p.ld:3:5: note: the PARALLEL block opened here",
      "p.ld:6:5: error: unknown instruction 'COIIL'; did you mean 'COIL'?"}},
    {"a rung without END, then the next rung",
     Rung("    PARALLEL\n        CONTACTS Xa 0\n") + "RUNG\n    COIIL Ya 0 0 0\nEND\n",
     {"p.ld:6:1: error: RUNG inside the rung opened at line 2: an END line is missing before it",
      "p.ld:2:1: note: the rung opened here",
      "p.ld:7:5: error: unknown instruction 'COIIL'; did you mean 'COIL'?"}},
    {"16 items in a rung", Rung(Items(16, "    SHORT\n")),
     {"p.ld:18:5: error: too many items in the rung opened at line 2: a rung or block holds at "
      "most 15; group items in a nested block or split the rung",
      "p.ld:2:1: note: the rung opened here"}},
    {"SERIES directly in a rung", Rung("    SERIES\n    END\n"),
     {"p.ld:3:5: error: SERIES directly inside a rung or SERIES block: items in series need no "
      "block; a SERIES block is a branch of a PARALLEL block"}},
    {"PARALLEL directly in PARALLEL", Rung("    PARALLEL\n      PARALLEL\n      END\n    END\n"),
     {"p.ld:4:7: error: PARALLEL directly inside a PARALLEL block: each branch of a PARALLEL "
      "block is an element or a SERIES block"}},
    {"a blank after END", std::string(Header) + "RUNG\nEND \n",
     {"p.ld:3:1: error: END must stand alone on its line, with nothing after it, not even a blank"}},
    {"the last END without its line end", std::string(Header) + "RUNG\nEND",
     {"p.ld:3:1: error: the file's last line has no line end: END must be followed by a line feed"}},
    {"a blank line in a rung", Rung("    SHORT\n\n    SHORT\n"),
     {"p.ld:4:1: error: blank line inside a block: a rung holds no empty lines"}},
    {"a blank line between rungs", Rung("") + "\n" + "RUNG\nEND\n",
     {"p.ld:4:1: error: blank line between rungs: after PROGRAM the file holds only rungs"}},
    {"an indented RUNG", std::string(Header) + "  RUNG\nEND\n",
     {"p.ld:2:3: error: RUNG must stand alone at the start of its line: no blank before or after it"}},
    {"an END too many", Rung("") + "END\n",
     {"p.ld:4:1: error: END outside any rung: it closes no block"}},
    {"a misspelt RUNG", std::string(Header) + "RUNGG\n    SHORT\nEND\nRUNG\n    COIIL Ya\nEND\n",
     {"p.ld:2:1: error: 'RUNGG' outside a rung: after PROGRAM every rung begins with a line that "
      "is exactly RUNG",
      "p.ld:6:5: error: unknown instruction 'COIIL'; did you mean 'COIL'?"}},
    {"no PROGRAM line", "MICRO=ANSI C Code\n",
     {"p.ld: error: the file has no PROGRAM line: the rungs must follow a line that is exactly PROGRAM"}},
    {"an indented PROGRAM line", "LADDER PROJECT\n  PROGRAM\n",
     {"p.ld:2:3: error: PROGRAM must stand alone at the start of its line: no blank before or after it"}},
    {"carriage returns alone", "PROGRAM \rRUNG\rEND\r",
     {"p.ld:1: error: the file's lines end in carriage returns alone, so it reads as one line; "
      "convert it to LF or CR LF line ends"}},
    {"IO LIST without END", "IO LIST\n    Xa at 1\n",
     {"p.ld:2:12: error: end of file inside the IO LIST block opened at line 1: its END line is missing",
      "p.ld:1:1: note: the IO LIST block opened here"}},
    {"IO LIST name without a type", "IO LIST\n    Rx at 1\n    Qy at 2\nEND\nPROGRAM\n",
     {"p.ld:2:5: error: IO LIST entry 'Rx' has no type: its name must begin with X, Y or A.",
      "p.ld:3:5: error: IO LIST entry 'Qy' has no type: its name must begin with X, Y or A."}},
    {"a name too long", Rung("    CONTACTS X" + LongName + " 0\n"),
     {"p.ld:3:14: error: Name 'X" + LongName + "' is too long: at most 127 characters."}},
    {"a $ name", Rung("    MOVE $x 1\n"),
     {"p.ld:3:10: error: Name '$x' begins with '$', which is reserved for the compiler's own names."}},
    {"a line too long", Rung("    CONTACTS Xa 0" + std::string(500, ' ') + "TAIL\n"),
     {"p.ld:3:518: error: line too long: a line holds at most 510 characters, and the reader "
      "reads the rest ('TAIL') as a line of its own"}},

    // The later stages, at their element.
    {"timer delay too short", Rung("    TON Tfast 20000\n"),
     {"p.ld:3:15: error: delay of timer 'Tfast' is 20000 microseconds: with the 50 ms cycle a "
      "delay must be from 100000 to 1638449999 microseconds"}},
    {"timer delay too long", Rung("    RTO Tslow 1638450000\n"),
     {"p.ld:3:15: error: delay of timer 'Tslow' is 1638450000 microseconds: with the 50 ms cycle "
      "a delay must be from 100000 to 1638449999 microseconds"}},
    {"constant out of range", Rung("    ADD sum a 40000\n"),
     {"p.ld:3:15: error: constant 40000 out of range for operand 'b' (ADD dest a b): it must be "
      "from -32768 to 32767"}},
    {"counter limit out of range", Rung("    CTU Cbig -40000\n"),
     {"p.ld:3:14: error: constant -40000 out of range for operand 'max' (CTU name max): it must "
      "be from -32768 to 32767"}},
    {"two errors in one element", Rung("    MUL 5 70000 '\n"),
     {"p.ld:3:9: error: Math instruction: '5' not a valid destination.",
      "p.ld:3:11: error: constant 70000 out of range for operand 'a' (MUL dest a b): it must be "
      "from -32768 to 32767"}},
    {"coil on an input", Rung("    COIL Xin 0 0 0\n"),
     {"p.ld:3:10: error: Coil 'Xin' would write an input: a coil's name must not begin with X."}},
    {"contact without a type", Rung("    CONTACTS Tdone 0\n    CONTACTS xlow 0\n"),
     {"p.ld:3:14: error: Contact 'Tdone' has no type: a contact's name must begin with X, Y or R.",
      "p.ld:4:14: error: Contact 'xlow' has no type: a contact's name must begin with X, Y or R."}},
    {"placeholder and a comment not alone", Rung("    PLACEHOLDER\n    COMMENT note\n"),
     {"p.ld:3:5: error: Empty row; delete it or add instructions before compiling.",
      "p.ld:4:5: error: A comment must be the only element of its rung."}},
    {"formatted string escape and UART", Rung("    FORMATTED_STRING (none) 2 92 116\n"),
     {"p.ld:3:5: error: Bad escape '\\t'",
      "p.ld:3:5: error: UART function used but not supported for this micro."}},
    {"PWM", Rung("    SET_PWM duty 1000\n"),
     {"p.ld:3:5: error: PWM function used but not supported for this micro."}},
    {"names the C file cannot hold", Rung("    CONTACTS Xa-1 0\n    COIL Ya;b 0 0 0\n"),
     {"p.ld:3:14: error: Name 'Xa-1' can't be written to the C file: use only letters, digits "
      "and underscores.",
      "p.ld:4:10: error: Name 'Ya;b' can't be written to the C file: use only letters, digits "
      "and underscores."}},
    {"a TOF name too long", Rung("    TOF T" + std::string(115, 'n') + " 100000\n"),
     {"p.ld:3:9: error: Name 'T" + std::string(115, 'n') +
      "' is too long for a turn-off delay timer: at most 115 characters."}},
    {"piecewise linear table", Rung("    PIECEWISE_LINEAR y x 2 10 0 5 1\n"),
     {"p.ld:3:5: error: x values in piecewise linear table must be strictly increasing."}},

    // Every independent error of one file, in file order.
    {"errors in several rungs",
     Rung("    COIIL Ya 0 0 0\n    TON Tx 5\n") + "RUNG\n    CONTACTS Tx 0\n    MOVE m 99999\nEND\n",
     {"p.ld:3:5: error: unknown instruction 'COIIL'; did you mean 'COIL'?",
      "p.ld:4:12: error: delay of timer 'Tx' is 5 microseconds: with the 50 ms cycle a delay must "
      "be from 100000 to 1638449999 microseconds",
      "p.ld:7:14: error: Contact 'Tx' has no type: a contact's name must begin with X, Y or R.",
      "p.ld:8:12: error: constant 99999 out of range for operand 'src' (MOVE dest src): it must "
      "be from -32768 to 32767"}},

    // The compiler's warnings: the file compiles.
    {"unknown MICRO", "MICRO=Zilog Z80 \nPROGRAM\n",
     {"p.ld:1:7: warning: Microcontroller 'Zilog Z80 ' not supported. Defaulting to no selected "
      "MCU. (the name ends in a blank, which is part of it) [-Wunknown-micro]"}},
    {"a skipped peripheral", Rung("    READ_ADC Alevel\n"),
     {"p.ld:3:5: warning: ANSI C target does not support peripherals (UART, PWM, ADC, EEPROM). "
      "Skipping that instruction. [-Wperipheral]"}},
    {"a good file", Rung("    CONTACTS Xa 0\n    COIL Ya 0 0 0\n"), {}},
};

// Reduces the error output to its message lines, so that the table need not repeat the quoted
// source lines, the carets and the closing count. Those parts are checked once, in
// PrintsTheLineACaretAndANote. The filter relies on the file being passed to the tool under the
// plain name p.ld.
std::vector<std::string> DiagnosticLines(const std::string &err) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Empty output gives an empty list, and a line feed at the very end adds no empty last line,
    // because start then equals the size.
    while (start < err.size()) {
        size_t end = err.find('\n', start);
        // On a last line without a line feed, end is npos and the length becomes huge; substr cuts
        // it to what is left, so that line is still examined.
        std::string line = err.substr(start, end - start);
        // A line shorter than five characters, even an empty one, simply compares unequal here;
        // nothing is read past its end.
        if (line.compare(0, 5, "p.ld:") == 0) lines.push_back(line);
        // Without this exit npos + 1 would wrap to 0, and the loop would start again from the
        // first line for ever.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Derives the expected verdict from the expected texts, so a case cannot state a status that
// contradicts its own messages. The colons on both sides match "p.ld: error: " as well as
// "p.ld:3:5: error: ", while warnings and notes do not match.
bool HasError(const CheckCase &k) {
    for (const std::string &d : k.diagnostics)
        if (d.find(": error: ") != std::string::npos) return true;
    // Reached for an empty list and for one with warnings alone; such files must be accepted.
    return false;
}

}  // namespace

TEST(Check, EachMessageClass) {
    const std::string dir = MakeTempDir();
    for (const CheckCase &k : Cases) {
        SCOPED_TRACE(k.title);
        WriteFile(dir + "/p.ld", k.file);
        // The tool runs inside the folder and gets a relative name, which keeps the random folder
        // name out of the messages.
        ToolRun r = RunVarnel(dir, {"check", "p.ld"});
        EXPECT_EQ(k.diagnostics, DiagnosticLines(r.err));
        // Warnings leave the status at 0: the unknown MICRO case prints one diagnostic and still
        // must succeed.
        EXPECT_EQ(HasError(k) ? 2 : 0, r.status);
        // Diagnostics belong on the error stream alone, and a file without faults prints nothing
        // on standard output either.
        EXPECT_EQ("", r.out);
    }
    // The file has to go first, since rmdir removes only an empty folder.
    unlink((dir + "/p.ld").c_str());
    rmdir(dir.c_str());
}

// Check reports an error exactly when the compiler refuses the file.
TEST(Check, AgreesWithTheCompiler) {
    const std::string dir = MakeTempDir();
    for (const CheckCase &k : Cases) {
        SCOPED_TRACE(k.title);
        WriteFile(dir + "/p.ld", k.file);
        RunResult compiled = RunCompiler(dir, {"p.ld", "out.c"});
        // A refusal is status 255 from the compiler but 2 from check, so the two programs are
        // compared through HasError and not status against status.
        EXPECT_EQ(HasError(k) ? 255 : 0, compiled.status);
        // Removed in every round, so that no case finds the C file of the one before it. After a
        // refusal there may be nothing to remove; unlink then just fails, and its result is
        // ignored.
        unlink((dir + "/out.c").c_str());
    }
    unlink((dir + "/p.ld").c_str());
    rmdir(dir.c_str());
}

// Every case the reader accepts goes through the writer and back meaning the same.
TEST(Check, CasesRoundTripThroughTheWriter) {
    // The loop leaves out no case, so RoundTrips has to return success also for the files that the
    // reader refuses.
    for (const CheckCase &k : Cases) {
        SCOPED_TRACE(k.title);
        EXPECT_TRUE(RoundTrips(k.file));
    }
}

// The compiler is not run here: its verdict is taken from the expected.status file stored beside
// each golden input.
TEST(Check, GoldenProgramsAgreeWithTheCompiler) {
    const std::string root = std::string(VARNEL_TESTS_DIR) + "/golden";
    DIR *d = opendir(root.c_str());
    // Leaves the test at once when the folder cannot be opened, before readdir would be given a
    // null pointer.
    ASSERT_NE(nullptr, d);
    int seen = 0;
    // The order of the entries is unspecified, which does no harm because each folder is judged by
    // itself.
    for (dirent *e; (e = readdir(d));) {
        std::string folder = root + "/" + e->d_name;
        // Passes over "." and "..", hidden entries, and whatever holds no input.ld.
        if (e->d_name[0] == '.' || !FileExists(folder + "/input.ld")) continue;
        SCOPED_TRACE(e->d_name);
        // stoi stops at the first character after the digits, so a line end in the file does not
        // matter; text without a number throws and fails the test.
        int status = std::stoi(ReadFile(folder + "/expected.status"));
        ToolRun r = RunVarnel(folder, {"check", "input.ld"});
        // Any nonzero compiler status counts as a refusal, for which check must give 2. The error
        // output is added to the failure report.
        EXPECT_EQ(status == 0 ? 0 : 2, r.status) << r.err;
        seen++;
    }
    closedir(d);
    // Keeps the test from passing without having compared anything, for example when the golden
    // folder is empty.
    EXPECT_GT(seen, 0);
}

// Compares the complete error output, including the parts that DiagnosticLines drops.
TEST(Check, PrintsTheLineACaretAndANote) {
    const std::string dir = MakeTempDir();
    // The file ends with both the PARALLEL block and the rung open, yet only the innermost one is
    // reported. A tab counts as one column, so COIIL is at column 3, and the end of file is at
    // column 21, one past the line's 20 characters. The caret lines repeat the tabs of the source
    // line, which keeps the marks aligned at any tab width. The note is not counted among the 2
    // errors.
    WriteFile(dir + "/p.ld", "PROGRAM\nRUNG\n\tPARALLEL\n\t\tCOIIL Ymotor 0 0 0\n");
    ToolRun r = RunVarnel(dir, {"check", "p.ld"});
    EXPECT_EQ("p.ld:4:3: error: unknown instruction 'COIIL'; did you mean 'COIL'?\n"
              "    4 | \t\tCOIIL Ymotor 0 0 0\n"
              "      | \t\t^~~~~\n"
              "p.ld:4:21: error: end of file inside the PARALLEL block opened at line 3: an END "
              "line is missing\n"
              "    4 | \t\tCOIIL Ymotor 0 0 0\n"
              "      | \t\t                  ^\n"
              "p.ld:3:2: note: the PARALLEL block opened here\n"
              "    3 | \tPARALLEL\n"
              "      | \t^~~~~~~~\n"
              "2 errors generated.\n",
              r.err);
    unlink((dir + "/p.ld").c_str());
    rmdir(dir.c_str());
}

TEST(Check, UsageAndMissingFile) {
    const std::string dir = MakeTempDir();
    // Nothing is written to the folder in this test, so the file is really absent and rmdir alone
    // cleans up.
    ToolRun missing = RunVarnel(dir, {"check", "absent.ld"});
    EXPECT_EQ(2, missing.status);
    EXPECT_EQ("absent.ld: error: cannot open the project file\n", missing.err);
    // A missing operand is a failure with status 2, like a refused file; the wording of its
    // message is left open.
    ToolRun none = RunVarnel(dir, {"check"});
    EXPECT_EQ(2, none.status);
    ToolRun help = RunVarnel(dir, {"check", "--help"});
    EXPECT_EQ(0, help.status);
    // Requested help goes to standard output with status 0. Only one word is looked for, so the
    // help text can be reworded freely as long as it mentions the project.
    EXPECT_NE(std::string::npos, help.out.find("project"));
    rmdir(dir.c_str());
}
