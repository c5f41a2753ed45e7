// Buffered text output.
#include "base/textout.h"

static const size_t FLUSH_AT = 1 << 20;

void Put(TextOut &out, std::string_view piece) {
    out.text.append(piece.data(), piece.size());
    if (out.f && out.text.size() >= FLUSH_AT) FlushText(out);
}

void PutInt(TextOut &out, int32_t v) {
    char digits[12];
    char *end = digits + sizeof digits, *p = end;
    uint32_t magnitude = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
    do {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (v < 0) *--p = '-';
    Put(out, std::string_view(p, size_t(end - p)));
}

bool FlushText(TextOut &out) {
    if (!out.f) return !out.failed;
    if (!out.text.empty() && fwrite(out.text.data(), 1, out.text.size(), out.f) != out.text.size())
        out.failed = true;
    out.text.clear();
    return !out.failed;
}
