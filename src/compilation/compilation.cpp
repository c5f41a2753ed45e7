// The compilation record's life: a new one holds the empty program; its end releases the
// program's records with their arena.
#include "compilation/compilation.h"

Compilation::Compilation() { ResetNames(code.names); }
