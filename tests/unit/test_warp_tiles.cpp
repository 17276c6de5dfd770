// The warp over tiles: the destination walked tile by tile (blocks of 128
// for an untiled one), each source piece fetched with its margin, against
// the model run per tile as the walk does it; the callback protocol and the
// failures.  And the smooth-edge pass, in memory and over tiles.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <vector>

#include "TovakZofHU.h"
#include "geometry/zofwarp.h"
#include "geometry/zofwarp_smooth.h"
#include "support/common/guard.h"
#include "support/common/images.h"
#include "support/common/pixels.h"
#include "support/common/report_log.h"
#include "support/common/tiles.h"
#include "support/common/warp_model.h"

namespace {

Report warpReport(int status, const char *message, int line, const char *func = "zofWarpAffine")
{
    return {status, func, message, "zofwarp", line};
}

// Float samples are overwritten with finite values from -300 to 300, because the warp and the
// smoothing do arithmetic on them, and the bit pattern of a NaN need not survive that. The float's
// bits travel through memcpy, as setSample takes the stored 32-bit pattern.
void fillSamples(ZofImage *image, unsigned seed)
{
    fillRandom(image, seed);
    if (image->depth != ZOF_DEPTH_32F)
        return;
    std::mt19937 rng(seed);
    const int planes = image->dataOrder == ZOF_ORDER_PLANAR ? image->nChannels : 1;
    const int perPixel = image->dataOrder == ZOF_ORDER_PLANAR ? 1 : image->nChannels;
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                for (int c = 0; c < perPixel; ++c) {
                    const float f = std::uniform_real_distribution<float>(-300.0f, 300.0f)(rng);
                    uint32_t bits;
                    memcpy(&bits, &f, 4);
                    setSample(image, x, y, p + c, bits);
                }
}

// Copies shape, bytes and ROI so that a model or a second call can start from the same
// destination. The byte count is taken from the original, so both must have the same row layout,
// which holds for images that makeImage builds from one shape.
ImagePtr copyOf(const ZofImage *image)
{
    ImagePtr copy = makeImage(makeShape(image->depth, image->nChannels, image->width, image->height,
                                        image->dataOrder, image->alphaChannel));
    memcpy(copy->imageData, image->imageData, static_cast<size_t>(image->imageSize));
    if (image->roi)
        setRoi(copy.get(), image->roi->coi, image->roi->offsetX, image->roi->offsetY, image->roi->width,
               image->roi->height);
    return copy;
}

// The walk as the driver makes it, each tile through the one-piece model:
// the tile's rectangle mapped back, the box widened by 3 and clamped, the
// piece's own inverse from the moved quadrangle and the fetched rectangle.
void modelTiled(const ZofImage *src, ZofImage *dst, const double m[6], int interpolate, int tileW, int tileH,
                bool dstTiled)
{
    // The mask keeps the method and drops the 0x10 smoothing bit. 1-bit images and images one
    // pixel wide or high then fall back to nearest neighbour, and cubic drops to linear below 4 x
    // 4: a 3 x 20 source with code 2 gets code 1. The size of the whole image decides, not that of
    // the ROI.
    int code = interpolate & 3;
    if (src->depth == ZOF_DEPTH_1U || src->width == 1 || src->height == 1)
        code = 0;
    else if (code == 2 && (src->width < 4 || src->height < 4))
        code = 1;
    int s[4], d[4];
    // A failed ASSERT returns from this helper alone; the calling test goes on and makes its own
    // comparison with an unfinished model.
    ASSERT_TRUE(warpModelBounds(src, s) && warpModelBounds(dst, d));
    double quad[8], c[6];
    warpModelQuad(m, s, quad);
    // quad holds the corners of the source bounds mapped into the destination, and c leads back
    // from destination to source. Here c only finds the source area that a tile needs; the pixels
    // come from the inverse each piece makes for itself.
    warpModelInverse(s, quad, c);
    const int tw = dstTiled ? tileW : 128, th = dstTiled ? tileH : 128;
    // An untiled destination is cut by a grid of 128 x 128 from its first
    // pixel, so a ROI at (10, 10) starts with a block of 118 x 118.
    for (int row = d[1] / th; row <= d[3] / th; ++row)
        for (int col = d[0] / tw; col <= d[2] / tw; ++col) {
            const int tx0 = col * tw, ty0 = row * th;
            // These are the corners of the full tile, even where the ROI or the image covers only
            // part of it, so the source area fetched for a tile does not depend on the destination
            // ROI.
            const int xs[4] = {tx0, tx0 + tw - 1, tx0 + tw - 1, tx0}, ys[4] = {ty0, ty0, ty0 + th - 1, ty0 + th - 1};
            double bx0 = 1e300, bx1 = -1e300, by0 = 1e300, by1 = -1e300;
            for (int k = 0; k < 4; ++k) {
                // The brackets fix the order of the two additions. Another order can change the
                // last bit, and floor or ceil could turn that into a whole extra pixel in the
                // fetched rectangle.
                const double x = (c[0] * xs[k] + c[1] * ys[k]) + c[2], y = (c[3] * xs[k] + c[4] * ys[k]) + c[5];
                bx0 = std::min(bx0, x), bx1 = std::max(bx1, x), by0 = std::min(by0, y), by1 = std::max(by1, y);
            }
            bx0 = floor(bx0), bx1 = ceil(bx1), by0 = floor(by0), by1 = ceil(by1);
            // A tile is passed over when its unwidened box misses the source ROI; the margin of 3
            // added below does not bring it back. That margin is cut to the image and not to the
            // ROI: in a source 30 pixels wide, a box from 1 to 10 becomes 0 to 13.
            if (bx0 > s[2] || by0 > s[3] || bx1 < s[0] || by1 < s[1])
                continue;
            const int rx0 = static_cast<int>(std::max(bx0 - 3, 0.0)), ry0 = static_cast<int>(std::max(by0 - 3, 0.0));
            const int rx1 = static_cast<int>(std::min(bx1 + 3, src->width - 1.0));
            const int ry1 = static_cast<int>(std::min(by1 + 3, src->height - 1.0));
            double q[8];
            memcpy(q, quad, sizeof q);
            WarpPiece p{};
            p.src = src;
            p.srcX = rx0;
            p.srcY = ry0;
            p.srcWidth = rx1 - rx0 + 1;
            p.srcHeight = ry1 - ry0 + 1;
            // Within the piece, coordinates count from the first fetched pixel, so the ROI bounds
            // move by (rx0, ry0). They may become negative or pass the end of the piece, since the
            // ROI can reach further than what was fetched.
            p.srcBounds[0] = s[0] - rx0, p.srcBounds[1] = s[1] - ry0;
            p.srcBounds[2] = s[2] - rx0, p.srcBounds[3] = s[3] - ry0;
            p.dst = dst;
            p.code = code;
            const int px0 = std::max(tx0, d[0]), py0 = std::max(ty0, d[1]);
            const int px1 = std::min(tx0 + tw - 1, d[2]), py1 = std::min(ty0 + th - 1, d[3]);
            if (dstTiled) {
                // A tiled destination is addressed from the tile's own corner. For column 1, row 2
                // of 8 x 16 tiles the quadrangle moves by (-8, -32) and dstRect with it, while an
                // untiled block keeps the image's coordinates. The move can also alter the
                // rounding of the piece's inverse, so the expected pixels can depend on the tile
                // size.
                for (int k = 0; k < 4; ++k)
                    q[2 * k] -= tx0, q[2 * k + 1] -= ty0;
                p.dstX = tx0, p.dstY = ty0;
                p.dstRect[0] = px0 - tx0, p.dstRect[1] = py0 - ty0, p.dstRect[2] = px1 - tx0, p.dstRect[3] = py1 - ty0;
            } else {
                p.dstRect[0] = px0, p.dstRect[1] = py0, p.dstRect[2] = px1, p.dstRect[3] = py1;
            }
            p.quad = q;
            warpModelPiece(p);
        }
}

struct TileSetup {
    int tw, th;
    bool srcTiled, dstTiled;
};

// Warps src into dst with either or both tiled; returns the reports.
std::vector<Report> warpTiled(ZofImage *src, ZofImage *dst, const double m[6], int interpolate, const TileSetup &s,
                              std::vector<TileCall> *dstCalls = nullptr)
{
    ReportLog log;
    // Both wrappers are made in each case, but only those chosen by s are passed to the warp.
    // Afterwards neither may still hold a tile, so each tile handed out for reading or writing
    // must have been given back.
    TiledImage ts(src, s.tw, s.th), td(dst, s.tw, s.th);
    zofWarpAffine(s.srcTiled ? ts.image() : src, s.dstTiled ? td.image() : dst, m, interpolate);
    EXPECT_TRUE(ts.faults().empty());
    EXPECT_TRUE(td.faults().empty());
    EXPECT_EQ(ts.held(), 0);
    EXPECT_EQ(td.held(), 0);
    if (dstCalls)
        *dstCalls = td.calls();
    return log.reports();
}

// Tiles of 8 x 8 and 16 x 24 cut the small images of these tests many times. A tile of 128 x 128
// holds either image whole, so the last setup runs the tile path without a cut.
const TileSetup kSetups[] = {{8, 8, true, false}, {8, 8, false, true}, {8, 8, true, true},  {16, 24, true, false},
                         {16, 24, false, true}, {16, 24, true, true}, {128, 128, true, true}};

TEST(WarpTiles, WholeShiftsEqualTheUntiledWarp)
{
    // A shift, a quarter turn and a half turn, all with whole shifts: each pixel maps exactly onto
    // a pixel, and cutting the work into tiles cannot alter a sample. That allows the untiled warp
    // itself to be the reference here, while shears and other angles need the per-tile model.
    const double turns[][6] = {{1, 0, 3, 0, 1, -2}, {0, 1, 1, -1, 0, 30}, {-1, 0, 33, 0, -1, 28}};
    for (const TileSetup &s : kSetups)
        for (unsigned depth : {ZOF_DEPTH_8U, ZOF_DEPTH_16U, ZOF_DEPTH_32F})
            for (const auto &m : turns)
                for (int interpolate : {0, 1, 2}) {
                    if (depth == ZOF_DEPTH_32F && interpolate)
                        continue;
                    ImagePtr src = makeImage(makeShape(depth, 3, 29, 27));
                    ImagePtr dst = makeImage(makeShape(depth, 3, 37, 35));
                    fillSamples(src.get(), 31);
                    fillSamples(dst.get(), 32);
                    setRoi(src.get(), 0, 2, 1, 25, 24);
                    setRoi(dst.get(), 0, 3, 2, 30, 31);
                    ImagePtr untiled = copyOf(dst.get());
                    {
                        ReportLog log;
                        zofWarpAffine(src.get(), untiled.get(), m, interpolate);
                    }
                    EXPECT_EQ(warpTiled(src.get(), dst.get(), m, interpolate, s), std::vector<Report>());
                    ASSERT_EQ(pixelBytes(dst.get()), pixelBytes(untiled.get()))
                        << s.tw << "x" << s.th << " src " << s.srcTiled << " dst " << s.dstTiled << " depth " << depth
                        << " interpolate " << interpolate;
                }
}

TEST(WarpTiles, ShearsAndRotationsEqualTheModelPerTile)
{
    std::mt19937 rng(20);
    for (const TileSetup &s : kSetups)
        for (unsigned depth : {ZOF_DEPTH_8U, ZOF_DEPTH_16U, ZOF_DEPTH_32F})
            for (int interpolate : {0, 1, 2})
                for (int layout = 0; layout < 2; ++layout) {
                    const int order = layout ? ZOF_ORDER_PLANAR : ZOF_ORDER_INTERLEAVED;
                    ImagePtr src = makeImage(makeShape(depth, 3, 30, 26, order));
                    ImagePtr dst = makeImage(makeShape(depth, 3, 41, 39, order));
                    fillSamples(src.get(), rng());
                    fillSamples(dst.get(), rng());
                    setRoi(src.get(), 0, 1, 2, 27, 23);
                    setRoi(dst.get(), 0, 2, 3, 37, 35);
                    double m[6];
                    // One generator feeds the pixel seeds and this choice between a shear and a
                    // rotation, so adding a case or a draw changes the cases that follow.
                    // zofGetRotateShift receives xs and ys by address, so the matrix has to be
                    // built after that call.
                    if (rng() % 2) {
                        const double mm[6] = {1, 0.37, 1.3, -0.21, 1, 6.7};
                        memcpy(m, mm, sizeof m);
                    } else {
                        double xs = 4.25, ys = 5.5;
                        zofGetRotateShift(15, 13, 33.3, &xs, &ys);
                        warpModelRotation(33.3, xs, ys, m);
                    }
                    ImagePtr want = copyOf(dst.get());
                    modelTiled(src.get(), want.get(), m, interpolate, s.tw, s.th, s.dstTiled);
                    EXPECT_EQ(warpTiled(src.get(), dst.get(), m, interpolate, s), std::vector<Report>());
                    ASSERT_EQ(pixelBytes(dst.get()), pixelBytes(want.get()))
                        << s.tw << "x" << s.th << " src " << s.srcTiled << " dst " << s.dstTiled << " depth " << depth
                        << " interpolate " << interpolate << " planar " << layout;
                }
}

// 1-bit images over tiles: the fetched rectangles and the tiles start at
// any bit, and every method asked for is nearest neighbour.
TEST(WarpTiles, OneBitImagesEqualTheUntiledWarpAndTheModelPerTile)
{
    const double moves[][6] = {{1, 0, 3, 0, 1, -2}, {0, 1, 1, -1, 0, 30}, {-1, 0, 33, 0, -1, 28}};
    const double bent[][6] = {{1, 0.37, 1.3, -0.21, 1, 6.7}, {0.8, -0.45, 9.6, 0.5, 0.9, -3.35}};
    for (const TileSetup &s : kSetups)
        for (int interpolate : {0, 2}) {
            for (const auto &m : moves) {
                ImagePtr src = makeImage(makeShape(ZOF_DEPTH_1U, 1, 29, 27));
                ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_1U, 1, 37, 35));
                fillRandom(src.get(), 33);
                fillRandom(dst.get(), 34);
                // The offsets 3 here and 5 in the destination put both ROIs inside a byte, at
                // different bit positions, so neither side begins on a whole byte.
                setRoi(src.get(), 0, 3, 1, 25, 24);
                setRoi(dst.get(), 0, 5, 2, 30, 31);
                ImagePtr untiled = copyOf(dst.get());
                {
                    ReportLog log;
                    zofWarpAffine(src.get(), untiled.get(), m, interpolate);
                }
                EXPECT_EQ(warpTiled(src.get(), dst.get(), m, interpolate, s), std::vector<Report>());
                ASSERT_EQ(pixelBytes(dst.get()), pixelBytes(untiled.get()))
                    << s.tw << "x" << s.th << " src " << s.srcTiled << " dst " << s.dstTiled << " move " << m[2];
            }
            for (const auto &m : bent) {
                ImagePtr src = makeImage(makeShape(ZOF_DEPTH_1U, 1, 30, 26));
                ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_1U, 1, 41, 39));
                fillRandom(src.get(), 35);
                fillRandom(dst.get(), 36);
                setRoi(src.get(), 0, 1, 2, 27, 23);
                setRoi(dst.get(), 0, 3, 3, 37, 35);
                ImagePtr want = copyOf(dst.get());
                // For 1-bit sources the model turns code 2 into nearest neighbour, so both
                // interpolation codes have to give the same pixels.
                modelTiled(src.get(), want.get(), m, interpolate, s.tw, s.th, s.dstTiled);
                EXPECT_EQ(warpTiled(src.get(), dst.get(), m, interpolate, s), std::vector<Report>());
                ASSERT_EQ(pixelBytes(dst.get()), pixelBytes(want.get()))
                    << s.tw << "x" << s.th << " src " << s.srcTiled << " dst " << s.dstTiled << " matrix " << m[2];
            }
        }
}

// Blocks of an untiled destination start at its ROI origin: with a ROI at
// (10, 10) the first one is 118 x 118.
TEST(WarpTiles, UntiledDestinationBlocksStartAtTheRoi)
{
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 150, 150));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 150, 150));
    fillRandom(src.get(), 41);
    setRoi(dst.get(), 0, 10, 10, 140, 140);
    const double m[6] = {0.9, 0.3, 2.5, -0.25, 1.05, 8.5};
    ImagePtr want = copyOf(dst.get());
    // The ROI covers 10 to 149 both ways, so the walk meets four blocks, split at 128: 118 pixels
    // before it and 22 after. With dstTiled false the model ignores the tile size given here; the
    // 8 x 8 tiles cut the source only.
    modelTiled(src.get(), want.get(), m, 1, 8, 8, false);
    EXPECT_EQ(warpTiled(src.get(), dst.get(), m, 1, {8, 8, true, false}), std::vector<Report>());
    EXPECT_EQ(pixelBytes(dst.get()), pixelBytes(want.get()));
}

TEST(WarpTiles, EachDestinationTileIsWrittenThenReleasedInRowMajorOrder)
{
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 20, 12));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 40, 40));
    fillRandom(src.get(), 42);
    // The source lands on tiles (0..2, 1..2) of 8 x 16; the others miss it.
    const double m[6] = {1, 0, 1, 0, 1, 17};
    std::vector<TileCall> calls;
    EXPECT_EQ(warpTiled(src.get(), dst.get(), m, 2, {8, 16, false, true}, &calls), std::vector<Report>());
    std::vector<TileCall> want;
    for (int row = 0; row <= 2; ++row)
        for (int col = 0; col <= 4; ++col) {
            // Box widened to rows 14..31 of the source's mapping: tile rows
            // 1 and 2 reach it; tile row 0 maps to source rows -17..-2.
            const double bx0 = col * 8 - 1, bx1 = col * 8 + 7 - 1;
            const double by0 = row * 16 - 17, by1 = row * 16 + 15 - 17;
            // Columns 0 to 2 are kept: tile 2 maps to source columns 15 to 22, while tile 3 begins
            // at 23, past the last column 19. A tile that gets no source pixel is not asked for at
            // all, so it leaves neither a WRITE nor a RELEASE in the list.
            if (bx0 > 19 || by0 > 11 || bx1 < 0 || by1 < 0)
                continue;
            want.push_back({col, row, ZOF_TILE_WRITE});
            want.push_back({col, row, ZOF_TILE_RELEASE});
        }
    EXPECT_EQ(calls, want);
}

TEST(WarpTiles, AnUndeliveredDestinationTileStopsTheWalk)
{
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 24, 8));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 24, 8));
    fillRandom(src.get(), 43);
    ImagePtr untiled = copyOf(dst.get());
    const double m[6] = {1, 0, 0, 0, 1, 0};
    zofWarpAffine(src.get(), untiled.get(), m, 0);
    ReportLog log;
    TiledImage td(dst.get(), 8, 8);
    // Requests are counted without the releases, so number 2 is the WRITE of the second tile. That
    // tile is not delivered and gets no RELEASE; the walk ends there, and the third tile is not
    // asked for.
    td.failOnRequest(2);
    zofShear(src.get(), td.image(), 0, 0, 0, 0, 0);
    const std::vector<TileCall> calls = {{0, 0, ZOF_TILE_WRITE}, {0, 0, ZOF_TILE_RELEASE}, {1, 0, ZOF_TILE_WRITE}};
    EXPECT_EQ(td.calls(), calls);
    EXPECT_EQ(log.reports(), (std::vector<Report>{warpReport(-2, "Error get tile to write", 738),
                                                  warpReport(-1, "", 1201, "zofShear")}));
    // Nothing is rolled back: the first tile keeps the eight columns written before the failure,
    // and the rest is still zero.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 24; ++x)
            ASSERT_EQ(getSample(dst.get(), x, y), x < 8 ? getSample(src.get(), x, y) : 0u);
}

TEST(WarpTiles, AnUndeliveredSourceTileEndsWithABacktraceOnly)
{
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 300, 20));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 300, 20));
    fillRandom(src.get(), 44);
    ReportLog log;
    TiledImage ts(src.get(), 16, 16);
    // The first block reads source tiles 0..8 of row 0 and row 1; fail later.
    ts.failOnRequest(25);
    // By the model's arithmetic the first block needs source columns 0 to 130, nine tiles in each
    // of two rows, or 18 requests. The second needs columns 125 to 258, ten tiles across, so
    // request 25 falls into it and the first 128 columns are complete.
    zofShear(ts.image(), dst.get(), 0, 0, 0, 0, 0);
    EXPECT_EQ(log.reports(), (std::vector<Report>{warpReport(-1, "", 729)}));
    EXPECT_EQ(ts.held(), 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 128; ++x)
            ASSERT_EQ(getSample(dst.get(), x, y), getSample(src.get(), x, y)) << x << "," << y;
}

// A source ROI that reaches 20 pixels past the image's right edge is the
// clipped rectangle for the walk too.
TEST(WarpTiles, ASourceRoiPastTheImageIsClippedForTheWalk)
{
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 30, 20));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 64, 40));
    fillRandom(src.get(), 45);
    setRoi(src.get(), 0, 10, 2, 40, 15);
    ImagePtr untiled = copyOf(dst.get());
    const double m[6] = {1, 0, 5, 0, 1, 3};
    zofWarpAffine(src.get(), untiled.get(), m, 1);
    EXPECT_EQ(warpTiled(src.get(), dst.get(), m, 1, {8, 8, true, true}), std::vector<Report>());
    EXPECT_EQ(pixelBytes(dst.get()), pixelBytes(untiled.get()));
}

TEST(WarpTiles, ANearSingularMatrixOnTiles)
{
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 200, 200));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 200, 200));
    fillRandom(src.get(), 46);
    // The determinant is about 2e-7, so the inverse has entries near 5 million: one pixel in the
    // destination moves millions of pixels in the source. The smallest difference in rounding then
    // shows, so the model has to keep the walk's order of operations.
    const double m[6] = {1, 1 - 2e-07, -100, 1, 1, -60};
    for (int interpolate : {0, 1, 2}) {
        ImagePtr want = copyOf(dst.get());
        modelTiled(src.get(), want.get(), m, interpolate, 16, 16, true);
        EXPECT_EQ(warpTiled(src.get(), dst.get(), m, interpolate, {16, 16, true, true}), std::vector<Report>());
        EXPECT_EQ(pixelBytes(dst.get()), pixelBytes(want.get())) << interpolate;
    }
}

// ---- smoothing -------------------------------------------------------------

TEST(WarpSmooth, AxisParallelEdgesAreNeverSmoothed)
{
    for (double angle : {0.0, 90.5 - 0.5})
        for (int tiled = 0; tiled < 2; ++tiled) {
            ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 3, 12, 10));
            ImagePtr plain = makeImage(makeShape(ZOF_DEPTH_8U, 3, 24, 24));
            fillRandom(src.get(), 51);
            fillRandom(plain.get(), 52);
            ImagePtr smoothed = copyOf(plain.get());
            // The entries are written as exact 0 and 1, since an edge derived from a cosine could
            // be very slightly slanted and would then be smoothed. The half shifts put the edges
            // between pixels, where a slanted edge would be blended. Code 0x11 is linear with the
            // smoothing bit.
            const double m0 = angle == 0 ? 1 : 0, m1 = angle == 0 ? 0 : 1;
            const double m[6] = {m0, m1, 3.5, -m1, m0, angle == 0 ? 2.5 : 14.5};
            ReportLog log;
            zofWarpAffine(src.get(), plain.get(), m, 1);
            TiledImage td(smoothed.get(), 8, 8);
            zofWarpAffine(src.get(), tiled ? td.image() : smoothed.get(), m, 0x11);
            EXPECT_TRUE(log.reports().empty());
            EXPECT_EQ(pixelBytes(plain.get()), pixelBytes(smoothed.get())) << angle << " tiled " << tiled;
        }
}

// The right edge runs from (10.25, 0) to (11.5, 20), walked along y: the
// crossing at row y is 10.25 + y / 16, and pixel (ceil e, y) takes a share
// of (floor e, y).  Row 12 crosses at a whole 11: left alone.
TEST(WarpSmooth, ACrossingBlendsTheOuterPixelByItsDistance)
{
    const double quad[8] = {0, 0, 10.25, 0, 11.5, 20, 0, 20};
    for (unsigned depth : {ZOF_DEPTH_8U, ZOF_DEPTH_16U, ZOF_DEPTH_32F}) {
        ImagePtr image = makeImage(makeShape(depth, 1, 30, 30));
        fillSamples(image.get(), 53);
        ImagePtr before = copyOf(image.get());
        ReportLog log;
        ownSmoothEdges(image.get(), quad, 0, 0, 29, 29, 1, "zofWarpAffine");
        EXPECT_TRUE(log.reports().empty());
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x) {
                uint32_t want = getSample(before.get(), x, y);
                const double e = 10.25 + y / 16.0;
                // Only the right edge of this quadrangle is slanted, so at most one pixel in a row
                // changes and both inputs of the blend can be read from the old image. In row 4
                // the crossing is 10.5, and pixel 11 becomes the mean of pixels 10 and 11.
                if (y <= 20 && e != floor(e) && x == static_cast<int>(ceil(e))) {
                    auto value = [&](int cx) {
                        const uint32_t bits = getSample(before.get(), cx, y);
                        float f;
                        memcpy(&f, &bits, 4);
                        return depth == ZOF_DEPTH_32F ? static_cast<double>(f) : static_cast<double>(bits);
                    };
                    // The nearer the crossing is to the outer pixel, the more of the inner one it
                    // takes. Row 1 crosses at 10.3125, so the inner pixel counts 0.3125 and the
                    // outer 0.6875. The weights add up to 1, so integer results stay in range, and
                    // adding 0.5 before the cut to int rounds them.
                    const double wOut = fabs(e - ceil(e)), wIn = fabs(e - floor(e));
                    const double t = wIn * value(x - 1) + wOut * value(x);
                    if (depth == ZOF_DEPTH_32F) {
                        const float f = static_cast<float>(t);
                        memcpy(&want, &f, 4);
                    } else {
                        want = static_cast<uint32_t>(static_cast<int>(t + 0.5));
                    }
                }
                ASSERT_EQ(getSample(image.get(), x, y), want) << depth << " at " << x << "," << y;
            }
    }
}

TEST(WarpSmooth, TheChannelRangeFollowsTheCoiAndTheAlphaChannel)
{
    const double quad[8] = {0, 0, 10.25, 0, 11.5, 20, 0, 20};
    struct Case {
        int channels, alpha, coi;
        std::vector<bool> changed;
    };
    const Case cases[] = {{3, 0, 2, {false, true, false}}, {3, 3, 0, {true, true, false}}};
    for (const Case &k : cases) {
        ImagePtr image = makeImage(makeShape(ZOF_DEPTH_8U, k.channels, 30, 30, 0, k.alpha));
        // Columns left of 11 hold 200 and the others 0, so a processed channel shows at (11, 1):
        // 0.3125 * 200 = 62.5 becomes 63, while a channel left out stays 0. Coi 2 selects index 1
        // alone; alpha 3 leaves out index 2.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x)
                for (int c = 0; c < k.channels; ++c)
                    setSample(image.get(), x, y, c, x < 11 ? 200u : 0u);
        if (k.coi)
            setRoi(image.get(), k.coi, 0, 0, 30, 30);
        ImagePtr before = copyOf(image.get());
        ownSmoothEdges(image.get(), quad, 0, 0, 29, 29, 1, "zofWarpAffine");
        for (int c = 0; c < k.channels; ++c)
            EXPECT_EQ(getSample(image.get(), 11, 1, c) != getSample(before.get(), 11, 1, c), k.changed[c]) << c;
    }
    // A 1-bit sample has no value between 0 and 1 to hold a blend, so the pass must leave such an
    // image as it is, with the same quadrangle that changes the 8-bit ones.
    ImagePtr bits = makeBitImage(30, 30, [](int x, int) { return x < 11; });
    ImagePtr bitsBefore = makeBitImage(30, 30, [](int x, int) { return x < 11; });
    ownSmoothEdges(bits.get(), quad, 0, 0, 29, 29, 1, "zofWarpAffine");
    EXPECT_EQ(pixelBytes(bits.get()), pixelBytes(bitsBefore.get()));
}

// The pass as its description fixes it, for a quadrangle inside the
// rectangle (the clip leaves it alone): each slanted edge walked along x
// when |dx| >= |dy|, else along y, the outer pixel of each crossing's pair
// from the table of walk, orientation and direction, blended in place.
// rows[k] counts the uses of row k of that table.
void modelSmooth(ZofImage *image, const double q[8], int orientation, int rows[8])
{
    int first, count;
    processedChannels(image, &first, &count);
    auto value = [&](int x, int y, int c) {
        const uint32_t bits = getSample(image, x, y, c);
        float f;
        memcpy(&f, &bits, 4);
        return image->depth == ZOF_DEPTH_32F ? static_cast<double>(f) : static_cast<double>(bits);
    };
    for (int i = 0; i < 4; ++i) {
        const double ax = q[2 * i], ay = q[2 * i + 1], bx = q[(2 * i + 2) % 8], by = q[(2 * i + 3) % 8];
        const double dx = bx - ax, dy = by - ay;
        if (dx == 0 || dy == 0)
            continue;
        const bool alongX = fabs(dx) >= fabs(dy);
        const double lo = alongX ? std::min(ax, bx) : std::min(ay, by), hi = alongX ? std::max(ax, bx) : std::max(ay, by);
        // Only whole positions between the two ends of the edge are visited, the ends included. An
        // edge from 10.25 to 13.5 is crossed at 11, 12 and 13.
        for (double v = ceil(lo); v <= floor(hi); ++v) {
            const double e = alongX ? (v - ax) * (dy / dx) + ay : (v - ay) * (dx / dy) + ax;
            if (e == floor(e))
                continue;
            // Walk along x: rows 0-3 (o 1, dx > 0 | o 1, dx < 0 | o 0, dx > 0 |
            // o 0, dx < 0); along y: rows 4-7 likewise with dy.
            const bool rising = (alongX ? dx : dy) > 0;
            // The row is 0 for a walk along x or 4 along y, plus 2 for orientation 0 and 1 for a
            // falling edge. The edge from (10.25, 0) to (11.5, 20) with orientation 1 is walked
            // along y and rises, so row 4 applies and the outer pixel is the ceiling.
            const int row = (alongX ? 0 : 4) + (orientation == 1 ? 0 : 2) + (rising ? 0 : 1);
            static const bool outerIsFloor[8] = {true, false, false, true, false, true, true, false};
            ++rows[row];
            const double outer = outerIsFloor[row] ? floor(e) : ceil(e), inner = outerIsFloor[row] ? ceil(e) : floor(e);
            const int ox = alongX ? static_cast<int>(v) : static_cast<int>(outer);
            const int oy = alongX ? static_cast<int>(outer) : static_cast<int>(v);
            const int ix = alongX ? ox : static_cast<int>(inner), iy = alongX ? static_cast<int>(inner) : oy;
            const double wOut = fabs(e - outer), wIn = fabs(e - inner);
            for (int c = first; c < first + count; ++c) {
                // The blend reads the image that is being changed, not a copy. Near a corner an
                // edge can meet a pixel that an earlier edge has already blended, so the edges and
                // positions have to be visited in this order.
                const double t = wIn * value(ix, iy, c) + wOut * value(ox, oy, c);
                uint32_t bits;
                if (image->depth == ZOF_DEPTH_32F) {
                    const float f = static_cast<float>(t);
                    memcpy(&bits, &f, 4);
                } else {
                    bits = static_cast<uint32_t>(static_cast<int>(t + 0.5));
                }
                setSample(image, ox, oy, c, bits);
            }
        }
    }
}

// Random convex quadrangles of either turning sense, every depth, with a
// channel of interest and an alpha channel: the pass against the model, and
// every row of the outer-pixel table met.
TEST(WarpSmooth, EveryRowOfTheOuterPixelTableMatchesTheModel)
{
    struct Layout {
        int channels, alpha, coi;
    };
    const Layout layouts[] = {{1, 0, 0}, {3, 3, 0}, {3, 0, 2}};
    std::mt19937 rng(104);
    std::uniform_real_distribution<double> corner(-9, 9), angle(0, 6.283185307179586);
    int rows[8] = {};
    for (int trial = 0; trial < 60; ++trial)
        for (unsigned depth : {ZOF_DEPTH_8U, ZOF_DEPTH_16U, ZOF_DEPTH_32F}) {
            // The layout goes by trial % 3 and the corner order by trial % 2, so six successive
            // trials pair each layout with both orders.
            const Layout &l = layouts[trial % 3];
            // A square turned by a random angle, its corners jittered (still
            // convex), listed in either order.
            const double t = angle(rng);
            double q[8];
            for (int k = 0; k < 4; ++k) {
                // The corners stay between 9.4 and 50.6, that is 17 + 3.6 around 30, and so inside
                // 0..59. modelSmooth does no clipping, so a quadrangle reaching over the border
                // could not be compared with it.
                q[2 * k] = 30 + 17 * cos(t + k * 1.5707963267948966) + corner(rng) * 0.4;
                q[2 * k + 1] = 30 + 17 * sin(t + k * 1.5707963267948966) + corner(rng) * 0.4;
            }
            if (trial % 2) {
                std::swap(q[2], q[6]);
                std::swap(q[3], q[7]);
            }
            // This is the cross product of the first two edges. Swapping the second and fourth
            // corners in odd trials reverses its sign, and the orientation with it.
            const double turn = (q[2] - q[0]) * (q[5] - q[3]) - (q[3] - q[1]) * (q[4] - q[2]);
            const int orientation = turn > 0 ? 1 : 0;
            ImagePtr image = makeImage(makeShape(depth, l.channels, 60, 60, 0, l.alpha));
            fillSamples(image.get(), rng());
            if (l.coi)
                setRoi(image.get(), l.coi, 0, 0, 60, 60);
            ImagePtr want = copyOf(image.get());
            modelSmooth(want.get(), q, orientation, rows);
            ReportLog log;
            ownSmoothEdges(image.get(), q, 0, 0, 59, 59, orientation, "zofWarpAffine");
            EXPECT_TRUE(log.reports().empty());
            ASSERT_EQ(pixelBytes(image.get()), pixelBytes(want.get()))
                << "trial " << trial << " depth " << depth << " orientation " << orientation;
        }
    // The counts add up over all trials. A zero would mean that one row of the table was never
    // used, even though the pixels agreed.
    for (int k = 0; k < 8; ++k)
        EXPECT_GT(rows[k], 0) << "row " << k;
}

// Through the warp, the pass runs once after the kernel, over the mapped
// quadrangle with the mapping's turning sense, a mirroring matrix included.
TEST(WarpSmooth, TheWarpSmoothsItsQuadrangleOnce)
{
    const double matrices[][6] = {{0.83, 0.41, 9.3, -0.37, 0.95, 14.6}, {-0.9, 0.35, 36.2, 0.3, 0.8, 7.7}};
    for (const auto &m : matrices)
        for (int code : {0, 1, 2}) {
            ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 3, 20, 18));
            ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 3, 48, 44));
            fillRandom(src.get(), 61);
            fillRandom(dst.get(), 62);
            ImagePtr want = copyOf(dst.get());
            ReportLog log;
            zofWarpAffine(src.get(), want.get(), m, code);
            int s[4];
            double q[8], c[6];
            ASSERT_TRUE(warpModelBounds(src.get(), s));
            warpModelQuad(m, s, q);
            int rows[8] = {};
            // The expected image is the plain warp with the model's pass laid over it.
            // warpModelInverse is called here for its return value, the orientation. The
            // determinants are about 0.94 and -0.83, so the two matrices turn the corners in
            // opposite senses.
            modelSmooth(want.get(), q, warpModelInverse(s, q, c), rows);
            zofWarpAffine(src.get(), dst.get(), m, code | ZOF_EDGE_SMOOTHING);
            EXPECT_TRUE(log.reports().empty());
            EXPECT_EQ(pixelBytes(dst.get()), pixelBytes(want.get())) << m[0] << " code " << code;
        }
}

// A shear by 0.5 changes only pixels beside its two slanted edges.
TEST(WarpSmooth, AShearChangesOnlyPixelsBesideItsSlantedEdges)
{
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 10, 10));
    ImagePtr plain = makeImage(makeShape(ZOF_DEPTH_8U, 1, 30, 20));
    fillRandom(src.get(), 54);
    fillRandom(plain.get(), 55);
    ImagePtr smoothed = copyOf(plain.get());
    zofShear(src.get(), plain.get(), 0.5, 0, 3.2, 2.6, 1);
    zofShear(src.get(), smoothed.get(), 0.5, 0, 3.2, 2.6, 0x11);
    int changed = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            if (getSample(plain.get(), x, y) == getSample(smoothed.get(), x, y))
                continue;
            ++changed;
            // Left edge x = 3.2 + 0.5 (y - 2.6), right edge 9 further on.
            const double left = 3.2 + 0.5 * (y - 2.6), right = left + 9;
            // The mapped source rows run from 2.6 to 11.6, so only rows 3 to 11 can change. In row
            // 3 the edges lie at 3.4 and 12.4, and a changed pixel must be less than one column
            // from either.
            EXPECT_TRUE(y >= 3 && y <= 11 && (fabs(x - left) < 1 || fabs(x - right) < 1)) << x << "," << y;
        }
    // Without this check the loop would also pass if the smoothing did nothing.
    EXPECT_GT(changed, 0);
}

// Over tiles every sample access has its own request: per pair and channel
// READ / RELEASE inner, READ / RELEASE outer, WRITE / RELEASE outer, with
// the values of single-precision blending.
TEST(WarpSmooth, TiledDestinationsAskForEachSample)
{
    const double quad[8] = {0, 0, 10.25, 0, 11.5, 20, 0, 20};
    ImagePtr image = makeImage(makeShape(ZOF_DEPTH_8U, 1, 30, 30));
    fillRandom(image.get(), 56);
    ImagePtr before = copyOf(image.get());
    TiledImage td(image.get(), 8, 8);
    ReportLog log;
    ownSmoothEdges(td.image(), quad, 0, 0, 29, 29, 1, "zofWarpAffine");
    EXPECT_TRUE(log.reports().empty());
    EXPECT_TRUE(td.faults().empty());
    std::vector<TileCall> want;
    for (int y = 0; y <= 20; ++y) {
        const double e = 10.25 + y / 16.0;
        // Row 12 crosses at a whole 11 and makes no requests. The other 20 rows make six calls
        // each, even where inner and outer lie in the same tile, as pixels 10 and 11 do in tile
        // column 1.
        if (e == floor(e))
            continue;
        const int outer = static_cast<int>(ceil(e)), inner = outer - 1;
        for (auto [x, mode] : {std::make_pair(inner, ZOF_TILE_READ), std::make_pair(outer, ZOF_TILE_READ),
                               std::make_pair(outer, ZOF_TILE_WRITE)}) {
            want.push_back({x / 8, y / 8, mode});
            want.push_back({x / 8, y / 8, ZOF_TILE_RELEASE});
        }
        const double wOut = fabs(e - outer), wIn = fabs(e - inner);
        const float v = static_cast<float>(wOut * getSample(before.get(), outer, y) + wIn * getSample(before.get(), inner, y));
        EXPECT_EQ(getSample(image.get(), outer, y), static_cast<uint32_t>(static_cast<int>(v + 0.5))) << y;
    }
    EXPECT_EQ(td.calls(), want);
}

TEST(WarpSmooth, AWithheldTileEndsThePassWithAReport)
{
    const double quad[8] = {0, 0, 10.25, 0, 11.5, 20, 0, 20};
    struct Case {
        int failAt;
        Report report;
        size_t calls;
    };
    // Request 1 is the first inner READ; request 3 the first outer WRITE.
    const Case cases[] = {{1, warpReport(-2, "Error get tile to read", 545), 1},
                          {3, warpReport(-2, "Error get tile to write", 546), 5}};
    for (const Case &k : cases) {
        ImagePtr image = makeImage(makeShape(ZOF_DEPTH_8U, 1, 30, 30));
        fillRandom(image.get(), 57);
        ImagePtr before = copyOf(image.get());
        TiledImage td(image.get(), 8, 8);
        td.failOnRequest(k.failAt);
        ReportLog log;
        ownSmoothEdges(td.image(), quad, 0, 0, 29, 29, 1, "zofWarpAffine");
        EXPECT_EQ(log.reports(), std::vector<Report>{k.report});
        // Failing request 3 leaves five calls: two pairs of READ and RELEASE, and the WRITE that
        // was refused. In both cases the first crossing does not get to store its result, so the
        // image is unchanged.
        EXPECT_EQ(td.calls().size(), k.calls);
        EXPECT_EQ(td.held(), 0);
        EXPECT_EQ(pixelBytes(image.get()), pixelBytes(before.get()));
    }
    // Through the export, the failure is followed by the shear's backtrace.
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 10, 10));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 24, 24));
    TiledImage td(dst.get(), 8, 8);
    ReportLog log;
    zofShear(src.get(), td.image(), 0.5, 0, 2.3, 1.6, 0x10);
    td.clearCalls();
    td.failOnRequest(1);
    zofShear(src.get(), td.image(), 0.5, 0, 2.3, 1.6, 0x10);
    EXPECT_EQ(log.reports().back(), warpReport(-1, "", 1201, "zofShear"));
}

// Integer corners on the image's last column and row: the pairs beside the
// edges stay inside the pixels, which end at a guard page.
TEST(WarpSmooth, CornersOnTheImageEdgeReadNothingOutside)
{
    const int w = 64, h = 64;
    // The pixels fill the buffer exactly, with no padding after the last row, so a read just past
    // (63, 63) meets the guard page. The header only borrows this memory, which is why its pointer
    // is cleared before the image is released.
    GuardedBuffer pixels(static_cast<size_t>(w) * h);
    ImagePtr image = makeHeader(makeShape(ZOF_DEPTH_8U, 1, w, h));
    image->imageData = reinterpret_cast<char *>(pixels.data());
    image->widthStep = w;
    const double quads[][8] = {{0, 32, 63, 0, 63, 63, 0, 63}, {20, 63, 63, 10, 63, 63, 40, 63}, {63, 0, 63, 63, 0, 63, 30, 20}};
    // Both orientations are run on each quadrangle, including the one that does not match its
    // turning sense, because the orientation decides on which side of an edge the outer pixel
    // lies. There is no expectation to check: a stray access would stop the test with a memory
    // fault.
    for (const auto &q : quads)
        for (int orientation : {0, 1})
            ownSmoothEdges(image.get(), q, 0, 0, w - 1, h - 1, orientation, "zofWarpAffine");
    image->imageData = nullptr;
}

} // namespace
