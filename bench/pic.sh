#!/usr/bin/env bash
# The PIC16 back end's figures, as Markdown tables, beside the AVR kit's:
#  1. every PIC example on its own chip, and every AVR example with a stimulus both on its AVR
#     (avr-gcc -Os, simavr) and moved onto a PIC16F877 at 20 MHz as the PIC tests move it (its
#     inputs on port B, outputs on port D, analog inputs on AN0 up): flash, RAM, and cycles a
#     scan over the example's stimulus with the I/O images (AVR: CPU cycles of PlcScan; PIC:
#     instruction cycles from PlcScan to its return, four clock periods each), the mean and
#     the longest;
#  2. what the peephole pass saves on the same programs (flash words without it, with it).
# Measured, not asserted: this is no test.
#
#   bench/pic.sh [BUILD]
#
# BUILD is the build folder (default build), which holds varnel, tests/pic/gpsim_driver and
# tests/avr/simavr_driver. Needs gputils and gpsim, and gcc-avr, avr-libc and simavr for the
# AVR column.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build
while [ $# -gt 0 ]; do
    case $1 in
    --help | -h) sed -n '2,16p' "$0"; exit 0 ;;
    *) build=$(cd "$1" && pwd); shift ;;
    esac
done
varnel=$build/varnel
gpsim=$build/tests/pic/gpsim_driver
simavr=$build/tests/avr/simavr_driver
for tool in "$varnel" "$gpsim" "$simavr"; do
    [ -x "$tool" ] || { echo "bench/pic.sh: build $tool first" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

header() { sed -n "s/^$2=//p" "$1" | head -n 1; }

# The project moved onto a PIC16F877 at 20 MHz, pins as tests/pic/kit_pic_test.cpp gives them.
on_pic16f877() {
    awk 'BEGIN { split("33 34 35 36 37 38 39 40", x); split("19 20 21 22 27 28 29 30", y); split("2 3 4 5 7", a) }
         /^MICRO=/ { print "MICRO=Microchip PIC16F877 40-PDIP"; next }
         /^CRYSTAL=/ { print "CRYSTAL=20000000"; next }
         /^IO LIST$/ { io = 1 } /^END$/ { io = 0 }
         io && / at / { name = $1; k = substr(name, 1, 1);
                        pin = k == "X" ? x[++nx] : k == "A" ? a[++na] : y[++ny];
                        print "    " name " at " pin; next }
         { print }' "$1"
}

# PROJECT STIMULUS DIR: builds the PIC kit and runs it; "flash RAM scan-words mean longest".
pic_figures() {
    local project=$1 stimulus=$2 dir=$3 summary
    summary=$("$varnel" kit "$project" --pic "$dir" 2>/dev/null)
    make -s -C "$dir" >/dev/null
    local name clock baud
    name=$(basename "$project" .ld)
    clock=$(header "$project" CRYSTAL)
    baud=$(header "$project" BAUD)
    "$gpsim" "$dir/$name.cod" --map "$dir/pins.map" --stim "$stimulus" --clock "$clock" ${baud:+--baud "$baud"} \
        --trace "$dir/trace.csv" --eeprom "$dir/eep" 2>"$dir/report" >/dev/null
    local flash ram scan mean longest
    flash=$(sed -n 's/^Program Memory Words Used: *\([0-9]*\).*/\1/p' "$dir/$name.lst")
    ram=$(sed -n 's/.*RAM: \([0-9]*\) of.*/\1/p' <<<"$summary")
    scan=$(sed -n 's/.*words (\([0-9]*\) the scan).*/\1/p' <<<"$summary")
    mean=$(sed -n 's/.*mean scan \([0-9.]*\).*/\1/p' "$dir/report")
    longest=$(sed -n 's/.*longest scan \([0-9]*\) instruction.*/\1/p' "$dir/report")
    printf '%s %s %s %.0f %s\n' "$flash" "$ram" "$scan" "$mean" "$longest"
}

# PROJECT STIMULUS DIR: builds the AVR kit and runs it; "flash-bytes RAM-bytes mean longest".
avr_figures() {
    local project=$1 stimulus=$2 dir=$3 summary name mcu clock
    summary=$("$varnel" kit "$project" --avr "$dir" 2>/dev/null)
    make -s -C "$dir" >/dev/null 2>&1
    name=$(basename "$project" .ld)
    mcu=$(sed -n 's/.*-mmcu=\([a-z0-9]*\).*/\1/p' <<<"$summary")
    clock=$(header "$project" CRYSTAL)
    local elf=$dir/$name.elf flash ram
    flash=$(avr-size -A "$elf" | awk '$1 == ".text" || $1 == ".data" { s += $2 } END { print s }')
    ram=$(avr-size -A "$elf" | awk '$1 == ".data" || $1 == ".bss" { s += $2 } END { print s }')
    "$simavr" "$elf" -m "$mcu" -f "$clock" --map "$dir/pins.map" --stim "$stimulus" --scan PlcScan \
        --trace "$dir/trace.csv" --eeprom "$dir/eep" 2>"$dir/report" >/dev/null
    local mean longest
    mean=$(sed -n 's/.*mean scan \([0-9.]*\) CPU cycles.*/\1/p' "$dir/report")
    longest=$(sed -n 's/.*longest scan \([0-9]*\).*/\1/p' "$dir/report")
    printf '%s %s %.0f %s %s\n' "$flash" "$ram" "$mean" "${longest:--}" "$mcu"
}

echo "### The examples on a PIC16 (gpasm, gpsim) and on their AVR (avr-gcc -Os, simavr)"
echo
echo "| example | PIC | flash words (the scan's) | RAM bytes | instruction cycles a scan, mean / longest |" \
     "AVR | flash bytes | RAM bytes | CPU cycles a scan, mean / longest |"
echo "|---|---|---:|---:|---:|---|---:|---:|---:|"
peephole_rows=()
for project in "$root"/examples/*.ld; do
    stimulus=${project%.ld}.csv
    [ -f "$stimulus" ] || continue
    micro=$(header "$project" MICRO)
    name=$(basename "$project" .ld)
    case $micro in
    *PIC16*)
        pic=$project
        avr_cells="| - | - | - | - |"
        chip=$(awk '{ print $2 }' <<<"$micro")
        ;;
    *AVR*)
        pic=$work/$name.ld
        on_pic16f877 "$project" >"$pic"
        read -r aflash aram amean alongest amcu <<<"$(avr_figures "$project" "$stimulus" "$work/avr_$name")"
        avr_cells="| $amcu | $aflash | $aram | $amean / $alongest |"
        chip="PIC16F877 (moved)"
        ;;
    *) continue ;;
    esac
    read -r flash ram scan mean longest <<<"$(pic_figures "$pic" "$stimulus" "$work/pic_$name")"
    echo "| $name | $chip | $flash ($scan) | $ram | $mean / $longest $avr_cells"
    "$varnel" kit "$pic" --pic "$work/raw_$name" --no-peephole >/dev/null 2>&1
    make -s -C "$work/raw_$name" >/dev/null
    raw=$(sed -n 's/^Program Memory Words Used: *\([0-9]*\).*/\1/p' "$work/raw_$name/$(basename "$pic" .ld).lst")
    peephole_rows+=("| $name | $raw | $flash | $((raw - flash)) |")
done
echo
echo "### The peephole pass (flash words of the whole firmware)"
echo
echo "| example | --no-peephole | with the pass | saved |"
echo "|---|---:|---:|---:|"
printf '%s\n' "${peephole_rows[@]}"
