// A run as the drawings show it: the power of every element and the values of the shown
// variables at one cycle of a simulated run.
#pragma once

#include "draw/layout.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct RunFrame {
    int32_t cycle = 0;                      // as the trace numbers it
    std::vector<uint8_t> leaves;            // by leaf number: 1 when its output is powered
    std::vector<uint8_t> rungs;             // by rung index: 1 when the rung starts powered
    std::map<std::string, int32_t> bits;    // the shown bit variables, by name
    std::map<std::string, int32_t> ints;    // the shown integer variables, by name
};

// Whether any of the nodes is powered in the frame.
bool Powered(const RunFrame &frame, const PowerNodes &nodes);
