// The mutation run: the project's text and every stimulus read once, the original program's
// run kept as the reference, then for each mutant a fresh compilation of the text with one
// element's record changed (or taken out of its block), its simulator program built, the
// record put back, and the stimuli's tests run on it.
#include "sim/mutate.h"

#include "base/shown.h"
#include "base/tempfile.h"
#include "compile/compile.h"
#include "fileio/loadsave.h"
#include "iolist/iolist.h"
#include "model/mutations.h"
#include "sim/testrun.h"
#include "tool/commands.h"
#include "tool/findings.h"

#include <cstdio>
#include <memory>

namespace {

struct StimulusText {
    std::string path, text;
};

// What one run of every stimulus showed.
struct RunView {
    bool killed = false;
    std::vector<int32_t> outputs;          // the traced variables, cycle by cycle, file after file
    std::vector<std::vector<SimUartByte>> uart;  // by test
};

// A compilation of the project's text, read as the tools read the file.
bool Load(const std::string &path, const std::string &text, Compilation &c) {
    FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    if (!f) return false;
    LoadResult loaded = LoadProjectFromStream(c, f);
    fclose(f);
    snprintf(c.diag.reportFile, sizeof c.diag.reportFile, "%s", path.c_str());
    c.diag.console = nullptr;
    return loaded == LOAD_OK;
}

// Where a leaf stands: its circuit and slot, and what holds the circuit (a rung, or a slot
// of the circuit around it).
struct Site {
    Circuit *circuit;
    int32_t slot;
    SeriesCircuit **rung;  // or
    CircuitSlot *holder;
};

void FindSites(Circuit *circuit, SeriesCircuit **rung, CircuitSlot *holder, std::vector<Site> *sites) {
    for (int32_t i = 0; i < circuit->slots.size(); i++) {
        CircuitSlot &slot = circuit->slots[i];
        if (slot.kind == EK_SERIES || slot.kind == EK_PARALLEL)
            FindSites(static_cast<Circuit *>(slot.element), nullptr, &slot, sites);
        else
            sites->push_back({circuit, i, rung, holder});
    }
}

std::vector<Site> Sites(Compilation &c) {
    std::vector<Site> sites;
    for (int32_t r = 0; r < c.prog.numRungs; r++) FindSites(c.prog.rungs[r], &c.prog.rungs[r], nullptr, &sites);
    return sites;
}

// The site's circuit without its element, made in the arena in its place.
void RemoveAt(Compilation &c, const Site &site) {
    std::vector<CircuitSlot> items;
    for (int32_t i = 0; i < site.circuit->slots.size(); i++)
        if (i != site.slot) items.push_back(site.circuit->slots[i]);
    Circuit *without = NewCircuit(c.records, items.data(), int32_t(items.size()));
    if (site.rung) *site.rung = without;
    else site.holder->element = without;
}

// The simulator's program of the mutant; false when the mutant does not compile. The
// compilation is the mutant's own: its records, the changed ones too, go with it.
bool BuildMutant(const std::string &path, const std::string &text, size_t leaf, const Mutation &m, SimProgram *program) {
    auto whole = std::make_unique<LeafElement>();  // room for every kind's payload
    Compilation c;
    if (!Load(path, text, c)) return false;
    Site site = Sites(c)[leaf];
    CircuitSlot &slot = site.circuit->slots[site.slot];
    ElementKind kind = ElementKind(slot.kind);
    CopyPayload(*whole, *static_cast<const LeafElement *>(slot.element), kind);
    if (!ApplyMutation(m, &kind, whole.get(), c.records)) return false;
    if (m.kind == MK_REMOVED) RemoveAt(c, site);
    else slot = {kind, whole.get()};
    std::string error;
    return GenerateIoList(IoListOf(c), -1) != IO_LIST_REFUSED && GenerateForTarget(c) &&
           BuildSimProgram(c, SimOptions{}, program, &error);
}

bool SameCode(const SimProgram &a, const SimProgram &b) {
    if (a.ops.size() != b.ops.size() || a.numBits != b.numBits || a.numInts != b.numInts) return false;
    for (size_t i = 0; i < a.ops.size(); i++) {
        const SimOp &x = a.ops[i], &y = b.ops[i];
        if (x.code != y.code || x.literal != y.literal || x.a != y.a || x.b != y.b || x.c != y.c) return false;
    }
    return true;
}

// Every stimulus's selected tests on the program, keeping the original program's traced
// variables (a mutant that lost one keeps it as 0, as its absence reads).
RunView RunAll(const SimProgram &program, const SimProgram &original, const std::vector<StimulusText> &stimuli,
               const std::vector<std::string> &filters, bool stopAtFailure) {
    RunView view;
    std::vector<SimSignal> outputs = original.ioList;
    for (SimSignal &signal : outputs) {
        SimVar var;
        bool found = FindSimVar(program, signal.name, &var) && var.kind == signal.var.kind;
        signal.var = found ? var : SimVar{signal.var.kind, -1, SVR_PLAIN};
    }
    for (const StimulusText &st : stimuli) {
        Stimulus s;
        LocatedError error;
        if (!ParseStimulus(st.path, st.text, program, &s, &error)) {
            view.killed = true;  // the mutant lost a name the stimulus uses
            return view;
        }
        RunOptions o;
        o.filters = filters;
        o.print = false;
        o.stopAtFailure = stopAtFailure;
        o.outputs = &view.outputs;
        o.outputSignals = &outputs;
        FileResult r;
        RunStimulusTests(program, nullptr, s, true, o, &r);
        if (r.failed > 0) {
            view.killed = true;
            return view;
        }
        for (TestResult &t : r.tests) view.uart.push_back(t.uart);
    }
    return view;
}

bool SameRun(const RunView &a, const RunView &b) {
    if (a.outputs != b.outputs || a.uart.size() != b.uart.size()) return false;
    for (size_t i = 0; i < a.uart.size(); i++) {
        if (a.uart[i].size() != b.uart[i].size()) return false;
        for (size_t k = 0; k < a.uart[i].size(); k++)
            if (a.uart[i][k].cycle != b.uart[i][k].cycle || a.uart[i][k].byte != b.uart[i][k].byte) return false;
    }
    return true;
}

// The place a mutant is reported at: the operand it changed, or the element.
SourcePlace MutantPlace(const ToolProject &p, const LeafElement *leaf, const Mutation &m) {
    const ElementPlace &place = PlaceOf(p.c->places, leaf);
    if (m.operand >= 0 && place.operands[m.operand].line) return place.operands[m.operand];
    return place.at;
}

enum Verdict { V_KILLED, V_SURVIVES, V_EQUIVALENT, V_EQUIVALENT_IN_RUN, V_REFUSED };

}  // namespace

int RunMutation(const std::string &path, const std::vector<std::string> &tests, const std::vector<std::string> &filters) {
    std::string text;
    std::vector<StimulusText> stimuli;
    ToolProject p;
    if (!ReadWholeFile(path, &text) || !LoadToolProject(path, p) || !GenerateToolCode(p)) return TOOL_BAD_INPUT;
    for (const std::string &t : tests) {
        stimuli.push_back({t, ""});
        if (!ReadWholeFile(t, &stimuli.back().text)) {
            fprintf(stderr, "%s: error: cannot read the stimulus again\n", ShownText(t).c_str());
            return TOOL_BAD_INPUT;
        }
    }
    SimProgram original;
    std::string error;
    if (!BuildSimProgram(*p.c, SimOptions{}, &original, &error)) return TOOL_BAD_INPUT;
    RunView reference = RunAll(original, original, stimuli, filters, false);
    std::vector<SimLeaf> leaves = ProgramLeaves(p.c->prog);
    int counts[5] = {};
    for (size_t i = 0; i < leaves.size(); i++) {
        for (const Mutation &m : MutationsOf(leaves[i].kind, *leaves[i].leaf)) {
            SimProgram mutant;
            Verdict v = V_REFUSED;
            if (BuildMutant(path, text, i, m, &mutant)) {
                RunView run = SameCode(mutant, original) ? reference : RunAll(mutant, original, stimuli, filters, true);
                v = SameCode(mutant, original) ? V_EQUIVALENT
                    : run.killed              ? V_KILLED
                    : SameRun(run, reference) ? V_EQUIVALENT_IN_RUN
                                              : V_SURVIVES;
            }
            counts[v]++;
            if (v == V_KILLED || v == V_REFUSED) continue;
            std::string what = MutationText(m, leaves[i].kind, *leaves[i].leaf);
            const char *verdict = v == V_SURVIVES   ? "mutant survives: "
                                  : v == V_EQUIVALENT ? "mutant is equivalent (its code is the original's): "
                                                      : "mutant is equivalent in the tests' run (no traced variable "
                                                        "or UART byte differs): ";
            PrintLocated(stdout, p, "note", MutantPlace(p, leaves[i].leaf, m), verdict + what);
        }
    }
    int scored = counts[V_KILLED] + counts[V_SURVIVES];
    int percent = scored ? int((int64_t(counts[V_KILLED]) * 100) / scored) : 100;
    printf("mutation score: %d%% (%d of %d mutants killed; %d survive; %d equivalent, %d equivalent in the tests' "
           "run; %d the compiler refuses)\n",
           percent, counts[V_KILLED], scored, counts[V_SURVIVES], counts[V_EQUIVALENT], counts[V_EQUIVALENT_IN_RUN],
           counts[V_REFUSED]);
    return TOOL_OK;
}
