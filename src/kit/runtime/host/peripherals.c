/* peripherals.c: written by varnel kit, the same in every PC kit.
   The peripherals that the firmware back end's ladder.c calls, as `varnel sim` models them
   (docs/stimulus.md), so the program's run is the simulator's without --skip-peripherals:
   the analog converter's readings, set by the stimulus and taken into PlcAdcImage before
   each scan; the UART's transmitter, busy for PlcUartBusyCycles scans after each byte it
   sends, and its receiver, which takes one byte a scan from --uart-in FILE and then from
   the stimulus's $uart_in cells; the persistent store, an EEPROM image read from --eeprom
   FILE at the start (all 0xFF when the file is missing) and written back at the end, busy
   for the rest of the scan of a write. The compiler's own C file calls none of them. The
   program's tables (PlcAdcSignals and the rest) are in io.c. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ladder.h"

static int *Readings;            /* by signal: an analog input's reading */
static int UartBusy;             /* scans the transmitter is still busy */
static FILE *UartSource;         /* --uart-in, read a byte at a time as the receiver takes them */
static const char *UartSourcePath;
static int UartSourceEnded;
static unsigned char *Queue;     /* the stimulus's $uart_in bytes not taken yet */
static size_t QueueHead, QueueTail, QueueCapacity;
static FILE *UartOut;            /* --uart-out, or null: the bytes are kept for PlcTakeSentByte */
static unsigned char Sent[256];  /* the bytes sent in this scan, for the transcript */
static int NumSent, NextSent;
static unsigned char *Eeprom;    /* the persistent store */
static size_t EepromSize;
static const char *EepromPath;

SWORD PlcUartByte = -1;
uint8_t PlcEepromBusy;

static void *Allocate(void *block, size_t size)
{
    void *p = realloc(block, size ? size : 1);
    if (!p) {
        fprintf(stderr, "error: out of memory\n");
        exit(2);
    }
    return p;
}

static int ReadEepromImage(const char *path)
{
    FILE *f = fopen(path, "rb");
    int c;
    if (!f) return 1; /* a missing image reads as all 0xFF */
    for (size_t at = 0; (c = fgetc(f)) != EOF; at++) {
        if (at >= EepromSize) {
            Eeprom = Allocate(Eeprom, at + 1);
            EepromSize = at + 1;
        }
        Eeprom[at] = (unsigned char)c;
    }
    c = ferror(f);
    fclose(f);
    return !c;
}

int PlcPeripheralsOpen(const char *uartIn, const char *uartOut, const char *eeprom)
{
    Readings = Allocate(NULL, (size_t)PlcNumSignals * sizeof *Readings);
    memset(Readings, 0, (size_t)PlcNumSignals * sizeof *Readings);
    EepromSize = (size_t)PlcEepromBytes;
    Eeprom = Allocate(NULL, EepromSize);
    memset(Eeprom, 0xFF, EepromSize);
    if (uartIn) {
        UartSourcePath = uartIn;
        UartSource = fopen(uartIn, "rb");
        if (!UartSource) {
            fprintf(stderr, "%s: error: cannot read the UART input file\n", uartIn);
            return 0;
        }
    }
    EepromPath = eeprom;
    if (eeprom && !ReadEepromImage(eeprom)) {
        fprintf(stderr, "%s: error: cannot read the EEPROM image\n", eeprom);
        return 0;
    }
    if (uartOut) {
        UartOut = PlcOpenOutput(PLC_OUTPUT_UART, uartOut);
        if (!UartOut) {
            fprintf(stderr, "%s: error: cannot write the UART transcript\n", uartOut);
            return 0;
        }
    }
    return 1;
}

void PlcSetReading(int signal, int value)
{
    Readings[signal] = value;
}

void PlcQueueUartByte(int byte)
{
    if (QueueTail == QueueCapacity) {
        QueueCapacity = QueueCapacity ? 2 * QueueCapacity : 64;
        Queue = Allocate(Queue, QueueCapacity);
    }
    Queue[QueueTail++] = (unsigned char)byte;
}

/* Step 2 of a cycle, and the analog readings the scan takes. The receiver holds one byte,
   PlcUartByte, until a UART_RECV takes it (-1: none). */
void PlcPeripheralsBeforeScan(void)
{
    NumSent = NextSent = 0;
    if (UartBusy > 0) UartBusy--;
    if (PlcEepromBusy > 0) PlcEepromBusy--;
    if (PlcUartByte < 0 && UartSource && !UartSourceEnded) {
        int byte = fgetc(UartSource);
        if (byte != EOF) PlcUartByte = (SWORD)byte;
        else UartSourceEnded = 1;
    }
    if (PlcUartByte < 0 && QueueHead < QueueTail) PlcUartByte = Queue[QueueHead++];
    for (int k = 0; k < PlcNumAdc; k++)
        PlcAdcImage[k] = (SWORD)(PlcAdcSignals[k] >= 0 ? Readings[PlcAdcSignals[k]] : 0);
}

BOOL PlcUartSend(BOOL request, SWORD value)
{
    if (request && UartBusy == 0) {
        unsigned char b = (unsigned char)(value & 0xFF);
        if (UartOut) fputc(b, UartOut);
        else if (NumSent < (int)sizeof Sent) Sent[NumSent++] = b;
        UartBusy = PlcUartBusyCycles;
    }
    return (BOOL)(UartBusy > 0);
}

int PlcTakeSentByte(void)
{
    return NextSent < NumSent ? Sent[NextSent++] : -1;
}

static int EepromByte(size_t address)
{
    return address < EepromSize ? Eeprom[address] : 0xFF;
}

static void PutEepromByte(size_t address, int byte)
{
    if (address >= EepromSize) {
        Eeprom = Allocate(Eeprom, address + 1);
        memset(Eeprom + EepromSize, 0xFF, address + 1 - EepromSize);
        EepromSize = address + 1;
    }
    Eeprom[address] = (unsigned char)byte;
}

SWORD PlcEepromRead(uint16_t address)
{
    return (SWORD)(uint16_t)(EepromByte(address) | EepromByte((size_t)address + 1) << 8);
}

void PlcEepromWrite(uint16_t address, SWORD value)
{
    PutEepromByte(address, value & 0xFF);
    PutEepromByte((size_t)address + 1, ((uint16_t)value >> 8) & 0xFF);
    PlcEepromBusy = 1;
}

/* A PWM duty is traced like any other variable; the PC has no pin to drive. */
void PlcSetPwm(SWORD duty)
{
    (void)duty;
}

/* The --uart-out transcript, the --uart-in file and the EEPROM image, in that order; 0 after
   a report. */
int PlcPeripheralsClose(void)
{
    int ok = 1;
    if (UartOut && !PlcCloseOutput(PLC_OUTPUT_UART, UartOut, 1)) {
        fprintf(stderr, "error: cannot write the UART transcript\n");
        ok = 0;
    }
    UartOut = NULL;
    if (UartSource) {
        if (ferror(UartSource)) {
            fprintf(stderr, "%s: error: cannot read the UART input file\n", UartSourcePath);
            ok = 0;
        }
        fclose(UartSource);
        UartSource = NULL;
    }
    if (EepromPath) {
        FILE *f = PlcOpenOutput(PLC_OUTPUT_EEPROM, EepromPath);
        int written = f && (EepromSize == 0 || fwrite(Eeprom, 1, EepromSize, f) == EepromSize);
        if (f && !PlcCloseOutput(PLC_OUTPUT_EEPROM, f, written)) written = 0;
        if (!written) {
            fprintf(stderr, "%s: error: cannot write the EEPROM image\n", EepromPath);
            ok = 0;
        }
    }
    return ok;
}
