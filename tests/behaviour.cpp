// The behaviour runner: a ladder program compiled to C, built with the system's C compiler
// together with a generated driver, and run cycle by cycle, so that what each rung does is
// checked and not only the text it becomes.
#include "behaviour.h"
#include "testutil.h"

#include <filesystem>
#include <sstream>

// The C compiler line: one invocation builds the generated file and the driver, and any
// warning fails it. The contacts, coils, master relays and one-shots compile cleanly, so no
// warning is switched off. Integer elements will need two, by name and nothing broader:
// -Wno-type-limits (an SWORD compared with -32768) and -Wno-tautological-compare (a variable
// compared with itself, as in an EQU of a name with itself).
static const char CcCommand[] =
    "cc -std=c99 -pedantic -Wall -Wextra -Werror"
    " -I '" VARNEL_TESTS_DIR "/behaviour' ladder.c harness.c -o plc";

// The driver program: input bits held in in_<X>, output bits in out_<Y>, one line of input
// bits read per cycle, one line of output bits printed after each PlcCycle().
static std::string HarnessSource(const BehaviourProgram &p) {
    std::string s = "/* Plays one line of input bits per PLC cycle and prints the outputs. */\n"
                    "#include <stdio.h>\n#include \"ladder.h\"\n\nvoid PlcCycle(void);\n\n";
    for (const std::string &x : p.inputs)
        s += "static BOOL in_" + x + ";\nBOOL Read_U_b_" + x + "(void) { return in_" + x +
             "; }\n";
    for (const std::string &y : p.outputs)
        s += "static BOOL out_" + y + ";\nBOOL Read_U_b_" + y + "(void) { return out_" + y +
             "; }\nvoid Write_U_b_" + y + "(BOOL v) { out_" + y + " = v; }\n";
    s += "\nint main(void)\n{\n    char line[512];\n    while (fgets(line, sizeof line, stdin)) {\n";
    for (size_t i = 0; i < p.inputs.size(); i++)
        s += "        in_" + p.inputs[i] + " = line[" + std::to_string(i) + "] == '1';\n";
    s += "        PlcCycle();\n";
    for (const std::string &y : p.outputs) s += "        putchar(out_" + y + " ? '1' : '0');\n";
    s += "        putchar('\\n');\n    }\n    return 0;\n}\n";
    return s;
}

// "Xa=1 Xb=0" for the names and the bits of one line.
static std::string NamedBits(const std::vector<std::string> &names, const std::string &bits) {
    std::string s;
    for (size_t i = 0; i < names.size(); i++)
        s += (i ? " " : "") + names[i] + "=" + (i < bits.size() ? bits.substr(i, 1) : "?");
    return s;
}

// Empty when every cycle printed what was expected, else the first difference.
static std::string CompareCycles(const BehaviourProgram &p, const std::string &printed) {
    std::istringstream lines(printed);
    for (size_t c = 0; c < p.cycles.size(); c++) {
        const BehaviourCycle &cycle = p.cycles[c];
        std::string got;
        std::string where = "cycle " + std::to_string(c + 1) + " (" +
                            NamedBits(p.inputs, cycle.inputs) + "): ";
        if (!std::getline(lines, got)) return where + "the program printed nothing";
        if (got == cycle.outputs) continue;
        std::string diff;
        for (size_t i = 0; i < p.outputs.size(); i++)
            if (i >= got.size() || got[i] != cycle.outputs[i])
                diff += p.outputs[i] + " expected " + cycle.outputs[i] + ", got " +
                        (i < got.size() ? got.substr(i, 1) : "nothing") + "; ";
        return where + diff + "expected " + NamedBits(p.outputs, cycle.outputs) + ", got " +
               NamedBits(p.outputs, got);
    }
    return "";
}

::testing::AssertionResult RunsAsExpected(const BehaviourProgram &p) {
    for (const BehaviourCycle &c : p.cycles)
        if (c.inputs.size() != p.inputs.size() || c.outputs.size() != p.outputs.size())
            return ::testing::AssertionFailure()
                   << p.title << ": a cycle's bits do not match the names: " << c.inputs
                   << " / " << c.outputs;
    std::string dir = MakeTempDir();
    WriteFile(dir + "/prog.ld", p.project);
    RunResult compiled = RunCompiler(dir, {"prog.ld"});
    if (compiled.status != 0 || !FileExists(dir + "/ladder.c"))
        return ::testing::AssertionFailure()
               << p.title << ": varnel_compiler failed with status " << compiled.status
               << " in " << dir << ":\n" << compiled.output;
    WriteFile(dir + "/harness.c", HarnessSource(p));
    std::string input;
    for (const BehaviourCycle &c : p.cycles) input += c.inputs + "\n";
    WriteFile(dir + "/cycles.txt", input);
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

