#!/usr/bin/env bash
# Benchmark of varnel lsp: a generated program of 1000 elements (bench/gen_program.cpp) opened
# as an editor opens it, then one-character changes until their diagnostics are published,
# hover and definition on a name, and the server's memory over the changes (bench/lsp_bench.py
# says what is measured and the goals: diagnostics within 30 ms, hover and definition within
# 5 ms, memory flat over 10 000 changes).
#
#   bench/lsp.sh [--quick] [--elements N] [--goals] [BUILD_DIR]
#
# BUILD_DIR holds varnel (default build/). --quick (for CI) makes 1000 changes instead of
# 10 000; --goals exits 1 when a goal is missed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
changes=10000
elements=1000
goals=
build=$root/build
while [ $# -gt 0 ]; do
    case $1 in
    --quick) changes=1000 ;;
    --elements) elements=$2; shift ;;
    --goals) goals=--goals ;;
    -h|--help) sed -n '2,12s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) build=$1 ;;
    esac
    shift
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -O2 -std=c++17 -o "$work/gen_program" "$root/bench/gen_program.cpp"
"$work/gen_program" "$elements" 1 >"$work/gen_$elements.ld"
python3 "$root/bench/lsp_bench.py" "$build/varnel" "$work/gen_$elements.ld" --changes "$changes" $goals
