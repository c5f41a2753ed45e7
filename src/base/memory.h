// Checked memory: the zero-filling allocator every ladder record comes from, and the arena
// the reader makes a file's records in. A block that the heap cannot supply throws
// std::bad_alloc, which a driver reports as "Out of memory."
#pragma once

#include <cstddef>
#include <vector>

// A zero-filled block of size bytes (a size of 0 still gives a block).
void *CheckMalloc(size_t size);
void CheckFree(void *block);
// Hook for heap checking; does nothing.
void CheckHeap(const char *module, int line);

// Zero-filled room handed out from large blocks, all released together. A big program is
// hundreds of thousands of small records: one heap block each would cost a call and a header
// apiece and one more walk to release them. Nothing in an arena is released on its own.
constexpr size_t ARENA_BLOCK = 256 * 1024;
constexpr size_t ARENA_ALIGN = 8;  // every piece begins on a multiple of this

struct RecordArena {
    std::vector<void *> blocks;  // ARENA_BLOCK bytes each, from the zero-filling allocator
    char *next = nullptr;        // the free room of the last block
    size_t left = 0;

    RecordArena() = default;
    ~RecordArena();
    RecordArena(const RecordArena &) = delete;
    RecordArena &operator=(const RecordArena &) = delete;
};

// size zero-filled bytes (at most ARENA_BLOCK), aligned to ARENA_ALIGN.
void *ArenaAlloc(RecordArena &arena, size_t size);
// Releases everything the arena handed out.
void ClearArena(RecordArena &arena);
