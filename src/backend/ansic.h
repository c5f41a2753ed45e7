// The C back end: maps intermediate-code names to C identifiers, declares each identifier
// once at its first use, and writes the fixed header, the declarations and PlcCycle().
#pragma once

#include <cstdio>

enum SymType { SYM_BIT = 1, SYM_INT = 2 };

// "U_" or "I_" by origin, "b_" or "i_" by kind, then the name without a leading "$".
// The result lives in a ring of 16 buffers; null for a null name.
const char *MapSym(const char *name, SymType kind);
// True if the identifier was declared already; otherwise records it and returns false.
bool SeenVariable(const char *identifier);
void DeclareInt(FILE *f, const char *identifier);
void DeclareBit(FILE *f, const char *identifier);
void GenerateDeclarations(FILE *f);
void GenerateAnsiC(FILE *f);
// Writes the whole C file for IntCode; false (reported) when it could not be written.
bool CompileAnsiC(const char *path);
