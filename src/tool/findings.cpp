// Loading a project for the check subcommands, the texts of the reader's faults, and the
// printing of findings. The reader notes why it refuses a file (the compiler only prints its
// fixed format-error report); here each reason becomes a message that names the word, the
// rule or limit, and where a block was opened.
#include "tool/findings.h"

#include "base/shown.h"
#include "base/textout.h"
#include "fileio/loadsave.h"
#include "model/kinds.h"

#include <algorithm>
#include <cstdarg>
#include <fstream>

// Formats in printf style into a fixed buffer. vsnprintf never writes past it, so a result longer
// than 1023 characters comes back cut to that length.
std::string Text(const char *fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

// Returns false only when the file cannot be opened, the one failure printed here. A file that
// opens but is refused still returns true, with cp.loaded false, so the caller can go on to
// ReaderFindings and PrintFindings.
bool LoadForCheck(const std::string &path, CheckedProject &cp, FILE *err) {
    cp.p.path = path;
    cp.p.c = std::make_unique<Compilation>();
    LoadResult loaded = LoadProjectFromFile(*cp.p.c, path.c_str(), READ_RECOVER);
    if (loaded == LOAD_NOT_OPENED) {
        fprintf(err, "%s: error: cannot open the project file\n", path.c_str());
        return false;
    }
    // The findings quote these lines, and NoProgramFinding and EndOfFile work on them. Places
    // count lines from 1 while this list is indexed from 0, hence the line - 1 at each lookup
    // below.
    cp.p.lines = ReadSourceLines(path);
    cp.loaded = loaded == LOAD_OK;
    return true;
}

// ---------------------------------------------------------------------------------------
// Usage texts

std::string Synopsis(const ElementKindInfo &info) {
    std::string s = info.keyword;
    // Each operand's description follows the keyword after one blank, so a kind without operands
    // shows only its keyword and whatever ValuesSynopsis adds.
    for (int i = 0; i < OperandCount(info); i++) s += std::string(" ") + info.operands[i].what;
    return s + ValuesSynopsis(info.values);
}

std::string Usage(const ElementKindInfo &info) {
    return std::string(info.keyword) + " takes " + info.takes + ": " + Synopsis(info);
}

// ---------------------------------------------------------------------------------------
// The reader's faults

static std::string Line(SourcePlace p) { return std::to_string(p.line); }

// The rung flag is looked at before the block kind. Any kind other than EK_PARALLEL reads as
// SERIES, so ask only for faults whose open block is a rung, PARALLEL or SERIES.
std::string BlockName(const LoadFault &f) {
    if (f.rung) return "the rung";
    return f.block == EK_PARALLEL ? "the PARALLEL block" : "the SERIES block";
}

// A word of a single '/' is no comment mark: compare sees one character against two and reports a
// difference.
static bool IsCommentMark(const std::string &word) {
    return !word.empty() && (word[0] == '#' || word[0] == ';' || word.compare(0, 2, "//") == 0);
}

static std::string UnknownLineText(const LoadFault &f) {
    // Must come before the other cases: here the word is the tail of an overlong line, so calling
    // it a comment or an unknown instruction would hide the real cause.
    if (f.piece)
        return "line too long: a line holds at most " + std::to_string(MAX_LINE_CHARS) +
               " characters, and the reader reads the rest ('" + f.word + "') as a line of its own";
    if (IsCommentMark(f.word))
        return "'" + f.word + "' does not begin a comment in a project file; write the note "
               "in a COMMENT rung";
    std::string s = "unknown instruction '" + f.word + "'";
    if (f.suggestion) s += std::string("; did you mean '") + f.suggestion + "'?";
    return s;
}

// An empty word means no single operand is to blame, and the usage alone is the message. Otherwise
// the word is quoted as not being a number, followed by the same usage.
static std::string BadOperandsText(const LoadFault &f) {
    const ElementKindInfo *info = KindInfo(f.block);
    std::string usage = info ? Usage(*info) : "";
    if (f.word.empty()) return usage;
    return "'" + f.word + "' is not a number: " + usage;
}

// Cases run from the most specific to the general. The tail of an overlong line can land between
// rungs too, so it is handed to UnknownLineText before its word is compared with RUNG or END.
static std::string NotRungText(const LoadFault &f) {
    if (f.piece) return UnknownLineText(f);
    if (f.word.empty()) return "blank line between rungs: after PROGRAM the file holds only rungs";
    if (f.word == "RUNG") return "RUNG must stand alone at the start of its line: no blank before or after it";
    if (f.word == "END") return "END outside any rung: it closes no block";
    return "'" + f.word + "' outside a rung: after PROGRAM every rung begins with a line that is "
           "exactly RUNG";
}

static std::string TextAfterKeywordText(const LoadFault &f) {
    // Here END itself is written correctly and only the line feed after it is absent, so the
    // general advice about trailing text would mislead.
    if (!f.lineEnded && f.word == "END")
        return "the file's last line has no line end: END must be followed by a line feed";
    return f.word + " must stand alone on its line, with nothing after it, not even a blank";
}

static std::string WrongNestingText(const LoadFault &f) {
    // In this fault the block is the one that was refused, not the one around it: a SERIES needs a
    // PARALLEL parent, and a PARALLEL may not have one.
    if (f.block == EK_SERIES)
        return "SERIES directly inside a rung or SERIES block: items in series need no block; "
               "a SERIES block is a branch of a PARALLEL block";
    return "PARALLEL directly inside a PARALLEL block: each branch of a PARALLEL block is an "
           "element or a SERIES block";
}

// A file whose lines end in carriage returns alone reads as its first line.
static bool UsesLoneCarriageReturns(const SourceLines &lines) {
    // One carriage return anywhere in any line is enough for true.
    for (size_t i = 0; i < lines.size(); i++)
        if (lines[i].find('\r') != std::string_view::npos) return true;
    return false;
}

// The result is a view into the caller's text and lives only as long as that does. For " \tPROGRAM
// " a is 2 and b is 8, giving 7 characters; a text of blanks alone gives an empty view.
static std::string_view Trimmed(std::string_view s) {
    size_t a = s.find_first_not_of(" \t");
    size_t b = s.find_last_not_of(" \t");
    return a == std::string_view::npos ? std::string_view() : s.substr(a, b - a + 1);
}

// Looks for the likeliest reason that no PROGRAM line was found: first carriage returns, then a
// PROGRAM with blanks around it, and last a plain statement that has no place in the file. The
// caller fills in the fault index.
static Finding NoProgramFinding(const ToolProject &p) {
    const SourceLines &lines = p.lines;
    if (UsesLoneCarriageReturns(lines))
        return {RK_ERROR, {1, 0},
                "the file's lines end in carriage returns alone, so it reads as one line; "
                "convert it to LF or CR LF line ends", "", {}, ""};
    for (size_t i = 0; i < lines.size(); i++) {
        if (Trimmed(lines[i]) != "PROGRAM") continue;
        // The trimmed text matched, so a non-blank character exists and the search cannot fail.
        // Two blanks before PROGRAM give column 3.
        int32_t column = int32_t(lines[i].find_first_not_of(" \t")) + 1;
        return {RK_ERROR, {int32_t(i + 1), column},
                "PROGRAM must stand alone at the start of its line: no blank before or after it",
                "", {}, ""};
    }
    return {RK_ERROR, {}, "the file has no PROGRAM line: the rungs must follow a line that is "
                          "exactly PROGRAM", "", {}, ""};
}

// The end of the file: just after the last line's last character, where GCC places an
// "at end of input" error.
static SourcePlace EndOfFile(const ToolProject &p, SourcePlace place) {
    // A place outside the lines read is handed back as it is, which also keeps the index below in
    // range. A last line of 3 characters gives column 4.
    if (place.line <= 0 || size_t(place.line) > p.lines.size()) return place;
    return {place.line, int32_t(p.lines[size_t(place.line - 1)].size()) + 1};
}

static Finding FaultFinding(const ToolProject &p, const LoadFault &f) {
    Finding out = {RK_ERROR, f.place, "", "", {}, ""};
    // The index is found by pointer subtraction, so f must be the element inside p.c->loadFaults
    // and never a copy. FindingCode uses the index to get back to the fault's kind.
    out.fault = int32_t(&f - p.c->loadFaults.data());
    // Only the faults met at the end of the input are moved there; the others stay where the
    // reader put them. The line that opened the block goes into the note instead.
    if (f.kind == LF_UNCLOSED_BLOCK || f.kind == LF_IO_LIST_UNCLOSED) out.place = EndOfFile(p, f.place);
    switch (f.kind) {
    // For this kind the word holds the whole message, not a single word from the file.
    case LF_REFUSED: out.text = f.word; return out;
    case LF_NO_PROGRAM: {
        Finding none = NoProgramFinding(p);
        // NoProgramFinding builds a fresh finding, so the index has to be carried over, or
        // FindingCode could not name the fault.
        none.fault = out.fault;
        return none;
    }
    case LF_IO_LIST_UNCLOSED:
        out.text = "end of file inside the IO LIST block opened at line " + Line(f.opened) +
                   ": its END line is missing";
        out.notePlace = f.opened;
        out.note = "the IO LIST block opened here";
        return out;
    case LF_NOT_RUNG: out.text = NotRungText(f); return out;
    case LF_UNCLOSED_BLOCK:
        out.text = "end of file inside " + BlockName(f) + " opened at line " + Line(f.opened) +
                   ": an END line is missing";
        out.notePlace = f.opened;
        out.note = BlockName(f) + " opened here";
        return out;
    case LF_RUNG_IN_BLOCK:
        out.text = "RUNG inside " + BlockName(f) + " opened at line " + Line(f.opened) +
                   ": an END line is missing before it";
        out.notePlace = f.opened;
        out.note = BlockName(f) + " opened here";
        return out;
    case LF_UNKNOWN_LINE: out.text = UnknownLineText(f); return out;
    case LF_BAD_OPERANDS: out.text = BadOperandsText(f); return out;
    case LF_WRONG_NESTING: out.text = WrongNestingText(f); return out;
    case LF_TEXT_AFTER_KEYWORD: out.text = TextAfterKeywordText(f); return out;
    case LF_BLANK_LINE: out.text = "blank line inside a block: a rung holds no empty lines"; return out;
    case LF_BLOCK_FULL:
        out.text = "too many items in " + BlockName(f) + " opened at line " + Line(f.opened) +
                   ": a rung or block holds at most 15; group items in a nested block or split the rung";
        out.notePlace = f.opened;
        out.note = BlockName(f) + " opened here";
        return out;
    }
    // Reached only by a kind that has no case above, which would print with an empty text. A new
    // kind needs a case here and a name in FaultNames.
    return out;
}

// A report's text on one line: its "\r\n" breaks become blanks.
static std::string OneLine(const std::string &text) {
    // A line feed adds a blank only after text that does not already end in one, so "a\r\n\r\nb"
    // becomes "a b", and breaks at the start or end leave nothing.
    std::string out;
    for (char ch : text) {
        if (ch == '\r') continue;
        if (ch == '\n') {
            if (!out.empty() && out.back() != ' ') out += ' ';
            continue;
        }
        out += ch;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

static Finding MicroFinding(const ToolProject &p, const Report &r) {
    // The lint name makes PrintFindings add [-Wunknown-micro] and is what FindingCode returns.
    Finding out = {RK_WARNING, r.place, OneLine(r.message), "unknown-micro", {}, ""};
    if (r.place.line <= 0 || size_t(r.place.line) > p.lines.size()) return out;
    std::string_view line = p.lines[size_t(r.place.line - 1)];
    // A blank at the end of the quoted line cannot be seen in the printout, so the message says it
    // is there.
    if (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        out.text += " (the name ends in a blank, which is part of it)";
    return out;
}

void ReaderFindings(const ToolProject &p, std::vector<Finding> &out) {
    // Appends to out without clearing it, and in no order of place, since PrintFindings sorts. The
    // loop must take each fault by reference, as FaultFinding works out its index from its
    // address.
    for (const LoadFault &f : p.c->loadFaults) out.push_back(FaultFinding(p, f));
    for (const Report &r : p.c->diag.reports)
        if (r.kind == RK_WARNING) out.push_back(MicroFinding(p, r));
}

// One name per reader fault, in the enumeration's order.
static const char *const FaultNames[] = {
    "reader-rule",     "no-program",   "io-list-unclosed",    "not-rung",
    "unclosed-block",  "rung-in-block", "unknown-line",        "bad-operands",
    "wrong-nesting",   "text-after-keyword", "blank-line",     "block-full",
};
// This checks the number of names, not their order. A kind added after LF_BLOCK_FULL must take its
// place here as well.
static_assert(sizeof FaultNames / sizeof FaultNames[0] == LF_BLOCK_FULL + 1, "one name per fault");

const char *ReaderFaultName(LoadFaultKind kind) {
    // The cast turns a negative value into a huge one, so a single comparison covers both ends of
    // the table.
    return size_t(kind) < sizeof FaultNames / sizeof FaultNames[0] ? FaultNames[kind] : "reader";
}

std::string FindingCode(const CheckedProject &cp, const Finding &f) {
    // The first source that applies wins: the lint name, then the compile error, then the reader's
    // fault. The fault index means something only with the same compilation that made the finding.
    if (!f.lint.empty()) return f.lint;
    if (f.code != CE_NONE) return CompileErrorName(f.code);
    if (f.fault >= 0 && size_t(f.fault) < cp.p.c->loadFaults.size())
        return ReaderFaultName(cp.p.c->loadFaults[size_t(f.fault)].kind);
    return "";
}

// ---------------------------------------------------------------------------------------
// Printing

int CountFindings(const std::vector<Finding> &findings, ReportKind kind) {
    int n = 0;
    for (const Finding &f : findings) n += f.kind == kind;
    return n;
}

static bool Before(const Finding &a, const Finding &b) {
    // A finding without a line sorts ahead of the rest. Equal places compare as neither before the
    // other, which leaves their order to the stable sort.
    if (a.place.line != b.place.line) return a.place.line < b.place.line;
    return a.place.column < b.place.column;
}

static std::string Plural(int n, const char *what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::string LocatedText(const ToolProject &p, const char *severity, SourcePlace place, const std::string &text) {
    std::string where = p.path + ":";
    // The column is written only along with a line, as in "path:12:5: error: text". When the line
    // is not among those read, the message goes out without a quoted source line.
    if (place.line > 0) where += std::to_string(place.line) + ":";
    if (place.line > 0 && place.column > 0) where += std::to_string(place.column) + ":";
    std::string located = ShownText(where) + " " + severity + ": " + ShownLines(text) + "\n";
    if (place.line <= 0 || size_t(place.line) > p.lines.size()) return located;
    return located + SourceLineText(place.line, p.lines[size_t(place.line - 1)], place.column);
}

void PrintLocated(FILE *f, const ToolProject &p, const char *severity, SourcePlace place,
                  const std::string &text) {
    fputs(LocatedText(p, severity, place, text).c_str(), f);
}

// The note that stands for the findings left out, from the first one not shown.
static std::string StopNoteText(const ToolProject &p, int errorLimit, const std::vector<const Finding *> &findings,
                                size_t from) {
    int errors = 0, warnings = 0;
    // Counting starts with the error that hit the limit, so at least one error is always reported
    // as left out. With a limit of 20, 23 errors in all and no later warnings, the note says 3
    // more errors.
    for (size_t i = from; i < findings.size(); i++) (findings[i]->kind == RK_ERROR ? errors : warnings)++;
    std::string rest = std::to_string(errors) + " more error" + (errors == 1 ? "" : "s");
    if (warnings) rest += " and " + std::to_string(warnings) + " more warning" + (warnings == 1 ? "" : "s");
    return ShownText(p.path) + ": note: stopped after " + Plural(errorLimit, "error") + "; " + rest +
           " not shown (--error-limit 0 shows them all)\n";
}

// The findings go out through one buffer: standard error writes every piece it is given at
// once, and lint's report of a big program is millions of lines.
void PrintFindings(FILE *f, const ToolProject &p, const std::vector<Finding> &findings, int errorLimit) {
    // Pointers are sorted, so the caller's list stays as it was and no texts are copied. They stay
    // valid because findings does not change during the call.
    std::vector<const Finding *> sorted;
    sorted.reserve(findings.size());
    for (const Finding &finding : findings) sorted.push_back(&finding);
    std::stable_sort(sorted.begin(), sorted.end(), [](const Finding *a, const Finding *b) { return Before(*a, *b); });
    TextOut out;
    out.f = f;
    int shownErrors = 0;
    for (size_t i = 0; i < sorted.size(); i++) {
        const Finding &finding = *sorted[i];
        // Tested only when a further error turns up: warnings after the last allowed error still
        // print, and a list with exactly errorLimit errors gets no note. A limit of 0 or less
        // never stops.
        if (finding.kind == RK_ERROR && errorLimit > 0 && shownErrors == errorLimit) {
            Put(out, StopNoteText(p, errorLimit, sorted, i));
            break;
        }
        shownErrors += finding.kind == RK_ERROR;
        std::string text = finding.text;
        if (!finding.lint.empty())
            text += finding.kind == RK_ERROR ? " [-Werror=" + finding.lint + "]"
                                             : " [-W" + finding.lint + "]";
        Put(out, LocatedText(p, finding.kind == RK_ERROR ? "error" : "warning", finding.place, text));
        if (finding.notePlace.line > 0) Put(out, LocatedText(p, "note", finding.notePlace, finding.note));
    }
    // The totals come from the full list, so they also count findings that the limit kept from
    // being shown.
    int errors = CountFindings(findings, RK_ERROR), warnings = CountFindings(findings, RK_WARNING);
    if (errors && warnings)
        Put(out, Plural(warnings, "warning") + " and " + Plural(errors, "error") + " generated.\n");
    else if (errors || warnings)
        Put(out, (errors ? Plural(errors, "error") : Plural(warnings, "warning")) + " generated.\n");
    // Leaving the loop at the limit also ends here, so the stop note and the totals still reach
    // the stream.
    FlushText(out);
}
