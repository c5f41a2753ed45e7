// The AVR kit: firmware sources for the catalogue's AVR chip that MICRO= names. Every input
// X... and output Y... gets the port bit of its IO LIST pin from the catalogue's pin table;
// Timer1 gives the 50 ms tick from the CRYSTAL= clock (the nearest tick when 50 ms is not a
// whole number of timer counts, and the kit says how far off it is); a Makefile builds the
// .elf and .hex with avr-gcc. Every problem is reported at its line of the project file.
#include "kit/avr.h"

#include "compile/compile.h"
#include "targets/pins.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

// Timer2's prescalers by clock select: the ATmega64 and ATmega128 lack 32 and 128.
static const uint16_t Timer2Prescalers[] = {1, 8, 32, 64, 128, 256, 1024, 0};
// The index gives the clock select less one, since select 0 stops the timer: a prescaler of 64 is
// select 3 here and select 4 in the table above. A chip's row keeps no length for its list, so the
// closing 0 marks the end and has to stay last.
static const uint16_t Timer2PrescalersM128[] = {1, 8, 64, 256, 1024, 0};

// The JTAG pins: PF4..PF7 on the ATmega64 and 128, PC4..PC7 on the ATmega162, PC2..PC5 on
// the ATmega16 and 32; the ATmega8 has none.
const AvrChip AvrChips[6] = {
    {"Atmel AVR ATmega128 64-TQFP", "atmega128", "m128", 'F', 0xF0, 4096, AFL_CKOPT, true, Timer2PrescalersM128},
    {"Atmel AVR ATmega64 64-TQFP", "atmega64", "m64", 'F', 0xF0, 2048, AFL_CKOPT, true, Timer2PrescalersM128},
    {"Atmel AVR ATmega162 40-PDIP", "atmega162", "m162", 'C', 0xF0, 512, AFL_CKDIV8, false, Timer2Prescalers},
    {"Atmel AVR ATmega32 40-PDIP", "atmega32", "m32", 'C', 0x3C, 1024, AFL_CKOPT, false, Timer2Prescalers},
    {"Atmel AVR ATmega16 40-PDIP", "atmega16", "m16", 'C', 0x3C, 512, AFL_CKOPT, false, Timer2Prescalers},
    {"Atmel AVR ATmega8 28-PDIP", "atmega8", "m8", 0, 0, 512, AFL_CKOPT, false, Timer2Prescalers},
};

// An error sets x.failed and a warning leaves it alone. Nothing here clears the flag, so the
// checks can run on after a failure, report further problems in the same run, and leave
// AvrKitFiles to test it before it writes files.
void Report(AvrContext &x, ReportKind kind, SourcePlace at, const std::string &text) {
    PrintDiagnostic(x.err, x.p, kind, at, text);
    if (kind == RK_ERROR) x.failed = true;
}

namespace {

// ---- Where the project says it ---------------------------------------------------------

// The last MICRO= line, at its name; line 0 when there is none.
SourcePlace MicroLine(const Compilation &c) {
    // Each MICRO= line overwrites the one before, so the last one wins. A line whose value has no
    // place of its own is reported at the line's own place instead.
    SourcePlace found = {};
    for (const HeaderLine &h : c.headerLines)
        if (h.kind == HL_MICRO) found = h.value.line ? h.value : h.at;
    return found;
}

}  // namespace

// The last header line that sets KEY= to a number, as the reader takes the last one, at the
// number, and the number; line 0 when there is none.
SourcePlace SettingLine(const Compilation &c, const char *key, int32_t *value) {
    // *value is written only on a match. A caller that sets it beforehand keeps that number when
    // the key is absent, and must look at the returned line to tell an absent key from one set to
    // that same number.
    SourcePlace found = {};
    for (const HeaderLine &h : c.headerLines) {
        if (h.kind != HL_SETTING || strcmp(h.key, key) != 0) continue;
        found = h.value.line ? h.value : h.at;
        *value = h.number;
    }
    return found;
}


// The IO LIST line that gives the name its pin (the last one), at the pin's number.
SourcePlace PinLine(const Compilation &c, const std::string &name) {
    SourcePlace found = {};
    for (const IoListLine &l : c.ioListLines)
        if (l.assignment && l.name == name) found = l.pin;
    return found;
}

namespace {

// Where the program first uses a bit of that name: the operand on its element's line.
SourcePlace FirstUse(const Compilation &c, int32_t kind, const void *record, const std::string &name) {
    if (kind == EK_SERIES || kind == EK_PARALLEL) {
        const Circuit *circuit = static_cast<const Circuit *>(record);
        for (int i = 0; i < circuit->slots.size(); i++) {
            SourcePlace at = FirstUse(c, circuit->slots[i].kind, circuit->slots[i].element, name);
            if (at.line) return at;
        }
        return {};
    }
    // The cast holds because series and parallel circuits have returned above. A kind without a
    // row gives a null info, so the loop does not run and the empty place is returned.
    const LeafElement &leaf = *static_cast<const LeafElement *>(record);
    const ElementKindInfo *info = KindInfo(kind);
    for (int i = 0; info && i < OperandCount(*info); i++) {
        // Both conditions are tested before the text is compared, so an integer operand with the
        // same spelling is not taken for the bit.
        const OperandRole &role = info->operands[i];
        if (role.value == OV_BIT && (role.form == OF_NAME || role.form == OF_NAME_OR_CONST) &&
            name == OperandText(leaf, role))
            return PlaceOf(c.places, &leaf).operands[i];
    }
    return {};
}

// A rung is itself a series circuit, so the walk over each one starts with EK_SERIES. The first
// rung that yields a place ends the search.
SourcePlace FirstUse(const Compilation &c, const std::string &name) {
    for (int i = 0; i < c.prog.numRungs; i++) {
        SourcePlace at = FirstUse(c, EK_SERIES, c.prog.rungs[i], name);
        if (at.line) return at;
    }
    return {};
}

// ---- The chip, the clock and the tick -------------------------------------------------

std::string SupportedChips() {
    // Every name brings its own leading line break, so the list can follow the word "supports" in
    // ChipOf's message directly.
    std::string list;
    for (const AvrChip &chip : AvrChips) list += std::string("\n    MICRO=") + chip.catalogueName;
    return list;
}

// The match is on the whole catalogue name. A chip is returned only when prog.mcu is set, and
// AvrKitFiles relies on that when it dereferences prog.mcu afterwards. The pointer leads into the
// constant table, so nobody has to free it.
const AvrChip *ChipOf(AvrContext &x) {
    const McuInfo *mcu = x.p.c->prog.mcu;
    for (const AvrChip &chip : AvrChips)
        if (mcu && strcmp(mcu->name, chip.catalogueName) == 0) return &chip;
    SourcePlace at = MicroLine(*x.p.c);
    std::string what = mcu ? std::string("'") + mcu->name + "' is not an AVR chip"
                           : "the project names no chip of the catalogue";
    Report(x, RK_ERROR, at, "the AVR kit needs the chip: " + what + "; the kit supports" +
                                SupportedChips());
    return nullptr;
}

}  // namespace

// The number of decimals is chosen by the caller, which std::to_string does not allow:
// Fixed(21.09375, 2) gives "21.09". The buffer bounds the text at 63 characters.
std::string Fixed(double v, int decimals) {
    char text[64];
    snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}


// The general pull-up setting turns on both properties for all inputs, since a switch to ground
// reads low when closed. Without it the two lists work independently: a name that is only in
// activeLow gets {false, true}, an inverted input with no internal pull-up.
InputChoice ChoiceOf(const KitSettings &s, const std::string &name) {
    auto listed = [&](const std::vector<std::string> &v) { return std::find(v.begin(), v.end(), name) != v.end(); };
    return {s.pullups || listed(s.pullup), s.pullups || listed(s.activeLow)};
}

// An output returns before ChoiceOf is asked, so the input options never show on it. An input with
// both properties reads "input, pull-up, active low".
std::string PinRole(const KitSettings &s, const AvrPin &p) {
    if (!p.signal->input) return "output";
    InputChoice c = ChoiceOf(s, p.signal->name);
    return std::string("input") + (c.pullup ? ", pull-up" : "") + (c.activeLow ? ", active low" : "");
}

// The separator goes in front of each name but the first. A program without inputs gives "none",
// so the message in CheckInputNames still reads as a sentence.
static std::string InputNames(const std::vector<AvrPin> &pins) {
    std::string list;
    for (const AvrPin &p : pins)
        if (p.signal->input) list += (list.empty() ? "" : ", ") + p.signal->name;
    return list.empty() ? "none" : list;
}

// The names come from command-line options, so the reports carry an empty place instead of a
// project line. The name of an output is refused like an unknown one, and each wrong name gets its
// own report.
void CheckInputNames(AvrContext &x, const KitSettings &s, const std::vector<AvrPin> &pins) {
    for (const auto &[names, option] : {std::make_pair(&s.pullup, "--pullup"), std::make_pair(&s.activeLow, "--active-low")})
        for (const std::string &name : *names)
            if (std::none_of(pins.begin(), pins.end(), [&](const AvrPin &p) { return p.signal->input && p.signal->name == name; }))
                Report(x, RK_ERROR, {}, std::string(option) + ": '" + name + "' is no input of the program (its inputs: " +
                                            InputNames(pins) + ")");
}

// The leaves must come in the order in which addresses are given out, because the offending
// element is found by counting two bytes for each persistent leaf.
void CheckEepromFits(AvrContext &x, const KitProgram &k, const McuInfo &mcu, int32_t eepromBytes,
                     const std::vector<SimLeaf> &leaves) {
    if (k.eepromBytes <= eepromBytes) return;
    int32_t address = 0;
    for (const SimLeaf &l : leaves) {
        if (l.kind != EK_PERSIST) continue;
        // A variable fits when its second byte is still inside. With 512 bytes, the 256th variable
        // starts at 510 and ends exactly at 512, which passes; the 257th starts at 512, needs 514
        // and is reported. The later ones would fail for the same reason, so the check stops
        // there.
        if (address + 2 > eepromBytes) {
            Report(x, RK_ERROR, ElementAt(*x.p.c, l),
                   "the persistent variables take " + std::to_string(k.eepromBytes) + " bytes, and the " +
                       mcu.name + "'s EEPROM has " + std::to_string(eepromBytes) + ": this one is past its end");
            return;
        }
        address += 2;
    }
}

// The loops do not stop at the first clash, so all of them are reported in one run, each at the IO
// LIST line that assigned the pin.
void CheckPinsFree(AvrContext &x, const std::vector<AvrPin> &pins, const std::vector<TakenPin> &taken) {
    for (const AvrPin &p : pins)
        for (const TakenPin &t : taken)
            if (p.pin == t.pin)
                Report(x, RK_ERROR, PinLine(*x.p.c, p.signal->name),
                       "pin " + std::to_string(t.pin) + " is " + t.what + ": " + p.signal->name + " needs another pin");
}

// The leaves form the outer loop, so the result is the earliest leaf of any of the given kinds;
// the order of the kinds themselves does not matter. It is null when no leaf matches, and
// otherwise points into the caller's vector, which must outlive it.
const SimLeaf *FirstLeaf(const std::vector<SimLeaf> &leaves, std::initializer_list<ElementKind> kinds) {
    for (const SimLeaf &l : leaves)
        for (ElementKind k : kinds)
            if (l.kind == k) return &l;
    return nullptr;
}

SourcePlace ElementAt(const Compilation &c, const SimLeaf &l) { return PlaceOf(c.places, l.leaf).at; }

// An operand without a recorded place falls back to its element's, so a report still leads to the
// right element. The index is used unchecked and must be one of the element's operands.
SourcePlace OperandAt(const Compilation &c, const SimLeaf &l, int operand) {
    const ElementPlace &place = PlaceOf(c.places, l.leaf);
    return place.operands[operand].line ? place.operands[operand] : place.at;
}

std::string TickText(const TickChoice &t, int32_t clock) {
    std::string text = "Timer1, prescaler " + std::to_string(t.prescaler) + ", OCR1A " +
                       std::to_string(t.top) + ": ";
    if (t.exact) return text + "50 ms exactly";
    // The timer counts from 0 to OCR1A inclusive, so a tick lasts top + 1 counts. At 32768 Hz with
    // prescaler 1 and top 1637, that is 1638 counts, or 49.987793 ms, which is 244.14 ppm short of
    // 50 ms.
    double ms = 1e3 * double((int64_t(t.top) + 1) * t.prescaler) / clock;
    return text + Fixed(ms, 6) + " ms, " + Fixed(std::fabs(t.errorPpm), 2) + " ppm " +
           (t.errorPpm < 0 ? "short of" : "over") + " 50 ms";
}

namespace {

// A false return comes with a reported error, so x.failed is set as well. The warnings about an
// inexact tick or an unused CYCLE= still return true.
bool ClockAndTick(AvrContext &x, int32_t *clock, TickChoice *tick) {
    SourcePlace at = SettingLine(*x.p.c, "CRYSTAL=", clock);
    if (!at.line) {
        Report(x, RK_ERROR, {}, "the AVR kit needs the clock for its 50 ms tick: add a header "
                                "line CRYSTAL=<Hz>, for example CRYSTAL=16000000");
        return false;
    }
    // A clock of zero or less is refused before ChooseTick sees it. The place found above lets the
    // report point at the number in the CRYSTAL= line.
    if (*clock <= 0 || !ChooseTick(*clock, tick)) {
        Report(x, RK_ERROR, at, "Timer1 cannot make a 50 ms tick from a " +
                                    std::to_string(*clock) + " Hz clock");
        return false;
    }
    if (!tick->exact) {
        // A day has 86400 s and one ppm is a millionth, so 244.14 ppm comes to about 21.09 s a
        // day. The sign is given in words further down: a tick that is too short makes the timers
        // run fast.
        double secondsPerDay = std::fabs(tick->errorPpm) * 86400e-6;
        Report(x, RK_WARNING, at, "50 ms is not a whole number of Timer1 counts at " +
                                      std::to_string(*clock) + " Hz; the nearest tick is " +
                                      TickText(*tick, *clock) + " (the timers run " +
                                      Fixed(secondsPerDay, 2) + " s a day " +
                                      (tick->errorPpm < 0 ? "fast" : "slow") + ")");
    }
    int32_t cycle = 0;
    // The line number tells a missing CYCLE= from one set to 0. A missing line, or one that
    // already gives FORCED_CYCLE_TIME, brings no warning.
    SourcePlace cycleAt = SettingLine(*x.p.c, "CYCLE=", &cycle);
    if (cycleAt.line && cycle != FORCED_CYCLE_TIME)
        Report(x, RK_WARNING, cycleAt, "CYCLE=" + std::to_string(cycle) + " is not used: the "
                                       "timers count 50 ms cycles, so the tick is 50 ms");
    return true;
}

// ---- Pins -----------------------------------------------------------------------------

}  // namespace

// A name that is not in the list and a name listed without a pin both give 0, so callers treat the
// two alike.
int32_t IoListPin(const Compilation &c, const std::string &name) {
    for (int i = 0; i < c.prog.io.count; i++)
        if (name == c.prog.io.entries[i].name) return c.prog.io.entries[i].pin;
    return 0;
}

// Each input and output on its IO LIST pin, which must be a digital pin of the chip and serve
// no other name; every refusal is reported in the order of the signals.
std::vector<AvrPin> MapPins(AvrContext &x, const KitProgram &k, const McuInfo &mcu) {
    // The order built here, signals before others, decides both the order of the reports and which
    // of two names on one pin counts as the earlier. The pointers lead into k and are passed on in
    // the result, so k must outlive the returned pins.
    std::vector<const KitSignal *> io;
    for (const KitSignal &s : k.signals)
        if (s.input || s.output) io.push_back(&s);
    for (const KitSignal &s : k.others)
        if (s.input || s.output) io.push_back(&s);
    // facts and claimOf run parallel to io, while claims has gaps closed. Suppose X1 is on digital
    // pin 10, Y1 has no pin and Y2 is on pin 10 too: claims holds X1 and Y2, and claimOf is 0, -1,
    // 1.
    std::vector<PinFacts> facts;
    std::vector<PinClaim> claims;  // the signals on a digital pin, in order
    std::vector<int> claimOf;      // each signal's claim, or -1
    for (const KitSignal *s : io) {
        int32_t pin = IoListPin(*x.p.c, s->name);
        facts.push_back(PinOf(mcu, pin));
        bool digital = pin != 0 && facts.back().use == PU_IO;
        claimOf.push_back(digital ? int(claims.size()) : -1);
        if (digital) claims.push_back({s->name, pin});
    }
    // For each claim this gives the index of an earlier claim on the same pin, or a negative
    // number. In the example above Y2 gets 0, so its report names claims[0], which is X1.
    std::vector<int> earlier = PinConflicts(claims);
    std::vector<AvrPin> pins;
    for (size_t i = 0; i < io.size(); i++) {
        const KitSignal *s = io[i];
        int32_t pin = IoListPin(*x.p.c, s->name);
        std::string role = s->input ? "input" : "output";
        SourcePlace at = PinLine(*x.p.c, s->name);
        // Pin 0 has to be tested first, because a signal without a pin also has claimOf -1 and
        // would otherwise be called a non-digital pin. It has no assignment to point at, so the
        // report goes to its first use in the rungs.
        if (pin == 0) {
            Report(x, RK_ERROR, FirstUse(*x.p.c, s->name),
                   "the " + role + " " + s->name + " has no pin: give it one in the IO LIST ('" +
                       s->name + " at PIN'; the " + mcu.name + "'s digital pins are " +
                       DigitalPinRanges(mcu) + ")");
        } else if (claimOf[i] < 0) {
            Report(x, RK_ERROR, at, "pin " + std::to_string(pin) + " of " + s->name +
                                        " is not a digital pin of the " + mcu.name + " (they are " +
                                        DigitalPinRanges(mcu) + ")");
        } else if (int first = earlier[size_t(claimOf[i])]; first >= 0) {
            Report(x, RK_ERROR, at, "pin " + std::to_string(pin) + " is " + claims[size_t(first)].name +
                                        "'s already: " + s->name + " needs a pin of its own");
        } else {
            // facts[i].io is read only here, where the pin is known to be a digital one. Refused
            // signals are left out, so after an error the result is incomplete and AvrKitFiles
            // returns without using it.
            pins.push_back({s, pin, facts[i].io->port, facts[i].io->bit});
        }
    }
    return pins;
}

// ---- The files --------------------------------------------------------------------------

std::string Masks(const std::map<char, uint8_t> &masks, const char *reg, const char *indent) {
    // One statement is written per port, in letter order because the map is sorted. With reg
    // "DDR", port B and mask 0x05, the text is "DDRB |= _BV(0) | _BV(2);" after the indent. An
    // empty map gives no text.
    std::string text;
    for (const auto &[port, mask] : masks) {
        text += std::string(indent) + reg + port + " |=";
        const char *sep = " ";
        for (int b = 0; b < 8; b++) {
            if (!(mask & (1 << b))) continue;
            text += std::string(sep) + "_BV(" + std::to_string(b) + ")";
            sep = " | ";
        }
        text += ";\n";
    }
    return text;
}


std::string PinComment(const AvrPin &p) {
    return "/* " + p.signal->name + " at pin " + std::to_string(p.pin) + ": P" + p.port +
           std::to_string(p.bit) + " */\n";
}


std::string JtagRelease(const AvrChip &chip, const std::vector<AvrPin> &pins) {
    // Only pins the program uses are collected, so JTAG stays on for debugging when none of them
    // is needed. A chip without JTAG has port 0 in its row, which matches no port letter.
    std::string used;
    for (const AvrPin &p : pins)
        if (p.port == chip.jtagPort && (chip.jtagBits & (1 << p.bit)))
            used += std::string(used.empty() ? "" : ", ") + "P" + p.port + std::to_string(p.bit);
    if (used.empty()) return "";
    // One name such as PF4 takes three characters and two take eight, so a length above 3 means
    // plural. The generated code works out v first, which leaves just the two stores next to each
    // other and keeps them within the four cycles.
    return "    /* " + used + " " + (used.size() > 3 ? "are JTAG pins" : "is a JTAG pin") +
           ", and JTAG is on in a new chip's fuses: writing JTD twice\n"
           "       within four cycles turns it off and frees the pins. */\n"
           "    {\n        uint8_t v = MCUCSR | _BV(JTD);\n        MCUCSR = v;\n        MCUCSR = v;\n    }\n";
}

namespace {

std::string AvrIo(const KitProgram &k, const AvrChip &chip, const McuInfo &mcu,
                  const std::vector<AvrPin> &pins, bool pullups) {
    // Bits are gathered per port so that PlcIoInit sets each register once. Outputs go to DDRx;
    // inputs go to PORTx, where a 1 turns on the pull-up of a pin that is not driven. Inputs need
    // no DDRx write, as its bits are 0 after reset.
    std::map<char, uint8_t> outputs, inputs;
    for (const AvrPin &p : pins) (p.signal->input ? inputs : outputs)[p.port] |= uint8_t(1 << p.bit);
    std::string text =
        "/* io.c: written by varnel kit for " + k.name + ": the pins on an " + mcu.name + ",\n"
        "   from the project's IO LIST. Each input X... reads its PINx bit and each output Y...\n"
        "   writes its PORTx bit; an output reads back from its PORTx latch, which holds the last\n"
        "   value written. With PLC_INPUT_PULLUPS 1 (varnel kit --pullups, or\n"
        "   -DPLC_INPUT_PULLUPS=1) every input has its pull-up on and is active low, for a\n"
        "   switch to ground: a low pin reads as 1, an open one as 0. */\n"
        "#include <avr/io.h>\n\n#include \"ladder.h\"\n\n"
        "#ifndef PLC_INPUT_PULLUPS\n#define PLC_INPUT_PULLUPS " + (pullups ? "1" : "0") + "\n#endif\n\n"
        "#if PLC_INPUT_PULLUPS\n#define INPUT_BIT(pins, bit) (((pins) & _BV(bit)) == 0)\n"
        "#else\n#define INPUT_BIT(pins, bit) (((pins) & _BV(bit)) != 0)\n#endif\n\n"
        "#define OUTPUT_BIT(port, bit) (((port) & _BV(bit)) != 0)\n"
        "#define SET_OUTPUT_BIT(port, bit, v) \\\n    do { \\\n"
        "        if (v) (port) |= _BV(bit); \\\n        else (port) &= (uint8_t)~_BV(bit); \\\n"
        "    } while (0)\n\n"
        "void PlcIoInit(void)\n{\n" + JtagRelease(chip, pins) +
        "    /* Outputs start low: PORTx is 0 after reset, DDRx makes them drive. */\n" +
        Masks(outputs, "DDR", "    ") + "#if PLC_INPUT_PULLUPS\n" + Masks(inputs, "PORT", "    ") +
        "#endif\n}\n";
    // An input gets a read function alone, while an output gets both a read and a write. The
    // functions are named by the signal's identifier, and the comment above them shows its name
    // from the project.
    for (const AvrPin &p : pins) {
        const std::string &id = p.signal->identifier;
        std::string port(1, p.port), bit = std::to_string(p.bit);
        text += "\n" + PinComment(p);
        if (p.signal->input)
            text += "BOOL Read_" + id + "(void) { return INPUT_BIT(PIN" + port + ", " + bit + "); }\n";
        else
            text += "BOOL Read_" + id + "(void) { return OUTPUT_BIT(PORT" + port + ", " + bit +
                    "); }\nvoid Write_" + id + "(BOOL v) { SET_OUTPUT_BIT(PORT" + port + ", " +
                    bit + ", v); }\n";
    }
    return text;
}

std::string AvrPinMap(const KitProgram &k, const McuInfo &mcu, const std::vector<AvrPin> &pins,
                      bool pullups) {
    std::string text = "# pins.map: written by varnel kit for " + k.name + " on the " + mcu.name +
                       ":\n# NAME=PORT:BIT for every input and output (\":low\": an active-low input"
                       " with\n# its pull-up), as tests/avr/simavr_driver reads it; a wiring list.\n";
    // A pulled-up input X1 on PB0 gives "X1=B:0:low"; an output never gets the suffix.
    for (const AvrPin &p : pins)
        text += p.signal->name + "=" + p.port + ":" + std::to_string(p.bit) +
                (p.signal->input && pullups ? ":low" : "") + "\n";
    return text;
}

// main.c and tick.h are fixed texts, so the chip and the clock reach them through MCU and F_CPU.
// The UL suffix matters because int has 16 bits on AVR. The objects depend on the Makefile too, so
// changing a setting in it rebuilds them. Recipe lines must keep their tab, and .mmcu is removed
// from the hex because its address lies outside the flash.
std::string AvrMakefile(const KitProgram &k, const AvrChip &chip, const McuInfo &mcu, int32_t clock) {
    return "# Makefile: written by varnel kit for " + k.name + ": the firmware for an " + mcu.name +
           "\n# at " + std::to_string(clock) + " Hz, with avr-gcc and avr-libc (Debian: gcc-avr avr-libc)."
           "\n# `make` writes " + k.name + ".elf and " + k.name + ".hex and prints the size;"
           "\n# `make flash` writes the hex into the chip with avrdude (set PROGRAMMER and PORT)."
           "\n# EXTRA adds compiler options, e.g. EXTRA=-DPLC_INPUT_PULLUPS=1 or EXTRA=-DPLC_NO_SLEEP."
           "\nTARGET = " + k.name + "\nMCU = " + chip.gccName + "\nF_CPU = " + std::to_string(clock) +
           "\nAVRDUDE_PART = " + chip.avrdudePart + "\nPROGRAMMER = usbasp\nPORT = usb\n\n"
           "CC = avr-gcc\nOBJCOPY = avr-objcopy\nSIZE = avr-size\n"
           "# -fwrapv: int is 16 bits on AVR, so a ladder sum, difference or product past 32767\n"
           "# overflows int itself, which C leaves undefined, and link-time optimisation then\n"
           "# draws wrong conclusions from it. With -fwrapv it wraps round as `varnel sim` and\n"
           "# the PC (which make the sum in 32 bits and keep 16) do.\n"
           "CFLAGS = -mmcu=$(MCU) -DF_CPU=$(F_CPU)UL -Os -flto -fwrapv -g -std=c99 -Wall \\\n"
           "         -ffunction-sections -fdata-sections $(EXTRA)\n"
           "# The .mmcu options keep and place the simulator tag of main.c (PLC_SIMAVR_MCU) outside\n"
           "# the flash; without the tag they do nothing.\n"
           "LDFLAGS = -mmcu=$(MCU) -Os -flto -fwrapv -Wl,--gc-sections \\\n"
           "          -Wl,--undefined=_mmcu,--section-start=.mmcu=0x910000\n\n"
           "OBJS = main.o io.o ladder.o\n\n"
           "# Debian's avr-size shows the use of flash and RAM with -C; others know the plain form.\n"
           "all: $(TARGET).hex\n"
           "\t@$(SIZE) -C --mcu=$(MCU) $(TARGET).elf 2>/dev/null || $(SIZE) $(TARGET).elf\n\n"
           "$(TARGET).elf: $(OBJS)\n\t$(CC) $(LDFLAGS) -o $@ $(OBJS)\n\n"
           "$(TARGET).hex: $(TARGET).elf\n\t$(OBJCOPY) -O ihex -R .eeprom -R .mmcu $< $@\n\n"
           "%.o: %.c ladder.h tick.h Makefile\n\t$(CC) $(CFLAGS) -c -o $@ $<\n\n"
           "flash: $(TARGET).hex\n"
           "\tavrdude -p $(AVRDUDE_PART) -c $(PROGRAMMER) -P $(PORT) -U flash:w:$(TARGET).hex:i\n\n"
           "clean:\n\trm -f $(OBJS) $(TARGET).elf $(TARGET).hex\n\n"
           ".PHONY: all flash clean\n";
}

std::string Summary(const AvrChip &chip, const McuInfo &mcu, int32_t clock, const TickChoice &tick,
                    const std::vector<AvrPin> &pins, bool pullups) {
    std::string text = "chip: " + std::string(mcu.name) + " (avr-gcc -mmcu=" + chip.gccName +
                       "), clock " + std::to_string(clock) + " Hz\n" +
                       "tick: " + TickText(tick, clock) + "\n";
    for (const AvrPin &p : pins) {
        std::string role = p.signal->input ? (pullups ? "input, pull-up, active low" : "input")
                                           : "output";
        // snprintf bounds the line, so a very long name is cut instead of overrunning the buffer.
        // Shorter names are padded to 16 characters to line up the roles.
        char line[256];
        snprintf(line, sizeof line, "pin %2d  P%c%d  %-16s %s\n", int(p.pin), p.port, int(p.bit),
                 p.signal->name.c_str(), role.c_str());
        text += line;
    }
    return text;
}

}  // namespace

bool AvrKitFiles(const ToolProject &p, const KitProgram &k, const KitSettings &settings,
                 std::vector<KitFile> &files, std::string &summary, FILE *err) {
    AvrContext x{p, err};
    const AvrChip *chip = ChipOf(x);
    // Without a chip there is no pin table to check against, so this failure ends the run at once.
    // The later ones are collected first.
    if (!chip) return false;
    const McuInfo &mcu = *p.c->prog.mcu;
    int32_t clock = 0;
    TickChoice tick = {};
    // The return value is not needed, since a failure also sets x.failed. MapPins runs either way,
    // so clock and pin problems appear together.
    ClockAndTick(x, &clock, &tick);
    std::vector<AvrPin> pins = MapPins(x, k, mcu);
    // Both outputs are still untouched at this point, so a failed check leaves the caller's files
    // and summary as they were.
    if (x.failed) return false;
    // Without fixedC the sources come from AvrFirmwareFiles, which receives the chip, clock, tick
    // and pins settled above. The rest of this function serves fixedC, where one pull-up setting
    // covers all inputs.
    if (!settings.fixedC) return AvrFirmwareFiles(x, k, settings, {chip, &mcu, clock, tick, pins}, files, summary);
    bool pullups = settings.pullups;
    files = {
        {"ladder.c", k.cText},
        {"ladder.h", LadderHeader(k, false, "void PlcIoInit(void); /* pin directions and pull-ups, in io.c */\n")},
        {"io.c", AvrIo(k, *chip, mcu, pins, pullups)},
        {"main.c", AvrMainText},
        {"tick.h", AvrTickText},
        {"Makefile", AvrMakefile(k, *chip, mcu, clock)},
        {"pins.map", AvrPinMap(k, mcu, pins, pullups)},
    };
    summary = Summary(*chip, mcu, clock, tick, pins, pullups);
    return true;
}
