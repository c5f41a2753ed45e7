// Edit operations. Every operation finds its place, checks what it would make, and only then
// copies what it replaces into the result and changes the file, so a refusal leaves the file
// as it was. Elements are checked by the reader: the element's line, as the writer writes it,
// is read by LoadElementFromFile in a scratch compilation and must give back the element.
#include "edit/edits.h"

#include "base/numbers.h"
#include "compilation/compilation.h"
#include "fileio/loadsave.h"
#include "fileio/writer.h"
#include "model/kinds.h"
#include "targets/mcutable.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Does not set done: callers such as InsertItem test done to pass a refusal on, and RevertEdit
// tests it before touching the file.
EditResult Refused(EditRefusal code, const std::string &reason) {
    EditResult r;
    r.refusal = code;
    r.reason = reason;
    return r;
}

std::string Number(int64_t n) { return std::to_string(n); }

bool IsBlock(ElementKind kind) { return kind == EK_SERIES || kind == EK_PARALLEL; }

const char *BlockName(ElementKind kind) { return kind == EK_SERIES ? "SERIES" : "PARALLEL"; }

bool HasSpace(const std::string &s) {
    // The range from tab to carriage return also covers line feed, vertical tab and form feed. A
    // zero byte counts as a break because a std::string can hold one, while code working on
    // c_str() would stop there.
    for (char ch : s)
        if (ch == ' ' || (ch >= '\t' && ch <= '\r') || ch == '\0') return true;
    return false;
}

// The levels of blocks an item holds below itself: 0 for a leaf, 1 for a block of leaves.
int32_t Height(const FileItem &item) {
    if (!IsBlock(item.kind)) return 0;
    // Starting from 0 gives an empty block height 1, like a block of leaves. A PARALLEL holding a
    // SERIES of leaves has height 2.
    int32_t h = 0;
    for (const FileItem &inner : item.items) h = std::max(h, Height(inner));
    return h + 1;
}

// The block holding the item a path names: the rung itself, or a block inside it; its depth
// (the rung is 1). Null when a step leads to no block.
FileItem *Container(ProjectFile &f, const ItemPath &p, int32_t *depth) {
    // Only the rung and the block steps are checked here, not p.index: inserting may name the
    // place just past the last item, the other operations may not, so each caller sets its own
    // bound.
    if (p.rung < 0 || p.rung >= int32_t(f.rungs.size())) return nullptr;
    FileItem *block = &f.rungs[size_t(p.rung)];
    // Each step is an index into the block reached so far. A path with the steps {2, 0} enters the
    // rung's third item, then that block's first, and gives depth 3.
    for (int32_t step : p.block) {
        if (step < 0 || step >= int32_t(block->items.size())) return nullptr;
        block = &block->items[size_t(step)];
        if (!IsBlock(block->kind)) return nullptr;
    }
    *depth = 1 + int32_t(p.block.size());
    return block;
}

// A done result that will replace one rung; taken before the rung changes.
EditResult ChangingRung(const ProjectFile &f, int32_t rung, const ItemPath &place) {
    // Copies the whole rung however deep the change lies, so undoing is always one rung replaced
    // by one. The index is used unchecked: callers must have validated it first, through Container
    // or by their own range test.
    EditResult r;
    r.done = true;
    r.firstRung = rung;
    r.rungsBefore = r.rungsAfter = 1;
    r.oldRungs.push_back(f.rungs[size_t(rung)]);
    r.place = place;
    return r;
}

EditResult ChangingHeader(const ProjectFile &f) {
    EditResult r;
    r.done = true;
    r.headerChanged = true;
    r.oldHeader = f.header;
    return r;
}

std::string TrimmedEnd(const std::string &s) {
    size_t end = s.find_last_not_of(" \t\n\v\f\r");
    return end == std::string::npos ? "" : s.substr(0, end + 1);
}

// The reader's reading of an element line (without indentation or line end) in a scratch
// compilation: the leaf, or why not.
bool ReadElementLine(const std::string &line, FileItem *leaf, std::string *reason) {
    // The explicit length 3 keeps the zero byte in the set; without it the string would end before
    // it. A zero inside the line would also cut the text short when c_str() is handed to the
    // reader.
    if (line.find_first_of(std::string("\n\r\0", 3)) != std::string::npos) {
        *reason = "an element is one line: no line break, carriage return or zero byte";
        return false;
    }
    // A fresh compilation for each line keeps the reader's reports apart from the caller's, so the
    // last report in it is the reason for this very refusal.
    auto c = std::make_unique<Compilation>();
    std::string text = line + "\n";
    LeafElement *record;
    ElementKind kind;
    ElementPlace place = {};
    ElementLineResult result = LoadElementFromFile(*c, text.c_str(), &record, &kind, &place);
    if (result == ELEMENT_REFUSED) {
        *reason = c->diag.reports.empty() ? "refused by the reader" : c->diag.reports.back().message;
        return false;
    }
    if (result == ELEMENT_NO_MATCH) {
        *reason = "'" + line + "' is not an element line the reader takes";
        return false;
    }
    *leaf = FileItemOf(kind, *record);
    // A comment keeps what follows the keyword exactly as it stood in the line, next to the
    // decoded text.
    if (kind == EK_COMMENT) leaf->written = line.substr(strlen("COMMENT"));
    // The column counts from 1, and 0 means nothing is left over: column 9 takes the text from
    // offset 8. Trimming also drops the line feed appended above.
    if (place.rest.column) leaf->rest = TrimmedEnd(text.substr(size_t(place.rest.column - 1)));
    return true;
}

// Leaves out line and written, which tell where and how an element was written rather than what it
// is; a leaf built in memory would otherwise never equal its reading.
bool SameFields(const FileItem &a, const FileItem &b) {
    return a.kind == b.kind && a.operands == b.operands && a.values == b.values && a.text == b.text &&
           a.rest == b.rest;
}

// The operand words the reader reads as numbers must be numbers, and every word one word.
bool CheckWords(const ElementKindInfo &info, const FileItem &leaf, std::string *reason) {
    int n = OperandCount(info);
    if (int(leaf.operands.size()) != n) {
        *reason = std::string(info.keyword) + " takes " + Number(n) + " operand" + (n == 1 ? "" : "s") + ", not " +
                  Number(int64_t(leaf.operands.size()));
        return false;
    }
    for (int i = 0; i < n; i++) {
        const std::string &word = leaf.operands[size_t(i)];
        const OperandRole &role = info.operands[i];
        // An empty word or one with a space in it would change how many words the line has, and
        // the operands after it would shift.
        if (word.empty() || HasSpace(word)) {
            *reason = std::string("the ") + role.what + " of " + info.keyword + " must be one word, not '" + word + "'";
            return false;
        }
        bool number = role.form == OF_FLAG || role.form == OF_INT || role.form == OF_COUNT;
        // ScanDecimal stops at the first character that is no digit, so p must have reached the
        // end of the word: "12x" scans as 12 but leaves p on the x and is refused. Zero bytes were
        // refused above, so the end found is the real one.
        const char *p = word.c_str();
        int32_t value;
        if (number && (!ScanDecimal(&p, &value) || *p)) {
            *reason = std::string("the ") + role.what + " of " + info.keyword + " must be a number, not '" + word + "'";
            return false;
        }
    }
    // The two fields have different rules: rest goes into the line as it is and may hold no line
    // break, while text is refused only for a zero byte.
    if (leaf.rest.find_first_of(std::string("\n\r\0", 3)) != std::string::npos ||
        leaf.text.find('\0') != std::string::npos) {
        *reason = "an element is one line: no line break, carriage return or zero byte in its words";
        return false;
    }
    return true;
}

// A leaf is one the file can hold when its line, read back, gives the same leaf.
bool CheckLeaf(const FileItem &leaf, int32_t limit, std::string *reason) {
    // The checks run from cheap to thorough: known kind, well-formed words, line length, then the
    // reading back. The later ones rely on the earlier, as the line is only built from words
    // already found whole.
    const ElementKindInfo *info = KindInfo(leaf.kind);
    if (!info) {
        *reason = "no element kind " + Number(leaf.kind);
        return false;
    }
    if (!CheckWords(*info, leaf, reason)) return false;
    std::string line = ElementLine(leaf, limit);
    if (int32_t(line.size()) > limit) {
        *reason = "the element's line would be " + Number(int64_t(line.size())) + " characters long, more than the " +
                  Number(limit) + " the reader takes";
        return false;
    }
    FileItem back;
    if (!ReadElementLine(line, &back, reason)) return false;
    // Catches what the word checks let through, such as an operand spelled in a way the reader
    // does not keep, or a line it takes for another kind. The message shows the reader's version
    // so the caller can pass that instead.
    if (!SameFields(back, leaf)) {
        std::string as = ElementLine(back, limit);
        *reason = "'" + line + "' reads back as '" + as + "'" +
                  (back.kind != leaf.kind ? "" : ": give the operands as the reader keeps them");
        return false;
    }
    return true;
}

// An item the file can hold inside a block of kind `outer` (a rung is a series).
bool CheckItem(const FileItem &item, ElementKind outer, int32_t limit, std::string *reason, EditRefusal *code) {
    // The code is set before each test, so it holds a value even when the item passes; it means
    // something only when the result is false.
    if (!IsBlock(item.kind)) {
        *code = ER_BAD_ELEMENT;
        return CheckLeaf(item, limit, reason);
    }
    *code = ER_BAD_ITEM;
    // Because two blocks of one kind never nest directly, the splicing in WrapItems and
    // UnwrapBlock needs to open only one level.
    if (item.kind == outer) {
        *reason = std::string("a ") + BlockName(item.kind) + " block cannot stand directly in a " + BlockName(outer) +
                  " block or rung: blocks alternate";
        return false;
    }
    if (item.items.size() > size_t(MAX_BLOCK_ITEMS)) {
        *code = ER_BLOCK_FULL;
        *reason = std::string("a block holds at most ") + Number(MAX_BLOCK_ITEMS) + " items";
        return false;
    }
    // The inner items are judged against this block's kind, and the first failure ends the walk
    // with its own reason and code.
    for (const FileItem &inner : item.items)
        if (!CheckItem(inner, item.kind, limit, reason, code)) return false;
    return true;
}

EditResult CheckedItem(const FileItem &item, ElementKind outer, int32_t depth, int32_t limit) {
    std::string reason;
    EditRefusal code = ER_NONE;
    if (!CheckItem(item, outer, limit, &reason, &code)) return Refused(code, reason);
    // depth is that of the block receiving the item, with the rung as 1. A leaf put in a rung
    // gives 1 + 0, a PARALLEL of single elements gives 1 + 1 = 2.
    if (depth + Height(item) > MAX_BLOCK_DEPTH)
        return Refused(ER_TOO_DEEP, "blocks may be nested at most " + Number(MAX_BLOCK_DEPTH) + " levels deep");
    // This result only says that the checks passed; the caller builds the one it returns, with the
    // undo data, itself.
    EditResult ok;
    ok.done = true;
    return ok;
}

EditResult NoPlace() { return Refused(ER_NO_SUCH_PLACE, "no item stands there"); }

EditResult FullBlock(const FileItem &block) {
    return Refused(ER_BLOCK_FULL, std::string("the ") + (block.kind == EK_PARALLEL ? "PARALLEL block" : "series") +
                                      " would hold more than " + Number(MAX_BLOCK_ITEMS) +
                                      " items: group items in a nested block or split the rung");
}

// The item a path names, with its block; null when there is none.
FileItem *Located(ProjectFile &f, const ItemPath &at, FileItem **block, int32_t *depth) {
    *block = Container(f, at, depth);
    // Here the index must name an existing item, so the place one past the end is refused. The
    // pointers returned lead into the file's vectors and are invalid once the block's items are
    // inserted or erased.
    if (!*block || at.index < 0 || at.index >= int32_t((*block)->items.size())) return nullptr;
    return &(*block)->items[size_t(at.index)];
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Items

EditResult InsertItem(ProjectFile &f, const ItemPath &at, const FileItem &item) {
    int32_t depth;
    FileItem *block = Container(f, at, &depth);
    // An index equal to the number of items is allowed and appends.
    if (!block || at.index < 0 || at.index > int32_t(block->items.size())) return NoPlace();
    if (int32_t(block->items.size()) >= MAX_BLOCK_ITEMS) return FullBlock(*block);
    EditResult checked = CheckedItem(item, block->kind, depth, LongestLine(f.crlf));
    if (!checked.done) return checked;
    // Must come before the insertion, since it saves the rung as it is now.
    EditResult r = ChangingRung(f, at.rung, at);
    FileItem copy = item;
    copy.line = 0;
    block->items.insert(block->items.begin() + at.index, copy);
    return r;
}

EditResult DeleteItem(ProjectFile &f, const ItemPath &at) {
    FileItem *block;
    int32_t depth;
    if (!Located(f, at, &block, &depth)) return NoPlace();
    // The place stays the path of the deleted item, which afterwards names the item that followed
    // it, or the end of the block. A block that loses its last item stays in the file, empty.
    EditResult r = ChangingRung(f, at.rung, at);
    block->items.erase(block->items.begin() + at.index);
    return r;
}

EditResult SetOperands(ProjectFile &f, const ItemPath &at, const FileItem &leaf) {
    FileItem *block;
    int32_t depth;
    FileItem *item = Located(f, at, &block, &depth);
    if (!item) return NoPlace();
    if (IsBlock(item->kind)) return Refused(ER_WRONG_ITEM, "a block has no operands");
    if (leaf.kind != item->kind)
        return Refused(ER_WRONG_ITEM, "the element there is of another kind: delete it and insert the new one");
    std::string reason;
    // The line limit depends on the file's line ends, so the same leaf can fit one file and not
    // another.
    if (!CheckLeaf(leaf, LongestLine(f.crlf), &reason)) return Refused(ER_BAD_ELEMENT, reason);
    EditResult r = ChangingRung(f, at.rung, at);
    *item = leaf;
    item->line = 0;
    return r;
}

namespace {

// The items a block puts in its place when it is taken away inside a block of kind `outer`.
std::vector<FileItem> Spliced(const std::vector<FileItem> &items, ElementKind outer) {
    std::vector<FileItem> out;
    for (const FileItem &item : items) {
        // Opens blocks of the outer kind so that they do not end up directly inside one of their
        // own kind. With a series outside, A, SERIES(B, C), D becomes A, B, C, D.
        if (item.kind == outer) out.insert(out.end(), item.items.begin(), item.items.end());
        else out.push_back(item);
    }
    return out;
}

FileItem Block(ElementKind kind, std::vector<FileItem> items) {
    FileItem b;
    b.kind = kind;
    b.items = std::move(items);
    return b;
}

}  // namespace

EditResult WrapItems(ProjectFile &f, const ItemPath &at, int32_t count) {
    int32_t depth;
    FileItem *block = Container(f, at, &depth);
    if (!block || count < 1 || at.index < 0 || at.index + count > int32_t(block->items.size())) return NoPlace();
    std::vector<FileItem> run(block->items.begin() + at.index, block->items.begin() + at.index + count);
    FileItem wrapped;
    if (block->kind == EK_SERIES) {
        // A single element may be a branch by itself. A single block in a series is a PARALLEL,
        // which cannot stand directly in the new PARALLEL, so it gets a SERIES around it, as a run
        // of several items does.
        bool alone = count == 1 && !IsBlock(run[0].kind);
        wrapped = Block(EK_PARALLEL, {alone ? run[0] : Block(EK_SERIES, run)});
    } else {
        // Branches of a PARALLEL are joined one after another: SERIES(A, B) and C become SERIES(A,
        // B, C). Opening the inner series can give more items than were selected, hence the size
        // check that only this case has.
        wrapped = Block(EK_SERIES, Spliced(run, EK_SERIES));
        if (wrapped.items.size() > size_t(MAX_BLOCK_ITEMS)) return FullBlock(wrapped);
    }
    // Only the nesting is checked here, not the elements, because they already stand in the file
    // and are not altered.
    if (depth + Height(wrapped) > MAX_BLOCK_DEPTH)
        return Refused(ER_TOO_DEEP, "blocks may be nested at most " + Number(MAX_BLOCK_DEPTH) + " levels deep");
    EditResult r = ChangingRung(f, at.rung, at);
    // At least one item goes and exactly one comes back, so the surrounding block cannot grow past
    // its limit.
    block->items.erase(block->items.begin() + at.index, block->items.begin() + at.index + count);
    block->items.insert(block->items.begin() + at.index, wrapped);
    return r;
}

EditResult AddBranch(ProjectFile &f, const ItemPath &at, const FileItem &branch) {
    FileItem *block;
    int32_t depth;
    FileItem *parallel = Located(f, at, &block, &depth);
    if (!parallel) return NoPlace();
    if (parallel->kind != EK_PARALLEL) return Refused(ER_WRONG_ITEM, "a branch is added to a PARALLEL block");
    // The index one past the last branch makes InsertItem append, and it does all checks on the
    // branch and takes the undo copy.
    EditResult r = InsertItem(f, Inside(at, int32_t(parallel->items.size())), branch);
    // InsertItem's place would be the new branch; the result names the PARALLEL block instead.
    r.place = at;
    return r;
}

EditResult UnwrapBlock(ProjectFile &f, const ItemPath &at) {
    FileItem *block;
    int32_t depth;
    FileItem *item = Located(f, at, &block, &depth);
    if (!item) return NoPlace();
    if (!IsBlock(item->kind)) return Refused(ER_WRONG_ITEM, "only a SERIES or PARALLEL block can be unwrapped");
    // A copy is needed, since erasing the block below destroys the items it holds. PARALLEL(A,
    // SERIES(B, C)) in a rung gives A, B, C.
    std::vector<FileItem> items = Spliced(item->items, block->kind);
    // The block itself goes, hence the minus one; it cannot wrap below zero because Located found
    // an item here. Nesting needs no check, as the items only move outward.
    if (block->items.size() - 1 + items.size() > size_t(MAX_BLOCK_ITEMS)) return FullBlock(*block);
    EditResult r = ChangingRung(f, at.rung, at);
    block->items.erase(block->items.begin() + at.index);
    block->items.insert(block->items.begin() + at.index, items.begin(), items.end());
    return r;
}

EditResult MoveItem(ProjectFile &f, const ItemPath &at, int32_t delta) {
    FileItem *block;
    int32_t depth;
    if (!Located(f, at, &block, &depth)) return NoPlace();
    if (delta != -1 && delta != 1) return Refused(ER_NO_SUCH_PLACE, "an item moves one place, left (-1) or right (+1)");
    int32_t to = at.index + delta;
    // An item never leaves its block: at either end the move is refused instead of passing into
    // the enclosing block.
    if (to < 0 || to >= int32_t(block->items.size()))
        return Refused(ER_AT_THE_END, delta < 0 ? "the item is the first of its block" : "the item is the last of its block");
    // The result's place follows the item to its new index, so a repeated move can use it
    // directly.
    ItemPath place = at;
    place.index = to;
    EditResult r = ChangingRung(f, at.rung, place);
    std::swap(block->items[size_t(at.index)], block->items[size_t(to)]);
    return r;
}

// ---------------------------------------------------------------------------------------
// Rungs

EditResult InsertRung(ProjectFile &f, int32_t index, const FileItem &rung) {
    if (index < 0 || index > int32_t(f.rungs.size())) return NoPlace();
    if (int32_t(f.rungs.size()) >= MAX_RUNGS)
        return Refused(ER_TOO_MANY_RUNGS, "a program holds at most " + Number(MAX_RUNGS) + " rungs");
    if (rung.kind != EK_SERIES) return Refused(ER_BAD_ITEM, "a rung is a series of items (EK_SERIES)");
    if (rung.items.size() > size_t(MAX_BLOCK_ITEMS)) return FullBlock(rung);
    // Every item is checked as content of a series at depth 1, just as if it were inserted into an
    // existing rung; nothing is changed until all have passed.
    for (const FileItem &item : rung.items) {
        EditResult checked = CheckedItem(item, EK_SERIES, 1, LongestLine(f.crlf));
        if (!checked.done) return checked;
    }
    EditResult r;
    r.done = true;
    r.firstRung = index;
    // One rung after the edit and no old one saved, so RevertEdit simply erases it.
    r.rungsAfter = 1;
    r.place = {index, {}, 0};
    f.rungs.insert(f.rungs.begin() + index, rung);
    f.rungs[size_t(index)].line = 0;
    return r;
}

EditResult DeleteRung(ProjectFile &f, int32_t index) {
    if (index < 0 || index >= int32_t(f.rungs.size())) return NoPlace();
    EditResult r;
    r.done = true;
    r.firstRung = index;
    r.rungsBefore = 1;
    r.oldRungs.push_back(f.rungs[size_t(index)]);
    // Picks the rung that moves up into the gap, or the new last one. Of three rungs, deleting
    // index 2 gives min(2, 1) = 1; deleting the only rung gives max(-1, 0) = 0. The size is made
    // signed before the subtraction so that it can go below zero.
    r.place = {std::max(std::min(index, int32_t(f.rungs.size()) - 2), int32_t(0)), {}, 0};
    f.rungs.erase(f.rungs.begin() + index);
    return r;
}

EditResult MoveRung(ProjectFile &f, int32_t from, int32_t to) {
    int32_t n = int32_t(f.rungs.size());
    if (from < 0 || from >= n || to < 0 || to >= n) return NoPlace();
    if (from == to) return Refused(ER_AT_THE_END, "the rung is there already");
    // Only the rungs between the two places shift, so only that stretch is saved. Moving 1 to 3
    // saves rungs 1 to 3, three of them.
    int32_t lo = std::min(from, to), hi = std::max(from, to);
    EditResult r;
    r.done = true;
    r.firstRung = lo;
    r.rungsBefore = r.rungsAfter = hi - lo + 1;
    r.oldRungs.assign(f.rungs.begin() + lo, f.rungs.begin() + hi + 1);
    r.place = {to, {}, 0};
    FileItem moved = f.rungs[size_t(from)];
    // The target is the index the rung has after the move. With A, B, C, D and a move from 1 to 3,
    // erasing leaves A, C, D and inserting at 3 gives A, C, D, B, so no correction for the gap is
    // needed.
    f.rungs.erase(f.rungs.begin() + from);
    f.rungs.insert(f.rungs.begin() + to, moved);
    return r;
}

EditResult SetRungComment(ProjectFile &f, int32_t rung, const std::string &text) {
    if (rung < 0 || rung >= int32_t(f.rungs.size())) return NoPlace();
    const std::vector<FileItem> &items = f.rungs[size_t(rung)].items;
    // Only an empty rung or one holding a single comment is taken, because the rung's items are
    // replaced as a whole below.
    if (!(items.empty() || (items.size() == 1 && items[0].kind == EK_COMMENT)))
        return Refused(ER_RUNG_NOT_EMPTY, "a comment is a rung of its own, and this rung holds elements: "
                                          "insert a rung for it");
    FileItem comment;
    comment.kind = EK_COMMENT;
    comment.text = text;
    std::string reason;
    if (!CheckLeaf(comment, LongestLine(f.crlf), &reason)) return Refused(ER_BAD_ELEMENT, reason);
    EditResult r = ChangingRung(f, rung, {rung, {}, 0});
    f.rungs[size_t(rung)].items = {comment};
    return r;
}

// ---------------------------------------------------------------------------------------
// Header

namespace {

struct SettingKey {
    const char *name;       // as given, without "="
    const char *key;        // as the line begins
    HeaderLineKind kind;    // the reader's kind of such a line
};

// The last three share one line kind, so Sets must compare their keys too; MICRO is known by its
// kind alone.
const SettingKey SettingKeys[] = {
    {"MICRO", "MICRO=", HL_MICRO},
    {"CRYSTAL", "CRYSTAL=", HL_SETTING},
    {"CYCLE", "CYCLE=", HL_SETTING},
    {"BAUD", "BAUD=", HL_SETTING},
};

const SettingKey *FindSetting(std::string key) {
    // Takes the name with or without its equals sign, "CYCLE" or "CYCLE=", in capitals only.
    if (!key.empty() && key.back() == '=') key.pop_back();
    for (const SettingKey &k : SettingKeys)
        if (key == k.name) return &k;
    return nullptr;
}

// Whether the reader takes the header line as this setting.
bool Sets(const FileHeaderItem &h, const SettingKey &k) {
    if (h.kind != HI_LINE) return false;
    // Asks for the reader's own understanding of the line instead of comparing its beginning, so
    // an edit touches just the lines the reader takes as this setting.
    HeaderLineMeaning m = MeaningOfHeaderLine(h.text);
    return m.kind == k.kind && (k.kind == HL_MICRO || strcmp(m.key, k.key) == 0);
}

bool IsSettingLine(const FileHeaderItem &h) {
    if (h.kind != HI_LINE) return false;
    HeaderLineKind kind = MeaningOfHeaderLine(h.text).kind;
    return kind == HL_SETTING || kind == HL_MICRO || kind == HL_COMPILED;
}

// Where a new setting line goes: after the last setting, or before the first IO LIST block.
size_t NewSettingPlace(const ProjectFile &f) {
    size_t at = f.header.size();
    for (size_t i = 0; i < f.header.size(); i++)
        if (IsSettingLine(f.header[i])) at = i + 1;
    if (at == f.header.size()) {
        for (size_t i = 0; i < f.header.size(); i++)
            if (f.header[i].kind == HI_IO_LIST) return std::min(at, i);
    }
    return at;
}

bool CheckSettingValue(const SettingKey &k, const std::string &value, std::string *canonical, std::string *reason) {
    if (k.kind == HL_MICRO) {
        for (const McuInfo &mcu : SupportedMcus)
            if (value == mcu.name) {
                *canonical = value;
                return true;
            }
        *reason = "'" + value + "' is not a microcontroller of the catalogue";
        return false;
    }
    // strtoll sets errno on overflow but does not clear it on success, so a value left from an
    // earlier call would look like a failure.
    errno = 0;
    char *end;
    long long n = strtoll(value.c_str(), &end, 10);
    // strtoll by itself would skip leading spaces and accept a plus sign, so the first character
    // is tested. A lone "-" converts nothing and leaves end on the sign, which the last test
    // refuses.
    bool whole = !value.empty() && (isdigit((unsigned char)value[0]) || value[0] == '-') && *end == '\0';
    // ERANGE covers numbers too big for long long, the two comparisons those that fit it but not
    // 32 bits. What is stored is the number written anew, so "007" becomes "7".
    if (!whole || errno == ERANGE || n < INT32_MIN || n > INT32_MAX) {
        *reason = std::string(k.key) + " takes a whole number from -2147483648 to 2147483647, not '" + value + "'";
        return false;
    }
    *canonical = Number(n);
    return true;
}

}  // namespace

EditResult SetHeaderValue(ProjectFile &f, const std::string &key, const std::string &value) {
    const SettingKey *k = FindSetting(key);
    if (!k) return Refused(ER_BAD_SETTING, "'" + key + "' is no header setting: MICRO=, CRYSTAL=, CYCLE= or BAUD=");
    std::string canonical, reason;
    if (!value.empty() && !CheckSettingValue(*k, value, &canonical, &reason)) return Refused(ER_BAD_SETTING, reason);
    EditResult r = ChangingHeader(f);
    // An empty value removes every line of this setting. The edit counts as done even when there
    // was none, and undoing it then restores an equal header.
    if (value.empty()) {
        f.header.erase(std::remove_if(f.header.begin(), f.header.end(),
                                      [k](const FileHeaderItem &h) { return Sets(h, *k); }),
                       f.header.end());
        return r;
    }
    FileHeaderItem line = {HI_LINE, std::string(k->key) + canonical, {}};
    // Goes backwards and replaces the last line of this setting in its place; earlier ones for the
    // same key stay as they are. The decrement inside the condition lets the unsigned index reach
    // 0 and stop.
    for (size_t i = f.header.size(); i-- > 0;) {
        if (!Sets(f.header[i], *k)) continue;
        f.header[i] = line;
        return r;
    }
    f.header.insert(f.header.begin() + long(NewSettingPlace(f)), line);
    return r;
}

EditResult SetPin(ProjectFile &f, const std::string &name, int32_t pin) {
    if (name.empty() || HasSpace(name) || (name[0] != 'X' && name[0] != 'Y' && name[0] != 'A'))
        return Refused(ER_BAD_PIN, "only an input, an output or an analog input (a name beginning with X, Y or A) "
                                   "has a pin, not '" + name + "'");
    std::string line = name + " at " + Number(pin);
    if (int32_t(line.size()) > LONGEST_IO_LIST_LINE)
        return Refused(ER_BAD_PIN, "the IO LIST line '" + line + "' would be longer than the " +
                                       Number(LONGEST_IO_LIST_LINE) + " characters the reader takes");
    EditResult r = ChangingHeader(f);
    bool found = false;
    for (FileHeaderItem &h : f.header) {
        if (h.kind != HI_IO_LIST) continue;
        std::vector<FileIoLine> kept;
        for (FileIoLine &io : h.io) {
            // Lines that assign no pin, and those for other names, are carried over untouched and
            // in order.
            if (!io.assignment || io.name != name) {
                kept.push_back(io);
                continue;
            }
            found = true;
            // Pin 0 means no pin: the line is not carried over and so disappears from the list.
            if (pin == 0) continue;
            io.pin = pin;
            // The stored text belongs to the old pin; it is emptied, as in a newly made line.
            io.text.clear();
            kept.push_back(io);
        }
        h.io = kept;
    }
    // All matching lines in all IO LIST blocks have been handled by now. A new line is needed only
    // when there was none and a pin is to be set.
    if (found || pin == 0) return r;
    FileIoLine io = {true, name, pin, "", ""};
    for (size_t i = f.header.size(); i-- > 0;) {
        if (f.header[i].kind != HI_IO_LIST) continue;
        f.header[i].io.push_back(io);
        return r;
    }
    // Without an IO LIST block in the header, one is added at its end with this single line.
    f.header.push_back({HI_IO_LIST, "", {io}});
    return r;
}

// ---------------------------------------------------------------------------------------
// Elements, places, undo

bool MakeElement(ElementKind kind, const std::vector<std::string> &operands, const std::vector<int32_t> &values,
                 const std::string &text, FileItem *leaf, std::string *reason) {
    FileItem item;
    item.kind = kind;
    item.operands = operands;
    item.values = values;
    item.text = text;
    // No file is known here, so the limit for plain line feeds is used; inserting checks again
    // with the limit of the file itself. The caller's leaf is written only on success.
    if (!CheckLeaf(item, LongestLine(false), reason)) return false;
    *leaf = item;
    return true;
}

bool ElementOfLine(const std::string &line, FileItem *leaf, std::string *reason) {
    // Applies no length limit of its own; CheckLeaf does that when the element is put into a file.
    return ReadElementLine(line, leaf, reason);
}

const FileItem *ItemAt(const ProjectFile &f, const ItemPath &path) {
    FileItem *block;
    int32_t depth;
    // The cast is sound because Located only reads, and the result is const again. The pointer
    // lasts only until an edit changes the vectors it leads into.
    return Located(const_cast<ProjectFile &>(f), path, &block, &depth);
}

void RevertEdit(ProjectFile &f, const EditResult &done) {
    if (!done.done) return;
    if (done.headerChanged) f.header = done.oldHeader;
    // Swaps the rungs the edit left for those it saved: an insertion erases one and restores none,
    // a deletion erases none and restores one. Positions are those right after the edit, so
    // several edits must be undone latest first.
    f.rungs.erase(f.rungs.begin() + done.firstRung, f.rungs.begin() + done.firstRung + done.rungsAfter);
    f.rungs.insert(f.rungs.begin() + done.firstRung, done.oldRungs.begin(), done.oldRungs.end());
}

EditResult ApplyEdit(ProjectFile &f, const EditOp &op) {
    // op.number changes meaning with the kind: how many items to wrap, the direction of a move, a
    // rung's target index or a pin. Likewise op.text is a comment or a setting's value, and op.key
    // a setting or a pin's name.
    switch (op.kind) {
    case EO_INSERT: return InsertItem(f, op.at, op.item);
    case EO_DELETE: return DeleteItem(f, op.at);
    case EO_SET_OPERANDS: return SetOperands(f, op.at, op.item);
    case EO_WRAP: return WrapItems(f, op.at, op.number);
    case EO_ADD_BRANCH: return AddBranch(f, op.at, op.item);
    case EO_UNWRAP: return UnwrapBlock(f, op.at);
    case EO_MOVE: return MoveItem(f, op.at, op.number);
    case EO_INSERT_RUNG: return InsertRung(f, op.at.rung, op.item);
    case EO_DELETE_RUNG: return DeleteRung(f, op.at.rung);
    case EO_MOVE_RUNG: return MoveRung(f, op.at.rung, op.number);
    case EO_SET_COMMENT: return SetRungComment(f, op.at.rung, op.text);
    case EO_SET_HEADER: return SetHeaderValue(f, op.key, op.text);
    case EO_SET_PIN: return SetPin(f, op.key, op.number);
    }
    // Reached only when kind holds none of the values above, since each case returns.
    InternalError(__LINE__, "edits");
}
