// Places in a ladder program as paths: a rung, the indices that lead from the rung's items
// down to a block, and an index in that block. A path means the same in the program record,
// in a ProjectFile (whose tree has the program's shape) and in the drawing's layout, so a
// drawing cell, a line of the file and an edit operation all name an item the same way.
#pragma once

#include "model/circuit.h"

#include <cstdint>
#include <vector>

struct ItemPath {
    int32_t rung = 0;            // from 0
    std::vector<int32_t> block;  // from the rung's items down to the block holding the item; empty: the rung
    int32_t index = 0;           // the item's index in that block; its count: the block's end
};

inline bool operator==(const ItemPath &a, const ItemPath &b) {
    return a.rung == b.rung && a.block == b.block && a.index == b.index;
}
inline bool operator!=(const ItemPath &a, const ItemPath &b) { return !(a == b); }

// The path of the item at `index` inside the item that `path` names.
inline ItemPath Inside(const ItemPath &path, int32_t index) {
    ItemPath inner = path;
    inner.block.push_back(path.index);
    inner.index = index;
    return inner;
}

// The slot a path names in the program record, or null when it leads nowhere.
const CircuitSlot *SlotAt(const LadderProgram &prog, const ItemPath &path);
