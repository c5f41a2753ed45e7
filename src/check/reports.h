// The findings of check and lint for machines: a SARIF 2.1.0 log (code-scanning services and
// editors read it) and a JSON array of one object per finding. Both take the findings the
// text form prints, in its order and within its error limit, and name each by its rule
// (FindingCode); the rules' help texts come from docs/lints.md, compiled into the tool.
#pragma once

#include "tool/findings.h"

#include <string>
#include <vector>

// The findings as the text form shows them: sorted by place, stopping after errorLimit errors
// (0: no limit).
std::vector<Finding> FindingsShown(std::vector<Finding> findings, int errorLimit);

std::string SarifLog(const CheckedProject &cp, const std::vector<Finding> &shown);
std::string JsonFindings(const CheckedProject &cp, const std::vector<Finding> &shown);

// The help text of a rule from docs/lints.md: the first paragraph of a lint's section or of
// an error's entry; "" when the page has none.
std::string RuleHelp(const std::string &rule);
