// Allocation, release and search of the ladder program's records. Every record is
// zero-filled on allocation; the reader and the compiler rely on unset fields reading zero.
#include "model/circuit.h"

#include "base/diagnostics.h"
#include "base/memory.h"

#include <cstddef>
#include <cstring>

bool IsLeafKind(int32_t kind) {
    return kind == EK_PLACEHOLDER || kind == EK_COMMENT ||
           (kind >= EK_CONTACTS && kind <= EK_PIECEWISE_LINEAR);
}

LeafElement *AllocLeaf() { return static_cast<LeafElement *>(CheckMalloc(sizeof(LeafElement))); }

size_t PayloadSize(int32_t kind) {
    switch (ElementKind(kind)) {
    case EK_PLACEHOLDER:
    case EK_OSR:
    case EK_OSF:
    case EK_SHORT:
    case EK_OPEN:
    case EK_MASTER_RELAY: return 0;
    case EK_COMMENT: return sizeof(CommentData);
    case EK_CONTACTS: return sizeof(ContactsData);
    case EK_COIL: return sizeof(CoilData);
    case EK_TON:
    case EK_TOF:
    case EK_RTO: return sizeof(TimerData);
    case EK_RES: return sizeof(ResetData);
    case EK_CTU:
    case EK_CTD:
    case EK_CTC: return sizeof(CounterData);
    case EK_MOVE: return sizeof(MoveData);
    case EK_ADD:
    case EK_SUB:
    case EK_MUL:
    case EK_DIV: return sizeof(MathData);
    case EK_EQU:
    case EK_NEQ:
    case EK_GRT:
    case EK_GEQ:
    case EK_LES:
    case EK_LEQ: return sizeof(CmpData);
    case EK_READ_ADC: return sizeof(ReadAdcData);
    case EK_SET_PWM: return sizeof(SetPwmData);
    case EK_UART_RECV:
    case EK_UART_SEND: return sizeof(UartData);
    case EK_SHIFT_REGISTER: return sizeof(ShiftRegisterData);
    case EK_LOOK_UP_TABLE: return sizeof(LookUpTableData);
    case EK_FORMATTED_STRING: return sizeof(FormattedStringData);
    case EK_PERSIST: return sizeof(PersistData);
    case EK_PIECEWISE_LINEAR: return sizeof(PiecewiseLinearData);
    case EK_SERIES:
    case EK_PARALLEL: break;
    }
    InternalError(__LINE__, "circuit");
}

LeafElement *AllocLeafOfKind(int32_t kind) {
    return static_cast<LeafElement *>(CheckMalloc(offsetof(LeafElement, d) + PayloadSize(kind)));
}

int32_t LastNameOffset(int32_t kind) {
    switch (ElementKind(kind)) {
    case EK_CONTACTS: return int32_t(offsetof(ContactsData, name));
    case EK_COIL: return int32_t(offsetof(CoilData, name));
    case EK_TON:
    case EK_TOF:
    case EK_RTO: return int32_t(offsetof(TimerData, name));
    case EK_RES: return int32_t(offsetof(ResetData, name));
    case EK_CTU:
    case EK_CTD:
    case EK_CTC: return int32_t(offsetof(CounterData, name));
    case EK_MOVE: return int32_t(offsetof(MoveData, dest));
    case EK_ADD:
    case EK_SUB:
    case EK_MUL:
    case EK_DIV: return int32_t(offsetof(MathData, dest));
    case EK_EQU:
    case EK_NEQ:
    case EK_GRT:
    case EK_GEQ:
    case EK_LES:
    case EK_LEQ: return int32_t(offsetof(CmpData, op2));
    case EK_READ_ADC: return int32_t(offsetof(ReadAdcData, name));
    case EK_SET_PWM: return int32_t(offsetof(SetPwmData, name));
    case EK_UART_RECV:
    case EK_UART_SEND: return int32_t(offsetof(UartData, name));
    case EK_SHIFT_REGISTER: return int32_t(offsetof(ShiftRegisterData, name));
    case EK_PERSIST: return int32_t(offsetof(PersistData, var));
    default: return -1;
    }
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
        InternalError(116, "circuit");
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

static bool AnyRungContains(const LadderProgram &prog, int32_t which1, int32_t which2,
                            int32_t which3) {
    for (int i = 0; i < prog.numRungs; i++) {
        if (ContainsWhich(EK_SERIES, prog.rungs[i], which1, which2, which3)) return true;
    }
    return false;
}

bool UartFunctionUsed(const LadderProgram &prog) {
    return AnyRungContains(prog, EK_UART_RECV, EK_UART_SEND, EK_FORMATTED_STRING);
}

bool PwmFunctionUsed(const LadderProgram &prog) { return AnyRungContains(prog, EK_SET_PWM, -1, -1); }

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
    return {kind == EK_UART_RECV || kind == EK_UART_SEND || kind == EK_FORMATTED_STRING,
            kind == EK_SET_PWM};
}

PeripheralUse PeripheralsUsed(const LadderProgram &prog) {
    PeripheralUse use = {false, false};
    for (int i = 0; i < prog.numRungs && !(use.uart && use.pwm); i++)
        NotePeripherals(EK_SERIES, prog.rungs[i], &use);
    return use;
}
