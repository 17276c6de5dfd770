// Convolution: the kernel records and the two exports that check their
// arguments and report what the driver (zofcnv2d_engine.cpp) could not do.
#include "filters/zofcnv2d.h"

#include <stdint.h>
#include <string.h>

#include "core/ownmem.h"
#include "core/ownvalid.h"
#include "core/zoferr.h"

#if UINTPTR_MAX == 0xFFFFFFFFu
// The shape fields take four words, then comes the weight pointer; the integer record adds
// shiftRight, giving 6 x 4 = 24 bytes against 5 x 4 = 20. The sizes hold only with 4-byte
// pointers, hence the test around them.
static_assert(sizeof(ZofConvKernel) == 24, "an integer kernel record is six words on 32-bit targets");
static_assert(sizeof(ZofConvKernelFP) == 20, "a float kernel record is five words on 32-bit targets");
#endif

namespace {

const char kModule[] = "zofcnv2d";
const char kNoMemory[] = "Allocation failure";
const char kNoValues[] = "(values == 0)";
const char kBadSize[] = "(nRows<=0 || nCols<=0)";
const char kBadAnchor[] = "(anchorX<0 ||anchorY<0 ||nRows<=anchorY || nCols<=anchorX)";

// Lines of the reports.
enum {
    // These go out as the last argument of ownReportError. They are fixed numbers rather than
    // __LINE__, so moving code in this file does not change what a report says. Checks may share a
    // number, as the three argument checks of the integer constructors do.
    kLineIntChecks = 121,
    kLineIntNoMemory = 123,
    kLineCharChecks = 137,
    kLineCharNoMemory = 139,
    kLineFpValues = 153,
    kLineFpSize = 154,
    kLineFpAnchor = 155,
    kLineFpRecord = 158,
    kLineFpArray = 163,
    kLineDeleteNull = 272,
    kLineDeleteValues = 273,
    kLineDeleteFpNull = 280,
    kLineDeleteFpValues = 281,
    kLineConvChecks = 1738,
    kLineConvDepth = 1740,
    kLineConvDriver = 1748,
    kLineConvFpChecks = 1764,
    kLineConvFpDepth = 1766,
    kLineConvFpDriver = 1773,
};

// The number to report for each of the three argument checks, so that one checker can serve
// constructors that number their failures differently.
struct CheckLines {
    int values, size, anchor;
};

// The constructors' argument checks; false after the one report.
bool checkArguments(const char *name, const CheckLines &lines, int nCols, int nRows, int anchorX,
                    int anchorY, const void *values)
{
    // The checks run in a fixed order and the first failure ends them, so a call with several bad
    // arguments gets one report, about the earliest. Only the pointer can be tested: the array
    // must really hold nCols x nRows weights.
    if (!values) {
        ownReportError(ZOF_STS_BAD_ARGUMENT, name, kNoValues, kModule, lines.values);
        return false;
    }
    if (nRows <= 0 || nCols <= 0) {
        ownReportError(ZOF_STS_BAD_ARGUMENT, name, kBadSize, kModule, lines.size);
        return false;
    }
    // An anchor inside the kernel also keeps the mirrored anchor inside: with 5 columns, anchors 0
    // .. 4 become 4 .. 0.
    if (anchorX < 0 || anchorY < 0 || nRows <= anchorY || nCols <= anchorX) {
        ownReportError(ZOF_STS_BAD_ARGUMENT, name, kBadAnchor, kModule, lines.anchor);
        return false;
    }
    return true;
}

// Widened before multiplying, because a product such as 65536 x 65536 does not fit an int. The
// shape fields must already be filled in.
long long weightCount(const void *kernel)
{
    const ZofKernelShape s = ownKernelShape(kernel);
    return static_cast<long long>(s.nCols) * s.nRows;
}

// Shared by both record types, which differ here only in the type behind values. The weights are
// freed first, since their pointer has to be read from the record.
template <class Record>
void deleteKernel(Record *kernel, const char *name, int lineNull, int lineValues)
{
    if (!kernel) {
        ownReportError(ZOF_STS_BAD_ARGUMENT, name, "kernel==0", kModule, lineNull);
        return;
    }
    if (!kernel->values) {
        ownReportError(ZOF_STS_BAD_ARGUMENT, name, "kernel->values==0", kModule, lineValues);
        return;
    }
    ownAlignedFree(kernel->values);
    ownAlignedFree(kernel);
}

} // namespace

// Works for either record type, because both begin with the same four shape fields. The copy
// avoids reading the record through a pointer to an unrelated type. The pointer must not be null.
ZofKernelShape ownKernelShape(const void *kernel)
{
    ZofKernelShape s;
    memcpy(&s, kernel, sizeof s);
    return s;
}

// Returns 1 for a bad record and 0 for a usable one, the opposite sense to checkArguments. The
// anchor tested is the stored, mirrored one, which obeys the same range as the one the caller
// gave. The caller must rule out a null kernel first.
int ownCheckConvKernel(const void *kernel)
{
    const ZofKernelShape s = ownKernelShape(kernel);
    // Both records hold their weight pointer right after the four shape
    // fields.
    void *values;
    memcpy(&values, static_cast<const unsigned char *>(kernel) + sizeof s, sizeof values);
    if (s.nRows <= 0 || s.nCols <= 0 || s.anchorX < 0 || s.anchorY < 0 || s.anchorY >= s.nRows ||
        s.anchorX >= s.nCols)
        return 1;
    return values ? 0 : 1;
}

// Relies on the caller having checked the arguments, and reports nothing itself: null means that
// one of the two allocations failed. The weights are still unset on return, so one of the
// ownStoreKernelValues functions must follow before the kernel is used.
ZofConvKernel *ownNewKernel(int nCols, int nRows, int anchorX, int anchorY, int shiftRight)
{
    auto *kernel = static_cast<ZofConvKernel *>(ownAlignedAlloc(sizeof(ZofConvKernel)));
    if (!kernel)
        return nullptr;
    // Four bytes per weight, computed in 64 bits: 40000 x 40000 weights need 6.4e9 bytes, more
    // than 32 bits can hold.
    const long long bytes = static_cast<long long>(nCols) * nRows * 4;
    int *values = static_cast<int *>(ownAlignedAllocSize(bytes));
    // The record is already allocated here, so it is released before giving up.
    if (!values) {
        ownAlignedFree(kernel);
        return nullptr;
    }
    kernel->nCols = nCols;
    kernel->nRows = nRows;
    // The weights are stored turned by 180 degrees, so the anchor is turned with them and stays on
    // the same weight. With nCols 5 and anchorX 1 the stored anchor is 3, which is where the given
    // column 1 ends up.
    kernel->anchorX = nCols - 1 - anchorX;
    kernel->anchorY = nRows - 1 - anchorY;
    kernel->values = values;
    kernel->shiftRight = shiftRight;
    return kernel;
}

// Reversing the flat array reverses rows and columns at once. For 3 columns and 2 rows n is 6, so
// the given weight 1 (row 0, column 1) lands at 4 (row 1, column 1). The count comes from the
// record, so its shape must be set first.
void ownStoreKernelValues(ZofConvKernel *kernel, const int *values)
{
    const long long n = weightCount(kernel);
    for (long long i = 0; i < n; ++i)
        kernel->values[i] = values[n - 1 - i];
}

// The same reversal, with each signed byte widened to int: -1 stays -1, and the record matches one
// built from equal int weights.
void ownStoreKernelValuesChar(ZofConvKernel *kernel, const signed char *values)
{
    const long long n = weightCount(kernel);
    for (long long i = 0; i < n; ++i)
        kernel->values[i] = values[n - 1 - i];
}

// The weights are copied, so the caller keeps ownership of its array and may release it
// afterwards. The returned record is released with zofDeleteConvKernel. shiftRight is stored as
// given, without a range check.
extern "C" ZofConvKernel *ZOF_STDCALL zofCreateConvKernel(int nCols, int nRows, int anchorX,
                                                          int anchorY, const int *values,
                                                          int shiftRight)
{
    const char name[] = "zofCreateConvKernel";
    const CheckLines lines = {kLineIntChecks, kLineIntChecks, kLineIntChecks};
    if (!checkArguments(name, lines, nCols, nRows, anchorX, anchorY, values))
        return nullptr;
    ZofConvKernel *kernel = ownNewKernel(nCols, nRows, anchorX, anchorY, shiftRight);
    if (!kernel) {
        ownReportError(ZOF_STS_NO_MEMORY, name, kNoMemory, kModule, kLineIntNoMemory);
        return nullptr;
    }
    ownStoreKernelValues(kernel, values);
    return kernel;
}

extern "C" ZofConvKernel *ZOF_STDCALL zofCreateConvKernelChar(int nCols, int nRows, int anchorX,
                                                              int anchorY,
                                                              const signed char *values,
                                                              int shiftRight)
{
    const char name[] = "zofCreateConvKernelChar";
    const CheckLines lines = {kLineCharChecks, kLineCharChecks, kLineCharChecks};
    if (!checkArguments(name, lines, nCols, nRows, anchorX, anchorY, values))
        return nullptr;
    ZofConvKernel *kernel = ownNewKernel(nCols, nRows, anchorX, anchorY, shiftRight);
    if (!kernel) {
        ownReportError(ZOF_STS_NO_MEMORY, name, kNoMemory, kModule, kLineCharNoMemory);
        return nullptr;
    }
    ownStoreKernelValuesChar(kernel, values);
    return kernel;
}

// Allocates for itself instead of through ownNewKernel: the record has no shift, and a failure of
// the record and one of the weight array are reported under different lines.
extern "C" ZofConvKernelFP *ZOF_STDCALL zofCreateConvKernelFP(int nCols, int nRows, int anchorX,
                                                              int anchorY, const float *values)
{
    const char name[] = "zofCreateConvKernelFP";
    const CheckLines lines = {kLineFpValues, kLineFpSize, kLineFpAnchor};
    if (!checkArguments(name, lines, nCols, nRows, anchorX, anchorY, values))
        return nullptr;
    auto *kernel = static_cast<ZofConvKernelFP *>(ownAlignedAlloc(sizeof(ZofConvKernelFP)));
    if (!kernel) {
        ownReportError(ZOF_STS_NO_MEMORY, name, kNoMemory, kModule, kLineFpRecord);
        return nullptr;
    }
    const long long n = static_cast<long long>(nCols) * nRows;
    auto *weights = static_cast<float *>(ownAlignedAllocSize(n * 4));
    if (!weights) {
        ownAlignedFree(kernel);
        ownReportError(ZOF_STS_NO_MEMORY, name, kNoMemory, kModule, kLineFpArray);
        return nullptr;
    }
    kernel->nRows = nRows;
    kernel->anchorX = nCols - 1 - anchorX;
    kernel->anchorY = nRows - 1 - anchorY;
    kernel->nCols = nCols;
    kernel->values = weights;
    // Bit patterns, so that a negative zero or a NaN stays as given.
    for (long long i = 0; i < n; ++i)
        memcpy(weights + i, values + (n - 1 - i), sizeof *weights);
    return kernel;
}

extern "C" void ZOF_STDCALL zofDeleteConvKernel(ZofConvKernel *kernel)
{
    deleteKernel(kernel, "zofDeleteConvKernel", kLineDeleteNull,
                                     kLineDeleteValues);
}

extern "C" void ZOF_STDCALL zofDeleteConvKernelFP(ZofConvKernelFP *kernel)
{
    deleteKernel(kernel, "zofDeleteConvKernelFP", kLineDeleteFpNull,
                                         kLineDeleteFpValues);
}

namespace {

// What differs between the two convolution exports: the name and lines used in reports, and
// whether the weights are float.
struct FrontEnd {
    const char *name;
    int isFP;
    int lineChecks;
    int lineDepth;
    int lineDriver;
};

const FrontEnd kInteger = {"zofConvolve2D", 0, kLineConvChecks, kLineConvDepth, kLineConvDriver};
const FrontEnd kFloat = {"zofConvolve2DFP", 1, kLineConvFpChecks, kLineConvFpDepth,
                         kLineConvFpDriver};

// An image without a ROI passes. Only the starting corner is tested: on an image 100 wide, offsetX
// 99 is accepted and 100 refused. The ROI's extent is not looked at here.
bool badRoiOffsets(const ZofImage *image)
{
    const ZofROI *roi = image->roi;
    return roi && (roi->offsetX < 0 || roi->offsetY < 0 || roi->offsetX >= image->width ||
                   roi->offsetY >= image->height);
}

// Nothing is returned, so a caller learns of a failure only through the error report. Each refusal
// before the driver call leaves with one report and without starting the convolution.
void convolve(const FrontEnd &f, ZofImage *srcImage, ZofImage *dstImage, void **kernels,
              int nKernels, int combineMethod)
{
    auto report = [&](int status, const char *message, int line) {
        ownReportError(status, f.name, message, kModule, line);
    };
    // This comes first because the later checks read fields of both images. The status reported is
    // the one ownGetErrStatus gives, not a fixed code. A bad source ends the test before the
    // destination is looked at.
    if (ownCheckImage(srcImage) != 0 || ownCheckImage(dstImage) != 0) {
        report(ownGetErrStatus(), "Incorrect Image", f.lineChecks);
        return;
    }
    if (badRoiOffsets(srcImage) || badRoiOffsets(dstImage)) {
        report(ZOF_STS_ROI_OFFSET, "Bad ROI offsets", f.lineChecks);
        return;
    }
    if (!kernels) {
        report(ZOF_STS_BAD_ARGUMENT, "kernel==0", f.lineChecks);
        return;
    }
    if (nKernels <= 0 || nKernels > 10) {
        report(ZOF_STS_BAD_ARGUMENT, "(nKernels<=0 || nKernels>10)", f.lineChecks);
        return;
    }
    // With a single kernel there is nothing to combine, so whatever method is passed is accepted.
    if (nKernels > 1 && (combineMethod < ZOF_COMBINE_SUM || combineMethod > ZOF_COMBINE_MIN)) {
        report(ZOF_STS_BAD_ARGUMENT, "Inadmissible method", f.lineChecks);
        return;
    }
    for (int i = 0; i < nKernels; ++i) {
        // Tested before ownCheckConvKernel, which copies straight from the pointer.
        if (!kernels[i]) {
            report(ZOF_STS_BAD_ARGUMENT, "kernel[i]==0", f.lineChecks);
            return;
        }
        // This covers the shape and the weight pointer only. A record does not say whether its
        // weights are int or float, so the caller must pass the kind that matches the export.
        if (ownCheckConvKernel(kernels[i])) {
            report(ZOF_STS_BAD_ARGUMENT, "Bad kernel structure", f.lineChecks);
            return;
        }
    }
    if (srcImage->depth != dstImage->depth || srcImage->dataOrder != dstImage->dataOrder) {
        report(ZOF_STS_BAD_ARGUMENT, "Uncompatible images", f.lineChecks);
        return;
    }
    // The depths are equal by now, so both flags agree. The integer export then refuses 32F images
    // and the float export refuses everything else.
    const bool srcFloat = srcImage->depth == ZOF_DEPTH_32F, dstFloat = dstImage->depth == ZOF_DEPTH_32F;
    if (!f.isFP && (srcFloat || dstFloat)) {
        report(ZOF_STS_BAD_ARGUMENT, "32F images can be processed only with FP kernel", f.lineDepth);
        return;
    }
    if (f.isFP && (!srcFloat || !dstFloat)) {
        report(ZOF_STS_BAD_ARGUMENT, "FP kernel can be used only for 32F images", f.lineDepth);
        return;
    }
    // isFP tells the driver how to read the untyped kernels. Each failure code listed becomes one
    // report under the driver's line; any other result returns silently.
    switch (ownConvolve2D(srcImage, dstImage, kernels, nKernels, f.isFP, combineMethod)) {
    case ZOF_CONV_NO_CHANNEL:
        report(ZOF_STS_BAD_ARGUMENT, "No channel to operate", f.lineDriver);
        break;
    case ZOF_CONV_INCOMPATIBLE:
        report(ZOF_STS_BAD_ARGUMENT, "Uncompatible images", f.lineDriver);
        break;
    case ZOF_CONV_NO_MEMORY:
        report(ZOF_STS_NO_MEMORY, kNoMemory, f.lineDriver);
        break;
    case ZOF_CONV_TILE_NOT_DELIVERED:
        report(ZOF_STS_FAILURE, "Error get tile to write", f.lineDriver);
        break;
    case ZOF_CONV_COI_MISMATCH:
        report(ZOF_STS_BAD_ARGUMENT, "One of the COI is not defined", f.lineDriver);
        break;
    default:
        break;
    }
}

} // namespace

extern "C" void ZOF_STDCALL zofConvolve2D(ZofImage *srcImage, ZofImage *dstImage,
                                          ZofConvKernel **kernel, int nKernels, int combineMethod)
{
    convolve(kInteger, srcImage, dstImage, reinterpret_cast<void **>(kernel), nKernels,
             combineMethod);
}

extern "C" void ZOF_STDCALL zofConvolve2DFP(ZofImage *srcImage, ZofImage *dstImage,
                                            ZofConvKernelFP **kernel, int nKernels,
                                            int combineMethod)
{
    convolve(kFloat, srcImage, dstImage, reinterpret_cast<void **>(kernel), nKernels,
             combineMethod);
}
