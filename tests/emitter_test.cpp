// The intermediate-code emitter: what the append point stores, by id and through the rung
// compiler's operands, the table of names, the fresh-name generators and the printer.
#include "compilation/compilation.h"
#include "intcode/intcode.h"
#include "rungs/elements.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// Exercises the layer that stores intermediate code, from appending a record to printing it. The
// append calls turn text operands into name ids, so the tests read names back through Text and
// compare ids directly where sharing matters. Other tests drive the fresh-name generators past
// four digits, grow the record list and the name table, and check that an overlong name is an
// internal error. Each test builds its own state, so ids and counters start from the beginning.
static std::string Text(const Compilation &c, NameId id) { return NameText(c.code.names, id); }

TEST(Emitter, AppendFormsStoreTheirOperandsAndNothingElse) {
    Compilation c;
    Emit(c, IC_END_IF);
    EmitLiteral(c, IC_SET_VAR_LITERAL, "v", -1);
    Emit(c, IC_COPY_BIT, "a", "b");
    NameId x = Name(c, "x");
    Emit(c, IC_ADD, "d", x, "y");  // ids and texts side by side
    AppendOp(c.code, IC_EEPROM_READ, Name(c, "v"), 0, 0, 32767);
    const std::vector<IntCodeOp> &ops = c.code.ops;
    ASSERT_EQ(size_t(5), ops.size());
    EXPECT_EQ(IC_END_IF, ops[0].op);
    EXPECT_EQ(0, ops[0].name1);
    EXPECT_EQ(0, ops[0].name2);
    EXPECT_EQ(0, ops[0].name3);
    EXPECT_EQ(0, ops[0].literal);
    EXPECT_EQ(0, ops[0].node);
    EXPECT_EQ(-1, ops[1].literal);
    EXPECT_EQ("b", Text(c, ops[2].name2));
    EXPECT_EQ(0, ops[2].literal);
    EXPECT_EQ(0, ops[3].literal);
    EXPECT_EQ(x, ops[3].name2);
    EXPECT_EQ("y", Text(c, ops[3].name3));
    EXPECT_EQ(32767, ops[4].literal);
    // One name, one id, wherever it stands; ids in the order of first use, texts interned in
    // the order their operands stand.
    EXPECT_EQ(ops[1].name1, ops[4].name1);
    EXPECT_EQ((std::vector<std::string>{"", "v", "a", "b", "x", "d", "y"}), [&] {
        std::vector<std::string> names;
        for (size_t id = 0; id < NameCount(c.code.names); id++) names.push_back(Text(c, NameId(id)));
        return names;
    }());
    EXPECT_EQ((std::vector<std::string>{"END_IF", "SET_VAR v #-1", "COPY a b", "ADD d x y",
                                        "EE_READ v @32767"}),
              ShowIntCode(c.code));
}

TEST(Emitter, CommentAndNodeState) {
    Compilation c;
    Emit(c, IC_COMMENT, "");
    Comment(c, "start rung %d", 3);
    AppendState(c.code, RungNode(2), Name(c, "$rung_top"));
    AppendState(c.code, 7, Name(c, "$parThis_0000"));
    const std::vector<IntCodeOp> &ops = c.code.ops;
    EXPECT_EQ(0, ops[0].name1);
    EXPECT_EQ("start rung 3", Text(c, ops[1].name1));
    EXPECT_EQ(IC_NODE_STATE, ops[2].op);
    EXPECT_EQ("$rung_top", Text(c, ops[2].name1));
    EXPECT_EQ(-3, ops[2].node);
    EXPECT_EQ(7, ops[3].node);
    EXPECT_EQ(0, ops[2].literal);
}

TEST(Emitter, FreshNamesCountInLowerCaseHexPerGenerator) {
    Compilation c;
    char name[MAX_NAME_LEN + 1];
    GenSymParThis(c, name);
    EXPECT_STREQ("$parThis_0000", name);
    GenSymParOut(c, name);
    EXPECT_STREQ("$parOut_0000", name);
    GenSymFormattedString(c, name);
    EXPECT_STREQ("$formattedString_0000", name);
    // One more than 65536, so the last name needs a fifth hex digit: four digits are a minimum
    // width, not a limit.
    std::vector<std::string> names(65537);
    for (std::string &n : names) {
        GenSymOneShot(c, name);
        n = name;
    }
    EXPECT_EQ("$oneShot_0000", names[0]);
    EXPECT_EQ("$oneShot_000a", names[10]);
    EXPECT_EQ("$oneShot_ffff", names[65535]);
    EXPECT_EQ("$oneShot_10000", names[65536]);
    GenSymParThis(c, name);
    EXPECT_STREQ("$parThis_0001", name);  // the counters are independent

    ResetIntCode(c);  // a second compilation starts again at 0000
    GenSymOneShot(c, name);
    EXPECT_STREQ("$oneShot_0000", name);
    EXPECT_TRUE(c.code.ops.empty());

    Compilation other;  // and so does another one, whatever the first did
    GenSymOneShot(other, name);
    EXPECT_STREQ("$oneShot_0000", name);
}

// The code and the names grow together over thousands of operations, each naming a fresh
// name by its text and an early one by its id: every operation keeps its opcode, literal and
// ids; ids follow the order of first use; each id reads its own text after the table has grown
// many times; and the early name keeps its id.
TEST(Emitter, IdsAndRecordsStayValidAcrossGrowth) {
    Compilation c;
    NameId early = Name(c, "$mcr");
    const int n = 5000;
    for (int i = 0; i < n; i++) {
        std::string fresh = "v" + std::to_string(i);
        EmitLiteral(c, IC_SET_VAR_LITERAL, fresh.c_str(), int16_t(i));
        Emit(c, IC_COPY_VAR, early, fresh.c_str());
    }
    const std::vector<IntCodeOp> &ops = c.code.ops;
    ASSERT_EQ(size_t(2 * n), ops.size());
    EXPECT_EQ(size_t(n + 2), NameCount(c.code.names));  // "", $mcr and the fresh ones
    EXPECT_EQ(early, Name(c, "$mcr"));
    for (int i = 0; i < n; i++) {
        SCOPED_TRACE(i);
        const IntCodeOp &set = ops[size_t(2 * i)], &copy = ops[size_t(2 * i + 1)];
        EXPECT_EQ(IC_SET_VAR_LITERAL, set.op);
        EXPECT_EQ(i, set.literal);
        EXPECT_EQ(NameId(i + 2), set.name1);
        EXPECT_EQ("v" + std::to_string(i), Text(c, set.name1));
        EXPECT_EQ(IC_COPY_VAR, copy.op);
        EXPECT_EQ(early, copy.name1);
        EXPECT_EQ(set.name1, copy.name2);
        if (::testing::Test::HasFailure()) break;
    }
}

TEST(Emitter, NameTableKeepsEveryNameOnceThroughGrowth) {
    NameTable t;
    ResetNames(t);
    EXPECT_EQ(0, InternName(t, ""));
    for (int i = 1; i <= 3000; i++) EXPECT_EQ(i, InternName(t, "n" + std::to_string(i)));
    for (int i = 1; i <= 3000; i++) EXPECT_EQ(i, FindName(t, "n" + std::to_string(i)));
    EXPECT_EQ(-1, FindName(t, "n0"));
    EXPECT_STREQ("n2999", NameText(t, 2999));
    // Each name's id is kept beside its text: lengths come from the texts alone.
    EXPECT_EQ(size_t(0), NameLength(t, 0));
    EXPECT_EQ(size_t(2), NameLength(t, 1));
    EXPECT_EQ(size_t(5), NameLength(t, 2999));
    EXPECT_EQ(size_t(5), NameLength(t, 3000));  // the last one ends the characters
}

TEST(Emitter, NameTableReservedTooSmallStillGrows) {
    NameTable t;
    ReserveNames(t, 10, 20);
    EXPECT_EQ(1, InternName(t, "longer than the room reserved for every text"));
    for (int i = 2; i <= 300; i++) EXPECT_EQ(i, InternName(t, "m" + std::to_string(i)));
    EXPECT_EQ(1, InternName(t, "longer than the room reserved for every text"));
    EXPECT_EQ(300, FindName(t, "m300"));
    EXPECT_EQ(-1, FindName(t, "m30000"));
}

// SortByText orders ids as std::string orders their texts: names that share their first
// eight or sixteen bytes, prefixes of each other, shorter than eight bytes, and bytes past
// 0x7F (which sort after ASCII, as unsigned bytes do).
TEST(Emitter, NameTableSortsByText) {
    const std::vector<std::string> texts = {
        "Xchiller_drive_42355_auto", "Xchiller_drive_4235", "Xchiller_drive_42355", "Xchiller",
        "Xchiller_", "Xchille", "X", "Xchiller_drive_42355_aut", "Xchiller_drive_52355_auto",
        "Y\xc3\xa9", "Yz", "Xchiller_drive_4", "Xchiller_drive_3", "Xchiller_drive_42355_autp", "A"};
    NameTable t;
    std::vector<NameId> ids;
    for (const std::string &text : texts) ids.push_back(InternName(t, text));
    SortByText(t, ids);
    std::vector<std::string> sorted = texts, got;
    std::sort(sorted.begin(), sorted.end());
    for (NameId id : ids) got.push_back(NameText(t, id));
    EXPECT_EQ(sorted, got);
}

TEST(Emitter, NameLongerThanAFieldIsAnInternalError) {
    Compilation c;
    EXPECT_INTERNAL_ERROR(Emit(c, IC_SET_BIT, std::string(MAX_NAME_LEN + 1, 'a').c_str()),
                          -1, "intcode");
}
