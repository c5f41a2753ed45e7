// The PIC16 back end: the intermediate code as PIC16 assembly for gpasm (mid-range core, 14-bit
// instructions), for the catalogue's PIC records. It places every variable in the record's
// RAM blocks (bits packed eight to a byte, integers in two bytes of one bank), selects banks
// only where the known bank differs, sets the page before every jump and call so that code
// may cross 2K pages, and writes PlcCycle, one scan of the program, with the arithmetic
// routines it uses. Each operation of the intermediate code is one function of the back end,
// listed in one table. It reads only the intermediate code and the catalogue.
#pragma once

#include "intcode/intcode.h"
#include "targets/mcutable.h"

#include <cstdint>
#include <string>
#include <vector>

// The scratch registers the code and the runtime share: the last sixteen bytes of the first
// RAM block, which every bank of the seven chips reaches without bank selection.
constexpr uint32_t PIC_COMMON_START = 0x70;
constexpr uint32_t PIC_COMMON_END = 0x80;

// A variable of the runtime that the back end places in RAM beside the program's.
struct PicRamRequest {
    std::string symbol;  // its equate in the assembly
    int32_t bytes;
};

struct PicOptions {
    bool peephole = true;  // the peephole pass over the finished code (PeepholePic)
};

// Where a variable of the program lives.
struct PicPlace {
    std::string symbol;  // its equate: U_b_NAME / U_i_NAME for a ladder name, I_... for the compiler's
    uint32_t address;
    int32_t bit;         // bits: 0..7; integers: -1 (low byte at address, high byte after it)
};

// What the program needs of the runtime and what it came to.
struct PicProgram {
    std::string equates;             // the RAM's equates, for the top of the file
    std::string code;                // the routines the code uses and PlcCycle
    int32_t codeWords = 0;           // flash words of code
    int32_t ramBytes = 0;            // RAM placed: the program's and the runtime's requests
    int32_t ramAvailable = 0;        // the record's RAM outside the scratch registers
    std::vector<NameId> adcInputs;   // READ_ADC names in order of first use: PlcAdc<k>
    bool uart = false, eeprom = false, pwm = false;
    int32_t divisions = 0;
    int32_t peepholeSaved = 0;       // words the peephole pass removed
    std::vector<PicPlace> places;    // every variable, by first use
};

// Flash words a page selection takes on the chip: 0 for one 2K page, 1 for two, 2 for four.
int32_t PicPageSelectWords(const McuInfo &mcu);

// The flash words of assembly text, gpasm's count: one an instruction, two a banksel, the
// chip's PicPageSelectWords a pagesel; labels, directives and comments none.
int32_t PicAsmWords(const std::string &text, int32_t pageSelectWords);

// The assembly of the code for the chip, with the runtime's RAM placed after the program's.
// False with *error set when the variables do not fit the chip's RAM ("needs N bytes, the
// chip has M") or a name cannot be an assembly symbol; nothing is written then.
bool GeneratePic16(const IntCode &code, const McuInfo &mcu, const std::vector<PicRamRequest> &runtimeRam,
                   const PicOptions &options, PicProgram *out, std::string *error);

// The peephole pass over lines of assembly: a jump to the very next instruction (not under a
// skip) and its page selection go. Returns the words it removed. The code it is given selects
// a bank only where the known bank differs, so there are no bank selections to remove.
int32_t PeepholePic(std::vector<std::string> &lines, int32_t pageSelectWords);
