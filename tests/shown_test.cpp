// Tests of how reports show text from the input: control characters, invisible characters
// and bytes that are no UTF-8 escaped, every other character kept; a source line whole when short, an excerpt around the caret when long, the caret
// line under it aligned with what is shown.
#include "base/shown.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ShownCase {
    std::string text;
    std::string shown;
};

const ShownCase ShownCases[] = {
    {"Xmotor_1", "Xmotor_1"},
    {"X\x1b]0;title\x07\x1b[2J", "X\\x1b]0;title\\x07\\x1b[2J"},
    {std::string("a\0b", 3), "a\\x00b"},
    {"tab\tand\nline\r", "tab\\x09and\\x0aline\\x0d"},
    {"del\x7f", "del\\x7f"},
    {"\xc2\x9b" "2J", "<U+009B>2J"},                       // the CSI of C1, in UTF-8
    {"\x9b" "2J", "\\x9b2J"},                               // and as a lone byte
    {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\xa7", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\xa7"},
    {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},                       // U+00A0 shows as a blank
    {"a\xe2\x80\xae" "b", "a<U+202E>b"},                       // right-to-left override
    {"\xe0\x82\x9b", "\\xe0\\x82\\x9b"},                  // an overlong form is no character
    {"caf\xe9", "caf\\xe9"},                                 // Latin-1, no UTF-8
    {"\xc2", "\\xc2"},                                       // a sequence cut by the end
    // F5 to FF begin no sequence, however many continuation bytes follow them.
    {"\xf5\x80\x80", "\\xf5\\x80\\x80"},
    {"\xf7\xbf\xbf\xbf", "\\xf7\\xbf\\xbf\\xbf"},
    {"\xf8\x88\x80\x80\x80", "\\xf8\\x88\\x80\\x80\\x80"},
    {"a\xff\xbf\xbf" "b", "a\\xff\\xbf\\xbfb"},
    {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},                 // U+10FFFF, the last character
};

TEST(Shown, ControlCharactersAreEscaped) {
    for (const ShownCase &c : ShownCases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(c.shown, ShownText(c.text));
    }
}

TEST(Shown, EachLineOfAReportOfSeveralLines) {
    EXPECT_EQ("one \\x1b[2J\ntwo\\x09\n", ShownLines("one \x1b[2J\ntwo\t\n"));
    EXPECT_EQ("", ShownLines(""));
}

struct ExcerptCase {
    const char *what;
    std::string line;
    int32_t column;
    std::string shown;
    std::string caret;
};

const std::string Long = std::string(300, 'a') + " WORD " + std::string(300, 'b');

const ExcerptCase ExcerptCases[] = {
    {"short line, whole", "    COIIL Ymotor 0 0 0", 5, "    COIIL Ymotor 0 0 0", "    ^~~~~"},
    {"tabs kept before the caret", "\tTON\tTx 1", 6, "\tTON\tTx 1", "\t   \t^~"},
    {"an invisible character shown", "\xef\xbb\xbfRUNG x", 4, "<U+FEFF>RUNG x", "        ^~~~"},
    {"no column, no caret", "RUNG x", 0, "RUNG x", ""},
    {"after the last character", "END", 4, "END", "   ^"},
    {"an escape is four columns wide", "X\x1b[2J Y", 7, "X\\x1b[2J Y", "         ^"},
    {"the caret on an escape", "ab\x1b" "c d", 3, "ab\\x1bc d", "  ^~~~~"},
    {"a line of 512 bytes is whole", std::string(511, 'x') + "y", 512, std::string(511, 'x') + "y",
     std::string(511, ' ') + "^"},
    {"a long line: an excerpt about the caret", Long, 302,
     "..." + std::string(63, 'a') + " WORD " + std::string(91, 'b') + "...",
     std::string(3 + 64, ' ') + "^~~~"},
    {"near the start: no cut before", Long, 2, std::string(160, 'a') + "...", " ^" + std::string(158, '~')},
    {"near the end: no cut after", Long, int32_t(Long.size()), "..." + std::string(160, 'b'),
     std::string(3 + 159, ' ') + "^"},
    {"past the end of a long line", Long, int32_t(Long.size() + 1), "..." + std::string(160, 'b'),
     std::string(3 + 160, ' ') + "^"},
};

TEST(Shown, SourceLinesAndCarets) {
    for (const ExcerptCase &c : ExcerptCases) {
        SCOPED_TRACE(c.what);
        SourceExcerpt e = ExcerptAt(c.line, c.column);
        EXPECT_EQ(c.shown, e.line);
        EXPECT_EQ(c.caret, e.caret);
    }
}

TEST(Shown, AnExcerptNeverSplitsACharacter) {
    // Two-byte characters all along: wherever the excerpt is cut, it begins and ends whole.
    std::string line;
    for (int i = 0; i < 400; i++) line += "\xc3\xa9";
    for (int32_t column : {1, 2, 101, 400, 401, 799, 800, 801}) {
        SCOPED_TRACE(column);
        SourceExcerpt e = ExcerptAt(line, column);
        std::string inner = e.line;
        if (inner.compare(0, 3, EXCERPT_CUT) == 0) inner.erase(0, 3);
        if (inner.size() >= 3 && inner.compare(inner.size() - 3, 3, EXCERPT_CUT) == 0) inner.erase(inner.size() - 3);
        ASSERT_FALSE(inner.empty());
        EXPECT_EQ('\xc3', inner.front());
        EXPECT_EQ('\xa9', inner.back());
        EXPECT_LE(e.line.size(), EXCERPT_BYTES + 6);
        EXPECT_NE(std::string::npos, e.caret.find('^'));
    }
}

TEST(Shown, AnExcerptIsBoundedWhateverTheLine) {
    std::string line(10 * 1000 * 1000, 'x');
    line[5000000] = ' ';
    for (int32_t column : {1, 4999999, 5000002, 10000000, 10000001}) {
        SCOPED_TRACE(column);
        SourceExcerpt e = ExcerptAt(line, column);
        EXPECT_LE(e.line.size(), EXCERPT_BYTES + 6);
        EXPECT_LE(e.caret.size(), EXCERPT_BYTES + 6);
    }
    std::string controls(2000, '\x1b');
    SourceExcerpt e = ExcerptAt(controls, 1000);
    EXPECT_LE(e.line.size(), 4 * EXCERPT_BYTES + 6);
    EXPECT_EQ(std::string::npos, e.line.find('\x1b'));
}

}  // namespace
