// The drawing forms of the element kinds, one row each, and the texts of an element read
// from the kind's operand roles, so a kind's operands are listed in one place only.
#include "draw/forms.h"

#include "base/diagnostics.h"
#include "compile/compile.h"
#include "model/kinds.h"
#include "model/rules.h"

#include <cstring>

namespace {

// The shapes of the kinds that are not drawn as a box; a new kind is a box unless it adds a
// row here.
const struct {
    ElementKind kind;
    DrawShape shape;
} Shapes[] = {
    {EK_PLACEHOLDER, DS_PLACEHOLDER}, {EK_COMMENT, DS_COMMENT}, {EK_CONTACTS, DS_CONTACT},
    {EK_COIL, DS_COIL},               {EK_MASTER_RELAY, DS_COIL}, {EK_SHORT, DS_WIRE},
    {EK_OPEN, DS_OPEN},
};

DrawShape ShapeOf(ElementKind kind) {
    for (const auto &row : Shapes)
        if (row.kind == kind) return row.shape;
    return DS_BOX;
}

ExtraText ExtraOf(ValuesForm values) {
    switch (values) {
    case VF_NONE: return XT_NONE;
    case VF_TABLE: return XT_TABLE_VALUES;
    case VF_POINTS: return XT_PWL_POINTS;
    case VF_CODES: return XT_STRING;
    }
    return XT_NONE;
}

// Every kind's form, from its row of the kind table, and the mark of an empty parallel block
// (which has no row), by kind number.
struct Forms {
    DrawForm byKind[KIND_NUMBERS] = {};
    Forms() {
        for (int i = 0; i < NumElementKinds; i++) {
            const ElementKindInfo &info = ElementKinds[i];
            byKind[info.kind] = {info.kind, ShapeOf(info.kind), info.title,
                                 info.family == KF_TIMER, ExtraOf(info.values)};
        }
        byKind[EK_PARALLEL] = {EK_PARALLEL, DS_OPEN, "no branch", false, XT_NONE};
    }
};

const OperandRole *Role(const ElementKindInfo *info, int i) {
    // Null both for a kind without info and past the last operand, so callers can loop until null
    // without knowing the count.
    return info && i < OperandCount(*info) ? &info->operands[i] : nullptr;
}

// The delay as the 50 ms cycle makes it, or why the compiler refuses it.
std::string DelayText(int32_t us) {
    int32_t ms;
    if (EffectiveDelayMs(us, &ms)) return std::to_string(ms) + " ms";
    return TimerCycles(us, FORCED_CYCLE_TIME).fit == TF_TOO_SHORT ? "too short" : "too long";
}

// The one box line of the data beyond the operands; its label comes first.
std::string ExtraLine(ExtraText extra, const LeafElement &leaf) {
    std::string out;
    switch (extra) {
    case XT_NONE: return out;
    case XT_TABLE_VALUES:
        out = "values";
        // Bounded by the array's size as well as by the stored count, so a larger count cannot
        // read past the table.
        for (int i = 0; i < leaf.d.lookUpTable.count && i < MAX_LOOK_UP_TABLE_LEN; i++)
            out += " " + std::to_string(leaf.d.lookUpTable.vals[i]);
        return out;
    case XT_PWL_POINTS:
        out = "points";
        // Points lie as x, y pairs in one flat array: values 0, 0, 100, 50 with a count of 2 give
        // "points (0,0) (100,50)".
        for (int i = 0; i < leaf.d.piecewiseLinear.count && i < MAX_PWL_POINTS; i++)
            out += " (" + std::to_string(leaf.d.piecewiseLinear.vals[2 * i]) + "," +
                   std::to_string(leaf.d.piecewiseLinear.vals[2 * i + 1]) + ")";
        return out;
    case XT_STRING: return std::string("text \"") + leaf.d.formattedString.string + "\"";
    }
    return out;
}

// The coil's symbol: only the first of negated, set-only and reset-only counts, as in the
// compiler.
std::string CoilSymbol(const CoilData &coil) {
    // The order of the tests is the precedence: a coil both negated and set-only shows "/".
    if (coil.negated) return "/";
    if (coil.setOnly) return "S";
    if (coil.resetOnly) return "R";
    return "";
}

}  // namespace

const DrawForm &DrawFormOf(ElementKind kind) {
    static const Forms forms;
    if (kind < 0 || kind >= KIND_NUMBERS || !forms.byKind[kind].title) InternalError(__LINE__, "draw");
    return forms.byKind[kind];
}

bool EffectiveDelayMs(int32_t delayMicroseconds, int32_t *ms) {
    TimerCount count = TimerCycles(delayMicroseconds, FORCED_CYCLE_TIME);
    *ms = (count.cycles + 1) * (FORCED_CYCLE_TIME / 1000);
    return count.ok;
}

// The text an operand naming a variable shows: its own, or "(none)" when it is empty.
static const char *OperandShown(const LeafElement &leaf, const OperandRole &role) {
    const char *text = OperandText(leaf, role);
    return *text ? text : "(none)";
}

static bool NamesOperand(const OperandRole &role) { return role.form == OF_NAME || role.form == OF_NAME_OR_CONST; }

ElementValue ValueOfElement(ElementKind kind, const LeafElement *leaf) {
    const ElementKindInfo *info = KindInfo(kind);
    if (!leaf) return {};
    for (int i = 0; const OperandRole *role = Role(info, i); i++) {
        if (!NamesOperand(*role) || (role->use != OU_WRITE && role->use != OU_READ_WRITE)) continue;
        const char *text = OperandShown(*leaf, *role);
        // A shift register's name is the stem of its stages, no variable of its own.
        bool variable = (role->form == OF_NAME || !IsNumber(text)) && role->ioRule != IOR_STAGES;
        if (variable) return {text, role->value == OV_BIT};
    }
    // A comparison writes nothing: it shows its first variable.
    if (DrawFormOf(kind).shape != DS_BOX) return {};
    for (int i = 0; const OperandRole *role = Role(info, i); i++) {
        if (!NamesOperand(*role) || role->ioRule == IOR_STAGES) continue;
        const char *text = OperandText(*leaf, *role);
        if (*text && !IsNumber(text)) return {text, false};  // an operand's value is an integer
    }
    return {};
}

ElementText DescribeElement(ElementKind kind, const LeafElement *leaf) {
    const DrawForm &form = DrawFormOf(kind);
    const ElementKindInfo *info = KindInfo(kind);
    ElementText t;
    t.tooltip = info ? info->keyword : "PARALLEL (no branch: passes no power)";
    if (!leaf) return t;
    for (int i = 0; const OperandRole *role = Role(info, i); i++) {
        std::string text;
        if (NamesOperand(*role)) {
            text = OperandShown(*leaf, *role);
            if (i == 0 && (form.shape == DS_CONTACT || form.shape == DS_COIL)) t.name = text;
            else t.lines.push_back(strcmp(role->what, "name") == 0 ? text : std::string(role->what) + " " + text);
        } else if (role->form == OF_INT) {
            int32_t n = OperandNumber(*leaf, *role);
            text = std::to_string(n);
            t.lines.push_back(std::string(role->what) + " " + (form.delay ? DelayText(n) : text));
            if (form.delay) text += " \xC2\xB5s (" + DelayText(n) + ")";
        } else if (role->form == OF_FLAG) {
            text = std::to_string(OperandNumber(*leaf, *role));
        }
        if (!text.empty()) t.tooltip += " " + text;
    }
    std::string extra = ExtraLine(form.extra, *leaf);
    if (!extra.empty()) {
        t.lines.push_back(extra);
        t.tooltip += "; " + extra;
    }
    ElementValue value = ValueOfElement(kind, leaf);
    t.value = std::string(value.name);
    t.valueIsBit = value.isBit;
    if (kind == EK_CONTACTS) t.negated = leaf->d.contacts.negated;
    if (kind == EK_COIL) t.symbol = CoilSymbol(leaf->d.coil);
    if (kind == EK_MASTER_RELAY) t.symbol = "MCR";
    if (kind == EK_COMMENT) t.tooltip = leaf->d.comment.text;
    return t;
}
