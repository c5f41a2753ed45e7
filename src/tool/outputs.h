// The files a subcommand reads are never the files it writes: every output option is checked
// against every file the command reads before anything is written, and one that names the
// same file (the same device and inode: the path itself, a hard link or a symbolic link to
// it) is refused, naming both.
#pragma once

#include <string>
#include <vector>

// A file named on the command line: what names it ("--trace", "the project") and its path.
struct NamedFile {
    std::string what;
    std::string path;  // "" (not given) and "-" (standard input or output) are no file
};

// The refusal of an output that is one of the inputs: "" when none is. An option that reads
// and writes its own file (--eeprom) is in both lists under the same name.
std::string OutputOverInput(const std::string &command, const std::vector<NamedFile> &inputs,
                            const std::vector<NamedFile> &outputs);

// Prints the refusal on standard error; false when there was one (exit status 2).
bool OutputsSpareInputs(const std::string &command, const std::vector<NamedFile> &inputs,
                        const std::vector<NamedFile> &outputs);
