// zofResize with ZOF_INTER_SUPER: the decimation's reports and zofResize's
// back-trace after them, a pending status, and the decimation's pixels.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "decim_model.h"
#include "support/common/images.h"
#include "support/common/pixels.h"
#include "support/common/report_log.h"
#include "support/common/tiles.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Reports = std::vector<Report>;

// Builds a report of the decimation's argument checks, where only the status, the message and the
// position vary. The tile failures further down carry the function name zofDecimate instead of
// Decimate, so they are written out in full there.
Report entry(int status, const char *message, int line) { return {status, "Decimate", message, "zofdecim", line}; }
// The back-trace that zofResize adds once the decimation has failed: status -1 and an empty
// message. It comes last in an expected list, after the reports that caused it, and is absent
// where zofResize refuses the factors itself.
const Report kCalledFrom{-1, "zofResize", "", "zofresiz", 58};

TEST(DecimateResize, ReportsThenTheBackTrace)
{
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 3, 16, 16));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 3, 8, 8));
    ImagePtr s16 = makeImage(makeShape(ZOF_DEPTH_16S, 3, 16, 16));
    ImagePtr planar = makeImage(makeShape(ZOF_DEPTH_8U, 3, 8, 8, ZOF_ORDER_PLANAR));
    ImagePtr one = makeImage(makeShape(ZOF_DEPTH_8U, 1, 8, 8));
    ImagePtr bottom = makeImage(makeShape(ZOF_DEPTH_8U, 3, 8, 8));
    ImagePtr srcCoi = makeImage(makeShape(ZOF_DEPTH_8U, 3, 16, 16));
    ImagePtr dstCoi = makeImage(makeShape(ZOF_DEPTH_8U, 3, 8, 8));
    ASSERT_TRUE(src && dst && s16 && planar && one && bottom && srcCoi && dstCoi);
    // Differs from dst in the origin alone, so the origin check is the only one it can trip.
    bottom->origin = ZOF_ORIGIN_BOTTOM_LEFT;
    // Both regions cover their whole image, which leaves the channel of interest as the one
    // difference from src and dst.
    setRoi(srcCoi.get(), 2, 0, 0, 16, 16);
    setRoi(dstCoi.get(), 1, 0, 0, 8, 8);
    // A copy of the header that still shares dst's pixels. Clearing the pointer or the depth in a
    // copy leaves dst itself whole for the other rows, and ImagePtr frees the pixels once.
    ZofImage noData = *dst;
    noData.imageData = nullptr;
    ZofImage badDepth = *dst;
    badDepth.depth = 7;

    // Each row names the two images, the factors as xDst/xSrc and yDst/ySrc, and the full list of
    // reports in order. A row with two faults, such as xDst -1 with xSrc 0, expects both of them
    // ahead of one back-trace.
    const struct {
        const char *what;
        ZofImage *s, *d;
        int xDst, xSrc, yDst, ySrc;
        Reports reports;
    } cases[] = {
        {"enlargement", src.get(), dst.get(), 3, 2, 1, 2,
         {{-5, "zofResize", "(xDst > xSrc || yDst > ySrc)", "zofresiz", 55}}},
        {"xDst 0", src.get(), dst.get(), 0, 2, 1, 2, {entry(-5, "xDst <= 0", 118), kCalledFrom}},
        {"xDst -1, xSrc 0", src.get(), dst.get(), -1, 0, 1, 2,
         {entry(-5, "xDst <= 0", 118), entry(-5, "xSrc <= 0", 119), kCalledFrom}},
        {"same header", dst.get(), dst.get(), 1, 2, 1, 2, {entry(-5, "srcImage == dstImage", 86), kCalledFrom}},
        {"16S into 8U", s16.get(), dst.get(), 1, 2, 1, 2,
         {entry(-17, "srcImage->depth != dstImage->depth", 87), entry(-17, "depth != 1U, 8U, 16U or 32F", 88),
          kCalledFrom}},
        {"origins", src.get(), bottom.get(), 1, 2, 1, 2,
         {entry(-20, "srcImage->origin != dstImage->origin", 94), kCalledFrom}},
        {"orders", src.get(), planar.get(), 1, 2, 1, 2,
         {entry(-19, "srcImage->dataOrder != dstImage->dataOrder", 95), kCalledFrom}},
        {"source coi", srcCoi.get(), dst.get(), 1, 2, 1, 2,
         {entry(-24, "srcImage->roi->coi > 0 && dstImage->roi->coi == 0", 103), kCalledFrom}},
        {"destination coi", src.get(), dstCoi.get(), 1, 2, 1, 2,
         {entry(-24, "dstImage->roi->coi > 0 && srcImage->roi->coi == 0", 106), kCalledFrom}},
        {"channels", src.get(), one.get(), 1, 2, 1, 2,
         {entry(-15, "srcImage->nChannels != dstImage->nChannels", 109), kCalledFrom}},
        {"bad source", &noData, dst.get(), 1, 2, 1, 2, {entry(-12, "Incorrect Image", 84), kCalledFrom}},
        {"bad destination", src.get(), &badDepth, 1, 2, 1, 2, {entry(-17, "Incorrect Image", 85), kCalledFrom}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ReportLog log;
        // Taken anew for each row, so a refused call that still wrote into dst is pinned to the
        // row that did it.
        const Bytes before = pixelBytes(dst.get());
        zofResize(c.s, c.d, c.xDst, c.xSrc, c.yDst, c.ySrc, ZOF_INTER_SUPER);
        EXPECT_EQ(log.reports(), c.reports);
        EXPECT_EQ(pixelBytes(dst.get()), before);
    }
}

TEST(DecimateResize, PendingStatusGivesOwnFaultsAndTheBackTrace)
{
    // Random samples, so that averages written into dst by mistake would be very likely to show.
    ImagePtr src = randomImage(makeShape(ZOF_DEPTH_8U, 1, 16, 16), 1);
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 8, 8));
    ASSERT_TRUE(src && dst);
    const Bytes before = pixelBytes(dst.get());
    ReportLog log;
    // The status is pending before the call. The bad factor is still reported under it, followed
    // by the back-trace.
    zofSetErrStatus(-4);
    zofResize(src.get(), dst.get(), 0, 2, 1, 2, ZOF_INTER_SUPER);
    EXPECT_EQ(log.reports(), (Reports{entry(-5, "xDst <= 0", 118), kCalledFrom}));
    log.clear();
    // Set again so that the second call starts from the same pending status, whatever the first
    // one left behind.
    zofSetErrStatus(-4);
    // 1/2 fits 16 x 16 into 8 x 8, so nothing but the pending status stops this call, and the
    // back-trace stands alone.
    zofResize(src.get(), dst.get(), 1, 2, 1, 2, ZOF_INTER_SUPER);
    EXPECT_EQ(log.reports(), Reports{kCalledFrom});
    // The copy dates from before the first call, so this covers both calls.
    EXPECT_EQ(pixelBytes(dst.get()), before);
}

TEST(DecimateResize, WithheldTilesEndWithTheBackTrace)
{
    // With tiles of 16 x 16 the source has 16 tiles and the destination 4.
    ImagePtr src = randomImage(makeShape(ZOF_DEPTH_8U, 1, 64, 64), 2);
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 32, 32));
    ASSERT_TRUE(src && dst);
    {
        TiledImage td(dst.get(), 16, 16);
        td.failOnRequest(1);
        ReportLog log;
        zofResize(src.get(), td.image(), 1, 2, 1, 2, ZOF_INTER_SUPER);
        EXPECT_EQ(log.reports(),
                  (Reports{{-3, "zofDecimate", "dstImage->tileInfo->callBack crash", "zofdecim", 374}, kCalledFrom}));
    }
    {
        TiledImage ts(src.get(), 16, 16);
        ts.failOnRequest(1);
        ReportLog log;
        zofResize(ts.image(), dst.get(), 1, 2, 1, 2, ZOF_INTER_SUPER);
        EXPECT_EQ(log.reports(),
                  (Reports{{-3, "zofDecimate", "srcImage->tileInfo->callBack crash", "zofdecim", 369}, kCalledFrom}));
        // The source tiles that were obtained must have been given back although the call failed.
        EXPECT_EQ(ts.held(), 0);
    }
}

TEST(DecimateResize, AveragesLikeTheModel)
{
    // The region is 40 x 30 from (1, 2). Factors 2/5 and 1/2 turn it into 16 x 15 pixels, with
    // cells 2.5 columns wide, inside a destination of 20 x 20.
    ImagePtr src = randomImage(makeShape(ZOF_DEPTH_16U, 3, 41, 37), 3);
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_16U, 3, 20, 20));
    ASSERT_TRUE(src && dst);
    setRoi(src.get(), 0, 1, 2, 40, 30);
    // Cloned before either side writes, so the samples beyond the 16 x 15 result are compared as
    // well.
    ImagePtr expected(zofCloneImage(dst.get()));
    ASSERT_TRUE(expected);
    decim_model::modelSuper(src.get(), expected.get(), 2, 5, 1, 2);
    ReportLog log;
    zofResize(src.get(), dst.get(), 2, 5, 1, 2, ZOF_INTER_SUPER);
    EXPECT_EQ(log.reports(), Reports{});
    EXPECT_EQ(pixelBytes(dst.get()), pixelBytes(expected.get()));
}

} // namespace
