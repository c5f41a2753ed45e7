// The cross-check of the simulator against the C back end: a project is compiled by the real
// varnel_compiler, its C file is built with cc together with a host runner that reads a
// stimulus CSV and writes a trace CSV (tests/crosscheck/runner.c), and `varnel sim` runs the
// same project on the same stimulus. The two traces must be identical, byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <string>

// Success when both traces are identical; the failure names the title, the folder kept for
// inspection and the first line that differs.
::testing::AssertionResult SameTraceAsC(const std::string &title, const std::string &project,
                                        const std::string &stimulus);
