// The project-file reader: header lines, IO LIST blocks, PROGRAM and the RUNG / SERIES /
// PARALLEL / END block structure, and one element per line, into a compilation's program.
// It only reads; on any failure everything read so far is released and the program becomes
// the one-rung program of NewProgram. Beside the program it keeps where every element, block,
// header line and IO LIST line stands, and why it refused a file (Compilation::loadFaults).
// A recovering read, for tools that list every fault, skips a bad line, notes it and goes on.
#pragma once

#include "model/circuit.h"

struct Compilation;
struct ElementPlace;

#include <cstdio>

enum LoadResult {
    LOAD_OK,          // the compilation holds the program
    LOAD_NOT_OPENED,  // the file could not be opened; nothing was printed
    LOAD_FAILED,      // the file was read but not accepted; its report has been made
};

constexpr int MAX_LINE = 512;         // buffer for header and program lines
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

// Reads one line like fgets, then cuts it after its first carriage return, which becomes a
// line feed. Null at end of file.
char *fgetsNoCR(char *buffer, int size, FILE *f);
