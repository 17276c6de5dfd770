// The morphology over tiles, and its failures: undelivered tiles and every
// allocation that can fail.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "filters/ownMorph.h"
#include "ownseam.h"
#include "support/common/images.h"
#include "support/common/morph_model.h"
#include "support/common/pixels.h"
#include "support/common/report_log.h"
#include "support/common/tiles.h"
#include "zoferr.h"

namespace {

const MorphOp kOps[] = {MorphOp::Erode, MorphOp::Dilate, MorphOp::Open, MorphOp::Close};

Report morphReport(MorphOp op, int status, const char *message, int line)
{
    return {status, morphName(op), message, "ownMorph", line};
}

ImagePtr clone(const ZofImage *image) { return ImagePtr(zofCloneImage(const_cast<ZofImage *>(image))); }


std::string releaseFault(int x, int y)
{
    return "release without that tile's pointer in tileData: (" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

void setBorders(ZofImage *image)
{
    zofSetBorderMode(image, ZOF_BORDER_MIRROR, ZOF_BORDER_SIDE_TOP, 0);
    zofSetBorderMode(image, ZOF_BORDER_CONST, ZOF_BORDER_SIDE_BOTTOM, 1);
    zofSetBorderMode(image, ZOF_BORDER_PERIODIC, ZOF_BORDER_SIDE_LEFT, 0);
    zofSetBorderMode(image, ZOF_BORDER_CLAMP, ZOF_BORDER_SIDE_RIGHT, 0);
}

// ---- results ------------------------------------------------------------------

TEST(MorphTiles, TiledImagesGiveTheUntiledResults)
{
    enum Tiling { kSource, kDestination, kBoth, kInPlace };
    struct Shape {
        unsigned depth;
        int channels, order;
    } shapes[] = {{ZOF_DEPTH_1U, 1, ZOF_ORDER_INTERLEAVED},
                  {ZOF_DEPTH_8U, 3, ZOF_ORDER_INTERLEAVED},
                  {ZOF_DEPTH_16U, 2, ZOF_ORDER_PLANAR}};
    unsigned seed = 500;
    for (const Shape &s : shapes)
        for (MorphOp op : kOps)
            for (Tiling tiling : {kSource, kDestination, kBoth, kInPlace})
                for (bool masked : {false, true}) {
                    SCOPED_TRACE(std::string(morphName(op)) + " " + std::to_string(s.depth) + "-bit tiling " +
                                 std::to_string(tiling) + (masked ? " masked" : ""));
                    ImagePtr srcMem = randomImage(makeShape(s.depth, s.channels, 21, 19, s.order), seed++);
                    ImagePtr dstMem = randomImage(makeShape(s.depth, s.channels, 21, 19, s.order), seed++);
                    ImagePtr mask = makeBitImage(21, 19, [](int x, int y) { return (x + 2 * y) % 3 != 0; });
                    ASSERT_TRUE(srcMem && dstMem && mask);
                    setBorders(srcMem.get());
                    setRoi(srcMem.get(), 0, 0, 3, 13, 16);
                    setRoi(dstMem.get(), 0, 6, 1, 15, 16);
                    if (tiling == kInPlace)
                        setRoi(dstMem.get(), 0, 0, 3, 13, 16);
                    ZofImage *dstView = tiling == kInPlace ? srcMem.get() : dstMem.get();
                    if (masked)
                        dstView->mask = mask.get();
                    ImagePtr want = clone(dstView);
                    want->mask = dstView->mask;
                    morphModel(op, srcMem.get(), want.get(), 2, morphMaskRule(srcMem.get(), dstView));
                    want->mask = nullptr;
                    {
                        TiledImage src(srcMem.get(), 8, 8);
                        TiledImage dst(dstView, 8, 16);
                        ZofImage *srcArg = tiling == kDestination ? srcMem.get() : src.image();
                        ZofImage *dstArg = tiling == kSource ? dstView : tiling == kInPlace ? src.image() : dst.image();
                        ReportLog log;
                        morphCall(op, srcArg, dstArg, 2);
                        EXPECT_TRUE(log.reports().empty());
                        EXPECT_EQ(src.held() + dst.held(), 0);
                        EXPECT_TRUE(src.faults().empty());
                        EXPECT_TRUE(dst.faults().empty());
                    }
                    dstView->mask = nullptr;
                    const std::vector<unsigned char> got = pixelBytes(dstView);
                    // Compare samples, not the padding bits of 1U rows.
                    for (int p = 0; p < (s.order == ZOF_ORDER_PLANAR ? s.channels : 1); ++p)
                        for (int y = 0; y < 19; ++y)
                            for (int x = 0; x < 21; ++x)
                                for (int c = 0; c < (s.order == ZOF_ORDER_PLANAR ? 1 : s.channels); ++c)
                                    ASSERT_EQ(getSample(dstView, x, y, p + c), getSample(want.get(), x, y, p + c))
                                        << x << ", " << y << " channel " << p + c;
                }
}

TEST(MorphTiles, EachRowIsStoredAsOnePiecePerTile)
{
    ImagePtr src = randomImage(makeShape(ZOF_DEPTH_8U, 1, 30, 10), 7);
    ImagePtr dstMem = makeImage(makeShape(ZOF_DEPTH_8U, 1, 30, 10));
    ASSERT_TRUE(src && dstMem);
    setRoi(dstMem.get(), 0, 5, 9, 16, 1); // columns 5 .. 20 of row 9
    TiledImage dst(dstMem.get(), 8, 8);
    ReportLog log;
    zofDilate(src.get(), dst.image(), 1);
    EXPECT_TRUE(log.reports().empty());
    EXPECT_EQ(dst.calls(), (std::vector<TileCall>{{0, 1, ZOF_TILE_WRITE}, {0, 1, ZOF_TILE_RELEASE},
                                                  {1, 1, ZOF_TILE_WRITE}, {1, 1, ZOF_TILE_RELEASE},
                                                  {2, 1, ZOF_TILE_WRITE}, {2, 1, ZOF_TILE_RELEASE}}));
    EXPECT_TRUE(dst.faults().empty());
}

// ---- undelivered tiles ----------------------------------------------------------

// The calls after the withheld request: its release, and nothing else.
void expectNothingAfter(const TiledImage &image, int request)
{
    int seen = 0;
    const std::vector<TileCall> &calls = image.calls();
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].mode == ZOF_TILE_RELEASE || ++seen < request)
            continue;
        ASSERT_EQ(calls.size(), i + 2);
        EXPECT_EQ(calls[i + 1], (TileCall{calls[i].x, calls[i].y, ZOF_TILE_RELEASE}));
        EXPECT_EQ(image.faults(), std::vector<std::string>{releaseFault(calls[i].x, calls[i].y)});
        return;
    }
    ADD_FAILURE() << "request " << request << " was not made";
}

TEST(MorphTiles, AnUndeliveredTileIsReportedOnceAndEndsTheWalk)
{
    for (MorphOp op : kOps) {
        SCOPED_TRACE(morphName(op));
        ImagePtr srcMem = randomImage(makeShape(ZOF_DEPTH_8U, 1, 20, 20), 11);
        ImagePtr dstMem = randomImage(makeShape(ZOF_DEPTH_8U, 1, 20, 20), 12);
        ImagePtr mask = makeBitImage(20, 20, [](int x, int) { return x % 2 == 0; });
        ASSERT_TRUE(srcMem && dstMem && mask);
        const std::vector<unsigned char> before = pixelBytes(dstMem.get());
        for (int request : {1, 5}) {
            SCOPED_TRACE("request " + std::to_string(request));
            // Reading the source.
            {
                TiledImage src(srcMem.get(), 8, 8);
                src.failOnRequest(request);
                ReportLog log;
                morphCall(op, src.image(), dstMem.get(), 2);
                EXPECT_EQ(log.reports(),
                          std::vector<Report>{morphReport(op, ZOF_STS_FAILURE, "Error get tile to read", 142)});
                EXPECT_EQ(ownGetErrStatus(), ZOF_STS_FAILURE);
                EXPECT_EQ(src.held(), 0);
                expectNothingAfter(src, request);
                EXPECT_EQ(pixelBytes(dstMem.get()), before);
            }
            // Writing the destination: the rows before it are written.
            {
                ImagePtr target = clone(dstMem.get());
                TiledImage dst(target.get(), 8, 8);
                dst.failOnRequest(request);
                ReportLog log;
                morphCall(op, srcMem.get(), dst.image(), 2);
                EXPECT_EQ(log.reports(),
                          std::vector<Report>{morphReport(op, ZOF_STS_FAILURE, "Error get tile to write", 143)});
                EXPECT_EQ(dst.held(), 0);
                expectNothingAfter(dst, request);
                if (request == 1) {
                    EXPECT_EQ(pixelBytes(target.get()), before);
                }
            }
            // The masked store reads each destination row (three tiles)
            // before writing it (three tiles).
            {
                ImagePtr target = clone(dstMem.get());
                target->mask = mask.get();
                TiledImage dst(target.get(), 8, 8);
                dst.failOnRequest(request);
                ReportLog log;
                morphCall(op, srcMem.get(), dst.image(), 2);
                target->mask = nullptr;
                const bool read = request == 1;
                EXPECT_EQ(log.reports(),
                          std::vector<Report>{morphReport(op, ZOF_STS_FAILURE,
                                                          read ? "Error get tile to read" : "Error get tile to write",
                                                          read ? 142 : 143)});
                EXPECT_EQ(dst.held(), 0);
                expectNothingAfter(dst, request);
                if (read) {
                    EXPECT_EQ(pixelBytes(target.get()), before);
                }
            }
        }
    }
}

// ---- allocation failures -----------------------------------------------------

struct SeamOff {
    ~SeamOff() { ownSeamFailNth(0); }
};

TEST(MorphSeam, EveryAllocationThatFailsIsReportedOnceAndWritesNothing)
{
    const Report roi{ZOF_STS_NO_MEMORY, "", "Allocation failure", "ownMorph", 140};
    const Report header{ZOF_STS_BAD_ARGUMENT, "zofAllocateImage", "( image == ((void *)0) )", "zofalloc", 270};
    const Report pixels{ZOF_STS_NO_MEMORY, "zofAllocateImage", "for allocate image data", "zofalloc", 315};
    const Report ring{ZOF_STS_NO_MEMORY, "", "Allocation failure", "ownMorph", 141};
    struct Case {
        MorphOp op;
        int path;
        bool tiled;
        std::vector<Report> failures; // in the order of the allocations
    } cases[] = {
        // The separable rows take one block.
        {MorphOp::Erode, kMorphPathAuto, false, {roi, roi, header, header, pixels, pixels, ring}},
        {MorphOp::Close, kMorphPathAuto, false, {roi, roi, header, header, pixels, pixels, ring}},
        // The drivers one ring a stage.
        {MorphOp::Dilate, kMorphPathDrivers, false, {roi, roi, header, header, pixels, pixels, ring}},
        {MorphOp::Open, kMorphPathDrivers, false, {roi, roi, header, header, pixels, pixels, ring, ring}},
        {MorphOp::Open, kMorphPathAuto, true, {roi, roi, header, header, pixels, pixels, ring, ring}},
    };
    SeamOff off;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(morphName(c.op)) + (c.tiled ? " tiled" : "") + " path " + std::to_string(c.path));
        ImagePtr src = randomImage(makeShape(ZOF_DEPTH_8U, 3, 17, 12), 21);
        ImagePtr dstMem = randomImage(makeShape(ZOF_DEPTH_8U, 3, 17, 12), 22);
        ImagePtr srcMask = makeBitImage(17, 12, [](int x, int y) { return (x + y) % 4 != 0; });
        ImagePtr dstMask = makeBitImage(17, 12, [](int x, int y) { return (x * y) % 5 != 1; });
        ASSERT_TRUE(src && dstMem && srcMask && dstMask);
        setRoi(src.get(), 0, 1, 1, 14, 10);
        src->mask = srcMask.get();
        dstMem->mask = dstMask.get();
        ImagePtr want = clone(dstMem.get());
        want->mask = dstMem->mask;
        morphModel(c.op, src.get(), want.get(), 2, morphMaskRule(src.get(), dstMem.get()));
        want->mask = nullptr;
        const std::vector<unsigned char> before = pixelBytes(dstMem.get());
        TiledImage tiled(dstMem.get(), 8, 8);
        ZofImage *dst = c.tiled ? tiled.image() : dstMem.get();
        std::vector<Report> seen;
        for (long n = 1;; ++n) {
            ReportLog log;
            ownSeamFailNth(n);
            ownMorphOperate(morphName(c.op), static_cast<int>(c.op), src.get(), dst, 2, c.path);
            const long asked = ownSeamAllocations();
            ownSeamFailNth(0);
            if (asked < n) { // nothing failed: done
                EXPECT_TRUE(log.reports().empty());
                EXPECT_EQ(ownGetErrStatus(), 0);
                break;
            }
            ASSERT_EQ(log.reports().size(), 1u) << "allocation " << n;
            Report r = log.reports()[0];
            EXPECT_EQ(ownGetErrStatus(), r.status);
            if (r.module == "ownMorph") {
                EXPECT_EQ(r.func, morphName(c.op));
                r.func = "";
            }
            seen.push_back(r);
            EXPECT_EQ(pixelBytes(dstMem.get()), before) << "allocation " << n;
            EXPECT_EQ(tiled.held(), 0);
            ASSERT_LT(n, 40);
        }
        EXPECT_EQ(seen, c.failures);
        src->mask = nullptr;
        dstMem->mask = nullptr;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 17; ++x)
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_EQ(getSample(dstMem.get(), x, y, ch), getSample(want.get(), x, y, ch));
    }
}

TEST(MorphSeam, SizesThatCannotBeHadAreAllocationFailures)
{
    // 1U rows of 2^20 pixels and a radius as large: the drivers' ring of
    // 2^21 + 2 rows cannot be had; nothing is written.
    ImagePtr src = makeHeader(makeShape(ZOF_DEPTH_1U, 1, 1 << 20, 2));
    ImagePtr dst = makeHeader(makeShape(ZOF_DEPTH_1U, 1, 1 << 20, 2));
    ASSERT_TRUE(src && dst);
    std::vector<unsigned char> srcBits(static_cast<size_t>(src->imageSize), 0x5A);
    std::vector<unsigned char> dstBits(static_cast<size_t>(dst->imageSize), 0x3C);
    src->imageData = reinterpret_cast<char *>(srcBits.data());
    dst->imageData = reinterpret_cast<char *>(dstBits.data());
    for (MorphOp op : kOps) {
        ReportLog log;
        morphCall(op, src.get(), dst.get(), 1 << 20);
        EXPECT_EQ(log.reports(), std::vector<Report>{morphReport(op, ZOF_STS_NO_MEMORY, "Allocation failure", 141)});
        EXPECT_EQ(std::count(dstBits.begin(), dstBits.end(), 0x3C), static_cast<long>(dstBits.size()));
    }
    src->imageData = nullptr;
    dst->imageData = nullptr;
}

} // namespace
