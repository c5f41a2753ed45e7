#!/usr/bin/env bash
# The firmware back end's figures, as Markdown tables:
#  1. motor_latch on an ATmega16: flash and RAM of the AVR kit around the firmware back end's
#     C and around the compiler's own (--fixed-c), and CPU cycles a scan in simavr over 2000
#     scans (PlcCycle alone, and the whole scan with its I/O images, PlcScan);
#  2. a generated program of 1000 elements built for an ATmega16: flash and RAM;
#  3. build time and peak memory of the firmware C with avr-gcc -Os and gcc -O2 (and of the
#     compiler's own C at the smallest size) for generated programs of 10 000 to 50 000
#     elements.
# Measured, not asserted: this is no test.
#
#   bench/firmware.sh [BUILD] [--sizes 10000,20000,50000]
#
# BUILD is the build folder (default build), which holds varnel, varnel_compiler and
# tests/avr/simavr_driver. Needs gcc-avr, avr-libc, simavr and GNU time (/usr/bin/time).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build
sizes=10000,20000,50000
while [ $# -gt 0 ]; do
    case $1 in
    --sizes) sizes=$2; shift 2 ;;
    --help | -h) sed -n '2,16p' "$0"; exit 0 ;;
    *) build=$(cd "$1" && pwd); shift ;;
    esac
done
varnel=$build/varnel
compiler=$build/varnel_compiler
driver=$build/tests/avr/simavr_driver
for tool in "$varnel" "$compiler" "$driver"; do
    [ -x "$tool" ] || { echo "bench/firmware.sh: build $tool first" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "bench/firmware.sh: needs GNU time (Debian: time)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -O2 -std=c++17 -o "$work/gen_program" "$root/bench/gen_program.cpp"
g++ -O2 -std=c++17 -I"$root/src" -o "$work/firmware_c" "$root/bench/firmware_c.cpp" "$build/libvarnel_core.a"

# ---- 1. motor_latch on an ATmega16 -----------------------------------------------------
example=$root/examples/motor_latch_atmega16.ld
stimulus=$work/latch.csv
# 2000 scans: the inputs toggled now and then, so every rung takes both ways.
awk 'BEGIN { print "cycle,Xstart,Xstop,Xoverload";
             for (c = 0; c < 2000; c += 10) print c "," (c % 40 == 10) "," (c % 120 == 70) "," (c % 400 == 250) }' \
    >"$stimulus"

flash() { avr-size -A "$1" | awk '$1 == ".text" || $1 == ".data" { s += $2 } END { print s }'; }
ram() { avr-size -A "$1" | awk '$1 == ".data" || $1 == ".bss" { s += $2 } END { print s }'; }
scan_cycles() { # ELF FUNCTION: the mean CPU cycles from its entry to its return
    "$driver" "$1" -m atmega16 -f 16000000 --map "$(dirname "$1")/pins.map" --stim "$stimulus" \
        --scan "$2" --trace "$work/trace.csv" 2>&1 >/dev/null | sed -n 's/.*mean scan \([0-9.]*\) CPU cycles.*/\1/p'
}

echo "### motor_latch on an ATmega16 (avr-gcc -Os -flto, simavr, 2000 scans)"
echo
echo "| firmware | flash | RAM | cycles a scan (PlcCycle) | cycles a scan (with the I/O images) |"
echo "|---|---:|---:|---:|---:|"
for form in firmware fixed; do
    dir=$work/$form
    options=""
    [ $form = fixed ] && options=--fixed-c
    "$varnel" kit "$example" --avr "$dir" $options >/dev/null
    make -s -C "$dir" >/dev/null 2>&1
    elf=$dir/motor_latch_atmega16.elf
    whole="-"
    [ $form = firmware ] && whole=$(scan_cycles "$elf" PlcScan)
    label="the firmware back end's (default)"
    [ $form = fixed ] && label="the compiler's own C (--fixed-c)"
    echo "| $label | $(flash "$elf") B | $(ram "$elf") B | $(scan_cycles "$elf" PlcCycle) | $whole |"
done
echo

# ---- 2. 1000 elements on an ATmega16 ---------------------------------------------------
# The AVR kit's form of the firmware C (firmware_c) and a stub main that calls it: the
# program's flash, with none of the runtime's.
stub() { # DIR: a main that runs the program's scan
    printf '#include "ladder.h"\nint main(void)\n{\n    for (;;) PlcCycle();\n}\n' >"$1/stub.c"
}
"$work/gen_program" 1000 1 --constant-divisors >"$work/p1000.ld"
mkdir -p "$work/k1000"
cp "$root/tests/behaviour/ladder.h" "$work/k1000/ladder.h"
printf 'void PlcCycle(void);\n' >>"$work/k1000/ladder.h"
"$work/firmware_c" "$work/p1000.ld" >"$work/k1000/ladder.c"
stub "$work/k1000"
avr-gcc -mmcu=atmega16 -Os -flto -std=c99 -I"$work/k1000" -o "$work/p1000.elf" \
    "$work/k1000/ladder.c" "$work/k1000/stub.c"
echo "### A generated program of 1000 elements on an ATmega16 (16 KB flash, 1 KB RAM)"
echo
echo "| elements | flash | RAM |"
echo "|---:|---:|---:|"
echo "| 1000 | $(flash "$work/p1000.elf") B | $(ram "$work/p1000.elf") B |"
echo

# ---- 3. Build time and memory ----------------------------------------------------------
# Each compiler builds the form of the C its kit writes: avr-gcc the AVR kit's, gcc the PC
# kit's (branchless bit writes); the compiler's own C file at the smallest size only (at 50 000
# elements avr-gcc would need gigabytes for it).
measure() { # OUT COMMAND...: "seconds peak-MiB" of the command
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>&1 || { echo "failed -"; return; }
    awk '{ printf "%.2f s | %.0f MiB", $1, $2 / 1024 }' "$work/time.txt"
}
echo "### Building the C file of a generated program (one run each)"
echo
echo "| elements | C file | avr-gcc -Os | gcc -O2 |"
echo "|---:|---|---:|---:|"
IFS=, read -ra list <<<"$sizes"
for n in "${list[@]}"; do
    "$work/gen_program" "$n" 1 >"$work/p$n.ld"
    mkdir -p "$work/c$n"
    cp "$root/tests/behaviour/ladder.h" "$work/c$n/ladder.h"
    "$work/firmware_c" "$work/p$n.ld" >"$work/c$n/avr.c"
    "$work/firmware_c" "$work/p$n.ld" --branchless >"$work/c$n/pc.c"
    echo "| $n | firmware | $(measure avr-gcc -mmcu=atmega16 -Os -std=c99 -I"$work/c$n" -c "$work/c$n/avr.c" -o "$work/o.o") |" \
         "$(measure gcc -O2 -std=c99 -I"$work/c$n" -c "$work/c$n/pc.c" -o "$work/o.o") |"
    if [ "$n" = "${list[0]}" ]; then
        "$compiler" "$work/p$n.ld" "$work/fixed$n.c" >/dev/null
        cp "$root/tests/behaviour/ladder.h" "$work/fixed_ladder.h"
        mkdir -p "$work/fixedinc" && cp "$work/fixed_ladder.h" "$work/fixedinc/ladder.h"
        echo "| $n | compiler's own | $(measure avr-gcc -mmcu=atmega16 -Os -std=c99 -I"$work/fixedinc" -c "$work/fixed$n.c" -o "$work/o.o") |" \
             "$(measure gcc -O2 -std=c99 -I"$work/fixedinc" -c "$work/fixed$n.c" -o "$work/o.o") |"
    fi
done
