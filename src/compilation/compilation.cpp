// The compilation record's life: a new one holds the empty program; its end releases the
// program's records.
#include "compilation/compilation.h"

Compilation::Compilation() { ResetNames(code.names); }

// A program holding a record of no known kind (which only a fault can make) is left as it is:
// a destructor must not throw.
Compilation::~Compilation() {
    try {
        FreeEntireProgram(prog);
    } catch (const InternalFailure &) {
    }
}
