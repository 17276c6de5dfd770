// Image headers, pixel data, ROIs and their release.
#include "zofalloc.h"

#include <limits.h>
#include <stdint.h>
#include <string.h>

#include "ownmem.h"
#include "ownseam.h"
#include "ownvalid.h"
#include "platform/platform.h"
#include "zoferr.h"

#if UINTPTR_MAX == 0xFFFFFFFFu
// Builds image headers, gives them aligned pixel blocks and ROIs, and releases each part by flag.
// A header is made first, with a computed row step and size but no pixels; the allocators then
// check its fields again, apply the same row rule and set the data pointers. imageDataBase keeps
// the address the heap gave and imageData the aligned address inside that block, so release works
// from the base. Headers and ROIs come from the aligned allocator, pixel blocks straight from the
// platform heap.
static_assert(sizeof(ZofImage) == 112, "the header is 28 words on 32-bit targets");
static_assert(sizeof(ZofROI) == 20, "a ROI is 5 words");
static_assert(sizeof(ZofTileInfo) == 20, "a tile info record is 5 words");
#endif

namespace {

const char kModule[] = "zofalloc";
const char kDataIns[] = "Incorrect data-ins";

// Reports carry these constants rather than __LINE__, so editing the file does not change the
// numbers a host sees.
const int kLineCreateChecks = 158;
const int kLineAllocNull = 270;
const int kLineAllocData = 271;
const int kLineAllocTiled = 272;
const int kLineAllocDepth = 273;
const int kLineAllocChecks = 283;
const int kLineAllocNoMemory = 315;
const int kLineAllocFPNull = 337;
const int kLineAllocFPData = 338;
const int kLineAllocFPTiled = 339;
const int kLineAllocFPDepth = 340;
const int kLineAllocFPChecks = 350;
const int kLineAllocFPNoMemory = 384;

// A ROI block is also large enough for a tile info record, so that a host can
// obtain from zofCreateROI a tile info record that zofDeallocate may release.
const int kRoiBlockBytes = sizeof(ZofROI) > sizeof(ZofTileInfo) ? sizeof(ZofROI) : sizeof(ZofTileInfo);

// The row rule in 64 bits.  Fields that cannot hold the result are saturated
// at the largest int: such a header can still describe a tiled image.
struct RowRule {
    long long widthStep;
    long long imageSize;
};

// Every result beyond INT_MAX is saturated or refused by the callers, so the
// products may stop growing at a bound far above it: that keeps the rule free
// of overflow for any positive width, height and channel count.
const long long kRuleCap = 1LL << 50;

long long cappedProduct(long long a, long long b)
{
    long long r;
    if (__builtin_mul_overflow(a, b, &r) || r > kRuleCap)
        return kRuleCap;
    return r;
}

// Rounds a row up to whole align units, then multiplies by the height and, when planar, the
// channels. Width 5, height 2, three 8-bit channels, align 4: interleaved rows take 120 bits,
// rounded to 128, so step 16 and size 32; planar rows take 40 bits, rounded to 64, so step 8 and
// size 48.
RowRule rowRule(int dataOrder, unsigned depth, int align, int nChannels, int width, int height)
{
    // Clearing the sign flag leaves the bit count, so signed and unsigned samples of one size get
    // equal rows.
    const long long bits = depth & ~ZOF_DEPTH_SIGN;
    const long long alignBits = 8LL * align;
    const long long bitsPerRow =
        cappedProduct(cappedProduct(width, bits), dataOrder == ZOF_ORDER_PLANAR ? 1 : nChannels);
    RowRule r;
    // The mask rounds correctly because alignBits is a power of two; callers must have checked
    // align first.
    r.widthStep = ((bitsPerRow + alignBits - 1) & ~(alignBits - 1)) / 8;
    r.imageSize = cappedProduct(cappedProduct(r.widthStep, height),
                                dataOrder == ZOF_ORDER_PLANAR ? nChannels : 1);
    return r;
}

// Takes imageDataBase, never the aligned imageData, which the heap may not recognise. The count
// pairs with the +1 in allocatePixels.
void releasePixels(char *base)
{
    ownSeamCount(-1);
    platFree(base);
}

// Used for new headers alone; allocatePixels refuses a size that does not fit instead of
// saturating it.
int saturate(long long v) { return v > INT_MAX ? INT_MAX : static_cast<int>(v); }

// Checks 1-3 and 5-12 of a new header (the colour pointers are tested by the
// constructor itself).  Returns 0 or the failing status.
int checkHeaderFields(int nChannels, int alphaChannel, unsigned depth, int dataOrder, int origin,
                      int align, int width, int height, const ZofImage *mask,
                      bool colorPointersPresent)
{
    // The order of the tests decides which status a header with several bad fields gets.
    if (height <= 0 || width <= 0)
        return ZOF_STS_IMAGE_SIZE;
    if (nChannels <= 0)
        return ZOF_STS_CHANNELS;
    if (nChannels != 1 && depth == ZOF_DEPTH_1U)
        return ZOF_STS_CHANNELS_1U;
    if (!colorPointersPresent)
        return ZOF_STS_COLOR_MODEL;
    if (!ownIsDepthCode(depth))
        return ZOF_STS_DEPTH;
    if (alphaChannel != 0 && alphaChannel != nChannels)
        return ZOF_STS_ALPHA;
    if (dataOrder != ZOF_ORDER_INTERLEAVED && dataOrder != ZOF_ORDER_PLANAR)
        return ZOF_STS_DATA_ORDER;
    if (origin != ZOF_ORIGIN_TOP_LEFT && origin != ZOF_ORIGIN_BOTTOM_LEFT)
        return ZOF_STS_ORIGIN;
    if (align != 4 && align != 8 && align != 16 && align != 32)
        return ZOF_STS_ALIGN;
    if (mask) {
        // A wrong depth or a tiled mask counts as a failure of the image naming the mask, so these
        // two statuses are not shifted by 100.
        if (mask->depth != ZOF_DEPTH_1U)
            return ZOF_STS_MASK_DEPTH;
        if (mask->tileInfo)
            return ZOF_STS_MASK_TILED;
        // This also demands pixel data, so a mask must be allocated before an image that uses it
        // is created or allocated.
        int s = ownCheckImage(mask);
        // A failure in the mask's own mask arrives already 100 lower and so ends 200 below the
        // plain status.
        if (s != 0)
            return s - 100;
    }
    return 0;
}

// Text of four or more characters fills dst without a terminator, so readers must stop at four.
// "RGB" is stored with one zero byte after it.
void copyColourText(char dst[4], const char *src)
{
    int i = 0;
    for (; i < 4 && src[i] != '\0'; ++i)
        dst[i] = src[i];
    for (; i < 4; ++i)
        dst[i] = '\0';
}

struct AllocLines {
    const char *name;
    int null, data, tiled, depth, checks, noMemory;
    const char *depthMessage;
};

const AllocLines kAllocLines = {"zofAllocateImage", kLineAllocNull, kLineAllocData,
                                kLineAllocTiled, kLineAllocDepth, kLineAllocChecks,
                                kLineAllocNoMemory, "( image->depth == 32 )"};
const AllocLines kAllocFPLines = {"zofAllocateImageFP", kLineAllocFPNull, kLineAllocFPData,
                                  kLineAllocFPTiled, kLineAllocFPDepth, kLineAllocFPChecks,
                                  kLineAllocFPNoMemory, "( image->depth != 32 )"};

// Both allocators: checks, then the heap block; fills with `pattern` when asked.
void allocatePixels(ZofImage *image, const AllocLines &lines, bool wantFloat, int doFill,
                    uint32_t pattern)
{
    if (!image) {
        ownReportError(ZOF_STS_BAD_ARGUMENT, lines.name, "( image == ((void *)0) )", kModule,
                       lines.null);
        return;
    }
    // Going on would overwrite the pointer to the pixels the image already has.
    if (image->imageData) {
        ownReportError(ZOF_STS_BAD_ARGUMENT, lines.name, "( image->imageData != ((void *)0) )",
                       kModule, lines.data);
        return;
    }
    if (image->tileInfo) {
        ownReportError(ZOF_STS_BAD_ARGUMENT, lines.name, "( image->tileInfo != ((void *)0) )",
                       kModule, lines.tiled);
        return;
    }
    // One comparison serves both allocators: with wantFloat false it refuses 32F, with true it
    // refuses every other depth.
    if ((image->depth == ZOF_DEPTH_32F) != wantFloat) {
        ownReportError(ZOF_STS_BAD_ARGUMENT, lines.name, lines.depthMessage, kModule, lines.depth);
        return;
    }
    // The colour texts are arrays inside the header, so they count as present.
    int s = checkHeaderFields(image->nChannels, image->alphaChannel, image->depth,
                              image->dataOrder, image->origin, image->align, image->width,
                              image->height, image->mask, true);
    if (s != 0) {
        ownReportError(s, lines.name, kDataIns, kModule, lines.checks);
        return;
    }

    // Computed afresh because the header's own step and size may be saturated or changed by the
    // host.
    const RowRule r = rowRule(image->dataOrder, image->depth, image->align, image->nChannels,
                              image->width, image->height);
    // A size the header's fields cannot hold is refused rather than wrapped.
    char *base = nullptr;
    // The extra align - 1 bytes leave room to move the start up to an aligned address.
    // ownSeamAllow comes last, so a request refused for its size is not counted by the seam.
    if (r.widthStep <= INT_MAX && r.imageSize <= INT_MAX &&
        static_cast<unsigned long long>(r.imageSize + image->align - 1) <= SIZE_MAX && ownSeamAllow())
        base = static_cast<char *>(platMalloc(static_cast<size_t>(r.imageSize + image->align - 1)));
    if (!base) {
        // With a null base, a later zofDeallocate has no pixel block to release.
        image->imageDataBase = nullptr;
        ownReportError(ZOF_STS_NO_MEMORY, lines.name, "for allocate image data", kModule,
                       lines.noMemory);
        return;
    }
    ownSeamCount(+1);
    image->imageDataBase = base;
    const uintptr_t a = static_cast<uintptr_t>(image->align);
    // With align 16, a base ending in 0x03 moves up 13 bytes to one ending in 0x10, within the 15
    // spare bytes.
    image->imageData = reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(base) + a - 1) & ~(a - 1));
    image->widthStep = static_cast<int>(r.widthStep);
    image->imageSize = static_cast<int>(r.imageSize);

    // The fill covers row padding too. Word stores suit the start address because align is at
    // least 4. Without doFill the block stays as platMalloc returned it.
    if (doFill) {
        const size_t n = static_cast<size_t>(image->imageSize);
        uint32_t *words = reinterpret_cast<uint32_t *>(image->imageData);
        for (size_t i = 0; i < n / 4; ++i)
            words[i] = pattern;
        memcpy(image->imageData + n / 4 * 4, &pattern, n % 4);
    }
}

// The 32-bit pattern that fills an image of this depth with `value`.
uint32_t fillPattern(unsigned depth, int value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    switch (depth & ~ZOF_DEPTH_SIGN) {
    // Pixels are single bits, so all 32 bits are set or cleared by the value's lowest bit; a value
    // of 2 gives 0.
    case 1: return (v & 1) ? 0xFFFFFFFFu : 0u;
    // Excess bits are dropped, not clamped: 300 becomes 0x2C and the pattern 0x2C2C2C2C.
    case 8: return (v & 0xFF) * 0x01010101u;
    case 16: return (v & 0xFFFF) * 0x00010001u;
    default: return v;
    }
}

} // namespace

extern "C" ZofImage *ZOF_STDCALL zofCreateImageHeader(int nChannels, int alphaChannel, int depth,
                                                      const char *colorModel,
                                                      const char *channelSeq, int dataOrder,
                                                      int origin, int align, int width, int height,
                                                      ZofROI *roi, ZofImage *mask,
                                                      intptr_t imageTag, ZofTileInfo *tileInfo)
{
    const unsigned udepth = static_cast<unsigned>(depth);
    int s = checkHeaderFields(nChannels, alphaChannel, udepth, dataOrder, origin, align, width,
                              height, mask, colorModel && channelSeq);
    if (s != 0) {
        ownReportError(s, "zofCreateImageHeader", kDataIns, kModule, kLineCreateChecks);
        return nullptr;
    }
    auto *image = static_cast<ZofImage *>(ownAlignedAlloc(sizeof(ZofImage)));
    // No report is made here for a failed allocation; the caller must test for null.
    if (!image)
        return nullptr;
    memset(image, 0, sizeof *image);
    image->headerSize = sizeof(ZofImage);
    image->headerId = 0;
    image->nChannels = nChannels;
    image->alphaChannel = alphaChannel;
    image->depth = udepth;
    copyColourText(image->colorModel, colorModel);
    copyColourText(image->channelSeq, channelSeq);
    image->dataOrder = dataOrder;
    image->origin = origin;
    image->align = align;
    image->width = width;
    image->height = height;
    // The ROI, mask and tile info are held by pointer, not copied, so they must outlive their use
    // through this header. Those later released by zofDeallocate must come from the aligned
    // allocator, as zofCreateROI's blocks do.
    image->roi = roi;
    image->mask = mask;
    image->imageTag = imageTag;
    image->tileInfo = tileInfo;
    image->imageData = nullptr;
    image->imageDataBase = nullptr;
    const RowRule r = rowRule(dataOrder, udepth, align, nChannels, width, height);
    image->widthStep = saturate(r.widthStep);
    image->imageSize = saturate(r.imageSize);
    // Called after depth is set, since the constant is clamped by image->depth.
    zofSetBorderMode(image, ZOF_BORDER_CONST, ZOF_BORDER_SIDE_ALL, 0);
    return image;
}

extern "C" void ZOF_STDCALL zofAllocateImage(ZofImage *image, int doFill, int fillValue)
{
    // The pattern is worked out before allocatePixels can test image, so null must be caught here
    // too.
    allocatePixels(image, kAllocLines, false, doFill,
                   image ? fillPattern(image->depth, fillValue) : 0);
}

extern "C" void ZOF_STDCALL zofAllocateImageFP(ZofImage *image, int doFill, float fillValue)
{
    uint32_t pattern;
    // Copies the float's bits, not its numeric value: 1.0f becomes 0x3F800000.
    memcpy(&pattern, &fillValue, sizeof pattern);
    allocatePixels(image, kAllocFPLines, true, doFill, pattern);
}

// Parts can be released over several calls, because each released pointer is nulled and then
// skipped. After ZOF_FREE_HEADER the image pointer must not be used again.
extern "C" void ZOF_STDCALL zofDeallocate(ZofImage *image, int flags)
{
    if (!image)
        return;
    // image->roi is already null when the mask is examined, so this address is what keeps a ROI
    // shared by both from being released twice.
    const ZofROI *releasedRoi = nullptr;
    if ((flags & ZOF_FREE_ROI) && image->roi) {
        releasedRoi = image->roi;
        ownAlignedFree(image->roi);
        image->roi = nullptr;
    }
    // This must precede the tile and data steps: they null the pointers compared here, and a
    // shared block would then be released twice.
    if ((flags & ZOF_FREE_MASK) && image->mask) {
        ZofImage *mask = image->mask;
        // An image that is its own mask is released by the steps below; a
        // part the mask shares with the image stays with the image, which
        // releases it by its own flags.
        if (mask != image) {
            if (mask->roi && mask->roi != image->roi && mask->roi != releasedRoi)
                ownAlignedFree(mask->roi);
            if (mask->tileInfo && mask->tileInfo != image->tileInfo)
                ownAlignedFree(mask->tileInfo);
            if (mask->imageDataBase && mask->imageDataBase != image->imageDataBase)
                releasePixels(mask->imageDataBase);
            // One level is released; a mask attached to this mask is left alone.
            ownAlignedFree(mask);
        }
        image->mask = nullptr;
    }
    if ((flags & ZOF_FREE_TILE) && image->tileInfo) {
        ownAlignedFree(image->tileInfo);
        image->tileInfo = nullptr;
    }
    // Testing the base leaves alone pixels that a host supplied through imageData with a null
    // imageDataBase.
    if ((flags & ZOF_FREE_DATA) && image->imageDataBase) {
        releasePixels(image->imageDataBase);
        image->imageData = nullptr;
        image->imageDataBase = nullptr;
    }
    // Comes last because the steps above read and write the header.
    if (flags & ZOF_FREE_HEADER)
        ownAlignedFree(image);
}

extern "C" ZofROI *ZOF_STDCALL zofCreateROI(int coi, int offsetX, int offsetY, int width,
                                            int height)
{
    auto *roi = static_cast<ZofROI *>(ownAlignedAlloc(kRoiBlockBytes));
    // Clears the whole block, including any bytes beyond the ROI fields that a tile info record
    // would use.
    if (roi)
        memset(roi, 0, kRoiBlockBytes);
    // Null passes through, so a failed allocation returns null. The values are not checked here;
    // ownCheckImage judges them once the ROI is on an image.
    return ownSetROI(roi, coi, offsetX, offsetY, width, height);
}

ZofROI *ownSetROI(ZofROI *roi, int coi, int offsetX, int offsetY, int width, int height)
{
    if (roi) {
        roi->coi = coi;
        roi->offsetX = offsetX;
        roi->offsetY = offsetY;
        roi->width = width;
        roi->height = height;
    }
    return roi;
}

// The ROI, mask, tile info and pixels stay allocated, so the caller must still hold or have
// released them.
void ownFreeHeader(ZofImage *image) { zofDeallocate(image, ZOF_FREE_HEADER); }
