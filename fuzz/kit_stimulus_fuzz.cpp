// libFuzzer target: any bytes as a stimulus, read by the simulator's reader and by the PC
// kit's program (its runtime's reader compiled in, on the kit of fuzz/kit_stimulus.ld). Both
// must accept the file or refuse it with the same report (place, message, source line and
// caret, byte for byte), and an accepted file must give both the same columns and rows. A
// difference aborts: that is a finding.
#include "kit_stimulus_runtime.h"
#include "base/shown.h"
#include "sim/cli.h"
#include "sim/stimulus.h"
#include "tool/project.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Everything that stays the same from one input to the next. It is built once, because loading and
// compiling the project for each input would cost far more than the two reads being compared.
struct Fixture {
    ToolProject project;
    SimProgram program;
    std::string path;  // the file each input is written to
};

Fixture &TheFixture() {
    // The static initialiser runs on the first call only, and the fixture is never deleted, so the
    // reference stays good for the whole process.
    static Fixture *f = [] {
        auto *fixture = new Fixture;
        std::string error;
        SimOptions options;
        options.skipPeripherals = true;  // as the C file
        // The steps run in this order and stop at the first failure. Only BuildSimProgram is given
        // error, so a failure to load or generate prints the project's name alone.
        if (!LoadToolProject(KIT_FUZZ_PROJECT, fixture->project) || !GenerateToolCode(fixture->project) ||
            !BuildSimProgram(*fixture->project.c, options, &fixture->program, &error)) {
            fprintf(stderr, "kit_stimulus_fuzz: cannot load %s %s\n", KIT_FUZZ_PROJECT, error.c_str());
            abort();
        }
        // mkstemp writes the unique name over the X's in place, so this must be a writable array.
        // The unique name also keeps parallel fuzzing processes off each other's file.
        char path[] = "/tmp/kit_stimulus_fuzz_XXXXXX";
        int fd = mkstemp(path);
        if (fd < 0) abort();
        close(fd);
        fixture->path = path;
        return fixture;
    }();
    return *f;
}

// Ends the process, which libFuzzer records as a crash with its input. Because it never returns,
// the code after a check may rely on what was checked.
[[noreturn]] void Differ(const std::string &what, const std::string &sim, const std::string &kit) {
    fprintf(stderr, "kit_stimulus_fuzz: %s\n  sim: %s\n  kit: %s\n", what.c_str(), sim.c_str(), kit.c_str());
    abort();
}

// The report as varnel sim prints it.
std::string SimReport(const Stimulus &s, const LocatedError &e) {
    char *text = nullptr;
    size_t length = 0;
    FILE *f = open_memstream(&text, &length);
    if (!f) abort();
    // The stream sets text and length for good only when it is flushed or closed, so fclose must
    // come before the string is built. The buffer is then ours to free.
    PrintStimulusError(s, e, f);
    fclose(f);
    std::string report(text, length);
    free(text);
    return report;
}

// Counts are compared before the elements they bound, so that an index taken from the simulator's
// side is also valid in the kit's arrays. The kit's accessors check no index themselves.
void SameRows(const Stimulus &s) {
    if (bool(KitByTime()) != s.byTime) Differ("time or cycle", s.byTime ? "time" : "cycle", KitByTime() ? "time" : "cycle");
    if (size_t(KitNumColumns()) != s.columns.size())
        Differ("columns", std::to_string(s.columns.size()), std::to_string(KitNumColumns()));
    for (size_t c = 0; c < s.columns.size(); c++) {
        const StimulusColumn &col = s.columns[c];
        // A UART input column is compared with an empty name, which is what KitColumnSignal gives
        // for a column without a signal.
        std::string name = col.kind == SCK_UART_IN ? "" : col.name;
        // Kinds are compared as plain numbers, so the simulator's and the runtime's enumerations
        // must keep the same numbering. The same holds for the expectation forms below.
        if (KitColumnUse(int(c)) != int(col.kind) || name != KitColumnSignal(int(c)))
            Differ("column " + std::to_string(c), name, KitColumnSignal(int(c)));
    }
    if (size_t(KitNumTests()) != s.tests.size())
        Differ("tests", std::to_string(s.tests.size()), std::to_string(KitNumTests()));
    // The simulator's name goes through ShownText first, so the kit's must already be in that
    // form.
    for (size_t t = 0; t < s.tests.size(); t++)
        if (ShownText(s.tests[t].name) != KitTestName(int(t)) || KitTestLine(int(t)) != s.tests[t].line ||
            bool(KitTestContinues(int(t))) != s.tests[t].continues)
            Differ("test " + std::to_string(t), s.tests[t].name, KitTestName(int(t)));
    // This runs before the row counts are compared, hence the double bound. With 3 rows against 2,
    // rows 0 and 1 are checked for their test, and only then is the count reported.
    for (size_t r = 0; r < s.rows.size() && r < size_t(KitNumRows()); r++)
        if (KitRowTest(long(r)) != s.rows[r].test)
            Differ("row " + std::to_string(r) + "'s test", std::to_string(s.rows[r].test), std::to_string(KitRowTest(long(r))));
    if (size_t(KitNumRows()) != s.rows.size())
        Differ("rows", std::to_string(s.rows.size()), std::to_string(KitNumRows()));
    for (size_t r = 0; r < s.rows.size(); r++) {
        const StimulusRow &row = s.rows[r];
        std::string at = "row " + std::to_string(r);
        // The number of values is checked here, before the loop below asks the kit for value i.
        if (KitRowCycle(long(r)) != row.cycle || KitRowLine(long(r)) != row.line ||
            size_t(KitRowNumValues(long(r))) != row.cells.size())
            Differ(at, std::to_string(row.cycle) + " at " + std::to_string(row.line),
                   std::to_string(KitRowCycle(long(r))) + " at " + std::to_string(KitRowLine(long(r))));
        for (size_t i = 0; i < row.cells.size(); i++) {
            const StimulusCell &cell = row.cells[i];
            int column, value, release, place;
            KitRowValue(long(r), int(i), &column, &value, &release, &place);
            if (column != cell.column || value != cell.value || bool(release) != cell.release || place != cell.at)
                Differ(at + " cell " + std::to_string(i), std::to_string(cell.value), std::to_string(value));
            int form, high;
            long last;
            KitRowExpectation(long(r), int(i), &form, &high, &last);
            // Form, high and last are fetched for each cell but compared only in expectation
            // columns.
            bool expects = s.columns[size_t(cell.column)].kind == SCK_EXPECT;
            if (expects && (form != int(cell.form) || high != cell.high || last != cell.last))
                Differ(at + " expectation " + std::to_string(i),
                       std::to_string(cell.form) + " " + std::to_string(cell.high) + " " + std::to_string(cell.last),
                       std::to_string(form) + " " + std::to_string(high) + " " + std::to_string(last));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Fixture &f = TheFixture();
    std::string text(reinterpret_cast<const char *>(data), size);
    FILE *file = fopen(f.path.c_str(), "wb");
    // Mode "wb" empties the file first, so a short input leaves no tail of a longer one. Closing
    // it flushes the bytes before the kit opens the same path.
    if (!file || fwrite(text.data(), 1, text.size(), file) != text.size() || fclose(file) != 0) abort();

    Stimulus s;
    LocatedError error;
    // The simulator parses the text from memory and the kit reads the file, but both get the same
    // path, since a report that names the file must match byte for byte.
    bool simRead = ParseStimulus(f.path, text, f.program, &s, &error);
    char *reports = nullptr;
    size_t length = 0;
    int status = KitReadStimulus(f.path.c_str(), &reports, &length);
    std::string kit(reports ? reports : "", length);
    free(reports);
    // Agreement on acceptance comes first: status 0 means the kit read the file to its end.
    if (simRead != (status == 0)) Differ("accepted", simRead ? "yes" : SimReport(s, error), kit);
    if (simRead) {
        SameRows(s);
        return 0;
    }
    // Both refused. The kit must also have stopped with status 2, so any other exit counts as a
    // difference even when the reports match.
    if (status != 2 || kit != SimReport(s, error)) Differ("the report", SimReport(s, error), kit);
    return 0;
}
