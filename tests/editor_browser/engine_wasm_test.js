// The engine as the page gets it, built to WebAssembly, run under node (the playground's
// engine.js, which holds its .wasm inside): the same requests as the page's give the motor
// latch of the browser test's golden, the recorded test of its golden, a controller's values
// lit on the drawing as the native engine lights them, exceptions thrown
// inside the engine answered as errors, and bytes that are no UTF-8 answered in JSON.
// PLAYGROUND names the built playground folder.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");

const VarnelEngine = require(path.join(process.env.PLAYGROUND, "engine.js"));
const golden = (name) => fs.readFileSync(path.join(__dirname, "golden", name), "utf8");

test("the engine in WebAssembly", async (t) => {
  const module = await VarnelEngine();
  const raw = (text) => {
    const size = module.lengthBytesUTF8(text) + 1, at = module._malloc(size);
    module.stringToUTF8(text, at, size);
    const answer = module.UTF8ToString(module._varnel_request(at));
    module._free(at);
    return JSON.parse(answer);
  };
  const ask = (request) => raw(JSON.stringify(request));
  const edit = (request) => {
    const answer = ask(Object.assign({op: "edit"}, request));
    assert.ok(answer.ok, JSON.stringify(request) + ": " + answer.error);
    return answer;
  };
  const contact = (name, negated) => ({kind: "CONTACTS", operands: [name, negated]});

  await t.test("the motor latch by the page's edits", () => {
    assert.strictEqual(ask({op: "load", name: "motor.ld", text: ""}).text, "PROGRAM\n");
    edit({edit: "insertRung", at: "0"});
    edit({edit: "insert", at: "0::end", item: contact("Xstart", "0")});
    edit({edit: "parallel", at: "0::0", item: contact("Ymotor", "0")});
    edit({edit: "insert", at: "0::end", item: contact("Xstop", "1")});
    edit({edit: "insert", at: "0::end", item: contact("Xoverload", "1")});
    edit({edit: "insert", at: "0::end", item: {kind: "COIL", operands: ["Ymotor", "0", "0", "0"]}});
    edit({edit: "setHeader", key: "MICRO", text: "Atmel AVR ATmega16 40-PDIP"});
    const state = edit({edit: "setPin", key: "Xstart", number: 1});
    assert.strictEqual(state.text, golden("motor_latch_built.ld"));
    assert.strictEqual(state.errors, 0);
  });

  await t.test("a recorded test", () => {
    ask({op: "simRecord", on: true});
    ask({op: "simSet", name: "Xstart", value: 1});
    ask({op: "simStep", cycles: 2});
    ask({op: "simExpect", names: ["Ymotor"]});
    ask({op: "simSet", name: "Xstart", value: 0});
    ask({op: "simSet", name: "Xstop", value: 1});
    const frame = ask({op: "simStep"});
    assert.strictEqual(frame.cycle, 3);
    ask({op: "simExpect", names: ["Ymotor"]});
    assert.strictEqual(ask({op: "stimulus"}).csv, golden("motor_test.csv"));
  });

  await t.test("a controller's values on the motor latch", () => {
    const online = ask({op: "online", values: {Xstart: 0, Xstop: 1, Xoverload: 0, Ymotor: 1}, forced: ["Xstop"]});
    assert.deepStrictEqual(online.lit, ["0:0:1", "0::2", "0::3"]);
    assert.deepStrictEqual(online.forced, ["0::1"]);
    assert.deepStrictEqual(online.names["0::1"], {name: "Xstop", bit: true, value: 1});
  });

  await t.test("errors inside the engine are answers", () => {
    for (const request of ["not json", "{\"op\":\"setText\"}", "{\"op\":\"edit\",\"edit\":\"insert\",\"at\":\"0::0\"," +
                           "\"item\":{\"kind\":\"CONTACTS\",\"operands\":[1]}}"]) {
      const answer = raw(request);
      assert.strictEqual(answer.ok, false, request);
      assert.match(answer.error, /./);
    }
    const delay = ask({op: "load", text: "PROGRAM\nRUNG\n    TON Tdelay 5\nEND\n"});
    assert.match(delay.diagnostics[0].text, /delay of timer 'Tdelay' is 5 microseconds/);
    assert.strictEqual(delay.diagnostics[0].path, "0::0");
  });
});
