#!/usr/bin/python3
"""The PC soft PLC over Modbus TCP, against real clients on 127.0.0.1 (pymodbus, mbpoll and
varnel monitor), every request bounded in count and time:

    pc_soft_plc_test.py VARNEL EXAMPLES WORK

- the status block: magic, identity (as `varnel io --modbus` gives it), the map's counts;
- exception responses to bad requests (raw frames: unknown function, address past the map,
  bad count, bad coil value, a write to a status register, a write when read-only);
- writes, forces and releases through Modbus, each at a known scan, change the next scans
  exactly as the same stimulus does in `varnel sim`: the soft PLC's trace equals the
  simulator's, byte for byte;
- mbpoll reads and writes; varnel monitor --once, --set, --force, --release and --record.
"""
import json
import os
import socket
import struct
import subprocess
import sys
import time

from pymodbus.client import ModbusTcpClient

VARNEL, EXAMPLES, WORK = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(WORK, exist_ok=True)
DEADLINE = time.monotonic() + 120  # the whole test
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=60, **kw)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def build(example):
    kit = os.path.join(WORK, example)
    r = run([VARNEL, "kit", os.path.join(EXAMPLES, example + ".ld"), "--host", kit, "--force"])
    assert r.returncode == 0, r.stderr
    r = run(["make", "-s", "-C", kit])
    assert r.returncode == 0, r.stdout + r.stderr
    return kit


def start(kit, example, *args):
    port = free_port()
    p = subprocess.Popen([os.path.join(kit, example), "--modbus-tcp", str(port), *args],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    for _ in range(100):  # at most 2 s until it listens
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.1).close()
            return p, port
        except OSError:
            time.sleep(0.02)
    p.kill()
    raise SystemExit("the soft PLC did not listen: " + p.communicate()[1])


def stop(p):
    p.terminate()
    out, err = p.communicate(timeout=10)
    return out, err


def raw(port, pdu, unit=1):
    """One request's PDU sent as a TCP frame; the response's PDU."""
    with socket.create_connection(("127.0.0.1", port), timeout=2) as s:
        s.sendall(struct.pack(">HHHB", 0x1234, 0, len(pdu) + 1, unit) + pdu)
        head = s.recv(7)
        tid, pid, length, u = struct.unpack(">HHHB", head)
        assert tid == 0x1234 and pid == 0 and u == unit, head
        body = b""
        while len(body) < length - 1:
            body += s.recv(length - 1 - len(body))
        return body


def scan(client):
    r = client.read_holding_registers(4, 2, slave=1)
    return r.registers[0] << 16 | r.registers[1]


def at_scan_start(client):
    """Waits for a scan to end, so the next request falls early in the gap before the next."""
    first = scan(client)
    while scan(client) == first:
        assert time.monotonic() < DEADLINE
        time.sleep(0.001)
    return scan(client)


# ---- conveyor_count: the status block, exceptions, and the trace against varnel sim -------
example = "conveyor_count"
kit = build(example)
io = json.loads(run([VARNEL, "io", os.path.join(EXAMPLES, example + ".ld"), "--modbus", "--format", "json"]).stdout)
identity = int(io["identity"], 16)
cycles = 160
plc, port = start(kit, example, "--modbus-inputs", "--cycles", str(cycles), "--trace", os.path.join(WORK, "plc.csv"))
client = ModbusTcpClient("127.0.0.1", port=port, timeout=2)
assert client.connect()
fixed = client.read_holding_registers(0, 16, slave=1).registers
check(fixed[0] == 0x564C and fixed[1] == 1, "magic and layout: %r" % fixed[:2])
check((fixed[2] << 16 | fixed[3]) == identity, "identity %04x%04x, varnel io says %08x" % (fixed[2], fixed[3], identity))
check(fixed[12:16] == [io["coils"], io["discrete_inputs"], io["input_registers"], io["holding_registers"]],
      "the map's counts: %r" % fixed[12:16])

exceptions = [
    (b"\x07", 0x87, 1, "an unknown function"),
    (struct.pack(">BHH", 1, 5, 1), 0x81, 2, "a coil past the map (5 with --modbus-inputs)"),
    (struct.pack(">BHH", 3, 0, 0), 0x83, 3, "a count of 0"),
    (struct.pack(">BHH", 3, 0, 126), 0x83, 3, "126 registers"),
    (struct.pack(">BHH", 5, 0, 0x1234), 0x85, 3, "a coil value other than 0 and 0xFF00"),
    (struct.pack(">BHH", 6, 4, 9), 0x86, 2, "a write to the scan counter"),
    (struct.pack(">BHH", 4, 0, 1), 0x84, 2, "an input register the program has none of"),
    (struct.pack(">BHHB", 16, 16, 2, 2) + b"\0\0", 0x90, 3, "a byte count that does not match"),
    (struct.pack(">BHHBHHHH", 16, 8, 4, 8, 1, 4, 99, 1), 0x90, 3,
     "a force of an address past the holding registers"),
]
for pdu, function, code, what in exceptions:
    answer = raw(port, pdu)
    check(answer == bytes([function, code]), "%s: answered %s" % (what, answer.hex()))

# The stimulus: each operation right after a scan ends, at the scan the counter gives.
operations = [  # (scan offset, what, stimulus column, value)
    (5, ("coil", 4, 1), "Xrun", "1"),
    (10, ("coil", 3, 1), "Xbox", "1"),
    (14, ("coil", 3, 0), "Xbox", "0"),
    (20, ("force", 0, 1, 0), "!Ymotor", "0"),   # force Ymotor (coil 1) off
    (30, ("holding", 17, 2), "Cboxes", "2"),
    (36, ("coil", 3, 1), "Xbox", "1"),
    (40, ("release", 0, 1), "!Ymotor", "-"),
    (44, ("coil", 3, 0), "Xbox", "0"),
    (50, ("force", 1, 0, 1), "!Xbox", "1"),     # force the input Xbox (discrete input 0) on
    (60, ("releaseall",), "!Xbox", "-"),
]
rows = []
for offset, op, column, value in operations:
    while scan(client) < offset:
        time.sleep(0.005)
    s = at_scan_start(client)
    kind = op[0]
    if kind == "coil":
        client.write_coil(op[1], bool(op[2]), slave=1)
    elif kind == "holding":
        client.write_register(op[1], op[2], slave=1)
    elif kind == "force":
        client.write_registers(8, [1, op[1], op[2], op[3]], slave=1)
    elif kind == "release":
        client.write_registers(8, [2, op[1], op[2], 0], slave=1)
    else:
        client.write_registers(8, [3, 0, 0, 0], slave=1)
    check(scan(client) == s, "operation %r was not served within the gap after scan %d" % (op, s))
    rows.append((s, column, value))
check(client.read_holding_registers(7, 1, slave=1).registers == [0], "the forced count after release all")
client.close()
out, err = plc.communicate(timeout=30)
check(plc.returncode == 0, "the soft PLC's status %d: %s" % (plc.returncode, err))
check("%d scans in real time" % cycles in err and " 0 overruns" in err, "its report: " + err)

columns = sorted({c for _, c, _ in rows}, key=lambda c: [r[1] for r in rows].index(c))
with open(os.path.join(WORK, "stimulus.csv"), "w") as f:
    f.write("cycle," + ",".join(columns) + "\n")
    for s in sorted({r[0] for r in rows}):
        cells = {c: v for (t, c, v) in rows if t == s}
        f.write("%d,%s\n" % (s, ",".join(cells.get(c, "") for c in columns)))
r = run([VARNEL, "sim", os.path.join(EXAMPLES, example + ".ld"), "--stimulus", os.path.join(WORK, "stimulus.csv"),
         "--cycles", str(cycles), "--trace", os.path.join(WORK, "sim.csv")])
check(r.returncode == 0, "varnel sim: " + r.stderr)
plc_trace = open(os.path.join(WORK, "plc.csv")).read()
sim_trace = open(os.path.join(WORK, "sim.csv")).read()
check(plc_trace == sim_trace, "the soft PLC's trace differs from varnel sim's with the same stimulus "
      "(%s/plc.csv, %s/sim.csv)" % (WORK, WORK))

# ---- motor_latch: mbpoll, read-only, varnel monitor -----------------------------------------
example = "motor_latch"
kit = build(example)
project = os.path.join(EXAMPLES, example + ".ld")
plc, port = start(kit, example, "--modbus-read-only")
r = run(["mbpoll", "-m", "tcp", "-p", str(port), "-0", "-1", "-t", "4", "-r", "0", "-c", "2", "127.0.0.1"])
check(r.returncode == 0 and "[0]: \t22092" in r.stdout and "[1]: \t1" in r.stdout, "mbpoll read: " + r.stdout + r.stderr)
answer = raw(port, struct.pack(">BHH", 5, 0, 0xFF00))
check(answer == bytes([0x85, 1]), "a write when read-only: %s" % answer.hex())
stop(plc)

plc, port = start(kit, example)
r = run(["mbpoll", "-m", "tcp", "-p", str(port), "-0", "-1", "-t", "0", "-r", "0", "127.0.0.1", "1"])
check(r.returncode == 0, "mbpoll write of coil 0: " + r.stdout + r.stderr)
r = run([VARNEL, "monitor", project, "--tcp", "127.0.0.1:%d" % port, "--once"])
check(r.returncode == 0 and r.stdout.startswith("scan ") and "Ylamp=" in r.stdout and r.stderr == "",
      "monitor --once: " + r.stdout + r.stderr)
r = run([VARNEL, "monitor", project, "--tcp", "127.0.0.1:%d" % port, "--force", "Xoverload=1"])
check(r.returncode == 0 and r.stdout == "", "monitor --force: " + r.stdout + r.stderr)
r = run([VARNEL, "monitor", project, "--tcp", "127.0.0.1:%d" % port, "--watch", "Xoverload,Ylamp", "--seconds", "0.5",
         "--interval", "50", "--record", os.path.join(WORK, "record.csv")])
record = open(os.path.join(WORK, "record.csv")).read().splitlines()
check(r.returncode == 0 and "Xoverload=1(forced)" in r.stdout, "monitor --watch: " + r.stdout + r.stderr)
check(record[0] == "scan,Xoverload,Ylamp" and len(record) > 3 and all(l.split(",")[1:] == ["1", "1"] for l in record[2:]),
      "the record: %r" % record[:5])
check([int(l.split(",")[0]) for l in record[1:]] == sorted({int(l.split(",")[0]) for l in record[1:]}),
      "the record's scans rise")
r = run([VARNEL, "monitor", project, "--tcp", "127.0.0.1:%d" % port, "--release", "all", "--once"])
check(r.returncode == 0 and "Xoverload=0" in r.stdout and "0 forced" in r.stdout, "monitor --release all: " + r.stdout)
r = run([VARNEL, "monitor", os.path.join(EXAMPLES, "conveyor_count.ld"), "--tcp", "127.0.0.1:%d" % port, "--once"])
check("warning: the controller runs program 0x" in r.stderr, "monitor of another project: " + r.stderr)
r = run([VARNEL, "monitor", project, "--tcp", "127.0.0.1:%d" % port, "--set", "Xnothing=1"])
check(r.returncode == 2 and "'Xnothing' is no name" in r.stderr, "monitor --set of an unknown name: %d %s" % (r.returncode, r.stderr))
stop(plc)

print("%d passed, %d failed" % (1 if not failures else 0, 1 if failures else 0))
sys.exit(1 if failures else 0)
