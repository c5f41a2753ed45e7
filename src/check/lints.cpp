// The lints. Each is one function over the loaded program (its leaves, the uses of its names,
// the reader's places and header lines) that adds warnings; the table below names them.
// They look at the program the reader kept, also when the file has errors.
#include "check/lints.h"
#include "check/uses.h"

#include "fileio/loadsave.h"
#include "iolist/iolist.h"
#include "targets/pins.h"
#include "model/kinds.h"
#include "compile/compile.h"
#include "model/rules.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace {

// The context each lint gets: the program's data by reference, so the objects LintFindings passes
// in must outlive it. LintFindings fills it as an aggregate in member order, so a new member
// belongs after out, with a default, or its initializer must change too.
struct Lint {
    const CheckedProject &cp;
    const Compilation &c;
    const std::vector<LeafRef> &leaves;
    const std::vector<NameUse> &uses;  // every name by its id in c.code.names
    std::vector<NameId> leafNames;     // by leaf: the id of its first operand's name, 0 for none
    std::vector<Finding> &out;
    // Set from the table before each run. Warn stamps it on the findings, and DivisionsIn compares
    // it to tell which of its two warnings is being asked for.
    const char *name = "";
    std::shared_ptr<const struct BuiltIoList> ioList = nullptr;  // built at the first lint that asks
};

// Per-name facts are kept in arrays indexed by the names' ids: every operand's name is in the
// table once NameUses has read the program.
size_t IdCount(const Lint &l) { return NameCount(l.c.code.names); }
// Text that is in no operand has no id, so callers with text from outside the elements, such as an
// IO LIST line, test for an id above 0 before they index an array with it.
NameId IdOf(const Lint &l, const char *text) { return FindName(l.c.code.names, text); }
const char *NameOf(const Lint &l, NameId id) { return NameText(l.c.code.names, id); }

// The name of a leaf's first operand (a coil's, a timer's or a counter's, a RES's), by id:
// the uses give every leaf's, so no text is looked up again.
std::vector<NameId> LeafNames(const std::vector<LeafRef> &leaves, const std::vector<NameUse> &uses) {
    // The ids start at 0, so a leaf whose first operand names nothing keeps 0. The uses point into
    // the leaves vector, and the pointer difference is the leaf's index. A first operand with the
    // stages rule is skipped: it stands for several names, and no single one is the leaf's.
    std::vector<NameId> names(leaves.size());
    for (const NameUse &u : uses) {
        if (u.operand != 0 || KindInfo(u.at->kind)->operands[0].ioRule == IOR_STAGES) continue;
        names[size_t(u.at - leaves.data())] = u.id;
    }
    return names;
}

NameId LeafName(const Lint &l, const LeafRef &leaf) { return l.leafNames[size_t(&leaf - l.leaves.data())]; }

// A name to warn of at a place.
struct NamedPlace {
    NameId id;
    SourcePlace place;
};

// Orders the warnings by place, and those at one place (the stages of a shift register) by
// their names' texts, as they are listed: the texts are read only for those.
void SortByPlace(const Lint &l, std::vector<NamedPlace> &named) {
    // The order by text also makes the result fixed: std::sort may swap equal elements, and the
    // ids in one list differ, so their texts break each tie.
    std::sort(named.begin(), named.end(), [&](const NamedPlace &a, const NamedPlace &b) {
        if (a.place.line != b.place.line) return a.place.line < b.place.line;
        if (a.place.column != b.place.column) return a.place.column < b.place.column;
        return strcmp(NameOf(l, a.id), NameOf(l, b.id)) < 0;
    });
}


// Each finding starts as a warning, also under -Werror: LintFindings raises the kind at the end,
// after it has dropped the lints that are off.
void Warn(Lint &l, SourcePlace at, const std::string &text, SourcePlace noteAt = {},
          const std::string &note = "") {
    l.out.push_back({RK_WARNING, at, text, l.name, noteAt, note});
}

// The source line of a place, or "".
std::string_view SourceLine(const Lint &l, SourcePlace p) {
    if (p.line <= 0 || size_t(p.line) > l.cp.p.lines.size()) return {};
    return l.cp.p.lines[size_t(p.line - 1)];
}

// The word (a run of non-blank characters) that starts at a place.
std::string WordAt(const Lint &l, SourcePlace p) {
    std::string_view line = SourceLine(l, p);
    // Columns count from 1. For column 0 this wraps to a huge value, which the next test throws
    // out before it is used. In the line "XIC Xstart" column 5 gives offset 4 and the word
    // "Xstart"; a place on a blank gives an empty word.
    size_t at = size_t(p.column - 1);
    if (p.column <= 0 || at >= line.size()) return "";
    size_t end = line.find_first_of(" \t", at);
    return std::string(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
}

const ElementKindInfo &Info(const LeafRef &leaf) { return *KindInfo(leaf.kind); }

bool IsTimerKind(ElementKind k) { return KindInfo(k)->family == KF_TIMER; }

// ---------------------------------------------------------------------------------------
// Coils and bits

// The coil's effect: a normal or negated coil writes the bit in every scan; set-only and
// reset-only coils only when powered.
bool WritesEveryScan(const CoilData &coil) { return coil.negated || (!coil.setOnly && !coil.resetOnly); }

// Two passes, because the coil that writes in every scan may come after a set or reset coil of the
// same name. With a set-only coil in rung index 0 and a normal one in rung index 2, the first pass
// marks the name and the second warns at the later coil, naming rungs 1 and 3. Further coils in
// the first coil's own rung bring no warning.
void DuplicateCoil(Lint &l) {
    std::vector<const LeafRef *> first(IdCount(l));
    std::vector<bool> everyScan(IdCount(l));
    for (const LeafRef &leaf : l.leaves) {
        if (leaf.kind != EK_COIL) continue;
        NameId id = LeafName(l, leaf);
        if (id <= 0) continue;
        if (!first[size_t(id)]) first[size_t(id)] = &leaf;
        if (WritesEveryScan(leaf.leaf->d.coil)) everyScan[size_t(id)] = true;
    }
    for (const LeafRef &coil : l.leaves) {
        if (coil.kind != EK_COIL) continue;
        NameId id = LeafName(l, coil);
        // Set and reset coils of one name in several rungs are a latch.
        if (id <= 0 || !everyScan[size_t(id)] || coil.rung == first[size_t(id)]->rung) continue;
        const LeafRef *f = first[size_t(id)];
        Warn(l, coil.place->operands[0],
             Text("'%s' is written by coils in rung %d and rung %d: a normal coil writes it "
                  "in every scan, so the last one wins", coil.leaf->d.coil.name, f->rung + 1, coil.rung + 1),
             f->place->operands[0], "first written here");
    }
}

// The index of a flag in these arrays is also its operand number, with the name as operand 0, so
// the warning lands on the flag that loses. The order is the precedence: negated and reset-only
// give first 1 and second 3, and the warning stands at operand 3. With all three set, only the
// first two are named.
void CoilFlags(Lint &l) {
    static const char *const flagNames[] = {"", "negated", "set-only", "reset-only"};
    for (const LeafRef &leaf : l.leaves) {
        if (leaf.kind != EK_COIL) continue;
        const CoilData &coil = leaf.leaf->d.coil;
        bool flags[4] = {false, coil.negated, coil.setOnly, coil.resetOnly};
        int first = 0, second = 0;
        for (int i = 1; i <= 3; i++) {
            if (!flags[i]) continue;
            if (!first) first = i;
            else if (!second) second = i;
        }
        if (!second) continue;
        Warn(l, leaf.place->operands[second],
             Text("a coil is one kind: with %s and %s set, only %s counts", flagNames[first],
                  flagNames[second], flagNames[first]));
    }
}

void FlagValue(Lint &l) {
    for (const LeafRef &leaf : l.leaves) {
        const ElementKindInfo &info = Info(leaf);
        for (int i = 0; i < OperandCount(info); i++) {
            if (info.operands[i].form != OF_FLAG) continue;
            // The number as the reader took it from the line, before it is cut to 8 bits. So 2
            // reads as 1 and -1 (low bits 255) also as 1, but 256 has low bits of 0 and reads as
            // 0.
            int32_t v = leaf.place->numbers[i];
            if (v == 0 || v == 1) continue;
            Warn(l, leaf.place->operands[i],
                 Text("flag %d reads as %d (only its low 8 bits count); write 0 or 1", int(v),
                      (v & 0xFF) ? 1 : 0));
        }
    }
}

// The first read and the first write of each name, as a bit and as an integer.
struct NameUsage {
    // These pointers, like those in BitAndInteger, lead into l.uses, which must not grow or move
    // while a lint holds them.
    const NameUse *firstRead = nullptr;
    const NameUse *firstWrite = nullptr;
};

// The index of both arrays is 0 for bits and 1 for integers. One name can have an entry in each,
// since a bit and an integer of the same name are two variables.
struct Usages {
    std::vector<NameUsage> of[2];  // by id: as a bit, as an integer
    std::vector<NameId> used[2];   // the ids used as a bit, as an integer, in order of first use
};

Usages UsagesOf(const Lint &l) {
    Usages usages;
    for (std::vector<NameUsage> &v : usages.of) v.resize(IdCount(l));
    for (const NameUse &u : l.uses) {
        // Whatever is not an integer is filed under index 0. BitAndInteger is stricter and passes
        // over uses that are neither a bit nor an integer.
        int integer = u.value == OV_INT;
        NameUsage &entry = usages.of[integer][size_t(u.id)];
        // An entry that is still empty marks the name's first use, so this test has to come before
        // the two lines that fill it. A use that both reads and writes then fills both pointers,
        // which keeps such a name out of the never-written and never-read warnings.
        if (!entry.firstRead && !entry.firstWrite) usages.used[integer].push_back(u.id);
        if ((u.use == OU_READ || u.use == OU_READ_WRITE) && !entry.firstRead) entry.firstRead = &u;
        if ((u.use == OU_WRITE || u.use == OU_READ_WRITE) && !entry.firstWrite) entry.firstWrite = &u;
    }
    return usages;
}

// The names of one value whose usage the test picks, each with the use it is warned of at,
// in the order of their places.
template <class Pick>
std::vector<NamedPlace> NamesWhere(const Lint &l, const Usages &usages, int integer, Pick pick) {
    std::vector<NamedPlace> named;
    for (NameId id : usages.used[integer]) {
        // The pick returns null to leave a name out. Bits that are inputs or outputs are dropped
        // as well, because the hardware is their other side: an input is read without a coil that
        // writes it, and an output is written without a contact that reads it. Integers are not
        // filtered this way.
        const NameUse *at = pick(usages.of[integer][size_t(id)]);
        if (at && (integer || !at->inputOrOutput)) named.push_back({id, at->place});
    }
    SortByPlace(l, named);
    return named;
}

void NeverWritten(Lint &l) {
    Usages usages = UsagesOf(l);
    for (int integer = 0; integer < 2; integer++) {
        // The use returned is the first read, so a name read in several places gets one warning,
        // at the first of them.
        auto readOnly = [](const NameUsage &u) { return u.firstWrite ? nullptr : u.firstRead; };
        for (const NamedPlace &n : NamesWhere(l, usages, integer, readOnly)) {
            const char *name = NameOf(l, n.id);
            Warn(l, n.place,
                 !integer ? Text("relay '%s' is read but never written: it is always off", name)
                          : Text("integer '%s' is read but never written: it is always 0 unless your "
                                 "runtime sets it", name));
        }
    }
}

void NeverRead(Lint &l) {
    Usages usages = UsagesOf(l);
    for (int integer = 0; integer < 2; integer++) {
        // The mirror of NeverWritten: a name qualifies only when no use reads it, and the warning
        // goes to its first write.
        auto writeOnly = [](const NameUsage &u) { return u.firstRead ? nullptr : u.firstWrite; };
        for (const NamedPlace &n : NamesWhere(l, usages, integer, writeOnly)) {
            // The list carries only the id and the place, so the use is fetched again to see which
            // element wrote the name. It is not null here, since the pick chose this name by its
            // first write.
            const NameUse *write = usages.of[integer][size_t(n.id)].firstWrite;
            const char *name = NameOf(l, n.id);
            std::string text;
            if (write->at->kind == EK_RES)
                text = Text("RES of '%s', which no timer, counter or other element uses", name);
            else if (!integer)
                text = Text("relay '%s' is written but never read", name);
            else
                text = Text("integer '%s' is written but never read", name);
            Warn(l, n.place, text);
        }
    }
}

void BitAndInteger(Lint &l) {
    std::vector<const NameUse *> firstAs[2];  // by id: as a bit, as an integer
    for (std::vector<const NameUse *> &v : firstAs) v.resize(IdCount(l));
    std::vector<NameId> bits;  // in order of first use
    for (const NameUse &u : l.uses) {
        if (u.value != OV_BIT && u.value != OV_INT) continue;
        const NameUse *&first = firstAs[u.value == OV_INT][size_t(u.id)];
        // This stands before the assignment below, which would make a first use look like a later
        // one and leave the name out of the list.
        if (!first && u.value == OV_BIT) bits.push_back(u.id);
        if (!first) first = &u;
    }
    std::vector<NamedPlace> both;  // at the first use as an integer
    for (NameId id : bits)
        if (firstAs[1][size_t(id)]) both.push_back({id, firstAs[1][size_t(id)]->place});
    SortByPlace(l, both);
    for (const NamedPlace &n : both) {
        const NameUse *bit = firstAs[0][size_t(n.id)];
        Warn(l, n.place,
             Text("'%s' is used as a bit at line %d and as an integer here: they are two "
                  "different variables", NameOf(l, n.id), int(bit->place.line)),
             bit->place, "used as a bit here");
    }
}

// ---------------------------------------------------------------------------------------
// Timers and counters

// The family of a count: the three timers apart, up and down counters together (an up/down
// counter), the circular counter apart; null for a kind that keeps no count.
const char *Family(ElementKind k) {
    const ElementKindInfo &info = *KindInfo(k);
    if (info.family == KF_TIMER) return info.keyword;
    if (info.family != KF_COUNTER) return nullptr;
    return k == EK_CTC ? "CTC" : "CTU/CTD";
}

// Meant for kinds that have a Family: anything that is not a timer is read as a counter here and
// in CountName. A timer's value is in microseconds, a counter's is its limit, so two presets
// compare only within one family.
int32_t Preset(const LeafRef &leaf) {
    return IsTimerKind(leaf.kind) ? leaf.leaf->d.timer.delay : leaf.leaf->d.counter.max;
}

const char *CountName(const LeafRef &leaf) {
    return IsTimerKind(leaf.kind) ? leaf.leaf->d.timer.name : leaf.leaf->d.counter.name;
}

// The first element of each count's name, by id; a leaf whose count has no name gets none.
std::vector<const LeafRef *> FirstCounts(const Lint &l) {
    std::vector<const LeafRef *> first(IdCount(l));
    for (const LeafRef &leaf : l.leaves) {
        // The Family test keeps out other elements that carry the same name, such as a RES or a
        // MOV, which have no preset or kind of count to compare.
        NameId id = Family(leaf.kind) ? LeafName(l, leaf) : 0;
        if (id > 0 && !first[size_t(id)]) first[size_t(id)] = &leaf;
    }
    return first;
}

// The first element of the leaf's count, or null (no count, or no name).
const LeafRef *FirstCount(const Lint &l, const std::vector<const LeafRef *> &first, const LeafRef &leaf) {
    NameId id = Family(leaf.kind) ? LeafName(l, leaf) : 0;
    return id > 0 ? first[size_t(id)] : nullptr;
}

// Each element is compared with the first of its name, not with its neighbour: delays of 100000,
// 200000 and 100000 give one warning, at the second. CTU and CTD belong to one family, so their
// limits are compared; elements of different families are left to KindMismatch.
void PresetMismatch(Lint &l) {
    std::vector<const LeafRef *> first = FirstCounts(l);
    for (const LeafRef &leaf : l.leaves) {
        const LeafRef *f = FirstCount(l, first, leaf);
        if (!f || f == &leaf || Family(f->kind) != Family(leaf.kind) || Preset(*f) == Preset(leaf)) continue;
        bool timer = IsTimerKind(leaf.kind);
        Warn(l, leaf.place->operands[1],
             Text("%s '%s' has %s %d here but %d at line %d: both elements share one count",
                  timer ? "timer" : "counter", CountName(leaf), timer ? "delay" : "limit",
                  int(Preset(leaf)), int(Preset(*f)), int(f->place->at.line)),
             f->place->operands[1], "the other preset");
    }
}

// A CTU and a CTD of one name pass, because their families are equal, while a TON and a TOF do
// not. The first element needs no test of its own, since its family equals itself.
void KindMismatch(Lint &l) {
    std::vector<const LeafRef *> first = FirstCounts(l);
    for (const LeafRef &leaf : l.leaves) {
        const LeafRef *f = FirstCount(l, first, leaf);
        if (!f || Family(f->kind) == Family(leaf.kind)) continue;
        Warn(l, leaf.place->operands[0],
             Text("'%s' is a %s at line %d and a %s here: both count in one variable",
                  CountName(leaf), KindInfo(f->kind)->keyword, int(f->place->at.line),
                  KindInfo(leaf.kind)->keyword),
             f->place->operands[0], "first used here");
    }
}

void DelayRounding(Lint &l) {
    const int32_t cycle = FORCED_CYCLE_TIME;
    for (const LeafRef &leaf : l.leaves) {
        if (!IsTimerKind(leaf.kind)) continue;
        int32_t delay = leaf.leaf->d.timer.delay;
        // Integer division drops the rest of the delay, so a timer runs short by up to one cycle:
        // 120000 microseconds with a cycle of 50000 gives 2 cycles, which is 100000. Delays that
        // TimerCycles does not accept get no warning here.
        int32_t n = delay / cycle;
        if (delay % cycle == 0 || !TimerCycles(delay, cycle).ok) continue;
        Warn(l, leaf.place->operands[1],
             Text("delay %d microseconds is not a multiple of the 50 ms cycle: it becomes %lld "
                  "(%d cycles)", int(delay), (long long)n * cycle, int(n)));
    }
}

// The TOFs are gathered first, so a RES that stands above its timer is found too. With several
// TOFs of one name the note points at the last.
void ResetTof(Lint &l) {
    std::vector<const LeafRef *> lastTof(IdCount(l));
    for (const LeafRef &leaf : l.leaves) {
        NameId id = leaf.kind == EK_TOF ? LeafName(l, leaf) : 0;
        if (id > 0) lastTof[size_t(id)] = &leaf;
    }
    for (const LeafRef &leaf : l.leaves) {
        NameId id = leaf.kind == EK_RES ? LeafName(l, leaf) : 0;
        if (id <= 0 || !lastTof[size_t(id)]) continue;
        Warn(l, leaf.place->operands[0],
             Text("RES of the off-delay timer '%s': while its input is off, this turns its "
                  "output on for another delay", leaf.leaf->d.reset.name),
             lastTof[size_t(id)]->place->at, "the TOF is here");
    }
}

// Each case tests the count as the record holds it, and a text that stays empty means there is
// nothing to warn of. A piecewise linear table of 2 points has one segment and passes; one of a
// single point has none.
void NoEffect(Lint &l) {
    for (const LeafRef &leaf : l.leaves) {
        const LeafElement &e = *leaf.leaf;
        std::string text;
        switch (leaf.kind) {
        case EK_LOOK_UP_TABLE:
            if (e.d.lookUpTable.count <= 0)
                text = Text("a look-up table of %d values never changes its destination", int(e.d.lookUpTable.count));
            break;
        case EK_PIECEWISE_LINEAR:
            if (e.d.piecewiseLinear.count < 0 || e.d.piecewiseLinear.count == 1)
                text = Text("a piecewise linear table of %d points has no segment and never "
                            "changes its destination", int(e.d.piecewiseLinear.count));
            break;
        case EK_SHIFT_REGISTER:
            if (e.d.shiftRegister.stages <= 1)
                text = Text("a shift register of %d stages shifts nothing", int(e.d.shiftRegister.stages));
            break;
        case EK_CTC:
            if (e.d.counter.max < 1)
                text = Text("a circular counter with the limit %d always counts 0", int(e.d.counter.max));
            break;
        default: break;
        }
        // The operand that holds the count differs by kind: it is operand 1 for a circular
        // counter's limit and a shift register's stages, and operand 2 for the two kinds of table.
        // A new case above needs its place decided here as well.
        if (!text.empty()) Warn(l, leaf.place->operands[leaf.kind == EK_CTC ? 1 : leaf.kind == EK_SHIFT_REGISTER ? 1 : 2], text);
    }
}

// ---------------------------------------------------------------------------------------
// Lines as written

void ExtraOperands(Lint &l) {
    for (const LeafRef &leaf : l.leaves) {
        const ElementPlace &p = *leaf.place;
        if (!p.rest.line) continue;
        const ElementKindInfo &info = Info(leaf);
        // Text glued to a bare keyword ("OPENED") is the keyword-prefix warning's.
        if (info.beginsWith && p.rest.column == p.at.column + int32_t(strlen(info.keyword))) continue;
        Warn(l, p.rest,
             Text("'%s' and anything after it on the line is ignored: %s",
                  WordAt(l, p.rest).c_str(), Usage(info).c_str()));
    }
}

// Compares the word on the source line with the keyword of the element it was read as. For OPENED
// the keyword is OPEN, the first 4 characters agree, and the rest is "ED". This covers the glued
// text that ExtraOperands leaves out, so a line gets one of the two warnings for it.
void KeywordPrefix(Lint &l) {
    for (const LeafRef &leaf : l.leaves) {
        const ElementKindInfo &info = Info(leaf);
        std::string word = WordAt(l, leaf.place->at);
        size_t length = strlen(info.keyword);
        // The word is what the source line shows; the reading may have seen less of the line
        // (a zero byte ends it there), and a word that does not begin with the keyword has no
        // glued text to warn about.
        if (word == info.keyword || word.compare(0, length, info.keyword) != 0) continue;
        std::string rest = word.substr(length);
        std::string text =
            info.beginsWith
                ? Text("'%s' is read as %s: whatever follows %s on the line is ignored",
                       word.c_str(), info.keyword, info.keyword)
                : Text("'%s' is read as %s followed by '%s'; write a blank after %s", word.c_str(),
                       info.keyword, rest.c_str(), info.keyword);
        // Replaces the text built above. The character right after COMMENT is the separator and is
        // not part of the text, whatever it is: "COMMENTabc" is reported with the text starting at
        // 'bc'.
        if (leaf.kind == EK_COMMENT)
            text = Text("'%s' is read as COMMENT with the text starting at '%s'", word.c_str(),
                        rest.c_str() + (rest.empty() ? 0 : 1));
        Warn(l, leaf.place->at, text);
    }
}

// Accepts one optional sign and then at least one digit, so "-" alone and an empty word both fail
// at the length test, and "12x" fails at the x.
bool IsCleanDecimal(const std::string &w) {
    size_t i = (w[0] == '-' || w[0] == '+') ? 1 : 0;
    if (i >= w.size()) return false;
    for (; i < w.size(); i++)
        if (!isdigit((unsigned char)w[i])) return false;
    return true;
}

void NumberText(Lint &l) {
    for (const LeafRef &leaf : l.leaves) {
        const ElementKindInfo &info = Info(leaf);
        for (int i = 0; i < OperandCount(info); i++) {
            const OperandRole &role = info.operands[i];
            std::string word = WordAt(l, leaf.place->operands[i]);
            // An operand that is not on the line has no word, and so nothing to say about its
            // spelling.
            if (word.empty()) continue;
            if (role.form == OF_INT || role.form == OF_FLAG || role.form == OF_COUNT) {
                if (IsCleanDecimal(word)) continue;
                Warn(l, leaf.place->operands[i],
                     Text("'%s' reads as %d: the characters after the digits are ignored",
                          word.c_str(), int(leaf.place->numbers[i])));
            } else if (role.form == OF_NAME_OR_CONST && IsNumber(word.c_str())) {
                // A quoted character passes with or without its closing quote, as 'a' or as 'a
                // with the second quote left off. Longer quoted words are warned of, with the
                // value that ConstantValue reads from them.
                bool character = word[0] == '\'' && (word.size() == 2 || (word.size() == 3 && word[2] == '\''));
                if (IsCleanDecimal(word) || character) continue;
                Warn(l, leaf.place->operands[i],
                     Text("'%s' reads as the constant %d: constants are decimal numbers or one "
                          "character in quotes", word.c_str(), int(ConstantValue(word.c_str()).value)));
            }
        }
    }
}

void ConstantName(Lint &l) {
    for (const LeafRef &leaf : l.leaves) {
        const ElementKindInfo &info = Info(leaf);
        // The first operand of the move and arithmetic kinds is left out of this warning; their
        // other name operands, and the names of all other kinds, are looked at.
        bool destinationChecked = info.family == KF_MOVE || info.family == KF_ARITHMETIC;
        for (int i = 0; i < OperandCount(info); i++) {
            if (info.operands[i].form != OF_NAME || (i == 0 && destinationChecked)) continue;
            // Taken from the record and not from the source line, so the test sees the name as the
            // program keeps it.
            const char *name = OperandText(*leaf.leaf, info.operands[i]);
            if (!name[0] || !IsNumber(name)) continue;
            Warn(l, leaf.place->operands[i],
                 Text("'%s' is the name of a variable here, not a constant: the %s of %s is "
                      "always a name", name, info.operands[i].what, info.keyword));
        }
    }
}

void ValueRange(Lint &l) {
    for (const LeafRef &leaf : l.leaves) {
        for (const ValuePlace &v : leaf.place->values) {
            // A value's place holds only a column: the values stand on the element's own line, so
            // the line comes from the element.
            SourcePlace at = {leaf.place->at.line, v.column};
            if (leaf.kind == EK_FORMATTED_STRING) {
                // The number is first tested whole and then by its low byte, so a code brings at
                // most one warning. 300 keeps 300 - 256 = 44 and gets the first; 10 fits the byte
                // but is below 32 and gets the second; 127 still passes.
                int byte = v.number & 0xFF;
                if (v.number < 0 || v.number > 255)
                    Warn(l, at, Text("code %d keeps only its low 8 bits: %d", int(v.number), byte));
                else if (byte < 32 || byte > 127)
                    Warn(l, at, Text("code %d is sent as 'X': write control characters as escapes "
                                     "such as \\r and \\n", int(v.number)));
            } else if (v.number < -32768 || v.number > 32767) {
                // The casts take the low 16 bits and read them as a signed number: 40000 becomes
                // 40000 - 65536 = -25536, and -40000 becomes 25536. Going through uint32_t keeps
                // the masking well defined for negative values.
                Warn(l, at, Text("value %d does not fit 16 bits: it is stored as %d", int(v.number),
                                 int(int16_t(uint16_t(uint32_t(v.number) & 0xFFFF)))));
            }
        }
    }
}

void MissingValues(Lint &l) {
    for (const LeafRef &leaf : l.leaves) {
        // -1 stands for a kind that takes no list of values. It is dropped below together with the
        // counts of 0 or less, for which no value can be missing.
        int32_t wanted = -1;
        if (leaf.kind == EK_LOOK_UP_TABLE) wanted = leaf.leaf->d.lookUpTable.count;
        // Two values a point; a count of 0 or less wants none (and is never doubled past 32 bits).
        if (leaf.kind == EK_PIECEWISE_LINEAR && leaf.leaf->d.piecewiseLinear.count > 0)
            wanted = 2 * leaf.leaf->d.piecewiseLinear.count;
        // A string's length is taken from operand 1 as the reader saw it on the line, while the
        // tables use the count in their record.
        if (leaf.kind == EK_FORMATTED_STRING) wanted = leaf.place->numbers[1];
        if (wanted <= 0) continue;
        int32_t given = 0;
        for (const ValuePlace &v : leaf.place->values) {
            SourcePlace at = {leaf.place->at.line, v.column};
            // A listed value counts only if a word stands at its column, so that values filled in
            // without text do not hide a short line. A table of 3 points wants 6 values; with 4
            // words on the line the warning says 6 and 4. Surplus values are not reported here.
            if (!WordAt(l, at).empty()) given++;
        }
        if (given >= wanted) continue;
        Warn(l, leaf.place->at,
             Text("%s expects %d values but the line holds %d: the missing ones read as 0",
                  KindInfo(leaf.kind)->keyword, int(wanted), int(given)));
    }
}

// ---------------------------------------------------------------------------------------
// Power flow

// Walks a series circuit: the item after an OPEN (or after an empty PARALLEL) is never
// powered.
void NeverPoweredIn(Lint &l, int32_t kind, const void *record) {
    // The kind decides what the record is: only a series or a parallel may be cast to a Circuit.
    // The nested circuits are walked first, so each inner series is judged on its own, whatever
    // stands before it outside.
    if (kind != EK_SERIES && kind != EK_PARALLEL) return;
    const Circuit *circuit = static_cast<const Circuit *>(record);
    for (int i = 0; i < circuit->slots.size(); i++) NeverPoweredIn(l, circuit->slots[i].kind, circuit->slots[i].element);
    if (kind != EK_SERIES) return;
    // Stops before the last item, since an OPEN at the end has nothing after it to cut off.
    for (int i = 0; i + 1 < circuit->slots.size(); i++) {
        const CircuitSlot &slot = circuit->slots[i];
        bool open = slot.kind == EK_OPEN;
        bool emptyParallel = slot.kind == EK_PARALLEL && static_cast<const Circuit *>(slot.element)->slots.size() == 0;
        if (!open && !emptyParallel) continue;
        SourcePlace cause = PlaceOf(l.c.places, slot.element).at;
        Warn(l, PlaceOf(l.c.places, circuit->slots[i + 1].element).at,
             Text("never powered: the %s at line %d before it passes no power",
                  open ? "OPEN" : "empty PARALLEL block", int(cause.line)),
             cause, "passes no power");
        // One warning a series is enough: in OPEN, XIC, coil only the XIC is named, though the
        // coil gets no power either.
        return;
    }
}

void NeverPowered(Lint &l) {
    // A rung's record is itself a series circuit, so the walk starts with that kind.
    for (int i = 0; i < l.c.prog.numRungs; i++) NeverPoweredIn(l, EK_SERIES, l.c.prog.rungs[i]);
}

// A comparison that lets power pass only while the variable is not 0.
bool GuardsAgainstZero(const LeafElement &e, ElementKind kind, const char **name) {
    if (KindInfo(kind)->family != KF_COMPARISON) return false;
    const char *a = e.d.cmp.op1, *b = e.d.cmp.op2;
    bool aConst = IsNumber(a), bConst = IsNumber(b);
    // Exactly one side must be a constant. Two constants say nothing about a variable, and
    // comparing two variables does not rule out 0.
    if (aConst == bConst) return false;
    // From here on the name is written even when the answer is false, so callers may use it only
    // after a true result.
    int32_t k = ConstantValue(aConst ? a : b).value;
    *name = aConst ? b : a;
    switch (kind) {
    // The test in each case is whether 0 itself would fail the comparison: x equal to 5 rules out
    // 0, x equal to 0 does not.
    case EK_EQU: return k != 0;
    case EK_NEQ: return k == 0;
    case EK_GRT: return aConst ? k <= 0 : k >= 0;   // x > k>=0, or k<=0 > x
    case EK_LES: return aConst ? k >= 0 : k <= 0;   // k>=0 < x, or x < k<=0
    // With the constant second this is x >= k, and 0 fails it from k = 1 on; x >= 0 is no guard.
    // With the constant first it is k >= x, where k = -1 leaves only negative values. The case
    // below is its mirror.
    case EK_GEQ: return aConst ? k <= -1 : k >= 1;
    case EK_LEQ: return aConst ? k >= 1 : k <= -1;
    default: return false;
    }
}

// The names of the variables that divide safely: the guards in series before the element,
// each a name of an element's operand (the records stay while the lints run).
typedef std::vector<const char *> Guards;

// Drops the guards of the integers that the circuit writes.
void ForgetWritten(Guards &guards, int32_t kind, const void *record) {
    if (guards.empty()) return;  // most series hold no guard: the nested blocks are not walked again
    if (kind == EK_SERIES || kind == EK_PARALLEL) {
        const Circuit *circuit = static_cast<const Circuit *>(record);
        for (int i = 0; i < circuit->slots.size(); i++) ForgetWritten(guards, circuit->slots[i].kind, circuit->slots[i].element);
        return;
    }
    const ElementKindInfo *info = KindInfo(kind);
    const LeafElement *e = static_cast<const LeafElement *>(record);
    for (int i = 0; info && i < OperandCount(*info); i++) {
        const OperandRole &role = info->operands[i];
        // Only operands that write an integer by name can spoil a guard. Bits are other variables
        // even under the same name, and a comparison or a plain source operand only reads.
        if (role.value != OV_INT || (role.use != OU_WRITE && role.use != OU_READ_WRITE) ||
            (role.form != OF_NAME && role.form != OF_NAME_OR_CONST))
            continue;
        const char *written = OperandText(*e, role);
        auto same = [&](const char *g) { return strcmp(g, written) == 0; };
        // All entries with that name go, since the same variable may have been guarded twice.
        // After NEQ d 0 a MOV into d ends the guard, and a later DIV by d is warned of again.
        guards.erase(std::remove_if(guards.begin(), guards.end(), same), guards.end());
    }
}

// The walk goes through the program in order, so the divisions' places are looked up in order.
void DivisionsIn(Lint &l, PlaceCursor &cursor, int32_t kind, const void *record, Guards guards) {
    if (kind == EK_PARALLEL) {
        const Circuit *circuit = static_cast<const Circuit *>(record);
        // The guards are passed by value, so each branch begins with those that stood before the
        // block. A comparison in one branch says nothing about its siblings, and must not cover
        // what follows the block either.
        for (int i = 0; i < circuit->slots.size(); i++)
            DivisionsIn(l, cursor, circuit->slots[i].kind, circuit->slots[i].element, guards);
        return;
    }
    if (kind != EK_SERIES) return;
    const Circuit *circuit = static_cast<const Circuit *>(record);
    for (int i = 0; i < circuit->slots.size(); i++) {
        const CircuitSlot &slot = circuit->slots[i];
        if (slot.kind == EK_SERIES || slot.kind == EK_PARALLEL) {
            DivisionsIn(l, cursor, slot.kind, slot.element, guards);
            // What the block wrote is forgotten for the items after it. Comparisons inside the
            // block are not carried out of it, because the recursion worked on its own copy.
            ForgetWritten(guards, slot.kind, slot.element);
            continue;
        }
        const LeafElement &e = *static_cast<const LeafElement *>(slot.element);
        const char *guarded;
        if (GuardsAgainstZero(e, slot.kind, &guarded)) guards.push_back(guarded);
        if (slot.kind == EK_DIV) {
            const char *divisor = e.d.math.op2;
            const ElementPlace &p = PlaceInOrder(l.c.places, cursor, &e);
            bool constant = IsNumber(divisor);
            auto same = [&](const char *g) { return strcmp(g, divisor) == 0; };
            bool isGuarded = std::find_if(guards.begin(), guards.end(), same) != guards.end();
            // Both division lints run this same walk, and the name of the running one selects the
            // warning. Without the test each finding would appear twice, once under the wrong
            // name. A constant divisor is judged by its value alone and needs no guard.
            if (constant && ConstantValue(divisor).value == 0 && !strcmp(l.name, "division-by-zero"))
                Warn(l, p.operands[2], "division by zero: the C file divides by 0 whenever the element is powered");
            if (!constant && !isGuarded && !strcmp(l.name, "division-by-variable"))
                Warn(l, p.operands[2],
                     Text("division by '%s', which may be 0: the C file divides without a check; "
                          "put a NEQ %s 0 in series before the DIV", divisor, divisor));
        }
        // Comes after the division's own check, because the divisor is read before the result is
        // stored. With NEQ d 0 in front, DIV d a d is covered, but it writes d, so a next DIV e a
        // d in the same series is not.
        ForgetWritten(guards, slot.kind, slot.element);
    }
}

// Each rung starts with no guards, since a comparison controls power only within its own rung. The
// cursor is new for each run, as the walk begins again at the first rung.
void Division(Lint &l) {
    PlaceCursor cursor;
    for (int i = 0; i < l.c.prog.numRungs; i++) DivisionsIn(l, cursor, EK_SERIES, l.c.prog.rungs[i], {});
}

// ---------------------------------------------------------------------------------------
// Header and IO LIST

void CycleIgnored(Lint &l) {
    // A CYCLE= equal to the forced cycle is left alone, as the setting and the C file then agree.
    for (const HeaderLine &h : l.c.headerLines) {
        if (h.kind != HL_SETTING || strcmp(h.key, "CYCLE=") != 0 || h.number == FORCED_CYCLE_TIME) continue;
        Warn(l, h.value,
             Text("CYCLE=%d is not honoured: the C file's timers count cycles of 50000 "
                  "microseconds, so call PlcCycle() every 50 ms", int(h.number)));
    }
}

void IoListLineLint(Lint &l) {
    for (const IoListLine &line : l.c.ioListLines) {
        // The split is tested first: the rest of a long line often has no valid form either, and
        // its length is the cause worth reporting.
        if (line.piece)
            Warn(l, line.at, "IO LIST line longer than 79 characters: the reader reads its rest as a line of its own");
        else if (!line.assignment)
            Warn(l, line.at, "IO LIST line is not of the form 'name at pin' and is ignored");
    }
}

void MissingPin(Lint &l) {
    // The first loop marks the names that have a pin, with -1 for lines that assign nothing or are
    // the rest of a split line. The second array keeps a name used in many contacts to one
    // warning, at its first use.
    std::vector<bool> pinned(IdCount(l)), warned(IdCount(l));
    for (const IoListLine &line : l.c.ioListLines) {
        NameId id = line.assignment && !line.piece ? IdOf(l, line.name.c_str()) : -1;
        if (id > 0) pinned[size_t(id)] = true;  // a name no element uses has no id
    }
    auto isPort = [](const NameUse &u) { return u.value == OV_BIT && u.inputOrOutput; };
    bool any = false;
    for (const NameUse &u : l.uses) any = any || (pinned[size_t(u.id)] && isPort(u));
    // A program that gives no pin to any of its bit inputs and outputs is not warned at all; the
    // lint speaks only once a list has been started. With pins for two names out of three, the
    // third is reported.
    if (!any) return;
    for (const NameUse &u : l.uses) {
        if (pinned[size_t(u.id)] || warned[size_t(u.id)] || !isPort(u)) continue;
        warned[size_t(u.id)] = true;
        Warn(l, u.place,
             Text("'%s' has no pin in the IO LIST, while other inputs and outputs have one", NameOf(l, u.id)));
    }
}

// The I/O list as the compiler builds it, on copies of the records a build rewrites, and the
// names it leaves out; not ok when the list refuses a contact. Built once, for the lints
// that ask.
struct BuiltIoList {
    bool ok = false;
    // Value-initialized, so the count is 0 when the list was refused: the pin lints then loop over
    // nothing and need no test of ok.
    IoList io = {};
    IoListLeftOut leftOut;
};

const BuiltIoList &IoListOf(Lint &l) {
    if (l.ioList) return *l.ioList;
    auto built = std::make_shared<BuiltIoList>();
    // GenerateIoList writes into the program and the remembered pins, so it works on these local
    // copies and the compilation stays as the other lints see it. The build record refers to them,
    // so the results are taken out before the function returns.
    LadderProgram prog = l.c.prog;
    RememberedIo seen = l.c.ioSeenPreviously;
    IoListIndex index = {};
    Diagnostics diag;
    IoListLeftOut leftOut;
    IoListBuild build = {prog, seen, index, diag, l.c.places, &leftOut};
    built->ok = GenerateIoList(build, -1) != IO_LIST_REFUSED;
    if (built->ok) {
        built->io = prog.io;
        built->leftOut = std::move(leftOut);
    }
    // Kept in the context, which also keeps the list alive: the references returned here and the
    // entry pointers in PinnedName lead into it. Replacing it during a lint would leave them
    // dangling.
    l.ioList = built;
    return *built;
}

void IoListFull(Lint &l) {
    const IoListLeftOut &leftOut = IoListOf(l).leftOut;
    if (LeftOutCount(leftOut) == 0) return;
    std::string first = FirstLeftOut(leftOut);
    NameId firstId = IdOf(l, first.c_str());
    SourcePlace at = {};
    for (const NameUse &u : l.uses) {
        if (u.id != firstId) continue;
        at = u.place;
        break;
    }
    // Safe from going below 0, as the function has returned when nothing was left out. Two names
    // left out give 1 here and the singular "1 later name"; three give "2 later names".
    size_t later = LeftOutCount(leftOut) - 1;
    Warn(l, at,
         later == 0 ? Text("'%s' is left out of the I/O list, which holds at most %d names: "
                           "varnel io does not list it and no pin is kept for it",
                           first.c_str(), MAX_IO)
                    : Text("'%s' and %d later name%s are left out of the I/O list, which holds at "
                           "most %d names: varnel io does not list them and no pin is kept for them",
                           first.c_str(), int(later), later == 1 ? "" : "s", MAX_IO));
}

// ---------------------------------------------------------------------------------------
// Pins and clock of the MICRO= chip, by the rules the AVR kit refuses them with

// The chip whose pins the IO LIST numbers; null when MICRO= names none with port bits.
const McuInfo *PinnedChip(const Lint &l) {
    // The pin lints return at once on null: without the pin facts of a chip no pin can be judged
    // right or wrong.
    const McuInfo *mcu = l.c.prog.mcu;
    return mcu && mcu->pinCount > 0 ? mcu : nullptr;
}

// A name of the list that has a pin, with the IO LIST line that gives it: the last line that
// gives the name that pin.
struct PinnedName {
    // Points into the list that IoListOf keeps, so it is valid as long as the context is.
    const IoEntry *entry;
    SourcePlace at;  // the pin's number on its IO LIST line
};

std::vector<PinnedName> PinnedNames(Lint &l) {
    std::vector<PinnedName> out;
    const BuiltIoList &built = IoListOf(l);
    for (int i = 0; i < built.io.count; i++) {
        const IoEntry &e = built.io.entries[i];
        // Pin 0 means that the name has no pin.
        if (e.pin == 0) continue;
        SourcePlace at = {};
        // The pin number must agree as well as the name, so a line that gives the name some other
        // pin is not blamed. No break: a later line that matches replaces an earlier one.
        for (const IoListLine &line : l.c.ioListLines)
            if (line.assignment && !line.piece && line.name == e.name && line.pinNumber == e.pin) at = line.pin;
        out.push_back({&e, at});
    }
    // In the order of the source lines, so that in PinConflict the claim made higher up is the
    // earlier one and the warning falls on the lower line. The sort is stable, which keeps names
    // without a line, all at 0, in the order of the list.
    std::stable_sort(out.begin(), out.end(), [](const PinnedName &a, const PinnedName &b) {
        return a.at.line < b.at.line;
    });
    return out;
}

// Whether the pin can serve the name at all: a port bit (or, for an analog input, a pin with
// an ADC channel).
bool UsablePin(const McuInfo &mcu, const IoEntry &e) {
    // An analog input may sit on a pin that is no port bit, if the pin has an ADC channel; a
    // digital name may not. PinConflict and PinFunction skip what fails here, so an unusable pin
    // is reported once, by PinNotIo.
    return PinOf(mcu, e.pin).use == PU_IO || (e.type == IOT_ADC_IN && HasAdcChannel(mcu, e.pin));
}

std::string WhatThePinIs(const PinFacts &f) {
    // Use and function come from the catalogue's facts. The last two cases carry no better reason
    // and fall through to the general text.
    switch (f.use) {
    case PU_SUPPLY: return Text("it is the supply pin %s", f.function);
    case PU_CRYSTAL: return Text("it is the crystal pin %s", f.function);
    case PU_RESET: return "it is the reset pin";
    case PU_OTHER: return Text("it is the %s pin", f.function);
    case PU_NOT_A_PIN: return Text("the package has %d pins", int(f.packagePins));
    case PU_UNKNOWN:
    case PU_IO: break;
    }
    return "it is no port bit";
}

void PinNotIo(Lint &l) {
    const McuInfo *mcu = PinnedChip(l);
    if (!mcu) return;
    for (const PinnedName &p : PinnedNames(l)) {
        if (UsablePin(*mcu, *p.entry)) continue;
        Warn(l, p.at,
             Text("pin %d of '%s' is not an I/O pin of the %s: %s (its I/O pins are %s)",
                  int(p.entry->pin), p.entry->name, mcu->name,
                  WhatThePinIs(PinOf(*mcu, p.entry->pin)).c_str(), DigitalPinRanges(*mcu).c_str()));
    }
}

void PinConflict(Lint &l) {
    const McuInfo *mcu = PinnedChip(l);
    if (!mcu) return;
    std::vector<PinnedName> pinned;
    std::vector<PinClaim> claims;
    for (const PinnedName &p : PinnedNames(l)) {
        if (!UsablePin(*mcu, *p.entry)) continue;  // -Wpin-not-io's
        // The two vectors grow together, so an index that PinConflicts returns for a claim also
        // finds its name and line in pinned.
        pinned.push_back(p);
        claims.push_back({p.entry->name, p.entry->pin});
    }
    std::vector<int> earlier = PinConflicts(claims);
    for (size_t i = 0; i < claims.size(); i++) {
        // A negative entry means that no earlier claim holds the pin. If two names both have pin
        // 14, the first stays quiet and the second is warned of, with a note at the first.
        if (earlier[i] < 0) continue;
        const PinnedName &first = pinned[size_t(earlier[i])];
        Warn(l, pinned[i].at,
             Text("pin %d is '%s''s already: '%s' needs a pin of its own", int(claims[i].pin),
                  first.entry->name, claims[i].name.c_str()),
             first.at, Text("'%s' has pin %d here", first.entry->name, int(first.entry->pin)));
    }
}

std::string AnalogPins(const McuInfo &mcu) {
    std::string list;
    for (int32_t i = 0; i < mcu.adcCount; i++)
        list += (list.empty() ? "" : ", ") + std::to_string(mcu.adcTable[i].pin);
    return list.empty() ? "none" : list;
}

void PinFunction(Lint &l) {
    const McuInfo *mcu = PinnedChip(l);
    if (!mcu) return;
    // Which peripherals the elements of the program need. The UART's and the PWM's pins are free
    // for other names as long as no element uses them, so the tests below ask this first.
    PeripheralUse use = PeripheralsUsed(l.c.prog);
    for (const PinnedName &p : PinnedNames(l)) {
        const IoEntry &e = *p.entry;
        if (!UsablePin(*mcu, e)) continue;  // -Wpin-not-io's
        std::string text;
        // Only plain digital names can be in the way of a peripheral; other types, such as an
        // analog input, are left out of those two tests. The branches exclude each other, so a
        // name gets at most one warning here.
        bool digital = e.type == IOT_DIGITAL_IN || e.type == IOT_DIGITAL_OUT;
        if (e.type == IOT_ADC_IN && !HasAdcChannel(*mcu, e.pin))
            text = Text("'%s' is an analog input, and pin %d has no ADC channel (the %s's analog "
                        "pins are %s)", e.name, int(e.pin), mcu->name, AnalogPins(*mcu).c_str());
        else if (digital && use.uart && (e.pin == mcu->uartRxPin || e.pin == mcu->uartTxPin))
            text = Text("pin %d of '%s' is the UART's %s pin, which the program's UART uses",
                        int(e.pin), e.name, e.pin == mcu->uartRxPin ? "receive" : "transmit");
        else if (digital && use.pwm && e.pin == mcu->pwmPin)
            text = Text("pin %d of '%s' is the PWM output, which the program's SET_PWM uses",
                        int(e.pin), e.name);
        if (!text.empty()) Warn(l, p.at, text);
    }
}

void Crystal(Lint &l) {
    const McuInfo *mcu = l.c.prog.mcu;
    const HeaderLine *crystal = nullptr;
    // No break, so with several CRYSTAL= lines the last is the one judged.
    for (const HeaderLine &h : l.c.headerLines)
        if (h.kind == HL_SETTING && strcmp(h.key, "CRYSTAL=") == 0) crystal = &h;
    if (!mcu || !crystal) return;
    ClockRating rating = ClockFitOf(*mcu, crystal->number);
    // A setting without a place for its value is warned of at the start of its line.
    SourcePlace at = crystal->value.line ? crystal->value : crystal->at;
    if (rating.fit == CF_NO_TICK)
        Warn(l, at, Text("CRYSTAL=%d: no timer of the %s makes the 50 ms tick from a clock of %d Hz "
                         "(CRYSTAL= is in Hz: 8 MHz is CRYSTAL=8000000)",
                         int(crystal->number), mcu->name, int(crystal->number)));
    else if (rating.fit == CF_ABOVE_RATED)
        Warn(l, at, Text("CRYSTAL=%d is above the %d Hz the %s is rated for", int(crystal->number),
                         int(rating.ratedHz), mcu->name));
}

// ---------------------------------------------------------------------------------------
// The table

struct LintRow {
    const char *name;
    const char *summary;
    // Called once a run unless the lint is off. It reports only through Warn, so the name in this
    // row is the one shown and filtered.
    void (*run)(Lint &);
};

// The lints run in this order and append their findings in it. A row is all a new lint needs,
// since the -W options and the printed list are made from this table. The two division names are
// also compared as text in DivisionsIn, so renaming one means changing it there too.
const LintRow Lints[] = {
    {"duplicate-coil", "an output or relay written by coils in more than one rung", DuplicateCoil},
    {"preset-mismatch", "a timer or counter name used with different delays or limits", PresetMismatch},
    {"kind-mismatch", "a timer or counter name used by two kinds of element", KindMismatch},
    {"never-written", "a relay or integer that is read but never written", NeverWritten},
    {"never-read", "a relay or integer that is written but never read", NeverRead},
    {"extra-operands", "words after the last operand, which are ignored", ExtraOperands},
    {"keyword-prefix", "a keyword run together with the next word", KeywordPrefix},
    {"flag-value", "a flag other than 0 and 1", FlagValue},
    {"coil-flags", "a coil with more than one of negated, set-only and reset-only", CoilFlags},
    {"delay-rounding", "a delay that is not a multiple of the 50 ms cycle", DelayRounding},
    {"cycle-ignored", "a CYCLE= setting, which the C file does not honour", CycleIgnored},
    {"division-by-variable", "a division by a variable that may be zero", Division},
    {"division-by-zero", "a division by the constant 0", Division},
    {"bit-and-integer", "a name used both as a bit and as an integer", BitAndInteger},
    {"missing-pin", "an input or output without a pin while others have one", MissingPin},
    {"never-powered", "an element after an OPEN in series, which never gets power", NeverPowered},
    {"reset-tof", "a RES of an off-delay timer, which turns its output on again", ResetTof},
    {"no-effect", "a table, shift register or circular counter whose count makes it do nothing", NoEffect},
    {"number-text", "a number or constant with characters the reader ignores", NumberText},
    {"constant-name", "a name operand that looks like a constant", ConstantName},
    {"value-range", "a table value or string code that is cut to fit", ValueRange},
    {"missing-values", "a table or string with fewer values than its count", MissingValues},
    {"io-list-line", "an IO LIST line that is ignored or split", IoListLineLint},
    {"io-list-full", "names past the 512 the I/O list holds, which it leaves out", IoListFull},
    {"pin-conflict", "two names on one pin of the IO LIST", PinConflict},
    {"pin-not-io", "an IO LIST pin that is no I/O pin of the MICRO= chip", PinNotIo},
    {"pin-function", "an analog input on a pin without ADC, or a name on the UART's or PWM's pin", PinFunction},
    {"crystal", "a CRYSTAL= clock above the chip's rating, or one that gives no 50 ms tick", Crystal},
};

}  // namespace

const std::vector<LintInfo> &LintList() {
    // Built once, at the first call. The two names added at the end have no function to run:
    // listing them lets -Wno- accept them, and LintFindings then removes the compiler's warnings
    // of that name.
    static const std::vector<LintInfo> list = [] {
        std::vector<LintInfo> v;
        for (const LintRow &row : Lints) v.push_back({row.name, row.summary});
        v.push_back({"unknown-micro", "a MICRO= name the catalogue does not know (the compiler's warning)"});
        v.push_back({"peripheral", "an element the C file skips: READ_ADC, PERSIST (the compiler's warning)"});
        return v;
    }();
    return list;
}

static bool IsLintName(const std::string &name) {
    for (const LintInfo &info : LintList())
        if (name == info.name) return true;
    return false;
}

// The flags apply from left to right: no-crystal and then all leaves the crystal lint on, while
// all and then no-crystal leaves it off. At an unknown flag it returns false with the message in
// bad, which must not be null, and the flags before it have already taken effect.
bool ParseLintFlags(const std::vector<std::string> &flags, LintOptions &options, std::string *bad) {
    for (const std::string &flag : flags) {
        if (flag == "error") {
            options.werror = true;
        } else if (flag == "all") {
            options.off.clear();
        } else if (flag.compare(0, 3, "no-") == 0 && IsLintName(flag.substr(3))) {
            // The rest after "no-" must be a known name, which matters for the lint called
            // no-effect: "no-effect" has the rest "effect", fails here and turns the lint on
            // further down, while "no-no-effect" turns it off.
            options.off.insert(flag.substr(3));
        } else if (IsLintName(flag)) {
            options.off.erase(flag);
        } else {
            *bad = "unknown warning option '-W" + flag + "' (varnel lint -Wlist lists them)";
            return false;
        }
    }
    return true;
}

void LintFindings(CheckedProject &cp, const std::vector<LeafRef> &leaves, const LintOptions &options,
                  std::vector<Finding> &findings) {
    Compilation &c = *cp.p.c;
    // The uses come first: reading them puts each operand's name in the table, and the arrays that
    // the lints index by id take their size from it. They also have to stay in place while the
    // lints run, as the context refers to them.
    std::vector<NameUse> uses = NameUses(c, leaves);
    Lint l = {cp, c, leaves, uses, LeafNames(leaves, uses), findings};
    for (const LintRow &row : Lints) {
        if (options.off.count(row.name)) continue;
        l.name = row.name;
        row.run(l);
    }
    // Skipping a row is not enough, because the findings may already hold warnings from the
    // compiler under names that are switched off. Errors are kept whatever their name.
    auto off = [&](const Finding &f) { return f.kind == RK_WARNING && options.off.count(f.lint); };
    findings.erase(std::remove_if(findings.begin(), findings.end(), off), findings.end());
    // After the removal, so that -Werror cannot turn a warning that is off into an error.
    for (Finding &f : findings)
        if (f.kind == RK_WARNING && options.werror) f.kind = RK_ERROR;
}

void PrintLintList(FILE *f) {
    for (const LintInfo &info : LintList()) fprintf(f, "-W%-22s %s\n", info.name, info.summary);
}
