// The super-sampling's AVX2 rows against its SSE2 rows and its plain float
// passes, through the kernels: seeded random 8U and 16U samples (a share of
// them at the extremes, for the largest sums) and 32F ones, every
// layout the rows serve, odd widths and odd row steps, each image ending at
// a guard page so that a read or write past its last sample faults.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "geometry/owndecim.h"
#include "platform/platform.h"
#include "support/common/guard.h"

namespace {

bool haveAvx2() { return (platCpuFeatures() & kPlatCpuAvx2) != 0; }

// Which samples of a pixel (or which planes) are processed.
enum class Kind { Pixels, OneChannel, BesideAlpha, Planes };

struct Layout {
    Kind kind;
    int channels;
};

const Layout kLayouts[] = {
    {Kind::Pixels, 1},     {Kind::Pixels, 2},      {Kind::Pixels, 3}, {Kind::Pixels, 4},
    {Kind::OneChannel, 3}, {Kind::BesideAlpha, 4}, {Kind::Planes, 3},
};

struct Case {
    int S; // bytes a sample
    Layout layout;
    float xScale, yScale;
    int outW, outH;
    float x0, y0;   // where the piece starts in the source
    int extraCols;  // source columns beyond the last cell
    int pad;        // bytes past each row's samples
};

std::string describe(const Case &c)
{
    static const char *const kKinds[] = {"pixels", "one channel", "beside alpha", "planes"};
    return std::to_string(c.S * 8) + "-bit, " + std::to_string(c.layout.channels) + " channels, " +
           kKinds[static_cast<int>(c.layout.kind)] + ", cells " + std::to_string(c.xScale) + " x " +
           std::to_string(c.yScale) + ", " + std::to_string(c.outW) + " x " + std::to_string(c.outH) + " from (" +
           std::to_string(c.x0) + ", " + std::to_string(c.y0) + "), pad " + std::to_string(c.pad);
}

struct Result {
    std::vector<unsigned char> dst;
    float xPos, yPos;
    int written;
};

Result run(ZofDecimateKernel kernel, const Case &c, unsigned seed)
{
    const long long S = c.S;
    const int L = c.layout.channels;
    const bool planes = c.layout.kind == Kind::Planes;
    // Whole cells with no extra columns end at the source's last sample.
    const int srcW = static_cast<int>(std::ceil(c.x0 + c.outW * c.xScale)) + c.extraCols;
    const int srcH = static_cast<int>(std::ceil(c.y0 + c.outH * c.yScale));
    const int Ps = planes ? 1 : L;
    const long long srcRow = srcW * Ps * S + c.pad, dstRow = c.outW * Ps * S + (c.pad * 3) % 7;
    const long long srcPlane = srcH * srcRow, dstPlane = c.outH * dstRow;
    // The last row of the last plane ends at the guard page.
    const long long srcBytes = (planes ? (L - 1) * srcPlane : 0) + (srcH - 1) * srcRow + srcW * Ps * S;
    const long long dstBytes = (planes ? (L - 1) * dstPlane : 0) + (c.outH - 1) * dstRow + c.outW * Ps * S;
    GuardedBuffer src(static_cast<size_t>(srcBytes)), dst(static_cast<size_t>(dstBytes));
    std::mt19937 rng(seed);
    if (S == 4) {
        // Finite floats of both signs, zeros of both signs among them, at
        // every sample of every row (the rows need not be 4-byte aligned):
        // which NaN a sum of two gives is no sample the kernels compute.
        for (long long i = 0; i < srcBytes; ++i)
            src.data()[i] = static_cast<unsigned char>(rng());
        const long long rows = srcBytes / srcRow + 1;
        for (long long r = 0; r < rows; ++r)
            for (long long x = 0; x < srcW * Ps; ++x) {
                const long long at = r * srcRow + x * 4;
                if (at + 4 > srcBytes)
                    break;
                const int pick = static_cast<int>(rng() % 16);
                const float v = pick == 0   ? 0.0f
                                : pick == 1 ? -0.0f
                                            : static_cast<float>(static_cast<int>(rng() % 200001) - 100000) / 37.0f;
                memcpy(src.data() + at, &v, sizeof v);
            }
    } else {
        for (long long i = 0; i < srcBytes; ++i)
            src.data()[i] = static_cast<unsigned char>(rng());
        for (long long i = 0; i < srcBytes / 3; ++i)
            src.data()[rng() % srcBytes] = (rng() & 1) ? 0xFF : 0x00;
    }
    memset(dst.data(), 0xA5, static_cast<size_t>(dstBytes));

    const unsigned char *from = src.data();
    long long srcChan = S, dstChan = S;
    int processed = L;
    switch (c.layout.kind) {
    case Kind::Pixels: break;
    case Kind::OneChannel:
        from += S;
        processed = 1;
        break;
    case Kind::BesideAlpha: processed = L - 1; break;
    case Kind::Planes:
        srcChan = srcPlane;
        dstChan = dstPlane;
        break;
    }
    unsigned char *to = dst.data() + (c.layout.kind == Kind::OneChannel ? S : 0);
    Result r;
    r.xPos = c.x0;
    r.yPos = c.y0;
    r.written = kernel(from, to, dstChan, processed * dstChan, Ps, static_cast<long long>(c.outW) * Ps, dstRow,
                       c.outH * dstRow, srcChan, Ps, static_cast<long long>(srcW) * Ps, srcRow, srcH * srcRow,
                       c.xScale, c.yScale, &r.xPos, &r.yPos);
    r.dst.assign(dst.data(), dst.data() + dstBytes);
    return r;
}

struct Siblings {
    ZofDecimateKernel plain, sse2, avx2;
};

void compare(const Siblings &k, const Case &c, unsigned seed)
{
    SCOPED_TRACE(describe(c));
    const Result sse2 = run(k.sse2, c, seed);
    const Result avx2 = run(k.avx2, c, seed);
    if (k.plain) {
        const Result plain = run(k.plain, c, seed);
        ASSERT_EQ(plain.written, 1);
        ASSERT_EQ(sse2.dst, plain.dst);
    }
    ASSERT_EQ(sse2.written, 1);
    ASSERT_EQ(avx2.dst, sse2.dst);
    EXPECT_EQ(avx2.written, 1);
    EXPECT_EQ(avx2.xPos, sse2.xPos);
    EXPECT_EQ(avx2.yPos, sse2.yPos);
}

// 32F has only the float passes: its SSE2 kernel is the plain one.
const Siblings kSiblings[] = {
    {ownDecimateSuper8uPlain, ownDecimateSuper8uSse2, ownDecimateSuper8uAvx2},
    {ownDecimateSuper16uPlain, ownDecimateSuper16uSse2, ownDecimateSuper16uAvx2},
    {nullptr, ownDecimateSuper32fSse2, ownDecimateSuper32fAvx2},
};
const Siblings &siblingsOf(int S) { return kSiblings[S == 1 ? 0 : S == 2 ? 1 : 2]; }

// Whole cells of every shape the rows take apart (2 x 2 in the vector rows,
// up to 4 pixels wide by shuffled cell rows, the others by gathered sums;
// areas of two to the power and not) and cells that are not whole (the float
// passes), 2 x 2 across the widths 1 to 67 and the others across 1 to 19 and
// a few beyond, so that every step of each loop meets every tail.
TEST(DecimateSiblings, CellsAVX2GiveTheSSE2AndPlainSamples)
{
    if (!haveAvx2())
        GTEST_SKIP() << "no AVX2 on this processor";
    const float cells[][2] = {{2, 2}, {3, 3}, {4, 4}, {2, 1},    {1, 2},        {1, 1},
                              {3, 2}, {5, 3}, {4, 3}, {2.5f, 2.5f}, {1.5f, 1.25f}};
    unsigned seed = 1;
    for (const int S : {1, 2, 4})
        for (const Layout &layout : kLayouts)
            for (const auto &cell : cells)
                for (int outW = 1; outW <= 67; ++outW) {
                    if (cell[0] * cell[1] != 4 && outW > 19 && outW != 23 && outW != 32 && outW != 45 && outW != 67)
                        continue;
                    const int outH = 1 + outW % 3;
                    const Case c{S, layout, cell[0], cell[1], outW, outH, 0.0f, 0.0f, outW % 4 == 3, outW % 5};
                    compare(siblingsOf(S), c, seed++);
                    if (HasFatalFailure())
                        return;
                }
}

// Starts on whole pixels other than the origin, cells of more than 257
// rows (beyond the 8U rows' 16-bit column sums) and of 16 x 16, and starts
// and scales that are not whole (the float passes, for every kernel).
TEST(DecimateSiblings, StartsTallCellsAndFractionsGiveTheSSE2AndPlainSamples)
{
    if (!haveAvx2())
        GTEST_SKIP() << "no AVX2 on this processor";
    struct Shape {
        float xScale, yScale;
        int outW, outH;
        float x0, y0;
    };
    const Shape shapes[] = {
        {2, 2, 45, 3, 3, 1},     {3, 3, 29, 2, 1, 2},     {1, 260, 19, 1, 0, 0},   {2, 300, 9, 1, 1, 0},
        {16, 16, 9, 2, 0, 0},    {16, 16, 3, 1, 5, 3},    {2.5f, 2.5f, 27, 3, 0, 0}, {2, 2, 33, 3, 0.5f, 0},
        {3, 3, 21, 2, 0, 1.25f}, {1.5f, 2, 31, 4, 0, 0},
    };
    unsigned seed = 1000;
    for (const int S : {1, 2, 4})
        for (const Layout &layout : kLayouts)
            for (const Shape &sh : shapes) {
                const Case c{S, layout, sh.xScale, sh.yScale, sh.outW, sh.outH, sh.x0, sh.y0, 1, 3};
                compare(siblingsOf(S), c, seed++);
                if (HasFatalFailure())
                    return;
            }
}

} // namespace
