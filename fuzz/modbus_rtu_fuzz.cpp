// libFuzzer target: the AVR firmware's Modbus RTU frame handler (modbus_rtu.c and the
// request handler modbus_slave.c, built for the host) on any frame. The first byte chooses
// the runtime's state and whether the rest gets a correct CRC (so most inputs reach the
// handler). Checked: nothing is read or written outside the frame buffer (AddressSanitizer;
// the buffer is exactly PLC_RTU_MAX_FRAME bytes), a bad CRC, another slave's address and a
// broadcast get no answer, and every answer is addressed to this slave, fits the buffer,
// carries a correct CRC and is a normal response to the function or an exception to it.
extern "C" {
#include "kit/runtime/modbus/modbus_rtu.h"
}
#include "modbus_rtu_runtime.h"

#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > PLC_RTU_MAX_FRAME - 1) return 0;
    uint8_t mode = data[0];
    size_t n = size - 1;
    bool withCrc = mode & 1;
    if (withCrc && n + 2 > PLC_RTU_MAX_FRAME) return 0;
    std::unique_ptr<uint8_t[]> frame(new uint8_t[PLC_RTU_MAX_FRAME]);
    memcpy(frame.get(), data + 1, n);
    if (withCrc) {
        uint16_t crc = PlcRtuCrc(frame.get(), int(n));
        frame[n] = uint8_t(crc);
        frame[n + 1] = uint8_t(crc >> 8);
        n += 2;
    }
    RtuFuzzSetUp(mode >> 1 & 1, mode >> 2 & 1);
    uint8_t address = n > 0 ? frame[0] : 0, function = n > 1 ? frame[1] : 0;
    bool crcGood = n >= 4 && PlcRtuCrc(frame.get(), int(n) - 2) == uint16_t(frame[n - 2] | frame[n - 1] << 8);
    int answer = PlcRtuFrame(frame.get(), int(n), 1);
    if (answer == 0) return 0;
    if (!crcGood || address != 1 || answer < 5 || answer > PLC_RTU_MAX_FRAME) __builtin_trap();
    if (frame[0] != 1 || (frame[1] != function && frame[1] != (function | 0x80))) __builtin_trap();
    if (PlcRtuCrc(frame.get(), answer - 2) != uint16_t(frame[answer - 2] | frame[answer - 1] << 8)) __builtin_trap();
    if (frame[1] & 0x80 && (answer != 5 || frame[2] < 1 || frame[2] > 4)) __builtin_trap();
    return 0;
}
