// The varnel tool's own conventions, common to every subcommand: version, help, usage errors.
#include "testutil.h"

#include <gtest/gtest.h>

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
