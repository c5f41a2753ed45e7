// Coverage: the program's circuits flattened into nodes once, each cycle's power walked from
// the left of each rung through series items and parallel branches, and the counts written
// as, or read back from, an lcov tracefile.
#include "sim/coverage.h"

#include "compilation/compilation.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>

namespace {

// Numbers leaves depth first through the shared leaf counter, which must follow the order of the
// simulator's nodePower; blocks take no leaf number. Returns the new node's index.
int32_t AddNode(CoverageCounts &c, const Compilation &comp, int32_t kind, const void *record, int32_t &leaf) {
    int32_t index = int32_t(c.nodes.size());
    int32_t line = PlaceOf(comp.places, record).at.line;
    if (kind != EK_SERIES && kind != EK_PARALLEL) {
        c.nodes.push_back({ElementKind(kind), leaf++, line, 0, 0});
        return index;
    }
    // The block's node goes in before its items, so its index is fixed early. The recursion below
    // may reallocate c.nodes, so first and count are set through the index, not a held reference.
    c.nodes.push_back({ElementKind(kind), -1, line, 0, 0});
    const Circuit *circuit = static_cast<const Circuit *>(record);
    // Nested blocks append their own runs to c.items during the recursion, so this block's indices
    // wait in a local list and go in together, keeping first .. first + count - 1 contiguous.
    std::vector<int32_t> items;
    for (const CircuitSlot &slot : circuit->slots) items.push_back(AddNode(c, comp, slot.kind, slot.element, leaf));
    c.nodes[size_t(index)].first = int32_t(c.items.size());
    c.nodes[size_t(index)].count = int32_t(items.size());
    c.items.insert(c.items.end(), items.begin(), items.end());
    return index;
}

// The power out of a node whose input has power `in`, counting it.
bool Walk(CoverageCounts &c, const SimMachine &m, int32_t index, bool in) {
    const CoverageNode &n = c.nodes[size_t(index)];
    bool out = false;
    if (n.leaf >= 0) {
        // A leaf's output is what the simulator recorded; a leaf number beyond nodePower counts as
        // no power.
        out = size_t(n.leaf) < m.nodePower.size() && m.nodePower[size_t(n.leaf)];
    } else if (n.kind == EK_SERIES) {
        // Each item's output is the next one's input; an empty series passes its input on.
        out = in;
        for (int32_t i = 0; i < n.count; i++) out = Walk(c, m, c.items[size_t(n.first + i)], out);
    } else {
        // Walk stands left of || so that a branch is walked and counted even when an earlier one
        // already conducted.
        for (int32_t i = 0; i < n.count; i++) out = Walk(c, m, c.items[size_t(n.first + i)], in) || out;
    }
    c.powered[size_t(index)] += in;
    // Counting only with input power keeps passed at or below powered, so the difference taken for
    // open contacts can't go negative.
    c.passed[size_t(index)] += in && out;
    return out;
}

std::string Count(int64_t n) { return std::to_string(n); }

}  // namespace

void StartCoverage(CoverageCounts &c, const Compilation &comp) {
    c = CoverageCounts{};
    // One counter runs through all rungs, so leaf numbers continue from one rung into the next.
    int32_t leaf = 0;
    for (int32_t r = 0; r < comp.prog.numRungs; r++) c.rungs.push_back(AddNode(c, comp, EK_SERIES, comp.prog.rungs[r], leaf));
    c.powered.assign(c.nodes.size(), 0);
    c.passed.assign(c.nodes.size(), 0);
}

void CountCycle(CoverageCounts &c, const SimMachine &m) {
    c.cycles++;
    for (size_t r = 0; r < c.rungs.size(); r++) {
        bool in = r < m.rungPower.size() && m.rungPower[r];
        Walk(c, m, c.rungs[r], in);
    }
}

std::string LcovText(const CoverageCounts &c, const std::string &testName, const std::string &sourcePath) {
    struct Line {
        int64_t hits = 0;
        std::vector<std::string> branches;  // "block,branch,taken"
    };
    // The map's order gives the records ascending line numbers.
    std::map<int32_t, Line> lines;
    for (size_t i = 0; i < c.nodes.size(); i++) {
        const CoverageNode &n = c.nodes[i];
        if (n.line <= 0 || n.kind == EK_COMMENT || n.kind == EK_SERIES) continue;
        bool reached = c.powered[i] > 0;
        if (n.kind == EK_PARALLEL) {
            // A branch's taken count is the passed count of its node; "-" marks a block that power
            // never reached, as distinct from 0 for a branch that never carried it.
            lines[n.line].hits = c.powered[i];
            for (int32_t b = 0; b < n.count; b++) {
                size_t branch = size_t(c.items[size_t(n.first + b)]);
                lines[n.line].branches.push_back("0," + std::to_string(b) + "," +
                                                 (reached ? Count(c.passed[branch]) : "-"));
            }
            continue;
        }
        Line &line = lines[n.line];
        line.hits = c.powered[i];
        if (n.kind != EK_CONTACTS) continue;
        // Branch 0 is the contact conducting, branch 1 the contact open under power: powered 10
        // and passed 4 give "0,0,4" and "0,1,6".
        line.branches.push_back(std::string("0,0,") + (reached ? Count(c.passed[i]) : "-"));
        line.branches.push_back(std::string("0,1,") + (reached ? Count(c.powered[i] - c.passed[i]) : "-"));
    }
    std::string out = "TN:" + testName + "\nSF:" + sourcePath + "\n";
    int lf = 0, lh = 0, brf = 0, brh = 0;
    for (const auto &[number, line] : lines) {
        for (const std::string &b : line.branches) {
            out += "BRDA:" + std::to_string(number) + "," + b + "\n";
            brf++;
            size_t taken = b.rfind(',');
            // The text after the last comma is the taken count; neither "-" nor "0" counts as hit.
            brh += b.compare(taken + 1, std::string::npos, "-") != 0 && b.compare(taken + 1, std::string::npos, "0") != 0;
        }
    }
    for (const auto &[number, line] : lines) {
        out += "DA:" + std::to_string(number) + "," + Count(line.hits) + "\n";
        lf++;
        lh += line.hits > 0;
    }
    out += "LF:" + std::to_string(lf) + "\nLH:" + std::to_string(lh) + "\nBRF:" + std::to_string(brf) +
           "\nBRH:" + std::to_string(brh) + "\nend_of_record\n";
    return out;
}

bool SameFile(const std::string &a, const std::string &b) {
    // Equal paths match even when no such file exists; otherwise both must resolve. The strings
    // realpath allocates are freed here, and free accepts null.
    if (a == b) return true;
    char *ra = realpath(a.c_str(), nullptr), *rb = realpath(b.c_str(), nullptr);
    bool same = ra && rb && std::string(ra) == rb;
    free(ra);
    free(rb);
    return same;
}

namespace {

bool Digits(const std::string &s, size_t from, size_t to) {
    if (from >= to) return false;
    for (size_t i = from; i < to; i++)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// "DA:line,hits[,checksum]": false when it is malformed.
bool LineRecord(const std::string &text, int32_t *line, int64_t *hits) {
    size_t comma = text.find(',', 3);
    if (comma == std::string::npos) return false;
    size_t end = text.find(',', comma + 1);
    if (end == std::string::npos) end = text.size();
    if (!Digits(text, 3, comma) || !Digits(text, comma + 1, end) || comma - 3 > 9 || end - comma - 1 > 18)
        return false;
    *line = int32_t(std::stol(text.substr(3, comma - 3)));
    *hits = std::stoll(text.substr(comma + 1, end - comma - 1));
    return *line > 0;
}

}  // namespace

bool ReadLcov(std::istream &in, const std::string &sourcePath, LineHits *hits, LocatedError *error) {
    std::string text;
    int32_t number = 0;
    bool inProject = false;
    std::map<int32_t, size_t> seen;
    while (std::getline(in, text)) {
        number++;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        size_t colon = text.find(':');
        bool tagged = colon != std::string::npos && colon > 0;
        for (size_t i = 0; tagged && i < colon; i++) tagged = text[i] >= 'A' && text[i] <= 'Z';
        if (text.empty() || text == "end_of_record") {
            // An empty line leaves the current record open; end_of_record closes it until the next
            // SF.
            inProject = inProject && text.empty();
            continue;
        }
        if (!tagged) {
            *error = {{number, 1}, "this is no line of an lcov tracefile (TN:, SF:, DA:, BRDA:, ..., end_of_record)"};
            return false;
        }
        std::string tag = text.substr(0, colon);
        if (tag == "SF") {
            inProject = SameFile(text.substr(3), sourcePath);
            hits->sourceFound = hits->sourceFound || inProject;
            continue;
        }
        // Other tags, and line records of other sources, are skipped without checking their form.
        if (tag != "DA" || !inProject) continue;
        int32_t line;
        int64_t count;
        if (!LineRecord(text, &line, &count)) {
            *error = {{number, 4}, "a line record is DA:LINE,HITS: a line number from 1 and a count"};
            return false;
        }
        auto at = seen.find(line);
        if (at == seen.end()) {
            // Keeps an index into hits->lines, which stays valid as the vector grows and preserves
            // the order of first appearance.
            seen[line] = hits->lines.size();
            hits->lines.push_back({line, count});
        } else {
            int64_t &sum = hits->lines[at->second].second;
            // Compares against the room left before adding, so the sum stops at INT64_MAX instead
            // of overflowing; counts are digits only, hence never negative.
            sum = count > INT64_MAX - sum ? INT64_MAX : sum + count;
        }
    }
    return true;
}
