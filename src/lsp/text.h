// A document's text as the language server keeps it, and positions in it. The protocol
// counts a position's character in UTF-16 code units; the reader and every report count
// columns in bytes from 1. A line of ASCII converts one for one; elsewhere a character of
// two, three or four UTF-8 bytes is one, one or two code units, and a byte that begins no
// valid UTF-8 character counts as one unit (a replacement character), so every byte offset
// has one position and every position one offset.
#pragma once

#include "base/utf8.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A protocol position: line from 0, character in UTF-16 code units from 0.
struct TextPosition {
    int32_t line = 0;
    int32_t character = 0;
};

struct TextRange {
    TextPosition start, end;
};

struct DocumentText {
    std::string text;
    std::vector<size_t> lineStarts;  // where each line starts; a text ending in a line feed has an empty last line
    std::vector<size_t> readerStarts;  // where each line the reader counts (ended by LF alone) starts
};

DocumentText MakeDocumentText(std::string text);
int32_t LineCount(const DocumentText &d);
// Line `line` (from 0) without its line end (LF, or CR LF); empty past the last line.
std::string_view LineText(const DocumentText &d, int32_t line);

// The byte offset in the line of a UTF-16 character position: a position inside a character
// (between the two units of a surrogate pair) or past the line's end is clamped to the
// character's start or the line's end.
size_t ByteOfUnit(std::string_view line, int32_t character);

// A position from a reader's place (line and byte column from 1; column 0: the line's start).
TextPosition PositionOfPlace(const DocumentText &d, int32_t line, int32_t column);
// The reader's place (line and byte column from 1) of a protocol position.
struct ReaderPlace {
    int32_t line;
    int32_t column;
};
ReaderPlace PlaceOfPosition(const DocumentText &d, TextPosition p);
// The byte offset in the text of a protocol position (clamped to the text).
size_t OffsetOf(const DocumentText &d, TextPosition p);
// The protocol position of a byte offset in the text.
TextPosition PositionOfOffset(const DocumentText &d, size_t offset);

// Replaces a range of the text, as a didChange event with a range does; false when the
// range is backwards.
bool ReplaceRange(DocumentText &d, TextRange range, const std::string &with);
