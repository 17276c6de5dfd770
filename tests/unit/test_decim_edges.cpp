// The decimation at the edges of its arithmetic: the channel count of two
// images that differ by an alpha channel, super-sampling cells that start
// within eps of a column edge, 1U cell edges of eps or less, the last 1U cell
// moved up to the source's last row, linear values just below a whole number,
// the first row and column of the linear and cubic kernels next to NaN and
// the positions they hand back, the cubic reach of the margin driver and a
// super-sampling block exactly one tile wide.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "decim_model.h"
#include "decim_recording.h"
#include "geometry/owndecim.h"
#include "geometry/zofdecim.h"
#include "support/common/guard.h"
#include "support/common/images.h"
#include "support/common/pixels.h"
#include "support/common/report_log.h"
#include "support/common/tiles.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Reports = std::vector<Report>;

// ---- channels -------------------------------------------------------------------

// An image whose pixel block ends at a guard page, filled with seeded bytes.
struct GuardedImage {
    std::unique_ptr<GuardedBuffer> buffer;
    ImagePtr image;
    ZofImage *get() const { return image.get(); }
};

GuardedImage guardedImage(const ImageShape &shape, unsigned seed)
{
    GuardedImage g;
    g.image = makeHeader(shape);
    if (!g.image)
        return g;
    g.buffer = std::make_unique<GuardedBuffer>(static_cast<size_t>(g.image->imageSize), GuardSide::After);
    g.image->imageData = reinterpret_cast<char *>(g.buffer->data());
    std::mt19937 rng(seed);
    for (size_t i = 0; i < g.buffer->size(); ++i)
        g.buffer->data()[i] = static_cast<unsigned char>(rng() % 100);
    return g;
}

TEST(DecimateChannels, TheSmallerChannelCountOfTheTwo)
{
    // Three colours into three colours and alpha (the channel check counts
    // 3 and 3): three channels, the destination's alpha kept; and the other
    // way round.  Rows without padding end at the guard page, so a fourth
    // sample read or written past the last pixel faults.
    for (unsigned depth : {ZOF_DEPTH_8U, ZOF_DEPTH_16U, ZOF_DEPTH_32F})
        for (int order : {ZOF_ORDER_INTERLEAVED, ZOF_ORDER_PLANAR})
            for (int mode : {ZOF_INTER_SUPER, ZOF_INTER_NN})
                for (bool alphaInDst : {true, false}) {
                    SCOPED_TRACE("depth " + std::to_string(depth) + " order " + std::to_string(order) + " mode " +
                                 std::to_string(mode) + (alphaInDst ? ", 3 into 3 + alpha" : ", 3 + alpha into 3"));
                    GuardedImage src = guardedImage(
                        makeShape(depth, alphaInDst ? 3 : 4, 8, 8, order, alphaInDst ? 0 : 4), 1);
                    GuardedImage dst = guardedImage(
                        makeShape(depth, alphaInDst ? 4 : 3, 4, 4, order, alphaInDst ? 4 : 0), 2);
                    ASSERT_TRUE(src.get() && dst.get());
                    ImagePtr before(zofCloneImage(dst.get()));
                    ASSERT_TRUE(before);
                    ReportLog log;
                    zofDecimate(src.get(), dst.get(), 1, 2, 1, 2, mode);
                    EXPECT_EQ(log.reports(), Reports{});
                    for (int y = 0; y < 4; ++y)
                        for (int x = 0; x < 4; ++x) {
                            if (alphaInDst) {
                                EXPECT_EQ(getSample(dst.get(), x, y, 3), getSample(before.get(), x, y, 3))
                                    << x << ", " << y;
                            }
                            if (mode == ZOF_INTER_NN) {
                                for (int c = 0; c < 3; ++c)
                                    EXPECT_EQ(getSample(dst.get(), x, y, c), getSample(src.get(), 2 * x, 2 * y, c));
                            }
                        }
                    if (mode == ZOF_INTER_SUPER) {
                        decim_model::modelSuper(src.get(), before.get(), 1, 2, 1, 2);
                        EXPECT_EQ(pixelBytes(dst.get()), pixelBytes(before.get()));
                    }
                }
}

// ---- super-sampling starts ------------------------------------------------------------

TEST(DecimateSuperKernel, StartsWithinEpsOfAColumnEdge)
{
    // Along a row, as down a column: 247.99998 starts at column 248 with
    // weight 1 - (x0 - 248), a little above 1, and the cell ends on column
    // 250 within eps; 248.00003 starts there with a little under 1 and
    // takes a sliver of column 250.  One row, 32F, xScale 2.
    std::vector<float> row(260, 0.0f);
    row[247] = 1e6f;
    row[248] = 1000.0f;
    row[249] = 10.0f;
    row[250] = 100000.0f;
    const long long S = 4;
    for (float start : {247.99998f, 248.00003f}) {
        float out = -1.0f, x = start, y = 0.0f;
        ownDecimateSuper32f(reinterpret_cast<const unsigned char *>(row.data()),
                            reinterpret_cast<unsigned char *>(&out), S, S, 1, 1, S, S, S, 1, 260, 260 * S, 260 * S,
                            2.0f, 1.0f, &x, &y);
        const double w = 1.0 - (static_cast<double>(start) - 248.0);
        float sum = static_cast<float>(w * 1000.0);
        sum = static_cast<float>(static_cast<double>(sum) + 10.0);
        if (start > 248.0f)
            sum = static_cast<float>(static_cast<double>(sum) +
                                     (static_cast<double>(start) + 2.0 - 250.0) * 100000.0);
        EXPECT_EQ(out, static_cast<float>(static_cast<double>(sum) * 0.5)) << start;
        EXPECT_EQ(x, static_cast<float>(static_cast<double>(start) + 2.0));
        EXPECT_EQ(y, 1.0f);
    }
}

// ---- 1U cells ---------------------------------------------------------------------------

TEST(DecimateBitHelpers, EdgesOfEpsOrLessAreNotRead)
{
    // A 4 x 4 cell (rows 0-3, columns 0-3) whose interior holds two of its
    // four bits: 2 x R + 0.5 just below 1 gives 0.  An edge row or column
    // with a fraction of eps or less adds nothing, whatever its bits; with
    // a fraction just above eps the same bits tip the cell to 1.
    const float R = 0.24999f, small = 5e-5f, above = 2e-4f;
    struct Edge {
        const char *what;
        unsigned char rows[4]; // bits of columns 0-3 in bits 7-4
        int which;             // 0 top, 1 bottom, 2 left, 3 right
    };
    // The left column's corners are weighted by the top and bottom fractions
    // alone, so its case sets the interior rows only.
    const Edge edges[] = {
        {"top", {0xF0, 0x40, 0x20, 0x00}, 0},
        {"bottom", {0x00, 0x40, 0x20, 0xF0}, 1},
        {"left", {0x00, 0xC0, 0xA0, 0x00}, 2},
        {"right", {0x10, 0x50, 0x30, 0x10}, 3},
    };
    for (const Edge &e : edges) {
        SCOPED_TRACE(e.what);
        float f[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        f[e.which] = small;
        EXPECT_EQ(ownSuperCell1u(e.rows, 0, 3, 1, 0, 3, f[0], f[1], f[2], f[3], R, 4, 4), 0);
        f[e.which] = above;
        EXPECT_EQ(ownSuperCell1u(e.rows, 0, 3, 1, 0, 3, f[0], f[1], f[2], f[3], R, 4, 4), 1);
    }
}

TEST(DecimateBits, TheLastCellMovesUpToTheLastRow)
{
    // Five source rows, 2 x 2 cells, three destination rows: the third cell
    // (rows 4-5) reaches past the source and moves up to rows 3-4, where row
    // 3 holds two of its four bits.  y ends at the source's last row.
    const unsigned char src[5] = {0x00, 0x00, 0x00, 0xC0, 0x00};
    unsigned char dst[3] = {0x55, 0x55, 0x55};
    float x = 0.0f, y = 0.0f;
    ownDecimateSuper1u(src, dst, 0, 1, 1, 1, 1, 3, 0, 1, 8, 1, 5, 2.0f, 2.0f, &x, &y);
    EXPECT_EQ(dst[0], 0x55);
    EXPECT_EQ(dst[1], 0xD5);
    EXPECT_EQ(dst[2], 0xD5);
    EXPECT_EQ(y, 5.0f);
    EXPECT_EQ(x, 2.0f);
}

// ---- linear and cubic ---------------------------------------------------------------------

TEST(DecimateLinear, NothingAddedBeforeTheTruncation)
{
    // A position just below 2 between 10 and 11: 10.99999994 is stored as
    // 10, along y and along x, 8U and 16U.
    const float below2 = nextafterf(2.0f, 0.0f);
    const uint8_t bytes[4] = {0, 10, 11, 0};
    const uint16_t words[4] = {0, 10, 11, 0};
    uint8_t b = 7;
    uint16_t w = 7;
    float x = 0.0f, y = below2;
    ownDecimateLinearY8u(bytes, &b, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 4, 1.0f, 2.0f, &x, &y);
    EXPECT_EQ(b, 10);
    x = 0.0f, y = below2;
    ownDecimateLinearY16u(reinterpret_cast<const unsigned char *>(words), reinterpret_cast<unsigned char *>(&w), 2,
                          2, 1, 1, 2, 2, 2, 1, 1, 2, 8, 1.0f, 2.0f, &x, &y);
    EXPECT_EQ(w, 10);
    b = 7, x = below2, y = 0.0f;
    ownDecimateLinearX8u(bytes, &b, 1, 1, 1, 1, 1, 1, 1, 1, 4, 4, 4, 2.0f, 1.0f, &x, &y);
    EXPECT_EQ(b, 10);
}

// A 32F source whose row 1 and column 1 hold NaN (not row 0's or column 0's
// own samples): from position 0 the first output row reads the source's row
// 0 alone and the first column its column 0 alone.
TEST(DecimateInterpolating, FirstRowAndColumnNeverTouchTheirNeighbours)
{
    const int W = 12, H = 12;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> src(W * H);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c)
            src[r * W + c] = (r == 1 && c >= 1) || (c == 1 && r >= 1) ? nan : static_cast<float>(10 * r + c);
    const long long S = 4;
    const struct {
        const char *what;
        ZofDecimateKernel kernel;
        float xScale, yScale;
    } cases[] = {
        {"linear x", ownDecimateLinearX32f, 2.5f, 2.0f}, {"linear y", ownDecimateLinearY32f, 2.0f, 2.5f},
        {"linear", ownDecimateLinear32f, 2.5f, 2.5f},    {"cubic x", ownDecimateCubicX32f, 2.5f, 2.0f},
        {"cubic y", ownDecimateCubicY32f, 2.0f, 2.5f},   {"cubic", ownDecimateCubic32f, 2.5f, 2.5f},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<float> out(4 * 4, -1.0f);
        float x = 0.0f, y = 0.0f;
        k.kernel(reinterpret_cast<const unsigned char *>(src.data()), reinterpret_cast<unsigned char *>(out.data()), S,
                 S, 1, 4, 4 * S, 16 * S, S, 1, W, W * S, W * H * S, k.xScale, k.yScale, &x, &y);
        // Column 0 of every row is source column 0 at the row's source row;
        // row 0 of every column (source row 0) is finite.
        for (int i = 0; i < 4; ++i) {
            const int row = static_cast<int>(i * static_cast<double>(k.yScale));
            if (k.yScale == 2.0f)
                EXPECT_EQ(out[i * 4], src[row * W]) << i;
            else
                EXPECT_FALSE(isnan(out[i * 4])) << i;
            EXPECT_FALSE(isnan(out[i])) << i;
        }
        EXPECT_EQ(out[0], src[0]);
    }
    // Elsewhere a zero weight keeps its neighbour: 1 x 7 + 0 x NaN is NaN.
    const float row[3] = {5.0f, 7.0f, nan};
    float v = 0.0f, x = 1.0f, y = 0.0f;
    ownDecimateLinearX32f(reinterpret_cast<const unsigned char *>(row), reinterpret_cast<unsigned char *>(&v), S, S, 1,
                          1, S, S, S, 1, 3, 3 * S, 3 * S, 2.0f, 1.0f, &x, &y);
    EXPECT_TRUE(isnan(v));
}

TEST(DecimateBoth, PositionsWhenTheFirstRowOrColumnIsAll)
{
    // One destination row from (0, 0): the x kernel's row is the whole
    // piece, and x is where it ended; one column: the y kernel's column over
    // the rows after row 0, and y is where it ended.
    std::vector<uint8_t> src(8 * 8, 9), out(8 * 8, 0);
    for (ZofDecimateKernel kernel : {ownDecimateLinear8u, ownDecimateCubic8u}) {
        float x = 0.0f, y = 0.0f;
        kernel(src.data(), out.data(), 1, 1, 1, 3, 8, 8, 1, 1, 8, 8, 64, 2.5f, 2.0f, &x, &y);
        EXPECT_EQ(x, 7.5f);
        EXPECT_EQ(y, 2.0f);
        x = 0.0f, y = 0.0f;
        kernel(src.data(), out.data(), 1, 1, 1, 1, 8, 24, 1, 1, 8, 8, 64, 2.5f, 2.0f, &x, &y);
        EXPECT_EQ(x, 2.5f);
        EXPECT_EQ(y, 6.0f);
    }
}

// ---- drivers and mode ---------------------------------------------------------------------------

TEST(DecimateDrivers, CubicReachOfTheMarginDriver)
{
    // Cubic margin 2 along x, xScale 2.5, tiles 16 wide, from x 17: the
    // first tile column is trunc((17 - 2.5) / 16) = 0; each piece takes the
    // columns that start before its tile's end plus 2 x 2.5, and one more
    // while it starts inside that reach: 2 columns from local x 17 (a copy
    // of tiles 0-1, 24 wide with the margin), 6 from 6 (a copy of tiles
    // 1-2), the last 2 from 5 inside tile 2, read in place.
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 64, 8));
    std::vector<unsigned char> dst(10 * 4);
    ASSERT_TRUE(src);
    TiledImage ts(src.get(), 16, 8);
    g_pieces.clear();
    float x = 17.0f, y = 0.0f;
    ASSERT_EQ(ownDecimateTilesMargin(recordingKernel, 2, 0, ts.image(), dst.data(), 1, 1, 1, 10, 10, 40, 2.5f, 1.0f,
                                     &x, &y),
              1);
    EXPECT_EQ(g_pieces, (std::vector<Piece>{{2, 4, 32, 8, 17.0f, 0.0f}, {6, 4, 32, 8, 6.0f, 0.0f},
                                            {2, 4, 16, 8, 5.0f, 0.0f}}));
    EXPECT_EQ(x, 42.0f);
    EXPECT_EQ(y, 4.0f);
    EXPECT_EQ(ts.calls().back(), (TileCall{2, 0, ZOF_TILE_RELEASE}));
    EXPECT_EQ(ts.held(), 0);
}

TEST(DecimateChoice, ABlockAsWideAsATileKeepsSuperSampling)
{
    // 16 source columns a destination column on tiles 16 wide: the block
    // fits, margins -16 and -2; 17 do not: nearest neighbour.
    ImagePtr image = makeImage(makeShape(ZOF_DEPTH_8U, 1, 40, 40));
    ASSERT_TRUE(image);
    TiledImage tiled(image.get(), 16, 16);
    int xExact, yExact, xMargin, yMargin;
    EXPECT_EQ(ownGetDecimateMode(tiled.image(), 1, 16, 1, 2, ZOF_INTER_SUPER, &xExact, &yExact, &xMargin, &yMargin),
              ZOF_INTER_SUPER);
    EXPECT_EQ(xMargin, -16);
    EXPECT_EQ(yMargin, -2);
    EXPECT_EQ(ownGetDecimateMode(tiled.image(), 1, 17, 1, 2, ZOF_INTER_SUPER, &xExact, &yExact, &xMargin, &yMargin),
              ZOF_INTER_NN);
    EXPECT_EQ(xMargin, 0);
    EXPECT_EQ(yMargin, 0);
}

} // namespace
