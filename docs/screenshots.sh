#!/usr/bin/env bash
# Remakes the screenshots of the examples in docs/ with headless Chromium (Debian's
# chromium): each example's HTML page from `varnel draw`, as the README shows it.
#
#   docs/screenshots.sh [VARNEL]      (VARNEL defaults to build/varnel)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
varnel=${1:-$root/build/varnel}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sandbox=()
[ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)

shoot() { # shoot NAME WIDTH HEIGHT [varnel draw options...]
  local name=$1 width=$2 height=$3
  shift 3
  "$varnel" draw "$root/examples/$name.ld" -o "$work/$name.html" "$@" >/dev/null
  chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --hide-scrollbars "${sandbox[@]}" \
    --user-data-dir="$work/profile-$name" --window-size="$width,$height" \
    --screenshot="$root/docs/$name.png" "file://$work/$name.html" 2>/dev/null
}

shoot conveyor_count 1000 560
shoot motor_latch 1000 640
