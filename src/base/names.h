// A table of names: every distinct text once, each with an id in the order of first use. The
// compilation keeps its names in one (the rung compiler interns every operand, the back ends
// and the tools read them by id), and any stage that must tell hundreds of thousands of names
// apart uses one rather than a set of strings.
#pragma once

#include "base/bytes.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// A name's index in its table; 0 is the empty name (and an absent operand).
typedef int32_t NameId;

// Every distinct name of the table, once: the texts side by side in one block of
// characters, so a table of a hundred thousand names is a few allocations. Lookup is an
// open-addressing hash table; each slot keeps part of its name's hash, so a probe rarely has
// to compare texts, and where its text is, so a lookup reads the slot and then the text (its
// id stands just before it), not a third place.
struct NameSlot {
    uint32_t start;  // where the text begins in chars; 0: a free slot
    uint32_t tag;    // the name's hash, cut to 32 bits
};
constexpr size_t NAME_ID_BYTES = sizeof(NameId);
struct NameTable {
    std::vector<char> chars;       // in id order, each name's id, its text, a NUL; id 0 is ""
    std::vector<uint32_t> starts;  // by id: where the text begins in chars
    std::vector<NameSlot> slots;   // a power of two, at most three quarters in use
};

// A text holds no NUL: names are C strings.
NameId InternName(NameTable &t, std::string_view text);
// The id of a name already in the table, or -1.
NameId FindName(const NameTable &t, std::string_view text);
// A name's text; the pointer is good until the next name is interned.
inline const char *NameText(const NameTable &t, NameId id) { return &t.chars[t.starts[size_t(id)]]; }
inline size_t NameLength(const NameTable &t, NameId id) {
    size_t end = size_t(id) + 1 < t.starts.size() ? t.starts[size_t(id) + 1] - NAME_ID_BYTES
                                                  : t.chars.size();
    return end - t.starts[size_t(id)] - 1;
}
// Asks the processor to fetch what NameText and NameLength will read for a name, for a walk
// that reads names in no order of the table (the C back end, millions of operands): first
// the name's entry, then, a few steps later, its text. Only a hint: nothing is read.
inline void PrefetchNameEntry(const NameTable &t, NameId id) { PrefetchForRead(&t.starts[size_t(id)]); }
inline void PrefetchNameText(const NameTable &t, NameId id) { PrefetchForRead(&t.chars[t.starts[size_t(id)]]); }
// The number of ids in use, the empty name's included.
inline size_t NameCount(const NameTable &t) { return t.starts.size(); }
// Sorts ids of the table in the order of their texts (strcmp's, std::string's). A big
// program's hundreds of thousands of names sort by their first sixteen bytes as numbers, and
// only names that begin alike are compared as texts.
void SortByText(const NameTable &t, std::vector<NameId> &ids);
// Empties the table but for the empty name.
void ResetNames(NameTable &t);
// Makes room, in an empty table, for about `names` names of `chars` characters in all, so a
// big program's table is not copied again and again as it grows. Room for texts that is never
// used is never touched; the hash table is sized for the names at once.
void ReserveNames(NameTable &t, size_t names, size_t chars);
