// Golden tests of the compiler binary: every folder under tests/golden holds a project file
// and what one run on it must give, byte for byte: the console text after the banner, the exit
// status, and the C file (or the absence of one). Optional files of a folder:
//   args           one command-line argument per line (default: input.ld out.c)
//   expected.c     the file expected at the output path (second argument, else ladder.c)
//   preexisting.c  put at the output path before the run; without expected.c it must survive
#include "testutil.h"

#include "compilation/compilation.h"
#include "compile/compile.h"
#include "driver/driver.h"
#include "fileio/loadsave.h"
#include "iolist/iolist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <dirent.h>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string GoldenRoot = std::string(VARNEL_TESTS_DIR) + "/golden";

std::vector<std::string> ListDir(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::set<std::string> CFilesIn(const std::string &dir) {
    std::set<std::string> found;
    for (const std::string &name : ListDir(dir))
        if (name.size() > 2 && name.compare(name.size() - 2, 2, ".c") == 0) found.insert(name);
    return found;
}

std::vector<std::string> SplitLines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Trim(const std::string &s) {
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// One line of text with CR, LF, tabs and other control bytes written out.
std::string Visible(const std::string &s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c < 32 || c >= 127) { char b[8]; snprintf(b, sizeof b, "\\x%02x", c); out += b; }
        else out += char(c);
    }
    return out;
}

// The line around offset at, with the line before it, as visible text.
std::string Context(const std::string &s, size_t at) {
    size_t start = at == 0 ? 0 : s.rfind('\n', at - 1);
    start = start == std::string::npos ? 0 : start + 1;
    if (start > 0) {
        size_t prev = start >= 2 ? s.rfind('\n', start - 2) : std::string::npos;
        start = prev == std::string::npos ? 0 : prev + 1;
    }
    size_t end = s.find('\n', at);
    end = end == std::string::npos ? s.size() : end + 1;
    return Visible(s.substr(start, end - start));
}

// Empty when equal; otherwise where the texts part and what stands there in each.
std::string Mismatch(const std::string &expected, const std::string &actual) {
    if (expected == actual) return "";
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) at++;
    size_t line = 1 + std::count(expected.begin(), expected.begin() + long(at), '\n');
    std::ostringstream s;
    s << "first difference at byte " << at << " (line " << line << "); expected " << expected.size()
      << " bytes, got " << actual.size() << "\n  expected: " << Context(expected, at)
      << "\n  actual:   " << Context(actual, at);
    return s.str();
}

std::vector<std::string> GoldenCases() {
    std::vector<std::string> cases;
    for (const std::string &name : ListDir(GoldenRoot))
        if (FileExists(GoldenRoot + "/" + name + "/input.ld")) cases.push_back(name);
    return cases;
}

class GoldenTest : public testing::TestWithParam<std::string> {};

TEST_P(GoldenTest, Folder) {
    const std::string src = GoldenRoot + "/" + GetParam() + "/";
    std::vector<std::string> args{"input.ld", "out.c"};
    if (FileExists(src + "args")) args = SplitLines(ReadFile(src + "args"));
    const std::string outName = args.size() >= 2 ? args[1] : "ladder.c";
    const bool expectC = FileExists(src + "expected.c");
    const bool preexisting = FileExists(src + "preexisting.c");

    const std::string dir = MakeTempDir();
    WriteFile(dir + "/input.ld", ReadFile(src + "input.ld"));
    if (preexisting) WriteFile(dir + "/" + outName, ReadFile(src + "preexisting.c"));

    RunResult r = RunCompiler(dir, args);
    EXPECT_TRUE(r.bannerSeen) << "banner and its blank line missing; output:\n" << Visible(r.output);
    EXPECT_EQ(Trim(ReadFile(src + "expected.status")), std::to_string(r.status));
    std::string diff = Mismatch(ReadFile(src + "expected.stdout"), r.output);
    if (!diff.empty()) ADD_FAILURE() << "console text after the banner differs: " << diff;

    std::set<std::string> wanted;
    if (expectC || preexisting) wanted.insert(outName);
    EXPECT_EQ(wanted, CFilesIn(dir)) << "C files present in the run folder";
    if (expectC) {
        diff = Mismatch(ReadFile(src + "expected.c"), ReadFile(dir + "/" + outName));
        if (!diff.empty()) ADD_FAILURE() << outName << " differs from expected.c: " << diff;
    } else if (preexisting) {
        diff = Mismatch(ReadFile(src + "preexisting.c"), ReadFile(dir + "/" + outName));
        if (!diff.empty()) ADD_FAILURE() << outName << " was changed by a run that wrote no C file: " << diff;
    }
    if (!HasFailure()) std::filesystem::remove_all(dir);  // kept for inspection otherwise
}

std::string FolderName(const testing::TestParamInfo<std::string> &info) {
    std::string name = info.param;
    for (char &c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Golden, GoldenTest, testing::ValuesIn(GoldenCases()), FolderName);

// Guards against a moved folder silently running no golden case at all.
TEST(GoldenFolders, ArePresent) { EXPECT_FALSE(GoldenCases().empty()) << GoldenRoot; }

// ---------------------------------------------------------------------------------------
// The same folders in this one process: the driver run again and again, and compilations
// interleaved stage by stage, must each give exactly what a fresh process gives.

struct InProcessRun {
    int status;           // as the shell would see it
    std::string console;  // everything printed, banner included
};

InProcessRun RunDriverIn(const std::string &dir, std::vector<std::string> args) {
    args.insert(args.begin(), "varnel_compiler");
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    char *text = nullptr;
    size_t size = 0;
    FILE *console = open_memstream(&text, &size);
    const std::string here = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    int status = RunDriver(int(args.size()), argv.data(), console);
    std::filesystem::current_path(here);
    fclose(console);
    InProcessRun run{status & 0xFF, std::string(text, size)};
    free(text);
    return run;
}

// One golden folder through RunDriverIn; failures name the folder.
void CheckFolderInProcess(const std::string &name) {
    SCOPED_TRACE(name);
    const std::string src = GoldenRoot + "/" + name + "/";
    std::vector<std::string> args{"input.ld", "out.c"};
    if (FileExists(src + "args")) args = SplitLines(ReadFile(src + "args"));
    const std::string outName = args.size() >= 2 ? args[1] : "ladder.c";
    const std::string dir = MakeTempDir();
    WriteFile(dir + "/input.ld", ReadFile(src + "input.ld"));
    if (FileExists(src + "preexisting.c")) WriteFile(dir + "/" + outName, ReadFile(src + "preexisting.c"));
    InProcessRun run = RunDriverIn(dir, args);
    EXPECT_EQ(Trim(ReadFile(src + "expected.status")), std::to_string(run.status));
    std::string diff = Mismatch(std::string(Banner) + "\n\n" + ReadFile(src + "expected.stdout"), run.console);
    if (!diff.empty()) ADD_FAILURE() << "console text differs: " << diff;
    if (FileExists(src + "expected.c")) {
        diff = Mismatch(ReadFile(src + "expected.c"), ReadFile(dir + "/" + outName));
        if (!diff.empty()) ADD_FAILURE() << outName << " differs from expected.c: " << diff;
    }
    std::filesystem::remove_all(dir);
}

TEST(GoldenInOneProcess, EveryFolderTwiceInTurn) {
    std::vector<std::string> names = GoldenCases();
    for (const std::string &name : names) CheckFolderInProcess(name);
    std::reverse(names.begin(), names.end());
    for (const std::string &name : names) CheckFolderInProcess(name);
}

// The folders that compile with the default command line, each with its project file.
std::vector<std::string> CompilingFolders() {
    std::vector<std::string> names;
    for (const std::string &name : GoldenCases()) {
        const std::string src = GoldenRoot + "/" + name + "/";
        if (FileExists(src + "expected.c") && !FileExists(src + "args")) names.push_back(name);
    }
    return names;
}

// Every stage of two compilations alternately: load A, load B, I/O list A, I/O list B,
// compile A, compile B; neither may see anything of the other.
TEST(GoldenInOneProcess, InterleavedCompilationsDoNotAffectEachOther) {
    std::vector<std::string> names = CompilingFolders();
    ASSERT_GE(names.size(), 2u);
    for (size_t i = 0; i < names.size(); i++) {
        const std::string names2[2] = {names[i], names[(i + 1) % names.size()]};
        SCOPED_TRACE(names2[0] + " with " + names2[1]);
        Compilation c[2];
        for (int k = 0; k < 2; k++) {
            SetReportFile(c[k].diag, "out.c");
            std::string path = GoldenRoot + "/" + names2[k] + "/input.ld";
            ASSERT_EQ(LOAD_OK, LoadProjectFromFile(c[k], path.c_str()));
        }
        for (int k = 0; k < 2; k++) {
            SetReportFile(c[k].diag, "out.c");
            ASSERT_NE(IO_LIST_REFUSED, GenerateIoList(IoListOf(c[k]), -1));
        }
        TextOut out[2];
        for (int k = 0; k < 2; k++) ASSERT_TRUE(CompileProgramToText(c[k], out[k]));
        for (int k = 0; k < 2; k++) {
            std::string diff = Mismatch(ReadFile(GoldenRoot + "/" + names2[k] + "/expected.c"), out[k].text);
            if (!diff.empty()) ADD_FAILURE() << names2[k] << ": " << diff;
        }
    }
}

// A second project without an IO LIST must not receive the first one's pins, and loading
// never changes the catalogue.
TEST(GoldenInOneProcess, LoadsStartFromScratch) {
    const std::string withPins =
        "IO LIST\n    Xa at 7\nEND\nPROGRAM\nRUNG\n    CONTACTS Xa 0\n    COIL Yb 0 0 0\nEND\n";
    const std::string without = "PROGRAM\nRUNG\n    CONTACTS Xa 0\n    COIL Yb 0 0 0\nEND\n";
    const TargetKind kindBefore = SupportedMcus[FORCED_MCU_INDEX].targetKind;
    Compilation c;
    for (const std::string *text : {&withPins, &without}) {
        ASSERT_EQ(LOAD_OK, LoadProjectFromText(c, *text));
        ASSERT_EQ(-1, GenerateIoList(IoListOf(c), -1));
        TextOut out;
        ASSERT_TRUE(CompileProgramToText(c, out));
    }
    ASSERT_EQ(2, c.prog.io.count);
    EXPECT_STREQ("Xa", c.prog.io.entries[0].name);
    EXPECT_EQ(0, c.prog.io.entries[0].pin);
    EXPECT_EQ(kindBefore, SupportedMcus[FORCED_MCU_INDEX].targetKind);
    EXPECT_EQ(TK_ANSI_C, c.target.targetKind);
}

}  // namespace
