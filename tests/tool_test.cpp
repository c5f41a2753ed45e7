// The varnel tool's own conventions, common to every subcommand: version, help, usage errors.
#include "testutil.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(Tool, VersionHelpAndUsage) {
    const std::string dir = MakeTempDir();
    ToolRun version = RunVarnel(dir, {"--version"});
    EXPECT_EQ(0, version.status);
    EXPECT_EQ("varnel 0.1a\n", version.out);
    ToolRun help = RunVarnel(dir, {"--help"});
    EXPECT_EQ(0, help.status);
    EXPECT_NE(std::string::npos, help.out.find("Usage:"));
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{}, {"no-such-command"}, {"--no-such-option"}}) {
        ToolRun r = RunVarnel(dir, args);
        EXPECT_EQ(2, r.status);
        EXPECT_EQ("", r.out);
        EXPECT_NE("", r.err);
    }
    rmdir(dir.c_str());
}

// Every subcommand that loads a project says why the reader refused it, at its place, as
// varnel check does (the compiler's console keeps its fixed format-error text).
TEST(Tool, RefusedProjectFilesAreExplainedByEverySubcommand) {
    const std::string dir = MakeTempDir();
    WriteFile(dir + "/bad.ld", "PROGRAM\nRUNG\n    CONTACTS Xa 0\n    COIIL Yb 0 0 0\nEND\n");
    const std::string expected =
        "bad.ld:4:5: error: unknown instruction 'COIIL'; did you mean 'COIL'?\n"
        "    4 |     COIIL Yb 0 0 0\n"
        "      |     ^~~~~\n"
        "1 error generated.\n";
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"sim", "bad.ld"}, {"check", "bad.ld"}, {"kit", "bad.ld", "--host", "out"},
          {"draw", "bad.ld", "-o", "bad.svg"}}) {
        SCOPED_TRACE(args[0]);
        ToolRun r = RunVarnel(dir, args);
        EXPECT_EQ(2, r.status);
        EXPECT_EQ("", r.out);
        EXPECT_EQ(expected, r.err);
    }
    std::filesystem::remove_all(dir);
}
