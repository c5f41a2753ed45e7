// Readable views of the intermediate code for the rung compiler's tests: the whole program as
// a list of "OPCODE name1 name2 name3 #literal" lines, and the operations of one element
// compiled alone in a rung.
#pragma once

#include "compilation/compilation.h"
#include "intcode/intcode.h"
#include "model/circuit.h"

#include <initializer_list>
#include <string>
#include <vector>

// Every operation of the compilation's code, through ShowOp.
std::vector<std::string> Compiled(const Compilation &c);

// Replaces the rungs and translates them at the compile stage's cycle time.
bool CompileRungs(Compilation &c, std::initializer_list<Circuit *> rungs);

// The operations of one element alone in a rung, without the rung's frame around it (the
// element's node-state operation is included), in a compilation of its own. The generation
// must succeed.
std::vector<std::string> ElementOps(CircuitSlot element);
