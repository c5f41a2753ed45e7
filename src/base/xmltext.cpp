// The XML text cleaning and escaping shared by every writer of XML and HTML.
#include "base/xmltext.h"

#include <algorithm>
#include <cstdint>

namespace {

// The length of the valid UTF-8 sequence starting at text[i], or 0.
size_t SequenceLength(std::string_view text, size_t i) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return 0;
    uint32_t code = n == 1 ? b : b & (0x7F >> n);
    for (size_t k = 1; k < n; k++) {
        unsigned char c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        code = code << 6 | (c & 0x3F);
    }
    static const uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    bool valid = code >= Least[n] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF) &&
                 code != 0xFFFE && code != 0xFFFF;
    return valid ? n : 0;
}

}  // namespace

bool IsPlainAscii(std::string_view text) {
    for (char ch : text)
        if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) > 0x7E) return false;
    return true;
}

std::string CleanText(std::string_view text, bool keepLineBreaks) {
    if (IsPlainAscii(text)) return std::string(text);
    std::string out;
    for (size_t i = 0; i < text.size();) {
        size_t n = SequenceLength(text, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            i++;
            continue;
        }
        unsigned char b = static_cast<unsigned char>(text[i]);
        bool kept = keepLineBreaks && (b == '\n' || b == '\t');
        if (n == 1 && (b < 0x20 || b == 0x7F) && !kept) out += ' ';
        else out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

// The escapes of the clean text, appended to out.
static void AppendEscapes(std::string &out, std::string_view clean) {
    for (char ch : clean) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += ch;
        }
    }
}

// What a byte of text asks of AppendXmlEscaped: nothing (printable ASCII that needs no
// escape), an escape, or cleaning (a control character or a byte of a longer sequence).
enum ByteNeed : uint8_t { BN_NONE, BN_ESCAPE, BN_CLEAN };

static ByteNeed NeedOf(unsigned char b) {
    if (b < 0x20 || b > 0x7E) return BN_CLEAN;
    return b == '&' || b == '<' || b == '>' || b == '"' ? BN_ESCAPE : BN_NONE;
}

void AppendXmlEscaped(std::string &out, std::string_view text, bool keepLineBreaks) {
    ByteNeed need = BN_NONE;
    for (char ch : text) need = std::max(need, NeedOf(static_cast<unsigned char>(ch)));
    if (need == BN_NONE) out.append(text);
    else if (need == BN_ESCAPE) AppendEscapes(out, text);
    else AppendEscapes(out, CleanText(text, keepLineBreaks));
}

std::string XmlEscape(std::string_view text, bool keepLineBreaks) {
    std::string out;
    AppendXmlEscaped(out, text, keepLineBreaks);
    return out;
}
