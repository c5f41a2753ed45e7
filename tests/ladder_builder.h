// Builds ladder programs in memory for the tests, through the model's own makers:
// Series({Contact("Xa"), Parallel({...}), Coil("Yb")}) and so on. The records and their names
// stand in one arena that lasts as long as the test process (BuilderRecords), so a program a
// test builds outlives any compilation it is given to.
#pragma once

#include "compilation/compilation.h"
#include "model/circuit.h"

#include <initializer_list>
#include <vector>

inline RecordArena &BuilderRecords() {
    static RecordArena records;
    return records;
}

inline LeafName BuilderName(const char *text) { return NewName(BuilderRecords(), text); }

inline CircuitSlot Leaf(ElementKind kind) { return {kind, NewLeaf(BuilderRecords(), kind)}; }

inline LeafElement *LeafOf(CircuitSlot s) { return static_cast<LeafElement *>(s.element); }

inline CircuitSlot Contact(const char *name, bool negated = false) {
    CircuitSlot s = Leaf(EK_CONTACTS);
    LeafOf(s)->d.contacts.name = BuilderName(name);
    LeafOf(s)->d.contacts.negated = negated;
    return s;
}

inline CircuitSlot Coil(const char *name, bool negated = false, bool setOnly = false,
                        bool resetOnly = false) {
    CircuitSlot s = Leaf(EK_COIL);
    CoilData &coil = LeafOf(s)->d.coil;
    coil.name = BuilderName(name);
    coil.negated = negated;
    coil.setOnly = setOnly;
    coil.resetOnly = resetOnly;
    return s;
}

inline Circuit *Block(std::initializer_list<CircuitSlot> items) {
    std::vector<CircuitSlot> slots(items);
    return NewCircuit(BuilderRecords(), slots.data(), int32_t(slots.size()));
}

// The rung NewProgram leaves: one placeholder.
inline Circuit *EmptyRung() { return Block({Leaf(EK_PLACEHOLDER)}); }

inline CircuitSlot Series(std::initializer_list<CircuitSlot> items) { return {EK_SERIES, Block(items)}; }
inline CircuitSlot Parallel(std::initializer_list<CircuitSlot> items) {
    return {EK_PARALLEL, Block(items)};
}

// Replaces the compilation's rungs with the given ones (each a series circuit).
inline void SetRungs(Compilation &c, std::initializer_list<Circuit *> rungs) {
    ClearProgram(c.prog);
    for (Circuit *r : rungs) c.prog.rungs[c.prog.numRungs++] = r;
}
