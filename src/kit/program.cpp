// What every kit starts from: the project compiled to the C file's bytes, and the program's
// variables with their C identifiers, in the I/O list's order, as the runtime files declare,
// set and trace them.
#include "kit/kit.h"

#include "compile/compile.h"

#include <cctype>
#include <set>

// The project file's base name without ".ld", made a C identifier: it names the executable,
// the firmware and the CMake project.
static std::string KitName(const std::string &path) {
    std::string base = path.substr(path.find_last_of('/') + 1);
    if (base.size() > 3 && base.compare(base.size() - 3, 3, ".ld") == 0) base.resize(base.size() - 3);
    std::string name;
    for (char ch : base) name += isalnum((unsigned char)ch) ? ch : '_';
    if (name.empty() || isdigit((unsigned char)name[0])) name = "plc_" + name;
    return name;
}

// The I/O list's types that the simulator and the C file keep as bits.
static SymType KindOfIoType(IoType type) {
    bool bit = type == IOT_DIGITAL_IN || type == IOT_DIGITAL_OUT || type == IOT_INTERNAL_RELAY;
    return bit ? SYM_BIT : SYM_INT;
}

static KitSignal MakeSignal(const std::string &name, SymType kind, bool inLadderC, bool traced) {
    KitSignal s;
    s.name = name;
    s.kind = kind;
    s.identifier = CIdentifier(name.c_str(), kind);
    s.input = kind == SYM_BIT && name[0] == 'X';
    s.output = kind == SYM_BIT && name[0] == 'Y';
    // The C file keeps every user variable but the inputs' and outputs' bits.
    s.inLadderC = inLadderC && !s.input && !s.output;
    s.traced = traced;
    return s;
}

static bool IsSignal(const KitProgram &k, const std::string &name, SymType kind) {
    for (const KitSignal &s : k.signals)
        if (s.name == name && s.kind == kind) return true;
    return false;
}

static void CollectSignals(const Compilation &c, KitProgram &k) {
    std::set<std::pair<std::string, SymType>> declared;
    std::vector<std::pair<std::string, SymType>> order;  // the user variables, declared order
    for (const CVariable &v : DeclaredVariables(c)) {
        std::string name = NameText(c.code.names, v.name);
        if (name[0] == '$') continue;
        declared.insert({name, v.kind});
        order.push_back({name, v.kind});
    }
    std::set<std::string> named;
    for (int i = 0; i < c.prog.io.count; i++) {
        const IoEntry &e = c.prog.io.entries[i];
        SymType kind = KindOfIoType(e.type);
        k.signals.push_back(MakeSignal(e.name, kind, declared.count({e.name, kind}) > 0, true));
        named.insert(e.name);
    }
    for (const auto &[name, kind] : order) {
        KitSignal s = MakeSignal(name, kind, true, false);
        if (named.insert(name).second) k.signals.push_back(s);
        else if (!IsSignal(k, name, kind)) k.others.push_back(s);
    }
}

bool BuildKitProgram(ToolProject &p, KitProgram &k, FILE *err) {
    size_t before = p.c->diag.reports.size();
    TextOut out;
    bool compiled = CompileProgramToText(*p.c, out);
    PrintReports(err, p, before);
    if (!compiled) return false;
    k.name = KitName(p.path);
    k.cText = out.text;
    CollectSignals(*p.c, k);
    return true;
}
