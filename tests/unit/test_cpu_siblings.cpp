// The kernel level a process runs and the AVX2 siblings of the kernels:
// each sibling gives its baseline kernel's bytes on seeded random data.
#include <gtest/gtest.h>

#include <stdint.h>

#include <random>
#include <string>
#include <vector>

#include "filters/zofBlur.h"
#include "filters/zofnlf_kernels.h"
#include "filters/zofnlf_vec.h"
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

// ---- the fixed filters' integer rows ------------------------------------------

using FixedDriver = void (*)(const void *, void *, int, int, int, int, void *, int, int, int);

// The 5x5 Gaussian's plain driver by the depth index.
void gauss5x5Plain(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height, void *scratch,
                   int channelStep, int storeStep, int depthIndex)
{
    const int bits = depthIndex >= 2 ? 16 : 8, in = (depthIndex & 1) ? 0 : 0x800;
    ownGauss5x5_IntPlain(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, storeStep, bits, in,
                         in | 0x80);
}

// One integer driver, its vector rows and its settings: variants are the
// depth index (8U 0, 8S 1, 16U 2, 16S 3) plus 4 for the second weighting.
// Rows whose roundings follow the host's rounding mode are compared in each
// mode.
struct FixedFamily {
    const char *name;
    FixedDriver plain;
    ZofFixedVecRows ZofFixedVecTable::*rows;
    int filterType; // for the scratch size
    int span;
    std::vector<int> variants;
    bool roundingModes;
};

std::vector<FixedFamily> fixedFamilies()
{
    const std::vector<int> depths = {0, 1, 2, 3}, weighted = {0, 1, 2, 3, 4, 5, 6, 7};
    return {
        {"Prewitt and Sobel x", ownDerivX3x3_IntPlain, &ZofFixedVecTable::derivX3x3, ZOF_FIXED_SOBEL_X, 3, weighted,
         false},
        {"Prewitt and Sobel y", ownDerivY3x3_IntPlain, &ZofFixedVecTable::derivY3x3, ZOF_FIXED_SOBEL_Y, 3, weighted,
         false},
        {"Gauss 3x3", ownGauss3x3_IntPlain, &ZofFixedVecTable::gauss3x3, ZOF_FIXED_GAUSS_3X3, 3, depths, false},
        {"Laplace 3x3 and sharpen", ownLaplace3x3_IntPlain, &ZofFixedVecTable::laplace3x3, ZOF_FIXED_SHARPEN_3X3, 3,
         weighted, false},
        {"high-pass 5x5", ownHipass5x5_IntPlain, &ZofFixedVecTable::hipass5x5, ZOF_FIXED_HIPASS_5X5, 5, depths, false},
        {"Laplace 5x5", ownLaplace5x5_IntPlain, &ZofFixedVecTable::laplace5x5, ZOF_FIXED_LAPLACE_5X5, 5, depths,
         false},
        {"Gauss 5x5", gauss5x5Plain, &ZofFixedVecTable::gauss5x5, ZOF_FIXED_GAUSS_5X5, 5, depths, true},
    };
}

// How a kernel sees its rows: every channel of pixel-order rows (Cn), the
// channel of interest of such rows (Coi), or one channel (C1).
struct FixedLayout {
    const char *name;
    int channels;
    bool coi;
};
const FixedLayout kFixedLayouts[] = {
    {"C1", 1, false}, {"Cn 2", 2, false}, {"Cn 3", 3, false}, {"Cn 4", 4, false}, {"Coi 3", 3, true},
    {"Coi 4", 4, true},
};

// The rows of one call, each row step odd, and exactly the bytes the kernel
// may touch: the source ends with the last sample the last window reads
// (Coi: the channel of interest of its last pixel), the destination with the
// last stored sample.
struct FixedRowsCase {
    int width, height, channels, span, bytes, storeStep;
    int rowLength() const { return width * channels; }
    int srcStep() const { return (rowLength() + (span - 1) * channels) * bytes + 1 + 2 * (width % 3); }
    int dstStep() const { return rowLength() * bytes + 3 + 2 * (width % 2); }
    size_t srcSize() const
    {
        const int last = storeStep == 1 ? rowLength() + (span - 1) * channels : rowLength() + (span - 2) * channels + 1;
        return static_cast<size_t>(srcStep()) * (height + span - 2) + static_cast<size_t>(last) * bytes;
    }
    size_t dstSize() const
    {
        return static_cast<size_t>(dstStep()) * (height - 1) + static_cast<size_t>(rowLength() - storeStep + 1) * bytes;
    }
};

// The destination after one call of the vector rows of `table`, or nothing
// where they do not apply; without a table, after the plain driver.
std::vector<unsigned char> runFixedRows(const FixedFamily &f, const ZofFixedVecTable *table, int variant,
                                        const FixedRowsCase &c, const std::vector<unsigned char> &src)
{
    std::vector<unsigned char> dst(c.dstSize(), 0x5A);
    std::vector<int32_t> scratch(static_cast<size_t>(ownFixedScratchWords(f.filterType, c.width, c.channels)));
    const int n = c.rowLength(), ch = c.channels;
    if (!table) {
        f.plain(src.data(), dst.data(), c.srcStep(), c.dstStep(), n, c.height, scratch.data(), ch, c.storeStep,
                variant);
        return dst;
    }
    const ZofFixedVecRows rows = table->*f.rows;
    if (!rows || !rows(src.data(), dst.data(), c.srcStep(), c.dstStep(), n, c.height, scratch.data(), ch,
                       c.storeStep, variant))
        return {};
    return dst;
}

std::vector<unsigned char> fixedSource(const FixedRowsCase &c, std::mt19937 &rng)
{
    std::vector<unsigned char> src(c.srcSize());
    for (unsigned char &b : src)
        b = static_cast<unsigned char>(rng());
    // Runs of each depth's extremes (as bytes: 00, FF, 7F and 80), so that
    // the largest results of each sign occur and saturate.
    static const unsigned char kEnds[4] = {0x00, 0xFF, 0x7F, 0x80};
    for (size_t i = 0; i + 1 < src.size(); i += 2 + rng() % 5) {
        const size_t run = 1 + rng() % 24;
        const unsigned char hi = kEnds[rng() % 4], lo = c.bytes == 2 ? (hi & 0x80 ? 0x00 : 0xFF) : hi;
        for (size_t k = 0; k < run && i + 1 < src.size(); ++k, i += c.bytes) {
            src[i] = c.bytes == 2 ? lo : hi;
            if (c.bytes == 2)
                src[i + 1] = hi;
        }
    }
    return src;
}

// The host's rounding mode, put back at the end of a test.
struct RestoreRounding {
    const unsigned entry = platControlFp(0, 0);
    ~RestoreRounding() { platControlFp(entry, kPlatMcwRc); }
};

// Widths 1 to 67 in every layout, each depth and weighting, three heights:
// the AVX2 rows, the SSE2 rows and the plain drivers give the same bytes.
TEST(CpuSiblings, FixedFilterRowsAVX2GiveTheSSE2AndPlainSamples)
{
    const bool avx2 = haveAvx2();
    std::mt19937 rng(28);
    int sse2Ran = 0, avx2Ran = 0;
    const RestoreRounding restore;
    for (const FixedFamily &f : fixedFamilies())
        for (const unsigned mode : {kPlatRcNear, kPlatRcDown, kPlatRcUp, kPlatRcChop})
            for (const int variant : f.variants)
                for (const FixedLayout &layout : kFixedLayouts)
                    for (int width = 1; width <= 67 && (f.roundingModes || mode == kPlatRcNear); ++width) {
                        SCOPED_TRACE(std::string(f.name) + ", variant " + std::to_string(variant) + ", " +
                                     layout.name + ", width " + std::to_string(width) + ", rounding " +
                                     std::to_string(mode >> 8));
                        platControlFp(mode, kPlatMcwRc);
                        const int bytes = (variant & 2) ? 2 : 1;
                        const FixedRowsCase c{width, 1 + width % 3 + (width % 5 == 0 ? 4 : 0), layout.channels,
                                              f.span, bytes, layout.coi ? layout.channels : 1};
                        const std::vector<unsigned char> src = fixedSource(c, rng);
                        const std::vector<unsigned char> plain = runFixedRows(f, nullptr, variant, c, src);
                        const std::vector<unsigned char> sse2 = runFixedRows(f, &ownFixedVecSse2, variant, c, src);
                        if (!sse2.empty()) {
                            ++sse2Ran;
                            ASSERT_EQ(sse2, plain);
                        }
                        if (!avx2)
                            continue;
                        const std::vector<unsigned char> fast = runFixedRows(f, &ownFixedVecAvx2, variant, c, src);
                        if (!fast.empty()) {
                            ++avx2Ran;
                            ASSERT_EQ(fast, sse2.empty() ? plain : sse2);
                        }
                    }
    EXPECT_GT(sse2Ran, 1000);
    if (!avx2)
        GTEST_SKIP() << "no AVX2 on this processor: the SSE2 rows alone were compared";
    EXPECT_GT(avx2Ran, 4000);
}

} // namespace
