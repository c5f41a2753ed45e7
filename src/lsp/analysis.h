// What the language server knows of one version of a document: the file read in the
// reader's recovering mode with check's and lint's findings, its leaves and every use of a
// name (from the kind table, as lint and varnel io see them), and what stands at a place on
// a line. The I/O list as the compiler builds it (types and pins) is made the first time a
// request asks for it. Everything is the core's: the server reads the answers, it derives no
// rule of its own.
#pragma once

#include "check/lints.h"
#include "check/uses.h"
#include "compilation/compilation.h"
#include "lsp/text.h"
#include "tool/findings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct Analysis {
    CheckedProject cp;               // the recovering read, checked and linted
    std::vector<Finding> findings;   // check's and lint's, in the order they were made
    std::vector<LeafRef> leaves;     // in program order
    std::vector<NameUse> uses;       // in program order; `at` points into leaves
    std::vector<std::vector<uint32_t>> usesOfName;  // by name id: indexes in uses
    std::vector<int32_t> leafOfLine; // by reader line: index in leaves, or -1
    // The I/O list of the compiler (the same file read again, as the compiler reads it, and
    // its list generated), made by IoListOf when first asked for.
    std::unique_ptr<Compilation> io;
    bool ioMade = false;
};

// Reads and checks a document's text; lint flags as varnel lint takes them.
std::unique_ptr<Analysis> Analyze(const std::string &path, const std::string &text, const LintOptions &lint);

// The compiler's I/O list of the document, or null when it has none.
const IoList *IoListFor(Analysis &a, const std::string &text);
// The entry of a name in it, or null.
const IoEntry *IoEntryOf(Analysis &a, const std::string &text, const std::string &name);

// What stands at a byte column of a reader line.
enum SpotKind : uint8_t {
    SK_NOTHING,
    SK_KEYWORD,   // an element's keyword: leaf
    SK_OPERAND,   // an element's operand: leaf, operand, name (empty for a constant or number)
    SK_IO_NAME,   // the name of an IO LIST assignment: ioLine, name
    SK_IO_PIN,    // the pin of an IO LIST assignment: ioLine
    SK_MICRO,     // the name after MICRO=: header
    SK_SETTING,   // a setting's key or number (CRYSTAL=, CYCLE=, BAUD=): header
    SK_BLOCK,     // RUNG, SERIES, PARALLEL, END, PROGRAM, IO LIST
};

struct Spot {
    SpotKind kind = SK_NOTHING;
    int32_t leaf = -1;      // index in leaves
    int32_t operand = -1;   // index in the kind's row
    int32_t ioLine = -1;    // index in the compilation's ioListLines
    int32_t header = -1;    // index in the compilation's headerLines
    std::string name;       // the name there, if any
    int32_t line = 0;       // the reader's line and the word's first and last-plus-one columns
    int32_t column = 0, endColumn = 0;
};

Spot SpotAt(const Analysis &a, int32_t line, int32_t column);
// The uses of a name, in program order.
std::vector<const NameUse *> UsesOf(const Analysis &a, const std::string &name);
// The first column after the word that starts at a column of a reader line.
int32_t WordEnd(const Analysis &a, int32_t line, int32_t column);
// The reader's line, without its line end.
std::string_view SourceLine(const Analysis &a, int32_t line);
