// The shared parts of the sim, test and step subcommands.
#include "sim/cli.h"
#include "base/shown.h"
#include "base/tempfile.h"

#include "tool/commands.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

// Runs load, code generation and simulator build in that order, each only if the one before
// succeeded. Any failure gives TOOL_BAD_INPUT, but only the build's error is printed here, without
// a source place.
int LoadSimProject(const std::string &path, const SimOptions &options, SimProject *p) {
    if (!LoadToolProject(path, p->project) || !GenerateToolCode(p->project)) return TOOL_BAD_INPUT;
    std::string error;
    if (!BuildSimProgram(*p->project.c, options, &p->program, &error)) {
        PrintDiagnostic(stderr, p->project, RK_ERROR, {}, error);
        return TOOL_BAD_INPUT;
    }
    return TOOL_OK;
}

// A regular file is read twice: a first pass through every row finds errors before the run starts
// and the last cycle overall and per test, then the file is opened afresh for the caller. Anything
// else, such as a pipe, can be read only once, so it skips the first pass: *lastCycle stays -1,
// *tests is left untouched, and a bad row shows up only as the caller reads it.
bool OpenRunStimulus(const std::string &path, const SimProgram &program, Stimulus *s, int32_t *lastCycle,
                     LocatedError *error, StimulusScan *tests) {
    *lastCycle = -1;
    std::vector<int32_t> lastByTest;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        Stimulus scan;
        bool ok = OpenStimulus(path, program, &scan, error);
        for (StimulusRow row; ok;) {
            CsvRead read = NextStimulusRow(scan, &row, error);
            // The end of the input leaves ok true; any other result that is not a record is an
            // error and makes ok false.
            if (read == CSV_END) break;
            ok = read == CSV_RECORD;
            if (!ok) break;
            // The list of tests can grow while rows are read, so the vector is stretched before
            // row.test indexes it. New entries start at -1, below any cycle from 0 up.
            lastByTest.resize(scan.tests.size(), -1);
            lastByTest[size_t(row.test)] = std::max(lastByTest[size_t(row.test)], RowLastCycle(row));
            *lastCycle = std::max(*lastCycle, RowLastCycle(row));
        }
        if (!ok) {
            PrintStimulusError(scan, *error);
            return false;
        }
        // Keeps both lists the same length even when no row was read, so a test without rows shows
        // -1.
        lastByTest.resize(scan.tests.size(), -1);
        if (tests) *tests = {scan.tests, lastByTest};
    }
    if (OpenStimulus(path, program, s, error)) return true;
    PrintStimulusError(*s, *error);
    return false;
}

// As PrintDiagnostic prints, with the caret's "~" running to the end of the cell.
static void PrintStimulusReport(const Stimulus &stimulus, const LocatedError &error, const std::string *line,
                                FILE *f) {
    // Builds "path:line:column:", leaving out what is unknown. A column is shown only together
    // with a line, as in "in.csv:3:5: error: ...".
    std::string where = stimulus.path + ":";
    if (error.place.line > 0) where += std::to_string(error.place.line) + ":";
    if (error.place.line > 0 && error.place.column > 0) where += std::to_string(error.place.column) + ":";
    fprintf(f, "%s error: %s\n", ShownText(where).c_str(), ShownText(error.message).c_str());
    if (!line) return;
    // The array has no terminating NUL, so its length of 3 is passed explicitly below.
    const char wordEnds[] = {stimulus.csv.separator, ' ', '\t'};
    PrintSourceLine(f, error.place.line, *line, error.place.column, std::string_view(wordEnds, 3));
}

void PrintStimulusError(const Stimulus &stimulus, const LocatedError &error, FILE *f) {
    const std::string *line = error.place.line > 0 ? StimulusLine(stimulus, error.place.line) : nullptr;
    PrintStimulusReport(stimulus, error, line, f);
}

// For a caller that has the text of the line at hand: it is printed as given instead of being
// looked up in the stimulus. An error without a line number still prints no source line.
void PrintStimulusErrorUnder(const Stimulus &stimulus, const LocatedError &error, const std::string &line, FILE *f) {
    PrintStimulusReport(stimulus, error, error.place.line > 0 ? &line : nullptr, f);
}

void PrintFault(const SimProject &p, const SimFault &fault) {
    PrintDiagnostic(stderr, p.project, RK_ERROR, fault.place, fault.message);
}

static bool ReadBytes(const std::string &path, std::vector<uint8_t> *bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Only ENOENT counts as missing. A file that is there but cannot be opened counts as existing, so
// OpenPeripherals reports it instead of starting as if there were no image. errno is consulted
// only when fopen failed.
static bool Exists(const std::string &path) {
    FILE *f = fopen(path.c_str(), "rb");
    if (f) fclose(f);
    return f != nullptr || errno != ENOENT;
}

bool OpenPeripherals(SimMachine &m, const PeripheralFiles &files) {
    std::vector<uint8_t> bytes;
    if (!files.uartIn.empty()) {
        m.uartSource = fopen(files.uartIn.c_str(), "rb");
        if (!m.uartSource) {
            fprintf(stderr, "%s: error: cannot read the UART input file\n", files.uartIn.c_str());
            return false;
        }
    }
    if (!files.eeprom.empty() && Exists(files.eeprom)) {
        if (!ReadBytes(files.eeprom, &bytes)) {
            fprintf(stderr, "%s: error: cannot read the EEPROM image\n", files.eeprom.c_str());
            return false;
        }
        // A short image is filled up with 0xFF: 2 bytes read for a memory of 4 leave bytes 2 and 3
        // at 0xFF. A longer image is not cut, so the machine's memory takes on its length.
        if (bytes.size() < m.eeprom.size()) bytes.resize(m.eeprom.size(), 0xFF);
        m.eeprom = bytes;
    }
    return true;
}

// Read errors on the UART input are reported here, at the end of the run. ferror must be asked
// before fclose, and clearing the pointer makes a second call harmless.
bool ClosePeripherals(SimMachine &m, const PeripheralFiles &files) {
    if (!m.uartSource) return true;
    bool ok = !ferror(m.uartSource);
    fclose(m.uartSource);
    m.uartSource = nullptr;
    if (!ok) fprintf(stderr, "%s: error: cannot read the UART input file\n", files.uartIn.c_str());
    return ok;
}

// The image replaces the one read at the start as a whole, so an interrupted run leaves the
// old image or the new one. Only where the folder refuses a new file for lack of permission
// is the image written in place, as the compiler writes its C file.
bool SaveEeprom(const SimMachine &m, const PeripheralFiles &files) {
    if (files.eeprom.empty()) return true;
    std::string_view image(reinterpret_cast<const char *>(m.eeprom.data()), m.eeprom.size());
    bool ok = ReplaceFileWhole(files.eeprom, image);
    // errno must still be the one ReplaceFileWhole left, so no other call may come between the
    // two.
    if (!ok && RefusedForPermission(errno)) {
        FILE *f = fopen(files.eeprom.c_str(), "wb");
        // An empty image (a program without PERSIST) is an empty file: fwrite is not handed
        // a null buffer.
        ok = f && (image.empty() || fwrite(image.data(), 1, image.size(), f) == image.size());
        // fclose writes out what is still buffered, so a full disk may show only here. The file is
        // closed even after a short write.
        if (f && fclose(f) != 0) ok = false;
    }
    if (!ok) fprintf(stderr, "%s: error: cannot write the EEPROM image\n", files.eeprom.c_str());
    return ok;
}

bool OpenTranscript(UartTranscript &t, const PeripheralFiles &files, bool traceOnStdout) {
    t.asComments = traceOnStdout;
    // Without a path no file is opened, and DrainUart prints to standard output instead.
    if (files.uartOut.empty()) return true;
    if (OpenStreamed(files.uartOut, &t.file) == SO_OPENED) return true;
    fprintf(stderr, "%s: error: cannot write the UART transcript\n", files.uartOut.c_str());
    return false;
}

// Byte 65 in cycle 7 gives "uart: cycle 7: 65 'A'"; byte 10 is not printable ASCII and gives the
// number alone.
std::string UartLine(const SimUartByte &b) {
    std::string line = "uart: cycle " + std::to_string(b.cycle) + ": " + std::to_string(b.byte);
    if (b.byte >= ' ' && b.byte <= '~') line += std::string(" '") + char(b.byte) + "'";
    return line;
}

// The file gets the raw bytes, standard output a readable line for each, prefixed with "# " when
// it also carries the trace. Emptying the list keeps a byte from being written again at the next
// call.
void DrainUart(SimMachine &m, UartTranscript &t) {
    for (const SimUartByte &b : m.uartSent) {
        if (t.file.f) fputc(b.byte, t.file.f);
        else printf("%s%s\n", t.asComments ? "# " : "", UartLine(b).c_str());
    }
    m.uartSent.clear();
}

bool CloseTranscript(UartTranscript &t) {
    if (!t.file.f) return true;
    // The flush comes first so that ferror also covers the bytes still buffered.
    bool ok = CloseStreamed(t.file, fflush(t.file.f) == 0 && !ferror(t.file.f));
    if (!ok) fprintf(stderr, "error: cannot write the UART transcript\n");
    return ok;
}

std::string ValueText(int32_t value) { return std::to_string(value); }

// The EEPROM image is listed here and among the outputs, as a run both reads and rewrites it.
// Paths of options not given are listed too, as empty strings.
std::vector<NamedFile> PeripheralInputs(const PeripheralFiles &files) {
    return {{"the --uart-in file", files.uartIn}, {"the --eeprom image", files.eeprom}};
}

std::vector<NamedFile> PeripheralOutputs(const PeripheralFiles &files) {
    return {{"--uart-out", files.uartOut}, {"the --eeprom image", files.eeprom}};
}

// The options are bound to the fields by reference and filled in during parsing, so files must
// outlive the parse.
void AddPeripheralOptions(CLI::App *cmd, PeripheralFiles &files) {
    cmd->add_option("--uart-in", files.uartIn, "Bytes for the UART receiver, one per cycle as it reads them");
    cmd->add_option("--uart-out", files.uartOut,
                    "Write the bytes the UART sends to this file (default: a line per byte on standard output)");
    cmd->add_option("--eeprom", files.eeprom,
                    "EEPROM image: read at the start (all 0xFF when missing), written at the end");
}

