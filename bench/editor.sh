#!/usr/bin/env bash
# The editor's benchmark, in headless Chromium (Debian's chromium, driven by puppeteer-core):
# on a generated program (bench/gen_program.cpp, --constant-divisors), the time from an edit in
# the operand panel to the page redrawn with its diagnostics, the simulation's cycles a second
# at 100x with the time between the drawing's updates, and the size of the engine's .wasm.
# Goals: an edit redrawn in at most 50 ms; at least 2 000 cycles a second, the drawing updated
# at most every 50 ms. Prints a Markdown table.
#
#   bench/editor.sh [--elements N] [--edits N] [--seconds S] [--quick] [--goals]
#
# The page is the playground the build folder build/ holds (cmake --build build --target
# playground), with the program in its address; puppeteer-core is the one the browser tests
# install into build/editor_npm. --quick: 5 edits and 1 s of simulation. --goals makes the
# script exit 1 when a goal is missed.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
elements=1000
edits=20
seconds=3
goals=0

usage() { sed -n '2,15s/^# \{0,1\}//p' "$0"; exit "${1:-0}"; }

while [ $# -gt 0 ]; do
    case $1 in
        --elements) elements=$2; shift 2 ;;
        --edits) edits=$2; shift 2 ;;
        --seconds) seconds=$2; shift 2 ;;
        --quick) edits=5; seconds=1; shift ;;
        --goals) goals=1; shift ;;
        -h|--help) usage ;;
        *) echo "editor.sh: unknown argument $1" >&2; usage 2 >&2 ;;
    esac
done

build=$root/build
if [ ! -f "$build/playground/index.html" ]; then
    echo "Building the playground in $build ..." >&2
    cmake -S "$root" -B "$build" >/dev/null
    cmake --build "$build" --target playground >/dev/null
fi
if [ ! -d "$build/editor_npm/node_modules/puppeteer-core" ]; then
    echo "Installing puppeteer-core into $build/editor_npm ..." >&2
    mkdir -p "$build/editor_npm"
    cp "$root/tests/editor_browser/package.json" "$root/tests/editor_browser/package-lock.json" "$build/editor_npm/"
    (cd "$build/editor_npm" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -O2 -std=c++17 -o "$work/gen_program" "$root/bench/gen_program.cpp"
"$work/gen_program" "$elements" 1 --constant-divisors >"$work/gen.ld"

NODE_PATH=$build/editor_npm/node_modules node "$root/bench/editor_bench.js" "$build/playground" "$work/gen.ld" \
    "$edits" "$seconds" "$build/editor/engine.wasm" "$goals"
