// Drives the playground for bench/editor.sh: PLAYGROUND PROGRAM EDITS SECONDS WASM GOALS.
// Each edit renames the operand of an element (a contact, each time another) in the operand
// panel and is timed from its change event to the first frame after it, in which the page
// shows the drawing, the text and the diagnostics; each is undone before the next. The run at
// 100x is timed from the frames in which the cycle counter changed.
"use strict";
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const zlib = require("node:zlib");
const puppeteer = require("puppeteer-core");

const [playground, program, editsText, secondsText, wasm, goalsText] = process.argv.slice(2);
const edits = Number(editsText), seconds = Number(secondsText);

function median(list) {
  const s = list.slice().sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

(async () => {
  const text = fs.readFileSync(program, "utf8");
  const packed = zlib.deflateRawSync(Buffer.from(text)).toString("base64url");
  const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync",
                "--user-data-dir=" + fs.mkdtempSync(path.join(os.tmpdir(), "varnel-bench-"))];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({executablePath: "/usr/bin/chromium", headless: true, args: args,
                                          ignoreDefaultArgs: ["--headless=new"]});
  const page = await browser.newPage();
  await page.setViewport({width: 1500, height: 1000});
  const loadStart = Date.now();
  await page.goto("file://" + path.join(playground, "index.html") + "#name=gen.ld&p=" + packed);
  await page.waitForFunction(() => document.body.dataset.status !== "loading", {timeout: 60000});
  const opened = Date.now() - loadStart;
  const facts = await page.evaluate(() => ({
    status: document.body.dataset.status, elements: document.querySelectorAll("g.el").length,
    errors: App.state().errors, paths: Array.from(document.querySelectorAll("g.el[data-path]"))
      .filter((g) => /^CONTACTS /.test(g.querySelector("title").textContent)).map((g) => g.dataset.path)}));
  if (facts.status !== "ready") throw new Error("the page did not start: " + facts.status);

  const times = [];
  for (let i = 0; i < edits; i++) {
    const at = facts.paths[(i * 7919) % facts.paths.length];
    times.push(await page.evaluate(async (at) => {
      App.select(at);
      const input = document.getElementById("op-0");
      const t0 = performance.now();
      input.value = input.value + "_e";
      input.dispatchEvent(new Event("change"));
      await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
      const t = performance.now() - t0;
      if (!document.getElementById("text").value.includes(input.value)) throw new Error("the edit was not made");
      document.getElementById("undo").click();
      return t;
    }, at));
  }

  const run = await page.evaluate(async (seconds) => {
    const counter = document.getElementById("sim-cycle"), updates = [], cycles = [];
    const cycle = () => Number(counter.textContent.replace("cycle ", ""));
    // Each update at the time of the frame it is drawn in.
    new MutationObserver(() => { updates.push(document.timeline.currentTime); cycles.push(cycle()); })
      .observe(counter, {childList: true, characterData: true, subtree: true});
    document.getElementById("sim-run100").click();
    await new Promise((done) => setTimeout(done, seconds * 1000));
    document.getElementById("sim-pause").click();
    // The first update is the run's start, shown at once, not in a frame of the run.
    updates.shift();
    cycles.shift();
    const last = updates.length - 1;
    const gaps = updates.slice(1).map((t, i) => t - updates[i]);
    return {cyclesPerSecond: (cycles[last] - cycles[0]) / ((updates[last] - updates[0]) / 1000), updates: updates.length,
            meanGap: gaps.reduce((a, b) => a + b, 0) / Math.max(1, gaps.length), minGap: Math.min.apply(null, gaps),
            message: document.getElementById("sim-message").textContent};
  }, seconds);
  // What the engine runs when nothing waits for the drawing: 20 000 cycles in one request.
  const capacity = await page.evaluate(() => {
    Engine.call({op: "simReset"});
    const t0 = performance.now();
    const frame = Engine.call({op: "simStep", cycles: 20000});
    return {cyclesPerSecond: 20000 / ((performance.now() - t0) / 1000), faulted: frame.faulted};
  });
  await browser.close();

  const size = fs.statSync(wasm).size, gzipped = zlib.gzipSync(fs.readFileSync(wasm), {level: 9}).length;
  const editMedian = median(times), editMax = Math.max.apply(null, times);
  console.log(`The editor on a generated program of ${text.split("\n").length} lines: ${facts.elements} elements drawn, ` +
              `${facts.errors} errors; the page opened in ${opened} ms.\n`);
  console.log("| measure | figure | goal |");
  console.log("|---|---|---|");
  console.log(`| edit to redrawn page with diagnostics (median of ${times.length}) | ${editMedian.toFixed(1)} ms | at most 50 ms |`);
  console.log(`| edit to redrawn page with diagnostics (slowest) | ${editMax.toFixed(1)} ms | |`);
  console.log(`| simulation at 100x | ${run.cyclesPerSecond.toFixed(0)} cycles/s | at least 2000 |`);
  console.log(`| drawing updates at 100x: mean, least gap | ${run.meanGap.toFixed(1)} ms, ${run.minGap.toFixed(1)} ms | every 50 ms at most |`);
  console.log(`| the engine's simulation alone (20 000 cycles in one request) | ${capacity.cyclesPerSecond.toFixed(0)} cycles/s | |`);
  console.log(`| engine.wasm | ${(size / 1024).toFixed(0)} KiB (${(gzipped / 1024).toFixed(0)} KiB gzipped) | |`);
  if (run.message) console.log("\nsimulation: " + run.message);
  const missed = editMedian > 50 || run.cyclesPerSecond < 2000 * 0.98 || run.minGap < 50;
  if (missed) console.log("\na goal is missed");
  process.exit(goalsText === "1" && missed ? 1 : 0);
})().catch((e) => { console.error(e); process.exit(2); });
