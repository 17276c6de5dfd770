// The neighbourhood filter engine: the common region of two images, the
// channel passes, and the pieces each worker call computes, cut so that every
// window a piece needs lies in memory that can be read directly: the source
// itself, or a rectangle of it fetched with the border modes.
#include <limits.h>
#include <stdint.h>

#include "core/owngeom.h"
#include "core/ownrect.h"
#include "filters/zofnlf.h"

const ZofFilterWorker ownFilterKindTable[ZOF_KIND_COUNT] = {ownMaxFilter, ownMinFilter, ownMedianFilter,
                                                            ownFixedFilter, ownColorMedianFilter};

const unsigned char *ownGetMaskBit(const ZofImage *mask, int row, int col, unsigned char *bit)
{
    *bit = static_cast<unsigned char>(0x80u >> (col & 7));
    return reinterpret_cast<const unsigned char *>(mask->imageData) +
           static_cast<ptrdiff_t>(static_cast<long long>(row) * mask->widthStep) + (col >> 3);
}

int ownFilterDepthIndex(unsigned depth)
{
    switch (depth) {
    case ZOF_DEPTH_1U: return 0;
    case ZOF_DEPTH_8U: return 1;
    case ZOF_DEPTH_8S: return 2;
    case ZOF_DEPTH_16U: return 3;
    case ZOF_DEPTH_16S: return 4;
    case ZOF_DEPTH_32S: return 5;
    case ZOF_DEPTH_32F: return 6;
    default: return -1;
    }
}

namespace {

// A ROI cut to its image (the whole image without one); the size may come
// out at 0 or below when the ROI starts at or beyond the image's edge.
struct Rect {
    int x, y;
    long long w, h;
};

Rect rectOf(const ZofImage *image)
{
    const ZofROI *roi = image->roi;
    if (!roi)
        return {0, 0, image->width, image->height};
    Rect r{roi->offsetX, roi->offsetY, roi->width, roi->height};
    if (r.x + r.w > image->width)
        r.w = static_cast<long long>(image->width) - r.x;
    if (r.y + r.h > image->height)
        r.h = static_cast<long long>(image->height) - r.y;
    return r;
}

long long least(long long a, long long b) { return a < b ? a : b; }

// Where a piece's output goes: the destination's pixels or a delivered tile,
// and the piece's first output pixel in it.
struct Target {
    char *data;
    int step;
    long long planeSize;
    int x, y;
};

// One channel pass over the common region.  Offsets (ox, oy) count output
// pixels from the region's top-left.
class Walk {
public:
    Walk(const ZofImage *src, ZofImage *dst, const ZofFilterDescriptor *desc, int w, int h, int srcCoi, int dstCoi)
        : src_(const_cast<ZofImage *>(src)), dst_(dst), desc_(*desc), w_(w), h_(h)
    {
        const Rect s = rectOf(src), d = rectOf(dst);
        sx_ = s.x;
        sy_ = s.y;
        dx_ = d.x;
        dy_ = d.y;
        if (src->mask) {
            const Rect m = rectOf(src->mask);
            smx_ = m.x;
            smy_ = m.y;
        }
        if (dst->mask) {
            const Rect m = rectOf(dst->mask);
            dmx_ = m.x;
            dmy_ = m.y;
        }
        call_ = ZofFilterCall{};
        call_.srcCoi = srcCoi;
        call_.dstCoi = dstCoi;
        call_.desc = desc;
        call_.nChannels = dst->nChannels;
        call_.depthIndex = ownFilterDepthIndex(dst->depth);
        call_.dataOrder = dst->dataOrder;
        call_.srcMask = src->mask;
        call_.dstMask = dst->mask;
        worker_ = desc->kind >= 0 && desc->kind < ZOF_KIND_COUNT ? ownFilterKindTable[desc->kind] : nullptr;
    }

    int run()
    {
        const bool srcTiled = src_->imageData == nullptr;
        if (!dst_->tileInfo) {
            const Target t{dst_->imageData, dst_->widthStep, static_cast<long long>(dst_->widthStep) * dst_->height,
                           dx_, dy_};
            return srcTiled ? sourceBlocks(t) : strips(0, 0, w_, h_, t);
        }
        return destinationTiles(srcTiled);
    }

private:
    // The worker for the c x r output pixels at (ox, oy), read from srcData
    // whose row srcY, column srcX holds the first window's top-left pixel.
    int work(const char *srcData, int srcY, int srcX, int srcStep, long long srcPlaneSize, int ox, int oy, int c, int r,
             const Target &t)
    {
        ZofFilterCall k = call_;
        k.srcData = srcData;
        k.srcY = srcY;
        k.srcX = srcX;
        k.srcStep = srcStep;
        k.srcPlaneSize = srcPlaneSize;
        k.dstData = t.data;
        k.dstY = t.y + (oy - originY_);
        k.dstX = t.x + (ox - originX_);
        k.dstStep = t.step;
        k.dstPlaneSize = t.planeSize;
        k.height = r;
        k.width = c;
        k.srcMaskY = smy_ + oy;
        k.srcMaskX = smx_ + ox;
        k.dstMaskY = dmy_ + oy;
        k.dstMaskX = dmx_ + ox;
        return worker_ ? worker_(&k) : ZOF_STS_INTERNAL;
    }

    // The c x r outputs at (ox, oy) from one fetched rectangle of their
    // windows, freed right after the call.
    int fetched(int ox, int oy, int c, int r, const Target &t)
    {
        const long long fw = static_cast<long long>(c) + desc_.nCols - 1;
        const long long fh = static_cast<long long>(r) + desc_.nRows - 1;
        const long long x0 = static_cast<long long>(sx_) + ox - desc_.anchorX;
        const long long y0 = static_cast<long long>(sy_) + oy - desc_.anchorY;
        if (fw > INT_MAX || fh > INT_MAX || x0 < INT_MIN || y0 < INT_MIN)
            return ZOF_STS_NO_MEMORY;
        int step = 0;
        void *rect = ownGetRect(src_, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(fw),
                                static_cast<int>(fh), &step);
        if (!rect)
            return ZOF_STS_NO_MEMORY;
        const int outcome = work(static_cast<const char *>(rect), 0, 0, step, static_cast<long long>(step) * fh, ox, oy,
                                 c, r, t);
        ownFreeRect(rect);
        return outcome;
    }

    // An untiled source: strips whose windows cross an edge of the source
    // image are fetched, the interior is read in place.
    int strips(int ox, int oy, long long c, long long r, const Target &t)
    {
        const long long nCols = desc_.nCols, nRows = desc_.nRows, ax = desc_.anchorX, ay = desc_.anchorY;
        long long u = static_cast<long long>(sx_) + ox, v = static_cast<long long>(sy_) + oy;
        int outcome = ZOF_STS_OK;
        long long n = ax - u;
        if (n > 0) {
            n = least(n, c);
            if ((outcome = fetched(ox, oy, static_cast<int>(n), static_cast<int>(r), t)) != ZOF_STS_OK)
                return outcome;
            ox += static_cast<int>(n);
            u += n;
            c -= n;
        }
        if (c <= 0)
            return ZOF_STS_OK;
        n = (u + c - 1) - ax + nCols - src_->width;
        if (n > 0) {
            n = least(n, c);
            if ((outcome = fetched(static_cast<int>(ox + c - n), oy, static_cast<int>(n), static_cast<int>(r), t)) !=
                ZOF_STS_OK)
                return outcome;
            c -= n;
        }
        if (c <= 0)
            return ZOF_STS_OK;
        long long m = ay - v;
        if (m > 0) {
            m = least(m, r);
            if ((outcome = fetched(ox, oy, static_cast<int>(c), static_cast<int>(m), t)) != ZOF_STS_OK)
                return outcome;
            oy += static_cast<int>(m);
            v += m;
            r -= m;
        }
        if (r <= 0)
            return ZOF_STS_OK;
        m = (v + r - 1) - ay + nRows - src_->height;
        if (m > 0) {
            m = least(m, r);
            if ((outcome = fetched(ox, static_cast<int>(oy + r - m), static_cast<int>(c), static_cast<int>(m), t)) !=
                ZOF_STS_OK)
                return outcome;
            r -= m;
        }
        if (r <= 0)
            return ZOF_STS_OK;
        return work(src_->imageData, static_cast<int>(v - ay), static_cast<int>(u - ax), src_->widthStep,
                    static_cast<long long>(src_->widthStep) * src_->height, ox, oy, static_cast<int>(c),
                    static_cast<int>(r), t);
    }

    // A tiled source into an untiled destination: blocks of the source's
    // tile size from the region's top-left (not on the tile grid), each
    // fetched whole.
    int sourceBlocks(const Target &t)
    {
        const int tw = src_->tileInfo->tileWidth, th = src_->tileInfo->tileHeight;
        for (int oy = 0; oy < h_; oy += th)
            for (int ox = 0; ox < w_; ox += tw) {
                const int outcome =
                    fetched(ox, oy, static_cast<int>(least(tw, w_ - ox)), static_cast<int>(least(th, h_ - oy)), t);
                if (outcome != ZOF_STS_OK)
                    return outcome;
            }
        return ZOF_STS_OK;
    }

    // A tiled destination: its tiles row by row, each requested for writing,
    // filled (strips and interior, or one fetch from a tiled source) and
    // released.  One tile is held at a time.
    int destinationTiles(bool srcTiled)
    {
        ZofTileInfo *tiles = dst_->tileInfo;
        const int tw = tiles->tileWidth, th = tiles->tileHeight;
        const int step = ownGetTileWidthStep(dst_);
        const long long planeSize = static_cast<long long>(step) * th;
        const long long firstCol = dx_ / tw, lastCol = (static_cast<long long>(dx_) + w_ - 1) / tw;
        const long long firstRow = dy_ / th, lastRow = (static_cast<long long>(dy_) + h_ - 1) / th;
        for (long long row = firstRow; row <= lastRow; ++row) {
            const long long top = row * th - dy_;
            const long long oy = top > 0 ? top : 0, ey = least(top + th, h_);
            for (long long col = firstCol; col <= lastCol; ++col) {
                const long long left = col * tw - dx_;
                const long long ox = left > 0 ? left : 0, ex = least(left + tw, w_);
                tiles->callBack(dst_, static_cast<int>(col), static_cast<int>(row), ZOF_TILE_WRITE);
                char *tile = static_cast<char *>(tiles->tileData);
                if (!tile)
                    return ZOF_STS_FAILURE;
                // Offsets inside the tile: only the first tile column and row
                // start inside their tiles.
                originX_ = static_cast<int>(ox);
                originY_ = static_cast<int>(oy);
                const Target t{tile, step, planeSize, col == firstCol ? dx_ % tw : 0, row == firstRow ? dy_ % th : 0};
                const int c = static_cast<int>(ex - ox), r = static_cast<int>(ey - oy);
                const int outcome = srcTiled ? fetched(originX_, originY_, c, r, t) : strips(originX_, originY_, c, r, t);
                originX_ = originY_ = 0;
                tiles->tileData = tile;
                tiles->callBack(dst_, static_cast<int>(col), static_cast<int>(row), ZOF_TILE_RELEASE);
                if (outcome != ZOF_STS_OK)
                    return outcome;
            }
        }
        return ZOF_STS_OK;
    }

    ZofImage *src_;
    ZofImage *dst_;
    const ZofFilterDescriptor desc_;
    ZofFilterWorker worker_;
    ZofFilterCall call_;
    int w_, h_;
    int sx_ = 0, sy_ = 0, dx_ = 0, dy_ = 0;
    int smx_ = 0, smy_ = 0, dmx_ = 0, dmy_ = 0;
    // The region offset at which the current target's (x, y) lies.
    int originX_ = 0, originY_ = 0;
};

} // namespace

int ownFilterEngine(const ZofImage *srcImage, ZofImage *dstImage, const ZofFilterDescriptor *desc)
{
    long long w = least(rectOf(srcImage).w, rectOf(dstImage).w);
    long long h = least(rectOf(srcImage).h, rectOf(dstImage).h);
    const ZofImage *masks[2] = {srcImage->mask, dstImage->mask};
    for (const ZofImage *mask : masks)
        if (mask) {
            const Rect m = rectOf(mask);
            w = least(w, m.w);
            h = least(h, m.h);
        }
    if (w <= 0 || h <= 0)
        return ZOF_STS_OK;

    const int s = srcImage->roi ? srcImage->roi->coi : 0;
    const int d = dstImage->roi ? dstImage->roi->coi : 0;
    const int width = static_cast<int>(w), height = static_cast<int>(h);
    auto pass = [&](int srcCoi, int dstCoi) {
        return Walk(srcImage, dstImage, desc, width, height, srcCoi, dstCoi).run();
    };
    if (desc->kind == ZOF_KIND_COLOR_MEDIAN)
        return pass(s, d);
    if (d != 0)
        return pass(s != 0 ? s : 1, d);
    if (srcImage->alphaChannel > 0 || dstImage->alphaChannel > 0) {
        // The alpha channel, always the last, is never written.
        for (int k = 1; k < dstImage->nChannels; ++k) {
            const int outcome = pass(k, k);
            if (outcome != ZOF_STS_OK)
                return outcome;
        }
        return ZOF_STS_OK;
    }
    return pass(s, 0);
}
