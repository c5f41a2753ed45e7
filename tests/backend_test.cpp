// The C back end: identifiers, the three declaration forms, statements and indentation,
// peripheral warnings, and the refusals that keep a bad C file from being written.
#include "backend/ansic.h"
#include "compilation/compilation.h"
#include "intcode/intcode.h"
#include "rungs/elements.h"
#include "testutil.h"

#include <gtest/gtest.h>
#include <string>

TEST(Backend, IdentifiersJoinOriginKindAndName) {
    EXPECT_EQ("I_b_mcr", CIdentifier("$mcr", SYM_BIT));
    EXPECT_EQ("U_i_Ccount", CIdentifier("Ccount", SYM_INT));
    EXPECT_EQ("U_b_Xstart", CIdentifier("Xstart", SYM_BIT));
    EXPECT_EQ("I_i_scratch", CIdentifier("$scratch", SYM_INT));
    // Through the compilation's names: built once, the same text for the same name.
    Compilation c;
    NameId mcr = InternName(c.code.names, "$mcr");
    const char *first = MapSym(c, mcr, SYM_BIT);
    for (int i = 0; i < 100; i++) MapSym(c, InternName(c.code.names, "n" + std::to_string(i)), SYM_INT);
    EXPECT_STREQ("I_b_mcr", first);
    EXPECT_EQ(first, MapSym(c, mcr, SYM_BIT));
    EXPECT_STREQ("I_i_mcr", MapSym(c, mcr, SYM_INT));
}

// Writes the file for the compilation's code into a fresh folder; returns its path.
static std::string CompileToTemp(Compilation &c, bool *ok, std::string *console) {
    std::string path = MakeTempDir() + "/out.c";
    SetReportFile(c.diag, path.c_str());
    *ok = CompileAnsiC(c, path.c_str());
    *console = Printed(c);
    return path;
}

TEST(Backend, BitsAndIntegersDeclaredOnceAtFirstUse) {
    Compilation c;
    Emit(c, IC_SET_BIT, "$mcr");
    Emit(c, IC_SET_BIT, "$Xt_antiglitch");   // internal: never the runtime's input
    Emit(c, IC_CLEAR_BIT, "xlow");           // lower-case x: an ordinary bit
    Emit(c, IC_COPY_BIT, "Rflag", "$scratch");
    EmitLiteral(c, IC_SET_VAR_LITERAL, "Tdelay", -32768);
    EmitLiteral(c, IC_IF_VAR_LESS_LITERAL, "Tdelay", 10);
    Emit(c, IC_IF_BIT_SET, "Rflag");
    Emit(c, IC_COPY_VAR, "$scratch", "Tdelay");
    Emit(c, IC_ELSE);
    Emit(c, IC_INCREMENT_VAR, "Rflag");      // the same name as an integer: a second variable
    Emit(c, IC_END_IF);
    Emit(c, IC_END_IF);
    Emit(c, IC_UART_SEND, "Cch", "Ybusy");  // declares its bit before its integer; no statement
    Emit(c, IC_ADD, "Rsum", "Rflag", "$scratch");
    Emit(c, IC_COMMENT, "done");
    Emit(c, IC_NODE_STATE, "$mcr");
    bool ok;
    std::string console;
    std::string path = CompileToTemp(c, &ok, &console);
    EXPECT_TRUE(ok);
    EXPECT_EQ("compile error ('" + path + "'): \n"
              "ANSI C target does not support peripherals (UART, PWM, ADC, EEPROM). "
              "Skipping that instruction.\n",
              console);
    EXPECT_EQ(ReadFile(VARNEL_TESTS_DIR "/backend/bits_and_ints.c"), ReadFile(path));
}

TEST(Backend, WriteErrorsAreReported) {
    Compilation c;
    Emit(c, IC_SET_BIT, "$mcr");
    SetReportFile(c.diag, "/dev/full");
    EXPECT_FALSE(CompileAnsiC(c, "/dev/full"));
    EXPECT_EQ("compile error ('/dev/full'): \nCouldn't write file '/dev/full'\n", Printed(c));
}

TEST(Backend, NamesThatAreNotIdentifierTextAreRefusedBeforeTheFileIsOpened) {
    const char *bad[] = {"Ya;b", "R)", "Y b", "R-1"};
    for (const char *name : bad) {
        SCOPED_TRACE(name);
        Compilation c;
        Emit(c, IC_SET_BIT, "$mcr");
        Emit(c, IC_COPY_BIT, name, "$rung_top");
        std::string dir = MakeTempDir();
        std::string path = dir + "/out.c";
        WriteFile(path, "keep me");
        SetReportFile(c.diag, path.c_str());
        EXPECT_FALSE(CompileAnsiC(c, path.c_str()));
        EXPECT_EQ("compile error ('" + path + "'): \nName '" + name +
                      "' can't be written to the C file: use only letters, digits and "
                      "underscores.\n",
                  Printed(c));
        EXPECT_EQ("keep me", ReadFile(path));
    }
}

// The names are checked in the table's order, but the one reported is the first in the code.
TEST(Backend, TheFirstBadNameOfTheCodeIsReportedWhateverTheTableOrder) {
    Compilation c;
    InternName(c.code.names, "Rlate-1");
    Emit(c, IC_SET_BIT, "$mcr");
    Emit(c, IC_COPY_BIT, "Rearly;", "$mcr");
    Emit(c, IC_SET_BIT, "Rlate-1");
    std::string path = MakeTempDir() + "/out.c";
    SetReportFile(c.diag, path.c_str());
    EXPECT_FALSE(CompileAnsiC(c, path.c_str()));
    EXPECT_EQ("compile error ('" + path + "'): \nName 'Rearly;' can't be written to the C file: "
              "use only letters, digits and underscores.\n",
              Printed(c));
}

// A name far longer than the program's fields allow (only the table itself takes one) is too
// long for one bound to serve every statement; each is bounded by its own names then. The
// table's last, short name ends near the end of its characters.
TEST(Backend, ANameLongerThanAnyFieldIsWrittenWhole) {
    Compilation c;
    std::string longName(20000, 'a');
    NameId along = InternName(c.code.names, longName);
    NameId mcr = InternName(c.code.names, "$mcr");
    AppendOp(c.code, IC_SET_BIT, mcr);
    AppendOp(c.code, IC_IF_BIT_SET, mcr);
    AppendOp(c.code, IC_COPY_BIT, along, mcr);
    AppendOp(c.code, IC_END_IF);
    TextOut out;
    ASSERT_TRUE(GenerateCFile(c, out));
    EXPECT_NE(std::string::npos, out.text.find("\nSTATIC BOOL U_b_" + longName + " = 0;\n"));
    EXPECT_NE(std::string::npos,
              out.text.find("{\n    Write_I_b_mcr(1);\n    if(Read_I_b_mcr()) {\n        Write_U_b_" +
                            longName + "(Read_I_b_mcr());\n    }\n}\n"));
}

TEST(Backend, UnknownOpcodeIsAnInternalError) {
    Compilation c;
    Emit(c, IntOpcode(99), "x");
    std::string path = MakeTempDir() + "/out.c";
    EXPECT_INTERNAL_ERROR(CompileAnsiC(c, path.c_str()), -1, "intcode");
    EXPECT_FALSE(FileExists(path));
}
