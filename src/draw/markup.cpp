// Escaping and fitting of the drawings' text. Names come from the project file as bytes: the
// reader takes any run of non-blank bytes, so a name may hold Latin-1 bytes or broken UTF-8,
// which XML would refuse; CleanText turns them into characters XML accepts.
#include "draw/markup.h"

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

// Clean text with the byte offset of each of its characters, and its size at the end.
struct CharText {
    std::string text;
    std::vector<size_t> starts;

    explicit CharText(std::string_view raw) : text(CleanText(raw)) {
        for (size_t i = 0; i < text.size(); i++)
            if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
        starts.push_back(text.size());
    }
    size_t Count() const { return starts.size() - 1; }
    std::string Slice(size_t from, size_t to) const { return text.substr(starts[from], starts[to] - starts[from]); }
};

}  // namespace

std::string CleanText(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        size_t n = SequenceLength(text, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            i++;
            continue;
        }
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (n == 1 && (b < 0x20 || b == 0x7F)) out += ' ';
        else out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

std::string XmlEscape(std::string_view text) {
    std::string out;
    for (char ch : CleanText(text)) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += ch;
        }
    }
    return out;
}

size_t CharCount(std::string_view text) { return CharText(text).Count(); }

std::string FitText(std::string_view text, size_t width) {
    CharText chars(text);
    size_t n = chars.Count();
    if (n <= width) return chars.text;
    return chars.Slice(0, width - 1) + "\xE2\x80\xA6";
}

std::vector<std::string> FitTwoLines(std::string_view text, size_t width) {
    CharText chars(text);
    size_t n = chars.Count();
    if (n <= width) return {chars.text};
    if (n <= 2 * width) {
        // Break after the last separator that leaves both lines short enough, else at the width.
        size_t cut = width;
        for (size_t i = width / 2; i < width; i++) {
            char ch = chars.text[chars.starts[i]];
            if ((ch == '_' || ch == '-' || ch == '.') && n - (i + 1) <= width) cut = i + 1;
        }
        return {chars.Slice(0, cut), chars.Slice(cut, n)};
    }
    return {chars.Slice(0, width), "\xE2\x80\xA6" + chars.Slice(n - (width - 1), n)};
}
