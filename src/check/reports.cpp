// SARIF and JSON reports of findings: the rules (every lint, every compile error code, every
// reader fault) with their help texts read from docs/lints.md, and a result per finding.
#include "check/reports.h"

#include "base/compile_errors.h"
#include "base/utf8.h"
#include "check/lints.h"
#include "fileio/loadsave.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>

// Turns a project's findings into a SARIF log or a JSON array. FindingsShown sorts and cuts the
// list first; SarifLog and JsonFindings then write what they are given without sorting or limiting
// it. SarifLog also lists every rule, with help that RuleHelp cuts out of this embedded page. A
// result refers to its rule by position, so the rule list is built once and keeps its order, with
// a catch-all rule named "error" at its end.
extern const char LintsDocText[];

using nlohmann::json;

std::vector<Finding> FindingsShown(std::vector<Finding> findings, int errorLimit) {
    std::stable_sort(findings.begin(), findings.end(), [](const Finding &a, const Finding &b) {
        return a.place.line != b.place.line ? a.place.line < b.place.line : a.place.column < b.place.column;
    });
    int errors = 0;
    for (size_t i = 0; i < findings.size(); i++) {
        // The cut falls at the first error past the limit, not right after the last one allowed,
        // so warnings between them stay. With a limit of 2, error, warning, error, warning, error,
        // warning keeps the first four.
        if (findings[i].kind == RK_ERROR && errorLimit > 0 && errors == errorLimit) {
            findings.resize(i);
            break;
        }
        errors += findings[i].kind == RK_ERROR;
    }
    return findings;
}

namespace {

// A paragraph's lines joined with blanks; markdown's backquotes kept.
std::string Joined(const std::vector<std::string> &lines) {
    std::string out;
    for (const std::string &l : lines) out += (out.empty() ? "" : " ") + l;
    return out;
}

}  // namespace

std::string RuleHelp(const std::string &rule) {
    std::istringstream doc(LintsDocText);
    // A heading must equal one of these exactly, with nothing after the name, or the rule has no
    // help.
    std::string line, lintHeading = "## -W" + rule, errorHeading = "### " + rule;
    bool inSection = false;
    std::vector<std::string> paragraph;
    while (std::getline(doc, line)) {
        // Only these two levels count as headings; a line starting with "# " or "#### " is taken
        // as text.
        bool heading = line.compare(0, 3, "## ") == 0 || line.compare(0, 4, "### ") == 0;
        if (heading) {
            // The next heading of either level ends the section, even when no paragraph was found,
            // so text of another rule is never returned.
            if (inSection) break;
            inSection = line == lintHeading || line == errorHeading;
            continue;
        }
        if (!inSection) continue;
        // Blank lines between the heading and the paragraph are skipped; the first one after the
        // paragraph ends it.
        if (line.empty() && !paragraph.empty()) break;
        if (!line.empty()) paragraph.push_back(line);
    }
    return Joined(paragraph);
}

namespace {

struct Rule {
    std::string id;
    const char *level;
    // Empty for reader faults and compile codes; RuleJson then uses the help text.
    std::string summary;
};

// Every rule a finding may have, in a fixed order: the lints, the reader's faults, the codes.
const std::vector<Rule> &Rules() {
    static const std::vector<Rule> rules = [] {
        std::vector<Rule> out;
        // The lints come first, so a name that a compile code shares with them keeps the lint's
        // level and summary.
        for (const LintInfo &l : LintList()) out.push_back({l.name, "warning", l.summary});
        // Relies on the fault kinds being consecutive between these two; a kind added outside them
        // would get no rule here.
        for (int kind = LF_REFUSED; kind <= LF_BLOCK_FULL; kind++)
            out.push_back({ReaderFaultName(LoadFaultKind(kind)), "error", ""});
        for (int code = CE_NONE + 1; code < CE_COUNT; code++) {
            std::string name = CompileErrorName(CompileErrorCode(code));
            // Keeps the ids unique: a code whose name is already listed, by a lint, a reader fault
            // or an earlier code, adds no second rule.
            bool known = std::any_of(out.begin(), out.end(), [&](const Rule &r) { return r.id == name; });
            if (!known) out.push_back({name, code == CE_PERIPHERAL_SKIPPED ? "warning" : "error", ""});
        }
        // Must stay last: RuleIndex returns the last position for an id it does not find, and
        // SarifLog names a finding without a code "error".
        out.push_back({"error", "error", ""});
        return out;
    }();
    return rules;
}

size_t RuleIndex(const std::string &id) {
    const std::vector<Rule> &rules = Rules();
    for (size_t i = 0; i < rules.size(); i++)
        if (rules[i].id == id) return i;
    return rules.size() - 1;
}

// Help and summary stand in for each other when one is empty; when both are, the descriptions are
// left out rather than written empty.
json RuleJson(const Rule &r) {
    std::string help = RuleHelp(r.id);
    if (help.empty()) help = r.summary;
    std::string summary = r.summary.empty() ? help : r.summary;
    json rule = {{"id", r.id},
                 {"name", r.id},
                 {"defaultConfiguration", {{"level", r.level}}}};
    if (!summary.empty()) rule["shortDescription"] = {{"text", summary}};
    if (!help.empty()) {
        rule["fullDescription"] = {{"text", help}};
        rule["help"] = {{"text", help}, {"markdown", help}};
    }
    return rule;
}

// SARIF counts columns in UTF-16 code units (its default columnKind), the reports in bytes:
// a line holding characters past ASCII before the column has fewer units than bytes.
json Region(SourcePlace place, const SourceLines &lines) {
    json region = {{"startLine", place.line}};
    // Without a column the region covers the line alone.
    if (place.column <= 0) return region;
    // Columns count from 1, so this is the number of bytes before the place. After "éa", three
    // bytes in UTF-8, byte column 4 becomes startColumn 3. A line past the end of the source has
    // no text to measure and keeps its byte column.
    size_t bytes = size_t(place.column - 1);
    region["startColumn"] = size_t(place.line) <= lines.size()
                                ? Utf16Units(lines[size_t(place.line - 1)], bytes) + 1
                                : place.column;
    return region;
}

json Location(SourcePlace place, const SourceLines &lines) {
    json physical = {{"artifactLocation", {{"uri", "PATH"}, {"index", 0}}}};
    if (place.line > 0) physical["region"] = Region(place, lines);
    return {{"physicalLocation", physical}};
}


json Message(const std::string &text) { return {{"text", text}}; }

}  // namespace

// Each result's level comes from the finding's own kind, not from the rule's default, so a warning
// that -Werror made an error is reported as an error under a rule whose default is "warning".
std::string SarifLog(const CheckedProject &cp, const std::vector<Finding> &shown) {
    const std::string &path = cp.p.path;
    json rules = json::array();
    for (const Rule &r : Rules()) rules.push_back(RuleJson(r));
    json results = json::array();
    for (const Finding &f : shown) {
        std::string rule = FindingCode(cp, f);
        if (rule.empty()) rule = "error";
        json location = Location(f.place, cp.p.lines);
        location["physicalLocation"]["artifactLocation"]["uri"] = path;
        json result = {{"ruleId", rule},
                       {"ruleIndex", RuleIndex(rule)},
                       {"level", f.kind == RK_ERROR ? "error" : "warning"},
                       {"message", Message(f.text)},
                       {"locations", json::array({location})}};
        // A note without a place is left out, its text included.
        if (f.notePlace.line > 0) {
            json note = Location(f.notePlace, cp.p.lines);
            note["physicalLocation"]["artifactLocation"]["uri"] = path;
            note["id"] = 1;
            note["message"] = Message(f.note);
            result["relatedLocations"] = json::array({note});
        }
        results.push_back(result);
    }
    json log = {{"version", "2.1.0"},
                {"runs", json::array({{{"tool", {{"driver", {{"name", "varnel"},
                                                             {"version", VARNEL_VERSION},
                                                             {"rules", rules}}}}},
                                       {"artifacts", json::array({{{"location", {{"uri", path}}}}})},
                                       {"results", results}}})}};
    return log.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// Columns stay in bytes here, so they can differ from the SARIF ones on lines with characters past
// ASCII. No findings give an empty array, and an item has a "note" only when the note has a place.
std::string JsonFindings(const CheckedProject &cp, const std::vector<Finding> &shown) {
    const std::string &path = cp.p.path;
    json out = json::array();
    for (const Finding &f : shown) {
        json item = {{"file", path},
                     {"line", f.place.line},
                     {"column", f.place.column},
                     {"severity", f.kind == RK_ERROR ? "error" : "warning"},
                     {"rule", FindingCode(cp, f).empty() ? std::string("error") : FindingCode(cp, f)},
                     {"message", f.text}};
        if (f.notePlace.line > 0)
            item["note"] = {{"line", f.notePlace.line}, {"column", f.notePlace.column}, {"message", f.note}};
        out.push_back(item);
    }
    return out.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}
