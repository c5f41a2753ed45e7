// The fixed files of the AVR kit, the same for every program and chip: main.c, the runtime
// that runs one scan per Timer1 tick and sleeps in between, and tick.h, which works out
// Timer1's prescaler and TOP from F_CPU in the preprocessor (the kit makes the same choice
// to report it).
#include "kit/kit.h"

// Holds two C sources as raw strings, so the compiler that builds this tool never checks them; a
// mistake in them shows only when firmware is built. In main.c the Timer1 interrupt adds to
// pendingTicks, and WaitForTick() takes the whole count and sets it to zero with interrupts off,
// then one PlcCycle() runs. Lost ticks are therefore not replayed: a scan of 120 ms leaves two
// ticks pending, which give one overrun and a single scan. TickStart() loads the PLC_TICK_TOP and
// PLC_TICK_CS that tick.h works out, and it runs after PlcIoInit() and before sei().
const char AvrMainText[] = R"TEXT(/* main.c: written by varnel kit; the PLC runtime around the generated ladder.c. Timer1
   raises a tick every 50 ms (see tick.h); the main loop sleeps until the tick and then runs
   one scan, PlcCycle(), so the ladder's timers, which count scans, keep the time the
   compiler assumed. Build with -DPLC_NO_SLEEP to poll the tick flag instead of sleeping. */
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>
#include <stdint.h>

#include "ladder.h"
#include "tick.h"

/* For simulation: -DPLC_SIMAVR_MCU='"atmega16"' -I/usr/include/simavr tags the ELF with the
   core name and the clock in a .mmcu section (not flashed), which simavr reads. */
#ifdef PLC_SIMAVR_MCU
#include <avr/avr_mcu_section.h>
AVR_MCU(F_CPU, PLC_SIMAVR_MCU);
#endif

/* Ticks not yet served by a scan. More than one at the start of a scan means the previous
   scan took longer than a tick: PlcOverruns counts those (up to 255), and the ticks lost. */
static volatile uint8_t pendingTicks;
volatile uint8_t PlcOverruns;

ISR(TIMER1_COMPA_vect)
{
    if (pendingTicks < 255) pendingTicks++;
}

static void TickStart(void)
{
    OCR1A = PLC_TICK_TOP;
    TCCR1A = 0;
    TCCR1B = _BV(WGM12) | PLC_TICK_CS; /* CTC: count 0..OCR1A, then interrupt */
    TIMSK |= _BV(OCIE1A);
}

/* Returns once a tick is pending, with interrupts enabled. When sleeping, interrupts are
   off while the count is tested, and sei() lets one more instruction (the sleep) run before
   any interrupt, so a tick arriving between the test and the sleep still wakes the CPU. */
static void WaitForTick(void)
{
#ifdef PLC_NO_SLEEP
    while (pendingTicks == 0) {
    }
    cli();
#else
    cli();
    while (pendingTicks == 0) {
        sleep_enable();
        sei();
        sleep_cpu();
        sleep_disable();
        cli();
    }
#endif
    if (pendingTicks > 1 && PlcOverruns < 255) PlcOverruns++;
    pendingTicks = 0;
    sei();
}

int main(void)
{
    PlcIoInit();
    set_sleep_mode(SLEEP_MODE_IDLE); /* idle keeps Timer1 running */
    TickStart();
    sei();
    for (;;) {
        WaitForTick();
        PlcCycle();
    }
}
)TEXT";

// At 16 MHz prescaler 1 needs 800000 counts and 8 needs 100000, both too many, while 64 gives
// (16000000 + 640) / 1280 = 12500. So PLC_TICK_CS is 3, PLC_TICK_TOP is 12499 and PLC_TICK_ACTUAL
// is 800000 cycles, exactly 50 ms. At 32768 Hz prescaler 1 gives 1638 counts, a little under 50
// ms, which PLC_TICK_ACTUAL shows. The limit is 65536, not 65535, because the register holds the
// count less one. F_CPU has to stay a plain number: the #if lines cannot evaluate a cast.
const char AvrTickText[] = R"TEXT(/* tick.h: written by varnel kit; the PLC cycle tick, worked out from F_CPU by the
   preprocessor. Timer1 runs in CTC mode and interrupts every PLC_TICK_TOP + 1 timer counts;
   the prescaler is the smallest that fits the count into 16 bits. The AVR prescalers (1,
   8, 64, 256, 1024) each divide the next, so every period a larger one can make the
   smallest can make too: the smallest that fits is always the nearest to 50 ms. No
   avr-libc header is needed here, so a host program can include this file to print the
   choice for any clock. */
#ifndef TICK_H
#define TICK_H

#ifndef F_CPU
#error "F_CPU (the crystal frequency in Hz) must be defined"
#endif

/* Timer counts per tick with prescaler p, rounded to the nearest: 50 ms is F_CPU / 20
   CPU cycles. Tests may define PLC_TICK_CYCLES, a shorter tick in CPU cycles. */
#ifdef PLC_TICK_CYCLES
#define PLC_TICK_COUNTS(p) ((PLC_TICK_CYCLES + (p) / 2UL) / (p))
#else
#define PLC_TICK_COUNTS(p) ((F_CPU + 10UL * (p)) / (20UL * (p)))
#endif

/* PLC_TICK_CS is the CS1 bit pattern of TCCR1B for the prescaler. */
#if PLC_TICK_COUNTS(1UL) <= 65536UL
#define PLC_TICK_PRESCALER 1UL
#define PLC_TICK_CS 1
#elif PLC_TICK_COUNTS(8UL) <= 65536UL
#define PLC_TICK_PRESCALER 8UL
#define PLC_TICK_CS 2
#elif PLC_TICK_COUNTS(64UL) <= 65536UL
#define PLC_TICK_PRESCALER 64UL
#define PLC_TICK_CS 3
#elif PLC_TICK_COUNTS(256UL) <= 65536UL
#define PLC_TICK_PRESCALER 256UL
#define PLC_TICK_CS 4
#elif PLC_TICK_COUNTS(1024UL) <= 65536UL
#define PLC_TICK_PRESCALER 1024UL
#define PLC_TICK_CS 5
#else
#error "the tick does not fit Timer1 at this clock"
#endif

#if PLC_TICK_COUNTS(PLC_TICK_PRESCALER) < 2
#error "PLC_TICK_CYCLES is too short for Timer1"
#endif

#define PLC_TICK_TOP (PLC_TICK_COUNTS(PLC_TICK_PRESCALER) - 1UL)

/* The tick actually made, in CPU cycles. */
#define PLC_TICK_ACTUAL ((PLC_TICK_TOP + 1UL) * PLC_TICK_PRESCALER)

#endif
)TEXT";
