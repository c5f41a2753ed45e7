// The replay: the trace's rows applied to the simulator's machine, which records the power
// of every node in each scan.
#include "draw/replay.h"

#include "compilation/compilation.h"

namespace {

// Sets what the trace says about the start of this row's cycle.
void ApplyRow(SimMachine &m, const std::vector<SimVar> &vars, const std::vector<int32_t> &row,
              const std::vector<int32_t> &before) {
    for (size_t i = 0; i < vars.size(); i++) {
        const SimVar &v = vars[i];
        if (v.role == SVR_DIGITAL_INPUT || v.role == SVR_ANALOG_INPUT) SetVariable(m, v, row[i]);
        // The variable itself starts the cycle with the value of the row before, while the row's
        // value is only the new reading. If the rows hold 300 and then 512, the second cycle
        // begins with 300 in the variable.
        if (v.role == SVR_ANALOG_INPUT) m.ints[size_t(v.slot)] = int16_t(before[i]);
        if (v.role == SVR_PLAIN) SetVariable(m, v, before[i]);
    }
}

bool SameVar(const SimVar &a, const SimVar &b) { return a.kind == b.kind && a.slot == b.slot; }

// What gives the variable a value in a run that a replay of the trace cannot know: a
// peripheral that writes it, or else the run's stimulus.
std::string CauseOf(const SimProgram &program, const SimVar &var) {
    // The first matching operation anywhere in the program decides, and it gives a possible cause,
    // not a proven one. Both tests need an integer variable, so a bit gets the stimulus answer.
    for (const SimOp &op : program.ops) {
        if (op.code == SC_UART_RECV && var.kind == SV_INT && op.a == var.slot)
            return "a byte the serial port received, which the trace does not hold";
        if (op.code == SC_EEPROM_READ && var.kind == SV_INT && op.a == var.slot)
            return "the EEPROM image the run read, which the trace does not hold";
    }
    return "the run's stimulus set or forced it within a cycle";
}

// A row counts once however many of its signals differ, because the search returns at the first
// mismatch. The row, the signals and s.vars share one index.
void Compare(const ReplayState &s, int32_t cycle, const std::vector<int32_t> &row,
             const std::vector<std::string> &signals, Replay &r) {
    for (size_t i = 0; i < s.vars.size(); i++) {
        if (VarValue(s.m, s.vars[i]) == row[i]) continue;
        if (r.firstDifference < 0) {
            r.firstDifference = cycle;
            r.differingSignal = signals[i];
            r.differingCause = CauseOf(s.program, s.vars[i]);
        }
        r.differingCycles++;
        return;
    }
}

}  // namespace

bool StartReplay(const Compilation &c, const std::vector<std::string> &signals,
                 const std::vector<ShownVariable> &shown, ReplayState &s, Replay &r) {
    SimOptions options;
    options.recordPower = true;
    if (!BuildSimProgram(c, options, &s.program, &r.error)) return false;
    s.vars.assign(signals.size(), SimVar{});
    for (size_t i = 0; i < signals.size(); i++) {
        const std::string &name = signals[i];
        // The empty test has to precede the look at the first character. A '$' name is refused
        // before any lookup, even if the program has it.
        if (name.empty() || name[0] == '$' || !FindSimVar(s.program, name, &s.vars[i])) {
            std::string near = NearestSimName(s.program, name);
            r.error = "'" + name + "' is no variable of the program" +
                      (near.empty() ? ": is this the trace of another program?" : "; did you mean '" + near + "'?");
            r.badSignal = int32_t(i);
            return false;
        }
        r.isBit.push_back(s.vars[i].kind == SV_BIT);
    }
    for (const SimSignal &io : s.program.ioList) {
        if (io.var.role != SVR_DIGITAL_INPUT && io.var.role != SVR_ANALOG_INPUT) continue;
        bool traced = false;
        for (const SimVar &v : s.vars) traced = traced || SameVar(v, io.var);
        if (!traced) r.missingInputs.push_back(io.name);
    }
    if (!r.missingInputs.empty()) {
        r.error = "the trace has no column for the program's inputs";
        return false;
    }
    for (const ShownVariable &v : shown) {
        SimVar var;
        // A name found with the other kind is dropped without an error. The two lists below grow
        // together, so position i in r.shown names value i of each frame.
        if (!FindSimVar(s.program, v.name, &var) || (var.kind == SV_BIT) != v.isBit) continue;
        r.shown.push_back(v);
        s.values.push_back(var);
    }
    s.before.assign(signals.size(), 0);
    ResetMachine(s.m, s.program);
    return true;
}

bool ReplayRow(ReplayState &s, int32_t cycle, const std::vector<int32_t> &row, bool keep,
               const std::vector<std::string> &signals, Replay &r) {
    ApplyRow(s.m, s.vars, row, s.before);
    // A faulted cycle leaves no frame and is not compared; the frames of earlier rows stay in r.
    if (!RunCycle(s.m)) {
        r.faulted = true;
        r.fault = s.m.fault;
        return false;
    }
    if (keep) {
        RunFrame frame;
        frame.cycle = cycle;
        frame.leaves = s.m.nodePower;
        frame.rungs = s.m.rungPower;
        for (const SimVar &var : s.values) frame.values.push_back(VarValue(s.m, var));
        r.frames.push_back(std::move(frame));
    }
    Compare(s, cycle, row, signals, r);
    // The trace's row is kept, not the machine's results, so a difference in one cycle is not
    // carried into the next through a traced plain variable. It is replaced only now because
    // ApplyRow needed the older row.
    s.before = row;
    return true;
}

Replay ReplayTrace(const Compilation &c, const Trace &trace, const std::vector<ShownVariable> &shown) {
    Replay r;
    ReplayState s;
    if (!StartReplay(c, trace.signals, shown, s, r)) return r;
    // The cycle numbers run parallel to the rows, so trace.cycles must be at least as long as
    // trace.rows.
    for (size_t row = 0; row < trace.rows.size(); row++)
        if (!ReplayRow(s, trace.cycles[row], trace.rows[row], true, trace.signals, r)) break;
    return r;
}
