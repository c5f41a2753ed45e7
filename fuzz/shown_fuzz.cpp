// libFuzzer target: any bytes as a line from the input and a column, shown as a report shows
// them (ShownText, ShownLines, ExcerptAt). A finding is a crash, a sanitizer report, a byte a
// terminal would obey in what is shown, an excerpt of a long line that is not bounded, or a
// caret line without exactly one caret.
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

static void CheckShown(const std::string &text, bool tabKept, bool lineFeedKept) {
    for (char ch : text) Require(!Obeyed((unsigned char)ch, tabKept, lineFeedKept));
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
