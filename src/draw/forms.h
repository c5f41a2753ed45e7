// How each element kind is drawn: its shape (contact, coil, box, wire, break), the title of
// its box, and the texts of an element, taken from the kind's row of operand roles: the
// name over a contact or coil, a box's operand lines, the tooltip with the element's whole
// line, and the variable whose value a run view shows beside it.
#pragma once

#include "model/circuit.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum DrawShape : uint8_t {
    DS_CONTACT,      // | |, |/|
    DS_COIL,         // ( ), (/), (S), (R); the master relay as (MCR)
    DS_BOX,          // a box with a title and operand lines
    DS_WIRE,         // a plain wire
    DS_OPEN,         // a wire with a gap
    DS_PLACEHOLDER,  // a dashed empty cell
    DS_COMMENT,      // text
};

// Data of a kind that lies beyond its operand roles, shown as one more box line.
enum ExtraText : uint8_t { XT_NONE, XT_TABLE_VALUES, XT_PWL_POINTS, XT_STRING };

struct DrawForm {
    ElementKind kind;
    DrawShape shape;
    const char *title;  // a box's title, or the label of a wire, break or mark
    bool delay;         // its number operand is a timer delay in microseconds
    ExtraText extra;
};

// The row of a kind; EK_PARALLEL's row is the mark of an empty parallel block.
const DrawForm &DrawFormOf(ElementKind kind);

struct ElementText {
    std::string tooltip;              // the element as its line reads, with a delay's ms
    std::string name;                 // shown over a contact or coil; empty for boxes
    std::string symbol;               // inside a coil: "", "/", "S", "R", "MCR"
    bool negated = false;             // a normally closed contact
    std::vector<std::string> lines;   // a box's operand lines, in full
    std::string value;                // the variable a run view shows; empty for none
    bool valueIsBit = false;
};

// The texts of one element; `leaf` is null only for the empty-parallel mark.
ElementText DescribeElement(ElementKind kind, const LeafElement *leaf);

// The variable a run view shows beside an element (ElementText's value), found without the
// element's other texts: the first name it writes, or a box's first name it reads (a
// comparison writes nothing). The name is the element's own text, or "(none)" for a
// written operand left empty; empty for no variable.
struct ElementValue {
    std::string_view name;
    bool isBit = false;
};
ElementValue ValueOfElement(ElementKind kind, const LeafElement *leaf);

// The delay a timer really has with the 50 ms cycle: whole cycles of 50 ms, in ms. False when
// the compiler refuses the delay (under two cycles, or over 32768).
bool EffectiveDelayMs(int32_t delayMicroseconds, int32_t *ms);
