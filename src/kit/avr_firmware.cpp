// The AVR kit around the firmware back end's C: a PLC runtime with an input and an output
// image, the watchdog, an overrun count, the user's hooks (user.c, written once), and the
// chip's own ADC, USART, Timer2 PWM and EEPROM for the peripheral elements, configured from
// the catalogue's record (ADC table, UART pins, PWM pin) and the header's CRYSTAL= and BAUD=.
// A chip without what the program uses is refused at the element's place; a baud rate or a
// PWM frequency the chip can only come near is warned of at its place. The Makefile has the
// fuses for an external crystal with brown-out detection (make fuses), and README.txt lists
// them with the avrdude lines.
#include "kit/avr.h"

#include "compile/compile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace {

// ---- The peripherals ------------------------------------------------------------------

struct AdcInput {
    // The ladder name, from the program's list of analog inputs. The reports, io.c, pins.map and
    // the summary all show it.
    std::string name;
    // The package pin that the IO LIST gives the name. FindAdcInputs has checked that it is an
    // analog pin of the chip.
    int32_t pin;
    // The multiplexer value from the catalogue's ADC table. It goes into PlcAdcMux as it stands
    // and is also printed as the channel number, so 3 reads as ADC3.
    uint8_t mux;
};

// One result of ChooseUart. The program's own UART and the Modbus slave each have one, since their
// speeds come from different settings.
struct UartSetting {
    int32_t baud;         // BAUD=
    // The value for the divisor register, one less than the factor the clock is divided by.
    // ChooseUart keeps it within 0 to 4095.
    uint32_t ubrr;
    // True when the baud rate is clock / (8 * (ubrr + 1)), false when it is clock / (16 * (ubrr +
    // 1)). The divisor is meaningless without it.
    bool doubleSpeed;
    // Signed: below zero the line is slow, above zero it is fast. The limit checks therefore take
    // its absolute value.
    double errorPercent;  // of the baud rate made against BAUD=
};

// The template FindPwmSetting in avr.h fills this. It takes clockSelect, hz and asked from
// ChoosePwm and then sets pin, port, bit and duty itself, so those member names must stay as the
// template spells them.
struct PwmSetting {
    int32_t pin;
    char port;
    int32_t bit;
    uint32_t clockSelect;  // Timer2's CS2 bits
    double hz;             // the frequency made
    // Kept beside hz so that the summary can show both what was made and what was asked for.
    int32_t asked;         // the element's frequency
    std::string duty;      // the first SET_PWM's variable
};

// What the Find functions gather and the file writers read. A setting means something only when
// its flag is true: a flag that is false leaves zeros or a setting that must not be used.
struct Peripherals {
    // In the order of the program's analog input list. PlcAdcMux is written in this order, so its
    // index is the input's number on the chip.
    std::vector<AdcInput> adc;
    // Never true together with modbus: there is one USART to give, and FindModbus refuses it once
    // this is set.
    bool uart = false;
    UartSetting uartSetting = {};
    bool pwm = false;
    PwmSetting pwmSetting = {};
    bool modbus = false;              // the RTU slave on the USART
    UartSetting modbusSetting = {};
};

// At most this many variables forced at once on the chip (4 bytes of RAM each).
constexpr int AVR_MODBUS_FORCES = 16;

// Returns a std::string so that a plain literal may stand on either side of it in a + chain.
std::string ChipName(const McuInfo &mcu) { return mcu.name; }

// The analog pins as ranges, "33-40".
std::string AdcPins(const McuInfo &mcu) {
    // The catalogue's table need not be in pin order, and the run search below only sees
    // neighbours in the list, so the pins are sorted first.
    std::vector<int32_t> pins;
    for (int i = 0; i < mcu.adcCount; i++) pins.push_back(mcu.adcTable[i].pin);
    std::sort(pins.begin(), pins.end());
    std::string list;
    // Each round takes one run of consecutive pins, from i to j, and the next starts after it.
    // Pins 2, 3, 5 give i=0, j=1 and \"2-3\", then i=2, j=2 and \"5\", joined as \"2-3, 5\".
    for (size_t i = 0; i < pins.size();) {
        size_t j = i;
        while (j + 1 < pins.size() && pins[j + 1] == pins[j] + 1) j++;
        // A run of one pin (j equal to i) gets no dash, and the comma is left out before the first
        // run.
        list += (list.empty() ? "" : ", ") + std::to_string(pins[i]) + (j > i ? "-" + std::to_string(pins[j]) : "");
        i = j + 1;
    }
    return list;
}

// Turns each analog input name into a pin and a multiplexer value in out.adc. A name that fails is
// reported and skipped, so one run shows the problems of all names rather than the first alone.
void FindAdcInputs(AvrContext &x, const KitProgram &k, const McuInfo &mcu, const std::vector<SimLeaf> &leaves,
                   Peripherals &out) {
    const Compilation &c = *x.p.c;
    for (const std::string &name : k.adcInputs) {
        // The first READ_ADC of this name gives the place for the reports. Without such an element
        // the place stays empty.
        const SimLeaf *use = nullptr;
        for (const SimLeaf &l : leaves)
            if (!use && l.kind == EK_READ_ADC && name == l.leaf->d.readAdc.name) use = &l;
        SourcePlace at = use ? ElementAt(c, *use) : SourcePlace{};
        // Tested before the pin, because without a converter the advice to choose one of the
        // analog pins would name an empty list.
        if (mcu.adcCount == 0) {
            Report(x, RK_ERROR, at, "READ_ADC " + name + " needs an analog input, and the " + ChipName(mcu) +
                                        " has no analog-to-digital converter");
            continue;
        }
        // Pin 0 stands for a name that the IO LIST gives no pin, so it must be caught before the
        // channel lookup.
        int32_t pin = IoListPin(c, name);
        if (pin == 0) {
            Report(x, RK_ERROR, at, "the analog input " + name + " has no pin: give it one in the IO LIST ('" + name +
                                        " at PIN'; the " + ChipName(mcu) + "'s analog pins are " + AdcPins(mcu) + ")");
            continue;
        }
        // This report points at the IO LIST line and not at the element, because the pin number
        // there is what has to change.
        if (!HasAdcChannel(mcu, pin)) {
            Report(x, RK_ERROR, PinLine(c, name), "pin " + std::to_string(pin) + " of " + name +
                                                      " is not an analog input of the " + ChipName(mcu) +
                                                      " (they are " + AdcPins(mcu) + ")");
            continue;
        }
        // HasAdcChannel has just accepted the pin, so the loop is there to fetch its multiplexer
        // value, not to test it again.
        uint8_t mux = 0;
        for (int i = 0; i < mcu.adcCount; i++)
            if (mcu.adcTable[i].pin == pin) mux = mcu.adcTable[i].muxValue;
        out.adc.push_back({name, pin, mux});
    }
}

// The divisor nearest the baud rate, in normal or double speed.
bool ChooseUart(int32_t clock, int32_t baud, UartSetting *s) {
    // Returns false, with *s untouched, when neither speed gives a divisor in range. The baud rate
    // must be above 0, which both callers make sure of, since it is divided by here.
    bool found = false;
    for (bool doubleSpeed : {false, true}) {
        // The USART takes 16 clocks for a bit, or 8 at double speed. Kept as a double, the product
        // cannot overflow and the division below keeps its fraction.
        double divisor = (doubleSpeed ? 8.0 : 16.0) * baud;
        // The hardware divides by the register's value plus one. At 16 MHz and 9600 baud in normal
        // speed, 16000000 / 153600 = 104.17 rounds to 104, so the register gets 103.
        long ubrr = std::lround(clock / divisor) - 1;
        // Below 0 the baud rate is too fast for this clock, above 4095 it is too slow for the
        // 12-bit register. The other speed may still do.
        if (ubrr < 0 || ubrr > 4095) continue;
        // The rate the rounded divisor really gives: divisor / baud is the 16 or the 8 again, so
        // 103 in normal speed makes 16000000 / (16 * 104) = 9615.38 baud, 0.16 % fast.
        double made = clock / (divisor / baud * double(ubrr + 1));
        double error = 100.0 * (made - baud) / baud;
        // Double speed must be strictly better to win. At 16 MHz, 9600 baud comes out equal both
        // ways and stays at normal speed, while 115200 is 3.55 % slow in normal speed and 2.12 %
        // fast in double, so double is taken.
        if (found && std::fabs(error) >= std::fabs(s->errorPercent)) continue;
        *s = {baud, uint32_t(ubrr), doubleSpeed, error};
        found = true;
    }
    return found;
}

// Sets out.uart last, after a divisor is found. FindModbus, CheckPeripheralPins and the writers
// rely on the flag to mean that uartSetting is usable.
void FindUart(AvrContext &x, const KitProgram &k, const AvrBoard &b, const std::vector<SimLeaf> &leaves,
              Peripherals &out) {
    if (!k.peripherals.uart) return;
    const Compilation &c = *x.p.c;
    // Any of these three kinds needs the USART. The first one found stands for all of them in the
    // reports.
    const SimLeaf *use = FirstLeaf(leaves, {EK_UART_SEND, EK_UART_RECV, EK_FORMATTED_STRING});
    SourcePlace at = use ? ElementAt(c, *use) : SourcePlace{};
    // A receive pin of 0 in the catalogue's record is how a chip without a UART is recognised.
    if (b.mcu->uartRxPin == 0) {
        Report(x, RK_ERROR, at, "this element needs a UART, and the catalogue gives the " + ChipName(*b.mcu) + " none");
        return;
    }
    int32_t baud = 0;
    SourcePlace baudAt = SettingLine(c, "BAUD=", &baud);
    // The order of the two tests matters: ChooseUart divides by the baud rate, so a missing, zero
    // or negative BAUD= has to stop here.
    if (baud <= 0 || !ChooseUart(b.clock, baud, &out.uartSetting)) {
        // The report stands at the BAUD= line when there is one, else at the element that needs
        // the speed.
        Report(x, RK_ERROR, baudAt.line ? baudAt : at,
               baud <= 0 ? "the UART needs its speed: add a header line BAUD=<bits per second>, for example BAUD=9600"
                         : "the USART cannot make " + std::to_string(baud) + " baud from a " + std::to_string(b.clock) +
                               " Hz clock");
        return;
    }
    out.uart = true;
    // A warning does not stop the kit, so out.uart is already true here. At 16 MHz, 115200 baud is
    // 2.12 % fast and is warned of, 9600 at 0.16 % is not.
    if (std::fabs(out.uartSetting.errorPercent) > 2.0)
        Report(x, RK_WARNING, baudAt, "the USART makes " + std::to_string(baud) + " baud from " + std::to_string(b.clock) +
                                          " Hz only " + Fixed(std::fabs(out.uartSetting.errorPercent), 2) + " % " +
                                          (out.uartSetting.errorPercent < 0 ? "slow" : "fast") +
                                          ", more than the 2 % a serial line tolerates: choose a crystal that divides it");
}

// The Modbus RTU slave takes the USART: refused when the program uses it, or the chip has
// none; its speed is --modbus-baud, else the project's BAUD=, else 9600.
void FindModbus(AvrContext &x, const KitSettings &s, const AvrBoard &b, const std::vector<SimLeaf> &leaves,
                Peripherals &out) {
    if (!s.modbus) return;
    const Compilation &c = *x.p.c;
    // Reads what FindUart decided, so it must run after FindUart. In the other order both could
    // claim the USART.
    if (out.uart) {
        const SimLeaf *use = FirstLeaf(leaves, {EK_UART_SEND, EK_UART_RECV, EK_FORMATTED_STRING});
        Report(x, RK_ERROR, use ? ElementAt(c, *use) : SourcePlace{},
               "--modbus puts the Modbus RTU slave on the chip's USART, and this element uses the UART too: "
               "leave out --modbus, or the program's UART elements");
        return;
    }
    if (b.mcu->uartRxPin == 0) {
        // The reports about --modbus itself carry no place, since an option stands on no line of
        // the project.
        Report(x, RK_ERROR, {}, "--modbus needs a USART, and the catalogue gives the " + ChipName(*b.mcu) + " none");
        return;
    }
    // 0 means that --modbus-baud was not given, and only then is the header asked. Whatever is
    // still not above 0 after that becomes 9600, so ChooseUart gets a speed it can divide by.
    int32_t baud = s.modbusBaud;
    if (baud == 0) SettingLine(c, "BAUD=", &baud);
    if (baud <= 0) baud = 9600;
    if (!ChooseUart(b.clock, baud, &out.modbusSetting)) {
        Report(x, RK_ERROR, {}, "--modbus: the USART cannot make " + std::to_string(baud) + " baud from a " +
                                    std::to_string(b.clock) + " Hz clock");
        return;
    }
    if (std::fabs(out.modbusSetting.errorPercent) > 2.0)
        Report(x, RK_WARNING, {}, "--modbus: the USART makes " + std::to_string(baud) + " baud from " +
                                      std::to_string(b.clock) + " Hz only " + Fixed(std::fabs(out.modbusSetting.errorPercent), 2) +
                                      " % off, more than the 2 % a serial line tolerates");
    // Set last, as out.uart is: the pin check, the extra files and the Makefile's object list all
    // follow this flag.
    out.modbus = true;
}

// Timer2 in fast PWM runs at clock / (256 * prescaler): the prescaler nearest.
PwmSetting ChoosePwm(const AvrChip &chip, int32_t clock, int32_t asked) {
    // Pin, port, bit and duty stay zero or empty here. FindPwmSetting fills them in after it has
    // called this.
    PwmSetting best = {};
    // The list ends at a prescaler of 0, which also keeps the division below from dividing by
    // zero.
    for (uint32_t i = 0; chip.timer2Prescalers[i]; i++) {
        // With a prescaler of 64, a 16 MHz clock gives 16000000 / (256 * 64) = 976.56 Hz. The
        // 256.0 makes the division one of doubles, so the fraction is not lost.
        double hz = clock / (256.0 * chip.timer2Prescalers[i]);
        // The first prescaler is taken whatever it makes, since best.hz is still 0 and not a real
        // candidate. On a tie the earlier one stays.
        if (i == 0 || std::fabs(hz - asked) < std::fabs(best.hz - asked)) {
            // The clock select counts from 1 while the list counts from 0.
            best.clockSelect = i + 1;
            best.hz = hz;
        }
    }
    best.asked = asked;
    return best;
}

// The lambda carries the chip and the clock into the shared template, which knows nothing of
// Timer2's prescalers.
void FindPwm(AvrContext &x, const KitProgram &k, const AvrBoard &b, const std::vector<SimLeaf> &leaves,
             Peripherals &out) {
    if (!k.peripherals.pwm) return;
    FindPwmSetting(x, *b.mcu, b.clock, leaves, [&](int32_t hz) { return ChoosePwm(*b.chip, b.clock, hz); },
                   &out.pwmSetting);
    // x.failed also holds errors from before this call, so pwm is then false even if the PWM
    // itself was in order. No files are written in that case.
    out.pwm = !x.failed;
}

// A digital input or output may not stand on a pin a peripheral uses.
void CheckPeripheralPins(AvrContext &x, const AvrBoard &b, const Peripherals &per) {
    // Built from the flags and the ADC list, so this must run after all the Find functions. A
    // peripheral that was refused claims no pin.
    std::vector<TakenPin> taken;
    if (per.uart || per.modbus) {
        // One owner is enough for both USART pins, because uart and modbus are not true together.
        std::string user = per.modbus ? "the Modbus slave's" : "the UART's";
        taken.push_back({b.mcu->uartRxPin, user + " receive pin (RXD)"});
        taken.push_back({b.mcu->uartTxPin, user + " transmit pin (TXD)"});
    }
    if (per.pwm) taken.push_back({per.pwmSetting.pin, "the PWM output (OC2)"});
    for (const AdcInput &a : per.adc) taken.push_back({a.pin, "the analog input " + a.name + "'s"});
    CheckPinsFree(x, b.pins, taken);
}

// ---- The fuses ------------------------------------------------------------------------

struct Fuses {
    // The raw fuse bytes, in which a 0 bit is a programmed one, as AVR fuses have it.
    uint8_t low, high, extended;
    // False when the chip needs no extended fuse written. The extended byte must then not reach
    // avrdude, and every writer tests this first.
    bool hasExtended;
};

// An external crystal (CKSEL by the clock's range, the slowest start-up), brown-out
// detection for a 5 V supply, the EEPROM kept through a chip erase, JTAG and the ATmega103
// and ATmega161 modes off, the watchdog left to the firmware.
Fuses FusesFor(const AvrChip &chip, int32_t clock) {
    // The limits are 0.9 MHz and 3 MHz, each belonging to the range above it: exactly 3000000 Hz
    // gets 0x0F. FuseLines repeats these limits in words, so both must change together.
    uint8_t cksel = clock < 900000 ? 0x0B : clock < 3000000 ? 0x0D : 0x0F;
    // The upper four bits of the low fuse are all 1: clock not divided, no clock output, slowest
    // start-up. The brown-out level sits in the extended fuse in this layout, so that fuse is
    // always written.
    if (chip.fuses == AFL_CKDIV8) return {uint8_t(0xF0 | cksel), 0xD1, 0xF9, true};
    uint8_t ckopt = clock > 8000000 ? 0x00 : 0x10;  // programmed (0) for a crystal above 8 MHz
    // Here the low fuse's upper bits 0011 put the brown-out detection on at its higher level. A 16
    // MHz crystal gives low 0x3F and high 0xC1; exactly 8 MHz gives high 0xD1, because CKOPT is
    // programmed only above it. The extended fuse is written just for chips with the ATmega103
    // compatibility fuse, where 0xFF leaves it unprogrammed.
    return {uint8_t(0x30 | cksel), uint8_t(0xC1 | ckopt), 0xFF, chip.m103c};
}

std::string Hex(uint8_t v) {
    // \"0x\", two digits and the closing zero take five of the eight bytes, so no value of a byte
    // is cut.
    char text[8];
    snprintf(text, sizeof text, "0x%02X", v);
    return text;
}

// Used by both README.txt and the summary, so they show the same avrdude options. The Makefile
// writes the same bytes through its LFUSE, HFUSE and EFUSE variables.
std::string FuseArguments(const Fuses &f) {
    return "-U lfuse:w:" + Hex(f.low) + ":m -U hfuse:w:" + Hex(f.high) + ":m" +
           (f.hasExtended ? " -U efuse:w:" + Hex(f.extended) + ":m" : "");
}

// ---- The files ------------------------------------------------------------------------

std::string Define(const std::string &name, const std::string &value, const std::string &comment) {
    return "#define " + name + " " + value + " /* " + comment + " */\n";
}

// Each on/off macro is written as 1 or 0 and not left undefined, while the numbers that belong to
// a peripheral come only when it is on. Code that uses such a number must therefore stand under
// the matching switch.
std::string Config(const KitProgram &k, const KitSettings &s, const Peripherals &per) {
    std::string text = "\n/* The runtime's configuration (plc.h): what the program uses and how. */\n";
    text += Define("PLC_WATCHDOG", s.watchdog ? "1" : "0", "reset every scan; off with --no-watchdog");
    // The count of resolved inputs. It is also the length of PlcAdcMux in io.c, which is written
    // from the same list.
    text += Define("PLC_ADC_INPUTS", std::to_string(per.adc.size()), "analog inputs read before each scan");
    text += Define("PLC_UART", per.uart ? "1" : "0", "UART_SEND, UART_RECV, FORMATTED_STRING");
    if (per.uart) {
        text += Define("PLC_UART_UBRR", std::to_string(per.uartSetting.ubrr) + "u", "the USART's divisor");
        text += Define("PLC_UART_2X", per.uartSetting.doubleSpeed ? "1" : "0", "double speed");
        text += Define("PLC_UART_BUSY_CYCLES", std::to_string(k.uartBusyCycles),
                       "scans the transmitter is busy after a byte, as varnel sim counts them");
    }
    text += Define("PLC_EEPROM", k.peripherals.eeprom ? "1" : "0", "PERSIST");
    if (k.peripherals.eeprom)
        text += Define("PLC_EEPROM_BUSY_CYCLES", std::to_string(EEPROM_WRITE_BUSY_CYCLES),
                       "scans the store is busy after a write, as varnel sim counts them");
    if (per.modbus)
        text += "#ifdef PLC_MODBUS_OFF /* make modbus-cost: the same firmware without the slave */\n"
                "#define PLC_MODBUS 0\n#else\n" +
                Define("PLC_MODBUS", "1", "the Modbus RTU slave on the USART (--modbus)") + "#endif\n";
    else text += Define("PLC_MODBUS", "0", "the Modbus RTU slave on the USART (--modbus)");
    // These stand outside the PLC_MODBUS_OFF test, so they stay defined in the build without the
    // slave, where PLC_MODBUS is 0.
    if (per.modbus) {
        text += Define("PLC_MODBUS_SLAVE", std::to_string(s.slave), "its address");
        text += Define("PLC_MODBUS_BAUD", std::to_string(per.modbusSetting.baud) + "UL", "its speed");
        text += Define("PLC_MODBUS_UBRR", std::to_string(per.modbusSetting.ubrr) + "u", "the USART's divisor");
        text += Define("PLC_MODBUS_2X", per.modbusSetting.doubleSpeed ? "1" : "0", "double speed");
        text += Define("PLC_MB_FORCES", std::to_string(AVR_MODBUS_FORCES), "variables forced at once, at most");
    }
    text += Define("PLC_PWM", per.pwm ? "1" : "0", "SET_PWM");
    if (per.pwm) {
        // The port letter is joined to a std::string, as in DDRB. Adding a char to a bare literal
        // would move a pointer instead of building the name.
        const PwmSetting &p = per.pwmSetting;
        text += Define("PLC_PWM_CS", std::to_string(p.clockSelect), "Timer2's clock select: " + Fixed(p.hz, 2) + " Hz");
        text += Define("PLC_PWM_DDR", std::string("DDR") + p.port, "OC2's port");
        text += Define("PLC_PWM_PORT", std::string("PORT") + p.port, "");
        text += Define("PLC_PWM_BIT", std::to_string(p.bit), "and bit");
    }
    return text;
}

// Builds ladder.h from three parts: fixed types and prototype, the configuration from Config, and
// the extern declarations. The definitions are in ladder.c, so the types written here must agree
// with those there.
std::string FirmwareHeader(const KitProgram &k, const KitSettings &s, const Peripherals &per) {
    std::string text =
        "/* ladder.h: written by varnel kit for " + k.name + ".\n"
        "   The types that ladder.c needs, PlcCycle's prototype, the runtime's configuration\n"
        "   and an extern declaration of every variable of the program, so the runtime and\n"
        "   user.c can read and write them by their C names: the ladder name N is U_b_N as a\n"
        "   bit and U_i_N as an integer. The inputs and outputs are such variables too: the\n"
        "   images io.c reads before and writes after each scan. */\n"
        "#ifndef LADDER_H\n#define LADDER_H\n\n"
        "typedef signed short SWORD;\ntypedef unsigned char BOOL;\n\n"
        "/* One scan of all rungs, in ladder.c. Never inlined, not even by link-time\n"
        "   optimisation, so a simulator finds each scan at its address. */\n"
        "#ifdef __GNUC__\n__attribute__((noinline))\n#endif\nvoid PlcCycle(void);\n" +
        Config(k, s, per) + "\n/* The variables. */\n";
    // Pin signals first, then the others. A signal that ladder.c does not define is left out,
    // since a use of its name could not be linked; all that are not bits are declared as 16-bit
    // words.
    for (const std::vector<KitSignal> *list : {&k.signals, &k.others})
        for (const KitSignal &v : *list)
            if (v.inLadderC)
                text += std::string("extern ") + (v.kind == SYM_BIT ? "BOOL " : "SWORD ") + v.identifier + ";\n";
    return text + "\n#endif\n";
}

// Writes io.c from the pin list. The same order of pins runs through both the read and the write
// function, and ChoiceOf decides for each input on its pull-up and its level.
std::string FirmwareIo(const KitProgram &k, const KitSettings &s, const AvrBoard &b, const Peripherals &per) {
    // One mask of bits for each port letter. Outputs on C0 and C1 make outputs['C'] = 0x03 and a
    // single DDRC line; a port with no such pin gets no line at all.
    std::map<char, uint8_t> outputs, pullups;
    // An input without a pull-up adds to neither mask: after reset its direction bit is 0, which
    // already makes it an input.
    for (const AvrPin &p : b.pins) {
        if (!p.signal->input) outputs[p.port] |= uint8_t(1 << p.bit);
        else if (ChoiceOf(s, p.signal->name).pullup) pullups[p.port] |= uint8_t(1 << p.bit);
    }
    // In PlcIoInit the JTAG release comes before the direction and pull-up lines, because while
    // JTAG is on it holds its pins and the settings for them would not take effect.
    std::string text =
        "/* io.c: written by varnel kit for " + k.name + ": the pins on an " + b.mcu->name + ",\n"
        "   from the project's IO LIST. PlcReadInputs is the input image: before each scan every\n"
        "   input X... is sampled once into its variable, so a scan sees one value of it\n"
        "   throughout. PlcWriteOutputs is the output image: after each scan every output Y...\n"
        "   is written once from its variable, so a coil written twice in a scan never glitches\n"
        "   its pin. An input reads a high pin as 1; an active-low one (--active-low, --pullups)\n"
        "   a low pin, for a switch to ground; --pullup and --pullups turn on its pull-up. */\n"
        "#include <avr/io.h>\n\n#include \"plc.h\"\n\n"
        "#define INPUT_HIGH(pins, bit) (((pins) & _BV(bit)) != 0)\n"
        "#define INPUT_LOW(pins, bit) (((pins) & _BV(bit)) == 0)\n"
        "#define SET_OUTPUT_BIT(port, bit, v) \\\n    do { \\\n"
        "        if (v) (port) |= _BV(bit); \\\n        else (port) &= (uint8_t)~_BV(bit); \\\n"
        "    } while (0)\n\n"
        "void PlcIoInit(void)\n{\n" + JtagRelease(*b.chip, b.pins) +
        "    /* Outputs start low: PORTx is 0 after reset, DDRx makes them drive. */\n" +
        Masks(outputs, "DDR", "    ") + Masks(pullups, "PORT", "    ") + "}\n\n"
        "void PlcReadInputs(void)\n{\n";
    for (const AvrPin &p : b.pins) {
        if (!p.signal->input) continue;
        // The level is turned round here, when the variable is read, so the ladder sees 1 for a
        // closed switch to ground and needs no inverted contacts.
        const char *test = ChoiceOf(s, p.signal->name).activeLow ? "INPUT_LOW" : "INPUT_HIGH";
        text += "    " + PinComment(p) + "    " + p.signal->identifier + " = " + test + "(PIN" + p.port + ", " +
                std::to_string(p.bit) + ");\n";
    }
    text += "}\n\nvoid PlcWriteOutputs(void)\n{\n";
    // Outputs are written bit by bit, which leaves the port's other bits, pull-ups among them, as
    // they are.
    for (const AvrPin &p : b.pins) {
        if (p.signal->input) continue;
        text += "    " + PinComment(p) + "    SET_OUTPUT_BIT(PORT" + std::string(1, p.port) + ", " +
                std::to_string(p.bit) + ", " + p.signal->identifier + ");\n";
    }
    text += "}\n";
    // Left out when there is no analog input, since C does not allow an array of length zero.
    if (!per.adc.empty()) {
        text += "\n/* The analog inputs in the order of PlcAdcImage: each one's multiplexer channel. */\n"
                "const uint8_t PlcAdcMux[PLC_ADC_INPUTS] = {\n";
        // Must keep the order of per.adc: the index alone ties a channel to its input, the name
        // appears only in the comment.
        for (const AdcInput &a : per.adc)
            text += "    " + std::to_string(a.mux) + ", /* " + a.name + " at pin " + std::to_string(a.pin) + ": ADC" +
                    std::to_string(a.mux) + " */\n";
        text += "};\n";
    }
    return text;
}

// `make modbus-cost`: the firmware built again without the slave, and the difference of
// flash (text + data) and RAM (data + bss) printed.
const char ModbusCostRule[] =
    "# make modbus-cost: what the Modbus RTU slave takes, against the same firmware without it.\n"
    "modbus-cost: $(TARGET).elf\n"
    "\t@mkdir -p without-modbus\n"
    "\t@for o in $(filter-out modbus_%.o,$(OBJS)); do $(CC) $(CFLAGS) -DPLC_MODBUS_OFF -c -o without-modbus/$$o $${o%.o}.c || exit 1; done\n"
    "\t@$(CC) $(LDFLAGS) -o without-modbus/$(TARGET).elf $(addprefix without-modbus/,$(filter-out modbus_%.o,$(OBJS)))\n"
    "\t@$(SIZE) $(TARGET).elf without-modbus/$(TARGET).elf | awk 'NR == 2 { f = $$1 + $$2; r = $$2 + $$3 } "
    "NR == 3 { printf \"modbus: %d bytes of flash, %d bytes of RAM\\n\", f - $$1 - $$2, r - $$2 - $$3 }'\n\n";

// Takes modbus as a flag because it changes two places: the four extra objects and the modbus-cost
// rule. The object list must match the C files that AvrFirmwareFiles writes, or make would miss a
// source.
std::string FirmwareMakefile(const KitProgram &k, const AvrBoard &b, const Fuses &f, bool modbus) {
    // The whole Makefile is one expression, so the conditional parts are wrapped in std::string or
    // brackets to keep ?: from swallowing the + around them. EFUSE and its avrdude option depend
    // on the same hasExtended. Recipe lines must begin with a tab, and every object depends on the
    // headers and the Makefile, so a newly written configuration rebuilds them all.
    return "# Makefile: written by varnel kit for " + k.name + ": the firmware for an " + b.mcu->name +
           "\n# at " + std::to_string(b.clock) + " Hz, with avr-gcc and avr-libc (Debian: gcc-avr avr-libc)."
           "\n# `make` writes " + k.name + ".elf and " + k.name + ".hex and prints the size;"
           "\n# `make flash` writes the hex into the chip with avrdude (set PROGRAMMER and PORT),"
           "\n# `make fuses` its fuses (README.txt says what they are), `make eeprom IMAGE=FILE`"
           "\n# an EEPROM image such as `varnel sim --eeprom FILE` writes, `make read-eeprom` reads"
           "\n# the chip's back into chip.eep."
           "\n# EXTRA adds compiler options, e.g. EXTRA=-DPLC_NO_SLEEP."
           "\nTARGET = " + k.name + "\nMCU = " + b.chip->gccName + "\nF_CPU = " + std::to_string(b.clock) +
           "\nAVRDUDE_PART = " + b.chip->avrdudePart + "\nPROGRAMMER = usbasp\nPORT = usb\n"
           "LFUSE = " + Hex(f.low) + "\nHFUSE = " + Hex(f.high) + "\n" +
           (f.hasExtended ? "EFUSE = " + Hex(f.extended) + "\n" : "") + "IMAGE = eeprom.bin\n\n"
           "CC = avr-gcc\nOBJCOPY = avr-objcopy\nSIZE = avr-size\n"
           "AVRDUDE = avrdude -p $(AVRDUDE_PART) -c $(PROGRAMMER) -P $(PORT)\n"
           "# ladder.c's 16-bit arithmetic wraps round by itself: it needs no -fwrapv. -mrelax\n"
           "# makes calls short where they reach.\n"
           "CFLAGS = -mmcu=$(MCU) -DF_CPU=$(F_CPU)UL -Os -flto -mrelax -g -std=c99 -Wall -Wextra \\\n"
           "         -ffunction-sections -fdata-sections $(EXTRA)\n"
           "# The .mmcu options keep and place the simulator tag of main.c (PLC_SIMAVR_MCU) outside\n"
           "# the flash; without the tag they do nothing.\n"
           "LDFLAGS = -mmcu=$(MCU) -Os -flto -mrelax -Wl,--gc-sections \\\n"
           "          -Wl,--undefined=_mmcu,--section-start=.mmcu=0x910000\n\n"
           "OBJS = main.o io.o ladder.o user.o adc.o uart.o eeprom.o pwm.o" +
           std::string(modbus ? " modbus_serial.o modbus_slave.o modbus_rtu.o modbus_map.o" : "") + "\n\n"
           "# Debian's avr-size shows the use of flash and RAM with -C; others know the plain form.\n"
           "all: $(TARGET).hex\n"
           "\t@$(SIZE) -C --mcu=$(MCU) $(TARGET).elf 2>/dev/null || $(SIZE) $(TARGET).elf\n\n"
           "$(TARGET).elf: $(OBJS)\n\t$(CC) $(LDFLAGS) -o $@ $(OBJS)\n\n"
           "$(TARGET).hex: $(TARGET).elf\n\t$(OBJCOPY) -O ihex -R .eeprom -R .mmcu $< $@\n\n"
           "%.o: %.c ladder.h plc.h tick.h Makefile\n\t$(CC) $(CFLAGS) -c -o $@ $<\n\n" +
           std::string(modbus ? ModbusCostRule : "") +
           "flash: $(TARGET).hex\n\t$(AVRDUDE) -U flash:w:$(TARGET).hex:i\n\n"
           "fuses:\n\t$(AVRDUDE) " +
           std::string(f.hasExtended ? "-U lfuse:w:$(LFUSE):m -U hfuse:w:$(HFUSE):m -U efuse:w:$(EFUSE):m"
                                     : "-U lfuse:w:$(LFUSE):m -U hfuse:w:$(HFUSE):m") +
           "\n\neeprom:\n\t$(AVRDUDE) -U eeprom:w:$(IMAGE):r\n\n"
           "read-eeprom:\n\t$(AVRDUDE) -U eeprom:r:chip.eep:r\n\n"
           "clean:\n\trm -f $(OBJS) $(TARGET).elf $(TARGET).hex\n\n"
           ".PHONY: all flash fuses eeprom read-eeprom clean\n";
}

// Puts the bytes of FusesFor into words. It does not decode them but repeats the same tests on the
// clock and the layout, so a change there needs the same change here.
std::string FuseLines(const AvrChip &chip, int32_t clock, const Fuses &f) {
    std::string crystal = clock < 900000 ? "0.4 to 0.9 MHz" : clock < 3000000 ? "0.9 to 3 MHz" : "3 MHz and up";
    std::string text = "  low fuse      " + Hex(f.low) + "  external crystal (" + crystal + "), slowest start-up; ";
    // The low fuse holds the brown-out bits in the CKOPT layout and the clock division in the
    // other, so the brown-out level is told here for the one and at the extended fuse for the
    // other.
    text += chip.fuses == AFL_CKDIV8 ? "clock not divided by 8\n" : "brown-out detection on, at 4.0 V\n";
    text += "  high fuse     " + Hex(f.high) + "  JTAG off, SPI programming on, EEPROM kept through a chip erase";
    // The same limit as in FusesFor: exactly 8 MHz counts as CKOPT off.
    if (chip.fuses == AFL_CKOPT) text += clock > 8000000 ? ", CKOPT on (a crystal above 8 MHz)" : ", CKOPT off";
    text += "\n";
    // The CKDIV8 layout always has this line. In the other it comes only for a chip whose extended
    // fuse is written, the one with ATmega103 compatibility.
    if (chip.fuses == AFL_CKDIV8) text += "  extended fuse " + Hex(f.extended) + "  brown-out detection on, at 4.3 V; ATmega161 mode off\n";
    else if (f.hasExtended) text += "  extended fuse " + Hex(f.extended) + "  ATmega103 compatibility (M103C) off: a new chip has it on, and then lacks ports F and G as outputs\n";
    return text;
}

// The fuse text and the avrdude line both come from the same Fuses value that goes into the
// Makefile, so the manual command and make fuses write the same bytes.
std::string Readme(const KitProgram &k, const AvrBoard &b, const Fuses &f, const KitSettings &s) {
    return "README.txt: written by varnel kit for " + k.name + ", firmware for an " + b.mcu->name + "\n"
           "at " + std::to_string(b.clock) + " Hz.\n\n"
           "Build and flash (avr-gcc, avr-libc and avrdude; set PROGRAMMER= and PORT=):\n\n"
           "    make\n    make fuses\n    make flash\n\n"
           "Fuses: a new chip runs from its internal 1 MHz oscillator; these select the crystal\n"
           "at CRYSTAL= (" + std::to_string(b.clock) + " Hz) and brown-out detection for a 5 V supply:\n\n" +
           FuseLines(*b.chip, b.clock, f) +
           "\nwhich `make fuses` writes as\n\n    avrdude -p " + b.chip->avrdudePart + " -c usbasp -P usb " +
           FuseArguments(f) + "\n\n"
           "For a 3.3 V supply the brown-out level must be lower (check the data sheet).\n\n"
           "The runtime (main.c, io.c, plc.h): every 50 ms Timer1 ticks and one scan runs. Before\n"
           "it every input is sampled once into its variable (the input image) and every analog\n"
           "input converted once; after it every output is written once from its variable (the\n"
           "output image). The watchdog is " + (s.watchdog ? "on: it resets the chip when a scan does not come for\n"
                                                   "250 ms (varnel kit --no-watchdog leaves it off)"
                                                 : "off (varnel kit --no-watchdog)") + ". PlcOverruns counts the scans that\n"
           "outlasted their 50 ms tick.\n\n"
           "Your own code goes into user.c: UserInit, UserBeforeScan and UserAfterScan. varnel kit\n"
           "writes user.c once and never replaces it, not even with --force.\n\n"
           "PERSIST variables live in the EEPROM as `varnel sim --eeprom FILE` keeps them (two bytes\n"
           "a variable, low byte first, from address 0): `make eeprom IMAGE=FILE` writes such an\n"
           "image into the chip, `make read-eeprom` reads the chip's into chip.eep.\n";
}

// One line for each signal, for example X=C:0:low for an active-low input on port C bit 0, or
// A=adc:3 for an analog input on channel 3.
std::string FirmwarePinMap(const KitProgram &k, const KitSettings &s, const AvrBoard &b, const Peripherals &per) {
    std::string text = "# pins.map: written by varnel kit for " + k.name + " on the " + b.mcu->name +
                       ":\n# NAME=PORT:BIT for every input and output (\":low\": an active-low input),"
                       " NAME=adc:CHANNEL\n# for every analog input, NAME=pwm:PORT:BIT for the PWM output (NAME its duty),"
                       " as tests/avr/simavr_driver\n# reads it; a wiring list.\n";
    // Only inputs can carry \":low\"; an output is listed without it whatever the settings say of
    // its name.
    for (const AvrPin &p : b.pins)
        text += p.signal->name + "=" + p.port + ":" + std::to_string(p.bit) +
                (p.signal->input && ChoiceOf(s, p.signal->name).activeLow ? ":low" : "") + "\n";
    for (const AdcInput &a : per.adc) text += a.name + "=adc:" + std::to_string(a.mux) + "\n";
    // The line is named after the duty variable of the first SET_PWM, as the PWM output has no
    // name of its own in the IO LIST.
    if (per.pwm)
        text += per.pwmSetting.duty + "=pwm:" + per.pwmSetting.port + ":" + std::to_string(per.pwmSetting.bit) + "\n";
    return text;
}

std::string FirmwareSummary(const KitProgram &k, const KitSettings &s, const AvrBoard &b, const Peripherals &per,
                            const Fuses &f) {
    std::string text = "chip: " + std::string(b.mcu->name) + " (avr-gcc -mmcu=" + b.chip->gccName + "), clock " +
                       std::to_string(b.clock) + " Hz\n" + "tick: " + TickText(b.tick, b.clock) + "\n";
    // Shared by all the formatted lines below. snprintf cuts a line at 255 characters rather than
    // write past the end.
    char line[256];
    for (const AvrPin &p : b.pins) {
        snprintf(line, sizeof line, "pin %2d  P%c%d  %-16s %s\n", int(p.pin), p.port, int(p.bit),
                 p.signal->name.c_str(), PinRole(s, p).c_str());
        text += line;
    }
    for (const AdcInput &a : per.adc) {
        // The name field is 15 wide here and 16 above, because \"ADC3\" is one character longer
        // than \"PC0\". The last column thus lines up for channels of one digit.
        snprintf(line, sizeof line, "pin %2d  ADC%d  %-15s analog input\n", int(a.pin), int(a.mux), a.name.c_str());
        text += line;
    }
    if (per.uart) {
        const UartSetting &u = per.uartSetting;
        // The sign of the error becomes the word slow or fast, so the number itself is printed
        // without it.
        snprintf(line, sizeof line, "uart: pins %d (RXD) and %d (TXD), %d baud: UBRR %u%s, %.2f %% %s\n",
                 int(b.mcu->uartRxPin), int(b.mcu->uartTxPin), int(u.baud), unsigned(u.ubrr),
                 u.doubleSpeed ? " at double speed" : "", std::fabs(u.errorPercent), u.errorPercent < 0 ? "slow" : "fast");
        text += line;
    }
    if (per.pwm) {
        const PwmSetting &p = per.pwmSetting;
        snprintf(line, sizeof line, "pwm: pin %d  P%c%d  OC2, %.2f Hz for %d Hz\n", int(p.pin), p.port, int(p.bit),
                 p.hz, int(p.asked));
        text += line;
    }
    // The bytes are those the PERSIST variables take, set against the chip's whole EEPROM.
    // CheckEepromFits has already refused a program that does not fit.
    if (k.peripherals.eeprom)
        text += "eeprom: " + std::to_string(k.eepromBytes) + " of " + std::to_string(b.chip->eepromBytes) + " bytes\n";
    if (per.modbus) {
        const UartSetting &u = per.modbusSetting;
        snprintf(line, sizeof line, "modbus: RTU slave %d on pins %d (RXD) and %d (TXD), %d baud 8N1: UBRR %u%s, %.2f %% %s\n",
                 s.slave, int(b.mcu->uartRxPin), int(b.mcu->uartTxPin), int(u.baud), unsigned(u.ubrr),
                 u.doubleSpeed ? " at double speed" : "", std::fabs(u.errorPercent), u.errorPercent < 0 ? "slow" : "fast");
        text += line;
        text += "modbus: its cost in flash and RAM: make modbus-cost\n";
    }
    text += std::string("watchdog: ") + (s.watchdog ? "on, 250 ms" : "off") + "\n";
    text += "fuses: " + FuseArguments(f) + " (make fuses)\n";
    return text;
}

// modbus_map.c: the map's numbers and the address of each variable, by number, in flash.
std::string ModbusMapFile(const KitProgram &k) {
    std::string text = "/* modbus_map.c: written by varnel kit for " + k.name +
                       ": the program's Modbus map (docs/modbus.md;\n"
                       "   varnel io --modbus lists it) for modbus_slave.c and modbus_serial.c. */\n"
                       "#include <avr/pgmspace.h>\n\n#include \"ladder.h\"\n#include \"plc.h\"\n#include \"modbus_slave.h\"\n"
                       "\n#if PLC_MODBUS\n" + ModbusConstants(k);
    // The index is the variable's number in the Modbus map. An entry is null where the map has a
    // number but no signal.
    std::vector<const KitSignal *> signalOf = ModbusVariableSignals(k);
    // Coils and discrete inputs come first in the numbering. With 3 coils and 2 discrete inputs
    // this is 5: variables 0 to 4 are BOOL, those from 5 on SWORD.
    uint16_t bits = uint16_t(k.modbus.coils + k.modbus.discreteInputs);
    text += "const uint16_t PlcMbNumBits = " + std::to_string(bits) + "; /* the variables before it are bits */\n";
    std::string table;
    bool unusedBit = false, unusedWord = false;
    for (size_t v = 0; v < signalOf.size(); v++) {
        const KitSignal *sig = signalOf[v];
        // A number without a variable in ladder.c still gets an entry of the right width. Skipping
        // it would shift all later variables to wrong numbers.
        bool bit = v < bits, unused = !sig || !sig->declared;
        (bit ? unusedBit : unusedWord) |= unused;
        table += "    " + (!unused ? "&" + sig->identifier : bit ? "&UnusedBit" : "&UnusedWord") + ",\n";
    }
    if (unusedBit || unusedWord)
        text += "\n/* For the names of the map that ladder.c has no variable for (no element uses them). */\n";
    if (unusedBit) text += "static BOOL UnusedBit;\n";
    if (unusedWord) text += "static SWORD UnusedWord;\n";
    text += "\nvoid *const PlcMbVariables[] PROGMEM = {\n" + table;
    // C99 allows no empty initialiser list, so an empty map gets one null entry.
    if (signalOf.empty()) text += "    0\n";
    return text + "};\n#endif\n";
}

}  // namespace

// Checks first, writes after: files and summary are left untouched when it returns false. Within
// the checks the order matters, as FindModbus needs FindUart's result and CheckPeripheralPins
// needs everybody's.
bool AvrFirmwareFiles(AvrContext &x, const KitProgram &k, const KitSettings &settings, const AvrBoard &board,
                      std::vector<KitFile> &files, std::string &summary) {
    // The names of the options are checked on their own first, and an error there ends the run
    // before any peripheral is looked at.
    CheckInputNames(x, settings, board.pins);
    if (x.failed) return false;
    std::vector<SimLeaf> leaves = ProgramLeaves(x.p.c->prog);
    Peripherals per;
    FindAdcInputs(x, k, *board.mcu, leaves, per);
    FindUart(x, k, board, leaves, per);
    FindPwm(x, k, board, leaves, per);
    FindModbus(x, settings, board, leaves, per);
    CheckEepromFits(x, k, *board.mcu, board.chip->eepromBytes, leaves);
    CheckPeripheralPins(x, board, per);
    // Tested once after all the checks, so the user sees the problems of every peripheral in one
    // run.
    if (x.failed) return false;
    Fuses fuses = FusesFor(*board.chip, board.clock);
    // Assigning replaces whatever the caller's list held. The files of peripherals that are not
    // used are written too, since the Makefile's object list names them in any case.
    files = {
        {"ladder.c", k.cText},
        {"ladder.h", FirmwareHeader(k, settings, per)},
        {"plc.h", AvrPlcHeaderText},
        {"io.c", FirmwareIo(k, settings, board, per)},
        {"main.c", AvrFirmwareMainText},
        {"tick.h", AvrTickText},
        {"adc.c", AvrAdcText},
        {"uart.c", AvrUartText},
        {"eeprom.c", AvrEepromText},
        {"pwm.c", AvrPwmText},
        {"user.c", AvrUserText},
        {"Makefile", FirmwareMakefile(k, board, fuses, per.modbus)},
        {"README.txt", Readme(k, board, fuses, settings)},
        {"pins.map", FirmwarePinMap(k, settings, board, per)},
    };
    // The same flag adds the Modbus objects to the Makefile, so the sources and the object list
    // stay in step.
    if (per.modbus) {
        files.insert(files.end(), {{"modbus_serial.c", AvrModbusSerialText},
                                   {"modbus_slave.h", ModbusSlaveHeaderText},
                                   {"modbus_slave.c", ModbusSlaveText},
                                   {"modbus_rtu.h", ModbusRtuHeaderText},
                                   {"modbus_rtu.c", ModbusRtuText},
                                   {"modbus_map.c", ModbusMapFile(k)}});
    }
    summary = FirmwareSummary(k, settings, board, per, fuses);
    return true;
}
