#!/usr/bin/env python3
"""Benchmark of varnel lsp as an editor drives it, over its standard input and output.

    bench/lsp_bench.py VARNEL PROJECT.ld [--changes N] [--requests N]

Opens the project, then times, each from the message sent to the answer read:
  - a one-character change (a contact's flag typed over, 0 to 1 and back) until the
    diagnostics of that version are published (the goal: within 30 ms);
  - hover and definition on a name used across the program (the goal: within 5 ms each);
and sends --changes one-character changes in all (10 000 by default), each waited for, reading
the server's resident memory (VmRSS) along the way: it should stay flat. Prints the median,
the 95th percentile and the largest of each time, the memory at each tenth of the changes, and
whether each goal is met; exits 1 when one is missed and --goals is given.
"""
import json
import os
import re
import select
import subprocess
import sys
import time

GOAL_DIAGNOSTICS_MS = 30.0
GOAL_REQUEST_MS = 5.0


class Server:
    def __init__(self, varnel):
        self.p = subprocess.Popen([varnel, 'lsp'], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
        self.buffer = b''
        self.next_id = 1

    def send(self, message):
        body = json.dumps(message).encode()
        self.p.stdin.write(b'Content-Length: %d\r\n\r\n' % len(body) + body)

    def read(self):
        while True:
            end = self.buffer.find(b'\r\n\r\n')
            if end >= 0:
                length = int(re.search(rb'Content-Length: *(\d+)', self.buffer[:end], re.I).group(1))
                if len(self.buffer) >= end + 4 + length:
                    body = self.buffer[end + 4:end + 4 + length]
                    self.buffer = self.buffer[end + 4 + length:]
                    return json.loads(body)
            select.select([self.p.stdout], [], [])
            chunk = os.read(self.p.stdout.fileno(), 1 << 20)
            if not chunk:
                raise SystemExit('the server ended')
            self.buffer += chunk

    def request(self, method, params):
        self.next_id += 1
        self.send({'jsonrpc': '2.0', 'id': self.next_id, 'method': method, 'params': params})
        while True:
            m = self.read()
            if m.get('id') == self.next_id:
                return m

    def notify(self, method, params):
        self.send({'jsonrpc': '2.0', 'method': method, 'params': params})

    def diagnostics_of(self, version):
        while True:
            m = self.read()
            if m.get('method') == 'textDocument/publishDiagnostics' and m['params'].get('version') == version:
                return m['params']['diagnostics']

    def rss_kib(self):
        with open('/proc/%d/status' % self.p.pid) as f:
            return int(re.search(r'VmRSS:\s+(\d+)', f.read()).group(1))


def percentile(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(round(p / 100.0 * (len(s) - 1))))]


def summary(name, ms, goal):
    line = '%-28s median %7.2f ms   p95 %7.2f ms   max %7.2f ms' % (name, percentile(ms, 50), percentile(ms, 95), max(ms))
    met = percentile(ms, 95) <= goal
    return line + '   goal %g ms: %s' % (goal, 'met' if met else 'MISSED'), met


def main():
    args = sys.argv[1:]
    goals = '--goals' in args
    args = [a for a in args if a != '--goals']
    changes, requests = 10000, 500
    while len(args) > 2:
        flag, value = args[-2], args[-1]
        args = args[:-2]
        if flag == '--changes':
            changes = int(value)
        elif flag == '--requests':
            requests = int(value)
        else:
            raise SystemExit(__doc__)
    if len(args) != 2:
        raise SystemExit(__doc__)
    varnel, project = args
    text = open(project, encoding='utf-8').read()
    lines = text.split('\n')
    uri = 'file://' + os.path.abspath(project)
    # The contact whose flag is typed over, and a name to ask about: the first contact's.
    flag_line = next(i for i, l in enumerate(lines) if re.match(r'\s*CONTACTS \S+ [01]$', l))
    name_column = lines[flag_line].index('CONTACTS') + len('CONTACTS') + 2
    flag_column = len(lines[flag_line]) - 1
    elements = sum(1 for l in lines if l.strip() and l.strip().split()[0] not in ('RUNG', 'SERIES', 'PARALLEL', 'END'))

    s = Server(varnel)
    s.request('initialize', {'processId': os.getpid(), 'rootUri': None, 'capabilities': {}})
    s.notify('initialized', {})
    s.notify('textDocument/didOpen', {'textDocument': {'uri': uri, 'languageId': 'ladder', 'version': 1, 'text': text}})
    first = s.diagnostics_of(1)

    version = 1
    change_ms, rss = [], []
    for k in range(changes):
        version += 1
        new = '1' if version % 2 == 0 else '0'
        start = time.perf_counter()
        s.notify('textDocument/didChange', {
            'textDocument': {'uri': uri, 'version': version},
            'contentChanges': [{'range': {'start': {'line': flag_line, 'character': flag_column},
                                          'end': {'line': flag_line, 'character': flag_column + 1}}, 'text': new}]})
        s.diagnostics_of(version)
        change_ms.append((time.perf_counter() - start) * 1000)
        if (k + 1) % max(1, changes // 10) == 0:
            rss.append((k + 1, s.rss_kib()))

    position = {'textDocument': {'uri': uri}, 'position': {'line': flag_line, 'character': name_column}}
    hover_ms, definition_ms = [], []
    for _ in range(requests):
        start = time.perf_counter()
        answer = s.request('textDocument/hover', position)
        hover_ms.append((time.perf_counter() - start) * 1000)
        start = time.perf_counter()
        s.request('textDocument/definition', position)
        definition_ms.append((time.perf_counter() - start) * 1000)
    assert answer.get('result'), answer

    s.request('shutdown', None)
    s.notify('exit', None)
    s.p.wait()

    print('varnel lsp on %s: %d lines, %d elements, %d diagnostics' % (project, len(lines), elements, len(first)))
    results = [summary('change -> diagnostics', change_ms, GOAL_DIAGNOSTICS_MS),
               summary('hover', hover_ms, GOAL_REQUEST_MS),
               summary('definition', definition_ms, GOAL_REQUEST_MS)]
    for line, _ in results:
        print(line)
    print('resident memory after changes: ' + ', '.join('%d: %.1f MiB' % (n, kib / 1024.0) for n, kib in rss))
    growth = (rss[-1][1] - rss[0][1]) / 1024.0 if len(rss) > 1 else 0.0
    flat = growth <= max(1.0, rss[0][1] / 1024.0 * 0.05) if rss else True
    print('memory from the first tenth to the end: %+.1f MiB: %s' % (growth, 'flat' if flat else 'GROWING'))
    if goals and not (all(met for _, met in results) and flat):
        sys.exit(1)


if __name__ == '__main__':
    main()
