// Data-handling elements: moves, arithmetic, comparisons, the shift register and the two
// tables. Their operands are texts, either an integer variable's name or a constant (decimal
// or a character in single quotes); the intermediate code's arithmetic and comparisons take
// only variables, so a constant operand is first loaded into a scratch variable.
#include "rungs/elements.h"

#include "compilation/compilation.h"

#include <cstdio>
#include <cstring>

int32_t CheckMakeNumber(Compilation &c, const char *text, int operand) {
    ConstantRead constant = ConstantValue(text);
    if (!constant.ok) CompileError(c.diag, CE_CONSTANT_RANGE, operand, constant.value);
    return constant.value;
}

// A constant operand (the operand-th of the kind's row) is loaded into the scratch variable
// `scratchOf` gives, whose id is returned; a variable gives 0, as the caller interns it where
// it first uses it.
static NameId LoadConstant(Compilation &c, const char *text, int operand,
                           NameId (*scratchOf)(Compilation &)) {
    if (!IsNumber(text)) return 0;
    int16_t value = int16_t(CheckMakeNumber(c, text, operand));
    NameId scratch = scratchOf(c);
    EmitLiteral(c, IC_SET_VAR_LITERAL, scratch, value);
    return scratch;
}

void IntCodeFromMove(Compilation &c, const MoveData &m, NameId s) {
    if (IsNumber(m.dest)) CompileError(c.diag, CE_MOVE_DESTINATION, 0, m.dest);
    Emit(c, IC_IF_BIT_SET, s);
    if (IsNumber(m.src)) {
        int16_t value = int16_t(CheckMakeNumber(c, m.src, 1));
        EmitLiteral(c, IC_SET_VAR_LITERAL, Name(c, m.dest), value);
    } else {
        NameId dest = Name(c, m.dest);
        Emit(c, IC_COPY_VAR, dest, Name(c, m.src));
    }
    Emit(c, IC_END_IF);
}

static IntOpcode MathOpcode(ElementKind kind) {
    switch (kind) {
    case EK_ADD: return IC_ADD;
    case EK_SUB: return IC_SUB;
    case EK_MUL: return IC_MUL;
    case EK_DIV: return IC_DIV;
    default: break;
    }
    InternalError(IL_MATH_KIND, "intcode");
}

void IntCodeFromMath(Compilation &c, ElementKind kind, const MathData &m, NameId s) {
    if (IsNumber(m.dest)) CompileError(c.diag, CE_MATH_DESTINATION, 0, m.dest);
    IntOpcode op = MathOpcode(kind);
    Emit(c, IC_IF_BIT_SET, s);
    NameId a = LoadConstant(c, m.op1, 1, Scratch);
    NameId b = LoadConstant(c, m.op2, 2, Scratch2);
    NameId dest = Name(c, m.dest);
    if (!a) a = Name(c, m.op1);
    if (!b) b = Name(c, m.op2);
    Emit(c, op, dest, a, b);
    Emit(c, IC_END_IF);
}

// Each comparison opens a block that runs when it fails (which clears the state): the test
// itself, its operands swapped or not, and an ELSE when the test is the passing condition.
static const struct {
    ElementKind kind;
    IntOpcode test;
    bool swapped;   // compare b with a
    bool withElse;  // the test passes power, so the failing branch is the ELSE
} CompareForms[] = {
    {EK_EQU, IC_IF_VAR_EQUALS_VAR, false, true},
    {EK_NEQ, IC_IF_VAR_EQUALS_VAR, false, false},
    {EK_GRT, IC_IF_VAR_GREATER_VAR, false, true},
    {EK_GEQ, IC_IF_VAR_GREATER_VAR, true, false},
    {EK_LES, IC_IF_VAR_GREATER_VAR, true, true},
    {EK_LEQ, IC_IF_VAR_GREATER_VAR, false, false},
};

void IntCodeFromCompare(Compilation &c, ElementKind kind, const CmpData &k, NameId s) {
    NameId a = LoadConstant(c, k.op1, 0, Scratch);
    NameId b = LoadConstant(c, k.op2, 1, Scratch2);
    for (const auto &form : CompareForms) {
        if (form.kind != kind) continue;
        // The test's operands are interned in the order they stand in it.
        NameId &first = form.swapped ? b : a, &second = form.swapped ? a : b;
        if (!first) first = Name(c, form.swapped ? k.op2 : k.op1);
        if (!second) second = Name(c, form.swapped ? k.op1 : k.op2);
        Emit(c, form.test, first, second);
        if (form.withElse) Emit(c, IC_ELSE);
        Emit(c, IC_CLEAR_BIT, s);
        Emit(c, IC_END_IF);
        return;
    }
    InternalError(IL_COMPARE_KIND, "intcode");
}

// On each rising edge every stage takes the value of the one below it, the highest stage
// first; stage 0 keeps its value.
void IntCodeFromShiftRegister(Compilation &c, const ShiftRegisterData &r, NameId s) {
    int32_t longest = LongestShiftRegisterName(r.stages);
    if (strlen(r.name) > size_t(longest))
        CompileError(c.diag, CE_STAGE_NAME_TOO_LONG, 0, r.name, int(r.stages), longest);
    char oneShot[MAX_NAME_LEN + 1];
    GenSymOneShot(c, oneShot);
    Emit(c, IC_IF_BIT_SET, s);
    Emit(c, IC_IF_BIT_CLEAR, oneShot);
    // Stages of 1 or less have nothing to copy; the bound is taken in 64 bits, as the reader
    // may have saturated the number of stages to the most negative 32-bit value.
    for (int64_t k = int64_t(r.stages) - 2; k >= 0; k--) {
        // Room for any name and number; the check above keeps the names within a field.
        char upper[MAX_NAME_LEN + 12], lower[MAX_NAME_LEN + 12];
        snprintf(upper, sizeof upper, "%s%d", r.name, int(k + 1));
        snprintf(lower, sizeof lower, "%s%d", r.name, int(k));
        Emit(c, IC_COPY_VAR, upper, lower);
    }
    Emit(c, IC_END_IF);
    Emit(c, IC_END_IF);
    Emit(c, IC_COPY_BIT, oneShot, s);
}

// The reader never fills a table beyond its payload; a larger count would read past it.
static void CheckTableCount(int32_t count, int32_t capacity) {
    if (count > capacity) InternalError(__LINE__, "intcode");
}

// dest := vals[index] for an index from 0 to count - 1; any other index leaves dest alone.
// When dest is the index itself, the index is read once, before any entry can change it.
void IntCodeFromLookUpTable(Compilation &c, const LookUpTableData &t, NameId s) {
    CheckTableCount(t.count, MAX_LOOK_UP_TABLE_LEN);
    bool inPlace = strcmp(t.dest, t.index) == 0;
    const char *index = inPlace ? "$scratch2" : t.index;
    Emit(c, IC_IF_BIT_SET, s);
    if (inPlace) Emit(c, IC_COPY_VAR, "$scratch2", t.index);
    for (int32_t i = 0; i < t.count; i++) {
        EmitLiteral(c, IC_SET_VAR_LITERAL, "$scratch", int16_t(i));
        Emit(c, IC_IF_VAR_EQUALS_VAR, index, "$scratch");
        EmitLiteral(c, IC_SET_VAR_LITERAL, t.dest, t.vals[i]);
        Emit(c, IC_END_IF);
    }
    Emit(c, IC_END_IF);
}

static void CheckPiecewiseLinearTable(Compilation &c, const PiecewiseLinearData &t) {
    CheckTableCount(t.count, MAX_PWL_POINTS);
    if (t.count == 0) CompileError(c.diag, CE_PWL_EMPTY, NO_OPERAND);
    for (int32_t i = 1; i < t.count; i++) {
        if (t.vals[2 * (i - 1)] >= t.vals[2 * i])
            CompileError(c.diag, CE_PWL_NOT_INCREASING, NO_OPERAND);
    }
}

// One segment, from point i - 1 to point i: it applies to every index up to x(i), and
// computes dest = y(i-1) + (index - x(i-1)) * dy / dx, multiplying first.
static void PiecewiseLinearSegment(Compilation &c, const PiecewiseLinearData &t, int32_t i,
                                   const char *index) {
    int32_t x0 = t.vals[2 * (i - 1)], y0 = t.vals[2 * (i - 1) + 1];
    int32_t x1 = t.vals[2 * i], y1 = t.vals[2 * i + 1];
    int32_t dx = x1 - x0, dy = y1 - y0;
    int64_t product = int64_t(dx) * dy;
    if (product > 32766 || product < -32767)
        CompileError(c.diag, CE_PWL_NUMERIC, NO_OPERAND);
    if (x1 < 32767) {
        Emit(c, IC_CLEAR_BIT, "$scratch");
        EmitLiteral(c, IC_IF_VAR_LESS_LITERAL, index, int16_t(x1 + 1));
        Emit(c, IC_SET_BIT, "$scratch");
        Emit(c, IC_END_IF);
    } else {
        Emit(c, IC_SET_BIT, "$scratch");  // every 16-bit index is at most 32767
    }
    Emit(c, IC_IF_BIT_SET, "$scratch");
    EmitLiteral(c, IC_SET_VAR_LITERAL, "$scratch", int16_t(x0));
    Emit(c, IC_SUB, "$scratch", index, "$scratch");
    EmitLiteral(c, IC_SET_VAR_LITERAL, "$scratch2", int16_t(dx));
    EmitLiteral(c, IC_SET_VAR_LITERAL, "$scratch3", int16_t(dy));
    Emit(c, IC_MUL, t.dest, "$scratch", "$scratch3");
    Emit(c, IC_DIV, t.dest, t.dest, "$scratch2");
    EmitLiteral(c, IC_SET_VAR_LITERAL, "$scratch", int16_t(y0));
    Emit(c, IC_ADD, t.dest, t.dest, "$scratch");
    Emit(c, IC_END_IF);
}

// The segments run from the last to the first, so the one that counts is the first, in
// table order, whose upper x is at least the index. When dest is the index itself, the
// index is read once, before any segment can change it.
void IntCodeFromPiecewiseLinear(Compilation &c, const PiecewiseLinearData &t, NameId s) {
    CheckPiecewiseLinearTable(c, t);
    bool inPlace = strcmp(t.dest, t.index) == 0;
    Emit(c, IC_IF_BIT_SET, s);
    if (inPlace) Emit(c, IC_COPY_VAR, "$scratch4", t.index);
    // A count below 1 has no segments (and count - 1 must not overflow for the most negative).
    for (int32_t i = t.count > 0 ? t.count - 1 : 0; i >= 1; i--)
        PiecewiseLinearSegment(c, t, i, inPlace ? "$scratch4" : t.index);
    Emit(c, IC_END_IF);
}
