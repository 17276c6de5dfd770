// zofRotate by exact right angles with whole shifts: the copy against a
// model of the mapping, its checks and reports, the kernels' fast paths
// against the plain loops, and the same result as the warp.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <limits>
#include <random>
#include <vector>

#include "TovakZofHU.h"
#include "geometry/zofwarp.h"
#include "geometry/zofwarp_rotate.h"
#include "support/common/images.h"
#include "support/common/pixels.h"
#include "support/common/report_log.h"
#include "support/common/tiles.h"
#include "support/common/warp_model.h"

namespace {

// Builds the expected form of a report raised in zofRotate, so that a test gives only the status,
// the message and the line. The line is one of the values in the tuple, so the numbers in the
// tests have to agree with where the reports are raised.
Report rotateReport(int status, const char *message, int line)
{
    return {status, "zofRotate", message, "zofwarp", line};
}

// Random bytes; 32F samples include NaNs with payloads.
void fillSamples(ZofImage *image, unsigned seed)
{
    fillRandom(image, seed);
    if (image->depth != ZOF_DEPTH_32F)
        return;
    std::mt19937 rng(seed);
    // Either the plane count or the samples per pixel is nChannels and the other is 1, so p + c
    // meets each channel once: three planes give p = 0, 1, 2 with c = 0, and three interleaved
    // channels give p = 0 with c = 0, 1, 2.
    const int planes = image->dataOrder == ZOF_ORDER_PLANAR ? image->nChannels : 1;
    const int perPixel = image->dataOrder == ZOF_ORDER_PLANAR ? 1 : image->nChannels;
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                for (int c = 0; c < perPixel; ++c)
                    if (rng() % 4 == 0)
                        setSample(image, x, y, p + c, 0x7F800001u + (rng() & 0x3FFFFF));
}

// The mapping: destination (x', y') takes source (Y - y', x' - X),
// (X - x', Y - y') or (y' - Y, X - x').
void modelRotate(const ZofImage *src, ZofImage *dst, int A, long long X, long long Y)
{
    int s[4], d[4];
    if (!warpModelBounds(src, s) || !warpModelBounds(dst, d))
        return;
    int sf, n, df, dn;
    processedChannels(src, &sf, &n);
    processedChannels(dst, &df, &dn);
    for (int y = d[1]; y <= d[3]; ++y)
        for (int x = d[0]; x <= d[2]; ++x) {
            // Each destination pixel looks up its source pixel, so the formulas are the inverse of
            // the turn. With A = 90, X = 0 and Y = 3, destination (2, 3) reads source (0, 2). The
            // 64-bit type holds large shifts, and the cast to int comes only after the range
            // check.
            long long sx, sy;
            if (A == 90)
                sx = Y - y, sy = x - X;
            else if (A == 180)
                sx = X - x, sy = Y - y;
            else
                sx = y - Y, sy = X - x;
            // A destination pixel whose source lies outside the source bounds keeps its old value,
            // so the expected image must start as a copy of the destination before the call.
            if (sx < s[0] || sx > s[2] || sy < s[1] || sy > s[3])
                continue;
            for (int k = 0; k < n; ++k)
                setSample(dst, x, y, df + k, getSample(src, static_cast<int>(sx), static_cast<int>(sy), sf + k));
        }
}

// Gives a second image with the same shape, bytes and ROI as a starting point for the expected
// result. The single memcpy relies on both having the same row layout. An image with another row
// step has to be copied sample by sample, as the row-step test does.
ImagePtr copyOf(const ZofImage *image)
{
    ImageShape s = makeShape(image->depth, image->nChannels, image->width, image->height, image->dataOrder,
                             image->alphaChannel);
    ImagePtr copy = makeImage(s);
    memcpy(copy->imageData, image->imageData, static_cast<size_t>(image->imageSize));
    if (image->roi)
        setRoi(copy.get(), image->roi->coi, image->roi->offsetX, image->roi->offsetY, image->roi->width,
               image->roi->height);
    return copy;
}

TEST(WarpRightAngle, TheWorkedExampleTurnsCounterClockwise)
{
    // The three angles are the same quarter turn, since -270 and 450 differ from 90 by whole
    // turns. Source values run from 1 to 12, so a 0 in the destination marks a pixel that was not
    // written.
    for (double angle : {90.0, -270.0, 450.0}) {
        ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 4, 3));
        ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 10, 10));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                setSample(src.get(), x, y, 0, static_cast<uint32_t>(1 + x + 4 * y));
        ReportLog log;
        zofRotate(src.get(), dst.get(), angle, 0, 3, ZOF_INTER_CUBIC);
        EXPECT_TRUE(log.reports().empty());
        EXPECT_EQ(getSample(dst.get(), 0, 0), getSample(src.get(), 3, 0)) << angle;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                // The turned 4 x 3 source fills 3 columns and 4 rows at the top left. Destination
                // (x, y) takes source column 3 - y and row x: (0, 0) takes (3, 0) = 4, and (2, 3)
                // takes (0, 2) = 9.
                const uint32_t want = x <= 2 && y <= 3 ? getSample(src.get(), 3 - y, x) : 0u;
                ASSERT_EQ(getSample(dst.get(), x, y), want) << angle << " at " << x << "," << y;
            }
    }
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 10, 10));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 10, 10));
    fillRandom(src.get(), 1);
    zofRotate(src.get(), dst.get(), 180, 9, 9, ZOF_INTER_NN);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(getSample(dst.get(), x, y), getSample(src.get(), 9 - x, 9 - y));
}

struct Layout {
    const char *name;
    int srcChannels, srcOrder, srcAlpha, srcCoi;
    int dstChannels, dstOrder, dstAlpha, dstCoi;
};

// In each row the two sides process the same number of channels, which both the model and
// zofRotate need: alpha channel 4 leaves three of four to match a three-channel destination, and
// coi 2 leaves one of three to match a single channel.
const Layout kLayouts[] = {
    {"one channel", 1, 0, 0, 0, 1, 0, 0, 0},
    {"three in pixel order", 3, 0, 0, 0, 3, 0, 0, 0},
    {"three planes", 3, 1, 0, 0, 3, 1, 0, 0},
    {"four of four", 4, 0, 0, 0, 4, 0, 0, 0},
    {"four with alpha into three", 4, 0, 4, 0, 3, 0, 0, 0},
    {"coi 2 into one channel", 3, 0, 0, 2, 1, 0, 0, 0},
};

TEST(WarpRightAngle, EveryAngleDepthLayoutAndRoiMatchesTheModel)
{
    struct Rois {
        int sx, sy, sw, sh, dx, dy, dw, dh;
        long long X, Y; // for 90; the other angles adjust below
    };
    // Both partial; the destination covering part of the turned source; no
    // overlap at all.
    const Rois rois[] = {{1, 2, 9, 7, 2, 1, 12, 11, 3, 12}, {0, 0, 13, 11, 3, 4, 5, 4, 1, 9}, {2, 1, 5, 5, 0, 0, 4, 4, 40, 40}};
    std::mt19937 rng(19);
    for (int A : {90, 180, 270})
        for (unsigned depth : {ZOF_DEPTH_1U, ZOF_DEPTH_8U, ZOF_DEPTH_16U, ZOF_DEPTH_32F})
            for (const Layout &l : kLayouts) {
                if (depth == ZOF_DEPTH_1U && l.srcChannels != 1)
                    continue;
                for (const Rois &r : rois) {
                    ImagePtr src = makeImage(makeShape(depth, l.srcChannels, 13, 11, l.srcOrder, l.srcAlpha));
                    ImagePtr dst = makeImage(makeShape(depth, l.dstChannels, 15, 17, l.dstOrder, l.dstAlpha));
                    fillSamples(src.get(), rng());
                    fillSamples(dst.get(), rng());
                    // A 1-bit source starts at column 3, inside a byte, whatever sx says. With the
                    // second ROI the end is then 3 + 13 = 16 against a width of 13, so the model
                    // and zofRotate have to cut off the part past the right edge alike.
                    setRoi(src.get(), l.srcCoi, depth == ZOF_DEPTH_1U ? 3 : r.sx, r.sy, r.sw, r.sh);
                    setRoi(dst.get(), l.dstCoi, r.dx, r.dy, r.dw, r.dh);
                    // Each angle needs its own shift to bring the turned source near the
                    // destination. For the first ROI, 90 uses (3, 12), 180 uses (13, 10) and 270
                    // uses (11, 2). The shifts made from (40, 40) keep source and destination
                    // apart at all three angles.
                    const long long X = A == 270 ? r.X + 8 : A == 180 ? r.X + 10 : r.X;
                    const long long Y = A == 270 ? r.Y - 10 : A == 180 ? r.Y - 2 : r.Y;
                    ImagePtr want = copyOf(dst.get());
                    modelRotate(src.get(), want.get(), A, X, Y);
                    ReportLog log;
                    zofRotate(src.get(), dst.get(), A, static_cast<double>(X), static_cast<double>(Y), ZOF_INTER_LINEAR);
                    EXPECT_TRUE(log.reports().empty());
                    ASSERT_EQ(pixelBytes(dst.get()), pixelBytes(want.get()))
                        << A << " degrees, depth " << depth << ", " << l.name << ", rois " << (&r - rois);
                }
            }
}

TEST(WarpRightAngle, OddRowStepsMatchTheModel)
{
    for (int A : {90, 180, 270})
        for (auto k : {std::make_pair(ZOF_DEPTH_16U, 1), std::make_pair(ZOF_DEPTH_32F, 2)}) {
            // The second argument, 1 for 16U and 2 for 32F, is not a multiple of the 2- or 4-byte
            // sample, and the destination's 5 and 6 are not either, so the kernels meet row steps
            // that do not divide into whole samples.
            HostImage src = makeHostImage(makeShape(k.first, 3, 9, 7), k.second);
            HostImage dst = makeHostImage(makeShape(k.first, 3, 11, 12), k.second + 4);
            fillSamples(src.image.get(), 5);
            ImagePtr want = makeImage(makeShape(k.first, 3, 11, 12));
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 11; ++x)
                    for (int c = 0; c < 3; ++c)
                        setSample(want.get(), x, y, c, getSample(dst.image.get(), x, y, c));
            modelRotate(src.image.get(), want.get(), A, 8, 8);
            zofRotate(src.image.get(), dst.image.get(), A, 8, 8, 0);
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 11; ++x)
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(getSample(dst.image.get(), x, y, c), getSample(want.get(), x, y, c))
                            << A << " " << k.first << " at " << x << "," << y;
        }
}

TEST(WarpRightAngle, ShiftsFarOutsideWriteNothing)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Each of these shifts is outside the range of a 32-bit int and two are infinite, so a direct
    // conversion to int would be undefined. That nothing overlaps has to be found from the double
    // itself, and it is not an error.
    for (double shift : {1e12, -3e9, inf, -inf})
        for (int A : {90, 180, 270}) {
            ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 8, 8));
            ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 8, 8));
            fillRandom(src.get(), 2);
            fillRandom(dst.get(), 3);
            const std::vector<unsigned char> before = pixelBytes(dst.get());
            ReportLog log;
            zofRotate(src.get(), dst.get(), A, shift, 4, 1);
            zofRotate(src.get(), dst.get(), A, 4, shift, 1);
            EXPECT_TRUE(log.reports().empty()) << shift;
            EXPECT_EQ(pixelBytes(dst.get()), before) << shift << " " << A;
        }
}

TEST(WarpRightAngle, ReportsAsWholeTuples)
{
    ReportLog log;
    ImagePtr a = makeImage(makeShape(ZOF_DEPTH_8U, 3, 8, 8));
    ImagePtr b = makeImage(makeShape(ZOF_DEPTH_16U, 3, 8, 8, ZOF_ORDER_PLANAR));
    b->origin = ZOF_ORIGIN_BOTTOM_LEFT;
    ImagePtr s = makeImage(makeShape(ZOF_DEPTH_8S, 1, 8, 8));
    ImagePtr one = makeImage(makeShape(ZOF_DEPTH_8U, 1, 8, 8));
    ImagePtr bad = makeImage(makeShape(ZOF_DEPTH_8U, 1, 8, 8));
    bad->nChannels = 0;
    zofRotate(bad.get(), a.get(), 90, 0, 0, 0);
    // A raised status stays pending, and zofRotate does nothing while one is. It is cleared
    // between the calls, or the next call would add no report to the list.
    zofSetErrStatus(0);
    zofRotate(a.get(), bad.get(), 90, 0, 0, 0);
    zofSetErrStatus(0);
    zofRotate(a.get(), b.get(), 180, 0, 0, 0);
    zofSetErrStatus(0);
    // The same signed image is source and destination, so one call yields both the sign report and
    // the in-place report, in that order.
    zofRotate(s.get(), s.get(), 270, 0, 0, 0);
    zofSetErrStatus(0);
    zofRotate(a.get(), one.get(), 90, 0, 0, 0);
    bad->nChannels = 1;
    const std::vector<Report> want = {
        rotateReport(-15, "Incorrect Image", 1244),
        rotateReport(-15, "Incorrect Image", 1245),
        rotateReport(-5, "srcImage->depth != dstImage->depth", 1246),
        rotateReport(-5, "srcImage->origin != dstImage->origin", 1246),
        rotateReport(-5, "srcImage->dataOrder != dstImage->dataOrder", 1246),
        rotateReport(-5, "srcImage->depth & ZOF_DEPTH_SIGN", 1247),
        rotateReport(-5, "This function is not in-place function", 1249),
        rotateReport(-5, "Number of processed channels of srcImage != Number of processed channels of dstImage", 1264),
    };
    EXPECT_EQ(log.reports(), want);
}

TEST(WarpRightAngle, APendingStatusWritesNothingAndReportsNothing)
{
    ReportLog log;
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 8, 8));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 8, 8));
    fillRandom(src.get(), 4);
    zofSetErrStatus(-2);
    // With no status pending, this call would turn the whole 8 x 8 source onto the destination:
    // the shift (0, 7) puts source (7, 0) at (0, 0). A destination that is still all zero
    // therefore shows that the pending -2 stopped it.
    zofRotate(src.get(), dst.get(), 90, 0, 7, 0);
    EXPECT_TRUE(log.reports().empty());
    EXPECT_EQ(pixelBytes(dst.get()), std::vector<unsigned char>(static_cast<size_t>(dst->imageSize), 0));
}

TEST(WarpRightAngle, TheInterpolationCodeIsNotLookedAt)
{
    for (int interpolate : {7, 0x10}) {
        ReportLog log;
        ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 3, 6, 5));
        ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 3, 8, 8));
        fillRandom(src.get(), 5);
        ImagePtr want = copyOf(dst.get());
        modelRotate(src.get(), want.get(), 90, 1, 6);
        zofRotate(src.get(), dst.get(), 90, 1, 6, interpolate);
        EXPECT_TRUE(log.reports().empty());
        EXPECT_EQ(pixelBytes(dst.get()), pixelBytes(want.get())) << interpolate;
    }
}

// The copy is what the warp gives with the same fixed matrix.
TEST(WarpRightAngle, EqualsTheWarpWithTheSameMatrix)
{
    for (int A : {90, 180, 270})
        for (unsigned depth : {ZOF_DEPTH_1U, ZOF_DEPTH_8U, ZOF_DEPTH_16U, ZOF_DEPTH_32F})
            for (int interpolate : {0, 1, 2}) {
                if (interpolate && depth != ZOF_DEPTH_8U && depth != ZOF_DEPTH_16U)
                    continue;
                const int channels = depth == ZOF_DEPTH_1U ? 1 : 3;
                ImagePtr src = makeImage(makeShape(depth, channels, 9, 8));
                ImagePtr viaCopy = makeImage(makeShape(depth, channels, 14, 13));
                fillSamples(src.get(), 6);
                setRoi(src.get(), 0, 1, 2, 6, 5);
                fillSamples(viaCopy.get(), 7);
                ImagePtr viaWarp = copyOf(viaCopy.get());
                double m[6];
                warpModelRotation(A, 7, 9, m);
                ReportLog log;
                zofRotate(src.get(), viaCopy.get(), A, 7, 9, interpolate);
                zofWarpAffine(src.get(), viaWarp.get(), m, interpolate);
                EXPECT_TRUE(log.reports().empty());
                EXPECT_EQ(pixelBytes(viaCopy.get()), pixelBytes(viaWarp.get()))
                    << A << " depth " << depth << " interpolate " << interpolate;
            }
}

// A right angle leaves the copy for the warp when a shift has a fraction or
// either image is tiled: the warp then runs with the fixed matrix
// [[0, 1, x], [-1, 0, y]], [[-1, 0, x], [0, -1, y]] or [[0, -1, x], [1, 0, y]]
// (not the sine and cosine of the angle) and looks at the interpolation code.
TEST(WarpRightAngle, FractionalShiftsAndTilesTakeTheWarpWithTheFixedMatrix)
{
    // Code 7 serves as a probe: the copy accepts it silently, so this report from zofWarpAffine
    // shows that the call reached the warp.
    const Report badCode = {-5, "zofWarpAffine",
                            "interpolate != ZOF_INTER_NN && interpolate != ZOF_INTER_LINEAR && interpolate != "
                            "ZOF_INTER_CUBIC",
                            "zofwarp", 983};
    struct Case {
        double angle;
        double fixed[4]; // c0, c1, c3, c4
    };
    const Case cases[] = {{90, {0, 1, -1, 0}},   {-270, {0, 1, -1, 0}}, {450, {0, 1, -1, 0}},
                          {180, {-1, 0, 0, -1}}, {-90, {0, -1, 1, 0}},  {270, {0, -1, 1, 0}}};
    for (const Case &k : cases) {
        // Shifts with a half: nearest neighbour meets its ties, which a
        // matrix from the sine and cosine would tip the other way.
        for (int interpolate : {0, 1, 2}) {
            ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 3, 9, 8));
            ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 3, 20, 20));
            fillSamples(src.get(), 8);
            fillSamples(dst.get(), 9);
            ImagePtr want = copyOf(dst.get());
            // The shifts sit at indexes 2 and 5, between the four fixed entries. At 90 degrees
            // destination (12, 4) maps back to source (9.5 - 4, 12 - 10.5) = (5.5, 1.5), a tie for
            // nearest neighbour in both directions, so an error in the last bit of the matrix
            // could pick another pixel.
            const double m[6] = {k.fixed[0], k.fixed[1], 10.5, k.fixed[2], k.fixed[3], 9.5};
            warpModelAffine(src.get(), want.get(), m, interpolate);
            ReportLog log;
            zofRotate(src.get(), dst.get(), k.angle, 10.5, 9.5, interpolate);
            EXPECT_TRUE(log.reports().empty()) << k.angle;
            ASSERT_EQ(pixelBytes(dst.get()), pixelBytes(want.get())) << k.angle << " interpolate " << interpolate;
            // In each of these two calls only one shift has a fraction, which shows that either
            // one is enough to choose the warp. The warp's report is followed by one from
            // zofRotate itself.
            zofRotate(src.get(), dst.get(), k.angle, 10, 9.5, 7);
            zofSetErrStatus(0);
            zofRotate(src.get(), dst.get(), k.angle, 10.5, 9, 7);
            zofSetErrStatus(0);
            const Report back = {-1, "zofRotate", "", "zofwarp", 1416};
            EXPECT_EQ(log.reports(), (std::vector<Report>{badCode, back, badCode, back})) << k.angle;
        }
        // Whole shifts with a tiled source or destination: the warp (the
        // code is looked at), whose whole moves give the copy's samples.
        for (int tiled : {1, 2}) {
            ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 3, 9, 8));
            ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 3, 20, 20));
            fillSamples(src.get(), 10);
            fillSamples(dst.get(), 11);
            ImagePtr want = copyOf(dst.get());
            const long long X = 10, Y = 9;
            // The model takes just 90, 180 or 270, so the angle is brought into range first: -270
            // + 360 = 90, 450 % 360 = 90 and -90 + 360 = 270.
            modelRotate(src.get(), want.get(), static_cast<int>(k.angle < 0 ? k.angle + 360 : k.angle) % 360, X, Y);
            TiledImage ts(src.get(), 8, 8), td(dst.get(), 8, 8);
            ZofImage *s = tiled == 1 ? ts.image() : src.get();
            ZofImage *d = tiled == 2 ? td.image() : dst.get();
            ReportLog log;
            zofRotate(s, d, k.angle, 10, 9, 7);
            zofSetErrStatus(0);
            EXPECT_EQ(log.reports(), (std::vector<Report>{badCode, {-1, "zofRotate", "", "zofwarp", 1416}}))
                << k.angle << " tiled " << tiled;
            log.clear();
            zofRotate(s, d, k.angle, 10, 9, ZOF_INTER_CUBIC);
            EXPECT_TRUE(log.reports().empty());
            EXPECT_EQ(pixelBytes(dst.get()), pixelBytes(want.get())) << k.angle << " tiled " << tiled;
        }
    }
}

// The 8-bit pixel kernels' fast paths and blocked transposes give the plain
// loops' bytes.
TEST(WarpRightAngleKernels, FastPathsEqualThePlainLoops)
{
    std::mt19937 rng(77);
    struct Shape {
        int srcN, dstN, processed;
    };
    const Shape shapes[] = {{3, 3, 3}, {4, 3, 3}, {3, 4, 3}, {4, 4, 3}, {4, 4, 4}, {1, 1, 1}, {2, 2, 2}};
    for (const Shape &s : shapes)
        for (int dir : {-1, 1}) {
            // Rows run from 70 to 139 and columns from 65 to 134, so the kernels meet many sizes.
            // With 100 rows, 80 columns and three channels the source step is 100 * 3 + 3 = 303
            // bytes and the destination step 305, which leaves a few bytes between rows.
            const int rows = 70 + static_cast<int>(rng() % 70), cols = 65 + static_cast<int>(rng() % 70);
            // The source is cols x rows for the transposes; room for both.
            const int side = rows > cols ? rows : cols;
            const int srcStep = side * s.srcN + 3, dstStep = side * s.dstN + 5;
            std::vector<unsigned char> src(static_cast<size_t>(srcStep) * side);
            for (auto &b : src)
                b = static_cast<unsigned char>(rng());
            std::vector<unsigned char> fast(static_cast<size_t>(dstStep) * side), plain;
            for (auto &b : fast)
                b = static_cast<unsigned char>(rng());
            // Both buffers begin with the same random bytes, so a fast path that wrote the fourth
            // destination channel when three are processed, or the bytes after a row, would differ
            // from the plain loop.
            plain = fast;
            // 180: start at the far corner and walk back.
            const unsigned char *far = src.data() + static_cast<size_t>(srcStep) * (rows - 1) + (cols - 1) * s.srcN;
            ownRotate180_8uPixel(far, fast.data(), rows, cols, srcStep, dstStep, s.srcN, s.dstN, s.processed);
            ownRotate180_8uPixelPlain(far, plain.data(), rows, cols, srcStep, dstStep, s.srcN, s.dstN, s.processed);
            ASSERT_EQ(fast, plain) << "180 " << s.srcN << "/" << s.dstN << "/" << s.processed;
            // 90 (dir -1): start at the last source column; 270: at the last
            // source row, stepping up.
            const unsigned char *start = dir < 0 ? src.data() + (rows - 1) * s.srcN
                                                 : src.data() + static_cast<size_t>(srcStep) * (cols - 1);
            const int step = dir < 0 ? srcStep : -srcStep;
            // For these calls the source is rows pixels wide and cols high. At dir 1 the start is
            // its bottom-left pixel and step is negative, so cols - 1 steps end on the top row; at
            // dir -1 the start is the top-right pixel and the steps go down. The two buffers are
            // equal again here, since the 180-degree check has passed.
            ownRotate90_8uPixel(start, fast.data(), rows, cols, step, dstStep, s.srcN, s.dstN, s.processed, dir);
            ownRotate90_8uPixelPlain(start, plain.data(), rows, cols, step, dstStep, s.srcN, s.dstN, s.processed, dir);
            ASSERT_EQ(fast, plain) << "90 dir " << dir << " " << s.srcN << "/" << s.dstN << "/" << s.processed;
        }
}

} // namespace
