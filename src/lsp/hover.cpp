// Hover texts, in Markdown. A keyword shows its synopsis and usage from the kind table; a
// name shows its type in the compiler's I/O list, its pin with the port and bit that the
// MICRO= chip's pin table gives, the elements that write and read it, and for a timer each
// delay in cycles and seconds by the timer rule; a pin, a chip and a constant say what they
// are. Nothing here decides a rule: each fact is the core's answer.
#include "lsp/server.h"

#include "model/kinds.h"
#include "model/rules.h"
#include "targets/pins.h"

#include <cinttypes>
#include <cstring>

namespace {

// Longest list that ListUses prints under one title; the uses past it are summed up in one closing
// line, so a name used all over a program still gives a short hover.
constexpr size_t MAX_LISTED_USES = 12;

// The switch has no default; a value outside the listed types falls through to "variable", so the
// result is never null.
const char *IoTypeText(IoType type) {
    switch (type) {
    case IOT_DIGITAL_IN: return "digital input";
    case IOT_DIGITAL_OUT: return "digital output";
    case IOT_ADC_IN: return "analog input";
    case IOT_UART_TX: return "UART transmit";
    case IOT_UART_RX: return "UART receive";
    case IOT_PWM_OUT: return "PWM output";
    case IOT_INTERNAL_RELAY: return "internal relay";
    case IOT_TON: return "on-delay timer";
    case IOT_TOF: return "off-delay timer";
    case IOT_RTO: return "retentive timer";
    case IOT_COUNTER: return "counter";
    case IOT_GENERAL: return "integer variable";
    }
    return "variable";
}

// Markdown code text: backquotes in it would end the span.
std::string Code(const std::string &text) {
    std::string safe = text;
    for (char &ch : safe)
        if (ch == '`') ch = '\'';
    return "`" + safe + "`";
}

// The result is a phrase that NameHover appends after the type and that SpotHover shows alone.
// Without a chip the number stands by itself, since port and bit come from the chip's table.
std::string PinText(const McuInfo *mcu, int32_t pin) {
    std::string s = "pin " + std::to_string(pin);
    if (!mcu) return s + " (no MICRO= chip gives it a port)";
    PinFacts facts = PinOf(*mcu, pin);
    switch (facts.use) {
    case PU_IO:
        // The name is prefix, port letter and bit run together: prefix R, port B and bit 3 give
        // RB3. facts.io is read in this case alone.
        return s + ": " + Code(std::string(1, mcu->portPrefix) + facts.io->port + std::to_string(facts.io->bit)) +
               ", port " + facts.io->port + " bit " + std::to_string(facts.io->bit) + " of the " + mcu->name;
    case PU_SUPPLY:
    case PU_CRYSTAL:
    case PU_RESET:
    case PU_OTHER: return s + " is " + facts.function + " on the " + mcu->name + ": no I/O pin";
    case PU_NOT_A_PIN:
        // A packagePins of zero means that no pin count can be given, so the text says just that
        // the chip has no such pin.
        return s + ": the " + std::string(mcu->name) + " has " +
               (facts.packagePins ? std::to_string(facts.packagePins) + " pins" : "no such pin");
    case PU_UNKNOWN: return s + ": no I/O pin of the " + std::string(mcu->name);
    }
    return s;
}

// Takes microseconds and prints three decimals: 1500000 becomes "1.500 s".
std::string Seconds(int64_t microseconds) {
    char text[64];
    snprintf(text, sizeof text, "%.3f s", double(microseconds) / 1e6);
    return text;
}

// A timer's delay by the timer rule at the cycle every compilation uses.
std::string DelayText(int32_t delayUs) {
    // The count comes from the core's timer rule, and its ok flag must be tested before cycles is
    // used; on failure, fit tells which end of the range was missed.
    TimerCount count = TimerCycles(delayUs, FORCED_CYCLE_TIME);
    std::string us = std::to_string(delayUs) + " µs";
    int32_t cycleMs = FORCED_CYCLE_TIME / 1000;
    if (!count.ok) {
        DelayRange range = TimerDelayRange(FORCED_CYCLE_TIME);
        return us + ": too " + (count.fit == TF_TOO_SHORT ? "short" : "long") + " for the " + std::to_string(cycleMs) +
               " ms cycle (from " + std::to_string(range.shortest) + " to " + std::to_string(range.longest) + " µs)";
    }
    // The count is one less than the cycles that the delay lasts, so one is added: at a 10000 µs
    // cycle a count of 9 reads "10 cycles of 10 ms = 0.100 s". Widening first keeps the sum and
    // the product below in 64 bits.
    int64_t cycles = int64_t(count.cycles) + 1;
    std::string s = us + " = " + std::to_string(cycles) + " cycles of " + std::to_string(cycleMs) + " ms = " +
                    Seconds(cycles * FORCED_CYCLE_TIME);
    // Shown when the delay is no whole multiple of the cycle, as 25000 µs at a 10000 µs cycle,
    // where 5000 µs are left over; it explains why the seconds differ from the delay written.
    if (delayUs % FORCED_CYCLE_TIME != 0) s += " (rounded down to whole cycles)";
    return s;
}

// Index of a timer's first integer operand, or -1 for other families and for a timer without one.
// Callers rely on -1 matching no real operand index.
int32_t DelayOperand(const ElementKindInfo &info) {
    if (info.family != KF_TIMER) return -1;
    for (int i = 0; i < OperandCount(info); i++)
        if (info.operands[i].form == OF_INT) return i;
    return -1;
}

// Rungs are stored from zero and shown from one, so the number agrees with the outline's "Rung n".
std::string UseLine(const NameUse &u) {
    const ElementKindInfo &info = *KindInfo(u.at->kind);
    return "line " + std::to_string(u.place.line) + " " + Code(info.keyword) + " (rung " + std::to_string(u.at->rung + 1) + ")";
}

// Adds nothing for an empty list, so no title stands alone. With 15 uses it prints 12 lines and
// then "and 3 more".
void ListUses(std::string &md, const char *title, const std::vector<const NameUse *> &uses) {
    if (uses.empty()) return;
    md += std::string("\n\n") + title + ":";
    for (size_t i = 0; i < uses.size() && i < MAX_LISTED_USES; i++) md += "\n- " + UseLine(*uses[i]);
    if (uses.size() > MAX_LISTED_USES) md += "\n- and " + std::to_string(uses.size() - MAX_LISTED_USES) + " more";
}

// A use that both reads and writes satisfies this test and the next, so such an element appears
// under both titles in NameHover.
bool Writes(const NameUse &u) { return u.use == OU_WRITE || u.use == OU_READ_WRITE; }
bool Reads(const NameUse &u) { return u.use == OU_READ || u.use == OU_READ_WRITE; }

std::string NameHover(Document &d, Analysis &a, const std::string &name) {
    std::string md = "**" + Code(name) + "**";
    // A null entry is no failure: the name may still have uses, which are listed further down.
    const IoEntry *entry = IoEntryOf(a, d.text.text, name);
    if (entry) {
        md += std::string(": ") + IoTypeText(entry->type);
        // Pin 0 stands for unassigned. That is worth a remark for digital inputs and outputs; for
        // the other types the pin is silently left out.
        if (entry->pin) md += ", " + PinText(a.io->prog.mcu, entry->pin);
        else if (entry->type == IOT_DIGITAL_IN || entry->type == IOT_DIGITAL_OUT) md += ", no pin assigned";
    } else {
        md += ": not in the I/O list";
    }
    // The pointers are sorted into the two lists without copying the uses, so the analysis must
    // stay unchanged until the text is built.
    std::vector<const NameUse *> uses = UsesOf(a, name), writers, readers;
    for (const NameUse *u : uses) {
        if (Writes(*u)) writers.push_back(u);
        if (Reads(*u)) readers.push_back(u);
    }
    for (const NameUse *u : writers) {
        const ElementKindInfo &info = *KindInfo(u->at->kind);
        int32_t delay = DelayOperand(info);
        // The delay is shown when the name is the element's first operand. An element that is no
        // timer, or that writes the name through another operand, adds no delay line.
        if (delay < 0 || u->operand != 0) continue;
        md += "\n\n" + Code(info.keyword) + " delay " + DelayText(OperandNumber(*u->at->leaf, info.operands[delay]));
    }
    ListUses(md, "Written by", writers);
    ListUses(md, "Read by", readers);
    if (uses.empty()) md += "\n\nNo element uses it.";
    return md;
}

// A title that is null or empty is left out together with its parentheses.
std::string KeywordHover(const ElementKindInfo &info) {
    std::string md = "**" + Code(info.keyword) + "**";
    if (info.title && info.title[0]) md += std::string(" (") + info.title + ")";
    return md + "\n\n" + Code(Synopsis(info)) + "\n\n" + Usage(info);
}

std::string OperandHover(Document &d, Analysis &a, const Spot &spot) {
    const LeafRef &leaf = a.leaves[size_t(spot.leaf)];
    const ElementKindInfo &info = *KindInfo(leaf.kind);
    const OperandRole &role = info.operands[spot.operand];
    std::string head = "Operand " + Code(role.what) + " of " + Code(Synopsis(info));
    // A stage operand holds a base name, not a name in use, so the first stage is looked up
    // instead: base "reg" shows the hover of "reg0".
    if (role.ioRule == IOR_STAGES)
        return head + "\n\n" + NameHover(d, a, spot.name + "0") +
               "\n\nThe register's stages are " + Code(spot.name + "0") + " and up.";
    // The order of these tests matters: a name wins over the delay and constant cases, so the code
    // below can read the operand as a number.
    if (!spot.name.empty()) return NameHover(d, a, spot.name) + "\n\n" + head;
    if (spot.operand == DelayOperand(info)) return head + "\n\n" + DelayText(OperandNumber(*leaf.leaf, role));
    if (role.form == OF_NAME_OR_CONST) {
        ConstantRead value = ConstantValue(OperandText(*leaf.leaf, role));
        return head + "\n\nThe constant " + std::to_string(value.value);
    }
    return head;
}

// The chip comes from the program as read; a null one means that the name on the line matched no
// catalogue entry.
std::string MicroHover(Analysis &a) {
    const McuInfo *mcu = a.cp.p.c->prog.mcu;
    if (!mcu) return "No chip of the catalogue has this name: the MICRO= line is ignored.";
    std::string md = "**" + std::string(mcu->name) + "**";
    if (mcu->pinCount) md += "\n\nDigital I/O pins: " + DigitalPinRanges(*mcu);
    if (mcu->adcCount) md += "\n\nAnalog inputs: " + std::to_string(mcu->adcCount);
    return md;
}

std::string SpotHover(Document &d, Analysis &a, const Spot &spot) {
    const Compilation &c = *a.cp.p.c;
    switch (spot.kind) {
    case SK_KEYWORD: return KeywordHover(*KindInfo(a.leaves[size_t(spot.leaf)].kind));
    case SK_OPERAND: return OperandHover(d, a, spot);
    case SK_IO_NAME: return NameHover(d, a, spot.name);
    // The pin is taken from the IO LIST line under the cursor, not looked up by name, so it shows
    // what that very line says.
    case SK_IO_PIN: return PinText(c.prog.mcu, c.ioListLines[size_t(spot.ioLine)].pinNumber);
    case SK_MICRO: return MicroHover(a);
    // Empty text means no hover; HoverAt turns it into null.
    case SK_SETTING:
    case SK_BLOCK:
    case SK_NOTHING: return "";
    }
    return "";
}

}  // namespace

// The position goes from the editor's terms to the reader's line and column, then to a spot. The
// answer's range covers the word of that spot, so the editor knows what the hover belongs to.
Json HoverAt(Document &d, const ServerOptions &options, TextPosition at) {
    Analysis &a = CurrentAnalysis(d, options);
    ReaderPlace place = PlaceOfPosition(d.text, at);
    Spot spot = SpotAt(a, place.line, place.column);
    std::string md = SpotHover(d, a, spot);
    if (md.empty()) return nullptr;
    return {{"contents", {{"kind", "markdown"}, {"value", md}}},
            {"range", RangeJson(WordRange(d, spot.line, spot.column, spot.endColumn))}};
}
