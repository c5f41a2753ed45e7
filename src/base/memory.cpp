// Checked memory. calloc zero-fills, so a record's unset fields always read as zero.
#include "base/memory.h"

#include <cstdlib>
#include <new>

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
