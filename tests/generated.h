// Generated programs and stimuli for the tests that run many programs: a random program
// within what the C target compiles (rungs of contacts, coils, timers, counters, data,
// tables and nested blocks over small pools of names, so that elements meet), and a random
// stimulus for it (inputs set and forced, integers at their edges, times in every unit).
// The same seed gives the same text everywhere.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

// splitmix64, so a seed gives the same program everywhere.
struct Random {
    uint64_t state;
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int Below(int n) { return int(Next() % uint64_t(n)); }
    int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
    bool Chance(int percent) { return Below(100) < percent; }
    template <class T> const T &Pick(const std::vector<T> &v) { return v[size_t(Below(int(v.size())))]; }
};

using Names = std::vector<std::string>;

// ---------------------------------------------------------------------------------------
// Generated programs

// A random program within what the C target compiles, over small pools of names so that
// elements meet: bits and integers share some names, timers and counters are read and
// written by data elements, and divisions only divide by constants other than 0.
class ProgramGenerator {
public:
    // With peripherals, the program may use every peripheral the simulator models, at a baud
    // rate that keeps the transmitter busy for one to four cycles.
    explicit ProgramGenerator(uint64_t seed, bool peripherals = false) : rnd_{seed}, peripherals_(peripherals) {}

    std::string Program() {
        static const Names bauds = {"9600", "110", "50"};
        std::string text = "LADDER PROJECT\n";
        if (peripherals_) text += "CRYSTAL=16000000\nBAUD=" + rnd_.Pick(bauds) + "\n";
        text += "\nPROGRAM\n";
        int rungs = rnd_.Between(1, 8);
        for (int i = 0; i < rungs; i++) {
            if (rnd_.Chance(5)) {
                text += "RUNG\n    COMMENT generated\nEND\n";
                continue;
            }
            text += "RUNG\n" + Items(1, rnd_.Between(1, 6)) + "END\n";
        }
        return text;
    }

    std::set<std::string> inputs, bitsOnly, intsOnly, both, readings;  // names used, by how
    bool receives = false;  // a UART_RECV: the stimulus may feed the receiver

private:
    Random rnd_;
    bool peripherals_;
    const Names xs_ = {"Xa", "Xb", "Xc", "Xd", "Xe"};
    const Names ys_ = {"Ya", "Yb", "Yc", "Yd"};
    const Names rs_ = {"Ra", "Rb", "Rc"};
    const Names vars_ = {"va", "vb", "vc", "vd", "ve", "Ra", "Ta", "Ca"};
    const Names timers_ = {"Ta", "Tb", "Tc"};
    const Names counters_ = {"Ca", "Cb", "Cc"};
    const Names constants_ = {"0", "1", "-1", "2", "7", "-7", "100", "-100", "32767", "-32768", "'A'"};

    std::string Indent(int depth) { return std::string(size_t(4 * depth), ' '); }

    void UseBit(const std::string &n) { (n[0] == 'X' ? inputs : bitsOnly).insert(n); }
    void UseInt(const std::string &n) { intsOnly.insert(n); }

    std::string Bit() {
        int k = rnd_.Below(3);
        std::string n = k == 0 ? rnd_.Pick(xs_) : k == 1 ? rnd_.Pick(ys_) : rnd_.Pick(rs_);
        UseBit(n);
        return n;
    }
    std::string Var() {
        std::string n = rnd_.Pick(vars_);
        UseInt(n);
        return n;
    }
    std::string Source() {
        if (rnd_.Chance(40)) return rnd_.Chance(50) ? rnd_.Pick(constants_) : std::to_string(rnd_.Between(-300, 300));
        return Var();
    }
    std::string Divisor() {
        static const Names divisors = {"1", "-1", "2", "3", "-7", "100", "'A'"};
        return rnd_.Pick(divisors);
    }
    std::string Delay() { return std::to_string(rnd_.Between(100000, 600000)); }

    std::string Coil() {
        static const Names flags = {"0 0 0", "1 0 0", "0 1 0", "0 0 1"};
        std::string n = rnd_.Chance(10) ? "Mcoil" : rnd_.Chance(50) ? rnd_.Pick(ys_) : rnd_.Pick(rs_);
        UseBit(n);
        return "COIL " + n + " " + rnd_.Pick(flags);
    }
    std::string Table() {
        int n = rnd_.Between(1, 5);
        std::string s = "LOOK_UP_TABLE " + Var() + " " + Var() + " " + std::to_string(n) + " 0";
        for (int i = 0; i < n; i++) s += " " + std::to_string(rnd_.Between(-1000, 1000));
        return s;
    }
    std::string Piecewise() {
        int n = rnd_.Between(1, 4), x = rnd_.Between(-20, 20), y = rnd_.Between(-100, 100);
        std::string s = "PIECEWISE_LINEAR " + Var() + " " + Var() + " " + std::to_string(n);
        for (int i = 0; i < n; i++) {
            s += " " + std::to_string(x) + " " + std::to_string(y);
            int dx = rnd_.Between(1, 10);
            x += dx;
            y += rnd_.Between(-32766 / dx, 32766 / dx) / 8;
        }
        return s;
    }

    // A text of the formatted string: its codes, with a number's escape when var is given.
    std::string FormattedString() {
        static const Names texts = {"3 79 75 33", "2 92 110", "4 92 120 52 49"};
        static const Names numbers = {"5 61 92 45 51 10", "4 92 53 92 114", "3 35 92 49", "4 92 45 50 32"};
        if (rnd_.Chance(40)) return "FORMATTED_STRING (none) " + rnd_.Pick(texts);
        return "FORMATTED_STRING " + PeripheralVar() + " " + rnd_.Pick(numbers);
    }

    // A peripheral's variable: never one of the names used as bits too, whose type in a
    // stimulus the peripheral's I/O list entry would change.
    std::string PeripheralVar() {
        static const Names own = {"va", "vb", "vc", "vd", "ve"};
        std::string n = rnd_.Pick(own);
        UseInt(n);
        return n;
    }

    std::string Peripheral() {
        static const Names adcs = {"Aa", "Ab"};
        int k = rnd_.Below(6);
        if (k == 0) return "UART_SEND " + PeripheralVar();
        if (k == 1) {
            receives = true;
            return "UART_RECV " + PeripheralVar();
        }
        if (k == 2) return FormattedString();
        if (k == 3) return "PERSIST " + PeripheralVar();
        if (k == 4) return "SET_PWM " + PeripheralVar() + " 1000";
        std::string a = rnd_.Pick(adcs);
        readings.insert(a);
        return "READ_ADC " + a;
    }

    std::string Element() {
        if (peripherals_ && rnd_.Chance(12)) return Peripheral();
        static const Names math = {"ADD", "SUB", "MUL"};
        static const Names compare = {"EQU", "NEQ", "GRT", "GEQ", "LES", "LEQ"};
        static const Names timer = {"TON", "TOF", "RTO"};
        static const Names counter = {"CTU", "CTD", "CTC"};
        static const Names bare = {"OSR", "OSF", "SHORT", "OPEN"};
        int k = rnd_.Below(100);
        if (k < 28) return "CONTACTS " + Bit() + " " + (rnd_.Chance(30) ? "1" : "0");
        if (k < 48) return Coil();
        if (k < 56) return rnd_.Pick(compare) + " " + Source() + " " + Source();
        if (k < 62) return rnd_.Pick(timer) + " " + rnd_.Pick(timers_) + " " + Delay();
        if (k < 68) return rnd_.Pick(counter) + " " + rnd_.Pick(counters_) + " " +
                           (rnd_.Chance(10) ? "32767" : std::to_string(rnd_.Between(-2, 6)));
        if (k < 72) return "RES " + (rnd_.Chance(50) ? rnd_.Pick(timers_) : rnd_.Pick(counters_));
        if (k < 78) return rnd_.Pick(bare);
        if (k < 83) return "MOVE " + Var() + " " + Source();
        if (k < 90) return rnd_.Pick(math) + " " + Var() + " " + Source() + " " + Source();
        if (k < 92) return "DIV " + Var() + " " + Source() + " " + Divisor();
        if (k < 94) return "SHIFT_REGISTER sr " + std::to_string(rnd_.Between(1, 4));
        if (k < 96) return Table();
        if (k < 98) return Piecewise();
        if (k < 99) return "MASTER_RELAY";
        readings.insert("Aread");
        return "READ_ADC Aread";
    }

    // The items of a series (a rung or a SERIES block) at the depth of its items.
    std::string Items(int depth, int count) {
        std::string s;
        for (int i = 0; i < count; i++) {
            if (depth < 4 && rnd_.Chance(15)) s += Parallel(depth);
            else s += Indent(depth) + Element() + "\n";
        }
        return s;
    }

    std::string Parallel(int depth) {
        std::string s = Indent(depth) + "PARALLEL\n";
        int branches = rnd_.Between(1, 3);
        for (int b = 0; b < branches; b++) {
            if (rnd_.Chance(50)) s += Indent(depth + 1) + Element() + "\n";
            else s += Indent(depth + 1) + "SERIES\n" + Items(depth + 2, rnd_.Between(0, 3)) + Indent(depth + 1) + "END\n";
        }
        return s + Indent(depth) + "END\n";
    }
};

// ---------------------------------------------------------------------------------------
// Generated stimuli

// A cell value for a name: bits and names used both ways get 0 or 1 in their spellings,
// integers anything from -32768 to 32767.
inline std::string BitText(Random &r) {
    static const Names words = {"0", "1", "0", "1", "true", "false"};
    return r.Pick(words);
}

inline std::string IntText(Random &r) {
    static const Names edges = {"0", "1", "-1", "+5", "32767", "-32768", "-0"};
    int k = r.Below(10);
    if (k < 3) return r.Pick(edges);
    if (k < 8) return std::to_string(r.Between(-20, 20));
    return std::to_string(r.Between(-32768, 32767));
}

inline std::string TimeOf(Random &r, int cycle) {
    int ms = cycle * 50;
    if (cycle == 0 && r.Chance(50)) return "0";
    if (ms % 1000 == 0 && r.Chance(50)) return std::to_string(ms / 1000) + "s";
    if (r.Chance(20)) return std::to_string(ms / 1000) + "." + std::to_string(1000 + ms % 1000).substr(1) + "s";
    if (r.Chance(20)) return std::to_string(int64_t(ms) * 1000) + "us";
    return std::to_string(ms) + "ms";
}

struct Column {
    std::string header;
    bool isInt;
    bool force;
};

inline std::string RandomStimulus(Random &r, const ProgramGenerator &g) {
    std::vector<Column> columns;
    for (const std::string &x : g.inputs)
        if (r.Chance(75)) columns.push_back({x, false, false});
    for (const std::string &v : g.intsOnly) {
        // A name used as a bit too means whichever the I/O list says: give it bit values.
        bool ambiguous = g.bitsOnly.count(v) > 0;
        if (r.Chance(25)) columns.push_back({v, !ambiguous, false});
        if (r.Chance(10)) columns.push_back({"!" + v, !ambiguous, true});
    }
    for (const std::string &b : g.bitsOnly)
        if (!g.intsOnly.count(b) && r.Chance(15)) columns.push_back({"!" + b, false, true});
    for (const std::string &x : g.inputs)
        if (r.Chance(10)) columns.push_back({"!" + x, false, true});
    for (const std::string &a : g.readings)
        if (r.Chance(50)) columns.push_back({a, false, false});
    if (g.receives && r.Chance(70)) columns.push_back({"$uart_in", false, false});
    bool byTime = r.Chance(30);
    std::string eol = r.Chance(20) ? "\r\n" : "\n";
    std::string s = "# generated stimulus" + eol + (byTime ? "time" : "cycle");
    for (const Column &c : columns) s += (r.Chance(10) ? " , " : ",") + c.header;
    s += eol;
    int rows = r.Between(1, 25), cycle = r.Between(0, 2);
    for (int i = 0; i < rows; i++) {
        if (r.Chance(5)) s += "  # a comment" + eol;
        if (r.Chance(5)) s += eol;
        std::string row = byTime ? TimeOf(r, cycle) : std::to_string(cycle);
        for (const Column &c : columns) {
            std::string v;
            if (r.Chance(40)) v = c.force && r.Chance(30) ? "-" : c.isInt ? IntText(r) : BitText(r);
            if (c.header[0] == 'A' && !v.empty()) v = std::to_string(r.Between(0, 1023));
            if (c.header == "$uart_in" && !v.empty()) v = r.Chance(30) ? "'z'" : std::to_string(r.Between(0, 255));
            row += "," + std::string(r.Chance(10) ? " " : "") + v;
        }
        s += row + eol;
        cycle += r.Between(1, 4);
    }
    return s;
}

// A generated program for a chip: its I/O list gives each name the generator used the pin
// of the table (name, pin number), under the header of MICRO= and CRYSTAL=.
inline std::string ForAChip(const std::string &program, const ProgramGenerator &g,
                            const std::vector<std::pair<std::string, int>> &pins, const std::string &micro,
                            const std::string &crystal) {
    std::string io;
    for (const auto &[name, pin] : pins)
        if (g.inputs.count(name) || g.bitsOnly.count(name) || g.readings.count(name))
            io += "    " + name + " at " + std::to_string(pin) + "\n";
    return "LADDER PROJECT\nMICRO=" + micro + "\nCRYSTAL=" + crystal + "\nBAUD=9600\n\nIO LIST\n" + io +
           "END\n\n" + program.substr(program.find("PROGRAM\n"));
}

// What the chips' simulator drivers read, for `cycles` cycles: by cycle, the inputs' levels,
// the analog readings and a byte for the receiver now and then (never at cycle 0, before the
// firmware listens).
inline std::string ChipStimulus(Random &r, const ProgramGenerator &g, int cycles) {
    std::vector<std::string> columns(g.inputs.begin(), g.inputs.end());
    columns.insert(columns.end(), g.readings.begin(), g.readings.end());
    if (g.receives) columns.push_back("$uart_in");
    std::string s = "cycle";
    for (const std::string &c : columns) s += "," + c;
    s += "\n";
    for (int cycle = 0; cycle < cycles; cycle += r.Between(1, 5)) {
        s += std::to_string(cycle);
        for (const std::string &c : columns) {
            std::string v;
            if (c == "$uart_in") v = cycle > 0 && r.Chance(40) ? std::to_string(r.Between(0, 255)) : "";
            else if (c[0] == 'A') v = r.Chance(60) ? std::to_string(r.Between(0, 1023)) : "";
            else v = r.Chance(50) ? std::to_string(r.Below(2)) : "";
            s += "," + v;
        }
        s += "\n";
    }
    return s;
}
