// The CSV and VCD trace writers, and the choice of signals they write.
#include "sim/trace.h"

#include <cctype>

// Clears the output first, so a failure leaves the names accepted before the bad one. Names are
// kept in list order and repeats stay. Empty names are not skipped: "A," looks up "A" and then "".
bool SelectSignals(const SimProgram &program, const std::string &list,
                   std::vector<SimSignal> *signals, std::string *error) {
    signals->clear();
    if (list.empty()) {
        *signals = program.ioList;
        return true;
    }
    size_t start = 0;
    for (;;) {
        size_t end = list.find(',', start);
        std::string name = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        SimVar var;
        // Tested before the lookup, so a '$' name is refused even when the program has such a
        // variable.
        if (!name.empty() && name[0] == '$') {
            *error = "'" + name + "' is one of the compiler's own names and is never a signal";
            return false;
        }
        if (!FindSimVar(program, name, &var)) {
            std::string near = NearestSimName(program, name);
            *error = "unknown signal '" + name + "'" +
                     (near.empty() ? ": the program uses no such variable" : "; did you mean '" + near + "'?");
            return false;
        }
        signals->push_back({name, var});
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

// ---------------------------------------------------------------------------------------
// CSV: the trace format (trace/trace.h) over the machine's variables

void PutCsvHeader(TextOut &out, const std::vector<SimSignal> &signals) {
    std::vector<std::string> names;
    names.reserve(signals.size());
    for (const SimSignal &s : signals) names.push_back(s.name);
    PutTraceHeader(out, names);
}

void PutCsvRow(TextOut &out, const SimMachine &m, int32_t cycle,
               const std::vector<SimSignal> &signals) {
    // Values are read from the machine as the row is written, in the same order as the header's
    // names.
    PutTraceRow(out, cycle, signals.size(), [&](size_t i) { return VarValue(m, signals[i].var); });
}

// ---------------------------------------------------------------------------------------
// VCD

// Identifier codes are short words of the printable characters '!' to '~'.
static std::string VcdCode(size_t index) {
    // Base 94 with the lowest digit first, so no two indexes share a code: 0 gives "!", 93 gives
    // "~", and 94 gives "!" followed by the character after it.
    std::string code;
    do {
        code += char('!' + index % 94);
        index /= 94;
    } while (index > 0);
    return code;
}

static void PutVcdValue(const VcdTrace &vcd, TextOut &out, size_t i, int32_t value) {
    if (vcd.signals[i].var.kind == SV_BIT) {
        Put(out, value ? "1" : "0");
    } else {
        // Room for 'b', sixteen digits and the terminator. The value goes out as its 16-bit
        // pattern, highest bit first: 5 ends in 0101, and -1 is sixteen ones. VCD wants a space
        // between a vector value and its code, but none after a single bit.
        char bits[18] = "b";
        uint16_t v = uint16_t(value);
        for (int b = 0; b < 16; b++) bits[1 + b] = (v >> (15 - b)) & 1 ? '1' : '0';
        bits[17] = '\0';
        Put(out, bits);
        Put(out, " ");
    }
    Put(out, vcd.codes[i]);
    Put(out, "\n");
}

static void PutTime(TextOut &out, int32_t cycle) {
    Put(out, "#");
    // Widened to 64 bits before multiplying, so a long run's time stamp does not overflow.
    Put(out, std::to_string(int64_t(cycle) * (FORCED_CYCLE_TIME / 1000)));
    Put(out, "\n");
}

void StartVcd(VcdTrace &vcd, TextOut &out, const std::vector<SimSignal> &signals,
              const std::string &scopeName) {
    vcd.signals = signals;
    vcd.codes.clear();
    // These zeros are never compared, since the first cycle writes every signal; zero cycles is
    // what marks it as first.
    vcd.last.assign(signals.size(), 0);
    vcd.cycles = 0;
    Put(out, "$version varnel " VARNEL_VERSION " $end\n$timescale 1 ms $end\n$scope module ");
    Put(out, scopeName);
    Put(out, " $end\n");
    for (size_t i = 0; i < signals.size(); i++) {
        vcd.codes.push_back(VcdCode(i));
        Put(out, signals[i].var.kind == SV_BIT ? "$var wire 1 " : "$var wire 16 ");
        Put(out, vcd.codes[i]);
        Put(out, " ");
        Put(out, signals[i].name);
        Put(out, signals[i].var.kind == SV_BIT ? " $end\n" : " [15:0] $end\n");
    }
    Put(out, "$upscope $end\n$enddefinitions $end\n");
}

void PutVcdCycle(VcdTrace &vcd, TextOut &out, const SimMachine &m, int32_t cycle) {
    bool first = vcd.cycles == 0;
    bool stamped = false;
    if (first) {
        PutTime(out, cycle);
        Put(out, "$dumpvars\n");
        stamped = true;
    }
    for (size_t i = 0; i < vcd.signals.size(); i++) {
        int32_t value = VarValue(m, vcd.signals[i].var);
        if (!first && value == vcd.last[i]) continue;
        // The stamp waits for the first change, so a cycle that changes nothing adds no text.
        if (!stamped) {
            PutTime(out, cycle);
            stamped = true;
        }
        PutVcdValue(vcd, out, i, value);
        vcd.last[i] = value;
    }
    if (first) Put(out, "$end\n");
    // One past the cycle just written rather than a tally: after cycle 9 it is 10, the time
    // FinishVcd stamps.
    vcd.cycles = cycle + 1;
}

void FinishVcd(VcdTrace &vcd, TextOut &out) {
    // Without this stamp the dump would end at the last change, hiding any steady cycles after it.
    // A dump with no cycles gets none.
    if (vcd.cycles > 0) PutTime(out, vcd.cycles);
}

std::string ScopeNameOf(const std::string &projectPath) {
    size_t slash = projectPath.rfind('/');
    std::string name = slash == std::string::npos ? projectPath : projectPath.substr(slash + 1);
    // A file named just ".ld" keeps its name and becomes "_ld"; "a/motor-1.ld" gives "motor_1".
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".ld") == 0) name.resize(name.size() - 3);
    for (char &ch : name)
        if (!isalnum((unsigned char)ch) && ch != '_') ch = '_';
    return name.empty() ? "ladder" : name;
}
