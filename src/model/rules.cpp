// The language's rules, as pure functions (see rules.h).
#include "model/rules.h"

#include "base/numbers.h"

#include <cstdio>

TimerCount TimerCycles(int32_t delayUs, int32_t cycleUs) {
    if (cycleUs <= 0) return {false, TF_NO_CYCLE, 0};
    int32_t cycles = delayUs / cycleUs - 1;
    // At a cycle of 50000, a delay of 100000 counts 1 and passes, while 99999 counts 0 and is too
    // short.
    if (cycles <= 0) return {false, TF_TOO_SHORT, cycles};
    if (cycles > 32767) return {false, TF_TOO_LONG, cycles};
    return {true, TF_OK, cycles};
}

// Computed in 64 bits because the longest delay can pass 32 bits: a cycle of 100000 gives
// 3276899999.
DelayRange TimerDelayRange(int32_t cycleUs) {
    return {2 * int64_t(cycleUs), 32769 * int64_t(cycleUs) - 1};
}

static bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

ConstantRead ConstantValue(const char *text) {
    int32_t v = 0;
    if (text[0] == '\'') {
        v = (unsigned char)text[1];
        // Byte 200 becomes -56.
        if (v > 127) v -= 256;
    } else {
        const char *p = text;
        while (IsBlank(*p)) p++;
        if (!ScanDecimal(&p, &v)) v = 0;
    }
    return {FitsInt16(v), v};
}

int32_t LongestShiftRegisterName(int32_t stages) {
    if (stages <= 0) return MAX_NAME_LEN;
    char highest[16];
    // The highest stage number has the most digits: 11 stages end in 10, which takes two
    // characters from the name.
    int digits = snprintf(highest, sizeof highest, "%d", int(stages - 1));
    return MAX_NAME_LEN - digits;
}
