/* main.c: written by varnel kit, the same in every PC kit.
   Runs the ladder program on the PC one PLC cycle at a time, as `varnel sim` does, and
   writes the same trace:
       PROGRAM [--stimulus FILE.csv] [--trace FILE.csv] [--cycles N] [--signals A,B,...]
   The stimulus is the CSV of `varnel sim` (docs/stimulus.md): a header "cycle" (or
   "time"), then columns NAME (set before the scan), !NAME (forced before and after every
   scan until a cell '-') and ?NAME (expected after the scan). A failed expectation is
   reported, and the exit status is then 1. The trace has a row per cycle with the values
   after the scan; by default its columns are the I/O list's names; '-' or no --trace is
   standard output. The program's names are the table of io.c. */
#include <errno.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ladder.h"

enum { STATUS_OK = 0, STATUS_FAILED = 1, STATUS_BAD_INPUT = 2 };
#define CYCLE_US 50000LL
#define MAX_CYCLE 2147483647LL

/* The error functions end the run: saying so lets the compiler see that a value they guard
   is always set. */
#ifdef __GNUC__
#define NO_RETURN __attribute__((noreturn))
#else
#define NO_RETURN
#endif

/* ---- Errors ---------------------------------------------------------------------------- */

static void Usage(FILE *f)
{
    fprintf(f, "usage: %s [--stimulus FILE.csv] [--trace FILE.csv] [--cycles N]"
               " [--signals A,B,...]\n", PlcName);
}

/* "error: text" on standard error; the run ends with status 2. */
static NO_RETURN void Fail(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    fputs("error: ", stderr);
    vfprintf(stderr, fmt, ap);
    fputc('\n', stderr);
    va_end(ap);
    exit(STATUS_BAD_INPUT);
}

static void *Grow(void *block, size_t count, size_t size)
{
    void *grown = realloc(block, (count ? count : 1) * size);
    if (!grown) Fail("out of memory");
    return grown;
}

static char *Copy(const char *s, size_t n)
{
    char *copy = Grow(NULL, n + 1, 1);
    memcpy(copy, s, n);
    copy[n] = '\0';
    return copy;
}

/* ---- The stimulus file, as lines ------------------------------------------------------- */

static const char *StimulusPath;
static char **Lines; /* the file's lines, line ends removed */
static long NumLines;

static int ReadStimulusLines(const char *path)
{
    FILE *f = fopen(path, "rb");
    size_t size = 0, capacity = 4096, n;
    char *text;
    if (!f) return 0;
    text = Grow(NULL, capacity, 1);
    while ((n = fread(text + size, 1, capacity - size - 1, f)) > 0) {
        size += n;
        if (capacity - size < 2) text = Grow(text, capacity *= 2, 1);
    }
    if (ferror(f)) return 0;
    fclose(f);
    text[size] = '\0';
    for (char *s = text; *s;) {
        char *end = strchr(s, '\n');
        Lines = Grow(Lines, (size_t)NumLines + 1, sizeof *Lines);
        Lines[NumLines++] = s;
        if (!end) break;
        *end = '\0';
        if (end > s && end[-1] == '\r') end[-1] = '\0';
        s = end + 1;
    }
    return 1;
}

/* "FILE:LINE:COL: error: text", then the line and a caret under the cell, as `varnel sim`
   prints them. */
static void PrintLocated(long line, int column, const char *fmt, va_list ap)
{
    const char *text = Lines[line - 1];
    int length = (int)strlen(text);
    fprintf(stderr, "%s:%ld:%d: error: ", StimulusPath, line, column);
    vfprintf(stderr, fmt, ap);
    fprintf(stderr, "\n%5ld | %s\n%5s | ", line, text, "");
    for (int i = 0; i < column - 1 && i < length; i++) fputc(text[i] == '\t' ? '\t' : ' ', stderr);
    fputc('^', stderr);
    for (int i = column; i < length && !strchr(", \t", text[i]); i++) fputc('~', stderr);
    fputc('\n', stderr);
}

static NO_RETURN void StimulusError(long line, int column, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    PrintLocated(line, column, fmt, ap);
    va_end(ap);
    exit(STATUS_BAD_INPUT);
}

static void Report(long line, int column, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    PrintLocated(line, column, fmt, ap);
    va_end(ap);
}

/* ---- Cells ----------------------------------------------------------------------------- */

struct RawCell {
    char *text; /* blanks and tabs around it removed */
    int column; /* of its first character, from 1 */
};

static int IsBlank(char c) { return c == ' ' || c == '\t'; }

/* Splits a line at its commas. */
static int SplitCells(long line, struct RawCell **cells)
{
    const char *text = Lines[line - 1];
    int n = 0;
    for (size_t start = 0;;) {
        size_t end = start + strcspn(text + start, ","), first = start, last = end;
        while (first < last && IsBlank(text[first])) first++;
        while (last > first && IsBlank(text[last - 1])) last--;
        *cells = Grow(*cells, (size_t)n + 1, sizeof **cells);
        (*cells)[n].text = Copy(text + first, last - first);
        (*cells)[n++].column = (int)first + 1;
        if (text[end] == '\0') return n;
        start = end + 1;
    }
}

static void FreeCells(struct RawCell *cells, int n)
{
    for (int i = 0; i < n; i++) free(cells[i].text);
    free(cells);
}

static int AllDigits(const char *s)
{
    if (*s == '\0') return 0;
    for (; *s; s++)
        if (*s < '0' || *s > '9') return 0;
    return 1;
}

/* Decimal digits as a number; 0 when it exceeds limit. */
static int DigitsValue(const char *s, long long limit, long long *value)
{
    long long v = 0;
    for (; *s; s++) {
        v = v * 10 + (*s - '0');
        if (v > limit) return 0;
    }
    *value = v;
    return 1;
}

/* ---- Signals --------------------------------------------------------------------------- */

static int FindSignal(const char *name)
{
    for (int i = 0; i < PlcNumSignals; i++)
        if (strcmp(PlcSignals[i].name, name) == 0) return i;
    return -1;
}

/* Edits to turn a into b: inserting, deleting or changing a letter, or swapping two
   neighbours. */
static size_t EditDistance(const char *a, const char *b)
{
    size_t la = strlen(a), lb = strlen(b), w = lb + 1, result;
    size_t *d = Grow(NULL, (la + 1) * w, sizeof *d);
    for (size_t i = 0; i <= la; i++) d[i * w] = i;
    for (size_t j = 0; j <= lb; j++) d[j] = j;
    for (size_t i = 1; i <= la; i++) {
        for (size_t j = 1; j <= lb; j++) {
            size_t v = d[(i - 1) * w + j] + 1;
            if (d[i * w + j - 1] + 1 < v) v = d[i * w + j - 1] + 1;
            if (d[(i - 1) * w + j - 1] + (a[i - 1] != b[j - 1]) < v)
                v = d[(i - 1) * w + j - 1] + (a[i - 1] != b[j - 1]);
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1] &&
                d[(i - 2) * w + j - 2] + 1 < v)
                v = d[(i - 2) * w + j - 2] + 1;
            d[i * w + j] = v;
        }
    }
    result = d[la * w + lb];
    free(d);
    return result;
}

/* The known name nearest to an unknown one, or NULL: at most a third of the letters (and at
   least one) differ; ties go to the first in alphabetical order. */
static const char *NearestSignal(const char *name)
{
    const char *nearest = NULL;
    size_t third = strlen(name) / 3, best = (third > 1 ? third : 1) + 1;
    for (int i = 0; i < PlcNumSignals; i++) {
        const char *known = PlcSignals[PlcSignalsByName[i]].name;
        size_t d = EditDistance(name, known);
        if (d < best) {
            best = d;
            nearest = known;
        }
    }
    return nearest;
}

static int ReadSignal(int s)
{
    return PlcSignals[s].bit ? (int)*PlcSignals[s].bit : (int)*PlcSignals[s].word;
}

static void WriteSignal(int s, int v)
{
    if (PlcSignals[s].bit) *PlcSignals[s].bit = (BOOL)(v != 0);
    else *PlcSignals[s].word = (SWORD)v;
}

/* ---- The stimulus, parsed -------------------------------------------------------------- */

enum ColumnUse { USE_SET, USE_FORCE, USE_EXPECT, USE_UART_IN };

struct Column {
    enum ColumnUse use;
    int signal;  /* not for USE_UART_IN */
    char *name;  /* without '!' or '?' */
};

struct Cell {
    int column;  /* index in Columns */
    int value;
    int release; /* "-" in a force column */
    int at;      /* the cell's column on its line */
};

struct Row {
    long cycle;
    long line;
    struct Cell *cells; /* the non-empty cells, left to right */
    int numCells;
};

static struct Column *Columns;
static int NumColumns;
static int ByTime; /* the first column is "time" */
static struct Row *Rows;
static long NumRows;

static struct Column HeaderColumn(long line, const struct RawCell *cell)
{
    struct Column column;
    const char *text = cell->text;
    column.use = USE_SET;
    column.signal = -1;
    column.name = cell->text;
    if (*text == '\0') StimulusError(line, cell->column, "this column has no name");
    if (strcmp(text, "$uart_in") == 0) {
        column.use = USE_UART_IN;
        return column;
    }
    if (*text == '!' || *text == '?') {
        column.use = *text == '!' ? USE_FORCE : USE_EXPECT;
        column.name = cell->text + 1;
        if (*column.name == '\0')
            StimulusError(line, cell->column, "'%s' names no variable: write %sNAME", text, text);
    }
    if (column.name[0] == '$')
        StimulusError(line, cell->column, "'%s' is one of the compiler's own names, which a "
                      "stimulus cannot reach; the only column beginning with '$' is $uart_in",
                      column.name);
    column.signal = FindSignal(column.name);
    if (column.signal < 0) {
        const char *nearest = NearestSignal(column.name);
        if (nearest)
            StimulusError(line, cell->column, "unknown name '%s'; did you mean '%s'?",
                          column.name, nearest);
        StimulusError(line, cell->column,
                      "unknown name '%s': the program uses no such variable", column.name);
    }
    return column;
}

static void ParseHeader(long line)
{
    struct RawCell *cells = NULL;
    int n = SplitCells(line, &cells);
    if (strcmp(cells[0].text, "cycle") != 0 && strcmp(cells[0].text, "time") != 0)
        StimulusError(line, cells[0].column,
                      "the header's first column must be 'cycle' or 'time', not '%s'",
                      cells[0].text);
    ByTime = strcmp(cells[0].text, "time") == 0;
    Columns = Grow(NULL, (size_t)n, sizeof *Columns);
    for (int i = 1; i < n; i++) {
        for (int j = 1; j < i; j++)
            if (*cells[i].text && strcmp(cells[j].text, cells[i].text) == 0)
                StimulusError(line, cells[i].column,
                              "column '%s' is there twice (first at column %d)", cells[i].text,
                              cells[j].column);
        Columns[NumColumns++] = HeaderColumn(line, &cells[i]);
    }
    free(cells[0].text);
    free(cells); /* the columns keep the texts */
}

static long CycleNumber(long line, const struct RawCell *cell)
{
    long long v;
    if (!AllDigits(cell->text) || !DigitsValue(cell->text, MAX_CYCLE, &v))
        StimulusError(line, cell->column,
                      "'%s' is no cycle number: write a whole number from 0 to 2147483647",
                      cell->text);
    return (long)v;
}

/* "0", or digits with an optional fraction and a unit (us, ms, s): microseconds. */
static long long TimeMicroseconds(long line, const struct RawCell *cell)
{
    static const struct {
        const char *unit;
        long long scale;  /* microseconds per unit */
        size_t fraction;  /* digits of a fraction that are whole microseconds */
    } units[] = { { "us", 1, 0 }, { "ms", 1000, 3 }, { "s", 1000000, 6 } };
    const char *t = cell->text;
    size_t numberLength = strspn(t, "0123456789.");
    const char *unit = t + numberLength, *dot;
    char *number, *fraction = NULL;
    int wellFormed;
    if (strcmp(t, "0") == 0) return 0;
    number = Copy(t, numberLength);
    dot = strchr(number, '.');
    if (dot) {
        fraction = number + (dot - number) + 1;
        number[dot - number] = '\0';
    }
    wellFormed = AllDigits(number) && (!fraction || AllDigits(fraction));
    if (wellFormed && *unit == '\0')
        StimulusError(line, cell->column, "the time '%s' needs a unit: us, ms or s (as in %sms)",
                      t, t);
    for (size_t u = 0; u < sizeof units / sizeof units[0]; u++) {
        long long whole, part = 0;
        size_t digits = fraction ? strlen(fraction) : 0;
        if (!wellFormed || strcmp(unit, units[u].unit) != 0) continue;
        if (strlen(number) > 12 || !DigitsValue(number, 999999999999LL, &whole))
            StimulusError(line, cell->column, "the time '%s' is too long for a run", t);
        for (size_t i = 0; i < digits; i++) {
            if (i >= units[u].fraction && fraction[i] != '0')
                StimulusError(line, cell->column,
                              "the time '%s' is no whole number of 50 ms cycles", t);
            if (i < units[u].fraction) part = part * 10 + (fraction[i] - '0');
        }
        for (size_t i = digits; i < units[u].fraction; i++) part *= 10;
        free(number);
        return whole * units[u].scale + part;
    }
    StimulusError(line, cell->column,
                  "'%s' is no time: write 0, or a number and a unit, as in 250ms, 1.5s or 100000us",
                  t);
    return 0;
}

static long RowCycle(long line, const struct RawCell *cell)
{
    long long us;
    if (*cell->text == '\0')
        StimulusError(line, cell->column, "this row has no %s in its first cell",
                      ByTime ? "time" : "cycle");
    if (!ByTime) return CycleNumber(line, cell);
    us = TimeMicroseconds(line, cell);
    if (us % CYCLE_US != 0)
        StimulusError(line, cell->column, "the time '%s' is no whole number of 50 ms cycles",
                      cell->text);
    if (us / CYCLE_US > MAX_CYCLE)
        StimulusError(line, cell->column, "the time '%s' is too long for a run", cell->text);
    return (long)(us / CYCLE_US);
}

/* A bit or an integer of the stimulus; 0 with the complaint's form in *why. */
static int ParseValue(const char *text, int signal, int *value, const char **why)
{
    const char *digits = text;
    long long v;
    int negative = *text == '-';
    if (PlcSignals[signal].bit) {
        if (strcmp(text, "0") == 0 || strcmp(text, "false") == 0) *value = 0;
        else if (strcmp(text, "1") == 0 || strcmp(text, "true") == 0) *value = 1;
        else {
            *why = "'%s' is no value for the bit '%s': write 0, 1, false or true";
            return 0;
        }
        return 1;
    }
    if (*text == '-' || *text == '+') digits++;
    if (!AllDigits(digits)) {
        *why = "'%s' is no value for the integer '%s': write a whole number from -32768 to 32767";
        return 0;
    }
    if (!DigitsValue(digits, 32768, &v) || (!negative && v > 32767)) {
        *why = "'%s' is out of range for the integer '%s': -32768 to 32767";
        return 0;
    }
    *value = (int)(negative ? -v : v);
    return 1;
}

/* A byte: 0 to 255, or a character between single quotes. */
static int ParseByte(const char *t, int *value)
{
    long long v;
    if (strlen(t) == 3 && t[0] == '\'' && t[2] == '\'') {
        *value = (unsigned char)t[1];
        return 1;
    }
    if (AllDigits(t) && DigitsValue(t, 255, &v)) {
        *value = (int)v;
        return 1;
    }
    return 0;
}

static struct Cell RowCell(long line, int column, const struct RawCell *cell)
{
    const struct Column *col = &Columns[column];
    struct Cell out;
    const char *why = NULL;
    out.column = column;
    out.value = 0;
    out.release = 0;
    out.at = cell->column;
    if (col->use == USE_UART_IN) {
        if (!ParseByte(cell->text, &out.value))
            StimulusError(line, cell->column, "'%s' is no byte for the UART: write 0 to 255, or a "
                          "character in single quotes", cell->text);
        return out;
    }
    if (strcmp(cell->text, "-") == 0) {
        if (col->use != USE_FORCE)
            StimulusError(line, cell->column, "'-' releases a force and only goes in a '!' column");
        out.release = 1;
        return out;
    }
    if (!ParseValue(cell->text, col->signal, &out.value, &why))
        StimulusError(line, cell->column, why, cell->text, col->name);
    if (col->use == USE_SET && PlcSignals[col->signal].role == 'a' && (out.value < 0 || out.value > 1023))
        StimulusError(line, cell->column, "'%s' is out of range for the analog input '%s': "
                      "readings are 0 to 1023", cell->text, col->name);
    return out;
}

static struct Row ParseRow(long line)
{
    struct RawCell *cells = NULL;
    int n = SplitCells(line, &cells);
    struct Row row;
    if (n > NumColumns + 1)
        StimulusError(line, cells[NumColumns + 1].column, "this row has %d cells, the header %d",
                      n, NumColumns + 1);
    row.line = line;
    row.cycle = RowCycle(line, &cells[0]);
    row.cells = Grow(NULL, (size_t)n, sizeof *row.cells);
    row.numCells = 0;
    for (int i = 1; i < n; i++)
        if (*cells[i].text) row.cells[row.numCells++] = RowCell(line, i - 1, &cells[i]);
    if (NumRows > 0 && row.cycle <= Rows[NumRows - 1].cycle)
        StimulusError(line, cells[0].column,
                      "cycle %ld comes after cycle %ld (line %ld): the rows' cycles must increase",
                      row.cycle, Rows[NumRows - 1].cycle, Rows[NumRows - 1].line);
    FreeCells(cells, n);
    return row;
}

static void ParseStimulus(void)
{
    int headerSeen = 0;
    for (long line = 1; line <= NumLines; line++) {
        const char *s = Lines[line - 1];
        while (IsBlank(*s)) s++;
        if (*s == '\0' || *s == '#') continue;
        if (!headerSeen) ParseHeader(line);
        else {
            Rows = Grow(Rows, (size_t)NumRows + 1, sizeof *Rows);
            Rows[NumRows] = ParseRow(line);
            NumRows++;
        }
        headerSeen = 1;
    }
    if (!headerSeen) {
        fprintf(stderr, "%s: error: the stimulus has no header: its first line must be "
                        "'cycle,...' or 'time,...'\n", StimulusPath);
        exit(STATUS_BAD_INPUT);
    }
}

/* ---- The run --------------------------------------------------------------------------- */

static volatile long CurrentCycle;
static FILE *Trace;
static int TraceToFile; /* the trace is not standard output */
static int *Traced;     /* the signals of the trace's columns */
static int NumTraced;
static BOOL *Forced;
static int *ForcedValue;
static BOOL *Level; /* a digital input's level */

/* A division by zero traps on the PC (SIGFPE; SIGILL where the compiler saw a constant 0
   divisor and left a trap instruction: division is the generated code's only undefined
   operation on a PC). The trace keeps the cycles before it. The fault comes from PlcCycle,
   never from inside the standard library, so the handler may use it. */
static void OnArithmeticFault(int signalNumber)
{
    (void)signalNumber;
    fprintf(stderr, "error: cycle %ld: division by zero\n", CurrentCycle);
    if (Trace) fflush(Trace);
    if (TraceToFile)
        printf("%ld cycles simulated (%.2f s)\n", CurrentCycle, (double)CurrentCycle * 0.05);
    fflush(stdout);
    _Exit(STATUS_FAILED);
}

/* A stimulus's setting: a digital input's level, which holds (and shows unless the input is
   forced); an analog input's reading, which only a READ_ADC would take, and the C file
   leaves those out; any other variable's value, once. */
static void Set(int s, int v)
{
    if (PlcSignals[s].role == 'i') {
        Level[s] = (BOOL)(v != 0);
        if (!Forced[s]) WriteSignal(s, v);
    } else if (PlcSignals[s].role == 'p') WriteSignal(s, v);
}

/* Step 1 of a cycle: the row's cells, left to right. */
static void ApplyRow(const struct Row *row)
{
    for (int i = 0; i < row->numCells; i++) {
        const struct Cell *cell = &row->cells[i];
        int s = Columns[cell->column].signal;
        switch (Columns[cell->column].use) {
        case USE_SET: Set(s, cell->value); break;
        case USE_FORCE:
            if (cell->release) {
                if (Forced[s] && PlcSignals[s].role == 'i') WriteSignal(s, Level[s]);
                Forced[s] = 0;
            } else {
                WriteSignal(s, cell->value);
                Forced[s] = 1;
                ForcedValue[s] = cell->value;
            }
            break;
        case USE_EXPECT: break;
        case USE_UART_IN: break; /* the C file has no UART */
        }
    }
}

static void ApplyForces(void)
{
    for (int s = 0; s < PlcNumSignals; s++)
        if (Forced[s]) WriteSignal(s, ForcedValue[s]);
}

/* Step 5's expectations; 0 when one failed. */
static int CheckRow(const struct Row *row)
{
    int passed = 1;
    for (int i = 0; i < row->numCells; i++) {
        const struct Cell *cell = &row->cells[i];
        const struct Column *col = &Columns[cell->column];
        int actual;
        if (col->use != USE_EXPECT) continue;
        actual = ReadSignal(col->signal);
        if (actual == cell->value) continue;
        Report(row->line, cell->at, "cycle %ld: %s is %d, expected %d", row->cycle, col->name,
               actual, cell->value);
        passed = 0;
    }
    return passed;
}

static void TraceHeader(void)
{
    fputs("cycle", Trace);
    for (int i = 0; i < NumTraced; i++) fprintf(Trace, ",%s", PlcSignals[Traced[i]].name);
    fputc('\n', Trace);
}

static void TraceRow(long cycle)
{
    fprintf(Trace, "%ld", cycle);
    for (int i = 0; i < NumTraced; i++) fprintf(Trace, ",%d", ReadSignal(Traced[i]));
    fputc('\n', Trace);
}

/* The cycles, in the order of docs/stimulus.md; 0 when an expectation failed. */
static int Run(long cycles)
{
    long next = 0;
    int passed = 1;
    Forced = Grow(NULL, (size_t)PlcNumSignals, sizeof *Forced);
    ForcedValue = Grow(NULL, (size_t)PlcNumSignals, sizeof *ForcedValue);
    Level = Grow(NULL, (size_t)PlcNumSignals, sizeof *Level);
    memset(Forced, 0, (size_t)PlcNumSignals * sizeof *Forced);
    memset(Level, 0, (size_t)PlcNumSignals * sizeof *Level);
    TraceHeader();
    for (long cycle = 0; cycle < cycles; cycle++) {
        const struct Row *row = next < NumRows && Rows[next].cycle == cycle ? &Rows[next++] : NULL;
        CurrentCycle = cycle;
        if (row) ApplyRow(row);
        ApplyForces();
        PlcCycle();
        ApplyForces();
        if (row && !CheckRow(row)) passed = 0;
        TraceRow(cycle);
    }
    return passed;
}

/* ---- The command line ------------------------------------------------------------------ */

/* "--name VALUE" or "--name=VALUE": the value, or NULL when argv[*i] is another option. */
static const char *OptionValue(int argc, char **argv, int *i, const char *name)
{
    size_t n = strlen(name);
    if (strncmp(argv[*i], name, n) != 0) return NULL;
    if (argv[*i][n] == '=') return argv[*i] + n + 1;
    if (argv[*i][n] != '\0') return NULL;
    if (*i + 1 >= argc) Fail("%s needs a value", name);
    return argv[++*i];
}

static void AddTraced(int s)
{
    Traced = Grow(Traced, (size_t)NumTraced + 1, sizeof *Traced);
    Traced[NumTraced++] = s;
}

/* --signals A,B,...; empty: the I/O list. */
static void SelectSignals(const char *list)
{
    char *names;
    if (!list || !*list) {
        for (int s = 0; s < PlcNumTraced; s++) AddTraced(s);
        return;
    }
    names = Copy(list, strlen(list));
    for (char *name = names; name;) {
        char *comma = strchr(name, ',');
        int s;
        if (comma) *comma = '\0';
        if (*name == '$')
            Fail("--signals: '%s' is one of the compiler's own names and is never a signal", name);
        s = FindSignal(name);
        if (s < 0 && NearestSignal(name))
            Fail("--signals: unknown signal '%s'; did you mean '%s'?", name, NearestSignal(name));
        if (s < 0) Fail("--signals: unknown signal '%s': the program uses no such variable", name);
        AddTraced(s);
        name = comma ? comma + 1 : NULL;
    }
}

int main(int argc, char **argv)
{
    const char *stimulus = NULL, *trace = NULL, *signals = NULL, *cyclesText = NULL, *v;
    long cycles = -1;
    int passed;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            Usage(stdout);
            return STATUS_OK;
        }
        if ((v = OptionValue(argc, argv, &i, "--stimulus")) != NULL) stimulus = v;
        else if ((v = OptionValue(argc, argv, &i, "--trace")) != NULL) trace = v;
        else if ((v = OptionValue(argc, argv, &i, "--signals")) != NULL) signals = v;
        else if ((v = OptionValue(argc, argv, &i, "--cycles")) != NULL) cyclesText = v;
        else {
            Usage(stderr);
            return STATUS_BAD_INPUT;
        }
    }
    if (cyclesText) {
        long long n;
        if (!AllDigits(cyclesText) || !DigitsValue(cyclesText, MAX_CYCLE, &n))
            Fail("--cycles: '%s' is no number of cycles from 0 to 2147483647", cyclesText);
        cycles = (long)n;
    }
    if (stimulus) {
        StimulusPath = stimulus;
        if (!ReadStimulusLines(stimulus)) {
            fprintf(stderr, "%s: error: cannot open the stimulus file\n", stimulus);
            return STATUS_BAD_INPUT;
        }
        ParseStimulus();
    }
    if (cycles < 0 && NumRows == 0) cycles = 1;
    else if (cycles < 0) /* through the last row's cycle */
        cycles = Rows[NumRows - 1].cycle == MAX_CYCLE ? (long)MAX_CYCLE : Rows[NumRows - 1].cycle + 1;
    SelectSignals(signals);
    TraceToFile = trace && strcmp(trace, "-") != 0;
    Trace = TraceToFile ? fopen(trace, "wb") : stdout;
    if (!Trace) {
        fprintf(stderr, "%s: error: cannot write the file\n", trace);
        return STATUS_BAD_INPUT;
    }
    signal(SIGFPE, OnArithmeticFault);
    signal(SIGILL, OnArithmeticFault);
    passed = Run(cycles);
    if (fflush(Trace) != 0 || ferror(Trace) || (TraceToFile && fclose(Trace) != 0)) {
        fprintf(stderr, "%s: error: cannot write the file\n", TraceToFile ? trace : "-");
        return STATUS_BAD_INPUT;
    }
    if (TraceToFile) printf("%ld cycles simulated (%.2f s)\n", cycles, (double)cycles * 0.05);
    return passed ? STATUS_OK : STATUS_FAILED;
}
