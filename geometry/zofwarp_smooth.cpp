// The smooth-edge pass: the pixels just outside a slanted edge of the warped
// region take a share of their inner neighbour by the distance of the
// edge's crossing from each.
#include "geometry/zofwarp_smooth.h"

#include <stddef.h>
#include <stdint.h>

#include "core/owngeom.h"
#include "core/ownsample.h"
#include "core/zoferr.h"
#include "geometry/zofwarp.h"
#include "geometry/zofwarp_spans.h"

namespace {

// The last argument of ownReportError in ownSmoothEdges: one code for a tile not delivered for
// reading, one for writing, chosen by the failedMode that ownSmoothBlendPair sets.
enum {
    kLineTileRead = 545,
    kLineTileWrite = 546,
};

double magnitude(double v) { return v < 0 ? -v : v; }

// Where sample (x, y, c) lives: in memory, or in a tile that must be asked
// for.  Null when the tile is not delivered; *tile then tells nothing.
unsigned char *sampleAt(ZofImage *image, int x, int y, int c, int mode, bool *requested)
{
    const int bytes = ownGetPixelBytes(image->depth);
    *requested = false;
    // The offset is built in 64 bits because in a planar image the product of channel, height and
    // step can pass the range of an int.
    long long row = y, col = x, height = image->height, step = image->widthStep;
    unsigned char *base = reinterpret_cast<unsigned char *>(image->imageData);
    if (ZofTileInfo *tiles = image->tileInfo) {
        // The callback answers through tileData, so the pointer is read only after the call. With
        // tiles 64 wide, x = 70 asks for tile 1 and lands in its column 6.
        tiles->callBack(image, x / tiles->tileWidth, y / tiles->tileHeight, mode);
        base = static_cast<unsigned char *>(tiles->tileData);
        if (!base)
            return nullptr;
        *requested = true;
        row = y % tiles->tileHeight;
        col = x % tiles->tileWidth;
        height = tiles->tileHeight;
        step = ownGetTileWidthStep(image);
    }
    // In the tiled case row, column, height and step are already the tile's own, so one formula
    // serves both. Interleaved 16-bit samples with three channels: column 5, channel 2 lies (5 * 3
    // + 2) * 2 = 34 bytes into the row.
    long long offset = row * step;
    if (image->dataOrder == ZOF_ORDER_PLANAR)
        offset += c * height * step + col * bytes;
    else
        offset += (col * image->nChannels + c) * bytes;
    return base + static_cast<ptrdiff_t>(offset);
}

// Takes the tile's base pointer, not the sample's address, and puts it back into tileData before
// the call. The tile index is computed again from x and y, so they must be those of the request.
void releaseTile(ZofImage *image, int x, int y, unsigned char *tile)
{
    ZofTileInfo *tiles = image->tileInfo;
    tiles->tileData = tile;
    tiles->callBack(image, x / tiles->tileWidth, y / tiles->tileHeight, ZOF_TILE_RELEASE);
}

double readSample(const unsigned char *p, unsigned depth)
{
    switch (depth) {
    case ZOF_DEPTH_8U: return ownLoad<uint8_t>(p);
    case ZOF_DEPTH_16U: return ownLoad<uint16_t>(p);
    case ZOF_DEPTH_32F: return ownLoad<float>(p);
    default: return 0.0;
    }
}

// Integer depths round by adding 0.5 and truncating, which needs v to be non-negative and in
// range. The blend keeps to that, as its weights lie in [0, 1] and sum to 1: samples 10 and 20
// weighted 0.25 and 0.75 give 17.5, stored as 18.
void writeSample(unsigned char *p, unsigned depth, double v)
{
    switch (depth) {
    case ZOF_DEPTH_8U: ownStore<uint8_t>(p, static_cast<uint8_t>(static_cast<int>(v + 0.5))); break;
    case ZOF_DEPTH_16U: ownStore<uint16_t>(p, static_cast<uint16_t>(static_cast<int>(v + 0.5))); break;
    case ZOF_DEPTH_32F: ownStore<float>(p, static_cast<float>(v)); break;
    default: break;
    }
}

} // namespace

double ownSmoothGetSample(ZofImage *image, int x, int y, int channel, bool *delivered)
{
    bool requested;
    unsigned char *p = sampleAt(image, x, y, channel, ZOF_TILE_READ, &requested);
    *delivered = p != nullptr;
    if (!p)
        return 0.0;
    // The value is copied out before the release, after which p must not be used.
    const double v = readSample(p, image->depth);
    if (requested)
        releaseTile(image, x, y, static_cast<unsigned char *>(image->tileInfo->tileData));
    return v;
}

bool ownSmoothSetSample(ZofImage *image, int x, int y, int channel, float value)
{
    bool requested;
    unsigned char *p = sampleAt(image, x, y, channel, ZOF_TILE_WRITE, &requested);
    if (!p)
        return false;
    unsigned char *tile = requested ? static_cast<unsigned char *>(image->tileInfo->tileData) : nullptr;
    writeSample(p, image->depth, value);
    if (requested)
        releaseTile(image, x, y, tile);
    return true;
}

bool ownSmoothBlendPair(ZofImage *image, int xOut, int yOut, int xIn, int yIn, int firstChannel, int lastChannel,
                        double wOut, double wIn, int *failedMode)
{
    for (int c = firstChannel; c <= lastChannel; ++c) {
        // Without tiles both samples can be addressed at once, and out serves for the read and the
        // write; sampleAt ignores the mode here.
        if (!image->tileInfo) {
            bool requested;
            unsigned char *in = sampleAt(image, xIn, yIn, c, ZOF_TILE_READ, &requested);
            unsigned char *out = sampleAt(image, xOut, yOut, c, ZOF_TILE_READ, &requested);
            const double inner = readSample(in, image->depth), outer = readSample(out, image->depth);
            writeSample(out, image->depth, wIn * inner + wOut * outer);
            continue;
        }
        bool delivered;
        // With tiles each sample is requested, copied and released before the next request, as
        // tileInfo holds a single tileData and the two pixels may lie in different tiles. A
        // failure leaves the lower channels already blended.
        const double inner = ownSmoothGetSample(image, xIn, yIn, c, &delivered);
        if (!delivered) {
            *failedMode = ZOF_TILE_READ;
            return false;
        }
        const double outer = ownSmoothGetSample(image, xOut, yOut, c, &delivered);
        if (!delivered) {
            *failedMode = ZOF_TILE_READ;
            return false;
        }
        if (!ownSmoothSetSample(image, xOut, yOut, c, static_cast<float>(wOut * outer + wIn * inner))) {
            *failedMode = ZOF_TILE_WRITE;
            return false;
        }
    }
    return true;
}

// Clips the quadrangle as the span code does, then steps along each slanted edge of the result and
// blends one pixel pair per step. Pairs blended before a tile failure stay changed.
void ownSmoothEdges(ZofImage *dstImage, const double quad[8], int dx0, int dy0, int dx1, int dy1, int orientation,
                    const char *name)
{
    if (dstImage->depth == ZOF_DEPTH_1U)
        return;
    ZofVertex poly[ZOF_CLIP_VERTICES], scratch[ZOF_CLIP_VERTICES];
    for (int k = 0; k < 4; ++k)
        poly[k] = ZofVertex{quad[2 * k], quad[2 * k + 1]};
    int count = 4;
    ownClipPolygon(poly, scratch, &count, dx0, dy0, dx1, dy1);
    if (count < 3)
        return;
    int first = 0, last = dstImage->nChannels - 1;
    // The channel of interest counts from 1, and 0 selects none. Without one, a non-zero
    // alphaChannel keeps the last channel out of the blend, which for a one-channel image leaves
    // nothing to do.
    if (dstImage->roi && dstImage->roi->coi > 0) {
        first = last = dstImage->roi->coi - 1;
    } else if (dstImage->alphaChannel != 0) {
        --last;
    }
    if (last < first)
        return;
    for (int i = 0; i < count; ++i) {
        const ZofVertex a = poly[i], b = poly[i + 1 == count ? 0 : i + 1];
        const double dx = b.x - a.x, dy = b.y - a.y;
        // Axis-parallel edges include the sides the clip has cut along the rectangle, which are no
        // edges of the quadrangle and must not be smoothed.
        if (dx == 0 || dy == 0)
            continue;
        // Stepping along the longer extent keeps the slope within [-1, 1] and its divisor away
        // from zero.
        const bool alongX = magnitude(dx) >= magnitude(dy);
        // Along x the pair is stacked in y and the inner side follows the
        // edge's x direction; along y the other way round.
        const double from = alongX ? (a.x < b.x ? a.x : b.x) : (a.y < b.y ? a.y : b.y);
        const double to = alongX ? (a.x > b.x ? a.x : b.x) : (a.y > b.y ? a.y : b.y);
        const double slope = alongX ? dy / dx : dx / dy;
        const bool positive = alongX ? dx > 0 : dy > 0;
        // The outer pixel is the floor of the crossing for these.
        const bool outerIsFloor = alongX ? (orientation == 1) == positive : (orientation == 1) != positive;
        for (double v = ownWarpCeil(from); v <= ownWarpFloor(to); v += 1) {
            const double e = alongX ? (v - a.x) * slope + a.y : (v - a.y) * slope + a.x;
            const double lo = ownWarpFloor(e), hi = ownWarpCeil(e);
            // A crossing exactly on a pixel centre has no pair to blend.
            if (lo == hi)
                continue;
            const double outer = outerIsFloor ? lo : hi, inner = outerIsFloor ? hi : lo;
            // A crossing may pass an end point on the rectangle's side by
            // an ulp: such a pair reaches outside the rectangle.
            const double vMin = alongX ? dx0 : dy0, vMax = alongX ? dx1 : dy1;
            const double eMin = alongX ? dy0 : dx0, eMax = alongX ? dy1 : dx1;
            if (v < vMin || v > vMax || lo < eMin || hi > eMax)
                continue;
            const int vi = static_cast<int>(v), oi = static_cast<int>(outer), ii = static_cast<int>(inner);
            // Each weight is the distance to the pixel it multiplies, so the outer pixel takes
            // more of the inner one the nearer the edge comes to it. Edge (0,0) to (8,2) at v = 3
            // crosses at 0.75; with orientation 1 row 0 is outer and becomes 0.75 of itself plus
            // 0.25 of row 1.
            const double wOut = magnitude(e - outer), wIn = magnitude(e - inner);
            int failedMode = 0;
            const bool done = alongX ? ownSmoothBlendPair(dstImage, vi, oi, vi, ii, first, last, wOut, wIn, &failedMode)
                                     : ownSmoothBlendPair(dstImage, oi, vi, ii, vi, first, last, wOut, wIn, &failedMode);
            if (!done) {
                if (failedMode == ZOF_TILE_READ)
                    ownReportError(ZOF_STS_FAILURE, name, "Error get tile to read", kZofWarpModule, kLineTileRead);
                else
                    ownReportError(ZOF_STS_FAILURE, name, "Error get tile to write", kZofWarpModule, kLineTileWrite);
                return;
            }
        }
    }
}
