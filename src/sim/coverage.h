// Coverage of a ladder program by its tests (docs/testing.md), counted cycle by cycle from the
// simulator's power of each element: how often power reached each element's input, how often
// each contact conducted and was open while it had power, and how often each branch of a
// parallel block carried power. Written as an lcov tracefile (each element line a line record,
// each contact and parallel block branch records), so that lcov's genhtml renders it as it
// renders C coverage; read back by `varnel draw --coverage`.
#pragma once

#include "sim/sim.h"
#include "trace/csv.h"

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

struct Compilation;

// A node of the program's circuits as coverage walks it.
struct CoverageNode {
    ElementKind kind;
    int32_t leaf;      // the leaf's number (nodePower's index); -1 for a block
    int32_t line;      // the element's line, or the block's opening line
    int32_t first, count;  // a block's items: nodes first .. first + count - 1 of items
};

struct CoverageCounts {
    std::vector<CoverageNode> nodes;   // blocks and leaves; each rung's series is nodes[rungs[r]]
    std::vector<int32_t> items;        // a block's items, by node index
    std::vector<int32_t> rungs;        // by rung: its series block's node
    std::vector<int64_t> powered;      // by node: cycles in which power reached its input
    std::vector<int64_t> passed;       // by node: cycles in which it passed power on
    int64_t cycles = 0;
};

// The program's nodes, every count 0. The simulator's program must record power.
void StartCoverage(CoverageCounts &counts, const Compilation &c);
// After a scan: each node's input and output power.
void CountCycle(CoverageCounts &counts, const SimMachine &m);

// The tracefile: TN (the test name), SF (the project file's path), DA, BRDA, LF, LH, BRF,
// BRH, end_of_record.
std::string LcovText(const CoverageCounts &counts, const std::string &testName, const std::string &sourcePath);

// A tracefile read back: the line records of the file whose SF names the project, summed over
// its records. Lines of other files are left out.
struct LineHits {
    std::vector<std::pair<int32_t, int64_t>> lines;  // line, hits; in the file's order
    bool sourceFound = false;                         // a record named the project's file
};
// False with *error (line and message) for a line that is no tracefile line.
bool ReadLcov(std::istream &in, const std::string &sourcePath, LineHits *hits, LocatedError *error);
// The same file, by the paths' real names.
bool SameFile(const std::string &a, const std::string &b);
