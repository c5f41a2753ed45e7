// The ladder program model: defaults, the records and their sizes, and the search for element
// kinds.
#include "base/memory.h"
#include "compilation/compilation.h"
#include "ladder_builder.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

TEST(Model, NewProgramLeavesOneRungWithOnePlaceholderAndDefaults) {
    Compilation c;
    SetRungs(c, {Block({Contact("Xa"), Coil("Yb")}), Block({Parallel({Contact("Xc"), Contact("Xd")})})});
    LadderProgram &prog = c.prog;
    prog.io.count = 3;
    prog.cycleTime = 1;
    NewProgram(prog, c.records);
    ASSERT_EQ(1, prog.numRungs);
    ASSERT_EQ(1, prog.rungs[0]->slots.size());
    EXPECT_EQ(EK_PLACEHOLDER, prog.rungs[0]->slots[0].kind);
    EXPECT_EQ(10000, prog.cycleTime);
    EXPECT_EQ(4000000, prog.mcuClock);
    EXPECT_EQ(2400, prog.baudRate);
    EXPECT_EQ(nullptr, prog.mcu);
    EXPECT_EQ(0, prog.io.count);
    ClearProgram(prog);
    EXPECT_EQ(0, prog.numRungs);
}

// What the types say about the records' size: a leaf is never copied whole (the kind's member
// is, by CopyPayload), a leaf's name is its text, and a circuit's items are a span of fixed size.
static_assert(!std::is_copy_constructible<LeafElement>::value && !std::is_copy_assignable<LeafElement>::value,
              "a leaf has room for its kind's payload only: no copy of it may read past that");
static_assert(std::is_same<decltype(ContactsData::name), LeafName>::value, "a name is its text");
static_assert(sizeof(Circuit) == sizeof(RecordSpan<CircuitSlot>), "a circuit is the span of its items");

// A leaf of one kind has room for exactly that kind's payload: every operand field the kind's
// row names lies inside it; its numbers and flags read zero and its names "". A copy of the
// kind's payload into a whole leaf holds the leaf's fields, the rest zero.
TEST(Model, LeafOfAKindHoldsEveryFieldOfItsRow) {
    RecordArena arena;
    for (int k = 0; k < NumElementKinds; k++) {
        const ElementKindInfo &info = ElementKinds[k];
        SCOPED_TRACE(info.keyword);
        size_t size = PayloadSize(info.kind);
        EXPECT_LE(size, size_t(PAYLOAD_SIZE));
        LeafElement *leaf = NewLeaf(arena, info.kind);
        for (int i = 0; i < OperandCount(info); i++) {
            const OperandRole &role = info.operands[i];
            bool name = role.form == OF_NAME || role.form == OF_NAME_OR_CONST;
            size_t width = name                   ? sizeof(LeafName)
                           : role.form == OF_INT  ? sizeof(int32_t)
                           : role.form == OF_FLAG ? sizeof(bool)
                                                  : 0;
            EXPECT_LE(role.offset + width, size) << "operand " << role.what;
            if (name) {
                EXPECT_STREQ("", OperandText(*leaf, role)) << "operand " << role.what;
            } else if (role.form != OF_COUNT) {
                EXPECT_EQ(0, OperandNumber(*leaf, role)) << "operand " << role.what;
            }
        }
    }
    LeafElement *contacts = NewLeaf(arena, EK_CONTACTS);
    contacts->d.contacts.name = NewName(arena, "Xstart");
    contacts->d.contacts.negated = true;
    LeafElement copy = {};
    memset(copy.d.raw, 0x5A, sizeof copy.d.raw);
    CopyPayload(copy, *contacts, EK_CONTACTS);
    EXPECT_EQ(contacts->d.contacts.name, copy.d.contacts.name);  // the same text, in the arena
    EXPECT_TRUE(copy.d.contacts.negated);
    for (size_t i = sizeof(ContactsData); i < sizeof copy.d.raw; i++) ASSERT_EQ(0x5A, copy.d.raw[i]);
    EXPECT_EQ(sizeof(ContactsData), PayloadSize(EK_CONTACTS));
    EXPECT_EQ(sizeof(LookUpTableData), PayloadSize(EK_LOOK_UP_TABLE));
    EXPECT_EQ(0u, PayloadSize(EK_OSR));
    EXPECT_INTERNAL_ERROR(PayloadSize(EK_SERIES), -1, "circuit");
    EXPECT_INTERNAL_ERROR(PayloadSize(4), -1, "circuit");
    EXPECT_INTERNAL_ERROR(NewLeaf(arena, EK_PARALLEL), -1, "circuit");
    EXPECT_INTERNAL_ERROR(NewLeaf(arena, 4), -1, "circuit");
}

// A name is a copy of its text, of its own length and no more, in the arena; the longest a
// field of the I/O list takes is the limit, and one longer is an internal error (the reader
// refuses such a name first). A leaf made without a payload still stands apart from the next.
TEST(Model, NamesAreTheirTextsInTheArena) {
    RecordArena arena;
    std::string text = "Tfan";
    LeafName name = NewName(arena, text);
    text[0] = 'X';
    EXPECT_STREQ("Tfan", name);
    LeafName empty = NewName(arena, "");
    EXPECT_STREQ("", empty);
    EXPECT_NE(name, empty);
    std::string longest(MAX_NAME_LEN, 'n');
    EXPECT_EQ(longest, NewName(arena, longest));
    EXPECT_INTERNAL_ERROR(NewName(arena, longest + "n"), -1, "circuit");
    LeafElement *a = NewLeaf(arena, EK_OSR), *b = NewLeaf(arena, EK_OSR);
    EXPECT_NE(a, b);
}

// A leaf made with its names holds each name operand's text, by the row's operands, in one
// piece with the leaf (its texts after its payload), and the next record stands after them.
TEST(Model, LeafMadeWithItsNamesHoldsThemAfterItsPayload) {
    RecordArena arena;
    const std::string_view texts[MAX_OPERANDS] = {"dest", "a", std::string_view(), "unread"};
    LeafElement *math = NewLeafNamed(arena, EK_ADD, texts);  // dest, a, b: b is ""
    EXPECT_STREQ("dest", math->d.math.dest);
    EXPECT_STREQ("a", math->d.math.op1);
    EXPECT_STREQ("", math->d.math.op2);
    const char *room = reinterpret_cast<const char *>(math);
    for (LeafName name : {math->d.math.dest, math->d.math.op1, math->d.math.op2}) {
        EXPECT_GE(name, room + sizeof(MathData));
        EXPECT_LT(name, room + sizeof(MathData) + 16);
    }
    LeafElement *next = NewLeaf(arena, EK_OSR);
    EXPECT_GT(reinterpret_cast<const char *>(next), math->d.math.op2);
    const std::string_view timer[MAX_OPERANDS] = {"Tfan"};
    LeafElement *ton = NewLeafNamed(arena, EK_TON, timer);
    EXPECT_STREQ("Tfan", ton->d.timer.name);
    EXPECT_EQ(0, ton->d.timer.delay);
    std::string longer(MAX_NAME_LEN + 1, 'n');
    const std::string_view tooLong[MAX_OPERANDS] = {longer};
    EXPECT_INTERNAL_ERROR(NewLeafNamed(arena, EK_TON, tooLong), -1, "circuit");
}

// A circuit made for its items holds copies of them, in order, and room for no more; more items
// than a circuit may have is an internal error.
TEST(Model, CircuitOfItsItemsHoldsThemInOrder) {
    RecordArena arena;
    CircuitSlot items[2] = {Contact("Xa"), Coil("Yb")};
    Circuit *c = NewCircuit(arena, items, 2);
    items[0] = {EK_OSR, nullptr};  // the circuit keeps its own copy
    ASSERT_EQ(2, c->slots.size());
    EXPECT_EQ(EK_CONTACTS, c->slots[0].kind);
    EXPECT_STREQ("Xa", LeafOf(c->slots[0])->d.contacts.name);
    EXPECT_EQ(EK_COIL, c->slots[1].kind);
    EXPECT_EQ(items[1].element, c->slots[1].element);
    int walked = 0;
    for (const CircuitSlot &slot : c->slots) walked += slot.kind == EK_COIL || slot.kind == EK_CONTACTS;
    EXPECT_EQ(2, walked);
    EXPECT_TRUE(ContainsWhich(EK_PARALLEL, c, EK_COIL, -1, -1));
    Circuit *empty = NewCircuit(arena, nullptr, 0);
    EXPECT_TRUE(empty->slots.empty());
    EXPECT_NE(static_cast<void *>(c), static_cast<void *>(empty));
    std::vector<CircuitSlot> many(MAX_SLOTS + 1, items[1]);
    EXPECT_EQ(MAX_SLOTS, NewCircuit(arena, many.data(), MAX_SLOTS)->slots.size());
    EXPECT_INTERNAL_ERROR(NewCircuit(arena, many.data(), MAX_SLOTS + 1), -1, "circuit");
    EXPECT_INTERNAL_ERROR(NewCircuit(arena, items, -1), -1, "circuit");
}

// An arena's pieces are zero, aligned and apart, in its first blocks and in the large ones
// after them, and are all released together.
TEST(Model, ArenaPiecesAreZeroAlignedAndApart) {
    RecordArena arena;
    std::vector<std::pair<unsigned char *, size_t>> pieces;
    size_t total = 0;
    for (size_t i = 0; total < ARENA_SMALL_BLOCKS * ARENA_BLOCK + 2 * ARENA_LARGE_BLOCK; i++) {
        size_t size = i % 97 == 0 ? ARENA_BLOCK : 1 + (i * 37) % 300;
        auto *piece = static_cast<unsigned char *>(ArenaAlloc(arena, size));
        ASSERT_EQ(0u, reinterpret_cast<uintptr_t>(piece) % ARENA_ALIGN);
        for (size_t b = 0; b < size; b++) ASSERT_EQ(0, piece[b]);
        memset(piece, int(i % 251) + 1, size);
        pieces.push_back({piece, size});
        total += size;
    }
    EXPECT_LT(size_t(ARENA_SMALL_BLOCKS), arena.blocks.size());
    for (size_t i = 0; i < pieces.size(); i++)
        for (size_t b = 0; b < pieces[i].second; b++) ASSERT_EQ(int(i % 251) + 1, pieces[i].first[b]);
    ClearArena(arena);
    EXPECT_TRUE(arena.blocks.empty());
}

TEST(Model, ContainsWhichSearchesLeavesAtAnyDepthButNeverCircuitKinds) {
    CircuitSlot rung = Series({Contact("Xa"), Parallel({Coil("Yb"), Series({Leaf(EK_SET_PWM)})})});
    EXPECT_TRUE(ContainsWhich(rung.kind, rung.element, EK_SET_PWM, -1, -1));
    EXPECT_TRUE(ContainsWhich(rung.kind, rung.element, -1, EK_COIL, -1));
    EXPECT_FALSE(ContainsWhich(rung.kind, rung.element, EK_PARALLEL, EK_SERIES, -1));
    EXPECT_FALSE(ContainsWhich(rung.kind, rung.element, EK_OSR, -1, -1));
    CircuitSlot leaf = Leaf(EK_OSF);
    EXPECT_TRUE(ContainsWhich(leaf.kind, leaf.element, EK_OSF, -1, -1));
    EXPECT_FALSE(ContainsWhich(leaf.kind, leaf.element, -1, -1, -1));
}

TEST(Model, PeripheralUseIsFoundInAnyRung) {
    struct Case {
        ElementKind kind;
        bool uart, pwm;
    };
    const Case cases[] = {
        {EK_UART_RECV, true, false}, {EK_UART_SEND, true, false},
        {EK_FORMATTED_STRING, true, false}, {EK_SET_PWM, false, true},
        {EK_READ_ADC, false, false}, {EK_PERSIST, false, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.kind);
        Compilation c;
        SetRungs(c, {Block({Contact("Xa")}), Block({Parallel({Series({Leaf(k.kind)})})})});
        EXPECT_EQ(k.uart, UartFunctionUsed(c.prog));
        EXPECT_EQ(k.pwm, PwmFunctionUsed(c.prog));
        EXPECT_EQ(k.uart, PeripheralsUsed(c.prog).uart);
        EXPECT_EQ(k.pwm, PeripheralsUsed(c.prog).pwm);
    }
    // Both in one program, in either order: the walk stops only once it has seen both.
    for (bool pwmFirst : {true, false}) {
        Compilation c;
        // Both leaves are made once and each goes into exactly one rung, whichever order is
        // chosen, so neither ends up with two owners.
        CircuitSlot pwm = Leaf(EK_SET_PWM), uart = Leaf(EK_UART_SEND);
        SetRungs(c, {Block({Contact("Xa")}), Block({Parallel({Series({pwmFirst ? pwm : uart})})}),
                     Block({Contact("Xb"), pwmFirst ? uart : pwm})});
        PeripheralUse use = PeripheralsUsed(c.prog);
        EXPECT_TRUE(use.uart);
        EXPECT_TRUE(use.pwm);
    }
}

// Each row's facts agree with one another: a kind with a peripheral is of the peripheral family;
// values past the operands belong to the tables and the formatted string; every leaf kind is
// found by its number, and nothing else is.
TEST(Model, KindRowsAgreeWithThemselves) {
    for (int k = 0; k < NumElementKinds; k++) {
        const ElementKindInfo &info = ElementKinds[k];
        SCOPED_TRACE(info.keyword);
        EXPECT_EQ(&info, KindInfo(info.kind));
        EXPECT_TRUE(IsLeafKind(info.kind));
        ASSERT_NE(nullptr, info.title);
        EXPECT_EQ(info.peripheral != PK_NONE, info.family == KF_PERIPHERAL);
        EXPECT_EQ(info.values != VF_NONE,
                  info.family == KF_TABLE || info.kind == EK_FORMATTED_STRING);
        EXPECT_EQ(info.payloadSize == 0, info.beginsWith && info.kind != EK_COMMENT);
    }
    for (int32_t kind : {0, 4, int32_t(EK_SERIES), int32_t(EK_PARALLEL), 50, KIND_NUMBERS, -1, INT32_MAX}) {
        EXPECT_EQ(nullptr, KindInfo(kind)) << kind;
        EXPECT_FALSE(IsLeafKind(kind)) << kind;
    }
}
