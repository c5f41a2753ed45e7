#!/bin/sh
# Builds the kits' runtime C files from src/kit/runtime as they stand, with every warning an
# error, beside the files that `varnel kit` writes around them, and checks that the kit
# writes the runtime's bytes:
#
#   build_runtime.sh host CC VARNEL RUNTIME_DIR PROJECT.ld WORK
#       the PC kit's main.c with CC; the program is linked and run for two cycles
#   build_runtime.sh avr AVR_GCC VARNEL RUNTIME_DIR PROJECT.ld WORK MCU...
#       the AVR kit's main.c and tick.h with avr-gcc for every MCU; the firmware is linked
#       for the first
set -eu
kind=$1 cc=$2 varnel=$3 runtime=$4 project=$5 work=$6
shift 6
strict="-std=c99 -pedantic -Wall -Wextra -Werror -Wshadow -Wstrict-prototypes -Wmissing-prototypes"
rm -rf "$work"
mkdir -p "$work"

same() { # same FILE_OF_THE_KIT FILE_OF_THE_RUNTIME
    cmp "$1" "$2" || { echo "the kit's $1 is not $2" >&2; exit 1; }
}

case $kind in
host)
    "$varnel" kit "$project" --host "$work/kit" >/dev/null
    same "$work/kit/main.c" "$runtime/host/main.c"
    for level in -O0 -O2; do
        "$cc" $strict -Wconversion $level -I"$work/kit" -c "$runtime/host/main.c" -o "$work/main.o"
    done
    "$cc" $strict -Wconversion -O2 -I"$work/kit" -c "$work/kit/io.c" -o "$work/io.o"
    "$cc" -std=c99 -O2 -c "$work/kit/ladder.c" -I"$work/kit" -o "$work/ladder.o"
    "$cc" -o "$work/program" "$work/main.o" "$work/io.o" "$work/ladder.o"
    "$work/program" --cycles 2 --trace - >"$work/trace.csv"
    test "$(wc -l <"$work/trace.csv")" -eq 3 || { echo "the program wrote no trace" >&2; exit 1; }
    ;;
avr)
    "$varnel" kit "$project" --avr "$work/fw" >/dev/null
    same "$work/fw/main.c" "$runtime/avr/main.c"
    same "$work/fw/tick.h" "$runtime/avr/tick.h"
    first=$1
    for mcu in "$@"; do
        "$cc" -mmcu="$mcu" -DF_CPU=16000000UL $strict -Os -I"$runtime/avr" -I"$work/fw" \
            -c "$runtime/avr/main.c" -o "$work/main_$mcu.o"
    done
    "$cc" -mmcu="$first" -DF_CPU=16000000UL $strict -Os -I"$work/fw" -c "$work/fw/io.c" -o "$work/io.o"
    "$cc" -mmcu="$first" -DF_CPU=16000000UL -std=c99 -Os -I"$work/fw" -c "$work/fw/ladder.c" -o "$work/ladder.o"
    "$cc" -mmcu="$first" -o "$work/firmware.elf" "$work/main_$first.o" "$work/io.o" "$work/ladder.o"
    ;;
*)
    echo "build_runtime.sh: the kind is host or avr, not $kind" >&2
    exit 2
    ;;
esac
