// RFC 4180 cells: the record reader (quotes, doubled quotes, line breaks in quoted cells, the
// separator and the byte-order mark of spreadsheet files), the cell writer, and the shown
// form of text quoted in messages.
#include "trace/csv.h"

namespace {

const char ByteOrderMark[] = "\xEF\xBB\xBF";

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

// The next line of the source without its line end; false at the end of the stream.
bool NextLine(CsvSource &s, std::string *line) {
    if (!std::getline(*s.in, *line)) return false;
    if (s.linesRead == 0 && line->compare(0, 3, ByteOrderMark) == 0) line->erase(0, 3);
    if (!line->empty() && line->back() == '\r') line->pop_back();
    s.linesRead++;
    return true;
}

bool IsComment(const std::string &line) {
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) i++;
    return i == line.size() || line[i] == '#';
}

// A comment line's text after its '#', blanks around it removed; false for a blank line.
bool CommentOf(const std::string &line, int32_t number, CsvComment *comment) {
    size_t hash = line.find('#');
    if (hash == std::string::npos) return false;
    size_t a = line.find_first_not_of(" \t", hash + 1), b = line.find_last_not_of(" \t");
    comment->place = {number, int32_t(hash + 1)};
    comment->text = a == std::string::npos ? "" : line.substr(a, b - a + 1);
    comment->line = line;
    return true;
}

size_t SkipBlanks(const std::string &line, size_t i) {
    while (i < line.size() && IsBlank(line[i])) i++;
    return i;
}

// Reads the quoted cell whose opening quote is at line[i]; *i ends past the closing quote,
// on the record's last line read so far. False with *error when the file ends first.
bool ReadQuoted(CsvSource &s, CsvRecord *r, size_t *i, CsvCell *cell, LocatedError *error) {
    size_t at = *i + 1;
    for (;;) {
        const std::string &line = r->lines.back();
        size_t quote = line.find('"', at);
        if (quote == std::string::npos) {
            cell->text.append(line, at, std::string::npos);
            cell->text += '\n';
            std::string next;
            if (!NextLine(s, &next)) {
                *error = {cell->place, "this quoted cell does not end: a quoted cell closes with '\"', and a quote "
                                       "in it is written twice (\"\")"};
                return false;
            }
            r->lines.push_back(std::move(next));
            at = 0;
            continue;
        }
        cell->text.append(line, at, quote - at);
        if (quote + 1 < line.size() && line[quote + 1] == '"') {
            cell->text += '"';
            at = quote + 2;
            continue;
        }
        *i = quote + 1;
        return true;
    }
}

// Splits the record's lines into cells, reading more lines while a quoted cell goes on.
bool SplitRecord(CsvSource &s, CsvRecord *r, LocatedError *error) {
    size_t i = 0, used = 0;
    for (;;) {
        if (used == r->cells.size()) r->cells.emplace_back();
        CsvCell &cell = r->cells[used++];
        cell.text.clear();
        cell.quoted = false;
        const std::string *line = &r->lines.back();
        if (s.dialect.trimBlanks) i = SkipBlanks(*line, i);
        cell.place = {r->line + int32_t(r->lines.size()) - 1, int32_t(i + 1)};
        size_t end;
        if (i < line->size() && (*line)[i] == '"') {
            cell.quoted = true;
            if (!ReadQuoted(s, r, &i, &cell, error)) return false;
            line = &r->lines.back();
            end = s.dialect.trimBlanks ? SkipBlanks(*line, i) : i;
            if (end < line->size() && (*line)[end] != s.separator) {
                *error = {{r->line + int32_t(r->lines.size()) - 1, int32_t(end + 1)},
                          std::string("text after the closing quote of a cell: a quoted cell ends at its '\"' and the '") +
                              s.separator + "' after it"};
                return false;
            }
        } else {
            end = line->find(s.separator, i);
            if (end == std::string::npos) end = line->size();
            size_t last = end;
            if (s.dialect.trimBlanks)
                while (last > i && IsBlank((*line)[last - 1])) last--;
            cell.text.assign(*line, i, last - i);
        }
        if (end >= line->size()) break;
        i = end + 1;
    }
    r->cells.resize(used);
    return true;
}

}  // namespace

CsvSource OpenCsv(std::istream &in, CsvDialect dialect) {
    CsvSource s;
    s.in = &in;
    s.dialect = dialect;
    return s;
}

CsvRead ReadRecord(CsvSource &s, CsvRecord *r, LocatedError *error) {
    r->lines.resize(1);
    r->comments.clear();
    for (;;) {
        if (!NextLine(s, &r->lines[0])) {
            r->line = 0;  // no record: its lines are no longer the last one's
            r->lines.clear();
            return CSV_END;
        }
        if (!s.dialect.skipComments || !IsComment(r->lines[0])) break;
        CsvComment comment;
        if (CommentOf(r->lines[0], s.linesRead, &comment)) r->comments.push_back(std::move(comment));
    }
    r->line = s.linesRead;
    if (!s.started) {
        const std::string &first = r->lines[0];
        s.separator = first.find(';') != std::string::npos && first.find(',') == std::string::npos ? ';' : ',';
        s.started = true;
    }
    return SplitRecord(s, r, error) ? CSV_RECORD : CSV_ERROR;
}

void PutCell(TextOut &out, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        Put(out, text);
        return;
    }
    Put(out, "\"");
    for (size_t start = 0;;) {
        size_t quote = text.find('"', start);
        Put(out, text.substr(start, quote == std::string_view::npos ? std::string_view::npos : quote + 1 - start));
        if (quote == std::string_view::npos) break;
        Put(out, "\"");
        start = quote + 1;
    }
    Put(out, "\"");
}

std::string CellText(std::string_view text) {
    TextOut out;
    PutCell(out, text);
    FlushText(out);
    return out.text;
}

