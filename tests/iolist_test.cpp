// Tests of the I/O list builder on programs built in memory: the type each element gives its
// name, how a name used twice settles its type, the pins carried over from the remembered
// assignments, the sort order, the capacity rules of both lists, and the index GenerateIoList
// returns for an entry it was asked to follow.
#include "compilation/compilation.h"
#include "iolist/iolist.h"
#include "model/circuit.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// One leaf of a test program: its kind, the name the builder should look at, and for a
// shift register its stage count. Other name fields get names the builder must not list.
struct Leaf {
    ElementKind kind;
    std::string name;
    // Stays 0 for a leaf written as just a kind and a name; MakeLeaf reads it for
    // EK_SHIFT_REGISTER alone.
    int32_t number = 0;
};

// The records of the programs built here, for as long as the test process runs.
RecordArena &Records() {
    // Built on the first call and shared by the tests, so records outlive the Compilation whose
    // rungs point at them; a test needs no cleanup of its leaves and circuits.
    static RecordArena records;
    return records;
}

// A name cut to what a leaf may hold, as the I/O list's entries are.
void SetName(LeafName &field, const std::string &name) {
    // Start 0 is valid even for an empty name, so substr cannot throw, and the view cuts a long
    // name without copying the string first.
    field = NewName(Records(), std::string_view(name).substr(0, MAX_NAME_LEN));
}

// Puts shape.name into the field a test is about and gives the remaining operands fixed names of
// their own. Should the builder ever list one of those, it would show up in the described list: a
// MOVE to "dst" must give "dst:GEN", with no "msrc" beside it.
LeafElement *MakeLeaf(const Leaf &shape) {
    LeafElement *e = NewLeaf(Records(), shape.kind);
    auto &d = e->d;
    switch (shape.kind) {
    case EK_CONTACTS: SetName(d.contacts.name, shape.name); break;
    case EK_COIL: SetName(d.coil.name, shape.name); break;
    case EK_TON:
    case EK_TOF:
    case EK_RTO: SetName(d.timer.name, shape.name); break;
    case EK_CTU:
    case EK_CTD:
    case EK_CTC: SetName(d.counter.name, shape.name); break;
    case EK_RES: SetName(d.reset.name, shape.name); break;
    case EK_MOVE:
        SetName(d.move.dest, shape.name);
        SetName(d.move.src, "msrc");
        break;
    case EK_ADD:
    case EK_SUB:
    case EK_MUL:
    case EK_DIV:
        SetName(d.math.dest, shape.name);
        SetName(d.math.op1, "mop1");
        SetName(d.math.op2, "mop2");
        break;
    case EK_EQU:
    case EK_NEQ:
    case EK_GRT:
    case EK_GEQ:
    case EK_LES:
    case EK_LEQ:
        // A comparison only reads its operands, and the expected list for the six comparisons is
        // empty, so here neither shape.name nor "cop2" may be listed.
        SetName(d.cmp.op1, shape.name);
        SetName(d.cmp.op2, "cop2");
        break;
    case EK_READ_ADC: SetName(d.readAdc.name, shape.name); break;
    case EK_SET_PWM: SetName(d.setPwm.name, shape.name); break;
    case EK_UART_RECV:
    case EK_UART_SEND: SetName(d.uart.name, shape.name); break;
    case EK_SHIFT_REGISTER:
        SetName(d.shiftRegister.name, shape.name);
        // Passed on unchecked, so that the tests can hand the builder 0 and negative stage counts.
        d.shiftRegister.stages = shape.number;
        break;
    case EK_LOOK_UP_TABLE:
        SetName(d.lookUpTable.dest, shape.name);
        SetName(d.lookUpTable.index, "tidx");
        break;
    case EK_PIECEWISE_LINEAR:
        SetName(d.piecewiseLinear.dest, shape.name);
        SetName(d.piecewiseLinear.index, "pidx");
        break;
    case EK_FORMATTED_STRING: SetName(d.formattedString.var, shape.name); break;
    case EK_PERSIST: SetName(d.persist.var, shape.name); break;
    // The text is an array inside the leaf, so it is copied with its size as the bound, which cuts
    // a longer text and still ends it with a null. The "%s" keeps a percent sign in the text from
    // being read as a format.
    case EK_COMMENT: snprintf(d.comment.text, sizeof d.comment.text, "%s", shape.name.c_str()); break;
    // Kinds without a name, such as EK_OSR or EK_SHORT, stay as NewLeaf made them.
    default: break;
    }
    return e;
}

// Serves for series and parallel circuits alike: the record does not say here which one it is, the
// kind in the slot that points at it does. A caller must therefore pair the result with EK_SERIES
// or EK_PARALLEL correctly.
Circuit *MakeCircuit(const std::vector<CircuitSlot> &items) {
    return NewCircuit(Records(), items.data(), int32_t(items.size()));
}

// The leaf's kind goes into the slot as well as into the record, and the two must agree, since the
// slot's kind tells a reader how to take the element pointer.
SeriesCircuit *MakeRung(const std::vector<Leaf> &leaves) {
    std::vector<CircuitSlot> items;
    for (const Leaf &l : leaves) items.push_back({l.kind, MakeLeaf(l)});
    return MakeCircuit(items);
}

// Replaces the program's rungs; the list and its settings start empty.
void SetProgram(Compilation &c, const std::vector<std::vector<Leaf>> &rungs) {
    // Has to come before the rungs are added, because the loop appends at numRungs. Called with no
    // rungs, the function leaves an empty program, which the tests of nested circuits then fill by
    // hand through rungs[0] and numRungs.
    ClearProgram(c.prog);
    for (const std::vector<Leaf> &r : rungs) c.prog.rungs[c.prog.numRungs++] = MakeRung(r);
}

// The table is indexed by the value of the IoType, so its order must follow that type's numbering
// from 1 to 12. A value outside that range gives "?" instead of a read past the table.
const char *TypeName(IoType t) {
    static const char *const names[] = {"?",     "IN",  "OUT", "ADC", "UTX", "URX", "PWM",
                                        "RELAY", "TON", "TOF", "RTO", "CTR", "GEN"};
    return t >= 1 && t <= 12 ? names[t] : "?";
}

// "name:TYPE" per entry, "@pin" when a pin is set, separated by blanks.
std::string DescribeEntries(const IoEntry *entries, int count) {
    std::string out;
    for (int i = 0; i < count; i++) {
        out += (i ? " " : "") + std::string(entries[i].name) + ":" + TypeName(entries[i].type);
        // Tests for nonzero, not for positive, so a negative pin is shown too, as in "Xb:IN@-2".
        if (entries[i].pin != 0) out += "@" + std::to_string(entries[i].pin);
    }
    return out;
}

std::string DescribeList(const Compilation &c) { return DescribeEntries(c.prog.io.entries, c.prog.io.count); }

// One call of AppendIoSeenPreviously written as data; a pin of 0 means that no pin is assigned.
struct Remembered {
    const char *name;
    IoType type;
    int32_t pin;
};

// Adds to what is already remembered, in the order given, which matters when a name occurs twice.
// A test that loops over cases must set the count to 0 itself first.
void Remember(Compilation &c, const std::vector<Remembered> &records) {
    for (const Remembered &r : records) AppendIoSeenPreviously(c.ioSeenPreviously, r.name, r.type, r.pin);
}

// Runs GenerateIoList(IoListOf(c), -1), giving what it printed; its result goes to *result.
std::string Generate(Compilation &c, int *result) {
    // Reports pile up in the compilation over several runs, so only those added after this point
    // belong to this call.
    size_t before = c.diag.reports.size();
    *result = GenerateIoList(IoListOf(c), -1);
    std::string printed;
    for (size_t i = before; i < c.diag.reports.size(); i++)
        printed += "compile error ('" + std::string(c.diag.reportFile) + "'): \n" +
                   c.diag.reports[i].message + "\n";
    return printed;
}

// GoogleTest makes a new fixture object for each test, so no list, memory or report passes from
// one test to the next. Cases looped over inside one test do share the compilation.
class IoListBuilder : public testing::Test {
protected:
    Compilation c;
};

// ---------------------------------------------------------------------------------------
// Which name each element lists, and with which type.

struct ElementTypeCase {
    std::vector<Leaf> rung;
    // In the form DescribeList writes; empty when the rung should list nothing.
    std::string list;
};

// A coil's name makes a relay only with a capital R in front: "Ra" is a relay, while "rlower",
// "start" and even "Xa" become outputs. A contact goes by its X, Y or R. Elements that merely
// refer to a name, such as a reset or a comparison, add nothing, so "t" is listed once a TON
// stands beside its RES.
const ElementTypeCase ElementTypeCases[] = {
    {{{EK_CONTACTS, "Xa"}}, "Xa:IN"},
    {{{EK_CONTACTS, "Ya"}}, "Ya:OUT"},
    {{{EK_CONTACTS, "Ra"}}, "Ra:RELAY"},
    {{{EK_COIL, "Ra"}}, "Ra:RELAY"},
    {{{EK_COIL, "Ya"}}, "Ya:OUT"},
    {{{EK_COIL, "Xa"}}, "Xa:OUT"},
    {{{EK_COIL, "start"}}, "start:OUT"},
    {{{EK_COIL, "rlower"}}, "rlower:OUT"},
    {{{EK_TON, "t"}}, "t:TON"},
    {{{EK_TOF, "t"}}, "t:TOF"},
    {{{EK_RTO, "t"}}, "t:RTO"},
    {{{EK_CTU, "c"}}, "c:CTR"},
    {{{EK_CTD, "c"}}, "c:CTR"},
    {{{EK_CTC, "c"}}, "c:CTR"},
    {{{EK_MOVE, "dst"}}, "dst:GEN"},
    {{{EK_ADD, "dst"}}, "dst:GEN"},
    {{{EK_SUB, "dst"}}, "dst:GEN"},
    {{{EK_MUL, "dst"}}, "dst:GEN"},
    {{{EK_DIV, "dst"}}, "dst:GEN"},
    {{{EK_EQU, "a"}, {EK_NEQ, "a"}, {EK_GRT, "a"}, {EK_GEQ, "a"}, {EK_LES, "a"}, {EK_LEQ, "a"}}, ""},
    {{{EK_RES, "t"}}, ""},
    {{{EK_TON, "t"}, {EK_RES, "t"}}, "t:TON"},
    {{{EK_PLACEHOLDER, ""}, {EK_COMMENT, "Xc"}, {EK_OSR, ""}, {EK_OSF, ""}, {EK_SHORT, ""}, {EK_OPEN, ""},
      {EK_MASTER_RELAY, ""}, {EK_PERSIST, "saved"}},
     ""},
    {{{EK_READ_ADC, "Avolts"}}, "Avolts:ADC"},
    {{{EK_SET_PWM, "duty"}}, "duty:PWM"},
    {{{EK_UART_RECV, "rx"}}, "rx:URX"},
    {{{EK_UART_SEND, "tx"}}, "tx:UTX"},
    {{{EK_FORMATTED_STRING, "v"}}, "v:UTX"},
    {{{EK_FORMATTED_STRING, ""}}, ""},
    {{{EK_SHIFT_REGISTER, "reg", 4}}, "reg0:GEN reg1:GEN reg2:GEN reg3:GEN"},
    {{{EK_SHIFT_REGISTER, "reg", 1}}, "reg0:GEN"},
    {{{EK_SHIFT_REGISTER, "reg", 0}}, ""},
    {{{EK_SHIFT_REGISTER, "reg", -3}}, ""},
    {{{EK_LOOK_UP_TABLE, "out"}}, "out:GEN"},
    {{{EK_PIECEWISE_LINEAR, "out"}}, "out:GEN"},
    // Contacts of every bit type and a coil: sorted by type, then name.
    {{{EK_CONTACTS, "Xstart"}, {EK_CONTACTS, "Yled"}, {EK_CONTACTS, "Rflag"}, {EK_COIL, "Ymotor"}},
     "Xstart:IN Yled:OUT Ymotor:OUT Rflag:RELAY"},
};

TEST_F(IoListBuilder, ElementTypes) {
    for (const ElementTypeCase &k : ElementTypeCases) {
        SCOPED_TRACE("list " + k.list);
        SetProgram(c, {k.rung});
        // Starts at a value other than the expected -1, so the check below proves that the call
        // set it.
        int result = 0;
        EXPECT_EQ("", Generate(c, &result));
        EXPECT_EQ(-1, result);
        EXPECT_EQ(k.list, DescribeList(c));
    }
}

// The names of one slot, without a rebuild: they are appended in the order they are met.
TEST_F(IoListBuilder, ExtractNamesAppendsInVisitOrder) {
    // The coil stands before the contact on purpose: a sorted list would put Xa first, so the
    // expected "Yb:OUT Xa:IN" shows that extraction alone does not sort.
    SeriesCircuit *rung = MakeRung({{EK_COIL, "Yb"}, {EK_CONTACTS, "Xa"}, {EK_SHIFT_REGISTER, "s", 2}});
    ParallelCircuit *par = MakeCircuit({{EK_SERIES, rung}, {EK_TON, MakeLeaf({EK_TON, "t"})}});
    c.prog.io.count = 0;
    // The kind is passed beside the pointer because the element pointer alone does not tell a
    // circuit from a leaf.
    EXPECT_TRUE(ExtractNamesFromCircuit(IoListOf(c), EK_PARALLEL, par));
    EXPECT_EQ("Yb:OUT Xa:IN s0:GEN s1:GEN t:TON", DescribeList(c));
}

// ---------------------------------------------------------------------------------------
// A name met twice: a specific type beats IOT_GENERAL; between specific types the first wins.

struct SettleCase {
    // Several rungs, since a name may also meet its second use in a later rung.
    std::vector<std::vector<Leaf>> rungs;
    std::string list;
};

// Names differ by case, so Xa and XA are two entries, with the capital sorted first. In the shift
// register case, r with 2 stages adds r0 and r1 as general; the TON then turns r1 into a timer,
// and as timers sort before general variables the list reads "r1:TON r0:GEN".
const SettleCase SettleCases[] = {
    {{{{EK_MOVE, "t"}, {EK_TON, "t"}}}, "t:TON"},
    {{{{EK_TON, "t"}, {EK_MOVE, "t"}}}, "t:TON"},
    {{{{EK_TON, "t"}, {EK_CTU, "t"}}}, "t:TON"},
    {{{{EK_CTU, "t"}, {EK_TON, "t"}}}, "t:CTR"},
    {{{{EK_CTU, "t"}}, {{EK_TON, "t"}}}, "t:CTR"},
    {{{{EK_ADD, "Xa"}, {EK_CONTACTS, "Xa"}}}, "Xa:IN"},
    {{{{EK_CONTACTS, "Xa"}, {EK_COIL, "Xa"}}}, "Xa:IN"},
    {{{{EK_COIL, "Xa"}, {EK_CONTACTS, "Xa"}}}, "Xa:OUT"},
    {{{{EK_CONTACTS, "Xa"}, {EK_CONTACTS, "Xa"}}}, "Xa:IN"},
    {{{{EK_CONTACTS, "Xa"}, {EK_CONTACTS, "XA"}}}, "XA:IN Xa:IN"},
    {{{{EK_SHIFT_REGISTER, "r", 2}, {EK_TON, "r1"}}}, "r1:TON r0:GEN"},
    {{{{EK_LOOK_UP_TABLE, "v"}, {EK_PIECEWISE_LINEAR, "v"}, {EK_READ_ADC, "v"}}}, "v:ADC"},
};

TEST_F(IoListBuilder, TypeSettling) {
    for (const SettleCase &k : SettleCases) {
        SCOPED_TRACE("list " + k.list);
        SetProgram(c, k.rungs);
        EXPECT_EQ(-1, GenerateIoList(IoListOf(c), -1));
        EXPECT_EQ(k.list, DescribeList(c));
    }
}

// Depth first: the timer inside the parallel branch comes before the counter after it.
TEST_F(IoListBuilder, NestedCircuitsAreVisitedDepthFirst) {
    SetProgram(c, {});
    SeriesCircuit *inner = MakeRung({{EK_TON, "t"}});
    ParallelCircuit *par = MakeCircuit({{EK_SERIES, inner}});
    // Timer and counter share the name "t", and of two specific types the first met wins. The
    // resulting type thus reveals the visit order: it would be CTR if the counter after the branch
    // were reached before the timer inside it.
    c.prog.rungs[0] = MakeCircuit({{EK_PARALLEL, par}, {EK_CTU, MakeLeaf({EK_CTU, "t"})}});
    c.prog.numRungs = 1;
    EXPECT_EQ(-1, GenerateIoList(IoListOf(c), -1));
    EXPECT_EQ("t:TON", DescribeList(c));
}

TEST_F(IoListBuilder, AppendIoKeepsThePinWhenTheTypeSettles) {
    c.prog.io.count = 0;
    AppendIo(c.prog.io, c.ioIndex, "v", IOT_GENERAL);
    // Set directly in the entry, as AppendIo takes no pin. The calls that follow go from general
    // to general, general to TON, and TON to counter; only the second changes the type, and none
    // may touch the pin.
    c.prog.io.entries[0].pin = 7;
    AppendIo(c.prog.io, c.ioIndex, "v", IOT_GENERAL);
    EXPECT_EQ("v:GEN@7", DescribeList(c));
    AppendIo(c.prog.io, c.ioIndex, "v", IOT_TON);
    EXPECT_EQ("v:TON@7", DescribeList(c));
    AppendIo(c.prog.io, c.ioIndex, "v", IOT_COUNTER);
    EXPECT_EQ("v:TON@7", DescribeList(c));
}

// The list's names are hashed; the entries a rebuild sorts, or a list emptied by hand, must
// still be found (or not) by name, whatever order they stand in.
TEST_F(IoListBuilder, AppendIoFindsNamesAfterTheSortAndAfterAReset) {
    // Met in the order zeta, alpha, mid, the names end up as alpha, mid, zeta, so the sort moves
    // each of them away from the position at which it was added.
    SetProgram(c, {{{EK_MOVE, "zeta"}, {EK_MOVE, "alpha"}, {EK_MOVE, "mid"}}});
    EXPECT_EQ(-1, GenerateIoList(IoListOf(c), -1));
    EXPECT_EQ("alpha:GEN mid:GEN zeta:GEN", DescribeList(c));
    // Zeta now stands at index 2 instead of 0. A lookup that trusted the old position would change
    // the wrong entry or add a second zeta.
    AppendIo(c.prog.io, c.ioIndex, "zeta", IOT_TON);
    AppendIo(c.prog.io, c.ioIndex, "alpha", IOT_COUNTER);
    // A new name goes to the end and stays there, because AppendIo does not sort; only a rebuild
    // does.
    AppendIo(c.prog.io, c.ioIndex, "new", IOT_GENERAL);
    EXPECT_EQ("alpha:CTR mid:GEN zeta:TON new:GEN", DescribeList(c));

    // Empties the list without telling ioIndex, which still knows the old names. They must count
    // as new from here on: zeta comes back as GEN, not with the TON it had before.
    c.prog.io.count = 0;
    AppendIo(c.prog.io, c.ioIndex, "mid", IOT_TOF);
    AppendIo(c.prog.io, c.ioIndex, "zeta", IOT_GENERAL);
    EXPECT_EQ("mid:TOF zeta:GEN", DescribeList(c));
}

// ---------------------------------------------------------------------------------------
// Contacts that have no type stop the run.

TEST_F(IoListBuilder, ContactWithoutTypeIsRefused) {
    // The first character must be a capital X, Y or R. The names cover lower case, an empty name,
    // another capital and a digit.
    const char *names[] = {"start", "xstart", "ystart", "rflag", "", "Aa", "1X"};
    for (const char *name : names) {
        SCOPED_TRACE(std::string("contact '") + name + "'");
        // A valid contact goes first, so the refusal has to come from the second one.
        SetProgram(c, {{{EK_CONTACTS, "Xa"}, {EK_CONTACTS, name}}});
        int result = 0;
        EXPECT_NE("", Generate(c, &result));
        EXPECT_EQ(IO_LIST_REFUSED, result);

        LeafElement *leaf = MakeLeaf({EK_CONTACTS, name});
        // The same refusal one level down: the extraction returns false for the leaf itself,
        // without a rebuild around it.
        EXPECT_FALSE(ExtractNamesFromCircuit(IoListOf(c), EK_CONTACTS, leaf));
    }
}

TEST_F(IoListBuilder, ContactWithoutTypeInANestedBranchIsRefused) {
    SetProgram(c, {});
    // The bad contact follows a good one in a series inside a parallel, so the failure must pass
    // up through both circuits to stop the run.
    ParallelCircuit *par = MakeCircuit({{EK_SERIES, MakeRung({{EK_CONTACTS, "Ra"}, {EK_CONTACTS, "start"}})}});
    c.prog.rungs[0] = MakeCircuit({{EK_PARALLEL, par}});
    c.prog.numRungs = 1;
    int result = 0;
    Generate(c, &result);
    EXPECT_EQ(IO_LIST_REFUSED, result);
}

// ---------------------------------------------------------------------------------------
// The sort.

struct CompareCase {
    IoEntry a, b;
    int sign;  // of CompareIo(a, b)
};

// Type decides first: an output with pin 5 still follows an input without one. Within a type, a
// nonzero pin, even -1, goes before 0, but two pins are not compared with each other: Xa at 9
// comes before Xb at 1. Names then compare character by character, so "X10" precedes "X2", capital
// B precedes small a, and "Xa" precedes "Xab".
const CompareCase CompareCases[] = {
    {{"Xa", IOT_DIGITAL_IN, 0}, {"Xa", IOT_DIGITAL_OUT, 0}, -1},
    {{"Aa", IOT_ADC_IN, 0}, {"Ya", IOT_DIGITAL_OUT, 0}, 1},
    {{"Ya", IOT_DIGITAL_OUT, 5}, {"Xa", IOT_DIGITAL_IN, 0}, 1},
    {{"g", IOT_GENERAL, 0}, {"c", IOT_COUNTER, 0}, 1},
    {{"Xz", IOT_DIGITAL_IN, 3}, {"Xa", IOT_DIGITAL_IN, 0}, -1},
    {{"Xa", IOT_DIGITAL_IN, 0}, {"Xz", IOT_DIGITAL_IN, 3}, 1},
    {{"Xz", IOT_DIGITAL_IN, -1}, {"Xa", IOT_DIGITAL_IN, 0}, -1},
    {{"Xa", IOT_DIGITAL_IN, 9}, {"Xb", IOT_DIGITAL_IN, 1}, -1},
    {{"Xb", IOT_DIGITAL_IN, 1}, {"Xa", IOT_DIGITAL_IN, 9}, 1},
    {{"X10", IOT_DIGITAL_IN, 0}, {"X2", IOT_DIGITAL_IN, 0}, -1},
    {{"XB", IOT_DIGITAL_IN, 0}, {"Xa", IOT_DIGITAL_IN, 0}, -1},
    {{"Xa", IOT_DIGITAL_IN, 0}, {"XB", IOT_DIGITAL_IN, 0}, 1},
    {{"Xa", IOT_DIGITAL_IN, 0}, {"Xab", IOT_DIGITAL_IN, 0}, -1},
};

// Reduces a comparison result to -1, 0 or 1, so that the tests depend on its sign and not on its
// size.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(IoListSort, CompareIo) {
    for (const CompareCase &k : CompareCases) {
        SCOPED_TRACE(std::string(k.a.name) + " against " + k.b.name);
        EXPECT_EQ(k.sign, Sign(CompareIo(&k.a, &k.b)));
    }
}

TEST_F(IoListBuilder, ListIsSortedByTypeThenPinThenName) {
    // The first rung has one element for each of the twelve types, in exactly the reverse of the
    // sorted order, so a list left unsorted cannot pass.
    SetProgram(c, {{{EK_MOVE, "gv"}, {EK_CTU, "cnt"}, {EK_RTO, "rto"}, {EK_TOF, "tof"}, {EK_TON, "ton"},
                 {EK_COIL, "Rrel"}, {EK_SET_PWM, "pwm"}, {EK_UART_RECV, "urx"}, {EK_UART_SEND, "utx"},
                 {EK_READ_ADC, "Aadc"}, {EK_COIL, "Yout"}, {EK_CONTACTS, "Xin"}},
                {{EK_CONTACTS, "X2"}, {EK_CONTACTS, "X10"}, {EK_CONTACTS, "Xa"}, {EK_CONTACTS, "XB"},
                 {EK_CONTACTS, "Xz"}}});
    // Among the inputs Xz would come last by name; its pin brings it to the front.
    Remember(c, {{"Xz", IOT_DIGITAL_IN, 3}});
    EXPECT_EQ(-1, GenerateIoList(IoListOf(c), -1));
    EXPECT_EQ("Xz:IN@3 X10:IN X2:IN XB:IN Xa:IN Xin:IN Yout:OUT Aadc:ADC utx:UTX urx:URX pwm:PWM "
              "Rrel:RELAY ton:TON tof:TOF rto:RTO cnt:CTR gv:GEN",
              DescribeList(c));
}

// ---------------------------------------------------------------------------------------
// The remembered list and the pins it carries into the new list.

struct RememberCase {
    std::vector<Remembered> appended;
    std::string remembered;  // IoSeenPreviously afterwards
};

// A record is found by name and type together: a second pin replaces the first, a pin of 0 does
// not erase one, and the same name with another type gets its own record. The names Xnew, Ynew,
// Anew and tnew are not remembered, while close relatives such as "new", "Xnew2" and "XNew" are,
// so the match is exact.
const RememberCase RememberCases[] = {
    {{{"Xa", IOT_DIGITAL_IN, 3}}, "Xa:IN@3"},
    {{{"Xa", IOT_DIGITAL_IN, 0}}, "Xa:IN"},
    {{{"Xa", IOT_DIGITAL_IN, 3}, {"Xa", IOT_DIGITAL_IN, 4}}, "Xa:IN@4"},
    {{{"Xa", IOT_DIGITAL_IN, 3}, {"Xa", IOT_DIGITAL_IN, 0}}, "Xa:IN@3"},
    {{{"Xa", IOT_DIGITAL_IN, 0}, {"Xa", IOT_DIGITAL_IN, 6}}, "Xa:IN@6"},
    {{{"Xa", IOT_DIGITAL_IN, 3}, {"Xa", IOT_DIGITAL_OUT, 4}}, "Xa:IN@3 Xa:OUT@4"},
    {{{"Xnew", IOT_DIGITAL_IN, 5}, {"Ynew", IOT_DIGITAL_OUT, 5}, {"Anew", IOT_ADC_IN, 5}, {"tnew", IOT_TON, 0}},
     ""},
    {{{"new", IOT_GENERAL, 0}, {"XXnew", IOT_DIGITAL_IN, 1}, {"Xnew2", IOT_DIGITAL_IN, 2},
      {"Xne", IOT_DIGITAL_IN, 3}, {"XNew", IOT_DIGITAL_IN, 4}},
     "new:GEN XXnew:IN@1 Xnew2:IN@2 Xne:IN@3 XNew:IN@4"},
};

TEST_F(IoListBuilder, AppendIoSeenPreviously) {
    for (const RememberCase &k : RememberCases) {
        SCOPED_TRACE("remembered " + k.remembered);
        c.ioSeenPreviously.count = 0;
        Remember(c, k.appended);
        EXPECT_EQ(k.remembered, DescribeEntries(c.ioSeenPreviously.entries, c.ioSeenPreviously.count));
    }
}

struct PinCase {
    std::vector<Remembered> remembered;
    std::vector<Leaf> rung;
    std::string list;
};

// Inputs, outputs and ADC entries take a pin, even one remembered under another of these types:
// Xq, remembered as an input at 9, becomes an output at 9. Timers, counters, relays, PWM, UART and
// general entries take none. The first record of a name decides, so Xa remembered as an output
// with pin 0 hides the later input record with pin 6.
const PinCase PinCases[] = {
    {{{"Xstart", IOT_DIGITAL_IN, 5}}, {{EK_CONTACTS, "Xstart"}}, "Xstart:IN@5"},
    {{{"Ymotor", IOT_DIGITAL_OUT, 3}}, {{EK_COIL, "Ymotor"}}, "Ymotor:OUT@3"},
    {{{"Xnew", IOT_DIGITAL_IN, 5}}, {{EK_CONTACTS, "Xnew"}}, "Xnew:IN"},
    {{{"Avolts", IOT_ADC_IN, 40}}, {{EK_READ_ADC, "Avolts"}}, "Avolts:ADC@40"},
    {{{"Xv", IOT_DIGITAL_IN, 40}}, {{EK_READ_ADC, "Xv"}}, "Xv:ADC@40"},
    {{{"Yv", IOT_DIGITAL_OUT, 41}}, {{EK_READ_ADC, "Yv"}}, "Yv:ADC@41"},
    {{{"Xq", IOT_DIGITAL_IN, 9}}, {{EK_COIL, "Xq"}}, "Xq:OUT@9"},
    {{{"Xt", IOT_DIGITAL_IN, 4}}, {{EK_TON, "Xt"}}, "Xt:TON"},
    {{{"Xc", IOT_DIGITAL_IN, 4}}, {{EK_CTU, "Xc"}}, "Xc:CTR"},
    {{{"Xg", IOT_DIGITAL_IN, 3}}, {{EK_MOVE, "Xg"}}, "Xg:GEN"},
    {{{"Ra", IOT_DIGITAL_IN, 3}}, {{EK_CONTACTS, "Ra"}}, "Ra:RELAY"},
    {{{"Yu", IOT_DIGITAL_OUT, 6}}, {{EK_UART_SEND, "Yu"}}, "Yu:UTX"},
    {{{"Yp", IOT_DIGITAL_OUT, 6}}, {{EK_SET_PWM, "Yp"}}, "Yp:PWM"},
    {{{"Xa", IOT_DIGITAL_OUT, 0}, {"Xa", IOT_DIGITAL_IN, 6}}, {{EK_CONTACTS, "Xa"}}, "Xa:IN"},
    {{{"Xa", IOT_DIGITAL_IN, 3}, {"Xa", IOT_DIGITAL_IN, 4}}, {{EK_CONTACTS, "Xa"}}, "Xa:IN@4"},
    {{{"Xa", IOT_DIGITAL_IN, 3}, {"Xa", IOT_DIGITAL_IN, 0}}, {{EK_CONTACTS, "Xa"}}, "Xa:IN@3"},
    {{{"Xb", IOT_DIGITAL_IN, -2}}, {{EK_CONTACTS, "Xa"}, {EK_CONTACTS, "Xb"}}, "Xb:IN@-2 Xa:IN"},
    {{{"xa", IOT_DIGITAL_IN, 2}}, {{EK_CONTACTS, "Xa"}}, "Xa:IN"},
};

TEST_F(IoListBuilder, PinsFromTheRememberedList) {
    for (const PinCase &k : PinCases) {
        SCOPED_TRACE("list " + k.list);
        c.ioSeenPreviously.count = 0;
        Remember(c, k.remembered);
        // Also empties the previous case's list, which the rebuild would otherwise remember first,
        // bringing its pins into this case.
        SetProgram(c, {k.rung});
        EXPECT_EQ(-1, GenerateIoList(IoListOf(c), -1));
        EXPECT_EQ(k.list, DescribeList(c));
    }
}

// A rebuild remembers the current list first, so its pins survive.
TEST_F(IoListBuilder, RebuildRemembersTheCurrentList) {
    Remember(c, {{"Xa", IOT_DIGITAL_IN, 5}});
    SetProgram(c, {{{EK_CONTACTS, "Xa"}, {EK_TON, "t"}}});
    ASSERT_EQ(-1, GenerateIoList(IoListOf(c), -1));
    ASSERT_EQ("Xa:IN@5 t:TON", DescribeList(c));
    // With the memory emptied, the pin can only come from the current list, which the rebuild must
    // save before it replaces it.
    c.ioSeenPreviously.count = 0;
    EXPECT_EQ(-1, GenerateIoList(IoListOf(c), -1));
    EXPECT_EQ("Xa:IN@5 t:TON", DescribeList(c));
    EXPECT_EQ("Xa:IN@5 t:TON", DescribeEntries(c.ioSeenPreviously.entries, c.ioSeenPreviously.count));
}

// n distinct inputs X0, X1, ... with pins 1, 2, ...
void RememberInputs(Compilation &c, int n) {
    // Pins start at i + 1 because a pin of 0 would count as none.
    for (int i = 0; i < n; i++) AppendIoSeenPreviously(c.ioSeenPreviously, ("X" + std::to_string(i)).c_str(), IOT_DIGITAL_IN, i + 1);
}

// Pins are carried with 256 remembered records, but not with 257 or 512. The list itself holds
// 512: the 513th record empties it and becomes its only one, so X512 gets its pin 513 back and X0
// has lost pin 1.
TEST_F(IoListBuilder, RememberedListCapacity) {
    struct Case {
        int remembered;
        std::string list;  // for contacts X0 and X<remembered - 1>
    } cases[] = {
        {256, "X0:IN@1 X255:IN@256"},
        {257, "X0:IN X256:IN"},
        {512, "X0:IN X511:IN"},
        {513, "X512:IN@513 X0:IN"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.remembered);
        c.ioSeenPreviously.count = 0;
        RememberInputs(c, k.remembered);
        if (k.remembered == 513) {
            EXPECT_EQ(1, c.ioSeenPreviously.count);
            EXPECT_STREQ("X512", c.ioSeenPreviously.entries[0].name);
        }
        // The last name remembered; with 513 records it is X512, the one left after the restart.
        std::string last = "X" + std::to_string(k.remembered - 1);
        SetProgram(c, {{{EK_CONTACTS, "X0"}, {EK_CONTACTS, last}}});
        EXPECT_EQ(-1, GenerateIoList(IoListOf(c), -1));
        EXPECT_EQ(k.list, DescribeList(c));
    }
}

TEST_F(IoListBuilder, ProgramListCapacity) {
    // reg0 to reg512: the 513th name is dropped without a word.
    SetProgram(c, {{{EK_SHIFT_REGISTER, "reg", 513}}});
    int result = 0;
    EXPECT_EQ("", Generate(c, &result));
    EXPECT_EQ(-1, result);
    // Stops the test on a wrong count, because the loop below reads that many entries.
    ASSERT_EQ(MAX_IO, c.prog.io.count);
    // Searches the whole list, since after the sort the position no longer tells which name was
    // met last.
    for (int i = 0; i < c.prog.io.count; i++) EXPECT_STRNE("reg512", c.prog.io.entries[i].name);

    // A full list still settles the type of a name it holds.
    SetProgram(c, {{{EK_SHIFT_REGISTER, "reg", 512}, {EK_TON, "other"}, {EK_TON, "reg5"}}});
    // The register alone fills the list with reg0 to reg511, so "other" finds no room, while reg5
    // is already held and may still change from general to TON.
    EXPECT_EQ("", Generate(c, &result));
    ASSERT_EQ(MAX_IO, c.prog.io.count);
    // As the only timer among general variables, reg5 sorts to the front, so describing one entry
    // is enough.
    EXPECT_EQ("reg5:TON", DescribeEntries(c.prog.io.entries, 1));
    for (int i = 0; i < c.prog.io.count; i++) EXPECT_STRNE("other", c.prog.io.entries[i].name);
}

// ---------------------------------------------------------------------------------------
// The index of a followed entry after the rebuild.

TEST_F(IoListBuilder, GenerateReturnsTheNewIndex) {
    // Xb stands before Xa in the rung, so Xa is slot 1 here although it is entry 0 of the sorted
    // list; the rename further down relies on that slot.
    SetProgram(c, {{{EK_CONTACTS, "Xb"}, {EK_CONTACTS, "Xa"}, {EK_TON, "t"}}});
    ASSERT_EQ(-1, GenerateIoList(IoListOf(c), -1));
    ASSERT_EQ("Xa:IN Xb:IN t:TON", DescribeList(c));

    EXPECT_EQ(2, GenerateIoList(IoListOf(c), 2));  // t stays where it is
    AppendIoSeenPreviously(c.ioSeenPreviously, "Xb", IOT_DIGITAL_IN, 7);
    // Index 1 refers to the list before the rebuild, where it is Xb; the result is that name's
    // place in the new list.
    EXPECT_EQ(0, GenerateIoList(IoListOf(c), 1));  // Xb now has a pin and sorts first
    EXPECT_EQ("Xb:IN@7 Xa:IN t:TON", DescribeList(c));

    // Rename Xa in the program: the entry followed is gone.
    LeafElement *xa = static_cast<LeafElement *>(c.prog.rungs[0]->slots[1].element);
    // Changes the leaf in place. The list still says Xa until the next rebuild, so index 1 follows
    // a name that the program no longer has.
    SetName(xa->d.contacts.name, "Xc");
    EXPECT_EQ(-1, GenerateIoList(IoListOf(c), 1));
    EXPECT_EQ("Xb:IN@7 Xc:IN t:TON", DescribeList(c));
    // A negative index other than -1 likewise follows no entry.
    EXPECT_EQ(-1, GenerateIoList(IoListOf(c), -5));
}

// ---------------------------------------------------------------------------------------
// A slot kind that names no element is an internal error.

TEST_F(IoListBuilder, UnknownKindIsAnInternalError) {
    const int32_t kinds[] = {0, 4, 6, 15, -1, 50};
    for (int32_t kind : kinds) {
        SCOPED_TRACE(kind);
        // The leaf itself is well formed, so the error can only come from the kind passed beside
        // it.
        LeafElement *leaf = NewLeaf(Records(), EK_OSR);
        EXPECT_INTERNAL_ERROR(ExtractNamesFromCircuit(IoListOf(c), kind, leaf), IL_IO_RULE, "iolist");
    }
}

}  // namespace
