// varnel lsp at the protocol's level, on vscode-jsonrpc (the transport VS Code's own client
// uses), for what an editor cannot easily show: positions in UTF-16 code units on lines with
// multi-byte characters, cancellation, a change that comes while diagnostics are computed,
// shutdown and exit, and messages that are malformed or unknown. Run by ctest (label lsp):
//   VARNEL=build/varnel SOURCE=. NODE_PATH=build/lsp-node/node_modules node --test tests/lsp/protocol.test.js
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const rpc = require('vscode-jsonrpc/node');

const VARNEL = process.env.VARNEL;
const SOURCE = process.env.SOURCE;
const URI = 'file:///work/protocol_test.ld';

// Every server a test starts, ended when the tests end even if one failed half way.
const children = [];
test.after(() => { for (const c of children) if (c.exitCode === null) c.kill(); });

function startServer() {
  const child = spawn(VARNEL, ['lsp'], { stdio: ['pipe', 'pipe', 'inherit'] });
  children.push(child);
  const exited = new Promise((resolve) => child.on('close', (code) => resolve(code)));
  const connection = rpc.createMessageConnection(new rpc.StreamMessageReader(child.stdout),
                                                 new rpc.StreamMessageWriter(child.stdin));
  const published = [];
  const waiters = [];
  connection.onNotification('textDocument/publishDiagnostics', (params) => {
    published.push(params);
    for (const w of waiters.splice(0)) w();
  });
  connection.listen();
  // Resolves when a publication meets the test.
  function diagnostics(test, ms = 10000) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('no such diagnostics: ' + JSON.stringify(published))), ms);
      const look = () => {
        const found = published.find(test);
        if (found) {
          clearTimeout(timer);
          resolve(found);
        } else {
          waiters.push(look);
        }
      };
      look();
    });
  }
  return { child, connection, exited, published, diagnostics };
}

async function initialized(server) {
  const result = await server.connection.sendRequest('initialize', { processId: process.pid, rootUri: null, capabilities: {} });
  server.connection.sendNotification('initialized', {});
  return result;
}

async function stop(server) {
  await server.connection.sendRequest('shutdown');
  server.connection.sendNotification('exit');
  const code = await server.exited;
  server.connection.dispose();
  return code;
}

function open(server, text, version = 1, uri = URI) {
  server.connection.sendNotification('textDocument/didOpen',
    { textDocument: { uri, languageId: 'ladder', version, text } });
}

function program(lines) {
  return 'LADDER PROJECT\n\nPROGRAM\nRUNG\n' + lines.map((l) => '    ' + l + '\n').join('') + 'END\n';
}

// A program of about n elements, by bench/gen_program's rules kept simple: rungs of
// contacts and coils nested in parallel blocks.
function bigProgram(n) {
  const rungs = [];
  let count = 0;
  for (let r = 0; r < 99 && count < n; r++) {
    let text = 'RUNG\n';
    for (let p = 0; p < 14 && count < n; p++) {
      text += '    PARALLEL\n';
      for (let s = 0; s < 14 && count < n; s++) {
        text += '        SERIES\n';
        for (let k = 0; k < 7 && count < n; k++, count++) text += `            CONTACTS Xin${count % 400} ${k % 2}\n`;
        text += `            TON Tt${count} 100000\n        END\n`;
        count++;
      }
      text += '    END\n';
    }
    rungs.push(text + `    COIL Yout${r} 0 0 0\nEND\n`);
  }
  return 'LADDER PROJECT\n\nPROGRAM\n' + rungs.join('');
}

test('positions are UTF-16 code units on a line with multi-byte characters', async () => {
  const server = startServer();
  await initialized(server);
  // 'é' is 2 bytes and 1 unit, '😀' 4 bytes and 2 units: the delay's word starts at byte 16
  // of its line but at character 13.
  const line = 'TON T\u{1F600}\u00E9 20000';  // indented by program()
  open(server, program(['CONTACTS Xa 0', line]));
  const first = await server.diagnostics((p) => p.version === 1);
  const delay = first.diagnostics.find((d) => d.code === 'timer-too-short');
  assert.ok(delay, JSON.stringify(first.diagnostics));
  assert.deepStrictEqual(delay.range, { start: { line: 5, character: 13 }, end: { line: 5, character: 18 } });

  const onDelay = await server.connection.sendRequest('textDocument/hover',
    { textDocument: { uri: URI }, position: { line: 5, character: 15 } });
  assert.match(onDelay.contents.value, /too short/);
  assert.deepStrictEqual(onDelay.range, delay.range);
  // Inside the surrogate pair: the name's word.
  const onName = await server.connection.sendRequest('textDocument/hover',
    { textDocument: { uri: URI }, position: { line: 5, character: 10 } });
  assert.match(onName.contents.value, /T\u{1F600}\u00E9/u);
  assert.deepStrictEqual(onName.range, { start: { line: 5, character: 8 }, end: { line: 5, character: 12 } });

  // An incremental change by UTF-16 range: the delay becomes 200000 and its error goes.
  server.connection.sendNotification('textDocument/didChange', {
    textDocument: { uri: URI, version: 2 },
    contentChanges: [{ range: { start: { line: 5, character: 13 }, end: { line: 5, character: 18 } }, text: '200000' }],
  });
  const second = await server.diagnostics((p) => p.version === 2);
  assert.ok(!second.diagnostics.some((d) => d.code === 'timer-too-short'), JSON.stringify(second.diagnostics));
  const symbols = await server.connection.sendRequest('textDocument/hover',
    { textDocument: { uri: URI }, position: { line: 5, character: 15 } });
  assert.match(symbols.contents.value, /200000 µs = 4 cycles of 50 ms = 0\.200 s/);
  assert.strictEqual(await stop(server), 0);
});

test('a request cancelled while it waits is answered RequestCancelled', async () => {
  const server = startServer();
  await initialized(server);
  open(server, bigProgram(40000));
  // The first request makes the server analyse the big file; the second and its
  // cancellation arrive meanwhile.
  const slow = server.connection.sendRequest('textDocument/documentSymbol', { textDocument: { uri: URI } });
  const source = new rpc.CancellationTokenSource();
  const cancelled = server.connection.sendRequest('textDocument/foldingRange', { textDocument: { uri: URI } },
                                                  source.token);
  source.cancel();
  const symbols = await slow;
  assert.ok(symbols.length >= 10);
  await assert.rejects(cancelled, (e) => e.code === rpc.ErrorCodes.RequestCancelled || e.code === -32800);
  // The server goes on.
  const folds = await server.connection.sendRequest('textDocument/foldingRange', { textDocument: { uri: URI } });
  assert.ok(folds.length > 100);
  assert.strictEqual(await stop(server), 0);
});

test('a change that comes while diagnostics are computed makes them stale', async () => {
  const server = startServer();
  await initialized(server);
  open(server, bigProgram(40000));
  const broken = fs.readFileSync(path.join(SOURCE, 'tests/lsp/broken.ld'), 'utf8');
  server.connection.sendNotification('textDocument/didChange', {
    textDocument: { uri: URI, version: 2 }, contentChanges: [{ text: broken }],
  });
  const latest = await server.diagnostics((p) => p.version === 2);
  assert.deepStrictEqual(latest.diagnostics.map((d) => d.code).sort(),
    ['flag-value', 'missing-pin', 'timer-too-short', 'unclosed-block', 'unknown-line']);
  // Nothing of the first version went out: it was stale before its diagnostics were ready.
  assert.deepStrictEqual(server.published.map((p) => p.version), [2]);
  assert.strictEqual(await stop(server), 0);
});

test('shutdown, then requests are refused, and exit ends with 0; exit alone ends with 1', async () => {
  const server = startServer();
  await initialized(server);
  assert.strictEqual(await server.connection.sendRequest('shutdown'), null);
  await assert.rejects(server.connection.sendRequest('textDocument/hover',
    { textDocument: { uri: URI }, position: { line: 0, character: 0 } }), (e) => e.code === -32600);
  server.connection.sendNotification('exit');
  assert.strictEqual(await server.exited, 0);
  server.connection.dispose();

  const abrupt = startServer();
  await initialized(abrupt);
  abrupt.connection.sendNotification('exit');
  assert.strictEqual(await abrupt.exited, 1);
  abrupt.connection.dispose();
});

test('malformed and unknown messages get the protocol\'s errors, and the server goes on', async () => {
  const child = spawn(VARNEL, ['lsp'], { stdio: ['pipe', 'pipe', 'inherit'] });
  children.push(child);
  const exited = new Promise((resolve) => child.on('close', (code) => resolve(code)));
  const reader = new rpc.StreamMessageReader(child.stdout);
  const answers = [];
  reader.listen((m) => answers.push(m));
  const frame = (body) => `Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`;
  const send = (o) => frame(JSON.stringify(o));
  child.stdin.write(
    send({ jsonrpc: '2.0', id: 1, method: 'textDocument/hover', params: {} }) +  // before initialize
    frame('{"jsonrpc": "2.0", "id": 2, "method": ') +                              // no JSON
    'Content-Type: nothing\r\n\r\n' +                                                // no Content-Length
    frame('[1, 2, 3]') +                                                              // no object
    frame('[[[[[[[[[['.repeat(100)) +                                                 // nested too deep
    send({ jsonrpc: '2.0', id: 3, method: 'initialize', params: { capabilities: {} } }) +
    send({ jsonrpc: '2.0', id: 4, method: 'no/such/method' }) +
    send({ jsonrpc: '2.0', id: 5, method: 'textDocument/hover', params: { textDocument: 7 } }) +
    send({ jsonrpc: '2.0', id: 6, method: 'textDocument/hover', params: 'text' }) +
    send({ jsonrpc: '2.0', method: 'textDocument/didOpen', params: { textDocument: { uri: URI, text: 5 } } }) +
    send({ jsonrpc: '2.0', id: 7, method: 'textDocument/hover',
           params: { textDocument: { uri: 'file:///not/open.ld' }, position: { line: 0, character: 0 } } }) +
    send({ jsonrpc: '2.0', id: 8, method: 'shutdown' }) +
    send({ jsonrpc: '2.0', method: 'exit' }));
  assert.strictEqual(await exited, 0);
  const byId = (id) => answers.find((a) => a.id === id);
  assert.strictEqual(byId(1).error.code, -32002);
  const nulls = answers.filter((a) => a.id === null).map((a) => a.error.code);
  assert.deepStrictEqual(nulls, [-32700, -32700, -32600, -32700]);
  assert.ok(byId(3).result.capabilities.hoverProvider);
  assert.strictEqual(byId(4).error.code, -32601);
  assert.strictEqual(byId(5).error.code, -32602);
  assert.strictEqual(byId(6).error.code, -32600);
  assert.strictEqual(byId(7).error.code, -32602);
  assert.strictEqual(byId(8).result, null);
  assert.ok(answers.some((a) => a.method === 'window/logMessage'), 'the bad didOpen is logged');
});

test('the TextMate grammar knows every instruction the server completes', async () => {
  const server = startServer();
  await initialized(server);
  open(server, program(['CONTACTS Xa 0', '']));
  const completion = await server.connection.sendRequest('textDocument/completion',
    { textDocument: { uri: URI }, position: { line: 5, character: 4 } });
  const instructions = completion.items.filter((i) => i.kind === 3).map((i) => i.label);
  assert.ok(instructions.length >= 30, JSON.stringify(instructions));
  const grammar = JSON.parse(fs.readFileSync(path.join(SOURCE, 'editors/vscode/syntaxes/ladder.tmLanguage.json'), 'utf8'));
  const element = new RegExp(grammar.repository.element.begin);
  const comment = new RegExp(grammar.repository.comment.match);
  for (const keyword of instructions) {
    assert.ok(element.test(`    ${keyword} x`) || comment.test(`    ${keyword} x`), keyword);
    assert.ok(!element.test(`    ${keyword}X x`), `${keyword} matches only as a whole word`);
  }
  assert.strictEqual(await stop(server), 0);
});
