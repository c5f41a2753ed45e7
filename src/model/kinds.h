// One row per element kind: its keyword, how its line is matched, and for each operand where
// it is stored, what it is (a name, a constant, a flag, a number), whether the element reads
// or writes it, as a bit or an integer, and how it enters the I/O list; then the kind's
// family, the peripheral it uses, the values its line holds past the operands, its payload's
// size, and its title in a drawing. The reader, the records, the I/O list and
// the tools read these rows; only the intermediate-code sequence of a kind is code.
#pragma once

#include "model/circuit.h"

#include <cstdint>

// How an operand is written on the element's line.
enum OperandForm : uint8_t {
    OF_NONE,           // no operand in this position
    OF_NAME,           // a word: a variable's name
    OF_NAME_OR_CONST,  // a word: a variable's name, or a constant (decimal or 'c')
    OF_FLAG,           // a number whose low eight bits give a one-byte flag
    OF_INT,            // a number kept in 32 bits
    OF_COUNT,          // a number that only tells the reader how many codes follow
};

// What the element does with the variable an operand names.
enum OperandUse : uint8_t { OU_NONE, OU_READ, OU_WRITE, OU_READ_WRITE };

// The kind of variable an operand names.
enum OperandValue : uint8_t { OV_NONE, OV_BIT, OV_INT };

// How an operand's name enters the I/O list.
enum IoRule : uint8_t {
    IOR_NONE,      // it does not
    IOR_TYPED,     // with the operand's ioType
    IOR_CONTACT,   // X an input, Y an output, R a relay; any other first letter is refused
    IOR_COIL,      // R a relay, any other first letter an output
    IOR_IF_NAMED,  // with the operand's ioType, unless the name is empty
    IOR_STAGES,    // name0 ... name(n-1) as general variables, n the next operand
};

struct OperandRole {
    OperandForm form;
    uint16_t offset;    // of the field in the leaf's payload
    OperandUse use;
    OperandValue value;
    IoRule ioRule;
    IoType ioType;      // for IOR_TYPED and IOR_IF_NAMED
    const char *what;   // the operand's name in the kind's synopsis
};

constexpr int MAX_OPERANDS = 4;
// Kind numbers are below this (they run from 1 to EK_PIECEWISE_LINEAR), so a table indexed
// by kind number covers them all.
constexpr int32_t KIND_NUMBERS = 64;
static_assert(EK_PIECEWISE_LINEAR < KIND_NUMBERS, "every kind number has its index");

// What a kind does, for the tools that treat kinds alike.
enum KindFamily : uint8_t {
    KF_MARK,        // a placeholder or a comment: no power flow of its own
    KF_BIT,         // contacts and coils
    KF_FLOW,        // SHORT, OPEN, the master relay, the one-shots
    KF_TIMER,       // TON, TOF, RTO: a delay in microseconds
    KF_COUNTER,     // CTU, CTD, CTC: a limit
    KF_RESET,       // RES
    KF_MOVE,        // MOVE
    KF_ARITHMETIC,  // ADD, SUB, MUL, DIV
    KF_COMPARISON,  // EQU, NEQ, GRT, GEQ, LES, LEQ
    KF_SHIFT,       // the shift register
    KF_TABLE,       // the look-up and piecewise linear tables
    KF_PERIPHERAL,  // analog input, PWM, UART, EEPROM, the formatted string
};

// The peripheral an element of the kind uses.
enum PeripheralKind : uint8_t { PK_NONE, PK_UART, PK_PWM, PK_ADC, PK_EEPROM };

// The numbers a kind's line holds past its operands.
enum ValuesForm : uint8_t {
    VF_NONE,
    VF_TABLE,   // v0 v1 ...: a look-up table's values
    VF_POINTS,  // x0 y0 x1 y1 ...: a piecewise linear table's points
    VF_CODES,   // c1 c2 ...: a formatted string's character codes
};

struct ElementKindInfo {
    ElementKind kind;
    const char *keyword;
    bool beginsWith;  // matches any line that starts with the keyword; no operands
    OperandRole operands[MAX_OPERANDS];  // in line order, unused ones OF_NONE
    const char *takes;  // what the operands are, for usage texts: "a name and a delay ..."
    KindFamily family;
    PeripheralKind peripheral;
    ValuesForm values;
    uint16_t payloadSize;    // bytes of its own member of the payload union; 0 for none
    const char *title;       // in a drawing: a box's title, or a wire's or mark's label
};

// Every leaf kind, in the order the reader tries the keywords.
extern const ElementKindInfo ElementKinds[];
extern const int NumElementKinds;

// The rows by kind number (null where no leaf kind has the number), made when the program is
// compiled.
struct KindIndex {
    const ElementKindInfo *rows[KIND_NUMBERS];
};
extern const KindIndex KindRows;

// The row of a leaf kind; null for the circuits and codes that name no kind. Looked up by the
// kind's number, as the reader, the records and the I/O list ask for every element.
inline const ElementKindInfo *KindInfo(int32_t kind) {
    return kind >= 0 && kind < KIND_NUMBERS ? KindRows.rows[kind] : nullptr;
}
// The synopsis of the values a kind's line holds past its operands, " v0 v1 ...", or "".
const char *ValuesSynopsis(ValuesForm values);
// The number of operands the row gives (the leading ones that are not OF_NONE).
int OperandCount(const ElementKindInfo &info);
// The operand's text in a leaf (OF_NAME and OF_NAME_OR_CONST only).
const char *OperandText(const LeafElement &leaf, const OperandRole &role);
// Makes the leaf's operand hold the text, which must last as long as the leaf (OF_NAME and
// OF_NAME_OR_CONST only).
void SetOperandText(LeafElement &leaf, const OperandRole &role, LeafName text);
// The operand's number (OF_INT: the 32-bit field; OF_FLAG: 0 or 1).
int32_t OperandNumber(const LeafElement &leaf, const OperandRole &role);
