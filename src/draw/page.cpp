// The HTML page of `varnel draw`. It is written as XHTML that HTML parsers read unchanged:
// every element closed, only the XML entities, the script inside a commented CDATA section.
// The script checks that every rung was drawn and writes what it found into the body's
// data-status attribute (the browser test reads it), and runs the run view when the page
// holds one: the power and the values of the chosen cycle, moved with a slider, buttons or
// the arrow keys, and the timing diagram's cursor. Its Content-Security-Policy allows nothing
// from outside the page: only its own style and script run, and nothing is fetched.
#include "draw/page.h"

#include "draw/markup.h"
#include "draw/svg.h"

namespace {

// Everything is denied first, then style and script are allowed inline, since the page carries
// both in its own text with no nonce or hash. A policy in a meta element governs what is parsed
// after it, so it has to precede the style and the script.
const char *PagePolicy =
    "<meta http-equiv=\"Content-Security-Policy\" "
    "content=\"default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'\"/>\n";

// The content-visibility rule lets a browser skip rendering rungs that are off screen. It relies
// on the contain-intrinsic-size that WriteLadderSheets gives each rung, without which skipped
// rungs would lose their height and the page would shift while scrolling.
const char *PageStyle =
    "body{margin:0;font-family:sans-serif;color:#111;background:#fafafa}"
    "header{padding:10px 16px;background:#fff;border-bottom:1px solid #ccc}"
    "h1{font-size:18px;margin:0 0 6px 0;font-family:monospace}"
    "nav{font-size:13px;line-height:1.8}nav a{display:inline-block;min-width:22px;margin-right:4px;"
    "text-align:center;border:1px solid #ccc;border-radius:3px;text-decoration:none;color:#035}"
    "nav a:hover{background:#e8f0f8}"
    "#run{margin-top:6px;font-size:14px}#run button{font-size:14px;min-width:32px}"
    "#run input{vertical-align:middle;width:320px}"
    ".sheet{overflow:auto;padding:8px 0}.sheet svg{display:block}"
    ".ladder{background:#fff;padding:16px 0}div.rung{content-visibility:auto}.none{margin:16px}";

// The page's script; VARNEL_RUN, when the page defines it, holds the run view's data.
const char *PageScript = R"JS(
(function () {
  "use strict";
  var body = document.body;
  function report(text) { body.setAttribute("data-status", text); }
  window.addEventListener("error", function (e) { report("error: " + e.message); });
  // A rung is drawn when its sheet has a size and holds its shapes; the first rung is also
  // measured as drawn (the others may wait, unrendered, until they are scrolled to).
  var ladder = document.querySelector("div.ladder");
  var rungs = ladder ? ladder.querySelectorAll("div.rung") : [];
  var drawn = 0;
  for (var i = 0; i < rungs.length; i++) {
    var rect = rungs[i].getBoundingClientRect();
    if (rect.width > 0 && rect.height > 0 && rungs[i].querySelector("svg path, svg text")) drawn++;
  }
  if (rungs.length > 0) {
    var box = rungs[0].querySelector("svg").getBBox();
    if (!(box.width > 0 && box.height > 0)) drawn = 0;
  }
  var elements = ladder ? ladder.querySelectorAll("g.el").length : 0;
  var run = window.VARNEL_RUN;
  var shown = run ? startRun(run) : "";
  report((ladder && drawn === rungs.length ? "drawn" : "not drawn") + " rungs=" + rungs.length +
         " drawn=" + drawn + " elements=" + elements + shown);

  function nodes(text) {
    return text ? text.split(" ").map(Number) : [];
  }

  function startRun(run) {
    var wires = [], parts = [], values = [];
    ladder.querySelectorAll("[data-p]").forEach(function (w) {
      wires.push({el: w, nodes: nodes(w.getAttribute("data-p"))});
    });
    ladder.querySelectorAll("g.el[data-n]").forEach(function (g) {
      var input = nodes(g.getAttribute("data-i")), output = [Number(g.getAttribute("data-n"))];
      g.querySelectorAll(".wi").forEach(function (p) { parts.push({el: p, nodes: input}); });
      g.querySelectorAll(".wo,.sym,.box").forEach(function (p) { parts.push({el: p, nodes: output}); });
    });
    ladder.querySelectorAll("[data-v]").forEach(function (t) {
      values.push({el: t, series: run.values[t.getAttribute("data-v")]});
    });
    var slider = document.getElementById("cycle");
    var label = document.getElementById("cycle-label");
    var cursor = document.getElementById("cursor");
    var index = Math.max(0, run.cycles.indexOf(run.first));

    function powered(bits, list) {
      for (var k = 0; k < list.length; k++) {
        var n = list[k] >= 0 ? list[k] : run.leaves - 1 - list[k];
        if ((parseInt(bits.charAt(n >> 2), 16) >> (n & 3)) & 1) return true;
      }
      return false;
    }
    function show(k) {
      index = Math.max(0, Math.min(run.cycles.length - 1, k));
      var bits = run.power[index];
      wires.concat(parts).forEach(function (p) { p.el.classList.toggle("on", powered(bits, p.nodes)); });
      values.forEach(function (v) {
        v.el.textContent = v.series ? "= " + v.series[index] : "";
      });
      slider.value = String(index);
      var cycle = run.cycles[index];
      label.textContent = "cycle " + cycle + " of " + run.cycles[0] + "\u2013" +
        run.cycles[run.cycles.length - 1] + ", t = " + (cycle * run.seconds).toFixed(2) + " s";
      if (cursor) {
        var x = Number(cursor.getAttribute("data-x0")) +
          (cycle - run.cycles[0]) * Number(cursor.getAttribute("data-dx"));
        cursor.setAttribute("x1", String(x));
        cursor.setAttribute("x2", String(x));
      }
    }
    slider.max = String(run.cycles.length - 1);
    slider.addEventListener("input", function () { show(Number(slider.value)); });
    document.getElementById("prev").addEventListener("click", function () { show(index - 1); });
    document.getElementById("next").addEventListener("click", function () { show(index + 1); });
    document.addEventListener("keydown", function (e) {
      if (e.target === slider) return;
      if (e.key === "ArrowLeft") show(index - 1);
      if (e.key === "ArrowRight") show(index + 1);
    });
    show(index);
    return " cycle=" + run.cycles[index] + " lit=" + ladder.querySelectorAll(".on").length;
  }
})();
)JS";

// A link's target, such as #rung-3, is the id WriteLadderSheets builds from the same rung number,
// so the two spellings have to change together.
std::string RungIndex(const LadderLayout &layout) {
    std::string out = "<nav>Rungs: ";
    for (const RungLayout &r : layout.rungs) {
        std::string n = std::to_string(r.number);
        out += "<a href=\"#rung-" + n + "\">" + n + "</a>";
    }
    if (layout.rungs.empty()) out += "none";
    return out + "</nav>\n";
}

// The script finds these elements by their ids. The slider holds a position in the run's list of
// cycles, not a cycle number: for the cycles 100 to 149 the script raises max from 0 to 49, and
// position 5 shows cycle 105.
std::string RunControls() {
    return "<div id=\"run\"><button id=\"prev\" type=\"button\" title=\"previous cycle (left arrow)\">"
           "\xE2\x97\x80</button> <input id=\"cycle\" type=\"range\" min=\"0\" max=\"0\" value=\"0\"/> "
           "<button id=\"next\" type=\"button\" title=\"next cycle (right arrow)\">\xE2\x96\xB6</button> "
           "<span id=\"cycle-label\"></span></div>\n";
}

}  // namespace

void WriteLadderPage(TextOut &out, const PageContent &content) {
    SvgOptions options;
    // One flag decides the controls, the drawing's data attributes and the VARNEL_RUN assignment.
    // They belong together: once VARNEL_RUN is defined, the script uses the slider and buttons
    // without checking that they exist.
    options.runData = !content.runJson.empty();
    options.unexercised = content.unexercised;
    std::string title = XmlEscape(content.title);
    Put(out, "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>\n"
             "<meta charset=\"utf-8\"/>\n");
    Put(out, PagePolicy);
    // The status stays "loading" until the script reports, which tells a script that never ran
    // from one that found something not drawn.
    Put(out, "<title>" + title + " \xE2\x80\x94 ladder</title>\n<style>" + PageStyle + DrawingStyle() +
             "</style>\n</head>\n<body data-status=\"loading\">\n<header>\n<h1>" + title + "</h1>\n" +
             RungIndex(*content.layout));
    if (options.runData) Put(out, RunControls());
    Put(out, "</header>\n<div class=\"sheet\">\n");
    WriteLadderSheets(out, *content.layout, options);
    Put(out, "</div>\n");
    if (!content.runNote.empty()) Put(out, "<p id=\"run-window\">" + XmlEscape(content.runNote) + "</p>\n");
    if (!content.timingSvg.empty()) {
        Put(out, "<div class=\"sheet\">\n");
        // The diagram is markup already and goes in as it is; escaping it like the note would show
        // its tags as text.
        Put(out, content.timingSvg);
        Put(out, "</div>\n");
    }
    // The CDATA section lets an XML parser accept the script's less-than signs and ampersands
    // unescaped, while the slashes hide its markers from the script engine.
    Put(out, "<script>//<![CDATA[\n");
    if (options.runData) {
        Put(out, "window.VARNEL_RUN = ");
        // The script reads a cycle's power as hex digits, four nodes to a digit with the lowest
        // node in the low bit, and negative nodes follow the leaves. With 10 leaves, node -1
        // becomes index 10, which is bit 2 of digit 2.
        Put(out, content.runJson);
        // The semicolon is needed: PageScript opens with a parenthesis, and without it the data
        // and the function would parse as one call expression.
        Put(out, ";\n");
    }
    Put(out, PageScript);
    Put(out, "//]]></script>\n</body>\n</html>\n");
}

std::string LadderPage(const PageContent &content) {
    TextOut out;
    WriteLadderPage(out, content);
    FlushText(out);
    // The text is a member, so a plain return would copy the whole page; the move avoids that.
    // FlushText has to come first so that the text is complete.
    return std::move(out.text);
}
