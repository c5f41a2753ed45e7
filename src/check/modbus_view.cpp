// varnel io --modbus. The rows come from the core's map as they are; this file only lays
// them out, with the fixed registers' names from one table.
#include "check/modbus_view.h"

#include "base/shown.h"
#include "iolist/iolist.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Lays out the program's Modbus map as aligned text, CSV or JSON on standard output.
// PrintModbusMap has Rows turn the map's entries into rows of ready-made strings, with the fixed
// registers inserted among them, and hands the rows to one of three printers. The printers
// therefore agree on order and wording, and differ only in escaping and framing. The table of
// fixed registers also serves FixedRegisterName, so a lookup by address and the printed map give
// the same names.
struct FixedRow {
    uint16_t address;
    const char *name;
    bool writable;
};

// The order here is the order printed. The flag fills only the access column; nothing here
// enforces it.
const FixedRow FixedRows[] = {
    {MR_MAGIC, "magic", false},
    {MR_LAYOUT, "layout", false},
    {MR_IDENTITY_HIGH, "identity_high", false},
    {MR_IDENTITY_LOW, "identity_low", false},
    {MR_SCAN_HIGH, "scan_high", false},
    {MR_SCAN_LOW, "scan_low", false},
    {MR_OVERRUNS, "overruns", false},
    {MR_FORCED, "forced", false},
    {MR_FORCE_COMMAND, "force_command", true},
    {MR_FORCE_TABLE, "force_table", true},
    {MR_FORCE_ADDRESS, "force_address", true},
    {MR_FORCE_VALUE, "force_value", true},
    {MR_COILS, "coils", false},
    {MR_DISCRETE_INPUTS, "discrete_inputs", false},
    {MR_INPUT_REGISTERS, "input_registers", false},
    {MR_HOLDING_REGISTERS, "holding_registers", false},
};

// One printed row: the fixed registers' and the program's alike.
struct MapRow {
    std::string table, address, number, name, type, access, forcedFlag;  // forcedFlag: its discrete input
    // The number behind forcedFlag, kept for JSON, where a negative value becomes null; text and
    // CSV leave the cell empty.
    int forcedFlagAddress;  // -1 for the fixed registers
};

std::vector<MapRow> Rows(const ModbusMap &map) {
    std::vector<MapRow> rows;
    for (const ModbusEntry &e : map.entries) {
        // inputsOnly is tested first, so an entry that has it set shows the conditional access
        // whatever its writable says.
        std::string access = e.inputsOnly ? "read-write with --modbus-inputs" : e.writable ? "read-write" : "read";
        // The flag follows the variable's number, not the entry's address, so entries of one
        // variable share a flag.
        uint16_t flag = uint16_t(MODBUS_FORCED_FLAGS_BASE + e.variable);
        rows.push_back({ModbusTableName(e.table), std::to_string(e.address), ClassicNumber(e.table, e.address),
                        e.name, IoTypeWord(e.type), access, std::to_string(flag), int(flag)});
    }
    // The fixed registers stand before the program's holding registers.
    auto holding = std::find_if(rows.begin(), rows.end(), [](const MapRow &r) { return r.table == "holding register"; });
    // Collected apart and inserted in one go, because an insertion into rows invalidates the
    // iterator holding. With no holding register in the map, holding is the end and these rows
    // come last. The search compares the table's printed name, so that text must stay equal to the
    // one ModbusTableName gives.
    std::vector<MapRow> fixed;
    for (const FixedRow &f : FixedRows)
        fixed.push_back({"holding register", std::to_string(f.address), ClassicNumber(MT_HOLDING_REGISTER, f.address),
                         f.name, f.address >= MR_FORCE_COMMAND && f.address <= MR_FORCE_VALUE ? "force" : "status",
                         f.writable ? "read-write" : "read", "", -1});
    rows.insert(holding, fixed.begin(), fixed.end());
    return rows;
}

std::string Hex(uint32_t identity) {
    // Ten characters and the terminator fit; 0x1A2B gives "0x00001A2B", always eight digits.
    char text[16];
    snprintf(text, sizeof text, "0x%08X", unsigned(identity));
    return text;
}

void PrintText(uint32_t identity, const std::vector<MapRow> &rows) {
    printf("identity %s, layout %u; forced flags: discrete input %u + the variable's number\n",
           Hex(identity).c_str(), unsigned(MODBUS_LAYOUT), unsigned(MODBUS_FORCED_FLAGS_BASE));
    // The header is an ordinary row, so its words count towards the column widths too.
    std::vector<std::vector<std::string>> table = {{"TABLE", "ADDRESS", "NUMBER", "NAME", "TYPE", "ACCESS", "FORCED-FLAG"}};
    for (const MapRow &r : rows)
        table.push_back({r.table, r.address, r.number, ShownText(r.name), r.type, r.access, r.forcedFlag});
    // Seven is the number of cells in the header and in every row pushed above; a column added
    // there needs this size and the loops below changed, as cells are indexed without a check.
    size_t widths[7] = {};
    for (const auto &cells : table)
        for (size_t k = 0; k < 7; k++) widths[k] = std::max(widths[k], cells[k].size());
    for (const auto &cells : table) {
        std::string line;
        // Each cell but the last is padded to its column's width plus two blanks: in a column 16
        // wide, "TABLE" gets 16 - 5 + 2 = 13. A fixed register's empty last cell would leave that
        // padding at the line's end, hence the trimming.
        for (size_t k = 0; k < 7; k++) line += cells[k] + (k < 6 ? std::string(widths[k] - cells[k].size() + 2, ' ') : "");
        while (!line.empty() && line.back() == ' ') line.pop_back();
        printf("%s\n", line.c_str());
    }
}

// Quotes a CSV field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a"b becomes "a""b".
std::string Field(const std::string &s) {
    if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
    std::string q = "\"";
    for (char ch : s) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return q + "\"";
}

// Only the name passes through Field; the other cells are written as they are, so a comma in one
// of them would shift the columns.
void PrintCsv(const std::vector<MapRow> &rows) {
    printf("table,address,number,name,type,access,forced_flag\n");
    for (const MapRow &r : rows)
        printf("%s,%s,%s,%s,%s,%s,%s\n", r.table.c_str(), r.address.c_str(), r.number.c_str(),
               Field(ShownText(r.name)).c_str(), r.type.c_str(), r.access.c_str(), r.forcedFlag.c_str());
}

// Names go in without ShownText, unlike in the other two forms, since the JSON library does its
// own escaping. The address was made by std::to_string in Rows, so std::stoi reads it back.
void PrintJson(const ModbusMap &map, uint32_t identity, const std::vector<MapRow> &rows) {
    nlohmann::json entries = nlohmann::json::array();
    for (const MapRow &r : rows)
        entries.push_back({{"table", r.table},
                           {"address", std::stoi(r.address)},
                           {"number", r.number},
                           {"name", r.name},
                           {"type", r.type},
                           {"access", r.access},
                           {"forced_flag", r.forcedFlagAddress < 0 ? nlohmann::json(nullptr) : nlohmann::json(r.forcedFlagAddress)}});
    nlohmann::json doc = {{"identity", Hex(identity)},
                          {"layout", MODBUS_LAYOUT},
                          {"coils", map.coils},
                          {"discrete_inputs", map.discreteInputs},
                          {"input_registers", map.inputRegisters},
                          {"holding_registers", map.holdingRegisters},
                          {"input_coils", map.inputCoils},
                          {"input_holding_registers", map.inputHolding},
                          {"entries", entries}};
    // With the replace handler, bytes that are not valid UTF-8 become U+FFFD; the default handler
    // would throw.
    printf("%s\n", doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

}  // namespace

const char *FixedRegisterName(uint16_t address) {
    for (const FixedRow &f : FixedRows)
        if (f.address == address) return f.name;
    // Callers must expect null for an address outside the table.
    return nullptr;
}

void PrintModbusMap(const ModbusMap &map, uint32_t identity, const std::string &format) {
    std::vector<MapRow> rows = Rows(map);
    // Any format other than "csv" and "json" prints as text, without an error.
    if (format == "csv") PrintCsv(rows);
    else if (format == "json") PrintJson(map, identity, rows);
    else PrintText(identity, rows);
}
