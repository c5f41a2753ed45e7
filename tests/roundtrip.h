// The writer's round trip as the tests check it: a file is read, written in the canonical
// layout, read again and written again. The written file must read, mean what the file meant
// (the same reader warnings, header values, IO LIST pins, I/O list, C file or compile
// reports, and the same simulated run), keep every line within the reader's limit, and be
// written back byte for byte. A file the writer refuses must hold text the reader never saw
// whole.
#pragma once

#include "fileio/projectfile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

struct Compilation;

// Reads text as the compiler does; true when the reader accepts it.
bool ReadProject(Compilation &c, const std::string &text);

// The file of a text that the reader accepts, as edits take it (a failure of the test when
// the reader refuses it), and a file written back (a failure when the writer refuses it).
ProjectFile FileOf(const std::string &text);
std::string TextOf(const ProjectFile &f);

// What the program of a file means, as one text: the reader's result and warnings, the
// header's values, the remembered pins, the I/O list, the C file or the compile reports, and
// the I/O list's values in each of 40 cycles of a simulated run whose inputs follow the seed.
std::string Meaning(const std::string &text, uint64_t seed = 1);

// The round trip of a file the reader accepts (success, with *written empty, for one it
// refuses). *written, when given, receives the canonical text.
::testing::AssertionResult RoundTrips(const std::string &text, std::string *written = nullptr);
