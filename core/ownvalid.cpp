// The header validator.
#include "ownvalid.h"

#include <limits.h>

#include "zoferr.h"

bool ownIsDepthCode(unsigned depth)
{
    switch (depth) {
    case ZOF_DEPTH_1U:
    case ZOF_DEPTH_8U:
    case ZOF_DEPTH_8S:
    case ZOF_DEPTH_16U:
    case ZOF_DEPTH_16S:
    case ZOF_DEPTH_32S:
    case ZOF_DEPTH_32F:
        return true;
    default:
        return false;
    }
}

namespace {

// Checks 1-12: the header's own fields.
int checkFields(const ZofImage *image)
{
    if (!image)
        return ZOF_STS_NULL_HEADER;
    const bool tiled = image->tileInfo != nullptr;
    if ((image->imageData == nullptr) == !tiled)
        return ZOF_STS_DATA_POINTER;
    if (!tiled && image->imageSize <= 0)
        return ZOF_STS_IMAGE_SIZE;
    if (!tiled && image->widthStep <= 0)
        return ZOF_STS_WIDTH_STEP;
    if (image->width <= 0 || image->height <= 0)
        return ZOF_STS_IMAGE_SIZE;
    if (image->nChannels <= 0)
        return ZOF_STS_CHANNELS;
    if (image->nChannels != 1 && image->depth == ZOF_DEPTH_1U)
        return ZOF_STS_CHANNELS_1U;
    if (!ownIsDepthCode(image->depth))
        return ZOF_STS_DEPTH;
    if (image->alphaChannel != 0 && image->alphaChannel != image->nChannels)
        return ZOF_STS_ALPHA;
    if (image->dataOrder != ZOF_ORDER_INTERLEAVED && image->dataOrder != ZOF_ORDER_PLANAR)
        return ZOF_STS_DATA_ORDER;
    if (image->origin != ZOF_ORIGIN_TOP_LEFT && image->origin != ZOF_ORIGIN_BOTTOM_LEFT)
        return ZOF_STS_ORIGIN;
    if (image->align != 4 && image->align != 8 && image->align != 16 && image->align != 32)
        return ZOF_STS_ALIGN;
    return 0;
}

// Checks 13-14: what the image asks of its mask before the mask is checked.
int checkMaskKind(const ZofImage *mask)
{
    if (mask->depth != ZOF_DEPTH_1U)
        return ZOF_STS_MASK_DEPTH;
    if (mask->tileInfo)
        return ZOF_STS_MASK_TILED;
    return 0;
}

// Checks 16-20: tile info and ROI, made after the mask has passed.
int checkTilesAndRoi(const ZofImage *image)
{
    if (const ZofTileInfo *tile = image->tileInfo) {
        if (!tile->callBack)
            return ZOF_STS_CALLBACK;
        if (tile->tileWidth <= 0 || tile->tileHeight <= 0 || tile->tileWidth % 8 != 0 ||
            tile->tileHeight % 8 != 0)
            return ZOF_STS_TILE_SIZE;
    }
    if (const ZofROI *roi = image->roi) {
        if (roi->coi < 0 || roi->coi > image->nChannels)
            return ZOF_STS_COI;
        if (roi->height <= 0 || roi->width <= 0)
            return ZOF_STS_ROI_SIZE;
        if (roi->offsetX < 0 || roi->offsetY < 0)
            return ZOF_STS_ROI_OFFSET;
    }
    return 0;
}

// A failure at the image `level` masks below the one asked about: each mask
// level above it takes 100 off, as a mask's status does at every level.
int fail(int status, long long level)
{
    long long s = status - 100 * level;
    if (s < INT_MIN)
        s = INT_MIN;
    zofSetErrStatus(static_cast<int>(s));
    return static_cast<int>(s);
}

} // namespace

// A mask is checked as an image of its own, between its image's fields and
// its image's tile info and ROI.  Unrolled, that is: the fields of every
// image down the chain (with each mask's depth and tiling), then the tile info
// and ROI from the deepest image up, the first failure deciding.  The chain is
// walked without recursion, so no length exhausts the stack, and a mask that
// is already on the chain (an image that is its own mask, masks that point at
// each other) ends it, as having been checked.  Cycles are found with Brent's
// method on the way down, so the walk is linear in the chain's length and
// never follows a mask beyond the first failure.
int ownCheckImage(const ZofImage *image)
{
    const ZofImage *top = image;
    long long levels = 0; // distinct images on the chain
    const ZofImage *marker = image;
    long long power = 1, sinceMarker = 0;
    for (long long level = 0;; ++level) {
        if (int s = checkFields(image))
            return fail(s, level);
        const ZofImage *mask = image->mask;
        if (!mask) {
            levels = level + 1;
            break;
        }
        if (int s = checkMaskKind(mask))
            return fail(s, level);
        image = mask;
        ++sinceMarker;
        if (image == marker) {
            // The chain loops with period sinceMarker; it enters the loop
            // where a walker that far ahead meets one from the top.
            const ZofImage *a = top, *b = top;
            for (long long i = 0; i < sinceMarker; ++i)
                b = b->mask;
            long long entry = 0;
            for (; a != b; ++entry) {
                a = a->mask;
                b = b->mask;
            }
            levels = entry + sinceMarker;
            break;
        }
        if (sinceMarker == power) {
            marker = image;
            power *= 2;
            sinceMarker = 0;
        }
    }
    // The deepest failure of the tile info and ROI comes first.
    int status = 0;
    long long failedLevel = 0;
    image = top;
    for (long long level = 0; level < levels; ++level, image = image->mask)
        if (int s = checkTilesAndRoi(image)) {
            status = s;
            failedLevel = level;
        }
    return status ? fail(status, failedLevel) : 0;
}
