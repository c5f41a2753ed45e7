// Tests of the target catalogue: the invariants that tie every record's pins, ports, memory
// and peripherals together, the records in their fixed order, and the distinctive pin rows,
// ADC rows and port registers of the devices.
#include "targets/mcutable.h"
#include "targets/pins.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

// Checks the SupportedMcus catalogue in two ways: rules that each record must keep, and tables of
// expected rows, ADC channels and registers for chosen records. Those tables name a record by its
// index, so the order that RecordsInTheirFixedOrder pins down is what gives the other tables their
// meaning. Helpers such as this search, which yields null for a pin that is not listed, are shared
// by the tests, and SCOPED_TRACE adds the record to a failure. The last tests check the pin,
// conflict, tick and clock rules that work on catalogue records or on plain numbers.
static const McuPinInfo *FindPin(const McuInfo &mcu, int32_t pin) {
    for (int32_t i = 0; i < mcu.pinCount; i++) {
        if (mcu.pinTable[i].pin == pin) return &mcu.pinTable[i];
    }
    return nullptr;
}

// Joins index and name, since the case tables know a record only by its index.
static std::string RecordLabel(int index) {
    return "record " + std::to_string(index) + " (" + SupportedMcus[index].name + ")";
}

// An ASSERT in here leaves only this helper; the calling test goes on with its other checks for
// the same record. With no pins the loop does nothing, so a record without pins passes.
static void ExpectPinTableSound(const McuInfo &mcu) {
    for (int32_t i = 0; i < mcu.pinCount; i++) {
        const McuPinInfo &row = mcu.pinTable[i];
        SCOPED_TRACE("pin " + std::to_string(row.pin));
        if (i > 0) {
            EXPECT_LT(mcu.pinTable[i - 1].pin, row.pin);  // ascending, hence unique
        }
        EXPECT_GE(row.bit, 0);
        EXPECT_LE(row.bit, 7);
        // These two must stop the helper instead of merely reporting, because the port letter
        // becomes an array index just below: 'A' gives 0 and 'C' gives 2.
        ASSERT_GE(row.port, 'A');
        ASSERT_LT(row.port, 'A' + MCU_PORTS);
        int port = row.port - 'A';
        // A port that has a pin needs all three registers. The reverse is not required: a port may
        // have registers without any pin in the table.
        EXPECT_NE(0u, mcu.inputRegisters[port]);
        EXPECT_NE(0u, mcu.outputRegisters[port]);
        EXPECT_NE(0u, mcu.directionRegisters[port]);
    }
}

static void ExpectPeripheralPinsListed(const McuInfo &mcu) {
    // Pin 0 means the record has no such peripheral pin, so it is skipped and not looked up.
    for (int32_t pin : { mcu.uartRxPin, mcu.uartTxPin, mcu.pwmPin }) {
        if (pin != 0) {
            EXPECT_NE(nullptr, FindPin(mcu, pin)) << "peripheral pin " << pin;
        }
    }
    for (int32_t i = 0; i < mcu.adcCount; i++) {
        EXPECT_NE(nullptr, FindPin(mcu, mcu.adcTable[i].pin)) << "ADC pin " << mcu.adcTable[i].pin;
    }
}

// Used blocks come first, in ascending order and without overlap, and unused ones are all zero.
// Adjoining blocks are fine: after a block at 32 of length 96, the next may begin at 128.
// Comparing neighbours is enough, since each used block starts no earlier than the end of the one
// before it.
static void ExpectRamBlocksOrdered(const McuInfo &mcu) {
    for (int i = 1; i < MCU_RAM_BLOCKS; i++) {
        const McuRamBlock &prev = mcu.ramBlocks[i - 1], &cur = mcu.ramBlocks[i];
        if (cur.length == 0) {
            EXPECT_EQ(0u, cur.start) << "block " << i;
            continue;
        }
        // Keeps the used blocks together at the front, so that code may stop at the first empty
        // one.
        EXPECT_NE(0, prev.length) << "used block " << i << " after an empty one";
        EXPECT_GE(cur.start, prev.start + prev.length) << "block " << i;
    }
}

TEST(McuCatalogue, EveryRecordKeepsItsInvariants) {
    for (int i = 0; i < NUM_SUPPORTED_MCUS; i++) {
        SCOPED_TRACE(RecordLabel(i));
        const McuInfo &mcu = SupportedMcus[i];
        // Pointer and count must agree both ways: no table without rows, and no rows without a
        // table.
        EXPECT_EQ(mcu.pinTable == nullptr, mcu.pinCount == 0);
        EXPECT_EQ(mcu.adcTable == nullptr, mcu.adcCount == 0);
        // 1023 is the largest 10-bit reading; a record without ADC rows must say 0.
        EXPECT_EQ(mcu.adcTable != nullptr ? 1023 : 0, mcu.adcMaxReading);
        ExpectPinTableSound(mcu);
        ExpectPeripheralPinsListed(mcu);
        ExpectRamBlocksOrdered(mcu);
        // From port H on no record has registers. Combining the three addresses with OR gives 0
        // only when each of them is 0.
        for (int port = 'H' - 'A'; port < MCU_PORTS; port++) {
            EXPECT_EQ(0u, mcu.inputRegisters[port] | mcu.outputRegisters[port] |
                              mcu.directionRegisters[port]) << "port " << char('A' + port);
        }
    }
}

// The expected head data of one record; a pin of 0 means that the record names none for that use.
struct RecordCase {
    const char *name;
    TargetKind kind;
    int32_t pinCount, adcCount;
    int32_t uartRxPin, uartTxPin, pwmPin;
};

// The position in this table is the record's index, so a new record needs its row at the same
// place. A surplus row does not compile, while a missing one would be filled with zeros.
static const RecordCase RecordCases[NUM_SUPPORTED_MCUS] = {
    { "Atmel AVR ATmega128 64-TQFP", TK_AVR, 53, 8, 27, 28, 17 },
    { "Atmel AVR ATmega64 64-TQFP", TK_AVR, 53, 8, 27, 28, 17 },
    { "Atmel AVR ATmega162 40-PDIP", TK_AVR, 35, 0, 0, 0, 0 },
    { "Atmel AVR ATmega32 40-PDIP", TK_AVR, 32, 8, 14, 15, 0 },
    { "Atmel AVR ATmega16 40-PDIP", TK_AVR, 32, 8, 14, 15, 0 },
    { "Atmel AVR ATmega8 28-PDIP", TK_AVR, 20, 6, 2, 3, 17 },
    { "Microchip PIC16F628 18-PDIP or 18-SOIC", TK_PIC16, 16, 0, 7, 8, 0 },
    { "Microchip PIC16F88 18-PDIP or 18-SOIC", TK_PIC16, 16, 7, 8, 11, 0 },
    { "Microchip PIC16F819 18-PDIP or 18-SOIC", TK_PIC16, 16, 5, 0, 0, 0 },
    { "Microchip PIC16F877 40-PDIP", TK_PIC16, 33, 8, 26, 25, 16 },
    { "Microchip PIC16F876 28-PDIP or 28-SOIC", TK_PIC16, 22, 5, 18, 17, 12 },
    { "Microchip PIC16F887 40-PDIP", TK_PIC16, 33, 14, 26, 25, 16 },
    { "Microchip PIC16F886 28-PDIP or 28-SOIC", TK_PIC16, 22, 11, 18, 17, 12 },
    { "ANSI C Code", TK_ANSI_C, 0, 0, 0, 0, 0 },
    { "Interpretable Byte Code", TK_BYTE_CODE, 0, 0, 0, 0, 0 },
};

// What a record's family fixes: its pin-name prefix, the AVR flag and whether a PIC
// configuration word is present.
static char PrefixOf(TargetKind kind) {
    // Both targets that are not chips, the C code and the byte code, share the 'x'.
    return kind == TK_AVR ? 'P' : kind == TK_PIC16 ? 'R' : 'x';
}

TEST(McuCatalogue, RecordsInTheirFixedOrder) {
    for (int i = 0; i < NUM_SUPPORTED_MCUS; i++) {
        const RecordCase &c = RecordCases[i];
        const McuInfo &mcu = SupportedMcus[i];
        SCOPED_TRACE(std::to_string(i) + " " + c.name);
        EXPECT_STREQ(c.name, mcu.name);
        EXPECT_EQ(c.kind, mcu.targetKind);
        EXPECT_EQ(PrefixOf(c.kind), mcu.portPrefix);
        EXPECT_EQ(c.kind == TK_AVR ? 1 : 0, mcu.avrFlag);
        // Compares two truths, so a PIC record without a configuration word fails, and so does any
        // other record that has one.
        EXPECT_EQ(c.kind == TK_PIC16, mcu.configWord != 0);
        EXPECT_EQ(c.pinCount, mcu.pinCount);
        EXPECT_EQ(c.adcCount, mcu.adcCount);
        EXPECT_EQ(c.uartRxPin, mcu.uartRxPin);
        EXPECT_EQ(c.uartTxPin, mcu.uartTxPin);
        EXPECT_EQ(c.pwmPin, mcu.pwmPin);
    }
}

// The two special values are negative so that they cannot equal a row index, while FIRST_ROW is
// simply index 0 and is used as it is.
constexpr int32_t FIRST_ROW = 0, LAST_ROW = -1, ANY_ROW = -2;

struct PinRowCase {
    int record;
    int32_t row;  // FIRST_ROW, LAST_ROW, or ANY_ROW to look the pin up
    McuPinInfo expected;
};

// The inner braces give port, bit and package pin: { 'D', 2, 27 } is port D, bit 2, on pin 27,
// which RecordCases also gives as the UART receive pin of record 0.
static const PinRowCase PinRowCases[] = {
    { 0, FIRST_ROW, { 'E', 0, 2 } },  { 0, LAST_ROW, { 'F', 0, 61 } },
    { 0, ANY_ROW, { 'D', 2, 27 } },   { 0, ANY_ROW, { 'D', 3, 28 } },
    { 0, ANY_ROW, { 'B', 7, 17 } },   { 2, FIRST_ROW, { 'B', 0, 1 } },
    { 2, ANY_ROW, { 'E', 2, 29 } },   { 2, ANY_ROW, { 'E', 1, 30 } },
    { 2, ANY_ROW, { 'E', 0, 31 } },   { 3, ANY_ROW, { 'D', 0, 14 } },
    { 3, ANY_ROW, { 'D', 1, 15 } },   { 3, LAST_ROW, { 'A', 0, 40 } },
    { 5, FIRST_ROW, { 'D', 0, 2 } },  { 5, ANY_ROW, { 'B', 3, 17 } },
    { 6, FIRST_ROW, { 'A', 2, 1 } },  { 6, ANY_ROW, { 'A', 0, 17 } },
    { 6, LAST_ROW, { 'A', 1, 18 } },  { 9, ANY_ROW, { 'C', 7, 26 } },
    { 9, ANY_ROW, { 'C', 6, 25 } },   { 9, ANY_ROW, { 'C', 1, 16 } },
    { 10, ANY_ROW, { 'C', 7, 18 } },  { 10, ANY_ROW, { 'C', 6, 17 } },
    { 10, ANY_ROW, { 'C', 1, 12 } },
};

// For LAST_ROW, record 0 with its 53 pins gives index 52. Only the ANY_ROW search can return null;
// the other two need a record that has pins.
static const McuPinInfo *RowOf(const McuInfo &mcu, const PinRowCase &c) {
    if (c.row == ANY_ROW) return FindPin(mcu, c.expected.pin);
    return &mcu.pinTable[c.row == LAST_ROW ? mcu.pinCount - 1 : c.row];
}

TEST(McuCatalogue, TellingPinRows) {
    for (const PinRowCase &c : PinRowCases) {
        SCOPED_TRACE(RecordLabel(c.record) + " row " + std::to_string(c.row) + " pin " +
                     std::to_string(c.expected.pin));
        const McuPinInfo *row = RowOf(SupportedMcus[c.record], c);
        ASSERT_NE(nullptr, row);
        EXPECT_EQ(c.expected.port, row->port);
        EXPECT_EQ(c.expected.bit, row->bit);
        // This tells something only for the first and last rows, where it fixes the position in
        // the table; an ANY_ROW case was found by this very pin number.
        EXPECT_EQ(c.expected.pin, row->pin);
    }
}

// Devices that share a pin-out: the second record must list the first one's rows exactly.
TEST(McuCatalogue, SharedPinOutsHaveTheSameRows) {
    // Records 7 and 8 are each compared with 6, which makes them equal to each other as well.
    static const int Pairs[][2] = { { 0, 1 }, { 3, 4 }, { 6, 7 }, { 6, 8 }, { 9, 11 }, { 10, 12 } };
    for (const auto &pair : Pairs) {
        SCOPED_TRACE(RecordLabel(pair[0]) + " and " + RecordLabel(pair[1]));
        const McuInfo &a = SupportedMcus[pair[0]], &b = SupportedMcus[pair[1]];
        // Equal counts must be settled first, because the loop uses the first record's count to
        // index both tables.
        ASSERT_EQ(a.pinCount, b.pinCount);
        for (int32_t i = 0; i < a.pinCount; i++) {
            EXPECT_EQ(a.pinTable[i].port, b.pinTable[i].port) << "row " << i;
            EXPECT_EQ(a.pinTable[i].bit, b.pinTable[i].bit) << "row " << i;
            EXPECT_EQ(a.pinTable[i].pin, b.pinTable[i].pin) << "row " << i;
        }
    }
}

struct AdcRowCase {
    int record;
    int32_t row;
    int32_t pin;
    uint8_t muxValue;
};

// The row index and the multiplexer value are separate things: in record 11, row 8 is pin 33 with
// value 12, and in record 7, row 5 is pin 17 with value 0. Code must read muxValue and not use the
// row in its place.
static const AdcRowCase AdcRowCases[] = {
    { 0, 0, 61, 0 },  { 0, 7, 54, 7 },  { 1, 3, 58, 3 },    { 3, 0, 40, 0 },
    { 4, 7, 33, 7 },  { 5, 0, 23, 0 },  { 5, 5, 28, 5 },    { 7, 3, 12, 5 },
    { 7, 5, 17, 0 },  { 8, 2, 3, 4 },   { 8, 4, 18, 1 },    { 9, 4, 7, 4 },
    { 9, 7, 10, 7 },  { 10, 4, 7, 4 },  { 11, 7, 10, 7 },   { 11, 8, 33, 12 },
    { 11, 10, 35, 8 }, { 11, 13, 38, 13 }, { 12, 4, 7, 4 }, { 12, 5, 21, 12 },
    { 12, 10, 26, 13 },
};

TEST(McuCatalogue, TellingAdcRows) {
    for (const AdcRowCase &c : AdcRowCases) {
        SCOPED_TRACE(RecordLabel(c.record) + " ADC row " + std::to_string(c.row));
        const McuInfo &mcu = SupportedMcus[c.record];
        // Stops before a row past the end of the table would be read.
        ASSERT_LT(c.row, mcu.adcCount);
        EXPECT_EQ(c.pin, mcu.adcTable[c.row].pin);
        EXPECT_EQ(c.muxValue, mcu.adcTable[c.row].muxValue);
    }
}

struct RegisterCase {
    int record;
    char port;
    uint32_t input, output, direction;
};

// The values are in the order input, output, direction. On the PIC records one address serves
// input and output, and the direction register lies 0x80 above it, as with 0x05 and 0x85. On the
// AVR records the direction usually lies between the other two, as with 0x21, 0x22 and 0x23. Zeros
// mean the record has no such port.
static const RegisterCase RegisterCases[] = {
    { 0, 'E', 0x21, 0x23, 0x22 }, { 0, 'F', 0x20, 0x62, 0x61 }, { 1, 'G', 0x63, 0x65, 0x64 },
    { 2, 'A', 0x39, 0x3B, 0x3A }, { 2, 'E', 0x25, 0x27, 0x26 }, { 2, 'F', 0, 0, 0 },
    { 3, 'D', 0x30, 0x32, 0x31 }, { 4, 'E', 0, 0, 0 },          { 5, 'A', 0xFF, 0xFF, 0xFF },
    { 5, 'B', 0x36, 0x38, 0x37 }, { 5, 'E', 0, 0, 0 },          { 6, 'A', 0x05, 0x05, 0x85 },
    { 8, 'C', 0, 0, 0 },          { 9, 'E', 0x09, 0x09, 0x89 }, { 10, 'C', 0x07, 0x07, 0x87 },
    { 10, 'D', 0, 0, 0 },         { 12, 'D', 0x08, 0x08, 0x88 }, { 12, 'E', 0x09, 0x09, 0x89 },
};

TEST(McuCatalogue, PortRegisters) {
    for (const RegisterCase &c : RegisterCases) {
        SCOPED_TRACE(RecordLabel(c.record) + " port " + c.port);
        const McuInfo &mcu = SupportedMcus[c.record];
        int port = c.port - 'A';
        EXPECT_EQ(c.input, mcu.inputRegisters[port]);
        EXPECT_EQ(c.output, mcu.outputRegisters[port]);
        EXPECT_EQ(c.direction, mcu.directionRegisters[port]);
    }
}

TEST(McuCatalogue, GenericRecordsHaveNoPortsOrMemory) {
    // In RecordCases these are the C code and the byte code.
    for (int i : { 13, 14 }) {
        SCOPED_TRACE(RecordLabel(i));
        const McuInfo &mcu = SupportedMcus[i];
        for (int port = 0; port < MCU_PORTS; port++) {
            EXPECT_EQ(0u, mcu.inputRegisters[port] | mcu.outputRegisters[port] |
                              mcu.directionRegisters[port]) << "port " << char('A' + port);
        }
        EXPECT_EQ(0, mcu.flashSize);
        // The first block speaks for all of them, since the invariants above allow no used block
        // after an empty one.
        EXPECT_EQ(0, mcu.ramBlocks[0].length);
    }
}

// Looks the chip up by name, so the pin tests do not depend on its index. The throw fails the
// calling test with a clear text if the record is renamed.
const McuInfo &Mega8() {
    for (const McuInfo &mcu : SupportedMcus)
        if (std::string(mcu.name) == "Atmel AVR ATmega8 28-PDIP") return mcu;
    throw std::runtime_error("no ATmega8 in the catalogue");
}

// The pin rules of the AVR chips: every package pin is exactly one thing (a port bit of the
// catalogue, or one of the package's other pins), numbers past the package are none, and an
// analog input needs a pin with a channel.
TEST(Pins, EveryPinOfAnAvrPackageIsOneThing) {
    for (const McuInfo &mcu : SupportedMcus) {
        if (mcu.targetKind != TK_AVR) continue;
        SCOPED_TRACE(mcu.name);
        // Pin 0 is never a pin, yet the answer still carries the size of the package, which the
        // loop below needs.
        PinFacts past = PinOf(mcu, 0);
        EXPECT_EQ(PU_NOT_A_PIN, past.use);
        int32_t pins = past.packagePins;
        // A size of 0 would let the loop over the pins pass without checking anything.
        ASSERT_GT(pins, 0);
        EXPECT_EQ(PU_NOT_A_PIN, PinOf(mcu, pins + 1).use);
        EXPECT_EQ(PU_NOT_A_PIN, PinOf(mcu, -1).use);
        int io = 0;
        for (int32_t pin = 1; pin <= pins; pin++) {
            PinFacts f = PinOf(mcu, pin);
            ASSERT_NE(PU_NOT_A_PIN, f.use) << pin;
            ASSERT_NE(PU_UNKNOWN, f.use) << pin;
            if (f.use == PU_IO) {
                io++;
                EXPECT_EQ(pin, f.io->pin);
            } else {
                EXPECT_STRNE("", f.function) << pin;  // the package table names every other pin
            }
        }
        // The loop saw each package pin once and the table has no repeated pins, so equal counts
        // mean that every catalogue row lies within the package.
        EXPECT_EQ(mcu.pinCount, io);
        for (int32_t i = 0; i < mcu.adcCount; i++) {
            EXPECT_TRUE(HasAdcChannel(mcu, mcu.adcTable[i].pin));
            EXPECT_EQ(PU_IO, PinOf(mcu, mcu.adcTable[i].pin).use);
        }
        for (int32_t pin : {mcu.uartRxPin, mcu.uartTxPin, mcu.pwmPin}) {
            if (pin) {
                EXPECT_EQ(PU_IO, PinOf(mcu, pin).use) << pin;
            }
        }
    }
    const McuInfo &mega8 = Mega8();
    EXPECT_EQ(PU_RESET, PinOf(mega8, 1).use);
    EXPECT_STREQ("VCC", PinOf(mega8, 7).function);
    EXPECT_EQ(PU_CRYSTAL, PinOf(mega8, 10).use);
    // Pin 14 is a digital pin, as the ranges below show, but has no analog channel, so being a
    // port bit is not enough.
    EXPECT_FALSE(HasAdcChannel(mega8, 14));
    // The ranges hold 5, 9 and 6 pins, together the 20 rows of this record.
    EXPECT_EQ("2-6, 11-19, 23-28", DigitalPinRanges(mega8));
    // A chip of another family: its port bits only.
    for (const McuInfo &mcu : SupportedMcus) {
        if (mcu.targetKind == TK_PIC16 && mcu.pinCount > 0) {
            // For these chips a number that is not in the table is unknown, not ruled out as a
            // pin, because only the port bits are listed.
            EXPECT_EQ(PU_UNKNOWN, PinOf(mcu, 999).use);
        }
    }
}

TEST(Pins, AClaimAfterTheFirstOnItsPinConflicts) {
    // Each claim gets -1 or the index of the first claim on its pin. Yc on pin 2 therefore gets 0,
    // for Xa, and not 2 for the nearer Ya; Yd on pin 3 gets 1, for Xb.
    EXPECT_EQ((std::vector<int>{-1, -1, 0, -1, 0, 1}),
              PinConflicts({{"Xa", 2}, {"Xb", 3}, {"Ya", 2}, {"Yb", 4}, {"Yc", 2}, {"Yd", 3}}));
    EXPECT_EQ(std::vector<int>{}, PinConflicts({}));
}

TEST(Pins, TheTickAndTheClockRating) {
    const McuInfo &mega8 = Mega8();
    TickChoice t;
    // A tick is 50 ms, so 16 MHz gives 800000 clocks. Divided by 64 that is 12500 counts, which
    // fit 16 bits, and the top is one less because counting starts at 0.
    ASSERT_TRUE(ChooseTick(16000000, &t));
    EXPECT_EQ(64u, t.prescaler);
    EXPECT_EQ(12499u, t.top);
    EXPECT_TRUE(t.exact);
    ASSERT_TRUE(ChooseTick(1000000, &t));  // 50000 counts without a prescaler
    EXPECT_EQ(1u, t.prescaler);
    EXPECT_EQ(49999u, t.top);
    EXPECT_TRUE(ChooseTick(40, &t));       // two counts of one cycle each
    // 29 Hz gives only 1.45 clocks per tick, short of the two counts that 40 Hz reaches.
    EXPECT_FALSE(ChooseTick(29, &t));
    EXPECT_FALSE(ChooseTick(0, &t));
    EXPECT_FALSE(ChooseTick(-16000000, &t));
    // Even with the prescaler 1024 this needs 65537 counts, one more than 16 bits can hold.
    EXPECT_FALSE(ChooseTick(int64_t(20) * 1024 * 65536 + 20 * 1024, &t));  // too fast for 16 bits
    EXPECT_EQ(CF_OK, ClockFitOf(mega8, 16000000).fit);
    EXPECT_EQ(16000000, ClockFitOf(mega8, 16000000).ratedHz);
    // The rating itself is still allowed; one hertz more is not.
    EXPECT_EQ(CF_ABOVE_RATED, ClockFitOf(mega8, 16000001).fit);
    // 8 Hz is far below the rating but gives 0.4 clocks per tick, so a slow clock is refused for
    // its tick.
    EXPECT_EQ(CF_NO_TICK, ClockFitOf(mega8, 8).fit);
}
