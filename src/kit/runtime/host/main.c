/* main.c: written by varnel kit, the same in every PC kit.
   Runs the ladder program on the PC one PLC cycle at a time, as `varnel sim` does, and
   writes the same trace:
       PROGRAM [--stimulus FILE.csv] [--trace FILE.csv] [--cycles N] [--signals A,B,...] [--test NAME]
   The stimulus is the CSV of `varnel sim` (docs/stimulus.md): a header "cycle" (or
   "time"), then columns NAME (set before the scan), !NAME (forced before and after every
   scan until a cell '-') and ?NAME (expected after the scan, at the row's cycle or in a
   window of cycles), read a row at a time as the run needs them (from a pipe as they come;
   a file is read through once first). A failed expectation is reported, and the exit status is then 1. A
   stimulus of named tests ("# test: NAME") runs the one --test names. The trace has a row
   per cycle with the values after the scan; by default its columns are the I/O list's
   names; '-' or no --trace is standard output. The program's names are the table of io.c. Around the firmware back
   end's C the peripherals are simulated too (peripherals.c): --uart-in FILE, --uart-out FILE
   and --eeprom FILE are varnel sim's, and the UART's bytes are its transcript lines. A run
   whose trace would pass 4 GB is refused unless --force asks for it, as varnel sim's is.
   --realtime runs a scan every 50 ms on the monotonic clock until SIGINT or SIGTERM (or
   --cycles N scans), counting the scans that end after their tick; built with PLC_MODBUS
   (the kit's CMakeLists.txt and Makefile define it when libmodbus is there) it serves the
   program's Modbus map over TCP between scans: --modbus-tcp [ADDRESS:]PORT (127.0.0.1
   unless an address is given), --modbus-inputs, --modbus-read-only (docs/modbus.md). */
#ifndef _WIN32
#define _POSIX_C_SOURCE 200809L /* fileno, isatty, clock_gettime, sigaction, getc_unlocked */
#endif
#include <errno.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#define fileno _fileno
#define isatty _isatty
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif
#ifndef S_ISREG
#define S_ISREG(mode) (((mode) & S_IFMT) == S_IFREG)
#endif

#include "ladder.h"
#ifdef PLC_MODBUS
#include "modbus_slave.h"
#include "modbus_tcp.h"
#endif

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
               " [--signals A,B,...] [--uart-in FILE] [--uart-out FILE] [--eeprom FILE] [--test NAME]"
               " [--realtime] [--modbus-tcp [ADDRESS:]PORT] [--modbus-inputs] [--modbus-read-only] [--force]\n", PlcName);
}

static char *Shown(const char *text, size_t n);

/* "error: text" on standard error, the text shown as reports show text from the input (a
   name given on the command line, say); the run ends with status 2. */
static NO_RETURN void Fail(const char *fmt, ...)
{
    char text[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    fprintf(stderr, "error: %s\n", Shown(text, strlen(text)));
    exit(STATUS_BAD_INPUT);
}

static void *Grow(void *block, size_t count, size_t size)
{
    void *grown = realloc(block, (count ? count : 1) * size);
    if (!grown) {
        fputs("error: out of memory\n", stderr);
        exit(STATUS_BAD_INPUT);
    }
    return grown;
}

/* ---- Output files --------------------------------------------------------------------- */

/* The trace, the UART transcript and the EEPROM image are put in place whole: each is written
   to a temporary file ".NAME.XXXXXX" beside its target, made by mkstemp (which never opens a
   file that is there already) with the target's mode, and renamed over the target once
   complete. So the target is the old file or the new one, never half of either, and another
   name of the old file keeps its bytes. A link is followed to the file it names; a target
   that is no regular file (a FIFO, a device) is written in place. A temporary file that is
   still there when the program exits, or when SIGINT, SIGTERM or SIGHUP ends it, is removed. */
#define PLC_MAX_OUTPUTS 3
#define PLC_PATH_ROOM 4096
struct PlcOutput {
    char temporary[PLC_PATH_ROOM]; /* "" when the target is written in place */
    char target[PLC_PATH_ROOM];    /* links followed */
};
static struct PlcOutput Outputs[PLC_MAX_OUTPUTS];
static volatile sig_atomic_t OutputOpen[PLC_MAX_OUTPUTS];

#ifndef _WIN32
static void RemoveTemporaries(void)
{
    for (int i = 0; i < PLC_MAX_OUTPUTS; i++)
        if (OutputOpen[i] && Outputs[i].temporary[0]) unlink(Outputs[i].temporary);
}

static void OnEndingSignal(int signalNumber)
{
    RemoveTemporaries();
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

static void RemoveTemporariesAtExit(void)
{
    RemoveTemporaries();
}

/* The removal installed once, before the first temporary file; a signal that is ignored (as
   nohup ignores SIGHUP) stays ignored. */
static void InstallRemoval(void)
{
    static int installed;
    static const int endings[] = {SIGINT, SIGTERM, SIGHUP};
    if (installed) return;
    installed = 1;
    atexit(RemoveTemporariesAtExit);
    for (size_t i = 0; i < sizeof endings / sizeof endings[0]; i++) {
        struct sigaction before, action;
        sigaction(endings[i], NULL, &before);
        if (before.sa_handler == SIG_IGN) continue;
        memset(&action, 0, sizeof action);
        action.sa_handler = OnEndingSignal;
        sigfillset(&action.sa_mask);
        sigaction(endings[i], &action, NULL);
    }
}

/* The file the path names once symbolic links are followed, into out; 0 when it is too long. */
static int FollowLinks(const char *path, char *out)
{
    char link[PLC_PATH_ROOM];
    if (strlen(path) >= PLC_PATH_ROOM) return 0;
    strcpy(out, path);
    for (int depth = 0; depth < 40; depth++) {
        struct stat st;
        if (lstat(out, &st) != 0 || !S_ISLNK(st.st_mode)) return 1;
        ssize_t n = readlink(out, link, sizeof link - 1);
        if (n < 0) return 1;
        link[n] = '\0';
        const char *slash = strrchr(out, '/');
        size_t folder = link[0] == '/' || !slash ? 0 : (size_t)(slash - out) + 1;
        if (folder + (size_t)n >= PLC_PATH_ROOM) return 0;
        memmove(out + folder, link, (size_t)n + 1);
    }
    return 1;
}
#endif

/* Opens the output file for writing (slot: which of the outputs it is); NULL when it cannot be
   written. */
FILE *PlcOpenOutput(int slot, const char *path)
{
    struct PlcOutput *o = &Outputs[slot];
    o->temporary[0] = '\0';
#ifndef _WIN32
    struct stat st;
    if (!FollowLinks(path, o->target)) return NULL;
    int exists = stat(o->target, &st) == 0;
    if (!exists || S_ISREG(st.st_mode)) {
        const char *slash = strrchr(o->target, '/');
        size_t folder = slash ? (size_t)(slash - o->target) + 1 : 0;
        mode_t mask = umask(0);
        umask(mask);
        if (exists && access(o->target, W_OK) != 0) return NULL;
        size_t length = strlen(o->target);
        if (length + 9 > sizeof o->temporary) return NULL; /* "." and ".XXXXXX" added */
        memcpy(o->temporary, o->target, folder);
        o->temporary[folder] = '.';
        memcpy(o->temporary + folder + 1, o->target + folder, length - folder);
        memcpy(o->temporary + length + 1, ".XXXXXX", 8);
        InstallRemoval();
        sigset_t held, before;
        sigfillset(&held);
        sigprocmask(SIG_BLOCK, &held, &before);
        int fd = mkstemp(o->temporary);
        if (fd >= 0) OutputOpen[slot] = 1;
        sigprocmask(SIG_SETMASK, &before, NULL);
        if (fd < 0) {
            o->temporary[0] = '\0';
            return NULL;
        }
        FILE *f = fchmod(fd, exists ? (st.st_mode & 07777) : (0666 & ~mask)) == 0 ? fdopen(fd, "wb") : NULL;
        if (!f) {
            close(fd);
            unlink(o->temporary);
            OutputOpen[slot] = 0;
        }
        return f;
    }
#endif
    strcpy(o->target, path);
    FILE *f = fopen(path, "wb");
    OutputOpen[slot] = f != NULL;
    return f;
}

/* Closes the output file and puts it in place when written is not 0; 0 when it was not
   written (a temporary file is removed then, and the target left as it was). */
int PlcCloseOutput(int slot, FILE *f, int written)
{
    struct PlcOutput *o = &Outputs[slot];
    if (fflush(f) != 0 || ferror(f)) written = 0;
    if (fclose(f) != 0) written = 0;
#ifndef _WIN32
    if (o->temporary[0]) {
        if (written && rename(o->temporary, o->target) != 0) written = 0;
        if (!written) unlink(o->temporary);
    }
#endif
    OutputOpen[slot] = 0;
    return written;
}

/* Room for one more of *count items in *block, doubling its capacity when full. */
static void *MakeRoom(void *block, size_t count, size_t *capacity, size_t size)
{
    if (count < *capacity) return block;
    *capacity = *capacity ? 2 * *capacity : 16;
    return Grow(block, *capacity, size);
}

static char *Copy(const char *s, size_t n)
{
    char *copy = Grow(NULL, n + 1, 1);
    memcpy(copy, s, n);
    copy[n] = '\0';
    return copy;
}

/* ---- Text from the file in messages ---------------------------------------------------- */

/* Text from the input is shown in reports as `varnel sim` shows it: a control character
   could retitle or clear the user's terminal, so every one (tabs and line feeds too) is
   shown as \xNN, as is a byte that is no UTF-8, and a character that shows nothing or that a
   terminal obeys (C1 controls, byte-order mark, zero-width and directional marks) as
   <U+FEFF>. A unit of text is a byte or a whole UTF-8 sequence; shown, it is at most 10
   bytes. */
#define MAX_SHOWN_UNIT 10

/* The length of the well-formed UTF-8 sequence at t[i], or 0. A lead byte C2..DF begins
   two bytes, E0..EF three, F0..F4 four; C0, C1 and F5..FF begin none. */
static size_t Utf8Length(const unsigned char *t, size_t i, size_t n)
{
    unsigned b = t[i];
    size_t length = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    if (length == 0 || i + length > n) return 0;
    for (size_t k = 1; k < length; k++)
        if ((t[i + k] & 0xC0) != 0x80) return 0;
    if (b == 0xE0 && t[i + 1] < 0xA0) return 0; /* overlong */
    if (b == 0xED && t[i + 1] >= 0xA0) return 0; /* a surrogate */
    if (b == 0xF0 && t[i + 1] < 0x90) return 0; /* overlong */
    if (b == 0xF4 && t[i + 1] >= 0x90) return 0; /* past U+10FFFF */
    return length;
}

static int IsInvisible(unsigned long code)
{
    return code == 0xFEFF || code == 0xAD || (code >= 0x200B && code <= 0x200F) ||
           (code >= 0x2028 && code <= 0x202E) || (code >= 0x2060 && code <= 0x2064) ||
           (code >= 0x80 && code < 0xA0);
}

/* The unit at t[i] as it is shown, written at out (which has room for MAX_SHOWN_UNIT);
   *shown is the bytes written. Returns the bytes of t the unit takes. A source line keeps
   its tabs (keepTab), so that the caret line can copy them. */
static size_t ShowUnit(const unsigned char *t, size_t i, size_t n, int keepTab, char *out, size_t *shown)
{
    size_t length = t[i] >= 0x80 ? Utf8Length(t, i, n) : 0;
    unsigned long code;
    if ((t[i] >= 0x20 && t[i] < 0x7F) || (t[i] == '\t' && keepTab)) {
        *out = (char)t[i];
        *shown = 1;
        return 1;
    }
    if (length == 0) {
        *shown = (size_t)sprintf(out, "\\x%02x", t[i]);
        return 1;
    }
    code = t[i] & (0x7Fu >> length);
    for (size_t k = 1; k < length; k++) code = code << 6 | (t[i + k] & 0x3Fu);
    if (IsInvisible(code)) *shown = (size_t)sprintf(out, "<U+%04lX>", code);
    else {
        memcpy(out, t + i, length);
        *shown = length;
    }
    return length;
}

/* The text as reports show it, in a block of its own. */
static char *Shown(const char *text, size_t n)
{
    const unsigned char *t = (const unsigned char *)text;
    char *out = Grow(NULL, MAX_SHOWN_UNIT * n + 1, 1);
    size_t used = 0, shown;
    for (size_t i = 0; i < n; used += shown) i += ShowUnit(t, i, n, 0, out + used, &shown);
    out[used] = '\0';
    return out;
}

/* ---- The stimulus file, as lines ------------------------------------------------------- */

/* A line without its line end. It may hold zero bytes: text[length] is a zero byte after
   them, so printing it with %s shows it up to its first zero byte, as `varnel sim` does. */
struct Line {
    char *text;
    size_t length;
};

/* The file is read a line at a time as its records need them, and the lines of the records
   before the one being read are forgotten: a stimulus from a pipe, of any length, takes the
   room of one record. getc reads what a pipe has at hand, so each row comes as it is
   written. */
#ifdef _WIN32
#define GetByte _getc_nolock
#else
#define GetByte getc_unlocked
#endif

static const char *StimulusPath;
static FILE *StimulusFile;
static struct Line **Lines;  /* the lines kept: from index FirstKept on */
static size_t LinesCapacity;
static long FirstKept;
static long NumLines;        /* the lines read */
static int StimulusEnded;    /* the file has no more lines */
static char *LineBytes;      /* the line being read */
static size_t LineRoom;
static char Separator = ','; /* ';' when the header's line has ';' and no ',' */
static int SeparatorChosen;  /* by the first record */

/* A line of its own, its text after it in the same block. */
static struct Line *NewLine(const char *text, size_t length)
{
    struct Line *line = Grow(NULL, sizeof *line + length + 1, 1);
    line->text = (char *)(line + 1);
    line->length = length;
    if (length) memcpy(line->text, text, length);
    line->text[length] = '\0';
    return line;
}

/* Reads the file's next line, which ends at LF (a CR before it is no part of it), the last
   one also at the end of the file; a UTF-8 byte-order mark before the first is skipped.
   0 at the end of the file (a read error ends it too, as it ends `varnel sim`'s). */
static int ReadLine(void)
{
    size_t n = 0, skip = 0;
    int c;
    if (StimulusEnded) return 0;
    while ((c = GetByte(StimulusFile)) != EOF && c != '\n') {
        if (n + 1 >= LineRoom) LineBytes = Grow(LineBytes, LineRoom = LineRoom ? 2 * LineRoom : 256, 1);
        LineBytes[n++] = (char)c;
    }
    if (c == EOF) {
        StimulusEnded = 1;
        if (n == 0) return 0;
    }
    if (NumLines == 0 && n >= 3 && memcmp(LineBytes, "\xEF\xBB\xBF", 3) == 0) skip = 3;
    if (n > skip && LineBytes[n - 1] == '\r') n--;
    Lines = MakeRoom(Lines, (size_t)(NumLines - FirstKept), &LinesCapacity, sizeof *Lines);
    Lines[NumLines - FirstKept] = NewLine(LineBytes + skip, n - skip);
    NumLines++;
    return 1;
}

/* Line `index` (from 0), read when it is not yet; NULL past the file's last line. */
static const struct Line *LineAt(long index)
{
    while (index >= NumLines && ReadLine()) {}
    return index < NumLines ? Lines[index - FirstKept] : NULL;
}

/* Forgets the lines before `index`, which no record or report needs again. */
static void ForgetLinesBefore(long index)
{
    long n = index - FirstKept, kept = NumLines - index;
    if (n <= 0) return;
    for (long i = 0; i < n; i++) free(Lines[i]);
    memmove(Lines, Lines + n, (size_t)kept * sizeof *Lines);
    FirstKept = index;
}

static void ForgetAllLines(void)
{
    ForgetLinesBefore(NumLines);
    free(Lines);
    Lines = NULL;
    LinesCapacity = 0;
    FirstKept = NumLines = 0;
    StimulusEnded = 0;
}

/* A source line under a report, as `varnel sim` prints it: the line shown as reports show
   text (its tabs kept), then blanks (tabs kept) up to the cell, '^', and '~' under the rest
   of the cell. A line longer than WHOLE_LINE_BYTES is shown as an excerpt of about
   EXCERPT_BYTES around the caret, "..." standing for what is left out, so that a report's
   size never grows with a line's. */
#define WHOLE_LINE_BYTES 512
#define EXCERPT_BYTES 160
#define EXCERPT_BEFORE 64 /* bytes of the excerpt before the caret, at most */

static int IsContinuation(char c) { return ((unsigned char)c & 0xC0) == 0x80; }

/* The part of the line to show: all of a short line; of a long one, EXCERPT_BYTES about
   the caret at byte at, never splitting a UTF-8 sequence. */
static void ExcerptBounds(const struct Line *l, size_t at, size_t *from, size_t *to)
{
    size_t n = l->length;
    *from = 0;
    *to = n;
    if (n <= WHOLE_LINE_BYTES) return;
    *from = at > EXCERPT_BEFORE ? at - EXCERPT_BEFORE : 0;
    *to = *from + EXCERPT_BYTES < n ? *from + EXCERPT_BYTES : n;
    if (*to - *from < EXCERPT_BYTES) *from = *to > EXCERPT_BYTES ? *to - EXCERPT_BYTES : 0;
    while (*from > 0 && *from < at && IsContinuation(l->text[*from])) ++*from;
    while (*to < n && *to > at + 1 && IsContinuation(l->text[*to])) --*to;
}

static int EndsCell(char c) { return c == Separator || c == ' ' || c == '\t'; }

static void PrintSourceLine(long number, const struct Line *l, int column)
{
    const unsigned char *t = (const unsigned char *)l->text;
    size_t at = (size_t)column - 1 < l->length ? (size_t)column - 1 : l->length, from, to;
    size_t used = 0, marked = 0, shown;
    char *line, *caret;
    int inCell = 0;
    ExcerptBounds(l, at, &from, &to);
    line = Grow(NULL, MAX_SHOWN_UNIT * (to - from) + 8, 1);
    caret = Grow(NULL, MAX_SHOWN_UNIT * (to - from) + 8, 1);
    if (from > 0) {
        memcpy(line, "...", 3);
        memcpy(caret, "   ", 3);
        used = marked = 3;
    }
    for (size_t i = from; i < to;) {
        size_t k = ShowUnit(t, i, l->length, 1, line + used, &shown);
        size_t width = shown > k ? shown : k; /* a byte a column, an escape four */
        used += shown;
        if (i + k <= at) {
            if (t[i] == '\t') caret[marked++] = '\t';
            else for (size_t w = 0; w < width; w++) caret[marked++] = ' ';
        } else if (i <= at) {
            caret[marked++] = '^';
            for (size_t w = 1; w < width; w++) caret[marked++] = '~';
            inCell = 1;
        } else if (inCell && !EndsCell((char)t[i])) {
            for (size_t w = 0; w < width; w++) caret[marked++] = '~';
        } else {
            inCell = 0;
        }
        i += k;
    }
    if (to < l->length) {
        memcpy(line + used, "...", 3);
        used += 3;
    }
    if (at == l->length) caret[marked++] = '^'; /* after the line's last character */
    line[used] = '\0';
    caret[marked] = '\0';
    fprintf(stderr, "%5ld | %s\n%5s | %s\n", number, line, "", caret);
    free(line);
    free(caret);
}

/* "FILE:LINE:COL: error: text", then the line and a caret under the cell, as `varnel sim`
   prints them: the file's line, or `source` (a line the run has read past). Text from the
   file in the arguments comes shown already (it may hold zero bytes); the whole text is
   shown again, as the simulator shows it. */
static void PrintLocated(const struct Line *source, long line, int column, const char *fmt, va_list ap)
{
    char text[4096];
    vsnprintf(text, sizeof text, fmt, ap);
    fprintf(stderr, "%s:%ld:%d: error: %s\n", Shown(StimulusPath, strlen(StimulusPath)), line, column,
            Shown(text, strlen(text)));
    PrintSourceLine(line, source ? source : LineAt(line - 1), column);
}

static void StopRun(void);

static NO_RETURN void StimulusError(long line, int column, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    PrintLocated(NULL, line, column, fmt, ap);
    va_end(ap);
    StopRun();
    exit(STATUS_BAD_INPUT);
}

static void Report(const struct Line *source, long line, int column, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    PrintLocated(source, line, column, fmt, ap);
    va_end(ap);
}

/* ---- Records and cells, as RFC 4180 has them -------------------------------------------- */

/* A cell: its text without the blanks and tabs around it (and without its quotes, with its
   doubled quotes single, when quoted), and where it begins. */
struct Cell {
    char *text;   /* text[length] is a zero byte */
    size_t length;
    long line;    /* of its first character that is no blank, from 1 */
    int column;
};

/* A record: a line, or more where a quoted cell holds a line break. */
struct Record {
    long line; /* its first line, from 1 */
    struct Cell *cells;
    int numCells;
};

static long NextLine; /* the index of the line a record would begin at */

static int IsBlank(char c) { return c == ' ' || c == '\t'; }

static size_t SkipBlanks(const struct Line *l, size_t i)
{
    while (i < l->length && IsBlank(l->text[i])) i++;
    return i;
}

/* Blank lines and lines whose first character that is no blank is '#' are no records. */
static int IsComment(const struct Line *l)
{
    size_t i = SkipBlanks(l, 0);
    return i == l->length || l->text[i] == '#';
}

struct Text {
    char *s;
    size_t length, capacity;
};

static void Append(struct Text *t, const char *s, size_t n)
{
    if (t->length + n + 1 > t->capacity) {
        t->capacity = 2 * (t->length + n + 1);
        t->s = Grow(t->s, t->capacity, 1);
    }
    memcpy(t->s + t->length, s, n);
    t->length += n;
    t->s[t->length] = '\0';
}

/* The quoted cell whose opening quote is at line *line, byte *i: its text runs to the next
   quote that is not doubled, through line breaks (read as LF). *line and *i end past the
   closing quote. */
static void ReadQuoted(long *line, size_t *i, struct Cell *cell, struct Text *text)
{
    size_t at = *i + 1;
    for (;;) {
        const struct Line *l = LineAt(*line - 1);
        const char *quote = at < l->length ? memchr(l->text + at, '"', l->length - at) : NULL;
        size_t q = quote ? (size_t)(quote - l->text) : 0;
        if (!quote) {
            Append(text, l->text + at, l->length - at);
            Append(text, "\n", 1);
            if (!LineAt(*line))
                StimulusError(cell->line, cell->column, "this quoted cell does not end: a quoted "
                              "cell closes with '\"', and a quote in it is written twice (\"\")");
            ++*line;
            at = 0;
            continue;
        }
        Append(text, l->text + at, q - at);
        if (q + 1 < l->length && l->text[q + 1] == '"') {
            Append(text, "\"", 1);
            at = q + 2;
            continue;
        }
        *i = q + 1;
        return;
    }
}

/* The next record's cells; 0 at the end of the file. The first record (the header) sets
   the separator. The lines of the records before are forgotten; the comment lines before
   this one are kept for ReadTestComments. */
static int ReadRecord(struct Record *r)
{
    size_t i = 0, capacity = 0;
    long line;
    const struct Line *first;
    ForgetLinesBefore(NextLine);
    while ((first = LineAt(NextLine)) != NULL && IsComment(first)) NextLine++;
    if (!first) return 0;
    line = r->line = NextLine + 1;
    if (!SeparatorChosen) {
        const struct Line *l = first;
        int semicolon = memchr(l->text, ';', l->length) != NULL;
        Separator = semicolon && memchr(l->text, ',', l->length) == NULL ? ';' : ',';
        SeparatorChosen = 1;
    }
    r->cells = NULL;
    r->numCells = 0;
    for (;;) {
        const struct Line *l = LineAt(line - 1);
        struct Cell cell;
        struct Text text = { NULL, 0, 0 };
        size_t end;
        Append(&text, "", 0);
        i = SkipBlanks(l, i);
        cell.line = line;
        cell.column = (int)i + 1;
        if (i < l->length && l->text[i] == '"') {
            ReadQuoted(&line, &i, &cell, &text);
            l = LineAt(line - 1);
            end = SkipBlanks(l, i);
            if (end < l->length && l->text[end] != Separator)
                StimulusError(line, (int)end + 1, "text after the closing quote of a cell: a "
                              "quoted cell ends at its '\"' and the '%c' after it", Separator);
        } else {
            const char *separator = i < l->length ? memchr(l->text + i, Separator, l->length - i) : NULL;
            size_t last;
            end = separator ? (size_t)(separator - l->text) : l->length;
            last = end;
            while (last > i && IsBlank(l->text[last - 1])) last--;
            Append(&text, l->text + i, last - i);
        }
        cell.text = text.s;
        cell.length = text.length;
        r->cells = MakeRoom(r->cells, (size_t)r->numCells, &capacity, sizeof *r->cells);
        r->cells[r->numCells++] = cell;
        if (end >= l->length) break;
        i = end + 1;
    }
    NextLine = line;
    return 1;
}

static void FreeRecord(struct Record *r)
{
    for (int i = 0; i < r->numCells; i++) free(r->cells[i].text);
    free(r->cells);
}

/* The cell's text as messages show it (for a message that ends the run, or kept). */
static const char *ShownCell(const struct Cell *cell) { return Shown(cell->text, cell->length); }

static int Is(const struct Cell *cell, const char *text)
{
    return cell->length == strlen(text) && memcmp(cell->text, text, cell->length) == 0;
}

/* The header's first cell, in any case. */
static int IsWord(const struct Cell *cell, const char *word)
{
    if (cell->length != strlen(word)) return 0;
    for (size_t i = 0; i < cell->length; i++) {
        char c = cell->text[i];
        if ((c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c) != word[i]) return 0;
    }
    return 1;
}

static int AllDigits(const char *s, size_t n)
{
    if (n == 0) return 0;
    for (size_t i = 0; i < n; i++)
        if (s[i] < '0' || s[i] > '9') return 0;
    return 1;
}

/* Decimal digits as a number; 0 when it exceeds limit. */
static int DigitsValue(const char *s, size_t n, long long limit, long long *value)
{
    long long v = 0;
    for (size_t i = 0; i < n; i++) {
        v = v * 10 + (s[i] - '0');
        if (v > limit) return 0;
    }
    *value = v;
    return 1;
}

/* ---- Signals --------------------------------------------------------------------------- */

/* strcmp's order for a name that may hold zero bytes. */
static int CompareName(const char *known, const char *name, size_t n)
{
    size_t k = strlen(known);
    int c = memcmp(known, name, k < n ? k : n);
    return c ? c : (k > n) - (k < n);
}

static int FindSignal(const char *name, size_t n)
{
    int low = 0, high = PlcNumSignals;
    while (low < high) {
        int middle = low + (high - low) / 2;
        int c = CompareName(PlcSignals[PlcSignalsByName[middle]].name, name, n);
        if (c == 0) return PlcSignalsByName[middle];
        if (c < 0) low = middle + 1;
        else high = middle;
    }
    return -1;
}

/* Edits to turn a into b: inserting, deleting or changing a letter, or swapping two
   neighbours. */
static size_t EditDistance(const char *a, size_t la, const char *b)
{
    size_t lb = strlen(b), w = lb + 1, result;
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
static const char *NearestSignal(const char *name, size_t n)
{
    const char *nearest = NULL;
    size_t third = n / 3, best = (third > 1 ? third : 1) + 1;
    for (int i = 0; i < PlcNumSignals; i++) {
        const char *known = PlcSignals[PlcSignalsByName[i]].name;
        size_t d = EditDistance(name, n, known);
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
    int signal;       /* not for USE_UART_IN */
    const char *name; /* without '!' or '?', as messages show it */
};

/* The forms of a ?NAME cell (docs/stimulus.md); c is the row's cycle. */
enum Form {
    FORM_AT,     /* V at c */
    FORM_NONE,   /* '*': no expectation; it ends an open never or always */
    FORM_WITHIN, /* V at some cycle from c through c + N */
    FORM_FOR,    /* V at every cycle from c through c + N - 1 */
    FORM_UNTIL,  /* V at every cycle from c through C - 1 */
    FORM_RISE,   /* a bit from 0 to 1 at some cycle from c through c + N */
    FORM_FALL,   /* from 1 to 0 */
    FORM_NEVER,  /* V at no cycle from c to the run's end or the column's next cell */
    FORM_ALWAYS  /* V at every cycle as far */
};

struct Value {
    int column;  /* index in Columns */
    int value;   /* an expectation's lowest value */
    int release; /* "-" in a force column */
    int at;      /* the cell's column on its line */
    enum Form form;
    int high;    /* an expectation's highest value */
    long last;   /* the window's last cycle (MAX_CYCLE for never and always) */
    char *span;  /* the window's N or C as written, shown */
};

struct Row {
    long cycle;
    long line;
    struct Value *values; /* the non-empty cells, left to right */
    int numValues;
    int test;             /* index in Tests */
};

/* A test: the rows from a "# test: NAME" line to the next; a file without one is one test
   without a name. */
struct Test {
    char *name;    /* shown; NULL for the unnamed test */
    size_t length; /* of the name as written */
    const char *raw;
    long line;
    int continues; /* "# continue": it goes on from the test before */
};

static struct Column *Columns;
static int NumColumns;
static int ByTime; /* the first column is "time" */
static struct Test *Tests;  /* the tests met so far */
static int NumTests;
static int RowsInTest; /* the last test has a row already */
static int AnyRow;     /* a row was read, LastRowCycle's at LastRowLine */
static long LastRowCycle, LastRowLine;

static struct Column HeaderColumn(const struct Cell *cell)
{
    struct Column column;
    const char *name = cell->text;
    size_t n = cell->length;
    column.use = USE_SET;
    column.signal = -1;
    if (n == 0) StimulusError(cell->line, cell->column, "this column has no name");
    if (Is(cell, "$uart_in")) {
        column.use = USE_UART_IN;
        column.name = ShownCell(cell);
        return column;
    }
    if (*name == '!' || *name == '?') {
        column.use = *name == '!' ? USE_FORCE : USE_EXPECT;
        name++;
        n--;
        if (n == 0)
            StimulusError(cell->line, cell->column, "'%s' names no variable: write %sNAME",
                          ShownCell(cell), ShownCell(cell));
    }
    column.name = Shown(name, n);
    if (*name == '$')
        StimulusError(cell->line, cell->column, "'%s' is one of the compiler's own names, which "
                      "a stimulus cannot reach; the only column beginning with '$' is $uart_in",
                      column.name);
    column.signal = FindSignal(name, n);
    if (column.signal < 0) {
        const char *nearest = NearestSignal(name, n);
        if (nearest)
            StimulusError(cell->line, cell->column, "unknown name '%s'; did you mean '%s'?",
                          column.name, Shown(nearest, strlen(nearest)));
        StimulusError(cell->line, cell->column,
                      "unknown name '%s': the program uses no such variable", column.name);
    }
    return column;
}

static void ParseHeader(const struct Record *header)
{
    const struct Cell *cells = header->cells;
    if (!IsWord(&cells[0], "cycle") && !IsWord(&cells[0], "time"))
        StimulusError(cells[0].line, cells[0].column,
                      "the header's first column must be 'cycle' or 'time', not '%s'",
                      ShownCell(&cells[0]));
    ByTime = IsWord(&cells[0], "time");
    Columns = Grow(NULL, (size_t)header->numCells, sizeof *Columns);
    for (int i = 1; i < header->numCells; i++) {
        struct Column column;
        for (int j = 1; j < i; j++)
            if (cells[i].length && cells[j].length == cells[i].length &&
                memcmp(cells[j].text, cells[i].text, cells[i].length) == 0)
                StimulusError(cells[i].line, cells[i].column,
                              "column '%s' is there twice (first at column %d)", ShownCell(&cells[i]),
                              cells[j].column);
        column = HeaderColumn(&cells[i]);
        Columns[NumColumns++] = column;
    }
}

static long CycleNumber(const struct Cell *cell)
{
    long long v;
    if (!AllDigits(cell->text, cell->length) || !DigitsValue(cell->text, cell->length, MAX_CYCLE, &v))
        StimulusError(cell->line, cell->column,
                      "'%s' is no cycle number: write a whole number from 0 to 2147483647",
                      ShownCell(cell));
    return (long)v;
}

/* "0", or digits with an optional fraction and a unit (us, ms, s): microseconds. */
static long long TimeMicroseconds(const struct Cell *cell)
{
    static const struct {
        const char *unit;
        long long scale;  /* microseconds per unit */
        size_t fraction;  /* digits of a fraction that are whole microseconds */
    } units[] = { { "us", 1, 0 }, { "ms", 1000, 3 }, { "s", 1000000, 6 } };
    const char *t = cell->text;
    size_t n = cell->length, numberLength = 0, wholeLength, fractionLength = 0;
    const char *dot, *unit;
    size_t unitLength;
    int wellFormed;
    if (Is(cell, "0")) return 0;
    while (numberLength < n && ((t[numberLength] >= '0' && t[numberLength] <= '9') || t[numberLength] == '.'))
        numberLength++;
    unit = t + numberLength;
    unitLength = n - numberLength;
    dot = memchr(t, '.', numberLength);
    wholeLength = dot ? (size_t)(dot - t) : numberLength;
    if (dot) fractionLength = numberLength - wholeLength - 1;
    wellFormed = AllDigits(t, wholeLength) && (!dot || AllDigits(dot + 1, fractionLength));
    if (wellFormed && unitLength == 0)
        StimulusError(cell->line, cell->column,
                      "the time '%s' needs a unit: us, ms or s (as in %sms)", ShownCell(cell),
                      ShownCell(cell));
    for (size_t u = 0; u < sizeof units / sizeof units[0]; u++) {
        long long whole, part = 0;
        if (!wellFormed || unitLength != strlen(units[u].unit) ||
            memcmp(unit, units[u].unit, unitLength) != 0)
            continue;
        if (wholeLength > 12 || !DigitsValue(t, wholeLength, 999999999999LL, &whole))
            StimulusError(cell->line, cell->column, "the time '%s' is too long for a run",
                          ShownCell(cell));
        for (size_t i = 0; i < fractionLength; i++) {
            if (i >= units[u].fraction && dot[1 + i] != '0')
                StimulusError(cell->line, cell->column,
                              "the time '%s' is no whole number of 50 ms cycles", ShownCell(cell));
            if (i < units[u].fraction) part = part * 10 + (dot[1 + i] - '0');
        }
        for (size_t i = fractionLength; i < units[u].fraction; i++) part *= 10;
        return whole * units[u].scale + part;
    }
    StimulusError(cell->line, cell->column,
                  "'%s' is no time: write 0, or a number and a unit, as in 250ms, 1.5s or 100000us",
                  ShownCell(cell));
}

static long RowCycle(const struct Cell *cell)
{
    long long us;
    if (cell->length == 0)
        StimulusError(cell->line, cell->column, "this row has no %s in its first cell",
                      ByTime ? "time" : "cycle");
    if (!ByTime) return CycleNumber(cell);
    us = TimeMicroseconds(cell);
    if (us % CYCLE_US != 0)
        StimulusError(cell->line, cell->column, "the time '%s' is no whole number of 50 ms cycles",
                      ShownCell(cell));
    if (us / CYCLE_US > MAX_CYCLE)
        StimulusError(cell->line, cell->column, "the time '%s' is too long for a run", ShownCell(cell));
    return (long)(us / CYCLE_US);
}

/* A bit or an integer of the stimulus; 0 with the complaint's form in *why. */
static int ParseValue(const struct Cell *cell, int signal, int *value, const char **why)
{
    const char *digits = cell->text;
    size_t n = cell->length;
    long long v;
    int negative = n > 0 && *digits == '-';
    if (PlcSignals[signal].bit) {
        if (Is(cell, "0") || Is(cell, "false")) *value = 0;
        else if (Is(cell, "1") || Is(cell, "true")) *value = 1;
        else {
            *why = "'%s' is no value for the bit '%s': write 0, 1, false or true";
            return 0;
        }
        return 1;
    }
    if (n > 0 && (*digits == '-' || *digits == '+')) {
        digits++;
        n--;
    }
    if (!AllDigits(digits, n)) {
        *why = "'%s' is no value for the integer '%s': write a whole number from -32768 to 32767";
        return 0;
    }
    if (!DigitsValue(digits, n, 32768, &v) || (!negative && v > 32767)) {
        *why = "'%s' is out of range for the integer '%s': -32768 to 32767";
        return 0;
    }
    *value = (int)(negative ? -v : v);
    return 1;
}

/* A byte: 0 to 255, or a character between single quotes. */
static int ParseByte(const struct Cell *cell, int *value)
{
    const char *t = cell->text;
    long long v;
    if (cell->length == 3 && t[0] == '\'' && t[2] == '\'') {
        *value = (unsigned char)t[1];
        return 1;
    }
    if (AllDigits(t, cell->length) && DigitsValue(t, cell->length, 255, &v)) {
        *value = (int)v;
        return 1;
    }
    return 0;
}

/* ---- Expectations ---------------------------------------------------------------------- */

/* A word of a cell, as a cell of its own at the cell's place (for values and times). */
static struct Cell Word(const struct Cell *cell, const char *text, size_t length)
{
    struct Cell word = *cell;
    word.text = Copy(text, length);
    word.length = length;
    return word;
}

/* The words of a cell, split at blanks and tabs; *n of them. */
static struct Cell *Words(const struct Cell *cell, int *n)
{
    struct Cell *words = Grow(NULL, cell->length / 2 + 1, sizeof *words);
    *n = 0;
    for (size_t i = 0; i < cell->length;) {
        size_t a = i, b;
        while (a < cell->length && IsBlank(cell->text[a])) a++;
        if (a == cell->length) break;
        b = a;
        while (b < cell->length && !IsBlank(cell->text[b])) b++;
        words[(*n)++] = Word(cell, cell->text + a, b - a);
        i = b;
    }
    return words;
}

static NO_RETURN void NoExpectation(const struct Column *col, const struct Cell *cell)
{
    int bit = PlcSignals[col->signal].bit != NULL;
    StimulusError(cell->line, cell->column, "'%s' is no expectation for '%s': %s (N and C in cycles, "
                  "or times such as 250ms)", ShownCell(cell), col->name,
                  bit ? "write V, V within N, V for N, V until C, rise within N, fall within N, never V, "
                        "always V or *"
                      : "write V or A..B, then optionally within N, for N or until C; or never V, always V or *");
}

/* A value, or for an integer a range A..B. */
static void ExpectValues(const struct Column *col, const struct Cell *cell, const struct Cell *word,
                         struct Value *out)
{
    const char *why = NULL;
    const char *dots = NULL;
    for (size_t i = 0; i + 1 < word->length && !dots; i++)
        if (word->text[i] == '.' && word->text[i + 1] == '.') dots = word->text + i;
    if (!dots) {
        if (!ParseValue(word, col->signal, &out->value, &why))
            StimulusError(cell->line, cell->column, why, ShownCell(word), col->name);
        out->high = out->value;
        return;
    }
    if (PlcSignals[col->signal].bit)
        StimulusError(cell->line, cell->column, "a range such as '%s' is for integers, and '%s' is a bit",
                      ShownCell(word), col->name);
    {
        struct Cell low = Word(cell, word->text, (size_t)(dots - word->text));
        struct Cell high = Word(cell, dots + 2, word->length - (size_t)(dots - word->text) - 2);
        if (!ParseValue(&low, col->signal, &out->value, &why))
            StimulusError(cell->line, cell->column, why, ShownCell(&low), col->name);
        if (!ParseValue(&high, col->signal, &out->high, &why))
            StimulusError(cell->line, cell->column, why, ShownCell(&high), col->name);
        free(low.text);
        free(high.text);
    }
    if (out->value > out->high)
        StimulusError(cell->line, cell->column, "the range %s holds no value: write the lower bound first",
                      ShownCell(word));
}

/* A window's length or end: cycles in digits, or a time with its unit, in cycles. */
static long long SpanCycles(const struct Column *col, const struct Cell *cell, const struct Cell *word)
{
    long long v, us;
    if (AllDigits(word->text, word->length)) {
        if (!DigitsValue(word->text, word->length, MAX_CYCLE, &v))
            StimulusError(cell->line, cell->column, "'%s' is too long for a run: at most 2147483647 cycles",
                          ShownCell(word));
        return v;
    }
    if (word->length == 0 || word->text[0] < '0' || word->text[0] > '9') NoExpectation(col, cell);
    us = TimeMicroseconds(word);
    if (us % CYCLE_US != 0)
        StimulusError(cell->line, cell->column, "the time '%s' is no whole number of 50 ms cycles", ShownCell(word));
    return us / CYCLE_US;
}

static long WindowEnd(const struct Cell *cell, long long end)
{
    if (end > MAX_CYCLE)
        StimulusError(cell->line, cell->column, "this window runs past cycle 2147483647, the longest run");
    return (long)end;
}

static void ExpectWindow(const struct Column *col, const struct Cell *cell, const struct Cell *w, long cycle,
                         struct Value *out)
{
    int edge = Is(&w[0], "rise") || Is(&w[0], "fall");
    long long n;
    out->form = Is(&w[1], "within") ? FORM_WITHIN : Is(&w[1], "for") ? FORM_FOR : Is(&w[1], "until") ? FORM_UNTIL
                                                                                                    : FORM_AT;
    if (out->form == FORM_AT || (edge && out->form != FORM_WITHIN)) NoExpectation(col, cell);
    if (edge) {
        if (!PlcSignals[col->signal].bit)
            StimulusError(cell->line, cell->column, "rise and fall are for bits, and '%s' is an integer", col->name);
        out->form = Is(&w[0], "rise") ? FORM_RISE : FORM_FALL;
    } else {
        ExpectValues(col, cell, &w[0], out);
    }
    out->span = Shown(w[2].text, w[2].length);
    n = SpanCycles(col, cell, &w[2]);
    if (out->form == FORM_UNTIL) {
        if (n <= cycle)
            StimulusError(cell->line, cell->column, "until %s ends before it begins: this row is cycle %ld, and "
                          "the expectation holds from it up to, not including, cycle or time C", out->span, cycle);
        out->last = WindowEnd(cell, n - 1);
        return;
    }
    if (n == 0) StimulusError(cell->line, cell->column, "a window of 0 cycles checks nothing: N is 1 or more");
    out->last = WindowEnd(cell, cycle + n - (out->form == FORM_FOR ? 1 : 0));
}

static void ExpectCell(const struct Column *col, const struct Cell *cell, long cycle, struct Value *out)
{
    int n;
    struct Cell *w = Words(cell, &n);
    static const char *const keywords[] = { "never", "always", "rise", "fall", "within", "for", "until" };
    out->last = cycle;
    for (size_t k = 0; n == 1 && k < sizeof keywords / sizeof keywords[0]; k++)
        if (Is(&w[0], keywords[k])) NoExpectation(col, cell);
    if (n == 1 && Is(&w[0], "*")) out->form = FORM_NONE;
    else if (n == 1) ExpectValues(col, cell, &w[0], out);
    else if (n == 2 && (Is(&w[0], "never") || Is(&w[0], "always"))) {
        out->form = Is(&w[0], "never") ? FORM_NEVER : FORM_ALWAYS;
        out->last = MAX_CYCLE;
        ExpectValues(col, cell, &w[1], out);
    } else if (n == 3) ExpectWindow(col, cell, w, cycle, out);
    else NoExpectation(col, cell);
    for (int i = 0; i < n; i++) free(w[i].text);
    free(w);
}

static struct Value RowValue(int column, const struct Cell *cell, long cycle)
{
    const struct Column *col = &Columns[column];
    struct Value out;
    const char *why = NULL;
    out.column = column;
    out.value = 0;
    out.release = 0;
    out.at = cell->column;
    out.form = FORM_AT;
    out.high = 0;
    out.last = 0;
    out.span = NULL;
    if (col->use == USE_UART_IN) {
        if (!ParseByte(cell, &out.value))
            StimulusError(cell->line, cell->column, "'%s' is no byte for the UART: write 0 to 255, "
                          "or a character in single quotes", ShownCell(cell));
        return out;
    }
    if (Is(cell, "-")) {
        if (col->use != USE_FORCE)
            StimulusError(cell->line, cell->column,
                          "'-' releases a force and only goes in a '!' column");
        out.release = 1;
        return out;
    }
    if (col->use == USE_EXPECT) {
        ExpectCell(col, cell, cycle, &out);
        return out;
    }
    if (!ParseValue(cell, col->signal, &out.value, &why))
        StimulusError(cell->line, cell->column, why, ShownCell(cell), col->name);
    if (col->use == USE_SET && PlcSignals[col->signal].role == 'a' && (out.value < 0 || out.value > 1023))
        StimulusError(cell->line, cell->column, "'%s' is out of range for the analog input '%s': "
                      "readings are 0 to 1023", ShownCell(cell), col->name);
    return out;
}

/* The record's row into *row, whose values' room it reuses. */
static void ParseRow(const struct Record *r, struct Row *row)
{
    const struct Cell *cells = r->cells;
    int n = r->numCells;
    if (n > NumColumns + 1)
        StimulusError(cells[NumColumns + 1].line, cells[NumColumns + 1].column,
                      "this row has %d cells, the header %d", n, NumColumns + 1);
    for (int i = 0; i < row->numValues; i++) free(row->values[i].span);
    row->numValues = 0;
    row->line = r->line;
    row->test = NumTests - 1;
    row->cycle = RowCycle(&cells[0]);
    row->values = Grow(row->values, (size_t)n, sizeof *row->values);
    for (int i = 1; i < n; i++)
        if (cells[i].length) {
            row->values[row->numValues] = RowValue(i - 1, &cells[i], row->cycle);
            row->numValues++;
        }
    /* A test's first row starts its count of cycles, unless the test continues. */
    if ((RowsInTest || Tests[NumTests - 1].continues) && AnyRow && row->cycle <= LastRowCycle)
        StimulusError(cells[0].line, cells[0].column,
                      "cycle %ld comes after cycle %ld (line %ld): the rows' cycles must increase",
                      row->cycle, LastRowCycle, LastRowLine);
    AnyRow = 1;
    LastRowCycle = row->cycle;
    LastRowLine = row->line;
}

/* ---- Named tests ----------------------------------------------------------------------- */

static int SameText(const char *a, size_t la, const char *b, size_t lb)
{
    return la == lb && memcmp(a, b, la) == 0;
}

static void StartTest(long line, int column, const char *name, size_t n)
{
    int named = Tests[0].raw != NULL;
    char *shown = Shown(name, n);
    if (n == 0) StimulusError(line, column, "this test has no name: write '# test: NAME'");
    if (!named && RowsInTest)
        StimulusError(line, column, "'# test: %s' follows rows that belong to no test: in a file of named "
                      "tests, a '# test: NAME' line comes before the first row", shown);
    for (int t = 0; t < NumTests; t++)
        if (Tests[t].raw && SameText(Tests[t].raw, Tests[t].length, name, n))
            StimulusError(line, column, "test '%s' is there twice (first at line %ld)", shown, Tests[t].line);
    if (named) Tests = Grow(Tests, (size_t)++NumTests, sizeof *Tests);
    Tests[NumTests - 1].name = shown;
    Tests[NumTests - 1].raw = Copy(name, n);
    Tests[NumTests - 1].length = n;
    Tests[NumTests - 1].line = line;
    Tests[NumTests - 1].continues = 0;
    RowsInTest = 0;
}

static void ContinueTest(long line, int column)
{
    struct Test *test = &Tests[NumTests - 1];
    if (!test->raw || RowsInTest || test->continues)
        StimulusError(line, column, "'# continue' belongs right after a '# test: NAME' line, before the test's "
                      "rows: it makes that test go on from the one before");
    if (NumTests == 1) StimulusError(line, column, "the first test has no test before it to continue");
    test->continues = 1;
}

/* The comment lines from index `from` up to `to` that name a test or make one continue. */
static void ReadTestComments(long from, long to)
{
    for (long i = from; i < to; i++) {
        const struct Line *l = LineAt(i);
        const char *hash = memchr(l->text, '#', l->length);
        struct Cell text;
        size_t a, b;
        if (!hash || !IsComment(l)) continue;
        a = (size_t)(hash - l->text) + 1;
        b = l->length;
        while (a < b && IsBlank(l->text[a])) a++;
        while (b > a && IsBlank(l->text[b - 1])) b--;
        text.text = l->text + a;
        text.length = b - a;
        if (text.length >= 5) {
            struct Cell head = text;
            head.length = 5;
            if (IsWord(&head, "test:")) {
                size_t k = 5;
                while (k < text.length && IsBlank(text.text[k])) k++;
                StartTest(i + 1, (int)(hash - l->text) + 1, text.text + k, text.length - k);
                continue;
            }
        }
        if (IsWord(&text, "continue")) ContinueTest(i + 1, (int)(hash - l->text) + 1);
    }
}

static void CloseStimulus(void);

/* Opens the stimulus and reads its header; 0 when the file cannot be opened. An error in
   the header ends the run with its report. */
static int OpenStimulus(const char *path)
{
    struct Record record;
    CloseStimulus();
    StimulusPath = path;
    StimulusFile = fopen(path, "rb");
    if (!StimulusFile) return 0;
    if (!ReadRecord(&record)) {
        fprintf(stderr, "%s: error: the stimulus has no header: its first line must be "
                        "'cycle,...' or 'time,...'\n", Shown(StimulusPath, strlen(StimulusPath)));
        exit(STATUS_BAD_INPUT);
    }
    ParseHeader(&record);
    Tests = Grow(NULL, 1, sizeof *Tests);
    Tests[0].name = NULL;
    Tests[0].raw = NULL;
    Tests[0].length = 0;
    Tests[0].line = record.line;
    Tests[0].continues = 0;
    NumTests = 1;
    ReadTestComments(0, record.line - 1);
    FreeRecord(&record); /* the columns keep what they need */
    return 1;
}

static const struct Row NoRow = { 0, 0, NULL, 0, 0 };

/* The stimulus's next row into *row (which starts as NoRow), the tests' comment lines
   before it read; 0 after the last (whose comments are read then). An error in the row ends
   the run with its report. */
static int NextRow(struct Row *row)
{
    struct Record record;
    long from = NextLine;
    if (!ReadRecord(&record)) {
        ReadTestComments(from, NumLines);
        return 0;
    }
    ReadTestComments(from, record.line - 1);
    ParseRow(&record, row);
    RowsInTest = 1;
    FreeRecord(&record);
    return 1;
}

static void FreeRow(struct Row *row)
{
    for (int i = 0; i < row->numValues; i++) free(row->values[i].span);
    free(row->values);
    *row = NoRow;
}

/* Closes the stimulus and forgets all of it, so that it can be opened again. */
static void CloseStimulus(void)
{
    for (int i = 0; i < NumColumns; i++) free((char *)Columns[i].name);
    for (int i = 0; i < NumTests; i++) {
        free(Tests[i].name);
        free((char *)Tests[i].raw);
    }
    free(Columns);
    free(Tests);
    Columns = NULL;
    Tests = NULL;
    NumColumns = NumTests = 0;
    RowsInTest = AnyRow = 0;
    ForgetAllLines();
    if (StimulusFile) fclose(StimulusFile);
    StimulusFile = NULL;
    NextLine = 0;
    Separator = ',';
    SeparatorChosen = 0;
    ByTime = 0;
}

/* The last cycle a row needs run: its cycle, or the end of its longest window. */
static long RowLastCycle(const struct Row *row)
{
    long last = row->cycle;
    for (int i = 0; i < row->numValues; i++) {
        const struct Value *v = &row->values[i];
        if (v->form != FORM_NEVER && v->form != FORM_ALWAYS && v->last > last) last = v->last;
    }
    return last;
}

/* What the read through a regular file before the run found: its tests, and the last cycle
   each test's rows need (-1 for none). A pipe's are not known (TestsKnown 0). */
static int TestsKnown;
static int NumKnownTests;
static int *KnownContinues;
static long *LastByTest;
static char **KnownNames;  /* as written */
static size_t *KnownLengths;

/* Opens the stimulus for a run. A regular file is read through once first, so that an error
   in any row stops the run before it starts, and its tests are known; from a pipe the rows
   come as the run reads them, as `varnel sim` reads them. 0 when the file cannot be opened. */
static int OpenRunStimulus(const char *path)
{
    struct stat st;
    if (stat(path, &st) == 0 && S_ISREG(st.st_mode)) {
        struct Row row = NoRow;
        if (!OpenStimulus(path)) return 0;
        while (NextRow(&row)) {
            LastByTest = Grow(LastByTest, (size_t)NumTests, sizeof *LastByTest);
            for (int t = NumKnownTests; t < NumTests; t++) LastByTest[t] = -1;
            NumKnownTests = NumTests;
            if (RowLastCycle(&row) > LastByTest[row.test]) LastByTest[row.test] = RowLastCycle(&row);
        }
        FreeRow(&row);
        LastByTest = Grow(LastByTest, (size_t)NumTests, sizeof *LastByTest);
        for (int t = NumKnownTests; t < NumTests; t++) LastByTest[t] = -1;
        NumKnownTests = NumTests;
        KnownContinues = Grow(NULL, (size_t)NumTests, sizeof *KnownContinues);
        KnownNames = Grow(NULL, (size_t)NumTests, sizeof *KnownNames);
        KnownLengths = Grow(NULL, (size_t)NumTests, sizeof *KnownLengths);
        for (int t = 0; t < NumTests; t++) {
            KnownContinues[t] = Tests[t].continues;
            KnownNames[t] = Tests[t].raw ? Copy(Tests[t].raw, Tests[t].length) : NULL;
            KnownLengths[t] = Tests[t].length;
        }
        TestsKnown = 1;
    }
    return OpenStimulus(path);
}

/* ---- The trace ------------------------------------------------------------------------- */

/* The trace goes through a buffer of its own: a row is a few bytes a value, and formatting
   them here costs far less than printf. */
static FILE *Trace;
static int TraceToFile; /* the trace is not standard output */
static char TraceBuffer[1 << 16];
static size_t TraceUsed;
static int *Traced;     /* the signals of the trace's columns */
static int NumTraced;
/* Where each column's value is, looked up once for the run. */
struct TracedValue {
    const BOOL *bit;
    const SWORD *word;
};
static struct TracedValue *TracedValues;

static void FlushTrace(void)
{
    if (TraceUsed) fwrite(TraceBuffer, 1, TraceUsed, Trace);
    TraceUsed = 0;
}

static void PutTrace(const char *s, size_t n)
{
    while (n > 0) {
        size_t room = sizeof TraceBuffer - TraceUsed, part = n < room ? n : room;
        memcpy(TraceBuffer + TraceUsed, s, part);
        TraceUsed += part;
        s += part;
        n -= part;
        if (TraceUsed == sizeof TraceBuffer) FlushTrace();
    }
}

/* The number in decimal at p, as printf's "%ld" writes it; returns the end (at most 20
   bytes on). */
static char *WriteDecimal(char *p, long v)
{
    char digits[24], *d = digits + sizeof digits;
    unsigned long u = v < 0 ? 0UL - (unsigned long)v : (unsigned long)v;
    do {
        *--d = (char)('0' + u % 10);
        u /= 10;
    } while (u);
    if (v < 0) *--d = '-';
    memcpy(p, d, (size_t)(digits + sizeof digits - d));
    return p + (digits + sizeof digits - d);
}

/* A name as a cell of RFC 4180: quoted, its quotes doubled, when it holds a comma, a quote
   or a line break. */
static void PutTraceCell(const char *name)
{
    if (!strpbrk(name, ",\"\r\n")) {
        PutTrace(name, strlen(name));
        return;
    }
    PutTrace("\"", 1);
    for (const char *quote; (quote = strchr(name, '"')) != NULL; name = quote + 1) {
        PutTrace(name, (size_t)(quote - name) + 1);
        PutTrace("\"", 1);
    }
    PutTrace(name, strlen(name));
    PutTrace("\"", 1);
}

/* The names as the header shows them: on a terminal shown as reports show text, so that a
   name cannot retitle or clear it; in a file or a pipe byte for byte. */
static void TraceHeader(void)
{
    int onTerminal = !TraceToFile && isatty(fileno(stdout));
    PutTrace("cycle", 5);
    for (int i = 0; i < NumTraced; i++) {
        const char *name = PlcSignals[Traced[i]].name;
        PutTrace(",", 1);
        PutTraceCell(onTerminal ? Shown(name, strlen(name)) : name);
    }
    PutTrace("\n", 1);
}

/* A value of the trace: a bit, or a 16-bit integer, ",-32768" at the longest. */
#define MAX_TRACE_VALUE 7

/* "N,a,b,...": the cycle and each column's value now. A row that fits the buffer is
   written in place after one check of room; a bit, or any one-digit value, is one byte. */
static void TraceRow(long cycle)
{
    size_t room = 24 + MAX_TRACE_VALUE * (size_t)NumTraced;
    char *p;
    if (room > sizeof TraceBuffer) {
        char value[24];
        PutTrace(value, (size_t)(WriteDecimal(value, cycle) - value));
        for (int i = 0; i < NumTraced; i++) {
            value[0] = ',';
            PutTrace(value, (size_t)(WriteDecimal(value + 1, ReadSignal(Traced[i])) - value));
        }
        PutTrace("\n", 1);
        return;
    }
    if (sizeof TraceBuffer - TraceUsed < room) FlushTrace();
    p = WriteDecimal(TraceBuffer + TraceUsed, cycle);
    for (int i = 0; i < NumTraced; i++) {
        const struct TracedValue *t = &TracedValues[i];
        int v = t->bit ? *t->bit : *t->word;
        *p++ = ',';
        if (v >= 0 && v < 10) *p++ = (char)('0' + v);
        else p = WriteDecimal(p, v);
    }
    *p++ = '\n';
    TraceUsed = (size_t)(p - TraceBuffer);
}

/* ---- The run --------------------------------------------------------------------------- */

static volatile long CurrentCycle;
static int Running; /* the cycles have begun */
static BOOL *Forced;
static int *ForcedValue;
static int *ForcedList; /* the forced signals, NumForced of them, in no order */
static int NumForced;
static BOOL *Level;     /* a digital input's level */

/* Writes the rest of the trace and, for a file, puts it in place; 0 when it was not written. */
static int CloseTrace(void)
{
    FlushTrace();
    if (!TraceToFile) return fflush(Trace) == 0 && !ferror(Trace);
    int written = PlcCloseOutput(PLC_OUTPUT_TRACE, Trace, 1);
    Trace = NULL;
    return written;
}

/* A division by zero ends the run with varnel sim's report: the project file's place of the
   division, the cycle and the element (io.c has the reports of every division, in the order
   of the firmware back end's PlcDivisionByZero). The compiler's own C file traps instead
   (SIGFPE; SIGILL where the compiler saw a constant 0 divisor and left a trap instruction:
   division is the generated code's only undefined operation on a PC), which does not say
   which division it was: the report is located when the program has only one. The trace
   keeps the cycles before it. The fault comes from PlcCycle, never from inside the standard
   library or the trace's buffer, so the handler may use them. */
static void DrainUart(long cycle);

static NO_RETURN void DivisionFault(int n)
{
    DrainUart(CurrentCycle);
    PlcPeripheralsClose();
    if (n >= 0 && n < PlcNumDivisions) {
        fputs(PlcDivisions[n].beforeCycle, stderr);
        fprintf(stderr, "%ld", CurrentCycle);
        fputs(PlcDivisions[n].afterCycle, stderr);
    } else {
        fprintf(stderr, "error: cycle %ld: division by zero\n", CurrentCycle);
    }
    if (Trace) CloseTrace();
    if (TraceToFile)
        printf("%ld cycles simulated (%.2f s)\n", CurrentCycle, (double)CurrentCycle * 0.05);
    fflush(stdout);
    _Exit(STATUS_FAILED);
}

static void OnArithmeticFault(int signalNumber)
{
    (void)signalNumber;
    DivisionFault(PlcNumDivisions == 1 ? 0 : -1);
}

/* The firmware back end's C reports its n-th division's zero divisor and takes 0; the run
   ends there, as varnel sim's does. */
void PlcDivisionByZero(int n)
{
    DivisionFault(n);
}

/* The UART's bytes of the scan of `cycle`, as varnel sim's transcript: each a line on
   standard output ("# " before it, and the rows before it written, when the trace is there
   too), unless --uart-out took them. */
static void DrainUart(long cycle)
{
    int b;
    while ((b = PlcTakeSentByte()) >= 0) {
        if (!TraceToFile && Trace) {
            FlushTrace();
            fputs("# ", stdout);
        }
        printf("uart: cycle %ld: %d", cycle, b);
        if (b >= ' ' && b <= '~') printf(" '%c'", b);
        putchar('\n');
    }
}

/* A stimulus's setting: a digital input's level, which holds (and shows unless the input is
   forced); an analog input's reading, which a READ_ADC takes (the compiler's own C file
   leaves those out); any other variable's value, once. */
static void Set(int s, int v)
{
    if (PlcSignals[s].role == 'i') {
        Level[s] = (BOOL)(v != 0);
        if (!Forced[s]) WriteSignal(s, v);
    } else if (PlcSignals[s].role == 'a') PlcSetReading(s, v);
    else if (PlcSignals[s].role == 'p') WriteSignal(s, v);
}

static void Force(int s, int v)
{
    WriteSignal(s, v);
    if (!Forced[s]) ForcedList[NumForced++] = s;
    Forced[s] = 1;
    ForcedValue[s] = v;
}

static void Release(int s)
{
    if (!Forced[s]) return;
    if (PlcSignals[s].role == 'i') WriteSignal(s, Level[s]);
    Forced[s] = 0;
    for (int i = 0; i < NumForced; i++)
        if (ForcedList[i] == s) ForcedList[i] = ForcedList[--NumForced];
}

/* Step 1 of a cycle: the row's cells, left to right. */
static void ApplyRow(const struct Row *row)
{
    for (int i = 0; i < row->numValues; i++) {
        const struct Value *cell = &row->values[i];
        int s = Columns[cell->column].signal;
        switch (Columns[cell->column].use) {
        case USE_SET: Set(s, cell->value); break;
        case USE_FORCE:
            if (cell->release) Release(s);
            else Force(s, cell->value);
            break;
        case USE_EXPECT: break;
        case USE_UART_IN: PlcQueueUartByte(cell->value); break;
        }
    }
}

static void ApplyForces(void)
{
    for (int i = 0; i < NumForced; i++) WriteSignal(ForcedList[i], ForcedValue[ForcedList[i]]);
}

/* ---- Expectations, checked as the run goes --------------------------------------------- */

/* An expectation whose window is open: its cell, and what the run showed so far. */
struct Open {
    long rowCycle, rowLine;
    int rowTest;
    struct Line *source; /* the row's line, for a report after later rows were read */
    struct Value cell;   /* its span its own */
    int before;      /* the variable's value after the cycle before (rise and fall) */
    int actual, seenLow, seenHigh;
    long otherEdge;  /* a rise's fall or a fall's rise seen, or -1 */
};

static struct Open *Opens;
static int NumOpen;
static int *LastValues; /* by column: the value after the last cycle checked */
static int Passed = 1;

static void ValuesText(char *out, size_t size, const struct Value *v)
{
    if (v->value == v->high) snprintf(out, size, "%d", v->value);
    else snprintf(out, size, "%d..%d", v->value, v->high);
}

/* The report of a failed expectation decided at cycle n, as `varnel sim` prints it. */
static void Failed(const struct Open *o, long n, int cut)
{
    const struct Value *v = &o->cell;
    const char *name = Columns[v->column].name;
    long first = o->rowCycle, to = v->form == FORM_NEVER || v->form == FORM_ALWAYS || cut ? n : v->last;
    char where[64], values[32], text[1024];
    int bit = PlcSignals[Columns[v->column].signal].bit != NULL;
    ValuesText(values, sizeof values, v);
    if (v->form == FORM_AT || to == first) snprintf(where, sizeof where, "cycle %ld", first);
    else snprintf(where, sizeof where, "cycles %ld-%ld", first, to);
    if (cut) {
        char wanted[600];
        switch (v->form) {
        case FORM_WITHIN: snprintf(wanted, sizeof wanted, "%s within %s", values, v->span); break;
        case FORM_FOR: snprintf(wanted, sizeof wanted, "%s for %s", values, v->span); break;
        case FORM_UNTIL: snprintf(wanted, sizeof wanted, "%s until %s", values, v->span); break;
        case FORM_RISE: snprintf(wanted, sizeof wanted, "a rise within %s", v->span); break;
        default: snprintf(wanted, sizeof wanted, "a fall within %s", v->span); break;
        }
        snprintf(text, sizeof text, "the run ended at cycle %ld, before %s's window did (expected %s)", n, name, wanted);
    } else {
        char seen[64] = "";
        switch (v->form) {
        case FORM_AT:
        case FORM_NONE: snprintf(text, sizeof text, "%s is %d, expected %s", name, o->actual, values); break;
        case FORM_WITHIN:
            if (!bit && o->seenLow == o->seenHigh) snprintf(seen, sizeof seen, "; it stayed %d", o->seenLow);
            else if (!bit) snprintf(seen, sizeof seen, "; it was %d to %d", o->seenLow, o->seenHigh);
            snprintf(text, sizeof text, "%s never %s %s (expected within %s%s)", name,
                     v->value == v->high ? "became" : "reached", values, v->span, seen);
            break;
        case FORM_FOR:
        case FORM_UNTIL:
            snprintf(text, sizeof text, "%s was %d at cycle %ld (expected %s %s %s)", name, o->actual, n, values,
                     v->form == FORM_FOR ? "for" : "until", v->span);
            break;
        case FORM_ALWAYS:
        case FORM_NEVER:
            snprintf(text, sizeof text, "%s %s %d at cycle %ld (expected %s %s from cycle %ld)", name,
                     v->form == FORM_NEVER ? "became" : "was", o->actual, n,
                     v->form == FORM_NEVER ? "never" : "always", values, first);
            break;
        case FORM_RISE:
        case FORM_FALL:
            if (o->otherEdge >= 0)
                snprintf(seen, sizeof seen, "it %s at cycle %ld and stayed %d", v->form == FORM_RISE ? "fell" : "rose",
                         o->otherEdge, o->actual);
            else snprintf(seen, sizeof seen, "it stayed %d", o->actual);
            snprintf(text, sizeof text, "%s never %s (expected a %s within %s; %s)", name,
                     v->form == FORM_RISE ? "rose" : "fell", v->form == FORM_RISE ? "rise" : "fall", v->span, seen);
            break;
        }
    }
    Report(o->source, o->rowLine, v->at, "%s: %s", where, text);
    Passed = 0;
}

static int InRange(const struct Value *v, int x) { return x >= v->value && x <= v->high; }

/* One cycle of an open window; 1 when it is decided. */
static int Look(struct Open *o, long n, int x)
{
    const struct Value *v = &o->cell;
    int held = InRange(v, x), end = n >= v->last;
    if (x < o->seenLow) o->seenLow = x;
    if (x > o->seenHigh) o->seenHigh = x;
    switch (v->form) {
    case FORM_AT:
    case FORM_NONE: return 1;
    case FORM_WITHIN:
        if (held || end) o->actual = x;
        if (!held && end) Failed(o, n, 0);
        return held || end;
    case FORM_FOR:
    case FORM_UNTIL:
    case FORM_ALWAYS:
        o->actual = x;
        if (!held) Failed(o, n, 0);
        return !held || end;
    case FORM_NEVER:
        o->actual = x;
        if (held) Failed(o, n, 0);
        return held;
    case FORM_RISE:
    case FORM_FALL: {
        int from = v->form == FORM_RISE ? 0 : 1;
        int edge = o->before == from && x != from;
        if (!edge && o->before != from && x == from && o->otherEdge < 0) o->otherEdge = n;
        o->before = x;
        o->actual = x;
        if (!edge && end) Failed(o, n, 0);
        return edge || end;
    }
    }
    return 1;
}

static void Remove(int i)
{
    free(Opens[i].source);
    free(Opens[i].cell.span);
    memmove(&Opens[i], &Opens[i + 1], (size_t)(NumOpen - i - 1) * sizeof *Opens);
    NumOpen--;
}

/* After the scan of cycle n: the row's cells (row may be NULL) and every open window. A row
   of a later test first ends the open never and always windows of the tests before it. */
static void CheckCycle(const struct Row *row, long n)
{
    for (int k = 0; row && k < NumOpen;) {
        int ends = Opens[k].rowTest != row->test &&
                   (Opens[k].cell.form == FORM_NEVER || Opens[k].cell.form == FORM_ALWAYS);
        if (ends) Remove(k);
        else k++;
    }
    for (int i = 0; row && i < row->numValues; i++) {
        const struct Value *cell = &row->values[i];
        struct Open o;
        if (Columns[cell->column].use != USE_EXPECT) continue;
        for (int k = 0; k < NumOpen;) { /* a cell ends its column's open never and always */
            int ends = Opens[k].cell.column == cell->column &&
                       (Opens[k].cell.form == FORM_NEVER || Opens[k].cell.form == FORM_ALWAYS);
            if (ends) Remove(k);
            else k++;
        }
        if (cell->form == FORM_NONE) continue;
        o.rowCycle = row->cycle;
        o.rowLine = row->line;
        o.rowTest = row->test;
        o.source = NULL;
        o.cell = *cell;
        o.before = LastValues[cell->column];
        o.actual = o.seenLow = o.seenHigh = ReadSignal(Columns[cell->column].signal);
        o.otherEdge = -1;
        if (cell->form == FORM_AT) {
            if (!InRange(cell, o.actual)) Failed(&o, n, 0);
            continue;
        }
        {
            const struct Line *l = LineAt(row->line - 1);
            o.source = NewLine(l->text, l->length);
        }
        o.cell.span = cell->span ? Copy(cell->span, strlen(cell->span)) : NULL;
        Opens = Grow(Opens, (size_t)NumOpen + 1, sizeof *Opens);
        Opens[NumOpen++] = o;
    }
    for (int i = 0; i < NumOpen;) {
        if (Look(&Opens[i], n, ReadSignal(Columns[Opens[i].cell.column].signal))) Remove(i);
        else i++;
    }
    for (int c = 0; c < NumColumns; c++)
        if (Columns[c].use == USE_EXPECT) LastValues[c] = ReadSignal(Columns[c].signal);
}

/* The run ended after cycle n: never and always pass, other open windows fail as cut. */
static void FinishChecking(long n)
{
    for (int i = 0; i < NumOpen; i++)
        if (Opens[i].cell.form != FORM_NEVER && Opens[i].cell.form != FORM_ALWAYS) Failed(&Opens[i], n, 1);
    while (NumOpen > 0) Remove(NumOpen - 1);
}

/* ---- Which rows run -------------------------------------------------------------------- */

static int Chosen; /* the test that runs */

/* Whether the rows of test t run in a run of the chosen test: its own, or a test's before it
   that the tests up to it continue. A pipe's stimulus holds one test. */
static int InChain(int t)
{
    if (t > Chosen) return 0;
    for (int k = t + 1; k <= Chosen; k++)
        if (!KnownContinues[k]) return 0;
    return 1;
}

/* The test --test names, or the stimulus's only one; the last cycle its rows need, from the
   read through the file (-1 from a pipe, whose rows say it as they come). */
static long ChooseTest(const char *name)
{
    long last = -1;
    Chosen = 0;
    if (!TestsKnown) {
        if (name) Fail("--test needs the stimulus in a file, read through before the run");
        return -1;
    }
    Chosen = -1;
    if (!name && NumKnownTests > 1) {
        fprintf(stderr, "%s: error: the stimulus holds %d tests: choose one with --test NAME\n",
                Shown(StimulusPath, strlen(StimulusPath)), NumKnownTests);
        exit(STATUS_BAD_INPUT);
    }
    for (int t = 0; t < NumKnownTests; t++)
        if (!name || (KnownNames[t] && strlen(name) == KnownLengths[t] && memcmp(name, KnownNames[t], KnownLengths[t]) == 0))
            Chosen = t;
    if (Chosen < 0) Fail("the stimulus has no test '%s'", name);
    for (int t = 0; t < NumKnownTests; t++)
        if (InChain(t) && LastByTest[t] > last) last = LastByTest[t];
    return last;
}

/* The stimulus's next row of the run's test, read when the run has used the one before. */
struct NextRow {
    struct Row row;
    int waiting; /* row is read and its cycle not run yet */
    int ended;   /* no more rows: the stimulus ended, or there is none */
};

/* Reads ahead one row of the run's test when the run needs one. From a pipe a second test
   is refused: which test runs must be known at the start. */
static void ReadAhead(struct NextRow *next)
{
    while (!next->waiting && !next->ended) {
        int read = NextRow(&next->row);
        if (read && !TestsKnown && next->row.test > 0)
            StimulusError(next->row.line, 1, "a second test: from a pipe, a stimulus holds one test");
        next->ended = !read || (TestsKnown && next->row.test > Chosen);
        next->waiting = !next->ended && (!TestsKnown || InChain(next->row.test));
    }
}

/* A stimulus error after the cycles began ends the run as varnel sim's does: the trace of
   the cycles before written, the peripherals' files closed, and no line of cycles
   simulated. */
static void StopRun(void)
{
    if (!Running) return;
    if (Trace) CloseTrace();
    PlcPeripheralsClose();
}

/* ---- Real time and Modbus ------------------------------------------------------------- */

static int Realtime;          /* --realtime: a scan every 50 ms */
static volatile sig_atomic_t Stopping; /* SIGINT or SIGTERM came */
static unsigned long Overruns; /* scans that ended after their tick */
static long ScansDone;
#ifdef PLC_MODBUS
static int ModbusOn; /* the server is listening */
#endif

static void OnStop(int signalNumber)
{
    (void)signalNumber;
    Stopping = 1;
}

#ifndef _WIN32
static long long NowMicroseconds(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

/* Until the time given: Modbus requests served, or a sleep. */
static void WaitUntil(long long deadline)
{
    for (long long now = NowMicroseconds(); now < deadline && !Stopping; now = NowMicroseconds()) {
#ifdef PLC_MODBUS
        if (ModbusOn) {
            PlcTcpServe(deadline - now);
            continue;
        }
#endif
        {
            struct timespec pause;
            long long left = deadline - now;
            pause.tv_sec = (time_t)(left / 1000000);
            pause.tv_nsec = (long)(left % 1000000) * 1000;
            nanosleep(&pause, NULL);
        }
    }
}
#endif

#ifdef PLC_MODBUS
static int ModbusInputs, ModbusReadOnly;

/* The map's hooks (modbus_slave.h): a variable is a signal of io.c's table PlcMbSignals. */
int PlcMbInputsServed(void) { return ModbusInputs; }
int PlcMbReadOnly(void) { return ModbusReadOnly; }
int PlcMbGet(uint16_t variable) { return PlcMbSignals[variable] < 0 ? 0 : ReadSignal(PlcMbSignals[variable]); }
uint32_t PlcMbScans(void) { return (uint32_t)ScansDone; }
uint16_t PlcMbOverrunCount(void) { return Overruns > 65535 ? 65535 : (uint16_t)Overruns; }
uint16_t PlcMbForcedCount(void) { return (uint16_t)NumForced; }
int PlcMbIsForced(uint16_t variable) { return PlcMbSignals[variable] >= 0 && Forced[PlcMbSignals[variable]]; }
#endif

#ifdef PLC_MODBUS
void PlcMbSet(uint16_t variable, int value)
{
    if (PlcMbSignals[variable] >= 0) Set(PlcMbSignals[variable], value);
}

int PlcMbForce(uint16_t variable, int value)
{
    if (PlcMbSignals[variable] >= 0) Force(PlcMbSignals[variable], value);
    return 0;
}

void PlcMbRelease(uint16_t variable)
{
    if (PlcMbSignals[variable] >= 0) Release(PlcMbSignals[variable]);
}

void PlcMbReleaseAll(void)
{
    while (NumForced > 0) Release(ForcedList[0]);
}
#endif

/* The cycles, in the order of docs/stimulus.md, through `cycles` cycles (-1: through the
   stimulus's last row or window, at least one); each row is read when the run has used the
   one before. 0 when an expectation failed; *ran is the number of cycles run. In real time
   each scan starts at its tick, 50 ms after the one before; one that ends after the next
   tick is an overrun, and the next scan starts at once, its tick moved on. */
static int Run(long cycles, long lastCycle, long *ran)
{
    struct NextRow next;
    size_t n = (size_t)PlcNumSignals;
    long cycle;
    long long tick = 0;
    next.row = NoRow;
    next.waiting = 0;
    next.ended = !StimulusFile;
    Forced = Grow(NULL, n, sizeof *Forced);
    ForcedValue = Grow(NULL, n, sizeof *ForcedValue);
    ForcedList = Grow(NULL, n, sizeof *ForcedList);
    Level = Grow(NULL, n, sizeof *Level);
    LastValues = Grow(NULL, (size_t)NumColumns + 1, sizeof *LastValues);
    memset(Forced, 0, n * sizeof *Forced);
    memset(Level, 0, n * sizeof *Level);
    TracedValues = Grow(NULL, (size_t)NumTraced, sizeof *TracedValues);
    for (int i = 0; i < NumTraced; i++) {
        TracedValues[i].bit = PlcSignals[Traced[i]].bit;
        TracedValues[i].word = PlcSignals[Traced[i]].word;
    }
    for (int c = 0; c < NumColumns; c++) LastValues[c] = Columns[c].use == USE_EXPECT ? ReadSignal(Columns[c].signal) : 0;
    if (Trace) TraceHeader();
    Running = 1;
#ifndef _WIN32
    if (Realtime) tick = NowMicroseconds();
#endif
    for (cycle = 0; !Stopping; cycle++) {
        const struct Row *row;
        int more;
        ReadAhead(&next);
        more = !next.ended || cycle <= lastCycle;
        if (cycles >= 0 ? cycle >= cycles : cycle > 0 && !more) break;
        row = next.waiting && next.row.cycle == cycle ? &next.row : NULL;
        CurrentCycle = cycle;
        if (row) {
            ApplyRow(row);
            if (RowLastCycle(row) > lastCycle) lastCycle = RowLastCycle(row);
        }
        PlcPeripheralsBeforeScan();
        ApplyForces();
        PlcCycle();
        ApplyForces();
        CheckCycle(row, cycle);
        if (row) next.waiting = 0;
        DrainUart(cycle);
        if (Trace) TraceRow(cycle);
        ScansDone = cycle + 1;
        if (cycle == MAX_CYCLE) break;
#ifndef _WIN32
        if (!Realtime) continue;
        if (Trace) FlushTrace();
        tick += CYCLE_US;
        if (NowMicroseconds() > tick) {
            Overruns++;
            tick = NowMicroseconds();
        }
        if (cycles < 0 || cycle + 1 < cycles) WaitUntil(tick);
#endif
    }
    Running = 0;
    FinishChecking(ScansDone - 1);
    if (Trace) FlushTrace();
    FreeRow(&next.row);
    *ran = ScansDone;
    return Passed;
}

/* ---- The size of the trace ------------------------------------------------------------- */

/* A trace larger than this is written only with --force, as varnel sim has it: a run of two
   billion cycles would fill a disk without a word. */
#define TRACE_BYTES_WITHOUT_FORCE 4000000000LL

/* The most bytes the trace of `cycles` cycles can take, as varnel sim bounds it: the header
   (each name quoted at worst), then rows of the cycle's digits, two bytes a bit, seven an
   integer (",-32768") and the line end. */
static long long TraceBytesBound(long cycles)
{
    long long header = 6, digits = 1;
    int bits = 0;
    for (int i = 0; i < NumTraced; i++) {
        header += (long long)strlen(PlcSignals[Traced[i]].name) + 3;
        bits += PlcSignals[Traced[i]].bit != NULL;
    }
    if (cycles <= 0) return header;
    for (long v = cycles - 1; v >= 10; v /= 10) digits++;
    return header + cycles * (digits + 2LL * bits + 7LL * (NumTraced - bits) + 1);
}

/* Ends the run before it starts, in varnel sim's words, when its trace would pass
   TRACE_BYTES_WITHOUT_FORCE. */
static void CheckTraceSize(long cycles)
{
    long long bytes = TraceBytesBound(cycles);
    if (bytes <= TRACE_BYTES_WITHOUT_FORCE) return;
    Fail("the trace of %ld cycles would be up to %.1f GB, more than the %.1f GB a run writes unasked: "
         "pass --force to write it, or run fewer --cycles or --signals",
         cycles, (double)bytes / 1e9, (double)TRACE_BYTES_WITHOUT_FORCE / 1e9);
}

/* No output names a file the program reads: one that is the same file as an input (the
   same device and inode: the path itself, a hard link or a symbolic link to it) is refused,
   naming both, before anything is written. --eeprom reads and writes its own image. */
struct NamedPath {
    const char *what, *path;
};

static void RefuseOutputsOverInputs(const struct NamedPath *inputs, size_t numInputs,
                                    const struct NamedPath *outputs, size_t numOutputs)
{
#ifndef _WIN32
    for (size_t o = 0; o < numOutputs; o++) {
        struct stat out, in;
        if (!outputs[o].path || strcmp(outputs[o].path, "-") == 0 || stat(outputs[o].path, &out) != 0) continue;
        for (size_t i = 0; i < numInputs; i++) {
            if (!inputs[i].path || strcmp(inputs[i].path, "-") == 0 || strcmp(inputs[i].what, outputs[o].what) == 0)
                continue;
            if (stat(inputs[i].path, &in) != 0 || in.st_dev != out.st_dev || in.st_ino != out.st_ino) continue;
            Fail("%s '%s' is %s '%s', which %s reads; writing it would destroy it: name another file",
                 outputs[o].what, outputs[o].path, inputs[i].what, inputs[i].path, PlcName);
        }
    }
#else
    (void)inputs, (void)numInputs, (void)outputs, (void)numOutputs;
#endif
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
        Traced = Grow(NULL, (size_t)PlcNumTraced, sizeof *Traced);
        for (int s = 0; s < PlcNumTraced; s++) Traced[NumTraced++] = s;
        return;
    }
    names = Copy(list, strlen(list));
    for (char *name = names; name;) {
        char *comma = strchr(name, ',');
        int s;
        if (comma) *comma = '\0';
        if (*name == '$')
            Fail("--signals: '%s' is one of the compiler's own names and is never a signal", name);
        s = FindSignal(name, strlen(name));
        if (s < 0 && NearestSignal(name, strlen(name)))
            Fail("--signals: unknown signal '%s'; did you mean '%s'?", name,
                 NearestSignal(name, strlen(name)));
        if (s < 0) Fail("--signals: unknown signal '%s': the program uses no such variable", name);
        AddTraced(s);
        name = comma ? comma + 1 : NULL;
    }
}

/* The real-time options: set up the signals, the server. 0 after a report. */
static int StartRealtime(const char *modbusTcp, int modbusInputs, int modbusReadOnly)
{
#ifdef _WIN32
    (void)modbusTcp;
    (void)modbusInputs;
    (void)modbusReadOnly;
    fputs("error: --realtime needs a POSIX system\n", stderr);
    return 0;
#else
    struct sigaction stop;
    memset(&stop, 0, sizeof stop);
    stop.sa_handler = OnStop; /* no SA_RESTART: a wait ends at once */
    sigaction(SIGINT, &stop, NULL);
    sigaction(SIGTERM, &stop, NULL);
    if (!modbusTcp) {
        if (modbusInputs || modbusReadOnly) Fail("--modbus-inputs and --modbus-read-only need --modbus-tcp");
        return 1;
    }
#ifdef PLC_MODBUS
    ModbusInputs = modbusInputs;
    ModbusReadOnly = modbusReadOnly;
    if (!PlcTcpOpen(modbusTcp)) return 0;
    ModbusOn = 1;
    return 1;
#else
    fputs("error: --modbus-tcp: this program was built without libmodbus (install libmodbus-dev and build it again)\n", stderr);
    return 0;
#endif
#endif
}

int main(int argc, char **argv)
{
    const char *stimulus = NULL, *trace = NULL, *signals = NULL, *cyclesText = NULL, *test = NULL, *v;
    const char *uartIn = NULL, *uartOut = NULL, *eeprom = NULL, *modbusTcp = NULL;
    int modbusInputs = 0, modbusReadOnly = 0;
    long cycles = -1, lastCycle = -1, ran;
    int passed, force = 0;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            Usage(stdout);
            return STATUS_OK;
        }
        if (strcmp(argv[i], "--realtime") == 0) Realtime = 1;
        else if (strcmp(argv[i], "--force") == 0) force = 1;
        else if (strcmp(argv[i], "--modbus-inputs") == 0) modbusInputs = 1;
        else if (strcmp(argv[i], "--modbus-read-only") == 0) modbusReadOnly = 1;
        else if ((v = OptionValue(argc, argv, &i, "--modbus-tcp")) != NULL) modbusTcp = v;
        else if ((v = OptionValue(argc, argv, &i, "--stimulus")) != NULL) stimulus = v;
        else if ((v = OptionValue(argc, argv, &i, "--trace")) != NULL) trace = v;
        else if ((v = OptionValue(argc, argv, &i, "--signals")) != NULL) signals = v;
        else if ((v = OptionValue(argc, argv, &i, "--cycles")) != NULL) cyclesText = v;
        else if ((v = OptionValue(argc, argv, &i, "--uart-in")) != NULL) uartIn = v;
        else if ((v = OptionValue(argc, argv, &i, "--uart-out")) != NULL) uartOut = v;
        else if ((v = OptionValue(argc, argv, &i, "--eeprom")) != NULL) eeprom = v;
        else if ((v = OptionValue(argc, argv, &i, "--test")) != NULL) test = v;
        else {
            Usage(stderr);
            return STATUS_BAD_INPUT;
        }
    }
    if (modbusTcp || modbusInputs || modbusReadOnly) Realtime = 1; /* a server runs in real time */
    {
        const struct NamedPath inputs[] = {
            {"the stimulus", stimulus}, {"the --uart-in file", uartIn}, {"the --eeprom image", eeprom}};
        const struct NamedPath outputs[] = {{"--trace", trace}, {"--uart-out", uartOut}, {"the --eeprom image", eeprom}};
        RefuseOutputsOverInputs(inputs, sizeof inputs / sizeof inputs[0], outputs, sizeof outputs / sizeof outputs[0]);
    }
    if (cyclesText) {
        long long n;
        size_t length = strlen(cyclesText);
        if (!AllDigits(cyclesText, length) || !DigitsValue(cyclesText, length, MAX_CYCLE, &n))
            Fail("--cycles: '%s' is no number of cycles from 0 to 2147483647", cyclesText);
        cycles = (long)n;
    }
    if (stimulus && !OpenRunStimulus(stimulus)) {
        fprintf(stderr, "%s: error: cannot open the stimulus file\n", Shown(stimulus, strlen(stimulus)));
        return STATUS_BAD_INPUT;
    }
    if (stimulus) lastCycle = ChooseTest(test);
    else if (test) Fail("--test names a test of the stimulus, and there is none");
    if (cycles < 0 && Realtime) cycles = (long)MAX_CYCLE; /* until a signal */
    SelectSignals(signals);
    /* A run in real time lasts until it is stopped: its trace has no bound to check. */
    if (!force && !Realtime) CheckTraceSize(cycles >= 0 ? cycles : lastCycle >= 0 ? lastCycle + 1 : 1);
    if (!PlcPeripheralsOpen(uartIn, uartOut, eeprom)) return STATUS_BAD_INPUT;
    TraceToFile = trace && strcmp(trace, "-") != 0;
    /* In real time the trace is written only when asked for. */
    Trace = TraceToFile ? PlcOpenOutput(PLC_OUTPUT_TRACE, trace) : Realtime && !trace ? NULL : stdout;
    if (TraceToFile && !Trace) {
        fprintf(stderr, "%s: error: cannot write the file\n", trace);
        return STATUS_BAD_INPUT;
    }
    if (Realtime && !StartRealtime(modbusTcp, modbusInputs, modbusReadOnly)) return STATUS_BAD_INPUT;
    signal(SIGFPE, OnArithmeticFault);
    signal(SIGILL, OnArithmeticFault);
    passed = Run(cycles, lastCycle, &ran);
#ifdef PLC_MODBUS
    if (ModbusOn) PlcTcpClose();
#endif
    if (Trace && !CloseTrace()) {
        fprintf(stderr, "%s: error: cannot write the file\n", TraceToFile ? trace : "-");
        return STATUS_BAD_INPUT;
    }
    if (!PlcPeripheralsClose()) return STATUS_BAD_INPUT;
    if (Realtime)
        fprintf(stderr, "%ld scans in real time (%.2f s), %lu overrun%s\n", ran, (double)ran * 0.05,
                Overruns, Overruns == 1 ? "" : "s");
    else if (TraceToFile) printf("%ld cycles simulated (%.2f s)\n", ran, (double)ran * 0.05);
    return passed ? STATUS_OK : STATUS_FAILED;
}
