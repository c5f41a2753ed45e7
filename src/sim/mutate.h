// Mutation testing (`varnel test --mutate`, docs/testing.md): every mutant of the program
// (model/mutations.h) is compiled in memory and the stimuli's tests run on it. A mutant that
// fails an expectation is killed; one whose simulated code is the original's, or whose traced
// variables and UART bytes never differ from the original's in the tests' run, is equivalent
// (as far as the simulator can tell); any other survives, and the tests do not look at what it
// changed. Each survivor and equivalent is reported at its element, and a score.
#pragma once

#include <string>
#include <vector>

// Runs the mutants; the tests have passed on the program. TOOL_OK, or TOOL_BAD_INPUT when a
// file cannot be read again.
int RunMutation(const std::string &project, const std::vector<std::string> &tests,
                const std::vector<std::string> &filters);
