// The mutations: which an element has, read from its kind's row (family, operands), and how
// each changes a whole copy of the element.
#include "model/mutations.h"

#include "model/rules.h"

#include <cstdio>
#include <cstring>

namespace {

// Each comparison's mutants: its boundary neighbour and its negation.
struct OperatorMutants {
    // For EQU and NEQ the boundary neighbour and the negation are the same kind, so MutationsOf
    // gives those two one operator mutant and each of the others two.
    ElementKind from, boundary, negation;
};
constexpr OperatorMutants Operators[] = {
    {EK_EQU, EK_NEQ, EK_NEQ}, {EK_NEQ, EK_EQU, EK_EQU}, {EK_GRT, EK_GEQ, EK_LEQ},
    {EK_GEQ, EK_GRT, EK_LES}, {EK_LES, EK_LEQ, EK_GEQ}, {EK_LEQ, EK_LES, EK_GRT},
};

// A decimal constant operand: digits with an optional minus sign (a character constant 'c'
// is left alone).
bool DecimalConstant(const char *text) {
    // The sign is skipped first so that a lone "-" and an empty text both end up with no digit
    // left, and neither counts as a constant.
    const char *p = text[0] == '-' ? text + 1 : text;
    if (!*p) return false;
    for (; *p; p++)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// Of the numeric operands only a counter's qualifies, so a timer's delay never gets the one-up and
// one-down mutants. A word operand is judged by its text: "5" and "-5" qualify, while a variable's
// name does not.
bool IsConstantOperand(const LeafElement &leaf, const ElementKindInfo &info, int i) {
    const OperandRole &role = info.operands[i];
    if (role.form == OF_INT) return info.family == KF_COUNTER;
    return role.form == OF_NAME_OR_CONST && DecimalConstant(OperandText(leaf, role));
}

}  // namespace

std::vector<Mutation> MutationsOf(ElementKind kind, const LeafElement &leaf) {
    const ElementKindInfo *info = KindInfo(kind);
    std::vector<Mutation> out;
    // This return comes before the removal at the end, which is why marks and codes without a row
    // get an empty list instead of a lone MK_REMOVED.
    if (!info || info->family == KF_MARK) return out;
    if (kind == EK_CONTACTS) out.push_back({MK_CONTACT_FLIPPED, -1, kind});
    // The three coil cases exclude each other, with setOnly tested first, so a coil gets exactly
    // one mutant besides its removal.
    if (kind == EK_COIL && leaf.d.coil.setOnly) out.push_back({MK_SET_TO_RESET, -1, kind});
    else if (kind == EK_COIL && leaf.d.coil.resetOnly) out.push_back({MK_RESET_TO_SET, -1, kind});
    else if (kind == EK_COIL) out.push_back({MK_COIL_NEGATED, -1, kind});
    if (info->family == KF_TIMER) {
        // The index 1 only records which operand changes; ApplyMutation and MutationText go
        // straight to the timer's delay field for these two kinds.
        out.push_back({MK_DELAY_HALVED, 1, kind});
        out.push_back({MK_DELAY_DOUBLED, 1, kind});
    }
    for (const OperatorMutants &o : Operators) {
        if (o.from != kind) continue;
        out.push_back({MK_OPERATOR, -1, o.boundary});
        if (o.negation != o.boundary) out.push_back({MK_OPERATOR, -1, o.negation});
    }
    for (int i = 0; i < OperandCount(*info); i++) {
        if (!IsConstantOperand(leaf, *info, i)) continue;
        // The index is below MAX_OPERANDS, so it fits int8_t. The limits are not tested here: a
        // step that leaves the value's range is still listed, and ApplyMutation refuses it.
        out.push_back({MK_CONSTANT_UP, int8_t(i), kind});
        out.push_back({MK_CONSTANT_DOWN, int8_t(i), kind});
    }
    out.push_back({MK_REMOVED, -1, kind});
    return out;
}

// The mutation must come from MutationsOf for this same kind and leaf, since the kind's row is
// used without a null test and m.operand indexes its operands.
bool ApplyMutation(const Mutation &m, ElementKind *kind, LeafElement *whole, RecordArena &names) {
    const ElementKindInfo &info = *KindInfo(*kind);
    switch (m.kind) {
    case MK_CONTACT_FLIPPED: whole->d.contacts.negated = !whole->d.contacts.negated; return true;
    case MK_COIL_NEGATED: whole->d.coil.negated = !whole->d.coil.negated; return true;
    case MK_SET_TO_RESET:
    case MK_RESET_TO_SET:
        // Both flags are written from the mutation's kind, so exactly one of them is set
        // afterwards.
        whole->d.coil.setOnly = m.kind == MK_RESET_TO_SET;
        whole->d.coil.resetOnly = m.kind == MK_SET_TO_RESET;
        return true;
    // The division drops the remainder: a delay of 50001 becomes 25000.
    case MK_DELAY_HALVED: whole->d.timer.delay /= 2; return true;
    case MK_DELAY_DOUBLED:
        // The test stands before the doubling because a signed overflow is undefined. The largest
        // delay accepted is 1073741823, which becomes 2147483646.
        if (whole->d.timer.delay > INT32_MAX / 2) return false;
        whole->d.timer.delay *= 2;
        return true;
    // Only the kind changes; the operands stay in the payload for the new operator to read.
    case MK_OPERATOR: *kind = m.to; return true;
    case MK_CONSTANT_UP:
    case MK_CONSTANT_DOWN: {
        const OperandRole &role = info.operands[m.operand];
        // The row's offset counts bytes from the start of the payload, so the field is written
        // through memcpy for whichever type it holds.
        char *at = whole->d.raw + role.offset;
        int32_t step = m.kind == MK_CONSTANT_UP ? 1 : -1;
        if (role.form == OF_INT) {
            int32_t v = OperandNumber(*whole, role);
            if ((step > 0 && v == INT32_MAX) || (step < 0 && v == INT32_MIN)) return false;
            v += step;
            memcpy(at, &v, sizeof v);
            return true;
        }
        int32_t v = ConstantValue(OperandText(*whole, role)).value + step;
        // Raising "32767" gives 32768 and is refused before any name is made, so the leaf stays as
        // it was.
        if (!FitsInt16(v)) return false;
        // The leaf will refer to this text, so the arena has to outlive the mutated copy.
        LeafName text = NewName(names, std::to_string(v));
        memcpy(at, &text, sizeof text);
        return true;
    }
    case MK_REMOVED: return true;
    }
    return false;
}

// Expects the element as it was before ApplyMutation: the wording for contacts and coils comes
// from the old flag, and the delays and constants are computed again from the old values.
std::string MutationText(const Mutation &m, ElementKind kind, const LeafElement &leaf) {
    const ElementKindInfo &info = *KindInfo(kind);
    // The element as its line names it: the keyword and its name and constant operands.
    std::string element = info.keyword;
    for (int i = 0; i < OperandCount(info); i++) {
        OperandForm f = info.operands[i].form;
        if (f == OF_NAME || f == OF_NAME_OR_CONST) element += std::string(" ") + OperandText(leaf, info.operands[i]);
    }
    switch (m.kind) {
    case MK_CONTACT_FLIPPED:
        return element + (leaf.d.contacts.negated ? " made normally open" : " made normally closed");
    case MK_COIL_NEGATED: return element + (leaf.d.coil.negated ? " made a normal coil" : " made a negated coil");
    case MK_SET_TO_RESET: return element + " made a reset coil";
    case MK_RESET_TO_SET: return element + " made a set coil";
    case MK_DELAY_HALVED: return element + " delay halved to " + std::to_string(leaf.d.timer.delay / 2);
    // Widened to 64 bits so that the text is right even for a delay ApplyMutation refuses:
    // 2000000000 reads as 4000000000.
    case MK_DELAY_DOUBLED: return element + " delay doubled to " + std::to_string(int64_t(leaf.d.timer.delay) * 2);
    case MK_OPERATOR: return element + " made " + KindInfo(m.to)->keyword;
    case MK_CONSTANT_UP:
    case MK_CONSTANT_DOWN: {
        const OperandRole &role = info.operands[m.operand];
        int32_t v = role.form == OF_INT ? OperandNumber(leaf, role) : ConstantValue(OperandText(leaf, role)).value;
        int64_t to = int64_t(v) + (m.kind == MK_CONSTANT_UP ? 1 : -1);
        return element + ": " + role.what + " " + std::to_string(v) + " made " + std::to_string(to);
    }
    case MK_REMOVED: return element + " removed";
    }
    return element;
}
