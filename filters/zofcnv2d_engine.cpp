// The convolution driver: the work rectangle, the mask image, the kernel
// set, and how the rectangle is read: in place with bordered strips along
// the image's edges, from one bordered copy, or tile by tile and band by
// band when the destination is tiled.
#include "filters/zofcnv2d.h"

#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "core/ownmem.h"
#include "core/ownrect.h"
#include "core/zofalloc.h"
#include "core/zofand.h"

namespace {

// The rectangle arithmetic here runs in long long because an int offset plus an int size can pass
// INT_MAX; the results return to int only after clipping.
long long minLL(long long a, long long b) { return a < b ? a : b; }
long long maxLL(long long a, long long b) { return a > b ? a : b; }

// Bytes of one sample with the sign flag masked off, so 16U and 16S both give 2. Any depth other
// than 16 or 32 counts as one byte, which does not suit 1U pixels; ownConvRect hands those to
// ownConv1u before it forms a pointer with this size.
int sampleBytes(unsigned depth)
{
    switch (depth & ~ZOF_DEPTH_SIGN) {
    case 16: return 2;
    case 32: return 4;
    default: return 1;
    }
}

} // namespace

// ---- rectangles ------------------------------------------------------------

void ownGetConvRect(const ZofImage *image, ZofROI *rect)
{
    // The rectangle starts as the whole image, is replaced by the ROI cut at the right and bottom
    // edges, and is then shrunk to the mask's size. With a width of 100, an ROI at 90 of width 20
    // leaves 10 columns, and a mask 8 wide leaves 8. A ROI that starts beyond the image gives a
    // negative size, which ownCommonRectSize later reports as empty.
    long long x = 0, y = 0, w = image->width, h = image->height;
    int coi = 0;
    if (const ZofROI *roi = image->roi) {
        x = roi->offsetX;
        y = roi->offsetY;
        w = minLL(roi->width, image->width - x);
        h = minLL(roi->height, image->height - y);
        coi = roi->coi;
    }
    // The mask limits only the size. Its own offset does not move the image rectangle, because
    // mask and image rectangles are paired by their first pixels.
    if (const ZofImage *mask = image->mask) {
        long long mw = mask->width, mh = mask->height;
        if (const ZofROI *mr = mask->roi) {
            mw = minLL(mr->width, mask->width - static_cast<long long>(mr->offsetX));
            mh = minLL(mr->height, mask->height - static_cast<long long>(mr->offsetY));
        }
        w = minLL(w, mw);
        h = minLL(h, mh);
    }
    // Sizes lie between -2^31 and 2^31 - 1: each is a difference of two
    // non-negative ints or an int.
    ownSetROI(rect, coi, static_cast<int>(x), static_cast<int>(y), static_cast<int>(maxLL(w, INT_MIN)),
              static_cast<int>(maxLL(h, INT_MIN)));
}

// Overlap of two rectangles, never starting below 0, with a result of 1 only when it is not empty.
// Columns 10 to 29 against a tile at 16 of width 16 give offset 16 and width 14. The coi of out is
// left as it was, so callers fill it in beforehand. The edges are computed before out is written,
// so out may be the same object as rect.
int ownIntersectRect(const ZofROI *rect, long long x, long long y, long long width, long long height,
                     ZofROI *out)
{
    const long long x0 = maxLL(maxLL(rect->offsetX, x), 0);
    const long long y0 = maxLL(maxLL(rect->offsetY, y), 0);
    const long long x1 = minLL(static_cast<long long>(rect->offsetX) + rect->width, x + width);
    const long long y1 = minLL(static_cast<long long>(rect->offsetY) + rect->height, y + height);
    out->offsetX = static_cast<int>(minLL(x0, INT_MAX));
    out->offsetY = static_cast<int>(minLL(y0, INT_MAX));
    out->width = static_cast<int>(maxLL(x1 - x0, 0));
    out->height = static_cast<int>(maxLL(y1 - y0, 0));
    return out->width > 0 && out->height > 0;
}

int ownIntersectRoi(const ZofROI *rect, const ZofROI *roi, ZofROI *out)
{
    return ownIntersectRect(rect, roi->offsetX, roi->offsetY, roi->width, roi->height, out);
}

// Trims both rectangles to the smaller width and height and keeps their origins, so their first
// pixels still correspond. The result is 0 when nothing is left, which includes negative sizes
// from ownGetConvRect; both are overwritten even then.
int ownCommonRectSize(ZofROI *a, ZofROI *b)
{
    const int w = a->width < b->width ? a->width : b->width;
    const int h = a->height < b->height ? a->height : b->height;
    a->width = b->width = w;
    a->height = b->height = h;
    return w > 0 && h > 0;
}

// A rectangle that just touches the right or bottom edge is still inside. The long long parameters
// let callers pass positions left of or above the image and sums larger than an int.
int ownRectOutsideImage(const ZofImage *image, long long x, long long y, long long width,
                        long long height)
{
    return x >= 0 && y >= 0 && x + width <= image->width && y + height <= image->height ? 0 : 1;
}

// Planes lie one below the other, so plane c (from 0) starts c times the image height further
// down: with height 100, row 5 of plane 2 is stored row 205. The product is taken in 64 bits
// before it becomes a pointer offset.
char *ownConvPlanePtr(const ZofImage *image, int x, int y, int c)
{
    const long long row = static_cast<long long>(y) + static_cast<long long>(c) * image->height;
    return image->imageData +
           static_cast<ptrdiff_t>(row * image->widthStep + static_cast<long long>(x) * sampleBytes(image->depth));
}

// Address in interleaved data, with c counted from 0. In a 3-channel 16-bit image, x = 10 and c =
// 1 is sample 31, at byte 62 of the row.
char *ownConvPixelPtr(const ZofImage *image, int x, int y, int c)
{
    const long long sample = static_cast<long long>(x) * image->nChannels + c;
    return image->imageData +
           static_cast<ptrdiff_t>(static_cast<long long>(y) * image->widthStep + sample * sampleBytes(image->depth));
}

// Both ends of the ranges are inclusive, hence the - 1 before the division for the last tile.
// Offset 40 and width 100 with tiles of 64 span columns 0 to 139 / 64 = 2. The rectangle must not
// be empty and the tile sizes must be positive.
void ownGetTileIndexRange(const ZofROI *rect, int tileWidth, int tileHeight, int *firstCol,
                          int *firstRow, int *lastCol, int *lastRow)
{
    *firstCol = rect->offsetX / tileWidth;
    *firstRow = rect->offsetY / tileHeight;
    *lastCol = static_cast<int>((static_cast<long long>(rect->offsetX) + rect->width - 1) / tileWidth);
    *lastRow = static_cast<int>((static_cast<long long>(rect->offsetY) + rect->height - 1) / tileHeight);
}

// Brings the border constants into the range of the image's sample type: at 8U, 300 becomes 255
// and -5 becomes 0. The 32-bit depths are left alone. It changes the header it is given, so the
// driver calls it on its own copies.
void ownClampBorderConst(ZofImage *image)
{
    int lo, hi;
    switch (image->depth) {
    case ZOF_DEPTH_1U:
        // A bit has only two values, so a positive constant means 1, and zero or a negative one
        // means 0.
        for (int &c : image->borderConsts)
            c = c > 0 ? 1 : 0;
        return;
    case ZOF_DEPTH_8U: lo = 0; hi = 255; break;
    case ZOF_DEPTH_8S: lo = -128; hi = 127; break;
    case ZOF_DEPTH_16U: lo = 0; hi = 65535; break;
    case ZOF_DEPTH_16S: lo = -32768; hi = 32767; break;
    default: return;
    }
    for (int &c : image->borderConsts)
        c = c < lo ? lo : c > hi ? hi : c;
}

// The rectangle fetched may begin at negative coordinates or run past the far edges; ownGetRect is
// asked for it as it stands. An ROI of 50 columns at x = 0 with one column on either side becomes
// a fetch of 52 columns from x = -1.
ZofImage *ownCreateMarginImage(ZofImage *image, int left, int right, int top, int bottom)
{
    const ZofROI *roi = image->roi;
    if (!roi)
        return nullptr;
    const long long width = static_cast<long long>(left) + roi->width + right;
    const long long height = static_cast<long long>(top) + roi->height + bottom;
    const long long x = static_cast<long long>(roi->offsetX) - left;
    const long long y = static_cast<long long>(roi->offsetY) - top;
    // The sums were formed in 64 bits so that this test can turn down what the int parameters
    // below cannot carry.
    if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX || x < INT_MIN || y < INT_MIN)
        return nullptr;
    ZofImage *copy = zofCreateImageHeader(image->nChannels, image->alphaChannel, static_cast<int>(image->depth),
                                          image->colorModel, image->channelSeq, image->dataOrder, image->origin,
                                          image->align, static_cast<int>(width), static_cast<int>(height), nullptr,
                                          image->mask, image->imageTag, nullptr);
    if (!copy)
        return nullptr;
    // The fetch's rows follow the header's row rule, so its step is the
    // header's widthStep.
    int step;
    copy->imageData = static_cast<char *>(ownGetRect(image, static_cast<int>(x), static_cast<int>(y),
                                                     static_cast<int>(width), static_cast<int>(height), &step));
    // A header without pixels is of no use to the callers, so it is released here and they have
    // only one failure to handle: null.
    if (!copy->imageData) {
        ownFreeHeader(copy);
        return nullptr;
    }
    return copy;
}

// The pixels go first, since their address is held in the header. Null is accepted, so MarginCopy
// can release an empty holder.
void ownReleaseMarginImage(ZofImage *copy)
{
    if (!copy)
        return;
    ownFreeRect(copy->imageData);
    ownFreeHeader(copy);
}

// ---- channels and kernels ------------------------------------------------

int ownChannelsToProcess(const ZofImage *image, int *firstChannel)
{
    if (image->roi && image->roi->coi > 0) {
        *firstChannel = image->roi->coi;
        return 1;
    }
    *firstChannel = 1;
    return image->nChannels - (image->alphaChannel != 0 ? 1 : 0);
}

// Both images must already have an ROI. Either both name a channel of interest, whose numbers may
// differ, or neither does and the counts without alpha must agree. RGBA into RGB passes with 3 and
// 3.
int ownCheckConvChannels(const ZofImage *src, const ZofImage *dst)
{
    if (src->roi->coi > 0)
        return dst->roi->coi > 0 ? ZOF_CONV_DONE : ZOF_CONV_COI_MISMATCH;
    if (dst->roi->coi > 0)
        return ZOF_CONV_COI_MISMATCH;
    const int ns = src->nChannels - (src->alphaChannel != 0 ? 1 : 0);
    const int nd = dst->nChannels - (dst->alphaChannel != 0 ? 1 : 0);
    if (ns == 0 || nd == 0)
        return ZOF_CONV_NO_CHANNEL;
    return ns != nd ? ZOF_CONV_INCOMPATIBLE : ZOF_CONV_DONE;
}

// Gives every kernel float weights: those of a float record are borrowed from it, those of an
// integer record are converted into a new block. A result of 1 means a block could not be had; the
// blocks made so far stay in the set for ownReleaseKernelWeights, so the caller must still release
// it.
int ownPrepareKernels(ZofKernelSet *set, int isFP, unsigned depth)
{
    (void)depth;
    set->storeRow = nullptr;
    set->finishRow = nullptr;
    // All records are cleared before the first allocation. If a later one fails, the records not
    // yet reached then show ownsFloatWeights as 0 and the release passes over them.
    for (int k = 0; k < set->nKernels; ++k) {
        ZofKernelOps &op = set->ops[k];
        memset(&op, 0, sizeof op);
    }
    for (int k = 0; k < set->nKernels; ++k) {
        ZofKernelOps &op = set->ops[k];
        if (isFP) {
            op.floatWeights = static_cast<ZofConvKernelFP *>(set->kernels[k])->values;
            continue;
        }
        const auto *kernel = static_cast<const ZofConvKernel *>(set->kernels[k]);
        const long long n = static_cast<long long>(kernel->nCols) * kernel->nRows;
        op.shiftRight = kernel->shiftRight;
        // This points into the caller's kernel record, which must therefore outlive the set.
        op.intWeights = kernel->values;
        op.floatWeights = static_cast<float *>(ownAlignedAllocSize(n * 4));
        if (!op.floatWeights)
            return 1;
        op.ownsFloatWeights = 1;
        for (long long i = 0; i < n; ++i) {
            // The counts sum up how sparse or unit-like the kernel is. The 3x3 weights 0 -1 0, -1
            // 5 -1, 0 -1 0 give nZero 4 and nOnes 4. The float copy is exact up to a magnitude of
            // 2^24 and rounded to nearest above that.
            const int w = kernel->values[i];
            op.nZero += w == 0;
            op.nOnes += w == 1 || w == -1;
            op.floatWeights[i] = ownNearestFloat(w);
        }
    }
    return 0;
}

// Frees only what ownPrepareKernels converted; weights that belong to a float record are left to
// their owner. Clearing the pointer and the flag makes a second call do nothing.
void ownReleaseKernelWeights(ZofKernelSet *set)
{
    for (int k = 0; k < set->nKernels; ++k)
        if (set->ops[k].ownsFloatWeights) {
            ownAlignedFree(set->ops[k].floatWeights);
            set->ops[k].floatWeights = nullptr;
            set->ops[k].ownsFloatWeights = 0;
        }
}

// ---- rectangle convolution -------------------------------------------------

namespace {

// The tables below are filled by position, and all the kernels have one signature, so two entries
// in the wrong order would still compile. Keep the members and the initializers in the same order.
struct FamilyTable {
    ZofConvRectKernel k8u, k8s, k16u, k16s, k32s, k32f;
};

const FamilyTable kAll = {ownConvAll8u, ownConvAll8s, ownConvAll16u, ownConvAll16s, ownConvAll32s, ownConvAll32f};
const FamilyTable kDstAlpha = {ownConvDstAlpha8u,  ownConvDstAlpha8s,  ownConvDstAlpha16u,
                               ownConvDstAlpha16s, ownConvDstAlpha32s, ownConvDstAlpha32f};
const FamilyTable kSrcAlpha = {ownConvSrcAlpha8u,  ownConvSrcAlpha8s,  ownConvSrcAlpha16u,
                               ownConvSrcAlpha16s, ownConvSrcAlpha32s, ownConvSrcAlpha32f};
const FamilyTable kCoi = {ownConvCoi8u, ownConvCoi8s, ownConvCoi16u, ownConvCoi16s, ownConvCoi32s, ownConvCoi32f};

// There is no entry for 1U, nor for unknown depths; they give null, which runFamily turns into
// ZOF_CONV_INCOMPATIBLE.
ZofConvRectKernel kernelOf(const FamilyTable &t, unsigned depth)
{
    switch (depth) {
    case ZOF_DEPTH_8U: return t.k8u;
    case ZOF_DEPTH_8S: return t.k8s;
    case ZOF_DEPTH_16U: return t.k16u;
    case ZOF_DEPTH_16S: return t.k16s;
    case ZOF_DEPTH_32S: return t.k32s;
    case ZOF_DEPTH_32F: return t.k32f;
    default: return nullptr;
    }
}

int runFamily(const FamilyTable &t, unsigned depth, const void *srcPtr, int srcStep, int srcPixelStep, void *dstPtr,
              int dstStep, int dstPixelStep, int isFP, int width, int height, ZofImage *mask, ZofKernelSet *set)
{
    const ZofConvRectKernel k = kernelOf(t, depth);
    if (!k)
        return ZOF_CONV_INCOMPATIBLE;
    return k(srcPtr, srcStep, srcPixelStep, dstPtr, dstStep, dstPixelStep, isFP, width, height, mask, set);
}

} // namespace

int ownConvAll(unsigned depth, const void *srcPtr, int srcStep, int srcPixelStep, void *dstPtr,
               int dstStep, int dstPixelStep, int isFP, int width, int height, ZofImage *mask,
               ZofKernelSet *set)
{
    return runFamily(kAll, depth, srcPtr, srcStep, srcPixelStep, dstPtr, dstStep, dstPixelStep, isFP, width, height,
                     mask, set);
}

int ownConvDstAlpha(unsigned depth, const void *srcPtr, int srcStep, int srcPixelStep,
                    void *dstPtr, int dstStep, int dstPixelStep, int isFP, int width, int height,
                    ZofImage *mask, ZofKernelSet *set)
{
    return runFamily(kDstAlpha, depth, srcPtr, srcStep, srcPixelStep, dstPtr, dstStep, dstPixelStep, isFP, width,
                     height, mask, set);
}

int ownConvSrcAlpha(unsigned depth, const void *srcPtr, int srcStep, int srcPixelStep,
                    void *dstPtr, int dstStep, int dstPixelStep, int isFP, int width, int height,
                    ZofImage *mask, ZofKernelSet *set)
{
    return runFamily(kSrcAlpha, depth, srcPtr, srcStep, srcPixelStep, dstPtr, dstStep, dstPixelStep, isFP, width,
                     height, mask, set);
}

int ownConvCoi(unsigned depth, const void *srcPtr, int srcStep, int srcPixelStep, void *dstPtr,
               int dstStep, int dstPixelStep, int isFP, int width, int height, ZofImage *mask,
               ZofKernelSet *set)
{
    return runFamily(kCoi, depth, srcPtr, srcStep, srcPixelStep, dstPtr, dstStep, dstPixelStep, isFP, width, height,
                     mask, set);
}

// Convolves the source ROI into the destination ROI for all channels to be processed. Both images
// need an ROI and the two must have equal sizes, since only the source's width and height are
// passed on. Source memory must hold the windows' full reach around the ROI: no border is made at
// this level.
int ownConvRect(ZofImage *src, ZofImage *dst, int isFP, ZofKernelSet *set)
{
    int firstSrc, firstDst;
    const int n = ownChannelsToProcess(src, &firstSrc);
    ownChannelsToProcess(dst, &firstDst);
    const ZofROI &s = *src->roi, &d = *dst->roi;
    // Bit images leave first, before any byte address is formed. They go down as headers because a
    // pixel's bit position cannot be expressed by a sample pointer.
    if (src->depth == ZOF_DEPTH_1U)
        return ownConv1u(src, dst, isFP, s.width, s.height, dst->mask, set);
    if (src->dataOrder == ZOF_ORDER_PLANAR) {
        // Each plane is treated as a one-channel image, hence the pixel steps of 1 and the same
        // mask for every plane. A failure stops the loop and leaves the planes before it written.
        for (int c = 0; c < n; ++c) {
            const int r = ownConvAll(src->depth, ownConvPlanePtr(src, s.offsetX, s.offsetY, firstSrc - 1 + c),
                                     src->widthStep, 1, ownConvPlanePtr(dst, d.offsetX, d.offsetY, firstDst - 1 + c),
                                     dst->widthStep, 1, isFP, s.width, s.height, dst->mask, set);
            if (r != 0)
                return r;
        }
        return ZOF_CONV_DONE;
    }
    // The order of the tests matters. A channel of interest overrides alpha on either side. Source
    // alpha comes before destination alpha, so kSrcAlpha also serves the case where both images
    // have one, and kDstAlpha only sees a source without it.
    const FamilyTable &family = s.coi > 0 ? kCoi : src->alphaChannel ? kSrcAlpha : dst->alphaChannel ? kDstAlpha : kAll;
    return runFamily(family, src->depth, ownConvPixelPtr(src, s.offsetX, s.offsetY, firstSrc - 1), src->widthStep,
                     src->nChannels, ownConvPixelPtr(dst, d.offsetX, d.offsetY, firstDst - 1), dst->widthStep,
                     dst->nChannels, isFP, s.width, s.height, dst->mask, set);
}

// ---- the pieces of the work rectangle ----------------------------------------

namespace {

// The destination copy, its mask image and the kernel set of one call.
struct Job {
    // Both are the driver's own header copies. The helpers below point their roi at local
    // rectangles for one step and put the old pointer back, which a const Job permits because only
    // the pointers are const.
    ZofImage *src;
    ZofImage *dst;
    ZofKernelExtent e;
    ZofKernelSet *set;
    int isFP;
};

// The ROI found here is the one prepareMask set up inside Prepared, so moving it does not disturb
// the caller's mask.
ZofROI *maskRoiOf(const ZofImage *dst) { return dst->mask ? dst->mask->roi : nullptr; }

// A bordered copy of src's rect (the windows' margins around it), its ROI
// the rectangle inside the margins; null when it cannot be had.
struct MarginCopy {
    // The image's roi points at the member beside it, so a copied or moved holder would leave it
    // pointing into another object. That is why copying is disabled.
    ZofImage *image = nullptr;
    ZofROI roi = {};
    MarginCopy() = default;
    MarginCopy(const MarginCopy &) = delete;
    MarginCopy &operator=(const MarginCopy &) = delete;
    ~MarginCopy() { release(); }

    // May be called on a holder already in use, which gives up its old copy first. On failure
    // image stays null.
    bool make(const Job &job, const ZofROI &rect)
    {
        release();
        ZofROI *const kept = job.src->roi;
        ZofROI from = rect;
        // ownCreateMarginImage takes its rectangle from the image's ROI, so rect is lent to the
        // source for the call and the former ROI is put back before the result is tested.
        job.src->roi = &from;
        image = ownCreateMarginImage(job.src, job.e.maxAnchorX, job.e.maxRight - 1, job.e.maxAnchorY,
                                     job.e.maxBottom - 1);
        job.src->roi = kept;
        if (!image)
            return false;
        // In the copy the wanted pixels start after the left and top margins. A window reaching 1
        // pixel to each side (maxAnchorX 1, maxRight 2) turns a 50-column rectangle into 52
        // columns with the ROI at 1.
        ownSetROI(&roi, rect.coi, job.e.maxAnchorX, job.e.maxAnchorY, rect.width, rect.height);
        image->roi = &roi;
        return true;
    }
    void release()
    {
        ownReleaseMarginImage(image);
        image = nullptr;
    }
};

// Convolves `from` (its ROI: the pixels and size) into the destination at
// (x, y), the mask's ROI origin moved by the same offset from the work
// rectangle's origin.
int convolveAt(const Job &job, ZofImage *from, long long x, long long y, const ZofROI &work, int mx, int my)
{
    ZofROI *const kept = job.dst->roi;
    ZofROI at;
    ownSetROI(&at, work.coi, static_cast<int>(x), static_cast<int>(y), from->roi->width, from->roi->height);
    job.dst->roi = &at;
    if (ZofROI *m = maskRoiOf(job.dst)) {
        m->offsetX = static_cast<int>(mx + (x - work.offsetX));
        m->offsetY = static_cast<int>(my + (y - work.offsetY));
    }
    const int r = ownConvRect(from, job.dst, job.isFP, job.set);
    job.dst->roi = kept;
    return r;
}

// Separate untiled images: the output pixels whose windows cross an edge
// of the source come from bordered copies of four strips (top, bottom,
// left, right); the interior is read where it is.
int convolveStrips(const Job &job)
{
    const ZofKernelExtent &e = job.e;
    // Taken by value, because convolveAt and MarginCopy exchange the ROI pointers while the pieces
    // are worked on.
    const ZofROI work = *job.dst->roi;
    const ZofROI whole = *job.src->roi;
    const long long W = job.src->width, H = job.src->height;
    const ZofROI *m = maskRoiOf(job.dst);
    const int mx = m ? m->offsetX : 0, my = m ? m->offsetY : 0;
    const long long dx = work.offsetX, dy = work.offsetY, w = whole.width, h = whole.height;
    // The part of the source rectangle still to be done. Each strip is cut from it and then
    // removed, so strips cannot overlap and no output pixel is computed twice, even when the image
    // is smaller than the windows.
    ZofROI rest = whole;
    ZofROI strip = whole;
    long long ts = 0, bs = 0, ls = 0, rs = 0;
    // Rows whose windows cross neither the top nor the bottom edge. With H = 100, maxAnchorY = 1
    // and maxBottom = 2 there are 98, rows 1 to 98. It can be zero or negative for a small image,
    // and the side strips are then empty.
    const long long middleRows = H - e.maxBottom + 1 - e.maxAnchorY;

    // Works on whatever strip holds at the moment of the call; x and y are the place in the
    // destination. The copy is released when each call returns, so only one strip is in memory at
    // a time.
    auto convolveStrip = [&](long long x, long long y) {
        MarginCopy copy;
        if (!copy.make(job, strip))
            return static_cast<int>(ZOF_CONV_NO_MEMORY);
        return convolveAt(job, copy.image, x, y, work, mx, my);
    };
    int r;
    // The full width is taken, so the top and bottom strips include the corners and the side
    // strips need only the middle rows. With maxAnchorY of 0 no window reaches up and the strip is
    // empty.
    if (ownIntersectRect(&rest, 0, 0, W, e.maxAnchorY, &strip)) {
        ts = strip.height;
        if ((r = convolveStrip(dx, dy)) != 0)
            return r;
        rest.offsetY += static_cast<int>(ts);
        rest.height -= static_cast<int>(ts);
    }
    // The last maxBottom - 1 rows. With H = 100 and maxBottom = 2 that is row 99 alone. Only the
    // height of rest shrinks, as its first row stays where it is.
    if (ownIntersectRect(&rest, 0, H - e.maxBottom + 1, W, e.maxBottom - 1LL, &strip)) {
        bs = strip.height;
        if ((r = convolveStrip(dx, dy + h - bs)) != 0)
            return r;
        rest.height -= static_cast<int>(bs);
    }
    if (ownIntersectRect(&rest, 0, e.maxAnchorY, e.maxAnchorX, middleRows, &strip)) {
        ls = strip.width;
        if ((r = convolveStrip(dx, dy + ts)) != 0)
            return r;
        rest.offsetX += static_cast<int>(ls);
        rest.width -= static_cast<int>(ls);
    }
    // The destination column is counted back from the right end of the work rectangle, because the
    // strip is the last rs columns of it.
    if (ownIntersectRect(&rest, W - e.maxRight + 1, e.maxAnchorY, e.maxRight - 1LL, middleRows, &strip)) {
        rs = strip.width;
        if ((r = convolveStrip(dx + w - rs, dy + ts)) != 0)
            return r;
        rest.width -= static_cast<int>(rs);
    }
    if (rest.width <= 0 || rest.height <= 0)
        return ZOF_CONV_DONE;
    // No window of what remains leaves the source image, so the pixels are read in place. The ROI
    // is swapped for rest and the destination position moves by the left and top strips already
    // done.
    ZofROI *const kept = job.src->roi;
    job.src->roi = &rest;
    r = convolveAt(job, job.src, dx + ls, dy + ts, work, mx, my);
    job.src->roi = kept;
    return r;
}

// The source tiled, or the same untiled image: one bordered copy of the
// whole source rectangle, so that nothing is read after it is written.
int convolveCopy(const Job &job)
{
    MarginCopy copy;
    if (!copy.make(job, *job.src->roi))
        return ZOF_CONV_NO_MEMORY;
    return ownConvRect(copy.image, job.dst, job.isFP, job.set);
}

// The header through which one destination tile at a time is written.
ZofImage *makeTileView(const ZofImage *dst)
{
    const ZofTileInfo *t = dst->tileInfo;
    return zofCreateImageHeader(dst->nChannels, dst->alphaChannel, static_cast<int>(dst->depth), dst->colorModel,
                                dst->channelSeq, dst->dataOrder, dst->origin, dst->align, t->tileWidth,
                                t->tileHeight, nullptr, dst->mask, dst->imageTag, nullptr);
}

// The same tiled image: the rectangle's rows in bands cut at the tile rows,
// each band's source rows (with margins) copied before the band above it is
// written, and band 0 written last.  That reads every source row before it
// is written as long as no window reaches further up than a tile row and no
// mirrored or periodic bottom edge folds rows more than a tile row back;
// otherwise the whole rectangle is one band.
int convolveBands(const Job &job, ZofImage *view)
{
    const ZofKernelExtent &e = job.e;
    const ZofROI srcRect = *job.src->roi, dstRect = *job.dst->roi;
    const long long th = job.dst->tileInfo->tileHeight;
    ZofROI *m = maskRoiOf(job.dst);
    const int mx = m ? m->offsetX : 0, my = m ? m->offsetY : 0;
    const int bottomMode = job.src->borderModes[1] & 3;
    const bool folds = bottomMode == ZOF_BORDER_MIRROR || bottomMode == ZOF_BORDER_PERIODIC;
    // When this fails, first becomes h and nBands becomes 1 + (th - 1) / th = 1: the whole
    // rectangle is copied before anything is written, at the price of more memory.
    const bool sound = e.maxAnchorY <= th && !(folds && e.maxBottom - 1LL > th);
    const long long h = dstRect.height;
    const long long first = sound ? minLL(h, th - dstRect.offsetY % th) : h;
    // The first band ends at a tile boundary, the next ones are whole tile rows and the last takes
    // the rest. With th = 64, a rectangle at row 40 and 200 rows high, the bands start at 0, 24,
    // 88 and 152 and hold 24, 64, 64 and 48 rows.
    const long long nBands = 1 + (h - first + th - 1) / th;
    auto bandStart = [&](long long k) { return k == 0 ? 0 : first + (k - 1) * th; };
    auto bandHeight = [&](long long k) { return k == 0 ? first : minLL(th, h - bandStart(k)); };

    auto copyBand = [&](long long k, MarginCopy &copy) {
        ZofROI rows = srcRect;
        rows.offsetY = static_cast<int>(srcRect.offsetY + bandStart(k));
        rows.height = static_cast<int>(bandHeight(k));
        if (!copy.make(job, rows))
            return false;
        // The mask image travels in the tile view.
        copy.image->mask = nullptr;
        return true;
    };
    // The copy already contains its margins, so ownConvTiles reads it in place with both copy
    // switches off. The mask origin is set afresh from mx and my, because the tile walk of the
    // previous band left it moved.
    auto convolveBand = [&](long long k, MarginCopy &copy) {
        ZofROI rows = dstRect;
        rows.offsetY = static_cast<int>(dstRect.offsetY + bandStart(k));
        rows.height = static_cast<int>(bandHeight(k));
        ZofROI *const kept = job.dst->roi;
        job.dst->roi = &rows;
        if (m) {
            m->offsetX = mx;
            m->offsetY = static_cast<int>(my + bandStart(k));
        }
        const int r = ownConvTiles(copy.image, job.dst, copy.image, view, &e, job.set, job.isFP, 0, 0);
        job.dst->roi = kept;
        return r;
    };

    MarginCopy band0, bands[2];
    if (!copyBand(0, band0))
        return ZOF_CONV_NO_MEMORY;
    int result = ZOF_CONV_DONE;
    // Step k copies band k and then writes band k - 1, so the rows that band k needs from above
    // are read before they change. The two holders alternate by the parity of k, which keeps at
    // most three copies alive, band 0 included. The extra step k = nBands copies nothing and
    // writes the last band.
    for (long long k = 1; k <= nBands; ++k) {
        if (k < nBands && result == ZOF_CONV_DONE && !copyBand(k, bands[k & 1]))
            result = ZOF_CONV_NO_MEMORY;
        if (k >= 2) {
            MarginCopy &above = bands[(k - 1) & 1];
            if (result == ZOF_CONV_DONE && above.image)
                result = convolveBand(k - 1, above);
            // Released at once, on failure as well, so that the next step can reuse the holder
            // without two bands of memory standing idle.
            above.release();
        }
    }
    // A periodic bottom edge can make the last band read rows at the top of the image, so band 0
    // may be overwritten only after all copies are made. An earlier failure takes precedence over
    // this band's result.
    const int r0 = convolveBand(0, band0);
    return result != ZOF_CONV_DONE ? result : r0;
}

// e is the case number from ownConvolve2D and arrives here as 1, 3 or 7. For 1 the untiled source
// is read in place except near its edges; for 3 the source is tiled too, so each destination tile
// gets a bordered copy and no in-place source is given.
int convolveTiled(const Job &job, int e)
{
    ZofImage *view = makeTileView(job.dst);
    if (!view)
        return ZOF_CONV_NO_MEMORY;
    int r;
    if (e == 7)
        r = convolveBands(job, view);
    else
        r = ownConvTiles(job.src, job.dst, e == 1 ? job.src : nullptr, view, &job.e, job.set, job.isFP,
                         e == 3 ? 1 : 0, 1);
    ownFreeHeader(view);
    return r;
}

} // namespace

// Walks the destination tiles under the rectangle, row by row: asks for a tile, convolves its part
// through tileView and hands it back. source is read when no copy is made and must then be src
// itself, because the ROI is moved through src. It may be null only with alwaysCopy. The ROIs of
// src and of the mask are left at the last tile visited.
int ownConvTiles(ZofImage *src, ZofImage *dst, ZofImage *source, ZofImage *tileView,
                 const ZofKernelExtent *extent, ZofKernelSet *set, int isFP, int alwaysCopy,
                 int copyAtEdges)
{
    const ZofKernelExtent &e = *extent;
    ZofTileInfo *tiles = dst->tileInfo;
    const int tw = tiles->tileWidth, th = tiles->tileHeight;
    ZofROI *const srcRoi = src->roi;
    const int sx = srcRoi->offsetX, sy = srcRoi->offsetY;
    const ZofROI rect = *dst->roi;
    ZofROI *m = maskRoiOf(dst);
    const int mx = m ? m->offsetX : 0, my = m ? m->offsetY : 0;
    ZofROI viewRoi = {rect.coi, 0, 0, 0, 0};
    tileView->roi = &viewRoi;

    int firstCol, firstRow, lastCol, lastRow;
    ownGetTileIndexRange(&rect, tw, th, &firstCol, &firstRow, &lastCol, &lastRow);
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int col = firstCol; col <= lastCol; ++col) {
            ZofROI part = {rect.coi, 0, 0, 0, 0};
            ownIntersectRect(&rect, static_cast<long long>(col) * tw, static_cast<long long>(row) * th, tw, th, &part);
            // Distance of this tile's part from the rectangle's first pixel; source and mask move
            // by the same amount. For a rectangle at x = 40 and tiles of 64, tile column 1 begins
            // at x = 64, so ox is 24.
            const int ox = part.offsetX - rect.offsetX, oy = part.offsetY - rect.offsetY;
            // Set to a full tile each time, since the size trimming below may have shrunk it for
            // the previous tile. At the rectangle's edges the tile's part is smaller, and
            // ownCommonRectSize brings both to that size.
            ownSetROI(srcRoi, srcRoi->coi, sx + ox, sy + oy, tw, th);
            if (m) {
                m->offsetX = mx + ox;
                m->offsetY = my + oy;
            }
            // The view is only one tile large, so image coordinates are reduced to positions
            // inside the tile.
            ownSetROI(&viewRoi, rect.coi, part.offsetX % tw, part.offsetY % th, part.width, part.height);

            tiles->callBack(dst, col, row, ZOF_TILE_WRITE);
            // Remembered here because tileData is a single shared field that other tile requests
            // may change before the release.
            void *tile = tiles->tileData;
            // A tile that was not delivered was never held: nothing to
            // release, and nothing to write it through.
            if (!tile)
                return ZOF_CONV_TILE_NOT_DELIVERED;
            tileView->imageData = static_cast<char *>(tile);
            int r = ZOF_CONV_DONE;
            // The test covers all pixels that the windows reach around a full tile: with
            // totalWidth 3 and tiles of 64 that is 66 columns. A partly covered tile is tested at
            // full size too, so it may be copied without need, which costs time but not
            // correctness.
            const bool copies =
                alwaysCopy || (copyAtEdges && ownRectOutsideImage(src, static_cast<long long>(sx) + ox - e.maxAnchorX,
                                                                  static_cast<long long>(sy) + oy - e.maxAnchorY,
                                                                  static_cast<long long>(e.totalWidth) + tw - 1,
                                                                  static_cast<long long>(e.totalHeight) + th - 1));
            if (copies) {
                ZofImage *copy = ownCreateMarginImage(src, e.maxAnchorX, e.maxRight - 1, e.maxAnchorY, e.maxBottom - 1);
                if (!copy) {
                    // The tile is held at this point, so it is handed back before the failure is
                    // returned.
                    tiles->tileData = tile;
                    tiles->callBack(dst, col, row, ZOF_TILE_RELEASE);
                    return ZOF_CONV_NO_MEMORY;
                }
                ZofROI copyRoi = {srcRoi->coi, e.maxAnchorX, e.maxAnchorY, tw, th};
                copy->roi = &copyRoi;
                if (ownCommonRectSize(&copyRoi, &viewRoi))
                    r = ownConvRect(copy, tileView, isFP, set);
                ownReleaseMarginImage(copy);
            } else if (ownCommonRectSize(source->roi, &viewRoi)) {
                r = ownConvRect(source, tileView, isFP, set);
            }
            // The release must name the buffer that the write request delivered, so the field is
            // put back first. This also happens when the convolution failed; the result is looked
            // at only afterwards, and tiles finished earlier stay written.
            tiles->tileData = tile;
            tiles->callBack(dst, col, row, ZOF_TILE_RELEASE);
            if (r != ZOF_CONV_DONE)
                return r;
        }
    }
    return ZOF_CONV_DONE;
}

// ---- the driver ------------------------------------------------------------

namespace {

// What one call makes and releases on every path.
struct Prepared {
    // Set only when both images have a mask; this image is owned here. A lone mask is represented
    // by maskCopy, whose pixels still belong to the caller.
    ZofImage *madeMask = nullptr;
    ZofImage maskCopy;
    ZofROI maskRoi;
    ZofKernelSet set;
    ~Prepared()
    {
        // The test reads set.ops, so the set must be zeroed before the first return that can run
        // this destructor. The weights are released before ops, because their pointers are stored
        // there.
        if (set.ops) {
            ownReleaseKernelWeights(&set);
            ownAlignedFree(set.ops);
        }
        if (madeMask)
            zofDeallocate(madeMask, ZOF_FREE_DATA | ZOF_FREE_HEADER);
    }
};

// The mask image that governs the writes: the AND of both images' masks
// (a w x h image of its own, cleared first), or a copy of the one mask's
// header.  Its ROI origin holds the bit of the work rectangle's first pixel.
int prepareMask(Prepared &p, ZofImage &src, ZofImage &dst, int w, int h)
{
    if (!src.mask && !dst.mask)
        return ZOF_CONV_DONE;
    p.set.flags |= ZOF_CONV_MASKED;
    if (src.mask && dst.mask) {
        const ZofImage *m = dst.mask;
        p.madeMask = zofCreateImageHeader(m->nChannels, 0, static_cast<int>(m->depth), m->colorModel, m->channelSeq,
                                          m->dataOrder, m->origin, m->align, w, h, nullptr, nullptr, m->imageTag,
                                          nullptr);
        if (!p.madeMask)
            return ZOF_CONV_NO_MEMORY;
        // The image is already recorded in p.madeMask, so Prepared releases it if this or a later
        // step fails.
        zofAllocateImage(p.madeMask, 1, 0);
        if (!p.madeMask->imageData)
            return ZOF_CONV_NO_MEMORY;
        if (zofAnd(src.mask, dst.mask, p.madeMask) != 0)
            return ZOF_CONV_REPORTED;
        ownSetROI(&p.maskRoi, 0, 0, 0, w, h);
        p.madeMask->roi = &p.maskRoi;
        dst.mask = p.madeMask;
        return ZOF_CONV_DONE;
    }
    // Copying the header shares the mask's pixels but gives it an ROI of its own, which the strips
    // and tiles can move without altering the caller's. A mask without an ROI starts at 0, 0.
    p.maskCopy = src.mask ? *src.mask : *dst.mask;
    const ZofROI *own = p.maskCopy.roi;
    ownSetROI(&p.maskRoi, own ? own->coi : 0, own ? own->offsetX : 0, own ? own->offsetY : 0, w, h);
    p.maskCopy.roi = &p.maskRoi;
    dst.mask = &p.maskCopy;
    return ZOF_CONV_DONE;
}

} // namespace

// Prepares everything on local header copies, then picks one way of reading the source. The size
// and channel checks come before any allocation, so those early returns leave nothing to release.
int ownConvolve2D(ZofImage *srcImage, ZofImage *dstImage, void **kernels, int nKernels, int isFP,
                  int combineMethod)
{
    ZofImage src = *srcImage, dst = *dstImage;
    ownClampBorderConst(&src);
    ownClampBorderConst(&dst);
    ZofROI srcRect, dstRect;
    ownGetConvRect(&src, &srcRect);
    ownGetConvRect(&dst, &dstRect);
    // An empty common rectangle is a success with nothing written, and is settled before the
    // channels are compared.
    if (!ownCommonRectSize(&srcRect, &dstRect))
        return ZOF_CONV_DONE;
    src.roi = &srcRect;
    dst.roi = &dstRect;
    int r = ownCheckConvChannels(&src, &dst);
    if (r != ZOF_CONV_DONE)
        return r;

    Prepared p;
    // This must directly follow the declaration: the destructor looks at set.ops on every later
    // return, including a failure in prepareMask before ops is allocated.
    memset(&p.set, 0, sizeof p.set);
    p.set.kernels = kernels;
    p.set.nKernels = nKernels;
    p.set.combineMethod = combineMethod;
    if ((r = prepareMask(p, src, dst, srcRect.width, srcRect.height)) != ZOF_CONV_DONE)
        return r;
    p.set.ops = static_cast<ZofKernelOps *>(
        ownAlignedAllocSize(static_cast<long long>(nKernels) * static_cast<long long>(sizeof(ZofKernelOps))));
    if (!p.set.ops)
        return ZOF_CONV_NO_MEMORY;
    memset(p.set.ops, 0, sizeof(ZofKernelOps) * static_cast<size_t>(nKernels));
    if (ownPrepareKernels(&p.set, isFP, src.depth) != 0)
        return ZOF_CONV_NO_MEMORY;

    Job job = {&src, &dst, {}, &p.set, isFP};
    ownGetKernelSetExtent(kernels, nKernels, &job.e);
    // Bit 2 says source and destination are the same header, bit 1 that the source is tiled, bit 0
    // that the destination is. One header has one tileInfo, so the same image gives only 4 or 7,
    // never 5 or 6.
    const int e = 4 * (srcImage == dstImage) + 2 * (srcImage->tileInfo != nullptr) + (dstImage->tileInfo != nullptr);
    switch (e) {
    case 0: return convolveStrips(job);
    case 2:
    case 4: return convolveCopy(job);
    // Left for this branch are 1, 3 and 7, all with a tiled destination, so makeTileView can rely
    // on tileInfo being present.
    default: return convolveTiled(job, e);
    }
}
