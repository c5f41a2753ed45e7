// varnel monitor: a Modbus client (libmodbus, TCP or RTU) that watches a running controller
// by the project's address map (modbus/map.h). It checks the controller's program identity
// against the project's, writes, forces and releases names, and shows the I/O list's live
// values: redrawn in place on a terminal, as plain lines otherwise; --record keeps the
// samples in the trace's CSV form (src/trace) with a `scan` column.
#include "monitor/monitor.h"

#include "base/shown.h"
#include "base/tempfile.h"
#include "tool/commands.h"
#include "tool/outputs.h"
#include "tool/project.h"
#include "trace/trace.h"
#include "modbus/map.h"

#include <modbus.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t Interrupted = 0;
void OnInterrupt(int) { Interrupted = 1; }

// The values of one poll: per map entry that is not inputs-only, its value and forced flag;
// the status registers.
struct Sample {
    uint16_t fixed[MODBUS_PROGRAM_HOLDING_BASE];
    std::vector<int32_t> values;  // by entry index (inputs-only entries unused)
    std::vector<uint8_t> forced;  // by variable
};

uint32_t Scan(const Sample &s) { return uint32_t(s.fixed[MR_SCAN_HIGH]) << 16 | s.fixed[MR_SCAN_LOW]; }

struct Connection {
    modbus_t *ctx = nullptr;
    ~Connection() {
        if (!ctx) return;
        modbus_close(ctx);
        modbus_free(ctx);
    }
};

bool Fail(const char *what) {
    fprintf(stderr, "varnel monitor: error: %s: %s\n", what, modbus_strerror(errno));
    return false;
}

bool Connect(const MonitorOptions &o, Connection &c) {
    if (!o.tcp.empty()) {
        size_t colon = o.tcp.rfind(':');
        std::string host = colon == std::string::npos ? "127.0.0.1" : o.tcp.substr(0, colon);
        std::string port = colon == std::string::npos ? o.tcp : o.tcp.substr(colon + 1);
        char *end = nullptr;
        long number = strtol(port.c_str(), &end, 10);
        if (port.empty() || *end || number < 1 || number > 65535) {
            fprintf(stderr, "varnel monitor: error: --tcp: '%s' is no HOST:PORT\n", ShownText(o.tcp).c_str());
            return false;
        }
        c.ctx = modbus_new_tcp(host.c_str(), int(number));
    } else {
        c.ctx = modbus_new_rtu(o.rtu.c_str(), o.baud, 'N', 8, 1);
    }
    if (!c.ctx) return Fail("cannot set up the connection");
    modbus_set_slave(c.ctx, o.slave);
    modbus_set_response_timeout(c.ctx, 1, 0);
    if (modbus_connect(c.ctx) != 0) return Fail(o.tcp.empty() ? o.rtu.c_str() : o.tcp.c_str());
    return true;
}

// Reads `count` bits or registers of a table from `address` on in requests the protocol allows.
bool ReadTable(modbus_t *ctx, ModbusTable table, uint16_t address, uint16_t count, std::vector<uint16_t> &out) {
    out.assign(count, 0);
    bool bits = table == MT_COIL || table == MT_DISCRETE_INPUT;
    int step = bits ? 2000 : 125;
    std::vector<uint8_t> b(static_cast<size_t>(step));
    for (int at = 0; at < count; at += step) {
        int n = std::min(step, count - at);
        int rc = 0;
        if (table == MT_COIL) rc = modbus_read_bits(ctx, address + at, n, b.data());
        else if (table == MT_DISCRETE_INPUT) rc = modbus_read_input_bits(ctx, address + at, n, b.data());
        else if (table == MT_INPUT_REGISTER) rc = modbus_read_input_registers(ctx, address + at, n, &out[size_t(at)]);
        else rc = modbus_read_registers(ctx, address + at, n, &out[size_t(at)]);
        if (rc != n) return false;
        if (bits)
            for (int i = 0; i < n; i++) out[size_t(at + i)] = b[size_t(i)];
    }
    return true;
}

// One poll of the whole map. The status block comes last, so the scan counter it gives is
// that of the last table read (each table is one scan's, the requests being served
// between scans).
bool Poll(modbus_t *ctx, const ModbusMap &map, Sample &s) {
    std::vector<uint16_t> table;
    s.values.assign(map.entries.size(), 0);
    const std::pair<ModbusTable, uint16_t> tables[] = {{MT_COIL, map.coils},
                                                       {MT_DISCRETE_INPUT, map.discreteInputs},
                                                       {MT_INPUT_REGISTER, map.inputRegisters}};
    for (auto [t, n] : tables) {
        if (n == 0) continue;
        if (!ReadTable(ctx, t, 0, n, table)) return false;
        for (size_t i = 0; i < map.entries.size(); i++)
            if (map.entries[i].table == t && !map.entries[i].inputsOnly) s.values[i] = table[map.entries[i].address];
    }
    // The program's holding registers and the fixed block in one request where they fit.
    if (!ReadTable(ctx, MT_HOLDING_REGISTER, 0, uint16_t(MODBUS_PROGRAM_HOLDING_BASE + map.holdingRegisters), table))
        return false;
    for (size_t i = 0; i < map.entries.size(); i++)
        if (map.entries[i].table == MT_HOLDING_REGISTER && !map.entries[i].inputsOnly)
            s.values[i] = int16_t(table[map.entries[i].address]);
    std::copy(table.begin(), table.begin() + MODBUS_PROGRAM_HOLDING_BASE, s.fixed);
    std::vector<uint16_t> flags;
    if (map.variables > 0 && !ReadTable(ctx, MT_DISCRETE_INPUT, MODBUS_FORCED_FLAGS_BASE, uint16_t(map.variables), flags))
        return false;
    s.forced.assign(flags.begin(), flags.end());
    return true;
}

const ModbusEntry *Find(const ModbusMap &map, const std::string &name, bool inputsOnly) {
    for (const ModbusEntry &e : map.entries)
        if (e.name == name && e.inputsOnly == inputsOnly) return &e;
    return nullptr;
}

bool UnknownName(const std::string &option, const std::string &name) {
    fprintf(stderr, "varnel monitor: error: %s: '%s' is no name of the program's I/O list\n", option.c_str(),
            ShownText(name).c_str());
    return false;
}

// NAME=V of --set and --force.
bool SplitAssignment(const std::string &option, const std::string &text, std::string &name, int &value) {
    size_t eq = text.find('=');
    char *end = nullptr;
    long v = eq == std::string::npos ? 0 : strtol(text.c_str() + eq + 1, &end, 10);
    if (eq == std::string::npos || eq == 0 || eq + 1 == text.size() || *end || v < -32768 || v > 32767) {
        fprintf(stderr, "varnel monitor: error: %s: '%s' is no NAME=VALUE (a value from -32768 to 32767)\n",
                option.c_str(), ShownText(text).c_str());
        return false;
    }
    name = text.substr(0, eq);
    value = int(v);
    return true;
}

bool Refused(const char *what, const std::string &name) {
    fprintf(stderr, "varnel monitor: error: %s %s: %s\n", what, ShownText(name).c_str(), modbus_strerror(errno));
    return false;
}

// A write of --set: a coil or holding register; an input's or reading's through the
// --modbus-inputs block.
bool SetName(modbus_t *ctx, const ModbusMap &map, const std::string &text) {
    std::string name;
    int value;
    if (!SplitAssignment("--set", text, name, value)) return false;
    const ModbusEntry *e = Find(map, name, false);
    if (e && !e->writable) e = Find(map, name, true);
    if (!e) return UnknownName("--set", name);
    int rc = e->table == MT_COIL ? modbus_write_bit(ctx, e->address, value != 0)
                                 : modbus_write_register(ctx, e->address, uint16_t(value));
    return rc == 1 || Refused("cannot set", name);
}

bool ForceCommand(modbus_t *ctx, uint16_t command, const ModbusEntry *e, int value, const std::string &name) {
    uint16_t block[4] = {command, uint16_t(e ? e->table : 0), uint16_t(e ? e->address : 0), uint16_t(value)};
    return modbus_write_registers(ctx, MR_FORCE_COMMAND, 4, block) == 4 ||
           Refused(command == MFC_FORCE ? "cannot force" : "cannot release", name);
}

bool ForceName(modbus_t *ctx, const ModbusMap &map, const std::string &text) {
    std::string name;
    int value;
    if (!SplitAssignment("--force", text, name, value)) return false;
    const ModbusEntry *e = Find(map, name, false);
    if (!e) return UnknownName("--force", name);
    bool bit = e->table == MT_COIL || e->table == MT_DISCRETE_INPUT;
    return ForceCommand(ctx, MFC_FORCE, e, bit ? value != 0 : value, name);
}

bool ReleaseName(modbus_t *ctx, const ModbusMap &map, const std::string &name) {
    if (name == "all") return ForceCommand(ctx, MFC_RELEASE_ALL, nullptr, 0, name);
    const ModbusEntry *e = Find(map, name, false);
    if (!e) return UnknownName("--release", name);
    return ForceCommand(ctx, MFC_RELEASE, e, 0, name);
}

// The entries shown: the I/O list's own (each name once), or --watch's.
bool Shown(const MonitorOptions &o, const ModbusMap &map, std::vector<size_t> &shown) {
    for (const std::string &name : o.watch) {
        const ModbusEntry *e = Find(map, name, false);
        if (!e) return UnknownName("--watch", name);
        shown.push_back(size_t(e - map.entries.data()));
    }
    if (o.watch.empty())
        for (size_t i = 0; i < map.entries.size(); i++)
            if (!map.entries[i].inputsOnly) shown.push_back(i);
    return true;
}

void CheckIdentity(const MonitorOptions &o, const Sample &s, uint32_t identity) {
    uint32_t theirs = uint32_t(s.fixed[MR_IDENTITY_HIGH]) << 16 | s.fixed[MR_IDENTITY_LOW];
    if (s.fixed[MR_MAGIC] != MODBUS_MAGIC)
        fprintf(stderr, "varnel monitor: warning: the controller gives no Varnel status block (holding register 0 "
                        "is %u): its values may mean something else\n", unsigned(s.fixed[MR_MAGIC]));
    else if (theirs != identity)
        fprintf(stderr, "varnel monitor: warning: the controller runs program 0x%08X, %s is program 0x%08X: "
                        "the names may stand for other variables\n", unsigned(theirs),
                ShownText(o.project).c_str(), unsigned(identity));
}

// The display: on a terminal the whole table redrawn; otherwise one line a change.
void Show(const ModbusMap &map, const std::vector<size_t> &shown, const Sample &s, const Sample *before, bool terminal) {
    bool changed = !before;
    auto differs = [&](size_t i) { return before && before->values[i] != s.values[i]; };
    for (size_t i : shown) changed = changed || differs(i);
    if (!terminal && !changed) return;
    std::string text;
    char head[160];
    snprintf(head, sizeof head, "scan %u, %u overrun%s, %u forced", unsigned(Scan(s)), unsigned(s.fixed[MR_OVERRUNS]),
             s.fixed[MR_OVERRUNS] == 1 ? "" : "s", unsigned(s.fixed[MR_FORCED]));
    if (!terminal) {
        text = head;
        text += ":";
        for (size_t i : shown) {
            const ModbusEntry &e = map.entries[i];
            text += " " + ShownText(e.name) + "=" + std::to_string(s.values[i]);
            if (s.forced[size_t(e.variable)]) text += "(forced)";
            if (differs(i)) text += "*";
        }
        printf("%s\n", text.c_str());
        fflush(stdout);
        return;
    }
    size_t width = 4;
    for (size_t i : shown) width = std::max(width, ShownText(map.entries[i].name).size());
    text = "\x1b[H\x1b[2J" + std::string(head) + "\n\n";
    for (size_t i : shown) {
        const ModbusEntry &e = map.entries[i];
        std::string name = ShownText(e.name);
        text += (differs(i) ? "* " : "  ") + name + std::string(width - name.size() + 2, ' ') +
                std::to_string(s.values[i]) + (s.forced[size_t(e.variable)] ? "  forced" : "") + "\n";
    }
    text += "\n(* changed since the last poll; Ctrl-C ends)\n";
    fputs(text.c_str(), stdout);
    fflush(stdout);
}

struct Recording {
    std::string path;
    TextOut out;
    std::vector<size_t> columns;
    bool any = false;
    uint32_t lastScan = 0;
};

void Record(Recording &r, const Sample &s) {
    if (r.path.empty() || (r.any && Scan(s) == r.lastScan)) return;
    r.any = true;
    r.lastScan = Scan(s);
    PutTraceRow(r.out, int32_t(Scan(s)), r.columns.size(), [&](size_t i) { return s.values[r.columns[i]]; });
}

// Every name of --set, --force and --release is the program's, before anything is sent.
bool CheckWrites(const MonitorOptions &o, const ModbusMap &map) {
    std::string name;
    int value;
    for (const std::string &s : o.set)
        if (!SplitAssignment("--set", s, name, value) || (!Find(map, name, false) && !UnknownName("--set", name)))
            return false;
    for (const std::string &s : o.force)
        if (!SplitAssignment("--force", s, name, value) || (!Find(map, name, false) && !UnknownName("--force", name)))
            return false;
    for (const std::string &s : o.release)
        if (s != "all" && !Find(map, s, false)) return UnknownName("--release", s);
    return true;
}

bool Writes(const MonitorOptions &o) { return !o.set.empty() || !o.force.empty() || !o.release.empty(); }

}  // namespace

int RunMonitor(const MonitorOptions &o) {
    ToolProject p;
    if (!LoadToolProject(o.project, p) || !GenerateToolCode(p)) return TOOL_BAD_INPUT;
    ModbusMap map = BuildModbusMap(p.c->prog.io);
    uint32_t identity = ProgramIdentity(p.c->code);
    std::vector<size_t> shown;
    if (!Shown(o, map, shown) || !CheckWrites(o, map)) return TOOL_BAD_INPUT;
    Recording rec;
    rec.path = o.record;
    rec.columns = shown;
    if (!OutputsSpareInputs("monitor", {{"the project file", o.project}}, {{"--record", rec.path}})) return TOOL_BAD_INPUT;
    std::vector<std::string> names;
    for (size_t i : shown) names.push_back(map.entries[i].name);
    PutTraceHeader(rec.out, names, "scan");
    Connection c;
    if (!Connect(o, c)) return TOOL_FAILED;
    Sample now;
    std::vector<uint16_t> fixed;
    if (!ReadTable(c.ctx, MT_HOLDING_REGISTER, 0, MODBUS_PROGRAM_HOLDING_BASE, fixed))
        return Fail("cannot read the controller's status registers"), TOOL_FAILED;
    std::copy(fixed.begin(), fixed.end(), now.fixed);
    CheckIdentity(o, now, identity);
    for (const std::string &s : o.set)
        if (!SetName(c.ctx, map, s)) return TOOL_FAILED;
    for (const std::string &s : o.force)
        if (!ForceName(c.ctx, map, s)) return TOOL_FAILED;
    for (const std::string &s : o.release)
        if (!ReleaseName(c.ctx, map, s)) return TOOL_FAILED;
    bool display = o.once || o.seconds > 0 || !o.watch.empty() || !o.record.empty() || !Writes(o);
    if (!display) return TOOL_OK;
    bool terminal = isatty(fileno(stdout)) && !o.once;
    struct sigaction stop = {};
    stop.sa_handler = OnInterrupt;
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    auto start = std::chrono::steady_clock::now();
    Sample before;
    bool first = true;
    int status = TOOL_OK;
    while (!Interrupted) {
        if (!Poll(c.ctx, map, now)) {
            Fail("cannot read the controller's map");
            status = TOOL_FAILED;
            break;
        }
        Show(map, shown, now, first ? nullptr : &before, terminal);
        Record(rec, now);
        before = now;
        first = false;
        if (o.once) break;
        auto elapsed = std::chrono::steady_clock::now() - start;
        if (o.seconds > 0 && elapsed >= std::chrono::duration<double>(o.seconds)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(o.intervalMs));
    }
    if (!rec.path.empty()) {
        FlushText(rec.out);
        if (!ReplaceFileWhole(rec.path, rec.out.text)) {
            fprintf(stderr, "varnel monitor: error: %s: cannot write the file: %s\n", ShownText(rec.path).c_str(),
                    strerror(errno));
            return TOOL_BAD_INPUT;
        }
    }
    return status;
}
