// Number scanning.
#include "base/numbers.h"

#include <cstdint>

// Inline: the reader scans every number of the file through here.
static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool ScanDecimal(const char **pp, int32_t *value) {
    const char *p = *pp;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    if (!IsDigit(*p)) return false;
    int64_t v = 0;
    for (; IsDigit(*p); p++) {
        v = v * 10 + (*p - '0');
        if (v > int64_t(INT32_MAX) + 1) v = int64_t(INT32_MAX) + 1;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    *value = int32_t(v);
    *pp = p;
    return true;
}
