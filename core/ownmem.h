// 32-byte aligned blocks for headers, ROIs and every temporary buffer.
#ifndef ZOF_CORE_OWNMEM_H
#define ZOF_CORE_OWNMEM_H

#include <stddef.h>

// Null for a size of 0 or less, one that cannot be had, or an exhausted heap.
void *ownAlignedAlloc(int bytes);
void *ownAlignedAllocInts(int count);
// The same for sizes computed in 64 bits (null when out of range).
void *ownAlignedAllocSize(long long bytes);
// Ignores null; the same operation as zofDeleteROI.
void ownAlignedFree(void *block);

#endif
