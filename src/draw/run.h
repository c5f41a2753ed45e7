// A run as the drawings show it: the power of every element and the values of the shown
// variables at one cycle of a simulated run.
#pragma once

#include "draw/layout.h"

#include <cstdint>
#include <string>
#include <vector>

// A variable whose value the drawing writes beside a coil or box.
struct ShownVariable {
    std::string name;
    bool isBit;  // a bit, else the 16-bit integer of that name
};

struct RunFrame {
    int32_t cycle = 0;             // as the trace numbers it
    std::vector<uint8_t> leaves;   // by leaf number: 1 when its output is powered
    std::vector<uint8_t> rungs;    // by rung index: 1 when the rung starts powered
    std::vector<int32_t> values;   // by the run's shown variables, in their order
};

// Whether any of the nodes is powered in the frame.
bool Powered(const RunFrame &frame, const PowerNodes &nodes);
