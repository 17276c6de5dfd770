// Win32: guard pages with VirtualAlloc and VirtualProtect.
#include <windows.h>

#include "support/common/guard.h"

size_t guardPageSize()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}

void *guardMap(size_t length)
{
    return VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

bool guardProtect(void *page)
{
    // VirtualProtect fails without a place to store the old protection, though it is not used
    // here.
    DWORD previous = 0;
    return VirtualProtect(page, guardPageSize(), PAGE_NOACCESS, &previous) != 0;
}

void guardUnmap(void *base, size_t)
{
    // MEM_RELEASE frees the whole reservation and demands size 0.
    VirtualFree(base, 0, MEM_RELEASE);
}
