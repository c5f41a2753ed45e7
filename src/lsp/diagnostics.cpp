// Diagnostics and their quick fixes. A finding of check or lint becomes a diagnostic at its
// word, with its code (the lint's or compile error's name, or the reader fault's) and a link
// to that code's entry in docs/lints.md; a note becomes related information. The fixes are
// the ones the reader's faults name: the keyword a misspelt instruction was nearest to, and
// the END line a block or IO LIST lacks.
#include "lsp/server.h"

#include <algorithm>

Json PositionJson(TextPosition p) { return {{"line", p.line}, {"character", p.character}}; }

Json RangeJson(TextRange r) { return {{"start", PositionJson(r.start)}, {"end", PositionJson(r.end)}}; }

TextPosition PositionOfJson(const Json &p) {
    return {p.at("line").get<int32_t>(), p.at("character").get<int32_t>()};
}

TextRange RangeOfJson(const Json &r) { return {PositionOfJson(r.at("start")), PositionOfJson(r.at("end"))}; }

TextRange WordRange(const Document &d, int32_t line, int32_t column, int32_t endColumn) {
    return {PositionOfPlace(d.text, line, column), PositionOfPlace(d.text, line, std::max(endColumn, column))};
}

namespace {

// Where a finding stands: its word; the whole line when it names no column; the file's
// start when it names no line.
TextRange FindingRange(const Document &d, const Analysis &a, SourcePlace place) {
    if (place.line <= 0) return {};
    if (place.column <= 0) return WordRange(d, place.line, 1, int32_t(SourceLine(a, place.line).size()) + 1);
    return WordRange(d, place.line, place.column, WordEnd(a, place.line, place.column));
}

// The anchor of a code's entry in docs/lints.md: the heading "-Wname" of a lint, the
// heading "name" under "Errors" of an error.
std::string DocsAnchor(const Finding &f, const std::string &code) {
    if (!f.lint.empty()) return "-w" + code;
    return code;
}

Json DiagnosticOf(const Document &d, const Analysis &a, const ServerOptions &options, const Finding &f) {
    std::string code = FindingCode(a.cp, f);
    Json out = {{"range", RangeJson(FindingRange(d, a, f.place))},
                {"severity", f.kind == RK_ERROR ? 1 : 2},
                {"source", f.lint.empty() ? "varnel check" : "varnel lint"},
                {"message", f.text}};
    if (!code.empty()) {
        out["code"] = code;
        if (!options.docsUrl.empty()) out["codeDescription"] = {{"href", options.docsUrl + "#" + DocsAnchor(f, code)}};
    }
    if (f.notePlace.line > 0)
        out["relatedInformation"] = Json::array(
            {{{"location", {{"uri", d.uri}, {"range", RangeJson(FindingRange(d, a, f.notePlace))}}}, {"message", f.note}}});
    return out;
}

// ---------------------------------------------------------------------------------------
// Fixes

struct Fix {
    std::string title;
    TextRange range;
    std::string text;
};

std::string Indentation(const Analysis &a, SourcePlace at) {
    std::string_view line = SourceLine(a, at.line);
    size_t n = std::min(line.size(), size_t(std::max(at.column - 1, 0)));
    return std::string(line.substr(0, n));
}

// An END line for the block opened at `opened`, inserted before reader line `line` (past the
// last line: at the end, after a line end if the text lacks one).
Fix EndLine(const Document &d, const Analysis &a, SourcePlace opened, int32_t line, const char *what) {
    std::string text = Indentation(a, opened) + "END\n";
    TextPosition at = PositionOfPlace(d.text, line, 1);
    if (size_t(line) > a.cp.p.lines.size()) {
        at = PositionOfOffset(d.text, d.text.text.size());
        if (!d.text.text.empty() && d.text.text.back() != '\n') text = "\n" + text;
    }
    return {std::string("Add the END line of ") + what, {at, at}, text};
}

// The line that is exactly PROGRAM, or past the last line.
int32_t ProgramLine(const Analysis &a) {
    for (size_t i = 0; i < a.cp.p.lines.size(); i++)
        if (a.cp.p.lines[i] == "PROGRAM") return int32_t(i + 1);
    return int32_t(a.cp.p.lines.size()) + 1;
}

bool FixOf(const Document &d, const Analysis &a, const Finding &f, Fix *fix) {
    if (f.fault < 0 || size_t(f.fault) >= a.cp.p.c->loadFaults.size()) return false;
    const LoadFault &fault = a.cp.p.c->loadFaults[size_t(f.fault)];
    std::string block = BlockName(fault);
    switch (fault.kind) {
    case LF_UNKNOWN_LINE:
        if (!fault.suggestion || fault.piece) return false;
        *fix = {std::string("Change '") + fault.word + "' to '" + fault.suggestion + "'",
                WordRange(d, fault.place.line, fault.place.column, fault.place.column + int32_t(fault.word.size())),
                fault.suggestion};
        return true;
    case LF_UNCLOSED_BLOCK: *fix = EndLine(d, a, fault.opened, int32_t(a.cp.p.lines.size()) + 1, block.c_str()); return true;
    case LF_RUNG_IN_BLOCK: *fix = EndLine(d, a, fault.opened, fault.place.line, block.c_str()); return true;
    case LF_IO_LIST_UNCLOSED: *fix = EndLine(d, a, {fault.opened.line, 1}, ProgramLine(a), "the IO LIST"); return true;
    default: return false;
    }
}

// Whether a finding is on the lines of a request's range: an editor asks for the fixes of
// the cursor's line, which need not touch the finding's word.
bool OnLines(TextRange finding, TextRange request) {
    return finding.start.line <= request.end.line && finding.end.line >= request.start.line;
}

}  // namespace

Json DiagnosticsOf(Document &d, const ServerOptions &options) {
    Analysis &a = CurrentAnalysis(d, options);
    Json out = Json::array();
    for (const Finding &f : a.findings) out.push_back(DiagnosticOf(d, a, options, f));
    return out;
}

Json CodeActions(Document &d, const ServerOptions &options, TextRange range) {
    Analysis &a = CurrentAnalysis(d, options);
    Json out = Json::array();
    for (const Finding &f : a.findings) {
        Fix fix;
        if (!OnLines(FindingRange(d, a, f.place), range) || !FixOf(d, a, f, &fix)) continue;
        Json edit = {{"changes", {{d.uri, Json::array({{{"range", RangeJson(fix.range)}, {"newText", fix.text}}})}}}};
        out.push_back({{"title", fix.title},
                       {"kind", "quickfix"},
                       {"diagnostics", Json::array({DiagnosticOf(d, a, options, f)})},
                       {"isPreferred", true},
                       {"edit", edit}});
    }
    return out;
}
