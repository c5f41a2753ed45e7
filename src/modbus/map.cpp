// The Modbus address map: a table of which I/O-list type goes where, and one walk of the
// list per table so that each table's addresses follow the list's order.
#include "modbus/map.h"

#include "base/bytes.h"
#include "base/diagnostics.h"

#include <cstdio>

namespace {

// Where a type of the I/O list stands: its table, and whether --modbus-inputs serves it a
// second time in a writable table (and which).
struct TypePlace {
    IoType type;
    ModbusTable table;
    bool alsoWritable;  // with --modbus-inputs, also in `writableTable`'s inputs-only block
    ModbusTable writableTable;
};

const TypePlace TypePlaces[] = {
    {IOT_DIGITAL_OUT, MT_COIL, false, MT_COIL},
    {IOT_INTERNAL_RELAY, MT_COIL, false, MT_COIL},
    {IOT_DIGITAL_IN, MT_DISCRETE_INPUT, true, MT_COIL},
    {IOT_ADC_IN, MT_INPUT_REGISTER, true, MT_HOLDING_REGISTER},
    {IOT_TON, MT_HOLDING_REGISTER, false, MT_HOLDING_REGISTER},
    {IOT_TOF, MT_HOLDING_REGISTER, false, MT_HOLDING_REGISTER},
    {IOT_RTO, MT_HOLDING_REGISTER, false, MT_HOLDING_REGISTER},
    {IOT_COUNTER, MT_HOLDING_REGISTER, false, MT_HOLDING_REGISTER},
    {IOT_GENERAL, MT_HOLDING_REGISTER, false, MT_HOLDING_REGISTER},
    {IOT_PWM_OUT, MT_HOLDING_REGISTER, false, MT_HOLDING_REGISTER},
    {IOT_UART_TX, MT_HOLDING_REGISTER, false, MT_HOLDING_REGISTER},
    {IOT_UART_RX, MT_HOLDING_REGISTER, false, MT_HOLDING_REGISTER},
};

const TypePlace &PlaceOf(IoType type) {
    for (const TypePlace &p : TypePlaces)
        if (p.type == type) return p;
    InternalError(__LINE__, "modbus map");
}

bool Writable(ModbusTable table) { return table == MT_COIL || table == MT_HOLDING_REGISTER; }

uint16_t FirstAddress(ModbusTable table) { return table == MT_HOLDING_REGISTER ? MODBUS_PROGRAM_HOLDING_BASE : 0; }

const ModbusTable TableOrder[] = {MT_COIL, MT_DISCRETE_INPUT, MT_INPUT_REGISTER, MT_HOLDING_REGISTER};

// The variables' numbers: the tables' own entries in the tables' order, each in list order.
std::vector<int32_t> NumberVariables(const IoList &io, int32_t &count) {
    std::vector<int32_t> variableOf(size_t(io.count), -1);
    count = 0;
    for (ModbusTable table : TableOrder)
        for (int i = 0; i < io.count; i++)
            if (PlaceOf(io.entries[i].type).table == table) variableOf[size_t(i)] = count++;
    return variableOf;
}

// One table: its own names in list order, then the inputs-only block.
void AddTable(const IoList &io, ModbusTable table, const std::vector<int32_t> &variableOf, ModbusMap &map) {
    uint16_t address = FirstAddress(table);
    for (int i = 0; i < io.count; i++) {
        const IoEntry &e = io.entries[i];
        if (PlaceOf(e.type).table == table)
            map.entries.push_back({e.name, e.type, table, address++, false, variableOf[size_t(i)], Writable(table)});
    }
    for (int i = 0; i < io.count; i++) {
        const IoEntry &e = io.entries[i];
        const TypePlace &p = PlaceOf(e.type);
        if (p.alsoWritable && p.writableTable == table)
            map.entries.push_back({e.name, e.type, table, address++, true, variableOf[size_t(i)], true});
    }
}

uint16_t Count(const ModbusMap &map, ModbusTable table, bool inputsOnly) {
    uint16_t n = 0;
    for (const ModbusEntry &e : map.entries) n += e.table == table && e.inputsOnly == inputsOnly;
    return n;
}

}  // namespace

ModbusMap BuildModbusMap(const IoList &io) {
    ModbusMap map;
    std::vector<int32_t> variableOf = NumberVariables(io, map.variables);
    for (ModbusTable table : TableOrder) AddTable(io, table, variableOf, map);
    map.coils = Count(map, MT_COIL, false);
    map.discreteInputs = Count(map, MT_DISCRETE_INPUT, false);
    map.inputRegisters = Count(map, MT_INPUT_REGISTER, false);
    map.holdingRegisters = Count(map, MT_HOLDING_REGISTER, false);
    map.inputCoils = Count(map, MT_COIL, true);
    map.inputHolding = Count(map, MT_HOLDING_REGISTER, true);
    return map;
}

uint32_t ProgramIdentity(const IntCode &code) {
    uint64_t h = 0x9E3779B97F4A7C15u;
    auto mix = [&h](uint64_t word) {
        h = (h ^ word) * 0xBF58476D1CE4E5B9u;
        h ^= h >> 31;
    };
    // Each name's text is hashed once, in the table's order: the operations name them all over
    // the table, and a big program's table is far larger than the processor's caches.
    std::vector<uint64_t> nameHashes(NameCount(code.names));
    for (size_t id = 1; id < nameHashes.size(); id++)
        nameHashes[id] = HashBytes(NameText(code.names, NameId(id)), NameLength(code.names, NameId(id)));
    auto name = [&](NameId id) {
        if (id == 0) return mix(0);
        mix(nameHashes[size_t(id)]);
    };
    for (const IntCodeOp &op : code.ops) {
        mix(uint64_t(op.op) << 32 | uint16_t(op.literal));
        mix(uint64_t(uint32_t(op.node)));
        name(op.name1);
        name(op.name2);
        name(op.name3);
    }
    return uint32_t(h ^ (h >> 32));
}

std::string ClassicNumber(ModbusTable table, uint16_t address) {
    char text[16];
    unsigned number = unsigned(address) + 1;
    snprintf(text, sizeof text, number <= 9999 ? "%u%04u" : "%u%05u", unsigned(table), number);
    return text;
}

const char *ModbusTableName(ModbusTable table) {
    switch (table) {
    case MT_COIL: return "coil";
    case MT_DISCRETE_INPUT: return "discrete input";
    case MT_INPUT_REGISTER: return "input register";
    case MT_HOLDING_REGISTER: return "holding register";
    }
    InternalError(__LINE__, "modbus map");
}

ModbusLayout LayoutOf(const ModbusMap &map) {
    // The variables are numbered table by table (NumberVariables); the inputs-only blocks are
    // the discrete inputs' and the input registers' own variables.
    ModbusLayout l = {};
    l.first[0] = 0;
    l.first[1] = map.coils;
    l.first[2] = uint16_t(map.coils + map.discreteInputs);
    l.first[3] = uint16_t(map.coils + map.discreteInputs + map.inputRegisters);
    l.inputFirst[0] = l.first[1];
    l.inputFirst[1] = l.first[2];
    auto slot = [](ModbusTable t) { return t == MT_COIL ? 0 : t == MT_DISCRETE_INPUT ? 1 : t == MT_INPUT_REGISTER ? 2 : 3; };
    // A table's variables must follow one an address from its first, as the runtimes read them.
    for (const ModbusEntry &e : map.entries) {
        int s = slot(e.table);
        uint16_t base = e.table == MT_HOLDING_REGISTER ? MODBUS_PROGRAM_HOLDING_BASE : 0;
        uint16_t own = s == 0 ? map.coils : s == 1 ? map.discreteInputs : s == 2 ? map.inputRegisters : map.holdingRegisters;
        int32_t expected = e.inputsOnly ? l.inputFirst[s == 0 ? 0 : 1] + (e.address - base - own) : l.first[s] + (e.address - base);
        if (expected != e.variable) InternalError(__LINE__, "modbus map");
    }
    return l;
}
