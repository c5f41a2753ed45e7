// Text from a file shown escaped, and source lines shown whole or as an excerpt around the
// caret. Both go a unit at a time: one byte, or one whole UTF-8 sequence, so that an escape or
// the edge of an excerpt never splits a character.
#include "base/shown.h"

#include "base/utf8.h"

#include <algorithm>

namespace {

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// A character that shows nothing or moves the text about: the C1 controls (which some
// terminals obey), the byte-order mark, the soft hyphen, zero-width and directional marks.
bool IsInvisible(uint32_t code) {
    return code == 0xFEFF || code == 0xAD || (code >= 0x200B && code <= 0x200F) ||
           (code >= 0x2028 && code <= 0x202E) || (code >= 0x2060 && code <= 0x2064) ||
           (code >= 0x80 && code < 0xA0);
}

// Appends the UTF-8 sequence at text[i] (of `length` bytes) to out, as <U+XXXX> when it is
// invisible.
void AppendCharacter(std::string &out, std::string_view text, size_t i, size_t length) {
    uint32_t code = Utf8CodePoint(text, i, length);
    if (!IsInvisible(code)) {
        out.append(text.substr(i, length));
        return;
    }
    char hex[16];
    snprintf(hex, sizeof hex, "<U+%04X>", unsigned(code));
    out += hex;
}

// One unit of the text at i, a byte or a whole UTF-8 sequence, as it is shown, appended to
// out; returns the bytes it takes. A tab is kept when keepTab says so (a source line keeps
// its tabs, so that the caret line can copy them).
size_t AppendUnit(std::string &out, std::string_view text, size_t i, bool keepTab) {
    uint8_t b = uint8_t(text[i]);
    if ((b >= 0x20 && b < 0x7F) || (b == '\t' && keepTab)) {
        out += char(b);
        return 1;
    }
    size_t length = b >= 0x80 ? Utf8CharacterBytes(text, i) : 0;
    if (length > 0) {
        AppendCharacter(out, text, i, length);
        return length;
    }
    char hex[8];
    snprintf(hex, sizeof hex, "\\x%02x", unsigned(b));
    out += hex;
    return 1;
}

// The part of the line to show: all of a short line; of a long one, EXCERPT_BYTES about the
// anchor, never splitting a UTF-8 sequence.
void ExcerptBounds(std::string_view line, size_t anchor, size_t *from, size_t *to) {
    *from = 0;
    *to = line.size();
    if (line.size() <= WHOLE_LINE_BYTES) return;
    *from = anchor > EXCERPT_BEFORE ? anchor - EXCERPT_BEFORE : 0;
    *to = std::min(line.size(), *from + EXCERPT_BYTES);
    if (*to - *from < EXCERPT_BYTES) *from = *to > EXCERPT_BYTES ? *to - EXCERPT_BYTES : 0;
    while (*from > 0 && *from < anchor && IsContinuation((unsigned char)line[*from])) ++*from;
    while (*to < line.size() && *to > anchor + 1 && IsContinuation((unsigned char)line[*to])) --*to;
}

// Whether every byte is shown as it is: printable ASCII, and tabs where they are kept. Most
// text is, and is then copied whole rather than a unit at a time (lint's report of a big
// program shows a million lines).
bool IsPlain(std::string_view text, bool keepTab) {
    bool plain = true;
    for (char ch : text) {
        unsigned char b = (unsigned char)ch;
        plain &= (b >= 0x20 && b < 0x7F) || (b == '\t' && keepTab);
    }
    return plain;
}

// The caret line under a plain part of a line, from its byte `from` (after `indent` columns
// for a cut): blanks, tabs where the line has them, up to the column, "^", then "~" to the
// word's end.
std::string PlainCaret(std::string_view line, size_t from, size_t to, size_t at, size_t indent,
                       std::string_view wordEnds) {
    std::string caret(indent + (at - from), ' ');
    for (size_t i = from; i < at; i++)
        if (line[i] == '\t') caret[indent + (i - from)] = '\t';
    if (at > to) return caret;
    caret += '^';
    for (size_t i = at + 1; i < to && wordEnds.find(line[i]) == std::string_view::npos; i++) caret += '~';
    return caret;
}

}  // namespace

std::string ShownText(std::string_view text) {
    if (IsPlain(text, false)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) i += AppendUnit(out, text, i, false);
    return out;
}

std::string ShownLines(std::string_view text) {
    std::string out;
    for (size_t start = 0;;) {
        size_t end = text.find('\n', start);
        out += ShownText(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return out;
        out += '\n';
        start = end + 1;
    }
}

SourceExcerpt ExcerptAt(std::string_view line, int32_t column, std::string_view wordEnds) {
    size_t at = column > 0 ? std::min(size_t(column - 1), line.size()) : 0;
    size_t from, to;
    ExcerptBounds(line, at, &from, &to);
    SourceExcerpt e;
    if (from > 0) {
        e.line = EXCERPT_CUT;
        e.caret.assign(e.line.size(), ' ');
    }
    std::string_view shown = line.substr(from, to - from);
    if (IsPlain(shown, true)) {
        e.line += shown;
        if (to < line.size()) e.line += EXCERPT_CUT;
        e.caret = column > 0 ? PlainCaret(line, from, to, at, e.caret.size(), wordEnds) : "";
        return e;
    }
    bool inWord = false;
    for (size_t i = from; i < to;) {
        size_t shownBefore = e.line.size();
        size_t n = AppendUnit(e.line, line, i, true);
        // A unit is as wide in the caret line as it is shown: a byte a column, an escape four.
        size_t width = std::max(n, e.line.size() - shownBefore);
        if (i + n <= at) {
            if (line[i] == '\t') e.caret += '\t';
            else e.caret.append(width, ' ');
        } else if (i <= at) {
            e.caret += '^';
            e.caret.append(width - 1, '~');
            inWord = true;
        } else if (inWord && wordEnds.find(line[i]) == std::string_view::npos) {
            e.caret.append(width, '~');
        } else {
            inWord = false;
        }
        i += n;
    }
    if (to < line.size()) e.line += EXCERPT_CUT;
    // The caret after the line's last character, where an error "at end of input" stands.
    if (at == line.size()) e.caret += '^';
    if (column <= 0) e.caret.clear();
    return e;
}

std::string SourceLineText(int32_t lineNumber, std::string_view line, int32_t column,
                           std::string_view wordEnds) {
    SourceExcerpt e = ExcerptAt(line, column, wordEnds);
    char number[16];
    snprintf(number, sizeof number, "%5d | ", int(lineNumber));
    std::string text = number + e.line + "\n";
    if (column > 0) text += "      | " + e.caret + "\n";
    return text;
}

void PrintSourceLine(FILE *f, int32_t lineNumber, std::string_view line, int32_t column,
                     std::string_view wordEnds) {
    fputs(SourceLineText(lineNumber, line, column, wordEnds).c_str(), f);
}
