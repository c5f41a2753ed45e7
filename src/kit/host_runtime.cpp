// The fixed part of the PC kit's main.c: the stimulus player and the trace writer, the same
// in every kit. The generated part before it defines PROGRAM_NAME and Signals[] (the I/O
// list's names first, NUM_TRACED of them, then the other variables a stimulus may name).
#include "kit/kit.h"

// Holds C source as a raw string, so a mistake in it shows only when the generated program is
// compiled. Its main parses the whole stimulus before it opens the trace, so a bad cell ends the
// run with an existing trace file untouched. Row cycles must strictly increase, which lets Run
// walk them with one index; without --cycles, a last row at cycle 9 gives 10 scans. Each scan
// applies the row's settings, then the forces, calls PlcCycle, and applies the forces again, so
// expectations and trace see the forced values even where the program overwrote them. In a time
// column, 1.5s becomes 15000 / 500 = cycle 30.
const char HostRuntimeText[] = R"RUNTIME(
#ifdef NO_SIGNALS
#define NUM_SIGNALS 0
#else
#define NUM_SIGNALS ((int)(sizeof Signals / sizeof Signals[0]))
#endif

/* ---- Errors ---------------------------------------------------------------------------- */

/* Usage and input errors end the run with status 2, a run-time fault with status 1. */
enum { STATUS_OK = 0, STATUS_FAILED = 1, STATUS_BAD_INPUT = 2 };

static void Usage(FILE *f)
{
    fprintf(f, "usage: %s [--stimulus FILE.csv] [--trace FILE.csv] [--cycles N]"
               " [--signals A,B,...]\n", PROGRAM_NAME);
}

static void Fail(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    fprintf(stderr, "%s: error: ", PROGRAM_NAME);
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

/* ---- The stimulus file, as lines ------------------------------------------------------- */

static const char *StimulusPath;
static char **Lines;    /* the file's lines, line ends removed */
static long NumLines;

static void ReadStimulusLines(const char *path)
{
    FILE *f = fopen(path, "rb");
    size_t size = 0, capacity = 4096, n;
    char *text = Grow(NULL, capacity, 1);
    if (!f) Fail("cannot open the stimulus file '%s': %s", path, strerror(errno));
    while ((n = fread(text + size, 1, capacity - size - 1, f)) > 0) {
        size += n;
        if (capacity - size < 2) text = Grow(text, capacity *= 2, 1);
    }
    if (ferror(f)) Fail("cannot read the stimulus file '%s'", path);
    fclose(f);
    text[size] = '\0';
    StimulusPath = path;
    for (char *s = text; *s;) {
        char *end = strchr(s, '\n');
        Lines = Grow(Lines, (size_t)NumLines + 1, sizeof *Lines);
        Lines[NumLines++] = s;
        if (!end) break;
        *end = '\0';
        if (end > s && end[-1] == '\r') end[-1] = '\0';
        s = end + 1;
    }
}

/* "FILE:LINE:COL: error: text", the line and a caret under the column, as the varnel tools
   print their diagnostics; then the run ends with status 2. */
static void LocatedError(long line, int column, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    fprintf(stderr, "%s:%ld:%d: error: ", StimulusPath, line, column);
    vfprintf(stderr, fmt, ap);
    fputc('\n', stderr);
    va_end(ap);
    fprintf(stderr, "%5ld | %s\n%5s | ", line, Lines[line - 1], "");
    for (int i = 1; i < column; i++) fputc(Lines[line - 1][i - 1] == '\t' ? '\t' : ' ', stderr);
    fputs("^\n", stderr);
    exit(STATUS_BAD_INPUT);
}

/* ---- Cells ----------------------------------------------------------------------------- */

struct RawCell {
    char *text;  /* blanks around it removed */
    int column;  /* of its first character, from 1 */
};

static int IsBlank(char c) { return c == ' ' || c == '\t'; }

/* Splits the line (a copy of it) at its commas. */
static int SplitCells(long line, struct RawCell **cells)
{
    char *s = Grow(NULL, strlen(Lines[line - 1]) + 1, 1);
    int n = 0;
    strcpy(s, Lines[line - 1]);
    for (char *start = s;;) {
        char *comma = strchr(start, ',');
        char *end = comma ? comma : start + strlen(start);
        while (IsBlank(*start)) start++;
        while (end > start && IsBlank(end[-1])) end--;
        *cells = Grow(*cells, (size_t)n + 1, sizeof **cells);
        (*cells)[n].column = (int)(start - s) + 1;
        (*cells)[n++].text = start;
        if (!comma) {
            *end = '\0';
            return n;
        }
        *end = '\0';
        start = comma + 1;
    }
}

/* ---- Signals --------------------------------------------------------------------------- */

static int FindSignal(const char *name)
{
    for (int i = 0; i < NUM_SIGNALS; i++)
        if (strcmp(Signals[i].name, name) == 0) return i;
    return -1;
}

static size_t EditDistance(const char *a, const char *b)
{
    size_t la = strlen(a), lb = strlen(b);
    size_t *row = Grow(NULL, lb + 1, sizeof *row), best;
    for (size_t j = 0; j <= lb; j++) row[j] = j;
    for (size_t i = 1; i <= la; i++) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= lb; j++) {
            size_t up = row[j], cost = a[i - 1] == b[j - 1] ? 0 : 1;
            size_t v = diagonal + cost;
            if (up + 1 < v) v = up + 1;
            if (row[j - 1] + 1 < v) v = row[j - 1] + 1;
            row[j] = v;
            diagonal = up;
        }
    }
    best = row[lb];
    free(row);
    return best;
}

/* The known name nearest to an unknown one, or NULL when none is near. */
static const char *NearestSignal(const char *name)
{
    const char *nearest = NULL;
    size_t best = strlen(name) / 3 + 1;
    for (int i = 0; i < NUM_SIGNALS; i++) {
        size_t d = EditDistance(name, Signals[i].name);
        if (d <= best) {
            best = d;
            nearest = Signals[i].name;
        }
    }
    return nearest;
}

static long ReadSignal(int s)
{
    return Signals[s].bit ? (long)*Signals[s].bit : (long)*Signals[s].word;
}

static void WriteSignal(int s, long v)
{
    if (Signals[s].bit) *Signals[s].bit = (BOOL)v;
    else *Signals[s].word = (SWORD)v;
}

/* ---- The stimulus, parsed -------------------------------------------------------------- */

enum ColumnUse { USE_SET, USE_FORCE, USE_EXPECT };
enum CellWhat { CELL_EMPTY, CELL_VALUE, CELL_RELEASE };

struct Column {
    enum ColumnUse use;
    int signal;
};

struct Cell {
    enum CellWhat what;
    long value;
};

struct Row {
    long cycle;
    long line;
    struct Cell *cells;  /* one per column; cells[0] is the cycle's */
};

static struct Column *Columns;
static int NumColumns;
static int TimeColumn;  /* the first column is "time", not "cycle" */
static struct Row *Rows;
static long NumRows;

static void ParseHeader(long line)
{
    struct RawCell *cells = NULL;
    int n = SplitCells(line, &cells);
    if (strcmp(cells[0].text, "cycle") != 0 && strcmp(cells[0].text, "time") != 0)
        LocatedError(line, cells[0].column, "the first column must be 'cycle' or 'time'");
    TimeColumn = cells[0].text[0] == 't';
    Columns = Grow(NULL, (size_t)n, sizeof *Columns);
    for (int c = 1; c < n; c++) {
        const char *name = cells[c].text;
        enum ColumnUse use = *name == '!' ? USE_FORCE : *name == '?' ? USE_EXPECT : USE_SET;
        if (use != USE_SET) name++;
        if (*name == '\0') LocatedError(line, cells[c].column, "a column needs a name");
        int s = FindSignal(name);
        if (s < 0) {
            const char *nearest = NearestSignal(name);
            if (nearest)
                LocatedError(line, cells[c].column,
                             "the program has no variable '%s'; did you mean '%s'?", name, nearest);
            LocatedError(line, cells[c].column, "the program has no variable '%s'", name);
        }
        for (int d = 1; d < c; d++)
            if (Columns[d].signal == s && Columns[d].use == use)
                LocatedError(line, cells[c].column, "column '%s' is there twice", cells[c].text);
        Columns[c].use = use;
        Columns[c].signal = s;
    }
    NumColumns = n;
    free(cells);
}

/* Digits only: the value, or -1 when the text is not a number of at most 15 digits. */
static long long Digits(const char *s, size_t n)
{
    long long v = 0;
    if (n == 0 || n > 15) return -1;
    for (size_t i = 0; i < n; i++) {
        if (!isdigit((unsigned char)s[i])) return -1;
        v = 10 * v + (s[i] - '0');
    }
    return v;
}

/* A cycle number, or a time (0, 250ms, 1.5s) that is a whole number of 50 ms cycles. */
static long ParseCycle(long line, const struct RawCell *cell)
{
    const char *s = cell->text;
    size_t n = strlen(s), whole = strspn(s, "0123456789"), unitAt = n, fracLen = 0;
    long long perUnit = 0, intPart, fracPart = 0, scale = 1, scaledMs;
    if (!TimeColumn) {
        long long v = Digits(s, n);
        if (v < 0 || v > 2000000000)
            LocatedError(line, cell->column, "'%s' is not a cycle number", s);
        return (long)v;
    }
    if (strcmp(s, "0") == 0) return 0;
    if (n > 2 && strcmp(s + n - 2, "ms") == 0) unitAt = n - 2, perUnit = 1;
    else if (n > 1 && s[n - 1] == 's') unitAt = n - 1, perUnit = 1000;
    intPart = whole <= 9 ? Digits(s, whole) : -1;
    if (whole < unitAt && s[whole] == '.') {
        fracLen = unitAt - whole - 1;
        fracPart = fracLen <= 6 ? Digits(s + whole + 1, fracLen) : -1;
        for (size_t i = 0; i < fracLen; i++) scale *= 10;
    } else if (whole != unitAt) intPart = -1;
    if (perUnit == 0 || intPart < 0 || fracPart < 0)
        LocatedError(line, cell->column, "'%s' is not a time: write 0, 250ms or 1.5s", s);
    scaledMs = (intPart * scale + fracPart) * perUnit; /* milliseconds times scale */
    if (scaledMs % (50 * scale) != 0)
        LocatedError(line, cell->column, "time %s is not a multiple of the 50 ms cycle", s);
    return (long)(scaledMs / (50 * scale));
}

static int ParseValue(const char *text, int isBit, long *value)
{
    if (isBit) {
        if (strcmp(text, "1") == 0 || strcmp(text, "true") == 0) *value = 1;
        else if (strcmp(text, "0") == 0 || strcmp(text, "false") == 0) *value = 0;
        else return 0;
        return 1;
    }
    const char *digits = text + (*text == '-' || *text == '+');
    long long v = Digits(digits, strlen(digits));
    if (v < 0) return 0;
    if (*text == '-') v = -v;
    if (v < -32768 || v > 32767) return 0;
    *value = (long)v;
    return 1;
}

static void ParseRow(long line)
{
    struct RawCell *cells = NULL;
    int n = SplitCells(line, &cells);
    if (n > NumColumns)
        LocatedError(line, cells[NumColumns].column, "the row has more cells than the header");
    struct Row row;
    row.line = line;
    row.cycle = ParseCycle(line, &cells[0]);
    if (NumRows > 0 && row.cycle <= Rows[NumRows - 1].cycle)
        LocatedError(line, cells[0].column, "cycle %ld does not come after cycle %ld of line %ld",
                     row.cycle, Rows[NumRows - 1].cycle, Rows[NumRows - 1].line);
    row.cells = Grow(NULL, (size_t)NumColumns, sizeof *row.cells);
    for (int c = 0; c < NumColumns; c++) row.cells[c].what = CELL_EMPTY;
    for (int c = 1; c < n; c++) {
        const struct Column *col = &Columns[c];
        const char *text = cells[c].text;
        int isBit = Signals[col->signal].bit != NULL;
        if (*text == '\0') continue;
        if (col->use == USE_FORCE && strcmp(text, "-") == 0) {
            row.cells[c].what = CELL_RELEASE;
            continue;
        }
        if (!ParseValue(text, isBit, &row.cells[c].value))
            LocatedError(line, cells[c].column,
                         isBit ? "'%s' is not a value of the bit %s: write 0 or 1"
                               : "'%s' is not a value of the integer %s: -32768 to 32767",
                         text, Signals[col->signal].name);
        row.cells[c].what = CELL_VALUE;
    }
    Rows = Grow(Rows, (size_t)NumRows + 1, sizeof *Rows);
    Rows[NumRows++] = row;
    free(cells);
}

static void ParseStimulus(void)
{
    int headerSeen = 0;
    for (long line = 1; line <= NumLines; line++) {
        const char *s = Lines[line - 1];
        while (IsBlank(*s)) s++;
        if (*s == '\0' || *s == '#') continue;
        if (!headerSeen) ParseHeader(line);
        else ParseRow(line);
        headerSeen = 1;
    }
    if (!headerSeen) Fail("%s: the stimulus has no header line", StimulusPath);
}

/* ---- The run --------------------------------------------------------------------------- */

static volatile long CurrentCycle;
static FILE *Trace;
static int *Traced;  /* the signals of the trace's columns */
static int NumTraced;
static BOOL *Forced;
static long *ForcedValue;
static long Passed, Failed;

/* A division by zero traps on the PC: the trace keeps the cycles before it. The fault comes
   from PlcCycle, never from inside the standard library, so the handler may use it. */
static void OnArithmeticFault(int signalNumber)
{
    (void)signalNumber;
    if (Trace) fflush(Trace);
    fprintf(stderr, "%s: error: cycle %ld: division by zero\n", PROGRAM_NAME, CurrentCycle);
    _Exit(STATUS_FAILED);
}

static void ApplyRow(const struct Row *row)
{
    for (int c = 1; c < NumColumns; c++) {
        const struct Cell *cell = &row->cells[c];
        int s = Columns[c].signal;
        if (cell->what == CELL_EMPTY || Columns[c].use == USE_EXPECT) continue;
        if (Columns[c].use == USE_SET) WriteSignal(s, cell->value);
        else if (cell->what == CELL_RELEASE) Forced[s] = 0;
        else {
            Forced[s] = 1;
            ForcedValue[s] = cell->value;
        }
    }
}

static void ApplyForces(void)
{
    for (int s = 0; s < NUM_SIGNALS; s++)
        if (Forced[s]) WriteSignal(s, ForcedValue[s]);
}

static void CheckRow(const struct Row *row)
{
    for (int c = 1; c < NumColumns; c++) {
        const struct Cell *cell = &row->cells[c];
        int s = Columns[c].signal;
        if (cell->what != CELL_VALUE || Columns[c].use != USE_EXPECT) continue;
        long v = ReadSignal(s);
        if (v == cell->value) {
            Passed++;
            continue;
        }
        Failed++;
        printf("%s:%ld: cycle %ld: %s is %ld, expected %ld\n", StimulusPath, row->line,
               row->cycle, Signals[s].name, v, cell->value);
    }
}

static void TraceHeader(void)
{
    fputs("cycle", Trace);
    for (int i = 0; i < NumTraced; i++) fprintf(Trace, ",%s", Signals[Traced[i]].name);
    fputc('\n', Trace);
}

static void TraceRow(long cycle)
{
    fprintf(Trace, "%ld", cycle);
    for (int i = 0; i < NumTraced; i++) fprintf(Trace, ",%ld", ReadSignal(Traced[i]));
    fputc('\n', Trace);
}

static void Run(long cycles)
{
    long next = 0;
    Forced = Grow(NULL, (size_t)NUM_SIGNALS, sizeof *Forced);
    ForcedValue = Grow(NULL, (size_t)NUM_SIGNALS, sizeof *ForcedValue);
    memset(Forced, 0, (size_t)NUM_SIGNALS * sizeof *Forced);
    if (Trace) TraceHeader();
    for (long cycle = 0; cycle < cycles; cycle++) {
        const struct Row *row = next < NumRows && Rows[next].cycle == cycle ? &Rows[next++] : NULL;
        CurrentCycle = cycle;
        if (row) ApplyRow(row);
        ApplyForces();
        PlcCycle();
        ApplyForces();
        if (row) CheckRow(row);
        if (Trace) TraceRow(cycle);
    }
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

static void SelectSignals(const char *list)
{
    if (!list) {
        for (int s = 0; s < NUM_TRACED; s++) {
            Traced = Grow(Traced, (size_t)NumTraced + 1, sizeof *Traced);
            Traced[NumTraced++] = s;
        }
        return;
    }
    char *names = Grow(NULL, strlen(list) + 1, 1);
    strcpy(names, list);
    for (char *name = names; name;) {
        char *comma = strchr(name, ',');
        if (comma) *comma = '\0';
        int s = FindSignal(name);
        if (s < 0) Fail("--signals: the program has no variable '%s'", name);
        Traced = Grow(Traced, (size_t)NumTraced + 1, sizeof *Traced);
        Traced[NumTraced++] = s;
        name = comma ? comma + 1 : NULL;
    }
    free(names);
}

int main(int argc, char **argv)
{
    const char *stimulus = NULL, *trace = NULL, *signals = NULL, *cyclesText = NULL, *v;
    long cycles = -1;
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
        long long n = Digits(cyclesText, strlen(cyclesText));
        if (n < 0 || n > 2000000000) Fail("--cycles: '%s' is not a number of cycles", cyclesText);
        cycles = (long)n;
    }
    if (stimulus) {
        ReadStimulusLines(stimulus);
        ParseStimulus();
    }
    if (cycles < 0) cycles = NumRows > 0 ? Rows[NumRows - 1].cycle + 1 : 0;
    SelectSignals(signals);
    if (trace) {
        Trace = strcmp(trace, "-") == 0 ? stdout : fopen(trace, "w");
        if (!Trace) Fail("cannot write the trace '%s': %s", trace, strerror(errno));
    }
    signal(SIGFPE, OnArithmeticFault);
    Run(cycles);
    if (Trace && (fflush(Trace) != 0 || ferror(Trace) || (Trace != stdout && fclose(Trace) != 0)))
        Fail("cannot write the trace '%s'", trace);
    if (Passed + Failed > 0) printf("%ld passed, %ld failed\n", Passed, Failed);
    return Failed > 0 ? STATUS_FAILED : STATUS_OK;
}
)RUNTIME";
