// Tests of varnel fmt through the real binary: the canonical text on standard output; --check
// with a unified diff that patch applies to give the formatted file, and exit 1; -i, which
// replaces the file only when it changes, keeps its mode and a symbolic link, and leaves no
// temporary file; exit 2 with located diagnostics for a file the reader refuses or the writer
// cannot give back, which is never written; and every example and every project file shown in
// docs/ already in the layout. The line differences are checked against a brute-force count
// of the fewest changes.
#include "testutil.h"

#include "base/tempfile.h"
#include "tool/diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <dirent.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char Untidy[] = "LADDER PROJECT\nIO LIST\n Xa at 1\nEND\nPROGRAM\nRUNG\nCONTACTS Xa 0\n COIL Ya 0 0 0\nEND\n";
const char Tidy[] = "LADDER PROJECT\n\nIO LIST\n    Xa at 1\nEND\n\nPROGRAM\nRUNG\n    CONTACTS Xa 0\n    COIL Ya 0 0 0\nEND\n";
const char Refused[] = "PROGRAM\nRUNG\n COIIL Ya 0 0 0\nEND\n";

std::vector<std::string> Entries(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(Fmt, PrintsTheCanonicalText) {
    TestFolder t;
    WriteFile(t / "a.ld", Untidy);
    WriteFile(t / "b.ld", Tidy);
    ToolRun r = RunVarnel(t.dir, {"fmt", "a.ld", "b.ld"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(std::string(Tidy) + Tidy, r.out);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(Untidy, ReadFile(t / "a.ld"));
    r = RunVarnel(t.dir, {"fmt", "-"}, Untidy);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(Tidy, r.out);
}

TEST(Fmt, CheckPrintsADiffThatPatchApplies) {
    TestFolder t;
    WriteFile(t / "a.ld", Untidy);
    WriteFile(t / "b.ld", Tidy);
    ToolRun r = RunVarnel(t.dir, {"fmt", "--check", "b.ld"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.out + r.err);
    r = RunVarnel(t.dir, {"fmt", "--check", "a.ld", "b.ld"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(0u, r.out.find("--- a.ld\t(original)\n+++ a.ld\t(formatted)\n@@ -1,9 +1,11 @@\n LADDER PROJECT\n+\n IO LIST\n- Xa at 1\n+    Xa at 1\n"))
        << r.out;
    EXPECT_EQ(Untidy, ReadFile(t / "a.ld"));
    WriteFile(t / "a.diff", r.out);
    std::string output;
    ASSERT_EQ(0, RunShell(t.dir, "patch -s -p0 < a.diff", &output)) << output;
    EXPECT_EQ(Tidy, ReadFile(t / "a.ld"));
}

TEST(Fmt, InPlaceKeepsTheModeAndALinkAndLeavesNothingBehind) {
    TestFolder t;
    WriteFile(t / "a.ld", Untidy);
    WriteFile(t / "b.ld", Tidy);
    chmod((t / "a.ld").c_str(), 0640);
    fs::create_symlink("a.ld", t / "link.ld");
    struct stat before;
    ASSERT_EQ(0, stat((t / "b.ld").c_str(), &before));
    ToolRun r = RunVarnel(t.dir, {"fmt", "-i", "link.ld", "b.ld"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.out + r.err);
    EXPECT_EQ(Tidy, ReadFile(t / "a.ld"));
    EXPECT_TRUE(fs::is_symlink(t / "link.ld"));
    struct stat after, b;
    ASSERT_EQ(0, stat((t / "a.ld").c_str(), &after));
    EXPECT_EQ(0640u, after.st_mode & 07777);
    ASSERT_EQ(0, stat((t / "b.ld").c_str(), &b));
    EXPECT_EQ(before.st_ino, b.st_ino);  // already in the layout: not written
    EXPECT_EQ(before.st_mtim.tv_nsec, b.st_mtim.tv_nsec);
    EXPECT_EQ((std::vector<std::string>{"a.ld", "b.ld", "link.ld"}), Entries(t.dir));
}

TEST(Fmt, RefusedFilesAreNeverWritten) {
    TestFolder t;
    WriteFile(t / "bad.ld", Refused);
    WriteFile(t / "a.ld", Untidy);
    WriteFile(t / "long.ld", "# " + std::string(600, 'x') + "\nPROGRAM\n");
    ToolRun r = RunVarnel(t.dir, {"fmt", "-i", "bad.ld", "a.ld"});
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("bad.ld:3:2: error: unknown instruction 'COIIL'; did you mean 'COIL'?\n"
              "    3 |  COIIL Ya 0 0 0\n"
              "      |  ^~~~~\n"
              "1 error generated.\n",
              r.err);
    EXPECT_EQ(Refused, ReadFile(t / "bad.ld"));
    EXPECT_EQ(Tidy, ReadFile(t / "a.ld"));  // the other file is formatted
    r = RunVarnel(t.dir, {"fmt", "--check", "long.ld"});
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_TRUE(Contains(r.err, "long.ld:1: error: line too long for the reader")) << r.err;
    r = RunVarnel(t.dir, {"fmt", "missing.ld"});
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("missing.ld: error: cannot read the project file\n", r.err);
    r = RunVarnel(t.dir, {"fmt", "-i", "--check", "a.ld"});
    EXPECT_EQ(2, r.status);
    r = RunVarnel(t.dir, {"fmt"});
    EXPECT_EQ(2, r.status);
    EXPECT_EQ((std::vector<std::string>{"a.ld", "bad.ld", "long.ld"}), Entries(t.dir));
}

// The examples, and every whole project file docs/ shows (a fenced block that begins with
// LADDER PROJECT), are in the canonical layout.
TEST(Fmt, ExamplesAndDocsAreInTheLayout) {
    std::string root = std::string(VARNEL_TESTS_DIR) + "/..";
    std::vector<std::string> files;
    for (const auto &e : fs::directory_iterator(root + "/examples"))
        if (e.path().extension() == ".ld") files.push_back(fs::absolute(e.path()).string());
    TestFolder t;
    int shown = 0;
    for (const auto &e : fs::directory_iterator(root + "/docs")) {
        if (e.path().extension() != ".md") continue;
        std::string text = ReadFile(e.path().string());
        for (size_t at = 0; (at = text.find("```\nLADDER PROJECT\n", at)) != std::string::npos; at++) {
            size_t end = text.find("```\n", at + 4);
            std::string name = t / (e.path().stem().string() + std::to_string(shown++) + ".ld");
            WriteFile(name, text.substr(at + 4, end - at - 4));
            files.push_back(name);
        }
    }
    EXPECT_GE(shown, 1);
    ASSERT_GE(files.size(), 9u);
    std::vector<std::string> args = {"fmt", "--check"};
    args.insert(args.end(), files.begin(), files.end());
    ToolRun r = RunVarnel(t.dir, args);
    EXPECT_EQ(0, r.status) << r.out << r.err;
}

namespace {

// The fewest lines removed and added that turn a into b, by dynamic programming.
int32_t FewestChanges(const std::vector<std::string> &a, const std::vector<std::string> &b) {
    std::vector<std::vector<int32_t>> lcs(a.size() + 1, std::vector<int32_t>(b.size() + 1, 0));
    for (size_t i = a.size(); i-- > 0;)
        for (size_t j = b.size(); j-- > 0;)
            lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    return int32_t(a.size() + b.size()) - 2 * lcs[0][0];
}

std::vector<std::string> Apply(const std::vector<std::string> &a, const std::vector<std::string> &b,
                               const std::vector<LineChange> &changes) {
    std::vector<std::string> out;
    int32_t i = 0;
    for (const LineChange &c : changes) {
        while (i < c.oldStart) out.push_back(a[size_t(i++)]);
        for (int32_t k = 0; k < c.newCount; k++) out.push_back(b[size_t(c.newStart + k)]);
        i += c.oldCount;
    }
    while (i < int32_t(a.size())) out.push_back(a[size_t(i++)]);
    return out;
}

}  // namespace

TEST(LineDiff, FewestChangesThatGiveTheNewText) {
    uint64_t state = 12345;
    auto next = [&state](int n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return int((state >> 33) % uint64_t(n));
    };
    for (int round = 0; round < 3000; round++) {
        std::vector<std::string> a, b;
        int n = next(12), m = next(12), alphabet = 1 + next(4);
        for (int i = 0; i < n; i++) a.push_back(std::string(1, char('a' + next(alphabet))) + "\n");
        for (int i = 0; i < m; i++) b.push_back(std::string(1, char('a' + next(alphabet))) + "\n");
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<LineChange> changes = DiffLines(a, b);
        EXPECT_EQ(b, Apply(a, b, changes));
        int32_t count = 0;
        for (const LineChange &c : changes) count += c.oldCount + c.newCount;
        EXPECT_EQ(FewestChanges(a, b), count);
    }
}

TEST(LineDiff, UnifiedHunksAndTheMissingLineEnd) {
    EXPECT_EQ("", UnifiedDiff("a\nb\n", "a\nb\n", "x", "y"));
    EXPECT_EQ("--- x\n+++ y\n@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n",
              UnifiedDiff("a\nb", "a\nb\n", "x", "y"));
    std::string a, b;
    for (int i = 1; i <= 20; i++) {
        a += std::to_string(i) + "\n";
        b += (i == 3 || i == 17 ? "x" : std::to_string(i)) + "\n";
    }
    EXPECT_EQ("--- x\n+++ y\n@@ -1,6 +1,6 @@\n 1\n 2\n-3\n+x\n 4\n 5\n 6\n"
              "@@ -14,7 +14,7 @@\n 14\n 15\n 16\n-17\n+x\n 18\n 19\n 20\n",
              UnifiedDiff(a, b, "x", "y"));
    EXPECT_EQ("--- x\n+++ y\n@@ -0,0 +1 @@\n+new\n", UnifiedDiff("", "new\n", "x", "y"));
}

// A file replaced whole is refused when it changed after it was read, and stays as it is.
TEST(ReplaceFile, RefusesAFileThatChangedSinceItWasRead) {
    TestFolder t;
    WriteFile(t / "a.ld", "one\n");
    FileStamp read = StampOf(t / "a.ld");
    ASSERT_TRUE(read.exists);
    WriteFile(t / "a.ld", "two, longer\n");
    std::string error;
    EXPECT_FALSE(ReplaceFile(t / "a.ld", "three\n", read, &error));
    EXPECT_EQ("the file changed since it was read; nothing written", error);
    EXPECT_EQ("two, longer\n", ReadFile(t / "a.ld"));
    EXPECT_TRUE(ReplaceFile(t / "a.ld", "three\n", StampOf(t / "a.ld"), &error)) << error;
    EXPECT_EQ("three\n", ReadFile(t / "a.ld"));
    EXPECT_EQ(std::vector<std::string>{"a.ld"}, Entries(t.dir));
}

// A whole file is read byte for byte, beyond the reading's 64 KiB pieces and whatever the
// bytes; what cannot be read says so and leaves no earlier text behind.
TEST(ReadWholeFile, EveryByteOrFalse) {
    TestFolder t;
    std::string big;
    for (int i = 0; big.size() < 200000; i++) big += std::to_string(i) + (i % 7 ? "," : "\r\n");
    const std::string texts[] = {"", "no line end", std::string("a\0b\n\xFF", 5), big};
    for (const std::string &text : texts) {
        SCOPED_TRACE(text.size());
        WriteFile(t / "f", text);
        std::string read = "earlier";
        EXPECT_TRUE(ReadWholeFile(t / "f", &read));
        EXPECT_EQ(text, read);
    }
    std::string read = "earlier";
    EXPECT_TRUE(ReadWholeFile("/dev/null", &read));  // no regular file: no size to reserve
    EXPECT_EQ("", read);
    for (const std::string &path : {t / "missing", t.dir}) {
        SCOPED_TRACE(path);
        read = "earlier";
        EXPECT_FALSE(ReadWholeFile(path, &read));
        EXPECT_EQ("", read);
    }
}
