// UTF-8 characters in text from the input. A project file, a stimulus or a trace may hold any
// bytes: every tool that shows, cleans or counts such text decides the same way which bytes
// make one well-formed character, and counts columns for clients that count UTF-16 units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The bytes (1 to 4) of the well-formed UTF-8 character that begins at text[i], or 0 when the
// byte begins none: a lead C2..DF begins two bytes, E0..EF three, F0..F4 four (C0, C1 and
// F5..FF begin none), each followed by continuation bytes within the text; overlong forms,
// surrogates' encodings and code points past U+10FFFF are not well-formed.
size_t Utf8CharacterBytes(std::string_view text, size_t i);
// The code point of the well-formed character of `bytes` bytes that begins at text[i].
uint32_t Utf8CodePoint(std::string_view text, size_t i, size_t bytes);
// The UTF-16 code units of a line's first `bytes` bytes: a character of four bytes is two
// units, any other one, and a byte that begins no character counts as one (a replacement
// character). A cut inside a character counts up to the character's start.
int32_t Utf16Units(std::string_view line, size_t bytes);
