// zofDecimate at the edges of its images: empty outputs, means that would
// leave the depth's range, planar pixels smaller than a whole-pixel move,
// sizes whose products leave 32 bits and row steps that are not a multiple
// of the sample size, over buffers with a guard page on either side.
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "decim_model.h"
#include "geometry/zofdecim.h"
#include "support/common/guard.h"
#include "support/common/images.h"
#include "support/common/pixels.h"
#include "support/common/report_log.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Reports = std::vector<Report>;

// An image whose pixel block touches a guard page (after its last byte or
// before its first), filled with seeded random bytes (32F: floats).
struct GuardedImage {
    std::unique_ptr<GuardedBuffer> buffer;
    ImagePtr image;
    ZofImage *get() const { return image.get(); }
};

GuardedImage guardedImage(const ImageShape &shape, GuardSide side, unsigned seed)
{
    GuardedImage g;
    g.image = makeHeader(shape);
    if (!g.image)
        return g;
    g.buffer = std::make_unique<GuardedBuffer>(static_cast<size_t>(g.image->imageSize), side);
    g.image->imageData = reinterpret_cast<char *>(g.buffer->data());
    std::mt19937 rng(seed);
    for (size_t i = 0; i < g.buffer->size(); ++i)
        g.buffer->data()[i] = static_cast<unsigned char>(rng());
    if (shape.depth == ZOF_DEPTH_32F)
        for (size_t i = 0; i + 4 <= g.buffer->size(); i += 4) {
            const float f = static_cast<float>(static_cast<int>(rng() % 2001) - 1000) / 8.0f;
            memcpy(g.buffer->data() + i, &f, 4);
        }
    return g;
}

const GuardSide kSides[] = {GuardSide::After, GuardSide::Before};

// ---- empty outputs ------------------------------------------------------------

TEST(DecimateBounds, EmptyOutputsWriteAndReportNothing)
{
    // ROIs at or beyond their images, and a source with one column left at
    // 2:1 (its stored ROI is wide, so the mode stays super-sampling).
    struct Case {
        const char *what;
        int srcRoi[4]; // x, y, width, height; width 0: no ROI
        int dstRoi[4];
    };
    const Case cases[] = {
        {"destination ROI x at its width", {0, 0, 0, 0}, {8, 0, 4, 4}},
        {"destination ROI x beyond its width", {0, 0, 0, 0}, {11, 1, 4, 4}},
        {"destination ROI y at its height", {0, 0, 0, 0}, {0, 6, 4, 4}},
        {"source ROI beyond its image", {17, 0, 8, 8}, {0, 0, 0, 0}},
        {"source ROI below its image", {0, 12, 8, 8}, {0, 0, 0, 0}},
        {"one source column left", {15, 0, 10, 12}, {0, 0, 0, 0}},
    };
    for (unsigned depth : {ZOF_DEPTH_1U, ZOF_DEPTH_8U, ZOF_DEPTH_16U, ZOF_DEPTH_32F})
        for (GuardSide side : kSides)
            for (const Case &c : cases)
                for (int mode : {ZOF_INTER_SUPER, ZOF_INTER_NN, ZOF_INTER_LINEAR, ZOF_INTER_CUBIC}) {
                    SCOPED_TRACE(std::string(c.what) + ", depth " + std::to_string(depth) + ", mode " +
                                 std::to_string(mode));
                    GuardedImage src = guardedImage(makeShape(depth, 1, 16, 12), side, 1);
                    GuardedImage dst = guardedImage(makeShape(depth, 1, 8, 6), side, 2);
                    ASSERT_TRUE(src.get() && dst.get());
                    if (c.srcRoi[2])
                        setRoi(src.get(), 0, c.srcRoi[0], c.srcRoi[1], c.srcRoi[2], c.srcRoi[3]);
                    if (c.dstRoi[2])
                        setRoi(dst.get(), 0, c.dstRoi[0], c.dstRoi[1], c.dstRoi[2], c.dstRoi[3]);
                    const Bytes before = pixelBytes(dst.get());
                    ReportLog log;
                    zofDecimate(src.get(), dst.get(), 1, 2, 1, 2, mode);
                    EXPECT_EQ(log.reports(), Reports{});
                    EXPECT_EQ(pixelBytes(dst.get()), before);
                }
}

// ---- whole images over guarded buffers --------------------------------------------

TEST(DecimateBounds, WholeImagesStayInsideTheirPixels)
{
    // Every mode and depth reading to the source's last sample and writing
    // the destination's last one; super-sampling also against the model.
    const int ratios[][4] = {{2, 5, 2, 5}, {1, 2, 1, 2}, {3, 4, 2, 3}, {1, 3, 3, 7}};
    for (unsigned depth : {ZOF_DEPTH_1U, ZOF_DEPTH_8U, ZOF_DEPTH_16U, ZOF_DEPTH_32F})
        for (int order : {ZOF_ORDER_INTERLEAVED, ZOF_ORDER_PLANAR})
            for (GuardSide side : kSides)
                for (const auto &r : ratios)
                    for (int mode : {ZOF_INTER_SUPER, ZOF_INTER_NN, ZOF_INTER_LINEAR, ZOF_INTER_CUBIC}) {
                        const int channels = depth == ZOF_DEPTH_1U ? 1 : 3;
                        if (depth == ZOF_DEPTH_1U && order == ZOF_ORDER_PLANAR)
                            continue;
                        SCOPED_TRACE("depth " + std::to_string(depth) + " order " + std::to_string(order) +
                                     " mode " + std::to_string(mode) + " " + std::to_string(r[1]) + "/" +
                                     std::to_string(r[0]));
                        // Widths that fill their rows, so the guard page follows
                        // the last sample.
                        const int sw = depth == ZOF_DEPTH_1U ? 64 : 20, dw = depth == ZOF_DEPTH_1U ? 32 : 12;
                        GuardedImage src = guardedImage(makeShape(depth, channels, sw, 15, order), side, 3);
                        GuardedImage dst = guardedImage(makeShape(depth, channels, dw, 11, order), side, 4);
                        ASSERT_TRUE(src.get() && dst.get());
                        ImagePtr expected(zofCloneImage(dst.get()));
                        ASSERT_TRUE(expected);
                        if (mode == ZOF_INTER_SUPER && depth != ZOF_DEPTH_1U)
                            decim_model::modelSuper(src.get(), expected.get(), r[0], r[1], r[2], r[3]);
                        ReportLog log;
                        zofDecimate(src.get(), dst.get(), r[0], r[1], r[2], r[3], mode);
                        EXPECT_EQ(log.reports(), Reports{});
                        if (mode == ZOF_INTER_SUPER && depth != ZOF_DEPTH_1U) {
                            EXPECT_EQ(pixelBytes(dst.get()), pixelBytes(expected.get()));
                        }
                    }
}

// ---- means at the top of the range ----------------------------------------------------

TEST(DecimateBounds, MeansSaturateAtTheDepthsMaximum)
{
    // Eps snapping and start weights just above 1 take some cells a little
    // past the maximum (others a little below it): the maximum is stored, not
    // the low bits of the mean.
    for (unsigned depth : {ZOF_DEPTH_16U, ZOF_DEPTH_8U}) {
        const uint32_t max = depth == ZOF_DEPTH_16U ? 65535u : 255u;
        ImagePtr src = makeImage(makeShape(depth, 1, 4, 4200));
        ImagePtr dst = makeImage(makeShape(depth, 1, 4, 1260));
        ASSERT_TRUE(src && dst);
        for (int y = 0; y < 4200; ++y)
            for (int x = 0; x < 4; ++x)
                setSample(src.get(), x, y, 0, max);
        ImagePtr expected(zofCloneImage(dst.get()));
        ASSERT_TRUE(expected);
        decim_model::modelSuper(src.get(), expected.get(), 1, 1, 3, 10);
        ReportLog log;
        zofDecimate(src.get(), dst.get(), 1, 1, 3, 10, ZOF_INTER_SUPER);
        EXPECT_EQ(log.reports(), Reports{});
        EXPECT_EQ(pixelBytes(dst.get()), pixelBytes(expected.get()));
        int low = 0;
        for (int y = 0; y < 1260; ++y)
            for (int x = 0; x < 4; ++x)
                low += getSample(dst.get(), x, y) + 2 < max;
        EXPECT_EQ(low, 0) << depth;
    }
}

// ---- planar pixels ------------------------------------------------------------------

TEST(DecimateBounds, PlanarSamplesMoveOneByOne)
{
    // A 1 x 1 planar 32F source (its three planes one sample each, so its
    // channel step is one sample) into a 1 x 2 destination: each plane's
    // sample, nothing past the source, nothing across destination planes.
    for (GuardSide side : kSides) {
        GuardedImage src = guardedImage(makeShape(ZOF_DEPTH_32F, 3, 1, 1, ZOF_ORDER_PLANAR), side, 5);
        GuardedImage dst = guardedImage(makeShape(ZOF_DEPTH_32F, 3, 1, 2, ZOF_ORDER_PLANAR), side, 6);
        ASSERT_TRUE(src.get() && dst.get());
        ImagePtr before(zofCloneImage(dst.get()));
        ASSERT_TRUE(before);
        ReportLog log;
        zofDecimate(src.get(), dst.get(), 1, 1, 1, 1, ZOF_INTER_SUPER);
        EXPECT_EQ(log.reports(), Reports{});
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(getSample(dst.get(), 0, 0, c), getSample(src.get(), 0, 0, c)) << c;
            EXPECT_EQ(getSample(dst.get(), 0, 1, c), getSample(before.get(), 0, 1, c)) << c;
        }
    }
}

// ---- sizes beyond 32 bits -------------------------------------------------------------

TEST(DecimateBounds, WideSourcesKeepTheirOutputWidth)
{
    // 60000 x 40000 / 60000: 40000 columns, not a product wrapped in 32 bits.
    ImagePtr src = randomImage(makeShape(ZOF_DEPTH_8U, 1, 60000, 4), 7);
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 40000, 4));
    ASSERT_TRUE(src && dst);
    ImagePtr expected(zofCloneImage(dst.get()));
    ASSERT_TRUE(expected);
    decim_model::modelSuper(src.get(), expected.get(), 40000, 60000, 1, 1);
    ReportLog log;
    zofDecimate(src.get(), dst.get(), 40000, 60000, 1, 1, ZOF_INTER_SUPER);
    EXPECT_EQ(log.reports(), Reports{});
    EXPECT_EQ(pixelBytes(dst.get()), pixelBytes(expected.get()));
    EXPECT_NE(getSample(dst.get(), 39999, 3), 0u);
}

// ---- host row steps ---------------------------------------------------------------------

TEST(DecimateBounds, RowStepsThatAreNotWholeSamples)
{
    // Rows 1 or 3 bytes longer than the row rule: every row starts where the
    // host's step puts it.
    unsigned seed = 50;
    for (unsigned depth : {ZOF_DEPTH_16U, ZOF_DEPTH_32F})
        for (int order : {ZOF_ORDER_INTERLEAVED, ZOF_ORDER_PLANAR})
            for (int extra : {1, 3})
                for (int mode : {ZOF_INTER_SUPER, ZOF_INTER_NN, ZOF_INTER_CUBIC}) {
                    SCOPED_TRACE("depth " + std::to_string(depth) + " order " + std::to_string(order) + " extra " +
                                 std::to_string(extra) + " mode " + std::to_string(mode));
                    HostImage src = makeHostImage(makeShape(depth, 3, 23, 19, order), extra);
                    HostImage dst = makeHostImage(makeShape(depth, 3, 11, 9, order), extra);
                    ImagePtr aligned = randomImage(makeShape(depth, 3, 23, 19, order), seed++);
                    ImagePtr out = makeImage(makeShape(depth, 3, 11, 9, order));
                    ASSERT_TRUE(src.image && dst.image && aligned && out);
                    // The same samples in both sources (32F: small integers).
                    for (int p = 0; p < (order ? 3 : 1); ++p)
                        for (int y = 0; y < 19; ++y)
                            for (int x = 0; x < 23; ++x)
                                for (int c = 0; c < (order ? 1 : 3); ++c) {
                                    uint32_t v = getSample(aligned.get(), x, y, p + c) & 0xFFF;
                                    if (depth == ZOF_DEPTH_32F) {
                                        const float f = static_cast<float>(v);
                                        memcpy(&v, &f, 4);
                                    }
                                    setSample(aligned.get(), x, y, p + c, v);
                                    setSample(src.image.get(), x, y, p + c, v);
                                }
                    ReportLog log;
                    zofDecimate(aligned.get(), out.get(), 2, 5, 3, 7, mode);
                    zofDecimate(src.image.get(), dst.image.get(), 2, 5, 3, 7, mode);
                    EXPECT_EQ(log.reports(), Reports{});
                    for (int y = 0; y < 9; ++y)
                        for (int x = 0; x < 11; ++x)
                            for (int c = 0; c < 3; ++c)
                                ASSERT_EQ(getSample(dst.image.get(), x, y, c), getSample(out.get(), x, y, c))
                                    << x << ", " << y << ", " << c;
                }
}

} // namespace
