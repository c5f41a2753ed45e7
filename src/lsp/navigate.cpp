// Definition, references, highlights and rename of the name under the cursor. A name's uses
// are lint's and varnel io's (every operand the kind table says names it, a shift register
// naming its stages); its definition is the elements that write it; its IO LIST lines are
// its declaration. Rename is varnel rename's (RenameName of the edit operations): its refusal
// is the request's error, and each word it changes becomes an edit at the word's place as
// the reader found it, so the rest of the file keeps its layout.
#include "lsp/server.h"

#include "edit/rename.h"
#include "fileio/writer.h"
#include "model/kinds.h"
#include "model/paths.h"

#include <algorithm>
#include <set>

namespace {

// The names the spot stands for: its name, or a shift register's stages.
std::vector<std::string> NamesAt(const Analysis &a, const Spot &spot) {
    if (spot.name.empty() || (spot.kind != SK_OPERAND && spot.kind != SK_IO_NAME)) return {};
    if (spot.kind == SK_OPERAND) {
        const LeafRef &leaf = a.leaves[size_t(spot.leaf)];
        const ElementKindInfo &info = *KindInfo(leaf.kind);
        if (info.operands[spot.operand].ioRule == IOR_STAGES) {
            std::vector<std::string> stages;
            int32_t n = OperandNumber(*leaf.leaf, info.operands[spot.operand + 1]);
            for (int32_t i = 0; i < n && i < 4096; i++) stages.push_back(spot.name + std::to_string(i));
            return stages;
        }
    }
    return {spot.name};
}

Spot SpotOf(Document &d, const Analysis &a, TextPosition at) {
    ReaderPlace place = PlaceOfPosition(d.text, at);
    return SpotAt(a, place.line, place.column);
}

struct Mention {
    TextRange range;
    int kind;  // DocumentHighlightKind: 1 text (an IO LIST line), 2 read, 3 write
    bool declaration;
};

TextRange UseRange(const Document &d, const NameUse &u) {
    return WordRange(d, u.place.line, u.place.column, u.at->place->operandEnds[u.operand]);
}

std::vector<Mention> MentionsOf(const Document &d, const Analysis &a, const std::vector<std::string> &names) {
    std::vector<Mention> out;
    std::set<std::pair<int32_t, int32_t>> seen;  // a register's operand stands for all its stages
    for (const IoListLine &l : a.cp.p.c->ioListLines)
        for (const std::string &name : names)
            if (l.assignment && l.name == name)
                out.push_back({WordRange(d, l.at.line, l.at.column, l.at.column + int32_t(name.size())), 1, true});
    for (const std::string &name : names)
        for (const NameUse *u : UsesOf(a, name)) {
            if (!seen.insert({u->place.line, u->place.column}).second) continue;
            bool writes = u->use == OU_WRITE || u->use == OU_READ_WRITE;
            out.push_back({UseRange(d, *u), writes ? 3 : 2, false});
        }
    return out;
}

Json Location(const Document &d, TextRange r) { return {{"uri", d.uri}, {"range", RangeJson(r)}}; }

}  // namespace

Json DefinitionAt(Document &d, const ServerOptions &options, TextPosition at) {
    Analysis &a = CurrentAnalysis(d, options);
    std::vector<Mention> mentions = MentionsOf(d, a, NamesAt(a, SpotOf(d, a, at)));
    Json out = Json::array();
    for (const Mention &m : mentions)
        if (m.kind == 3) out.push_back(Location(d, m.range));
    if (out.empty())  // never written: its IO LIST line, if it has one
        for (const Mention &m : mentions)
            if (m.declaration) out.push_back(Location(d, m.range));
    return out.empty() ? Json(nullptr) : out;
}

Json ReferencesAt(Document &d, const ServerOptions &options, TextPosition at, bool withDeclaration) {
    Analysis &a = CurrentAnalysis(d, options);
    Json out = Json::array();
    for (const Mention &m : MentionsOf(d, a, NamesAt(a, SpotOf(d, a, at))))
        if (withDeclaration || !m.declaration) out.push_back(Location(d, m.range));
    return out;
}

Json HighlightsAt(Document &d, const ServerOptions &options, TextPosition at) {
    Analysis &a = CurrentAnalysis(d, options);
    Json out = Json::array();
    for (const Mention &m : MentionsOf(d, a, NamesAt(a, SpotOf(d, a, at))))
        out.push_back({{"range", RangeJson(m.range)}, {"kind", m.kind}});
    return out;
}

Json PrepareRenameAt(Document &d, const ServerOptions &options, TextPosition at) {
    Analysis &a = CurrentAnalysis(d, options);
    Spot spot = SpotOf(d, a, at);
    if (NamesAt(a, spot).empty()) return nullptr;
    return {{"range", RangeJson(WordRange(d, spot.line, spot.column, spot.endColumn))}, {"placeholder", spot.name}};
}

namespace {

// The place of a word RenameName changed, in the compilation it was read from.
TextRange RenamedRange(const Document &d, const Compilation &c, const ProjectFile &f, const RenamedWord &w) {
    if (w.ioList) {
        size_t index = w.ioLine;
        for (size_t i = 0; i < w.headerItem && i < f.header.size(); i++)
            if (f.header[i].kind == HI_IO_LIST) index += f.header[i].io.size();
        if (index >= c.ioListLines.size()) throw RequestFailure(RPC_INTERNAL_ERROR, "an IO LIST line the reader did not keep");
        SourcePlace at = c.ioListLines[index].at;
        return WordRange(d, at.line, at.column, at.column + int32_t(w.from.size()));
    }
    const CircuitSlot *slot = SlotAt(c.prog, w.place);
    if (!slot) throw RequestFailure(RPC_INTERNAL_ERROR, "a renamed element the program does not have");
    const ElementPlace &place = PlaceOf(c.places, slot->element);
    SourcePlace at = place.operands[w.operand];
    return WordRange(d, at.line, at.column, place.operandEnds[w.operand]);
}

}  // namespace

Json RenameAt(Document &d, const ServerOptions &options, TextPosition at, const std::string &newName) {
    Analysis &a = CurrentAnalysis(d, options);
    Spot spot = SpotOf(d, a, at);
    if (NamesAt(a, spot).empty()) throw RequestFailure(RPC_REQUEST_FAILED, "there is no name to rename here");
    Compilation c;
    if (LoadProjectFromText(c, d.text.text, READ_STOP) != LOAD_OK)
        throw RequestFailure(RPC_REQUEST_FAILED, "the file does not read; mend its errors before renaming");
    ProjectFile file;
    std::vector<WriteFault> faults;
    if (!ProjectFileOf(c, &file, &faults))
        throw RequestFailure(RPC_REQUEST_FAILED, faults.empty() ? "the file cannot be written back" : faults[0].text);
    RenameResult r = RenameName(file, spot.name, newName);
    if (!r.done)
        throw RequestFailure(RPC_REQUEST_FAILED, "cannot rename '" + spot.name + "' to '" + newName + "': " + r.reason);
    Json edits = Json::array();
    for (const RenamedWord &w : r.words)
        edits.push_back({{"range", RangeJson(RenamedRange(d, c, file, w))}, {"newText", w.to}});
    return {{"changes", {{d.uri, edits}}}};
}
