// The C back end: maps intermediate-code names to C identifiers, declares each identifier
// once at its first use, and writes the fixed header, the declarations and PlcCycle().
#pragma once

#include "base/textout.h"
#include "intcode/intcode.h"

#include <cstdint>
#include <string>
#include <vector>

struct Compilation;

enum SymType { SYM_BIT = 1, SYM_INT = 2 };

// The identifiers of a table's names, each built once (CIdentifier) when it is first asked for.
struct IdentifierCache {
    std::vector<std::string> ids[2];  // by name id: as a bit, as an integer; "" = not built
};
const std::string &CachedIdentifier(IdentifierCache &cache, const NameTable &names, NameId name, SymType kind);

// The back end's record of the C file being written.
struct CFileState {
    IdentifierCache identifiers;
    // Two bits a name id, 32 names a word: 1 declared as a bit, 2 as an integer. A walk
    // over millions of operands tests it, so it is kept small enough to stay in the cache.
    std::vector<uint64_t> declared;
};

// "U_" or "I_" by origin, "b_" or "i_" by kind, then the name without a leading "$".
std::string CIdentifier(const char *name, SymType kind);
// The identifier of a name of the compilation's code; built once, valid while the
// compilation's C file state lives.
const char *MapSym(Compilation &c, NameId name, SymType kind);
// A variable of the C file: the name, and whether the file keeps it as a bit or an integer.
struct CVariable {
    NameId name;
    SymType kind;
};
// Every variable the C file declares for the compilation's code, once each, in the order it
// declares them. Bits named X... and Y... are among them, though the file declares the
// runtime's Read_ and Write_ functions for them instead of variables.
std::vector<CVariable> DeclaredVariables(const Compilation &c);
void GenerateAnsiC(Compilation &c, TextOut &out);
// The whole C file for the compilation's code: header, declarations, PlcCycle. False
// (reported) when a user name cannot be written as a C identifier; nothing is written then.
bool GenerateCFile(Compilation &c, TextOut &out);
// Writes the whole C file at path; false (reported) when it could not be written. A regular
// file is replaced only once the new one is complete.
bool CompileAnsiC(Compilation &c, const char *path);
