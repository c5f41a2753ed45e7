// The trace of a simulated run (docs/stimulus.md): a header `cycle,NAME,...`, then one row
// per cycle from cycle 0 on, with the cycle number and each signal's value after that cycle.
// `varnel sim --trace` and `varnel step` write it, `varnel draw --trace` reads it; the PC
// kit's program writes the same bytes. Names are cells as csv.h writes them; values are
// decimal integers from -32768 to 32767.
#pragma once

#include "trace/csv.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

// "cycle,A,B,...\n"; a monitor's record has "scan" first instead.
void PutTraceHeader(TextOut &out, const std::vector<std::string> &names, const char *first = "cycle");

// "N,a,b,...\n": the cycle and valueOf(0) ... valueOf(count - 1). A row is at most 12 bytes
// a value, written in place.
template <class ValueOf>
void PutTraceRow(TextOut &out, int32_t cycle, size_t count, ValueOf valueOf) {
    char *p = WriteInt(Room(out, 11), cycle);
    Advance(out, p);
    for (size_t i = 0; i < count; i++) {
        p = Room(out, 13);
        *p++ = ',';
        Advance(out, WriteInt(p, int32_t(valueOf(i))));
    }
    Put(out, "\n");
}

// At most the bytes of the trace of cycles 0 to cycles - 1 whose rows hold `bits` bits and
// `integers` integers, after a header of headerBytes: for a warning before a long run.
int64_t TraceBytesBound(int64_t cycles, int64_t bits, int64_t integers, int64_t headerBytes);

// A trace read row by row. It takes exactly the form the simulator writes (and a ';'
// separator or a byte-order mark, as a spreadsheet program may leave them) and refuses with
// the line and column anything else a hand-edited file might hold.
struct TraceReader {
    std::unique_ptr<std::istream> file;  // when the reader opened it
    CsvSource csv;
    CsvRecord record;
    std::vector<std::string> signals;  // the header's names after `cycle`
    int32_t rowsRead = 0;              // and so the next row's cycle
};

// Reads the header from the stream (or the file at path); false with *error.
bool StartTrace(TraceReader &reader, std::istream &in, LocatedError *error);
bool OpenTrace(TraceReader &reader, const std::string &path, LocatedError *error);
// The next row: its cycle and one value per signal. CSV_END after the last row (an error
// when there was none).
CsvRead NextTraceRow(TraceReader &reader, int32_t *cycle, std::vector<int32_t> *values, LocatedError *error);

// A whole trace in memory.
struct Trace {
    std::vector<std::string> signals;        // the header's names after `cycle`
    std::vector<int32_t> cycles;             // of each row: 0, 1, 2, ...
    std::vector<std::vector<int32_t>> rows;  // each row's values, one per signal
};

// Reads the trace's text; false with the first error.
bool ParseTrace(const std::string &text, Trace &trace, LocatedError &error);
