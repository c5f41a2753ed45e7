// The document's outline and layout: symbols (the IO LIST with its assignments, each rung
// named by its number as the compiler counts rungs and described by its comment, with its
// blocks and elements inside), folding ranges (rungs, blocks, IO LIST blocks), and
// formatting through the writer, sent as the changed lines only (varnel fmt's line
// differences) so the editor keeps its cursor and marks where nothing changed.
#include "lsp/server.h"

#include "fileio/writer.h"
#include "model/kinds.h"
#include "tool/diff.h"

#include <algorithm>

namespace {

// The numbers are the SymbolKind values of the Language Server Protocol. They go out as they are,
// so they must not be renumbered.
enum SymbolKind { SY_MODULE = 2, SY_FUNCTION = 12, SY_VARIABLE = 13, SY_STRING = 15, SY_ARRAY = 18, SY_OPERATOR = 25 };

// Upper limit for OneLine's result, the three dots included.
constexpr size_t MAX_DETAIL = 80;

struct LineSpan {
    // Both ends are inclusive and count from one; a single line has first equal to last.
    int32_t first, last;  // reader lines
};

// The range runs from column 1 of the first line to just past the last character of the last. The
// protocol wants the selection inside the range, so select must lie within span.
Json Symbol(const Document &d, const Analysis &a, const std::string &name, const std::string &detail, int kind,
            LineSpan span, SourcePlace select) {
    TextRange range = {PositionOfPlace(d.text, span.first, 1),
                       PositionOfPlace(d.text, span.last, int32_t(SourceLine(a, span.last).size()) + 1)};
    TextRange selection = WordRange(d, select.line, select.column, WordEnd(a, select.line, select.column));
    // The protocol does not allow an empty symbol name, hence the question mark. Children start as
    // an empty array that callers fill or replace.
    Json s = {{"name", name.empty() ? "?" : name}, {"kind", kind}, {"range", RangeJson(range)},
              {"selectionRange", RangeJson(selection)}, {"children", Json::array()}};
    if (!detail.empty()) s["detail"] = detail;
    return s;
}

// Each line break character becomes one space, so a CR LF pair gives two. A text of 100 characters
// is cut to 77 plus the dots, which makes 80.
std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    if (text.size() > MAX_DETAIL) text = text.substr(0, MAX_DETAIL - 3) + "...";
    return text;
}

// A block's span: its opening line to its END line (the last line read, when it has none).
LineSpan SpanOf(const ElementPlace &place) {
    // The maximum keeps the last line from falling before the first when the end place holds a
    // smaller line number.
    return {place.at.line, std::max(place.end.line, place.at.line)};
}

// The name is the source text from the element's first column to the end of its line, operands
// included. A column past the line's end gives an empty name, which Symbol shows as a question
// mark.
std::string LeafName(const Analysis &a, const ElementPlace &place) {
    std::string_view line = SourceLine(a, place.at.line);
    size_t from = size_t(std::max(place.at.column - 1, 0));
    return OneLine(std::string(from < line.size() ? line.substr(from) : std::string_view()));
}

// The comment of a rung, if one of its items is a COMMENT.
std::string RungComment(const Circuit *rung) {
    // The first COMMENT among the rung's direct items wins; blocks inside the rung are not
    // searched. The cast to a leaf holds because the kind was tested first.
    for (int i = 0; i < rung->slots.size(); i++)
        if (rung->slots[i].kind == EK_COMMENT)
            return OneLine(static_cast<const LeafElement *>(rung->slots[i].element)->d.comment.text);
    return "";
}

// Walks the circuit in slot order and calls itself for each SERIES or PARALLEL block.
Json ItemSymbols(const Document &d, const Analysis &a, const Circuit *circuit, int depth) {
    Json out = Json::array();
    for (int i = 0; i < circuit->slots.size(); i++) {
        const CircuitSlot &slot = circuit->slots[i];
        const ElementPlace &place = PlaceOf(a.cp.p.c->places, slot.element);
        // Without a line there is no range to give, so the item is left out, and a block's
        // contents with it.
        if (place.at.line <= 0) continue;
        if (slot.kind == EK_SERIES || slot.kind == EK_PARALLEL) {
            Json s = Symbol(d, a, slot.kind == EK_SERIES ? "SERIES" : "PARALLEL", "", SY_ARRAY, SpanOf(place), place.at);
            // The limit bounds the recursion: a block met at depth 64 is still listed, but with no
            // children.
            if (depth < 64) s["children"] = ItemSymbols(d, a, static_cast<const Circuit *>(slot.element), depth + 1);
            out.push_back(s);
        } else {
            out.push_back(Symbol(d, a, LeafName(a, place), "", SY_OPERATOR, {place.at.line, place.at.line}, place.at));
        }
    }
    return out;
}

Json IoListSymbols(const Document &d, const Analysis &a) {
    Json out = Json::array();
    const Compilation &c = *a.cp.p.c;
    for (size_t i = 0; i < c.headerLines.size(); i++) {
        const HeaderLine &open = c.headerLines[i];
        if (open.kind != HL_IO_LIST) continue;
        // The block counts as closed when the very next header line is its end. Otherwise last
        // stays on the opening line, and the test below then matches no assignment.
        int32_t last = i + 1 < c.headerLines.size() && c.headerLines[i + 1].kind == HL_IO_LIST_END
                           ? c.headerLines[i + 1].at.line : open.at.line;
        Json s = Symbol(d, a, "IO LIST", "", SY_MODULE, {open.at.line, last}, open.at);
        for (const IoListLine &l : c.ioListLines)
            if (l.assignment && l.at.line > open.at.line && l.at.line < last)
                s["children"].push_back(Symbol(d, a, l.name, "pin " + std::to_string(l.pinNumber), SY_VARIABLE,
                                               {l.at.line, l.at.line}, l.at));
        out.push_back(s);
    }
    return out;
}

// A span of one line has nothing to fold and is dropped. Lines are converted to the editor's
// numbering here, so callers pass reader lines; a null kind leaves the field out.
void AddFold(const Document &d, Json &out, LineSpan span, const char *kind) {
    if (span.last <= span.first) return;
    Json fold = {{"startLine", PositionOfPlace(d.text, span.first, 1).line},
                 {"endLine", PositionOfPlace(d.text, span.last, 1).line}};
    if (kind) fold["kind"] = kind;
    out.push_back(fold);
}

// Leaves have no fold and are skipped. The depth test sits in the loop condition, so a call at
// depth 64 returns at once.
void BlockFolds(const Document &d, const Analysis &a, const Circuit *circuit, int depth, Json &out) {
    for (int i = 0; i < circuit->slots.size() && depth < 64; i++) {
        const CircuitSlot &slot = circuit->slots[i];
        if (slot.kind != EK_SERIES && slot.kind != EK_PARALLEL) continue;
        AddFold(d, out, SpanOf(PlaceOf(a.cp.p.c->places, slot.element)), nullptr);
        BlockFolds(d, a, static_cast<const Circuit *>(slot.element), depth + 1, out);
    }
}

}  // namespace

// IO LIST blocks come first, then the rungs in program order.
Json DocumentSymbols(Document &d, const ServerOptions &options) {
    Analysis &a = CurrentAnalysis(d, options);
    Json out = IoListSymbols(d, a);
    const LadderProgram &prog = a.cp.p.c->prog;
    for (int i = 0; i < prog.numRungs; i++) {
        const ElementPlace &place = PlaceOf(a.cp.p.c->places, prog.rungs[i]);
        if (place.at.line <= 0) continue;
        std::string comment = RungComment(prog.rungs[i]);
        // The number comes from the rung's index, so a rung skipped for want of a place still uses
        // up its number. A rung with a comment carries it as detail and gets a different symbol
        // kind.
        Json s = Symbol(d, a, "Rung " + std::to_string(i + 1), comment, comment.empty() ? SY_FUNCTION : SY_STRING,
                        SpanOf(place), place.at);
        s["children"] = ItemSymbols(d, a, prog.rungs[i], 0);
        out.push_back(s);
    }
    return out;
}

Json FoldingRanges(Document &d, const ServerOptions &options) {
    Analysis &a = CurrentAnalysis(d, options);
    Json out = Json::array();
    const Compilation &c = *a.cp.p.c;
    // Comparing i + 1 with the size keeps the look at the next line in bounds, also for an empty
    // list. An IO LIST without its end line right after it gets no fold.
    for (size_t i = 0; i + 1 < c.headerLines.size(); i++)
        if (c.headerLines[i].kind == HL_IO_LIST && c.headerLines[i + 1].kind == HL_IO_LIST_END)
            AddFold(d, out, {c.headerLines[i].at.line, c.headerLines[i + 1].at.line}, "region");
    for (int i = 0; i < c.prog.numRungs; i++) {
        AddFold(d, out, SpanOf(PlaceOf(c.places, c.prog.rungs[i])), "region");
        BlockFolds(d, a, c.prog.rungs[i], 0, out);
    }
    return out;
}

// Reads the text afresh instead of using the current analysis, and stops on errors: a program read
// in part would be written back in part.
Json Formatting(Document &d, const ServerOptions &) {
    Compilation c;
    if (LoadProjectFromText(c, d.text.text, READ_STOP) != LOAD_OK)
        throw RequestFailure(RPC_REQUEST_FAILED, "the file does not read; mend its errors before formatting");
    std::string formatted;
    std::vector<WriteFault> faults;
    if (!FormatCompilation(c, &formatted, &faults))
        throw RequestFailure(RPC_REQUEST_FAILED, faults.empty() ? "the file cannot be written back" : faults[0].text);
    std::vector<std::string> before = SplitLines(d.text.text), after = SplitLines(formatted);
    // Running sums of the line lengths, with one entry more than there are lines: lengths 4, 6 and
    // 5 give 0, 4, 10, 15. This rests on the split lines keeping their line endings.
    std::vector<size_t> offsets = {0};  // of each old line, and the end
    for (const std::string &line : before) offsets.push_back(offsets.back() + line.size());
    Json edits = Json::array();
    // Each range refers to the old text, as the protocol expects of edits sent together, so
    // earlier edits shift nothing. Replacing the second line of the example covers offsets 4 to
    // 10; a pure insertion has an empty range, a pure deletion an empty text.
    for (const LineChange &change : DiffLines(before, after)) {
        std::string text;
        for (int32_t k = 0; k < change.newCount; k++) text += after[size_t(change.newStart + k)];
        TextRange range = {PositionOfOffset(d.text, offsets[size_t(change.oldStart)]),
                           PositionOfOffset(d.text, offsets[size_t(change.oldStart + change.oldCount)])};
        edits.push_back({{"range", RangeJson(range)}, {"newText", text}});
    }
    return edits;
}
