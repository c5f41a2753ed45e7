// The project-file reader. The header sets values until the line "PROGRAM"; then each rung
// is a "RUNG" line, its items and an "END" line, with SERIES and PARALLEL blocks alternating
// inside. Element lines are matched scanf-style against a table of forms. A malformed file
// unwinds with LoadFailure; each block on the way releases what it holds, and the program
// becomes the one-rung program of NewProgram.
#include "fileio/loadsave.h"

#include "driver/miscutil.h"
#include "iolist/iolist.h"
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

[[noreturn, gnu::format(printf, 1, 2)]] static void Refuse(const char *fmt, ...) {
    char message[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(message, sizeof message, fmt, args);
    va_end(args);
    Error("%s", message);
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

enum FieldType : uint8_t {
    FT_NONE,
    FT_NAME,   // %s into a name field of the payload
    FT_FLAG,   // %d, low eight bits into a one-byte flag
    FT_INT,    // %d into a 32-bit field
    FT_COUNT,  // %d kept only for the completion step (formatted-string length)
};

struct FieldSpec {
    FieldType type;
    uint16_t offset;  // into the payload
};

static constexpr FieldSpec Name(size_t offset) { return {FT_NAME, uint16_t(offset)}; }
static constexpr FieldSpec Flag(size_t offset) { return {FT_FLAG, uint16_t(offset)}; }
static constexpr FieldSpec Int(size_t offset) { return {FT_INT, uint16_t(offset)}; }
static constexpr FieldSpec Count() { return {FT_COUNT, 0}; }

constexpr int MAX_FIELDS = 4;

struct ElementForm {
    const char *keyword;
    ElementKind kind;
    bool beginsWith;  // matches any line that starts with the keyword; no fields
    FieldSpec fields[MAX_FIELDS];
};

// In the order they are tried. MOVE and the arithmetic lines give the destination first.
static const ElementForm ElementForms[] = {
    {"COMMENT", EK_COMMENT, true, {}},
    {"CONTACTS", EK_CONTACTS, false,
     {Name(offsetof(ContactsData, name)), Flag(offsetof(ContactsData, negated))}},
    {"COIL", EK_COIL, false,
     {Name(offsetof(CoilData, name)), Flag(offsetof(CoilData, negated)),
      Flag(offsetof(CoilData, setOnly)), Flag(offsetof(CoilData, resetOnly))}},
    {"PLACEHOLDER", EK_PLACEHOLDER, true, {}},
    {"SHORT", EK_SHORT, true, {}},
    {"OPEN", EK_OPEN, true, {}},
    {"MASTER_RELAY", EK_MASTER_RELAY, true, {}},
    {"SHIFT_REGISTER", EK_SHIFT_REGISTER, false,
     {Name(offsetof(ShiftRegisterData, name)), Int(offsetof(ShiftRegisterData, stages))}},
    {"OSR", EK_OSR, true, {}},
    {"OSF", EK_OSF, true, {}},
    {"TON", EK_TON, false, {Name(offsetof(TimerData, name)), Int(offsetof(TimerData, delay))}},
    {"TOF", EK_TOF, false, {Name(offsetof(TimerData, name)), Int(offsetof(TimerData, delay))}},
    {"RTO", EK_RTO, false, {Name(offsetof(TimerData, name)), Int(offsetof(TimerData, delay))}},
    {"CTD", EK_CTD, false, {Name(offsetof(CounterData, name)), Int(offsetof(CounterData, max))}},
    {"CTU", EK_CTU, false, {Name(offsetof(CounterData, name)), Int(offsetof(CounterData, max))}},
    {"CTC", EK_CTC, false, {Name(offsetof(CounterData, name)), Int(offsetof(CounterData, max))}},
    {"RES", EK_RES, false, {Name(offsetof(ResetData, name))}},
    {"MOVE", EK_MOVE, false, {Name(offsetof(MoveData, dest)), Name(offsetof(MoveData, src))}},
    {"ADD", EK_ADD, false,
     {Name(offsetof(MathData, dest)), Name(offsetof(MathData, op1)), Name(offsetof(MathData, op2))}},
    {"SUB", EK_SUB, false,
     {Name(offsetof(MathData, dest)), Name(offsetof(MathData, op1)), Name(offsetof(MathData, op2))}},
    {"MUL", EK_MUL, false,
     {Name(offsetof(MathData, dest)), Name(offsetof(MathData, op1)), Name(offsetof(MathData, op2))}},
    {"DIV", EK_DIV, false,
     {Name(offsetof(MathData, dest)), Name(offsetof(MathData, op1)), Name(offsetof(MathData, op2))}},
    {"EQU", EK_EQU, false, {Name(offsetof(CmpData, op1)), Name(offsetof(CmpData, op2))}},
    {"NEQ", EK_NEQ, false, {Name(offsetof(CmpData, op1)), Name(offsetof(CmpData, op2))}},
    {"GRT", EK_GRT, false, {Name(offsetof(CmpData, op1)), Name(offsetof(CmpData, op2))}},
    {"GEQ", EK_GEQ, false, {Name(offsetof(CmpData, op1)), Name(offsetof(CmpData, op2))}},
    {"LEQ", EK_LEQ, false, {Name(offsetof(CmpData, op1)), Name(offsetof(CmpData, op2))}},
    {"LES", EK_LES, false, {Name(offsetof(CmpData, op1)), Name(offsetof(CmpData, op2))}},
    {"READ_ADC", EK_READ_ADC, false, {Name(offsetof(ReadAdcData, name))}},
    {"SET_PWM", EK_SET_PWM, false,
     {Name(offsetof(SetPwmData, name)), Int(offsetof(SetPwmData, pwmParam))}},
    {"UART_RECV", EK_UART_RECV, false, {Name(offsetof(UartData, name))}},
    {"UART_SEND", EK_UART_SEND, false, {Name(offsetof(UartData, name))}},
    {"PERSIST", EK_PERSIST, false, {Name(offsetof(PersistData, var))}},
    {"FORMATTED_STRING", EK_FORMATTED_STRING, false,
     {Name(offsetof(FormattedStringData, var)), Count()}},
    {"LOOK_UP_TABLE", EK_LOOK_UP_TABLE, false,
     {Name(offsetof(LookUpTableData, dest)), Name(offsetof(LookUpTableData, index)),
      Int(offsetof(LookUpTableData, count)), Flag(offsetof(LookUpTableData, flag))}},
    {"PIECEWISE_LINEAR", EK_PIECEWISE_LINEAR, false,
     {Name(offsetof(PiecewiseLinearData, dest)), Name(offsetof(PiecewiseLinearData, index)),
      Int(offsetof(PiecewiseLinearData, count))}},
};

struct MatchedFields {
    std::string_view names[MAX_FIELDS];
    int32_t numbers[MAX_FIELDS];
};

// Every field of the form must convert; text after the last one is ignored.
static bool MatchForm(const ElementForm &form, const char *line, MatchedFields *m) {
    if (!StartsWith(line, form.keyword)) return false;
    if (form.beginsWith) return true;
    const char *p = line + strlen(form.keyword);
    for (const FieldSpec &field : form.fields) {
        int i = int(&field - form.fields);
        bool ok = true;
        switch (field.type) {
        case FT_NONE: return true;
        case FT_NAME: ok = ScanToken(&p, &m->names[i]); break;
        case FT_FLAG:
        case FT_INT:
        case FT_COUNT: ok = ScanInt(&p, &m->numbers[i]); break;
        }
        if (!ok) return false;
    }
    return true;
}

// Names that the payload cannot hold, or that would alias the compiler's own "$" names,
// are refused rather than cut: a cut name would compile a different program.
static bool CheckNames(const ElementForm &form, const MatchedFields &m) {
    for (int i = 0; i < MAX_FIELDS; i++) {
        if (form.fields[i].type != FT_NAME) continue;
        std::string_view name = m.names[i];
        if (name.size() > size_t(MAX_NAME_LEN)) {
            Error("Name '%.*s' is too long: at most %d characters.", int(name.size()), name.data(),
                  MAX_NAME_LEN);
            return false;
        }
        if (name[0] == '$') {
            Error("Name '%.*s' begins with '$', which is reserved for the compiler's own names.",
                  int(name.size()), name.data());
            return false;
        }
    }
    return true;
}

static void StoreFields(const ElementForm &form, const MatchedFields &m, LeafElement *leaf) {
    for (int i = 0; i < MAX_FIELDS; i++) {
        char *at = leaf->d.raw + form.fields[i].offset;
        bool flag = (m.numbers[i] & 0xFF) != 0;
        switch (form.fields[i].type) {
        case FT_NONE:
        case FT_COUNT: break;
        case FT_NAME: memcpy(at, m.names[i].data(), m.names[i].size()); break;
        case FT_FLAG: memcpy(at, &flag, sizeof flag); break;
        case FT_INT: memcpy(at, &m.numbers[i], sizeof(int32_t)); break;
        }
    }
}

// The comment text starts after "COMMENT" and one more character; \n, \r and \\ are
// escapes, any other character after a backslash stands for itself.
static bool ReadCommentText(const char *line, CommentData *c) {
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
            Error("Comment is too long: at most %d characters.", MAX_COMMENT_LEN);
            return false;
        }
        c->text[n++] = ch;
    }
    c->text[n] = '\0';
    return true;
}

// One character per decimal code after the first three tokens; control codes become "X".
static bool ReadFormattedString(const char *line, int32_t n, FormattedStringData *s) {
    if (n > MAX_STRING_LEN) {
        Error("Formatted string is too long: %d characters, at most %d.", n, MAX_STRING_LEN);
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

static void ReadTableValues(const char *p, int32_t count, int16_t *vals) {
    for (int i = 0; i < count; i++) {
        vals[i] = int16_t(uint16_t(uint32_t(ReadNumberAt(p)) & 0xFFFF));
        p = SkipTokens(p, 1);
    }
}

static bool CompleteElement(ElementKind kind, const char *line, const MatchedFields &m,
                            LeafElement *leaf) {
    switch (kind) {
    case EK_COMMENT: return ReadCommentText(line, &leaf->d.comment);
    case EK_FORMATTED_STRING: return ReadFormattedString(line, m.numbers[1], &leaf->d.formattedString);
    case EK_LOOK_UP_TABLE: {
        LookUpTableData &t = leaf->d.lookUpTable;
        if (t.count > MAX_LOOK_UP_TABLE_LEN) {
            Error("Look-up table has too many values: %d, at most %d.", t.count,
                  MAX_LOOK_UP_TABLE_LEN);
            return false;
        }
        ReadTableValues(SkipTokens(line, 5), t.count, t.vals);
        return true;
    }
    case EK_PIECEWISE_LINEAR: {
        PiecewiseLinearData &t = leaf->d.piecewiseLinear;
        if (t.count > MAX_PWL_POINTS) {
            Error("Piecewise linear table has too many points: %d, at most %d.", t.count,
                  MAX_PWL_POINTS);
            return false;
        }
        ReadTableValues(SkipTokens(line, 4), 2 * t.count, t.vals);
        return true;
    }
    default: return true;  // every other form is complete once its fields are stored
    }
}

ElementLineResult LoadElementFromFile(const char *line, LeafElement **leafOut, ElementKind *kindOut) {
    for (const ElementForm &form : ElementForms) {
        MatchedFields m = {};
        if (!MatchForm(form, line, &m)) continue;
        if (!CheckNames(form, m)) return ELEMENT_REFUSED;
        LeafElement *leaf = AllocLeaf();
        StoreFields(form, m, leaf);
        if (!CompleteElement(form.kind, line, m, leaf)) {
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
static Circuit *LoadBlock(FILE *f, ElementKind kind, int depth) {
    ElementKind nestedKind = kind == EK_SERIES ? EK_PARALLEL : EK_SERIES;
    const char *nestedLine = kind == EK_SERIES ? "PARALLEL\n" : "SERIES\n";
    Circuit *c = AllocSubcktSeries();
    try {
        for (;;) {
            char buffer[MAX_LINE];
            if (!fgetsNoCR(buffer, sizeof buffer, f)) Malformed();
            const char *line = SkipSpace(buffer);
            CircuitSlot item;
            if (strcmp(line, nestedLine) == 0) {
                if (depth >= MAX_BLOCK_DEPTH)
                    Refuse("Blocks are nested too deeply: at most %d levels.", MAX_BLOCK_DEPTH);
                item = {nestedKind, LoadBlock(f, nestedKind, depth + 1)};
            } else {
                LeafElement *leaf;
                ElementKind leafKind;
                ElementLineResult r = LoadElementFromFile(line, &leaf, &leafKind);
                if (r == ELEMENT_REFUSED) throw LoadFailure{true, false};
                if (r == ELEMENT_NO_MATCH) {
                    if (strcmp(line, "END\n") == 0) return c;
                    Malformed();
                }
                item = {leafKind, leaf};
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
static void LoadIoListLine(const char *line) {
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
    default: Refuse("IO LIST entry '%s' has no type: its name must begin with X, Y or A.", text);
    }
    AppendIoSeenPreviously(text, type, pin);
}

// False at the end of the file: the block's END line is missing.
static bool LoadIoListFromFile(FILE *f) {
    char line[MAX_IO_LIST_LINE];
    while (fgetsNoCR(line, sizeof line, f)) {
        if (strcmp(line, "END\n") == 0) return true;
        LoadIoListLine(line);
    }
    return false;
}

static void ChompLineEnd(char *line) {
    size_t len = strlen(line);
    if (len && line[len - 1] == '\n') line[len - 1] = '\0';
}

static void SelectMcu(const char *name) {
    for (McuInfo &mcu : SupportedMcus) {
        if (strcmp(mcu.name, name) == 0) {
            Prog.mcu = &mcu;
            return;
        }
    }
    Error("Microcontroller '%s' not supported.\r\n\r\nDefaulting to no selected MCU.", name);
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
static bool LoadHeaderLine(char *line, FILE *f) {
    if (strcmp(line, "IO LIST\n") == 0) {
        if (!LoadIoListFromFile(f)) {
            Error("File ends inside the IO LIST block: its END line is missing.");
            throw LoadFailure{true, true};
        }
        return false;
    }
    for (const HeaderSetting &s : HeaderSettings) {
        int32_t value;
        if (ReadSetting(line, s.key, &value)) {
            Prog.*s.field = value;
            return false;
        }
    }
    if (StartsWith(line, "COMPILED=")) {
        ChompLineEnd(line);
        snprintf(CurrentCompileFile, sizeof CurrentCompileFile, "%s", line + strlen("COMPILED="));
    } else if (StartsWith(line, "MICRO=")) {
        ChompLineEnd(line);
        SelectMcu(line + strlen("MICRO="));
    }
    return strcmp(line, "PROGRAM\n") == 0;
}

// ---------------------------------------------------------------------------------------
// The file

static void LoadRungs(FILE *f) {
    char line[MAX_LINE];
    while (fgetsNoCR(line, sizeof line, f)) {
        if (strcmp(line, "RUNG\n") != 0) Malformed();
        if (Prog.numRungs >= MAX_RUNGS) Refuse("Too many rungs: at most %d.", MAX_RUNGS);
        Prog.rungs[Prog.numRungs] = LoadBlock(f, EK_SERIES, 1);
        Prog.numRungs++;
    }
}

static LoadResult LoadOpenedFile(FILE *f) {
    char line[MAX_LINE];
    bool inProgram = false;
    try {
        while (!inProgram) {
            if (!fgetsNoCR(line, sizeof line, f)) Malformed();
            inProgram = LoadHeaderLine(line, f);
        }
        LoadRungs(f);
    } catch (const LoadFailure &failure) {
        if (!failure.keepHeader) NewProgram();
        if (!failure.reported) Error("File format error! Check the .ld file and try again");
        return LOAD_FAILED;
    }
    return LOAD_OK;
}

LoadResult LoadProjectFromStream(FILE *f) {
    FreeEntireProgram();
    CurrentCompileFile[0] = '\0';
    return LoadOpenedFile(f);
}

LoadResult LoadProjectFromFile(const char *path) {
    FreeEntireProgram();
    CurrentCompileFile[0] = '\0';
    FILE *f = fopen(path, "r");
    if (!f) return LOAD_NOT_OPENED;
    LoadResult result = LoadOpenedFile(f);
    fclose(f);
    return result;
}
