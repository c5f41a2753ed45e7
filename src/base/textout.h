// Buffered text output: pieces are appended to a buffer that goes to its file in large
// writes, so writing a big file costs a few system calls and no formatting per piece. With
// no file the buffer just grows and holds the whole text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

struct TextOut {
    FILE *f = nullptr;  // where full buffers go; null: keep everything in text
    std::string text;   // what has not been written yet
    bool failed = false;  // a write to f failed
};

void Put(TextOut &out, std::string_view piece);
void PutInt(TextOut &out, int32_t v);
// Writes what the buffer holds to f (nothing without a file); false if any write failed.
bool FlushText(TextOut &out);
