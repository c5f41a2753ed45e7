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
static size_t HashRecord(const void *record) {
    return size_t((uintptr_t(record) >> 4) * 0x9E3779B97F4A7C15u >> 32);
}

// The slot that indexes the record's place, or the free slot where it belongs.
static size_t SlotOf(const PlaceTable &t, const void *record) {
    size_t mask = t.slots.size() - 1;
    for (size_t i = HashRecord(record) & mask;; i = (i + 1) & mask) {
        uint32_t index = t.slots[i];
        if (index == 0 || Entry(t, index - 1).record == record) return i;
    }
}

// Keeps the table at most half full. Forgotten places keep their slots (their record is null,
// so nothing finds them) until the table grows and leaves them out.
static void Grow(PlaceTable &t) {
    std::vector<uint32_t> old = std::move(t.slots);
    t.slots.assign(old.empty() ? 1024 : old.size() * 2, 0);
    for (uint32_t index : old)
        if (index && Entry(t, index - 1).record) t.slots[SlotOf(t, Entry(t, index - 1).record)] = index;
}

ElementPlace &KeepPlace(PlaceTable &t, const void *record) {
    if (2 * (t.count + 1) > t.slots.size()) Grow(t);
    size_t slot = SlotOf(t, record);
    if (t.slots[slot]) return Entry(t, t.slots[slot] - 1).place;
    if (t.count == t.chunks.size() * PLACE_CHUNK) t.chunks.emplace_back(new PlacedRecord[PLACE_CHUNK]());
    PlacedRecord &entry = Entry(t, t.count);
    entry.record = record;
    t.slots[slot] = uint32_t(++t.count);
    return entry.place;
}

void ForgetPlace(PlaceTable &t, const void *record) {
    if (t.slots.empty()) return;
    uint32_t index = t.slots[SlotOf(t, record)];
    if (!index) return;
    PlacedRecord &entry = Entry(t, index - 1);
    entry.record = nullptr;
    entry.place = {};
}

const ElementPlace *FindPlace(const PlaceTable &t, const void *record) {
    if (t.slots.empty() || !record) return nullptr;
    uint32_t index = t.slots[SlotOf(t, record)];
    return index ? &Entry(t, index - 1).place : nullptr;
}

void ClearPlaces(PlaceTable &t) {
    t.chunks.clear();
    t.count = 0;
    t.slots.clear();
}
