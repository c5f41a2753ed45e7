// The table of names: texts side by side in one block, an open-addressing index over them.
#include "base/names.h"

#include <algorithm>
#include <cstring>

// Hashing the operands is a good part of the rung compiler's work (HashBytes). The hash only
// picks slots; ids come from the order of first use.
static uint64_t HashName(std::string_view text) { return HashBytes(text.data(), text.size()); }

// A slot's tag is the name's hash cut to 32 bits; it also picks the slot the search starts
// from, so the table grows without reading a text again.
static uint32_t TagOf(std::string_view text) { return uint32_t(HashName(text) >> 32); }

// Whether the text at `start` is `text`: the same characters, then the end (which the last
// name's NUL is, so nothing past chars is read).
static bool TextAtIs(const NameTable &t, uint32_t start, std::string_view text) {
    if (text.size() >= t.chars.size() - start) return false;
    const char *at = &t.chars[start];
    return memcmp(at, text.data(), text.size()) == 0 && at[text.size()] == '\0';
}

static NameId IdAt(const NameTable &t, uint32_t start) {
    NameId id;
    memcpy(&id, &t.chars[start - NAME_ID_BYTES], sizeof id);
    return id;
}

// The slot that holds text, or the free slot where it belongs.
static size_t SlotOf(const NameTable &t, std::string_view text, uint32_t tag) {
    size_t mask = t.slots.size() - 1;
    for (size_t i = tag & mask;; i = (i + 1) & mask) {
        const NameSlot &slot = t.slots[i];
        if (slot.start == 0 || (slot.tag == tag && TextAtIs(t, slot.start, text))) return i;
    }
}

// Keeps the table at most three quarters full: a search still ends at a free slot soon, and
// mostly within the cache line it began in, while a smaller table stays nearer in the caches.
static void Grow(NameTable &t) {
    std::vector<NameSlot> old = std::move(t.slots);
    t.slots.assign(old.empty() ? 64 : old.size() * 2, NameSlot{});
    size_t mask = t.slots.size() - 1;
    for (const NameSlot &slot : old) {
        if (slot.start == 0) continue;
        size_t i = slot.tag & mask;
        while (t.slots[i].start) i = (i + 1) & mask;
        t.slots[i] = slot;
    }
}

// A name's record in chars: its id, its text, a NUL.
static uint32_t AppendName(NameTable &t, NameId id, std::string_view text) {
    size_t at = t.chars.size();
    t.chars.resize(at + NAME_ID_BYTES + text.size() + 1);
    char *record = &t.chars[at];
    memcpy(record, &id, sizeof id);
    if (!text.empty()) memcpy(record + NAME_ID_BYTES, text.data(), text.size());
    record[NAME_ID_BYTES + text.size()] = '\0';
    return uint32_t(at + NAME_ID_BYTES);
}

void ResetNames(NameTable &t) {
    t.chars.clear();
    t.starts.assign(1, AppendName(t, 0, ""));
    t.slots.clear();
}

void ReserveNames(NameTable &t, size_t names, size_t chars) {
    if (t.starts.empty()) ResetNames(t);
    t.chars.reserve(chars + names * NAME_ID_BYTES + NAME_ID_BYTES + 1);
    t.starts.reserve(names + 1);
    size_t slots = 64;
    while (3 * slots < 4 * names) slots *= 2;
    if (NameCount(t) == 1 && slots > t.slots.size()) t.slots.assign(slots, NameSlot{});
}

NameId InternName(NameTable &t, std::string_view text) {
    if (text.empty()) return 0;
    if (t.starts.empty()) ResetNames(t);
    if (4 * NameCount(t) >= 3 * t.slots.size()) Grow(t);
    uint32_t tag = TagOf(text);
    NameSlot &slot = t.slots[SlotOf(t, text, tag)];
    if (slot.start) return IdAt(t, slot.start);
    NameId id = NameId(NameCount(t));
    slot = {AppendName(t, id, text), tag};
    t.starts.push_back(slot.start);
    return id;
}

NameId FindName(const NameTable &t, std::string_view text) {
    if (text.empty()) return 0;
    if (t.slots.empty()) return -1;
    uint32_t start = t.slots[SlotOf(t, text, TagOf(text))].start;
    return start ? IdAt(t, start) : -1;
}

// The first `n` bytes of the text from `at` (those before its NUL, then zeros) as a number
// whose order is the bytes' order.
static uint64_t BigEndianPrefix(const char *at, size_t n) {
    uint64_t key = 0;
    size_t i = 0;
    for (; i < n && at[i]; i++) key = key << 8 | uint8_t(at[i]);
    return i == 0 ? 0 : key << (8 * (8 - i));  // a shift of 64 bits would be undefined
}

void SortByText(const NameTable &t, std::vector<NameId> &ids) {
    struct Keyed {
        uint64_t first, second;  // bytes 0 to 7 and 8 to 15 of the text
        NameId id;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(ids.size());
    for (NameId id : ids) {
        const char *text = NameText(t, id);
        size_t length = NameLength(t, id);
        keyed.push_back({BigEndianPrefix(text, 8), length > 8 ? BigEndianPrefix(text + 8, 8) : 0, id});
    }
    // Equal keys: both texts are longer than sixteen bytes (a shorter one would be the same
    // text, and the table's texts differ), so the rest of each is there to compare.
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed &a, const Keyed &b) {
        if (a.first != b.first) return a.first < b.first;
        if (a.second != b.second) return a.second < b.second;
        return strcmp(NameText(t, a.id) + 16, NameText(t, b.id) + 16) < 0;
    });
    for (size_t i = 0; i < ids.size(); i++) ids[i] = keyed[i].id;
}
