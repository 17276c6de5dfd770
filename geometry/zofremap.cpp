// zofRemap: dst(j, i) = src(xMap(j, i), yMap(j, i)).  The entry checks its
// four images and arguments, lowers the interpolation for small sources and
// hands over to the driver, which runs one kernel on images in memory or
// walks the destination's tiles, one band of the region per tile.
#include "geometry/zofremap.h"

#include <initializer_list>

#include "core/owngeom.h"
#include "core/ownrect.h"
#include "core/ownvalid.h"
#include "core/zoferr.h"

namespace {

const char kName[] = "zofRemap";
const char kModule[] = "zofremap";
const char kIncorrectImage[] = "Incorrect Image";

// Lines of the reports.
enum {
    kLineSrcFetch = 654,
    kLineDstTileWrite = 739,
    kLineXMapFetch = 748,
    kLineYMapFetch = 757,
    kLineChannelCount = 781,
    kLineSrcImage = 840,
    kLineDstImage = 841,
    kLineXMapImage = 842,
    kLineYMapImage = 843,
    kLineLayout = 844,
    kLineSigned = 845,
    kLineXMapFormat = 846,
    kLineYMapFormat = 847,
    kLineInPlace = 849,
    kLineInterpolation = 851,
};

void report(int status, const char *message, int line)
{
    ownReportError(status, kName, message, kModule, line);
}

bool isTiled(const ZofImage *image) { return image->tileInfo != nullptr; }

// The ROI origin with offsets below 0 taken as 0: where the region of an
// image starts, as its descriptor gives it.
void regionOrigin(const ZofImage *image, int *x, int *y)
{
    *x = *y = 0;
    if (const ZofROI *roi = image->roi) {
        *x = roi->offsetX < 0 ? 0 : roi->offsetX;
        *y = roi->offsetY < 0 ? 0 : roi->offsetY;
    }
}

// No image tiled: one kernel over the W x H region.
void remapDirect(ZofImage *src, ZofImage *xMap, ZofImage *yMap, ZofImage *dst, int code, int width, int height)
{
    int rect[4];
    if (!ownGetRoiBounds(src, rect, 1))
        return;
    ZofRoiDesc s, d, x, y;
    if (!ownGetRoiDesc(src, &s, 1) || !ownGetRoiDesc(dst, &d, 1) || !ownGetRoiDesc(xMap, &x, 1) ||
        !ownGetRoiDesc(yMap, &y, 1))
        return;
    if (s.nProcessed != d.nProcessed) {
        report(ZOF_STS_BAD_ARGUMENT,
               "Number of processed channels of srcImage != Number of processed channels of dstImage",
               kLineChannelCount);
        return;
    }
    const char *origin = ownGetPixelPtr(src, 0, 0, s.firstChannel);
    if (src->depth == ZOF_DEPTH_1U) {
        ownRemapNearest1u(origin, d.roiStart, x.roiStart, y.roiStart, s.widthStep, d.widthStep, x.widthStep,
                          y.widthStep, d.bitOffset, width, height, rect[0], rect[1], rect[2], rect[3]);
        return;
    }
    // A single channel each way is the same walk in either order.
    const bool planes = src->dataOrder == ZOF_ORDER_PLANAR && !(src->nChannels == 1 && dst->nChannels == 1);
    const int base = src->depth == ZOF_DEPTH_8U ? 0 : src->depth == ZOF_DEPTH_16U ? 6 : 12;
    const ZofRemapKernel kernel = ownRemapKernels[base + (planes ? 3 : 0) + code];
    const long long srcLayout = planes ? s.planeSize : s.nChannels;
    const long long dstLayout = planes ? d.planeSize : d.nChannels;
    kernel(origin, d.roiStart, x.roiStart, y.roiStart, s.widthStep, d.widthStep, x.widthStep, y.widthStep,
           srcLayout, dstLayout, s.nProcessed, width, height, rect[0], rect[1], rect[2], rect[3], src->width - 1,
           src->height - 1);
}

// Sizes of the bands along one axis of the region: the first reaches the end
// of the tile the region starts in, the last ends with the region.
struct Bands {
    long long size, inTile, tile;
    int count;
    int length(int k) const
    {
        if (count == 1)
            return static_cast<int>(size);
        if (k == 0)
            return static_cast<int>(tile - inTile);
        if (k == count - 1)
            return static_cast<int>((size + inTile - 1) % tile + 1);
        return static_cast<int>(tile);
    }
    int offset(int k) const { return k == 0 ? 0 : static_cast<int>(tile - inTile + (k - 1) * tile); }
};

// Some image is tiled: the destination is walked tile by tile (in tiles of
// 128 x 128 when it has none), each band run directly on untiled copies.
void remapTiles(ZofImage *src, ZofImage *xMap, ZofImage *yMap, ZofImage *dst, int code, int width, int height)
{
    // A tiled source is read once, whole, for every band.
    ZofImage source = *src;
    source.mask = nullptr;
    void *sourcePixels = nullptr;
    if (isTiled(src)) {
        int step = 0;
        sourcePixels = ownGetRect(src, 0, 0, src->width, src->height, &step);
        // The fetch reports nothing and leaves the status alone: its result
        // is the whole test.
        if (!sourcePixels) {
            report(ZOF_STS_BACKTRACE, "", kLineSrcFetch);
            return;
        }
        source.imageData = static_cast<char *>(sourcePixels);
        source.imageDataBase = nullptr;
        source.widthStep = step;
        source.tileInfo = nullptr;
    }

    int xInTile, yInTile, tileHeight, tileWidth, firstCol, firstRow, nCols, nRows;
    ownGetTileGrid(dst, height, width, &xInTile, &yInTile, &tileHeight, &tileWidth, &firstCol, &firstRow, &nCols,
                   &nRows);
    ZofTileInfo *tiles = dst->tileInfo;

    ZofROI band{dst->roi ? dst->roi->coi : 0, 0, 0, 0, 0};
    ZofImage target = *dst;
    target.roi = &band;
    target.mask = nullptr;
    target.tileInfo = nullptr;
    int dstX, dstY;
    regionOrigin(dst, &dstX, &dstY);
    if (tiles) {
        target.width = tileWidth;
        target.height = tileHeight;
        target.widthStep = ownGetTileWidthStep(dst);
        target.imageData = nullptr;
        target.imageDataBase = nullptr;
    }

    // The maps' bands are fetched into copies without ROI, each exactly one
    // band in size.
    ZofImage xBand = *xMap, yBand = *yMap;
    for (ZofImage *m : {&xBand, &yBand}) {
        m->roi = nullptr;
        m->mask = nullptr;
        m->tileInfo = nullptr;
        m->imageDataBase = nullptr;
    }
    int xMapX, xMapY, yMapX, yMapY;
    regionOrigin(xMap, &xMapX, &xMapY);
    regionOrigin(yMap, &yMapX, &yMapY);

    const Bands across{width, xInTile, tileWidth, nCols};
    const Bands down{height, yInTile, tileHeight, nRows};
    for (int i = 0; i < nRows; ++i) {
        const int bandH = down.length(i), yOff = down.offset(i);
        for (int j = 0; j < nCols; ++j) {
            const int bandW = across.length(j), xOff = across.offset(j);
            band.width = bandW;
            band.height = bandH;
            void *tile = nullptr;
            if (tiles) {
                band.offsetX = j == 0 ? xInTile : 0;
                band.offsetY = i == 0 ? yInTile : 0;
                tiles->callBack(dst, firstCol + j, firstRow + i, ZOF_TILE_WRITE);
                tile = tiles->tileData;
                if (!tile) {
                    ownFreeRect(sourcePixels);
                    report(ZOF_STS_FAILURE, "Error get tile to write", kLineDstTileWrite);
                    return;
                }
                target.imageData = static_cast<char *>(tile);
            } else {
                band.offsetX = dstX + xOff;
                band.offsetY = dstY + yOff;
            }
            auto releaseTile = [&] {
                if (tiles) {
                    tiles->tileData = tile;
                    tiles->callBack(dst, firstCol + j, firstRow + i, ZOF_TILE_RELEASE);
                }
            };

            // As for the source, each fetch's result is its whole test.
            int xStep = 0, yStep = 0;
            void *xPixels = ownGetRect(xMap, xMapX + xOff, xMapY + yOff, bandW, bandH, &xStep);
            if (!xPixels) {
                ownFreeRect(sourcePixels);
                releaseTile();
                report(ZOF_STS_BACKTRACE, "", kLineXMapFetch);
                return;
            }
            void *yPixels = ownGetRect(yMap, yMapX + xOff, yMapY + yOff, bandW, bandH, &yStep);
            if (!yPixels) {
                ownFreeRect(sourcePixels);
                ownFreeRect(xPixels);
                releaseTile();
                report(ZOF_STS_BACKTRACE, "", kLineYMapFetch);
                return;
            }
            xBand.imageData = static_cast<char *>(xPixels);
            xBand.widthStep = xStep;
            xBand.width = bandW;
            xBand.height = bandH;
            yBand.imageData = static_cast<char *>(yPixels);
            yBand.widthStep = yStep;
            yBand.width = bandW;
            yBand.height = bandH;

            // A failure inside the band (the channel counts) is reported and
            // the walk goes on: every band reports it.
            ownRemap(&source, &xBand, &yBand, &target, code);

            releaseTile();
            ownFreeRect(xPixels);
            ownFreeRect(yPixels);
        }
    }
    ownFreeRect(sourcePixels);
}

} // namespace

void ownRemap(ZofImage *srcImage, ZofImage *xMap, ZofImage *yMap, ZofImage *dstImage, int interpolation)
{
    int height, width;
    if (!ownGetCommonRoiSize3(dstImage, xMap, yMap, &height, &width, 1))
        return;
    if (!isTiled(srcImage) && !isTiled(dstImage) && !isTiled(xMap) && !isTiled(yMap))
        remapDirect(srcImage, xMap, yMap, dstImage, interpolation, width, height);
    else
        remapTiles(srcImage, xMap, yMap, dstImage, interpolation, width, height);
}

extern "C" void ZOF_STDCALL zofRemap(ZofImage *srcImage, ZofImage *xMap, ZofImage *yMap, ZofImage *dstImage,
                                     int interpolate)
{
    const struct {
        const ZofImage *image;
        int line;
    } images[] = {{srcImage, kLineSrcImage}, {dstImage, kLineDstImage}, {xMap, kLineXMapImage}, {yMap, kLineYMapImage}};
    for (const auto &i : images)
        if (ownCheckImage(i.image) != 0) {
            report(ownGetErrStatus(), kIncorrectImage, i.line);
            return;
        }

    if (srcImage->depth != dstImage->depth)
        report(ZOF_STS_BAD_ARGUMENT, "srcImage->depth != dstImage->depth", kLineLayout);
    if (srcImage->origin != dstImage->origin)
        report(ZOF_STS_BAD_ARGUMENT, "srcImage->origin != dstImage->origin", kLineLayout);
    // One channel reads and writes the same way in either order, and 1U
    // images have one channel.
    if (srcImage->depth != ZOF_DEPTH_1U && !(srcImage->nChannels == 1 && dstImage->nChannels == 1) &&
        srcImage->dataOrder != dstImage->dataOrder)
        report(ZOF_STS_BAD_ARGUMENT, "srcImage->dataOrder != dstImage->dataOrder", kLineLayout);
    if (srcImage->depth & ZOF_DEPTH_SIGN)
        report(ZOF_STS_BAD_ARGUMENT, "(srcImage->depth & ZOF_DEPTH_SIGN)", kLineSigned);
    if (xMap->depth != ZOF_DEPTH_32F || xMap->nChannels != 1 || xMap->alphaChannel != 0)
        report(ZOF_STS_BAD_ARGUMENT, "xMap->depth != ZOF_DEPTH_32F || xMap->nChannels != 1 || xMap->alphaChannel != 0",
               kLineXMapFormat);
    if (yMap->depth != ZOF_DEPTH_32F || yMap->nChannels != 1 || yMap->alphaChannel != 0)
        report(ZOF_STS_BAD_ARGUMENT, "yMap->depth != ZOF_DEPTH_32F || yMap->nChannels != 1 || yMap->alphaChannel != 0",
               kLineYMapFormat);
    if (srcImage == dstImage)
        report(ZOF_STS_BAD_ARGUMENT, "This function is not in-place function", kLineInPlace);
    if (ownGetErrStatus() < 0)
        return;

    // Edge smoothing is accepted and does nothing here.
    int code = interpolate & ~ZOF_EDGE_SMOOTHING;
    if (code != ZOF_INTER_NN && code != ZOF_INTER_LINEAR && code != ZOF_INTER_CUBIC) {
        report(ZOF_STS_BAD_ARGUMENT,
               "interpolate != ZOF_INTER_NN && interpolate != ZOF_INTER_LINEAR && interpolate != ZOF_INTER_CUBIC",
               kLineInterpolation);
        return;
    }
    // By the source image's size, not its ROI's: positions are image
    // coordinates, and the interpolators' blocks must fit in the image.
    if (srcImage->depth == ZOF_DEPTH_1U || srcImage->width == 1 || srcImage->height == 1)
        code = ZOF_INTER_NN;
    else if (code == ZOF_INTER_CUBIC && (srcImage->width < 4 || srcImage->height < 4))
        code = ZOF_INTER_LINEAR;
    ownRemap(srcImage, xMap, yMap, dstImage, code);
}
