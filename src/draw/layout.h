// The layout step of `varnel draw`: places every element of a ladder program on a fixed grid
// of cells and routes the wires between them, as the ladder editors PLC users know draw a
// rung. Series items go left to right, one cell each; the branches of a parallel block are
// stacked, each starting on its own row, joined by a vertical wire on each side; a branch
// narrower than its block is carried to the block's right side by a horizontal wire; the last
// item of a rung stands against the right rail. Wires are horizontal or vertical only, and
// each carries the power of a set of elements (ORed), so a run view can light it. The
// renderers only turn this grid into pictures.
#pragma once

#include "model/circuit.h"
#include "model/paths.h"

#include <cstdint>
#include <string>
#include <vector>

// The fewest columns between the rails, so a short program still reads as a ladder.
constexpr int32_t MIN_LAYOUT_COLUMNS = 6;
// How many text lines of a comment rung one grid row holds, and how many characters one
// cell holds on a line; the renderers use the same metrics.
constexpr int32_t COMMENT_LINES_PER_ROW = 4;
constexpr int32_t CELL_CHARS = 18;

// The power on a wire or at an element's input: on when any of the nodes is on. Nodes are the
// numbers the rung compiler gives: a leaf's number (its output power), or RungNode(rung) for
// the power a rung starts with. Empty: never powered.
typedef std::vector<int32_t> PowerNodes;

struct PlacedElement {
    int32_t rung;              // index of the rung, from 0
    int32_t col, row;          // top-left cell: column from 0 at the left rail, row of the program
    int32_t cols, rows;        // cells covered: 1 by 1, but a comment rung spans the rung
    ElementKind kind;          // EK_PARALLEL marks an empty parallel block, which never passes power
    const LeafElement *leaf;   // null for the empty-parallel mark
    int32_t node;              // the leaf's number; -1 for the mark
    PowerNodes input;          // the power reaching it from the left
    ItemPath path;             // the item it draws (the mark: its empty block), as the edit operations name it
};

struct LayoutWire {
    int32_t rung;
    bool vertical;
    // A horizontal wire runs along row `row0` from column boundary col0 to col1 (col0 < col1),
    // through the cells col0 .. col1 - 1; a vertical wire runs along column boundary col0
    // from row row0 to row row1 (row0 < row1), at the rows' wire level.
    int32_t col0, row0, col1, row1;
    PowerNodes power;
};

struct RungLayout {
    int32_t number;        // as the compiler numbers it: index + 1
    int32_t top, rows;     // first row and rows taken
    int32_t width;         // columns its items need, before the last item is moved right
    bool comment;          // a lone comment, drawn as text across the rung
    bool empty;            // no items at all
};

struct LadderLayout {
    int32_t columns = MIN_LAYOUT_COLUMNS;  // between the two rails
    int32_t rows = 0;                       // of the whole program
    int32_t leaves = 0;                     // leaf numbers in use: 0 .. leaves - 1
    std::vector<RungLayout> rungs;
    std::vector<PlacedElement> elements;    // in program order
    std::vector<LayoutWire> wires;          // by rung; in each, horizontal then merged vertical
};

// Lays out every rung of the program. Depth is limited only by the reader's nesting limit.
LadderLayout LayOutProgram(const LadderProgram &prog);

// The lines of a comment's text once wrapped at `width` characters (line breaks kept,
// carriage returns dropped); at least one line.
std::vector<std::string> CommentLines(const char *text, int32_t width);
