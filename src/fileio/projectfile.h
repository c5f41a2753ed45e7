// A project file as the writer writes it and the edit operations change it: the header's
// lines with the IO LIST blocks among them, and the rungs as trees of items, each leaf with
// its operands as the words of its line. It holds all the reader keeps of a file, the program
// and what the program does not hold (header lines, the words the reader ignores), so that a
// file read and written back means exactly what it meant. Plain values throughout: a copy is
// a snapshot, and the tree has the shape of the program the reader makes of the written file,
// so a path into one (model/paths.h) is a path into the other.
#pragma once

#include "model/circuit.h"

#include <cstdint>
#include <string>
#include <vector>

// One line inside an IO LIST block.
struct FileIoLine {
    bool assignment;   // "name at pin": a pin for the name; the reader ignores any other line
    std::string name;  // an assignment's name
    int32_t pin;       // an assignment's pin
    std::string rest;  // an assignment: the words after its pin, which the reader ignores
    std::string text;  // the line as it was read; empty for a line an edit made
};

enum HeaderItemKind : uint8_t {
    HI_LINE,     // one line kept as written: a setting, MICRO=, COMPILED=, or one the reader ignores
    HI_IO_LIST,  // an IO LIST block
};

struct FileHeaderItem {
    HeaderItemKind kind;
    std::string text;            // HI_LINE: the line without its line end
    std::vector<FileIoLine> io;  // HI_IO_LIST: the block's lines between IO LIST and END
};

// An item of a rung: a leaf element, or a SERIES or PARALLEL block.
struct FileItem {
    ElementKind kind;
    std::vector<std::string> operands;  // a leaf: one word per operand of its kind's row, in line order
    std::vector<int32_t> values;        // what follows the operands: table values, string codes
    std::string text;                   // EK_COMMENT: the comment, its escapes applied
    // EK_COMMENT: the text as its line held it after the keyword (from the blank on), written
    // as it stands while it still reads as `text`; empty for a comment an edit made.
    std::string written;
    std::string rest;                   // words after all the leaf's fields, which the reader ignores
    std::vector<FileItem> items;        // a block: its items (a PARALLEL block's are its branches)
    int32_t line = 0;                   // where it was read; 0 for an item an edit made
};

struct ProjectFile {
    std::vector<FileHeaderItem> header;  // everything before PROGRAM, in file order
    std::vector<FileItem> rungs;         // each a series (EK_SERIES) of items
    bool crlf = false;                   // lines end in CR LF rather than LF
};
