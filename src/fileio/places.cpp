// The table of places: entries in chunks that never move, each place packed into a run of
// small numbers, and an open-addressing index over the records' addresses that is built at
// the first lookup.
#include "fileio/places.h"

#include <algorithm>
#include <new>

static PlacedRecord &Entry(const PlaceTable &t, size_t index) {
    return t.chunks[index / PLACE_CHUNK][index % PLACE_CHUNK];
}

// The whole place of an entry, made when first needed.
static UnpackedPlace &Unpacked(const PlaceTable &t, size_t index) {
    size_t chunk = index / PLACE_CHUNK;
    if (t.unpacked.size() <= chunk) t.unpacked.resize(chunk + 1);
    if (!t.unpacked[chunk]) t.unpacked[chunk].reset(new UnpackedPlace[PLACE_CHUNK]());
    return t.unpacked[chunk][index % PLACE_CHUNK];
}

// ---------------------------------------------------------------------------------------
// Packing
//
// A packed place is a head byte and numbers of seven bits a byte (the high bit: more
// follow), signed ones folded so that small negative numbers stay short. Lines are kept as
// differences from the place's own line, which its entry holds, so most numbers take one
// byte. The head gives how many operands follow and which of the rest, the END line and the
// values are there.

enum : uint8_t {
    PH_OPERANDS = 0x07,  // operands packed: the leading ones up to the last with anything set
    PH_REST = 0x08,
    PH_END = 0x10,
    PH_VALUES = 0x20,
};

// Numbers are written through a pointer into room made beforehand: a place is packed for
// every element of the file.
constexpr size_t MAX_NUMBER_BYTES = 10;  // 64 bits, seven a byte

static uint8_t *PutNumber(uint8_t *out, int64_t n) {
    uint64_t u = (uint64_t(n) << 1) ^ uint64_t(n >> 63);
    while (u >= 0x80) {
        *out++ = uint8_t(u | 0x80);
        u >>= 7;
    }
    *out++ = uint8_t(u);
    return out;
}

static int64_t GetNumber(const uint8_t *&p) {
    uint64_t u = 0;
    for (int shift = 0;; shift += 7) {
        uint8_t b = *p++;
        u |= uint64_t(b & 0x7F) << shift;
        if (b < 0x80) break;
    }
    return int64_t(u >> 1) ^ -int64_t(u & 1);
}

static bool IsSet(SourcePlace p) { return p.line != 0 || p.column != 0; }

static uint8_t *PutPlace(uint8_t *out, SourcePlace p, int32_t line) {
    out = PutNumber(out, int64_t(p.line) - line);
    return PutNumber(out, p.column);
}

static SourcePlace GetPlace(const uint8_t *&p, int32_t line) {
    SourcePlace s;
    s.line = int32_t(GetNumber(p) + line);
    s.column = int32_t(GetNumber(p));
    return s;
}

// The most bytes a place can pack into.
static size_t MostPackedSize(const ElementPlace &place) {
    return (1 + (1 + 4 * MAX_OPERANDS + 2 + 2 + 1) + 2 * place.values.size()) * MAX_NUMBER_BYTES;
}

static uint8_t *Pack(uint8_t *out, const ElementPlace &place) {
    int operands = 0;
    for (int i = 0; i < MAX_OPERANDS; i++) {
        if (IsSet(place.operands[i]) || place.operandEnds[i] || place.numbers[i]) operands = i + 1;
    }
    uint8_t head = uint8_t(operands);
    if (IsSet(place.rest)) head |= PH_REST;
    if (IsSet(place.end)) head |= PH_END;
    if (!place.values.empty()) head |= PH_VALUES;
    int32_t line = place.at.line;
    *out++ = head;
    out = PutNumber(out, place.at.column);
    for (int i = 0; i < operands; i++) {
        out = PutPlace(out, place.operands[i], line);
        out = PutNumber(out, place.operandEnds[i]);
        out = PutNumber(out, place.numbers[i]);
    }
    if (head & PH_REST) out = PutPlace(out, place.rest, line);
    if (head & PH_END) out = PutPlace(out, place.end, line);
    if (head & PH_VALUES) out = PutNumber(out, int64_t(place.values.size()));
    for (const ValuePlace &v : place.values) out = PutNumber(PutNumber(out, v.column), v.number);
    return out;
}

static uint8_t *PackedAt(const PlaceTable &t, size_t position) {
    return t.packed[position / PACKED_CHUNK] + position % PACKED_CHUNK;
}

// Where a place of at most `most` bytes is packed: after the last one, or at the start of a
// new chunk when the last chunk has too little room left (a place larger than a chunk gets a
// block of its own, and the next place a new chunk).
static size_t PackedRoom(PlaceTable &t, size_t most) {
    size_t chunks = (most + PACKED_CHUNK - 1) / PACKED_CHUNK;
    size_t within = t.packedEnd % PACKED_CHUNK;
    bool fits = t.packedEnd < t.packed.size() * PACKED_CHUNK && within + most <= PACKED_CHUNK;
    if (fits) return t.packedEnd;
    t.packedEnd = t.packed.size() * PACKED_CHUNK;
    size_t size = chunks * PACKED_CHUNK;
    if (size <= ARENA_BLOCK) {
        t.packed.push_back(static_cast<uint8_t *>(ArenaAlloc(t.room, size)));
    } else {
        t.oversize.emplace_back(new uint8_t[size]);
        t.packed.push_back(t.oversize.back().get());
    }
    t.packed.resize(t.packed.size() + chunks - 1);
    return t.packedEnd;
}

static void Unpack(const uint8_t *p, int32_t line, ElementPlace &place) {
    uint8_t head = *p++;
    place.at = {line, int32_t(GetNumber(p))};
    for (int i = 0; i < (head & PH_OPERANDS); i++) {
        place.operands[i] = GetPlace(p, line);
        place.operandEnds[i] = int32_t(GetNumber(p));
        place.numbers[i] = int32_t(GetNumber(p));
    }
    if (head & PH_REST) place.rest = GetPlace(p, line);
    if (head & PH_END) place.end = GetPlace(p, line);
    if (head & PH_VALUES) {
        place.values.resize(size_t(GetNumber(p)));
        for (ValuePlace &v : place.values) {
            v.column = int32_t(GetNumber(p));
            v.number = int32_t(GetNumber(p));
        }
    }
}

// ---------------------------------------------------------------------------------------
// The index

// Records are allocated at least 8 bytes apart; the multiplier spreads their addresses.
static uint64_t HashRecord(const void *record) {
    return (uintptr_t(record) >> 3) * 0x9E3779B97F4A7C15u;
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

size_t ReservePlace(PlaceTable &t, const void *record) {
    if (t.count == t.chunks.size() * PLACE_CHUNK)
        t.chunks.push_back(static_cast<PlacedRecord *>(ArenaAlloc(t.room, PLACE_CHUNK * sizeof(PlacedRecord))));
    size_t index = t.count++;
    Entry(t, index) = {record, NO_PACKED_PLACE, 0};
    return index;
}

void KeepPlace(PlaceTable &t, size_t index, const ElementPlace &place) {
    PlacedRecord &entry = Entry(t, index);
    size_t most = MostPackedSize(place);
    size_t position = PackedRoom(t, most);
    if (position + most >= NO_PACKED_PLACE) throw std::bad_alloc();  // past what an entry can point to
    entry.packed = uint32_t(position);
    entry.line = place.at.line;
    size_t packedSize = size_t(Pack(PackedAt(t, position), place) - PackedAt(t, position));
    t.packedEnd = most > PACKED_CHUNK ? t.packed.size() * PACKED_CHUNK : position + packedSize;
    size_t chunk = index / PLACE_CHUNK;  // already unpacked, looked up while it was reserved
    if (chunk < t.unpacked.size() && t.unpacked[chunk]) Unpacked(t, index) = {true, place};
}

ElementPlace &NewPlace(PlaceTable &t, const void *record) {
    UnpackedPlace &whole = Unpacked(t, ReservePlace(t, record));
    whole.ready = true;
    return whole.place;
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
    Entry(t, index - 1) = {nullptr, NO_PACKED_PLACE, 0};
    size_t chunk = (index - 1) / PLACE_CHUNK;
    if (chunk < t.unpacked.size() && t.unpacked[chunk]) Unpacked(t, index - 1) = {};
}

// The place of an entry, unpacked when first asked for.
static const ElementPlace *PlaceAt(const PlaceTable &t, uint32_t index) {
    UnpackedPlace &whole = Unpacked(t, index - 1);
    const PlacedRecord &entry = Entry(t, index - 1);
    if (!whole.ready && entry.packed != NO_PACKED_PLACE) {
        Unpack(PackedAt(t, entry.packed), entry.line, whole.place);
        whole.ready = true;
    }
    return &whole.place;
}

const ElementPlace *FindPlace(const PlaceTable &t, const void *record) {
    uint32_t index = Lookup(t, record);
    return index ? PlaceAt(t, index) : nullptr;
}

void ClearPlaces(PlaceTable &t) {
    t.chunks.clear();
    t.count = 0;
    t.packed.clear();
    t.oversize.clear();
    ClearArena(t.room);
    t.packedEnd = 0;
    t.unpacked.clear();
    t.slots.clear();
    t.indexed = 0;
}

const ElementPlace &PlaceOf(const PlaceTable &t, const void *record) {
    static const ElementPlace none = {};
    const ElementPlace *place = FindPlace(t, record);
    return place ? *place : none;
}

const ElementPlace &PlaceInOrder(const PlaceTable &t, PlaceCursor &cursor, const void *record) {
    size_t end = std::min(t.count, cursor.next + PLACE_CURSOR_REACH);
    for (size_t i = cursor.next; i < end && record; i++) {
        if (Entry(t, i).record != record) continue;
        cursor.next = i + 1;
        return *PlaceAt(t, uint32_t(i + 1));
    }
    uint32_t index = Lookup(t, record);
    if (!index) return PlaceOf(t, nullptr);
    cursor.next = index;
    return *PlaceAt(t, index);
}
