// varnel io. The list is the one GenerateIoList builds for the compiler, read as it stands
// in the program record; nothing here sorts or types names again. Ports and bits come from
// the pin table of the target the MICRO= line selected; a pin that table does not hold, or a
// file without a known MICRO=, leaves them empty.
#include "check/iolist_view.h"

#include "tool/findings.h"
#include "check/uses.h"
#include "check/modbus_view.h"

#include "base/shown.h"
#include "iolist/iolist.h"
#include "model/kinds.h"
#include "targets/mcutable.h"
#include "tool/commands.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

namespace {

// OU_NONE leaves the switch by its break and gives the same empty string as a value the enum does
// not name.
const char *UseName(OperandUse use) {
    switch (use) {
    case OU_READ: return "read";
    case OU_WRITE: return "write";
    case OU_READ_WRITE: return "read-write";
    case OU_NONE: break;
    }
    return "";
}

// One row of the list, with its place on the target and its uses.
struct IoRow {
    // Pin and bit are kept as text so that an empty string can mean "none", while bit "0" stays a
    // real bit number.
    std::string name, type, pin, port, bit;
    // These point into the vector handed to Rows, which must outlive the rows and must not grow
    // while they are in use.
    std::vector<const NameUse *> uses;
};

// Fills port and bit from the first table record with this pin number. Without a target, for pin 0
// or when no record matches, the row keeps the empty strings Rows gave it.
void FindPort(const McuInfo *mcu, int32_t pin, IoRow &row) {
    if (!mcu || pin == 0) return;
    for (int32_t i = 0; i < mcu->pinCount; i++) {
        const McuPinInfo &p = mcu->pinTable[i];
        if (p.pin != pin) continue;
        // The prefix is a single character put before the port, so prefix 'P' and port 'B' give
        // "PB".
        row.port = std::string(1, mcu->portPrefix) + p.port;
        row.bit = std::to_string(p.bit);
        return;
    }
}

// The rows of the list, each with the uses of its name: the entry a use belongs to is found
// by the name's id, so the uses are read once whatever the list's length.
std::vector<IoRow> Rows(const Compilation &c, const std::vector<NameUse> &uses) {
    std::vector<IoRow> rows;
    std::vector<int32_t> rowOf(NameCount(c.code.names), -1);  // by name id
    for (int i = 0; i < c.prog.io.count; i++) {
        const IoEntry &e = c.prog.io.entries[i];
        IoRow row = {e.name, IoTypeWord(e.type), e.pin ? std::to_string(e.pin) : "", "", "", {}};
        FindPort(c.prog.mcu, e.pin, row);
        NameId id = FindName(c.code.names, e.name);
        if (id > 0) rowOf[size_t(id)] = i;  // a name no element uses has no id
        rows.push_back(row);
    }
    for (const NameUse &u : uses)
        if (rowOf[size_t(u.id)] >= 0) rows[size_t(rowOf[size_t(u.id)])].uses.push_back(&u);
    return rows;
}

std::string UseText(const NameUse &u) {
    return "rung " + std::to_string(u.at->rung + 1) + ", line " + std::to_string(u.place.line) +
           ": " + KindInfo(u.at->kind)->keyword + ", " + UseName(u.use);
}

void PrintText(const std::vector<IoRow> &rows, bool xref) {
    std::vector<std::vector<std::string>> table = {{"NAME", "TYPE", "PIN", "PORT", "BIT"}};
    for (const IoRow &r : rows) table.push_back({ShownText(r.name), r.type, r.pin, r.port, r.bit});
    size_t widths[5] = {};
    for (const auto &cells : table)
        for (size_t k = 0; k < 5; k++) widths[k] = std::max(widths[k], cells[k].size());
    for (size_t i = 0; i < table.size(); i++) {
        std::string line;
        for (size_t k = 0; k < 5; k++) {
            line += table[i][k];
            if (k < 4) line += std::string(widths[k] - table[i][k].size() + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        printf("%s\n", line.c_str());
        if (!xref || i == 0) continue;
        for (const NameUse *u : rows[i - 1].uses) printf("    %s\n", UseText(*u).c_str());
    }
}

// A CSV field, quoted when it holds a comma, a quote or a line end.
std::string Field(const std::string &s) {
    if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
    std::string q = "\"";
    // Quotes inside the field are doubled, so a"b,c is written as "a""b,c".
    for (char ch : s) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return q + "\"";
}

void PrintCsv(const std::vector<IoRow> &rows, bool xref) {
    printf(xref ? "name,type,pin,port,bit,rung,line,column,element,use\n" : "name,type,pin,port,bit\n");
    for (const IoRow &r : rows) {
        std::string entry = Field(ShownText(r.name)) + "," + r.type + "," + r.pin + "," + r.port + "," + r.bit;
        if (!xref) {
            printf("%s\n", entry.c_str());
            continue;
        }
        for (const NameUse *u : r.uses)
            printf("%s,%d,%d,%d,%s,%s\n", entry.c_str(), u->at->rung + 1, int(u->place.line),
                   int(u->place.column), KindInfo(u->at->kind)->keyword, UseName(u->use));
    }
}

// std::stoi throws on text that is not a number, so pass only strings made by std::to_string, or
// the empty one.
nlohmann::json NumberOrNull(const std::string &s) {
    return s.empty() ? nlohmann::json(nullptr) : nlohmann::json(std::stoi(s));
}

void PrintJson(const Compilation &c, const std::vector<IoRow> &rows, bool xref) {
    nlohmann::json entries = nlohmann::json::array();
    for (const IoRow &r : rows) {
        nlohmann::json e = {{"name", r.name},
                            {"type", r.type},
                            {"pin", NumberOrNull(r.pin)},
                            {"port", r.port.empty() ? nlohmann::json(nullptr) : nlohmann::json(r.port)},
                            {"bit", NumberOrNull(r.bit)}};
        if (xref) {
            nlohmann::json uses = nlohmann::json::array();
            for (const NameUse *u : r.uses)
                uses.push_back({{"rung", u->at->rung + 1},
                                {"line", u->place.line},
                                {"column", u->place.column},
                                {"element", KindInfo(u->at->kind)->keyword},
                                {"use", UseName(u->use)}});
            e["uses"] = uses;
        }
        entries.push_back(e);
    }
    nlohmann::json doc = {{"micro", c.prog.mcu ? nlohmann::json(c.prog.mcu->name) : nlohmann::json(nullptr)},
                          {"entries", entries}};
    // Names are bytes as the file holds them; invalid UTF-8 is replaced rather than refused.
    printf("%s\n", doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

// After the listing, on standard error so that a CSV or JSON listing stays whole: how many
// names the full list left out.
void PrintLeftOut(const IoListLeftOut &leftOut) {
    size_t n = LeftOutCount(leftOut);
    if (n == 0) return;
    fprintf(stderr,
            "varnel io: note: %zu name%s left out of the listing, as the I/O list holds at most %d "
            "names; the first is '%s' (varnel lint -Wio-list-full shows where it is used)\n",
            n, n == 1 ? " is" : "s are", MAX_IO, ShownText(FirstLeftOut(leftOut)).c_str());
}

// The map needs the program's identity, so the program must compile.
int PrintModbusView(CheckedProject &cp, const IoViewOptions &options) {
    if (!GenerateToolCode(cp.p, stderr)) return TOOL_BAD_INPUT;
    PrintModbusMap(BuildModbusMap(cp.p.c->prog.io), ProgramIdentity(cp.p.c->code), options.format);
    return TOOL_OK;
}

}  // namespace

int RunIoView(const std::string &path, const IoViewOptions &options) {
    CheckedProject cp;
    if (!LoadForCheck(path, cp, stderr)) return TOOL_BAD_INPUT;
    Compilation &c = *cp.p.c;
    std::vector<Finding> findings;
    if (!cp.loaded) {
        ReaderFindings(cp.p, findings);
        PrintFindings(stderr, cp.p, findings, options.errorLimit);
        return TOOL_BAD_INPUT;
    }
    IoListLeftOut leftOut;
    IoListBuild build = IoListOf(c);
    build.leftOut = &leftOut;
    if (GenerateIoList(build, -1) == IO_LIST_REFUSED) {
        const Report &r = c.diag.reports.back();
        findings.push_back({RK_ERROR, r.place, r.message, "", {}, ""});
        PrintFindings(stderr, cp.p, findings, options.errorLimit);
        return TOOL_BAD_INPUT;
    }
    if (options.modbus) return PrintModbusView(cp, options);
    std::vector<LeafRef> leaves = ProgramLeaves(c);
    std::vector<NameUse> uses = NameUses(c, leaves);
    std::vector<IoRow> rows = Rows(c, uses);
    if (options.format == "csv") PrintCsv(rows, options.xref);
    else if (options.format == "json") PrintJson(c, rows, options.xref);
    else PrintText(rows, options.xref);
    PrintLeftOut(leftOut);
    return TOOL_OK;
}
