// Renaming. The words that are names are found through the kind table (an operand that holds
// a name, or a name or constant that is not a constant) and the IO LIST; a shift register
// makes the names of its stages, so the stages of a renamed register are renamed with it and
// a stage alone cannot be. The renamed file is compiled (written, read, I/O list, C file in
// memory) when the file compiled before, to refuse a rename that would break it.
#include "edit/rename.h"

#include "compilation/compilation.h"
#include "compile/compile.h"
#include "edit/edits.h"
#include "fileio/loadsave.h"
#include "fileio/writer.h"
#include "iolist/iolist.h"
#include "model/kinds.h"
#include "model/rules.h"

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace {

RenameResult Refused(RenameRefusal code, const std::string &reason) {
    RenameResult r;
    r.refusal = code;
    r.reason = reason;
    return r;
}

// Decides by the operand's role in the kind table, not by the word alone. A plain name operand
// counts unless its role allows no variable and the word is NO_VARIABLE_WORD; an operand that may
// also be a constant counts unless IsNumber accepts the word.
bool IsNameWord(const ElementKindInfo &info, int operand, const std::string &word) {
    const OperandRole &role = info.operands[operand];
    if (role.form == OF_NAME) return !(role.ioRule == IOR_IF_NAMED && word == NO_VARIABLE_WORD);
    return role.form == OF_NAME_OR_CONST && !IsNumber(word.c_str());
}

// The leaf is passed by mutable reference so that Apply can rewrite the word during the walk;
// ShiftRegisters and NamesUsed only read it. `operand` indexes leaf.operands.
typedef std::function<void(FileItem &leaf, const ItemPath &at, int operand)> NameVisit;

// Every operand that is a name, in file order.
void VisitNames(FileItem &block, const ItemPath &at, const NameVisit &visit) {
    for (int32_t i = 0; i < int32_t(block.items.size()); i++) {
        FileItem &item = block.items[size_t(i)];
        ItemPath here = at;
        here.index = i;
        if (item.kind == EK_SERIES || item.kind == EK_PARALLEL) {
            VisitNames(item, Inside(here, 0), visit);
            continue;
        }
        const ElementKindInfo *info = KindInfo(item.kind);
        // Bounded by the kind's operand count and by the words the item really has, so a short
        // operand list is not overrun. A kind without table information has no names visited.
        for (int k = 0; info && k < OperandCount(*info) && k < int(item.operands.size()); k++)
            if (IsNameWord(*info, k, item.operands[size_t(k)])) visit(item, here, k);
    }
}

void VisitAllNames(ProjectFile &f, const NameVisit &visit) {
    for (int32_t r = 0; r < int32_t(f.rungs.size()); r++) VisitNames(f.rungs[size_t(r)], {r, {}, 0}, visit);
}

// Each shift register's name and its stages (the most, when one name has two registers).
std::map<std::string, int32_t> ShiftRegisters(ProjectFile &f) {
    std::map<std::string, int32_t> registers;
    VisitAllNames(f, [&](FileItem &leaf, const ItemPath &, int operand) {
        if (leaf.kind != EK_SHIFT_REGISTER || operand != 0) return;
        int32_t stages = std::stoi(leaf.operands[1]);
        // A name seen for the first time starts at 0, so the maximum takes its stages. Two
        // registers of one name with 4 and 8 stages give 8.
        int32_t &known = registers[leaf.operands[0]];
        known = std::max(known, stages);
    });
    return registers;
}

// Stages count from 0: a register "S" of 3 stages makes "S0", "S1" and "S2".
std::string Stage(const std::string &name, int32_t k) { return name + std::to_string(k); }

// Every name used: operands, IO LIST assignments, shift registers' stages.
std::set<std::string> NamesUsed(ProjectFile &f, const std::map<std::string, int32_t> &registers) {
    std::set<std::string> used;
    VisitAllNames(f, [&](FileItem &leaf, const ItemPath &, int operand) { used.insert(leaf.operands[size_t(operand)]); });
    for (const FileHeaderItem &h : f.header)
        for (const FileIoLine &io : h.io)
            if (io.assignment) used.insert(io.name);
    // Stage names are taken even when no operand mentions them, because the register makes them
    // anyway. Without this, another variable could be renamed onto one.
    for (const auto &r : registers)
        for (int32_t k = 0; k < r.second; k++) used.insert(Stage(r.first, k));
    return used;
}

// The word's new name when the rename changes it.
bool NewWord(const std::string &word, const std::string &from, const std::string &to, int32_t stages,
             std::string *renamed) {
    if (word == from) {
        *renamed = to;
        return true;
    }
    // Whole stage names are compared, not prefixes. With `from` "S", `to` "Q" and 3 stages, "S2"
    // becomes "Q2" while "S3" and "S02" are left alone. With 0 stages only the exact name matches.
    for (int32_t k = 0; k < stages; k++) {
        if (word != Stage(from, k)) continue;
        *renamed = Stage(to, k);
        return true;
    }
    return false;
}

// The range from tab to carriage return also covers line feed, vertical tab and form feed. NUL
// counts too, since the checks that take c_str() would stop at it.
bool IsWordSpace(char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r') || ch == '\0'; }

// A name the reader keeps as the operand it was given.
bool CheckName(const std::string &to, std::string *reason) {
    for (char ch : to)
        if (IsWordSpace(ch)) {
            *reason = "a name is one word, without blanks";
            return false;
        }
    // Each failing test sets its reason and falls through to the final false; only the last else
    // accepts the name.
    if (to.empty()) *reason = "the new name is empty";
    else if (to.size() > size_t(MAX_NAME_LEN)) *reason = "a name holds at most " + std::to_string(MAX_NAME_LEN) + " characters";
    else if (IsInternalName(to.c_str())) *reason = "names beginning with '$' are the compiler's own";
    else if (IsNumber(to.c_str())) *reason = "a word beginning with a digit, '-' or a quote is a constant, not a name";
    else if (to == NO_VARIABLE_WORD) *reason = "'(none)' stands for no variable in a formatted string";
    else return true;
    return false;
}

const char *ClassName(NameClass c) {
    switch (c) {
    case NC_INPUT: return "an input (X)";
    case NC_OUTPUT: return "an output (Y)";
    case NC_RELAY: return "a relay (R)";
    case NC_ANALOG: return "an analog input (A)";
    case NC_OTHER: break;
    }
    return "a variable of the program (no X, Y, R or A)";
}

// Whether the file compiles to a C file, and the first error when it does not.
bool Compiles(const ProjectFile &f, std::string *error) {
    // Each step runs only if the one before succeeded: write to text, load that text, make the I/O
    // list, generate the C into memory. `error` is left untouched on success.
    std::string text;
    std::vector<WriteFault> faults;
    if (!WriteProjectFile(f, &text, &faults)) {
        *error = faults[0].text;
        return false;
    }
    auto c = std::make_unique<Compilation>();
    bool read = LoadProjectFromText(*c, text) == LOAD_OK;
    TextOut out;
    bool ok = read && GenerateIoList(IoListOf(*c), -1) != IO_LIST_REFUSED && CompileProgramToText(*c, out);
    for (const Report &r : c->diag.reports)
        if (!ok && r.kind == RK_ERROR) {
            *error = r.message;
            break;
        }
    return ok;
}

// Renames every word in f, noting each.
std::vector<RenamedWord> Apply(ProjectFile &f, const std::string &from, const std::string &to, int32_t stages) {
    // The header is handled first, then the rungs, so the list of words follows that order. Each
    // entry records the old word before it is overwritten.
    std::vector<RenamedWord> words;
    std::string renamed;
    for (size_t h = 0; h < f.header.size(); h++) {
        for (size_t i = 0; i < f.header[h].io.size(); i++) {
            FileIoLine &io = f.header[h].io[i];
            // Lines that are not assignments carry no name to change and are passed over.
            if (!io.assignment || !NewWord(io.name, from, to, stages, &renamed)) continue;
            RenamedWord w;
            w.ioList = true;
            w.headerItem = h;
            w.ioLine = i;
            w.from = io.name;
            w.to = renamed;
            words.push_back(w);
            io.name = renamed;
            // The text held for the line is dropped with the old name, while its pin and rest stay
            // as they were.
            io.text.clear();
        }
    }
    VisitAllNames(f, [&](FileItem &leaf, const ItemPath &at, int operand) {
        std::string &word = leaf.operands[size_t(operand)];
        if (!NewWord(word, from, to, stages, &renamed)) return;
        RenamedWord w;
        w.place = at;
        w.operand = operand;
        w.from = word;
        w.to = renamed;
        words.push_back(w);
        word = renamed;
    });
    return words;
}

}  // namespace

// The cheap checks on names come first, then the rename is made on a copy and compiled. `f` is
// assigned only at the end, so a refusal at any point leaves it as it was.
RenameResult RenameName(ProjectFile &f, const std::string &from, const std::string &to) {
    std::string reason;
    if (!CheckName(to, &reason)) return Refused(RR_BAD_NAME, "'" + to + "' is not a valid name: " + reason);
    std::map<std::string, int32_t> registers = ShiftRegisters(f);
    // A stage's name follows from its register's, so it cannot change alone: with a register "S"
    // of 4 stages, renaming "S2" is refused. This holds even if "S2" is also used as a name of its
    // own.
    for (const auto &r : registers)
        for (int32_t k = 0; k < r.second; k++)
            if (from == Stage(r.first, k) && from != r.first)
                return Refused(RR_STAGE, "'" + from + "' is stage " + std::to_string(k) + " of the shift register '" +
                                             r.first + "': rename the register");
    auto reg = registers.find(from);
    // An ordinary name has 0 stages, which turns off the length check below and the loops over
    // stages.
    int32_t stages = reg == registers.end() ? 0 : reg->second;
    // CheckName measured only the bare name, but stages are longer: with 12 stages the last one
    // adds "11", two more characters.
    if (stages > 0 && int32_t(to.size()) > LongestShiftRegisterName(stages))
        return Refused(RR_BAD_NAME, "'" + to + "' is too long for a shift register of " + std::to_string(stages) +
                                        " stages: its stages' names must fit " + std::to_string(MAX_NAME_LEN) + " characters");
    // The first letter gives a name its class, so "Xa" may become "Xb" but not "Yb", which would
    // turn an input into an output.
    NameClass was = NameClassOf(from.c_str()), will = NameClassOf(to.c_str());
    if (was != will)
        return Refused(RR_TYPE_CHANGES, "'" + from + "' is " + ClassName(was) + " and '" + to + "' would be " +
                                            ClassName(will) + ": the first letter decides");
    // Collected before anything changes, so it describes the file as it stands. Renaming a used
    // name to itself is therefore refused as used already.
    std::set<std::string> used = NamesUsed(f, registers);
    if (!used.count(from)) return Refused(RR_NOT_USED, "'" + from + "' is not used in the program or the IO LIST");
    if (used.count(to)) return Refused(RR_NAME_USED, "'" + to + "' is used already");
    // The new name may be free while one of its stages is not: a register of 3 stages cannot
    // become "Q" if "Q1" exists.
    for (int32_t k = 0; k < stages; k++)
        if (used.count(Stage(to, k)))
            return Refused(RR_NAME_USED, "'" + Stage(to, k) + "', a stage of the renamed shift register, is used already");
    std::string before, after;
    // Only the result matters here, as a baseline: a file that did not compile before can still be
    // renamed, and the text in `before` is not reported.
    bool compiled = Compiles(f, &before);
    ProjectFile renamed = f;
    RenameResult r;
    r.words = Apply(renamed, from, to, stages);
    for (const RenamedWord &w : r.words) {
        if (!w.ioList) continue;
        const FileIoLine &io = renamed.header[w.headerItem].io[w.ioLine];
        // Rebuilds the assignment to measure it, since a longer name lengthens the whole line:
        // "Xa" on pin 5 with no rest gives "Xa at 5", 7 characters. This check applies whether or
        // not the file compiled before.
        std::string line = io.name + " at " + std::to_string(io.pin) + (io.rest.empty() ? "" : " " + io.rest);
        if (int32_t(line.size()) > LONGEST_IO_LIST_LINE)
            return Refused(RR_BAD_NAME, "the IO LIST line '" + line + "' would be longer than the " +
                                            std::to_string(LONGEST_IO_LIST_LINE) + " characters the reader takes");
    }
    if (compiled && !Compiles(renamed, &after))
        return Refused(RR_NO_LONGER_COMPILES, "the renamed program would not compile: " + after);
    // Renaming neither adds nor removes items, so the header indices and paths in r.words are also
    // valid for the new `f`.
    f = renamed;
    r.done = true;
    return r;
}
