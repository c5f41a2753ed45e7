// The writer's round trip (roundtrip.h): the meaning of a program is gathered from the real
// stages (reader, I/O list, compile stage and C back end, simulator), never from the writer's
// own records, so that a field the writer drops or alters shows as a different C file, pin or
// trace.
#include "roundtrip.h"

#include "compilation/compilation.h"
#include "compile/compile.h"
#include "fileio/loadsave.h"
#include "fileio/writer.h"
#include "iolist/iolist.h"
#include "sim/sim.h"
#include "testutil.h"

#include <cstdio>
#include <memory>

bool ReadProject(Compilation &c, const std::string &text) { return LoadProjectFromText(c, text) == LOAD_OK; }

ProjectFile FileOf(const std::string &text) {
    Compilation c;
    ProjectFile f;
    std::vector<WriteFault> faults;
    // ProjectFileOf runs only once the text has been read. The failure is not fatal: the test is
    // marked as failed, but the caller goes on with whatever f holds, which may be an empty file.
    if (!ReadProject(c, text) || !ProjectFileOf(c, &f, &faults)) ADD_FAILURE() << "not read: " << text;
    return f;
}

std::string TextOf(const ProjectFile &f) {
    std::string out;
    std::vector<WriteFault> faults;
    // Also not fatal, so a refused write fails the test and still returns the text gathered so
    // far.
    EXPECT_TRUE(WriteProjectFile(f, &out, &faults));
    return out;
}

namespace {

std::string Entry(const IoEntry &e) {
    return std::string(e.name) + " " + std::to_string(e.type) + " " + std::to_string(e.pin) + "\n";
}

std::string HeaderValues(const Compilation &c) {
    const LadderProgram &p = c.prog;
    // A program without a chosen micro has a null mcu, which is written as "none" so that it
    // compares like any other value.
    return "mcu " + std::string(p.mcu ? p.mcu->name : "none") + ", cycle " + std::to_string(p.cycleTime) +
           ", crystal " + std::to_string(p.mcuClock) + ", baud " + std::to_string(p.baudRate) +
           ", report file '" + c.diag.reportFile + "'\n";
}

// The I/O list's values after each of 40 cycles, the digital inputs set from the seed.
std::string SimulatedRun(const std::string &text, uint64_t seed) {
    Compilation c;
    // The three stages run in this order because each works on what the one before left in c. A
    // refusal gives a fixed text instead of a test failure, so two programs that both stop here
    // compare as equal.
    if (!ReadProject(c, text) || GenerateIoList(IoListOf(c), -1) == IO_LIST_REFUSED || !GenerateForTarget(c))
        return "not simulated\n";
    SimProgram program;
    std::string error;
    if (!BuildSimProgram(c, SimOptions{}, &program, &error)) return "not simulated: " + error + "\n";
    SimMachine m;
    ResetMachine(m, program);
    std::string run;
    uint64_t state = seed;
    for (int32_t cycle = 0; cycle < 40; cycle++) {
        for (const SimSignal &s : program.ioList) {
            // The state steps once for each signal, whether or not it is an input, so the sequence
            // depends on the number and order of the signals as well as on the seed. Unsigned
            // arithmetic wraps by definition, which keeps the sequence the same on every platform.
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            if (s.var.role == SVR_DIGITAL_INPUT && (state >> 60) < 5) SetVariable(m, s.var, int32_t(state >> 63));
        }
        // A fault ends the trace but keeps the rows before it, so two runs match only if they fail
        // in the same cycle with the same message.
        if (!RunCycle(m)) return run + m.fault.message + "\n";
        run += std::to_string(cycle);
        // Values are read after the cycle has run, one column per signal in I/O list order; a
        // reordered list therefore changes the trace too.
        for (const SimSignal &s : program.ioList) run += "," + std::to_string(VarValue(m, s.var));
        run += "\n";
    }
    return run;
}

}  // namespace

std::string Meaning(const std::string &text, uint64_t seed) {
    Compilation c;
    SetReportFile(c.diag, "out.c");
    bool read = ReadProject(c, text);
    std::string m = std::string(read ? "read\n" : "refused\n") + Printed(c);
    // A refused text has no program to describe, so its meaning is the refusal and the printed
    // reports alone.
    if (!read) return m;
    m += HeaderValues(c);
    // Gathered before the I/O list is generated, so these are the pins as reading left them.
    for (int32_t i = 0; i < c.ioSeenPreviously.count; i++) m += "pin " + Entry(c.ioSeenPreviously.entries[i]);
    // The reports up to here are already in the text through Printed, so only those from this
    // index on are added after compiling.
    size_t reports = c.diag.reports.size();
    if (GenerateIoList(IoListOf(c), -1) == IO_LIST_REFUSED) return m + "I/O list refused\n" + Printed(c);
    for (int32_t i = 0; i < c.prog.io.count; i++) m += "io " + Entry(c.prog.io.entries[i]);
    TextOut out;
    bool compiled = CompileProgramToText(c, out);
    for (size_t i = reports; i < c.diag.reports.size(); i++) m += "report " + c.diag.reports[i].message + "\n";
    m += compiled ? out.text : "no C file\n";
    // The simulation reads the text afresh into a Compilation of its own, so nothing the compile
    // above did to c can reach it.
    return m + SimulatedRun(text, seed);
}

namespace {

std::string Trimmed(const std::string &s) {
    size_t start = s.find_first_not_of(" \t\v\f\r\n");
    if (start == std::string::npos) return "";
    // A character that is not blank exists by now, so the search from the end finds one too. The
    // length is last minus start plus 1: in "  ab " start is 2 and last is 3, which gives 2
    // characters.
    return s.substr(start, s.find_last_not_of(" \t\v\f\r\n") - start + 1);
}

std::string FaultsText(const std::vector<WriteFault> &faults) {
    std::string s;
    for (const WriteFault &f : faults) s += std::to_string(f.place.line) + ": " + f.text + "\n";
    return s;
}

// The first line longer than the reader takes, or 0.
int32_t FirstLongLine(const std::string &text, bool crlf) {
    int32_t line = 1;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '\n') continue;
        // The carriage return belongs to the line's end and is not counted. In "ab\r\n" the
        // newline is at 3, so the length is 3 - 0 - 1 = 2.
        size_t length = i - start - (crlf ? 1 : 0);
        if (int32_t(length) > LongestLine(crlf)) return line;
        line++;
        start = i + 1;
    }
    return 0;
}

// What the reader read and ignores, which the written file must hold as well: the header's
// lines, the IO LIST's lines (blanks at their ends aside), the words after elements' fields and
// the comments as written.
std::string Kept(const Compilation &c) {
    std::string s;
    for (const HeaderLine &h : c.headerLines) s += "header [" + h.text + "]\n";
    for (const IoListLine &l : c.ioListLines) {
        // A pin line is compared by its parsed name and number, so the spacing between them may
        // change, while the words after them must survive.
        if (l.assignment) s += "pin " + l.name + " " + std::to_string(l.pinNumber) + " [" + Trimmed(l.rest) + "]\n";
        else s += "io [" + Trimmed(l.text) + "]\n";
    }
    for (const LeafText &w : c.readText.ignoredWords) s += "words [" + Trimmed(w.text) + "]\n";
    for (const LeafText &w : c.readText.comments) s += "comment [" + w.text + "]\n";
    return s;
}

}  // namespace

::testing::AssertionResult RoundTrips(const std::string &text, std::string *written) {
    // Cleared first, so the early returns below leave it empty instead of holding the text of an
    // earlier call.
    if (written) written->clear();
    auto c = std::make_unique<Compilation>();
    if (!ReadProject(*c, text)) return ::testing::AssertionSuccess();
    std::string once;
    std::vector<WriteFault> faults;
    if (!FormatCompilation(*c, &once, &faults)) {
        // A refusal is accepted only where the reader itself noted a line too long or text it
        // lost. Any other refusal means the writer failed on a file that was read in full.
        bool unseen = !c->readText.longLines.empty() || !c->readText.lostText.empty();
        if (unseen) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the writer refused a file the reader read whole:\n"
                                             << FaultsText(faults);
    }
    if (written) *written = once;
    // Must be taken now: the next call reads the written text into the same Compilation, and the
    // comparison further down needs both states.
    std::string kept = Kept(*c);
    if (!ReadProject(*c, once)) return ::testing::AssertionFailure() << "the written file does not read:\n" << once;
    if (int32_t line = FirstLongLine(once, c->readText.crlf))
        return ::testing::AssertionFailure() << "written line " << line << " is too long:\n" << once;
    if (Kept(*c) != kept)
        return ::testing::AssertionFailure() << "the written file lost text:\n" << kept << "---\n" << Kept(*c);
    std::string twice;
    // Emptied so that a failure message lists the faults of the second writing only.
    faults.clear();
    if (!FormatCompilation(*c, &twice, &faults))
        return ::testing::AssertionFailure() << "the written file cannot be written again:\n" << FaultsText(faults);
    // Writing must settle after one pass: the canonical text, read and written again, has to come
    // out byte for byte the same.
    if (twice != once)
        return ::testing::AssertionFailure() << "written again, it differs:\n" << once << "---\n" << twice;
    // Both calls use the default seed, so a difference comes from the programs and not from the
    // inputs. This step compiles and simulates both texts, and comes after the cheaper checks on
    // the text itself.
    std::string before = Meaning(text), after = Meaning(once);
    if (before != after)
        return ::testing::AssertionFailure() << "the written file means something else:\n"
                                             << before << "---\n" << after << "--- written:\n" << once;
    return ::testing::AssertionSuccess();
}
