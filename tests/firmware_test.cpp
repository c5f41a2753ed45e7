// The firmware back end: where each variable is kept (a local only where every path of its
// rung writes it before reading it), the rung functions PlcCycle calls, the peripherals'
// calls, and the refusal of a name that is no C identifier. Its runs agree with the simulator
// in the cross-check (crosscheck_test.cpp).
#include "backend/firmware.h"
#include "base/compile_errors.h"
#include "compilation/compilation.h"
#include "intcode/intcode.h"
#include "rungs/elements.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Opens rung r as the rung compiler does: its comments, the rung's power from $mcr, and the
// rung's node state.
void OpenRung(Compilation &c, int32_t r) {
    Emit(c, IC_COMMENT);
    Emit(c, IC_COPY_BIT, "$rung_top", "$mcr");
    AppendState(c.code, RungNode(r), Name(c, "$rung_top"));
}

FirmwareStorage StorageOf(const FirmwarePlan &plan, const Compilation &c, const char *name, SymType kind) {
    for (const FirmwareVariable &v : plan.variables)
        if (v.kind == kind && std::string(NameText(c.code.names, v.name)) == name) return v.storage;
    ADD_FAILURE() << name << " is no variable of the plan";
    return FS_GLOBAL;
}

std::string FirmwareText(Compilation &c) {
    TextOut out;
    EXPECT_TRUE(GenerateFirmwareC(c, out));
    return out.text;
}

struct StorageCase {
    const char *what;
    std::function<void(Compilation &)> code;  // after $mcr is set and rung 0 opened
    FirmwareStorage expected;                 // of the bit $t
};

const StorageCase StorageCases[] = {
    {"written, then read", [](Compilation &c) { Emit(c, IC_SET_BIT, "$t"); Emit(c, IC_COPY_BIT, "Ya", "$t"); },
     FS_LOCAL},
    {"read, then written",
     [](Compilation &c) { Emit(c, IC_COPY_BIT, "Ya", "$t"); Emit(c, IC_SET_BIT, "$t"); }, FS_STATIC},
    {"written in one branch only",
     [](Compilation &c) {
         Emit(c, IC_IF_BIT_SET, "Xa");
         Emit(c, IC_SET_BIT, "$t");
         Emit(c, IC_END_IF);
         Emit(c, IC_COPY_BIT, "Ya", "$t");
     },
     FS_STATIC},
    {"written in both branches",
     [](Compilation &c) {
         Emit(c, IC_IF_BIT_SET, "Xa");
         Emit(c, IC_SET_BIT, "$t");
         Emit(c, IC_ELSE);
         Emit(c, IC_CLEAR_BIT, "$t");
         Emit(c, IC_END_IF);
         Emit(c, IC_COPY_BIT, "Ya", "$t");
     },
     FS_LOCAL},
    {"written in both branches of a block inside a one-branch block",
     [](Compilation &c) {
         Emit(c, IC_IF_BIT_SET, "Xa");
         Emit(c, IC_IF_BIT_SET, "Xb");
         Emit(c, IC_SET_BIT, "$t");
         Emit(c, IC_ELSE);
         Emit(c, IC_CLEAR_BIT, "$t");
         Emit(c, IC_END_IF);
         Emit(c, IC_END_IF);
         Emit(c, IC_COPY_BIT, "Ya", "$t");
     },
     FS_STATIC},
    {"written in the first branch, read in the second",
     [](Compilation &c) {
         Emit(c, IC_IF_BIT_SET, "Xa");
         Emit(c, IC_SET_BIT, "$t");
         Emit(c, IC_ELSE);
         Emit(c, IC_COPY_BIT, "Ya", "$t");
         Emit(c, IC_SET_BIT, "$t");
         Emit(c, IC_END_IF);
     },
     FS_STATIC},
    {"written in one rung, read in the next",
     [](Compilation &c) {
         Emit(c, IC_SET_BIT, "$t");
         OpenRung(c, 1);
         Emit(c, IC_COPY_BIT, "Ya", "$t");
     },
     FS_STATIC},
    {"written before it is read in each of two rungs",
     [](Compilation &c) {
         Emit(c, IC_CLEAR_BIT, "$t");
         Emit(c, IC_COPY_BIT, "Ya", "$t");
         OpenRung(c, 1);
         Emit(c, IC_COPY_BIT, "$t", "Xa");
         Emit(c, IC_COPY_BIT, "Yb", "$t");
     },
     FS_LOCAL},
    {"set only while the store is busy: it keeps what it had",
     [](Compilation &c) { Emit(c, IC_EEPROM_BUSY_CHECK, "$t"); Emit(c, IC_COPY_BIT, "Ya", "$t"); }, FS_STATIC},
    {"the busy report of a send whose request it is",
     [](Compilation &c) { Emit(c, IC_UART_SEND, "va", "$t"); Emit(c, IC_COPY_BIT, "Ya", "$t"); }, FS_STATIC},
};

}  // namespace

TEST(Firmware, LocalOnlyWhereEveryPathWritesFirst) {
    for (const StorageCase &sc : StorageCases) {
        SCOPED_TRACE(sc.what);
        Compilation c;
        Emit(c, IC_SET_BIT, "$mcr");
        OpenRung(c, 0);
        sc.code(c);
        FirmwarePlan plan = PlanFirmware(c);
        EXPECT_EQ(sc.expected, StorageOf(plan, c, "$t", SYM_BIT));
        EXPECT_EQ(FS_LOCAL, StorageOf(plan, c, "$rung_top", SYM_BIT));
        EXPECT_EQ(FS_ONE, StorageOf(plan, c, "$mcr", SYM_BIT));  // only set, before the rungs
        EXPECT_EQ(FS_GLOBAL, StorageOf(plan, c, "Ya", SYM_BIT));
        // The file compiles the plan: a local is declared in its rung, a static at file scope,
        // a constant nowhere.
        std::string text = FirmwareText(c);
        EXPECT_FALSE(Contains(text, "I_b_mcr"));
        EXPECT_TRUE(Contains(text, "\nBOOL U_b_Ya;\n"));
        EXPECT_EQ(sc.expected == FS_STATIC, Contains(text, "static BOOL I_b_t;\n"));
        EXPECT_EQ(sc.expected == FS_LOCAL, Contains(text, "    BOOL I_b_t = 0;\n"));
    }
}

// The master-control bit is 1 throughout a scan unless a master relay writes it in a rung.
TEST(Firmware, BitsSetOnlyBeforeTheRungsAreConstants) {
    Compilation c;
    Emit(c, IC_SET_BIT, "$mcr");
    Emit(c, IC_CLEAR_BIT, "$off");
    OpenRung(c, 0);
    Emit(c, IC_COPY_BIT, "Ya", "$off");
    FirmwarePlan plan = PlanFirmware(c);
    EXPECT_EQ(FS_ONE, StorageOf(plan, c, "$mcr", SYM_BIT));
    EXPECT_EQ(FS_ZERO, StorageOf(plan, c, "$off", SYM_BIT));
    std::string text = FirmwareText(c);
    EXPECT_TRUE(Contains(text, "    I_b_rung_top = 1;\n    U_b_Ya = 0;\n")) << text;
    EXPECT_TRUE(Contains(text, "void PlcCycle(void)\n{\n    Rung1();\n}\n")) << text;

    Compilation relay;
    Emit(relay, IC_SET_BIT, "$mcr");
    OpenRung(relay, 0);
    Emit(relay, IC_IF_BIT_CLEAR, "$mcr");
    Emit(relay, IC_SET_BIT, "$mcr");
    Emit(relay, IC_ELSE);
    Emit(relay, IC_COPY_BIT, "$mcr", "$rung_top");
    Emit(relay, IC_END_IF);
    OpenRung(relay, 1);
    Emit(relay, IC_COPY_BIT, "Ya", "$rung_top");
    EXPECT_EQ(FS_STATIC, StorageOf(PlanFirmware(relay), relay, "$mcr", SYM_BIT));
    EXPECT_TRUE(Contains(FirmwareText(relay), "static BOOL I_b_mcr;\n"));
}

TEST(Firmware, RungsAreFunctionsCalledInOrder) {
    Compilation c;
    Emit(c, IC_SET_BIT, "$mcr");
    OpenRung(c, 0);
    Emit(c, IC_COPY_BIT, "Ya", "$rung_top");
    OpenRung(c, 2);  // rung 2 (the second) was a lone comment: no code
    Emit(c, IC_COPY_BIT, "Yb", "$rung_top");
    FirmwarePlan plan = PlanFirmware(c);
    EXPECT_EQ((std::vector<int32_t>{1, 3}), plan.rungNumbers);
    std::string text = FirmwareText(c);
    EXPECT_TRUE(Contains(text, "\nstatic void Rung1(void)\n{\n    BOOL I_b_rung_top = 0;\n"
                               "    I_b_rung_top = 1;\n    U_b_Ya = I_b_rung_top;\n}\n"));
    EXPECT_TRUE(Contains(text, "void PlcCycle(void)\n{\n    Rung1();\n    Rung3();\n}\n"));
}

// The statements of the arithmetic, the tests that C would warn about as written, and the
// peripherals' calls.
TEST(Firmware, StatementsOfEachOperation) {
    Compilation c;
    Emit(c, IC_ADD, "s", "a", "b");
    Emit(c, IC_MUL, "s", "s", "b");
    Emit(c, IC_INCREMENT_VAR, "n");
    Emit(c, IC_DIV, "q", "a", "b");
    Emit(c, IC_DIV, "q", "q", "a");
    EmitLiteral(c, IC_SET_VAR_LITERAL, "n", -32768);
    Emit(c, IC_IF_VAR_EQUALS_VAR, "n", "n");
    EmitLiteral(c, IC_IF_VAR_LESS_LITERAL, "n", -32768);
    Emit(c, IC_END_IF);
    Emit(c, IC_END_IF);
    Emit(c, IC_READ_ADC, "Ab");
    Emit(c, IC_READ_ADC, "Aa");
    Emit(c, IC_READ_ADC, "Ab");
    Emit(c, IC_UART_RECV, "ch", "Yrx");
    EmitLiteral(c, IC_EEPROM_READ, "total", 2);
    EmitLiteral(c, IC_EEPROM_WRITE, "total", 2);
    Emit(c, IC_SET_PWM, "duty", "1000");
    FirmwarePlan plan = PlanFirmware(c);
    EXPECT_EQ(2u, plan.peripherals.adcInputs.size());
    EXPECT_EQ(2, plan.peripherals.divisions);
    EXPECT_TRUE(plan.peripherals.uart && plan.peripherals.eeprom && plan.peripherals.pwm);
    std::string text = FirmwareText(c);
    for (const char *statement : {
             "    U_i_s = PlcAdd(U_i_a, U_i_b);\n",
             "    U_i_s = PlcMul(U_i_s, U_i_b);\n",
             "    U_i_n = PlcAdd(U_i_n, 1);\n",
             "    if (U_i_b == 0) { U_i_q = 0; PLC_DIVISION_BY_ZERO(0); } else { U_i_q = PlcQuotient(U_i_a, U_i_b); }\n",
             "    if (U_i_a == 0) { U_i_q = 0; PLC_DIVISION_BY_ZERO(1); } else { U_i_q = PlcQuotient(U_i_q, U_i_a); }\n",
             "    U_i_n = (-32767 - 1);\n",
             "    if (1) {\n        if (0) {\n        }\n    }\n",
             "    U_i_Ab = PlcAdcImage[0];\n    U_i_Aa = PlcAdcImage[1];\n    U_i_Ab = PlcAdcImage[0];\n",
             "    if (PlcUartByte >= 0) { U_i_ch = PlcUartByte; PlcUartByte = -1; U_b_Yrx = 1; } else { U_b_Yrx = 0; }\n",
             "    U_i_total = PlcEepromRead(2);\n    PlcEepromWrite(2, U_i_total);\n",
             "    PlcSetPwm(U_i_duty);\n",
             "extern SWORD PlcAdcImage[2];",
         }) {
        EXPECT_TRUE(Contains(text, statement)) << statement;
    }
}

TEST(Firmware, RefusesANameThatIsNoIdentifier) {
    Compilation c;
    Emit(c, IC_SET_BIT, "Ygood");
    Emit(c, IC_SET_BIT, "Y;bad");
    TextOut out;
    EXPECT_FALSE(GenerateFirmwareC(c, out));
    EXPECT_TRUE(out.text.empty());
    ASSERT_FALSE(c.diag.reports.empty());
    EXPECT_EQ("Name 'Y;bad' can't be written to the C file: use only letters, digits and underscores.",
              c.diag.reports.back().message);
    EXPECT_EQ(CE_C_NAME, c.diag.reports.back().code);  // the refusal the fixed back end reports
}

// For gcc: a test that only writes one bit is an assignment without a branch, in each of the
// three forms of block; any other block stays an if.
TEST(Firmware, BranchlessBitWritesWhenAsked) {
    Compilation c;
    Emit(c, IC_IF_BIT_CLEAR, "Xa");   // a contact
    Emit(c, IC_CLEAR_BIT, "Ra");
    Emit(c, IC_END_IF);
    Emit(c, IC_IF_BIT_SET, "Rb");     // a branch into its block's output
    Emit(c, IC_SET_BIT, "Rc");
    Emit(c, IC_END_IF);
    EmitLiteral(c, IC_IF_VAR_LESS_LITERAL, "n", 5);  // the write in the ELSE branch
    Emit(c, IC_ELSE);
    Emit(c, IC_SET_BIT, "Rd");
    Emit(c, IC_END_IF);
    Emit(c, IC_IF_VAR_GREATER_VAR, "n", "m");  // both ways: a copy of the test
    Emit(c, IC_CLEAR_BIT, "Re");
    Emit(c, IC_ELSE);
    Emit(c, IC_SET_BIT, "Re");
    Emit(c, IC_END_IF);
    Emit(c, IC_IF_BIT_SET, "Rf");     // two writes: an if
    Emit(c, IC_SET_BIT, "Rg");
    Emit(c, IC_SET_BIT, "Rh");
    Emit(c, IC_END_IF);
    FirmwareOptions branchless;
    branchless.branchlessBits = true;
    TextOut out;
    ASSERT_TRUE(GenerateFirmwareC(c, out, branchless));
    for (const char *statement : {"    U_b_Ra &= !(!U_b_Xa);\n", "    U_b_Rc |= U_b_Rb;\n",
                                  "    U_b_Rd |= !((U_i_n < 5));\n", "    U_b_Re = !((U_i_n > U_i_m));\n",
                                  "    if (U_b_Rf) {\n        U_b_Rg = 1;\n        U_b_Rh = 1;\n    }\n"})
        EXPECT_TRUE(Contains(out.text, statement)) << statement << out.text;
    std::string branches = FirmwareText(c);
    EXPECT_TRUE(Contains(branches, "    if (!U_b_Xa) {\n        U_b_Ra = 0;\n    }\n")) << branches;
    EXPECT_FALSE(Contains(branches, "|="));
}

// A long rung is several functions, each beginning at the rung's top level; a variable that
// crosses from one part to the next is kept as a static.
TEST(Firmware, LongRungsAreSplitAtTheirTopLevel) {
    Compilation c;
    Emit(c, IC_SET_BIT, "$mcr");
    OpenRung(c, 0);
    for (int i = 0; i < 400; i++) {  // 400 contacts: 1200 operations and 400 node states
        Emit(c, IC_IF_BIT_CLEAR, ("X" + std::to_string(i % 7)).c_str());
        Emit(c, IC_CLEAR_BIT, "$rung_top");
        Emit(c, IC_END_IF);
        AppendState(c.code, i, Name(c, "$rung_top"));
    }
    Emit(c, IC_COPY_BIT, "Ya", "$rung_top");
    FirmwarePlan plan = PlanFirmware(c);
    ASSERT_GE(plan.rungParts.size(), 3u);
    for (size_t r = 0; r < plan.rungParts.size(); r++) {
        EXPECT_EQ(1, plan.rungNumbers[r]);
        EXPECT_EQ(int32_t(r + 1), plan.rungParts[r]);
        if (r > 0) {
            EXPECT_EQ(IC_IF_BIT_CLEAR, c.code.ops[plan.rungStarts[r]].op);  // a contact begins the part
        }
    }
    EXPECT_EQ(FS_STATIC, StorageOf(plan, c, "$rung_top", SYM_BIT));
    std::string text = FirmwareText(c);
    EXPECT_TRUE(Contains(text, "\nstatic void Rung1_2(void)\n"));
    EXPECT_TRUE(Contains(text, "    Rung1();\n    Rung1_2();\n    Rung1_3();\n"));
}
