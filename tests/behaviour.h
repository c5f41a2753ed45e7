// Run-time checks of compiled ladder programs: a project file is compiled by the real
// varnel_compiler, the C file it writes is built with the system's C compiler together with
// a generated driver that plays the inputs and records the outputs, and the program is run
// for a table of PLC cycles. Bits and 16-bit integer variables can be set and observed. Any
// test file of varnel_tests can use RunsAsExpected.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// One PLC cycle: the inputs set before PlcCycle() and the outputs expected after it.
// Integer lists are decimals separated by blanks, one per name, in order.
struct BehaviourCycle {
    std::string inputs;     // one '0' or '1' per name of BehaviourProgram::inputs, in order
    std::string outputs;    // one '0' or '1' per name of BehaviourProgram::outputs, in order
    std::string intsIn{};   // values of BehaviourProgram::intInputs; empty leaves them as they are
    std::string intsOut{};  // values of BehaviourProgram::intOutputs expected after the cycle
};

struct BehaviourProgram {
    std::string title;                  // names the program in failure reports
    std::string project;                // the whole project file text
    std::vector<std::string> inputs;    // digital inputs (names beginning with X)
    std::vector<std::string> outputs;   // digital outputs (names beginning with Y)
    std::vector<BehaviourCycle> cycles; // in execution order; all bits and integers start at 0
    std::vector<std::string> intInputs{};   // integer variables the cycles set, ladder names
    std::vector<std::string> intOutputs{};  // integer variables printed after every cycle
};

// Compiles and runs the program; success when every cycle printed its expected outputs.
// A failure says which step went wrong, or the first cycle that differed and how.
::testing::AssertionResult RunsAsExpected(const BehaviourProgram &program);
