// Tests of renaming: a table of small files with the file each rename gives (written by hand)
// or the refusal it meets, the words the result lists, and varnel rename through the real
// binary, which prints or writes the renamed file and refuses with exit 2, writing nothing.
#include "roundtrip.h"
#include "testutil.h"

#include "compilation/compilation.h"
#include "edit/rename.h"
#include "fileio/writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds each kind of place a name can stand: a pin line, contacts inside and outside a PARALLEL, a
// coil, a timer with its reset, and plain operands. The cases compare the whole written text, so
// this one must stay in the writer's own layout, or untouched lines would show up as differences.
const std::string Motor =
    "IO LIST\n    Xstart at 1\n    Ymotor at 4 the motor\nEND\n\nPROGRAM\n"
    "RUNG\n    PARALLEL\n        CONTACTS Xstart 0\n        CONTACTS Ymotor 0\n    END\n    COIL Ymotor 0 0 0\nEND\n"
    "RUNG\n    CONTACTS Ymotor 0\n    TON Trun 500000\n    RES Trun\n    MOVE last Trun\n    GRT Trun 'A'\nEND\n";

// The register has 3 stages, so slot0, slot1 and slot2 belong to it, while slot3 is an ordinary
// variable that merely looks like a stage. Renaming slot to lane must therefore turn EQU slot2
// slot3 into EQU lane2 slot3.
const std::string Shifting =
    "PROGRAM\nRUNG\n    CONTACTS Xclock 0\n    SHIFT_REGISTER slot 3\n    MOVE slot0 5\n    EQU slot2 slot3\n"
    "    LOOK_UP_TABLE slot1 slot2 2 0 1 2\n    FORMATTED_STRING slot0 2 65 66\nEND\n";

struct RenameCase {
    const char *title;
    std::string before;
    std::string from, to;
    std::string after;  // empty when refused, or when only the rename's being done is checked
    // Compared only for refused cases; a case that must succeed carries RR_NONE here and is judged
    // by r.done and the text.
    RenameRefusal refusal;
};

// The table is built at the first call and shared by reference afterwards. The command test takes
// its expected output from entry 0, so the Xstart to Xbutton case has to stay first.
const std::vector<RenameCase> &Cases() {
    static const std::vector<RenameCase> cases = {
        {"an input, in the IO LIST and every contact", Motor, "Xstart", "Xbutton",
         "IO LIST\n    Xbutton at 1\n    Ymotor at 4 the motor\nEND\n\nPROGRAM\n"
         "RUNG\n    PARALLEL\n        CONTACTS Xbutton 0\n        CONTACTS Ymotor 0\n    END\n    COIL Ymotor 0 0 0\nEND\n"
         "RUNG\n    CONTACTS Ymotor 0\n    TON Trun 500000\n    RES Trun\n    MOVE last Trun\n    GRT Trun 'A'\nEND\n",
         RR_NONE},
        {"an output, its pin line's words kept", Motor, "Ymotor", "Ypump",
         "IO LIST\n    Xstart at 1\n    Ypump at 4 the motor\nEND\n\nPROGRAM\n"
         "RUNG\n    PARALLEL\n        CONTACTS Xstart 0\n        CONTACTS Ypump 0\n    END\n    COIL Ypump 0 0 0\nEND\n"
         "RUNG\n    CONTACTS Ypump 0\n    TON Trun 500000\n    RES Trun\n    MOVE last Trun\n    GRT Trun 'A'\nEND\n",
         RR_NONE},
        {"a timer: its reset, and where its count is read; a constant is no name", Motor, "Trun", "Tlamp",
         "IO LIST\n    Xstart at 1\n    Ymotor at 4 the motor\nEND\n\nPROGRAM\n"
         "RUNG\n    PARALLEL\n        CONTACTS Xstart 0\n        CONTACTS Ymotor 0\n    END\n    COIL Ymotor 0 0 0\nEND\n"
         "RUNG\n    CONTACTS Ymotor 0\n    TON Tlamp 500000\n    RES Tlamp\n    MOVE last Tlamp\n    GRT Tlamp 'A'\nEND\n",
         RR_NONE},
        {"a shift register and its stages, not a name past them", Shifting, "slot", "lane",
         "PROGRAM\nRUNG\n    CONTACTS Xclock 0\n    SHIFT_REGISTER lane 3\n    MOVE lane0 5\n    EQU lane2 slot3\n"
         "    LOOK_UP_TABLE lane1 lane2 2 0 1 2\n    FORMATTED_STRING lane0 2 65 66\nEND\n",
         RR_NONE},
        {"a variable to a longer name", Motor, "last", "last_run_time",
         "IO LIST\n    Xstart at 1\n    Ymotor at 4 the motor\nEND\n\nPROGRAM\n"
         "RUNG\n    PARALLEL\n        CONTACTS Xstart 0\n        CONTACTS Ymotor 0\n    END\n    COIL Ymotor 0 0 0\nEND\n"
         "RUNG\n    CONTACTS Ymotor 0\n    TON Trun 500000\n    RES Trun\n    MOVE last_run_time Trun\n    GRT Trun 'A'\nEND\n",
         RR_NONE},

        {"a stage alone", Shifting, "slot1", "lane", "", RR_STAGE},
        {"a new name of two words", Motor, "last", "last run", "", RR_BAD_NAME},
        {"a new name of the compiler's", Motor, "last", "$last", "", RR_BAD_NAME},
        {"a constant for a name", Motor, "last", "5last", "", RR_BAD_NAME},
        {"a new name too long", Motor, "last", std::string(128, 'l'), "", RR_BAD_NAME},
        {"a name too long for a register's stages", Shifting, "slot", std::string(127, 's'), "", RR_BAD_NAME},
        {"an input to an output", Motor, "Xstart", "Ystart", "", RR_TYPE_CHANGES},
        {"a variable to a relay", Motor, "last", "Rlast", "", RR_TYPE_CHANGES},
        {"an output to a variable", Motor, "Ymotor", "motor", "", RR_TYPE_CHANGES},
        {"a name in use", Motor, "last", "Trun", "", RR_NAME_USED},
        {"a stage's name in use", Shifting, "slot", "lan", "", RR_NONE},
        {"a renamed stage would be in use", Shifting + "RUNG\n    MOVE lane1 0\nEND\n", "slot", "lane", "", RR_NAME_USED},
        {"a name not used", Motor, "Xstop", "Xhalt", "", RR_NOT_USED},
        {"a name the C file cannot hold", Motor, "last", "la-st", "", RR_NO_LONGER_COMPILES},
    };
    return cases;
}

}  // namespace

TEST(Rename, EachCaseGivesItsFileOrItsRefusal) {
    for (const RenameCase &k : Cases()) {
        SCOPED_TRACE(k.title);
        ProjectFile f = FileOf(k.before);
        // Taken before the rename, so that a refused one can be shown to have left the file as it
        // was.
        std::string before = TextOf(f);
        RenameResult r = RenameName(f, k.from, k.to);
        // Both conditions are needed: an empty after with RR_NONE is a rename that must succeed
        // without its text being compared. That is the slot to lan case, whose new stages lan0 to
        // lan2 meet no name in use.
        if (k.after.empty() && k.refusal != RR_NONE) {
            EXPECT_FALSE(r.done);
            EXPECT_EQ(k.refusal, r.refusal) << r.reason;
            EXPECT_FALSE(r.reason.empty());
            EXPECT_EQ(before, TextOf(f));
            continue;
        }
        // A fatal check: when it fails the test ends here and the cases after this one are not
        // run.
        ASSERT_TRUE(r.done) << r.reason;
        if (!k.after.empty()) {
            EXPECT_EQ(k.after, TextOf(f));
        }
        EXPECT_TRUE(RoundTrips(TextOf(f)));
    }
}

TEST(Rename, ListsEveryWordItChanges) {
    ProjectFile f = FileOf(Motor);
    RenameResult r = RenameName(f, "Ymotor", "Ypump");
    ASSERT_TRUE(r.done);
    std::string words;
    // Each changed word becomes a short key. A pin line gives "io item.line"; a word in a rung
    // gives rung/depth/index.operand, where depth is the number of blocks the element is nested
    // in.
    for (const RenamedWord &w : r.words)
        words += w.ioList ? "io " + std::to_string(w.headerItem) + "." + std::to_string(w.ioLine) + " "
                          : std::to_string(w.place.rung) + "/" + std::to_string(w.place.block.size()) + "/" +
                                std::to_string(w.place.index) + "." + std::to_string(w.operand) + " ";
    // The IO LIST comes first, then the program in order. Here 0/1/1.0 is the second contact
    // inside the PARALLEL of rung 0, 0/0/1.0 the coil after that block, and 1/0/0.0 the first
    // contact of rung 1, each at operand 0.
    EXPECT_EQ("io 0.1 0/1/1.0 0/0/1.0 1/0/0.0 ", words);
}

// The renamed program means what it meant: the same C file once the names are swapped back.
TEST(Rename, TheRenamedProgramCompilesToTheSameCode) {
    ProjectFile f = FileOf(Motor);
    std::string original = Meaning(TextOf(f));
    ASSERT_TRUE(RenameName(f, "Trun", "Tlamp").done);
    std::string renamed = Meaning(TextOf(f));
    // The new name has to show in the meaning; without this check a rename that changed nothing
    // would pass the comparison at the end.
    EXPECT_NE(original, renamed);
    ASSERT_TRUE(RenameName(f, "Tlamp", "Trun").done);
    EXPECT_EQ(original, Meaning(TextOf(f)));
}

TEST(Rename, TheCommandPrintsOrWritesAndRefusesWithoutWriting) {
    TestFolder t;
    WriteFile(t / "m.ld", Motor);
    ToolRun r = RunVarnel(t.dir, {"rename", "m.ld", "Xstart", "Xbutton"});
    EXPECT_EQ(0, r.status) << r.err;
    // Without -i the renamed file goes to the output alone, and the file on disk must keep its old
    // text.
    EXPECT_EQ(Cases()[0].after, r.out);
    EXPECT_EQ(Motor, ReadFile(t / "m.ld"));
    // The refusal is tried with -i, the form that would write, so the unchanged file afterwards
    // shows that the refusal came before any writing.
    r = RunVarnel(t.dir, {"rename", "m.ld", "Xstart", "Ystart", "-i"});
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("m.ld: error: cannot rename 'Xstart' to 'Ystart': 'Xstart' is an input (X) and 'Ystart' would be "
              "an output (Y): the first letter decides\n",
              r.err);
    EXPECT_EQ(Motor, ReadFile(t / "m.ld"));
    r = RunVarnel(t.dir, {"rename", "m.ld", "Xstart", "Xbutton", "-i"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.out);
    EXPECT_EQ(Cases()[0].after, ReadFile(t / "m.ld"));
    // With the new name left out, the command ends with the same status as a refused rename.
    r = RunVarnel(t.dir, {"rename", "m.ld", "Xstart"});
    EXPECT_EQ(2, r.status);
}
