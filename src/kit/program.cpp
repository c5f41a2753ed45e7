// What every kit starts from: the project compiled to the C file's bytes, and the program's
// variables with their C identifiers. The names a stimulus may use, their types and their
// roles are the simulator's (docs/stimulus.md), taken from its program, so the PC kit
// resolves every name as `varnel sim` does; the C file's declarations say which variables
// ladder.c keeps and which the runtime must.
#include "kit/kit.h"
#include "base/shown.h"

#include "compile/compile.h"
#include "model/rules.h"
#include "check/uses.h"
#include "tool/findings.h"

#include <algorithm>
#include <cctype>
#include <set>

// The project file's base name without ".ld", made a C identifier: it names the executable,
// the firmware and the CMake project; names the build tools keep for themselves get a suffix.
static std::string KitName(const std::string &path) {
    static const std::set<std::string> reserved = {"all", "clean", "depend", "edit_cache", "flash",
                                                   "help", "install", "package", "rebuild_cache", "test"};
    std::string base = path.substr(path.find_last_of('/') + 1);
    if (base.size() > 3 && base.compare(base.size() - 3, 3, ".ld") == 0) base.resize(base.size() - 3);
    std::string name;
    for (char ch : base) name += isalnum((unsigned char)ch) ? ch : '_';
    if (name.empty() || isdigit((unsigned char)name[0])) name = "plc_" + name;
    return reserved.count(name) ? name + "_plc" : name;
}

static KitSignal MakeSignal(const std::string &name, SymType kind, bool declared, bool traced,
                            SimVarRole role, bool firmware) {
    KitSignal s;
    s.name = name;
    s.kind = kind;
    s.identifier = CIdentifier(name.c_str(), kind);
    s.input = declared && kind == SYM_BIT && IsInputName(name.c_str());
    s.output = declared && kind == SYM_BIT && IsOutputName(name.c_str());
    // The compiler's C file keeps every user variable it declares but the inputs' and
    // outputs' bits; the firmware's keeps them all, the images of the pins too.
    s.inLadderC = declared && (firmware || (!s.input && !s.output));
    s.declared = declared;
    s.traced = traced;
    s.role = role;
    return s;
}

static SymType KindOf(SimValueKind kind) { return kind == SV_BIT ? SYM_BIT : SYM_INT; }

// The C file's user variables, in the order it declares them.
static std::vector<std::pair<std::string, SymType>> UserVariables(const Compilation &c, bool firmware) {
    std::vector<std::pair<std::string, SymType>> order;
    if (firmware) {
        for (const FirmwareVariable &v : PlanFirmware(c).variables)
            if (v.storage == FS_GLOBAL) order.push_back({NameText(c.code.names, v.name), v.kind});
        return order;
    }
    for (const CVariable &v : DeclaredVariables(c)) {
        std::string name = NameText(c.code.names, v.name);
        if (name[0] != '$') order.push_back({name, v.kind});
    }
    return order;
}

static bool CollectSignals(const ToolProject &p, KitProgram &k, FILE *err) {
    const Compilation &c = *p.c;
    SimOptions options;
    options.skipPeripherals = !k.firmware;  // the compiler's C file: no converter, UART or store
    SimProgram sim;
    std::string error;
    if (!BuildSimProgram(c, options, &sim, &error)) {
        PrintDiagnostic(err, p, RK_ERROR, {}, error);
        return false;
    }
    k.uartBusyCycles = sim.uartBusyCycles;
    k.eepromBytes = sim.eepromBytes;
    std::set<std::pair<std::string, SymType>> declared, named;
    std::vector<std::pair<std::string, SymType>> order = UserVariables(c, k.firmware);
    for (const auto &v : order) declared.insert(v);
    auto add = [&](const std::string &name, SimVar var, bool traced) {
        SymType kind = KindOf(var.kind);
        named.insert({name, kind});
        k.signals.push_back(MakeSignal(name, kind, declared.count({name, kind}) > 0, traced, var.role, k.firmware));
    };
    std::set<std::string> inIoList;
    for (const SimSignal &s : sim.ioList) {
        add(s.name, s.var, true);
        inIoList.insert(s.name);
    }
    std::vector<std::string> rest;
    for (const auto &entry : sim.byName)
        if (!inIoList.count(entry.first)) rest.push_back(entry.first);
    std::sort(rest.begin(), rest.end());
    for (const std::string &name : rest) add(name, sim.byName.at(name), false);
    for (const auto &[name, kind] : order)
        if (!named.count({name, kind}))
            k.others.push_back(MakeSignal(name, kind, true, false, SVR_PLAIN, k.firmware));
    return true;
}

// The firmware back end's C, from the code without the compiler's refusals of peripherals:
// the kits have them.
static bool CompileFirmware(Compilation &c, KitProgram &k, FirmwareOptions options) {
    TextOut out;
    if (!GenerateForTarget(c) || !GenerateFirmwareC(c, out, options)) return false;
    k.cText = out.text;
    k.peripherals = PlanFirmware(c).peripherals;
    for (NameId a : k.peripherals.adcInputs) k.adcInputs.push_back(NameText(c.code.names, a));
    return true;
}

// The compile stage's errors and warnings as `varnel check` reports them, each at the word
// it concerns and in check's words. Check reports what the compiler's own C file would
// refuse; around the firmware back end's C (which has the peripherals) only check's findings
// on the elements the stage refused stand. Should check find none of the errors, the
// stage's own reports stand.
static void PrintCompileReports(const ToolProject &p, size_t from, bool compiled, bool fixedC, FILE *err) {
    const std::vector<Report> &reports = p.c->diag.reports;
    if (reports.size() == from) return;
    std::set<int32_t> lines;
    for (size_t i = from; i < reports.size(); i++) lines.insert(reports[i].place.line);
    CheckedProject cp;
    std::vector<Finding> findings, shown;
    if (LoadForCheck(p.path, cp, err)) StageFindings(cp, ProgramLeaves(*cp.p.c), findings);
    for (const Finding &f : findings)
        if ((!compiled || f.kind == RK_WARNING) && (fixedC || lines.count(f.place.line))) shown.push_back(f);
    if (!compiled && CountFindings(shown, RK_ERROR) == 0) PrintReports(err, p, from);
    else PrintFindings(err, cp.p, shown);
}

bool BuildKitProgram(ToolProject &p, KitProgram &k, bool fixedC, FirmwareOptions options, FILE *err) {
    size_t before = p.c->diag.reports.size();
    k.firmware = !fixedC;
    TextOut out;
    bool compiled = fixedC ? CompileProgramToText(*p.c, out) : CompileFirmware(*p.c, k, options);
    PrintCompileReports(p, before, compiled, fixedC, err);
    if (!compiled) return false;
    k.name = KitName(p.path);
    if (fixedC) k.cText = out.text;
    return CollectSignals(p, k, err);
}
