// Text from the input as a report shows it. A project file, a stimulus or a trace may hold
// any bytes, and a report echoes its words and lines to a terminal: a control character
// there could retitle or clear the user's terminal, so every one is shown escaped ("\x1b"),
// and so is every character that shows nothing.
// A source line under a diagnostic is shown whole when it is short, and as a bounded excerpt
// around the caret when it is long, so that a report's size never grows with a line's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// A line of at most this many bytes is shown whole (every line the project reader reads as
// one is); a longer one as an excerpt of about EXCERPT_BYTES around the caret.
constexpr size_t WHOLE_LINE_BYTES = 512;
constexpr size_t EXCERPT_BYTES = 160;
constexpr size_t EXCERPT_BEFORE = 64;  // bytes of the excerpt before the caret, at most
constexpr const char *EXCERPT_CUT = "...";  // stands for the part of the line left out

// Text from a file shown in a message: control characters (the tab and the line feed too) as
// \xNN, bytes that are no UTF-8 as \xNN, and characters that show nothing or that a terminal
// obeys (C1 controls, byte-order mark, zero-width and directional marks) as <U+FEFF>, so a
// message never hides or carries an invisible character. Every other character is kept.
std::string ShownText(std::string_view text);
// ShownText of each line of a text of several lines, the line feeds kept.
std::string ShownLines(std::string_view text);

// A source line as shown under a diagnostic (as ShownText shows it, but that tabs are kept),
// and the caret line under it: blanks (tabs kept)
// up to the column, "^", then "~" under the rest of the word, which ends at any byte of
// wordEnds. Column 0 makes no caret.
struct SourceExcerpt {
    std::string line;
    std::string caret;
};
SourceExcerpt ExcerptAt(std::string_view line, int32_t column, std::string_view wordEnds = " \t");

// "%5d | line" and, when the column is known, "%5s | caret", as GCC prints a source line,
// each with its line end.
std::string SourceLineText(int32_t lineNumber, std::string_view line, int32_t column,
                           std::string_view wordEnds = " \t");
void PrintSourceLine(FILE *f, int32_t lineNumber, std::string_view line, int32_t column,
                     std::string_view wordEnds = " \t");
