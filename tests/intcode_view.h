// Readable views of the intermediate code for the rung compiler's tests: one operation as
// "OPCODE name1 name2 name3 #literal", the whole program as a list of those, and the
// operations of one element compiled alone in a rung.
#pragma once

#include "intcode/intcode.h"
#include "model/circuit.h"

#include <string>
#include <vector>

// The literal is shown, as "#n", only for the opcodes that have one; persistent-storage
// addresses as "@n".
std::string Show(const IntCodeOp &op);

// Records 0 to IntCodeLen - 1, each through Show.
std::vector<std::string> Compiled();

// The operations of one element alone in a rung, without the rung's frame around it (the
// element's node-state operation is included), at the compile stage's cycle time of 50000
// microseconds. The generation must succeed.
std::vector<std::string> ElementOps(CircuitSlot element);
