// The picture of varnel edit in docs/editor.png: the motor latch example served by varnel
// edit in headless Chromium, simulated with Xstart pressed for a while, the seal-in keeping
// Ymotor on, and the coil selected. Run by docs/screenshots.sh:
//   NODE_PATH=build/editor_npm/node_modules node docs/editor_screenshot.js VARNEL OUT.png
"use strict";
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const {spawn} = require("node:child_process");
const puppeteer = require("puppeteer-core");

const [varnel, picture] = process.argv.slice(2);
const work = fs.mkdtempSync(path.join(os.tmpdir(), "varnel-shot-"));
fs.copyFileSync(path.join(__dirname, "../examples/motor_latch.ld"), path.join(work, "motor_latch.ld"));

(async () => {
  const server = spawn(varnel, ["edit", path.join(work, "motor_latch.ld")], {stdio: ["ignore", "pipe", "inherit"]});
  const url = await new Promise((resolve) => {
    let out = "";
    server.stdout.on("data", (d) => {
      out += d;
      const m = /http:\/\/\S+\//.exec(out);
      if (m) resolve(m[0]);
    });
  });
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
  await browser.close();
  server.kill("SIGINT");
})();
