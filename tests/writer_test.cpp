// Tests of the project-file writer: the round trip (roundtrip.h) over every file the tests
// and the fuzzers hold (golden inputs, examples, the fuzz corpus and regressions) and over
// thousands of generated programs; the canonical layout, from hand-written files to the
// files written by hand as the layout says they must be; the deepest nesting; and the files
// whose text the reader never saw whole, which the writer refuses with the place.
#include "generated.h"
#include "roundtrip.h"
#include "testutil.h"

#include "compilation/compilation.h"
#include "fileio/writer.h"
#include "model/kinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> FilesIn(const std::string &dir, const std::string &name = "") {
    std::vector<std::string> paths;
    for (const auto &e : fs::directory_iterator(std::string(VARNEL_TESTS_DIR) + dir)) {
        std::string path = e.path().string();
        if (!name.empty()) path += "/" + name;
        if (FileExists(path)) paths.push_back(path);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The canonical text of a file, or "refused: ..." with the writer's faults.
std::string Written(const std::string &text) {
    Compilation c;
    if (!ReadProject(c, text)) return "not read";
    std::string out;
    std::vector<WriteFault> faults;
    if (FormatCompilation(c, &out, &faults)) return out;
    std::string s = "refused:";
    for (const WriteFault &f : faults)
        s += " " + std::to_string(f.kind) + "@" + std::to_string(f.place.line) + ":" + std::to_string(f.place.column);
    return s;
}

// A generated program written as a person might write it, meaning the same: blanks and tabs
// of any width between words and before lines, numbers with signs and leading zeros, flags as
// any number with the same low byte, table values and codes past 16 and 8 bits, words after
// the fields, a comment with escapes, header lines the reader ignores and an IO LIST block,
// and CR LF line ends. Everything the writer must put back in its place or in the canonical
// layout.
class Messer {
public:
    explicit Messer(uint64_t seed) : r_{seed} {}

    std::string Mess(const std::string &program, const std::set<std::string> &inputs) {
        std::string eol = r_.Chance(25) ? "\r\n" : "\n";
        std::string out = Header(inputs, eol);
        size_t at = program.find("PROGRAM\n") + strlen("PROGRAM\n");
        for (size_t start = at; start < program.size();) {
            size_t end = program.find('\n', start);
            out += Line(program.substr(start, end - start)) + eol;
            start = end + 1;
        }
        return out;
    }

private:
    Random r_;

    std::string Blanks() {
        static const Names seps = {" ", " ", "  ", "\t", " \t "};
        return r_.Pick(seps);
    }
    std::string Indent() { return std::string(size_t(r_.Below(9)), r_.Chance(20) ? '\t' : ' '); }

    std::string Header(const std::set<std::string> &inputs, const std::string &eol) {
        static const Names lines = {"LADDER PROJECT", "# a note about the project", "CYCLE=50000 us",
                                    "CRYSTAL=+08000000", "BAUD=9600", "MICRO=Atmel AVR ATmega16 40-PDIP",
                                    "  IO LIST", "COMPILED=old.c", "", "   ", "MICRO=Zilog Z80"};
        std::string h;
        int n = r_.Below(6);
        for (int i = 0; i < n; i++) h += r_.Pick(lines) + eol;
        if (r_.Chance(50)) {
            h += "IO LIST" + eol;
            int pin = 1;
            for (const std::string &x : inputs) {
                if (r_.Chance(30)) continue;
                h += Indent() + x + Blanks() + "at" + Blanks() + std::to_string(pin++) +
                     (r_.Chance(30) ? Blanks() + "(button)" : "") + eol;
                if (r_.Chance(10)) h += "  # a remark" + eol;
            }
            h += "END" + eol;
        }
        if (r_.Chance(50)) h += eol;
        return h + "PROGRAM" + eol;
    }

    std::string Number(const std::string &word, bool flag) {
        int64_t n = std::stoll(word);
        int k = r_.Below(5);
        if (flag && k == 0) return std::to_string(n + 256 * r_.Between(1, 3));
        if (k == 1 && n >= 0) return "+" + word;
        if (k == 2) return (n < 0 ? "-00" + word.substr(1) : "00" + word);
        return word;
    }
    // A 16-bit table value, or an 8-bit code, written past its width.
    std::string Value(const std::string &word, int64_t wrap) {
        if (!r_.Chance(30)) return word;
        return std::to_string(std::stoll(word) + wrap * r_.Between(1, 2));
    }

    std::string Element(const std::vector<std::string> &words) {
        const ElementKindInfo *info = nullptr;
        for (int k = 0; k < NumElementKinds; k++)
            if (words[0] == ElementKinds[k].keyword) info = &ElementKinds[k];
        if (!info) return "";
        if (info->kind == EK_COMMENT) return r_.Chance(50) ? "COMMENT gen\\erated" : "COMMENT generated";
        std::string line = words[0];
        int operands = OperandCount(*info);
        bool table = info->kind == EK_LOOK_UP_TABLE || info->kind == EK_PIECEWISE_LINEAR ||
                     info->kind == EK_FORMATTED_STRING;
        for (size_t i = 1; i < words.size(); i++) {
            OperandForm form = int(i) <= operands ? info->operands[i - 1].form : OF_NONE;
            bool number = form == OF_FLAG || form == OF_INT || form == OF_COUNT;
            std::string word = int(i) > operands ? Value(words[i], info->kind == EK_FORMATTED_STRING ? 256 : 65536)
                               : number           ? Number(words[i], form == OF_FLAG)
                                                  : words[i];
            line += Blanks() + word;
        }
        bool lastIsNumber = operands > 0 && info->operands[operands - 1].form != OF_NAME &&
                            info->operands[operands - 1].form != OF_NAME_OR_CONST;
        if (r_.Chance(15)) line += Blanks() + "; a note";
        else if (r_.Chance(10) && !table && (lastIsNumber || info->beginsWith)) line += "us";
        if (r_.Chance(10)) line += Blanks();
        return line;
    }

    std::string Line(const std::string &line) {
        std::vector<std::string> words;
        for (size_t at = 0; (at = line.find_first_not_of(' ', at)) != std::string::npos;) {
            size_t end = line.find(' ', at);
            words.push_back(line.substr(at, end - at));
            at = end;
        }
        if (words.empty() || line == "PROGRAM" || line == "RUNG") return line;
        if (words[0] == "END" || words[0] == "SERIES" || words[0] == "PARALLEL") return Indent() + words[0];
        return Indent() + Element(words);
    }
};

}  // namespace

TEST(WriterRoundTrip, CorpusFiles) {
    std::vector<std::string> paths = FilesIn("/golden", "input.ld");
    for (const std::string dir : {"/../examples", "/../fuzz/corpus", "/fuzz_regressions"})
        for (const std::string &p : FilesIn(dir))  // examples/ holds stimuli and properties too
            if (dir != "/../examples" || fs::path(p).extension() == ".ld") paths.push_back(p);
    ASSERT_GT(paths.size(), 330u);
    int written = 0;
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        std::string out;
        EXPECT_TRUE(RoundTrips(ReadFile(path), &out));
        written += !out.empty();
    }
    EXPECT_GT(written, 270);
}

// Generated programs in shards that the test runner runs side by side.
class WriterRoundTripGenerated : public ::testing::TestWithParam<int> {};

constexpr int GeneratedPerShard = 250;

TEST_P(WriterRoundTripGenerated, Programs) {
    int changed = 0;
    for (int i = 0; i < GeneratedPerShard; i++) {
        uint64_t seed = uint64_t(GetParam() * GeneratedPerShard + i + 1);
        ProgramGenerator g(seed);
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::string program = g.Program();
        EXPECT_TRUE(RoundTrips(program));
        std::string messy = Messer(seed).Mess(program, g.inputs);
        Compilation c;
        ASSERT_TRUE(ReadProject(c, messy)) << messy;
        std::string written;
        EXPECT_TRUE(RoundTrips(messy, &written));
        changed += written != messy;
    }
    EXPECT_GT(changed, GeneratedPerShard * 9 / 10);
}

INSTANTIATE_TEST_SUITE_P(Shards, WriterRoundTripGenerated, ::testing::Range(0, 8));

namespace {

struct LayoutCase {
    const char *title;
    std::string input;
    std::string expected;  // the canonical text, written by hand from the layout's rules
};

const LayoutCase LayoutCases[] = {
    {"header lines as written, a blank line around IO LIST and before PROGRAM",
     "LADDER PROJECT\n\nMICRO=Atmel AVR ATmega16 40-PDIP \nCYCLE=10000 us\nIO LIST\n"
     "  Xa   at\t2 start button  \n\n    # inputs\nEND\n# after the list\n\n\nPROGRAM\n",
     "LADDER PROJECT\nMICRO=Atmel AVR ATmega16 40-PDIP \nCYCLE=10000 us\n\nIO LIST\n"
     "    Xa at 2 start button\n    # inputs\nEND\n\n# after the list\n\nPROGRAM\n"},
    {"two IO LIST blocks, one right after the other", "IO LIST\nXa at 1\nEND\nIO LIST\nEND\nPROGRAM\n",
     "IO LIST\n    Xa at 1\nEND\n\nIO LIST\nEND\n\nPROGRAM\n"},
    {"no header", "PROGRAM\n", "PROGRAM\n"},
    {"blocks four blanks a level, END under its block",
     "PROGRAM\nRUNG\nPARALLEL\n\tSERIES\nCONTACTS Xa 0\n   OSR\nEND\nCONTACTS Xb 0\nEND\n"
     "COIL Ya 0 0 0\n        END\nRUNG\nEND\nRUNG\n  PARALLEL\n  END\nEND\n",
     "PROGRAM\nRUNG\n    PARALLEL\n        SERIES\n            CONTACTS Xa 0\n            OSR\n"
     "        END\n        CONTACTS Xb 0\n    END\n    COIL Ya 0 0 0\nEND\nRUNG\nEND\nRUNG\n"
     "    PARALLEL\n    END\nEND\n"},
    {"single blanks; numbers in decimal; flags 0 or 1",
     "PROGRAM\nRUNG\n  CONTACTS \t Xa\t\t00\n  TON Ta +0500000\n  CTU C -0\n  COIL Ya 2 256 257\nEND\n",
     "PROGRAM\nRUNG\n    CONTACTS Xa 0\n    TON Ta 500000\n    CTU C 0\n    COIL Ya 1 0 1\nEND\n"},
    {"table values as read: 16 bits, the missing ones 0",
     "PROGRAM\nRUNG\n  LOOK_UP_TABLE d i 3 2 40000 -1 65537\n  LOOK_UP_TABLE d i 4 0 7\n"
     "  LOOK_UP_TABLE d i -1 0\n  PIECEWISE_LINEAR d i 1 5\nEND\n",
     "PROGRAM\nRUNG\n    LOOK_UP_TABLE d i 3 1 -25536 -1 1\n    LOOK_UP_TABLE d i 4 0 7 0 0 0\n"
     "    LOOK_UP_TABLE d i -1 0\n    PIECEWISE_LINEAR d i 1 5 0\nEND\n"},
    {"a formatted string's codes as stored: control codes an X, the length the text's",
     "PROGRAM\nRUNG\n  FORMATTED_STRING (none) 3 7 321 66\n  FORMATTED_STRING v -2\n"
     "  FORMATTED_STRING v 2 65\nEND\n",
     "PROGRAM\nRUNG\n    FORMATTED_STRING (none) 3 88 65 66\n    FORMATTED_STRING v 0\n"
     "    FORMATTED_STRING v 2 65 88\nEND\n"},
    {"words the reader ignores, after one blank",
     "PROGRAM\nRUNG\n  TON Ta 100000us\n  OSRfoo\n  OPENING  the valve  \n  CONTACTS Xa 0 1\n"
     "  LOOK_UP_TABLE d i 1 0 5 6  7\nEND\n",
     "PROGRAM\nRUNG\n    TON Ta 100000 us\n    OSR foo\n    OPEN ING  the valve\n    CONTACTS Xa 0 1\n"
     "    LOOK_UP_TABLE d i 1 0 5 6  7\nEND\n"},
    {"comments as written", "PROGRAM\nRUNG\nCOMMENTARY: C:\\temp\\n  \nEND\nRUNG\n   COMMENT\nEND\n",
     "PROGRAM\nRUNG\n    COMMENTARY: C:\\temp\\n  \nEND\nRUNG\n    COMMENT\nEND\n"},
    {"CR LF line ends kept", "LADDER PROJECT\r\nPROGRAM\r\nRUNG\r\n SHORT\r\nEND\r\n",
     "LADDER PROJECT\r\n\r\nPROGRAM\r\nRUNG\r\n    SHORT\r\nEND\r\n"},
    {"a line feed for every line when the first has one", "PROGRAM\nRUNG\r\n SHORT\r\nEND\r\n",
     "PROGRAM\nRUNG\n    SHORT\nEND\n"},
};

}  // namespace

TEST(WriterLayout, CanonicalLayout) {
    for (const LayoutCase &k : LayoutCases) {
        SCOPED_TRACE(k.title);
        EXPECT_EQ(k.expected, Written(k.input));
        EXPECT_EQ(k.expected, Written(k.expected));
        EXPECT_TRUE(RoundTrips(k.input));
    }
}

// The reader takes 1 000 levels of blocks: past 32 levels the indentation stays at 128
// blanks, and a line with more than 382 characters of its own has less of it, so that the
// deepest line is within the reader's 510 characters.
TEST(WriterLayout, DeepestNestingStaysWithinTheLineLimit) {
    const int blocks = 999;  // within a rung, which is the first level
    std::string text = "PROGRAM\nRUNG\n";
    for (int i = 0; i < blocks; i++) text += i % 2 ? "SERIES\n" : "PARALLEL\n";
    std::string comment = "COMMENT ";  // 251 escaped backslashes: 502 characters for 251
    for (int i = 0; i < 251; i++) comment += "\\\\";
    std::string move = "MOVE " + std::string(127, 'd') + " " + std::string(127, 's');
    text += comment + "\n" + move + "\n";
    text += "LOOK_UP_TABLE " + std::string(127, 'd') + " i 3 0 1 2 3 " + std::string(230, 'w') + "\n";
    for (int i = 0; i < blocks; i++) text += "END\n";
    text += "END\n";
    Compilation c;
    ASSERT_TRUE(ReadProject(c, text));
    std::string written;
    ASSERT_TRUE(RoundTrips(text, &written));
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = written.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(written.substr(start, end - start));
    ASSERT_EQ(size_t(2 + blocks + 3 + blocks + 1), lines.size());
    size_t longest = 0;
    for (const std::string &line : lines) longest = std::max(longest, line.size());
    EXPECT_LE(longest, 510u);
    EXPECT_EQ(comment, lines[2 + blocks]);  // 510 characters of its own: no room for blanks
    EXPECT_EQ(std::string(128, ' ') + move, lines[3 + blocks]);
    EXPECT_EQ(510u, lines[4 + blocks].size());  // as many blanks as leave it within the limit
    EXPECT_EQ(std::string(128, ' ') + "PARALLEL", lines[2 + 40]);
    EXPECT_EQ(std::string(4 * 21, ' ') + "PARALLEL", lines[2 + 20]);  // the 21st level
}

// What the reader never saw whole, or passed over, cannot be written back: the writer says
// where, and writes nothing.
TEST(WriterLayout, RefusesTextTheReaderDidNotKeep) {
    struct Case {
        const char *title;
        std::string input;
        const char *faults;
    } cases[] = {
        {"a header line past the reader's buffer", "# " + std::string(600, 'x') + "\nPROGRAM\n", "refused: 0@1:0"},
        {"an IO LIST line past its buffer", "IO LIST\n    Xa at 1 " + std::string(80, 'x') + "\nEND\nPROGRAM\n",
         "refused: 0@2:0"},
        {"a carriage return inside a line", "CYCLE=5\rx\nPROGRAM\nRUNG\n    SHORT\rjunk\nEND\n",
         "refused: 1@1:8 1@4:10"},
        {"a zero byte", std::string("PROGRAM\nRUNG\n    SHORT\0x\nEND\n", 29), "refused: 1@3:10"},
        {"a word glued to a table's value", "PROGRAM\nRUNG\n    LOOK_UP_TABLE d i 2 0 5x 6\nEND\n",
         "refused: 1@3:28"},
        {"a table whose values no longer fit", "PROGRAM\nRUNG\n    LOOK_UP_TABLE " + std::string(100, 'd') + " i 61 0" +
         [] { std::string v; for (int i = 0; i < 61; i++) v += " 32768"; return v; }() + "\nEND\n",
         "refused: 2@3:0"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.title);
        EXPECT_EQ(k.faults, Written(k.input));
    }
}
