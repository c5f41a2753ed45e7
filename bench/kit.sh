#!/usr/bin/env bash
# The PC kit's program against `varnel sim` on trace-bound runs: for the examples and a
# generated program (bench/gen_program.cpp, --constant-divisors), the kit written by
# `varnel kit --host` (the firmware back end's C, against `varnel sim`) and by `varnel kit
# --host --fixed-c` (the compiler's own C file, against `varnel sim --skip-peripherals`),
# each built with cc -O2, then `PROGRAM --cycles N --trace FILE` and the simulator's run of
# the same cycles timed, the best of a few runs each. Each pair of traces must be the same
# bytes. Prints a Markdown table.
#
#   bench/kit.sh [--cycles N] [--elements N] [--runs N] [--quick] [BUILD_DIR]
#
# --cycles is the examples' run (default 2000000); the generated program runs a hundredth of
# it. BUILD_DIR holds varnel (default build/, built when missing); the traces are written in
# a scratch folder under $TMPDIR.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cycles=2000000
elements=1000
runs=3
build=

usage() { sed -n '2,15s/^# \{0,1\}//p' "$0"; exit "${1:-0}"; }

while [ $# -gt 0 ]; do
    case $1 in
        --cycles) cycles=$2; shift 2 ;;
        --elements) elements=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --quick) cycles=200000; runs=1; shift ;;
        -h|--help) usage ;;
        -*) echo "kit.sh: unknown option $1" >&2; usage 2 >&2 ;;
        *) build=$1; shift ;;
    esac
done

if [ -z "$build" ]; then
    build=$root/build
    if [ ! -x "$build/varnel" ]; then
        echo "Building $build ..." >&2
        cmake -S "$root" -B "$build" >/dev/null
        cmake --build "$build" -j6 --target varnel >/dev/null
    fi
fi
varnel=$(cd "$build" && pwd)/varnel

work=$(mktemp -d "${TMPDIR:-/tmp}/varnel-kitbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
g++ -O2 -std=c++17 -o "$work/gen_program" "$root/bench/gen_program.cpp"
"$work/gen_program" "$elements" 1 --constant-divisors >"$work/gen_$elements.ld"

# The best (least) wall time in seconds of $runs runs of a command, its output discarded.
best() {
    local i t0 t1 top=
    for ((i = 0; i < runs; i++)); do
        t0=${EPOCHREALTIME/[.,]/}
        "$@" >/dev/null
        t1=${EPOCHREALTIME/[.,]/}
        top=$(awk -v a="$top" -v b="$(( t1 - t0 ))" 'BEGIN { print (a == "" || b < a ? b : a) }')
    done
    awk -v t="$top" 'BEGIN { printf "%.3f", t / 1e6 }'
}

# "KIT SIM RATIO" for one kind of kit of a program: its folder, its kit options, the
# simulator's options; "- - -" when the kit refuses the program (the compiler's own C file has
# no peripherals).
compare() {
    local src=$1 n=$2 dir=$3 kitOption=$4 simOption=$5 kit sim
    if ! "$varnel" kit "$src" --host "$dir" $kitOption >/dev/null 2>&1; then
        echo "- - -"
        return
    fi
    # The Makefile's build without Modbus TCP, which the timed run does not serve.
    (cd "$dir" && cc -std=c99 -O2 -o program main.c io.c ladder.c peripherals.c)
    kit=$(best "$dir/program" --cycles "$n" --trace "$work/kit.csv")
    sim=$(best "$varnel" sim "$src" $simOption --cycles "$n" --trace "$work/sim.csv")
    if ! cmp -s "$work/kit.csv" "$work/sim.csv"; then
        echo "kit.sh: the traces of $(basename "$dir") differ" >&2
        exit 1
    fi
    echo "$kit $sim $(awk -v k="$kit" -v s="$sim" 'BEGIN { printf "%.1f", (k > 0 ? s / k : 0) }')"
}

rows=()
for src in "$root"/examples/*.ld "$work/gen_$elements.ld"; do
    name=$(basename "$src" .ld)
    n=$cycles
    [ "$name" = "gen_$elements" ] && n=$((cycles / 100))
    echo "Timing $name ..." >&2
    read -r fk fs fr < <(compare "$src" "$n" "$work/$name" "" "")
    read -r ck cs cr < <(compare "$src" "$n" "$work/${name}_fixed" --fixed-c --skip-peripherals)
    mb=$(awk -v b="$(wc -c <"$work/kit.csv")" 'BEGIN { printf "%.1f", b / 1048576 }')
    rows+=("| $name | $n | $mb MiB | $fk s | $fs s | ${fr}x | $ck s | $cs s | ${cr}x |")
    rows[-1]=${rows[-1]//- s/-}
    rows[-1]=${rows[-1]//-x/-}
done

echo
echo "The PC kit's program (cc -O2) against varnel sim, best of $runs run(s) each: the firmware"
echo "back end's C against sim, the compiler's own C file (--fixed-c) against sim --skip-peripherals."
echo
echo "| program | cycles | trace | kit | sim | sim / kit | kit --fixed-c | sim --skip-peripherals | sim / kit |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
for row in "${rows[@]}"; do echo "$row"; done
