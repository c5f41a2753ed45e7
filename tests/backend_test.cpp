// The C back end: identifiers, the three declaration forms, statements and indentation,
// peripheral warnings, and the refusals that keep a bad C file from being written.
#include "backend/ansic.h"
#include "driver/miscutil.h"
#include "intcode/intcode.h"
#include "testutil.h"

#include <gtest/gtest.h>
#include <string>

TEST(Backend, MapSymJoinsOriginKindAndName) {
    EXPECT_EQ(nullptr, MapSym(nullptr, SYM_BIT));
    EXPECT_STREQ("I_b_mcr", MapSym("$mcr", SYM_BIT));
    EXPECT_STREQ("U_i_Ccount", MapSym("Ccount", SYM_INT));
    EXPECT_STREQ("U_b_Xstart", MapSym("Xstart", SYM_BIT));
    EXPECT_STREQ("I_i_scratch", MapSym("$scratch", SYM_INT));
    // The result stays valid for sixteen more names; the seventeenth reuses its buffer.
    const char *first = MapSym("first", SYM_BIT);
    for (int i = 0; i < 15; i++) MapSym("other", SYM_BIT);
    EXPECT_STREQ("U_b_first", first);
    MapSym("seventeenth", SYM_BIT);
    EXPECT_STREQ("U_b_seventeenth", first);
}

// Writes the file for the current IntCode into a fresh folder; returns its path.
static std::string CompileToTemp(bool *ok, std::string *console) {
    std::string path = MakeTempDir() + "/out.c";
    strcpy(CurrentCompileFile, path.c_str());
    testing::internal::CaptureStdout();
    *ok = CompileAnsiC(path.c_str());
    *console = testing::internal::GetCapturedStdout();
    return path;
}

TEST(Backend, BitsAndIntegersDeclaredOnceAtFirstUse) {
    ResetIntCode();
    Op2(IC_SET_BIT, "$mcr");
    Op2(IC_SET_BIT, "$Xt_antiglitch");   // internal: never the runtime's input
    Op2(IC_CLEAR_BIT, "xlow");           // lower-case x: an ordinary bit
    Op3b(IC_COPY_BIT, "Rflag", "$scratch");
    Op3a(IC_SET_VAR_LITERAL, "Tdelay", -32768);
    Op3a(IC_IF_VAR_LESS_LITERAL, "Tdelay", 10);
    Op2(IC_IF_BIT_SET, "Rflag");
    Op3b(IC_COPY_VAR, "$scratch", "Tdelay");
    Op1(IC_ELSE);
    Op2(IC_INCREMENT_VAR, "Rflag");      // the same name as an integer: a second variable
    Op1(IC_END_IF);
    Op1(IC_END_IF);
    Op3b(IC_UART_SEND, "Cch", "Ybusy");  // declares its bit before its integer; no statement
    Op(IC_ADD, "Rsum", "Rflag", "$scratch", 0);
    Op2(IC_COMMENT, "done");
    Op2(IC_NODE_STATE, "$mcr");
    bool ok;
    std::string console;
    std::string path = CompileToTemp(&ok, &console);
    EXPECT_TRUE(ok);
    EXPECT_EQ("compile error ('" + path + "'): \n"
              "ANSI C target does not support peripherals (UART, PWM, ADC, EEPROM). "
              "Skipping that instruction.\n",
              console);
    EXPECT_EQ(ReadFile(VARNEL_TESTS_DIR "/backend/bits_and_ints.c"), ReadFile(path));
}

TEST(Backend, WriteErrorsAreReported) {
    ResetIntCode();
    Op2(IC_SET_BIT, "$mcr");
    strcpy(CurrentCompileFile, "/dev/full");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(CompileAnsiC("/dev/full"));
    EXPECT_EQ("compile error ('/dev/full'): \nCouldn't write file '/dev/full'\n",
              testing::internal::GetCapturedStdout());
}

TEST(Backend, NamesThatAreNotIdentifierTextAreRefusedBeforeTheFileIsOpened) {
    const char *bad[] = {"Ya;b", "R)", "Y b", "R-1"};
    for (const char *name : bad) {
        SCOPED_TRACE(name);
        ResetIntCode();
        Op2(IC_SET_BIT, "$mcr");
        Op3b(IC_COPY_BIT, name, "$rung_top");
        std::string dir = MakeTempDir();
        std::string path = dir + "/out.c";
        WriteFile(path, "keep me");
        strcpy(CurrentCompileFile, path.c_str());
        testing::internal::CaptureStdout();
        EXPECT_FALSE(CompileAnsiC(path.c_str()));
        EXPECT_EQ("compile error ('" + path + "'): \nName '" + name +
                      "' can't be written to the C file: use only letters, digits and "
                      "underscores.\n",
                  testing::internal::GetCapturedStdout());
        EXPECT_EQ("keep me", ReadFile(path));
    }
}

TEST(Backend, UnknownOpcodeIsAnInternalError) {
    ResetIntCode();
    Op2(IntOpcode(99), "x");
    std::string path = MakeTempDir() + "/out.c";
    CurrentCompileFile[0] = '\0';
    EXPECT_INTERNAL_ERROR(CompileAnsiC(path.c_str()),
                          "^bad at [0-9]+ ansic\n\ncompile error \\(''\\): \n"
                          "Internal error at line [0-9]+ file 'ansic'\n\n$");
}
