// Tests of the Modbus address map (modbus/map.h): a list of every type, laid out by hand from
// docs/modbus.md's rules (coils: outputs and relays in list order, then the inputs as the
// --modbus-inputs block; discrete inputs; input registers; holding registers from 16, then
// the readings' block; variables numbered in that order); the classic numbers at their
// five- and six-digit edges; the program's identity; and that `varnel io --modbus` and the
// PC kit's tables give what the core computes for an example.
#include "modbus/map.h"

#include "testutil.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <string>
#include <vector>

namespace {

IoList ListOf(const std::vector<std::pair<const char *, IoType>> &entries) {
    static IoList io;  // large: kept out of the stack
    io.count = 0;
    for (const auto &[name, type] : entries) {
        IoEntry &e = io.entries[io.count++];
        snprintf(e.name, sizeof e.name, "%s", name);
        e.type = type;
        e.pin = 0;
    }
    return io;
}

struct Expected {
    const char *name;
    ModbusTable table;
    uint16_t address;
    bool inputsOnly;
    int32_t variable;
    bool writable;
};

TEST(ModbusMap, EveryTypeStandsWhereTheRulesPutIt) {
    IoList io = ListOf({{"Ya", IOT_DIGITAL_OUT}, {"Xa", IOT_DIGITAL_IN}, {"Ra", IOT_INTERNAL_RELAY},
                        {"Aa", IOT_ADC_IN}, {"Ta", IOT_TON}, {"Xb", IOT_DIGITAL_IN}, {"Ga", IOT_GENERAL},
                        {"Pd", IOT_PWM_OUT}, {"Cc", IOT_COUNTER}});
    ModbusMap map = BuildModbusMap(io);
    const Expected expected[] = {
        {"Ya", MT_COIL, 0, false, 0, true},
        {"Ra", MT_COIL, 1, false, 1, true},
        {"Xa", MT_COIL, 2, true, 2, true},
        {"Xb", MT_COIL, 3, true, 3, true},
        {"Xa", MT_DISCRETE_INPUT, 0, false, 2, false},
        {"Xb", MT_DISCRETE_INPUT, 1, false, 3, false},
        {"Aa", MT_INPUT_REGISTER, 0, false, 4, false},
        {"Ta", MT_HOLDING_REGISTER, 16, false, 5, true},
        {"Ga", MT_HOLDING_REGISTER, 17, false, 6, true},
        {"Pd", MT_HOLDING_REGISTER, 18, false, 7, true},
        {"Cc", MT_HOLDING_REGISTER, 19, false, 8, true},
        {"Aa", MT_HOLDING_REGISTER, 20, true, 4, true},
    };
    ASSERT_EQ(std::size(expected), map.entries.size());
    for (size_t i = 0; i < map.entries.size(); i++) {
        const ModbusEntry &e = map.entries[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(expected[i].name, e.name);
        EXPECT_EQ(expected[i].table, e.table);
        EXPECT_EQ(expected[i].address, e.address);
        EXPECT_EQ(expected[i].inputsOnly, e.inputsOnly);
        EXPECT_EQ(expected[i].variable, e.variable);
        EXPECT_EQ(expected[i].writable, e.writable);
    }
    EXPECT_EQ(9, map.variables);
    EXPECT_EQ(2, map.coils);
    EXPECT_EQ(2, map.discreteInputs);
    EXPECT_EQ(1, map.inputRegisters);
    EXPECT_EQ(4, map.holdingRegisters);
    EXPECT_EQ(2, map.inputCoils);
    EXPECT_EQ(1, map.inputHolding);
    ModbusLayout l = LayoutOf(map);
    EXPECT_EQ((std::vector<uint16_t>{0, 2, 4, 5}), std::vector<uint16_t>(l.first, l.first + 4));
    EXPECT_EQ((std::vector<uint16_t>{2, 4}), std::vector<uint16_t>(l.inputFirst, l.inputFirst + 2));
}

TEST(ModbusMap, AnEmptyListHasOnlyTheFixedRegisters) {
    ModbusMap map = BuildModbusMap(ListOf({}));
    EXPECT_TRUE(map.entries.empty());
    EXPECT_EQ(0, map.variables);
}

TEST(ModbusMap, ClassicNumbers) {
    const struct {
        ModbusTable table;
        uint16_t address;
        const char *number;
    } cases[] = {
        {MT_COIL, 0, "00001"},           {MT_DISCRETE_INPUT, 0, "10001"},
        {MT_INPUT_REGISTER, 0, "30001"}, {MT_HOLDING_REGISTER, 16, "40017"},
        {MT_HOLDING_REGISTER, 9998, "49999"}, {MT_HOLDING_REGISTER, 9999, "410000"},
        {MT_DISCRETE_INPUT, 32768, "132769"}, {MT_COIL, 65535, "065536"},
    };
    for (const auto &c : cases) EXPECT_EQ(c.number, ClassicNumber(c.table, c.address)) << c.address;
}

TEST(ModbusMap, TheIoViewAndThePcKitGiveTheCoresMap) {
    TestFolder f;
    std::string project = std::string(VARNEL_TESTS_DIR) + "/../examples/conveyor_count.ld";
    ToolRun io = RunVarnel(f.dir, {"io", project, "--modbus", "--format", "json"});
    ASSERT_EQ(0, io.status) << io.err;
    nlohmann::json doc = nlohmann::json::parse(io.out);
    // The I/O list is sorted by type, then name: Ylamp, Ymotor (outputs), Rbatch (relay),
    // Xbox, Xrun (inputs), Tpause (a timer), Cboxes (a counter).
    std::vector<std::string> rows;
    for (const auto &e : doc["entries"])
        if (e["type"] != "status" && e["type"] != "force")
            rows.push_back(e["table"].get<std::string>() + " " + std::to_string(e["address"].get<int>()) + " " +
                           e["name"].get<std::string>() + " " + std::to_string(e["forced_flag"].get<int>()));
    EXPECT_EQ((std::vector<std::string>{"coil 0 Ylamp 32768", "coil 1 Ymotor 32769", "coil 2 Rbatch 32770",
                                        "coil 3 Xbox 32771", "coil 4 Xrun 32772", "discrete input 0 Xbox 32771",
                                        "discrete input 1 Xrun 32772", "holding register 16 Tpause 32773",
                                        "holding register 17 Cboxes 32774"}),
              rows);
    EXPECT_EQ(16u + 9u, doc["entries"].size());  // the fixed registers' rows and the 9 above
    ToolRun kit = RunVarnel(f.dir, {"kit", project, "--host", f / "kit"});
    ASSERT_EQ(0, kit.status) << kit.err;
    std::string ioC = ReadFile(f / "kit/io.c");
    EXPECT_TRUE(Contains(ioC, "const uint32_t PlcMbIdentity = " + doc["identity"].get<std::string>() + "UL;")) << ioC;
    EXPECT_TRUE(Contains(ioC, "const uint16_t PlcMbCount[4] = {3, 2, 0, 2};"));
    EXPECT_TRUE(Contains(ioC, "const uint16_t PlcMbFirstVariable[4] = {0, 3, 5, 5};"));
    EXPECT_TRUE(Contains(ioC, "const uint16_t PlcMbInputCount[2] = {2, 0};"));
}

TEST(ModbusMap, TheIdentityFollowsTheCodeOnly) {
    TestFolder f;
    const std::string program = "LADDER PROJECT\n\nPROGRAM\nRUNG\n    CONTACTS Xa 0\n    TON Tt 100000\n    COIL Yb 0 0 0\nEND\n";
    WriteFile(f / "a.ld", program);
    WriteFile(f / "b.ld", "LADDER PROJECT\nMICRO=Atmel AVR ATmega8 28-PDIP\n\nPROGRAM\nRUNG\n    CONTACTS Xa 0\n    TON Tt 100000\n    COIL Yb 0 0 0\nEND\n");
    WriteFile(f / "c.ld", "LADDER PROJECT\n\nPROGRAM\nRUNG\n    CONTACTS Xa 0\n    TON Tt 150000\n    COIL Yb 0 0 0\nEND\n");
    auto identity = [&](const char *name) {
        ToolRun r = RunVarnel(f.dir, {"io", f / name, "--modbus", "--format", "json"});
        return r.status == 0 ? nlohmann::json::parse(r.out)["identity"].get<std::string>() : r.err;
    };
    EXPECT_EQ(identity("a.ld"), identity("b.ld"));  // the chip named changes no operation
    EXPECT_NE(identity("a.ld"), identity("c.ld"));  // a timer's delay does
}

}  // namespace
