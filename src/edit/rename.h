// Renaming a name throughout a project file: every operand that names it (by the kind
// table), its IO LIST assignments, and the names made from it (a shift register's stages,
// name0 to name(n-1), wherever they are used). Refused, with the file unchanged, when the new
// name is not one the reader takes as a name, when its first letter would type it otherwise
// (X, Y, R, A), when it or a name made from it is in use already, when the old name is not
// used, or when the program compiled and would no longer. varnel rename and a language
// server's rename are this function.
#pragma once

#include "fileio/projectfile.h"
#include "model/paths.h"

#include <cstdint>
#include <string>
#include <vector>

enum RenameRefusal : uint8_t {
    RR_NONE,
    RR_BAD_NAME,       // the new name is not a name: empty, blanks, '$', a constant, too long
    RR_TYPE_CHANGES,   // the first letter would type the name otherwise
    RR_NAME_USED,      // the new name, or one of its stages, is used already
    RR_NOT_USED,       // the old name is used nowhere
    RR_STAGE,          // the old name is a shift register's stage: rename the register
    RR_NO_LONGER_COMPILES,
};

// One word the rename changes.
struct RenamedWord {
    bool ioList = false;    // an IO LIST assignment (header item, line) rather than an operand
    size_t headerItem = 0;  // ioList: the IO LIST block's index among the header items
    size_t ioLine = 0;      // ioList: the line's index in it
    ItemPath place;         // an operand: its element
    int32_t operand = 0;    // its index in the kind's row
    std::string from, to;
};

struct RenameResult {
    bool done = false;
    RenameRefusal refusal = RR_NONE;
    std::string reason;              // why not, in a sentence
    std::vector<RenamedWord> words;  // every word changed, in file order (header first)
};

RenameResult RenameName(ProjectFile &f, const std::string &from, const std::string &to);
