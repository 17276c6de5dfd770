// zofFixedFilter in float rows (32S, 32F, the 5x5 Gaussian) and the 5x5
// integer kernels: against the model's float emulation, spot values worked
// out by hand, the rounding mode of the host, and rows at a guard page.
#include <gtest/gtest.h>

#include <limits.h>
#include <math.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "platform/platform.h"
#include "support/common/guard.h"
#include "unit/fixed_support.h"

namespace {

// These 5x5 kernels reach two pixels to each side, so a 3-pixel width or height cannot hold one of
// their windows.
const int kTypes5x5[] = {ZOF_FIXED_LAPLACE_5X5, ZOF_FIXED_GAUSS_5X5, ZOF_FIXED_HIPASS_5X5};
// Laplace and high-pass stay in integer arithmetic for the integer depths, while the 5x5 Gaussian
// goes through float rows and so has its own array.
const int kIntegerExact5x5[] = {ZOF_FIXED_LAPLACE_5X5, ZOF_FIXED_HIPASS_5X5};
const int kGauss5x5[] = {ZOF_FIXED_GAUSS_5X5};
// This array includes type 9, the 5x5 high-pass, so it suits data whose sums are exact or checks
// that do not compare pixels.
const int kAllTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
// Every type whose float result does not depend on where pieces start.
const int kFloatTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10};
const int kHipass5x5[] = {ZOF_FIXED_HIPASS_5X5};
const unsigned k32s[] = {ZOF_DEPTH_32S};
const unsigned k32f[] = {ZOF_DEPTH_32F};

// ---- against the model ------------------------------------------------------------

TEST(FixedFloat, IntegerLaplacianAndHighPass5x5MatchTheModel)
{
    // The array lengths are passed by hand: a type added to the array is not run until the 2 grows
    // with it.
    runLayouts(kIntegerDepths, 4, kIntegerExact5x5, 2, Samples::Bytes);
    runLayouts(kIntegerDepths, 4, kIntegerExact5x5, 2, Samples::Extremes);
}

TEST(FixedFloat, Gaussian5x5OfIntegerDepthsMatchesTheModel)
{
    // The same four depths run twice, because the extremes reach the clamping that ordinary bytes
    // may miss.
    runLayouts(kIntegerDepths, 4, kGauss5x5, 1, Samples::Bytes);
    runLayouts(kIntegerDepths, 4, kGauss5x5, 1, Samples::Extremes);
}

TEST(FixedFloat, ThirtyTwoBitIntegersOverTheFullRangeMatchTheModel)
{
    // Type 9 is absent from the ten types here. Full-range integers are inexact as floats, and its
    // running sums would then depend on where a piece starts.
    runLayouts(k32s, 1, kFloatTypes, 10, Samples::Bytes);
    runLayouts(k32s, 1, kFloatTypes, 10, Samples::Extremes);
}

TEST(FixedFloat, HighPass5x5OnExactDataMatchesTheModelWhateverThePieces)
{
    // When no addition rounds, a running sum gives the same bits wherever it started, so the cuts
    // made by borders and layouts cannot show.
    runLayouts(k32s, 1, kHipass5x5, 1, Samples::Exact);
    runLayouts(k32f, 1, kHipass5x5, 1, Samples::Exact);
}

TEST(FixedFloat, FloatsOfIntegerValuesMatchTheModelForEveryType)
{
    // All eleven types can run, the high-pass included, because floats of integer value add up
    // without rounding while the sums stay within 24 bits.
    runLayouts(k32f, 1, kAllTypes, 11, Samples::Integers);
}

TEST(FixedFloat, RandomFloatsMatchTheModel)
{
    runLayouts(k32f, 1, kFloatTypes, 10, Samples::Floats);
    runLayouts(k32f, 1, kFloatTypes, 10, Samples::Spread);
}

// The float high-pass keeps running sums from the piece's first column and
// row: on inexact data the model's one piece is an interior ROI of an
// untiled, unmasked source.
TEST(FixedFloat, HighPass5x5OnInexactDataMatchesTheModelInOnePiece)
{
    // The seed advances for each fill and is not reset, so the source and destination of every
    // layout hold different data.
    unsigned seed = 3000;
    for (unsigned depth : {ZOF_DEPTH_32S, ZOF_DEPTH_32F})
        for (const Layout &layout : kLayouts) {
            SCOPED_TRACE(depthName(depth) + " " + layout.name);
            ImagePtr src = makeImage(makeShape(depth, layout.channels, 23, 12, layout.order, layout.alpha));
            ImagePtr dst = makeImage(makeShape(depth, layout.channels, 21, 10, layout.order, layout.alpha));
            ASSERT_TRUE(src && dst);
            fillSamples(src.get(), seed++, depth == ZOF_DEPTH_32F ? Samples::Spread : Samples::Bytes);
            fillSamples(dst.get(), seed++, Samples::Bytes);
            // The region leaves two pixels free on all four sides: 2 + 19 + 2 = 23 columns and 2 +
            // 8 + 2 = 12 rows. A 5x5 window therefore stays inside the source and no border strip
            // splits the region.
            setRoi(src.get(), layout.srcCoi < 0 ? 0 : layout.srcCoi, 2, 2, 19, 8);
            // A negative channel in the layout stands for no channel of interest and becomes 0,
            // since a ROI is needed here in either case.
            setRoi(dst.get(), layout.dstCoi < 0 ? 0 : layout.dstCoi, 1, 1, 19, 8);
            expectModel(src.get(), dst.get(), ZOF_FIXED_HIPASS_5X5);
        }
}

TEST(FixedFloat, ImagesNarrowerThanTheWindowAreFilteredThroughStripsAlone)
{
    unsigned seed = 3500;
    const unsigned depths[] = {ZOF_DEPTH_8U, ZOF_DEPTH_16S, ZOF_DEPTH_32S, ZOF_DEPTH_32F};
    for (unsigned depth : depths)
        for (bool narrow : {true, false})
            for (int type : kTypes5x5) {
                SCOPED_TRACE(depthName(depth) + (narrow ? " 3 wide" : " 3 high") + " type " + std::to_string(type));
                // A 3 x 8 image is too narrow and a 9 x 3 image too low for a five-pixel window,
                // so no output pixel has its whole window inside the source.
                const int w = narrow ? 3 : 9, h = narrow ? 8 : 3;
                ImagePtr src = makeImage(makeShape(depth, 3, w, h));
                ImagePtr dst = makeImage(makeShape(depth, 3, w, h));
                ASSERT_TRUE(src && dst);
                // Exact samples keep the high-pass independent of how the strips are divided.
                fillSamples(src.get(), seed++, Samples::Exact);
                fillSamples(dst.get(), seed++, Samples::Exact);
                // The seed has moved on by two since the last round, so the border setup changes
                // with the case.
                setBorders(src.get(), static_cast<int>(seed));
                expectModel(src.get(), dst.get(), type);
            }
}

// ---- spot values ---------------------------------------------------------------------

struct Spot {
    const char *name;
    unsigned depth;
    int type;
    // The 25 values run row by row and land on source pixels (2, 2) to (6, 6). Index 12 is the
    // centre, pixel (4, 4).
    double patch[25];
    // A double holds every 32-bit integer and every float exactly, so results can be compared
    // without a tolerance.
    double want;
};

// The output at the patch's centre, the patch on a field of `field`.
double filteredCentre(const Spot &s, double field = 0.0)
{
    // Nine pixels leave the 5x5 window of pixel (4, 4) two pixels away from all edges, so the
    // border mode cannot affect the value that is read.
    ImagePtr src = makeImage(makeShape(s.depth, 1, 9, 9));
    ImagePtr dst = makeImage(makeShape(s.depth, 1, 9, 9));
    // NAN compares unequal to everything, itself included, so a failed setup or call fails the
    // caller's EXPECT_EQ.
    if (!src || !dst)
        return NAN;
    // Samples travel as raw 32-bit patterns, so a float is copied by its bits and not converted to
    // an integer.
    auto bitsOf = [&](double v) {
        uint32_t bits;
        if (s.depth == ZOF_DEPTH_32F) {
            const float f = static_cast<float>(v);
            memcpy(&bits, &f, 4);
        } else {
            // The step through long long makes negative values wrap, as in -128 to 0xFFFFFF80.
            // Converting a negative double straight to an unsigned type is undefined.
            bits = static_cast<uint32_t>(static_cast<long long>(v));
        }
        return bits;
    };
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            setSample(src.get(), x, y, 0, bitsOf(field));
    zofSetBorderMode(src.get(), ZOF_BORDER_CLAMP, ZOF_BORDER_SIDE_ALL, 0);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            setSample(src.get(), 2 + c, 2 + r, 0, bitsOf(s.patch[r * 5 + c] + field));
    // The log must exist before the call, so that a report raised during the filter is counted as
    // a failure.
    ReportLog log;
    if (zofFixedFilter(src.get(), dst.get(), s.type) != 0 || !log.reports().empty())
        return NAN;
    const uint32_t bits = getSample(dst.get(), 4, 4);
    // The narrowing casts restore the sign: the 8S pattern 0xF6 comes back as -10, while unsigned
    // depths fall through to the default.
    switch (s.depth) {
    case ZOF_DEPTH_8S: return static_cast<int8_t>(bits);
    case ZOF_DEPTH_16S: return static_cast<int16_t>(bits);
    case ZOF_DEPTH_32S: return static_cast<int32_t>(bits);
    case ZOF_DEPTH_32F: {
        float f;
        memcpy(&f, &bits, 4);
        return f;
    }
    default: return bits;
    }
}

#define CENTRE(v) {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, v, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}
#define CORNER(v) {v, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}
// Index 6 is row 1, column 1: a corner of the 3x3 window, which the 3x3 Gaussian weighs 1/16.
#define INNER_CORNER(v) {0, 0, 0, 0, 0, 0, v, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}
#define ROW1_COL2(v) {0, 0, 0, 0, 0, 0, 0, v, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}
// Index 11 is the pixel left of the centre. For the sharpen it weighs -1/8, so 12 gives -1.5 and 4
// gives -0.5, both ties that go to the even integer.
#define NEIGHBOUR(v) {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, v, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}
// The eight pixels around a zero centre drive the 3x3 Laplacian as far negative as it goes, well
// below INT32_MIN, so the result must clamp.
#define RING8(v) {0, 0, 0, 0, 0, 0, v, v, v, 0, 0, v, 0, v, 0, 0, v, v, v, 0, 0, 0, 0, 0, 0}
// Each pixel equals its column number. Prewitt x takes left minus right over three rows: 3 * (1 -
// 3) = -6.
#define RAMP {0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4}

// From here on a float can no longer hold every integer: 2^24 + 1 lies halfway between two floats
// and rounds to the even one, 2^24.
const double kTwo24 = 16777216.0;

// The wanted values follow from the weights. The 5x5 high-pass has 24 at the centre and -1
// elsewhere, so 10 gives 240 and 11 gives 264, clamped to 255. A neighbour of 10 gives -10, which
// 8U clamps to 0 and 8S keeps. The 5x5 Laplacian has 20 at the centre, 6 at row 1 column 2 and -1
// in the corner. In 32S, 2^24 + 1 becomes 2^24 before it is multiplied by 24.
const Spot kSpots[] = {
    {"8U Gauss 5x5 of a centre 255", ZOF_DEPTH_8U, ZOF_FIXED_GAUSS_5X5, CENTRE(255), 57},
    {"8U Gauss 5x5 of a corner 255", ZOF_DEPTH_8U, ZOF_FIXED_GAUSS_5X5, CORNER(255), 1},
    {"8U Gauss 5x5 of a centre 1", ZOF_DEPTH_8U, ZOF_FIXED_GAUSS_5X5, CENTRE(1), 0},
    {"8S Gauss 5x5 of a centre -128", ZOF_DEPTH_8S, ZOF_FIXED_GAUSS_5X5, CENTRE(-128), -28},
    {"8U high-pass 5x5 of a centre 10", ZOF_DEPTH_8U, ZOF_FIXED_HIPASS_5X5, CENTRE(10), 240},
    {"8U high-pass 5x5 of a centre 11", ZOF_DEPTH_8U, ZOF_FIXED_HIPASS_5X5, CENTRE(11), 255},
    {"8U high-pass 5x5 of a neighbour 10", ZOF_DEPTH_8U, ZOF_FIXED_HIPASS_5X5, NEIGHBOUR(10), 0},
    {"8S high-pass 5x5 of a neighbour 10", ZOF_DEPTH_8S, ZOF_FIXED_HIPASS_5X5, NEIGHBOUR(10), -10},
    {"8U Laplace 5x5 of a centre 10", ZOF_DEPTH_8U, ZOF_FIXED_LAPLACE_5X5, CENTRE(10), 200},
    {"8U Laplace 5x5 of a corner 10", ZOF_DEPTH_8U, ZOF_FIXED_LAPLACE_5X5, CORNER(10), 0},
    {"8S Laplace 5x5 of a corner 10", ZOF_DEPTH_8S, ZOF_FIXED_LAPLACE_5X5, CORNER(10), -10},
    {"8U Laplace 5x5 of row 1 column 2", ZOF_DEPTH_8U, ZOF_FIXED_LAPLACE_5X5, ROW1_COL2(10), 60},
    {"16S Laplace 5x5 of a centre -32768", ZOF_DEPTH_16S, ZOF_FIXED_LAPLACE_5X5, CENTRE(-32768), -32768},
    {"32S Gauss 3x3 of a centre 6 ties to 2", ZOF_DEPTH_32S, ZOF_FIXED_GAUSS_3X3, CENTRE(6), 2},
    {"32S Gauss 3x3 of a centre 2 ties to 0", ZOF_DEPTH_32S, ZOF_FIXED_GAUSS_3X3, CENTRE(2), 0},
    {"32S sharpen of a neighbour 12 ties to -2", ZOF_DEPTH_32S, ZOF_FIXED_SHARPEN_3X3, NEIGHBOUR(12), -2},
    {"32S sharpen of a neighbour 4 ties to 0", ZOF_DEPTH_32S, ZOF_FIXED_SHARPEN_3X3, NEIGHBOUR(4), 0},
    {"32S Laplace of a centre INT32_MAX", ZOF_DEPTH_32S, ZOF_FIXED_LAPLACE_3X3, CENTRE(2147483647.0), 2147483647.0},
    {"32S Laplace of eight INT32_MAX", ZOF_DEPTH_32S, ZOF_FIXED_LAPLACE_3X3, RING8(2147483647.0), -2147483648.0},
    {"32S Laplace 5x5 of a centre 100000", ZOF_DEPTH_32S, ZOF_FIXED_LAPLACE_5X5, CENTRE(100000), 2000000},
    {"32S Laplace 5x5 of a centre INT32_MAX", ZOF_DEPTH_32S, ZOF_FIXED_LAPLACE_5X5, CENTRE(2147483647.0),
     2147483647.0},
    {"32S high-pass 5x5 of 2^24 + 1", ZOF_DEPTH_32S, ZOF_FIXED_HIPASS_5X5, CENTRE(16777217.0), 24 * kTwo24},
    {"32F Prewitt x of a ramp", ZOF_DEPTH_32F, ZOF_FIXED_PREWITT_X, RAMP, -6},
    {"32F Gauss 3x3 of a centre 1", ZOF_DEPTH_32F, ZOF_FIXED_GAUSS_3X3, CENTRE(1), 0.25},
    {"32F Gauss 3x3 of an inner corner 1", ZOF_DEPTH_32F, ZOF_FIXED_GAUSS_3X3, INNER_CORNER(1), 0.0625},
    {"32F high-pass 5x5 of a centre 1", ZOF_DEPTH_32F, ZOF_FIXED_HIPASS_5X5, CENTRE(1), 24},
    {"32F high-pass 5x5 of a corner 1", ZOF_DEPTH_32F, ZOF_FIXED_HIPASS_5X5, CORNER(1), -1},
    {"32F sharpen of a centre 1e30 passes unclamped", ZOF_DEPTH_32F, ZOF_FIXED_SHARPEN_3X3, CENTRE(1e30),
     static_cast<float>((static_cast<double>(17.0f * 1e30f) - 1e30f) * 0.125)},
};

TEST(FixedFloat, SpotValues)
{
    for (const Spot &s : kSpots)
        EXPECT_EQ(filteredCentre(s), s.want) << s.name;
}

TEST(FixedFloat, ThirtyTwoBitRowsRoundAtTwoToTheTwentyFour)
{
    // The zero patch is added to the field, so the whole image is constant. The Gaussian keeps a
    // constant, and what changes is the sample itself on its way to float.
    const Spot gauss{"32S Gauss of a constant 2^24 + 1", ZOF_DEPTH_32S, ZOF_FIXED_GAUSS_3X3, CENTRE(0), kTwo24};
    EXPECT_EQ(filteredCentre(gauss, kTwo24 + 1), kTwo24);
}

TEST(FixedFloat, TheHostsRoundingModeRulesTheRowsButNotTheConversions)
{
    // A zero mask changes nothing and just returns the current control word, kept to restore the
    // mode at the end.
    const unsigned entry = platControlFp(0, 0);
    platControlFp(kPlatRcChop, kPlatMcwRc);
    for (const Spot &s : kSpots)
        if (s.depth == ZOF_DEPTH_32S) {
            // The ties show which mode the conversion used: the Gaussian's 1.5 must still give 2,
            // where rounding toward zero would give 1.
            EXPECT_EQ(filteredCentre(s), s.want) << s.name << " under rounding toward zero";
        }
    // The filter has to hand the caller's rounding mode back unchanged after all these calls.
    EXPECT_EQ(platControlFp(0, 0) & kPlatMcwRc, static_cast<unsigned>(kPlatRcChop));

    // A 32F sharpen whose results are inexact: the rows round toward zero as
    // the host asked, as the model does in that mode.
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_32F, 3, 13, 9));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_32F, 3, 13, 9));
    ImagePtr near = makeImage(makeShape(ZOF_DEPTH_32F, 3, 13, 9));
    ASSERT_TRUE(src && dst && near);
    fillSamples(src.get(), 61, Samples::Floats);
    // The model runs in the same thread under the same mode, so both sides round toward zero here.
    expectModel(src.get(), dst.get(), ZOF_FIXED_SHARPEN_3X3);
    platControlFp(kPlatRcNear, kPlatMcwRc);
    expectModel(src.get(), near.get(), ZOF_FIXED_SHARPEN_3X3);
    // Without this check the test would also pass on data that rounds alike in both modes and
    // would prove nothing.
    EXPECT_NE(pixelBytes(dst.get()), pixelBytes(near.get())) << "the modes give different bits";
    // The mode outlives the test, so it is put back for the tests that follow in the same process.
    platControlFp(entry, kPlatMcwRc);
}

// ---- rows in host memory -------------------------------------------------------------

TEST(FixedFloat, ChannelOfInterestRowsEndingAtAGuardPageAreNotReadPast)
{
    for (unsigned depth : {ZOF_DEPTH_32S, ZOF_DEPTH_32F})
        for (int type : kAllTypes) {
            SCOPED_TRACE(depthName(depth) + " type " + std::to_string(type));
            const int width = 12, height = 8, rowBytes = width * 3 * 4;
            // Types 5, 7 and 9 are the 5x5 kernels with a reach of two pixels; the others reach
            // one.
            const int a = (type == 5 || type == 7 || type == 9) ? 2 : 1;
            // The block ends after channel 2 of the last pixel.
            GuardedBuffer srcBlock(static_cast<size_t>(rowBytes) * height - 4);
            GuardedBuffer dstBlock(static_cast<size_t>(rowBytes) * height - 4);
            std::mt19937 rng(static_cast<unsigned>(type));
            // The same float bits serve both depths. For 32S they are simply large integers, which
            // is enough as no values are compared with a model here.
            for (size_t i = 0; i + 4 <= srcBlock.size(); i += 4) {
                const float f = static_cast<float>(static_cast<int>(rng() % 200) - 100);
                memcpy(srcBlock.data() + i, &f, 4);
            }
            ImagePtr src = makeHeader(makeShape(depth, 3, width, height));
            ImagePtr dst = makeHeader(makeShape(depth, 3, width, height));
            ASSERT_TRUE(src && dst);
            for (ZofImage *image : {src.get(), dst.get()}) {
                // The step is set to exactly 144 bytes without padding, so that the last row's
                // final pixel meets the end of the block.
                image->widthStep = rowBytes;
                image->imageSize = rowBytes * height;
            }
            src->imageData = reinterpret_cast<char *>(srcBlock.data());
            dst->imageData = reinterpret_cast<char *>(dstBlock.data());
            // The source region keeps a margin equal to the reach, so the last window ends on the
            // image's last pixel: with a = 1, columns 1 to 10 read up to column 11.
            src->roi = zofCreateROI(2, a, a, width - 2 * a, height - 2 * a);
            // The destination region ends flush with the image, 2a + (12 - 2a) = 12 columns and
            // likewise 8 rows, so the last write is next to the guard page.
            dst->roi = zofCreateROI(2, 2 * a, 2 * a, width - 2 * a, height - 2 * a);
            const std::vector<unsigned char> before(dstBlock.data(), dstBlock.data() + dstBlock.size());
            ReportLog log;
            EXPECT_EQ(zofFixedFilter(src.get(), dst.get(), type), 0);
            EXPECT_TRUE(log.reports().empty());
            // Only channel 2 of the destination changes.
            for (size_t i = 0; i < dstBlock.size(); ++i)
                if ((i / 4) % 3 != 1) {
                    // Bytes 4 to 7 of each 12-byte pixel give remainder 1. The formula holds
                    // across rows because a row is a whole number of pixels.
                    ASSERT_EQ(dstBlock.data()[i], before[i]) << "byte " << i;
                }
            // The blocks own the pixels, so the headers let go of them before they are released.
            src->imageData = dst->imageData = nullptr;
        }
}

} // namespace
