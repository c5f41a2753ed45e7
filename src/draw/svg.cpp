// Turns the layout's grid into SVG. Each element is a group translated to its cell: an input
// lead, its symbol and an output lead, so a run view can light the power up to the element
// apart from the power it passes on. Names are fitted to the cell and kept whole in the
// group's <title>, which browsers show as a tooltip.
#include "draw/svg.h"

#include "draw/forms.h"
#include "draw/markup.h"

#include "base/textout.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace {

const int MID = CELL_WIDTH / 2;  // a cell's centre line

std::string Num(int v) { return std::to_string(v); }

// A page holds millions of pieces: each is appended in place, with no temporary text.
void AppendPiece(std::string &out, std::string_view piece) { out.append(piece); }
// Sixteen characters hold any 32-bit value, the longest being -2147483648 with eleven. WriteInt
// returns the end of what it wrote, so the difference is the length.
void AppendPiece(std::string &out, int v) {
    char digits[16];
    out.append(digits, size_t(WriteInt(digits, v) - digits));
}
// The comma fold appends the pieces strictly from left to right, so the arguments read in the
// order of the output.
template <class... Pieces>
void Append(std::string &out, const Pieces &...pieces) {
    (AppendPiece(out, pieces), ...);
}

// Writes a list such as "3 7 -1", which the page's script splits at the spaces. An empty list
// gives an empty attribute, which the script reads as no nodes.
void AppendNodeList(std::string &out, const PowerNodes &nodes) {
    for (size_t i = 0; i < nodes.size(); i++) {
        if (i) out += ' ';
        AppendPiece(out, int(nodes[i]));
    }
}

// The key of a shown variable in the page's data: "b:" or "i:" and the name.
std::string ValueKey(const std::string &name, bool isBit) { return (isBit ? "b:" : "i:") + name; }

// Collects the drawing's text in out, piece by piece. With a frame in the options, power and
// values are drawn in directly; with runData, attributes are added for the page's script to do it.
// The options are held by reference and must outlive the writer.
struct Writer {
    const SvgOptions &options;
    std::string out;
    std::unordered_map<std::string, size_t> valueIndex;  // by ValueKey: index in the frame's values

    // The null test on o.shown is in the loop condition, so without shown variables the index
    // stays empty. A variable listed twice keeps its last position.
    explicit Writer(const SvgOptions &o) : options(o) {
        for (size_t i = 0; o.shown && i < o.shown->size(); i++)
            valueIndex[ValueKey((*o.shown)[i].name, (*o.shown)[i].isBit)] = i;
    }

    // Without a frame nothing is lit, and the shapes keep their plain classes.
    bool On(const PowerNodes &nodes) const { return options.frame && Powered(*options.frame, nodes); }
    const char *Lit(bool on) const { return on ? " on" : ""; }

    void Text(const char *cls, int x, int y, std::string_view text) {
        Append(out, "<text class=\"", cls, "\" x=\"", x, "\" y=\"", y, "\">");
        AppendXmlEscaped(out, text);
        out += "</text>";
    }
    void Path(const char *cls, bool on, const std::string &d) {
        Append(out, "<path class=\"", cls, Lit(on), "\" d=\"", d, "\"/>");
    }

    // The leads into and out of a symbol that spans from..to of the cell.
    void Leads(int from, int to, bool in, bool outOn) {
        // The classes wi and wo are what the page's script selects: it lights the first from the
        // element's input nodes and the second from its output node.
        Append(out, "<path class=\"wi", Lit(in), "\" d=\"M0 ", WIRE_LEVEL, "H", from, "\"/>");
        Append(out, "<path class=\"wo", Lit(outOn), "\" d=\"M", to, " ", WIRE_LEVEL, "H", CELL_WIDTH, "\"/>");
    }

    void NameAbove(const std::string &name) {
        std::vector<std::string> lines = FitTwoLines(name, CELL_CHARS);
        // The last line of a name sits at y 34, just above the symbol, so two lines take 20 and
        // 34. The expression in the loop moves y on but passes its old value.
        int y = lines.size() == 1 ? 34 : 20;
        for (const std::string &line : lines) Text("nm", MID, (y += 14) - 14, line);
    }

    // The symbols' paths are the same in every cell: made once.
    static const std::string &ContactPath(bool negated) {
        // The closed form is built from the open one, which is initialised first because
        // declarators in one statement run in order. It adds the diagonal between the two bars.
        static const std::string open = "M" + Num(MID - 10) + " 42v28M" + Num(MID + 10) + " 42v28",
                                 closed = open + "M" + Num(MID - 14) + " 70L" + Num(MID + 14) + " 42";
        return negated ? closed : open;
    }
    static const std::string &CoilPath(bool slashed) {
        // Each arc has radius 18 over a height of 30, so it bulges about 8 beyond its ends at MID
        // - 8 and MID + 8. Its outermost point is therefore about 16 from the centre, where Coil
        // ends the leads.
        static const std::string coil = "M" + Num(MID - 8) + " 41A18 18 0 0 0 " + Num(MID - 8) + " 71M" +
                                        Num(MID + 8) + " 41A18 18 0 0 1 " + Num(MID + 8) + " 71",
                                 slash = "M" + Num(MID - 6) + " 68L" + Num(MID + 6) + " 44";
        return slashed ? slash : coil;
    }

    void Contact(const ElementText &t, bool in, bool on) {
        Leads(MID - 10, MID + 10, in, on);
        Path("sym", on, ContactPath(t.negated));
        NameAbove(t.name);
    }

    void Coil(const ElementText &t, bool in, bool on, const std::string &label) {
        Leads(MID - 16, MID + 16, in, on);
        // A coil passes its input on: lit with its output, which is its input.
        Path("sym", on, CoilPath(false));
        // The slash is drawn as a line over the coil. Any other symbol is text, and one longer
        // than a byte takes the smaller class so that it fits between the arcs.
        if (t.symbol == "/") Path("sym", on, CoilPath(true));
        else if (!t.symbol.empty()) Text(t.symbol.size() > 1 ? "sl" : "sc", MID, WIRE_LEVEL + 5, t.symbol);
        NameAbove(label);
    }

    void Box(const DrawForm &form, const ElementText &t, bool in, bool on) {
        Leads(8, CELL_WIDTH - 8, in, on);
        out += "<rect class=\"box" + std::string(Lit(on)) + "\" x=\"8\" y=\"6\" width=\"" +
               Num(CELL_WIDTH - 16) + "\" height=\"82\" rx=\"3\"/>";
        Text("ttl", 14, 21, FitText(form.title, CELL_CHARS - 1));
        // The operand lines fall at y 36, 50, 64 and 78. A fifth would be at 92, below the box's
        // edge at 88, so the loop stops at four.
        int y = 36;
        for (size_t i = 0; i < t.lines.size() && i < 4; i++, y += 14)
            Text("op", 14, y, FitText(t.lines[i], CELL_CHARS - 1));
    }

    void Mark(const DrawForm &form, bool in, bool on, bool gap) {
        if (gap) {  // two wire ends with nothing between them
            Leads(MID - 14, MID + 14, in, on);
            for (int x : {MID - 14, MID + 14})
                out += "<circle class=\"end\" cx=\"" + Num(x) + "\" cy=\"" + Num(WIRE_LEVEL) + "\" r=\"3\"/>";
        } else {
            // Both leads end at the centre, so the wire runs through unbroken.
            Leads(MID, MID, in, on);
        }
        Text("lbl", MID, 40, form.title);
    }

    void Placeholder(const DrawForm &form) {
        out += "<rect class=\"ph\" x=\"8\" y=\"16\" width=\"" + Num(CELL_WIDTH - 16) + "\" height=\"72\"/>";
        Text("lbl", MID, WIRE_LEVEL + 4, form.title);
    }

    // The leaf must be a comment, since its text is read straight from that member. The frame
    // covers the element's whole span of cells, 4 inside the left and right edges and 6 inside the
    // top and bottom.
    void Comment(const PlacedElement &e) {
        int width = e.cols * CELL_WIDTH;
        out += "<rect class=\"cmb\" x=\"4\" y=\"6\" width=\"" + Num(width - 8) + "\" height=\"" +
               Num(e.rows * ROW_HEIGHT - 12) + "\"/>";
        int y = 28;
        for (const std::string &line : CommentLines(e.leaf->d.comment.text, e.cols * CELL_CHARS)) {
            Text("cmt", 12, y, line);
            y += ROW_HEIGHT / COMMENT_LINES_PER_ROW - 4;
        }
    }

    // The value beside a coil or box: filled from the frame, or left for the page's script.
    void Value(const ElementText &t, int y) {
        // A plain drawing, with neither a frame nor run data, gets no value text at all.
        if (t.value.empty() || (!options.frame && !options.runData)) return;
        std::string key = ValueKey(t.value, t.valueIsBit);
        std::string text;
        auto found = options.frame ? valueIndex.find(key) : valueIndex.end();
        // A variable the run does not show, or a frame with fewer values than the index expects,
        // leaves the text blank.
        if (found != valueIndex.end() && found->second < options.frame->values.size())
            text = "= " + std::to_string(options.frame->values[found->second]);
        Append(out, "<text class=\"val\" x=\"", MID, "\" y=\"", y, "\"");
        // The script looks this key up in the run's values. The prefix keeps a bit and an integer
        // of the same name apart.
        if (options.runData) {
            out += " data-v=\"";
            AppendXmlEscaped(out, key);
            out += '"';
        }
        out += '>';
        AppendXmlEscaped(out, text);
        out += "</text>";
    }

    void Element(const PlacedElement &e) {
        const DrawForm &form = DrawFormOf(e.kind);
        ElementText t = DescribeElement(e.kind, e.leaf);
        // The sign test matters because Powered reads a negative number as a rung: an element with
        // no output node would otherwise light up with a rung's power.
        bool in = On(e.input), on = e.node >= 0 && On({e.node});
        const std::vector<char> *never = options.unexercised;
        bool grey = never && e.node >= 0 && size_t(e.node) < never->size() && (*never)[size_t(e.node)];
        // The shapes inside use coordinates relative to their cell, and this translation alone
        // places them in the drawing.
        Append(out, grey ? "<g class=\"el cov0\" transform=\"translate(" : "<g class=\"el\" transform=\"translate(",
               LEFT_MARGIN + e.col * CELL_WIDTH, ",", TOP_MARGIN + e.row * ROW_HEIGHT, ")\"");
        if (options.paths) {
            // The path reads rung, blocks, index: rung 2, blocks 0 and 3 and index 1 give
            // "2:0.3:1", and an empty block list gives "2::1".
            Append(out, " data-path=\"", e.path.rung, ":");
            for (size_t i = 0; i < e.path.block.size(); i++) Append(out, i ? "." : "", e.path.block[i]);
            Append(out, ":", e.path.index, "\"");
        }
        // Comments get no node attributes, so the script's search for elements with data-n passes
        // over them. Attributes have to be written before the title, where the group's opening tag
        // is closed.
        if (options.runData && form.shape != DS_COMMENT) {
            Append(out, " data-n=\"", int(e.node), "\" data-i=\"");
            AppendNodeList(out, e.input);
            out += '"';
        }
        out += "><title>";
        AppendXmlEscaped(out, grey ? t.tooltip + " (no test energised it)" : t.tooltip);
        out += "</title>";
        // The whole cell answers a click, not only the element's strokes.
        if (options.paths)
            Append(out, "<rect class=\"hit\" width=\"", e.cols * CELL_WIDTH, "\" height=\"", e.rows * ROW_HEIGHT, "\"/>");
        // A comment one column wide has no room for wrapped text and is drawn as a box with leads;
        // a wider one gets its own frame without leads.
        switch (form.shape) {
        case DS_CONTACT: Contact(t, in, on); break;
        case DS_COIL: Coil(t, in, on, t.name.empty() ? form.title : t.name); break;
        case DS_BOX: Box(form, t, in, on); break;
        case DS_WIRE: Mark(form, in, on, false); break;
        case DS_OPEN: Mark(form, in, on, true); break;
        case DS_PLACEHOLDER: Placeholder(form); break;
        case DS_COMMENT:
            if (e.cols > 1) Comment(e);
            else Box(form, t, in, on);
            break;
        }
        // A box reaches down to y 88, so its value goes below it at 100; for the other shapes 88
        // is already clear of the symbol.
        Value(t, form.shape == DS_BOX ? 100 : 88);
        out += "</g>";
    }

    void Wire(const LayoutWire &w) {
        int x0 = LEFT_MARGIN + w.col0 * CELL_WIDTH, x1 = LEFT_MARGIN + w.col1 * CELL_WIDTH;
        int y0 = TOP_MARGIN + w.row0 * ROW_HEIGHT + WIRE_LEVEL, y1 = TOP_MARGIN + w.row1 * ROW_HEIGHT + WIRE_LEVEL;
        // A vertical wire uses only the second row and a horizontal one only the second column;
        // the other end coordinate is ignored.
        Append(out, "<path class=\"w", Lit(On(w.power)), "\" d=\"M", x0, " ", y0, w.vertical ? "V" : "H",
               w.vertical ? y1 : x1, "\"");
        if (options.runData) {
            out += " data-p=\"";
            AppendNodeList(out, w.power);
            out += '"';
        }
        out += "/>";
    }

    // What a rung draws: its separator from the rung above, number, wires and elements.
    void RungContent(const LadderLayout &layout, const RungLayout &r, size_t &element, size_t &wire) {
        // The element and wire positions belong to the caller and move on from rung to rung, so
        // the whole drawing takes one pass over each list. This needs both lists ordered by rung
        // and the rungs drawn in order: an item out of place would stop its loop, and those after
        // it would not be drawn.
        int top = TOP_MARGIN + r.top * ROW_HEIGHT;
        if (r.top > 0)
            out += "<path class=\"sep\" d=\"M0 " + Num(top) + "H" + Num(LadderSvgWidth(layout)) + "\"/>";
        Text("rn", LEFT_MARGIN - 12, top + WIRE_LEVEL + 5, Num(r.number));
        if (r.empty) Text("lbl", LEFT_MARGIN + layout.columns * CELL_WIDTH / 2, top + WIRE_LEVEL + 4, "(empty rung)");
        // Rung numbers start at 1 while the items hold an index from 0, so rung 3 takes the items
        // marked 2.
        for (; wire < layout.wires.size() && layout.wires[wire].rung == r.number - 1; wire++) Wire(layout.wires[wire]);
        for (; element < layout.elements.size() && layout.elements[element].rung == r.number - 1; element++)
            Element(layout.elements[element]);
    }

    void Rails(int y0, int y1, const LadderLayout &layout) {
        for (int x : {LEFT_MARGIN, LEFT_MARGIN + layout.columns * CELL_WIDTH})
            out += "<path class=\"rail\" d=\"M" + Num(x) + " " + Num(y0) + "V" + Num(y1) + "\"/>";
        out += "\n";
    }
};

}  // namespace

int LadderSvgWidth(const LadderLayout &layout) {
    return LEFT_MARGIN + layout.columns * CELL_WIDTH + RIGHT_MARGIN;
}

int LadderSvgHeight(const LadderLayout &layout) {
    // A ladder without rows is given the height of one, so the picture still has some space
    // between its margins.
    return TOP_MARGIN + (layout.rows > 0 ? layout.rows : 1) * ROW_HEIGHT + BOTTOM_MARGIN;
}

// The order counts where selectors weigh the same: .on follows .w, .wi, .wo, .sym and .box, so a
// lit shape takes its green stroke over the plain one.
const char *DrawingStyle() {
    return "text{font-family:monospace;font-size:12px;fill:#111}"
           ".w,.wi,.wo{stroke:#222;stroke-width:2;fill:none}"
           ".sym{stroke:#222;stroke-width:2.5;fill:none}"
           ".box{fill:#fdf8e4;stroke:#222;stroke-width:1.5}"
           ".on{stroke:#00a651;stroke-width:4}.box.on{fill:#dcf5e3;stroke-width:3}"
           ".rail{stroke:#222;stroke-width:5}.cov0{opacity:.3}"
           ".ttl{font-weight:bold}.nm,.lbl,.val,.sc{text-anchor:middle}"
           ".sc{font-weight:bold;font-size:14px}.sl{font-weight:bold;font-size:9px;text-anchor:middle}"
           ".rn{font-weight:bold;font-size:15px;fill:#555;text-anchor:end}"
           ".cmb{fill:#f3f6f9;stroke:#c8d2dc}.cmt{fill:#2d4f1e;font-style:italic;font-size:13px}"
           ".val{fill:#00753a;font-weight:bold}.lbl{fill:#777;font-size:11px}"
           ".end{fill:#fff;stroke:#222;stroke-width:1.5}"
           ".ph{fill:none;stroke:#999;stroke-dasharray:5 4}"
           ".sep{stroke:#d0d0d0;stroke-dasharray:4 4}"
           ".tl{text-anchor:end;fill:#333}.tn{text-anchor:middle;fill:#555;font-size:11px}"
           ".tick{stroke:#e4e4e4}.lane{stroke:#ececec}.sig{stroke:#1f5fa8;stroke-width:2;fill:none}"
           ".tv{fill:#1f5fa8;font-size:11px}.cur{stroke:#d22;stroke-width:2;stroke-dasharray:6 3}";
}

std::string LadderSvg(const LadderLayout &layout, const SvgOptions &options) {
    Writer w(options);
    int width = LadderSvgWidth(layout), height = LadderSvgHeight(layout);
    // The style is embedded so that the drawing looks right as a file of its own. The white
    // rectangle comes next because SVG paints in document order, and later it would cover the
    // ladder.
    w.out += "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"ladder\" width=\"" + Num(width) +
             "\" height=\"" + Num(height) + "\" y=\"" + Num(options.y) + "\" viewBox=\"0 0 " + Num(width) +
             " " + Num(height) + "\">\n<style>" + DrawingStyle() + "</style>\n";
    w.out += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
    w.Rails(TOP_MARGIN, TOP_MARGIN + layout.rows * ROW_HEIGHT, layout);
    // Both positions start at 0 and live outside the loop, since RungContent continues where the
    // previous rung stopped.
    size_t element = 0, wire = 0;
    for (const RungLayout &r : layout.rungs) {
        w.out += "<g class=\"rung\" id=\"rung-" + Num(r.number) + "\">";
        w.RungContent(layout, r, element, wire);
        w.out += "</g>\n";
    }
    w.out += "</svg>\n";
    return std::move(w.out);
}

// Each sheet shows its part of the one drawing through its viewBox, so every coordinate is
// the same as in LadderSvg. A rung's text is passed on when it is complete, so the page of a
// big program is never whole in memory.
void WriteLadderSheets(TextOut &out, const LadderLayout &layout, const SvgOptions &options) {
    Writer w(options);
    std::string width = Num(LadderSvgWidth(layout));
    w.out += "<div class=\"ladder\" style=\"width:" + width + "px\">\n";
    size_t element = 0, wire = 0;
    for (const RungLayout &r : layout.rungs) {
        // For a rung with top 3 and 2 rows, the view starts at TOP_MARGIN plus three row heights
        // and is two high. The sheets thus join without the drawing's outer top and bottom
        // margins.
        int y0 = TOP_MARGIN + r.top * ROW_HEIGHT;
        std::string height = Num(r.rows * ROW_HEIGHT);
        w.out += "<div class=\"rung\" id=\"rung-" + Num(r.number) + "\" style=\"contain-intrinsic-size:" + width +
                 "px " + height + "px\"><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" +
                 height + "\" viewBox=\"0 " + Num(y0) + " " + width + " " + height + "\">";
        // Each sheet draws its own stretch of the rails, as a single pair could not span separate
        // SVG elements.
        w.Rails(y0, y0 + r.rows * ROW_HEIGHT, layout);
        w.RungContent(layout, r, element, wire);
        w.out += "</svg></div>\n";
        Put(out, w.out);
        // The text has been handed on, so it must be emptied here or the next Put would write this
        // rung again.
        w.out.clear();
    }
    if (layout.rungs.empty()) w.out += "<p class=\"none\">This program has no rungs.</p>\n";
    w.out += "</div>\n";
    // Passes on the closing tag, and for an empty ladder everything, since the loop then never
    // ran.
    Put(out, w.out);
}
