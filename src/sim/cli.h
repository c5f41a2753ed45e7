// What the sim, test and step subcommands share: loading a project into a simulator program,
// the peripheral files (UART input and transcript, EEPROM image), and the located reports of
// stimulus errors and run-time faults.
#pragma once

#include "base/tempfile.h"
#include "sim/sim.h"
#include "sim/stimulus.h"
#include "tool/outputs.h"
#include "tool/project.h"

#include <cstdio>
#include <string>

struct SimProject {
    ToolProject project;
    SimProgram program;
};

// Loads the project, generates its code without the C target's refusals and builds the
// machine's program. Reports go to standard error; TOOL_OK or TOOL_BAD_INPUT.
int LoadSimProject(const std::string &path, const SimOptions &options, SimProject *p);

// Opens the stimulus at path for a run. A regular file is read through once first, so that
// an error in any row stops the run before it starts, and *lastCycle is the last cycle its
// rows need (a row's, or a window's end; -1 with no rows); from a pipe the rows come as the
// run reads them and *lastCycle is -1. False after the error's report (its message in *error).
// With scan, the file's tests and the last cycle each test's rows need (-1: none; nothing
// from a pipe).
struct StimulusScan {
    std::vector<StimulusTest> tests;
    std::vector<int32_t> lastByTest;
};
bool OpenRunStimulus(const std::string &path, const SimProgram &program, Stimulus *stimulus, int32_t *lastCycle,
                     LocatedError *error, StimulusScan *scan = nullptr);

// "FILE:LINE:COL: error: text" with the stimulus line and a caret under the cell, on f.
void PrintStimulusError(const Stimulus &stimulus, const LocatedError &error, FILE *f = stderr);
// The same, under the line given (the line's text as read, when the stimulus has read on).
void PrintStimulusErrorUnder(const Stimulus &stimulus, const LocatedError &error, const std::string &line,
                             FILE *f = stderr);
// The fault at the element's place in the project file.
void PrintFault(const SimProject &p, const SimFault &fault);

// The peripheral files of a run; an empty name is no file.
struct PeripheralFiles {
    std::string uartIn;   // bytes for the UART receiver, before any of the stimulus's
    std::string uartOut;  // the bytes the UART sends, written raw; "" prints a line per byte
    std::string eeprom;   // the persistent store's image, read at the start, written at the end
};

// Opens the UART input, which the receiver reads a byte at a time as it takes them, and loads
// the EEPROM image (all 0xFF when the file does not exist). False after a report on standard
// error.
bool OpenPeripherals(SimMachine &m, const PeripheralFiles &files);
// Closes the UART input; false after a report when reading it failed.
bool ClosePeripherals(SimMachine &m, const PeripheralFiles &files);
// Writes the EEPROM image back; false after a report.
bool SaveEeprom(const SimMachine &m, const PeripheralFiles &files);

namespace CLI {
class App;
}
// The files of the peripheral options, read and written.
std::vector<NamedFile> PeripheralInputs(const PeripheralFiles &files);
std::vector<NamedFile> PeripheralOutputs(const PeripheralFiles &files);

// --uart-in, --uart-out and --eeprom.
void AddPeripheralOptions(CLI::App *cmd, PeripheralFiles &files);

// Where the bytes the UART sent go: a file, or lines on standard output.
struct UartTranscript {
    StreamedFile file;        // the --uart-out file, put in place whole at the close; f null when none
    bool asComments = false;  // the lines share standard output with a CSV trace
};
bool OpenTranscript(UartTranscript &t, const PeripheralFiles &files, bool traceOnStdout);
// Writes and forgets the bytes the machine sent.
void DrainUart(SimMachine &m, UartTranscript &t);
bool CloseTranscript(UartTranscript &t);
// "uart: cycle 3: 65 'A'"; a byte outside ' ' to '~' has no character part.
std::string UartLine(const SimUartByte &b);

// A value as "1", "-5".
std::string ValueText(int32_t value);
