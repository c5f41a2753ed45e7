// The program as the check subcommands look at it: every leaf in program order with its
// rung, and every use of a name by an operand (read or written, as a bit or an integer),
// both read off the element-kind table, each name by its id in the compilation's table. The lints and the cross-reference of varnel io are
// built on these two lists.
#pragma once

#include "compilation/compilation.h"
#include "model/rules.h"

#include <vector>

struct LeafRef {
    int rung;                  // from 0
    ElementKind kind;
    const LeafElement *leaf;
    const ElementPlace *place; // the reader's; all zero for a program built in memory
};

// Every leaf, rung by rung, each circuit's slots in order, depth first.
std::vector<LeafRef> ProgramLeaves(const Compilation &c);

// A name an operand uses, by its id in the compilation's table of names (c.code.names), so
// that the lints and the cross-reference keep per-name facts in arrays indexed by id rather
// than in maps keyed by the names' texts.
struct NameUse {
    NameId id;
    OperandValue value;   // OV_BIT or OV_INT
    OperandUse use;       // OU_READ, OU_WRITE or OU_READ_WRITE
    int8_t operand;       // index in the kind's row
    bool inputOrOutput;   // an X or Y name, which the runtime reads or writes
    const LeafRef *at;    // in the leaves the uses were read from
    SourcePlace place;    // the operand's first character
};

// Every name an operand of the leaves names (constants are no names), in program order; a
// shift register names its stages, reading the first and reading and writing the others.
// Each name is interned in the compilation's table of names.
std::vector<NameUse> NameUses(Compilation &c, const std::vector<LeafRef> &leaves);
// The text of a used name.
inline const char *UsedName(const Compilation &c, const NameUse &u) { return NameText(c.code.names, u.id); }
