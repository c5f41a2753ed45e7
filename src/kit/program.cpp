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
#include <filesystem>
#include <set>
#include <string_view>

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

static KitSignal MakeSignal(const char *name, SymType kind, bool declared, bool traced,
                            SimVarRole role, bool firmware) {
    KitSignal s;
    s.name = name;
    s.kind = kind;
    s.identifier = CIdentifier(name, kind);
    s.input = declared && kind == SYM_BIT && IsInputName(name);
    s.output = declared && kind == SYM_BIT && IsOutputName(name);
    // The compiler's C file keeps every user variable it declares but the inputs' and
    // outputs' bits; the firmware's keeps them all, the images of the pins too.
    s.inLadderC = declared && (firmware || (!s.input && !s.output));
    s.declared = declared;
    s.traced = traced;
    s.role = role;
    return s;
}

static SymType KindOf(SimValueKind kind) { return kind == SV_BIT ? SYM_BIT : SYM_INT; }

// The compiler's C file's user variables, in the order it declares them.
static std::vector<CVariable> UserVariables(const Compilation &c) {
    std::vector<CVariable> order;
    for (const CVariable &v : DeclaredVariables(c))
        if (NameText(c.code.names, v.name)[0] != '$') order.push_back(v);
    return order;
}

// The kinds a name is seen as, per name id of the compilation: 1 a bit, 2 an integer. A big
// program has hundreds of thousands of names: marks by id cost no search of texts.
struct KindMarks {
    std::vector<uint8_t> marks;
    static uint8_t Mark(SymType kind) { return kind == SYM_BIT ? 1 : 2; }
    void Set(NameId id, SymType kind) { marks[size_t(id)] |= Mark(kind); }
    bool Has(NameId id, SymType kind) const { return id > 0 && (marks[size_t(id)] & Mark(kind)); }
};

static bool CollectSignals(const ToolProject &p, KitProgram &k, FILE *err) {
    const Compilation &c = *p.c;
    SimOptions options;
    options.skipPeripherals = !k.firmware;  // the compiler's C file: no converter, UART or store
    options.namesOnly = true;               // the kit needs the names, not the machine's code
    SimProgram sim;
    std::string error;
    if (!BuildSimProgram(c, options, &sim, &error)) {
        PrintDiagnostic(err, p, RK_ERROR, {}, error);
        return false;
    }
    k.uartBusyCycles = sim.uartBusyCycles;
    k.eepromBytes = sim.eepromBytes;
    const NameTable &names = c.code.names;
    KindMarks declared{std::vector<uint8_t>(NameCount(names))}, named = declared;
    if (!k.firmware) k.userVariables = UserVariables(c);
    const std::vector<CVariable> &order = k.userVariables;
    for (const CVariable &v : order) declared.Set(v.name, v.kind);
    // A signal's name in the code, read off its slot (0 for a name the code does not have).
    auto codeName = [&](SimVar var) { return (var.kind == SV_BIT ? sim.bitNames : sim.intNames)[size_t(var.slot)]; };
    auto add = [&](const char *name, SimVar var, bool traced) {
        SymType kind = KindOf(var.kind);
        NameId id = codeName(var);
        if (id > 0) named.Set(id, kind);
        k.signals.push_back(MakeSignal(name, kind, declared.Has(id, kind), traced, var.role, k.firmware));
    };
    const SimNames &simNames = sim.byName;
    std::vector<bool> inIoList(size_t(SimNameCount(simNames)) + 1);
    k.signals.reserve(size_t(SimNameCount(simNames)));
    for (const SimSignal &s : sim.ioList) {
        add(s.name.c_str(), s.var, true);
        inIoList[size_t(FindName(simNames.names, s.name))] = true;
    }
    // The others in alphabetical order (kit.h: the table's order by name merges them with
    // the I/O list's names).
    std::vector<NameId> rest;
    for (NameId id = 1; id <= SimNameCount(simNames); id++)
        if (!inIoList[size_t(id)]) rest.push_back(id);
    SortByText(simNames.names, rest);
    for (NameId id : rest) add(SimNameText(simNames, id), simNames.vars[size_t(id)], false);
    for (const CVariable &v : order)
        if (!named.Has(v.name, v.kind))
            k.others.push_back(MakeSignal(NameText(names, v.name), v.kind, true, false, SVR_PLAIN, k.firmware));
    return true;
}

// The firmware back end's C, from the code without the compiler's refusals of peripherals:
// the kits have them.
static bool CompileFirmware(Compilation &c, KitProgram &k, FirmwareOptions options, TextOut &out) {
    if (!GenerateForTarget(c)) return false;
    FirmwarePlan plan = PlanFirmware(c);  // a big program's plan is a walk of all its code: once
    if (!WriteFirmwareC(c, plan, out, options)) return false;
    k.peripherals = plan.peripherals;
    for (const FirmwareVariable &v : plan.variables)
        if (v.storage == FS_GLOBAL) k.userVariables.push_back({v.name, v.kind});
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

// Room for the C file in memory: a big program's is several times its project file, and a
// text that grows by doubling is copied again and again. Room that is never written is never
// touched, so an estimate on the large side costs no memory.
static size_t CTextRoom(const ToolProject &p) {
    std::error_code ec;
    uintmax_t size = std::filesystem::file_size(p.path, ec);
    return ec ? 0 : size_t(std::min<uintmax_t>(size, uintmax_t(1) << 32)) * 8 + 65536;
}

// Each division's report as varnel sim prints it, cut where the cycle stands: the report is
// made for cycles 0 and 1, and the one byte where they differ is the cycle.
static std::vector<KitDivision> DivisionReports(const ToolProject &p) {
    std::vector<KitDivision> reports;
    for (const SimDivision &d : DivisionsOf(*p.c)) {
        std::string zero = DiagnosticText(p, RK_ERROR, d.place, DivisionFaultText(d, 0));
        std::string one = DiagnosticText(p, RK_ERROR, d.place, DivisionFaultText(d, 1));
        size_t at = 0;
        while (at < zero.size() && zero[at] == one[at]) at++;
        if (at == zero.size()) InternalError(__LINE__, "kit");
        reports.push_back({zero.substr(0, at), zero.substr(at + 1)});
    }
    return reports;
}

bool BuildKitProgram(ToolProject &p, KitProgram &k, bool fixedC, FirmwareOptions options, FILE *err) {
    size_t before = p.c->diag.reports.size();
    k.firmware = !fixedC;
    TextOut out;
    out.text.reserve(CTextRoom(p));
    bool compiled = fixedC ? CompileProgramToText(*p.c, out) : CompileFirmware(*p.c, k, options, out);
    PrintCompileReports(p, before, compiled, fixedC, err);
    if (!compiled) return false;
    k.name = KitName(p.path);
    k.cText = std::move(out.text);
    k.modbus = BuildModbusMap(p.c->prog.io);
    k.identity = ProgramIdentity(p.c->code);
    k.divisions = DivisionReports(p);
    return CollectSignals(p, k, err);
}
