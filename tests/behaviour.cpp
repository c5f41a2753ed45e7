// The behaviour runner: a ladder program compiled to C, built with the system's C compiler
// together with a generated driver, and run cycle by cycle, so that what each rung does is
// checked and not only the text it becomes. The driver sets input bits and integers before
// each PlcCycle() and prints output bits and integers after it.
#include "behaviour.h"
#include "testutil.h"

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

// The C compiler line: one invocation builds the generated file and the driver, and any
// warning fails it. EXTERN_EVERYTHING gives the file's variables external linkage, so the
// driver can reach its integers as U_i_<name>. Integer elements need two warnings switched
// off, by name and nothing broader: -Wno-type-limits (an SWORD compared with -32768) and
// -Wno-tautological-compare (a variable compared with itself, as in an EQU of a name with
// itself).
static const char CcCommand[] =
    "cc -std=c99 -pedantic -Wall -Wextra -Werror -Wno-type-limits -Wno-tautological-compare"
    " -DEXTERN_EVERYTHING -I '" VARNEL_TESTS_DIR "/behaviour' ladder.c harness.c -o plc";

using Words = std::vector<std::string>;

// The characters of a line of bits, one word each.
static Words BitWords(const std::string &bits) {
    Words words;
    for (char c : bits) words.push_back(std::string(1, c));
    return words;
}

static Words SplitWords(const std::string &text) {
    std::istringstream in(text);
    Words words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

static std::string JoinWords(const Words &words) {
    std::string s;
    for (const std::string &w : words) s += (s.empty() ? "" : " ") + w;
    return s;
}

// The integers of a list as the driver prints them ("+7" becomes "7"); false when a word is
// no decimal from -32768 to 32767.
static bool CanonicalInts(const std::string &text, Words *ints) {
    ints->clear();
    for (const std::string &w : SplitWords(text)) {
        char *end = nullptr;
        long v = strtol(w.c_str(), &end, 10);
        if (end == w.c_str() || *end || v < -32768 || v > 32767) return false;
        ints->push_back(std::to_string(v));
    }
    return true;
}

static bool CycleFitsNames(const BehaviourProgram &p, const BehaviourCycle &c) {
    Words in, out;
    return c.inputs.size() == p.inputs.size() && c.outputs.size() == p.outputs.size() &&
           CanonicalInts(c.intsIn, &in) && CanonicalInts(c.intsOut, &out) &&
           (in.empty() || in.size() == p.intInputs.size()) && out.size() == p.intOutputs.size();
}

// Declarations of the generated file's integers that the driver sets or prints.
static std::string IntDeclarations(const BehaviourProgram &p) {
    std::set<std::string> names(p.intInputs.begin(), p.intInputs.end());
    names.insert(p.intOutputs.begin(), p.intOutputs.end());
    std::string s;
    for (const std::string &n : names) s += "extern SWORD U_i_" + n + ";\n";
    return s;
}

// Reads the integers after the '|' of the line, unless the list there is empty.
static std::string IntInputStatements(const BehaviourProgram &p) {
    if (p.intInputs.empty()) return "";
    std::string s = "        char *ints = line + " + std::to_string(p.inputs.size() + 1) +
                    ";\n        if (*ints != '\\n') {\n";
    for (const std::string &n : p.intInputs)
        s += "            U_i_" + n + " = (SWORD)strtol(ints, &ints, 10);\n";
    return s + "        }\n";
}

// The driver program: input bits held in in_<X>, output bits in out_<Y>. Each line of input
// is the bits, '|' and the integers; each line printed is the output bits, '|' and the
// output integers.
static std::string HarnessSource(const BehaviourProgram &p) {
    std::string s = "/* Plays one line of inputs per PLC cycle and prints the outputs. */\n"
                    "#include <stdio.h>\n#include <stdlib.h>\n#include \"ladder.h\"\n\n"
                    "void PlcCycle(void);\n" + IntDeclarations(p) + "\n";
    for (const std::string &x : p.inputs)
        s += "static BOOL in_" + x + ";\nBOOL Read_U_b_" + x + "(void) { return in_" + x +
             "; }\n";
    for (const std::string &y : p.outputs)
        s += "static BOOL out_" + y + ";\nBOOL Read_U_b_" + y + "(void) { return out_" + y +
             "; }\nvoid Write_U_b_" + y + "(BOOL v) { out_" + y + " = v; }\n";
    s += "\nint main(void)\n{\n    char line[512];\n    while (fgets(line, sizeof line, stdin)) {\n";
    for (size_t i = 0; i < p.inputs.size(); i++)
        s += "        in_" + p.inputs[i] + " = line[" + std::to_string(i) + "] == '1';\n";
    s += IntInputStatements(p) + "        PlcCycle();\n";
    for (const std::string &y : p.outputs) s += "        putchar(out_" + y + " ? '1' : '0');\n";
    s += "        putchar('|');\n";
    for (size_t i = 0; i < p.intOutputs.size(); i++)
        s += std::string("        printf(\"") + (i ? " " : "") + "%d\", (int)U_i_" +
             p.intOutputs[i] + ");\n";
    s += "        putchar('\\n');\n    }\n    return 0;\n}\n";
    return s;
}

// "Xa=1 Xb=0" for the names and their values; "?" where a value is missing.
static std::string Named(const Words &names, const Words &values) {
    std::string s;
    for (size_t i = 0; i < names.size(); i++)
        s += (i ? " " : "") + names[i] + "=" + (i < values.size() ? values[i] : "?");
    return s;
}

// Two named groups, bits first, with a blank between when both are there.
static std::string Named(const Words &bitNames, const Words &bits, const Words &intNames,
                         const Words &ints) {
    std::string a = Named(bitNames, bits), b = Named(intNames, ints);
    return a + (a.empty() || b.empty() ? "" : " ") + b;
}

// "Ya expected 0, got 1; " for every name whose value differs.
static std::string Differences(const Words &names, const Words &expected, const Words &got) {
    std::string s;
    for (size_t i = 0; i < names.size(); i++)
        if (i >= got.size() || got[i] != expected[i])
            s += names[i] + " expected " + expected[i] + ", got " +
                 (i < got.size() ? got[i] : "nothing") + "; ";
    return s;
}

// Empty when every cycle printed what was expected, else the first difference.
static std::string CompareCycles(const BehaviourProgram &p, const std::string &printed) {
    std::istringstream lines(printed);
    for (size_t c = 0; c < p.cycles.size(); c++) {
        const BehaviourCycle &cycle = p.cycles[c];
        Words intsIn, wantBits = BitWords(cycle.outputs), wantInts;
        CanonicalInts(cycle.intsIn, &intsIn);
        CanonicalInts(cycle.intsOut, &wantInts);
        std::string where = "cycle " + std::to_string(c + 1) + " (" +
                            Named(p.inputs, BitWords(cycle.inputs),
                                  intsIn.empty() ? Words{} : p.intInputs, intsIn) + "): ";
        std::string line;
        if (!std::getline(lines, line)) return where + "the program printed nothing";
        size_t bar = line.find('|');
        Words gotBits = BitWords(line.substr(0, bar));
        Words gotInts = bar == std::string::npos ? Words{} : SplitWords(line.substr(bar + 1));
        if (gotBits == wantBits && gotInts == wantInts) continue;
        return where + Differences(p.outputs, wantBits, gotBits) +
               Differences(p.intOutputs, wantInts, gotInts) + "expected " +
               Named(p.outputs, wantBits, p.intOutputs, wantInts) + ", got " +
               Named(p.outputs, gotBits, p.intOutputs, gotInts);
    }
    return "";
}

// One line per cycle for the driver: the input bits, '|', the input integers or nothing.
static std::string DriverInput(const BehaviourProgram &p) {
    std::string input;
    for (const BehaviourCycle &c : p.cycles) {
        Words ints;
        CanonicalInts(c.intsIn, &ints);
        input += c.inputs + "|" + JoinWords(ints) + "\n";
    }
    return input;
}

::testing::AssertionResult RunsAsExpected(const BehaviourProgram &p) {
    for (const BehaviourCycle &c : p.cycles)
        if (!CycleFitsNames(p, c))
            return ::testing::AssertionFailure()
                   << p.title << ": a cycle's values do not match the names: " << c.inputs
                   << " / " << c.outputs << " / " << c.intsIn << " / " << c.intsOut;
    std::string dir = MakeTempDir();
    WriteFile(dir + "/prog.ld", p.project);
    RunResult compiled = RunCompiler(dir, {"prog.ld"});
    if (compiled.status != 0 || !FileExists(dir + "/ladder.c"))
        return ::testing::AssertionFailure()
               << p.title << ": varnel_compiler failed with status " << compiled.status
               << " in " << dir << ":\n" << compiled.output;
    WriteFile(dir + "/harness.c", HarnessSource(p));
    WriteFile(dir + "/cycles.txt", DriverInput(p));
    std::string ccOutput;
    if (RunShell(dir, CcCommand, &ccOutput) != 0)
        return ::testing::AssertionFailure()
               << p.title << ": the C compiler refused the program in " << dir << ":\n"
               << ccOutput;
    std::string printed;
    int status = RunShell(dir, "./plc < cycles.txt", &printed);
    std::string diff = status == 0 ? CompareCycles(p, printed)
                                   : "the program ended with status " + std::to_string(status);
    if (!diff.empty())
        return ::testing::AssertionFailure() << p.title << " (in " << dir << "): " << diff;
    std::filesystem::remove_all(dir);
    return ::testing::AssertionSuccess();
}
