// The mask combination, the tile walk and the common body of the bitwise
// operations.
#include <stddef.h>

#include <initializer_list>

#include "ownbitw.h"
#include "owngeom.h"
#include "ownvalid.h"
#include "zoferr.h"

// Applies one bitwise operation to the region its images and masks have in common. The common body
// validates the images, reduces their masks to one, picks a kernel by sample width and calls it
// directly, or hands it to the tile walk when an image is tiled. The walk keeps one Walker per
// image and cuts the region into bands of rows and runs of columns that stay inside a single tile
// of each image, so a kernel only meets plain headers. Tiles come from and go back to the host
// through its callback, and an image's tile is released before its next one is requested.
ZofImage *ownAndMasks(ZofImage *maskA, ZofImage *maskB, ZofImage *maskC, int *code)
{
    // The non-null masks are packed to the front, so two or more of them fill masks[0] and
    // masks[1] whichever arguments were null.
    ZofImage *masks[3];
    int count = 0;
    for (ZofImage *mask : {maskA, maskB, maskC})
        if (mask)
            masks[count++] = mask;
    // A single mask is returned as it is and still belongs to its image; only kMaskCombined
    // obliges the caller to free the result.
    if (count <= 1) {
        *code = kMaskNone;
        return count ? masks[0] : nullptr;
    }

    const unsigned char *rows[3];
    int bits[3];
    // Starting from the largest int lets the first mask set the size; masks of 100x50 and 80x60
    // give 80x50. ownGetRoiData never returns a size below 0, so the test for 0 is enough.
    int height = 0x7FFFFFFF, width = 0x7FFFFFFF;
    for (int i = 0; i < count; ++i) {
        int w = 0, h = 0;
        rows[i] = ownGetRoiData(masks[i], &w, &h, 0, &bits[i]);
        if (h < height)
            height = h;
        if (w < width)
            width = w;
    }
    if (height == 0 || width == 0) {
        *code = kMaskEmpty;
        return nullptr;
    }

    // Pixel (0, 0) of the new mask stands for the ROI origin of each mask given, which is where a
    // kernel starts in each image.
    ZofImage *combined =
        zofCreateImageHeader(1, 0, static_cast<int>(ZOF_DEPTH_1U), "GRAY", "G", ZOF_ORDER_PLANAR,
                             masks[0]->origin, 8, width, height, nullptr, nullptr, 0, nullptr);
    if (!combined) {
        *code = kMaskNoMemory;
        return nullptr;
    }
    zofAllocateImage(combined, 0, 0);
    if (!combined->imageData) {
        zofDeallocate(combined, ZOF_FREE_HEADER);
        *code = kMaskNoMemory;
        return nullptr;
    }

    unsigned char *out = reinterpret_cast<unsigned char *>(combined->imageData);
    const int step = combined->widthStep;
    ownAndBits(rows[0], rows[1], out, bits[0], bits[1], 0, width, height, masks[0]->widthStep,
               masks[1]->widthStep, step);
    if (count == 3)
        ownAndBits(out, rows[2], out, 0, bits[2], 0, width, height, step, masks[2]->widthStep,
                   step);
    *code = kMaskCombined;
    return combined;
}

// Cuts the far side of the ROI to the image: width 100, offset 90 and ROI width 50 leave 10. An
// offset past the image gives a negative size, which ownWalkTiles treats as an empty region.
void ownGetRoiRect(const ZofImage *image, ZofRoiRect *rect)
{
    const ZofROI *roi = image->roi;
    if (!roi) {
        rect->x0 = 0;
        rect->y0 = 0;
        rect->height = image->height;
        rect->width = image->width;
        return;
    }
    rect->x0 = roi->offsetX;
    rect->y0 = roi->offsetY;
    // In 64 bits, then kept within int: the walk only tests for <= 0.
    const long long height = static_cast<long long>(image->height) - roi->offsetY;
    const long long width = static_cast<long long>(image->width) - roi->offsetX;
    // A negative offset can push the difference past INT_MAX, as in 100 + 2147483600. It is cast
    // only when it is no larger than the ROI's own size, so the cast value fits an int.
    rect->height = roi->height < height ? roi->height : static_cast<int>(height);
    rect->width = roi->width < width ? roi->width : static_cast<int>(width);
}

void ownSetTileHeader(const ZofImage *image, ZofImage *work, const ZofRoiRect *rect,
                      ZofTileWalk *walk)
{
    if (!image->tileInfo) {
        walk->tiled = 0;
        work->width = image->width;
        work->height = image->height;
        work->imageData = image->imageData;
        return;
    }
    const ZofTileInfo *info = image->tileInfo;
    walk->tiled = 1;
    // The kernel is shown an untiled image the size of one tile, so the row step has to be the
    // tile's and not the whole image's.
    work->tileInfo = nullptr;
    work->widthStep = ownGetWidthStep(image->dataOrder, static_cast<int>(image->depth),
                                      image->align, image->nChannels, info->tileWidth);
    walk->tileWidth = info->tileWidth;
    walk->tileHeight = info->tileHeight;
    // With x0 = 300 and tiles 128 wide the walk starts in column 2, which covers pixels 256 to
    // 383; right and bottom edges are exclusive. The first-tile values are kept because each band
    // starts again from them.
    walk->firstTileColumn = rect->x0 / walk->tileWidth;
    walk->firstTileLeft = walk->firstTileColumn * walk->tileWidth;
    walk->firstTileRight = walk->firstTileLeft + walk->tileWidth;
    walk->tileColumn = walk->firstTileColumn;
    walk->tileLeft = walk->firstTileLeft;
    walk->tileRight = walk->firstTileRight;
    walk->tileRow = rect->y0 / walk->tileHeight;
    walk->tileTop = walk->tileRow * walk->tileHeight;
    walk->tileBottom = walk->tileTop + walk->tileHeight;
    work->width = walk->tileWidth;
    work->height = walk->tileHeight;
    work->imageSize = work->widthStep * walk->tileHeight *
                      (image->dataOrder == ZOF_ORDER_PLANAR ? image->nChannels : 1);
    work->imageData = nullptr;
}

namespace {

// One image as the walk sees it: the caller's header (handed to the tile
// callback), the working header and ROI the kernel gets, and the tile held.
struct Walker {
    const ZofImage *image;
    // After prepare, work.roi points at the roi member below. A prepared Walker must not be
    // copied, because the copy would still refer to the first one's ROI.
    ZofImage work;
    ZofROI roi;
    ZofRoiRect rect;
    ZofTileWalk walk;
    int row;
    int column;
    bool holding;
    // Kept per walker because both sources may be the same image: they then share one tileInfo,
    // and the second request overwrites its tileData.
    void *held;
};

void prepare(Walker *w, const ZofImage *image)
{
    w->image = image;
    w->work = *image;
    w->roi.coi = image->roi ? image->roi->coi : 0;
    w->roi.offsetX = w->roi.offsetY = w->roi.width = w->roi.height = 0;
    w->work.roi = &w->roi;
    w->rect.x0 = w->rect.x1 = w->rect.y0 = w->rect.y1 = 0;
    // The mask never goes through ownSetTileHeader and keeps this zeroed, untiled state.
    w->walk = ZofTileWalk();
    w->holding = false;
    w->held = nullptr;
    ownGetRoiRect(image, &w->rect);
}

void callBack(const Walker *w, int column, int mode)
{
    // The host gets the caller's header, not the working copy. The row comes from the walk, so
    // tileRow must not change while a tile is held.
    w->image->tileInfo->callBack(w->image, column, w->walk.tileRow, mode);
}

// Requests a tile; false when the host left no pixels.
bool request(Walker *w, int column, int mode)
{
    callBack(w, column, mode);
    // The host answers through tileData. When that is null, holding stays false and a later
    // release makes no callback for a tile that never came.
    void *tile = w->image->tileInfo->tileData;
    if (!tile)
        return false;
    w->holding = true;
    w->held = tile;
    w->work.imageData = static_cast<char *>(tile);
    return true;
}

void release(Walker *w)
{
    if (!w->holding)
        return;
    // The host finds the tile it hands back where it left it.
    w->image->tileInfo->tileData = w->held;
    callBack(w, w->walk.tileColumn, ZOF_TILE_RELEASE);
    w->holding = false;
    w->held = nullptr;
}

// The first tile of the band for a tiled image; the rows of the band.
bool startBand(Walker *w, int mode)
{
    ZofTileWalk &t = w->walk;
    if (!t.tiled) {
        w->roi.offsetY = w->row;
        w->roi.height = w->rect.y1 - w->row;
        return true;
    }
    // One step down is enough, since a band never reaches past the bottom of the current tile.
    if (w->row >= t.tileBottom) {
        t.tileTop += t.tileHeight;
        t.tileBottom += t.tileHeight;
        ++t.tileRow;
    }
    t.tileLeft = t.firstTileLeft;
    t.tileRight = t.firstTileRight;
    t.tileColumn = t.firstTileColumn;
    if (!request(w, t.firstTileColumn, mode))
        return false;
    // With tiles 64 high, row 70 and y1 = 200, the tile covers rows 64 to 127: the offset is 6 and
    // 58 rows remain.
    w->roi.offsetY = w->row - t.tileTop;
    w->roi.height = (w->rect.y1 < t.tileBottom ? w->rect.y1 : t.tileBottom) - w->row;
    return true;
}

// The tile under the current column, moving one tile right when it was
// passed; the columns of the run.
bool startRun(Walker *w, int mode)
{
    ZofTileWalk &t = w->walk;
    if (!t.tiled) {
        w->roi.offsetX = w->column;
        w->roi.width = w->rect.x1 - w->column;
        return true;
    }
    // The first run of a band still lies in the tile startBand requested. Later runs release the
    // old tile before tileColumn changes, because the release callback takes its column from
    // there.
    if (w->column >= t.tileRight) {
        release(w);
        t.tileLeft += t.tileWidth;
        t.tileRight += t.tileWidth;
        ++t.tileColumn;
        if (!request(w, t.tileColumn, mode))
            return false;
    }
    w->roi.offsetX = w->column - t.tileLeft;
    w->roi.width = (w->rect.x1 < t.tileRight ? w->rect.x1 : t.tileRight) - w->column;
    return true;
}

int minInt(int a, int b)
{
    return a < b ? a : b;
}

} // namespace

int ownWalkTiles(const ZofBitwCall *call, const ZofImage *srcA, const ZofImage *srcB,
                 const ZofImage *dst, const ZofImage *mask)
{
    Walker d, a, b, m;
    const int kUnbounded = 0x7FFFFFFF;
    // The mask's rectangle when there is none: it never limits the region.
    m.rect.x0 = m.rect.y0 = 0;
    m.rect.height = m.rect.width = kUnbounded;
    if (mask)
        prepare(&m, mask);

    prepare(&d, dst);
    // An image that is both source and destination has only the destination's walker, so its tile
    // is requested once, for writing, and the kernel gets the same header for both roles.
    const bool ownA = srcA != dst;
    const bool ownB = srcB && srcB != dst;
    if (ownA) {
        prepare(&a, srcA);
        d.rect.height = minInt(d.rect.height, a.rect.height);
        d.rect.width = minInt(d.rect.width, a.rect.width);
    }
    if (ownB) {
        prepare(&b, srcB);
        d.rect.height = minInt(d.rect.height, b.rect.height);
        d.rect.width = minInt(d.rect.width, b.rect.width);
    }
    const int h = minInt(d.rect.height, m.rect.height);
    const int w = minInt(d.rect.width, m.rect.width);
    // An empty region asks the host for nothing: with a ROI beyond its image
    // the first tile would not even exist.
    if (h <= 0 || w <= 0)
        return kWalkComplete;

    Walker *const walkers[] = {ownA ? &a : nullptr, ownB ? &b : nullptr, mask ? &m : nullptr, &d};
    for (Walker *x : walkers)
        if (x) {
            // From here all walkers have the same extent, each measured from its own ROI origin.
            // They advance by the same band and run, so testing d alone ends the loops for all of
            // them.
            x->rect.x1 = x->rect.x0 + w;
            x->rect.y1 = x->rect.y0 + h;
            x->row = x->rect.y0;
        }
    if (ownA)
        ownSetTileHeader(srcA, &a.work, &a.rect, &a.walk);
    if (ownB)
        ownSetTileHeader(srcB, &b.work, &b.rect, &b.walk);
    ownSetTileHeader(dst, &d.work, &d.rect, &d.walk);

    // Every tile delivered and not yet released goes back before the failure
    // is told, so that a handler that ends the process leaves none held.
    auto fail = [&](int result) {
        // The mask never holds a tile, and release skips a walker without one, so this serves a
        // failure at any point of a band.
        if (ownA)
            release(&a);
        if (ownB)
            release(&b);
        release(&d);
        return result;
    };

    ZofImage *const workA = ownA ? &a.work : &d.work;
    ZofImage *const workB = srcB ? (ownB ? &b.work : &d.work) : nullptr;
    ZofImage *const workMask = mask ? &m.work : nullptr;

    while (d.row < d.rect.y1) {
        if (ownA && !startBand(&a, ZOF_TILE_READ))
            return fail(kWalkSrcAStart);
        if (ownB && !startBand(&b, ZOF_TILE_READ))
            return fail(kWalkSrcBStart);
        if (mask) {
            m.roi.offsetY = m.row;
            m.roi.height = m.rect.y1 - m.row;
        }
        if (!startBand(&d, ZOF_TILE_WRITE))
            return fail(kWalkDstStart);

        // The band is the smallest number of rows left in any image's piece. With 100 rows from
        // row 0, source tiles 64 high and destination tiles 128 high, the bands are 64 and 36
        // rows.
        int band = d.roi.height;
        for (Walker *x : walkers)
            if (x)
                band = minInt(band, x->roi.height);
        for (Walker *x : walkers)
            if (x) {
                // This height holds for all runs of the band; startRun changes only the columns.
                x->roi.height = band;
                x->column = x->rect.x0;
            }

        while (d.column < d.rect.x1) {
            if (ownA && !startRun(&a, ZOF_TILE_READ))
                return fail(kWalkSrcAWithin);
            if (mask) {
                m.roi.offsetX = m.column;
                m.roi.width = m.rect.x1 - m.column;
            }
            if (ownB && !startRun(&b, ZOF_TILE_READ))
                return fail(kWalkSrcBWithin);
            if (!startRun(&d, ZOF_TILE_WRITE))
                return fail(kWalkDstWithin);

            // Columns are cut the same way: 200 columns from 0 over source tiles 128 wide and an
            // untiled destination give runs of 128 and 72.
            int run = d.roi.width;
            for (Walker *x : walkers)
                if (x)
                    run = minInt(run, x->roi.width);
            for (Walker *x : walkers)
                if (x)
                    x->roi.width = run;

            if (call->binary)
                call->binary(workA, workB, &d.work, workMask, call->firstChannelA,
                             call->firstChannelB, call->firstChannelDst, call->nProcessed,
                             call->allChannels, call->anyAlpha);
            else
                call->xorS(workA, &d.work, workMask, call->xorWord, call->firstChannelA,
                           call->firstChannelDst, call->nProcessed, call->allChannels,
                           call->anyAlpha);

            for (Walker *x : walkers)
                if (x)
                    x->column += run;
        }

        // The next band goes back to the first tile column, so even a tile that continues below is
        // handed back and requested again. The release must come before startBand moves tileRow.
        if (ownA)
            release(&a);
        if (ownB)
            release(&b);
        release(&d);
        for (Walker *x : walkers)
            if (x)
                x->row += band;
    }
    return kWalkComplete;
}

namespace {

struct Channels {
    int nProcessed;
    int firstChannel;
    bool coi;
};

Channels channelsOf(const ZofImage *image)
{
    // A COI counts from 1, so COI 2 selects channel index 1 alone. Without one the alpha channel
    // is left out of the count: four channels with alpha give 3.
    if (image->roi && image->roi->coi > 0)
        return {1, image->roi->coi - 1, true};
    return {image->nChannels - (image->alphaChannel > 0 ? 1 : 0), 0, false};
}

// Repeats the low bits of value across a word, so that one XOR reaches each sample in it: 0x12
// becomes 0x12121212 at 8 bits, 0x1234 becomes 0x12341234 at 16. Higher bits of value are dropped.
unsigned xorWordFor(int widthIndex, int value)
{
    const unsigned v = static_cast<unsigned>(value);
    switch (widthIndex) {
    case 0:
        // Only bit 0 counts: 3 inverts, 2 changes nothing.
        return (v & 1u) ? 0xFFFFFFFFu : 0u;
    case 1:
        return (v & 0xFFu) * 0x01010101u;
    case 2:
        return (v & 0xFFFFu) * 0x00010001u;
    default:
        return v;
    }
}

int report(const ZofBitwOperation *op, int status, const ZofBitwSite &site)
{
    ownReportError(status, op->funcName, site.message, op->module, site.line);
    return status;
}

} // namespace

int ownBitwOperation(const ZofBitwOperation *op, ZofImage *srcA, ZofImage *srcB, ZofImage *dst,
                     int value)
{
    const ZofBitwReports &r = *op->reports;
    ZofImage *const sources[2] = {srcA, srcB};
    // AND and OR validate both sources, null ones included; the XOR has one.
    const int nSources = op->binary ? 2 : 1;

    for (int i = 0; i < nSources; ++i)
        if (ownCheckImage(sources[i]) != 0)
            return report(op, ownGetErrStatus(), r.invalid[i]);
    if (ownCheckImage(dst) != 0)
        return report(op, ownGetErrStatus(), r.invalid[2]);

    for (int i = 0; i < nSources; ++i)
        if (sources[i]->depth != dst->depth)
            return report(op, ZOF_STS_BAD_ARGUMENT, r.depth[i]);
    if (dst->depth != ZOF_DEPTH_1U)
        for (int i = 0; i < nSources; ++i)
            if (sources[i]->dataOrder != dst->dataOrder)
                return report(op, ZOF_STS_BAD_ARGUMENT, r.dataOrder[i]);

    const Channels chDst = channelsOf(dst);
    Channels chSrc[2] = {channelsOf(srcA), srcB ? channelsOf(srcB) : chDst};
    bool anyAlpha = dst->alphaChannel > 0;
    bool allChannels = !chDst.coi;
    for (int i = 0; i < nSources; ++i) {
        anyAlpha = anyAlpha || sources[i]->alphaChannel > 0;
        allChannels = allChannels && !chSrc[i].coi;
    }
    // Only the counts have to agree: three channels match four with alpha, and two COIs match even
    // when they name different channels.
    for (int i = 0; i < nSources; ++i)
        if (chSrc[i].nProcessed != chDst.nProcessed)
            return report(op, ZOF_STS_BAD_ARGUMENT, r.channels[i]);

    int maskCode = kMaskNone;
    ZofImage *mask = ownAndMasks(srcA->mask, srcB ? srcB->mask : dst->mask,
                                 srcB ? dst->mask : nullptr, &maskCode);
    // The masks' rectangles do not meet, so no pixel is selected: this is success with dst
    // untouched, and no temporary mask exists to free.
    if (maskCode == kMaskEmpty)
        return 0;
    if (maskCode == kMaskNoMemory)
        return report(op, ZOF_STS_NO_MEMORY, r.noMemory);

    // From here a failure sets status instead of returning, so that a combined mask is still
    // released at the end.
    int status = 0;
    const int widthIndex = ownBitwWidthIndex(dst->depth);
    if (widthIndex < 0) {
        status = report(op, ZOF_STS_BAD_ARGUMENT, r.depth32f);
    } else {
        ZofBitwCall call = {};
        call.firstChannelA = chSrc[0].firstChannel;
        call.firstChannelB = chSrc[1].firstChannel;
        call.firstChannelDst = chDst.firstChannel;
        call.nProcessed = chSrc[0].nProcessed;
        call.allChannels = allChannels;
        call.anyAlpha = anyAlpha;
        if (op->binary)
            call.binary = mask ? op->binary->masked[widthIndex] : op->binary->plain[widthIndex];
        else
            call.xorS = mask ? op->xorS->masked[widthIndex] : op->xorS->plain[widthIndex];
        call.xorWord = xorWordFor(widthIndex, value);

        const bool tiled = srcA->tileInfo || (srcB && srcB->tileInfo) || dst->tileInfo;
        if (tiled) {
            const int walk = ownWalkTiles(&call, srcA, srcB, dst, mask);
            if (walk != kWalkComplete) {
                // Both groups of codes run first source, second source, destination, so
                // kWalkDstWithin - kWalkSrcAWithin gives index 2. Changing the enum's order would
                // report the wrong image. Runs finished before the failure stay written in dst.
                const bool within = walk >= kWalkSrcAWithin;
                const int image = within ? walk - kWalkSrcAWithin : walk - kWalkSrcAStart;
                status = report(op, ZOF_STS_BAD_ARGUMENT,
                                within ? r.tileWithinBand[image] : r.tileAtBandStart[image]);
            }
        } else if (call.binary) {
            call.binary(srcA, srcB, dst, mask, call.firstChannelA, call.firstChannelB,
                        call.firstChannelDst, call.nProcessed, call.allChannels, call.anyAlpha);
        } else if (!mask && ownIsWholeImage(srcA, dst, nullptr, anyAlpha)) {
            ownXorSWhole(srcA, dst, call.xorWord);
        } else {
            call.xorS(srcA, dst, mask, call.xorWord, call.firstChannelA, call.firstChannelDst,
                      call.nProcessed, call.allChannels, call.anyAlpha);
        }
    }
    if (maskCode == kMaskCombined)
        zofDeallocate(mask, ZOF_FREE_HEADER | ZOF_FREE_DATA);
    return status;
}

// The AND and the OR make the same checks with the same messages and lines.
namespace {

const int kLineSrcAInvalid = 1594;
const int kLineSrcBInvalid = 1595;
const int kLineDstInvalid = 1596;
const int kLineSrcADepth = 1598;
const int kLineSrcBDepth = 1599;
const int kLineSrcAOrder = 1602;
const int kLineSrcBOrder = 1603;
const int kLineSrcAChannels = 1638;
const int kLineSrcBChannels = 1639;
const int kLineNoMemory = 1647;
const int kLineDepth32f = 1667;
const int kLineSrcATileAtStart = 1754;
const int kLineSrcBTileAtStart = 1775;
const int kLineDstTileAtStart = 1798;
const int kLineSrcATileWithin = 1846;
const int kLineSrcBTileWithin = 1872;
const int kLineDstTileWithin = 1894;

// The same text serves both stages of the walk; only the line value tells a failure at a band's
// start from one within it.
const char kSrcATile[] = "(srcImageA->tileInfo->tileData == 0)";
const char kSrcBTile[] = "(srcImageB->tileInfo->tileData == 0)";
const char kDstTile[] = "(dstImage->tileInfo->tileData == 0)";

} // namespace

// Filled by position, so the entries must follow the field order of ZofBitwReports. Neighbours
// such as noMemory and depth32f have the same type and could be swapped without a compile error.
const ZofBitwReports ownTwoSourceReports = {
    {{"Incorrect Image", kLineSrcAInvalid},
     {"Incorrect Image", kLineSrcBInvalid},
     {"Incorrect Image", kLineDstInvalid}},
    {{"(srcImageA->depth != dstImage->depth)", kLineSrcADepth},
     {"(srcImageB->depth != dstImage->depth)", kLineSrcBDepth}},
    {{"(srcImageA->dataOrder != dstImage->dataOrder)", kLineSrcAOrder},
     {"(srcImageB->dataOrder != dstImage->dataOrder)", kLineSrcBOrder}},
    {{"(nChSrcA != nChDst)", kLineSrcAChannels}, {"(nChSrcB != nChDst)", kLineSrcBChannels}},
    {"Out of memory", kLineNoMemory},
    {"This function does not support depth 32F", kLineDepth32f},
    {{kSrcATile, kLineSrcATileAtStart},
     {kSrcBTile, kLineSrcBTileAtStart},
     {kDstTile, kLineDstTileAtStart}},
    {{kSrcATile, kLineSrcATileWithin},
     {kSrcBTile, kLineSrcBTileWithin},
     {kDstTile, kLineDstTileWithin}},
};

