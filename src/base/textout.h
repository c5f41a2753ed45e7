// Buffered text output: pieces are copied into a buffer that goes to its file in large
// writes, so writing a big file costs a few system calls and no formatting per piece. With
// no file the text is kept in memory instead. Put is inline, so a literal piece costs a
// few moves: the C back end writes millions of pieces.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

// What the buffer holds before it is passed on: a write to the file, or an append to text.
constexpr size_t TEXT_BUFFER_SIZE = size_t(1) << 20;

struct TextOut {
    FILE *f = nullptr;     // where the text goes; null: into text
    std::string text;      // with no file: everything passed on (all of it after FlushText)
    bool failed = false;   // a write to f failed
    std::unique_ptr<char[]> buffer;  // TEXT_BUFFER_SIZE bytes, allocated at the first piece
    size_t used = 0;                 // bytes of buffer not passed on yet
};

// Passes the buffer on and takes the piece that did not fit (directly when it is large).
void PutSlow(TextOut &out, std::string_view piece);

inline void Put(TextOut &out, std::string_view piece) {
    if (!out.buffer || piece.size() > TEXT_BUFFER_SIZE - out.used) {
        PutSlow(out, piece);
        return;
    }
    memcpy(out.buffer.get() + out.used, piece.data(), piece.size());
    out.used += piece.size();
}

void PutInt(TextOut &out, int32_t v);
// Passes on what the buffer holds: to f, or to text without a file; false if any write to f
// failed.
bool FlushText(TextOut &out);
