// Project files read to be written back, for the subcommands that write them (fmt, rename):
// the bytes as read, the file's stamp (to refuse replacing a file that changed meanwhile),
// and its ProjectFile; a file the reader refuses, or whose text the writer cannot give back,
// is reported in check's located form.
#pragma once

#include "base/tempfile.h"
#include "fileio/projectfile.h"
#include "fileio/writer.h"
#include "tool/project.h"

#include <cstdio>
#include <string>
#include <vector>

struct WritableProject {
    std::string path;  // as given; "-" is standard input
    std::string text;  // the bytes read
    FileStamp stamp;   // the file when it was read (not for standard input)
    ProjectFile file;
};

// Reads path for writing back. False, with the reasons printed on err, when it cannot be
// read, the reader refuses it (check's diagnostics of the reader's faults), or it holds text
// the writer cannot give back (the writer's faults, located likewise).
bool ReadForWriting(const std::string &path, WritableProject *p, FILE *err);

// The writer's faults as located errors, with the source line and a caret, and their count.
void PrintWriteFaults(FILE *err, const std::string &path, const std::string &text,
                      const std::vector<WriteFault> &faults);

// The file's canonical text; false, with the faults printed on err, when a line cannot fit.
bool CanonicalText(const WritableProject &p, std::string *out, FILE *err);

// Writes text over the file, as ReplaceFile does; false with the reason printed on err.
bool WriteBack(const WritableProject &p, const std::string &text, FILE *err);
