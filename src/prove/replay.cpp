// Writing a counterexample as a stimulus and replaying it on the simulator's machine.
#include "prove/replay.h"

#include "sim/stimulus.h"
#include "trace/csv.h"

#include <algorithm>

// Turns a path found by the prover into CSV text, then runs that text on a simulated machine to
// confirm the path really breaks the goal. CounterexampleCsv writes one row per scan, with the
// inputs and, in ? columns, the model values the violation depends on. ReplayCounterexample parses
// the text back, steps the machine row by row and stops at the first disagreement with the model,
// an assumption or an expectation. The states it gathers, power-up first, are what AssumptionsHold
// and PropertyViolated judge, so their order and number matter throughout.
const char *const COUNTEREXAMPLE_MARK = "# varnel prove: counterexample";

namespace {

struct Column {
    std::string header;
    SimVar var;
    int32_t input = -1;  // index in digitalInputs or analogInputs
};

// The variables the goal's violation reads, each with how many scans before the last.
std::vector<PropUse> ViolationUses(const PropFile &props, const Goal &goal) {
    std::vector<PropUse> uses;
    if (goal.kind != GK_PROPERTY) return uses;
    const PropLine &p = props.props[size_t(goal.index)];
    // A response is violated when its trigger holds `within` scans before the end and no response
    // comes from that scan to the last. The trigger is therefore read at that distance only, the
    // response at every distance from 0 to `within`.
    if (p.kind == PK_RESPONSE) {
        CollectUses(props, p.expr, p.within, &uses);
        for (int32_t back = 0; back <= p.within; back++) CollectUses(props, p.response, back, &uses);
    } else {
        CollectUses(props, p.expr, 0, &uses);
    }
    return uses;
}

std::vector<Column> InputColumns(const ProveModel &m) {
    std::vector<Column> columns;
    for (const SimSignal &s : m.program->ioList) {
        const std::vector<int32_t> *inputs = s.var.role == SVR_DIGITAL_INPUT ? &m.digitalInputs
                                            : s.var.role == SVR_ANALOG_INPUT ? &m.analogInputs
                                                                               : nullptr;
        if (!inputs) continue;
        auto at = std::find(inputs->begin(), inputs->end(), s.var.slot);
        // Columns follow the order of ioList, while `input` keeps the position in the model's own
        // list, which is how the counterexample's rows are indexed. An input the model does not
        // list gets no column.
        if (at != inputs->end()) columns.push_back({s.name, s.var, int32_t(at - inputs->begin())});
    }
    return columns;
}

int32_t ModelValue(const Counterexample &cex, size_t scan, SimVar var) {
    return var.kind == SV_BIT ? cex.bits[scan][size_t(var.slot)] : cex.ints[scan][size_t(var.slot)];
}

}  // namespace

std::string CounterexampleCsv(const ProveModel &m, const PropFile &props, const Goal &goal,
                              const Counterexample &cex, const std::string &title) {
    std::vector<Column> inputs = InputColumns(m);
    std::vector<PropUse> uses = ViolationUses(props, goal);
    std::vector<std::string> expected;  // names of the ? columns, in order of first use
    for (const PropUse &u : uses)
        if (std::find(expected.begin(), expected.end(), u.name) == expected.end()) expected.push_back(u.name);
    std::string text = std::string(COUNTEREXAMPLE_MARK) + " to " + title + "\ncycle";
    for (const Column &c : inputs) text += "," + CellText(c.header);
    for (const std::string &name : expected) text += "," + CellText("?" + name);
    text += "\n";
    // The digital rows set the number of scans, so there must be one for each scan, with analog
    // rows to match.
    size_t scans = cex.digital.size();
    for (size_t n = 0; n < scans; n++) {
        text += std::to_string(n);
        for (const Column &c : inputs) {
            const std::vector<int32_t> &row = c.var.role == SVR_DIGITAL_INPUT ? cex.digital[n] : cex.analog[n];
            text += "," + std::to_string(row[size_t(c.input)]);
        }
        for (const std::string &name : expected) {
            text += ",";
            // A use fills the one row that lies `back` scans before the last, and other cells stay
            // empty. With 5 scans and a response within 2, the trigger's variables are expected in
            // row 2 and the response's in rows 2, 3 and 4. The bound on cex.bits skips a scan for
            // which the model has no state.
            for (const PropUse &u : uses)
                if (u.name == name && scans - 1 - n == size_t(u.back) && n < cex.bits.size())
                    text += std::to_string(ModelValue(cex, n, u.var));
        }
        text += "\n";
    }
    return text;
}

bool PropertyViolated(const PropFile &props, const Goal &goal, const std::vector<PropState> &states) {
    const PropLine &p = props.props[size_t(goal.index)];
    switch (p.kind) {
    case PK_NEVER: return EvalExpr(props, p.expr, states) != 0;
    case PK_ALWAYS: return EvalExpr(props, p.expr, states) == 0;
    case PK_RESPONSE: {
        // Dropping the last `within` states puts the trigger's scan at the end of the window,
        // where the expression is evaluated. There must be more than `within` states, or the
        // window would be empty or the iterator arithmetic invalid.
        std::vector<PropState> window(states.begin(), states.end() - p.within);
        if (!EvalExpr(props, p.expr, window)) return false;
        // The window grows by one state a turn until it holds them all. With states 0 to 4 and
        // `within` 2, the trigger is judged at state 2 and the response at 2, 3 and 4; a single
        // true response means no violation.
        for (int32_t i = 0; i <= p.within; i++) {
            window.assign(states.begin(), states.end() - (p.within - i));
            if (EvalExpr(props, p.response, window)) return false;
        }
        return true;
    }
    case PK_ASSUME: break;
    }
    InternalError(__LINE__, "prove");
}

// A slot's name for a report: a name of the program, or the slot for the compiler's own.
static std::string SlotName(const SimProgram &p, SimValueKind kind, int32_t slot) {
    // Ids count from 1, and the lowest id that matches both kind and slot gives the name.
    for (NameId id = 1; id <= SimNameCount(p.byName); id++)
        if (p.byName.vars[size_t(id)].kind == kind && p.byName.vars[size_t(id)].slot == slot)
            return SimNameText(p.byName, id);
    return std::string(kind == SV_BIT ? "internal bit " : "internal integer ") + std::to_string(slot);
}

// The first variable of the goal's cone whose value after the scan differs from the model's, or "".
static std::string FirstDifference(const SimMachine &machine, const Counterexample &cex, size_t scan) {
    const SimProgram &p = *machine.program;
    // The flags list bits first and integers after them, so with 10 bits integer slot 3 has flag
    // 13. An empty list means every variable is compared.
    auto modelled = [&](int32_t v) { return cex.modelled.empty() || cex.modelled[size_t(v)]; };
    for (int32_t s = 0; s < p.numBits; s++)
        if (modelled(s) && machine.bits[size_t(s)] != cex.bits[scan][size_t(s)])
            return SlotName(p, SV_BIT, s) + " is " + std::to_string(machine.bits[size_t(s)]) +
                   ", the prover has " + std::to_string(cex.bits[scan][size_t(s)]);
    for (int32_t s = 0; s < p.numInts; s++)
        if (modelled(p.numBits + s) && machine.ints[size_t(s)] != cex.ints[scan][size_t(s)])
            return SlotName(p, SV_INT, s) + " is " + std::to_string(machine.ints[size_t(s)]) +
                   ", the prover has " + std::to_string(cex.ints[scan][size_t(s)]);
    return "";
}

bool AssumptionsHold(const PropFile &props, const std::vector<PropState> &states) {
    for (const PropLine &p : props.props)
        if (p.kind == PK_ASSUME && !EvalExpr(props, p.expr, states)) return false;
    return true;
}

// The states of the replay so far as the property language reads them, with `newest` last.
static std::vector<PropState> StatesWith(const std::vector<std::vector<uint8_t>> &bits,
                                         const std::vector<std::vector<int16_t>> &ints, const SimMachine &newest) {
    std::vector<PropState> states;
    // The states point into the stored vectors and the machine rather than copying them, so they
    // must be built afresh once either has changed or grown.
    for (size_t i = 0; i < bits.size(); i++) states.push_back({&bits[i], &ints[i]});
    states.push_back({&newest.bits, &newest.ints});
    return states;
}

bool ReplayCounterexample(const ProveModel &m, const PropFile &props, const Goal &goal,
                          const Counterexample &cex, const std::string &csv, std::string *why) {
    Stimulus stimulus;
    LocatedError error;
    if (!ParseStimulus("counterexample", csv, *m.program, &stimulus, &error)) {
        *why = "the counterexample's stimulus is refused at line " + std::to_string(error.place.line) + ": " + error.message;
        return false;
    }
    SimMachine machine;
    ResetMachine(machine, *m.program);
    ExpectationChecker checker;
    StartChecking(checker, machine, stimulus);
    // The power-up state comes first, so the state after scan n is stored at index n + 1.
    std::vector<std::vector<uint8_t>> bits(1, machine.bits);
    std::vector<std::vector<int16_t>> ints(1, machine.ints);
    size_t scans = cex.digital.size();
    for (size_t n = 0; n < scans; n++) {
        const StimulusRow &row = stimulus.rows[n];
        ApplyRow(machine, stimulus, row);
        // This copy has the row's inputs applied but none of the scan run. If the scan faults, the
        // assumptions are judged on it instead of on a machine stopped halfway.
        SimMachine started = machine;
        if (!RunCycle(machine)) {
            // A fault counts as the violation only for a division goal, in the last scan and at
            // the source line of the goal's own division.
            bool expected = goal.kind == GK_DIVISION && n + 1 == scans &&
                            machine.fault.place.line == m.sites[size_t(goal.index)].place.line;
            if (!expected) *why = "the simulator stopped at cycle " + std::to_string(n) + ": " + machine.fault.message;
            else if (!AssumptionsHold(props, StatesWith(bits, ints, started)))
                *why = "the inputs of cycle " + std::to_string(n) + " break an assumption";
            // An expected fault succeeds only if *why is still empty, so the caller must pass in
            // an empty string.
            return expected && why->empty();
        }
        if (!AssumptionsHold(props, StatesWith(bits, ints, machine))) {
            *why = "the state after cycle " + std::to_string(n) + " breaks an assumption";
            return false;
        }
        // This must come before the comparison below, which indexes the model's states by scan.
        if (n >= cex.bits.size()) {
            *why = "the simulator did not divide by zero at cycle " + std::to_string(n);
            return false;
        }
        std::string difference = FirstDifference(machine, cex, n);
        if (!difference.empty()) {
            *why = "after cycle " + std::to_string(n) + " the simulator's " + difference;
            return false;
        }
        std::vector<Expectation> results;
        CheckCycle(checker, machine, stimulus, &row, &results);
        for (const Expectation &e : results)
            if (!e.passed) {
                *why = "cycle " + std::to_string(n) + ": " + ExpectationText(e);
                return false;
            }
        // Stored only after the checks, since StatesWith adds the running machine itself as the
        // newest state.
        bits.push_back(machine.bits);
        ints.push_back(machine.ints);
    }
    if (goal.kind != GK_PROPERTY) return true;  // a wrap: the states agree scan for scan
    std::vector<PropState> states;
    for (size_t i = 0; i < bits.size(); i++) states.push_back({&bits[i], &ints[i]});
    if (!PropertyViolated(props, goal, states)) {
        *why = "the property holds after the simulator's last cycle";
        return false;
    }
    return true;
}
