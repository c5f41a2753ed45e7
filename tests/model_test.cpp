// The ladder program model: defaults, release, and the search for element kinds.
#include "base/memory.h"
#include "compilation/compilation.h"
#include "ladder_builder.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

TEST(Model, NewProgramLeavesOneRungWithOnePlaceholderAndDefaults) {
    Compilation c;
    SetRungs(c, {Block({Contact("Xa"), Coil("Yb")}), Block({Parallel({Contact("Xc"), Contact("Xd")})})});
    LadderProgram &prog = c.prog;
    prog.io.count = 3;
    prog.cycleTime = 1;
    NewProgram(prog);
    ASSERT_EQ(1, prog.numRungs);
    ASSERT_EQ(1, prog.rungs[0]->count);
    EXPECT_EQ(EK_PLACEHOLDER, prog.rungs[0]->slots[0].kind);
    EXPECT_EQ(10000, prog.cycleTime);
    EXPECT_EQ(4000000, prog.mcuClock);
    EXPECT_EQ(2400, prog.baudRate);
    EXPECT_EQ(nullptr, prog.mcu);
    EXPECT_EQ(0, prog.io.count);
}

TEST(Model, FreshRecordsReadAllZero) {
    LeafElement *leaf = AllocLeaf();
    EXPECT_FALSE(leaf->powered);
    for (char byte : leaf->d.raw) EXPECT_EQ(0, byte);
    CheckFree(leaf);
    Circuit *c = AllocSubcktParallel();
    EXPECT_EQ(0, c->count);
    FreeCircuit(EK_PARALLEL, c);  // an empty circuit touches no slot
}

// A leaf of one kind has room for exactly that kind's payload: every operand field the kind's
// row names lies inside it, and all of it reads zero.
TEST(Model, LeafOfAKindHoldsEveryFieldOfItsRow) {
    for (int k = 0; k < NumElementKinds; k++) {
        const ElementKindInfo &info = ElementKinds[k];
        SCOPED_TRACE(info.keyword);
        size_t size = PayloadSize(info.kind);
        EXPECT_LE(size, size_t(PAYLOAD_SIZE));
        for (int i = 0; i < OperandCount(info); i++) {
            const OperandRole &role = info.operands[i];
            size_t width = role.form == OF_NAME || role.form == OF_NAME_OR_CONST ? sizeof(NameField)
                           : role.form == OF_INT                               ? sizeof(int32_t)
                           : role.form == OF_FLAG                              ? sizeof(bool)
                                                                               : 0;
            EXPECT_LE(role.offset + width, size) << "operand " << role.what;
        }
        LeafElement *leaf = AllocLeafOfKind(info.kind);
        EXPECT_FALSE(leaf->powered);
        for (size_t i = 0; i < size; i++) EXPECT_EQ(0, leaf->d.raw[i]);
        FreeCircuit(info.kind, leaf);
    }
    // A copy is a whole leaf: the kind's payload, then zero.
    LeafElement *contacts = AllocLeafOfKind(EK_CONTACTS);
    memcpy(contacts->d.contacts.name, "Xstart", 7);
    contacts->d.contacts.negated = true;
    LeafElement copy = CopyOfLeaf(*contacts, EK_CONTACTS);
    EXPECT_STREQ("Xstart", copy.d.contacts.name);
    EXPECT_TRUE(copy.d.contacts.negated);
    for (size_t i = sizeof(ContactsData); i < sizeof copy.d.raw; i++) EXPECT_EQ(0, copy.d.raw[i]);
    FreeCircuit(EK_CONTACTS, contacts);
    EXPECT_EQ(sizeof(ContactsData), PayloadSize(EK_CONTACTS));
    EXPECT_EQ(sizeof(LookUpTableData), PayloadSize(EK_LOOK_UP_TABLE));
    EXPECT_EQ(0u, PayloadSize(EK_OSR));
    EXPECT_INTERNAL_ERROR(PayloadSize(EK_SERIES), -1, "circuit");
    EXPECT_INTERNAL_ERROR(PayloadSize(4), -1, "circuit");
}

// A leaf made for its last name ends with that name's text: the kind's numbers and flags come
// before it, the name reads back whole, and a copy of the leaf is whole again, the rest zero.
// A kind whose payload does not end with a name gets all of it.
TEST(Model, LeafForANameEndsWithItsText) {
    for (int k = 0; k < NumElementKinds; k++) {
        const ElementKindInfo &info = ElementKinds[k];
        SCOPED_TRACE(info.keyword);
        int32_t last = LastNameOffset(info.kind);
        if (last < 0) continue;
        EXPECT_EQ(PayloadSize(info.kind), size_t(last) + sizeof(NameField));
        for (int i = 0; i < OperandCount(info); i++)
            EXPECT_LE(info.operands[i].offset, last) << "operand " << info.operands[i].what;
    }
    EXPECT_EQ(-1, LastNameOffset(EK_COMMENT));
    EXPECT_EQ(-1, LastNameOffset(EK_LOOK_UP_TABLE));
    EXPECT_EQ(-1, LastNameOffset(EK_OSR));

    RecordArena arena;
    LeafElement *timer = ArenaLeafForName(arena, EK_TON, 4);
    timer->d.timer.delay = 250000;
    memcpy(timer->d.timer.name, "Tfan", 4);
    EXPECT_STREQ("Tfan", timer->d.timer.name);
    EXPECT_EQ(offsetof(TimerData, name) + 5, UsedPayloadSize(*timer, EK_TON));
    LeafElement copy = CopyOfLeaf(*timer, EK_TON);
    EXPECT_EQ(250000, copy.d.timer.delay);
    EXPECT_STREQ("Tfan", copy.d.timer.name);
    for (size_t i = offsetof(TimerData, name) + 4; i < sizeof copy.d.raw; i++) EXPECT_EQ(0, copy.d.raw[i]);
    FreeCircuit(EK_TON, timer);
    LeafElement *table = ArenaLeafForName(arena, EK_LOOK_UP_TABLE, 0);
    EXPECT_EQ(sizeof(LookUpTableData), UsedPayloadSize(*table, EK_LOOK_UP_TABLE));
    FreeCircuit(EK_LOOK_UP_TABLE, table);
    EXPECT_INTERNAL_ERROR(ArenaLeafForName(arena, EK_CONTACTS, MAX_NAME_LEN + 1), -1, "circuit");
}

// A circuit made for its items holds copies of them, in order, and releases them with itself;
// more items than any circuit has room for is an internal error.
TEST(Model, CircuitOfItsItemsHoldsThemInOrder) {
    RecordArena arena;
    CircuitSlot items[2] = {Contact("Xa"), Coil("Yb")};
    Circuit *c = ArenaCircuitOf(arena, items, 2);
    ASSERT_EQ(2, c->count);
    EXPECT_EQ(EK_CONTACTS, c->slots[0].kind);
    EXPECT_EQ(items[0].element, c->slots[0].element);
    EXPECT_EQ(EK_COIL, c->slots[1].kind);
    EXPECT_EQ(items[1].element, c->slots[1].element);
    EXPECT_TRUE(ContainsWhich(EK_PARALLEL, c, EK_COIL, -1, -1));
    FreeCircuit(EK_PARALLEL, c);
    Circuit *empty = ArenaCircuitOf(arena, nullptr, 0);
    EXPECT_EQ(0, empty->count);
    FreeCircuit(EK_SERIES, empty);
    EXPECT_INTERNAL_ERROR(ArenaCircuitOf(arena, items, MAX_SLOTS + 1), -1, "circuit");
}

// An arena's pieces are zero, aligned and apart, in its first blocks and in the large ones
// after them; an arena circuit releases the heap records it holds, and its own room stays
// the arena's (the sanitizers would report a double release or a leak).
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
    CircuitSlot items[2] = {Contact("Xa"), {EK_OSR, ArenaLeafForName(arena, EK_OSR, 0)}};
    Circuit *c = ArenaCircuitOf(arena, items, 2);
    EXPECT_TRUE(c->inArena);
    FreeCircuit(EK_SERIES, c);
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
    FreeCircuit(rung.kind, rung.element);
    FreeCircuit(leaf.kind, leaf.element);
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
        CircuitSlot pwm = Leaf(EK_SET_PWM), uart = Leaf(EK_UART_SEND);
        SetRungs(c, {Block({Contact("Xa")}), Block({Parallel({Series({pwmFirst ? pwm : uart})})}),
                     Block({Contact("Xb"), pwmFirst ? uart : pwm})});
        PeripheralUse use = PeripheralsUsed(c.prog);
        EXPECT_TRUE(use.uart);
        EXPECT_TRUE(use.pwm);
    }
}

TEST(Model, FreeingAnUnknownKindIsAnInternalError) {
    EXPECT_INTERNAL_ERROR(FreeCircuit(4, nullptr), IL_RECORD_KIND, "circuit");
}

// Each row's facts agree with one another: the name that ends a payload is one of the row's
// name operands, and the last field; a kind with a peripheral is of the peripheral family;
// values past the operands belong to the tables and the formatted string; every leaf kind is
// found by its number, and nothing else is.
TEST(Model, KindRowsAgreeWithThemselves) {
    for (int k = 0; k < NumElementKinds; k++) {
        const ElementKindInfo &info = ElementKinds[k];
        SCOPED_TRACE(info.keyword);
        EXPECT_EQ(&info, KindInfo(info.kind));
        EXPECT_TRUE(IsLeafKind(info.kind));
        ASSERT_NE(nullptr, info.title);
        bool endsWithName = false;
        for (int i = 0; i < OperandCount(info); i++) {
            const OperandRole &role = info.operands[i];
            bool name = role.form == OF_NAME || role.form == OF_NAME_OR_CONST;
            if (name && role.offset == info.lastNameOffset) endsWithName = true;
            if (info.lastNameOffset >= 0) {
                EXPECT_LE(role.offset, info.lastNameOffset);
            }
        }
        EXPECT_EQ(info.lastNameOffset >= 0, endsWithName);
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
