// Draws the timing diagram. The horizontal scale is a whole number of pixels per cycle, so
// every cycle's value stands on whole pixels; tick labels are spaced so they never touch.
#include "draw/timing.h"

#include "compile/compile.h"
#include "draw/markup.h"
#include "draw/svg.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

constexpr int LABEL_WIDTH = 190;  // signal names, right-aligned against the lanes
constexpr int LABEL_CHARS = 25;
constexpr int AXIS_HEIGHT = 44;
constexpr int BIT_LANE = 28;
constexpr int INT_LANE = 40;
constexpr int RIGHT_SPACE = 24;
constexpr double CHAR_WIDTH = 7.3;  // of the 12 px monospace text

std::string Num(int v) { return std::to_string(v); }

int LaneHeight(const TimingOptions &options, size_t signal) {
    return signal < options.isBit.size() && options.isBit[signal] ? BIT_LANE : INT_LANE;
}

int32_t Span(const Trace &trace) { return trace.cycles.back() - trace.cycles.front() + 1; }

// Cycles between labelled ticks: 1, 2, 5, 10, 20, 50, ... so labels are 70 px apart at least.
int32_t TickStep(int dx) {
    for (int32_t step = 1;; step *= 10)
        for (int32_t m : {1, 2, 5})
            if (int64_t(step) * m * dx >= 70) return step * m;
}

std::string Seconds(int32_t cycle) {
    char text[32];
    snprintf(text, sizeof text, "%.2f s", double(cycle) * FORCED_CYCLE_TIME / 1e6);
    return text;
}

struct Diagram {
    const Trace &trace;
    const TimingOptions &options;
    int dx, x0;
    std::string out;

    int X(int32_t cycle) const { return x0 + (cycle - trace.cycles.front()) * dx; }
    // Where row k's value ends: at the next row's cycle, or one cycle on for the last row.
    int End(size_t k) const { return k + 1 < trace.cycles.size() ? X(trace.cycles[k + 1]) : X(trace.cycles[k]) + dx; }

    void Axis(int height) {
        int32_t step = TickStep(dx), first = trace.cycles.front(), last = trace.cycles.back();
        // Clear of the first tick's label, which is centred on the lanes' left edge.
        out += "<text class=\"tl\" x=\"" + Num(x0 - 32) + "\" y=\"16\">cycle</text>";
        out += "<text class=\"tl\" x=\"" + Num(x0 - 32) + "\" y=\"32\">time</text>";
        for (int32_t c = (first + step - 1) / step * step; c <= last + 1; c += step) {
            int x = X(c);
            out += "<path class=\"tick\" d=\"M" + Num(x) + " 38V" + Num(height) + "\"/>";
            out += "<text class=\"tn\" x=\"" + Num(x) + "\" y=\"16\">" + Num(c) + "</text>";
            out += "<text class=\"tn\" x=\"" + Num(x) + "\" y=\"32\">" + Seconds(c) + "</text>";
        }
    }

    void Label(size_t signal, int top, int h) {
        const std::string &name = trace.signals[signal];
        out += "<text class=\"tl\" x=\"" + Num(x0 - 8) + "\" y=\"" + Num(top + h / 2 + 4) + "\"><title>" +
               XmlEscape(name) + "</title>" + XmlEscape(FitText(name, LABEL_CHARS)) + "</text>";
    }

    void Bit(size_t signal, int top) {
        int hi = top + 5, lo = top + BIT_LANE - 5;
        std::string d;
        for (size_t k = 0; k < trace.rows.size(); k++) {
            int y = trace.rows[k][signal] ? hi : lo;
            d += (k == 0 ? "M" + Num(X(trace.cycles[0])) + " " : "V") + Num(y) + "H" + Num(End(k));
        }
        out += "<path class=\"sig\" d=\"" + d + "\"/>";
    }

    void Integer(size_t signal, int top) {
        int32_t lo = trace.rows[0][signal], hi = lo;
        for (const std::vector<int32_t> &row : trace.rows) {
            lo = std::min(lo, row[signal]);
            hi = std::max(hi, row[signal]);
        }
        int bottom = top + INT_LANE - 5, room = INT_LANE - 20;
        auto yOf = [&](int32_t v) { return hi == lo ? bottom - room / 2 : bottom - int(int64_t(v - lo) * room / (hi - lo)); };
        std::string d, labels;
        for (size_t k = 0; k < trace.rows.size(); k++) {
            int32_t v = trace.rows[k][signal];
            int y = yOf(v);
            d += (k == 0 ? "M" + Num(X(trace.cycles[0])) + " " : "V") + Num(y) + "H" + Num(End(k));
            if (k > 0 && trace.rows[k - 1][signal] == v) continue;
            // The value is written where its step starts, when it fits before the next change.
            size_t next = k + 1;
            while (next < trace.rows.size() && trace.rows[next][signal] == v) next++;
            std::string text = std::to_string(v);
            int room = End(next - 1) - X(trace.cycles[k]);
            if (room >= int(text.size() * CHAR_WIDTH) + 4)
                labels += "<text class=\"tv\" x=\"" + Num(X(trace.cycles[k]) + 2) + "\" y=\"" + Num(y - 3) + "\">" + text + "</text>";
        }
        out += "<path class=\"sig\" d=\"" + d + "\"/>" + labels;
    }
};

}  // namespace

int CycleWidth(const Trace &trace) { return std::clamp(int(1000 / Span(trace)), 4, 40); }

int TimingSvgWidth(const Trace &trace) { return LABEL_WIDTH + 10 + Span(trace) * CycleWidth(trace) + RIGHT_SPACE; }

int TimingSvgHeight(const Trace &trace, const TimingOptions &options) {
    int h = AXIS_HEIGHT + BOTTOM_MARGIN;
    for (size_t i = 0; i < trace.signals.size(); i++) h += LaneHeight(options, i);
    return h;
}

std::string TimingSvg(const Trace &trace, const TimingOptions &options) {
    int width = TimingSvgWidth(trace), height = TimingSvgHeight(trace, options);
    Diagram d{trace, options, CycleWidth(trace), LABEL_WIDTH + 10, {}};
    d.out = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"timing\" width=\"" + Num(width) + "\" height=\"" +
            Num(height) + "\" y=\"" + Num(options.y) + "\" viewBox=\"0 0 " + Num(width) + " " + Num(height) +
            "\">\n<style>" + DrawingStyle() + "</style>\n<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
    d.Axis(height - BOTTOM_MARGIN);
    int top = AXIS_HEIGHT;
    for (size_t i = 0; i < trace.signals.size(); i++) {
        int h = LaneHeight(options, i);
        d.out += "<path class=\"lane\" d=\"M0 " + Num(top + h) + "H" + Num(width) + "\"/>";
        d.Label(i, top, h);
        if (h == BIT_LANE) d.Bit(i, top);
        else d.Integer(i, top);
        d.out += "\n";
        top += h;
    }
    // The cursor stands in the middle of its cycle; the page's script moves it.
    int x = options.cursorCycle >= 0 ? d.X(options.cursorCycle) + d.dx / 2 : -10;
    d.out += "<line id=\"cursor\" class=\"cur\" x1=\"" + Num(x) + "\" y1=\"38\" x2=\"" + Num(x) + "\" y2=\"" +
             Num(top) + "\" data-x0=\"" + Num(d.x0 + d.dx / 2) + "\" data-dx=\"" + Num(d.dx) + "\"/>\n";
    d.out += "</svg>\n";
    return std::move(d.out);
}
