// The rung compiler: the rung frame, series and parallel power flow, and the operation
// sequence of each basic element, checked against the sequences they must produce.
#include "compilation/compilation.h"
#include "intcode/intcode.h"
#include "rungs/rungs.h"
#include "intcode_view.h"
#include "ladder_builder.h"
#include "testutil.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// Builds small ladder programs in memory, compiles them with CompileRungs and compares the
// resulting operations, rendered as text by Compiled or ElementOps, with hand-written lists.
// Whole-program tests see the frame around each rung as well as its elements, while the table
// tests look at one element at a time. Expected lists are exact, so an added, dropped or reordered
// operation fails them. Most state lives in a Compilation local to the test; where a test compiles
// twice into the same one, it checks that the second program replaces the first.
TEST(Rungs, ContactAndCoilInSeries) {
    Compilation c;
    ASSERT_TRUE(CompileRungs(c, {Block({Contact("Xstart"), Coil("Ymotor")})}));
    // $mcr is set once for the program, and the rung then starts from a copy of it, so elements
    // change $rung_top without touching $mcr. The contact can only clear $rung_top, which is how
    // series elements combine as AND: with Xstart off, Ymotor receives 0.
    std::vector<std::string> expected = {
        "SET $mcr", "COMMENT", "COMMENT start rung 1", "COPY $rung_top $mcr", "STATE $rung_top",
        "COMMENT start series [", "IF_CLEAR Xstart", "CLEAR $rung_top", "END_IF",
        "STATE $rung_top", "COPY Ymotor $rung_top", "STATE $rung_top",
        "COMMENT ] finish series",
    };
    EXPECT_EQ(expected, Compiled(c));
    // Node states name the rung, then each leaf by its number in program order.
    EXPECT_EQ(RungNode(0), c.code.ops[4].node);
    // Indexes 9 and 11 are the STATE operations after the contact and after the coil in the list
    // above. An operation added before them shifts both indexes.
    EXPECT_EQ(0, c.code.ops[9].node);
    EXPECT_EQ(1, c.code.ops[11].node);
}

// Covers the elements that need only a kind or the Contact and Coil builders. Each list holds just
// the element's own operations, so a short, which leaves the power as it is, has an empty one.
TEST(Rungs, ElementSequences) {
    struct Case {
        const char *what;
        CircuitSlot element;
        std::vector<std::string> expected;
    };
    const std::string S = "$rung_top";
    // The one-shots save the incoming power in $scratch first, because $rung_top is overwritten
    // before the memory bit is updated. For input 0, 1, 1, 0 with the bit clear at the start, the
    // rising one gives 0, 1, 0, 0 and the falling one 0, 0, 0, 1.
    Case cases[] = {
        {"short", Leaf(EK_SHORT), {}},
        {"open", Leaf(EK_OPEN), {"CLEAR " + S}},
        {"contact", Contact("Xa"), {"IF_CLEAR Xa", "CLEAR " + S, "END_IF"}},
        {"negated contact", Contact("Xa", true), {"IF_SET Xa", "CLEAR " + S, "END_IF"}},
        {"coil", Coil("Yq"), {"COPY Yq " + S}},
        {"negated coil", Coil("Yq", true),
         {"IF_SET " + S, "CLEAR Yq", "ELSE", "SET Yq", "END_IF"}},
        {"set-only coil", Coil("Yq", false, true), {"IF_SET " + S, "SET Yq", "END_IF"}},
        {"reset-only coil", Coil("Yq", false, false, true), {"IF_SET " + S, "CLEAR Yq", "END_IF"}},
        {"negated wins over set-only", Coil("Yq", true, true, true),
         {"IF_SET " + S, "CLEAR Yq", "ELSE", "SET Yq", "END_IF"}},
        {"set-only wins over reset-only", Coil("Rq", false, true, true),
         {"IF_SET " + S, "SET Rq", "END_IF"}},
        {"master relay", Leaf(EK_MASTER_RELAY),
         {"IF_CLEAR $mcr", "SET $mcr", "ELSE", "COPY $mcr " + S, "END_IF"}},
        {"rising one-shot", Leaf(EK_OSR),
         {"COPY $scratch " + S, "IF_SET $oneShot_0000", "CLEAR " + S, "END_IF",
          "COPY $oneShot_0000 $scratch"}},
        {"falling one-shot", Leaf(EK_OSF),
         {"COPY $scratch " + S, "IF_CLEAR " + S, "IF_SET $oneShot_0000", "SET " + S, "END_IF",
          "ELSE", "CLEAR " + S, "END_IF", "COPY $oneShot_0000 $scratch"}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> ops = ElementOps(c.element);
        // Every element ends by recording its power, even one that emits nothing else, so the
        // common last line is added here instead of in each row.
        c.expected.push_back("STATE " + S);
        EXPECT_EQ(c.expected, ops);
    }
}

// Makes a leaf of the given kind and stores the name in the member belonging to that kind; number
// matters only for EK_SET_PWM. Any kind without a case is treated as a UART element, so a further
// kind needs its own case here.
static CircuitSlot Named(ElementKind kind, const char *name, int32_t number = 0) {
    CircuitSlot s = Leaf(kind);
    LeafElement *l = static_cast<LeafElement *>(s.element);
    switch (kind) {
    case EK_SET_PWM:
        l->d.setPwm.name = BuilderName(name);
        l->d.setPwm.pwmParam = number;
        break;
    case EK_READ_ADC: l->d.readAdc.name = BuilderName(name); break;
    case EK_PERSIST: l->d.persist.var = BuilderName(name); break;
    default: l->d.uart.name = BuilderName(name); break;
    }
    return s;
}

// Unlike the table in ElementSequences, these lists include the closing STATE, so they are
// compared as they stand.
TEST(Rungs, PeripheralSequences) {
    const std::string S = "$rung_top";
    // Two steps under power. While the one-shot bit is clear and the store is not busy, the bit is
    // set and the stored value loaded into total, so loading happens once. Then, if the store is
    // not busy, the stored value is read into $scratch and compared: stored 7 and total 7 takes
    // the empty branch, stored 7 and total 8 reaches EE_WRITE. $scratch is cleared before each
    // EE_BUSY so that an old value cannot pass for a busy store.
    std::vector<std::string> persist = {
        "IF_SET " + S, "IF_CLEAR $oneShot_0000", "CLEAR $scratch", "EE_BUSY $scratch",
        "IF_CLEAR $scratch", "SET $oneShot_0000", "EE_READ total @0", "END_IF", "END_IF",
        "CLEAR $scratch", "EE_BUSY $scratch", "IF_CLEAR $scratch", "EE_READ $scratch @0",
        "IF_EQU $scratch total", "ELSE", "EE_WRITE total @0", "END_IF", "END_IF", "END_IF",
        "STATE " + S};
    struct Case {
        const char *what;
        CircuitSlot element;
        std::vector<std::string> expected;
    } cases[] = {
        {"analog input", Named(EK_READ_ADC, "Avolts"),
         {"IF_SET " + S, "READ_ADC Avolts", "END_IF", "STATE " + S}},
        {"pwm with its parameter as text", Named(EK_SET_PWM, "duty", 1000),
         {"IF_SET " + S, "SET_PWM duty 1000", "END_IF", "STATE " + S}},
        {"pwm with a negative parameter", Named(EK_SET_PWM, "duty", -5),
         {"IF_SET " + S, "SET_PWM duty -5", "END_IF", "STATE " + S}},
        {"uart receive", Named(EK_UART_RECV, "ch"),
         {"IF_SET " + S, "UART_RECV ch " + S, "END_IF", "STATE " + S}},
        {"uart send", Named(EK_UART_SEND, "ch"), {"UART_SEND ch " + S, "STATE " + S}},
        {"persistent variable", Named(EK_PERSIST, "total"), persist},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, ElementOps(c.element));
    }

    // Each persistent variable takes the next two-byte slot, in compile order.
    Compilation c;
    ASSERT_TRUE(CompileRungs(c, {Block({Named(EK_PERSIST, "a")}), Block({Named(EK_PERSIST, "b")})}));
    std::vector<std::string> writes;
    for (const std::string &op : Compiled(c))
        if (op.rfind("EE_WRITE", 0) == 0) writes.push_back(op);
    EXPECT_EQ((std::vector<std::string>{"EE_WRITE a @0", "EE_WRITE b @2"}), writes);
}

// $parThis carries the power through one branch and $parOut gathers the OR of the branches.
// $parThis is copied afresh from the incoming power before each branch; otherwise an open Xa would
// also cut off Xb. With Xa off and Xb, Xc on, $parOut_0001 is set by the second branch, goes back
// into $parThis_0000, passes Xc and sets $parOut_0000.
TEST(Rungs, ParallelNamesOuterBeforeInnerAndFeedsEachBranch) {
    Compilation c;
    ASSERT_TRUE(CompileRungs(c, {Block({Parallel({Series({Parallel({Contact("Xa"), Contact("Xb")}),
                                                          Contact("Xc")}),
                                                  Contact("Xd")})})}));
    std::vector<std::string> ops = Compiled(c);
    std::vector<std::string> expected = {
        "COMMENT start parallel [", "CLEAR $parOut_0000",
        "COPY $parThis_0000 $rung_top",
        "COMMENT start series [",
        "COMMENT start parallel [", "CLEAR $parOut_0001",
        "COPY $parThis_0001 $parThis_0000",
        "IF_CLEAR Xa", "CLEAR $parThis_0001", "END_IF", "STATE $parThis_0001",
        "IF_SET $parThis_0001", "SET $parOut_0001", "END_IF",
        "COPY $parThis_0001 $parThis_0000",
        "IF_CLEAR Xb", "CLEAR $parThis_0001", "END_IF", "STATE $parThis_0001",
        "IF_SET $parThis_0001", "SET $parOut_0001", "END_IF",
        "COPY $parThis_0000 $parOut_0001", "COMMENT ] finish parallel",
        "IF_CLEAR Xc", "CLEAR $parThis_0000", "END_IF", "STATE $parThis_0000",
        "COMMENT ] finish series",
        "IF_SET $parThis_0000", "SET $parOut_0000", "END_IF",
        "COPY $parThis_0000 $rung_top",
        "IF_CLEAR Xd", "CLEAR $parThis_0000", "END_IF", "STATE $parThis_0000",
        "IF_SET $parThis_0000", "SET $parOut_0000", "END_IF",
        "COPY $rung_top $parOut_0000", "COMMENT ] finish parallel",
    };
    // Skips the five frame operations and the opening series comment, six in all, and at the end
    // the closing series comment.
    EXPECT_EQ(expected, std::vector<std::string>(ops.begin() + 6, ops.end() - 1));
}

// A parallel without branches leaves its cleared $parOut as the result, so it acts as an open
// circuit, and it needs no $parThis. A series without elements emits only its comments and passes
// the power on unchanged.
TEST(Rungs, EmptyCircuits) {
    Compilation c;
    ASSERT_TRUE(CompileRungs(c, {Block({Parallel({}), Series({})})}));
    std::vector<std::string> ops = Compiled(c);
    std::vector<std::string> expected = {
        "COMMENT start parallel [", "CLEAR $parOut_0000", "COPY $rung_top $parOut_0000",
        "COMMENT ] finish parallel", "COMMENT start series [", "COMMENT ] finish series",
    };
    EXPECT_EQ(expected, std::vector<std::string>(ops.begin() + 6, ops.end() - 1));
}

// Rungs are numbered by their place in the program, from 1, so the two rungs that produce code
// here are 2 and 4.
TEST(Rungs, LoneCommentRungsAreSkippedAndLeaveGapsInRungNumbers) {
    Compilation c;
    ASSERT_TRUE(CompileRungs(c, {Block({Leaf(EK_COMMENT)}), Block({Contact("Xa"), Coil("Yb")}),
                                 Block({Leaf(EK_COMMENT)}), Block({Coil("Yc")})}));
    std::vector<std::string> starts;
    std::vector<int32_t> nodes;
    for (const IntCodeOp &op : c.code.ops) {
        // Rung frames emit node states too; their node numbers are negative, so this test keeps
        // the leaves alone.
        if (op.op == IC_NODE_STATE && op.node >= 0) nodes.push_back(op.node);
        if (op.op == IC_COMMENT && ShowOp(c.code, op).rfind("COMMENT start rung", 0) == 0)
            starts.push_back(ShowOp(c.code, op));
    }
    EXPECT_EQ((std::vector<std::string>{"COMMENT start rung 2", "COMMENT start rung 4"}), starts);
    // The skipped comments still count as leaves 0 and 3.
    EXPECT_EQ((std::vector<int32_t>{1, 2, 4}), nodes);

    // Compiling an empty program into the used Compilation must drop the earlier operations and
    // still emit the one that precedes all rungs.
    ASSERT_TRUE(CompileRungs(c, {}));
    EXPECT_EQ(std::vector<std::string>{"SET $mcr"}, Compiled(c));
}

// Rising and falling one-shots draw from one counter that runs on across rungs and into parallel
// branches, so no two share a memory bit.
TEST(Rungs, OneShotsTakeFreshNamesInCompileOrder) {
    Compilation c;
    ASSERT_TRUE(CompileRungs(c, {Block({Leaf(EK_OSR)}), Block({Parallel({Leaf(EK_OSF), Leaf(EK_OSR)})})}));
    std::vector<std::string> copies;
    // This prefix matches only the copy that updates the memory bit, which each one-shot emits
    // once, so the list has one entry per element.
    for (const std::string &op : Compiled(c))
        if (op.rfind("COPY $oneShot", 0) == 0) copies.push_back(op);
    EXPECT_EQ((std::vector<std::string>{"COPY $oneShot_0000 $scratch", "COPY $oneShot_0001 $scratch",
                                        "COPY $oneShot_0002 $scratch"}),
              copies);
}

// The rung compiler keeps the ids of the names it uses again and again; a second program
// compiled in the same compilation must not find the first one's ids.
TEST(Rungs, ASecondCompilationNumbersItsNamesAfresh) {
    Compilation fresh;
    ASSERT_TRUE(CompileRungs(fresh, {Block({Contact("Xa"), Leaf(EK_OSR)})}));
    Compilation c;
    // This first program lacks Xa, so the two programs in c meet their names in a different order,
    // and an id kept from the first could stand for another name in the second.
    ASSERT_TRUE(CompileRungs(c, {Block({Leaf(EK_OSR)})}));
    ASSERT_TRUE(CompileRungs(c, {Block({Contact("Xa"), Leaf(EK_OSR)})}));
    EXPECT_EQ(Compiled(fresh), Compiled(c));
}

TEST(Rungs, CompileErrorsReportOnlyTheFirstAndFail) {
    struct Case {
        const char *what;
        Circuit *rung;
        const char *message;
    };
    // The comment in the parallel is alone in its branch and still refused, since it must be alone
    // in the whole rung. In the last row the contact on Xa is accepted; only the coil's name is at
    // fault.
    const Case cases[] = {
        {"placeholder", EmptyRung(),
         "Empty row; delete it or add instructions before compiling.\n"},
        {"comment beside a coil", Block({Leaf(EK_COMMENT), Coil("Yb")}),
         "A comment must be the only element of its rung.\n"},
        {"comment in a parallel", Block({Parallel({Leaf(EK_COMMENT)})}),
         "A comment must be the only element of its rung.\n"},
        {"coil on an input", Block({Contact("Xa"), Coil("Xb")}),
         "Coil 'Xb' would write an input: a coil's name must not begin with X.\n"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Compilation c;
        SetReportFile(c.diag, "out.c");
        // The second rung is an error in its own right. As the printed text is compared whole, a
        // compiler that carried on past the first error would fail here.
        EXPECT_FALSE(CompileRungs(c, {k.rung, EmptyRung()}));
        EXPECT_EQ(std::string("compile error ('out.c'): \n") + k.message, Printed(c));
    }
}

// The leaf record is a genuine one-shot and only the kind in its slot is out of range, so the
// failure comes from the kind alone. The kind is put right afterwards because releasing the
// program depends on it.
TEST(Rungs, UnknownKindIsAnInternalError) {
    Compilation c;
    EXPECT_INTERNAL_ERROR(CompileRungs(c, {Block({{ElementKind(7), NewLeaf(BuilderRecords(), EK_OSR)}})}), IL_LEAF_KIND, "intcode");
    c.prog.rungs[0]->slots[0].kind = EK_OSR;  // so the program can be released
}
