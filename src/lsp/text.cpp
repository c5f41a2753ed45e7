// Lines, UTF-16 positions and edits of a document's text. The protocol ends a line at LF,
// CR LF or a lone CR; the project reader ends one at LF only (it reads a line with a lone CR
// in it as one line), so a reader's place is turned into a byte offset through the LF lines
// and the offset into a position through the protocol's.
#include "lsp/text.h"

#include "base/utf8.h"

#include <algorithm>

namespace {

// The bytes of the character that begins at s[i], or 1 for a byte that begins none.
size_t CharacterBytes(std::string_view s, size_t i) { return std::max<size_t>(1, Utf8CharacterBytes(s, i)); }

int32_t UnitsOf(size_t bytes) { return bytes == 4 ? 2 : 1; }

// The start of the line that holds offset, by a table of line starts.
size_t LineIndex(const std::vector<size_t> &starts, size_t offset) {
    auto it = std::upper_bound(starts.begin(), starts.end(), offset);
    return it == starts.begin() ? 0 : size_t(it - starts.begin()) - 1;
}

// The offset where the line beginning at `start` ends, before its line end.
size_t LineEnd(const std::string &text, size_t start) {
    size_t end = text.find_first_of("\r\n", start);
    return end == std::string::npos ? text.size() : end;
}

}  // namespace

DocumentText MakeDocumentText(std::string text) {
    DocumentText d;
    d.text = std::move(text);
    d.lineStarts.push_back(0);
    d.readerStarts.push_back(0);
    for (size_t i = 0; i < d.text.size(); i++) {
        if (d.text[i] == '\r' && i + 1 < d.text.size() && d.text[i + 1] == '\n') i++;
        if (d.text[i] == '\n' || d.text[i] == '\r') d.lineStarts.push_back(i + 1);
        if (d.text[i] == '\n') d.readerStarts.push_back(i + 1);
    }
    return d;
}

int32_t LineCount(const DocumentText &d) { return int32_t(d.lineStarts.size()); }

std::string_view LineText(const DocumentText &d, int32_t line) {
    if (line < 0 || line >= LineCount(d)) return {};
    size_t start = d.lineStarts[size_t(line)];
    return std::string_view(d.text).substr(start, LineEnd(d.text, start) - start);
}

size_t ByteOfUnit(std::string_view line, int32_t character) {
    size_t i = 0;
    int32_t units = 0;
    while (i < line.size()) {
        size_t n = CharacterBytes(line, i);
        if (units + UnitsOf(n) > character) break;
        units += UnitsOf(n);
        i += n;
    }
    return i;
}

TextPosition PositionOfPlace(const DocumentText &d, int32_t line, int32_t column) {
    if (line < 1) return {0, 0};
    if (size_t(line) > d.readerStarts.size()) return PositionOfOffset(d, d.text.size());
    size_t start = d.readerStarts[size_t(line - 1)];
    size_t end = d.text.find('\n', start);
    if (end == std::string::npos) end = d.text.size();
    size_t offset = start + size_t(std::max(column - 1, 0));
    return PositionOfOffset(d, std::min(offset, end));
}

ReaderPlace PlaceOfPosition(const DocumentText &d, TextPosition p) {
    size_t offset = OffsetOf(d, p);
    size_t line = LineIndex(d.readerStarts, offset);
    return {int32_t(line) + 1, int32_t(offset - d.readerStarts[line]) + 1};
}

size_t OffsetOf(const DocumentText &d, TextPosition p) {
    if (p.line < 0) return 0;
    if (p.line >= LineCount(d)) return d.text.size();
    size_t start = d.lineStarts[size_t(p.line)];
    return start + ByteOfUnit(LineText(d, p.line), std::max(p.character, 0));
}

TextPosition PositionOfOffset(const DocumentText &d, size_t offset) {
    offset = std::min(offset, d.text.size());
    size_t line = LineIndex(d.lineStarts, offset);
    std::string_view text = LineText(d, int32_t(line));
    return {int32_t(line), Utf16Units(text, offset - d.lineStarts[line])};
}

bool ReplaceRange(DocumentText &d, TextRange range, const std::string &with) {
    size_t from = OffsetOf(d, range.start), to = OffsetOf(d, range.end);
    if (to < from) return false;
    std::string text = std::move(d.text);
    text.replace(from, to - from, with);
    d = MakeDocumentText(std::move(text));
    return true;
}
