// The decimation kernels called directly: the choice of mode, kernel and
// driver, the linear and cubic arithmetic (start rule, exact axes, far-edge
// window, clamping), the 1U helpers, and the whole-scale super-sampling rows
// against the plain float passes on seeded random data.
#include <gtest/gtest.h>

#include <float.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "decim_model.h"
#include "geometry/owndecim.h"
#include "geometry/zofdecim.h"
#include "support/common/images.h"
#include "support/common/pixels.h"
#include "support/common/report_log.h"
#include "support/common/tiles.h"

namespace {

using Reports = std::vector<Report>;

// ---- mode, kernel, driver ---------------------------------------------------

TEST(DecimateChoice, KernelByDepthModeAndExactness)
{
    const struct {
        unsigned depth;
        int mode, xExact, yExact;
        ZofDecimateKernel kernel;
    } cases[] = {
        {ZOF_DEPTH_8U, ZOF_INTER_NN, 0, 0, ownDecimateNearest8u},
        {ZOF_DEPTH_16U, ZOF_INTER_SUPER, 1, 1, ownDecimateSuper16u},
        {ZOF_DEPTH_8U, ZOF_INTER_LINEAR, 0, 1, ownDecimateLinearX8u},
        {ZOF_DEPTH_8U, ZOF_INTER_LINEAR, 1, 1, ownDecimateLinearX8u},
        {ZOF_DEPTH_8U, ZOF_INTER_LINEAR, 1, 0, ownDecimateLinearY8u},
        {ZOF_DEPTH_8U, ZOF_INTER_LINEAR, 0, 0, ownDecimateLinear8u},
        {ZOF_DEPTH_16U, ZOF_INTER_CUBIC, 0, 1, ownDecimateCubicX16u},
        {ZOF_DEPTH_16U, ZOF_INTER_CUBIC, 1, 0, ownDecimateCubicY16u},
        {ZOF_DEPTH_32F, ZOF_INTER_CUBIC, 0, 0, ownDecimateCubic32f},
        {ZOF_DEPTH_32F, ZOF_INTER_LINEAR, 0, 0, ownDecimateLinear32f},
        {ZOF_DEPTH_32F, ZOF_INTER_NN, 1, 0, ownDecimateNearest32f},
        {ZOF_DEPTH_1U, ZOF_INTER_SUPER, 0, 0, ownDecimateSuper1u},
        {ZOF_DEPTH_1U, ZOF_INTER_LINEAR, 0, 0, ownDecimateNearest1u},
        {ZOF_DEPTH_1U, ZOF_INTER_CUBIC, 0, 1, ownDecimateNearest1u},
        {ZOF_DEPTH_16S, ZOF_INTER_SUPER, 0, 0, nullptr},
        {ZOF_DEPTH_8U, 4, 0, 0, nullptr},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ownGetDecimateKernel(c.depth, c.mode, c.xExact, c.yExact), c.kernel)
            << c.depth << " " << c.mode << " " << c.xExact << c.yExact;
}

TEST(DecimateChoice, ModeLoweringAndMargins)
{
    ImagePtr image = makeImage(makeShape(ZOF_DEPTH_8U, 1, 40, 40));
    ImagePtr narrow = makeImage(makeShape(ZOF_DEPTH_8U, 1, 3, 40));
    ASSERT_TRUE(image && narrow);
    struct Case {
        const char *what;
        ZofImage *image;
        int tile; // 0: untiled
        int xDst, xSrc, yDst, ySrc, interpolate;
        int mode, xExact, yExact, xMargin, yMargin;
    };
    const Case cases[] = {
        {"super kept for exact ratios", image.get(), 0, 1, 2, 1, 2, 3, 3, 1, 1, 0, 0},
        {"linear on exact ratios", image.get(), 0, 1, 2, 1, 4, 1, 0, 1, 1, 0, 0},
        {"cubic on one exact axis", image.get(), 0, 2, 5, 1, 4, 2, 2, 0, 1, 0, 0},
        {"a source 3 wide", narrow.get(), 0, 2, 5, 2, 5, 3, 0, 0, 0, 0, 0},
        {"no output column", image.get(), 0, 1, 41, 1, 2, 3, 0, 1, 1, 0, 0},
        {"tiled linear", image.get(), 16, 2, 5, 1, 2, 1, 1, 0, 1, 1, 0},
        {"tiled cubic", image.get(), 16, 1, 2, 2, 5, 2, 2, 1, 0, 0, 2},
        {"tiled super", image.get(), 16, 2, 5, 1, 16, 3, 3, 0, 1, -3, -16},
        {"tiles below the block", image.get(), 16, 1, 17, 1, 2, 3, 0, 1, 1, 0, 0},
        {"tiled nearest", image.get(), 16, 2, 5, 2, 5, 0, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TiledImage tiled(c.image, c.tile ? c.tile : 8, c.tile ? c.tile : 8);
        const ZofImage *src = c.tile ? tiled.image() : c.image;
        int xExact = -1, yExact = -1, xMargin = -9, yMargin = -9;
        EXPECT_EQ(ownGetDecimateMode(src, c.xDst, c.xSrc, c.yDst, c.ySrc, c.interpolate, &xExact, &yExact, &xMargin,
                                     &yMargin),
                  c.mode);
        EXPECT_EQ(xExact, c.xExact);
        EXPECT_EQ(yExact, c.yExact);
        EXPECT_EQ(xMargin, c.xMargin);
        EXPECT_EQ(yMargin, c.yMargin);
    }
    ZofTileInfo info{};
    EXPECT_EQ(ownGetDecimateDriver(nullptr, ZOF_INTER_SUPER), ownDecimateUntiled);
    EXPECT_EQ(ownGetDecimateDriver(&info, ZOF_INTER_NN), ownDecimateTiles);
    EXPECT_EQ(ownGetDecimateDriver(&info, ZOF_INTER_SUPER), ownDecimateTilesMargin);
    EXPECT_EQ(ownGetDecimateDriver(&info, ZOF_INTER_CUBIC), ownDecimateTilesMargin);
}

TEST(DecimateChoice, GeometryHelpers)
{
    ImagePtr image = makeImage(makeShape(ZOF_DEPTH_16U, 3, 20, 10, ZOF_ORDER_PLANAR));
    ASSERT_TRUE(image);
    EXPECT_EQ(ownElemsToBytes(13, ZOF_DEPTH_1U), 1);
    EXPECT_EQ(ownElemsToBytes(3000000000LL, ZOF_DEPTH_32F), 12000000000LL);
    EXPECT_EQ(ownElemsToBytes(5, ZOF_DEPTH_16S), 0);
    EXPECT_EQ(ownDecimRoiWidth(image.get()), 20);
    setRoi(image.get(), 2, 15, 4, 8, 3);
    EXPECT_EQ(ownDecimRoiWidth(image.get()), 5);
    EXPECT_EQ(ownDecimRoiHeight(image.get()), 3);
    EXPECT_EQ(ownDecimChannels(image.get()), 1);
    int first, y, x;
    ownGetRoiOrigin(&first, &y, &x, image.get());
    EXPECT_EQ(first, 1);
    EXPECT_EQ(y, 4);
    EXPECT_EQ(x, 15);
    long long chan, row;
    int pixel;
    ownGetElemSteps(&chan, &row, &pixel, image.get());
    EXPECT_EQ(row, image->widthStep);
    EXPECT_EQ(chan, 10LL * image->widthStep);
    EXPECT_EQ(pixel, 1);
    setRoi(image.get(), 0, 21, 0, 8, 3);
    EXPECT_EQ(ownDecimRoiWidth(image.get()), -1);
    EXPECT_EQ(ownDecimOutSize(60000, 50000, 40000, 60000), 40000);
    EXPECT_EQ(ownDecimOutSize(7, 50, 1, 2), 3);
}

// ---- linear and cubic ---------------------------------------------------------

// A column or row of samples in memory, and a kernel call over it.
template <class T>
struct Line {
    std::vector<T> samples;
    explicit Line(std::vector<T> s) : samples(std::move(s)) {}
    const unsigned char *data() const { return reinterpret_cast<const unsigned char *>(samples.data()); }
    long long bytes() const { return static_cast<long long>(samples.size() * sizeof(T)); }
};

// Destination rows of one sample from a source column (one sample a row):
// the Y kernels and y-only arithmetic.
template <class T>
std::vector<T> downColumn(ZofDecimateKernel kernel, const std::vector<T> &column, int rows, float yScale,
                          float *yPos, float xScale = 1.0f)
{
    std::vector<T> out(static_cast<size_t>(rows), T(7));
    const long long S = sizeof(T);
    float xPos = 0.0f;
    kernel(reinterpret_cast<const unsigned char *>(column.data()), reinterpret_cast<unsigned char *>(out.data()), S,
           S, 1, 1, S, rows * S, S, 1, 1, S, static_cast<long long>(column.size()) * S, xScale, yScale, &xPos, yPos);
    return out;
}

// Destination columns of one row from a source row: the X kernels.
template <class T>
std::vector<T> alongRow(ZofDecimateKernel kernel, const std::vector<T> &row, int cols, float xScale, float *xPos)
{
    std::vector<T> out(static_cast<size_t>(cols), T(7));
    const long long S = sizeof(T);
    const long long n = static_cast<long long>(row.size());
    float yPos = 0.0f;
    kernel(reinterpret_cast<const unsigned char *>(row.data()), reinterpret_cast<unsigned char *>(out.data()), S, S,
           1, cols, cols * S, cols * S, S, 1, n, n * S, n * S, xScale, 1.0f, xPos, &yPos);
    return out;
}

TEST(DecimateLinear, TruncatesBetweenItsSamples)
{
    // y = 1.5 between 10 and 11 stores 10; nothing is added before the
    // truncation.
    float y = 1.5f;
    EXPECT_EQ(downColumn<uint8_t>(ownDecimateLinearY8u, {0, 10, 11, 0}, 1, 2.0f, &y), std::vector<uint8_t>{10});
    EXPECT_EQ(y, 3.5f);
    y = 1.5f;
    EXPECT_EQ(downColumn<uint16_t>(ownDecimateLinearY16u, {0, 10, 11, 0}, 1, 2.0f, &y), std::vector<uint16_t>{10});
    y = 1.5f;
    EXPECT_EQ(downColumn<float>(ownDecimateLinearY32f, {0, 10, 11, 0}, 1, 2.0f, &y), std::vector<float>{10.5f});
    // Along x the same.
    float x = 1.5f;
    EXPECT_EQ(alongRow<uint8_t>(ownDecimateLinearX8u, {0, 10, 11, 0}, 1, 2.0f, &x), std::vector<uint8_t>{10});
}

TEST(DecimateLinear, StartRuleTakesTheFirstSample)
{
    // From position 0 the first output is source sample 0 and the next one
    // is at yScale; the position after r rows is r x yScale.
    const std::vector<uint8_t> column = {7, 100, 200, 40, 80, 0, 0};
    float y = 0.0f;
    EXPECT_EQ(downColumn<uint8_t>(ownDecimateLinearY8u, column, 2, 2.5f, &y), (std::vector<uint8_t>{7, 120}));
    EXPECT_EQ(y, 5.0f);
    float x = 0.0f;
    EXPECT_EQ(alongRow<uint8_t>(ownDecimateLinearX8u, column, 2, 2.5f, &x), (std::vector<uint8_t>{7, 120}));
    EXPECT_EQ(x, 5.0f);
    // A denormal start counts as 0.
    y = FLT_MIN / 2;
    EXPECT_EQ(downColumn<uint8_t>(ownDecimateCubicY8u, column, 1, 2.5f, &y), (std::vector<uint8_t>{7}));
}

TEST(DecimateLinear, ExactAxisTakesWholeRows)
{
    // An X kernel with yScale 2 from y 0 takes source rows 0, 2, 4 as they
    // are; along x it interpolates (positions 0, 2.5, 5).
    const int W = 8, H = 6;
    std::vector<uint8_t> src(W * H);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c)
            src[r * W + c] = static_cast<uint8_t>(10 * r + 2 * c);
    std::vector<uint8_t> out(3 * 3, 0);
    float x = 0.0f, y = 0.0f;
    ownDecimateLinearX8u(src.data(), out.data(), 1, 1, 1, 3, 3, 9, 1, 1, W, W, W * H, 2.5f, 2.0f, &x, &y);
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 5, 10, 20, 25, 30, 40, 45, 50}));
    EXPECT_EQ(y, 6.0f);
    EXPECT_EQ(x, 7.5f);
}

TEST(DecimateCubic, StepsSpikesAndTheirClamps)
{
    // Window at i - 1 .. i + 2 around y = 1.5 (t 0.5): a step gives 127.5,
    // stored 127; a spike overshoots to 286.875, stored 255 (8U) or kept
    // (32F); a dip goes below 0, stored 0 or kept.
    float y = 1.5f;
    EXPECT_EQ(downColumn<uint8_t>(ownDecimateCubicY8u, {0, 0, 255, 255, 9, 9}, 1, 2.0f, &y),
              std::vector<uint8_t>{127});
    y = 1.5f;
    EXPECT_EQ(downColumn<uint8_t>(ownDecimateCubicY8u, {0, 255, 255, 0, 9, 9}, 1, 2.0f, &y),
              std::vector<uint8_t>{255});
    y = 1.5f;
    EXPECT_EQ(downColumn<uint16_t>(ownDecimateCubicY16u, {0, 65535, 65535, 0, 9, 9}, 1, 2.0f, &y),
              std::vector<uint16_t>{65535});
    y = 1.5f;
    EXPECT_EQ(downColumn<uint8_t>(ownDecimateCubicY8u, {255, 0, 0, 255, 9, 9}, 1, 2.0f, &y),
              std::vector<uint8_t>{0});
    y = 1.5f;
    const float spike = downColumn<float>(ownDecimateCubicY32f, {0, 255, 255, 0, 9, 9}, 1, 2.0f, &y)[0];
    EXPECT_EQ(spike, static_cast<float>(1721.25 * static_cast<double>(0.16666667f)));
    y = 1.5f;
    const float dip = downColumn<float>(ownDecimateCubicY32f, {255, 0, 0, 255, 9, 9}, 1, 2.0f, &y)[0];
    EXPECT_EQ(dip, static_cast<float>(-191.25 * static_cast<double>(0.16666667f)));
}

TEST(DecimateCubic, WindowMovesBackAtTheFarEdge)
{
    // 10 rows and y = 8.3: rows 6 to 9 with t = 1.3; quadratic samples are
    // reproduced exactly by the cubic, so the result is 2 x 8.3^2 truncated.
    std::vector<float> column;
    for (int r = 0; r < 10; ++r)
        column.push_back(2.0f * r * r);
    float y = 8.3f;
    const float got = downColumn<float>(ownDecimateCubicY32f, column, 1, 2.0f, &y)[0];
    const double t = static_cast<double>(8.3f) - 7.0;
    const double q[4] = {72, 98, 128, 162};
    const double want = (6 * q[1] + t * (-2 * q[0] - 3 * q[1] + 6 * q[2] - q[3]) +
                         t * t * (3 * q[0] - 6 * q[1] + 3 * q[2]) + t * t * t * (-q[0] + 3 * q[1] - 3 * q[2] + q[3])) *
                        static_cast<double>(0.16666667f);
    EXPECT_EQ(got, static_cast<float>(want));
    EXPECT_NEAR(got, 2.0 * 8.3 * 8.3, 1e-3);
    std::vector<uint8_t> bytes(column.begin(), column.end());
    y = 8.3f;
    EXPECT_EQ(downColumn<uint8_t>(ownDecimateCubicY8u, bytes, 1, 2.0f, &y), std::vector<uint8_t>{137});
}

TEST(DecimateCubic, ReadsNothingOutsideItsSource)
{
    // Positions just inside the first sample (a piece that starts in a tile
    // row) and past the last: the window stays on the samples given, here
    // the whole of a 4-sample buffer.
    for (float start : {0.5f, 3.9f, 5.0f}) {
        std::vector<uint8_t> column = {10, 20, 30, 40};
        float y = start;
        const uint8_t v = downColumn<uint8_t>(ownDecimateCubicY8u, column, 1, 2.0f, &y)[0];
        EXPECT_LE(v, 255) << start;
        float x = start;
        alongRow<uint8_t>(ownDecimateCubicX8u, column, 1, 2.0f, &x);
        x = start;
        alongRow<uint8_t>(ownDecimateLinearX8u, column, 1, 2.0f, &x);
    }
}

TEST(DecimateBoth, FirstRowAndColumnAlongTheSourceEdges)
{
    // From (0, 0): the corner is the source corner, row 0 interpolates along
    // source row 0 only and column 0 along source column 0 only; the rest is
    // bilinear.  Row 1 and column 1 of the source hold 255 to show a leak.
    const int W = 8, H = 8;
    std::vector<uint8_t> src(W * H);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c)
            src[r * W + c] = static_cast<uint8_t>(r == 1 || c == 1 ? 255 : 4 * r + 8 * c);
    std::vector<uint8_t> out(3 * 3, 0);
    float x = 0.0f, y = 0.0f;
    ownDecimateLinear8u(src.data(), out.data(), 1, 1, 1, 3, 3, 9, 1, 1, W, W, W * H, 2.5f, 2.5f, &x, &y);
    auto s = [&](int r, int c) { return static_cast<double>(src[r * W + c]); };
    auto bilinear = [&](double py, double px) {
        const int i = static_cast<int>(py), k = static_cast<int>(px);
        const double fy = py - i, fx = px - k;
        return static_cast<uint8_t>((1 - fy) * (s(i, k) * (1 - fx) + s(i, k + 1) * fx) +
                                    fy * (s(i + 1, k) * (1 - fx) + s(i + 1, k + 1) * fx));
    };
    EXPECT_EQ(out[0], src[0]);
    EXPECT_EQ(out[1], static_cast<uint8_t>(0.5 * s(0, 2) + 0.5 * s(0, 3)));
    EXPECT_EQ(out[2], s(0, 5));
    EXPECT_EQ(out[3], static_cast<uint8_t>(0.5 * s(2, 0) + 0.5 * s(3, 0)));
    EXPECT_EQ(out[4], bilinear(2.5, 2.5));
    EXPECT_EQ(out[8], bilinear(5.0, 5.0));
    EXPECT_EQ(x, 7.5f);
    EXPECT_EQ(y, 7.5f);
}

TEST(DecimateBoth, CubicAgreesWithTheOneAxisKernelsOnSeparableData)
{
    // Cubic on both axes of an image constant along y equals the x kernel
    // (the y window of equal values gives 6v x 1/6 per step).
    const int W = 12, H = 12;
    std::vector<float> src(W * H);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c)
            src[r * W + c] = static_cast<float>(c * c);
    std::vector<float> both(4 * 4), alongX(4 * 4);
    float x = 1.25f, y = 1.25f;
    const long long S = 4;
    ownDecimateCubic32f(reinterpret_cast<const unsigned char *>(src.data()),
                        reinterpret_cast<unsigned char *>(both.data()), S, S, 1, 4, 4 * S, 16 * S, S, 1, W, W * S,
                        W * H * S, 2.5f, 2.5f, &x, &y);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(both[i], (1.25 + 2.5 * (i % 4)) * (1.25 + 2.5 * (i % 4)), 1e-2) << i;
    EXPECT_EQ(x, 11.25f);
    EXPECT_EQ(y, 11.25f);
}

TEST(DecimateInterpolating, TiledSourcesWithMarginsEqualMemory)
{
    // Linear (margin 1) and cubic (margin 2) over a tiled source, through
    // regions that are tiles or copies, against the call in memory.  The
    // scales are exact in single precision: positions carried from piece to
    // piece as floats then land where the accumulated ones do.
    unsigned seed = 77;
    for (int mode : {ZOF_INTER_LINEAR, ZOF_INTER_CUBIC})
        for (unsigned depth : {ZOF_DEPTH_8U, ZOF_DEPTH_16U})
            for (const auto &r : {std::vector<int>{2, 5, 2, 5}, std::vector<int>{1, 2, 4, 9}, std::vector<int>{4, 9, 1, 3}}) {
                SCOPED_TRACE(std::to_string(mode) + " depth " + std::to_string(depth) + " " + std::to_string(r[1]) +
                             "/" + std::to_string(r[0]) + " x " + std::to_string(r[3]) + "/" + std::to_string(r[2]));
                ImagePtr src = randomImage(makeShape(depth, 3, 57, 49), seed++);
                ImagePtr dst = makeImage(makeShape(depth, 3, 30, 30));
                ImagePtr expected = makeImage(makeShape(depth, 3, 30, 30));
                ASSERT_TRUE(src && dst && expected);
                setRoi(src.get(), 0, 2, 3, 50, 40);
                ReportLog log;
                zofDecimate(src.get(), expected.get(), r[0], r[1], r[2], r[3], mode);
                TiledImage ts(src.get(), 16, 8);
                zofDecimate(ts.image(), dst.get(), r[0], r[1], r[2], r[3], mode);
                EXPECT_EQ(log.reports(), Reports{});
                EXPECT_EQ(pixelBytes(dst.get()), pixelBytes(expected.get()));
                EXPECT_EQ(ts.held(), 0);
                EXPECT_EQ(ts.faults(), std::vector<std::string>{});
            }
}

// ---- 1U helpers -----------------------------------------------------------------

TEST(DecimateBitHelpers, RunMasksAndGatheredBits)
{
    EXPECT_EQ(ownBitRunMask(7, 0), 0xFF);
    EXPECT_EQ(ownBitRunMask(2, 1), 0x06);
    EXPECT_EQ(ownBitRunMask(1, 2), 0x00);
    EXPECT_EQ(ownBitRunMask(7, 6), 0xC0);
    // Bits 2 and 1 of a byte from source bits 0 and 3 (1 and 0): the other
    // six bits kept.
    const unsigned char row[2] = {0x80, 0x00};
    unsigned char byte = 0xA9;
    float x = 0.0f;
    ownGatherBits1u(row, &byte, 2, 1, 3.0f, &x, -1);
    EXPECT_EQ(byte, 0xAD);
    EXPECT_EQ(x, 6.0f);
}

TEST(DecimateBitHelpers, NearestRunsOverOneTwoAndThreeBytes)
{
    // Destination offsets and lengths: d 5 n 2 (one byte, bits 2-1), d 6 n 4
    // (bits 1-0 and 7-6), d 0 n 16 (two whole bytes), d 3 n 20 (three bytes).
    const unsigned char src[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    const struct {
        int d, n;
        unsigned char want[3];
    } cases[] = {{5, 2, {0x06, 0, 0}}, {6, 4, {0x03, 0xC0, 0}}, {0, 16, {0xFF, 0xFF, 0}}, {3, 20, {0x1F, 0xFF, 0xFE}}};
    for (const auto &c : cases) {
        unsigned char dst[4] = {0, 0, 0, 0};
        float x = 0.0f, y = 0.0f;
        ownDecimateNearest1u(src, dst, c.d, 1, 1, c.n, 32, 32, 0, 1, 32, 32, 32, 1.0f, 1.0f, &x, &y);
        EXPECT_EQ(dst[0], c.want[0]) << c.d << " " << c.n;
        EXPECT_EQ(dst[1], c.want[1]) << c.d << " " << c.n;
        EXPECT_EQ(dst[2], c.want[2]) << c.d << " " << c.n;
        EXPECT_EQ(dst[3], 0);
        EXPECT_EQ(x, static_cast<float>(c.n));
    }
}

TEST(DecimateBitHelpers, SuperCellsAtTheEndOfTheRow)
{
    // A cell past the last available column moves left to end there and
    // reads nothing beyond it: the bits after `end` are set and must not
    // count.
    const unsigned char src[2] = {0x0F, 0xFF}; // columns 4-7 set, and 8-15
    unsigned char byte = 0;
    float a = 0.0f, x = 0.0f;
    // Three cells of 3 columns over 8 available: [0,3), [3,6), then moved
    // to [5,8).
    ownSuperByte1u(src, &byte, 3, 0, 1, 2, 1.0f, 0.0f, 1.0f / 3.0f, 8, 3.0f, &a, &x, 1);
    EXPECT_EQ(byte, 0x03); // 0 of 3, 2 of 3, 3 of 3
    EXPECT_EQ(x, 8.0f);
    EXPECT_EQ(ownSuperCell1u(src, 0, 1, 2, 4, 6, 1.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1, 6), 1);
}

// ---- super-sampling start positions ------------------------------------------

TEST(DecimateSuperKernel, StartsWithinEpsOfARowEdge)
{
    // A start 247.99998 (carried across tiles) begins at row 248 with
    // weight 1 - (y0 - 248), a little above 1, and the cell ends on row 250
    // within eps; 248.00003 begins there with a little under 1 and takes a
    // sliver of row 250.  One column, 32F, yScale 2.
    std::vector<float> column(260, 0.0f);
    column[248] = 1000.0f;
    column[249] = 10.0f;
    column[250] = 100000.0f;
    const long long S = 4;
    for (float start : {247.99998f, 248.00003f}) {
        float out = -1.0f, x = 0.0f, y = start;
        ownDecimateSuper32f(reinterpret_cast<const unsigned char *>(column.data()),
                            reinterpret_cast<unsigned char *>(&out), S, S, 1, 1, S, S, S, 1, 1, S, 260 * S, 1.0f,
                            2.0f, &x, &y);
        const double w = 1.0 - (static_cast<double>(start) - 248.0);
        float sum = static_cast<float>(w * 1000.0);
        sum = static_cast<float>(static_cast<double>(sum) + 10.0);
        if (start > 248.0f)
            sum = static_cast<float>(static_cast<double>(sum) +
                                     (static_cast<double>(start) + 2.0 - 250.0) * 100000.0);
        EXPECT_EQ(out, static_cast<float>(static_cast<double>(sum) * 0.5)) << start;
        EXPECT_EQ(y, static_cast<float>(static_cast<double>(start) + 2.0));
    }
}

// ---- whole-scale rows against the float passes -------------------------------

TEST(DecimateWholeRows, SameSamplesAsThePlainPasses)
{
    // Seeded random images, whole scales (the integer and vector rows) and
    // a few others, 8U and 16U, one and three channels, pixel and plane
    // order, odd widths so that the vector rows leave a tail.
    std::mt19937 rng(2024);
    const int scales[][2] = {{2, 2}, {1, 1}, {3, 3}, {2, 1}, {4, 2}, {16, 16}, {5, 3}};
    for (unsigned depth : {ZOF_DEPTH_8U, ZOF_DEPTH_16U})
        for (int channels : {1, 3, 4})
            for (int order : {ZOF_ORDER_INTERLEAVED, ZOF_ORDER_PLANAR})
                for (const auto &sc : scales)
                    for (int width : {37, 70, 131}) {
                        const ImageShape shape = makeShape(depth, channels, width, 45, order);
                        ImagePtr src = randomImage(shape, static_cast<unsigned>(rng()));
                        ASSERT_TRUE(src);
                        const int outW = width / sc[0], outH = 45 / sc[1];
                        long long chan, row;
                        int pixel;
                        ownGetElemSteps(&chan, &row, &pixel, src.get());
                        std::vector<unsigned char> fast(static_cast<size_t>(row * outH * channels) + 64, 0x5A);
                        std::vector<unsigned char> plain = fast;
                        const long long dstChan = order == ZOF_ORDER_PLANAR ? row * outH : chan;
                        const ZofDecimateKernel kernels[2] = {
                            depth == ZOF_DEPTH_8U ? ownDecimateSuper8u : ownDecimateSuper16u,
                            depth == ZOF_DEPTH_8U ? ownDecimateSuper8uPlain : ownDecimateSuper16uPlain};
                        std::vector<unsigned char> *outs[2] = {&fast, &plain};
                        float pos[2][2];
                        for (int k = 0; k < 2; ++k) {
                            pos[k][0] = pos[k][1] = 0.0f;
                            kernels[k](reinterpret_cast<const unsigned char *>(src->imageData), outs[k]->data(), dstChan,
                                       channels * dstChan, pixel, static_cast<long long>(outW) * pixel, row,
                                       outH * row, chan, pixel, static_cast<long long>(width) * pixel, row, 45 * row,
                                       static_cast<float>(sc[0]), static_cast<float>(sc[1]), &pos[k][0], &pos[k][1]);
                        }
                        ASSERT_EQ(fast, plain) << depth << " " << channels << " " << order << " " << sc[0] << "x"
                                               << sc[1] << " " << width;
                        EXPECT_EQ(pos[0][0], pos[1][0]);
                        EXPECT_EQ(pos[0][1], pos[1][1]);
                    }
}

} // namespace
