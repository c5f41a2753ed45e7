// The project-file reader. The header sets values until the line "PROGRAM"; then each rung
// is a "RUNG" line, its items and an "END" line, with SERIES and PARALLEL blocks alternating
// inside. Element lines are matched scanf-style against the element-kind table. A malformed
// file unwinds with LoadFailure; each block on the way releases what it holds, and the
// program becomes the one-rung program of NewProgram. Beside the program, the reader keeps
// the place of every element and block, so reports and tools can point into the file.
#include "fileio/loadsave.h"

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
#include <cstring>
#include <string_view>

// Thrown on a malformed file; reported is set when a specific message was printed already,
// so the generic format-error report is not added.
struct LoadFailure {
    bool reported;
    bool keepHeader;  // the file ended inside its IO LIST: the header values read so far stay
};

// The file being read, a line at a time; line counts the lines begun so far, so it is the
// number of the line the last read came from. A line longer than the buffer is read in
// pieces, and each piece is handled as a line of its own, as it always was.
struct Reader {
    Compilation &c;
    FILE *f;
    int32_t line;
    bool lineEnded;  // the last read ended its line
};

// Reads the next piece as fgetsNoCR does, and counts the lines.
static char *ReadLine(Reader &r, char *buffer, int size) {
    if (!fgets(buffer, size, r.f)) return nullptr;
    if (r.lineEnded) r.line++;
    size_t len = strlen(buffer);
    r.lineEnded = len > 0 && buffer[len - 1] == '\n';
    char *cr = strchr(buffer, '\r');
    if (cr) {
        cr[0] = '\n';
        cr[1] = '\0';
    }
    return buffer;
}

static void At(Reader &r, int32_t column) { r.c.diag.place = {r.line, column}; }

[[noreturn, gnu::format(printf, 2, 3)]] static void Refuse(Reader &r, const char *fmt, ...) {
    char message[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(message, sizeof message, fmt, args);
    va_end(args);
    Error(r.c.diag, "%s", message);
    throw LoadFailure{true, false};
}

[[noreturn]] static void Malformed() { throw LoadFailure{false, false}; }

// ---------------------------------------------------------------------------------------
// Scanning

static bool IsSpace(char c) { return isspace((unsigned char)c) != 0; }

static const char *SkipSpace(const char *p) {
    while (IsSpace(*p)) p++;
    return p;
}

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

// A scanf "%s": optional white space, then a non-empty run of non-white characters.
static bool ScanToken(const char **pp, std::string_view *token) {
    const char *p = SkipSpace(*pp);
    const char *start = p;
    while (*p && !IsSpace(*p)) p++;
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
};

// Every operand of the row must convert; text after the last one is ignored.
static bool MatchForm(const ElementKindInfo &form, const char *line, MatchedFields *m) {
    if (!StartsWith(line, form.keyword)) return false;
    if (form.beginsWith) return true;
    const char *p = line + strlen(form.keyword);
    for (int i = 0; i < MAX_OPERANDS; i++) {
        bool ok = true;
        m->starts[i] = SkipSpace(p);
        switch (form.operands[i].form) {
        case OF_NONE: return true;
        case OF_NAME:
        case OF_NAME_OR_CONST: ok = ScanToken(&p, &m->names[i]); break;
        case OF_FLAG:
        case OF_INT:
        case OF_COUNT: ok = ScanInt(&p, &m->numbers[i]); break;
        }
        if (!ok) return false;
    }
    return true;
}

static bool IsNameForm(OperandForm form) { return form == OF_NAME || form == OF_NAME_OR_CONST; }

// Names that the payload cannot hold, or that would alias the compiler's own "$" names,
// are refused rather than cut: a cut name would compile a different program.
static bool CheckNames(Diagnostics &d, const ElementKindInfo &form, const MatchedFields &m,
                       const char *line) {
    for (int i = 0; i < MAX_OPERANDS; i++) {
        if (!IsNameForm(form.operands[i].form)) continue;
        std::string_view name = m.names[i];
        d.place.column = int32_t(m.starts[i] - line) + 1;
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

static void StoreFields(const ElementKindInfo &form, const MatchedFields &m, LeafElement *leaf) {
    for (int i = 0; i < MAX_OPERANDS; i++) {
        char *at = leaf->d.raw + form.operands[i].offset;
        bool flag = (m.numbers[i] & 0xFF) != 0;
        switch (form.operands[i].form) {
        case OF_NONE:
        case OF_COUNT: break;
        case OF_NAME:
        case OF_NAME_OR_CONST: memcpy(at, m.names[i].data(), m.names[i].size()); break;
        case OF_FLAG: memcpy(at, &flag, sizeof flag); break;
        case OF_INT: memcpy(at, &m.numbers[i], sizeof(int32_t)); break;
        }
    }
}

// The comment text starts after "COMMENT" and one more character; \n, \r and \\ are
// escapes, any other character after a backslash stands for itself.
static bool ReadCommentText(Diagnostics &d, const char *line, CommentData *c) {
    size_t len = strlen(line);
    const char *p = line + (len < 8 ? len : 8);
    int n = 0;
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
        if (n == MAX_COMMENT_LEN) {
            Error(d, "Comment is too long: at most %d characters.", MAX_COMMENT_LEN);
            return false;
        }
        c->text[n++] = ch;
    }
    c->text[n] = '\0';
    return true;
}

// One character per decimal code after the first three tokens; control codes become "X".
static bool ReadFormattedString(Diagnostics &d, const char *line, int32_t n,
                                FormattedStringData *s) {
    if (n > MAX_STRING_LEN) {
        Error(d, "Formatted string is too long: %d characters, at most %d.", n, MAX_STRING_LEN);
        return false;
    }
    if (strcmp(s->var, "(none)") == 0) s->var[0] = '\0';
    const char *p = SkipTokens(line, 3);
    for (int i = 0; i < n; i++) {
        signed char ch = (signed char)(ReadNumberAt(p) & 0xFF);
        s->string[i] = ch < 32 ? 'X' : char(ch);
        p = SkipTokens(p, 1);
    }
    return true;
}

// count values; none for a count of 0 or less.
static void ReadTableValues(const char *p, int32_t count, int16_t *vals) {
    for (int32_t i = 0; i < count; i++) {
        vals[i] = int16_t(uint16_t(uint32_t(ReadNumberAt(p)) & 0xFFFF));
        p = SkipTokens(p, 1);
    }
}

// The C file and the I/O list hold every stage of a shift register as a variable of its
// own, so the number of stages is bounded like the reader's other limits.
constexpr int32_t MAX_SHIFT_REGISTER_STAGES = 32767;

static bool CompleteElement(Diagnostics &d, ElementKind kind, const char *line,
                            const MatchedFields &m, LeafElement *leaf) {
    switch (kind) {
    case EK_COMMENT: return ReadCommentText(d, line, &leaf->d.comment);
    case EK_FORMATTED_STRING:
        return ReadFormattedString(d, line, m.numbers[1], &leaf->d.formattedString);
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
        ReadTableValues(SkipTokens(line, 5), t.count, t.vals);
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
        ReadTableValues(SkipTokens(line, 4), t.count > 0 ? 2 * t.count : 0, t.vals);
        return true;
    }
    default: return true;  // every other form is complete once its fields are stored
    }
}

ElementLineResult LoadElementFromFile(Compilation &c, const char *line, LeafElement **leafOut,
                                      ElementKind *kindOut, ElementPlace *place) {
    for (int k = 0; k < NumElementKinds; k++) {
        const ElementKindInfo &form = ElementKinds[k];
        MatchedFields m = {};
        if (!MatchForm(form, line, &m)) continue;
        if (place) {
            place->at.column = 1;
            for (int i = 0; i < OperandCount(form); i++)
                place->operands[i].column = int32_t(m.starts[i] - line) + 1;
        }
        if (!CheckNames(c.diag, form, m, line)) return ELEMENT_REFUSED;
        LeafElement *leaf = AllocLeaf();
        StoreFields(form, m, leaf);
        if (!CompleteElement(c.diag, form.kind, line, m, leaf)) {
            CheckFree(leaf);
            return ELEMENT_REFUSED;
        }
        *leafOut = leaf;
        *kindOut = form.kind;
        return ELEMENT_OK;
    }
    return ELEMENT_NO_MATCH;
}

// ---------------------------------------------------------------------------------------
// Blocks

// Reads a block's items up to its END line; the opening line has been read. A series block
// may open parallel blocks and the other way round, never the same kind directly.
// One element line; the line is read and white space skipped from `line` on.
static CircuitSlot LoadElementLine(Reader &r, const char *buffer, const char *line, bool *end) {
    int32_t indent = int32_t(line - buffer);
    ElementPlace place = {};
    At(r, indent + 1);
    LeafElement *leaf;
    ElementKind kind;
    ElementLineResult result = LoadElementFromFile(r.c, line, &leaf, &kind, &place);
    if (result == ELEMENT_REFUSED) throw LoadFailure{true, false};
    if (result == ELEMENT_NO_MATCH) {
        if (strcmp(line, "END\n") != 0) Malformed();
        *end = true;
        return {};
    }
    place.at = {r.line, indent + 1};
    for (SourcePlace &p : place.operands)
        if (p.column) p = {r.line, p.column + indent};
    r.c.places[leaf] = place;
    return {kind, leaf};
}

static Circuit *LoadBlock(Reader &r, ElementKind kind, int depth) {
    ElementKind nestedKind = kind == EK_SERIES ? EK_PARALLEL : EK_SERIES;
    const char *nestedLine = kind == EK_SERIES ? "PARALLEL\n" : "SERIES\n";
    Circuit *c = AllocSubcktSeries();
    ElementPlace &place = r.c.places[c];
    place.at = r.c.diag.place;
    try {
        for (;;) {
            char buffer[MAX_LINE];
            if (!ReadLine(r, buffer, sizeof buffer)) Malformed();
            const char *line = SkipSpace(buffer);
            At(r, int32_t(line - buffer) + 1);
            CircuitSlot item;
            if (strcmp(line, nestedLine) == 0) {
                if (depth >= MAX_BLOCK_DEPTH)
                    Refuse(r, "Blocks are nested too deeply: at most %d levels.", MAX_BLOCK_DEPTH);
                item = {nestedKind, LoadBlock(r, nestedKind, depth + 1)};
            } else {
                bool end = false;
                item = LoadElementLine(r, buffer, line, &end);
                if (end) {
                    r.c.places[c].end = r.c.diag.place;
                    return c;
                }
            }
            c->slots[c->count++] = item;
            if (c->count > MAX_BLOCK_ITEMS) Malformed();
        }
    } catch (const LoadFailure &) {
        FreeCircuit(kind, c);
        throw;
    }
}

// ---------------------------------------------------------------------------------------
// Header

// "    %s at %d": an assignment of a pin to an input, an output or an analog input.
static void LoadIoListLine(Reader &r, const char *line) {
    const char *p = line;
    std::string_view name;
    int32_t pin;
    if (!ScanToken(&p, &name)) return;
    p = SkipSpace(p);
    if (!StartsWith(p, "at")) return;
    p += 2;
    if (!ScanInt(&p, &pin)) return;
    char text[MAX_IO_LIST_LINE];
    snprintf(text, sizeof text, "%.*s", int(name.size()), name.data());
    IoType type;
    switch (text[0]) {
    case 'X': type = IOT_DIGITAL_IN; break;
    case 'Y': type = IOT_DIGITAL_OUT; break;
    case 'A': type = IOT_ADC_IN; break;
    default: Refuse(r, "IO LIST entry '%s' has no type: its name must begin with X, Y or A.", text);
    }
    AppendIoSeenPreviously(r.c, text, type, pin);
}

// False at the end of the file: the block's END line is missing.
static bool LoadIoListFromFile(Reader &r) {
    char line[MAX_IO_LIST_LINE];
    while (ReadLine(r, line, sizeof line)) {
        At(r, int32_t(SkipSpace(line) - line) + 1);
        if (strcmp(line, "END\n") == 0) return true;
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
static bool ReadSetting(const char *line, const char *key, int32_t *value) {
    if (!StartsWith(line, key)) return false;
    const char *p = line + strlen(key);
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

// One header line; true when it was the PROGRAM line.
static bool LoadHeaderLine(Reader &r, char *line) {
    Compilation &c = r.c;
    At(r, 1);
    if (strcmp(line, "IO LIST\n") == 0) {
        if (!LoadIoListFromFile(r)) {
            Error(c.diag, "File ends inside the IO LIST block: its END line is missing.");
            throw LoadFailure{true, true};
        }
        return false;
    }
    for (const HeaderSetting &s : HeaderSettings) {
        int32_t value;
        if (ReadSetting(line, s.key, &value)) {
            c.prog.*s.field = value;
            return false;
        }
    }
    if (StartsWith(line, "COMPILED=")) {
        ChompLineEnd(line);
        SetReportFile(c.diag, line + strlen("COMPILED="));
    } else if (StartsWith(line, "MICRO=")) {
        ChompLineEnd(line);
        SelectMcu(c, line + strlen("MICRO="));
    }
    return strcmp(line, "PROGRAM\n") == 0;
}

// ---------------------------------------------------------------------------------------
// The file

static void LoadRungs(Reader &r) {
    LadderProgram &prog = r.c.prog;
    char line[MAX_LINE];
    while (ReadLine(r, line, sizeof line)) {
        At(r, 1);
        if (strcmp(line, "RUNG\n") != 0) Malformed();
        if (prog.numRungs >= MAX_RUNGS) Refuse(r, "Too many rungs: at most %d.", MAX_RUNGS);
        prog.rungs[prog.numRungs] = LoadBlock(r, EK_SERIES, 1);
        prog.numRungs++;
    }
}

static LoadResult LoadOpenedFile(Compilation &c, FILE *f) {
    Reader r = {c, f, 0, true};
    char line[MAX_LINE];
    bool inProgram = false;
    try {
        while (!inProgram) {
            if (!ReadLine(r, line, sizeof line)) Malformed();
            inProgram = LoadHeaderLine(r, line);
        }
        LoadRungs(r);
    } catch (const LoadFailure &failure) {
        if (!failure.keepHeader) NewProgram(c.prog);
        if (!failure.keepHeader) c.places.clear();
        if (!failure.reported) Error(c.diag, "File format error! Check the .ld file and try again");
        return LOAD_FAILED;
    }
    c.diag.place = {};
    return LOAD_OK;
}

// A load starts a new project: the program, its places, the remembered pins and the report
// file name of an earlier load are all gone.
static void StartProject(Compilation &c) {
    FreeEntireProgram(c.prog);
    c.places.clear();
    c.ioSeenPreviously.count = 0;
    c.diag.reportFile[0] = '\0';
    c.diag.place = {};
}

LoadResult LoadProjectFromStream(Compilation &c, FILE *f) {
    StartProject(c);
    return LoadOpenedFile(c, f);
}

LoadResult LoadProjectFromFile(Compilation &c, const char *path) {
    StartProject(c);
    FILE *f = fopen(path, "r");
    if (!f) return LOAD_NOT_OPENED;
    LoadResult result = LoadOpenedFile(c, f);
    fclose(f);
    return result;
}
