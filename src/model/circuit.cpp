// Allocation, release and search of the ladder program's records. Every record is
// zero-filled on allocation; the reader and the compiler rely on unset fields reading zero.
#include "model/circuit.h"

#include "base/diagnostics.h"
#include "base/memory.h"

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
        CheckFree(record);
    } else if (IsLeafKind(kind)) {
        CheckFree(record);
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
