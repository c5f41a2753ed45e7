// The editor's engine: the project's text read, checked, drawn, edited and simulated through
// the core, answering the page's JSON requests. Every change of the text (an edit of the
// drawing, a typed text, an undo) goes through Change, which reads the new text as varnel
// check does and so keeps the drawing, the diagnostics and the panels of one text; the
// simulation is built again from the text at its next request.
#include "editor/engine.h"

#include "check/lints.h"
#include "check/uses.h"
#include "compile/compile.h"
#include "draw/forms.h"
#include "draw/layout.h"
#include "draw/svg.h"
#include "draw/timing.h"
#include "edit/edits.h"
#include "edit/locate.h"
#include "fileio/loadsave.h"
#include "fileio/writer.h"
#include "iolist/iolist.h"
#include "model/kinds.h"
#include "model/rules.h"
#include "sim/sim.h"
#include "sim/stimulus.h"
#include "targets/mcutable.h"
#include "tool/findings.h"
#include "trace/csv.h"
#include "trace/trace.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <unordered_set>

using Json = nlohmann::json;

namespace {

constexpr size_t UNDO_DEPTH = 1000;
constexpr size_t TIMING_CYCLES = 400;  // the timing diagram shows the last cycles run
constexpr int32_t MAX_STEP = 100000;   // cycles one request may run

// What the text reads as: the recovering reader's program, check's and lint's findings, the
// drawing's layout, what each line holds and, for a file the reader accepts, its ProjectFile.
struct Analysis {
    CheckedProject cp;
    std::vector<Finding> findings;
    LadderLayout layout;
    std::vector<LinePlace> lines;
    ProjectFile file;
    bool editable = false;  // the drawing's edits can change it
    std::string whyNotEditable;
};

// An input change, force or expectation of a recorded run: a cell of the stimulus.
struct RecordedCell {
    int32_t cycle;
    std::string column;  // "Xstart", "!Rinhibit", "?Ymotor"
    std::string cell;
};

struct Simulation {
    bool built = false;
    std::string error;  // why the text cannot be simulated; empty when it can
    std::unique_ptr<Compilation> c;
    SimProgram program;
    SimMachine m;
    std::vector<ShownVariable> shown;  // the values the drawing writes beside coils and boxes
    std::vector<SimVar> shownVars;
    std::vector<std::string> signals;  // the timing diagram's, in its order
    std::vector<SimVar> signalVars;
    Trace trace;  // the last TIMING_CYCLES cycles of the signals
    bool recording = false;
    std::vector<RecordedCell> recorded;
};

}  // namespace

struct EditorEngine {
    std::string name = "project.ld";
    std::string text;
    std::vector<std::string> undo, redo;
    Analysis a;
    Simulation sim;
    std::vector<std::string> chosenSignals;  // empty: the I/O list's inputs and outputs
    // The online view's timing diagram: the chosen signals (or the controller's inputs and
    // outputs) at each scan a poll saw, over the last TIMING_CYCLES scans.
    Trace onlineTrace;
    std::vector<bool> onlineBits;
    int64_t onlineScan = -1;
    // The drawing the page was last sent, in pieces (DrawingPieces), so that an answer sends
    // only the rungs' sheets that changed; empty: the next answer sends it whole.
    std::vector<std::string> sent;
};

void DeleteEditorEngine(EditorEngine *engine) { delete engine; }

namespace {

// ---------------------------------------------------------------------------------------
// Paths as the page names them: "R" for rung R, "R:B.B:I" for item I of the block that the
// indices B lead to (none: the rung's own items), every number from 0.

std::string PathText(const ItemPath &p) {
    std::string s = std::to_string(p.rung) + ":";
    for (size_t i = 0; i < p.block.size(); i++) s += (i ? "." : "") + std::to_string(p.block[i]);
    return s + ":" + std::to_string(p.index);
}

bool ParseNumber(const std::string &text, size_t &at, int32_t *n) {
    size_t start = at;
    int64_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && value < 1000000000)
        value = value * 10 + (text[at++] - '0');
    *n = int32_t(value);
    return at > start && value < 1000000000;
}

bool ParsePath(const std::string &text, ItemPath *p) {
    size_t at = 0;
    *p = ItemPath{};
    if (!ParseNumber(text, at, &p->rung)) return false;
    if (at == text.size()) return true;
    if (text[at++] != ':') return false;
    while (at < text.size() && text[at] != ':') {
        int32_t b;
        if (!ParseNumber(text, at, &b)) return false;
        p->block.push_back(b);
        if (at < text.size() && text[at] == '.') at++;
    }
    if (at >= text.size() || text[at++] != ':') return false;
    return ParseNumber(text, at, &p->index) && at == text.size();
}

// ---------------------------------------------------------------------------------------
// Reading and checking a text

LoadResult ReadProjectText(Compilation &c, const std::string &text, ReadMode mode) {
    FILE *f = text.empty() ? fopen("/dev/null", "r")
                           : fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    if (!f) return LOAD_NOT_OPENED;
    LoadResult result = LoadProjectFromStream(c, f, mode);
    fclose(f);
    return result;
}

void Analyze(EditorEngine &e) {
    Analysis a;
    a.cp.p.path = e.name;
    a.cp.p.c = std::make_unique<Compilation>();
    a.cp.loaded = ReadProjectText(*a.cp.p.c, e.text, READ_RECOVER) == LOAD_OK;
    a.cp.p.lines = SplitSourceLines(e.text);
    std::vector<LeafRef> leaves = ProgramLeaves(*a.cp.p.c);
    ReaderFindings(a.cp.p, a.findings);
    StageFindings(a.cp, leaves, a.findings);
    LintFindings(a.cp, leaves, LintOptions{}, a.findings);
    a.layout = LayOutProgram(a.cp.p.c->prog);
    a.lines = LinePlacesOf(*a.cp.p.c, int32_t(a.cp.p.lines.size()));
    if (!a.cp.loaded) {
        a.whyNotEditable = "the reader refuses the file: mend it in the text view";
    } else {
        std::vector<WriteFault> faults;
        a.editable = ProjectFileOf(*a.cp.p.c, &a.file, &faults);
        if (!a.editable)
            a.whyNotEditable =
                "line " + std::to_string(faults.front().place.line) + ": " + faults.front().text;
    }
    e.a = std::move(a);
    e.sim = Simulation{};
}

// The text becomes the new one, the old one kept for undo.
void Change(EditorEngine &e, std::string text) {
    if (text == e.text) return;
    e.undo.push_back(std::move(e.text));
    if (e.undo.size() > UNDO_DEPTH) e.undo.erase(e.undo.begin());
    e.redo.clear();
    e.text = std::move(text);
    Analyze(e);
}

// The path of what a line holds: an item, or a rung ("R"); empty for the header.
std::string LinePathText(const LinePlace &l) {
    switch (l.role) {
    case LR_RUNG:
    case LR_RUNG_END: return std::to_string(l.path.rung);
    case LR_ITEM:
    case LR_BLOCK_END: return PathText(l.path);
    case LR_HEADER:
    case LR_PROGRAM: break;
    }
    return "";
}

std::string PlacePath(const Analysis &a, SourcePlace place) {
    if (place.line < 1 || size_t(place.line) > a.lines.size()) return "";
    return LinePathText(a.lines[size_t(place.line) - 1]);
}

Json DiagnosticsJson(const Analysis &a) {
    std::vector<const Finding *> sorted;
    for (const Finding &f : a.findings) sorted.push_back(&f);
    std::stable_sort(sorted.begin(), sorted.end(), [](const Finding *x, const Finding *y) {
        return x->place.line != y->place.line ? x->place.line < y->place.line
                                              : x->place.column < y->place.column;
    });
    Json list = Json::array();
    for (const Finding *f : sorted) {
        Json d = {{"severity", f->kind == RK_ERROR ? "error" : "warning"},
                  {"line", f->place.line},
                  {"column", f->place.column},
                  {"text", f->text},
                  {"path", PlacePath(a, f->place)}};
        if (!f->lint.empty()) d["lint"] = f->lint;
        if (!f->note.empty()) d["note"] = f->note;
        list.push_back(d);
    }
    return list;
}

// ---------------------------------------------------------------------------------------
// The header and the I/O list

Json HeaderJson(const Compilation &c) {
    Json h = {{"micro", ""}, {"crystal", ""}, {"baud", ""}, {"cycle", ""}};
    static const std::map<std::string, const char *> keys = {
        {"CRYSTAL=", "crystal"}, {"BAUD=", "baud"}, {"CYCLE=", "cycle"}};
    for (const HeaderLine &l : c.headerLines) {
        if (l.kind == HL_MICRO) h["micro"] = l.text.substr(l.text.find('=') + 1);
        if (l.kind == HL_SETTING && l.key && keys.count(l.key))
            h[keys.at(l.key)] = std::to_string(l.number);
    }
    Json micros = Json::array();
    for (const McuInfo &mcu : SupportedMcus) micros.push_back(mcu.name);
    h["micros"] = micros;
    return h;
}

// Labels of the types, for the panel.
const char *IoTypeLabel(IoType type) {
    static const std::map<IoType, const char *> labels = {
        {IOT_DIGITAL_IN, "input"},     {IOT_DIGITAL_OUT, "output"},   {IOT_ADC_IN, "analog input"},
        {IOT_UART_TX, "UART send"},    {IOT_UART_RX, "UART receive"}, {IOT_PWM_OUT, "PWM output"},
        {IOT_INTERNAL_RELAY, "relay"}, {IOT_TON, "on-delay timer"},   {IOT_TOF, "off-delay timer"},
        {IOT_RTO, "retentive timer"},  {IOT_COUNTER, "counter"},      {IOT_GENERAL, "variable"}};
    auto found = labels.find(type);
    return found == labels.end() ? "?" : found->second;
}

// The pins the chip offers a name of the type: a port bit for an input or output, a pin
// with an analog channel for an analog input; none for anything else.
Json PinsFor(const McuInfo *mcu, IoType type) {
    Json pins = Json::array();
    if (!mcu) return pins;
    if (type == IOT_DIGITAL_IN || type == IOT_DIGITAL_OUT) {
        for (int32_t i = 0; i < mcu->pinCount; i++) {
            const McuPinInfo &p = mcu->pinTable[i];
            pins.push_back(
                {{"pin", p.pin},
                 {"label", std::string(1, mcu->portPrefix) + p.port + std::to_string(p.bit)}});
        }
    } else if (type == IOT_ADC_IN) {
        for (int32_t i = 0; i < mcu->adcCount; i++)
            pins.push_back({{"pin", mcu->adcTable[i].pin},
                            {"label", "ADC" + std::to_string(mcu->adcTable[i].muxValue)}});
    }
    return pins;
}

// The I/O list as the compiler builds it from an accepted file, built on copies of the
// records a build rewrites, as lint builds it.
Json IoListJson(const EditorEngine &e) {
    Json list = Json::array();
    if (!e.a.cp.loaded) return list;
    const Compilation &c = *e.a.cp.p.c;
    auto prog = std::make_unique<LadderProgram>(c.prog);
    auto seen = std::make_unique<RememberedIo>(c.ioSeenPreviously);
    auto index = std::make_unique<IoListIndex>();
    Diagnostics diag;
    if (GenerateIoList({*prog, *seen, *index, diag, c.places}, -1) == IO_LIST_REFUSED) return list;
    for (int32_t i = 0; i < prog->io.count; i++) {
        const IoEntry &io = prog->io.entries[i];
        list.push_back({{"name", io.name},
                        {"type", IoTypeLabel(io.type)},
                        {"pin", io.pin},
                        {"pins", PinsFor(prog->mcu, io.type)}});
    }
    return list;
}

// ---------------------------------------------------------------------------------------
// The kind table, for the palette and the operand panel

const char *FormName(OperandForm form) {
    static const char *const names[] = {"none", "name",   "name or constant",
                                        "flag", "number", "count"};
    return names[form];
}

const char *ValueName(OperandValue value) {
    static const char *const names[] = {"", "bit", "integer"};
    return names[value];
}

const char *UseName(OperandUse use) {
    static const char *const names[] = {"", "read", "written", "read and written"};
    return names[use];
}

// The words of a new element of the kind, one a role: names after what the role stands for,
// numbers that the compiler takes. The palette inserts these; the panel then changes them.
std::string DefaultWord(const ElementKindInfo &info, const OperandRole &role, int index) {
    switch (role.form) {
    case OF_NAME:
        switch (role.ioRule) {
        case IOR_CONTACT: return "Xin";
        case IOR_COIL: return "Yout";
        case IOR_STAGES: return "reg";
        default: break;
        }
        if (role.ioType == IOT_TON || role.ioType == IOT_TOF || role.ioType == IOT_RTO)
            return "Tdelay";
        if (role.ioType == IOT_COUNTER) return "Ccount";
        if (role.ioType == IOT_ADC_IN) return "Ain";
        if (role.ioType == IOT_PWM_OUT) return "duty";
        if (info.kind == EK_RES) return "Ccount";
        return index == 0 ? "dest" : "src";
    case OF_NAME_OR_CONST: return "1";
    case OF_FLAG: return "0";
    case OF_INT:
        if (info.family == KF_TIMER) return "100000";
        if (info.family == KF_COUNTER) return "10";
        if (info.family == KF_SHIFT || info.family == KF_TABLE)
            return "2";  // a table: two values or points
        return "1";
    case OF_COUNT: return "2";
    case OF_NONE: break;
    }
    return "";
}

// What values an operand takes, from the rules the compiler checks, for the panel; "" when
// the rules say nothing more than its form.
std::string Limits(const ElementKindInfo &info, const OperandRole &role) {
    switch (role.form) {
    case OF_FLAG: return "0 or 1";
    case OF_NAME_OR_CONST: return "a name, or a constant from -32768 to 32767 ('A' is 65)";
    case OF_INT:
        if (info.family == KF_TIMER) {
            DelayRange range = TimerDelayRange(FORCED_CYCLE_TIME);
            return "microseconds, from " + std::to_string(range.shortest) + " to " +
                   std::to_string(range.longest) + ", counted in 50 ms cycles";
        }
        return "a whole number";
    case OF_NAME:
        if (role.ioRule == IOR_CONTACT) return "X an input, Y an output, R a relay";
        if (role.ioRule == IOR_COIL) return "Y an output, R a relay (not an X input)";
        return "";
    case OF_COUNT: return "how many values follow";
    case OF_NONE: break;
    }
    return "";
}

Json KindsJson() {
    Json kinds = Json::array();
    for (int i = 0; i < NumElementKinds; i++) {
        const ElementKindInfo &info = ElementKinds[i];
        Json ops = Json::array();
        std::vector<std::string> words;
        for (int k = 0; k < OperandCount(info); k++) {
            const OperandRole &role = info.operands[k];
            words.push_back(DefaultWord(info, role, k));
            ops.push_back({{"what", role.what},
                           {"form", FormName(role.form)},
                           {"value", ValueName(role.value)},
                           {"use", UseName(role.use)},
                           {"default", words.back()},
                           {"limits", Limits(info, role)}});
        }
        Json values = Json::array();
        if (info.values == VF_TABLE) values = {0, 0};
        if (info.values == VF_POINTS) values = {0, 0, 10, 10};
        if (info.values == VF_CODES) values = {72, 105};  // "Hi"

        kinds.push_back({{"keyword", info.keyword},
                         {"kind", int(info.kind)},
                         {"title", info.title ? info.title : ""},
                         {"operands", ops},
                         {"values", values},
                         {"valuesSynopsis", ValuesSynopsis(info.values)},
                         {"usage", Usage(info)},
                         {"family", int(info.family)},
                         {"text", info.kind == EK_COMMENT ? "comment" : ""}});
    }
    return kinds;
}

const ElementKindInfo *KindNamed(const std::string &keyword) {
    for (int i = 0; i < NumElementKinds; i++)
        if (keyword == ElementKinds[i].keyword) return &ElementKinds[i];
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Items in JSON: {"kind": "CONTACTS", "operands": [...], "values": [...], "text": "..."} for
// an element, {"kind": "SERIES" or "PARALLEL", "items": [...]} for a block.

bool ItemOf(const Json &j, FileItem *item, std::string *why, int depth = 0) {
    if (!j.is_object() || !j.contains("kind") || !j["kind"].is_string()) {
        *why = "an item needs a kind";
        return false;
    }
    std::string kind = j["kind"];
    if (kind == "SERIES" || kind == "PARALLEL") {
        if (depth > MAX_BLOCK_DEPTH) {
            *why = "the blocks are nested too deep";
            return false;
        }
        *item = FileItem{};
        item->kind = kind == "SERIES" ? EK_SERIES : EK_PARALLEL;
        for (const Json &inner : j.value("items", Json::array())) {
            item->items.emplace_back();
            if (!ItemOf(inner, &item->items.back(), why, depth + 1)) return false;
        }
        return true;
    }
    const ElementKindInfo *info = KindNamed(kind);
    if (!info) {
        *why = "'" + kind + "' is no element";
        return false;
    }
    std::vector<std::string> operands = j.value("operands", std::vector<std::string>{});
    std::vector<int32_t> values = j.value("values", std::vector<int32_t>{});
    return MakeElement(info->kind, operands, values, j.value("text", std::string()), item, why);
}

Json ItemJson(const FileItem &item) {
    if (item.kind == EK_SERIES || item.kind == EK_PARALLEL) {
        Json items = Json::array();
        for (const FileItem &inner : item.items) items.push_back(ItemJson(inner));
        return {{"kind", item.kind == EK_SERIES ? "SERIES" : "PARALLEL"}, {"items", items}};
    }
    const ElementKindInfo *info = KindInfo(item.kind);
    return {{"kind", info ? info->keyword : "?"},
            {"operands", item.operands},
            {"values", item.values},
            {"text", item.text}};
}

// ---------------------------------------------------------------------------------------
// Answers

Json Refusal(const std::string &why) { return {{"ok", false}, {"error", why}}; }

// Text from the file may hold bytes that are no UTF-8: they are shown replaced.
std::string Dump(const Json &j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The drawing's pieces: what stands before the first rung's sheet, each rung's sheet, and
// what follows the last (WriteLadderSheets makes a sheet a <div class="rung">).
std::vector<std::string> DrawingPieces(const std::string &drawing) {
    static const std::string SHEET = "<div class=\"rung\"";
    std::vector<std::string> pieces;
    size_t at = 0, next;
    while ((next = drawing.find(SHEET, at + (pieces.empty() ? 0 : 1))) != std::string::npos) {
        pieces.push_back(drawing.substr(at, next - at));
        at = next;
    }
    size_t end = drawing.rfind("</div>\n</div>");
    if (pieces.empty() || end == std::string::npos || end < at) return {drawing};
    pieces.push_back(drawing.substr(at, end + 7 - at));
    pieces.push_back(drawing.substr(end + 7));
    return pieces;
}

// The drawing whole ("drawing"), or, when only rungs' sheets changed since the last answer,
// those sheets by their index among the pieces ("sheets").
void PutDrawing(EditorEngine &e, const std::string &drawing, bool whole, Json &answer) {
    std::vector<std::string> pieces = DrawingPieces(drawing);
    const std::vector<std::string> &sent = e.sent;
    bool same = !whole && sent.size() == pieces.size() && pieces.size() >= 3 &&
                sent.front() == pieces.front() && sent.back() == pieces.back();
    if (!same) {
        answer["drawing"] = drawing;
    } else {
        Json sheets = Json::object();
        for (size_t i = 1; i + 1 < pieces.size(); i++)
            if (pieces[i] != sent[i]) sheets[std::to_string(i)] = pieces[i];
        answer["sheets"] = sheets;
    }
    e.sent = std::move(pieces);
}

// What the page shows of the text: the drawing (whole, or the sheets that changed since the
// last answer), the diagnostics and the panels.
Json StateJson(EditorEngine &e, bool whole = false) {
    const Analysis &a = e.a;
    SvgOptions options;
    options.runData = true;
    options.paths = true;
    TextOut sheets;
    WriteLadderSheets(sheets, a.layout, options);
    FlushText(sheets);
    std::string svg = std::move(sheets.text);
    Json lines = Json::array();
    for (const LinePlace &l : a.lines) lines.push_back(LinePathText(l));
    int errors = CountFindings(a.findings, RK_ERROR),
        warnings = CountFindings(a.findings, RK_WARNING);
    Json answer = {{"ok", true},
                   {"name", e.name},
                   {"text", e.text},
                   {"accepted", a.cp.loaded},
                   {"editable", a.editable},
                   {"whyNotEditable", a.whyNotEditable},
                   {"rungs", a.layout.rungs.size()},
                   {"elements", a.layout.elements.size()},
                   {"leaves", a.layout.leaves},
                   {"lines", lines},
                   {"diagnostics", DiagnosticsJson(a)},
                   {"errors", errors},
                   {"warnings", warnings},
                   {"header", HeaderJson(*a.cp.p.c)},
                   {"io", IoListJson(e)},
                   {"canUndo", !e.undo.empty()},
                   {"canRedo", !e.redo.empty()}};
    PutDrawing(e, svg, whole, answer);
    return answer;
}

Json Load(EditorEngine &e, const Json &req) {
    e.name = req.value("name", std::string("project.ld"));
    e.text = req.value("text", std::string());
    // An empty file is a new project: the writer's text of a file without rungs.
    if (e.text.empty()) {
        std::vector<WriteFault> faults;
        WriteProjectFile(ProjectFile{}, &e.text, &faults);
    }
    e.undo.clear();
    e.redo.clear();
    Analyze(e);
    return StateJson(e, true);
}

Json SetText(EditorEngine &e, const Json &req) {
    Change(e, req.at("text").get<std::string>());
    return StateJson(e);
}

Json UndoRedo(EditorEngine &e, bool undo) {
    std::vector<std::string> &from = undo ? e.undo : e.redo, &to = undo ? e.redo : e.undo;
    if (from.empty()) return Refusal(undo ? "nothing to undo" : "nothing to redo");
    to.push_back(std::move(e.text));
    e.text = std::move(from.back());
    from.pop_back();
    Analyze(e);
    return StateJson(e);
}

const std::map<std::string, EditKind> &EditKinds() {
    static const std::map<std::string, EditKind> kinds = {{"insert", EO_INSERT},
                                                          {"delete", EO_DELETE},
                                                          {"setOperands", EO_SET_OPERANDS},
                                                          {"wrap", EO_WRAP},
                                                          {"addBranch", EO_ADD_BRANCH},
                                                          {"unwrap", EO_UNWRAP},
                                                          {"move", EO_MOVE},
                                                          {"insertRung", EO_INSERT_RUNG},
                                                          {"deleteRung", EO_DELETE_RUNG},
                                                          {"moveRung", EO_MOVE_RUNG},
                                                          {"setComment", EO_SET_COMMENT},
                                                          {"setHeader", EO_SET_HEADER},
                                                          {"setPin", EO_SET_PIN}};
    return kinds;
}

// The items of the block a path leads into (a rung's own items when it names none), or null.
const std::vector<FileItem> *BlockItems(const ProjectFile &f, const ItemPath &p) {
    if (p.rung < 0 || size_t(p.rung) >= f.rungs.size()) return nullptr;
    const FileItem *block = &f.rungs[size_t(p.rung)];
    for (int32_t i : p.block) {
        if (i < 0 || size_t(i) >= block->items.size()) return nullptr;
        block = &block->items[size_t(i)];
    }
    return &block->items;
}

// A place as the page writes it; "R:B:end" is the end of that block.
bool PlaceOf(const ProjectFile &f, std::string at, ItemPath *p) {
    bool end = at.size() > 4 && at.compare(at.size() - 4, 4, ":end") == 0;
    if (end) at = at.substr(0, at.size() - 3) + "0";
    if (!ParsePath(at, p)) return false;
    if (end) {
        const std::vector<FileItem> *items = BlockItems(f, *p);
        if (!items) return false;
        p->index = int32_t(items->size());
    }
    return true;
}

// The operation a request asks for, or the reason it is none.
bool EditOpOf(const ProjectFile &f, const Json &req, EditOp *op, std::string *why) {
    auto kind = EditKinds().find(req.value("edit", std::string()));
    if (kind == EditKinds().end()) {
        *why = "no such edit: '" + req.value("edit", std::string()) + "'";
        return false;
    }
    op->kind = kind->second;
    std::string at = req.value("at", std::string("0"));
    if (!PlaceOf(f, at, &op->at)) {
        *why = "'" + at + "' is no place in the program";
        return false;
    }
    if (req.contains("item") && !ItemOf(req["item"], &op->item, why)) return false;
    if (op->kind == EO_INSERT_RUNG && !req.contains("item"))
        op->item = FileItem{EK_SERIES, {}, {}, {}, {}, {}, {}, 0};
    op->number = req.value("number", 0);
    op->key = req.value("key", std::string());
    op->text = req.value("text", std::string());
    return true;
}

// The item as a branch parallel to the one at the path: one more branch of the PARALLEL
// block the item stands in, or a new PARALLEL block of the two where it stands in series.
bool Parallel(ProjectFile &f, const Json &req, EditResult *result, std::string *why) {
    ItemPath at;
    FileItem item;
    std::string place = req.value("at", std::string());
    if (!ParsePath(place, &at) || !ItemAt(f, at)) {
        *why = "'" + place + "' is no item of the program";
        return false;
    }
    if (!ItemOf(req.value("item", Json::object()), &item, why)) return false;
    if (!at.block.empty()) {
        ItemPath parent = at;
        parent.index = parent.block.back();
        parent.block.pop_back();
        const FileItem *block = ItemAt(f, parent);
        if (block && block->kind == EK_PARALLEL) {
            *result = AddBranch(f, parent, item);
            if (result->done)
                result->place = Inside(parent, int32_t(ItemAt(f, parent)->items.size()) - 1);
            return true;
        }
    }
    EditResult wrapped = WrapItems(f, at, 1);
    if (!wrapped.done) {
        *result = wrapped;
        return true;
    }
    *result = AddBranch(f, wrapped.place, item);
    if (!result->done) return true;
    result->place = Inside(wrapped.place, int32_t(ItemAt(f, wrapped.place)->items.size()) - 1);
    return true;
}

// A comment rung inserted as rung `at`, in one edit (one step of undo).
bool InsertComment(ProjectFile &f, const Json &req, EditResult *result, std::string *why) {
    std::string at = req.value("at", std::string());
    size_t used = 0;
    int32_t rung = 0;
    if (!ParseNumber(at, used, &rung) || used != at.size()) {
        *why = "'" + at + "' is no rung";
        return false;
    }
    *result = InsertRung(f, rung, FileItem{EK_SERIES, {}, {}, {}, {}, {}, {}, 0});
    if (result->done) *result = SetRungComment(f, rung, req.value("text", std::string("comment")));
    return true;
}

// The edit applied to a copy of the file, and the copy's text; false with the reason.
bool TryEdit(const EditorEngine &e, const Json &req, std::string *text, EditResult *result,
             std::string *why) {
    if (!e.a.editable) {
        *why = e.a.whyNotEditable;
        return false;
    }
    ProjectFile f = e.a.file;
    std::string edit = req.value("edit", std::string());
    if (edit == "parallel") {
        if (!Parallel(f, req, result, why)) return false;
    } else if (edit == "insertComment") {
        if (!InsertComment(f, req, result, why)) return false;
    } else {
        EditOp op;
        if (!EditOpOf(f, req, &op, why)) return false;
        *result = ApplyEdit(f, op);
    }
    if (!result->done) {
        *why = result->reason;
        return false;
    }
    std::vector<WriteFault> faults;
    if (!WriteProjectFile(f, text, &faults)) {
        *why = faults.front().text;
        return false;
    }
    return true;
}

Json Edit(EditorEngine &e, const Json &req) {
    std::string text, why;
    EditResult result;
    if (!TryEdit(e, req, &text, &result, &why)) return Refusal(why);
    Change(e, std::move(text));
    Json state = StateJson(e);
    state["place"] = PathText(result.place);
    return state;
}

// An edit tried without keeping it: whether the reader takes it, and what check and lint
// then say of the place it changes. The operand panel validates what is typed through here.
Json TryOnly(EditorEngine &e, const Json &req) {
    std::string text, why;
    EditResult result;
    if (!TryEdit(e, req, &text, &result, &why))
        return {{"ok", true}, {"valid", false}, {"error", why}};
    EditorEngine scratch;
    scratch.name = e.name;
    scratch.text = std::move(text);
    Analyze(scratch);
    std::string place = PathText(result.place);
    Json found = Json::array();
    for (const Json &d : DiagnosticsJson(scratch.a))
        if (d["path"] == place) found.push_back(d);
    return {{"ok", true}, {"valid", true}, {"diagnostics", found}};
}

Json Item(EditorEngine &e, const Json &req) {
    ItemPath path;
    std::string at = req.value("at", std::string());
    if (!e.a.editable) return Refusal(e.a.whyNotEditable);
    if (at.find(':') == std::string::npos) {
        // A rung alone: its items as a SERIES block.
        size_t used = 0;
        int32_t rung;
        if (!ParseNumber(at, used, &rung) || used != at.size() ||
            size_t(rung) >= e.a.file.rungs.size())
            return Refusal("no rung '" + at + "'");
        return {{"ok", true}, {"item", ItemJson(e.a.file.rungs[size_t(rung)])}};
    }
    if (!ParsePath(at, &path)) return Refusal("'" + at + "' is no place in the program");
    const FileItem *item = ItemAt(e.a.file, path);
    if (!item) return Refusal("no item at '" + at + "'");
    Json j = {{"ok", true}, {"item", ItemJson(*item)}};
    if (const ElementKindInfo *info = KindInfo(item->kind)) j["usage"] = Usage(*info);
    return j;
}

// ---------------------------------------------------------------------------------------
// The simulation

std::vector<ShownVariable> ShownVariables(const LadderLayout &layout) {
    std::vector<ShownVariable> shown;
    std::unordered_set<std::string> seen[2];
    for (const PlacedElement &e : layout.elements) {
        ElementText t = DescribeElement(e.kind, e.leaf);
        if (!t.value.empty() && seen[t.valueIsBit].insert(t.value).second)
            shown.push_back({t.value, t.valueIsBit});
    }
    return shown;
}

void ChooseSignals(EditorEngine &e) {
    Simulation &s = e.sim;
    s.signals.clear();
    s.signalVars.clear();
    std::vector<std::string> names = e.chosenSignals;
    if (names.empty())
        for (const SimSignal &io : s.program.ioList)
            if (!io.name.empty() && (io.name[0] == 'X' || io.name[0] == 'Y'))
                names.push_back(io.name);
    for (const std::string &name : names) {
        SimVar var;
        if (!FindSimVar(s.program, name, &var)) continue;
        s.signals.push_back(name);
        s.signalVars.push_back(var);
    }
    s.trace = Trace{};
    s.trace.signals = s.signals;
}

void ResetSimulation(Simulation &s) {
    ResetMachine(s.m, s.program);
    s.trace.cycles.clear();
    s.trace.rows.clear();
}

// Builds the machine from the text when it is not built yet; false with s.error.
bool BuildSimulation(EditorEngine &e) {
    Simulation &s = e.sim;
    if (s.built) return s.error.empty();
    s.built = true;
    if (!e.a.cp.loaded || CountFindings(e.a.findings, RK_ERROR) > 0) {
        s.error = "the program has errors: mend them to simulate it";
        return false;
    }
    s.c = std::make_unique<Compilation>();
    if (ReadProjectText(*s.c, e.text, READ_STOP) != LOAD_OK ||
        GenerateIoList(IoListOf(*s.c), -1) == IO_LIST_REFUSED || !GenerateForTarget(*s.c)) {
        s.error = "the program does not compile";
        return false;
    }
    SimOptions options;
    options.recordPower = true;
    if (!BuildSimProgram(*s.c, options, &s.program, &s.error)) return false;
    s.shown = ShownVariables(e.a.layout);
    for (const ShownVariable &v : s.shown) {
        SimVar var;
        bool found = FindSimVar(s.program, v.name, &var) && (var.kind == SV_BIT) == v.isBit;
        s.shownVars.push_back(found ? var : SimVar{SV_BIT, -1, SVR_PLAIN});
    }
    ChooseSignals(e);
    ResetSimulation(s);
    return true;
}

// The power after every element then at every rung's left, four to a hexadecimal digit, as
// varnel draw's page reads its frames.
std::string PowerText(const SimMachine &m) {
    std::vector<uint8_t> bits(m.nodePower);
    bits.insert(bits.end(), m.rungPower.begin(), m.rungPower.end());
    std::string text((bits.size() + 3) / 4, '0');
    for (size_t i = 0; i < bits.size(); i++)
        if (bits[i]) {
            char &c = text[i >> 2];
            int digit = (c <= '9' ? c - '0' : c - 'a' + 10) | (1 << (i & 3));
            c = char(digit < 10 ? '0' + digit : 'a' + digit - 10);
        }
    return text;
}

Json FrameJson(const EditorEngine &e) {
    const Simulation &s = e.sim;
    const SimMachine &m = s.m;
    Json values = Json::object();
    for (size_t i = 0; i < s.shown.size(); i++)
        if (s.shownVars[i].slot >= 0)
            values[(s.shown[i].isBit ? "b:" : "i:") + s.shown[i].name] =
                VarValue(m, s.shownVars[i]);
    Json signals = Json::array();
    for (size_t i = 0; i < s.signals.size(); i++)
        signals.push_back({{"name", s.signals[i]},
                           {"value", VarValue(m, s.signalVars[i])},
                           {"forced", IsForced(m, s.signalVars[i])}});
    Json inputs = Json::array();
    for (const SimSignal &io : s.program.ioList)
        if (io.var.role == SVR_DIGITAL_INPUT)
            inputs.push_back({{"name", io.name},
                              {"value", VarValue(m, io.var)},
                              {"forced", IsForced(m, io.var)}});
    Json j = {{"ok", true},
              {"cycle", m.cycle},
              {"power", PowerText(m)},
              {"leaves", s.program.numLeaves},
              {"values", values},
              {"signals", signals},
              {"inputs", inputs},
              {"recording", s.recording},
              {"recorded", s.recorded.size()},
              {"faulted", m.faulted}};
    if (m.faulted)
        j["fault"] = {{"message", m.fault.message},
                      {"line", m.fault.place.line},
                      {"column", m.fault.place.column},
                      {"path", PlacePath(e.a, m.fault.place)}};
    return j;
}

void Record(Simulation &s, const std::string &column, const std::string &cell, int32_t cycle) {
    if (s.recording) s.recorded.push_back({cycle, column, cell});
}

bool SimVarOf(const Simulation &s, const Json &req, std::string *name, SimVar *var,
              std::string *why) {
    *name = req.value("name", std::string());
    if (FindSimVar(s.program, *name, var)) return true;
    std::string near = NearestSimName(s.program, *name);
    *why = "'" + *name + "' is no variable of the program" +
           (near.empty() ? "" : "; did you mean '" + near + "'?");
    return false;
}

bool ValueOf(const Json &req, const std::string &name, SimVar var, int32_t *value,
             std::string *why) {
    const Json &v = req.contains("value") ? req["value"] : Json(0);
    std::string text = v.is_string() ? v.get<std::string>() : v.dump();
    return ParseVarValue(text, name, var, value, why);
}

Json Simulate(EditorEngine &e, const std::string &op, const Json &req) {
    if (!BuildSimulation(e)) return Refusal(e.sim.error);
    Simulation &s = e.sim;
    SimMachine &m = s.m;
    std::string name, why;
    SimVar var;
    int32_t value = 0;
    if (op == "simReset") {
        ResetSimulation(s);
    } else if (op == "simStep") {
        int32_t cycles = std::clamp(req.value("cycles", 1), 1, MAX_STEP);
        for (int32_t i = 0; i < cycles && !m.faulted; i++) {
            if (!RunCycle(m)) break;
            s.trace.cycles.push_back(m.cycle - 1);
            s.trace.rows.emplace_back();
            for (const SimVar &v : s.signalVars) s.trace.rows.back().push_back(VarValue(m, v));
        }
        if (s.trace.cycles.size() > TIMING_CYCLES) {
            size_t drop = s.trace.cycles.size() - TIMING_CYCLES;
            s.trace.cycles.erase(s.trace.cycles.begin(), s.trace.cycles.begin() + long(drop));
            s.trace.rows.erase(s.trace.rows.begin(), s.trace.rows.begin() + long(drop));
        }
    } else if (op == "simSet" || op == "simForce") {
        if (!SimVarOf(s, req, &name, &var, &why) || !ValueOf(req, name, var, &value, &why))
            return Refusal(why);
        if (op == "simSet") SetVariable(m, var, value);
        else ForceVariable(m, var, value);
        Record(s, (op == "simSet" ? "" : "!") + name, std::to_string(value), m.cycle);
    } else if (op == "simRelease") {
        if (!SimVarOf(s, req, &name, &var, &why)) return Refusal(why);
        if (IsForced(m, var)) Record(s, "!" + name, "-", m.cycle);
        ReleaseVariable(m, var);
    } else if (op == "simRecord") {
        s.recording = req.value("on", true);
        if (s.recording) {
            s.recorded.clear();
            ResetSimulation(s);
        }
    } else if (op == "simExpect") {
        if (!s.recording) return Refusal("start recording first");
        if (m.cycle == 0)
            return Refusal("run a cycle first: an expectation is checked after a cycle's scan");
        for (const Json &n : req.value("names", Json::array())) {
            Json one = {{"name", n}};
            if (!SimVarOf(s, one, &name, &var, &why)) return Refusal(why);
            Record(s, "?" + name, std::to_string(VarValue(m, var)), m.cycle - 1);
        }
    } else if (op == "simSignals") {
        std::vector<std::string> names = req.value("names", std::vector<std::string>{});
        for (const std::string &n : names)
            if (!SimVarOf(s, {{"name", n}}, &name, &var, &why)) return Refusal(why);
        e.chosenSignals = names;
        ChooseSignals(e);
    }
    return FrameJson(e);
}

// The recorded run as a stimulus (docs/stimulus.md): a column per input set, variable
// forced and output expected, in the order first recorded (sets, then forces, then
// expectations), and a row per cycle that holds any of them.
std::string RecordedStimulus(const Simulation &s, const std::string &name) {
    std::vector<std::string> columns;
    for (char prefix : {'\0', '!', '?'})
        for (const RecordedCell &r : s.recorded) {
            bool match = prefix ? r.column[0] == prefix : r.column[0] != '!' && r.column[0] != '?';
            if (match && std::find(columns.begin(), columns.end(), r.column) == columns.end())
                columns.push_back(r.column);
        }
    std::map<int32_t, std::vector<std::string>> rows;
    for (const RecordedCell &r : s.recorded) {
        std::vector<std::string> &row = rows[r.cycle];
        row.resize(columns.size());
        row[size_t(std::find(columns.begin(), columns.end(), r.column) - columns.begin())] = r.cell;
    }
    std::string out = "# " + name + ": recorded by varnel edit\ncycle";
    for (const std::string &c : columns) out += "," + CellText(c);
    out += "\n";
    for (const auto &row : rows) {
        out += std::to_string(row.first);
        for (const std::string &cell : row.second) out += "," + CellText(cell);
        out += "\n";
    }
    return out;
}

Json Stimulus(EditorEngine &e) {
    if (!BuildSimulation(e)) return Refusal(e.sim.error);
    if (e.sim.recorded.empty())
        return Refusal(
            "nothing recorded: start recording, then toggle inputs and add expectations");
    std::string base = e.name.substr(0, e.name.rfind('.'));
    return {{"ok", true}, {"csv", RecordedStimulus(e.sim, base)}};
}

Json Timing(EditorEngine &e) {
    if (!BuildSimulation(e)) return Refusal(e.sim.error);
    const Simulation &s = e.sim;
    if (s.trace.cycles.empty()) return {{"ok", true}, {"svg", ""}};
    TimingOptions options;
    for (const SimVar &v : s.signalVars) options.isBit.push_back(v.kind == SV_BIT);
    options.cursorCycle = s.trace.cycles.back();
    return {{"ok", true}, {"svg", TimingSvg(s.trace, options)}};
}

// ---------------------------------------------------------------------------------------
// The online view: a running controller's values (varnel edit --connect) on the drawing

// A poll's values as a row of the online timing diagram, at the controller's scan
// ("scan"), once a scan. The signals are the chosen ones that the controller gives, or its
// inputs and outputs, each in the order of its map ("signals": {name, bit}); the diagram
// starts again when they change.
void RecordOnline(EditorEngine &e, const Json &req, const Json &values) {
    const Json &scan = req.contains("scan") ? req["scan"] : Json();
    if (!scan.is_number_integer() || scan.get<int64_t>() == e.onlineScan) return;
    std::vector<std::string> names;
    std::vector<bool> bits;
    std::map<std::string, bool> given;
    for (const Json &signal : req.value("signals", Json::array()))
        if (signal.is_object() && signal.value("name", Json()).is_string())
            given[signal["name"]] = signal.value("bit", false);
    // The inputs, then the outputs, as the simulation's diagram shows them.
    for (char prefix : {'X', 'Y'})
        for (const Json &signal : req.value("signals", Json::array())) {
            if (!signal.is_object() || !signal.value("name", Json()).is_string()) continue;
            std::string name = signal["name"];
            if (e.chosenSignals.empty() && name[0] == prefix) names.push_back(name);
        }
    for (const std::string &name : e.chosenSignals)
        if (given.count(name)) names.push_back(name);
    for (const std::string &name : names) bits.push_back(given[name]);
    Trace &t = e.onlineTrace;
    // Other signals, or a controller started again (its scans counted from 0 anew).
    if (names != t.signals || (!t.cycles.empty() && scan.get<int64_t>() < t.cycles.back())) {
        t = Trace{};
        t.signals = names;
        e.onlineBits = bits;
    }
    e.onlineScan = scan.get<int64_t>();
    t.cycles.push_back(int32_t(std::clamp<int64_t>(e.onlineScan, 0, INT32_MAX)));
    t.rows.emplace_back();
    for (const std::string &name : names) {
        auto found = values.find(name);
        t.rows.back().push_back(found != values.end() && found->is_number_integer()
                                    ? int32_t(std::clamp<int64_t>(found->get<int64_t>(), INT32_MIN, INT32_MAX))
                                    : 0);
    }
    // The last TIMING_CYCLES scans, however many of them the polls saw.
    while (t.cycles.back() - t.cycles.front() >= int32_t(TIMING_CYCLES)) {
        t.cycles.erase(t.cycles.begin());
        t.rows.erase(t.rows.begin());
    }
}

// A contact is lit when it conducts by its variable's value (a normally closed one when the
// value is 0), a coil when its variable is 1; a box shows its variable's value. Each element
// with a variable names it ("names"), so that a click forces or releases it.
Json Online(EditorEngine &e, const Json &req) {
    Json values = req.value("values", Json::object());
    if (!values.is_object()) return Refusal("the values are no object");
    std::unordered_set<std::string> forced;
    for (const Json &n : req.value("forced", Json::array()))
        if (n.is_string()) forced.insert(n.get<std::string>());
    auto valueOf = [&](const std::string &name, int64_t *v) {
        auto found = values.find(name);
        if (found == values.end() || !found->is_number_integer()) return false;
        *v = found->get<int64_t>();
        return true;
    };
    Json lit = Json::array(), shown = Json::object(), forcedPaths = Json::array(),
         names = Json::object();
    for (const PlacedElement &el : e.a.layout.elements) {
        if (!el.leaf) continue;
        ElementText t = DescribeElement(el.kind, el.leaf);
        DrawShape shape = DrawFormOf(el.kind).shape;
        bool bit = shape == DS_CONTACT || shape == DS_COIL;
        std::string var = bit ? t.name : t.value, path = PathText(el.path);
        int64_t v = 0;
        if (var.empty() || !valueOf(var, &v)) continue;
        names[path] = {{"name", var}, {"bit", bit}, {"value", v}};
        if (forced.count(var)) forcedPaths.push_back(path);
        if (shape == DS_CONTACT ? (v != 0) != t.negated : shape == DS_COIL && v != 0)
            lit.push_back(path);
        if (!t.value.empty() && valueOf(t.value, &v))
            shown[(t.valueIsBit ? "b:" : "i:") + t.value] = v;
    }
    RecordOnline(e, req, values);
    return {{"ok", true}, {"lit", lit}, {"values", shown}, {"forced", forcedPaths},
            {"names", names}};
}

Json OnlineTiming(EditorEngine &e, const Json &) {
    if (e.onlineTrace.cycles.empty()) return {{"ok", true}, {"svg", ""}};
    TimingOptions options;
    options.isBit = e.onlineBits;
    options.cursorCycle = e.onlineTrace.cycles.back();
    return {{"ok", true}, {"svg", TimingSvg(e.onlineTrace, options)}};
}

// ---------------------------------------------------------------------------------------

typedef std::function<Json(EditorEngine &, const Json &)> Handler;

const std::map<std::string, Handler> &Handlers() {
    static const std::map<std::string, Handler> handlers = {
        {"load", Load},
        {"setText", SetText},
        {"state", [](EditorEngine &e, const Json &) { return StateJson(e, true); }},
        {"undo", [](EditorEngine &e, const Json &) { return UndoRedo(e, true); }},
        {"redo", [](EditorEngine &e, const Json &) { return UndoRedo(e, false); }},
        {"edit", Edit},
        {"try", TryOnly},
        {"item", Item},
        {"kinds",
         [](EditorEngine &, const Json &) {
             return Json{{"ok", true}, {"kinds", KindsJson()}};
         }},
        {"style",
         [](EditorEngine &, const Json &) {
             return Json{{"ok", true}, {"css", DrawingStyle()}};
         }},
        {"frame",
         [](EditorEngine &e, const Json &) {
             return BuildSimulation(e) ? FrameJson(e) : Refusal(e.sim.error);
         }},
        {"timing", [](EditorEngine &e, const Json &) { return Timing(e); }},
        {"stimulus", [](EditorEngine &e, const Json &) { return Stimulus(e); }},
        {"online", Online},
        {"onlineTiming", OnlineTiming},
    };
    return handlers;
}

}  // namespace

EditorEnginePtr MakeEditorEngine() {
    EditorEnginePtr e(new EditorEngine);
    Load(*e, Json::object());
    return e;
}

std::string EditorRequest(EditorEngine &engine, const std::string &request) {
    try {
        Json req = Json::parse(request);
        std::string op = req.value("op", std::string());
        if (op.rfind("sim", 0) == 0) return Dump(Simulate(engine, op, req));
        auto handler = Handlers().find(op);
        if (handler == Handlers().end()) return Dump(Refusal("no such request: '" + op + "'"));
        return Dump(handler->second(engine, req));
    } catch (const std::exception &x) {
        return Dump(Refusal(std::string("bad request: ") + x.what()));
    }
}
