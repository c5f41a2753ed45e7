// Allocation, release and search of the ladder program's records. Every record is
// zero-filled on allocation; the reader and the compiler rely on unset fields reading zero.
#include "model/circuit.h"

#include "driver/miscutil.h"

LadderProgram Prog;

bool IsLeafKind(int32_t kind) {
    return kind == EK_PLACEHOLDER || kind == EK_COMMENT ||
           (kind >= EK_CONTACTS && kind <= EK_PIECEWISE_LINEAR);
}

LeafElement *AllocLeaf() { return static_cast<LeafElement *>(CheckMalloc(sizeof(LeafElement))); }

SeriesCircuit *AllocSubcktSeries() {
    return static_cast<SeriesCircuit *>(CheckMalloc(sizeof(SeriesCircuit)));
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

void NewProgram() {
    FreeEntireProgram();
    Prog.numRungs = 1;
    Prog.rungs[0] = AllocEmptyRung();
}

static Circuit *AsCircuit(void *record) { return static_cast<Circuit *>(record); }

void FreeCircuit(int32_t kind, void *record) {
    CheckHeap("circuit", __LINE__);
    if (kind == EK_SERIES || kind == EK_PARALLEL) {
        Circuit *c = AsCircuit(record);
        for (int i = 0; i < c->count; i++) FreeCircuit(c->slots[i].kind, c->slots[i].element);
        CheckFree(record);
    } else if (IsLeafKind(kind)) {
        CheckFree(record);
    } else {
        InternalError(116, "circuit");
    }
    CheckHeap("circuit", __LINE__);
}

void FreeEntireProgram() {
    for (int i = 0; i < Prog.numRungs; i++) FreeCircuit(EK_SERIES, Prog.rungs[i]);
    Prog.numRungs = 0;
    Prog.cycleTime = 10000;
    Prog.mcuClock = 4000000;
    Prog.baudRate = 2400;
    Prog.io.count = 0;
    Prog.mcu = nullptr;
}

bool ContainsWhich(int32_t kind, void *record, int32_t which1, int32_t which2, int32_t which3) {
    if (kind == EK_SERIES || kind == EK_PARALLEL) {
        Circuit *c = AsCircuit(record);
        for (int i = 0; i < c->count; i++) {
            if (ContainsWhich(c->slots[i].kind, c->slots[i].element, which1, which2, which3))
                return true;
        }
        return false;
    }
    return kind == which1 || kind == which2 || kind == which3;
}

static bool AnyRungContains(int32_t which1, int32_t which2, int32_t which3) {
    for (int i = 0; i < Prog.numRungs; i++) {
        if (ContainsWhich(EK_SERIES, Prog.rungs[i], which1, which2, which3)) return true;
    }
    return false;
}

bool UartFunctionUsed() { return AnyRungContains(EK_UART_RECV, EK_UART_SEND, EK_FORMATTED_STRING); }

bool PwmFunctionUsed() { return AnyRungContains(EK_SET_PWM, -1, -1); }
