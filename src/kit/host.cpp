// The PC kit: ladder.h for both kits, and the PC's io.c (a variable behind every input and
// output), main.c (the signal table, then the fixed stimulus player), CMakeLists.txt and a
// plain Makefile. The executable runs the program cycle by cycle as `varnel sim` does and
// writes the same trace.
#include "kit/kit.h"

// Every user variable the kit knows, the signals first.
static std::vector<const KitSignal *> AllVariables(const KitProgram &k) {
    std::vector<const KitSignal *> all;
    for (const KitSignal &s : k.signals) all.push_back(&s);
    for (const KitSignal &s : k.others) all.push_back(&s);
    return all;
}

static const char *CType(const KitSignal &s) { return s.kind == SYM_BIT ? "BOOL" : "SWORD"; }

static std::string IoPrototypes(const KitProgram &k) {
    std::string text;
    for (const KitSignal *s : AllVariables(k)) {
        if (s->input || s->output) text += "BOOL Read_" + s->identifier + "(void);\n";
        if (s->output) text += "void Write_" + s->identifier + "(BOOL v);\n";
    }
    return text;
}

std::string LadderHeader(const KitProgram &k, bool withIoVariables, const std::string &extra) {
    std::string text =
        "/* ladder.h: written by varnel kit for " + k.name + ".\n"
        "   The types that ladder.c needs, PlcCycle's prototype, the runtime's I/O functions and\n"
        "   an extern declaration of every variable, so the runtime can read and write them by\n"
        "   their C names: the ladder name N is U_b_N as a bit and U_i_N as an integer.\n"
        "   EXTERN_EVERYTHING gives the variables of ladder.c external linkage. */\n"
        "#ifndef LADDER_H\n#define LADDER_H\n\n"
        "typedef signed short SWORD;\ntypedef unsigned char BOOL;\n\n"
        "#ifndef EXTERN_EVERYTHING\n#define EXTERN_EVERYTHING\n#endif\n\n"
        "/* One scan of all rungs, in ladder.c. Never inlined, not even by link-time\n"
        "   optimisation, so a simulator finds each scan at its address. */\n"
        "#ifdef __GNUC__\n__attribute__((noinline))\n#endif\nvoid PlcCycle(void);\n" +
        extra + "\n/* The inputs and outputs, in io.c. */\n" + IoPrototypes(k) +
        "\n/* The variables. */\n";
    for (const KitSignal *s : AllVariables(k)) {
        if ((s->input || s->output) && !withIoVariables) continue;
        std::string where = s->inLadderC ? "" : "  /* in io.c */";
        text += std::string("extern ") + CType(*s) + " " + s->identifier + ";" + where + "\n";
    }
    return text + "\n#endif\n";
}

static std::string HostIo(const KitProgram &k) {
    std::string text =
        "/* io.c: written by varnel kit for " + k.name + ".\n"
        "   On the PC every input X... and output Y... is a variable, U_b_<name>, that main.c\n"
        "   sets from the stimulus and traces; an output keeps what the program wrote last.\n"
        "   The variables a stimulus may name that ladder.c does not keep are here too. */\n"
        "#include \"ladder.h\"\n";
    for (const KitSignal *s : AllVariables(k)) {
        const std::string &id = s->identifier;
        if (s->inLadderC) continue;
        text += std::string("\n") + CType(*s) + " " + id + " = 0;\n";
        if (s->input || s->output) text += "BOOL Read_" + id + "(void) { return " + id + "; }\n";
        if (s->output) text += "void Write_" + id + "(BOOL v) { " + id + " = v; }\n";
    }
    return text;
}

// A C string literal of a ladder name: names are letters, digits and underscores.
static std::string Quoted(const std::string &name) { return "\"" + name + "\""; }

static std::string HostMain(const KitProgram &k) {
    int traced = 0;
    for (const KitSignal &s : k.signals) traced += s.traced;
    std::string text =
        "/* main.c: written by varnel kit for " + k.name + ".\n"
        "   Runs the ladder program on the PC one PLC cycle at a time, as `varnel sim` does,\n"
        "   and writes the same trace:\n"
        "       " + k.name + " [--stimulus FILE.csv] [--trace FILE.csv] [--cycles N]"
        " [--signals A,B,...]\n"
        "   The stimulus is the CSV format of `varnel sim` (docs/stimulus.md): a header\n"
        "   \"cycle\" (or \"time\"), then columns NAME (set before the scan), !NAME (forced\n"
        "   before and after every scan until a cell '-') and ?NAME (expected after the\n"
        "   scan). Every failed expectation is printed, and the exit status is then 1. The\n"
        "   trace has a row per cycle with the values after the scan; by default its columns\n"
        "   are the I/O list's names. Only the signal table below depends on the program. */\n"
        "#include <ctype.h>\n#include <errno.h>\n#include <signal.h>\n#include <stdarg.h>\n"
        "#include <stdio.h>\n#include <stdlib.h>\n#include <string.h>\n\n"
        "#include \"ladder.h\"\n\n"
        "#define PROGRAM_NAME " + Quoted(k.name) + "\n\n"
        "/* Every variable a stimulus may name: the I/O list's names first (the default trace,\n"
        "   NUM_TRACED of them), then the others. Each is a bit or an integer. */\n"
        "static const struct Signal {\n    const char *name;\n    BOOL *bit;\n    SWORD *word;\n"
        "} Signals[] = {\n";
    for (const KitSignal &s : k.signals) {
        bool bit = s.kind == SYM_BIT;
        text += "    { " + Quoted(s.name) + ", " + (bit ? "&" + s.identifier : "NULL") + ", " +
                (bit ? "NULL" : "&" + s.identifier) + " },\n";
    }
    if (k.signals.empty()) text += "    { \"\", NULL, NULL },\n";
    text += "};\n#define NUM_TRACED " + std::to_string(traced) + "\n";
    // An empty table still needs a row in C; the run never offers it.
    if (k.signals.empty()) text += "#define NO_SIGNALS\n";
    return text + HostRuntimeText;
}

static std::string HostCMake(const KitProgram &k) {
    return "# CMakeLists.txt: written by varnel kit for " + k.name + ". Builds the program " +
           k.name + ",\n"
           "# which runs the ladder program on the PC as `varnel sim` does:\n"
           "#     cmake -S . -B build && cmake --build build\n"
           "cmake_minimum_required(VERSION 3.10)\n"
           "project(" + k.name + " C)\n"
           "if(NOT CMAKE_BUILD_TYPE)\n  set(CMAKE_BUILD_TYPE Release)\nendif()\n"
           "add_executable(" + k.name + " main.c io.c ladder.c)\n"
           "set_target_properties(" + k.name + " PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON)\n";
}

static std::string HostMakefile(const KitProgram &k) {
    return "# Makefile: written by varnel kit for " + k.name + ". `make` builds the program " +
           k.name + ",\n"
           "# which runs the ladder program on the PC as `varnel sim` does.\n"
           "CC = cc\nCFLAGS = -std=c99 -O2\n\n" +
           k.name + ": main.c io.c ladder.c ladder.h\n"
           "\t$(CC) $(CFLAGS) -o $@ main.c io.c ladder.c\n\n"
           "clean:\n\trm -f " + k.name + "\n\n.PHONY: clean\n";
}

std::vector<KitFile> HostKitFiles(const KitProgram &k) {
    return {
        {"ladder.c", k.cText},
        {"ladder.h", LadderHeader(k, true, "")},
        {"io.c", HostIo(k)},
        {"main.c", HostMain(k)},
        {"CMakeLists.txt", HostCMake(k)},
        {"Makefile", HostMakefile(k)},
    };
}
