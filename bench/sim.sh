#!/usr/bin/env bash
# Simulator benchmark: simulated cycles per second of `varnel sim`'s machine, and the ratio to
# the same program's C file compiled with cc -O2, on this machine, for the examples and a
# generated program of 1000 elements (bench/gen_program.cpp).
#
# Both sides play the same inputs (bench/sim_bench.cpp) and time only their cycles: the C side
# is the C file of varnel_compiler with a generated main whose I/O functions hold the inputs
# and outputs in variables, as a firmware's would; the simulator side is the library's
# machine, built once before the clock starts. The generated program divides by no zero
# (--constant-divisors). Prints a Markdown table.
#
#   bench/sim.sh [--seconds S] [--runs N] [--elements N] [--seed S] [--quick]
#
# Each figure is the best of N runs (default 3) of S seconds (default 0.5); --quick takes one
# run of 0.2 s. The build folder is build/ (built when the libraries are missing).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=0.5
runs=3
elements=1000
seed=1

usage() { sed -n '2,15s/^# \{0,1\}//p' "$0"; exit "${1:-0}"; }

while [ $# -gt 0 ]; do
    case $1 in
        --seconds) seconds=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --elements) elements=$2; shift 2 ;;
        --seed) seed=$2; shift 2 ;;
        --quick) seconds=0.2; runs=1; shift ;;
        -h|--help) usage ;;
        *) echo "sim.sh: unknown argument $1" >&2; usage 2 >&2 ;;
    esac
done

build=$root/build
if [ ! -f "$build/libvarnel_tools.a" ] || [ ! -x "$build/varnel_compiler" ]; then
    echo "Building $build ..." >&2
    cmake -S "$root" -B "$build" >/dev/null
    cmake --build "$build" -j4 --target varnel_compiler varnel_tools >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/varnel-simbench.XXXXXX")
trap 'rm -rf "$work"' EXIT

g++ -O2 -std=c++17 -DVARNEL_VERSION='"bench"' -I"$root/src" -o "$work/sim_bench" "$root/bench/sim_bench.cpp" \
    "$build/libvarnel_tools.a" "$build/libvarnel_core.a"
g++ -O2 -std=c++17 -o "$work/gen_program" "$root/bench/gen_program.cpp"
printf 'typedef signed short SWORD;\ntypedef unsigned char BOOL;\n' >"$work/ladder.h"

# The best (highest) figure of $runs runs of a command that prints "CYCLES_PER_SECOND CHECKSUM".
best() {
    local i v top=0
    for ((i = 0; i < runs; i++)); do
        v=$("$@" | awk '{ print $1 }')
        top=$(awk -v a="$top" -v b="$v" 'BEGIN { print (b > a ? b : a) }')
    done
    echo "$top"
}

human() { awk -v v="$1" 'BEGIN { if (v >= 1e6) printf "%.2f M", v / 1e6; else if (v >= 1e3) printf "%.1f k", v / 1e3; else printf "%.0f ", v }'; }

programs=("$root"/examples/*.ld)
"$work/gen_program" "$elements" "$seed" --constant-divisors >"$work/gen_$elements.ld"
programs+=("$work/gen_$elements.ld")

rows=()
failed=0
for src in "${programs[@]}"; do
    name=$(basename "$src" .ld)
    # A program whose peripherals the C file's target refuses (UART, PWM) runs only on the
    # firmware back end: there is no compiled C to time it against.
    if ! "$work/sim_bench" "$src" c-target; then
        echo "Skipping $name: the C file's target refuses its peripherals" >&2
        continue
    fi
    echo "Timing $name ..." >&2
    if ! "$build/varnel_compiler" "$src" "$work/$name.c" >"$work/$name.log"; then
        echo "sim.sh: varnel_compiler refused $src" >&2
        failed=1
        continue
    fi
    "$work/sim_bench" "$src" harness >"$work/${name}_main.c"
    cc -O2 -I"$work" -o "$work/${name}_c" "$work/$name.c" "$work/${name}_main.c"
    c=$(best "$work/${name}_c" "$seconds")
    sim=$(best "$work/sim_bench" "$src" run "$seconds")
    ratio=$(awk -v c="$c" -v s="$sim" 'BEGIN { printf "%.1f", (s > 0 ? c / s : 0) }')
    ns=$(awk -v s="$sim" 'BEGIN { printf "%.0f", (s > 0 ? 1e9 / s : 0) }')
    rows+=("| $name | $(human "$sim")cycles/s | $ns ns | $(human "$c")cycles/s | ${ratio}x |")
done

echo
echo "Simulator against the C file at cc -O2 ($(cc --version | head -n 1)); best of $runs run(s) of $seconds s each."
echo
echo "| program | simulator | per cycle | compiled C (-O2) | C / simulator |"
echo "|---|---:|---:|---:|---:|"
for row in "${rows[@]}"; do echo "$row"; done
exit "$failed"
