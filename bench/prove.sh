#!/usr/bin/env bash
# Prover benchmark: the time `varnel prove` takes for each property of the examples (the
# goal is under a second each), and on generated programs of 1 000 and 10 000 elements
# (bench/gen_program.cpp, with constant divisors), for a property that holds (the counts of
# the program's first ten on-delay timers are never negative): the depth its bounded search
# alone reaches within a time limit (60 s by default), and the time k-induction takes to
# prove it. Prints Markdown tables.
#
#   bench/prove.sh [--seconds S] [--sizes N,N] [--quick]
#
# --quick: 5 seconds on 1 000 elements only. The build folder is build/ (built when varnel
# is missing).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=60
sizes=1000,10000

usage() { sed -n '2,10s/^# \{0,1\}//p' "$0"; exit "${1:-0}"; }

while [ $# -gt 0 ]; do
    case $1 in
        --seconds) seconds=$2; shift 2 ;;
        --sizes) sizes=$2; shift 2 ;;
        --quick) seconds=5; sizes=1000; shift ;;
        -h|--help) usage ;;
        *) echo "prove.sh: unknown argument $1" >&2; usage 2 >&2 ;;
    esac
done

varnel=$root/build/varnel
if [ ! -x "$varnel" ]; then
    echo "Building $root/build ..." >&2
    cmake -S "$root" -B "$root/build" >/dev/null
    cmake --build "$root/build" -j4 --target varnel >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/varnel-provebench.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "Time per property on the examples (\`varnel prove --stats --faults\`):"
echo
echo "| example | property | verdict | seconds |"
echo "|---|---|---|---:|"
for props in "$root"/examples/*_props.txt; do
    example=$(basename "$props" _props.txt)
    # Exit status 1 (a property that fails) is a verdict like any other here.
    (cd "$root" && "$varnel" prove "examples/$example.ld" "examples/$example"_props.txt --stats --faults || true) |
        sed -n 's/^[^ ]*: \([a-z]* [^:]*\|no [^:]*\): \([a-z][a-z ]*[0-9]*[a-z ]*\) (\([0-9.]*\) s.*$/| '"$example"' | \1 | \2 | \3 |/p'
done

g++ -O2 -std=c++17 -o "$work/gen_program" "$root/bench/gen_program.cpp"
echo
echo "Depth of the bounded search alone in $seconds s (\`--no-induction --depth 100000 --timeout $seconds\`),"
echo "and the default run (bounded search and k-induction, \`--timeout $seconds\`):"
echo
echo "| elements | property | depth reached | seconds | default run | seconds |"
echo "|---:|---|---:|---:|---|---:|"
for n in ${sizes//,/ }; do
    "$work/gen_program" "$n" 1 --constant-divisors >"$work/g$n.ld"
    timers=$(grep -o 'TON T[A-Za-z0-9_]*' "$work/g$n.ld" | cut -d' ' -f2 | awk '!seen[$0]++' | awk 'NR <= 10')
    printf 'always counting: %s\n' "$(echo "$timers" | sed 's/$/ >= 0/' | paste -sd'&' | sed 's/&/ \& /g')" >"$work/p$n.txt"
    line=$("$varnel" prove "$work/g$n.ld" "$work/p$n.txt" --no-induction --depth 100000 --timeout "$seconds" --stats || true)
    depth=$(echo "$line" | sed -n 's/.*holds for \([0-9]*\) scans.*/\1/p')
    verdict=$(echo "$line" | sed -n 's/.*: always counting: \([a-z]*\).*/\1/p')
    time=$(echo "$line" | sed -n 's/.*(\([0-9.]*\) s).*/\1/p')
    proof=$("$varnel" prove "$work/g$n.ld" "$work/p$n.txt" --timeout "$seconds" --stats || true)
    proved=$(echo "$proof" | sed -n 's/.*: always counting: \([a-z][a-z ]*[0-9]*[a-z ]*\) (.*/\1/p')
    proofTime=$(echo "$proof" | sed -n 's/.*(\([0-9.]*\) s.*/\1/p')
    echo "| $n | ten timers' counts >= 0 | ${depth:-?} ($verdict) | $time | $proved | $proofTime |"
done
