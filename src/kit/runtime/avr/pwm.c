/* pwm.c: written by varnel kit; the PWM output of SET_PWM on the catalogue's PWM pin, OC2:
   Timer2 in fast PWM, which runs at F_CPU / (256 * prescaler) (PLC_PWM_CS selects the
   prescaler nearest the element's frequency); a duty of OCR2 + 1 out of 256. The program's
   duty is in percent, in the nearest of those steps; 0 or less keeps the pin low and 100 or
   more high, with the timer's output off, as fast PWM can make neither. The pin is low until
   the first SET_PWM. Nothing here when the program has no PWM. */
#include <avr/io.h>

#include "plc.h"

#if PLC_PWM

void PlcPwmInit(void)
{
    OCR2 = 0;
    TCCR2 = _BV(WGM21) | _BV(WGM20) | PLC_PWM_CS; /* the pin not connected yet */
    PLC_PWM_DDR |= _BV(PLC_PWM_BIT);
}

void PlcSetPwm(SWORD duty)
{
    if (duty <= 0 || duty >= 100) {
        if (TCCR2 & _BV(COM21)) TCCR2 &= (uint8_t)~_BV(COM21);
        if (duty >= 100) PLC_PWM_PORT |= _BV(PLC_PWM_BIT);
        else PLC_PWM_PORT &= (uint8_t)~_BV(PLC_PWM_BIT);
        return;
    }
    /* Written only when they change: a write of the same value could restart a simulator's
       timer, though not the chip's. */
    uint8_t compare = (uint8_t)(((uint16_t)duty * 256u + 50u) / 100u - 1u);
    if (OCR2 != compare) OCR2 = compare;
    if (!(TCCR2 & _BV(COM21))) TCCR2 |= _BV(COM21);
}

#else

void PlcPwmInit(void)
{
}

#endif
