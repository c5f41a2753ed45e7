/* tick.h: written by varnel kit; the PLC cycle tick, worked out from F_CPU by the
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
