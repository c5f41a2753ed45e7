// Buffered text output.
#include "base/textout.h"

// Writes or keeps bytes that have left the buffer.
static void PassOn(TextOut &out, const char *bytes, size_t size) {
    if (!size) return;
    if (!out.f) out.text.append(bytes, size);
    else if (fwrite(bytes, 1, size, out.f) != size) out.failed = true;
}

void PutSlow(TextOut &out, std::string_view piece) {
    if (!out.buffer) out.buffer.reset(new char[TEXT_BUFFER_SIZE]);
    // Flushing first keeps the bytes in order when a large piece then bypasses the buffer, and
    // leaves the whole buffer free for a smaller one.
    if (piece.size() > TEXT_BUFFER_SIZE - out.used) FlushText(out);
    if (piece.size() >= TEXT_BUFFER_SIZE) {
        PassOn(out, piece.data(), piece.size());
        return;
    }
    memcpy(out.buffer.get() + out.used, piece.data(), piece.size());
    out.used += piece.size();
}

void MakeRoom(TextOut &out, size_t n) {
    if (!out.buffer) out.buffer.reset(new char[TEXT_BUFFER_SIZE]);
    if (n > TEXT_BUFFER_SIZE - out.used) FlushText(out);
}

char *WriteInt(char *p, int32_t v) {
    char digits[12];
    char *end = digits + sizeof digits, *d = end;
    // Negated as unsigned, since -v would overflow for INT32_MIN; here it gives 2147483648, whose
    // ten digits and sign fit in digits.
    uint32_t magnitude = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
    do {
        *--d = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (v < 0) *--d = '-';
    size_t n = size_t(end - d);
    memcpy(p, d, n);
    return p + n;
}

// With no buffer yet, used is 0 and PassOn does nothing. After a failed write the bytes are
// dropped too, and failed stays set.
bool FlushText(TextOut &out) {
    PassOn(out, out.buffer.get(), out.used);
    out.used = 0;
    return !out.failed;
}
