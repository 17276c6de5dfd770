// Status texts, the version record and the message-box error handler.
#include <string.h>

#include "platform/platform.h"
#include "zoferr.h"

namespace {

// Stands in for codes outside the tables and for their null slots, so ownStatusText never returns
// null and its result can go straight to strlen.
const char kUnknownText[] = "Unknown error or status code";

// Codes -10 .. -25 (but -22, -23) share their text with the mask code 100 below; the plain text
// is the mask text without its leading "Mask. ".
const char kMaskPrefixLength = 6;
// Indexed by -status - 109, so the order is fixed and a code without a text keeps a null slot.
// Every text must begin with the six characters "Mask. ", because the plain codes are served by
// skipping exactly that many.
const char *const kMaskTexts[] = {
    /* -109 */ nullptr,
    /* -110 */ "Mask. Incorrect image size",
    /* -111 */ "Mask. Incorrect offset of ROI of the image",
    /* -112 */ "Mask. Image must be tiled or must have nonzero data pointer",
    /* -113 */ "Mask. Incorrect widthStep of the image",
    /* -114 */ "Mask. Incorrect Color model or channel sequence of the image",
    /* -115 */ "Mask. Incorrect number of channels in the image",
    /* -116 */ "Mask. Number of channels for 1U depth image must be one",
    /* -117 */ "Mask. Incorrect depth value in the image header",
    /* -118 */ "Mask. Incorrect alpha channel number in the image header",
    /* -119 */ "Mask. Incorrect data order value in the image header",
    /* -120 */ "Mask. Incorrect data origin value in the image header",
    /* -121 */ "Mask. Incorrect data alignment value in the image header",
    /* -122 */ nullptr,
    /* -123 */ nullptr,
    /* -124 */ "Mask. Incorrect COI of the image",
    /* -125 */ "Mask. Incorrect size of ROI in the image header",
};

// Indexed by -status, for 0 down to -9.
const char *const kPlainTexts[] = {
    /*  0 */ "No Error",
    /* -1 */ "Backtrace",
    /* -2 */ nullptr,
    /* -3 */ "Internal error (bad state)",
    /* -4 */ "Insufficient memory",
    /* -5 */ "Bad argument",
    /* -6 */ "Unsupported function",
    /* -7 */ "Iteration convergence failed",
    /* -8 */ "Autotrace call",
    /* -9 */ "Null pointer to an image header",
};

// Indexed by -status - 22. The slots for -24 and -25 are never read, since ownStatusText handles
// those codes in an earlier branch; they only keep -26 and below in place.
const char *const kOtherTexts[] = {
    /* -22 */ "Null pointer to callback function",
    /* -23 */ "Incorrect size of the tile",
    /* -24 */ nullptr, // shared with -124
    /* -25 */ nullptr, // shared with -125
    /* -26 */ "Mask image is taled",
    /* -27 */ "Null pointer",
    /* -28 */ "Incorrect vector length",
    /* -29 */ "Incorrect filter structure content",
    /* -30 */ "Incorrect transform kernel content",
    /* -31 */ "Incorrect filter ofset value",
};

const ZofLibVersion kVersion = {
    2, 5, 2,
    "TovakZofHU.lib",
    "2.5 Release",
    "[2.5.2.82, 09/05/2000]",
    "Sep  7 2000",
    "TovakZofHU image processing library",
};

// The two questions have opposite senses: here Yes ends the process, while under the parent suffix
// Cancel does. Wording and button tests must change together.
const char kSuffixLeaf[] = "\n\nErrMode=ZOF_ErrorModeLeaf\n\nTerminate the application?";
const char kSuffixParent[] = "\n\nErrMode=ZOF_ErrorModeParent\n\nContinue?";
const char kFormatCalled[] = "Called from %s(): [file %s, line %d]\n%s\n\n%s\n(status: %d)%s";
const char kFormatIn[] = "In function %s(): [file %s, line %d]\n%s\n\n%s\n(status: %d)%s";
// Room for the fixed words, the two numbers and the longest suffix.
const size_t kFixedTextRoom = 200;

// Takes ownership of text and does not return, so the caller's own platFree is not reached a
// second time.
[[noreturn]] void terminateFromBox(char *text)
{
    platMessageBox("ZOF Library: terminating the application", "Win32: Application exit",
                   kPlatMbTaskModal | kPlatMbIconInformation);
    platFree(text);
    platExit(1);
}

} // namespace

const char *ownStatusText(int status)
{
    const char *text = nullptr;
    if (status <= 0 && status >= -9) {
        text = kPlainTexts[-status];
    } else if (status <= -10 && status >= -25 && status != -22 && status != -23) {
        // For -10 the index is 10 + 100 - 109 = 1, the -110 entry, and skipping the prefix leaves
        // "Incorrect image size".
        text = kMaskTexts[-status + 100 - 109];
        // Advancing a null entry would give a non-null pointer that slips past the fallback test
        // below.
        if (text)
            text += kMaskPrefixLength;
    } else if (status <= -22 && status >= -31) {
        text = kOtherTexts[-status - 22];
    } else if (status <= -109 && status >= -125) {
        text = kMaskTexts[-status - 109];
    }
    return text ? text : kUnknownText;
}

// The record has static storage, so callers must not free it.
const ZofLibVersion *ownGetLibVersion() { return &kVersion; }

extern "C" int ZOF_STDCALL zofGuiBoxReport(int status, const char *funcName,
                                           const char *context, const char *file,
                                           int line)
{
    const char *statusText = ownStatusText(status);
    const int mode = ownGetErrMode();
    if (mode == ZOF_ErrorModeQuiet)
        return status;

    // Null strings are replaced before strlen and the %s conversions see them.
    if (!funcName)
        funcName = "<unknown>";
    if (!context)
        context = "";
    if (!file)
        file = "";
    if (line < 0)
        line = 0;

    // platFormat gets no buffer size, so this sum is the only bound. The longer format has 44
    // fixed characters, the numbers take at most 21 and the leaf suffix 55: about 120 of the 200
    // with the terminator. Recheck this when lengthening a format or suffix.
    const size_t size = strlen(funcName) + strlen(file) + strlen(context) +
                        strlen(statusText) + kFixedTextRoom;
    char *text = static_cast<char *>(platMalloc(size));
    if (!text)
        return status; // nothing can be shown without the text

    // Any other mode gets an empty suffix and, further down, no box: the text is built, freed and
    // the status returned.
    const char *suffix = mode == ZOF_ErrorModeLeaf     ? kSuffixLeaf
                         : mode == ZOF_ErrorModeParent ? kSuffixParent
                                                       : "";
    const bool backtrace = status == ZOF_STS_BACKTRACE || status == ZOF_STS_AUTOTRACE;
    platFormat(text, backtrace ? kFormatCalled : kFormatIn, funcName, file, line, context,
               statusText, status, suffix);

    // Also unbounded: the longest string in kVersion has 35 characters, which with "ZOF " still
    // fits.
    char caption[64];
    platFormat(caption, "ZOF %s", ownGetLibVersion()->versionText);

    if (mode == ZOF_ErrorModeParent) {
        if (platMessageBox(text, caption, kPlatMbTaskModal | kPlatMbIconError | kPlatMbOkCancel) ==
            kPlatIdCancel)
            terminateFromBox(text);
    } else if (mode == ZOF_ErrorModeLeaf) {
        if (platMessageBox(text, caption, kPlatMbTaskModal | kPlatMbIconError | kPlatMbYesNo) ==
            kPlatIdYes)
            terminateFromBox(text);
    }
    // Reached whenever the process goes on; the status is handed back unchanged whatever button
    // was pressed.
    platFree(text);
    return status;
}
