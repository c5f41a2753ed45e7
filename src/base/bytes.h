// The byte-level tricks the stages use for speed, each behind a name, so that a stage reads as
// what it does: words of eight bytes searched a word at a step, names hashed a word at a step,
// short texts copied as one block of fixed size, and hints to fetch memory ahead of its use.
// Each says which benchmark justifies it: bench/stages.sh at 200 000 generated elements, the
// least of 40 runs of the stage with the plain loop and with the helper, side by side on one
// machine. One that no longer pays for itself there goes back to the plain loop. The arena's
// large pages stand in base/memory.cpp, the simulator's fused operations in sim/sim.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// ---------------------------------------------------------------------------------------
// Eight bytes a step

// Whether the first byte in memory is a word's lowest, so that a search can tell which byte
// of a word it found (FirstMarked). Elsewhere the searches take a byte at a time from the
// first word that holds a byte they look for.
constexpr bool WORDS_LITTLE_ENDIAN =
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    true;
#else
    false;
#endif

// Eight bytes from any address, as one word.
inline uint64_t LoadWord(const char *p) {
    uint64_t word;
    memcpy(&word, p, sizeof word);
    return word;
}

// A word whose eight bytes are all `byte`.
constexpr uint64_t RepeatedByte(unsigned char byte) { return 0x0101010101010101u * byte; }

// The bytes of a word below `limit` (at most 0x80), as their high bits. Exact up to the first
// such byte, which is all a search asks of it: a byte above that one may be marked wrongly.
// The reader finds a word's end in its lines eight bytes a step (bench/stages.sh, read: 23.7
// to 22.1 ms).
constexpr uint64_t MarkBytesBelow(uint64_t word, unsigned char limit) {
    return (word - RepeatedByte(limit)) & ~word & RepeatedByte(0x80);
}

// The bytes of a word equal to `byte`, as their high bits; exact up to the first, as above.
// The reader copies its lines out of the read window eight bytes a step, finding their line
// feed, zero bytes and carriage return on the way (bench/stages.sh, read: 26.8 to 23.2 ms).
constexpr uint64_t MarkBytesEqual(uint64_t word, unsigned char byte) {
    return MarkBytesBelow(word ^ RepeatedByte(byte), 1);
}

// Where in its word the first marked byte stands (mask not 0), on a little-endian host: a
// line's end and a word's are known from the word that holds them (as MarkBytesEqual and
// MarkBytesBelow).
inline size_t FirstMarked(uint64_t mask) { return size_t(__builtin_ctzll(mask)) / 8; }

// The bytes of whole words at p, of the n there, that are all `byte`: a multiple of eight.
// Element lines are indented by their depth, and the reader passes over their indentation
// eight blanks a step (bench/stages.sh, read: 22.9 to 22.2 ms).
inline size_t RepeatedWords(const char *p, size_t n, unsigned char byte) {
    size_t i = 0;
    while (i + 8 <= n && LoadWord(p + i) == RepeatedByte(byte)) i += 8;
    return i;
}

// ---------------------------------------------------------------------------------------
// Hashing

// A hash of n bytes taken eight bytes a step, and the last few in one more word without a
// loop; the length goes into the seed, so texts whose words overlap differently still
// differ. The table of names and the I/O list hash every operand of the program with it
// (bench/stages.sh, against a byte at a time: rungs 38.1 to 34.9 ms, I/O list 12.4 to 10.1 ms).
inline uint64_t HashBytes(const char *p, size_t n) {
    auto mix = [](uint64_t h, uint64_t word) {
        h = (h ^ word) * 0xBF58476D1CE4E5B9u;
        return h ^ (h >> 31);
    };
    uint64_t h = 0x9E3779B97F4A7C15u ^ n;
    for (size_t i = 0; i + 8 < n; i += 8) h = mix(h, LoadWord(p + i));
    uint64_t tail = 0;  // the last eight bytes (which the steps before may overlap), or the few
    if (n >= 8) {
        tail = LoadWord(p + n - 8);
    } else if (n >= 4) {
        uint32_t first, last;
        memcpy(&first, p, 4);
        memcpy(&last, p + n - 4, 4);
        tail = uint64_t(first) << 32 | last;
    } else if (n > 0) {
        tail = uint64_t((unsigned char)p[0]) << 16 | uint64_t((unsigned char)p[n / 2]) << 8 |
               uint64_t((unsigned char)p[n - 1]);
    }
    return mix(h, tail) * 0x94D049BB133111EBu;
}

// ---------------------------------------------------------------------------------------
// Blocks of fixed size

// Copies n bytes to `to` and returns its end: as one block of Block bytes, whatever n is, when
// n is at most Block and `readable` (the bytes that may be read at `from`) is at least Block,
// so that a copy is a few fixed moves rather than a call that works the length out. The room
// at `to` must take Block bytes. The C back end copies its short names as blocks of 32 bytes
// and a declaration's identifier as blocks of 48 (bench/stages.sh, C file: 27.0 to 24.2 ms).
template <size_t Block> inline char *CopyInBlock(char *to, const char *from, size_t n, size_t readable) {
    if (n <= Block && readable >= Block) memcpy(to, from, Block);
    else memcpy(to, from, n);
    return to + n;
}

// Writes n bytes of `byte` at `to` and returns their end: as one block of Block bytes when n is
// at most Block, so the room at `to` must take Block bytes. The C back end indents its
// statements so (bench/stages.sh, C file: 26.1 to 23.8 ms).
template <size_t Block> inline char *FillInBlock(char *to, char byte, size_t n) {
    if (n <= Block) memset(to, byte, Block);
    else memset(to, byte, n);
    return to + n;
}

// ---------------------------------------------------------------------------------------
// Fetching ahead

// Asks the processor to fetch the memory at p into the caches; only a hint, nothing is read.
// A walk that reads records scattered over the heap in no order of their addresses asks for
// them some steps ahead: the I/O list for its leaves' names, the C back end for its operands'
// names (bench/stages.sh: I/O list 10.6 to 9.7 ms, C file 24.4 to 24.0 ms).
inline void PrefetchForRead(const void *p) { __builtin_prefetch(p); }
