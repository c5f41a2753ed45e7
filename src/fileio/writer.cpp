// The project-file writer. ProjectFileOf walks the program record with the element-kind
// table, turning each field into the word the reader reads back into the same field (a flag
// as 0 or 1, a number in decimal, a table value as its 16-bit value, a text as its character
// codes), and takes the header's lines, the IO LIST lines and the ignored words from what the
// reader kept. WriteProjectFile lays the result out; every line it makes is one the reader
// takes whole.
#include "fileio/writer.h"

#include "compilation/compilation.h"
#include "fileio/loadsave.h"
#include "model/kinds.h"

#include <cstring>
#include <unordered_map>

int32_t LongestLine(bool crlf) { return MAX_LINE - 2 - (crlf ? 1 : 0); }

// ---------------------------------------------------------------------------------------
// From the program record

namespace {

std::string Number(int32_t n) { return std::to_string(n); }

// What follows a leaf's operands on its line, by the row's values form; the reader's
// CompleteElement fills the same fields. A comment's text is its line's rest.
void TakeValues(const ElementKindInfo &info, const LeafElement &leaf, FileItem &item) {
    if (info.kind == EK_COMMENT) {
        item.text = leaf.d.comment.text;
        return;
    }
    switch (info.values) {
    case VF_NONE: return;
    case VF_TABLE:
        for (int32_t i = 0; i < leaf.d.lookUpTable.count; i++) item.values.push_back(leaf.d.lookUpTable.vals[i]);
        return;
    case VF_POINTS: {
        int32_t points = leaf.d.piecewiseLinear.count;  // at most 31; two values a point
        for (int32_t i = 0; points > 0 && i < 2 * points; i++) item.values.push_back(leaf.d.piecewiseLinear.vals[i]);
        return;
    }
    case VF_CODES:
        for (const char *p = leaf.d.formattedString.string; *p; p++) item.values.push_back((unsigned char)*p);
        return;
    }
}

// An operand's word. A formatted string's length is the length of its text, and its
// variable, kept empty when there is none (an operand the I/O list takes only when named),
// is written NO_VARIABLE_WORD.
std::string OperandWord(const LeafElement &leaf, const OperandRole &role) {
    switch (role.form) {
    case OF_NONE: break;
    case OF_NAME:
    case OF_NAME_OR_CONST: {
        const char *text = OperandText(leaf, role);
        return role.ioRule == IOR_IF_NAMED && !*text ? NO_VARIABLE_WORD : text;
    }
    case OF_FLAG:
    case OF_INT: return Number(OperandNumber(leaf, role));
    case OF_COUNT: return Number(int32_t(strlen(leaf.d.formattedString.string)));
    }
    return "";
}

}  // namespace

FileItem FileItemOf(int32_t kind, const LeafElement &leaf) {
    FileItem item;
    item.kind = ElementKind(kind);
    const ElementKindInfo *info = KindInfo(kind);
    if (!info) InternalError(__LINE__, "writer");
    for (int i = 0; i < OperandCount(*info); i++)
        item.operands.push_back(OperandWord(leaf, info->operands[i]));
    TakeValues(*info, leaf, item);
    return item;
}

namespace {

struct Source {
    const Compilation &c;
    std::unordered_map<const void *, const std::string *> ignored;   // by leaf
    std::unordered_map<const void *, const std::string *> comments;  // by leaf
};

std::string TrimmedEnd(const std::string &s) {
    size_t end = s.find_last_not_of(" \t\n\v\f\r");
    return end == std::string::npos ? "" : s.substr(0, end + 1);
}

FileItem ItemOf(const Source &s, int32_t kind, const void *record) {
    FileItem item;
    if (kind == EK_SERIES || kind == EK_PARALLEL) {
        item.kind = ElementKind(kind);
        const Circuit *circuit = static_cast<const Circuit *>(record);
        for (int i = 0; i < circuit->slots.size(); i++)
            item.items.push_back(ItemOf(s, circuit->slots[i].kind, circuit->slots[i].element));
    } else {
        item = FileItemOf(kind, *static_cast<const LeafElement *>(record));
        auto words = s.ignored.find(record);
        if (words != s.ignored.end()) item.rest = TrimmedEnd(*words->second);
        auto written = s.comments.find(record);
        if (written != s.comments.end()) item.written = *written->second;
    }
    item.line = PlaceOf(s.c.places, record).at.line;
    return item;
}

// The IO LIST lines of the block that ends on line `end`, from index *next on.
std::vector<FileIoLine> IoLinesBefore(const Compilation &c, int32_t end, size_t *next) {
    std::vector<FileIoLine> lines;
    for (; *next < c.ioListLines.size() && c.ioListLines[*next].at.line < end; ++*next) {
        const IoListLine &l = c.ioListLines[*next];
        lines.push_back({l.assignment, l.name, l.pinNumber, TrimmedEnd(l.rest), l.text});
    }
    return lines;
}

void TakeHeader(const Compilation &c, ProjectFile &f) {
    size_t nextIo = 0;
    for (size_t i = 0; i < c.headerLines.size(); i++) {
        const HeaderLine &h = c.headerLines[i];
        switch (h.kind) {
        case HL_IO_LIST: {
            // Its END line follows it among the header lines.
            int32_t end = i + 1 < c.headerLines.size() ? c.headerLines[i + 1].at.line : INT32_MAX;
            f.header.push_back({HI_IO_LIST, "", IoLinesBefore(c, end, &nextIo)});
            break;
        }
        case HL_IO_LIST_END:
        case HL_PROGRAM: break;
        case HL_SETTING:
        case HL_COMPILED:
        case HL_MICRO:
        case HL_IGNORED: f.header.push_back({HI_LINE, h.text, {}}); break;
        }
    }
}

WriteFault LongLineFault(int32_t line) {
    return {WF_LONG_LINE, {line, 0},
            "line too long for the reader, which reads its rest as a line of its own: a line "
            "holds at most 510 characters (79 inside an IO LIST block); split it or shorten it"};
}

WriteFault LostTextFault(const LostText &lost) {
    switch (lost.kind) {
    case LT_AFTER_RETURN:
        return {WF_LOST_TEXT, lost.at,
                "a carriage return inside the line: the reader ignores the rest of the line, which "
                "a written file cannot keep; remove the carriage return or the text after it"};
    case LT_AFTER_ZERO:
        return {WF_LOST_TEXT, lost.at,
                "a zero byte: the reader ignores it and the rest of the line, which a written file "
                "cannot keep; remove it"};
    case LT_IN_TABLE: break;
    }
    return {WF_LOST_TEXT, lost.at,
            "the reader passes over this word of the table or text (glued to a number, or no "
            "number), which a written file cannot keep; remove it, or move it after the values"};
}

}  // namespace

bool ProjectFileOf(const Compilation &c, ProjectFile *out, std::vector<WriteFault> *faults) {
    size_t before = faults->size();
    for (int32_t line : c.readText.longLines) faults->push_back(LongLineFault(line));
    for (const LostText &lost : c.readText.lostText) faults->push_back(LostTextFault(lost));
    if (faults->size() > before) return false;
    Source s{c, {}, {}};
    for (const LeafText &w : c.readText.ignoredWords) s.ignored[w.leaf] = &w.text;
    for (const LeafText &w : c.readText.comments) s.comments[w.leaf] = &w.text;
    *out = ProjectFile();
    out->crlf = c.readText.crlf;
    TakeHeader(c, *out);
    for (int i = 0; i < c.prog.numRungs; i++) out->rungs.push_back(ItemOf(s, EK_SERIES, c.prog.rungs[i]));
    return true;
}

// ---------------------------------------------------------------------------------------
// Lines

std::string EscapedComment(const std::string &text) {
    std::string out;
    for (char ch : text) {
        if (ch == '\n') out += "\\n";
        else if (ch == '\r') out += "\\r";
        else if (ch == '\\') out += "\\\\";
        else out += ch;
    }
    return out;
}

namespace {

// The value the reader takes for one missing at the end of the line: 0, which a formatted
// string's codes keep as an X.
int32_t DefaultValue(ElementKind kind) {
    const ElementKindInfo *info = KindInfo(kind);
    return info && info->values == VF_CODES ? 'X' : 0;
}

std::string Words(const FileItem &leaf, size_t values) {
    const ElementKindInfo *info = KindInfo(leaf.kind);
    if (!info) InternalError(__LINE__, "writer");
    std::string line = info->keyword;
    if (leaf.kind == EK_COMMENT) {
        if (!leaf.written.empty() && CommentTextOf(leaf.written.c_str()) == leaf.text) return line + leaf.written;
        return leaf.text.empty() ? line : line + " " + EscapedComment(leaf.text);
    }
    for (const std::string &word : leaf.operands) line += " " + word;
    for (size_t i = 0; i < values; i++) line += " " + Number(leaf.values[i]);
    if (!leaf.rest.empty()) line += " " + leaf.rest;
    return line;
}

}  // namespace

std::string ElementLine(const FileItem &leaf, int32_t limit) {
    size_t values = leaf.values.size();
    std::string line = Words(leaf, values);
    if (int32_t(line.size()) <= limit || !leaf.rest.empty()) return line;
    while (values > 0 && leaf.values[values - 1] == DefaultValue(leaf.kind)) values--;
    return Words(leaf, values);
}

// ---------------------------------------------------------------------------------------
// The layout

namespace {

struct Layout {
    std::string &out;
    const char *eol;
    int32_t limit;  // the longest line
    std::vector<WriteFault> &faults;
    std::vector<LinePlace> *lines;  // null: not noted
    LinePlace next;                 // what the next line holds
};

void Put(Layout &l, const std::string &line) {
    l.out += line;
    l.out += l.eol;
    if (l.lines) l.lines->push_back(l.next);
}

void Holds(Layout &l, LineRole role, const ItemPath &path = {}) { l.next = {role, path}; }

// The indentation of a level, as much of it as leaves the line within the limit.
void PutIndented(Layout &l, int32_t level, const std::string &content) {
    int32_t room = l.limit - int32_t(content.size());
    int32_t indent = std::min(std::min(level * INDENT_STEP, MAX_INDENT), std::max(room, int32_t(0)));
    l.out.append(size_t(indent), ' ');
    Put(l, content);
}

std::string Trimmed(const std::string &s) {
    size_t start = s.find_first_not_of(" \t\n\v\f\r");
    return start == std::string::npos ? "" : s.substr(start, s.find_last_not_of(" \t\n\v\f\r") - start + 1);
}

// "    name at pin" with its ignored words, or an ignored line indented likewise, with as
// much of the indentation as the IO LIST's buffer leaves room for. An ignored line too long
// for that is written as it was read; false for an assignment that does not fit.
bool IoLine(const FileIoLine &io, std::string *line) {
    std::string content = io.assignment ? io.name + " at " + Number(io.pin) : Trimmed(io.text);
    if (io.assignment && !io.rest.empty()) content += " " + io.rest;
    int32_t room = LONGEST_IO_LIST_LINE - int32_t(content.size());
    if (room >= 0) {
        *line = std::string(size_t(std::min(room, INDENT_STEP)), ' ') + content;
        return true;
    }
    *line = io.text;
    return !io.assignment || !io.text.empty();
}

void PutHeader(Layout &l, const ProjectFile &f) {
    Holds(l, LR_HEADER);
    bool any = false, afterBlock = false;
    for (const FileHeaderItem &h : f.header) {
        bool block = h.kind == HI_IO_LIST;
        if (any && (block || afterBlock)) Put(l, "");
        if (block) {
            Put(l, "IO LIST");
            for (const FileIoLine &io : h.io) {
                std::string line;
                if (!IoLine(io, &line))
                    l.faults.push_back({WF_NO_ROOM, {}, "the IO LIST line of '" + io.name +
                                        "' would be longer than the 79 characters the reader takes"});
                Put(l, line);
            }
            Put(l, "END");
        } else {
            Put(l, h.text);
        }
        any = true;
        afterBlock = block;
    }
    if (any) Put(l, "");
    Holds(l, LR_PROGRAM);
    Put(l, "PROGRAM");
}

const char *BlockKeyword(ElementKind kind) { return kind == EK_SERIES ? "SERIES" : "PARALLEL"; }

void PutItem(Layout &l, const FileItem &item, int32_t level, const ItemPath &at) {
    Holds(l, LR_ITEM, at);
    if (item.kind == EK_SERIES || item.kind == EK_PARALLEL) {
        PutIndented(l, level, BlockKeyword(item.kind));
        for (size_t i = 0; i < item.items.size(); i++) PutItem(l, item.items[i], level + 1, Inside(at, int32_t(i)));
        Holds(l, LR_BLOCK_END, at);
        PutIndented(l, level, "END");
        return;
    }
    std::string line = ElementLine(item, l.limit);
    if (int32_t(line.size()) > l.limit)
        l.faults.push_back({WF_NO_ROOM, {item.line, 0},
                            "the element's line would be " + Number(int32_t(line.size())) +
                                " characters long, more than the " + Number(l.limit) +
                                " the reader takes: split its table or its text"});
    PutIndented(l, level, line);
}

}  // namespace

bool WriteProjectFile(const ProjectFile &f, std::string *out, std::vector<WriteFault> *faults,
                      std::vector<LinePlace> *lines) {
    size_t before = faults->size();
    out->clear();
    if (lines) lines->clear();
    Layout l{*out, f.crlf ? "\r\n" : "\n", LongestLine(f.crlf), *faults, lines, {}};
    PutHeader(l, f);
    for (int32_t r = 0; r < int32_t(f.rungs.size()); r++) {
        const FileItem &rung = f.rungs[size_t(r)];
        Holds(l, LR_RUNG, {r, {}, 0});
        Put(l, "RUNG");
        for (int32_t i = 0; i < int32_t(rung.items.size()); i++) PutItem(l, rung.items[size_t(i)], 1, {r, {}, i});
        Holds(l, LR_RUNG_END, {r, {}, 0});
        Put(l, "END");
    }
    return faults->size() == before;
}

bool FormatCompilation(const Compilation &c, std::string *out, std::vector<WriteFault> *faults) {
    ProjectFile f;
    return ProjectFileOf(c, &f, faults) && WriteProjectFile(f, out, faults);
}
