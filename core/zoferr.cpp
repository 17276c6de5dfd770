// Per-thread error state: the context slot, the reporter and the default
// handler.  The slot index is the library's only process-wide variable and is
// written once, at process attach.
#include "zoferr.h"

#include "owncpu.h"

#include "platform/platform.h"

namespace {

int g_tlsSlot = -1;

enum { kProcessDetach = 0, kProcessAttach = 1, kThreadAttach = 2, kThreadDetach = 3 };

const char kNoContextText[] = "Problem to allocate memory for TLS ZOF context.";

int attachThread()
{
    auto *context = static_cast<ZofThreadContext *>(platLocalAllocZero(sizeof(ZofThreadContext)));
    if (!context)
        return 0;
    platTlsSet(g_tlsSlot, ownInitThreadContext(context));
    return 1;
}

void detachThread()
{
    void *context = platTlsGet(g_tlsSlot);
    if (context) {
        platLocalFree(context);
        platTlsSet(g_tlsSlot, nullptr);
    }
}

} // namespace

ZofThreadContext *ownInitThreadContext(ZofThreadContext *context)
{
    if (context) {
        context->errStatus = ZOF_STS_OK;
        context->errMode = ZOF_ErrorModeLeaf;
        context->errHandler = ownDefaultReport;
    }
    return context;
}

ZofThreadContext *ownGetThreadContext()
{
    auto *context = static_cast<ZofThreadContext *>(platTlsGet(g_tlsSlot));
    if (context)
        return context;
    // Threads that existed before the library was loaded, or whose attach
    // allocation failed, get their context on first use.
    context = static_cast<ZofThreadContext *>(platLocalAllocZero(sizeof(ZofThreadContext)));
    if (!context)
        platFatalAppExit(kNoContextText);
    ownInitThreadContext(context);
    platTlsSet(g_tlsSlot, context);
    return context;
}

int ownGetErrStatus() { return ownGetThreadContext()->errStatus; }

int ownGetErrMode() { return ownGetThreadContext()->errMode; }

extern "C" void ZOF_STDCALL zofSetErrStatus(int status)
{
    ownGetThreadContext()->errStatus = status;
}

extern "C" void ZOF_STDCALL zofSetErrMode(int mode)
{
    ownGetThreadContext()->errMode = mode;
}

extern "C" ZofErrorHandler ZOF_STDCALL zofRedirectError(ZofErrorHandler handler)
{
    ZofThreadContext *context = ownGetThreadContext();
    ZofErrorHandler previous = context->errHandler;
    context->errHandler = handler ? handler : ownDefaultReport;
    return previous;
}

int ownReportError(int status, const char *funcName, const char *context,
                   const char *file, int line)
{
    // Back-trace entries are passed on without touching the stored status.
    if (status != ZOF_STS_BACKTRACE && status != ZOF_STS_AUTOTRACE) {
        zofSetErrStatus(status);
        if (status == ZOF_STS_OK)
            return 0;
    }
    return ownGetThreadContext()->errHandler(status, funcName, context, file, line);
}

int ZOF_STDCALL ownDefaultReport(int status, const char *, const char *,
                                 const char *, int)
{
    if (ownGetErrMode() == ZOF_ErrorModeLeaf)
        platExit(1);
    return status;
}

int ownDllEntry(void *, unsigned reason, void *)
{
    switch (reason) {
    case kProcessAttach:
        g_tlsSlot = platTlsAlloc();
        if (g_tlsSlot == -1)
            return 0;
        // The kernels' level is decided here, once, from the processor and
        // the environment the process loads the library in.
        ownCpuLevel();
        return attachThread();
    case kThreadAttach:
        return attachThread();
    case kThreadDetach:
        if (g_tlsSlot != -1)
            detachThread();
        return 1;
    case kProcessDetach:
        if (g_tlsSlot != -1) {
            detachThread();
            platTlsFree(g_tlsSlot);
        }
        platReleaseKept();
        return 1;
    default:
        return 1;
    }
}
