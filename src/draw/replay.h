// The run view's power: a trace replayed on the simulator (src/sim), one cycle per trace
// row, with the machine recording the power after every element, so each element's power
// and each shown variable's value is known at every cycle of the trace.
//
// How a cycle is replayed: the machine starts with every variable 0, as `varnel sim` does.
// Before each cycle, every traced digital input takes the row's value (its level in that
// cycle) and every analog input the row's value as its reading; every other traced variable
// takes its value of the row before (its value when the cycle began), so the replay follows
// the recorded run even where the run's stimulus wrote or forced variables. Variables the
// trace does not hold (the compiler's own bits, untraced names) carry over from the replay's
// own previous cycle. Then the machine runs the cycle as the simulator does (peripherals,
// the scan). Afterwards the traced variables are compared with the row: the cycles that
// differ (a variable forced during the scan, a byte the serial port received) are counted
// and reported, so the user knows where the power shown is the replay's alone.
#pragma once

#include "draw/run.h"
#include "trace/trace.h"
#include "sim/sim.h"

#include <string>
#include <vector>

struct Compilation;

struct Replay {
    std::string error;               // why the trace cannot be replayed; empty when it was
    int32_t badSignal = -1;          // the trace's signal the error is about, or -1
    std::vector<bool> isBit;         // by signal: the variable it names is a bit
    std::vector<ShownVariable> shown;  // the asked-for variables the program has: each frame's values
    std::vector<RunFrame> frames;    // one per trace row, up to a fault
    int32_t differingCycles = 0;     // rows whose traced values the replay does not reproduce
    int32_t firstDifference = -1;    // the first such cycle, and one signal that differs there
    std::string differingSignal;
    bool faulted = false;            // a run-time fault ended the replay
    SimFault fault;
};

// Replays the trace on a compilation whose I/O list and intermediate code have been
// generated. `shown` are the variables whose values each frame keeps. A signal the program
// does not know, or a '$' name, makes an error (with the nearest known name).
Replay ReplayTrace(const Compilation &c, const Trace &trace, const std::vector<ShownVariable> &shown);
