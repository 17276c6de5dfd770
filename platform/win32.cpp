// Win32: the kernel, user-interface and runtime calls the library is built on.
#include <windows.h>

#include <float.h>
#include <stdarg.h>
#include <stdlib.h>
#include <xmmintrin.h>

#include "platform.h"

int platTlsAlloc()
{
    DWORD slot = TlsAlloc();
    return slot == TLS_OUT_OF_INDEXES ? -1 : static_cast<int>(slot);
}

void *platTlsGet(int slot) { return TlsGetValue(static_cast<DWORD>(slot)); }

void platTlsSet(int slot, void *value) { TlsSetValue(static_cast<DWORD>(slot), value); }

void platTlsFree(int slot) { TlsFree(static_cast<DWORD>(slot)); }

void *platLocalAllocZero(size_t bytes) { return LocalAlloc(LMEM_ZEROINIT, bytes); }

void platLocalFree(void *block) { LocalFree(block); }

void platFatalAppExit(const char *text)
{
    FatalAppExitA(0, text);
    ExitProcess(1); // FatalAppExitA does not return; keep the promise regardless
}

void platExit(int code) { exit(code); }

bool platGetEnv(const char *name, char *buffer, int size)
{
    if (size <= 0)
        return false;
    const DWORD n = GetEnvironmentVariableA(name, buffer, static_cast<DWORD>(size));
    if (n == 0)
        return false;
    if (n >= static_cast<DWORD>(size))
        buffer[0] = '\0';
    return true;
}

// Large blocks.  This system's heap hands every freed block of more than
// about half a megabyte straight back to the system, so an operation that
// takes a large temporary block on each call would pay for freshly zeroed
// pages on each call, where the C heap of other systems keeps such blocks for
// the next request.  The few most recently freed large blocks are kept here
// for requests they fit, within a bound, and handed back when a request
// cannot be had otherwise and when the library is detached.
namespace {

const size_t kKeepSmallest = 1u << 20;
const size_t kKeepTotal = 64u << 20;
const int kKeepSlots = 4;

struct KeptBlock {
    void *block;
    size_t bytes;
};

SRWLOCK g_keptLock = SRWLOCK_INIT;
KeptBlock g_kept[kKeepSlots]; // oldest first, g_keptCount of them
int g_keptCount = 0;
size_t g_keptBytes = 0;

KeptBlock takeKept(int i)
{
    const KeptBlock k = g_kept[i];
    for (int j = i + 1; j < g_keptCount; ++j)
        g_kept[j - 1] = g_kept[j];
    --g_keptCount;
    g_keptBytes -= k.bytes;
    return k;
}

// The smallest kept block that holds `bytes` and is at most twice as large.
void *reuseKept(size_t bytes)
{
    AcquireSRWLockExclusive(&g_keptLock);
    int best = -1;
    for (int i = 0; i < g_keptCount; ++i)
        if (g_kept[i].bytes >= bytes && g_kept[i].bytes / 2 <= bytes &&
            (best < 0 || g_kept[i].bytes < g_kept[best].bytes))
            best = i;
    void *block = best >= 0 ? takeKept(best).block : nullptr;
    ReleaseSRWLockExclusive(&g_keptLock);
    return block;
}

// Keeps a freed block, the oldest kept ones making room; false when it is
// not kept.
bool keep(void *block, size_t bytes)
{
    if (bytes < kKeepSmallest || bytes > kKeepTotal)
        return false;
    void *gone[kKeepSlots];
    int nGone = 0;
    AcquireSRWLockExclusive(&g_keptLock);
    while (g_keptCount == kKeepSlots || g_keptBytes + bytes > kKeepTotal)
        gone[nGone++] = takeKept(0).block;
    g_kept[g_keptCount++] = KeptBlock{block, bytes};
    g_keptBytes += bytes;
    ReleaseSRWLockExclusive(&g_keptLock);
    for (int i = 0; i < nGone; ++i)
        free(gone[i]);
    return true;
}

} // namespace

void platReleaseKept()
{
    for (;;) {
        AcquireSRWLockExclusive(&g_keptLock);
        void *block = g_keptCount ? takeKept(0).block : nullptr;
        ReleaseSRWLockExclusive(&g_keptLock);
        if (!block)
            return;
        free(block);
    }
}

void *platMalloc(size_t bytes)
{
    if (bytes >= kKeepSmallest)
        if (void *block = reuseKept(bytes))
            return block;
    void *block = malloc(bytes);
    if (!block && bytes >= kKeepSmallest) {
        platReleaseKept();
        block = malloc(bytes);
    }
    return block;
}

void platFree(void *block)
{
    if (block && !keep(block, _msize(block)))
        free(block);
}

int platMessageBox(const char *text, const char *caption, unsigned type)
{
    return MessageBoxA(nullptr, text, caption, type);
}

int platFormat(char *buffer, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = wvsprintfA(buffer, format, args);
    va_end(args);
    return n;
}

unsigned platControlFp(unsigned value, unsigned mask)
{
    unsigned word = _controlfp(value, mask);
    // The library computes in SSE registers: keep their rounding in step with
    // the control word's rounding field.
    if (mask & kPlatMcwRc) {
        unsigned csr = _mm_getcsr() & ~0x6000u;
        switch (word & kPlatMcwRc) {
        case kPlatRcDown: csr |= 0x2000u; break;
        case kPlatRcUp: csr |= 0x4000u; break;
        case kPlatRcChop: csr |= 0x6000u; break;
        default: break;
        }
        _mm_setcsr(csr);
    }
    return word;
}

unsigned platClearFp() { return _clearfp(); }
