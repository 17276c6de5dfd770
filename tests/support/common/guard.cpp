/*
 * Maps whole pages plus one guard page and sets the requested bytes flush against it, so with the
 * guard after them `data_` is generally not page-aligned.
 */
#include "support/common/guard.h"

#include <stdexcept>

GuardedBuffer::GuardedBuffer(size_t bytes, GuardSide side) : size_(bytes)
{
    const size_t page = guardPageSize();
    // With 4096-byte pages, 5000 bytes give 8192 usable, and After starts the data at offset 3192.
    const size_t usable = (bytes + page - 1) / page * page;
    mapped_ = usable + page;
    base_ = guardMap(mapped_);
    if (!base_)
        throw std::runtime_error("no memory for a guarded buffer");
    unsigned char *base = static_cast<unsigned char *>(base_);
    if (side == GuardSide::After) {
        if (!guardProtect(base + usable))
            throw std::runtime_error("no guard page");
        data_ = base + usable - bytes;
    } else {
        if (!guardProtect(base))
            throw std::runtime_error("no guard page");
        data_ = base + page;
    }
}

GuardedBuffer::~GuardedBuffer()
{
    guardUnmap(base_, mapped_);
}
