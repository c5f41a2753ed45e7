// Fitting of the drawings' text. Names come from the project file as bytes: the reader takes
// any run of non-blank bytes, so a name may hold Latin-1 bytes or broken UTF-8, which XML
// would refuse; CleanText (base/xmltext.h) turns them into characters XML accepts.
#include "draw/markup.h"


namespace {

// Clean text with the byte offset of each of its characters, and its size at the end. Plain
// ASCII (nearly every name) is a byte a character, and needs no table of offsets.
struct CharText {
    std::string text;
    bool ascii;
    std::vector<size_t> starts;  // unless ascii

    explicit CharText(std::string_view raw) : text(CleanText(raw)), ascii(IsPlainAscii(raw)) {
        if (ascii) return;
        for (size_t i = 0; i < text.size(); i++)
            if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
        starts.push_back(text.size());
    }
    size_t Start(size_t i) const { return ascii ? i : starts[i]; }
    size_t Count() const { return ascii ? text.size() : starts.size() - 1; }
    std::string Slice(size_t from, size_t to) const { return text.substr(Start(from), Start(to) - Start(from)); }
};

}  // namespace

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
            char ch = chars.text[chars.Start(i)];
            if ((ch == '_' || ch == '-' || ch == '.') && n - (i + 1) <= width) cut = i + 1;
        }
        return {chars.Slice(0, cut), chars.Slice(cut, n)};
    }
    return {chars.Slice(0, width), "\xE2\x80\xA6" + chars.Slice(n - (width - 1), n)};
}
