// The scan as a formula: the intermediate code is executed symbolically, each variable holding
// a Z3 expression instead of a value. An IF block runs both branches, each from the values
// before the block; what either branch wrote is logged so it can be undone, and after the
// block every such variable takes ite(test, then-value, else-value). Divisions and wrapping
// operations record their condition under the block's path condition, for `--faults`.
#include "prove/model.h"

#include "compilation/compilation.h"
#include "fileio/places.h"
#include "iolist/iolist.h"

#include <algorithm>
#include <unordered_map>

// ---------------------------------------------------------------------------------------
// The model

// The peripheral operations whose timing or data the prover has no model of.
static bool IsRefused(IntOpcode op) {
    return op == IC_UART_SEND || op == IC_UART_RECV || op == IC_EEPROM_BUSY_CHECK ||
           op == IC_EEPROM_READ || op == IC_EEPROM_WRITE;
}

static bool CanWrap(IntOpcode op) {
    return op == IC_INCREMENT_VAR || op == IC_ADD || op == IC_SUB || op == IC_MUL || op == IC_DIV;
}

static void MapSlots(const Compilation &c, const SimProgram &program, ProveModel *m) {
    SimCodeSlots slots = CodeSlotsOf(c);
    m->bitSlot = std::move(slots.bit);
    m->intSlot = std::move(slots.integer);
    for (NameId id = 1; id <= SimNameCount(program.byName); id++) {
        const SimVar &var = program.byName.vars[size_t(id)];
        if (var.role == SVR_DIGITAL_INPUT) m->digitalInputs.push_back(var.slot);
        if (var.role == SVR_ANALOG_INPUT) m->analogInputs.push_back(var.slot);
    }
    std::sort(m->digitalInputs.begin(), m->digitalInputs.end());
    std::sort(m->analogInputs.begin(), m->analogInputs.end());
}

// The bounds an integer's tests and settings name, each tried as an invariant, and for every
// variable that it stays 0 (one that only resets, or nothing writes).
static void CollectBounds(const Compilation &c, ProveModel *m) {
    for (int32_t s = 0; s < m->program->numInts; s++) {
        m->bounds.push_back({s, BF_AT_LEAST, 0});
        m->bounds.push_back({s, BF_AT_MOST, 0});
    }
    for (int32_t s = 0; s < m->program->numBits; s++) m->bounds.push_back({s, BF_CLEAR, 0});
    for (const IntCodeOp &op : c.code.ops) {
        if (op.op != IC_IF_VAR_LESS_LITERAL && op.op != IC_SET_VAR_LITERAL) continue;
        int32_t slot = m->intSlot[size_t(op.name1)];
        if (op.literal <= 0) continue;
        bool seen = std::any_of(m->bounds.begin(), m->bounds.end(), [&](const BoundCandidate &b) {
            return b.slot == slot && b.form == BF_AT_MOST && b.bound == op.literal;
        });
        if (!seen) m->bounds.push_back({slot, BF_AT_MOST, op.literal});
    }
}

bool BuildProveModel(const Compilation &c, const SimProgram &program, ProveModel *m,
                     SourcePlace *place, std::string *error) {
    *m = ProveModel{};
    m->c = &c;
    m->program = &program;
    MapSlots(c, program, m);
    std::vector<SimLeaf> leaves = ProgramLeaves(c.prog);
    std::vector<int32_t> siteOfLeaf(leaves.size(), -1);
    m->siteOfOp.assign(c.code.ops.size(), -1);
    for (size_t i = 0; i < c.code.ops.size(); i++) {
        IntOpcode op = c.code.ops[i].op;
        if (!IsRefused(op) && !CanWrap(op)) continue;
        int32_t leaf = LeafOfOp(c.code.ops, i);
        if (leaf < 0 || size_t(leaf) >= leaves.size()) InternalError(__LINE__, "prove");
        const SimLeaf &l = leaves[size_t(leaf)];
        if (IsRefused(op)) {
            *place = PlaceOf(c.places, l.leaf).at;
            *error = "varnel prove has no model of " + std::string(KindInfo(l.kind)->keyword) +
                     ": the UART's timing and the persistent store are outside what it can prove";
            return false;
        }
        if (siteOfLeaf[size_t(leaf)] < 0) {
            siteOfLeaf[size_t(leaf)] = int32_t(m->sites.size());
            m->sites.push_back({PlaceOf(c.places, l.leaf).at, LeafAsWritten(l), false, false});
        }
        int32_t site = siteOfLeaf[size_t(leaf)];
        m->siteOfOp[i] = site;
        if (op == IC_DIV) m->sites[size_t(site)].divides = true;
        m->sites[size_t(site)].wraps = true;
    }
    CollectBounds(c, m);
    return true;
}

ScanDependencies FindDependencies(z3::context &z, const ProveModel &m) {
    ScanDependencies d;
    ScanState start = FreeState(z, m, "dep_");
    std::vector<z3::expr> bounds;
    ScanInputs in = FreeInputs(z, m, "dep_", &bounds);
    ScanResult scan = EncodeScan(z, m, start, in);
    for (size_t i = 0; i < start.bits.size(); i++) d.variableOf[start.bits[i].id()] = BitVariable(int32_t(i));
    for (size_t i = 0; i < start.ints.size(); i++) d.variableOf[start.ints[i].id()] = IntVariable(m, int32_t(i));
    d.next = scan.after.bits;
    d.next.insert(d.next.end(), scan.after.ints.begin(), scan.after.ints.end());
    // A division by a constant other than 0 cannot fault: simplified, its condition is false.
    d.fault.push_back(scan.fault.simplify());
    for (size_t s = 0; s < m.sites.size(); s++) d.sites.push_back(scan.siteDivides[s] || scan.siteWraps[s]);
    return d;
}

// A walk over the formulas from the roots, a layer of variables at a time: a variable's
// distance is the number of scans back through which it can reach a root. A formula node seen
// once is not walked again, so the cone costs the size of the formulas it reaches, however
// many variables share them.
std::vector<int32_t> ConeDistances(const ScanDependencies &d, const std::vector<int32_t> &roots, int32_t site) {
    std::vector<int32_t> distance(d.next.size(), NOT_IN_CONE);
    std::vector<uint8_t> seen;
    std::vector<int32_t> layer, next;
    auto walk = [&](const z3::expr &root, int32_t at) {
        std::vector<z3::expr> todo = {root};
        while (!todo.empty()) {
            z3::expr x = todo.back();
            todo.pop_back();
            unsigned id = x.id();
            if (id >= seen.size()) seen.resize(size_t(id) * 2 + 1, 0);
            if (seen[id]) continue;
            seen[id] = 1;
            if (x.is_const()) {
                auto it = d.variableOf.find(id);
                if (it != d.variableOf.end() && distance[size_t(it->second)] == NOT_IN_CONE) {
                    distance[size_t(it->second)] = at;
                    next.push_back(it->second);
                }
            } else if (x.is_app()) {
                for (unsigned i = 0; i < x.num_args(); i++) todo.push_back(x.arg(i));
            }
        }
    };
    // The roots, and what a division by zero (it ends a run) and the site read, are at 0.
    for (int32_t v : roots)
        if (distance[size_t(v)] == NOT_IN_CONE) {
            distance[size_t(v)] = 0;
            next.push_back(v);
        }
    for (const z3::expr &f : d.fault) walk(f, 0);
    if (site >= 0) walk(d.sites[size_t(site)].simplify(), 0);
    for (int32_t at = 1; !next.empty(); at++) {
        layer.swap(next);
        next.clear();
        for (int32_t v : layer) walk(d.next[size_t(v)], at);
    }
    return distance;
}

std::vector<uint8_t> ConeOf(const std::vector<int32_t> &distances) {
    std::vector<uint8_t> in(distances.size(), 0);
    for (size_t v = 0; v < distances.size(); v++) in[v] = distances[v] != NOT_IN_CONE;
    return in;
}

// ---------------------------------------------------------------------------------------
// States

ScanState ZeroState(z3::context &z, const ProveModel &m) {
    ScanState s;
    s.bits.assign(size_t(m.program->numBits), z.bool_val(false));
    s.ints.assign(size_t(m.program->numInts), z.bv_val(0, 16));
    return s;
}

ScanState FreeState(z3::context &z, const ProveModel &m, const std::string &prefix) {
    ScanState s;
    for (int32_t i = 0; i < m.program->numBits; i++)
        s.bits.push_back(z.bool_const((prefix + "b" + std::to_string(i)).c_str()));
    for (int32_t i = 0; i < m.program->numInts; i++)
        s.ints.push_back(z.bv_const((prefix + "i" + std::to_string(i)).c_str(), 16));
    return s;
}

ScanInputs FreeInputs(z3::context &z, const ProveModel &m, const std::string &prefix,
                      std::vector<z3::expr> *bounds) {
    ScanInputs in;
    for (int32_t slot : m.digitalInputs)
        in.digital.push_back(z.bool_const((prefix + "x" + std::to_string(slot)).c_str()));
    for (int32_t slot : m.analogInputs) {
        z3::expr reading = z.bv_const((prefix + "a" + std::to_string(slot)).c_str(), 16);
        bounds->push_back(z3::ule(reading, z.bv_val(ADC_MAX_READING, 16)));
        in.analog.push_back(reading);
    }
    return in;
}

ScanState WithInputs(const ProveModel &m, const ScanState &before, const ScanInputs &in) {
    ScanState s = before;
    for (size_t i = 0; i < m.digitalInputs.size(); i++) s.bits[size_t(m.digitalInputs[i])] = in.digital[i];
    return s;
}

// ---------------------------------------------------------------------------------------
// The symbolic scan

namespace {

class ScanEncoder {
public:
    ScanEncoder(z3::context &z, const ProveModel &m, const ScanState &start, const ScanInputs &in)
        : z_(z), m_(m), code_(m.c->code.ops), s_(start), in_(in), pc_(z.bool_val(true)),
          faultSoFar_(z.bool_val(false)) {
        bitStamp_.assign(s_.bits.size(), 0);
        intStamp_.assign(s_.ints.size(), 0);
        for (size_t i = 0; i < m.sites.size(); i++) {
            divides_.push_back(z.bool_val(false));
            wraps_.push_back(z.bool_val(false));
        }
    }

    ScanResult Run() {
        size_t end = RunBlock(0);
        if (end != code_.size()) InternalError(__LINE__, "prove");
        return {s_, faultSoFar_, divides_, wraps_};
    }

private:
    struct Undo {
        bool isBit;
        int32_t slot;
        z3::expr old;
    };
    z3::context &z_;
    const ProveModel &m_;
    const std::vector<IntCodeOp> &code_;
    ScanState s_;
    const ScanInputs &in_;
    z3::expr pc_;          // the path condition of the operation being encoded
    z3::expr faultSoFar_;  // a division by zero came earlier in this scan
    std::vector<z3::expr> divides_, wraps_;
    std::vector<Undo> log_;
    std::vector<uint32_t> bitStamp_, intStamp_;  // marks a variable as seen in one gathering
    uint32_t stamp_ = 0;

    int32_t Bit(NameId id) const { return Slot(m_.bitSlot, id); }
    int32_t Int(NameId id) const { return Slot(m_.intSlot, id); }
    static int32_t Slot(const std::vector<int32_t> &map, NameId id) {
        int32_t slot = map[size_t(id)];
        if (slot < 0) InternalError(__LINE__, "prove");
        return slot;
    }
    z3::expr &BitVar(NameId id) { return s_.bits[size_t(Bit(id))]; }
    z3::expr &IntVar(NameId id) { return s_.ints[size_t(Int(id))]; }

    void Write(bool isBit, int32_t slot, const z3::expr &value) {
        z3::expr &var = isBit ? s_.bits[size_t(slot)] : s_.ints[size_t(slot)];
        log_.push_back({isBit, slot, var});
        var = value;
    }
    void WriteBit(NameId id, const z3::expr &v) { Write(true, Bit(id), v); }
    void WriteInt(NameId id, const z3::expr &v) { Write(false, Int(id), v); }

    z3::expr Literal(int16_t v) { return z_.bv_val(int(v), 16); }

    // The operation's result wraps round: its value in 32 bits is not the 16-bit one's.
    void NoteWrap(size_t i, const z3::expr &exact32, const z3::expr &result16) {
        int32_t site = m_.siteOfOp[i];
        if (site < 0) InternalError(__LINE__, "prove");
        z3::expr wraps = pc_ && exact32 != z3::sext(result16, 16);
        wraps_[size_t(site)] = wraps_[size_t(site)] || wraps;
    }

    void Division(size_t i, const IntCodeOp &op) {
        z3::expr a = IntVar(op.name2), b = IntVar(op.name3);
        z3::expr zero = pc_ && b == Literal(0);
        int32_t site = m_.siteOfOp[i];
        if (site < 0) InternalError(__LINE__, "prove");
        divides_[size_t(site)] = divides_[size_t(site)] || (!faultSoFar_ && zero);
        faultSoFar_ = faultSoFar_ || zero;
        z3::expr q = z3::to_expr(z_, Z3_mk_bvsdiv(z_, a, b));
        NoteWrap(i, z3::to_expr(z_, Z3_mk_bvsdiv(z_, z3::sext(a, 16), z3::sext(b, 16))), q);
        WriteInt(op.name1, q);
    }

    void Arithmetic(size_t i, const IntCodeOp &op) {
        z3::expr a = IntVar(op.name2), b = IntVar(op.name3);
        z3::expr a32 = z3::sext(a, 16), b32 = z3::sext(b, 16);
        z3::expr r = op.op == IC_ADD ? a + b : op.op == IC_SUB ? a - b : a * b;
        NoteWrap(i, op.op == IC_ADD ? a32 + b32 : op.op == IC_SUB ? a32 - b32 : a32 * b32, r);
        WriteInt(op.name1, r);
    }

    void Simple(size_t i, const IntCodeOp &op) {
        switch (op.op) {
        case IC_SET_BIT: WriteBit(op.name1, z_.bool_val(true)); return;
        case IC_CLEAR_BIT: WriteBit(op.name1, z_.bool_val(false)); return;
        case IC_COPY_BIT: WriteBit(op.name1, BitVar(op.name2)); return;
        case IC_SET_VAR_LITERAL: WriteInt(op.name1, Literal(op.literal)); return;
        case IC_COPY_VAR: WriteInt(op.name1, IntVar(op.name2)); return;
        case IC_INCREMENT_VAR: {
            z3::expr v = IntVar(op.name1);
            NoteWrap(i, z3::sext(v, 16) + z_.bv_val(1, 32), v + Literal(1));
            WriteInt(op.name1, v + Literal(1));
            return;
        }
        case IC_ADD:
        case IC_SUB:
        case IC_MUL: Arithmetic(i, op); return;
        case IC_DIV: Division(i, op); return;
        case IC_READ_ADC: {
            int32_t slot = Int(op.name1);
            auto at = std::find(m_.analogInputs.begin(), m_.analogInputs.end(), slot);
            // A READ_ADC of a name the I/O list does not hold as an analog input reads 0, as a
            // stimulus cannot set its reading.
            WriteInt(op.name1, at == m_.analogInputs.end() ? Literal(0) : in_.analog[size_t(at - m_.analogInputs.begin())]);
            return;
        }
        case IC_SET_PWM:
        case IC_NODE_STATE:
        case IC_COMMENT: return;
        case IC_UART_SEND:
        case IC_UART_RECV:
        case IC_EEPROM_BUSY_CHECK:
        case IC_EEPROM_READ:
        case IC_EEPROM_WRITE:
        case IC_IF_BIT_SET:
        case IC_IF_BIT_CLEAR:
        case IC_IF_VAR_LESS_LITERAL:
        case IC_IF_VAR_EQUALS_VAR:
        case IC_IF_VAR_GREATER_VAR:
        case IC_ELSE:
        case IC_END_IF: break;
        }
        InternalError(__LINE__, "prove");
    }

    z3::expr Test(const IntCodeOp &op) {
        switch (op.op) {
        case IC_IF_BIT_SET: return BitVar(op.name1);
        case IC_IF_BIT_CLEAR: return !BitVar(op.name1);
        case IC_IF_VAR_LESS_LITERAL: return z3::slt(IntVar(op.name1), Literal(op.literal));
        case IC_IF_VAR_EQUALS_VAR: return IntVar(op.name1) == IntVar(op.name2);
        case IC_IF_VAR_GREATER_VAR: return z3::sgt(IntVar(op.name1), IntVar(op.name2));
        default: break;  // only the tests reach here
        }
        InternalError(__LINE__, "prove");
    }

    // The operations from i to the ELSE or END_IF that ends their block (or the code's end);
    // returns that operation's index.
    size_t RunBlock(size_t i) {
        while (i < code_.size()) {
            const IntCodeOp &op = code_[i];
            if (op.op == IC_ELSE || op.op == IC_END_IF) return i;
            if (OpensIf(op.op)) {
                i = RunIf(i);
                continue;
            }
            Simple(i, op);
            i++;
        }
        return i;
    }

    // A branch's writes since `mark`: each variable once, with the value the branch left;
    // the variables are given back their values from before the branch.
    std::vector<Undo> TakeBranch(size_t mark) {
        std::vector<Undo> left;
        stamp_++;
        for (size_t k = log_.size(); k-- > mark;) {
            const Undo &u = log_[k];
            uint32_t &seen = u.isBit ? bitStamp_[size_t(u.slot)] : intStamp_[size_t(u.slot)];
            if (seen == stamp_) continue;
            seen = stamp_;
            left.push_back({u.isBit, u.slot, u.isBit ? s_.bits[size_t(u.slot)] : s_.ints[size_t(u.slot)]});
        }
        for (size_t k = log_.size(); k-- > mark;) {
            const Undo &u = log_[k];
            (u.isBit ? s_.bits[size_t(u.slot)] : s_.ints[size_t(u.slot)]) = u.old;
        }
        log_.erase(log_.begin() + std::ptrdiff_t(mark), log_.end());
        return left;
    }

    size_t RunIf(size_t i) {
        z3::expr test = Test(code_[i]);
        z3::expr outer = pc_;
        size_t mark = log_.size();
        pc_ = outer && test;
        size_t end = RunBlock(i + 1);
        std::vector<Undo> thenValues = TakeBranch(mark);
        std::vector<Undo> elseValues;
        if (end < code_.size() && code_[end].op == IC_ELSE) {
            pc_ = outer && !test;
            end = RunBlock(end + 1);
            elseValues = TakeBranch(mark);
        }
        if (end >= code_.size() || code_[end].op != IC_END_IF) InternalError(__LINE__, "prove");
        pc_ = outer;
        Merge(test, thenValues, elseValues);
        return end + 1;
    }

    // Each variable either branch wrote takes ite(test, then, else); a branch that did not
    // write it leaves the value from before the block.
    void Merge(const z3::expr &test, const std::vector<Undo> &thenValues, const std::vector<Undo> &elseValues) {
        auto current = [&](const Undo &u) { return u.isBit ? s_.bits[size_t(u.slot)] : s_.ints[size_t(u.slot)]; };
        auto find = [](const std::vector<Undo> &list, const Undo &u) -> const Undo * {
            for (const Undo &x : list)
                if (x.isBit == u.isBit && x.slot == u.slot) return &x;
            return nullptr;
        };
        std::vector<std::pair<const Undo *, z3::expr>> writes;
        for (const Undo &t : thenValues) {
            const Undo *e = elseValues.size() ? find(elseValues, t) : nullptr;
            writes.push_back({&t, z3::ite(test, t.old, e ? e->old : current(t))});
        }
        for (const Undo &e : elseValues)
            if (!find(thenValues, e)) writes.push_back({&e, z3::ite(test, current(e), e.old)});
        for (const auto &w : writes) Write(w.first->isBit, w.first->slot, w.second);
    }
};

}  // namespace

ScanResult EncodeScan(z3::context &z, const ProveModel &m, const ScanState &before, const ScanInputs &in) {
    return ScanEncoder(z, m, WithInputs(m, before, in), in).Run();
}
