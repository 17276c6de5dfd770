// POSIX: thread-specific storage, the C heap, and a message box on standard
// error that tests can answer.
#include <errno.h>
#include <fenv.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform.h"
#include "posix_hooks.h"

namespace {

// Slots are pthread keys; the slot number is an index into this small table
// so that the interface keeps the system's int-sized slot.
const int kMaxSlots = 8;
pthread_key_t g_keys[kMaxSlots];
bool g_used[kMaxSlots];

void freeSlotValue(void *value) { platLocalFree(value); }

PlatBoxResponder g_responder = nullptr;

} // namespace

void platSetBoxResponder(PlatBoxResponder responder) { g_responder = responder; }

int platTlsAlloc()
{
    for (int i = 0; i < kMaxSlots; ++i) {
        if (!g_used[i]) {
            // No thread-detach notice here: the key's destructor frees the
            // context when its thread ends.
            if (pthread_key_create(&g_keys[i], freeSlotValue) != 0)
                return -1;
            g_used[i] = true;
            return i;
        }
    }
    return -1;
}

void *platTlsGet(int slot)
{
    if (slot < 0 || slot >= kMaxSlots || !g_used[slot])
        return nullptr;
    return pthread_getspecific(g_keys[slot]);
}

void platTlsSet(int slot, void *value)
{
    if (slot >= 0 && slot < kMaxSlots && g_used[slot])
        pthread_setspecific(g_keys[slot], value);
}

void platTlsFree(int slot)
{
    if (slot >= 0 && slot < kMaxSlots && g_used[slot]) {
        pthread_key_delete(g_keys[slot]);
        g_used[slot] = false;
    }
}

void *platLocalAllocZero(size_t bytes) { return calloc(1, bytes); }

void platLocalFree(void *block) { free(block); }

void platFatalAppExit(const char *text)
{
    fprintf(stderr, "FatalAppExit: %s\n", text);
    fflush(stderr);
    _exit(1);
}

void platExit(int code) { exit(code); }

void *platMalloc(size_t bytes) { return malloc(bytes); }

bool platGetEnv(const char *name, char *buffer, int size)
{
    const char *value = getenv(name);
    if (!value || size <= 0)
        return false;
    if (strlen(value) >= static_cast<size_t>(size))
        buffer[0] = '\0';
    else
        strcpy(buffer, value);
    return true;
}

void platFree(void *block) { free(block); }

// The C heap here keeps large freed blocks by itself.
void platReleaseKept() {}

int platMessageBox(const char *text, const char *caption, unsigned type)
{
    fprintf(stderr, "---- %s ----\n%s\n", caption, text);
    const unsigned buttons = type & 0xF;
    const char *choices = buttons == kPlatMbYesNo      ? "[y]es/[n]o"
                          : buttons == kPlatMbOkCancel ? "[o]k/[c]ancel"
                                                       : "[o]k";
    fprintf(stderr, "%s? ", choices);
    fflush(stderr);

    if (g_responder) {
        int answer = g_responder(text, caption, type);
        fprintf(stderr, "%d\n", answer);
        return answer;
    }

    // Answer from standard input; end of input takes the default (first)
    // button, as pressing Enter on a real box would.
    char line[32];
    const char *got = fgets(line, sizeof line, stdin);
    const char c = got ? line[0] : '\0';
    if (buttons == kPlatMbYesNo)
        return (c == 'n' || c == 'N') ? kPlatIdNo : kPlatIdYes;
    if (buttons == kPlatMbOkCancel)
        return (c == 'c' || c == 'C') ? kPlatIdCancel : kPlatIdOk;
    return kPlatIdOk;
}

int platFormat(char *buffer, const char *format, ...)
{
    // The system formatter writes at most 1024 characters, the NUL included.
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, 1024, format, args);
    va_end(args);
    return n < 0 ? 0 : (n > 1023 ? 1023 : n);
}

unsigned platControlFp(unsigned value, unsigned mask)
{
    if (mask & kPlatMcwRc) {
        int round = FE_TONEAREST;
        switch (value & kPlatMcwRc) {
        case kPlatRcDown: round = FE_DOWNWARD; break;
        case kPlatRcUp: round = FE_UPWARD; break;
        case kPlatRcChop: round = FE_TOWARDZERO; break;
        default: break;
        }
        fesetround(round);
    }
    switch (fegetround()) {
    case FE_DOWNWARD: return kPlatRcDown;
    case FE_UPWARD: return kPlatRcUp;
    case FE_TOWARDZERO: return kPlatRcChop;
    default: return kPlatRcNear;
    }
}

unsigned platClearFp()
{
    unsigned flags = static_cast<unsigned>(fetestexcept(FE_ALL_EXCEPT));
    feclearexcept(FE_ALL_EXCEPT);
    return flags;
}
