// The later stages' refusals, element by element. The compiler stops at the first error of
// a program; here the I/O list's contact check and the rung compiler run on one element at a
// time, so every element's error is found. When an element is refused, a copy of it is
// mended (a delay, a constant or a destination replaced by one that passes) and compiled
// again, so a second, independent error of the same element is found too. Errors whose
// cause the element shows (a delay, a constant) get a text that names it, at its operand.
// What went wrong is read from the report's code and operand, never from its text.
#include "tool/findings.h"
#include "check/uses.h"

#include "compile/compile.h"
#include "intcode/intcode.h"
#include "iolist/iolist.h"
#include "model/kinds.h"
#include "model/rules.h"
#include "rungs/rungs.h"

#include <algorithm>
#include <cstring>

namespace {

// The place of an operand, or of the element when the reader has none for it (or the
// operand is NO_OPERAND).
SourcePlace OperandPlace(const LeafRef &leaf, int operand) {
    if (operand < 0 || operand >= MAX_OPERANDS) return leaf.place->at;
    SourcePlace p = leaf.place->operands[operand];
    return p.line ? p : leaf.place->at;
}

const Report &LastReport(const Compilation &c) { return c.diag.reports.back(); }


// A refusal that the element's operands explain, with the mend that lets the element pass
// that check. ok is false when the report is none of the known ones.
struct Explained {
    bool ok;
    int operand;
    std::string text;
};

Explained ExplainTimer(const Compilation &c, LeafElement &copy) {
    DelayRange range = TimerDelayRange(c.cycleTime);
    std::string text = Text("delay of timer '%s' is %d microseconds: with the %d ms cycle a delay "
                            "must be from %lld to %lld microseconds",
                            copy.d.timer.name, int(copy.d.timer.delay), int(c.cycleTime / 1000),
                            (long long)range.shortest, (long long)range.longest);
    copy.d.timer.delay = int32_t(range.shortest);
    return {true, 1, text};
}

std::string KindSynopsis(ElementKind kind) { return Synopsis(*KindInfo(kind)); }

// A constant out of range, at the operand the compiler names: a number operand (a counter's
// limit) or a constant operand, mended to 0.
Explained ExplainConstant(const LeafRef &leaf, LeafElement &copy, int operand) {
    const ElementKindInfo &info = *KindInfo(leaf.kind);
    if (operand < 0 || operand >= OperandCount(info)) return {false, 0, ""};
    const OperandRole &role = info.operands[operand];
    int32_t v = role.form == OF_INT ? OperandNumber(copy, role) : ConstantValue(OperandText(copy, role)).value;
    std::string text = Text("constant %d out of range for operand '%s' (%s): it must be from "
                            "-32768 to 32767", int(v), role.what, KindSynopsis(leaf.kind).c_str());
    if (role.form == OF_INT) memset(copy.d.raw + role.offset, 0, sizeof(int32_t));
    else SetOperandText(copy, role, "0");
    return {true, operand, text};
}

// A destination that looks like a constant: the compiler's text, at the destination.
Explained ExplainDestination(LeafElement &copy, const LeafRef &leaf, const std::string &report) {
    const ElementKindInfo &info = *KindInfo(leaf.kind);
    SetOperandText(copy, info.operands[0], "d");
    return {true, 0, report};
}

Explained Explain(const Compilation &c, const LeafRef &leaf, LeafElement &copy,
                  const Report &report) {
    switch (CompileErrorCode(report.code)) {
    case CE_TIMER_TOO_SHORT:
    case CE_TIMER_TOO_LONG: return ExplainTimer(c, copy);
    case CE_CONSTANT_RANGE: return ExplainConstant(leaf, copy, report.operand);
    case CE_MOVE_DESTINATION:
    case CE_MATH_DESTINATION: return ExplainDestination(copy, leaf, report.message);
    default: return {false, 0, ""};
    }
}

// The operand a name of the code stands for: the operand of that text, or the shift
// register whose stage it is.
int OperandOfName(const LeafRef &leaf, const std::string &name) {
    const ElementKindInfo &info = *KindInfo(leaf.kind);
    for (int i = 0; i < OperandCount(info); i++) {
        const OperandRole &role = info.operands[i];
        if (role.form != OF_NAME && role.form != OF_NAME_OR_CONST) continue;
        const char *text = OperandText(*leaf.leaf, role);
        if (name == text || (role.ioRule == IOR_STAGES && name.compare(0, strlen(text), text) == 0))
            return i;
    }
    return -1;
}

// Whether each name of the table can be written to the C file, by id, each name's text read
// once: elements share their names, and the texts stand all over a big program's table.
struct CNames {
    enum : uint8_t { UNKNOWN, WRITABLE, REFUSED };
    std::vector<uint8_t> state;
};

bool IsRefusedCName(const Compilation &c, CNames &names, NameId id) {
    if (names.state.size() <= size_t(id)) names.state.resize(NameCount(c.code.names), CNames::UNKNOWN);
    uint8_t &state = names.state[size_t(id)];
    if (state == CNames::UNKNOWN) {
        const char *name = NameText(c.code.names, id);
        state = WritableInC(name) ? CNames::WRITABLE : CNames::REFUSED;
    }
    return state == CNames::REFUSED;
}

// The user names the element's operations give the C file, as the back end checks them:
// letters, digits and underscores only.
void CheckCNames(const Compilation &c, CNames &names, size_t from, const LeafRef &leaf, std::vector<Finding> &out) {
    std::vector<NameId> seen;
    for (size_t k = from; k < c.code.ops.size(); k++) {
        const IntCodeOp &op = c.code.ops[k];
        const OpcodeInfo &info = OpcodeOf(op.op);
        const NameId ids[3] = {op.name1, op.name2, op.name3};
        for (int j = 0; j < 3; j++) {
            if (info.operands[j] != OPK_BIT && info.operands[j] != OPK_INT) continue;
            if (!IsRefusedCName(c, names, ids[j])) continue;
            if (std::find(seen.begin(), seen.end(), ids[j]) != seen.end()) continue;
            seen.push_back(ids[j]);
            std::string name = NameText(c.code.names, ids[j]);
            int operand = OperandOfName(leaf, name);
            out.push_back({RK_ERROR, OperandPlace(leaf, operand),
                           CodedText(CE_C_NAME, name.c_str()), "", {}, "", CE_C_NAME});
        }
    }
}

// One element through the rung compiler, mended and compiled again after each refusal the
// element explains; at most one try per operand and one more. Its code is dropped once its
// names are checked, so the code never holds more than one element's.
void CompileElement(Compilation &c, CNames &names, const LeafRef &leaf, std::vector<Finding> &out) {
    LeafElement copy = {};  // room for every kind's payload
    CopyPayload(copy, *leaf.leaf, leaf.kind);
    for (int attempt = 0; attempt <= MAX_OPERANDS + 1; attempt++) {
        size_t from = c.code.ops.size();
        try {
            IntCodeFromCircuit(c, leaf.kind, &copy, "$rung_top");
            CheckCNames(c, names, from, leaf, out);
            c.code.ops.resize(from);
            return;
        } catch (const CompileFailure &) {
            c.code.ops.resize(from);
            const Report &report = LastReport(c);
            Explained e = Explain(c, leaf, copy, report);
            if (!e.ok) {
                out.push_back({RK_ERROR, OperandPlace(leaf, report.operand), report.message, "", {}, "",
                               CompileErrorCode(report.code)});
                return;
            }
            out.push_back({RK_ERROR, OperandPlace(leaf, e.operand), e.text, "", {}, "",
                           CompileErrorCode(report.code)});
        }
    }
}

bool IsLoneComment(const Circuit *rung) {
    return rung->slots.size() == 1 && rung->slots[0].kind == EK_COMMENT;
}

// The target's refusals and the back end's warnings, at each element that causes them.
void PeripheralFindings(const Compilation &c, const LeafRef &leaf, std::vector<Finding> &out) {
    SourcePlace at = leaf.place->at;
    CompileErrorCode refusal = PeripheralRefusal(c.target, PeripheralsOfKind(leaf.kind));
    if (refusal != CE_NONE) out.push_back({RK_ERROR, at, CodedText(refusal), "", {}, "", refusal});
    PeripheralKind peripheral = KindInfo(leaf.kind)->peripheral;
    if (peripheral == PK_ADC || peripheral == PK_EEPROM)  // the UART's and PWM's are refused
        out.push_back({RK_WARNING, at, CodedText(CE_PERIPHERAL_SKIPPED), "peripheral", {}, "",
                       CE_PERIPHERAL_SKIPPED});
}

// A contact whose name gives it no type, as the I/O list refuses it, at the name.
void ContactFindings(Compilation &c, const LeafRef &leaf, std::vector<Finding> &out) {
    if (ExtractNamesFromCircuit(IoListOf(c), leaf.kind, leaf.leaf)) return;
    const Report &report = LastReport(c);
    out.push_back({RK_ERROR, OperandPlace(leaf, report.operand), report.message, "", {}, "",
                   CompileErrorCode(report.code)});
}

}  // namespace

void StageFindings(CheckedProject &cp, const std::vector<LeafRef> &leaves, std::vector<Finding> &out) {
    Compilation &c = *cp.p.c;
    CNames names;
    for (const LeafRef &leaf : leaves) ContactFindings(c, leaf, out);
    c.prog.io.count = 0;
    ForceTarget(c);
    ResetIntCode(c);
    ReserveProgramNames(c);
    c.nextLeaf = 0;
    for (const LeafRef &leaf : leaves) {
        if (!IsLoneComment(c.prog.rungs[leaf.rung])) CompileElement(c, names, leaf, out);
        PeripheralFindings(c, leaf, out);
    }
    c.diag.place = {};
}
