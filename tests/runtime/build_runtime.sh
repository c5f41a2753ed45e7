#!/bin/sh
# Builds the kits' runtime C files from src/kit/runtime as they stand, with every warning an
# error, beside the files that `varnel kit` writes around them, and checks that the kit
# writes the runtime's bytes:
#
#   build_runtime.sh host CC VARNEL RUNTIME_DIR PROJECT.ld WORK
#       the PC kit's main.c with CC; the program is linked and run for two cycles
#   build_runtime.sh avr AVR_GCC VARNEL RUNTIME_DIR PROJECT.ld WORK MCU...
#       the AVR kit's runtimes with avr-gcc for every MCU: main.c and tick.h around the
#       compiler's own C (--fixed-c), and main.c, plc.h, the peripherals and user.c around the
#       firmware back end's; each firmware is linked for the first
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
    same "$work/kit/peripherals.c" "$runtime/host/peripherals.c"
    for level in -O0 -O2; do
        "$cc" $strict -Wconversion $level -I"$work/kit" -c "$runtime/host/peripherals.c" -o "$work/peripherals.o"
    done
    "$cc" $strict -Wconversion -O2 -I"$work/kit" -c "$work/kit/io.c" -o "$work/io.o"
    "$cc" $strict -Wno-missing-prototypes -O2 -c "$work/kit/ladder.c" -I"$work/kit" -o "$work/ladder.o"
    "$cc" -o "$work/program" "$work/main.o" "$work/io.o" "$work/ladder.o" "$work/peripherals.o"
    "$work/program" --cycles 2 --trace - >"$work/trace.csv"
    test "$(wc -l <"$work/trace.csv")" -eq 3 || { echo "the program wrote no trace" >&2; exit 1; }
    # With the Modbus TCP server (libmodbus): main.c again, the handler and the server.
    same "$work/kit/modbus_tcp.c" "$runtime/host/modbus_tcp.c"
    same "$work/kit/modbus_slave.c" "$runtime/modbus/modbus_slave.c"
    modbus="-DPLC_MODBUS $(pkg-config --cflags libmodbus)"
    for f in host/main.c host/modbus_tcp.c modbus/modbus_slave.c; do
        "$cc" $strict -Wconversion -O2 $modbus -I"$work/kit" -c "$runtime/$f" -o "$work/modbus_$(basename "$f" .c).o"
    done
    "$cc" -o "$work/program_modbus" "$work/modbus_main.o" "$work/modbus_modbus_tcp.o" "$work/modbus_modbus_slave.o" \
        "$work/io.o" "$work/ladder.o" "$work/peripherals.o" $(pkg-config --libs libmodbus)
    "$work/program_modbus" --cycles 2 --trace - >"$work/trace_modbus.csv"
    cmp "$work/trace.csv" "$work/trace_modbus.csv" || { echo "built with Modbus, the trace differs" >&2; exit 1; }
    ;;
avr)
    # The kit around the compiler's own C file.
    "$varnel" kit "$project" --avr "$work/fixed" --fixed-c >/dev/null
    same "$work/fixed/main.c" "$runtime/avr/main.c"
    same "$work/fixed/tick.h" "$runtime/avr/tick.h"
    first=$1
    for mcu in "$@"; do
        "$cc" -mmcu="$mcu" -DF_CPU=16000000UL $strict -Os -I"$runtime/avr" -I"$work/fixed" \
            -c "$runtime/avr/main.c" -o "$work/main_$mcu.o"
    done
    "$cc" -mmcu="$first" -DF_CPU=16000000UL $strict -Os -I"$work/fixed" -c "$work/fixed/io.c" -o "$work/io.o"
    "$cc" -mmcu="$first" -DF_CPU=16000000UL -std=c99 -Os -I"$work/fixed" -c "$work/fixed/ladder.c" -o "$work/ladder.o"
    "$cc" -mmcu="$first" -o "$work/firmware.elf" "$work/main_$first.o" "$work/io.o" "$work/ladder.o"

    # The kit around the firmware back end's C: its runtime files as they stand.
    "$varnel" kit "$project" --avr "$work/fw" >/dev/null
    same "$work/fw/main.c" "$runtime/avr/firmware_main.c"
    for f in plc.h tick.h adc.c uart.c eeprom.c pwm.c user.c; do same "$work/fw/$f" "$runtime/avr/$f"; done
    # Every file for every chip, once with every peripheral on that the chip has (a ladder.h
    # of that configuration; the ATmega162 has no converter) and once with the example's,
    # which has none; then the example linked.
    mkdir -p "$work/all"
    cat >"$work/all/ladder.h" <<'EOF_HEADER'
typedef signed short SWORD;
typedef unsigned char BOOL;
void PlcCycle(void);
#define PLC_WATCHDOG 1
#ifdef __AVR_ATmega162__
#define PLC_ADC_INPUTS 0
#else
#define PLC_ADC_INPUTS 2
#endif
#define PLC_UART 1
#define PLC_UART_UBRR 103u
#define PLC_UART_2X 0
#define PLC_UART_BUSY_CYCLES 1
#define PLC_EEPROM 1
#define PLC_EEPROM_BUSY_CYCLES 1
#define PLC_PWM 1
#define PLC_PWM_CS 4
#define PLC_PWM_DDR DDRB
#define PLC_PWM_PORT PORTB
#define PLC_PWM_BIT 3
EOF_HEADER
    for mcu in "$@"; do
        for config in all fw; do
            for f in firmware_main.c adc.c uart.c eeprom.c pwm.c user.c; do
                "$cc" -mmcu="$mcu" -DF_CPU=16000000UL $strict -Os -I"$work/$config" -I"$runtime/avr" \
                    -c "$runtime/avr/$f" -o "$work/${config}_${mcu}_$f.o"
            done
        done
    done
    objects=""
    for f in main io ladder user adc uart eeprom pwm; do
        flags="$strict"
        [ $f = ladder ] && flags="$strict -Wno-missing-prototypes"
        "$cc" -mmcu="$first" -DF_CPU=16000000UL $flags -Os -I"$work/fw" -c "$work/fw/$f.c" -o "$work/fw_$f.o"
        objects="$objects $work/fw_$f.o"
    done
    "$cc" -mmcu="$first" -o "$work/firmware_fw.elf" $objects

    # The Modbus RTU slave (--modbus) for every chip, in a kit of the test's station.
    "$varnel" kit "$runtime/../../../tests/modbus/rtu_station.ld" --avr "$work/mb" --modbus >/dev/null
    for f in modbus_serial.c; do same "$work/mb/$f" "$runtime/avr/$f"; done
    for f in modbus_slave.c modbus_slave.h modbus_rtu.c modbus_rtu.h; do same "$work/mb/$f" "$runtime/modbus/$f"; done
    for mcu in "$@"; do
        for f in avr/firmware_main.c avr/modbus_serial.c modbus/modbus_slave.c modbus/modbus_rtu.c; do
            "$cc" -mmcu="$mcu" -DF_CPU=16000000UL $strict -Os -I"$work/mb" -I"$runtime/avr" \
                -c "$runtime/$f" -o "$work/mb_${mcu}_$(basename "$f" .c).o"
        done
    done
    ;;
*)
    echo "build_runtime.sh: the kind is host or avr, not $kind" >&2
    exit 2
    ;;
esac
