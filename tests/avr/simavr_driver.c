/* simavr_driver: runs an AVR firmware built around a Varnel ladder.c in simavr, one PLC cycle
   at a time, and writes what its output pins did.

       simavr_driver FIRMWARE.elf [-m MCU] [-f HZ] [--map FILE] [--pin NAME=P:B[:low]]...
                     [--stim FILE] --trace FILE [--cycles N] [--scan FUNCTION]
                     [--uart-out FILE] [--eeprom FILE] [--pwm-trace FILE]

   A scan is found in the firmware itself: it starts when the program counter reaches
   PlcCycle, or the --scan function (the firmware back end's runtime: PlcScan, which takes
   the input image before PlcCycle and writes the output image after it; its address comes
   from the ELF symbol table) and ends when the stack pointer rises above its value at that
   moment, i.e. when the function has returned. Before each scan
   the inputs of that cycle are put on their pins; after it the output pins are read. So the
   trace does not depend on how the firmware times its ticks, and sleep is made to cost no
   time, so a firmware that sleeps between ticks runs at full speed.

   -m and -f give the simavr core and the clock; without them they come from the ELF's
   .mmcu section. The pin map (--map FILE, one NAME=P:B per line, or --pin) names the port
   letter and bit of each input X... and output Y...; ":low" marks an active-low input (a
   pull-up input switched to ground), whose pin is driven low for 1.
   The stimulus is a CSV with the header "cycle,NAME,...": each row gives the input values
   (0 or 1) to set before the scan of that cycle, empty cells change nothing, and an input
   keeps its value until set again (all start at 0). Columns "?NAME" are expectations for
   other tools and ignored here, as are "#" lines.

   The peripherals: a pin-map entry NAME=adc:CHANNEL makes the stimulus column NAME the
   reading (0 to 1023) of that converter channel, put on it as a voltage against AVCC before
   the scan; a column $uart_in holds bytes (0 to 255, or 'c') that the UART receives before
   the scan of their row (they are sent after the scan before it); --uart-out writes every
   byte the firmware's UART sends as "uart: cycle N: BYTE 'c'", N the scan it came from, as
   `varnel sim` writes its transcript; --eeprom FILE loads the EEPROM from FILE (when it
   exists) and writes it back after the run; NAME=pwm:PORT:BIT names the PWM pin, and
   --pwm-trace FILE writes "cycle,duty" with the share of time the pin was high from each
   scan's start to the next's, in percent. The run lasts --cycles N cycles, or up to
   the last stimulus row. The trace is "cycle,Y...", one row per scan from cycle 0, with the
   outputs in pin-map order. simavr prints to standard output itself, so the trace goes to
   a file; this program's own messages go to standard error.

       simavr_driver FIRMWARE.elf --rtu-pty LINK --seconds S [--pin NAME=P:B]... [--map FILE]

   runs the firmware freely in real time (simulated time kept within a millisecond of the
   clock) for S seconds at most (60 at most), with its UART bridged to a pseudo-terminal
   whose slave side LINK names (a symbolic link made for the run and removed after it):
   what a client writes there the UART receives, and what the UART sends the client reads,
   so a Modbus RTU master (mbpoll, pymodbus, varnel monitor --rtu) talks to the firmware.
   The inputs of the pin map are held at 0. */
#define _XOPEN_SOURCE 700 /* posix_openpt, grantpt, unlockpt, ptsname */
#define _DEFAULT_SOURCE  /* cfmakeraw */
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <termios.h>
#include <time.h>

#include <gelf.h>
#include <libelf.h>

#include <avr_adc.h>
#include <avr_eeprom.h>
#include <avr_extint.h>
#include <avr_ioport.h>
#include <avr_uart.h>
#include <sim_avr.h>
#include <sim_elf.h>

#define MAX_PINS 64
#define MAX_LINE 1024
#define UART_COLUMN 1000   /* a stimulus column's index for $uart_in */
#define ANALOG_COLUMN 2000 /* and for analog input k, plus k */

struct Pin {
    char name[64];
    char port;       /* 'A'.. */
    int bit;         /* 0..7 */
    int activeLow;   /* inputs only */
    int isInput;
    int value;       /* inputs: the value to drive */
    avr_irq_t *irq;  /* inputs: the pin's IRQ */
    int warned;      /* outputs: "not an output" already said */
};

static struct Pin pins[MAX_PINS];
static int numPins;

/* The analog inputs: name and channel; the reading to put on it. */
struct Analog {
    char name[64];
    int channel;
    int reading;
    avr_irq_t *irq;
};

static struct Analog analogs[MAX_PINS];
static int numAnalogs;

/* The PWM pin, and its level's history over the run. */
static int pwmPort, pwmBit = -1;
static int pwmLevel;
static avr_cycle_count_t pwmSince, pwmHigh; /* since when the level holds; high time so far */
static avr_t *theAvr;

/* The UART's bytes received (by stimulus row) and sent. */
static long currentCycle;
static FILE *uartOut;

/* One stimulus row: the values to set before the scan of `cycle`, -1 for "no change". */
struct StimRow {
    long cycle;
    int *values;   /* indexed by pin */
    int *readings; /* indexed by analog input */
    int uartByte;  /* a byte to receive, -1 when none */
};

static struct StimRow *stim;
static int numStim;

static void Fail(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    fputs("simavr_driver: ", stderr);
    vfprintf(stderr, fmt, ap);
    fputc('\n', stderr);
    va_end(ap);
    exit(2);
}

static char *Trim(char *s)
{
    while (isspace((unsigned char)*s)) s++;
    char *end = s + strlen(s);
    while (end > s && isspace((unsigned char)end[-1])) *--end = '\0';
    return s;
}

static int FindAnalog(const char *name)
{
    for (int i = 0; i < numAnalogs; i++)
        if (strcmp(analogs[i].name, name) == 0) return i;
    return -1;
}

static int FindPin(const char *name)
{
    for (int i = 0; i < numPins; i++)
        if (strcmp(pins[i].name, name) == 0) return i;
    return -1;
}

/* "NAME=P:B" or "NAME=P:B:low"; `where` names the source for messages. */
static void AddPin(const char *text, const char *where)
{
    char buf[MAX_LINE];
    snprintf(buf, sizeof buf, "%s", text);
    char *eq = strchr(buf, '=');
    if (!eq) Fail("%s: '%s' is not NAME=PORT:BIT", where, text);
    *eq = '\0';
    char *name = Trim(buf), *pinText = Trim(eq + 1);
    int channel;
    char pwmPortLetter;
    if (sscanf(pinText, "adc:%d", &channel) == 1) {
        if (numAnalogs == MAX_PINS || strlen(name) >= sizeof analogs[0].name || channel < 0 || channel > 15)
            Fail("%s: '%s' is no analog input", where, text);
        snprintf(analogs[numAnalogs].name, sizeof analogs[0].name, "%s", name);
        analogs[numAnalogs++].channel = channel;
        return;
    }
    if (sscanf(pinText, "pwm:%c:%d", &pwmPortLetter, &pwmBit) == 2) {
        pwmPort = toupper((unsigned char)pwmPortLetter);
        if (pwmBit < 0 || pwmBit > 7) Fail("%s: '%s' is no pin", where, text);
        return;
    }
    char port, extra[16] = "";
    int bit, n = sscanf(pinText, "%c:%d:%15s", &port, &bit, extra);
    port = (char)toupper((unsigned char)port);
    if (n < 2 || port < 'A' || port > 'L' || bit < 0 || bit > 7 ||
        (n == 3 && strcmp(extra, "low") != 0))
        Fail("%s: '%s' is not NAME=PORT:BIT or NAME=PORT:BIT:low", where, text);
    if (name[0] != 'X' && name[0] != 'Y')
        Fail("%s: '%s' is neither an input X... nor an output Y...", where, name);
    if (n == 3 && name[0] != 'X') Fail("%s: only inputs can be active low", where);
    if (strlen(name) >= sizeof pins[0].name) Fail("%s: name '%s' is too long", where, name);
    if (FindPin(name) >= 0) Fail("%s: '%s' is mapped twice", where, name);
    if (numPins == MAX_PINS) Fail("too many pins");
    struct Pin *p = &pins[numPins++];
    snprintf(p->name, sizeof p->name, "%s", name);
    p->port = port;
    p->bit = bit;
    p->activeLow = n == 3;
    p->isInput = name[0] == 'X';
}

static FILE *OpenOrFail(const char *path, const char *mode)
{
    FILE *f = fopen(path, mode);
    if (!f) Fail("%s: %s", path, strerror(errno));
    return f;
}

static void LoadPinMap(const char *path)
{
    FILE *f = OpenOrFail(path, "r");
    char line[MAX_LINE], where[MAX_LINE + 32];
    for (int n = 1; fgets(line, sizeof line, f); n++) {
        char *s = Trim(line);
        if (*s == '\0' || *s == '#') continue;
        snprintf(where, sizeof where, "%s:%d", path, n);
        AddPin(s, where);
    }
    fclose(f);
}

/* Splits a CSV line in place at the commas; returns the number of cells. */
static int SplitCells(char *line, char **cells, int max)
{
    int n = 0;
    for (char *s = line;;) {
        char *comma = strchr(s, ',');
        if (comma) *comma = '\0';
        if (n < max) cells[n++] = Trim(s);
        if (!comma) return n;
        s = comma + 1;
    }
}

static void LoadStimulus(const char *path)
{
    FILE *f = OpenOrFail(path, "r");
    char line[MAX_LINE];
    char *cells[MAX_PINS * 2 + 1];
    int column[MAX_PINS * 2 + 1]; /* pin of each column, -1 when ignored */
    int numColumns = 0, capacity = 0;
    for (int n = 1; fgets(line, sizeof line, f); n++) {
        char *s = Trim(line);
        if (*s == '\0' || *s == '#') continue;
        int count = SplitCells(s, cells, MAX_PINS * 2 + 1);
        if (numColumns == 0) {
            if (strcmp(cells[0], "cycle") != 0)
                Fail("%s:%d: the header must start with 'cycle'", path, n);
            for (int c = 1; c < count; c++) {
                column[c] = -1;
                if (cells[c][0] == '?') continue;
                if (strcmp(cells[c], "$uart_in") == 0) {
                    column[c] = UART_COLUMN;
                    continue;
                }
                if (FindAnalog(cells[c]) >= 0) {
                    column[c] = ANALOG_COLUMN + FindAnalog(cells[c]);
                    continue;
                }
                column[c] = FindPin(cells[c]);
                if (column[c] < 0 || !pins[column[c]].isInput)
                    Fail("%s:%d: column '%s' is not an input of the pin map", path, n, cells[c]);
            }
            numColumns = count;
            continue;
        }
        char *end;
        long cycle = strtol(cells[0], &end, 10);
        if (*cells[0] == '\0' || *end != '\0' || cycle < 0)
            Fail("%s:%d: '%s' is not a cycle number", path, n, cells[0]);
        if (numStim > 0 && cycle <= stim[numStim - 1].cycle)
            Fail("%s:%d: cycle %ld does not come after cycle %ld", path, n, cycle,
                 stim[numStim - 1].cycle);
        if (count > numColumns) Fail("%s:%d: more cells than the header has", path, n);
        if (numStim == capacity) {
            capacity = capacity ? 2 * capacity : 64;
            stim = realloc(stim, (size_t)capacity * sizeof *stim);
            if (!stim) Fail("out of memory");
        }
        struct StimRow *row = &stim[numStim++];
        row->cycle = cycle;
        row->values = malloc((size_t)(numPins ? numPins : 1) * sizeof *row->values);
        row->readings = malloc((size_t)(numAnalogs ? numAnalogs : 1) * sizeof *row->readings);
        if (!row->values || !row->readings) Fail("out of memory");
        for (int i = 0; i < numPins; i++) row->values[i] = -1;
        for (int i = 0; i < numAnalogs; i++) row->readings[i] = -1;
        row->uartByte = -1;
        for (int c = 1; c < count; c++) {
            if (column[c] < 0 || cells[c][0] == '\0') continue;
            if (column[c] == UART_COLUMN) {
                row->uartByte = cells[c][0] == '\'' ? (unsigned char)cells[c][1] : (int)strtol(cells[c], NULL, 10);
                continue;
            }
            if (column[c] >= ANALOG_COLUMN) {
                row->readings[column[c] - ANALOG_COLUMN] = (int)strtol(cells[c], NULL, 10);
                continue;
            }
            if (strcmp(cells[c], "0") != 0 && strcmp(cells[c], "1") != 0)
                Fail("%s:%d: '%s' is not 0 or 1", path, n, cells[c]);
            row->values[column[c]] = cells[c][0] - '0';
        }
    }
    if (numColumns == 0) Fail("%s: no header line", path);
    fclose(f);
}

/* The byte address of a function in the ELF's symbol table, or -1. */
static long FunctionAddress(const char *path, const char *function)
{
    if (elf_version(EV_CURRENT) == EV_NONE) Fail("libelf is too old");
    int fd = open(path, O_RDONLY);
    if (fd < 0) Fail("%s: %s", path, strerror(errno));
    Elf *elf = elf_begin(fd, ELF_C_READ, NULL);
    if (!elf) Fail("%s: %s", path, elf_errmsg(-1));
    long address = -1;
    for (Elf_Scn *scn = NULL; address < 0 && (scn = elf_nextscn(elf, scn)) != NULL;) {
        GElf_Shdr shdr;
        if (!gelf_getshdr(scn, &shdr) || shdr.sh_type != SHT_SYMTAB) continue;
        Elf_Data *data = elf_getdata(scn, NULL);
        size_t count = shdr.sh_entsize ? shdr.sh_size / shdr.sh_entsize : 0;
        for (size_t i = 0; data && i < count; i++) {
            GElf_Sym sym;
            if (!gelf_getsym(data, (int)i, &sym) || GELF_ST_TYPE(sym.st_info) != STT_FUNC)
                continue;
            const char *name = elf_strptr(elf, shdr.sh_link, sym.st_name);
            if (name && strcmp(name, function) == 0) {
                address = (long)sym.st_value;
                break;
            }
        }
    }
    elf_end(elf);
    close(fd);
    return address;
}

/* Sleeping costs no wall-clock time: simavr still moves its clock to the next timer event. */
static void NoSleep(avr_t *avr, avr_cycle_count_t howLong)
{
    (void)avr;
    (void)howLong;
}

static uint16_t StackPointer(const avr_t *avr)
{
    return (uint16_t)(avr->data[R_SPL] | (avr->data[R_SPH] << 8));
}

/* Runs one instruction (or one sleep); fails if the firmware has stopped. */
static void Step(avr_t *avr)
{
    int state = avr_run(avr);
    if (state == cpu_Done || state == cpu_Crashed)
        Fail("the firmware stopped (%s) at pc 0x%04x",
             state == cpu_Done ? "sleeping with interrupts off, or exited" : "crashed",
             (unsigned)avr->pc);
}

/* The level an output drives (0 when it is not an output); says once if a pin's direction
   is not the one the pin map gives it. */
static int PinLevel(avr_t *avr, struct Pin *p)
{
    avr_ioport_state_t state;
    if (avr_ioctl(avr, AVR_IOCTL_IOPORT_GETSTATE(p->port), &state) != 0)
        Fail("%s: this core has no port %c", p->name, p->port);
    int isOutput = (state.ddr & (1u << p->bit)) != 0;
    if (isOutput == p->isInput && !p->warned) {
        fprintf(stderr, "simavr_driver: %s: P%c%d is %sset as an output\n", p->name, p->port,
                p->bit, isOutput ? "" : "not ");
        p->warned = 1;
    }
    return isOutput && (state.port & (1u << p->bit)) != 0;
}

/* The PWM pin's level changes. The duty of a stretch of time is measured over the whole
   periods in it, from its second rising edge to its last: a part of a period at either end
   would weigh a period's share of the stretch, and the period in which the scan runs is
   skipped, as simavr's Timer2 may restart a period when the scan touches its registers
   (the chip's buffers the compare value to the next period). */
static avr_cycle_count_t pwmFirstRise, pwmLastRise, pwmHighAtLastRise;
static int pwmRises;

static void PwmChanged(struct avr_irq_t *irq, uint32_t value, void *param)
{
    (void)irq;
    (void)param;
    int level = value != 0;
    if (level == pwmLevel) return;
    avr_cycle_count_t now = theAvr->cycle;
    if (pwmLevel && pwmFirstRise) pwmHigh += now - pwmSince;
    if (level && ++pwmRises >= 2) {
        if (!pwmFirstRise) {
            pwmFirstRise = now;
            pwmHigh = 0;
        }
        pwmLastRise = now;
        pwmHighAtLastRise = pwmHigh;
    }
    pwmSince = now;
    pwmLevel = level;
}

/* The duty in percent since the last call: over its whole periods, or the level that held
   throughout. */
static double TakePwmDuty(void)
{
    double duty = pwmLevel ? 100.0 : 0.0;
    if (pwmFirstRise && pwmLastRise > pwmFirstRise)
        duty = 100.0 * (double)pwmHighAtLastRise / (double)(pwmLastRise - pwmFirstRise);
    pwmFirstRise = pwmLastRise = pwmHigh = pwmHighAtLastRise = 0;
    pwmRises = 0;
    pwmSince = theAvr->cycle;
    return duty;
}

static void UartSent(struct avr_irq_t *irq, uint32_t value, void *param)
{
    (void)irq;
    (void)param;
    int b = (int)(value & 0xFF);
    if (!uartOut) return;
    fprintf(uartOut, "uart: cycle %ld: %d", currentCycle, b);
    if (b >= ' ' && b <= '~') fprintf(uartOut, " '%c'", b);
    fputc('\n', uartOut);
}

/* A reading of 0..1023 as the voltage that gives it against AVCC, in millivolts: simavr
   converts a voltage to mV * 1023 / AVCC, cut to a whole number, so the voltage is the
   smallest whole millivolt that reaches the reading. */
static uint32_t ReadingMillivolts(const avr_t *avr, int reading)
{
    return (uint32_t)(((unsigned long)reading * avr->avcc + 1022) / 1023);
}

static void LoadEeprom(avr_t *avr, const char *path)
{
    FILE *f = fopen(path, "rb");
    if (!f) return; /* a new chip's EEPROM: all 0xFF */
    static uint8_t bytes[65536];
    size_t n = fread(bytes, 1, sizeof bytes, f);
    fclose(f);
    avr_eeprom_desc_t d = {bytes, 0, (uint32_t)n};
    if (n) avr_ioctl(avr, AVR_IOCTL_EEPROM_SET, &d); /* simavr 1.6 answers -1 even when it took them */
}

/* The whole EEPROM. simavr 1.6 answers AVR_IOCTL_EEPROM_GET with where the bytes are (and
   -1 all the same) when the range fits the EEPROM, and leaves the pointer alone when it does
   not, so the sizes of the AVR EEPROMs are tried from the largest down. */
static void SaveEeprom(avr_t *avr, const char *path)
{
    avr_eeprom_desc_t d = {NULL, 0, 4096};
    for (; d.size >= 64 && !d.ee; d.size /= 2) avr_ioctl(avr, AVR_IOCTL_EEPROM_GET, &d);
    if (!d.ee) Fail("%s: this core has no EEPROM", path);
    d.size *= 2; /* the loop halved it once more */
    FILE *f = OpenOrFail(path, "wb");
    if (fwrite(d.ee, 1, d.size, f) != d.size || fclose(f) != 0) Fail("%s: %s", path, strerror(errno));
}

/* ---- The real-time RTU bridge ---------------------------------------------------------- */

static int ptyMaster = -1;

static void UartToPty(struct avr_irq_t *irq, uint32_t value, void *param)
{
    unsigned char b = (unsigned char)value;
    (void)irq;
    (void)param;
    if (write(ptyMaster, &b, 1) != 1) { /* a client that has gone loses the byte */
    }
}

static double Now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

/* The free run of --rtu-pty: simavr's UART, with input flow that paces its receiver, and a
   pty whose master this end reads and writes. */
static int RunRtuBridge(avr_t *avr, const char *mmcu, uint32_t frequency, const char *link, double seconds)
{
    avr_irq_t *uartIn = avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT);
    avr_irq_t *uartSend = avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT);
    uint32_t flags = 0;
    double start;
    avr_cycle_count_t nextByte = 0, cyclesPerByte;
    unsigned char queue[4096];
    int queued = 0, taken = 0;
    char *slave;
    long in = 0;
    if (!uartIn || !uartSend) Fail("core '%s' has no UART", mmcu);
    avr_ioctl(avr, AVR_IOCTL_UART_GET_FLAGS('0'), &flags);
    flags &= ~(uint32_t)AVR_UART_FLAG_STDIO;
    avr_ioctl(avr, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
    avr_irq_register_notify(uartSend, UartToPty, NULL);
    ptyMaster = posix_openpt(O_RDWR | O_NOCTTY);
    if (ptyMaster < 0 || grantpt(ptyMaster) != 0 || unlockpt(ptyMaster) != 0 || !(slave = ptsname(ptyMaster)))
        Fail("cannot make a pseudo-terminal: %s", strerror(errno));
    fcntl(ptyMaster, F_SETFL, O_NONBLOCK);
    /* The line is raw from the start: a master that restores the settings it found when it
       closes (libmodbus does) would otherwise leave echo on, and the firmware would hear
       its own answers. The side kept open here also keeps the master readable between
       clients. */
    {
        struct termios raw;
        int keep = open(slave, O_RDWR | O_NOCTTY);
        if (keep < 0 || tcgetattr(keep, &raw) != 0) Fail("%s: %s", slave, strerror(errno));
        cfmakeraw(&raw);
        cfsetispeed(&raw, B9600);
        cfsetospeed(&raw, B9600);
        if (tcsetattr(keep, TCSANOW, &raw) != 0) Fail("%s: %s", slave, strerror(errno));
    }
    unlink(link);
    if (symlink(slave, link) != 0) Fail("%s: %s", link, strerror(errno));
    if (seconds > 60) seconds = 60;
    /* The bytes a client writes are queued here and go on to the USART a character time
       (10 bits at 9600 baud, the slowest the tests use) apart in simulated time, as a line
       would carry them: so a frame's bytes keep their spacing even when this process is
       held up, and only a client's own pause makes a silence. */
    cyclesPerByte = (avr_cycle_count_t)(10.0 * frequency / 9600.0);
    start = Now();
    while (Now() - start < seconds) {
        avr_cycle_count_t target = (avr_cycle_count_t)((Now() - start) * (double)frequency);
        ssize_t n = queued < (int)sizeof queue ? read(ptyMaster, queue + queued, sizeof queue - (size_t)queued) : 0;
        if (n > 0) queued += (int)n;
        if (queued > taken && avr->cycle >= nextByte) nextByte = avr->cycle;
        while (avr->cycle < target) {
            Step(avr);
            if (queued > taken && avr->cycle >= nextByte) {
                avr_raise_irq(uartIn, queue[taken++]);
                in++;
                nextByte = avr->cycle + cyclesPerByte;
            }
        }
        if (taken == queued) taken = queued = 0;
        if (n <= 0) {
            struct timespec pause = {0, 200000};
            nanosleep(&pause, NULL);
        }
    }
    unlink(link);
    close(ptyMaster);
    fprintf(stderr, "simavr_driver: %s at %lu Hz: %.1f s over %s (%.2f s simulated), %ld bytes received\n", mmcu,
            (unsigned long)frequency, seconds, link, (double)avr->cycle / frequency, in);
    avr_terminate(avr);
    return 0;
}

static void Usage(void)
{
    fputs("usage: simavr_driver FIRMWARE.elf [-m MCU] [-f HZ] [--map FILE] "
          "[--pin NAME=P:B[:low]]... [--stim FILE] --trace FILE [--cycles N] [--scan FUNCTION] "
          "[--uart-out FILE] [--eeprom FILE] [--pwm-trace FILE]\n"
          "       simavr_driver FIRMWARE.elf --rtu-pty LINK --seconds S\n",
          stderr);
    exit(2);
}

int main(int argc, char **argv)
{
    const char *elfPath = NULL, *mcu = NULL, *stimPath = NULL, *tracePath = NULL;
    const char *scanName = "PlcCycle", *uartPath = NULL, *eepromPath = NULL, *pwmPath = NULL;
    const char *rtuLink = NULL;
    double seconds = 0;
    unsigned long freq = 0;
    long cycles = -1;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        int hasValue = i + 1 < argc;
        if ((!strcmp(a, "-m") || !strcmp(a, "--mcu")) && hasValue) mcu = argv[++i];
        else if ((!strcmp(a, "-f") || !strcmp(a, "--freq")) && hasValue)
            freq = strtoul(argv[++i], NULL, 10);
        else if (!strcmp(a, "--map") && hasValue) LoadPinMap(argv[++i]);
        else if (!strcmp(a, "--pin") && hasValue) {
            AddPin(argv[i + 1], "--pin");
            i++;
        } else if (!strcmp(a, "--stim") && hasValue) stimPath = argv[++i];
        else if (!strcmp(a, "--trace") && hasValue) tracePath = argv[++i];
        else if (!strcmp(a, "--cycles") && hasValue) cycles = strtol(argv[++i], NULL, 10);
        else if (!strcmp(a, "--scan") && hasValue) scanName = argv[++i];
        else if (!strcmp(a, "--uart-out") && hasValue) uartPath = argv[++i];
        else if (!strcmp(a, "--eeprom") && hasValue) eepromPath = argv[++i];
        else if (!strcmp(a, "--pwm-trace") && hasValue) pwmPath = argv[++i];
        else if (!strcmp(a, "--rtu-pty") && hasValue) rtuLink = argv[++i];
        else if (!strcmp(a, "--seconds") && hasValue) seconds = strtod(argv[++i], NULL);
        else if (a[0] != '-' && !elfPath) elfPath = a;
        else Usage();
    }
    if (!elfPath || (!tracePath && !rtuLink) || (rtuLink && seconds <= 0)) Usage();
    if (stimPath) LoadStimulus(stimPath);
    if (rtuLink && cycles < 0) cycles = 1;
    if (cycles < 0) cycles = numStim ? stim[numStim - 1].cycle + 1 : 0;
    if (cycles == 0) Fail("nothing to run: give --cycles or a stimulus with rows");

    long plcCycle = FunctionAddress(elfPath, scanName);
    if (plcCycle < 0) Fail("%s: no function %s in the symbol table", elfPath, scanName);

    static elf_firmware_t fw;
    if (elf_read_firmware(elfPath, &fw) != 0) Fail("%s: simavr cannot read it", elfPath);
    if (mcu) snprintf(fw.mmcu, sizeof fw.mmcu, "%s", mcu);
    if (freq) fw.frequency = (uint32_t)freq;
    if (!fw.mmcu[0]) Fail("%s: no .mmcu section names the core: give -m", elfPath);
    avr_t *avr = avr_make_mcu_by_name(fw.mmcu);
    if (!avr) Fail("simavr has no core '%s'", fw.mmcu);
    if (!fw.frequency) Fail("%s: no .mmcu section gives the clock: give -f", elfPath);
    avr_init(avr);
    avr_load_firmware(avr, &fw);
    avr->sleep = NoSleep;
    /* While an INTn pin is held low, simavr re-checks it every two cycles to model the
       level-triggered mode, even with the interrupt off; a sleeping firmware then sleeps in
       two-cycle steps, and a low input on INT0 makes a 50 ms scan take 400000 steps instead
       of about 120. The runtime uses no external interrupts: let them act on edges only. */
    for (int i = 0; i < EXTINT_COUNT; i++) avr_extint_set_strict_lvl_trig(avr, (uint8_t)i, 0);
    theAvr = avr;
    avr->avcc = avr->aref = avr->vcc = 5000;
    if (rtuLink) return RunRtuBridge(avr, fw.mmcu, fw.frequency, rtuLink, seconds);
    for (int i = 0; i < numAnalogs; i++) {
        analogs[i].irq = avr_io_getirq(avr, AVR_IOCTL_ADC_GETIRQ, ADC_IRQ_ADC0 + analogs[i].channel);
        if (!analogs[i].irq) Fail("%s: core '%s' has no ADC%d", analogs[i].name, fw.mmcu, analogs[i].channel);
    }
    avr_irq_t *uartIn = avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT);
    avr_irq_t *uartSend = avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT);
    if (uartSend) {
        uint32_t flags = 0;
        avr_ioctl(avr, AVR_IOCTL_UART_GET_FLAGS('0'), &flags);
        flags &= ~(uint32_t)AVR_UART_FLAG_STDIO;
        avr_ioctl(avr, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
        avr_irq_register_notify(uartSend, UartSent, NULL);
    }
    if (uartPath) uartOut = OpenOrFail(uartPath, "w");
    if (eepromPath) LoadEeprom(avr, eepromPath);
    FILE *pwmTrace = NULL;
    if (pwmPath) {
        if (pwmBit < 0) Fail("--pwm-trace: the pin map names no PWM pin");
        avr_irq_t *pin = avr_io_getirq(avr, AVR_IOCTL_IOPORT_GETIRQ(pwmPort), pwmBit);
        if (!pin) Fail("core '%s' has no pin P%c%d", fw.mmcu, pwmPort, pwmBit);
        avr_irq_register_notify(pin, PwmChanged, NULL);
        pwmTrace = OpenOrFail(pwmPath, "w");
        fputs("cycle,duty\n", pwmTrace);
    }
    /* The bytes of a row are sent once the scan before it is over (row 0's at the start). */
    int nextUart = 0;
#define SEND_UART_BYTES(upTo)                                                              \
    for (; nextUart < numStim && stim[nextUart].cycle <= (upTo); nextUart++)               \
        if (stim[nextUart].uartByte >= 0) {                                                \
            if (!uartIn) Fail("core '%s' has no UART for the stimulus's $uart_in", fw.mmcu); \
            avr_raise_irq(uartIn, (uint32_t)stim[nextUart].uartByte);                      \
        }
    SEND_UART_BYTES(0)

    for (int i = 0; i < numPins; i++) {
        struct Pin *p = &pins[i];
        if (!p->isInput) continue;
        p->irq = avr_io_getirq(avr, AVR_IOCTL_IOPORT_GETIRQ(p->port), p->bit);
        if (!p->irq) Fail("%s: core '%s' has no pin P%c%d", p->name, fw.mmcu, p->port, p->bit);
    }

    FILE *trace = OpenOrFail(tracePath, "w");
    fputs("cycle", trace);
    for (int i = 0; i < numPins; i++)
        if (!pins[i].isInput) fprintf(trace, ",%s", pins[i].name);
    fputc('\n', trace);

    /* Simulated-time limits: 10 s for the next scan to start, 1 s for one to finish. */
    const avr_cycle_count_t waitLimit = 10ull * fw.frequency, scanLimit = fw.frequency;
    avr_cycle_count_t firstStart = 0, lastStart = 0, minPeriod = ~0ull, maxPeriod = 0;
    avr_cycle_count_t longestScan = 0, allScans = 0;
    int next = 0; /* next stimulus row */
    for (long cycle = 0; cycle < cycles; cycle++) {
        avr_cycle_count_t deadline = avr->cycle + waitLimit;
        while (avr->pc != (avr_flashaddr_t)plcCycle) {
            Step(avr);
            if (avr->cycle > deadline) Fail("cycle %ld: %s was not called", cycle, scanName);
        }
        avr_cycle_count_t start = avr->cycle;
        if (pwmTrace) {
            double duty = TakePwmDuty();
            if (cycle > 0) fprintf(pwmTrace, "%ld,%.3f\n", cycle - 1, duty);
        }
        currentCycle = cycle;
        if (cycle == 0) firstStart = start;
        else {
            avr_cycle_count_t period = start - lastStart;
            if (period < minPeriod) minPeriod = period;
            if (period > maxPeriod) maxPeriod = period;
        }
        lastStart = start;

        for (; next < numStim && stim[next].cycle <= cycle; next++) {
            for (int i = 0; i < numPins; i++)
                if (stim[next].values[i] >= 0) pins[i].value = stim[next].values[i];
            for (int i = 0; i < numAnalogs; i++)
                if (stim[next].readings[i] >= 0) analogs[i].reading = stim[next].readings[i];
        }
        for (int i = 0; i < numPins; i++)
            if (pins[i].isInput) avr_raise_irq(pins[i].irq, pins[i].value ^ pins[i].activeLow);
        for (int i = 0; i < numAnalogs; i++)
            avr_raise_irq(analogs[i].irq, ReadingMillivolts(avr, analogs[i].reading));

        uint16_t sp = StackPointer(avr);
        while (StackPointer(avr) <= sp) {
            Step(avr);
            if (avr->cycle - start > scanLimit) Fail("cycle %ld: %s did not return", cycle, scanName);
        }
        SEND_UART_BYTES(cycle + 1)
        if (avr->cycle - start > longestScan) longestScan = avr->cycle - start;
        allScans += avr->cycle - start;

        fprintf(trace, "%ld", cycle);
        for (int i = 0; i < numPins; i++) {
            int level = PinLevel(avr, &pins[i]);
            if (!pins[i].isInput) fprintf(trace, ",%d", level);
        }
        fputc('\n', trace);
    }
    if (fclose(trace) != 0) Fail("%s: %s", tracePath, strerror(errno));
    /* The last scan's byte and PWM period: until the next tick. */
    {
        avr_cycle_count_t end = lastStart + (cycles > 1 ? (lastStart - firstStart) / (avr_cycle_count_t)(cycles - 1)
                                                         : fw.frequency / 20);
        while (avr->cycle < end && avr->pc != (avr_flashaddr_t)plcCycle) Step(avr);
        if (pwmTrace) {
            fprintf(pwmTrace, "%ld,%.3f\n", cycles - 1, TakePwmDuty());
            if (fclose(pwmTrace) != 0) Fail("%s: %s", pwmPath, strerror(errno));
        }
    }
    if (uartOut && fclose(uartOut) != 0) Fail("%s: %s", uartPath, strerror(errno));
    if (eepromPath) SaveEeprom(avr, eepromPath);

    fprintf(stderr, "simavr_driver: %s on %s at %lu Hz: %ld cycles, first scan at %.3f ms",
            elfPath, fw.mmcu, (unsigned long)fw.frequency, cycles,
            1e3 * (double)firstStart / fw.frequency);
    if (cycles > 1) {
        double mean = (double)(lastStart - firstStart) / (double)(cycles - 1);
        fprintf(stderr, ", scan period %llu..%llu CPU cycles, mean %.6f ms",
                (unsigned long long)minPeriod, (unsigned long long)maxPeriod,
                1e3 * mean / fw.frequency);
    }
    fprintf(stderr, ", longest scan %llu CPU cycles, mean scan %.2f CPU cycles\n", (unsigned long long)longestScan,
            (double)allScans / (double)cycles);
    avr_terminate(avr);
    return 0;
}
