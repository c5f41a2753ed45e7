// The run view's power: a trace replayed through the program's intermediate code, one scan
// per trace row, recording every node-state operation, so each element's power and each
// shown variable's value is known at every cycle of the trace.
//
// How a cycle is replayed: all variables are 0 before the first row. Before the scan of a
// row, each traced digital input takes the row's value (what the program read in that
// cycle), and every other traced variable takes the value of the row before (its value
// when the cycle began), so the replay follows the recorded run even where the run's
// stimulus wrote or forced variables; variables the trace does not hold (the compiler's own
// bits, untraced names) carry over from the replay's own previous scan. An analog input's
// reading is the row's value. The serial port receives nothing and is never busy, and the
// persistent store is never busy. After each scan the traced variables are compared with
// the row: the cycles that differ are counted (forces during the scan, peripherals), and
// reported so the user knows where the power shown is the replay's.
#pragma once

#include "draw/run.h"
#include "draw/trace.h"

#include <string>
#include <vector>

struct Compilation;

struct ReplayVariable {
    std::string name;
    bool isBit;
};

struct Replay {
    std::vector<RunFrame> frames;    // one per trace row, up to a fault
    int32_t differingCycles = 0;     // rows whose traced values the replay does not reproduce
    int32_t firstDifference = -1;    // the first such cycle, and one signal that differs there
    std::string differingSignal;
    int32_t faultCycle = -1;         // the cycle of a division by zero that ended the replay
};

// Whether the trace's signal is a bit: by the type of its I/O-list entry, as `varnel sim`
// types a name; names the list does not hold are integers.
bool SignalIsBit(const Compilation &c, const std::string &signal);
// The trace's signals the program does not know; the replay needs none of them unknown.
std::vector<std::string> UnknownSignals(const Compilation &c, const Trace &trace);

// Replays the trace on a compilation whose intermediate code has been generated. `shown`
// are the variables whose values each frame keeps; `leaves` and `rungs` size the frames.
Replay ReplayTrace(const Compilation &c, const Trace &trace, const std::vector<ReplayVariable> &shown,
                   int32_t leaves, int32_t rungs);
