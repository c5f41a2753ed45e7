// Counterexamples as stimuli (docs/stimulus.md) and their replay: the prover's path to a
// violation becomes a stimulus CSV that sets every input at every cycle and expects, with `?`
// cells, the values that break the property; the simulator then runs it, and the violation is
// reported only when every state after a scan is the one the prover's model gave, every
// expectation and assumption holds and the property is false at the last scan (or, for a division by zero,
// the simulator faults at that scan). Anything else is the prover's internal error.
#pragma once

#include "prove/engine.h"

#include <string>

// The stimulus text of a counterexample to the goal; `title` becomes its first comment line.
std::string CounterexampleCsv(const ProveModel &m, const PropFile &props, const Goal &goal,
                              const Counterexample &cex, const std::string &title);

// Runs the stimulus through the simulator. True when it shows the violation; false with *why
// saying where the simulator and the prover part.
bool ReplayCounterexample(const ProveModel &m, const PropFile &props, const Goal &goal,
                          const Counterexample &cex, const std::string &csv, std::string *why);

// The property goal is false at the last of the states (the power-up state first, then the
// state after each scan), as the prover means it: what the replay and an exhaustive search
// check.
bool PropertyViolated(const PropFile &props, const Goal &goal, const std::vector<PropState> &states);

// Every assumption of the file holds at the last of the states.
bool AssumptionsHold(const PropFile &props, const std::vector<PropState> &states);

// The first line of every counterexample file, which lets prove replace a file it wrote.
extern const char *const COUNTEREXAMPLE_MARK;
