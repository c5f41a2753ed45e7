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
#include "monitor/client.h"

#include <modbus.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {

// RunMonitor drives everything here: it loads the project and looks up the names given before it
// connects, then reads the status block, sends the writes and enters the poll loop. The loop keeps
// two samples, the new one and the one before, from which Show finds changes, while Record adds
// rows to a text held in memory until the loop ends. Helpers that return bool print their own
// error before returning false, so their callers only choose an exit status. The signal handler
// shares nothing with the loop but this flag.
volatile std::sig_atomic_t Interrupted = 0;
// Only a flag is set, as little else is allowed in a signal handler. The loop tests it once a
// round, so the recording is still written after Ctrl-C.
void OnInterrupt(int) { Interrupted = 1; }

// Returns false in every case, so a caller can write `ok || Fail(...)`. It reads errno, so no call
// that may change errno can come between the failure and this one.
bool Fail(const char *what) {
    fprintf(stderr, "varnel monitor: error: %s: %s\n", what, modbus_strerror(errno));
    return false;
}

bool Connect(const MonitorOptions &o, ModbusLink &link) {
    bool connected;
    if (!o.tcp.empty()) {
        std::string host;
        int port = 0;
        if (!SplitHostPort(o.tcp, &host, &port)) {
            fprintf(stderr, "varnel monitor: error: --tcp: '%s' is no HOST:PORT\n", ShownText(o.tcp).c_str());
            return false;
        }
        connected = ConnectTcp(link, host, port, o.slave);
    } else {
        connected = ConnectRtu(link, o.rtu, o.baud, o.slave);
    }
    return connected || Fail(o.tcp.empty() ? o.rtu.c_str() : o.tcp.c_str());
}

bool UnknownName(const std::string &option, const std::string &name) {
    fprintf(stderr, "varnel monitor: error: %s: '%s' is no name of the program's I/O list\n", option.c_str(),
            ShownText(name).c_str());
    return false;
}

// NAME=V of --set and --force.
bool SplitAssignment(const std::string &option, const std::string &text, std::string &name, int &value) {
    // The split is at the first '='. Without one, `end` stays null, and the test below stops
    // before it reads through it.
    size_t eq = text.find('=');
    char *end = nullptr;
    long v = eq == std::string::npos ? 0 : strtol(text.c_str() + eq + 1, &end, 10);
    // In "A=12x" strtol stops at the 'x', so `*end` is not zero and the text is refused. "A="
    // needs its own test, since strtol would give 0 with `end` at the terminator. A number too big
    // for a long comes back as the type's limit and fails the range test.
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
    const ModbusEntry *e = SettableEntry(map, name);
    if (!e) return UnknownName("--set", name);
    return WriteEntry(ctx, *e, value) || Refused("cannot set", name);
}

bool Force(modbus_t *ctx, ModbusForceCommand command, const ModbusEntry *e, int value, const std::string &name) {
    // MFC_RELEASE_ALL has no entry, so `name` is passed separately for the message; both release
    // commands share one wording.
    return ForceCommand(ctx, command, e, value) ||
           Refused(command == MFC_FORCE ? "cannot force" : "cannot release", name);
}

bool ForceName(modbus_t *ctx, const ModbusMap &map, const std::string &text) {
    std::string name;
    int value;
    if (!SplitAssignment("--force", text, name, value)) return false;
    const ModbusEntry *e = FindEntry(map, name, false);
    if (!e) return UnknownName("--force", name);
    return Force(ctx, MFC_FORCE, e, value, name);
}

bool ReleaseName(modbus_t *ctx, const ModbusMap &map, const std::string &name) {
    // Tested before the map is searched, so "all" means every force even if a variable has that
    // name.
    if (name == "all") return Force(ctx, MFC_RELEASE_ALL, nullptr, 0, name);
    const ModbusEntry *e = FindEntry(map, name, false);
    if (!e) return UnknownName("--release", name);
    return Force(ctx, MFC_RELEASE, e, 0, name);
}

// The entries shown: the I/O list's own (each name once), or --watch's.
bool Shown(const MonitorOptions &o, const ModbusMap &map, std::vector<size_t> &shown) {
    for (const std::string &name : o.watch) {
        const ModbusEntry *e = FindEntry(map, name, false);
        if (!e) return UnknownName("--watch", name);
        // The index comes from the pointer's distance to the start of map.entries, so FindEntry
        // has to return an element of this very vector, not a copy. A name given twice is shown
        // twice.
        shown.push_back(size_t(e - map.entries.data()));
    }
    if (o.watch.empty())
        for (size_t i = 0; i < map.entries.size(); i++)
            if (!map.entries[i].inputsOnly) shown.push_back(i);
    return true;
}

// It only warns, and the run goes on. The identities are compared only when the magic number
// matches, since without a Varnel status block the other registers have no known meaning.
void CheckIdentity(const MonitorOptions &o, const MapSample &s, uint32_t identity) {
    uint32_t theirs = SampleIdentity(s);
    if (s.fixed[MR_MAGIC] != MODBUS_MAGIC)
        fprintf(stderr, "varnel monitor: warning: the controller gives no Varnel status block (holding register 0 "
                        "is %u): its values may mean something else\n", unsigned(s.fixed[MR_MAGIC]));
    else if (theirs != identity)
        fprintf(stderr, "varnel monitor: warning: the controller runs program 0x%08X, %s is program 0x%08X: "
                        "the names may stand for other variables\n", unsigned(theirs),
                ShownText(o.project).c_str(), unsigned(identity));
}

// The display: on a terminal the whole table redrawn; otherwise one line a change.
void Show(const ModbusMap &map, const std::vector<size_t> &shown, const MapSample &s, const MapSample *before, bool terminal) {
    // Without an earlier sample the first poll counts as changed, so it is printed, yet differs()
    // is false for it and nothing is starred. Only values are compared: a forced flag that changes
    // alone prints no new line.
    bool changed = !before;
    auto differs = [&](size_t i) { return before && before->values[i] != s.values[i]; };
    for (size_t i : shown) changed = changed || differs(i);
    if (!terminal && !changed) return;
    std::string text;
    char head[160];
    snprintf(head, sizeof head, "scan %u, %u overrun%s, %u forced", unsigned(SampleScan(s)), unsigned(s.fixed[MR_OVERRUNS]),
             s.fixed[MR_OVERRUNS] == 1 ? "" : "s", unsigned(s.fixed[MR_FORCED]));
    if (!terminal) {
        text = head;
        text += ":";
        for (size_t i : shown) {
            const ModbusEntry &e = map.entries[i];
            text += " " + ShownText(e.name) + "=" + std::to_string(s.values[i]);
            // Forced flags are indexed by variable, values by entry, so the two subscripts differ.
            if (s.forced[size_t(e.variable)]) text += "(forced)";
            if (differs(i)) text += "*";
        }
        printf("%s\n", text.c_str());
        // Output to a pipe or file is buffered in blocks; the flush lets a reader see each line at
        // once.
        fflush(stdout);
        return;
    }
    size_t width = 4;
    // Widths are taken from the escaped names, as printed. With names A and MOTOR the width is 5,
    // so A is followed by 5 - 1 + 2 = 6 spaces and MOTOR by 2, and the values line up.
    for (size_t i : shown) width = std::max(width, ShownText(map.entries[i].name).size());
    // The escape codes move the cursor home and clear the screen. The table is built as one string
    // first, which keeps the redraw short.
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

// `columns` holds entry indices in the order of the CSV header. `any` tells "no row yet" from a
// last scan that was really 0.
struct Recording {
    std::string path;
    TextOut out;
    std::vector<size_t> columns;
    bool any = false;
    uint32_t lastScan = 0;
};

void Record(Recording &r, const MapSample &s) {
    // Polls can come faster than scans, so a sample with the last row's scan number is dropped:
    // polls at scans 41, 41 and 43 give rows 41 and 43.
    if (r.path.empty() || (r.any && SampleScan(s) == r.lastScan)) return;
    r.any = true;
    r.lastScan = SampleScan(s);
    PutTraceRow(r.out, int32_t(SampleScan(s)), r.columns.size(), [&](size_t i) { return s.values[r.columns[i]]; });
}

// Every name of --set, --force and --release is the program's, before anything is sent.
bool CheckWrites(const MonitorOptions &o, const ModbusMap &map) {
    std::string name;
    int value;
    // UnknownName prints its message and returns false, so its negation is true and leads to the
    // return below.
    for (const std::string &s : o.set)
        if (!SplitAssignment("--set", s, name, value) || (!FindEntry(map, name, false) && !UnknownName("--set", name)))
            return false;
    for (const std::string &s : o.force)
        if (!SplitAssignment("--force", s, name, value) || (!FindEntry(map, name, false) && !UnknownName("--force", name)))
            return false;
    for (const std::string &s : o.release)
        if (s != "all" && !FindEntry(map, s, false)) return UnknownName("--release", s);
    return true;
}

bool Writes(const MonitorOptions &o) { return !o.set.empty() || !o.force.empty() || !o.release.empty(); }

}  // namespace

int RunMonitor(const MonitorOptions &o) {
    ToolProject p;
    // The code must be generated before ProgramIdentity reads it below.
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
    ModbusLink c;
    if (!Connect(o, c)) return TOOL_FAILED;
    MapSample now;
    // Fail's result is dropped by the comma; the exit status is what is returned.
    if (!ReadStatus(c.ctx, now)) return Fail("cannot read the controller's status registers"), TOOL_FAILED;
    CheckIdentity(o, now, identity);
    // The order is fixed whatever the command line's: sets, forces, then releases. A name both
    // forced and released therefore ends released. A failure stops here and leaves the earlier
    // writes in place.
    for (const std::string &s : o.set)
        if (!SetName(c.ctx, map, s)) return TOOL_FAILED;
    for (const std::string &s : o.force)
        if (!ForceName(c.ctx, map, s)) return TOOL_FAILED;
    for (const std::string &s : o.release)
        if (!ReleaseName(c.ctx, map, s)) return TOOL_FAILED;
    // A command that only writes ends without polling: `--set A=1` returns at once, while `--set
    // A=1 --once` also prints a snapshot.
    bool display = o.once || o.seconds > 0 || !o.watch.empty() || !o.record.empty() || !Writes(o);
    if (!display) return TOOL_OK;
    // A single snapshot is printed as a plain line, so --once does not clear the screen.
    bool terminal = isatty(fileno(stdout)) && !o.once;
    struct sigaction stop = {};
    stop.sa_handler = OnInterrupt;
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    auto start = std::chrono::steady_clock::now();
    MapSample before;
    bool first = true;
    int status = TOOL_OK;
    while (!Interrupted) {
        // Breaks rather than returns, so the samples recorded before the failure still reach the
        // file.
        if (!PollMap(c.ctx, map, now)) {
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
        // Tested after a poll, so there is at least one. With --seconds 1 and --interval 400,
        // polls start at about 0, 400, 800 and 1200 ms, and the last one ends the loop.
        if (o.seconds > 0 && elapsed >= std::chrono::duration<double>(o.seconds)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(o.intervalMs));
    }
    if (!rec.path.empty()) {
        FlushText(rec.out);
        // The file is written once, after the loop. If that fails, its exit status replaces the
        // loop's.
        if (!ReplaceFileWhole(rec.path, rec.out.text)) {
            fprintf(stderr, "varnel monitor: error: %s: cannot write the file: %s\n", ShownText(rec.path).c_str(),
                    strerror(errno));
            return TOOL_BAD_INPUT;
        }
    }
    return status;
}
