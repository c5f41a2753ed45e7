// The project-file reader. The header sets values until the line "PROGRAM"; then each rung
// is a "RUNG" line, its items and an "END" line, with SERIES and PARALLEL blocks alternating
// inside. Element lines are matched scanf-style against the element-kind table. A malformed
// file unwinds with LoadFailure, and the program becomes the one-rung program of NewProgram
// (its arena, and every record read, released with it). Beside the program, the reader keeps
// the place of every element and block, so reports and tools can point into the file.
#include "fileio/loadsave.h"

#include "base/bytes.h"
#include "base/memory.h"
#include "base/numbers.h"
#include "compilation/compilation.h"
#include "iolist/iolist.h"
#include "model/kinds.h"
#include "targets/mcutable.h"

#include <cctype>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// Thrown on a malformed file; reported is set when a specific message was printed already,
// so the generic format-error report is not added.
struct LoadFailure {
    bool reported;
    bool keepHeader;  // the file ended inside its IO LIST: the header values read so far stay
};

// The file being read, a line at a time; line counts the lines begun so far, so it is the
// number of the line the last read came from. A line longer than the buffer is read in
// pieces, and each piece is handled as a line of its own (the compiler's fixed behaviour,
// which lint warns of); column0 counts
// the characters of the line that earlier pieces held, so places stay those of the file.
// The file is read in large blocks into one window that is refilled as the pieces are handed
// out: a big program is hundreds of thousands of lines, and a window the cache holds costs
// neither a stdio call per line nor memory the size of the file.
constexpr size_t READ_WINDOW = 1 << 16;

struct Reader {
    Compilation &c;
    FILE *f;
    std::vector<char> window;  // READ_WINDOW bytes
    size_t next;               // where the next piece begins in the window
    size_t end;                // the bytes read into the window
    bool atEnd;                // nothing more to read: the file's end, or a read error
    bool recover;       // READ_RECOVER: note a fault and go on where possible
    int32_t line;
    bool lineEnded;     // the last read ended its line
    int32_t column0;    // characters of this line before the current piece
    int32_t pieceLength;  // the current piece as strlen reads it (to its first zero byte)
    int32_t pieceBytes;   // the bytes the current piece took from the file
    bool pendingRung;   // recovering: the last line read was a RUNG line inside a block
};

// Makes sure the window holds at least `want` bytes past `next`, unless the file ends first;
// what a read error leaves unread is read as the file's end, as fgets would have it.
static void Refill(Reader &r, size_t want) {
    if (r.end - r.next >= want || r.atEnd) return;
    memmove(r.window.data(), r.window.data() + r.next, r.end - r.next);
    r.end -= r.next;
    r.next = 0;
    while (r.end < r.window.size() && !r.atEnd) {
        size_t n = fread(r.window.data() + r.end, 1, r.window.size() - r.end, r.f);
        r.end += n;
        r.atEnd = n == 0;
    }
}

// What one pass over a piece found: its length (through its line feed, or all it may hold),
// and where its first zero byte and the first carriage return before that stand (NOT_FOUND:
// none).
constexpr size_t NOT_FOUND = SIZE_MAX;

struct PieceScan {
    size_t length;
    size_t zero;
    size_t cr;
};

// Copies the piece at `at` (at most `room` bytes) into buffer and ends it with a zero, finding
// its line feed, zero bytes and carriage returns on the way: eight bytes a step up to the first
// word that holds any of them, then a byte at a time. The reader copies every line of the file.
static PieceScan CopyPiece(char *buffer, const char *at, size_t room) {
    PieceScan s = {room, NOT_FOUND, NOT_FOUND};
    size_t i = 0;
    for (; i + 8 <= room; i += 8) {
        uint64_t word = LoadWord(at + i);
        memcpy(buffer + i, &word, sizeof word);
        uint64_t found = MarkBytesEqual(word, '\n') | MarkBytesEqual(word, '\r') | MarkBytesEqual(word, 0);
        if (!found) continue;
        // The first byte found is exact: when it is the line feed, the line ends there.
        size_t first = WORDS_LITTLE_ENDIAN ? i + FirstMarked(found) : i;
        if (WORDS_LITTLE_ENDIAN && at[first] == '\n') {
            buffer[first + 1] = '\0';
            s.length = first + 1;
            return s;
        }
        break;  // a zero byte or a carriage return may come first: the rest a byte at a time
    }
    for (; i < room; i++) {
        char ch = at[i];
        buffer[i] = ch;
        if (ch == '\0' && s.zero == NOT_FOUND) s.zero = i;
        if (ch == '\r' && s.cr == NOT_FOUND && s.zero == NOT_FOUND) s.cr = i;
        if (ch == '\n') {
            s.length = i + 1;
            break;
        }
    }
    buffer[s.length] = '\0';
    return s;
}

// The next piece as fgets would read it from the file: through the next line feed, or size - 1
// characters, whichever comes first. False at the end of the file.
static bool NextPiece(Reader &r, char *buffer, int size, PieceScan *scan) {
    Refill(r, size_t(size - 1));
    if (r.next >= r.end) return false;
    size_t room = std::min(r.end - r.next, size_t(size - 1));
    *scan = CopyPiece(buffer, r.window.data() + r.next, room);
    r.next += scan->length;
    return true;
}

static SourcePlace Here(const Reader &r, int32_t column) { return {r.line, r.column0 + column}; }

// A piece that is nothing but a line end: what is left of a line that filled the buffer
// exactly, which every part of the reader reads as nothing.
static bool OnlyLineEnd(const char *piece, size_t length) {
    return (length == 1 && (piece[0] == '\n' || piece[0] == '\r')) ||
           (length == 2 && piece[0] == '\r' && piece[1] == '\n');
}

// Notes what a piece shows of the file's text that the reading loses: a line read in pieces,
// bytes after a carriage return inside the line or after a zero byte, and the first line's
// line end.
static void NoteText(Reader &r, const char *piece, const PieceScan &scan, bool continuation) {
    ReadText &t = r.c.readText;
    if (continuation && !OnlyLineEnd(piece, scan.length) &&
        (t.longLines.empty() || t.longLines.back() != r.line))
        t.longLines.push_back(r.line);
    bool lineFeed = scan.length > 0 && piece[scan.length - 1] == '\n';
    if (scan.cr != NOT_FOUND) {
        size_t after = scan.length - scan.cr - 1;  // bytes after the carriage return
        if (after > 1 || (after == 1 && !lineFeed))
            t.lostText.push_back({Here(r, int32_t(scan.cr) + 1), LT_AFTER_RETURN});
        if (r.line == 1 && r.column0 == 0 && after == 1 && lineFeed) t.crlf = true;
    } else if (scan.zero != NOT_FOUND) {
        t.lostText.push_back({Here(r, int32_t(scan.zero) + 1), LT_AFTER_ZERO});
    }
}

// Reads the next piece as fgetsNoCR does, and counts the lines.
static char *ReadLine(Reader &r, char *buffer, int size) {
    PieceScan scan;
    if (!NextPiece(r, buffer, size, &scan)) return nullptr;
    bool continuation = !r.lineEnded;
    if (r.lineEnded) {
        r.line++;
        r.column0 = 0;
    } else {
        r.column0 += r.pieceBytes;
    }
    if (scan.cr != NOT_FOUND || scan.zero != NOT_FOUND || continuation || r.line == 1)
        NoteText(r, buffer, scan, continuation);
    size_t len = scan.zero != NOT_FOUND ? scan.zero : scan.length;  // as strlen reads it
    r.pieceLength = int32_t(len);
    // Places count the file's own lines: a zero byte hides the rest of its line from the
    // reading, not its line feed.
    r.pieceBytes = int32_t(scan.length);
    r.lineEnded = scan.length > 0 && buffer[scan.length - 1] == '\n';
    if (scan.cr != NOT_FOUND) {
        buffer[scan.cr] = '\n';
        buffer[scan.cr + 1] = '\0';
    }
    return buffer;
}


static void At(Reader &r, int32_t column) { r.c.diag.place = Here(r, column); }

// Notes why the file is refused. Reading the compiler's way, the fault ends the reading;
// recovering, the caller goes on.
static void Fault(Reader &r, LoadFault fault, bool reported = false) {
    r.c.loadFaults.push_back(std::move(fault));
    if (!r.recover) throw LoadFailure{reported, false};
}

// A fault after which nothing more can be read, in either mode.
[[noreturn]] static void Stop(Reader &r, LoadFault fault, bool reported = false) {
    r.c.loadFaults.push_back(std::move(fault));
    throw LoadFailure{reported, false};
}

// A fault of the given kind at a place, with everything else unset.
static LoadFault FaultAt(LoadFaultKind kind, SourcePlace place, const Reader &r) {
    LoadFault f = {};
    f.kind = kind;
    f.place = place;
    f.lineEnded = r.lineEnded;
    f.piece = r.column0 > 0;
    return f;
}

// The report is made and noted as the fault's text; the caller decides whether to go on.
[[gnu::format(printf, 2, 3)]] static void Report(Reader &r, const char *fmt, ...) {
    char message[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(message, sizeof message, fmt, args);
    va_end(args);
    Error(r.c.diag, "%s", message);
    LoadFault f = FaultAt(LF_REFUSED, r.c.diag.place, r);
    f.word = message;
    r.c.loadFaults.push_back(std::move(f));
}

// A refusal that ends the reading in either mode.
[[noreturn, gnu::format(printf, 2, 3)]] static void Refuse(Reader &r, const char *fmt, ...) {
    char message[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(message, sizeof message, fmt, args);
    va_end(args);
    Report(r, "%s", message);
    throw LoadFailure{true, false};
}

// The last report (an element's refusal) noted as a fault.
static void NoteReportedFault(Reader &r) {
    LoadFault f = FaultAt(LF_REFUSED, r.c.diag.reports.back().place, r);
    f.word = r.c.diag.reports.back().message;
    Fault(r, std::move(f), true);
}

// ---------------------------------------------------------------------------------------
// Scanning

// White space as isspace gives it in the C locale, the one every program here runs in: a
// blank, or a tab, line feed, vertical tab, form feed or carriage return. Inline, as the
// reader tests every character of the file.
static constexpr bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

static const char *SkipSpace(const char *p) {
    while (IsSpace(*p)) p++;
    return p;
}

// SkipSpace on a piece of known length, eight blanks a step while it can: element lines are
// indented by their depth, and their indentation is most of what the reader passes over.
static const char *SkipIndent(const char *piece, size_t length) {
    return SkipSpace(piece + RepeatedWords(piece, length, ' '));
}

// The characters that end a word: white space and the end of the string. A table, as every
// name of the file is scanned through it.
struct WordEndTable {
    bool ends[256];
};

static constexpr WordEndTable MakeWordEnds() {
    WordEndTable t = {};
    for (int c = 0; c < 256; c++) t.ends[c] = c == '\0' || IsSpace(char(c));
    return t;
}

static constexpr WordEndTable WordEnds = MakeWordEnds();

static bool StartsWith(const char *s, const char *prefix) {
    return strncmp(s, prefix, strlen(prefix)) == 0;
}

// A scanf "%d": optional white space, then ScanDecimal.
static bool ScanInt(const char **pp, int32_t *value) {
    const char *p = SkipSpace(*pp);
    if (!ScanDecimal(&p, value)) return false;
    *pp = p;
    return true;
}

// The end of the word at p. Before `limit` (null: none known) the string's bytes may be read
// eight at a time: a word ends at a byte of at most ' ', so a step looks for the first such
// byte, and only a control character inside the word is passed over a byte at a time.
static const char *WordEnd(const char *p, const char *limit) {
    while (WORDS_LITTLE_ENDIAN && limit) {
        for (; p + 8 <= limit; p += 8) {
            if (uint64_t low = MarkBytesBelow(LoadWord(p), '!')) {
                p += FirstMarked(low);  // exact: the first byte below '!'
                break;
            }
        }
        if (WordEnds.ends[(unsigned char)*p]) return p;
        if (p + 8 > limit) break;
        p++;
    }
    while (!WordEnds.ends[(unsigned char)*p]) p++;
    return p;
}

// A scanf "%s": optional white space, then a non-empty run of non-white characters.
static bool ScanToken(const char **pp, std::string_view *token, const char *limit = nullptr) {
    const char *p = SkipSpace(*pp);
    const char *start = p;
    p = WordEnd(p, limit);
    if (p == start) return false;
    *token = std::string_view(start, size_t(p - start));
    *pp = p;
    return true;
}

// The standard string-to-integer reading: 0 when there is no number at p.
static int32_t ReadNumberAt(const char *p) {
    int32_t v = 0;
    p = SkipSpace(p);
    return ScanDecimal(&p, &v) ? v : 0;
}

// Passes n tokens, each a run of non-white characters and the white space after it.
static const char *SkipTokens(const char *p, int n) {
    for (int i = 0; i < n; i++) {
        while (*p && !IsSpace(*p)) p++;
        while (*p && IsSpace(*p)) p++;
    }
    return p;
}

char *fgetsNoCR(char *buffer, int size, FILE *f) {
    if (!fgets(buffer, size, f)) return nullptr;
    char *cr = strchr(buffer, '\r');
    if (cr) {
        cr[0] = '\n';
        cr[1] = '\0';
    }
    return buffer;
}

// ---------------------------------------------------------------------------------------
// Element lines

struct MatchedFields {
    std::string_view names[MAX_OPERANDS];
    int32_t numbers[MAX_OPERANDS];
    const char *starts[MAX_OPERANDS];  // where each operand begins on the line
    const char *ends[MAX_OPERANDS];    // just after each operand
    const char *after;                 // just after the last operand (or the keyword)
    int failed;                        // the operand that did not convert; -1 when all did
};

// strncmp(line, keyword, length) == 0 without the call: a keyword is a few letters, and every
// element line is tried against a few keywords.
static bool HasKeyword(const char *line, const char *keyword, size_t length) {
    for (size_t i = 0; i < length; i++)
        if (line[i] != keyword[i]) return false;
    return true;
}

// Every operand of the row must convert; text after the last one is ignored. False when the
// keyword (of keywordLength characters) does not begin the line, or (with m->failed set) when
// an operand does not convert.
static bool MatchForm(const ElementKindInfo &form, size_t keywordLength, const char *line,
                      MatchedFields *m, const char *limit = nullptr) {
    m->failed = -1;
    if (!HasKeyword(line, form.keyword, keywordLength)) return false;
    const char *p = line + keywordLength;
    m->after = p;
    if (form.beginsWith) return true;
    for (int i = 0; i < MAX_OPERANDS; i++) {
        bool ok = true;
        m->starts[i] = SkipSpace(p);
        switch (form.operands[i].form) {
        case OF_NONE: return true;
        case OF_NAME:
        case OF_NAME_OR_CONST: ok = ScanToken(&p, &m->names[i], limit); break;
        case OF_FLAG:
        case OF_INT:
        case OF_COUNT: ok = ScanInt(&p, &m->numbers[i]); break;
        }
        if (!ok) {
            m->failed = i;
            return false;
        }
        m->ends[i] = p;
        m->after = p;
    }
    return true;
}

static bool IsNameForm(OperandForm form) { return form == OF_NAME || form == OF_NAME_OR_CONST; }

// Names that the payload cannot hold, or that would alias the compiler's own "$" names,
// are refused rather than cut: a cut name would compile a different program.
static bool CheckNames(Diagnostics &d, const ElementKindInfo &form, const MatchedFields &m,
                       const char *line, int32_t base) {
    for (int i = 0; i < MAX_OPERANDS; i++) {
        if (!IsNameForm(form.operands[i].form)) continue;
        std::string_view name = m.names[i];
        d.place.column = base + int32_t(m.starts[i] - line);
        if (name.size() > size_t(MAX_NAME_LEN)) {
            Error(d, "Name '%.*s' is too long: at most %d characters.", int(name.size()),
                  name.data(), MAX_NAME_LEN);
            return false;
        }
        if (name[0] == '$') {
            Error(d, "Name '%.*s' begins with '$', which is reserved for the compiler's own names.",
                  int(name.size()), name.data());
            return false;
        }
    }
    return true;
}

// The numbers and flags; the names the leaf was made with.
static void StoreFields(const ElementKindInfo &form, const MatchedFields &m, LeafElement *leaf) {
    for (int i = 0; i < MAX_OPERANDS; i++) {
        char *at = leaf->d.raw + form.operands[i].offset;
        switch (form.operands[i].form) {
        case OF_NONE:
        case OF_COUNT:
        case OF_NAME:
        case OF_NAME_OR_CONST: break;
        case OF_FLAG: {
            bool flag = (m.numbers[i] & 0xFF) != 0;
            memcpy(at, &flag, sizeof flag);
            break;
        }
        case OF_INT: memcpy(at, &m.numbers[i], sizeof(int32_t)); break;
        }
    }
}

std::string CommentTextOf(const char *p) {
    std::string text;
    if (*p) p++;
    while (*p && *p != '\n') {
        char ch = *p++;
        if (ch == '\\') {
            char next = *p;
            if (next == 'n') ch = '\n';
            else if (next == 'r') ch = '\r';
            else if (next == '\\') ch = '\\';
            else continue;
            p++;
        }
        text += ch;
    }
    return text;
}

static bool ReadCommentText(Diagnostics &d, const char *line, CommentData *c) {
    std::string text = CommentTextOf(line + strlen("COMMENT"));
    if (text.size() > size_t(MAX_COMMENT_LEN)) {
        Error(d, "Comment is too long: at most %d characters.", MAX_COMMENT_LEN);
        return false;
    }
    memcpy(c->text, text.c_str(), text.size() + 1);
    return true;
}

// The numbers after the fixed fields (table values, string codes): where each stands and
// what it reads as; noted only when the caller keeps places.
struct ValueReading {
    const char *line;
    std::vector<ValuePlace> *values;  // null: not noted
    const char *after;                // just past the last value's token
    const char *lost;                 // the first text the values' reading passes over; null: none
};

// The first character of a word that is not its number's: the whole word when it holds no
// number. Null when the word is a number and nothing else, or there is no word.
static const char *TextBesideNumber(const char *p) {
    p = SkipSpace(p);
    if (!*p) return nullptr;
    const char *end = p;
    int32_t ignored;
    if (!ScanDecimal(&end, &ignored)) return p;
    return WordEnds.ends[(unsigned char)*end] ? nullptr : end;
}

static void NoteLost(ValueReading &v, const char *at) {
    if (at && !v.lost) v.lost = at;
}

// The values begin `skip` words into the line; when the fixed fields did not take exactly
// those words (a keyword or number with text glued to it), the reading passes over text.
static const char *ValuesStart(ValueReading &v, int skip) {
    const char *p = SkipTokens(v.line, skip);
    const char *fields = SkipSpace(v.after);
    if (fields != p) NoteLost(v, fields);
    v.after = p;
    return p;
}

static int32_t ReadValue(ValueReading &v, const char **pp) {
    const char *p = *pp;
    NoteLost(v, TextBesideNumber(p));
    int32_t number = ReadNumberAt(p);
    if (v.values) v.values->push_back({int32_t(SkipSpace(p) - v.line) + 1, number});
    *pp = SkipTokens(p, 1);
    v.after = *pp;
    return number;
}

// One character per decimal code after the first three tokens; control codes become "X".
static bool ReadFormattedString(Diagnostics &d, ValueReading &v, int32_t n,
                                FormattedStringData *s) {
    if (n > MAX_STRING_LEN) {
        Error(d, "Formatted string is too long: %d characters, at most %d.", n, MAX_STRING_LEN);
        return false;
    }
    if (strcmp(s->var, NO_VARIABLE_WORD) == 0) s->var = "";
    const char *p = ValuesStart(v, 3);
    for (int i = 0; i < n; i++) {
        signed char ch = (signed char)(ReadValue(v, &p) & 0xFF);
        s->string[i] = ch < 32 ? 'X' : char(ch);
    }
    return true;
}

// count values after the first `skip` tokens; none for a count of 0 or less.
static void ReadTableValues(ValueReading &v, int skip, int32_t count, int16_t *vals) {
    const char *p = ValuesStart(v, skip);
    for (int32_t i = 0; i < count; i++)
        vals[i] = int16_t(uint16_t(uint32_t(ReadValue(v, &p)) & 0xFFFF));
}

// The C file and the I/O list hold every stage of a shift register as a variable of its
// own, so the number of stages is bounded like the reader's other limits.
constexpr int32_t MAX_SHIFT_REGISTER_STAGES = 32767;

static bool CompleteElement(Diagnostics &d, ElementKind kind, ValueReading &v,
                            const MatchedFields &m, LeafElement *leaf) {
    switch (kind) {
    case EK_COMMENT: return ReadCommentText(d, v.line, &leaf->d.comment);
    case EK_FORMATTED_STRING:
        return ReadFormattedString(d, v, m.numbers[1], &leaf->d.formattedString);
    case EK_SHIFT_REGISTER:
        if (leaf->d.shiftRegister.stages > MAX_SHIFT_REGISTER_STAGES) {
            Error(d, "Shift register has too many stages: %d, at most %d.",
                  int(leaf->d.shiftRegister.stages), int(MAX_SHIFT_REGISTER_STAGES));
            return false;
        }
        return true;
    case EK_LOOK_UP_TABLE: {
        LookUpTableData &t = leaf->d.lookUpTable;
        if (t.count > MAX_LOOK_UP_TABLE_LEN) {
            Error(d, "Look-up table has too many values: %d, at most %d.", t.count,
                  MAX_LOOK_UP_TABLE_LEN);
            return false;
        }
        ReadTableValues(v, 5, t.count, t.vals);
        return true;
    }
    case EK_PIECEWISE_LINEAR: {
        PiecewiseLinearData &t = leaf->d.piecewiseLinear;
        if (t.count > MAX_PWL_POINTS) {
            Error(d, "Piecewise linear table has too many points: %d, at most %d.", t.count,
                  MAX_PWL_POINTS);
            return false;
        }
        // Two values a point; a count of 0 or less reads none (and never doubles past 32 bits).
        ReadTableValues(v, 4, t.count > 0 ? 2 * t.count : 0, t.vals);
        return true;
    }
    default: return true;  // every other form is complete once its fields are stored
    }
}

static bool HasValues(ElementKind kind) {
    return kind == EK_FORMATTED_STRING || kind == EK_LOOK_UP_TABLE || kind == EK_PIECEWISE_LINEAR;
}

// The places of a matched line, in columns counted from 1 at the line's first character.
static void NotePlaces(const ElementKindInfo &form, const char *line, const MatchedFields &m,
                       const char *after, ElementPlace *place) {
    place->at.column = 1;
    for (int i = 0; i < OperandCount(form); i++) {
        place->operands[i].column = int32_t(m.starts[i] - line) + 1;
        place->operandEnds[i] = int32_t(m.ends[i] - line) + 1;
        if (!IsNameForm(form.operands[i].form)) place->numbers[i] = m.numbers[i];
    }
    const char *rest = SkipSpace(after);
    if (form.kind != EK_COMMENT && *rest) place->rest.column = int32_t(rest - line) + 1;
}

// The kinds whose keyword begins with a character, in the table's order, with their
// keywords' lengths: every element line is matched against only these.
struct KeywordIndex {
    static constexpr int MAX_KINDS = 64;
    uint8_t first[256];  // by the keyword's first character: where its kinds begin in `kinds`
    uint8_t count[256];  // and how many there are
    uint8_t kinds[MAX_KINDS];
    uint8_t lengths[MAX_KINDS];  // by kind index
};

static KeywordIndex MakeKeywordIndex() {
    KeywordIndex x = {};
    if (NumElementKinds > KeywordIndex::MAX_KINDS) InternalError(__LINE__, "loadsave");
    int n = 0;
    for (int ch = 1; ch < 256; ch++) {
        x.first[ch] = uint8_t(n);
        for (int k = 0; k < NumElementKinds; k++) {
            if ((unsigned char)ElementKinds[k].keyword[0] != ch) continue;
            x.kinds[n++] = uint8_t(k);
            x.count[ch]++;
        }
    }
    for (int k = 0; k < NumElementKinds; k++) x.lengths[k] = uint8_t(strlen(ElementKinds[k].keyword));
    return x;
}

static const KeywordIndex &Keywords() {
    static const KeywordIndex index = MakeKeywordIndex();
    return index;
}

// LoadElementFromFile on a line whose bytes may be read up to `limit` (see WordEnd). *lost,
// when given, is set to the first text of a table or text line that the reading passes over.
static ElementLineResult MatchElementLine(Compilation &c, const char *line, const char *limit,
                                          LeafElement **leafOut, ElementKind *kindOut,
                                          ElementPlace *place, const char **lost = nullptr) {
    int32_t base = c.diag.place.column > 0 ? c.diag.place.column : 1;
    const KeywordIndex &keywords = Keywords();
    unsigned char first = (unsigned char)line[0];
    // Not cleared: the kind that matches sets every field it uses, and a line is matched for
    // every element of the file.
    MatchedFields m;
    for (int j = 0; j < keywords.count[first]; j++) {
        int k = keywords.kinds[keywords.first[first] + j];
        const ElementKindInfo &form = ElementKinds[k];
        if (!MatchForm(form, keywords.lengths[k], line, &m, limit)) continue;
        if (!CheckNames(c.diag, form, m, line, base)) return ELEMENT_REFUSED;
        c.diag.place.column = base;
        LeafElement *leaf = NewLeafNamed(c.records, form.kind, m.names);
        StoreFields(form, m, leaf);
        ValueReading v = {line, place ? &place->values : nullptr, m.after, nullptr};
        if (!CompleteElement(c.diag, form.kind, v, m, leaf)) return ELEMENT_REFUSED;  // left to the arena
        if (place) NotePlaces(form, line, m, HasValues(form.kind) ? v.after : m.after, place);
        if (lost) *lost = v.lost;
        *leafOut = leaf;
        *kindOut = form.kind;
        return ELEMENT_OK;
    }
    return ELEMENT_NO_MATCH;
}

ElementLineResult LoadElementFromFile(Compilation &c, const char *line, LeafElement **leafOut,
                                      ElementKind *kindOut, ElementPlace *place) {
    return MatchElementLine(c, line, nullptr, leafOut, kindOut, place);
}

// ---------------------------------------------------------------------------------------
// Nearest keyword

// Edit distance with adjacent swaps, upper case against upper case, of words shorter than
// MAX_SUGGESTED: three rows of the table, on the stack.
constexpr size_t MAX_SUGGESTED = 64;

static int Distance(const std::string &a, const std::string &b) {
    if (a.size() >= MAX_SUGGESTED || b.size() >= MAX_SUGGESTED) return int(MAX_SUGGESTED);
    int rows[3][MAX_SUGGESTED + 1] = {};  // rows i - 2, i - 1 and i, by i % 3
    for (size_t j = 0; j <= b.size(); j++) rows[0][j] = int(j);
    for (size_t i = 1; i <= a.size(); i++) {
        int *d = rows[i % 3], *up = rows[(i - 1) % 3], *upUp = rows[(i + 1) % 3];
        d[0] = int(i);
        for (size_t j = 1; j <= b.size(); j++) {
            int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[j] = std::min({up[j] + 1, d[j - 1] + 1, up[j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[j] = std::min(d[j], upUp[j - 2] + 1);
        }
    }
    return rows[a.size() % 3][b.size()];
}

static const char *const BlockKeywords[] = {"SERIES", "PARALLEL", "END"};

const char *NearestKeyword(const char *word) {
    std::string upper;
    for (const char *p = word; *p && upper.size() < MAX_SUGGESTED; p++) upper += char(toupper((unsigned char)*p));
    if (upper.empty() || upper.size() >= MAX_SUGGESTED) return nullptr;
    const char *best = nullptr;
    int bestDistance = 3;  // at most two edits, and fewer than half the word's letters
    auto consider = [&](const char *keyword) {
        int dist = Distance(upper, keyword);
        if (dist < bestDistance && size_t(2 * dist) < std::max(upper.size(), strlen(keyword))) {
            best = keyword;
            bestDistance = dist;
        }
    };
    for (int k = 0; k < NumElementKinds; k++) consider(ElementKinds[k].keyword);
    for (const char *keyword : BlockKeywords) consider(keyword);
    return best;
}

// ---------------------------------------------------------------------------------------
// Blocks

// The first word of a line, without its line end.
static std::string FirstWord(const char *line) {
    const char *end = line;
    while (*end && !IsSpace(*end)) end++;
    return std::string(line, size_t(end - line));
}

static bool IsBlankLine(const char *line) { return *SkipSpace(line) == '\0'; }

// A line's text without its line end.
static std::string LineText(const char *line) { return std::string(line, strcspn(line, "\n")); }

// Why a line inside a block is neither an element, a block opening nor END: its keyword's
// operands, something after a block keyword, an empty line, or an unknown word.
static LoadFault LineFault(Reader &r, const char *line, int32_t column) {
    LoadFault f = FaultAt(LF_UNKNOWN_LINE, Here(r, column), r);
    std::string word = FirstWord(line);
    f.word = word;
    if (IsBlankLine(line)) {
        f.kind = LF_BLANK_LINE;
        f.place = Here(r, 1);
        return f;
    }
    for (const char *keyword : BlockKeywords) {
        if (word == keyword) {
            f.kind = LF_TEXT_AFTER_KEYWORD;
            return f;
        }
    }
    for (int k = 0; k < NumElementKinds; k++) {
        const ElementKindInfo &form = ElementKinds[k];
        MatchedFields m = {};
        if (word != form.keyword || MatchForm(form, word.size(), line, &m) || m.failed < 0) continue;
        f.kind = LF_BAD_OPERANDS;
        f.block = form.kind;
        f.operand = m.failed;
        const char *at = m.starts[m.failed];
        if (!*at && at > line && at[-1] == '\n') at--;  // a missing operand: the line's end
        f.place = Here(r, column + int32_t(at - line));
        f.word = FirstWord(m.starts[m.failed]);
        return f;
    }
    f.suggestion = NearestKeyword(word.c_str());
    return f;
}

// What an element's line holds beside its leaf: the words after its fields, a comment's text
// as written, and text the reading passed over (at column lostColumn; 0: none).
static void KeepLineText(Reader &r, const LeafElement *leaf, ElementKind kind, const char *line,
                         const ElementPlace &place, int32_t lostColumn) {
    ReadText &t = r.c.readText;
    if (place.rest.column) t.ignoredWords.push_back({leaf, LineText(line + place.rest.column - 1)});
    if (kind == EK_COMMENT) t.comments.push_back({leaf, LineText(line + strlen("COMMENT"))});
    if (lostColumn) t.lostText.push_back({{r.line, lostColumn}, LT_IN_TABLE});
}

// One element line; the line is read and white space skipped from `line` on. Sets *end for
// the block's END line; a line that is no element gives a fault and, recovering, no item.
static CircuitSlot LoadElementLine(Reader &r, const char *buffer, const char *line, bool *end) {
    int32_t indent = int32_t(line - buffer);
    ElementPlace place = {};
    At(r, indent + 1);
    LeafElement *leaf;
    ElementKind kind;
    const char *limit = buffer + r.pieceLength;  // the piece's bytes, all read into the buffer
    const char *lost = nullptr;
    ElementLineResult result = MatchElementLine(r.c, line, limit, &leaf, &kind, &place, &lost);
    if (result == ELEMENT_REFUSED) {
        NoteReportedFault(r);
        return {};
    }
    if (result == ELEMENT_NO_MATCH) {
        if (strcmp(line, "END\n") == 0) {
            *end = true;
            return {};
        }
        LoadFault f = LineFault(r, line, indent + 1);
        bool endOfBlock = f.kind == LF_TEXT_AFTER_KEYWORD && f.word == "END";
        Fault(r, std::move(f));
        *end = endOfBlock;  // recovering, "END x" still closes the block
        return {};
    }
    int32_t shift = r.column0 + indent;
    KeepLineText(r, leaf, kind, line, place, lost ? shift + int32_t(lost - line) + 1 : 0);
    place.at = {r.line, shift + 1};
    for (int i = 0; i < MAX_OPERANDS; i++)
        if (place.operands[i].column) place.operands[i] = {r.line, place.operands[i].column + shift};
    for (int32_t &e : place.operandEnds)
        if (e) e += shift;
    if (place.rest.column) place.rest = {r.line, place.rest.column + shift};
    for (ValuePlace &v : place.values) v.column += shift;
    KeepPlace(r.c.places, ReservePlace(r.c.places, leaf), place);
    return {kind, leaf};
}

// How a block's reading ended.
enum BlockStop {
    BS_END,   // its END line
    BS_EOF,   // recovering: the file ended inside it
    BS_RUNG,  // recovering: a RUNG line came inside it; r.pendingRung is set
};

static const char *BlockLine(ElementKind kind) {
    return kind == EK_SERIES ? "SERIES\n" : "PARALLEL\n";
}

// A fault about the block being read: its kind and opening place.
static LoadFault BlockFault(const Reader &r, LoadFaultKind kind, SourcePlace place,
                            ElementKind block, int depth, SourcePlace opened) {
    LoadFault f = FaultAt(kind, place, r);
    f.block = block;
    f.rung = depth == 1;
    f.opened = opened;
    return f;
}

// The items of a block being read; its record is made once they are known.
struct BlockItems {
    CircuitSlot slots[MAX_BLOCK_ITEMS];
    int32_t count;
};

// Adds an item to the block; a 16th is a fault (recovering: noted once, the item dropped and
// left to the arena, with the other records the reading made but the program does not hold).
static void AddItem(Reader &r, BlockItems *items, CircuitSlot item, ElementKind kind, int depth,
                    SourcePlace opened, bool *full) {
    if (!item.element) return;
    if (items->count < MAX_BLOCK_ITEMS) {
        items->slots[items->count++] = item;
        return;
    }
    SourcePlace at = PlaceOf(r.c.places, item.element).at;
    if (!*full) Fault(r, BlockFault(r, LF_BLOCK_FULL, at, kind, depth, opened));
    *full = true;
}

static Circuit *LoadBlock(Reader &r, ElementKind kind, int depth, BlockStop *stop);

// A nested block opened on this line: the alternating kind, or (a fault) the same kind,
// which a recovering read still reads so that its END stays paired.
static CircuitSlot LoadNestedBlock(Reader &r, ElementKind nested, ElementKind kind, int depth,
                                   SourcePlace opened, BlockStop *stop) {
    if (nested == kind)
        Fault(r, BlockFault(r, LF_WRONG_NESTING, r.c.diag.place, nested, depth, opened));
    if (depth >= MAX_BLOCK_DEPTH)
        Refuse(r, "Blocks are nested too deeply: at most %d levels.", MAX_BLOCK_DEPTH);
    return {nested, LoadBlock(r, nested, depth + 1, stop)};
}

// The block a line opens: exactly SERIES or PARALLEL; recovering also SERIES or PARALLEL
// with text after it, and a misspelt one standing alone (each a fault of its own).
static ElementKind OpenedBlock(Reader &r, const char *line) {
    if (line[0] == 'S' && strcmp(line, BlockLine(EK_SERIES)) == 0) return EK_SERIES;
    if (line[0] == 'P' && strcmp(line, BlockLine(EK_PARALLEL)) == 0) return EK_PARALLEL;
    if (!r.recover) return ElementKind(0);
    std::string word = FirstWord(line);
    const char *keyword = word.c_str();
    // A word alone on its line that is no END and begins no element (as END, OSR and OPEN
    // lines do, the most common lines of a program) may be a misspelt block keyword.
    if (word != "END" && IsBlankLine(line + word.size())) {
        bool isElement = false;
        for (int k = 0; k < NumElementKinds && !isElement; k++)
            isElement = StartsWith(line, ElementKinds[k].keyword);
        const char *nearest = isElement ? nullptr : NearestKeyword(keyword);
        if (nearest) keyword = nearest;
    }
    ElementKind kind = strcmp(keyword, "SERIES") == 0     ? EK_SERIES
                       : strcmp(keyword, "PARALLEL") == 0 ? EK_PARALLEL
                                                          : ElementKind(0);
    if (kind) Fault(r, LineFault(r, line, int32_t(r.c.diag.place.column - r.column0)));
    return kind;
}

// Reads a block's items up to its END line; the opening line has been read and r.c.diag.place
// is its keyword. A series block may open parallel blocks and the other way round. A block
// given up leaves the records of its items to the arena.
static Circuit *LoadBlock(Reader &r, ElementKind kind, int depth, BlockStop *stop) {
    BlockItems items = {};
    ElementPlace place = {};
    place.at = r.c.diag.place;
    SourcePlace opened = r.c.diag.place;
    bool full = false;
    *stop = BS_END;
    for (;;) {
        char buffer[MAX_LINE];
        if (!ReadLine(r, buffer, sizeof buffer)) {
            Fault(r, BlockFault(r, LF_UNCLOSED_BLOCK, Here(r, 1), kind, depth, opened));
            *stop = BS_EOF;
            break;
        }
        const char *line = SkipIndent(buffer, size_t(r.pieceLength));
        At(r, int32_t(line - buffer) + 1);
        if (r.recover && FirstWord(line) == "RUNG") {
            Fault(r, BlockFault(r, LF_RUNG_IN_BLOCK, r.c.diag.place, kind, depth, opened));
            r.pendingRung = true;
            *stop = BS_RUNG;
            break;
        }
        CircuitSlot item = {};
        ElementKind nested = OpenedBlock(r, line);
        if (nested) {
            item = LoadNestedBlock(r, nested, kind, depth, opened, stop);
        } else {
            bool end = false;
            item = LoadElementLine(r, buffer, line, &end);
            if (end) {
                place.end = r.c.diag.place;
                break;
            }
        }
        AddItem(r, &items, item, kind, depth, opened, &full);
        if (*stop != BS_END) break;
    }
    Circuit *c = NewCircuit(r.c.records, items.slots, items.count);
    KeepPlace(r.c.places, ReservePlace(r.c.places, c), place);
    return c;
}

// ---------------------------------------------------------------------------------------
// Header

static void NoteHeaderLine(Reader &r, const char *line, HeaderLineKind kind, const char *key,
                           int32_t valueColumn, int32_t number) {
    HeaderLine h = {kind, key, Here(r, 1), {}, number, LineText(line)};
    if (valueColumn > 0) h.value = Here(r, valueColumn);
    r.c.headerLines.push_back(h);
}

// "    %s at %d": an assignment of a pin to an input, an output or an analog input.
static void LoadIoListLine(Reader &r, const char *line) {
    const char *p = line;
    std::string_view name;
    int32_t pin;
    IoListLine noted = {Here(r, int32_t(SkipSpace(line) - line) + 1), {}, "", 0, false,
                        r.column0 > 0, LineText(line), ""};
    bool assignment = ScanToken(&p, &name);
    if (assignment) noted.name = std::string(name);
    p = SkipSpace(p);
    assignment = assignment && StartsWith(p, "at");
    if (assignment) p += 2;
    const char *pinAt = SkipSpace(p);
    assignment = assignment && ScanInt(&p, &pin);
    if (!assignment) {
        if (!IsBlankLine(line)) r.c.ioListLines.push_back(noted);
        return;
    }
    noted.assignment = true;
    noted.rest = LineText(SkipSpace(p));
    noted.pin = Here(r, int32_t(pinAt - line) + 1);
    noted.pinNumber = pin;
    r.c.ioListLines.push_back(noted);
    char text[MAX_IO_LIST_LINE];
    snprintf(text, sizeof text, "%.*s", int(name.size()), name.data());
    IoType type;
    switch (text[0]) {
    case 'X': type = IOT_DIGITAL_IN; break;
    case 'Y': type = IOT_DIGITAL_OUT; break;
    case 'A': type = IOT_ADC_IN; break;
    default:
        r.c.diag.place = noted.at;
        Report(r, "IO LIST entry '%s' has no type: its name must begin with X, Y or A.", text);
        if (!r.recover) throw LoadFailure{true, false};
        return;
    }
    AppendIoSeenPreviously(r.c.ioSeenPreviously, text, type, pin);
}

// False at the end of the file: the block's END line is missing.
static bool LoadIoListFromFile(Reader &r) {
    char line[MAX_IO_LIST_LINE];
    while (ReadLine(r, line, sizeof line)) {
        At(r, int32_t(SkipSpace(line) - line) + 1);
        if (strcmp(line, "END\n") == 0) {
            NoteHeaderLine(r, line, HL_IO_LIST_END, nullptr, 0, 0);
            return true;
        }
        LoadIoListLine(r, line);
    }
    return false;
}

static void ChompLineEnd(char *line) {
    size_t len = strlen(line);
    if (len && line[len - 1] == '\n') line[len - 1] = '\0';
}

static void SelectMcu(Compilation &c, const char *name) {
    for (const McuInfo &mcu : SupportedMcus) {
        if (strcmp(mcu.name, name) == 0) {
            c.prog.mcu = &mcu;
            return;
        }
    }
    Warning(c.diag, "Microcontroller '%s' not supported.\r\n\r\nDefaulting to no selected MCU.", name);
}

// "KEY=%d": the number ends at the first non-digit; a line with no number is ignored.
static bool ReadSetting(const char *line, const char *key, int32_t *value, int32_t *column) {
    if (!StartsWith(line, key)) return false;
    const char *p = line + strlen(key);
    *column = int32_t(SkipSpace(p) - line) + 1;
    return ScanInt(&p, value);
}

struct HeaderSetting {
    const char *key;
    int32_t LadderProgram::*field;
};

static const HeaderSetting HeaderSettings[] = {
    {"CRYSTAL=", &LadderProgram::mcuClock},
    {"CYCLE=", &LadderProgram::cycleTime},
    {"BAUD=", &LadderProgram::baudRate},
};

// The IO LIST block of a header line; its END line missing ends the reading.
static void LoadIoListBlock(Reader &r, const char *line) {
    SourcePlace opened = Here(r, 1);
    NoteHeaderLine(r, line, HL_IO_LIST, nullptr, 0, 0);
    if (LoadIoListFromFile(r)) return;
    Error(r.c.diag, "File ends inside the IO LIST block: its END line is missing.");
    LoadFault f = FaultAt(LF_IO_LIST_UNCLOSED, r.c.diag.place, r);
    f.opened = opened;
    r.c.loadFaults.push_back(f);
    throw LoadFailure{true, true};
}

// What a header line is, by the header's tests in their order (the first that matches
// decides); a setting's row, number and the column of the number. The line has its line end.
struct HeaderLineReading {
    HeaderLineKind kind;
    const HeaderSetting *setting;  // HL_SETTING
    int32_t number;                // HL_SETTING
    int32_t column;                // HL_SETTING: the number's first character
};

static HeaderLineReading ReadHeaderLineKind(const char *line) {
    if (strcmp(line, "IO LIST\n") == 0) return {HL_IO_LIST, nullptr, 0, 0};
    for (const HeaderSetting &s : HeaderSettings) {
        int32_t value, column;
        if (ReadSetting(line, s.key, &value, &column)) return {HL_SETTING, &s, value, column};
    }
    if (StartsWith(line, "COMPILED=")) return {HL_COMPILED, nullptr, 0, 0};
    if (StartsWith(line, "MICRO=")) return {HL_MICRO, nullptr, 0, 0};
    if (strcmp(line, "PROGRAM\n") == 0) return {HL_PROGRAM, nullptr, 0, 0};
    return {HL_IGNORED, nullptr, 0, 0};
}

HeaderLineMeaning MeaningOfHeaderLine(const std::string &text) {
    HeaderLineReading h = ReadHeaderLineKind((text + "\n").c_str());
    return {h.kind, h.setting ? h.setting->key : nullptr, h.number};
}

// One header line; true when it was the PROGRAM line.
static bool LoadHeaderLine(Reader &r, char *line) {
    Compilation &c = r.c;
    At(r, 1);
    HeaderLineReading h = ReadHeaderLineKind(line);
    switch (h.kind) {
    case HL_IO_LIST: LoadIoListBlock(r, line); return false;
    case HL_SETTING:
        c.prog.*h.setting->field = h.number;
        NoteHeaderLine(r, line, HL_SETTING, h.setting->key, h.column, h.number);
        return false;
    case HL_COMPILED:
        ChompLineEnd(line);
        NoteHeaderLine(r, line, HL_COMPILED, nullptr, int32_t(strlen("COMPILED=")) + 1, 0);
        SetReportFile(c.diag, line + strlen("COMPILED="));
        return false;
    case HL_MICRO:
        ChompLineEnd(line);
        NoteHeaderLine(r, line, HL_MICRO, nullptr, int32_t(strlen("MICRO=")) + 1, 0);
        c.diag.place.column = int32_t(strlen("MICRO=")) + 1;
        SelectMcu(c, line + strlen("MICRO="));
        return false;
    case HL_PROGRAM: NoteHeaderLine(r, line, HL_PROGRAM, nullptr, 0, 0); return true;
    case HL_IO_LIST_END:
    case HL_IGNORED: break;
    }
    if (!IsBlankLine(line)) NoteHeaderLine(r, line, HL_IGNORED, nullptr, 0, 0);
    return false;
}

// ---------------------------------------------------------------------------------------
// The file

// Recovering after a line between rungs that is not RUNG: the lines up to the next RUNG line
// belong to the faulty line (a misspelt RUNG's items, say) and are passed over. False at the
// end of the file.
static bool SkipToRung(Reader &r, char *line, int size) {
    while (ReadLine(r, line, size))
        if (strcmp(line, "RUNG\n") == 0) return true;
    return false;
}

static void LoadRungs(Reader &r) {
    LadderProgram &prog = r.c.prog;
    char line[MAX_LINE];
    for (;;) {
        if (!r.pendingRung && !ReadLine(r, line, sizeof line)) return;
        At(r, 1);
        if (!r.pendingRung && strcmp(line, "RUNG\n") != 0) {
            const char *word = IsBlankLine(line) ? line : SkipSpace(line);
            LoadFault f = FaultAt(LF_NOT_RUNG, Here(r, int32_t(word - line) + 1), r);
            f.word = FirstWord(word);
            bool isRung = f.word == "RUNG";  // recovering, "  RUNG " still opens a rung
            Fault(r, std::move(f));
            if (!isRung && !SkipToRung(r, line, sizeof line)) return;
            At(r, 1);
        }
        r.pendingRung = false;
        if (prog.numRungs >= MAX_RUNGS) Refuse(r, "Too many rungs: at most %d.", MAX_RUNGS);
        BlockStop stop;
        prog.rungs[prog.numRungs] = LoadBlock(r, EK_SERIES, 1, &stop);
        prog.numRungs++;
        if (stop == BS_EOF) return;
    }
}

static LoadResult LoadOpenedFile(Compilation &c, FILE *f, ReadMode mode) {
    Reader r = {c, f, std::vector<char>(READ_WINDOW), 0, 0, false, mode == READ_RECOVER, 0,
                true, 0, 0, 0, false};
    char line[MAX_LINE];
    bool inProgram = false;
    try {
        while (!inProgram) {
            if (!ReadLine(r, line, sizeof line)) Stop(r, FaultAt(LF_NO_PROGRAM, Here(r, 0), r));
            inProgram = LoadHeaderLine(r, line);
        }
        LoadRungs(r);
    } catch (const LoadFailure &failure) {
        if (!failure.keepHeader && !r.recover) {
            ClearArena(c.records);
            ClearPlaces(c.places);
            NewProgram(c.prog, c.records);
        }
        if (!failure.reported) Error(c.diag, "File format error! Check the .ld file and try again");
        return LOAD_FAILED;
    }
    if (!c.loadFaults.empty()) return LOAD_FAILED;
    c.diag.place = {};
    return LOAD_OK;
}

// A load starts a new project: the program, the room of the records it read, its places, the
// remembered pins and the report file name of an earlier load are all gone.
static void StartProject(Compilation &c) {
    ClearProgram(c.prog);
    ClearArena(c.records);
    ClearPlaces(c.places);
    c.headerLines.clear();
    c.ioListLines.clear();
    c.loadFaults.clear();
    c.readText = ReadText();
    c.ioSeenPreviously.count = 0;
    c.diag.reportFile[0] = '\0';
    c.diag.place = {};
}

LoadResult LoadProjectFromStream(Compilation &c, FILE *f, ReadMode mode) {
    StartProject(c);
    return LoadOpenedFile(c, f, mode);
}

LoadResult LoadProjectFromText(Compilation &c, std::string_view text, ReadMode mode) {
    // fmemopen only reads the buffer in mode "r"; an empty text is an empty temporary file, as
    // fmemopen may refuse a buffer of no bytes.
    FILE *f = text.empty() ? tmpfile() : fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    if (!f) return LOAD_NOT_OPENED;
    LoadResult result = LoadProjectFromStream(c, f, mode);
    fclose(f);
    return result;
}

LoadResult LoadProjectFromFile(Compilation &c, const char *path, ReadMode mode) {
    StartProject(c);
    FILE *f = fopen(path, "r");
    if (!f) return LOAD_NOT_OPENED;
    LoadResult result = LoadOpenedFile(c, f, mode);
    fclose(f);
    return result;
}
