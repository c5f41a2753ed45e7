// The fixed set of mutations that `varnel test --mutate` makes to a program to measure its
// tests (docs/testing.md): each a small change of one element, made on a whole copy of the
// element's record through the kind table, never on the project file's text. A test suite
// that notices none of an element's mutants does not look at what that element does.
#pragma once

#include "model/kinds.h"

#include <cstdint>
#include <string>
#include <vector>

enum MutationKind : uint8_t {
    MK_CONTACT_FLIPPED,  // a normally-open contact made normally closed, and back
    MK_COIL_NEGATED,     // a normal coil made negated, and back
    MK_SET_TO_RESET,     // a set-only coil made reset-only
    MK_RESET_TO_SET,     // a reset-only coil made set-only
    MK_DELAY_HALVED,     // a timer's delay halved
    MK_DELAY_DOUBLED,    // and doubled
    MK_OPERATOR,         // a comparison's operator changed (to the kind `to`)
    MK_CONSTANT_UP,      // a constant operand (or a counter's limit) one more
    MK_CONSTANT_DOWN,    // and one less
    MK_REMOVED,          // the element taken out of its block
};

struct Mutation {
    MutationKind kind;
    int8_t operand;   // the operand changed, by index in the kind's row; -1: the element
    ElementKind to;   // MK_OPERATOR's new kind
};

// The mutations of an element, in a fixed order: its kind's (contacts, coils, timers,
// comparisons), then one more and one less for each decimal constant, then its removal.
// Comments and placeholders have none.
std::vector<Mutation> MutationsOf(ElementKind kind, const LeafElement &leaf);

// Makes the mutation on a whole copy of the element (CopyPayload into a leaf with room for
// every kind's payload) and its kind; a changed constant's text is a new name in the arena.
// False when the mutant's value does not fit (a constant past 16 bits, a delay past 32
// bits). MK_REMOVED changes neither: the caller takes the element out of its block.
bool ApplyMutation(const Mutation &m, ElementKind *kind, LeafElement *whole, RecordArena &names);

// What the mutation did, after the element's synopsis: "CONTACTS Xstop made normally open",
// "TON Trun delay halved to 50000", "GRT made GEQ", "MOVE Rx 5: 5 made 6", "COIL Ylamp removed".
std::string MutationText(const Mutation &m, ElementKind kind, const LeafElement &leaf);
