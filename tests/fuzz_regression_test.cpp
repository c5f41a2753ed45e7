// The fuzz targets' inputs through the whole pipeline in this process: every file of the
// seed corpus and every regression input (each a finding of the fuzzers, or a slow input,
// kept once fixed). None may end in an internal error or a crash, and the same file must
// give the same C text and reports in a fresh compilation and in a reused process.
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

std::vector<std::string> InputsIn(const std::string &dir) {
    std::vector<std::string> paths;
    for (const auto &e : std::filesystem::directory_iterator(dir)) paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The C text (empty when none was written) and every report, as one text.
std::string Outcome(const std::string &path) {
    Compilation c;
    SetReportFile(c.diag, "out.c");
    TextOut out;
    bool ok = LoadProjectFromFile(c, path.c_str()) == LOAD_OK &&
              GenerateIoList(IoListOf(c), -1) != IO_LIST_REFUSED && CompileProgramToText(c, out);
    std::string text = ok ? out.text : "";
    for (const Report &r : c.diag.reports) text += "\n" + r.message;
    return text;
}

TEST(FuzzInputs, PassThePipelineAlike) {
    std::vector<std::string> paths = InputsIn(VARNEL_TESTS_DIR "/fuzz_regressions");
    std::vector<std::string> corpus = InputsIn(VARNEL_TESTS_DIR "/../fuzz/corpus");
    paths.insert(paths.end(), corpus.begin(), corpus.end());
    ASSERT_GT(paths.size(), 300u);
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        try {
            EXPECT_EQ(Outcome(path), Outcome(path));
        } catch (const InternalFailure &f) {
            ADD_FAILURE() << "internal error at line " << f.line << " of " << f.module;
        }
    }
}

}  // namespace
