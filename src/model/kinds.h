// One row per element kind: its keyword, how its line is matched, and for each operand where
// it is stored, what it is (a name, a constant, a flag, a number), whether the element reads
// or writes it, as a bit or an integer, and how it enters the I/O list. The reader, the I/O
// list and the tools read these rows; only the intermediate-code sequence of a kind is code.
#pragma once

#include "model/circuit.h"

#include <cstdint>

// How an operand is written on the element's line.
enum OperandForm : uint8_t {
    OF_NONE,           // no operand in this position
    OF_NAME,           // a word: a variable's name
    OF_NAME_OR_CONST,  // a word: a variable's name, or a constant (decimal or 'c')
    OF_FLAG,           // a number whose low eight bits give a one-byte flag
    OF_INT,            // a number kept in 32 bits
    OF_COUNT,          // a number that only tells the reader how many codes follow
};

// What the element does with the variable an operand names.
enum OperandUse : uint8_t { OU_NONE, OU_READ, OU_WRITE, OU_READ_WRITE };

// The kind of variable an operand names.
enum OperandValue : uint8_t { OV_NONE, OV_BIT, OV_INT };

// How an operand's name enters the I/O list.
enum IoRule : uint8_t {
    IOR_NONE,      // it does not
    IOR_TYPED,     // with the operand's ioType
    IOR_CONTACT,   // X an input, Y an output, R a relay; any other first letter is refused
    IOR_COIL,      // R a relay, any other first letter an output
    IOR_IF_NAMED,  // with the operand's ioType, unless the name is empty
    IOR_STAGES,    // name0 ... name(n-1) as general variables, n the next operand
};

struct OperandRole {
    OperandForm form;
    uint16_t offset;    // of the field in the leaf's payload
    OperandUse use;
    OperandValue value;
    IoRule ioRule;
    IoType ioType;      // for IOR_TYPED and IOR_IF_NAMED
    const char *what;   // the operand's name in the kind's synopsis
};

constexpr int MAX_OPERANDS = 4;

struct ElementKindInfo {
    ElementKind kind;
    const char *keyword;
    bool beginsWith;  // matches any line that starts with the keyword; no operands
    OperandRole operands[MAX_OPERANDS];  // in line order, unused ones OF_NONE
    const char *takes;  // what the operands are, for usage texts: "a name and a delay ..."
};

// Every leaf kind, in the order the reader tries the keywords.
extern const ElementKindInfo ElementKinds[];
extern const int NumElementKinds;

// The row of a leaf kind; null for the circuits and codes that name no kind.
const ElementKindInfo *KindInfo(int32_t kind);
// The number of operands the row gives (the leading ones that are not OF_NONE).
int OperandCount(const ElementKindInfo &info);
// The operand's text field in a leaf (OF_NAME and OF_NAME_OR_CONST only).
const char *OperandText(const LeafElement &leaf, const OperandRole &role);
// The operand's number (OF_INT: the 32-bit field; OF_FLAG: 0 or 1).
int32_t OperandNumber(const LeafElement &leaf, const OperandRole &role);
