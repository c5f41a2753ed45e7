// Loading a project for the varnel subcommands, and the located diagnostics they print.
#include "tool/project.h"
#include "tool/findings.h"

#include "base/tempfile.h"
#include "compile/compile.h"
#include "fileio/loadsave.h"
#include "iolist/iolist.h"

// Splits text into indexed lines, loads a project into a compilation and prints its reports with
// their source lines. LoadToolProject must run first: it creates the compilation and fills the
// lines that the printing functions take from the same ToolProject. GenerateToolCode then adds to
// the same report list, and PrintReports passes the new entries through DiagnosticText to
// LocatedText.
SourceLines SplitSourceLines(std::string text) {
    SourceLines lines;
    lines.text = std::move(text);
    const std::string &t = lines.text;
    for (size_t at = 0; at < t.size();) {
        // For "a\nb" the starts are 0 and 2, and the end entry is 4, one past the text, so that
        // operator[] can take one line feed off every line alike.
        lines.starts.push_back(at);
        size_t end = t.find('\n', at);
        at = end == std::string::npos ? t.size() : end + 1;
    }
    // The last line's end: past its line feed, or (without one) as if it had one.
    lines.starts.push_back(t.empty() || t.back() == '\n' ? t.size() : t.size() + 1);
    if (lines.starts.size() == 1) lines.starts.clear();
    return lines;
}

SourceLines JoinSourceLines(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines) text += line + "\n";
    return SplitSourceLines(std::move(text));
}

SourceLines ReadSourceLines(const std::string &path) {
    std::string text;
    ReadWholeFile(path, &text);  // a file that cannot be read has no lines to show
    return SplitSourceLines(std::move(text));
}

bool LoadToolProject(const std::string &path, ToolProject &p, FILE *err) {
    p.path = path;
    p.c = std::make_unique<Compilation>();
    LoadResult loaded = LoadProjectFromFile(*p.c, path.c_str());
    if (loaded == LOAD_NOT_OPENED) {
        fprintf(err, "%s: error: cannot open the project file\n", path.c_str());
        return false;
    }
    // Read before anything is reported, since the findings and reports below show these lines.
    p.lines = ReadSourceLines(path);
    if (loaded != LOAD_OK) {
        std::vector<Finding> findings;
        ReaderFindings(p, findings);
        PrintFindings(err, p, findings);
        return false;
    }
    // The result is held until the reports are out, so warnings are printed even when the load
    // succeeds.
    bool ok = GenerateIoList(IoListOf(*p.c), -1) != IO_LIST_REFUSED;
    PrintReports(err, p);
    return ok;
}

bool GenerateToolCode(ToolProject &p, FILE *err) {
    // Reports already in the list were printed by the load; with 3 there, printing starts at index
    // 3 and shows none twice.
    size_t before = p.c->diag.reports.size();
    bool ok = GenerateForTarget(*p.c);
    PrintReports(err, p, before);
    return ok;
}

// The report's text with its "\r\n" line breaks as plain line ends.
static std::string PlainLines(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        // Only a CR directly before an LF is dropped; a lone CR stays. "a\r\nb\r\n" ends as
        // "a\nb", its trailing line feed removed below.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string DiagnosticText(const ToolProject &p, ReportKind kind, SourcePlace place, const std::string &text) {
    return LocatedText(p, kind == RK_ERROR ? "error" : "warning", place, PlainLines(text));
}

void PrintDiagnostic(FILE *f, const ToolProject &p, ReportKind kind, SourcePlace place,
                     const std::string &text) {
    fputs(DiagnosticText(p, kind, place, text).c_str(), f);
}

void PrintReports(FILE *f, const ToolProject &p, size_t from) {
    const std::vector<Report> &reports = p.c->diag.reports;
    for (size_t i = from; i < reports.size(); i++)
        PrintDiagnostic(f, p, reports[i].kind, reports[i].place, reports[i].message);
}

