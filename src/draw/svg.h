// The ladder as SVG: the rails, each rung with its number, elements drawn in their grid
// cells and the wires between them, from the layout step. With a run frame, energised wires
// and elements are lit and each coil's and box's value is written beside it.
#pragma once

#include "base/textout.h"
#include "draw/layout.h"
#include "draw/run.h"

#include <string>

// The grid's size in pixels, and where the rails and the first row stand.
constexpr int CELL_WIDTH = 152;
constexpr int ROW_HEIGHT = 104;
constexpr int WIRE_LEVEL = 56;    // of a row's wire, from its top
constexpr int LEFT_MARGIN = 64;   // room for the rung numbers; the left rail stands here
constexpr int RIGHT_MARGIN = 24;
constexpr int TOP_MARGIN = 16;
constexpr int BOTTOM_MARGIN = 16;

struct SvgOptions {
    const RunFrame *frame = nullptr;  // the cycle to light; null: the program alone
    const std::vector<ShownVariable> *shown = nullptr;  // what the frame's values are
    bool runData = false;             // power sets and value places for the page's script
    bool paths = false;               // each element's item path (data-path), for an editor's clicks
    int y = 0;                        // where the drawing stands inside an enclosing SVG
    // By leaf number: the elements no test energised (from a coverage file), drawn grey.
    const std::vector<char> *unexercised = nullptr;
};

int LadderSvgWidth(const LadderLayout &layout);
int LadderSvgHeight(const LadderLayout &layout);

// The <svg> element of the ladder, with its namespace and style, ready to stand alone
// after an XML declaration, inside another SVG, or inline in a page.
std::string LadderSvg(const LadderLayout &layout, const SvgOptions &options);
// The ladder for a page: one sheet (an <svg>) per rung in a <div class="ladder">, each sheet
// in a <div class="rung" id="rung-N"> the browser may leave unrendered while it is out of
// view, so a page of a large program opens quickly, written to out a rung at a time. The
// page supplies DrawingStyle.
void WriteLadderSheets(TextOut &out, const LadderLayout &layout, const SvgOptions &options);
// The CSS of the drawings, shared by the ladder and the timing diagram.
const char *DrawingStyle();
