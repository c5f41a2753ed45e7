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

// Passes the buffer on if fewer than n bytes are free in it; n is at most TEXT_BUFFER_SIZE.
void MakeRoom(TextOut &out, size_t n);

// Where up to n bytes (at most TEXT_BUFFER_SIZE) can be written in place, for a writer that
// knows a bound on what it writes: one check for a whole statement instead of one per piece.
// Advance then says where the written text ends.
inline char *Room(TextOut &out, size_t n) {
    if (!out.buffer || n > TEXT_BUFFER_SIZE - out.used) MakeRoom(out, n);
    return out.buffer.get() + out.used;
}
inline void Advance(TextOut &out, const char *end) { out.used = size_t(end - out.buffer.get()); }

// The decimal digits of v (and its sign) at p; returns the end. At most 11 bytes.
char *WriteInt(char *p, int32_t v);
// Passes on what the buffer holds: to f, or to text without a file; false if any write to f
// failed.
bool FlushText(TextOut &out);
