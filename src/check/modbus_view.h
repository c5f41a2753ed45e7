// varnel io --modbus: the program's Modbus address map (modbus/map.h) as an aligned table,
// CSV or JSON: the fixed status and forcing registers, then every address of the I/O list's
// names with its classic number, access and forced flag.
#pragma once

#include "modbus/map.h"

#include <string>

// Prints the map on standard output in the format (text, csv or json).
void PrintModbusMap(const ModbusMap &map, uint32_t identity, const std::string &format);
// The name of a fixed holding register (ModbusFixedRegister): "magic", "scan_low", ...
const char *FixedRegisterName(uint16_t address);
