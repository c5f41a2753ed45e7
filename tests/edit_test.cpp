// Tests of the edit operations: a table of operations on small files, each with the file it
// must give (written by hand) or the refusal it must meet, and in each case the undo that
// gives the first file back; then random sequences of operations on generated programs, each
// checked against what it says it did, written, read and written again, and compiled.
#include "generated.h"
#include "roundtrip.h"
#include "testutil.h"

#include "compilation/compilation.h"
#include "compile/compile.h"
#include "draw/layout.h"
#include "edit/edits.h"
#include "edit/locate.h"
#include "fileio/writer.h"
#include "iolist/iolist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A line that fails to parse is a non-fatal failure, so the caller still gets an item back and the
// test goes on with whatever ElementOfLine left in it. The message carries the line and the
// parser's reason.
FileItem Leaf(const std::string &line) {
    FileItem leaf;
    std::string reason;
    EXPECT_TRUE(ElementOfLine(line, &leaf, &reason)) << line << ": " << reason;
    return leaf;
}

// Nothing is checked here, so the table can also build blocks that an edit must refuse, such as a
// SERIES directly in a rung. An empty SERIES doubles as the new rung handed to EO_INSERT_RUNG.
FileItem Block(ElementKind kind, std::vector<FileItem> items) {
    FileItem b;
    b.kind = kind;
    b.items = std::move(items);
    return b;
}

// The meaning of number depends on the kind: how many items to wrap, the step of a move (1 right,
// -1 left), the rung a moved rung goes to, or a pin, where 0 removes it. For header operations key
// is the setting or pin name, and text is the setting's value; EO_SET_COMMENT takes its comment
// from text too. Fields a kind has no use for keep their defaults.
EditOp Op(EditKind kind, ItemPath at, FileItem item = {}, int32_t number = 0, std::string key = "",
          std::string text = "") {
    EditOp op;
    op.kind = kind;
    op.at = at;
    op.item = item;
    op.number = number;
    op.key = key;
    op.text = text;
    return op;
}

// The items must come already indented and each ended by a line break, because the result is
// compared character for character with what the writer gives.
std::string Rung(const std::string &items) { return "RUNG\n" + items + "END\n"; }

// "PROGRAM\n" is 8 characters long, which is why the case that puts an empty rung in front can
// take Latch.substr(8) to get the rung alone.
const std::string Latch = "PROGRAM\n" + Rung("    CONTACTS Xa 0\n    COIL Ya 0 0 0\n");
const std::string Branched = "PROGRAM\n" + Rung("    PARALLEL\n        CONTACTS Xa 0\n    END\n    COIL Ya 0 0 0\n");
// Paths read as {rung, indexes of the blocks to go through, index in the last block}. Here {0,
// {0}, 0} is CONTACTS Xa, {0, {0}, 1} is the SERIES block, {0, {0, 1}, 1} is CONTACTS Xc inside
// it, and {0, {0}, 2} is CONTACTS Xd.
const std::string Branches =
    "PROGRAM\n" + Rung("    PARALLEL\n        CONTACTS Xa 0\n        SERIES\n            CONTACTS Xb 0\n"
                       "            CONTACTS Xc 0\n        END\n        CONTACTS Xd 0\n    END\n");
const std::string TwoRungs = "PROGRAM\n" + Rung("    SHORT\n") + Rung("    OPEN\n");

// One row is either an edit that succeeds, with after and place filled in, or a refusal, with an
// empty after and the expected code. For a refusal place is not compared; header and pin edits
// expect the default path, as they touch no item.
struct EditCase {
    const char *title;
    std::string before;
    EditOp op;
    std::string after;       // the file the operation gives; empty when it is refused
    EditRefusal refusal;
    ItemPath place;          // where the result says the edited item stands
};

// A rung of 15 items takes no more, so the next insert must be refused with ER_BLOCK_FULL.
std::string Fifteen() {
    std::string items;
    for (int i = 0; i < 15; i++) items += "    SHORT\n";
    return "PROGRAM\n" + Rung(items);
}

std::string ManyRungs(int n) {
    std::string s = "PROGRAM\n";
    for (int i = 0; i < n; i++) s += Rung("    SHORT\n");
    return s;
}

// The operands of the refusal rows are often altered after Leaf has parsed a good line, since the
// bad form would not survive parsing: a flag of 2, a name with a space in it, a table with one
// value popped off. Each such row changes one thing, so the expected code can have one cause.
const std::vector<EditCase> &Cases() {
    // The table is built at the first call and kept, so a Leaf that fails to parse is reported
    // within the test that calls first.
    static const std::vector<EditCase> cases = {
        {"insert before an element", Latch, Op(EO_INSERT, {0, {}, 1}, Leaf("CONTACTS Xb 1")),
         "PROGRAM\n" + Rung("    CONTACTS Xa 0\n    CONTACTS Xb 1\n    COIL Ya 0 0 0\n"), ER_NONE, {0, {}, 1}},
        {"insert at the end of a rung", Latch, Op(EO_INSERT, {0, {}, 2}, Leaf("COIL Yb 0 1 0")),
         "PROGRAM\n" + Rung("    CONTACTS Xa 0\n    COIL Ya 0 0 0\n    COIL Yb 0 1 0\n"), ER_NONE, {0, {}, 2}},
        {"insert a table with its values", Latch, Op(EO_INSERT, {0, {}, 0}, Leaf("LOOK_UP_TABLE d i 2 0 7 -8")),
         "PROGRAM\n" + Rung("    LOOK_UP_TABLE d i 2 0 7 -8\n    CONTACTS Xa 0\n    COIL Ya 0 0 0\n"), ER_NONE,
         {0, {}, 0}},
        {"insert a block (a paste)", Latch,
         Op(EO_INSERT, {0, {}, 0}, Block(EK_PARALLEL, {Leaf("CONTACTS Xb 0"), Leaf("CONTACTS Xc 0")})),
         "PROGRAM\n" + Rung("    PARALLEL\n        CONTACTS Xb 0\n        CONTACTS Xc 0\n    END\n"
                            "    CONTACTS Xa 0\n    COIL Ya 0 0 0\n"),
         ER_NONE, {0, {}, 0}},
        {"delete", Latch, Op(EO_DELETE, {0, {}, 0}), "PROGRAM\n" + Rung("    COIL Ya 0 0 0\n"), ER_NONE, {0, {}, 0}},
        {"set operands", Latch, Op(EO_SET_OPERANDS, {0, {}, 0}, Leaf("CONTACTS Xc 1 pressed")),
         "PROGRAM\n" + Rung("    CONTACTS Xc 1 pressed\n    COIL Ya 0 0 0\n"), ER_NONE, {0, {}, 0}},
        {"wrap one element", Latch, Op(EO_WRAP, {0, {}, 0}, {}, 1), Branched, ER_NONE, {0, {}, 0}},
        {"wrap two elements: a SERIES branch", Latch, Op(EO_WRAP, {0, {}, 0}, {}, 2),
         "PROGRAM\n" + Rung("    PARALLEL\n        SERIES\n            CONTACTS Xa 0\n            COIL Ya 0 0 0\n"
                            "        END\n    END\n"),
         ER_NONE, {0, {}, 0}},
        {"add a branch", Branched, Op(EO_ADD_BRANCH, {0, {}, 0}, Leaf("CONTACTS Ya 0")),
         "PROGRAM\n" + Rung("    PARALLEL\n        CONTACTS Xa 0\n        CONTACTS Ya 0\n    END\n    COIL Ya 0 0 0\n"),
         ER_NONE, {0, {}, 0}},
        {"unwrap", Branched, Op(EO_UNWRAP, {0, {}, 0}), Latch, ER_NONE, {0, {}, 0}},
        {"wrap branches in series", Branches, Op(EO_WRAP, {0, {0}, 0}, {}, 2),
         "PROGRAM\n" + Rung("    PARALLEL\n        SERIES\n            CONTACTS Xa 0\n            CONTACTS Xb 0\n"
                            "            CONTACTS Xc 0\n        END\n        CONTACTS Xd 0\n    END\n"),
         ER_NONE, {0, {0}, 0}},
        {"unwrap a SERIES branch: its items become branches", Branches, Op(EO_UNWRAP, {0, {0}, 1}),
         "PROGRAM\n" + Rung("    PARALLEL\n        CONTACTS Xa 0\n        CONTACTS Xb 0\n        CONTACTS Xc 0\n"
                            "        CONTACTS Xd 0\n    END\n"),
         ER_NONE, {0, {0}, 1}},
        {"move right", Latch, Op(EO_MOVE, {0, {}, 0}, {}, 1),
         "PROGRAM\n" + Rung("    COIL Ya 0 0 0\n    CONTACTS Xa 0\n"), ER_NONE, {0, {}, 1}},
        {"move inside a block", Branches, Op(EO_MOVE, {0, {0, 1}, 1}, {}, -1),
         "PROGRAM\n" + Rung("    PARALLEL\n        CONTACTS Xa 0\n        SERIES\n            CONTACTS Xc 0\n"
                            "            CONTACTS Xb 0\n        END\n        CONTACTS Xd 0\n    END\n"),
         ER_NONE, {0, {0, 1}, 0}},
        {"insert an empty rung", Latch, Op(EO_INSERT_RUNG, {0, {}, 0}, Block(EK_SERIES, {})),
         "PROGRAM\nRUNG\nEND\n" + Latch.substr(8), ER_NONE, {0, {}, 0}},
        {"delete a rung", TwoRungs, Op(EO_DELETE_RUNG, {0, {}, 0}), "PROGRAM\n" + Rung("    OPEN\n"), ER_NONE,
         {0, {}, 0}},
        {"move a rung", TwoRungs, Op(EO_MOVE_RUNG, {1, {}, 0}, {}, 0), "PROGRAM\n" + Rung("    OPEN\n") + Rung("    SHORT\n"),
         ER_NONE, {0, {}, 0}},
        {"comment an empty rung, a line break escaped", "PROGRAM\nRUNG\nEND\n",
         Op(EO_SET_COMMENT, {0, {}, 0}, {}, 0, "", "Start\\stop:\nmotor"),
         "PROGRAM\n" + Rung("    COMMENT Start\\\\stop:\\nmotor\n"), ER_NONE, {0, {}, 0}},
        {"set MICRO= in a file without a header", Latch,
         Op(EO_SET_HEADER, {}, {}, 0, "MICRO", "Atmel AVR ATmega16 40-PDIP"),
         "MICRO=Atmel AVR ATmega16 40-PDIP\n\n" + Latch, ER_NONE, {}},
        {"set CYCLE= where the reader reads it last", "LADDER PROJECT\nCYCLE=10000\nCYCLE=x\nCYCLE=20000 us\n" + Latch,
         Op(EO_SET_HEADER, {}, {}, 0, "CYCLE=", "50000"),
         "LADDER PROJECT\nCYCLE=10000\nCYCLE=x\nCYCLE=50000\n\n" + Latch, ER_NONE, {}},
        {"a new setting after the others", "LADDER PROJECT\nMICRO=Atmel AVR ATmega8 28-PDIP\n# notes\n" + Latch,
         Op(EO_SET_HEADER, {}, {}, 0, "CRYSTAL", "8000000"),
         "LADDER PROJECT\nMICRO=Atmel AVR ATmega8 28-PDIP\nCRYSTAL=8000000\n# notes\n\n" + Latch, ER_NONE, {}},
        {"remove a setting", "BAUD=9600\nCYCLE=50000\nBAUD=2400\n" + Latch, Op(EO_SET_HEADER, {}, {}, 0, "BAUD", ""),
         "CYCLE=50000\n\n" + Latch, ER_NONE, {}},
        {"a pin in a new IO LIST", Latch, Op(EO_SET_PIN, {}, {}, 3, "Xa"), "IO LIST\n    Xa at 3\nEND\n\n" + Latch,
         ER_NONE, {}},
        {"a pin changed, another added", "IO LIST\n    Xa at 3 start\nEND\n\n" + Latch, Op(EO_SET_PIN, {}, {}, 7, "Xa"),
         "IO LIST\n    Xa at 7 start\nEND\n\n" + Latch, ER_NONE, {}},
        {"a pin removed", "IO LIST\n    Xa at 3\n    Ya at 4\nEND\n\n" + Latch, Op(EO_SET_PIN, {}, {}, 0, "Xa"),
         "IO LIST\n    Ya at 4\nEND\n\n" + Latch, ER_NONE, {}},

        {"a 16th item", Fifteen(), Op(EO_INSERT, {0, {}, 0}, Leaf("OPEN")), "", ER_BLOCK_FULL, {}},
        {"a SERIES block in a rung", Latch, Op(EO_INSERT, {0, {}, 0}, Block(EK_SERIES, {})), "", ER_BAD_ITEM, {}},
        {"a flag the reader reads as another", Latch,
         Op(EO_SET_OPERANDS, {0, {}, 0}, [] { FileItem l = Leaf("CONTACTS Xa 0"); l.operands[1] = "2"; return l; }()),
         "", ER_BAD_ELEMENT, {}},
        {"a name of two words", Latch,
         Op(EO_SET_OPERANDS, {0, {}, 0}, [] { FileItem l = Leaf("CONTACTS Xa 0"); l.operands[0] = "X a"; return l; }()),
         "", ER_BAD_ELEMENT, {}},
        {"a name too long", Latch,
         Op(EO_SET_OPERANDS, {0, {}, 0},
            [] { FileItem l = Leaf("CONTACTS Xa 0"); l.operands[0] = "X" + std::string(127, 'a'); return l; }()),
         "", ER_BAD_ELEMENT, {}},
        {"a name of the compiler's", Latch,
         Op(EO_SET_OPERANDS, {0, {}, 0}, [] { FileItem l = Leaf("CONTACTS Xa 0"); l.operands[0] = "$a"; return l; }()),
         "", ER_BAD_ELEMENT, {}},
        {"a table short of its count", Latch,
         Op(EO_INSERT, {0, {}, 0}, [] { FileItem l = Leaf("LOOK_UP_TABLE d i 3 0 1 2 3"); l.values.pop_back(); return l; }()),
         "", ER_BAD_ELEMENT, {}},
        {"ignored words that would read as a value", Latch,
         Op(EO_INSERT, {0, {}, 0}, [] { FileItem l = Leaf("LOOK_UP_TABLE d i 2 0 1"); l.values = {1}; l.rest = "2"; return l; }()),
         "", ER_BAD_ELEMENT, {}},
        {"another kind's operands", Latch, Op(EO_SET_OPERANDS, {0, {}, 0}, Leaf("OPEN")), "", ER_WRONG_ITEM, {}},
        {"move the first left", Latch, Op(EO_MOVE, {0, {}, 0}, {}, -1), "", ER_AT_THE_END, {}},
        {"a 100th rung", ManyRungs(99), Op(EO_INSERT_RUNG, {99, {}, 0}, Block(EK_SERIES, {})), "", ER_TOO_MANY_RUNGS, {}},
        {"unwrap an element", Latch, Op(EO_UNWRAP, {0, {}, 0}), "", ER_WRONG_ITEM, {}},
        {"a branch for a contact", Latch, Op(EO_ADD_BRANCH, {0, {}, 0}, Leaf("OPEN")), "", ER_WRONG_ITEM, {}},
        {"a comment beside elements", Latch, Op(EO_SET_COMMENT, {0, {}, 0}, {}, 0, "", "note"), "", ER_RUNG_NOT_EMPTY, {}},
        {"a comment too long", "PROGRAM\nRUNG\nEND\n", Op(EO_SET_COMMENT, {0, {}, 0}, {}, 0, "", std::string(384, 'c')),
         "", ER_BAD_ELEMENT, {}},
        {"no such setting", Latch, Op(EO_SET_HEADER, {}, {}, 0, "SPEED", "1"), "", ER_BAD_SETTING, {}},
        {"a MICRO= the catalogue lacks", Latch, Op(EO_SET_HEADER, {}, {}, 0, "MICRO", "Zilog Z80"), "", ER_BAD_SETTING, {}},
        {"a setting that is no number", Latch, Op(EO_SET_HEADER, {}, {}, 0, "CYCLE", "50 ms"), "", ER_BAD_SETTING, {}},
        {"a relay's pin", Latch, Op(EO_SET_PIN, {}, {}, 3, "Ra"), "", ER_BAD_PIN, {}},
        {"a pin line too long", Latch, Op(EO_SET_PIN, {}, {}, 3, "X" + std::string(74, 'a')), "", ER_BAD_PIN, {}},
        {"a place in no rung", Latch, Op(EO_DELETE, {1, {}, 0}), "", ER_NO_SUCH_PLACE, {}},
        {"a place past the block", Latch, Op(EO_INSERT, {0, {}, 3}, Leaf("OPEN")), "", ER_NO_SUCH_PLACE, {}},
        {"a block path through an element", Latch, Op(EO_DELETE, {0, {0}, 0}), "", ER_NO_SUCH_PLACE, {}},
    };
    return cases;
}

}  // namespace

TEST(Edits, EachOperationGivesItsFileAndUndoes) {
    for (const EditCase &k : Cases()) {
        SCOPED_TRACE(k.title);
        ProjectFile f = FileOf(k.before);
        // The baseline is the written form, not k.before, because the writer tidies: a header
        // directly followed by PROGRAM comes out with a blank line between them. Comparing the
        // undo with the raw text would fail on that alone.
        std::string before = TextOf(f);
        EditResult r = ApplyEdit(f, k.op);
        if (k.after.empty()) {
            EXPECT_FALSE(r.done);
            EXPECT_EQ(k.refusal, r.refusal) << r.reason;
            EXPECT_FALSE(r.reason.empty());
            // A refusal must leave the file as it was, so a caller can go on using it without
            // reverting.
            EXPECT_EQ(before, TextOf(f));
            continue;
        }
        // This has to be fatal: the checks below and RevertEdit need the result of an edit that
        // took place. It also ends the loop, so later rows do not run after such a failure.
        ASSERT_TRUE(r.done) << r.reason;
        EXPECT_EQ(k.after, TextOf(f));
        EXPECT_EQ(k.place, r.place);
        EXPECT_TRUE(RoundTrips(TextOf(f)));
        // RevertEdit takes the same file the edit was applied to, in the state the edit left it,
        // plus the result that edit returned.
        RevertEdit(f, r);
        EXPECT_EQ(before, TextOf(f));
    }
}

// The reasons are compared word for word, so rewording a message means changing it here as well.
// The same file serves throughout, as each SetOperands call is refused and changes nothing.
TEST(Edits, RefusalReasonsSayWhatIsWrong) {
    ProjectFile f = FileOf(Latch);
    FileItem leaf = Leaf("CONTACTS Xa 0");
    leaf.operands[1] = "2";
    EXPECT_EQ("'CONTACTS Xa 2' reads back as 'CONTACTS Xa 1': give the operands as the reader keeps them",
              SetOperands(f, {0, {}, 0}, leaf).reason);
    leaf.operands[1] = "x";
    EXPECT_EQ("the negated of CONTACTS must be a number, not 'x'", SetOperands(f, {0, {}, 0}, leaf).reason);
    // The flag goes back to a valid "0" so that the name is the one thing left to refuse.
    leaf.operands = {"$a", "0"};
    EXPECT_EQ("Name '$a' begins with '$', which is reserved for the compiler's own names.",
              SetOperands(f, {0, {}, 0}, leaf).reason);
    FileItem made;
    std::string reason;
    // MakeElement builds an element from separate operands instead of a line, so a wrong number of
    // them has to be caught by counting: TON with its name alone gives 1 where 2 are needed.
    EXPECT_TRUE(MakeElement(EK_TON, {"Tdelay", "500000"}, {}, "", &made, &reason)) << reason;
    EXPECT_FALSE(MakeElement(EK_TON, {"Tdelay"}, {}, "", &made, &reason));
    EXPECT_EQ("TON takes 2 operands, not 1", reason);
}

// Blocks may be nested 1 000 levels deep, counting the rung; a wrap past that is refused.
TEST(Edits, NestingStopsAtTheReadersLimit) {
    std::string text = "PROGRAM\nRUNG\n";
    // The blocks alternate and start with PARALLEL, since a rung does not accept a SERIES
    // directly. The rung is level 1 and the 999 blocks are levels 2 to 1 000. The last one, at i =
    // 998, is a PARALLEL and holds the SHORT.
    for (int i = 0; i < 999; i++) text += i % 2 ? "SERIES\n" : "PARALLEL\n";
    text += "SHORT\n";
    for (int i = 0; i < 999; i++) text += "END\n";
    // The 999 END lines above close the blocks; this last one closes the rung.
    ProjectFile f = FileOf(text + "END\n");
    // 999 zeros go through each of the blocks, so index 0 is the SHORT itself. A wrap would put a
    // new block around it at level 1 001.
    ItemPath deepest{0, std::vector<int32_t>(999, 0), 0};
    ASSERT_NE(nullptr, ItemAt(f, deepest));
    EXPECT_EQ(ER_TOO_DEEP, WrapItems(f, deepest, 1).refusal);
    // With 998 zeros the path stops one block earlier and names the innermost block, at level 1
    // 000. Wrapping it adds no level at its own place but pushes it down to 1 001, so the limit
    // has to count the depth of what is wrapped, not just the place.
    ItemPath above{0, std::vector<int32_t>(998, 0), 0};
    EXPECT_EQ(ER_TOO_DEEP, WrapItems(f, above, 1).refusal);  // the SHORT's block would be the 1 001st level
    // Inside(above, 1) is the place after the SHORT in the innermost block. Even an empty block
    // there would be a level too many, while the plain element on the next line adds no level and
    // is accepted.
    EXPECT_EQ(ER_TOO_DEEP, InsertItem(f, Inside(above, 1), Block(EK_SERIES, {})).refusal);
    EXPECT_TRUE(InsertItem(f, Inside(above, 1), Leaf("OPEN")).done);
}

namespace {

// Compares whole trees, including the ignored words in rest. The item counts are compared first,
// so the recursion below never indexes past the end of b.items.
bool SameItem(const FileItem &a, const FileItem &b) {
    if (a.kind != b.kind || a.operands != b.operands || a.values != b.values || a.text != b.text ||
        a.rest != b.rest || a.items.size() != b.items.size())
        return false;
    for (size_t i = 0; i < a.items.size(); i++)
        if (!SameItem(a.items[i], b.items[i])) return false;
    return true;
}

// Compares n rungs from two starting points, so that rungs shifted by an edit can be matched up.
// Both ranges must lie within their vectors, as nothing is checked here; n = 0 gives true.
bool SameRungs(const std::vector<FileItem> &a, size_t aFrom, const std::vector<FileItem> &b, size_t bFrom, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (!SameItem(a[aFrom + i], b[bFrom + i])) return false;
    return true;
}

// Every item's path, depth first, in rungs that hold elements (not a lone comment).
void PathsIn(const FileItem &block, ItemPath at, std::vector<ItemPath> &out) {
    for (int32_t i = 0; i < int32_t(block.items.size()); i++) {
        // The copy keeps the rung and the blocks leading here; the index alone differs among the
        // items of one block.
        ItemPath p = at;
        p.index = i;
        out.push_back(p);
        // A block is listed before its contents, and Inside(p, 0) adds the block's own index to
        // the path for the items within.
        if (block.items[size_t(i)].kind == EK_SERIES || block.items[size_t(i)].kind == EK_PARALLEL)
            PathsIn(block.items[size_t(i)], Inside(p, 0), out);
    }
}

bool IsCommentRung(const FileItem &rung) { return rung.items.size() == 1 && rung.items[0].kind == EK_COMMENT; }

// Where an item may be inserted: before each item, or at the end of each block.
std::vector<ItemPath> Places(const ProjectFile &f, bool ends) {
    std::vector<ItemPath> out;
    for (int32_t r = 0; r < int32_t(f.rungs.size()); r++) {
        // Comment rungs are left out because a comment must stand alone in its rung.
        if (IsCommentRung(f.rungs[size_t(r)])) continue;
        std::vector<ItemPath> items;
        PathsIn(f.rungs[size_t(r)], {r, {}, 0}, items);
        out.insert(out.end(), items.begin(), items.end());
        // Without ends each path names an existing item, as delete, move and wrap need. With ends
        // the list also has places one past the last item, where ItemAt has nothing to give, so
        // those suit inserts alone.
        if (!ends) continue;
        // This is the one place an empty rung offers, since it has no items to insert before.
        out.push_back({r, {}, int32_t(f.rungs[size_t(r)].items.size())});
        for (const ItemPath &p : items) {
            const FileItem *item = ItemAt(f, p);
            if (item->kind == EK_SERIES || item->kind == EK_PARALLEL) out.push_back(Inside(p, int32_t(item->items.size())));
        }
    }
    return out;
}

// Elements that keep a program compiling wherever they stand outside a comment rung.
const char *const SafeElements[] = {"CONTACTS Xq 0", "CONTACTS Yq 1", "COIL Yq 0 0 0", "COIL Rq 0 1 0",
                                    "SHORT",        "OPEN",          "TON Tq 500000", "MOVE vq 5",
                                    "ADD vq vq 1",  "EQU vq 1",      "OSR",           "LOOK_UP_TABLE vq vq 2 0 1 2"};

// A random operation on the file, meant to keep it compiling; some are refused (a full
// block, a move past the end), which the test checks too.
EditOp RandomOp(Random &r, const ProjectFile &f) {
    FileItem leaf;
    std::string reason;
    ElementOfLine(SafeElements[r.Below(int(sizeof SafeElements / sizeof SafeElements[0]))], &leaf, &reason);
    std::vector<ItemPath> items = Places(f, false), ends = Places(f, true);
    int32_t rungs = int32_t(f.rungs.size());
    // One draw from 0 to 99 picks the kind by rising limits. When a kind has nothing to work on,
    // the draw falls through to the first later test that holds: k = 30 in a file without items
    // inserts a rung instead of deleting, and k = 80 without rungs sets a header line.
    int k = r.Below(100);
    if (k < 25 && !ends.empty()) return Op(EO_INSERT, r.Pick(ends), leaf);
    if (k < 35 && !items.empty()) return Op(EO_DELETE, r.Pick(items));
    if (k < 45 && !items.empty()) return Op(EO_MOVE, r.Pick(items), {}, r.Chance(50) ? 1 : -1);
    // The count may reach past the end of the block.
    if (k < 55 && !items.empty()) return Op(EO_WRAP, r.Pick(items), {}, r.Between(1, 3));
    if (k < 62 && !items.empty()) return Op(EO_UNWRAP, r.Pick(items));
    if (k < 67 && !items.empty()) return Op(EO_ADD_BRANCH, r.Pick(items), leaf);
    if (k < 72 && !items.empty()) {
        ItemPath at = r.Pick(items);
        const FileItem *item = ItemAt(f, at);
        // With matching kinds the element keeps its first operand, such as its name, and takes the
        // others from the new leaf. With different kinds the edit is left as it is, to be refused.
        // SHORT, OPEN and OSR have no operands, hence the test for empty.
        if (item->kind == leaf.kind && !leaf.operands.empty()) leaf.operands[0] = item->operands[0];
        return Op(EO_SET_OPERANDS, at, leaf);
    }
    // This needs no existing rung, so a file that has lost all its rungs can grow again.
    if (k < 77) return Op(EO_INSERT_RUNG, {r.Between(0, rungs), {}, 0}, Block(EK_SERIES, r.Chance(50) ? std::vector<FileItem>{leaf} : std::vector<FileItem>{}));
    if (k < 81 && rungs > 0) return Op(EO_DELETE_RUNG, {r.Below(rungs), {}, 0});
    if (k < 85 && rungs > 0) return Op(EO_MOVE_RUNG, {r.Below(rungs), {}, 0}, {}, r.Below(rungs));
    // Refused when the rung holds elements. The text has a line break so that its escaping is
    // tested by writing and reading.
    if (k < 88 && rungs > 0) return Op(EO_SET_COMMENT, {r.Below(rungs), {}, 0}, {}, 0, "", "note\nline two");
    // One key carries its '=' so that both spellings get used.
    static const Names keys = {"CRYSTAL", "BAUD", "CYCLE="};
    // An empty value, one time in five, removes the setting.
    if (k < 94) return Op(EO_SET_HEADER, {}, {}, 0, r.Pick(keys), r.Chance(20) ? "" : std::to_string(r.Between(1, 99999999)));
    static const Names pinned = {"Xa", "Xb", "Ya", "Aread", "Xq"};
    return Op(EO_SET_PIN, {}, {}, r.Chance(20) ? 0 : r.Between(1, 40), r.Pick(pinned));
}

// What the operation says it did, checked on the file it left: the item it made or moved
// stands at its place, and the rungs outside the span it names are the rungs as they were.
void CheckDone(const EditOp &op, const EditResult &r, const ProjectFile &before, const ProjectFile &after) {
    switch (op.kind) {
    case EO_INSERT:
    case EO_SET_OPERANDS:
        ASSERT_NE(nullptr, ItemAt(after, r.place));
        EXPECT_TRUE(SameItem(op.item, *ItemAt(after, r.place)));
        break;
    case EO_MOVE: EXPECT_TRUE(SameItem(*ItemAt(before, op.at), *ItemAt(after, r.place))); break;
    case EO_WRAP:
    // A wrap passes here whatever kind it made, because wrapping branches of a PARALLEL gives a
    // SERIES. Adding a branch must leave a PARALLEL at the place.
    case EO_ADD_BRANCH: EXPECT_EQ(EK_PARALLEL == ItemAt(after, r.place)->kind || op.kind == EO_WRAP, true); break;
    default: break;
    }
    size_t first = size_t(r.firstRung);
    // The result names a span: rungsBefore rungs from firstRung became rungsAfter rungs. With 5
    // rungs and a span of 1 that became 2, the file must now have 5 - 1 + 2 = 6.
    EXPECT_EQ(before.rungs.size() - size_t(r.rungsBefore) + size_t(r.rungsAfter), after.rungs.size());
    EXPECT_TRUE(SameRungs(before.rungs, 0, after.rungs, 0, first));
    // The rungs behind the span keep their content but may have shifted. With 5 rungs, first = 2
    // and rungsBefore = 1 the tail is 2: old rungs 3 and 4 are compared with the new ones from 2 +
    // rungsAfter on.
    size_t tail = before.rungs.size() - first - size_t(r.rungsBefore);
    EXPECT_TRUE(SameRungs(before.rungs, first + size_t(r.rungsBefore), after.rungs, first + size_t(r.rungsAfter), tail));
    EXPECT_EQ(r.headerChanged, op.kind == EO_SET_HEADER || op.kind == EO_SET_PIN);
}

// The header's settings and pins as the reader reads them from the written file.
void CheckHeaderRead(const EditOp &op, const Compilation &c) {
    if (op.kind == EO_SET_PIN) {
        // A name that is not in the list leaves pin at 0, which is also the number that asks for
        // removal, so one comparison covers both cases.
        int32_t pin = 0;
        for (int32_t i = 0; i < c.ioSeenPreviously.count; i++)
            if (op.key == c.ioSeenPreviously.entries[i].name) pin = c.ioSeenPreviously.entries[i].pin;
        EXPECT_EQ(op.number, pin);
    }
    // A removed setting is not checked here, as there is no value in the operation to compare
    // with.
    if (op.kind == EO_SET_HEADER && !op.text.empty()) {
        int32_t n = std::stoi(op.text);
        const LadderProgram &p = c.prog;
        // CRYSTAL and CYCLE share their first letter, so the second decides between them. Keys
        // come from RandomOp, so whatever is neither CR nor B is CYCLE.
        EXPECT_EQ(n, op.key[0] == 'C' && op.key[1] == 'R' ? p.mcuClock : op.key[0] == 'B' ? p.baudRate : p.cycleTime);
    }
}

// The steps build on one Compilation and must run in this order: read, make the IO list, compile.
// The first that fails ends the chain. A fresh Compilation for each call keeps earlier programs
// out of the answer.
bool Compiles(const std::string &text) {
    Compilation c;
    TextOut out;
    return ReadProject(c, text) && GenerateIoList(IoListOf(c), -1) != IO_LIST_REFUSED && CompileProgramToText(c, out);
}

}  // namespace

// The parameter is the shard number, from which the test derives its seeds.
class EditsRandom : public ::testing::TestWithParam<int> {};

TEST_P(EditsRandom, SequencesDoWhatTheySay) {
    int done = 0, refused = 0;
    for (int n = 0; n < 40; n++) {
        // Shards do not overlap: shard 0 runs seeds 1 to 40, shard 3 seeds 121 to 160. The 40 here
        // must match the loop's limit, or shards would repeat or skip seeds.
        uint64_t seed = uint64_t(GetParam() * 40 + n + 1);
        ProgramGenerator g(seed);
        std::string text = g.Program();
        // The program must compile before any edit; otherwise a failure further down could not be
        // put down to the operation.
        ASSERT_TRUE(Compiles(text));
        ProjectFile f = FileOf(text);
        // The operations draw from their own generator, also derived from the seed, so the seed
        // and step in the trace lead back to a failing sequence.
        Random r{seed * 104729};
        for (int step = 0; step < 30; step++) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
            EditOp op = RandomOp(r, f);
            // Taken before the edit, since CheckDone needs the old items and rungs after f has
            // changed.
            ProjectFile before = f;
            std::string beforeText = TextOf(f);
            EditResult result = ApplyEdit(f, op);
            if (!result.done) {
                refused++;
                EXPECT_FALSE(result.reason.empty());
                EXPECT_EQ(beforeText, TextOf(f));
                continue;
            }
            done++;
            CheckDone(op, result, before, f);
            std::string afterText = TextOf(f);
            Compilation c;
            ASSERT_TRUE(ReadProject(c, afterText)) << afterText;
            CheckHeaderRead(op, c);
            // Reading the written text and writing it again must give the same text, so the
            // written form is a fixed point after each edit.
            EXPECT_EQ(afterText, TextOf(FileOf(afterText)));
            EXPECT_TRUE(Compiles(afterText)) << "kind " << int(op.kind) << "\n" << afterText;
            // The undo works on a copy, so f keeps the edit and the next step builds on it.
            ProjectFile undone = f;
            RevertEdit(undone, result);
            EXPECT_EQ(beforeText, TextOf(undone));
            // The operation's paths fit the file as it was before the edit, so this can succeed
            // only once the undo has put that file back.
            EXPECT_TRUE(ApplyEdit(undone, op).done);  // redone, the same file
            EXPECT_EQ(afterText, TextOf(undone));
        }
        EXPECT_TRUE(RoundTrips(TextOf(f)));
    }
    // A shard makes 40 * 30 = 1200 attempts. These limits keep the test from passing while
    // checking little: over half must be carried out, and some must be refused so that the refusal
    // branch runs too.
    EXPECT_GT(done, 600);
    EXPECT_GT(refused, 10);
}

INSTANTIATE_TEST_SUITE_P(Shards, EditsRandom, ::testing::Range(0, 4));

// A path names the same item in the written file's lines, in the reader's places of the file
// read back, in any untidy file that reads as the same program, and in the drawing's cells.
TEST(Paths, LinesCellsAndItemsAgree) {
    for (uint64_t seed = 1; seed <= 200; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ProgramGenerator g(seed);
        std::string program = g.Program();
        ProjectFile f = FileOf(program);
        std::string text;
        std::vector<WriteFault> faults;
        std::vector<LinePlace> lines;
        ASSERT_TRUE(WriteProjectFile(f, &text, &faults, &lines));
        // The writer must report one place per line, since the loop below uses the same index for
        // the line, its written place and its read place.
        ASSERT_EQ(size_t(std::count(text.begin(), text.end(), '\n')), lines.size());
        Compilation c;
        ASSERT_TRUE(ReadProject(c, text));
        std::vector<LinePlace> read = LinePlacesOf(c, int32_t(lines.size()));
        for (size_t i = 0; i < lines.size(); i++) {
            SCOPED_TRACE("line " + std::to_string(i + 1));
            EXPECT_EQ(lines[i].role, read[i].role);
            // Header and PROGRAM lines belong to no rung, so for them the role is compared and the
            // path is not.
            if (lines[i].role != LR_HEADER && lines[i].role != LR_PROGRAM) {
                EXPECT_EQ(lines[i].path, read[i].path);
            }
            if (lines[i].role != LR_ITEM) continue;
            const FileItem *item = ItemAt(f, lines[i].path);
            // The same path is followed through two separate trees, the file's items and the
            // program the reader built, and must end at the same kind in both.
            const CircuitSlot *slot = SlotAt(c.prog, lines[i].path);
            ASSERT_TRUE(item && slot);
            EXPECT_EQ(item->kind, slot->kind);
        }
        LadderLayout layout = LayOutProgram(c.prog);
        for (const PlacedElement &e : layout.elements) {
            const CircuitSlot *slot = SlotAt(c.prog, e.path);
            ASSERT_NE(nullptr, slot);
            if (e.leaf) {
                // Compared by address, not by content: the cell must point at the very element the
                // path leads to, so two equal contacts in different places cannot be mistaken for
                // each other. This works because the layout was made from the same c.prog.
                EXPECT_EQ(static_cast<const void *>(e.leaf), slot->element);
            } else {
                // A placed element without a leaf stands for a block, and that block must be a
                // PARALLEL.
                EXPECT_EQ(EK_PARALLEL, slot->kind);
            }
            EXPECT_EQ(e.rung, e.path.rung);
        }
    }
}
