// The compilation record: everything one run of the stages reads and writes, in one place,
// so a process can load and compile any number of projects, in turn or side by side, and
// each gets exactly what a fresh process would. Every stage takes it explicitly; the
// catalogue of targets is the only data the stages share, and it is constant.
#pragma once

#include "base/diagnostics.h"
#include "intcode/intcode.h"
#include "iolist/iolist.h"
#include "model/circuit.h"
#include "model/kinds.h"
#include "targets/mcutable.h"

#include <string>
#include <unordered_map>
#include <vector>

// Counters of the fresh internal names, one per generator.
struct GenSymCounters {
    int32_t parThis;
    int32_t parOut;
    int32_t oneShot;
    int32_t formattedString;
};

// The back end's record of the C file being written.
struct CFileState {
    std::vector<std::string> identifiers[2];  // by name id: as a bit, as an integer; "" = not built
    std::vector<uint8_t> declared;            // by name id: 1 declared as a bit, 2 as an integer
};

// Where the reader found an element or a block.
struct ElementPlace {
    SourcePlace at;                      // the keyword; a block's opening line
    SourcePlace operands[MAX_OPERANDS];  // each operand's first character
    SourcePlace end;                     // a block's END line
};

struct Compilation {
    Diagnostics diag;
    LadderProgram prog = {};
    RememberedIo ioSeenPreviously = {};  // the IO LIST's pins and earlier lists' entries
    IoListIndex ioIndex = {};            // the names of prog.io, hashed
    McuInfo target = {};                 // the target the compile stage forces
    int32_t cycleTime = 0;               // the cycle the timers are converted with, microseconds
    IntCode code;
    GenSymCounters genSym = {};
    int32_t nextLeaf = 0;                // the rung compiler's number for the next leaf
    uint16_t eepromAddrFree = 0;         // next persistent-storage address, two bytes a slot
    CFileState cFile;
    // The reader's places of elements and blocks, by record; empty for a program built in
    // memory.
    std::unordered_map<const void *, ElementPlace> places;

    Compilation();
    ~Compilation();
    Compilation(const Compilation &) = delete;
    Compilation &operator=(const Compilation &) = delete;
};

// The place of a record the reader read, or all zero.
ElementPlace PlaceOf(const Compilation &c, const void *record);
