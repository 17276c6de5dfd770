// The linear and cubic zoom kernels: the SSE2 x passes and blends against
// the plain kernels, byte for byte, on seeded random samples and tables
// that reach the first and last samples a kernel may read, in buffers that
// end (or start) at a guard page.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/zofZoom_kernels.h"
#include "support/common/guard.h"

namespace {

struct KernelPair {
    const char *name;
    int bytes;
    bool isFloat, pixel, cubic;
    ZofZoomLinearKernel linear, linearPlain;
    ZofZoomCubicKernel cubicFast, cubicPlain;
};

const KernelPair kKernels[] = {
    {"linear 8u pixel", 1, false, true, false, ownZoomLinear8uPixel, ownZoomLinear8uPixelPlain, nullptr, nullptr},
    {"linear 16u pixel", 2, false, true, false, ownZoomLinear16uPixel, ownZoomLinear16uPixelPlain, nullptr, nullptr},
    {"linear 32f pixel", 4, true, true, false, ownZoomLinear32fPixel, ownZoomLinear32fPixelPlain, nullptr, nullptr},
    {"linear 8u plane", 1, false, false, false, ownZoomLinear8uPlane, ownZoomLinear8uPlanePlain, nullptr, nullptr},
    {"linear 16u plane", 2, false, false, false, ownZoomLinear16uPlane, ownZoomLinear16uPlanePlain, nullptr, nullptr},
    {"linear 32f plane", 4, true, false, false, ownZoomLinear32fPlane, ownZoomLinear32fPlanePlain, nullptr, nullptr},
    {"cubic 8u pixel", 1, false, true, true, nullptr, nullptr, ownZoomCubic8uPixel, ownZoomCubic8uPixelPlain},
    {"cubic 16u pixel", 2, false, true, true, nullptr, nullptr, ownZoomCubic16uPixel, ownZoomCubic16uPixelPlain},
    {"cubic 32f pixel", 4, true, true, true, nullptr, nullptr, ownZoomCubic32fPixel, ownZoomCubic32fPixelPlain},
    {"cubic 8u plane", 1, false, false, true, nullptr, nullptr, ownZoomCubic8uPlane, ownZoomCubic8uPlanePlain},
    {"cubic 16u plane", 2, false, false, true, nullptr, nullptr, ownZoomCubic16uPlane, ownZoomCubic16uPlanePlain},
    {"cubic 32f plane", 4, true, false, true, nullptr, nullptr, ownZoomCubic32fPlane, ownZoomCubic32fPlanePlain},
};

// The layout of one run: samples a pixel processed (n) and stored (steps),
// the output size and the source's.
struct Shape {
    int n, srcPixelStep, dstPixelStep, planes;
    int outW, outH, srcW, srcH;
    bool masked;
};

// Random bytes; with 32F samples, finite values at every sample of rows
// `step` bytes apart (NaN payloads are not the same in every evaluation
// order).
void fill(std::mt19937 &rng, unsigned char *p, size_t bytes, bool isFloat, int step = 0)
{
    for (size_t i = 0; i < bytes; ++i)
        p[i] = static_cast<unsigned char>(rng());
    if (!isFloat)
        return;
    std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
    for (size_t row = 0; row + static_cast<size_t>(step) <= bytes; row += static_cast<size_t>(step))
        for (size_t i = 0; i + 4 <= static_cast<size_t>(step); i += 4) {
            const float f = value(rng);
            memcpy(p + row + i, &f, 4);
        }
}

// Runs the fast and the plain kernel of one pair on the same random source,
// tables and destination; the destinations must agree byte for byte.
void compareOnce(const KernelPair &k, const Shape &s, std::mt19937 &rng, GuardSide side, const std::string &what)
{
    const int b = k.bytes;
    const int perPixel = k.pixel ? s.srcPixelStep : 1;
    // Odd row steps: rows are addressed in bytes.
    const int srcStep = s.srcW * perPixel * b + 3;
    const long long srcPlane = static_cast<long long>(srcStep) * s.srcH;
    const int planes = k.pixel ? 1 : s.planes;
    GuardedBuffer source(static_cast<size_t>(srcPlane * planes), side);
    fill(rng, source.data(), source.size(), k.isFloat, srcStep);

    const int dstPerPixel = k.pixel ? s.dstPixelStep : 1;
    const int dstStep = s.outW * dstPerPixel * b + 5;
    const long long dstPlane = static_cast<long long>(dstStep) * s.outH;
    std::vector<unsigned char> dstFast(static_cast<size_t>(dstPlane * planes));
    fill(rng, dstFast.data(), dstFast.size(), false);
    std::vector<unsigned char> dstPlain = dstFast;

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
    for (int fast = 0; fast < 2; ++fast) {
        unsigned char *dst = fast ? dstFast.data() : dstPlain.data();
        float *f = buffers.data();
        if (k.cubic)
            (fast ? k.cubicFast : k.cubicPlain)(source.data(), dst, srcStep, dstStep, s.outW, s.outH, count, step8,
                                                step9, rows.data(), cols.data(), rowFr.data(), colFr.data(), f,
                                                f + floats, f + 2 * floats, f + 3 * floats, maskRow, maskStep, 3);
        else
            (fast ? k.linear : k.linearPlain)(source.data(), dst, srcStep, dstStep, s.outW, s.outH, count, step8,
                                              step9, rows.data(), cols.data(), rowFr.data(), colFr.data(), f,
                                              f + floats, maskRow, maskStep, 3);
    }
    ASSERT_EQ(dstPlain, dstFast) << what;
}

TEST(ZoomKernels, TheSse2StepsGiveThePlainKernelsBytes)
{
    std::mt19937 rng(20240611);
    const Shape shapes[] = {
        {1, 1, 1, 1, 37, 9, 23, 8, false}, {1, 1, 1, 2, 8, 5, 6, 5, false},  {1, 3, 2, 1, 13, 6, 9, 7, false},
        {3, 3, 3, 1, 19, 7, 11, 6, false}, {3, 4, 4, 1, 17, 5, 8, 6, false},  {3, 3, 3, 1, 5, 4, 5, 5, true},
        {4, 4, 4, 1, 21, 6, 10, 7, false}, {4, 5, 4, 1, 3, 3, 6, 5, false},  {2, 2, 2, 1, 25, 5, 9, 6, false},
        {1, 2, 1, 3, 30, 8, 40, 9, true},  {1, 1, 1, 1, 3, 2, 4, 4, false},  {3, 3, 3, 1, 1, 2, 4, 4, false},
    };
    for (const KernelPair &k : kKernels)
        for (const Shape &s : shapes)
            for (GuardSide side : {GuardSide::After, GuardSide::Before})
                for (int run = 0; run < 3; ++run) {
                    std::ostringstream what;
                    what << k.name << " n " << s.n << " steps " << s.srcPixelStep << "/" << s.dstPixelStep
                         << " out " << s.outW << "x" << s.outH << " run " << run;
                    compareOnce(k, s, rng, side, what.str());
                }
}

} // namespace
