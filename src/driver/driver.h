// The driver: the banner, the command line, the three stages in order (load, I/O list,
// compile) with their progress texts, and the exit status. main() only calls RunDriver.
#pragma once

// The banner printed at the start of every run, lines separated by "\r\n", no final line end.
extern const char Banner[];

// Compile stage: forces the target and cycle time, generates the intermediate code, refuses
// UART and PWM use, writes the C file at CurrentCompileFile. True when the file was written.
bool CompileProgram();

// The whole run; returns the process exit status (0, -1, or 1 on an internal error).
int RunDriver(int argc, char **argv);
