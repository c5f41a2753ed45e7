// libFuzzer target: any bytes as a trace, as a stimulus (against a small program of
// every kind of variable) and as a coverage tracefile, and the cells' round trip: cells
// read, written as the trace writer writes them and read again are the same cells. A crash,
// a sanitizer report, an internal error or a round trip that differs is a finding.
#include "sim/coverage.h"
#include "sim/stimulus.h"
#include "tool/project.h"
#include "trace/csv.h"
#include "trace/trace.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <unistd.h>

namespace {

const char Project[] =
    "LADDER PROJECT\n\nBAUD=2400\n\nPROGRAM\n"
    "RUNG\n    CONTACTS Xa 0\n    CONTACTS Rb 1\n    COIL Yc 0 0 0\nEND\n"
    "RUNG\n    READ_ADC Ad\n    MOVE n 5\n    UART_RECV ch\n    COIL Re 0 0 0\nEND\n";

// The program, built once from a file written for it.
const SimProgram &Program() {
    static ToolProject project;
    static SimProgram program;
    static bool built = [] {
        char path[] = "/tmp/runfiles_fuzz_XXXXXX";
        int fd = mkstemp(path);
        if (fd < 0 || write(fd, Project, sizeof Project - 1) != ssize_t(sizeof Project - 1)) abort();
        close(fd);
        FILE *quiet = fopen("/dev/null", "w");
        std::string error;
        bool ok = LoadToolProject(path, project, quiet) && GenerateToolCode(project, quiet) &&
                  BuildSimProgram(*project.c, SimOptions{}, &program, &error);
        fclose(quiet);
        unlink(path);
        return ok;
    }();
    if (!built) abort();
    return program;
}

std::vector<std::vector<std::string>> Cells(const std::string &text, char *separator) {
    std::istringstream in(text);
    CsvSource source = OpenCsv(in, CsvDialect{});
    CsvRecord record;
    LocatedError error;
    std::vector<std::vector<std::string>> records;
    while (ReadRecord(source, &record, &error) == CSV_RECORD) {
        records.emplace_back();
        for (const CsvCell &cell : record.cells) records.back().push_back(cell.text);
    }
    *separator = source.separator;
    return records;
}

void RoundTrip(const std::string &text) {
    char separator;
    std::vector<std::vector<std::string>> records = Cells(text, &separator);
    // A header of one cell with a ';' in it would be read as split at ';', and a first cell
    // that begins with a byte-order mark would lose it: a trace begins with "cycle,".
    if (separator != ',' || records.empty() || records[0].size() < 2) return;
    if (records[0][0].compare(0, 3, "\xEF\xBB\xBF") == 0) return;
    // A CR before a line break inside a quoted cell is read as part of the line end.
    for (const std::vector<std::string> &record : records)
        for (const std::string &cell : record)
            if (cell.find("\r\n") != std::string::npos || (!cell.empty() && cell.back() == '\r')) return;
    TextOut out;
    for (const std::vector<std::string> &record : records) {
        for (size_t i = 0; i < record.size(); i++) {
            if (i) Put(out, ",");
            PutCell(out, record[i]);
        }
        Put(out, "\n");
    }
    FlushText(out);
    char again;
    if (Cells(out.text, &again) != records) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    try {
        Trace trace;
        LocatedError error;
        ParseTrace(text, trace, error);
        Stimulus stimulus;
        ParseStimulus("s.csv", text, Program(), &stimulus, &error);
        RoundTrip(text);
        // The same bytes as a coverage tracefile, as draw --coverage reads it.
        std::istringstream lcov(text);
        LineHits hits;
        ReadLcov(lcov, "s.ld", &hits, &error);
    } catch (const InternalFailure &) {
        abort();
    }
    return 0;
}
