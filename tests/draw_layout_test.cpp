// The layout step of `varnel draw` on its own: the grid place of every element and wire for a
// table of small programs, with the power each wire and element input carries; and, for
// every golden and example program and for deep and wide generated ones, that no two
// elements share a cell, no wire runs through an element, and no two wires overlap.
#include "draw/layout.h"

#include "compilation/compilation.h"
#include "fileio/loadsave.h"
#include "intcode/intcode.h"
#include "model/kinds.h"
#include "sim/sim.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// Reads the rungs of a project file (the text after PROGRAM) into c.
bool LoadRungs(Compilation &c, const std::string &rungs) {
    // A case writes only its rungs: this header puts them straight into the PROGRAM section. A
    // rejected text shows up as false, so the callers assert on it before they lay anything out.
    std::string text = "LADDER PROJECT\n\nPROGRAM\n" + rungs;
    return LoadProjectFromText(c, text) == LOAD_OK;
}

// A node as the tests write it: a leaf's number, or "r" and the rung's number.
std::string NodeText(int32_t n) { return n >= 0 ? std::to_string(n) : "r" + std::to_string(-n); }

// Joins the nodes in the order the layout lists them, so that order is part of what a case
// expects: -1 and 0 give "r1,0", not "0,r1". An empty list, a conductor nothing can power, becomes
// "-".
std::string Nodes(const PowerNodes &nodes) {
    std::string out;
    for (int32_t n : nodes) out += (out.empty() ? "" : ",") + NodeText(n);
    return out.empty() ? "-" : out;
}

// "Xa@0,0<r1": the element's first name (or keyword), its cell, and its input power;
// "-0:1-5<0": a horizontal wire along row 0 from column 1 to 5; "|2:0-1<1,2": a vertical
// wire on column boundary 2 from row 0 to row 1.
std::vector<std::string> Describe(const LadderLayout &layout) {
    // Elements come first, then wires, each in the layout's own order. The cases compare whole
    // vectors, so a layout that places everything the same but lists it in another order fails
    // too.
    std::vector<std::string> out;
    for (const PlacedElement &e : layout.elements) {
        // The mark of an empty parallel block has no kind info. The null test here and in the next
        // condition gives it the name PARALLEL and keeps its leaf from being read.
        const ElementKindInfo *info = KindInfo(e.kind);
        std::string name = info ? info->keyword : "PARALLEL";
        if (info && OperandCount(*info) > 0 && info->operands[0].form == OF_NAME)
            name = OperandText(*e.leaf, info->operands[0]);
        std::string cell = name + "@" + std::to_string(e.col) + "," + std::to_string(e.row);
        // The size is written only when it is not a single cell, so a comment of six columns and
        // two rows reads "COMMENT@0,0 6x2" and a contact stays "Xa@0,0".
        if (e.cols != 1 || e.rows != 1) cell += " " + std::to_string(e.cols) + "x" + std::to_string(e.rows);
        out.push_back(cell + "<" + Nodes(e.input));
    }
    for (const LayoutWire &w : layout.wires) {
        // The two ranges end differently. A horizontal wire ends at a column boundary: "-0:1-5"
        // fills cells 1 to 4 and stops at the left edge of a coil in cell 5. A vertical wire's
        // last row is included: "|1:0-1" joins rows 0 and 1.
        out.push_back(w.vertical ? "|" + std::to_string(w.col0) + ":" + std::to_string(w.row0) + "-" +
                                       std::to_string(w.row1) + "<" + Nodes(w.power)
                                 : "-" + std::to_string(w.row0) + ":" + std::to_string(w.col0) + "-" +
                                       std::to_string(w.col1) + "<" + Nodes(w.power));
    }
    return out;
}

// The columns and rows are those of the whole program, not of one rung; the expected lines are in
// the order Describe writes them.
struct LayoutCase {
    const char *what;
    const char *rungs;
    int32_t columns, rows;
    std::vector<std::string> expected;
};

// Leaves count from 0 in reading order, and blocks take no number. In the nested case Xa is 0, Xb
// 1, Xc 2 and Xd 3; Xb and Xc are fed by 0, and the coil by the ends of all three paths, "1,2,3".
// No case is narrower than six columns, even with a single element.
const LayoutCase LayoutCases[] = {
    {"a contact and a coil: the coil stands against the right rail",
     "RUNG\nCONTACTS Xa 0\nCOIL Ya 0 0 0\nEND\n", 6, 1,
     {"Xa@0,0<r1", "Ya@5,0<0", "-0:1-5<0"}},
    {"two contacts in parallel, joined on both sides",
     "RUNG\nPARALLEL\nCONTACTS Xa 0\nCONTACTS Xb 0\nEND\nCOIL Ya 0 0 0\nEND\n", 6, 2,
     {"Xa@0,0<r1", "Xb@0,1<r1", "Ya@5,0<0,1", "-0:1-5<0,1", "|0:0-1<r1", "|1:0-1<0,1"}},
    {"a narrower branch is carried to the block's right side",
     "RUNG\nPARALLEL\nSERIES\nCONTACTS Xa 0\nCONTACTS Xb 0\nEND\nCONTACTS Xc 0\nEND\nCOIL Ya 0 0 0\nEND\n", 6, 2,
     {"Xa@0,0<r1", "Xb@1,0<0", "Xc@0,1<r1", "Ya@5,0<1,2", "-1:1-2<2", "-0:2-5<1,2", "|0:0-1<r1",
      "|2:0-1<1,2"}},
    {"a block nested at its branch's right edge shares the outer join",
     "RUNG\nPARALLEL\nSERIES\nCONTACTS Xa 0\nPARALLEL\nCONTACTS Xb 0\nCONTACTS Xc 0\nEND\nEND\n"
     "CONTACTS Xd 0\nEND\nCOIL Ya 0 0 0\nEND\n", 6, 3,
     {"Xa@0,0<r1", "Xb@1,0<0", "Xc@1,1<0", "Xd@0,2<r1", "Ya@5,0<1,2,3", "-2:1-2<3", "-0:2-5<1,2,3",
      "|0:0-2<r1", "|1:0-1<0", "|2:0-2<1,2,3"}},
    {"two blocks in series meet on one boundary",
     "RUNG\nPARALLEL\nCONTACTS Xa 0\nCONTACTS Xb 0\nEND\nPARALLEL\nCONTACTS Xc 0\nCONTACTS Xd 0\nEND\n"
     "COIL Ya 0 0 0\nEND\n", 6, 2,
     {"Xa@0,0<r1", "Xb@0,1<r1", "Xc@1,0<0,1", "Xd@1,1<0,1", "Ya@5,0<2,3", "-0:2-5<2,3", "|0:0-1<r1",
      "|1:0-1<0,1", "|2:0-1<2,3"}},
    {"parallel coils at the end stand against the right rail",
     "RUNG\nCONTACTS Xa 0\nPARALLEL\nCOIL Ya 0 0 0\nCOIL Yb 0 0 0\nEND\nEND\n", 6, 2,
     {"Xa@0,0<r1", "Ya@5,0<0", "Yb@5,1<0", "-0:1-5<0", "|5:0-1<0", "|6:0-1<1,2"}},
    {"an empty series branch is a wire; an empty rung holds nothing",
     "RUNG\nPARALLEL\nCONTACTS Xa 0\nSERIES\nEND\nEND\nCOIL Ya 0 0 0\nEND\nRUNG\nEND\n", 6, 3,
     {"Xa@0,0<r1", "Ya@5,0<r1,0", "-1:0-1<r1", "-0:1-5<r1,0", "|0:0-1<r1", "|1:0-1<r1,0"}},
    {"an empty parallel block is a mark that passes no power",
     "RUNG\nPARALLEL\nEND\nCOIL Ya 0 0 0\nEND\n", 6, 1,
     {"PARALLEL@0,0<r1", "Ya@5,0<-", "-0:1-5<-"}},
    {"the widest rung sets the columns of every rung; leaves number across rungs",
     "RUNG\nCONTACTS Xa 0\nCONTACTS Xb 0\nCONTACTS Xc 0\nCONTACTS Xd 0\nCONTACTS Xe 0\n"
     "CONTACTS Xf 0\nCONTACTS Xg 0\nCOIL Ya 0 0 0\nEND\nRUNG\nCONTACTS Xz 0\nCOIL Yz 0 0 0\nEND\n", 8, 2,
     {"Xa@0,0<r1", "Xb@1,0<0", "Xc@2,0<1", "Xd@3,0<2", "Xe@4,0<3", "Xf@5,0<4", "Xg@6,0<5", "Ya@7,0<6",
      "Xz@0,1<r2", "Yz@7,1<8", "-1:1-7<8"}},
    {"a comment rung spans the rung and takes a leaf number; a long one takes more rows",
     "RUNG\nCOMMENT one\\ntwo\\nthree\\nfour\\nfive\nEND\nRUNG\nCOMMENT short\nEND\n"
     "RUNG\nCONTACTS Xa 0\nEND\n", 6, 4,
     {"COMMENT@0,0 6x2<-", "COMMENT@0,2 6x1<-", "Xa@5,3<r3", "-3:0-5<r3"}},
    {"a lone element stands against the right rail",
     "RUNG\nMASTER_RELAY\nEND\n", 6, 1, {"MASTER_RELAY@5,0<r1", "-0:0-5<r1"}},
};

TEST(DrawLayout, GridPlacesOfSmallPrograms) {
    for (const LayoutCase &c : LayoutCases) {
        SCOPED_TRACE(c.what);
        // A fresh compilation for each case makes rungs and leaves count from the start again. It
        // must outlive the layout, whose elements refer to the program's leaves when Describe
        // reads their names.
        Compilation comp;
        ASSERT_TRUE(LoadRungs(comp, c.rungs));
        LadderLayout layout = LayOutProgram(comp.prog);
        EXPECT_EQ(c.columns, layout.columns);
        // The row count needs its own check, because an empty rung takes a row but adds no line to
        // the description: the case with one has three rows and draws only in the first two.
        EXPECT_EQ(c.rows, layout.rows);
        EXPECT_EQ(c.expected, Describe(layout));
    }
}

TEST(DrawLayout, RungsAreNumberedAsTheCompilerNumbersThem) {
    Compilation comp;
    ASSERT_TRUE(LoadRungs(comp, "RUNG\nCOMMENT title\nEND\nRUNG\nCONTACTS Xa 0\nEND\nRUNG\nEND\n"));
    LadderLayout layout = LayOutProgram(comp.prog);
    // An assertion rather than an expectation, since the lines below index the three rungs.
    ASSERT_EQ(3u, layout.rungs.size());
    EXPECT_EQ(1, layout.rungs[0].number);
    EXPECT_TRUE(layout.rungs[0].comment);
    EXPECT_EQ(2, layout.rungs[1].number);
    EXPECT_EQ(3, layout.rungs[2].number);
    EXPECT_TRUE(layout.rungs[2].empty);
    // The comment is leaf 0 and Xa leaf 1; the empty rung adds none, though it does take a rung
    // number.
    EXPECT_EQ(2, layout.leaves);
}

TEST(DrawLayout, CommentLinesWrapAtBlanksAndKeepBreaks) {
    struct Case {
        const char *text;
        int32_t width;
        std::vector<std::string> lines;
    };
    // The edges of wrapping: an empty text still gives one line; "one two" fills a width of 7
    // exactly and the blank after it is dropped; a word longer than the width is cut; "\r\n" is
    // one break. In the last case each character has two bytes, so counting bytes would cut after
    // the first one.
    const Case cases[] = {
        {"", 10, {""}},
        {"one two three", 7, {"one two", "three"}},
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"a\nb\r\nc", 10, {"a", "b", "c"}},
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, {"\xC3\xA9\xC3\xA9", "\xC3\xA9"}},  // characters, not bytes
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.lines, CommentLines(c.text, c.width));
    }
}

// ---------------------------------------------------------------------------------------
// Nothing overlaps

// Every fault of the layout as a readable line; empty when the grid is sound.
std::vector<std::string> Overlaps(const LadderLayout &layout) {
    std::vector<std::string> faults;
    // Cells are pairs of column and row. Only horizontal wires enter wireCells, as vertical ones
    // lie on the boundaries between cells.
    std::set<std::pair<int32_t, int32_t>> elementCells, wireCells;
    auto where = [](int32_t col, int32_t row) { return std::to_string(col) + "," + std::to_string(row); };
    for (const PlacedElement &e : layout.elements) {
        // The element's rung is an index from 0, whereas the rung's own number starts at 1.
        const RungLayout &r = layout.rungs[size_t(e.rung)];
        if (e.col < 0 || e.col + e.cols > layout.columns || e.row < r.top || e.row + e.rows > r.top + r.rows)
            faults.push_back("element outside its rung at " + where(e.col, e.row));
        // The insertion reports false for a cell already taken, so two elements that share several
        // cells give one fault for each of them.
        for (int32_t c = e.col; c < e.col + e.cols; c++)
            for (int32_t row = e.row; row < e.row + e.rows; row++)
                if (!elementCells.insert({c, row}).second) faults.push_back("two elements at " + where(c, row));
    }
    // This loop must follow the one over the elements: a wire is looked up among the cells of all
    // elements, so that set has to be complete first.
    for (const LayoutWire &w : layout.wires) {
        const RungLayout &r = layout.rungs[size_t(w.rung)];
        // The last row is included, hence ">="; the right end is a boundary, so it may equal the
        // column count, which is the right rail.
        if (w.row0 < r.top || w.row1 >= r.top + r.rows || w.col0 < 0 || w.col1 > layout.columns)
            faults.push_back("wire outside its rung at " + where(w.col0, w.row0));
        if (w.vertical) continue;
        for (int32_t c = w.col0; c < w.col1; c++) {
            if (elementCells.count({c, w.row0})) faults.push_back("wire through an element at " + where(c, w.row0));
            if (!wireCells.insert({c, w.row0}).second) faults.push_back("two wires at " + where(c, w.row0));
        }
    }
    // Vertical wires on one boundary must not meet: a meeting would join two conductors.
    for (size_t i = 0; i < layout.wires.size(); i++) {
        const LayoutWire &a = layout.wires[i];
        // Compares each vertical wire with the later ones of its rung. The loop stops at the first
        // wire of another rung, so it relies on a rung's wires standing together in the list; a
        // horizontal wire ends it at once.
        for (size_t k = i + 1; a.vertical && k < layout.wires.size() && layout.wires[k].rung == a.rung; k++) {
            const LayoutWire &b = layout.wires[k];
            // Both row ranges include their ends, so touching counts as meeting: rows 0-1 and 1-2
            // share row 1 and are a fault, rows 0-1 and 2-3 are not.
            if (b.vertical && a.col0 == b.col0 && a.row0 <= b.row1 && b.row0 <= a.row1)
                faults.push_back("two vertical wires meet on boundary " + where(a.col0, a.row0));
        }
    }
    return faults;
}

// The layout numbers the leaves as the rung compiler and the simulator do, so the run view
// lights each element with its own node's power.
void ExpectNoOverlap(const std::string &what, const LadderProgram &prog) {
    SCOPED_TRACE(what);
    LadderLayout layout = LayOutProgram(prog);
    EXPECT_EQ(std::vector<std::string>{}, Overlaps(layout));
    // A leaf's index in this list is its node number, which is what the loop below looks up.
    std::vector<SimLeaf> leaves = ProgramLeaves(prog);
    // Guards the indexing below. It leaves only this function, so the caller goes on with its next
    // program.
    ASSERT_EQ(leaves.size(), size_t(layout.leaves));
    for (const PlacedElement &e : layout.elements) {
        if (e.node < 0) continue;  // the mark of an empty parallel block
        // Compares the references themselves: both sides must mean the very same element of the
        // program, not one that merely looks alike.
        EXPECT_EQ(leaves[size_t(e.node)].leaf, e.leaf) << "leaf " << e.node;
        EXPECT_EQ(leaves[size_t(e.node)].rung, e.rung) << "leaf " << e.node;
    }
}

TEST(DrawLayout, NothingOverlapsInAnyGoldenOrExampleProgram) {
    std::vector<std::string> files;
    for (const char *dir : {"/golden", "/../examples", "/fuzz_regressions"}) {
        std::string root = std::string(VARNEL_TESTS_DIR) + dir;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(root))
            if (entry.path().extension() == ".ld") files.push_back(entry.path());
    }
    // Without a minimum, a wrong or empty folder would let the test pass having checked nothing.
    ASSERT_GT(files.size(), 20u);
    int laidOut = 0;
    for (const std::string &file : files) {
        Compilation c;
        // These folders may hold programs that the reader rejects, so such a file is skipped here;
        // the count after the loop catches a reader that rejects nearly everything.
        if (LoadProjectFromFile(c, file.c_str()) != LOAD_OK) continue;
        ExpectNoOverlap(file, c.prog);
        laidOut++;
    }
    EXPECT_GT(laidOut, 20);
}

// Nesting `depth` + 1 blocks deep, each two levels a parallel of an element, a series going deeper
// and another element, with a short series beside: the shape that puts joins of different
// blocks on the same boundaries.
std::string Nested(int depth) {
    std::string out, close;
    for (int i = 0; i < depth / 2; i++) {
        // Each turn opens two blocks, a parallel and the series inside it, and leaves both open
        // for the next turn. A depth of 998 gives 499 turns and 998 blocks, and the innermost
        // parallel makes 999.
        out += "PARALLEL\nCONTACTS Xa" + std::to_string(i) + " 0\nSERIES\nCONTACTS Xb" + std::to_string(i) + " 0\n";
        // The closing text is put in front of what is already there, so the innermost blocks close
        // first. The first END closes the deeper series, the last one the parallel, and the coil
        // then follows in the enclosing series.
        close = "END\nSERIES\nCONTACTS Xc" + std::to_string(i) + " 0\nCONTACTS Xd" + std::to_string(i) +
                " 0\nEND\nEND\nCOIL Yo" + std::to_string(i) + " 0 0 0\n" + close;
    }
    return out + "PARALLEL\nCOIL Ydeep 0 0 0\nCOIL Yend 0 0 0\nEND\n" + close;
}

TEST(DrawLayout, NothingOverlapsInDeepOrWidePrograms) {
    struct Case {
        const char *what;
        std::string rungs;
    };
    std::string wide = "RUNG\n";
    // Each block is two cells wide because of its series of Xq and Xr, so the rung needs thirty
    // columns and every Xp branch has to be carried one cell to the join.
    for (int i = 0; i < 15; i++)
        wide += "PARALLEL\nCONTACTS Xp" + std::to_string(i) + " 0\nSERIES\nCONTACTS Xq 0\nCONTACTS Xr 0\nEND\nEND\n";
    wide += "END\n";
    std::string many;
    // Each rung holds seven nested blocks. Many tall rungs in one program test that each stays
    // within its own rows.
    for (int i = 0; i < 99; i++) many += "RUNG\n" + Nested(6) + "END\n";
    const Case cases[] = {
        {"a rung nested 999 blocks deep, the most the reader takes", "RUNG\n" + Nested(998) + "END\n"},
        {"fifteen blocks side by side", wide},
        {"99 rungs", many},
    };
    for (const Case &c : cases) {
        Compilation comp;
        // Here a program that does not load is a failure, not a skip: these texts are meant to be
        // within the reader's limits.
        ASSERT_TRUE(LoadRungs(comp, c.rungs)) << c.what;
        ExpectNoOverlap(c.what, comp.prog);
    }
}

// Tests the checker itself: if Overlaps reported nothing whatever it was given, the tests above
// would pass on any layout. Each copy of a sound layout is spoiled in one way.
TEST(DrawLayout, OverlapCheckFindsOverlaps) {
    Compilation comp;
    ASSERT_TRUE(LoadRungs(comp, "RUNG\nCONTACTS Xa 0\nCONTACTS Xb 0\nEND\n"));
    LadderLayout layout = LayOutProgram(comp.prog);
    ASSERT_TRUE(Overlaps(layout).empty());
    LadderLayout moved = layout;
    // Puts Xb on Xa's cell. They share just that cell, so exactly one fault is expected.
    moved.elements[1].col = 0;
    EXPECT_EQ(std::vector<std::string>{"two elements at 0,0"}, Overlaps(moved));
    LadderLayout wired = layout;
    // A horizontal wire over cells 0 and 1 of row 0, the first of which holds Xa.
    wired.wires.push_back({0, false, 0, 0, 2, 0, {}});
    EXPECT_FALSE(Overlaps(wired).empty());
    LadderLayout joined = layout;
    // One vertical wire alone would be no fault, so two equal ones are added on boundary 1. They
    // cover row 0 only, which the check catches because its ranges include their ends.
    joined.wires.push_back({0, true, 1, 0, 1, 0, {}});
    joined.wires.push_back({0, true, 1, 0, 1, 0, {}});
    EXPECT_FALSE(Overlaps(joined).empty());
}

}  // namespace
