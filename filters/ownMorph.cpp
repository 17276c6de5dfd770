// Erosion, dilation, opening and closing with a square window of side
// 2n + 1 centred on each output pixel: the exports, their checks, and the
// preparation of the working copies (common rectangle, temporary ROIs,
// temporary mask).
#include "filters/ownMorph.h"

#include "core/owncpu.h"
#include "core/ownsample.h"
#include "core/ownvalid.h"
#include "core/zofand.h"
#include "core/zoferr.h"

namespace {

// Applies a square-window minimum or maximum, or one after the other, to the area two images
// share. The exports go through one routine that resets the error status, checks the arguments,
// makes shallow copies of both headers and gives these copies equal-sized ROIs and, where needed,
// one combined mask. The copies then go to the fast separable code or to the general drivers. The
// temporaries are released before the outcome is reported. The library's error status links the
// steps: the checks and the preparation both return it, and nonzero stops the run.
const char kModule[] = "ownMorph";
const char kIncorrectImage[] = "Incorrect Image";
const char kAllocationFailure[] = "Allocation failure";

// Lines of the reports.
enum {
    // These numbers are handed to the error report as they stand, so moving code in this file does
    // not change what a handler sees.
    kLineSrcImage = 85,
    kLineDstImage = 86,
    kLineIterations = 89,
    kLineDepth = 94,
    kLineDepths = 101,
    kLineOrders = 106,
    kLineOrigins = 111,
    kLineChannels = 136,
    kLineTemporaryRoi = 140,
    kLineRing = 141,
    kLineTileRead = 142,
    kLineTileWrite = 143,
};

// Indexed by the depth index of the source (1U, 8U, 8S, 16U, 16S, 32S, 32F);
// the checks admit 1U, 8U and 16U only.
const ZofMorphKernel kErodeKernels[7] = {ownErodeRect1u, ownErodeRect8u, nullptr, ownErodeRect16u,
                                         nullptr,        nullptr,        nullptr};
const ZofMorphKernel kDilateKernels[7] = {ownDilateRect1u, ownDilateRect8u, nullptr, ownDilateRect16u,
                                          nullptr,         nullptr,         nullptr};

// The row reductions of the separable rows for a path.
const ZofMorphRowKernels *rowKernelsFor(int path)
{
    // A named path forces its own row kernels; any other value falls through to the choice by
    // processor level, where every level but AVX2 gets the SSE2 rows.
    switch (path) {
    case kMorphPathPlain: return &ownMorphRowsPlain;
    case kMorphPathSse2: return &ownMorphRowsSse2;
    case kMorphPathAvx2: return &ownMorphRowsAvx2;
    default: break;
    }
    // The ones of the level this process runs.
    const ZofMorphRowKernels *const chosen =
        ownCpuLevel() == kZofCpuAvx2 ? &ownMorphRowsAvx2 : &ownMorphRowsSse2;
    return chosen;
}

// A selected channel of interest counts as one channel; otherwise an alpha channel is left out, so
// four channels with alpha count as three.
int processedChannels(const ZofImage *image)
{
    if (image->roi && image->roi->coi != 0)
        return 1;
    return image->alphaChannel != 0 ? image->nChannels - 1 : image->nChannels;
}

// A mask header without pixels counts as no mask.
bool hasMaskPixels(const ZofImage *image) { return image->mask && image->mask->imageData; }

int coiOf(const ZofImage *image) { return image->roi ? image->roi->coi : 0; }

} // namespace

// ---- rectangles ----------------------------------------------------------------

void ownMorphIntersect(const ZofMorphRect *a, const ZofMorphRect *b, ZofMorphRect *out)
{
    const int x = a->x > b->x ? a->x : b->x;
    const int y = a->y > b->y ? a->y : b->y;
    // The right and bottom edges are summed in 64 bits, since offset plus width can exceed an int.
    // Spans 0 to 100 and 80 to 130 give x = 80 and width 100 - 80 = 20; spans that do not meet
    // give a negative width, stored as 0.
    const int64_t ra = static_cast<int64_t>(a->x) + a->width, rb = static_cast<int64_t>(b->x) + b->width;
    const int64_t ba = static_cast<int64_t>(a->y) + a->height, bb = static_cast<int64_t>(b->y) + b->height;
    const int64_t width = (ra < rb ? ra : rb) - x;
    const int64_t height = (ba < bb ? ba : bb) - y;
    out->x = x;
    out->y = y;
    out->width = width > 0 ? static_cast<int>(width) : 0;
    out->height = height > 0 ? static_cast<int>(height) : 0;
}

void ownMorphRoiRect(const ZofImage *image, ZofMorphRect *out)
{
    const ZofMorphRect whole = {0, 0, image->width, image->height};
    const ZofROI *roi = image->roi;
    if (!roi) {
        *out = whole;
        return;
    }
    // Clipping can move the origin as well as the size: an ROI at x = -10 of width 30 becomes x =
    // 0 and width 20.
    const ZofMorphRect own = {roi->offsetX, roi->offsetY, roi->width, roi->height};
    ownMorphIntersect(&whole, &own, out);
}

// A mask limits the size only: it is read from its own ROI origin.
void ownMorphWorkRect(const ZofImage *image, ZofMorphRect *out)
{
    ownMorphRoiRect(image, out);
    if (hasMaskPixels(image)) {
        ZofMorphRect m;
        ownMorphRoiRect(image->mask, &m);
        // The origin stays put: a 100 x 80 rectangle with a 60 x 200 mask area becomes 60 x 80 at
        // the same place.
        if (m.width < out->width)
            out->width = m.width;
        if (m.height < out->height)
            out->height = m.height;
    }
}

// ---- checks ----------------------------------------------------------------------

int ownMorphCheck(const char *funcName, ZofImage *srcImage, ZofImage *dstImage, int nIterations)
{
    // The handler gets the specific status, but the caller gets a fixed nonzero value, so a failed
    // check stops the operation whatever was reported.
    auto report = [&](int status, const char *message, int line) {
        ownReportError(status, funcName, message, kModule, line);
        return ZOF_STS_BAD_ARGUMENT;
    };
    // Both headers are checked before anything else because the later tests read their fields.
    if (ownCheckImage(srcImage) != 0)
        return report(ownGetErrStatus(), kIncorrectImage, kLineSrcImage);
    if (ownCheckImage(dstImage) != 0)
        return report(ownGetErrStatus(), kIncorrectImage, kLineDstImage);
    if (nIterations <= 0)
        return report(ZOF_STS_BAD_ARGUMENT, "Illegal number of iterations", kLineIterations);
    const unsigned depth = srcImage->depth;
    if (depth != ZOF_DEPTH_1U && depth != ZOF_DEPTH_8U && depth != ZOF_DEPTH_16U)
        return report(ZOF_STS_BAD_ARGUMENT, "Illegal image depth", kLineDepth);
    if (dstImage->depth != depth)
        return report(ZOF_STS_BAD_ARGUMENT, "SRC and DST depth are different", kLineDepths);
    if (dstImage->dataOrder != srcImage->dataOrder)
        return report(ZOF_STS_BAD_ARGUMENT, "SRC and DST order are different", kLineOrders);
    if (dstImage->origin != srcImage->origin)
        return report(ZOF_STS_BAD_ARGUMENT, "SRC and DST orign are different", kLineOrigins);
    // Compares the channels that take part, not nChannels: one selected channel of a colour source
    // matches a grey destination.
    if (processedChannels(srcImage) != processedChannels(dstImage))
        return report(ZOF_STS_BAD_ARGUMENT, "SRC and DST number of channels are different", kLineChannels);
    // Returns the current error status, so one left over from an earlier call would look like a
    // failure here; the operation clears it beforehand.
    return ownGetErrStatus();
}

// ---- temporaries -------------------------------------------------------------------

void ownMorphWidenMask(const ZofImage *bitMask, ZofImage *depthMask)
{
    // Turns each set bit into a sample with all bits on, in the depth of the target. Clear bits
    // are skipped, not written, so the target must be zeroed beforehand.
    const ZofROI *roi = bitMask->roi;
    const int64_t ox = roi ? roi->offsetX : 0, oy = roi ? roi->offsetY : 0;
    const unsigned char *bits = reinterpret_cast<const unsigned char *>(bitMask->imageData);
    unsigned char *samples = reinterpret_cast<unsigned char *>(depthMask->imageData);
    for (int64_t y = 0; y < depthMask->height; ++y) {
        const unsigned char *from = ownRowPtr(bits, oy + y, bitMask->widthStep);
        unsigned char *to = ownRowPtr(samples, y, depthMask->widthStep);
        for (int64_t x = 0; x < depthMask->width; ++x) {
            const int64_t b = ox + x;
            // The highest bit is the leftmost pixel: b = 10 lies in byte 1 and is shifted down by
            // 7 - 2 = 5.
            if (!((from[b >> 3] >> (7 - (b & 7))) & 1))
                continue;
            switch (depthMask->depth) {
            case ZOF_DEPTH_1U: to[x >> 3] = static_cast<unsigned char>(to[x >> 3] | (0x80u >> (x & 7))); break;
            case ZOF_DEPTH_8U: to[x] = 0xFF; break;
            // The checks leave 16U as the one depth that gets here.
            default: ownStore<uint16_t>(to, x, 0xFFFF); break;
            }
        }
    }
}

// Gives both header copies the temporary ROIs and mask that the filters work with. On nonzero
// everything made here has already been released, so the caller must not clean up again.
int ownMorphPrepare(const char *funcName, ZofImage *srcCopy, ZofImage *dstCopy)
{
    ZofMorphRect rs, rd;
    ownMorphWorkRect(srcCopy, &rs);
    ownMorphWorkRect(dstCopy, &rd);
    // The two rectangles may start at different places but must have one size, so that pixels pair
    // up: widths of 100 and 64 give 64.
    const int w = rs.width < rd.width ? rs.width : rd.width;
    const int h = rs.height < rd.height ? rs.height : rd.height;
    const ZofImage *callerDstMask = dstCopy->mask;

    // The caller's ROIs stay attached to the caller's headers only.
    ZofROI *srcRoi = zofCreateROI(coiOf(srcCopy), rs.x, rs.y, w, h);
    ZofROI *dstRoi = srcRoi ? zofCreateROI(coiOf(dstCopy), rd.x, rd.y, w, h) : nullptr;
    // The second ROI is tried only after the first succeeds, so this test covers both. The copies
    // still point to the caller's ROIs at this stage, so the cleanup function, which frees the
    // attached ROIs, must not run here.
    if (!dstRoi) {
        zofDeleteROI(srcRoi);
        ownReportError(ZOF_STS_NO_MEMORY, funcName, kAllocationFailure, kModule, kLineTemporaryRoi);
        return ZOF_STS_NO_MEMORY;
    }
    srcCopy->roi = srcRoi;
    dstCopy->roi = dstRoi;

    // An empty rectangle writes nothing and needs no mask (a mask header of
    // that size could not be made).
    if (w > 0 && h > 0 && (hasMaskPixels(srcCopy) || hasMaskPixels(dstCopy))) {
        // The 1-bit mask is filled with -1, which is neutral for AND: each mask present narrows
        // it, and a missing one leaves it as it is. A pixel is thus written only where both masks
        // allow it.
        ZofImage *m1 = zofCreateImageHeader(1, 0, static_cast<int>(ZOF_DEPTH_1U), "", "", ZOF_ORDER_PLANAR,
                                            ZOF_ORIGIN_TOP_LEFT, 8, w, h, nullptr, nullptr, 0, nullptr);
        // The second mask has the destination's depth and starts at zero, as the widening step
        // needs.
        ZofImage *m2 = zofCreateImageHeader(1, 0, static_cast<int>(dstCopy->depth), "", "", ZOF_ORDER_PLANAR,
                                            ZOF_ORIGIN_TOP_LEFT, 8, w, h, nullptr, nullptr, 0, nullptr);
        zofAllocateImage(m1, 1, -1);
        zofAllocateImage(m2, 1, 0);
        // A failure of any of the four calls shows up in the status. The destination copy then
        // keeps the caller's mask, which the cleanup leaves alone.
        if (ownGetErrStatus() < 0) {
            zofDeallocate(m1, ZOF_FREE_ALL);
            zofDeallocate(m2, ZOF_FREE_ALL);
        } else {
            if (hasMaskPixels(srcCopy))
                zofAnd(srcCopy->mask, m1, m1);
            if (hasMaskPixels(dstCopy))
                zofAnd(dstCopy->mask, m1, m1);
            ownMorphWidenMask(m1, m2);
            // From here the destination copy owns the widened mask; the 1-bit one has served its
            // purpose.
            dstCopy->mask = m2;
            zofDeallocate(m1, ZOF_FREE_ALL);
        }
    }
    const int status = ownGetErrStatus();
    if (status != 0)
        ownMorphCleanup(srcCopy, dstCopy, callerDstMask);
    return status;
}

// Must run once after a successful preparation, while both ROIs are the temporary ones. It needs
// the caller's mask pointer to tell a borrowed mask from one made here.
void ownMorphCleanup(ZofImage *srcCopy, ZofImage *dstCopy, const ZofImage *callerDstMask)
{
    zofDeallocate(srcCopy, ZOF_FREE_ROI);
    zofDeallocate(dstCopy, ZOF_FREE_ROI);
    // Without mask pixels the copy still holds the caller's own header, which has to survive.
    if (dstCopy->mask && dstCopy->mask != callerDstMask)
        zofDeallocate(dstCopy, ZOF_FREE_MASK);
}

// ---- the operations --------------------------------------------------------------

void ownMorphOperate(const char *funcName, int operation, ZofImage *srcImage, ZofImage *dstImage, int nIterations,
                     int path)
{
    zofSetErrStatus(ZOF_STS_OK);
    if (ownMorphCheck(funcName, srcImage, dstImage, nIterations) != 0)
        return;
    // The caller's headers, ROIs and masks are never changed: the walk works
    // on copies that keep the caller's tile info, so a tile callback gets the
    // copy and finds its image through the tile info.
    ZofImage srcCopy = *srcImage;
    ZofImage dstCopy = *dstImage;
    const ZofImage *callerDstMask = dstImage->mask;
    if (ownMorphPrepare(funcName, &srcCopy, &dstCopy) != 0)
        return;
    const int64_t w = srcCopy.roi->width, h = srcCopy.roi->height;
    // There is nothing to filter, but the temporary ROIs exist and still have to go.
    if (w == 0 || h == 0) {
        ownMorphCleanup(&srcCopy, &dstCopy, callerDstMask);
        return;
    }
    // Once the radius reaches the larger side, every window of either stage
    // covers the rectangle and its frame, and a larger one sees nothing more:
    // the results are the same and the sizes stay within 64 bits.
    const int64_t longer = w > h ? w : h;
    // For a 100 x 60 area, 1000 iterations become r = 100 and a side of 201; 2 iterations stay at
    // r = 2 and a side of 5.
    const int64_t r = nIterations < longer ? nIterations : longer;
    const int64_t a = 2 * r + 1;
    const int d = ownMorphDepthIndex(srcCopy.depth);

    // Indexed by the operation: opening takes the minimum and then the maximum, closing the
    // reverse, and -1 stands for no second stage.
    static const int kFirst[4] = {kMorphMin, kMorphMax, kMorphMin, kMorphMax};
    static const int kSecond[4] = {-1, -1, kMorphMax, kMorphMin};
    const ZofMorphKernel erode = kErodeKernels[d], dilate = kDilateKernels[d];
    int outcome;
    // The drivers path forces the general code; otherwise the fast code runs if it accepts these
    // copies. Note the different units: the fast code takes the radius r, the general one the full
    // side a.
    if (path != kMorphPathDrivers && ownMorphFastApplies(&srcCopy, &dstCopy)) {
        outcome =
            ownMorphFast(&srcCopy, &dstCopy, r, kFirst[operation], kSecond[operation], rowKernelsFor(path));
    } else {
        switch (operation) {
        case kMorphErode: outcome = ownMorphFilter(&srcCopy, &dstCopy, a, erode); break;
        case kMorphDilate: outcome = ownMorphFilter(&srcCopy, &dstCopy, a, dilate); break;
        case kMorphOpen: outcome = ownMorphFilter2(&srcCopy, &dstCopy, a, erode, dilate); break;
        default: outcome = ownMorphFilter2(&srcCopy, &dstCopy, a, dilate, erode); break;
        }
    }
    // The outcome is kept in a variable so that the temporaries are gone before an error handler
    // can run.
    ownMorphCleanup(&srcCopy, &dstCopy, callerDstMask);
    switch (outcome) {
    case kMorphNoMemory:
        ownReportError(ZOF_STS_NO_MEMORY, funcName, kAllocationFailure, kModule, kLineRing);
        break;
    case kMorphTileRead:
        ownReportError(ZOF_STS_FAILURE, funcName, "Error get tile to read", kModule, kLineTileRead);
        break;
    case kMorphTileWrite:
        ownReportError(ZOF_STS_FAILURE, funcName, "Error get tile to write", kModule, kLineTileWrite);
        break;
    default: break;
    }
}

// The iteration count is used as a window radius, not as a number of passes: 2 means one minimum
// over 5 x 5 pixels.
extern "C" void ZOF_STDCALL zofErode(ZofImage *srcImage, ZofImage *dstImage, int nIterations)
{
    ownMorphOperate("zofErode", kMorphErode, srcImage, dstImage, nIterations, kMorphPathAuto);
}

// Same route as erosion, with the maximum over the window.
extern "C" void ZOF_STDCALL zofDilate(ZofImage *srcImage, ZofImage *dstImage, int nIterations)
{
    ownMorphOperate("zofDilate", kMorphDilate, srcImage, dstImage, nIterations, kMorphPathAuto);
}

// Erodes, then dilates with the same window, so bright specks that cannot hold the window vanish
// while larger shapes get their size back.
extern "C" void ZOF_STDCALL zofOpen(ZofImage *srcImage, ZofImage *dstImage, int nIterations)
{
    ownMorphOperate("zofOpen", kMorphOpen, srcImage, dstImage, nIterations, kMorphPathAuto);
}

// Dilates, then erodes, which fills dark specks in the same way.
extern "C" void ZOF_STDCALL zofClose(ZofImage *srcImage, ZofImage *dstImage, int nIterations)
{
    ownMorphOperate("zofClose", kMorphClose, srcImage, dstImage, nIterations, kMorphPathAuto);
}
