// The lints of varnel lint: warnings about lines the compiler accepts but that do something
// other than what they seem to say. Each has a name, shown as [-Wname]; all are on unless a
// -Wno-name turns one off, -Wname turns it on again, and -Werror makes every warning an error.
#pragma once

#include "tool/findings.h"

#include <cstdio>
#include <set>
#include <string>
#include <vector>

struct LintOptions {
    std::set<std::string> off;  // names turned off
    bool werror = false;
};

// The values of -W, in order ("name", "no-name", "error", "all"); false with *bad set for an
// unknown name.
bool ParseLintFlags(const std::vector<std::string> &flags, LintOptions &options, std::string *bad);
// Adds the lints' warnings, then drops the warnings turned off and, with -Werror, makes the
// rest errors.
// The leaves are the program's (ProgramLeaves).
void LintFindings(CheckedProject &cp, const std::vector<LeafRef> &leaves, const LintOptions &options,
                  std::vector<Finding> &findings);
// The names and what each warns of, one a line.
void PrintLintList(FILE *f);

struct LintInfo {
    const char *name;
    const char *summary;
};
// Every warning name, the lints' and the compiler's own (unknown-micro, peripheral).
const std::vector<LintInfo> &LintList();
