// zofFixedFilter: checks its images, builds the descriptor of the filter type
// and runs the filter engine's fixed-filter kind.
#include "filters/zofnlf.h"

#include "core/ownvalid.h"
#include "core/zoferr.h"
#include "platform/platform.h"

namespace {

const char kName[] = "zofFixedFilter";
const char kModule[] = "zofnlf";

// Lines of the reports.
enum {
    kLineSrcImage = 6930,
    kLineDstImage = 6931,
    kLineSameImage = 6932,
    kLineDepth = 6933,
    kLineChannels = 6935,
    kLineAlpha = 6937,
    kLineDataOrder = 6942,
    kLineChannelCount = 6973,
    kLineFilterType = 7043,
    kLineAllocation = 7050,
    kLineTileWrite = 7055,
};

void report(int status, const char *message, int line)
{
    ownReportError(status, kName, message, kModule, line);
}

// The floating-point control word: a zero mask only reads it, 0xfffff
// writes every field back.
const unsigned kFpuAllFields = 0xfffff;
unsigned ownFpuControl(unsigned value, unsigned mask) { return platControlFp(value, mask); }
void ownFpuClearStatus() { platClearFp(); }

// Channels an image gives the filter: its channel of interest alone, else
// every channel but the alpha channel.
int channelCount(const ZofImage *image)
{
    if (image->roi && image->roi->coi != 0)
        return 1;
    return image->nChannels - (image->alphaChannel > 0 ? 1 : 0);
}

} // namespace

// Validates in a fixed order and stops at the first mismatch, so the later checks can rely on both
// images having passed ownCheckImage.
extern "C" int ZOF_STDCALL zofFixedFilter(ZofImage *srcImage, ZofImage *dstImage, int filterType)
{
    if (ownCheckImage(srcImage) != 0) {
        const int status = ownGetErrStatus();
        report(status, "Incorrect Image", kLineSrcImage);
        return status;
    }
    if (ownCheckImage(dstImage) != 0) {
        const int status = ownGetErrStatus();
        report(status, "Incorrect Image", kLineDstImage);
        return status;
    }
    if (srcImage == dstImage) {
        report(ZOF_STS_BAD_ARGUMENT, "(srcImage==dstImage)", kLineSameImage);
        return ZOF_STS_BAD_ARGUMENT;
    }
    // In this check and the next ones the report carries ZOF_STS_BAD_ARGUMENT, while the caller
    // receives the more specific status.
    if (srcImage->depth != dstImage->depth) {
        report(ZOF_STS_BAD_ARGUMENT, "srcImage->depth!=dstImage->depth", kLineDepth);
        return ZOF_STS_DEPTH;
    }
    if (srcImage->nChannels != dstImage->nChannels) {
        report(ZOF_STS_BAD_ARGUMENT, "srcImage->nChannels!=dstImage->nChannels", kLineChannels);
        return ZOF_STS_CHANNELS;
    }
    if (srcImage->alphaChannel != dstImage->alphaChannel) {
        report(ZOF_STS_BAD_ARGUMENT, "srcImage->alphaChannel!=dstImage->alphaChannel", kLineAlpha);
        return ZOF_STS_ALPHA;
    }
    // Images of 1-bit depth are exempt from the data order comparison.
    if (srcImage->depth != ZOF_DEPTH_1U && srcImage->dataOrder != dstImage->dataOrder) {
        report(ZOF_STS_BAD_ARGUMENT, "srcImage->dataOrder!=dstImage->dataOrder", kLineDataOrder);
        return ZOF_STS_BACKTRACE;
    }
    const int channels = channelCount(srcImage);
    if (channels != channelCount(dstImage))
        report(ZOF_STS_COI, "Number of interset channel input and output Image is not equal.", kLineChannelCount);
    // The channel mismatch above only reports; this test is what ends the call. It also ends it
    // when a negative status was already pending.
    if (ownGetErrStatus() < 0)
        return ownGetErrStatus();
    // With nothing but alpha there is nothing to filter, and the destination is left as it was.
    if (channels == 0)
        return ZOF_STS_OK;
    // The unsigned cast rejects negative types in the same comparison, since -1 becomes
    // 4294967295.
    if (static_cast<unsigned>(filterType) > ZOF_FIXED_SHARPEN_3X3) {
        report(ZOF_STS_BAD_ARGUMENT, "Unknow filter.", kLineFilterType);
        return ownGetErrStatus();
    }

    // Sharpening a 1-bit image is done as a plain copy and never reaches the engine.
    if (filterType == ZOF_FIXED_SHARPEN_3X3 && srcImage->depth == ZOF_DEPTH_1U) {
        zofCopy(srcImage, dstImage);
        const int status = ownGetErrStatus();
        return status < 0 ? status : ZOF_STS_OK;
    }

    const bool wide = filterType == ZOF_FIXED_LAPLACE_5X5 || filterType == ZOF_FIXED_GAUSS_5X5 ||
                      filterType == ZOF_FIXED_HIPASS_5X5;
    // The anchor is the centre of the window: 2 for the 5x5 types and 1 for the 3x3 ones. The
    // filter type travels along in the descriptor.
    const ZofFilterDescriptor desc = wide ? ZofFilterDescriptor{5, 5, 2, 2, ZOF_KIND_FIXED, filterType}
                                          : ZofFilterDescriptor{3, 3, 1, 1, ZOF_KIND_FIXED, filterType};
    const unsigned word = ownFpuControl(0, 0);
    const int outcome = ownFilterEngine(srcImage, dstImage, &desc);
    // Status flags are cleared before the control word returns, because on the x87 an unmasked
    // exception whose flag is still set traps at a following floating-point instruction. Both
    // calls precede the outcome tests, so the failure paths restore the state too.
    ownFpuClearStatus();
    ownFpuControl(word, kFpuAllFields);
    if (outcome == ZOF_STS_FAILURE) {
        report(ZOF_STS_FAILURE, "Error get tile to write", kLineTileWrite);
        return ZOF_STS_FAILURE;
    }
    // Any outcome other than success or ZOF_STS_FAILURE is passed on as a lack of memory.
    if (outcome != ZOF_STS_OK) {
        report(ZOF_STS_NO_MEMORY, "Allocation failure", kLineAllocation);
        return ZOF_STS_NO_MEMORY;
    }
    return ZOF_STS_OK;
}
