// Number scanning shared by the reader and the rung compiler, so both turn the same text
// into the same value.
#pragma once

#include <cstdint>

// Decimal digits after an optional sign at *pp, saturated to the 32-bit range, so that a
// number too large for 32 bits never wraps into a small one. Advances *pp past the digits;
// false (and *pp unchanged) when no digit follows the sign.
bool ScanDecimal(const char **pp, int32_t *value);
