// The lines of a read file, from the places the reader kept for every rung, block and
// element (fileio/places.h): a leaf's line, a block's opening and END lines.
#include "edit/locate.h"

#include "compilation/compilation.h"

namespace {

// Walks the circuit tree and writes each place's role and path into `places`, which belongs to the
// caller. When two places share a line, the later mark replaces the earlier.
struct Marker {
    const Compilation &c;
    std::vector<LinePlace> &places;

    void Mark(int32_t line, LineRole role, const ItemPath &path) {
        if (line >= 1 && line <= int32_t(places.size())) places[size_t(line - 1)] = {role, path};
    }

    void Items(const Circuit *circuit, const ItemPath &first) {
        for (int32_t i = 0; i < int32_t(circuit->slots.size()); i++) {
            const CircuitSlot &slot = circuit->slots[i];
            ItemPath at = first;
            at.index = i;
            const ElementPlace &place = PlaceOf(c.places, slot.element);
            Mark(place.at.line, LR_ITEM, at);
            if (slot.kind != EK_SERIES && slot.kind != EK_PARALLEL) continue;
            // The kind test above leaves only blocks, which is what makes this cast valid.
            Items(static_cast<const Circuit *>(slot.element), Inside(at, 0));
            Mark(place.end.line, LR_BLOCK_END, at);
        }
    }
};

}  // namespace

std::vector<LinePlace> LinePlacesOf(const Compilation &c, int32_t lineCount) {
    // A negative count becomes 0 before the cast to size_t, which would otherwise turn it into a
    // huge size.
    std::vector<LinePlace> places(size_t(std::max(lineCount, int32_t(0))), LinePlace{LR_HEADER, {}});
    Marker m{c, places};
    for (const HeaderLine &h : c.headerLines)
        if (h.kind == HL_PROGRAM) m.Mark(h.at.line, LR_PROGRAM, {});
    for (int32_t r = 0; r < c.prog.numRungs; r++) {
        const ElementPlace &place = PlaceOf(c.places, c.prog.rungs[r]);
        m.Mark(place.at.line, LR_RUNG, {r, {}, 0});
        m.Items(c.prog.rungs[r], {r, {}, 0});
        m.Mark(place.end.line, LR_RUNG_END, {r, {}, 0});
    }
    return places;
}
