// Checks, tile walk and channel addressing of the RGB / HLS conversions.
#include "colour/owncolor.h"

#include <string.h>

#include "core/owngeom.h"
#include "core/zoferr.h"
#include "platform/platform.h"

namespace {

const char kModule[] = "owncolor";
const char kRoiMessage[] = "src & dst roi must be NULL";
const char kLayoutMessage[] =
    "(src->nChannels < 3 ) || (dst->nChannels != 3 ) || (src->depth != dst->depth) || "
    "(src->dataOrder != dst->dataOrder) || (src->origin != dst->origin)";

// Passed to ownReportError as the line of a failure. They are constants rather than __LINE__, so
// the reported numbers do not move when this file is edited.
enum {
    kLineColorModel = 100,
    kLineChannelSeq = 107,
    kLineFromRoi = 197,
    kLineFromLayout = 204,
    kLineToModel = 248,
    kLineToSeq = 254,
    kLineToRoi = 258,
    kLineToLayout = 265,
    kLineNullImage = 419,
    kLineNullData = 424,
};

// Returns 0, the failure value of the checks, so that a check can report and leave in one
// statement.
int refuse(const char *funcName, const char *message, int line)
{
    ownReportError(ZOF_STS_BAD_ARGUMENT, funcName, message, kModule, line);
    return 0;
}

// The four characters of a header field as a string: "%.4s" stops at four.
int refuseField(const char *funcName, const char *format, const char *field, int line)
{
    char text[1024];
    platFormat(text, format, field);
    return refuse(funcName, text, line);
}

// The two sides differ on purpose: a source may have more than three channels, of which the first
// three are converted, but the destination must have exactly three.
bool layoutAgrees(const ZofImage *src, const ZofImage *dst)
{
    return !(src->nChannels < 3 || dst->nChannels != 3 || src->depth != dst->depth ||
             src->dataOrder != dst->dataOrder || src->origin != dst->origin);
}

} // namespace

// Has to run before the other checks, which read the headers without testing the pointers. An
// image passes without imageData if it has tileInfo, since its pixels then come from the tile
// callback.
int ownCheckImagePointers(const ZofImage *src, const ZofImage *dst, const char *funcName)
{
    if (!src || !dst)
        return refuse(funcName, "null_image_pointer", kLineNullImage);
    if ((!src->imageData && !src->tileInfo) || (!dst->imageData && !dst->tileInfo))
        return refuse(funcName, "null_data_pointer", kLineNullData);
    return 1;
}

// Compares three of the four characters, so "RGBA" passes as a model and "BGRA" as a sequence.
// ownGetRGBPlanes relies on this check: for pixel order it looks at the first letter alone.
int ownCheckRGBModel(const ZofImage *image, const char *funcName)
{
    if (memcmp(image->colorModel, "RGB", 3) != 0)
        return refuseField(funcName, "colorModel must be RGB instead of %.4s ", image->colorModel,
                           kLineColorModel);
    if (memcmp(image->channelSeq, "RGB", 3) != 0 && memcmp(image->channelSeq, "BGR", 3) != 0)
        return refuseField(funcName, "channelSeq must be RGB or BGR instead of %.4s ",
                           image->channelSeq, kLineChannelSeq);
    return 1;
}

int ownCheckFromRGB(const ZofImage *src, const ZofImage *dst, const char *funcName)
{
    if (!ownCheckRGBModel(src, funcName))
        return 0;
    if (src->roi || dst->roi)
        return refuse(funcName, kRoiMessage, kLineFromRoi);
    if (!layoutAgrees(src, dst))
        return refuse(funcName, kLayoutMessage, kLineFromLayout);
    return 1;
}

// Both labels of the source are compared with the same text, so its channels must be in the
// model's own order. For "HLS" and a length of 3, a source with model "HLS" and sequence "SLH" is
// refused at the second test.
int ownCheckToRGB(const ZofImage *src, const ZofImage *dst, const char *funcName,
                  const char *model, int length)
{
    if (!ownCheckRGBModel(dst, funcName))
        return 0;
    // The compare stops at a zero byte, as the fields' texts do.
    char text[1024];
    if (strncmp(src->colorModel, model, static_cast<size_t>(length)) != 0) {
        platFormat(text, "src-> colorModel must be %.4s instead of %.4s", model, src->colorModel);
        return refuse(funcName, text, kLineToModel);
    }
    if (strncmp(src->channelSeq, model, static_cast<size_t>(length)) != 0) {
        platFormat(text, "src-> channelSeq must be %.4s instead of %.4s", model, src->channelSeq);
        return refuse(funcName, text, kLineToSeq);
    }
    if (src->roi || dst->roi)
        return refuse(funcName, kRoiMessage, kLineToRoi);
    if (!layoutAgrees(src, dst))
        return refuse(funcName, kLayoutMessage, kLineToLayout);
    return 1;
}

// A letter that is not found leaves its colour at the default plane 0, 1 or 2. "BGR" gives red 2,
// green 1 and blue 0. The search ends at four letters, the size of the field, however many
// channels there are.
ZofRgbOrder ownGetRgbOrder(const ZofImage *image)
{
    ZofRgbOrder order{image->channelSeq[0], 0, 1, 2};
    const int letters = image->nChannels < 4 ? image->nChannels : 4;
    for (int i = 0; i < letters; ++i) {
        switch (image->channelSeq[i]) {
        case 'R': order.red = i; break;
        case 'G': order.green = i; break;
        case 'B': order.blue = i; break;
        default: break;
        }
    }
    return order;
}

// The caller releases each tile itself through ownReleaseTile, with the indexes still in the walk,
// before it asks for the next one. An untiled image is handed out once: the first call sets the
// indexes to 0, and the second sees that and ends the walk.
char *ownNextTile(ZofImage *image, ZofTileWalk *walk, int mode, int *undelivered)
{
    *undelivered = 0;
    ZofTileInfo *tiles = image->tileInfo;
    if (!tiles) {
        if (walk->xIndex >= 0 && walk->yIndex >= 0)
            return nullptr;
        walk->xIndex = walk->yIndex = 0;
        walk->x = walk->y = 0;
        walk->width = image->width;
        walk->height = image->height;
        return image->imageData;
    }
    if (walk->xIndex < 0 || walk->yIndex < 0) {
        walk->xIndex = walk->yIndex = 0;
    } else {
        ++walk->xIndex;
        // Multiplied in 64 bits so that a large index cannot overflow. With a width of 300 and
        // tiles of 128, columns 0, 1 and 2 start at 0, 128 and 256; column 3 would start at 384,
        // so the walk goes to the next row.
        if (static_cast<long long>(walk->xIndex) * tiles->tileWidth >= image->width) {
            walk->xIndex = 0;
            ++walk->yIndex;
        }
    }
    if (static_cast<long long>(walk->yIndex) * tiles->tileHeight >= image->height)
        return nullptr;
    // The host sets tileData during this call, so the pointer must be read afterwards and not kept
    // from an earlier tile.
    tiles->callBack(image, walk->xIndex, walk->yIndex, mode);
    char *data = static_cast<char *>(tiles->tileData);
    walk->x = walk->xIndex * tiles->tileWidth;
    walk->y = walk->yIndex * tiles->tileHeight;
    ownGetTileSize(image, walk->xIndex, walk->yIndex, &walk->width, &walk->height);
    // Tells a failed delivery from the end of the walk, which returns null with the flag still 0.
    // The walk already stands on the failed tile.
    if (!data)
        *undelivered = 1;
    return data;
}

void ownReleaseTile(ZofImage *image, int xIndex, int yIndex, int mode)
{
    if (image->tileInfo)
        image->tileInfo->callBack(image, xIndex, yIndex, mode);
}

void ownGetTileSize(const ZofImage *image, int xIndex, int yIndex, int *width, int *height)
{
    const ZofTileInfo *tiles = image->tileInfo;
    if (!tiles) {
        *width = image->width;
        *height = image->height;
        return;
    }
    // For a width of 300 and tiles of 128, column 2 starts at 256 and is cut to 44 pixels. The
    // indexes must lie inside the image, or the size comes out zero or negative.
    const long long x = static_cast<long long>(xIndex) * tiles->tileWidth;
    const long long y = static_cast<long long>(yIndex) * tiles->tileHeight;
    *width = x + tiles->tileWidth > image->width ? static_cast<int>(image->width - x) : tiles->tileWidth;
    *height = y + tiles->tileHeight > image->height ? static_cast<int>(image->height - y) : tiles->tileHeight;
}

int ownGetTileRowStep(const ZofImage *image)
{
    if (image->imageData || !image->tileInfo)
        return image->widthStep;
    // Uses the full tile width even for a tile cut at the right edge, because the rows of its
    // buffer keep the same distance. The image's own widthStep describes whole image rows and
    // would be wrong here.
    return ownGetWidthStep(image->dataOrder, static_cast<int>(image->depth), image->align,
                           image->nChannels, image->tileInfo->tileWidth);
}

void ownGetRGBPlanes(const ZofImage *image, const ZofRgbOrder &order, int step, int planeHeight,
                     char *data, char **r, char **g, char **b)
{
    if (image->dataOrder == ZOF_ORDER_PLANAR) {
        // Planes lie step * planeHeight bytes apart, so planeHeight must be the rows the buffer
        // holds, not the rows to be converted. The product is taken in 64 bits because a large
        // plane can exceed an int.
        const long long plane = static_cast<long long>(step) * planeHeight;
        *r = data + order.red * plane;
        *g = data + order.green * plane;
        *b = data + order.blue * plane;
        return;
    }
    // In pixel order green is in the middle either way, and the first letter decides which end is
    // red. A 16U image in BGR order has blue at byte 0, green at 2 and red at 4.
    const int bytes = ownGetPixelBytes(image->depth);
    *g = data + bytes;
    if (order.letter == 'R') {
        *r = data;
        *b = data + 2 * bytes;
    } else {
        *b = data;
        *r = data + 2 * bytes;
    }
}

// Serves the HLS side, whose planes are in the fixed order H, L, S and need no ZofRgbOrder.
void ownGetPlanes3(int step, int planeHeight, char *data, char **p0, char **p1, char **p2)
{
    const long long plane = static_cast<long long>(step) * planeHeight;
    *p0 = data;
    *p1 = data + plane;
    *p2 = data + 2 * plane;
}
