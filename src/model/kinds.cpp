// The element-kind table. The order of the rows is the order in which the reader tries
// the keywords, which matters where one keyword begins another line's keyword.
#include "model/kinds.h"

#include <cstddef>
#include <cstring>

namespace {

// The braces fill OperandRole by position, so a change in its field order must be made in these
// helpers too. Offsets fit 16 bits easily, as a payload is 384 bytes.
constexpr OperandRole Name(size_t offset, OperandUse use, OperandValue value, IoRule rule,
                           IoType type, const char *what) {
    return {OF_NAME, uint16_t(offset), use, value, rule, type, what};
}
// A name the I/O list does not take.
constexpr OperandRole Var(size_t offset, OperandUse use, OperandValue value, const char *what) {
    // IoType(0) matches no enumerator, the I/O types starting at 1; with IOR_NONE it is mere
    // filler. RES, PERSIST and the index of both table kinds use this form.
    return {OF_NAME, uint16_t(offset), use, value, IOR_NONE, IoType(0), what};
}
// An integer that is only read. The word stays text in a name field whether it is a variable or a
// constant, so code that follows variables must tell the two apart itself.
constexpr OperandRole Source(size_t offset, const char *what) {
    return {OF_NAME_OR_CONST, uint16_t(offset), OU_READ, OV_INT, IOR_NONE, IoType(0), what};
}
// The field at the offset must be a bool, because OperandNumber copies sizeof(bool) bytes from it.
constexpr OperandRole Flag(size_t offset, const char *what) {
    return {OF_FLAG, uint16_t(offset), OU_NONE, OV_NONE, IOR_NONE, IoType(0), what};
}
// The field must be an int32_t, because OperandNumber copies four bytes from it.
constexpr OperandRole Int(size_t offset, const char *what) {
    return {OF_INT, uint16_t(offset), OU_NONE, OV_NONE, IOR_NONE, IoType(0), what};
}
// The offset 0 is filler, since no payload field holds this number. Passing the role to
// OperandNumber would return the first bytes of the variable's name instead.
constexpr OperandRole Count(const char *what) {
    return {OF_COUNT, 0, OU_NONE, OV_NONE, IOR_NONE, IoType(0), what};
}

// The three timers share TimerData and differ in keyword, kind and I/O type. Operands left out of
// the list are zero-initialised, which makes them OF_NONE only as long as OF_NONE stays the first
// enumerator.
constexpr ElementKindInfo Timer(const char *keyword, ElementKind kind, IoType type) {
    return {kind, keyword, false,
            {Name(offsetof(TimerData, name), OU_READ_WRITE, OV_INT, IOR_TYPED, type, "name"),
             Int(offsetof(TimerData, delay), "delay")},
            "a name and a delay in microseconds"};
}
// Unlike the timers, which have an I/O type each, all three counters enter the I/O list as
// IOT_COUNTER.
constexpr ElementKindInfo Counter(const char *keyword, ElementKind kind) {
    return {kind, keyword, false,
            {Name(offsetof(CounterData, name), OU_READ_WRITE, OV_INT, IOR_TYPED, IOT_COUNTER,
                  "name"),
             Int(offsetof(CounterData, max), "max")},
            "a name and a limit"};
}
// Operands are listed in line order, which need not be storage order: the destination comes first
// on the line but lies at offset 256, after op1 at 0 and op2 at 128.
constexpr ElementKindInfo Math(const char *keyword, ElementKind kind) {
    return {kind, keyword, false,
            {Name(offsetof(MathData, dest), OU_WRITE, OV_INT, IOR_TYPED, IOT_GENERAL, "dest"),
             Source(offsetof(MathData, op1), "a"), Source(offsetof(MathData, op2), "b")},
            "a destination and two operands"};
}
// Both operands are read and there is no destination, so a comparison writes no variable named on
// its line.
constexpr ElementKindInfo Compare(const char *keyword, ElementKind kind) {
    return {kind, keyword, false,
            {Source(offsetof(CmpData, op1), "a"), Source(offsetof(CmpData, op2), "b")},
            "two operands"};
}
// The empty list leaves all four operands OF_NONE, so OperandCount gives 0. Since the keyword
// matches as a mere prefix, a new keyword that begins with one of these must have its row placed
// earlier.
constexpr ElementKindInfo Bare(const char *keyword, ElementKind kind) {
    return {kind, keyword, true, {}, "nothing"};
}

}  // namespace

// Rows are not in enum order (CTD precedes CTU, LEQ precedes LES), so find one with KindInfo,
// never by indexing with the kind. The offsets in a row must belong to the same payload struct
// that PayloadSize gives for the kind, or reading an operand could run past a short leaf. In
// SHIFT_REGISTER the stage count must directly follow the name, because IOR_STAGES takes it from
// the next operand. Values, points and character codes that follow the operands have no roles
// here; only the takes texts mention them.
const ElementKindInfo ElementKinds[] = {
    Bare("COMMENT", EK_COMMENT),
    {EK_CONTACTS, "CONTACTS", false,
     {Name(offsetof(ContactsData, name), OU_READ, OV_BIT, IOR_CONTACT, IoType(0), "name"),
      Flag(offsetof(ContactsData, negated), "negated")},
     "a name and a negated flag"},
    {EK_COIL, "COIL", false,
     {Name(offsetof(CoilData, name), OU_WRITE, OV_BIT, IOR_COIL, IoType(0), "name"),
      Flag(offsetof(CoilData, negated), "negated"), Flag(offsetof(CoilData, setOnly), "set"),
      Flag(offsetof(CoilData, resetOnly), "reset")},
     "a name and three flags, negated, set-only and reset-only"},
    Bare("PLACEHOLDER", EK_PLACEHOLDER),
    Bare("SHORT", EK_SHORT),
    Bare("OPEN", EK_OPEN),
    Bare("MASTER_RELAY", EK_MASTER_RELAY),
    {EK_SHIFT_REGISTER, "SHIFT_REGISTER", false,
     {Name(offsetof(ShiftRegisterData, name), OU_READ_WRITE, OV_INT, IOR_STAGES, IOT_GENERAL,
           "name"),
      Int(offsetof(ShiftRegisterData, stages), "stages")},
     "a name and a number of stages"},
    Bare("OSR", EK_OSR),
    Bare("OSF", EK_OSF),
    Timer("TON", EK_TON, IOT_TON),
    Timer("TOF", EK_TOF, IOT_TOF),
    Timer("RTO", EK_RTO, IOT_RTO),
    Counter("CTD", EK_CTD),
    Counter("CTU", EK_CTU),
    Counter("CTC", EK_CTC),
    {EK_RES, "RES", false, {Var(offsetof(ResetData, name), OU_WRITE, OV_INT, "name")},
     "the name of a timer or counter"},
    {EK_MOVE, "MOVE", false,
     {Name(offsetof(MoveData, dest), OU_WRITE, OV_INT, IOR_TYPED, IOT_GENERAL, "dest"),
      Source(offsetof(MoveData, src), "src")},
     "a destination and a source"},
    Math("ADD", EK_ADD),
    Math("SUB", EK_SUB),
    Math("MUL", EK_MUL),
    Math("DIV", EK_DIV),
    Compare("EQU", EK_EQU),
    Compare("NEQ", EK_NEQ),
    Compare("GRT", EK_GRT),
    Compare("GEQ", EK_GEQ),
    Compare("LEQ", EK_LEQ),
    Compare("LES", EK_LES),
    {EK_READ_ADC, "READ_ADC", false,
     {Name(offsetof(ReadAdcData, name), OU_WRITE, OV_INT, IOR_TYPED, IOT_ADC_IN, "name")},
     "the name of an analog input"},
    {EK_SET_PWM, "SET_PWM", false,
     {Name(offsetof(SetPwmData, name), OU_READ, OV_INT, IOR_TYPED, IOT_PWM_OUT, "name"),
      Int(offsetof(SetPwmData, pwmParam), "frequency")},
     "a duty-cycle variable and a frequency"},
    {EK_UART_RECV, "UART_RECV", false,
     {Name(offsetof(UartData, name), OU_WRITE, OV_INT, IOR_TYPED, IOT_UART_RX, "name")},
     "the name of the variable that receives"},
    {EK_UART_SEND, "UART_SEND", false,
     {Name(offsetof(UartData, name), OU_READ, OV_INT, IOR_TYPED, IOT_UART_TX, "name")},
     "the name of the variable sent"},
    {EK_PERSIST, "PERSIST", false,
     {Var(offsetof(PersistData, var), OU_READ_WRITE, OV_INT, "name")},
     "the name of the variable kept"},
    {EK_FORMATTED_STRING, "FORMATTED_STRING", false,
     {Name(offsetof(FormattedStringData, var), OU_READ, OV_INT, IOR_IF_NAMED, IOT_UART_TX,
           "var"),
      Count("length")},
     "a variable (or (none)), the text's length and its character codes"},
    {EK_LOOK_UP_TABLE, "LOOK_UP_TABLE", false,
     {Name(offsetof(LookUpTableData, dest), OU_WRITE, OV_INT, IOR_TYPED, IOT_GENERAL, "dest"),
      Var(offsetof(LookUpTableData, index), OU_READ, OV_INT, "index"),
      Int(offsetof(LookUpTableData, count), "count"), Flag(offsetof(LookUpTableData, flag), "flag")},
     "a destination, an index, a count, a flag and the values"},
    {EK_PIECEWISE_LINEAR, "PIECEWISE_LINEAR", false,
     {Name(offsetof(PiecewiseLinearData, dest), OU_WRITE, OV_INT, IOR_TYPED, IOT_GENERAL,
           "dest"),
      Var(offsetof(PiecewiseLinearData, index), OU_READ, OV_INT, "index"),
      Int(offsetof(PiecewiseLinearData, count), "count")},
     "a destination, an index, a count of points and the points"},
};

// The count is computed here because the header declares the array without a bound, so sizeof
// cannot be applied to it elsewhere.
const int NumElementKinds = int(sizeof ElementKinds / sizeof ElementKinds[0]);

// A linear search over the table. The result points into static data, so it stays valid for the
// whole run and must not be freed.
const ElementKindInfo *KindInfo(int32_t kind) {
    for (const ElementKindInfo &info : ElementKinds)
        if (info.kind == kind) return &info;
    // EK_SERIES and EK_PARALLEL get here too, so callers walking a circuit must handle null or
    // test for those kinds first.
    return nullptr;
}

// The bound is tested before the element because a full row has no OF_NONE to stop at: COIL has a
// name and three flags, so n reaches 4 and operands[4] is never read. TON stops at 2.
int OperandCount(const ElementKindInfo &info) {
    int n = 0;
    while (n < MAX_OPERANDS && info.operands[n].form != OF_NONE) n++;
    return n;
}

// Returns a pointer into the leaf, not a copy, so it lasts only as long as the leaf. The role must
// come from the row of the leaf's own kind, because nothing in the leaf can confirm it.
const char *OperandText(const LeafElement &leaf, const OperandRole &role) {
    return leaf.d.raw + role.offset;
}

// Any form but OF_FLAG is read as a 32-bit integer, so a name role would yield four characters of
// text as a number.
int32_t OperandNumber(const LeafElement &leaf, const OperandRole &role) {
    const char *at = leaf.d.raw + role.offset;
    if (role.form == OF_FLAG) {
        bool flag;
        // Only the bool's own bytes are copied, because flags sit side by side: in a coil they are
        // at offsets 128, 129 and 130, and a four-byte read at 128 would mix all three.
        memcpy(&flag, at, sizeof flag);
        return flag ? 1 : 0;
    }
    int32_t v;
    // Copying the bytes avoids reading the char array through an int32_t pointer, which the
    // aliasing rules do not allow. For a timer the delay comes from offset 128, right after the
    // name.
    memcpy(&v, at, sizeof v);
    return v;
}
