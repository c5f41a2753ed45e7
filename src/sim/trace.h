// Trace writers (docs/stimulus.md): the CSV trace, a row of values per cycle, and the VCD
// value change dump that waveform viewers such as GTKWave read. Both take the signals (names
// resolved to the machine's variables) once, and write through a buffer, so a row costs a
// few integer conversions.
#pragma once

#include "base/textout.h"
#include "sim/sim.h"
#include "trace/trace.h"

#include <cstdint>
#include <string>
#include <vector>

// The signals of a comma-separated list of names ("" gives the I/O list), or false with
// *error naming the first unknown name (and the nearest known one) or a '$' name.
bool SelectSignals(const SimProgram &program, const std::string &list,
                   std::vector<SimSignal> *signals, std::string *error);

// The trace's header (trace/trace.h): "cycle,A,B,...\n"
void PutCsvHeader(TextOut &out, const std::vector<SimSignal> &signals);
// "N,a,b,...\n": the cycle and the signals' values now.
void PutCsvRow(TextOut &out, const SimMachine &m, int32_t cycle,
               const std::vector<SimSignal> &signals);

// The state of a dump being written; the text goes to the TextOut each call is given.
struct VcdTrace {
    std::vector<SimSignal> signals;
    std::vector<std::string> codes;  // each signal's identifier code in the dump
    std::vector<int32_t> last;       // each signal's value as last written
    int32_t cycles = 0;              // cycles written
};

// The dump's header: the timescale, one scope named scopeName, one variable per signal.
void StartVcd(VcdTrace &vcd, TextOut &out, const std::vector<SimSignal> &signals,
              const std::string &scopeName);
// The values after cycle `cycle`: all of them for the first cycle, the changes after.
void PutVcdCycle(VcdTrace &vcd, TextOut &out, const SimMachine &m, int32_t cycle);
// The time stamp of the end of the last cycle written.
void FinishVcd(VcdTrace &vcd, TextOut &out);

// The project's name for the dump's scope: the file name without folder and ".ld", with
// every character other than a letter, a digit or '_' made '_'.
std::string ScopeNameOf(const std::string &projectPath);
