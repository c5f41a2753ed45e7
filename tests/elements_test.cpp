// The rung compiler's timers, counters, data-handling elements and formatted strings: the
// exact operation sequence each kind produces (operands in field order, literals), the
// fresh names they take in compile order, and the compile-time checks that refuse an
// element, report only the first error and stop appending code.
#include "compilation/compilation.h"
#include "intcode/intcode.h"
#include "testutil.h"
#include "intcode_view.h"
#include "ladder_builder.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

using Ops = std::vector<std::string>;

namespace {

// The node state of a rung's own series: an element placed there reads it as its input and leaves
// its output in it for the next element. Inside a parallel branch the state goes by another name,
// such as $parThis_0000, so these expectations hold only for an element standing directly in the
// rung.
const std::string S = "$rung_top";

// Element builders: each fills the payload of a fresh leaf.
CircuitSlot Timer(ElementKind kind, const std::string &name, int32_t delay) {
    // The delay is in microseconds, so 1000000 is one second; the compiler turns it into a number
    // of scans.
    CircuitSlot s = Leaf(kind);
    LeafOf(s)->d.timer.name = BuilderName(name.c_str());
    LeafOf(s)->d.timer.delay = delay;
    return s;
}

CircuitSlot Reset(const char *name) {
    CircuitSlot s = Leaf(EK_RES);
    LeafOf(s)->d.reset.name = BuilderName(name);
    return s;
}

// The limit is a full int32_t so that values such as 40000 or -40000 reach the compile-time range
// check unchanged instead of wrapping to 16 bits on the way.
CircuitSlot Counter(ElementKind kind, const char *name, int32_t max) {
    CircuitSlot s = Leaf(kind);
    LeafOf(s)->d.counter.name = BuilderName(name);
    LeafOf(s)->d.counter.max = max;
    return s;
}

// Both operands are plain text. The compiler decides from the first character whether one is a
// variable or a constant: a digit, a minus sign or a quote makes it a constant, which is valid as
// a source but refused as a destination.
CircuitSlot Move(const char *dest, const char *src) {
    CircuitSlot s = Leaf(EK_MOVE);
    LeafOf(s)->d.move.dest = BuilderName(dest);
    LeafOf(s)->d.move.src = BuilderName(src);
    return s;
}

CircuitSlot Math(ElementKind kind, const char *dest, const char *a, const char *b) {
    CircuitSlot s = Leaf(kind);
    LeafOf(s)->d.math.dest = BuilderName(dest);
    LeafOf(s)->d.math.op1 = BuilderName(a);
    LeafOf(s)->d.math.op2 = BuilderName(b);
    return s;
}

CircuitSlot Cmp(ElementKind kind, const char *a, const char *b) {
    CircuitSlot s = Leaf(kind);
    LeafOf(s)->d.cmp.op1 = BuilderName(a);
    LeafOf(s)->d.cmp.op2 = BuilderName(b);
    return s;
}

// The name is only a stem: the stages are the variables name0, name1 and so on, so 4 stages of
// "reg" use reg0 to reg3. This is why the permitted name length depends on the number of stages.
CircuitSlot ShiftRegister(const std::string &name, int32_t stages) {
    CircuitSlot s = Leaf(EK_SHIFT_REGISTER);
    LeafOf(s)->d.shiftRegister.name = BuilderName(name.c_str());
    LeafOf(s)->d.shiftRegister.stages = stages;
    return s;
}

CircuitSlot Table(const char *dest, const char *index, std::vector<int16_t> vals) {
    CircuitSlot s = Leaf(EK_LOOK_UP_TABLE);
    LookUpTableData &t = LeafOf(s)->d.lookUpTable;
    t.dest = BuilderName(dest);
    t.index = BuilderName(index);
    t.count = int32_t(vals.size());
    for (size_t i = 0; i < vals.size(); i++) t.vals[i] = vals[i];
    return s;
}

// xy holds the points as x0, y0, x1, y1, ...
CircuitSlot Pwl(const char *dest, const char *index, std::vector<int16_t> xy) {
    CircuitSlot s = Leaf(EK_PIECEWISE_LINEAR);
    PiecewiseLinearData &t = LeafOf(s)->d.piecewiseLinear;
    t.dest = BuilderName(dest);
    t.index = BuilderName(index);
    // The count is in points, not values: {0, 0, 10, 100} is four values but two points, which
    // make one segment.
    t.count = int32_t(xy.size() / 2);
    for (size_t i = 0; i < xy.size(); i++) t.vals[i] = xy[i];
    return s;
}

// An empty var means that no variable is interpolated. The text is stored with its escapes
// unprocessed, so the C++ literal "\\-3" puts the three characters \-3 in the element and the
// compiler under test does the decoding.
CircuitSlot Fmt(const char *var, const char *text) {
    CircuitSlot s = Leaf(EK_FORMATTED_STRING);
    LeafOf(s)->d.formattedString.var = BuilderName(var);
    strcpy(LeafOf(s)->d.formattedString.string, text);
    return s;
}

Ops Cat(std::initializer_list<Ops> parts) {
    Ops all;
    for (const Ops &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The leading space lets a literal be appended straight after an operand or opcode; negative
// values print as " #-20".
std::string Lit(int v) { return " #" + std::to_string(v); }

// While the input is on, the count climbs to p and the output is held off; once the count is p the
// output passes. With p = 19, nineteen scans are held off and the twentieth passes. Losing the
// input at any point puts the count back to 0, so the next delay runs in full.
Ops Ton(const std::string &n, int p) {
    return {"IF_SET " + S, "IF_LESS " + n + Lit(p), "INC " + n, "CLEAR " + S, "END_IF",
            "ELSE", "SET_VAR " + n + " #0", "END_IF"};
}

// One look-up table entry: index compared with the loop value in $scratch.
Ops TableEntry(const std::string &index, const std::string &dest, int i, int v) {
    // Each entry is a complete test with no ELSE, so an index that matches no entry leaves the
    // destination as it was. For the table {10, -20, 30}, index 1 stores -20 and index 7 stores
    // nothing.
    return {"SET_VAR $scratch" + Lit(i), "IF_EQU " + index + " $scratch",
            "SET_VAR " + dest + Lit(v), "END_IF"};
}

// The computation of one piecewise-linear segment once $scratch (bit) selects it.
Ops PwlBody(const std::string &index, const std::string &dest, int x0, int y0, int dx, int dy) {
    // Computes dest = (index - x0) * dy / dx + y0, multiplying before dividing to keep the
    // fraction. From (10, 100) to (20, 150), index 14 gives 4 * 50 / 10 + 100 = 120. The bit
    // $scratch and the variable $scratch are separate things that share a name, so loading x0 does
    // not disturb the selection. The destination holds intermediate results, which matters when it
    // is also the index.
    return {"IF_SET $scratch", "SET_VAR $scratch" + Lit(x0),
            "SUB $scratch " + index + " $scratch", "SET_VAR $scratch2" + Lit(dx),
            "SET_VAR $scratch3" + Lit(dy), "MUL " + dest + " $scratch $scratch3",
            "DIV " + dest + " " + dest + " $scratch2", "SET_VAR $scratch" + Lit(y0),
            "ADD " + dest + " " + dest + " $scratch", "END_IF"};
}

// There is no "less or equal" test, so index <= upperX becomes index < upperX + 1. Only the upper
// end is tested: with segments emitted from last to first, an index of 5 passes the test for 20
// and then the one for 10, and the lower segment's result overwrites the other.
Ops PwlSelect(const std::string &index, int upperX) {
    return {"CLEAR $scratch", "IF_LESS " + index + Lit(upperX + 1), "SET $scratch", "END_IF"};
}

// The formatted string's own names in the first compilation.
const std::string P = "$formattedString_0000", V = "$formattedString_0001",
                  Z = "$formattedString_0002", O = "$oneShot_0000";

// The position counts from -len, the text's first character, up to 0, past its end: at
// power-up, with every variable 0, the text counts as sent. A rising edge starts it.
Ops FmtHead(int len) {
    // The one-shot keeps an input that stays on from restarting the text, and it must be copied
    // before the tail overwrites the node state. The first UART_SEND runs with its bit clear, so
    // it sends nothing and only leaves a status in that bit. If the bit comes back set, the
    // working position $scratch3 becomes 0: no character matches, the tail sends nothing, and the
    // real position waits for a later scan.
    return {"IF_SET " + S, "IF_CLEAR " + O, "SET_VAR " + P + Lit(-len), "END_IF", "END_IF",
            "COPY " + O + " " + S, "COPY_VAR $scratch3 " + P, "CLEAR $scratch",
            "UART_SEND $scratch $scratch", "IF_SET $scratch", "SET_VAR $scratch3 #0", "END_IF"};
}

// The tail sends the character that the matching position left in $scratch2, and advances the
// position only when it sends. The output then stays on while characters remain. For "Hi" the
// position goes from -2 to -1 with the output on, then to 0 with it off.
Ops FmtTail() {
    return {"IF_LESS $scratch3 #0", "SET $scratch", "UART_SEND $scratch2 $scratch",
            "INC " + P, "END_IF", "CLEAR " + S, "IF_LESS " + P + " #0", "SET " + S, "END_IF"};
}

// Positions are tested one after another against $scratch3, so at most one character is loaded
// into $scratch2 in a scan.
Ops FmtChar(int k, int c) {
    return {"SET_VAR $scratch" + Lit(k), "IF_EQU $scratch $scratch3", "SET_VAR $scratch2" + Lit(c),
            "END_IF"};
}

// Sets the bit $scratch when position k (from -len) is the one to send.
Ops FmtPosition(int k) {
    // The block opened by the last operation is left open: FmtSign and FmtDigit put their work
    // inside it and close it. The match is turned into a bit first because the work reuses the
    // variable $scratch.
    return {"SET_VAR $scratch" + Lit(k), "CLEAR $scratch", "IF_EQU $scratch $scratch3",
            "SET $scratch", "END_IF", "IF_SET $scratch"};
}

// The sign position also takes the copy of the variable that the digits will use, made positive by
// 0 - w when it is negative. It sends a blank (32) for zero or more and a minus (45) below zero,
// so the text keeps the same length either way.
Ops FmtSign(int k, const std::string &w) {
    return Cat({FmtPosition(k),
                {"COPY_VAR " + V + " " + w, "SET_VAR $scratch2 #32", "IF_LESS " + w + " #0",
                 "SET_VAR $scratch2 #45", "SET_VAR $scratch #0", "SUB " + V + " $scratch " + w,
                 "END_IF", "END_IF"}});
}

// One digit position; 'starts' are the loads done at the first digit only, and every digit
// but the last turns a leading 0 into a blank.
Ops FmtDigit(int k, int tenPower, const Ops &starts, bool last) {
    // The quotient by tenPower is the digit, and the remainder is stored back for the next
    // position, which is sent in a later scan. With 205 and three digits, 205 / 100 gives 2,
    // leaving 5; 5 / 10 gives 0, leaving 5; then 5. Adding 48 turns each digit into its character.
    Ops digit = Cat({FmtPosition(k), starts,
                     {"SET_VAR $scratch" + Lit(tenPower), "DIV $scratch2 " + V + " $scratch",
                      "MUL $scratch $scratch $scratch2", "SUB " + V + " " + V + " $scratch",
                      "SET_VAR $scratch #48", "ADD $scratch2 $scratch2 $scratch"}});
    // At this point $scratch still holds 48, so the comparison asks whether the digit is '0'. The
    // flag is set until the first non-zero digit: 7 in three digits gives two blanks and a 7,
    // while 205 keeps its middle 0. The last digit skips this step, so a value of 0 still shows
    // one 0.
    if (!last)
        digit = Cat({digit, {"IF_EQU $scratch $scratch2", "IF_SET " + Z, "SET_VAR $scratch2 #32",
                             "END_IF", "ELSE", "CLEAR " + Z, "END_IF"}});
    // Closes the block that FmtPosition left open.
    return Cat({digit, {"END_IF"}});
}

struct SequenceCase {
    const char *what;
    CircuitSlot element;
    Ops expected;  // without the element's trailing node-state operation
};

// The trailing node-state operation is common to every element, so it is added here rather than in
// each case. This changes the cases passed in, so a list can be checked only once.
void CheckSequences(std::vector<SequenceCase> &cases) {
    for (SequenceCase &c : cases) {
        SCOPED_TRACE(c.what);
        c.expected.push_back("STATE " + S);
        EXPECT_EQ(c.expected, ElementOps(c.element));
    }
}

class Elements : public testing::Test {
protected:
    // Googletest builds a new fixture object for each test, so names and code in this compilation
    // never carry over from another test.
    Compilation c;
    bool Generate(std::initializer_list<Circuit *> rungs) { return CompileRungs(c, rungs); }
};

}  // namespace

TEST_F(Elements, TimerAndCounterSequences) {
    // Every edge-triggered case expects the first one-shot name, so each element must be compiled
    // with its name counters at zero, independently of the cases before it.
    const std::string cup = "$oneShot_0000";
    // The timer limits follow delay / 50000 - 1 with the division truncated: 1000000 gives 20 - 1
    // = 19, 149999 gives 2 - 1 = 1, and 1638449999 gives 32768 - 1 = 32767. A circular counter
    // increments, then tests against max + 1, so with a limit of 3 a count of 3 becomes 4 and
    // returns to 0. For 32767 that limit would be 32768, which does not fit in 16 bits, so that
    // case alone tests before counting.
    std::vector<SequenceCase> cases = {
        {"turn-on delay of one second", Timer(EK_TON, "Tdelay", 1000000), Ton("Tdelay", 19)},
        {"shortest delay", Timer(EK_TON, "Tq", 100000), Ton("Tq", 1)},
        {"delay truncated to one period", Timer(EK_TON, "Tq", 149999), Ton("Tq", 1)},
        {"longest delay", Timer(EK_TON, "Tq", 1638449999), Ton("Tq", 32767)},
        {"turn-off delay", Timer(EK_TOF, "Toff", 1000000),
         {"IF_CLEAR $Toff_antiglitch", "SET_VAR Toff #19", "END_IF", "SET $Toff_antiglitch",
          "IF_CLEAR " + S, "IF_LESS Toff #19", "INC Toff", "SET " + S, "END_IF", "ELSE",
          "SET_VAR Toff #0", "END_IF"}},
        {"retentive timer", Timer(EK_RTO, "Tkeep", 250000),
         {"IF_LESS Tkeep #4", "IF_SET " + S, "INC Tkeep", "END_IF", "CLEAR " + S, "ELSE",
          "SET " + S, "END_IF"}},
        {"reset", Reset("Ccount"), {"IF_SET " + S, "SET_VAR Ccount #0", "END_IF"}},
        {"up counter", Counter(EK_CTU, "Cup", 10),
         {"IF_SET " + S, "IF_CLEAR " + cup, "INC Cup", "END_IF", "END_IF", "COPY " + cup + " " + S,
          "IF_LESS Cup #10", "CLEAR " + S, "ELSE", "SET " + S, "END_IF"}},
        {"down counter", Counter(EK_CTD, "Cdown", -5),
         {"IF_SET " + S, "IF_CLEAR " + cup, "SET_VAR $scratch #1", "SUB Cdown Cdown $scratch",
          "END_IF", "END_IF", "COPY " + cup + " " + S, "IF_LESS Cdown #-5", "CLEAR " + S, "ELSE",
          "SET " + S, "END_IF"}},
        {"circular counter to 3", Counter(EK_CTC, "Cc", 3),
         {"IF_SET " + S, "IF_CLEAR " + cup, "INC Cc", "IF_LESS Cc #4", "ELSE", "SET_VAR Cc #0",
          "END_IF", "END_IF", "END_IF", "COPY " + cup + " " + S}},
        {"circular counter to 32766", Counter(EK_CTC, "Cc", 32766),
         {"IF_SET " + S, "IF_CLEAR " + cup, "INC Cc", "IF_LESS Cc #32767", "ELSE",
          "SET_VAR Cc #0", "END_IF", "END_IF", "END_IF", "COPY " + cup + " " + S}},
        {"circular counter from -32768", Counter(EK_CTC, "Cc", -32768),
         {"IF_SET " + S, "IF_CLEAR " + cup, "INC Cc", "IF_LESS Cc #-32767", "ELSE",
          "SET_VAR Cc #0", "END_IF", "END_IF", "END_IF", "COPY " + cup + " " + S}},
        {"circular counter to 32767 tests before counting", Counter(EK_CTC, "Cc", 32767),
         {"IF_SET " + S, "IF_CLEAR " + cup, "IF_LESS Cc #32767", "INC Cc", "ELSE",
          "SET_VAR Cc #0", "END_IF", "END_IF", "END_IF", "COPY " + cup + " " + S}},
    };
    CheckSequences(cases);
}

TEST_F(Elements, DataHandlingSequences) {
    // Shared by the shift register cases, which move their stages only on a rising edge.
    const std::string os = "$oneShot_0000";
    // Constants have to be loaded into scratch variables first, $scratch for the first operand and
    // $scratch2 for the second. Shift stages are copied from the last down, so each copy reads the
    // old value of its neighbour. A table that writes its own index works from a saved copy;
    // otherwise a result written by one entry or segment could be taken as the index by the next.
    // A segment ending at 32767 sets its selection bit outright, since its upper test would need
    // 32768.
    std::vector<SequenceCase> cases = {
        {"move a variable", Move("total", "count"),
         {"IF_SET " + S, "COPY_VAR total count", "END_IF"}},
        {"move a negative constant", Move("total", "-7"),
         {"IF_SET " + S, "SET_VAR total #-7", "END_IF"}},
        {"move a character constant", Move("ch", "'A'"),
         {"IF_SET " + S, "SET_VAR ch #65", "END_IF"}},
        {"add with a constant first", Math(EK_ADD, "Q", "5", "V"),
         {"IF_SET " + S, "SET_VAR $scratch #5", "ADD Q $scratch V", "END_IF"}},
        {"sub with a constant second", Math(EK_SUB, "d", "a", "3"),
         {"IF_SET " + S, "SET_VAR $scratch2 #3", "SUB d a $scratch2", "END_IF"}},
        {"mul with two constants", Math(EK_MUL, "d", "2", "-4"),
         {"IF_SET " + S, "SET_VAR $scratch #2", "SET_VAR $scratch2 #-4",
          "MUL d $scratch $scratch2", "END_IF"}},
        {"div of two variables", Math(EK_DIV, "d", "a", "b"), {"IF_SET " + S, "DIV d a b", "END_IF"}},
        {"constants read up to the first non-digit", Math(EK_SUB, "d", "-x", "7up"),
         {"IF_SET " + S, "SET_VAR $scratch #0", "SET_VAR $scratch2 #7",
          "SUB d $scratch $scratch2", "END_IF"}},
        {"character constant in math", Math(EK_ADD, "d", "'AB", "x"),
         {"IF_SET " + S, "SET_VAR $scratch #65", "ADD d $scratch x", "END_IF"}},
        {"equal", Cmp(EK_EQU, "a", "b"), {"IF_EQU a b", "ELSE", "CLEAR " + S, "END_IF"}},
        {"not equal", Cmp(EK_NEQ, "a", "b"), {"IF_EQU a b", "CLEAR " + S, "END_IF"}},
        {"greater", Cmp(EK_GRT, "a", "b"), {"IF_GRT a b", "ELSE", "CLEAR " + S, "END_IF"}},
        {"greater or equal", Cmp(EK_GEQ, "a", "b"), {"IF_GRT b a", "CLEAR " + S, "END_IF"}},
        {"less", Cmp(EK_LES, "a", "b"), {"IF_GRT b a", "ELSE", "CLEAR " + S, "END_IF"}},
        {"less or equal", Cmp(EK_LEQ, "a", "b"), {"IF_GRT a b", "CLEAR " + S, "END_IF"}},
        {"compare with a constant first", Cmp(EK_GEQ, "10", "x"),
         {"SET_VAR $scratch #10", "IF_GRT x $scratch", "CLEAR " + S, "END_IF"}},
        {"compare with a character second", Cmp(EK_LES, "x", "'A'"),
         {"SET_VAR $scratch2 #65", "IF_GRT $scratch2 x", "ELSE", "CLEAR " + S, "END_IF"}},
        {"compare two constants", Cmp(EK_EQU, "1", "-2"),
         {"SET_VAR $scratch #1", "SET_VAR $scratch2 #-2", "IF_EQU $scratch $scratch2", "ELSE",
          "CLEAR " + S, "END_IF"}},
        {"shift register of 4 stages", ShiftRegister("reg", 4),
         {"IF_SET " + S, "IF_CLEAR " + os, "COPY_VAR reg3 reg2", "COPY_VAR reg2 reg1",
          "COPY_VAR reg1 reg0", "END_IF", "END_IF", "COPY " + os + " " + S}},
        {"shift register of 1 stage", ShiftRegister("reg", 1),
         {"IF_SET " + S, "IF_CLEAR " + os, "END_IF", "END_IF", "COPY " + os + " " + S}},
        {"shift register of 0 stages", ShiftRegister("reg", 0),
         {"IF_SET " + S, "IF_CLEAR " + os, "END_IF", "END_IF", "COPY " + os + " " + S}},
        {"look-up table", Table("out", "i", {10, -20, 30}),
         Cat({{"IF_SET " + S}, TableEntry("i", "out", 0, 10), TableEntry("i", "out", 1, -20),
              TableEntry("i", "out", 2, 30), {"END_IF"}})},
        {"empty look-up table", Table("out", "i", {}), {"IF_SET " + S, "END_IF"}},
        {"look-up table writing its own index", Table("x", "x", {5, 6}),
         {"IF_SET " + S, "COPY_VAR $scratch2 x",
          "SET_VAR $scratch #0", "IF_EQU $scratch2 $scratch", "SET_VAR x #5", "END_IF",
          "SET_VAR $scratch #1", "IF_EQU $scratch2 $scratch", "SET_VAR x #6", "END_IF",
          "END_IF"}},
        {"piecewise linear, last segment first", Pwl("y", "x", {0, 0, 10, 100, 20, 150}),
         Cat({{"IF_SET " + S}, PwlSelect("x", 20), PwlBody("x", "y", 10, 100, 10, 50),
              PwlSelect("x", 10), PwlBody("x", "y", 0, 0, 10, 100), {"END_IF"}})},
        {"piecewise linear of a single point", Pwl("y", "x", {3, 4}), {"IF_SET " + S, "END_IF"}},
        {"piecewise segment ending at 32767", Pwl("y", "x", {32760, 0, 32766, 6, 32767, 7}),
         Cat({{"IF_SET " + S, "SET $scratch"}, PwlBody("x", "y", 32766, 6, 1, 1),
              PwlSelect("x", 32766), PwlBody("x", "y", 32760, 0, 6, 6), {"END_IF"}})},
        {"piecewise linear writing its own index", Pwl("x", "x", {0, 0, 10, 100}),
         Cat({{"IF_SET " + S, "COPY_VAR $scratch4 x"}, PwlSelect("$scratch4", 10),
              PwlBody("$scratch4", "x", 0, 0, 10, 100), {"END_IF"}})},
    };
    CheckSequences(cases);
}

TEST_F(Elements, FormattedStringSequences) {
    // Without a sign position, the first digit must take the copy of the variable itself. Copying
    // it once keeps the digits consistent even if the variable changes while they are being sent
    // over several scans.
    const Ops firstDigit = {"COPY_VAR " + V + " v", "SET " + Z};
    // After a sign position the value is already copied and made positive. Loading it again here
    // would bring the negative value back, so only the leading-zero flag is set.
    const Ops firstAfterSign = {"SET " + Z};
    // The length passed to FmtHead counts characters sent, not characters written: "\\-3" is one
    // sign and three digits, so 4. A hex code is stored as a signed byte, which makes \xfF come
    // out as -1. Codes 0 and 1 are included to show that they are neither an end of text nor a
    // marker for a sign or digit.
    std::vector<SequenceCase> cases = {
        {"plain text", Fmt("", "Hi"),
         Cat({FmtHead(2), FmtChar(-2, 'H'), FmtChar(-1, 'i'), FmtTail()})},
        {"signed three digits", Fmt("v", "\\-3"),
         Cat({FmtHead(4), FmtSign(-4, "v"), FmtDigit(-3, 100, firstAfterSign, false),
              FmtDigit(-2, 10, {}, false), FmtDigit(-1, 1, {}, true), FmtTail()})},
        {"three digits", Fmt("v", "\\3"),
         Cat({FmtHead(3), FmtDigit(-3, 100, firstDigit, false), FmtDigit(-2, 10, {}, false),
              FmtDigit(-1, 1, {}, true), FmtTail()})},
        {"one digit is the last", Fmt("v", "=\\1"),
         Cat({FmtHead(2), FmtChar(-2, '='), FmtDigit(-1, 1, firstDigit, true), FmtTail()})},
        {"character escapes", Fmt("", "\\x41\\\\\\r\\n\\b\\f\\xfF"),
         Cat({FmtHead(7), FmtChar(-7, 65), FmtChar(-6, 92), FmtChar(-5, 13), FmtChar(-4, 10),
              FmtChar(-3, 8), FmtChar(-2, 12), FmtChar(-1, -1), FmtTail()})},
        {"escaped backslash before a digit", Fmt("", "\\\\3"),
         Cat({FmtHead(2), FmtChar(-2, 92), FmtChar(-1, '3'), FmtTail()})},
        {"codes 0 and 1 are ordinary characters", Fmt("", "\\x00\\x01"),
         Cat({FmtHead(2), FmtChar(-2, 0), FmtChar(-1, 1), FmtTail()})},
        {"code 1 before digits", Fmt("v", "\\x01\\2"),
         Cat({FmtHead(3), FmtChar(-3, 1), FmtDigit(-2, 10, firstDigit, false),
              FmtDigit(-1, 1, {}, true), FmtTail()})},
    };
    CheckSequences(cases);
}

// One compilation holds all the elements, so the one-shot counter runs on across series, parallel
// branches and rungs instead of restarting. The edge copies also show which node state each
// element reads: both branches of the parallel use $parThis_0000.
TEST_F(Elements, FreshNamesFollowCompileOrder) {
    ASSERT_TRUE(Generate({Block({Counter(EK_CTU, "Ca", 5), Counter(EK_CTD, "Cb", 5)}),
                          Block({Parallel({Counter(EK_CTC, "Cc", 5), ShiftRegister("r", 2)}),
                                 Fmt("", "a"), Fmt("v", "\\1")})}));
    Ops edges, starts;
    for (const std::string &op : Compiled(c)) {
        // rfind with position 0 can match only at the start of the string, so this is a prefix
        // test.
        if (op.rfind("COPY $oneShot", 0) == 0) edges.push_back(op);
        if (op.rfind("SET_VAR $formattedString", 0) == 0) starts.push_back(op);
    }
    EXPECT_EQ((Ops{"COPY $oneShot_0000 $rung_top", "COPY $oneShot_0001 $rung_top",
                   "COPY $oneShot_0002 $parThis_0000", "COPY $oneShot_0003 $parThis_0000",
                   "COPY $oneShot_0004 $rung_top", "COPY $oneShot_0005 $rung_top"}),
              edges);
    // Each formatted string takes three names: position, value, leading-zero flag.
    EXPECT_EQ((Ops{"SET_VAR $formattedString_0000 #-1", "SET_VAR $formattedString_0003 #-1"}), starts);
    Ops ops = Compiled(c);
    // The second string's value and flag are numbers 4 and 5. The first string therefore used up 0
    // to 2 even though it interpolates no variable and needs only a position.
    EXPECT_NE(ops.end(), std::find(ops.begin(), ops.end(), "COPY_VAR $formattedString_0004 v"));
    EXPECT_NE(ops.end(), std::find(ops.begin(), ops.end(), "SET $formattedString_0005"));
}

TEST_F(Elements, CompileChecksReportTheFirstErrorAndStopAppending) {
    const std::string tooShort = "Timer period too short (needs faster cycle time).";
    const std::string tooLong =
        "Timer period too long (max 32767 times cycle time); use a slower cycle time.";
    // Builds the message from the value as the compiler read it. Constants beyond 32 bits saturate
    // before the check, so 99999999999 is reported as 2147483647.
    auto range = [](long v) {
        return "Constant " + std::to_string(v) + " out of range: -32768 to 32767 inclusive.";
    };
    const std::string numerical =
        "Numerical problem with piecewise linear lookup table. Either make the table entries "
        "smaller, or space the points together more closely.\r\n\r\nSee the help file for "
        "details.";
    const std::string increasing = "x values in piecewise linear table must be strictly increasing.";
    const std::string badFollowing =
        "Bad escape sequence following \\; for a literal backslash, use \\\\";
    // A turn-off timer also needs the name $NAME_antiglitch, 12 characters longer than its own. A
    // name of 115 gives 127, which fits; 116 gives 128, which is refused.
    const std::string tofName116(116, 'T'), tofName115(115, 'T');
    // A stage name adds the digits of the highest stage number. With 11 stages that is "10", so
    // 125 + 2 = 127 fits and 126 + 2 = 128 does not. With 2 stages or 1 it is a single digit, so
    // the limit is 126.
    const std::string reg127(127, 'r'), reg126(126, 'r'), reg125(125, 'r');
    const std::string longText(MAX_STRING_LEN, 'a');
    struct Case {
        const char *what;
        CircuitSlot element;
        std::string message;  // empty: the element compiles
        int appended;         // operations of the element appended before the error
    };
    // The appended counts show when a check runs. Destinations, timer periods and text are checked
    // before anything is emitted, giving 0. A bad move source is found after IF_SET, giving 1, and
    // a bad second math operand after the first has been loaded, giving 2. The segment product dx
    // * dy must stay within -32767 to 32766. In "first segment fails after the last", the last
    // segment passes with 10 * 10, so IF_SET, 4 selecting operations and 10 computing ones precede
    // the failure: 15.
    const Case cases[] = {
        {"delay just under two periods", Timer(EK_TON, "Tq", 99999), tooShort, 0},
        {"zero delay", Timer(EK_RTO, "Tq", 0), tooShort, 0},
        {"negative delay", Timer(EK_TOF, "Tq", -1000000), tooShort, 0},
        {"delay of 32768 periods", Timer(EK_TON, "Tq", 1638450000), tooLong, 0},
        {"up counter limit", Counter(EK_CTU, "Cq", 40000), range(40000), 0},
        {"down counter limit", Counter(EK_CTD, "Cq", -40000), range(-40000), 0},
        {"circular counter limit", Counter(EK_CTC, "Cq", 40000), range(40000), 0},
        {"move to a number", Move("5x", "a"), "Move instruction: '5x' not a valid destination.", 0},
        {"move to a minus sign", Move("-a", "a"), "Move instruction: '-a' not a valid destination.",
         0},
        {"math to a number, before its operands", Math(EK_ADD, "7", "40000", "a"),
         "Math instruction: '7' not a valid destination.", 0},
        {"move of a large constant", Move("d", "40000"), range(40000), 1},
        {"constant saturates high", Math(EK_ADD, "d", "1", "99999999999"), range(2147483647), 2},
        {"constant saturates low", Cmp(EK_LES, "-99999999999", "x"), range(-2147483648L), 0},
        {"piecewise with no points", Pwl("y", "x", {}),
         "Piecewise linear lookup table with zero elements!", 0},
        {"piecewise with equal x", Pwl("y", "x", {0, 0, 0, 5}), increasing, 0},
        {"x order checked before the products", Pwl("y", "x", {0, 0, 200, 200, 100, 0}),
         increasing, 0},
        {"product 40000", Pwl("y", "x", {0, 0, 200, 200}), numerical, 1},
        {"product 32767", Pwl("y", "x", {0, 0, 1, 32767}), numerical, 1},
        {"product -32768", Pwl("y", "x", {0, 0, 1, -32768}), numerical, 1},
        {"products 32766 and -32767 pass", Pwl("y", "x", {0, 0, 2, 16383, 3, -16384}), "", 0},
        {"first segment fails after the last", Pwl("y", "x", {0, 0, 200, 200, 210, 210}),
         numerical, 15},
        {"escape 0", Fmt("v", "\\0"), badFollowing, 0},
        {"escape 6", Fmt("v", "\\6"), badFollowing, 0},
        {"minus then a letter", Fmt("v", "\\-a"), badFollowing, 0},
        {"minus at the end", Fmt("v", "ab\\-"), badFollowing, 0},
        {"unknown escape", Fmt("", "\\t"), "Bad escape '\\t'", 0},
        {"short hex escape", Fmt("", "\\x4"), "Bad escape: correct form is \\xAB.", 0},
        {"lone backslash at the end", Fmt("", "ab\\"), "Bad escape '\\", 0},
        {"two interpolations", Fmt("v", "\\3 \\2"),
         "Multiple escapes (\\0-9) present in format string, not allowed.", 0},
        {"scan errors come before the variable's", Fmt("", "\\3\\t"), "Bad escape '\\t'", 0},
        {"escape without a variable", Fmt("", "\\3"),
         "Variable is interpolated into formatted string, but none is specified.", 0},
        {"variable without an escape", Fmt("v", "Hi"),
         "No variable is interpolated into formatted string, but a variable name is specified. "
         "Include a string like '\\-3', or leave variable name blank.",
         0},
        {"turn-off timer name of 116", Timer(EK_TOF, tofName116, 1000000),
         "Name '" + tofName116 + "' is too long for a turn-off delay timer: at most 115 characters.",
         0},
        {"turn-off timer name of 115", Timer(EK_TOF, tofName115, 1000000), "", 0},
        {"shift register stage name of 128", ShiftRegister(reg126, 11),
         "Name '" + reg126 + "' is too long for a shift register of 11 stages: at most 125 characters.",
         0},
        {"shift register of 2 stages", ShiftRegister(reg127, 2),
         "Name '" + reg127 + "' is too long for a shift register of 2 stages: at most 126 characters.",
         0},
        {"shift register stage name of 127", ShiftRegister(reg125, 11), "", 0},
        // One stage is name0, a character longer than the name.
        {"shift register of 1 stage", ShiftRegister(reg127, 1),
         "Name '" + reg127 + "' is too long for a shift register of 1 stages: at most 126 characters.",
         0},
        {"shift register of 1 stage, name of 126", ShiftRegister(reg126, 1), "", 0},
        {"no stage forms no name", ShiftRegister(reg127, 0), "", 0},
        {"the longest text", Fmt("", longText.c_str()), "", 0},
    };
    const size_t frame = 6;  // $mcr, two comments, copy, node state, "start series ["
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        bool fails = !k.message.empty();
        Compilation one;
        // The compile error message quotes this file name, so it must be set before compiling for
        // the expected text to match.
        SetReportFile(one.diag, "out.c");
        // A second, empty rung would report an error of its own if compiling went on.
        bool compiled = fails ? CompileRungs(one, {Block({k.element}), EmptyRung()})
                              : CompileRungs(one, {Block({k.element})});
        EXPECT_EQ(!fails, compiled);
        std::string printed = Printed(one);
        if (!fails) {
            EXPECT_EQ("", printed);
            continue;
        }
        // The whole output is compared, not searched, so a second report from the empty rung would
        // fail the case.
        EXPECT_EQ("compile error ('out.c'): \n" + k.message + "\n", printed);
        // An exact count shows that the operations emitted before the error are kept and that
        // nothing is appended after it, neither the closing END_IF nor any code for the second
        // rung.
        EXPECT_EQ(frame + size_t(k.appended), one.code.ops.size());
    }
}
