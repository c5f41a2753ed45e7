// The project-file writer, the inverse of the reader: a compilation's program and what the
// reader kept beside it become a ProjectFile, and a ProjectFile becomes text in the one
// canonical layout (docs/format.md, "Canonical layout"): the header's lines as written, each
// IO LIST block and PROGRAM after a blank line, IO LIST lines as "    name at pin", and the
// rungs with four blanks of indentation a level, one element a line with single blanks
// between its words. Reading the text gives the same program, the same pins and the same
// ignored words, and writing that again gives the same bytes. What the reader never saw
// whole (a line read in pieces), or passed over without keeping (the rest of a line after a
// carriage return or a zero byte, text glued to a table's number) cannot be given back, and
// is refused rather than lost.
#pragma once

#include "base/diagnostics.h"
#include "fileio/projectfile.h"
#include "model/paths.h"

#include <cstdint>
#include <string>
#include <vector>

struct Compilation;

// Four blanks a level of nesting, up to 32 levels: the deepest lines stay within the reader's
// limit whatever their depth (it takes 1 000 levels).
constexpr int32_t INDENT_STEP = 4;
constexpr int32_t MAX_INDENT = 128;

// The longest line the reader takes whole, without its line end: 510 characters with LF,
// 509 with CR LF (its buffer holds the line and its line end); 79 inside an IO LIST block,
// whose buffer is smaller.
int32_t LongestLine(bool crlf);
constexpr int32_t LONGEST_IO_LIST_LINE = 79;

// Why a file cannot be written back as it reads.
enum WriteFaultKind : uint8_t {
    WF_LONG_LINE,    // the reader read the line in pieces, each a line of its own
    WF_LOST_TEXT,    // text the reader passes over and keeps nowhere (ReadText::lostText)
    WF_NO_ROOM,      // the element's canonical line is longer than the reader takes, even unindented
};

struct WriteFault {
    WriteFaultKind kind;
    SourcePlace place;  // line 0 for an item that was not read from a file
    std::string text;   // what cannot be written, and what to do
};

// The project file of a compilation whose file the reader accepted. False, with every fault
// in faults, when the file holds text the reader never saw whole.
bool ProjectFileOf(const Compilation &c, ProjectFile *out, std::vector<WriteFault> *faults);

// A leaf of the program as the file's item: its operands as the words the writer writes.
FileItem FileItemOf(int32_t kind, const LeafElement &leaf);

// What a line of the file holds, so that a place in the text and an item's path map to each
// other (a language server's positions, an editor's text view beside its drawing).
enum LineRole : uint8_t {
    LR_HEADER,     // a header line, a blank line, or a line of an IO LIST block
    LR_PROGRAM,    // the PROGRAM line
    LR_RUNG,       // a rung's RUNG line: path.rung
    LR_RUNG_END,   // a rung's END line: path.rung
    LR_ITEM,       // an element's line, or a block's opening line: the item's path
    LR_BLOCK_END,  // a block's END line: the block's path
};

struct LinePlace {
    LineRole role;
    ItemPath path;
};

// The file's text in the canonical layout, and when `lines` is given, what each of its lines
// holds (lines[0] is line 1). False, with the faults, when an element's line cannot fit the
// reader's limit (a table whose values grew longer than the line they came from); out then
// holds the rest of the text, not a file to keep.
bool WriteProjectFile(const ProjectFile &f, std::string *out, std::vector<WriteFault> *faults,
                      std::vector<LinePlace> *lines = nullptr);

// ProjectFileOf, then WriteProjectFile: the canonical text of the file a compilation read.
bool FormatCompilation(const Compilation &c, std::string *out, std::vector<WriteFault> *faults);

// The leaf's line without indentation and line end, as the writer writes it: the keyword,
// the operands, the values and the ignored words, one blank between each. A table or text
// longer than the limit leaves out trailing values the reader reads anyway (0, or an X);
// the line may still be longer than limit.
std::string ElementLine(const FileItem &leaf, int32_t limit);

// A comment's text as its line holds it: line breaks, carriage returns and backslashes as
// the escapes \n, \r and \\.
std::string EscapedComment(const std::string &text);
