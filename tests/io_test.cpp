// Tests of varnel io, through the real binary: on every golden program whose I/O list the
// compiler builds, the list printed (CSV and JSON) equals the compiler's own list, built here
// by the core's GenerateIoList; a small program with the list written out by hand from the
// list's rules (by type, then entries with a pin, then by name) with ports and bits of its
// MICRO=; the cross-reference; and files the list cannot be built for.
#include "compilation/compilation.h"
#include "fileio/loadsave.h"
#include "iolist/iolist.h"
#include "testutil.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <dirent.h>
#include <string>
#include <vector>

namespace {

const char *const TypeNames[] = {"?",      "input", "output", "adc", "uart_tx", "uart_rx", "pwm",
                                 "relay", "ton",   "tof",    "rto", "counter", "general"};

// "name,type,pin" of each entry of the compiler's list, in its order.
std::vector<std::string> CompilersList(const std::string &path) {
    Compilation c;
    std::vector<std::string> rows;
    if (LoadProjectFromFile(c, path.c_str()) != LOAD_OK || GenerateIoList(IoListOf(c), -1) == IO_LIST_REFUSED)
        return rows;
    for (int i = 0; i < c.prog.io.count; i++) {
        const IoEntry &e = c.prog.io.entries[i];
        rows.push_back(std::string(e.name) + "," + TypeNames[e.type] + "," +
                       (e.pin ? std::to_string(e.pin) : ""));
    }
    return rows;
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// The first three fields of each CSV row after the header.
std::vector<std::string> NameTypePin(const std::string &csv) {
    std::vector<std::string> rows;
    std::vector<std::string> lines = Lines(csv);
    for (size_t i = 1; i < lines.size(); i++) {
        const std::string &l = lines[i];
        size_t third = l.find(',', l.find(',', l.find(',') + 1) + 1);
        rows.push_back(l.substr(0, third));
    }
    return rows;
}

std::vector<std::string> GoldenWithLists() {
    std::vector<std::string> folders;
    const std::string root = std::string(VARNEL_TESTS_DIR) + "/golden";
    DIR *d = opendir(root.c_str());
    if (!d) return folders;
    for (dirent *e; (e = readdir(d));) {
        std::string folder = root + "/" + e->d_name;
        if (e->d_name[0] == '.' || !FileExists(folder + "/input.ld")) continue;
        if (ReadFile(folder + "/expected.stdout").find("Generating IO List...DONE!") == std::string::npos) continue;
        folders.push_back(folder);
    }
    closedir(d);
    return folders;
}

class IoTest : public testing::Test {
protected:
    void TearDown() override {
        unlink((dir + "/p.ld").c_str());
        rmdir(dir.c_str());
    }
    ToolRun Io(const std::string &file, std::vector<std::string> args) {
        WriteFile(dir + "/p.ld", file);
        args.insert(args.begin(), {"io", "p.ld"});
        return RunVarnel(dir, args);
    }
    std::string dir = MakeTempDir();
};

const char Small[] =
    "MICRO=Atmel AVR ATmega162 40-PDIP\n"
    "IO LIST\n"
    "    Xstop at 2\n"
    "    Xstart at 1\n"
    "    Ylamp at 9\n"
    "END\n"
    "PROGRAM\n"
    "RUNG\n"
    "    CONTACTS Xstart 0\n"
    "    CONTACTS Xstop 1\n"
    "    CONTACTS Xaux 0\n"
    "    COIL Rrun 0 0 0\n"
    "END\n"
    "RUNG\n"
    "    CONTACTS Rrun 0\n"
    "    TON Tdelay 100000\n"
    "    COIL Ylamp 0 0 0\n"
    "    MOVE count Tdelay\n"
    "END\n";

}  // namespace

TEST_F(IoTest, EqualsTheCompilersListOnEveryGoldenProgram) {
    std::vector<std::string> folders = GoldenWithLists();
    ASSERT_FALSE(folders.empty());
    for (const std::string &folder : folders) {
        SCOPED_TRACE(folder);
        std::vector<std::string> expected = CompilersList(folder + "/input.ld");
        ToolRun csv = RunVarnel(folder, {"io", "input.ld", "--format", "csv"});
        EXPECT_EQ(0, csv.status) << csv.err;
        EXPECT_EQ("name,type,pin,port,bit", Lines(csv.out).at(0));
        EXPECT_EQ(expected, NameTypePin(csv.out));
        ToolRun json = RunVarnel(folder, {"io", "input.ld", "--format", "json"});
        ASSERT_EQ(0, json.status) << json.err;
        nlohmann::json doc = nlohmann::json::parse(json.out);
        std::vector<std::string> fromJson;
        for (const auto &e : doc["entries"])
            fromJson.push_back(e["name"].get<std::string>() + "," + e["type"].get<std::string>() + "," +
                               (e["pin"].is_null() ? "" : std::to_string(e["pin"].get<int>())));
        EXPECT_EQ(expected, fromJson);
        ToolRun text = RunVarnel(folder, {"io", "input.ld"});
        EXPECT_EQ(0, text.status);
        EXPECT_EQ(expected.size() + 1, Lines(text.out).size());
    }
}

// Inputs before outputs before relays, timers and general variables; within a type, names
// with a pin first; then by name. Pin 1 of the ATmega162 is PB0, pin 2 PB1; pin 9 is its reset
// pin, which no port bit has.
TEST_F(IoTest, SmallProgramWithPortsAndBits) {
    ToolRun csv = Io(Small, {"--format", "csv"});
    EXPECT_EQ(0, csv.status) << csv.err;
    EXPECT_EQ("name,type,pin,port,bit\n"
              "Xstart,input,1,PB,0\n"
              "Xstop,input,2,PB,1\n"
              "Xaux,input,,,\n"
              "Ylamp,output,9,,\n"
              "Rrun,relay,,,\n"
              "Tdelay,ton,,,\n"
              "count,general,,,\n",
              csv.out);
    ToolRun text = Io(Small, {});
    EXPECT_EQ("NAME    TYPE     PIN  PORT  BIT\n"
              "Xstart  input    1    PB    0\n"
              "Xstop   input    2    PB    1\n"
              "Xaux    input\n"
              "Ylamp   output   9\n"
              "Rrun    relay\n"
              "Tdelay  ton\n"
              "count   general\n",
              text.out);
}

TEST_F(IoTest, CrossReference) {
    ToolRun csv = Io(Small, {"--format", "csv", "--xref"});
    EXPECT_EQ("name,type,pin,port,bit,rung,line,column,element,use\n"
              "Xstart,input,1,PB,0,1,9,14,CONTACTS,read\n"
              "Xstop,input,2,PB,1,1,10,14,CONTACTS,read\n"
              "Xaux,input,,,,1,11,14,CONTACTS,read\n"
              "Ylamp,output,9,,,2,17,10,COIL,write\n"
              "Rrun,relay,,,,1,12,10,COIL,write\n"
              "Rrun,relay,,,,2,15,14,CONTACTS,read\n"
              "Tdelay,ton,,,,2,16,9,TON,read-write\n"
              "Tdelay,ton,,,,2,18,16,MOVE,read\n"
              "count,general,,,,2,18,10,MOVE,write\n",
              csv.out);
    ToolRun text = Io(Small, {"--xref"});
    EXPECT_NE(std::string::npos, text.out.find("Rrun    relay\n"
                                               "    rung 1, line 12: COIL, write\n"
                                               "    rung 2, line 15: CONTACTS, read\n"));
    ToolRun json = Io(Small, {"--format", "json", "--xref"});
    nlohmann::json doc = nlohmann::json::parse(json.out);
    EXPECT_EQ("Atmel AVR ATmega162 40-PDIP", doc["micro"]);
    const nlohmann::json &tdelay = doc["entries"][5];
    EXPECT_EQ("Tdelay", tdelay["name"]);
    EXPECT_TRUE(tdelay["pin"].is_null());
    ASSERT_EQ(2u, tdelay["uses"].size());
    EXPECT_EQ(18, tdelay["uses"][1]["line"]);
    EXPECT_EQ("MOVE", tdelay["uses"][1]["element"]);
    EXPECT_EQ("read", tdelay["uses"][1]["use"]);
    EXPECT_EQ("PB", doc["entries"][0]["port"]);
    EXPECT_EQ(0, doc["entries"][0]["bit"]);
}

TEST_F(IoTest, NoListForAFileTheCompilerRefusesBeforeIt) {
    ToolRun malformed = Io("PROGRAM\nRUNG\n    COIIL Ya 0 0 0\nEND\n", {});
    EXPECT_EQ(2, malformed.status);
    EXPECT_EQ("", malformed.out);
    EXPECT_NE(std::string::npos, malformed.err.find("p.ld:3:5: error: unknown instruction 'COIIL'; did you mean 'COIL'?"));
    ToolRun untyped = Io("PROGRAM\nRUNG\n    CONTACTS Tx 0\nEND\n", {});
    EXPECT_EQ(2, untyped.status);
    EXPECT_NE(std::string::npos, untyped.err.find("p.ld:3:5: error: Contact 'Tx' has no type"));
    ToolRun format = Io("PROGRAM\n", {"--format", "xml"});
    EXPECT_EQ(2, format.status);
    // A program that fails later, in the compile stage, still has its list.
    ToolRun later = Io("PROGRAM\nRUNG\n    TON Tx 5\nEND\n", {"--format", "csv"});
    EXPECT_EQ(0, later.status);
    EXPECT_EQ("name,type,pin,port,bit\nTx,ton,,,\n", later.out);
}

// A list that holds its 512 names and leaves out the rest: the listing is the list (in CSV
// too, whole), and a note on standard error says how many were left out and which first.
TEST_F(IoTest, ANoteCountsTheNamesAFullListLeavesOut) {
    const std::string full = "PROGRAM\nRUNG\n    CONTACTS Xa 0\n    MOVE reg0 1\n    SHIFT_REGISTER reg ";
    ToolRun fits = Io(full + "511\nEND\n", {"--format", "csv"});
    EXPECT_EQ(0, fits.status);
    EXPECT_EQ(size_t(513), Lines(fits.out).size());  // the header and 512 names
    EXPECT_EQ("", fits.err);
    ToolRun over = Io(full + "514\nEND\n", {"--format", "csv"});
    EXPECT_EQ(0, over.status);
    EXPECT_EQ(fits.out, over.out);
    EXPECT_EQ("varnel io: note: 3 names are left out of the listing, as the I/O list holds at most "
              "512 names; the first is 'reg511' (varnel lint -Wio-list-full shows where it is used)\n",
              over.err);
    ToolRun one = Io(full + "512\nEND\n", {});
    EXPECT_NE(std::string::npos, one.err.find("note: 1 name is left out of the listing"));
}
