// The intermediate-code emitter: what each append form stores, and the fresh-name generators.
#include "intcode/intcode.h"

#include <gtest/gtest.h>
#include <string>

TEST(Emitter, AppendFormsStoreTheirOperandsAndNothingElse) {
    ResetIntCode();
    Op1(IC_END_IF);
    Op3a(IC_SET_VAR_LITERAL, "v", -1);
    Op3b(IC_COPY_BIT, "a", "b");
    Op(IC_ADD, "d", "x", "y", 40000);
    Op4(IC_EEPROM_READ, "v", "w", 32767);
    ASSERT_EQ(5, IntCodeLen);
    ASSERT_EQ(size_t(5), IntCode.size());
    const IntCodeOp &op1 = IntCode[0];
    EXPECT_EQ(IC_END_IF, op1.op);
    EXPECT_STREQ("", op1.name1);
    EXPECT_STREQ("", op1.name2);
    EXPECT_STREQ("", op1.name3);
    EXPECT_EQ(0, op1.literal);
    EXPECT_EQ(nullptr, op1.poweredFlag);
    EXPECT_EQ(-1, IntCode[1].literal);
    EXPECT_STREQ("b", IntCode[2].name2);
    EXPECT_EQ(0, IntCode[2].literal);
    EXPECT_EQ(-25536, IntCode[3].literal);
    EXPECT_STREQ("y", IntCode[3].name3);
    EXPECT_EQ(32767, IntCode[4].literal);
}

TEST(Emitter, CommentAndNodeState) {
    ResetIntCode();
    Op2(IC_COMMENT, "");
    Comment("start rung %d", 3);
    bool flag = false;
    SimState(&flag, "$rung_top");
    EXPECT_STREQ("", IntCode[0].name1);
    EXPECT_STREQ("start rung 3", IntCode[1].name1);
    EXPECT_EQ(IC_NODE_STATE, IntCode[2].op);
    EXPECT_STREQ("$rung_top", IntCode[2].name1);
    EXPECT_EQ(&flag, IntCode[2].poweredFlag);
    EXPECT_EQ(0, IntCode[2].literal);
}

TEST(Emitter, FreshNamesCountInLowerCaseHexPerGenerator) {
    ResetIntCode();
    char name[MAX_NAME_LEN + 1];
    GenSymParThis(name);
    EXPECT_STREQ("$parThis_0000", name);
    GenSymParOut(name);
    EXPECT_STREQ("$parOut_0000", name);
    GenSymFormattedString(name);
    EXPECT_STREQ("$formattedString_0000", name);
    std::string names[65537];
    for (std::string &n : names) {
        GenSymOneShot(name);
        n = name;
    }
    EXPECT_EQ("$oneShot_0000", names[0]);
    EXPECT_EQ("$oneShot_000a", names[10]);
    EXPECT_EQ("$oneShot_ffff", names[65535]);
    EXPECT_EQ("$oneShot_10000", names[65536]);
    GenSymParThis(name);
    EXPECT_STREQ("$parThis_0001", name);  // the counters are independent

    ResetIntCode();  // a second compilation starts again at 0000
    GenSymOneShot(name);
    EXPECT_STREQ("$oneShot_0000", name);
    EXPECT_EQ(0, IntCodeLen);
}

TEST(Emitter, CodeGrowsBeyondAThousandRecords) {
    ResetIntCode();
    for (int i = 0; i < 5000; i++) Op2(IC_SET_BIT, "$mcr");
    EXPECT_EQ(5000, IntCodeLen);
    EXPECT_STREQ("$mcr", IntCode[4999].name1);
}
