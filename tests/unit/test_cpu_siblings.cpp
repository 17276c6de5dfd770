// The kernel level a process runs and the AVX2 siblings of the kernels:
// each sibling gives its baseline kernel's bytes on seeded random data.
#include <gtest/gtest.h>

#include <stdint.h>

#include <random>
#include <string>
#include <vector>

#include "filters/zofBlur.h"
#include "owncpu.h"
#include "platform/platform.h"

namespace {

bool haveAvx2() { return (platCpuFeatures() & kPlatCpuAvx2) != 0; }

TEST(CpuLevel, AVX2OnlyWhereTheProcessorHasItAndNothingForcesTheBaseline)
{
    struct Case {
        unsigned features;
        const char *forced;
        ZofCpuLevel level;
    };
    const Case cases[] = {
        {0, nullptr, kZofCpuBaseline},
        {kPlatCpuSsse3 | kPlatCpuSse41, nullptr, kZofCpuBaseline},
        {kPlatCpuAvx2, nullptr, kZofCpuAvx2},
        {kPlatCpuAvx2 | kPlatCpuSse41, "", kZofCpuAvx2},
        {kPlatCpuAvx2, "baseline", kZofCpuBaseline},
        {kPlatCpuAvx2, "sse2", kZofCpuBaseline},
        {kPlatCpuAvx2, "avx2", kZofCpuAvx2},
        {0, "avx2", kZofCpuBaseline}, // asking does not make the processor have it
        {kPlatCpuAvx2, "Baseline", kZofCpuAvx2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ownCpuLevelFor(c.features, c.forced), c.level)
            << c.features << " " << (c.forced ? c.forced : "(unset)");
    // This process decides from its own processor and environment.
    char value[16];
    const bool set = platGetEnv("ZOF_CPU", value, sizeof value);
    EXPECT_EQ(ownCpuLevel(), ownCpuLevelFor(platCpuFeatures(), set ? value : nullptr));
}

// One rectangle of 8U pixel runs for the blur's row kernels, with its
// column sums; rows have `pad` bytes past the samples.
struct ByteRowsCase {
    int L, width, height, nCols, nRows, pad;
};

std::vector<unsigned char> runByteRows(ZofByteRowsKernel kernel, const ByteRowsCase &c, unsigned seed)
{
    std::mt19937 rng(seed);
    const ptrdiff_t srcStep = static_cast<ptrdiff_t>(c.width + c.nCols) * c.L + c.pad;
    const ptrdiff_t dstStep = static_cast<ptrdiff_t>(c.width) * c.L + c.pad;
    std::vector<unsigned char> src(static_cast<size_t>(srcStep * (c.height + c.nRows)));
    for (unsigned char &b : src)
        b = static_cast<unsigned char>(rng());
    // Runs of the extremes, so that the largest window sums occur.
    for (size_t i = 0; i < src.size() / 3; ++i)
        src[i] = (rng() & 1) ? 255 : 0;
    std::vector<unsigned char> dst(static_cast<size_t>(dstStep * c.height), 0xA5);
    std::vector<uint16_t> sums(static_cast<size_t>(c.width + c.nCols) * c.L);
    ZofBlurRect r{};
    r.src.data = src.data();
    r.src.step = srcStep;
    r.src.pixelStep = c.L;
    r.src.channelStep = 1;
    r.srcLanes = c.L;
    r.dst.data = dst.data();
    r.dst.step = dstStep;
    r.dst.pixelStep = c.L;
    r.dst.channelStep = 1;
    r.nChannels = c.L;
    r.width = c.width;
    r.height = c.height;
    r.nCols = c.nCols;
    r.nRows = c.nRows;
    r.scale = 1.0f / static_cast<float>(c.nCols * c.nRows);
    uint16_t multiplier;
    int shift;
    const unsigned maxSum = 255u * static_cast<unsigned>(c.nCols * c.nRows);
    const unsigned entry = platControlFp(0, 0);
    platControlFp(kPlatRcChop, kPlatMcwRc);
    const int found = ownFindByteMean(maxSum, r.scale, &multiplier, &shift);
    if (found)
        kernel(&r, c.L, multiplier, shift, sums.data());
    platControlFp(entry & kPlatMcwRc, kPlatMcwRc);
    if (!found)
        return {};
    return dst;
}

TEST(CpuSiblings, BlurByteRowsAVX2GivesTheSSE2Bytes)
{
    if (!haveAvx2())
        GTEST_SKIP() << "no AVX2 on this processor";
    unsigned seed = 1;
    int compared = 0;
    for (int L = 1; L <= 4; ++L)
        for (int width = 1; width <= 67; width += (width < 20 ? 1 : 7))
            for (const int nCols : {1, 2, 3, 5, 8})
                for (const int nRows : {1, 3, 4, 7}) {
                    const ByteRowsCase c{L, width, 5, nCols, nRows, (width * 3) % 7};
                    const std::vector<unsigned char> sse2 = runByteRows(ownBlurByteRowsSse2, c, seed);
                    const std::vector<unsigned char> avx2 = runByteRows(ownBlurByteRowsAvx2, c, seed);
                    ++seed;
                    ASSERT_EQ(avx2, sse2) << "L " << L << ", width " << width << ", " << nCols << "x" << nRows;
                    compared += !sse2.empty();
                }
    EXPECT_GT(compared, 1000);
}

} // namespace
