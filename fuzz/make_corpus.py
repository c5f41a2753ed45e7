#!/usr/bin/env python3
"""Writes the generated part of the fuzz seed corpus: small random project files that use
every element kind, every header line and both kinds of block, with values near the
format's limits. Run it again only to change the corpus: the files are checked in.

    fuzz/make_corpus.py fuzz/corpus [count]
"""
import random
import sys

NAMES = ["Xa", "Xb", "Xstart", "Yq", "Ymotor", "Rflag", "Rx", "Tdelay", "Ccount", "v", "w",
         "dest", "idx", "A0", "$bad", "x;y", "n" * 127, "n" * 128]
NUMBERS = [0, 1, -1, 2, 5, 100, 32767, -32768, 32768, 40000, 99999, 100000, 150000,
           1638449999, 1638450000, 2147483647, -2147483648, 99999999999]


def name(r):
    return r.choice(NAMES[:12]) if r.random() < 0.9 else r.choice(NAMES)


def number(r):
    return r.choice(NUMBERS) if r.random() < 0.7 else r.randint(-10, 200000)


def operand(r):
    return name(r) if r.random() < 0.6 else str(number(r)) if r.random() < 0.9 else "'A'"


def element(r):
    kind = r.randrange(18)
    if kind == 0: return "CONTACTS %s %d" % (r.choice(["Xa", "Xb", "Yq", "Rflag", "start"]), r.randint(0, 1))
    if kind == 1: return "COIL %s %d %d %d" % (r.choice(["Yq", "Ymotor", "Rflag", "Xa"]), *[r.randint(0, 1) for _ in range(3)])
    if kind == 2: return r.choice(["OSR", "OSF", "SHORT", "OPEN", "MASTER_RELAY"])
    if kind == 3: return "%s %s %d" % (r.choice(["TON", "TOF", "RTO"]), r.choice(["Tdelay", "Tq"]), r.choice([100000, 150000, 1000000, 99999, -5]))
    if kind == 4: return "%s %s %d" % (r.choice(["CTU", "CTD", "CTC"]), "Ccount", number(r))
    if kind == 5: return "RES %s" % r.choice(["Ccount", "Tdelay"])
    if kind == 6: return "MOVE %s %s" % (name(r), operand(r))
    if kind == 7: return "%s %s %s %s" % (r.choice(["ADD", "SUB", "MUL", "DIV"]), name(r), operand(r), operand(r))
    if kind == 8: return "%s %s %s" % (r.choice(["EQU", "NEQ", "GRT", "GEQ", "LES", "LEQ"]), operand(r), operand(r))
    if kind == 9: return "SHIFT_REGISTER reg %d" % r.choice([0, 1, 2, 5, -1, 40000])
    if kind == 10:
        n = r.choice([0, 1, 3, 61, 62, -1])
        return "LOOK_UP_TABLE %s %s %d 0 %s" % (name(r), name(r), n, " ".join(str(number(r)) for _ in range(max(n, 0) % 8)))
    if kind == 11:
        n = r.choice([0, 1, 2, 3, 31, 32, -1])
        xs = sorted(r.sample(range(-50, 50), 8))
        return "PIECEWISE_LINEAR %s %s %d %s" % (name(r), name(r), n, " ".join("%d %d" % (x, r.randint(-99, 99)) for x in xs[:max(n, 0) % 8]))
    if kind == 12: return "READ_ADC A0"
    if kind == 13: return "SET_PWM duty %d" % number(r)
    if kind == 14: return "%s ch" % r.choice(["UART_RECV", "UART_SEND"])
    if kind == 15: return "PERSIST %s" % name(r)
    if kind == 16:
        text = r.choice(["Hi", "v=\\-3", "\\x41\\r\\n", "\\3", "\\t", "a\\"])
        var = "(none)" if "\\3" not in text and "-3" not in text else "v"
        return "FORMATTED_STRING %s %d %s" % (var, len(text), " ".join(str(ord(ch)) for ch in text))
    return "COMMENT note\\nline two"


def block(r, kind, depth, lines):
    indent = "    " * depth
    for _ in range(r.randint(0, 4 if depth > 1 else 6)):
        if depth < 4 and r.random() < 0.2:
            inner = "PARALLEL" if kind == "SERIES" else "SERIES"
            lines.append(indent + inner)
            block(r, inner, depth + 1, lines)
            lines.append(indent + "END")
        else:
            lines.append(indent + element(r))


def program(r):
    lines = []
    if r.random() < 0.5: lines.append("MICRO=" + r.choice(["Atmel AVR ATmega16 40-PDIP", "Atmel AVR ATmega8 28-PDIP", "Nonexistent"]))
    for key in ["CYCLE=", "CRYSTAL=", "BAUD=", "COMPILED="]:
        if r.random() < 0.3: lines.append(key + str(number(r)))
    if r.random() < 0.4:
        lines.append("IO LIST")
        for n in ["Xa", "Xb", "Yq", "A0"][: r.randint(0, 4)]: lines.append("    %s at %d" % (n, r.randint(0, 40)))
        lines.append("END")
    lines.append("PROGRAM")
    for _ in range(r.randint(0, 4)):
        lines.append("RUNG")
        block(r, "SERIES", 1, lines)
        lines.append("END")
    end = "\r\n" if r.random() < 0.1 else "\n"
    return end.join(lines) + end


def main():
    folder = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    r = random.Random(20261222)
    for i in range(count):
        with open("%s/generated_%03d.ld" % (folder, i), "w", newline="") as f:
            f.write(program(r))


if __name__ == "__main__":
    main()
