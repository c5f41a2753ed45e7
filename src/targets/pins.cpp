// The pin and clock rules (see pins.h). The catalogue's records list a chip's port bits; the
// packages below list, for the AVR chips the kit writes firmware for, the package's other
// pins and the chip's rated clock, from their data sheets.
#include "targets/pins.h"

#include <cstring>

namespace {

struct PackagePin {
    int32_t pin;
    PinUse use;
    const char *function;
};

struct Package {
    const char *mcuName;  // the catalogue record's name
    int32_t pinCount;
    const PackagePin *pins;  // every pin that is no port bit
    int32_t count;
    int32_t ratedHz;
};

template <typename T, size_t N>
constexpr int32_t Rows(const T (&)[N]) { return int32_t(N); }

// ATmega128 and ATmega64, 64-TQFP.
const PackagePin Tqfp64Pins[] = {
    {1, PU_OTHER, "PEN"},     {20, PU_RESET, "RESET"},  {21, PU_SUPPLY, "VCC"},
    {22, PU_SUPPLY, "GND"},   {23, PU_CRYSTAL, "XTAL2"}, {24, PU_CRYSTAL, "XTAL1"},
    {52, PU_SUPPLY, "VCC"},   {53, PU_SUPPLY, "GND"},   {62, PU_SUPPLY, "AREF"},
    {63, PU_SUPPLY, "GND"},   {64, PU_SUPPLY, "AVCC"},
};
// ATmega162, 40-PDIP.
const PackagePin Atmega162Pins[] = {
    {9, PU_RESET, "RESET"},   {18, PU_CRYSTAL, "XTAL2"}, {19, PU_CRYSTAL, "XTAL1"},
    {20, PU_SUPPLY, "GND"},   {40, PU_SUPPLY, "VCC"},
};
// ATmega16 and ATmega32, 40-PDIP.
const PackagePin Atmega16or32Pins[] = {
    {9, PU_RESET, "RESET"},   {10, PU_SUPPLY, "VCC"},   {11, PU_SUPPLY, "GND"},
    {12, PU_CRYSTAL, "XTAL2"}, {13, PU_CRYSTAL, "XTAL1"}, {30, PU_SUPPLY, "AVCC"},
    {31, PU_SUPPLY, "GND"},   {32, PU_SUPPLY, "AREF"},
};
// ATmega8, 28-PDIP: PC6 is the reset pin and PB6/PB7 the crystal's (see the catalogue).
const PackagePin Atmega8Pins[] = {
    {1, PU_RESET, "RESET"},   {7, PU_SUPPLY, "VCC"},    {8, PU_SUPPLY, "GND"},
    {9, PU_CRYSTAL, "XTAL1"}, {10, PU_CRYSTAL, "XTAL2"}, {20, PU_SUPPLY, "AVCC"},
    {21, PU_SUPPLY, "AREF"},  {22, PU_SUPPLY, "GND"},
};

const Package Packages[] = {
    {"Atmel AVR ATmega128 64-TQFP", 64, Tqfp64Pins, Rows(Tqfp64Pins), 16000000},
    {"Atmel AVR ATmega64 64-TQFP", 64, Tqfp64Pins, Rows(Tqfp64Pins), 16000000},
    {"Atmel AVR ATmega162 40-PDIP", 40, Atmega162Pins, Rows(Atmega162Pins), 16000000},
    {"Atmel AVR ATmega32 40-PDIP", 40, Atmega16or32Pins, Rows(Atmega16or32Pins), 16000000},
    {"Atmel AVR ATmega16 40-PDIP", 40, Atmega16or32Pins, Rows(Atmega16or32Pins), 16000000},
    {"Atmel AVR ATmega8 28-PDIP", 28, Atmega8Pins, Rows(Atmega8Pins), 16000000},
};

const Package *PackageOf(const McuInfo &mcu) {
    for (const Package &p : Packages)
        if (strcmp(p.mcuName, mcu.name) == 0) return &p;
    return nullptr;
}

}  // namespace

PinFacts PinOf(const McuInfo &mcu, int32_t pin) {
    for (int32_t i = 0; i < mcu.pinCount; i++)
        if (mcu.pinTable[i].pin == pin) return {PU_IO, &mcu.pinTable[i], nullptr, 0};
    const Package *package = PackageOf(mcu);
    if (!package) return {PU_UNKNOWN, nullptr, nullptr, 0};
    if (pin < 1 || pin > package->pinCount) return {PU_NOT_A_PIN, nullptr, nullptr, package->pinCount};
    for (int32_t i = 0; i < package->count; i++)
        if (package->pins[i].pin == pin) return {package->pins[i].use, nullptr, package->pins[i].function, 0};
    return {PU_OTHER, nullptr, "", 0};  // the package tables leave no pin out
}

bool HasAdcChannel(const McuInfo &mcu, int32_t pin) {
    for (int32_t i = 0; i < mcu.adcCount; i++)
        if (mcu.adcTable[i].pin == pin) return true;
    return false;
}

std::string DigitalPinRanges(const McuInfo &mcu) {
    std::string list;
    for (int i = 0; i < mcu.pinCount;) {
        int j = i;
        while (j + 1 < mcu.pinCount && mcu.pinTable[j + 1].pin == mcu.pinTable[j].pin + 1) j++;
        list += (list.empty() ? "" : ", ") + std::to_string(mcu.pinTable[i].pin);
        if (j > i) list += "-" + std::to_string(mcu.pinTable[j].pin);
        i = j + 1;
    }
    return list;
}

std::vector<int> PinConflicts(const std::vector<PinClaim> &claims) {
    std::vector<int> earlier(claims.size(), -1);
    for (size_t i = 0; i < claims.size(); i++)
        for (size_t j = 0; j < i && earlier[i] < 0; j++)
            if (claims[j].pin == claims[i].pin && earlier[j] < 0) earlier[i] = int(j);
    return earlier;
}

// The smallest prescaler that fits the count into Timer1's 16 bits: as each prescaler divides
// the next, every tick a larger one makes the smallest makes too, so it is also the nearest.
bool ChooseTick(int64_t clock, TickChoice *t) {
    if (clock <= 0) return false;
    for (uint32_t prescaler : {1u, 8u, 64u, 256u, 1024u}) {
        int64_t counts = (clock + 10 * int64_t(prescaler)) / (20 * int64_t(prescaler));
        if (counts > 65536) continue;
        if (counts < 2) return false;
        int64_t made = counts * prescaler;  // CPU cycles per tick
        t->prescaler = prescaler;
        t->top = uint32_t(counts - 1);
        t->exact = made * 20 == clock;
        t->errorPpm = 1e6 * double(made * 20 - clock) / double(clock);
        return true;
    }
    return false;
}

bool ChoosePicTick(int64_t clock, PicTickChoice *t) {
    if (clock <= 0) return false;
    int64_t cycles4 = clock;  // four times the instruction cycles of 50 ms, times 20
    int64_t overflows = (cycles4 + 80 * 65536 - 1) / (80 * 65536);
    int64_t counts = (cycles4 + 40 * overflows) / (80 * overflows);
    if (counts < PIC_TICK_MIN_COUNTS) return false;
    int64_t made = counts * overflows * 80;  // the tick in clock periods, times 20
    t->counts = uint32_t(counts);
    t->overflows = uint32_t(overflows);
    t->exact = made == clock;
    t->errorPpm = 1e6 * double(made - clock) / double(clock);
    return true;
}

ClockRating ClockFitOf(const McuInfo &mcu, int64_t clockHz) {
    const Package *package = PackageOf(mcu);
    int32_t rated = package ? package->ratedHz : 0;
    TickChoice tick;
    if (mcu.targetKind == TK_AVR && !ChooseTick(clockHz, &tick)) return {CF_NO_TICK, rated};
    PicTickChoice picTick;
    if (mcu.targetKind == TK_PIC16 && !ChoosePicTick(clockHz, &picTick)) return {CF_NO_TICK, rated};
    if (rated && clockHz > rated) return {CF_ABOVE_RATED, rated};
    return {CF_OK, rated};
}
