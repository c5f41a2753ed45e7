// Checked memory: the zero-filling allocator, the arena a program's records are made in, and
// the span, a run of records of fixed number. A block that the heap cannot supply throws
// std::bad_alloc, which a driver reports as "Out of memory."
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A zero-filled block of size bytes (a size of 0 still gives a block).
void *CheckMalloc(size_t size);
void CheckFree(void *block);
// Hook for heap checking; does nothing.
void CheckHeap(const char *module, int line);

// Zero-filled room handed out from large blocks, all released together. A big program is
// hundreds of thousands of small records: one heap block each would cost a call and a header
// apiece and one more walk to release them. Nothing in an arena is released on its own.
constexpr size_t ARENA_BLOCK = 256 * 1024;  // the first blocks, and the largest piece
constexpr int ARENA_SMALL_BLOCKS = 8;
// The blocks after the first few: a big program's records are most of the memory its reading
// touches, and where the system has large pages, each block of this size is asked to be one,
// so it costs one page fault instead of 512.
constexpr size_t ARENA_LARGE_BLOCK = 2 * 1024 * 1024;
constexpr size_t ARENA_ALIGN = 8;  // every piece begins on a multiple of this

struct ArenaBlock {
    void *start;
    size_t size;
};

struct RecordArena {
    std::vector<ArenaBlock> blocks;  // zero-filled when made
    char *next = nullptr;            // the free room of the last block
    size_t left = 0;

    RecordArena() = default;
    ~RecordArena();
    RecordArena(const RecordArena &) = delete;
    RecordArena &operator=(const RecordArena &) = delete;
};

// size zero-filled bytes (at most ARENA_BLOCK), aligned to ARENA_ALIGN.
void *ArenaAlloc(RecordArena &arena, size_t size);

// A run of count records made together, whose number is fixed when it is made: it is indexed
// and walked, never grown, so nothing can be added past the room that was made for it.
template <class T> class RecordSpan {
  public:
    RecordSpan() = default;
    RecordSpan(T *items, int32_t count) : items_(items), count_(count) {}
    int32_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    T &operator[](int32_t i) const { return items_[i]; }
    T *begin() const { return items_; }
    T *end() const { return items_ + count_; }

  private:
    T *items_ = nullptr;
    int32_t count_ = 0;
};
// Releases everything the arena handed out.
void ClearArena(RecordArena &arena);
