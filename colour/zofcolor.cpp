// The exports zofRGB2HLS and zofHLS2RGB: validation, the colour-model checks,
// then one pass over untiled images or a walk over the destination's tiles
// with each tile's source pixels fetched (border-extended) from the source.
#include "TovakZofHU.h"

#include "colour/owncolor.h"
#include "colour/ownhls.h"
#include "core/ownrect.h"
#include "core/ownvalid.h"
#include "core/zoferr.h"

namespace {

const char kModule[] = "zofcolor";

typedef void (*Dispatcher)(const ZofImage *src, ZofImage *dst, char *srcData, char *dstData,
                           int srcStep, int rows, int columns, int dstStep, int srcPlaneHeight,
                           int dstPlaneHeight, const ZofRgbOrder &rgb);

// ownHLS2RGB leaves the destination's header alone; the walk hands both
// dispatchers the same arguments.
void hlsToRgb(const ZofImage *src, ZofImage *dst, char *srcData, char *dstData, int srcStep, int rows,
              int columns, int dstStep, int srcPlaneHeight, int dstPlaneHeight, const ZofRgbOrder &rgb)
{
    ownHLS2RGB(src, dst, srcData, dstData, srcStep, rows, columns, dstStep, srcPlaneHeight,
               dstPlaneHeight, rgb);
}

struct Entry {
    const char *name;
    int lineSrcImage;
    int lineDstImage;
    int lineSourceRect;
    int lineTileWrite;
    Dispatcher dispatch;
};

const Entry kRGB2HLS = {"zofRGB2HLS", 290, 291, 295, 296, ownRGB2HLS};
const Entry kHLS2RGB = {"zofHLS2RGB", 360, 361, 365, 366, hlsToRgb};

int planeHeight(const ZofImage *image)
{
    return image->tileInfo ? image->tileInfo->tileHeight : image->height;
}

// Validation of both images; 1 when the conversion may go on.
int validate(const Entry &e, ZofImage *src, ZofImage *dst)
{
    if (ownCheckImage(src) != 0) {
        ownReportError(ownGetErrStatus(), e.name, "Incorrect Image", kModule, e.lineSrcImage);
        return 0;
    }
    if (ownCheckImage(dst) != 0) {
        ownReportError(ownGetErrStatus(), e.name, "Incorrect Image", kModule, e.lineDstImage);
        return 0;
    }
    return ownCheckImagePointers(src, dst, e.name);
}

// `rgb` is read before the first dispatch: converting in place relabels the
// source's header, and every tile must be read with the caller's order.
void convert(const Entry &e, ZofImage *src, ZofImage *dst, const ZofRgbOrder &rgb)
{
    const int srcPlaneHeight = planeHeight(src);
    const int dstPlaneHeight = planeHeight(dst);
    if (!src->tileInfo && !dst->tileInfo) {
        const int rows = src->height < dst->height ? src->height : dst->height;
        const int columns = src->width < dst->width ? src->width : dst->width;
        e.dispatch(src, dst, src->imageData, dst->imageData, src->widthStep, rows, columns,
                   dst->widthStep, srcPlaneHeight, dstPlaneHeight, rgb);
        return;
    }
    ZofTileWalk walk{-1, -1, 0, 0, 0, 0};
    const int dstStep = ownGetTileRowStep(dst);
    for (;;) {
        int undelivered = 0;
        char *data = ownNextTile(dst, &walk, ZOF_TILE_WRITE, &undelivered);
        if (!data) {
            if (undelivered)
                ownReportError(ZOF_STS_FAILURE, e.name, "Error get tile to write", kModule, e.lineTileWrite);
            return;
        }
        int step = 0;
        char *rect = static_cast<char *>(ownGetRect(src, walk.x, walk.y, walk.width, walk.height, &step));
        if (rect)
            e.dispatch(src, dst, rect, data, step, walk.height, walk.width, dstStep, walk.height,
                       dstPlaneHeight, rgb);
        ownFreeRect(rect);
        // The fetch may have used the slot when both images share tile info.
        if (dst->tileInfo)
            dst->tileInfo->tileData = data;
        ownReleaseTile(dst, walk.xIndex, walk.yIndex, ZOF_TILE_RELEASE);
        if (!rect) {
            ownReportError(ZOF_STS_NO_MEMORY, e.name, "Allocation failure", kModule, e.lineSourceRect);
            return;
        }
    }
}

} // namespace

extern "C" void ZOF_STDCALL zofRGB2HLS(ZofImage *srcImage, ZofImage *dstImage)
{
    if (!validate(kRGB2HLS, srcImage, dstImage) || !ownCheckFromRGB(srcImage, dstImage, kRGB2HLS.name))
        return;
    convert(kRGB2HLS, srcImage, dstImage, ownGetRgbOrder(srcImage));
}

extern "C" void ZOF_STDCALL zofHLS2RGB(ZofImage *srcImage, ZofImage *dstImage)
{
    if (!validate(kHLS2RGB, srcImage, dstImage) ||
        !ownCheckToRGB(srcImage, dstImage, kHLS2RGB.name, "HLS", 3))
        return;
    convert(kHLS2RGB, srcImage, dstImage, ownGetRgbOrder(dstImage));
}
