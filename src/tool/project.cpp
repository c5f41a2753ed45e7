// Loading a project for the varnel subcommands, and the located diagnostics they print.
#include "tool/project.h"

#include "compile/compile.h"
#include "fileio/loadsave.h"
#include "iolist/iolist.h"

#include <fstream>
#include <sstream>

static std::vector<std::string> ReadLines(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool LoadToolProject(const std::string &path, ToolProject &p, FILE *err) {
    p.path = path;
    p.c = std::make_unique<Compilation>();
    LoadResult loaded = LoadProjectFromFile(*p.c, path.c_str());
    if (loaded == LOAD_NOT_OPENED) {
        fprintf(err, "%s: error: cannot open the project file\n", path.c_str());
        return false;
    }
    p.lines = ReadLines(path);
    bool ok = loaded == LOAD_OK && GenerateIoList(*p.c, -1) != IO_LIST_REFUSED;
    PrintReports(err, p);
    return ok;
}

bool GenerateToolCode(ToolProject &p, FILE *err) {
    size_t before = p.c->diag.reports.size();
    bool ok = GenerateForTarget(*p.c);
    PrintReports(err, p, before);
    return ok;
}

// The report's text with its "\r\n" line breaks as plain line ends.
static std::string PlainLines(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// The caret line: blanks up to the column, "^", then "~" under the rest of the word.
static std::string CaretLine(const std::string &line, int32_t column) {
    std::string caret;
    size_t at = size_t(column - 1);
    for (size_t i = 0; i < at && i < line.size(); i++) caret += line[i] == '\t' ? '\t' : ' ';
    caret += '^';
    for (size_t i = at + 1; i < line.size() && line[i] != ' ' && line[i] != '\t'; i++) caret += '~';
    return caret;
}

void PrintDiagnostic(FILE *f, const ToolProject &p, ReportKind kind, SourcePlace place,
                     const std::string &text) {
    std::string where = p.path + ":";
    if (place.line > 0) where += std::to_string(place.line) + ":";
    if (place.line > 0 && place.column > 0) where += std::to_string(place.column) + ":";
    fprintf(f, "%s %s: %s\n", where.c_str(), kind == RK_ERROR ? "error" : "warning",
            PlainLines(text).c_str());
    if (place.line <= 0 || size_t(place.line) > p.lines.size()) return;
    const std::string &line = p.lines[size_t(place.line - 1)];
    std::string number = std::to_string(place.line);
    fprintf(f, "%5s | %s\n", number.c_str(), line.c_str());
    if (place.column > 0) fprintf(f, "%5s | %s\n", "", CaretLine(line, place.column).c_str());
}

void PrintReports(FILE *f, const ToolProject &p, size_t from) {
    const std::vector<Report> &reports = p.c->diag.reports;
    for (size_t i = from; i < reports.size(); i++)
        PrintDiagnostic(f, p, reports[i].kind, reports[i].place, reports[i].message);
}

int CountErrors(const ToolProject &p) {
    int n = 0;
    for (const Report &r : p.c->diag.reports) n += r.kind == RK_ERROR;
    return n;
}
