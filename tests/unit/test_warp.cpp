// zofShear, zofRotate and zofGetRotateShift through the affine warp: the
// checks and reports, the results against the reference model
// (support/common/warp_model.h) and the properties that hold exactly.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "core/ownseam.h"
#include "geometry/zofwarp.h"
#include "geometry/zofwarp_sincos.h"
#include "support/common/guard.h"
#include "support/common/images.h"
#include "support/common/pixels.h"
#include "support/common/report_log.h"
#include "support/common/warp_model.h"
#include "zoferr.h"

namespace {

// A report is compared as a whole, including its line, so a check that fires from another place
// fails the test even with the same status and text.
Report warpReport(int status, const char *message, int line, const char *func = "zofWarpAffine")
{
    return {status, func, message, "zofwarp", line};
}

// Also expected for NaN or infinite shifts and for corners that overflow, not just for a small
// determinant.
const char kSingular[] = "Determinant of transform matrix == 0.0";

// Random samples; 32F ones finite and of moderate size.
void fillSamples(ZofImage *image, unsigned seed)
{
    // For 32F these random bits may form NaNs, infinities or huge values, so the loop below
    // replaces them with numbers from -300 to 300.
    fillRandom(image, seed);
    if (image->depth != ZOF_DEPTH_32F)
        return;
    std::mt19937 rng(seed);
    // Planar images loop over planes with one sample per pixel, the others over one plane with
    // nChannels samples. One of p and c is therefore always 0, and p + c is the channel in both
    // layouts.
    const int planes = image->dataOrder == ZOF_ORDER_PLANAR ? image->nChannels : 1;
    const int perPixel = image->dataOrder == ZOF_ORDER_PLANAR ? 1 : image->nChannels;
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                for (int c = 0; c < perPixel; ++c) {
                    const float f = std::uniform_real_distribution<float>(-300.0f, 300.0f)(rng);
                    // setSample takes a sample as raw bits, so the float is passed by its
                    // representation rather than converted to an integer.
                    uint32_t bits;
                    memcpy(&bits, &f, 4);
                    setSample(image, x, y, p + c, bits);
                }
}

// A copy of an image's pixels in a second image of the same shape.
ImagePtr copyOf(const ZofImage *image)
{
    // The same depth, size, order and alignment should lead to the same row step, which the block
    // copy of imageSize bytes needs. The ROI is set anew, so the two headers do not share one
    // record.
    ImageShape s = makeShape(image->depth, image->nChannels, image->width, image->height, image->dataOrder,
                             image->alphaChannel);
    s.align = image->align;
    ImagePtr copy = makeImage(s);
    if (copy && copy->widthStep == image->widthStep)
        memcpy(copy->imageData, image->imageData, static_cast<size_t>(image->imageSize));
    if (copy && image->roi)
        setRoi(copy.get(), image->roi->coi, image->roi->offsetX, image->roi->offsetY, image->roi->width,
               image->roi->height);
    return copy;
}

// ---- reports ----------------------------------------------------------------

struct Pair {
    ImagePtr src, dst;
};

// Different seeds make the destination differ from the source, so a warp that writes shows up when
// pixels are compared.
Pair pair8u(int channels = 1)
{
    Pair p{makeImage(makeShape(ZOF_DEPTH_8U, channels, 8, 8)), makeImage(makeShape(ZOF_DEPTH_8U, channels, 8, 8))};
    fillRandom(p.src.get(), 3);
    fillRandom(p.dst.get(), 4);
    return p;
}

TEST(WarpAffineReports, MismatchesAreReportedTogetherThenTheShearAddsItsOwn)
{
    ReportLog log;
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_16U, 3, 8, 8));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 3, 8, 8, ZOF_ORDER_PLANAR));
    dst->origin = ZOF_ORIGIN_BOTTOM_LEFT;
    const std::vector<unsigned char> before = pixelBytes(dst.get());
    zofShear(src.get(), dst.get(), 0.2, 0, 0, 0, ZOF_INTER_LINEAR);
    // zofWarpAffine collects the three mismatches before it gives up, all at one line, and
    // zofShear then adds a single -1 backtrace. Data order counts here because both images have
    // three channels.
    const std::vector<Report> want = {
        warpReport(-5, "srcImage->depth != dstImage->depth", 889),
        warpReport(-5, "srcImage->origin != dstImage->origin", 889),
        warpReport(-5, "srcImage->dataOrder != dstImage->dataOrder", 889),
        warpReport(-1, "", 1201, "zofShear"),
    };
    EXPECT_EQ(log.reports(), want);
    EXPECT_EQ(pixelBytes(dst.get()), before);
}

TEST(WarpAffineReports, OneChannelAndOneBitImagesMayDifferInDataOrder)
{
    ReportLog log;
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 8, 8, ZOF_ORDER_PLANAR));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 8, 8));
    zofShear(src.get(), dst.get(), 0.1, 0, 0, 0, ZOF_INTER_NN);
    ImagePtr src1 = makeImage(makeShape(ZOF_DEPTH_1U, 1, 8, 8, ZOF_ORDER_PLANAR));
    ImagePtr dst1 = makeImage(makeShape(ZOF_DEPTH_1U, 1, 8, 8));
    zofShear(src1.get(), dst1.get(), 0.1, 0, 0, 0, ZOF_INTER_NN);
    EXPECT_TRUE(log.reports().empty());
}

TEST(WarpAffineReports, EachRefusalAsAWholeTuple)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // m holds the matrix by rows: x' = m[0]x + m[1]y + m[2] and y' = m[3]x + m[4]y + m[5]. An
    // empty want means that the call must be accepted.
    struct Case {
        const char *what;
        double m[6];
        int interpolate;
        std::vector<Report> want;
    };
    // The determinant bound is inclusive: 1e-07 is refused and 1.0000001e-07 passes. The matrix is
    // judged before the interpolation code, so a zero matrix with code 3 gives only the
    // determinant report. Bit 0x10 is tolerated in the code, but the 3 in 0x13 is not. The
    // compensated shear has determinant 1, and its terms cancel on the last row, 7 * 1e20 - 7e20 =
    // 0, yet it is refused.
    const std::vector<Case> cases = {
        {"determinant exactly 1e-07", {1e-07, 0, 0, 0, 1, 0}, 1, {warpReport(-5, kSingular, 899)}},
        {"determinant 1.0000001e-07 accepted", {1.0000001e-07, 0, 0, 0, 1, 0}, 1, {}},
        {"NaN in the 2 x 2 part", {1, nan, 0, 0, 1, 0}, 1, {warpReport(-5, kSingular, 899)}},
        {"code 3", {1, 0, 0, 0, 1, 0}, 3,
         {warpReport(-5, "interpolate != ZOF_INTER_NN && interpolate != ZOF_INTER_LINEAR && interpolate != "
                         "ZOF_INTER_CUBIC", 983)}},
        {"code 0x13", {1, 0, 0, 0, 1, 0}, 0x13,
         {warpReport(-5, "interpolate != ZOF_INTER_NN && interpolate != ZOF_INTER_LINEAR && interpolate != "
                         "ZOF_INTER_CUBIC", 983)}},
        {"0x10 accepted", {1, 0, 0, 0, 1, 0}, 0x10, {}},
        {"singular with code 3", {0, 0, 0, 0, 0, 0}, 3, {warpReport(-5, kSingular, 899)}},
        {"NaN shift", {1, 0, nan, 0, 1, 0}, 1, {warpReport(-5, kSingular, 899)}},
        {"infinite shift", {1, 0, 0, 0, 1, -inf}, 1, {warpReport(-5, kSingular, 899)}},
        {"overflowing corners", {1e308, 0, 0, 0, 1e308, 0}, 1, {warpReport(-5, kSingular, 899)}},
        {"compensated shear", {1, 1e20, -7e20, 0, 1, 0}, 1, {warpReport(-5, kSingular, 899)}},
    };
    for (const Case &k : cases) {
        // A log and an image pair for each case, so want describes this call alone and a refusal
        // is checked against pixels no earlier case has touched.
        ReportLog log;
        Pair p = pair8u();
        const std::vector<unsigned char> before = pixelBytes(p.dst.get());
        zofWarpAffine(p.src.get(), p.dst.get(), k.m, k.interpolate);
        EXPECT_EQ(log.reports(), k.want) << k.what;
        // Accepted calls may write to the destination, so it is compared only after a refusal.
        if (!k.want.empty()) {
            EXPECT_EQ(pixelBytes(p.dst.get()), before) << k.what;
        }
    }
}

TEST(WarpAffineReports, SignedDepthsAndInPlaceAreRefusedBeforeTheMatrix)
{
    ReportLog log;
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_16S, 1, 8, 8));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_16S, 1, 8, 8));
    zofShear(src.get(), dst.get(), 0, 0, 0, 0, 1);
    // Without this the second call would stop at the status left by the first and give no reports
    // on depth or in-place use.
    zofSetErrStatus(0);
    zofShear(dst.get(), dst.get(), 1e9, 1e9, 0, 0, 1);
    // The second call is both signed and in place, and both faults are reported before its single
    // backtrace. Its extreme shears add no report of their own.
    const std::vector<Report> want = {
        warpReport(-5, "srcImage->depth & ZOF_DEPTH_SIGN", 890), warpReport(-1, "", 1201, "zofShear"),
        warpReport(-5, "srcImage->depth & ZOF_DEPTH_SIGN", 890),
        warpReport(-5, "This function is not in-place function", 892), warpReport(-1, "", 1201, "zofShear"),
    };
    EXPECT_EQ(log.reports(), want);
}

TEST(WarpAffineReports, NullHeadersAndBadRois)
{
    ReportLog log;
    // At 30 degrees the null headers are found by zofWarpAffine and zofRotate adds a backtrace. At
    // 90 and -270 zofRotate checks them itself, so one report is all there is.
    Pair p = pair8u();
    zofRotate(nullptr, p.dst.get(), 30, 0, 0, 1);
    zofSetErrStatus(0);
    zofRotate(p.src.get(), nullptr, 30, 0, 0, 1);
    zofSetErrStatus(0);
    // A null header on the right-angle path gets that path's reports.
    zofRotate(nullptr, p.dst.get(), 90, 1, 2, 1);
    zofSetErrStatus(0);
    zofRotate(p.src.get(), nullptr, -270, 1, 2, 1);
    zofSetErrStatus(0);
    // A source ROI wholly outside its image: the corner mapping refuses it.
    setRoi(p.src.get(), 0, 9, 0, 4, 4);
    zofShear(p.src.get(), p.dst.get(), 0.25, 0, 0, 0, 1);
    const std::vector<Report> want = {
        warpReport(-9, "Incorrect Image", 887),
        warpReport(-1, "", 1416, "zofRotate"),
        warpReport(-9, "Incorrect Image", 888),
        warpReport(-1, "", 1416, "zofRotate"),
        warpReport(-9, "Incorrect Image", 1244, "zofRotate"),
        warpReport(-9, "Incorrect Image", 1245, "zofRotate"),
        warpReport(-5, "Bad rect ROI", 1444, "zofGetAffineQuad"),
        warpReport(-1, "", 982),
        warpReport(-1, "", 1201, "zofShear"),
    };
    EXPECT_EQ(log.reports(), want);
}

TEST(WarpAffineReports, DegenerateSourceRoisAndChannelCounts)
{
    ReportLog log;
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 3, 120, 120));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 3, 120, 120));
    // One column by 100 rows counts as a line, which is refused. The 2 x 2 ROI further down is
    // accepted even for cubic and leaves no entry in the expected list.
    setRoi(src.get(), 0, 5, 5, 1, 100);
    zofShear(src.get(), dst.get(), 0.1, 0, 0, 0, ZOF_INTER_CUBIC);
    zofSetErrStatus(0);
    setRoi(src.get(), 0, 5, 5, 2, 2);
    zofShear(src.get(), dst.get(), 0.1, 0, 0, 0, ZOF_INTER_CUBIC);
    // Channel 2 alone is one processed channel, while the destination has no channel selected and
    // processes three.
    setRoi(src.get(), 2, 5, 5, 20, 20);
    zofShear(src.get(), dst.get(), 0.1, 0, 0, 0, ZOF_INTER_CUBIC);
    const std::vector<Report> want = {
        warpReport(-5, "srcImage Rectangle ROI is degenerate to length or point", 593),
        warpReport(-1, "", 1201, "zofShear"),
        warpReport(-5, "Number of processed channels of srcImage != Number of processed channels of dstImage", 758),
        warpReport(-1, "", 1201, "zofShear"),
    };
    EXPECT_EQ(log.reports(), want);
}

TEST(WarpAffineReports, APendingStatusStopsTheWarpWithoutAReportOfItsOwn)
{
    ReportLog log;
    Pair p = pair8u();
    const std::vector<unsigned char> before = pixelBytes(p.dst.get());
    zofSetErrStatus(-4);
    zofRotate(p.src.get(), p.dst.get(), 30, 1, 1, 1);
    // The warp itself stays silent about a status it did not cause; only the calling zofRotate
    // leaves its backtrace.
    EXPECT_EQ(log.reports(), (std::vector<Report>{warpReport(-1, "", 1416, "zofRotate")}));
    EXPECT_EQ(pixelBytes(p.dst.get()), before);
}

TEST(WarpAffineReports, SpanArraysThatCannotBeHadEndTheCallWithABacktrace)
{
    ReportLog log;
    Pair p = pair8u();
    const std::vector<unsigned char> before = pixelBytes(p.dst.get());
    std::vector<Report> want;
    // Fails the first allocation, then the second, and so on. Once the call asks for fewer than n
    // allocations the failure never struck, so that last run completed normally and the checks
    // after the loop apply to it.
    for (long n = 1;; ++n) {
        log.clear();
        ownSeamFailNth(n);
        zofShear(p.src.get(), p.dst.get(), 0.3, 0, 0.5, 0, ZOF_INTER_LINEAR);
        const long asked = ownSeamAllocations();
        ownSeamFailNth(0);
        if (asked < n)
            break;
        // The sole report comes from zofWarpAffine, with no zofShear backtrace after it. The
        // unchanged pixels show that the arrays are obtained before any output is written.
        EXPECT_EQ(log.reports(), (std::vector<Report>{warpReport(-1, "", 763)})) << n;
        EXPECT_EQ(pixelBytes(p.dst.get()), before) << n;
    }
    EXPECT_TRUE(log.reports().empty());
    EXPECT_NE(pixelBytes(p.dst.get()), before);
}

// ---- results against the model ---------------------------------------------

struct Layout {
    // Order 1 is planar. An alpha of 0 means no alpha channel, and a channel of interest of 0
    // means that none is singled out.
    const char *name;
    int srcChannels, srcOrder, srcAlpha, srcCoi;
    int dstChannels, dstOrder, dstAlpha, dstCoi;
};

// Source and destination must process equally many channels, which is why three channels can go to
// one only with a channel of interest set.
const Layout kLayouts[] = {
    {"one channel", 1, 0, 0, 0, 1, 0, 0, 0},
    {"three in pixel order", 3, 0, 0, 0, 3, 0, 0, 0},
    {"three planes", 3, 1, 0, 0, 3, 1, 0, 0},
    {"four with alpha", 4, 0, 4, 0, 4, 0, 4, 0},
    {"coi 2 into one channel", 3, 0, 0, 2, 1, 0, 0, 0},
    {"a plane into a pixel-order channel", 1, 1, 0, 0, 1, 0, 0, 0},
};

struct Transform {
    bool rotate;
    double a, b, xShift, yShift; // shears, or angle and centre
};

// Runs one case through the library and the model; false on a mismatch.
void expectLikeModel(unsigned depth, const Layout &l, int interpolate, const Transform &t, unsigned seed)
{
    std::mt19937 rng(seed);
    // Widths run from 9 to 15 and heights from 8 to 14, large enough for cubic to stay cubic.
    const int sw = 9 + static_cast<int>(rng() % 7), sh = 8 + static_cast<int>(rng() % 7);
    ImagePtr src = makeImage(makeShape(depth, l.srcChannels, sw, sh, l.srcOrder, l.srcAlpha));
    ImagePtr dst = makeImage(makeShape(depth, l.dstChannels, 19, 17, l.dstOrder, l.dstAlpha));
    ASSERT_TRUE(src && dst);
    fillSamples(src.get(), seed);
    fillSamples(dst.get(), seed + 1);
    // The ROI is sw - 2 wide at offset 0 to 2, so it fits across, but it is sh + 4 high and runs
    // past the bottom, which makes every case depend on clipping to the image.
    setRoi(src.get(), l.srcCoi, static_cast<int>(rng() % 3), static_cast<int>(rng() % 3), sw - 2, sh - 1 + 5);
    // Leaves a border outside the 16 x 14 ROI of the 19 x 17 destination, where a stray write
    // would differ from the model's copy.
    setRoi(dst.get(), l.dstCoi, 1, 2, 16, 14);
    // Taken after the fill and the ROI, so pixels that neither side writes compare equal.
    ImagePtr want = copyOf(dst.get());
    const std::vector<unsigned char> before = pixelBytes(dst.get());
    double m[6];
    ReportLog log;
    if (t.rotate) {
        // Here a and b are the centre, and the angle a * 7 + 11 runs from 25 to 74 degrees for
        // centres from 2 to 9, clear of the right-angle path. The shift that keeps the centre is
        // added to the small random one already in xs and ys.
        double xs = t.xShift, ys = t.yShift;
        zofGetRotateShift(t.a, t.b, t.a * 7 + 11, &xs, &ys);
        warpModelRotation(t.a * 7 + 11, xs, ys, m);
        zofRotate(src.get(), dst.get(), t.a * 7 + 11, xs, ys, interpolate);
    } else {
        const double mm[6] = {1, t.a, t.xShift, t.b, 1, t.yShift};
        memcpy(m, mm, sizeof m);
        zofShear(src.get(), dst.get(), t.a, t.b, t.xShift, t.yShift, interpolate);
    }
    warpModelAffine(src.get(), want.get(), m, interpolate);
    EXPECT_TRUE(log.reports().empty());
    // Agreement with the model would mean little if neither had written anything.
    EXPECT_NE(pixelBytes(dst.get()), before);
    ASSERT_EQ(pixelBytes(dst.get()), pixelBytes(want.get()))
        << "depth " << depth << ", " << l.name << ", interpolate " << interpolate << ", seed " << seed;
}

TEST(WarpAffineModel, EveryDepthLayoutAndMethodMatchesTheModel)
{
    // With shears up to 0.45 the determinant 1 - ab stays at or above 1 - 0.2025 = 0.7975, far
    // from the singular bound.
    std::mt19937 rng(18);
    std::uniform_real_distribution<double> shear(-0.45, 0.45), shift(-3.0, 3.0), centre(2.0, 9.0);
    for (unsigned depth : {ZOF_DEPTH_1U, ZOF_DEPTH_8U, ZOF_DEPTH_16U, ZOF_DEPTH_32F})
        for (const Layout &l : kLayouts) {
            // Leaves 1U with the first layout only. The other three depths run all six, so there
            // are 19 combinations, each with 3 methods and 4 trials: 228 cases.
            if (depth == ZOF_DEPTH_1U && (l.srcChannels != 1 || l.srcOrder != 0))
                continue;
            for (int interpolate : {0, 1, 2})
                for (int trial = 0; trial < 4; ++trial) {
                    // A braced list is evaluated from left to right, so the random draws are taken
                    // in a fixed order and a failing seed can be found again.
                    const Transform t = trial % 2 ? Transform{false, shear(rng), shear(rng), shift(rng), shift(rng)}
                                                  : Transform{true, centre(rng), centre(rng), shift(rng), shift(rng)};
                    expectLikeModel(depth, l, interpolate, t, rng());
                    // An ASSERT in the helper returns only from the helper, so the loops have to
                    // be left here.
                    if (HasFatalFailure())
                        return;
                }
        }
}

// ---- properties ------------------------------------------------------------

TEST(WarpAffineProperties, WholeTranslationsCopyExactly)
{
    for (unsigned depth : {ZOF_DEPTH_8U, ZOF_DEPTH_16U, ZOF_DEPTH_32F})
        for (int interpolate : {0, 1, 2}) {
            if (depth == ZOF_DEPTH_32F && interpolate != 0)
                continue;
            ImagePtr src = makeImage(makeShape(depth, 3, 11, 9));
            ImagePtr dst = makeImage(makeShape(depth, 3, 16, 16));
            fillSamples(src.get(), 7);
            // The largest shifts put the 11 x 9 source at columns 2 to 12 and rows 3 to 11, inside
            // the 16 x 16 destination, so every source pixel has a place to be compared.
            for (int dx : {0, 2})
                for (int dy : {0, 3}) {
                    ReportLog log;
                    zofShear(src.get(), dst.get(), 0, 0, dx, dy, interpolate);
                    for (int y = 0; y < 9; ++y)
                        for (int x = 0; x < 11; ++x)
                            for (int c = 0; c < 3; ++c)
                                ASSERT_EQ(getSample(dst.get(), x + dx, y + dy, c), getSample(src.get(), x, y, c))
                                    << depth << " " << interpolate << " " << x << "," << y;
                }
        }
}

// Shifted by exactly half a pixel, each written pixel is the rounded mean of
// two horizontal neighbours.
TEST(WarpAffineProperties, AHalfPixelShiftAveragesNeighbours)
{
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 17, 17));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 20, 20));
    fillRandom(src.get(), 9);
    // A known filler shows which pixels were left alone.
    memset(dst->imageData, 0xAB, static_cast<size_t>(dst->imageSize));
    zofShear(src.get(), dst.get(), 0, 0, 0.5, 0, ZOF_INTER_LINEAR);
    // Destination column x reads the source at x - 0.5, midway between columns x - 1 and x. Column
    // 0 would read at -0.5 and column 17 at 16.5, both outside columns 0 to 16, so they keep the
    // filler. Halves round up: neighbours 3 and 4 give trunc(3.5 + 0.5) = 4.
    for (int y = 0; y < 17; ++y) {
        EXPECT_EQ(getSample(dst.get(), 0, y), 0xABu);
        for (int x = 1; x <= 16; ++x) {
            const double a = getSample(src.get(), x - 1, y), b = getSample(src.get(), x, y);
            EXPECT_EQ(getSample(dst.get(), x, y), static_cast<uint32_t>(trunc((a + b) / 2 + 0.5))) << x << "," << y;
        }
        EXPECT_EQ(getSample(dst.get(), 17, y), 0xABu);
    }
}

// The cubic and linear windows are settled by the source image's size.
TEST(WarpAffineProperties, InterpolationIsLoweredByTheImageSize)
{
    struct Case {
        int w, h, asked, model;
    };
    // Cubic drops to linear when either side of the image is under four pixels, as in 5 x 3 and 3
    // x 9, while 9 x 9 keeps it. The model value of the 1 x 9 row is not used, since that call is
    // refused.
    const Case cases[] = {{5, 3, 2, 1}, {3, 9, 2, 1}, {1, 9, 2, 0}, {9, 9, 2, 2}, {2, 2, 1, 1}};
    for (const Case &k : cases) {
        ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, k.w, k.h));
        ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 12, 12));
        fillRandom(src.get(), 11);
        if (k.w == 1)
            setRoi(src.get(), 0, 0, 0, 2, 9); // the ROI reaches past the image
        ImagePtr want = copyOf(dst.get());
        ReportLog log;
        zofShear(src.get(), dst.get(), 0.3, 0.1, 0.25, 0.5, k.asked);
        // Clipping the two-column ROI to the image leaves a single column, which is refused as
        // degenerate.
        if (k.w == 1) {
            EXPECT_EQ(log.reports().front(), warpReport(-5, "srcImage Rectangle ROI is degenerate to length or point", 593));
            continue;
        }
        const double m[6] = {1, 0.3, 0.25, 0.1, 1, 0.5};
        warpModelAffine(src.get(), want.get(), m, k.model & 3);
        EXPECT_TRUE(log.reports().empty());
        EXPECT_EQ(pixelBytes(dst.get()), pixelBytes(want.get())) << k.w << " x " << k.h;
    }
}

// A cubic source ROI three pixels wide inside a large image keeps cubic: its
// window reads beyond the ROI.
TEST(WarpAffineProperties, ANarrowRoiKeepsCubic)
{
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 100, 100));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 30, 30));
    fillRandom(src.get(), 12);
    setRoi(src.get(), 0, 40, 40, 3, 12);
    ImagePtr want = copyOf(dst.get());
    // The shifts bring the ROI into the small destination: its corner (40, 40) goes to x = 40 + 8
    // - 35.3 = 12.7 and y = 1.4, and (42, 51) goes to (16.9, 12.4).
    zofShear(src.get(), dst.get(), 0.2, 0, -35.3, -38.6, ZOF_INTER_CUBIC);
    const double m[6] = {1, 0.2, -35.3, 0, 1, -38.6};
    warpModelAffine(src.get(), want.get(), m, ZOF_INTER_CUBIC);
    EXPECT_EQ(pixelBytes(dst.get()), pixelBytes(want.get()));
}

// Row steps that are not a multiple of the sample size address the right
// rows.
TEST(WarpAffineProperties, OddRowStepsMatchTheModel)
{
    struct Case {
        unsigned depth;
        int extra;
    };
    for (const Case &k : {Case{ZOF_DEPTH_16U, 1}, Case{ZOF_DEPTH_32F, 2}, Case{ZOF_DEPTH_32F, 6}})
        for (int interpolate : {0, 1, 2}) {
            HostImage src = makeHostImage(makeShape(k.depth, 3, 13, 11), k.extra);
            // A different extra from the source's, so using one image's row step for the other
            // would address wrong rows.
            HostImage dst = makeHostImage(makeShape(k.depth, 3, 15, 15), k.extra + 2);
            fillSamples(src.image.get(), 21);
            ImagePtr want = makeImage(makeShape(k.depth, 3, 15, 15));
            ReportLog log;
            zofRotate(src.image.get(), dst.image.get(), 23.5, 1.25, 3.5, interpolate);
            double m[6];
            warpModelRotation(23.5, 1.25, 3.5, m);
            warpModelAffine(src.image.get(), want.get(), m, interpolate);
            EXPECT_TRUE(log.reports().empty());
            // Compared by sample and not as raw bytes, because the plain image and the one with
            // the odd step need not have equal row lengths.
            for (int y = 0; y < 15; ++y)
                for (int x = 0; x < 15; ++x)
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(getSample(dst.image.get(), x, y, c), getSample(want.get(), x, y, c))
                            << k.depth << " step +" << k.extra << " at " << x << "," << y;
        }
}

// A near-singular matrix accepted by the 2 x 2 test maps far corners back
// onto a whole large image: every read stays inside the source, whose last
// row ends at a guard page.
TEST(WarpAffineProperties, ANearSingularMatrixReadsOnlyTheSource)
{
    const int w = 600, h = 600;
    // Exactly w * h bytes, and the row step set below equals w, so no padding separates the last
    // pixel from the guard page and a read one byte too far faults.
    GuardedBuffer pixels(static_cast<size_t>(w) * h);
    ImagePtr src = makeHeader(makeShape(ZOF_DEPTH_8U, 1, w, h));
    src->imageData = reinterpret_cast<char *>(pixels.data());
    src->widthStep = w;
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels.data()[i] = static_cast<unsigned char>(i * 7);
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, w, h));
    for (int interpolate : {0, 1, 2}) {
        // Copied again for each method, because dst holds the previous method's result wherever it
        // was written.
        ImagePtr want = copyOf(dst.get());
        ReportLog log;
        // The determinant is 1 - (1 - 2e-07) * 1 = 2e-07, just above the 1e-07 bound. Inverting
        // divides by it, so rounding errors grow about five million times and could carry source
        // positions outside the image.
        zofShear(src.get(), dst.get(), 1 - 2e-07, 1, -300, -200, interpolate);
        EXPECT_EQ(log.reports(), std::vector<Report>()) << interpolate;
        const double m[6] = {1, 1 - 2e-07, -300, 1, 1, -200};
        warpModelAffine(src.get(), want.get(), m, interpolate);
        EXPECT_EQ(pixelBytes(dst.get()), pixelBytes(want.get())) << interpolate;
    }
    // The pixels belong to the guarded buffer, so the header gives them up before it is released.
    src->imageData = nullptr;
}

// ---- angles, shifts, sine and cosine ----------------------------------------

TEST(WarpRotateShift, AddsTheShiftThatKeepsTheCentre)
{
    struct Case {
        double angle;
        double dx, dy;
    };
    const double xc = 5.25, yc = -3.5;
    const double r = 37.5 * 0.017453292519943295;
    // Right angles have exact results: at 90 degrees the shift is (5.25 + 3.5, 5.25 - 3.5) =
    // (8.75, 1.75), and -270 and 450 are the same turn. For other angles the brackets follow the
    // order of operations, because the results are compared exactly and another grouping could
    // round differently.
    const Case cases[] = {
        {0, 0, 0},
        {90, xc - yc, xc + yc},
        {-270, xc - yc, xc + yc},
        {450, xc - yc, xc + yc},
        {180, 2 * xc, 2 * yc},
        {270, xc + yc, yc - xc},
        {37.5, (xc - xc * ownCos(r)) - yc * ownSin(r), (yc + xc * ownSin(r)) - yc * ownCos(r)},
        // -1e-20 normalises to 360 and 1e12 (no int overflow) to 280.
        {-1e-20, (xc - xc * ownCos(0x1.921fb54442d18p+2)) - yc * ownSin(0x1.921fb54442d18p+2),
         (yc + xc * ownSin(0x1.921fb54442d18p+2)) - yc * ownCos(0x1.921fb54442d18p+2)},
        {1e12, (xc - xc * ownCos(280 * 0.017453292519943295)) - yc * ownSin(280 * 0.017453292519943295),
         (yc + xc * ownSin(280 * 0.017453292519943295)) - yc * ownCos(280 * 0.017453292519943295)},
    };
    for (const Case &k : cases) {
        // Nonzero starting values show that the function adds to its outputs instead of
        // overwriting them; the second call below adds the same shift again.
        double xs = 1.5, ys = -0.75;
        zofGetRotateShift(xc, yc, k.angle, &xs, &ys);
        EXPECT_EQ(xs, 1.5 + k.dx) << k.angle;
        EXPECT_EQ(ys, -0.75 + k.dy) << k.angle;
        zofGetRotateShift(xc, yc, k.angle, &xs, &ys);
        EXPECT_EQ(xs, (1.5 + k.dx) + k.dx) << k.angle;
        EXPECT_EQ(ys, (-0.75 + k.dy) + k.dy) << k.angle;
        // With the shift, the centre is a fixed point of the rotation.
        double m[6], x0 = 0, y0 = 0;
        zofGetRotateShift(xc, yc, k.angle, &x0, &y0);
        warpModelRotation(k.angle, x0, y0, m);
        // The fixed point is allowed a small tolerance, since the rotated coordinates are rounded,
        // unlike the exact comparisons above.
        EXPECT_NEAR((m[0] * xc + m[1] * yc) + m[2], xc, 1e-12) << k.angle;
        EXPECT_NEAR((m[3] * xc + m[4] * yc) + m[5], yc, 1e-12) << k.angle;
    }
}

TEST(WarpRotateShift, ANullOutputIsSkippedAndAngleZeroKeepsNegativeZero)
{
    // Adding even +0.0 to -0.0 gives +0.0, so a sign that survives proves that angles 0 and 360
    // leave the output untouched.
    double v = -0.0;
    zofGetRotateShift(3, 4, 0, &v, nullptr);
    EXPECT_TRUE(signbit(v));
    zofGetRotateShift(3, 4, 360, nullptr, &v);
    EXPECT_TRUE(signbit(v));
    zofGetRotateShift(3, 4, 90, nullptr, &v);
    // The remaining -0.0 plus xc + yc = 3 + 4 gives 7.
    EXPECT_EQ(v, 7.0);
    zofGetRotateShift(3, 4, 90, nullptr, nullptr);
}

// The bits the library's sine and cosine give, each within 1 ulp of the
// correctly rounded value beside it.
TEST(WarpSinCos, KnownBitsWithinAnUlpOfTheTrueValues)
{
    struct Case {
        double r;
        double sinBits, sinTrue, cosBits, cosTrue;
    };
    const Case cases[] = {
#include "warp_sincos_table.inc"
    };
    for (const Case &k : cases) {
        // Exact equality pins the library's own result, even where it is not the correctly rounded
        // one.
        EXPECT_EQ(ownSin(k.r), k.sinBits) << std::hexfloat << k.r;
        EXPECT_EQ(ownCos(k.r), k.cosBits) << std::hexfloat << k.r;
        // The gap from the true value to the next double away from zero is one ulp at that value.
        // Only the upper side is tested: the signed difference must not exceed it.
        EXPECT_LE(fabs(k.sinBits - k.sinTrue), nextafter(fabs(k.sinTrue), INFINITY) - fabs(k.sinTrue));
        EXPECT_LE(fabs(k.cosBits - k.cosTrue), nextafter(fabs(k.cosTrue), INFINITY) - fabs(k.cosTrue));
    }
}

TEST(WarpSinCos, ExactAtZeroBoundedEverywhereNaNForNaN)
{
    EXPECT_EQ(ownSin(0.0), 0.0);
    // -0.0 compares equal to 0.0, so only the sign bit shows that an odd function's negative zero
    // is kept.
    EXPECT_TRUE(signbit(ownSin(-0.0)));
    EXPECT_EQ(ownCos(0.0), 1.0);
    // The arguments run from the smallest subnormal to the largest finite magnitude, many of them
    // far too large for an integer count of turns. A NaN result would fail as well, since its
    // comparisons are false.
    for (double r : {1e6, -3e9, 1e15, 0x1p62, 1e300, -1.7976931348623157e308, 4.9e-324}) {
        const double s = ownSin(r), c = ownCos(r);
        EXPECT_TRUE(s >= -1 && s <= 1) << r;
        EXPECT_TRUE(c >= -1 && c <= 1) << r;
    }
    EXPECT_TRUE(isnan(ownSin(NAN)));
    EXPECT_TRUE(isnan(ownCos(NAN)));
    EXPECT_TRUE(isnan(ownSin(INFINITY)));
}

} // namespace
