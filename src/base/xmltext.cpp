// The XML text cleaning and escaping shared by every writer of XML and HTML.
#include "base/xmltext.h"

#include "base/utf8.h"

#include <algorithm>
#include <cstdint>

namespace {

// The length of the well-formed UTF-8 character starting at text[i] that XML allows (not
// U+FFFE or U+FFFF), or 0.
size_t SequenceLength(std::string_view text, size_t i) {
    size_t n = Utf8CharacterBytes(text, i);
    if (n == 0) return 0;
    uint32_t code = Utf8CodePoint(text, i, n);
    return code == 0xFFFE || code == 0xFFFF ? 0 : n;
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
