// A trace of a simulated run, as `varnel sim --trace` writes it (docs/stimulus.md): a header
// `cycle,NAME,...`, then one row per cycle with the cycle number and each signal's value
// after that cycle. Read for the run view and the timing diagram of `varnel draw`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Trace {
    std::vector<std::string> signals;        // the header's names after `cycle`
    std::vector<int32_t> cycles;             // of each row: 0, 1, 2, ...
    std::vector<std::vector<int32_t>> rows;  // each row's values, one per signal
};

// Where a trace could not be read: line and column from 1, and what is wrong.
struct TraceError {
    int32_t line = 0, column = 0;
    std::string text;
};

// Reads the trace's text; false with the first error. A trace needs its header and at
// least one row, one row per cycle from cycle 0 on; cells are decimal integers from -32768
// to 32767; lines may end in CR LF.
bool ParseTrace(const std::string &text, Trace &trace, TraceError &error);
