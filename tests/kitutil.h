// Helpers of the kit tests: writing a kit with the real varnel binary, building the PC kit
// with the system's C compiler and strict warnings, and playing a stimulus through it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The repository's examples folder.
std::string ExamplesDir();

// Writes the PC kit of the project into kitDir and builds its program (named after the
// project) with cc: main.c and io.c with every warning an error, ladder.c as the behaviour
// tests build it. Empty on success, else what failed and its output.
std::string BuildHostKit(const std::string &project, const std::string &kitDir);

struct HostRun {
    int status;         // exit status
    std::string trace;  // the trace file, when --trace was given
    std::string out;    // standard output
    std::string err;    // standard error
};

// Runs the program a kit built in kitDir (named after the project) with the arguments, in
// that folder; "--trace FILE" is added, and the trace read back, when withTrace is set.
HostRun RunHostKit(const std::string &kitDir, const std::string &project,
                   const std::vector<std::string> &args, bool withTrace = true);

// The output names of a kit's pin map (its "Yname=..." lines), as a --signals list.
std::string Outputs(const std::string &pinMap);
// The lines of a run's standard output that are its UART transcript ("uart: ...").
std::string UartLines(const std::string &out);

// The base name of a project file without ".ld".
std::string ProjectName(const std::string &project);

// The PC kit's program against `varnel sim` (with --skip-peripherals when the kit is around
// the compiler's own C file, which leaves the peripherals out) on the same project, stimulus
// and arguments: the same exit status, the
// same standard output and error, and the same trace, byte for byte. Around the compiler's
// own C file a program of several divisions cannot tell which one divided by zero, so then
// only the report's cycle must agree. The failure names the title and the folder kept for
// inspection.
::testing::AssertionResult SameRunAsSim(const std::string &title, const std::string &project,
                                        const std::string &stimulus,
                                        const std::vector<std::string> &args = {});
// The same with a kit that BuildHostKit built in kitDir from the project file at
// projectPath; the stimulus is written into kitDir.
::testing::AssertionResult SameRunAsSimWithKit(const std::string &title, const std::string &kitDir,
                                               const std::string &projectPath,
                                               const std::string &stimulus,
                                               const std::vector<std::string> &args = {});
