// Text for the XML and HTML the tools write (SVG drawings, the XHTML page, JUnit reports):
// whatever bytes a name, a stimulus cell or a path holds, the text holds only characters XML
// allows. A byte that starts no well-formed UTF-8 sequence (an overlong form, a surrogate, a
// code point past U+10FFFF) and the noncharacters U+FFFE and U+FFFF become U+FFFD; a control
// character becomes a blank, or stays where it is a line break or tab the text may keep.
#pragma once

#include <string>
#include <string_view>

// The text as characters XML accepts.
std::string CleanText(std::string_view text, bool keepLineBreaks = false);
// CleanText, with &, <, > and " escaped, for element text and attribute values in double
// quotes alike.
std::string XmlEscape(std::string_view text, bool keepLineBreaks = false);
// XmlEscape's text appended to out: a drawing of a big program escapes millions of names.
void AppendXmlEscaped(std::string &out, std::string_view text, bool keepLineBreaks = false);
// Whether the text is printable ASCII (0x20 to 0x7E) only, which CleanText keeps as it is.
bool IsPlainAscii(std::string_view text);
