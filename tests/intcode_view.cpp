// Readable views of the intermediate code for the rung compiler's tests.
#include "intcode_view.h"
#include "ladder_builder.h"

#include <gtest/gtest.h>

std::string Show(const IntCodeOp &op) {
    static const struct {
        IntOpcode op;
        const char *text;
    } names[] = {
        {IC_SET_BIT, "SET"}, {IC_CLEAR_BIT, "CLEAR"}, {IC_COPY_BIT, "COPY"},
        {IC_SET_VAR_LITERAL, "SET_VAR"}, {IC_COPY_VAR, "COPY_VAR"}, {IC_INCREMENT_VAR, "INC"},
        {IC_ADD, "ADD"}, {IC_SUB, "SUB"}, {IC_MUL, "MUL"}, {IC_DIV, "DIV"},
        {IC_READ_ADC, "READ_ADC"}, {IC_SET_PWM, "SET_PWM"}, {IC_UART_SEND, "UART_SEND"},
        {IC_UART_RECV, "UART_RECV"}, {IC_EEPROM_BUSY_CHECK, "EE_BUSY"},
        {IC_EEPROM_READ, "EE_READ"}, {IC_EEPROM_WRITE, "EE_WRITE"},
        {IC_IF_BIT_SET, "IF_SET"}, {IC_IF_BIT_CLEAR, "IF_CLEAR"},
        {IC_IF_VAR_LESS_LITERAL, "IF_LESS"}, {IC_IF_VAR_EQUALS_VAR, "IF_EQU"},
        {IC_IF_VAR_GREATER_VAR, "IF_GRT"}, {IC_ELSE, "ELSE"}, {IC_END_IF, "END_IF"},
        {IC_NODE_STATE, "STATE"}, {IC_COMMENT, "COMMENT"},
    };
    std::string s = "?";
    for (const auto &n : names)
        if (n.op == op.op) s = n.text;
    for (const char *name : {op.name1, op.name2, op.name3})
        if (name[0]) s += std::string(" ") + name;
    if (op.op == IC_EEPROM_READ || op.op == IC_EEPROM_WRITE) s += " @" + std::to_string(op.literal);
    if (op.op == IC_SET_VAR_LITERAL || op.op == IC_IF_VAR_LESS_LITERAL)
        s += " #" + std::to_string(op.literal);
    return s;
}

std::vector<std::string> Compiled() {
    std::vector<std::string> ops;
    for (int i = 0; i < IntCodeLen; i++) ops.push_back(Show(IntCode[i]));
    return ops;
}

std::vector<std::string> ElementOps(CircuitSlot element) {
    SetRungs({Block({element})});
    Prog.cycleTime = 50000;  // as the compile stage fixes it; SetRungs restores the default
    EXPECT_TRUE(GenerateIntermediateCode());
    std::vector<std::string> ops = Compiled();
    if (ops.size() < 7) return ops;
    // $mcr, "", "start rung 1", copy, state, "start series [" ... "] finish series"
    return std::vector<std::string>(ops.begin() + 6, ops.end() - 1);
}
