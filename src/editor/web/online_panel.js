// The online view of varnel edit --connect: the running controller's values, polled through
// the server every 200 ms, lit on the drawing as the engine says (contacts by their
// variables, coils, boxes' values, forced elements marked), and a timing diagram of its
// inputs and outputs (or the chosen signals) at the scans the polls saw. A click on a contact or coil
// forces its variable to the other value, or releases it when it is forced; a click on a box
// puts its variable in the simulation bar's Force field, whose Force and Release then act on
// the controller. Running the simulation turns the live values off; the check box turns them
// on again.
var Online = (function () {
  var POLL_MS = 200, RETRY_MS = 1000;
  var host = null, address = "", on = false, timer = null;
  var values = null;  // the last poll's answer, relit after every edit
  var shown = null;   // the engine's answer for it: lit paths, values, forced paths, names
  function $(id) { return document.getElementById(id); }

  function relight() {
    if (!on) return;
    shown = values && values.ok ? Engine.call({op: "online", values: values.values, forced: values.forced,
                                               scan: values.scan, signals: values.signals}) : null;
    View.lightOnline(shown && shown.ok ? shown : null);
    var timing = Engine.call({op: "onlineTiming"});
    $("timing").innerHTML = timing.ok ? timing.svg : "";
  }

  function showPoll(answer) {
    values = answer;
    $("online-box").classList.toggle("connected", answer.ok);
    if (answer.ok) {
      $("online-state").textContent = "scan " + answer.scan + ", " + answer.overruns + " overruns, " +
        answer.forcedCount + " forced, program " + answer.identity;
      $("online-warning").textContent = answer.warning;
    } else {
      $("online-state").textContent = "";
      $("online-warning").textContent = answer.error;
    }
    relight();
  }

  // One request at a time: a poll asked for while one is on its way follows it at once.
  var pending = false, again = false;
  function poll() {
    if (timer) clearTimeout(timer);
    timer = null;
    if (!on) return;
    if (pending) {
      again = true;
      return;
    }
    pending = true;
    var done = function (answer) {
      pending = false;
      if (!on) return;
      showPoll(answer);
      if (again) {
        again = false;
        poll();
      } else {
        timer = setTimeout(poll, answer.ok ? POLL_MS : RETRY_MS);
      }
    };
    host.online().then(done, function (e) { done({ok: false, error: "the server does not answer: " + e}); });
  }

  function setActive(active) {
    if (active === on) return;
    on = active;
    $("online-on").checked = active;
    if (timer) clearTimeout(timer);
    timer = null;
    if (active) {
      Sim.pause();
      poll();
    } else {
      values = null;
      shown = null;
      View.lightOnline(null);
      $("timing").textContent = "";
      $("online-box").classList.remove("connected");
      $("online-state").textContent = "live values off";
    }
  }

  // A write on the controller, then a poll at once so that the drawing shows what it did.
  function write(what, name, value) {
    return host.onlineWrite(what, {name: name, value: value}).then(function (r) {
      $("status").textContent = r.ok ? what + " " + name + (what === "force" ? " = " + value : "") : r.error;
      $("status").className = r.ok ? "" : "error";
      poll();
      return r;
    });
  }

  function clicked(path) {
    if (!on || !shown || !shown.ok) return false;
    var target = shown.names[path];
    if (!target) return false;
    if (!target.bit) {
      $("force-name").value = target.name;
      $("force-value").value = String(target.value);
      $("force-value").focus();
      $("force-value").select();
      return true;
    }
    if (shown.forced.indexOf(path) >= 0) write("release", target.name, 0);
    else write("force", target.name, target.value ? 0 : 1);
    return true;
  }

  function init(theHost, online) {
    host = theHost;
    address = online || "";
    if (!address) return;
    $("online-box").classList.remove("hidden");
    $("online-address").textContent = address;
    $("online-on").onchange = function () { setActive($("online-on").checked); };
    $("online-release-all").onclick = function () { write("release", "all", 0); };
    setActive(true);
  }

  return {init: init, relight: relight, clicked: clicked, write: write, setActive: setActive,
          active: function () { return on; }};
})();
