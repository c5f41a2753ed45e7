// The replay: the trace's rows applied to the simulator's machine, which records the power
// of every node in each scan.
#include "draw/replay.h"

#include "compilation/compilation.h"

namespace {

// Sets what the trace says about the start of row `row`'s cycle.
void ApplyRow(SimMachine &m, const std::vector<SimVar> &vars, const Trace &trace, size_t row) {
    for (size_t i = 0; i < vars.size(); i++) {
        const SimVar &v = vars[i];
        // Row 0 has no row before it, so its earlier values are 0, the state a reset machine
        // starts from.
        int32_t now = trace.rows[row][i], before = row > 0 ? trace.rows[row - 1][i] : 0;
        if (v.role == SVR_DIGITAL_INPUT || v.role == SVR_ANALOG_INPUT) SetVariable(m, v, now);
        // Stored after SetVariable, so the scan starts with the previous row's value in the
        // integer: for rows 100 then 250, row 1 has the reading 250 while the integer still holds
        // 100.
        if (v.role == SVR_ANALOG_INPUT) m.ints[size_t(v.slot)] = int16_t(before);
        if (v.role == SVR_PLAIN) SetVariable(m, v, before);
    }
}

// Counts a row once however many signals differ, by returning at the first; the signal named is
// the lowest-indexed one of the first differing row.
void Compare(const SimMachine &m, const std::vector<SimVar> &vars, const Trace &trace, size_t row, Replay &r) {
    for (size_t i = 0; i < vars.size(); i++) {
        if (VarValue(m, vars[i]) == trace.rows[row][i]) continue;
        if (r.firstDifference < 0) {
            r.firstDifference = trace.cycles[row];
            r.differingSignal = trace.signals[i];
        }
        r.differingCycles++;
        return;
    }
}

}  // namespace

// Expects every trace row to hold one value per signal, and one cycle number per row; neither size
// is checked here.
Replay ReplayTrace(const Compilation &c, const Trace &trace, const std::vector<ShownVariable> &shown) {
    Replay r;
    SimOptions options;
    options.recordPower = true;
    SimProgram program;
    if (!BuildSimProgram(c, options, &program, &r.error)) return r;
    std::vector<SimVar> vars(trace.signals.size());
    for (size_t i = 0; i < trace.signals.size(); i++) {
        const std::string &name = trace.signals[i];
        if (name.empty() || name[0] == '$' || !FindSimVar(program, name, &vars[i])) {
            std::string near = NearestSimName(program, name);
            r.error = "'" + name + "' is no variable of the program" +
                      (near.empty() ? ": is this the trace of another program?" : "; did you mean '" + near + "'?");
            r.badSignal = int32_t(i);
            return r;
        }
        r.isBit.push_back(vars[i].kind == SV_BIT);
    }
    std::vector<SimVar> values;
    for (const ShownVariable &v : shown) {
        SimVar var;
        // Unknown names and names of the other kind are dropped. r.shown and values grow together,
        // so a frame's values are indexed by r.shown, not by the caller's list.
        if (!FindSimVar(program, v.name, &var) || (var.kind == SV_BIT) != v.isBit) continue;
        r.shown.push_back(v);
        values.push_back(var);
    }
    SimMachine m;
    ResetMachine(m, program);
    for (size_t row = 0; row < trace.rows.size(); row++) {
        ApplyRow(m, vars, trace, row);
        // Leaves before a frame is stored: a fault in row 5 keeps the frames of rows 0 to 4.
        if (!RunCycle(m)) {
            r.faulted = true;
            r.fault = m.fault;
            break;
        }
        RunFrame frame;
        frame.cycle = trace.cycles[row];
        frame.leaves = m.nodePower;
        frame.rungs = m.rungPower;
        for (const SimVar &var : values) frame.values.push_back(VarValue(m, var));
        Compare(m, vars, trace, row, r);
        r.frames.push_back(std::move(frame));
    }
    return r;
}
