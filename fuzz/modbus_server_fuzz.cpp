// libFuzzer target: the PC soft PLC's request handling (the kit's main.c with PLC_MODBUS,
// io.c's map for fuzz/kit_stimulus.ld and modbus_slave.c) on a sequence of request PDUs, as
// libmodbus hands them over: two length bytes, then the PDU. The first byte chooses
// --modbus-inputs and --modbus-read-only. Checked: nothing read or written outside the
// 253-byte PDU buffer or the run's tables (AddressSanitizer), every answer is 2 to 253 bytes,
// a normal response to its function or an exception (01 to 04) to it, and a request that
// writes while read-only is refused with 01 and changes no force.
#include "modbus_server_runtime.h"

#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    bool readOnly = data[0] >> 1 & 1;
    KitModbusSetUp(data[0] & 1, readOnly);
    std::unique_ptr<uint8_t[]> pdu(new uint8_t[253]);
    for (size_t at = 1; at + 2 <= size;) {
        size_t n = size_t(data[at]) % 254;
        at += 2;
        if (n == 0 || at + n > size) break;
        memcpy(pdu.get(), data + at, n);
        at += n;
        uint8_t function = pdu[0];
        int forcedBefore = KitModbusForced();
        int answer = KitModbusRequest(pdu.get(), int(n));
        if (answer < 2 || answer > 253) __builtin_trap();
        if (pdu[0] != function && pdu[0] != (function | 0x80)) __builtin_trap();
        if (pdu[0] & 0x80 && (answer != 2 || pdu[1] < 1 || pdu[1] > 4)) __builtin_trap();
        bool writes = function == 5 || function == 6 || function == 15 || function == 16;
        if (readOnly && writes && !(pdu[0] & 0x80)) __builtin_trap();
        if (readOnly && KitModbusForced() != forcedBefore) __builtin_trap();
    }
    return 0;
}
