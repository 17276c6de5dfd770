// Image geometry: every size and bound is worked out in 64 bits, because a
// ROI is valid at any positive size and is only compared with its image here.
#include "owngeom.h"

#include <limits.h>
#include <stddef.h>

#include "ownvalid.h"

namespace {

// Turns an image header and its optional ROI into sizes, corner bounds, start addresses, row steps
// and tile counts. The common sizes are built on the size of a single ROI, and the start address
// on the ROI description, so a change to either reaches the functions above it. An image without a
// ROI counts as a ROI covering all of it. No state is kept between calls, and the int results use
// 0 for failure or nothing to process, except the bytes per pixel.
const int kUntiledTileSize = 128;

long long minLL(long long a, long long b) { return a < b ? a : b; }

int saturate(long long v)
{
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

// Clips one axis of a ROI to [0, dimension).  The ROI starts inside the
// image (offset < dimension) when this is called; false when nothing of it
// is left.
bool clipAxis(int offset, int size, int dimension, int *clipped)
{
    long long start = offset;
    long long length = size;
    // The part before the image is dropped: offset -10 with size 30 leaves 20 from position 0.
    // With size 5 the length becomes -5 and the axis is empty.
    if (start < 0) {
        length += start;
        start = 0;
    }
    length = minLL(length, dimension - start);
    if (length <= 0)
        return false;
    *clipped = static_cast<int>(length);
    return true;
}

// Byte offset of the ROI's first processed sample from imageData.
long long roiByteOffset(const ZofImage *image, int x, int y, int k)
{
    // This is 0 for 1-bit images, so x adds nothing and the result is the start of the row;
    // ownGetRoiDesc passes x on as the bit offset instead.
    const long long bytes = ownGetPixelBytes(image->depth);
    long long offset = static_cast<long long>(y) * image->widthStep;
    if (image->dataOrder == ZOF_ORDER_PLANAR) {
        offset += x * bytes;
        // k counts channels from 1; 0 and -1 mean several channels and start at the first, like 1.
        if (k > 1)
            offset += static_cast<long long>(k - 1) * image->height * image->widthStep;
    } else {
        offset += static_cast<long long>(x) * image->nChannels * bytes;
        if (k > 1)
            offset += (k - 1) * bytes;
    }
    return offset;
}

} // namespace

// The depth without its sign flag is the number of bits, so 16 signed bits give 2 bytes and 1 bit
// gives 0.
int ownGetPixelBytes(unsigned depth) { return static_cast<int>((depth & ~ZOF_DEPTH_SIGN) / 8); }

// Here channel counts from 0, unlike a COI, and x and y are image coordinates: the ROI is not
// added.
char *ownGetPixelPtr(const ZofImage *image, int x, int y, int channel)
{
    const long long bytes = ownGetPixelBytes(image->depth);
    long long offset = static_cast<long long>(y) * image->widthStep;
    if (image->dataOrder == ZOF_ORDER_PLANAR) {
        offset += x * bytes;
        if (channel != 0)
            offset += static_cast<long long>(channel) * image->height * image->widthStep;
    } else {
        offset += (static_cast<long long>(x) * image->nChannels + channel) * bytes;
    }
    // A sample in memory lies within the address space, so its offset fits
    // a pointer difference.
    return image->imageData + static_cast<ptrdiff_t>(offset);
}

// Without clip the ROI's size is returned even when it exceeds the image; with clip only the part
// inside counts. A ROI of no positive size fails either way.
int ownGetRoiSize(const ZofImage *image, int *height, int *width, int clip)
{
    if (!image)
        return 0;
    const ZofROI *roi = image->roi;
    if (!roi) {
        *height = image->height;
        *width = image->width;
        return 1;
    }
    if (roi->width <= 0 || roi->height <= 0)
        return 0;
    if (!clip) {
        *height = roi->height;
        *width = roi->width;
        return 1;
    }
    if (roi->offsetX >= image->width || roi->offsetY >= image->height)
        return 0;
    // Both axes are clipped into locals first, so the caller's values stay unchanged when one of
    // them turns out empty.
    int w, h;
    if (!clipAxis(roi->offsetX, roi->width, image->width, &w) ||
        !clipAxis(roi->offsetY, roi->height, image->height, &h))
        return 0;
    *height = h;
    *width = w;
    return 1;
}

// Takes the smaller height and width separately, whatever the offsets: 100x50 and 80x60 give
// 80x50. A null imageB leaves imageA's size.
int ownGetCommonRoiSize2(const ZofImage *imageA, const ZofImage *imageB, int *height,
                         int *width, int clip)
{
    int h, w;
    if (!ownGetRoiSize(imageA, &h, &w, clip))
        return 0;
    if (imageB) {
        int hb, wb;
        if (!ownGetRoiSize(imageB, &hb, &wb, clip))
            return 0;
        if (hb < h)
            h = hb;
        if (wb < w)
            w = wb;
    }
    *height = h;
    *width = w;
    return 1;
}

// Only imageC may be null here; a missing imageB is a failure, unlike in the two-image form.
int ownGetCommonRoiSize3(const ZofImage *imageA, const ZofImage *imageB,
                         const ZofImage *imageC, int *height, int *width, int clip)
{
    if (!imageB)
        return 0;
    int h, w;
    if (!ownGetCommonRoiSize2(imageA, imageB, &h, &w, clip))
        return 0;
    if (imageC) {
        int hc, wc;
        if (!ownGetRoiSize(imageC, &hc, &wc, clip))
            return 0;
        if (hc < h)
            h = hc;
        if (wc < w)
            w = wc;
    }
    *height = h;
    *width = w;
    return 1;
}

// The bounds are left, top, right, bottom, the last two inclusive: offset 10 and width 5 give 10
// and 14. When 0 is returned for a ROI, some entries may already have been written.
int ownGetRoiBounds(const ZofImage *image, int bounds[4], int clip)
{
    if (!image)
        return 0;
    const ZofROI *roi = image->roi;
    if (!roi) {
        bounds[0] = 0;
        bounds[1] = 0;
        bounds[2] = image->width - 1;
        bounds[3] = image->height - 1;
        return 1;
    }
    bounds[0] = roi->offsetX;
    bounds[1] = roi->offsetY;
    if (roi->width <= 0 || roi->height <= 0)
        return 0;
    // The far corner of a huge ROI does not fit an int: unclipped it stops at
    // INT_MAX, clipped it is the image's last column or row anyway.
    const long long x1 = static_cast<long long>(roi->offsetX) + roi->width - 1;
    const long long y1 = static_cast<long long>(roi->offsetY) + roi->height - 1;
    bounds[2] = saturate(x1);
    bounds[3] = saturate(y1);
    if (!clip)
        return 1;
    if (x1 < 0 || y1 < 0 || bounds[0] >= image->width || bounds[1] >= image->height)
        return 0;
    if (bounds[0] < 0)
        bounds[0] = 0;
    if (bounds[1] < 0)
        bounds[1] = 0;
    bounds[2] = static_cast<int>(minLL(x1, image->width - 1));
    bounds[3] = static_cast<int>(minLL(y1, image->height - 1));
    return 1;
}

int ownGetRoiDesc(const ZofImage *image, ZofRoiDesc *desc, int clip)
{
    if (!image)
        return 0;
    int k, x, y;
    if (image->roi) {
        k = image->roi->coi;
        x = image->roi->offsetX;
        y = image->roi->offsetY;
        // Only the start is clipped; the size of the ROI is not looked at.
        if (clip) {
            if (x < 0)
                x = 0;
            if (y < 0)
                y = 0;
        }
    } else {
        // The only channel is the alpha channel: nothing to process.
        if (image->alphaChannel != 0 && image->nChannels == 1)
            return 0;
        k = 0;
        x = 0;
        y = 0;
    }
    // From here k is -1 for all channels but alpha, 0 for all channels, and positive for a single
    // one. Four channels with alpha and no COI give nProcessed 3.
    if (image->alphaChannel != 0 && k == 0)
        k = -1;

    // Without pixels (a tiled image) there is no address to offset.
    desc->roiStart = image->imageData ? image->imageData + static_cast<ptrdiff_t>(roiByteOffset(image, x, y, k))
                                      : nullptr;
    desc->widthStep = image->widthStep;
    desc->planeSize = static_cast<long long>(image->height) * image->widthStep;
    desc->nProcessed = k > 0 ? 1 : (k == 0 ? image->nChannels : image->nChannels - 1);
    desc->nChannels = image->nChannels;
    desc->firstChannel = k > 0 ? k - 1 : 0;
    // This is the whole x, not its remainder by 8, because roiStart is the start of the row.
    if (image->depth == ZOF_DEPTH_1U)
        desc->bitOffset = x;
    return 1;
}

int ownGetRoiStart(const ZofImage *image, char **start, int *widthStep, int *nProcessed,
                   long long *planeSize, int *bitOffset)
{
    ZofRoiDesc desc;
    if (!ownGetRoiDesc(image, &desc, 1))
        return 0;
    *start = desc.roiStart;
    *widthStep = desc.widthStep;
    *nProcessed = desc.nProcessed;
    *planeSize = desc.planeSize;
    // ownGetRoiDesc sets bitOffset only for 1-bit images; for other depths the field is
    // uninitialised and must not be read.
    if (image->depth == ZOF_DEPTH_1U)
        *bitOffset = desc.bitOffset;
    return 1;
}

int ownGetRoiStart1u(const ZofImage *image, unsigned char **start, int *widthStep,
                     int *bitOffset)
{
    if (!image || image->depth != ZOF_DEPTH_1U)
        return 0;
    // Unlike ownGetRoiDesc, this splits the column into a byte and a bit: x0 = 19 gives byte 2,
    // bit 3.
    int x0 = 0, y0 = 0;
    if (image->roi) {
        x0 = image->roi->offsetX < 0 ? 0 : image->roi->offsetX;
        y0 = image->roi->offsetY < 0 ? 0 : image->roi->offsetY;
    }
    *start = reinterpret_cast<unsigned char *>(image->imageData) +
             static_cast<ptrdiff_t>(y0) * image->widthStep + x0 / 8;
    *widthStep = image->widthStep;
    *bitOffset = x0 % 8;
    return 1;
}

// Counts the tiles touched by a height x width region at the ROI origin. With tiles 128 wide, x0 =
// 100 and width 200, the last pixel is 299 in column 2, so columns 0 to 2 give 3. The sum is
// formed in 64 bits because x0 + width may pass INT_MAX.
void ownGetTileGrid(const ZofImage *image, int height, int width, int *xInTile,
                    int *yInTile, int *tileHeight, int *tileWidth, int *firstCol,
                    int *firstRow, int *nCols, int *nRows)
{
    int tw = kUntiledTileSize, th = kUntiledTileSize;
    if (image->tileInfo) {
        tw = image->tileInfo->tileWidth;
        th = image->tileInfo->tileHeight;
    }
    int x0 = 0, y0 = 0;
    if (image->roi) {
        x0 = image->roi->offsetX < 0 ? 0 : image->roi->offsetX;
        y0 = image->roi->offsetY < 0 ? 0 : image->roi->offsetY;
    }
    *tileWidth = tw;
    *tileHeight = th;
    if (tw <= 0 || th <= 0) {
        // Not a usable tiling (the validator refuses it): no tiles rather
        // than a division by zero.
        *firstCol = *firstRow = *xInTile = *yInTile = *nCols = *nRows = 0;
        return;
    }
    *firstCol = x0 / tw;
    *firstRow = y0 / th;
    *xInTile = x0 - *firstCol * tw;
    *yInTile = y0 - *firstRow * th;
    *nCols = static_cast<int>((static_cast<long long>(x0) + width - 1) / tw - *firstCol + 1);
    *nRows = static_cast<int>((static_cast<long long>(y0) + height - 1) / th - *firstRow + 1);
}

// A planar row holds one channel, an interleaved row all of them. Three interleaved 8-bit
// channels, width 5 and align 4 need 120 bits, rounded up to 128, which is 16 bytes.
int ownGetWidthStep(int dataOrder, int depth, int align, int nChannels, int width)
{
    const long long kMaxBits = 8LL * INT_MAX;
    const long long bits = static_cast<unsigned>(depth) & ~ZOF_DEPTH_SIGN;
    const long long channels = dataOrder == ZOF_ORDER_INTERLEAVED ? nChannels : 1;
    if (width <= 0 || channels <= 0 || bits == 0 || align <= 0)
        return 0;
    // Each factor is below 2^31 and the product is bounded before each step,
    // so nothing here can wrap.
    long long rowBits = width * bits;
    if (rowBits > kMaxBits / channels)
        return 0;
    rowBits *= channels;
    // The mask rounds correctly only when align is a power of two.
    const long long unit = 8LL * align;
    const long long bytes = ((rowBits + unit - 1) & ~(unit - 1)) / 8;
    // Rounding up can pass the limit after the first test held, so the result is tested again.
    if (bytes > INT_MAX)
        return 0;
    return static_cast<int>(bytes);
}

// Gives the same step that ownSetTileHeader puts in its working header; 0 also covers an invalid
// or untiled image.
int ownGetTileWidthStep(const ZofImage *image)
{
    if (!image || ownCheckImage(image) != 0 || !image->tileInfo)
        return 0;
    return ownGetWidthStep(image->dataOrder, static_cast<int>(image->depth), image->align,
                           image->nChannels, image->tileInfo->tileWidth);
}
