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

void *platMalloc(size_t bytes) { return malloc(bytes); }

void platFree(void *block) { free(block); }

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
