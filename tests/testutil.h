// Helpers shared by the tests: temporary folders, whole-file reads and writes, and running
// the real varnel_compiler binary with its standard output captured.
#pragma once

#include <string>
#include <unistd.h>
#include <vector>

// A new folder under /tmp, removed at the end of the process unless a test failed.
std::string MakeTempDir();

// A folder for one test, removed when the test passed (kept for inspection otherwise).
struct TestFolder {
    std::string dir = MakeTempDir();
    ~TestFolder();
    std::string operator/(const std::string &name) const { return dir + "/" + name; }
};

inline bool Contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}
bool FileExists(const std::string &path);
// Whether a project's text uses a peripheral element (analog input, UART, PWM, persistent
// variable), or one the compiler's C target refuses (UART, PWM). Such examples are the
// firmware's: the compiler skips or refuses them.
bool UsesPeripheralElements(const std::string &projectText);
bool UsesUartOrPwm(const std::string &projectText);
std::string ReadFile(const std::string &path);
void WriteFile(const std::string &path, const std::string &content);

struct RunResult {
    int status;          // exit status as the shell sees it (-1 reads as 255)
    std::string output;  // standard output after the banner and its "\n\n"
    bool bannerSeen;     // the output began with the banner
};

// Runs varnel_compiler with the given arguments, in the folder dir, standard input empty.
RunResult RunCompiler(const std::string &dir, const std::vector<std::string> &args);

struct ToolRun {
    int status;       // exit status as the shell sees it
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs varnel with the given arguments in the folder dir, with input on its standard input.
ToolRun RunVarnel(const std::string &dir, const std::vector<std::string> &args,
                  const std::string &input = "");

// Runs a shell command line in dir; returns its exit status and fills output with what it
// printed on standard output and standard error.
int RunShell(const std::string &dir, const std::string &command, std::string *output);

// The reports of a compilation as its console would show them.
struct Compilation;
std::string Printed(const Compilation &c);

// The statement must fail with an internal error (InternalFailure, from base/diagnostics.h) of the given check line (any line when
// negative) and module.
#define EXPECT_INTERNAL_ERROR(statement, checkLine, checkModule)                           \
    do {                                                                                   \
        try {                                                                              \
            statement;                                                                     \
            ADD_FAILURE() << "no internal error from " #statement;                          \
        } catch (const InternalFailure &failure_) {                                        \
            if ((checkLine) >= 0) {                                                        \
                EXPECT_EQ(checkLine, failure_.line);                                       \
            }                                                                              \
            EXPECT_STREQ(checkModule, failure_.module);                                    \
        }                                                                                  \
    } while (0)
