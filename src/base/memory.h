// Checked memory: the zero-filling allocator every ladder record comes from. A block that
// the heap cannot supply throws std::bad_alloc, which a driver reports as "Out of memory."
#pragma once

#include <cstddef>

// A zero-filled block of size bytes (a size of 0 still gives a block).
void *CheckMalloc(size_t size);
void CheckFree(void *block);
// Hook for heap checking; does nothing.
void CheckHeap(const char *module, int line);
