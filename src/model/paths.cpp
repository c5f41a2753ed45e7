// Paths into the program record.
#include "model/paths.h"

const CircuitSlot *SlotAt(const LadderProgram &prog, const ItemPath &path) {
    if (path.rung < 0 || path.rung >= prog.numRungs) return nullptr;
    const Circuit *circuit = prog.rungs[path.rung];
    for (int32_t step : path.block) {
        if (step < 0 || step >= circuit->slots.size()) return nullptr;
        const CircuitSlot &slot = circuit->slots[step];
        // Only series and parallel slots hold a Circuit, so this test must come before the cast.
        if (slot.kind != EK_SERIES && slot.kind != EK_PARALLEL) return nullptr;
        circuit = static_cast<const Circuit *>(slot.element);
    }
    // An index equal to the count, which a path may use for a block's end, names no slot and gives
    // null.
    if (path.index < 0 || path.index >= circuit->slots.size()) return nullptr;
    return &circuit->slots[path.index];
}
