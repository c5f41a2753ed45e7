// Builds ladder programs in memory for the tests, through the model's own allocators:
// Series({Contact("Xa"), Parallel({...}), Coil("Yb")}) and so on.
#pragma once

#include "compilation/compilation.h"
#include "model/circuit.h"

#include <cstring>
#include <initializer_list>

inline CircuitSlot Leaf(ElementKind kind) { return {kind, AllocLeaf()}; }

inline CircuitSlot Contact(const char *name, bool negated = false) {
    CircuitSlot s = Leaf(EK_CONTACTS);
    LeafElement *l = static_cast<LeafElement *>(s.element);
    strcpy(l->d.contacts.name, name);
    l->d.contacts.negated = negated;
    return s;
}

inline CircuitSlot Coil(const char *name, bool negated = false, bool setOnly = false,
                        bool resetOnly = false) {
    CircuitSlot s = Leaf(EK_COIL);
    LeafElement *l = static_cast<LeafElement *>(s.element);
    strcpy(l->d.coil.name, name);
    l->d.coil.negated = negated;
    l->d.coil.setOnly = setOnly;
    l->d.coil.resetOnly = resetOnly;
    return s;
}

inline Circuit *Block(std::initializer_list<CircuitSlot> items) {
    Circuit *c = AllocSubcktSeries();
    for (const CircuitSlot &item : items) c->slots[c->count++] = item;
    return c;
}

inline CircuitSlot Series(std::initializer_list<CircuitSlot> items) { return {EK_SERIES, Block(items)}; }
inline CircuitSlot Parallel(std::initializer_list<CircuitSlot> items) {
    return {EK_PARALLEL, Block(items)};
}

// Replaces the compilation's rungs with the given ones (each a series circuit).
inline void SetRungs(Compilation &c, std::initializer_list<Circuit *> rungs) {
    FreeEntireProgram(c.prog);
    for (Circuit *r : rungs) c.prog.rungs[c.prog.numRungs++] = r;
}
