// The kit tests' helpers: a kit is written by the real varnel binary and built and run as a
// user would, with the standard streams and the trace kept apart in files.
#include "kitutil.h"

#include "testutil.h"

// Strict flags for the kit's own C; the generated ladder.c gets the behaviour tests' two
// exceptions (an SWORD compared with -32768, a variable compared with itself).
static const char KitCFlags[] =
    "-std=c99 -pedantic -Wall -Wextra -Werror -Wshadow -Wstrict-prototypes "
    "-Wmissing-prototypes -Wconversion";
static const char LadderCFlags[] =
    "-std=c99 -pedantic -Wall -Wextra -Werror -Wno-type-limits -Wno-tautological-compare";

std::string ExamplesDir() { return std::string(VARNEL_TESTS_DIR) + "/../examples"; }

std::string ProjectName(const std::string &project) {
    std::string base = project.substr(project.find_last_of('/') + 1);
    return base.substr(0, base.rfind(".ld"));
}

static std::string Quote(const std::string &s) { return "'" + s + "'"; }

std::string BuildHostKit(const std::string &project, const std::string &kitDir) {
    ToolRun kit = RunVarnel("/", {"kit", project, "--host", kitDir});
    if (kit.status != 0) return "varnel kit failed:\n" + kit.err;
    std::string command = std::string("cc ") + KitCFlags + " -c main.c io.c && cc " + LadderCFlags +
                          " -c ladder.c && cc -o " + Quote(ProjectName(project)) +
                          " main.o io.o ladder.o";
    std::string output;
    if (RunShell(kitDir, command, &output) != 0) return "building the kit failed:\n" + output;
    return "";
}

HostRun RunHostKit(const std::string &kitDir, const std::string &project,
                   const std::vector<std::string> &args, bool withTrace) {
    std::string command = "./" + Quote(ProjectName(project)), output;
    for (const std::string &a : args) command += " " + Quote(a);
    if (withTrace) command += " --trace run.trace";
    HostRun r;
    r.status = RunShell(kitDir, command + " > run.out 2> run.err", &output);
    r.trace = withTrace ? ReadFile(kitDir + "/run.trace") : "";
    r.out = ReadFile(kitDir + "/run.out");
    r.err = ReadFile(kitDir + "/run.err");
    for (const char *f : {"/run.trace", "/run.out", "/run.err"}) remove((kitDir + f).c_str());
    return r;
}
