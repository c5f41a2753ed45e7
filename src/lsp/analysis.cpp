// One version of a document, read and checked as varnel lint checks a file, with indexes
// over its leaves and names for the requests that ask what stands where.
#include "lsp/analysis.h"

#include "iolist/iolist.h"
#include "model/kinds.h"
#include "model/rules.h"

#include <cstring>

namespace {

// Turns the flat list of uses into one list per name id, so UsesOf can index by id without a
// search. The table has a slot for each id up to NameCount, used or not. Uses are visited in
// ascending order, which keeps each name's list in program order.
void IndexUses(Analysis &a) {
    a.usesOfName.assign(NameCount(a.cp.p.c->code.names), {});
    for (size_t i = 0; i < a.uses.size(); i++) a.usesOfName[size_t(a.uses[i].id)].push_back(uint32_t(i));
}

// Reader lines count from 1, so slot 0 stays -1. A text of 10 lines gets slots 0 to 11, which
// leaves one for the line just past the end. If two leaves share a line, the later one wins.
void IndexLines(Analysis &a) {
    a.leafOfLine.assign(a.cp.p.lines.size() + 2, -1);
    for (size_t i = 0; i < a.leaves.size(); i++) {
        int32_t line = a.leaves[i].place->at.line;
        if (line > 0 && size_t(line) < a.leafOfLine.size()) a.leafOfLine[size_t(line)] = int32_t(i);
    }
}

// Half-open: `to` itself is outside. Callers pass end + 1 to let the cursor stand just behind a
// word.
bool Within(int32_t column, int32_t from, int32_t to) { return column >= from && column < to; }

// The word of a header or IO LIST line at a place, if the column is on it.
bool OnWord(const Analysis &a, SourcePlace at, int32_t line, int32_t column, Spot *spot) {
    if (at.line != line || at.column <= 0) return false;
    // For a two-byte word at column 5 the end is 7, so cursor columns 5, 6 and 7 are accepted.
    int32_t end = WordEnd(a, line, at.column);
    if (!Within(column, at.column, end + 1)) return false;  // the cursor just after the word counts
    spot->line = line;
    spot->column = at.column;
    spot->endColumn = end;
    return true;
}

// Tries the operands first and the keyword last. The leaf and line are filled in before either
// matches, so the spot means something only when this returns true.
bool LeafSpot(const Analysis &a, int32_t line, int32_t column, Spot *spot) {
    if (line <= 0 || size_t(line) >= a.leafOfLine.size() || a.leafOfLine[size_t(line)] < 0) return false;
    int32_t index = a.leafOfLine[size_t(line)];
    const LeafRef &leaf = a.leaves[size_t(index)];
    const ElementKindInfo *info = KindInfo(leaf.kind);
    if (!info) return false;
    spot->leaf = index;
    spot->line = line;
    const ElementPlace &place = *leaf.place;
    for (int i = 0; i < OperandCount(*info); i++) {
        SourcePlace at = place.operands[i];
        int32_t end = place.operandEnds[i];
        if (at.line != line || !Within(column, at.column, end + 1)) continue;
        spot->kind = SK_OPERAND;
        spot->operand = i;
        spot->column = at.column;
        spot->endColumn = end;
        const OperandRole &role = info->operands[i];
        if (role.form == OF_NAME || role.form == OF_NAME_OR_CONST) {
            // The name stays empty for a blank operand, and for a number where the role also takes
            // constants; the spot is still an operand.
            const char *text = OperandText(*leaf.leaf, role);
            if (text[0] && !(role.form == OF_NAME_OR_CONST && IsNumber(text))) spot->name = text;
        }
        return true;
    }
    int32_t end = place.at.column + int32_t(strlen(info->keyword));
    // With beginsWith the word on the line can be longer than the keyword, so its end comes from
    // the text instead of the keyword's length.
    if (info->beginsWith) end = WordEnd(a, line, place.at.column);
    if (!Within(column, place.at.column, end + 1)) return false;
    spot->kind = SK_KEYWORD;
    spot->column = place.at.column;
    spot->endColumn = end;
    return true;
}

// The first header or IO LIST entry on the line decides: if the column misses its words, the
// answer is false and no later entry is tried.
bool HeaderSpot(const Analysis &a, int32_t line, int32_t column, Spot *spot) {
    const Compilation &c = *a.cp.p.c;
    for (size_t i = 0; i < c.headerLines.size(); i++) {
        const HeaderLine &h = c.headerLines[i];
        if (h.at.line != line) continue;
        spot->header = int32_t(i);
        if (h.kind == HL_MICRO && h.value.line == line && column >= h.value.column) {
            spot->kind = SK_MICRO;
            spot->line = line;
            spot->column = h.value.column;
            // The value runs to the end of the line, blanks included, so WordEnd would cut it
            // short.
            spot->endColumn = int32_t(SourceLine(a, line).size()) + 1;
            return true;
        }
        if (h.kind == HL_SETTING) {
            spot->kind = SK_SETTING;
            return OnWord(a, h.at, line, column, spot) || OnWord(a, h.value, line, column, spot);
        }
        if (h.kind == HL_IO_LIST || h.kind == HL_IO_LIST_END || h.kind == HL_PROGRAM) {
            spot->kind = SK_BLOCK;
            return OnWord(a, h.at, line, column, spot);
        }
        return false;
    }
    for (size_t i = 0; i < c.ioListLines.size(); i++) {
        const IoListLine &l = c.ioListLines[i];
        if (l.at.line != line) continue;
        spot->ioLine = int32_t(i);
        if (OnWord(a, l.at, line, column, spot)) {
            spot->kind = SK_IO_NAME;
            spot->name = l.name;
            return true;
        }
        if (l.assignment && OnWord(a, l.pin, line, column, spot)) {
            spot->kind = SK_IO_PIN;
            return true;
        }
        return false;
    }
    return false;
}

const char *const BlockWords[] = {"RUNG", "SERIES", "PARALLEL", "END"};

// Works from the line's text alone, not from parsed data. For "  END", first is 2 and n is 3: the
// word spans columns 3 to 6, end excluded, and the cursor may stand on 3 to 6.
bool BlockSpot(const Analysis &a, int32_t line, int32_t column, Spot *spot) {
    std::string_view text = SourceLine(a, line);
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return false;
    for (const char *word : BlockWords) {
        size_t n = strlen(word);
        if (text.compare(first, n, word) != 0) continue;
        if (!Within(column, int32_t(first) + 1, int32_t(first + n) + 2)) return false;
        spot->kind = SK_BLOCK;
        spot->line = line;
        spot->column = int32_t(first) + 1;
        spot->endColumn = int32_t(first + n) + 1;
        spot->name = word;
        return true;
    }
    return false;
}

}  // namespace

// The order matters: the leaves come from the loaded compilation, the findings and uses need the
// leaves, and the indexes need both. Uses point into a->leaves, so that vector must not change
// afterwards. A load that fails is only recorded in cp.loaded; the later steps run all the same.
std::unique_ptr<Analysis> Analyze(const std::string &path, const std::string &text, const LintOptions &lint) {
    auto a = std::make_unique<Analysis>();
    a->cp.p.path = path;
    a->cp.p.c = std::make_unique<Compilation>();
    LoadResult loaded = LoadProjectFromText(*a->cp.p.c, text, READ_RECOVER);
    a->cp.loaded = loaded == LOAD_OK;
    a->cp.p.lines = SplitSourceLines(text);
    a->leaves = ProgramLeaves(*a->cp.p.c);
    ReaderFindings(a->cp.p, a->findings);
    StageFindings(a->cp, a->leaves, a->findings);
    LintFindings(a->cp, a->leaves, lint, a->findings);
    a->uses = NameUses(*a->cp.p.c, a->leaves);
    IndexUses(*a);
    IndexLines(*a);
    return a;
}

// The list is built once and kept, so `text` must be the text this analysis was made from; on
// later calls it is ignored. A second compilation is used, so generating the list leaves cp as it
// was read. The analysis owns the result.
const IoList *IoListFor(Analysis &a, const std::string &text) {
    if (!a.ioMade) {
        a.ioMade = true;
        a.io = std::make_unique<Compilation>();
        LoadProjectFromText(*a.io, text, READ_RECOVER);
        GenerateIoList(IoListOf(*a.io), -1);
    }
    return a.io->prog.io.count > 0 ? &a.io->prog.io : nullptr;
}

const IoEntry *IoEntryOf(Analysis &a, const std::string &text, const std::string &name) {
    const IoList *io = IoListFor(a, text);
    if (!io) return nullptr;
    for (int32_t i = 0; i < io->count; i++)
        if (name == io->entries[i].name) return &io->entries[i];
    return nullptr;
}

// A failed try can leave fields behind, so a miss returns a fresh Spot instead of the one passed
// around.
Spot SpotAt(const Analysis &a, int32_t line, int32_t column) {
    Spot spot;
    if (LeafSpot(a, line, column, &spot) || HeaderSpot(a, line, column, &spot) || BlockSpot(a, line, column, &spot))
        return spot;
    return Spot{};
}

std::vector<const NameUse *> UsesOf(const Analysis &a, const std::string &name) {
    std::vector<const NameUse *> out;
    NameId id = FindName(a.cp.p.c->code.names, name);
    // An unknown name gives an empty list. The pointers returned lead into a.uses and last only as
    // long as the analysis.
    if (id <= 0 || size_t(id) >= a.usesOfName.size()) return out;
    for (uint32_t i : a.usesOfName[size_t(id)]) out.push_back(&a.uses[i]);
    return out;
}

std::string_view SourceLine(const Analysis &a, int32_t line) {
    if (line <= 0 || size_t(line) > a.cp.p.lines.size()) return {};
    return a.cp.p.lines[size_t(line - 1)];
}

// In "END X1", column 1 gives 4 and column 5 gives 7, one past the last byte. A column on a blank
// or past the end of the line gives itself back, an empty word.
int32_t WordEnd(const Analysis &a, int32_t line, int32_t column) {
    std::string_view text = SourceLine(a, line);
    size_t at = size_t(column > 0 ? column - 1 : 0);
    if (at >= text.size()) return column;
    size_t end = text.find_first_of(" \t", at);
    return int32_t(end == std::string_view::npos ? text.size() : end) + 1;
}
