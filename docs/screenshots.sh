#!/usr/bin/env bash
# Remakes the screenshots of the examples in docs/ with headless Chromium (Debian's
# chromium): each example's HTML page from `varnel draw`, as the README shows it, and the
# conveyor's run view from its hand-made trace at cycle 19, when the tenth box stops the belt,
# and varnel edit simulating the motor latch and online with its PC kit's program
# (docs/editor_screenshot.js, with puppeteer-core).
#
#   docs/screenshots.sh [VARNEL]      (VARNEL defaults to build/varnel)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
varnel=${1:-$root/build/varnel}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sandbox=()
[ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)

shoot() { # shoot PICTURE EXAMPLE WIDTH HEIGHT [varnel draw options...]
  local picture=$1 example=$2 width=$3 height=$4
  shift 4
  "$varnel" draw "$root/examples/$example.ld" -o "$work/$picture.html" "$@" >/dev/null
  chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --hide-scrollbars "${sandbox[@]}" \
    --user-data-dir="$work/profile-$picture" --window-size="$width,$height" \
    --screenshot="$root/docs/$picture.png" "file://$work/$picture.html" 2>/dev/null
}

shoot conveyor_count conveyor_count 1000 560
shoot motor_latch motor_latch 1000 640
shoot conveyor_count_run conveyor_count 1200 880 --trace "$root/tests/draw/conveyor_trace.csv" --cycle 19

# varnel edit, with puppeteer-core from the browser tests' install (build/editor_npm).
if [ -d "$root/build/editor_npm/node_modules/puppeteer-core" ]; then
  NODE_PATH=$root/build/editor_npm/node_modules node "$root/docs/editor_screenshot.js" "$varnel" "$root/docs/editor.png" \
    "$root/docs/editor_online.png"
fi
