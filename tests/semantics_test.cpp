// The behaviour tests behind docs/semantics.md: every statement there names one case of
// these tables, and each case compiles its program with varnel_compiler, builds the C file
// with cc and runs it cycle by cycle. Most cases play inputs and check outputs through the
// behaviour runner; the scan's reads and writes are counted by drivers of their own. A last
// test checks that the document and the tables name the same cases.
#include "behaviour.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The two tables here hold small ladder programs with the results they must give, and three tests
// walk over them. An entry of the first table goes to RunsAsExpected, which plays its rows of
// inputs and expected values. An entry of the second goes to RunsWithDriver, which compiles the
// project, links it with a C main() of the entry's own and compares what the program prints. The
// last test gathers the ids of both tables and matches them, in both directions, against the
// markers in the document. An id is therefore a link to the document: adding, renaming or removing
// a case means changing docs/semantics.md as well.
struct SemanticsCase {
    const char *id;  // as docs/semantics.md names it
    // The initialisers give a title, the project text, the bit inputs, the bit outputs, the rows,
    // and then, where needed, the integers to set and the integers to check. A row holds the input
    // bits, the expected output bits, the integers to set and the integers expected, with one
    // character per bit in the order of the names. In ctd-counts-down the first row sets Cd to 3
    // and expects 3; the next leaves its third string empty, so the count goes on from 3 and the
    // edge takes it to 2.
    BehaviourProgram program;
};

// The rows of a case are successive scans of one run, so their order matters: counts, edges and
// latches carry over from row to row. TON 199999 gives 199999 / 50000 = 3 whole cycles, hence on
// in the third row, just like 150000. RTO 100000 gives 2: in rto-on-in-dead-zone the first scan
// counts 1, and the second is on although its zone is dead. In integer-wrap, 300 * 300 = 90000,
// and 90000 - 65536 = 24464. In a coil line the first flag negates the coil and the second makes
// it a set coil.
const SemanticsCase Cases[] = {
    // The scan.
    {"earlier-rung-sees-later-coil-next-scan",
     {"a coil of rung 2 reaches a contact of rung 1 in the next scan",
      "PROGRAM\nRUNG\n    CONTACTS Rb 0\n    COIL Yearly 0 0 0\nEND\n"
      "RUNG\n    CONTACTS Xa 0\n    COIL Rb 0 0 0\nEND\n",
      {"Xa"}, {"Yearly"}, {{"1", "0"}, {"1", "1"}, {"0", "1"}, {"0", "0"}}}},
    {"later-rung-sees-earlier-coil-same-scan",
     {"a coil of rung 1 reaches a contact of rung 2 in the same scan",
      "PROGRAM\nRUNG\n    CONTACTS Xa 0\n    COIL Ra 0 0 0\nEND\n"
      "RUNG\n    CONTACTS Ra 0\n    COIL Ylate 0 0 0\nEND\n",
      {"Xa"}, {"Ylate"}, {{"1", "1"}, {"0", "0"}}}},
    {"everything-starts-at-zero",
     {"bits and integers are 0 before the first scan",
      "PROGRAM\nRUNG\n    CONTACTS Rnever 1\n    COIL Yoff 0 0 0\n    MOVE copy count\nEND\n",
      {}, {"Yoff"}, {{"", "1", "", "0"}}, {}, {"copy"}}},
    {"coil-passes-power-on",
     {"elements after a coil get the coil's input",
      "PROGRAM\nRUNG\n    CONTACTS Xa 0\n    COIL Y1 0 0 0\n    COIL Y2 1 0 0\n    COIL Y3 0 0 0\nEND\n",
      {"Xa"}, {"Y1", "Y2", "Y3"}, {{"1", "101"}, {"0", "010"}}}},
    {"parallel-is-or",
     {"a parallel block passes power when a branch does; an empty one never",
      "PROGRAM\nRUNG\n    PARALLEL\n        CONTACTS Xa 0\n        CONTACTS Xb 0\n    END\n"
      "    COIL Yor 0 0 0\nEND\nRUNG\n    PARALLEL\n    END\n    COIL Yempty 1 0 0\nEND\n",
      {"Xa", "Xb"}, {"Yor", "Yempty"}, {{"00", "01"}, {"10", "11"}, {"01", "11"}, {"11", "11"}}}},

    // Timers: n = delay / 50000 whole cycles.
    {"ton-on-in-nth-scan",
     {"TON 150000: on in the 3rd scan with the input on, off at once when it drops",
      "PROGRAM\nRUNG\n    CONTACTS Xa 0\n    TON Ton 150000\n    COIL Ya 0 0 0\nEND\n",
      {"Xa"}, {"Ya"},
      {{"1", "0"}, {"1", "0"}, {"1", "1"}, {"1", "1"}, {"0", "0"}, {"1", "0"}, {"1", "0"}, {"1", "1"}}}},
    {"cycle-line-ignored",
     {"CYCLE=10000 does not change a timer's count",
      "CYCLE=10000\nPROGRAM\nRUNG\n    CONTACTS Xa 0\n    TON Ton 150000\n    COIL Ya 0 0 0\nEND\n",
      {"Xa"}, {"Ya"}, {{"1", "0"}, {"1", "0"}, {"1", "1"}}}},
    {"ton-delay-rounded-down",
     {"TON 199999 counts like TON 150000",
      "PROGRAM\nRUNG\n    CONTACTS Xa 0\n    TON Ton 199999\n    COIL Ya 0 0 0\nEND\n",
      {"Xa"}, {"Ya"}, {{"1", "0"}, {"1", "0"}, {"1", "1"}}}},
    {"tof-holds-n-minus-1-scans",
     {"TOF 150000: on with the input, then 2 more scans, off in the 3rd scan with the input off",
      "PROGRAM\nRUNG\n    CONTACTS Xa 0\n    TOF Toff 150000\n    COIL Ya 0 0 0\nEND\n",
      {"Xa"}, {"Ya"}, {{"1", "1"}, {"0", "1"}, {"0", "1"}, {"0", "0"}, {"0", "0"}, {"1", "1"}, {"0", "1"}}}},
    {"tof-off-at-start-up",
     {"a TOF whose input is off from start-up stays off",
      "PROGRAM\nRUNG\n    CONTACTS Xa 0\n    TOF Toff 150000\n    COIL Ya 0 0 0\nEND\n",
      {"Xa"}, {"Ya"}, {{"0", "0"}, {"0", "0"}, {"0", "0"}}}},
    {"rto-keeps-count",
     {"RTO 150000: counts scans with the input on, keeps them while it is off, then stays on",
      "PROGRAM\nRUNG\n    CONTACTS Xa 0\n    RTO Tr 150000\n    COIL Ya 0 0 0\nEND\n"
      "RUNG\n    CONTACTS Xr 0\n    RES Tr\nEND\n",
      {"Xa", "Xr"}, {"Ya"},
      {{"10", "0", "", "1"}, {"00", "0", "", "1"}, {"10", "0", "", "2"}, {"00", "1", "", "2"},
       {"10", "1", "", "2"}, {"01", "1", "", "0"}, {"00", "0", "", "0"}, {"10", "0", "", "1"}},
      {}, {"Tr"}}},
    {"rto-on-in-dead-zone",
     {"a finished RTO passes power inside a dead master-control zone",
      "PROGRAM\nRUNG\n    CONTACTS Xzone 0\n    MASTER_RELAY\nEND\n"
      "RUNG\n    CONTACTS Xa 0\n    RTO Tr 100000\n    COIL Ya 0 0 0\nEND\n"
      "RUNG\n    MASTER_RELAY\nEND\n",
      {"Xzone", "Xa"}, {"Ya"}, {{"11", "0"}, {"01", "1"}, {"00", "1"}}}},
    {"rto-no-count-in-dead-zone",
     {"an RTO in a dead zone does not count",
      "PROGRAM\nRUNG\n    CONTACTS Xzone 0\n    MASTER_RELAY\nEND\n"
      "RUNG\n    CONTACTS Xa 0\n    RTO Tr 100000\n    COIL Ya 0 0 0\nEND\n"
      "RUNG\n    MASTER_RELAY\nEND\n",
      {"Xzone", "Xa"}, {"Ya"}, {{"01", "0", "", "0"}, {"01", "0", "", "0"}, {"11", "0", "", "1"}},
      {}, {"Tr"}}},

    // Counters.
    {"ctu-counts-past-preset",
     {"CTU 2 counts every rising edge, past its limit; on while the count is at least 2",
      "PROGRAM\nRUNG\n    CONTACTS Xa 0\n    CTU Cn 2\n    COIL Ya 0 0 0\nEND\n",
      {"Xa"}, {"Ya"},
      {{"0", "0", "", "0"}, {"1", "0", "", "1"}, {"1", "0", "", "1"}, {"0", "0", "", "1"},
       {"1", "1", "", "2"}, {"0", "1", "", "2"}, {"1", "1", "", "3"}},
      {}, {"Cn"}}},
    {"counter-first-scan-edge",
     {"an input on in the first scan is a rising edge",
      "PROGRAM\nRUNG\n    CONTACTS Xa 0\n    CTU Cn 5\nEND\n",
      {"Xa"}, {}, {{"1", "", "", "1"}, {"1", "", "", "1"}}, {}, {"Cn"}}},
    {"ctd-counts-down",
     {"CTD steps the count down and is on while it is at least its limit",
      "PROGRAM\nRUNG\n    CONTACTS Xa 0\n    CTD Cd 2\n    COIL Ya 0 0 0\nEND\n",
      {"Xa"}, {"Ya"},
      {{"0", "1", "3", "3"}, {"1", "1", "", "2"}, {"0", "1", "", "2"}, {"1", "0", "", "1"}},
      {"Cd"}, {"Cd"}}},
    {"ctc-wraps",
     {"CTC 2 counts 1, 2, 0, 1 and passes its input on",
      "PROGRAM\nRUNG\n    CONTACTS Xa 0\n    CTC Cc 2\n    COIL Ya 0 0 0\nEND\n",
      {"Xa"}, {"Ya"},
      {{"1", "1", "", "1"}, {"0", "0", "", "1"}, {"1", "1", "", "2"}, {"0", "0", "", "2"},
       {"1", "1", "", "0"}, {"0", "0", "", "0"}, {"1", "1", "", "1"}},
      {}, {"Cc"}}},
    {"count-wraps-at-32767",
     {"a count of 32767 steps up to -32768",
      "PROGRAM\nRUNG\n    CONTACTS Xa 0\n    CTU Cn 5\nEND\n",
      {"Xa"}, {}, {{"0", "", "32767", "32767"}, {"1", "", "", "-32768"}}, {"Cn"}, {"Cn"}}},
    {"res-clears-count",
     {"RES sets the count to 0 while powered",
      "PROGRAM\nRUNG\n    CONTACTS Xa 0\n    CTU Cn 5\nEND\nRUNG\n    CONTACTS Xr 0\n    RES Cn\nEND\n",
      {"Xa", "Xr"}, {}, {{"10", "", "", "1"}, {"01", "", "", "0"}, {"00", "", "", "0"}, {"10", "", "", "1"}},
      {}, {"Cn"}}},

    // The master relay.
    {"master-relay-zone",
     {"in a dead zone normal coils go off, set coils hold and timers see their input off",
      "PROGRAM\nRUNG\n    CONTACTS Xzone 0\n    MASTER_RELAY\nEND\n"
      "RUNG\n    CONTACTS Xa 0\n    COIL Ynormal 0 0 0\nEND\n"
      "RUNG\n    CONTACTS Xa 0\n    COIL Ylatch 0 1 0\nEND\n"
      "RUNG\n    CONTACTS Xa 0\n    TON Ton 100000\n    COIL Ytimer 0 0 0\nEND\n"
      "RUNG\n    MASTER_RELAY\nEND\n"
      "RUNG\n    CONTACTS Xa 0\n    COIL Yafter 0 0 0\nEND\n",
      {"Xzone", "Xa"}, {"Ynormal", "Ylatch", "Ytimer", "Yafter"},
      {{"11", "1101"}, {"11", "1111"}, {"01", "0101"}, {"11", "1101"}, {"11", "1111"}}}},
    {"master-relay-reopens-each-scan",
     {"the zone is open again at the start of every scan",
      "PROGRAM\nRUNG\n    CONTACTS Xa 0\n    COIL Yfirst 0 0 0\nEND\n"
      "RUNG\n    CONTACTS Xzone 0\n    MASTER_RELAY\nEND\n"
      "RUNG\n    MASTER_RELAY\nEND\n",
      {"Xzone", "Xa"}, {"Yfirst"}, {{"01", "1"}, {"01", "1"}}}},

    // One-shots.
    {"osr-one-scan",
     {"OSR is on for the one scan of a rising edge; OSF for the scan of a falling edge",
      "PROGRAM\nRUNG\n    CONTACTS Xa 0\n    OSR\n    COIL Yrise 0 0 0\nEND\n"
      "RUNG\n    CONTACTS Xa 0\n    OSF\n    COIL Yfall 0 0 0\nEND\n",
      {"Xa"}, {"Yrise", "Yfall"}, {{"0", "00"}, {"1", "10"}, {"1", "00"}, {"0", "01"}, {"0", "00"}}}},
    {"osr-first-scan",
     {"an OSR whose input is on in the first scan fires in that scan",
      "PROGRAM\nRUNG\n    CONTACTS Xa 0\n    OSR\n    COIL Yrise 0 0 0\nEND\n",
      {"Xa"}, {"Yrise"}, {{"1", "1"}, {"1", "0"}}}},

    // Integers.
    {"integer-wrap",
     {"16-bit results wrap round",
      "PROGRAM\nRUNG\n    ADD s 32767 1\n    MUL m 300 300\n    SUB d -32768 1\nEND\n",
      {}, {}, {{"", "", "", "-32768 24464 32767"}}, {}, {"s", "m", "d"}}},
    {"division-truncates",
     {"division truncates towards zero",
      "PROGRAM\nRUNG\n    DIV a -7 2\n    DIV b 7 -2\n    DIV c 7 2\nEND\n",
      {}, {}, {{"", "", "", "-3 -3 3"}}, {}, {"a", "b", "c"}}},
    {"character-constant",
     {"'A' is 65",
      "PROGRAM\nRUNG\n    MOVE k 'A'\nEND\n", {}, {}, {{"", "", "", "65"}}, {}, {"k"}}},
    {"arithmetic-every-scan",
     {"ADD runs in every scan while powered",
      "PROGRAM\nRUNG\n    CONTACTS Xa 0\n    ADD n n 1\nEND\n",
      {"Xa"}, {}, {{"1", "", "", "1"}, {"1", "", "", "2"}, {"0", "", "", "2"}, {"1", "", "", "3"}},
      {}, {"n"}}},
};

// ---------------------------------------------------------------------------------------
// Drivers of their own: what the scan reads and writes.

struct DriverCase {
    // Shares one set of names with the ids of SemanticsCase, since the document test puts both
    // into a single set.
    const char *id;
    // Written to p.ld as it stands, so it has to be a complete project with its own PROGRAM line
    // and END lines.
    const char *project;
    // It supplies the functions for the X and Y names of its project, such as Read_U_b_Xa and
    // Write_U_b_Y1, and calls PlcCycle once for each scan it wants. It is built with the same
    // strict flags as the generated file, so a warning in the driver fails the case too.
    const char *driver;    // C source of main() and the I/O functions
    // Compared exactly, including the final newline.
    const char *expected;  // what the program prints
};

// In input-read-each-time the input function returns 1 on its first call and 0 on its second, so
// Y1 ends at 1 and Y2 at 0 after 2 reads; a scan that read Xa once would print something else. In
// output-written-each-time both coils write Ya, first 1 and then 0, and the write function prints
// each value, hence 10. In c-names, Rlatch is a bit and an integer at once, and TON 100000 stops
// counting at 100000 / 50000 - 1 = 1. The driver of division-unchecked runs no scan: it searches
// the text of ladder.c for the plain division.
const DriverCase Drivers[] = {
    {"input-read-each-time",
     "PROGRAM\nRUNG\n    CONTACTS Xa 0\n    COIL Y1 0 0 0\nEND\n"
     "RUNG\n    CONTACTS Xa 0\n    COIL Y2 0 0 0\nEND\n",
     "#include <stdio.h>\n#include \"ladder.h\"\nvoid PlcCycle(void);\n"
     "static int reads; static BOOL y1, y2;\n"
     "BOOL Read_U_b_Xa(void) { reads++; return reads % 2; }\n"
     "BOOL Read_U_b_Y1(void) { return y1; } void Write_U_b_Y1(BOOL v) { y1 = v; }\n"
     "BOOL Read_U_b_Y2(void) { return y2; } void Write_U_b_Y2(BOOL v) { y2 = v; }\n"
     "int main(void) { PlcCycle(); printf(\"%d %d %d\\n\", reads, y1, y2); return 0; }\n",
     "2 1 0\n"},
    {"output-written-each-time",
     "PROGRAM\nRUNG\n    CONTACTS Xa 0\n    COIL Ya 0 0 0\nEND\n"
     "RUNG\n    CONTACTS Xa 1\n    COIL Ya 0 0 0\nEND\n",
     "#include <stdio.h>\n#include \"ladder.h\"\nvoid PlcCycle(void);\n"
     "static BOOL ya;\nBOOL Read_U_b_Xa(void) { return 1; }\n"
     "BOOL Read_U_b_Ya(void) { return ya; }\n"
     "void Write_U_b_Ya(BOOL v) { ya = v; printf(\"%d\", v); }\n"
     "int main(void) { PlcCycle(); printf(\"\\n\"); return 0; }\n",
     "10\n"},
    {"c-names",
     "PROGRAM\nRUNG\n    CONTACTS Xa 0\n    COIL Rlatch 0 0 0\n    MOVE Rlatch 7\n    TON Tdelay 100000\n"
     "    ADD n n 5\nEND\n",
     "#include <stdio.h>\n#include \"ladder.h\"\nvoid PlcCycle(void);\n"
     "extern BOOL U_b_Rlatch; extern SWORD U_i_Rlatch; extern SWORD U_i_Tdelay;\n"
     "extern BOOL I_b_mcr; extern SWORD I_i_scratch2;\n"
     "BOOL Read_U_b_Xa(void) { return 1; }\n"
     "int main(void) { PlcCycle(); PlcCycle(); printf(\"%d %d %d %d %d\\n\", U_b_Rlatch, U_i_Rlatch, "
     "U_i_Tdelay, I_b_mcr, I_i_scratch2); return 0; }\n",
     "1 7 1 1 5\n"},
    {"division-unchecked",
     "PROGRAM\nRUNG\n    DIV q a b\nEND\n",
     "#include <stdio.h>\n#include <string.h>\n#include \"ladder.h\"\n"
     "int main(void) { FILE *f = fopen(\"ladder.c\", \"r\"); char line[256]; int found = 0;\n"
     "  while (fgets(line, sizeof line, f)) found |= strstr(line, \"U_i_q = U_i_a / U_i_b;\") != 0;\n"
     "  printf(\"%d\\n\", found); return 0; }\n",
     "1\n"},
};

// The file names are relative, so the command must run inside the case's folder, and they must
// match the names RunsWithDriver writes. The && runs plc only after a successful build, so one
// exit status covers both steps. -Werror turns a warning in the generated C into a failure, apart
// from the two kinds switched off here. The c-names driver reaches generated variables through
// extern declarations, so this build has to leave them visible to the linker. The single quotes
// keep an include path with spaces in one piece.
const char CcLine[] =
    "cc -std=c99 -pedantic -Wall -Wextra -Werror -Wno-type-limits -Wno-tautological-compare"
    " -DEXTERN_EVERYTHING -I '" VARNEL_TESTS_DIR "/behaviour' ladder.c driver.c -o plc && ./plc";

::testing::AssertionResult RunsWithDriver(const DriverCase &k) {
    // Each case gets a folder of its own, because all cases use the same file names.
    const std::string dir = MakeTempDir();
    WriteFile(dir + "/p.ld", k.project);
    WriteFile(dir + "/driver.c", k.driver);
    // The first name is the input and the second the C file to write, which both CcLine and the
    // division-unchecked driver expect to be called ladder.c.
    RunResult compiled = RunCompiler(dir, {"p.ld", "ladder.c"});
    std::string out;
    // The shell step is skipped when there is no C file to build. The -1 is only a filler, as the
    // check of compiled.status below returns first.
    int status = compiled.status == 0 ? RunShell(dir, CcLine, &out) : -1;
    // Cleaning up comes before the checks, so a failing case leaves through its early return with
    // its files already removed. After a failed step some of these files do not exist; unlink then
    // just returns an error, which is ignored.
    for (const char *f : {"p.ld", "driver.c", "ladder.c", "plc"}) unlink((dir + "/" + f).c_str());
    // rmdir removes only an empty folder, so a new file written by a case or its build must be
    // added to the list above, or the folder stays behind.
    rmdir(dir.c_str());
    // The checks follow the order of the steps, so the message names the first one that failed.
    if (compiled.status != 0) return ::testing::AssertionFailure() << "not compiled: " << compiled.output;
    // A non-zero return from the driver's main() also ends up here, even if the output was right,
    // which is why each driver ends with return 0.
    if (status != 0) return ::testing::AssertionFailure() << "build or run failed: " << out;
    if (out != k.expected) return ::testing::AssertionFailure() << "printed " << out;
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(Semantics, Programs) {
    for (const SemanticsCase &k : Cases) {
        // The failure message is built away from the table, so the trace adds the id that tells
        // which case it belongs to.
        SCOPED_TRACE(k.id);
        // EXPECT, unlike ASSERT, lets the loop go on, so one run reports every failing case.
        EXPECT_TRUE(RunsAsExpected(k.program));
    }
}

TEST(Semantics, Drivers) {
    for (const DriverCase &k : Drivers) {
        SCOPED_TRACE(k.id);
        EXPECT_TRUE(RunsWithDriver(k));
    }
}

// Every "[test: id]" of docs/semantics.md names a case, and every case is named there.
TEST(Semantics, TheDocumentNamesTheCases) {
    // Holding std::string rather than const char * makes lookups compare the text, not the
    // pointers.
    std::set<std::string> ids;
    for (const SemanticsCase &k : Cases) ids.insert(k.id);
    for (const DriverCase &k : Drivers) ids.insert(k.id);
    // The document is found relative to the tests folder, so the test does not depend on the
    // directory it is started from.
    std::string doc = ReadFile(std::string(VARNEL_TESTS_DIR) + "/../docs/semantics.md");
    std::set<std::string> named;
    // Searching again from at + 1 is enough to move on, because the marker cannot begin again
    // inside itself.
    for (size_t at = doc.find("[test: "); at != std::string::npos; at = doc.find("[test: ", at + 1)) {
        size_t end = doc.find(']', at);
        // 7 is the length of the marker "[test: " with its space; the list then ends just before
        // the bracket.
        std::string list = doc.substr(at + 7, end - at - 7);
        // One marker may name several cases. The <= matters for an empty list: the body still runs
        // once with an empty id, which is reported as unknown, where < would let the marker pass
        // unnoticed. A list ending in a comma and a space is caught the same way.
        for (size_t s = 0; s <= list.size();) {
            size_t comma = list.find(", ", s);
            // The last id has no comma after it, so it takes the rest of the list.
            std::string id = list.substr(s, comma == std::string::npos ? std::string::npos : comma - s);
            EXPECT_TRUE(ids.count(id)) << "the document names an unknown case: " << id;
            // An unknown id is stored as well, which does no harm because the final loop goes
            // through the tables' ids only.
            named.insert(id);
            if (comma == std::string::npos) break;
            // Skips the comma and its space. In "osr-one-scan, osr-first-scan" the comma is at 12,
            // so the next id starts at 14. Ids joined by a comma without a space are read as one
            // id and reported as unknown.
            s = comma + 2;
        }
    }
    // The other direction: a case that no marker mentions fails here, after the whole document has
    // been read.
    for (const std::string &id : ids) EXPECT_TRUE(named.count(id)) << "not in the document: " << id;
}
