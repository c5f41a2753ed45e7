// The PC kit: ladder.h for both kits, and the PC's io.c (a variable behind every input and
// output, and the table of the names a stimulus may use), main.c (the stimulus player, the
// same in every kit), CMakeLists.txt and a plain Makefile. The program runs the ladder cycle
// by cycle as `varnel sim` does and writes the same trace.
#include "kit/kit.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <unordered_map>

// Every user variable the kit knows, the signals first.
static std::vector<const KitSignal *> AllVariables(const KitProgram &k) {
    // The pointers lead into k's own vectors, so they hold only while k lives and those vectors
    // are not resized. The order fixes the order of declarations in ladder.h and of definitions in
    // io.c.
    std::vector<const KitSignal *> all;
    for (const KitSignal &s : k.signals) all.push_back(&s);
    for (const KitSignal &s : k.others) all.push_back(&s);
    return all;
}

static const char *CType(const KitSignal &s) { return s.kind == SYM_BIT ? "BOOL" : "SWORD"; }

// Appends the pieces: a big program's files are a line per name, hundreds of thousands of
// lines, and a line made of temporary strings costs as many copies as it has pieces.
static void Append(std::string &text, std::initializer_list<std::string_view> pieces) {
    for (std::string_view piece : pieces) text.append(piece.data(), piece.size());
}

// Around the compiler's own C file an input or output is a pair of functions; around the
// firmware's it is a variable of ladder.c, the image of its pin.
static void IoPrototypes(const KitProgram &k, std::string &text) {
    if (k.firmware) return;
    for (const KitSignal *s : AllVariables(k)) {
        if (s->input || s->output) Append(text, {"BOOL Read_", s->identifier, "(void);\n"});
        if (s->output) Append(text, {"void Write_", s->identifier, "(BOOL v);\n"});
    }
}

std::string LadderHeader(const KitProgram &k, bool withIoVariables, const std::string &extra) {
    std::string text =
        "/* ladder.h: written by varnel kit for " + k.name + ".\n"
        "   The types that ladder.c needs, PlcCycle's prototype, the runtime's I/O functions and\n"
        "   an extern declaration of every variable, so the runtime can read and write them by\n"
        "   their C names: the ladder name N is U_b_N as a bit and U_i_N as an integer.\n"
        "   EXTERN_EVERYTHING gives the variables of ladder.c external linkage. */\n"
        "#ifndef LADDER_H\n#define LADDER_H\n\n"
        "typedef signed short SWORD;\ntypedef unsigned char BOOL;\n\n"
        "#ifndef EXTERN_EVERYTHING\n#define EXTERN_EVERYTHING\n#endif\n\n"
        "/* One scan of all rungs, in ladder.c. Never inlined, not even by link-time\n"
        "   optimisation, so a simulator finds each scan at its address. */\n"
        "#ifdef __GNUC__\n__attribute__((noinline))\n#endif\nvoid PlcCycle(void);\n" +
        extra + "\n/* The inputs and outputs, in io.c. */\n";
    IoPrototypes(k, text);
    text += "\n/* The variables. */\n";
    for (const KitSignal *s : AllVariables(k)) {
        if (!s->declared || ((s->input || s->output) && !withIoVariables)) continue;
        Append(text, {"extern ", CType(*s), " ", s->identifier, ";", s->inLadderC ? "" : "  /* in io.c */", "\n"});
    }
    return text + "\n#endif\n";
}

// A C string literal of a ladder name, which may hold any character but a blank: a quote,
// a backslash and '?' (which could begin a trigraph) are escaped, and every byte outside
// printable ASCII is written in octal.
static void AppendQuoted(std::string &text, const std::string &name) {
    text += '"';
    for (unsigned char ch : name) {
        if (ch == '"' || ch == '\\' || ch == '?') text += '\\';
        if (ch >= 0x20 && ch < 0x7F) {
            text += char(ch);
            continue;
        }
        char octal[8];
        snprintf(octal, sizeof octal, "\\%03o", unsigned(ch));
        text += octal;
    }
    text += '"';
}

// The C variable of a signal: its identifier, or for a name the C file does not have (which
// may be no C identifier), a variable of io.c named after its place in the table.
static std::string Storage(const KitSignal &s, size_t index) {
    return s.declared ? s.identifier : "StimulusOnly" + std::to_string(index);
}

// The table's letter of each role (ladder.h says what they mean).
static const char RoleLetters[] = "pia";

static size_t RoleIndex(SimVarRole role) {
    switch (role) {
    case SVR_PLAIN: return 0;
    case SVR_DIGITAL_INPUT: return 1;
    case SVR_ANALOG_INPUT: return 2;
    }
    InternalError(__LINE__, "kit");
}

// The table of names: the signals in order, then their alphabetical order (in which an
// unknown name's nearest is looked for). An empty table still needs a row in C.
static void SignalTable(const KitProgram &k, std::string &text) {
    size_t traced = 0;
    text += "const char PlcName[] = ";
    AppendQuoted(text, k.name);
    text += ";\n\nconst struct PlcSignal PlcSignals[] = {\n";
    for (size_t i = 0; i < k.signals.size(); i++) {
        const KitSignal &s = k.signals[i];
        std::string address = "&" + Storage(s, i);
        bool bit = s.kind == SYM_BIT;
        text += "    { ";
        AppendQuoted(text, s.name);
        Append(text, {", ", bit ? address : "NULL", ", ", bit ? "NULL" : address, ", '",
                      std::string_view(RoleLetters + RoleIndex(s.role), 1), "' },\n"});
        traced += s.traced;
    }
    if (k.signals.empty()) text += "    { \"\", NULL, NULL, 'p' },\n";
    // The I/O list's names are sorted here; the others come sorted (kit.h).
    std::vector<size_t> byName(k.signals.size());
    for (size_t i = 0; i < byName.size(); i++) byName[i] = i;
    auto before = [&](size_t a, size_t b) { return k.signals[a].name < k.signals[b].name; };
    std::sort(byName.begin(), byName.begin() + ptrdiff_t(traced), before);
    std::inplace_merge(byName.begin(), byName.begin() + ptrdiff_t(traced), byName.end(), before);
    Append(text, {"};\nconst int PlcNumSignals = ", std::to_string(k.signals.size()),
                  ";\nconst int PlcNumTraced = ", std::to_string(traced), ";\nconst int PlcSignalsByName[] = {"});
    for (size_t i = 0; i < byName.size(); i++) Append(text, {i % 16 ? " " : "\n    ", std::to_string(byName[i]), ","});
    text += byName.empty() ? " 0 };\n" : "\n};\n";
}

// What peripherals.c needs of the program: the signal of each analog reading the firmware's
// C takes (PlcAdcImage), the UART's busy time and the persistent store's size, as the
// simulator has them.
static std::string PeripheralTables(const KitProgram &k) {
    std::string text = "\nconst int PlcNumAdc = " + std::to_string(k.adcInputs.size()) + ";\nconst int PlcAdcSignals[] = {";
    std::unordered_map<std::string_view, size_t> integers;  // a big program has many readings
    for (size_t i = 0; i < k.signals.size(); i++)
        if (k.signals[i].kind == SYM_INT) integers[k.signals[i].name] = i;
    for (const std::string &name : k.adcInputs) {
        auto it = integers.find(name);
        text += " " + std::to_string(it == integers.end() ? -1 : int(it->second)) + ",";
    }
    if (k.adcInputs.empty()) text += " -1";
    return text + " };\nSWORD PlcAdcImage[" + std::to_string(std::max<size_t>(1, k.adcInputs.size())) +
           "];\nconst int PlcUartBusyCycles = " + std::to_string(k.uartBusyCycles) +
           ";\nconst int PlcEepromBytes = " + std::to_string(k.eepromBytes) + ";\n";
}

// The Modbus map's numbers (modbus_slave.h): per table its program's count and first
// variable, the --modbus-inputs blocks', the number of variables. The map is the core's;
// only its numbers are written here.
std::string ModbusConstants(const KitProgram &k) {
    const ModbusMap &m = k.modbus;
    ModbusLayout l = LayoutOf(m);
    char identity[16];
    snprintf(identity, sizeof identity, "0x%08XUL", unsigned(k.identity));
    std::string text = "\n/* The Modbus map (docs/modbus.md; varnel io --modbus lists it). */\n"
                       "const uint32_t PlcMbIdentity = " + std::string(identity) + ";\n";
    Append(text, {"const uint16_t PlcMbCount[4] = {", std::to_string(m.coils), ", ", std::to_string(m.discreteInputs), ", ",
                  std::to_string(m.inputRegisters), ", ", std::to_string(m.holdingRegisters), "};\n"});
    Append(text, {"const uint16_t PlcMbFirstVariable[4] = {", std::to_string(l.first[0]), ", ", std::to_string(l.first[1]), ", ",
                  std::to_string(l.first[2]), ", ", std::to_string(l.first[3]), "};\n"});
    Append(text, {"const uint16_t PlcMbInputCount[2] = {", std::to_string(m.inputCoils), ", ", std::to_string(m.inputHolding), "};\n"});
    Append(text, {"const uint16_t PlcMbInputFirstVariable[2] = {", std::to_string(l.inputFirst[0]), ", ",
                  std::to_string(l.inputFirst[1]), "};\n"});
    Append(text, {"const uint16_t PlcMbNumVariables = ", std::to_string(m.variables), ";\n"});
    return text;
}

// The signal of each variable of the map, by the variable's number: -1 for none.
std::vector<const KitSignal *> ModbusVariableSignals(const KitProgram &k) {
    const ModbusMap &m = k.modbus;
    std::unordered_map<std::string_view, const KitSignal *> bits, words;
    for (const KitSignal &s : k.signals) (s.kind == SYM_BIT ? bits : words).emplace(s.name, &s);
    std::vector<const KitSignal *> signalOf(size_t(m.variables), nullptr);
    for (const ModbusEntry &e : m.entries) {
        auto &byName = e.table == MT_COIL || e.table == MT_DISCRETE_INPUT ? bits : words;
        auto it = byName.find(e.name);
        if (!e.inputsOnly && it != byName.end()) signalOf[size_t(e.variable)] = it->second;
    }
    return signalOf;
}

static std::string ModbusTables(const KitProgram &k) {
    std::string text = ModbusConstants(k) + "const int PlcMbSignals[] = {";
    std::vector<const KitSignal *> signalOf = ModbusVariableSignals(k);
    for (size_t v = 0; v < signalOf.size(); v++)
        Append(text, {v % 16 ? " " : "\n    ", std::to_string(signalOf[v] ? int(signalOf[v] - k.signals.data()) : -1), ","});
    return text + (signalOf.empty() ? " -1 };\n" : "\n};\n");
}

// Each division's report of a division by zero, in the order of the firmware's
// PlcDivisionByZero (an empty table still needs a row in C).
static std::string DivisionTable(const KitProgram &k) {
    std::string text = "\nconst struct PlcDivision PlcDivisions[] = {\n";
    for (const KitDivision &d : k.divisions) {
        text += "    { ";
        AppendQuoted(text, d.beforeCycle);
        text += ", ";
        AppendQuoted(text, d.afterCycle);
        text += " },\n";
    }
    if (k.divisions.empty()) text += "    { \"\", \"\" },\n";
    return text + "};\nconst int PlcNumDivisions = " + std::to_string(k.divisions.size()) + ";\n";
}

static std::string HostIo(const KitProgram &k) {
    std::string text =
        "/* io.c: written by varnel kit for " + k.name + ".\n"
        "   On the PC every input X... and output Y... is a variable, U_b_<name>, that main.c\n"
        "   sets from the stimulus and traces; an output keeps what the program wrote last.\n"
        "   The names a stimulus may use that ladder.c keeps no variable for are here too, and\n"
        "   the table of every name for main.c. */\n"
        "#include <stddef.h>\n\n#include \"ladder.h\"\n#include \"modbus_slave.h\"\n";
    bool onlyHere = false;
    for (size_t i = 0; i < k.signals.size(); i++) {
        if (k.signals[i].declared) continue;
        if (!onlyHere)
            text += "\n/* Names of the I/O list that the C file does not have, for the stimulus and the\n"
                    "   trace only. */\n";
        onlyHere = true;
        Append(text, {"static ", CType(k.signals[i]), " ", Storage(k.signals[i], i), " = 0;\n"});
    }
    for (const KitSignal *s : AllVariables(k)) {
        const std::string &id = s->identifier;
        if (s->inLadderC || !s->declared) continue;
        Append(text, {"\n", CType(*s), " ", id, " = 0;\n"});
        if (s->input || s->output) Append(text, {"BOOL Read_", id, "(void) { return ", id, "; }\n"});
        if (s->output) Append(text, {"void Write_", id, "(BOOL v) { ", id, " = v; }\n"});
    }
    text += "\n";
    SignalTable(k, text);
    return text + PeripheralTables(k) + ModbusTables(k) + DivisionTable(k);
}

// What ladder.h adds on the PC: the table of names that io.c defines and main.c reads.
static const char HostTableDeclarations[] =
    "\n/* Every name a stimulus may use, as `varnel sim` resolves names (in io.c): the I/O\n"
    "   list's names first (the default trace, PlcNumTraced of them), then the others. Each\n"
    "   is a bit or an integer. Role 'i': a digital input (a setting is a level that holds);\n"
    "   'a': an analog input (a setting is a reading, which only a READ_ADC would take, and\n"
    "   the C file leaves those out); 'p': any other variable (a setting writes it once). */\n"
    "struct PlcSignal {\n    const char *name;\n    BOOL *bit;\n    SWORD *word;\n    char role;\n};\n"
    "extern const char PlcName[];\n"
    "extern const struct PlcSignal PlcSignals[];\n"
    "extern const int PlcNumSignals, PlcNumTraced;\n"
    "extern const int PlcSignalsByName[]; /* the signals in alphabetical order */\n"
    "\n/* The peripherals, as varnel sim models them (peripherals.c); the firmware back end's\n"
    "   C calls them, the compiler's own C file none. io.c gives their tables: the signal of\n"
    "   each analog reading PlcAdcImage holds, the UART's busy time in scans, the bytes of\n"
    "   the persistent store. */\n"
    "#include <stdint.h>\n"
    "extern const int PlcNumAdc, PlcAdcSignals[], PlcUartBusyCycles, PlcEepromBytes;\n"
    "extern SWORD PlcAdcImage[];\n"
    "extern SWORD PlcUartByte;\nextern uint8_t PlcEepromBusy;\n"
    "int PlcPeripheralsOpen(const char *uartIn, const char *uartOut, const char *eeprom);\n"
    "void PlcSetReading(int signal, int value);\nvoid PlcQueueUartByte(int byte);\n"
    "/* The output files, written beside their targets and put in place whole (main.c). */\n"
    "#include <stdio.h>\n"
    "enum { PLC_OUTPUT_TRACE, PLC_OUTPUT_UART, PLC_OUTPUT_EEPROM };\n"
    "FILE *PlcOpenOutput(int slot, const char *path);\nint PlcCloseOutput(int slot, FILE *f, int written);\n"
    "void PlcPeripheralsBeforeScan(void);\nint PlcTakeSentByte(void);\nint PlcPeripheralsClose(void);\n"
    "BOOL PlcUartSend(BOOL request, SWORD value);\nSWORD PlcEepromRead(uint16_t address);\n"
    "void PlcEepromWrite(uint16_t address, SWORD value);\nvoid PlcSetPwm(SWORD duty);\n"
    "/* A division by zero of the firmware's C: reported in main.c, which ends the run. */\n"
    "void PlcDivisionByZero(int n);\n"
    "\n/* The signal of each variable of the Modbus map, by its number (in io.c). */\n"
    "extern const int PlcMbSignals[];\n"
    "\n/* Each division of the program, in the order PlcDivisionByZero numbers them: the report\n"
    "   of its division by zero, as varnel sim prints it, with the cycle between the two parts\n"
    "   (in io.c). */\n"
    "struct PlcDivision {\n    const char *beforeCycle;\n    const char *afterCycle;\n};\n"
    "extern const struct PlcDivision PlcDivisions[];\nextern const int PlcNumDivisions;\n";

// The firmware back end's C asks ladder.h for its report of a division by zero.
static const char HostDivisionHook[] = "#define PLC_DIVISION_BY_ZERO(n) PlcDivisionByZero(n)\n";

static std::string HostCMake(const KitProgram &k) {
    return "# CMakeLists.txt: written by varnel kit for " + k.name + ". Builds the program " +
           k.name + ",\n"
           "# which runs the ladder program on the PC as `varnel sim` does:\n"
           "#     cmake -S . -B build && cmake --build build\n"
           "cmake_minimum_required(VERSION 3.10)\n"
           "project(" + k.name + " C)\n"
           "if(NOT CMAKE_BUILD_TYPE)\n  set(CMAKE_BUILD_TYPE Release)\nendif()\n"
           "add_executable(" + k.name + " main.c io.c ladder.c peripherals.c)\n"
           "set_target_properties(" + k.name + " PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON)\n"
           "# With libmodbus (Debian: libmodbus-dev) the program serves Modbus TCP (--modbus-tcp).\n"
           "find_package(PkgConfig QUIET)\n"
           "if(PKG_CONFIG_FOUND)\n  pkg_check_modules(MODBUS QUIET libmodbus)\nendif()\n"
           "if(MODBUS_FOUND)\n"
           "  target_sources(" + k.name + " PRIVATE modbus_tcp.c modbus_slave.c)\n"
           "  target_compile_definitions(" + k.name + " PRIVATE PLC_MODBUS)\n"
           "  target_include_directories(" + k.name + " PRIVATE ${MODBUS_INCLUDE_DIRS})\n"
           "  target_link_libraries(" + k.name + " PRIVATE ${MODBUS_LDFLAGS})\n"
           "else()\n  message(STATUS \"libmodbus not found: " + k.name + " is built without Modbus TCP\")\nendif()\n";
}

static std::string HostMakefile(const KitProgram &k) {
    return "# Makefile: written by varnel kit for " + k.name + ". `make` builds the program " +
           k.name + ",\n"
           "# which runs the ladder program on the PC as `varnel sim` does.\n"
           "# With libmodbus (Debian: libmodbus-dev) it serves Modbus TCP (--modbus-tcp).\n"
           "CC = cc\nCFLAGS = -std=c99 -O2\n"
           "MODBUS := $(shell pkg-config --exists libmodbus 2>/dev/null && echo yes)\n"
           "ifeq ($(MODBUS),yes)\n"
           "MODBUS_SOURCES = modbus_tcp.c modbus_slave.c\n"
           "MODBUS_FLAGS = -DPLC_MODBUS $(shell pkg-config --cflags libmodbus)\n"
           "MODBUS_LIBS = $(shell pkg-config --libs libmodbus)\n"
           "endif\n\n" +
           k.name + ": main.c io.c ladder.c peripherals.c ladder.h modbus_tcp.c modbus_slave.c\n"
           "\t$(CC) $(CFLAGS) $(MODBUS_FLAGS) -o $@ main.c io.c ladder.c peripherals.c $(MODBUS_SOURCES) $(MODBUS_LIBS)\n\n"
           "clean:\n\trm -f " + k.name + "\n\n.PHONY: clean\n";
}

std::vector<KitFile> HostKitFiles(KitProgram &k) {
    std::vector<KitFile> files;
    files.push_back({"ladder.c", std::move(k.cText)});  // a list initialiser would copy it
    files.push_back({"ladder.h", LadderHeader(k, true, std::string(HostTableDeclarations) + (k.firmware ? HostDivisionHook : ""))});
    files.push_back({"io.c", HostIo(k)});
    files.push_back({"main.c", HostMainText});
    files.push_back({"peripherals.c", HostPeripheralsText});
    files.push_back({"modbus_slave.h", ModbusSlaveHeaderText});
    files.push_back({"modbus_slave.c", ModbusSlaveText});
    files.push_back({"modbus_tcp.h", HostModbusTcpHeaderText});
    files.push_back({"modbus_tcp.c", HostModbusTcpText});
    files.push_back({"CMakeLists.txt", HostCMake(k)});
    files.push_back({"Makefile", HostMakefile(k)});
    return files;
}
