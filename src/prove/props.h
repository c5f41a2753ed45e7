// The property language of `varnel prove` (docs/prove.md): one property or assumption a line,
// `never NAME: EXPR`, `always NAME: EXPR`, `always NAME: EXPR -> within N: EXPR` and
// `assume EXPR`, over the program's bits and integers. The parser turns a file's text into
// typed expression trees whose names are the simulator's variables, so a property means the
// same thing to the prover, to the replay of a counterexample and to an exhaustive search.
// Integer arithmetic in a property is exact (no 16-bit wrap): it states facts, it does not run.
#pragma once

#include "sim/sim.h"

#include <cstdint>
#include <string>
#include <vector>

enum PropExprKind : uint8_t {
    PE_BIT,      // var: a bit of the program
    PE_INT,      // var: an integer of the program
    PE_CONST,    // value (a Boolean is 0 or 1)
    PE_NOT,      // !a
    PE_NEG,      // -a
    PE_AND,      // a & b
    PE_OR,       // a | b
    PE_IMPLIES,  // a -> b
    PE_EQ, PE_NE, PE_LT, PE_LE, PE_GT, PE_GE,  // a op b, both integers or both Booleans (== !=)
    PE_ADD, PE_SUB,                            // a op b, integers
    PE_PREV,     // the value of a after the previous scan (0 before the first)
    PE_RISE,     // a & !prev(a)
    PE_FALL,     // !a & prev(a)
};

// One node of an expression; children are indices in the file's node list.
struct PropExpr {
    PropExprKind kind;
    bool isBool;      // the node's type: Boolean or integer
    int32_t a = -1;   // first operand
    int32_t b = -1;   // second operand
    int64_t value = 0;  // PE_CONST
    SimVar var = {};    // PE_BIT, PE_INT
    std::string name;   // PE_BIT, PE_INT: as written
};

enum PropKind : uint8_t {
    PK_NEVER,     // no state after any scan has `expr` true
    PK_ALWAYS,    // every state after a scan has `expr` true
    PK_RESPONSE,  // after a scan with `expr` true, `response` true within `within` scans
    PK_ASSUME,    // the runs considered are those where `expr` holds after every scan
};

struct PropLine {
    PropKind kind;
    std::string name;      // "" for an assumption
    int32_t line;          // from 1
    int32_t column;        // where the line's keyword starts, from 1
    int32_t expr;          // root of the condition
    int32_t response = -1; // PK_RESPONSE: the answer that must follow
    int32_t within = 0;    // PK_RESPONSE: scans allowed
};

struct PropFile {
    std::string path;                // as given, for reports
    std::vector<std::string> lines;  // the text's lines without their line ends
    std::vector<PropExpr> nodes;
    std::vector<PropLine> props;     // in line order, assumptions included
};

struct PropError {
    int32_t line;    // 0 when the file could not be read
    int32_t column;  // from 1
    std::string message;
};

// Limits that keep a hostile file from exhausting the parser.
constexpr int32_t PROP_MAX_DEPTH = 64;        // nesting of parentheses and operators
constexpr int32_t PROP_MAX_NODES = 4096;      // nodes of one line's expressions
constexpr int32_t PROP_MAX_WITHIN = 1000;     // scans of a response
constexpr size_t PROP_MAX_NAME = 64;          // characters of a property's name

// Parses the text against the program's names. False with *error on the first error.
bool ParseProps(const std::string &path, const std::string &text, const SimProgram &program,
                PropFile *file, PropError *error);
bool ReadPropsFile(const std::string &path, const SimProgram &program, PropFile *file,
                   PropError *error);

// How many scans before the newest one the expression reads (prev nesting).
int32_t ExprDepth(const PropFile &file, int32_t node);

// The values of every variable after one scan, by slot.
struct PropState {
    const std::vector<uint8_t> *bits;
    const std::vector<int16_t> *ints;
};
// The expression's value at the newest of `states` (states.back()); states before the first
// are the power-up state, all zero.
int64_t EvalExpr(const PropFile &file, int32_t node, const std::vector<PropState> &states);

// Where each variable of a property is read: how many scans before the newest.
struct PropUse {
    int32_t back;  // 0: the newest scan
    std::string name;
    SimVar var;
};
// Every (scan, variable) the expression reads, with `back` scans added; duplicates removed.
void CollectUses(const PropFile &file, int32_t node, int32_t back, std::vector<PropUse> *uses);

// The property's line as "never NAME" or "always NAME".
std::string PropTitle(const PropLine &p);
