// The project-file reader: header lines, IO LIST blocks, PROGRAM and the RUNG / SERIES /
// PARALLEL / END block structure, and one element per line, into a compilation's program.
// It only reads; on any failure everything read so far is released and the program becomes
// the one-rung program of NewProgram. Beside the program it keeps where every element, block,
// header line and IO LIST line stands, and why it refused a file (Compilation::loadFaults).
// A recovering read, for tools that list every fault, skips a bad line, notes it and goes on.
#pragma once

#include "base/diagnostics.h"
#include "fileio/places.h"
#include "model/circuit.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

struct Compilation;

// A header line the reader acted on, or ignored although it is not blank.
enum HeaderLineKind : uint8_t {
    HL_SETTING,      // CRYSTAL=, CYCLE= or BAUD= with a number
    HL_COMPILED,     // COMPILED=
    HL_MICRO,        // MICRO=
    HL_IO_LIST,      // the line IO LIST that opens a block
    HL_IO_LIST_END,  // the END line of an IO LIST block
    HL_PROGRAM,      // the PROGRAM line
    HL_IGNORED,      // any other line with text on it
};

struct HeaderLine {
    HeaderLineKind kind;
    const char *key;    // HL_SETTING: "CRYSTAL=", "CYCLE=" or "BAUD="; otherwise null
    SourcePlace at;     // the line's first character
    SourcePlace value;  // the setting's number or name, after its "="; 0 when none
    int32_t number;     // HL_SETTING: the number read
    std::string text;   // the line as the reader saw it, without its line end
};

// A line inside an IO LIST block (not its END line).
struct IoListLine {
    SourcePlace at;      // the name: the line's first word
    SourcePlace pin;     // the pin number; 0 when the line is no assignment
    std::string name;
    int32_t pinNumber;
    bool assignment;     // of the form "name at pin"; other lines are ignored
    bool piece;          // the rest of a line longer than the IO LIST buffer
    std::string text;    // the line as the reader saw it, without its line end
    std::string rest;    // an assignment: what follows the pin, from its first word on
};

// Text of an element's line beside what its leaf holds, as it stands on the line.
struct LeafText {
    const void *leaf;
    std::string text;
};

// Text on a line that the reader passes over and keeps nowhere, so that no writer can give
// it back.
enum LostTextKind : uint8_t {
    LT_AFTER_RETURN,  // the rest of a line after a carriage return inside it
    LT_AFTER_ZERO,    // the rest of a line from a zero byte on
    LT_IN_TABLE,      // a word of a table or text line that is skipped: glued to a number, or no number
};

struct LostText {
    SourcePlace at;
    LostTextKind kind;
};

// What the reader saw of the file's text beyond what the program and the lines above hold,
// so that the file can be written back without a loss.
struct ReadText {
    bool crlf = false;                   // the first line ended in a carriage return and line feed
    std::vector<int32_t> longLines;      // lines longer than the reader's buffer, read in pieces
    std::vector<LostText> lostText;      // in file order
    // The words after an element's fields, which the reader ignores (a note, a unit), from
    // the first of them to the line's end; in file order.
    std::vector<LeafText> ignoredWords;
    // Each comment's text as its line holds it after the keyword COMMENT, escapes unapplied.
    std::vector<LeafText> comments;
};

// Why the reader refused a file (or, recovering, a line of it), for tools that say more than
// the fixed format-error report.
enum LoadFaultKind : uint8_t {
    LF_REFUSED,             // a rule or limit with a report of its own: word holds its text
    LF_NO_PROGRAM,          // the file ends before a line that is exactly PROGRAM
    LF_IO_LIST_UNCLOSED,    // the file ends inside the IO LIST block opened at `opened`
    LF_NOT_RUNG,            // a line between rungs that is not exactly RUNG; word may be empty
    LF_UNCLOSED_BLOCK,      // the file ends inside the block opened at `opened`
    LF_RUNG_IN_BLOCK,       // a RUNG line inside the block opened at `opened`
    LF_UNKNOWN_LINE,        // a line in a block that is no element, block or END
    LF_BAD_OPERANDS,        // a keyword whose operand `operand` is missing or no number
    LF_WRONG_NESTING,       // SERIES in a series block or PARALLEL in a parallel one
    LF_TEXT_AFTER_KEYWORD,  // END, SERIES or PARALLEL with something after it
    LF_BLANK_LINE,          // an empty line inside a block
    LF_BLOCK_FULL,          // a 16th item in the block opened at `opened`
};

struct LoadFault {
    LoadFaultKind kind;
    SourcePlace place;       // the offending word, or where the reader stopped
    std::string word;        // the offending word (LF_REFUSED: the report's text)
    SourcePlace opened;      // the block or IO LIST concerned: its opening keyword
    ElementKind block;       // the block concerned (LF_BAD_OPERANDS: the element's kind)
    bool rung;               // the block concerned is a rung
    int32_t operand;         // LF_BAD_OPERANDS: the first operand that is missing or wrong
    const char *suggestion;  // LF_UNKNOWN_LINE: the nearest keyword, or null
    bool lineEnded;          // the line had its line end
    bool piece;              // the line is the rest of a line longer than the reader's buffer
};

enum LoadResult {
    LOAD_OK,          // the compilation holds the program
    LOAD_NOT_OPENED,  // the file could not be opened; nothing was printed
    LOAD_FAILED,      // the file was read but not accepted; its report has been made
};

constexpr int MAX_LINE = 512;         // buffer for header and program lines
// The characters of a header or program line that one read takes: the buffer's last two
// bytes hold the line feed and the terminating zero. A longer line is read in pieces.
constexpr int MAX_LINE_CHARS = MAX_LINE - 2;
constexpr int MAX_IO_LIST_LINE = 80;  // buffer for IO LIST lines
constexpr int MAX_BLOCK_ITEMS = 15;
constexpr int MAX_BLOCK_DEPTH = 1000;  // a rung is depth 1; each SERIES or PARALLEL adds one

enum ReadMode {
    READ_STOP,     // the compiler's reading: the first fault ends it and the program is reset
    READ_RECOVER,  // every fault is noted and the reading goes on where it can; what was read
                   // stays, so that later checks can look at it (the result is still LOAD_FAILED)
};

// The program's records are made in the compilation's arena (Compilation::records): they, and
// any leaf LoadElementFromFile made, last until the compilation's next load or its end.
LoadResult LoadProjectFromFile(Compilation &c, const char *path, ReadMode mode = READ_STOP);
// The whole reader on an open stream (the file variant opens, calls this, closes).
LoadResult LoadProjectFromStream(Compilation &c, FILE *f, ReadMode mode = READ_STOP);
// The whole reader on text in memory: an editor's buffer, a file read whole, a test's text.
LoadResult LoadProjectFromText(Compilation &c, std::string_view text, ReadMode mode = READ_STOP);

// The keyword of an element or block line nearest to word (case is ignored; a letter left
// out, added, changed or two swapped count one each), or null when none is close.
const char *NearestKeyword(const char *word);

enum ElementLineResult {
    ELEMENT_OK,        // *leaf and *kind are set; the leaf is in c.records (see above)
    ELEMENT_NO_MATCH,  // no element form matches; nothing printed
    ELEMENT_REFUSED,   // a form matched but a field is over its limit or reserved; reported
};

// One element line, leading white space already removed, line feed still at its end. When
// place is given, the columns of the keyword and operands on the line are stored there,
// counted from 1 at the line's first character (the caller may have set c.diag.place to
// where that character stands in the file; refusals are placed from there).
ElementLineResult LoadElementFromFile(Compilation &c, const char *line, LeafElement **leaf,
                                      ElementKind *kind, ElementPlace *place = nullptr);

// What the reader makes of a header line, given without its line end: its kind (a blank
// line is HL_IGNORED too), and for a setting its key ("CYCLE=") and number.
struct HeaderLineMeaning {
    HeaderLineKind kind;
    const char *key;
    int32_t number;
};
HeaderLineMeaning MeaningOfHeaderLine(const std::string &text);

// The word that stands for no variable where an operand may name none (a formatted string
// that interpolates nothing); the leaf keeps an empty name.
constexpr char NO_VARIABLE_WORD[] = "(none)";

// A comment's text from what follows the keyword COMMENT on its line: the first character
// (normally a blank) is passed over, then \n, \r and \\ are escapes and a backslash before
// any other character is dropped; a line feed ends it.
std::string CommentTextOf(const char *afterKeyword);

// Reads one line like fgets, then cuts it after its first carriage return, which becomes a
// line feed. Null at end of file.
char *fgetsNoCR(char *buffer, int size, FILE *f);
