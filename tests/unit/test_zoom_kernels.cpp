// The linear and cubic zoom kernels: the SSE2 and AVX2 x passes and blends
// against the plain kernels, byte for byte, on seeded random samples and
// tables that reach the first and last samples a kernel may read, in buffers
// that end (or start) at a guard page.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/zofZoom_kernels.h"
#include "platform/platform.h"
#include "support/common/guard.h"

namespace {

// One kernel with its steps plain, SSE2 and AVX2.
enum Level { kPlain, kSse2, kAvx2 };

struct KernelLevels {
    const char *name;
    int bytes;
    bool isFloat, pixel, cubic;
    ZofZoomLinearKernel linear[3];
    ZofZoomCubicKernel cubicOf[3];
};

const KernelLevels kKernels[] = {
    {"linear 8u pixel", 1, false, true, false,
     {ownZoomLinear8uPixelPlain, ownZoomLinear8uPixel, ownZoomLinear8uPixelAvx2}, {}},
    {"linear 16u pixel", 2, false, true, false,
     {ownZoomLinear16uPixelPlain, ownZoomLinear16uPixel, ownZoomLinear16uPixelAvx2}, {}},
    {"linear 32f pixel", 4, true, true, false,
     {ownZoomLinear32fPixelPlain, ownZoomLinear32fPixel, ownZoomLinear32fPixelAvx2}, {}},
    {"linear 8u plane", 1, false, false, false,
     {ownZoomLinear8uPlanePlain, ownZoomLinear8uPlane, ownZoomLinear8uPlaneAvx2}, {}},
    {"linear 16u plane", 2, false, false, false,
     {ownZoomLinear16uPlanePlain, ownZoomLinear16uPlane, ownZoomLinear16uPlaneAvx2}, {}},
    {"linear 32f plane", 4, true, false, false,
     {ownZoomLinear32fPlanePlain, ownZoomLinear32fPlane, ownZoomLinear32fPlaneAvx2}, {}},
    {"cubic 8u pixel", 1, false, true, true, {},
     {ownZoomCubic8uPixelPlain, ownZoomCubic8uPixel, ownZoomCubic8uPixelAvx2}},
    {"cubic 16u pixel", 2, false, true, true, {},
     {ownZoomCubic16uPixelPlain, ownZoomCubic16uPixel, ownZoomCubic16uPixelAvx2}},
    {"cubic 32f pixel", 4, true, true, true, {},
     {ownZoomCubic32fPixelPlain, ownZoomCubic32fPixel, ownZoomCubic32fPixelAvx2}},
    {"cubic 8u plane", 1, false, false, true, {},
     {ownZoomCubic8uPlanePlain, ownZoomCubic8uPlane, ownZoomCubic8uPlaneAvx2}},
    {"cubic 16u plane", 2, false, false, true, {},
     {ownZoomCubic16uPlanePlain, ownZoomCubic16uPlane, ownZoomCubic16uPlaneAvx2}},
    {"cubic 32f plane", 4, true, false, true, {},
     {ownZoomCubic32fPlanePlain, ownZoomCubic32fPlane, ownZoomCubic32fPlaneAvx2}},
};

bool haveAvx2() { return (platCpuFeatures() & kPlatCpuAvx2) != 0; }

// The layout of one run: samples a pixel processed (n) and stored (steps),
// the output size and the source's.
struct Shape {
    int n, srcPixelStep, dstPixelStep, planes;
    int outW, outH, srcW, srcH;
    bool masked;
    // Columns in increasing order, as a zoom's tables are (else random).
    bool sorted;
};

// Random bytes; with 32F samples, finite values at every sample of rows
// `step` bytes apart (NaN payloads are not the same in every evaluation
// order), or with `specials` also NaNs (of random payloads) and infinities
// at one sample in eight.
void fill(std::mt19937 &rng, unsigned char *p, size_t bytes, bool isFloat, int step = 0, bool specials = false)
{
    for (size_t i = 0; i < bytes; ++i)
        p[i] = static_cast<unsigned char>(rng());
    if (!isFloat)
        return;
    std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
    for (size_t row = 0; row < bytes; row += static_cast<size_t>(step))
        for (size_t i = 0; i + 4 <= static_cast<size_t>(step) && row + i + 4 <= bytes; i += 4) {
            float f = value(rng);
            if (specials && rng() % 8 == 0) {
                const uint32_t nan = 0x7F800001u | (static_cast<uint32_t>(rng()) & 0x803FFFFFu) | 0x00400000u;
                const float special[] = {INFINITY, -INFINITY, 0.0f};
                memcpy(&f, &nan, 4);
                if (rng() % 3 == 0)
                    f = special[rng() % 3];
            }
            memcpy(p + row + i, &f, 4);
        }
}

// A float's bits; every NaN counts as one value.
uint32_t bitsOrNan(const unsigned char *p)
{
    float f;
    memcpy(&f, p, 4);
    uint32_t bits;
    memcpy(&bits, p, 4);
    return f != f ? 0x7FC00000u : bits;
}

// Runs one kernel at levels plain .. `top` on the same random source, tables
// and destination; the destinations must agree byte for byte (with
// `specials`, 32F samples bit for bit where they are numbers and NaN where
// the others give NaN).  The source ends with the last sample a kernel may
// read, or starts with the first.
void compareOnce(const KernelLevels &k, const Shape &s, std::mt19937 &rng, GuardSide side, const std::string &what,
                 Level top = kSse2, bool specials = false)
{
    const int b = k.bytes;
    const int perPixel = k.pixel ? s.srcPixelStep : 1;
    // Odd row steps: rows are addressed in bytes.
    const int srcStep = s.srcW * perPixel * b + 3;
    const long long srcPlane = static_cast<long long>(srcStep) * s.srcH;
    const int planes = k.pixel ? 1 : s.planes;
    // The last row's padding and the pixel's samples beyond the processed
    // ones are never read.
    const int unread = 3 + (k.pixel ? (s.srcPixelStep - s.n) * b : 0);
    GuardedBuffer source(static_cast<size_t>(srcPlane * planes - unread), side);
    fill(rng, source.data(), source.size(), k.isFloat, srcStep, specials);

    const int dstPerPixel = k.pixel ? s.dstPixelStep : 1;
    const int dstStep = s.outW * dstPerPixel * b + 5;
    const long long dstPlane = static_cast<long long>(dstStep) * s.outH;
    std::vector<unsigned char> dstPlain(static_cast<size_t>(dstPlane * planes));
    fill(rng, dstPlain.data(), dstPlain.size(), false);
    std::vector<std::vector<unsigned char>> dsts(static_cast<size_t>(top) + 1, dstPlain);

    // Tables: rows never decrease, the first and last read rows and columns
    // at the buffer's ends.
    const int d = k.pixel ? s.srcPixelStep : 1;
    const int lo = k.cubic ? 1 : 0;
    const int hi = k.cubic ? s.srcW - 3 : s.srcW - 2;
    const int rowLo = k.cubic ? 1 : 0, rowHi = k.cubic ? s.srcH - 3 : s.srcH - 2;
    std::vector<long long> rows(static_cast<size_t>(s.outH));
    std::vector<float> rowFr(static_cast<size_t>(s.outH)), colFr(static_cast<size_t>(s.outW));
    std::vector<int> cols(static_cast<size_t>(s.outW));
    std::uniform_int_distribution<int> colPick(lo, hi);
    const bool oneColumn = !k.cubic && rng() % 8 == 0;
    for (int j = 0; j < s.outW; ++j) {
        int c = j == 0 ? lo : j == s.outW - 1 ? hi : colPick(rng);
        cols[static_cast<size_t>(j)] = oneColumn ? -d : c * d;
    }
    int r = rowLo;
    for (int i = 0; i < s.outH; ++i) {
        if (i == s.outH - 1)
            r = rowHi;
        else if (i > 0)
            r = std::min(rowHi, r + static_cast<int>(rng() % 4 == 0 ? rng() % 6 : 0));
        rows[static_cast<size_t>(i)] = static_cast<long long>(r) * srcStep;
    }
    const float edges[] = {0.0f, 1.0f, 0.5f, -1.0f, 2.0f, 0.25f};
    std::uniform_real_distribution<float> fraction(k.cubic ? -1.0f : 0.0f, k.cubic ? 2.0f : 1.0f);
    for (float &f : rowFr)
        f = rng() % 5 == 0 ? edges[rng() % (k.cubic ? 6 : 3)] : fraction(rng);
    for (float &f : colFr)
        f = rng() % 5 == 0 ? edges[rng() % (k.cubic ? 6 : 3)] : fraction(rng);
    if (oneColumn)
        for (float &f : colFr)
            f = 1.0f;
    else if (s.sorted)
        std::sort(cols.begin(), cols.end());

    std::vector<unsigned char> mask;
    const int maskStep = (s.outW + 3 + 7) / 8 + 1;
    if (s.masked) {
        mask.resize(static_cast<size_t>(maskStep) * s.outH);
        for (unsigned char &m : mask)
            m = static_cast<unsigned char>(rng());
    }
    const unsigned char *maskRow = s.masked ? mask.data() : nullptr;
    const size_t floats = static_cast<size_t>(s.outW) * (k.pixel ? s.n : 1);
    std::vector<float> buffers(4 * floats);
    const int count = k.pixel ? s.n : s.planes;
    const long long step8 = k.pixel ? s.srcPixelStep : srcPlane;
    const long long step9 = k.pixel ? s.dstPixelStep : dstPlane;
    for (int level = 0; level <= top; ++level) {
        unsigned char *dst = dsts[static_cast<size_t>(level)].data();
        float *f = buffers.data();
        if (k.cubic)
            k.cubicOf[level](source.data(), dst, srcStep, dstStep, s.outW, s.outH, count, step8, step9, rows.data(),
                             cols.data(), rowFr.data(), colFr.data(), f, f + floats, f + 2 * floats, f + 3 * floats,
                             maskRow, maskStep, 3);
        else
            k.linear[level](source.data(), dst, srcStep, dstStep, s.outW, s.outH, count, step8, step9, rows.data(),
                            cols.data(), rowFr.data(), colFr.data(), f, f + floats, maskRow, maskStep, 3);
    }
    for (int level = specials ? kAvx2 : kSse2; level <= top; ++level) {
        const std::vector<unsigned char> &got = dsts[static_cast<size_t>(level)];
        if (!specials) {
            ASSERT_EQ(dsts[0], got) << what << ", level " << level;
            continue;
        }
        for (int p = 0; p < planes; ++p)
            for (int i = 0; i < s.outH; ++i)
                for (int m = 0; m < s.outW * dstPerPixel; ++m) {
                    const size_t at = static_cast<size_t>(p * dstPlane + static_cast<long long>(i) * dstStep + 4 * m);
                    ASSERT_EQ(bitsOrNan(&dsts[kSse2][at]), bitsOrNan(&got[at]))
                        << what << ", level " << level << ", plane " << p << ", row " << i << ", sample " << m;
                }
    }
}

TEST(ZoomKernels, TheSse2StepsGiveThePlainKernelsBytes)
{
    std::mt19937 rng(20240611);
    const Shape shapes[] = {
        {1, 1, 1, 1, 37, 9, 23, 8, false, false}, {1, 1, 1, 2, 8, 5, 6, 5, false, false},
        {1, 3, 2, 1, 13, 6, 9, 7, false, false},  {3, 3, 3, 1, 19, 7, 11, 6, false, false},
        {3, 4, 4, 1, 17, 5, 8, 6, false, false},  {3, 3, 3, 1, 5, 4, 5, 5, true, false},
        {4, 4, 4, 1, 21, 6, 10, 7, false, false}, {4, 5, 4, 1, 3, 3, 6, 5, false, false},
        {2, 2, 2, 1, 25, 5, 9, 6, false, false},  {1, 2, 1, 3, 30, 8, 40, 9, true, false},
        {1, 1, 1, 1, 3, 2, 4, 4, false, false},   {3, 3, 3, 1, 1, 2, 4, 4, false, false},
    };
    for (const KernelLevels &k : kKernels)
        for (const Shape &s : shapes)
            for (GuardSide side : {GuardSide::After, GuardSide::Before})
                for (int run = 0; run < 3; ++run) {
                    std::ostringstream what;
                    what << k.name << " n " << s.n << " steps " << s.srcPixelStep << "/" << s.dstPixelStep
                         << " out " << s.outW << "x" << s.outH << " run " << run;
                    compareOnce(k, s, rng, side, what.str());
                }
}

// Layouts of the AVX2 comparison: samples a pixel processed and stored,
// planes, a mask.
struct Layout {
    int n, srcPixelStep, dstPixelStep, planes;
    bool masked;
};

const Layout kLayouts[] = {
    {1, 1, 1, 1, false}, {1, 3, 3, 1, false}, {1, 2, 1, 2, false}, {2, 2, 2, 1, false}, {3, 3, 3, 1, false},
    {3, 4, 4, 1, false}, {4, 4, 4, 1, false}, {4, 5, 4, 1, false}, {1, 1, 1, 1, true},  {3, 3, 3, 1, true},
};

TEST(ZoomKernels, TheAvx2StepsGiveTheSse2AndPlainKernelsBytes)
{
    if (!haveAvx2())
        GTEST_SKIP() << "no AVX2 on this processor";
    std::mt19937 rng(20240612);
    for (const KernelLevels &k : kKernels)
        for (const Layout &l : kLayouts)
            for (int outW = 1; outW <= 67; ++outW) {
                // Enlarged and reduced rows, in order or not.
                const int srcW = outW % 2 ? outW / 2 + 4 : 2 * outW + 4;
                const Shape s{l.n, l.srcPixelStep, l.dstPixelStep, l.planes, outW, 4, srcW, 6, l.masked,
                              outW % 4 < 2};
                const GuardSide side = outW % 3 ? GuardSide::After : GuardSide::Before;
                std::ostringstream what;
                what << k.name << " n " << s.n << " steps " << s.srcPixelStep << "/" << s.dstPixelStep << " out "
                     << s.outW << "x" << s.outH << " from " << srcW << (s.sorted ? " sorted" : "");
                compareOnce(k, s, rng, side, what.str(), kAvx2);
            }
}

TEST(ZoomKernels, TheAvx2StepsKeepNaNsOf32fWhereTheSse2OnesDo)
{
    if (!haveAvx2())
        GTEST_SKIP() << "no AVX2 on this processor";
    std::mt19937 rng(20240613);
    for (const KernelLevels &k : kKernels) {
        if (!k.isFloat)
            continue;
        for (const Layout &l : kLayouts)
            for (int outW = 1; outW <= 67; outW += 3) {
                const Shape s{l.n, l.srcPixelStep, l.dstPixelStep, l.planes, outW, 4, outW / 2 + 5, 6, l.masked,
                              true};
                std::ostringstream what;
                what << k.name << " n " << s.n << " steps " << s.srcPixelStep << "/" << s.dstPixelStep << " out "
                     << s.outW << "x" << s.outH;
                compareOnce(k, s, rng, GuardSide::After, what.str(), kAvx2, true);
            }
    }
}

// The blends of one depth: the SSE2 ones and the AVX2 steps.
struct Blends {
    const char *name;
    int bytes;
    float top; // the depth's largest sample
    ZofZoomLinearColPlane linear;
    ZofZoomCubicColPlane cubic;
    const ZofZoomAvx2Steps *avx2;
};

TEST(ZoomKernels, TheAvx2BlendsGiveTheSse2BlendsSamplesAndWriteNothingElse)
{
    if (!haveAvx2())
        GTEST_SKIP() << "no AVX2 on this processor";
    const Blends blends[] = {
        {"8u", 1, 255.0f, ownZoomLinearCol8uPlane, ownZoomCubicCol8uPlane, &ownZoomAvx2Steps8u},
        {"16u", 2, 65535.0f, ownZoomLinearCol16uPlane, ownZoomCubicCol16uPlane, &ownZoomAvx2Steps16u},
        {"32f", 4, 1000.0f, ownZoomLinearCol32fPlane, ownZoomCubicCol32fPlane, &ownZoomAvx2Steps32f},
    };
    // Just below 1: only the 1e-7 that integer blends add makes it 1.
    const float belowOne = nextafterf(1.0f, 0.0f);
    std::mt19937 rng(20240614);
    for (const Blends &b : blends)
        for (int cubic = 0; cubic < 2; ++cubic)
            for (int count = 1; count <= 67; ++count) {
                // Values in range for the linear blend; beyond it, to be
                // clamped, for the cubic one.
                std::uniform_real_distribution<float> value(cubic ? -0.5f * b.top : 0.0f,
                                                            cubic ? 1.5f * b.top : b.top);
                std::vector<float> rows[4];
                for (std::vector<float> &r : rows)
                    r.resize(static_cast<size_t>(count));
                for (int m = 0; m < count; ++m) {
                    const unsigned kind = rng() % 4;
                    const float v = kind == 0 ? belowOne : kind == 1 ? static_cast<float>(rng() % 256) : value(rng);
                    for (std::vector<float> &r : rows)
                        r[static_cast<size_t>(m)] = kind < 2 ? v : value(rng);
                }
                const float edges[] = {0.0f, 1.0f, 0.5f, -1.0f, 2.0f};
                std::uniform_real_distribution<float> fraction(cubic ? -1.0f : 0.0f, cubic ? 2.0f : 1.0f);
                const float w = rng() % 4 == 0 ? edges[rng() % (cubic ? 5 : 3)] : fraction(rng);
                // Samples past the count show anything written beyond it.
                const size_t bytes = static_cast<size_t>(count + 16) * static_cast<size_t>(b.bytes);
                std::vector<unsigned char> want(bytes), got;
                fill(rng, want.data(), bytes, false);
                got = want;
                int done;
                if (cubic) {
                    b.cubic(want.data(), count, w, rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data());
                    done = b.avx2->cubicCol(got.data(), count, w, rows[0].data(), rows[1].data(), rows[2].data(),
                                            rows[3].data());
                    b.cubic(got.data() + done * b.bytes, count - done, w, rows[0].data() + done,
                            rows[1].data() + done, rows[2].data() + done, rows[3].data() + done);
                } else {
                    b.linear(want.data(), count, w, rows[0].data(), rows[1].data());
                    done = b.avx2->linearCol(got.data(), count, w, rows[0].data(), rows[1].data());
                    b.linear(got.data() + done * b.bytes, count - done, w, rows[0].data() + done,
                             rows[1].data() + done);
                }
                ASSERT_EQ(done, count / 16 * 16) << b.name << (cubic ? " cubic" : " linear") << ", " << count;
                ASSERT_EQ(want, got) << b.name << (cubic ? " cubic" : " linear") << ", " << count << ", w " << w;
            }
}

} // namespace
