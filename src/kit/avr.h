// The AVR kit's own records and the pieces its two forms (and the PIC kit) share: the chips the kit knows
// beyond the catalogue's records, the pins, Timer1's tick, and the located reports. The form
// around the compiler's own C file (--fixed-c) is avr.cpp's; the form around the firmware
// back end's C, with the I/O images, the watchdog, the peripherals, the fuses and user.c, is
// avr_firmware.cpp's.
#pragma once

#include "kit/kit.h"
#include "targets/pins.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

// How a chip's fuses are laid out (the ATmega162 moved the brown-out level to its extended
// fuse and has no CKOPT).
enum AvrFuseLayout : uint8_t {
    AFL_CKOPT,   // low: BODLEVEL BODEN SUT1 SUT0 CKSEL3..0; high: ... CKOPT EESAVE BOOTSZ BOOTRST
    AFL_CKDIV8,  // low: CKDIV8 CKOUT SUT1 SUT0 CKSEL3..0; extended: M161C BODLEVEL2..0
};

// What the kit needs to know of a chip beyond the catalogue's record.
struct AvrChip {
    const char *catalogueName;  // the record's name, as MICRO= gives it
    const char *gccName;        // avr-gcc's -mmcu and avr-libc's name
    const char *avrdudePart;    // avrdude's -p
    char jtagPort;              // the port of the JTAG pins (on in a new chip), 0: none
    uint8_t jtagBits;           // their bits in that port
    int32_t eepromBytes;        // the EEPROM's size
    AvrFuseLayout fuses;
    bool m103c;                 // an ATmega103 compatibility fuse, programmed in a new chip
    const uint16_t *timer2Prescalers;  // Timer2's prescalers by clock select 1, 2, ...; 0 ends
};

extern const AvrChip AvrChips[6];

// One input or output on its pin.
struct AvrPin {
    const KitSignal *signal;
    int32_t pin;   // package pin
    char port;     // 'A'...
    int32_t bit;   // 0..7
};

// The kit's collected problems and the project, for located reports.
struct AvrContext {
    const ToolProject &p;
    FILE *err;
    bool failed = false;
};

void Report(AvrContext &x, ReportKind kind, SourcePlace at, const std::string &text);
// The last header line that sets KEY= to a number, at the number, and the number; line 0
// when there is none.
SourcePlace SettingLine(const Compilation &c, const char *key, int32_t *value);
// The IO LIST line that gives the name its pin (the last one), at the pin's number.
SourcePlace PinLine(const Compilation &c, const std::string &name);
// The pin the I/O list gives a name, 0 when none.
int32_t IoListPin(const Compilation &c, const std::string &name);
// Each input and output of the program on its IO LIST pin of the chip (the AVR and the PIC
// kits alike): a digital pin that serves no other name; every refusal reported in order.
std::vector<AvrPin> MapPins(AvrContext &x, const KitProgram &k, const McuInfo &mcu);
std::string TickText(const TickChoice &t, int32_t clock);
// "    DDRC |= _BV(0) | _BV(1);\n" for each port of masks.
std::string Masks(const std::map<char, uint8_t> &masks, const char *reg, const char *indent);
std::string PinComment(const AvrPin &p);
// The start-up code that turns JTAG off when the program uses one of its pins; "" when not.
std::string JtagRelease(const AvrChip &chip, const std::vector<AvrPin> &pins);

// How an input's pin is read (--pullups, --pullup NAMES, --active-low NAMES): its pull-up on,
// and a low level read as 1.
struct InputChoice {
    bool pullup;
    bool activeLow;
};
InputChoice ChoiceOf(const KitSettings &s, const std::string &name);
// A pin's role in a kit's summary: "output", "input", "input, pull-up, active low".
std::string PinRole(const KitSettings &s, const AvrPin &p);
// Each name of --pullup and --active-low must be an input on a pin: every other is reported.
void CheckInputNames(AvrContext &x, const KitSettings &s, const std::vector<AvrPin> &pins);

// The first element of a kind in kinds that the program holds; null when none.
const SimLeaf *FirstLeaf(const std::vector<SimLeaf> &leaves, std::initializer_list<ElementKind> kinds);
// Where the element stands, and its operand (the element's place when the operand has none).
SourcePlace ElementAt(const Compilation &c, const SimLeaf &l);
SourcePlace OperandAt(const Compilation &c, const SimLeaf &l, int operand);

// The PERSIST variables take two bytes each from address 0: the first that would pass the
// chip's EEPROM (of eepromBytes) is refused at its element.
void CheckEepromFits(AvrContext &x, const KitProgram &k, const McuInfo &mcu, int32_t eepromBytes,
                     const std::vector<SimLeaf> &leaves);
// A pin a peripheral uses, and what uses it ("the PWM output (OC2)").
struct TakenPin {
    int32_t pin;
    std::string what;
};
// No digital input or output may stand on a pin a peripheral uses: each that does is refused
// at its IO LIST line.
void CheckPinsFree(AvrContext &x, const std::vector<AvrPin> &pins, const std::vector<TakenPin> &taken);

std::string Fixed(double v, int decimals);

// The chips have one PWM output, so every SET_PWM must give it one frequency, above 0 Hz;
// the timer's nearest frequency is warned of when it is more than 5 % off. choose(hz) gives
// the timer's setting for a frequency (its hz the one it makes); the setting gets the output's
// pin and the first element's duty variable. Every refusal is reported at its element.
template <class Setting, class Choose>
void FindPwmSetting(AvrContext &x, const McuInfo &mcu, int32_t clock, const std::vector<SimLeaf> &leaves,
                    Choose choose, Setting *setting) {
    const Compilation &c = *x.p.c;
    const McuPinInfo *pin = mcu.pwmPin ? PinOf(mcu, mcu.pwmPin).io : nullptr;
    const SimLeaf *first = nullptr;
    for (const SimLeaf &l : leaves) {
        if (l.kind != EK_SET_PWM) continue;
        if (!pin) {
            Report(x, RK_ERROR, ElementAt(c, l),
                   "SET_PWM needs a PWM output, and the catalogue gives the " + std::string(mcu.name) + " none");
            return;
        }
        int32_t hz = l.leaf->d.setPwm.pwmParam;
        if (first && hz != first->leaf->d.setPwm.pwmParam) {
            Report(x, RK_ERROR, OperandAt(c, l, 1),
                   "the chip has one PWM output, already at " + std::to_string(first->leaf->d.setPwm.pwmParam) +
                       " Hz (line " + std::to_string(ElementAt(c, *first).line) +
                       "): every SET_PWM must give it the same frequency");
        }
        if (first) continue;
        first = &l;
        if (hz <= 0) {
            Report(x, RK_ERROR, OperandAt(c, l, 1), "a PWM frequency must be above 0 Hz, not " + std::to_string(hz));
            return;
        }
        *setting = choose(hz);
        setting->pin = pin->pin;
        setting->port = pin->port;
        setting->bit = pin->bit;
        setting->duty = l.leaf->d.setPwm.name;
        double off = 100.0 * (setting->hz - hz) / hz;
        if (std::fabs(off) > 5.0)
            Report(x, RK_WARNING, OperandAt(c, l, 1),
                   "Timer2 cannot make " + std::to_string(hz) + " Hz from " + std::to_string(clock) +
                       " Hz; the nearest is " + Fixed(setting->hz, 2) + " Hz, " + Fixed(std::fabs(off), 1) + " % " +
                       (off < 0 ? "below" : "above"));
    }
}

// What the chip, the clock and the pins came to, for either form of the kit.
struct AvrBoard {
    const AvrChip *chip;
    const McuInfo *mcu;
    int32_t clock;
    TickChoice tick;
    std::vector<AvrPin> pins;
};

// The form around the firmware back end's C. Reports go to x; false after an error.
bool AvrFirmwareFiles(AvrContext &x, const KitProgram &k, const KitSettings &settings,
                      const AvrBoard &board, std::vector<KitFile> &files, std::string &summary);
