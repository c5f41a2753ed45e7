// varnel io: the I/O list exactly as the compiler builds it (its order, names, types and
// pins), with the port and bit of each pin from the catalogue record the file's MICRO=
// names, as an aligned table, CSV or JSON; with --xref, every use of each name.
#pragma once

#include <string>

struct IoViewOptions {
    std::string format = "text";  // text, csv or json
    bool xref = false;
    bool modbus = false;  // --modbus: the Modbus address map instead (check/modbus_view.h)
    int errorLimit = 20;  // errors printed before it stops; 0: no limit
};

// The whole subcommand; its exit status.
int RunIoView(const std::string &path, const IoViewOptions &options);
