// The catalogue of microcontroller targets: fifteen fixed records with their port registers,
// memory areas, pin tables and ADC tables. The project reader selects a record by name; the
// compile stage compiles against a copy of record 2 and consults only its UART and PWM pins.
#pragma once

#include <cstdint>

enum TargetKind : int32_t {
    TK_AVR = 0,        // the six AVR records
    TK_PIC16 = 1,      // the seven PIC records
    TK_ANSI_C = 2,     // "ANSI C Code"; also the kind of the compile stage's copy of record 2
    TK_BYTE_CODE = 3,  // "Interpretable Byte Code"
};

struct McuPinInfo {
    char port;    // port letter, 'A' upward
    int32_t bit;  // bit of the pin within its port, 0 to 7
    int32_t pin;  // package pin number, as IO LIST assignments give it
};

struct McuAdcInfo {
    int32_t pin;       // package pin number of an analog input
    uint8_t muxValue;  // value that selects this pin in the ADC multiplexer
};

struct McuRamBlock {
    uint32_t start;  // first address
    int32_t length;  // size in bytes; 0 for an unused block
};

constexpr int MCU_PORTS = 10;      // ports A to J
constexpr int MCU_RAM_BLOCKS = 5;
constexpr int NUM_SUPPORTED_MCUS = 15;
constexpr int FORCED_MCU_INDEX = 2;  // the record every compilation runs against

struct McuInfo {
    const char *name;                      // display name; MICRO= lines must match it exactly
    char portPrefix;                       // 'P' for AVR, 'R' for PIC, 'x' for the generic records
    uint32_t inputRegisters[MCU_PORTS];    // per port (index = letter - 'A'): input register
    uint32_t outputRegisters[MCU_PORTS];   // output latch register
    uint32_t directionRegisters[MCU_PORTS];// data-direction register
    int32_t flashSize;                     // program memory in instruction words
    McuRamBlock ramBlocks[MCU_RAM_BLOCKS]; // general-purpose RAM, ascending; unused ones {0, 0}
    const McuPinInfo *pinTable;            // I/O pins, ascending by pin; null when none
    int32_t pinCount;                      // rows of pinTable
    const McuAdcInfo *adcTable;            // analog inputs; null when none
    int32_t adcCount;                      // rows of adcTable
    int32_t adcMaxReading;                 // 1023 where there is an ADC table, else 0
    int32_t uartRxPin;                     // 0: no UART
    int32_t uartTxPin;                     // 0: no UART
    int32_t pwmPin;                        // 0: no PWM
    TargetKind targetKind;                 // code-generator family
    int32_t avrFlag;                       // 1 in the AVR records
    uint32_t configWord;                   // non-zero only in the PIC records
};

// Constant: a compilation copies the record it compiles against.
extern const McuInfo SupportedMcus[NUM_SUPPORTED_MCUS];
