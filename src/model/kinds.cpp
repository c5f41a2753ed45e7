// The element-kind table. The order of the rows is the order in which the reader tries
// the keywords, which matters where one keyword begins another line's keyword.
#include "model/kinds.h"

#include <cstddef>
#include <cstring>

namespace {

// Describes every leaf kind of the ladder language in one constant table: its keyword, its
// operands, its peripheral and its payload size. Small constexpr builders make the operand roles
// and the rows that share a shape, such as timers or comparisons. Each role that stands for a
// payload field carries that field's byte offset, and the accessors at the end read and write
// leaves through it, without knowing the payload's type. A second table, computed from the first,
// leads from a kind's number straight to its row.
constexpr OperandRole Name(size_t offset, OperandUse use, OperandValue value, IoRule rule,
                           IoType type, const char *what) {
    return {OF_NAME, uint16_t(offset), use, value, rule, type, what};
}
// A name the I/O list does not take.
constexpr OperandRole Var(size_t offset, OperandUse use, OperandValue value, const char *what) {
    // IoType(0) is none of the listed I/O types, which start at 1; with IOR_NONE it only fills the
    // field.
    return {OF_NAME, uint16_t(offset), use, value, IOR_NONE, IoType(0), what};
}
constexpr OperandRole Source(size_t offset, const char *what) {
    // A literal is held as text in the same kind of pointer as a name, so leaf making and
    // OperandText treat both alike.
    return {OF_NAME_OR_CONST, uint16_t(offset), OU_READ, OV_INT, IOR_NONE, IoType(0), what};
}
constexpr OperandRole Flag(size_t offset, const char *what) {
    // The offset must be that of a bool, since OperandNumber copies just a bool for this form.
    return {OF_FLAG, uint16_t(offset), OU_NONE, OV_NONE, IOR_NONE, IoType(0), what};
}
constexpr OperandRole Int(size_t offset, const char *what) {
    // The offset must be that of an int32_t, the width OperandNumber copies for a number.
    return {OF_INT, uint16_t(offset), OU_NONE, OV_NONE, IOR_NONE, IoType(0), what};
}
constexpr OperandRole Count(const char *what) {
    // The 0 is no field's offset: the payload keeps no length. OperandNumber must not be used on
    // this role, as in a FORMATTED_STRING leaf it would read the first bytes of the `var` pointer.
    return {OF_COUNT, 0, OU_NONE, OV_NONE, IOR_NONE, IoType(0), what};
}

constexpr ElementKindInfo Timer(const char *keyword, ElementKind kind, IoType type,
                                const char *title) {
    // The name comes first here although `delay` comes first in TimerData; the offsets keep the
    // operand order independent of the payload's layout.
    return {kind, keyword, false,
            {Name(offsetof(TimerData, name), OU_READ_WRITE, OV_INT, IOR_TYPED, type, "name"),
             Int(offsetof(TimerData, delay), "delay")},
            "a name and a delay in microseconds", KF_TIMER, PK_NONE, VF_NONE,
            sizeof(TimerData), title};
}
constexpr ElementKindInfo Counter(const char *keyword, ElementKind kind, const char *title) {
    // All three counter kinds share IOT_COUNTER, so an I/O entry's type does not tell them apart,
    // whereas each timer kind has a type of its own.
    return {kind, keyword, false,
            {Name(offsetof(CounterData, name), OU_READ_WRITE, OV_INT, IOR_TYPED, IOT_COUNTER,
                  "name"),
             Int(offsetof(CounterData, max), "max")},
            "a name and a limit", KF_COUNTER, PK_NONE, VF_NONE,
            sizeof(CounterData), title};
}
constexpr ElementKindInfo Math(const char *keyword, ElementKind kind, const char *title) {
    // The destination leads, then the operands in the order they are computed: for SUB, the names
    // d, x, y land in dest, op1 and op2 and mean d := x-y.
    return {kind, keyword, false,
            {Name(offsetof(MathData, dest), OU_WRITE, OV_INT, IOR_TYPED, IOT_GENERAL, "dest"),
             Source(offsetof(MathData, op1), "a"), Source(offsetof(MathData, op2), "b")},
            "a destination and two operands", KF_ARITHMETIC, PK_NONE, VF_NONE,
            sizeof(MathData), title};
}
constexpr ElementKindInfo Compare(const char *keyword, ElementKind kind, const char *title) {
    return {kind, keyword, false,
            {Source(offsetof(CmpData, op1), "a"), Source(offsetof(CmpData, op2), "b")},
            "two operands", KF_COMPARISON, PK_NONE, VF_NONE,
            sizeof(CmpData), title};
}
// A kind without operands or payload.
constexpr ElementKindInfo Bare(const char *keyword, ElementKind kind, KindFamily family,
                               const char *title) {
    // With a payload size of 0 the leaf has no room for any member of the union, so no field of it
    // may be read or written.
    return {kind, keyword, true, {}, "nothing", family, PK_NONE, VF_NONE, 0, title};
}
// A kind of one name and nothing else in its payload of type T.
template <typename T>
constexpr ElementKindInfo OneName(const char *keyword, ElementKind kind, OperandRole name,
                                  const char *takes, KindFamily family,
                                  PeripheralKind peripheral, const char *title) {
    // T must be the struct from which the role's offset was taken. Nothing checks this, and a
    // smaller T would make leaves too short for their name.
    return {kind, keyword, false, {name}, takes, family, peripheral, VF_NONE,
            sizeof(T), title};
}

}  // namespace

// A new row's payload size must be that of the struct its offsets come from, because leaves are
// allocated and copied by it. COMMENT is the one row with a payload but no operands, so its text
// is out of reach of the roles and is read through the union's own member. The two circuits have
// no row, since they are not leaves.
constexpr ElementKindInfo ElementKinds[] = {
    {EK_COMMENT, "COMMENT", true, {}, "nothing", KF_MARK, PK_NONE, VF_NONE, sizeof(CommentData), ""},
    {EK_CONTACTS, "CONTACTS", false,
     {Name(offsetof(ContactsData, name), OU_READ, OV_BIT, IOR_CONTACT, IoType(0), "name"),
      Flag(offsetof(ContactsData, negated), "negated")},
     "a name and a negated flag", KF_BIT, PK_NONE, VF_NONE, sizeof(ContactsData), ""},
    {EK_COIL, "COIL", false,
     {Name(offsetof(CoilData, name), OU_WRITE, OV_BIT, IOR_COIL, IoType(0), "name"),
      Flag(offsetof(CoilData, negated), "negated"), Flag(offsetof(CoilData, setOnly), "set"),
      Flag(offsetof(CoilData, resetOnly), "reset")},
     "a name and three flags, negated, set-only and reset-only", KF_BIT, PK_NONE, VF_NONE,
     sizeof(CoilData), ""},
    Bare("PLACEHOLDER", EK_PLACEHOLDER, KF_MARK, "empty place"),
    Bare("SHORT", EK_SHORT, KF_FLOW, "SHORT"),
    Bare("OPEN", EK_OPEN, KF_FLOW, "OPEN"),
    Bare("MASTER_RELAY", EK_MASTER_RELAY, KF_FLOW, "master relay"),
    {EK_SHIFT_REGISTER, "SHIFT_REGISTER", false,
     {Name(offsetof(ShiftRegisterData, name), OU_READ_WRITE, OV_INT, IOR_STAGES, IOT_GENERAL,
           "name"),
      Int(offsetof(ShiftRegisterData, stages), "stages")},
     "a name and a number of stages", KF_SHIFT, PK_NONE, VF_NONE, sizeof(ShiftRegisterData), "SHIFT_REGISTER"},
    Bare("OSR", EK_OSR, KF_FLOW, "OSR  rising edge"),
    Bare("OSF", EK_OSF, KF_FLOW, "OSF  falling edge"),
    Timer("TON", EK_TON, IOT_TON, "TON  on delay"),
    Timer("TOF", EK_TOF, IOT_TOF, "TOF  off delay"),
    Timer("RTO", EK_RTO, IOT_RTO, "RTO  retentive"),
    Counter("CTD", EK_CTD, "CTD  count down"),
    Counter("CTU", EK_CTU, "CTU  count up"),
    Counter("CTC", EK_CTC, "CTC  circular"),
    OneName<ResetData>("RES", EK_RES, Var(offsetof(ResetData, name), OU_WRITE, OV_INT, "name"),
                       "the name of a timer or counter", KF_RESET, PK_NONE, "RES  reset"),
    {EK_MOVE, "MOVE", false,
     {Name(offsetof(MoveData, dest), OU_WRITE, OV_INT, IOR_TYPED, IOT_GENERAL, "dest"),
      Source(offsetof(MoveData, src), "src")},
     "a destination and a source", KF_MOVE, PK_NONE, VF_NONE, sizeof(MoveData), "MOVE dest := src"},
    Math("ADD", EK_ADD, "ADD  dest := a+b"),
    Math("SUB", EK_SUB, "SUB  dest := a-b"),
    Math("MUL", EK_MUL, "MUL  dest := a*b"),
    Math("DIV", EK_DIV, "DIV  dest := a/b"),
    Compare("EQU", EK_EQU, "EQU  a = b"),
    Compare("NEQ", EK_NEQ, "NEQ  a \xE2\x89\xA0 b"),
    Compare("GRT", EK_GRT, "GRT  a > b"),
    Compare("GEQ", EK_GEQ, "GEQ  a \xE2\x89\xA5 b"),
    Compare("LEQ", EK_LEQ, "LEQ  a \xE2\x89\xA4 b"),
    Compare("LES", EK_LES, "LES  a < b"),
    OneName<ReadAdcData>("READ_ADC", EK_READ_ADC,
                         Name(offsetof(ReadAdcData, name), OU_WRITE, OV_INT, IOR_TYPED,
                              IOT_ADC_IN, "name"),
                         "the name of an analog input", KF_PERIPHERAL, PK_ADC, "READ_ADC"),
    {EK_SET_PWM, "SET_PWM", false,
     {Name(offsetof(SetPwmData, name), OU_READ, OV_INT, IOR_TYPED, IOT_PWM_OUT, "name"),
      Int(offsetof(SetPwmData, pwmParam), "frequency")},
     "a duty-cycle variable and a frequency", KF_PERIPHERAL, PK_PWM, VF_NONE, sizeof(SetPwmData), "SET_PWM"},
    OneName<UartData>("UART_RECV", EK_UART_RECV,
                      Name(offsetof(UartData, name), OU_WRITE, OV_INT, IOR_TYPED, IOT_UART_RX,
                           "name"),
                      "the name of the variable that receives", KF_PERIPHERAL, PK_UART,
                      "UART_RECV"),
    OneName<UartData>("UART_SEND", EK_UART_SEND,
                      Name(offsetof(UartData, name), OU_READ, OV_INT, IOR_TYPED, IOT_UART_TX,
                           "name"),
                      "the name of the variable sent", KF_PERIPHERAL, PK_UART, "UART_SEND"),
    OneName<PersistData>("PERSIST", EK_PERSIST,
                         Var(offsetof(PersistData, var), OU_READ_WRITE, OV_INT, "name"),
                         "the name of the variable kept", KF_PERIPHERAL, PK_EEPROM, "PERSIST"),
    {EK_FORMATTED_STRING, "FORMATTED_STRING", false,
     {Name(offsetof(FormattedStringData, var), OU_READ, OV_INT, IOR_IF_NAMED, IOT_UART_TX,
           "var"),
      Count("length")},
     "a variable (or (none)), the text's length and its character codes", KF_PERIPHERAL,
     PK_UART, VF_CODES, sizeof(FormattedStringData), "FORMATTED_STRING"},
    {EK_LOOK_UP_TABLE, "LOOK_UP_TABLE", false,
     {Name(offsetof(LookUpTableData, dest), OU_WRITE, OV_INT, IOR_TYPED, IOT_GENERAL, "dest"),
      Var(offsetof(LookUpTableData, index), OU_READ, OV_INT, "index"),
      Int(offsetof(LookUpTableData, count), "count"), Flag(offsetof(LookUpTableData, flag), "flag")},
     "a destination, an index, a count, a flag and the values", KF_TABLE, PK_NONE, VF_TABLE,
     sizeof(LookUpTableData), "LOOK_UP_TABLE"},
    {EK_PIECEWISE_LINEAR, "PIECEWISE_LINEAR", false,
     {Name(offsetof(PiecewiseLinearData, dest), OU_WRITE, OV_INT, IOR_TYPED, IOT_GENERAL,
           "dest"),
      Var(offsetof(PiecewiseLinearData, index), OU_READ, OV_INT, "index"),
      Int(offsetof(PiecewiseLinearData, count), "count")},
     "a destination, an index, a count of points and the points", KF_TABLE, PK_NONE, VF_POINTS,
     sizeof(PiecewiseLinearData), "PIECEWISE_LINEAR"},
};

// Taken from the array itself, so it follows when a row is added or removed.
const int NumElementKinds = int(sizeof ElementKinds / sizeof ElementKinds[0]);

static constexpr KindIndex IndexOfKinds() {
    // Starts with every pointer null, and codes without a row stay so: 2 and 3, the circuits, and
    // gaps such as 4.
    KindIndex index = {};
    // The loop goes by reference, so the stored addresses are those of the table's rows and not of
    // a copy: rows[18] points at the TON row. If two rows named one kind, the later would win.
    for (const ElementKindInfo &info : ElementKinds) index.rows[info.kind] = &info;
    return index;
}

// Being constexpr, the index is computed while compiling. A kind number too large for `rows`
// therefore stops the build instead of writing outside the array, and no start-up order can find
// the index unfilled.
constexpr KindIndex KindRows = IndexOfKinds();

// Each non-empty text begins with a space so that it can be put straight after the operands.
const char *ValuesSynopsis(ValuesForm values) {
    switch (values) {
    case VF_NONE: return "";
    case VF_TABLE: return " v0 v1 ...";
    case VF_POINTS: return " x0 y0 x1 y1 ...";
    case VF_CODES: return " c1 c2 ...";
    }
    // Reached only by a value outside the listed forms. The switch has no default, so a compiler
    // that checks enum switches can point out a form added later.
    return "";
}

int OperandCount(const ElementKindInfo &info) {
    // Counts up to the first unused role, so a row must fill its roles from the front: one after a
    // gap would not be counted. The bound is tested first, which keeps a full row from being read
    // past its end. COIL, with a name and three flags, gives 4.
    int n = 0;
    while (n < MAX_OPERANDS && info.operands[n].form != OF_NONE) n++;
    return n;
}

const char *OperandText(const LeafElement &leaf, const OperandRole &role) {
    LeafName text;
    // Copies the pointer's bytes out of the payload, which avoids reading the char array through
    // another type. The result is the leaf's own text, not a copy, and the role must be a name or
    // name-or-constant operand; other fields hold no pointer.
    memcpy(&text, leaf.d.raw + role.offset, sizeof text);
    return text;
}

void SetOperandText(LeafElement &leaf, const OperandRole &role, LeafName text) {
    // Stores the pointer alone, so the text must last as long as the leaf. Pass "" and not null
    // for no name.
    memcpy(leaf.d.raw + role.offset, &text, sizeof text);
}

int32_t OperandNumber(const LeafElement &leaf, const OperandRole &role) {
    const char *at = leaf.d.raw + role.offset;
    // Flags stand side by side in CoilData, so reading four bytes would mix them: with `negated`
    // false and `setOnly` true, a little-endian machine with one-byte bools would give 256 for
    // `negated` instead of 0.
    if (role.form == OF_FLAG) {
        bool flag;
        memcpy(&flag, at, sizeof flag);
        return flag ? 1 : 0;
    }
    // Whatever is not a flag is taken as an int32_t, so a name operand passed here would yield
    // part of its pointer.
    int32_t v;
    memcpy(&v, at, sizeof v);
    return v;
}
