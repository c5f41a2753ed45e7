// The compilation record: everything one run of the stages reads and writes, in one place,
// so a process can load and compile any number of projects, in turn or side by side, and
// each gets exactly what a fresh process would. Every stage takes it explicitly; the
// catalogue of targets is the only data the stages share, and it is constant.
#pragma once

#include "base/diagnostics.h"
#include "base/memory.h"
#include "intcode/intcode.h"
#include "iolist/iolist.h"
#include "model/circuit.h"
#include "model/kinds.h"
#include "targets/mcutable.h"

#include <cstdint>
#include <string>
#include <memory>
#include <vector>

// Counters of the fresh internal names, one per generator.
struct GenSymCounters {
    int32_t parThis;
    int32_t parOut;
    int32_t oneShot;
    int32_t formattedString;
};

// The ids of the names the rung compiler asks for again and again (the blocks' comments, the
// master-control bit, the rung's and the scratch bits), each taken where it is first used,
// so ids keep the order of first use; 0 until then. They live in the compilation, as the
// ids belong to its table of names, and are forgotten with it.
struct FixedNameIds {
    NameId startSeries, finishSeries, startParallel, finishParallel;
    NameId mcr, rungTop, scratch, scratch2;
};

// The back end's record of the C file being written.
struct CFileState {
    std::vector<std::string> identifiers[2];  // by name id: as a bit, as an integer; "" = not built
    // Two bits a name id, 32 names a word: 1 declared as a bit, 2 as an integer. A walk
    // over millions of operands tests it, so it is kept small enough to stay in the cache.
    std::vector<uint64_t> declared;
};

// A number the element line holds past its operands (a table value, a string's code): where
// it stands and its value as read, before it is cut to the payload's width.
struct ValuePlace {
    int32_t column;
    int32_t number;
};

// Where the reader found an element or a block, and what it saw there beyond the payload.
struct ElementPlace {
    SourcePlace at;                      // the keyword; a block's opening line
    SourcePlace operands[MAX_OPERANDS];  // each operand's first character
    int32_t operandEnds[MAX_OPERANDS];   // the column after each operand's last character read
    int32_t numbers[MAX_OPERANDS];       // each number operand as read, before a flag is cut
    SourcePlace rest;                    // the first word after all the element reads; 0: none
    std::vector<ValuePlace> values;      // table values and string codes, in line order
    SourcePlace end;                     // a block's END line
};

// The reader's places of elements and blocks, by record. A big program has hundreds of
// thousands of records and its places are looked up only to report a failure, so the reader
// keeps each place packed in a few bytes (KeepPlace): a place is unpacked into a whole
// ElementPlace only when it is looked up, and stays where it was unpacked. The entries stand
// in chunks that never move, in the order the places were made, and an open-addressing hash
// table over the records' addresses indexes them. The index is built at the first lookup and
// extended at later ones, so on the way to a C file the compiler never pays for it.
constexpr size_t PLACE_CHUNK = 1024;  // entries per chunk: 16 KB, so a small program touches little
// Bytes per chunk of packed places: a big program's places are never copied to grow.
constexpr size_t PACKED_CHUNK = 64 * 1024;

struct PlacedRecord {
    const void *record;  // null once the record's place is forgotten
    uint32_t packed;     // where the packed place begins; NO_PACKED_PLACE: none
    int32_t line;        // the place's line
};
constexpr uint32_t NO_PACKED_PLACE = UINT32_MAX;

// An unpacked place, or one made whole by NewPlace.
struct UnpackedPlace {
    bool ready;
    ElementPlace place;
};

// A slot of the index: which place, and part of its record's hash, so that a probe rarely
// has to look at a place it passes.
struct PlaceSlot {
    uint32_t index;  // place index + 1; 0: a free slot
    uint32_t tag;
};

struct PlaceTable {
    RecordArena room;                     // the chunks of entries and of packed places
    std::vector<PlacedRecord *> chunks;   // PLACE_CHUNK entries each
    size_t count = 0;                                     // places made, forgotten ones too
    // The packed places, one after another, by position: position p is in chunk
    // p / PACKED_CHUNK. A place never straddles two chunks; one larger than a chunk has a block
    // of its own that the chunks after it (left empty) stand for.
    std::vector<uint8_t *> packed;
    std::vector<std::unique_ptr<uint8_t[]>> oversize;  // blocks of places too large for the arena
    size_t packedEnd = 0;                              // the position of the next packed place
    mutable std::vector<std::unique_ptr<UnpackedPlace[]>> unpacked;  // by chunk, made when needed
    mutable std::vector<PlaceSlot> slots;  // the index: a power of two, at most half in use
    mutable size_t indexed = 0;            // places the index covers, from the first
};

// A new place for a record, all zero, to be filled in through the reference; the record's
// earlier place, if any, is not found again.
ElementPlace &NewPlace(PlaceTable &t, const void *record);
// A place for a record, all zero until KeepPlace gives it; the number to give it by. The
// reader opens a block's place before it has read the block's END line.
size_t ReservePlace(PlaceTable &t, const void *record);
// The reserved place's content, packed.
void KeepPlace(PlaceTable &t, size_t index, const ElementPlace &place);
// Drops a record's place, before the record is released: a later record at the same
// address must not find it.
void ForgetPlace(PlaceTable &t, const void *record);
// The place kept for a record, or null. The place stays where it is until the table is
// cleared.
const ElementPlace *FindPlace(const PlaceTable &t, const void *record);
void ClearPlaces(PlaceTable &t);

// A header line the reader acted on, or ignored although it is not blank.
enum HeaderLineKind : uint8_t {
    HL_SETTING,      // CRYSTAL=, CYCLE= or BAUD= with a number
    HL_COMPILED,     // COMPILED=
    HL_MICRO,        // MICRO=
    HL_IO_LIST,      // the line IO LIST that opens a block
    HL_IO_LIST_END,  // the END line of an IO LIST block
    HL_PROGRAM,      // the PROGRAM line
    HL_IGNORED,      // any other line with text on it
};

struct HeaderLine {
    HeaderLineKind kind;
    const char *key;    // HL_SETTING: "CRYSTAL=", "CYCLE=" or "BAUD="; otherwise null
    SourcePlace at;     // the line's first character
    SourcePlace value;  // the setting's number or name, after its "="; 0 when none
    int32_t number;     // HL_SETTING: the number read
};

// A line inside an IO LIST block (not its END line).
struct IoListLine {
    SourcePlace at;      // the name: the line's first word
    SourcePlace pin;     // the pin number; 0 when the line is no assignment
    std::string name;
    int32_t pinNumber;
    bool assignment;     // of the form "name at pin"; other lines are ignored
    bool piece;          // the rest of a line longer than the IO LIST buffer
};

// Why the reader refused a file (or, recovering, a line of it), for tools that say more than
// the fixed format-error report.
enum LoadFaultKind : uint8_t {
    LF_REFUSED,             // a rule or limit with a report of its own: word holds its text
    LF_NO_PROGRAM,          // the file ends before a line that is exactly PROGRAM
    LF_IO_LIST_UNCLOSED,    // the file ends inside the IO LIST block opened at `opened`
    LF_NOT_RUNG,            // a line between rungs that is not exactly RUNG; word may be empty
    LF_UNCLOSED_BLOCK,      // the file ends inside the block opened at `opened`
    LF_RUNG_IN_BLOCK,       // a RUNG line inside the block opened at `opened`
    LF_UNKNOWN_LINE,        // a line in a block that is no element, block or END
    LF_BAD_OPERANDS,        // a keyword whose operand `operand` is missing or no number
    LF_WRONG_NESTING,       // SERIES in a series block or PARALLEL in a parallel one
    LF_TEXT_AFTER_KEYWORD,  // END, SERIES or PARALLEL with something after it
    LF_BLANK_LINE,          // an empty line inside a block
    LF_BLOCK_FULL,          // a 16th item in the block opened at `opened`
};

struct LoadFault {
    LoadFaultKind kind;
    SourcePlace place;       // the offending word, or where the reader stopped
    std::string word;        // the offending word (LF_REFUSED: the report's text)
    SourcePlace opened;      // the block or IO LIST concerned: its opening keyword
    ElementKind block;       // the block concerned (LF_BAD_OPERANDS: the element's kind)
    bool rung;               // the block concerned is a rung
    int32_t operand;         // LF_BAD_OPERANDS: the first operand that is missing or wrong
    const char *suggestion;  // LF_UNKNOWN_LINE: the nearest keyword, or null
    bool lineEnded;          // the line had its line end
    bool piece;              // the line is the rest of a line longer than the reader's buffer
};

struct Compilation {
    Diagnostics diag;
    LadderProgram prog = {};
    RecordArena records;                 // the room of the records the reader made, until the next load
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

    Compilation();
    ~Compilation();
    Compilation(const Compilation &) = delete;
    Compilation &operator=(const Compilation &) = delete;
};

// The place of a record the reader read, or all zero.
const ElementPlace &PlaceOf(const Compilation &c, const void *record);
