/* uart.c: written by varnel kit; the serial port of UART_SEND, UART_RECV and FORMATTED_STRING,
   8 data bits, no parity, one stop bit (the USART's state after reset) at the project's
   BAUD=, with the divisor PLC_UART_UBRR (and double speed PLC_UART_2X) that ladder.h gives.
   The transmitter counts as busy for PLC_UART_BUSY_CYCLES scans after each byte it sends, as
   `varnel sim` models it, which is never less than the byte takes on the line; so every byte
   leaves in the scan that sends it. Bytes received wait in a queue of 32, filled by the
   receive interrupt; before each scan the receiver takes the next one into PlcUartByte if
   the program has taken the last (-1: none). Nothing here when the program has no UART. */
#include <avr/interrupt.h>
#include <avr/io.h>

#include "plc.h"

#if PLC_UART

/* The ATmega64, ATmega128 and ATmega162 have two USARTs: the catalogue's pins are USART0's. */
#if defined(UDR0)
#define PLC_UDR UDR0
#define PLC_UCSRA UCSR0A
#define PLC_UCSRB UCSR0B
#define PLC_UBRRH UBRR0H
#define PLC_UBRRL UBRR0L
#define PLC_UDRE UDRE0
#define PLC_U2X U2X0
#define PLC_RXEN RXEN0
#define PLC_TXEN TXEN0
#define PLC_RXCIE RXCIE0
#else
#define PLC_UDR UDR
#define PLC_UCSRA UCSRA
#define PLC_UCSRB UCSRB
#define PLC_UBRRH UBRRH
#define PLC_UBRRL UBRRL
#define PLC_UDRE UDRE
#define PLC_U2X U2X
#define PLC_RXEN RXEN
#define PLC_TXEN TXEN
#define PLC_RXCIE RXCIE
#endif

/* The receive interrupt's name differs between the chips' headers. */
#if defined(USART0_RX_vect)
#define PLC_RX_VECT USART0_RX_vect
#elif defined(USART0_RXC_vect)
#define PLC_RX_VECT USART0_RXC_vect
#else
#define PLC_RX_VECT USART_RXC_vect
#endif

#define PLC_UART_QUEUE 32 /* a power of two */

static volatile uint8_t queue[PLC_UART_QUEUE];
static volatile uint8_t queueIn, queueOut; /* counts of bytes put and taken, modulo 256 */
static uint8_t busy;
SWORD PlcUartByte = -1;

ISR(PLC_RX_VECT)
{
    uint8_t b = PLC_UDR;
    if ((uint8_t)(queueIn - queueOut) < PLC_UART_QUEUE) {
        queue[queueIn % PLC_UART_QUEUE] = b;
        queueIn++;
    }
}

void PlcUartInit(void)
{
    PLC_UBRRH = (uint8_t)(PLC_UART_UBRR >> 8);
    PLC_UBRRL = (uint8_t)(PLC_UART_UBRR & 0xFF);
    if (PLC_UART_2X) PLC_UCSRA |= _BV(PLC_U2X);
    PLC_UCSRB = _BV(PLC_RXEN) | _BV(PLC_TXEN) | _BV(PLC_RXCIE);
}

void PlcUartBeforeScan(void)
{
    if (busy > 0) busy--;
    if (PlcUartByte < 0 && queueIn != queueOut) {
        PlcUartByte = queue[queueOut % PLC_UART_QUEUE];
        queueOut++;
    }
}

BOOL PlcUartSend(BOOL request, SWORD value)
{
    if (request && busy == 0) {
        while (!(PLC_UCSRA & _BV(PLC_UDRE))) {
        }
        PLC_UDR = (uint8_t)value;
        busy = PLC_UART_BUSY_CYCLES;
    }
    return busy > 0;
}

#else

void PlcUartInit(void)
{
}

void PlcUartBeforeScan(void)
{
}

#endif
