// The reports of every varnel tool on hostile input, through the real binary: a name or a
// cell that holds terminal escapes is shown escaped in every text report (and in a trace on a
// terminal), and a very long line gives reports whose size does not grow with the line: an
// excerpt around the caret, and at most --error-limit errors with a note of how many more.
#include "testutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <pty.h>
#include <sys/wait.h>

namespace {

// A contact on an input whose name would retitle the terminal and clear it.
const std::string Escape = "X\x1b]0;pwned\x07\x1b[2J";
const std::string EscapeShown = "X\\x1b]0;pwned\\x07\\x1b[2J";
const std::string EscapeProject =
    "PROGRAM\nRUNG\n    CONTACTS " + Escape + " 0\n    COIL Ya 0 0 0\nEND\n";

struct Folder {
    std::string dir = MakeTempDir();
    ~Folder() { std::filesystem::remove_all(dir); }
    void Write(const std::string &name, const std::string &text) const { WriteFile(dir + "/" + name, text); }
    ToolRun Run(const std::vector<std::string> &args, const std::string &input = "") const {
        return RunVarnel(dir, args, input);
    }
};

// The first byte a terminal would obey, or npos: control characters but the line feed.
size_t FirstControl(const std::string &text) {
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char b = (unsigned char)text[i];
        if ((b < 0x20 && b != '\n') || b == 0x7f) return i;
    }
    return std::string::npos;
}

struct EscapeCase {
    const char *what;
    std::vector<std::string> args;
    std::string input;  // standard input
    int status;
    std::string shown;  // a part of what it prints
};

TEST(HostileText, TerminalEscapesFromTheInputAreShownEscaped) {
    Folder f;
    f.Write("e.ld", EscapeProject);
    f.Write("bad.csv", "cycle," + Escape + "\n0,\x1b[2J\n");
    f.Write("expect.csv", "cycle," + Escape + ",?Ya\n0,1,0\n");
    f.Write("trace.csv", "cycle," + Escape + "q,Ya\n0,0,0\n");
    // More stages than the I/O list holds: io's note names the first one left out.
    f.Write("full.ld", "PROGRAM\nRUNG\n    SHIFT_REGISTER r\x1b[2J 600\nEND\n");
    const EscapeCase cases[] = {
        {"check", {"check", "e.ld"}, "", 2, "e.ld:3:14: error: Name '" + EscapeShown + "' can't be"},
        {"check's source line", {"check", "e.ld"}, "", 2, "    3 |     CONTACTS " + EscapeShown + " 0\n"},
        {"lint", {"lint", "e.ld"}, "", 2, "Name '" + EscapeShown + "'"},
        {"io", {"io", "e.ld"}, "", 0, "\n" + EscapeShown + "  input\n"},
        {"io csv", {"io", "e.ld", "--format", "csv"}, "", 0, "\n" + EscapeShown + ",input,,,\n"},
        {"a stimulus cell", {"sim", "e.ld", "--stimulus", "bad.csv"}, "", 2,
         "    2 | 0,\\x1b[2J\n      |   ^~~~~~~\n"},
        {"a failed expectation", {"test", "e.ld", "expect.csv"}, "", 1, "expect.csv:2: cycle 0: Ya is 1, expected 0"},
        {"step", {"step", "e.ld"}, "set " + Escape + "x 1\nshow\nquit\n", 2,
         "unknown signal '" + EscapeShown + "x'"},
        {"step's show", {"step", "e.ld"}, "show\nquit\n", 0, EscapeShown + "=0\n"},
        {"io's note of the names left out", {"io", "full.ld"}, "", 0, "the first is 'r\\x1b[2J512'"},
        {"a trace's header", {"draw", "e.ld", "-o", "x.svg", "--trace", "trace.csv"}, "", 2,
         "'" + EscapeShown + "q' is no variable of the program"},
    };
    for (const EscapeCase &c : cases) {
        SCOPED_TRACE(c.what);
        ToolRun r = f.Run(c.args, c.input);
        EXPECT_EQ(c.status, r.status) << r.err;
        std::string all = r.out + r.err;
        EXPECT_EQ(std::string::npos, FirstControl(all)) << all;
        EXPECT_TRUE(Contains(all, c.shown)) << all;
    }
}

// Runs varnel in dir with a terminal as its standard output; what the terminal received.
std::string RunOnTerminal(const std::string &dir, const std::vector<std::string> &args) {
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) return "forkpty failed";
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        std::vector<std::string> argv{VARNEL_TOOL_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char *> cargs;
        for (const std::string &a : argv) cargs.push_back(const_cast<char *>(a.c_str()));
        cargs.push_back(nullptr);
        execv(cargs[0], cargs.data());
        _exit(127);
    }
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    close(master);
    waitpid(pid, nullptr, 0);
    return text;
}

TEST(HostileText, ATraceOnATerminalShowsNamesEscapedAndInAFileAsTheyAre) {
    Folder f;
    f.Write("e.ld", EscapeProject);
    std::string screen = RunOnTerminal(f.dir, {"sim", "e.ld", "--cycles", "1"});
    EXPECT_TRUE(Contains(screen, "cycle," + EscapeShown + ",Ya\r\n0,0,0\r\n")) << screen;
    EXPECT_FALSE(Contains(screen, "\x1b"));
    ToolRun piped = f.Run({"sim", "e.ld", "--cycles", "1"});
    EXPECT_EQ("cycle," + Escape + ",Ya\n0,0,0\n", piped.out);
}

// A project whose fourth line is a megabyte long: the reader reads it as pieces of 510
// characters, every one an error.
std::string LongLineProject() {
    std::string line = "    ";
    while (line.size() < 1000000) line += "COIL Ya 0 0 0 ";
    return "PROGRAM\nRUNG\n    CONTACTS Xa 0\n" + line + "\nEND\n";
}

int Count(const std::string &text, const std::string &part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

size_t LongestLine(const std::string &text) {
    size_t longest = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    return longest;
}

TEST(HostileText, ALongLineGivesABoundedReport) {
    Folder f;
    f.Write("long.ld", LongLineProject());
    ToolRun all = f.Run({"check", "long.ld", "--error-limit", "0"});
    int errors = Count(all.err, ": error: line too long");
    EXPECT_GT(errors, 1900);  // a piece of about 510 bytes each
    EXPECT_TRUE(Contains(all.err, std::to_string(errors) + " errors generated.\n"));
    EXPECT_LT(LongestLine(all.err), 300u);
    EXPECT_FALSE(Contains(all.err, "stopped after"));
    for (const char *command : {"check", "lint", "io"}) {
        SCOPED_TRACE(command);
        ToolRun r = f.Run({command, "long.ld"});
        EXPECT_EQ(2, r.status);
        EXPECT_EQ(20, Count(r.err, ": error: line too long"));
        EXPECT_LT(r.err.size(), 20000u);
        EXPECT_LT(LongestLine(r.err), 300u);
        EXPECT_TRUE(Contains(r.err, "long.ld: note: stopped after 20 errors; " + std::to_string(errors - 20) +
                                        " more errors not shown (--error-limit 0 shows them all)\n"));
        EXPECT_TRUE(Contains(r.err, std::to_string(errors) + " errors generated.\n"));  // lint: a warning and ...
    }
    ToolRun three = f.Run({"check", "long.ld", "--error-limit", "3"});
    EXPECT_EQ(3, Count(three.err, ": error: "));
    EXPECT_TRUE(Contains(three.err, "note: stopped after 3 errors; " + std::to_string(errors - 3) + " more errors"));
    ToolRun bad = f.Run({"check", "long.ld", "--error-limit", "-1"});
    EXPECT_EQ(2, bad.status);
    EXPECT_EQ("", bad.out);
}

TEST(HostileText, TheLimitCountsErrorsAndSaysWhatWarningsItLeftOut) {
    Folder f;
    // Three unknown instructions, each followed by a flag of 2 that lint warns of.
    f.Write("p.ld", "PROGRAM\nRUNG\n    COIIL Ya 0 0 0\n    CONTACTS Xa 2\n    COIIL Yb 0 0 0\n"
                    "    CONTACTS Xb 2\n    COIIL Yc 0 0 0\n    CONTACTS Xc 2\nEND\n");
    ToolRun r = f.Run({"lint", "p.ld", "--error-limit", "2"});
    EXPECT_EQ(2, r.status);
    EXPECT_EQ(2, Count(r.err, ": error: "));
    EXPECT_EQ(2, Count(r.err, ": warning: "));
    EXPECT_TRUE(Contains(r.err, "p.ld: note: stopped after 2 errors; 1 more error and 1 more warning not "
                                "shown (--error-limit 0 shows them all)\n3 warnings and 3 errors generated.\n"))
        << r.err;
}

TEST(HostileText, ALongLineOfAStimulusOrATraceIsShownAsAnExcerpt) {
    Folder f;
    f.Write("p.ld", "PROGRAM\nRUNG\n    CONTACTS Xa 0\n    COIL Ya 0 0 0\nEND\n");
    std::string cells;
    for (int i = 0; i < 20000; i++) cells += ",0";
    f.Write("wide.csv", "cycle,Xa\n0,1" + cells + "\n");
    f.Write("wide_trace.csv", "cycle,Xa,Ya\n0,0,0" + cells + "\n");
    for (const auto &args : {std::vector<std::string>{"sim", "p.ld", "--stimulus", "wide.csv"},
                             std::vector<std::string>{"draw", "p.ld", "-o", "x.svg", "--trace", "wide_trace.csv"}}) {
        SCOPED_TRACE(args[0]);
        ToolRun r = f.Run(args);
        EXPECT_EQ(2, r.status);
        EXPECT_LT(r.err.size(), 1000u) << r.err;
        EXPECT_TRUE(Contains(r.err, "    2 | 0,")) << r.err;
        EXPECT_TRUE(Contains(r.err, ",0,...\n")) << r.err;
    }
}

}  // namespace
