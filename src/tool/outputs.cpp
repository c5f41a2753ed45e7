// The check that no output option names a file the command reads.
#include "tool/outputs.h"

#include "base/shown.h"
#include "base/tempfile.h"

#include <cstdio>

namespace {

// Pairs each output with each input, skips empty and "-" paths, and asks SameFileOnDisk about the
// rest; the first clash becomes the refusal text. OutputsSpareInputs prints that text and takes an
// empty one as leave to go on.
bool IsFile(const NamedFile &f) { return !f.path.empty() && f.path != "-"; }

}  // namespace

std::string OutputOverInput(const std::string &command, const std::vector<NamedFile> &inputs,
                            const std::vector<NamedFile> &outputs) {
    for (const NamedFile &out : outputs) {
        if (!IsFile(out)) continue;
        for (const NamedFile &in : inputs) {
            // The exemption goes by option name, not path: --eeprom in both lists passes against
            // itself, while another output naming the --eeprom file is refused.
            if (in.what == out.what || !IsFile(in) || !SameFileOnDisk(out.path, in.path)) continue;
            return "varnel " + command + ": error: " + out.what + " '" + ShownText(out.path) + "' is " + in.what +
                   " '" + ShownText(in.path) + "', which " + command + " reads; writing it would destroy it: name another file";
        }
    }
    return "";
}

bool OutputsSpareInputs(const std::string &command, const std::vector<NamedFile> &inputs,
                        const std::vector<NamedFile> &outputs) {
    std::string refusal = OutputOverInput(command, inputs, outputs);
    if (refusal.empty()) return true;
    fprintf(stderr, "%s\n", refusal.c_str());
    return false;
}
