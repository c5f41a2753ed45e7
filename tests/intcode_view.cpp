// Readable views of the intermediate code for the rung compiler's tests.
#include "intcode_view.h"
#include "ladder_builder.h"

#include "compile/compile.h"
#include "rungs/rungs.h"

#include <gtest/gtest.h>

std::vector<std::string> Compiled(const Compilation &c) { return ShowIntCode(c.code); }

bool CompileRungs(Compilation &c, std::initializer_list<Circuit *> rungs) {
    SetRungs(c, rungs);
    ForceTarget(c);
    return GenerateIntermediateCode(c);
}

std::vector<std::string> ElementOps(CircuitSlot element) {
    Compilation c;
    EXPECT_TRUE(CompileRungs(c, {Block({element})}));
    std::vector<std::string> ops = Compiled(c);
    if (ops.size() < 7) return ops;
    // $mcr, "", "start rung 1", copy, state, "start series [" ... "] finish series"
    return std::vector<std::string>(ops.begin() + 6, ops.end() - 1);
}
