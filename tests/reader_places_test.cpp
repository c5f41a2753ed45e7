// Tests of what the reader keeps beside the program: the line and column of every element
// and of each operand, of blocks and their END lines, of header and IO LIST lines, the
// numbers as read; and why it refused a file (its faults), in the compiler's reading, which
// stops at the first, and in the recovering reading, which notes each and goes on.
#include "compilation/compilation.h"
#include "compile/compile.h"
#include "fileio/loadsave.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

LoadResult Load(Compilation &c, const std::string &text, ReadMode mode = READ_STOP) {
    return LoadProjectFromText(c, text, mode);
}

std::string At(SourcePlace p) { return std::to_string(p.line) + ":" + std::to_string(p.column); }

// The places of an element: "line:col" of its keyword, then of each operand with its end
// column and number, then the rest.
std::string DescribePlace(const ElementPlace &p, int operands) {
    std::string s = At(p.at);
    for (int i = 0; i < operands; i++)
        s += " " + At(p.operands[i]) + "-" + std::to_string(p.operandEnds[i]) + "=" +
             std::to_string(p.numbers[i]);
    for (const ValuePlace &v : p.values) s += " v" + std::to_string(v.column) + "=" + std::to_string(v.number);
    if (p.rest.line) s += " rest " + At(p.rest);
    return s;
}

const char *FaultName(LoadFaultKind k) {
    static const char *const names[] = {"REFUSED",     "NO_PROGRAM",     "IO_LIST_UNCLOSED",
                                        "NOT_RUNG",    "UNCLOSED_BLOCK", "RUNG_IN_BLOCK",
                                        "UNKNOWN_LINE", "BAD_OPERANDS",  "WRONG_NESTING",
                                        "TEXT_AFTER_KEYWORD", "BLANK_LINE", "BLOCK_FULL"};
    return names[k];
}

// "KIND line:col 'word'" and, where they apply, the opening place, the block, the operand
// and the suggestion.
std::string DescribeFault(const LoadFault &f) {
    std::string s = std::string(FaultName(f.kind)) + " " + At(f.place) + " '" + f.word + "'";
    if (f.opened.line) s += " opened " + At(f.opened) + (f.rung ? " rung" : f.block == EK_PARALLEL ? " parallel" : " series");
    if (f.kind == LF_BAD_OPERANDS) s += " operand " + std::to_string(f.operand);
    if (f.suggestion) s += " suggest " + std::string(f.suggestion);
    if (!f.lineEnded) s += " unended";
    return s;
}

std::string Faults(const Compilation &c) {
    std::string s;
    for (const LoadFault &f : c.loadFaults) s += (s.empty() ? "" : " | ") + DescribeFault(f);
    return s;
}

const SeriesCircuit *Rung(const Compilation &c, int i) { return c.prog.rungs[i]; }

const void *Item(const Circuit *circuit, int i) { return circuit->slots[i].element; }

}  // namespace

TEST(ReaderPlaces, ElementsOperandsAndBlocks) {
    Compilation c;
    ASSERT_EQ(LOAD_OK, Load(c, "PROGRAM\n"
                               "RUNG\n"
                               "    CONTACTS Xa 256\n"
                               "\tPARALLEL\n"
                               "\t\tCOIL  Ya\t0 1 2 extra\n"
                               "\t\tOSRX\n"
                               "\tEND\n"
                               "    LOOK_UP_TABLE d i 2 0 7 40000 8\n"
                               "END\n"));
    const SeriesCircuit *rung = Rung(c, 0);
    EXPECT_EQ("2:1", At(PlaceOf(c.places, rung).at));
    EXPECT_EQ("9:1", At(PlaceOf(c.places, rung).end));
    EXPECT_EQ("3:5 3:14-16=0 3:17-20=256", DescribePlace(PlaceOf(c.places, Item(rung, 0)), 2));
    const Circuit *parallel = static_cast<const Circuit *>(Item(rung, 1));
    EXPECT_EQ("4:2", At(PlaceOf(c.places, parallel).at));
    EXPECT_EQ("7:2", At(PlaceOf(c.places, parallel).end));
    EXPECT_EQ("5:3 5:9-11=0 5:12-13=0 5:14-15=1 5:16-17=2 rest 5:18",
              DescribePlace(PlaceOf(c.places, Item(parallel, 0)), 4));
    EXPECT_EQ("6:3 rest 6:6", DescribePlace(PlaceOf(c.places, Item(parallel, 1)), 0));
    EXPECT_EQ("8:5 8:19-20=0 8:21-22=0 8:23-24=2 8:25-26=0 v27=7 v29=40000 rest 8:35",
              DescribePlace(PlaceOf(c.places, Item(rung, 2)), 4));
}

// The table the places are kept in: found by record, unmoved as it grows, indexed afresh or
// extended whenever a lookup comes after new places, and forgotten so that a later record at
// the same address starts afresh.
TEST(ReaderPlaces, PlaceTableKeepsFindsAndForgets) {
    PlaceTable t;
    std::vector<int64_t> records(20000);  // distinct addresses, 8 bytes apart
    EXPECT_EQ(nullptr, FindPlace(t, &records[0]));
    ElementPlace &first = NewPlace(t, &records[0]);
    first.at = {1, 2};
    EXPECT_EQ(&first, FindPlace(t, &records[0]));
    for (size_t i = 1; i < records.size(); i++) {
        NewPlace(t, &records[i]).at = {int32_t(i), 7};
        if (i % 3000 == 0) {  // a lookup in between: the index is built, then extended
            EXPECT_EQ(int32_t(i / 2), FindPlace(t, &records[i / 2])->at.line);
        }
    }
    EXPECT_EQ(&first, FindPlace(t, &records[0]));  // not moved by the growth
    EXPECT_EQ(2, first.at.column);
    for (size_t i = 1; i < records.size(); i++) {
        const ElementPlace *p = FindPlace(t, &records[i]);
        ASSERT_NE(nullptr, p) << i;
        EXPECT_EQ(int32_t(i), p->at.line);
    }
    for (size_t i = 0; i < records.size(); i += 2) ForgetPlace(t, &records[i]);
    for (size_t i = 0; i < records.size(); i++)
        EXPECT_EQ(i % 2 == 1, FindPlace(t, &records[i]) != nullptr) << i;
    ElementPlace &again = NewPlace(t, &records[0]);
    EXPECT_EQ(0, again.at.line);  // a fresh place for the reused address
    EXPECT_EQ(&again, FindPlace(t, &records[0]));
    NewPlace(t, &records[1]).at = {99, 1};  // a second place for a record: the later one counts
    EXPECT_EQ(99, FindPlace(t, &records[1])->at.line);
    for (size_t i = 3; i < records.size(); i += 2) EXPECT_EQ(int32_t(i), FindPlace(t, &records[i])->at.line);
    int64_t other = 0;
    ForgetPlace(t, &other);  // never kept: nothing happens
    EXPECT_EQ(nullptr, FindPlace(t, &other));
    ClearPlaces(t);
    EXPECT_EQ(nullptr, FindPlace(t, &records[1]));
    NewPlace(t, &records[1]).at = {5, 5};
    EXPECT_EQ(5, FindPlace(t, &records[1])->at.line);
}

// A kept place is packed and unpacked at its first lookup: every field comes back as it was
// given, the extremes of each number too, and a place looked up while only reserved (a block
// whose END line is still to come) shows what is kept for it later.
TEST(ReaderPlaces, KeptPlacesComeBackWhole) {
    PlaceTable t;
    std::vector<int64_t> records(3);
    ElementPlace given = {};
    given.at = {INT32_MAX, INT32_MIN};
    given.operands[0] = {1, 5};
    given.operands[3] = {INT32_MIN, 300};
    given.operandEnds[3] = INT32_MAX;
    given.numbers[1] = INT32_MIN;
    given.numbers[2] = -1;
    given.rest = {0, 70000};
    given.values = {{12, -32768}, {INT32_MAX, INT32_MIN}, {0, 0}};
    given.end = {-4, 1};
    KeepPlace(t, ReservePlace(t, &records[0]), given);
    size_t pending = ReservePlace(t, &records[1]);
    ElementPlace plain = {};
    plain.at = {7, 1};
    KeepPlace(t, ReservePlace(t, &records[2]), plain);
    EXPECT_EQ(0, FindPlace(t, &records[1])->at.line);
    KeepPlace(t, pending, plain);

    const ElementPlace *got = FindPlace(t, &records[0]);
    ASSERT_NE(nullptr, got);
    EXPECT_EQ(DescribePlace(given, MAX_OPERANDS), DescribePlace(*got, MAX_OPERANDS));
    EXPECT_EQ(INT32_MIN, got->at.column);
    EXPECT_EQ(INT32_MIN, got->operands[3].line);
    EXPECT_EQ(INT32_MIN, got->numbers[1]);
    EXPECT_EQ(0, got->operands[1].line);
    EXPECT_EQ(0, got->rest.line);
    EXPECT_EQ(70000, got->rest.column);
    EXPECT_EQ("-4:1", At(got->end));
    EXPECT_EQ(got, FindPlace(t, &records[0]));  // unpacked once, and stays where it is
    EXPECT_EQ("7:1", At(FindPlace(t, &records[1])->at));
    EXPECT_EQ("7:1", At(FindPlace(t, &records[2])->at));
    EXPECT_TRUE(FindPlace(t, &records[2])->values.empty());
    ForgetPlace(t, &records[0]);
    EXPECT_EQ(nullptr, FindPlace(t, &records[0]));
}

// Packed places stand in chunks that never move: places too large for one chunk (one of them
// too large for the arena the chunks come from), and the many small places before and after
// them that fill chunks, all come back as given.
TEST(ReaderPlaces, PlacesComeBackAcrossChunks) {
    PlaceTable t;
    std::vector<int64_t> records(20001);
    ElementPlace big[2] = {};
    for (int n = 0; n < 2; n++) {
        big[n].at = {3 + n, 1};
        for (int32_t i = 0; i < 5000 + 10000 * n; i++) big[n].values.push_back({INT32_MAX - i, INT32_MIN + i});
    }
    for (size_t i = 0; i < records.size(); i++) {
        ElementPlace small = {};
        small.at = {int32_t(i), 7};
        small.operands[0] = {int32_t(i), 70000};
        KeepPlace(t, ReservePlace(t, &records[i]), i == 9000 ? big[0] : i == 15000 ? big[1] : small);
    }
    for (size_t i = 0; i < records.size(); i++) {
        const ElementPlace *got = FindPlace(t, &records[i]);
        ASSERT_NE(nullptr, got);
        if (i == 9000 || i == 15000) {
            const ElementPlace &given = big[i == 15000];
            EXPECT_EQ(At(given.at), At(got->at));
            ASSERT_EQ(given.values.size(), got->values.size());
            EXPECT_EQ(given.values.back().column, got->values.back().column);
            EXPECT_EQ(given.values.back().number, got->values.back().number);
        } else {
            ASSERT_EQ(std::to_string(i) + ":7 " + std::to_string(i) + ":70000-0=0",
                      DescribePlace(*got, 1));
        }
    }
}

// A name refused by the reader is reported at the name itself, indentation counted.
TEST(ReaderPlaces, RefusedNameIsPlacedAtTheName) {
    Compilation c;
    ASSERT_EQ(LOAD_FAILED, Load(c, "PROGRAM\nRUNG\n    MOVE $x 1\nEND\n"));
    ASSERT_EQ(1u, c.diag.reports.size());
    EXPECT_EQ("3:10", At(c.diag.reports[0].place));
    EXPECT_EQ("REFUSED 3:10 'Name '$x' begins with '$', which is reserved for the compiler's own names.'",
              Faults(c));
}

// The rung compiler reports an element's error at the place the reader kept for it, at any
// depth, and a compilation that succeeds leaves no place behind.
TEST(ReaderPlaces, CompileErrorsArePlacedAtTheirElement) {
    struct Case {
        const char *what;
        std::string text;
        const char *at;  // the report's place; "" for a compilation that succeeds
    };
    const std::string first = "PROGRAM\nRUNG\n    CONTACTS Xa 0\n    COIL Yb 0 0 0\nEND\n";
    const Case cases[] = {
        {"nested coil on an input",
         first + "RUNG\n    PARALLEL\n        CONTACTS Xc 0\n        SERIES\n"
                 "            CONTACTS Xd 0\n            COIL Xe 0 0 0\n        END\n    END\nEND\n",
         "11:13"},
        {"timer too short", first + "RUNG\n    CONTACTS Xa 0\n    TON Tshort 1000\nEND\n", "8:5"},
        {"move to a constant in the first rung",
         "PROGRAM\nRUNG\n  CONTACTS Xa 0\n  MOVE 5 v\nEND\n", "4:3"},
        {"no error", first, ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Compilation c;
        ASSERT_EQ(LOAD_OK, Load(c, k.text));
        bool ok = GenerateForTarget(c);
        EXPECT_EQ(k.at[0] == '\0', ok);
        if (ok) {
            EXPECT_TRUE(c.diag.reports.empty());
            EXPECT_EQ("0:0", At(c.diag.place));
            continue;
        }
        ASSERT_EQ(1u, c.diag.reports.size());
        EXPECT_EQ(k.at, At(c.diag.reports[0].place));
        EXPECT_EQ(k.at, At(c.diag.place));
    }
    // A failure outside every leaf (a record of no known kind) stands at its rung's line.
    Compilation c;
    ASSERT_EQ(LOAD_OK, Load(c, first + "RUNG\n    CONTACTS Xb 0\nEND\n"));
    c.prog.rungs[1]->slots[0].kind = ElementKind(7);
    EXPECT_INTERNAL_ERROR(GenerateForTarget(c), IL_LEAF_KIND, "intcode");
    EXPECT_EQ("6:1", At(c.diag.place));
    c.prog.rungs[1]->slots[0].kind = EK_CONTACTS;  // so the program can be released
}

// A line longer than the buffer is read in pieces; the places of the second piece are those
// of the file's line.
TEST(ReaderPlaces, PiecesOfALongLineKeepTheirColumns) {
    Compilation c;
    // 17 characters and 494 blanks fill the first piece; "TAIL" stands at 511 + 6 + 1.
    std::string longLine = "    CONTACTS Xa 0" + std::string(500, ' ') + "TAIL\n";
    ASSERT_EQ(LOAD_FAILED, Load(c, "PROGRAM\nRUNG\n" + longLine + "END\n"));
    ASSERT_EQ(1u, c.loadFaults.size());
    EXPECT_EQ("UNKNOWN_LINE 3:518 'TAIL'", DescribeFault(c.loadFaults[0]));
    EXPECT_TRUE(c.loadFaults[0].piece);
}

// A zero byte hides the rest of its line from the reading, but the line still ends at its line
// feed: the lines after it keep their own numbers, and the reading knows the line ended.
TEST(ReaderPlaces, AZeroByteDoesNotJoinTwoLines) {
    Compilation c;
    std::string text = std::string("PROGRAM\n    ADD \0t a 1\nRUNG\n    CONTACTS Xa 0\n", 46) + "END\n";
    ASSERT_EQ(LOAD_FAILED, Load(c, text, READ_RECOVER));
    EXPECT_EQ("NOT_RUNG 2:5 'ADD'", Faults(c));
    ASSERT_EQ(1, c.prog.numRungs);
    EXPECT_EQ("4:5", At(PlaceOf(c.places, Item(Rung(c, 0), 0)).at));
}

TEST(ReaderPlaces, HeaderAndIoListLines) {
    Compilation c;
    ASSERT_EQ(LOAD_OK, Load(c, "LADDER PROJECT\n"
                               "MICRO=Atmel AVR ATmega8 28-PDIP\n"
                               "CYCLE= 10000 us\n"
                               "CYCEL=5\n"
                               "\n"
                               "IO LIST\n"
                               "    Xa at 2\n"
                               "  Ya   at\t17 lamp\n"
                               "    Xb 3\n"
                               "END\n"
                               "PROGRAM\n"));
    std::string header;
    for (const HeaderLine &h : c.headerLines)
        header += std::to_string(h.kind) + "@" + At(h.at) + (h.value.line ? ">" + At(h.value) : "") +
                  (h.key ? std::string(h.key) + std::to_string(h.number) : "") + " ";
    // kinds: 0 setting, 2 MICRO, 3 IO LIST, 4 its END, 5 PROGRAM, 6 ignored
    EXPECT_EQ("6@1:1 2@2:1>2:7 0@3:1>3:8CYCLE=10000 6@4:1 3@6:1 4@10:1 5@11:1 ", header);
    std::string io;
    for (const IoListLine &l : c.ioListLines)
        io += At(l.at) + " " + l.name + (l.assignment ? " pin " + At(l.pin) + "=" + std::to_string(l.pinNumber) : " ignored") + "; ";
    EXPECT_EQ("7:5 Xa pin 7:11=2; 8:3 Ya pin 8:11=17; 9:5 Xb ignored; ", io);
}

// The text a writer needs to give the file back: header and IO LIST lines as read, the
// words after a pin and after an element's operands, the first line's line end, and the
// lines the reader could not read whole or in full.
TEST(ReaderPlaces, KeepsTheTextTheProgramDoesNotHold) {
    Compilation c;
    ASSERT_EQ(LOAD_OK, Load(c, "LADDER PROJECT \r\n"
                               "MICRO=Atmel AVR ATmega8 28-PDIP\r\n"
                               "IO LIST\r\n"
                               "  Ya   at\t17 lamp  \r\n"
                               "    # outputs\r\n"
                               "END\r\n"
                               "PROGRAM\r\n"
                               "RUNG\r\n"
                               "    TON Ta 100000us  later\r\n"
                               "    LOOK_UP_TABLE d i 2 0 5 6 7 8\r\n"
                               "    OSRx\r\n"
                               "    COIL Ya 0 0 0\r\n"
                               "END\r\n"));
    std::string header;
    for (const HeaderLine &h : c.headerLines) header += "[" + h.text + "]";
    EXPECT_EQ("[LADDER PROJECT ][MICRO=Atmel AVR ATmega8 28-PDIP][IO LIST][END][PROGRAM]", header);
    ASSERT_EQ(2u, c.ioListLines.size());
    EXPECT_EQ("  Ya   at\t17 lamp  ", c.ioListLines[0].text);
    EXPECT_EQ("lamp  ", c.ioListLines[0].rest);
    EXPECT_EQ("    # outputs", c.ioListLines[1].text);
    std::string words;
    for (const LeafText &w : c.readText.ignoredWords) words += "[" + w.text + "]";
    EXPECT_EQ("[us  later][7 8][x]", words);
    ASSERT_EQ(3u, c.readText.ignoredWords.size());
    EXPECT_EQ(Item(Rung(c, 0), 0), c.readText.ignoredWords[0].leaf);
    EXPECT_TRUE(c.readText.crlf);
    EXPECT_TRUE(c.readText.longLines.empty());
    EXPECT_TRUE(c.readText.lostText.empty());
}

TEST(ReaderPlaces, NotesLongLinesAndLostText) {
    Compilation c;
    std::string longComment = "# " + std::string(600, 'x');
    std::string full = "#" + std::string(510, 'y');  // fills the buffer: only its line feed is left
    std::string text = longComment + "\n" + full + "\n" + "CYCLE=5\rjunk\n" +
                       std::string("MICRO=a\0b\n", 10) + "PROGRAM\n" + "RUNG\n    SHORT\r\nEND\r";
    ASSERT_EQ(LOAD_OK, Load(c, text));
    EXPECT_EQ(std::vector<int32_t>{1}, c.readText.longLines);
    ASSERT_EQ(2u, c.readText.lostText.size());
    EXPECT_EQ("3:8", At(c.readText.lostText[0].at));
    EXPECT_EQ(LT_AFTER_RETURN, c.readText.lostText[0].kind);
    EXPECT_EQ("4:8", At(c.readText.lostText[1].at));
    EXPECT_EQ(LT_AFTER_ZERO, c.readText.lostText[1].kind);
    EXPECT_FALSE(c.readText.crlf);
}

// A table's or text's words are read past the fixed fields by counting words, so a word
// glued to a number, or a word without one, is passed over: where, or 0 when nothing is.
TEST(ReaderPlaces, NotesTableWordsItPassesOver) {
    struct Case {
        const char *line;
        int32_t column;  // of the lost text on line 3 (the line is indented by 4); 0: none
    } cases[] = {
        {"LOOK_UP_TABLE d i 3 0 10 20 30 note", 0},
        {"LOOK_UP_TABLE d i 3 0 10 20x 30", 32},
        {"LOOK_UP_TABLE d i 3 0x 10 20 30", 26},
        {"LOOK_UP_TABLEd i 3 0 10 20 30", 26},
        {"LOOK_UP_TABLE d i 3 0 10 - 30", 30},
        {"LOOK_UP_TABLE d i 2 0 10", 0},
        {"PIECEWISE_LINEAR d i 1 0 0 junk", 0},
        {"PIECEWISE_LINEAR d i 1 0 +", 30},
        {"FORMATTED_STRING (none) 2 65 66", 0},
        {"FORMATTED_STRING (none) 2x 65 66", 30},
        {"FORMATTED_STRING (none) 2 65 B", 34},
        {"TON Ta 100000us", 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.line);
        Compilation c;
        ASSERT_EQ(LOAD_OK, Load(c, std::string("PROGRAM\nRUNG\n    ") + k.line + "\nEND\n"));
        if (!k.column) {
            EXPECT_TRUE(c.readText.lostText.empty());
            continue;
        }
        ASSERT_EQ(1u, c.readText.lostText.size());
        EXPECT_EQ("3:" + std::to_string(k.column), At(c.readText.lostText[0].at));
        EXPECT_EQ(LT_IN_TABLE, c.readText.lostText[0].kind);
    }
}

TEST(ReaderPlaces, KeepsACommentAsWritten) {
    Compilation c;
    ASSERT_EQ(LOAD_OK, Load(c, "PROGRAM\nRUNG\n    COMMENTARY: C:\\temp\\n \nEND\nRUNG\n    COMMENT\nEND\n"));
    ASSERT_EQ(2u, c.readText.comments.size());
    EXPECT_EQ("ARY: C:\\temp\\n ", c.readText.comments[0].text);
    EXPECT_EQ("", c.readText.comments[1].text);
    const LeafElement *leaf = static_cast<const LeafElement *>(Item(Rung(c, 0), 0));
    EXPECT_STREQ("RY: C:temp\n ", leaf->d.comment.text);
    EXPECT_EQ(std::string(leaf->d.comment.text), CommentTextOf(c.readText.comments[0].text.c_str()));
}

// The compiler's reading: one fault, the first, and the program reset; the texts it prints
// are the fixed ones (checked by the end-to-end tests).
struct FaultCase {
    const char *title;
    std::string text;
    const char *fault;
};

std::string SixteenItems() {
    std::string s = "PROGRAM\nRUNG\n";
    for (int i = 0; i < 16; i++) s += "    SHORT\n";
    return s + "END\n";
}

const FaultCase StopCases[] = {
    {"empty file", "", "NO_PROGRAM 0:0 ''"},
    {"indented PROGRAM", "  PROGRAM\n", "NO_PROGRAM 1:0 ''"},
    {"unknown word", "PROGRAM\nRUNG\n    COIIL Ya 0 0 0\nEND\n",
     "UNKNOWN_LINE 3:5 'COIIL' suggest COIL"},
    {"lower case", "PROGRAM\nRUNG\n    contacts Xa 0\nEND\n",
     "UNKNOWN_LINE 3:5 'contacts' suggest CONTACTS"},
    {"no suggestion", "PROGRAM\nRUNG\n    # lamp\nEND\n", "UNKNOWN_LINE 3:5 '#'"},
    {"missing operand", "PROGRAM\nRUNG\n    TON Tx\nEND\n",
     "BAD_OPERANDS 3:11 '' operand 1"},
    {"word for a number", "PROGRAM\nRUNG\n  COIL Ya 0 x 0\nEND\n",
     "BAD_OPERANDS 3:13 'x' operand 2"},
    {"unclosed rung", "PROGRAM\nRUNG\n    CONTACTS Xa 0\n",
     "UNCLOSED_BLOCK 3:1 '' opened 2:1 rung"},
    {"unclosed parallel", "PROGRAM\nRUNG\n  PARALLEL\n    OPEN\n  END\n",
     "UNCLOSED_BLOCK 5:1 '' opened 2:1 rung"},
    {"series in a rung", "PROGRAM\nRUNG\n  SERIES\n  END\nEND\n",
     "WRONG_NESTING 3:3 '' opened 2:1 rung"},
    {"blank line in a rung", "PROGRAM\nRUNG\n\nEND\n", "BLANK_LINE 3:1 ''"},
    {"blank after END", "PROGRAM\nRUNG\nEND \n", "TEXT_AFTER_KEYWORD 3:1 'END'"},
    {"END without line end", "PROGRAM\nRUNG\nEND", "TEXT_AFTER_KEYWORD 3:1 'END' unended"},
    {"blank line between rungs", "PROGRAM\nRUNG\nEND\n\n", "NOT_RUNG 4:1 ''"},
    {"indented RUNG", "PROGRAM\n RUNG\nEND\n", "NOT_RUNG 2:2 'RUNG'"},
    {"16 items", SixteenItems(), "BLOCK_FULL 18:5 '' opened 2:1 rung"},
    {"IO LIST without END", "IO LIST\n  Xa at 1\n", "IO_LIST_UNCLOSED 2:3 '' opened 1:1 series"},
    {"IO LIST name without type", "IO LIST\n  Rx at 1\nEND\nPROGRAM\n",
     "REFUSED 2:3 'IO LIST entry 'Rx' has no type: its name must begin with X, Y or A.'"},
};

TEST(ReaderFaults, TheCompilersReadingNotesTheFirstFault) {
    for (const FaultCase &k : StopCases) {
        SCOPED_TRACE(k.title);
        Compilation c;
        EXPECT_EQ(LOAD_FAILED, Load(c, k.text));
        EXPECT_EQ(k.fault, Faults(c));
    }
}

// Recovering: every independent fault, and the rungs around them stay.
TEST(ReaderFaults, TheRecoveringReadingGoesOn) {
    Compilation c;
    std::string text = "PROGRAM\n"
                       "RUNG\n"
                       "    COIIL Ya 0 0 0\n"   // 3: skipped
                       "    CONTACTS Xa\n"      // 4: skipped
                       "    CONTACTS Xb 0\n"
                       "    PARALEL\n"          // 6: read as PARALLEL
                       "        OPEN\n"
                       "    END\n"
                       "END \n"                 // 9: closes the rung
                       "RUNG\n"
                       "    CONTACTS Xc 0\n"    // 11: the rung's END is missing
                       "RUNG\n"
                       "    MOVE $x 1\n"        // 13: refused, skipped
                       "    COIL Yd 0 0 0\n"
                       "END\n"
                       "\n"                     // 16: passed over up to the next RUNG
                       "    stray\n"
                       "RUNG\n"
                       "    SERIES\n"           // 19: read all the same
                       "        SHORT\n"
                       "    END\n"
                       "    SHORT\n";           // the file ends inside the rung
    EXPECT_EQ(LOAD_FAILED, Load(c, text, READ_RECOVER));
    EXPECT_EQ("UNKNOWN_LINE 3:5 'COIIL' suggest COIL"
              " | BAD_OPERANDS 4:16 '' operand 1"
              " | UNKNOWN_LINE 6:5 'PARALEL' suggest PARALLEL"
              " | TEXT_AFTER_KEYWORD 9:1 'END'"
              " | RUNG_IN_BLOCK 12:1 '' opened 10:1 rung"
              " | REFUSED 13:10 'Name '$x' begins with '$', which is reserved for the compiler's own names.'"
              " | NOT_RUNG 16:1 ''"
              " | WRONG_NESTING 19:5 '' opened 18:1 rung"
              " | UNCLOSED_BLOCK 22:1 '' opened 18:1 rung",
              Faults(c));
    ASSERT_EQ(4, c.prog.numRungs);
    EXPECT_EQ(2, Rung(c, 0)->slots.size());
    EXPECT_EQ(1, Rung(c, 1)->slots.size());
    EXPECT_EQ(1, Rung(c, 2)->slots.size());
    EXPECT_EQ(2, Rung(c, 3)->slots.size());
    EXPECT_EQ("14:5", At(PlaceOf(c.places, Item(Rung(c, 2), 0)).at));
}

TEST(ReaderFaults, RecoveringAFullBlockNotesItOnceAndKeepsFifteen) {
    Compilation c;
    std::string text = "PROGRAM\nRUNG\n";
    for (int i = 0; i < 17; i++) text += "    SHORT\n";
    text += "END\nRUNG\n    OPEN\nEND\n";
    EXPECT_EQ(LOAD_FAILED, Load(c, text, READ_RECOVER));
    EXPECT_EQ("BLOCK_FULL 18:5 '' opened 2:1 rung", Faults(c));
    ASSERT_EQ(2, c.prog.numRungs);
    EXPECT_EQ(15, Rung(c, 0)->slots.size());
}

TEST(ReaderFaults, NearestKeyword) {
    const struct {
        const char *word;
        const char *nearest;
    } cases[] = {{"COIIL", "COIL"},  {"coil", "COIL"},         {"CONTACT", "CONTACTS"},
                 {"TNO", "TON"},     {"PARALEL", "PARALLEL"},  {"SERIESS", "SERIES"},
                 {"EDN", "END"},     {"#", nullptr},           {"LAMP", nullptr},
                 {"X", nullptr},     {"MOV", "MOVE"},          {"SHIFT-REGISTER", "SHIFT_REGISTER"}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.word);
        const char *got = NearestKeyword(k.word);
        EXPECT_EQ(k.nearest ? std::string(k.nearest) : "(none)", got ? std::string(got) : "(none)");
    }
}
