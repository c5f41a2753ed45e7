// Making and searching the ladder program's records. Every record is zero-filled when made,
// and every name of a new leaf is "": the reader and the compiler rely on unset fields
// reading so.
#include "model/circuit.h"
#include "model/kinds.h"

#include "base/diagnostics.h"

#include <cstddef>
#include <cstring>
#include <new>

// Makes ladder records in an arena the caller supplies and answers questions by walking them. What
// differs from kind to kind, the payload size, the name operands and the peripheral, is looked up
// in the element-kind table, so the code here has no case for a single leaf kind. Leaves are made
// first, then gathered into circuits, which hold pointers to them. The searches go down through
// series and parallel circuits alike and stop once their answer is settled.
bool IsLeafKind(int32_t kind) { return KindInfo(kind) != nullptr; }

// The row of a leaf kind; the circuits and unknown codes have none.
static const ElementKindInfo &RowOf(int32_t kind) {
    const ElementKindInfo *info = KindInfo(kind);
    if (!info) InternalError(__LINE__, "circuit");
    return *info;
}

size_t PayloadSize(int32_t kind) { return RowOf(kind).payloadSize; }

static bool IsNameOperand(const OperandRole &role) {
    return role.form == OF_NAME || role.form == OF_NAME_OR_CONST;
}

LeafElement *NewLeaf(RecordArena &arena, int32_t kind) {
    const ElementKindInfo &row = RowOf(kind);
    auto *leaf = static_cast<LeafElement *>(ArenaAlloc(arena, row.payloadSize));
    // Zero-filling leaves a name pointer null, but a leaf's names are never null, so each name
    // operand is set to the literal "", which outlasts every arena.
    for (const OperandRole &role : row.operands)
        if (IsNameOperand(role)) SetOperandText(*leaf, role, "");
    return leaf;
}

// Copies the text to `at`, which is zero-filled room for it and its end; a text longer than a
// name may be is our fault.
static char *PutName(char *at, std::string_view text) {
    if (text.size() > size_t(MAX_NAME_LEN)) InternalError(__LINE__, "circuit");
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    // The ending zero is never written: it is the zero-filled byte after the text.
    if (!text.empty()) memcpy(at, text.data(), text.size());
    return at;
}

LeafName NewName(RecordArena &arena, std::string_view text) {
    return PutName(static_cast<char *>(ArenaAlloc(arena, text.size() + 1)), text);
}

LeafElement *NewLeafNamed(RecordArena &arena, int32_t kind, const std::string_view *texts) {
    const ElementKindInfo &row = RowOf(kind);
    // Rounds the payload up to a multiple of ARENA_ALIGN, which the mask needs to be a power of
    // two: with 8, a payload of 20 bytes would take 24.
    size_t payload = (size_t(row.payloadSize) + ARENA_ALIGN - 1) & ~(ARENA_ALIGN - 1);
    size_t size = payload;
    // The texts follow the row's operand order, not the payload's field order. MOVE lists dest
    // before src, so "out" and "in" add 4 + 3 bytes, dest's text at `payload` and src's at
    // `payload + 4`. This loop and the one that copies must pick the same operands, or the copies
    // would outrun the room.
    for (int i = 0; i < MAX_OPERANDS; i++)
        if (IsNameOperand(row.operands[i])) size += texts[i].size() + 1;
    char *room = static_cast<char *>(ArenaAlloc(arena, size));
    auto *leaf = reinterpret_cast<LeafElement *>(room);
    char *next = room + payload;
    for (int i = 0; i < MAX_OPERANDS; i++) {
        if (!IsNameOperand(row.operands[i])) continue;
        SetOperandText(*leaf, row.operands[i], PutName(next, texts[i]));
        next += texts[i].size() + 1;
    }
    return leaf;
}

void CopyPayload(LeafElement &to, const LeafElement &from, int32_t kind) {
    // Names are copied as pointers, so both leaves then share the same texts, which must outlast
    // the copy too.
    memcpy(&to.d, &from.d, PayloadSize(kind));
}

Circuit *NewCircuit(RecordArena &arena, const CircuitSlot *items, int32_t count) {
    if (count < 0 || count > MAX_SLOTS) InternalError(__LINE__, "circuit");
    // The items stand just after the circuit, so a walk that reaches the circuit has them at hand.
    size_t itemBytes = size_t(count) * sizeof(CircuitSlot);
    char *room = static_cast<char *>(ArenaAlloc(arena, sizeof(Circuit) + itemBytes));
    auto *slots = reinterpret_cast<CircuitSlot *>(room + sizeof(Circuit));
    // An empty circuit may come with null items. The copy is shallow: the slots still point at the
    // caller's element records, which must last as long as the circuit.
    if (count) memcpy(slots, items, itemBytes);
    return new (room) Circuit{RecordSpan<CircuitSlot>(slots, count)};
}

void NewProgram(LadderProgram &prog, RecordArena &records) {
    ClearProgram(prog);
    // The slot may be a local because NewCircuit copies it; only the leaf it points at has to
    // stand in the arena.
    CircuitSlot placeholder = {EK_PLACEHOLDER, NewLeaf(records, EK_PLACEHOLDER)};
    prog.rungs[0] = NewCircuit(records, &placeholder, 1);
    prog.numRungs = 1;
}

void ClearProgram(LadderProgram &prog) {
    // Only the counts are reset: old rung pointers and I/O entries keep their bytes, so nothing
    // may read past numRungs or io.count.
    prog.numRungs = 0;
    prog.cycleTime = 10000;
    prog.mcuClock = 4000000;
    prog.baudRate = 2400;
    prog.io.count = 0;
    prog.mcu = nullptr;
}

static const Circuit *AsCircuit(const void *record) { return static_cast<const Circuit *>(record); }

bool ContainsWhich(int32_t kind, const void *record, int32_t which1, int32_t which2,
                   int32_t which3) {
    // A circuit's own kind is never compared, so asking for EK_SERIES or EK_PARALLEL finds
    // nothing.
    if (kind == EK_SERIES || kind == EK_PARALLEL) {
        const Circuit *c = AsCircuit(record);
        for (const CircuitSlot &slot : c->slots) {
            if (ContainsWhich(slot.kind, slot.element, which1, which2, which3)) return true;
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
        for (int32_t i = 0; i < c->slots.size() && !(use->uart && use->pwm); i++)
            NotePeripherals(c->slots[i].kind, c->slots[i].element, use);
        return;
    }
    PeripheralUse own = PeripheralsOfKind(kind);
    use->uart = use->uart || own.uart;
    use->pwm = use->pwm || own.pwm;
}

PeripheralUse PeripheralsOfKind(int32_t kind) {
    // A kind without a row, a circuit for instance, uses neither peripheral here, where
    // PayloadSize would raise an internal error.
    const ElementKindInfo *info = KindInfo(kind);
    PeripheralKind peripheral = info ? info->peripheral : PK_NONE;
    return {peripheral == PK_UART, peripheral == PK_PWM};
}

PeripheralUse PeripheralsUsed(const LadderProgram &prog) {
    PeripheralUse use = {false, false};
    // A rung is a bare circuit with no slot to name its kind, so the walk is told it is a series.
    for (int i = 0; i < prog.numRungs && !(use.uart && use.pwm); i++)
        NotePeripherals(EK_SERIES, prog.rungs[i], &use);
    return use;
}
