// The driver: the banner, the command line, the three stages in order (load, I/O list,
// compile) with their progress texts, and the exit status. main() only calls RunDriver.
#pragma once

#include <cstdio>

struct Compilation;

// The banner printed at the start of every run, lines separated by "\r\n", no final line end.
extern const char Banner[];

// The whole run, everything printed on console; returns the process exit status (0, -1, or 1
// after an internal error or when memory ran out).
int RunDriver(int argc, char **argv, FILE *console);
// The same run on a fresh compilation that the caller provides and releases (or not).
int RunDriverOn(Compilation &c, int argc, char **argv, FILE *console);
