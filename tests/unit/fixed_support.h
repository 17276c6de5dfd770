// Shared by the fixed-filter and filter-engine tests: report tuples, sample
// fillers, border settings and the comparison against the reference model.
#ifndef ZOF_TESTS_FIXED_SUPPORT_H
#define ZOF_TESTS_FIXED_SUPPORT_H

#include <gtest/gtest.h>

#include <stdint.h>
#include <math.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "support/common/fixed_model.h"
#include "support/common/images.h"
#include "support/common/pixels.h"
#include "support/common/report_log.h"

inline Report fixedReport(int status, const char *message, int line)
{
    return {status, "zofFixedFilter", message, "zofnlf", line};
}

inline std::string depthName(unsigned depth)
{
    switch (depth) {
    case ZOF_DEPTH_1U: return "1U";
    case ZOF_DEPTH_8U: return "8U";
    case ZOF_DEPTH_8S: return "8S";
    case ZOF_DEPTH_16U: return "16U";
    case ZOF_DEPTH_16S: return "16S";
    case ZOF_DEPTH_32S: return "32S";
    case ZOF_DEPTH_32F: return "32F";
    default: return "?";
    }
}

// How samples are drawn.
enum class Samples {
    Bytes,      // every byte random (32F: only finite values, see below)
    Extremes,   // each sample the depth's least or greatest value
    Small,      // small integers (0 .. 15), exact in every float row
    Integers,   // integers of magnitude up to 4096 (32F: integer-valued floats)
    Floats,     // 32F: random floats in [-1000, 1000]
    Spread,     // 32F: small integers and, one in eight, +-2^60: a sum that holds
                // a large value loses the small ones, so its order and where
                // running sums start show in the results
    Exact,      // 32S: |v| <= 671088, 32F: small integers: every float sum exact
};

inline uint32_t drawSample(unsigned depth, Samples kind, std::mt19937 &rng)
{
    const int bits = static_cast<int>(depth & ~ZOF_DEPTH_SIGN);
    const bool isSigned = (depth & ZOF_DEPTH_SIGN) != 0;
    if (depth == ZOF_DEPTH_32F) {
        float f;
        switch (kind) {
        case Samples::Extremes: f = (rng() & 1) ? 3.0e38f : -3.0e38f; break;
        case Samples::Small: f = static_cast<float>(rng() % 16); break;
        case Samples::Integers: f = static_cast<float>(static_cast<int>(rng() % 8193) - 4096); break;
        case Samples::Exact: f = static_cast<float>(static_cast<int>(rng() % 31) - 15); break;
        case Samples::Spread:
            f = rng() % 8 == 0 ? ((rng() & 1) ? 1.152921504606846976e18f : -1.152921504606846976e18f)
                               : static_cast<float>(static_cast<int>(rng() % 15) - 7);
            break;
        default: f = std::uniform_real_distribution<float>(-1000.0f, 1000.0f)(rng); break;
        }
        uint32_t b;
        memcpy(&b, &f, 4);
        return b;
    }
    if (depth == ZOF_DEPTH_1U)
        return rng() & 1;
    const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    switch (kind) {
    case Samples::Extremes:
        if (isSigned)
            return ((rng() & 1) ? (1u << (bits - 1)) - 1 : (1u << (bits - 1))) & mask;
        return (rng() & 1) ? mask : 0;
    case Samples::Small: return rng() % 16;
    case Samples::Exact:
        if (bits == 32)
            return static_cast<uint32_t>(static_cast<int32_t>(rng() % 1342177) - 671088);
        return rng() & mask;
    case Samples::Integers: {
        const int range = bits == 8 ? (isSigned ? 127 : 255) : 4096;
        const int v = isSigned ? static_cast<int>(rng() % (2 * range + 1)) - range : static_cast<int>(rng() % (range + 1));
        return static_cast<uint32_t>(v) & mask;
    }
    default: return rng() & mask;
    }
}

// Every sample of every pixel (the row padding random too).
inline void fillSamples(ZofImage *image, unsigned seed, Samples kind = Samples::Bytes)
{
    fillRandom(image, seed);
    if (image->depth == ZOF_DEPTH_1U || (kind == Samples::Bytes && image->depth != ZOF_DEPTH_32F))
        return;
    std::mt19937 rng(seed * 7919u + 1);
    const int planes = image->dataOrder == ZOF_ORDER_PLANAR ? image->nChannels : 1;
    const int perPixel = image->dataOrder == ZOF_ORDER_PLANAR ? 1 : image->nChannels;
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                for (int c = 0; c < perPixel; ++c)
                    setSample(image, x, y, p + c, drawSample(image->depth, kind == Samples::Bytes ? Samples::Floats : kind, rng));
}

// A different border mode and constant on each side.
inline void setBorders(ZofImage *image, int variant)
{
    static const int modes[4][4] = {
        {ZOF_BORDER_CLAMP, ZOF_BORDER_MIRROR, ZOF_BORDER_PERIODIC, ZOF_BORDER_CONST},
        {ZOF_BORDER_CONST, ZOF_BORDER_PERIODIC, ZOF_BORDER_MIRROR, ZOF_BORDER_CLAMP},
        {ZOF_BORDER_MIRROR, ZOF_BORDER_CONST, ZOF_BORDER_CLAMP, ZOF_BORDER_PERIODIC},
        {ZOF_BORDER_PERIODIC, ZOF_BORDER_CLAMP, ZOF_BORDER_CONST, ZOF_BORDER_MIRROR},
    };
    static const int sides[4] = {ZOF_BORDER_SIDE_TOP, ZOF_BORDER_SIDE_BOTTOM, ZOF_BORDER_SIDE_LEFT,
                                 ZOF_BORDER_SIDE_RIGHT};
    for (int i = 0; i < 4; ++i)
        zofSetBorderMode(image, modes[variant % 4][i], sides[i], 3 + 40 * i + variant);
}

// Runs the filter and compares every byte of the destination with the model;
// no report expected.
inline void expectModel(ZofImage *src, ZofImage *dst, int type)
{
    const std::vector<unsigned char> want = fixedFilterModel(src, dst, type);
    ReportLog log;
    EXPECT_EQ(zofFixedFilter(src, dst, type), 0);
    EXPECT_TRUE(log.reports().empty()) << log.reports()[0];
    const std::vector<unsigned char> got = pixelBytes(dst);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], want[i]) << "byte " << i << " (row " << i / dst->widthStep << ", byte "
                                   << i % dst->widthStep << ")";
}

const int kTypes3x3Integer[] = {ZOF_FIXED_PREWITT_X, ZOF_FIXED_PREWITT_Y, ZOF_FIXED_SOBEL_X,
                                ZOF_FIXED_SOBEL_Y,   ZOF_FIXED_LAPLACE_3X3, ZOF_FIXED_GAUSS_3X3,
                                ZOF_FIXED_HIPASS_3X3, ZOF_FIXED_SHARPEN_3X3};
const unsigned kIntegerDepths[] = {ZOF_DEPTH_8U, ZOF_DEPTH_8S, ZOF_DEPTH_16U, ZOF_DEPTH_16S};

// Image layouts: channels, order, alpha, and the channels of interest of the
// source and destination ROIs (-1: no ROI).
struct Layout {
    const char *name;
    int channels;
    int order;
    int alpha;
    int srcCoi;
    int dstCoi;
};
const Layout kLayouts[] = {
    {"C1", 1, ZOF_ORDER_INTERLEAVED, 0, -1, -1},
    {"Cn", 3, ZOF_ORDER_INTERLEAVED, 0, -1, -1},
    {"planes", 3, ZOF_ORDER_PLANAR, 0, -1, -1},
    {"alpha", 4, ZOF_ORDER_INTERLEAVED, 4, -1, -1},
    {"coi 2 into 3", 3, ZOF_ORDER_INTERLEAVED, 0, 2, 3},
    {"planes coi 3 into 1", 3, ZOF_ORDER_PLANAR, 0, 3, 1},
    {"coi 2 from an alpha source's channel 1", 2, ZOF_ORDER_INTERLEAVED, 2, 0, 2},
};

// Where the source ROI lies in its image (w x h): interior, at each edge and
// corner, or the whole image; the destination ROI lies elsewhere.
struct Placement {
    const char *name;
    int sx, sy, sw, sh;
};

inline std::vector<Placement> placements(int w, int h)
{
    return {
        {"whole", 0, 0, w, h},
        {"interior", 1, 1, w - 2, h - 2},
        {"left edge", 0, 2, 3, 3},
        {"right edge", w - 3, 1, 3, 4},
        {"top edge", 2, 0, 4, 2},
        {"bottom edge", 1, h - 2, 5, 2},
        {"top-left corner", 0, 0, 2, 2},
        {"bottom-right corner", w - 2, h - 2, 4, 4},
        {"one pixel in", 1, 1, 2, 2},
    };
}

inline void runLayouts(const unsigned *depths, size_t nDepths, const int *types, size_t nTypes, Samples kind,
                int width = 9, int height = 7)
{
    unsigned seed = 100;
    int variant = 0;
    for (size_t di = 0; di < nDepths; ++di)
        for (const Layout &layout : kLayouts)
            for (const Placement &p : placements(width, height))
                for (size_t ti = 0; ti < nTypes; ++ti) {
                    const unsigned depth = depths[di];
                    const int type = types[ti];
                    SCOPED_TRACE(depthName(depth) + " " + layout.name + " " + p.name + " type " +
                                 std::to_string(type));
                    ImagePtr src = makeImage(makeShape(depth, layout.channels, width, height, layout.order,
                                                       layout.alpha));
                    ImagePtr dst = makeImage(makeShape(depth, layout.channels, width + 1, height, layout.order,
                                                       layout.alpha));
                    ASSERT_TRUE(src && dst);
                    fillSamples(src.get(), seed++, kind);
                    fillSamples(dst.get(), seed++, kind);
                    setBorders(src.get(), variant++);
                    setRoi(src.get(), layout.srcCoi < 0 ? 0 : layout.srcCoi, p.sx, p.sy, p.sw, p.sh);
                    setRoi(dst.get(), layout.dstCoi < 0 ? 0 : layout.dstCoi, 1, 1, width, height);
                    expectModel(src.get(), dst.get(), type);
                    if (::testing::Test::HasFatalFailure())
                        return;
                }
}

#endif
