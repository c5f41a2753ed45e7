// The catalogue of microcontroller targets: the pin and ADC tables of each package, and the
// fifteen records of SupportedMcus that point to them. Pin tables list the pins that carry a
// port bit, in ascending package-pin order; supply, crystal and reset pins are left out, as
// an I/O assignment can never use them. Records of devices with one pin-out share one table.
// Only the project reader (by name) and the compile stage (record 2) use this data, and
// neither changes it.
#include "targets/mcutable.h"

#include <cstddef>

template <typename Row, size_t N>
static constexpr int32_t RowCount(const Row (&)[N]) {
    return static_cast<int32_t>(N);
}

// ATmega128 and ATmega64, 64-TQFP. Port G is split over three places around the package
// (PG3/PG4 at the crystal side, PG0/PG1 after port D, PG2 after port C); ports A and F run
// from bit 7 down as the pin numbers rise.
static const McuPinInfo AvrAtmega128_64TQFPIoPinInfo[] = {
    { 'E', 0,  2 }, { 'E', 1,  3 }, { 'E', 2,  4 }, { 'E', 3,  5 },
    { 'E', 4,  6 }, { 'E', 5,  7 }, { 'E', 6,  8 }, { 'E', 7,  9 },
    { 'B', 0, 10 }, { 'B', 1, 11 }, { 'B', 2, 12 }, { 'B', 3, 13 },
    { 'B', 4, 14 }, { 'B', 5, 15 }, { 'B', 6, 16 }, { 'B', 7, 17 },
    { 'G', 3, 18 }, { 'G', 4, 19 },
    { 'D', 0, 25 }, { 'D', 1, 26 }, { 'D', 2, 27 }, { 'D', 3, 28 },
    { 'D', 4, 29 }, { 'D', 5, 30 }, { 'D', 6, 31 }, { 'D', 7, 32 },
    { 'G', 0, 33 }, { 'G', 1, 34 },
    { 'C', 0, 35 }, { 'C', 1, 36 }, { 'C', 2, 37 }, { 'C', 3, 38 },
    { 'C', 4, 39 }, { 'C', 5, 40 }, { 'C', 6, 41 }, { 'C', 7, 42 },
    { 'G', 2, 43 },
    { 'A', 7, 44 }, { 'A', 6, 45 }, { 'A', 5, 46 }, { 'A', 4, 47 },
    { 'A', 3, 48 }, { 'A', 2, 49 }, { 'A', 1, 50 }, { 'A', 0, 51 },
    { 'F', 7, 54 }, { 'F', 6, 55 }, { 'F', 5, 56 }, { 'F', 4, 57 },
    { 'F', 3, 58 }, { 'F', 2, 59 }, { 'F', 1, 60 }, { 'F', 0, 61 },
};

// The analog inputs are port F, so channel 0 sits on the highest pin.
static const McuAdcInfo AvrAtmega128_64TQFPAdcPinInfo[] = {
    { 61, 0 }, { 60, 1 }, { 59, 2 }, { 58, 3 }, { 57, 4 }, { 56, 5 }, { 55, 6 }, { 54, 7 },
};

// ATmega162, 40-PDIP. Port E has only three bits, and like port A they run downwards.
static const McuPinInfo AvrAtmega162IoPinInfo[] = {
    { 'B', 0,  1 }, { 'B', 1,  2 }, { 'B', 2,  3 }, { 'B', 3,  4 },
    { 'B', 4,  5 }, { 'B', 5,  6 }, { 'B', 6,  7 }, { 'B', 7,  8 },
    { 'D', 0, 10 }, { 'D', 1, 11 }, { 'D', 2, 12 }, { 'D', 3, 13 },
    { 'D', 4, 14 }, { 'D', 5, 15 }, { 'D', 6, 16 }, { 'D', 7, 17 },
    { 'C', 0, 21 }, { 'C', 1, 22 }, { 'C', 2, 23 }, { 'C', 3, 24 },
    { 'C', 4, 25 }, { 'C', 5, 26 }, { 'C', 6, 27 }, { 'C', 7, 28 },
    { 'E', 2, 29 }, { 'E', 1, 30 }, { 'E', 0, 31 },
    { 'A', 7, 32 }, { 'A', 6, 33 }, { 'A', 5, 34 }, { 'A', 4, 35 },
    { 'A', 3, 36 }, { 'A', 2, 37 }, { 'A', 1, 38 }, { 'A', 0, 39 },
};

// ATmega16 and ATmega32, 40-PDIP: the two share one pin-out.
static const McuPinInfo AvrAtmega16or32IoPinInfo[] = {
    { 'B', 0,  1 }, { 'B', 1,  2 }, { 'B', 2,  3 }, { 'B', 3,  4 },
    { 'B', 4,  5 }, { 'B', 5,  6 }, { 'B', 6,  7 }, { 'B', 7,  8 },
    { 'D', 0, 14 }, { 'D', 1, 15 }, { 'D', 2, 16 }, { 'D', 3, 17 },
    { 'D', 4, 18 }, { 'D', 5, 19 }, { 'D', 6, 20 }, { 'D', 7, 21 },
    { 'C', 0, 22 }, { 'C', 1, 23 }, { 'C', 2, 24 }, { 'C', 3, 25 },
    { 'C', 4, 26 }, { 'C', 5, 27 }, { 'C', 6, 28 }, { 'C', 7, 29 },
    { 'A', 7, 33 }, { 'A', 6, 34 }, { 'A', 5, 35 }, { 'A', 4, 36 },
    { 'A', 3, 37 }, { 'A', 2, 38 }, { 'A', 1, 39 }, { 'A', 0, 40 },
};

// The analog inputs are port A, so channel 0 sits on the highest pin.
static const McuAdcInfo AvrAtmega16or32AdcPinInfo[] = {
    { 40, 0 }, { 39, 1 }, { 38, 2 }, { 37, 3 }, { 36, 4 }, { 35, 5 }, { 34, 6 }, { 33, 7 },
};

// ATmega8, 28-PDIP. PC6 doubles as reset and PB6/PB7 as the crystal pins, so they are not
// offered; there is no port A on this device.
static const McuPinInfo AvrAtmega8IoPinInfo[] = {
    { 'D', 0,  2 }, { 'D', 1,  3 }, { 'D', 2,  4 }, { 'D', 3,  5 }, { 'D', 4,  6 },
    { 'D', 5, 11 }, { 'D', 6, 12 }, { 'D', 7, 13 },
    { 'B', 0, 14 }, { 'B', 1, 15 }, { 'B', 2, 16 }, { 'B', 3, 17 }, { 'B', 4, 18 },
    { 'B', 5, 19 },
    { 'C', 0, 23 }, { 'C', 1, 24 }, { 'C', 2, 25 }, { 'C', 3, 26 }, { 'C', 4, 27 },
    { 'C', 5, 28 },
};

static const McuAdcInfo AvrAtmega8AdcPinInfo[] = {
    { 23, 0 }, { 24, 1 }, { 25, 2 }, { 26, 3 }, { 27, 4 }, { 28, 5 },
};

// PIC16F628, PIC16F88 and PIC16F819, 18-pin: every pin but the two supply pins is a port
// bit, including RA5 (shared with MCLR) and RA6/RA7 (shared with the oscillator).
static const McuPinInfo Pic18PinIoInfo[] = {
    { 'A', 2,  1 }, { 'A', 3,  2 }, { 'A', 4,  3 }, { 'A', 5,  4 },
    { 'B', 0,  6 }, { 'B', 1,  7 }, { 'B', 2,  8 }, { 'B', 3,  9 },
    { 'B', 4, 10 }, { 'B', 5, 11 }, { 'B', 6, 12 }, { 'B', 7, 13 },
    { 'A', 6, 15 }, { 'A', 7, 16 }, { 'A', 0, 17 }, { 'A', 1, 18 },
};

static const McuAdcInfo Pic16f88AdcPinInfo[] = {
    { 1, 2 }, { 2, 3 }, { 3, 4 }, { 12, 5 }, { 13, 6 }, { 17, 0 }, { 18, 1 },
};

static const McuAdcInfo Pic16f819AdcPinInfo[] = {
    { 1, 2 }, { 2, 3 }, { 3, 4 }, { 17, 0 }, { 18, 1 },
};

// PIC16F877, 40-PDIP. Ports C and D interleave in pairs of four around the package.
static const McuPinInfo Pic16f877IoPinInfo[] = {
    { 'A', 0,  2 }, { 'A', 1,  3 }, { 'A', 2,  4 }, { 'A', 3,  5 },
    { 'A', 4,  6 }, { 'A', 5,  7 },
    { 'E', 0,  8 }, { 'E', 1,  9 }, { 'E', 2, 10 },
    { 'C', 0, 15 }, { 'C', 1, 16 }, { 'C', 2, 17 }, { 'C', 3, 18 },
    { 'D', 0, 19 }, { 'D', 1, 20 }, { 'D', 2, 21 }, { 'D', 3, 22 },
    { 'C', 4, 23 }, { 'C', 5, 24 }, { 'C', 6, 25 }, { 'C', 7, 26 },
    { 'D', 4, 27 }, { 'D', 5, 28 }, { 'D', 6, 29 }, { 'D', 7, 30 },
    { 'B', 0, 33 }, { 'B', 1, 34 }, { 'B', 2, 35 }, { 'B', 3, 36 },
    { 'B', 4, 37 }, { 'B', 5, 38 }, { 'B', 6, 39 }, { 'B', 7, 40 },
};

static const McuAdcInfo Pic16f877AdcPinInfo[] = {
    { 2, 0 }, { 3, 1 }, { 4, 2 }, { 5, 3 }, { 7, 4 }, { 8, 5 }, { 9, 6 }, { 10, 7 },
};

// PIC16F876, 28-pin.
static const McuPinInfo Pic16f876IoPinInfo[] = {
    { 'A', 0,  2 }, { 'A', 1,  3 }, { 'A', 2,  4 }, { 'A', 3,  5 },
    { 'A', 4,  6 }, { 'A', 5,  7 },
    { 'C', 0, 11 }, { 'C', 1, 12 }, { 'C', 2, 13 }, { 'C', 3, 14 },
    { 'C', 4, 15 }, { 'C', 5, 16 }, { 'C', 6, 17 }, { 'C', 7, 18 },
    { 'B', 0, 21 }, { 'B', 1, 22 }, { 'B', 2, 23 }, { 'B', 3, 24 },
    { 'B', 4, 25 }, { 'B', 5, 26 }, { 'B', 6, 27 }, { 'B', 7, 28 },
};

static const McuAdcInfo Pic16f876AdcPinInfo[] = {
    { 2, 0 }, { 3, 1 }, { 4, 2 }, { 5, 3 }, { 7, 4 },
};

// The PIC16F887 and PIC16F886 keep the pin-outs of the PIC16F877 and PIC16F876 (their extra
// RE3 is the reset pin, not offered), so they name the same rows.
static const auto &Pic16f887IoPinInfo = Pic16f877IoPinInfo;
static const auto &Pic16f886IoPinInfo = Pic16f876IoPinInfo;

// Their port B pins are analog inputs as well, with channel numbers out of pin order.
static const McuAdcInfo Pic16f887AdcPinInfo[] = {
    { 2, 0 }, { 3, 1 }, { 4, 2 }, { 5, 3 }, { 7, 4 }, { 8, 5 }, { 9, 6 }, { 10, 7 },
    { 33, 12 }, { 34, 10 }, { 35, 8 }, { 36, 9 }, { 37, 11 }, { 38, 13 },
};

static const McuAdcInfo Pic16f886AdcPinInfo[] = {
    { 2, 0 }, { 3, 1 }, { 4, 2 }, { 5, 3 }, { 7, 4 },
    { 21, 12 }, { 22, 10 }, { 23, 8 }, { 24, 9 }, { 25, 11 }, { 26, 13 },
};

// Register arrays are indexed by port letter minus 'A'; ports a device lacks read 0, except
// the ATmega8's port A, which reads 0xFF. Writable: the compile stage stores into record 2.
const McuInfo SupportedMcus[NUM_SUPPORTED_MCUS] = {
    {
        "Atmel AVR ATmega128 64-TQFP", 'P',
        { 0x39, 0x36, 0x33, 0x30, 0x21, 0x20, 0x63 },
        { 0x3B, 0x38, 0x35, 0x32, 0x23, 0x62, 0x65 },
        { 0x3A, 0x37, 0x34, 0x31, 0x22, 0x61, 0x64 },
        65536, { { 0x100, 4096 } },
        AvrAtmega128_64TQFPIoPinInfo, RowCount(AvrAtmega128_64TQFPIoPinInfo),
        AvrAtmega128_64TQFPAdcPinInfo, RowCount(AvrAtmega128_64TQFPAdcPinInfo), 1023,
        27, 28, 17, TK_AVR, 1, 0,
    },
    {
        "Atmel AVR ATmega64 64-TQFP", 'P',
        { 0x39, 0x36, 0x33, 0x30, 0x21, 0x20, 0x63 },
        { 0x3B, 0x38, 0x35, 0x32, 0x23, 0x62, 0x65 },
        { 0x3A, 0x37, 0x34, 0x31, 0x22, 0x61, 0x64 },
        32768, { { 0x100, 4096 } },
        AvrAtmega128_64TQFPIoPinInfo, RowCount(AvrAtmega128_64TQFPIoPinInfo),
        AvrAtmega128_64TQFPAdcPinInfo, RowCount(AvrAtmega128_64TQFPAdcPinInfo), 1023,
        27, 28, 17, TK_AVR, 1, 0,
    },
    {
        "Atmel AVR ATmega162 40-PDIP", 'P',
        { 0x39, 0x36, 0x33, 0x30, 0x25 },
        { 0x3B, 0x38, 0x35, 0x32, 0x27 },
        { 0x3A, 0x37, 0x34, 0x31, 0x26 },
        8192, { { 0x100, 1024 } },
        AvrAtmega162IoPinInfo, RowCount(AvrAtmega162IoPinInfo),
        nullptr, 0, 0,
        0, 0, 0, TK_AVR, 1, 0,
    },
    {
        "Atmel AVR ATmega32 40-PDIP", 'P',
        { 0x39, 0x36, 0x33, 0x30 },
        { 0x3B, 0x38, 0x35, 0x32 },
        { 0x3A, 0x37, 0x34, 0x31 },
        16384, { { 0x60, 2048 } },
        AvrAtmega16or32IoPinInfo, RowCount(AvrAtmega16or32IoPinInfo),
        AvrAtmega16or32AdcPinInfo, RowCount(AvrAtmega16or32AdcPinInfo), 1023,
        14, 15, 0, TK_AVR, 1, 0,
    },
    {
        "Atmel AVR ATmega16 40-PDIP", 'P',
        { 0x39, 0x36, 0x33, 0x30 },
        { 0x3B, 0x38, 0x35, 0x32 },
        { 0x3A, 0x37, 0x34, 0x31 },
        8192, { { 0x60, 1024 } },
        AvrAtmega16or32IoPinInfo, RowCount(AvrAtmega16or32IoPinInfo),
        AvrAtmega16or32AdcPinInfo, RowCount(AvrAtmega16or32AdcPinInfo), 1023,
        14, 15, 0, TK_AVR, 1, 0,
    },
    {
        "Atmel AVR ATmega8 28-PDIP", 'P',
        { 0xFF, 0x36, 0x33, 0x30 },
        { 0xFF, 0x38, 0x35, 0x32 },
        { 0xFF, 0x37, 0x34, 0x31 },
        4096, { { 0x60, 1024 } },
        AvrAtmega8IoPinInfo, RowCount(AvrAtmega8IoPinInfo),
        AvrAtmega8AdcPinInfo, RowCount(AvrAtmega8AdcPinInfo), 1023,
        2, 3, 17, TK_AVR, 1, 0,
    },
    {
        "Microchip PIC16F628 18-PDIP or 18-SOIC", 'R',
        { 0x05, 0x06 },
        { 0x05, 0x06 },
        { 0x85, 0x86 },
        2048, { { 0x20, 96 }, { 0xA0, 80 }, { 0x120, 48 } },
        Pic18PinIoInfo, RowCount(Pic18PinIoInfo),
        nullptr, 0, 0,
        7, 8, 0, TK_PIC16, 0, 0x3F62,
    },
    {
        "Microchip PIC16F88 18-PDIP or 18-SOIC", 'R',
        { 0x05, 0x06 },
        { 0x05, 0x06 },
        { 0x85, 0x86 },
        4096, { { 0x20, 96 }, { 0xA0, 80 }, { 0x120, 48 } },
        Pic18PinIoInfo, RowCount(Pic18PinIoInfo),
        Pic16f88AdcPinInfo, RowCount(Pic16f88AdcPinInfo), 1023,
        8, 11, 0, TK_PIC16, 0, 0x3F42,
    },
    {
        "Microchip PIC16F819 18-PDIP or 18-SOIC", 'R',
        { 0x05, 0x06 },
        { 0x05, 0x06 },
        { 0x85, 0x86 },
        2048, { { 0x20, 96 } },
        Pic18PinIoInfo, RowCount(Pic18PinIoInfo),
        Pic16f819AdcPinInfo, RowCount(Pic16f819AdcPinInfo), 1023,
        0, 0, 0, TK_PIC16, 0, 0x3F42,
    },
    {
        "Microchip PIC16F877 40-PDIP", 'R',
        { 0x05, 0x06, 0x07, 0x08, 0x09 },
        { 0x05, 0x06, 0x07, 0x08, 0x09 },
        { 0x85, 0x86, 0x87, 0x88, 0x89 },
        8192, { { 0x20, 96 }, { 0xA0, 80 }, { 0x110, 96 }, { 0x190, 96 } },
        Pic16f877IoPinInfo, RowCount(Pic16f877IoPinInfo),
        Pic16f877AdcPinInfo, RowCount(Pic16f877AdcPinInfo), 1023,
        26, 25, 16, TK_PIC16, 0, 0x3F72,
    },
    {
        "Microchip PIC16F876 28-PDIP or 28-SOIC", 'R',
        { 0x05, 0x06, 0x07 },
        { 0x05, 0x06, 0x07 },
        { 0x85, 0x86, 0x87 },
        8192, { { 0x20, 96 }, { 0xA0, 80 }, { 0x110, 96 }, { 0x190, 96 } },
        Pic16f876IoPinInfo, RowCount(Pic16f876IoPinInfo),
        Pic16f876AdcPinInfo, RowCount(Pic16f876AdcPinInfo), 1023,
        18, 17, 12, TK_PIC16, 0, 0x3F72,
    },
    {
        "Microchip PIC16F887 40-PDIP", 'R',
        { 0x05, 0x06, 0x07, 0x08, 0x09 },
        { 0x05, 0x06, 0x07, 0x08, 0x09 },
        { 0x85, 0x86, 0x87, 0x88, 0x89 },
        8192, { { 0x20, 96 }, { 0xA0, 80 }, { 0x120, 80 }, { 0x1A0, 80 } },
        Pic16f887IoPinInfo, RowCount(Pic16f887IoPinInfo),
        Pic16f887AdcPinInfo, RowCount(Pic16f887AdcPinInfo), 1023,
        26, 25, 16, TK_PIC16, 0, 0x060023E2,
    },
    {
        // Carries the register set of the 40-pin parts, ports D and E included.
        "Microchip PIC16F886 28-PDIP or 28-SOIC", 'R',
        { 0x05, 0x06, 0x07, 0x08, 0x09 },
        { 0x05, 0x06, 0x07, 0x08, 0x09 },
        { 0x85, 0x86, 0x87, 0x88, 0x89 },
        8192, { { 0x20, 96 }, { 0xA0, 80 }, { 0x120, 80 }, { 0x1A0, 80 } },
        Pic16f886IoPinInfo, RowCount(Pic16f886IoPinInfo),
        Pic16f886AdcPinInfo, RowCount(Pic16f886AdcPinInfo), 1023,
        18, 17, 12, TK_PIC16, 0, 0x060023E2,
    },
    {
        "ANSI C Code", 'x',
        {}, {}, {},
        0, {},
        nullptr, 0, nullptr, 0, 0,
        0, 0, 0, TK_ANSI_C, 0, 0,
    },
    {
        "Interpretable Byte Code", 'x',
        {}, {}, {},
        0, {},
        nullptr, 0, nullptr, 0, 0,
        0, 0, 0, TK_BYTE_CODE, 0, 0,
    },
};
