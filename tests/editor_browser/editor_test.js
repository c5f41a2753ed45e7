// The editor's browser tests: varnel edit and the playground in Debian's chromium, driven by
// puppeteer-core as a user would drive them, with clicks and keys. The motor latch is built
// from an empty file and saved (the file equals a golden written by hand), an invalid delay
// shows its diagnostic on its element, the simulation lights Ymotor when Xstart is toggled,
// a recorded test equals its golden and varnel test passes it, undo goes back to the empty
// file, the server refuses requests without its token or with a foreign Host header and a
// save over a file changed on disk, and the playground does the same from file://. The online
// view (--connect) shows a PC kit's program running with --modbus-tcp, forces and releases
// its inputs by clicks, and varnel monitor sees the same on the controller. No page may log
// an error.
//
// VARNEL names the varnel program, PLAYGROUND the built playground folder.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const http = require("node:http");
const net = require("node:net");
const {execFileSync, spawn} = require("node:child_process");
const puppeteer = require("puppeteer-core");

const VARNEL = process.env.VARNEL;
const PLAYGROUND = process.env.PLAYGROUND;
const GOLDEN = path.join(__dirname, "golden");
const work = fs.mkdtempSync(path.join(os.tmpdir(), "varnel-editor-"));
const problems = [];  // every console error and page error of every page
const servers = [];   // every varnel edit started, stopped at the end whatever happened

function launch() {
  const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--user-data-dir=" + path.join(work, "profile")];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  return puppeteer.launch({executablePath: process.env.CHROMIUM || "/usr/bin/chromium", headless: true, args: args,
                           ignoreDefaultArgs: ["--headless=new"]});
}

// varnel edit on the project, until its URL is printed.
function serve(project, extra) {
  return new Promise((resolve, reject) => {
    const child = spawn(VARNEL, ["edit", project].concat(extra || []), {stdio: ["ignore", "pipe", "pipe"]});
    servers.push(child);
    let out = "";
    child.stdout.on("data", (d) => {
      out += d;
      const m = /http:\/\/127\.0\.0\.1:(\d+)\/([0-9a-f]+)\//.exec(out);
      if (m) resolve({child: child, url: m[0], port: Number(m[1]), token: m[2]});
    });
    child.stderr.on("data", (d) => { out += d; });
    child.on("exit", (code) => reject(new Error("varnel edit ended with " + code + ": " + out)));
  });
}

function stop(server) {
  return new Promise((resolve) => {
    server.child.removeAllListeners("exit");
    server.child.on("exit", (code, signal) => resolve({code: code, signal: signal}));
    server.child.kill("SIGINT");
  });
}

async function open(browser, url) {
  const page = await browser.newPage();
  await page.setViewport({width: 1500, height: 1000});
  page.on("console", (m) => { if (m.type() === "error") problems.push(url + ": console: " + m.text()); });
  page.on("pageerror", (e) => problems.push(url + ": " + e.message));
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.status !== "loading", {timeout: 30000});
  assert.strictEqual(await page.evaluate(() => document.body.dataset.status), "ready");
  return page;
}

// The text view, once it has followed the drawing (it takes the new text a frame later).
async function text(page) {
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0))));
  return page.$eval("#text", (t) => t.value);
}

// Types into an operand field, replacing what it holds; Enter applies it.
async function operand(page, k, value) {
  await page.$eval("#op-" + k, (e) => { e.focus(); e.select(); });
  await page.keyboard.type(value);
  await page.keyboard.press("Enter");
}

// The motor latch from an empty file: a rung, the start contact, the seal-in contact parallel
// to it, the stop and overload contacts normally closed, the coil (its shortcut key), the
// chip from the settings and one pin from the I/O list.
async function buildMotorLatch(page) {
  await page.click("#add-rung");
  await page.select("#insert-where", "end");
  await page.click('#kinds button[data-kind="CONTACTS"]');
  await operand(page, 0, "Xstart");
  await page.select("#insert-where", "parallel");
  await page.click('g.el[data-path="0::0"]');
  await page.click('#kinds button[data-kind="CONTACTS"]');
  await operand(page, 0, "Ymotor");
  await page.select("#insert-where", "end");
  for (const name of ["Xstop", "Xoverload"]) {
    await page.click('#kinds button[data-kind="CONTACTS"]');
    await operand(page, 0, name);
    await operand(page, 1, "1");
  }
  await page.focus("#drawing");
  await page.keyboard.press("o");
  await operand(page, 0, "Ymotor");
  await page.select("#set-micro", "Atmel AVR ATmega16 40-PDIP");
  await page.select('#io select[data-name="Xstart"]', "1");
}

// The timing diagram's lanes, by their labels' full names.
function lanes(page) {
  return page.$$eval("#timing text.tl title", (l) => l.map((t) => t.textContent));
}

// Each lane's level at each cycle it shows: 1 where its line runs above the lane's middle
// (its label's height).
function levels(page) {
  return page.$eval("#timing svg", (svg) => {
    const labels = [...svg.querySelectorAll("text.tl")].filter((t) => t.querySelector("title"));
    return [...svg.querySelectorAll("path.sig")].map((p, i) => {
      const middle = Number(labels[i].getAttribute("y")) - 4;
      const ys = [...p.getAttribute("d").matchAll(/(?:M[\d.]+ |V)([\d.]+)/g)].map((m) => Number(m[1]));
      return ys.map((y) => (y < middle ? 1 : 0));
    });
  });
}

// A test recorded by clicking, with two expectations, and saved: Xstart pressed for two
// cycles (Ymotor expected on), then let go and Xstop pressed (Ymotor expected off).
async function recordTest(page) {
  await page.click("#sim-record");
  await page.click('g.el[data-path="0:0:0"]');
  await page.click("#sim-step");
  await page.click("#sim-step");
  await page.click('#sim-signals label[data-signal="Ymotor"] input');
  await page.click("#sim-expect");
  await page.click('g.el[data-path="0:0:0"]');
  await page.click('g.el[data-path="0::1"]');
  await page.click("#sim-step");
  await page.click("#sim-expect");
  await page.$eval("#test-name", (e) => { e.value = "motor_test.csv"; });
  await page.click("#sim-save-test");
}

// Ctrl+Z until there is nothing to undo: the empty file.
async function undoAll(page) {
  await page.focus("#drawing");
  for (let i = 0; i < 40 && !(await page.$eval("#undo", (b) => b.disabled)); i++) {
    await page.keyboard.down("Control");
    await page.keyboard.press("z");
    await page.keyboard.up("Control");
  }
  assert.strictEqual(await text(page), "PROGRAM\n");
  assert.strictEqual(await page.$$eval("g.el", (l) => l.length), 0);
}

const DELAY = "PROGRAM\nRUNG\n    CONTACTS Xa 0\n    TON Tdelay 100000\n    COIL Yb 0 0 0\nEND\n";

// On DELAY: a delay too short typed into the timer's panel. Check's message comes as it is
// typed; applied, it stands on the timer and in the list, whose click selects the timer.
async function invalidDelay(page) {
  await page.click('g.el[data-path="0::1"]');
  await page.$eval("#op-1", (e) => { e.focus(); e.select(); });
  await page.keyboard.type("20000");
  assert.match(await page.$eval("#op-message", (e) => e.textContent), /delay of timer 'Tdelay' is 20000 microseconds/);
  await page.keyboard.press("Enter");
  assert.ok(await page.$('g.el.err[data-path="0::1"]'), "the diagnostic is on the timer");
  const item = await page.$eval("#diagnostics li.error", (e) => ({text: e.textContent, path: e.dataset.path}));
  assert.match(item.text, /^4:16: error: delay of timer 'Tdelay' is 20000 microseconds/);
  assert.strictEqual(item.path, "0::1");
  await page.click('g.el[data-path="0::0"]');
  await page.click("#diagnostics li.error");
  assert.ok(await page.$('g.el.sel[data-path="0::1"]'), "a click on the diagnostic selects the timer");
}

// Downloads of the page go into the folder; the file of that name there, once it is whole.
async function downloads(page, folder) {
  const session = await page.createCDPSession();
  await session.send("Browser.setDownloadBehavior", {behavior: "allow", downloadPath: folder});
  return async (name) => {
    const file = path.join(folder, name);
    for (let i = 0; i < 100 && !fs.existsSync(file); i++) await new Promise((done) => setTimeout(done, 50));
    return fs.readFileSync(file, "utf8");
  };
}

// A port free on 127.0.0.1 now.
function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.on("error", reject);
    probe.listen(0, "127.0.0.1", () => {
      const port = probe.address().port;
      probe.close(() => resolve(port));
    });
  });
}

// Until a server listens on the port of 127.0.0.1 (at most 5 s).
async function listening(port) {
  for (let i = 0; i < 250; i++) {
    const up = await new Promise((resolve) => {
      const socket = net.connect(port, "127.0.0.1", () => { socket.end(); resolve(true); });
      socket.on("error", () => resolve(false));
    });
    if (up) return;
    await new Promise((done) => setTimeout(done, 20));
  }
  throw new Error("nothing listens on port " + port);
}

function request(port, pathName, host) {
  return new Promise((resolve, reject) => {
    const req = http.request({host: "127.0.0.1", port: port, path: pathName, headers: {Host: host}}, (res) => {
      let body = "";
      res.on("data", (d) => { body += d; });
      res.on("end", () => resolve({status: res.statusCode, headers: res.headers, body: body}));
    });
    req.on("error", reject);
    req.end();
  });
}

test("the editor", async (t) => {
  const browser = await launch();
  t.after(() => {
    for (const child of servers) if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
    return browser.close();
  });

  await t.test("varnel edit: the motor latch from an empty file, simulated, recorded and undone", async () => {
    const project = path.join(work, "motor.ld");
    fs.writeFileSync(project, "");
    const server = await serve(project);
    const page = await open(browser, server.url);
    assert.strictEqual(await text(page), "PROGRAM\n");

    await buildMotorLatch(page);
    const golden = fs.readFileSync(path.join(GOLDEN, "motor_latch_built.ld"), "utf8");
    assert.strictEqual(await text(page), golden);
    await page.focus("#drawing");
    await page.keyboard.down("Control");
    await page.keyboard.press("s");
    await page.keyboard.up("Control");
    await page.waitForFunction(() => /^saved/.test(document.getElementById("status").textContent));
    assert.strictEqual(fs.readFileSync(project, "utf8"), golden);
    assert.strictEqual(await page.$$eval("#diagnostics li.error", (l) => l.length), 0);

    // Build C runs varnel_compiler into motor.build/ and shows its output.
    await page.click("#build-c");
    await page.waitForFunction(() => /^(done|failed)/m.test(document.getElementById("output").textContent), {timeout: 60000});
    assert.match(await page.$eval("#output", (e) => e.textContent), /^done$/m);
    assert.match(fs.readFileSync(path.join(work, "motor.build/c/motor.c"), "utf8"), /PlcCycle/);
    // The PC kit builds; the AVR kit refuses inputs without pins, and the page shows why.
    const built = async (button) => {
      await page.$eval("#output", (e) => { e.textContent = ""; });
      await page.click(button);
      await page.waitForFunction(() => /^(done|failed)/m.test(document.getElementById("output").textContent), {timeout: 240000});
      return page.$eval("#output", (e) => e.textContent);
    };
    assert.match(await built("#build-pc"), /^done$/m);
    assert.ok(fs.existsSync(path.join(work, "motor.build/pc/build/motor")), "the PC kit's program");
    const avr = await built("#build-avr");
    assert.match(avr, /error: the input Xstop has no pin/);
    assert.match(avr, /^failed with status 2$/m);

    // Toggling Xstart lights the coil and the timing diagram's Ymotor lane.
    await page.click("#sim-step");
    await page.click('g.el[data-path="0:0:0"]');
    await page.click("#sim-step");
    assert.ok(await page.$('g.el[data-path="0::3"] .sym.on'), "the coil Ymotor is lit");
    const timing = await page.$eval("#timing", (e) => e.innerHTML);
    assert.match(timing, /Ymotor/);
    assert.ok(await page.$('#sim-signals label[data-signal="Ymotor"]'));
    assert.match(await page.$eval('#sim-signals label[data-signal="Ymotor"]', (e) => e.textContent), /Ymotor = 1/);
    assert.deepStrictEqual(await lanes(page), ["Xstart", "Xoverload", "Xstop", "Ymotor"]);
    // The diagram's signals chosen: those named, in their order; the diagram starts again.
    await page.click("#timing-signals");
    await page.keyboard.type("Ymotor, Xstart");
    await page.keyboard.press("Enter");
    await page.click("#sim-step");
    await page.click('g.el[data-path="0:0:0"]');
    await page.click("#sim-step");
    assert.deepStrictEqual(await lanes(page), ["Ymotor", "Xstart"]);
    assert.deepStrictEqual(await page.$$eval("#sim-signals label", (l) => l.map((e) => e.dataset.signal)), ["Ymotor", "Xstart"]);
    // Ymotor's lane is high, then Xstart's falls (the input toggled back to 0).
    assert.deepStrictEqual(await levels(page), [[1, 1], [1, 0]]);

    // A test recorded by clicking, with two expectations.
    await recordTest(page);
    await page.waitForFunction(() => /varnel test/.test(document.getElementById("sim-message").textContent));
    assert.match(await page.$eval("#sim-message", (e) => e.textContent), /varnel test passes/);
    const csv = fs.readFileSync(path.join(work, "motor_test.csv"), "utf8");
    assert.strictEqual(csv, fs.readFileSync(path.join(GOLDEN, "motor_test.csv"), "utf8"));

    await undoAll(page);

    // A file changed on disk since it was saved is not saved over.
    fs.writeFileSync(project, golden + "RUNG\nEND\n");
    await page.click("#save");
    await page.waitForFunction(() => /changed on disk/.test(document.getElementById("status").textContent));
    assert.strictEqual(fs.readFileSync(project, "utf8"), golden + "RUNG\nEND\n");
    await page.close();

    // The server answers only with its token and its own Host header.
    const host = "127.0.0.1:" + server.port;
    assert.strictEqual((await request(server.port, "/", host)).status, 403);
    assert.strictEqual((await request(server.port, "/" + "0".repeat(32) + "/", host)).status, 403);
    assert.strictEqual((await request(server.port, "/" + server.token + "/api/project", "evil.example:" + server.port)).status, 403);
    const ok = await request(server.port, "/" + server.token + "/", host);
    assert.strictEqual(ok.status, 200);
    assert.match(ok.headers["content-security-policy"], /default-src 'none'/);
    assert.strictEqual((await request(server.port, "/" + server.token + "/api/project", "localhost:" + server.port)).status, 200);
    const ended = await stop(server);
    assert.strictEqual(ended.code, 0);
  });

  await t.test("varnel edit: an invalid delay, and a file the reader refuses", async () => {
    const project = path.join(work, "delay.ld");
    fs.writeFileSync(project, DELAY);
    const server = await serve(project);
    const page = await open(browser, server.url);
    await invalidDelay(page);

    // Typed in the text view: a line the reader refuses. The drawing shows what it could read.
    await page.$eval("#text", (e) => {
      e.value = e.value.replace("COIL Yb 0 0 0", "COIL Yb 0 0 0\n    COIIL Yc 0 0 0");
      e.dispatchEvent(new Event("input"));
    });
    await page.waitForFunction(() => /unknown instruction/.test(document.getElementById("diagnostics").textContent));
    assert.match(await page.$eval("#diagnostics", (e) => e.textContent), /did you mean 'COIL'\?/);
    assert.ok((await page.$$eval("g.el", (l) => l.length)) >= 3, "the recovering reader's drawing");
    assert.ok(await page.$eval("#add-rung", (b) => b.disabled), "the drawing cannot be edited");
    await page.close();
    await stop(server);
  });

  await t.test("varnel edit: the edit buttons and keys on the motor latch", async () => {
    const project = path.join(work, "latch.ld");
    const original = fs.readFileSync(path.join(__dirname, "../../examples/motor_latch.ld"), "utf8");
    fs.writeFileSync(project, original);
    const server = await serve(project);
    const page = await open(browser, server.url);
    const selected = () => page.$eval("g.el.sel, div.rung.sel", (e) => e.dataset.path || e.id);
    const keys = async (...combination) => {
      for (const k of combination.slice(0, -1)) await page.keyboard.down(k);
      await page.keyboard.press(combination[combination.length - 1]);
      for (const k of combination.slice(0, -1).reverse()) await page.keyboard.up(k);
    };
    // The arrows move the selection through the drawing.
    await page.click('g.el[data-path="2:0:0"]');
    await keys("ArrowRight");
    assert.strictEqual(await selected(), "2:0:1");
    await keys("ArrowUp");
    assert.strictEqual(await selected(), "1:0:0");
    // A rung copied and pasted after itself, moved up, and deleted: the file as it was.
    const sheet = await page.$("#rung-3");
    const box = await sheet.boundingBox();
    await page.mouse.click(box.x + 20, box.y + 10);
    assert.strictEqual(await selected(), "rung-3");
    await keys("Control", "c");
    await keys("Control", "v");
    assert.strictEqual((await text(page)).split("COIL Ylamp").length, 3);
    assert.strictEqual(await selected(), "rung-4");
    await keys("Alt", "ArrowUp");
    assert.strictEqual(await selected(), "rung-3");
    await keys("Shift", "Delete");
    assert.strictEqual(await text(page), original);
    // Delete and undo; wrap, unwrap; move and move back.
    await page.click('g.el[data-path="1::1"]');
    await keys("Delete");
    assert.doesNotMatch(await text(page), /CONTACTS Xstop/);
    await keys("Control", "z");
    assert.strictEqual(await text(page), original);
    await page.click('g.el[data-path="1::1"]');
    await keys("w");
    assert.match(await text(page), /\n    PARALLEL\n        CONTACTS Xstop 1\n    END\n/);
    await page.click('g.el[data-path="1:1:0"]');
    await keys("u");
    assert.strictEqual(await text(page), original);
    await page.click('g.el[data-path="1::2"]');
    await keys("Alt", "ArrowLeft");
    assert.match(await text(page), /CONTACTS Xoverload 1\n    CONTACTS Xstop 1/);
    await page.click("#move-right");
    assert.strictEqual(await text(page), original);
    // A comment rung after the selected rung, its text set in the rung's panel.
    await page.click('g.el[data-path="2::1"]');
    await keys("k");
    await page.$eval("#rung-comment", (e) => { e.value = "lamp: running or overload"; });
    await page.click("#set-comment");
    assert.match(await text(page), /RUNG\n    COMMENT lamp: running or overload\nEND\n$/);
    // Undo goes back through every change, redo forward again.
    await page.click("#undo");
    await page.click("#undo");
    assert.strictEqual(await text(page), original);
    await page.click("#redo");
    await page.click("#redo");
    assert.match(await text(page), /COMMENT lamp: running or overload/);
    await page.close();
    await stop(server);
  });

  await t.test("varnel edit: a variable forced and released, and a division by zero that stops the run at its element", async () => {
    const project = path.join(work, "divide.ld");
    fs.writeFileSync(project, "PROGRAM\nRUNG\n    CONTACTS Xgo 0\n    DIV q 10 d\nEND\n");
    const server = await serve(project);
    const page = await open(browser, server.url);
    await page.click("#sim-step");
    await page.click('g.el[data-path="0::0"]');
    // Any variable forced: the divisor at 2 gives q = 5 on the box. Released, it keeps its
    // value, which the program never writes; forced to 0, the division stops the run.
    await page.type("#force-name", "d");
    await page.type("#force-value", "2");
    await page.click("#sim-force");
    await page.click("#sim-step");
    assert.strictEqual(await page.$eval('g.el[data-path="0::1"] [data-v]', (e) => e.textContent), "= 5");
    await page.click("#sim-release");
    await page.click("#sim-step");
    assert.strictEqual(await page.$eval("#sim-message", (e) => e.textContent), "");
    await page.$eval("#force-value", (e) => { e.value = "0"; });
    await page.click("#sim-force");
    await page.click("#sim-run100");
    await page.waitForFunction(() => /division by zero/.test(document.getElementById("sim-message").textContent));
    assert.match(await page.$eval("#sim-message", (e) => e.textContent), /^4:14: error: cycle 3: division by zero in DIV q 10 d: d is 0/);
    assert.ok(await page.$('g.el.fault.sel[data-path="0::1"]'), "the division is marked and selected");
    assert.strictEqual(await page.$eval("#sim-cycle", (e) => e.textContent), "cycle 3");
    await page.close();
    await stop(server);
  });

  await t.test("varnel edit --connect: a PC kit's program watched, forced and released by clicks", async () => {
    const folder = path.join(work, "online");
    fs.mkdirSync(folder);
    const project = path.join(folder, "motor.ld");
    fs.copyFileSync(path.join(__dirname, "../../examples/motor_latch.ld"), project);
    const run = (command, args) => execFileSync(command, args, {cwd: folder, encoding: "utf8", timeout: 120000});
    run(VARNEL, ["kit", "motor.ld", "--host", "kit"]);
    run("make", ["-s", "-C", "kit"]);
    const port = await freePort();
    const plc = spawn(path.join(folder, "kit/motor"), ["--modbus-tcp", String(port)], {stdio: ["ignore", "ignore", "pipe"]});
    servers.push(plc);
    await listening(port);
    // varnel monitor, a client of its own, says what the controller holds.
    const monitor = () => run(VARNEL, ["monitor", "motor.ld", "--tcp", "127.0.0.1:" + port, "--once"]);
    const server = await serve(project, ["--connect", "tcp://127.0.0.1:" + port]);
    const page = await open(browser, server.url);
    const state = () => page.$eval("#online-state", (e) => e.textContent);
    const coilLit = () => page.$('g.el[data-path="1::3"] .sym.on');
    await page.waitForFunction(() => /^scan \d+, 0 overruns, 0 forced, program 0x[0-9A-F]{8}$/.test(
      document.getElementById("online-state").textContent));
    assert.strictEqual(await page.$eval("#online-warning", (e) => e.textContent), "");
    assert.strictEqual(await coilLit(), null);
    assert.ok(await page.$('g.el[data-path="1::1"] .sym.on'), "Xstop's closed contact conducts at 0");

    // A click on Xstart forces it to 1: the controller runs the motor and the page shows it.
    await page.click('g.el[data-path="1:0:0"]');
    await page.waitForSelector('g.el.forced[data-path="1:0:0"] .sym.on');
    await page.waitForSelector('g.el[data-path="1::3"] .sym.on');
    assert.match(await page.$eval('g.el[data-path="1::3"] [data-v]', (e) => e.textContent), /= 1/);
    assert.match(monitor(), /1 forced: Ylamp=1 Ymotor=1 Xoverload=0 Xstart=1\(forced\) Xstop=0/);
    // The timing diagram of the polls: the inputs, then the outputs; Ymotor's lane now high.
    assert.deepStrictEqual(await lanes(page), ["Xoverload", "Xstart", "Xstop", "Ylamp", "Ymotor"]);
    await page.waitForFunction(() => document.querySelectorAll("#timing path.sig").length === 5);
    const ymotor = (await levels(page))[4];
    assert.strictEqual(ymotor[ymotor.length - 1], 1);
    // Clicked again, it is released; the latch holds the motor.
    await page.click('g.el[data-path="1:0:0"]');
    await page.waitForFunction(() => !document.querySelector("g.el.forced"));
    assert.ok(await coilLit(), "the latch holds Ymotor");
    assert.match(monitor(), /0 forced: Ylamp=1 Ymotor=1 Xoverload=0 Xstart=0 Xstop=0/);
    // Xstop forced to 1 stops it; Release all releases it.
    await page.click('g.el[data-path="1::1"]');
    await page.waitForFunction(() => !document.querySelector('g.el[data-path="1::3"] .sym.on'));
    assert.ok(await page.$('g.el.forced[data-path="1::1"]'), "Xstop is forced");
    assert.strictEqual(await page.$('g.el[data-path="1::1"] .sym.on'), null);
    assert.match(await state(), /1 forced/);
    await page.click("#online-release-all");
    await page.waitForFunction(() => / 0 forced/.test(document.getElementById("online-state").textContent));
    assert.match(monitor(), /0 forced: Ylamp=0 Ymotor=0 Xoverload=0 Xstart=0 Xstop=0/);
    // The simulation bar's Force and Release act on the controller while online.
    await page.type("#force-name", "Ymotor");
    await page.type("#force-value", "1");
    await page.click("#sim-force");
    await page.waitForSelector('g.el.forced[data-path="1::3"] .sym.on');
    await page.click("#sim-release");
    await page.waitForFunction(() => !document.querySelector("g.el.forced"));
    // The simulation takes the drawing; the check box gives it back to the controller.
    await page.click("#sim-step");
    assert.strictEqual(await page.$eval("#online-on", (e) => e.checked), false);
    await page.click("#online-on");
    await page.waitForFunction(() => /^scan/.test(document.getElementById("online-state").textContent));

    // Saved with a rung fewer, the project is another program than the controller's.
    const sheet = await (await page.$("#rung-3")).boundingBox();
    await page.mouse.click(sheet.x + 20, sheet.y + 10);
    await page.keyboard.down("Shift");
    await page.keyboard.press("Delete");
    await page.keyboard.up("Shift");
    await page.click("#save");
    await page.waitForFunction(() => /as saved is program/.test(document.getElementById("online-warning").textContent));
    assert.match(await page.$eval("#online-warning", (e) => e.textContent),
                 /^the controller runs program 0x[0-9A-F]{8}, motor\.ld as saved is program 0x[0-9A-F]{8}: the names may stand for other variables$/);
    // The controller gone, the page says so.
    plc.kill("SIGTERM");
    await page.waitForFunction(() => /^cannot (read|connect to) tcp:\/\/127\.0\.0\.1:\d+: /.test(
      document.getElementById("online-warning").textContent));
    await page.close();
    assert.strictEqual((await stop(server)).code, 0);
  });

  await t.test("the playground from file://", async () => {
    // The same scenario: the motor latch built, saved (a download), simulated, a test recorded
    // and saved, undone to the empty file; an invalid delay.
    const url = "file://" + path.join(PLAYGROUND, "index.html") + "#name=motor.ld";
    const page = await open(browser, url);
    const downloaded = await downloads(page, path.join(work, "playground-downloads"));
    assert.strictEqual(await text(page), "PROGRAM\n");
    await buildMotorLatch(page);
    const golden = fs.readFileSync(path.join(GOLDEN, "motor_latch_built.ld"), "utf8");
    assert.strictEqual(await text(page), golden);
    await page.focus("#drawing");
    await page.keyboard.down("Control");
    await page.keyboard.press("s");
    await page.keyboard.up("Control");
    assert.strictEqual(await downloaded("motor.ld"), golden);
    await page.click("#sim-step");
    await page.click('g.el[data-path="0:0:0"]');
    await page.click("#sim-step");
    assert.ok(await page.$('g.el[data-path="0::3"] .sym.on'), "the coil Ymotor is lit");
    assert.deepStrictEqual(await levels(page), [[0, 1], [0, 0], [0, 0], [0, 1]]);
    // The address holds the program: opened again, it is there.
    await page.waitForFunction(() => /[#&]p=/.test(location.hash));
    const shared = await page.evaluate(() => location.href);
    await recordTest(page);
    const csv = await downloaded("motor_test.csv");
    assert.strictEqual(csv, fs.readFileSync(path.join(GOLDEN, "motor_test.csv"), "utf8"));
    const tested = path.join(work, "playground-test");
    fs.mkdirSync(tested);
    fs.writeFileSync(path.join(tested, "motor.ld"), golden);
    fs.writeFileSync(path.join(tested, "motor_test.csv"), csv);
    execFileSync(VARNEL, ["test", "motor.ld", "motor_test.csv"], {cwd: tested, stdio: "ignore", timeout: 60000});
    await undoAll(page);
    const delay = path.join(work, "delay_open.ld");
    fs.writeFileSync(delay, DELAY);
    await (await page.$("#open-file")).uploadFile(delay);
    await page.waitForFunction(() => document.getElementById("file-name").textContent === "delay_open.ld");
    await invalidDelay(page);

    const again = await open(browser, shared);
    assert.strictEqual(await text(again), golden);
    // The examples are built in.
    const option = await again.$$eval("#examples option", (l) => l.find((o) => o.textContent === "motor_latch.ld").value);
    await again.select("#examples", option);
    assert.strictEqual(await text(again), fs.readFileSync(path.join(__dirname, "../../examples/motor_latch.ld"), "utf8"));
    // Open reads a file from disk; Save downloads the text.
    const opened = path.join(work, "opened.ld");
    fs.writeFileSync(opened, "PROGRAM\nRUNG\n    CONTACTS Xa 0\n    COIL Yb 0 0 0\nEND\n");
    await (await again.$("#open-file")).uploadFile(opened);
    await again.waitForFunction(() => document.getElementById("file-name").textContent === "opened.ld");
    assert.strictEqual(await again.$$eval("g.el", (l) => l.length), 2);
    const saved = await downloads(again, path.join(work, "downloads"));
    await again.click('g.el[data-path="0::0"]');
    await operand(again, 0, "Xgo");
    await again.click("#save");
    assert.strictEqual(await saved("opened.ld"), "PROGRAM\nRUNG\n    CONTACTS Xgo 0\n    COIL Yb 0 0 0\nEND\n");
    await again.close();
    await page.close();
  });

  await t.test("no page logged an error", () => {
    assert.deepStrictEqual(problems, []);
  });
});
