// Checked memory. calloc zero-fills, so a record's unset fields always read as zero; an
// arena's blocks come from calloc too, so the pages a large block is given fresh are never
// written before a record is made in them; a large block is asked to stand on large pages where
// the system has them (Linux), and is cleared by hand. Under the address sanitizer the free room of an
// arena stays poisoned, so a record read or written past its end is still caught.
#include "base/memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define VARNEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNEL_ASAN 1
#endif
#endif
#ifdef VARNEL_ASAN
#include <sanitizer/asan_interface.h>
#define POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POISON(p, n) ((void)(p), (void)(n))
#define UNPOISON(p, n) ((void)(p), (void)(n))
#endif

void CheckHeap(const char *, int) {}

void *CheckMalloc(size_t size) {
    CheckHeap("memory", __LINE__);
    void *block = calloc(1, size ? size : 1);
    if (!block) throw std::bad_alloc();
    return block;
}

void CheckFree(void *block) {
    CheckHeap("memory", __LINE__);
    free(block);
}

// A zero-filled block of ARENA_LARGE_BLOCK bytes, on a large page where the system can give one:
// a big program's records are most of the memory its reading touches, and a block on a large
// page costs one page fault instead of 512 (bench/stages.sh, read at 200 000 elements, the
// least of 40 runs: 28.1 to 22.0 ms, 5 447 to 1 066 page faults).
static void *LargeBlock() {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    void *block = aligned_alloc(ARENA_LARGE_BLOCK, ARENA_LARGE_BLOCK);
    if (!block) throw std::bad_alloc();
    madvise(block, ARENA_LARGE_BLOCK, MADV_HUGEPAGE);  // only a hint: refused, the block still serves
    memset(block, 0, ARENA_LARGE_BLOCK);
    return block;
#else
    return CheckMalloc(ARENA_LARGE_BLOCK);
#endif
}

// A new last block; the room left in the one before is given up.
static void AddBlock(RecordArena &arena) {
    arena.blocks.reserve(arena.blocks.size() + 1);
    bool small = arena.blocks.size() < size_t(ARENA_SMALL_BLOCKS);
    ArenaBlock block = {nullptr, small ? ARENA_BLOCK : ARENA_LARGE_BLOCK};
    block.start = small ? CheckMalloc(block.size) : LargeBlock();
    arena.blocks.push_back(block);
    POISON(block.start, block.size);
    arena.next = static_cast<char *>(block.start);
    arena.left = block.size;
}

void *ArenaAlloc(RecordArena &arena, size_t size) {
    size_t rounded = (size + ARENA_ALIGN - 1) & ~(ARENA_ALIGN - 1);
    if (rounded == 0) rounded = ARENA_ALIGN;  // distinct pieces stay at distinct addresses
    if (rounded > ARENA_BLOCK) throw std::bad_alloc();
    if (rounded > arena.left) AddBlock(arena);
    char *piece = arena.next;
    arena.next += rounded;
    arena.left -= rounded;
    UNPOISON(piece, size ? size : 1);
    return piece;
}

void ClearArena(RecordArena &arena) {
    for (const ArenaBlock &block : arena.blocks) {
        UNPOISON(block.start, block.size);
        CheckFree(block.start);
    }
    arena.blocks.clear();
    arena.next = nullptr;
    arena.left = 0;
}

RecordArena::~RecordArena() { ClearArena(*this); }
