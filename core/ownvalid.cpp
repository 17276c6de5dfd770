// The header validator.
#include "ownvalid.h"

#include "zoferr.h"

namespace {

// How many masks below an image the validator follows.  Masks of masks are
// legal but rare; the bound keeps a pathological chain from exhausting the
// stack, and a chain that reaches it fails as a mask of the wrong depth at
// that level.
const int kMaxMaskLevels = 8;

} // namespace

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

int fail(int status)
{
    zofSetErrStatus(status);
    return status;
}

// chain[0..level-1] are the images above this one, each having this one's
// predecessor as its mask.
int checkLevel(const ZofImage *image, const ZofImage **chain, int level)
{
    if (!image)
        return fail(ZOF_STS_NULL_HEADER);
    const bool tiled = image->tileInfo != nullptr;
    if ((image->imageData == nullptr) == !tiled)
        return fail(ZOF_STS_DATA_POINTER);
    if (!tiled && image->imageSize <= 0)
        return fail(ZOF_STS_IMAGE_SIZE);
    if (!tiled && image->widthStep <= 0)
        return fail(ZOF_STS_WIDTH_STEP);
    if (image->width <= 0 || image->height <= 0)
        return fail(ZOF_STS_IMAGE_SIZE);
    if (image->nChannels <= 0)
        return fail(ZOF_STS_CHANNELS);
    if (image->nChannels != 1 && image->depth == ZOF_DEPTH_1U)
        return fail(ZOF_STS_CHANNELS_1U);
    if (!ownIsDepthCode(image->depth))
        return fail(ZOF_STS_DEPTH);
    if (image->alphaChannel != 0 && image->alphaChannel != image->nChannels)
        return fail(ZOF_STS_ALPHA);
    if (image->dataOrder != ZOF_ORDER_INTERLEAVED && image->dataOrder != ZOF_ORDER_PLANAR)
        return fail(ZOF_STS_DATA_ORDER);
    if (image->origin != ZOF_ORIGIN_TOP_LEFT && image->origin != ZOF_ORIGIN_BOTTOM_LEFT)
        return fail(ZOF_STS_ORIGIN);
    if (image->align != 4 && image->align != 8 && image->align != 16 && image->align != 32)
        return fail(ZOF_STS_ALIGN);

    if (const ZofImage *mask = image->mask) {
        if (level >= kMaxMaskLevels)
            return fail(ZOF_STS_MASK_DEPTH);
        if (mask->depth != ZOF_DEPTH_1U)
            return fail(ZOF_STS_MASK_DEPTH);
        if (mask->tileInfo)
            return fail(ZOF_STS_MASK_TILED);
        // A mask already on the chain (an image that is its own mask, or
        // masks that point at each other) has been checked, or is being.
        bool onChain = mask == image;
        for (int i = 0; i < level && !onChain; ++i)
            onChain = chain[i] == mask;
        if (!onChain) {
            chain[level] = image;
            int s = checkLevel(mask, chain, level + 1);
            if (s != 0)
                return fail(s - 100);
        }
    }

    if (tiled) {
        const ZofTileInfo *tile = image->tileInfo;
        if (!tile->callBack)
            return fail(ZOF_STS_CALLBACK);
        if (tile->tileWidth <= 0 || tile->tileHeight <= 0 || tile->tileWidth % 8 != 0 ||
            tile->tileHeight % 8 != 0)
            return fail(ZOF_STS_TILE_SIZE);
    }

    if (const ZofROI *roi = image->roi) {
        if (roi->coi < 0 || roi->coi > image->nChannels)
            return fail(ZOF_STS_COI);
        if (roi->height <= 0 || roi->width <= 0)
            return fail(ZOF_STS_ROI_SIZE);
        if (roi->offsetX < 0 || roi->offsetY < 0)
            return fail(ZOF_STS_ROI_OFFSET);
    }
    return 0;
}

} // namespace

int ownCheckImage(const ZofImage *image)
{
    const ZofImage *chain[kMaxMaskLevels + 1];
    return checkLevel(image, chain, 0);
}
