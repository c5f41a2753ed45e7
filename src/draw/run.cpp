// The power of a set of nodes in one frame of a run.
#include "draw/run.h"

#include "intcode/intcode.h"

bool Powered(const RunFrame &frame, const PowerNodes &nodes) {
    for (int32_t n : nodes) {
        if (n >= 0 && size_t(n) < frame.leaves.size() && frame.leaves[size_t(n)]) return true;
        int32_t rung = RungOfNode(n);
        if (n < 0 && size_t(rung) < frame.rungs.size() && frame.rungs[size_t(rung)]) return true;
    }
    return false;
}
