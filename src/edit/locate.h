// Where items stand in a file the reader read, as the writer's LinePlaces say it of a file it
// writes: each line of the file with the rung, block or element it holds, from the reader's
// places. A language server or an editor's text view maps a text position to an item's path
// (and back) through it; the drawing's cells carry the same paths.
#pragma once

#include "fileio/writer.h"

#include <cstdint>
#include <vector>

struct Compilation;

// What each of the file's first lineCount lines holds (places[0] is line 1). Lines the
// program does not name (the header, and lines of a refused file the reader passed over) are
// LR_HEADER.
std::vector<LinePlace> LinePlacesOf(const Compilation &c, int32_t lineCount);
