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
    std::vector<std::string> missingInputs;  // the program's inputs the trace has no column for
    std::vector<bool> isBit;         // by signal: the variable it names is a bit
    std::vector<ShownVariable> shown;  // the asked-for variables the program has: each frame's values
    std::vector<RunFrame> frames;    // one per trace row kept, up to a fault
    int32_t differingCycles = 0;     // rows whose traced values the replay does not reproduce
    int32_t firstDifference = -1;    // the first such cycle, and one signal that differs there
    std::string differingSignal;
    std::string differingCause;      // what can give that signal a value the replay cannot know
    bool faulted = false;            // a run-time fault ended the replay
    SimFault fault;
};

// A replay under way, fed one row of the trace at a time.
struct ReplayState {
    SimProgram program;
    SimMachine m;
    std::vector<SimVar> vars;     // by signal of the trace
    std::vector<SimVar> values;   // by shown variable
    std::vector<int32_t> before;  // the row before, or all 0 before the first
};

// Checks the trace's signals on a compilation whose I/O list and intermediate code have been
// generated: a signal the program does not know or a '$' name makes an error (with the
// nearest known name), and so do inputs of the program that the trace has no column for
// (missingInputs), since the replay could not know their levels. False with r.error.
bool StartReplay(const Compilation &c, const std::vector<std::string> &signals,
                 const std::vector<ShownVariable> &shown, ReplayState &state, Replay &r);
// Replays the next row; its frame goes to r.frames when `keep`. False when a run-time fault
// ended the replay.
bool ReplayRow(ReplayState &state, int32_t cycle, const std::vector<int32_t> &row, bool keep,
               const std::vector<std::string> &signals, Replay &r);

// Replays a whole trace, keeping every frame.
Replay ReplayTrace(const Compilation &c, const Trace &trace, const std::vector<ShownVariable> &shown);
