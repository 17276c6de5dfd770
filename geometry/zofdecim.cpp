// Resize by decimation: the checks of zofDecimate, the worker that settles
// the mode, kernel and driver and walks the destination's tiles, and the
// drivers that feed the kernels from the source, in memory or tiled.
#include "geometry/zofdecim.h"

#include <limits.h>
#include <stdint.h>

#include "core/owngeom.h"
#include "core/ownrect.h"
#include "core/ownvalid.h"
#include "core/zoferr.h"

namespace {

// zofDecimate reports bad arguments under this name, while ownDecimate reports failed tile
// callbacks under kWorkerName, so the two stages can be told apart in an error report.
const char kEntryName[] = "Decimate";
const char kWorkerName[] = "zofDecimate";
const char kModule[] = "zofdecim";

// Lines of the reports.
enum {
    // Passed to ownReportError as plain numbers instead of __LINE__, so moving code around in this
    // file does not change what a report shows.
    kLineSrcImage = 84,
    kLineDstImage = 85,
    kLineSameImage = 86,
    kLineDepths = 87,
    kLineDepth = 88,
    kLineOrigins = 94,
    kLineDataOrders = 95,
    kLineSrcCoi = 103,
    kLineDstCoi = 106,
    kLineChannels = 109,
    kLineInterpolate = 112,
    kLineXDst = 118,
    kLineXSrc = 119,
    kLineYDst = 120,
    kLineYSrc = 121,
    kLineXEnlarge = 122,
    kLineYEnlarge = 123,
    kLineSrcTile = 369,
    kLineDstTile = 374,
};

// 1U samples cannot be reached by a byte address alone. Where this is true, the channel step
// argument of drivers and kernels carries a bit offset (0 to 7) instead of a distance in bytes.
bool isOneBit(unsigned depth) { return depth == ZOF_DEPTH_1U; }

// trunc(v) for v in the int range, limited to it beyond.
long long truncInt(double v)
{
    // Written as a negated comparison so that a NaN, for which every comparison is false, also
    // ends up here as INT_MIN. Both limits are tested before the cast because converting an
    // out-of-range double to int is undefined.
    if (!(v > -2147483648.0))
        return INT_MIN;
    if (v >= 2147483647.0)
        return INT_MAX;
    return static_cast<int>(v);
}

// A count or coordinate (below 2^53 in magnitude) in double precision,
// without the x87 unit that a 64-bit conversion would use on i686.
double asDouble(long long v)
{
    // Splits v into a high part and a remainder of 0 to 2^31 - 1, each of which fits an int. For v
    // = -1, hi is -1 and the remainder 2147483647, giving -2147483648 + 2147483647 = -1.
    const long long hi = v >> 31;
    return static_cast<double>(static_cast<int>(hi)) * 2147483648.0 +
           static_cast<double>(static_cast<int>(v - (hi << 31)));
}

// 0.99999 x scale in single precision: a row or column that starts exactly on
// a tile boundary belongs to the next tile.
double almostOne(float scale) { return static_cast<double>(0.99999f * scale); }

} // namespace

// ---- geometry -------------------------------------------------------------

long long ownElemsToBytes(long long count, unsigned depth)
{
    // For 1U the count is in bits and is cut down to whole bytes: 13 gives 1, and the caller must
    // pass on the remaining 5 bits itself. An unsupported depth gives 0.
    switch (depth) {
    case ZOF_DEPTH_1U: return count >> 3;
    case ZOF_DEPTH_8U: return count;
    case ZOF_DEPTH_16U: return 2 * count;
    case ZOF_DEPTH_32F: return 4 * count;
    default: return 0;
    }
}

int ownDecimChannels(const ZofImage *image)
{
    // A selected channel of interest makes the image count as a single channel, whatever nChannels
    // says.
    return image->roi && image->roi->coi != 0 ? 1 : image->nChannels;
}

int ownDecimCommonChannels(const ZofImage *srcImage, const ZofImage *dstImage)
{
    // Taking the smaller count lets an image with alpha be paired with one without: for 4 and 3
    // channels, 3 are processed and the alpha is left alone.
    const int s = ownDecimChannels(srcImage), d = ownDecimChannels(dstImage);
    return s < d ? s : d;
}

int ownDecimRoiWidth(const ZofImage *image)
{
    // Clips the ROI at the image's right edge: width 100, offset 90 and ROI width 20 give 10. With
    // an offset at or past the edge the result is zero or negative, which ownDecimate later treats
    // as nothing to write. The sum is formed in 64 bits so that it cannot overflow.
    const ZofROI *roi = image->roi;
    if (!roi)
        return image->width;
    return static_cast<long long>(roi->offsetX) + roi->width < image->width ? roi->width
                                                                            : image->width - roi->offsetX;
}

int ownDecimRoiHeight(const ZofImage *image)
{
    // The same clipping as in ownDecimRoiWidth, against the bottom edge; here too the result can
    // be zero or negative.
    const ZofROI *roi = image->roi;
    if (!roi)
        return image->height;
    return static_cast<long long>(roi->offsetY) + roi->height < image->height ? roi->height
                                                                              : image->height - roi->offsetY;
}

int ownDecimOutSize(int srcSize, int dstSize, int num, int den)
{
    if (den == 0)
        return 0;
    // The product is widened before the division, which drops the fraction: 10 source pixels at
    // 2:3 give 6, so a partial last cell yields no destination pixel. The destination's own size
    // then caps the result.
    const long long out = static_cast<long long>(srcSize) * num / den;
    return out < dstSize ? static_cast<int>(out) : dstSize;
}

int ownDecimOutWidth(const ZofImage *srcImage, const ZofImage *dstImage, int xDst, int xSrc)
{
    return ownDecimOutSize(ownDecimRoiWidth(srcImage), ownDecimRoiWidth(dstImage), xDst, xSrc);
}

int ownDecimOutHeight(const ZofImage *srcImage, const ZofImage *dstImage, int yDst, int ySrc)
{
    return ownDecimOutSize(ownDecimRoiHeight(srcImage), ownDecimRoiHeight(dstImage), yDst, ySrc);
}

long long ownRowStepElems(const ZofImage *image)
{
    // A depth outside the four supported ones gets a step of 0. For a tiled image the step is that
    // of a row within one tile, not of a row across the image.
    if (image->depth != ZOF_DEPTH_1U && image->depth != ZOF_DEPTH_8U && image->depth != ZOF_DEPTH_16U &&
        image->depth != ZOF_DEPTH_32F)
        return 0;
    return image->tileInfo ? ownGetTileWidthStep(image) : image->widthStep;
}

void ownGetElemSteps(long long *chanStep, long long *rowStep, int *pixelStep, const ZofImage *image)
{
    *rowStep = ownRowStepElems(image);
    // chanStep and rowStep are in bytes but pixelStep is in elements: interleaved 16U with 3
    // channels gives chanStep 2 and pixelStep 3. In planar order the planes follow one another,
    // inside each tile if the image is tiled, so a channel step is a whole plane. Any other data
    // order leaves chanStep and pixelStep untouched, which is why the drivers preset them.
    if (image->dataOrder == ZOF_ORDER_INTERLEAVED) {
        // 1U images have one channel; their kernels take bit offsets instead.
        const long long sample = ownElemsToBytes(1, image->depth);
        *chanStep = sample > 0 ? sample : 1;
        *pixelStep = image->nChannels;
    } else if (image->dataOrder == ZOF_ORDER_PLANAR) {
        *pixelStep = 1;
        *chanStep = *rowStep * (image->tileInfo ? image->tileInfo->tileHeight : image->height);
    }
}

void ownGetRoiOrigin(int *firstChannel, int *y, int *x, const ZofImage *image)
{
    // coi counts from 1, with 0 meaning all channels, so it is lowered by one to serve as a
    // zero-based index. Without a ROI the origin is the image's corner.
    const ZofROI *roi = image->roi;
    *firstChannel = roi && roi->coi != 0 ? roi->coi - 1 : 0;
    *y = roi ? roi->offsetY : 0;
    *x = roi ? roi->offsetX : 0;
}

// ---- source regions ---------------------------------------------------------

int ownFetchSrcRegion(ZofImage *srcImage, int tx, int ty, int width, int height, ZofSrcRegion *region)
{
    // Makes width x height source pixels, counted from the corner of tile (tx, ty), readable
    // through one pointer and one set of steps. A request that fits one tile uses that tile in
    // place, a larger one gets a copy. Each successful call must be paired with
    // ownReleaseSrcRegion; a return of 0 leaves nothing to release.
    ZofTileInfo *tiles = srcImage->tileInfo;
    const long long TW = tiles->tileWidth, TH = tiles->tileHeight;
    ownGetElemSteps(&region->chanStep, &region->rowStep, &region->pixelStep, srcImage);
    region->data = nullptr;
    region->image = nullptr;
    // The request is cut at the image's edge before tiles are counted, so margins asked for beyond
    // the last column or row do not pull in tiles that do not exist. With 64-pixel tiles, 64
    // columns need one tile and 65 need (65 - 1) / 64 + 1 = 2.
    const long long leftCols = srcImage->width - tx * TW, leftRows = srcImage->height - ty * TH;
    const long long w = width < leftCols ? width : leftCols;
    const long long h = height < leftRows ? height : leftRows;
    // An empty request counts as one tile.
    const long long nx = (w - 1) / TW + 1, ny = (h - 1) / TH + 1;
    if (nx == 1 && ny == 1) {
        tiles->callBack(srcImage, tx, ty, ZOF_TILE_READ);
        if (!tiles->tileData)
            return 0;
        // A non-null image marks the region as a tile still held, which tells ownReleaseSrcRegion
        // to give it back through the callback rather than free it.
        region->image = srcImage;
        region->tileX = tx;
        region->tileY = ty;
        region->data = static_cast<unsigned char *>(tiles->tileData);
        // The limits stop at the image's edge inside a partly filled last tile, so its padding
        // does not count as pixels. rowLen is in elements, rowsEnd in bytes.
        region->rowLen = (leftCols < TW ? leftCols : TW) * region->pixelStep;
        region->rowsEnd = (leftRows < TH ? leftRows : TH) * region->rowStep;
        return 1;
    }
    // ownGetRect is called with int coordinates and sizes, so a rectangle that does not fit is
    // refused here before the casts below could truncate it.
    if (tx * TW > INT_MAX || ty * TH > INT_MAX || nx * TW > INT_MAX || ny * TH > INT_MAX)
        return 0;
    int step = 0;
    // The rectangle is made of whole tiles and starts on a tile corner, so positions relative to
    // tile (tx, ty) hold in the copy as well.
    void *copy = ownGetRect(srcImage, static_cast<int>(tx * TW), static_cast<int>(ty * TH),
                            static_cast<int>(nx * TW), static_cast<int>(ny * TH), &step);
    if (!copy)
        return 0;
    region->data = static_cast<unsigned char *>(copy);
    // The copy has its own row step, which replaces the tile's set above. In planar order the
    // planes are now ny * TH rows apart, so the channel step has to follow; in interleaved order
    // it stays one sample.
    region->rowStep = step;
    if (srcImage->dataOrder == ZOF_ORDER_PLANAR)
        region->chanStep = ny * TH * step;
    // No tile is held here: region->image is still null, and the release frees the buffer.
    region->tileX = -1;
    region->tileY = -1;
    region->rowLen = (leftCols < nx * TW ? leftCols : nx * TW) * region->pixelStep;
    region->rowsEnd = (leftRows < ny * TH ? leftRows : ny * TH) * region->rowStep;
    return 1;
}

void ownReleaseSrcRegion(ZofSrcRegion *region)
{
    if (region->image) {
        ZofTileInfo *tiles = region->image->tileInfo;
        // tileData is one field shared by all requests on the image and may have changed since the
        // fetch, so the address of this tile is put back before the callback is asked to release
        // it.
        tiles->tileData = region->data;
        tiles->callBack(region->image, region->tileX, region->tileY, ZOF_TILE_RELEASE);
    } else if (region->data) {
        ownFreeRect(region->data);
    }
    // Clearing both fields makes a second release of the same region do nothing.
    region->data = nullptr;
    region->image = nullptr;
}

// ---- drivers ------------------------------------------------------------------

int ownDecimateUntiled(ZofDecimateKernel kernel, int, int, ZofImage *srcImage, unsigned char *dst,
                       long long dstChanStep, long long dstChanEnd, int dstPixelStep, long long dstRowLen,
                       long long dstRowStep, long long dstRowsEnd, float xScale, float yScale, float *xPos,
                       float *yPos)
{
    // With the source in memory, one kernel call covers the whole destination rectangle, so the
    // margins go unused and the positions are passed straight through.
    int firstChannel, y, x, pixelStep = 1;
    long long chanStep = 0, rowStep = 0;
    ownGetRoiOrigin(&firstChannel, &y, &x, srcImage);
    ownGetElemSteps(&chanStep, &rowStep, &pixelStep, srcImage);
    // The limits given to the kernel run from the ROI's origin to the image's edge, not to the
    // ROI's edge, so pixels right of or below the ROI count as readable.
    const long long cols = static_cast<long long>(srcImage->width) - x;
    const long long rows = static_cast<long long>(srcImage->height) - y;
    // A ROI that starts at or beyond the image's edge leaves nothing to read.
    if (cols <= 0 || rows <= 0)
        return 1;
    const unsigned char *src = reinterpret_cast<const unsigned char *>(srcImage->imageData) +
                               ownElemsToBytes(static_cast<long long>(x) * pixelStep, srcImage->depth) +
                               y * rowStep + firstChannel * chanStep;
    // For 1U the address above was rounded down to a whole byte, and the lost bits travel here: x
    // = 13 gives byte 1 and bit offset 5.
    const long long srcChanStep = isOneBit(srcImage->depth) ? (x & 7) : chanStep;
    kernel(src, dst, dstChanStep, dstChanEnd, dstPixelStep, dstRowLen, dstRowStep, dstRowsEnd, srcChanStep,
           pixelStep, cols * pixelStep, rowStep, rows * rowStep, xScale, yScale, xPos, yPos);
    return 1;
}

namespace {

// Where a piece of the destination starts: dstRowsDone bytes down and
// xDone elements along from dst (a bit offset for 1U).
struct DstPiece {
    unsigned char *address;
    // For 1U this is the bit offset within the byte at address; for other depths it is the channel
    // step, unchanged.
    long long chanStep;
};

DstPiece dstPiece(unsigned char *dst, long long dstChanStep, bool oneBit, unsigned depth, long long xDone,
                  long long rowsDone)
{
    // The starting bit offset and the elements already done add up before being split again.
    // Offset 5 with 14 pixels done is bit 19, that is byte 2 and bit 3.
    if (oneBit) {
        const long long bit = dstChanStep + xDone;
        return DstPiece{dst + rowsDone + (bit >> 3), bit & 7};
    }
    return DstPiece{dst + rowsDone + ownElemsToBytes(xDone, depth), dstChanStep};
}

} // namespace

int ownDecimateTiles(ZofDecimateKernel kernel, int, int, ZofImage *srcImage, unsigned char *dst,
                     long long dstChanStep, long long dstChanEnd, int dstPixelStep, long long dstRowLen,
                     long long dstRowStep, long long dstRowsEnd, float xScale, float yScale, float *xPos,
                     float *yPos)
{
    // Cuts the destination rectangle where its samples cross from one source tile to the next and
    // runs the kernel once per piece, so that just one source tile is held at a time. xPos and
    // yPos come in relative to the source ROI, are kept in image coordinates inside the loops, and
    // are made relative again at the end so that ownDecimate can go on from them.
    ZofTileInfo *tiles = srcImage->tileInfo;
    int firstChannel, y, x, pixelStep = 1;
    long long chanStep = 0, rowStep = 0;
    ownGetRoiOrigin(&firstChannel, &y, &x, srcImage);
    ownGetElemSteps(&chanStep, &rowStep, &pixelStep, srcImage);
    const int TW = tiles->tileWidth, TH = tiles->tileHeight;
    const bool oneBit = isOneBit(srcImage->depth);
    // The fixed origin of the rectangle in image coordinates. The piece borders below are computed
    // from it rather than from the running positions, so rounding does not build up in them.
    const double X0 = x + static_cast<double>(*xPos), Y0 = y + static_cast<double>(*yPos);
    const long long tx0 = truncInt(X0 / TW);
    long long ty = truncInt(Y0 / TH);
    *yPos = static_cast<float>(Y0);
    // A tile's rows start on bit 0, so there is no bit offset for 1U; the ROI's x reaches the
    // kernel through the position instead.
    const long long srcChanStep = oneBit ? 0 : chanStep;
    long long rowsDone = 0;
    while (rowsDone < dstRowsEnd) {
        // Counts the destination rows, from the top of the rectangle, that start before this tile
        // row ends; it is a rounding up. With TH = 64, Y0 = 0 and scale 2.5, (64 + 2.499975) / 2.5
        // cuts to 26, and row 25 starts at 62.5. With scale 2 the result is 32, since row 32
        // starts exactly at 64 and goes to the next tile.
        const long long n = truncInt(((asDouble((ty + 1) * TH) - Y0) + almostOne(yScale)) * (1.0 / yScale));
        long long rowsEnd = (n > 0 ? n : 0) * dstRowStep;
        if (rowsEnd > dstRowsEnd)
            rowsEnd = dstRowsEnd;
        // A tile row that no destination row samples is not requested.
        if (rowsEnd > rowsDone) {
            const float yLocal = static_cast<float>(static_cast<double>(*yPos) - asDouble(ty * TH));
            *xPos = static_cast<float>(X0);
            long long xDone = 0;
            for (long long tx = tx0; xDone < dstRowLen; ++tx) {
                // The same count for columns, turned into elements below. Like rowsEnd it is a
                // running total from the start of the row, so the piece is xEnd - xDone.
                const long long m =
                    truncInt(((asDouble((tx + 1) * TW) - X0) + almostOne(xScale)) * (1.0 / xScale));
                long long xEnd = (m > 0 ? m : 0) * dstPixelStep;
                if (xEnd > dstRowLen)
                    xEnd = dstRowLen;
                // No destination column samples this tile, so it is passed over without a
                // callback.
                if (xEnd <= xDone)
                    continue;
                tiles->callBack(srcImage, static_cast<int>(tx), static_cast<int>(ty), ZOF_TILE_READ);
                // The address is kept locally because tileData is shared and has to be put back
                // before the release.
                void *tile = tiles->tileData;
                if (!tile)
                    return 0;
                // Positions carried as floats can land just past the tile:
                // the kernel clamps its indices to the tile's pixels.
                const long long cols = srcImage->width - tx * TW, rows = srcImage->height - ty * TH;
                const DstPiece piece = dstPiece(dst, dstChanStep, oneBit, srcImage->depth, xDone, rowsDone);
                // The kernel gets positions relative to the tile. It receives them by address, and
                // what it leaves there is turned back into image coordinates after the release,
                // which is where the next piece starts. Each piece of a band starts from the same
                // yLocal.
                float xl = static_cast<float>(static_cast<double>(*xPos) - asDouble(tx * TW)), yl = yLocal;
                kernel(static_cast<const unsigned char *>(tile) + firstChannel * chanStep, piece.address,
                       piece.chanStep, dstChanEnd, dstPixelStep, xEnd - xDone, dstRowStep, rowsEnd - rowsDone,
                       srcChanStep, pixelStep, (cols < TW ? cols : TW) * pixelStep, rowStep,
                       (rows < TH ? rows : TH) * rowStep, xScale, yScale, &xl, &yl);
                tiles->tileData = tile;
                tiles->callBack(srcImage, static_cast<int>(tx), static_cast<int>(ty), ZOF_TILE_RELEASE);
                *xPos = static_cast<float>(static_cast<double>(xl) + asDouble(tx * TW));
                *yPos = static_cast<float>(asDouble(ty * TH) + static_cast<double>(yl));
                xDone = xEnd;
            }
        }
        rowsDone = rowsEnd;
        ++ty;
    }
    *xPos = static_cast<float>(static_cast<double>(*xPos) - x);
    *yPos = static_cast<float>(static_cast<double>(*yPos) - y);
    return 1;
}

int ownDecimateTilesMargin(ZofDecimateKernel kernel, int xMargin, int yMargin, ZofImage *srcImage,
                           unsigned char *dst, long long dstChanStep, long long dstChanEnd, int dstPixelStep,
                           long long dstRowLen, long long dstRowStep, long long dstRowsEnd, float xScale,
                           float yScale, float *xPos, float *yPos)
{
    // Like ownDecimateTiles, but for modes whose cells read several source pixels and may cross a
    // tile border. A margin of 1 stands for linear, 2 for cubic, a negative one for the size of a
    // super-sampling cell, and 0 for an axis that needs no neighbours.
    const ZofTileInfo *tiles = srcImage->tileInfo;
    int firstChannel, y, x, pixelStep = 1;
    long long chanStep = 0, rowStep = 0;
    ownGetRoiOrigin(&firstChannel, &y, &x, srcImage);
    ownGetElemSteps(&chanStep, &rowStep, &pixelStep, srcImage);
    const int TW = tiles->tileWidth, TH = tiles->tileHeight;
    const bool oneBit = isOneBit(srcImage->depth);
    const double X0 = x + static_cast<double>(*xPos), Y0 = y + static_cast<double>(*yPos);
    // Cubic windows reach two cells beyond a cell's start.
    const double ex = xMargin == 2 ? 2.0 * xScale : 0.0, ey = yMargin == 2 ? 2.0 * yScale : 0.0;
    // A cubic window also reaches one cell back, so its first tile may lie before the one holding
    // the origin. With origin 65, scale 1.5 and tile size 64, (65 - 1.5) / 64 gives tile 0 instead
    // of 1. For linear the term is zero, and a zero or negative margin skips it. Windows reaching
    // past the image's start are held at tile 0.
    auto firstTile = [](double origin, int margin, float scale, int size) -> long long {
        if (margin <= 0)
            return truncInt(origin / size);
        const long long t = truncInt((origin - (margin - 1) * static_cast<double>(scale)) / size);
        return t < 0 ? 0 : t;
    };
    const long long tx0 = firstTile(X0, xMargin, xScale, TW);
    long long ty = firstTile(Y0, yMargin, yScale, TH);
    // The sign has done its work in firstTile; from here on the margin is a number of extra source
    // pixels to fetch.
    const int bx = xMargin < 0 ? -xMargin : xMargin, by = yMargin < 0 ? -yMargin : yMargin;
    *yPos = static_cast<float>(Y0);
    long long rowsDone = 0;
    while (rowsDone < dstRowsEnd) {
        // The fetched region starts at the tile's corner, so a position before it is moved up to 0
        // to stay inside the data.
        double yLocal = static_cast<double>(*yPos) - asDouble(ty * TH);
        if (yLocal < 0.0)
            yLocal = 0.0;
        // The band: the destination rows whose cells start inside this tile
        // row (plus the cubic reach), and the one that straddles into the next.
        const long long n = truncInt(((asDouble((ty + 1) * TH) + ey) - Y0) * (1.0 / yScale));
        long long rowsEnd = n * dstRowStep;
        // Adds the row that starts inside the tile row but ends beyond it. With TH = 64, scale 2.5
        // and no reach, 25 rows fit and 25 * 2.5 = 62.5 is below 64, so the band gets 26. With
        // scale 2, 32 * 2 = 64 is not below 64 and nothing is added.
        if (asDouble((rowsEnd - rowsDone) / dstRowStep) * yScale + yLocal < TH + ey)
            rowsEnd += dstRowStep;
        if (rowsEnd > dstRowsEnd)
            rowsEnd = dstRowsEnd;
        // The band must not end before the rows already done, or rowsDone would step back and rows
        // would be written twice.
        if (rowsEnd < rowsDone)
            rowsEnd = rowsDone;
        const long long bandRows = (rowsEnd - rowsDone) / dstRowStep;
        if (bandRows > 0) {
            *xPos = static_cast<float>(X0);
            long long xDone = 0;
            for (long long tx = tx0; xDone < dstRowLen; ++tx) {
                double xLocal = static_cast<double>(*xPos) - asDouble(tx * TW);
                if (xLocal < 0.0)
                    xLocal = 0.0;
                // Columns are cut in the same way as rows: those that fit, then the one that
                // straddles the border, then the cap at the row's length.
                const long long m = truncInt(((asDouble((tx + 1) * TW) + ex) - X0) * (1.0 / xScale));
                long long xEnd = m * dstPixelStep;
                if (asDouble((xEnd - xDone) / dstPixelStep) * xScale + xLocal < TW + ex)
                    xEnd += dstPixelStep;
                if (xEnd > dstRowLen)
                    xEnd = dstRowLen;
                if (xEnd <= xDone)
                    continue;
                const long long pieceCols = (xEnd - xDone) / dstPixelStep;
                // The source pixels needed, counted from the tile's corner and not from the
                // position. With 26 columns at scale 2.5, xLocal 0 and a cell of 3 pixels this is
                // 65 + 3 = 68, so a 64-pixel tile is not enough and ownFetchSrcRegion copies two.
                const long long width = truncInt(asDouble(pieceCols) * xScale + xLocal + bx);
                const long long height = truncInt(asDouble(bandRows) * yScale + yLocal + by);
                ZofSrcRegion region;
                if (!ownFetchSrcRegion(srcImage, static_cast<int>(tx), static_cast<int>(ty), static_cast<int>(width),
                                       static_cast<int>(height), &region))
                    return 0;
                const DstPiece piece = dstPiece(dst, dstChanStep, oneBit, srcImage->depth, xDone, rowsDone);
                float xl = static_cast<float>(xLocal), yl = static_cast<float>(yLocal);
                // The steps and limits come from the region, not from the values computed at the
                // top, because a copy has other steps than a tile.
                kernel(region.data + firstChannel * region.chanStep, piece.address, piece.chanStep, dstChanEnd,
                       dstPixelStep, xEnd - xDone, dstRowStep, rowsEnd - rowsDone, oneBit ? 0 : region.chanStep,
                       region.pixelStep, region.rowLen, region.rowStep, region.rowsEnd, xScale, yScale, &xl, &yl);
                // Released before the next fetch, so no more than one source region is held at a
                // time.
                ownReleaseSrcRegion(&region);
                *xPos = static_cast<float>(static_cast<double>(xl) + asDouble(tx * TW));
                *yPos = static_cast<float>(asDouble(ty * TH) + static_cast<double>(yl));
                xDone = xEnd;
            }
        }
        rowsDone = rowsEnd;
        ++ty;
    }
    *xPos = static_cast<float>(static_cast<double>(*xPos) - x);
    *yPos = static_cast<float>(static_cast<double>(*yPos) - y);
    return 1;
}

// ---- the worker -------------------------------------------------------------

int ownGetDecimateMode(const ZofImage *srcImage, int xDst, int xSrc, int yDst, int ySrc, int interpolate,
                       int *xExact, int *yExact, int *xMargin, int *yMargin)
{
    // Expects positive ratios, which zofDecimate checks first; a zero would divide by zero below.
    // An axis is exact when xSrc or ySrc is a whole multiple of its counterpart, as in 1:3, so
    // that each sample falls on a source pixel.
    const int roiW = srcImage->roi ? srcImage->roi->width : srcImage->width;
    const int roiH = srcImage->roi ? srcImage->roi->height : srcImage->height;
    *xExact = xSrc % xDst == 0;
    *yExact = ySrc % yDst == 0;
    *xMargin = *yMargin = 0;
    int mode = interpolate;
    // Falls back to nearest when the source is under 4 pixels either way, when both axes are exact
    // (except for super-sampling, which still has to average), or when the scaled ROI has no full
    // destination pixel.
    if (srcImage->width < 4 || srcImage->height < 4 || (mode != ZOF_INTER_SUPER && *xExact && *yExact) ||
        static_cast<long long>(xDst) * roiW / xSrc <= 0 || static_cast<long long>(yDst) * roiH / ySrc <= 0)
        mode = ZOF_INTER_NN;
    const ZofTileInfo *tiles = srcImage->tileInfo;
    // Margins matter just for fetching tiles, so for a source in memory they stay 0.
    if (!tiles)
        return mode;
    if (mode == ZOF_INTER_LINEAR || mode == ZOF_INTER_CUBIC) {
        // An exact axis needs no interpolation and hence no extra pixels from the neighbouring
        // tile.
        const int margin = mode == ZOF_INTER_LINEAR ? 1 : 2;
        *xMargin = *xExact ? 0 : margin;
        *yMargin = *yExact ? 0 : margin;
    } else if (mode == ZOF_INTER_SUPER) {
        // The cell size rounded up: 2:7 gives (2 + 7 - 1) / 2 = 4 source pixels.
        const long long bx = (static_cast<long long>(xDst) + xSrc - 1) / xDst;
        const long long by = (static_cast<long long>(yDst) + ySrc - 1) / yDst;
        // A cell larger than a tile is not averaged; the mode becomes nearest, with both margins
        // still 0.
        if (bx > tiles->tileWidth || by > tiles->tileHeight)
            return ZOF_INTER_NN;
        *xMargin = static_cast<int>(-bx);
        *yMargin = static_cast<int>(-by);
    }
    return mode;
}

ZofDecimateKernel ownGetDecimateKernel(unsigned depth, int mode, int xExact, int yExact)
{
    // Per depth: nearest, linear (y exact, x exact, neither), cubic (the
    // same), super-sampling.
    static const ZofDecimateKernel kTable[3][8] = {
        {ownDecimateNearest8u, ownDecimateLinearX8u, ownDecimateLinearY8u, ownDecimateLinear8u,
         ownDecimateCubicX8u, ownDecimateCubicY8u, ownDecimateCubic8u, ownDecimateSuper8u},
        {ownDecimateNearest16u, ownDecimateLinearX16u, ownDecimateLinearY16u, ownDecimateLinear16u,
         ownDecimateCubicX16u, ownDecimateCubicY16u, ownDecimateCubic16u, ownDecimateSuper16u},
        {ownDecimateNearest32f, ownDecimateLinearX32f, ownDecimateLinearY32f, ownDecimateLinear32f,
         ownDecimateCubicX32f, ownDecimateCubicY32f, ownDecimateCubic32f, ownDecimateSuper32f},
    };
    // 1U has no linear or cubic kernels, so those modes use the nearest one.
    if (depth == ZOF_DEPTH_1U)
        return mode == ZOF_INTER_SUPER ? ownDecimateSuper1u : ownDecimateNearest1u;
    const int row = depth == ZOF_DEPTH_8U ? 0 : depth == ZOF_DEPTH_16U ? 1 : depth == ZOF_DEPTH_32F ? 2 : -1;
    if (row < 0)
        return nullptr;
    // The Y test comes first, but the order does not matter for linear and cubic from ownDecimate:
    // when both axes are exact the mode is already nearest.
    const int axis = yExact ? 0 : xExact ? 1 : 2;
    switch (mode) {
    case ZOF_INTER_NN: return kTable[row][0];
    case ZOF_INTER_LINEAR: return kTable[row][1 + axis];
    case ZOF_INTER_CUBIC: return kTable[row][4 + axis];
    case ZOF_INTER_SUPER: return kTable[row][7];
    default: return nullptr;
    }
}

ZofDecimateDriver ownGetDecimateDriver(const ZofTileInfo *tileInfo, int mode)
{
    if (!tileInfo)
        return ownDecimateUntiled;
    // Nearest needs one pixel per sample and can stay within a tile; the other modes may need
    // pixels from the next one.
    return mode == ZOF_INTER_NN ? ownDecimateTiles : ownDecimateTilesMargin;
}

int ownDecimate(ZofImage *srcImage, ZofImage *dstImage, int xDst, int xSrc, int yDst, int ySrc, int interpolate)
{
    int xExact, yExact, xMargin, yMargin;
    const int mode = ownGetDecimateMode(srcImage, xDst, xSrc, yDst, ySrc, interpolate, &xExact, &yExact, &xMargin,
                                        &yMargin);
    const ZofDecimateKernel kernel = ownGetDecimateKernel(srcImage->depth, mode, xExact, yExact);
    const ZofDecimateDriver driver = ownGetDecimateDriver(srcImage->tileInfo, mode);
    // Without a kernel for this depth and mode nothing is written, and the result still counts as
    // success.
    if (!kernel)
        return 1;
    // Source pixels per destination pixel, at least 1 because zofDecimate refuses to enlarge.
    const float xScale = static_cast<float>(static_cast<double>(xSrc) / xDst);
    const float yScale = static_cast<float>(static_cast<double>(ySrc) / yDst);
    // On an axis with a fractional ratio, nearest starts half a pixel in: at 2:3 the positions are
    // 0.5, 2.0, 3.5 and so on. Other modes and exact axes start at the pixel's edge.
    const float xStart = mode == ZOF_INTER_NN && !xExact ? 0.5f : 0.0f;
    const float yStart = mode == ZOF_INTER_NN && !yExact ? 0.5f : 0.0f;

    int firstChannel, dstY, dstX, pixelStep = 1;
    long long chanStep = 0, rowStep = 0;
    ownGetRoiOrigin(&firstChannel, &dstY, &dstX, dstImage);
    ownGetElemSteps(&chanStep, &rowStep, &pixelStep, dstImage);
    const int outW = ownDecimOutWidth(srcImage, dstImage, xDst, xSrc);
    const int outH = ownDecimOutHeight(srcImage, dstImage, yDst, ySrc);
    const int nCh = ownDecimCommonChannels(srcImage, dstImage);
    // A ROI at or beyond its image, or a source too small for one
    // destination pixel, leaves nothing to write.
    if (outW <= 0 || outH <= 0)
        return 1;
    const bool oneBit = isOneBit(dstImage->depth);
    // The channel loop's end as a distance in the same unit as chanStep, so it covers the channels
    // both images share.
    const long long dstChanEnd = nCh * chanStep;
    const long long channelOffset = firstChannel * chanStep;

    float xPos = xStart, yPos = yStart;
    ZofTileInfo *tiles = dstImage->tileInfo;
    if (!tiles) {
        unsigned char *dst = reinterpret_cast<unsigned char *>(dstImage->imageData) +
                             ownElemsToBytes(static_cast<long long>(dstX) * pixelStep, dstImage->depth) +
                             dstY * rowStep + channelOffset;
        // A destination in memory needs a single driver call. For 1U the bits of dstX lost in the
        // byte address go in place of the channel step.
        const int result = driver(kernel, xMargin, yMargin, srcImage, dst, oneBit ? (dstX & 7) : chanStep,
                                  dstChanEnd, pixelStep, static_cast<long long>(outW) * pixelStep, rowStep,
                                  outH * rowStep, xScale, yScale, &xPos, &yPos);
        // The drivers return 0 when source data could not be obtained; the report is made here
        // once for all of them.
        if (!result) {
            ownReportError(ZOF_STS_INTERNAL, kWorkerName, "srcImage->tileInfo->callBack crash", kModule,
                           kLineSrcTile);
            return 0;
        }
        return result;
    }

    const long long TW = tiles->tileWidth, TH = tiles->tileHeight;
    // First and last tile, both included. With dstX = 60, outW = 10 and TW = 64 these are tiles 0
    // and 1, and xIn is 60.
    const long long tx0 = dstX / TW, tx1 = (static_cast<long long>(dstX) + outW - 1) / TW;
    const long long ty0 = dstY / TH, ty1 = (static_cast<long long>(dstY) + outH - 1) / TH;
    const long long xIn = dstX - tx0 * TW, yIn = dstY - ty0 * TH;
    int result = 1;
    for (long long ty = ty0; ty <= ty1; ++ty) {
        const long long rows = (ty == ty1 ? dstY + outH - ty1 * TH : TH) - (ty == ty0 ? yIn : 0);
        // Every tile of a row starts from the row's y; the y its last tile
        // reached starts the next row.  x restarts in every row.
        const float yRow = yPos;
        xPos = xStart;
        for (long long tx = tx0; tx <= tx1; ++tx) {
            // The last tile is cut at the rectangle's end and the first loses the columns before
            // its start: the example above gives 64 - 60 = 4 and 70 - 64 = 6, together 10. Both
            // corrections apply when one tile holds everything.
            const long long cols = (tx == tx1 ? dstX + outW - tx1 * TW : TW) - (tx == tx0 ? xIn : 0);
            tiles->callBack(dstImage, static_cast<int>(tx), static_cast<int>(ty), ZOF_TILE_WRITE);
            void *tile = tiles->tileData;
            if (!tile) {
                ownReportError(ZOF_STS_INTERNAL, kWorkerName, "dstImage->tileInfo->callBack crash", kModule,
                               kLineDstTile);
                return 0;
            }
            // The inner offset applies to the first tile column and row; later tiles are written
            // from their own corner.
            unsigned char *dst = static_cast<unsigned char *>(tile) + channelOffset +
                                 (tx == tx0 ? ownElemsToBytes(xIn * pixelStep, dstImage->depth) : 0) +
                                 (ty == ty0 ? yIn * rowStep : 0);
            const long long chan = oneBit ? (tx == tx0 ? (dstX & 7) : 0) : chanStep;
            // The driver moved yPos on while filling the previous tile, so it is set back for this
            // one; xPos is left to run on along the row.
            yPos = yRow;
            result = driver(kernel, xMargin, yMargin, srcImage, dst, chan, dstChanEnd, pixelStep, cols * pixelStep,
                            rowStep, rows * rowStep, xScale, yScale, &xPos, &yPos);
            // The destination tile is given back before the result is looked at, so a failed
            // source read does not leave it held.
            tiles->tileData = tile;
            tiles->callBack(dstImage, static_cast<int>(tx), static_cast<int>(ty), ZOF_TILE_RELEASE);
            if (!result) {
                ownReportError(ZOF_STS_INTERNAL, kWorkerName, "srcImage->tileInfo->callBack crash", kModule,
                               kLineSrcTile);
                return 0;
            }
        }
    }
    return result;
}

// ---- the entry ------------------------------------------------------------------

void zofDecimate(ZofImage *srcImage, ZofImage *dstImage, int xDst, int xSrc, int yDst, int ySrc, int interpolate)
{
    auto report = [](int status, const char *message, int line) {
        ownReportError(status, kEntryName, message, kModule, line);
    };
    // A bad image ends the call at once, since the checks below read its fields.
    if (ownCheckImage(srcImage) != 0) {
        report(ownGetErrStatus(), "Incorrect Image", kLineSrcImage);
        return;
    }
    if (ownCheckImage(dstImage) != 0) {
        report(ownGetErrStatus(), "Incorrect Image", kLineDstImage);
        return;
    }
    // From here on the checks report and carry on, so one call can report several bad arguments.
    // The test of the error status at the end is what keeps them from reaching ownDecimate.
    if (srcImage == dstImage)
        report(ZOF_STS_BAD_ARGUMENT, "srcImage == dstImage", kLineSameImage);
    if (srcImage->depth != dstImage->depth)
        report(ZOF_STS_DEPTH, "srcImage->depth != dstImage->depth", kLineDepths);
    if (srcImage->depth != ZOF_DEPTH_1U && srcImage->depth != ZOF_DEPTH_8U && srcImage->depth != ZOF_DEPTH_16U &&
        srcImage->depth != ZOF_DEPTH_32F)
        report(ZOF_STS_DEPTH, "depth != 1U, 8U, 16U or 32F", kLineDepth);
    if (srcImage->origin != dstImage->origin)
        report(ZOF_STS_ORIGIN, "srcImage->origin != dstImage->origin", kLineOrigins);
    if (srcImage->dataOrder != dstImage->dataOrder)
        report(ZOF_STS_DATA_ORDER, "srcImage->dataOrder != dstImage->dataOrder", kLineDataOrders);
    const int srcCoi = srcImage->roi ? srcImage->roi->coi : 0;
    const int dstCoi = dstImage->roi ? dstImage->roi->coi : 0;
    // Alpha is left out of the comparison, so 4 channels with alpha match 3 without.
    const int srcN = srcImage->alphaChannel ? srcImage->nChannels - 1 : srcImage->nChannels;
    const int dstN = dstImage->alphaChannel ? dstImage->nChannels - 1 : dstImage->nChannels;
    // A selected channel on one side needs a selected channel or a single colour channel on the
    // other. If both sides select one, the channel counts do not matter.
    if (srcCoi > 0 && dstCoi == 0 && dstN != 1)
        report(ZOF_STS_COI, "srcImage->roi->coi > 0 && dstImage->roi->coi == 0", kLineSrcCoi);
    else if (srcCoi == 0 && dstCoi > 0 && srcN != 1)
        report(ZOF_STS_COI, "dstImage->roi->coi > 0 && srcImage->roi->coi == 0", kLineDstCoi);
    else if (srcCoi == 0 && dstCoi == 0 && srcN != dstN)
        report(ZOF_STS_CHANNELS, "srcImage->nChannels != dstImage->nChannels", kLineChannels);
    if (interpolate != ZOF_INTER_NN && interpolate != ZOF_INTER_LINEAR && interpolate != ZOF_INTER_CUBIC &&
        interpolate != ZOF_INTER_SUPER)
        report(ZOF_STS_BAD_ARGUMENT, "interpolate != ZOF_INTER_NN, ZOF_INTER_LINEAR, ZOF_INTER_CUBIC or ZOF_INTER_SUPER",
               kLineInterpolate);
    if (xDst <= 0)
        report(ZOF_STS_BAD_ARGUMENT, "xDst <= 0", kLineXDst);
    if (xSrc <= 0)
        report(ZOF_STS_BAD_ARGUMENT, "xSrc <= 0", kLineXSrc);
    if (yDst <= 0)
        report(ZOF_STS_BAD_ARGUMENT, "yDst <= 0", kLineYDst);
    if (ySrc <= 0)
        report(ZOF_STS_BAD_ARGUMENT, "ySrc <= 0", kLineYSrc);
    // Equal values pass, so a 1:1 ratio is accepted as a plain copy by nearest or super-sampling.
    if (xDst > xSrc)
        report(ZOF_STS_BAD_ARGUMENT, "xDst > xSrc", kLineXEnlarge);
    if (yDst > ySrc)
        report(ZOF_STS_BAD_ARGUMENT, "yDst > ySrc", kLineYEnlarge);
    // Rests on the library's error status rather than a local flag. Past this point the ratios are
    // positive, as the divisions in ownGetDecimateMode require.
    if (ownGetErrStatus() < 0)
        return;
    ownDecimate(srcImage, dstImage, xDst, xSrc, yDst, ySrc, interpolate);
}
