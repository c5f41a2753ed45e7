#!/usr/bin/env bash
# Stage benchmark: the time and page faults of each stage of the compiler (the reader, the I/O
# list, the rung compiler, the C back end) on generated programs, each run in a process of its
# own as a compilation is, so that a change to one stage is measured in that stage.
#
#   bench/stages.sh [--sizes 10000,200000] [--runs N] [--seed S] [--before OLD_BUILD] [BUILD]
#
# BUILD is a build folder holding libvarnel_core.a (default build/, built when missing); the
# driver bench/stage_bench.cpp is compiled against it and the sources it was configured from.
# --before times an earlier build the same way, its runs interleaved with BUILD's, for a
# before-and-after table on one machine state. Prints a Markdown table of the minimum and the
# median of N runs (default 20) of each stage, and the median page faults.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
sizes=10000,200000
runs=20
seed=1
build=
before=

usage() { sed -n '2,12s/^# \{0,1\}//p' "$0"; exit "${1:-0}"; }

while [ $# -gt 0 ]; do
    case $1 in
        --sizes) sizes=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --seed) seed=$2; shift 2 ;;
        --before) before=$2; shift 2 ;;
        -h|--help) usage ;;
        -*) echo "stages.sh: unknown option $1" >&2; usage 2 >&2 ;;
        *) build=$1; shift ;;
    esac
done

if [ -z "$build" ]; then
    build=$root/build
    if [ ! -f "$build/libvarnel_core.a" ]; then
        echo "Building $build ..." >&2
        cmake -S "$root" -B "$build" >/dev/null
        cmake --build "$build" -j --target varnel_core >/dev/null
    fi
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/varnel-stages.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Compiles the driver against a build folder's core and the sources it was configured from.
driver() {
    local dir=$1 out=$2 source
    [ -f "$dir/libvarnel_core.a" ] || { echo "stages.sh: no libvarnel_core.a in $dir" >&2; exit 1; }
    source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$dir/CMakeCache.txt")
    g++ -O2 -std=c++17 -I"$source/src" -o "$out" "$root/bench/stage_bench.cpp" "$dir/libvarnel_core.a"
}

driver "$build" "$work/after"
[ -n "$before" ] && driver "$before" "$work/before"
g++ -O2 -std=c++17 -o "$work/gen_program" "$root/bench/gen_program.cpp"

# The median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { printf "%s", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The minimum and median time of column $2 of file $1, and the median page faults of column $3.
figures() {
    local least middle faults
    least=$(awk -v t="$2" '{ print $t }' "$1" | sort -g | head -n 1)
    middle=$(awk -v t="$2" '{ print $t }' "$1" | median)
    faults=$(awk -v f="$3" '{ print $f }' "$1" | median)
    awk -v a="$least" -v b="$middle" -v c="$faults" 'BEGIN { printf "%.2f ms | %.2f ms | %d", a, b, c }'
}

stages=("read" "I/O list" "rungs" "C file")
echo
echo "Runs: $runs per build, each in a process of its own$([ -n "$before" ] && echo ", interleaved with the earlier build's")."
echo
if [ -n "$before" ]; then
    echo "| program | stage | before: min | before: median | before: faults | min | median | faults |"
    echo "|---|---|---:|---:|---:|---:|---:|---:|"
else
    echo "| program | stage | min | median | faults |"
    echo "|---|---|---:|---:|---:|"
fi
IFS=, read -r -a size_list <<<"$sizes"
for n in "${size_list[@]}"; do
    src=$work/gen_$n.ld
    "$work/gen_program" "$n" "$seed" >"$src"
    echo "Timing $n elements ..." >&2
    : >"$work/after_$n.txt"
    : >"$work/before_$n.txt"
    for ((i = 0; i < runs; i++)); do
        "$work/after" "$src" 1 >>"$work/after_$n.txt"
        [ -n "$before" ] && "$work/before" "$src" 1 >>"$work/before_$n.txt"
    done
    for s in 0 1 2 3; do
        row="| gen_$n.ld | ${stages[$s]} |"
        [ -n "$before" ] && row+=" $(figures "$work/before_$n.txt" $((2 * s + 1)) $((2 * s + 2))) |"
        row+=" $(figures "$work/after_$n.txt" $((2 * s + 1)) $((2 * s + 2))) |"
        echo "$row"
    done
done
