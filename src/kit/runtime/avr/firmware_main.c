/* main.c: written by varnel kit; the PLC runtime around the firmware back end's ladder.c.
   Timer1 raises a tick every 50 ms (see tick.h); the main loop sleeps until the tick and
   then runs one scan, PlcScan(), so the ladder's timers, which count scans, keep the time
   the compiler assumed. The watchdog (PLC_WATCHDOG, on unless varnel kit --no-watchdog) is
   reset once a scan: a program stuck for 250 ms resets the chip. A scan that starts more
   than one tick late counts in PlcOverruns. Build with -DPLC_NO_SLEEP to poll the tick flag
   instead of sleeping. */
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>
#include <avr/wdt.h>
#include <stdint.h>

#include "plc.h"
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

/* One scan with its images; never inlined, so a simulator finds each scan at its address.
   The empty asm is a side effect the optimiser keeps, so even a program whose scan does
   nothing still calls it. */
__attribute__((noinline)) void PlcScan(void);
void PlcScan(void)
{
    __asm__ __volatile__("" ::: "memory");
    PlcReadInputs();
    PlcAdcBeforeScan();
    PlcUartBeforeScan();
    PlcEepromBeforeScan();
    UserBeforeScan();
    PlcCycle();
    UserAfterScan();
    PlcWriteOutputs();
}

int main(void)
{
#if PLC_WATCHDOG
    wdt_enable(WDTO_250MS);
#else
    wdt_disable();
#endif
    PlcIoInit();
    PlcAdcInit();
    PlcUartInit();
    PlcPwmInit();
    UserInit();
    set_sleep_mode(SLEEP_MODE_IDLE); /* idle keeps Timer1, the UART and the PWM running */
    TickStart();
    sei();
    for (;;) {
        WaitForTick();
#if PLC_WATCHDOG
        wdt_reset();
#endif
        PlcScan();
    }
}
