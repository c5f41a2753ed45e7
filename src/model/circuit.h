// The in-memory ladder program: element kinds, the leaf record with its per-kind payloads,
// series and parallel circuits, and the program record with its settings and I/O list.
// Records come zero-filled from CheckMalloc, or from the arena of the compilation that read
// them, and are released recursively. A program belongs to one compilation; nothing here is
// global.
#pragma once

#include <cstddef>
#include <cstdint>

struct McuInfo;
struct RecordArena;

constexpr int MAX_RUNGS = 99;
constexpr int MAX_SLOTS = 16;             // per circuit record; the reader fills at most 15
constexpr int MAX_IO = 512;
constexpr int MAX_NAME_LEN = 127;         // every name field is MAX_NAME_LEN + 1 bytes
constexpr int MAX_COMMENT_LEN = 383;
constexpr int MAX_STRING_LEN = 255;       // formatted-string text
constexpr int MAX_LOOK_UP_TABLE_LEN = 61;
constexpr int MAX_PWL_POINTS = 31;
constexpr int PAYLOAD_SIZE = 384;

typedef char NameField[MAX_NAME_LEN + 1];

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

// A kind whose payload ends with a name puts its numbers and flags first: a leaf the reader
// makes ends with that name's text (see ArenaLeafForName).
struct ContactsData {
    bool negated;    // normally closed
    NameField name;  // the bit examined
};
struct CoilData {
    bool negated;
    bool setOnly;    // only ever sets the bit
    bool resetOnly;  // only ever clears the bit
    NameField name;  // the bit driven
};
struct TimerData {
    int32_t delay;   // microseconds
    NameField name;
};
struct ResetData {
    NameField name;  // the timer or counter reset
};
struct CounterData {
    int32_t max;     // the counter's limit
    NameField name;
};
struct MoveData {
    NameField src;   // variable or literal
    NameField dest;
};
struct MathData {
    NameField op1;
    NameField op2;
    NameField dest;
};
struct CmpData {
    NameField op1;
    NameField op2;
};
struct ReadAdcData {
    NameField name;  // receives the reading
};
struct SetPwmData {
    int32_t pwmParam;  // carried as decimal text into the operation
    NameField name;    // sets the output
};
struct UartData {
    NameField name;  // received into or sent from
};
struct ShiftRegisterData {
    int32_t stages;
    NameField name;  // base name of the stages
};
struct LookUpTableData {
    NameField dest;
    NameField index;
    int32_t count;
    bool flag;       // read from the file, not used by the compiler
    int16_t vals[MAX_LOOK_UP_TABLE_LEN];
};
struct PiecewiseLinearData {
    NameField dest;
    NameField index;
    int32_t count;   // points
    int16_t vals[2 * MAX_PWL_POINTS];  // x0, y0, x1, y1, ...
};
struct FormattedStringData {
    NameField var;                    // empty: no variable interpolated
    char string[MAX_STRING_LEN + 1];  // escape sequences still unexpanded
};
struct PersistData {
    NameField var;
};
struct CommentData {
    char text[MAX_COMMENT_LEN + 1];
};

struct LeafElement {
    bool powered;  // referenced by the element's node-state operation; nothing reads it
    bool inArena;  // made in an arena: released with it, never on its own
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
static_assert(offsetof(LeafElement, d) == 4, "the flags stand where the payload's alignment leaves room");

struct CircuitSlot {
    ElementKind kind;
    void *element;  // SeriesCircuit, ParallelCircuit or LeafElement, by kind
};

// Series and parallel circuits have one layout and differ only in how their items combine:
// in series each item passes its power on to the next, in parallel the branches are ORed.
// A circuit from AllocSubckt... has room for MAX_SLOTS items; one the reader made
// (ArenaCircuitOf) has room for its items only, so nothing may add to it or copy it whole.
struct Circuit {
    int32_t count;  // slots in use, from index 0
    bool inArena;   // made in an arena: released with it, never on its own
    CircuitSlot slots[MAX_SLOTS];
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

struct LadderProgram {
    IoList io;
    const McuInfo *mcu;                  // selected target, or null
    int32_t cycleTime;                   // microseconds
    int32_t mcuClock;                    // Hz; read from the file, not used further
    int32_t baudRate;                    // read from the file, not used further
    SeriesCircuit *rungs[MAX_RUNGS];
    bool rungPowered[MAX_RUNGS];         // referenced by each rung's node-state operation
    int32_t numRungs;
};

LeafElement *AllocLeaf();
// The payload bytes a leaf kind uses: its own member of the payload union (0 for the kinds
// without a payload). An unknown kind is an internal error.
size_t PayloadSize(int32_t kind);
// A leaf with room for its kind's payload only, zero-filled. Most leaves hold one or two
// names, and a program of many elements would otherwise carry the largest payload in every
// one. Only the kind's own member may be used (the kind must never change), and such a leaf
// is never copied as a whole.
LeafElement *AllocLeafOfKind(int32_t kind);
// The offset of the name that ends a kind's payload, or -1 when the payload does not end with
// a name (the kinds without a payload, comments, tables and formatted strings).
int32_t LastNameOffset(int32_t kind);
// The payload bytes a leaf of that kind holds: up to the end of its last name's text, or the
// whole payload of its kind.
size_t UsedPayloadSize(const LeafElement &leaf, int32_t kind);
// A whole leaf holding a copy of a leaf of that kind, the rest of the payload zero: the way
// to copy a leaf that may have room for its kind's payload only.
LeafElement CopyOfLeaf(const LeafElement &leaf, int32_t kind);
SeriesCircuit *AllocSubcktSeries();
// The reader's records, made in an arena: a file's records all last as long as the
// compilation's program, and a big file has hundreds of thousands of them. FreeCircuit
// releases what they hold but leaves their own room to the arena.
// A leaf with room for its kind's payload up to the name that ends it, and for that name's
// text of nameLength characters and its terminating zero, zero-filled; a kind whose payload
// does not end with a name gets its whole payload. Most leaves hold a short name in a field
// of 128 bytes. Besides what AllocLeafOfKind asks, no name in it may be made longer.
LeafElement *ArenaLeafForName(RecordArena &arena, int32_t kind, size_t nameLength);
// A circuit holding a copy of count items and room for no more. A program of many elements
// has a few items in most blocks, and would otherwise carry room for sixteen in every one.
Circuit *ArenaCircuitOf(RecordArena &arena, const CircuitSlot *slots, int32_t count);
ParallelCircuit *AllocSubcktParallel();
SeriesCircuit *AllocEmptyRung();
// Releases the program and leaves it the one-rung program holding one placeholder.
void NewProgram(LadderProgram &prog);
// Releases a record and everything under it (an arena's records keep their room until the
// arena is cleared); an unknown kind is an internal error.
void FreeCircuit(int32_t kind, void *record);
// Releases every rung and restores the settings' defaults.
void FreeEntireProgram(LadderProgram &prog);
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
