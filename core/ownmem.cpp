// Aligned blocks: the heap block's own address is kept just before the
// aligned address; nothing else is recorded.
#include "ownmem.h"

#include <stdint.h>

#include "TovakZofHU.h"
#include "ownseam.h"
#include "platform/platform.h"

namespace {

const uintptr_t kAlign = 32;
// Bytes added to a request: room for the stored address before the block and
// for the alignment; with 4-byte pointers this is the 36 of the block layout.
const long long kSlack = static_cast<long long>(kAlign + sizeof(void *));
// Keep requests within what a 32-bit signed size can describe.
const long long kMaxRequest = 0x7FFFFFFFLL - kSlack;

} // namespace

void *ownAlignedAllocSize(long long bytes)
{
    if (bytes <= 0 || bytes > kMaxRequest)
        return nullptr;
    if (static_cast<unsigned long long>(bytes + kSlack) > SIZE_MAX)
        return nullptr;
    if (!ownSeamAllow())
        return nullptr;
    char *raw = static_cast<char *>(platMalloc(static_cast<size_t>(bytes + kSlack)));
    if (!raw)
        return nullptr;
    // The lowest multiple of 32 that leaves room for the address before it.
    uintptr_t result = (reinterpret_cast<uintptr_t>(raw) + kAlign + sizeof(void *) - 1) & ~(kAlign - 1);
    reinterpret_cast<void **>(result)[-1] = raw;
    ownSeamCount(+1);
    return reinterpret_cast<void *>(result);
}

void *ownAlignedAlloc(int bytes) { return ownAlignedAllocSize(bytes); }

void *ownAlignedAllocInts(int count)
{
    return ownAlignedAllocSize(static_cast<long long>(count) * 4);
}

void ownAlignedFree(void *block)
{
    if (block) {
        ownSeamCount(-1);
        platFree(static_cast<void **>(block)[-1]);
    }
}

extern "C" void ZOF_STDCALL zofDeleteROI(ZofROI *roi) { ownAlignedFree(roi); }
