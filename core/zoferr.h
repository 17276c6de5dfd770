// Per-thread error state, the reporter and the status texts.
#ifndef ZOF_CORE_ZOFERR_H
#define ZOF_CORE_ZOFERR_H

#include "TovakZofHU.h"

// Keeps one thread's last status, its mode and its handler. ownReportError stores an ordinary
// status here before calling errHandler but passes back-trace and auto-trace codes on unstored, so
// ownGetErrStatus still gives the original failure after callers further up have added their
// entries.
struct ZofThreadContext {
    int errStatus;
    int errMode;
    ZofErrorHandler errHandler;
};

struct ZofLibVersion {
    int major;
    int minor;
    int build;
    const char *libraryName;
    const char *versionText;
    const char *versionDetail;
    const char *buildDateText;
    const char *extraText;
};

ZofThreadContext *ownInitThreadContext(ZofThreadContext *context);
ZofThreadContext *ownGetThreadContext();
int ownGetErrStatus();
int ownGetErrMode();
int ownReportError(int status, const char *funcName, const char *context,
                   const char *file, int line);
int ZOF_STDCALL ownDefaultReport(int status, const char *funcName,
                                 const char *context, const char *file,
                                 int line);

const char *ownStatusText(int status);
const ZofLibVersion *ownGetLibVersion();

#endif
