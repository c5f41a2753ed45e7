// The timing diagram of a trace, drawn under the ladder: one lane per signal, bits as square
// waves, integers as steps with their values written on them, time along the top in cycles
// and in seconds of the 50 ms cycle. Each row's value holds until the next row (sample and
// hold, never interpolated). A cursor marks the cycle the ladder shows.
#pragma once

#include "trace/trace.h"

#include <string>
#include <vector>

struct TimingOptions {
    std::vector<bool> isBit;  // per signal: drawn as a square wave; else as integer steps
    int32_t cursorCycle = -1; // the cycle marked; none when it is not a row's
    int y = 0;                // where the diagram stands inside an enclosing SVG
};

// The width in pixels of one cycle: wide enough to read, narrower for long runs.
int CycleWidth(const Trace &trace);
int TimingSvgWidth(const Trace &trace);
int TimingSvgHeight(const Trace &trace, const TimingOptions &options);
// The <svg> element of the diagram, with its namespace.
std::string TimingSvg(const Trace &trace, const TimingOptions &options);
