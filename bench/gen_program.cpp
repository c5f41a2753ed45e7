// Benchmark input generator: writes a ladder project file (.ld) with a given number of
// elements to standard output, the same program for the same seed on every machine.
//
//     gen_program ELEMENTS [SEED] [--constant-divisors]
//
// --constant-divisors makes every divisor a constant, so the program runs in `varnel sim`
// without a division by zero (every variable is 0 at power-up); without it a DIV may divide
// by a variable. The default program stays as it is, so figures measured with it still hold.
//
// An element is one instruction line of a rung; the SERIES and PARALLEL lines that nest
// them and the header's IO LIST lines are not counted.
//
// The program looks like a plant's: rungs of conditions (contacts, comparisons, timers,
// one-shots, nested in parallel and series blocks) ending in actions (coils, counters,
// resets, moves, arithmetic), with many distinct names. It stays within what the reader
// accepts: at most 99 rungs, at most 15 items per block, names of at most 100 characters
// (letters, digits, underscores), contacts on X/Y/R names, coils never on X names,
// constants from -32768 to 32767, timer delays multiples of the 50 ms cycle and at least
// 100 ms, no division by a constant 0. A big program fills its 99 rungs by nesting deeper.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int MAX_RUNGS = 99;
constexpr int MAX_ITEMS = 15;       // per RUNG, SERIES or PARALLEL block
constexpr size_t MAX_NAME = 100;    // below the reader's 127, and the 115 of a TOF name

// splitmix64: our own generator, so a seed gives the same file with any standard library.
struct Random {
    uint64_t state;
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    long Below(long n) { return long(Next() % uint64_t(n)); }  // 0 .. n-1
    long Between(long lo, long hi) { return lo + Below(hi - lo + 1); }
    bool Chance(int percent) { return Below(100) < percent; }
    template <class T> const T &Pick(const std::vector<T> &v) { return v[size_t(Below(long(v.size())))]; }
};

const std::vector<std::string> Areas = {
    "infeed", "line1", "line2", "press", "oven", "mixer", "tank", "palletizer", "wrapper",
    "filler", "capper", "labeler", "boiler", "chiller", "dock", "silo", "kiln", "washer"};
const std::vector<std::string> Devices = {
    "conveyor", "pump", "valve", "motor", "fan", "heater", "door", "gate", "clamp", "lift",
    "agitator", "feeder", "cylinder", "belt", "sensor", "switch", "drive", "brake"};
const std::vector<std::string> Signals = {
    "start", "stop", "run", "fault", "open", "closed", "high", "low", "ok", "ready", "busy",
    "done", "home", "fwd", "rev", "alarm", "reset", "auto", "manual", "request"};
const std::vector<std::string> Quantities = {
    "speed", "level", "count", "temp", "pressure", "setpoint", "total", "batch", "weight",
    "position", "flow", "error", "offset", "limit", "scaled", "raw"};

class Generator {
public:
    Generator(long elements, uint64_t seed, bool constantDivisors)
        : elements_(elements), rnd_{seed}, constantDivisors_(constantDivisors) {
        // Name pools grow with the program, so a big program uses many distinct names.
        MakePool(&inputs_, "X", 8 + elements / 8);
        MakePool(&outputs_, "Y", 6 + elements / 20);
        MakePool(&relays_, "R", 6 + elements / 12);
        for (long i = 0; i < 6 + elements / 16; i++) {
            std::string q = rnd_.Pick(Quantities);
            variables_.push_back(Sized(q + "_" + rnd_.Pick(Areas) + "_" + std::to_string(i)));
        }
    }

    std::string Program() {
        Header();
        // One rung for every eight elements or so, up to the limit; the first rung is a
        // title comment, counted as one element.
        long rungs = elements_ / 8;
        if (rungs < 1) rungs = 1;
        if (rungs > MAX_RUNGS) rungs = MAX_RUNGS;
        long left = elements_;
        if (rungs >= 2) {
            out_ += "RUNG\n    COMMENT Generated plant program: " + std::to_string(elements_) +
                    " elements\nEND\n";
            left--;
            rungs--;
        }
        for (long budget : Split(left, rungs, 1)) {
            out_ += "RUNG\n";
            ActionSeries(budget, 1);
            out_ += "END\n";
        }
        return out_;
    }

private:
    long elements_;
    Random rnd_;
    bool constantDivisors_;  // every DIV divides by a constant, never by a variable
    std::string out_;
    std::vector<std::string> inputs_, outputs_, relays_, variables_;
    std::vector<std::string> counters_, retentive_;  // names that RES may reset
    long nextTimer_ = 0, nextCounter_ = 0;

    // About one name in forty is a long, descriptive one, close to the length limit.
    std::string Sized(std::string name) {
        if (rnd_.Below(40) == 0) {
            while (name.size() + 12 < MAX_NAME)
                name += "_" + rnd_.Pick(rnd_.Chance(50) ? Devices : Signals);
        }
        return name.substr(0, MAX_NAME);
    }

    void MakePool(std::vector<std::string> *pool, const char *prefix, long n) {
        for (long i = 0; i < n; i++) {
            pool->push_back(Sized(prefix + rnd_.Pick(Areas) + "_" + rnd_.Pick(Devices) + "_" +
                                  std::to_string(i) + "_" + rnd_.Pick(Signals)));
        }
    }

    void Header() {
        out_ += "LADDER PROJECT\nMICRO=ANSI C Code\nCYCLE=50000\nCRYSTAL=16000000\nBAUD=9600\n\n";
        // A few pin assignments, for the short names (IO LIST lines are at most 79 chars).
        out_ += "IO LIST\n";
        int pin = 1;
        for (const auto *pool : {&inputs_, &outputs_}) {
            for (size_t i = 0; i < pool->size() && i < 8; i++) {
                if ((*pool)[i].size() > 60) continue;
                out_ += "    " + (*pool)[i] + " at " + std::to_string(pin++) + "\n";
            }
        }
        out_ += "END\n\nPROGRAM\n";
    }

    // Splits budget into n parts of at least lo each (budget >= n * lo), unevenly.
    std::vector<long> Split(long budget, long n, long lo) {
        std::vector<long> parts(static_cast<size_t>(n), lo), weights(static_cast<size_t>(n));
        long total = 0;
        for (long &w : weights) total += (w = rnd_.Between(1, 4));
        long spare = budget - n * lo, given = 0;
        for (size_t i = 0; i < parts.size(); i++) {
            long share = spare * weights[i] / total;
            parts[i] += share;
            given += share;
        }
        for (long i = 0; given < spare; i = (i + 1) % n, given++) parts[size_t(i)]++;
        return parts;
    }

    // The item budgets of one block: 1 is a leaf, more is a nested block with that many
    // leaves. A block with room for all its leaves still groups a few for realism; a bigger
    // one fills its items and hands the surplus to nested blocks of at least two leaves.
    std::vector<long> Items(long budget, long maxItems) {
        std::vector<long> items;
        if (budget <= maxItems) {
            long group = budget >= 3 && rnd_.Chance(50) ? rnd_.Between(2, budget < 6 ? budget - 1 : 5) : 1;
            long at = rnd_.Below(budget - group + 1);
            for (long i = 0; i < budget - group + 1; i++) items.push_back(i == at ? group : 1);
            return items;
        }
        long m = maxItems;
        long leaves = rnd_.Below(m / 3 + 1);
        if (leaves < 2 * m - budget) leaves = 2 * m - budget;
        if (leaves > m - 1) leaves = m - 1;
        std::vector<long> nested = Split(budget - leaves, m - leaves, 2);
        size_t next = 0;
        for (long i = 0; i < m; i++) {
            // Leaves go to random places among the nested blocks.
            bool leaf = leaves > 0 && rnd_.Below(m - i) < leaves;
            if (leaf) {
                items.push_back(1);
                leaves--;
            } else {
                items.push_back(nested[next++]);
            }
        }
        return items;
    }

    void Indent(int depth) { out_.append(size_t(depth) * 4, ' '); }

    void Line(int depth, const std::string &text) {
        Indent(depth);
        out_ += text;
        out_ += '\n';
    }

    // ---- conditions: blocks of contacts, comparisons, timers and one-shots ------------

    void ConditionSeries(long budget, int depth, long maxItems) {
        for (long b : Items(budget, maxItems)) {
            if (b == 1) {
                ConditionLeaf(depth);
            } else {
                Line(depth, "PARALLEL");
                ConditionParallel(b, depth + 1);
                Line(depth, "END");
            }
        }
    }

    void ConditionParallel(long budget, int depth) {
        for (long b : Items(budget, MAX_ITEMS)) {
            if (b == 1) {
                ConditionLeaf(depth);
            } else {
                Line(depth, "SERIES");
                ConditionSeries(b, depth + 1, MAX_ITEMS);
                Line(depth, "END");
            }
        }
    }

    // ---- actions: a rung, or a branch of one, is conditions then an action part ---------

    void ActionSeries(long budget, int depth) {
        if (budget == 1) {
            ActionLeaf(depth);
            return;
        }
        long actions = budget * rnd_.Between(20, 40) / 100;
        if (actions < 1) actions = 1;
        ConditionSeries(budget - actions, depth, MAX_ITEMS - 1);
        if (actions == 1) {
            ActionLeaf(depth);
        } else {
            Line(depth, "PARALLEL");
            ActionParallel(actions, depth + 1);
            Line(depth, "END");
        }
    }

    void ActionParallel(long budget, int depth) {
        for (long b : Items(budget, MAX_ITEMS)) {
            if (b == 1) {
                ActionLeaf(depth);
            } else {
                Line(depth, "SERIES");
                ActionSeries(b, depth + 1);
                Line(depth, "END");
            }
        }
    }

    // ---- leaves ----------------------------------------------------------------------

    std::string Bit() {
        long r = rnd_.Below(10);
        return r < 5 ? rnd_.Pick(inputs_) : r < 7 ? rnd_.Pick(outputs_) : rnd_.Pick(relays_);
    }

    // An integer operand to read: a variable, a counter's or a timer's count, or a constant.
    std::string Operand(bool allowConstant) {
        long r = rnd_.Below(10);
        if (allowConstant && r < 4) {
            if (rnd_.Below(30) == 0) return std::string("'") + char('A' + rnd_.Below(26)) + "'";
            return std::to_string(rnd_.Between(-500, 2000));
        }
        if (r < 6 && counters_.size() >= 4) return rnd_.Pick(counters_);
        return rnd_.Pick(variables_);
    }

    std::string TimerName(const char *kind) {
        return Sized(std::string("T") + kind + "_" + rnd_.Pick(Areas) + "_" + rnd_.Pick(Devices) +
                     "_" + std::to_string(nextTimer_++));
    }

    // Mostly a few seconds, sometimes up to a minute.
    std::string Delay() { return std::to_string(50000L * rnd_.Between(2, rnd_.Chance(80) ? 100 : 1200)); }

    void ConditionLeaf(int depth) {
        static const char *const Compares[] = {"EQU", "NEQ", "GRT", "GEQ", "LES", "LEQ"};
        long r = rnd_.Below(100);
        if (r < 62) {
            Line(depth, "CONTACTS " + Bit() + (rnd_.Chance(25) ? " 1" : " 0"));
        } else if (r < 78) {
            std::string a = Operand(false), b = Operand(true);
            while (b == a) b = Operand(true);  // a variable compared with itself is dead code
            Line(depth, std::string(Compares[rnd_.Below(6)]) + " " + a + " " + b);
        } else if (r < 86) {
            Line(depth, "TON " + TimerName("on") + " " + Delay());
        } else if (r < 90) {
            Line(depth, "TOF " + TimerName("off") + " " + Delay());
        } else if (r < 94) {
            std::string name = TimerName("acc");
            retentive_.push_back(name);
            Line(depth, "RTO " + name + " " + Delay());
        } else {
            Line(depth, rnd_.Chance(70) ? "OSR" : "OSF");
        }
    }

    void ActionLeaf(int depth) {
        static const char *const CoilModes[] = {" 0 0 0", " 0 0 0", " 0 0 0", " 1 0 0", " 0 1 0", " 0 0 1"};
        static const char *const Counters[] = {"CTU", "CTU", "CTD", "CTC"};
        static const char *const Maths[] = {"ADD", "SUB", "MUL", "DIV"};
        long r = rnd_.Below(100);
        if (r < 45) {
            const std::string &name = rnd_.Chance(55) ? rnd_.Pick(outputs_) : rnd_.Pick(relays_);
            Line(depth, "COIL " + name + CoilModes[rnd_.Below(6)]);
        } else if (r < 57) {
            std::string name = Sized("C" + rnd_.Pick(Areas) + "_" + rnd_.Pick(Quantities) + "_" +
                                     std::to_string(nextCounter_++));
            counters_.push_back(name);
            Line(depth, std::string(Counters[rnd_.Below(4)]) + " " + name + " " +
                            std::to_string(rnd_.Between(1, 5000)));
        } else if (r < 63 && (!counters_.empty() || !retentive_.empty())) {
            bool timer = !retentive_.empty() && (counters_.empty() || rnd_.Chance(30));
            Line(depth, "RES " + rnd_.Pick(timer ? retentive_ : counters_));
        } else if (r < 78) {
            Line(depth, "MOVE " + rnd_.Pick(variables_) + " " + Operand(true));
        } else {
            long op = rnd_.Below(4);
            std::string b = Operand(true);
            // A constant divisor is never 0 (nor a character code, to keep it plain).
            bool constant = b[0] == '-' || b[0] == '\'' || (b[0] >= '0' && b[0] <= '9');
            if (op == 3 && (constant || constantDivisors_))
                b = std::to_string(rnd_.Between(1, 100) * (rnd_.Chance(20) ? -1 : 1));
            Line(depth, std::string(Maths[op]) + " " + rnd_.Pick(variables_) + " " +
                            Operand(true) + " " + b);
        }
    }
};

}  // namespace

int main(int argc, char **argv) {
    bool constantDivisors = false;
    if (argc >= 2 && strcmp(argv[argc - 1], "--constant-divisors") == 0) {
        constantDivisors = true;
        argc--;
    }
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: gen_program ELEMENTS [SEED] [--constant-divisors] > program.ld\n");
        return 2;
    }
    char *end;
    long elements = strtol(argv[1], &end, 10);
    if (*end || elements < 1) {
        fprintf(stderr, "gen_program: ELEMENTS must be a positive whole number\n");
        return 2;
    }
    uint64_t seed = argc == 3 ? strtoull(argv[2], nullptr, 10) : 1;
    std::string text = Generator(elements, seed, constantDivisors).Program();
    return fwrite(text.data(), 1, text.size(), stdout) == text.size() && fflush(stdout) == 0 ? 0 : 1;
}
