/* modbus_serial.c: written by varnel kit for firmware with a Modbus RTU slave (varnel kit
   --modbus). The slave is on the chip's USART at PLC_MODBUS_BAUD, 8 data bits, no parity,
   one stop bit, at address PLC_MODBUS_SLAVE. The receive interrupt puts each byte into one
   buffer of PLC_RTU_MAX_FRAME bytes and notes when it came on Timer1 (the tick's timer);
   between scans main.c polls the line: 3.5 characters of silence (1.75 ms above 19200 baud)
   end a frame, which modbus_rtu.c answers in the same buffer, sent by the transmit
   interrupt while the next scans run. So a request costs a scan no time but its handling
   between scans, and the buffer never grows. Forces (at most PLC_MB_FORCES at once) are
   written into their variables before and after the program's cycle, as varnel sim forces. */
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/pgmspace.h>

#include "plc.h"
#include "tick.h"

#if PLC_MODBUS

#include "modbus_rtu.h"
#include "modbus_slave.h"

#if defined(UDR0)
#define MB_UDR UDR0
#define MB_UCSRA UCSR0A
#define MB_UCSRB UCSR0B
#define MB_UBRRH UBRR0H
#define MB_UBRRL UBRR0L
#define MB_U2X U2X0
#define MB_RXEN RXEN0
#define MB_TXEN TXEN0
#define MB_RXCIE RXCIE0
#define MB_UDRIE UDRIE0
#else
#define MB_UDR UDR
#define MB_UCSRA UCSRA
#define MB_UCSRB UCSRB
#define MB_UBRRH UBRRH
#define MB_UBRRL UBRRL
#define MB_U2X U2X
#define MB_RXEN RXEN
#define MB_TXEN TXEN
#define MB_RXCIE RXCIE
#define MB_UDRIE UDRIE
#endif
#if defined(USART0_RX_vect)
#define MB_RX_VECT USART0_RX_vect
#define MB_UDRE_VECT USART0_UDRE_vect
#elif defined(USART0_RXC_vect)
#define MB_RX_VECT USART0_RXC_vect
#define MB_UDRE_VECT USART0_UDRE_vect
#else
#define MB_RX_VECT USART_RXC_vect
#define MB_UDRE_VECT USART_UDRE_vect
#endif

/* The silence that ends a frame, in Timer1 counts: 3.5 characters of 11 bits, or 1.75 ms
   above 19200 baud, as the protocol says; at least one count. */
#if PLC_MODBUS_BAUD > 19200
#define MB_SILENCE_CYCLES (F_CPU / 571UL)
#else
#define MB_SILENCE_CYCLES ((F_CPU * 77UL) / (2UL * PLC_MODBUS_BAUD))
#endif
#define MB_SILENCE ((MB_SILENCE_CYCLES + PLC_TICK_PRESCALER - 1UL) / PLC_TICK_PRESCALER)

enum { RECEIVING, SENDING };
static uint8_t Frame[PLC_RTU_MAX_FRAME];
static volatile uint16_t Received; /* bytes of the frame so far */
static volatile uint8_t Overflowed; /* more came than a frame holds: dropped */
static volatile uint8_t State;
static volatile uint16_t Sent, ToSend;
static volatile uint16_t StampCount; /* TCNT1 at the last byte */
static volatile uint16_t Ticks;      /* ticks seen: TCNT1 restarts from 0 at each */
static volatile uint16_t StampTick;  /* and the tick it came after */
static volatile uint32_t Scans;      /* scans completed */

/* Where Timer1 stands, with interrupts off: its count and the ticks it has made. A tick
   whose flag main.c has not yet taken counts already once the count has restarted (the
   flag comes a timer clock before the restart). */
static uint16_t TimeNow(uint16_t *count)
{
    uint16_t now = TCNT1;
    *count = now;
    return (uint16_t)(Ticks + ((TIFR & _BV(OCF1A)) && now < PLC_TICK_TOP / 2 ? 1 : 0));
}

ISR(MB_RX_VECT)
{
    uint8_t b = MB_UDR;
    if (State != RECEIVING) return;
    if (Received < PLC_RTU_MAX_FRAME) Frame[Received++] = b;
    else Overflowed = 1;
    StampTick = TimeNow((uint16_t *)&StampCount);
}

ISR(MB_UDRE_VECT)
{
    MB_UDR = Frame[Sent++];
    if (Sent == ToSend) {
        MB_UCSRB &= (uint8_t)~_BV(MB_UDRIE);
        Received = 0;
        State = RECEIVING;
    }
}

void PlcModbusInit(void)
{
    MB_UBRRH = (uint8_t)(PLC_MODBUS_UBRR >> 8);
    MB_UBRRL = (uint8_t)(PLC_MODBUS_UBRR & 0xFF);
    if (PLC_MODBUS_2X) MB_UCSRA |= _BV(MB_U2X);
    MB_UCSRB = _BV(MB_RXEN) | _BV(MB_TXEN) | _BV(MB_RXCIE);
}

/* Between scans: a frame that has ended is answered. */
void PlcModbusPoll(void)
{
    uint16_t stamp, now, length, tick;
    int n;
    if (State != RECEIVING || Received == 0) return;
    uint16_t ticks;
    cli();
    stamp = StampCount;
    tick = StampTick;
    length = Received;
    ticks = TimeNow(&now);
    sei();
    if (tick == ticks && (uint16_t)(now - stamp) < MB_SILENCE) return;
    if ((uint16_t)(tick + 1) == ticks && (uint32_t)now + (PLC_TICK_TOP + 1UL) - stamp < MB_SILENCE) return;
    State = SENDING; /* the receiver leaves the buffer alone from here */
    n = Overflowed ? 0 : PlcRtuFrame(Frame, (int)length, PLC_MODBUS_SLAVE);
    Overflowed = 0;
    if (n == 0) {
        Received = 0;
        State = RECEIVING;
        return;
    }
    Sent = 0;
    ToSend = (uint16_t)n;
    MB_UCSRB |= _BV(MB_UDRIE);
}

/* Called by main.c with interrupts off, as it clears the tick's flag. */
void PlcModbusTick(void) { Ticks++; }
void PlcModbusAfterScan(void) { Scans++; }

/* ---- The map's variables, forced and written -------------------------------------------- */

/* The kit's table (modbus_map.c): each variable's address, the bits first. */
extern void *const PlcMbVariables[] PROGMEM;
extern const uint16_t PlcMbNumBits;

static void *Address(uint16_t v) { return (void *)pgm_read_ptr(&PlcMbVariables[v]); }

int PlcMbGet(uint16_t v)
{
    return v < PlcMbNumBits ? *(BOOL *)Address(v) : *(SWORD *)Address(v);
}

void PlcMbSet(uint16_t v, int value)
{
    if (v < PlcMbNumBits) *(BOOL *)Address(v) = (BOOL)(value != 0);
    else *(SWORD *)Address(v) = (SWORD)value;
}

struct Force {
    uint16_t variable;
    SWORD value;
};
static struct Force Forces[PLC_MB_FORCES];
static uint8_t NumForces;

static int FindForce(uint16_t v)
{
    for (uint8_t i = 0; i < NumForces; i++)
        if (Forces[i].variable == v) return i;
    return -1;
}

int PlcMbForce(uint16_t v, int value)
{
    int i = FindForce(v);
    if (i < 0 && NumForces == PLC_MB_FORCES) return PLC_MB_DEVICE_FAILURE;
    if (i < 0) i = NumForces++;
    Forces[i].variable = v;
    Forces[i].value = (SWORD)value;
    PlcMbSet(v, value);
    return 0;
}

void PlcMbRelease(uint16_t v)
{
    int i = FindForce(v);
    if (i >= 0) Forces[i] = Forces[--NumForces];
}

void PlcMbReleaseAll(void) { NumForces = 0; }
int PlcMbIsForced(uint16_t v) { return FindForce(v) >= 0; }
uint16_t PlcMbForcedCount(void) { return NumForces; }

void PlcModbusApplyForces(void)
{
    for (uint8_t i = 0; i < NumForces; i++) PlcMbSet(Forces[i].variable, Forces[i].value);
}

uint32_t PlcMbScans(void) { return Scans; }
uint16_t PlcMbOverrunCount(void) { return PlcOverruns; }
int PlcMbInputsServed(void) { return 0; }
int PlcMbReadOnly(void) { return 0; }

#endif
