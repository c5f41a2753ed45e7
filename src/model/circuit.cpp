// Allocation, release and search of the ladder program's records. Every record is
// zero-filled on allocation; the reader and the compiler rely on unset fields reading zero.
#include "model/circuit.h"
#include "model/kinds.h"

#include "base/diagnostics.h"
#include "base/memory.h"

#include <cstddef>
#include <cstring>

bool IsLeafKind(int32_t kind) { return KindInfo(kind) != nullptr; }

LeafElement *AllocLeaf() { return static_cast<LeafElement *>(CheckMalloc(sizeof(LeafElement))); }

// The row of a leaf kind; the circuits and unknown codes have none.
static const ElementKindInfo &RowOf(int32_t kind) {
    const ElementKindInfo *info = KindInfo(kind);
    if (!info) InternalError(__LINE__, "circuit");
    return *info;
}

size_t PayloadSize(int32_t kind) { return RowOf(kind).payloadSize; }

LeafElement *AllocLeafOfKind(int32_t kind) {
    return static_cast<LeafElement *>(CheckMalloc(offsetof(LeafElement, d) + PayloadSize(kind)));
}

int32_t LastNameOffset(int32_t kind) {
    const ElementKindInfo *info = KindInfo(kind);
    return info ? info->lastNameOffset : -1;
}

// The bytes of a leaf made for a name of nameLength characters.
static size_t LeafSizeForName(int32_t kind, size_t nameLength) {
    int32_t last = LastNameOffset(kind);
    if (last < 0) return offsetof(LeafElement, d) + PayloadSize(kind);
    if (nameLength > size_t(MAX_NAME_LEN)) InternalError(__LINE__, "circuit");
    return offsetof(LeafElement, d) + size_t(last) + nameLength + 1;
}

LeafElement *ArenaLeafForName(RecordArena &arena, int32_t kind, size_t nameLength) {
    auto *leaf = static_cast<LeafElement *>(ArenaAlloc(arena, LeafSizeForName(kind, nameLength)));
    leaf->inArena = true;
    return leaf;
}

size_t UsedPayloadSize(const LeafElement &leaf, int32_t kind) {
    int32_t last = LastNameOffset(kind);
    if (last < 0) return PayloadSize(kind);
    return size_t(last) + strnlen(leaf.d.raw + last, MAX_NAME_LEN) + 1;
}

LeafElement CopyOfLeaf(const LeafElement &leaf, int32_t kind) {
    LeafElement copy = {};
    memcpy(&copy, &leaf, offsetof(LeafElement, d) + UsedPayloadSize(leaf, kind));
    copy.inArena = false;  // the copy is the caller's, wherever the leaf was made
    return copy;
}

SeriesCircuit *AllocSubcktSeries() {
    return static_cast<SeriesCircuit *>(CheckMalloc(sizeof(SeriesCircuit)));
}

// The bytes of a circuit with room for count items.
static size_t CircuitSizeFor(int32_t count) {
    if (count < 0 || count > MAX_SLOTS) InternalError(__LINE__, "circuit");
    return offsetof(Circuit, slots) + size_t(count) * sizeof(CircuitSlot);
}

static Circuit *FillCircuit(Circuit *c, const CircuitSlot *slots, int32_t count) {
    c->count = count;
    if (count) memcpy(c->slots, slots, size_t(count) * sizeof(CircuitSlot));
    return c;
}

Circuit *ArenaCircuitOf(RecordArena &arena, const CircuitSlot *slots, int32_t count) {
    auto *c = static_cast<Circuit *>(ArenaAlloc(arena, CircuitSizeFor(count)));
    c->inArena = true;
    return FillCircuit(c, slots, count);
}

ParallelCircuit *AllocSubcktParallel() {
    return static_cast<ParallelCircuit *>(CheckMalloc(sizeof(ParallelCircuit)));
}

SeriesCircuit *AllocEmptyRung() {
    SeriesCircuit *rung = AllocSubcktSeries();
    rung->count = 1;
    rung->slots[0].kind = EK_PLACEHOLDER;
    rung->slots[0].element = AllocLeaf();
    return rung;
}

void NewProgram(LadderProgram &prog) {
    FreeEntireProgram(prog);
    prog.numRungs = 1;
    prog.rungs[0] = AllocEmptyRung();
}

static const Circuit *AsCircuit(const void *record) { return static_cast<const Circuit *>(record); }

void FreeCircuit(int32_t kind, void *record) {
    CheckHeap("circuit", __LINE__);
    if (kind == EK_SERIES || kind == EK_PARALLEL) {
        const Circuit *c = AsCircuit(record);
        for (int i = 0; i < c->count; i++) FreeCircuit(c->slots[i].kind, c->slots[i].element);
        if (!c->inArena) CheckFree(record);
    } else if (IsLeafKind(kind)) {
        if (!static_cast<const LeafElement *>(record)->inArena) CheckFree(record);
    } else {
        InternalError(IL_RECORD_KIND, "circuit");
    }
    CheckHeap("circuit", __LINE__);
}

void FreeEntireProgram(LadderProgram &prog) {
    for (int i = 0; i < prog.numRungs; i++) FreeCircuit(EK_SERIES, prog.rungs[i]);
    prog.numRungs = 0;
    prog.cycleTime = 10000;
    prog.mcuClock = 4000000;
    prog.baudRate = 2400;
    prog.io.count = 0;
    prog.mcu = nullptr;
}

bool ContainsWhich(int32_t kind, const void *record, int32_t which1, int32_t which2,
                   int32_t which3) {
    if (kind == EK_SERIES || kind == EK_PARALLEL) {
        const Circuit *c = AsCircuit(record);
        for (int i = 0; i < c->count; i++) {
            if (ContainsWhich(c->slots[i].kind, c->slots[i].element, which1, which2, which3))
                return true;
        }
        return false;
    }
    return kind == which1 || kind == which2 || kind == which3;
}

bool UartFunctionUsed(const LadderProgram &prog) { return PeripheralsUsed(prog).uart; }

bool PwmFunctionUsed(const LadderProgram &prog) { return PeripheralsUsed(prog).pwm; }

static void NotePeripherals(int32_t kind, const void *record, PeripheralUse *use) {
    if (kind == EK_SERIES || kind == EK_PARALLEL) {
        const Circuit *c = AsCircuit(record);
        for (int i = 0; i < c->count && !(use->uart && use->pwm); i++)
            NotePeripherals(c->slots[i].kind, c->slots[i].element, use);
        return;
    }
    PeripheralUse own = PeripheralsOfKind(kind);
    use->uart = use->uart || own.uart;
    use->pwm = use->pwm || own.pwm;
}

PeripheralUse PeripheralsOfKind(int32_t kind) {
    const ElementKindInfo *info = KindInfo(kind);
    PeripheralKind peripheral = info ? info->peripheral : PK_NONE;
    return {peripheral == PK_UART, peripheral == PK_PWM};
}

PeripheralUse PeripheralsUsed(const LadderProgram &prog) {
    PeripheralUse use = {false, false};
    for (int i = 0; i < prog.numRungs && !(use.uart && use.pwm); i++)
        NotePeripherals(EK_SERIES, prog.rungs[i], &use);
    return use;
}
