// The prover: bounded model checking from the power-up state, and k-induction over paths that
// start anywhere (strengthened with bounds of integers that hold in every reachable state),
// one goal at a time. A goal is a property of the file or a fault check of `--faults`. A run
// that divides by zero stops, as the simulator stops: no state follows it.
#pragma once

#include "prove/model.h"
#include "prove/props.h"

#include <cstdint>
#include <vector>

enum GoalKind : uint8_t {
    GK_PROPERTY,  // index: the property's line in PropFile::props
    GK_DIVISION,  // index: the fault site; no division by zero is reachable
    GK_WRAP,      // index: the fault site; no result wraps round (a warning)
};

struct Goal {
    GoalKind kind;
    int32_t index;
};

struct ProveOptions {
    int32_t depth = 20;      // scans of bounded model checking
    double timeout = 60;     // seconds for each goal
    bool induction = true;   // false: bounded model checking alone
};

enum VerdictKind : uint8_t {
    VK_PROVED,   // k-induction closed
    VK_HOLDS,    // no violation up to the depth
    VK_FAILS,    // a violation, with its counterexample
    VK_UNKNOWN,  // the time ran out; `scans` were checked
};

// The path to a violation: the inputs of each scan and the state after it, as the prover's
// model gives them (the state after the last scan is missing when that scan divides by zero).
// Only the variables of the goal's cone have meaningful values: the others were not modelled.
struct Counterexample {
    std::vector<std::vector<int32_t>> digital;  // [scan][i of ProveModel::digitalInputs]
    std::vector<std::vector<int32_t>> analog;   // [scan][i of ProveModel::analogInputs]
    std::vector<std::vector<uint8_t>> bits;     // [scan][slot]
    std::vector<std::vector<int16_t>> ints;     // [scan][slot]
    std::vector<uint8_t> modelled;  // by variable (ConeOf): the values above that the goal fixed
};

struct Verdict {
    VerdictKind kind;
    int32_t scans = 0;       // the induction's depth, the depth held, the failing scan
    int32_t invariants = 0;  // bounds the proof used
    double seconds = 0;
    Counterexample cex;      // VK_FAILS
};

// One prover for a program and its properties; the bounds are found once, when first needed.
class Prover {
public:
    Prover(const ProveModel &model, const PropFile &props, const ProveOptions &options);
    ~Prover();
    Prover(const Prover &) = delete;
    Prover &operator=(const Prover &) = delete;
    Verdict Check(const Goal &goal);

private:
    struct Impl;
    Impl *impl_;
};

// Every goal of a run: the file's properties in order, then with `faults` each site's checks.
std::vector<Goal> GoalsOf(const ProveModel &model, const PropFile &props, bool faults);
