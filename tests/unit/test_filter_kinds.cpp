// The filter engine's maximum, minimum, median and colour median kinds,
// white-box through ownFilterEngine: against a brute-force reference over
// one bordered rectangle of the source (extremes, sorting, L1 sums), the
// engine's channel passes and the masks, with the cases worked out by hand.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "core/ownrect.h"
#include "core/ownseam.h"
#include "filters/zofnlf.h"
#include "filters/zofnlf_kinds.h"
#include "support/common/fixed_model.h"
#include "support/common/tiles.h"
#include "unit/fixed_support.h"

namespace {

// ---- the reference ----------------------------------------------------------------

using Region = ModelRegion;

// Reads one bit with the leftmost pixel in the highest bit of its byte: x = 10 is byte 1, shifted
// right by 7 - 2 = 5. The coordinates count from the image's origin, not its ROI, and are not
// checked.
bool bitOf(const ZofImage *image, long long x, long long y)
{
    const auto *row = reinterpret_cast<const unsigned char *>(image->imageData) + y * image->widthStep;
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// Turns a zero-extended sample into its number so that comparisons and differences follow the
// depth's sign: the bits 0xFF become -1 for 8S and stay 255 for 8U.
long long valueOf(unsigned depth, uint32_t bits)
{
    switch (depth) {
    case ZOF_DEPTH_8S: return static_cast<int8_t>(bits);
    case ZOF_DEPTH_16S: return static_cast<int16_t>(bits);
    case ZOF_DEPTH_32S: return static_cast<int32_t>(bits);
    default: return bits;
    }
}

// Takes the bits of a 32F sample as a float by copying them, since a numeric conversion would
// change the value.
float floatOf(uint32_t bits)
{
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// The destination's bytes after the kind has run over the common region.
std::vector<unsigned char> reference(ZofImage *src, const ZofImage *dst, const ZofFilterDescriptor &d)
{
    const auto *before = reinterpret_cast<const unsigned char *>(dst->imageData);
    // The prediction starts from the destination's present bytes, so whatever the kind leaves
    // alone, by mask, region or channel, is already right. The view header lets setSample write
    // into this copy.
    std::vector<unsigned char> out(before, before + dst->imageSize);
    ZofImage view = *dst;
    view.imageData = reinterpret_cast<char *>(out.data());
    const Region s = modelRegionOf(src), t = modelRegionOf(dst);
    const ModelCommon common = modelCommonRegion(src, dst);
    const long long w = common.w, h = common.h;
    const Region sm = common.srcMask, dm = common.dstMask;
    // With no common pixels the expected result is the untouched destination.
    if (w <= 0 || h <= 0)
        return out;
    const unsigned depth = src->depth;
    // A coi counts channels from 1, with 0 for none, while the passes below count from 0.
    const int sc = src->roi ? src->roi->coi : 0, dc = dst->roi ? dst->roi->coi : 0;
    const bool colour = d.kind == ZOF_KIND_COLOR_MEDIAN;
    // The colour median needs both images without a coi, a depth other than 1U and at least three
    // channels. The other kinds are ruled out only by 32F.
    if (colour ? (sc || dc || depth == ZOF_DEPTH_1U || src->nChannels < 3) : depth == ZOF_DEPTH_32F)
        return out; // no effect
    // Each pair is a source and a destination channel. The destination's coi decides: coi 3 into 2
    // gives {2, 1}, and a destination coi without a source one reads channel 0. Without a
    // destination coi, each channel goes to itself, less the last one if either image has an alpha
    // channel.
    std::vector<std::pair<int, int>> passes;
    if (colour)
        passes.push_back({0, 0});
    else if (dc != 0)
        passes.push_back({(sc != 0 ? sc : 1) - 1, dc - 1});
    else
        for (int k = 0; k < dst->nChannels - (src->alphaChannel || dst->alphaChannel ? 1 : 0); ++k)
            passes.push_back({k, k});

    const int W = static_cast<int>(w), H = static_cast<int>(h);
    // Neighbouring windows overlap in all but one column, so 7 outputs of a 5-wide window need 7 +
    // 5 - 1 = 11 source columns; rows work the same way.
    const int bw = W + d.nCols - 1, bh = H + d.nRows - 1;
    int step = 0;
    // Moving the corner back by the anchor makes the window of output (x, y) start at (x, y) in
    // this rectangle. Its border pixels come from ownGetRect, so the reference doesn't work them
    // out itself.
    auto *rect = static_cast<unsigned char *>(ownGetRect(src, s.x - d.anchorX, s.y - d.anchorY, bw, bh, &step));
    if (!rect)
        return out;
    const int bytes = bytesPerSample(depth);
    // Reads a sample by its place in the rectangle. For planar data the planes follow one another,
    // bh rows each, so channel 2 starts 2 * bh * step bytes in; for interleaved data the channels
    // lie side by side.
    auto sample = [&](int x, int y, int c) -> uint32_t {
        const unsigned char *row = rect + static_cast<ptrdiff_t>(y) * step;
        if (depth == ZOF_DEPTH_1U)
            return (row[x >> 3] >> (7 - (x & 7))) & 1u;
        const unsigned char *p = src->dataOrder == ZOF_ORDER_PLANAR
                                     ? row + static_cast<ptrdiff_t>(c) * bh * step + static_cast<ptrdiff_t>(x) * bytes
                                     : row + (static_cast<ptrdiff_t>(x) * src->nChannels + c) * bytes;
        // Cleared first because fewer than four bytes may be copied; the sign is put back later by
        // valueOf.
        uint32_t v = 0;
        memcpy(&v, p, static_cast<size_t>(bytes));
        return v;
    };
    const long long n = static_cast<long long>(d.nCols) * d.nRows;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // A pixel is computed only where both masks, if present, have a set bit; each mask is
            // read from its own anchor.
            if ((src->mask && !bitOf(src->mask, sm.x + x, sm.y + y)) ||
                (dst->mask && !bitOf(dst->mask, dm.x + x, dm.y + y)))
                continue;
            if (colour) {
                // The window's colours are gathered row by row, and that order settles which of
                // several equal sums wins.
                std::vector<std::array<uint32_t, 3>> c;
                for (int r = 0; r < d.nRows; ++r)
                    for (int q = 0; q < d.nCols; ++q)
                        c.push_back({sample(x + q, y + r, 0), sample(x + q, y + r, 1), sample(x + q, y + r, 2)});
                size_t best = 0;
                if (depth == ZOF_DEPTH_32F) {
                    // Each pair's distance is worked out once and added to both sums. Float
                    // addition depends on its order, so this loop order and the split of the three
                    // channel terms are part of the expected result.
                    std::vector<float> sums(c.size(), 0.0f);
                    for (size_t k = 0; k < c.size(); ++k)
                        for (size_t l = k + 1; l < c.size(); ++l) {
                            float dist = fabsf(floatOf(c[k][0]) - floatOf(c[l][0])) +
                                         fabsf(floatOf(c[k][1]) - floatOf(c[l][1]));
                            dist = dist + fabsf(floatOf(c[k][2]) - floatOf(c[l][2]));
                            sums[k] = sums[k] + dist;
                            sums[l] = sums[l] + dist;
                        }
                    // The strict comparison keeps the earliest colour when sums are equal.
                    for (size_t k = 1; k < c.size(); ++k)
                        if (sums[k] < sums[best])
                            best = k;
                } else {
                    // Integer sums are exact in any order, so the plain double loop over ordered
                    // pairs will do. In 64 bits even the difference of two 32S samples fits.
                    std::vector<long long> sums(c.size(), 0);
                    for (size_t k = 0; k < c.size(); ++k)
                        for (size_t l = 0; l < c.size(); ++l)
                            for (int e = 0; e < 3; ++e)
                                sums[k] += llabs(valueOf(depth, c[k][e]) - valueOf(depth, c[l][e]));
                    for (size_t k = 1; k < c.size(); ++k)
                        if (sums[k] < sums[best])
                            best = k;
                }
                // Just three channels are written, and a fourth one keeps what the destination
                // held.
                for (int e = 0; e < 3; ++e)
                    setSample(&view, t.x + x, t.y + y, e, c[best][e]);
                continue;
            }
            for (const auto &pass : passes) {
                std::vector<long long> v;
                for (int r = 0; r < d.nRows; ++r)
                    for (int q = 0; q < d.nCols; ++q)
                        v.push_back(valueOf(depth, sample(x + q, y + r, pass.first)));
                std::sort(v.begin(), v.end());
                // The index n / 2 is the middle for an odd count and the upper of the two middle
                // values for an even one: four values give index 2, the third smallest.
                long long result;
                if (d.kind == ZOF_KIND_MAX)
                    result = v.back();
                else if (d.kind == ZOF_KIND_MIN)
                    result = v.front();
                else
                    result = v[static_cast<size_t>(n / 2)];
                setSample(&view, t.x + x, t.y + y, pass.second, static_cast<uint32_t>(result));
            }
        }
    // The rectangle belongs to this function once ownGetRect has returned it; the early return
    // above has none to release.
    ownFreeRect(rect);
    return out;
}

// Checks one engine call against the reference. The prediction must come first because it copies
// the destination that the engine then overwrites. The log is opened only around the engine, which
// has to return 0 and report nothing.
void expectReference(ZofImage *src, ZofImage *dst, const ZofFilterDescriptor &d)
{
    const std::vector<unsigned char> want = reference(src, dst, d);
    ReportLog log;
    EXPECT_EQ(ownFilterEngine(src, dst, &d), 0);
    EXPECT_TRUE(log.reports().empty());
    const std::vector<unsigned char> got = pixelBytes(dst);
    // The sizes must agree before the loop uses one index for both. A failed ASSERT leaves only
    // this function, so a caller that wants to stop has to ask for it.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], want[i]) << "byte " << i << " (row " << i / dst->widthStep << ")";
}

// The values are matched to the structure's fields by position, so this is the one place to change
// if that order changes.
ZofFilterDescriptor descriptor(int kind, int nCols, int nRows, int ax, int ay)
{
    return ZofFilterDescriptor{nCols, nRows, ax, ay, kind, 0};
}

ImagePtr randomMask(int w, int h, unsigned seed)
{
    // A failed creation is passed on as null for the caller to assert on.
    ImagePtr mask = makeImage(makeShape(ZOF_DEPTH_1U, 1, w, h));
    if (mask)
        fillSamples(mask.get(), seed);
    return mask;
}

// Samples from a few values, so that many window values are equal.
void fillFew(ZofImage *image, unsigned seed)
{
    std::mt19937 rng(seed);
    // Planar images loop over planes with one sample per pixel, interleaved ones over a single
    // plane with nChannels samples. The channel number is p + c in both cases.
    const int planes = image->dataOrder == ZOF_ORDER_PLANAR ? image->nChannels : 1;
    const int perPixel = image->dataOrder == ZOF_ORDER_PLANAR ? 1 : image->nChannels;
    // The values are -1, 0, 1 and 2. As bits, -1 is all ones, so it is the largest sample of an
    // unsigned depth and below zero in a signed one.
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                for (int c = 0; c < perPixel; ++c)
                    setSample(image, x, y, p + c, static_cast<uint32_t>(static_cast<int>(rng() % 4) - 1));
}

struct Window {
    int nCols, nRows, ax, ay;
};
// The anchors are mostly off centre so that swapped or mirrored offsets show: {4, 2, 3, 0} covers
// x - 3 to x and y to y + 1, and {1, 5, 0, 3} covers y - 3 to y + 1. The 1 x 1 window gives back
// the source sample.
const Window kWindows[] = {{1, 1, 0, 0}, {1, 5, 0, 3}, {5, 1, 4, 0}, {3, 3, 1, 1}, {4, 2, 3, 0}};
const unsigned kKindDepths[] = {ZOF_DEPTH_1U,  ZOF_DEPTH_8U,  ZOF_DEPTH_8S, ZOF_DEPTH_16U,
                                ZOF_DEPTH_16S, ZOF_DEPTH_32S};

struct KindLayout {
    const char *name;
    int channels, order, alpha, srcCoi, dstCoi;
};
// The coi entries differ between source and destination, so reading or writing the wrong one of
// the two channels changes the result.
const KindLayout kKindLayouts[] = {
    {"one channel", 1, ZOF_ORDER_INTERLEAVED, 0, 0, 0}, {"three channels", 3, ZOF_ORDER_INTERLEAVED, 0, 0, 0},
    {"planes", 3, ZOF_ORDER_PLANAR, 0, 0, 0},           {"RGBA", 4, ZOF_ORDER_INTERLEAVED, 4, 0, 0},
    {"coi 3 into 2", 3, ZOF_ORDER_INTERLEAVED, 0, 3, 2}, {"planes coi 3 into 2", 3, ZOF_ORDER_PLANAR, 0, 3, 2},
};

// ---- maximum, minimum, median --------------------------------------------------------

TEST(FilterKinds, MaxMinAndMedianMatchTheReference)
{
    unsigned seed = 1;
    // Counts the cases across all the loops and picks masks, sample values and borders from that
    // count, which varies them without further loops.
    int turn = 0;
    for (int kind : {ZOF_KIND_MAX, ZOF_KIND_MIN, ZOF_KIND_MEDIAN})
        for (unsigned depth : kKindDepths)
            for (const KindLayout &l : kKindLayouts) {
                if (depth == ZOF_DEPTH_1U && l.channels > 1)
                    continue;
                for (const Window &win : kWindows)
                    for (int placement = 0; placement < 2; ++placement, ++turn) {
                        // Bit 0 stands for the source mask and bit 1 for the destination mask, so
                        // 3 means both. The count is even at placement 0, which therefore gets 0
                        // or 2, while placement 1 gets 1 or 3.
                        const int masks = turn % 4; // none, source, destination, both
                        SCOPED_TRACE("kind " + std::to_string(kind) + " " + depthName(depth) + " " + l.name + " " +
                                     std::to_string(win.nCols) + "x" + std::to_string(win.nRows) + " placement " +
                                     std::to_string(placement) + " masks " + std::to_string(masks));
                        ImagePtr src = makeImage(makeShape(depth, l.channels, 13, 9, l.order, l.alpha));
                        ImagePtr dst = makeImage(makeShape(depth, l.channels, 12, 10, l.order, l.alpha));
                        ImagePtr sm = randomMask(14, 11, seed++), dm = randomMask(13, 12, seed++);
                        ASSERT_TRUE(src && dst && sm && dm);
                        // Every third case has many equal samples to test ties; 1U needs no such
                        // case, having only two values.
                        if (turn % 3 == 2 && depth != ZOF_DEPTH_1U)
                            fillFew(src.get(), seed++);
                        else
                            fillSamples(src.get(), seed++);
                        fillSamples(dst.get(), seed++);
                        setBorders(src.get(), turn);
                        // The first region starts at column 0 and ends at row 9 of 9, so windows
                        // reach past the source and need its borders. In the second, at (4, 3)
                        // with size 5 x 2, each window of kWindows stays inside.
                        if (placement == 0)
                            setRoi(src.get(), l.srcCoi, 0, 3, 7, 6); // at the left and bottom edges
                        else
                            setRoi(src.get(), l.srcCoi, 4, 3, 5, 2); // inside
                        // This region is larger than either source region, so the source sets the
                        // size and the destination's remaining pixels have to stay unchanged.
                        setRoi(dst.get(), l.dstCoi, 2, 1, 10, 9);
                        setRoi(sm.get(), 0, 1, 2, 13, 9);
                        if (masks & 1)
                            src->mask = sm.get();
                        if (masks & 2)
                            dst->mask = dm.get();
                        expectReference(src.get(), dst.get(), descriptor(kind, win.nCols, win.nRows, win.ax, win.ay));
                        src->mask = dst->mask = nullptr;
                        // The ASSERT in expectReference ends only that function; without this
                        // check the loops would run on after a mismatch.
                        if (::testing::Test::HasFatalFailure())
                            return;
                    }
            }
}

TEST(FilterKinds, TiledImagesMatchTheReference)
{
    unsigned seed = 500;
    for (int kind : {ZOF_KIND_MAX, ZOF_KIND_MEDIAN, ZOF_KIND_COLOR_MEDIAN})
        for (bool tiledSource : {false, true}) {
            SCOPED_TRACE("kind " + std::to_string(kind) + (tiledSource ? " tiled source" : " tiled destination"));
            ImagePtr src = makeImage(makeShape(ZOF_DEPTH_16S, 3, 21, 13));
            ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_16S, 3, 22, 14));
            ImagePtr mask = randomMask(22, 14, seed++);
            ASSERT_TRUE(src && dst && mask);
            fillSamples(src.get(), seed++);
            fillSamples(dst.get(), seed++);
            setBorders(src.get(), static_cast<int>(seed));
            setRoi(dst.get(), 0, 3, 2, 18, 11);
            dst->mask = mask.get();
            const ZofFilterDescriptor d = descriptor(kind, 3, 4, 2, 1);
            // Predicted from the plain images, which hold the same pixels that the tiled ones
            // present to the engine.
            const std::vector<unsigned char> want = reference(src.get(), dst.get(), d);
            // Tiles of 8 x 8 cut the 18 x 11 region at (3, 2) both ways, so the work crosses tile
            // edges. The destination is tiled in both rounds, the source only when tiledSource is
            // set.
            TiledImage tiledSrc(src.get(), 8, 8), tiledDst(dst.get(), 8, 8);
            ReportLog log;
            EXPECT_EQ(ownFilterEngine(tiledSource ? tiledSrc.image() : src.get(), tiledDst.image(), &d), 0);
            // The results are read from the plain image behind the tiles, so a tile that wasn't
            // written back would show here.
            EXPECT_EQ(pixelBytes(dst.get()), want);
            EXPECT_TRUE(tiledDst.faults().empty());
            // Each tile the engine takes must be handed back by the time it returns.
            EXPECT_EQ(tiledDst.held(), 0);
            dst->mask = nullptr;
        }
}

TEST(FilterKinds, TheMedianMethodsGiveTheReferenceOnBothSidesOfEachThreshold)
{
    // The last field is the expected choice of method. The shape matters as well as the number of
    // values: 8S with 2 x 2 and with 4 x 1 both hold four, yet only the second uses the histogram,
    // and 16U does so for 1 x 10 but not for 2 x 8.
    struct Case {
        unsigned depth;
        int nCols, nRows;
        bool histogram;
    } cases[] = {
        {ZOF_DEPTH_8U, 1, 9, false},   {ZOF_DEPTH_8U, 1, 10, true},  {ZOF_DEPTH_8S, 2, 2, false},
        {ZOF_DEPTH_8S, 4, 1, true},    {ZOF_DEPTH_8U, 1, 4, false},  {ZOF_DEPTH_8S, 3, 3, true},
        {ZOF_DEPTH_16U, 8, 3, false},  {ZOF_DEPTH_16U, 9, 3, true},  {ZOF_DEPTH_16S, 5, 4, false},
        {ZOF_DEPTH_16S, 6, 4, true},   {ZOF_DEPTH_16U, 2, 8, false}, {ZOF_DEPTH_16S, 3, 8, true},
        {ZOF_DEPTH_16U, 1, 10, true},  {ZOF_DEPTH_16S, 5, 7, true},  {ZOF_DEPTH_32S, 9, 9, false},
    };
    unsigned seed = 900;
    for (const Case &c : cases) {
        // ownMedianUsesHistogram takes an index instead of the depth constant. The final 5 is
        // reached only by 32S, the one other depth in the table.
        const int index = c.depth == ZOF_DEPTH_8U ? 1 : c.depth == ZOF_DEPTH_8S ? 2 : c.depth == ZOF_DEPTH_16U ? 3
                          : c.depth == ZOF_DEPTH_16S ? 4 : 5;
        EXPECT_EQ(ownMedianUsesHistogram(index, c.nCols, c.nRows), c.histogram) << c.nCols << "x" << c.nRows;
        for (int few = 0; few < 2; ++few)
            for (int channels : {1, 3}) {
                SCOPED_TRACE(depthName(c.depth) + " " + std::to_string(c.nCols) + "x" + std::to_string(c.nRows) +
                             (few ? " few values" : "") + " channels " + std::to_string(channels));
                ImagePtr src = makeImage(makeShape(c.depth, channels, 19, 15));
                ImagePtr dst = makeImage(makeShape(c.depth, channels, 19, 15));
                ImagePtr mask = randomMask(19, 15, seed++);
                ASSERT_TRUE(src && dst && mask);
                if (few)
                    fillFew(src.get(), seed++);
                else
                    fillSamples(src.get(), seed++);
                fillSamples(dst.get(), seed++);
                setBorders(src.get(), static_cast<int>(seed));
                // The choice of method alone isn't enough, so the output is compared as well,
                // first with a central anchor and no mask.
                expectReference(src.get(), dst.get(),
                                descriptor(ZOF_KIND_MEDIAN, c.nCols, c.nRows, c.nCols / 2, c.nRows / 2));
                dst->mask = mask.get();
                // The second run starts from the first one's output, which the reference copies
                // afresh. Its anchor is at the window's top right, so windows reach left and down.
                expectReference(src.get(), dst.get(),
                                descriptor(ZOF_KIND_MEDIAN, c.nCols, c.nRows, c.nCols - 1, 0));
                dst->mask = nullptr;
            }
    }
}

// One output from a window of the given values (row-major), the window's
// top-left at the image's (0, 0) of an image holding exactly the window.
uint32_t medianOf(unsigned depth, int nCols, int nRows, const std::vector<long long> &values, int kind = ZOF_KIND_MEDIAN)
{
    ImagePtr src = makeImage(makeShape(depth, 1, nCols, nRows));
    ImagePtr dst = makeImage(makeShape(depth, 1, nCols, nRows));
    if (!src || !dst)
        return 0xFFFFFFFF;
    // The values must number nCols * nRows; in a 3-wide window the value for (1, 2) is number 7,
    // counted from 0.
    for (int y = 0; y < nRows; ++y)
        for (int x = 0; x < nCols; ++x)
            setSample(src.get(), x, y, 0, static_cast<uint32_t>(values[static_cast<size_t>(y) * nCols + x]));
    // One output with its anchor at (0, 0) has a window that is the whole image, so no border
    // value can enter the result.
    setRoi(src.get(), 0, 0, 0, 1, 1);
    setRoi(dst.get(), 0, 0, 0, 1, 1);
    const ZofFilterDescriptor d = descriptor(kind, nCols, nRows, 0, 0);
    if (ownFilterEngine(src.get(), dst.get(), &d) != 0)
        return 0xFFFFFFFF;
    return getSample(dst.get(), 0, 0);
}

TEST(FilterKinds, MedianCasesByHand)
{
    // The count is even, so index 2 of the sorted values is taken and gives 30, not 20 or their
    // mean.
    EXPECT_EQ(medianOf(ZOF_DEPTH_8U, 2, 2, {10, 20, 30, 40}), 30u);
    EXPECT_EQ(static_cast<int8_t>(medianOf(ZOF_DEPTH_8S, 5, 1, {-128, -1, 0, 5, 127})), 0);
    EXPECT_EQ(static_cast<int8_t>(medianOf(ZOF_DEPTH_8S, 5, 3, std::vector<long long>(15, -7))), -7);
    EXPECT_EQ(static_cast<int16_t>(medianOf(ZOF_DEPTH_16S, 3, 1, {-32768, -2, 7})), -2);
    // The middle one of 25 values is at index 12, just after the twelve 0x1234. It shares its high
    // byte with them, so finding the right high byte isn't enough; the low byte has to be settled
    // too. The fixed shuffle seed keeps the case repeatable.
    std::vector<long long> radix(12, 0x1234);
    radix.push_back(0x1235);
    radix.insert(radix.end(), 12, 0x1300);
    std::shuffle(radix.begin(), radix.end(), std::mt19937(5));
    EXPECT_EQ(medianOf(ZOF_DEPTH_16U, 5, 5, radix), 0x1235u);
    // With nine bits the median is at index 4. Five ones fill indexes 4 to 8 and give 1; four ones
    // fill only 5 to 8 and give 0.
    std::vector<long long> five = {1, 0, 1, 0, 1, 0, 1, 0, 1}, four = {1, 0, 1, 0, 0, 0, 1, 0, 1};
    EXPECT_EQ(medianOf(ZOF_DEPTH_1U, 3, 3, five), 1u);
    EXPECT_EQ(medianOf(ZOF_DEPTH_1U, 3, 3, four), 0u);
    // Two ones out of four sort to 0, 0, 1, 1, and index 2 gives 1, so an even split comes out as
    // 1.
    EXPECT_EQ(medianOf(ZOF_DEPTH_1U, 2, 2, {1, 0, 0, 1}), 1u);
    EXPECT_EQ(medianOf(ZOF_DEPTH_8U, 2, 1, {200, 100}, ZOF_KIND_MAX), 200u);
    // A comparison that ignored the sign would choose -128, whose bits 0x80 exceed 0x7F.
    EXPECT_EQ(static_cast<int8_t>(medianOf(ZOF_DEPTH_8S, 2, 1, {-128, 127}, ZOF_KIND_MAX)), 127);
    EXPECT_EQ(static_cast<int8_t>(medianOf(ZOF_DEPTH_8S, 2, 1, {-128, 127}, ZOF_KIND_MIN)), -128);
    EXPECT_EQ(static_cast<int16_t>(medianOf(ZOF_DEPTH_16S, 2, 1, {-1, 0}, ZOF_KIND_MIN)), -1);
    EXPECT_EQ(medianOf(ZOF_DEPTH_16U, 2, 1, {65535, 3}, ZOF_KIND_MAX), 65535u);
    EXPECT_EQ(medianOf(ZOF_DEPTH_1U, 3, 1, {0, 1, 0}, ZOF_KIND_MAX), 1u);
    EXPECT_EQ(medianOf(ZOF_DEPTH_1U, 3, 1, {1, 0, 1}, ZOF_KIND_MIN), 0u);
}

// ---- 1U rows ---------------------------------------------------------------------------

TEST(FilterKinds, OneBitRowsKeepTheBitsAroundTheirRun)
{
    // The destination offsets lie at and around bit 32, and the source offsets fall elsewhere in
    // the byte or word, so runs of 100 bits begin and end within words and have to be shifted into
    // place.
    unsigned seed = 1300;
    for (int kind : {ZOF_KIND_MAX, ZOF_KIND_MIN, ZOF_KIND_MEDIAN})
        for (int dstX : {0, 5, 31, 32, 33})
            for (int srcX : {3, 17})
                for (int masks = 0; masks < 3; ++masks) {
                    SCOPED_TRACE("kind " + std::to_string(kind) + " dstX " + std::to_string(dstX) + " srcX " +
                                 std::to_string(srcX) + " masks " + std::to_string(masks));
                    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_1U, 1, 130, 7));
                    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_1U, 1, 150, 6));
                    ImagePtr sm = randomMask(140, 8, seed++), dm = randomMask(150, 6, seed++);
                    ASSERT_TRUE(src && dst && sm && dm);
                    fillSamples(src.get(), seed++);
                    fillSamples(dst.get(), seed++);
                    // Three columns and one row are left free around the region, so neither window
                    // reaches outside the source and no borders are set.
                    setRoi(src.get(), 0, srcX, 1, 100, 4);
                    setRoi(dst.get(), 0, dstX, 1, 100, 4);
                    setRoi(sm.get(), 0, 7, 2, 100, 4);
                    // The mask starts three bits further along than the destination, so its bits
                    // can't be applied without a shift.
                    setRoi(dm.get(), 0, dstX + 3, 0, 100, 4);
                    // Round 0 has no mask, round 1 the destination's, and round 2 both.
                    if (masks >= 1)
                        dst->mask = dm.get();
                    if (masks == 2)
                        src->mask = sm.get();
                    expectReference(src.get(), dst.get(), descriptor(kind, 3, 3, 1, 1));
                    // This window has its anchor at the lower left and works on the output of the
                    // call before, which the reference takes as its new start.
                    expectReference(src.get(), dst.get(), descriptor(kind, 2, 2, 0, 1));
                    src->mask = dst->mask = nullptr;
                }
}

// ---- colour median -------------------------------------------------------------------------

// The colour of output (0, 0) of an nCols x 1 window over the given colours.
std::vector<long long> colourMedianOf(unsigned depth, const std::vector<std::array<long long, 3>> &colours)
{
    // The colours become one row of pixels under a window of the same width, so their order in the
    // list is the order that settles ties.
    const int n = static_cast<int>(colours.size());
    ImagePtr src = makeImage(makeShape(depth, 3, n, 1));
    ImagePtr dst = makeImage(makeShape(depth, 3, n, 1));
    for (int x = 0; x < n; ++x)
        for (int c = 0; c < 3; ++c)
            setSample(src.get(), x, 0, c, static_cast<uint32_t>(colours[static_cast<size_t>(x)][static_cast<size_t>(c)]));
    setRoi(src.get(), 0, 0, 0, 1, 1);
    setRoi(dst.get(), 0, 0, 0, 1, 1);
    const ZofFilterDescriptor d = descriptor(ZOF_KIND_COLOR_MEDIAN, n, 1, 0, 0);
    EXPECT_EQ(ownFilterEngine(src.get(), dst.get(), &d), 0);
    // The samples come back without sign extension, which suits the unsigned depths used by the
    // callers.
    return {static_cast<long long>(getSample(dst.get(), 0, 0, 0)), static_cast<long long>(getSample(dst.get(), 0, 0, 1)),
            static_cast<long long>(getSample(dst.get(), 0, 0, 2))};
}

TEST(FilterKinds, ColourMedianCasesByHand)
{
    const std::array<long long, 3> A{10, 20, 30}, B{200, 5, 7};
    // A and B are 190 + 15 + 23 = 228 apart. Each A has the sum 228 and B has 456, so A wins
    // although the two channel medians are not what is compared.
    EXPECT_EQ(colourMedianOf(ZOF_DEPTH_8U, {A, A, B}), (std::vector<long long>{10, 20, 30}));
    // Two colours have the same sum, here 228, so the first one in the window is chosen.
    EXPECT_EQ(colourMedianOf(ZOF_DEPTH_8U, {B, A}), (std::vector<long long>{200, 5, 7}));
    // Each pair is 18 apart, so all three sums are 36 and the first colour stays. A median taken
    // channel by channel would give (0, 0, 0), which isn't one of the colours.
    EXPECT_EQ(colourMedianOf(ZOF_DEPTH_8U, {{0, 0, 9}, {9, 0, 0}, {0, 9, 0}}), (std::vector<long long>{0, 0, 9}));
    // The sums are 20, 30 and 30, so the first colour wins outright.
    EXPECT_EQ(colourMedianOf(ZOF_DEPTH_16U, {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}), (std::vector<long long>{0, 0, 0}));
}

// Four colours whose float sums pick the first one only when each pair's
// distance is formed channel 0 first and added in the order k < l, l
// ascending: other orders pick the second.
TEST(FilterKinds, FloatColourSumsRunInTheirOrder)
{
    const float big = 16777216.0f, half = 8388608.0f;
    // With each step rounded to single, the first two sums both come to 92274688 and the tie keeps
    // the first colour. Adding the same rounded distances exactly would give 92274693 and
    // 92274689, and the second would win.
    const float colours[12] = {2, half, -1, 0, -2, -2, big, big, -big, -1, -big, -big};
    // The caller supplies the room for the sums, one float per colour, and for the three chosen
    // channels.
    float sums[4], chosen[3];
    ownColorMedianFloat(chosen, colours, sums, 4);
    EXPECT_EQ(chosen[0], 2.0f);
    EXPECT_EQ(chosen[1], half);
    EXPECT_EQ(chosen[2], -1.0f);
}

// Three colours whose least float sum belongs to the third only when a
// pair's distance is rounded to single after each channel: the distance of
// the first and third, 2^24 + 1 + 1, rounds to 2^24 that way and stays
// 2^24 + 2 in one wider sum (or with channels 1 and 2 added first), which
// ties the third with the second and picks the second.
TEST(FilterKinds, FloatColourDistancesRoundAfterEachChannel)
{
    const float big = 16777216.0f;
    const float colours[9] = {0, 0, 0, big + 2, 0, 0, big, 1, 1};
    float sums[3], chosen[3];
    ownColorMedianFloat(chosen, colours, sums, 3);
    // The exact sum, 2^25 + 2, lies halfway between two floats that are 4 apart there, and
    // rounding to even gives 2^25.
    EXPECT_EQ(sums[0], 2 * big);
    // The second colour is 2^24 + 2 from the first and 2 + 1 + 1 = 4 from the third.
    EXPECT_EQ(sums[1], big + 6);
    // The rounded distance 2^24 plus the 4 to the second colour makes this the least sum, by 2.
    EXPECT_EQ(sums[2], big + 4);
    EXPECT_EQ(chosen[0], big);
    EXPECT_EQ(chosen[1], 1.0f);
    EXPECT_EQ(chosen[2], 1.0f);
}

TEST(FilterKinds, ColourMedianMatchesTheReference)
{
    unsigned seed = 1700;
    const unsigned depths[] = {ZOF_DEPTH_8U, ZOF_DEPTH_8S, ZOF_DEPTH_16U, ZOF_DEPTH_16S, ZOF_DEPTH_32S, ZOF_DEPTH_32F};
    for (unsigned depth : depths)
        for (int order : {ZOF_ORDER_INTERLEAVED, ZOF_ORDER_PLANAR})
            for (const Window &win : kWindows)
                for (int masks = 0; masks < 3; ++masks) {
                    SCOPED_TRACE(depthName(depth) + (order ? " planes " : " pixels ") + std::to_string(win.nCols) +
                                 "x" + std::to_string(win.nRows) + " masks " + std::to_string(masks));
                    // Both orders have four channels, but only the interleaved one calls the
                    // fourth alpha. The colour median must leave that channel alone either way.
                    ImagePtr src = makeImage(makeShape(depth, 4, 11, 8, order, order ? 0 : 4));
                    ImagePtr dst = makeImage(makeShape(depth, 4, 10, 9, order, order ? 0 : 4));
                    ImagePtr sm = randomMask(11, 8, seed++), dm = randomMask(10, 9, seed++);
                    ASSERT_TRUE(src && dst && sm && dm);
                    fillSamples(src.get(), seed++, depth == ZOF_DEPTH_32F ? Samples::Spread : Samples::Bytes);
                    fillSamples(dst.get(), seed++);
                    setBorders(src.get(), static_cast<int>(seed));
                    // The region begins in the top row, so windows whose anchor lies below their
                    // first row read from the border.
                    setRoi(src.get(), 0, 1, 0, 9, 7);
                    setRoi(dst.get(), 0, 0, 2, 9, 7);
                    if (masks >= 1)
                        dst->mask = dm.get();
                    if (masks == 2)
                        src->mask = sm.get();
                    // Taken before the engine runs, for the check of the fourth channel below.
                    const std::vector<unsigned char> before = pixelBytes(dst.get());
                    expectReference(src.get(), dst.get(), descriptor(ZOF_KIND_COLOR_MEDIAN, win.nCols, win.nRows,
                                                                     win.ax, win.ay));
                    // The fourth channel keeps its samples.
                    for (int y = 0; y < 9; ++y)
                        for (int x = 0; x < 10; ++x) {
                            // In planar data the fourth plane starts after 3 planes of 9 rows, at
                            // row 27. In interleaved data the fourth sample of pixel x is sample
                            // 4x + 3 of its row.
                            const size_t at = order ? static_cast<size_t>(3 * 9 + y) * dst->widthStep + x * bytesPerSample(depth)
                                                    : static_cast<size_t>(y) * dst->widthStep + (x * 4 + 3) * bytesPerSample(depth);
                            ASSERT_EQ(memcmp(dst->imageData + at, before.data() + at, static_cast<size_t>(bytesPerSample(depth))), 0);
                        }
                    src->mask = dst->mask = nullptr;
                }
}

TEST(FilterKinds, ColourMedianSumsDoNotWrap)
{
    // 105 x 105 colours of (65535, 65535, 65535) and one (0, 0, 0): the
    // black pixel's sum, 11024 x 3 x 65535, passes 2^31.
    const int side = 105;
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_16U, 3, side, side));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_16U, 3, side, side));
    ASSERT_TRUE(src && dst);
    // The odd pixel lies inside the only window. Its sum is 2167373520, which a signed 32-bit
    // total would turn negative and so make the least, while a white pixel's sum is just 3 x 65535
    // = 196605.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            for (int c = 0; c < 3; ++c)
                setSample(src.get(), x, y, c, x == 17 && y == 40 ? 0u : 65535u);
    setRoi(src.get(), 0, 0, 0, 1, 1);
    setRoi(dst.get(), 0, 0, 0, 1, 1);
    const ZofFilterDescriptor d = descriptor(ZOF_KIND_COLOR_MEDIAN, side, side, 0, 0);
    EXPECT_EQ(ownFilterEngine(src.get(), dst.get(), &d), 0);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(getSample(dst.get(), 0, 0, c), 65535u);
}

// ---- decisions and failures ----------------------------------------------------------------

TEST(FilterKinds, KindsWithoutKernelsForTheImagesLeaveThemAsTheyAre)
{
    // The cases cover both ways of having no effect: a depth the kind can't handle, and for the
    // colour median a channel count or coi that rules it out.
    struct Case {
        const char *name;
        int kind;
        unsigned depth;
        int channels, srcCoi, dstCoi;
    } cases[] = {
        {"32F maximum", ZOF_KIND_MAX, ZOF_DEPTH_32F, 1, 0, 0},
        {"32F minimum", ZOF_KIND_MIN, ZOF_DEPTH_32F, 3, 0, 0},
        {"32F median", ZOF_KIND_MEDIAN, ZOF_DEPTH_32F, 1, 0, 0},
        {"1U colour median", ZOF_KIND_COLOR_MEDIAN, ZOF_DEPTH_1U, 1, 0, 0},
        {"two-channel colour median", ZOF_KIND_COLOR_MEDIAN, ZOF_DEPTH_8U, 2, 0, 0},
        {"colour median with a source coi", ZOF_KIND_COLOR_MEDIAN, ZOF_DEPTH_8U, 3, 1, 0},
        {"colour median with a destination coi", ZOF_KIND_COLOR_MEDIAN, ZOF_DEPTH_16U, 3, 0, 2},
    };
    for (const Case &c : cases) {
        ImagePtr src = makeImage(makeShape(c.depth, c.channels, 9, 7));
        ImagePtr dst = makeImage(makeShape(c.depth, c.channels, 9, 7));
        ASSERT_TRUE(src && dst);
        // Different seeds keep the two images apart, so a plain copy from source to destination
        // would also be noticed.
        fillSamples(src.get(), 3);
        fillSamples(dst.get(), 4);
        setRoi(src.get(), c.srcCoi, 0, 0, 9, 7);
        setRoi(dst.get(), c.dstCoi, 0, 0, 9, 7);
        const std::vector<unsigned char> before = pixelBytes(dst.get());
        const ZofFilterDescriptor d = descriptor(c.kind, 3, 3, 1, 1);
        ReportLog log;
        // Having nothing to do counts as success: the result is 0 and no report is made.
        EXPECT_EQ(ownFilterEngine(src.get(), dst.get(), &d), 0) << c.name;
        EXPECT_TRUE(log.reports().empty()) << c.name;
        EXPECT_EQ(pixelBytes(dst.get()), before) << c.name;
    }
}

TEST(FilterKinds, EveryBufferThatCannotBeHadLeavesThePieceUnchanged)
{
    struct Case {
        int kind;
        unsigned depth;
        int nCols, nRows;
    } cases[] = {
        {ZOF_KIND_MAX, ZOF_DEPTH_8U, 3, 3},        {ZOF_KIND_MIN, ZOF_DEPTH_1U, 3, 2},
        {ZOF_KIND_MEDIAN, ZOF_DEPTH_8U, 3, 3},     {ZOF_KIND_MEDIAN, ZOF_DEPTH_16S, 2, 2},
        {ZOF_KIND_MEDIAN, ZOF_DEPTH_1U, 3, 3},     {ZOF_KIND_COLOR_MEDIAN, ZOF_DEPTH_16U, 2, 3},
    };
    for (const Case &c : cases) {
        // 1U cases use one channel and the others three, which the colour median needs.
        const int channels = c.depth == ZOF_DEPTH_1U ? 1 : 3;
        ImagePtr src = makeImage(makeShape(c.depth, channels, 12, 9));
        ImagePtr dst = makeImage(makeShape(c.depth, channels, 12, 9));
        ASSERT_TRUE(src && dst);
        fillSamples(src.get(), 7);
        fillSamples(dst.get(), 8);
        // Every window inside the source: one piece, read in place.
        setRoi(src.get(), 0, c.nCols, c.nRows, 12 - 2 * c.nCols, 9 - 2 * c.nRows);
        const std::vector<unsigned char> before = pixelBytes(dst.get());
        const ZofFilterDescriptor d = descriptor(c.kind, c.nCols, c.nRows, c.nCols / 2, c.nRows / 2);
        // Worked out before an allocation is made to fail, because the reference calls into the
        // library for its rectangle.
        const std::vector<unsigned char> want = reference(src.get(), dst.get(), d);
        // Round n makes the n-th allocation fail. The loop ends with the first round in which the
        // engine asks for fewer than n, so each of its allocations has failed once by then.
        for (long n = 1;; ++n) {
            SCOPED_TRACE("kind " + std::to_string(c.kind) + " " + depthName(c.depth) + " allocation " + std::to_string(n));
            ReportLog log;
            ownSeamFailNth(n);
            const int result = ownFilterEngine(src.get(), dst.get(), &d);
            // The count is read before the seam is set again, and failing is switched off before
            // the checks below.
            const long asked = ownSeamAllocations();
            ownSeamFailNth(0);
            EXPECT_TRUE(log.reports().empty());
            // Nothing failed in this round, so the output must be complete. Requiring n to be at
            // least 2 makes sure that at least one failure was tried before.
            if (asked < n) {
                EXPECT_EQ(result, 0);
                EXPECT_EQ(pixelBytes(dst.get()), want);
                EXPECT_GE(n, 2);
                break;
            }
            EXPECT_EQ(result, ZOF_STS_NO_MEMORY);
            // An unchanged destination is also what lets the next round start without filling it
            // again.
            EXPECT_EQ(pixelBytes(dst.get()), before);
            // Bounds the loop: a tenth failing round stops the test, so an engine that makes more
            // than nine allocations here needs a higher limit.
            ASSERT_LT(n, 10);
        }
    }
}

} // namespace
