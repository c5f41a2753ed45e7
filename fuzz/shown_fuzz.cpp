// libFuzzer target: any bytes as a line from the input and a column, shown as a report shows
// them (ShownText, ShownLines, ExcerptAt). A finding is a crash, a sanitizer report, a byte a
// terminal would obey in what is shown, an excerpt of a long line that is not bounded, or a
// caret line without exactly one caret, or what is shown not being well-formed UTF-8.
#include "base/shown.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

static bool Obeyed(unsigned char b, bool tabKept, bool lineFeedKept) {
    if (b == '\t') return !tabKept;
    if (b == '\n') return !lineFeedKept;
    return b < 0x20 || b == 0x7F;
}

static void Require(bool ok) {
    if (!ok) abort();
}

// Well-formed UTF-8 as the Unicode standard's table of byte sequences has it: each lead
// byte's range of second bytes, then continuation bytes.
static bool WellFormed(const std::string &text) {
    struct Lead { unsigned char first, last, length, secondLow, secondHigh; };
    static const Lead leads[] = {
        {0x00, 0x7F, 1, 0, 0},       {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF},
        {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF},
        {0xF0, 0xF0, 4, 0x90, 0xBF}, {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
    };
    for (size_t i = 0; i < text.size();) {
        unsigned char b = (unsigned char)text[i];
        const Lead *lead = nullptr;
        for (const Lead &l : leads)
            if (b >= l.first && b <= l.last) lead = &l;
        if (!lead || i + lead->length > text.size()) return false;
        for (size_t k = 1; k < lead->length; k++) {
            unsigned char c = (unsigned char)text[i + k];
            unsigned char low = k == 1 ? lead->secondLow : 0x80, high = k == 1 ? lead->secondHigh : 0xBF;
            if (c < low || c > high) return false;
        }
        i += lead->length;
    }
    return true;
}

static void CheckShown(const std::string &text, bool tabKept, bool lineFeedKept) {
    for (char ch : text) Require(!Obeyed((unsigned char)ch, tabKept, lineFeedKept));
    Require(WellFormed(text));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    // The first two bytes choose the column: 0 (none) to past the line's end.
    int32_t column = int32_t(data[0]) << 8 | data[1];
    std::string_view line(reinterpret_cast<const char *>(data + 2), size - 2);
    CheckShown(ShownText(line), false, false);
    CheckShown(ShownLines(line), false, true);
    std::string flat(line);
    for (char &ch : flat)
        if (ch == '\n') ch = ' ';  // a source line holds no line feed
    for (std::string_view ends : {std::string_view(" \t"), std::string_view(", \t")}) {
        SourceExcerpt e = ExcerptAt(flat, column, ends);
        CheckShown(e.line, true, false);
        CheckShown(e.caret, true, false);
        if (flat.size() > WHOLE_LINE_BYTES) Require(e.line.size() <= 4 * (EXCERPT_BYTES + 4) + 2 * strlen(EXCERPT_CUT));
        size_t carets = 0;
        for (char ch : e.caret) carets += ch == '^';
        Require(column > 0 ? carets == 1 : e.caret.empty());
    }
    return 0;
}
