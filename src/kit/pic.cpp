// The PIC kit: firmware in PIC16 assembly for the catalogue's PIC record that MICRO= names,
// from the PIC16 back end's code and a runtime around it: start-up, the configuration word
// (the record's, with the oscillator for CRYSTAL= and the watchdog), the 50 ms tick from
// Timer1, the input and output images, the watchdog, the user's hooks (user.inc, written
// once), and the chip's own ADC, USART, CCP PWM and data EEPROM for the peripheral elements.
// The runtime's fixed parts are kit/runtime/pic/*.inc; the parts that depend on the chip, the
// pins and the clock are written here. A Makefile builds the .hex with gpasm. Every problem is
// reported at its line of the project file.
#include "kit/avr.h"

#include "backend/pic16.h"
#include "compile/compile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace {

// ---- The chips ------------------------------------------------------------------------

// How a chip's analog pins are made analog (all are at reset, or the comparators hold them).
enum PicAnalog : uint8_t {
    PA_COMPARATORS,  // no ADC; the comparators take RA0..RA3 until CMCON is 7
    PA_PCFG,         // ADCON1's PCFG: a few fixed sets of analog pins
    PA_ANSEL,        // ANSEL: one bit a channel
    PA_ANSEL_H,      // ANSEL and ANSELH: one bit a channel, 0..13
};

// What the kit needs to know of a PIC beyond the catalogue's record.
struct PicChip {
    // ChipOf compares this text with the catalogue record's name byte for byte, so a name spelled
    // differently here makes the chip unsupported.
    const char *catalogueName;
    // Lower case, because the same text goes into the processor directive and into the name of the
    // include file: "16f877" gives p16f877.inc.
    const char *part;           // gpasm's processor and the include file: "16f877"
    const char *programmerPart; // pk2cmd's -P
    PicAnalog analog;
    // Adcon0 shifts the channel left by this much. Channel 4 makes 0xA1 with a shift of 3 and 0x91
    // with a shift of 2; the other bits are the same.
    uint8_t channelShift;       // where ADCON0 holds the channel
    // Kept apart from the two low bits because its position differs: 0x10 on the 18-pin parts and
    // 0x04 on the PIC16F887 and 886, where 0x04 is not the watchdog's bit as it is elsewhere in
    // the table.
    uint32_t fosc2Bit;          // the third oscillator bit of the configuration word, 0: none
    uint32_t wdteBit;           // the watchdog's enable bit of the configuration word
    int32_t eepromBytes;
    int32_t crystalPins[2];     // the package pins the crystal takes from the port (0: none)
    // CheckSpecialPins refuses this pin for inputs and outputs alike, while inputOnlyPin is
    // refused for outputs alone.
    int32_t resetPin;           // a port pin that is the reset input with this configuration (0: none)
    int32_t inputOnlyPin;       // a port pin that can only be an input (0: none)
    bool perPinPullups;         // WPUB; else RBPU turns on every port B pull-up
};

// The 18-pin parts take RA6 and RA7 (pins 15, 16) for the crystal; RA5 (pin 4) is the reset
// input on the PIC16F628, whose record sets MCLRE, and an input only on the PIC16F88 and 819.
const PicChip PicChips[7] = {
    {"Microchip PIC16F628 18-PDIP or 18-SOIC", "16f628", "PIC16F628", PA_COMPARATORS, 3, 0x10, 0x04, 128, {15, 16}, 4, 0, false},
    {"Microchip PIC16F88 18-PDIP or 18-SOIC", "16f88", "PIC16F88", PA_ANSEL, 3, 0x10, 0x04, 256, {15, 16}, 0, 4, false},
    {"Microchip PIC16F819 18-PDIP or 18-SOIC", "16f819", "PIC16F819", PA_PCFG, 3, 0x10, 0x04, 256, {15, 16}, 0, 4, false},
    {"Microchip PIC16F877 40-PDIP", "16f877", "PIC16F877", PA_PCFG, 3, 0, 0x04, 256, {0, 0}, 0, 0, false},
    {"Microchip PIC16F876 28-PDIP or 28-SOIC", "16f876", "PIC16F876", PA_PCFG, 3, 0, 0x04, 256, {0, 0}, 0, 0, false},
    {"Microchip PIC16F887 40-PDIP", "16f887", "PIC16F887", PA_ANSEL_H, 2, 0x04, 0x08, 256, {0, 0}, 0, 0, true},
    {"Microchip PIC16F886 28-PDIP or 28-SOIC", "16f886", "PIC16F886", PA_ANSEL_H, 2, 0x04, 0x08, 256, {0, 0}, 0, 0, true},
};

// ADCON1's PCFG with VDD and VSS as references: the channels each makes analog (the others
// digital), smallest first.
struct PcfgRow {
    uint8_t pcfg;
    // Bit n stands for channel ANn, so 0x0B is AN0, AN1 and AN3.
    uint16_t channels;
};
// FindAdcInputs takes the first row that holds the wanted channels, so the order matters: each row
// contains the one before it, and the last holds all of channels 0 to 7. A new row must keep both
// properties.
const PcfgRow PcfgRows[] = {
    {0x0E, 0x01}, {0x04, 0x0B}, {0x02, 0x1F}, {0x09, 0x3F}, {0x00, 0xFF},
};

// Cycles Timer1 stands still while PlcTickReload adds to it (main.inc): from the instruction
// after the stop to the start, measured in gpsim.
constexpr int32_t TICK_RELOAD_STOPPED = 7;

std::string SupportedChips() {
    std::string list;
    for (const PicChip &chip : PicChips) list += std::string("\n    MICRO=") + chip.catalogueName;
    return list;
}

SourcePlace MicroLine(const Compilation &c) {
    SourcePlace found = {};
    for (const HeaderLine &h : c.headerLines)
        if (h.kind == HL_MICRO) found = h.value.line ? h.value : h.at;
    return found;
}

// Finds the table row for the project's chip. A project without a chip and one with a chip outside
// the table get different wording, but both get the list of supported names. On null the caller
// must stop, since it dereferences the catalogue record straight afterwards.
const PicChip *ChipOf(AvrContext &x) {
    const McuInfo *mcu = x.p.c->prog.mcu;
    for (const PicChip &chip : PicChips)
        if (mcu && strcmp(mcu->name, chip.catalogueName) == 0) return &chip;
    std::string what = mcu ? std::string("'") + mcu->name + "' is not a PIC chip" : "the project names no chip of the catalogue";
    Report(x, RK_ERROR, MicroLine(*x.p.c), "the PIC kit needs the chip: " + what + "; the kit supports" + SupportedChips());
    return nullptr;
}

// digits is a minimum width, padded with zeros: 5 gives 0x05, and with digits 4 it gives 0x0005. A
// wider value is printed whole.
std::string Hex(uint32_t v, int digits = 2) {
    char text[16];
    snprintf(text, sizeof text, "0x%0*X", digits, unsigned(v));
    return text;
}

// ---- The clock ------------------------------------------------------------------------

std::string TickText(const PicTickChoice &t, int32_t clock) {
    std::string text = "Timer1, " + std::to_string(t.overflows) + " x " + std::to_string(t.counts) + " instruction cycles: ";
    if (t.exact) return text + "50 ms exactly";
    // An instruction cycle is four clock periods, so the milliseconds are 4000 * counts *
    // overflows / clock. One overflow of 50000 counts at 4 MHz gives 4000 * 50000 / 4000000 = 50.
    double ms = 4e3 * double(t.counts) * t.overflows / clock;
    return text + Fixed(ms, 6) + " ms, " + Fixed(std::fabs(t.errorPpm), 2) + " ppm " +
           (t.errorPpm < 0 ? "short of" : "over") + " 50 ms";
}

constexpr int32_t PIC_RATED_HZ = 20000000;

// Reads CRYSTAL= into *clock and chooses the Timer1 tick for it. PicKitFiles does not look at the
// result: it goes on to map the pins and then tests x.failed, so clock and pin problems come out
// in one run.
bool ClockAndTick(AvrContext &x, int32_t *clock, PicTickChoice *tick) {
    SourcePlace at = SettingLine(*x.p.c, "CRYSTAL=", clock);
    if (!at.line) {
        Report(x, RK_ERROR, {}, "the PIC kit needs the clock for its 50 ms tick: add a header line CRYSTAL=<Hz>, "
                                "for example CRYSTAL=4000000");
        return false;
    }
    // The sign is tested first, so ChoosePicTick only sees a positive clock. 24 kHz is 6000
    // instruction cycles a second, which is 300 in 50 ms.
    if (*clock <= 0 || !ChoosePicTick(*clock, tick)) {
        Report(x, RK_ERROR, at, "Timer1 cannot make a 50 ms tick from a " + std::to_string(*clock) +
                                    " Hz clock: a tick needs " + std::to_string(PIC_TICK_MIN_COUNTS) +
                                    " instruction cycles at least, a clock of 24 kHz");
        return false;
    }
    if (*clock > PIC_RATED_HZ) {
        Report(x, RK_ERROR, at, "a " + std::to_string(*clock) + " Hz crystal is above the 20 MHz these PIC16 chips are rated for");
        return false;
    }
    if (!tick->exact) {
        // Parts per million of a day's 86400 seconds: an error of 10 ppm is 0.86 s a day. A tick
        // that is too short makes the program count its 50 ms steps too soon, so a negative error
        // means timers that run fast.
        double secondsPerDay = std::fabs(tick->errorPpm) * 86400e-6;
        Report(x, RK_WARNING, at, "50 ms is not a whole number of Timer1 counts at " + std::to_string(*clock) +
                                      " Hz; the nearest tick is " + TickText(*tick, *clock) + " (the timers run " +
                                      Fixed(secondsPerDay, 2) + " s a day " + (tick->errorPpm < 0 ? "fast" : "slow") + ")");
    }
    // CYCLE= can only cause a warning here: the value is compared and then dropped, and nothing in
    // the generated firmware depends on it.
    int32_t cycle = 0;
    SourcePlace cycleAt = SettingLine(*x.p.c, "CYCLE=", &cycle);
    if (cycleAt.line && cycle != FORCED_CYCLE_TIME)
        Report(x, RK_WARNING, cycleAt, "CYCLE=" + std::to_string(cycle) + " is not used: the timers count 50 ms cycles, so the tick is 50 ms");
    return true;
}

// The oscillator of the configuration word for a crystal: LP to 200 kHz, XT to 4 MHz, HS above.
struct Oscillator {
    uint32_t bits;  // FOSC1..0 (and FOSC2 0)
    const char *name;
};
// The limits belong to the lower range: 200000 Hz is still LP and 4000000 Hz still XT, while
// 4000001 Hz is HS.
Oscillator OscillatorFor(int32_t clock) {
    if (clock <= 200000) return {0x0, "LP"};
    if (clock <= 4000000) return {0x1, "XT"};
    return {0x2, "HS"};
}

// The record's configuration word with the oscillator and the watchdog set; the PIC16F887's
// and 886's second word is in the record's high half.
uint32_t ConfigWord(const PicChip &chip, const McuInfo &mcu, int32_t clock, bool watchdog) {
    // Only the low half is the first configuration word. The high half is written separately, by
    // PicKitFiles, for the chips that have a second one.
    uint32_t word = mcu.configWord & 0xFFFF;
    // The oscillator and watchdog bits are cleared before new ones are set, since OR alone would
    // mix them with the record's: XT (01) over a record's 10 would give 11. At 4 MHz with the
    // watchdog on, the PIC16F877's low three bits become 0x5 and the PIC16F887's low four 0x9. The
    // remaining bits stay as the record has them.
    word &= ~(0x3u | chip.fosc2Bit | chip.wdteBit);
    word |= OscillatorFor(clock).bits;
    if (watchdog) word |= chip.wdteBit;
    return word;
}

// ---- Pins -----------------------------------------------------------------------------

void CheckInputOptions(AvrContext &x, const KitSettings &s, const std::vector<AvrPin> &pins) {
    CheckInputNames(x, s, pins);
    // InitChip relies on this check: it gathers the pull-up bits into one mask without looking at
    // the port, so a pull-up on another port would land on the port B pin of the same number.
    for (const AvrPin &p : pins)
        if (p.signal->input && ChoiceOf(s, p.signal->name).pullup && p.port != 'B')
            Report(x, RK_ERROR, PinLine(*x.p.c, p.signal->name),
                   p.signal->name + " cannot have a pull-up: on a PIC16 only port B has them, and it is on R" +
                       std::string(1, p.port) + std::to_string(p.bit));
}

// The pins the crystal, the reset input and the input-only pin take from the port.
void CheckSpecialPins(AvrContext &x, const PicChip &chip, const std::vector<AvrPin> &pins) {
    for (const AvrPin &p : pins) {
        SourcePlace at = PinLine(*x.p.c, p.signal->name);
        std::string pin = "pin " + std::to_string(p.pin) + " (R" + std::string(1, p.port) + std::to_string(p.bit) + ")";
        // The comparison is by package pin number. A 0 in the chip's table means that there is no
        // such pin, and it matches nothing because package pins count from 1.
        if (p.pin == chip.crystalPins[0] || p.pin == chip.crystalPins[1])
            Report(x, RK_ERROR, at, pin + " is the crystal's (OSC1/OSC2) with CRYSTAL=: " + p.signal->name + " needs another pin");
        else if (p.pin == chip.resetPin)
            Report(x, RK_ERROR, at, pin + " is the reset input (MCLR) in the chip's configuration: " + p.signal->name +
                                        " needs another pin");
        else if (p.pin == chip.inputOnlyPin && !p.signal->input)
            Report(x, RK_ERROR, at, pin + " can only be an input: the output " + p.signal->name + " needs another pin");
    }
}

// ---- Peripherals ----------------------------------------------------------------------

struct AdcInput {
    std::string name;
    int32_t pin;
    // The catalogue's multiplexer value for the pin. It is both the number put into ADCON0 and the
    // bit number in analogChannels.
    uint8_t channel;
};

struct UartSetting {
    int32_t baud;
    uint32_t spbrg;
    bool highSpeed;  // BRGH
    // Signed: negative when the USART runs slower than asked. ChooseUart compares magnitudes, and
    // the messages take "slow" or "fast" from the sign.
    double errorPercent;
};

// ChoosePwm fills only pr2, prescaler, hz and asked. InitChip, PwmRoutine and the pin map also
// read pin, port, bit or duty, so these must have been filled in by way of FindPwmSetting before
// the setting is used.
struct PwmSetting {
    int32_t pin;
    char port;
    int32_t bit;
    uint32_t pr2;
    uint32_t prescaler;  // 1, 4 or 16
    double hz;
    int32_t asked;
    std::string duty;
};

struct Peripherals {
    std::vector<AdcInput> adc;
    uint8_t pcfg = 0x06;  // PA_PCFG: every pin digital
    // One bit a channel. It first collects the channels the program converts; on a PCFG chip it is
    // then widened to the whole row chosen, and on the ANSEL chips it is written to the registers
    // as it is.
    uint16_t analogChannels = 0;
    bool uart = false;
    UartSetting uartSetting = {};
    bool pwm = false;
    PwmSetting pwmSetting = {};
    bool eeprom = false;
};

// The catalogue's table need not be in pin order, so the numbers are sorted for the error
// messages.
std::string AdcPins(const McuInfo &mcu) {
    std::vector<int32_t> pins;
    for (int i = 0; i < mcu.adcCount; i++) pins.push_back(mcu.adcTable[i].pin);
    std::sort(pins.begin(), pins.end());
    std::string list;
    for (int32_t p : pins) list += (list.empty() ? "" : ", ") + std::to_string(p);
    return list;
}

// Gives each analog input its pin and channel and settles which pins are analog. The order of
// names is kept in out.adc, because ReadAdc stores entry k in PlcAdc<k>, the numbering the
// program's code reads by. A name with an error is left out and would shift the later numbers, but
// PicKitFiles stops on x.failed before it writes any code.
void FindAdcInputs(AvrContext &x, const PicChip &chip, const McuInfo &mcu, const std::vector<std::string> &names,
                   const std::vector<SimLeaf> &leaves, const std::vector<AvrPin> &pins, Peripherals &out) {
    const Compilation &c = *x.p.c;
    for (const std::string &name : names) {
        // The first READ_ADC of this name, used only to place the error messages. If none is
        // found, the report has no line.
        const SimLeaf *use = nullptr;
        for (const SimLeaf &l : leaves)
            if (!use && l.kind == EK_READ_ADC && name == l.leaf->d.readAdc.name) use = &l;
        SourcePlace at = use ? ElementAt(c, *use) : SourcePlace{};
        if (mcu.adcCount == 0) {
            Report(x, RK_ERROR, at, "READ_ADC " + name + " needs an analog input, and the " + mcu.name + " has no analog-to-digital converter");
            continue;
        }
        int32_t pin = IoListPin(c, name);
        if (pin == 0) {
            Report(x, RK_ERROR, at, "the analog input " + name + " has no pin: give it one in the IO LIST ('" + name + " at PIN'; the " +
                                        mcu.name + "'s analog pins are " + AdcPins(mcu) + ")");
            continue;
        }
        // Must come before the channel lookup: a pin missing from the table would leave channel at
        // 0, and AN0 would be converted in its place.
        if (!HasAdcChannel(mcu, pin)) {
            Report(x, RK_ERROR, PinLine(c, name), "pin " + std::to_string(pin) + " of " + name + " is not an analog input of the " +
                                                      mcu.name + " (they are " + AdcPins(mcu) + ")");
            continue;
        }
        uint8_t channel = 0;
        for (int i = 0; i < mcu.adcCount; i++)
            if (mcu.adcTable[i].pin == pin) channel = mcu.adcTable[i].muxValue;
        out.adc.push_back({name, pin, channel});
        out.analogChannels |= uint16_t(1u << channel);
    }
    // With ANSEL each channel has its own bit, so no pin turns analog unasked and there is nothing
    // more to check. With no analog inputs at all, pcfg keeps its initial value.
    if (out.adc.empty() || chip.analog != PA_PCFG) return;
    // The fewest analog pins that hold every channel; a digital pin among them is refused.
    const PcfgRow *row = nullptr;
    // The first row that covers the mask wins. For AN1 and AN4 the mask is 0x12: rows 0x01 and
    // 0x0B lack AN4, row 0x1F has both, so PCFG becomes 0x02. The row is used below without a null
    // test, which holds as long as the channels of PCFG chips are 0 to 7, since the last row has
    // all of those.
    for (const PcfgRow &r : PcfgRows)
        if (!row && (r.channels & out.analogChannels) == out.analogChannels) row = &r;
    out.pcfg = row->pcfg;
    out.analogChannels = row->channels;
    // A row can make more pins analog than the program converts, and an analog pin does not read
    // as a digital input. Hence each pin of the I/O list is compared with the whole row, not just
    // with the channels asked for.
    for (const AvrPin &p : pins)
        for (int i = 0; i < mcu.adcCount; i++)
            if (mcu.adcTable[i].pin == p.pin && (row->channels & (1u << mcu.adcTable[i].muxValue)))
                Report(x, RK_ERROR, PinLine(c, p.signal->name),
                       "pin " + std::to_string(p.pin) + " is analog with the inputs this program converts (ADCON1 makes "
                       "AN0 to AN" + std::to_string(31 - __builtin_clz(row->channels)) +
                           " analog together on the " + mcu.name + "): " + p.signal->name + " needs another pin");
}

// SPBRG and BRGH nearest the baud rate: baud = clock / (16 or 64) / (SPBRG + 1).
bool ChooseUart(int32_t clock, int32_t baud, UartSetting *s) {
    bool found = false;
    // The high-speed setting is tried first, and the low one replaces it only with a strictly
    // smaller error. At 4 MHz and 9600 baud, high speed gives SPBRG 25, 9615 baud, 0.16 % fast;
    // low speed gives SPBRG 6, 8929 baud, 7 % slow. High speed is kept.
    for (bool high : {true, false}) {
        // Computed in double, so that 64 times a large baud rate cannot overflow an integer.
        double divisor = (high ? 16.0 : 64.0) * baud;
        long spbrg = std::lround(clock / divisor) - 1;
        // SPBRG is an 8-bit register. A baud rate too high for the clock rounds to 0 and gives -1;
        // one too low gives more than 255. If neither speed fits, the function returns false and
        // leaves *s untouched.
        if (spbrg < 0 || spbrg > 255) continue;
        double made = clock / ((high ? 16.0 : 64.0) * double(spbrg + 1));
        double error = 100.0 * (made - baud) / baud;
        if (found && std::fabs(error) >= std::fabs(s->errorPercent)) continue;
        *s = {baud, uint32_t(spbrg), high, error};
        found = true;
    }
    return found;
}

// Fills in the USART's setting when the program uses it. out.uart is set only once a usable rate
// is found, and the later steps go by that flag, so a failed setting never leads to generated
// code.
void FindUart(AvrContext &x, bool uses, const McuInfo &mcu, int32_t clock, const std::vector<SimLeaf> &leaves, Peripherals &out) {
    if (!uses) return;
    const Compilation &c = *x.p.c;
    const SimLeaf *use = FirstLeaf(leaves, {EK_UART_SEND, EK_UART_RECV, EK_FORMATTED_STRING});
    SourcePlace at = use ? ElementAt(c, *use) : SourcePlace{};
    if (mcu.uartRxPin == 0) {
        Report(x, RK_ERROR, at, "this element needs a UART, and the catalogue gives the " + std::string(mcu.name) + " none");
        return;
    }
    // Starting from 0 lets one test cover a missing BAUD= line and a value of 0 or less. That test
    // stands before the call of ChooseUart, which divides by the baud rate.
    int32_t baud = 0;
    SourcePlace baudAt = SettingLine(c, "BAUD=", &baud);
    if (baud <= 0 || !ChooseUart(clock, baud, &out.uartSetting)) {
        Report(x, RK_ERROR, baudAt.line ? baudAt : at,
               baud <= 0 ? "the UART needs its speed: add a header line BAUD=<bits per second>, for example BAUD=9600"
                         : "the USART cannot make " + std::to_string(baud) + " baud from a " + std::to_string(clock) + " Hz clock");
        return;
    }
    out.uart = true;
    // A rate that is off by more than this still builds a kit: the report is a warning, and
    // out.uart stays set.
    if (std::fabs(out.uartSetting.errorPercent) > 2.0)
        Report(x, RK_WARNING, baudAt, "the USART makes " + std::to_string(baud) + " baud from " + std::to_string(clock) + " Hz only " +
                                          Fixed(std::fabs(out.uartSetting.errorPercent), 2) + " % " +
                                          (out.uartSetting.errorPercent < 0 ? "slow" : "fast") +
                                          ", more than the 2 % a serial line tolerates: choose a crystal that divides it");
}

// Timer2 runs the PWM: the period is 4 (PR2 + 1) prescaler clock periods; the PR2 and
// prescaler nearest the frequency, the largest PR2 among equals (the finest duty).
PwmSetting ChoosePwm(int32_t clock, int32_t asked) {
    PwmSetting best = {};
    bool found = false;
    for (uint32_t prescaler : {1u, 4u, 16u}) {
        // For 1000 Hz at 4 MHz, prescaler 1 would need PR2 999, which is cut to 255 and gives 3906
        // Hz; prescaler 4 gives PR2 249 and exactly 1000 Hz; prescaler 16 gives PR2 62 and 992 Hz.
        // The second wins. Cutting to the 8-bit range, not skipping, means there is always a
        // result, however far from the request. asked must not be 0.
        long pr2 = std::lround(clock / (4.0 * prescaler * asked)) - 1;
        pr2 = std::clamp(pr2, 0L, 255L);
        double hz = clock / (4.0 * prescaler * double(pr2 + 1));
        // The prescalers go upwards, so among equal frequencies the first has the largest PR2, and
        // the small margin keeps rounding noise from replacing it. For 5000 Hz at 4 MHz, prescaler
        // 1 with PR2 199 and prescaler 4 with PR2 49 are both exact; the first stays and gives 200
        // duty steps, not 50.
        if (found && std::fabs(hz - asked) >= std::fabs(best.hz - asked) - 1e-9) continue;
        best.pr2 = uint32_t(pr2);
        best.prescaler = prescaler;
        best.hz = hz;
        found = true;
    }
    best.asked = asked;
    return best;
}

void FindPwm(AvrContext &x, bool uses, const McuInfo &mcu, int32_t clock, const std::vector<SimLeaf> &leaves, Peripherals &out) {
    if (!uses) return;
    FindPwmSetting(x, mcu, clock, leaves, [&](int32_t hz) { return ChoosePwm(clock, hz); }, &out.pwmSetting);
    // x.failed covers the whole run, so an earlier error, say from FindUart, turns the PWM off
    // here as well. That does no harm to the output, because PicKitFiles returns false in that
    // case.
    out.pwm = !x.failed;
}

// Gathers the pins the peripherals occupy, each with the words for the message, and checks the I/O
// list's pins against them. It has to run after FindUart, FindPwm and FindAdcInputs, whose results
// it reads.
void CheckPeripheralPins(AvrContext &x, const McuInfo &mcu, const std::vector<AvrPin> &pins, const Peripherals &per) {
    std::vector<TakenPin> taken;
    if (per.uart) {
        taken.push_back({mcu.uartRxPin, "the UART's receive pin (RX)"});
        taken.push_back({mcu.uartTxPin, "the UART's transmit pin (TX)"});
    }
    if (per.pwm) taken.push_back({per.pwmSetting.pin, "the PWM output (CCP2)"});
    for (const AdcInput &a : per.adc) taken.push_back({a.pin, "the analog input " + a.name + "'s"});
    CheckPinsFree(x, pins, taken);
}

// ---- The generated runtime ------------------------------------------------------------

struct Board {
    const PicChip *chip;
    const McuInfo *mcu;
    int32_t clock;
    PicTickChoice tick;
    std::vector<AvrPin> pins;
    // Filled from the back end's places after GeneratePic16 has run. ReadInputs and WriteOutputs
    // must not be called before that, or they would take each pin for an unused one and leave it
    // out.
    std::set<std::string> placed;  // the symbols of the variables the code has
};

// A pin whose variable the code never uses has nothing to read or write.
bool Placed(const Board &b, const AvrPin &p) { return b.placed.count("U_b_" + p.signal->name) > 0; }

std::string Line(const std::string &statement) { return "    " + statement + "\n"; }

// Both bank bits are written each time, so the result does not depend on the bank selected before.
// Bit 0 of the number goes to RP0 and bit 1 to RP1; STATUS itself is reachable from every bank.
std::string Bank(uint32_t bank) {
    return Line(std::string(bank & 1 ? "bsf" : "bcf") + " STATUS, RP0") + Line(std::string(bank & 2 ? "bsf" : "bcf") + " STATUS, RP1");
}

std::string PortRegister(const char *prefix, char port) { return std::string(prefix) + port; }

// Every variable from 0: each RAM block cleared through FSR (IRP for the upper banks).
std::string ClearRam(const McuInfo &mcu) {
    // Builds one loop for each RAM block, with numbered labels to keep them distinct. Since the
    // whole RAM is cleared, anything stored there before the routine runs is lost; its return
    // address is not, as the PIC16 keeps that on a hardware stack.
    std::string text = "\n; Every RAM byte 0, the common RAM too.\nPlcClearRam:\n";
    int n = 0;
    for (const McuRamBlock &b : mcu.ramBlocks) {
        // The loop clears first and tests afterwards, so an empty block would not stop at once:
        // FSR would run through all 256 addresses.
        if (b.length <= 0) continue;
        std::string loop = "PlcClear" + std::to_string(n++);
        // FSR holds eight bits of the address and IRP the ninth. IRP is set once a block, so a
        // block must lie wholly below or wholly above 0x100.
        text += Line(std::string(b.start >= 0x100 ? "bsf" : "bcf") + " STATUS, IRP");
        // The end test compares the low byte of the address after the block, and xorwf leaves its
        // result in W so that FSR is not changed. A block of 80 bytes from 0xA0 is cleared up to
        // 0xEF and the loop ends when FSR is 0xF0.
        text += Line("movlw " + Hex(b.start & 0xFF)) + Line("movwf FSR") + loop + ":\n" + Line("clrf INDF") +
                Line("incf FSR, F") + Line("movlw " + Hex((b.start + uint32_t(b.length)) & 0xFF)) + Line("xorwf FSR, W") +
                Line("btfss STATUS, Z") + Line("goto " + loop);
    }
    // IRP is left at 0, so indirect accesses after this reach banks 0 and 1 unless the code sets
    // it again.
    return text + Line("bcf STATUS, IRP") + Line("return");
}

// Writes the analog registers even when the program converts nothing, because pins left analog
// would not read as digital inputs. The bank selected at the end differs from chip to chip, so the
// code that follows has to select its own.
std::string AnalogSetup(const PicChip &chip, const Peripherals &per, int32_t clock) {
    std::string text;
    switch (chip.analog) {
    case PA_COMPARATORS: return Bank(0) + Line("movlw 0x07") + Line("movwf CMCON") + "    ; the comparators off: RA0..RA3 digital\n";
    case PA_PCFG:
        // Bit 7 of ADCON1 right-justifies the result, which ReadAdc counts on when it takes ADRESL
        // as the low byte. Without analog inputs the value is 0x86, every pin digital.
        text = Bank(1) + Line("movlw " + Hex(0x80 | per.pcfg)) + Line("movwf ADCON1") +
               "    ; right-justified; PCFG " + Hex(per.pcfg) + ": the analog pins\n";
        break;
    case PA_ANSEL:
        text = Bank(1) + Line("movlw " + Hex(per.analogChannels & 0x7F)) + Line("movwf ANSEL") + Line("movlw 0x80") +
               Line("movwf ADCON1") + "    ; right-justified, VDD and VSS the references\n";
        break;
    case PA_ANSEL_H:
        // The sixteen-bit mask is split over two registers: channel 9 is mask 0x0200, so ANSEL
        // gets 0x00 and ANSELH 0x02. These two registers are in bank 3 and ADCON1 in bank 1, hence
        // the change of bank between them.
        text = Bank(3) + Line("movlw " + Hex(per.analogChannels & 0xFF)) + Line("movwf ANSEL") +
               Line("movlw " + Hex((per.analogChannels >> 8) & 0x3F)) + Line("movwf ANSELH") + Bank(1) + Line("movlw 0x80") +
               Line("movwf ADCON1") + "    ; right-justified, VDD and VSS the references\n";
        break;
    }
    (void)clock;
    return text;
}

// ADCON0 for a channel: the conversion clock Fosc/32 (right up to 20 MHz), the converter on.
uint32_t Adcon0(const PicChip &chip, uint8_t channel) { return 0x80 | uint32_t(channel) << chip.channelShift | 0x01; }

// Writes PlcInitChip. The order matters: the analog pins are settled first, then the port latches
// are cleared, and only then are the outputs made to drive.
std::string InitChip(const Board &b, const KitSettings &s, const Peripherals &per) {
    std::map<char, uint8_t> outputs, inputs;
    bool portBPullups = false;
    uint8_t wpub = 0;
    for (const AvrPin &p : b.pins) {
        if (p.signal->input) {
            inputs[p.port] |= uint8_t(1 << p.bit);
            if (ChoiceOf(s, p.signal->name).pullup) {
                portBPullups = true;
                wpub |= uint8_t(1 << p.bit);
            }
        } else {
            outputs[p.port] |= uint8_t(1 << p.bit);
        }
    }
    // The PWM pin is no signal of the I/O list, yet CCP2 only reaches the pin when its TRIS bit is
    // 0, so it joins the outputs here.
    if (per.pwm) outputs[per.pwmSetting.port] |= uint8_t(1 << per.pwmSetting.bit);
    std::string text = "\n; The chip set up: the pins, the analog inputs, the watchdog, the tick and the peripherals.\nPlcInitChip:\n";
    text += AnalogSetup(*b.chip, per, b.clock);
    text += "    ; outputs low, then driving (TRIS 0); every other pin an input\n" + Bank(0);
    // The latches are cleared while the pins are still inputs. The other way round, an output
    // would show whatever its latch held after power-up until the clear.
    for (const auto &[port, mask] : outputs) text += Line("clrf " + PortRegister("PORT", port));
    // The images start equal to the latches. They are addressed with bank 0 selected, here as in
    // WriteOutputs and PwmRoutine, so their registers have to be reachable from that bank.
    for (const auto &[port, mask] : outputs) text += Line("clrf " + PortRegister("PORT", port) + "_IMAGE");
    text += Bank(1);
    // TRISE's high bits are the parallel slave port's (PSPMODE 1 would take port D from the
    // program): only its three pin bits are written.
    for (const auto &[port, mask] : outputs)
        text += Line("movlw " + Hex(uint8_t(port == 'E' ? ~mask & 0x07 : ~mask))) + Line("movwf " + PortRegister("TRIS", port));
    // OPTION_REG: the prescaler on the watchdog, 1:16; RBPU 0 turns port B's pull-ups on.
    text += "    ; OPTION_REG: " + std::string(portBPullups ? "port B pull-ups on, " : "") + "the prescaler 1:16 on the watchdog\n";
    // The two values differ only in bit 7, RBPU, which turns the pull-ups off when it is 1. Bit 3
    // gives the prescaler to the watchdog and the low bits 100 make it 1:16. OPTION_REG is in bank
    // 1, still selected from the TRIS writes.
    text += Line("movlw " + Hex(portBPullups ? 0x0C : 0x8C)) + Line("movwf OPTION_REG");
    // Chips with WPUB start with every bit of it set, so the mask is written to leave pull-ups
    // only on the pins that asked for one.
    if (b.chip->perPinPullups) text += Line("movlw " + Hex(wpub)) + Line("movwf WPUB");
    if (per.uart) {
        const UartSetting &u = per.uartSetting;
        text += "    ; the USART: " + std::to_string(u.baud) + " baud, 8 bits, no parity, one stop bit\n";
        // SPBRG and TXSTA are in bank 1, RCSTA in bank 0. 0x20 enables the transmitter and 0x04
        // adds BRGH; 0x90 switches the serial port and continuous reception on, after the speed is
        // set.
        text += Line("movlw " + std::to_string(u.spbrg)) + Line("movwf SPBRG") +
                Line("movlw " + Hex(u.highSpeed ? 0x24 : 0x20)) + Line("movwf TXSTA") + Bank(0) + Line("movlw 0x90") +
                Line("movwf RCSTA");
    }
    if (per.pwm) {
        const PwmSetting &p = per.pwmSetting;
        text += "    ; Timer2 and CCP2 for the PWM: " + Fixed(p.hz, 2) + " Hz, low until SET_PWM\n";
        // In T2CON bit 2 starts Timer2 and the low two bits choose the prescaler: 00 for 1, 01 for
        // 4, 1x for 16. CCP2CON stays 0, so the pin follows its port latch, which was cleared
        // above, until PlcSetPwm turns the PWM on.
        text += Bank(1) + Line("movlw " + std::to_string(p.pr2)) + Line("movwf PR2") + Bank(0) + Line("clrf CCPR2L") +
                Line("movlw " + Hex(p.prescaler == 1 ? 0x04 : p.prescaler == 4 ? 0x05 : 0x06)) + Line("movwf T2CON") +
                Line("clrf CCP2CON");
    }
    // A jump, not a call: it takes no level of the eight-deep hardware stack, and a return in
    // PlcTickStart goes straight to the caller of PlcInitChip.
    return text + Line("goto PlcTickStart");
}

std::string ReadInputs(const Board &b, const KitSettings &s) {
    std::string text = "\n; The input image: every input pin read once into its variable.\nPlcReadInputs:\n";
    for (const AvrPin &p : b.pins) {
        if (!p.signal->input || !Placed(b, p)) continue;
        // Active low swaps btfsc for btfss, so the bit is inverted as it is read and the program
        // sees 1 for a pin at 0 V.
        bool low = ChoiceOf(s, p.signal->name).activeLow;
        std::string symbol = "U_b_" + p.signal->name, pin = PortRegister("PORT", p.port) + ", " + std::to_string(p.bit);
        text += "    ; " + p.signal->name + " at pin " + std::to_string(p.pin) + ": R" + std::string(1, p.port) +
                std::to_string(p.bit) + (low ? ", active low" : "") + "\n";
        // The port is copied to PlcRt0 because the variable may be in another bank; PlcRt0 must
        // therefore be reachable from every bank. The variable is cleared and then set again
        // unless the test skips that. The symbol stands for a register and a bit together, as its
        // use in bcf shows, so banksel takes the separate PLC_BANK_ constant.
        text += Bank(0) + Line("movf " + PortRegister("PORT", p.port) + ", W") + Line("movwf PlcRt0") + "    banksel PLC_BANK_" + symbol +
                "\n" + Line("bcf " + symbol) + Line(std::string(low ? "btfss" : "btfsc") + " PlcRt0, " + std::to_string(p.bit)) +
                Line("bsf " + symbol);
    }
    return text + Line("return");
}

std::string WriteOutputs(const Board &b) {
    // Grouping by port lets each port be written once, after all its bits are in the image. A port
    // whose outputs the code never uses gets no entry and keeps the low level PlcInitChip gave it.
    std::map<char, std::vector<const AvrPin *>> byPort;
    for (const AvrPin &p : b.pins)
        if (!p.signal->input && Placed(b, p)) byPort[p.port].push_back(&p);
    std::string text = "\n; The output image: every output pin written once from its variable, each port's byte\n"
                       "; built in its image register and written whole (no read-modify-write of the pins).\n"
                       "PlcWriteOutputs:\n";
    for (const auto &[port, pins] : byPort) {
        std::string image = PortRegister("PORT", port) + "_IMAGE";
        for (const AvrPin *p : pins) {
            std::string symbol = "U_b_" + p->signal->name;
            text += "    ; " + p->signal->name + " at pin " + std::to_string(p->pin) + ": R" + std::string(1, port) +
                    std::to_string(p->bit) + "\n";
            // The bit travels through PlcRt0 because the variable and the image can be in
            // different banks. The image bit is cleared and set again in memory only, so the pin
            // itself shows no pulse.
            text += "    banksel PLC_BANK_" + symbol + "\n" + Line("bcf PlcRt0, 0") + Line("btfsc " + symbol) + Line("bsf PlcRt0, 0") +
                    Bank(0) + Line("bcf " + image + ", " + std::to_string(p->bit)) + Line("btfsc PlcRt0, 0") +
                    Line("bsf " + image + ", " + std::to_string(p->bit));
        }
        // Bank 0 is still selected from the last pin, and each port here has at least one. Writing
        // the whole byte also writes the PWM pin's bit, which is why PlcSetPwm records its fixed
        // low or high level in the image too.
        text += Line("movf " + image + ", W") + Line("movwf " + PortRegister("PORT", port));
    }
    return text + Line("return");
}

// Acquisition time before a conversion: 20 us at least, in loops of three cycles.
uint32_t AcquisitionLoops(int32_t clock) {
    // At 4 MHz, 20 us are 20 instruction cycles: 6.67 loops, rounded up to 7, plus one, gives 8.
    // At 20 MHz, 100 cycles give 35. The extra loop makes up for the last pass, which is a cycle
    // shorter. The limits fit the 8-bit counter, where a count of 0 would run 256 times.
    double cycles = clock / 4.0 * 20e-6;
    return uint32_t(std::clamp(std::ceil(cycles / 3.0) + 1, 1.0, 255.0));
}

std::string ReadAdc(const Board &b, const Peripherals &per) {
    std::string text = "\n; The analog inputs converted once, before the scan, into PlcAdc0...\nPlcReadAdc:\n";
    // k follows the order of per.adc and so names the PlcAdc<k> the program reads. Without analog
    // inputs the routine is a bare return, so it can be called in any case.
    for (size_t k = 0; k < per.adc.size(); k++) {
        const AdcInput &a = per.adc[k];
        std::string image = "PlcAdc" + std::to_string(k), loop = "PlcAdcWait" + std::to_string(k),
                    acquire = "PlcAdcAcquire" + std::to_string(k);
        text += "    ; " + a.name + " at pin " + std::to_string(a.pin) + ": AN" + std::to_string(a.channel) + "\n";
        // Choosing the channel comes before the wait, so that the converter's capacitor charges
        // from the right pin before GO starts the conversion. ADRESH is read in bank 0 and held in
        // PlcRt0 while ADRESL is fetched from bank 1. One banksel serves both bytes of the result,
        // so image and image+1 must share a bank.
        text += Bank(0) + Line("movlw " + Hex(Adcon0(*b.chip, a.channel))) + Line("movwf ADCON0") +
                Line("movlw " + std::to_string(AcquisitionLoops(b.clock))) + Line("movwf PlcRt0") + acquire + ":\n" +
                Line("decfsz PlcRt0, F") + Line("goto " + acquire) + Line("bsf ADCON0, GO") + loop + ":\n" +
                Line("btfsc ADCON0, GO") + Line("goto " + loop) + Line("movf ADRESH, W") + Line("movwf PlcRt0") +
                Bank(1) + Line("movf ADRESL, W") + "    banksel " + image + "\n" + Line("movwf " + image) + Line("movf PlcRt0, W") +
                Line("movwf " + image + "+1");
    }
    return text + Line("return");
}

std::string PeripheralsCycle(const Peripherals &per) {
    std::string text = "\n; Before the scan, as varnel sim does: the peripherals count down their busy time and\n"
                       "; the receiver takes a byte.\nPlcPeripherals:\n";
    // The three routines' labels exist whatever the program uses, so code can call them
    // unconditionally; only their contents depend on the peripherals.
    if (per.uart) text += Line("call PlcUartCycle");
    if (per.eeprom) text += Line("call PlcEeCycle");
    text += Line("return") + "\n; While the main loop waits for the tick.\nPlcIdle:\n";
    // With a UART, PlcIdle jumps to PlcUartPoll, whose return then goes to PlcIdle's caller.
    // Without one, only the return below remains.
    if (per.uart) text += Line("goto PlcUartPoll");
    return text + Line("return");
}

// SET_PWM: the duty in percent (PlcAcc) to CCPR2L through a table of the 99 steps between;
// 0 or less drives the pin low, 100 or more high, with CCP2 off.
std::string PwmRoutine(const Peripherals &per) {
    const PwmSetting &p = per.pwmSetting;
    std::string pin = PortRegister("PORT", p.port) + ", " + std::to_string(p.bit);
    // The duty is 16 bits. Bit 7 of the high byte means negative, so low; any other nonzero high
    // byte is 256 or more, so high. Then sublw computes 99 - W, and carry is clear when W is over
    // 99: 100 goes to PlcPwmHigh. W is reloaded because sublw overwrote it. In the table call,
    // movlw and movwf leave carry alone, so it survives to the high byte: steps at 0x07F0 and W
    // 0x14 give 0x0804. PCLATH is cleared afterwards, as later jumps use it.
    std::string text = "\n; SET_PWM: PlcAcc the duty in percent; 0 or less low, 100 or more high, else CCPR2L from\n"
                       "; the table (PR2 + 1) * duty / 100, rounded.\nPlcSetPwm:\n" + Bank(0) +
                       Line("btfsc PlcAcc+1, 7") + Line("goto PlcPwmLow") + Line("movf PlcAcc+1, F") + Line("btfss STATUS, Z") +
                       Line("goto PlcPwmHigh") + Line("movf PlcAcc, W") + Line("btfsc STATUS, Z") + Line("goto PlcPwmLow") +
                       Line("sublw 99") + Line("btfss STATUS, C") + Line("goto PlcPwmHigh") + Line("movf PlcAcc, W") +
                       Line("call PlcPwmTable") + Line("clrf PCLATH") + Line("movwf CCPR2L") + Line("movlw 0x0C") +
                       Line("movwf CCP2CON") + Line("return") +
                       "PlcPwmLow:\n" + Line("clrf CCP2CON") + Line("bcf " + PortRegister("PORT", p.port) + "_IMAGE, " + std::to_string(p.bit)) +
                       Line("bcf " + pin) + Line("return") + "PlcPwmHigh:\n" + Line("clrf CCP2CON") +
                       Line("bsf " + PortRegister("PORT", p.port) + "_IMAGE, " + std::to_string(p.bit)) + Line("bsf " + pin) + Line("return") +
                       "; W: 1..99, the step's CCPR2L in W on return. The jump into the table carries into PCLATH,\n"
                       "; so the table may lie anywhere (PCLATH is its page's on return).\nPlcPwmTable:\n" +
                       Line("addlw LOW PlcPwmSteps") + Line("movwf PlcRt1") + Line("movlw HIGH PlcPwmSteps") +
                       Line("btfsc STATUS, C") + Line("addlw 1") + Line("movwf PCLATH") + Line("movf PlcRt1, W") + Line("movwf PCL") +
                       "PlcPwmSteps:\n" + Line("retlw 0");
    // Entry 0 is the retlw above, so W indexes the table directly. With PR2 249 a duty of 50 gives
    // 125 of 250 counts. With the largest PR2, 255, a duty of 99 gives 253, which still fits a
    // byte. The fraction bits in CCP2CON stay 0, so steps are whole counts.
    for (int duty = 1; duty <= 99; duty++)
        text += Line("retlw " + std::to_string(std::lround((p.pr2 + 1) * duty / 100.0)));
    return text;
}

std::string Define(const std::string &name, const std::string &value, const std::string &comment) {
    return name + " EQU " + value + " ; " + comment + "\n";
}

}  // namespace

// ---- The kit --------------------------------------------------------------------------

bool PicKitFiles(const ToolProject &p, const KitProgram &k, const KitSettings &settings, std::vector<KitFile> &files,
                 std::string &summary, FILE *err) {
    // The checks below share x and mostly run on after a problem, so that one run reports as many
    // as it can. x.failed is tested only where the next step needs sound data.
    AvrContext x{p, err};
    const PicChip *chip = ChipOf(x);
    if (!chip) return false;
    const McuInfo &mcu = *p.c->prog.mcu;
    Board b{chip, &mcu, 0, {}, {}, {}};
    ClockAndTick(x, &b.clock, &b.tick);
    b.pins = MapPins(x, k, mcu);
    // What follows divides by the clock and walks the mapped pins, so a failure so far has to end
    // the run here.
    if (x.failed) return false;
    CheckSpecialPins(x, *chip, b.pins);
    CheckInputOptions(x, settings, b.pins);
    std::vector<SimLeaf> leaves = ProgramLeaves(p.c->prog);
    Peripherals per;
    PicProgram program;
    // The runtime's own registers, which the back end must set aside along with the program's
    // variables. The list has to be complete before GeneratePic16 is called, which is why the UART
    // and PWM are settled first.
    std::vector<PicRamRequest> ram;
    // One image register for each port with an output. It must cover the same ports as InitChip's
    // outputs, the PWM pin's included, or the assembly would name an image that has no address. A
    // set keeps a port from being requested twice.
    std::set<char> outputPorts;
    for (const AvrPin &pin : b.pins)
        if (!pin.signal->input) outputPorts.insert(pin.port);
    FindUart(x, k.peripherals.uart, mcu, b.clock, leaves, per);
    FindPwm(x, k.peripherals.pwm, mcu, b.clock, leaves, per);
    if (per.pwm) outputPorts.insert(per.pwmSetting.port);
    if (per.uart)
        ram.insert(ram.end(), {{"PlcUartQueue", 16}, {"PlcUartHead", 1}, {"PlcUartCount", 1}, {"PlcUartBusy", 1},
                               {"PlcUartByte", 1}, {"PlcUartHave", 1}});
    for (char port : outputPorts) ram.push_back({PortRegister("PORT", port) + "_IMAGE", 1});
    std::string error;
    if (!GeneratePic16(p.c->code, mcu, ram, PicOptions{settings.peephole}, &program, &error)) {
        Report(x, RK_ERROR, {}, error);
        return false;
    }
    for (const PicPlace &place : program.places) b.placed.insert(place.symbol);
    std::vector<std::string> adcNames;
    // The analog inputs are looked up only now because their order comes from the generated
    // program.
    for (NameId a : program.adcInputs) adcNames.push_back(NameText(p.c->code.names, a));
    FindAdcInputs(x, *chip, mcu, adcNames, leaves, b.pins, per);
    per.eeprom = k.peripherals.eeprom;
    CheckEepromFits(x, k, mcu, chip->eepromBytes, leaves);
    CheckPeripheralPins(x, mcu, b.pins, per);
    if (x.failed) return false;

    // The file: the chip, the configuration, the constants, the RAM, the runtime, the program.
    uint32_t config = ConfigWord(*chip, mcu, b.clock, settings.watchdog);
    Oscillator osc = OscillatorFor(b.clock);
    std::string asmText =
        "; " + k.name + ".asm: written by varnel kit for " + k.name + ": the firmware for a " + mcu.name + " at " +
        std::to_string(b.clock) + " Hz,\n; in PIC16 assembly for gpasm (Debian: gputils). `make` builds " + k.name +
        ".hex; the program's code (PlcCycle, one scan)\n; is the PIC16 back end's, the runtime main.inc and the routines below.\n"
        "    processor " + chip->part + "\n    radix dec ; gpasm reads a bare number as hex otherwise\n"
        "    #include <p" + chip->part + ".inc>\n"
        "    errorlevel -302, -305, -312 ; the bank and page bits are the code's own\n\n"
        "; The configuration word: the record's " + Hex(mcu.configWord & 0xFFFF, 4) + " with the " + osc.name +
        " oscillator for the crystal\n; and the watchdog " + (settings.watchdog ? "on" : "off") + ".\n"
        "    __config " + (chip->analog == PA_ANSEL_H ? "_CONFIG1, " : "") + Hex(config, 4) + "\n";
    // These chips have a second configuration word, and it is taken unchanged from the high half
    // of the record's value.
    if (chip->analog == PA_ANSEL_H) asmText += "    __config _CONFIG2, " + Hex(mcu.configWord >> 16, 4) + "\n";
    // The reload is added to the running timer, so counts gathered since the overflow are not
    // lost; the extra 7 replace those missed while it is stopped. With 50000 counts the start is
    // 15536 (0x3CB0) and the reload 15543 (0x3CB7).
    uint32_t reload = 65536 - b.tick.counts + TICK_RELOAD_STOPPED;
    asmText += "\n; The tick: " + TickText(b.tick, b.clock) + ".\n" +
               Define("PLC_TICK_OVERFLOWS", std::to_string(b.tick.overflows), "Timer1 overflows a tick") +
               Define("PLC_TICK_START", Hex(65536 - b.tick.counts, 4), "Timer1's first count") +
               Define("PLC_TICK_RELOAD", Hex(reload & 0xFFFF, 4), "added at each overflow");
    if (per.uart) asmText += Define("PLC_UART_BUSY_CYCLES", std::to_string(k.uartBusyCycles), "scans the transmitter is busy after a byte");
    if (per.eeprom) asmText += Define("PLC_EEPROM_BUSY_CYCLES", std::to_string(EEPROM_WRITE_BUSY_CYCLES), "scans the store is busy after a write");
    asmText += "\n" + program.equates + "\n; The bank of each input's and output's variable, for banksel.\n";
    // Every placed bit variable with this prefix gets a constant, not just those with a pin. The
    // full register address is given, and banksel takes the bank from it.
    for (const PicPlace &place : program.places)
        if (place.bit >= 0 && b.placed.count(place.symbol) && place.symbol.compare(0, 4, "U_b_") == 0)
            asmText += Define("PLC_BANK_" + place.symbol, Hex(place.address), "its byte");
    std::string runtime = std::string("\n    #include \"main.inc\"\n");
    std::string generated = ClearRam(mcu) + InitChip(b, settings, per) + ReadInputs(b, settings) + WriteOutputs(b) +
                            ReadAdc(b, per) + PeripheralsCycle(per);
    // Kept in its own string because the text is used twice: in the assembly file and in the count
    // of flash words below.
    std::string pwm = per.pwm ? PwmRoutine(per) : "";
    asmText += runtime + pwm + generated;
    if (per.uart) asmText += "\n    #include \"uart.inc\"\n";
    if (per.eeprom) asmText += "\n    #include \"eeprom.inc\"\n";
    asmText += "\n    #include \"user.inc\"\n\n" + program.code + "\n    end\n";

    // What it needs of the flash: the runtime's words and the program's.
    int32_t pageWords = PicPageSelectWords(mcu);
    // gpasm's count of the words used (main.inc leaves two empty before the vector at 4).
    int32_t runtimeWords = PicAsmWords(PicMainText, pageWords) + PicAsmWords(pwm + generated, pageWords) +
                           (per.uart ? PicAsmWords(PicUartText, pageWords) : 0) +
                           (per.eeprom ? PicAsmWords(PicEepromText, pageWords) : 0) + PicAsmWords(PicUserText, pageWords);
    int32_t words = runtimeWords + program.codeWords;
    // The comparison is in words, as flashSize is for these chips. Nothing has been stored in
    // files or summary yet, so a failure leaves both as the caller passed them.
    if (words > mcu.flashSize) {
        Report(x, RK_ERROR, {}, "the program needs " + std::to_string(words) + " words of flash (" + std::to_string(program.codeWords) +
                                    " its scan, " + std::to_string(runtimeWords) + " the runtime), and the " + mcu.name + " has " +
                                    std::to_string(mcu.flashSize));
        return false;
    }
    std::string name = k.name;
    // The RAM figures are fixed numbers from this run, while the flash figure is read from gpasm's
    // listing at each build and so includes what the user adds. The doubled dollar sign passes the
    // command substitution through make to the shell. The Makefile is itself a prerequisite of the
    // .hex, so a changed Makefile causes a rebuild.
    std::string makefile =
        "# Makefile: written by varnel kit for " + name + ": the firmware for a " + mcu.name + "\n# at " + std::to_string(b.clock) +
        " Hz, with gpasm (Debian: gputils). `make` writes " + name + ".hex (and the .cod and\n# .lst a simulator and you read) and prints "
        "the use of flash and RAM; `make flash` writes the\n# hex into the chip with pk2cmd (a PICkit 2; set PROGRAMMER for another "
        "programmer's command).\nTARGET = " + name + "\nPART = " + chip->programmerPart + "\nFLASH_WORDS = " +
        std::to_string(mcu.flashSize) + "\nRAM_USED = " + std::to_string(program.ramBytes) + "\nRAM_BYTES = " +
        std::to_string(program.ramAvailable) + "\nPROGRAMMER = pk2cmd -P$(PART) -F$(TARGET).hex -M -R\n\n"
        "all: $(TARGET).hex\n"
        "\t@echo \"flash: $$(sed -n 's/^Program Memory Words Used: *\\([0-9]*\\).*/\\1/p' $(TARGET).lst) of $(FLASH_WORDS) words\"\n"
        "\t@echo \"RAM: $(RAM_USED) of $(RAM_BYTES) bytes for variables (and 16 bytes of common RAM for the runtime)\"\n\n"
        "$(TARGET).hex: $(TARGET).asm main.inc user.inc" + std::string(per.uart ? " uart.inc" : "") +
        (per.eeprom ? " eeprom.inc" : "") + " Makefile\n\tgpasm -q -w 1 $(TARGET).asm\n\n"
        "flash: $(TARGET).hex\n\t$(PROGRAMMER)\n\n"
        "clean:\n\trm -f $(TARGET).hex $(TARGET).cod $(TARGET).lst\n\n.PHONY: all flash clean\n";
    std::string pinMap = "# pins.map: written by varnel kit for " + name + " on the " + mcu.name +
                         ":\n# NAME=PORT:BIT for every input and output (\":low\": an active-low input), NAME=adc:CHANNEL:PORT:BIT\n"
                         "# for every analog input, NAME=pwm:PORT:BIT for the PWM output (NAME its duty), as\n"
                         "# tests/pic/gpsim_driver reads it; a wiring list.\n";
    // Pins the code never uses are listed too, since the wiring is the same whether or not a
    // variable was placed.
    for (const AvrPin &pin : b.pins)
        pinMap += pin.signal->name + "=" + pin.port + ":" + std::to_string(pin.bit) +
                  (pin.signal->input && ChoiceOf(settings, pin.signal->name).activeLow ? ":low" : "") + "\n";
    for (const AdcInput &a : per.adc) {
        const McuPinInfo *io = PinOf(mcu, a.pin).io;
        // The port and bit are added only when the catalogue has them for the pin; otherwise the
        // entry ends after the channel.
        pinMap += a.name + "=adc:" + std::to_string(a.channel) + (io ? std::string(":") + io->port + ":" + std::to_string(io->bit) : "") + "\n";
    }
    if (per.pwm) pinMap += per.pwmSetting.duty + "=pwm:" + per.pwmSetting.port + ":" + std::to_string(per.pwmSetting.bit) + "\n";

    // The conditions here match those of the include lines in the assembly and of the Makefile's
    // prerequisites: an optional .inc file is delivered exactly when the other two mention it.
    files = {{name + ".asm", asmText}, {"main.inc", PicMainText}};
    if (per.uart) files.push_back({"uart.inc", PicUartText});
    if (per.eeprom) files.push_back({"eeprom.inc", PicEepromText});
    files.push_back({"user.inc", PicUserText});
    files.push_back({"Makefile", makefile});
    files.push_back({"pins.map", pinMap});

    char line[256];
    summary = "chip: " + std::string(mcu.name) + " (gpasm -p " + chip->part + "), clock " + std::to_string(b.clock) + " Hz, " +
              osc.name + " oscillator\ntick: " + TickText(b.tick, b.clock) + "\n";
    for (const AvrPin &pin : b.pins) {
        snprintf(line, sizeof line, "pin %2d  R%c%d  %-16s %s\n", int(pin.pin), pin.port, int(pin.bit), pin.signal->name.c_str(),
                 PinRole(settings, pin).c_str());
        summary += line;
    }
    for (const AdcInput &a : per.adc) {
        snprintf(line, sizeof line, "pin %2d  AN%d  %-16s analog input\n", int(a.pin), int(a.channel), a.name.c_str());
        summary += line;
    }
    if (per.uart) {
        const UartSetting &u = per.uartSetting;
        // PIC16 registers take SPBRG and BRGH separately, so both are shown, with the size of the
        // error as a positive number and its direction in words.
        snprintf(line, sizeof line, "uart: pins %d (RX) and %d (TX), %d baud: SPBRG %u%s, %.2f %% %s\n", int(mcu.uartRxPin),
                 int(mcu.uartTxPin), int(u.baud), unsigned(u.spbrg), u.highSpeed ? " BRGH" : "", std::fabs(u.errorPercent),
                 u.errorPercent < 0 ? "slow" : "fast");
        summary += line;
    }
    if (per.pwm) {
        snprintf(line, sizeof line, "pwm: pin %d  R%c%d  CCP2, %.2f Hz for %d Hz\n", int(per.pwmSetting.pin), per.pwmSetting.port,
                 int(per.pwmSetting.bit), per.pwmSetting.hz, int(per.pwmSetting.asked));
        summary += line;
    }
    if (per.eeprom) summary += "eeprom: " + std::to_string(k.eepromBytes) + " of " + std::to_string(chip->eepromBytes) + " bytes\n";
    summary += std::string("watchdog: ") + (settings.watchdog ? "on, prescaler 1:16 (nominal 260 to 290 ms)" : "off") + "\n";
    summary += "flash: " + std::to_string(words) + " of " + std::to_string(mcu.flashSize) + " words (" +
               std::to_string(program.codeWords) + " the scan); RAM: " + std::to_string(program.ramBytes) + " of " +
               std::to_string(program.ramAvailable) + " bytes\n";
    return true;
}
