// gpsim_driver: runs a PIC firmware that `varnel kit --pic` wrote in gpsim (its library,
// Debian gpsim-dev), one PLC cycle at a time, and writes what its output pins did.
//
//     gpsim_driver FIRMWARE.cod --map pins.map [--stim FILE] --trace FILE [--cycles N]
//                  [--clock HZ] [--baud N] [--uart-out FILE] [--eeprom FILE] [--pwm-trace FILE]
//                  [--expect-resets]
//
// A scan is found in the firmware itself: it starts at the label PlcScan (the runtime takes
// the input image there, before PlcCycle) and ends at PlcScanDone, where PlcScan returns
// after the output image. Before each scan the inputs of that cycle are put on their pins (a
// voltage through a node, as a switch would); after it the output pins are read. The time
// between scans runs as on the chip, so the tick is the firmware's own, and its period is
// reported.
//
// The pin map is the kit's: NAME=P:B for each input X... and output Y... (":low": an
// active-low input, whose pin is driven low for 1), NAME=adc:CHANNEL:P:B for an analog input
// (its stimulus column is the reading, 0 to 1023, put on the pin as that share of 5 V) and
// NAME=pwm:P:B for the PWM pin. The stimulus is a CSV, "cycle,NAME,...": each row gives
// the values to set before the scan of that cycle; empty cells change nothing; "?NAME"
// columns and "#" lines are for other tools. A column $uart_in holds bytes (0 to 255, or
// 'c') that arrive on the RX pin, at --baud from a --clock crystal, between the scan before
// their row and the scan of it. --uart-out writes each byte the firmware hands to the
// USART's TXREG as "uart: cycle N: BYTE 'c'", N the scan it came from, as `varnel sim`
// writes its transcript. --eeprom FILE loads the data EEPROM from FILE (all 0xFF when it is
// not there) and writes it back after the run. --pwm-trace writes "cycle,duty", the share of
// time the PWM pin was high from each scan's start to the next, in percent, sampled once an
// instruction. The run lasts --cycles N, or to the last stimulus row. A reset (the program at
// address 0 again: the watchdog's) fails the run, unless --expect-resets: then the report
// counts them and gives the instruction cycle of the first.
#include <gpsim/breakpoints.h>
#include <gpsim/eeprom.h>
#include <gpsim/gpsim_time.h>
#include <gpsim/interface.h>
#include <gpsim/pic-instructions.h>
#include <gpsim/pic-processor.h>
#include <gpsim/processor.h>
#include <gpsim/sim_context.h>
#include <gpsim/stimuli.h>
#include <gpsim/symbol.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

[[noreturn]] void Fail(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    fputs("gpsim_driver: ", stderr);
    vfprintf(stderr, fmt, ap);
    fputc('\n', stderr);
    va_end(ap);
    exit(2);
}

std::string Trim(const std::string &s) {
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::vector<std::string> Split(const std::string &line, char sep) {
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, sep)) cells.push_back(Trim(cell));
    if (!line.empty() && line.back() == sep) cells.push_back("");
    return cells;
}

// A pin the driver drives or reads, through a node of its own.
struct Pin {
    std::string name;
    char port = 0;
    int bit = 0;
    bool input = false, activeLow = false, analog = false;
    int value = 0;  // inputs: the level; analog: the reading
    IOPIN *pin = nullptr;
    stimulus *source = nullptr;
    Stimulus_Node *node = nullptr;
};

std::vector<Pin> pins;
Pin pwm;
bool hasPwm = false;

Pin ParsePin(const std::string &text, const std::string &where) {
    size_t eq = text.find('=');
    if (eq == std::string::npos) Fail("%s: '%s' is not NAME=PORT:BIT", where.c_str(), text.c_str());
    Pin p;
    p.name = Trim(text.substr(0, eq));
    std::vector<std::string> f = Split(Trim(text.substr(eq + 1)), ':');
    size_t at = 0;
    if (!f.empty() && f[0] == "adc") {
        p.analog = p.input = true;
        at = 2;
    } else if (!f.empty() && f[0] == "pwm") {
        at = 1;
    } else {
        p.input = p.name[0] == 'X';
    }
    if (f.size() < at + 2 || f[at].size() != 1 || f[at + 1].size() != 1 || !isdigit((unsigned char)f[at + 1][0]))
        Fail("%s: '%s' is not NAME=PORT:BIT", where.c_str(), text.c_str());
    p.port = char(tolower((unsigned char)f[at][0]));
    p.bit = f[at + 1][0] - '0';
    p.activeLow = f.size() > at + 2 && f[at + 2] == "low";
    if (!p.analog && f[0] != "pwm" && p.name[0] != 'X' && p.name[0] != 'Y')
        Fail("%s: '%s' is neither an input X... nor an output Y...", where.c_str(), p.name.c_str());
    return p;
}

void LoadPinMap(const std::string &path) {
    std::ifstream in(path);
    if (!in) Fail("%s: %s", path.c_str(), strerror(errno));
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        n++;
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        Pin p = ParsePin(line, path + ":" + std::to_string(n));
        if (line.find("=pwm:") != std::string::npos) {
            pwm = p;
            hasPwm = true;
        } else {
            pins.push_back(p);
        }
    }
}

// One stimulus row: by pin, the value to set, -1 for none; a byte for the receiver or -1.
struct StimRow {
    long cycle;
    std::vector<int> values;
    int uartByte = -1;
};
std::vector<StimRow> stim;

void LoadStimulus(const std::string &path) {
    std::ifstream in(path);
    if (!in) Fail("%s: %s", path.c_str(), strerror(errno));
    std::vector<int> column;  // by cell: pin index, -1 ignored, -2 $uart_in
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        n++;
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cells = Split(line, ',');
        if (column.empty()) {
            if (cells[0] != "cycle") Fail("%s:%d: the header must start with 'cycle'", path.c_str(), n);
            column.push_back(-1);
            for (size_t c = 1; c < cells.size(); c++) {
                int index = cells[c] == "$uart_in" ? -2 : -1;
                for (size_t i = 0; i < pins.size(); i++)
                    if (pins[i].name == cells[c] && pins[i].input) index = int(i);
                if (index == -1 && cells[c][0] != '?' && cells[c][0] != 'Y')
                    fprintf(stderr, "gpsim_driver: %s: column '%s' is no input of the pin map; ignored\n", path.c_str(),
                            cells[c].c_str());
                column.push_back(index);
            }
            continue;
        }
        StimRow row;
        char *end;
        row.cycle = strtol(cells[0].c_str(), &end, 10);
        if (cells[0].empty() || *end || row.cycle < 0) Fail("%s:%d: '%s' is not a cycle number", path.c_str(), n, cells[0].c_str());
        if (!stim.empty() && row.cycle <= stim.back().cycle) Fail("%s:%d: cycle %ld does not come after the last", path.c_str(), n, row.cycle);
        row.values.assign(pins.size(), -1);
        for (size_t c = 1; c < cells.size() && c < column.size(); c++) {
            if (cells[c].empty() || column[c] == -1) continue;
            if (column[c] == -2) {
                row.uartByte = cells[c][0] == '\'' ? (unsigned char)cells[c][1] : int(strtol(cells[c].c_str(), nullptr, 10));
                continue;
            }
            row.values[size_t(column[c])] = int(strtol(cells[c].c_str(), nullptr, 10));
        }
        stim.push_back(row);
    }
}

// The instruction address of a label of the program, from gpsim's symbol table.
unsigned LabelAddress(const char *label) {
    gpsimObject *symbol = globalSymbolTable().find(label);
    instruction *at = dynamic_cast<instruction *>(symbol);
    if (!at) Fail("the firmware has no label %s", label);
    return at->getAddress();
}

IOPIN *PinOf(Processor *cpu, char port, int bit) {
    std::string name = std::string("port") + port + std::to_string(bit);
    for (int i = 1; i <= cpu->get_pin_count(); i++) {
        IOPIN *p = cpu->get_pin(unsigned(i));
        if (p && p->name() == name) return p;
    }
    Fail("the chip has no pin R%c%d", toupper((unsigned char)port), bit);
}

void Attach(Pin &p, int index) {
    std::string id = std::to_string(index);
    p.node = new Stimulus_Node(("driver_node" + id).c_str());
    p.source = new stimulus(("driver_source" + id).c_str(), 0.0, 100.0);
    p.node->attach_stimulus(p.source);
    p.node->attach_stimulus(p.pin);
}

void Drive(Pin &p) {
    double volts = p.analog ? 5.0 * p.value / 1023.0 : (p.value ^ p.activeLow) ? 5.0 : 0.0;
    p.source->set_Vth(volts);
    p.node->update();
}

Processor *cpu;
constexpr unsigned TXREG_ADDRESS = 0x19;  // on all seven chips

// Whether the program halted right after writing TXREG: a movwf to 0x19 in bank 0 (the
// simulator halts for other reasons too, and SPBRG shares the address in bank 1).
bool TxregWritten() {
    unsigned pc = cpu->pc->get_value();
    unsigned status = cpu->rma[0x03].get_value();
    return pc > 0 && cpu->pma->get_opcode(pc - 1) == (0x0080 | TXREG_ADDRESS) && (status & 0x60) == 0;
}

// The byte the write breakpoint on TXREG halted after, in the transcript's form.
void WriteByte(FILE *out, long cycle) {
    if (!out) return;
    unsigned byte = cpu->rma[TXREG_ADDRESS].get_value() & 0xFF;
    fprintf(out, "uart: cycle %ld: %u", cycle, byte);
    if (byte >= ' ' && byte <= '~') fprintf(out, " '%c'", byte);
    fputc('\n', out);
}

constexpr unsigned TMR1L_ADDRESS = 0x0E, TMR1H_ADDRESS = 0x0F, T1CON_ADDRESS = 0x10, PIR1_ADDRESS = 0x0C;
bool flagTimer1 = false;

unsigned Timer1Count() {
    return cpu->rma[TMR1H_ADDRESS].get_value() << 8 | cpu->rma[TMR1L_ADDRESS].get_value();
}

// Timer1 overflowed in the instruction just run when, running, it went from its last counts
// to its first (a program's own write that wraps it does not count, as on the chip).
void FlagTimer1Overflow(unsigned before) {
    unsigned after = Timer1Count();
    if ((cpu->rma[T1CON_ADDRESS].get_value() & 1) && before >= 0xFFF8 && after < 8)
        cpu->rma[PIR1_ADDRESS].put_value(cpu->rma[PIR1_ADDRESS].get_value() | 1);
}

// Runs until a breakpoint halts the program or the cycle counter reaches limit.
void RunTo(guint64 limit) {
    unsigned stop = get_bp().set_cycle_break(cpu, limit);
    cpu->run(false);
    get_bp().clear(stop);
}

}  // namespace

int main(int argc, char **argv) {
    std::string cod, mapPath, stimPath, tracePath, uartPath, eepromPath, pwmPath;
    long cycles = -1, clock = 4000000, baud = 9600;
    bool expectResets = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Fail("%s needs a value", a.c_str());
            return argv[++i];
        };
        if (a == "--map") mapPath = value();
        else if (a == "--stim") stimPath = value();
        else if (a == "--trace") tracePath = value();
        else if (a == "--cycles") cycles = strtol(value().c_str(), nullptr, 10);
        else if (a == "--clock") clock = strtol(value().c_str(), nullptr, 10);
        else if (a == "--baud") baud = strtol(value().c_str(), nullptr, 10);
        else if (a == "--uart-out") uartPath = value();
        else if (a == "--eeprom") eepromPath = value();
        else if (a == "--pwm-trace") pwmPath = value();
        else if (a == "--expect-resets") expectResets = true;
        else if (a == "--help" || a == "-h") {
            puts("usage: gpsim_driver FIRMWARE.cod --map pins.map [--stim FILE] --trace FILE [--cycles N]\n"
                 "                    [--clock HZ] [--baud N] [--uart-out FILE] [--eeprom FILE] [--pwm-trace FILE]\n"
                 "                    [--expect-resets]\n"
                 "Runs firmware of varnel kit --pic in gpsim one PLC cycle at a time and writes its output pins\n"
                 "as varnel sim's trace; see the comment at the top of tests/pic/gpsim_driver.cpp.");
            return 0;
        }
        else if (a[0] != '-' && cod.empty()) cod = a;
        else Fail("unknown argument '%s'", a.c_str());
    }
    if (cod.empty() || mapPath.empty() || tracePath.empty()) Fail("usage: gpsim_driver FIRMWARE.cod --map FILE --trace FILE ...");
    LoadPinMap(mapPath);
    if (!stimPath.empty()) LoadStimulus(stimPath);
    if (cycles < 0) cycles = stim.empty() ? 1 : stim.back().cycle + 1;

    initialize_gpsim_core();
    initialization_is_complete();
    if (!CSimulationContext::GetContext()->LoadProgram(cod.c_str(), nullptr, &cpu) || !cpu) Fail("%s: cannot load it", cod.c_str());
    pic_processor *pic = dynamic_cast<pic_processor *>(cpu);
    cpu->set_frequency(double(clock));  // gpsim's clock: its watchdog and EEPROM times are in seconds
    // gpsim 0.31's watchdog on these parts expires after 565 instruction cycles at 4 MHz (its
    // period divided by the postscaler where the chip multiplies by it; measured with a loop
    // that never clears it), where the chip's own is some 260 to 290 ms as on the others: it
    // is left off there, and the watchdog is proven on the parts whose model matches.
    const char *const faultyWatchdogs[] = {"p16f819", "p16f886", "p16f887"};
    bool watchdogModelled = true;
    for (const char *part : faultyWatchdogs)
        if (pic && cpu->name() == part) watchdogModelled = false;
    if (!watchdogModelled) pic->wdt.initialize(false);
    // gpsim 0.31 counts Timer1 on the 16F886 and 16F887 but never raises TMR1IF when it
    // overflows (nor its interrupt): there the driver steps and sets the flag itself.
    flagTimer1 = cpu->name() == "p16f886" || cpu->name() == "p16f887";
    const bool stepping = flagTimer1 || !pwmPath.empty();
    unsigned scanAt = LabelAddress("PlcScan"), doneAt = LabelAddress("PlcScanDone");
    for (size_t i = 0; i < pins.size(); i++) {
        pins[i].pin = PinOf(cpu, pins[i].port, pins[i].bit);
        if (pins[i].input) Attach(pins[i], int(i));
    }
    Pin rx;
    bool uart = false;
    for (const StimRow &r : stim) uart |= r.uartByte >= 0;
    if (uart) {
        // The receive pin: RC7 on the 28- and 40-pin parts, RB1 on the PIC16F628, RB2 on the 88
        // (by the whole name: "p16f887" and "p16f886" hold "88" too).
        std::string part = cpu->name();
        rx.port = part == "p16f628" || part == "p16f88" ? 'b' : 'c';
        rx.bit = part == "p16f628" ? 1 : part == "p16f88" ? 2 : 7;
        rx.pin = PinOf(cpu, rx.port, rx.bit);
        Attach(rx, 1000);
        rx.value = 1;  // the line idles high
        Drive(rx);
    }
    if (hasPwm) pwm.pin = PinOf(cpu, pwm.port, pwm.bit);
    EEPROM *eeprom = pic ? pic->get_eeprom() : nullptr;
    if (eeprom) {
        std::vector<unsigned char> image;
        if (!eepromPath.empty()) {
            std::ifstream in(eepromPath, std::ios::binary);
            image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        for (unsigned a = 0; a < eeprom->get_rom_size(); a++) eeprom->change_rom(a, a < image.size() ? image[a] : 0xFF);
    }
    FILE *uartOut = uartPath.empty() ? nullptr : fopen(uartPath.c_str(), "w");
    FILE *pwmOut = pwmPath.empty() ? nullptr : fopen(pwmPath.c_str(), "w");
    FILE *trace = fopen(tracePath.c_str(), "w");
    if (!trace || (!uartPath.empty() && !uartOut) || (!pwmPath.empty() && !pwmOut)) Fail("cannot write the output files");
    fputs("cycle", trace);
    for (const Pin &p : pins)
        if (!p.input) fprintf(trace, ",%s", p.name.c_str());
    fputc('\n', trace);

    // Limits in instruction cycles: a second to the next scan, half a second for one scan.
    const guint64 waitLimit = guint64(clock) / 4, scanLimit = guint64(clock) / 8;
    const guint64 bitCycles = guint64(clock / 4 / baud);
    get_bp().set_execution_break(cpu, scanAt);
    get_bp().set_execution_break(cpu, doneAt);
    get_bp().set_execution_break(cpu, 0);  // a reset
    get_bp().set_write_break(cpu, TXREG_ADDRESS);
    long currentCycle = 0;
    guint64 firstStart = 0, lastStart = 0, minPeriod = ~0ull, maxPeriod = 0, allScans = 0, longest = 0;
    guint64 pwmHigh = 0, pwmSamples = 0;
    // A reset: the program at 0 again; the first one's instruction cycle.
    guint64 firstReset = 0;
    long watchdogResets = 0;
    auto noteReset = [&] {
        if (cpu->pc->get_value() != 0 || get_cycles().get() == 0) return;
        if (!expectResets) Fail("cycle %ld: the watchdog reset the chip", currentCycle);
        if (!watchdogResets++) firstReset = get_cycles().get();
    };
    // One instruction, for the runs that step: the PWM pin sampled, Timer1's overflow flagged
    // where gpsim misses it, a byte written to TXREG taken as one of scan `sentIn`.
    auto stepOne = [&](long sentIn) {
        unsigned before = Timer1Count();
        cpu->step(1, false);  // step_one runs the instruction alone: no cycle, no peripheral
        if (flagTimer1) FlagTimer1Overflow(before);
        if (pwmOut) {
            pwmSamples++;
            pwmHigh += pwm.pin->getDrivingState() ? 1 : 0;
        }
        if (TxregWritten()) WriteByte(uartOut, sentIn);
        noteReset();
    };
    // Runs to the label at address, within limit, writing the bytes sent on the way as bytes
    // of scan `sentIn`. With a PWM trace, or on a part whose Timer1 flag gpsim misses, it steps.
    auto runTo = [&](unsigned address, guint64 limit, long sentIn, const char *what) {
        if (stepping) {
            while (cpu->pc->get_value() != address && get_cycles().get() < limit) stepOne(sentIn);
        } else {
            if (cpu->pc->get_value() != address) cpu->step(1, false);  // off the breakpoint it stands on
            while (cpu->pc->get_value() != address && get_cycles().get() < limit) {
                RunTo(limit);
                if (cpu->pc->get_value() != address && TxregWritten()) WriteByte(uartOut, sentIn);
                noteReset();
            }
        }
        if (cpu->pc->get_value() != address)
            Fail("cycle %ld: %s (the program at 0x%04x)", currentCycle, what, cpu->pc->get_value());
    };
    size_t next = 0;
    for (long cycle = 0; cycle < cycles; cycle++) {
        currentCycle = cycle;
        // A byte for this cycle's row goes out on the line before the scan.
        size_t row = next;
        while (row < stim.size() && stim[row].cycle < cycle) row++;
        if (uart && row < stim.size() && stim[row].cycle == cycle && stim[row].uartByte >= 0) {
            int byte = stim[row].uartByte;
            for (int k = 0; k < 10; k++) {  // start bit, eight data bits low first, stop bit
                rx.value = k == 0 ? 0 : k == 9 ? 1 : (byte >> (k - 1)) & 1;
                Drive(rx);
                guint64 until = get_cycles().get() + bitCycles;
                while (get_cycles().get() < until) {
                    if (stepping) stepOne(cycle - 1);
                    else {
                        RunTo(until);  // run() steps off a breakpoint it stands on
                        noteReset();
                    }
                    if (cpu->pc->get_value() == scanAt && get_cycles().get() < until)
                        Fail("cycle %ld: the scan came before the byte was on the line", cycle);
                }
            }
        }
        runTo(scanAt, get_cycles().get() + waitLimit, cycle - 1, "PlcScan was not reached");
        guint64 start = get_cycles().get();
        if (pwmOut && cycle > 0) fprintf(pwmOut, "%ld,%.3f\n", cycle - 1, pwmSamples ? 100.0 * double(pwmHigh) / double(pwmSamples) : 0.0);
        pwmHigh = pwmSamples = 0;
        if (cycle == 0) firstStart = start;
        else {
            minPeriod = std::min(minPeriod, start - lastStart);
            maxPeriod = std::max(maxPeriod, start - lastStart);
        }
        lastStart = start;
        for (; next < stim.size() && stim[next].cycle <= cycle; next++)
            for (size_t i = 0; i < pins.size(); i++)
                if (stim[next].values[i] >= 0) pins[i].value = stim[next].values[i];
        for (Pin &p : pins)
            if (p.input) Drive(p);
        runTo(doneAt, start + scanLimit, cycle, "PlcScan did not return");
        guint64 took = get_cycles().get() - start;
        allScans += took;
        longest = std::max(longest, took);
        fprintf(trace, "%ld", cycle);
        for (const Pin &p : pins)
            if (!p.input) fprintf(trace, ",%d", p.pin->getDrivingState() ? 1 : 0);
        fputc('\n', trace);
    }
    if (pwmOut) {
        guint64 end = lastStart + (cycles > 1 ? (lastStart - firstStart) / guint64(cycles - 1) : guint64(clock) / 80);
        while (get_cycles().get() < end) stepOne(cycles - 1);
        fprintf(pwmOut, "%ld,%.3f\n", cycles - 1, pwmSamples ? 100.0 * double(pwmHigh) / double(pwmSamples) : 0.0);
        fclose(pwmOut);
    }
    if (fclose(trace) != 0 || (uartOut && fclose(uartOut) != 0)) Fail("cannot write the output files");
    if (eeprom && !eepromPath.empty()) {
        // The image it read is replaced whole: written to a temporary file beside it first.
        std::string image;
        for (unsigned a = 0; a < eeprom->get_rom_size(); a++) image += char(eeprom->get_register(a)->get_value() & 0xFF);
        std::string temporary = eepromPath + ".XXXXXX";
        int fd = mkstemp(&temporary[0]);
        if (fd < 0) Fail("%s: cannot write it", eepromPath.c_str());
        bool written = write(fd, image.data(), image.size()) == ssize_t(image.size());
        if (close(fd) != 0 || !written || rename(temporary.c_str(), eepromPath.c_str()) != 0) {
            unlink(temporary.c_str());
            Fail("%s: cannot write it", eepromPath.c_str());
        }
    }
    fprintf(stderr, "gpsim_driver: %s on %s: %ld cycles, first scan at %.3f ms", cod.c_str(), cpu->name().c_str(), cycles,
            4e3 * double(firstStart) / double(clock));
    if (cycles > 1)
        fprintf(stderr, ", scan period %llu..%llu instruction cycles, mean %.3f", (unsigned long long)minPeriod,
                (unsigned long long)maxPeriod, double(lastStart - firstStart) / double(cycles - 1));
    fprintf(stderr, ", longest scan %llu instruction cycles, mean scan %.2f", (unsigned long long)longest,
            double(allScans) / double(cycles));
    if (!watchdogModelled) fprintf(stderr, ", watchdog not modelled");
    else if (watchdogResets)
        fprintf(stderr, ", watchdog resets %ld, the first at instruction cycle %llu", watchdogResets,
                (unsigned long long)firstReset);
    fputc('\n', stderr);
    return 0;
}
