// The drawing as the engine draws it (varnel draw's sheets, each element a group with its
// item's path in data-path): the selection, the diagnostics on their elements, and a
// simulated cycle's power and values, lit as varnel draw's run view lights them.
var View = (function () {
  var drawing = null;
  var byPath = {};      // data-path: the element's group
  var order = [];       // the elements' paths in drawing order
  var parts = null;     // what a frame lights, made at the first frame after a drawing

  // The engine sends the drawing whole, or only the rungs' sheets that changed since its
  // last answer (by their index among the drawing's pieces, the first being what stands
  // before the first sheet): an edit redraws its rungs alone.
  function place(state) {
    if (state.drawing !== undefined) {
      drawing.innerHTML = state.drawing;
      marks = new Map();
      return;
    }
    var divs = drawing.querySelectorAll("div.ladder > div.rung");
    Object.keys(state.sheets).forEach(function (i) {
      var div = divs[Number(i) - 1];
      div.querySelectorAll(".err, .warn").forEach(function (g) { marks.delete(g); });
      div.outerHTML = state.sheets[i];
    });
  }

  var lit = false;        // a frame lit the drawing since it was last made whole

  function unlight() {
    drawing.querySelectorAll(".on").forEach(function (e) { e.classList.remove("on"); });
    drawing.querySelectorAll("[data-v]").forEach(function (t) { t.textContent = ""; });
    drawing.querySelectorAll(".fault, .forced").forEach(function (e) { e.classList.remove("fault", "forced"); });
    lit = false;
  }

  // A controller's values, as the engine lit them (its "online" answer; null: unlit): the
  // symbols of the contacts and coils that conduct, the boxes' values, the forced elements.
  function lightOnline(answer) {
    if (lit) unlight();
    if (!answer) return;
    if (!parts) collect();
    lit = true;
    answer.lit.forEach(function (path) {
      if (byPath[path]) byPath[path].querySelectorAll(".sym").forEach(function (e) { e.classList.add("on"); });
    });
    parts.values.forEach(function (v) {
      var value = answer.values[v.key];
      if (value !== undefined) v.el.textContent = "= " + value;
    });
    answer.forced.forEach(function (path) { if (byPath[path]) byPath[path].classList.add("forced"); });
  }

  // The diagnostics' marks on their elements: only those that change are touched, so the
  // page's style is not recomputed for every element with a diagnostic at every edit.
  var marks = new Map();  // element: "err" or "warn"
  function mark(diagnostics) {
    var wanted = new Map();
    diagnostics.forEach(function (d) {
      var g = byPath[d.path];
      if (g && wanted.get(g) !== "err") wanted.set(g, d.severity === "error" ? "err" : "warn");
    });
    marks.forEach(function (cls, g) {
      if (wanted.get(g) !== cls) g.classList.remove(cls);
    });
    wanted.forEach(function (cls, g) {
      if (marks.get(g) !== cls) g.classList.add(cls);
    });
    marks = wanted;
  }

  function render(state) {
    if (lit) unlight();
    place(state);
    byPath = {};
    order = [];
    parts = null;
    drawing.querySelectorAll("g.el[data-path]").forEach(function (g) {
      var path = g.getAttribute("data-path");
      byPath[path] = g;
      order.push(path);
    });
    mark(state.diagnostics);
  }

  function rungOf(path) { return Number(String(path).split(":")[0]); }

  function select(path, scroll) {
    drawing.querySelectorAll(".sel").forEach(function (e) { e.classList.remove("sel"); });
    if (path === null || path === undefined) return;
    var g = byPath[path];
    var rung = drawing.querySelector("#rung-" + (rungOf(path) + 1));
    if (g) g.classList.add("sel");
    else if (rung) rung.classList.add("sel");
    var target = g || rung;
    if (scroll && target && target.scrollIntoView) target.scrollIntoView({block: "nearest", inline: "nearest"});
  }

  function nodes(text) { return text ? text.split(" ").map(Number) : []; }

  function collect() {
    parts = {wires: [], pieces: [], values: []};
    drawing.querySelectorAll("[data-p]").forEach(function (w) {
      parts.wires.push({el: w, nodes: nodes(w.getAttribute("data-p"))});
    });
    drawing.querySelectorAll("g.el[data-n]").forEach(function (g) {
      var input = nodes(g.getAttribute("data-i")), output = [Number(g.getAttribute("data-n"))];
      g.querySelectorAll(".wi").forEach(function (p) { parts.pieces.push({el: p, nodes: input}); });
      g.querySelectorAll(".wo,.sym,.box").forEach(function (p) { parts.pieces.push({el: p, nodes: output}); });
    });
    drawing.querySelectorAll("[data-v]").forEach(function (t) {
      parts.values.push({el: t, key: t.getAttribute("data-v")});
    });
  }

  // Node n is a leaf's output (n >= 0) or a rung's left power (RungNode: -1 - rung), kept
  // after the leaves, four to a hexadecimal digit.
  function powered(frame, list) {
    for (var k = 0; k < list.length; k++) {
      var n = list[k] >= 0 ? list[k] : frame.leaves - 1 - list[k];
      if ((parseInt(frame.power.charAt(n >> 2), 16) >> (n & 3)) & 1) return true;
    }
    return false;
  }

  function light(frame) {
    if (!parts) collect();
    lit = true;
    var running = frame && frame.cycle > 0;
    parts.wires.concat(parts.pieces).forEach(function (p) {
      p.el.classList.toggle("on", running && powered(frame, p.nodes));
    });
    parts.values.forEach(function (v) {
      var value = frame ? frame.values[v.key] : undefined;
      v.el.textContent = running && value !== undefined ? "= " + value : "";
    });
    drawing.querySelectorAll(".fault").forEach(function (e) { e.classList.remove("fault"); });
    if (frame && frame.faulted && byPath[frame.fault.path]) byPath[frame.fault.path].classList.add("fault");
  }

  // The path of what a click landed on: an element, or the rung whose sheet it is.
  function pathAt(target) {
    var g = target.closest ? target.closest("g.el[data-path]") : null;
    if (g) return g.getAttribute("data-path");
    var rung = target.closest ? target.closest("div.rung") : null;
    return rung ? String(Number(rung.id.replace("rung-", "")) - 1) : null;
  }

  return {
    init: function (element) { drawing = element; },
    render: render, select: select, light: light, lightOnline: lightOnline, pathAt: pathAt, rungOf: rungOf,
    order: function () { return order; },
    has: function (path) { return byPath.hasOwnProperty(path); }
  };
})();
