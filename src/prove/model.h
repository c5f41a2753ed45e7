// One scan of a program's intermediate code as a formula for the Z3 solver: the state after a
// scan as a function of the state before it and of the scan's inputs. Bits are Booleans and
// integers 16-bit vectors with the simulator's arithmetic (sums, differences and products
// modulo 2^16, division truncated towards zero, comparisons signed), in the code's order of
// reads and writes; an IF block becomes a choice between the values its two branches leave.
// The variables are the simulator's slots (SimProgram), so a counterexample's values are the
// ones `varnel sim` shows. Digital inputs take a free value at the start of every scan, an
// analog input a free reading from 0 to 1023 that each READ_ADC of it copies.
#pragma once

#include "base/diagnostics.h"
#include "sim/sim.h"

#include <z3++.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct Compilation;

// An element whose operations can fault (a division by zero) or wrap round (a counter or an
// arithmetic result past 16 bits): the checks of `--faults`.
struct FaultSite {
    SourcePlace place;    // the element's place in the project file
    std::string element;  // "DIV q x y"
    bool divides = false; // holds a division
    bool wraps = false;   // holds an operation that can wrap
};

// What a candidate invariant says of its variable.
enum BoundForm : uint8_t {
    BF_AT_LEAST,  // the integer >= bound
    BF_AT_MOST,   // the integer <= bound
    BF_CLEAR,     // the bit stays 0 (nothing sets it)
};

// A bound that every reachable value of a variable may keep, tried as an invariant. Each
// holds in the power-up state, where everything is 0.
struct BoundCandidate {
    int32_t slot;
    BoundForm form;
    int16_t bound;  // BF_AT_LEAST, BF_AT_MOST
};

// What the prover knows of a program, built once from its compilation.
struct ProveModel {
    const Compilation *c = nullptr;
    const SimProgram *program = nullptr;
    std::vector<int32_t> bitSlot, intSlot;  // by name id: the slot, or -1
    std::vector<int32_t> digitalInputs;     // bit slots that take a free value each scan
    std::vector<int32_t> analogInputs;      // int slots whose reading is free each scan
    std::vector<int32_t> siteOfOp;          // by operation: its fault site, or -1
    std::vector<FaultSite> sites;
    std::vector<BoundCandidate> bounds;
};

// Variables numbered as one list for their dependencies: bits first (by slot), then integers.
inline int32_t BitVariable(int32_t slot) { return slot; }
inline int32_t IntVariable(const ProveModel &m, int32_t slot) { return m.program->numBits + slot; }

// Builds the model; false with *place and *error at the first element it cannot model.
bool BuildProveModel(const Compilation &c, const SimProgram &program, ProveModel *model,
                     SourcePlace *place, std::string *error);

// The value of every variable at one moment.
struct ScanState {
    std::vector<z3::expr> bits;  // by bit slot, Boolean
    std::vector<z3::expr> ints;  // by int slot, 16-bit vectors
};

// The free values of one scan.
struct ScanInputs {
    std::vector<z3::expr> digital;  // by ProveModel::digitalInputs, Boolean
    std::vector<z3::expr> analog;   // by ProveModel::analogInputs, 16-bit, 0 to 1023
};

struct ScanResult {
    ScanState after;
    z3::expr fault;                     // the scan divides by zero
    std::vector<z3::expr> siteDivides;  // by site: this site is the scan's first division by zero
    std::vector<z3::expr> siteWraps;    // by site: one of its operations wraps round
};

// The power-up state: every variable 0.
ScanState ZeroState(z3::context &z, const ProveModel &m);
// A state of fresh variables named with the prefix.
ScanState FreeState(z3::context &z, const ProveModel &m, const std::string &prefix);
// Fresh inputs for a scan; *bounds gets the analog readings' range.
ScanInputs FreeInputs(z3::context &z, const ProveModel &m, const std::string &prefix,
                      std::vector<z3::expr> *bounds);
// The state at the start of a scan, after its inputs are read: before, with the inputs.
ScanState WithInputs(const ProveModel &m, const ScanState &before, const ScanInputs &in);
// One scan of the code from `before` with the inputs.
ScanResult EncodeScan(z3::context &z, const ProveModel &m, const ScanState &before,
                      const ScanInputs &in);

// One scan from a state of free variables, kept to find what a goal depends on: a variable's
// new value reads the variables whose free values its formula holds (so a test or a write in
// a branch counts only where it can matter, and a division by a constant other than 0, whose
// condition simplifies to false, never faults).
struct ScanDependencies {
    std::vector<z3::expr> next;   // by variable: its value after the scan
    std::vector<z3::expr> fault;  // the scan divides by zero (one formula)
    std::vector<z3::expr> sites;  // by site: its checks' conditions (simplified when used)
    std::unordered_map<unsigned, int32_t> variableOf;  // a free variable's term id: its number
};
ScanDependencies FindDependencies(z3::context &z, const ProveModel &m);

// The variables the roots (and the site, unless -1) depend on through any number of scans,
// with those a division by zero reads (it ends a run): by variable, how many scans back it
// can reach them (0 for the roots), or NOT_IN_CONE. A goal needs only these; the rest of the
// program cannot change its answer.
constexpr int32_t NOT_IN_CONE = INT32_MAX;
std::vector<int32_t> ConeDistances(const ScanDependencies &d, const std::vector<int32_t> &roots, int32_t site);
// The cone as a mask by variable.
std::vector<uint8_t> ConeOf(const std::vector<int32_t> &distances);
