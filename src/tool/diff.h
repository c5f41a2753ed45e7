// Line differences between two texts: the shortest edit script (Myers' O(ND) algorithm in
// linear space, so a long file with a few changes costs little), as runs of changed lines,
// and as a unified diff that patch and git apply take. varnel fmt --check prints it; a
// language server's formatting turns the runs into text edits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One run of changed lines: oldCount lines of the old text from oldStart are replaced by
// newCount lines of the new text from newStart (lines counted from 0).
struct LineChange {
    int32_t oldStart, oldCount;
    int32_t newStart, newCount;
};

// The text's lines, each with its line end ("\n") if it has one.
std::vector<std::string> SplitLines(const std::string &text);

// The changes that make b from a, in order; none when they are equal.
std::vector<LineChange> DiffLines(const std::vector<std::string> &a, const std::vector<std::string> &b);

// A unified diff from `before` to `after` with `context` lines around each change, headed
// "--- oldName" and "+++ newName"; empty when the texts are equal. A last line without its
// line end is marked "\ No newline at end of file".
std::string UnifiedDiff(const std::string &before, const std::string &after, const std::string &oldName,
                        const std::string &newName, int32_t context = 3);
