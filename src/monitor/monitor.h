// varnel monitor: watch, write and force a running controller over Modbus TCP or RTU by the
// project's address map (docs/modbus.md).
#pragma once

#include <string>
#include <vector>

struct MonitorOptions {
    std::string project;
    std::string tcp;             // --tcp HOST:PORT
    std::string rtu;             // --rtu DEVICE
    int baud = 9600;             // --baud B (RTU)
    int slave = 1;               // --slave N
    std::vector<std::string> watch;  // --watch A,B: the names shown (all of the I/O list's by default)
    std::vector<std::string> set, force, release;  // NAME=V, NAME=V, NAME|all
    std::string record;          // --record FILE.csv
    bool once = false;           // one snapshot, then exit
    double seconds = 0;          // --seconds S: then exit (0: until Ctrl-C)
    int intervalMs = 200;        // --interval MS between polls
};

// The whole subcommand; its exit status.
int RunMonitor(const MonitorOptions &options);
