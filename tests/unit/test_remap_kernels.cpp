// The remap kernels: the packed kernels against the plain ones, byte for
// byte, on seeded random regions, maps and row steps; and the table's order.
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "geometry/zofremap.h"
#include "remap_model.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The index is sample type * 6 + layout * 3 + interpolation. Index 10 is 1 * 6 + 1 * 3 + 1, which
// is 16u, plane, linear. The random test below decodes its loop index the same way, so reordering
// the table means changing both.
TEST(RemapKernels, TheTableHoldsEachKernelAtItsIndex)
{
    const ZofRemapKernel named[18] = {
        ownRemapNearest8uPixel,  ownRemapLinear8uPixel,  ownRemapCubic8uPixel,  ownRemapNearest8uPlane,
        ownRemapLinear8uPlane,   ownRemapCubic8uPlane,   ownRemapNearest16uPixel, ownRemapLinear16uPixel,
        ownRemapCubic16uPixel,   ownRemapNearest16uPlane, ownRemapLinear16uPlane, ownRemapCubic16uPlane,
        ownRemapNearest32fPixel, ownRemapLinear32fPixel, ownRemapCubic32fPixel, ownRemapNearest32fPlane,
        ownRemapLinear32fPlane,  ownRemapCubic32fPlane,
    };
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(ownRemapKernels[i], named[i]) << i;
        EXPECT_NE(ownRemapPlainKernels[i], nullptr) << i;
        // If both tables held the same function, the byte comparison below would compare a kernel
        // with itself and pass.
        EXPECT_NE(ownRemapPlainKernels[i], ownRemapKernels[i]) << i;
    }
}

// Random bytes for 8U / 16U samples, finite floats (with -0.0) for 32F.
void fillSamples(Bytes &block, int bytes, std::mt19937 &rng)
{
    if (bytes != 4) {
        for (unsigned char &b : block)
            b = static_cast<unsigned char>(rng());
        return;
    }
    // Every 4-byte group of the block, whatever the row steps, is a float.
    for (size_t i = 0; i + 4 <= block.size(); i += 4) {
        const int k = std::uniform_int_distribution<int>(-4000, 4000)(rng);
        // k * 0.375f is exact and stays within -1500..1500. A zero k becomes -0.0f about half the
        // time, since a comparison of bytes tells the two zeros apart where a float comparison
        // would not.
        const float f = k == 0 && (rng() & 1) ? -0.0f : k * 0.375f;
        memcpy(&block[i], &f, 4);
    }
}

TEST(RemapKernels, PackedKernelsGiveThePlainKernelsBytes)
{
    std::mt19937 rng(2024);
    const int bytesOf[3] = {1, 2, 4};
    for (int index = 0; index < 18; ++index) {
        const int bytes = bytesOf[index / 6];
        const bool planes = (index % 6) >= 3;
        for (int trial = 0; trial < 24; ++trial) {
            auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
            const int srcW = pick(4, 14), srcH = pick(4, 11);
            const int srcC = planes ? pick(1, 3) : pick(1, 4);
            const int dstC = planes ? srcC : pick(1, 4);
            // n fits both channel counts, and in pixel layout it may be smaller than dstC, leaving
            // channels that are not processed.
            const int n = pick(1, std::min(srcC, dstC));
            // Rectangles of one column or row among the others.
            const int x0 = pick(0, srcW - 1), y0 = pick(0, srcH - 1);
            const int x1 = trial % 4 == 1 ? x0 : pick(x0, srcW - 1);
            const int y1 = trial % 4 == 2 ? y0 : pick(y0, srcH - 1);
            const int W = pick(1, 17), H = pick(1, 5);

            // Steps are in bytes. The padding of 0 to 3 need not be a multiple of the sample size:
            // 5 columns of three 2-byte channels take 30 bytes, and the step may be 33.
            const int srcStep = srcW * bytes * (planes ? 1 : srcC) + pick(0, 3);
            const long long srcPlane = static_cast<long long>(srcStep) * srcH;
            const int dstStep = W * bytes * (planes ? 1 : dstC) + pick(0, 3);
            const long long dstPlane = static_cast<long long>(dstStep) * H;
            const int xStep = 4 * W + pick(0, 3), yStep = 4 * W + pick(0, 3);

            Bytes src(static_cast<size_t>(planes ? srcPlane * srcC : srcPlane));
            fillSamples(src, bytes, rng);
            Bytes xMap(static_cast<size_t>(xStep) * H), yMap(static_cast<size_t>(yStep) * H);
            for (int i = 0; i < H; ++i)
                for (int j = 0; j < W; ++j) {
                    const float x = remap::randomPosition(rng, x0, x1), y = remap::randomPosition(rng, y0, y1);
                    // memcpy, because an odd row step can put a float at an unaligned address.
                    memcpy(&xMap[static_cast<size_t>(i) * xStep + 4 * j], &x, 4);
                    memcpy(&yMap[static_cast<size_t>(i) * yStep + 4 * j], &y, 4);
                }
            Bytes packed(static_cast<size_t>(planes ? dstPlane * dstC : dstPlane));
            fillSamples(packed, bytes, rng);
            // Both outputs start from the same random bytes, so padding, unprocessed channels and
            // pixels left unwritten take part in the comparison too.
            Bytes plain = packed;

            const int first = pick(0, srcC - n); // the first processed channel
            // Only the source pointer moves to the first channel, by whole planes or by samples
            // within a pixel; the destination starts at its channel 0.
            const size_t origin = planes ? static_cast<size_t>(first * srcPlane) : static_cast<size_t>(first * bytes);
            // The layout argument changes meaning: the byte distance between planes for plane
            // kernels, the channel count for pixel kernels.
            const long long srcLayout = planes ? srcPlane : srcC, dstLayout = planes ? dstPlane : dstC;
            ownRemapKernels[index](src.data() + origin, packed.data(), xMap.data(), yMap.data(), srcStep, dstStep,
                                   xStep, yStep, srcLayout, dstLayout, n, W, H, x0, y0, x1, y1, srcW - 1, srcH - 1);
            ownRemapPlainKernels[index](src.data() + origin, plain.data(), xMap.data(), yMap.data(), srcStep,
                                        dstStep, xStep, yStep, srcLayout, dstLayout, n, W, H, x0, y0, x1, y1,
                                        srcW - 1, srcH - 1);
            ASSERT_EQ(packed, plain) << "kernel " << index << " trial " << trial << ": " << W << " x " << H
                                     << ", rectangle " << x0 << ".." << x1 << " x " << y0 << ".." << y1;
        }
    }
}

// Beyond 2^24 not every int is a float: a rectangle from column 2^24 + 1 to
// 2^24 + 3 holds the float 2^24 + 2 and neither 2^24 nor 2^24 + 4, whatever
// way its bounds would round.  A one-row source that wide (16 MiB) shows it.
TEST(RemapKernels, BoundsBeyondTheFloatsExactIntegersAreExact)
{
    // Floats here are 2 apart, so both odd bounds are ties when rounded to nearest: 2^24 + 1 goes
    // down to 2^24 and 2^24 + 3 up to 2^24 + 4, which would widen the rectangle at both ends.
    const int first = (1 << 24) + 1, last = (1 << 24) + 3, width = (1 << 24) + 8;
    Bytes src(static_cast<size_t>(width));
    // Columns 2^24, 2^24 + 2 and 2^24 + 4 hold 9, 11 and 13, so a wrongly accepted position shows
    // which bound let it in.
    for (int x = first - 2; x < width; ++x)
        src[static_cast<size_t>(x)] = static_cast<unsigned char>(x - first + 10);
    const float xs[] = {16777216.0f, 16777218.0f, 16777220.0f, 16777218.0f, 16777216.0f};
    // Zero bytes read as 0.0f, the only source row.
    Bytes xMap(sizeof xs), yMap(sizeof xs, 0);
    memcpy(xMap.data(), xs, sizeof xs);
    // At a whole-number position nearest and linear both return the sample itself, so they share
    // the expected bytes.
    for (int index : {0, 1}) {
        Bytes packed(5, 99), plain(5, 99);
        ownRemapKernels[index](src.data(), packed.data(), xMap.data(), yMap.data(), width, 5, 20, 20, 1, 1, 1, 5, 1,
                               first, 0, last, 0, width - 1, 0);
        ownRemapPlainKernels[index](src.data(), plain.data(), xMap.data(), yMap.data(), width, 5, 20, 20, 1, 1, 1,
                                    5, 1, first, 0, last, 0, width - 1, 0);
        // 99 is the initial fill: positions outside the rectangle must leave the destination
        // untouched.
        EXPECT_EQ(packed, (Bytes{99, 11, 99, 11, 99})) << index;
        EXPECT_EQ(plain, packed) << index;
    }
}

} // namespace
