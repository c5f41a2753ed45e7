// Whole runs of the compiler binary on small project files, as tables of cases: the command
// line, the project file, the exit status and the exact console text after the banner, and
// whether the run leaves a C file. Covers the driver's arguments and texts, the reader's
// format rules and limits, the I/O list check and the compile stage's refusals.
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <set>
#include <string>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// One row of a table that RunCases plays through the compiler binary. Each row gets a folder of
// its own holding only input.ld, so rows don't depend on each other or on their order. The rows
// are written as brace lists without field names, so a change in the order of the fields must be
// carried into every table.
struct E2eCase {
    const char *name;
    std::string file;               // written as input.ld in the run folder
    std::vector<std::string> args;  // the whole command line after the program name
    int status;                     // as the shell sees it: -1 reads as 255
    std::string output;             // console text after the banner and its blank line, exact
    bool cFile;                     // the output file exists afterwards; else no .c file at all
};

// The command line that the reader, I/O list and compile tables share. CompileFail and Success
// default to the same "out.c", so a row with another output path must pass that path to them as
// well.
const std::vector<std::string> Std{"input.ld", "out.c"};

// ---- expected console texts ----

std::string Report(const std::string &header, const std::string &message) {
    // The header is printed between quotes even when it is empty, giving ('') in the text. The
    // line feed after the message belongs to every report, so callers add only what follows it.
    return "compile error ('" + header + "'): \n" + message + "\n";
}

// It has no line feed because the console line is still open here: either "DONE!" or a report
// follows directly after the dots.
const std::string ReadingInput = "Reading file \"input.ld\"...";
const std::string FormatErrorText = "File format error! Check the .ld file and try again";
const std::string IoListEof = "File ends inside the IO LIST block: its END line is missing.";

// The rest of a good run's text, starting with the "DONE!" that ends the reading line. Stage lines
// end in "\n" while the closing notice uses "\r\n", and since the comparison is exact the two must
// not be unified.
std::string AfterLoad(const std::string &out) {
    return "DONE!\nGenerating IO List...DONE!\nCompiling ladder program to ANSI C...DONE!\n\n"
           "Compile successful! Wrote C source code to \"" + out + "\".\r\n\r\n"
           "This is not a complete C program. You have to provide the runtime\r\n"
           "and all the I/O routines. See the comments in the source code for\r\n"
           "information about how to do this.\n\n";
}
std::string Success(const std::string &out = "out.c") { return ReadingInput + AfterLoad(out); }
// A failure while reading. Here one more line feed follows the report, which the later stages'
// failures don't have. The header stays empty until the reader has met a COMPILED= line, and then
// it is that line's path.
std::string ReadFail(const std::string &message, const std::string &header = "") {
    return ReadingInput + Report(header, message) + "\n";
}
std::string FormatError(const std::string &header = "") { return ReadFail(FormatErrorText, header); }
// A failure in the I/O list stage: loading has finished, so "DONE!" ends the first line, and the
// report is headed by the output path instead of the COMPILED= path.
std::string IoListFail(const std::string &message) {
    return ReadingInput + "DONE!\nGenerating IO List..." + Report("out.c", message);
}
// A failure in the third stage, after both earlier ones have printed "DONE!". The path given here
// is only the report's header; a message that names the file needs the path again, as in the row
// with nodir/out.c.
std::string CompileFail(const std::string &message, const std::string &out = "out.c") {
    return ReadingInput + "DONE!\nGenerating IO List...DONE!\nCompiling ladder program to ANSI C..." +
           Report(out, message);
}
// The only text in which a line feed follows the dots of the reading line before the report
// begins.
std::string NotOpened(const std::string &path) {
    return "Reading file \"" + path + "\"...\n" + Report("", "Couldn't open '" + path + "'");
}
// A warning and not a failure: rows place it between ReadingInput and AfterLoad, and the run still
// ends with status 0 and a C file.
std::string UnknownMicro(const std::string &name, const std::string &header = "") {
    return Report(header, "Microcontroller '" + name + "' not supported.\r\n\r\nDefaulting to no selected MCU.");
}

// The usage text: its caret stands under the dot of "dest.cpp", "Optional" under its "d".
std::string Usage() {
    const std::string line = "Bad command line arguments: run 'varnel_compiler src.ld [dest.cpp]'";
    // The columns are taken from the text itself: "dest.cpp" starts at column 57, so the caret
    // gets 57 + 4 = 61 blanks and "Optional" gets 57. A change to the wording before it moves
    // both.
    const size_t d = line.find("dest.cpp");
    return Report("", line + "\r\n" + std::string(d + 4, ' ') + "^\r\n" + std::string(d, ' ') +
                          "Optional\r\n");
}

// ---- project files ----

std::string Repeat(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += s;
    return out;
}
// The items must end in a line feed, or END would be glued to the last of them and not stand on a
// line of its own.
std::string Rung(const std::string &items) { return "RUNG\n" + items + "END\n"; }

// The smallest useful program, one contact driving one coil. Tables put header lines before it or
// further rungs after it, which works because it starts at PROGRAM and ends with a complete END
// line.
const std::string Lamp = "PROGRAM\n" + Rung("    CONTACTS Xbutton 0\n    COIL Ylamp 0 0 0\n");
const std::string LampCrLf = "PROGRAM\r\nRUNG\r\n    CONTACTS Xbutton 0\r\n    COIL Ylamp 0 0 0\r\nEND\r\n";

// Valid rungs in any number, used on both sides of the limit of 99 and, at 99, as a source whose C
// file outgrows a small file system.
std::string Rungs(int n) { return "PROGRAM\n" + Repeat(Rung("CONTACTS Xa 0\nCOIL Ya 0 0 0\n"), n); }

// A rung whose blocks nest to the given depth (the rung itself is depth 1), innermost empty.
std::string Nested(int depth) {
    std::string s = "PROGRAM\nRUNG\n";
    // Blocks alternate because the reader refuses a series block directly inside a series block,
    // and likewise for parallel. RUNG counts as level 1 and as a series, so even levels are
    // PARALLEL: depth 3 gives RUNG, PARALLEL, SERIES and then three END lines.
    for (int level = 2; level <= depth; level++) s += level % 2 ? "SERIES\n" : "PARALLEL\n";
    return s + Repeat("END\n", depth);
}

std::string OneCoil(const std::string &name) { return "PROGRAM\n" + Rung("    COIL " + name + " 0 0 0\n"); }

// The longest accepted name, 1 + 126 characters, and below it the shortest refused one. Both begin
// with Y so that as coils they are ordinary outputs and length alone decides.
const std::string Name127 = "Y" + std::string(126, 'n');
const std::string Name128 = "Y" + std::string(127, 'n');

// ---- running a table ----

std::set<std::string> CFilesIn(const std::string &dir) {
    // Looks only at the folder itself, not below it, and matches names that end in ".c" with
    // something before it. A folder that can't be opened gives an empty set.
    std::set<std::string> found;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (name.size() > 2 && name.compare(name.size() - 2, 2, ".c") == 0) found.insert(name);
        }
        closedir(d);
    }
    return found;
}

// Runs each row in a fresh folder and compares status, text and the C files left behind. The
// checks are EXPECTs, so one bad row doesn't hide the rows after it, and the trace names the row
// that failed.
void RunCases(const std::vector<E2eCase> &cases) {
    for (const E2eCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = MakeTempDir();
        WriteFile(dir + "/input.ld", c.file);
        RunResult r = RunCompiler(dir, c.args);
        EXPECT_TRUE(r.bannerSeen);
        EXPECT_EQ(c.status, r.status);
        EXPECT_EQ(c.output, r.output);
        // The whole set is compared, so a missing C file and an unexpected extra one both fail the
        // row. A row with a single argument expects the default name, ladder.c. An output path
        // inside a subfolder would not be found, because CFilesIn doesn't descend.
        std::set<std::string> wanted;
        if (c.cFile) wanted.insert(c.args.size() >= 2 ? c.args[1] : "ladder.c");
        EXPECT_EQ(wanted, CFilesIn(dir));
        // HasFailure speaks for the whole test and not for this row: after the first failed row,
        // that folder and those of all later rows in the test stay on disk.
        if (!testing::Test::HasFailure()) std::filesystem::remove_all(dir);
    }
}

// ---- the tables ----

TEST(E2eDriver, CommandLine) {
    // 6 + 994 characters, exactly at the limit. The folder nodir doesn't exist, so the expected
    // "Couldn't open" text shows that the length check let the path through to the attempt to open
    // it.
    const std::string longIn = "nodir/" + std::string(994, 'i');   // 1000 characters
    // 6 + 4090 characters, one more than the 4095 allowed.
    const std::string longOut = "nodir/" + std::string(4090, 'o');  // 4096 characters
    // Argument errors are reported before any reading line, so the too-long rows expect a bare
    // Report. Paths with %s, %n and %d must come back unchanged, which holds only while they are
    // printed as data and never used as a format. /dev/full can be opened but refuses every write,
    // so it reaches the "Couldn't write" text where the missing folder reaches "Couldn't open".
    RunCases({
        {"no argument", Lamp, {}, 255, Usage(), false},
        {"file not found", Lamp, {"missing.ld", "out.c"}, 255, NotOpened("missing.ld"), false},
        {"file not found, default output", Lamp, {"missing.ld"}, 255, NotOpened("missing.ld"), false},
        {"percent in input path", Lamp, {"in%s%n%d.ld", "out.c"}, 255, NotOpened("in%s%n%d.ld"), false},
        {"percent in output path", Lamp, {"input.ld", "o%s%n.c"}, 0, Success("o%s%n.c"), true},
        {"input path of 1000 characters is tried", Lamp, {longIn, "out.c"}, 255, NotOpened(longIn), false},
        {"input path of 1001 characters", Lamp, {std::string(1001, 'i'), "out.c"}, 255,
         Report("", "Input path is too long: at most 1000 characters."), false},
        {"output path of 4096 characters", Lamp, {"input.ld", longOut}, 255,
         Report("", "Output path is too long: at most 4095 characters."), false},
        {"third and later arguments ignored", Lamp, {"input.ld", "out.c", "x.c", "y.c"}, 0, Success(), true},
        {"output folder missing", Lamp, {"input.ld", "nodir/out.c"}, 255,
         CompileFail("Couldn't open file 'nodir/out.c'", "nodir/out.c"), false},
        {"write error on /dev/full", Lamp, {"input.ld", "/dev/full"}, 255,
         CompileFail("Couldn't write file '/dev/full'", "/dev/full"), false},
    });
}

// An output path at the limit is written: 20 folders of 200 characters and a file name.
TEST(E2eDriver, OutputPathOf4095CharactersIsWritten) {
    std::string folders;
    for (int i = 0; i < 20; i++) folders += std::string(200, char('a' + i)) + "/";
    // 20 folders of 200 characters and a slash make 4020, and 73 + 2 for the file name make 4095.
    // Each single name stays under the usual 255-character limit of a file name, so only the total
    // length is tested.
    const std::string out = folders + std::string(73, 'f') + ".c";
    ASSERT_EQ(4095u, out.size());
    const std::string dir = MakeTempDir();
    std::filesystem::create_directories(dir + "/" + folders);
    WriteFile(dir + "/input.ld", Lamp);
    RunResult r = RunCompiler(dir, {"input.ld", out});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(Success(out), r.output);
    std::string shellOutput;
    // The result is compared by a shell working inside dir, through the relative path. With dir in
    // front, the path would pass the system's limit of 4096 bytes including the end mark, and
    // could not be opened.
    EXPECT_EQ(0, RunShell(dir, "cmp '" + std::string(VARNEL_TESTS_DIR) +
                                   "/golden/worked_example/expected.c' " + out, &shellOutput))
        << shellOutput;
    if (!HasFailure()) std::filesystem::remove_all(dir);
}

// The banner: ten lines joined by "\r\n", ruled above and below, then one blank line.
TEST(E2eDriver, BannerLayout) {
    std::string all;
    const std::string dir = MakeTempDir();
    // Run without arguments, the compiler prints the banner and then the usage text, so no project
    // file is needed here.
    RunShell(dir, std::string("exec '") + VARNEL_COMPILER_PATH + "' 2>/dev/null", &all);
    std::filesystem::remove_all(dir);
    // The first bare "\n\n" marks the end of the banner. The empty line inside it doesn't match,
    // because there the characters are "\r\n\r\n".
    const size_t end = all.find("\n\n");
    ASSERT_NE(std::string::npos, end) << all;
    std::vector<std::string> lines;
    // The last banner line has no "\r\n" of its own before the blank line. Adding one lets the
    // loop below, which collects only text in front of a "\r\n", pick it up too.
    std::string banner = all.substr(0, end) + "\r\n";
    for (size_t at = 0, next; (next = banner.find("\r\n", at)) != std::string::npos; at = next + 2)
        lines.push_back(banner.substr(at, next - at));
    // This must stop the test and not just note the failure, since the checks below index up to
    // lines[9].
    ASSERT_EQ(10u, lines.size()) << all;
    const std::string rule(64, '=');
    EXPECT_EQ(rule, lines[0]);
    EXPECT_EQ("Varnel Compiler v0.1a", lines[1]);
    EXPECT_EQ("", lines[4]);
    EXPECT_EQ(rule, lines[9]);
    // These lines only have to hold some text; their wording is free to change without touching
    // this test.
    for (int i : {2, 3, 5, 6, 7, 8}) EXPECT_NE("", lines[i]) << "banner line " << i;
    const std::string head = all.substr(0, end);
    // Ten lines have nine joints, so nine line feeds are right. A lone "\n" inside a line would
    // not split it above, but it would raise this count to ten.
    EXPECT_EQ(9, std::count(head.begin(), head.end(), '\n')) << "a line end other than \\r\\n";
}

// Everything goes to standard output: a success and a failure write nothing to standard error.
TEST(E2eDriver, NothingOnStandardError) {
    const std::string dir = MakeTempDir();
    WriteFile(dir + "/good.ld", Lamp);
    WriteFile(dir + "/bad.ld", "PROGRAM\n\n");
    const std::string bin = std::string("'") + VARNEL_COMPILER_PATH + "'";
    // Four ways through the driver: a good run, a format error, the usage text and a file that
    // can't be opened.
    for (const char *args : {"good.ld out.c", "bad.ld out.c", "", "missing.ld"}) {
        SCOPED_TRACE(args);
        std::string err;
        // The order of the redirections matters. Standard error is first pointed at the captured
        // output, and only then is standard output thrown away; the other way round, both would
        // vanish and the test could not fail.
        RunShell(dir, bin + " " + args + " 2>&1 >/dev/null", &err);
        EXPECT_EQ("", err);
    }
    std::filesystem::remove_all(dir);
}

TEST(E2eReader, FileStructure) {
    // Lamp without its last line feed, so that the final END is cut off right after the D. The
    // rows below use it as it is and with a lone CR added.
    const std::string lampNoFinalLf = Lamp.substr(0, Lamp.size() - 1);
    const std::string contact = "    CONTACTS Xa 0\n";
    // The header is lenient and the program part strict: blank lines pass before PROGRAM but not
    // between, inside or after rungs. RUNG must start its line, while END may be indented. A line
    // must be closed by a line feed or a CR, and what follows a CR is dropped. Limits come in
    // pairs, the last accepted and the first refused: 14 contacts and a coil make 15 items and
    // pass, 15 contacts and a coil make 16 and fail.
    RunCases({
        {"empty file", "", Std, 255, FormatError(), false},
        {"no PROGRAM line", "LADDER PROJECT\nCRYSTAL=4000000\n", Std, 255, FormatError(), false},
        {"PROGRAM as last line", "PROGRAM\n", Std, 0, Success(), true},
        {"PROGRAM without line feed", "PROGRAM", Std, 255, FormatError(), false},
        {"blank lines in the header", "LADDER PROJECT\n\n\n" + Lamp, Std, 0, Success(), true},
        {"header values with text after the number",
         "CRYSTAL=4000000 Hz\nCYCLE=\nCYCLE=10000us\nBAUD= +2400 baud\nUNKNOWN=1\n" + Lamp, Std, 0, Success(), true},
        {"blank line after the last END", Lamp + "\n", Std, 255, FormatError(), false},
        {"blank line between rungs", Rungs(1) + "\n" + Rung("    CONTACTS Xa 0\n"), Std, 255, FormatError(), false},
        {"last END without line feed", lampNoFinalLf, Std, 255, FormatError(), false},
        {"last line ends in a lone CR", lampNoFinalLf + "\r", Std, 0, Success(), true},
        {"CRLF line ends", LampCrLf, Std, 0, Success(), true},
        {"text after a CR is discarded", "PROGRAM\rjunk\nRUNG\r junk\n    CONTACTS Xbutton 0\r\n"
         "    COIL Ylamp 0 0 0\rjunk\nEND\r\n", Std, 0, Success(), true},
        {"indented RUNG", "PROGRAM\n RUNG\n" + contact + "END\n", Std, 255, FormatError(), false},
        {"indented END lines close blocks", "PROGRAM\nRUNG\n\tPARALLEL\n\t\tSHORT\n\t  END\n  \tEND\n", Std, 0,
         Success(), true},
        {"line that is not RUNG after PROGRAM", "PROGRAM\nRUNGS\n" + contact + "END\n", Std, 255, FormatError(), false},
        {"blank line inside a block", "PROGRAM\n" + Rung(contact + "\n    COIL Ya 0 0 0\n"), Std, 255,
         FormatError(), false},
        {"line of blanks inside a block", "PROGRAM\n" + Rung(contact + "    \n    COIL Ya 0 0 0\n"), Std, 255,
         FormatError(), false},
        {"file ends inside a block", "PROGRAM\nRUNG\n" + contact, Std, 255, FormatError(), false},
        {"SERIES inside a series block", "PROGRAM\n" + Rung("    SERIES\n    END\n"), Std, 255, FormatError(), false},
        {"PARALLEL inside a parallel block", "PROGRAM\n" + Rung("    PARALLEL\n        PARALLEL\n        END\n    END\n"),
         Std, 255, FormatError(), false},
        {"empty blocks", "PROGRAM\n" + Rung("    PARALLEL\n        SERIES\n        END\n    END\n    COIL Ya 0 0 0\n"),
         Std, 0, Success(), true},
        {"15 items in a rung", "PROGRAM\n" + Rung(Repeat(contact, 14) + "    COIL Ya 0 0 0\n"), Std, 0, Success(), true},
        {"16 items in a rung", "PROGRAM\n" + Rung(Repeat(contact, 15) + "    COIL Ya 0 0 0\n"), Std, 255,
         FormatError(), false},
        {"15 branches in a parallel block",
         "PROGRAM\n" + Rung("    PARALLEL\n" + Repeat("        SHORT\n", 15) + "    END\n    COIL Ya 0 0 0\n"), Std, 0,
         Success(), true},
        {"16 branches in a parallel block",
         "PROGRAM\n" + Rung("    PARALLEL\n" + Repeat("        SHORT\n", 16) + "    END\n    COIL Ya 0 0 0\n"), Std,
         255, FormatError(), false},
        {"99 rungs", Rungs(99), Std, 0, Success(), true},
        {"100 rungs", Rungs(100), Std, 255, ReadFail("Too many rungs: at most 99."), false},
        {"nesting depth 1000", Nested(1000), Std, 0, Success(), true},
        {"nesting depth 1001", Nested(1001), Std, 255, ReadFail("Blocks are nested too deeply: at most 1000 levels."),
         false},
        {"format error after COMPILED= shows its path", "COMPILED=elsewhere.c\nPROGRAM\nRUNG\n\nEND\n", Std, 255,
         FormatError("elsewhere.c"), false},
        {"COMPILED= path with percent signs", "COMPILED=x%s%n.c\nMICRO=Nope\nPROGRAM\n", Std, 0,
         ReadingInput + UnknownMicro("Nope", "x%s%n.c") + AfterLoad("out.c"), true},
        {"COMPILED= path not shown after loading", "COMPILED=elsewhere.c\nPROGRAM\n" + Rung("    PLACEHOLDER\n"),
         Std, 255, CompileFail("Empty row; delete it or add instructions before compiling."), false},
    });
}

TEST(E2eReader, MicroLine) {
    // A name matches only as a whole: another letter case, a trailing blank or a missing package
    // part makes it unknown, while the CR of a CRLF line end is not part of it. The report's
    // header depends on the order of the lines, being the COMPILED= path only when that line came
    // first. Each unknown line gives its own warning.
    RunCases({
        {"unknown MICRO= loads and compiles", "MICRO=Zilog Z80\n" + Lamp, Std, 0,
         ReadingInput + UnknownMicro("Zilog Z80") + AfterLoad("out.c"), true},
        {"MICRO= in other letter case", "MICRO=atmel avr atmega16 40-pdip\n" + Lamp, Std, 0,
         ReadingInput + UnknownMicro("atmel avr atmega16 40-pdip") + AfterLoad("out.c"), true},
        {"MICRO= with a trailing blank", "MICRO=Atmel AVR ATmega16 40-PDIP \n" + Lamp, Std, 0,
         ReadingInput + UnknownMicro("Atmel AVR ATmega16 40-PDIP ") + AfterLoad("out.c"), true},
        {"MICRO= cut short", "MICRO=Atmel AVR ATmega16\n" + Lamp, Std, 0,
         ReadingInput + UnknownMicro("Atmel AVR ATmega16") + AfterLoad("out.c"), true},
        {"known MICRO=", "MICRO=Atmel AVR ATmega16 40-PDIP\n" + Lamp, Std, 0, Success(), true},
        {"known MICRO= with CRLF", "MICRO=Microchip PIC16F877 40-PDIP\r\n" + Lamp, Std, 0, Success(), true},
        {"unknown MICRO= before COMPILED=", "MICRO=Zilog Z80\nCOMPILED=elsewhere.c\n" + Lamp, Std, 0,
         ReadingInput + UnknownMicro("Zilog Z80") + AfterLoad("out.c"), true},
        {"unknown MICRO= after COMPILED=", "COMPILED=elsewhere.c\nMICRO=Zilog Z80\n" + Lamp, Std, 0,
         ReadingInput + UnknownMicro("Zilog Z80", "elsewhere.c") + AfterLoad("out.c"), true},
        {"empty MICRO=", "MICRO=\n" + Lamp, Std, 0, ReadingInput + UnknownMicro("") + AfterLoad("out.c"), true},
        {"two unknown MICRO= lines", "MICRO=A\nMICRO=B\n" + Lamp, Std, 0,
         ReadingInput + UnknownMicro("A") + UnknownMicro("B") + AfterLoad("out.c"), true},
    });
}

TEST(E2eReader, IoListBlock) {
    // Starts with the quote that closes the name, so a row writes the message up to the name and
    // appends this. The constants in the tables below work the same way.
    const std::string untyped = "' has no type: its name must begin with X, Y or A.";
    // An untyped name serves as a probe that an entry was really read. With 70 blanks, "Zbad at 3"
    // makes a line of 79 characters and is reported; with 75 blanks it makes 84, arrives in
    // pieces, and no piece counts as an entry, so the run succeeds. Lines that aren't entries are
    // skipped. Unlike the END of a rung, this END must stand at the start of its line, or the
    // block runs on to the end of the file.
    RunCases({
        {"two IO LIST blocks", "IO LIST\n    Xbutton at 2\nEND\nIO LIST\n    Ylamp at 3\nEND\n" + Lamp, Std, 0,
         Success(), true},
        {"second IO LIST block is read", "IO LIST\n    Xbutton at 2\nEND\nIO LIST\n    Zbad at 3\nEND\n" + Lamp, Std,
         255, ReadFail("IO LIST entry 'Zbad" + untyped), false},
        {"entry of an internal relay", "IO LIST\n    Rflag at 3\nEND\n" + Lamp, Std, 255,
         ReadFail("IO LIST entry 'Rflag" + untyped), false},
        {"entry with a lower-case x", "IO LIST\nxbutton at 2\nEND\n" + Lamp, Std, 255,
         ReadFail("IO LIST entry 'xbutton" + untyped), false},
        {"entries without indentation, ADC entry, other lines ignored",
         "IO LIST\nAvolts at 40\nXbutton at 2\n\t Ylamp   at   3\n    Rflag 3\n    something else\n\nEND\n" + Lamp,
         Std, 0, Success(), true},
        {"IO LIST line of 79 characters is read whole", "IO LIST\n" + std::string(70, ' ') + "Zbad at 3\nEND\n" + Lamp,
         Std, 255, ReadFail("IO LIST entry 'Zbad" + untyped), false},
        {"longer IO LIST line arrives in pieces", "IO LIST\n" + std::string(75, ' ') + "Zbad at 3\nEND\n" + Lamp, Std,
         0, Success(), true},
        {"file ends inside IO LIST", "IO LIST\n    Xbutton at 2\n", Std, 255, ReadFail(IoListEof), false},
        {"indented END does not close IO LIST", "IO LIST\n    Xbutton at 2\n    END\nPROGRAM\n", Std, 255,
         ReadFail(IoListEof), false},
        {"IO LIST end of file after COMPILED=", "COMPILED=elsewhere.c\nIO LIST\n", Std, 255,
         ReadFail(IoListEof, "elsewhere.c"), false},
    });
}

TEST(E2eReader, ElementLines) {
    const std::string dollar = "' begins with '$', which is reserved for the compiler's own names.";
    const std::string comment = "COMMENT ";
    // The comment limit counts characters after escapes are resolved: 381 letters plus two escapes
    // of two characters each take 385 in the file but 383 in the comment, and pass. The '$' rule
    // covers names in later fields too, as MOVE shows. Keywords are case-sensitive, and extra text
    // after a complete element is ignored, even when it touches the word as in SHORTED.
    RunCases({
        {"name of 127 characters", "PROGRAM\n" + Rung("    CONTACTS X" + std::string(126, 'x') + " 0\n    COIL " +
                                                       Name127 + " 0 0 0\n"), Std, 0, Success(), true},
        {"coil name of 128 characters", OneCoil(Name128), Std, 255,
         ReadFail("Name '" + Name128 + "' is too long: at most 127 characters."), false},
        {"contact name of 128 characters", "PROGRAM\n" + Rung("CONTACTS X" + std::string(127, 'x') + " 1\n"), Std, 255,
         ReadFail("Name 'X" + std::string(127, 'x') + "' is too long: at most 127 characters."), false},
        {"contact name beginning with $", "PROGRAM\n" + Rung("    CONTACTS $mcr 0\n"), Std, 255,
         ReadFail("Name '$mcr" + dollar), false},
        {"coil name beginning with $ and holding %", OneCoil("$%s%n"), Std, 255, ReadFail("Name '$%s%n" + dollar), false},
        {"operand of a later field beginning with $", "PROGRAM\n" + Rung("    MOVE total $x\n"), Std, 255,
         ReadFail("Name '$x" + dollar), false},
        {"timer name of 128 characters", "PROGRAM\n" + Rung("    TON T" + std::string(127, 't') + " 500000\n"), Std,
         255, ReadFail("Name 'T" + std::string(127, 't') + "' is too long: at most 127 characters."), false},
        {"comment of 383 characters", "PROGRAM\n" + Rung(comment + std::string(383, 'c') + "\n"), Std, 0, Success(),
         true},
        {"comment of 383 characters after escapes",
         "PROGRAM\n" + Rung(comment + std::string(381, 'c') + "\\n\\\\\n"), Std, 0, Success(), true},
        {"comment of 384 characters", "PROGRAM\n" + Rung(comment + std::string(384, 'c') + "\n"), Std, 255,
         ReadFail("Comment is too long: at most 383 characters."), false},
        {"CONTACTS without its number", "PROGRAM\n" + Rung("    CONTACTS Xa\n"), Std, 255, FormatError(), false},
        {"COIL with one number", "PROGRAM\n" + Rung("    COIL Ya 0\n"), Std, 255, FormatError(), false},
        {"lower-case keyword", "PROGRAM\n" + Rung("    contacts Xa 0\n"), Std, 255, FormatError(), false},
        {"unknown keyword", "PROGRAM\n" + Rung("    RELAY Xa 0\n"), Std, 255, FormatError(), false},
        {"text after the last field ignored",
         "PROGRAM\n" + Rung("    CONTACTS Xbutton 0 normally open\n    COIL Ylamp 0 0 0 plain\n    SHORTED\n"
                            "    OPENING\n    OSRX\n"), Std, 0, Success(), true},
    });
}

TEST(E2eIoList, ContactNames) {
    const std::string untyped = "' has no type: a contact's name must begin with X, Y or R.";
    // Contacts are checked in the I/O list stage, after loading and before compiling, and the
    // search goes down into branches. The first letter decides and its case counts, so xstart
    // fails. Coils are not held to this rule: a coil named start compiles. The row with timer and
    // data lines shows that those elements load without complaint and that the contact check is
    // what ends the run.
    RunCases({
        {"contact named start", "PROGRAM\n" + Rung("    CONTACTS start 0\n    COIL Ya 0 0 0\n"), Std, 255,
         IoListFail("Contact 'start" + untyped), false},
        {"contact named xstart", "PROGRAM\n" + Rung("    CONTACTS xstart 1\n    COIL Ya 0 0 0\n"), Std, 255,
         IoListFail("Contact 'xstart" + untyped), false},
        {"contact named start inside a later branch",
         Lamp + Rung("    PARALLEL\n        SHORT\n        SERIES\n            CONTACTS Ra 0\n"
                     "            CONTACTS start 0\n        END\n    END\n    COIL Ra 0 0 0\n"),
         Std, 255, IoListFail("Contact 'start" + untyped), false},
        {"contact with a percent name", "PROGRAM\n" + Rung("    CONTACTS %s%n 0\n"), Std, 255,
         IoListFail("Contact '%s%n" + untyped), false},
        {"timer and data lines load; the contact check still stops the run",
         "PROGRAM\n" + Rung("    TON Tdelay 500000\n    MOVE total 0\n    EQU a b\n    RES Tdelay\n"
                            "    CONTACTS start 0\n"), Std, 255, IoListFail("Contact 'start" + untyped), false},
        {"coil named start", OneCoil("start"), Std, 0, Success(), true},
        {"contacts on inputs, outputs and relays", "PROGRAM\n" +
         Rung("    CONTACTS Xa 0\n    CONTACTS Yb 1\n    CONTACTS Rc 0\n    COIL Yb 0 0 0\n"), Std, 0, Success(), true},
    });
}

TEST(E2eCompile, Refusals) {
    const std::string emptyRow = "Empty row; delete it or add instructions before compiling.";
    const std::string commentAlone = "A comment must be the only element of its rung.";
    const std::string badName = "' can't be written to the C file: use only letters, digits and underscores.";
    // Every row expects no C file, so a refusal must leave nothing behind. Two rows fix the order
    // of the checks: a name that can't be written to C is reported only after all rungs have
    // compiled, so a placeholder in a later rung wins over it, and of two compile errors only the
    // first is shown.
    RunCases({
        {"placeholder rung", "PROGRAM\n" + Rung("    PLACEHOLDER\n"), Std, 255, CompileFail(emptyRow), false},
        {"placeholder after a good rung", Lamp + Rung("PLACEHOLDER\n"), Std, 255, CompileFail(emptyRow), false},
        {"placeholder in a parallel branch",
         "PROGRAM\n" + Rung("    PARALLEL\n        PLACEHOLDER\n        SHORT\n    END\n    COIL Ya 0 0 0\n"), Std,
         255, CompileFail(emptyRow), false},
        {"comment beside a coil", "PROGRAM\n" + Rung("    COMMENT note\n    COIL Ya 0 0 0\n"), Std, 255,
         CompileFail(commentAlone), false},
        {"two comments in a rung", "PROGRAM\n" + Rung("    COMMENT one\n    COMMENT two\n"), Std, 255,
         CompileFail(commentAlone), false},
        {"comment in a parallel branch",
         "PROGRAM\n" + Rung("    PARALLEL\n        COMMENT note\n        SHORT\n    END\n    COIL Ya 0 0 0\n"), Std,
         255, CompileFail(commentAlone), false},
        {"coil on an input", OneCoil("Xa"), Std, 255,
         CompileFail("Coil 'Xa' would write an input: a coil's name must not begin with X."), false},
        {"coil name with a semicolon", OneCoil("Ya;b"), Std, 255, CompileFail("Name 'Ya;b" + badName), false},
        {"coil name with percent signs", OneCoil("Y%s%n"), Std, 255, CompileFail("Name 'Y%s%n" + badName), false},
        {"contact name with a dash", "PROGRAM\n" + Rung("    CONTACTS Xa-b 0\n    COIL Ya 0 0 0\n"), Std, 255,
         CompileFail("Name 'Xa-b" + badName), false},
        {"name check comes after the rungs are compiled", OneCoil("Ya;b") + Rung("    PLACEHOLDER\n"), Std, 255,
         CompileFail(emptyRow), false},
        {"only the first compile error is reported",
         "PROGRAM\n" + Rung("    PLACEHOLDER\n") + Rung("    COMMENT x\n    COIL Ya 0 0 0\n"), Std, 255,
         CompileFail(emptyRow), false},
    });
}

// The checks that timers, counters, tables and formatted strings make while they compile.
// Timers always count cycles of 50000 microseconds, whatever the file's CYCLE= line says.
TEST(E2eCompile, ElementChecks) {
    const std::string tooShort = "Timer period too short (needs faster cycle time).";
    const std::string tooLong = "Timer period too long (max 32767 times cycle time); use a slower cycle time.";
    const std::string xbutton = "    CONTACTS Xbutton 0\n";
    // A delay must hold 2 to 32768 whole cycles of 50000. 99999 holds one and is too short, 100000
    // holds two and passes; 1638449999 holds 32768 and passes, 1638450000 holds 32769 and is too
    // long. With CYCLE=10000 in force, 99999 would hold nine, so its refusal shows that the line
    // has no effect on timers. A formatted string is written as a count followed by that many
    // character codes.
    RunCases({
        {"delay of 99999 is too short", "PROGRAM\n" + Rung(xbutton + "    TON Tdelay 99999\n"), Std, 255,
         CompileFail(tooShort), false},
        {"delay of 1638450000 is too long", "PROGRAM\n" + Rung(xbutton + "    RTO Tkeep 1638450000\n"), Std, 255,
         CompileFail(tooLong), false},
        {"CYCLE=10000: a delay of 99999 is still too short",
         "CYCLE=10000\nPROGRAM\n" + Rung(xbutton + "    TOF Toff 99999\n"), Std, 255, CompileFail(tooShort), false},
        {"CYCLE=10000: delays of 100000 and 1638449999 compile",
         "CYCLE=10000\nPROGRAM\n" + Rung(xbutton + "    TON Ton 100000\n    TOF Toff 1638449999\n"), Std, 0,
         Success(), true},
        {"up counter limit 40000", "PROGRAM\n" + Rung(xbutton + "    CTU Ccount 40000\n"), Std, 255,
         CompileFail("Constant 40000 out of range: -32768 to 32767 inclusive."), false},
        {"piecewise-linear segment too steep", "PROGRAM\n" + Rung("    PIECEWISE_LINEAR out idx 2 0 0 200 200\n"),
         Std, 255,
         CompileFail("Numerical problem with piecewise linear lookup table. Either make the table entries smaller, "
                     "or space the points together more closely.\r\n\r\nSee the help file for details."),
         false},
        {"formatted string with \\t", "PROGRAM\n" + Rung("    FORMATTED_STRING (none) 3 65 92 116\n"), Std, 255,
         CompileFail("Bad escape '\\t'"), false},
        {"formatted string ending in a backslash", "PROGRAM\n" + Rung("    FORMATTED_STRING (none) 2 65 92\n"), Std,
         255, CompileFail("Bad escape '\\"), false},
    });
}

// A successful run whose compile stage printed the given warnings before its "DONE!".
std::string SuccessWithWarnings(const std::string &warnings) {
    std::string done = AfterLoad("out.c");
    std::string compiling = "Compiling ladder program to ANSI C...";
    // The point just behind the dots of the compile line. Warnings go in there, and since each
    // ends in a line feed, the "DONE!" then starts a line of its own.
    size_t at = done.find(compiling) + compiling.size();
    return ReadingInput + done.substr(0, at) + warnings + done.substr(at);
}

TEST(E2eCompile, PeripheralUse) {
    const std::string uart = "UART function used but not supported for this micro.";
    const std::string pwm = "PWM function used but not supported for this micro.";
    // One skipped instruction gives one such report, headed by the output path. Rows repeat it as
    // often as the compiler is expected to print it.
    const std::string skipped = Report("out.c", "ANSI C target does not support peripherals (UART, PWM, "
                                                "ADC, EEPROM). Skipping that instruction.");
    const std::string emptyRow = "Empty row; delete it or add instructions before compiling.";
    // UART and PWM elements stop the run, while analog input and persistent variables are skipped
    // with warnings and still leave a C file. The refusal is made after the rungs have compiled,
    // so a placeholder or a timer that is too short is reported first, and UART is reported ahead
    // of PWM even when PWM stands in the earlier rung. A persistent variable costs five warnings,
    // so one beside an analog input makes six.
    RunCases({
        {"uart send", "PROGRAM\n" + Rung("    CONTACTS Xa 0\n    UART_SEND ch\n"), Std, 255, CompileFail(uart), false},
        {"uart receive", "PROGRAM\n" + Rung("    UART_RECV ch\n    COIL Ya 0 0 0\n"), Std, 255, CompileFail(uart), false},
        {"pwm alone", "PROGRAM\n" + Rung("    SET_PWM duty 1000\n"), Std, 255, CompileFail(pwm), false},
        {"formatted string alone", "PROGRAM\n" + Rung("    FORMATTED_STRING count 3 92 45 51\n"), Std, 255,
         CompileFail(uart), false},
        {"pwm and uart: only the uart report",
         "PROGRAM\n" + Rung("    SET_PWM duty 1000\n") + Rung("    UART_SEND ch\n"), Std, 255, CompileFail(uart), false},
        {"a compile error comes before the peripheral check",
         "PROGRAM\n" + Rung("    UART_SEND ch\n") + Rung("    PLACEHOLDER\n"), Std, 255, CompileFail(emptyRow),
         false},
        {"a timer error comes before the uart check",
         "PROGRAM\n" + Rung("    UART_SEND ch\n") + Rung("    TON Tshort 50000\n"), Std, 255,
         CompileFail("Timer period too short (needs faster cycle time)."), false},
        {"analog input: one warning, the file is written",
         "PROGRAM\n" + Rung("    CONTACTS Xa 0\n    READ_ADC Avolts\n"), Std, 0, SuccessWithWarnings(skipped), true},
        {"persistent variable: five warnings", "PROGRAM\n" + Rung("    PERSIST total\n"), Std, 0,
         SuccessWithWarnings(skipped + skipped + skipped + skipped + skipped), true},
        {"analog input and persistent variable: six warnings",
         "PROGRAM\n" + Rung("    CONTACTS Xa 0\n    READ_ADC Avolts\n") + Rung("    PERSIST Avolts\n"), Std, 0,
         SuccessWithWarnings(Repeat(skipped, 6)), true},
    });
}

// Every project file in examples/ compiles without a warning.
TEST(E2eExamples, EveryExampleCompiles) {
    const std::string examples = std::string(VARNEL_TESTS_DIR) + "/../examples";
    // Counts the files really compiled, so that a wrong folder or a filter that skips everything
    // fails at the end and doesn't pass silently.
    int seen = 0;
    for (const auto &entry : std::filesystem::directory_iterator(examples)) {
        if (entry.path().extension() != ".ld") continue;
        // The compiler runs inside a temporary folder, so it needs an absolute path to find the
        // example. The same string is expected back in the reading line.
        const std::string path = std::filesystem::canonical(entry.path()).string();
        // The firmware's examples with peripherals: the compiler skips or refuses those.
        if (UsesPeripheralElements(ReadFile(path))) continue;
        SCOPED_TRACE(path);
        seen++;
        const std::string dir = MakeTempDir();
        RunResult r = RunCompiler(dir, {path, "out.c"});
        EXPECT_EQ(0, r.status);
        // AfterLoad follows the reading line directly, so a single warning in any stage would
        // break the match.
        EXPECT_EQ("Reading file \"" + path + "\"..." + AfterLoad("out.c"), r.output);
        EXPECT_TRUE(FileExists(dir + "/out.c"));
        std::filesystem::remove_all(dir);
    }
    EXPECT_GT(seen, 0) << examples;
}

// ---------------------------------------------------------------------------------------
// Numbers the reader saturated to 32 bits, and the limits that keep a tiny file from
// growing into a huge compilation.

TEST(E2eHardening, SaturatedNumbersAndStageLimit) {
    // The contact in front puts the element under test behind a condition, and its untyped name
    // can't disturb the I/O list check, which looks at contacts.
    auto program = [](const std::string &element) {
        return "PROGRAM\n" + Rung("    CONTACTS Xa 0\n    " + element + "\n");
    };
    const std::string tooShort = "Timer period too short (needs faster cycle time).";
    // The number is repeated in the message, so the row passes it as text. The reader makes this
    // refusal itself, hence ReadFail and not CompileFail.
    auto stages = [](const std::string &n) {
        return ReadFail("Shift register has too many stages: " + n + ", at most 32767.");
    };
    // Counts of zero stages aren't tested here, but negative ones are, down to the lowest 32-bit
    // number, and they compile. The counter row makes the saturation visible: -99999999999 comes
    // back in its message as -2147483648. In the piecewise table the count is of points, each with
    // two numbers, and twice -1073741824 is exactly the lowest 32-bit value, so arithmetic on the
    // count must hold up there.
    RunCases({
        {"shift register of -2147483647 stages", program("SHIFT_REGISTER r -2147483647"), Std, 0,
         Success(), true},
        {"shift register of -2147483648 stages", program("SHIFT_REGISTER r -2147483648"), Std, 0,
         Success(), true},
        {"shift register stages saturated low", program("SHIFT_REGISTER r -99999999999"), Std, 0,
         Success(), true},
        {"shift register of 32767 stages", program("SHIFT_REGISTER r 32767"), Std, 0, Success(), true},
        {"shift register of 32768 stages", program("SHIFT_REGISTER r 32768"), Std, 255, stages("32768"),
         false},
        {"shift register of 2147483647 stages", program("SHIFT_REGISTER r 2147483647"), Std, 255,
         stages("2147483647"), false},
        {"piecewise count -1073741824", program("PIECEWISE_LINEAR y x -1073741824 1 2 3 4"), Std, 0,
         Success(), true},
        {"piecewise count saturated low", program("PIECEWISE_LINEAR y x -5888888039 1 2"), Std, 0,
         Success(), true},
        {"look-up count saturated low", program("LOOK_UP_TABLE y x -5888888039 0 1 2"), Std, 0,
         Success(), true},
        {"timer delay saturated low", program("TON t -99999999999"), Std, 255, CompileFail(tooShort),
         false},
        {"timer delay saturated high", program("RTO t 99999999999"), Std, 255,
         CompileFail("Timer period too long (max 32767 times cycle time); use a slower cycle time."),
         false},
        {"circular counter limit saturated low", program("CTC c -99999999999"), Std, 255,
         CompileFail("Constant -2147483648 out of range: -32768 to 32767 inclusive."), false},
    });
}

TEST(E2eHardening, OutputThatIsTheProjectFileIsRefused) {
    const std::string refused =
        Report("", "Output file 'input.ld' is the project file: choose another output name.");
    // The refusal comes before the reading line is printed, so the expected text is the report
    // alone, with an empty header. The message shows the output path as it was typed, including
    // the "./".
    RunCases({
        {"same name", Lamp, {"input.ld", "input.ld"}, 255, refused, false},
        {"same file by another path", Lamp, {"input.ld", "./input.ld"}, 255,
         Report("", "Output file './input.ld' is the project file: choose another output name."), false},
    });
    // A hard link is the same file too; the project file survives every refusal.
    const std::string dir = MakeTempDir();
    WriteFile(dir + "/input.ld", Lamp);
    // Both names now lead to one file although the paths have nothing in common, so comparing path
    // texts, even resolved ones, would not find it out.
    ASSERT_EQ(0, link((dir + "/input.ld").c_str(), (dir + "/other.c").c_str()));
    RunResult r = RunCompiler(dir, {"input.ld", "other.c"});
    EXPECT_EQ(255, r.status);
    EXPECT_EQ(Report("", "Output file 'other.c' is the project file: choose another output name."),
              r.output);
    // The table above looks only at C files and would not notice a damaged input.ld, so the
    // content is checked here.
    EXPECT_EQ(Lamp, ReadFile(dir + "/input.ld"));
    std::filesystem::remove_all(dir);
}

// ---------------------------------------------------------------------------------------
// The C file is written to a temporary file beside it and renamed over it when complete, so
// a failed write never leaves a truncated file where the previous one stood.

// The names in a folder, sorted, separated by blanks.
std::string FilesIn(const std::string &dir) {
    std::vector<std::string> names;
    // Hidden names are listed too, which matters because the compiler's temporary file begins with
    // a dot: one left behind shows up in the string and fails the comparison.
    for (const auto &e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    std::string s;
    for (const std::string &n : names) s += (s.empty() ? "" : " ") + n;
    return s;
}

TEST(E2eHardening, FullFileSystemKeepsThePreviousFile) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    const std::string dir = MakeTempDir();
    const std::string mnt = dir + "/small";
    std::filesystem::create_directory(mnt);
    std::string out;
    // Having root is not enough, since a container may still forbid mounting; the test is then
    // skipped and not failed.
    if (RunShell(dir, "mount -t tmpfs -o size=16k tmpfs small", &out) != 0)
        GTEST_SKIP() << "tmpfs could not be mounted here: " << out;
    WriteFile(dir + "/input.ld", Rungs(99));  // its C file is far larger than 16 KB
    // Written while the small file system still has room, so the later failure concerns the new C
    // file only.
    WriteFile(mnt + "/out.c", "previous C file\n");
    RunResult r = RunCompiler(dir, {"input.ld", "small/out.c"});
    EXPECT_EQ(255, r.status);
    // The report names the output path given on the command line, not the temporary file on which
    // the write failed.
    EXPECT_EQ(CompileFail("Couldn't write file 'small/out.c'", "small/out.c"), r.output);
    EXPECT_EQ("previous C file\n", ReadFile(mnt + "/out.c"));
    EXPECT_EQ("out.c", FilesIn(mnt));  // no temporary file left behind
    // The file system has to be detached first: a folder that is still a mount point can't be
    // removed.
    RunShell(dir, "umount small", &out);
    std::filesystem::remove_all(dir);
}

// With no free inode the temporary file cannot be made; opening the previous file in place
// would truncate it, and the full disk would then refuse the new text too.
TEST(E2eHardening, NoFreeInodeKeepsThePreviousFile) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    const std::string dir = MakeTempDir();
    const std::string mnt = dir + "/small";
    std::filesystem::create_directory(mnt);
    std::string out;
    // Two inodes are enough for the folder and out.c and leave none for a temporary file.
    if (RunShell(dir, "mount -t tmpfs -o size=16k,nr_inodes=2 tmpfs small", &out) != 0)
        GTEST_SKIP() << "tmpfs could not be mounted here: " << out;
    WriteFile(dir + "/input.ld", Rungs(99));  // its C file is far larger than 16 KB
    WriteFile(mnt + "/out.c", "previous C file\n");  // the last inode: the folder is the other
    // Proves the precondition. If another file could still be created, the run below would take
    // the ordinary way through a temporary file and test nothing new.
    ASSERT_NE(0, RunShell(dir, "touch small/more", &out)) << "an inode is still free";
    RunResult r = RunCompiler(dir, {"input.ld", "small/out.c"});
    EXPECT_EQ(255, r.status);
    EXPECT_EQ(CompileFail("Couldn't write file 'small/out.c'", "small/out.c"), r.output);
    EXPECT_EQ("previous C file\n", ReadFile(mnt + "/out.c"));
    EXPECT_EQ("out.c", FilesIn(mnt));
    RunShell(dir, "umount small", &out);
    std::filesystem::remove_all(dir);
}

// A folder that refuses new files to the user still lets a file in it that the user may
// write be written in place.
TEST(E2eHardening, FolderWithoutWritePermissionIsWrittenInPlace) {
    // Root passes over permission bits, so the compiler has to run as an ordinary user for the
    // folder to refuse it; only root can switch to one.
    if (geteuid() != 0) GTEST_SKIP() << "running the compiler as another user needs root";
    const std::string dir = MakeTempDir();
    std::string out;
    const std::string bin = std::string("'") + VARNEL_COMPILER_PATH + "'";
    WriteFile(dir + "/input.ld", ReadFile(std::string(VARNEL_TESTS_DIR) + "/golden/worked_example/input.ld"));
    std::filesystem::create_directory(dir + "/shut");
    WriteFile(dir + "/shut/out.c", "previous C file\n");
    // 755 and 644 let the other user enter the run folder and read the project, 555 forbids new
    // files in shut, and 666 lets out.c itself be written.
    ASSERT_EQ(0, RunShell(dir, "chmod 755 . && chmod 644 input.ld && chmod 555 shut && chmod 666 shut/out.c", &out));
    // A trial with a command that does nothing tells a machine where switching users fails from a
    // real fault of the compiler.
    if (RunShell(dir, "setpriv --reuid=65534 --regid=65534 --clear-groups true", &out) != 0)
        GTEST_SKIP() << "setpriv cannot run a command as nobody here: " << out;
    // Confirms that the folder truly refuses this user; otherwise a temporary file could be made
    // and the in-place path would not be taken.
    ASSERT_NE(0, RunShell(dir, "setpriv --reuid=65534 --regid=65534 --clear-groups touch shut/new", &out))
        << "the folder takes new files";
    EXPECT_EQ(0, RunShell(dir, "setpriv --reuid=65534 --regid=65534 --clear-groups " + bin +
                                   " input.ld shut/out.c", &out)) << out;
    // The old text is shorter than the new one, so this comparison shows that the whole C file
    // arrived. No console text is checked in this test.
    EXPECT_EQ(ReadFile(std::string(VARNEL_TESTS_DIR) + "/golden/worked_example/expected.c"),
              ReadFile(dir + "/shut/out.c"));
    EXPECT_EQ("out.c", FilesIn(dir + "/shut"));
    std::filesystem::remove_all(dir);
}

// 99 rungs of 15 branches of 15 pairs of contacts: a C file of about 18 MB.
std::string WideRungs() {
    // Together the three levels hold 99 * 15 * 15 * 2 = 44550 contacts. The sizes keep to the
    // reader's limits of 15 branches and 99 rungs, and the blocks alternate between parallel and
    // series as it demands.
    std::string pair = "PARALLEL\nCONTACTS Xa 0\nCONTACTS Xb 1\nEND\n";
    std::string branch = "SERIES\n" + Repeat(pair, 15) + "END\n";
    return "PROGRAM\n" + Repeat(Rung("PARALLEL\n" + Repeat(branch, 15) + "END\nCOIL Ya 0 0 0\n"), 99);
}

// The compiler run on input.ld in dir, writing out.c, stopped as soon as its temporary file
// appears there, while it writes. The process id; -1 when it could not be stopped while its
// temporary file was there (on a busy machine the write may end first: the caller tries
// again). *temporary is the temporary file's name.
pid_t CompilerStoppedWhileWriting(const std::string &dir, std::string *temporary) {
    // The watch is set before the fork, so the creation of the temporary file can't slip by
    // unseen. IN_CLOEXEC keeps the descriptor out of the compiler.
    int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, dir.c_str(), IN_CREATE) < 0) {
        ADD_FAILURE() << "inotify: " << strerror(errno);
        return -1;
    }
    // A caller that tries again passes the same string. A name left from the attempt before would
    // end the waiting loop at once.
    temporary->clear();
    pid_t pid = fork();
    if (pid == 0) {
        // A signal that is ignored stays ignored across exec. If the tests themselves run with one
        // ignored, as under nohup, the compiler would inherit that and the test would not see it
        // die.
        for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);  // as a terminal's shell gives them
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        // The child leaves by _exit, so it doesn't run the parent's exit handlers or write out
        // buffered test output a second time.
        if (chdir(dir.c_str()) != 0) _exit(127);
        execl(VARNEL_COMPILER_PATH, VARNEL_COMPILER_PATH, "input.ld", "out.c", (char *)nullptr);
        _exit(127);
    }
    // The bytes are read in place as inotify_event records, so the buffer needs that type's
    // alignment.
    alignas(inotify_event) char events[4096];
    struct pollfd ready = {watch, POLLIN, 0};
    // Ends when the name is found, or when a minute passes without an event; in the second case
    // the name stays empty and the child is killed below.
    while (temporary->empty() && poll(&ready, 1, 60000) == 1) {
        ssize_t n = read(watch, events, sizeof events);
        // One read may deliver several events of different lengths, so the step is the fixed
        // header plus the length of the name that follows it.
        for (ssize_t at = 0; at < n;) {
            const inotify_event *e = reinterpret_cast<const inotify_event *>(events + at);
            // An event without a name has len 0. The seven characters of ".out.c." pick out the
            // temporary file from whatever else is created in the folder.
            if (e->len && strncmp(e->name, ".out.c.", 7) == 0) {
                // Stopping comes before anything else because the compiler keeps writing
                // meanwhile. SIGSTOP can't be caught or ignored.
                kill(pid, SIGSTOP);
                *temporary = e->name;
                // Leaves only the walk over this batch; the outer loop then ends because the name
                // is no longer empty.
                break;
            }
            at += ssize_t(sizeof(inotify_event) + e->len);
        }
    }
    close(watch);
    int status = 0;
    // WUNTRACED makes waitpid return for a stopped child as well. If the compiler had already
    // finished, the status reports its end and WIFSTOPPED is false.
    bool stopped = !temporary->empty() && waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status);
    // The process may have been stopped after it had renamed the temporary file over out.c. Only
    // while that file is still there does a signal hit an unfinished write. The caller then owns
    // the stopped process and must continue and reap it.
    if (stopped && FileExists(dir + "/" + *temporary)) return pid;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// Interrupted while it writes (Ctrl-C, kill, a closed terminal), the compiler removes its
// temporary file and ends as the signal ends a process; the previous C file stays.
TEST(E2eHardening, InterruptedWriteLeavesNoTemporaryFile) {
    const std::string dir = MakeTempDir();
    WriteFile(dir + "/input.ld", WideRungs());  // milliseconds of writing
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        // Put back for every signal, so that each round starts from the same earlier content.
        WriteFile(dir + "/out.c", "previous C file\n");
        std::string temporary;
        pid_t pid = -1;
        for (int attempt = 0; attempt < 20 && pid < 0; attempt++) {
            pid = CompilerStoppedWhileWriting(dir, &temporary);
            // An attempt that failed may have run to its end and replaced out.c with a complete
            // new file, which would spoil the final comparison.
            if (pid < 0) WriteFile(dir + "/out.c", "previous C file\n");
        }
        ASSERT_GT(pid, 0) << "the compiler could not be stopped while it wrote";
        // The signal stays pending while the process is stopped and is delivered when SIGCONT
        // wakes it. Sent in the other order, the compiler could finish its write before the signal
        // came.
        kill(pid, sig);
        kill(pid, SIGCONT);
        int status = 0;
        waitpid(pid, &status, 0);
        // Requires death by the signal itself and not an exit with some status, so a handler that
        // cleans up and calls exit would fail here.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        // The exact list shows both that the temporary file is gone and that out.c has not been
        // removed along with it.
        EXPECT_EQ("input.ld out.c", FilesIn(dir));
        EXPECT_EQ("previous C file\n", ReadFile(dir + "/out.c"));
    }
    std::filesystem::remove_all(dir);
}

TEST(E2eHardening, LinksModesAndSpecialFiles) {
    const std::string dir = MakeTempDir();
    const std::string expected = ReadFile(std::string(VARNEL_TESTS_DIR) + "/golden/worked_example/expected.c");
    WriteFile(dir + "/input.ld", ReadFile(std::string(VARNEL_TESTS_DIR) + "/golden/worked_example/input.ld"));
    const std::string bin = std::string("'") + VARNEL_COMPILER_PATH + "'";
    std::string out;

    // A symbolic link is followed: its target is replaced, the link stays.
    WriteFile(dir + "/target.c", "old");
    // The link holds a relative name, which counts from the link's own folder.
    std::filesystem::create_symlink("target.c", dir + "/link.c");
    EXPECT_EQ(0, RunCompiler(dir, {"input.ld", "link.c"}).status);
    // Had the new file been renamed over the link itself, link.c would now be a regular file and
    // target.c would still hold "old".
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/link.c"));
    EXPECT_EQ(expected, ReadFile(dir + "/target.c"));

    // An existing file keeps its mode; a new one gets 0666 less the umask.
    WriteFile(dir + "/kept.c", "old");
    std::filesystem::permissions(dir + "/kept.c", std::filesystem::perms(0640));
    EXPECT_EQ(0, RunCompiler(dir, {"input.ld", "kept.c"}).status);
    // The C file reaches this name by renaming a new file over it, so the earlier mode survives
    // only if it is carried over to the new file.
    EXPECT_EQ(0640, int(std::filesystem::status(dir + "/kept.c").permissions()));
    EXPECT_EQ(0, RunShell(dir, "umask 027 && " + bin + " input.ld new.c >/dev/null", &out)) << out;
    // 0666 with the bits of 027 taken away leaves 0640. The umask is set inside the shell command,
    // so the test process keeps its own.
    EXPECT_EQ(0640, int(std::filesystem::status(dir + "/new.c").permissions()));
    EXPECT_EQ(expected, ReadFile(dir + "/new.c"));

    // A FIFO is written in place, to whoever reads it.
    EXPECT_EQ(0, RunShell(dir, "mkfifo pipe.c && (cat pipe.c > got.txt &) && " + bin +
                                   " input.ld pipe.c >/dev/null && sleep 0.2", &out)) << out;
    // Renaming a finished file over the pipe would have put a regular file here and left the
    // reader waiting without data. The short sleep in the command gives the background cat time to
    // finish got.txt.
    EXPECT_TRUE(std::filesystem::is_fifo(dir + "/pipe.c"));
    EXPECT_EQ(expected, ReadFile(dir + "/got.txt"));
    // One list for all the runs above: every temporary file, from whichever case, must be gone by
    // now.
    EXPECT_EQ("got.txt input.ld kept.c link.c new.c pipe.c target.c", FilesIn(dir));
    std::filesystem::remove_all(dir);
}

}  // namespace
