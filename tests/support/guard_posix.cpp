// POSIX: guard pages with mmap and mprotect.
#include <sys/mman.h>
#include <unistd.h>

#include "support/common/guard.h"

size_t guardPageSize()
{
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

void *guardMap(size_t length)
{
    void *p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap signals failure with MAP_FAILED, which is not null, so it is turned into null here.
    return p == MAP_FAILED ? nullptr : p;
}

bool guardProtect(void *page)
{
    // mprotect requires page to lie on a page boundary.
    return mprotect(page, guardPageSize(), PROT_NONE) == 0;
}

void guardUnmap(void *base, size_t length)
{
    munmap(base, length);
}
