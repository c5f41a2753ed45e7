/* adc.c: written by varnel kit; the analog inputs of READ_ADC. Before each scan every analog
   input the program reads is converted once, in the order of PlcAdcMux (io.c), into
   PlcAdcImage, which the scan reads: a 10-bit reading, 0 to 1023, against AVCC. The
   converter's clock is the fastest division of F_CPU that stays within 200 kHz, where it
   gives its full 10 bits. Nothing here when the program reads no analog input. */
#include <avr/io.h>

#include "plc.h"

#if PLC_ADC_INPUTS > 0

extern const uint8_t PlcAdcMux[PLC_ADC_INPUTS];
SWORD PlcAdcImage[PLC_ADC_INPUTS];

#if F_CPU / 2UL <= 200000UL
#define PLC_ADC_PRESCALER_BITS 1
#elif F_CPU / 4UL <= 200000UL
#define PLC_ADC_PRESCALER_BITS 2
#elif F_CPU / 8UL <= 200000UL
#define PLC_ADC_PRESCALER_BITS 3
#elif F_CPU / 16UL <= 200000UL
#define PLC_ADC_PRESCALER_BITS 4
#elif F_CPU / 32UL <= 200000UL
#define PLC_ADC_PRESCALER_BITS 5
#elif F_CPU / 64UL <= 200000UL
#define PLC_ADC_PRESCALER_BITS 6
#else
#define PLC_ADC_PRESCALER_BITS 7
#endif

void PlcAdcInit(void)
{
    ADCSRA = _BV(ADEN) | PLC_ADC_PRESCALER_BITS;
}

void PlcAdcBeforeScan(void)
{
    uint8_t k;
    for (k = 0; k < PLC_ADC_INPUTS; k++) {
        ADMUX = (uint8_t)(_BV(REFS0) | PlcAdcMux[k]);
        ADCSRA |= _BV(ADSC);
        while (ADCSRA & _BV(ADSC)) {
        }
        PlcAdcImage[k] = (SWORD)ADC;
    }
}

#else

void PlcAdcInit(void)
{
}

void PlcAdcBeforeScan(void)
{
}

#endif
