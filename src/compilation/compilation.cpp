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

const ElementPlace &PlaceOf(const Compilation &c, const void *record) {
    static const ElementPlace none = {};
    auto it = c.places.find(record);
    return it == c.places.end() ? none : it->second;
}
