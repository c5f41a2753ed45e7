// The compilation record: everything one run of the stages reads and writes, in one place,
// so a process can load and compile any number of projects, in turn or side by side, and
// each gets exactly what a fresh process would. Every stage takes it explicitly; the
// catalogue of targets is the only data the stages share, and it is constant. Each stage
// declares its own records in its own header; this one only gathers them.
#pragma once

#include "backend/ansic.h"
#include "base/diagnostics.h"
#include "base/memory.h"
#include "fileio/loadsave.h"
#include "fileio/places.h"
#include "intcode/intcode.h"
#include "iolist/iolist.h"
#include "model/circuit.h"
#include "rungs/rungs.h"
#include "targets/mcutable.h"

#include <cstdint>
#include <vector>

struct Compilation {
    Diagnostics diag;
    LadderProgram prog = {};
    RecordArena records;                 // the program's records and names, until the next load
    RememberedIo ioSeenPreviously = {};  // the IO LIST's pins and earlier lists' entries
    IoListIndex ioIndex = {};            // the names of prog.io, hashed
    McuInfo target = {};                 // the target the compile stage forces
    int32_t cycleTime = 0;               // the cycle the timers are converted with, microseconds
    IntCode code;
    GenSymCounters genSym = {};
    FixedNameIds fixedNames = {};        // reset with the intermediate code
    int32_t nextLeaf = 0;                // the rung compiler's number for the next leaf
    uint16_t eepromAddrFree = 0;         // next persistent-storage address, two bytes a slot
    CFileState cFile;
    // The reader's places of elements and blocks, by record; empty for a program built in
    // memory.
    PlaceTable places;
    std::vector<HeaderLine> headerLines;  // the reader's header lines, in file order
    std::vector<IoListLine> ioListLines;  // the lines inside IO LIST blocks, in file order
    std::vector<LoadFault> loadFaults;    // why the reader refused the file; several when it recovered
    ReadText readText;                    // the file's line ends and the text the program does not hold

    Compilation();
    Compilation(const Compilation &) = delete;
    Compilation &operator=(const Compilation &) = delete;
};

// The compilation's records the I/O list builder works on.
inline IoListBuild IoListOf(Compilation &c) {
    return {c.prog, c.ioSeenPreviously, c.ioIndex, c.diag, c.places};
}
