// libFuzzer target: any bytes as a project file; when the reader accepts it, the writer must
// either write it, or refuse it only for text the reader did not keep (a line read in pieces,
// text passed over) or for a table grown past the line limit. A written file must read, be
// written again byte for byte, keep every line within the reader's limit, and mean what the
// input meant: the same header values, pins, I/O list, and C file or compile reports. Any
// other outcome aborts, and libFuzzer reports the input.
#include "compilation/compilation.h"
#include "compile/compile.h"
#include "fileio/loadsave.h"
#include "fileio/writer.h"
#include "iolist/iolist.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool Read(Compilation &c, const std::string &text) {
    LoadResult result = LoadProjectFromText(c, text);
    if (result == LOAD_NOT_OPENED) abort();
    return result == LOAD_OK;
}

std::string Entry(const IoEntry &e) {
    return std::string(e.name) + " " + std::to_string(e.type) + " " + std::to_string(e.pin) + "\n";
}

// What the program means, for the stages the core holds.
std::string Meaning(const std::string &text) {
    Compilation c;
    SetReportFile(c.diag, "out.c");
    if (!Read(c, text)) return "refused";
    const LadderProgram &p = c.prog;
    std::string m = std::string(p.mcu ? p.mcu->name : "-") + " " + std::to_string(p.cycleTime) + " " +
                    std::to_string(p.mcuClock) + " " + std::to_string(p.baudRate) + " " + c.diag.reportFile + "\n";
    for (int32_t i = 0; i < c.ioSeenPreviously.count; i++) m += Entry(c.ioSeenPreviously.entries[i]);
    if (GenerateIoList(IoListOf(c), -1) != IO_LIST_REFUSED) {
        for (int32_t i = 0; i < p.io.count; i++) m += Entry(p.io.entries[i]);
        TextOut out;
        if (CompileProgramToText(c, out)) m += out.text;
    }
    for (const Report &r : c.diag.reports) m += r.message + "\n";
    return m;
}

bool Allowed(const Compilation &c, const std::vector<WriteFault> &faults) {
    for (const WriteFault &f : faults)
        if (f.kind == WF_NO_ROOM) return true;
    return !c.readText.longLines.empty() || !c.readText.lostText.empty();
}

bool WithinLimit(const std::string &text, bool crlf) {
    size_t start = 0;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '\n') continue;
        if (int32_t(i - start - (crlf ? 1 : 0)) > LongestLine(crlf)) return false;
        start = i + 1;
    }
    return true;
}

void RoundTrip(const std::string &input) {
    Compilation c;
    if (!Read(c, input)) return;
    std::string once, twice;
    std::vector<WriteFault> faults;
    if (!FormatCompilation(c, &once, &faults)) {
        if (!Allowed(c, faults)) abort();
        return;
    }
    if (!Read(c, once) || !WithinLimit(once, c.readText.crlf)) abort();
    if (!FormatCompilation(c, &twice, &faults) || twice != once) abort();
    if (Meaning(input) != Meaning(once)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    try {
        RoundTrip(std::string(reinterpret_cast<const char *>(data), size));
    } catch (const InternalFailure &) {
        abort();
    }
    return 0;
}
