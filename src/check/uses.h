// The program as the check subcommands look at it: every leaf in program order with its
// rung, and every use of a name by an operand (read or written, as a bit or an integer),
// both read off the element-kind table. The lints and the cross-reference of varnel io are
// built on these two lists.
#pragma once

#include "compilation/compilation.h"
#include "model/rules.h"

#include <string>
#include <vector>

struct LeafRef {
    int rung;                  // from 0
    ElementKind kind;
    const LeafElement *leaf;
    const ElementPlace *place; // the reader's; all zero for a program built in memory
};

// Every leaf, rung by rung, each circuit's slots in order, depth first.
std::vector<LeafRef> ProgramLeaves(const Compilation &c);

struct NameUse {
    std::string name;
    OperandValue value;  // OV_BIT or OV_INT
    OperandUse use;      // OU_READ, OU_WRITE or OU_READ_WRITE
    int operand;         // index in the kind's row
    LeafRef at;
    SourcePlace place;   // the operand's first character
};

// Every name an operand names (constants are no names), in program order; a shift register
// names its stages, reading the first and reading and writing the others.
std::vector<NameUse> NameUses(const Compilation &c);
