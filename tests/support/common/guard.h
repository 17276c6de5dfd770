// Buffers that touch an inaccessible page, so that a read or write one byte
// past their end (or before their start) faults at once.
#ifndef ZOF_TESTS_GUARD_H
#define ZOF_TESTS_GUARD_H

#include <stddef.h>

enum class GuardSide { After, Before };

class GuardedBuffer {
public:
    // `bytes` (> 0) usable bytes, the guard page right after the last one or
    // right before the first one.  Contents start as zeros.
    explicit GuardedBuffer(size_t bytes, GuardSide side = GuardSide::After);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer &) = delete;
    GuardedBuffer &operator=(const GuardedBuffer &) = delete;

    unsigned char *data() const { return data_; }
    size_t size() const { return size_; }

private:
    void *base_;
    size_t mapped_;
    unsigned char *data_;
    size_t size_;
};

// The platform part (support/guard_posix.cpp, support/guard_win32.cpp).
size_t guardPageSize();
// `length` bytes (a multiple of the page size) of zeroed, readable and
// writable memory; null on failure.
void *guardMap(size_t length);
// Makes one page at `page` inaccessible.
bool guardProtect(void *page);
void guardUnmap(void *base, size_t length);

#endif
