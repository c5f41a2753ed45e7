// The Modbus client side of a Varnel controller on libmodbus: the connection, the poll of the
// map and the writes by entry (monitor/client.h).
#include "monitor/client.h"

#include <modbus.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

// The high half is widened before the shift so that its top bit stays unsigned.
uint32_t SampleScan(const MapSample &s) {
    return uint32_t(s.fixed[MR_SCAN_HIGH]) << 16 | s.fixed[MR_SCAN_LOW];
}

uint32_t SampleIdentity(const MapSample &s) {
    return uint32_t(s.fixed[MR_IDENTITY_HIGH]) << 16 | s.fixed[MR_IDENTITY_LOW];
}

ModbusLink::~ModbusLink() { CloseLink(*this); }

void CloseLink(ModbusLink &link) {
    // Clearing the pointer below makes a second call harmless, so the destructor may run after an
    // explicit close.
    if (!link.ctx) return;
    modbus_close(link.ctx);
    modbus_free(link.ctx);
    link.ctx = nullptr;
}

// Takes "host:port", or a bare port for the local machine. The last colon splits the text, so a
// host may itself contain colons. On failure the host has already been written, but the port is
// untouched.
bool SplitHostPort(const std::string &text, std::string *host, int *port) {
    size_t colon = text.rfind(':');
    *host = colon == std::string::npos ? "127.0.0.1" : text.substr(0, colon);
    std::string number = colon == std::string::npos ? text : text.substr(colon + 1);
    char *end = nullptr;
    long n = strtol(number.c_str(), &end, 10);
    // A character left over after the digits fails the text, so "502x" is refused.
    if (number.empty() || *end || n < 1 || n > 65535) return false;
    *port = int(n);
    return true;
}

static bool Open(ModbusLink &link, int slave) {
    if (!link.ctx) return false;
    modbus_set_slave(link.ctx, slave);
    // The response timeout is one second and no microseconds.
    modbus_set_response_timeout(link.ctx, 1, 0);
    if (modbus_connect(link.ctx) == 0) return true;
    // Saved because freeing the context may change errno.
    int failure = errno;  // for the caller's modbus_strerror
    modbus_free(link.ctx);
    link.ctx = nullptr;
    errno = failure;
    return false;
}

bool ConnectTcp(ModbusLink &link, const std::string &host, int port, int slave) {
    // An earlier connection is released first, since the next line overwrites its pointer.
    CloseLink(link);
    link.ctx = modbus_new_tcp(host.c_str(), port);
    return Open(link, slave);
}

bool ConnectRtu(ModbusLink &link, const std::string &device, int baud, int slave) {
    CloseLink(link);
    // The serial line runs with no parity, eight data bits and one stop bit.
    link.ctx = modbus_new_rtu(device.c_str(), baud, 'N', 8, 1);
    return Open(link, slave);
}

bool ReadModbusTable(modbus_t *ctx, ModbusTable table, uint16_t address, uint16_t count,
                     std::vector<uint16_t> &out) {
    out.assign(count, 0);
    bool bits = table == MT_COIL || table == MT_DISCRETE_INPUT;
    // These are the protocol's limits for one read request, so 300 registers go out as 125, 125
    // and 50.
    int step = bits ? 2000 : 125;
    // libmodbus returns bits one to a byte, so they are read here and then widened into out.
    std::vector<uint8_t> b(static_cast<size_t>(step));
    for (int at = 0; at < count; at += step) {
        int n = std::min(step, count - at);
        int rc = 0;
        if (table == MT_COIL) rc = modbus_read_bits(ctx, address + at, n, b.data());
        else if (table == MT_DISCRETE_INPUT)
            rc = modbus_read_input_bits(ctx, address + at, n, b.data());
        else if (table == MT_INPUT_REGISTER)
            rc = modbus_read_input_registers(ctx, address + at, n, &out[size_t(at)]);
        else rc = modbus_read_registers(ctx, address + at, n, &out[size_t(at)]);
        // A short answer counts as a failure too; out may then hold only the earlier chunks.
        if (rc != n) return false;
        if (bits)
            for (int i = 0; i < n; i++) out[size_t(at + i)] = b[size_t(i)];
    }
    return true;
}

// Refreshes only the fixed block, leaving the sample's values and forced flags as they were.
bool ReadStatus(modbus_t *ctx, MapSample &s) {
    std::vector<uint16_t> fixed;
    if (!ReadModbusTable(ctx, MT_HOLDING_REGISTER, 0, MODBUS_PROGRAM_HOLDING_BASE, fixed))
        return false;
    std::copy(fixed.begin(), fixed.end(), s.fixed);
    return true;
}

// Fills values in the order of map.entries, one number each; entries marked inputsOnly keep 0.
// Since the sample is filled step by step, a false return can leave it partly updated.
bool PollMap(modbus_t *ctx, const ModbusMap &map, MapSample &s) {
    std::vector<uint16_t> table;
    s.values.assign(map.entries.size(), 0);
    const std::pair<ModbusTable, uint16_t> tables[] = {{MT_COIL, map.coils},
                                                       {MT_DISCRETE_INPUT, map.discreteInputs},
                                                       {MT_INPUT_REGISTER, map.inputRegisters}};
    for (auto [t, n] : tables) {
        // An empty table is skipped without a request.
        if (n == 0) continue;
        if (!ReadModbusTable(ctx, t, 0, n, table)) return false;
        for (size_t i = 0; i < map.entries.size(); i++)
            if (map.entries[i].table == t && !map.entries[i].inputsOnly)
                s.values[i] = table[map.entries[i].address];
    }
    // The program's holding registers and the fixed block in one request where they fit.
    if (!ReadModbusTable(ctx, MT_HOLDING_REGISTER, 0,
                         uint16_t(MODBUS_PROGRAM_HOLDING_BASE + map.holdingRegisters), table))
        return false;
    // Holding registers carry signed values, so 65535 is stored as -1.
    for (size_t i = 0; i < map.entries.size(); i++)
        if (map.entries[i].table == MT_HOLDING_REGISTER && !map.entries[i].inputsOnly)
            s.values[i] = int16_t(table[map.entries[i].address]);
    // The fixed block lies at the start of the same read, ahead of the program's own registers.
    std::copy(table.begin(), table.begin() + MODBUS_PROGRAM_HOLDING_BASE, s.fixed);
    std::vector<uint16_t> flags;
    // There is one flag per variable, in a separate range of discrete inputs; a map without
    // variables leaves forced empty.
    if (map.variables > 0 && !ReadModbusTable(ctx, MT_DISCRETE_INPUT, MODBUS_FORCED_FLAGS_BASE,
                                              uint16_t(map.variables), flags))
        return false;
    s.forced.assign(flags.begin(), flags.end());
    return true;
}

// A name can be listed both as an ordinary entry and as an inputsOnly one, so the flag is part of
// the key.
const ModbusEntry *FindEntry(const ModbusMap &map, const std::string &name, bool inputsOnly) {
    for (const ModbusEntry &e : map.entries)
        if (e.name == name && e.inputsOnly == inputsOnly) return &e;
    return nullptr;
}

// Prefers the ordinary entry and turns to the inputsOnly one when that cannot be written. Null
// when the name is unknown or has no such second entry.
const ModbusEntry *SettableEntry(const ModbusMap &map, const std::string &name) {
    const ModbusEntry *e = FindEntry(map, name, false);
    if (e && !e->writable) e = FindEntry(map, name, true);
    return e;
}

bool WriteEntry(modbus_t *ctx, const ModbusEntry &e, int value) {
    // For a coil, anything but 0 switches it on; a register takes the low 16 bits, so -1 is sent
    // as 65535.
    int rc = e.table == MT_COIL ? modbus_write_bit(ctx, e.address, value != 0)
                                : modbus_write_register(ctx, e.address, uint16_t(value));
    return rc == 1;
}

// The entry may be null for a command that names none; its table and address are then sent as 0.
// For a bit entry the value is reduced to 0 or 1.
bool ForceCommand(modbus_t *ctx, ModbusForceCommand command, const ModbusEntry *e, int value) {
    bool bit = e && (e->table == MT_COIL || e->table == MT_DISCRETE_INPUT);
    uint16_t block[4] = {uint16_t(command), uint16_t(e ? e->table : 0),
                         uint16_t(e ? e->address : 0), uint16_t(bit ? value != 0 : value)};
    // One request carries all four registers, so the command and its arguments travel together.
    return modbus_write_registers(ctx, MR_FORCE_COMMAND, 4, block) == 4;
}
