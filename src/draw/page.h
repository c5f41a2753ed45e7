// The ladder as one self-contained HTML page: the file name, a rung index to jump to, the
// ladder inline as SVG (a sheet per rung, see WriteLadderSheets) and a small script, with nothing
// fetched from anywhere; with a run, the cycle control and the timing diagram. The page is
// well-formed XML as well as HTML, so XML tools can check it.
#pragma once

#include "base/textout.h"
#include "draw/layout.h"

#include <string>
#include <vector>

struct PageContent {
    std::string title;         // the project file's name
    const LadderLayout *layout;
    std::string runJson;       // a run view's data (RunViewJson); empty without a trace
    std::string timingSvg;     // the timing diagram under the ladder; empty without a trace
    std::string runNote;       // which cycles of the trace the run view holds
    int32_t cycle = 0;         // the cycle shown first
    const std::vector<char> *unexercised = nullptr;  // by leaf: no test energised it (--coverage)
};

// The page written to out (a big program's page is hundreds of megabytes: written as it is
// made), or returned whole.
void WriteLadderPage(TextOut &out, const PageContent &content);
std::string LadderPage(const PageContent &content);
