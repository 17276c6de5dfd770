// The zoom: checks and parameters (zofZoom), the three tile walks and the
// block worker that builds the index tables and runs one kernel.
//
// Positions are doubles in source pixels from the source ROI origin; they
// become indices by truncation after adding 1e-07, so a position that is
// mathematically whole never falls to the index below.
#include "geometry/zofZoom.h"

#include <limits.h>
#include <math.h>
#include <stddef.h>

#include "core/owncpu.h"
#include "core/ownmem.h"
#include "core/owngeom.h"
#include "core/ownrect.h"
#include "core/ownsample.h"
#include "core/ownvalid.h"
#include "core/zofand.h"
#include "core/zoferr.h"
#include "geometry/zofZoom_kernels.h"

namespace {

const char kName[] = "zofZoom";
const char kModule[] = "zofZoom";
const char kIncorrectImage[] = "Incorrect Image";
const char kAllocationFailure[] = "Allocation failure";
const char kCoiMismatch[] = "srcImage COI != dstImage COI";
const char kTileWrite[] = "Error get tile to write";

// Lines of the reports.
enum {
    kLineSrcImage = 811,
    kLineDstImage = 812,
    kLineInterpolate = 813,
    kLineDepths = 814,
    kLineDepth = 815,
    kLineDataOrder = 816,
    kLineXRatio = 817,
    kLineYRatio = 818,
    kLineInPlace = 855,
    kLineMaskZoom = 420,
    kLineMaskAnd = 428,
    kLineAllocation = 430,
    kLineCoiCount = 483,
    kLineCoiSingle = 486,
    kLineBothTiledWrite = 1007,
    kLineFetch = 1009,
    kLineDstTiledWrite = 1487,
};

// The tiled-source walk cuts the destination into blocks of this size.
const int kSourceWalkBlock = 64;

void report(int status, const char *message, int line) { ownReportError(status, kName, message, kModule, line); }

// trunc(v) held to [lo, hi]; NaN gives lo.  Keeps every position that a
// header allows inside the integer range before it is converted.
long long truncIn(double v, long long lo, long long hi)
{
    if (!(v >= static_cast<double>(lo)))
        return lo;
    if (v >= static_cast<double>(hi))
        return hi;
    return static_cast<long long>(v);
}

int truncInt(double v) { return static_cast<int>(truncIn(v, INT_MIN, INT_MAX)); }

// The zoom parameters of one call, handed unchanged to every block.
struct Zoom {
    double xFactor, yFactor;
    int interpolate;
    double xStep, yStep;
    int xRem, yRem;
};

// ---- the block worker ------------------------------------------------------

// One image's side of a block: the ROI origin, its extent cut to the image,
// and the processed channels.
struct Side {
    int x, y;
    long long w, h;
    int first, count;
};

// False when the ROI starts at or beyond the image's right or bottom edge.
bool sideOf(const ZofImage *image, Side *s)
{
    s->x = 0;
    s->y = 0;
    s->w = image->width;
    s->h = image->height;
    int coi = 0;
    if (const ZofROI *roi = image->roi) {
        if (roi->offsetX >= image->width || roi->offsetY >= image->height)
            return false;
        s->x = roi->offsetX;
        s->y = roi->offsetY;
        if (roi->width < s->w - s->x)
            s->w = roi->width;
        else
            s->w -= s->x;
        if (roi->height < s->h - s->y)
            s->h = roi->height;
        else
            s->h -= s->y;
        coi = roi->coi;
    }
    if (coi > 0) {
        s->first = coi - 1;
        s->count = 1;
    } else {
        s->first = 0;
        s->count = image->nChannels - (image->alphaChannel != 0 ? 1 : 0);
    }
    return true;
}

// The ROI of a mask image (its whole size without one).
void maskRoi(const ZofImage *mask, int *x, int *y, int *w, int *h)
{
    if (const ZofROI *roi = mask->roi) {
        *x = roi->offsetX;
        *y = roi->offsetY;
        *w = roi->width;
        *h = roi->height;
    } else {
        *x = 0;
        *y = 0;
        *w = mask->width;
        *h = mask->height;
    }
}

// The destination mask's ROI clipped to the mask image: false when its
// origin lies at or beyond the image (nothing may be written).
bool clippedMaskRoi(const ZofImage *mask, int *x, int *y, long long *w, long long *h)
{
    int mw, mh;
    maskRoi(mask, x, y, &mw, &mh);
    if (*x >= mask->width || *y >= mask->height)
        return false;
    *w = mw < static_cast<long long>(mask->width) - *x ? mw : static_cast<long long>(mask->width) - *x;
    *h = mh < static_cast<long long>(mask->height) - *y ? mh : static_cast<long long>(mask->height) - *y;
    return true;
}

// Output extent on one axis with clip set: the source's extent over the
// factor, at most the destination's, at least 1.
int clippedExtent(long long srcExtent, double factor, long long dstExtent)
{
    const long long c = truncIn(static_cast<double>(srcExtent) / factor + 1e-07, 0, INT_MAX);
    const long long out = dstExtent <= c ? dstExtent : c;
    return out < 1 ? 1 : static_cast<int>(out);
}

// Every buffer of one block, released together.
struct BlockBuffers {
    ZofImage *mask = nullptr;
    long long *rowOffsets = nullptr;
    int *colOffsets = nullptr;
    float *rowFractions = nullptr;
    float *colFractions = nullptr;
    float *rows[4] = {nullptr, nullptr, nullptr, nullptr};

    ~BlockBuffers()
    {
        ownAlignedFree(rowOffsets);
        ownAlignedFree(colOffsets);
        ownAlignedFree(rowFractions);
        ownAlignedFree(colFractions);
        for (float *r : rows)
            ownAlignedFree(r);
        zofDeallocate(mask, ZOF_FREE_ALL);
    }
};

// The temporary mask: the source mask zoomed to the output size, ANDed with
// the destination mask.  Zero-filled, so pixels that the mask zoom does not
// reach stay unwritten.  False when the block ends here (reported).
bool makeMask(ZofImage *src, ZofImage *dst, const Zoom &z, int outW, int outH, BlockBuffers *b)
{
    ZofImage *srcMask = src->mask;
    b->mask = zofCreateImageHeader(1, 0, static_cast<int>(ZOF_DEPTH_1U), "GRAY", "GRAY", ZOF_ORDER_INTERLEAVED,
                                   srcMask->origin, 4, outW, outH, nullptr, nullptr, 0, nullptr);
    if (!b->mask) {
        report(ZOF_STS_NO_MEMORY, kAllocationFailure, kLineAllocation);
        return false;
    }
    zofAllocateImage(b->mask, 1, 0);
    if (!b->mask->imageData) {
        report(ZOF_STS_NO_MEMORY, kAllocationFailure, kLineAllocation);
        return false;
    }
    int maskSrcW = truncInt(z.xFactor * outW + 1e-07);
    if (maskSrcW < 1)
        maskSrcW = truncInt(outW / z.xFactor + 1e-07);
    int maskSrcH = truncInt(z.yFactor * outH + 1e-07);
    if (maskSrcH < 1)
        maskSrcH = truncInt(outH / z.yFactor + 1e-07);
    zofResize(srcMask, b->mask, outW, maskSrcW, outH, maskSrcH, ZOF_INTER_NN);
    if (ownGetErrStatus() < 0) {
        report(ZOF_STS_BACKTRACE, "", kLineMaskZoom);
        return false;
    }
    if (dst->mask) {
        zofAnd(b->mask, dst->mask, b->mask);
        if (ownGetErrStatus() < 0) {
            report(ZOF_STS_BACKTRACE, "", kLineMaskAnd);
            return false;
        }
    }
    return true;
}

// The index (and fraction) of every position on one axis.  pos0 is the
// block's start; positions advance by `step` one at a time.
//   origin      the ROI's offset in the image; extent the image's size
//   limit       the last column or row the linear kernel may read
//   scale       samples (columns) or bytes (rows) per index
template <class Offset>
void axisTables(int interpolate, double pos0, double step, int count, int origin, long long extent,
                long long limit, long long scale, Offset *offsets, float *fractions)
{
    double pos = pos0;
    for (int i = 0; i < count; ++i, pos += step) {
        long long k;
        float f = 0.0f;
        if (interpolate == ZOF_INTER_NN) {
            // Held to the image: a stored ROI wider than the image would
            // otherwise put the last index past it.
            k = truncIn(pos + 1e-07, 0, extent - origin - 1);
        } else if (interpolate == ZOF_INTER_LINEAR) {
            k = truncIn(pos + 1e-07, 0, limit);
            if (k == limit) {
                // The image's last column: the left node one before it, all
                // the weight on it.
                k = limit - 1;
                f = 1.0f;
            } else {
                f = static_cast<float>(pos - static_cast<double>(k));
            }
        } else {
            k = truncIn(pos + 1e-07, -origin, extent - 1 - origin);
            const long long a = origin + k;
            // The four nodes k - 1 .. k + 2 stay inside the image: the
            // stencil moves in at the edges and t leaves [0, 1).
            if (a == extent - 1) {
                k -= 2;
                f = 2.0f;
            } else {
                if (a == 0)
                    k += 1;
                else if (a == extent - 2)
                    k -= 1;
                f = static_cast<float>(pos - static_cast<double>(k));
            }
        }
        offsets[i] = static_cast<Offset>(k * scale);
        if (fractions)
            fractions[i] = f;
    }
}

bool allocate(void **block, long long bytes)
{
    *block = ownAlignedAllocSize(bytes);
    return *block != nullptr;
}

} // namespace

void ownZoomBlock(ZofImage *src, ZofImage *dst, double xFactor, double yFactor, int interpolate, double xStart,
                  double yStart, double xStep, double yStep, int clip, int xRem, int yRem)
{
    const Zoom z{xFactor, yFactor, interpolate, xStep, yStep, xRem, yRem};
    Side s, d;
    if (!sideOf(src, &s))
        return;
    long long xLimit = static_cast<long long>(src->width) - s.x - 1;
    long long yLimit = static_cast<long long>(src->height) - s.y - 1;
    if (const ZofImage *mask = src->mask) {
        int mx, my, mw, mh;
        maskRoi(mask, &mx, &my, &mw, &mh);
        if (mw < s.w) {
            xLimit -= s.w - mw;
            s.w = mw;
        }
        if (mh < s.h) {
            yLimit -= s.h - mh;
            s.h = mh;
        }
    }
    if (!sideOf(dst, &d))
        return;
    // A destination mask limits the output to its ROI as far as that lies on
    // the mask image.
    int dstMaskX = 0, dstMaskY = 0;
    if (const ZofImage *mask = dst->mask) {
        long long mw, mh;
        if (!clippedMaskRoi(mask, &dstMaskX, &dstMaskY, &mw, &mh))
            return;
        if (mw < d.w)
            d.w = mw;
        if (mh < d.h)
            d.h = mh;
    }
    int outW, outH;
    if (clip) {
        outW = clippedExtent(s.w, xFactor, d.w);
        outH = clippedExtent(s.h, yFactor, d.h);
    } else {
        outW = static_cast<int>(d.w);
        outH = static_cast<int>(d.h);
    }

    BlockBuffers b;
    const unsigned char *maskRow = nullptr;
    int maskStep = 0, maskBitOffset = 0;
    if (src->mask) {
        if (!makeMask(src, dst, z, outW, outH, &b))
            return;
        maskRow = reinterpret_cast<const unsigned char *>(b.mask->imageData);
        maskStep = b.mask->widthStep;
    } else if (const ZofImage *mask = dst->mask) {
        maskRow = ownRowPtr(mask->imageData, dstMaskY, mask->widthStep);
        maskStep = mask->widthStep;
        maskBitOffset = dstMaskX;
    }

    if (s.first != 0 || d.first != 0) {
        if (s.count != 1 || d.count != 1) {
            report(ZOF_STS_FAILURE, kCoiMismatch, kLineCoiSingle);
            return;
        }
    } else if (s.count != d.count) {
        report(ZOF_STS_FAILURE, kCoiMismatch, kLineCoiCount);
        return;
    }

    const unsigned depth = src->depth;
    const bool planar = src->dataOrder == ZOF_ORDER_PLANAR && depth != ZOF_DEPTH_1U;
    const long long bytes = ownGetPixelBytes(depth);
    const long long srcPlane = static_cast<long long>(src->widthStep) * src->height;
    const long long dstPlane = static_cast<long long>(dst->widthStep) * dst->height;
    auto origin = [&](const ZofImage *image, const Side &side, long long plane) {
        long long offset = static_cast<long long>(side.y) * image->widthStep;
        if (depth == ZOF_DEPTH_1U)
            return offset;
        if (planar)
            return offset + side.first * plane + side.x * bytes;
        return offset + (static_cast<long long>(side.x) * image->nChannels + side.first) * bytes;
    };
    const unsigned char *srcStart =
        reinterpret_cast<const unsigned char *>(src->imageData) + static_cast<ptrdiff_t>(origin(src, s, srcPlane));
    unsigned char *dstStart =
        reinterpret_cast<unsigned char *>(dst->imageData) + static_cast<ptrdiff_t>(origin(dst, d, dstPlane));
    const int count = s.count;
    const long long pixel = planar || depth == ZOF_DEPTH_1U ? 1 : src->nChannels;

    const bool smooth = interpolate != ZOF_INTER_NN;
    const long long rowFloats = static_cast<long long>(outW) * (planar ? 1 : count);
    const int nRows = interpolate == ZOF_INTER_CUBIC ? 4 : interpolate == ZOF_INTER_LINEAR ? 2 : 0;
    bool ok = true;
    for (int i = 0; i < nRows && ok; ++i)
        ok = allocate(reinterpret_cast<void **>(&b.rows[i]), rowFloats * 4);
    ok = ok && allocate(reinterpret_cast<void **>(&b.rowOffsets), static_cast<long long>(outH) * 8) &&
         allocate(reinterpret_cast<void **>(&b.colOffsets), static_cast<long long>(outW) * 4);
    if (smooth)
        ok = ok && allocate(reinterpret_cast<void **>(&b.rowFractions), static_cast<long long>(outH) * 4) &&
             allocate(reinterpret_cast<void **>(&b.colFractions), static_cast<long long>(outW) * 4);
    if (!ok) {
        report(ZOF_STS_NO_MEMORY, kAllocationFailure, kLineAllocation);
        return;
    }

    // Nearest-neighbour positions start half a pixel in on an axis whose
    // ratio leaves a remainder.
    const double x0 = xStart + (interpolate == ZOF_INTER_NN && xRem != 0 ? 0.5 : 0.0);
    const double y0 = yStart + (interpolate == ZOF_INTER_NN && yRem != 0 ? 0.5 : 0.0);
    axisTables(interpolate, y0, yStep, outH, s.y, src->height, yLimit, src->widthStep, b.rowOffsets,
               b.rowFractions);
    axisTables(interpolate, x0, xStep, outW, s.x, src->width, xLimit, pixel, b.colOffsets, b.colFractions);

    const int srcStep = src->widthStep, dstStep = dst->widthStep;
    const int depthIndex = depth == ZOF_DEPTH_8U ? 0 : depth == ZOF_DEPTH_16U ? 1 : depth == ZOF_DEPTH_32F ? 2 : -1;
    if (depth == ZOF_DEPTH_1U) {
        ownZoomNearest1u(srcStart, dstStart, dstStep, outW, outH, s.x, d.x, b.rowOffsets, b.colOffsets, maskRow,
                         maskStep, maskBitOffset);
        return;
    }
    if (depthIndex < 0)
        return;
    static const ZofZoomNearestPlane kNearestPlane[3] = {ownZoomNearest8uPlane, ownZoomNearest16uPlane,
                                                         ownZoomNearest32fPlane};
    static const ZofZoomNearestPixel kNearestPixel[3] = {ownZoomNearest8uPixel, ownZoomNearest16uPixel,
                                                         ownZoomNearest32fPixel};
    static const ZofZoomLinearKernel kLinearSse2[2][3] = {
        {ownZoomLinear8uPixel, ownZoomLinear16uPixel, ownZoomLinear32fPixel},
        {ownZoomLinear8uPlane, ownZoomLinear16uPlane, ownZoomLinear32fPlane}};
    static const ZofZoomLinearKernel kLinearAvx2[2][3] = {
        {ownZoomLinear8uPixelAvx2, ownZoomLinear16uPixelAvx2, ownZoomLinear32fPixelAvx2},
        {ownZoomLinear8uPlaneAvx2, ownZoomLinear16uPlaneAvx2, ownZoomLinear32fPlaneAvx2}};
    static const ZofZoomCubicKernel kCubicSse2[2][3] = {
        {ownZoomCubic8uPixel, ownZoomCubic16uPixel, ownZoomCubic32fPixel},
        {ownZoomCubic8uPlane, ownZoomCubic16uPlane, ownZoomCubic32fPlane}};
    static const ZofZoomCubicKernel kCubicAvx2[2][3] = {
        {ownZoomCubic8uPixelAvx2, ownZoomCubic16uPixelAvx2, ownZoomCubic32fPixelAvx2},
        {ownZoomCubic8uPlaneAvx2, ownZoomCubic16uPlaneAvx2, ownZoomCubic32fPlaneAvx2}};
    // The kernels of the level this process runs.
    const bool avx2 = ownCpuLevel() == kZofCpuAvx2;
    const ZofZoomLinearKernel(*const kLinear)[3] = avx2 ? kLinearAvx2 : kLinearSse2;
    const ZofZoomCubicKernel(*const kCubic)[3] = avx2 ? kCubicAvx2 : kCubicSse2;
    // Arguments 8 and 9 of the linear and cubic kernels.
    const long long step8 = planar ? srcPlane : src->nChannels;
    const long long step9 = planar ? dstPlane : dst->nChannels;
    switch (interpolate) {
    case ZOF_INTER_NN:
        if (planar)
            kNearestPlane[depthIndex](srcStart, dstStart, dstStep, outW, outH, count, srcPlane, dstPlane,
                                      b.rowOffsets, b.colOffsets, maskRow, maskStep, maskBitOffset);
        else
            kNearestPixel[depthIndex](srcStart, dstStart, dstStep, outW, outH, count, dst->nChannels, b.rowOffsets,
                                      b.colOffsets, maskRow, maskStep, maskBitOffset);
        break;
    case ZOF_INTER_LINEAR:
        kLinear[planar][depthIndex](srcStart, dstStart, srcStep, dstStep, outW, outH, count, step8, step9,
                                    b.rowOffsets, b.colOffsets, b.rowFractions, b.colFractions, b.rows[0],
                                    b.rows[1], maskRow, maskStep, maskBitOffset);
        break;
    case ZOF_INTER_CUBIC:
        kCubic[planar][depthIndex](srcStart, dstStart, srcStep, dstStep, outW, outH, count, step8, step9,
                                   b.rowOffsets, b.colOffsets, b.rowFractions, b.colFractions, b.rows[0], b.rows[1],
                                   b.rows[2], b.rows[3], maskRow, maskStep, maskBitOffset);
        break;
    default:
        break;
    }
}

// ---- the tile grid and the walks ---------------------------------------------

int ownZoomTileGrid(const ZofImage *src, const ZofImage *dst, int *outH, int *outW, int *xInTile, int *yInTile,
                    int *tileH, int *tileW, int *firstCol, int *firstRow, int *nCols, int *nRows, double xFactor,
                    double yFactor)
{
    Side s, d;
    // An origin at or beyond an image leaves nothing to write.
    if (!sideOf(src, &s) || !sideOf(dst, &d))
        return 0;
    if (const ZofImage *mask = src->mask) {
        int mx, my, mw, mh;
        maskRoi(mask, &mx, &my, &mw, &mh);
        if (mw < s.w)
            s.w = mw;
        if (mh < s.h)
            s.h = mh;
    }
    if (const ZofImage *mask = dst->mask) {
        int mx, my;
        long long mw, mh;
        if (!clippedMaskRoi(mask, &mx, &my, &mw, &mh))
            return 0;
        if (mw < d.w)
            d.w = mw;
        if (mh < d.h)
            d.h = mh;
    }
    if (s.w <= 0 || s.h <= 0 || d.w <= 0 || d.h <= 0)
        return 0;
    const int w = clippedExtent(s.w, xFactor, d.w);
    const int h = clippedExtent(s.h, yFactor, d.h);
    const ZofTileInfo *tiles = dst->tileInfo;
    const int tw = tiles->tileWidth, th = tiles->tileHeight;
    *outW = w;
    *outH = h;
    *tileW = tw;
    *tileH = th;
    *firstCol = d.x / tw;
    *firstRow = d.y / th;
    *xInTile = d.x - *firstCol * tw;
    *yInTile = d.y - *firstRow * th;
    *nCols = static_cast<int>((static_cast<long long>(d.x) + w - 1) / tw - *firstCol + 1);
    *nRows = static_cast<int>((static_cast<long long>(d.y) + h - 1) / th - *firstRow + 1);
    return 1;
}

namespace {

// The grid of one walk and the geometry of its blocks.
struct Grid {
    int outH, outW, xInTile, yInTile, tileH, tileW, firstCol, firstRow, nCols, nRows;

    int blockWidth(int c) const
    {
        if (c == 0)
            return nCols == 1 ? outW : tileW - xInTile;
        if (c == nCols - 1)
            return (xInTile + outW - 1) % tileW + 1;
        return tileW;
    }
    int blockHeight(int r) const
    {
        if (r == 0)
            return nRows == 1 ? outH : tileH - yInTile;
        if (r == nRows - 1)
            return (yInTile + outH - 1) % tileH + 1;
        return tileH;
    }
    // Output columns (rows) before the block.
    int before(int c, int tile, int inTile) const { return c == 0 ? 0 : (tile - inTile) + (c - 1) * tile; }
    int colsBefore(int c) const { return before(c, tileW, xInTile); }
    int rowsBefore(int r) const { return before(r, tileH, yInTile); }
};

// Where a block starts sampling on one axis: from the ROI origin for the
// first block, else from the product of the step and the block's offset, so
// that no error accumulates from block to block.
void blockStart(int roiOrigin, int before, double step, int *index, double *start)
{
    if (before == 0) {
        *index = roiOrigin;
        *start = 0.0;
        return;
    }
    const double p = roiOrigin + before * step;
    *index = truncInt(p + 1e-07);
    *start = p - *index;
}

int maskStart(int maskOrigin, int before, double step)
{
    return before == 0 ? maskOrigin : truncInt(before * step + maskOrigin + 1e-07);
}

// The caller's header fields that a walk points at its own records, put back
// on every way out.
class Restore {
public:
    Restore(ZofImage *src, ZofImage *dst)
        : src_(src), dst_(dst), srcRoi_(src->roi), dstRoi_(dst->roi), dstTiles_(dst->tileInfo),
          srcMask_(src->mask), dstMask_(dst->mask), srcMaskRoi_(src->mask ? src->mask->roi : nullptr),
          dstMaskRoi_(dst->mask ? dst->mask->roi : nullptr)
    {
    }
    // Points a header's ROI at a working record.  (The compiler cannot see
    // that the destructor puts the caller's pointer back before the record
    // goes out of scope.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
    static void point(ZofImage *image, ZofROI *roi) { image->roi = roi; }
#pragma GCC diagnostic pop
    ~Restore()
    {
        if (dstMask_)
            dstMask_->roi = dstMaskRoi_;
        if (srcMask_)
            srcMask_->roi = srcMaskRoi_;
        dst_->tileInfo = dstTiles_;
        dst_->roi = dstRoi_;
        src_->roi = srcRoi_;
    }
    Restore(const Restore &) = delete;
    Restore &operator=(const Restore &) = delete;

private:
    ZofImage *src_, *dst_;
    ZofROI *srcRoi_, *dstRoi_;
    ZofTileInfo *dstTiles_;
    ZofImage *srcMask_, *dstMask_;
    ZofROI *srcMaskRoi_, *dstMaskRoi_;
};

// The working ROIs of the mask images for one walk.
struct MaskRois {
    ZofImage *srcMask, *dstMask;
    ZofROI srcBase{}, dstBase{}; // the masks' own ROIs (whole images without)
    ZofROI srcWork, dstWork;

    MaskRois(ZofImage *src, ZofImage *dst) : srcMask(src->mask), dstMask(dst->mask)
    {
        if (srcMask)
            srcBase = baseOf(srcMask);
        if (dstMask)
            dstBase = baseOf(dstMask);
        srcWork = srcBase;
        dstWork = dstBase;
    }
    static ZofROI baseOf(const ZofImage *mask)
    {
        ZofROI r{0, 0, 0, 0, 0};
        maskRoi(mask, &r.offsetX, &r.offsetY, &r.width, &r.height);
        r.coi = mask->roi ? mask->roi->coi : 0;
        return r;
    }
    // Points the masks at the working ROIs (the caller's Restore puts the
    // originals back).
    void attach()
    {
        if (srcMask)
            srcMask->roi = &srcWork;
        if (dstMask)
            dstMask->roi = &dstWork;
    }
    // srcW, srcH: the source mask's working size (its ROI's unless given).
    void place(const Zoom &z, int cb, int rb, int blockW, int blockH, int srcW = -1, int srcH = -1)
    {
        if (srcMask) {
            srcWork = srcBase;
            srcWork.offsetX = maskStart(srcBase.offsetX, cb, z.xStep);
            srcWork.offsetY = maskStart(srcBase.offsetY, rb, z.yStep);
            if (srcW > 0) {
                srcWork.width = srcW;
                srcWork.height = srcH;
            }
        }
        if (dstMask) {
            dstWork = dstBase;
            dstWork.offsetX = static_cast<int>(static_cast<long long>(dstBase.offsetX) + cb);
            dstWork.offsetY = static_cast<int>(static_cast<long long>(dstBase.offsetY) + rb);
            dstWork.width = blockW;
            dstWork.height = blockH;
        }
    }
};

// The source rectangle of a block on one axis (columns; rows alike):
// start, size, margin before the ROI origin and the ROI's size.
struct Span {
    int start, size, margin, roiSize;
};

// False when the rectangle cannot be described by 32-bit sizes.
bool spanOf(int interpolate, double factor, int blockSize, int start, int imageSize, Span *span)
{
    const double wide = factor <= 1.0 ? blockSize + 1.0 : ceil(blockSize * factor) + 1.0;
    if (!(wide < INT_MAX - 8.0))
        return false;
    long long w = static_cast<long long>(wide);
    long long x = start;
    span->roiSize = static_cast<int>(w);
    span->margin = 0;
    if (interpolate == ZOF_INTER_NN) {
        // Cut at the image's far edge: indices beyond it are held to the
        // image's last pixel, never taken from border fill.
        if (x + w > imageSize)
            w = imageSize - x > 1 ? imageSize - x : 1;
    } else {
        w = x + w < imageSize ? w + 1 : imageSize - x;
        if (interpolate == ZOF_INTER_CUBIC && x + w < imageSize)
            w += 1;
        if (x > 0) {
            x -= 1;
            w += 1;
            span->margin = 1;
            if (interpolate == ZOF_INTER_CUBIC) {
                // A rectangle cut short at the far edge is widened to four
                // pixels towards the near one.
                if (w == 2) {
                    x -= 2;
                    w += 2;
                    span->margin = 3;
                } else if (w == 3) {
                    x -= 1;
                    w += 1;
                    span->margin = 2;
                }
            }
        }
        if (w < 1)
            w = 1;
    }
    span->start = static_cast<int>(x);
    span->size = static_cast<int>(w);
    return true;
}

// The fetched source rectangle of one block and its working header.
class SourceRect {
public:
    ~SourceRect() { ownFreeRect(rect_); }
    // False when the rectangle cannot be had.
    bool fetch(ZofImage *src, const Zoom &z, int blockW, int blockH, int xs, int ys)
    {
        Span sx, sy;
        if (!spanOf(z.interpolate, z.xFactor, blockW, xs, src->width, &sx) ||
            !spanOf(z.interpolate, z.yFactor, blockH, ys, src->height, &sy))
            return false;
        int step = 0;
        rect_ = ownGetRect(src, sx.start, sy.start, sx.size, sy.size, &step);
        if (!rect_)
            return false;
        header_ = *src;
        header_.width = sx.size;
        header_.height = sy.size;
        header_.widthStep = step;
        header_.imageData = static_cast<char *>(rect_);
        header_.imageDataBase = nullptr;
        header_.tileInfo = nullptr;
        roi_ = ZofROI{src->roi ? src->roi->coi : 0, sx.margin, sy.margin, sx.roiSize, sy.roiSize};
        header_.roi = &roi_;
        return true;
    }
    void release()
    {
        ownFreeRect(rect_);
        rect_ = nullptr;
    }
    ZofImage *header() { return &header_; }

private:
    void *rect_ = nullptr;
    ZofImage header_;
    ZofROI roi_;
};

// A destination tile held for writing, released on every way out.
class HeldTile {
public:
    explicit HeldTile(ZofImage *dst) : dst_(dst) {}
    ~HeldTile() { release(); }
    // The tile's pixels, or null when the host did not deliver it.
    void *request(int col, int row)
    {
        ZofTileInfo *tiles = dst_->tileInfo;
        tiles->callBack(dst_, col, row, ZOF_TILE_WRITE);
        tile_ = tiles->tileData;
        col_ = col;
        row_ = row;
        return tile_;
    }
    void release()
    {
        if (!tile_)
            return;
        ZofTileInfo *tiles = dst_->tileInfo;
        tiles->tileData = tile_;
        tile_ = nullptr;
        tiles->callBack(dst_, col_, row_, ZOF_TILE_RELEASE);
    }

private:
    ZofImage *dst_;
    void *tile_ = nullptr;
    int col_ = 0, row_ = 0;
};

// The working header of a destination tile with the block's ROI.
struct TileHeader {
    ZofImage header;
    ZofROI roi;

    void set(const ZofImage *dst, int tileStep, void *tile, const Grid &g, int c, int r, int blockW, int blockH)
    {
        header = *dst;
        header.width = g.tileW;
        header.height = g.tileH;
        header.widthStep = tileStep;
        header.tileInfo = nullptr;
        header.imageData = static_cast<char *>(tile);
        header.imageDataBase = nullptr;
        roi = ZofROI{dst->roi ? dst->roi->coi : 0, c == 0 ? g.xInTile : 0, r == 0 ? g.yInTile : 0, blockW, blockH};
        header.roi = &roi;
    }
};

bool gridOf(const ZofImage *src, const ZofImage *dst, const Zoom &z, Grid *g)
{
    return ownZoomTileGrid(src, dst, &g->outH, &g->outW, &g->xInTile, &g->yInTile, &g->tileH, &g->tileW,
                           &g->firstCol, &g->firstRow, &g->nCols, &g->nRows, z.xFactor, z.yFactor) != 0;
}

void roiOrigin(const ZofImage *image, int *x, int *y)
{
    *x = image->roi ? image->roi->offsetX : 0;
    *y = image->roi ? image->roi->offsetY : 0;
}

// Both images tiled: one block per destination tile, the source fetched as
// a rectangle per block.
void walkBothTiled(ZofImage *src, ZofImage *dst, const Zoom &z)
{
    Grid g;
    if (!gridOf(src, dst, z, &g))
        return;
    // Working records first: they outlive the pointers to them.
    MaskRois masks(src, dst);
    // (Before the masks point at working records: the row step comes with
    // a validation of the header.)
    const int tileStep = ownGetTileWidthStep(dst);
    Restore restore(src, dst);
    masks.attach();
    int srcX, srcY;
    roiOrigin(src, &srcX, &srcY);
    HeldTile tile(dst);
    SourceRect rect;
    TileHeader work;
    for (int r = 0; r < g.nRows; ++r)
        for (int c = 0; c < g.nCols; ++c) {
            void *pixels = tile.request(g.firstCol + c, g.firstRow + r);
            if (!pixels) {
                report(ZOF_STS_FAILURE, kTileWrite, kLineBothTiledWrite);
                return;
            }
            const int bw = g.blockWidth(c), bh = g.blockHeight(r);
            const int cb = g.colsBefore(c), rb = g.rowsBefore(r);
            work.set(dst, tileStep, pixels, g, c, r, bw, bh);
            masks.place(z, cb, rb, bw, bh);
            int xs, ys;
            double xStart, yStart;
            blockStart(srcX, cb, z.xStep, &xs, &xStart);
            blockStart(srcY, rb, z.yStep, &ys, &yStart);
            if (!rect.fetch(src, z, bw, bh, xs, ys)) {
                tile.release();
                report(ZOF_STS_NO_MEMORY, kAllocationFailure, kLineFetch);
                return;
            }
            if (ownGetErrStatus() < 0)
                return;
            ownZoomBlock(rect.header(), &work.header, z.xFactor, z.yFactor, z.interpolate, xStart, yStart, z.xStep,
                         z.yStep, 0, z.xRem, z.yRem);
            tile.release();
            rect.release();
        }
}

// Only the source tiled: blocks of 64 x 64 destination pixels written in
// place, the source fetched as a rectangle per block.
void walkTiledSource(ZofImage *src, ZofImage *dst, const Zoom &z)
{
    ZofTileInfo blocks{};
    blocks.tileWidth = kSourceWalkBlock;
    blocks.tileHeight = kSourceWalkBlock;
    MaskRois masks(src, dst);
    ZofROI dstWork{};
    Restore restore(src, dst);
    dst->tileInfo = &blocks;
    Grid g;
    const bool any = gridOf(src, dst, z, &g);
    dst->tileInfo = nullptr;
    if (!any)
        return;
    masks.attach();
    int srcX, srcY, dstX, dstY;
    roiOrigin(src, &srcX, &srcY);
    roiOrigin(dst, &dstX, &dstY);
    const int coi = dst->roi ? dst->roi->coi : 0;
    Restore::point(dst, &dstWork);
    SourceRect rect;
    for (int r = 0; r < g.nRows; ++r)
        for (int c = 0; c < g.nCols; ++c) {
            const int bw = g.blockWidth(c), bh = g.blockHeight(r);
            const int cb = g.colsBefore(c), rb = g.rowsBefore(r);
            dstWork = ZofROI{coi, c == 0 ? dstX : (g.firstCol + c) * kSourceWalkBlock,
                             r == 0 ? dstY : (g.firstRow + r) * kSourceWalkBlock, bw, bh};
            int xs, ys;
            double xStart, yStart;
            blockStart(srcX, cb, z.xStep, &xs, &xStart);
            blockStart(srcY, rb, z.yStep, &ys, &yStart);
            if (!rect.fetch(src, z, bw, bh, xs, ys)) {
                report(ZOF_STS_NO_MEMORY, kAllocationFailure, kLineFetch);
                return;
            }
            masks.place(z, cb, rb, bw, bh, rect.header()->width, rect.header()->height);
            if (ownGetErrStatus() < 0)
                return;
            ownZoomBlock(rect.header(), dst, z.xFactor, z.yFactor, z.interpolate, xStart, yStart, z.xStep, z.yStep,
                         0, z.xRem, z.yRem);
            rect.release();
        }
}

// Only the destination tiled: one block per destination tile, the source
// read in place through a ROI moved to where the block samples.  Every block
// is attempted, whatever an earlier one reported.
void walkTiledDestination(ZofImage *src, ZofImage *dst, const Zoom &z)
{
    Grid g;
    if (!gridOf(src, dst, z, &g))
        return;
    MaskRois masks(src, dst);
    ZofROI srcWork{src->roi ? src->roi->coi : 0, 0, 0, src->roi ? src->roi->width : src->width,
                   src->roi ? src->roi->height : src->height};
    // (Before the masks point at working records: the row step comes with
    // a validation of the header.)
    const int tileStep = ownGetTileWidthStep(dst);
    Restore restore(src, dst);
    masks.attach();
    int srcX, srcY;
    roiOrigin(src, &srcX, &srcY);
    Restore::point(src, &srcWork);
    HeldTile tile(dst);
    TileHeader work;
    for (int r = 0; r < g.nRows; ++r)
        for (int c = 0; c < g.nCols; ++c) {
            void *pixels = tile.request(g.firstCol + c, g.firstRow + r);
            if (!pixels) {
                report(ZOF_STS_FAILURE, kTileWrite, kLineDstTiledWrite);
                return;
            }
            const int bw = g.blockWidth(c), bh = g.blockHeight(r);
            const int cb = g.colsBefore(c), rb = g.rowsBefore(r);
            work.set(dst, tileStep, pixels, g, c, r, bw, bh);
            masks.place(z, cb, rb, bw, bh);
            double xStart, yStart;
            blockStart(srcX, cb, z.xStep, &srcWork.offsetX, &xStart);
            blockStart(srcY, rb, z.yStep, &srcWork.offsetY, &yStart);
            ownZoomBlock(src, &work.header, z.xFactor, z.yFactor, z.interpolate, xStart, yStart, z.xStep, z.yStep,
                         0, z.xRem, z.yRem);
            tile.release();
        }
}

} // namespace

void zofZoom(ZofImage *srcImage, ZofImage *dstImage, int xDst, int xSrc, int yDst, int ySrc, int interpolate)
{
    if (ownCheckImage(srcImage) != 0) {
        report(ownGetErrStatus(), kIncorrectImage, kLineSrcImage);
        return;
    }
    if (ownCheckImage(dstImage) != 0) {
        report(ownGetErrStatus(), kIncorrectImage, kLineDstImage);
        return;
    }
    if (interpolate != ZOF_INTER_NN && interpolate != ZOF_INTER_LINEAR && interpolate != ZOF_INTER_CUBIC)
        report(ZOF_STS_BAD_ARGUMENT,
               "interpolate != ZOF_INTER_NN && interpolate != ZOF_INTER_LINEAR && interpolate != ZOF_INTER_CUBIC",
               kLineInterpolate);
    if (srcImage->depth != dstImage->depth)
        report(ZOF_STS_BAD_ARGUMENT, "srcImage->depth != dstImage->depth", kLineDepths);
    const unsigned depth = srcImage->depth;
    if (depth != ZOF_DEPTH_1U && depth != ZOF_DEPTH_8U && depth != ZOF_DEPTH_16U && depth != ZOF_DEPTH_32F)
        report(ZOF_STS_BAD_ARGUMENT,
               "srcImage->depth != ZOF_DEPTH_1U && srcImage->depth != ZOF_DEPTH_8U && srcImage->depth != "
               "ZOF_DEPTH_16U && srcImage->depth != ZOF_DEPTH_32F",
               kLineDepth);
    if (srcImage->dataOrder != dstImage->dataOrder)
        report(ZOF_STS_BAD_ARGUMENT, "srcImage->dataOrder != dstImage->dataOrder", kLineDataOrder);
    if (xDst < 1 || xSrc < 1)
        report(ZOF_STS_BAD_ARGUMENT, "xDst <= 0 || xSrc <= 0", kLineXRatio);
    if (yDst < 1 || ySrc < 1)
        report(ZOF_STS_BAD_ARGUMENT, "yDst <= 0 || ySrc <= 0", kLineYRatio);
    if (ownGetErrStatus() < 0)
        return;

    // Sources too small for the stencil, by the image's size (not the ROI's).
    if (depth == ZOF_DEPTH_1U || srcImage->width < 2 || srcImage->height < 2)
        interpolate = ZOF_INTER_NN;
    else if (interpolate == ZOF_INTER_CUBIC && (srcImage->width < 4 || srcImage->height < 4))
        interpolate = ZOF_INTER_LINEAR;

    Zoom z;
    z.interpolate = interpolate;
    z.xFactor = static_cast<double>(xSrc) / xDst;
    z.yFactor = static_cast<double>(ySrc) / yDst;
    // The source ROI's size as stored, not cut to the image.
    const double srcW = srcImage->roi ? srcImage->roi->width : srcImage->width;
    const double srcH = srcImage->roi ? srcImage->roi->height : srcImage->height;
    const double outWr = xDst * (srcW / xSrc);
    const double outHr = yDst * (srcH / ySrc);
    z.xRem = xSrc < xDst ? xDst % xSrc : xSrc % xDst;
    z.yRem = ySrc < yDst ? yDst % ySrc : ySrc % yDst;
    // Without a remainder nearest neighbour steps by the ratio; otherwise the
    // first and last output pixels of the full extent sample the first and
    // last source pixels.
    if (interpolate == ZOF_INTER_NN && z.xRem == 0)
        z.xStep = srcW / outWr;
    else
        z.xStep = outWr <= 1.0 ? 0.0 : (srcW - 1) / (outWr - 1.0);
    if (interpolate == ZOF_INTER_NN && z.yRem == 0)
        z.yStep = srcH / outHr;
    else
        z.yStep = outHr <= 1.0 ? 0.0 : (srcH - 1) / (outHr - 1.0);

    if (srcImage == dstImage) {
        report(ZOF_STS_BAD_ARGUMENT, "This function isn`t in-plase function", kLineInPlace);
        return;
    }
    if ((srcImage->alphaChannel != 0 && srcImage->nChannels == 1) ||
        (dstImage->alphaChannel != 0 && dstImage->nChannels == 1))
        return;

    if (srcImage->tileInfo && dstImage->tileInfo)
        walkBothTiled(srcImage, dstImage, z);
    else if (srcImage->tileInfo)
        walkTiledSource(srcImage, dstImage, z);
    else if (dstImage->tileInfo)
        walkTiledDestination(srcImage, dstImage, z);
    else
        ownZoomBlock(srcImage, dstImage, z.xFactor, z.yFactor, z.interpolate, 0.0, 0.0, z.xStep, z.yStep, 1, z.xRem,
                     z.yRem);
}
