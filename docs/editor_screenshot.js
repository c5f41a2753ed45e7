// The pictures of varnel edit in docs/: the motor latch example served by varnel edit in
// headless Chromium, simulated with Xstart pressed for a while, the seal-in keeping Ymotor on,
// and the coil selected (editor.png); and, when a second picture is asked for, the online
// view of the example's PC kit program running with --modbus-tcp, Xoverload forced by a
// click after Xstart was (editor_online.png). Run by docs/screenshots.sh:
//   NODE_PATH=build/editor_npm/node_modules node docs/editor_screenshot.js VARNEL OUT.png [ONLINE.png]
"use strict";
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const {execFileSync, spawn} = require("node:child_process");
const puppeteer = require("puppeteer-core");

const [given, picture, onlinePicture] = process.argv.slice(2);
const varnel = path.resolve(given);
const work = fs.mkdtempSync(path.join(os.tmpdir(), "varnel-shot-"));
fs.copyFileSync(path.join(__dirname, "../examples/motor_latch.ld"), path.join(work, "motor_latch.ld"));
const pause = (ms) => new Promise((done) => setTimeout(done, ms));

// varnel edit on the example, with more arguments; its process and the page's address.
function serve(extra) {
  const server = spawn(varnel, ["edit", path.join(work, "motor_latch.ld")].concat(extra),
                       {stdio: ["ignore", "pipe", "inherit"]});
  return new Promise((resolve) => {
    let out = "";
    server.stdout.on("data", (d) => {
      out += d;
      const m = /http:\/\/\S+\//.exec(out);
      if (m) resolve({server: server, url: m[0]});
    });
  });
}

(async () => {
  const {server, url} = await serve([]);
  const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--hide-scrollbars", "--user-data-dir=" + path.join(work, "profile")];
  if (process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({executablePath: "/usr/bin/chromium", headless: true, args: args,
                                          ignoreDefaultArgs: ["--headless=new"]});
  const page = await browser.newPage();
  await page.setViewport({width: 1500, height: 980});
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.status === "ready");
  await page.click("#sim-step");
  await page.click('g.el[data-path="1:0:0"]');
  for (let i = 0; i < 4; i++) await page.click("#sim-step");
  await page.click('g.el[data-path="1:0:0"]');
  for (let i = 0; i < 6; i++) await page.click("#sim-step");
  await page.evaluate(() => App.select("1::3"));
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 50))));
  await page.screenshot({path: picture});
  server.kill("SIGINT");
  if (onlinePicture) {
    execFileSync(varnel, ["kit", "motor_latch.ld", "--host", "kit"], {cwd: work, stdio: "ignore"});
    execFileSync("make", ["-s", "-C", "kit"], {cwd: work, stdio: "ignore"});
    const port = 20000 + Math.floor(Math.random() * 20000);
    const plc = spawn(path.join(work, "kit/motor_latch"), ["--modbus-tcp", String(port)], {stdio: "ignore"});
    await pause(500);
    const online = await serve(["--connect", "tcp://127.0.0.1:" + port]);
    const view = await browser.newPage();
    await view.setViewport({width: 1500, height: 980});
    await view.goto(online.url);
    await view.waitForFunction(() => /^scan/.test(document.getElementById("online-state").textContent));
    await view.click('g.el[data-path="1:0:0"]');
    await view.waitForSelector('g.el.forced[data-path="1:0:0"]');
    await view.click('g.el[data-path="1:0:0"]');
    await view.waitForFunction(() => !document.querySelector("g.el.forced"));
    await view.click('g.el[data-path="1::2"]');
    await view.waitForSelector('g.el.forced[data-path="1::2"]');
    await pause(300);
    await view.screenshot({path: onlinePicture});
    await view.evaluate(() => Online.write("release", "all", 0));
    online.server.kill("SIGINT");
    plc.kill("SIGTERM");
  }
  await browser.close();
})();
