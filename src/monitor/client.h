// The Modbus client side of a Varnel controller (libmodbus, TCP or RTU): the connection, one
// poll of the whole address map (modbus/map.h), and writes, forces and releases by an entry
// of the map. `varnel monitor` and `varnel edit --connect` both talk to a controller through
// it. Failures leave errno as libmodbus sets it, so the caller says what failed with
// modbus_strerror(errno).
#pragma once

#include "modbus/map.h"

#include <modbus.h>

#include <cstdint>
#include <string>
#include <vector>

// The values of one poll: per map entry that is not inputs-only, its value and forced flag;
// the status registers.
struct MapSample {
    uint16_t fixed[MODBUS_PROGRAM_HOLDING_BASE] = {};
    std::vector<int32_t> values;  // by entry index (inputs-only entries unused)
    std::vector<uint8_t> forced;  // by variable
};

uint32_t SampleScan(const MapSample &s);
uint32_t SampleIdentity(const MapSample &s);

// A connection; closed when it goes.
struct ModbusLink {
    modbus_t *ctx = nullptr;
    ModbusLink() = default;
    ModbusLink(const ModbusLink &) = delete;
    ModbusLink &operator=(const ModbusLink &) = delete;
    ~ModbusLink();
};

// "HOST:PORT" (the host 127.0.0.1 when it is left out) into its parts; false when the port is
// no number from 1 to 65535.
bool SplitHostPort(const std::string &text, std::string *host, int *port);

// Connects to a TCP server at host:port or an RTU slave on the device (8N1), with a response
// timeout of one second. False after a failure, the link closed.
bool ConnectTcp(ModbusLink &link, const std::string &host, int port, int slave);
bool ConnectRtu(ModbusLink &link, const std::string &device, int baud, int slave);
void CloseLink(ModbusLink &link);

// Reads `count` bits or registers of a table from `address` on, in requests the protocol
// allows; bits read as 0 and 1.
bool ReadModbusTable(modbus_t *ctx, ModbusTable table, uint16_t address, uint16_t count,
                     std::vector<uint16_t> &out);
// The fixed holding registers alone.
bool ReadStatus(modbus_t *ctx, MapSample &s);
// One poll of the whole map. The status block comes last, so the scan counter it gives is
// that of the last table read (each table is one scan's, the requests being served between
// scans).
bool PollMap(modbus_t *ctx, const ModbusMap &map, MapSample &s);

// The map's entry of a name: its own (inputsOnly false) or its --modbus-inputs one; null
// when the map has none.
const ModbusEntry *FindEntry(const ModbusMap &map, const std::string &name, bool inputsOnly);
// The entry a client writes to set a name: its own when it is writable, else its
// --modbus-inputs entry (an input, a reading); null when the name has neither.
const ModbusEntry *SettableEntry(const ModbusMap &map, const std::string &name);
// Writes a value into a writable entry, as a stimulus's setting does.
bool WriteEntry(modbus_t *ctx, const ModbusEntry &e, int value);
// Writes the forcing block in one request: the command (ModbusForceCommand) on the entry
// (none for MFC_RELEASE_ALL) with the value; a bit's value as 0 or 1.
bool ForceCommand(modbus_t *ctx, ModbusForceCommand command, const ModbusEntry *e, int value);
