// The cells of stimulus and trace files: RFC 4180 quoting read and written, the separator and
// byte-order mark of spreadsheet files, located errors, and the shown form of invisible
// characters in messages.
#include "base/shown.h"
#include "trace/csv.h"
#include "trace/trace.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The cells of every record of the text, "|" between cells and "/" between records.
std::string Records(const std::string &text, CsvDialect dialect, LocatedError *error = nullptr) {
    std::istringstream in(text);
    CsvSource source = OpenCsv(in, dialect);
    CsvRecord record;
    LocatedError e;
    std::string out;
    // Runs until the reader reports the end or an error. Records read before an error stay in the
    // result, so "a\n\"x\"y,1\n" gives "a/ERROR".
    for (;;) {
        CsvRead read = ReadRecord(source, &record, &e);
        if (read == CSV_END) return out;
        if (read == CSV_ERROR) {
            if (error) *error = e;
            return out + "ERROR";
        }
        // An empty cell adds no text, so a record of one empty cell shows as a lone "/", and
        // "a,\n" shows as "a|/".
        for (size_t i = 0; i < record.cells.size(); i++) out += (i ? "|" : "") + record.cells[i].text;
        out += "/";
    }
}

TEST(CsvCells, ReadAsRfc4180HasThem) {
    struct Case {
        const char *text, *records;
    };
    const Case cases[] = {
        {"a,b\n1,2\n", "a|b/1|2/"},
        {"\"d,q\",\"e\"\"q\"\n", "d,q|e\"q/"},
        {"\"two\nlines\",x\n1,2\n", "two\nlines|x/1|2/"},
        {"\"\"\n", "/"},
        {"a,\n", "a|/"},
        {"e\"q,'\"'\n", "e\"q|'\"'/"},  // a quote inside an unquoted cell is text
        {"a,b\r\n1,2\r\n", "a|b/1|2/"},
        {"\xEF\xBB\xBF" "cycle,Xa\n0,1\n", "cycle|Xa/0|1/"},
        {"cycle;Xa;Yb\n0;1;0\n", "cycle|Xa|Yb/0|1|0/"},
        {"cycle;Xa,b\n", "cycle;Xa|b/"},  // a comma in the header keeps the comma
        {"a,b\n1;2\n", "a|b/1;2/"},
    };
    for (const Case &c : cases) EXPECT_EQ(c.records, Records(c.text, CsvDialect{})) << c.text;
}

TEST(CsvCells, TrimsAndSkipsAsStimuliNeed) {
    CsvDialect stimulus{true, true};
    // The quote in the comment line opens no cell; otherwise it would swallow the records below
    // it.
    EXPECT_EQ("cycle|Xa/0|1/", Records("# a comment, \"unclosed\n\n  cycle , Xa\n\t0,1  \n", stimulus));
    // Trimming takes only the blanks outside the quotes; those inside belong to the cell.
    EXPECT_EQ("cycle| a,b /", Records("cycle,  \" a,b \"  \n", stimulus));
    // The default dialect trims nothing, so both blanks before Xa stay in the cell.
    EXPECT_EQ("cycle|  Xa/", Records("cycle,  Xa\n", CsvDialect{}));
}

TEST(CsvCells, LocatesWhatIsNoCell) {
    struct Case {
        const char *text;
        int32_t line, column;
        const char *error;
    };
    const Case cases[] = {
        {"a,\"open\n1,2\n", 1, 3, "this quoted cell does not end"},
        {"a\n\"x\"y,1\n", 2, 4, "text after the closing quote"},
    };
    for (const Case &c : cases) {
        LocatedError e;
        EXPECT_NE(std::string::npos, Records(c.text, CsvDialect{}, &e).find("ERROR")) << c.text;
        EXPECT_EQ(c.line, e.place.line) << c.text;
        EXPECT_EQ(c.column, e.place.column) << c.text;
        EXPECT_NE(std::string::npos, e.message.find(c.error)) << e.message;
    }
}

TEST(CsvCells, WrittenQuotedOnlyWhereTheyMustBe) {
    EXPECT_EQ("Xa", CellText("Xa"));
    EXPECT_EQ("\"d,q\"", CellText("d,q"));
    EXPECT_EQ("\"e\"\"q\"", CellText("e\"q"));
    EXPECT_EQ("\"a\nb\"", CellText("a\nb"));
    EXPECT_EQ("\"\"\"\"", CellText("\""));
    EXPECT_EQ("a;b c", CellText("a;b c"));
}

TEST(CsvCells, WrittenCellsReadBack) {
    const std::vector<std::string> names = {"Xa", "d,q", "e\"q", "\"", ",", "a\nb", "b\nc\r", "q\"\"", "  sp"};
    TextOut out;
    PutTraceHeader(out, names);
    // The cast comes before the subtraction so that the first three values are negative; nine
    // names give -3 to 5.
    PutTraceRow(out, 0, names.size(), [](size_t i) { return int32_t(i) - 3; });
    // The text must be flushed before out.text is parsed below.
    FlushText(out);
    Trace trace;
    LocatedError e;
    ASSERT_TRUE(ParseTrace(out.text, trace, e)) << e.message << "\n" << out.text;
    EXPECT_EQ(names, trace.signals);
    EXPECT_EQ((std::vector<int32_t>{-3, -2, -1, 0, 1, 2, 3, 4, 5}), trace.rows[0]);
}

TEST(CsvCells, MessagesShowInvisibleCharacters) {
    // The literal is split because a hex escape takes every hex digit that follows, and the c of
    // "cycle" is one.
    EXPECT_EQ("<U+FEFF>cycle", ShownText("\xEF\xBB\xBF" "cycle"));
    EXPECT_EQ("a\\x1b]0;t\\x07", ShownText("a\x1b]0;t\x07"));
    EXPECT_EQ("x<U+200B>y", ShownText("x\xE2\x80\x8By"));
    EXPECT_EQ("Motor \xC3\xA9t\xC3\xA9", ShownText("Motor \xC3\xA9t\xC3\xA9"));
    // 0xC3 opens a two-byte UTF-8 sequence, but "(" cannot continue it, so only the first byte is
    // escaped and "(" stays as text.
    EXPECT_EQ("\\xc3(", ShownText("\xC3("));
    EXPECT_EQ("\\xed\\xa0\\x80", ShownText("\xED\xA0\x80"));  // a surrogate is no character
}

}  // namespace
