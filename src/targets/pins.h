// The rules of a chip's pins and clock, as pure functions over the catalogue: what a package
// pin is (an I/O pin, a supply, crystal or reset pin, or none at all), whether an analog input
// can sit on it, which names claim one pin between them, and whether a clock is within the
// chip's rating and gives the 50 ms tick. The AVR kit refuses what they refuse, and lint warns
// of the same, from the same functions.
#pragma once

#include "targets/mcutable.h"

#include <cstdint>
#include <string>
#include <vector>

// What a package pin is.
enum PinUse : uint8_t {
    PU_IO,            // a port bit: the catalogue's pin table has it
    PU_SUPPLY,        // VCC, GND, AVCC or AREF
    PU_CRYSTAL,       // XTAL1 or XTAL2
    PU_RESET,         // RESET
    PU_OTHER,         // any other pin of the package that is no port bit (e.g. PEN)
    PU_NOT_A_PIN,     // no pin of the package has the number
    PU_UNKNOWN,       // not a port bit; the package's other pins are not known here
};

struct PinFacts {
    PinUse use;
    const McuPinInfo *io;  // PU_IO: the pin's row of the catalogue
    const char *function;  // PU_SUPPLY ... PU_OTHER: the pin's name in the data sheet, "VCC"
    int32_t packagePins;   // PU_NOT_A_PIN: how many pins the package has; 0 when not known
};

// What the package pin numbered pin is on the chip.
PinFacts PinOf(const McuInfo &mcu, int32_t pin);
// Whether an analog input may sit on the pin: the chip's ADC table has a channel there.
bool HasAdcChannel(const McuInfo &mcu, int32_t pin);
// The digital pins as ranges, "2-6, 11-19, 23-28".
std::string DigitalPinRanges(const McuInfo &mcu);

// A name that claims a package pin.
struct PinClaim {
    std::string name;
    int32_t pin;
};
// For each claim, the index of the earlier claim whose pin it takes, or -1 when it is the
// first on its pin: a pin serves one name.
std::vector<int> PinConflicts(const std::vector<PinClaim> &claims);

// Timer1 in CTC mode: the prescaler and TOP that give the tick nearest to 50 ms.
struct TickChoice {
    uint32_t prescaler;  // 1, 8, 64, 256 or 1024
    uint32_t top;        // OCR1A: the tick is (top + 1) * prescaler CPU cycles
    double errorPpm;     // of the tick made against 50 ms; 0 when exact
    bool exact;
};
// The tick of an AVR's Timer1 from a clock of clockHz; false when no prescaler makes one (a
// clock too slow for two counts in 50 ms, or too fast for 16 bits with the largest).
bool ChooseTick(int64_t clockHz, TickChoice *tick);

// A PIC16's Timer1 counts instruction cycles (the clock / 4) without a prescaler, and the
// tick is `overflows` runs of `counts` each (the timer reloaded at each overflow): the fewest
// runs that fit 16 bits, and the count nearest to 50 ms.
struct PicTickChoice {
    uint32_t counts;     // instruction cycles a run, PIC_TICK_MIN_COUNTS to 65536
    uint32_t overflows;  // runs a tick
    double errorPpm;     // of the tick made against 50 ms; 0 when exact
    bool exact;
};
// The shortest run: a tick leaves room for the runtime's own hundred cycles and a scan, and
// the reload's high byte plus a carry stays within a byte.
constexpr uint32_t PIC_TICK_MIN_COUNTS = 300;
// False when the clock is too slow for a run of PIC_TICK_MIN_COUNTS in 50 ms (below 24 kHz).
bool ChoosePicTick(int64_t clockHz, PicTickChoice *tick);

// How a CRYSTAL= clock suits the chip.
enum ClockFit : uint8_t {
    CF_OK,
    CF_NO_TICK,      // no timer makes the 50 ms tick from it
    CF_ABOVE_RATED,  // faster than the chip is rated for
};
struct ClockRating {
    ClockFit fit;
    int32_t ratedHz;  // the chip's highest rated clock; 0 when not known here
};
ClockRating ClockFitOf(const McuInfo &mcu, int64_t clockHz);
