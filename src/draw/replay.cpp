// The replay's evaluator of the intermediate code: bits and 16-bit integers by name id,
// structured IF / ELSE / END_IF followed through a table of jumps made once, integer
// results stored as the C file's SWORD stores them (two's complement, low 16 bits).
#include "draw/replay.h"

#include "compilation/compilation.h"

#include <cstring>

namespace {

struct Machine {
    const IntCode &code;
    std::vector<uint8_t> bits;
    std::vector<int16_t> ints;
    std::vector<int16_t> adc;         // analog readings by name id
    std::vector<int16_t> stored;      // the persistent store, by address
    std::vector<size_t> jump;         // an IF's ELSE or END_IF; an ELSE's END_IF
    bool divideByZero = false;

    explicit Machine(const IntCode &ic)
        : code(ic), bits(ic.names.texts.size()), ints(ic.names.texts.size()), adc(ic.names.texts.size()),
          stored(65536), jump(ic.ops.size()) {
        std::vector<size_t> open;
        for (size_t i = 0; i < ic.ops.size(); i++) {
            IntOpcode op = ic.ops[i].op;
            if (op >= IC_IF_BIT_SET && op <= IC_IF_VAR_GREATER_VAR) open.push_back(i);
            if ((op == IC_ELSE || op == IC_END_IF) && !open.empty()) {
                jump[open.back()] = i;
                open.pop_back();
                if (op == IC_ELSE) open.push_back(i);
            }
        }
    }

    static int16_t Word(int32_t v) { return int16_t(uint16_t(uint32_t(v))); }

    bool Holds(const IntCodeOp &op) const {
        switch (op.op) {
        case IC_IF_BIT_SET: return bits[size_t(op.name1)];
        case IC_IF_BIT_CLEAR: return !bits[size_t(op.name1)];
        case IC_IF_VAR_LESS_LITERAL: return ints[size_t(op.name1)] < op.literal;
        case IC_IF_VAR_EQUALS_VAR: return ints[size_t(op.name1)] == ints[size_t(op.name2)];
        case IC_IF_VAR_GREATER_VAR: return ints[size_t(op.name1)] > ints[size_t(op.name2)];
        default: return false;  // a predicate of the IF opcodes: the scan calls it for no other
        }
    }

    // One operation that is neither a branch nor a node state.
    void Do(const IntCodeOp &op) {
        size_t a = size_t(op.name1), b = size_t(op.name2), c = size_t(op.name3);
        switch (op.op) {
        case IC_SET_BIT: bits[a] = 1; return;
        case IC_CLEAR_BIT: bits[a] = 0; return;
        case IC_COPY_BIT: bits[a] = bits[b]; return;
        case IC_SET_VAR_LITERAL: ints[a] = op.literal; return;
        case IC_COPY_VAR: ints[a] = ints[b]; return;
        case IC_INCREMENT_VAR: ints[a] = Word(ints[a] + 1); return;
        case IC_ADD: ints[a] = Word(ints[b] + ints[c]); return;
        case IC_SUB: ints[a] = Word(ints[b] - ints[c]); return;
        case IC_MUL: ints[a] = Word(ints[b] * ints[c]); return;
        case IC_DIV:
            if (ints[c] == 0) divideByZero = true;
            else ints[a] = Word(ints[b] / ints[c]);
            return;
        case IC_READ_ADC: ints[a] = adc[a]; return;
        case IC_UART_SEND: bits[b] = 0; return;
        case IC_UART_RECV: bits[b] = 0; return;
        case IC_EEPROM_BUSY_CHECK: bits[a] = 0; return;
        case IC_EEPROM_READ: ints[a] = stored[uint16_t(op.literal)]; return;
        case IC_EEPROM_WRITE: stored[uint16_t(op.literal)] = ints[a]; return;
        case IC_SET_PWM:
        case IC_COMMENT:
        case IC_IF_BIT_SET:
        case IC_IF_BIT_CLEAR:
        case IC_IF_VAR_LESS_LITERAL:
        case IC_IF_VAR_EQUALS_VAR:
        case IC_IF_VAR_GREATER_VAR:
        case IC_ELSE:
        case IC_END_IF:
        case IC_NODE_STATE: return;
        }
    }

    // One scan; false when it divided by zero.
    bool Scan(RunFrame &frame) {
        for (size_t pc = 0; pc < code.ops.size() && !divideByZero; pc++) {
            const IntCodeOp &op = code.ops[pc];
            if (op.op >= IC_IF_BIT_SET && op.op <= IC_IF_VAR_GREATER_VAR) {
                if (!Holds(op)) pc = jump[pc];  // on to the ELSE's branch, or past the END_IF
            } else if (op.op == IC_ELSE) {
                pc = jump[pc];
            } else if (op.op == IC_NODE_STATE) {
                uint8_t on = bits[size_t(op.name1)];
                if (op.node >= 0 && size_t(op.node) < frame.leaves.size()) frame.leaves[size_t(op.node)] = on;
                size_t rung = size_t(-1 - op.node);
                if (op.node < 0 && rung < frame.rungs.size()) frame.rungs[rung] = on;
            } else {
                Do(op);
            }
        }
        return !divideByZero;
    }
};

const IoEntry *IoEntryOf(const Compilation &c, const std::string &name) {
    for (int i = 0; i < c.prog.io.count; i++)
        if (name == c.prog.io.entries[i].name) return &c.prog.io.entries[i];
    return nullptr;
}

// The name id of a traced signal, or -1 when the code never uses the name.
struct Traced {
    NameId id;
    bool isBit, isInput, isAdc;
};

}  // namespace

bool SignalIsBit(const Compilation &c, const std::string &signal) {
    const IoEntry *entry = IoEntryOf(c, signal);
    return entry && (entry->type == IOT_DIGITAL_IN || entry->type == IOT_DIGITAL_OUT ||
                     entry->type == IOT_INTERNAL_RELAY);
}

std::vector<std::string> UnknownSignals(const Compilation &c, const Trace &trace) {
    std::vector<std::string> unknown;
    for (const std::string &s : trace.signals)
        if (!IoEntryOf(c, s) && (s.empty() || s[0] == '$' || FindName(c.code.names, s) < 0)) unknown.push_back(s);
    return unknown;
}

Replay ReplayTrace(const Compilation &c, const Trace &trace, const std::vector<ReplayVariable> &shown,
                   int32_t leaves, int32_t rungs) {
    Replay replay;
    Machine m(c.code);
    std::vector<Traced> traced;
    for (const std::string &s : trace.signals) {
        const IoEntry *entry = IoEntryOf(c, s);
        traced.push_back({FindName(c.code.names, s), SignalIsBit(c, s), entry && entry->type == IOT_DIGITAL_IN,
                          entry && entry->type == IOT_ADC_IN});
    }
    for (size_t row = 0; row < trace.rows.size(); row++) {
        for (size_t i = 0; i < traced.size(); i++) {
            const Traced &t = traced[i];
            if (t.id < 0) continue;
            size_t id = size_t(t.id);
            int32_t now = trace.rows[row][i], before = row > 0 ? trace.rows[row - 1][i] : 0;
            if (t.isBit) m.bits[id] = (t.isInput ? now : before) != 0;
            else m.ints[id] = int16_t(before);
            if (t.isAdc) m.adc[id] = int16_t(now);
        }
        RunFrame frame;
        frame.cycle = trace.cycles[row];
        frame.leaves.assign(size_t(leaves), 0);
        frame.rungs.assign(size_t(rungs), 0);
        if (!m.Scan(frame)) {
            replay.faultCycle = frame.cycle;
            break;
        }
        for (const ReplayVariable &v : shown) {
            NameId id = FindName(c.code.names, v.name);
            int32_t value = id < 0 ? 0 : v.isBit ? m.bits[size_t(id)] : m.ints[size_t(id)];
            (v.isBit ? frame.bits : frame.ints)[v.name] = value;
        }
        for (size_t i = 0; i < traced.size(); i++) {
            const Traced &t = traced[i];
            int32_t mine = t.id < 0 ? 0 : t.isBit ? m.bits[size_t(t.id)] : m.ints[size_t(t.id)];
            if (mine == trace.rows[row][i]) continue;
            if (replay.firstDifference < 0) {
                replay.firstDifference = frame.cycle;
                replay.differingSignal = trace.signals[i];
            }
            replay.differingCycles++;
            break;
        }
        replay.frames.push_back(std::move(frame));
    }
    return replay;
}
