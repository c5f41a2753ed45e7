// Completion, by where the cursor stands. At the start of a program line: every keyword of
// the kind table as a snippet of its operands, and the block lines. At an operand that names
// a variable: the names the file uses as that kind of value (a bit or an integer), each with
// its type in the I/O list. In the header: its settings, and after MICRO= the catalogue's
// chips. In an IO LIST block: the inputs and outputs that have no pin yet, and after "at" the
// I/O pins of the chip that no line has taken (analog inputs: only pins with an ADC channel).
#include "lsp/server.h"

#include "model/kinds.h"
#include "model/rules.h"
#include "targets/pins.h"

#include <algorithm>
#include <set>

namespace {

enum CompletionKind { CK_TEXT = 1, CK_FUNCTION = 3, CK_FIELD = 5, CK_VARIABLE = 6, CK_KEYWORD = 14, CK_SNIPPET = 15, CK_VALUE = 12 };

struct Context {
    int32_t line;                    // the reader's line
    int32_t wordStart;               // the column where the word being typed begins
    int32_t column;                  // the cursor's
    int32_t endColumn;               // where the text a completion replaces ends
    std::vector<std::string> words;  // the whole words before it
};

enum Region { RG_HEADER, RG_IO_LIST, RG_PROGRAM };

Region RegionOf(const Compilation &c, int32_t line) {
    Region region = RG_HEADER;
    for (const HeaderLine &h : c.headerLines) {
        if (h.at.line >= line) break;
        if (h.kind == HL_IO_LIST) region = RG_IO_LIST;
        if (h.kind == HL_IO_LIST_END) region = RG_HEADER;
        if (h.kind == HL_PROGRAM) return RG_PROGRAM;
    }
    return region;
}

Context ContextAt(const Analysis &a, ReaderPlace place) {
    std::string_view text = SourceLine(a, place.line);
    size_t cursor = std::min(text.size(), size_t(std::max(place.column - 1, 0)));
    std::string_view before = text.substr(0, cursor);
    size_t start = before.find_last_of(" \t");
    start = start == std::string_view::npos ? 0 : start + 1;
    Context c = {place.line, int32_t(start) + 1, int32_t(cursor) + 1, int32_t(cursor) + 1, {}};
    for (size_t i = 0; i < start;) {
        size_t from = before.find_first_not_of(" \t", i);
        if (from == std::string_view::npos || from >= start) break;
        size_t to = before.find_first_of(" \t", from);
        c.words.emplace_back(before.substr(from, to - from));
        i = to;
    }
    return c;
}

Json Item(const Document &d, const Context &c, const std::string &label, int kind, const std::string &detail,
          const std::string &text, bool snippet = false) {
    Json item = {{"label", label},
                 {"kind", kind},
                 {"textEdit", {{"range", RangeJson(WordRange(d, c.line, c.wordStart, c.endColumn))}, {"newText", text}}}};
    if (!detail.empty()) item["detail"] = detail;
    if (snippet) item["insertTextFormat"] = 2;
    return item;
}

// A snippet's text: $, } and \ stand for themselves only escaped.
std::string SnippetText(const std::string &s) {
    std::string out;
    for (char ch : s) {
        if (ch == '$' || ch == '}' || ch == '\\') out += '\\';
        out += ch;
    }
    return out;
}

void KeywordItems(const Document &d, const Context &c, Json &out) {
    for (int k = 0; k < NumElementKinds; k++) {
        const ElementKindInfo &info = ElementKinds[k];
        if (info.kind == EK_PLACEHOLDER) continue;
        std::string snippet = info.keyword;
        for (int i = 0; i < OperandCount(info); i++)
            snippet += " ${" + std::to_string(i + 1) + ":" + SnippetText(info.operands[i].what) + "}";
        if (info.kind == EK_COMMENT) snippet += " ${1:text}";
        Json item = Item(d, c, info.keyword, CK_FUNCTION, Synopsis(info), snippet, true);
        item["documentation"] = Usage(info);
        out.push_back(item);
    }
    for (const char *block : {"RUNG", "SERIES", "PARALLEL", "END"}) out.push_back(Item(d, c, block, CK_KEYWORD, "block", block));
}

const ElementKindInfo *KindOfKeyword(const std::string &word) {
    for (int k = 0; k < NumElementKinds; k++)
        if (word == ElementKinds[k].keyword) return &ElementKinds[k];
    return nullptr;
}

std::string TypeDetail(Analysis &a, const Document &d, const std::string &name, OperandValue value) {
    const IoEntry *entry = IoEntryOf(a, d.text.text, name);
    if (!entry) return value == OV_BIT ? "bit" : "integer";
    switch (entry->type) {
    case IOT_DIGITAL_IN: return "input";
    case IOT_DIGITAL_OUT: return "output";
    case IOT_INTERNAL_RELAY: return "relay";
    case IOT_ADC_IN: return "analog input";
    case IOT_TON:
    case IOT_TOF:
    case IOT_RTO: return "timer";
    case IOT_COUNTER: return "counter";
    default: return "integer";
    }
}

// The names the file uses as bits or as integers, each once, in order.
void NameItems(Analysis &a, const Document &d, const Context &c, OperandValue value, Json &out) {
    std::set<std::string> names;
    for (const NameUse &u : a.uses)
        if (u.value == value) names.insert(UsedName(*a.cp.p.c, u));
    for (const std::string &name : names) out.push_back(Item(d, c, name, CK_VARIABLE, TypeDetail(a, d, name, value), name));
}

void OperandItems(Analysis &a, const Document &d, const Context &c, Json &out) {
    const ElementKindInfo *info = KindOfKeyword(c.words[0]);
    if (!info) return;
    int operand = int(c.words.size()) - 1;
    if (operand >= OperandCount(*info)) return;
    const OperandRole &role = info->operands[operand];
    if (role.form != OF_NAME && role.form != OF_NAME_OR_CONST) return;
    NameItems(a, d, c, role.value, out);
}

void HeaderItems(Analysis &a, const Document &d, Context c, Json &out) {
    std::string_view text = SourceLine(a, c.line);
    if (text.compare(0, 6, "MICRO=") == 0 && c.column > 6) {
        c.wordStart = 7;  // a chip's name holds blanks: the whole rest of the line
        c.endColumn = int32_t(text.size()) + 1;
        for (const McuInfo &mcu : SupportedMcus) {
            std::string detail = mcu.pinCount ? "I/O pins " + DigitalPinRanges(mcu) : "no pin table";
            out.push_back(Item(d, c, mcu.name, CK_VALUE, detail, mcu.name));
        }
        return;
    }
    if (!c.words.empty()) return;
    for (const char *key : {"MICRO=", "CRYSTAL=", "CYCLE=", "BAUD=", "IO LIST", "PROGRAM"})
        out.push_back(Item(d, c, key, CK_KEYWORD, "header line", key));
}

bool NeedsPin(IoType type) { return type == IOT_DIGITAL_IN || type == IOT_DIGITAL_OUT || type == IOT_ADC_IN; }

void IoListItems(Analysis &a, const Document &d, const Context &c, Json &out) {
    const Compilation &read = *a.cp.p.c;
    std::set<std::string> assigned;
    std::set<int32_t> taken;
    for (const IoListLine &l : read.ioListLines)
        if (l.assignment && l.at.line != c.line) {
            assigned.insert(l.name);
            taken.insert(l.pinNumber);
        }
    const IoList *io = IoListFor(a, d.text.text);
    if (c.words.empty()) {
        for (int32_t i = 0; io && i < io->count; i++)
            if (NeedsPin(io->entries[i].type) && !assigned.count(io->entries[i].name))
                out.push_back(Item(d, c, io->entries[i].name, CK_VARIABLE, "needs a pin", io->entries[i].name));
        return;
    }
    if (c.words.size() != 2 || c.words[1] != "at" || !read.prog.mcu) return;
    const McuInfo &mcu = *read.prog.mcu;
    const IoEntry *entry = IoEntryOf(a, d.text.text, c.words[0]);
    bool analog = entry && entry->type == IOT_ADC_IN;
    for (int32_t i = 0; i < mcu.pinCount; i++) {
        const McuPinInfo &pin = mcu.pinTable[i];
        if (taken.count(pin.pin) || (analog && !HasAdcChannel(mcu, pin.pin))) continue;
        std::string port = std::string(1, mcu.portPrefix) + pin.port + std::to_string(pin.bit);
        Json item = Item(d, c, std::to_string(pin.pin), CK_VALUE, port, std::to_string(pin.pin));
        char order[16];
        snprintf(order, sizeof order, "%06d", int(pin.pin));
        item["sortText"] = order;
        out.push_back(item);
    }
}

}  // namespace

Json CompletionAt(Document &d, const ServerOptions &options, TextPosition at) {
    Analysis &a = CurrentAnalysis(d, options);
    Context c = ContextAt(a, PlaceOfPosition(d.text, at));
    Json items = Json::array();
    switch (RegionOf(*a.cp.p.c, c.line)) {
    case RG_HEADER: HeaderItems(a, d, c, items); break;
    case RG_IO_LIST: IoListItems(a, d, c, items); break;
    case RG_PROGRAM:
        if (c.words.empty()) KeywordItems(d, c, items);
        else OperandItems(a, d, c, items);
        break;
    }
    return {{"isIncomplete", false}, {"items", items}};
}
