// zofDecimate's nearest-neighbour, linear and cubic modes against models
// written from their arithmetic: sampling positions summed from the
// single-precision scales, truncated to indices (nearest from 0.5 on an axis
// whose ratio is not whole), the two- and four-point interpolations with the
// first row and column taken from the source's own edges, the cubic window
// moved back at the source's far edge (the image's, not the ROI's), and the
// stores of each depth.  The same models hold over tiled sources and
// destinations where the scales are exact in single precision.
#include <gtest/gtest.h>

#include <float.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "decim_model.h"
#include "geometry/zofdecim.h"
#include "support/common/images.h"
#include "support/common/pixels.h"
#include "support/common/report_log.h"
#include "support/common/tiles.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Reports = std::vector<Report>;

struct Ratio {
    int xDst, xSrc, yDst, ySrc;
};

// Random samples; 32F ones are floats in [-1000, 1000].
ImagePtr randomSamples(const ImageShape &shape, unsigned seed)
{
    ImagePtr image = randomImage(shape, seed);
    if (!image || shape.depth != ZOF_DEPTH_32F)
        return image;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
    const int planes = shape.dataOrder == ZOF_ORDER_PLANAR ? shape.nChannels : 1;
    const int perPixel = shape.dataOrder == ZOF_ORDER_PLANAR ? 1 : shape.nChannels;
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < shape.height; ++y)
            for (int x = 0; x < shape.width; ++x)
                for (int c = 0; c < perPixel; ++c) {
                    const float f = value(rng);
                    uint32_t bits;
                    memcpy(&bits, &f, 4);
                    setSample(image.get(), x, y, p + c, bits);
                }
    return image;
}

// What a call writes and where it reads.
struct Geometry {
    int sx, sy, dx, dy;
    int availX, availY; // source columns and rows from the ROI origin to the image's edges
    int outW, outH, nCh, sFirst, dFirst;
    float xs, ys;
    bool xExact, yExact;
};

Geometry geometry(const ZofImage *src, const ZofImage *dst, const Ratio &r)
{
    using decim_model::roiCut;
    const ZofROI *sr = src->roi, *dr = dst->roi;
    Geometry g{};
    g.sx = sr ? sr->offsetX : 0;
    g.sy = sr ? sr->offsetY : 0;
    g.dx = dr ? dr->offsetX : 0;
    g.dy = dr ? dr->offsetY : 0;
    g.availX = src->width - g.sx;
    g.availY = src->height - g.sy;
    const int srcW = roiCut(g.sx, sr ? sr->width : 0, src->width, sr != nullptr);
    const int srcH = roiCut(g.sy, sr ? sr->height : 0, src->height, sr != nullptr);
    const int dstW = roiCut(g.dx, dr ? dr->width : 0, dst->width, dr != nullptr);
    const int dstH = roiCut(g.dy, dr ? dr->height : 0, dst->height, dr != nullptr);
    g.outW = std::min(dstW, srcW * r.xDst / r.xSrc);
    g.outH = std::min(dstH, srcH * r.yDst / r.ySrc);
    const int sCoi = sr ? sr->coi : 0, dCoi = dr ? dr->coi : 0;
    g.nCh = std::min(sCoi ? 1 : src->nChannels, dCoi ? 1 : dst->nChannels);
    g.sFirst = sCoi ? sCoi - 1 : 0;
    g.dFirst = dCoi ? dCoi - 1 : 0;
    g.xs = static_cast<float>(static_cast<double>(r.xSrc) / r.xDst);
    g.ys = static_cast<float>(static_cast<double>(r.ySrc) / r.yDst);
    g.xExact = r.xSrc % r.xDst == 0;
    g.yExact = r.ySrc % r.yDst == 0;
    return g;
}

int indexIn(double pos, int n) { return std::min(static_cast<int>(pos), n - 1); }

// ---- nearest neighbour --------------------------------------------------------

// Destination column j takes source column trunc(x0 + xScale + ... + xScale)
// (j additions in double precision), x0 0.5 on an axis whose ratio is not
// whole; positions past the image take its last pixel.
void modelNearest(const ZofImage *src, ZofImage *expected, const Ratio &r)
{
    const Geometry g = geometry(src, expected, r);
    const double x0 = g.xExact ? 0.0 : 0.5, y0 = g.yExact ? 0.0 : 0.5;
    for (int c = 0; c < g.nCh; ++c) {
        double y = y0;
        for (int i = 0; i < g.outH; ++i, y += g.ys) {
            double x = x0;
            for (int j = 0; j < g.outW; ++j, x += g.xs)
                setSample(expected, g.dx + j, g.dy + i, g.dFirst + c,
                          getSample(src, g.sx + indexIn(x, g.availX), g.sy + indexIn(y, g.availY), g.sFirst + c));
        }
    }
}

// 1U: bit positions counted from the byte that holds the ROI's first pixel,
// x in single precision from 0.5 (or 0) plus the ROI's bit offset.
void modelNearest1u(const ZofImage *src, ZofImage *expected, const Ratio &r)
{
    const Geometry g = geometry(src, expected, r);
    const int s = g.sx & 7;
    double y = g.yExact ? 0.0 : 0.5;
    for (int i = 0; i < g.outH; ++i, y += g.ys) {
        float x = (g.xExact ? 0.0f : 0.5f) + static_cast<float>(s);
        for (int j = 0; j < g.outW; ++j) {
            const int bit = std::min(static_cast<int>(x), s + g.availX - 1);
            setSample(expected, g.dx + j, g.dy + i, 0, getSample(src, g.sx - s + bit, g.sy + indexIn(y, g.availY)));
            x = x + g.xs;
        }
    }
}

struct Layout {
    unsigned depth;
    int nChannels, order, alpha;
};

std::string describe(const Layout &l, const Ratio &r, const char *rois)
{
    return "depth " + std::to_string(l.depth) + ", channels " + std::to_string(l.nChannels) +
           (l.alpha ? "+alpha" : "") + (l.order ? " planar" : "") + ", " + std::to_string(r.xSrc) + "/" +
           std::to_string(r.xDst) + " x " + std::to_string(r.ySrc) + "/" + std::to_string(r.yDst) + ", " + rois;
}

// The ROIs of the model tables: none; reaching the images' right and bottom
// edges (the source ROI stored wider than its image); inside the images.
enum RoiKind { kNoRoi, kToTheEdges, kInside, kCoi };
const char *const kRoiNames[] = {"no ROI", "ROIs to the edges", "ROIs inside", "channels of interest"};

void setRois(ZofImage *src, ZofImage *dst, RoiKind kind)
{
    if (kind == kToTheEdges) {
        setRoi(src, 0, 5, 3, 100, 100);
        setRoi(dst, 0, 1, 2, 30, 30);
    } else if (kind == kInside) {
        setRoi(src, 0, 3, 2, 25, 20);
        setRoi(dst, 0, 2, 1, 18, 16);
    } else if (kind == kCoi) {
        setRoi(src, 3, 5, 3, 100, 100);
        setRoi(dst, 2, 1, 2, 30, 30);
    }
}

// The call on the images (or on tiled views of them) against the model.
template <class Model>
void expectModel(ZofImage *src, ZofImage *dst, const Ratio &r, int mode, Model model, int srcTile, int dstTile)
{
    ImagePtr expected(zofCloneImage(dst));
    ASSERT_TRUE(expected);
    model(src, expected.get(), r);
    TiledImage ts(src, srcTile ? srcTile : 8, 8), td(dst, dstTile ? dstTile : 8, 8);
    ReportLog log;
    zofDecimate(srcTile ? ts.image() : src, dstTile ? td.image() : dst, r.xDst, r.xSrc, r.yDst, r.ySrc, mode);
    EXPECT_EQ(log.reports(), Reports{});
    ASSERT_EQ(pixelBytes(dst), pixelBytes(expected.get()));
    EXPECT_EQ(ts.held(), 0);
    EXPECT_EQ(td.held(), 0);
    EXPECT_EQ(ts.faults(), std::vector<std::string>{});
    EXPECT_EQ(td.faults(), std::vector<std::string>{});
}

// Scales whose float sums stay exact: positions carried from piece to piece
// as floats land where the accumulated ones do.
bool binaryScales(const Ratio &r)
{
    auto exact = [](int num, int den) {
        const float f = static_cast<float>(static_cast<double>(num) / den);
        return static_cast<double>(f) * den == num && static_cast<double>(f) * 16 == static_cast<int>(f * 16);
    };
    return exact(r.xSrc, r.xDst) && exact(r.ySrc, r.yDst);
}

TEST(DecimateModels, NearestSamplesLikeTheModel)
{
    const Layout layouts[] = {{ZOF_DEPTH_8U, 1, 0, 0},  {ZOF_DEPTH_8U, 3, 0, 0},  {ZOF_DEPTH_16U, 3, 1, 0},
                              {ZOF_DEPTH_16U, 4, 0, 4}, {ZOF_DEPTH_32F, 3, 1, 0}, {ZOF_DEPTH_32F, 4, 1, 4}};
    const Ratio ratios[] = {{2, 5, 2, 5}, {1, 4, 1, 2}, {3, 10, 2, 5}, {1, 2, 3, 7}, {4, 5, 1, 3}, {10, 23, 4, 9}};
    unsigned seed = 500;
    for (const Layout &l : layouts)
        for (const Ratio &r : ratios)
            for (RoiKind rois : {kNoRoi, kToTheEdges, kInside, kCoi})
                for (int tiles : {0, 1, 2, 3}) {
                    if ((rois == kCoi && l.nChannels == 1) || (tiles && !binaryScales(r)))
                        continue;
                    SCOPED_TRACE(describe(l, r, kRoiNames[rois]) + ", tiles " + std::to_string(tiles));
                    ImagePtr src = randomSamples(makeShape(l.depth, l.nChannels, 37, 31, l.order, l.alpha), seed++);
                    ImagePtr dst = randomSamples(makeShape(l.depth, l.nChannels, 24, 22, l.order, l.alpha), seed++);
                    ASSERT_TRUE(src && dst);
                    setRois(src.get(), dst.get(), rois);
                    expectModel(src.get(), dst.get(), r, ZOF_INTER_NN, modelNearest, tiles & 1 ? 16 : 0,
                                tiles & 2 ? 8 : 0);
                }
}

TEST(DecimateModels, NearestBitsLikeTheModel)
{
    // Source ROIs at bit offsets 0, 3 and 6 of their byte, destination ROIs
    // at 0, 5 and 7; a long row whose single-precision positions drift from
    // the double-precision ones; tiled destinations carry x from tile to
    // tile.
    const Ratio ratios[] = {{2, 5, 2, 5}, {1, 3, 1, 2}, {10, 23, 1, 1}, {4, 5, 4, 9}};
    const int offsets[][2] = {{0, 0}, {3, 5}, {6, 7}, {11, 2}};
    unsigned seed = 600;
    for (const Ratio &r : ratios)
        for (const auto &o : offsets)
            for (int tiles : {0, 1, 2, 3}) {
                if (tiles && !binaryScales(r))
                    continue;
                SCOPED_TRACE(std::to_string(r.xSrc) + "/" + std::to_string(r.xDst) + " x " + std::to_string(r.ySrc) +
                             "/" + std::to_string(r.yDst) + ", offsets " + std::to_string(o[0]) + ", " +
                             std::to_string(o[1]) + ", tiles " + std::to_string(tiles));
                ImagePtr src = randomImage(makeShape(ZOF_DEPTH_1U, 1, 1500, 13), seed++);
                ImagePtr dst = randomImage(makeShape(ZOF_DEPTH_1U, 1, 700, 12), seed++);
                ASSERT_TRUE(src && dst);
                setRoi(src.get(), 0, o[0], 1, 1500, 12);
                setRoi(dst.get(), 0, o[1], 2, 700, 12);
                expectModel(src.get(), dst.get(), r, ZOF_INTER_NN, modelNearest1u, tiles & 1 ? 16 : 0,
                            tiles & 2 ? 64 : 0);
            }
}

// ---- linear and cubic ------------------------------------------------------------

struct Tap {
    int i;
    double t;
};

// Index and fraction; the cubic window moves back by one at the far edge.
Tap tapAt(double pos, int n, bool cubic)
{
    Tap tp{static_cast<int>(pos), 0.0};
    tp.t = pos - tp.i;
    if (cubic && tp.i >= n - 2) {
        tp.i -= 1;
        tp.t += 1.0;
    }
    return tp;
}

double linearOf(double a, double b, double f) { return (1 - f) * a + f * b; }

double cubicOf(double qm, double q0, double q1, double q2, double t)
{
    const double t2 = t * t, t3 = t2 * t;
    return (6 * q0 + t * (-2 * qm - 3 * q0 + 6 * q1 - q2) + t2 * (3 * qm - 6 * q0 + 3 * q1) +
            t3 * (-qm + 3 * q0 - 3 * q1 + q2)) *
           static_cast<double>(0.16666667f);
}

uint32_t storedInterp(unsigned depth, double v, bool cubic)
{
    if (depth == ZOF_DEPTH_32F) {
        const float f = static_cast<float>(v);
        uint32_t bits;
        memcpy(&bits, &f, 4);
        return bits;
    }
    int i = static_cast<int>(v);
    if (cubic) {
        const int max = depth == ZOF_DEPTH_8U ? 255 : 65535;
        i = i < 0 ? 0 : i > max ? max : i;
    }
    return static_cast<uint32_t>(i);
}

// Linear and cubic decimation: an exact y ratio interpolates along x only
// (rows trunc(y)), else an exact x ratio along y only, else both axes; a
// position of 0 takes the source's first row or column as it is.
void modelInterp(const ZofImage *src, ZofImage *expected, const Ratio &r, bool cubic)
{
    const Geometry g = geometry(src, expected, r);
    auto S = [&](int row, int col, int c) {
        row = std::max(0, std::min(row, g.availY - 1));
        col = std::max(0, std::min(col, g.availX - 1));
        return decim_model::sampleValue(src, g.sx + col, g.sy + row, g.sFirst + c);
    };
    // The interpolation along x in source row `row` and along y in column `col`.
    auto alongX = [&](int row, double x, int c) {
        const Tap t = tapAt(x, g.availX, cubic);
        return cubic ? cubicOf(S(row, t.i - 1, c), S(row, t.i, c), S(row, t.i + 1, c), S(row, t.i + 2, c), t.t)
                     : linearOf(S(row, t.i, c), S(row, t.i + 1, c), t.t);
    };
    auto alongY = [&](int col, double y, int c) {
        const Tap t = tapAt(y, g.availY, cubic);
        return cubic ? cubicOf(S(t.i - 1, col, c), S(t.i, col, c), S(t.i + 1, col, c), S(t.i + 2, col, c), t.t)
                     : linearOf(S(t.i, col, c), S(t.i + 1, col, c), t.t);
    };
    auto both = [&](double x, double y, int c) {
        const Tap ty = tapAt(y, g.availY, cubic), tx = tapAt(x, g.availX, cubic);
        if (!cubic) {
            const double fx = tx.t, fy = ty.t;
            return (1 - fy) * (S(ty.i, tx.i, c) * (1 - fx) + S(ty.i, tx.i + 1, c) * fx) +
                   fy * (S(ty.i + 1, tx.i, c) * (1 - fx) + S(ty.i + 1, tx.i + 1, c) * fx);
        }
        double q[4];
        for (int k = 0; k < 4; ++k) {
            const int row = ty.i - 1 + k;
            q[k] = cubicOf(S(row, tx.i - 1, c), S(row, tx.i, c), S(row, tx.i + 1, c), S(row, tx.i + 2, c), tx.t);
        }
        return cubicOf(q[0], q[1], q[2], q[3], ty.t);
    };
    auto put = [&](int j, int i, int c, double v) {
        setSample(expected, g.dx + j, g.dy + i, g.dFirst + c, storedInterp(src->depth, v, cubic));
    };
    for (int c = 0; c < g.nCh; ++c) {
        if (g.yExact) {
            double y = 0.0;
            for (int i = 0; i < g.outH; ++i, y += g.ys) {
                const int row = indexIn(y, g.availY);
                setSample(expected, g.dx, g.dy + i, g.dFirst + c, getSample(src, g.sx, g.sy + row, g.sFirst + c));
                double x = g.xs;
                for (int j = 1; j < g.outW; ++j, x += g.xs)
                    put(j, i, c, alongX(row, x, c));
            }
        } else if (g.xExact) {
            double x = 0.0;
            for (int j = 0; j < g.outW; ++j, x += g.xs) {
                const int col = indexIn(x, g.availX);
                setSample(expected, g.dx + j, g.dy, g.dFirst + c, getSample(src, g.sx + col, g.sy, g.sFirst + c));
                double y = g.ys;
                for (int i = 1; i < g.outH; ++i, y += g.ys)
                    put(j, i, c, alongY(col, y, c));
            }
        } else {
            // Row 0 along the source's row 0, its first pixel the corner;
            // then column 0 along the source's column 0; then both axes.
            setSample(expected, g.dx, g.dy, g.dFirst + c, getSample(src, g.sx, g.sy, g.sFirst + c));
            double x = g.xs;
            for (int j = 1; j < g.outW; ++j, x += g.xs)
                put(j, 0, c, alongX(0, x, c));
            double y = g.ys;
            for (int i = 1; i < g.outH; ++i, y += g.ys)
                put(0, i, c, alongY(0, y, c));
            y = g.ys;
            for (int i = 1; i < g.outH; ++i, y += g.ys) {
                x = g.xs;
                for (int j = 1; j < g.outW; ++j, x += g.xs)
                    put(j, i, c, both(x, y, c));
            }
        }
    }
}

TEST(DecimateModels, LinearAndCubicLikeTheModel)
{
    const Layout layouts[] = {{ZOF_DEPTH_8U, 1, 0, 0},  {ZOF_DEPTH_8U, 3, 0, 0},  {ZOF_DEPTH_16U, 3, 1, 0},
                              {ZOF_DEPTH_16U, 4, 0, 4}, {ZOF_DEPTH_32F, 1, 0, 0}, {ZOF_DEPTH_32F, 3, 1, 0}};
    // x only (y exact), y only (x exact), both; scales 1.25 and 1.5 bring
    // the cubic window to the far edge.
    const Ratio ratios[] = {{4, 5, 1, 2}, {2, 5, 1, 3}, {1, 3, 3, 4}, {1, 2, 2, 5},
                            {2, 5, 2, 5}, {4, 5, 2, 3}, {3, 10, 3, 4}, {4, 9, 4, 5}};
    unsigned seed = 700;
    for (int mode : {ZOF_INTER_LINEAR, ZOF_INTER_CUBIC})
        for (const Layout &l : layouts)
            for (const Ratio &r : ratios)
                for (RoiKind rois : {kNoRoi, kToTheEdges, kInside, kCoi})
                    for (int tiles : {0, 1, 2}) {
                        // A piece that starts on a source tile's first row or
                        // column takes it by the start rule: the cubic value of
                        // both axes there is the row's value times 6 x f32(1/6),
                        // 1 + 2^-25, which can move a float's last bit.
                        const bool lastBit = tiles == 1 && mode == ZOF_INTER_CUBIC && l.depth == ZOF_DEPTH_32F;
                        if ((rois == kCoi && l.nChannels == 1) || (tiles && !binaryScales(r)) || lastBit)
                            continue;
                        SCOPED_TRACE(std::string(mode == ZOF_INTER_CUBIC ? "cubic, " : "linear, ") +
                                     describe(l, r, kRoiNames[rois]) + ", tiles " + std::to_string(tiles));
                        ImagePtr src =
                            randomSamples(makeShape(l.depth, l.nChannels, 37, 31, l.order, l.alpha), seed++);
                        ImagePtr dst =
                            randomSamples(makeShape(l.depth, l.nChannels, 24, 22, l.order, l.alpha), seed++);
                        ASSERT_TRUE(src && dst);
                        setRois(src.get(), dst.get(), rois);
                        const bool cubic = mode == ZOF_INTER_CUBIC;
                        expectModel(src.get(), dst.get(), r, mode,
                                    [cubic](const ZofImage *s, ZofImage *e, const Ratio &q) { modelInterp(s, e, q, cubic); },
                                    tiles == 1 ? 16 : 0, tiles == 2 ? 8 : 0);
                    }
}

} // namespace
