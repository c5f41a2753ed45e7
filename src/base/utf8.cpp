// Which bytes make one UTF-8 character, and columns in UTF-16 units.
#include "base/utf8.h"

#include <algorithm>

size_t Utf8CharacterBytes(std::string_view text, size_t i) {
    uint8_t lead = uint8_t(text[i]);
    if (lead < 0x80) return 1;
    size_t n = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    // Checked before the loop, so no continuation byte is read past the end; a character cut off
    // by the end of text counts as malformed.
    if (n == 0 || i + n > text.size()) return 0;
    for (size_t k = 1; k < n; k++)
        if ((uint8_t(text[i + k]) & 0xC0) != 0x80) return 0;
    uint8_t second = uint8_t(text[i + 1]);
    // E0 9F BF would give 7FF, which two bytes can hold.
    if (lead == 0xE0 && second < 0xA0) return 0;   // overlong
    if (lead == 0xED && second >= 0xA0) return 0;  // a surrogate's encoding
    if (lead == 0xF0 && second < 0x90) return 0;   // overlong
    if (lead == 0xF4 && second >= 0x90) return 0;  // past U+10FFFF
    return n;
}

uint32_t Utf8CodePoint(std::string_view text, size_t i, size_t bytes) {
    if (bytes <= 1) return uint8_t(text[i]);
    // The shift leaves the lead byte's payload bits: for E2 82 AC the mask is 0F, and code grows
    // from 2 to 82 to 20AC.
    uint32_t code = uint8_t(text[i]) & (0x7F >> bytes);
    for (size_t k = 1; k < bytes; k++) code = code << 6 | (uint8_t(text[i + k]) & 0x3F);
    return code;
}

int32_t Utf16Units(std::string_view line, size_t bytes) {
    int32_t units = 0;
    bytes = std::min(bytes, line.size());
    for (size_t i = 0; i < bytes;) {
        // A malformed byte still advances i by one, so the loop ends.
        size_t n = std::max<size_t>(1, Utf8CharacterBytes(line, i));
        if (i + n > bytes) break;  // inside a character: its start
        units += n == 4 ? 2 : 1;
        i += n;
    }
    return units;
}
