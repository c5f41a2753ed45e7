// The live simulation: the engine's simulator run at real time (a cycle each 50 ms), 10 or
// 100 times as fast (20, 200 or 2 000 cycles a second), paused, stepped and reset; inputs
// toggled by clicking their contacts, variables forced and released; each frame lights the
// drawing, and the timing diagram is drawn again at most every 50 ms. Record and Expect keep
// a test that Save test writes as a stimulus for varnel test.
var Sim = (function () {
  var TICK_MS = 50;
  var timer = null, speed = 0, frame = null, lastTiming = 0;
  var host = null, checked = {};
  function $(id) { return document.getElementById(id); }

  function message(text, good) {
    $("sim-message").textContent = text || "";
    $("sim-message").style.color = good ? "#00753a" : "";
  }

  function ask(request) {
    var answer = Engine.call(request);
    if (!answer.ok) {
      message(answer.error);
      stop();
      return null;
    }
    if (answer.cycle !== undefined) {
      frame = answer;
      show();
    }
    return answer;
  }

  function signalsHtml() {
    var box = $("sim-signals");
    box.textContent = "";
    frame.signals.forEach(function (s) {
      var label = document.createElement("label");
      var check = document.createElement("input");
      check.type = "checkbox";
      check.className = "expect";
      check.value = s.name;
      check.checked = !!checked[s.name];
      check.addEventListener("change", function () { checked[s.name] = check.checked; });
      label.appendChild(check);
      label.appendChild(document.createTextNode(" " + s.name + " = " + s.value + (s.forced ? " (forced)" : "") + "  "));
      label.setAttribute("data-signal", s.name);
      box.appendChild(label);
    });
  }

  function show() {
    $("sim-cycle").textContent = "cycle " + frame.cycle;
    $("sim-record").textContent = frame.recording ? "Recording (" + frame.recorded + ")" : "Record";
    View.light(frame);
    signalsHtml();
    if (frame.faulted) {
      stop();
      message(frame.fault.line + ":" + frame.fault.column + ": error: " + frame.fault.message);
      if (frame.fault.path) App.select(frame.fault.path);
    }
  }

  function timing(now) {
    var t = performance.now();
    if (!now && t - lastTiming < TICK_MS) return;
    lastTiming = t;
    var answer = Engine.call({op: "timing"});
    $("timing").innerHTML = answer.ok ? answer.svg : "";
  }

  function stop() {
    if (timer) cancelAnimationFrame(timer);
    timer = null;
    speed = 0;
    ["sim-run", "sim-run10", "sim-run100"].forEach(function (id) { $(id).classList.remove("running"); });
  }

  // At each animation frame at least 50 ms after the last update, the run does the cycles
  // due since it started at its speed, so it keeps its rate however the frames fall, and
  // the drawing is updated at most every 50 ms.
  var started = 0, done = 0, drawn = 0;
  function tick(now) {
    if (!timer) return;
    timer = requestAnimationFrame(tick);
    if (now - drawn < TICK_MS) return;
    var due = Math.floor((now - started) * speed / TICK_MS) - done;
    if (due <= 0) return;
    drawn = now;
    due = Math.min(due, speed * 4);
    done += due;
    var answer = ask({op: "simStep", cycles: due});
    timing(false);
    if (!answer || answer.faulted) stop();
  }

  // The simulation takes the drawing: the online view's live values go off.
  function offline() {
    if (window.Online && Online.active()) Online.setActive(false);
  }

  function run(cycles, id) {
    offline();
    stop();
    if (!ask({op: "frame"})) return;
    message("");
    speed = cycles;
    started = performance.now();
    done = 0;
    drawn = started;
    $(id).classList.add("running");
    timer = requestAnimationFrame(tick);
  }

  function step() {
    offline();
    stop();
    if (ask({op: "simStep", cycles: 1})) timing(true);
  }

  function reset() {
    offline();
    stop();
    if (ask({op: "simReset"})) timing(true);
    message("");
  }

  function setVariable(op, name, value) {
    if (!frame && !ask({op: "frame"})) return;
    if (ask({op: op, name: name, value: value})) timing(true);
  }

  // A click on an element while the simulation runs: an input's contact toggles the input.
  function clicked(item) {
    if (!frame || !item || item.kind !== "CONTACTS") return false;
    var name = item.operands[0];
    var input = frame.inputs.filter(function (i) { return i.name === name; })[0];
    if (!input) return false;
    setVariable("simSet", name, input.value ? 0 : 1);
    return true;
  }

  function expect() {
    var names = Object.keys(checked).filter(function (n) { return checked[n]; });
    if (names.length === 0) {
      message("check the outputs to expect first");
      return;
    }
    if (ask({op: "simExpect", names: names})) message("expected " + names.join(", ") + " at cycle " + (frame.cycle - 1), true);
  }

  function saveTest() {
    var answer = Engine.call({op: "stimulus"});
    if (!answer.ok) return message(answer.error);
    var name = $("test-name").value || App.stem() + "_test.csv";
    host.saveTest(name, answer.csv).then(function (r) {
      if (!r.ok) return message(r.error);
      var verdict = r.passed === undefined ? "" : r.passed ? ": varnel test passes" : ": varnel test fails";
      message((r.message || "saved " + (r.path || name)) + verdict, r.passed !== false);
      App.output(r.output || "");
    });
  }

  // After a change of the program: the machine is built anew at the next request.
  // The drawing is new and unlit.
  function invalidate() {
    stop();
    frame = null;
    $("timing").textContent = "";
    $("sim-signals").textContent = "";
    $("sim-cycle").textContent = "cycle 0";
    $("sim-record").textContent = "Record";
  }

  function init(theHost) {
    host = theHost;
    $("sim-run").onclick = function () { run(1, "sim-run"); };
    $("sim-run10").onclick = function () { run(10, "sim-run10"); };
    $("sim-run100").onclick = function () { run(100, "sim-run100"); };
    $("sim-pause").onclick = stop;
    $("sim-step").onclick = step;
    $("sim-reset").onclick = reset;
    $("sim-record").onclick = function () {
      offline();
      if (!frame && !ask({op: "frame"})) return;
      if (ask({op: "simRecord", on: !frame.recording})) timing(true);
    };
    $("sim-expect").onclick = expect;
    $("sim-save-test").onclick = saveTest;
    // While online, Force and Release act on the controller.
    $("sim-force").onclick = function () {
      if (Online.active()) Online.write("force", $("force-name").value.trim(), Number($("force-value").value));
      else setVariable("simForce", $("force-name").value, $("force-value").value);
    };
    $("sim-release").onclick = function () {
      if (Online.active()) Online.write("release", $("force-name").value.trim(), 0);
      else setVariable("simRelease", $("force-name").value, 0);
    };
    $("timing-signals").onchange = function () {
      var names = $("timing-signals").value.split(/[\s,]+/).filter(Boolean);
      if (!frame && !ask({op: "frame"})) return;
      if (ask({op: "simSignals", names: names})) timing(true);
    };
  }

  return {init: init, clicked: clicked, invalidate: invalidate, step: step, pause: stop,
          active: function () { return frame !== null; }, frame: function () { return frame; },
          running: function () { return timer !== null; }};
})();
