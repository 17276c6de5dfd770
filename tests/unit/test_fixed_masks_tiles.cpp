// zofFixedFilter under masks, over tiles and on 1U images: the masked row
// copies, the 1U kernels against the model and by hand, the masked paths,
// the engine's tile walks and their failures.
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "core/ownseam.h"
#include "filters/zofnlf_kernels.h"
#include "support/common/guard.h"
#include "support/common/tiles.h"
#include "unit/fixed_support.h"

namespace {

// ---- masked row copies ----------------------------------------------------------------

TEST(FixedMasks, RowCopiesMoveThePixelsTheirMasksSelect)
{
    // One entry gathers the six copy routines for an element size. Tables are indexed 0, 1, 2 for
    // elements of 1, 2 and 4 bytes.
    struct Sizes {
        int bytes;
        ZofRowCopyN coi, cn;
        ZofRowCopyNMask2 coi2, cn2;
        ZofRowCopy1 c1;
        ZofRowCopy1Mask2 c12;
    } sizes[] = {
        {1, ownFixedRowCopyCoi[0], ownFixedRowCopyCn[0], ownFixedRowCopyCoiMask2[0], ownFixedRowCopyCnMask2[0],
         ownFixedRowCopyC1[0], ownFixedRowCopyC1Mask2[0]},
        {2, ownFixedRowCopyCoi[1], ownFixedRowCopyCn[1], ownFixedRowCopyCoiMask2[1], ownFixedRowCopyCnMask2[1],
         ownFixedRowCopyC1[1], ownFixedRowCopyC1Mask2[1]},
        {4, ownFixedRowCopyCoi[2], ownFixedRowCopyCn[2], ownFixedRowCopyCoiMask2[2], ownFixedRowCopyCnMask2[2],
         ownFixedRowCopyC1[2], ownFixedRowCopyC1Mask2[2]},
    };
    // The first and the last table entry are tied to named routines, which catches a table filled
    // in the wrong order.
    EXPECT_EQ(ownFixedRowCopyCoi[0], ownMaskedRowCopy8Coi);
    EXPECT_EQ(ownFixedRowCopyC1Mask2[2], ownMaskedRowCopy32C1Mask2);
    for (const Sizes &s : sizes) {
        SCOPED_TRACE(std::to_string(8 * s.bytes) + "-bit elements");
        // Element e of the temporary row holds e + 1 in every byte; the
        // destination starts as 0xEE.
        auto temp = [&](int n) {
            std::vector<unsigned char> t(static_cast<size_t>(n) * s.bytes);
            for (int e = 0; e < n; ++e)
                memset(t.data() + e * s.bytes, e + 1, static_cast<size_t>(s.bytes));
            return t;
        };
        // An element counts as copied when its first byte is no longer 0xEE. The temporary row
        // holds 1 to 12, so a copied element cannot be mistaken for an untouched one.
        auto copied = [&](const std::vector<unsigned char> &d) {
            std::vector<int> which;
            for (size_t e = 0; e < d.size() / s.bytes; ++e)
                if (d[e * s.bytes] != 0xEE)
                    which.push_back(static_cast<int>(e));
            return which;
        };
        const std::vector<unsigned char> t = temp(12);
        const unsigned char bits101[1] = {0xA0};
        std::vector<unsigned char> d(t.size(), 0xEE);
        // 0xA0 reads 1 0 1 from bit 0x80, which selects pixels 0 and 2. The channel copy moves one
        // element per pixel in steps of three, hence elements 0 and 6.
        s.coi(t.data(), d.data(), 3, 3, bits101, 0x80);
        EXPECT_EQ(copied(d), (std::vector<int>{0, 6}));
        d.assign(t.size(), 0xEE);
        // The same mask with whole pixels moves all three elements of pixels 0 and 2.
        s.cn(t.data(), d.data(), 3, 3, bits101, 0x80);
        EXPECT_EQ(copied(d), (std::vector<int>{0, 1, 2, 6, 7, 8}));
        // Element 6 carries 7 in all its bytes, so its last byte shows that a 2- or 4-byte element
        // was not cut short.
        EXPECT_EQ(d[6 * s.bytes + s.bytes - 1], 7) << "whole elements";
        // After 0x01 comes 0x80 of the next byte.
        const unsigned char split[2] = {0x01, 0x80};
        d.assign(t.size(), 0xEE);
        // Pixel 0 takes the last bit of the first byte and pixel 1 the top bit of the second;
        // pixel 2 reads 0x40 of that byte, which is clear.
        s.c1(t.data(), d.data(), 3, split, 0x01);
        EXPECT_EQ(copied(d), (std::vector<int>{0, 1}));
        // Two masks: only where both are set.
        const unsigned char m1[1] = {0xC0}, m2[1] = {0x60};
        d.assign(t.size(), 0xEE);
        // The masks read 1 1 0 0 and 0 1 1 0, so pixel 1 alone is set in both.
        s.c12(t.data(), d.data(), 4, m1, 0x80, m2, 0x80);
        EXPECT_EQ(copied(d), (std::vector<int>{1}));
        d.assign(t.size(), 0xEE);
        // The same masks with three channels: pixel 1 starts at element 3, and its other two
        // elements stay as they were.
        s.coi2(t.data(), d.data(), 4, 3, m1, 0x80, m2, 0x80);
        EXPECT_EQ(copied(d), (std::vector<int>{3}));
        d.assign(t.size(), 0xEE);
        // m1 from its bit 0x40 reads 1 0 0 0, m2 from 0x80 reads 0 1 1 0.
        s.cn2(t.data(), d.data(), 4, 2, m1, 0x40, m2, 0x80);
        EXPECT_EQ(copied(d), std::vector<int>{}) << "masks at their own bits";
        d.assign(t.size(), 0xEE);
        // The one mask byte is read from two starting bits, as 1 0 0 0 and 1 1 0 0. They agree on
        // pixel 0, whose two elements are copied.
        s.cn2(t.data(), d.data(), 4, 2, m1, 0x40, m1, 0x80);
        EXPECT_EQ(copied(d), (std::vector<int>{0, 1})) << "masks at their own bits";
        // Width 0 touches nothing: all three rows end at guard pages.
        GuardedBuffer none(1), before(1, GuardSide::Before);
        // The row and mask pointers stand one past a one-byte block, so a routine that loads a
        // mask byte before it tests the width would fault here.
        s.coi(none.data() + 1, before.data(), 0, 3, none.data() + 1, 0x80);
        s.cn2(none.data() + 1, before.data(), 0, 3, none.data() + 1, 0x80, none.data() + 1, 0x80);
        s.c12(none.data() + 1, before.data(), 0, none.data() + 1, 0x80, none.data() + 1, 0x80);
    }
}

TEST(FixedMasks, RowCopiesOfLongRowsMatchPixelByPixelCopying)
{
    // Masks with runs of set and clear bytes and mixed ones, at every bit.
    std::mt19937 rng(31);
    // Sixteen bytes give 128 mask bits, enough for the largest start bit and width: 7 + 100 = 107.
    std::vector<unsigned char> m1(16), m2(16);
    for (size_t i = 0; i < m1.size(); ++i) {
        const unsigned kind = rng() % 3;
        // A third of the bytes are clear, a third are set and the rest are mixed, so shortcuts
        // over whole mask bytes and bit-by-bit steps are both exercised.
        m1[i] = kind == 0 ? 0x00 : kind == 1 ? 0xFF : static_cast<unsigned char>(rng());
        // The second mask is mostly set, so that the two together still select a useful number of
        // pixels.
        m2[i] = (rng() % 4) ? 0xFF : static_cast<unsigned char>(rng());
    }
    // Mask bits run from the high end of the byte: pixel 0 is 0x80 and pixel 7 is 0x01.
    auto bit = [](const std::vector<unsigned char> &m, int i) { return (m[i >> 3] >> (7 - (i & 7))) & 1; };
    for (int bytes : {1, 2, 4})
        for (int offset = 0; offset < 8; ++offset)
            for (int width : {7, 8, 9, 23, 64, 100})
                for (int layout = 0; layout < 3; ++layout)
                    for (int masks = 1; masks <= 2; ++masks) {
                        // Layout 0 copies one channel out of three, layout 1 whole pixels and
                        // layout 2 single-channel rows, where pixels lie next to each other.
                        const int n = 3, stride = layout == 2 ? 1 : n;
                        std::vector<unsigned char> temp(static_cast<size_t>(width) * n * bytes), got(temp.size(), 0xEE);
                        // Setting the low bit makes every source byte odd. The filler 0xEE is
                        // even, so a byte copied by mistake always shows.
                        for (unsigned char &b : temp)
                            b = static_cast<unsigned char>(rng() | 1);
                        std::vector<unsigned char> want = got;
                        const int size = bytes == 1 ? 0 : bytes == 2 ? 1 : 2;
                        const unsigned char b1 = static_cast<unsigned char>(0x80 >> offset);
                        // The second mask starts three bits further on, modulo 8: offset 6 gives
                        // bit 1. The two masks thus never start on the same bit, and mixing up
                        // their positions would show.
                        const unsigned char b2 = static_cast<unsigned char>(0x80 >> ((offset + 3) & 7));
                        const int o2 = (offset + 3) & 7;
                        for (int j = 0; j < width; ++j) {
                            // The expected row is built one pixel at a time with no shortcut over
                            // mask bytes, as an independent reference for the routines.
                            if (!bit(m1, offset + j) || (masks == 2 && !bit(m2, o2 + j)))
                                continue;
                            // Layout 1 moves all three channels; the other two move one element
                            // per selected pixel.
                            const int count = layout == 1 ? n : 1;
                            memcpy(want.data() + static_cast<size_t>(j) * stride * bytes,
                                   temp.data() + static_cast<size_t>(j) * stride * bytes,
                                   static_cast<size_t>(count) * bytes);
                        }
                        if (layout == 0 && masks == 1)
                            ownFixedRowCopyCoi[size](temp.data(), got.data(), width, n, m1.data(), b1);
                        else if (layout == 0)
                            ownFixedRowCopyCoiMask2[size](temp.data(), got.data(), width, n, m1.data(), b1, m2.data(), b2);
                        else if (layout == 1 && masks == 1)
                            ownFixedRowCopyCn[size](temp.data(), got.data(), width, n, m1.data(), b1);
                        else if (layout == 1)
                            ownFixedRowCopyCnMask2[size](temp.data(), got.data(), width, n, m1.data(), b1, m2.data(), b2);
                        else if (masks == 1)
                            ownFixedRowCopyC1[size](temp.data(), got.data(), width, m1.data(), b1);
                        else
                            ownFixedRowCopyC1Mask2[size](temp.data(), got.data(), width, m1.data(), b1, m2.data(), b2);
                        // The whole row is compared, so writes to unselected pixels or to
                        // neighbouring channels fail as well.
                        ASSERT_EQ(got, want) << bytes << " bytes, offset " << offset << ", width " << width
                                             << ", layout " << layout << ", masks " << masks;
                    }
}

// ---- 1U ---------------------------------------------------------------------------------------

const int kBitTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

TEST(FixedBits, MatchTheModelForEveryTypeOffsetAndBorder)
{
    unsigned seed = 4000;
    int variant = 0;
    for (int type : kBitTypes)
        for (int sx : {13, 14, 0})
            for (int v = 0; v < 4; ++v) {
                SCOPED_TRACE("type " + std::to_string(type) + " source x " + std::to_string(sx) + " borders " +
                             std::to_string(v));
                ImagePtr src = makeImage(makeShape(ZOF_DEPTH_1U, 1, 77, 11));
                ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_1U, 1, 70, 12));
                ASSERT_TRUE(src && dst);
                fillSamples(src.get(), seed++);
                fillSamples(dst.get(), seed++);
                // The variant runs on through all loops and is not reset for each type, so border
                // setups keep changing from case to case.
                setBorders(src.get(), variant++);
                // At x 14 the region ends on the last source column, 14 + 63 = 77, and at x 0 it
                // begins in the image's top-left corner, so windows cross different edges in
                // different cases.
                setRoi(src.get(), 0, sx, sx == 0 ? 0 : 2, 63, 9);
                // The destination region is one pixel wider than the source's, so its last column
                // has no source pixel.
                setRoi(dst.get(), 0, 5, 2, 64, 9);
                expectModel(src.get(), dst.get(), type);
            }
}

struct BitSpot {
    const char *name;
    int type;
    // The layout is that of the other spot tables: 25 bits row by row, index 12 being the pixel
    // under test.
    int patch[25];
    int want;
};

#define B_CENTRE {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}
// For the gradient, Laplacian and high-pass kernels the output bit is set when the weighted sum is
// above zero: 6 gives 1, while 0, -1 and -20 give 0. The Gaussians round their average to a bit.
// In the 3x3 kernel with total weight 16, a sum of 6 gives 0 and 8, exactly half, gives 1. In the
// 5x5 kernel the cut lies between 255 and 383. The names state the sums.
const BitSpot kBitSpots[] = {
    {"Prewitt x, left column set", 0, {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
    {"Prewitt x, right column set", 0, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, 0},
    {"Sobel x, middle of the left column", 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     1},
    {"Prewitt y, last row set", 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0}, 1},
    {"Sobel y, first row set", 3, {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    {"Gauss, centre and one edge neighbour: 6", 6,
     {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    {"Gauss, centre and two edge neighbours: 8", 6,
     {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 1},
    {"Gauss, the four edge neighbours: 8", 6, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
     1},
    {"Laplace 3x3, all nine set", 4, {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0}, 0},
    {"Laplace 3x3, centre set, a corner clear", 4,
     {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0}, 1},
    {"high-pass 3x3, centre clear", 8, {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0}, 0},
    {"Laplace 5x5, the centre: 20", 5, B_CENTRE, 1},
    {"Laplace 5x5, row 1 column 2: 6", 5, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
    {"Laplace 5x5, a corner: -1", 5, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    {"Laplace 5x5, all but the centre: -20", 5,
     {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0},
    {"Gauss 5x5, the centre: 127", 7, B_CENTRE, 0},
    {"Gauss 5x5, the middle row: 255", 7, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    {"Gauss 5x5, rows 1 and 2: 383", 7, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
    {"Gauss 5x5, the inner 3x3: 459", 7, {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0}, 1},
    {"high-pass 5x5, centre set, one pixel clear", 9,
     {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}, 1},
    {"high-pass 5x5, centre clear", 9, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0},
};

TEST(FixedBits, SpotValues)
{
    for (const BitSpot &s : kBitSpots) {
        // The coordinate tests come first and keep the index within 0 to 24; outside the 5x5 patch
        // the image is clear.
        ImagePtr src = makeBitImage(9, 9, [&](int x, int y) {
            return x >= 2 && x < 7 && y >= 2 && y < 7 && s.patch[(y - 2) * 5 + (x - 2)];
        });
        ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_1U, 1, 9, 9));
        ASSERT_TRUE(src && dst);
        ReportLog log;
        ASSERT_EQ(zofFixedFilter(src.get(), dst.get(), s.type), 0);
        // Pixel (4, 4) is the patch's centre, and its window of at most 5x5 lies wholly in the 9x9
        // image.
        EXPECT_EQ(static_cast<int>(getSample(dst.get(), 4, 4)), s.want) << s.name;
    }
}

TEST(FixedBits, AllSetImagesKeepOnlyTheGaussians)
{
    for (int type : kBitTypes)
        for (bool set : {true, false}) {
            ImagePtr src = makeBitImage(40, 6, [&](int, int) { return set; });
            // The destination starts as the opposite of the source, so a pixel left unwritten
            // shows up in the all-clear runs and under the Gaussians.
            ImagePtr dst = makeBitImage(40, 6, [&](int, int) { return !set; });
            ASSERT_TRUE(src && dst);
            // Clamping repeats the edge pixels, so windows that cross the border are as uniform as
            // those inside.
            zofSetBorderMode(src.get(), ZOF_BORDER_CLAMP, ZOF_BORDER_SIDE_ALL, 0);
            ReportLog log;
            ASSERT_EQ(zofFixedFilter(src.get(), dst.get(), type), 0);
            // The other kernels have weights that sum to zero: on a constant image the sum is 0,
            // which is not above zero and gives a clear bit.
            const uint32_t want = set && (type == ZOF_FIXED_GAUSS_3X3 || type == ZOF_FIXED_GAUSS_5X5) ? 1 : 0;
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 40; ++x)
                    ASSERT_EQ(getSample(dst.get(), x, y), want) << "type " << type << (set ? " all set" : " all clear");
        }
}

// ---- masks -------------------------------------------------------------------------------------

// A mask image of w x h with a ROI at (mx, my) and random bits.
ImagePtr randomMask(int w, int h, int mx, int my, int mw, int mh, unsigned seed)
{
    ImagePtr mask = makeImage(makeShape(ZOF_DEPTH_1U, 1, w, h));
    // A null image is passed on to the caller, whose ASSERT_TRUE then reports it.
    if (mask) {
        fillSamples(mask.get(), seed);
        setRoi(mask.get(), 0, mx, my, mw, mh);
    }
    return mask;
}

struct MaskedLayout {
    const char *name;
    unsigned depth;
    int channels;
    int order;
    // Channels count from 1, and 0 means that all channels are filtered.
    int coi;
};
// Between them the rows reach the three copy layouts: whole pixels, one channel of several, and
// single-channel rows, which planes use too. The last row works on bits.
const MaskedLayout kMaskedLayouts[] = {
    {"8U Cn", ZOF_DEPTH_8U, 3, ZOF_ORDER_INTERLEAVED, 0}, {"8U Coi", ZOF_DEPTH_8U, 3, ZOF_ORDER_INTERLEAVED, 2},
    {"8U planes", ZOF_DEPTH_8U, 3, ZOF_ORDER_PLANAR, 0},  {"16S C1", ZOF_DEPTH_16S, 1, ZOF_ORDER_INTERLEAVED, 0},
    {"32F Cn", ZOF_DEPTH_32F, 3, ZOF_ORDER_INTERLEAVED, 0}, {"32S Coi", ZOF_DEPTH_32S, 3, ZOF_ORDER_INTERLEAVED, 3},
    {"1U", ZOF_DEPTH_1U, 1, ZOF_ORDER_INTERLEAVED, 0},
};

TEST(FixedMasks, MaskedOutputMatchesTheModel)
{
    // The one counter seeds images, masks and borders, so no two cases share their data.
    unsigned seed = 5000;
    for (const MaskedLayout &l : kMaskedLayouts)
        for (int masks = 1; masks <= 3; ++masks)
            for (int type : {0, 3, 4, 5, 6, 7, 9, 10}) {
                // The sharpen of a 1U image is a plain copy and has a test of its own below.
                if (l.depth == ZOF_DEPTH_1U && type == 10)
                    continue;
                SCOPED_TRACE(std::string(l.name) + " masks " + std::to_string(masks) + " type " +
                             std::to_string(type));
                ImagePtr src = makeImage(makeShape(l.depth, l.channels, 30, 11, l.order));
                ImagePtr dst = makeImage(makeShape(l.depth, l.channels, 28, 12, l.order));
                // The regions of the two masks begin at x 3 and x 1, thus at different bits, and
                // both differ from the image regions. Reading a mask from the wrong origin
                // therefore gives wrong pixels.
                ImagePtr sm = randomMask(31, 14, 3, 1, 27, 11, seed++);
                ImagePtr dm = randomMask(29, 13, 1, 2, 26, 10, seed++);
                ASSERT_TRUE(src && dst && sm && dm);
                // The float high-pass restarts its sums on every masked row:
                // exact data.
                const bool exact = type == ZOF_FIXED_HIPASS_5X5 && (l.depth == ZOF_DEPTH_32F || l.depth == ZOF_DEPTH_32S);
                fillSamples(src.get(), seed++, exact ? Samples::Exact : Samples::Bytes);
                fillSamples(dst.get(), seed++, exact ? Samples::Exact : Samples::Bytes);
                setBorders(src.get(), static_cast<int>(seed));
                setRoi(src.get(), l.coi, 1, 0, 29, 11);
                // The filtered region is the overlap of all regions in play, 26 columns wide. It
                // is 11 rows high under the source mask alone and 10 when the destination mask
                // takes part.
                setRoi(dst.get(), l.coi, 2, 1, 26, 11);
                // The counter serves as two flags: 1 sets the source mask, 2 the destination mask
                // and 3 both.
                if (masks & 1)
                    src->mask = sm.get();
                if (masks & 2)
                    dst->mask = dm.get();
                expectModel(src.get(), dst.get(), type);
                // The masks are declared after the images and so are destroyed first; a pointer
                // left in an image would dangle while that image is released.
                src->mask = dst->mask = nullptr;
            }
}

TEST(FixedMasks, WideMaskedPiecesMatchTheModel)
{
    // Rows wide enough that a masked piece is computed in two bands of rows
    // (32-bit samples: the fewest pixels for that).
    unsigned seed = 5500;
    // Rows are 16000 bytes for the first two cases, per plane in the second, and 18000 bytes for
    // the interleaved one. With narrower rows the test would still pass but would no longer reach
    // the second band.
    const struct {
        unsigned depth;
        int channels, order, width, coi;
    } cases[] = {{ZOF_DEPTH_32F, 1, ZOF_ORDER_INTERLEAVED, 4000, 0},
                 {ZOF_DEPTH_32F, 2, ZOF_ORDER_PLANAR, 4000, 0},
                 {ZOF_DEPTH_32S, 3, ZOF_ORDER_INTERLEAVED, 1500, 2}};
    for (const auto &c : cases)
        for (int type : {ZOF_FIXED_GAUSS_3X3, ZOF_FIXED_LAPLACE_5X5}) {
            SCOPED_TRACE(depthName(c.depth) + " type " + std::to_string(type));
            ImagePtr src = makeImage(makeShape(c.depth, c.channels, c.width, 24, c.order));
            ImagePtr dst = makeImage(makeShape(c.depth, c.channels, c.width, 24, c.order));
            ImagePtr mask = randomMask(c.width, 24, 0, 0, c.width, 24, seed++);
            ASSERT_TRUE(src && dst && mask);
            // Small samples avoid rounding questions, so a mismatch here points to the banding.
            fillSamples(src.get(), seed++, Samples::Small);
            fillSamples(dst.get(), seed++, Samples::Small);
            setRoi(src.get(), c.coi, 0, 0, c.width, 24);
            setRoi(dst.get(), c.coi, 0, 0, c.width, 24);
            dst->mask = mask.get();
            // The 24 rows of one piece have to come out the same whichever band computed them,
            // including the rows whose windows span two bands.
            expectModel(src.get(), dst.get(), type);
            dst->mask = nullptr;
        }
}

TEST(FixedMasks, AMaskRoiSmallerThanTheImagesLimitsTheRegion)
{
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 3, 20, 10));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 3, 20, 10));
    // With all bits set the mask rejects no pixel, so any restriction comes from its ROI.
    ImagePtr mask = makeBitImage(20, 10, [](int, int) { return true; });
    ASSERT_TRUE(src && dst && mask);
    fillSamples(src.get(), 71);
    fillSamples(dst.get(), 72);
    // The ROI's size limits the region to 5 x 3. Its offset (7, 4) just says where mask bits are
    // read and does not move the output, which stays at the images' origins.
    setRoi(mask.get(), 0, 7, 4, 5, 3);
    dst->mask = mask.get();
    const std::vector<unsigned char> want = fixedFilterModel(src.get(), dst.get(), ZOF_FIXED_SOBEL_Y);
    // The bytes are saved before the call, as the loop below needs them to tell which samples
    // changed.
    const std::vector<unsigned char> before = pixelBytes(dst.get());
    ReportLog log;
    EXPECT_EQ(zofFixedFilter(src.get(), dst.get(), ZOF_FIXED_SOBEL_Y), 0);
    EXPECT_EQ(pixelBytes(dst.get()), want);
    // Only the 5 x 3 pixels from the destination's origin changed.
    size_t changed = 0;
    // The index into the saved bytes fits this image alone: one byte per sample and three
    // interleaved channels.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            for (int c = 0; c < 3; ++c)
                if (getSample(dst.get(), x, y, c) != before[static_cast<size_t>(y) * dst->widthStep + x * 3 + c]) {
                    ++changed;
                    EXPECT_TRUE(x < 5 && y < 3) << x << ", " << y;
                }
    // A call that writes nothing would satisfy the position check, so at least one sample has to
    // have changed.
    EXPECT_GT(changed, 0u);
    dst->mask = nullptr;
}

TEST(FixedMasks, SharpenOnOneBitImagesUnderMasksIsTheCopy)
{
    ImagePtr src = makeBitImage(30, 9, [](int x, int y) { return (x * 5 + y * 3) % 7 < 3; });
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_1U, 1, 30, 9));
    ImagePtr want = makeImage(makeShape(ZOF_DEPTH_1U, 1, 30, 9));
    // The destination mask's ROI is 25 x 7 at (2, 1), so the copy has to respect a limited region
    // as well as two sets of bits.
    ImagePtr sm = randomMask(30, 9, 0, 0, 30, 9, 81), dm = randomMask(30, 9, 2, 1, 25, 7, 82);
    ASSERT_TRUE(src && dst && want && sm && dm);
    fillSamples(dst.get(), 83);
    // Both destinations must start with equal bytes, because masked-out pixels keep their old
    // values and the whole buffers are compared.
    memcpy(want->imageData, dst->imageData, static_cast<size_t>(dst->imageSize));
    src->mask = sm.get();
    // Both destinations share the one mask, so the filter and the plain copy select the same
    // pixels.
    dst->mask = want->mask = dm.get();
    ReportLog log;
    zofCopy(src.get(), want.get());
    EXPECT_EQ(zofFixedFilter(src.get(), dst.get(), ZOF_FIXED_SHARPEN_3X3), 0);
    EXPECT_TRUE(log.reports().empty());
    EXPECT_EQ(pixelBytes(dst.get()), pixelBytes(want.get()));
    src->mask = dst->mask = want->mask = nullptr;
}

TEST(FixedMasks, ATemporaryRowThatCannotBeHadWritesNothing)
{
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_16U, 3, 12, 8));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_16U, 3, 12, 8));
    ImagePtr mask = makeBitImage(12, 8, [](int x, int) { return x % 3 != 0; });
    ASSERT_TRUE(src && dst && mask);
    fillSamples(src.get(), 91);
    fillSamples(dst.get(), 92);
    setRoi(src.get(), 2, 1, 1, 10, 6); // one interior piece: scratch, then the row
    setRoi(dst.get(), 2, 0, 0, 12, 8);
    dst->mask = mask.get();
    const std::vector<unsigned char> before = pixelBytes(dst.get());
    ReportLog log;
    // The failure is armed after the images and the mask exist, so their allocations do not count.
    // The first allocation in the filter, the scratch, succeeds and the second, the temporary row,
    // fails.
    ownSeamFailNth(2);
    EXPECT_EQ(zofFixedFilter(src.get(), dst.get(), ZOF_FIXED_GAUSS_3X3), ZOF_STS_NO_MEMORY);
    // A count of exactly two shows that the filter did not go on to another allocation after the
    // failure.
    EXPECT_EQ(ownSeamAllocations(), 2);
    ownSeamFailNth(0);
    EXPECT_EQ(log.reports(), std::vector<Report>{fixedReport(ZOF_STS_NO_MEMORY, "Allocation failure", 7050)});
    // The temporary row stands between the kernel and the destination, so without it no pixel may
    // have been written.
    EXPECT_EQ(pixelBytes(dst.get()), before);
    dst->mask = nullptr;
}

// ---- tiles ---------------------------------------------------------------------------------------

std::vector<TileCall> writeReleasePairs(int firstCol, int cols, int firstRow, int rows)
{
    // Tiles are listed row by row from left to right, each written and released before the next is
    // asked for. Comparing with this list also checks that one destination tile is held at a time.
    std::vector<TileCall> calls;
    for (int y = firstRow; y < firstRow + rows; ++y)
        for (int x = firstCol; x < firstCol + cols; ++x) {
            calls.push_back({x, y, ZOF_TILE_WRITE});
            calls.push_back({x, y, ZOF_TILE_RELEASE});
        }
    return calls;
}

struct TiledCase {
    // The depth also decides the number of channels in the tests below, since a 1U image has one.
    unsigned depth;
    int type;
    bool masked;
};

std::vector<TiledCase> tiledCases()
{
    // Four depths, four types and two mask states give 32 cases, run once per grid or destination
    // kind.
    std::vector<TiledCase> cases;
    for (unsigned depth : {ZOF_DEPTH_8U, ZOF_DEPTH_16S, ZOF_DEPTH_32F, ZOF_DEPTH_1U})
        for (int type : {ZOF_FIXED_SOBEL_X, ZOF_FIXED_LAPLACE_3X3, ZOF_FIXED_GAUSS_5X5, ZOF_FIXED_HIPASS_5X5})
            for (bool masked : {false, true})
                cases.push_back({depth, type, masked});
    return cases;
}

TEST(FixedTiles, ATiledDestinationIsWrittenTileByTileAsInMemory)
{
    unsigned seed = 6000;
    // Both grids are chosen to touch three tile columns and two tile rows. Columns 5 to 22 over
    // tiles 8 wide meet tiles 0 to 2, and so do columns 10 to 39 over tiles 16 wide; rows 3 to 12
    // meet tile rows 0 and 1.
    const struct {
        int tw, th, rx, ry, rw, rh;
    } grids[] = {{8, 8, 5, 3, 18, 10}, {16, 8, 10, 3, 30, 10}};
    for (const auto &g : grids)
        for (const TiledCase &c : tiledCases()) {
            SCOPED_TRACE(depthName(c.depth) + " type " + std::to_string(c.type) + (c.masked ? " masked" : "") +
                         " tiles " + std::to_string(g.tw) + "x" + std::to_string(g.th));
            const int channels = c.depth == ZOF_DEPTH_1U ? 1 : 2;
            ImagePtr src = makeImage(makeShape(c.depth, channels, 44, 18));
            ImagePtr memory = makeImage(makeShape(c.depth, channels, 44, 18));
            ImagePtr mask = randomMask(44, 18, 0, 0, 44, 18, seed++);
            ASSERT_TRUE(src && memory && mask);
            // The cases include the 5x5 high-pass, which starts its float sums anew in each tile.
            // Exact data keeps the result equal to that of an uncut region.
            fillSamples(src.get(), seed++, c.depth == ZOF_DEPTH_32F ? Samples::Exact : Samples::Bytes);
            fillSamples(memory.get(), seed++, c.depth == ZOF_DEPTH_32F ? Samples::Exact : Samples::Bytes);
            setBorders(src.get(), static_cast<int>(seed));
            setRoi(src.get(), 0, 1, 2, 40, 15);
            setRoi(memory.get(), 0, g.rx, g.ry, g.rw, g.rh);
            // The mask goes on the image before the model and the tiled copy are made, so both
            // work under it.
            if (c.masked)
                memory->mask = mask.get();
            // The model runs first, as it needs the destination's old pixels for whatever lies
            // outside the region or is masked out.
            const std::vector<unsigned char> want = fixedFilterModel(src.get(), memory.get(), c.type);
            TiledImage tiled(memory.get(), g.tw, g.th);
            ReportLog log;
            EXPECT_EQ(zofFixedFilter(src.get(), tiled.image(), c.type), 0);
            EXPECT_TRUE(log.reports().empty());
            // The constants 3 and 2 hold for both grids; a new grid has to span as many tiles or
            // bring its own counts.
            EXPECT_EQ(tiled.calls(), writeReleasePairs(g.rx / g.tw, 3, g.ry / g.th, 2));
            // The list of calls, the empty fault list and the zero count together show that every
            // tile taken was given back properly.
            EXPECT_TRUE(tiled.faults().empty());
            EXPECT_EQ(tiled.held(), 0);
            EXPECT_EQ(pixelBytes(memory.get()), want);
            memory->mask = nullptr;
        }
}

TEST(FixedTiles, ATiledSourceIsReadInBlocksAsInMemory)
{
    unsigned seed = 7000;
    for (bool tiledDestination : {false, true})
        for (const TiledCase &c : tiledCases()) {
            SCOPED_TRACE(depthName(c.depth) + " type " + std::to_string(c.type) + (c.masked ? " masked" : "") +
                         (tiledDestination ? " into tiles" : " into memory"));
            const int channels = c.depth == ZOF_DEPTH_1U ? 1 : 3;
            // In 8 x 8 tiles the 20 x 10 source is cut into columns of 8, 8 and 4 and rows of 8
            // and 2, so partial tiles at the right and bottom edges are read.
            ImagePtr srcMemory = makeImage(makeShape(c.depth, channels, 20, 10));
            ImagePtr dst = makeImage(makeShape(c.depth, channels, 24, 13));
            ImagePtr mask = randomMask(20, 10, 0, 0, 20, 10, seed++);
            ASSERT_TRUE(srcMemory && dst && mask);
            fillSamples(srcMemory.get(), seed++, c.depth == ZOF_DEPTH_32F ? Samples::Exact : Samples::Bytes);
            fillSamples(dst.get(), seed++, c.depth == ZOF_DEPTH_32F ? Samples::Exact : Samples::Bytes);
            setBorders(srcMemory.get(), static_cast<int>(seed));
            if (c.masked)
                srcMemory->mask = mask.get();
            // The destination region is offset by (3, 2) and does not line up with the source
            // tiles. The destination tile from x 8 to 15 needs source columns 5 to 12, which lie
            // in two source tiles.
            setRoi(dst.get(), 0, 3, 2, 20, 10);
            const std::vector<unsigned char> want = fixedFilterModel(srcMemory.get(), dst.get(), c.type);
            TiledImage source(srcMemory.get(), 8, 8);
            ReportLog log;
            // The target lives in this branch alone, so its counts are checked here, while those
            // of the source are checked after both branches.
            if (tiledDestination) {
                TiledImage target(dst.get(), 8, 8);
                EXPECT_EQ(zofFixedFilter(source.image(), target.image(), c.type), 0);
                EXPECT_EQ(target.held(), 0);
                EXPECT_TRUE(target.faults().empty());
            } else {
                EXPECT_EQ(zofFixedFilter(source.image(), dst.get(), c.type), 0);
            }
            EXPECT_TRUE(log.reports().empty());
            EXPECT_TRUE(source.faults().empty());
            // Source tiles must be returned as well, whichever kind of destination was used.
            EXPECT_EQ(source.held(), 0);
            EXPECT_EQ(pixelBytes(dst.get()), want);
            srcMemory->mask = nullptr;
        }
}

// The float high-pass on inexact data restarts its running sums at every
// piece, so its result shows how the region was cut: the model run on each
// expected piece alone (ROIs moved onto the piece).  Pieces are (x, y, w, h)
// from the regions' origins.
struct Piece {
    // The offsets are relative to the regions, so one piece can be applied to the source and to
    // the destination, whose regions start at different places.
    int x, y, w, h;
};

std::vector<unsigned char> modelByPieces(ZofImage *src, const ZofImage *dst, const std::vector<Piece> &pieces)
{
    const auto *d = reinterpret_cast<const unsigned char *>(dst->imageData);
    // The working buffer starts as the destination's pixels, so whatever no piece covers keeps its
    // old value.
    std::vector<unsigned char> want(d, d + dst->imageSize);
    // Both images must have a ROI, as the pointers are followed without a test. The source's own
    // ROI is moved during the loop and restored after it.
    const ZofROI sr = *src->roi, dr = *dst->roi;
    // The view is a copy of the header with its own ROI and pixels, which leaves the caller's
    // destination untouched.
    ZofImage view = *dst;
    ZofROI viewRoi = dr;
    view.roi = &viewRoi;
    for (const Piece &p : pieces) {
        *src->roi = ZofROI{sr.coi, sr.offsetX + p.x, sr.offsetY + p.y, p.w, p.h};
        viewRoi = ZofROI{dr.coi, dr.offsetX + p.x, dr.offsetY + p.y, p.w, p.h};
        view.imageData = reinterpret_cast<char *>(want.data());
        // The result of one piece is the input of the next, so the pieces add up in a single
        // buffer. As this assignment can change the vector's storage, the view's pointer is set
        // again on every round.
        want = fixedFilterModel(src, &view, ZOF_FIXED_HIPASS_5X5);
    }
    *src->roi = sr;
    return want;
}

TEST(FixedTiles, TheFloatHighPassRestartsItsSumsOnEveryBlockOfATiledSource)
{
    // 20 x h in 8 x 8 tiles: blocks of 8, 8 and 4 columns and rows of 8 (the
    // last h mod 8), laid from the region's top-left whatever the grid.
    // Spread samples make the row sums depend on where they start, floats of
    // one range the single-precision box sums down the columns.
    int telling = 0;
    // Two kinds, two heights and two starting columns make eight cases. From x 3 the region no
    // longer starts on a tile edge, yet the expected blocks are the same.
    for (Samples kind : {Samples::Spread, Samples::Floats})
        for (int h : {10, 34})
            for (int sx : {0, 3}) {
                SCOPED_TRACE("height " + std::to_string(h) + ", source region from x " + std::to_string(sx));
                ImagePtr srcMemory = makeImage(makeShape(ZOF_DEPTH_32F, 1, 23, h));
                ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_32F, 1, 20, h));
                ASSERT_TRUE(srcMemory && dst);
                fillSamples(srcMemory.get(), 120u + sx + h, kind);
                setRoi(srcMemory.get(), 0, sx, 0, 20, h);
                setRoi(dst.get(), 0, 0, 0, 20, h);
                std::vector<Piece> blocks;
                // For height 10 the second row of blocks is 10 % 8 = 2 high; for height 34 four
                // full rows are followed by one of 2. Across, the block from x 16 would end at 24,
                // past 20, and so is 4 wide.
                for (int y = 0; y < h; y += 8)
                    for (int x = 0; x < 20; x += 8)
                        blocks.push_back({x, y, x + 8 <= 20 ? 8 : 4, y + 8 <= h ? 8 : h % 8});
                // The pieces are handed to the model in the order in which they were laid, but the
                // order does not matter, as each reads the unchanged source and writes its own
                // pixels.
                const std::vector<unsigned char> want = modelByPieces(srcMemory.get(), dst.get(), blocks);
                TiledImage source(srcMemory.get(), 8, 8);
                ReportLog log;
                EXPECT_EQ(zofFixedFilter(source.image(), dst.get(), ZOF_FIXED_HIPASS_5X5), 0);
                EXPECT_EQ(pixelBytes(dst.get()), want);
                // A comparison counts as 1 when true, so this adds up the cases where one uncut
                // piece would differ from the blocks.
                telling += want != fixedFilterModel(srcMemory.get(), dst.get(), ZOF_FIXED_HIPASS_5X5);
            }
    // At least six of the eight cases must be sensitive to the cuts; otherwise equality with the
    // blocks would say little about where sums restart.
    EXPECT_GE(telling, 6) << "cases where one piece would give other bits";
}

TEST(FixedTiles, TheFloatHighPassRestartsItsSumsOnEveryDestinationTile)
{
    // A source region whose windows lie inside the source: no strips, one
    // piece per tile; the destination region from (5, 3) over 8 x 8 tiles.
    for (Samples kind : {Samples::Spread, Samples::Floats}) {
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_32F, 1, 26, 16));
    ImagePtr memory = makeImage(makeShape(ZOF_DEPTH_32F, 1, 30, 16));
    ASSERT_TRUE(src && memory);
    fillSamples(src.get(), 130, kind);
    // Two free columns at the left, four at the right and two rows above and below keep the 5x5
    // windows inside: 2 + 12 + 2 = 16 rows.
    setRoi(src.get(), 0, 2, 2, 20, 12);
    setRoi(memory.get(), 0, 5, 3, 20, 12);
    // Columns 5 to 24 are cut at 8, 16 and 24 into widths 3, 8, 8 and 1. Rows 3 to 14 are cut at 8
    // into heights 5 and 7.
    const std::vector<Piece> tiles = {{0, 0, 3, 5},  {3, 0, 8, 5},  {11, 0, 8, 5},  {19, 0, 1, 5},
                                      {0, 5, 3, 7},  {3, 5, 8, 7},  {11, 5, 8, 7},  {19, 5, 1, 7}};
    const std::vector<unsigned char> want = modelByPieces(src.get(), memory.get(), tiles);
    TiledImage tiled(memory.get(), 8, 8);
    ReportLog log;
    EXPECT_EQ(zofFixedFilter(src.get(), tiled.image(), ZOF_FIXED_HIPASS_5X5), 0);
    // The eight pieces match four tile columns and two tile rows, both counted from tile 0.
    EXPECT_EQ(tiled.calls(), writeReleasePairs(0, 4, 0, 2));
    EXPECT_EQ(pixelBytes(memory.get()), want);
    }
}

TEST(FixedTiles, PlaneOrderTilesHoldTheirPlanesOneTileHeightApart)
{
    // A tile of a plane-order image holds its planes one after another, each
    // tileHeight rows of the tile's row step.
    unsigned seed = 6500;
    for (unsigned depth : {ZOF_DEPTH_8U, ZOF_DEPTH_16S, ZOF_DEPTH_32F})
        for (int type : {ZOF_FIXED_SOBEL_X, ZOF_FIXED_GAUSS_5X5})
            for (int coi : {0, 2})
                for (bool tiledSource : {false, true}) {
                    SCOPED_TRACE(depthName(depth) + " type " + std::to_string(type) + " coi " + std::to_string(coi) +
                                 (tiledSource ? " from tiles" : " from memory"));
                    ImagePtr srcMemory = makeImage(makeShape(depth, 3, 21, 13, ZOF_ORDER_PLANAR));
                    // The destination has partial tiles at its right and bottom edges, and its
                    // region crosses tile edges in both directions.
                    ImagePtr memory = makeImage(makeShape(depth, 3, 30, 18, ZOF_ORDER_PLANAR));
                    ASSERT_TRUE(srcMemory && memory);
                    fillSamples(srcMemory.get(), seed++, Samples::Integers);
                    fillSamples(memory.get(), seed++, Samples::Integers);
                    setBorders(srcMemory.get(), static_cast<int>(seed));
                    // With channel 0 all three planes are filtered and with channel 2 only the
                    // second, which must then be found in the middle of both the source and the
                    // destination tile.
                    setRoi(srcMemory.get(), coi, 1, 1, 20, 12);
                    // Columns 5 to 22 and rows 3 to 12 meet three tile columns and two tile rows.
                    setRoi(memory.get(), coi, 5, 3, 18, 10);
                    // The model reads plain memory in both cases, so the tiled source is measured
                    // against the same result as the untiled one.
                    const std::vector<unsigned char> want = fixedFilterModel(srcMemory.get(), memory.get(), type);
                    TiledImage source(srcMemory.get(), 8, 8);
                    TiledImage tiled(memory.get(), 8, 8);
                    ReportLog log;
                    EXPECT_EQ(zofFixedFilter(tiledSource ? source.image() : srcMemory.get(), tiled.image(), type), 0);
                    EXPECT_TRUE(log.reports().empty());
                    // One walk over the tiles: the worker filters every plane of a piece.
                    EXPECT_EQ(tiled.calls(), writeReleasePairs(0, 3, 0, 2));
                    EXPECT_TRUE(tiled.faults().empty());
                    EXPECT_EQ(tiled.held(), 0);
                    EXPECT_EQ(pixelBytes(memory.get()), want);
                }
}

TEST(FixedTiles, AlphaPassesWalkTheDestinationTilesOncePerChannel)
{
    // Each channel pass walks every tile of the region again; a tile not
    // delivered in the second pass stops the call there.
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 4, 20, 10, ZOF_ORDER_INTERLEAVED, 4));
    ImagePtr memory = makeImage(makeShape(ZOF_DEPTH_8U, 4, 20, 10, ZOF_ORDER_INTERLEAVED, 4));
    ASSERT_TRUE(src && memory);
    fillSamples(src.get(), 141);
    fillSamples(memory.get(), 142);
    // Columns 4 to 15 meet two tiles and rows 2 to 7 stay in the first tile row, so one walk makes
    // two write requests.
    setRoi(memory.get(), 0, 4, 2, 12, 6);
    const std::vector<TileCall> walk = writeReleasePairs(0, 2, 0, 1);
    // Alpha is channel 4 and gets no pass, which leaves three passes of four calls each.
    std::vector<TileCall> three;
    for (int pass = 0; pass < 3; ++pass)
        three.insert(three.end(), walk.begin(), walk.end());
    {
        const std::vector<unsigned char> want = fixedFilterModel(src.get(), memory.get(), ZOF_FIXED_LAPLACE_3X3);
        TiledImage tiled(memory.get(), 8, 8);
        ReportLog log;
        EXPECT_EQ(zofFixedFilter(src.get(), tiled.image(), ZOF_FIXED_LAPLACE_3X3), 0);
        EXPECT_TRUE(log.reports().empty());
        EXPECT_EQ(tiled.calls(), three);
        EXPECT_EQ(pixelBytes(memory.get()), want);
    }
    // A new tiled image starts with an empty call list and its own request count, apart from the
    // successful run above.
    TiledImage tiled(memory.get(), 8, 8);
    // Requests 1 and 2 belong to the first pass and 3 and 4 to the second, so the fourth is the
    // second tile of the second pass.
    tiled.failOnRequest(4);
    ReportLog log;
    EXPECT_EQ(zofFixedFilter(src.get(), tiled.image(), ZOF_FIXED_LAPLACE_3X3), ZOF_STS_FAILURE);
    EXPECT_EQ(log.reports(), std::vector<Report>{fixedReport(ZOF_STS_FAILURE, "Error get tile to write", 7055)});
    // Three delivered tiles make six calls. The refused request is logged as a write without a
    // release, since no tile was handed out.
    std::vector<TileCall> stopped(three.begin(), three.begin() + 6);
    stopped.push_back({1, 0, ZOF_TILE_WRITE});
    EXPECT_EQ(tiled.calls(), stopped);
    EXPECT_EQ(tiled.held(), 0);
}

TEST(FixedMasks, TheFloatHighPassRestartsItsSumsOnEveryMaskedRow)
{
    // Under a mask the kernel runs once per row, so each row's box sums start
    // afresh from its own five window rows: the unmasked model of each row
    // alone, kept where the mask bit is set.
    int telling = 0;
    // The 32S case belongs here too: its samples go through float rows, where full-range values
    // round.
    const struct {
        unsigned depth;
        Samples kind;
    } cases[] = {{ZOF_DEPTH_32F, Samples::Spread}, {ZOF_DEPTH_32F, Samples::Floats}, {ZOF_DEPTH_32S, Samples::Bytes}};
    unsigned seed = 5800;
    for (const auto &c : cases) {
        SCOPED_TRACE(depthName(c.depth));
        ImagePtr src = makeImage(makeShape(c.depth, 1, 26, 16));
        ImagePtr dst = makeImage(makeShape(c.depth, 1, 24, 12));
        ImagePtr mask = randomMask(24, 12, 1, 1, 20, 10, seed++);
        ASSERT_TRUE(src && dst && mask);
        fillSamples(src.get(), seed++, c.kind);
        fillSamples(dst.get(), seed++, c.kind);
        // Every window inside the source: one piece.
        setRoi(src.get(), 0, 2, 2, 20, 10);
        setRoi(dst.get(), 0, 1, 1, 20, 10);
        // The pieces are one pixel high and span the full width of the region.
        std::vector<Piece> rows;
        for (int y = 0; y < 10; ++y)
            rows.push_back({0, y, 20, 1});
        const std::vector<unsigned char> perRow = modelByPieces(src.get(), dst.get(), rows);
        // The mask is not attached yet, so both models cover all pixels, and the comparison tells
        // whether row-wise restarts matter for this data.
        telling += perRow != fixedFilterModel(src.get(), dst.get(), ZOF_FIXED_HIPASS_5X5);
        // The clone brings the destination's old pixels, which have to survive wherever the mask
        // bit is clear.
        ImagePtr want(zofCloneImage(dst.get()));
        ASSERT_TRUE(want);
        // A borrowed header lets getSample read the per-row bytes as an image. They are read and
        // not written, which makes the const_cast harmless.
        ZofImage rowsView = *dst;
        rowsView.imageData = const_cast<char *>(reinterpret_cast<const char *>(perRow.data()));
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x)
                if (getSample(mask.get(), 1 + x, 1 + y))
                    setSample(want.get(), 1 + x, 1 + y, 0, getSample(&rowsView, 1 + x, 1 + y));
        dst->mask = mask.get();
        ReportLog log;
        EXPECT_EQ(zofFixedFilter(src.get(), dst.get(), ZOF_FIXED_HIPASS_5X5), 0);
        EXPECT_TRUE(log.reports().empty());
        EXPECT_EQ(pixelBytes(dst.get()), pixelBytes(want.get()));
        dst->mask = nullptr;
    }
    // At least two of the three cases have to depend on the cuts, or the match with the per-row
    // model would prove little.
    EXPECT_GE(telling, 2) << "cases where one piece would give other bits";
}

TEST(FixedTiles, AnUndeliveredDestinationTileStopsTheCall)
{
    // The region meets three tile columns and two tile rows, so six requests cover a failure at
    // every tile of the walk.
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE("request " + std::to_string(n));
        ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 44, 18));
        ImagePtr memory = makeImage(makeShape(ZOF_DEPTH_8U, 1, 44, 18));
        ASSERT_TRUE(src && memory);
        fillSamples(src.get(), 100u + n);
        setRoi(memory.get(), 0, 5, 3, 18, 10);
        // Planes of channels of interest each walk the tiles again; one pass here.
        TiledImage tiled(memory.get(), 8, 8);
        tiled.failOnRequest(n);
        ReportLog log;
        EXPECT_EQ(zofFixedFilter(src.get(), tiled.image(), ZOF_FIXED_GAUSS_3X3), ZOF_STS_FAILURE);
        EXPECT_EQ(log.reports(), std::vector<Report>{fixedReport(ZOF_STS_FAILURE, "Error get tile to write", 7055)});
        std::vector<TileCall> want = writeReleasePairs(0, 3, 0, 2);
        // Before request n fails, n - 1 tiles have been written and released, which makes 2 * (n -
        // 1) calls. For n = 5 that is 8 calls.
        want.resize(static_cast<size_t>(2 * (n - 1)));
        // The request number gives the tile in row order: for n = 5, column 4 % 3 = 1 and row 4 /
        // 3 = 1. No release follows, and no later tile is asked for.
        want.push_back({(n - 1) % 3, (n - 1) / 3, ZOF_TILE_WRITE});
        EXPECT_EQ(tiled.calls(), want);
        // A refused tile must not be counted as held, and the tiles before it have already gone
        // back.
        EXPECT_EQ(tiled.held(), 0);
        EXPECT_TRUE(tiled.faults().empty());
    }
}

TEST(FixedTiles, AnUndeliveredSourceTileReleasesTheHeldDestinationTile)
{
    ImagePtr srcMemory = makeImage(makeShape(ZOF_DEPTH_8U, 1, 20, 10));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 20, 10));
    ASSERT_TRUE(srcMemory && dst);
    fillSamples(srcMemory.get(), 111);
    TiledImage source(srcMemory.get(), 8, 8), target(dst.get(), 8, 8);
    // The first source tile is delivered and the second is refused, while destination tile (0, 0)
    // is already held.
    source.failOnRequest(2);
    ReportLog log;
    // A source tile that does not come is reported as a failed allocation, unlike a destination
    // tile, which has its own status and message.
    EXPECT_EQ(zofFixedFilter(source.image(), target.image(), ZOF_FIXED_SOBEL_X), ZOF_STS_NO_MEMORY);
    EXPECT_EQ(log.reports(), std::vector<Report>{fixedReport(ZOF_STS_NO_MEMORY, "Allocation failure", 7050)});
    // The held tile is released on the way out, and the walk does not go on to the second
    // destination tile.
    EXPECT_EQ(target.calls(), (std::vector<TileCall>{{0, 0, ZOF_TILE_WRITE}, {0, 0, ZOF_TILE_RELEASE}}));
    EXPECT_EQ(target.held(), 0);
    // The first source tile had been delivered before the failure, so it has to be given back as
    // well.
    EXPECT_EQ(source.held(), 0);
    EXPECT_TRUE(target.faults().empty());
    EXPECT_TRUE(source.faults().empty());
}

} // namespace
