// Text for the drawings: escaping for XML (SVG and the XHTML page), made safe whatever bytes
// a name holds, and names fitted to a cell's width with the full text kept for a tooltip.
#pragma once

#include "base/xmltext.h"

#include <string>
#include <string_view>
#include <vector>

// The number of characters (code points) of UTF-8 text.
size_t CharCount(std::string_view text);
// The text cut to at most `width` characters; a cut text ends in "…".
std::string FitText(std::string_view text, size_t width);
// The text on at most two lines of `width` characters, broken after an underscore, a hyphen
// or a dot where one fits; a text too long for them keeps its beginning on the first line
// and its end on the second, after "…".
std::vector<std::string> FitTwoLines(std::string_view text, size_t width);
