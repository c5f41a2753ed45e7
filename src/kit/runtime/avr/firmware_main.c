/* main.c: written by varnel kit; the PLC runtime around the firmware back end's ladder.c.
   Timer1 raises a tick every 50 ms (see tick.h); the main loop sleeps until the tick and
   then runs one scan, PlcScan(), so the ladder's timers, which count scans, keep the time
   the compiler assumed. The watchdog (PLC_WATCHDOG, on unless varnel kit --no-watchdog) is
   reset once a scan: a program stuck for 250 ms resets the chip. A scan that outlasts its
   tick counts in PlcOverruns. Build with -DPLC_NO_SLEEP to poll the tick flag
   instead of sleeping. With the Modbus RTU slave (PLC_MODBUS) the wait polls the serial
   line instead of sleeping, and answers the requests that came during the scan. */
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

/* The tick is Timer1's compare A flag, polled: no interrupt clears it, so a tick that came
   while a scan ran is still seen when it ends, and then that scan overran its tick:
   PlcOverruns counts those (up to 255). Compare B matches at the same count, and its
   interrupt, which does nothing, only wakes the CPU from its sleep. */
volatile uint8_t PlcOverruns;

EMPTY_INTERRUPT(TIMER1_COMPB_vect)

static void TickStart(void)
{
    OCR1A = PLC_TICK_TOP;
    OCR1B = PLC_TICK_TOP;
    TCCR1B = _BV(WGM12) | PLC_TICK_CS; /* CTC: count 0..OCR1A (TCCR1A is 0 after reset) */
    TIFR = _BV(OCF1A) | _BV(OCF1B);
    TIMSK |= _BV(OCIE1B);
}

/* Returns once the tick has come, with interrupts enabled, and clears it. When sleeping,
   interrupts are off while the flag is tested, and sei() lets one more instruction (the
   sleep) run before any interrupt, so a tick arriving between the test and the sleep still
   wakes the CPU. */
static void WaitForTick(void)
{
    if ((TIFR & _BV(OCF1A)) && PlcOverruns < 255) PlcOverruns++;
#if PLC_MODBUS
    while (!(TIFR & _BV(OCF1A))) PlcModbusPoll();
#elif defined(PLC_NO_SLEEP)
    while (!(TIFR & _BV(OCF1A))) {
    }
#else
    cli();
    while (!(TIFR & _BV(OCF1A))) {
        sleep_enable();
        sei();
        sleep_cpu();
        sleep_disable();
        cli();
    }
    sei();
#endif
#if PLC_MODBUS
    cli(); /* the receive interrupt sees the flag and the count of ticks change together */
    PlcModbusTick();
    TIFR = _BV(OCF1A);
    sei();
#else
    TIFR = _BV(OCF1A);
#endif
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
#if PLC_MODBUS
    PlcModbusApplyForces();
    PlcCycle();
    PlcModbusApplyForces();
#else
    PlcCycle();
#endif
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
#if PLC_MODBUS
    PlcModbusInit();
#endif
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
#if PLC_MODBUS
        PlcModbusAfterScan();
#endif
    }
}
