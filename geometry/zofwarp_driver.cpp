// The warp driver: the inverse mapping, the walk over destination tiles
// (each source piece fetched once, widened by the widest interpolation
// window), the spans and the kernel call, then the smooth-edge pass.
#include <stdint.h>
#include <string.h>

#include "core/ownmem.h"
#include "core/owngeom.h"
#include "core/ownrect.h"
#include "core/zoferr.h"
#include "geometry/zofwarp.h"
#include "geometry/zofwarp_bilinear.h"
#include "geometry/zofwarp_kernels.h"
#include "geometry/zofwarp_perspective.h"
#include "geometry/zofwarp_quad.h"
#include "geometry/zofwarp_smooth.h"
#include "geometry/zofwarp_spans.h"

namespace {

// Lines of the driver's reports.
enum {
    kLineDegenerate = 593,
    kLineNotConvex = 594,
    kLineFetch = 729,
    kLineTileWrite = 738,
    kLineChannels = 758,
    kLineSpans = 762,
    kLineSpanArrays = 763,
    kLineRowBuffer = 789,
};

// The cubic window reaches one pixel before and two after the truncated
// position.
const int kMargin = 3;

// The inverse mapping of one kind: affine c0..c5, perspective c0..c8 (an
// adjugate), bilinear the eleven-entry block with its case and root flag.
struct Mapping {
    int kind;
    double c[11];
    // Set by the bilinear setup alone; the other kinds leave both at 0.
    int caseNumber, rootFlag;
    // Written by the setup of each kind; the span builder and the smooth-edge pass need it along
    // with the corners.
    int orientation;

    // Entries from this count on are unused by the kind and stay zero.
    int count() const { return kind == ZOF_WARP_AFFINE ? 6 : kind == ZOF_WARP_PERSPECTIVE ? 9 : 11; }
};

Mapping setUp(int kind, const int src[4], const double quad[8])
{
    // Value-initialised, so that fields the chosen setup does not write are zero rather than
    // indeterminate.
    Mapping m{};
    m.kind = kind;
    if (kind == ZOF_WARP_AFFINE)
        ownAffineFromQuad(src[0], src[1], src[2], src[3], quad, m.c, &m.orientation, 0);
    else if (kind == ZOF_WARP_PERSPECTIVE)
        ownPerspectiveFromQuad(src[0], src[1], src[2], src[3], quad, m.c, &m.orientation, 0);
    else
        ownBilinearFromQuad(src[0], src[1], src[2], src[3], quad, nullptr, m.c, &m.caseNumber, &m.rootFlag,
                            &m.orientation, 0);
    return m;
}

bool finiteMapping(const Mapping &m)
{
    // An infinity or NaN here comes from a zero or tiny divisor in the setup, or from overflow;
    // ownWarp then returns without drawing or reporting.
    for (int k = 0; k < m.count(); ++k)
        if (!ownWarpFinite(m.c[k]))
            return false;
    return true;
}

// Corners all finite, every turn from one edge to the next finite and of
// one strict sign: the bilinear and perspective mappings then carry the
// rectangle one to one onto the quadrangle.
bool strictlyConvex(const double q[8])
{
    for (int k = 0; k < 8; ++k)
        if (!ownWarpFinite(q[k]))
            return false;
    int positive = 0, negative = 0;
    for (int k = 0; k < 4; ++k) {
        const int a = (k + 3) % 4, b = (k + 1) % 4;
        // The cross product of the edge arriving at corner k and the edge leaving it. The square
        // (0, 0), (10, 0), (10, 10), (0, 10) gives 100 at each corner; exchanging its last two
        // corners makes the outline cross itself and gives two positive and two negative turns.
        const double turn = (q[2 * k] - q[2 * a]) * (q[2 * b + 1] - q[2 * k + 1]) -
                            (q[2 * k + 1] - q[2 * a + 1]) * (q[2 * b] - q[2 * k]);
        if (!ownWarpFinite(turn))
            return false;
        positive += turn > 0;
        negative += turn < 0;
    }
    // A turn of exactly 0 counts for neither sign, so three corners in line or two that coincide
    // are refused as well.
    return positive == 4 || negative == 4;
}

// The box of source positions of destination tile (tx0, ty0) - (tx1, ty1),
// in double; false when the mapping gives no usable box, and the source
// rectangle must bound the tile.
bool tileBox(const Mapping &m, long long tx0, long long ty0, long long tx1, long long ty1, double box[4])
{
    double tq[8];
    const int x0 = static_cast<int>(tx0), y0 = static_cast<int>(ty0);
    const int x1 = static_cast<int>(tx1), y1 = static_cast<int>(ty1);
    if (m.kind == ZOF_WARP_BILINEAR) {
        // Tile edges go back to curves: the corners bound nothing.
        return false;
    }
    // An affine image of a rectangle is a parallelogram, whose extremes lie at its corners, so the
    // four mapped corners are enough.
    if (m.kind == ZOF_WARP_AFFINE) {
        ownAffineQuad(m.c, x0, y0, x1, y1, tq);
    } else {
        // Only a denominator of one strict sign over the tile keeps the
        // mapped corners a bound.
        const int xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
        int positive = 0, negative = 0;
        for (int k = 0; k < 4; ++k) {
            // Where this denominator passes through 0 the source position runs to infinity. With
            // c6 = 0.01, c7 = 0, c8 = -1 and a tile over x = 0..127 it goes from -1 to 0.27, so
            // the tile gets no box. It is linear in x and y, so testing the corners covers the
            // whole tile.
            const double w = (m.c[6] * xs[k] + m.c[7] * ys[k]) + m.c[8];
            positive += w > 0;
            negative += w < 0;
        }
        if (positive != 4 && negative != 4)
            return false;
        ownPerspectiveQuad(m.c, x0, y0, x1, y1, tq);
        for (double v : tq)
            if (!ownWarpFinite(v))
                return false;
    }
    double minX = tq[0], maxX = tq[0], minY = tq[1], maxY = tq[1];
    for (int k = 1; k < 4; ++k) {
        minX = tq[2 * k] < minX ? tq[2 * k] : minX;
        maxX = tq[2 * k] > maxX ? tq[2 * k] : maxX;
        minY = tq[2 * k + 1] < minY ? tq[2 * k + 1] : minY;
        maxY = tq[2 * k + 1] > maxY ? tq[2 * k + 1] : maxY;
    }
    // Rounded outwards so that the box holds each mapped position, and left in double because the
    // values may not fit an int; warpTiled limits them before it converts.
    box[0] = ownWarpFloor(minX);
    box[1] = ownWarpFloor(minY);
    box[2] = ownWarpCeil(maxX);
    box[3] = ownWarpCeil(maxY);
    return true;
}

// false when the call ends here (nothing drawn, or a report made).
bool warpDirect(ZofImage *srcImage, ZofImage *dstImage, const double quad[8], int code, const char *name,
                const Mapping &map, const int dst[4], int outerCall)
{
    ZofRoiDesc sd, dd;
    if (!ownGetRoiDesc(srcImage, &sd, outerCall) || !ownGetRoiDesc(dstImage, &dd, outerCall))
        return false;
    // The kernels take a single channel count for both images, so the two must agree.
    if (sd.nProcessed != dd.nProcessed) {
        ownReportError(ZOF_STS_BAD_ARGUMENT, name,
                       "Number of processed channels of srcImage != Number of processed channels of dstImage",
                       kZofWarpModule, kLineChannels);
        return false;
    }
    // An empty row range until the span builder fills it in.
    int *left = nullptr, *right = nullptr, firstRow = 0, lastRow = -1;
    const int spans = ownGetWarpSpans(quad, dst[0], dst[1], dst[2], dst[3], map.orientation, &left, &right,
                                      &firstRow, &lastRow);
    if (spans < 0) {
        ownReportError(ZOF_STS_BACKTRACE, name, "", kZofWarpModule, kLineSpanArrays);
        return false;
    }
    // Zero spans without an error status means there is nothing to draw; that ends the call
    // quietly, and an error is passed on only if one is set.
    if (spans == 0) {
        if (ownGetErrStatus() < 0)
            ownReportError(ZOF_STS_BACKTRACE, name, "", kZofWarpModule, kLineSpans);
        return false;
    }
    // From here on left and right must be released on every way out. Two single-channel images use
    // the pixel kernels whatever their data order, since both layouts are then the same.
    const bool planar = srcImage->dataOrder == ZOF_ORDER_PLANAR && !(sd.nChannels == 1 && dd.nChannels == 1);
    // The address of pixel (0, 0) of the image, not of its ROI, because the inverse mapping yields
    // image coordinates.
    const void *src0 = ownGetPixelPtr(srcImage, 0, 0, sd.firstChannel);
    // Column 0 of the first row to draw; the columns within each row come from left and right.
    void *dst0 = ownGetPixelPtr(dstImage, 0, firstRow, dd.firstChannel);
    const int lastX = srcImage->width - 1, lastY = srcImage->height - 1;
    const double *c = map.c;
    const unsigned depth = srcImage->depth & ~ZOF_DEPTH_SIGN;
    // One argument with two meanings: the distance between planes for planar data, the channels
    // per pixel otherwise.
    const long long srcLayout = planar ? sd.planeSize : sd.nChannels;
    const long long dstLayout = planar ? dd.planeSize : dd.nChannels;
    if (map.kind == ZOF_WARP_AFFINE) {
        if (srcImage->depth == ZOF_DEPTH_1U) {
            ownWarpAffineNearest1u(src0, dst0, sd.widthStep, dd.widthStep, 0, firstRow, lastRow, left, right, c[0],
                                   c[1], c[2], c[3], c[4], c[5], lastX, lastY);
        } else {
            // Six entries per depth, three per layout, then the interpolation code: 16U planar
            // starts at 6 + 3 = 9. The table's order must follow the values of the ZOF_INTER
            // codes, and any depth other than 8U and 16U lands in the last group.
            const int index = (depth == ZOF_DEPTH_8U ? 0 : depth == ZOF_DEPTH_16U ? 6 : 12) + (planar ? 3 : 0) + code;
            kOwnWarpAffineKernels[index](src0, dst0, sd.widthStep, dd.widthStep, srcLayout, dstLayout,
                                         sd.nProcessed, firstRow, lastRow, left, right, c[0], c[1], c[2], c[3], c[4],
                                         c[5], lastX, lastY);
        }
        // The affine kernels need no row buffer, so this kind finishes before one is allocated.
        ownAlignedFree(left);
        ownAlignedFree(right);
        return true;
    }
    // Two doubles per column of the destination rectangle.
    void *buffer = ownAlignedAllocSize(16LL * (static_cast<long long>(dst[2]) - dst[0] + 1));
    // The spans already exist at this point and must be released on this failure too.
    if (!buffer) {
        ownAlignedFree(left);
        ownAlignedFree(right);
        ownReportError(ZOF_STS_BACKTRACE, name, "", kZofWarpModule, kLineRowBuffer);
        return false;
    }
    // Only depth and layout choose the entry here, two per depth; the interpolation code goes to
    // the kernel as an argument.
    const int index = (depth == ZOF_DEPTH_8U ? 0 : depth == ZOF_DEPTH_16U ? 2 : 4) + (planar ? 1 : 0);
    if (map.kind == ZOF_WARP_PERSPECTIVE) {
        if (srcImage->depth == ZOF_DEPTH_1U)
            ownWarpPerspectiveNearest1u(src0, dst0, sd.widthStep, dd.widthStep, 0, firstRow, lastRow, left, right,
                                        c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], buffer, lastX, lastY);
        else
            kOwnWarpPerspectiveKernels[index](src0, dst0, sd.widthStep, dd.widthStep, srcLayout, dstLayout,
                                              sd.nProcessed, firstRow, lastRow, left, right, c[0], c[1], c[2], c[3],
                                              c[4], c[5], c[6], c[7], c[8], lastX, lastY, code, buffer);
    } else {
        if (srcImage->depth == ZOF_DEPTH_1U)
            ownWarpBilinearNearest1u(src0, dst0, sd.widthStep, dd.widthStep, 0, firstRow, lastRow, left, right, c[0],
                                     c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], map.rootFlag,
                                     map.caseNumber, buffer, lastX, lastY);
        else
            kOwnWarpBilinearKernels[index](src0, dst0, sd.widthStep, dd.widthStep, srcLayout, dstLayout,
                                           sd.nProcessed, firstRow, lastRow, left, right, c[0], c[1], c[2], c[3],
                                           c[4], c[5], c[6], c[7], c[8], c[9], c[10], map.rootFlag, map.caseNumber,
                                           lastX, lastY, code, buffer);
    }
    ownAlignedFree(buffer);
    ownAlignedFree(left);
    ownAlignedFree(right);
    return true;
}

// Sizes of the parts of a run of `count` tiles of `tile` pixels whose first
// part starts `inTile` pixels into its tile and which covers `total` pixels.
int partSize(int k, int count, int inTile, int tile, int total)
{
    // A single part both starts and ends inside its tile, so neither formula for an end part fits
    // it.
    if (count == 1)
        return total;
    if (k == 0)
        return tile - inTile;
    // With tile 128, inTile 100 and total 300 there are four parts: 28, 128, 128 and (399 % 128) +
    // 1 = 16, which add up to 300. Taking 1 off before the remainder and adding it after makes a
    // part that ends on a tile edge a full tile instead of 0.
    if (k == count - 1)
        return static_cast<int>((static_cast<long long>(inTile) + total - 1) % tile) + 1;
    return tile;
}

// Walks the destination in tiles (blocks of 128 x 128 for an untiled one);
// false after a failure (reported) or with a negative status.
bool warpTiled(ZofImage *srcImage, ZofImage *dstImage, const double quad[8], int code, const char *name, int kind,
               const Mapping &map, const int src[4], const int dst[4])
{
    // The bounds are inclusive, hence the + 1.
    const int W = dst[2] - dst[0] + 1, H = dst[3] - dst[1] + 1;
    int xInTile, yInTile, tileHeight, tileWidth, firstCol, firstRow, nCols, nRows;
    ownGetTileGrid(dstImage, H, W, &xInTile, &yInTile, &tileHeight, &tileWidth, &firstCol, &firstRow, &nCols,
                   &nRows);
    ZofTileInfo *tiles = dstImage->tileInfo;
    const int tileStep = tiles ? ownGetTileWidthStep(dstImage) : 0;
    const double srcLastX = srcImage->width - 1.0, srcLastY = srcImage->height - 1.0;

    long long rowStart = dst[1];
    for (int i = 0; i < nRows; ++i) {
        const int partH = partSize(i, nRows, yInTile, tileHeight, H);
        long long colStart = dst[0];
        for (int j = 0; j < nCols; ++j) {
            const int partW = partSize(j, nCols, xInTile, tileWidth, W);
            // For a tiled destination the work image is a single tile, so the offset is inside
            // that tile; otherwise it is the full image and the offset is the running position.
            const int ox = tiles ? (j == 0 ? xInTile : 0) : static_cast<int>(colStart);
            const int oy = tiles ? (i == 0 ? yInTile : 0) : static_cast<int>(rowStart);
            // Advanced before the test that may skip this tile, so the next column still starts in
            // the right place.
            colStart += partW;
            // The corners are those of the whole tile, not just of the part being drawn, so at the
            // ROI's border the box can be larger than needed but not too small.
            const long long tx0 = static_cast<long long>(firstCol + j) * tileWidth;
            const long long ty0 = static_cast<long long>(firstRow + i) * tileHeight;
            double box[4];
            if (!tileBox(map, tx0, ty0, tx0 + tileWidth - 1, ty0 + tileHeight - 1, box)) {
                box[0] = src[0];
                box[1] = src[1];
                box[2] = src[2];
                box[3] = src[3];
            }
            const double bx0 = box[0], by0 = box[1], bx1 = box[2], by1 = box[3];
            // The box misses the source ROI, so the tile has nothing to draw: no source is fetched
            // and the destination callback is not called.
            if (bx0 > src[2] || by0 > src[3] || bx1 < src[0] || by1 < src[1])
                continue;
            // Widened and limited in double before the conversion. In an image 200 wide, a box
            // from 40 to 90 fetches columns 37 to 93; a box starting at 1 fetches from 0.
            const int rx0 = bx0 - kMargin > 0 ? static_cast<int>(bx0 - kMargin) : 0;
            const int ry0 = by0 - kMargin > 0 ? static_cast<int>(by0 - kMargin) : 0;
            const int rx1 = bx1 + kMargin < srcLastX ? static_cast<int>(bx1 + kMargin) : srcImage->width - 1;
            const int ry1 = by1 + kMargin < srcLastY ? static_cast<int>(by1 + kMargin) : srcImage->height - 1;

            // The source ROI restated from the fetched piece's origin but at its full size: src[0]
            // = 10 with rx0 = 37 gives offset -27. Offsets may be negative and the ROI may reach
            // past the piece. It must not be cut to the piece, because the nested ownWarp pairs
            // this rectangle's corners with those of the quadrangle.
            ZofROI srcRoi = {srcImage->roi ? srcImage->roi->coi : 0, src[0] - rx0, src[1] - ry0,
                             src[2] - src[0] + 1, src[3] - src[1] + 1};
            // A shallow header whose roi points at the local above, so it is valid for this pass
            // of the loop only.
            ZofImage srcWork = *srcImage;
            srcWork.roi = &srcRoi;
            srcWork.mask = nullptr;
            // Without tile info on either work header the nested ownWarp takes the direct path
            // instead of coming back here.
            srcWork.tileInfo = nullptr;
            srcWork.imageDataBase = nullptr;
            srcWork.width = rx1 - rx0 + 1;
            srcWork.height = ry1 - ry0 + 1;
            int step = 0;
            // The piece is released with ownFreeRect on each path below. It is fetched before the
            // destination tile is requested, so a failed fetch leaves no tile to release.
            void *rect = ownGetRect(srcImage, rx0, ry0, srcWork.width, srcWork.height, &step);
            if (!rect) {
                ownReportError(ZOF_STS_BACKTRACE, name, "", kZofWarpModule, kLineFetch);
                return false;
            }
            // A piece can come back together with an error status; it still has to be freed.
            if (ownGetErrStatus() < 0) {
                ownFreeRect(rect);
                ownReportError(ZOF_STS_BACKTRACE, name, "", kZofWarpModule, kLineFetch);
                return false;
            }
            srcWork.imageData = static_cast<char *>(rect);
            srcWork.widthStep = step;

            // Limits the drawing to this part, so neighbouring parts do not overlap.
            ZofROI dstRoi = {dstImage->roi ? dstImage->roi->coi : 0, ox, oy, partW, partH};
            ZofImage dstWork = *dstImage;
            dstWork.roi = &dstRoi;
            dstWork.mask = nullptr;
            dstWork.tileInfo = nullptr;
            dstWork.imageDataBase = nullptr;
            double q[8];
            // A copy, because a tiled destination shifts the corners and the next tile needs the
            // original ones.
            memcpy(q, quad, sizeof q);
            void *tile = nullptr;
            if (tiles) {
                tiles->callBack(dstImage, firstCol + j, firstRow + i, ZOF_TILE_WRITE);
                // Kept in a local so that the same address can be handed back at release.
                tile = tiles->tileData;
                if (!tile) {
                    ownFreeRect(rect);
                    ownReportError(ZOF_STS_FAILURE, name, "Error get tile to write", kZofWarpModule,
                                   kLineTileWrite);
                    return false;
                }
                dstWork.imageData = static_cast<char *>(tile);
                dstWork.width = tileWidth;
                dstWork.height = tileHeight;
                dstWork.widthStep = tileStep;
                for (int k = 0; k < 4; ++k) {
                    // The tile acts as an image with its own origin, so the corners move with it:
                    // in column 2 of tiles 128 wide, x = 300 becomes 300 - 256 = 44.
                    q[2 * k] -= static_cast<double>(tx0);
                    q[2 * k + 1] -= static_cast<double>(ty0);
                }
            }
            // The code no longer carries the smoothing flag and outerCall is 0, so the nested call
            // neither repeats the convexity test nor smooths the seams between tiles.
            ownWarp(&srcWork, &dstWork, q, code, name, kind, 0);
            ownFreeRect(rect);
            if (tiles) {
                // Puts back the address obtained for writing, so that the release callback finds
                // this tile whatever tileData has held since.
                tiles->tileData = tile;
                tiles->callBack(dstImage, firstCol + j, firstRow + i, ZOF_TILE_RELEASE);
            }
            // Tested after the release, so a tile is given back even when drawing it failed.
            if (ownGetErrStatus() < 0)
                return false;
        }
        rowStart += partH;
    }
    return true;
}

} // namespace

void ownWarp(ZofImage *srcImage, ZofImage *dstImage, const double quad[8], int interpolate, const char *name,
             int kind, int outerCall)
{
    const bool smooth = (interpolate & ZOF_EDGE_SMOOTHING) != 0;
    const int code = interpolate & ~ZOF_EDGE_SMOOTHING;
    int height, width;
    if (!ownGetRoiSize(srcImage, &height, &width, outerCall))
        return;
    // A width or height of 1 makes the corner distance 0, and the mapping would divide by it.
    if (width <= 1 || height <= 1) {
        ownReportError(ZOF_STS_BAD_ARGUMENT, name, "srcImage Rectangle ROI is degenerate to length or point",
                       kZofWarpModule, kLineDegenerate);
        return;
    }
    int src[4], dst[4];
    if (!ownGetRoiBounds(srcImage, src, outerCall) || !ownGetRoiBounds(dstImage, dst, outerCall))
        return;
    // Affine corners were already checked by zofWarpAffine, and a nested call only shifts corners
    // that have passed, which leaves the turns as they were.
    if (kind != ZOF_WARP_AFFINE && outerCall == 1 && !strictlyConvex(quad)) {
        ownReportError(ZOF_STS_BAD_ARGUMENT, name, "Quadrangle is not convex", kZofWarpModule, kLineNotConvex);
        return;
    }
    // A nested call builds its mapping anew from the shifted ROI and corners, which gives one from
    // tile coordinates straight to coordinates in the fetched piece.
    const Mapping map = setUp(kind, src, quad);
    // Corners the entry let through still make no mapping when the inverse
    // overflows; nothing can be drawn from it.
    if (!finiteMapping(map))
        return;
    // One tiled image is enough to need the tile walk, since the direct path addresses both images
    // as single blocks of memory.
    if (srcImage->tileInfo || dstImage->tileInfo) {
        if (!warpTiled(srcImage, dstImage, quad, code, name, kind, map, src, dst))
            return;
    } else if (!warpDirect(srcImage, dstImage, quad, code, name, map, dst, outerCall)) {
        return;
    }
    // Runs once, over the finished destination with the original corners, because it works on the
    // quadrangle's outline and not on tiles. It is not reached when the direct path drew nothing,
    // and is skipped when an error status is set.
    if (smooth && outerCall == 1 && ownGetErrStatus() >= 0)
        ownSmoothEdges(dstImage, quad, dst[0], dst[1], dst[2], dst[3], map.orientation, name);
}
