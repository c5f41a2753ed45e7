#!/usr/bin/python3
"""The AVR firmware's Modbus RTU slave in simavr, through a pseudo-terminal bridged to the
simulated USART (simavr_driver --rtu-pty), against real masters: mbpoll, pymodbus and
varnel monitor --rtu. Every request bounded in count and time.

    avr_rtu_test.py VARNEL SIMAVR_DRIVER PROJECT.ld WORK

Checks the status block and identity, reads and writes, a force and a release with their
forced flags and count, an exception for an address past the map, a frame with a bad CRC
dropped unanswered (the next one answered), a request for another slave unanswered, and
monitor's snapshot."""
import json
import os
import subprocess
import sys
import time

import serial
from pymodbus.client import ModbusSerialClient

VARNEL, DRIVER, PROJECT, WORK = sys.argv[1:5]
os.makedirs(WORK, exist_ok=True)
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=60, **kw)


def wait_until(condition, seconds=5.0):
    """Polls until the condition holds or the time is up: simavr may run slower than the clock
    on a loaded machine, never faster."""
    stop = time.monotonic() + seconds
    while time.monotonic() < stop:
        if condition():
            return True
        time.sleep(0.05)
    return False


def crc(frame):
    c = 0xFFFF
    for b in frame:
        c ^= b
        for _ in range(8):
            c = (c >> 1) ^ 0xA001 if c & 1 else c >> 1
    return bytes([c & 0xFF, c >> 8])


kit = os.path.join(WORK, "kit")
r = run([VARNEL, "kit", PROJECT, "--avr", kit, "--modbus", "--force"])
assert r.returncode == 0, r.stderr
check("modbus: RTU slave 1 on pins 2 (RXD) and 3 (TXD), 9600 baud" in r.stdout, "the kit's summary: " + r.stdout)
r = run(["make", "-s", "-C", kit])
assert r.returncode == 0, r.stdout + r.stderr
cost = run(["make", "-s", "-C", kit, "modbus-cost"]).stdout.strip()
print(cost)
check(cost.startswith("modbus: ") and "bytes of flash" in cost, "make modbus-cost: " + cost)
name = os.path.splitext(os.path.basename(PROJECT))[0]
io = json.loads(run([VARNEL, "io", PROJECT, "--modbus", "--format", "json"]).stdout)
link = os.path.join(WORK, "rtu")
sim = subprocess.Popen([DRIVER, os.path.join(kit, name + ".elf"), "-m", "atmega8", "-f", "8000000",
                        "--rtu-pty", link, "--seconds", "40"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
for _ in range(100):
    if os.path.exists(link):
        break
    time.sleep(0.05)
time.sleep(0.3)

r = run(["mbpoll", "-m", "rtu", "-b", "9600", "-P", "none", "-0", "-1", "-t", "4", "-r", "0", "-c", "4", link])
check(r.returncode == 0 and "[0]: \t22092" in r.stdout, "mbpoll of the status block: " + r.stdout + r.stderr)

# strict=False: a pty hands the frame over in pieces, which pymodbus's strict 1.5-character
# gap would take for its end.
client = ModbusSerialClient(port=link, baudrate=9600, parity="N", stopbits=1, bytesize=8, timeout=1, strict=False)
assert client.connect()
fixed = client.read_holding_registers(0, 16, slave=1).registers
check((fixed[2] << 16 | fixed[3]) == int(io["identity"], 16), "identity %r, varnel io %s" % (fixed[2:4], io["identity"]))
check(fixed[12:16] == [io["coils"], io["discrete_inputs"], io["input_registers"], io["holding_registers"]],
      "counts %r" % fixed[12:16])
s1 = fixed[4] << 16 | fixed[5]
start = time.monotonic()
time.sleep(0.5)
fixed = client.read_holding_registers(0, 17, slave=1).registers
s2 = fixed[4] << 16 | fixed[5]
# The bridge never runs the chip ahead of the clock: at most one scan a 50 ms, and more.
check(1 <= s2 - s1 <= (time.monotonic() - start) / 0.05 + 2, "scans in 0.5 s: %d" % (s2 - s1))
check(fixed[16] == s2 & 0xFFFF, "count %d is the scan counter %d" % (fixed[16], s2))
check(not client.write_register(16, 30000, slave=1).isError(), "write of count")
count = client.read_holding_registers(16, 1, slave=1).registers[0]
check(30000 <= count < 30100, "count after the write: %d" % count)
check(client.read_coils(0, 2, slave=1).bits[:2] == [True, False], "Ylamp on, Ymotor off")
check(not client.write_registers(8, [1, 1, 0, 1], slave=1).isError(), "force of Xrun")
check(wait_until(lambda: client.read_coils(0, 2, slave=1).bits[:2] == [False, True]), "Ymotor on while Xrun is forced")
check(client.read_discrete_inputs(0x8000, 4, slave=1).bits[:4] == [False, False, True, False], "forced flags")
check(client.read_holding_registers(7, 1, slave=1).registers == [1], "forced count 1")
r = run([VARNEL, "monitor", PROJECT, "--rtu", link, "--once"])
check(r.returncode == 0 and "Xrun=1(forced)" in r.stdout and "Ymotor=1" in r.stdout and r.stderr == "",
      "monitor --rtu --once: " + r.stdout + r.stderr)
check(not client.write_registers(8, [2, 1, 0, 0], slave=1).isError(), "release of Xrun")
check(wait_until(lambda: client.read_coils(0, 2, slave=1).bits[:2] == [True, False]), "Ymotor off after the release")
e = client.read_coils(3, 1, slave=1)
check(e.isError() and getattr(e, "exception_code", 0) == 2, "a coil past the map: %r" % e)
client.close()

# Raw frames: a bad CRC and another slave's are dropped; a good one after them is answered.
with serial.Serial(link, 9600, timeout=0.5) as line:
    good = bytes([1, 3, 0, 0, 0, 1])
    for frame, answered in [(good + b"\x00\x00", False), (bytes([2, 3, 0, 0, 0, 1]) + crc(bytes([2, 3, 0, 0, 0, 1])), False),
                            (good + crc(good), True)]:
        line.reset_input_buffer()
        line.write(frame)
        reply = line.read(7)
        if answered:
            check(reply == bytes([1, 3, 2, 0x56, 0x4C]) + crc(bytes([1, 3, 2, 0x56, 0x4C])), "answer %s" % reply.hex())
        else:
            check(reply == b"", "frame %s was answered: %s" % (frame.hex(), reply.hex()))
        time.sleep(0.05)
sim.terminate()
sim.communicate(timeout=10)
print("%d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
sys.exit(1 if failures else 0)
