/* The host runner of the cross-check: it plays a stimulus CSV (docs/stimulus.md) into a
   compiled ladder C file, one PlcCycle() per cycle, and writes the trace CSV, so that its
   trace can be compared byte for byte with `varnel sim`'s. It follows docs/stimulus.md alone
   and shares no code with the simulator. The program's variables come from a
   generated table (signals.c): every name a stimulus may use, with its kind, its role and
   its C variable, and the trace's signals in the I/O list's order.

       plc STIMULUS.csv TRACE.csv

   The stimulus is trusted (the simulator has checked it): a malformed cell ends the run with
   status 3. Expectation columns are not checked, and UART bytes are not used: the C target
   has no UART.

   Built with RUNNER_FIRMWARE, it runs the firmware back end's ladder.c instead and supplies
   its peripherals as the document says the simulator models them: the analog readings of
   the stimulus, the UART with its busy time and its queue of received bytes, and the
   persistent store. It then writes the UART's transcript and the store's image too:

       plc STIMULUS.csv TRACE.csv UART.txt EEPROM.bin */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ladder.h"
#include "runner.h"

void PlcCycle(void);

#ifdef RUNNER_FIRMWARE
#include <stdint.h>

#define MAX_QUEUE 65536
#define EEPROM_SIZE 65538

static long currentCycle;
static int reading[MAX_VARS];          /* an analog input's reading */
static unsigned char queue[MAX_QUEUE]; /* bytes waiting for the receiver */
static int queueHead, queueTail;
static int uartBusy;                   /* cycles the transmitter is still busy */
static FILE *uartOut;
static unsigned char eeprom[EEPROM_SIZE];

SWORD PlcUartByte = -1;
uint8_t PlcEepromBusy;

BOOL PlcUartSend(BOOL request, SWORD value)
{
    if (request && uartBusy == 0) {
        int b = value & 0xFF;
        fprintf(uartOut, "uart: cycle %ld: %d", currentCycle, b);
        if (b >= ' ' && b <= '~') fprintf(uartOut, " '%c'", b);
        fputc('\n', uartOut);
        uartBusy = harnessUartBusyCycles;
    }
    return uartBusy > 0;
}

SWORD PlcEepromRead(uint16_t address)
{
    return (SWORD)(uint16_t)(eeprom[address] | eeprom[address + 1] << 8);
}

void PlcEepromWrite(uint16_t address, SWORD value)
{
    eeprom[address] = (unsigned char)(value & 0xFF);
    eeprom[address + 1] = (unsigned char)((uint16_t)value >> 8);
    PlcEepromBusy = 1;
}

void PlcSetPwm(SWORD duty)
{
    (void)duty;
}

void RunnerDivisionByZero(int n)
{
    fprintf(stderr, "runner: cycle %ld: division %d by zero\n", currentCycle, n);
    exit(4);
}
#endif

#define MAX_LINE 65536
#define MAX_COLUMNS 1024

enum ColumnKind { COL_SET, COL_FORCE, COL_EXPECT, COL_UART };

struct Column {
    enum ColumnKind kind;
    int var; /* index in harnessVars */
};

static struct Column columns[MAX_COLUMNS];
static int numColumns;
static int byTime;

static int forced[MAX_VARS];     /* 1 while the variable is forced */
static int forcedValue[MAX_VARS];
static int level[MAX_VARS];      /* a digital input's level */

static void Fail(const char *what, const char *text)
{
    fprintf(stderr, "runner: %s: '%s'\n", what, text);
    exit(3);
}

static int Value(int v)
{
    const struct HarnessVar *h = &harnessVars[v];
    return h->kind == KIND_BIT ? *(BOOL *)h->var : *(SWORD *)h->var;
}

static void Store(int v, long value)
{
    const struct HarnessVar *h = &harnessVars[v];
    if (h->kind == KIND_BIT) *(BOOL *)h->var = (BOOL)(value != 0);
    else *(SWORD *)h->var = (SWORD)value;
}

static int FindVar(const char *name)
{
    int i;
    for (i = 0; i < harnessVarCount; i++)
        if (strcmp(harnessVars[i].name, name) == 0) return i;
    Fail("unknown name", name);
    return -1;
}

/* The cell from *p to the next comma or the end, blanks and tabs removed at both ends;
   *p moves past the comma. Null when the line has no more cells. */
static char *NextCell(char **p, int *more)
{
    char *start = *p, *end, *comma;
    if (!*more) return NULL;
    comma = strchr(start, ',');
    if (comma) {
        *comma = '\0';
        *p = comma + 1;
    } else {
        *more = 0;
    }
    while (*start == ' ' || *start == '\t') start++;
    end = start + strlen(start);
    while (end > start && (end[-1] == ' ' || end[-1] == '\t')) end--;
    *end = '\0';
    return start;
}

static int Skipped(const char *line)
{
    while (*line == ' ' || *line == '\t') line++;
    return *line == '\0' || *line == '#';
}

static void ParseHeader(char *line)
{
    int more = 1;
    char *cell = NextCell(&line, &more);
    byTime = strcmp(cell, "time") == 0;
    while ((cell = NextCell(&line, &more)) != NULL) {
        struct Column *c = &columns[numColumns++];
        if (strcmp(cell, "$uart_in") == 0) {
            c->kind = COL_UART;
            c->var = -1;
            continue;
        }
        c->kind = cell[0] == '!' ? COL_FORCE : cell[0] == '?' ? COL_EXPECT : COL_SET;
        c->var = FindVar(c->kind == COL_SET ? cell : cell + 1);
    }
}

/* "0", or digits, an optional fraction and a unit: the time in microseconds. */
static long long TimeUs(const char *t)
{
    long long whole = 0, frac = 0, scale;
    int fracDigits = 0, maxDigits;
    const char *p = t;
    if (strcmp(t, "0") == 0) return 0;
    while (*p >= '0' && *p <= '9') whole = whole * 10 + (*p++ - '0');
    if (*p == '.') {
        p++;
        while (*p >= '0' && *p <= '9') {
            if (fracDigits < 6) {
                frac = frac * 10 + (*p - '0');
                fracDigits++;
            }
            p++;
        }
    }
    if (strcmp(p, "us") == 0) { scale = 1; maxDigits = 0; }
    else if (strcmp(p, "ms") == 0) { scale = 1000; maxDigits = 3; }
    else if (strcmp(p, "s") == 0) { scale = 1000000; maxDigits = 6; }
    else { Fail("bad time", t); return 0; }
    while (fracDigits > maxDigits) { frac /= 10; fracDigits--; }
    while (fracDigits < maxDigits) { frac *= 10; fracDigits++; }
    return whole * scale + frac;
}

static long RowCycle(const char *cell)
{
    if (byTime) return (long)(TimeUs(cell) / 50000);
    return strtol(cell, NULL, 10);
}

static long CellValue(const char *cell)
{
    if (strcmp(cell, "true") == 0) return 1;
    if (strcmp(cell, "false") == 0) return 0;
    return strtol(cell, NULL, 10);
}

/* Step 1: the row's cells, left to right. */
static void ApplyRow(char *rest)
{
    int more = 1, i;
    char *cell;
    for (i = 0; (cell = NextCell(&rest, &more)) != NULL; i++) {
        const struct Column *c = &columns[i];
        int v = c->var;
#ifdef RUNNER_FIRMWARE
        if (cell[0] != '\0' && c->kind == COL_UART) {
            queue[queueTail++ % MAX_QUEUE] = (unsigned char)(cell[0] == '\'' ? cell[1] : CellValue(cell));
            continue;
        }
        if (cell[0] != '\0' && c->kind == COL_SET && harnessVars[v].role == ROLE_ANALOG_INPUT) {
            reading[v] = (int)CellValue(cell);
            continue;
        }
#endif
        if (cell[0] == '\0' || c->kind == COL_EXPECT || c->kind == COL_UART) continue;
        if (c->kind == COL_FORCE && strcmp(cell, "-") == 0) {
            forced[v] = 0;
            if (harnessVars[v].role == ROLE_DIGITAL_INPUT) Store(v, level[v]);
        } else if (c->kind == COL_FORCE) {
            forced[v] = 1;
            forcedValue[v] = (int)CellValue(cell);
            Store(v, forcedValue[v]);
        } else if (harnessVars[v].role == ROLE_DIGITAL_INPUT) {
            level[v] = CellValue(cell) != 0;
            if (!forced[v]) Store(v, level[v]);
        } else if (harnessVars[v].role == ROLE_PLAIN) {
            Store(v, CellValue(cell));
        }
        /* an analog input's reading: the C file skips READ_ADC, so nothing reads it */
    }
}

#ifdef RUNNER_FIRMWARE
/* Step 2, and the input image of the analog readings. */
static void AdvancePeripherals(void)
{
    int k;
    extern SWORD PlcAdcImage[];
    if (uartBusy > 0) uartBusy--;
    if (PlcEepromBusy > 0) PlcEepromBusy--;
    if (PlcUartByte < 0 && queueHead != queueTail) PlcUartByte = queue[queueHead++ % MAX_QUEUE];
    for (k = 0; harnessAdc[k] != -2; k++) PlcAdcImage[k] = (SWORD)(harnessAdc[k] >= 0 ? reading[harnessAdc[k]] : 0);
}

static int WriteEeprom(const char *path)
{
    FILE *f = fopen(path, "wb");
    int ok = f && fwrite(eeprom, 1, (size_t)harnessEepromBytes, f) == (size_t)harnessEepromBytes;
    return f && fclose(f) == 0 && ok;
}
#endif

static void ApplyForces(void)
{
    int v;
    for (v = 0; v < harnessVarCount; v++)
        if (forced[v]) Store(v, forcedValue[v]);
}

static void TraceRow(FILE *out, long cycle)
{
    int i;
    fprintf(out, "%ld", cycle);
    for (i = 0; i < harnessSignalCount; i++) fprintf(out, ",%d", Value(harnessSignals[i]));
    fputc('\n', out);
}

/* Reads the next row (skipping comments and blank lines) into line; 0 at the end. */
static int NextRow(FILE *in, char *line)
{
    while (fgets(line, MAX_LINE, in)) {
        size_t n = strlen(line);
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
        if (!Skipped(line)) return 1;
    }
    return 0;
}

/* The first cell of the row in line is its cycle; *rest and *more then give its other cells. */
static long StartRow(char *line, char **rest, int *more)
{
    *rest = line;
    *more = 1;
    return RowCycle(NextCell(rest, more));
}

int main(int argc, char **argv)
{
    static char line[MAX_LINE];
    FILE *in, *out;
    long cycle, rowCycle = 0;
    int haveRow, more = 0, i;
    char *rest = NULL;
#ifdef RUNNER_FIRMWARE
    if (argc != 5) {
        fprintf(stderr, "usage: plc STIMULUS.csv TRACE.csv UART.txt EEPROM.bin\n");
        return 2;
    }
    memset(eeprom, 0xFF, sizeof eeprom);
    uartOut = fopen(argv[3], "w");
    if (!uartOut) return 2;
#else
    if (argc != 3) {
        fprintf(stderr, "usage: plc STIMULUS.csv TRACE.csv\n");
        return 2;
    }
#endif
    in = fopen(argv[1], "r");
    out = fopen(argv[2], "w");
    if (!in || !out || !NextRow(in, line)) return 2;
    ParseHeader(line);
    fprintf(out, "cycle");
    for (i = 0; i < harnessSignalCount; i++) fprintf(out, ",%s", harnessVars[harnessSignals[i]].name);
    fputc('\n', out);

    /* The run lasts through the last row's cycle, and at least one cycle. */
    haveRow = NextRow(in, line);
    if (haveRow) rowCycle = StartRow(line, &rest, &more);
    for (cycle = 0;; cycle++) {
        if (haveRow && rowCycle == cycle) {
            if (more) ApplyRow(rest);
            haveRow = NextRow(in, line);
            if (haveRow) rowCycle = StartRow(line, &rest, &more);
        }
#ifdef RUNNER_FIRMWARE
        currentCycle = cycle;
        AdvancePeripherals();
#endif
        ApplyForces();
        PlcCycle();
        ApplyForces();
        TraceRow(out, cycle);
        if (!haveRow) break;
    }
    fclose(in);
#ifdef RUNNER_FIRMWARE
    if (fclose(uartOut) != 0 || !WriteEeprom(argv[4])) return 2;
#endif
    return fclose(out) == 0 ? 0 : 2;
}
