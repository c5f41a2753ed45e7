// Tests of the project-file reader, run in-process on text held in memory: single element
// lines and the leaf each gives, the line reader's carriage-return handling, the header
// settings, the IO LIST block, and whole files with the program tree they load into.
// What the reader prints is only checked where it matters here (silence versus a report);
// the texts themselves belong to the end-to-end tests.
#include "compilation/compilation.h"
#include "testutil.h"
#include "fileio/loadsave.h"
#include "iolist/iolist.h"
#include "model/circuit.h"
#include "targets/mcutable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------
// Helpers: readable descriptions of leaves, circuits and the remembered assignments.

std::string Repeat(const std::string &s, int n) {
    // A count of zero or less gives an empty string, which Items relies on: with one item it asks
    // for n - 1 = 0 repeats.
    std::string out;
    for (int i = 0; i < n; i++) out += s;
    return out;
}

// A flag is one byte; any non-zero byte is true.
int Truth(const bool &flag) {
    // The byte is copied out instead of testing the flag itself, because reading a bool whose
    // stored byte is neither 0 nor 1 is undefined in C++. A stored 2 or 255 therefore comes out as
    // 1, which lets the tables check what a flag field really holds.
    unsigned char byte;
    memcpy(&byte, &flag, 1);
    return byte != 0;
}

// The first n values in braces; "+junk" when a value past them is not zero.
std::string Values(const int16_t *vals, int32_t n, int capacity) {
    // The count comes from the leaf under test, so it is forced into 0..capacity before it is used
    // as an index. A negative count prints "{}", and one that is too large stops at the end of the
    // array.
    if (n < 0) n = 0;
    if (n > capacity) n = capacity;
    std::string out = "{";
    for (int i = 0; i < n; i++) out += (i ? "," : "") + std::to_string(vals[i]);
    out += "}";
    // The slots after the count have to be zero. For "LOOK_UP_TABLE out idx 2 0 10 20 30" the
    // expected text is {10,20}; had the reader stored the surplus 30 as well, the text would end
    // in "+junk" and the comparison would fail.
    for (int i = n; i < capacity; i++)
        if (vals[i] != 0) return out + "+junk";
    return out;
}

// Turns a leaf into one line of text, reading just the part of the record that belongs to the
// kind, so the kind must be the one the reader returned with that leaf. The expected strings in
// the tables below copy this layout, field order and blanks included, so a change here means
// changing them too.
std::string DescribeLeaf(ElementKind kind, const LeafElement *e) {
    const auto &d = e->d;
    // Both helpers put the blank in front of the value, so fields can be chained after the keyword
    // without trailing blanks.
    auto n = [](int32_t v) { return " " + std::to_string(v); };
    auto s = [](const char *t) { return " " + std::string(t); };
    switch (kind) {
    case EK_PLACEHOLDER: return "PLACEHOLDER";
    case EK_SHORT: return "SHORT";
    case EK_OPEN: return "OPEN";
    case EK_MASTER_RELAY: return "MASTER_RELAY";
    case EK_OSR: return "OSR";
    case EK_OSF: return "OSF";
    // The brackets make an empty text and leading blanks visible: "COMMENT  two blanks" gives
    // COMMENT[ two blanks], because just one character after the keyword is skipped.
    case EK_COMMENT: return "COMMENT[" + std::string(d.comment.text) + "]";
    case EK_CONTACTS: return "CONTACTS" + s(d.contacts.name) + n(Truth(d.contacts.negated));
    case EK_COIL:
        return "COIL" + s(d.coil.name) + n(Truth(d.coil.negated)) + n(Truth(d.coil.setOnly)) +
               n(Truth(d.coil.resetOnly));
    case EK_SHIFT_REGISTER:
        return "SHIFT_REGISTER" + s(d.shiftRegister.name) + n(d.shiftRegister.stages);
    case EK_TON: return "TON" + s(d.timer.name) + n(d.timer.delay);
    case EK_TOF: return "TOF" + s(d.timer.name) + n(d.timer.delay);
    case EK_RTO: return "RTO" + s(d.timer.name) + n(d.timer.delay);
    case EK_CTD: return "CTD" + s(d.counter.name) + n(d.counter.max);
    case EK_CTU: return "CTU" + s(d.counter.name) + n(d.counter.max);
    case EK_CTC: return "CTC" + s(d.counter.name) + n(d.counter.max);
    case EK_RES: return "RES" + s(d.reset.name);
    // Destination and source are labelled, so a failure shows at once which of the two fields went
    // wrong.
    case EK_MOVE: return "MOVE dest=" + std::string(d.move.dest) + " src=" + d.move.src;
    case EK_ADD:
    case EK_SUB:
    case EK_MUL:
    case EK_DIV: {
        // The four operations keep their operands in the same d.math fields, so the word chosen
        // here is the sole difference between their descriptions.
        const char *op = kind == EK_ADD ? "ADD" : kind == EK_SUB ? "SUB" : kind == EK_MUL ? "MUL" : "DIV";
        return std::string(op) + " dest=" + d.math.dest + " op1=" + d.math.op1 + " op2=" + d.math.op2;
    }
    case EK_EQU: return "EQU" + s(d.cmp.op1) + s(d.cmp.op2);
    case EK_NEQ: return "NEQ" + s(d.cmp.op1) + s(d.cmp.op2);
    case EK_GRT: return "GRT" + s(d.cmp.op1) + s(d.cmp.op2);
    case EK_GEQ: return "GEQ" + s(d.cmp.op1) + s(d.cmp.op2);
    case EK_LES: return "LES" + s(d.cmp.op1) + s(d.cmp.op2);
    case EK_LEQ: return "LEQ" + s(d.cmp.op1) + s(d.cmp.op2);
    case EK_READ_ADC: return "READ_ADC" + s(d.readAdc.name);
    case EK_SET_PWM: return "SET_PWM" + s(d.setPwm.name) + n(d.setPwm.pwmParam);
    case EK_UART_RECV: return "UART_RECV" + s(d.uart.name);
    case EK_UART_SEND: return "UART_SEND" + s(d.uart.name);
    case EK_PERSIST: return "PERSIST" + s(d.persist.var);
    case EK_FORMATTED_STRING:
        // The variable stands in brackets as well, because "(none)" on the line is stored as an
        // empty name and would otherwise leave no trace in the text.
        return "FORMATTED_STRING [" + std::string(d.formattedString.var) + "] [" +
               d.formattedString.string + "]";
    case EK_LOOK_UP_TABLE: {
        const LookUpTableData &t = d.lookUpTable;
        return "LOOK_UP_TABLE" + s(t.dest) + s(t.index) + n(t.count) + n(Truth(t.flag)) + " " +
               Values(t.vals, t.count, MAX_LOOK_UP_TABLE_LEN);
    }
    case EK_PIECEWISE_LINEAR: {
        const PiecewiseLinearData &t = d.piecewiseLinear;
        // The count is a number of points, and a point takes two values, so twice the count is
        // printed: a count of 2 gives four values, as in {0,0,100,50}.
        return "PIECEWISE_LINEAR" + s(t.dest) + s(t.index) + n(t.count) + " " +
               Values(t.vals, 2 * t.count, 2 * MAX_PWL_POINTS);
    }
    // These two kinds are circuits, not leaves. Describe handles them before it calls this
    // function; if one does arrive here, it falls through to the numeric text below instead of
    // being read as a leaf.
    case EK_SERIES:
    case EK_PARALLEL: break;
    }
    return "kind " + std::to_string(kind);
}

// "S[...]" for a series circuit, "P[...]" for a parallel one, items separated by commas.
std::string Describe(int32_t kind, const void *record) {
    // The kind decides what the untyped record is cast to, so a kind and a record that do not
    // belong together would read the wrong structure. Everything that is not a circuit goes to
    // DescribeLeaf.
    if (kind != EK_SERIES && kind != EK_PARALLEL)
        return DescribeLeaf(ElementKind(kind), static_cast<const LeafElement *>(record));
    // A parallel circuit is read through the same type as a series one, so both kinds have to keep
    // their slots in the same way.
    const SeriesCircuit *c = static_cast<const SeriesCircuit *>(record);
    std::string out = kind == EK_SERIES ? "S[" : "P[";
    // Recurses into each slot with the slot's own kind, so nesting in the text mirrors nesting in
    // the tree: a parallel holding a coil and a series prints as P[COIL ...,S[...]].
    for (int i = 0; i < c->slots.size(); i++) out += (i ? "," : "") + Describe(c->slots[i].kind, c->slots[i].element);
    return out + "]";
}

// All rungs of the program, separated by " | ".
std::string DescribeProgram(const Compilation &c) {
    // A rung is itself a series circuit, hence the fixed kind in the loop. A program without rungs
    // gives an empty string, while one with a single empty rung gives "S[]", so the two cases stay
    // apart in the tables.
    std::string out;
    for (int i = 0; i < c.prog.numRungs; i++) out += (i ? " | " : "") + Describe(EK_SERIES, c.prog.rungs[i]);
    return out;
}

// The type's number is used as an index, so the order of the names must follow the values 1 to 12
// of IoType. Zero and anything beyond 12 give "?" and do not read outside the array.
const char *TypeName(IoType t) {
    static const char *const names[] = {"?",     "IN",    "OUT", "ADC", "UTX", "URX", "PWM",
                                        "RELAY", "TON",   "TOF", "RTO", "CTR", "GEN"};
    return t >= 1 && t <= 12 ? names[t] : "?";
}

// Entries are written in the order they are stored, as name:TYPE@pin, for example "Xstart:IN@2
// Ymotor:OUT@3". The order is thus part of what the tests compare; an empty list gives an empty
// string.
std::string DescribeRemembered(const Compilation &c) {
    std::string out;
    for (int i = 0; i < c.ioSeenPreviously.count; i++) {
        const IoEntry &e = c.ioSeenPreviously.entries[i];
        out += (i ? " " : "") + std::string(e.name) + ":" + TypeName(e.type) + "@" + std::to_string(e.pin);
    }
    return out;
}

// One element line through LoadElementFromFile; the description of the leaf when accepted.
struct ElementOutcome {
    ElementLineResult result;
    std::string leaf;     // empty unless ELEMENT_OK
    std::string printed;  // what the call printed
};

// Uses a compilation of its own for the one line, so reports from an earlier line cannot show up
// in this one. The leaf is turned into text before that compilation goes out of scope, and the
// outcome holds no pointer to it.
ElementOutcome ReadElement(const std::string &line) {
    // These starting values are not looked at unless the line is accepted, so a refused or
    // unmatched line leads to no access through the null pointer.
    LeafElement *leaf = nullptr;
    ElementKind kind = EK_PLACEHOLDER;
    Compilation c;
    ElementLineResult r = LoadElementFromFile(c, line.c_str(), &leaf, &kind);
    ElementOutcome out{r, "", Printed(c)};
    if (r == ELEMENT_OK) {
        out.leaf = DescribeLeaf(kind, leaf);
    }
    return out;
}

// A whole file through LoadProjectFromStream; what it printed goes to *printed when given.
LoadResult LoadText(Compilation &c, const std::string &text, std::string *printed = nullptr) {
    // A copy is needed because fmemopen takes a writable buffer and does not copy it; the string
    // has to stay alive and unchanged until the stream is closed below.
    std::string buffer = text;
    // An empty text goes through an empty temporary file, since fmemopen may reject a size of zero
    // on some systems.
    FILE *f = buffer.empty() ? tmpfile() : fmemopen(&buffer[0], buffer.size(), "r");
    // ADD_FAILURE marks the test as failed but lets it run on, because a helper that returns a
    // value cannot use the ASSERT macros. The lines below therefore still have to cope with a null
    // stream.
    if (!f) ADD_FAILURE() << "could not open the text as a stream";
    // Several tests load many texts into the same compilation. Dropping the old reports first
    // makes the captured text belong to this load alone.
    c.diag.reports.clear();
    LoadResult r = f ? LoadProjectFromStream(c, f) : LOAD_NOT_OPENED;
    std::string out = Printed(c);
    if (f) fclose(f);
    if (printed) *printed = out;
    return r;
}

// Every test starts from a compilation of its own: an empty program, an empty remembered
// list and no output path.
class ReaderClean : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, but a test that loops over a table shares
    // this one object between its cases and has to reset whatever the cases would pass on to each
    // other.
    Compilation c;
};

// The state expected after a failed load of the program part: one rung with a lone placeholder,
// the default settings, no target and an empty IO list. Header values read before the failure must
// be gone, so the callers put values such as CYCLE=5 in their files.
void ExpectNewProgramState(const Compilation &c) {
    EXPECT_EQ("S[PLACEHOLDER]", DescribeProgram(c));
    EXPECT_EQ(10000, c.prog.cycleTime);
    EXPECT_EQ(4000000, c.prog.mcuClock);
    EXPECT_EQ(2400, c.prog.baudRate);
    EXPECT_EQ(nullptr, c.prog.mcu);
    EXPECT_EQ(0, c.prog.io.count);
}

// 1 + 126 = 127 characters, the longest name the reader takes. Both names must be defined above
// the tables that use them, since objects in one source file are initialised in the order they are
// defined.
const std::string Name127 = "X" + std::string(126, 'n');
// 1 + 127 = 128 characters, one more than is accepted, so the pair tests the limit from both
// sides.
const std::string Name128 = "X" + std::string(127, 'n');

// "n" codes of the letter A, as a FORMATTED_STRING line writes them.
std::string Codes(int n) { return Repeat(" 65", n); }

// ---------------------------------------------------------------------------------------
// Element lines.

struct ElementCase {
    // Handed over exactly as written, line feed included; some entries leave the line feed out on
    // purpose to show that an element does not need it.
    std::string line;
    // ELEMENT_NO_MATCH means the text does not have the form of an element, ELEMENT_REFUSED that
    // the form was recognised but a name, text or count breaks a limit. The test also ties the
    // second one to a printed report.
    ElementLineResult result;
    // Left empty for unmatched and refused lines, matching what ReadElement returns for them.
    std::string leaf;  // description of the accepted leaf
};

// Some results need working out. 4294967296 saturates to 2147483647, whose low byte is 255, so the
// flag is true; wrapping would have given 0. In a table, 40000 keeps its low 16 bits and becomes
// 40000 - 65536 = -25536, and 99999999999 saturates first and then gives -1. Character code 321 is
// 256 + 65, hence "A", while 31 and 128 become "X". "RESET x" matches RES and takes "ET" as the
// name, and "CONTACTS Xa1" fails because the name swallows the digit.
const ElementCase ElementCases[] = {
    // Every form, fields in the order they stand on the line.
    {"COMMENT motor control\n", ELEMENT_OK, "COMMENT[motor control]"},
    {"CONTACTS Xstart 1\n", ELEMENT_OK, "CONTACTS Xstart 1"},
    {"COIL Ymotor 0 1 0\n", ELEMENT_OK, "COIL Ymotor 0 1 0"},
    {"COIL Ymotor 1 0 1\n", ELEMENT_OK, "COIL Ymotor 1 0 1"},
    {"PLACEHOLDER\n", ELEMENT_OK, "PLACEHOLDER"},
    {"SHORT\n", ELEMENT_OK, "SHORT"},
    {"OPEN\n", ELEMENT_OK, "OPEN"},
    {"MASTER_RELAY\n", ELEMENT_OK, "MASTER_RELAY"},
    {"SHIFT_REGISTER reg 4\n", ELEMENT_OK, "SHIFT_REGISTER reg 4"},
    {"OSR\n", ELEMENT_OK, "OSR"},
    {"OSF\n", ELEMENT_OK, "OSF"},
    {"TON Tdelay 500000\n", ELEMENT_OK, "TON Tdelay 500000"},
    {"TOF Toff 100\n", ELEMENT_OK, "TOF Toff 100"},
    {"RTO Tret 200\n", ELEMENT_OK, "RTO Tret 200"},
    {"CTD Cdown 5\n", ELEMENT_OK, "CTD Cdown 5"},
    {"CTU Cup 6\n", ELEMENT_OK, "CTU Cup 6"},
    {"CTC Ccirc 7\n", ELEMENT_OK, "CTC Ccirc 7"},
    {"RES Tdelay\n", ELEMENT_OK, "RES Tdelay"},
    {"MOVE total 0\n", ELEMENT_OK, "MOVE dest=total src=0"},
    {"ADD sum a b\n", ELEMENT_OK, "ADD dest=sum op1=a op2=b"},
    {"SUB diff a b\n", ELEMENT_OK, "SUB dest=diff op1=a op2=b"},
    {"MUL prod a 3\n", ELEMENT_OK, "MUL dest=prod op1=a op2=3"},
    {"DIV quot 10 b\n", ELEMENT_OK, "DIV dest=quot op1=10 op2=b"},
    {"EQU a b\n", ELEMENT_OK, "EQU a b"},
    {"NEQ a b\n", ELEMENT_OK, "NEQ a b"},
    {"GRT a b\n", ELEMENT_OK, "GRT a b"},
    {"GEQ a b\n", ELEMENT_OK, "GEQ a b"},
    {"LEQ a b\n", ELEMENT_OK, "LEQ a b"},
    {"LES a b\n", ELEMENT_OK, "LES a b"},
    {"READ_ADC Avolts\n", ELEMENT_OK, "READ_ADC Avolts"},
    {"SET_PWM duty 1000\n", ELEMENT_OK, "SET_PWM duty 1000"},
    {"UART_RECV rx\n", ELEMENT_OK, "UART_RECV rx"},
    {"UART_SEND tx\n", ELEMENT_OK, "UART_SEND tx"},
    {"PERSIST saved\n", ELEMENT_OK, "PERSIST saved"},
    {"FORMATTED_STRING (none) 3 79 75 33\n", ELEMENT_OK, "FORMATTED_STRING [] [OK!]"},
    {"LOOK_UP_TABLE out idx 3 0 10 20 30\n", ELEMENT_OK, "LOOK_UP_TABLE out idx 3 0 {10,20,30}"},
    {"PIECEWISE_LINEAR y x 2 0 0 100 50\n", ELEMENT_OK, "PIECEWISE_LINEAR y x 2 {0,0,100,50}"},
    {"MOVE c 'A'\n", ELEMENT_OK, "MOVE dest=c src='A'"},

    // Begins-with forms ignore what follows the keyword.
    {"OPENED whatever\n", ELEMENT_OK, "OPEN"},
    {"SHORTCUT\n", ELEMENT_OK, "SHORT"},
    {"OSRx 1 2\n", ELEMENT_OK, "OSR"},
    {"PLACEHOLDER", ELEMENT_OK, "PLACEHOLDER"},

    // Blanks match any run of white space, none included; %s stops at white space.
    {"CONTACTSXa 1\n", ELEMENT_OK, "CONTACTS Xa 1"},
    {"CONTACTS\t Xa \t 1\n", ELEMENT_OK, "CONTACTS Xa 1"},
    {"TONTa 5\n", ELEMENT_OK, "TON Ta 5"},
    {"RESET x\n", ELEMENT_OK, "RES ET"},
    {"MOVE\ta\tb\n", ELEMENT_OK, "MOVE dest=a src=b"},
    {"CONTACTS Xa 1", ELEMENT_OK, "CONTACTS Xa 1"},

    // %d: optional sign, digits; whatever follows the last field is ignored.
    {"CONTACTS Xa +1\n", ELEMENT_OK, "CONTACTS Xa 1"},
    {"CONTACTS Xa -1\n", ELEMENT_OK, "CONTACTS Xa 1"},
    {"CONTACTS Xa 1x\n", ELEMENT_OK, "CONTACTS Xa 1"},
    {"TON Tdelay 500000 extra words here\n", ELEMENT_OK, "TON Tdelay 500000"},
    {"TON Tneg -20\n", ELEMENT_OK, "TON Tneg -20"},
    {"EQU a b c\n", ELEMENT_OK, "EQU a b"},

    // Missing or unconvertible fields, case, unknown keywords: no element.
    {"CONTACTS Xa\n", ELEMENT_NO_MATCH, ""},
    {"CONTACTS Xa1\n", ELEMENT_NO_MATCH, ""},
    {"CONTACTS Xa x\n", ELEMENT_NO_MATCH, ""},
    {"CONTACTS Xa +\n", ELEMENT_NO_MATCH, ""},
    {"COIL Ya 0\n", ELEMENT_NO_MATCH, ""},
    {"COIL Ya 0 0\n", ELEMENT_NO_MATCH, ""},
    {"MOVE a\n", ELEMENT_NO_MATCH, ""},
    {"ADD a b\n", ELEMENT_NO_MATCH, ""},
    {"RES\n", ELEMENT_NO_MATCH, ""},
    {"LOOK_UP_TABLE out idx 3\n", ELEMENT_NO_MATCH, ""},
    {"PIECEWISE_LINEAR y x\n", ELEMENT_NO_MATCH, ""},
    {"FORMATTED_STRING v\n", ELEMENT_NO_MATCH, ""},
    {"SHIFT_REGISTER reg\n", ELEMENT_NO_MATCH, ""},
    {"contacts Xa 1\n", ELEMENT_NO_MATCH, ""},
    {"Contacts Xa 1\n", ELEMENT_NO_MATCH, ""},
    {"comment hello\n", ELEMENT_NO_MATCH, ""},
    {"CONTACT Xa 1\n", ELEMENT_NO_MATCH, ""},
    {" CONTACTS Xa 1\n", ELEMENT_NO_MATCH, ""},
    {"END\n", ELEMENT_NO_MATCH, ""},
    {"END", ELEMENT_NO_MATCH, ""},
    {"SERIES\n", ELEMENT_NO_MATCH, ""},
    {"PARALLEL\n", ELEMENT_NO_MATCH, ""},
    {"\n", ELEMENT_NO_MATCH, ""},
    {"", ELEMENT_NO_MATCH, ""},

    // Flags keep the low eight bits.
    {"CONTACTS Xa 256\n", ELEMENT_OK, "CONTACTS Xa 0"},
    {"CONTACTS Xa 257\n", ELEMENT_OK, "CONTACTS Xa 1"},
    {"CONTACTS Xa 2\n", ELEMENT_OK, "CONTACTS Xa 1"},
    {"COIL Ya 256 257 -256\n", ELEMENT_OK, "COIL Ya 0 1 0"},
    {"LOOK_UP_TABLE d i 1 256 5\n", ELEMENT_OK, "LOOK_UP_TABLE d i 1 0 {5}"},
    {"LOOK_UP_TABLE d i 1 257 5\n", ELEMENT_OK, "LOOK_UP_TABLE d i 1 1 {5}"},

    // Every decimal number saturates to the 32-bit range before its field's own rule.
    {"CONTACTS Xa 4294967296\n", ELEMENT_OK, "CONTACTS Xa 1"},
    {"CONTACTS Xa -4294967295\n", ELEMENT_OK, "CONTACTS Xa 0"},
    {"TON Ta 99999999999\n", ELEMENT_OK, "TON Ta 2147483647"},
    {"TOF Ta -99999999999\n", ELEMENT_OK, "TOF Ta -2147483648"},
    {"CTU Ca 2147483648\n", ELEMENT_OK, "CTU Ca 2147483647"},
    {"SET_PWM p 4294967297\n", ELEMENT_OK, "SET_PWM p 2147483647"},
    {"LOOK_UP_TABLE d i 2 0 99999999999 -99999999999\n", ELEMENT_OK, "LOOK_UP_TABLE d i 2 0 {-1,0}"},
    {"FORMATTED_STRING v 1 4294967361\n", ELEMENT_OK, "FORMATTED_STRING [v] [X]"},
    {"FORMATTED_STRING v 4294967297 65\n", ELEMENT_REFUSED, ""},
    {"LOOK_UP_TABLE d i 4294967298 0 1 2\n", ELEMENT_REFUSED, ""},
    {"PIECEWISE_LINEAR d i 4294967297 1 2\n", ELEMENT_REFUSED, ""},

    // COMMENT: the text starts at the ninth character; escapes.
    {"COMMENT first line\\nsecond line\n", ELEMENT_OK, "COMMENT[first line\nsecond line]"},
    {"COMMENT a\\rb\n", ELEMENT_OK, "COMMENT[a\rb]"},
    {"COMMENT a\\\\b\n", ELEMENT_OK, "COMMENT[a\\b]"},
    {"COMMENT a\\tb\n", ELEMENT_OK, "COMMENT[atb]"},
    {"COMMENT ab\\\n", ELEMENT_OK, "COMMENT[ab]"},
    {"COMMENT ab\\", ELEMENT_OK, "COMMENT[ab]"},
    {"COMMENT \\\\n\n", ELEMENT_OK, "COMMENT[\\n]"},
    {"COMMENT\n", ELEMENT_OK, "COMMENT[]"},
    {"COMMENT", ELEMENT_OK, "COMMENT[]"},
    {"COMMENT \n", ELEMENT_OK, "COMMENT[]"},
    {"COMMENTxhello\n", ELEMENT_OK, "COMMENT[hello]"},
    {"COMMENT  two blanks\n", ELEMENT_OK, "COMMENT[ two blanks]"},
    {"COMMENT text\nafter the line end\n", ELEMENT_OK, "COMMENT[text]"},
    {"COMMENT $ is only a name's problem\n", ELEMENT_OK, "COMMENT[$ is only a name's problem]"},

    // FORMATTED_STRING: "(none)", codes to characters, missing codes, counts.
    {"FORMATTED_STRING (none) 3 65 66 67\n", ELEMENT_OK, "FORMATTED_STRING [] [ABC]"},
    {"FORMATTED_STRING (none) 4 65 66 67\n", ELEMENT_OK, "FORMATTED_STRING [] [ABCX]"},
    {"FORMATTED_STRING v 2 7 200\n", ELEMENT_OK, "FORMATTED_STRING [v] [XX]"},
    {"FORMATTED_STRING v 1 321\n", ELEMENT_OK, "FORMATTED_STRING [v] [A]"},
    {"FORMATTED_STRING v 5 31 32 126 127 128\n", ELEMENT_OK, "FORMATTED_STRING [v] [X ~\x7fX]"},
    {"FORMATTED_STRING v 2 -191 +66\n", ELEMENT_OK, "FORMATTED_STRING [v] [AB]"},
    {"FORMATTED_STRING v 3 72 105 13 10\n", ELEMENT_OK, "FORMATTED_STRING [v] [HiX]"},
    {"FORMATTED_STRING v 2 92 110\n", ELEMENT_OK, "FORMATTED_STRING [v] [\\n]"},
    {"FORMATTED_STRING v 3 65x abc\t 66\n", ELEMENT_OK, "FORMATTED_STRING [v] [AXB]"},
    {"FORMATTED_STRING v 0 65\n", ELEMENT_OK, "FORMATTED_STRING [v] []"},
    {"FORMATTED_STRING v -1 65\n", ELEMENT_OK, "FORMATTED_STRING [v] []"},
    {"FORMATTED_STRING (none)x 1 65\n", ELEMENT_OK, "FORMATTED_STRING [(none)x] [A]"},
    {"FORMATTED_STRING (None) 1 65\n", ELEMENT_OK, "FORMATTED_STRING [(None)] [A]"},

    // LOOK_UP_TABLE and PIECEWISE_LINEAR values.
    {"LOOK_UP_TABLE out idx 4 0 10 20 30\n", ELEMENT_OK, "LOOK_UP_TABLE out idx 4 0 {10,20,30,0}"},
    {"LOOK_UP_TABLE out idx 2 0 10 20 30\n", ELEMENT_OK, "LOOK_UP_TABLE out idx 2 0 {10,20}"},
    {"LOOK_UP_TABLE out idx 3 1 40000 -40000 65536\n", ELEMENT_OK,
     "LOOK_UP_TABLE out idx 3 1 {-25536,25536,0}"},
    {"LOOK_UP_TABLE out idx 0 0\n", ELEMENT_OK, "LOOK_UP_TABLE out idx 0 0 {}"},
    {"PIECEWISE_LINEAR y x 2 0 0 100\n", ELEMENT_OK, "PIECEWISE_LINEAR y x 2 {0,0,100,0}"},
    {"PIECEWISE_LINEAR y x 1 -5 40000 7\n", ELEMENT_OK, "PIECEWISE_LINEAR y x 1 {-5,-25536}"},

    // Names: at most 127 characters, and never beginning with "$".
    {"CONTACTS " + Name127 + " 0\n", ELEMENT_OK, "CONTACTS " + Name127 + " 0"},
    {"CONTACTS " + Name128 + " 0\n", ELEMENT_REFUSED, ""},
    {"COIL " + Name128 + " 0 0 0\n", ELEMENT_REFUSED, ""},
    {"TON " + Name128 + " 5\n", ELEMENT_REFUSED, ""},
    {"MOVE " + Name127 + " " + Name127 + "\n", ELEMENT_OK,
     "MOVE dest=" + Name127 + " src=" + Name127},
    {"MOVE a " + Name128 + "\n", ELEMENT_REFUSED, ""},
    {"ADD a b " + Name128 + "\n", ELEMENT_REFUSED, ""},
    {"GEQ " + Name128 + " b\n", ELEMENT_REFUSED, ""},
    {"LOOK_UP_TABLE d " + Name128 + " 1 0 5\n", ELEMENT_REFUSED, ""},
    {"PIECEWISE_LINEAR " + Name128 + " x 1 0 0\n", ELEMENT_REFUSED, ""},
    {"FORMATTED_STRING " + Name128 + " 1 65\n", ELEMENT_REFUSED, ""},
    {"PERSIST " + Name128 + "\n", ELEMENT_REFUSED, ""},
    {"SHIFT_REGISTER " + Name128 + " 2\n", ELEMENT_REFUSED, ""},
    {"CONTACTS $x 0\n", ELEMENT_REFUSED, ""},
    {"CONTACTS $ 0\n", ELEMENT_REFUSED, ""},
    {"COIL $rung_top 0 0 0\n", ELEMENT_REFUSED, ""},
    {"MOVE a $b\n", ELEMENT_REFUSED, ""},
    {"MOVE $a b\n", ELEMENT_REFUSED, ""},
    {"SUB a b $c\n", ELEMENT_REFUSED, ""},
    {"EQU $a b\n", ELEMENT_REFUSED, ""},
    {"FORMATTED_STRING $v 1 65\n", ELEMENT_REFUSED, ""},
    {"RES $t\n", ELEMENT_REFUSED, ""},
    {"CONTACTS X$a 0\n", ELEMENT_OK, "CONTACTS X$a 0"},

    // Capacities of the texts and tables.
    {"COMMENT " + std::string(383, 'c') + "\n", ELEMENT_OK, "COMMENT[" + std::string(383, 'c') + "]"},
    {"COMMENT " + std::string(384, 'c') + "\n", ELEMENT_REFUSED, ""},
    {"COMMENT " + std::string(382, 'c') + "\\n\n", ELEMENT_OK,
     "COMMENT[" + std::string(382, 'c') + "\n]"},
    {"COMMENT " + Repeat("\\\\", 384) + "\n", ELEMENT_REFUSED, ""},
    {"FORMATTED_STRING v 255" + Codes(255) + "\n", ELEMENT_OK,
     "FORMATTED_STRING [v] [" + std::string(255, 'A') + "]"},
    {"FORMATTED_STRING v 256" + Codes(256) + "\n", ELEMENT_REFUSED, ""},
    {"LOOK_UP_TABLE d i 61 0" + Repeat(" 7", 61) + "\n", ELEMENT_OK,
     "LOOK_UP_TABLE d i 61 0 {7" + Repeat(",7", 60) + "}"},
    {"LOOK_UP_TABLE d i 62 0" + Repeat(" 7", 62) + "\n", ELEMENT_REFUSED, ""},
    {"PIECEWISE_LINEAR d i 31" + Repeat(" 7", 62) + "\n", ELEMENT_OK,
     "PIECEWISE_LINEAR d i 31 {7" + Repeat(",7", 61) + "}"},
    {"PIECEWISE_LINEAR d i 32" + Repeat(" 7", 64) + "\n", ELEMENT_REFUSED, ""},
};

// Runs the table through ReadElement and compares result, description and whether something was
// printed. The checks are EXPECTs, so one wrong line does not hide the ones after it.
TEST(ReaderElement, Lines) {
    for (const ElementCase &k : ElementCases) {
        // Cut to 70 characters because the capacity cases build lines of several hundred.
        SCOPED_TRACE("line: " + k.line.substr(0, 70));
        ElementOutcome got = ReadElement(k.line);
        EXPECT_EQ(k.result, got.result);
        EXPECT_EQ(k.leaf, got.leaf);
        // Only a refusal reports anything; a line that is not an element says nothing.
        EXPECT_EQ(k.result == ELEMENT_REFUSED, !got.printed.empty()) << got.printed;
    }
}

// ---------------------------------------------------------------------------------------
// The line reader.

struct FgetsCase {
    const char *name;
    std::string input;
    // The size passed to the reader, which leaves room for size - 1 characters and the terminator:
    // 5 means pieces of at most four. It must not exceed the 512 bytes of the buffer in the test.
    int size;
    std::vector<std::string> lines;  // every call's text until end of file
};

// The reader takes a piece up to a line feed, the size limit or the end of file, then turns the
// first carriage return into a line feed and ends the text there. From "ab\rcd\nef\n" the first
// piece is "ab\rcd\n", so "cd" is lost. With size 5, "ab\rdefgh\n" is read as "ab\rd", "efgh" and
// "\n", and the "d" disappears. A file with carriage returns alone has no line feed to stop at, so
// it comes in as one piece and just its first line survives.
const FgetsCase FgetsCases[] = {
    {"CRLF becomes LF", "ab\r\ncd\n", 512, {"ab\n", "cd\n"}},
    {"lone CR becomes LF and cuts the rest", "ab\rcd\nef\n", 512, {"ab\n", "ef\n"}},
    {"CR at end of file", "ab\r", 512, {"ab\n"}},
    {"only the first CR counts", "\r\r\n", 512, {"\n"}},
    {"CR-only file is one line", "PROGRAM\rRUNG\rEND\r", 512, {"PROGRAM\n"}},
    {"no line end at end of file", "abc", 512, {"abc"}},
    {"empty line", "\n\n", 512, {"\n", "\n"}},
    {"empty file", "", 512, {}},
    {"long line in pieces of size-1", "abcdefghij\n", 5, {"abcd", "efgh", "ij\n"}},
    {"CRLF split across pieces", "abcd\r\n", 5, {"abcd", "\n"}},
    {"CR inside a piece", "ab\rdefgh\n", 5, {"ab\n", "efgh", "\n"}},
};

TEST(ReaderFgets, Lines) {
    for (const FgetsCase &k : FgetsCases) {
        SCOPED_TRACE(k.name);
        std::string buffer = k.input;
        // The same choice as in LoadText: a temporary file stands in for an empty buffer.
        FILE *f = buffer.empty() ? tmpfile() : fmemopen(&buffer[0], buffer.size(), "r");
        // An ASSERT rather than an EXPECT, because reading from a null stream would crash the run.
        ASSERT_NE(nullptr, f);
        // Collecting stops at 20 lines, far more than the longest expected list, so a reader that
        // failed to signal the end of file would give a wrong list instead of an endless loop.
        std::vector<std::string> got;
        char line[512];
        while (got.size() < 20 && fgetsNoCR(line, k.size, f)) got.push_back(line);
        fclose(f);
        EXPECT_EQ(k.lines, got);
    }
}

// Guards against a reader that looks for the carriage return in the whole buffer instead of
// stopping at the terminator. Such a search would find one in old contents past the text and
// overwrite it.
TEST(ReaderFgets, LeavesTheBufferPastTheTextAlone) {
    std::string input = "ab\n";
    FILE *f = fmemopen(&input[0], input.size(), "r");
    ASSERT_NE(nullptr, f);
    char line[16];
    // The buffer starts out full of carriage returns, so a search running past the terminator
    // would hit one at once.
    memset(line, '\r', sizeof line);
    // On success the reader returns the buffer it was given, as fgets does.
    ASSERT_EQ(line, fgetsNoCR(line, sizeof line, f));
    fclose(f);
    EXPECT_STREQ("ab\n", line);
    // "ab", the line feed and the terminator take bytes 0 to 3, so the untouched part begins at 4.
    for (size_t i = 4; i < sizeof line; i++) EXPECT_EQ('\r', line[i]) << "byte " << i;
}

// ---------------------------------------------------------------------------------------
// Whole files.

// A small project with a header, an IO LIST block and two rungs.
const char ExampleFile[] =
    "LADDER PROJECT\n"
    "MICRO=Atmel AVR ATmega162 40-PDIP\n"
    "CYCLE=10000\n"
    "CRYSTAL=4000000\n"
    "BAUD=2400\n"
    "COMPILED=out.c\n"
    "\n"
    "IO LIST\n"
    "    Xstart at 2\n"
    "    Ymotor at 3\n"
    "END\n"
    "\n"
    "PROGRAM\n"
    "RUNG\n"
    "    CONTACTS Xstart 0\n"
    "    PARALLEL\n"
    "        COIL Ymotor 0 0 0\n"
    "        SERIES\n"
    "            CONTACTS Rlatch 1\n"
    "            TON Tdelay 500000\n"
    "        END\n"
    "    END\n"
    "END\n"
    "RUNG\n"
    "    COMMENT motor control\n"
    "END\n";

// The tree ExampleFile must produce. The contact and the PARALLEL block share the first rung;
// inside the block the coil is one branch and the SERIES block the other. The file's indentation
// leaves no trace.
const char ExampleTree[] =
    "S[CONTACTS Xstart 0,P[COIL Ymotor 0 0 0,S[CONTACTS Rlatch 1,TON Tdelay 500000]]]"
    " | S[COMMENT[motor control]]";

// Adds nothing to the base; TEST_F takes the suite name from the fixture class, so a class of its
// own groups these tests under their own name.
class ReaderFile : public ReaderClean {};

// Loads the example and checks each part of the result: tree, target, settings, report file name
// and remembered pins. The load has to be silent.
TEST_F(ReaderFile, ExampleProject) {
    std::string printed;
    // ASSERT stops the test here on a failed load, since the checks below would then just add
    // follow-up failures.
    ASSERT_EQ(LOAD_OK, LoadText(c, ExampleFile, &printed));
    EXPECT_EQ("", printed);
    EXPECT_EQ(2, c.prog.numRungs);
    EXPECT_EQ(ExampleTree, DescribeProgram(c));
    // Compares addresses, so the program must point into the catalogue itself. Entry 2 is the
    // ATmega162; the ATmega16, whose name is a prefix of that one, is entry 4, so a match on the
    // beginning of a name could pick the wrong record.
    EXPECT_EQ(&SupportedMcus[2], c.prog.mcu);
    EXPECT_EQ(10000, c.prog.cycleTime);
    EXPECT_EQ(4000000, c.prog.mcuClock);
    EXPECT_EQ(2400, c.prog.baudRate);
    EXPECT_STREQ("out.c", c.diag.reportFile);
    // Pins from the IO LIST block go into the remembered list and not into the program's own IO
    // list, which stays empty after a load.
    EXPECT_EQ(0, c.prog.io.count);
    EXPECT_EQ("Xstart:IN@2 Ymotor:OUT@3", DescribeRemembered(c));
}

TEST_F(ReaderFile, CrLfFileLoadsLikeLfFile) {
    std::string crlf;
    // Each line feed becomes a carriage return plus line feed, and nothing else changes. The
    // target and the report file name are checked again below because a carriage return left on
    // those header lines would spoil exactly them.
    for (const char *p = ExampleFile; *p; p++) crlf += *p == '\n' ? std::string("\r\n") : std::string(1, *p);
    ASSERT_EQ(LOAD_OK, LoadText(c, crlf));
    EXPECT_EQ(ExampleTree, DescribeProgram(c));
    EXPECT_EQ(&SupportedMcus[2], c.prog.mcu);
    EXPECT_STREQ("out.c", c.diag.reportFile);
    EXPECT_EQ("Xstart:IN@2 Ymotor:OUT@3", DescribeRemembered(c));
}

struct FileCase {
    const char *name;
    std::string text;
    LoadResult result;
    std::string tree;  // rungs after the load; a malformed file leaves the NewProgram rung
};

// One contact line as it stands in a file, and below it the description it loads into. The two
// differ just by the line feed, which is why expected trees can be built from the second string.
const std::string C = "CONTACTS Xa 0\n";
const std::string Cd = "CONTACTS Xa 0";
// What DescribeProgram gives for the one-placeholder program that a failed load leaves behind.
const std::string Malformed = "S[PLACEHOLDER]";

// The description of n contacts in a row: the first without a comma, then n - 1 more with one in
// front, so Items(3) has three contacts and two commas. Zero gives an empty string.
std::string Items(int n) { return n ? Cd + Repeat("," + Cd, n - 1) : ""; }

// PROGRAM, RUNG and END must fill their line exactly, line feed included, so a trailing blank or a
// missing line feed at the end of the file fails; a lone carriage return passes because the line
// reader turns it into a line feed. Leading blanks are skipped inside a block but not before
// PROGRAM or RUNG. A circuit takes 15 items, and a block counts as one. A rung is a series, so it
// may hold PARALLEL but not SERIES, and from there the two kinds must alternate.
const FileCase FileCases[] = {
    {"empty file", "", LOAD_FAILED, Malformed},
    {"no PROGRAM line", "LADDER PROJECT\nCYCLE=5\n", LOAD_FAILED, Malformed},
    {"PROGRAM last, with its line feed", "PROGRAM\n", LOAD_OK, ""},
    {"PROGRAM last, without a line feed", "PROGRAM", LOAD_FAILED, Malformed},
    {"PROGRAM with a trailing blank", "PROGRAM \n", LOAD_FAILED, Malformed},
    {"indented PROGRAM", " PROGRAM\n", LOAD_FAILED, Malformed},
    {"empty rung", "PROGRAM\nRUNG\nEND\n", LOAD_OK, "S[]"},
    {"one rung", "PROGRAM\nRUNG\n" + C + "COIL Ya 0 0 0\nEND\n", LOAD_OK, "S[" + Cd + ",COIL Ya 0 0 0]"},
    {"two rungs", "PROGRAM\nRUNG\n" + C + "END\nRUNG\nEND\n", LOAD_OK, "S[" + Cd + "] | S[]"},
    {"header lines ignored", "LADDER\n\nWHATEVER=1\n  \nPROGRAM\nRUNG\nEND\n", LOAD_OK, "S[]"},
    {"empty line after the last END", "PROGRAM\nRUNG\nEND\n\n", LOAD_FAILED, Malformed},
    {"line between rungs", "PROGRAM\nRUNG\nEND\nCOMMENT x\nRUNG\nEND\n", LOAD_FAILED, Malformed},
    {"indented RUNG", "PROGRAM\n RUNG\nEND\n", LOAD_FAILED, Malformed},
    {"RUNG with a trailing blank", "PROGRAM\nRUNG \nEND\n", LOAD_FAILED, Malformed},
    {"element where RUNG belongs", "PROGRAM\n" + C, LOAD_FAILED, Malformed},
    {"indented END closes a block", "PROGRAM\nRUNG\n\t " + C + " \t END\n", LOAD_OK, "S[" + Cd + "]"},
    {"END with a trailing blank", "PROGRAM\nRUNG\nEND \n", LOAD_FAILED, Malformed},
    {"last END without a line feed", "PROGRAM\nRUNG\n" + C + "END", LOAD_FAILED, Malformed},
    {"last END ending in a lone CR", "PROGRAM\nRUNG\n" + C + "END\r", LOAD_OK, "S[" + Cd + "]"},
    {"CRLF lines", "PROGRAM\r\nRUNG\r\n" + Cd + "\r\nEND\r\n", LOAD_OK, "S[" + Cd + "]"},
    {"empty line in a block", "PROGRAM\nRUNG\n\nEND\n", LOAD_FAILED, Malformed},
    {"blank line in a block", "PROGRAM\nRUNG\n   \nEND\n", LOAD_FAILED, Malformed},
    {"unknown element", "PROGRAM\nRUNG\nCONTACT Xa 0\nEND\n", LOAD_FAILED, Malformed},
    {"element with a missing field", "PROGRAM\nRUNG\nCONTACTS Xa\nEND\n", LOAD_FAILED, Malformed},
    {"end of file in a rung", "PROGRAM\nRUNG\n" + C, LOAD_FAILED, Malformed},
    {"end of file in a nested block", "PROGRAM\nRUNG\nPARALLEL\nSERIES\n" + C + "END\n", LOAD_FAILED,
     Malformed},
    {"second rung malformed", "PROGRAM\nRUNG\n" + C + "END\nRUNG\nSERIES\nEND\nEND\n", LOAD_FAILED,
     Malformed},
    {"parallel and series nested", "PROGRAM\nRUNG\nPARALLEL\n" + C + "SERIES\n" + C + C + "END\nEND\nEND\n",
     LOAD_OK, "S[P[" + Cd + ",S[" + Cd + "," + Cd + "]]]"},
    {"empty parallel", "PROGRAM\nRUNG\nPARALLEL\nEND\nEND\n", LOAD_OK, "S[P[]]"},
    {"empty series in a parallel", "PROGRAM\nRUNG\nPARALLEL\nSERIES\nEND\nEND\nEND\n", LOAD_OK, "S[P[S[]]]"},
    {"SERIES in a rung", "PROGRAM\nRUNG\nSERIES\nEND\nEND\n", LOAD_FAILED, Malformed},
    {"SERIES in a series", "PROGRAM\nRUNG\nPARALLEL\nSERIES\nSERIES\nEND\nEND\nEND\nEND\n", LOAD_FAILED,
     Malformed},
    {"PARALLEL in a parallel", "PROGRAM\nRUNG\nPARALLEL\nPARALLEL\nEND\nEND\nEND\n", LOAD_FAILED, Malformed},
    {"PARALLEL with a trailing blank", "PROGRAM\nRUNG\nPARALLEL \nEND\nEND\n", LOAD_FAILED, Malformed},
    {"15 items in a rung", "PROGRAM\nRUNG\n" + Repeat(C, 15) + "END\n", LOAD_OK, "S[" + Items(15) + "]"},
    {"16 items in a rung", "PROGRAM\nRUNG\n" + Repeat(C, 16) + "END\n", LOAD_FAILED, Malformed},
    {"16th item a block", "PROGRAM\nRUNG\n" + Repeat(C, 15) + "PARALLEL\nEND\nEND\n", LOAD_FAILED, Malformed},
    {"15 items in a parallel", "PROGRAM\nRUNG\nPARALLEL\n" + Repeat(C, 15) + "END\nEND\n", LOAD_OK,
     "S[P[" + Items(15) + "]]"},
    {"16 items in a parallel", "PROGRAM\nRUNG\nPARALLEL\n" + Repeat(C, 16) + "END\nEND\n", LOAD_FAILED,
     Malformed},
    {"15 items in a series", "PROGRAM\nRUNG\nPARALLEL\nSERIES\n" + Repeat(C, 15) + "END\nEND\nEND\n", LOAD_OK,
     "S[P[S[" + Items(15) + "]]]"},
    {"16 items in a series", "PROGRAM\nRUNG\nPARALLEL\nSERIES\n" + Repeat(C, 16) + "END\nEND\nEND\n",
     LOAD_FAILED, Malformed},
    {"header line after PROGRAM", "PROGRAM\nCYCLE=5\nRUNG\nEND\n", LOAD_FAILED, Malformed},
    {"name too long in a rung", "PROGRAM\nRUNG\nCONTACTS " + Name128 + " 0\nEND\n", LOAD_FAILED, Malformed},
    {"reserved name in a rung", "PROGRAM\nRUNG\nMOVE a $b\nEND\n", LOAD_FAILED, Malformed},
    {"longest name in a rung", "PROGRAM\nRUNG\nCONTACTS " + Name127 + " 0\nEND\n", LOAD_OK,
     "S[CONTACTS " + Name127 + " 0]"},
    {"a line of each common form",
     "PROGRAM\nRUNG\nCONTACTS Xstart 1\nCOIL Ymotor 0 1 0\nTON Tdelay 500000\nMOVE total 0\nSUB diff a b\n"
     "FORMATTED_STRING (none) 3 79 75 33\nLOOK_UP_TABLE out idx 3 0 10 20 30\n"
     "COMMENT first line\\nsecond line\nEND\n",
     LOAD_OK,
     "S[CONTACTS Xstart 1,COIL Ymotor 0 1 0,TON Tdelay 500000,MOVE dest=total src=0,"
     "SUB dest=diff op1=a op2=b,FORMATTED_STRING [] [OK!],LOOK_UP_TABLE out idx 3 0 {10,20,30},"
     "COMMENT[first line\nsecond line]]"},
};

// Loads each text into the fixture's compilation and compares the result and the whole tree, so a
// rung left over from a failed file would be noticed.
TEST_F(ReaderFile, Files) {
    for (const FileCase &k : FileCases) {
        SCOPED_TRACE(k.name);
        // Clears what the previous case loaded, so the tree compared below comes from this file.
        ClearProgram(c.prog);
        EXPECT_EQ(k.result, LoadText(c, k.text));
        EXPECT_EQ(k.tree, DescribeProgram(c));
        if (k.result == LOAD_OK) {
            // A load builds the rungs but not the program's own IO list.
            EXPECT_EQ(0, c.prog.io.count);
        }
    }
}

// The header sets a target and three settings, then the file ends inside its rung. Nothing of this
// may survive the failure, neither the settings nor the contact already read.
TEST_F(ReaderFile, MalformedFileLeavesTheNewProgram) {
    std::string text = "MICRO=Atmel AVR ATmega16 40-PDIP\nCYCLE=5\nCRYSTAL=6\nBAUD=7\nPROGRAM\nRUNG\n" + C;
    EXPECT_EQ(LOAD_FAILED, LoadText(c, text));
    ExpectNewProgramState(c);
}

TEST_F(ReaderFile, RefusedElementLeavesTheNewProgram) {
    // The first rung is complete and the second one breaks on a name beginning with "$". The load
    // must drop both and not keep the good rung.
    std::string text = "CYCLE=5\nPROGRAM\nRUNG\nEND\nRUNG\n" + C + "CONTACTS $x 0\nEND\n";
    std::string printed;
    EXPECT_EQ(LOAD_FAILED, LoadText(c, text, &printed));
    // The refused name has to leave a report.
    EXPECT_NE("", printed);
    ExpectNewProgramState(c);
}

// Rung count and block depth limits, with generated files.
std::string Rungs(int n) { return "PROGRAM\n" + Repeat("RUNG\n" + C + "END\n", n); }

// A rung holding blocks nested n deep (PARALLEL, SERIES, PARALLEL, ...).
std::string Nested(int n) {
    // The outermost block is PARALLEL because the rung around it is already a series; alternating
    // from there keeps the file valid at whatever depth, so just the depth limit can make it fail.
    // One END closes each of the n blocks and a last one closes the rung.
    std::string open;
    for (int i = 0; i < n; i++) open += i % 2 ? "SERIES\n" : "PARALLEL\n";
    return "PROGRAM\nRUNG\n" + open + C + Repeat("END\n", n) + "END\n";
}

struct LimitCase {
    const char *name;
    std::string text;
    LoadResult result;
    // For a file that is refused this is 1, the placeholder rung of the new program.
    int rungs;
};

// Tests both limits at the last accepted value and the first refused one. The rung itself counts
// as depth 1, so Nested(999) puts its innermost block at depth 1000, which loads, and Nested(1000)
// goes one deeper and fails.
TEST_F(ReaderFile, RungAndDepthLimits) {
    const LimitCase cases[] = {
        {"99 rungs", Rungs(99), LOAD_OK, 99},
        {"100 rungs", Rungs(100), LOAD_FAILED, 1},
        {"innermost block at depth 1000", Nested(999), LOAD_OK, 1},
        {"innermost block at depth 1001", Nested(1000), LOAD_FAILED, 1},
    };
    for (const LimitCase &k : cases) {
        SCOPED_TRACE(k.name);
        std::string printed;
        EXPECT_EQ(k.result, LoadText(c, k.text, &printed));
        EXPECT_EQ(k.rungs, c.prog.numRungs);
        // Going over a limit must be reported, while a load that stays within it prints nothing.
        EXPECT_EQ(k.result == LOAD_OK, printed.empty()) << printed;
        if (k.result != LOAD_OK) ExpectNewProgramState(c);
    }
}

// The reset at the start of a load and the unopenable file, through the path variant.
TEST_F(ReaderFile, LoadFromPathStartsFromScratch) {
    // mkstemp writes the chosen name over the six X characters, so this must be a writable array
    // and not a pointer to a literal. The same array then names the file for both loads.
    char path[] = "/tmp/varnel_reader_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text = "PROGRAM\nRUNG\nEND\n";
    // The write must take the whole text, since a shortened file would fail to load for the wrong
    // reason.
    ASSERT_EQ(ssize_t(text.size()), write(fd, text.data(), text.size()));
    close(fd);

    // Leaves old values in the compilation. The file has no header lines, so whatever these fields
    // hold after the load comes from the reset and not from the file.
    c.prog.cycleTime = 5;
    c.prog.mcu = &SupportedMcus[4];
    strcpy(c.diag.reportFile, "stale.c");
    LoadResult r = LoadProjectFromFile(c, path);
    std::string printed = Printed(c);
    // Removed before the checks, so a failing one leaves no file behind, and so that the second
    // load below finds nothing at this path.
    unlink(path);
    EXPECT_EQ(LOAD_OK, r);
    EXPECT_EQ("", printed);
    EXPECT_EQ("S[]", DescribeProgram(c));
    EXPECT_EQ(10000, c.prog.cycleTime);
    EXPECT_EQ(nullptr, c.prog.mcu);
    EXPECT_STREQ("", c.diag.reportFile);

    // Second round with old values again, this time for a path that no longer exists. The reset
    // must have taken place even though no file could be opened.
    c.prog.cycleTime = 5;
    strcpy(c.diag.reportFile, "stale.c");
    // LoadProjectFromFile is called directly here, so the reports are dropped by hand, as LoadText
    // does for the stream variant.
    c.diag.reports.clear();
    r = LoadProjectFromFile(c, path);  // removed above
    printed = Printed(c);
    EXPECT_EQ(LOAD_NOT_OPENED, r);
    // A file that cannot be opened is not reported by the loader; the caller learns of it from the
    // result alone.
    EXPECT_EQ("", printed);
    // No rungs at all, unlike a malformed file, which leaves one rung with a placeholder.
    EXPECT_EQ(0, c.prog.numRungs);
    EXPECT_EQ(10000, c.prog.cycleTime);
    EXPECT_STREQ("", c.diag.reportFile);
}

// ---------------------------------------------------------------------------------------
// Header lines.

struct HeaderCase {
    // May be empty, which checks the defaults. Adding PROGRAM after it makes a complete file with
    // no rungs.
    const char *header;  // lines before "PROGRAM\n"
    // Clock first, then cycle time, then baud rate. A setting that the header leaves out or gives
    // without a usable number is expected at its default of 4000000, 10000 or 2400.
    int32_t mcuClock, cycleTime, baudRate;
    int mcu;                  // index into SupportedMcus, -1 for none
    const char *compileFile;  // the report file name afterwards
};

// Numbers are read up to the first character that does not fit, so "16MHz" gives 16 and "250 us"
// gives 250; leading blanks and a sign are accepted, and a value without digits leaves the setting
// as it was. A repeated setting takes the last value. The keyword must start the line and match in
// case. A target name must match entirely, case and trailing blanks included, and an unknown one
// leaves an earlier match in place, so ATmega16 followed by "Nothing" stays at index 4.
const HeaderCase HeaderCases[] = {
    {"", 4000000, 10000, 2400, -1, ""},
    {"CRYSTAL=8000000\nCYCLE=20000\nBAUD=9600\n", 8000000, 20000, 9600, -1, ""},
    {"CRYSTAL=16MHz\nCYCLE=250 us\nBAUD=9600 baud\n", 16, 250, 9600, -1, ""},
    {"CYCLE=  -5\nBAUD=\t+7\n", 4000000, -5, 7, -1, ""},
    {"CYCLE=\n", 4000000, 10000, 2400, -1, ""},
    {"CYCLE=fast\nBAUD=-\n", 4000000, 10000, 2400, -1, ""},
    {"CYCLE=5\nCYCLE=6\n", 4000000, 6, 2400, -1, ""},
    {" CYCLE=5\ncycle=6\nCYCLE =7\n", 4000000, 10000, 2400, -1, ""},
    {"CRYSTAL=99999999999\nCYCLE=-99999999999\n", 2147483647, -2147483648, 2400, -1, ""},
    {"COMPILED=out dir/x.c\n", 4000000, 10000, 2400, -1, "out dir/x.c"},
    {"COMPILED=a.c\r\n", 4000000, 10000, 2400, -1, "a.c"},
    {"COMPILED=\n", 4000000, 10000, 2400, -1, ""},
    {"COMPILED=a.c\nCOMPILED=b.c\n", 4000000, 10000, 2400, -1, "b.c"},
    {" COMPILED=a.c\n", 4000000, 10000, 2400, -1, ""},
    {"MICRO=Atmel AVR ATmega16 40-PDIP\n", 4000000, 10000, 2400, 4, ""},
    {"MICRO=Atmel AVR ATmega16 40-PDIP\r\n", 4000000, 10000, 2400, 4, ""},
    {"MICRO=Atmel AVR ATmega162 40-PDIP\n", 4000000, 10000, 2400, 2, ""},
    {"MICRO=atmel avr atmega16 40-pdip\n", 4000000, 10000, 2400, -1, ""},
    {"MICRO=Atmel AVR ATmega16 40-PDIP \n", 4000000, 10000, 2400, -1, ""},
    {"MICRO=Atmel AVR ATmega16 40-PDI\n", 4000000, 10000, 2400, -1, ""},
    {"MICRO= Atmel AVR ATmega16 40-PDIP\n", 4000000, 10000, 2400, -1, ""},
    {"MICRO=Atmel AVR ATmega16 40-PDIP\nMICRO=Nothing\n", 4000000, 10000, 2400, 4, ""},
    {"MICRO=Atmel AVR ATmega16 40-PDIP\nMICRO=ANSI C Code\n", 4000000, 10000, 2400, 13, ""},
    {" MICRO=Atmel AVR ATmega16 40-PDIP\n", 4000000, 10000, 2400, -1, ""},
};

class ReaderHeader : public ReaderClean {};

// Loads each header followed by a bare PROGRAM line and checks all the settings, including those
// the header does not mention, so a line that changed the wrong field would be caught.
TEST_F(ReaderHeader, Settings) {
    for (const HeaderCase &k : HeaderCases) {
        SCOPED_TRACE(k.header);
        ClearProgram(c.prog);
        // The report file name belongs to c.diag and not to the program, so it is emptied
        // separately; otherwise the name from one case would still be there in the next.
        c.diag.reportFile[0] = '\0';
        EXPECT_EQ(LOAD_OK, LoadText(c, std::string(k.header) + "PROGRAM\n"));
        EXPECT_EQ(k.mcuClock, c.prog.mcuClock);
        EXPECT_EQ(k.cycleTime, c.prog.cycleTime);
        EXPECT_EQ(k.baudRate, c.prog.baudRate);
        // An index of -1 stands for no target and is turned into a null pointer before the array
        // is touched.
        EXPECT_EQ(k.mcu < 0 ? nullptr : &SupportedMcus[k.mcu], c.prog.mcu);
        EXPECT_STREQ(k.compileFile, c.diag.reportFile);
        EXPECT_EQ(0, c.prog.numRungs);
    }
}

// Goes through the whole catalogue, so new entries are covered without changing the test. It also
// demands distinct names: if two records shared one, the same text could not select both and the
// address check would fail for one of them.
TEST_F(ReaderHeader, EveryCatalogueNameSelectsItsRecord) {
    for (int i = 0; i < NUM_SUPPORTED_MCUS; i++) {
        SCOPED_TRACE(SupportedMcus[i].name);
        ClearProgram(c.prog);
        EXPECT_EQ(LOAD_OK, LoadText(c, "MICRO=" + std::string(SupportedMcus[i].name) + "\nPROGRAM\n"));
        EXPECT_EQ(&SupportedMcus[i], c.prog.mcu);
    }
}

TEST_F(ReaderHeader, UnknownTargetIsReportedAndTheFileStillLoads) {
    std::string printed;
    // The name lacks its package part, so it matches no record. This is reported but does not fail
    // the load: the program simply has no target, and the rung is read as usual.
    EXPECT_EQ(LOAD_OK, LoadText(c, "MICRO=Atmel AVR ATmega16\nPROGRAM\nRUNG\nEND\n", &printed));
    EXPECT_NE("", printed);
    EXPECT_EQ(nullptr, c.prog.mcu);
    EXPECT_EQ("S[]", DescribeProgram(c));
}

// ---------------------------------------------------------------------------------------
// The IO LIST block.

struct IoListCase {
    const char *name;
    // Despite its name, this holds the IO LIST block or blocks as well as other header lines.
    std::string header;  // lines before "PROGRAM\n"
    // The remembered list in the form DescribeRemembered gives; empty when no line of the header
    // counts as an assignment.
    std::string remembered;
};

// In these cases the type follows from the first letter of the name: X gives IN, Y gives OUT and A
// gives ADC. A later pin replaces an earlier one unless it is 0, so 3, 4 and 0 for the same name
// leave 4. Inside a block, lines that are not assignments are skipped, and so is an indented END.
// In the last case "#" and 78 dashes fill one 79-character piece, so "Xq at 4" begins the next
// piece and is taken as a line of its own.
const IoListCase IoListCases[] = {
    {"indented and not", "IO LIST\n    Xstart at 2\nYmotor at 3\n\tAvolts  at\t40\nEND\n",
     "Xstart:IN@2 Ymotor:OUT@3 Avolts:ADC@40"},
    {"no blanks needed around at", "IO LIST\nXa at5\nEND\n", "Xa:IN@5"},
    {"signed and trailing text", "IO LIST\nXa at -3\nYb at +4 pin\nEND\n", "Xa:IN@-3 Yb:OUT@4"},
    {"pin saturates", "IO LIST\nXa at 99999999999\nEND\n", "Xa:IN@2147483647"},
    {"CRLF lines", "IO LIST\r\nXa at 1\r\nEND\r\n", "Xa:IN@1"},
    {"lines that are not assignments", "IO LIST\nXa at\nXb 5\nXc at x\n\njust words\nEND\n", ""},
    {"indented END does not end the block", "IO LIST\nXa at 1\n  END\nXb at 2\nEND\n", "Xa:IN@1 Xb:IN@2"},
    {"same name twice keeps the later non-zero pin", "IO LIST\nXa at 3\nXa at 4\nXa at 0\nEND\n", "Xa:IN@4"},
    {"two blocks", "IO LIST\nXa at 1\nEND\nCYCLE=5\nIO LIST\nYb at 2\nEND\n", "Xa:IN@1 Yb:OUT@2"},
    {"IO LIST with a trailing blank is no block", "IO LIST \nXa at 1\nEND\n", ""},
    {"indented IO LIST is no block", " IO LIST\nXa at 1\nEND\n", ""},
    {"long line arrives in 79-character pieces", "IO LIST\n#" + std::string(78, '-') + "Xq at 4\nEND\n",
     "Xq:IN@4"},
};

class ReaderIoList : public ReaderClean {};

TEST_F(ReaderIoList, Assignments) {
    for (const IoListCase &k : IoListCases) {
        SCOPED_TRACE(k.name);
        // The remembered list is part of the compilation and not of the program, so it is emptied
        // here to keep the assignments of one case out of the next.
        c.ioSeenPreviously.count = 0;
        EXPECT_EQ(LOAD_OK, LoadText(c, k.header + "PROGRAM\n"));
        EXPECT_EQ(k.remembered, DescribeRemembered(c));
    }
}

// In the second text the indented END does not close the block, so PROGRAM, RUNG and the other END
// are skipped as lines that are not assignments, and the file ends inside the block just as in the
// first text.
TEST_F(ReaderIoList, EndOfFileInsideTheBlock) {
    const char *texts[] = {
        "CYCLE=5\nIO LIST\nXa at 1\n",
        "CYCLE=5\nIO LIST\nXa at 1\n  END\nPROGRAM\nRUNG\n  END\n",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        ClearProgram(c.prog);
        EXPECT_EQ(LOAD_FAILED, LoadText(c, text));
        // Unlike a failure in the rungs, this one does not put the new program in place: there is
        // no placeholder rung, and the cycle time from the header line before the block is kept.
        EXPECT_EQ(0, c.prog.numRungs);
        EXPECT_EQ(5, c.prog.cycleTime);
    }
}

// These lines have the form of an assignment, but no type follows from the name; lower-case "xa"
// and "ya" do not count as X and Y names. Where a line of another form is skipped, such a name is
// reported and ends the load, although the rest of the file is well formed.
TEST_F(ReaderIoList, NameWithoutTypeStopsTheLoad) {
    const char *names[] = {"Rrelay", "xa", "Tdelay", "ya"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        std::string printed;
        EXPECT_EQ(LOAD_FAILED, LoadText(c, "IO LIST\n" + std::string(name) + " at 3\nEND\nPROGRAM\nRUNG\nEND\n",
                                        &printed));
        EXPECT_NE("", printed);
    }
}

}  // namespace
