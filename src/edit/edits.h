// Edit operations on a project file, for the editor, the language server and the tests: one
// free function per operation on a ProjectFile, and the same operations as plain records
// (EditOp) for a log that can be replayed. Each operation checks what it makes against the
// kind table and the format's limits (15 items a block, 99 rungs, 1 000 levels, names and
// lines the reader takes whole), and an element against the reader itself: its line, written
// and read back, must give the element asked for. A refused operation changes nothing and
// says why, with a code to branch on; a done one says which rungs it replaced and whether it
// changed the header, and keeps what it replaced, so that RevertEdit undoes it and a tool
// re-checks only what changed. Places are ItemPaths (model/paths.h).
#pragma once

#include "fileio/projectfile.h"
#include "model/paths.h"

#include <cstdint>
#include <string>
#include <vector>

enum EditRefusal : uint8_t {
    ER_NONE,
    ER_NO_SUCH_PLACE,   // the path leads to no item (or, for an insertion, no position)
    ER_WRONG_ITEM,      // the item there is not what the operation works on (a leaf, a block, a PARALLEL block)
    ER_BAD_ITEM,        // the item given is not one the file can hold (a kind, a nesting)
    ER_BAD_ELEMENT,     // the element's line would not read back as the element given
    ER_BLOCK_FULL,      // more than 15 items in a block
    ER_TOO_MANY_RUNGS,  // more than 99 rungs
    ER_TOO_DEEP,        // more than 1 000 levels of blocks
    ER_AT_THE_END,      // nothing to move past: the first or last item or rung
    ER_RUNG_NOT_EMPTY,  // a comment would share its rung with elements
    ER_BAD_SETTING,     // not a header setting, or a value it cannot take
    ER_BAD_PIN,         // a name the IO LIST cannot assign, or a line too long for it
};

struct EditResult {
    bool done = false;
    EditRefusal refusal = ER_NONE;
    std::string reason;  // why it was refused, in a sentence for the user
    // What changed: rungs [firstRung, firstRung + rungsBefore) of the file before became
    // [firstRung, firstRung + rungsAfter), and the header (its lines and IO LIST) if said so.
    int32_t firstRung = 0;
    int32_t rungsBefore = 0;
    int32_t rungsAfter = 0;
    bool headerChanged = false;
    std::vector<FileItem> oldRungs;          // the rungs replaced, as they were
    std::vector<FileHeaderItem> oldHeader;   // the header as it was, when it changed
    ItemPath place;  // where the item the operation made or moved now stands (a rung: index 0 of it)
};

// Undoes a done operation on the file it left.
void RevertEdit(ProjectFile &f, const EditResult &done);

// ---------------------------------------------------------------------------------------
// Items

// An item (a leaf, or a block with its items) inserted at a position: `at.index` from 0 to the
// block's count, which is its end. Before an item: its path; after it: its index + 1; at the
// end of a rung: {rung, {}, the rung's count}.
EditResult InsertItem(ProjectFile &f, const ItemPath &at, const FileItem &item);
EditResult DeleteItem(ProjectFile &f, const ItemPath &at);
// The leaf at `at` takes the operands, values, text and ignored words of `leaf`, of its kind.
EditResult SetOperands(ProjectFile &f, const ItemPath &at, const FileItem &leaf);
// `count` items from `at` become one block: in a series, one branch of a new PARALLEL block
// (the item alone, or a SERIES block of them); in a PARALLEL block, one SERIES branch holding
// the branches in series.
EditResult WrapItems(ProjectFile &f, const ItemPath &at, int32_t count);
// An item as the last branch of the PARALLEL block at `at`.
EditResult AddBranch(ProjectFile &f, const ItemPath &at, const FileItem &branch);
// The block at `at` is replaced by its items; a block among them of the kind of the block
// around it is replaced by its own items (blocks alternate).
EditResult UnwrapBlock(ProjectFile &f, const ItemPath &at);
// The item at `at` changes places with its neighbour: delta -1 the one before, +1 the one after.
EditResult MoveItem(ProjectFile &f, const ItemPath &at, int32_t delta);

// ---------------------------------------------------------------------------------------
// Rungs

// A rung (an EK_SERIES item: its items) inserted as rung `index`, from 0 to the count.
EditResult InsertRung(ProjectFile &f, int32_t index, const FileItem &rung);
EditResult DeleteRung(ProjectFile &f, int32_t index);
EditResult MoveRung(ProjectFile &f, int32_t from, int32_t to);
// The rung, empty or a comment rung, becomes a comment rung with the text (escapes applied:
// a line break is a line break).
EditResult SetRungComment(ProjectFile &f, int32_t rung, const std::string &text);

// ---------------------------------------------------------------------------------------
// Header

// A setting of the header ("MICRO", "CRYSTAL", "BAUD" or "CYCLE"; the "=" may be given) takes
// the value: the line the reader acts on last is rewritten, or a line is added after the
// other settings; an empty value removes the setting's lines. MICRO= takes a name of the
// catalogue, the others a whole number.
EditResult SetHeaderValue(ProjectFile &f, const std::string &key, const std::string &value);
// The name's pin in the IO LIST: every assignment of the name is given it, or one is added
// to the last IO LIST block (made when there is none); pin 0 removes the name's assignments.
// Only inputs, outputs and analog inputs (X, Y, A) can have a pin.
EditResult SetPin(ProjectFile &f, const std::string &name, int32_t pin);

// ---------------------------------------------------------------------------------------
// Elements

// A leaf item of the kind with the given operand words (and values, for a table or a formatted
// string; the text, for a comment), as the reader reads its line back, or the reason it
// cannot be one. The editor's operand panel makes elements through here.
bool MakeElement(ElementKind kind, const std::vector<std::string> &operands,
                 const std::vector<int32_t> &values, const std::string &text, FileItem *leaf,
                 std::string *reason);
// The leaf an element line (without indentation or line end) reads as, or the reason it does not.
bool ElementOfLine(const std::string &line, FileItem *leaf, std::string *reason);

// The item a path names in the file, or null.
const FileItem *ItemAt(const ProjectFile &f, const ItemPath &path);

// ---------------------------------------------------------------------------------------
// Operations as records

enum EditKind : uint8_t {
    EO_INSERT,         // item at `at`
    EO_DELETE,         // the item at `at`
    EO_SET_OPERANDS,   // item's fields for the leaf at `at`
    EO_WRAP,           // `number` items from `at`
    EO_ADD_BRANCH,     // item as a branch of the PARALLEL block at `at`
    EO_UNWRAP,         // the block at `at`
    EO_MOVE,           // the item at `at` by `number` (-1 or +1)
    EO_INSERT_RUNG,    // item as rung `at.rung`
    EO_DELETE_RUNG,    // rung `at.rung`
    EO_MOVE_RUNG,      // rung `at.rung` to index `number`
    EO_SET_COMMENT,    // rung `at.rung` to a comment of `text`
    EO_SET_HEADER,     // setting `key` to `text`
    EO_SET_PIN,        // name `key`'s pin to `number`
};

struct EditOp {
    EditKind kind;
    ItemPath at;
    FileItem item;
    int32_t number = 0;
    std::string key;
    std::string text;
};

EditResult ApplyEdit(ProjectFile &f, const EditOp &op);
