// The operating-system layer.  Everything the library needs from the system
// goes through these calls; one implementation per platform is linked in.
#ifndef ZOF_PLATFORM_H
#define ZOF_PLATFORM_H

#include <stddef.h>

// Message-box button sets, icons and answers (the Win32 values).
enum {
    kPlatMbOk = 0x0,
    kPlatMbOkCancel = 0x1,
    kPlatMbYesNo = 0x4,
    kPlatMbIconError = 0x10,
    kPlatMbIconInformation = 0x40,
    kPlatMbTaskModal = 0x2000,
};
enum { kPlatIdOk = 1, kPlatIdCancel = 2, kPlatIdYes = 6, kPlatIdNo = 7 };

// Floating-point control word: rounding-control field (the runtime's values).
enum {
    kPlatRcNear = 0x000,
    kPlatRcDown = 0x100,
    kPlatRcUp = 0x200,
    kPlatRcChop = 0x300,
    kPlatMcwRc = 0x300,
};

// Per-thread slot for the error context.  platTlsAlloc returns -1 when no slot
// can be had.  Where the system gives no thread-detach notice, the platform
// frees a thread's non-null slot value with platLocalFree when the thread ends.
int platTlsAlloc();
void *platTlsGet(int slot);
void platTlsSet(int slot, void *value);
void platTlsFree(int slot);

// Zero-filled blocks of the system's local heap (thread contexts).
void *platLocalAllocZero(size_t bytes);
void platLocalFree(void *block);

// Ends the process at once after showing `text`.
[[noreturn]] void platFatalAppExit(const char *text);
// The runtime's exit().
[[noreturn]] void platExit(int code);

// The runtime heap.
void *platMalloc(size_t bytes);
void platFree(void *block);
// Hands back to the system the freed blocks that platFree keeps for reuse
// (where it keeps any).
void platReleaseKept();

// Shows a modal box and returns the answer (kPlatId...).
int platMessageBox(const char *text, const char *caption, unsigned type);

// wsprintfA-style formatting into `buffer` (at most 1024 characters, as the
// system's own formatter).  Supports %s, %d and %.Ns.
int platFormat(char *buffer, const char *format, ...);

// Sets the control-word bits selected by `mask` to `value` and returns the
// resulting word; a zero mask only reads it.
unsigned platControlFp(unsigned value, unsigned mask);
// Reads and clears the floating-point exception flags.
unsigned platClearFp();

// Instruction sets beyond the SSE2 baseline that the processor has and the
// system supports (AVX2: only when the system saves the AVX registers).
enum { kPlatCpuSsse3 = 1, kPlatCpuSse41 = 2, kPlatCpuAvx2 = 4 };
unsigned platCpuFeatures();

// The value of an environment variable copied into buffer, NUL-terminated
// (a value that does not fit reads as empty); false when it is not set.
bool platGetEnv(const char *name, char *buffer, int size);

// The library's attach handling, run by the platform's start-up code.
// Reasons as the DLL entry's: 0 process detach, 1 process attach,
// 2 thread attach, 3 thread detach.
int ownDllEntry(void *instance, unsigned reason, void *reserved);

#endif
