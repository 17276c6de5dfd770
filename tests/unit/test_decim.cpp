// zofDecimate: its checks and reports, its pixels against the cell model
// (decim_model.h) over depths, layouts, ratios and ROIs, the nearest-neighbour
// lowering, channels, tiles of either image or both, and the failures of
// tiles and work buffers.
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "core/ownseam.h"
#include "decim_model.h"
#include "decim_recording.h"
#include "geometry/zofdecim.h"
#include "support/common/images.h"
#include "support/common/pixels.h"
#include "support/common/report_log.h"
#include "support/common/tiles.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Reports = std::vector<Report>;

// Reports are compared whole, so a status, a message text or a source line number that changes in
// zofdecim has to be changed here too. The argument checks report under the name "Decimate", while
// the tile failures from worker() carry "zofDecimate".
Report entry(int status, const char *message, int line) { return {status, "Decimate", message, "zofdecim", line}; }
Report worker(const char *message, int line) { return {-3, "zofDecimate", message, "zofdecim", line}; }
// The line tells which kernel asked for the buffer: the tests below pass 1705 for 8U, 1854 for 16U
// and 2168 for 32F.
Report noBuffer(int line)
{
    return {-4, "zofDecimate", "Can't create temporary buffer for interpolate = ZOF_INTER_SUPER", "owndecim", line};
}
// This report stands for more than a callback that withholds a tile: a multi-tile source copy that
// can't be allocated ends in the same one, as CopiesOfSourceTilesThatCannotBeHad expects.
const Report kSrcTileLost = worker("srcImage->tileInfo->callBack crash", 369);
const Report kDstTileLost = worker("dstImage->tileInfo->callBack crash", 374);

// Reads two bytes in the machine's own byte order; memcpy avoids assuming that p is aligned for a
// 16-bit load.
uint16_t ownLoadTest(const unsigned char *p)
{
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}

// Disarms the allocation seam when the test's scope ends. A failed ASSERT returns early and would
// otherwise leave the failure armed for the tests that follow.
struct SeamOff {
    ~SeamOff() { ownSeamFailNth(0); }
};

// Random samples; 32F ones are floats in [-1000, 1000].
void fillSamples(ZofImage *image, unsigned seed)
{
    // Covers every depth first. For 32F these bits are then replaced, since random bit patterns
    // can be NaN or infinity, which would say nothing useful about a mean.
    fillRandom(image, seed);
    if (image->depth != ZOF_DEPTH_32F)
        return;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
    // One loop nest serves both orders because p + c is the channel either way: planar walks p
    // over the channels with c at 0, interleaved keeps p at 0 and walks c.
    const int planes = image->dataOrder == ZOF_ORDER_PLANAR ? image->nChannels : 1;
    const int perPixel = image->dataOrder == ZOF_ORDER_PLANAR ? 1 : image->nChannels;
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                for (int c = 0; c < perPixel; ++c) {
                    const float f = value(rng);
                    uint32_t bits;
                    // setSample takes a 32F sample as its bit pattern, so the float is copied bit
                    // by bit and not converted to an integer.
                    memcpy(&bits, &f, 4);
                    setSample(image, x, y, p + c, bits);
                }
}

// Returns null when makeImage does, so callers assert on the pointer before they use it. The same
// shape and seed give the same pixels.
ImagePtr randomSamples(const ImageShape &shape, unsigned seed)
{
    ImagePtr image = makeImage(shape);
    if (image)
        fillSamples(image.get(), seed);
    return image;
}

// Destination counts against source counts: xDst 2 and xSrc 5 make two destination columns from
// five source columns, a scale of 2.5.
struct Ratio {
    int xDst, xSrc, yDst, ySrc;
};

std::string describe(const ZofImage *image, const Ratio &r)
{
    return "depth " + std::to_string(image->depth) + ", channels " + std::to_string(image->nChannels) +
           (image->alphaChannel ? "+alpha" : "") + (image->dataOrder ? " planar" : "") + ", ratio " +
           std::to_string(r.xDst) + "/" + std::to_string(r.xSrc) + " x " + std::to_string(r.yDst) + "/" +
           std::to_string(r.ySrc);
}

// ---- checks and reports ---------------------------------------------------

TEST(DecimateEntry, ReportsEachFailedCheckAndDoesNothing)
{
    // These two make a valid pair, 16 x 16 to 8 x 8 at 1/2. The other images differ from them in
    // one property, so that a case mostly trips the one check it is named after.
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 3, 16, 16));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 3, 8, 8));
    ImagePtr s16 = makeImage(makeShape(ZOF_DEPTH_16S, 3, 16, 16));
    ImagePtr planar = makeImage(makeShape(ZOF_DEPTH_8U, 3, 8, 8, ZOF_ORDER_PLANAR));
    ImagePtr one = makeImage(makeShape(ZOF_DEPTH_8U, 1, 8, 8));
    ImagePtr src1 = makeImage(makeShape(ZOF_DEPTH_8U, 1, 16, 16));
    ImagePtr bottom = makeImage(makeShape(ZOF_DEPTH_8U, 3, 8, 8));
    ImagePtr srcCoi = makeImage(makeShape(ZOF_DEPTH_8U, 3, 16, 16));
    ImagePtr dstCoi = makeImage(makeShape(ZOF_DEPTH_8U, 3, 8, 8));
    ImagePtr dstCoi1 = makeImage(makeShape(ZOF_DEPTH_8U, 1, 8, 8));
    ASSERT_TRUE(src && dst && s16 && planar && one && src1 && bottom && srcCoi && dstCoi && dstCoi1);
    // Set after creation, so this image differs from dst in nothing but its origin.
    bottom->origin = ZOF_ORIGIN_BOTTOM_LEFT;
    // The second argument of setRoi is the channel of interest, counted from 1, with 0 for all
    // channels; then come x, y, width and height.
    setRoi(srcCoi.get(), 2, 0, 0, 16, 16);
    setRoi(dstCoi.get(), 1, 0, 0, 8, 8);
    setRoi(dstCoi1.get(), 1, 0, 0, 8, 8);
    // A copy of dst's header by value with the pixel pointer cleared. It lives on the stack and
    // owns nothing, so no ImagePtr may be given it.
    ZofImage noData = *dst;
    noData.imageData = nullptr;

    // The expected reports are in the order the checks run, and checks of one group go on after a
    // failure. With xDst -1 and xSrc 0 both sign checks report, but -1 > 0 is false, so the
    // enlargement check stays silent; 3/2 by 5/4 reports both enlargements.
    const struct {
        const char *what;
        ZofImage *s, *d;
        int xDst, xSrc, yDst, ySrc, interpolate;
        Reports reports;
    } cases[] = {
        {"bad source", &noData, dst.get(), 1, 2, 1, 2, 3, {entry(-12, "Incorrect Image", 84)}},
        {"bad destination", src.get(), &noData, 1, 2, 1, 2, 3, {entry(-12, "Incorrect Image", 85)}},
        {"same image", dst.get(), dst.get(), 1, 2, 1, 2, 3, {entry(-5, "srcImage == dstImage", 86)}},
        {"16S into 8U", s16.get(), dst.get(), 1, 2, 1, 2, 3,
         {entry(-17, "srcImage->depth != dstImage->depth", 87), entry(-17, "depth != 1U, 8U, 16U or 32F", 88)}},
        {"origins", src.get(), bottom.get(), 1, 2, 1, 2, 3, {entry(-20, "srcImage->origin != dstImage->origin", 94)}},
        {"orders", src.get(), planar.get(), 1, 2, 1, 2, 3,
         {entry(-19, "srcImage->dataOrder != dstImage->dataOrder", 95)}},
        {"source coi", srcCoi.get(), dst.get(), 1, 2, 1, 2, 3,
         {entry(-24, "srcImage->roi->coi > 0 && dstImage->roi->coi == 0", 103)}},
        {"destination coi", src.get(), dstCoi.get(), 1, 2, 1, 2, 3,
         {entry(-24, "dstImage->roi->coi > 0 && srcImage->roi->coi == 0", 106)}},
        {"channels", src.get(), one.get(), 1, 2, 1, 2, 3,
         {entry(-15, "srcImage->nChannels != dstImage->nChannels", 109)}},
        {"interpolate", src.get(), dst.get(), 1, 2, 1, 2, 4,
         {entry(-5, "interpolate != ZOF_INTER_NN, ZOF_INTER_LINEAR, ZOF_INTER_CUBIC or ZOF_INTER_SUPER", 112)}},
        {"xDst 0", src.get(), dst.get(), 0, 2, 1, 2, 3, {entry(-5, "xDst <= 0", 118)}},
        {"xDst -1, xSrc 0", src.get(), dst.get(), -1, 0, 1, 2, 3,
         {entry(-5, "xDst <= 0", 118), entry(-5, "xSrc <= 0", 119)}},
        {"y both 0", src.get(), dst.get(), 1, 2, 0, 0, 3,
         {entry(-5, "yDst <= 0", 120), entry(-5, "ySrc <= 0", 121)}},
        {"enlargements", src.get(), dst.get(), 3, 2, 5, 4, 3,
         {entry(-5, "xDst > xSrc", 122), entry(-5, "yDst > ySrc", 123)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ReportLog log;
        // Taken anew for each case, so a pixel changed by one case is charged to that case and not
        // to a later one.
        const Bytes before = pixelBytes(dst.get());
        zofDecimate(c.s, c.d, c.xDst, c.xSrc, c.yDst, c.ySrc, c.interpolate);
        EXPECT_EQ(log.reports(), c.reports);
        EXPECT_EQ(pixelBytes(dst.get()), before);
    }

    // A channel of interest into one channel, two channels of interest, and
    // one channel into a channel of interest pass.
    {
        // These calls are checked for reports alone. They show that the two channel-of-interest
        // checks let through a one-channel image on the other side, whichever side has the channel
        // selected.
        ReportLog log;
        zofDecimate(srcCoi.get(), one.get(), 1, 2, 1, 2, 3);
        zofDecimate(srcCoi.get(), dstCoi.get(), 1, 2, 1, 2, 3);
        zofDecimate(src1.get(), dstCoi.get(), 1, 2, 1, 2, 3);
        EXPECT_EQ(log.reports(), Reports{});
    }
}

TEST(DecimateEntry, PendingStatusStopsAfterTheChecks)
{
    ImagePtr src = randomSamples(makeShape(ZOF_DEPTH_8U, 1, 16, 16), 1);
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 8, 8));
    ASSERT_TRUE(src && dst);
    ReportLog log;
    // A status left pending doesn't silence the argument checks: ySrc 0 is still reported, and so
    // is yDst > ySrc, since 1 > 0.
    zofSetErrStatus(-4);
    zofDecimate(src.get(), dst.get(), 1, 2, 1, 0, 3);
    EXPECT_EQ(log.reports(), (Reports{entry(-5, "ySrc <= 0", 121), entry(-5, "yDst > ySrc", 123)}));
    log.clear();
    // Set again so that the second call, whose arguments are good, doesn't depend on the status
    // the first one left behind.
    zofSetErrStatus(-4);
    zofDecimate(src.get(), dst.get(), 1, 2, 1, 2, 3);
    EXPECT_EQ(log.reports(), Reports{});
    // With good arguments the pending status shows only in the untouched pixels. The comparison
    // with zeros relies on makeImage handing out cleared pixels.
    EXPECT_EQ(pixelBytes(dst.get()), Bytes(pixelBytes(dst.get()).size(), 0));
}

// ---- pixels against the model ---------------------------------------------

struct Layout {
    unsigned depth;
    int nChannels;
    // 0 interleaves the channels, 1 stores them plane by plane.
    int order;
    // 0 for no alpha; otherwise the value given to makeShape as the alpha channel, here 4 for the
    // four-channel layouts.
    int alpha;
};

TEST(DecimateSuper, MatchesTheCellModel)
{
    const Layout layouts[] = {
        {ZOF_DEPTH_8U, 1, 0, 0},  {ZOF_DEPTH_8U, 3, 0, 0},  {ZOF_DEPTH_8U, 4, 0, 4},  {ZOF_DEPTH_8U, 3, 1, 0},
        {ZOF_DEPTH_16U, 1, 0, 0}, {ZOF_DEPTH_16U, 3, 0, 0}, {ZOF_DEPTH_16U, 4, 0, 4}, {ZOF_DEPTH_16U, 3, 1, 0},
        {ZOF_DEPTH_32F, 1, 0, 0}, {ZOF_DEPTH_32F, 3, 0, 0}, {ZOF_DEPTH_32F, 4, 0, 4}, {ZOF_DEPTH_32F, 3, 1, 0},
    };
    // Whole scales (2, 3, 4) put cell edges on pixel edges; 5/2, 10/3 and 4/3 cut pixels between
    // cells. Pairs with different x and y ratios would show a mix-up of the two axes, and 1/1 is
    // the plain copy.
    const Ratio ratios[] = {{1, 2, 1, 2},  {2, 5, 2, 5}, {1, 3, 1, 3}, {3, 10, 3, 10}, {3, 4, 3, 4},
                            {1, 2, 2, 5},  {3, 10, 1, 3}, {3, 4, 1, 2}, {1, 1, 1, 1},  {1, 4, 3, 4}};
    // No ROI, an ROI with all channels, and an ROI with one channel selected on each side.
    enum { kNoRoi, kRois, kCoi };
    unsigned seed = 11;
    for (const Layout &l : layouts)
        for (const Ratio &r : ratios)
            for (int rois : {kNoRoi, kRois, kCoi}) {
                // The selected channels are 2 in the source and 3 in the destination, which a
                // one-channel image doesn't have.
                if (rois == kCoi && l.nChannels == 1)
                    continue;
                ImagePtr src = randomSamples(makeShape(l.depth, l.nChannels, 37, 31, l.order, l.alpha), seed++);
                // The destination starts out random, not cleared, so a write outside the computed
                // area shows up in the comparison.
                ImagePtr dst = randomSamples(makeShape(l.depth, l.nChannels, 20, 18, l.order, l.alpha), seed++);
                ASSERT_TRUE(src && dst);
                if (rois == kRois) {
                    // Some of these rectangles reach past their image, such as 40 rows in an
                    // 18-row destination and 40 columns from x 5 in a 37-column source, so the
                    // edges of the images count in the comparison as well as the ROIs.
                    setRoi(src.get(), 0, 3, 2, 29, 23);
                    setRoi(dst.get(), 0, 1, 2, 15, 40);
                } else if (rois == kCoi) {
                    setRoi(src.get(), 2, 5, 0, 40, 40);
                    setRoi(dst.get(), 3, 0, 3, 19, 11);
                }
                SCOPED_TRACE(describe(src.get(), r) + ", rois " + std::to_string(rois));
                // Cloned after the ROI is set and before the call, so the model starts from the
                // same pixels and the same selection as zofDecimate.
                ImagePtr expected(zofCloneImage(dst.get()));
                ASSERT_TRUE(expected);
                decim_model::modelSuper(src.get(), expected.get(), r.xDst, r.xSrc, r.yDst, r.ySrc);
                ReportLog log;
                zofDecimate(src.get(), dst.get(), r.xDst, r.xSrc, r.yDst, r.ySrc, ZOF_INTER_SUPER);
                EXPECT_EQ(log.reports(), Reports{});
                // The comparison is of bytes, for 32F too: the model has to do its float
                // arithmetic so that it rounds exactly as the kernels do. The first mismatch ends
                // the test, which keeps one error from being printed for hundreds of combinations.
                ASSERT_EQ(pixelBytes(dst.get()), pixelBytes(expected.get()));
            }
}

// Cases worked by hand.
TEST(DecimateSuper, MeansOfSmallBlocks)
{
    // Four rows, because a source three rows high would be sampled and not averaged. The fifth
    // column holds 99 and belongs to no full 2 x 2 block, so it would stand out if it leaked into
    // a mean.
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 5, 4));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 2, 1));
    ASSERT_TRUE(src && dst);
    // Rows 0 and 1: 1 2 | 3 4 | ... over 2 x 2 blocks.
    const int values[4][5] = {{1, 2, 10, 20, 99}, {3, 4, 30, 40, 99}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            setSample(src.get(), x, y, 0, static_cast<uint32_t>(values[y][x]));
    setRoi(dst.get(), 0, 0, 0, 2, 1);
    ReportLog log;
    zofDecimate(src.get(), dst.get(), 1, 2, 1, 2, ZOF_INTER_SUPER);
    // The block is 1 + 2 + 3 + 4 = 10, a mean of 2.5, which rounds up to 3.
    EXPECT_EQ(getSample(dst.get(), 0, 0), 3u);  // trunc(10 x 0.25 + 0.5)
    EXPECT_EQ(getSample(dst.get(), 1, 0), 25u); // 100 / 4

    // 2.5 source columns a destination column: (c0 + c1 + 0.5 c2) / 2.5 and
    // (0.5 c2 + c3 + c4) / 2.5, in 32F, one row.
    ImagePtr f = makeImage(makeShape(ZOF_DEPTH_32F, 1, 5, 4));
    ImagePtr g = makeImage(makeShape(ZOF_DEPTH_32F, 1, 2, 1));
    ASSERT_TRUE(f && g);
    const float row[5] = {1.0f, 2.0f, 4.0f, 8.0f, 16.0f};
    // The four rows are alike; they are there for the height that averaging needs, and at 1/1
    // vertically the one destination row comes from a single source row.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            uint32_t bits;
            memcpy(&bits, &row[x], 4);
            setSample(f.get(), x, y, 0, bits);
        }
    zofDecimate(f.get(), g.get(), 2, 5, 1, 1, ZOF_INTER_SUPER);
    EXPECT_EQ(log.reports(), Reports{});
    // Turns the stored bit pattern back into the float it stands for.
    auto at = [&](int x) {
        float v;
        const uint32_t bits = getSample(g.get(), x, 0);
        memcpy(&v, &bits, 4);
        return v;
    };
    // 1 + 2 + half of 4 is 5, giving 2.0; the other half of 4 plus 8 and 16 is 26, giving 10.4.
    // The shared column counts half in each cell. The comparison allows a few units in the last
    // place, since the expected values are computed in another way than the kernel's.
    EXPECT_FLOAT_EQ(at(0), 5.0f / 2.5f);
    EXPECT_FLOAT_EQ(at(1), 26.0f / 2.5f);
}

TEST(DecimateSuper, OneToOneIsACopy)
{
    for (unsigned depth : {ZOF_DEPTH_8U, ZOF_DEPTH_16U, ZOF_DEPTH_32F}) {
        ImagePtr src = randomSamples(makeShape(depth, 3, 9, 7), 5);
        ImagePtr dst = makeImage(makeShape(depth, 3, 9, 7));
        ASSERT_TRUE(src && dst);
        ReportLog log;
        // Equal counts other than 1: 4/4 and 7/7 have to act as a scale of one, though neither
        // number has to do with the 9 columns.
        zofDecimate(src.get(), dst.get(), 4, 4, 7, 7, ZOF_INTER_SUPER);
        EXPECT_EQ(log.reports(), Reports{});
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(getSample(dst.get(), x, y, c), getSample(src.get(), x, y, c)) << depth;
    }
}

// ---- nearest neighbour where area averaging is not done --------------------

TEST(DecimateNearest, SmallSourcesAreSampled)
{
    // A source 3 pixels high is sampled, not averaged: 8 to 2 columns (an
    // exact ratio) takes columns 0 and 4; 5 to 2 takes trunc(0.5) and
    // trunc(3.0).
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 8, 3));
    // One destination row, so the three source rows are reduced to one in the first two calls.
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 2, 1));
    ASSERT_TRUE(src && dst);
    // The value names its own place, row in the tens and column in the units, so a sample tells
    // which pixel was taken: 24 is row 2, column 4.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x)
            setSample(src.get(), x, y, 0, static_cast<uint32_t>(10 * y + x));
    ReportLog log;
    zofDecimate(src.get(), dst.get(), 2, 8, 1, 3, ZOF_INTER_SUPER);
    // The mean of columns 0 to 3 over three rows would be 11.5, so 0 proves that a pixel was taken
    // and not an average.
    EXPECT_EQ(getSample(dst.get(), 0, 0), 0u);
    EXPECT_EQ(getSample(dst.get(), 1, 0), 4u);
    // y: 3 to 1 is exact, row 0.  x: 5 to 2 from 0.5.
    zofDecimate(src.get(), dst.get(), 2, 5, 1, 3, ZOF_INTER_SUPER);
    EXPECT_EQ(getSample(dst.get(), 0, 0), 0u);
    // An inexact ratio starts half a pixel in: 0.5 is column 0 and 0.5 + 2.5 = 3.0 is column 3.
    // Starting at 0 would have given column 2.
    EXPECT_EQ(getSample(dst.get(), 1, 0), 3u);
    // 3 to 2 rows is inexact: rows trunc(0.5) = 0 and trunc(2.0) = 2.
    ImagePtr tall = makeImage(makeShape(ZOF_DEPTH_8U, 1, 2, 2));
    ASSERT_TRUE(tall);
    zofDecimate(src.get(), tall.get(), 2, 8, 2, 3, ZOF_INTER_SUPER);
    EXPECT_EQ(getSample(tall.get(), 1, 0), 4u);
    // Column 4 by the exact x ratio and row 2 by the inexact y ratio, so each axis picks its
    // starting position by itself.
    EXPECT_EQ(getSample(tall.get(), 1, 1), 24u);
    EXPECT_EQ(log.reports(), Reports{});
}

TEST(DecimateNearest, XScaleTwoAndAHalfFromAHalf)
{
    // 2 destination columns per 5 source columns: positions 0.5, 3.0, 5.5,
    // 8.0, 10.5 over a 3-row source.
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_16U, 1, 13, 3));
    // 13 source columns at 2/5 give 5.2, so five whole destination columns.
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_16U, 1, 5, 1));
    ASSERT_TRUE(src && dst);
    // Filling row 0 is enough: 3 rows to 1 is an exact ratio and samples row 0.
    for (int x = 0; x < 13; ++x)
        setSample(src.get(), x, 0, 0, static_cast<uint32_t>(100 + x));
    ReportLog log;
    zofDecimate(src.get(), dst.get(), 2, 5, 1, 3, ZOF_INTER_SUPER);
    EXPECT_EQ(log.reports(), Reports{});
    const uint32_t want[5] = {100, 103, 105, 108, 110};
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(getSample(dst.get(), x, 0), want[x]) << x;
}

// ---- channels -----------------------------------------------------------------

TEST(DecimateChannels, AlphaIsProcessedWhenBothHaveIt)
{
    // 3 colours + alpha into 3 colours: 3 channels; both with alpha: 4.
    ImagePtr src = randomSamples(makeShape(ZOF_DEPTH_8U, 4, 8, 8, 0, 4), 3);
    // Three colours without alpha are accepted against a source of four channels with alpha, so
    // the channel check doesn't simply compare the two counts. Both destinations start out random,
    // so an untouched channel would differ from the model.
    ImagePtr three = randomSamples(makeShape(ZOF_DEPTH_8U, 3, 4, 4), 4);
    ImagePtr four = randomSamples(makeShape(ZOF_DEPTH_8U, 4, 4, 4, 0, 4), 5);
    ASSERT_TRUE(src && three && four);
    for (ZofImage *dst : {three.get(), four.get()}) {
        ImagePtr expected(zofCloneImage(dst));
        ASSERT_TRUE(expected);
        decim_model::modelSuper(src.get(), expected.get(), 1, 2, 1, 2);
        ReportLog log;
        zofDecimate(src.get(), dst, 1, 2, 1, 2, ZOF_INTER_SUPER);
        EXPECT_EQ(log.reports(), Reports{});
        EXPECT_EQ(pixelBytes(dst), pixelBytes(expected.get())) << dst->nChannels;
    }
    // Sums the alpha of the top-left 2 x 2 cell directly, as a check that doesn't go through the
    // model.
    const uint32_t alpha = getSample(src.get(), 0, 0, 3) + getSample(src.get(), 1, 0, 3) +
                           getSample(src.get(), 0, 1, 3) + getSample(src.get(), 1, 1, 3);
    // Adding 2 before the integer division rounds halves up, as the kernel does: a sum of 10 gives
    // 12 / 4 = 3.
    EXPECT_EQ(getSample(four.get(), 0, 0, 3), (alpha + 2) / 4);
}

// ---- 1U -----------------------------------------------------------------------

TEST(DecimateBits, MajorityOfEachCell)
{
    // 2 x 2 cells: two set bits give 1, one gives 0; the cells of a row are
    // the bits of one destination byte run, its neighbours kept.
    ImagePtr src = makeBitImage(16, 4, [](int x, int y) {
        // The number of set bits repeats 0, 1, 2 from cell to cell, all in the cell's upper row,
        // so destination columns counted from the ROI's left edge should read 0, 0, 1 over and
        // over.
        const int cell = x / 2;
        const int bits = cell % 3; // 0, 1 or 2 of the cell's top-left, top-right set
        return y % 2 == 0 && x % 2 < bits;
    });
    // Alternating bits, so an overwritten neighbour shows whether it was set or cleared.
    ImagePtr dst = makeBitImage(16, 2, [](int x, int) { return x % 2 == 1; });
    ASSERT_TRUE(src && dst);
    // The ROI starts inside a byte and is 11 wide, but 16 source columns at 1/2 fill 8 of them:
    // columns 5 to 12 are written and 13 to 15 keep their old bits although they lie in the ROI.
    setRoi(dst.get(), 0, 5, 0, 11, 2);
    ReportLog log;
    zofDecimate(src.get(), dst.get(), 1, 2, 1, 2, ZOF_INTER_SUPER);
    EXPECT_EQ(log.reports(), Reports{});
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool written = x >= 5 && x < 5 + 8;
            // Two set bits of four give 2 x 0.25 + 0.5 = 1.0, which truncates to 1; one gives
            // 0.75, which truncates to 0.
            const uint32_t want = written ? ((x - 5) % 3 == 2 ? 1u : 0u) : (x % 2 == 1 ? 1u : 0u);
            EXPECT_EQ(getSample(dst.get(), x, y), want) << x << ", " << y;
        }
}

TEST(DecimateBits, CellsCutByTheirEdges)
{
    // 2.5 source bits a destination bit along x, one row each: cell 0 is
    // b0 + b1 + b2 / 2, cell 1 b2 / 2 + b3 + b4, and so on; the bit is set
    // when the cell's sum x 0.4 + 0.5 reaches 1 (a sum of 1.25).  The last
    // cell ends on the row's last bit.
    const char *rows[4] = {"1100010100", "1010000011", "1001001100", "0011011001"};
    // Row 0 has sums 2, 0, 1.5 and 0.5, hence 1010. Row 2 has 1, 1, 1.5 and 0.5: a whole bit alone
    // gives 1 x 0.4 + 0.5 = 0.9 and stays 0, while the shared bit 7 lifts cell 2 over the limit
    // and leaves cell 3 below it.
    const char *want[4] = {"1010", "1001", "0010", "0110"};
    ImagePtr src = makeBitImage(10, 4, [&](int x, int y) { return rows[y][x] == '1'; });
    // Starts cleared, so the ones in the result have to come from the call.
    ImagePtr dst = makeBitImage(4, 4, [](int, int) { return false; });
    ASSERT_TRUE(src && dst);
    ReportLog log;
    zofDecimate(src.get(), dst.get(), 2, 5, 1, 1, ZOF_INTER_SUPER);
    EXPECT_EQ(log.reports(), Reports{});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(getSample(dst.get(), x, y), want[y][x] == '1' ? 1u : 0u) << x << ", " << y;
}

TEST(DecimateBits, NearestKeepsTheNeighbouringBits)
{
    // A 1U source 3 rows high is sampled; destination bit offsets 5 and 6.
    ImagePtr src = makeBitImage(24, 3, [](int x, int y) { return y == 0 && x % 3 == 0; });
    ASSERT_TRUE(src);
    // Four bits from offset 5 or 6 run over the byte boundary at bit 8, so both bytes have to keep
    // the bits that lie outside the run.
    for (int offset : {5, 6}) {
        ImagePtr dst = makeBitImage(24, 1, [](int x, int) { return x % 2 == 0; });
        ASSERT_TRUE(dst);
        setRoi(dst.get(), 0, offset, 0, 4, 1);
        ReportLog log;
        zofDecimate(src.get(), dst.get(), 1, 3, 1, 3, ZOF_INTER_SUPER);
        EXPECT_EQ(log.reports(), Reports{});
        for (int x = 0; x < 24; ++x) {
            const bool written = x >= offset && x < offset + 4;
            // At the exact ratio 3 the samples are columns 0, 3, 6 and 9 of row 0, which are all
            // set, so the written run is four ones. The ROI cuts the 8 columns the source could
            // give to these four.
            EXPECT_EQ(getSample(dst.get(), x, 0), written ? 1u : (x % 2 == 0 ? 1u : 0u)) << offset << ": " << x;
        }
    }
}

// ---- tiles -----------------------------------------------------------------------

struct TiledCase {
    const char *what;
    // Choose which side is handed to the call as a tiled view; the other side goes in as an
    // ordinary image.
    bool srcTiled, dstTiled;
    // Tile width and height in pixels, used for the views of both images.
    int tw, th;
};

// The call on untiled twins of src and dst, and on tiled views of them.
void expectTiledEqualsUntiled(const ImageShape &srcShape, const ImageShape &dstShape, const Ratio &r,
                              int interpolate, const TiledCase &t, unsigned seed, int untiledInterpolate = -1)
{
    ImagePtr src = randomSamples(srcShape, seed), dst = randomSamples(dstShape, seed + 1);
    // A failed ASSERT leaves this helper and not the calling test, so the caller's loop goes on
    // with its next case.
    ASSERT_TRUE(src && dst);
    // Both ROIs start at odd places inside a tile, (3, 5) and (2, 1), and run to the far corner,
    // so first and last tiles are used in part and the two tile grids don't line up.
    setRoi(src.get(), 0, 3, 5, srcShape.width - 3, srcShape.height - 5);
    setRoi(dst.get(), 0, 2, 1, dstShape.width - 2, dstShape.height - 1);
    ImagePtr expected(zofCloneImage(dst.get()));
    ASSERT_TRUE(expected);
    ReportLog log;
    // A negative untiledInterpolate means the same method on both calls. NearestOverTiles sets it,
    // because there a tiled super-sampling call is expected to equal an untiled nearest one.
    zofDecimate(src.get(), expected.get(), r.xDst, r.xSrc, r.yDst, r.ySrc,
                untiledInterpolate < 0 ? interpolate : untiledInterpolate);
    ASSERT_EQ(log.reports(), Reports{});
    // Both views are built even when one isn't used. An unused view gets no calls, so the checks
    // on it below pass without testing anything.
    TiledImage ts(src.get(), t.tw, t.th), td(dst.get(), t.tw, t.th);
    zofDecimate(t.srcTiled ? ts.image() : src.get(), t.dstTiled ? td.image() : dst.get(), r.xDst, r.xSrc, r.yDst,
                r.ySrc, interpolate);
    EXPECT_EQ(log.reports(), Reports{});
    EXPECT_EQ(pixelBytes(dst.get()), pixelBytes(expected.get()));
    EXPECT_EQ(ts.faults(), std::vector<std::string>{});
    EXPECT_EQ(td.faults(), std::vector<std::string>{});
    // Every tile obtained has to be released by the time the call returns.
    EXPECT_EQ(ts.held(), 0);
    EXPECT_EQ(td.held(), 0);
    // A destination tile must not be asked for as read alone, since its pixels are going to be
    // written. The source has the matching rule below: never write alone.
    for (const TileCall &c : td.calls())
        EXPECT_NE(c.mode, ZOF_TILE_READ);
    for (const TileCall &c : ts.calls())
        EXPECT_NE(c.mode, ZOF_TILE_WRITE);
}

TEST(DecimateTiles, EqualToTheUntiledCall)
{
    const TiledCase cases[] = {
        {"destination", false, true, 16, 8},
        {"source", true, false, 16, 16},
        {"both", true, true, 16, 8},
        {"source, small tiles", true, false, 8, 8},
    };
    // The scales run from 1.25 to 4, so with 8 x 8 tiles a cell still fits into a tile and
    // averaging is kept.
    const Ratio ratios[] = {{1, 2, 1, 2}, {2, 5, 2, 5}, {1, 4, 1, 4}, {4, 5, 4, 5}, {1, 2, 4, 5}};
    const Layout layouts[] = {{ZOF_DEPTH_8U, 3, 0, 0}, {ZOF_DEPTH_16U, 3, 1, 0}, {ZOF_DEPTH_32F, 1, 0, 0}};
    unsigned seed = 100;
    for (const TiledCase &t : cases)
        for (const Ratio &r : ratios)
            for (const Layout &l : layouts) {
                SCOPED_TRACE(std::string(t.what) + ": " + std::to_string(r.xSrc) + "/" + std::to_string(r.xDst) +
                             " x " + std::to_string(r.ySrc) + "/" + std::to_string(r.yDst) + ", depth " +
                             std::to_string(l.depth));
                // Neither size is a multiple of a tile size: 61 columns leave 13 in the last tile
                // of 16, and 29 rows leave 5 in the last tile of 8.
                expectTiledEqualsUntiled(makeShape(l.depth, l.nChannels, 61, 53, l.order),
                                         makeShape(l.depth, l.nChannels, 37, 29, l.order), r, ZOF_INTER_SUPER, t,
                                         seed++);
            }
}

TEST(DecimateTiles, BitsEqualToTheUntiledCall)
{
    const TiledCase cases[] = {
        {"destination", false, true, 16, 8}, {"source", true, false, 16, 16}, {"both", true, true, 8, 16}};
    const Ratio ratios[] = {{1, 2, 1, 2}, {2, 5, 2, 5}, {1, 4, 1, 4}, {4, 5, 4, 5}};
    unsigned seed = 300;
    for (const TiledCase &t : cases)
        for (const Ratio &r : ratios) {
            SCOPED_TRACE(std::string(t.what) + ": " + std::to_string(r.xSrc) + "/" + std::to_string(r.xDst));
            // The ROIs begin at bits 3 and 2 of a byte and the widths end inside one, so bit runs
            // are split both at tile edges and within bytes.
            expectTiledEqualsUntiled(makeShape(ZOF_DEPTH_1U, 1, 67, 45), makeShape(ZOF_DEPTH_1U, 1, 43, 30), r,
                                     ZOF_INTER_SUPER, t, seed++);
        }
}

TEST(DecimateTiles, NearestOverTiles)
{
    // Source tiles smaller than the super-sampling block: nearest
    // neighbour, as in memory with ZOF_INTER_NN; and nearest asked for.
    const TiledCase cases[] = {{"source", true, false, 8, 8}, {"both", true, true, 8, 8}};
    unsigned seed = 400;
    for (const TiledCase &t : cases)
        for (const Ratio &r : {Ratio{1, 10, 1, 10}, Ratio{2, 23, 1, 9}, Ratio{2, 5, 1, 4}})
            for (unsigned depth : {ZOF_DEPTH_8U, ZOF_DEPTH_1U}) {
                SCOPED_TRACE(std::string(t.what) + ": " + std::to_string(r.xSrc) + "/" + std::to_string(r.xDst) +
                             " depth " + std::to_string(depth));
                // Tells whether a cell fits into an 8 x 8 tile, by multiplying so that no division
                // rounds. 10/1 doesn't, and 23/2 = 11.5 doesn't either; 5/2 by 4/1 does.
                const bool blockFits = r.xSrc <= 8 * r.xDst && r.ySrc <= 8 * r.yDst;
                // Where the cell fits, super-sampling would really average, so nearest is asked
                // for by name. Where it doesn't, ZOF_INTER_SUPER is passed to prove that the call
                // falls back to nearest by itself.
                expectTiledEqualsUntiled(makeShape(depth, 1, 97, 75), makeShape(depth, 1, 20, 12, 0),
                                         r, blockFits ? ZOF_INTER_NN : ZOF_INTER_SUPER, t, seed++, ZOF_INTER_NN);
            }
}

// Source tiles 64 wide and xSrc 23 to xDst 10: float positions carried from
// tile to tile land on local column 64 of some tile; the nearest kernel stays
// within the tile's pixels (a guard-page view would fault otherwise; here the
// tile fixture's memory is checked by the sanitizer build).
TEST(DecimateTiles, NearestPositionsStayInsideTheTile)
{
    // Positions carried as floats from tile to tile reach local column 64 of
    // tile column 24 here; the row is the last of its tile, so a read there
    // would leave the tile's memory.
    ImagePtr src = randomSamples(makeShape(ZOF_DEPTH_8U, 1, 4096, 8), 9);
    // Wider than needed: 4095 source columns at 10/23 give 1780 destination columns.
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 1800, 1));
    ASSERT_TRUE(src && dst);
    // A single row from column 1, so positions are out of step with the tile edges from the start.
    setRoi(src.get(), 0, 1, 7, 4095, 1);
    TiledImage ts(src.get(), 64, 8);
    ReportLog log;
    zofDecimate(ts.image(), dst.get(), 10, 23, 1, 1, ZOF_INTER_NN);
    EXPECT_EQ(log.reports(), Reports{});
    EXPECT_EQ(ts.faults(), std::vector<std::string>{});
    // Each sample is the source column at its position or a neighbour (the
    // clamp takes a tile's last column for a position just past it).
    for (int j = 0; j < 4095 * 10 / 23; ++j) {
        // The position is computed afresh for each j in double, without the rounding that builds
        // up when a float is carried from tile to tile. That difference is why a neighbouring
        // column is accepted as well.
        const int x = 1 + static_cast<int>(0.5 + j * 2.3);
        const uint32_t v = getSample(dst.get(), j, 0);
        // Both neighbours exist: x is 1 at j = 0, and at the last j, 1779, it is 1 + trunc(4092.2)
        // = 4093 of 4096 columns.
        ASSERT_TRUE(v == getSample(src.get(), x, 7) || v == getSample(src.get(), x - 1, 7) ||
                    v == getSample(src.get(), x + 1, 7))
            << j;
    }
}

TEST(DecimateTiles, WithheldTilesEndTheCall)
{
    ImagePtr src = randomSamples(makeShape(ZOF_DEPTH_8U, 1, 64, 64), 7);
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 32, 32));
    ASSERT_TRUE(src && dst);
    {
        // The second destination tile is not delivered: the first stays
        // written, the call ends.
        TiledImage td(dst.get(), 16, 16);
        // Counts requests from 1, so the first tile is delivered and the second refused.
        td.failOnRequest(2);
        ReportLog log;
        zofDecimate(src.get(), td.image(), 1, 2, 1, 2, ZOF_INTER_SUPER);
        EXPECT_EQ(log.reports(), Reports{kDstTileLost});
        // Two requests and no more: after the refusal the call doesn't try the remaining tiles of
        // the 2 x 2 grid.
        EXPECT_EQ(td.requests(), 2);
        EXPECT_EQ(td.held(), 0);
        EXPECT_EQ(td.faults(), std::vector<std::string>{});
        // The rounded mean of the top-left source block, worked out here without the model; the 2
        // rounds halves up.
        const uint32_t first = (getSample(src.get(), 0, 0) + getSample(src.get(), 1, 0) + getSample(src.get(), 0, 1) +
                                getSample(src.get(), 1, 1) + 2) / 4;
        EXPECT_EQ(getSample(dst.get(), 0, 0), first);
        EXPECT_EQ(getSample(dst.get(), 16, 0), 0u);
    }
    for (int mode : {ZOF_INTER_SUPER, ZOF_INTER_NN}) {
        // A source tile (read in place or through a copy) not delivered.
        for (int n = 1; n <= 3; ++n) {
            // Fresh views for each n, so request counts and held tiles start from nothing.
            TiledImage ts(src.get(), 16, 8), td(dst.get(), 16, 16);
            ts.failOnRequest(n);
            ReportLog log;
            zofDecimate(ts.image(), td.image(), 2, 5, 2, 5, mode);
            EXPECT_EQ(log.reports(), Reports{kSrcTileLost}) << mode << " " << n;
            EXPECT_EQ(ts.held(), 0);
            // The source is refused while a destination tile may already be held, so that one has
            // to be given back too.
            EXPECT_EQ(td.held(), 0);
            EXPECT_EQ(ts.faults(), std::vector<std::string>{});
            EXPECT_EQ(td.faults(), std::vector<std::string>{});
        }
    }
}

TEST(DecimateRegions, OneTileInPlaceSeveralCopied)
{
    ImagePtr src = randomSamples(makeShape(ZOF_DEPTH_16U, 2, 44, 40), 8);
    ASSERT_TRUE(src);
    TiledImage ts(src.get(), 16, 8);
    ZofSrcRegion region;
    // Inside tile (1, 2): that tile, read and released through the callback.
    ASSERT_EQ(ownFetchSrcRegion(ts.image(), 1, 2, 16, 8, &region), 1);
    // A region that points into a single tile names the image it came from, since the release has
    // to go back through that image's callback. A copy has a null image and tileX -1 instead.
    EXPECT_EQ(region.image, ts.image());
    EXPECT_EQ(region.tileX, 1);
    EXPECT_EQ(region.tileY, 2);
    EXPECT_EQ(region.rowStep, ts.tileStep());
    // rowLen counts samples, 16 pixels x 2 channels, while rowStep and rowsEnd count bytes.
    EXPECT_EQ(region.rowLen, 16 * 2);
    EXPECT_EQ(region.rowsEnd, 8 * region.rowStep);
    // Tile (1, 2) begins at pixel (16, 16), and two bytes on is that pixel's second 16-bit
    // channel.
    EXPECT_EQ(getSample(src.get(), 16, 16, 1), static_cast<uint32_t>(ownLoadTest(region.data + 2)));
    ownReleaseSrcRegion(&region);
    EXPECT_EQ(region.data, nullptr);
    EXPECT_EQ(ts.calls(), (std::vector<TileCall>{{1, 2, ZOF_TILE_READ}, {1, 2, ZOF_TILE_RELEASE}}));
    // Drops the read and release already checked, so the log doesn't carry over to the next
    // fetches.
    ts.clearCalls();
    // One pixel wider: a copy of both tiles, with the copy's row step; at
    // the right edge the row stops at the image.
    ASSERT_EQ(ownFetchSrcRegion(ts.image(), 1, 2, 17, 8, &region), 1);
    EXPECT_EQ(region.image, nullptr);
    EXPECT_EQ(region.tileX, -1);
    // The copy's step covers both tiles in full: 32 pixels x 2 channels x 2 bytes.
    EXPECT_EQ(region.rowStep, 32 * 2 * 2);
    // The usable length is shorter than the step: the image is 44 wide and the region starts at
    // 16, which leaves 28 pixels.
    EXPECT_EQ(region.rowLen, 28 * 2);
    EXPECT_EQ(region.rowsEnd, 8 * region.rowStep);
    // One pixel to the right of the region's start is 2 channels x 2 bytes further on.
    EXPECT_EQ(getSample(src.get(), 17, 16, 0),
              static_cast<uint32_t>(ownLoadTest(region.data + 2 * 2)));
    ownReleaseSrcRegion(&region);
    EXPECT_EQ(ts.held(), 0);
    EXPECT_EQ(ts.faults(), std::vector<std::string>{});
    // Below the image's last tile row the height stops at the image.
    ASSERT_EQ(ownFetchSrcRegion(ts.image(), 0, 4, 16, 13, &region), 1);
    // Tile row 4 holds rows 32 to 39, the last of 40. Of the 13 rows asked for 8 remain, they lie
    // in one tile, and so no copy is made.
    EXPECT_EQ(region.image, ts.image());
    EXPECT_EQ(region.rowsEnd, 8 * region.rowStep);
    ownReleaseSrcRegion(&region);
}

TEST(DecimateDrivers, BandsOfTheMarginDriver)
{
    // yScale 2.5 on tiles 8 high: band 0 holds rows 0-3 (the cell of row 3,
    // 7.5 to 10, straddles); its region is 10 + 3 = 13 rows, a copy of two
    // tile rows; band 1 starts at y 10, 2 into its tile row, with rows 4-6.
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 16, 40));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 4, 16));
    ASSERT_TRUE(src && dst);
    TiledImage ts(src.get(), 16, 8);
    // The recording kernel appends to this global list, so pieces from an earlier test have to be
    // dropped first.
    g_pieces.clear();
    // Both positions go in as the start and come back advanced past what was done, which the end
    // of the test checks.
    float x = 0.0f, y = 0.0f;
    // The height is given as a byte offset, 9 rows times widthStep, and not as a row count. A
    // result of 1 means that the driver reached the end.
    ASSERT_EQ(ownDecimateTilesMargin(recordingKernel, -1, -3, ts.image(),
                                     reinterpret_cast<unsigned char *>(dst->imageData), 1, 1, 1, 4, dst->widthStep,
                                     9LL * dst->widthStep, 1.0f, 2.5f, &x, &y),
              1);
    // The first two bands cover 4 + 3 = 7 of the 9 rows, so more pieces may follow; those aren't
    // compared.
    ASSERT_GE(g_pieces.size(), 2u);
    EXPECT_EQ(g_pieces[0], (Piece{4, 4, 16, 16, 0.0f, 0.0f}));
    // Row 4 starts at 4 x 2.5 = 10, which is 2 below the tile edge at 8. Row 6, from 15 to 17.5,
    // is the one that crosses the next edge at 16 and closes the band.
    EXPECT_EQ(g_pieces[1], (Piece{4, 3, 16, 16, 0.0f, 2.0f}));
    // Nine rows of 2.5 each, so y stays the position in the whole source and isn't left relative
    // to the last band.
    EXPECT_EQ(y, 9 * 2.5f);
    EXPECT_EQ(x, 4.0f);
    EXPECT_EQ(ts.held(), 0);
}

TEST(DecimateDrivers, BandsOfTheNearestDriver)
{
    // yScale 3 on tiles 64 high from y 0: band 0 holds rows 0-21 (sources 0
    // to 63); the row sampling 66 starts band 1, 2 into its tile row.
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 64, 192));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 1, 64));
    ASSERT_TRUE(src && dst);
    TiledImage ts(src.get(), 64, 64);
    g_pieces.clear();
    float x = 0.0f, y = 0.0f;
    ASSERT_EQ(ownDecimateTiles(recordingKernel, 0, 0, ts.image(), reinterpret_cast<unsigned char *>(dst->imageData),
                               1, 1, 1, 1, dst->widthStep, 30LL * dst->widthStep, 1.0f, 3.0f, &x, &y),
              1);
    // Exactly two bands: 22 + 8 make the 30 rows asked for, and the last sample, 87, is still
    // inside the second tile row.
    ASSERT_EQ(g_pieces.size(), 2u);
    EXPECT_EQ(g_pieces[0], (Piece{1, 22, 64, 64, 0.0f, 0.0f}));
    // Row 21 samples source row 63, the tile's last; row 22 samples 66, and 66 - 64 = 2.
    EXPECT_EQ(g_pieces[1], (Piece{1, 8, 64, 64, 0.0f, 2.0f}));
    EXPECT_EQ(y, 90.0f);
}

// ---- work buffers that cannot be had ------------------------------------------------

TEST(DecimateBuffers, EachFailureReportedOnceNothingLeaks)
{
    SeamOff off;
    ImagePtr src = randomSamples(makeShape(ZOF_DEPTH_16U, 3, 40, 40), 21);
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_16U, 3, 16, 16));
    ASSERT_TRUE(src && dst);
    ImagePtr expected(zofCloneImage(dst.get()));
    ASSERT_TRUE(expected);
    // The model's result is computed once, before the seam is armed, and serves as the answer for
    // the pass in which no allocation fails.
    decim_model::modelSuper(src.get(), expected.get(), 2, 5, 2, 5);
    // Fails the first allocation, then the second and so on, until the call asks for fewer than n
    // and runs through undisturbed. New buffers in the kernel are thus covered without changing
    // the test.
    for (int n = 1;; ++n) {
        ReportLog log;
        // Cleared on each pass, because a failed pass has to leave zeros.
        memset(dst->imageData, 0, static_cast<size_t>(dst->imageSize));
        ownSeamFailNth(n);
        zofDecimate(src.get(), dst.get(), 2, 5, 2, 5, ZOF_INTER_SUPER);
        // Read before the seam is switched off, so that the count belongs to the call just made.
        const long asked = ownSeamAllocations();
        ownSeamFailNth(0);
        if (asked < n) {
            EXPECT_EQ(log.reports(), Reports{});
            EXPECT_EQ(pixelBytes(dst.get()), pixelBytes(expected.get()));
            break;
        }
        // One report however many buffers the kernel wanted, and from the 16U kernel's line. The
        // untiled call is a single piece, so its loss leaves the whole destination unwritten.
        EXPECT_EQ(log.reports(), Reports{noBuffer(1854)}) << n;
        EXPECT_EQ(pixelBytes(dst.get()), Bytes(pixelBytes(dst.get()).size(), 0));
    }
}

TEST(DecimateBuffers, AFailingPieceLeavesTheOtherTilesWritten)
{
    SeamOff off;
    for (unsigned depth : {ZOF_DEPTH_8U, ZOF_DEPTH_16U, ZOF_DEPTH_32F}) {
        ImagePtr src = randomSamples(makeShape(depth, 1, 64, 32), 22);
        ImagePtr dst = makeImage(makeShape(depth, 1, 24, 12));
        ASSERT_TRUE(src && dst);
        ImagePtr expected(zofCloneImage(dst.get()));
        ASSERT_TRUE(expected);
        decim_model::modelSuper(src.get(), expected.get(), 2, 5, 2, 5);
        // 24 x 12 in 8 x 8 tiles is three tiles across and two down, the lower ones 4 rows high in
        // use.
        TiledImage td(dst.get(), 8, 8);
        const int line = depth == ZOF_DEPTH_8U ? 1705 : depth == ZOF_DEPTH_16U ? 1854 : 2168;
        ReportLog log;
        // The test counts on the second allocation belonging to the second tile's piece. A kernel
        // that asks for more buffers per piece would move the loss to another tile and upset the
        // expected area.
        ownSeamFailNth(2);
        zofDecimate(src.get(), td.image(), 2, 5, 2, 5, ZOF_INTER_SUPER);
        ownSeamFailNth(0);
        EXPECT_EQ(log.reports(), Reports{noBuffer(line)}) << depth;
        EXPECT_EQ(td.held(), 0);
        // The second tile (columns 8-15 of rows 0-7) stays unwritten.
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 24; ++x) {
                // A missing kernel buffer costs its own piece and the call goes on, unlike a
                // missing tile, which ends it. The lost tile reads 0 because dst was created
                // cleared.
                const bool lost = x >= 8 && x < 16 && y < 8;
                EXPECT_EQ(getSample(dst.get(), x, y), lost ? 0u : getSample(expected.get(), x, y))
                    << depth << ": " << x << ", " << y;
            }
    }
}

TEST(DecimateBuffers, CopiesOfSourceTilesThatCannotBeHad)
{
    // Every allocation of a call over a tiled source whose regions cross
    // tiles: a region copy (-3 369, the call ends) or a kernel's buffer (-4,
    // the call goes on).
    SeamOff off;
    ImagePtr src = randomSamples(makeShape(ZOF_DEPTH_8U, 3, 50, 40), 23);
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 3, 20, 16));
    ASSERT_TRUE(src && dst);
    for (int n = 1;; ++n) {
        // With 8 x 8 tiles and cells 2.5 wide, source regions run over tile edges and need copies.
        // The view is new on each pass so that its counts are too.
        TiledImage ts(src.get(), 8, 8);
        ReportLog log;
        ownSeamFailNth(n);
        zofDecimate(ts.image(), dst.get(), 2, 5, 2, 5, ZOF_INTER_SUPER);
        const long asked = ownSeamAllocations();
        ownSeamFailNth(0);
        // Checked before the loop can end, so tiles must be given back both when an allocation
        // fails and when none does.
        EXPECT_EQ(ts.held(), 0);
        EXPECT_EQ(ts.faults(), std::vector<std::string>{});
        if (asked < n) {
            EXPECT_EQ(log.reports(), Reports{});
            break;
        }
        // An ASSERT, because the next line reads the first report and an empty list has none.
        ASSERT_EQ(log.reports().size(), 1u) << n;
        // Which of the two appears depends on what the n-th allocation was for, so the test
        // accepts either but not both together.
        EXPECT_TRUE(log.reports()[0] == kSrcTileLost || log.reports()[0] == noBuffer(1705)) << log.reports()[0];
    }
}

} // namespace
