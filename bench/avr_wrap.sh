#!/usr/bin/env bash
# The 16-bit int investigation: on AVR, C's int is 16 bits, so a ladder sum, difference,
# product or increment past 32767 overflows int itself, which C leaves undefined; the
# simulator (and the PC, where int is 32 bits) wraps the result round to 16 bits. This builds
# the AVR kit of an integer example with several avr-gcc option sets, with and without
# -fwrapv, runs each firmware in simavr on the example's stimulus, and prints whether its
# output pins equal `varnel sim`'s, with the flash each build takes. A Markdown table.
#
#   bench/avr_wrap.sh [BUILD]     BUILD: the build folder (default build), which holds
#                                 varnel and tests/avr/simavr_driver
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
varnel=$build/varnel
driver=$build/tests/avr/simavr_driver
[ -x "$varnel" ] && [ -x "$driver" ] || { echo "build varnel and simavr_driver in $build first" >&2; exit 2; }

example=${EXAMPLE:-$root/examples/arith_limits_atmega32.ld}
stimulus=${example%.ld}.csv
core=${CORE:-atmega32}
name=$(basename "$example" .ld)
clock=$(sed -n 's/^CRYSTAL=//p' "$example" | tail -n 1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$varnel" kit "$example" --avr "$work/fw" > /dev/null
outputs=$(grep '^Y' "$work/fw/pins.map" | cut -d= -f1 | paste -sd, -)
"$varnel" sim "$example" --stimulus "$stimulus" --signals "$outputs" --trace "$work/sim.csv" > /dev/null

echo "| avr-gcc options | -fwrapv | flash (bytes) | pins as varnel sim |"
echo "|---|---|---|---|"
for options in "-Os" "-O2" "-O3" "-Os -flto" "-O1 -flto" "-O2 -flto"; do
    for wrap in -fwrapv -fno-wrapv; do
        # The kit's Makefile sets -Os -flto -fwrapv; these replace them.
        flags="-mmcu=\$(MCU) -DF_CPU=\$(F_CPU)UL $options $wrap -g -std=c99 -ffunction-sections -fdata-sections"
        make -s -C "$work/fw" clean > /dev/null
        size=$(make -s -C "$work/fw" CFLAGS="$flags" LDFLAGS="-mmcu=\$(MCU) $options $wrap -Wl,--gc-sections" 2>&1 \
               | sed -n 's/^Program: *\([0-9]*\) bytes.*/\1/p')
        "$driver" "$work/fw/$name.elf" -m "$core" -f "$clock" --map "$work/fw/pins.map" \
            --stim "$stimulus" --trace "$work/avr.csv" > /dev/null 2>&1
        if cmp -s "$work/avr.csv" "$work/sim.csv"; then same=yes
        else same="no: cycle 0 $(sed -n 2p "$work/avr.csv") against $(sed -n 2p "$work/sim.csv")"; fi
        echo "| $options | ${wrap#-f} | $size | $same |"
    done
done
