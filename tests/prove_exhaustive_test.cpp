// The prover against exhaustive simulation: for generated small programs (at most four inputs,
// delays of a few cycles, counters with small limits) and generated properties, every input
// sequence up to depth K is run through the simulator, and the shortest violation it finds
// must be the prover's "fails after N scans", or there must be none when the prover says
// "proved" or "holds for K scans". Every counterexample the prover gives must replay. The
// divisions of the programs may divide by zero: the fault goals of --faults are compared too.
// VARNEL_PROVE_PROGRAMS sets the number of programs of each shard (default 20).
#include "generated.h"
#include "prove/replay.h"
#include "tool/project.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <set>

namespace {

// A small program over few names, so elements meet and short runs reach every behaviour.
class SmallProgram {
public:
    // The list starts with all four names and is cut to the first `inputs`, so `inputs` must stay
    // from 1 to 4: 0 leaves Bit() nothing to pick, and 5 would add an empty name.
    SmallProgram(uint64_t seed, int inputs) : rnd_{seed}, xs_{"Xa", "Xb", "Xc", "Xd"} { xs_.resize(size_t(inputs)); }

    std::string Text() {
        std::string text = "LADDER PROJECT\n\nPROGRAM\n";
        int rungs = rnd_.Between(1, 5);
        for (int i = 0; i < rungs; i++) text += "RUNG\n" + Items(1, rnd_.Between(1, 4)) + "END\n";
        return text;
    }

private:
    Random rnd_;
    Names xs_;
    const Names ys_ = {"Ya", "Yb"};
    const Names rs_ = {"Ra", "Rb"};
    // Ta and Ca are also the names of a timer and a counter, so MOVE and the arithmetic elements
    // can overwrite the value such an element counts with.
    const Names vars_ = {"va", "vb", "Ta", "Ca"};
    const Names timers_ = {"Ta", "Tb"};
    const Names counters_ = {"Ca", "Cb"};

    std::string Indent(int depth) { return std::string(size_t(4 * depth), ' '); }
    std::string Bit() {
        int k = rnd_.Below(3);
        return k == 0 ? rnd_.Pick(xs_) : k == 1 ? rnd_.Pick(ys_) : rnd_.Pick(rs_);
    }
    // Half of the operands are literals from -3 to 5, which include 0 as a divisor. Of the other
    // half, 5 in 100 are a limit of a 16-bit integer, about 2.5% of all, so sums and products can
    // pass the range within a few scans. The rest are variables.
    std::string Source() {
        if (rnd_.Chance(50)) return std::to_string(rnd_.Between(-3, 5));
        if (rnd_.Chance(5)) return rnd_.Chance(50) ? "32767" : "-32768";
        return rnd_.Pick(vars_);
    }
    std::string Element() {
        static const Names math = {"ADD", "SUB", "MUL", "DIV"};
        static const Names compare = {"EQU", "NEQ", "GRT", "GEQ", "LES", "LEQ"};
        static const Names timer = {"TON", "TOF", "RTO"};
        static const Names counter = {"CTU", "CTD", "CTC"};
        static const Names bare = {"OSR", "OSF", "SHORT", "OPEN"};
        static const Names flags = {"0 0 0", "1 0 0", "0 1 0", "0 0 1"};
        // One draw from 0 to 99 picks the element, and the limits below are cumulative: k < 50
        // after k < 30 gives coils 20 in 100. A new kind needs its share taken from a neighbour,
        // and the limits must keep rising.
        int k = rnd_.Below(100);
        if (k < 30) return "CONTACTS " + Bit() + " " + (rnd_.Chance(30) ? "1" : "0");
        if (k < 50) return "COIL " + (rnd_.Chance(50) ? rnd_.Pick(ys_) : rnd_.Pick(rs_)) + " " + rnd_.Pick(flags);
        if (k < 58) return rnd_.Pick(compare) + " " + Source() + " " + Source();
        // The delay is 100000, 150000 or 200000, short enough to run out within the few scans that
        // the search covers.
        if (k < 65) return rnd_.Pick(timer) + " " + rnd_.Pick(timers_) + " " + std::to_string(rnd_.Between(2, 4) * 50000);
        if (k < 72) return rnd_.Pick(counter) + " " + rnd_.Pick(counters_) + " " + std::to_string(rnd_.Between(0, 3));
        if (k < 75) return "RES " + (rnd_.Chance(50) ? rnd_.Pick(timers_) : rnd_.Pick(counters_));
        if (k < 81) return rnd_.Pick(bare);
        if (k < 86) return "MOVE " + rnd_.Pick(vars_) + " " + Source();
        if (k < 94) return rnd_.Pick(math) + " " + rnd_.Pick(vars_) + " " + Source() + " " + Source();
        if (k < 96) return "SHIFT_REGISTER sr " + std::to_string(rnd_.Between(1, 3));
        if (k < 98) return "LOOK_UP_TABLE va vb 3 0 " + std::to_string(rnd_.Between(-5, 5)) + " 7 -2";
        return "MASTER_RELAY";
    }
    // `depth` is both the indentation and the limit on nesting. A rung starts at depth 1; a SERIES
    // inside its PARALLEL holds items at depth 3, where no further PARALLEL is opened, so the
    // recursion ends. A count of 0 gives an empty string, hence a SERIES without elements.
    std::string Items(int depth, int count) {
        std::string s;
        for (int i = 0; i < count; i++) {
            if (depth < 3 && rnd_.Chance(20)) {
                s += Indent(depth) + "PARALLEL\n";
                // The number of branches is drawn once, in the loop's initializer, so the draws
                // made inside the body do not change it.
                for (int b = rnd_.Between(1, 3); b > 0; b--) {
                    if (rnd_.Chance(50)) s += Indent(depth + 1) + Element() + "\n";
                    else s += Indent(depth + 1) + "SERIES\n" + Items(depth + 2, rnd_.Between(0, 2)) + Indent(depth + 1) + "END\n";
                }
                s += Indent(depth) + "END\n";
            } else {
                s += Indent(depth) + Element() + "\n";
            }
        }
        return s;
    }
};

// Random properties over the program's named bits and integers.
class SmallProperties {
public:
    SmallProperties(uint64_t seed, const SimProgram &program) : rnd_{seed} {
        // Name ids start at 1. Whatever is not a bit goes to the integers, so every name of the
        // program can appear in a property.
        for (NameId id = 1; id <= SimNameCount(program.byName); id++)
            (program.byName.vars[size_t(id)].kind == SV_BIT ? bits_ : ints_).push_back(SimNameText(program.byName, id));
        // Sorted, so that a pick depends on the names and not on the order of their ids.
        std::sort(bits_.begin(), bits_.end());
        std::sort(ints_.begin(), ints_.end());
    }

    std::string Text() {
        std::string text;
        // The assumption starts at depth 1 to keep it small. It forbids two conditions at once,
        // which cuts some runs out of the search and out of the proof alike.
        if (rnd_.Chance(30) && bits_.size() >= 2) text += "assume !(" + Bool(1) + " & " + Bool(1) + ")\n";
        for (int i = 0; i < 3; i++) {
            // Of ten draws, four give "never", four "always" and two a response. The index in the
            // name keeps names distinct, as the parser refuses a name used twice.
            int k = rnd_.Below(10);
            std::string name = "p" + std::to_string(i);
            if (k < 4) text += "never " + name + ": " + Bool(0) + "\n";
            else if (k < 8) text += "always " + name + ": " + Bool(0) + "\n";
            else text += "always " + name + ": " + Bool(1) + " -> within " + std::to_string(rnd_.Between(0, 2)) + ": " + Bool(1) + "\n";
        }
        return text;
    }

private:
    Random rnd_;
    Names bits_, ints_;

    // Only depths 0 and 1 can grow into prev() or a sum. From depth 2 on the result is one number
    // or name, so the recursion through the right operand ends.
    std::string Int(int depth) {
        if (ints_.empty() || rnd_.Chance(25)) return std::to_string(rnd_.Between(-2, 4));
        std::string n = rnd_.Pick(ints_);
        if (depth < 2 && rnd_.Chance(15)) return "prev(" + n + ")";
        if (depth < 2 && rnd_.Chance(15)) return n + (rnd_.Chance(50) ? " + " : " - ") + Int(depth + 1);
        return n;
    }
    // Every operator passes depth + 1 and depth 3 gives only a leaf, which bounds the expression.
    // A program without bits gets the literal "true" as its leaf.
    std::string Bool(int depth) {
        static const Names compare = {"==", "!=", "<", "<=", ">", ">="};
        int k = rnd_.Below(100);
        if (depth >= 3 || k < 30) return bits_.empty() ? "true" : rnd_.Pick(bits_);
        if (k < 42) return "(" + Int(depth) + " " + rnd_.Pick(compare) + " " + Int(depth) + ")";
        if (k < 52) return "!" + Bool(depth + 1);
        if (k < 64) return "(" + Bool(depth + 1) + " & " + Bool(depth + 1) + ")";
        if (k < 76) return "(" + Bool(depth + 1) + " | " + Bool(depth + 1) + ")";
        if (k < 84) return "(" + Bool(depth + 1) + " -> " + Bool(depth + 1) + ")";
        if (k < 90) return "prev(" + Bool(depth + 1) + ")";
        if (k < 95) return "rise(" + Bool(depth + 1) + ")";
        return "fall(" + Bool(depth + 1) + ")";
    }
};

// The shortest violation of each goal over every input sequence of up to `depth` scans.
class Exhaustive {
public:
    Exhaustive(const ProveModel &m, const PropFile &props, const std::vector<Goal> &goals, int32_t depth)
        : shortest(goals.size(), INT_MAX), m_(m), props_(props), goals_(goals), depth_(depth) {
        for (const SimSignal &s : m.program->ioList)
            if (s.var.role == SVR_DIGITAL_INPUT) inputs_.push_back(s.var);
    }

    // The power-up state goes in first, so that element i of bits_ and ints_ is the state after i
    // scans and prev() in the first scan has something to read.
    void Run() {
        SimMachine start;
        ResetMachine(start, *m_.program);
        bits_.assign(1, start.bits);
        ints_.assign(1, start.ints);
        Visit(start, 0);
    }

    std::vector<int32_t> shortest;  // by goal: the scan, or INT_MAX for none

private:
    const ProveModel &m_;
    const PropFile &props_;
    const std::vector<Goal> &goals_;
    int32_t depth_;
    std::vector<SimVar> inputs_;
    // On entry to Visit() this holds done + 1 states: the power-up state and one for each scan of
    // the path. Each Visit() must leave it as it found it.
    std::vector<std::vector<uint8_t>> bits_;
    std::vector<std::vector<int16_t>> ints_;

    // The states of the path so far, then the newest.
    std::vector<PropState> States(const SimMachine &newest) {
        std::vector<PropState> states;
        for (size_t i = 0; i < bits_.size(); i++) states.push_back({&bits_[i], &ints_[i]});
        states.push_back({&newest.bits, &newest.ints});
        return states;
    }

    // Depth first over all input combinations: bit i of `combo` is the value of input i, so two
    // inputs give the combinations 0 to 3. Each combination starts from its own copy of the
    // machine, which keeps the branches apart.
    void Visit(const SimMachine &m, int32_t done) {
        for (uint32_t combo = 0; combo < (1u << inputs_.size()); combo++) {
            SimMachine next = m;
            for (size_t i = 0; i < inputs_.size(); i++) SetVariable(next, inputs_[i], (combo >> i) & 1);
            int32_t scan = done + 1;
            // RunCycle() changes `next`, so the state with its inputs set is copied first; the
            // assumptions of a faulted scan are judged on it.
            SimMachine started = next;
            if (!RunCycle(next)) {
                // The scan leaves no state: its assumptions are those of the state it began with.
                if (!AssumptionsHold(props_, States(started))) continue;
                // The generator writes one element to a line, so the line alone tells which
                // division faulted.
                for (size_t g = 0; g < goals_.size(); g++)
                    if (goals_[g].kind == GK_DIVISION && m_.sites[size_t(goals_[g].index)].place.line == next.fault.place.line)
                        shortest[g] = std::min(shortest[g], scan);
                continue;
            }
            // A scan that breaks an assumption is neither judged nor extended, so every longer run
            // visited satisfies the assumptions at each of its scans.
            if (AssumptionsHold(props_, States(next))) {
                bits_.push_back(next.bits);
                ints_.push_back(next.ints);
                std::vector<PropState> states;
                for (size_t i = 0; i < bits_.size(); i++) states.push_back({&bits_[i], &ints_[i]});
                for (size_t g = 0; g < goals_.size(); g++) {
                    if (goals_[g].kind != GK_PROPERTY) continue;
                    const PropLine &p = props_.props[size_t(goals_[g].index)];
                    // The trigger must lie in a scan of the run and its whole window must be over.
                    // With within 2, a trigger in scan 1 is violated at scan 3 at the earliest, so
                    // scans 1 and 2 are skipped.
                    if (p.kind == PK_RESPONSE && scan <= p.within) continue;
                    if (PropertyViolated(props_, goals_[g], states)) shortest[g] = std::min(shortest[g], scan);
                }
                // The deeper call appends to bits_ and ints_, which can move their elements; the
                // pointers in `states` must not be used after it.
                if (scan < depth_) Visit(next, scan);
                bits_.pop_back();
                ints_.pop_back();
            }
        }
    }
};

// A value of 0, a negative one or text that is no number still gives one program.
int ProgramsPerShard() {
    const char *n = getenv("VARNEL_PROVE_PROGRAMS");
    return n ? std::max(1, atoi(n)) : 20;
}

// Sums over one shard. Divisions are also counted in `goals`, so they are not a further kind of
// verdict.
struct Tally {
    int programs = 0, goals = 0, failed = 0, proved = 0, held = 0, divisions = 0;
};

// One generated program and its properties: the prover's verdicts against the search's.
void CheckProgram(uint64_t seed, Tally &tally) {
    Random r{seed};
    int inputs = r.Between(1, 4);
    // The depth falls as inputs are added, because the scans grow as a power of the combinations:
    // four inputs to depth 3 take at most 16 + 256 + 4096 = 4368 scans, three to depth 4 take
    // 4680, one to depth 7 only 254.
    int32_t depth = inputs == 4 ? 3 : inputs == 3 ? 4 : inputs == 2 ? 5 : 7;
    std::string text = SmallProgram(seed * 31 + 7, inputs).Text();
    TestFolder dir;
    WriteFile(dir / "p.ld", text);
    ToolProject project;
    FILE *quiet = fopen("/dev/null", "w");
    bool ok = LoadToolProject(dir / "p.ld", project, quiet) && GenerateToolCode(project, quiet);
    fclose(quiet);
    if (!ok) return;  // a generated program the compiler refuses
    SimProgram program;
    std::string error;
    ASSERT_TRUE(BuildSimProgram(*project.c, SimOptions{}, &program, &error)) << error;
    ProveModel model;
    SourcePlace place;
    ASSERT_TRUE(BuildProveModel(*project.c, program, &model, &place, &error)) << error << "\n" << text;
    std::string propsText = SmallProperties(seed * 17 + 3, program).Text();
    PropFile props;
    PropError perror;
    ASSERT_TRUE(ParseProps("p.txt", propsText, program, &props, &perror)) << perror.message << "\n" << propsText;
    std::vector<Goal> goals = GoalsOf(model, props, true);
    // The search records violated properties and divisions by zero but no wraps, so a wrap goal
    // would stay at INT_MAX there and could not be compared.
    goals.erase(std::remove_if(goals.begin(), goals.end(), [](const Goal &g) { return g.kind == GK_WRAP; }), goals.end());
    Exhaustive search(model, props, goals, depth);
    search.Run();
    ProveOptions options;
    options.depth = depth;
    Prover prover(model, props, options);
    tally.programs++;
    for (size_t g = 0; g < goals.size(); g++) {
        Verdict v = prover.Check(goals[g]);
        std::string context = "seed " + std::to_string(seed) + ", goal " + std::to_string(g) + ", depth " +
                              std::to_string(depth) + "\n" + text + "\n" + propsText;
        tally.goals++;
        tally.divisions += goals[g].kind == GK_DIVISION;
        ASSERT_NE(v.kind, VK_UNKNOWN) << context;
        if (v.kind == VK_FAILS) {
            tally.failed++;
            // The scan counts must be equal: a counterexample longer than the shortest one is a
            // failure too.
            EXPECT_EQ(search.shortest[g], v.scans) << context;
            std::string csv = CounterexampleCsv(model, props, goals[g], v.cex, "generated");
            std::string why;
            EXPECT_TRUE(ReplayCounterexample(model, props, goals[g], v.cex, csv, &why)) << why << "\n" << csv << context;
        } else {
            (v.kind == VK_PROVED ? tally.proved : tally.held)++;
            // The search ends at `depth`, so for "proved" this checks only the runs up to that
            // length.
            EXPECT_EQ(search.shortest[g], INT_MAX) << "the prover says " << (v.kind == VK_PROVED ? "proved" : "holds")
                                                   << ", the search fails after " << search.shortest[g] << "\n" << context;
        }
        if (::testing::Test::HasFailure()) return;
    }
}

class ProveExhaustive : public ::testing::TestWithParam<int> {};

TEST_P(ProveExhaustive, VerdictsEqualTheExhaustiveSearch) {
    Tally tally;
    int n = ProgramsPerShard();
    // Shards start 100003 seeds apart, so they share no program while each runs at most 100003. A
    // failed ASSERT only leaves CheckProgram(), so the loop itself has to test for failure.
    for (int i = 0; i < n && !HasFailure(); i++) CheckProgram(uint64_t(GetParam()) * 100003u + uint64_t(i), tally);
    // The sample must exercise both answers, or it proves nothing.
    EXPECT_GT(tally.failed, 0);
    EXPECT_GT(tally.proved + tally.held, 0);
    printf("%d programs, %d goals (%d divisions): %d failed, %d proved, %d held\n", tally.programs, tally.goals,
           tally.divisions, tally.failed, tally.proved, tally.held);
}

INSTANTIATE_TEST_SUITE_P(Shards, ProveExhaustive, ::testing::Range(0, 8));

}  // namespace
