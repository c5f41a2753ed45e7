// The compilation record's life: a new one holds the empty program; its end releases the
// program's records.
#include "compilation/compilation.h"

Compilation::Compilation() { ResetNames(code.names); }

// A program holding a record of no known kind (which only a fault can make) is left as it is:
// a destructor must not throw.
Compilation::~Compilation() {
    try {
        FreeEntireProgram(prog);
    } catch (const InternalFailure &) {
    }
}

const ElementPlace &PlaceOf(const Compilation &c, const void *record) {
    static const ElementPlace none = {};
    const ElementPlace *place = FindPlace(c.places, record);
    return place ? *place : none;
}

// ---------------------------------------------------------------------------------------
// The table of places

static PlacedRecord &Entry(const PlaceTable &t, size_t index) {
    return t.chunks[index / PLACE_CHUNK][index % PLACE_CHUNK];
}

// Records are allocated at least 16 bytes apart; the multiplier spreads their addresses.
static uint64_t HashRecord(const void *record) {
    return (uintptr_t(record) >> 4) * 0x9E3779B97F4A7C15u;
}

// The high half of the hash picks the slot, the low half is the tag.
static uint32_t TagOf(uint64_t hash) { return uint32_t(hash); }

// The slot that indexes the record's place, or the free slot where it belongs.
static size_t SlotOf(const PlaceTable &t, const void *record, uint64_t hash) {
    size_t mask = t.slots.size() - 1;
    for (size_t i = size_t(hash >> 32) & mask;; i = (i + 1) & mask) {
        const PlaceSlot &slot = t.slots[i];
        if (slot.index == 0) return i;
        if (slot.tag == TagOf(hash) && Entry(t, slot.index - 1).record == record) return i;
    }
}

// Extends the index over the places made since it was last extended, keeping it at most half
// full (a larger table is indexed afresh). A later place for a record replaces an earlier one.
static void Index(const PlaceTable &t) {
    if (t.indexed == t.count) return;
    if (2 * t.count > t.slots.size()) {
        size_t size = 1024;
        while (size < 2 * t.count) size *= 2;
        t.slots.assign(size, PlaceSlot{});
        t.indexed = 0;
    }
    for (; t.indexed < t.count; t.indexed++) {
        const void *record = Entry(t, t.indexed).record;
        if (!record) continue;
        uint64_t hash = HashRecord(record);
        t.slots[SlotOf(t, record, hash)] = {uint32_t(t.indexed + 1), TagOf(hash)};
    }
}

ElementPlace &NewPlace(PlaceTable &t, const void *record) {
    if (t.count == t.chunks.size() * PLACE_CHUNK) t.chunks.emplace_back(new PlacedRecord[PLACE_CHUNK]());
    PlacedRecord &entry = Entry(t, t.count++);
    entry.record = record;
    return entry.place;
}

// The index of the record's place, plus one; 0 when it has none.
static uint32_t Lookup(const PlaceTable &t, const void *record) {
    Index(t);
    if (t.slots.empty() || !record) return 0;
    return t.slots[SlotOf(t, record, HashRecord(record))].index;
}

void ForgetPlace(PlaceTable &t, const void *record) {
    uint32_t index = Lookup(t, record);
    if (!index) return;
    PlacedRecord &entry = Entry(t, index - 1);
    entry.record = nullptr;
    entry.place = {};
}

const ElementPlace *FindPlace(const PlaceTable &t, const void *record) {
    uint32_t index = Lookup(t, record);
    return index ? &Entry(t, index - 1).place : nullptr;
}

void ClearPlaces(PlaceTable &t) {
    t.chunks.clear();
    t.count = 0;
    t.slots.clear();
    t.indexed = 0;
}
