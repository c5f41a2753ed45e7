// `varnel draw`: the texts each element is drawn with (read from the kinds' operand rows),
// timer delays as the 50 ms cycle makes them, text made safe for XML and fitted to a cell,
// and the command itself: SVG and HTML of every example checked as XML with xmllint, nothing
// fetched from outside, and clear errors for bad usage.
#include "draw/forms.h"
#include "draw/markup.h"

#include "compilation/compilation.h"
#include "fileio/loadsave.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Absolute by way of the VARNEL_TESTS_DIR macro, because the commands below run in temporary
// directories, where a path relative to the tests would not resolve.
const std::string Examples = std::string(VARNEL_TESTS_DIR) + "/../examples";

TEST(DrawForms, DelaysAreWholeCyclesOfFiftyMilliseconds) {
    struct Case {
        int32_t us;
        bool accepted;
        int32_t ms;
    };
    // From the conversion table of the project-file format: n = delay / 50000, n - 1 from 1
    // to 32767; the delay drawn is n cycles of 50 ms.
    const Case cases[] = {
        {99999, false, 50},      {100000, true, 100},        {149999, true, 100},
        {175000, true, 150},     {1000000, true, 1000},      {10000000, true, 10000},
        {1638449999, true, 1638400}, {1638450000, false, 1638450}, {0, false, 0},
        {-100000, false, -100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.us);
        int32_t ms = 0;
        EXPECT_EQ(c.accepted, EffectiveDelayMs(c.us, &ms));
        // The delay is checked for refused rows as well: the function must store n * 50 even when
        // it returns false, as in 99999, which is refused with 50 ms.
        EXPECT_EQ(c.ms, ms);
    }
}

// One element line through the reader.
ElementText Texts(Compilation &c, const char *line, ElementKind *kind) {
    // The reader is given a whole line of a project file, so the newline that ends one is added
    // here.
    std::string text = std::string(line) + "\n";
    LeafElement *leaf = nullptr;
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only stand in functions that
    // return void. A line that fails to load therefore runs on, and the null check below turns it
    // into empty texts instead of passing a null element on.
    EXPECT_EQ(ELEMENT_OK, LoadElementFromFile(c, text.c_str(), &leaf, kind)) << line;
    ElementText t = leaf ? DescribeElement(*kind, leaf) : ElementText{};
    return t;
}

TEST(DrawForms, ElementTextsComeFromTheOperandRows) {
    // The expected result for one element line. Boxes leave the name empty and put their operands
    // in lines; contacts and coils use the name, with a mark in symbol where a coil has one. The
    // value names the variable whose run value belongs beside the element, and stays empty where
    // there is none, as for GRT 5 -3 with its two constants.
    struct Case {
        const char *line;
        DrawShape shape;
        std::string name, symbol;
        std::vector<std::string> lines;
        std::string tooltip, value;
        bool valueIsBit;
    };
    // In the LOOK_UP_TABLE row the count 4 is followed by a flag 0 and then the four values; the
    // flag appears in the tooltip but not in the box. PIECEWISE_LINEAR has no such flag, so after
    // its count 2 the numbers 0 0 10 100 pair up as (0,0) and (10,100). The texts are unescaped at
    // this stage: the COMMENT row expects its angle brackets and ampersand as typed.
    const Case cases[] = {
        {"CONTACTS Xstart 0", DS_CONTACT, "Xstart", "", {}, "CONTACTS Xstart 0", "", false},
        {"COIL Ymotor 0 0 0", DS_COIL, "Ymotor", "", {}, "COIL Ymotor 0 0 0", "Ymotor", true},
        {"COIL Ylamp 1 0 0", DS_COIL, "Ylamp", "/", {}, "COIL Ylamp 1 0 0", "Ylamp", true},
        {"COIL Rlatch 0 1 0", DS_COIL, "Rlatch", "S", {}, "COIL Rlatch 0 1 0", "Rlatch", true},
        {"COIL Rlatch 0 0 1", DS_COIL, "Rlatch", "R", {}, "COIL Rlatch 0 0 1", "Rlatch", true},
        {"COIL Rx 0 1 1", DS_COIL, "Rx", "S", {}, "COIL Rx 0 1 1", "Rx", true},  // the first flag counts
        {"MASTER_RELAY", DS_COIL, "", "MCR", {}, "MASTER_RELAY", "", false},
        {"TON Tpause 5000000", DS_BOX, "", "", {"Tpause", "delay 5000 ms"},
         "TON Tpause 5000000 \xC2\xB5s (5000 ms)", "Tpause", false},
        {"TOF Tfan 175000", DS_BOX, "", "", {"Tfan", "delay 150 ms"}, "TOF Tfan 175000 \xC2\xB5s (150 ms)",
         "Tfan", false},
        {"RTO Tx 99999", DS_BOX, "", "", {"Tx", "delay too short"}, "RTO Tx 99999 \xC2\xB5s (too short)", "Tx",
         false},
        {"CTU Cboxes 10", DS_BOX, "", "", {"Cboxes", "max 10"}, "CTU Cboxes 10", "Cboxes", false},
        {"RES Cboxes", DS_BOX, "", "", {"Cboxes"}, "RES Cboxes", "Cboxes", false},
        {"MOVE speed 150", DS_BOX, "", "", {"dest speed", "src 150"}, "MOVE speed 150", "speed", false},
        {"ADD total total 1", DS_BOX, "", "", {"dest total", "a total", "b 1"}, "ADD total total 1", "total",
         false},
        {"EQU 5 Cstep", DS_BOX, "", "", {"a 5", "b Cstep"}, "EQU 5 Cstep", "Cstep", false},
        {"GRT 5 -3", DS_BOX, "", "", {"a 5", "b -3"}, "GRT 5 -3", "", false},
        {"LOOK_UP_TABLE speed gear 4 0 0 100 250 400", DS_BOX, "", "",
         {"dest speed", "index gear", "count 4", "values 0 100 250 400"},
         "LOOK_UP_TABLE speed gear 4 0; values 0 100 250 400", "speed", false},
        {"PIECEWISE_LINEAR pct raw 2 0 0 10 100", DS_BOX, "", "",
         {"dest pct", "index raw", "count 2", "points (0,0) (10,100)"},
         "PIECEWISE_LINEAR pct raw 2; points (0,0) (10,100)", "pct", false},
        {"SHIFT_REGISTER slot 4", DS_BOX, "", "", {"slot", "stages 4"}, "SHIFT_REGISTER slot 4", "", false},
        {"OSR", DS_BOX, "", "", {}, "OSR", "", false},
        {"SHORT", DS_WIRE, "", "", {}, "SHORT", "", false},
        {"OPEN", DS_OPEN, "", "", {}, "OPEN", "", false},
        {"COMMENT a <note> & more", DS_COMMENT, "", "", {}, "a <note> & more", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // Each row gets its own Compilation, so nothing that one line declares can affect the
        // next. The kind starts at a defined value, so the comparisons below stay meaningful even
        // if the reader fails.
        Compilation comp;
        ElementKind kind = EK_PLACEHOLDER;
        ElementText t = Texts(comp, c.line, &kind);
        // The shape depends on the kind alone, whereas the texts also need the element's operands,
        // so the two come from separate calls.
        EXPECT_EQ(c.shape, DrawFormOf(kind).shape);
        EXPECT_EQ(c.name, t.name);
        EXPECT_EQ(c.symbol, t.symbol);
        EXPECT_EQ(c.lines, t.lines);
        EXPECT_EQ(c.tooltip, t.tooltip);
        EXPECT_EQ(c.value, t.value);
        EXPECT_EQ(c.valueIsBit, t.valueIsBit);
    }
    Compilation comp;
    ElementKind kind;
    // The table does not compare the negated flag. It is checked here for a contact, whose last
    // operand sets it; a negated coil is told apart by the "/" in its symbol instead.
    EXPECT_TRUE(Texts(comp, "CONTACTS Xstop 1", &kind).negated);
    EXPECT_FALSE(Texts(comp, "CONTACTS Xstop 0", &kind).negated);
}

TEST(DrawMarkup, TextIsMadeSafeForXmlAndFittedToACell) {
    EXPECT_EQ("a&lt;b&gt;&amp;&quot;c", XmlEscape("a<b>&\"c"));
    // Each byte that belongs to no valid UTF-8 sequence becomes one replacement character, U+FFFD.
    // The overlong pair C0 AF therefore gives two of them, and the byte after a bad one is kept.
    EXPECT_EQ("X\xEF\xBF\xBDy", CleanText("X\xE9y"));          // a Latin-1 byte
    EXPECT_EQ("\xEF\xBF\xBD", CleanText("\xC3"));               // a cut sequence
    EXPECT_EQ("\xEF\xBF\xBD\xEF\xBF\xBD", CleanText("\xC0\xAF"));  // an overlong form
    // A control character becomes a space. The literal is split because a hex escape takes every
    // hex digit that follows, so an unsplit \x01b would be the single byte 1B.
    EXPECT_EQ("a b", CleanText("a\x01" "b"));
    EXPECT_EQ("\xC3\xA9t\xC3\xA9", CleanText("\xC3\xA9t\xC3\xA9"));
    // Lengths are counted in characters, not bytes: this text has five bytes but three characters.
    // FitText counts the same way and includes the ellipsis in the limit, so seven letters cut to
    // 5 keep four of them.
    EXPECT_EQ(3u, CharCount("\xC3\xA9t\xC3\xA9"));
    EXPECT_EQ("abcdef", FitText("abcdef", 6));
    EXPECT_EQ("abcd\xE2\x80\xA6", FitText("abcdefg", 5));
    EXPECT_EQ("\xC3\xA9\xC3\xA9\xE2\x80\xA6", FitText("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 3));
    struct Case {
        const char *text;
        std::vector<std::string> lines;
    };
    // All rows use lines of 5 characters. "Xab_cdefg" breaks after its separator because the five
    // characters left still fit. In "X_bcdefghi" that break would leave eight, so the first line
    // is simply filled. "Xabcdefghijk" has seven characters left after the first line, so the
    // second holds the ellipsis and the last four.
    const Case cases[] = {
        {"Xsta", {"Xsta"}},
        {"Xabcd", {"Xabcd"}},
        {"Xabcdefgh", {"Xabcd", "efgh"}},
        {"Xabcdefghi", {"Xabcd", "efghi"}},
        {"Xab_cdefg", {"Xab_", "cdefg"}},     // after the separator
        {"X_bcdefghi", {"X_bcd", "efghi"}},   // not so early that the rest overflows
        {"Xa_b_cdef", {"Xa_b_", "cdef"}},
        {"Xabcdefghijk", {"Xabcd", "\xE2\x80\xA6hijk"}},  // the end of the name stays readable
    };
    for (const Case &c : cases) EXPECT_EQ(c.lines, FitTwoLines(c.text, 5)) << c.text;
}

// ---------------------------------------------------------------------------------------
// The command

bool HaveXmllint() { return system("command -v xmllint >/dev/null 2>&1") == 0; }

// xmllint's verdict on a file: empty when it is well-formed XML.
std::string XmlProblems(const std::string &dir, const std::string &file) {
    std::string output;
    // The name stands in single quotes in the shell command, so it must not contain one itself.
    int status = RunShell(dir, "xmllint --noout '" + file + "'", &output);
    // A failure without any output still returns a text, so an empty result can only mean that
    // xmllint exited with 0.
    return status == 0 ? "" : output.empty() ? "xmllint failed" : output;
}

// What a self-contained file must not hold: anything that fetches or links elsewhere.
std::vector<std::string> ExternalReferences(const std::string &text) {
    std::vector<std::string> found;
    std::string rest = text;
    // The two namespace names look like addresses but only identify the markup, and nothing is
    // loaded from them. They are cut from a copy first, or the search for "http:" would report
    // every drawing.
    for (const char *ns : {"http://www.w3.org/2000/svg", "http://www.w3.org/1999/xhtml"}) {
        for (size_t at; (at = rest.find(ns)) != std::string::npos;) rest.erase(at, strlen(ns));
    }
    // This is a plain substring search, so visible text counts too: an example whose comment
    // contained "file:" would fail. Links within the page, such as href="#rung-4", match none of
    // the entries.
    for (const char *bad : {"http:", "https:", "//www", "src=", "url(", "@import", "<link", "xlink:href",
                            "file:", "fetch(", "XMLHttpRequest", "@font-face"})
        if (rest.find(bad) != std::string::npos) found.push_back(bad);
    return found;
}

TEST(DrawCommand, EveryExampleIsWellFormedAndSelfContained) {
    // The skip comes before the temporary directory is made, so a skipped test leaves nothing
    // behind.
    if (!HaveXmllint()) GTEST_SKIP() << "xmllint is missing (Debian: libxml2-utils); .ci/run installs it";
    const std::string dir = MakeTempDir();
    // The examples are listed by name, so a new one is checked only once it is added here.
    for (const char *example : {"conveyor_count", "motor_latch", "press_zone", "push_toggle"}) {
        for (const char *extension : {".svg", ".html"}) {
            std::string out = std::string(example) + extension;
            SCOPED_TRACE(out);
            ToolRun r = RunVarnel(dir, {"draw", Examples + "/" + example + ".ld", "-o", out});
            ASSERT_EQ(0, r.status) << r.err;
            EXPECT_EQ("", r.err);
            EXPECT_NE(std::string::npos, r.out.find(out + ": ")) << r.out;
            EXPECT_EQ("", XmlProblems(dir, out));
            std::string text = ReadFile(dir + "/" + out);
            // Comparing with an empty list, instead of testing for emptiness, makes a failure
            // print which references were found.
            EXPECT_EQ(std::vector<std::string>{}, ExternalReferences(text));
            EXPECT_NE(std::string::npos, text.find("id=\"rung-1\""));
            // Each output is deleted as soon as it is checked, because the rmdir at the end
            // removes only an empty directory.
            remove((dir + "/" + out).c_str());
        }
    }
    rmdir(dir.c_str());
}

TEST(DrawCommand, TheDrawingShowsTheProgramAsWritten) {
    const std::string dir = MakeTempDir();
    ToolRun r = RunVarnel(dir, {"draw", Examples + "/conveyor_count.ld", "-o", "c.html"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("c.html: 4 rungs, 11 elements\n", r.out);
    std::string page = ReadFile(dir + "/c.html");
    // Most entries include the surrounding angle brackets, so they match a complete text in the
    // markup and not a part of a longer one. The entry for the comment is left open at its end,
    // since its text may continue.
    for (const char *shown :
         {"<title>conveyor_count.ld", "<h1>conveyor_count.ld</h1>", "href=\"#rung-4\"", ">Conveyor batch counter",
          ">Xbox<", ">CTU  count up<", ">Cboxes<", ">max 10<", ">TON  on delay<", ">delay 5000 ms<",
          ">RES  reset<", ">Rbatch<", ">Ymotor<", "<title>CONTACTS Rbatch 1</title>", "class=\"rn\"",
          ">4</text>"})
        EXPECT_NE(std::string::npos, page.find(shown)) << shown;
    EXPECT_EQ(std::string::npos, page.find("data-p=")) << "no run data without a trace";
    // The policy stands in the head before anything it governs; the browser tests run the
    // page under it with a silent console.
    size_t policy = page.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; ");
    // A missing policy fails here too: find then returns npos, the largest size_t, which is less
    // than no other position.
    EXPECT_LT(policy, page.find("<style>"));
    remove((dir + "/c.html").c_str());
    rmdir(dir.c_str());
}

TEST(DrawCommand, OddBytesInNamesAndCommentsStayWellFormed) {
    if (!HaveXmllint()) GTEST_SKIP() << "xmllint is missing (Debian: libxml2-utils); .ci/run installs it";
    const std::string dir = MakeTempDir();
    // The comment and the names hold what would break XML if copied unchanged: markup characters,
    // the sequence "]]>", the control byte 07 and the byte E9, which is not valid UTF-8 here. The
    // doubled backslash puts a backslash and an r into the file, not a carriage return.
    WriteFile(dir + "/odd.ld",
              "LADDER PROJECT\n\nPROGRAM\nRUNG\n    COMMENT <b>&amp; \"quoted\" ]]> \\r bell\x07 caf\xE9\nEND\n"
              "RUNG\n    CONTACTS Xcaf\xE9<&> 0\n    COIL Y]]>\"' 0 0 0\nEND\n");
    for (const char *out : {"odd.svg", "odd.html"}) {
        ToolRun r = RunVarnel(dir, {"draw", "odd.ld", "-o", out});
        ASSERT_EQ(0, r.status) << r.err;
        EXPECT_EQ("", XmlProblems(dir, out)) << out;
        remove((dir + "/" + out).c_str());
    }
    remove((dir + "/odd.ld").c_str());
    rmdir(dir.c_str());
}

TEST(DrawCommand, BadUsageIsRefusedClearly) {
    const std::string dir = MakeTempDir();
    const std::string conveyor = Examples + "/conveyor_count.ld";
    WriteFile(dir + "/bad.ld", "LADDER PROJECT\n\nPROGRAM\nRUNG\n    COIIL Ya 0 0 0\nEND\n");
    // An existing output for the row in which bad.ld fails to load; its content is compared after
    // the loop to show that the failed run did not touch it.
    WriteFile(dir + "/keep.svg", "old");
    struct Case {
        std::vector<std::string> args;
        std::string error;  // a part of the message on standard error
    };
    const Case cases[] = {
        {{"draw", conveyor}, "-o"},
        {{"draw", "-o", "x.svg"}, "PROJECT"},
        {{"draw", conveyor, "-o", "x.png"}, "x.png: error: the output file must end in .svg or .html"},
        {{"draw", conveyor, "-o", "x.svg", "--cycle", "3"}, "--cycle needs --trace"},
        {{"draw", conveyor, "-o", "x.svg", "--cycle", "-1"}, "--cycle"},
        {{"draw", "missing.ld", "-o", "x.svg"}, "missing.ld: error: cannot open the project file"},
        {{"draw", "bad.ld", "-o", "keep.svg"}, "bad.ld:"},
        {{"draw", "bad.ld", "-o", "bad.ld.svg", "--no-such-option"}, "no-such-option"},
        {{"draw", conveyor, "-o", "no/such/folder/x.svg"}, "no/such/folder/x.svg: error: cannot write the file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.back());
        ToolRun r = RunVarnel(dir, c.args);
        // Every refusal must exit with 2 and print nothing on standard output, whether the
        // options, the project or the output path is at fault.
        EXPECT_EQ(2, r.status);
        EXPECT_EQ("", r.out);
        EXPECT_NE(std::string::npos, r.err.find(c.error)) << r.err;
    }
    EXPECT_EQ("old", ReadFile(dir + "/keep.svg")) << "a refused project leaves the old drawing";
    EXPECT_FALSE(FileExists(dir + "/x.svg"));
    // A drawing never replaces its own project file.
    WriteFile(dir + "/self.svg", ReadFile(conveyor));
    // The project is given an .svg name so that it passes the check of the output's extension, and
    // the refusal can only come from input and output being the same file.
    ToolRun self = RunVarnel(dir, {"draw", "self.svg", "-o", "self.svg"});
    EXPECT_EQ(2, self.status);
    EXPECT_NE(std::string::npos, self.err.find("-o 'self.svg' is the project file 'self.svg', which draw reads"))
        << self.err;
    EXPECT_EQ(ReadFile(conveyor), ReadFile(dir + "/self.svg"));
    for (const char *f : {"bad.ld", "keep.svg", "self.svg"}) remove((dir + "/" + f).c_str());
    rmdir(dir.c_str());
}

// The drawing is written through a temporary file that mkstemp makes: a user's file named as
// a fixed temporary name would be is left alone, and a link of such a name is not followed.
// A link as the output is followed, as the compiler follows it: its target is replaced.
TEST(DrawCommand, WritesThroughAFreshTemporaryFile) {
    const std::string dir = MakeTempDir();
    const std::string conveyor = Examples + "/conveyor_count.ld";
    WriteFile(dir + "/x.html.tmp", "mine");
    WriteFile(dir + "/victim", "keep");
    // The link's target is relative, so it resolves within the temporary directory. If y.svg were
    // written through the fixed name y.svg.tmp, the drawing would end up in victim.
    std::filesystem::create_symlink("victim", dir + "/y.svg.tmp");
    WriteFile(dir + "/target.svg", "old");
    std::filesystem::create_symlink("target.svg", dir + "/link.svg");
    EXPECT_EQ(0, RunVarnel(dir, {"draw", conveyor, "-o", "x.html"}).status);
    EXPECT_EQ(0, RunVarnel(dir, {"draw", conveyor, "-o", "y.svg"}).status);
    EXPECT_EQ(0, RunVarnel(dir, {"draw", conveyor, "-o", "link.svg"}).status);
    EXPECT_EQ("mine", ReadFile(dir + "/x.html.tmp"));
    EXPECT_EQ("keep", ReadFile(dir + "/victim"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/link.svg"));
    // The drawing has to begin with the XML declaration, which shows that the file behind the link
    // was replaced while the link itself stayed a link.
    EXPECT_EQ(0u, ReadFile(dir + "/target.svg").find("<?xml"));
    size_t files = 0;
    // The condition holds for every entry, so this counts them all, links included. Seven are
    // expected: the five made above, plus x.html and y.svg.
    for (const auto &entry : std::filesystem::directory_iterator(dir)) files += entry.path().filename() != "";
    EXPECT_EQ(7u, files) << "no temporary file is left";
    std::filesystem::remove_all(dir);
}

TEST(DrawCommand, HelpNamesTheOptions) {
    const std::string dir = MakeTempDir();
    // Help succeeds although the project and -o are both absent, which is otherwise refused with
    // status 2.
    ToolRun r = RunVarnel(dir, {"draw", "--help"});
    EXPECT_EQ(0, r.status);
    for (const char *option : {"PROJECT", "--output", "--trace", "--cycle"})
        EXPECT_NE(std::string::npos, r.out.find(option)) << option;
    rmdir(dir.c_str());
}

}  // namespace
