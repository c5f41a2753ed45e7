// The grid layout of a ladder program: two passes over each rung, one measuring every
// circuit (columns and rows), one placing elements and wires at their cells. Power sets
// follow the rung compiler's own flow: a series hands its power on item by item, a parallel
// block's output is the OR of its branches' outputs.
#include "draw/layout.h"

#include "intcode/intcode.h"

#include <algorithm>
#include <unordered_map>

namespace {

struct Size {
    int32_t cols, rows;
};

const Circuit *AsCircuit(const void *element) { return static_cast<const Circuit *>(element); }

bool IsLoneComment(const Circuit *rung) {
    return rung->slots.size() == 1 && rung->slots[0].kind == EK_COMMENT;
}

// The measured size of every circuit record of one rung, so placing a deep rung measures
// each once. It holds one rung's records at a time: a map of the whole program's would be
// read all over memory.
typedef std::unordered_map<const void *, Size> Sizes;

// A block's width counts at least one column, so its joins never meet on one boundary.
Size Measure(Sizes &sizes, int32_t kind, const void *element) {
    if (kind != EK_SERIES && kind != EK_PARALLEL) return {1, 1};
    auto known = sizes.find(element);
    if (known != sizes.end()) return known->second;
    const Circuit *circuit = AsCircuit(element);
    Size size = {0, kind == EK_SERIES ? 1 : 0};
    for (int i = 0; i < circuit->slots.size(); i++) {
        Size item = Measure(sizes, circuit->slots[i].kind, circuit->slots[i].element);
        if (kind == EK_SERIES) {
            size.cols += item.cols;
            size.rows = std::max(size.rows, item.rows);
        } else {
            size.cols = std::max(size.cols, item.cols);
            size.rows += item.rows;
        }
    }
    if (kind == EK_PARALLEL) size = {std::max(size.cols, int32_t(1)), std::max(size.rows, int32_t(1))};
    sizes[element] = size;
    return size;
}

// The items of a circuit, itself and its blocks included: at least the elements it places
// (its leaves and empty blocks), and about the wires.
size_t CountItems(int32_t kind, const void *element) {
    if (kind != EK_SERIES && kind != EK_PARALLEL) return 1;
    const Circuit *circuit = AsCircuit(element);
    size_t n = 1;
    for (int i = 0; i < circuit->slots.size(); i++) n += CountItems(circuit->slots[i].kind, circuit->slots[i].element);
    return n;
}

struct Placer {
    LadderLayout &out;
    Sizes sizes;
    int32_t rung;
    int32_t nextLeaf;

    void Horizontal(int32_t row, int32_t col0, int32_t col1, const PowerNodes &power) {
        if (col0 < col1) out.wires.push_back({rung, false, col0, row, col1, row, power});
    }
    void Vertical(int32_t col, int32_t row0, int32_t row1, const PowerNodes &power) {
        if (row0 < row1) out.wires.push_back({rung, true, col, row0, col, row1, power});
    }

    Size Of(const CircuitSlot &slot) { return Measure(sizes, slot.kind, slot.element); }

    // Places a circuit, the item at `at`, with its top-left cell at (col, row); returns the
    // power it passes on.
    PowerNodes Place(int32_t kind, const void *element, int32_t col, int32_t row,
                     const PowerNodes &input, const ItemPath &at) {
        if (kind == EK_SERIES) return PlaceSeries(AsCircuit(element), col, row, input, at);
        if (kind == EK_PARALLEL) return PlaceParallel(AsCircuit(element), col, row, input, at);
        const LeafElement *leaf = static_cast<const LeafElement *>(element);
        int32_t node = nextLeaf++;
        out.elements.push_back({rung, col, row, 1, 1, ElementKind(kind), leaf, node, input, at});
        return {node};
    }

    PowerNodes PlaceSeries(const Circuit *series, int32_t col, int32_t row, PowerNodes power,
                           const ItemPath &at) {
        for (int i = 0; i < series->slots.size(); i++) {
            const CircuitSlot &slot = series->slots[i];
            power = Place(slot.kind, slot.element, col, row, power, Inside(at, i));
            col += Of(slot).cols;
        }
        return power;
    }

    PowerNodes PlaceParallel(const Circuit *parallel, int32_t col, int32_t row,
                             const PowerNodes &input, const ItemPath &at) {
        if (parallel->slots.size() == 0) {
            out.elements.push_back({rung, col, row, 1, 1, EK_PARALLEL, nullptr, -1, input, at});
            return {};
        }
        int32_t width = Measure(sizes, EK_PARALLEL, parallel).cols;
        PowerNodes output;
        int32_t branchRow = row, lastRow = row;
        for (int i = 0; i < parallel->slots.size(); i++) {
            const CircuitSlot &slot = parallel->slots[i];
            Size size = Of(slot);
            PowerNodes branch = Place(slot.kind, slot.element, col, branchRow, input, Inside(at, i));
            Horizontal(branchRow, col + size.cols, col + width, branch);
            output.insert(output.end(), branch.begin(), branch.end());
            lastRow = branchRow;
            branchRow += size.rows;
        }
        std::sort(output.begin(), output.end());
        output.erase(std::unique(output.begin(), output.end()), output.end());
        Vertical(col, row, lastRow, input);
        Vertical(col + width, row, lastRow, output);
        return output;
    }
};

bool IsSubset(const PowerNodes &small, const PowerNodes &big) {
    return std::includes(big.begin(), big.end(), small.begin(), small.end());
}

// Vertical wires of one rung on the same boundary that meet or overlap are one conductor
// when one's power set holds the other's (a block's join and the join of a block nested
// at its edge, or two blocks in series meeting on one boundary): they are drawn as one.
// Any other meeting is left as it is, for the layout tests to catch.
void MergeVerticals(std::vector<LayoutWire> &wires, size_t from) {
    std::vector<LayoutWire> verticals, merged;
    size_t keep = from;
    for (size_t i = from; i < wires.size(); i++) {
        if (wires[i].vertical) verticals.push_back(wires[i]);
        else wires[keep++] = wires[i];
    }
    wires.resize(keep);
    std::sort(verticals.begin(), verticals.end(), [](const LayoutWire &a, const LayoutWire &b) {
        return a.col0 != b.col0 ? a.col0 < b.col0 : a.row0 < b.row0;
    });
    for (LayoutWire &v : verticals) {
        std::sort(v.power.begin(), v.power.end());
        if (!merged.empty()) {
            LayoutWire &last = merged.back();
            bool meets = last.col0 == v.col0 && v.row0 <= last.row1;
            if (meets && (IsSubset(v.power, last.power) || IsSubset(last.power, v.power))) {
                last.row1 = std::max(last.row1, v.row1);
                if (last.power.size() < v.power.size()) last.power = v.power;
                continue;
            }
        }
        merged.push_back(v);
    }
    wires.insert(wires.end(), merged.begin(), merged.end());
}

// Rows a comment rung takes: its wrapped lines, a few to a row.
int32_t CommentRows(const char *text, int32_t columns) {
    int32_t lines = int32_t(CommentLines(text, columns * CELL_CHARS).size());
    return (lines + COMMENT_LINES_PER_ROW - 1) / COMMENT_LINES_PER_ROW;
}

}  // namespace

LadderLayout LayOutProgram(const LadderProgram &prog) {
    LadderLayout out;
    Placer placer{out, {}, 0, 0};
    size_t items = 0;
    for (int i = 0; i < prog.numRungs; i++) {
        items += CountItems(EK_SERIES, prog.rungs[i]);
        if (IsLoneComment(prog.rungs[i])) continue;
        placer.sizes.clear();
        out.columns = std::max(out.columns, Measure(placer.sizes, EK_SERIES, prog.rungs[i]).cols);
    }
    // A big program's elements and wires are hundreds of megabytes: made in place, never
    // copied as the vectors grow. Room that is not used is never touched.
    out.elements.reserve(items);
    out.wires.reserve(items);
    for (int i = 0; i < prog.numRungs; i++) {
        const Circuit *rung = prog.rungs[i];
        placer.sizes.clear();
        Size size = Measure(placer.sizes, EK_SERIES, rung);
        RungLayout r = {i + 1, out.rows, size.rows, size.cols, IsLoneComment(rung), rung->slots.size() == 0};
        placer.rung = i;
        size_t firstWire = out.wires.size();
        if (r.comment) {
            const LeafElement *leaf = static_cast<const LeafElement *>(rung->slots[0].element);
            r.rows = CommentRows(leaf->d.comment.text, out.columns);
            out.elements.push_back({i, 0, r.top, out.columns, r.rows, EK_COMMENT, leaf,
                                    placer.nextLeaf++, {}, {i, {}, 0}});
        } else {
            // Every item but the last from the left rail; the last against the right rail.
            PowerNodes power = {RungNode(i)};
            int32_t col = 0;
            for (int k = 0; k < rung->slots.size(); k++) {
                const CircuitSlot &slot = rung->slots[k];
                Size item = placer.Of(slot);
                if (k == rung->slots.size() - 1) {
                    placer.Horizontal(r.top, col, out.columns - item.cols, power);
                    col = out.columns - item.cols;
                }
                power = placer.Place(slot.kind, slot.element, col, r.top, power, {i, {}, k});
                col += item.cols;
            }
        }
        MergeVerticals(out.wires, firstWire);
        out.rows += r.rows;
        out.rungs.push_back(r);
    }
    out.leaves = placer.nextLeaf;
    return out;
}

// Wraps at blanks where it can, and cuts a word longer than the line; counts characters,
// not bytes, so a UTF-8 sequence is never split.
std::vector<std::string> CommentLines(const char *text, int32_t width) {
    std::vector<std::string> lines(1);
    std::vector<size_t> starts;  // byte offset of each character of the current line
    size_t lastBlank = std::string::npos;
    for (const char *p = text; *p; p++) {
        unsigned char ch = static_cast<unsigned char>(*p);
        if (ch == '\r') continue;
        if (ch == '\n') {
            lines.emplace_back();
            starts.clear();
            lastBlank = std::string::npos;
            continue;
        }
        std::string &line = lines.back();
        if ((ch & 0xC0) != 0x80) {
            if (int32_t(starts.size()) == width && ch == ' ') {  // the blank breaks the line
                lines.emplace_back();
                starts.clear();
                lastBlank = std::string::npos;
                continue;
            }
            if (int32_t(starts.size()) == width) {
                // Carry the unfinished word over to a new line.
                size_t cut = lastBlank != std::string::npos ? lastBlank + 1 : line.size();
                std::string rest = line.substr(cut);
                line.erase(lastBlank != std::string::npos ? lastBlank : cut);
                lines.push_back(rest);
                starts.clear();
                lastBlank = std::string::npos;
                for (size_t b = 0; b < rest.size(); b++)
                    if ((static_cast<unsigned char>(rest[b]) & 0xC0) != 0x80) starts.push_back(b);
            }
            if (ch == ' ') lastBlank = lines.back().size();
            starts.push_back(lines.back().size());
        }
        lines.back() += char(ch);
    }
    return lines;
}
