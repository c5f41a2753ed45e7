// The I/O list: every name the program uses, typed by the element that uses it, with pins
// carried over from the remembered assignments, sorted by type, pin presence and name.
#pragma once

#include "base/names.h"
#include "model/circuit.h"

#include <string>
#include <vector>

struct Diagnostics;
struct PlaceTable;

constexpr int MAX_IO_SEEN_PREVIOUSLY = 512;
constexpr int IO_SEEN_PREVIOUSLY_KEPT = 256;  // more than this at a rebuild: all forgotten

// The remembered names, types and pins (from the project file's IO LIST and earlier lists).
struct RememberedIo {
    IoEntry entries[MAX_IO_SEEN_PREVIOUSLY];
    int32_t count;
};

// A hash index over the names of the program's list, so a name is found without comparing
// it with every entry. It covers entries[0 .. count); AppendIo rebuilds it whenever the
// list's count differs (a rebuild empties the list; a load or a test may reset it), and
// GenerateIoList drops it once it sorts the entries.
// Each slot keeps part of its name's hash, so a probe rarely compares texts.
constexpr int IO_INDEX_SLOTS = 2 * MAX_IO;  // a power of two, at most half full
struct IoIndexSlot {
    int16_t entry;  // entry index + 1; 0 is a free slot
    uint16_t tag;   // the upper half of the name's 32-bit hash
};
struct IoListIndex {
    IoIndexSlot slots[IO_INDEX_SLOTS];
    int32_t count;  // entries covered; -1 when it covers none
};

// Result of GenerateIoList when a contact's name gives it no type; the report is kept.
constexpr int IO_LIST_REFUSED = -2;

// The records one build of the list reads and writes, lent by the compilation that holds
// them (IoListOf).
// The names a full list left out, each once, in the order the builder met them: ids 1, 2, ...
// of a table of names (a big program leaves out hundreds of thousands). Only a tool asks for
// them: the compiler's list drops them without a word, and pays nothing for it.
struct IoListLeftOut {
    NameTable names;
};
inline size_t LeftOutCount(const IoListLeftOut &l) { return l.names.starts.empty() ? 0 : NameCount(l.names) - 1; }
// The first name left out; LeftOutCount must not be 0.
inline const char *FirstLeftOut(const IoListLeftOut &l) { return NameText(l.names, 1); }

struct IoListBuild {
    LadderProgram &prog;       // its rungs are read, its list rebuilt
    RememberedIo &seen;
    IoListIndex &index;
    Diagnostics &diag;         // a refusal is reported here
    const PlaceTable &places;  // the reader's places: where a refused leaf stands
    IoListLeftOut *leftOut = nullptr;  // when set, the names the full list left out
};

// Rebuilds the program's list from its rungs. Returns the new index of the entry that was at
// which (or -1 when which is negative or the name is gone), or IO_LIST_REFUSED.
int GenerateIoList(const IoListBuild &b, int which);
// Adds the names of one circuit slot, recursing through circuits. False after a refusal.
bool ExtractNamesFromCircuit(const IoListBuild &b, int32_t kind, const void *element);
// Adds a name to the list (the index kept over its entries), or gives a general variable the
// specific type.
// False when the list is full and the name is not in it: the name is left out.
bool AppendIo(IoList &io, IoListIndex &index, const char *name, IoType type);
void AppendIoSeenPreviously(RememberedIo &seen, const char *name, IoType type, int32_t pin);
// The word for a type in varnel io's listings and their JSON ("input", "ton", ...).
const char *IoTypeWord(IoType type);
// Sort order of the list, for qsort: type, then entries with a pin, then name.
int CompareIo(const void *a, const void *b);
