// The I/O list builder. Every name the rungs use enters the list once, typed by the element
// that uses it as its kind's row says (a specific type wins over a general variable; between
// two specific types the first wins). Pins of inputs, outputs and analog inputs come from
// the remembered assignments. Nothing later reads the list: building it checks the
// program's names.
#include "iolist/iolist.h"

#include "compilation/compilation.h"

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

void AppendIoSeenPreviously(Compilation &c, const char *name, IoType type, int32_t pin) {
    // Names like Xnew are what a new, not yet named element is called: never remembered.
    if (name[0] && strcmp(name + 1, "new") == 0) return;
    RememberedIo &seen = c.ioSeenPreviously;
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

static size_t HashName(const char *name) {
    size_t h = 14695981039346656037u;  // FNV-1a
    for (const char *p = name; *p; p++) h = (h ^ (unsigned char)*p) * 1099511628211u;
    return h;
}

// The slot that holds the entry named name, or the free slot where it belongs.
static size_t IndexSlot(const IoListIndex &index, const IoList &io, const char *name) {
    size_t mask = IO_INDEX_SLOTS - 1;
    for (size_t i = HashName(name) & mask;; i = (i + 1) & mask) {
        int16_t entry = index.slots[i];
        if (entry == 0 || strcmp(io.entries[entry - 1].name, name) == 0) return i;
    }
}

// Makes the index cover the list as it stands.
static void IndexIoList(Compilation &c) {
    IoListIndex &index = c.ioIndex;
    const IoList &io = c.prog.io;
    memset(index.slots, 0, sizeof index.slots);
    for (int i = 0; i < io.count; i++) index.slots[IndexSlot(index, io, io.entries[i].name)] = int16_t(i + 1);
    index.count = io.count;
}

void AppendIo(Compilation &c, const char *name, IoType type) {
    IoList &io = c.prog.io;
    if (c.ioIndex.count != io.count) IndexIoList(c);
    size_t slot = IndexSlot(c.ioIndex, io, name);
    if (int16_t found = c.ioIndex.slots[slot]) {
        IoEntry &e = io.entries[found - 1];
        if (type != IOT_GENERAL && e.type == IOT_GENERAL) e.type = type;
        return;
    }
    if (io.count >= MAX_IO) return;  // a full list drops further names silently
    IoEntry &e = io.entries[io.count++];
    CopyName(e.name, name);
    e.type = type;
    e.pin = 0;
    c.ioIndex.slots[slot] = int16_t(io.count);
    c.ioIndex.count = io.count;
}

// A contact can only examine an input, an output or a relay.
static bool ContactType(const char *name, IoType *type) {
    switch (name[0]) {
    case 'X': *type = IOT_DIGITAL_IN; return true;
    case 'Y': *type = IOT_DIGITAL_OUT; return true;
    case 'R': *type = IOT_INTERNAL_RELAY; return true;
    }
    return false;
}

static void AppendShiftRegisterStages(Compilation &c, const char *name, int32_t stages) {
    for (int32_t i = 0; i < stages; i++) {
        char stage[MAX_NAME_LEN + 16];
        snprintf(stage, sizeof stage, "%s%d", name, int(i));
        AppendIo(c, stage, IOT_GENERAL);
    }
}

// One operand's name, by its row's rule. False after a refusal, which is reported at the
// leaf's place (looked up only then: a lookup per leaf costs more than the rest of the list).
static bool AppendOperand(Compilation &c, const LeafElement &leaf, const ElementKindInfo &info,
                          int i) {
    const OperandRole &role = info.operands[i];
    const char *name = OperandText(leaf, role);
    IoType type;
    switch (role.ioRule) {
    case IOR_NONE: return true;
    case IOR_TYPED: AppendIo(c, name, role.ioType); return true;
    case IOR_IF_NAMED:
        if (name[0]) AppendIo(c, name, role.ioType);
        return true;
    case IOR_COIL: AppendIo(c, name, name[0] == 'R' ? IOT_INTERNAL_RELAY : IOT_DIGITAL_OUT); return true;
    case IOR_STAGES:
        AppendShiftRegisterStages(c, name, OperandNumber(leaf, info.operands[i + 1]));
        return true;
    case IOR_CONTACT:
        if (!ContactType(name, &type)) {
            c.diag.place = PlaceOf(c, &leaf).at;
            Error(c.diag, "Contact '%s' has no type: a contact's name must begin with X, Y or R.",
                  name);
            return false;
        }
        AppendIo(c, name, type);
        return true;
    }
    InternalError(249, "iolist");
}

static bool ExtractNamesFromLeaf(Compilation &c, int32_t kind, const LeafElement &leaf) {
    const ElementKindInfo *info = KindInfo(kind);
    if (!info) InternalError(249, "iolist");
    int operands = OperandCount(*info);
    for (int i = 0; i < operands; i++)
        if (!AppendOperand(c, leaf, *info, i)) return false;
    return true;
}

bool ExtractNamesFromCircuit(Compilation &c, int32_t kind, const void *element) {
    if (kind == EK_SERIES || kind == EK_PARALLEL) {
        const Circuit *circuit = static_cast<const Circuit *>(element);
        for (int i = 0; i < circuit->count; i++) {
            const CircuitSlot &slot = circuit->slots[i];
            if (!ExtractNamesFromCircuit(c, slot.kind, slot.element)) return false;
        }
        return true;
    }
    return ExtractNamesFromLeaf(c, kind, *static_cast<const LeafElement *>(element));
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
static void RestorePins(Compilation &c) {
    const RememberedIo &seen = c.ioSeenPreviously;
    for (int i = 0; i < c.prog.io.count; i++) {
        IoEntry &e = c.prog.io.entries[i];
        if (!HasPin(e.type)) continue;
        for (int j = 0; j < seen.count; j++) {
            if (strcmp(seen.entries[j].name, e.name) == 0) {
                e.pin = seen.entries[j].pin;
                break;
            }
        }
    }
}

int GenerateIoList(Compilation &c, int which) {
    IoList &io = c.prog.io;
    NameField wanted = "";
    if (which >= 0 && which < io.count) CopyName(wanted, io.entries[which].name);
    if (c.ioSeenPreviously.count > IO_SEEN_PREVIOUSLY_KEPT) c.ioSeenPreviously.count = 0;
    for (int i = 0; i < io.count; i++) {
        const IoEntry &e = io.entries[i];
        AppendIoSeenPreviously(c, e.name, e.type, e.pin);
    }
    io.count = 0;
    for (int i = 0; i < c.prog.numRungs; i++) {
        if (!ExtractNamesFromCircuit(c, EK_SERIES, c.prog.rungs[i])) return IO_LIST_REFUSED;
    }
    c.diag.place = {};
    RestorePins(c);
    qsort(io.entries, size_t(io.count), sizeof(IoEntry), CompareIo);
    c.ioIndex.count = -1;  // the entries moved
    if (which < 0) return -1;
    for (int i = 0; i < io.count; i++) {
        if (strcmp(io.entries[i].name, wanted) == 0) return i;
    }
    return -1;
}
