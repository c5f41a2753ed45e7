// The cross-check of the simulator against the C back end: a project is compiled by the real
// varnel_compiler, its C file is built with cc together with a host runner that reads a
// stimulus CSV and writes a trace CSV (tests/crosscheck/runner.c), and `varnel sim` runs the
// same project on the same stimulus. The two traces must be identical, byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <string>

// The same with the firmware back end's C file (backend/firmware.h), built with the runner's
// peripherals (tests/crosscheck/runner.c with RUNNER_FIRMWARE), against `varnel sim` without
// --skip-peripherals: the traces, the UART's transcripts (byte and cycle) and the EEPROM images
// must be identical. The C is built with the undefined-behaviour sanitizer.
::testing::AssertionResult SameRunAsFirmware(const std::string &title, const std::string &project,
                                             const std::string &stimulus);

// Success when both traces are identical; the failure names the title, the folder kept for
// inspection and the first line that differs.
::testing::AssertionResult SameTraceAsC(const std::string &title, const std::string &project,
                                        const std::string &stimulus);
