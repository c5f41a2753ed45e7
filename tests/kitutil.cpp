// The kit tests' helpers: a kit is written by the real varnel binary and built and run as a
// user would, with the standard streams and the trace kept apart in files.
#include "kitutil.h"

#include "testutil.h"

#include <filesystem>
#include <sstream>

// Strict flags for the kit's own C. The generated ladder.c is built optimised (the optimiser
// must not change what it does), with the behaviour tests' two exceptions (an SWORD compared
// with -32768, a variable compared with itself).
static const char KitCFlags[] =
    "-std=c99 -pedantic -Wall -Wextra -Werror -Wshadow -Wstrict-prototypes "
    "-Wmissing-prototypes -Wconversion";
static const char LadderCFlags[] =
    "-std=c99 -pedantic -O2 -Wall -Wextra -Werror -Wno-type-limits -Wno-tautological-compare";

std::string ExamplesDir() { return std::string(VARNEL_TESTS_DIR) + "/../examples"; }

std::string ProjectName(const std::string &project) {
    std::string base = project.substr(project.find_last_of('/') + 1);
    return base.substr(0, base.rfind(".ld"));
}

static std::string Quote(const std::string &s) { return "'" + s + "'"; }

// main.c is the same in every PC kit: its object is built once per test process (with the
// strict flags) and copied into each kit, which then builds only io.c and ladder.c.
struct MainObjectCache {
    std::string dir;   // holds main.o; removed at exit
    std::string text;  // the main.c it was built from
    ~MainObjectCache() {
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
};

static bool CachedMainObject(const std::string &kitDir, std::string *output) {
    static MainObjectCache cache;
    std::string text = ReadFile(kitDir + "/main.c");
    if (cache.dir.empty() || cache.text != text) {
        if (RunShell(kitDir, std::string("cc ") + KitCFlags + " -c main.c", output) != 0) return false;
        if (cache.dir.empty()) cache.dir = MakeTempDir();
        std::filesystem::copy_file(kitDir + "/main.o", cache.dir + "/main.o",
                                   std::filesystem::copy_options::overwrite_existing);
        cache.text = text;
        return true;
    }
    std::filesystem::copy_file(cache.dir + "/main.o", kitDir + "/main.o",
                               std::filesystem::copy_options::overwrite_existing);
    return true;
}

std::string BuildHostKit(const std::string &project, const std::string &kitDir) {
    ToolRun kit = RunVarnel("/", {"kit", project, "--host", kitDir});
    if (kit.status != 0) return "varnel kit failed:\n" + kit.err;
    std::string output;
    if (!CachedMainObject(kitDir, &output)) return "building main.c failed:\n" + output;
    std::string command = std::string("cc ") + KitCFlags + " -c io.c peripherals.c && cc " + LadderCFlags +
                          " -o " + Quote(ProjectName(project)) + " ladder.c main.o io.o peripherals.o";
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

// "cycle N" of a division-by-zero report, or "" when the text reports none.
static std::string FaultCycle(const std::string &err) {
    size_t at = err.find("cycle ");
    if (err.find("division by zero") == std::string::npos || at == std::string::npos) return "";
    return err.substr(at, err.find(':', at) - at);
}

// The division-by-zero report of a run's standard error, from its line on.
static std::string FaultReport(const std::string &err) {
    size_t at = err.find(": division by zero");
    if (at == std::string::npos) return "";
    size_t line = err.rfind('\n', at);
    return err.substr(line == std::string::npos ? 0 : line + 1);
}

// Whether the kit's program can tell which division divided by zero: the firmware back
// end's C says so, and around the compiler's own C file only a program of one division does.
static bool LocatesDivisions(const std::string &kit, bool fixedC) {
    return !fixedC || ReadFile(kit + "/io.c").find("const int PlcNumDivisions = 1;") != std::string::npos;
}

// What a run reports about its stimulus and arguments: standard error from the first report
// on the stimulus (or a bare "error:") on; the simulator's reports on the project file before
// that are the kit's business, not the program's.
static std::string RunReports(const std::string &err) {
    for (size_t at = 0; at < err.size(); at = err.find('\n', at) + 1) {
        if (err.compare(at, 9, "stim.csv:") == 0 || err.compare(at, 7, "error: ") == 0)
            return err.substr(at);
        if (err.find('\n', at) == std::string::npos) break;
    }
    return "";
}

::testing::AssertionResult SameRunAsSimWithKit(const std::string &title, const std::string &kit,
                                               const std::string &projectPath,
                                               const std::string &stimulus,
                                               const std::vector<std::string> &args) {
    WriteFile(kit + "/stim.csv", stimulus);
    std::vector<std::string> hostArgs = {"--stimulus", "stim.csv", "--trace", "host.trace"};
    std::vector<std::string> simArgs = {"sim", projectPath, "--stimulus", "stim.csv", "--trace", "sim.trace"};
    // Around the compiler's own C file the kit has no peripherals.
    bool fixedC = ReadFile(kit + "/ladder.c").compare(0, 40, "/* This is auto-generated code from Tess") == 0;
    if (fixedC) simArgs.push_back("--skip-peripherals");
    hostArgs.insert(hostArgs.end(), args.begin(), args.end());
    simArgs.insert(simArgs.end(), args.begin(), args.end());
    HostRun host = RunHostKit(kit, projectPath, hostArgs, false);
    ToolRun sim = RunVarnel(kit, simArgs);
    std::string hostTrace = ReadFile(kit + "/host.trace"), simTrace = ReadFile(kit + "/sim.trace");
    remove((kit + "/host.trace").c_str());
    remove((kit + "/sim.trace").c_str());
    std::string differs;
    if (host.status != sim.status)
        differs = "status " + std::to_string(host.status) + " against sim's " + std::to_string(sim.status);
    else if (hostTrace != simTrace) differs = "the traces differ:\n" + hostTrace + "sim:\n" + simTrace;
    else if (host.out != sim.out) differs = "standard output differs:\n" + host.out + "sim:\n" + sim.out;
    else if (FaultCycle(sim.err).empty() ? host.err != RunReports(sim.err)
             : LocatesDivisions(kit, fixedC) ? host.err != FaultReport(sim.err)
                                             : FaultCycle(host.err) != FaultCycle(sim.err))
        differs = "standard error differs:\n" + host.err + "sim:\n" + sim.err;
    if (!differs.empty())
        return ::testing::AssertionFailure() << title << " (in " << kit << "): " << differs;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameRunAsSim(const std::string &title, const std::string &project,
                                        const std::string &stimulus,
                                        const std::vector<std::string> &args) {
    const std::string dir = MakeTempDir();
    WriteFile(dir + "/p.ld", project);
    std::string built = BuildHostKit(dir + "/p.ld", dir + "/kit");
    if (!built.empty()) return ::testing::AssertionFailure() << title << " (in " << dir << "): " << built;
    ::testing::AssertionResult same = SameRunAsSimWithKit(title, dir + "/kit", dir + "/p.ld", stimulus, args);
    if (same) std::filesystem::remove_all(dir);
    return same;
}

std::string Outputs(const std::string &pinMap) {
    std::istringstream in(pinMap);
    std::string list;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] == 'Y') list += (list.empty() ? "" : ",") + line.substr(0, line.find('='));
    return list;
}

std::string UartLines(const std::string &out) {
    std::istringstream in(out);
    std::string lines;
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, 6, "uart: ") == 0) lines += line + "\n";
    return lines;
}
