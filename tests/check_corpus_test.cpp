// check, lint and the I/O list's uses in this process over every input of the fuzz targets'
// seed corpus and regressions, the golden programs and the examples: none may crash or end in
// an internal error, and check must find an error exactly when the compiler refuses the file.
#include "tool/findings.h"
#include "check/lints.h"
#include "check/uses.h"
#include "compilation/compilation.h"
#include "compile/compile.h"
#include "fileio/loadsave.h"
#include "iolist/iolist.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Inputs() {
    std::vector<std::string> paths;
    for (const char *dir : {"/fuzz_regressions", "/../fuzz/corpus", "/../examples"})
        for (const auto &e : std::filesystem::directory_iterator(std::string(VARNEL_TESTS_DIR) + dir))
            paths.push_back(e.path());
    for (const auto &e : std::filesystem::directory_iterator(std::string(VARNEL_TESTS_DIR) + "/golden"))
        if (FileExists(e.path().string() + "/input.ld")) paths.push_back(e.path().string() + "/input.ld");
    std::sort(paths.begin(), paths.end());
    return paths;
}

bool CompilerAccepts(const std::string &path) {
    Compilation c;
    TextOut out;
    return LoadProjectFromFile(c, path.c_str()) == LOAD_OK && GenerateIoList(IoListOf(c), -1) != IO_LIST_REFUSED &&
           CompileProgramToText(c, out);
}

}  // namespace

TEST(CheckCorpus, AgreesWithTheCompilerAndNeverCrashes) {
    std::vector<std::string> paths = Inputs();
    ASSERT_GT(paths.size(), 300u);
    FILE *sink = fopen("/dev/null", "w");
    ASSERT_NE(nullptr, sink);
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        try {
            CheckedProject cp;
            ASSERT_TRUE(LoadForCheck(path, cp, sink));
            std::vector<Finding> findings;
            ReaderFindings(cp.p, findings);
            std::vector<LeafRef> leaves = ProgramLeaves(*cp.p.c);
            StageFindings(cp, leaves, findings);
            bool refused = CountFindings(findings, RK_ERROR) > 0;
            EXPECT_EQ(!CompilerAccepts(path), refused);
            LintFindings(cp, leaves, LintOptions{}, findings);
            PrintFindings(sink, cp.p, findings);
            NameUses(*cp.p.c, leaves);
        } catch (const InternalFailure &f) {
            ADD_FAILURE() << "internal error at line " << f.line << " of " << f.module;
        }
    }
    fclose(sink);
}
