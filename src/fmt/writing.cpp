// Reading a project file to write it back, and writing it, for fmt and rename.
#include "fmt/writing.h"

#include "compilation/compilation.h"
#include "fileio/loadsave.h"
#include "tool/findings.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

namespace {

// The result tests the source stream, not the string stream: inserting an empty buffer sets the
// fail bit on bytes alone, so an empty file still counts as read and gives an empty text.
bool ReadBytes(const std::string &path, std::string *text) {
    std::stringstream bytes;
    if (path == "-") {
        bytes << std::cin.rdbuf();
        *text = bytes.str();
        return !std::cin.bad();
    }
    // Binary mode keeps CR LF as two characters on Windows too. The writer takes its line end from
    // what the reading found, so a translated one would be written back as LF.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes << in.rdbuf();
    *text = bytes.str();
    return !in.bad();
}

ToolProject ProjectOfText(const std::string &path, const std::string &text) {
    ToolProject p;
    p.path = path;
    p.lines = SplitSourceLines(text);
    p.c = std::make_unique<Compilation>();
    return p;
}

// The reader's faults as check prints them, from its recovering reading.
void PrintReaderFaults(FILE *err, const std::string &path, const std::string &text) {
    // The text is read a second time, into a compilation of its own: ReadForWriting's READ_STOP
    // pass settles whether the file is accepted, and the findings come from this one. The load's
    // result is dropped because the refusal is already known.
    ToolProject p = ProjectOfText(path, text);
    LoadProjectFromText(*p.c, text, READ_RECOVER);
    std::vector<Finding> findings;
    ReaderFindings(p, findings);
    PrintFindings(err, p, findings);
}

}  // namespace

void PrintWriteFaults(FILE *err, const std::string &path, const std::string &text,
                      const std::vector<WriteFault> &faults) {
    // The compilation in p stays empty here, since each fault brings its own place. Those places
    // count lines of the file as read, so text must be that and not the canonical text.
    ToolProject p = ProjectOfText(path, text);
    std::vector<Finding> findings;
    for (const WriteFault &f : faults) findings.push_back({RK_ERROR, f.place, f.text, "", {}, ""});
    PrintFindings(err, p, findings);
}

bool ReadForWriting(const std::string &path, WritableProject *p, FILE *err) {
    p->path = path;
    if (!ReadBytes(path, &p->text)) {
        fprintf(err, "%s: error: cannot read the project file\n", path.c_str());
        return false;
    }
    if (path != "-") p->stamp = StampOf(path);
    // This compilation ends with the call; a rename and CanonicalText work on p->file alone.
    auto c = std::make_unique<Compilation>();
    if (LoadProjectFromText(*c, p->text, READ_STOP) != LOAD_OK) {
        PrintReaderFaults(err, path, p->text);
        return false;
    }
    std::vector<WriteFault> faults;
    if (!ProjectFileOf(*c, &p->file, &faults)) {
        PrintWriteFaults(err, path, p->text, faults);
        return false;
    }
    return true;
}

bool CanonicalText(const WritableProject &p, std::string *out, FILE *err) {
    std::vector<WriteFault> faults;
    // WriteProjectFile fills out even when it fails, so after false the caller must drop what out
    // holds.
    if (WriteProjectFile(p.file, out, &faults)) return true;
    PrintWriteFaults(err, p.path, p.text, faults);
    return false;
}

bool WriteBack(const WritableProject &p, const std::string &text, FILE *err) {
    std::string error;
    if (ReplaceFile(p.path, text, p.stamp, &error)) return true;
    fprintf(err, "%s: error: %s\n", p.path.c_str(), error.c_str());
    return false;
}
