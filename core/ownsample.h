// Samples in host rows.  A row is a byte address (base + y * widthStep) and a
// host's widthStep need not be a multiple of the sample size, so a sample is
// never read or written through a typed pointer into a row: these helpers
// copy its bytes, which compilers turn into one plain move on x86.
#ifndef ZOF_CORE_OWNSAMPLE_H
#define ZOF_CORE_OWNSAMPLE_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

// Sample i of type T starting at byte address p.
template <class T>
inline T ownLoad(const void *p, ptrdiff_t i = 0)
{
    T v;
    memcpy(&v, static_cast<const unsigned char *>(p) + i * static_cast<ptrdiff_t>(sizeof(T)), sizeof v);
    return v;
}

template <class T>
inline void ownStore(void *p, ptrdiff_t i, T v)
{
    memcpy(static_cast<unsigned char *>(p) + i * static_cast<ptrdiff_t>(sizeof(T)), &v, sizeof v);
}

template <class T>
inline void ownStore(void *p, T v)
{
    memcpy(p, &v, sizeof v);
}

// Row y of a block whose rows are `step` bytes apart (64-bit offset).
inline unsigned char *ownRowPtr(void *base, long long y, long long step)
{
    return static_cast<unsigned char *>(base) + static_cast<ptrdiff_t>(y * step);
}

inline const unsigned char *ownRowPtr(const void *base, long long y, long long step)
{
    return static_cast<const unsigned char *>(base) + static_cast<ptrdiff_t>(y * step);
}

#endif
