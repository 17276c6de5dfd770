// The HLS row kernels' AVX2 siblings against the plain kernels (and the 8U
// tables), byte for byte, on seeded random rows of every depth, pixel
// layout and channel order, under each rounding mode, in buffers that end at
// a guard page.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "colour/ownhls.h"
#include "platform/platform.h"
#include "support/common/guard.h"

namespace {

bool haveAvx2() { return (platCpuFeatures() & kPlatCpuAvx2) != 0; }

struct KernelPair {
    const char *name;
    int bytes;
    bool toHls;
    ZofHlsKernel plain, avx2;
};

const KernelPair kPairs[] = {
    {"RGB to HLS 8u", 1, true, ownRGB2HLS_8u, ownRGB2HLS_8uAvx2},
    {"RGB to HLS 16u", 2, true, ownRGB2HLS_16u, ownRGB2HLS_16uAvx2},
    {"RGB to HLS 32s", 4, true, ownRGB2HLS_32s, ownRGB2HLS_32sAvx2},
    {"HLS to RGB 8u", 1, false, ownHLS2RGB_8u, ownHLS2RGB_8uAvx2},
    {"HLS to RGB 16u", 2, false, ownHLS2RGB_16u, ownHLS2RGB_16uAvx2},
    {"HLS to RGB 32s", 4, false, ownHLS2RGB_32s, ownHLS2RGB_32sAvx2},
};

// Samples a pixel apart in the source and the destination; 0 for planes
// (a buffer a channel).
struct Layout {
    int srcStep, dstStep;
};

const Layout kLayouts[] = {{3, 3}, {4, 3}, {3, 4}, {4, 4}, {0, 0}, {5, 3}, {3, 0}, {0, 3}};

// The three channel rows of one side: one guarded buffer of `pixels` pixels
// of `step` samples, or three of `pixels` samples; each ends with its last
// sample.
struct Side {
    Side(int pixels, int step, int bytes)
    {
        const int n = step ? 1 : 3;
        const size_t size = static_cast<size_t>(step ? (pixels - 1) * step + 3 : pixels) * static_cast<size_t>(bytes);
        for (int i = 0; i < n; ++i)
            buffers.emplace_back(new GuardedBuffer(size));
        for (int c = 0; c < 3; ++c)
            channel[c] = step ? buffers[0]->data() + c * bytes : buffers[static_cast<size_t>(c)]->data();
    }
    ~Side()
    {
        for (GuardedBuffer *b : buffers)
            delete b;
    }
    std::vector<unsigned char> bytesOf() const
    {
        std::vector<unsigned char> all;
        for (const GuardedBuffer *b : buffers)
            all.insert(all.end(), b->data(), b->data() + b->size());
        return all;
    }
    void set(const std::vector<unsigned char> &all)
    {
        size_t at = 0;
        for (GuardedBuffer *b : buffers) {
            memcpy(b->data(), all.data() + at, b->size());
            at += b->size();
        }
    }
    std::vector<GuardedBuffer *> buffers;
    unsigned char *channel[3];
};

// A sample of `bytes` bytes: random, or an extreme of the depth.
void putSample(unsigned char *p, int bytes, std::mt19937 &rng, unsigned extreme)
{
    uint32_t v = static_cast<uint32_t>(rng());
    if (extreme == 1)
        v = bytes == 4 ? 0x80000000u : 0; // the darkest sample
    else if (extreme == 2)
        v = bytes == 4 ? 0x7FFFFFFFu : 0xFFFFFFFFu;
    memcpy(p, &v, static_cast<size_t>(bytes)); // little-endian: the low bytes
}

// Random pixels, some with equal channels (grey; with HLS input, S of 0 is
// the grey case) and some at the depth's extremes.
void fillPixels(Side &side, int pixels, int step, int bytes, std::mt19937 &rng)
{
    for (int i = 0; i < pixels; ++i) {
        const ptrdiff_t at = static_cast<ptrdiff_t>(i) * (step ? step : 1) * bytes;
        const unsigned kind = rng() % 8;
        for (int c = 0; c < 3; ++c)
            putSample(side.channel[c] + at, bytes, rng, kind < 3 ? kind : rng() % 9 == 0 ? 1 + rng() % 2 : 0);
        if (kind == 3) // grey: every channel as the first
            for (int c = 1; c < 3; ++c)
                memcpy(side.channel[c] + at, side.channel[0] + at, static_cast<size_t>(bytes));
        if (kind == 4) // two channels equal
            memcpy(side.channel[2] + at, side.channel[rng() % 2] + at, static_cast<size_t>(bytes));
        if (kind == 5) // no saturation in HLS
            memset(side.channel[2] + at, 0, static_cast<size_t>(bytes));
    }
    // The padding samples of pixels of more than three (an alpha channel).
    if (step > 3)
        for (GuardedBuffer *b : side.buffers)
            for (size_t i = 0; i < b->size(); ++i)
                if ((i / static_cast<size_t>(bytes)) % static_cast<size_t>(step) >= 3)
                    b->data()[i] = static_cast<unsigned char>(rng());
}

TEST(HlsKernels, TheAvx2RowsGiveThePlainRowsSamplesUnderEveryRounding)
{
    if (!haveAvx2())
        GTEST_SKIP() << "no AVX2 on this processor";
    std::mt19937 rng(20240615);
    const unsigned modes[] = {kPlatRcNear, kPlatRcChop, kPlatRcDown, kPlatRcUp};
    const unsigned entry = platControlFp(0, 0);
    int compared = 0;
    for (const KernelPair &k : kPairs)
        for (const Layout &l : kLayouts)
            for (const unsigned mode : modes)
                for (int pixels = 1; pixels <= 67; pixels += mode == kPlatRcNear ? 1 : 3) {
                    const char letter = pixels % 2 ? 'R' : 'B';
                    Side src(pixels, l.srcStep, k.bytes);
                    fillPixels(src, pixels, l.srcStep, k.bytes, rng);
                    Side plain(pixels, l.dstStep, k.bytes), avx2(pixels, l.dstStep, k.bytes);
                    std::vector<unsigned char> before(plain.bytesOf().size());
                    for (unsigned char &b : before)
                        b = static_cast<unsigned char>(rng());
                    plain.set(before);
                    avx2.set(before);
                    const int srcStep = l.srcStep ? l.srcStep : 1, dstStep = l.dstStep ? l.dstStep : 1;
                    const int count = pixels * dstStep;
                    platControlFp(mode, kPlatMcwRc);
                    k.plain(src.channel[0], src.channel[1], src.channel[2], plain.channel[0], plain.channel[1],
                            plain.channel[2], count, srcStep, dstStep, letter);
                    k.avx2(src.channel[0], src.channel[1], src.channel[2], avx2.channel[0], avx2.channel[1],
                           avx2.channel[2], count, srcStep, dstStep, letter);
                    platControlFp(entry & kPlatMcwRc, kPlatMcwRc);
                    std::ostringstream what;
                    what << k.name << ", steps " << l.srcStep << "/" << l.dstStep << ", rounding " << mode << ", "
                         << pixels << " pixels, " << letter;
                    ASSERT_EQ(plain.bytesOf(), avx2.bytesOf()) << what.str();
                    if (k.plain == ownRGB2HLS_8u && mode == kPlatRcNear) {
                        Side table(pixels, l.dstStep, k.bytes);
                        table.set(before);
                        ownRGB2HLS_8uTable(src.channel[0], src.channel[1], src.channel[2], table.channel[0],
                                           table.channel[1], table.channel[2], count, srcStep, dstStep, letter);
                        ASSERT_EQ(table.bytesOf(), avx2.bytesOf()) << what.str() << ", tables";
                    }
                    ++compared;
                }
    EXPECT_GT(compared, 5000);
}

TEST(HlsKernels, TheAvx2RowsConvertInPlace)
{
    if (!haveAvx2())
        GTEST_SKIP() << "no AVX2 on this processor";
    std::mt19937 rng(20240616);
    for (const KernelPair &k : kPairs)
        for (const int step : {3, 4, 0})
            for (int pixels = 1; pixels <= 67; pixels += 6) {
                Side plain(pixels, step, k.bytes), avx2(pixels, step, k.bytes);
                fillPixels(plain, pixels, step, k.bytes, rng);
                avx2.set(plain.bytesOf());
                const int s = step ? step : 1;
                k.plain(plain.channel[0], plain.channel[1], plain.channel[2], plain.channel[0], plain.channel[1],
                        plain.channel[2], pixels * s, s, s, 'B');
                k.avx2(avx2.channel[0], avx2.channel[1], avx2.channel[2], avx2.channel[0], avx2.channel[1],
                       avx2.channel[2], pixels * s, s, s, 'B');
                ASSERT_EQ(plain.bytesOf(), avx2.bytesOf()) << k.name << ", step " << step << ", " << pixels;
            }
}

} // namespace
