// The I/O list builder. Every name the rungs use enters the list once, typed by the element
// that uses it as its kind's row says (a specific type wins over a general variable; between
// two specific types the first wins). Pins of inputs, outputs and analog inputs come from
// the remembered assignments. Nothing later reads the list: building it checks the
// program's names.
#include "iolist/iolist.h"

#include "base/compile_errors.h"
#include "base/bytes.h"
#include "base/diagnostics.h"
#include "fileio/places.h"
#include "model/kinds.h"
#include "model/rules.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Names reach here from fixed fields, so they fit; a stage name formed from a long base
// name may not, and is cut (the list is only a record, and the rung compiler refuses such
// a register).
static void CopyName(NameField dest, const char *name) {
    size_t len = strnlen(name, MAX_NAME_LEN);
    memcpy(dest, name, len);
    dest[len] = '\0';
}

void AppendIoSeenPreviously(RememberedIo &seen, const char *name, IoType type, int32_t pin) {
    // Names like Xnew are what a new, not yet named element is called: never remembered.
    if (name[0] && strcmp(name + 1, "new") == 0) return;
    for (int i = 0; i < seen.count; i++) {
        IoEntry &e = seen.entries[i];
        if (e.type == type && strcmp(e.name, name) == 0) {
            if (pin != 0) e.pin = pin;
            return;
        }
    }
    if (seen.count >= MAX_IO_SEEN_PREVIOUSLY) seen.count = 0;
    IoEntry &e = seen.entries[seen.count++];
    CopyName(e.name, name);
    e.type = type;
    e.pin = pin;
}

// The list looks up every operand of the program (HashBytes).
static uint32_t HashName(const char *name, size_t length) { return uint32_t(HashBytes(name, length) >> 32); }

// A name being looked up: its text, length and hash, each found once.
struct NameKey {
    const char *text;
    size_t length;
    uint32_t hash;
};

static NameKey KeyOf(const char *name) {
    size_t length = strlen(name);
    return {name, length, HashName(name, length)};
}

// The tag a slot keeps: hash bits the slot's position does not already give.
static uint16_t TagOf(uint32_t hash) { return uint16_t(hash >> 16); }

// An entry holds at most MAX_NAME_LEN characters, so a longer name (a cut stage name) never
// matches one.
static bool SameName(const IoEntry &e, const NameKey &key) {
    return key.length <= size_t(MAX_NAME_LEN) && memcmp(e.name, key.text, key.length + 1) == 0;
}

// The slot that holds the entry named key, or the free slot where it belongs. The tags
// spare comparing texts with the entries a probe passes.
static size_t IndexSlot(const IoListIndex &index, const IoList &io, const NameKey &key) {
    size_t mask = IO_INDEX_SLOTS - 1;
    uint16_t tag = TagOf(key.hash);
    for (size_t i = key.hash & mask;; i = (i + 1) & mask) {
        const IoIndexSlot &slot = index.slots[i];
        if (slot.entry == 0) return i;
        if (slot.tag == tag && SameName(io.entries[slot.entry - 1], key)) return i;
    }
}

// Makes the index cover the list as it stands.
static void IndexIoList(IoListIndex &index, const IoList &io) {
    memset(index.slots, 0, sizeof index.slots);
    for (int i = 0; i < io.count; i++) {
        NameKey key = KeyOf(io.entries[i].name);
        index.slots[IndexSlot(index, io, key)] = {int16_t(i + 1), TagOf(key.hash)};
    }
    index.count = io.count;
}

static bool AppendKey(IoList &io, IoListIndex &index, const NameKey &key, IoType type) {
    if (index.count != io.count) IndexIoList(index, io);
    size_t slot = IndexSlot(index, io, key);
    if (int16_t found = index.slots[slot].entry) {
        IoEntry &e = io.entries[found - 1];
        if (type != IOT_GENERAL && e.type == IOT_GENERAL) e.type = type;
        return true;
    }
    if (io.count >= MAX_IO) return false;  // a full list drops further names, without a report
    IoEntry &e = io.entries[io.count++];
    CopyName(e.name, key.text);
    e.type = type;
    e.pin = 0;
    index.slots[slot] = {int16_t(io.count), TagOf(key.hash)};
    index.count = io.count;
    return true;
}

bool AppendIo(IoList &io, IoListIndex &index, const char *name, IoType type) {
    return AppendKey(io, index, KeyOf(name), type);
}

static void AppendName(const IoListBuild &b, const char *name, IoType type) {
    if (AppendIo(b.prog.io, b.index, name, type) || !b.leftOut) return;
    InternName(b.leftOut->names, name);
}

static void AppendShiftRegisterStages(const IoListBuild &b, const char *name, int32_t stages) {
    for (int32_t i = 0; i < stages; i++) {
        char stage[MAX_NAME_LEN + 16];
        snprintf(stage, sizeof stage, "%s%d", name, int(i));
        AppendName(b, stage, IOT_GENERAL);
    }
}

// One operand's name, by its row's rule. False after a refusal, which is reported at the
// leaf's place (looked up only then: a lookup per leaf costs more than the rest of the list).
static bool AppendOperand(const IoListBuild &b, const LeafElement &leaf, const ElementKindInfo &info,
                          int i) {
    const OperandRole &role = info.operands[i];
    const char *name = OperandText(leaf, role);
    IoType type;
    switch (role.ioRule) {
    case IOR_NONE: return true;
    case IOR_TYPED: AppendName(b, name, role.ioType); return true;
    case IOR_IF_NAMED:
        if (name[0]) AppendName(b, name, role.ioType);
        return true;
    case IOR_COIL: AppendName(b, name, CoilIoType(name)); return true;
    case IOR_STAGES:
        AppendShiftRegisterStages(b, name, OperandNumber(leaf, info.operands[i + 1]));
        return true;
    case IOR_CONTACT:
        if (!ContactIoType(name, &type)) {
            b.diag.place = PlaceOf(b.places, &leaf).at;
            Error(b.diag, CE_CONTACT_NO_TYPE, 0, name);
            return false;
        }
        AppendName(b, name, type);
        return true;
    }
    InternalError(IL_IO_RULE, "iolist");
}

// A leaf kind's row and its operand count, by kind number, found once for the process: the
// walk meets a leaf per element, and the rows are constant.
struct KindRow {
    const ElementKindInfo *info;  // null: no leaf kind has the number
    int operands;
};

static KindRow RowOf(int32_t kind) {
    const ElementKindInfo *info = KindInfo(kind);
    return {info, info ? OperandCount(*info) : 0};
}

static KindRow KindRowOf(int32_t kind) {
    struct Rows {
        KindRow rows[KIND_NUMBERS];
        Rows() {
            for (int32_t k = 0; k < KIND_NUMBERS; k++) rows[k] = RowOf(k);
        }
    };
    static const Rows table;
    return kind >= 0 && kind < KIND_NUMBERS ? table.rows[kind] : KindRow{nullptr, 0};
}

static bool ExtractNamesFromLeaf(const IoListBuild &b, int32_t kind, const LeafElement &leaf) {
    KindRow row = KindRowOf(kind);
    if (!row.info) InternalError(IL_IO_RULE, "iolist");
    for (int i = 0; i < row.operands; i++)
        if (!AppendOperand(b, leaf, *row.info, i)) return false;
    return true;
}

// The walk gathers the leaves in program order, a batch at a time, and then takes their
// names. The records are scattered over the heap, so each leaf read in turn would wait for
// memory; in a batch, the fields a leaf's names stand in are asked for a few leaves ahead.
constexpr int LEAF_BATCH = 64;
constexpr int LEAF_AHEAD = 8;

struct LeafBatch {
    const LeafElement *leaves[LEAF_BATCH];
    int32_t kinds[LEAF_BATCH];
    int count = 0;
};

static void PrefetchNames(int32_t kind, const LeafElement *leaf) {
    KindRow row = KindRowOf(kind);
    for (int i = 0; i < row.operands; i++)
        if (row.info->operands[i].ioRule != IOR_NONE) PrefetchForRead(OperandText(*leaf, row.info->operands[i]));
}

// Takes the names of the batch's leaves, in order; false after a refusal.
static bool TakeBatch(const IoListBuild &b, LeafBatch &batch) {
    for (int i = 0; i < batch.count; i++) {
        if (i + LEAF_AHEAD < batch.count) PrefetchNames(batch.kinds[i + LEAF_AHEAD], batch.leaves[i + LEAF_AHEAD]);
        if (!ExtractNamesFromLeaf(b, batch.kinds[i], *batch.leaves[i])) return false;
    }
    batch.count = 0;
    return true;
}

// A record's walk begins at its start: a circuit's items and a leaf's payload stand there, and
// a leaf's names just after it (whose texts PrefetchNames asks for once the leaf is at hand).
static void PrefetchSlot(const CircuitSlot &slot) { PrefetchForRead(slot.element); }

static bool GatherLeaves(const IoListBuild &b, LeafBatch &batch, int32_t kind, const void *element) {
    if (kind == EK_SERIES || kind == EK_PARALLEL) {
        const Circuit *circuit = static_cast<const Circuit *>(element);
        for (const CircuitSlot &slot : circuit->slots) PrefetchSlot(slot);
        for (const CircuitSlot &slot : circuit->slots)
            if (!GatherLeaves(b, batch, slot.kind, slot.element)) return false;
        return true;
    }
    batch.leaves[batch.count] = static_cast<const LeafElement *>(element);
    batch.kinds[batch.count] = kind;
    return ++batch.count < LEAF_BATCH || TakeBatch(b, batch);
}

bool ExtractNamesFromCircuit(const IoListBuild &b, int32_t kind, const void *element) {
    LeafBatch batch;
    return GatherLeaves(b, batch, kind, element) && TakeBatch(b, batch);
}

const char *IoTypeWord(IoType type) {
    switch (type) {
    case IOT_DIGITAL_IN: return "input";
    case IOT_DIGITAL_OUT: return "output";
    case IOT_ADC_IN: return "adc";
    case IOT_UART_TX: return "uart_tx";
    case IOT_UART_RX: return "uart_rx";
    case IOT_PWM_OUT: return "pwm";
    case IOT_INTERNAL_RELAY: return "relay";
    case IOT_TON: return "ton";
    case IOT_TOF: return "tof";
    case IOT_RTO: return "rto";
    case IOT_COUNTER: return "counter";
    case IOT_GENERAL: return "general";
    }
    return "?";
}

int CompareIo(const void *av, const void *bv) {
    const IoEntry *a = static_cast<const IoEntry *>(av);
    const IoEntry *b = static_cast<const IoEntry *>(bv);
    if (a->type != b->type) return a->type - b->type;
    if (a->pin == 0 && b->pin != 0) return 1;
    if (b->pin == 0 && a->pin != 0) return -1;
    return strcmp(a->name, b->name);
}

static bool HasPin(IoType type) {
    return type == IOT_DIGITAL_IN || type == IOT_DIGITAL_OUT || type == IOT_ADC_IN;
}

// Remembered pins match by name alone, whatever type they were remembered with.
static void RestorePins(IoList &io, const RememberedIo &seen) {
    for (int i = 0; i < io.count; i++) {
        IoEntry &e = io.entries[i];
        if (!HasPin(e.type)) continue;
        for (int j = 0; j < seen.count; j++) {
            if (strcmp(seen.entries[j].name, e.name) == 0) {
                e.pin = seen.entries[j].pin;
                break;
            }
        }
    }
}

int GenerateIoList(const IoListBuild &b, int which) {
    IoList &io = b.prog.io;
    NameField wanted = "";
    if (which >= 0 && which < io.count) CopyName(wanted, io.entries[which].name);
    if (b.seen.count > IO_SEEN_PREVIOUSLY_KEPT) b.seen.count = 0;
    for (int i = 0; i < io.count; i++) {
        const IoEntry &e = io.entries[i];
        AppendIoSeenPreviously(b.seen, e.name, e.type, e.pin);
    }
    io.count = 0;
    if (b.leftOut) ResetNames(b.leftOut->names);
    for (int i = 0; i < b.prog.numRungs; i++) {
        if (!ExtractNamesFromCircuit(b, EK_SERIES, b.prog.rungs[i])) return IO_LIST_REFUSED;
    }
    b.diag.place = {};
    RestorePins(io, b.seen);
    qsort(io.entries, size_t(io.count), sizeof(IoEntry), CompareIo);
    b.index.count = -1;  // the entries moved
    if (which < 0) return -1;
    for (int i = 0; i < io.count; i++) {
        if (strcmp(io.entries[i].name, wanted) == 0) return i;
    }
    return -1;
}
