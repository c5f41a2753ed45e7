// The runtime kits: from a compiled project to the files around its C file that make it a
// program, one kit for the PC (variables for the inputs and outputs, a stimulus player that
// writes the simulator's trace) and one for the AVR chip the project names (pins, a 50 ms
// timer tick, a Makefile for avr-gcc). Both start from a KitProgram: the C file's bytes as
// varnel_compiler writes them, and every variable a runtime can set, read or trace.
#pragma once

#include "backend/ansic.h"
#include "backend/firmware.h"
#include "modbus/map.h"
#include "sim/sim.h"
#include "tool/project.h"

#include <cstdio>
#include <string>
#include <vector>

// One variable of the program as the runtime sees it.
struct KitSignal {
    std::string name;        // the ladder name
    SymType kind;            // a bit or a 16-bit integer
    std::string identifier;  // the C variable, U_b_name or U_i_name
    bool input;              // an X... bit: the runtime supplies it through Read_
    bool output;             // a Y... bit: the program writes it through Write_
    bool declared;           // the C file has it: a variable, or an input's or output's functions
    bool inLadderC;          // ladder.c defines the variable; else the runtime's io.c must
    bool traced;             // an I/O list name: a column of the default trace
    SimVarRole role;         // what a stimulus's setting does (docs/stimulus.md)
};

// The report of a division by zero of one division of the code, as varnel sim prints it,
// in two parts: the runtime prints the cycle between them.
struct KitDivision {
    std::string beforeCycle;  // "p.ld:5:13: error: cycle "
    std::string afterCycle;   // ": division by zero in DIV q a b: b is 0\n", the source line and caret
};

// The choices of the command line.
struct KitSettings {
    bool fixedC = false;                  // --fixed-c: the compiler's own C file, as varnel_compiler writes it
    bool watchdog = true;                 // AVR: off with --no-watchdog
    bool pullups = false;                 // AVR: --pullups, every input pulled up and active low
    std::vector<std::string> pullup;      // AVR: --pullup NAMES
    std::vector<std::string> activeLow;   // AVR: --active-low NAMES
    bool modbus = false;                  // AVR: --modbus, an RTU slave on the USART
    int slave = 1;                        // AVR: --slave N
    int modbusBaud = 0;                   // AVR: --modbus-baud B (0: BAUD= or 9600)
    bool peephole = true;                 // PIC: off with --no-peephole
};

struct KitProgram {
    std::string name;    // the project file's base name, as a C and file-name identifier
    // ladder.c: the firmware back end's C, or with --fixed-c byte for byte what
    // varnel_compiler writes.
    std::string cText;
    bool firmware = false;              // cText is the firmware back end's
    FirmwarePeripherals peripherals;    // the firmware's: what its peripheral calls need
    std::vector<std::string> adcInputs; // the firmware's PlcAdcImage, by name
    int32_t uartBusyCycles = 1;         // the simulator's busy time of the UART, in cycles
    int32_t eepromBytes = 0;            // the bytes the persistent variables take
    std::vector<CVariable> userVariables;  // the C file's user variables, in its order
    // Every name a stimulus may use, as the simulator resolves names: the I/O list's in its
    // order (the default trace), then the others in alphabetical order.
    std::vector<KitSignal> signals;
    ModbusMap modbus;          // the program's Modbus address map
    uint32_t identity = 0;     // its identity (ProgramIdentity)
    // The C file's user variables that no signal stands for (a bit and an integer can share
    // a name; the I/O list's type wins), declared extern all the same.
    std::vector<KitSignal> others;
    std::vector<KitDivision> divisions;  // every division of the code, in code order
};

// A file of a kit: its name inside the kit folder and its whole text.
struct KitFile {
    std::string name;
    std::string text;
};

// Compiles the loaded project to its C file (the firmware back end's, written with options
// for the kit's compiler, or with fixedC the compiler's own) and collects its variables.
// Reports go to err; false after a compile error (nothing can be written then).
bool BuildKitProgram(ToolProject &p, KitProgram &k, bool fixedC, FirmwareOptions options, FILE *err);

// ladder.h: the types, PlcCycle's prototype (never inlined, so a simulator finds each scan),
// EXTERN_EVERYTHING and an extern declaration of every user variable and I/O function of the
// C file. withIoVariables: the inputs and outputs are variables too (the PC kit). A name the
// C file does not have (an I/O-list entry its code never uses, whose name need not even be
// a C identifier) is declared nowhere.
std::string LadderHeader(const KitProgram &k, bool withIoVariables, const std::string &extra);

// The Modbus map's numbers as C definitions (modbus_slave.h's), for both kits' tables.
std::string ModbusConstants(const KitProgram &k);
// The signal behind each variable of the map, by number (null: the name is no signal).
std::vector<const KitSignal *> ModbusVariableSignals(const KitProgram &k);

// The files of the PC kit: ladder.c, ladder.h, io.c, main.c, peripherals.c, CMakeLists.txt,
// Makefile. The C file's text is moved out of k (a big program's is hundreds of megabytes).
std::vector<KitFile> HostKitFiles(KitProgram &k);

// The AVR kit for the chip the project's MICRO= names. Reports go to err (errors and
// warnings in the located form); false when the project cannot become firmware. On success
// summary holds the lines to print: the chip, the tick and the pins.
bool AvrKitFiles(const ToolProject &p, const KitProgram &k, const KitSettings &settings,
                 std::vector<KitFile> &files, std::string &summary, FILE *err);

// The PIC kit for the chip the project's MICRO= names: the program in PIC16 assembly, its
// runtime, a Makefile for gpasm and the pin map. As AvrKitFiles.
bool PicKitFiles(const ToolProject &p, const KitProgram &k, const KitSettings &settings,
                 std::vector<KitFile> &files, std::string &summary, FILE *err);

// Writes the files into dir (made when missing). A file that is there already is only
// replaced when the kit wrote it (its bytes are what the folder's record says the kit
// wrote) or force is set; otherwise nothing at all is written and every such file is
// reported. The project file itself is never replaced. False after a report on err.
bool WriteKitFolder(const std::string &dir, const std::vector<KitFile> &files, bool force,
                    const std::string &projectPath, FILE *err);

// The fixed files of the kits, the C under kit/runtime/ (embedded by the build).
extern const char HostMainText[];     // main.c of the PC kit: the stimulus player
extern const char HostPeripheralsText[];  // peripherals.c of the PC kit: as varnel sim models them
extern const char HostModbusTcpText[], HostModbusTcpHeaderText[];  // the PC kit's Modbus TCP server
// The Modbus request handler both kits share, and the chip's RTU framing and serial line.
extern const char ModbusSlaveText[], ModbusSlaveHeaderText[], ModbusRtuText[], ModbusRtuHeaderText[],
    AvrModbusSerialText[];
extern const char AvrMainText[];      // main.c of the AVR kit
extern const char AvrTickText[];      // tick.h of the AVR kit
// The AVR kit around the firmware back end's C: main.c, plc.h, the peripherals, user.c.
extern const char AvrFirmwareMainText[], AvrPlcHeaderText[], AvrAdcText[], AvrUartText[],
    AvrEepromText[], AvrPwmText[], AvrUserText[];
// The PIC kit's fixed runtime: main.inc, uart.inc, eeprom.inc, user.inc.
extern const char PicMainText[], PicUartText[], PicEepromText[], PicUserText[];
