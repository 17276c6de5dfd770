// The kernel level a process runs and the AVX2 siblings of the kernels:
// each sibling gives its baseline kernel's bytes on seeded random data.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "filters/ownMorph.h"
#include "filters/zofBlur.h"
#include "filters/zofcnv2d.h"
#include "filters/zofnlf_kernels.h"
#include "filters/zofnlf_vec.h"
#include "owncpu.h"
#include "platform/platform.h"
#include "support/common/guard.h"
#include "support/common/images.h"
#include "support/common/pixels.h"
#include "unit/conv_support.h"
#include "zoferr.h"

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

// ---- the convolution's exact rows --------------------------------------------

// One integer kernel of the convolution, prepared as the driver prepares
// it for 8U rows.
struct ConvKernelCase {
    const char *name;
    int nCols, nRows, anchorX, anchorY;
    std::vector<int> w;
    int shift, method;
};

std::vector<int> outerProduct(const std::vector<int> &column, const std::vector<int> &row)
{
    std::vector<int> w;
    for (int c : column)
        for (int r : row)
            w.push_back(c * r);
    return w;
}

// Every route of the exact rows: a column then a row pass (taps 1 to 5 and
// more, in signed and unsigned lanes), and the direct route for kernels that
// are no product, with each way of finishing a response.
std::vector<ConvKernelCase> convKernelCases()
{
    const std::vector<int> b3 = {1, 2, 1}, b5 = {1, 4, 6, 4, 1}, d3 = {-1, 0, 1};
    const std::vector<int> sharpen = {0, -1, 0, -1, 5, -1, 0, -1, 0};
    const std::vector<int> mixed = {3, -1, 0, 2, -7, 5, 1, 0, -2, 4, 6, -3}; // 4x3, no product
    return {
        {"binomial 3x3, shift 4", 3, 3, 1, 1, outerProduct(b3, b3), 4, ZOF_COMBINE_SUM},
        {"binomial 5x5, shift 8", 5, 5, 2, 2, outerProduct(b5, b5), 8, ZOF_COMBINE_SUM},
        {"binomial 5x5 squared", 5, 5, 2, 2, outerProduct(b5, b5), 0, ZOF_COMBINE_SUM_SQUARES},
        {"binomial 5x5, shift 16", 5, 5, 2, 2, outerProduct(b5, b5), 16, ZOF_COMBINE_SUM},
        {"binomial 5x5, shift 17", 5, 5, 1, 3, outerProduct(b5, b5), 17, ZOF_COMBINE_SUM},
        {"Sobel x", 3, 3, 1, 1, outerProduct(b3, d3), 0, ZOF_COMBINE_SUM},
        {"Sobel x squared", 3, 3, 1, 1, outerProduct(b3, d3), 0, ZOF_COMBINE_SUM_SQUARES},
        {"Sobel x magnitude", 3, 3, 1, 1, outerProduct(b3, d3), 0, ZOF_COMBINE_ROOT_SUM_SQUARES},
        {"Sobel y, shift 1", 3, 3, 1, 1, outerProduct(d3, b3), 1, ZOF_COMBINE_SUM},
        {"Sobel y, shift 31", 3, 3, 2, 0, outerProduct(d3, b3), -1, ZOF_COMBINE_SUM},
        {"one tap of 3x3", 3, 3, 1, 1, outerProduct({0, 1, 0}, {0, 1, 0}), 0, ZOF_COMBINE_SUM},
        {"4x2 product", 4, 2, 3, 1, outerProduct({2, -1}, {1, 3, -2, 1}), 2, ZOF_COMBINE_SUM},
        {"7x7 product", 7, 7, 3, 3, outerProduct({1, 1, 2, 1, 1, 1, 1}, {1, -1, 1, 2, 1, 1, -1}), 3,
         ZOF_COMBINE_SUM},
        {"sharpen", 3, 3, 1, 1, sharpen, 0, ZOF_COMBINE_SUM},
        {"sharpen magnitude", 3, 3, 1, 1, sharpen, 0, ZOF_COMBINE_ROOT_SUM_SQUARES},
        {"4x3 no product", 4, 3, 1, 2, mixed, 2, ZOF_COMBINE_SUM},
        {"4x3 no product squared", 4, 3, 0, 0, mixed, 0, ZOF_COMBINE_SUM_SQUARES},
        {"2x2 no product", 2, 2, 1, 0, {1, 2, 3, -4}, 0, ZOF_COMBINE_SUM},
        {"7x1 row", 7, 1, 3, 0, {1, -2, 3, 4, -5, 6, 7}, 1, ZOF_COMBINE_SUM},
        {"1x5 column", 1, 5, 0, 4, {3, 1, -4, 1, 5}, 0, ZOF_COMBINE_SUM},
        {"one weight", 1, 1, 0, 0, {3}, 0, ZOF_COMBINE_SUM},
        {"unsigned 2x1 squared", 2, 1, 1, 0, {200, 57}, 0, ZOF_COMBINE_SUM_SQUARES},
        {"unsigned 2x1 magnitude", 2, 1, 1, 0, {200, 57}, 0, ZOF_COMBINE_ROOT_SUM_SQUARES},
        {"signed limit, shift 15", 2, 1, 0, 0, {128, -128}, 15, ZOF_COMBINE_SUM},
    };
}

struct PreparedKernel {
    KernelList kernels;
    ZofKernelOps ops = {};
    ZofKernelSet set = {};
    explicit PreparedKernel(const ConvKernelCase &c)
    {
        kernels.add(c.nCols, c.nRows, c.anchorX, c.anchorY, c.w, c.shift);
        set.kernels = kernels.data();
        set.nKernels = 1;
        set.combineMethod = c.method;
        set.ops = &ops;
        EXPECT_EQ(ownPrepareKernels(&set, 0, ZOF_DEPTH_8U), 0);
    }
    ~PreparedKernel() { ownReleaseKernelWeights(&set); }
    PreparedKernel(const PreparedKernel &) = delete;
    PreparedKernel &operator=(const PreparedKernel &) = delete;
};

// A width x height rectangle of pixels of `ps` samples: its source rows
// (with the windows' margins) and destination rows, each row padded by an
// odd number of bytes.
struct ConvRects {
    int ps, width, height;
    ptrdiff_t srcStep, dstStep;
    std::vector<unsigned char> src, dst;
};

ConvRects convRects(const ConvKernelCase &c, int ps, int width, unsigned seed)
{
    ConvRects r;
    r.ps = ps;
    r.width = width;
    r.height = 2 + width % 3;
    r.srcStep = static_cast<ptrdiff_t>(width + c.nCols - 1) * ps + 1 + 2 * (width % 4);
    r.dstStep = static_cast<ptrdiff_t>(width) * ps + 3 + 2 * (width % 2);
    std::mt19937 rng(seed);
    r.src.resize(static_cast<size_t>(r.srcStep * (r.height + c.nRows - 1)));
    for (unsigned char &b : r.src)
        b = static_cast<unsigned char>(rng());
    // Runs of the extremes, so that the largest responses of each sign occur.
    for (size_t i = 0; i < r.src.size() / 3; ++i)
        r.src[i] = (rng() & 1) ? 255 : 0;
    r.dst.assign(static_cast<size_t>(r.dstStep * r.height), 0xA5);
    return r;
}

// The destination bytes (padding included) after the exact rows with
// `kernel`, or after the float rows for a null kernel.
std::vector<unsigned char> runConvRows(ZofExactRowsKernel kernel, const PreparedKernel &k, ConvRects r)
{
    const ZofConvKernel *record = static_cast<const ZofConvKernel *>(k.set.kernels[0]);
    const unsigned char *at = r.src.data() + record->anchorY * r.srcStep + record->anchorX * r.ps;
    ZofKernelSet set = k.set;
    const int srcStep = static_cast<int>(r.srcStep), dstStep = static_cast<int>(r.dstStep);
    const int result = kernel ? ownConvExactRows8uWith(kernel, at, srcStep, r.ps, r.dst.data(), dstStep, r.width,
                                                       r.height, &set)
                              : ownConvAll8uPlain(at, srcStep, r.ps, r.dst.data(), dstStep, r.ps, 0, r.width,
                                                  r.height, nullptr, &set);
    EXPECT_EQ(result, 0);
    return r.dst;
}

TEST(CpuSiblings, ConvExactRowsAVX2GivesTheSSE2AndFloatRowsBytes)
{
    if (!haveAvx2())
        GTEST_SKIP() << "no AVX2 on this processor";
    std::vector<int> widths;
    for (int w = 1; w <= 67; ++w)
        widths.push_back(w);
    widths.push_back(100);
    widths.push_back(255);
    unsigned seed = 1;
    for (const ConvKernelCase &c : convKernelCases()) {
        const PreparedKernel k(c);
        for (int ps = 1; ps <= 5; ++ps)
            for (int width : widths) {
                const ConvRects r = convRects(c, ps, width, seed++);
                const std::vector<unsigned char> sse2 = runConvRows(ownConvExactRowsSse2, k, r);
                const std::vector<unsigned char> avx2 = runConvRows(ownConvExactRowsAvx2, k, r);
                ASSERT_EQ(avx2, sse2) << c.name << ", " << ps << " samples a pixel, width " << width;
                ASSERT_EQ(sse2, runConvRows(nullptr, k, r))
                    << c.name << ", " << ps << " samples a pixel, width " << width;
            }
    }
}

// ---- the morphology's row reductions ------------------------------------------

const ZofMorphRowKernels *const kMorphRowTables[] = {&ownMorphRowsPlain, &ownMorphRowsSse2, &ownMorphRowsAvx2};
const char *const kMorphRowTableNames[] = {"plain", "SSE2", "AVX2"};

// One reduction by each table: separate rows that end at a guard page (any
// read past them faults) into a destination that ends at one too, and the
// same in place, the rows overlapping the destination at higher addresses
// as the horizontal pass has them.  Every table gives the plain bytes,
// untouched bytes included.
TEST(CpuSiblings, MorphRowReductionsAVX2GiveTheSSE2AndPlainSamples)
{
    if (!haveAvx2())
        GTEST_SKIP() << "no AVX2 on this processor";
    const int kMaxRows = 7;
    const size_t kBytes = 1024;
    std::vector<std::unique_ptr<GuardedBuffer>> rowBuffers;
    for (int i = 0; i < kMaxRows; ++i)
        rowBuffers.emplace_back(new GuardedBuffer(kBytes));
    GuardedBuffer dstBuffer(kBytes);
    std::mt19937 rng(7);
    std::vector<int64_t> counts;
    for (int64_t n = 0; n <= 67; ++n)
        counts.push_back(n);
    for (int64_t n : {96, 129, 255, 300})
        counts.push_back(n);
    int compared = 0;
    for (int d = 0; d < 2; ++d)
        for (int reduction : {kMorphMin, kMorphMax})
            for (int nRows = 1; nRows <= kMaxRows; ++nRows)
                for (const int64_t n : counts) {
                    SCOPED_TRACE(std::to_string(d ? 16 : 8) + "-bit, " + (reduction == kMorphMin ? "min" : "max") +
                                 ", " + std::to_string(nRows) + " rows of " + std::to_string(n));
                    const size_t rowBytes = static_cast<size_t>(n) * (d ? 2 : 1);
                    const unsigned char *rows[kMaxRows];
                    for (int i = 0; i < nRows; ++i) {
                        unsigned char *row = rowBuffers[i]->data() + kBytes - rowBytes;
                        for (size_t b = 0; b < rowBytes; ++b)
                            row[b] = static_cast<unsigned char>(rng());
                        rows[i] = row;
                    }
                    std::vector<unsigned char> want;
                    for (int t = 0; t < 3; ++t) {
                        memset(dstBuffer.data(), 0xA5, kBytes);
                        kMorphRowTables[t]->reduce[d][reduction](dstBuffer.data() + kBytes - rowBytes, rows, nRows,
                                                                 n);
                        const std::vector<unsigned char> got(dstBuffer.data(), dstBuffer.data() + kBytes);
                        if (t == 0)
                            want = got;
                        else
                            ASSERT_EQ(got, want) << kMorphRowTableNames[t];
                    }
                    // In place: rows[i] = dst + i * shift samples.
                    const int shift = 1 + static_cast<int>(rng() % 8);
                    const size_t span = rowBytes + static_cast<size_t>((nRows - 1) * shift * (d ? 2 : 1));
                    std::vector<unsigned char> start(span + 1); // never empty: its data is copied
                    for (unsigned char &b : start)
                        b = static_cast<unsigned char>(rng());
                    for (int t = 0; t < 3; ++t) {
                        unsigned char *base = dstBuffer.data() + kBytes - span;
                        memcpy(base, start.data(), span);
                        const unsigned char *overlapping[kMaxRows];
                        for (int i = 0; i < nRows; ++i)
                            overlapping[i] = base + static_cast<size_t>(i * shift * (d ? 2 : 1));
                        kMorphRowTables[t]->reduce[d][reduction](base, overlapping, nRows, n);
                        const std::vector<unsigned char> got(base, base + span);
                        if (t == 0)
                            want = got;
                        else
                            ASSERT_EQ(got, want) << kMorphRowTableNames[t] << " in place, shift " << shift;
                    }
                    ++compared;
                }
    EXPECT_EQ(compared, 2 * 2 * kMaxRows * static_cast<int>(counts.size()));
}

// The whole operations through the separable rows with the AVX2 loops and
// with the SSE2 ones (which the morphology's tests hold to the plain ones),
// on host images with odd row steps (16-bit rows at odd addresses), every
// layout those rows serve, ROIs and every border mode, windows from 3 x 3
// up to beyond the image (heights 1 to 13: all rows at once, direct rows,
// blocks of rows), each operation with each window across the widths.
struct MorphLayout {
    int channels, order, alpha, coi;
};

std::vector<unsigned char> morphBytes(int operation, const ImageShape &shape, const MorphLayout &layout, int n,
                                      int path, unsigned seed)
{
    static const char *const kNames[] = {"zofErode", "zofDilate", "zofOpen", "zofClose"};
    HostImage src = makeHostImage(shape, 1 + static_cast<int>(seed % 3) * 2);
    HostImage dst = makeHostImage(shape, 3);
    if (!src.image || !dst.image)
        return {};
    fillRandom(src.image.get(), seed);
    fillRandom(dst.image.get(), seed + 1);
    const int sides[4] = {ZOF_BORDER_SIDE_TOP, ZOF_BORDER_SIDE_BOTTOM, ZOF_BORDER_SIDE_LEFT, ZOF_BORDER_SIDE_RIGHT};
    for (int i = 0; i < 4; ++i)
        zofSetBorderMode(src.image.get(), static_cast<int>(seed + i) % 4, sides[i], static_cast<int>(seed * 37 % 256));
    const bool roi = seed % 3 != 0 && shape.width > 2 && shape.height > 2;
    if (roi || layout.coi) {
        setRoi(src.image.get(), layout.coi, roi ? 1 : 0, roi ? 1 : 0, shape.width - (roi ? 2 : 0),
               shape.height - (roi ? 1 : 0));
        setRoi(dst.image.get(), layout.coi, 0, 0, shape.width, shape.height);
    }
    ownMorphOperate(kNames[operation], operation, src.image.get(), dst.image.get(), n, path);
    if (ownGetErrStatus() != ZOF_STS_OK)
        return {};
    return dst.data;
}

TEST(CpuSiblings, MorphSeparableRowsAVX2GiveTheSSE2Bytes)
{
    if (!haveAvx2())
        GTEST_SKIP() << "no AVX2 on this processor";
    const MorphLayout layouts[] = {
        {1, ZOF_ORDER_INTERLEAVED, 0, 0}, {2, ZOF_ORDER_INTERLEAVED, 0, 0}, {3, ZOF_ORDER_INTERLEAVED, 0, 0},
        {4, ZOF_ORDER_INTERLEAVED, 0, 0}, {3, ZOF_ORDER_PLANAR, 0, 0},      {3, ZOF_ORDER_PLANAR, 0, 2},
        {4, ZOF_ORDER_PLANAR, 4, 0},
    };
    unsigned seed = 1;
    for (unsigned depth : {ZOF_DEPTH_8U, ZOF_DEPTH_16U})
        for (const MorphLayout &layout : layouts)
            for (int width = 1; width <= 67; ++width) {
                const int height = 1 + (width * 7 + layout.channels) % 13;
                const ImageShape shape =
                    makeShape(depth, layout.channels, width, height, layout.order, layout.alpha);
                for (int n : {1, 2, 7, 20}) {
                    const int operation = (width + n) % 4;
                    SCOPED_TRACE(std::to_string(depth) + "-bit, " + std::to_string(layout.channels) +
                                 " channels, order " + std::to_string(layout.order) + ", coi " +
                                 std::to_string(layout.coi) + ", " + std::to_string(width) + " x " +
                                 std::to_string(height) + ", operation " + std::to_string(operation) + ", n " +
                                 std::to_string(n));
                    const std::vector<unsigned char> sse2 =
                        morphBytes(operation, shape, layout, n, kMorphPathSse2, seed);
                    ASSERT_FALSE(sse2.empty());
                    EXPECT_EQ(morphBytes(operation, shape, layout, n, kMorphPathAvx2, seed), sse2);
                    ++seed;
                }
            }
}

} // namespace
