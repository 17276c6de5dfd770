// The affine span kernels on their own: the vector rows of the 8u linear
// pixel kernel against its plain form on seeded random data, and the edge
// rules of the sampling methods.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "geometry/zofwarp_kernels.h"

namespace {

struct Case {
    int srcChannels, dstChannels, processed;
};

TEST(WarpKernels, LinearPixelRowsEqualThePlainKernel)
{
    std::mt19937 rng(2018);
    const Case cases[] = {{1, 1, 1}, {3, 3, 3}, {4, 4, 3}, {4, 3, 3}, {3, 1, 1}, {2, 2, 2}, {4, 4, 4}};
    for (const Case &k : cases)
        for (int trial = 0; trial < 30; ++trial) {
            const int w = 5 + static_cast<int>(rng() % 40), h = 4 + static_cast<int>(rng() % 30);
            const int srcStep = w * k.srcChannels + static_cast<int>(rng() % 5);
            std::vector<unsigned char> src(static_cast<size_t>(srcStep) * h);
            for (auto &b : src)
                b = static_cast<unsigned char>(rng());
            const int dw = 50, rows = 1 + static_cast<int>(rng() % 20);
            const int dstStep = dw * k.dstChannels + 3;
            std::vector<int> left(rows), right(rows);
            for (int i = 0; i < rows; ++i) {
                left[i] = static_cast<int>(rng() % dw);
                right[i] = left[i] + static_cast<int>(rng() % 30) - 3; // some rows empty
                if (right[i] >= dw)
                    right[i] = dw - 1;
            }
            // Mappings that reach past every side of the source, with
            // fractions that hit whole numbers now and then.
            std::uniform_real_distribution<double> u(-1.0, 1.0);
            const double c0 = trial % 3 == 0 ? 0.5 : u(rng), c1 = u(rng);
            const double c3 = u(rng) * 0.5, c4 = trial % 3 == 0 ? 0.25 : u(rng);
            const double c2 = u(rng) * w, c5 = u(rng) * h;
            std::vector<unsigned char> plain(static_cast<size_t>(dstStep) * rows);
            for (auto &b : plain)
                b = static_cast<unsigned char>(rng());
            std::vector<unsigned char> fast = plain;
            const int firstRow = static_cast<int>(rng() % 7);
            ownWarpAffineLinear8uPixelPlain(src.data(), plain.data(), srcStep, dstStep, k.srcChannels, k.dstChannels,
                                            k.processed, firstRow, firstRow + rows - 1, left.data(), right.data(), c0,
                                            c1, c2, c3, c4, c5, w - 1, h - 1);
            ownWarpAffineLinear8uPixel(src.data(), fast.data(), srcStep, dstStep, k.srcChannels, k.dstChannels,
                                       k.processed, firstRow, firstRow + rows - 1, left.data(), right.data(), c0, c1,
                                       c2, c3, c4, c5, w - 1, h - 1);
            ASSERT_EQ(fast, plain) << k.srcChannels << "/" << k.dstChannels << "/" << k.processed << " trial "
                                   << trial;
        }
}

// One pixel at a chosen source position, through each method of the 8u
// pixel table on a 6 x 5 ramp: sample (x, y) = 10 x + y.
unsigned char sampleAt(OwnWarpAffineKernel kernel, double sx, double sy)
{
    std::vector<unsigned char> src(6 * 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            src[static_cast<size_t>(y * 6 + x)] = static_cast<unsigned char>(10 * x + y);
    unsigned char dst = 0xEE;
    const int left = 0, right = 0;
    kernel(src.data(), &dst, 6, 1, 1, 1, 1, 0, 0, &left, &right, 1, 0, sx, 0, 1, sy, 5, 4);
    return dst;
}

TEST(WarpKernels, EdgeRulesOfTheMethods)
{
    const OwnWarpAffineKernel nearest = kOwnWarpAffineKernels[0], linear = kOwnWarpAffineKernels[1];
    const OwnWarpAffineKernel cubic = kOwnWarpAffineKernels[2];
    EXPECT_EQ(sampleAt(nearest, 2.5, 1.0), 31);   // half-way rounds up
    EXPECT_EQ(sampleAt(nearest, -0.6, 4.7), 4);   // clamped into the image
    EXPECT_EQ(sampleAt(nearest, 9.0, -3.0), 50);
    EXPECT_EQ(sampleAt(linear, 5.0, 4.0), 54);    // the last column and row
    EXPECT_EQ(sampleAt(linear, 5.3, 2.0), 52);    // past the last column: its value
    EXPECT_EQ(sampleAt(linear, 3.99999995, 2.0), 42); // just below a whole number
    EXPECT_EQ(sampleAt(linear, -1.5, 1.0), 1);    // a pixel before the first column
    EXPECT_EQ(sampleAt(linear, 1.25, 0.5), 13);   // 12.5 + 0.5 = 13
    EXPECT_EQ(sampleAt(cubic, 0.0, 0.0), 0);
    EXPECT_EQ(sampleAt(cubic, 5.0, 4.0), 54);     // the block pinned to the edge
    EXPECT_EQ(sampleAt(cubic, 2.0, 3.0), 23);
    EXPECT_EQ(sampleAt(cubic, 2.5, 1.0), 26);     // a ramp stays a ramp
}

} // namespace
