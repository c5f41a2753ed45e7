// The reader's places of elements and blocks: where each record stood in the project file
// and what the reader saw there beyond the payload, kept packed in a few bytes a record and
// unpacked only when a report or a tool asks for a record's place.
#pragma once

#include "base/diagnostics.h"
#include "base/memory.h"
#include "model/kinds.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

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
// The place of a record the reader read, or all zero.
const ElementPlace &PlaceOf(const PlaceTable &t, const void *record);

// A walk that asks for the places of records in the order the reader made them, as the
// tools' walks through the program leaf by leaf do: each lookup first reads the few entries
// after the last one found, in order, and asks the index only when the record is not among
// them. A walk over a million leaves then never builds the index, whose random reads grow
// faster than the program. For a table where each record has one place, as the reader's
// (which forgets a record's place before it releases the record): of a record given a second
// place through NewPlace, the walk may find the first.
struct PlaceCursor {
    size_t next = 0;  // the entry after the last one found
};
constexpr size_t PLACE_CURSOR_REACH = 64;  // entries read before the index is asked
const ElementPlace &PlaceInOrder(const PlaceTable &t, PlaceCursor &cursor, const void *record);
