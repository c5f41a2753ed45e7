// Helpers shared by the tests: temporary folders, whole-file reads and writes, and running
// the real varnel_compiler binary with its standard output captured.
#pragma once

#include <string>
#include <unistd.h>
#include <vector>

std::string MakeTempDir();
bool FileExists(const std::string &path);
std::string ReadFile(const std::string &path);
void WriteFile(const std::string &path, const std::string &content);

struct RunResult {
    int status;          // exit status as the shell sees it (-1 reads as 255)
    std::string output;  // standard output after the banner and its "\n\n"
    bool bannerSeen;     // the output began with the banner
};

// Runs varnel_compiler with the given arguments, in the folder dir, standard input empty.
RunResult RunCompiler(const std::string &dir, const std::vector<std::string> &args);

// Runs a shell command line in dir; returns its exit status and fills output with what it
// printed on standard output and standard error.
int RunShell(const std::string &dir, const std::string &command, std::string *output);

// The statement must end the process with the internal-error report: standard output is
// joined to standard error in the child so gtest can match the report against regex.
#define EXPECT_INTERNAL_ERROR(statement, regex) \
    EXPECT_EXIT({ dup2(2, 1); statement; }, testing::ExitedWithCode(1), regex)
