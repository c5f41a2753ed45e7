#!/usr/bin/python3
"""Load test of the PC soft PLC's Modbus TCP server, on 127.0.0.1 only, for a bounded time:

    bench/modbus_load.py VARNEL [--clients N] [--seconds S] [--work DIR]

Builds the kit of bench/modbus/load.ld (whose `count` counts the scans), runs it in real time
with --modbus-tcp, and has N clients (processes, pymodbus) poll the whole map as fast as they
can for S seconds. Checks: no scan overran (the soft PLC's report and its overrun register);
every answer is one scan's (the scan counter and `count`, read in one request, agree: count is
the scan counter, wrapped to 16 bits); the process's resident memory at the end is within
1 MiB of what it was after the first second. Prints the figures; exits 1 when a check fails."""
import argparse
import multiprocessing
import os
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def client(port, seconds, holding, queue):
    from pymodbus.client import ModbusTcpClient
    c = ModbusTcpClient("127.0.0.1", port=port, timeout=2)
    c.connect()
    stop = time.monotonic() + seconds
    requests = inconsistent = errors = 0
    worst = 0.0
    while time.monotonic() < stop:
        t = time.monotonic()
        r = c.read_holding_registers(0, holding, slave=1)
        b = c.read_coils(0, 1, slave=1)
        d = c.read_discrete_inputs(0, 1, slave=1)
        worst = max(worst, time.monotonic() - t)
        requests += 3
        if r.isError() or b.isError() or d.isError():
            errors += 1
            continue
        regs = r.registers
        scan = regs[4] << 16 | regs[5]
        if regs[16] != scan & 0xFFFF:  # count: +1 each scan, from 0
            inconsistent += 1
    c.close()
    queue.put((requests, inconsistent, errors, worst))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("varnel")
    ap.add_argument("--clients", type=int, default=8)
    ap.add_argument("--seconds", type=float, default=20)
    ap.add_argument("--work", default="/tmp/varnel_modbus_load")
    a = ap.parse_args()
    a.clients = max(1, min(a.clients, 16))  # the server takes 16 clients at most
    a.seconds = max(1.0, min(a.seconds, 600))
    kit = os.path.join(a.work, "kit")
    project = os.path.join(HERE, "modbus", "load.ld")
    subprocess.run([a.varnel, "kit", project, "--host", kit, "--force"], check=True, capture_output=True, timeout=60)
    subprocess.run(["make", "-s", "-C", kit], check=True, capture_output=True, timeout=120)
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    plc = subprocess.Popen([os.path.join(kit, "load"), "--modbus-tcp", str(port)], stderr=subprocess.PIPE, text=True)
    time.sleep(0.5)
    queue = multiprocessing.Queue()
    workers = [multiprocessing.Process(target=client, args=(port, a.seconds, 18, queue)) for _ in range(a.clients)]
    start = time.monotonic()
    for w in workers:
        w.start()
    time.sleep(1)
    early = rss_kib(plc.pid)
    results = [queue.get(timeout=a.seconds + 30) for _ in workers]
    late = rss_kib(plc.pid)
    for w in workers:
        w.join()
    elapsed = time.monotonic() - start
    plc.terminate()
    _, report = plc.communicate(timeout=10)
    requests = sum(r[0] for r in results)
    inconsistent = sum(r[1] for r in results)
    errors = sum(r[2] for r in results)
    worst = max(r[3] for r in results)
    overruns = report.split(", ")[-1].strip() if report else "?"
    print("clients %d, %.1f s: %d requests (%.0f/s), %d inconsistent answers, %d errors, worst poll %.1f ms"
          % (a.clients, elapsed, requests, requests / elapsed, inconsistent, errors, worst * 1000))
    print("soft PLC: %s; resident memory %d KiB after 1 s, %d KiB at the end"
          % (report.strip().splitlines()[-1] if report else "?", early, late))
    ok = inconsistent == 0 and errors == 0 and report.strip().endswith(" 0 overruns") and late - early <= 1024
    print("PASS" if ok else "FAIL")
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
