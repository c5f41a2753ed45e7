// Bounded model checking and k-induction on the scan's formula. A path is a solver holding
// states s_0 .. s_n and the scans between them; the base path starts at the power-up state,
// the induction path at a free state that satisfies the invariants. A goal's violation at
// position d reads the states its window reaches back to (prev, a response's scans).
#include "prove/engine.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace {

// What a path keeps of each scan: the conditions its goals read.
struct ScanFacts {
    z3::expr fault;
    std::vector<z3::expr> siteDivides, siteWraps;
};

// A path of scans in one solver. Only the variables of the goal's cone are given their
// values; the others keep the start's, unconstrained and unread. On the induction's path
// (`lazy`) every variable of the cone is a fresh one in each state, and its value is tied to
// the scan before only once a check can read it (Deepen): a check k scans deep needs a
// variable in state j only when it is at most k - j scans from the goal.
struct Path {
    z3::solver solver;
    bool fromPowerUp;
    ScanState zero;
    const std::vector<uint8_t> &cone;
    bool lazy = false;
    std::vector<ScanState> next;                // by position: the scan's values, when lazy
    std::vector<std::vector<uint8_t>> tied;     // by position, by variable: the value is tied
    std::vector<ScanState> states;    // states[0] is the start
    std::vector<ScanState> before;    // by position: the state the scan began with, inputs read
    std::vector<ScanInputs> inputs;   // by position (0 unused)
    std::vector<ScanFacts> scans;     // by position (0 unused)
    Path(z3::context &z, bool powerUp, const ScanState &zeroState, const std::vector<uint8_t> &goalCone)
        : solver(z), fromPowerUp(powerUp), zero(zeroState), cone(goalCone) {}
    int32_t Last() const { return int32_t(states.size()) - 1; }
};

using Clock = std::chrono::steady_clock;

Verdict MakeVerdict(VerdictKind kind, int32_t scans) {
    Verdict v;
    v.kind = kind;
    v.scans = scans;
    return v;
}

}  // namespace

struct Prover::Impl {
    const ProveModel &m;
    const PropFile &props;
    ProveOptions options;
    z3::context z;
    std::vector<BoundCandidate> invariants;  // of the goal being checked
    bool dependenciesFound = false;
    ScanDependencies dependencies;
    Clock::time_point deadline;
    std::vector<z3::model> lastModel;
    uint64_t queries = 0;  // names the literals of the queries  // of the last query found satisfiable

    Impl(const ProveModel &model, const PropFile &file, const ProveOptions &o) : m(model), props(file), options(o) {}

    // ---- expressions of the property language, at a position of a path

    const ScanState &StateAt(const Path &p, int32_t at, const ScanState *newest, int32_t newestAt) const {
        if (newest && at == newestAt) return *newest;
        if (at < 0) return p.zero;  // before the power-up state: all zero
        return p.states[size_t(at)];
    }

    // Integers are 64-bit vectors here, so sums of a line's terms never wrap.
    z3::expr Expr(const Path &p, int32_t node, int32_t at, const ScanState *newest = nullptr, int32_t newestAt = -1) {
        const PropExpr &e = props.nodes[size_t(node)];
        auto sub = [&](int32_t child, int32_t pos) { return Expr(p, child, pos, newest, newestAt); };
        switch (e.kind) {
        case PE_BIT: return StateAt(p, at, newest, newestAt).bits[size_t(e.var.slot)];
        case PE_INT: return z3::sext(StateAt(p, at, newest, newestAt).ints[size_t(e.var.slot)], 48);
        case PE_CONST: return e.isBool ? z.bool_val(e.value != 0) : z.bv_val(int64_t(e.value), 64);
        case PE_NOT: return !sub(e.a, at);
        case PE_NEG: return -sub(e.a, at);
        case PE_AND: return sub(e.a, at) && sub(e.b, at);
        case PE_OR: return sub(e.a, at) || sub(e.b, at);
        case PE_IMPLIES: return z3::implies(sub(e.a, at), sub(e.b, at));
        case PE_EQ: return sub(e.a, at) == sub(e.b, at);
        case PE_NE: return sub(e.a, at) != sub(e.b, at);
        case PE_LT: return z3::slt(sub(e.a, at), sub(e.b, at));
        case PE_LE: return z3::sle(sub(e.a, at), sub(e.b, at));
        case PE_GT: return z3::sgt(sub(e.a, at), sub(e.b, at));
        case PE_GE: return z3::sge(sub(e.a, at), sub(e.b, at));
        case PE_ADD: return sub(e.a, at) + sub(e.b, at);
        case PE_SUB: return sub(e.a, at) - sub(e.b, at);
        case PE_PREV: return sub(e.a, at - 1);
        case PE_RISE: return sub(e.a, at) && !sub(e.a, at - 1);
        case PE_FALL: return !sub(e.a, at) && sub(e.a, at - 1);
        }
        InternalError(__LINE__, "prove");
    }

    // ---- goals

    int32_t Window(const Goal &g) const {
        if (g.kind != GK_PROPERTY) return 1;
        const PropLine &p = props.props[size_t(g.index)];
        int32_t depth = ExprDepth(props, p.expr);
        if (p.kind == PK_RESPONSE) return p.within + std::max(depth, ExprDepth(props, p.response));
        return depth;
    }

    // The earliest position of a power-up path at which the goal can be violated.
    int32_t FirstPosition(const Goal &g) const {
        if (g.kind == GK_PROPERTY && props.props[size_t(g.index)].kind == PK_RESPONSE)
            return props.props[size_t(g.index)].within + 1;
        return 1;
    }

    // The goal violated at position d of the path.
    z3::expr Bad(const Path &p, const Goal &g, int32_t d) {
        if (g.kind == GK_DIVISION) return p.scans[size_t(d)].siteDivides[size_t(g.index)];
        // The state a path starts from was left by a scan that completed.
        z3::expr complete = d == 0 ? z.bool_val(true) : !p.scans[size_t(d)].fault;
        if (g.kind == GK_WRAP) return complete && p.scans[size_t(d)].siteWraps[size_t(g.index)];
        const PropLine &prop = props.props[size_t(g.index)];
        switch (prop.kind) {
        case PK_NEVER: return complete && Expr(p, prop.expr, d);
        case PK_ALWAYS: return complete && !Expr(p, prop.expr, d);
        case PK_RESPONSE: {
            int32_t from = d - prop.within;
            z3::expr bad = complete && Expr(p, prop.expr, from);
            for (int32_t i = from; i <= d; i++) bad = bad && !Expr(p, prop.response, i);
            return bad;
        }
        case PK_ASSUME: break;
        }
        InternalError(__LINE__, "prove");
    }

    // ---- paths

    // The variables the goal's expressions read and the assumptions' (they decide which runs
    // count, whatever the goal); a site's are found from its formula.
    std::vector<int32_t> Roots(const Goal &g) const {
        std::vector<PropUse> uses;
        for (const PropLine &a : props.props)
            if (a.kind == PK_ASSUME) CollectUses(props, a.expr, 0, &uses);
        if (g.kind == GK_PROPERTY) {
            const PropLine &p = props.props[size_t(g.index)];
            CollectUses(props, p.expr, 0, &uses);
            CollectUses(props, p.response, 0, &uses);
        }
        std::vector<int32_t> roots;
        for (const PropUse &u : uses) roots.push_back(u.var.kind == SV_BIT ? BitVariable(u.var.slot) : IntVariable(m, u.var.slot));
        return roots;
    }

    // One more scan on the path: its inputs, the state it leaves, the assumptions after it
    // (of the state the scan began with when it divides by zero, as it leaves none).
    void Extend(Path &p) {
        int32_t d = p.Last() + 1;
        std::string prefix = (p.fromPowerUp ? "s" : "u") + std::to_string(d) + "_";
        std::vector<z3::expr> bounds;
        ScanInputs in = FreeInputs(z, m, prefix, &bounds);
        for (const z3::expr &b : bounds) p.solver.add(b);
        ScanResult scan = EncodeScan(z, m, p.states.back(), in);
        ScanState after = p.lazy ? FreeState(z, m, prefix) : scan.after;
        const ScanState &prior = p.states.back();
        if (p.lazy) {
            p.next.resize(size_t(d), scan.after);
            p.next.push_back(scan.after);
            p.tied.resize(size_t(d) + 1);
            p.tied[size_t(d)].assign(p.cone.size(), 0);
        }
        for (size_t i = 0; i < after.bits.size() && !p.lazy; i++)
            after.bits[i] = p.cone[BitVariable(int32_t(i))] ? Named(p, after.bits[i], prior.bits[i], prefix + "b" + std::to_string(i)) : prior.bits[i];
        for (size_t i = 0; i < after.ints.size() && !p.lazy; i++)
            after.ints[i] = p.cone[size_t(IntVariable(m, int32_t(i)))] ? Named(p, after.ints[i], prior.ints[i], prefix + "i" + std::to_string(i)) : prior.ints[i];
        p.before.resize(size_t(d));
        p.before.push_back(WithInputs(m, prior, in));
        p.inputs.resize(size_t(d));
        p.inputs.push_back(in);
        ScanFacts facts = {scan.fault, scan.siteDivides, scan.siteWraps};
        p.scans.resize(size_t(d), facts);
        p.scans.push_back(facts);
        p.states.push_back(after);
        for (const PropLine &a : props.props) {
            if (a.kind != PK_ASSUME) continue;
            if (!p.fromPowerUp && d < ExprDepth(props, a.expr)) continue;  // its window leaves the path
            z3::expr completed = Expr(p, a.expr, d);
            z3::expr started = Expr(p, a.expr, d, &p.before.back(), d);
            p.solver.add(z3::ite(scan.fault, started, completed));
        }
    }

    // Ties each variable of the lazy path's states to its scan's value where a check `k`
    // scans deep can read it.
    void Deepen(Path &p, int32_t k, const std::vector<int32_t> &distance) {
        int32_t bits = m.program->numBits;
        for (int32_t j = 1; j <= k && j < int32_t(p.states.size()); j++) {
            std::vector<uint8_t> &tied = p.tied[size_t(j)];
            for (size_t v = 0; v < distance.size(); v++) {
                if (tied[v] || distance[v] == NOT_IN_CONE || distance[v] > k - j) continue;
                tied[v] = 1;
                int32_t vi = int32_t(v);
                if (vi < bits) p.solver.add(p.states[size_t(j)].bits[v] == p.next[size_t(j)].bits[v]);
                else p.solver.add(p.states[size_t(j)].ints[v - size_t(bits)] == p.next[size_t(j)].ints[v - size_t(bits)]);
            }
        }
    }

    // A fresh variable for a value that changed, so later scans share it.
    z3::expr Named(Path &p, const z3::expr &value, const z3::expr &prior, const std::string &name) {
        if (z3::eq(value, prior) || value.is_numeral() || value.is_true() || value.is_false()) return value;
        z3::expr v = value.is_bool() ? z.bool_const(name.c_str()) : z.bv_const(name.c_str(), 16);
        p.solver.add(v == value);
        return v;
    }

    // ---- solving

    // The solver may take what is left of the goal's time, or at most `cap` milliseconds.
    void SetBudget(z3::solver &s, int64_t cap = INT64_MAX) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        z3::params params(z);
        params.set("timeout", unsigned(std::min<int64_t>(std::max<int64_t>(1, std::min(left, cap)), UINT32_MAX)));
        s.set(params);
    }

    // A share of the goal's time for the checks that only help prove (the invariants, the
    // induction steps): when one of them takes longer, proving is given up for the goal
    // and the bounded search goes on with the rest of the time.
    int64_t HelperBudget() const { return std::max<int64_t>(50, int64_t(options.timeout * 1000 / 10)); }

    // sat, unsat, or unknown when the time ran out (of the goal, or the cap).
    z3::check_result Solve(z3::solver &s, const z3::expr &query, int64_t cap = INT64_MAX) {
        if (Clock::now() >= deadline) return z3::unknown;
        SetBudget(s, cap);
        // The query is asked under a fresh literal, not in a pushed scope, so what the solver
        // learns (a timer's count after k scans is at most k, say) stays for the next depth.
        z3::expr asked = z.bool_const(("q" + std::to_string(queries++)).c_str());
        s.add(z3::implies(asked, query));
        z3::expr_vector assumptions(z);
        assumptions.push_back(asked);
        z3::check_result r = s.check(assumptions);
        if (r == z3::sat) lastModel.assign(1, s.get_model());
        s.add(!asked);
        return r;
    }

    // A model of the violation whose inputs are 0 wherever the violation allows, so the
    // counterexample shows only the inputs that matter: every input is asked to be 0, and
    // those in the solver's reason for refusing are let go, until it agrees.
    void QuietModel(Path &p, const z3::expr &query, int32_t d) {
        std::vector<z3::expr> quiet;
        for (int32_t j = 1; j <= d; j++) {
            for (const z3::expr &x : p.inputs[size_t(j)].digital) quiet.push_back(!x);
            for (const z3::expr &x : p.inputs[size_t(j)].analog) quiet.push_back(x == z.bv_val(0, 16));
        }
        p.solver.push();
        p.solver.add(query);
        Clock::time_point stop = std::min(deadline, Clock::now() + std::chrono::milliseconds(HelperBudget()));
        for (int round = 0; round < 64 && Clock::now() < stop; round++) {
            z3::expr_vector wanted(z);
            for (const z3::expr &q : quiet) wanted.push_back(q);
            SetBudget(p.solver, std::chrono::duration_cast<std::chrono::milliseconds>(stop - Clock::now()).count());
            z3::check_result r = p.solver.check(wanted);
            if (r == z3::sat) {
                lastModel.assign(1, p.solver.get_model());
                break;
            }
            if (r == z3::unknown) break;
            z3::expr_vector core = p.solver.unsat_core();
            if (core.empty()) break;
            std::vector<z3::expr> kept;
            for (const z3::expr &q : quiet) {
                bool inCore = false;
                for (unsigned i = 0; i < core.size() && !inCore; i++) inCore = z3::eq(core[i], q);
                if (!inCore) kept.push_back(q);
            }
            quiet = kept;
        }
        p.solver.pop();
    }

    Counterexample Extract(const Path &p, int32_t d, bool lastFaults) {
        const z3::model &model = lastModel.at(0);
        Counterexample cex;
        auto value = [&](const z3::expr &e) -> int64_t {
            z3::expr v = model.eval(e, true);
            if (v.is_bool()) return v.is_true() ? 1 : 0;
            return int64_t(int16_t(uint16_t(v.get_numeral_uint64())));
        };
        for (int32_t j = 1; j <= d; j++) {
            std::vector<int32_t> digital, analog;
            for (const z3::expr &x : p.inputs[size_t(j)].digital) digital.push_back(int32_t(value(x)));
            for (const z3::expr &x : p.inputs[size_t(j)].analog) analog.push_back(int32_t(value(x)));
            cex.digital.push_back(digital);
            cex.analog.push_back(analog);
            if (j == d && lastFaults) break;
            std::vector<uint8_t> bits;
            std::vector<int16_t> ints;
            for (const z3::expr &b : p.states[size_t(j)].bits) bits.push_back(uint8_t(value(b)));
            for (const z3::expr &i : p.states[size_t(j)].ints) ints.push_back(int16_t(value(i)));
            cex.bits.push_back(bits);
            cex.ints.push_back(ints);
        }
        return cex;
    }

    // ---- invariants

    z3::expr BoundAt(const ScanState &s, const BoundCandidate &b) {
        switch (b.form) {
        case BF_AT_LEAST: return z3::sge(s.ints[size_t(b.slot)], z.bv_val(int(b.bound), 16));
        case BF_AT_MOST: return z3::sle(s.ints[size_t(b.slot)], z.bv_val(int(b.bound), 16));
        case BF_CLEAR: return !s.bits[size_t(b.slot)];
        }
        InternalError(__LINE__, "prove");
    }

    // The bounds that one scan keeps (and the power-up state has: every candidate holds at 0),
    // found by dropping those a scan can break until the rest hold each other up.
    void FindInvariants(const std::vector<uint8_t> &cone) {
        invariants.clear();
        std::vector<BoundCandidate> kept;
        for (const BoundCandidate &b : m.bounds)
            if (cone[size_t(b.form == BF_CLEAR ? BitVariable(b.slot) : IntVariable(m, b.slot))]) kept.push_back(b);
        for (int round = 0; round < 32 && !kept.empty(); round++) {
            Path p(z, false, ZeroState(z, m), cone);
            p.states.push_back(FreeState(z, m, "h_"));
            p.before.push_back(p.states[0]);
            for (const BoundCandidate &b : kept) p.solver.add(BoundAt(p.states[0], b));
            Extend(p);
            p.solver.add(!p.scans[1].fault);
            z3::expr broken = z.bool_val(false);
            for (const BoundCandidate &b : kept) broken = broken || !BoundAt(p.states[1], b);
            z3::check_result r = Solve(p.solver, broken, HelperBudget());
            if (r == z3::unsat) {
                invariants = kept;
                return;
            }
            if (r == z3::unknown) return;
            const z3::model &model = lastModel.at(0);
            std::vector<BoundCandidate> next;
            for (const BoundCandidate &b : kept)
                if (model.eval(BoundAt(p.states[1], b), true).is_true()) next.push_back(b);
            kept = next;
        }
    }

    // The invariants hold in the state after every scan that completes, not after one that
    // divides by zero (a division goal's last state): they are assumed where the scan
    // completes. The path's start is such a state.
    void AssumeInvariants(Path &p, size_t at) {
        z3::expr completed = at == 0 ? z.bool_val(true) : !p.scans[at].fault;
        for (const BoundCandidate &b : invariants) p.solver.add(z3::implies(completed, BoundAt(p.states[at], b)));
    }

    // ---- the check

    Verdict Check(const Goal &goal) {
        Clock::time_point start = Clock::now();
        deadline = start + std::chrono::milliseconds(int64_t(options.timeout * 1000));
        Verdict v = Run(goal);
        v.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return v;
    }

    Verdict Run(const Goal &goal) {
        if (!dependenciesFound) {
            dependencies = FindDependencies(z, m);
            dependenciesFound = true;
        }
        std::vector<int32_t> distance = ConeDistances(dependencies, Roots(goal), goal.kind == GK_PROPERTY ? -1 : goal.index);
        std::vector<uint8_t> cone = ConeOf(distance);
        Path base(z, true, ZeroState(z, m), cone);
        base.states.push_back(base.zero);
        base.before.push_back(base.zero);
        Path step(z, false, ZeroState(z, m), cone);
        step.lazy = true;
        invariants.clear();
        bool searched = false;  // for invariants, once the induction needs them
        if (options.induction) {
            step.states.push_back(FreeState(z, m, "u0_"));
            step.before.push_back(step.states[0]);
        }
        int32_t window = Window(goal);
        int32_t first = FirstPosition(goal);
        int32_t held = 0;  // positions 1 .. held of the base path have no violation
        bool proving = options.induction;
        for (int32_t k = 0; k <= options.depth; k++) {
            if (k >= 1) {
                Extend(base);
                if (k >= first) {
                    z3::expr bad = Bad(base, goal, k);
                    z3::check_result r = Solve(base.solver, bad);
                    if (r == z3::sat) {
                        QuietModel(base, bad, k);
                        Verdict v = MakeVerdict(VK_FAILS, k);
                        v.cex = Extract(base, k, goal.kind == GK_DIVISION);
                        v.cex.modelled = cone;
                        return v;
                    }
                    if (r == z3::unknown) return MakeVerdict(VK_UNKNOWN, held);
                }
                base.solver.add(!base.scans[size_t(k)].fault);
                held = k;
            }
            if (!proving) continue;
            if (k >= window && (goal.kind == GK_PROPERTY || k >= 1)) {
                Deepen(step, k, distance);
                z3::check_result r = Solve(step.solver, Bad(step, goal, k), HelperBudget());
                if (r == z3::sat && !searched && k > window) {
                    // Induction from any state failed; from states that keep the invariants
                    // (every reachable one does) it may not.
                    searched = true;
                    FindInvariants(cone);
                    for (size_t at = 0; at < step.states.size(); at++) AssumeInvariants(step, at);
                    if (!invariants.empty()) r = Solve(step.solver, Bad(step, goal, k), HelperBudget());
                }
                if (r == z3::unsat) {
                    Verdict v = MakeVerdict(VK_PROVED, k);
                    v.invariants = int32_t(invariants.size());
                    return v;
                }
                if (r == z3::unknown) {
                    proving = false;
                    continue;
                }
                step.solver.add(!Bad(step, goal, k));
            }
            if (k >= 1) step.solver.add(!step.scans[size_t(k)].fault);
            if (k < options.depth) {
                Extend(step);
                AssumeInvariants(step, step.states.size() - 1);
            }
        }
        return MakeVerdict(VK_HOLDS, held);
    }
};

Prover::Prover(const ProveModel &model, const PropFile &props, const ProveOptions &options)
    : impl_(new Impl(model, props, options)) {}

Prover::~Prover() { delete impl_; }

Verdict Prover::Check(const Goal &goal) { return impl_->Check(goal); }

std::vector<Goal> GoalsOf(const ProveModel &model, const PropFile &props, bool faults) {
    std::vector<Goal> goals;
    for (size_t i = 0; i < props.props.size(); i++)
        if (props.props[i].kind != PK_ASSUME) goals.push_back({GK_PROPERTY, int32_t(i)});
    if (!faults) return goals;
    for (size_t i = 0; i < model.sites.size(); i++) {
        if (model.sites[i].divides) goals.push_back({GK_DIVISION, int32_t(i)});
        if (model.sites[i].wraps) goals.push_back({GK_WRAP, int32_t(i)});
    }
    return goals;
}
