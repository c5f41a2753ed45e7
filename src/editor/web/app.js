// The editor's page: it shows what the engine answers (the drawing, the diagnostics, the
// text, the settings and the I/O list) and turns clicks and keys into the engine's edit
// operations. Selection is an item's path ("R:B.B:I") or a rung's number ("R").
var App = (function () {
  var host = null;
  var state = null;        // the engine's last state
  var kinds = {};          // keyword: the kind's row
  var selected = null;
  var clipboard = null;    // {rung: bool, item}
  var savedText = null;    // the text as last loaded or saved
  var textTimer = null;
  var panelItem = null;    // the element the operand panel shows: {path, item}
  function $(id) { return document.getElementById(id); }

  function status(text, bad) {
    $("status").textContent = text;
    $("status").className = bad ? "error" : "";
  }

  function output(text) { $("output").textContent = text; }

  function stem() { return state.name.replace(/\.[^.]*$/, ""); }

  // ---- what the engine says

  function show(answer, keepText) {
    state = answer;
    View.render(state);
    Sim.invalidate();
    Online.relight();
    // The text view follows in the next frame: a long file's text takes longer to lay out
    // than the drawing, which is shown first.
    if (!keepText) {
      var text = state.text;
      requestAnimationFrame(function () { setTimeout(function () { showText(text); }, 0); });
    }
    $("file-name").textContent = state.name;
    $("file-name").classList.toggle("modified", state.text !== savedText);
    $("undo").disabled = !state.canUndo;
    $("redo").disabled = !state.canRedo;
    ["copy", "paste", "delete", "move-left", "move-right", "wrap", "unwrap", "add-rung", "delete-rung",
     "rung-up", "rung-down", "comment-rung"].forEach(function (id) { $(id).disabled = !state.editable; });
    document.querySelectorAll("#kinds button").forEach(function (b) { b.disabled = !state.editable; });
    diagnostics();
    header();
    ioList();
    if (selected !== null && !View.has(selected) && !isRung(selected)) selected = null;
    if (selected !== null && isRung(selected) && Number(selected) >= state.rungs) selected = null;
    View.select(selected);
    operands();
    if (!state.editable) status(state.whyNotEditable, true);
    if (!host.server) host.remember(state.name, state.text);
    document.body.setAttribute("data-status", "ready");
  }

  // The text view takes the new text by replacing only what differs, so a long file is not
  // laid out again whole.
  function showText(text) {
    var view = $("text"), old = view.value;
    if (old === text) return;
    var start = 0, end = 0;
    while (start < old.length && start < text.length && old.charCodeAt(start) === text.charCodeAt(start)) start++;
    while (end < old.length - start && end < text.length - start &&
           old.charCodeAt(old.length - 1 - end) === text.charCodeAt(text.length - 1 - end)) end++;
    view.setRangeText(text.slice(start, text.length - end), start, old.length - end, "preserve");
  }

  // Panels are made again only when what they show changed.
  var shown = {};
  function changed(what, value) {
    var text = JSON.stringify(value);
    if (shown[what] === text) return false;
    shown[what] = text;
    return true;
  }

  function diagnostics() {
    if (!changed("diagnostics", state.diagnostics)) return;
    var list = $("diagnostics");
    list.textContent = "";
    state.diagnostics.forEach(function (d) {
      var li = document.createElement("li");
      li.className = d.severity;
      li.textContent = d.line + ":" + d.column + ": " + d.severity + ": " + d.text + (d.lint ? " [-W" + d.lint + "]" : "");
      li.setAttribute("data-path", d.path);
      li.onclick = function () {
        if (d.path) select(d.path);
        else caretToLine(d.line);
      };
      list.appendChild(li);
    });
    $("diag-title").textContent = "Diagnostics: " + state.errors + " errors, " + state.warnings + " warnings";
  }

  function header() {
    var h = state.header, micro = $("set-micro");
    if (micro.options.length !== h.micros.length + 1) {
      micro.textContent = "";
      [""].concat(h.micros).forEach(function (name) {
        var o = document.createElement("option");
        o.value = name;
        o.textContent = name || "(none)";
        micro.appendChild(o);
      });
    }
    micro.value = h.micro;
    ["crystal", "baud", "cycle"].forEach(function (k) {
      if (document.activeElement !== $("set-" + k)) $("set-" + k).value = h[k];
    });
  }

  function ioList() {
    if (!changed("io", state.io)) return;
    var table = $("io");
    table.textContent = "";
    state.io.forEach(function (io) {
      var tr = document.createElement("div");
      tr.className = "row";
      [io.name, io.type].forEach(function (t) {
        var td = document.createElement("span");
        td.textContent = t;
        tr.appendChild(td);
      });
      var td = document.createElement("span");
      if (io.pins.length > 0 || io.pin) {
        var pick = document.createElement("select");
        pick.setAttribute("data-name", io.name);
        pick.title = "the pin of " + io.name;
        [{pin: 0, label: "no pin"}].concat(io.pins).forEach(function (p) {
          var o = document.createElement("option");
          o.value = p.pin;
          o.textContent = p.pin ? p.pin + " " + p.label : p.label;
          pick.appendChild(o);
        });
        pick.value = io.pin;
        pick.onchange = function () { edit({edit: "setPin", key: io.name, number: Number(pick.value)}); };
        td.appendChild(pick);
      } else {
        td.textContent = io.pin ? String(io.pin) : "";
      }
      tr.appendChild(td);
      table.appendChild(tr);
    });
  }

  // ---- the operand panel, made from the kind's row

  function operands() {
    var box = $("operands");
    if (selected === null || isRung(selected)) {
      panelItem = null;
      $("operands-title").textContent = selected === null ? "Element" : "Rung " + (Number(selected) + 1);
      box.innerHTML = selected === null ? "<p>Select an element.</p>" : "";
      if (selected !== null) rungPanel(box);
      return;
    }
    var answer = Engine.call({op: "item", at: selected});
    if (!answer.ok) {
      box.textContent = answer.error;
      return;
    }
    if (panelItem && panelItem.path === selected && box.contains(document.activeElement)) return;
    panelItem = {path: selected, item: answer.item};
    var item = answer.item, kind = kinds[item.kind];
    $("operands-title").textContent = item.kind + " at " + selected;
    box.textContent = "";
    if (!kind) {
      box.textContent = item.kind + " block";
      return;
    }
    var usage = document.createElement("div");
    usage.className = "usage";
    usage.textContent = answer.usage;
    box.appendChild(usage);
    kind.operands.forEach(function (role, k) {
      var label = document.createElement("label");
      label.htmlFor = "op-" + k;
      label.textContent = role.what + " ";
      var detail = document.createElement("span");
      detail.className = "role";
      detail.textContent = "(" + [role.form, role.value, role.use].filter(Boolean).join(", ") + ")";
      label.appendChild(detail);
      var input = document.createElement("input");
      input.id = "op-" + k;
      input.value = item.operands[k] || "";
      if (role.limits) input.title = role.limits;
      box.appendChild(label);
      box.appendChild(input);
      if (role.limits) {
        var limits = document.createElement("div");
        limits.className = "limits";
        limits.textContent = role.limits;
        box.appendChild(limits);
      }
    });
    if (kind.valuesSynopsis) field(box, "op-values", "values" + kind.valuesSynopsis, item.values.join(" "), false);
    if (item.kind === "COMMENT") field(box, "op-text", "text", item.text, true);
    var message = document.createElement("div");
    message.className = "message";
    message.id = "op-message";
    box.appendChild(message);
    ownDiagnostics(message, state.diagnostics.filter(function (d) { return d.path === selected; }));
    box.querySelectorAll("input, textarea").forEach(function (input) {
      input.addEventListener("input", validate);
      input.addEventListener("change", applyOperands);
      input.addEventListener("keydown", function (e) {
        if (e.key === "Enter" && input.tagName === "INPUT") {
          e.preventDefault();
          applyOperands();
        } else if (e.key === "Escape") {
          $("drawing").focus();
        }
      });
    });
  }

  function field(box, id, what, value, area) {
    var label = document.createElement("label");
    label.htmlFor = id;
    label.textContent = what;
    var input = document.createElement(area ? "textarea" : "input");
    input.id = id;
    input.value = value;
    box.appendChild(label);
    box.appendChild(input);
  }

  function ownDiagnostics(element, list) {
    element.className = "message " + (list.some(function (d) { return d.severity === "error"; }) ? "error" : "ok");
    element.textContent = list.map(function (d) { return d.severity + ": " + d.text; }).join("\n");
  }

  function panelFields() {
    var item = panelItem.item, kind = kinds[item.kind];
    var fields = {kind: item.kind, operands: kind.operands.map(function (r, k) { return $("op-" + k).value.trim(); }),
                  values: item.values, text: item.text};
    if ($("op-values")) fields.values = $("op-values").value.trim().split(/[\s,]+/).filter(Boolean).map(Number);
    if ($("op-text")) fields.text = $("op-text").value;
    return fields;
  }

  // As it is typed: what the reader, check and lint would say of the element.
  function validate() {
    if (!panelItem) return;
    var answer = Engine.call({op: "try", edit: "setOperands", at: panelItem.path, item: panelFields()});
    var message = $("op-message");
    if (!answer.valid) {
      message.className = "message error";
      message.textContent = answer.error;
    } else {
      ownDiagnostics(message, answer.diagnostics);
    }
  }

  function applyOperands() {
    if (!panelItem) return;
    var fields = panelFields();
    if (JSON.stringify(fields.operands) === JSON.stringify(panelItem.item.operands) &&
        JSON.stringify(fields.values) === JSON.stringify(panelItem.item.values) && fields.text === panelItem.item.text) return;
    var path = panelItem.path, focused = document.activeElement ? document.activeElement.id : "";
    panelItem = null;
    if (edit({edit: "setOperands", at: path, item: fields})) {
      if (focused && $(focused)) $(focused).focus({preventScroll: true});
    } else {
      validate();
    }
  }

  function rungPanel(box) {
    field(box, "rung-comment", "comment (an empty rung or a comment rung)", "", true);
    var set = document.createElement("button");
    set.id = "set-comment";
    set.textContent = "Set the comment";
    set.onclick = function () { edit({edit: "setComment", at: selected, text: $("rung-comment").value}); };
    box.appendChild(set);
    var item = Engine.call({op: "item", at: selected});
    if (item.ok && item.item.items.length === 1 && item.item.items[0].kind === "COMMENT")
      $("rung-comment").value = item.item.items[0].text;
  }

  // ---- edits

  function edit(request) {
    request.op = "edit";
    var answer = Engine.call(request);
    if (!answer.ok) {
      status(answer.error, true);
      return false;
    }
    if (answer.place !== undefined) selected = answer.place;
    show(answer);
    status("");
    return true;
  }

  function isRung(path) { return path !== null && String(path).indexOf(":") < 0; }

  function parts(path) {
    var p = path.split(":");
    return {rung: p[0], block: p[1], index: Number(p[2])};
  }

  function after(path) {
    var p = parts(path);
    return p.rung + ":" + p.block + ":" + (p.index + 1);
  }

  function rungSelected() {
    if (selected === null) return state.rungs - 1;
    return View.rungOf(selected);
  }

  // A new element of the kind, where the palette's choice says.
  function insert(keyword) {
    var kind = kinds[keyword];
    var item = {kind: keyword, operands: kind.operands.map(function (r) { return r.default; }),
                values: kind.values, text: kind.text};
    var where = $("insert-where").value;
    var ok;
    if (state.rungs === 0) {
      ok = edit({edit: "insertRung", at: "0"}) && edit({edit: "insert", at: "0::end", item: item});
    } else if (selected === null || isRung(selected) || where === "end") {
      ok = edit({edit: "insert", at: rungSelected() + "::end", item: item});
    } else if (where === "parallel") {
      ok = edit({edit: "parallel", at: selected, item: item});
    } else {
      ok = edit({edit: "insert", at: where === "before" ? selected : after(selected), item: item});
    }
    if (ok && $("op-0")) {
      $("op-0").focus();
      $("op-0").select();
    }
  }

  function remove(rung) {
    if (selected === null) return;
    if (rung || isRung(selected)) edit({edit: "deleteRung", at: String(View.rungOf(selected))});
    else edit({edit: "delete", at: selected});
  }

  function moveItem(delta) {
    if (selected !== null && !isRung(selected)) edit({edit: "move", at: selected, number: delta});
  }

  function moveRung(delta) {
    if (selected === null) return;
    var from = View.rungOf(selected), to = from + delta;
    if (edit({edit: "moveRung", at: String(from), number: to})) select(String(to));
  }

  function addRung(comment) {
    var at = String(state.rungs === 0 ? 0 : rungSelected() + 1);
    if (edit(comment ? {edit: "insertComment", at: at, text: "comment"} : {edit: "insertRung", at: at})) select(at);
  }

  function copy() {
    if (selected === null) return;
    var answer = Engine.call({op: "item", at: isRung(selected) ? selected : selected});
    if (!answer.ok) return status(answer.error, true);
    clipboard = {rung: isRung(selected), item: answer.item};
    status("copied " + (clipboard.rung ? "rung " + (Number(selected) + 1) : answer.item.kind));
  }

  function paste() {
    if (!clipboard) return status("nothing copied", true);
    if (clipboard.rung) {
      var at = state.rungs === 0 ? 0 : rungSelected() + 1;
      if (edit({edit: "insertRung", at: String(at), item: clipboard.item})) select(String(at));
    } else if (selected === null || isRung(selected)) {
      edit({edit: "insert", at: (state.rungs === 0 ? 0 : rungSelected()) + "::end", item: clipboard.item});
    } else {
      edit({edit: "insert", at: after(selected), item: clipboard.item});
    }
  }

  function undo(back) {
    var answer = Engine.call({op: back ? "undo" : "redo"});
    if (!answer.ok) return status(answer.error, true);
    show(answer);
    status(back ? "undone" : "redone");
  }

  function save() {
    var text = state.text;
    host.save(state.name, text).then(function (r) {
      if (!r.ok) return status(r.error, true);
      savedText = text;
      $("file-name").classList.toggle("modified", state.text !== savedText);
      status(r.message || "saved");
    }, function (e) { status("cannot save: " + e, true); });
  }

  function build(what) {
    output("building…");
    var go = state.text === savedText ? Promise.resolve({ok: true}) : host.save(state.name, state.text);
    go.then(function (r) {
      if (!r.ok) return status(r.error, true);
      savedText = state.text;
      $("file-name").classList.remove("modified");
      return host.build(what).then(function (b) {
        output(b.output || b.error || "");
        status(b.ok ? "built" : "the build failed", !b.ok);
      });
    });
  }

  // ---- selection

  function select(path) {
    selected = path;
    View.select(path, true);
    operands();
    if (document.activeElement !== $("text") && path !== null) {
      var line = state.lines.indexOf(String(path));
      if (line >= 0) caretToLine(line + 1, true);
    }
  }

  function caretToLine(line, quiet) {
    var text = $("text"), at = 0;
    for (var i = 1; i < line; i++) at = text.value.indexOf("\n", at) + 1;
    text.setSelectionRange(at, at);
    if (!quiet) text.focus();
  }

  function neighbour(delta) {
    var order = View.order();
    if (order.length === 0) return;
    var i = order.indexOf(selected);
    if (i < 0) {
      var rung = selected === null ? -1 : View.rungOf(selected);
      i = delta > 0 ? order.findIndex(function (p) { return View.rungOf(p) >= rung; }) - 1 : order.length;
      if (i < -1) i = -1;
    }
    select(order[Math.max(0, Math.min(order.length - 1, i + delta))]);
  }

  function rungStep(delta) {
    if (state.rungs === 0) return;
    var rung = selected === null ? (delta > 0 ? -1 : state.rungs) : View.rungOf(selected);
    var target = Math.max(0, Math.min(state.rungs - 1, rung + delta));
    var first = View.order().filter(function (p) { return View.rungOf(p) === target; })[0];
    select(first !== undefined ? first : String(target));
  }

  // ---- keys

  var keys = {
    "ArrowLeft": function () { neighbour(-1); }, "ArrowRight": function () { neighbour(1); },
    "ArrowUp": function () { rungStep(-1); }, "ArrowDown": function () { rungStep(1); },
    "Alt+ArrowLeft": function () { moveItem(-1); }, "Alt+ArrowRight": function () { moveItem(1); },
    "Alt+ArrowUp": function () { moveRung(-1); }, "Alt+ArrowDown": function () { moveRung(1); },
    "Delete": function () { remove(false); }, "Backspace": function () { remove(false); },
    "Shift+Delete": function () { remove(true); },
    "Ctrl+z": function () { undo(true); }, "Ctrl+Shift+Z": function () { undo(false); },
    "Ctrl+Shift+z": function () { undo(false); }, "Ctrl+y": function () { undo(false); },
    "Ctrl+s": save, "Ctrl+c": copy, "Ctrl+v": paste,
    "w": function () { if (selected !== null && !isRung(selected)) edit({edit: "wrap", at: selected, number: 1}); },
    "u": unwrap, "r": function () { addRung(false); }, "k": function () { addRung(true); },
    "c": function () { insert("CONTACTS"); }, "o": function () { insert("COIL"); },
    "Enter": function () { if ($("op-0")) $("op-0").focus(); },
    " ": function () { if (Sim.active()) Sim.step(); }
  };

  function unwrap() {
    if (selected === null || isRung(selected)) return;
    var p = parts(selected);
    if (p.block === "") return status("the element is in no block", true);
    var blocks = p.block.split(".");
    var last = blocks.pop();
    edit({edit: "unwrap", at: p.rung + ":" + blocks.join(".") + ":" + last});
  }

  function keyName(e) {
    // Shift is named with a key that has no capital (Delete) and with Ctrl (Ctrl+Shift+Z).
    var ctrl = e.ctrlKey || e.metaKey, shift = e.shiftKey && (e.key.length > 1 || ctrl);
    return (ctrl ? "Ctrl+" : "") + (e.altKey ? "Alt+" : "") + (shift ? "Shift+" : "") + e.key;
  }

  function onKey(e) {
    var name = keyName(e);
    var typing = /^(INPUT|TEXTAREA|SELECT)$/.test(e.target.tagName);
    if (name === "Ctrl+s") {
      e.preventDefault();
      return save();
    }
    if (typing) return;
    var action = keys[name];
    if (!action || (!state.editable && !/^Ctrl\+[zZy]|Arrow|^ $/.test(name))) return;
    e.preventDefault();
    action();
  }

  // ---- the text view

  function typed() {
    clearTimeout(textTimer);
    textTimer = setTimeout(function () {
      var answer = Engine.call({op: "setText", text: $("text").value});
      if (answer.ok) show(answer, true);
    }, 250);
  }

  function caretMoved() {
    var text = $("text");
    var line = text.value.slice(0, text.selectionStart).split("\n").length;
    var path = state.lines[line - 1];
    if (path && path !== selected) {
      selected = path;
      View.select(path);
      operands();
    }
  }

  // ---- start

  function load(project) {
    if (!project.ok) return status(project.error, true);
    savedText = project.text;
    selected = null;
    var answer = Engine.call({op: "load", name: project.name, text: project.text});
    if (project.text === "") savedText = answer.text;
    show(answer);
    $("test-name").value = stem() + "_test.csv";
    status("opened " + project.name);
    if (project.online) Online.init(host, project.online);
  }

  function palette() {
    var box = $("kinds");
    Engine.call({op: "kinds"}).kinds.forEach(function (k) {
      kinds[k.keyword] = k;
      var b = document.createElement("button");
      b.textContent = k.keyword;
      b.title = k.usage;
      b.setAttribute("data-kind", k.keyword);
      b.onclick = function () { insert(k.keyword); };
      box.appendChild(b);
    });
  }

  function wire() {
    $("save").onclick = save;
    $("undo").onclick = function () { undo(true); };
    $("redo").onclick = function () { undo(false); };
    $("copy").onclick = copy;
    $("paste").onclick = paste;
    $("delete").onclick = function () { remove(false); };
    $("move-left").onclick = function () { moveItem(-1); };
    $("move-right").onclick = function () { moveItem(1); };
    $("wrap").onclick = keys.w;
    $("unwrap").onclick = unwrap;
    $("add-rung").onclick = function () { addRung(false); };
    $("delete-rung").onclick = function () { remove(true); };
    $("rung-up").onclick = function () { moveRung(-1); };
    $("rung-down").onclick = function () { moveRung(1); };
    $("comment-rung").onclick = function () { addRung(true); };
    $("build-c").onclick = function () { build("c"); };
    $("build-pc").onclick = function () { build("pc"); };
    $("build-avr").onclick = function () { build("avr"); };
    $("set-micro").onchange = function () { edit({edit: "setHeader", key: "MICRO", text: $("set-micro").value}); };
    ["crystal", "baud", "cycle"].forEach(function (k) {
      $("set-" + k).onchange = function () { edit({edit: "setHeader", key: k.toUpperCase(), text: $("set-" + k).value.trim()}); };
    });
    $("text").addEventListener("input", typed);
    $("text").addEventListener("keyup", caretMoved);
    $("text").addEventListener("click", caretMoved);
    $("drawing").addEventListener("click", function (e) {
      var path = View.pathAt(e.target);
      if (path === null) return;
      $("drawing").focus();
      // Online, a click on an element with a variable forces or releases it, and selects it.
      if (Online.active() && !isRung(path) && Online.clicked(path)) return select(path);
      if (Sim.active() && !isRung(path)) {
        var item = Engine.call({op: "item", at: path});
        if (item.ok && Sim.clicked(item.item)) return;
      }
      select(path);
    });
    document.addEventListener("keydown", onKey);
    $("open").onclick = function () { $("open-file").click(); };
    $("open-file").onchange = function () {
      var file = $("open-file").files[0];
      if (file) file.text().then(function (text) { load({ok: true, name: file.name, text: text}); });
    };
    $("examples").onchange = function () {
      if ($("examples").value === "") return;
      load(Object.assign({ok: true}, host.example(Number($("examples").value))));
      $("examples").value = "";
    };
  }

  function start() {
    var playground = document.body.getAttribute("data-mode") === "playground";
    host = playground ? PlaygroundHost : ServerHost;
    document.querySelectorAll(playground ? ".server-only" : ".playground-only").forEach(function (e) {
      e.classList.add("hidden");
    });
    if (playground) {
      (window.VARNEL_EXAMPLES || []).forEach(function (e, i) {
        var o = document.createElement("option");
        o.value = i;
        o.textContent = e.name;
        $("examples").appendChild(o);
      });
    }
    View.init($("drawing"));
    Sim.init(host);
    wire();
    Engine.start().then(function () {
      var style = document.createElement("style");
      style.textContent = Engine.call({op: "style"}).css;
      document.head.appendChild(style);
      palette();
      return host.project();
    }).then(load).catch(function (e) {
      status("cannot start: " + e, true);
      document.body.setAttribute("data-status", "error: " + e);
    });
  }

  window.addEventListener("error", function (e) { document.body.setAttribute("data-status", "error: " + e.message); });
  document.addEventListener("DOMContentLoaded", start);
  return {select: select, output: output, stem: stem, state: function () { return state; },
          selected: function () { return selected; }};
})();
