// The in-memory ladder program: element kinds, the leaf record with its per-kind payloads,
// series and parallel circuits, and the program record with its settings and I/O list.
// Every record of a program, and every name its leaves hold, stands in one arena, zero-filled
// when made and released all together with the arena; nothing is released on its own. Each
// record's type says its size: a leaf is made with room for its kind's payload, whose names
// are texts of their own length beside it, and a circuit's items are a span made with it. A
// program belongs to one compilation; nothing here is global.
#pragma once

#include "base/memory.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

struct McuInfo;

constexpr int MAX_RUNGS = 99;
constexpr int MAX_SLOTS = 16;             // items of a circuit; the reader keeps at most 15
constexpr int MAX_IO = 512;
constexpr int MAX_NAME_LEN = 127;         // a name's characters; an I/O entry's field holds them
constexpr int MAX_COMMENT_LEN = 383;
constexpr int MAX_STRING_LEN = 255;       // formatted-string text
constexpr int MAX_LOOK_UP_TABLE_LEN = 61;
constexpr int MAX_PWL_POINTS = 31;
constexpr int PAYLOAD_SIZE = 384;

typedef char NameField[MAX_NAME_LEN + 1];

// A name a leaf holds: its text, of at most MAX_NAME_LEN characters, in the arena of the leaf
// (or any text that lasts as long as the leaf); "" for none, never null.
typedef const char *LeafName;

enum ElementKind : int32_t {
    EK_PLACEHOLDER = 1,        // no payload; refused by the compiler
    EK_SERIES = 2,             // SeriesCircuit
    EK_PARALLEL = 3,           // ParallelCircuit
    EK_COMMENT = 5,            // comment
    EK_CONTACTS = 16,          // contacts
    EK_COIL = 17,              // coil
    EK_TON = 18,               // timer
    EK_TOF = 19,               // timer
    EK_RTO = 20,               // timer
    EK_RES = 21,               // reset
    EK_OSR = 22,               // no payload
    EK_OSF = 23,               // no payload
    EK_MOVE = 24,              // move
    EK_ADD = 25,               // math
    EK_SUB = 26,               // math
    EK_MUL = 27,               // math
    EK_DIV = 28,               // math
    EK_EQU = 29,               // cmp
    EK_NEQ = 30,               // cmp
    EK_GRT = 31,               // cmp
    EK_GEQ = 32,               // cmp
    EK_LES = 33,               // cmp
    EK_LEQ = 34,               // cmp
    EK_CTU = 35,               // counter
    EK_CTD = 36,               // counter
    EK_CTC = 37,               // counter
    EK_SHORT = 38,             // no payload
    EK_OPEN = 39,              // no payload
    EK_READ_ADC = 40,          // readAdc
    EK_SET_PWM = 41,           // setPwm
    EK_UART_RECV = 42,         // uart
    EK_UART_SEND = 43,         // uart
    EK_MASTER_RELAY = 44,      // no payload
    EK_SHIFT_REGISTER = 45,    // shiftRegister
    EK_LOOK_UP_TABLE = 46,     // lookUpTable
    EK_FORMATTED_STRING = 47,  // formattedString
    EK_PERSIST = 48,           // persist
    EK_PIECEWISE_LINEAR = 49,  // piecewiseLinear
};

// Whether a code names a leaf kind (everything listed above but the two circuits).
bool IsLeafKind(int32_t kind);

// Each kind's payload, the member of the leaf's union that a leaf of the kind is made with.
struct ContactsData {
    bool negated;    // normally closed
    LeafName name;  // the bit examined
};
struct CoilData {
    bool negated;
    bool setOnly;    // only ever sets the bit
    bool resetOnly;  // only ever clears the bit
    LeafName name;  // the bit driven
};
struct TimerData {
    int32_t delay;   // microseconds
    LeafName name;
};
struct ResetData {
    LeafName name;  // the timer or counter reset
};
struct CounterData {
    int32_t max;     // the counter's limit
    LeafName name;
};
struct MoveData {
    LeafName src;   // variable or literal
    LeafName dest;
};
struct MathData {
    LeafName op1;
    LeafName op2;
    LeafName dest;
};
struct CmpData {
    LeafName op1;
    LeafName op2;
};
struct ReadAdcData {
    LeafName name;  // receives the reading
};
struct SetPwmData {
    int32_t pwmParam;  // carried as decimal text into the operation
    LeafName name;    // sets the output
};
struct UartData {
    LeafName name;  // received into or sent from
};
struct ShiftRegisterData {
    int32_t stages;
    LeafName name;  // base name of the stages
};
struct LookUpTableData {
    LeafName dest;
    LeafName index;
    int32_t count;
    bool flag;       // read from the file, not used by the compiler
    int16_t vals[MAX_LOOK_UP_TABLE_LEN];
};
struct PiecewiseLinearData {
    LeafName dest;
    LeafName index;
    int32_t count;   // points
    int16_t vals[2 * MAX_PWL_POINTS];  // x0, y0, x1, y1, ...
};
struct FormattedStringData {
    LeafName var;                    // empty: no variable interpolated
    char string[MAX_STRING_LEN + 1];  // escape sequences still unexpanded
};
struct PersistData {
    LeafName var;
};
struct CommentData {
    char text[MAX_COMMENT_LEN + 1];
};

// A leaf: its kind's member of the union, and room for no other (NewLeaf), so a leaf is never
// copied whole (CopyPayload copies the kind's member) and only its kind's member is used.
struct LeafElement {
    LeafElement() = default;
    LeafElement(const LeafElement &) = delete;
    LeafElement &operator=(const LeafElement &) = delete;
    union {
        ContactsData contacts;
        CoilData coil;
        TimerData timer;
        ResetData reset;
        CounterData counter;
        MoveData move;
        MathData math;
        CmpData cmp;
        ReadAdcData readAdc;
        SetPwmData setPwm;
        UartData uart;
        ShiftRegisterData shiftRegister;
        LookUpTableData lookUpTable;
        PiecewiseLinearData piecewiseLinear;
        FormattedStringData formattedString;
        PersistData persist;
        CommentData comment;
        char raw[PAYLOAD_SIZE];
    } d;
};
static_assert(sizeof(LeafElement::d) == PAYLOAD_SIZE, "payload is 384 bytes");
static_assert(offsetof(LeafElement, d) == 0, "a leaf is its payload");

struct CircuitSlot {
    ElementKind kind;
    void *element;  // SeriesCircuit, ParallelCircuit or LeafElement, by kind
};

// Series and parallel circuits have one layout and differ only in how their items combine:
// in series each item passes its power on to the next, in parallel the branches are ORed.
// The items are made with the circuit (NewCircuit) and never change in number.
struct Circuit {
    RecordSpan<CircuitSlot> slots;  // the items, in order
};
using SeriesCircuit = Circuit;
using ParallelCircuit = Circuit;

enum IoType : int32_t {
    IOT_DIGITAL_IN = 1,
    IOT_DIGITAL_OUT = 2,
    IOT_ADC_IN = 3,
    IOT_UART_TX = 4,
    IOT_UART_RX = 5,
    IOT_PWM_OUT = 6,
    IOT_INTERNAL_RELAY = 7,
    IOT_TON = 8,
    IOT_TOF = 9,
    IOT_RTO = 10,
    IOT_COUNTER = 11,
    IOT_GENERAL = 12,
};

struct IoEntry {
    NameField name;
    IoType type;
    int32_t pin;  // package pin, 0 when none
};

struct IoList {
    IoEntry entries[MAX_IO];
    int32_t count;
};

// A program's rungs and every record under them, and their leaves' names, stand in one arena,
// which the compilation holds (Compilation::records) and releases all together.
struct LadderProgram {
    IoList io;
    const McuInfo *mcu;                  // selected target, or null
    int32_t cycleTime;                   // microseconds
    int32_t mcuClock;                    // Hz; read from the file, not used further
    int32_t baudRate;                    // read from the file, not used further
    SeriesCircuit *rungs[MAX_RUNGS];
    int32_t numRungs;
};

// The payload bytes a leaf kind uses: its own member of the payload union (0 for the kinds
// without a payload). An unknown kind is an internal error.
size_t PayloadSize(int32_t kind);
// A leaf of the kind in the arena, with room for the kind's payload only: zero-filled, every
// name "". A program of many elements would otherwise carry the largest payload in every one.
LeafElement *NewLeaf(RecordArena &arena, int32_t kind);
// A leaf of the kind as NewLeaf makes it, but each name operand i of the kind's row holding a
// copy of texts[i] (the others are not read), the texts standing just after the leaf: one piece
// of the arena for the leaf and its names, as the reader makes one for every element.
LeafElement *NewLeafNamed(RecordArena &arena, int32_t kind, const std::string_view *texts);
// A name's text copied into the arena, for a leaf to hold; longer than MAX_NAME_LEN characters
// is an internal error (the reader refuses such names).
LeafName NewName(RecordArena &arena, std::string_view text);
// The kind's member of `from` copied into `to`, a leaf with room for every kind's: the way a
// tool copies a leaf to change the copy.
void CopyPayload(LeafElement &to, const LeafElement &from, int32_t kind);
// A circuit in the arena holding a copy of the count items; more than MAX_SLOTS is an
// internal error.
Circuit *NewCircuit(RecordArena &arena, const CircuitSlot *items, int32_t count);
// Makes the program the one-rung program holding one placeholder, in the arena, with the
// settings' defaults. The records of its earlier rungs stay in theirs.
void NewProgram(LadderProgram &prog, RecordArena &records);
// Forgets every rung and restores the settings' defaults. The rungs' records stay in the arena
// they were made in, to be released with it.
void ClearProgram(LadderProgram &prog);
bool ContainsWhich(int32_t kind, const void *record, int32_t which1, int32_t which2,
                   int32_t which3);
bool UartFunctionUsed(const LadderProgram &prog);
bool PwmFunctionUsed(const LadderProgram &prog);

// Both answers above from one walk of the program.
struct PeripheralUse {
    bool uart;  // a UART_RECV, UART_SEND or FORMATTED_STRING element
    bool pwm;   // a SET_PWM element
};
PeripheralUse PeripheralsUsed(const LadderProgram &prog);
// The peripherals one element of the kind uses.
PeripheralUse PeripheralsOfKind(int32_t kind);
