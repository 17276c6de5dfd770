// The bilinear and perspective kinds of the warp driver, which no export
// selects: their setups, corner mappings and generators against the worked
// cases and models of their arithmetic, their kernels, and the driver's
// refusals and walks with them (white-box, through the static library).
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <limits>
#include <random>
#include <vector>

#include "TovakZofHU.h"
#include "core/ownseam.h"
#include "geometry/zofwarp.h"
#include "geometry/zofwarp_bilinear.h"
#include "geometry/zofwarp_perspective.h"
#include "geometry/zofwarp_quad.h"
#include "support/common/guard.h"
#include "support/common/images.h"
#include "support/common/pixels.h"
#include "support/common/report_log.h"
#include "support/common/tiles.h"
#include "support/common/warp_model.h"
#include "core/ownmem.h"
#include "geometry/zofwarp_spans.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Both directions of one mapping: fwd takes the rectangle to the quadrangle, inv takes it back.
// The integers start at -1, so an output that the setup failed to set shows up in a comparison
// with 0, 1 or a case number.
struct Bilinear {
    double fwd[8], inv[11];
    int caseNumber = -1, rootFlag = -1, orientation = -1, fwdOrientation = -1;
};

// r holds the left, top, right and bottom coordinates, with the last column and row included. q
// lists the corners as x, y pairs in the order top-left, top-right, bottom-right, bottom-left of
// that rectangle.
Bilinear bilinearOf(const int r[4], const double q[8])
{
    Bilinear b;
    // The last argument picks the direction: 1 fills the forward coefficients, 0 the inverse ones
    // with their case number and root flag. The outputs that belong to the other direction are
    // passed as null.
    ownBilinearFromQuad(r[0], r[1], r[2], r[3], q, b.fwd, nullptr, nullptr, nullptr, &b.fwdOrientation, 1);
    ownBilinearFromQuad(r[0], r[1], r[2], r[3], q, nullptr, b.inv, &b.caseNumber, &b.rootFlag, &b.orientation, 0);
    return b;
}

void forwardBilinear(const double a[8], double x, double y, double *X, double *Y)
{
    *X = a[0] * x * y + a[1] * x + a[2] * y + a[3];
    *Y = a[4] * x * y + a[5] * x + a[6] * y + a[7];
}

TEST(WarpBilinearSetup, TheWorkedExample)
{
    const int r[4] = {10, 20, 110, 80};
    const double q[8] = {5, 7, 120, 15, 100, 90, 12, 70};
    const Bilinear b = bilinearOf(r, q);
    EXPECT_EQ(b.orientation, 1);
    EXPECT_EQ(b.fwdOrientation, 1);
    EXPECT_EQ(b.caseNumber, 0);
    EXPECT_EQ(b.rootFlag, 1);
    // At the corner (10, 20) the first four give -0.9 + 12.4 + 3.233333 - 9.733333 = 5, the x of
    // the first quadrangle corner. The values are written to a few digits only, hence the
    // tolerance of 1e-6.
    const double want[8] = {-0.0045, 1.24, 0.1616667, -9.733333, 0.002, 0.04, 1.03, -14.4};
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(b.fwd[k], want[k], 1e-6) << k;
    // Each row is a rectangle point and its image. The first is the rectangle's centre, which maps
    // to the mean of the corners: (5 + 120 + 100 + 12) / 4 = 59.25 and (7 + 15 + 90 + 70) / 4 =
    // 45.5.
    const double points[2][4] = {{60, 50, 59.25, 45.5}, {40, 68, 38.62, 62.68}};
    for (const auto &p : points) {
        double X, Y, sx, sy;
        forwardBilinear(b.fwd, p[0], p[1], &X, &Y);
        EXPECT_NEAR(X, p[2], 1e-9);
        EXPECT_NEAR(Y, p[3], 1e-9);
        // The position is used only after the function has reported success. The round trip then
        // shows that the root flag picks the solution inside the rectangle.
        ASSERT_TRUE(ownBilinearPosition(b.inv, X, Y, b.caseNumber, b.rootFlag, &sx, &sy));
        EXPECT_NEAR(sx, p[0], 1e-9);
        EXPECT_NEAR(sy, p[1], 1e-9);
    }
    for (int k = 0; k < 4; ++k) {
        double sx, sy;
        ownBilinearPosition(b.inv, q[2 * k], q[2 * k + 1], b.caseNumber, b.rootFlag, &sx, &sy);
        // Corners 1 and 2 are on the right edge, corners 2 and 3 on the bottom edge.
        EXPECT_NEAR(sx, k == 1 || k == 2 ? 110 : 10, 1e-9) << k;
        EXPECT_NEAR(sy, k >= 2 ? 80 : 20, 1e-9) << k;
    }
}

// Listed for the rectangle turned upside down, or mirrored: orientation 0,
// the other root where it must be; every corner maps back.
TEST(WarpBilinearSetup, UpsideDownAndMirroredListings)
{
    const int r[4] = {10, 20, 110, 80};
    const struct {
        // The first listing swaps the top corners with the bottom ones, the second swaps left with
        // right. Both reverse the sense of rotation, but only the second needs root flag 0.
        double q[8];
        int rootFlag;
    } cases[] = {{{12, 70, 100, 90, 120, 15, 5, 7}, 1}, {{120, 15, 5, 7, 12, 70, 100, 90}, 0}};
    for (const auto &c : cases) {
        const Bilinear b = bilinearOf(r, c.q);
        EXPECT_EQ(b.orientation, 0);
        EXPECT_EQ(b.caseNumber, 0);
        EXPECT_EQ(b.rootFlag, c.rootFlag);
        for (int k = 0; k < 4; ++k) {
            double sx, sy;
            ownBilinearPosition(b.inv, c.q[2 * k], c.q[2 * k + 1], b.caseNumber, b.rootFlag, &sx, &sy);
            EXPECT_NEAR(sx, k == 1 || k == 2 ? 110 : 10, 1e-9) << k;
            EXPECT_NEAR(sy, k >= 2 ? 80 : 20, 1e-9) << k;
        }
    }
}

// Each case, in both orientations: random points of the rectangle go
// forward and come back.
TEST(WarpBilinearSetup, EveryCaseMapsBackWhatItMapsForward)
{
    const int r[4] = {3, 4, 43, 34};
    // The case number tells how the inverse is solved: 0 takes a square root, 1 divides to get x,
    // 2 divides to get y, and 3 is linear in both. The quadrangles are chosen so that each of the
    // four occurs.
    const struct {
        double q[8];
        int caseNumber;
    } cases[] = {
        {{10, 0, 50, 0, 60, 30, 0, 30}, 1},            // top and bottom parallel
        {{50, 0, 10, 0, 0, 30, 60, 30}, 1},            // the same mirrored
        {{0, 10, 30, 0, 30, 60, 0, 50}, 2},            // left and right parallel
        {{30, 0, 0, 10, 0, 50, 30, 60}, 2},
        {{2, 3, 42, 8, 47, 38, 7, 33}, 3},             // a parallelogram
        {{10, 0, 50, 0, 60, 30 + 2.5e-13, 0, 30}, 1},  // |K| = 1e-11 counts as parallel
        {{5, 7, 120, 15, 100, 90, 12, 70}, 0},
    };
    std::mt19937 rng(22);
    for (const auto &c : cases) {
        const Bilinear b = bilinearOf(r, c.q);
        EXPECT_EQ(b.caseNumber, c.caseNumber) << c.q[0];
        for (int t = 0; t < 50; ++t) {
            // The remainder runs from 0 to 999 and is divided by 999, so both edges of the
            // rectangle can be hit.
            const double x = r[0] + (r[2] - r[0]) * (rng() % 1000) / 999.0;
            const double y = r[1] + (r[3] - r[1]) * (rng() % 1000) / 999.0;
            double X, Y, sx, sy;
            forwardBilinear(b.fwd, x, y, &X, &Y);
            ASSERT_TRUE(ownBilinearPosition(b.inv, X, Y, b.caseNumber, b.rootFlag, &sx, &sy));
            // The tolerance is wider than for the corners above.
            ASSERT_NEAR(sx, x, 1e-8) << c.caseNumber << " at " << x << "," << y;
            ASSERT_NEAR(sy, y, 1e-8) << c.caseNumber << " at " << x << "," << y;
        }
    }
}

TEST(WarpBilinearSetup, TheRectanglesOwnCornersGiveTheIdentityBlock)
{
    const int r[4] = {7, 5, 19, 30};
    const double q[8] = {7, 5, 19, 5, 19, 30, 7, 30};
    const Bilinear b = bilinearOf(r, q);
    EXPECT_EQ(b.orientation, 1);
    EXPECT_EQ(b.caseNumber, 3);
    EXPECT_EQ(b.rootFlag, 0);
    // Only the x coefficient of Q and the y coefficient of E are 1. In case 3 the position is (Q,
    // E), so a point maps to itself.
    const double want[11] = {0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0};
    for (int k = 0; k < 11; ++k)
        EXPECT_EQ(b.inv[k], want[k]) << k; // -0.0 equals 0
    double back[8];
    // Maps the corners of the rectangle from (1, 2) to (3, 4) through the inverse block. The
    // identity must return them unrounded, in the corner order that the setup takes.
    ownBilinearQuad(b.inv, 1, 2, 3, 4, back, 3, 0);
    const double corners[8] = {1, 2, 3, 2, 3, 4, 1, 4};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(back[k], corners[k]);
    double untouched[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // 7 is not a valid case number, and the output must then be left as it was.
    ownBilinearQuad(b.inv, 1, 2, 3, 4, untouched, 7, 0);
    for (double v : untouched)
        EXPECT_EQ(v, 9);
}

// The generator against a model of its sums and rule, bit for bit.
TEST(WarpBilinearCoords, MatchesItsArithmeticBitForBit)
{
    const int r[4] = {10, 20, 110, 80};
    const double quads[][8] = {{5, 7, 120, 15, 100, 90, 12, 70}, {10, 0, 50, 0, 60, 30, 0, 30},
                               {0, 10, 30, 0, 30, 60, 0, 50}, {2, 3, 42, 8, 47, 38, 7, 33}};
    for (const auto &q : quads) {
        const Bilinear b = bilinearOf(r, q);
        for (int n : {0, 1, 2, 3, 4, 5, 13}) {
            // Room for the longest run of 13 pairs and two more; the value 777 marks what the
            // generator has not written.
            std::vector<float> got(2 * 13 + 2, 777.0f);
            const double y = 40, L = 30;
            // The values at the first pixel of a span that starts at column L in row y. They are
            // computed once and handed to both sides, so that a difference can only come from the
            // stepping.
            const double E0 = (b.inv[5] * L + b.inv[7] * y) + b.inv[9], Q0 = (b.inv[4] * L + b.inv[6] * y) + b.inv[8];
            const double B0 = (b.inv[0] * L + b.inv[1] * y) + b.inv[2];
            ownBilinearCoords(got.data(), n, E0, b.inv[5], Q0, b.inv[4], B0, b.inv[0], b.inv[3], b.inv[10],
                              b.caseNumber, b.rootFlag);
            double E = E0, Q = Q0, B = B0;
            // The three forms advance by repeated addition, as rounding builds up along the row.
            // Computing E0 + j * step instead could differ in the last bits and fail the exact
            // comparison.
            for (int j = 0; j < n; ++j, E += b.inv[5], Q += b.inv[4], B += b.inv[0]) {
                double sx, sy;
                switch (b.caseNumber) {
                case 0: {
                    // B * B - Q is the discriminant of the quadratic. The root flag picks the
                    // larger solution with 1 and the smaller one with 0, for the whole run.
                    const double w = b.rootFlag ? B + sqrt(B * B - Q) : B - sqrt(B * B - Q);
                    sx = b.inv[10] + w, sy = E + b.inv[3] * w;
                    break;
                }
                case 1: sx = Q / B + b.inv[10], sy = E; break;
                case 2: sx = Q, sy = E / B + b.inv[10]; break;
                default: sx = Q, sy = E; break;
                }
                // The arithmetic is in double and only the finished position is narrowed to float.
                // The n x positions come first, then the n y positions.
                ASSERT_EQ(got[static_cast<size_t>(j)], static_cast<float>(sx)) << n << " " << j;
                ASSERT_EQ(got[static_cast<size_t>(n + j)], static_cast<float>(sy)) << n << " " << j;
            }
            // Anything after the 2n values must still hold the marker; for n = 0 that is the whole
            // buffer.
            for (size_t k = 2 * static_cast<size_t>(n); k < got.size(); ++k)
                ASSERT_EQ(got[k], 777.0f);
        }
        std::vector<float> none(8, 777.0f);
        // Case 4 is past the last valid number, so even a count of 4 writes nothing.
        ownBilinearCoords(none.data(), 4, 1, 1, 1, 1, 1, 1, 1, 1, 4, 0);
        for (float v : none)
            EXPECT_EQ(v, 777.0f);
    }
}

// ---- perspective -----------------------------------------------------------

void mapThrough(const double c[9], double x, double y, double *X, double *Y)
{
    // c is a 3 by 3 matrix stored by rows. The last row gives the denominator that both
    // coordinates share, so scaling all nine coefficients by one factor changes no position.
    const double w = (c[6] * x + c[7] * y) + c[8];
    *X = ((c[0] * x + c[1] * y) + c[2]) / w;
    *Y = ((c[3] * x + c[4] * y) + c[5]) / w;
}

TEST(WarpPerspectiveSetup, IdentityFlippedRowsAndParallelograms)
{
    const int r[4] = {4, 6, 24, 21};
    const double same[8] = {4, 6, 24, 6, 24, 21, 4, 21};
    // Both directions of the identity are the identity, so one set of expected coefficients serves
    // both flags, and they must come out exact.
    for (int flag : {0, 1}) {
        double c[9];
        int orientation = -1;
        ownPerspectiveFromQuad(r[0], r[1], r[2], r[3], same, c, &orientation, flag);
        EXPECT_EQ(orientation, 1);
        const double want[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(c[k], want[k]) << flag << " " << k;
    }
    const double flipped[8] = {4, 21, 24, 21, 24, 6, 4, 6};
    double c[9];
    int orientation = -1;
    ownPerspectiveFromQuad(r[0], r[1], r[2], r[3], flipped, c, &orientation, 0);
    EXPECT_EQ(orientation, 0);
    // For this listing the denominator's constant term is expected to be negative. Positions are
    // quotients, so the sign cancels, and the corners below still map correctly.
    EXPECT_LT(c[8], 0);
    const int corners[8] = {4, 6, 24, 6, 24, 21, 4, 21};
    // With flag 0 the matrix leads from the quadrangle to the rectangle, so the listed corners go
    // in and the rectangle's own come out.
    for (int k = 0; k < 4; ++k) {
        double X, Y;
        mapThrough(c, flipped[2 * k], flipped[2 * k + 1], &X, &Y);
        EXPECT_NEAR(X, corners[2 * k], 1e-9);
        EXPECT_NEAR(Y, corners[2 * k + 1], 1e-9);
    }
    // The diagonals share their midpoint: 1 + 37 = 31 + 7 and 2 + 27 = 7 + 22. The mapping is
    // therefore affine, and the last row must be exactly (0, 0, 1), not merely close to it.
    const double parallelogram[8] = {1, 2, 31, 7, 37, 27, 7, 22};
    ownPerspectiveFromQuad(r[0], r[1], r[2], r[3], parallelogram, c, &orientation, 1);
    EXPECT_EQ(c[6], 0);
    EXPECT_EQ(c[7], 0);
    EXPECT_EQ(c[8], 1);
}

TEST(WarpPerspectiveSetup, RandomConvexQuadranglesForwardThenBack)
{
    std::mt19937 rng(23);
    // Shifts of up to 6 are small beside sides of about 60 to 80, so the corners keep their order
    // and the quadrangle stays convex.
    std::uniform_real_distribution<double> jitter(-6, 6);
    const int r[4] = {2, 3, 40, 33};
    for (int t = 0; t < 100; ++t) {
        const double q[8] = {10 + jitter(rng), 10 + jitter(rng), 90 + jitter(rng), 12 + jitter(rng),
                             85 + jitter(rng), 70 + jitter(rng), 8 + jitter(rng),  75 + jitter(rng)};
        double f[9], c[9], quad[8];
        int o1, o0;
        ownPerspectiveFromQuad(r[0], r[1], r[2], r[3], q, f, &o1, 1);
        ownPerspectiveFromQuad(r[0], r[1], r[2], r[3], q, c, &o0, 0);
        // The orientation belongs to the corner listing and must not depend on the direction asked
        // for.
        EXPECT_EQ(o1, o0);
        // Maps the rectangle's corners with the forward matrix, which must give back the
        // quadrangle it was built from.
        ownPerspectiveQuad(f, r[0], r[1], r[2], r[3], quad);
        for (int k = 0; k < 8; ++k)
            ASSERT_NEAR(quad[k], q[k], 1e-9);
        for (int s = 0; s < 10; ++s) {
            // The largest steps are 999 * 0.038 = 37.962 and 999 * 0.03 = 29.97, so the points
            // stay within columns 2 to 40 and rows 3 to 33.
            const double x = r[0] + (rng() % 1000) * 0.038, y = r[1] + (rng() % 1000) * 0.03;
            double X, Y, bx, by;
            mapThrough(f, x, y, &X, &Y);
            mapThrough(c, X, Y, &bx, &by);
            ASSERT_NEAR(bx, x, 1e-9);
            ASSERT_NEAR(by, y, 1e-9);
        }
    }
}

// The generator against a model of its groups of four, bit for bit; far
// denominators whose products overflow still give their positions.
TEST(WarpPerspectiveCoords, MatchesItsArithmeticBitForBit)
{
    // The start value and step per pixel of the denominator and the two numerators, all linear
    // along a row.
    struct Forms {
        double w0, dw, nx0, dnx, ny0, dny;
    };
    // The last two sets leave the range of a double on purpose. Four denominators near 1e80
    // multiply to about 1e320, which overflows, and two near 1e-160 already give about 1e-320,
    // below the smallest normal number.
    const Forms forms[] = {{1.25, 0.003, 7.5, 0.9, -3.25, 0.02}, {-2.0, -0.01, 4.0, 1.5, 9.0, -0.5},
                           {1e80, 1e78, 3e80, 2e79, -1e80, 5e78}, {1e-160, 1e-161, 1e-160, 1e-162, 2e-160, 0}};
    for (const Forms &f : forms)
        for (int n : {0, 1, 2, 3, 4, 5, 13}) {
            std::vector<double> got(2 * 13 + 2, 777.0);
            ownPerspectiveCoords(got.data(), n, f.w0, f.dw, f.nx0, f.dnx, f.ny0, f.dny);
            std::vector<double> r(static_cast<size_t>(n));
            const double dw4 = 4 * f.dw;
            double start = f.w0;
            int j = 0;
            // Forms the reciprocals of up to four denominators from a single division by their
            // product, and falls back to one division each where that product cannot be used.
            auto group = [&](int size) {
                double w[4];
                w[0] = start;
                // Inside a group each denominator is the previous one plus the step, while the
                // next group starts afresh from its own start value.
                for (int k = 1; k < size; ++k)
                    w[k] = w[k - 1] + f.dw;
                double p = w[0];
                for (int k = 1; k < size; ++k)
                    p = p * w[k];
                // 0x1p-1022 is the smallest normal double. Below it the product has lost precision
                // or become zero, and above the range it is infinite; in either case its
                // reciprocal is of no use.
                const bool shared = fabs(p) >= 0x1p-1022 && isfinite(p);
                for (int k = 0; k < size; ++k) {
                    if (!shared || size == 1) {
                        r[static_cast<size_t>(j + k)] = 1 / w[k];
                        continue;
                    }
                    // The product of the other denominators times 1 / p is the reciprocal of this
                    // one. For 2, 4 and 5 the product is 40, and the first gets 4 * 5 * (1 / 40) =
                    // 0.5. The factors are taken in index order to keep the rounding the same.
                    double others = 0;
                    bool first = true;
                    for (int m = 0; m < size; ++m)
                        if (m != k) {
                            others = first ? w[m] : others * w[m];
                            first = false;
                        }
                    r[static_cast<size_t>(j + k)] = others * (1 / p);
                }
            };
            // The start moves on by four steps in one addition, which can round differently from
            // adding the step four times.
            for (; j + 4 <= n; j += 4, start += dw4)
                group(4);
            // One to three positions may remain. They form a smaller group, and a single one is
            // divided directly.
            if (n - j > 0)
                group(n - j);
            // Unlike the denominators, the numerators are summed through the whole run without a
            // restart at each group.
            double nx = f.nx0, ny = f.ny0;
            for (int k = 0; k < n; ++k, nx += f.dnx, ny += f.dny) {
                ASSERT_EQ(got[static_cast<size_t>(k)], nx * r[static_cast<size_t>(k)]) << n << " " << k;
                ASSERT_EQ(got[static_cast<size_t>(n + k)], ny * r[static_cast<size_t>(k)]) << n << " " << k;
                const double w = f.w0 + k * f.dw;
                // A second check against the plain quotient. It shows that the positions are
                // right, where the exact comparison only shows that both sides do the same steps.
                EXPECT_NEAR(got[static_cast<size_t>(k)], (f.nx0 + k * f.dnx) / w,
                            1e-12 * fabs((f.nx0 + k * f.dnx) / w));
            }
            for (size_t k = 2 * static_cast<size_t>(n); k < got.size(); ++k)
                ASSERT_EQ(got[k], 777.0);
        }
}


// ---- kernels -----------------------------------------------------------------

// Random samples; 32F ones finite, so that interpolation keeps them.
void fillSamples(ZofImage *image, unsigned seed)
{
    // All depths are filled first; only 32F samples are then overwritten, as random bits may be
    // NaNs or infinities that arithmetic does not return unchanged.
    fillRandom(image, seed);
    if (image->depth != ZOF_DEPTH_32F)
        return;
    std::mt19937 rng(seed);
    // One of the two loops below runs just once: planar images have one sample per pixel in each
    // plane, the others a single plane. That is why p + c is the channel in both layouts.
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

struct Images {
    unsigned depth;
    int channels, order;
};

// The span kernels with the identity copy every span pixel by nearest
// neighbour and leave the rest.
TEST(WarpQuadKernels, IdentitySpansCopyEveryDepthAndLayout)
{
    std::mt19937 rng(24);
    // In the order of the kernel tables: two entries for each depth, pixel order before planar.
    // The position in this list is the table index.
    const Images kinds[] = {{ZOF_DEPTH_8U, 3, 0}, {ZOF_DEPTH_8U, 3, 1}, {ZOF_DEPTH_16U, 3, 0},
                            {ZOF_DEPTH_16U, 3, 1}, {ZOF_DEPTH_32F, 3, 0}, {ZOF_DEPTH_32F, 3, 1}};
    const double inv[11] = {0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0};
    const double c[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int index = 0; index < 6; ++index)
        for (int kind = 0; kind < 2; ++kind) {
            const Images &k = kinds[index];
            ImagePtr src = makeImage(makeShape(k.depth, k.channels, 20, 15, k.order));
            ImagePtr dst = makeImage(makeShape(k.depth, k.channels, 20, 15, k.order));
            // Raw random bits will do even for 32F here, because nearest neighbour copies samples
            // without calculating with them.
            fillRandom(src.get(), rng());
            fillRandom(dst.get(), rng());
            ImagePtr before = makeImage(makeShape(k.depth, k.channels, 20, 15, k.order));
            memcpy(before->imageData, dst->imageData, static_cast<size_t>(dst->imageSize));
            std::vector<int> left(12), right(12);
            for (int i = 0; i < 12; ++i) {
                left[i] = static_cast<int>(rng() % 20);
                // The right end lies between two columns left of the start and nine to its right,
                // cut at column 19. A right end before the left one is an empty span and must
                // write nothing.
                right[i] = std::min(19, left[i] + static_cast<int>(rng() % 12) - 2);
            }
            // The kernels keep the positions of one span here, an x and a y for each pixel, so it
            // needs twice the widest span.
            std::vector<double> buffer(2 * 20);
            const int firstRow = 2;
            // This argument has two meanings: for planar images it is the distance in bytes from
            // plane to plane, otherwise the number of channels in a pixel.
            const long long srcLayout = k.order ? static_cast<long long>(src->widthStep) * 15 : 3;
            const long long dstLayout = k.order ? static_cast<long long>(dst->widthStep) * 15 : 3;
            // The destination pointer is that of the first span row, while the source pointer is
            // that of the image's row 0. Span i therefore belongs to image row firstRow + i.
            char *dst0 = dst->imageData + firstRow * dst->widthStep;
            if (kind == 0)
                kOwnWarpBilinearKernels[index](src->imageData, dst0, src->widthStep, dst->widthStep, srcLayout,
                                               dstLayout, 3, firstRow, firstRow + 11, left.data(), right.data(),
                                               inv[0], inv[1], inv[2], inv[3], inv[4], inv[5], inv[6], inv[7],
                                               inv[8], inv[9], inv[10], 0, 3, 19, 14, 0, buffer.data());
            else
                kOwnWarpPerspectiveKernels[index](src->imageData, dst0, src->widthStep, dst->widthStep, srcLayout,
                                                  dstLayout, 3, firstRow, firstRow + 11, left.data(), right.data(),
                                                  c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], 19, 14, 0,
                                                  buffer.data());
            for (int y = 0; y < 15; ++y)
                for (int x = 0; x < 20; ++x) {
                    const int i = y - firstRow;
                    const bool inSpan = i >= 0 && i < 12 && x >= left[i] && x <= right[i];
                    for (int ch = 0; ch < 3; ++ch)
                        ASSERT_EQ(getSample(dst.get(), x, y, ch),
                                  getSample(inSpan ? src.get() : before.get(), x, y, ch))
                            << index << " kind " << kind << " at " << x << "," << y;
                }
        }
}

// One pixel through a whole-rectangle kernel of the table at a position
// (sx, sy), held in doubles: bilinear coefficients (0, 0, 0, sx, 0, 0, 0, sy).
uint32_t rectSample(int entry, const ZofImage *src, double sx, double sy, int interp, uint32_t before,
                    const int clip[4] = nullptr)
{
    // The destination is a single pixel, so the one sample read back is the whole result.
    ImagePtr dst = makeImage(makeShape(src->depth, 1, 1, 1));
    // The prior value lets a caller tell a pixel that was skipped from one that was written.
    setSample(dst.get(), 0, 0, 0, before);
    const OwnWarpRectEntry &e = kOwnWarpRectKernels[entry];
    // Only the constant terms are set and the denominator is 1, so the position is (sx, sy) with
    // no rounding on the way.
    const double c[9] = {0, 0, sx, 0, 0, sy, 0, 0, 1};
    std::vector<double> buffer(2);
    const int lastX = src->width - 1, lastY = src->height - 1;
    // A table entry has one of its four pointers set, which decides the call. clip is read only by
    // the two tested forms, so entries from 12 on must be given one.
    if (e.bilinear)
        e.bilinear(src->imageData, dst->imageData, src->widthStep, dst->widthStep, 1, 1, 1, 1, 1, 0, 0, 0, sx, 0, 0,
                   0, sy, lastX, lastY, interp);
    else if (e.perspective)
        e.perspective(src->imageData, dst->imageData, src->widthStep, dst->widthStep, 1, 1, 1, 1, 1, c[0], c[1], c[2],
                      c[3], c[4], c[5], c[6], c[7], c[8], lastX, lastY, interp, buffer.data());
    else if (e.bilinearClip)
        e.bilinearClip(src->imageData, dst->imageData, src->widthStep, dst->widthStep, 1, 1, 1, 1, 1, clip[0],
                       clip[1], clip[2], clip[3], 0, 0, 0, sx, 0, 0, 0, sy, lastX, lastY, interp);
    else
        e.perspectiveClip(src->imageData, dst->imageData, src->widthStep, dst->widthStep, 1, 1, 1, 1, 1, clip[0],
                          clip[1], clip[2], clip[3], c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], lastX,
                          lastY, interp, buffer.data());
    return getSample(dst.get(), 0, 0, 0);
}

uint32_t floatBits(float f)
{
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}

// A ramp: sample (x, y) = 10 x + y (8u, 16u as 100 x + y, 32f as 8u).
ImagePtr ramp(unsigned depth, int w, int h)
{
    ImagePtr image = makeImage(makeShape(depth, 1, w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = depth == ZOF_DEPTH_16U ? 100 * x + y : 10 * x + y;
            // setSample takes bits, so a float sample has to be passed as its pattern and not
            // converted to an integer.
            setSample(image.get(), x, y, 0, depth == ZOF_DEPTH_32F ? floatBits(static_cast<float>(v)) : v);
        }
    return image;
}

TEST(WarpQuadKernels, EdgeRulesOfTheWholeRectangleKernels)
{
    struct Case {
        unsigned depth;
        double sx, sy;
        int interp;
        uint32_t want;
    };
    // On the ramp the result can be worked out by hand: the cubic case at (0.25, 1) is 10 * 0.25 +
    // 1 = 3.5 and stores 4, and the position (1e300, -1e300) is clamped to (5, 0), which holds 50.
    const Case cases[] = {
        {ZOF_DEPTH_8U, 5, 2, 1, 52},                  // the last column, fx = 1
        {ZOF_DEPTH_8U, 5 - 0.00000005, 2, 1, 52},     // 1e-7 added before truncation
        {ZOF_DEPTH_8U, 2.99999995, 1, 1, 31},         // ix = 3, a tiny negative fraction
        {ZOF_DEPTH_8U, 1.05, 0, 1, 11},               // 10.5 stores 11
        {ZOF_DEPTH_16U, 0.5, 0, 1, 1001},             // 1000.5 stores 1001
        {ZOF_DEPTH_32F, 1.05, 0, 1, floatBits(10.5f)},
        {ZOF_DEPTH_8U, 0.25, 1, 2, 4},                // cubic: block at 0, fx = -0.75
        {ZOF_DEPTH_8U, 5, 4, 2, 54},                  // cubic: block at last - 3, fx = 2
        {ZOF_DEPTH_8U, 2.5, 1.0, 0, 31},              // nearest rounds half up
        // Positions outside are clamped into the source, or write nothing.
        {ZOF_DEPTH_8U, -1.6, 1, 0, 1},
        {ZOF_DEPTH_8U, 5.6, 4.6, 1, 54},
        {ZOF_DEPTH_8U, 1e300, -1e300, 2, 50},
        {ZOF_DEPTH_8U, kNaN, 1, 1, 0xEE},
        {ZOF_DEPTH_8U, 2, kInf, 0, 0xEE},
    };
    for (const Case &k : cases) {
        ImagePtr src = ramp(k.depth, 6, 5);
        // The ramp has steps of 100, so two neighbours are replaced to get a result that ends in
        // exactly one half.
        if (k.depth == ZOF_DEPTH_16U) {
            // 1000 and 1001 side by side.
            setSample(src.get(), 0, 0, 0, 1000);
            setSample(src.get(), 1, 0, 0, 1001);
        }
        for (int group : {0, 1}) {
            // Each group of six holds two entries per depth. The even ones are in pixel order, and
            // groups 0 and 1 are the bilinear and perspective forms without a source rectangle.
            const int entry = 6 * group + (k.depth == ZOF_DEPTH_8U ? 0 : k.depth == ZOF_DEPTH_16U ? 2 : 4);
            const uint32_t got = rectSample(entry, src.get(), k.sx, k.sy, k.interp, 0xEE);
            EXPECT_EQ(got, k.want) << "group " << group << " at " << k.sx << "," << k.sy << " interp " << k.interp;
        }
    }
}

TEST(WarpQuadKernels, TheSourceRectangleTestIsOnTheUnroundedPosition)
{
    ImagePtr src = ramp(ZOF_DEPTH_8U, 6, 5);
    // Left, top, right and bottom, with the bounds themselves inside.
    const int clip[4] = {1, 1, 4, 3};
    struct Case {
        double sx, sy;
        bool written;
    };
    // 4 + 1e-9 would round to column 4 and 0.7 to column 1, both inside the bounds, yet neither
    // may be written. A test made after rounding would let them through.
    const Case cases[] = {{4, 3, true}, {4 + 1e-9, 3, false}, {2, 3 + 1e-9, false}, {0.7, 2, false},
                          {1, 1, true}, {kNaN, 2, false}};
    for (const Case &k : cases)
        for (int entry : {12, 18}) {
            const uint32_t got = rectSample(entry, src.get(), k.sx, k.sy, 0, 0xEE, clip);
            // 0xEE is 238 and the ramp goes no higher than 54, so a written pixel cannot be
            // mistaken for a skipped one.
            EXPECT_EQ(got != 0xEE, k.written) << entry << " at " << k.sx << "," << k.sy;
        }
}

// Far positions on a source whose pixels end at a guard page read nothing
// beyond it.
TEST(WarpQuadKernels, FarPositionsStayInsideTheSource)
{
    const int w = 64, h = 16;
    GuardedBuffer pixels(static_cast<size_t>(w) * h);
    ImagePtr src = makeHeader(makeShape(ZOF_DEPTH_8U, 1, w, h));
    src->imageData = reinterpret_cast<char *>(pixels.data());
    // The rows follow each other without padding, which puts the last pixel of the last row at the
    // very end of the buffer.
    src->widthStep = w;
    // No result is compared. A read beyond the last pixel would hit the guard page and stop the
    // test, so running through is the check.
    for (double sx : {-1.6, w - 1 + 0.6, 1e300, -kInf})
        for (int interp : {0, 1, 2})
            for (int entry : {0, 6})
                rectSample(entry, src.get(), sx, h - 1 + 0.6, interp, 0);
    // The pixels belong to the guarded buffer, so the header lets go of them before it is
    // destroyed.
    src->imageData = nullptr;
}

TEST(WarpQuadKernels, OneBitKernelsSetOrClearTheirBitAlone)
{
    ImagePtr src = makeBitImage(16, 4, [](int x, int y) { return (x + y) % 3 == 0; });
    ImagePtr dst = makeBitImage(16, 4, [](int x, int) { return x % 2 == 0; });
    ImagePtr before = makeBitImage(16, 4, [](int x, int) { return x % 2 == 0; });
    const double inv[11] = {0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0};
    const double c[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The first span is a single bit in the middle of a byte. The second, columns 3 to 12, starts
    // and ends inside a byte and crosses the boundary at column 8.
    const int left[2] = {9, 3}, right[2] = {9, 12};
    std::vector<double> buffer(32);
    for (int kind = 0; kind < 2; ++kind) {
        // The destination is put back for each kind, or the second run would start from the first
        // one's result.
        memcpy(dst->imageData, before->imageData, static_cast<size_t>(dst->imageSize));
        // Points at row 1, the first row of the spans.
        char *dst0 = dst->imageData + dst->widthStep;
        if (kind == 0)
            ownWarpBilinearNearest1u(src->imageData, dst0, src->widthStep, dst->widthStep, 0, 1, 2, left, right, inv[0],
                                     inv[1], inv[2], inv[3], inv[4], inv[5], inv[6], inv[7], inv[8], inv[9], inv[10], 0,
                                     3, buffer.data(), 15, 3);
        else
            ownWarpPerspectiveNearest1u(src->imageData, dst0, src->widthStep, dst->widthStep, 0, 1, 2, left, right,
                                        c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], buffer.data(), 15, 3);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 16; ++x) {
                const bool inSpan = (y == 1 && x == 9) || (y == 2 && x >= 3 && x <= 12);
                ASSERT_EQ(getSample(dst.get(), x, y), getSample(inSpan ? src.get() : before.get(), x, y))
                    << kind << " at " << x << "," << y;
            }
    }
}

// ---- the driver's bilinear and perspective kinds -------------------------------

std::vector<Report> warpQuad(ZofImage *src, ZofImage *dst, const double quad[8], int interpolate, int kind)
{
    ReportLog log;
    // The name passed here is the one that the reports carry, so the expected reports below must
    // use it.
    ownWarp(src, dst, quad, interpolate, "zofWarpAffine", kind, 1);
    return log.reports();
}

// The source rectangle's corners moved by whole numbers: every method of
// both kinds copies the ROI there exactly, in memory and over tiles.
TEST(WarpQuadDriver, WholeMovesCopyExactly)
{
    struct Tiling {
        // A tile width of 0 stands for a run on plain memory; otherwise the two flags tell which
        // of the images is handed over as tiles.
        int tw, th;
        bool srcTiled, dstTiled;
    };
    const Tiling tilings[] = {{0, 0, false, false}, {8, 8, true, false}, {8, 8, false, true}, {16, 24, true, true}};
    for (int kind : {ZOF_WARP_BILINEAR, ZOF_WARP_PERSPECTIVE})
        for (unsigned depth : {ZOF_DEPTH_8U, ZOF_DEPTH_16U, ZOF_DEPTH_32F})
            for (int interpolate : {0, 1, 2})
                for (const Tiling &t : tilings) {
                    ImagePtr src = makeImage(makeShape(depth, 3, 23, 21));
                    ImagePtr dst = makeImage(makeShape(depth, 3, 40, 36));
                    // The linear and cubic methods calculate with the samples, so floats must be
                    // finite to come back unchanged.
                    fillSamples(src.get(), 25);
                    fillSamples(dst.get(), 26);
                    // The region covers columns 2 to 18 and rows 3 to 17.
                    setRoi(src.get(), 0, 2, 3, 17, 15);
                    ImagePtr before = makeImage(makeShape(depth, 3, 40, 36));
                    memcpy(before->imageData, dst->imageData, static_cast<size_t>(dst->imageSize));
                    const int dx = 9, dy = 7;
                    // The corners are the region's last pixels and not one past them: moved by (9,
                    // 7), they run from (11, 10) to (27, 24). One more in either direction would
                    // turn the copy into a scaling.
                    const double quad[8] = {2 + dx, 3 + dy, 18 + dx, 3 + dy, 18 + dx, 17 + dy, 2 + dx, 17 + dy};
                    std::vector<Report> reports;
                    std::vector<TileCall> calls;
                    if (t.tw) {
                        TiledImage ts(src.get(), t.tw, t.th), td(dst.get(), t.tw, t.th);
                        reports = warpQuad(t.srcTiled ? ts.image() : src.get(), t.dstTiled ? td.image() : dst.get(),
                                           quad, interpolate, kind);
                        // Tiles that were handed out must all have been given back, for the source
                        // as well as the destination.
                        EXPECT_EQ(ts.held() + td.held(), 0);
                        // Copied out, because the tiled image is gone at the end of this block.
                        calls = td.calls();
                    } else {
                        reports = warpQuad(src.get(), dst.get(), quad, interpolate, kind);
                    }
                    EXPECT_TRUE(reports.empty());
                    for (int y = 0; y < 36; ++y)
                        for (int x = 0; x < 40; ++x) {
                            // Pixels outside the moved region must keep their old values, so the
                            // comparison covers the whole destination.
                            const bool inside = x >= 2 + dx && x <= 18 + dx && y >= 3 + dy && y <= 17 + dy;
                            for (int c = 0; c < 3; ++c)
                                ASSERT_EQ(getSample(dst.get(), x, y, c),
                                          inside ? getSample(src.get(), x - dx, y - dy, c) : getSample(before.get(), x, y, c))
                                    << "kind " << kind << " depth " << depth << " interpolate " << interpolate
                                    << " tiles " << t.tw << " at " << x << "," << y;
                        }
                    if (t.dstTiled) {
                        // One WRITE and one RELEASE per tile, row-major.
                        for (size_t i = 0; i + 1 < calls.size(); i += 2) {
                            // Calls are taken in pairs. Each tile is released before the next one
                            // is requested, so there is never more than one destination tile in
                            // use.
                            EXPECT_EQ(calls[i].mode, ZOF_TILE_WRITE);
                            EXPECT_EQ(calls[i + 1], (TileCall{calls[i].x, calls[i].y, ZOF_TILE_RELEASE}));
                            if (i >= 2)
                            {
                            EXPECT_TRUE(calls[i].y > calls[i - 2].y ||
                                        (calls[i].y == calls[i - 2].y && calls[i].x > calls[i - 2].x));
                        }
                        }
                    }
                }
}

TEST(WarpQuadDriver, ImproperQuadranglesAreRefused)
{
    // The first four have finite corners but a shape that is not strictly convex; the last two
    // have a coordinate that is not finite. All must end in the same report.
    const double quads[][8] = {
        {0, 0, 20, 20, 20, 0, 0, 20},      // bow-tie
        {0, 0, 20, 0, 5, 5, 0, 20},        // dart
        {0, 0, 10, 0, 20, 0, 0, 20},       // three corners on a line
        {0, 0, 20, 0, 20, 0, 0, 20},       // a repeated corner
        {0, 0, 20, 0, 20, kNaN, 0, 20},
        {0, 0, 20, 0, kInf, 20, 0, 20},
    };
    for (int kind : {ZOF_WARP_BILINEAR, ZOF_WARP_PERSPECTIVE})
        for (const auto &q : quads) {
            ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 10, 10));
            ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 30, 30));
            fillRandom(src.get(), 27);
            const std::vector<unsigned char> before = pixelBytes(dst.get());
            EXPECT_EQ(warpQuad(src.get(), dst.get(), q, 1, kind),
                      (std::vector<Report>{{-5, "zofWarpAffine", "Quadrangle is not convex", "zofwarp", 594}}));
            // The refusal has to come before the first pixel is written.
            EXPECT_EQ(pixelBytes(dst.get()), before);
        }
}

TEST(WarpQuadDriver, DegenerateSourcesChannelsAndTheRowBuffer)
{
    const double quad[8] = {1, 1, 20, 3, 18, 19, 2, 17};
    for (int kind : {ZOF_WARP_BILINEAR, ZOF_WARP_PERSPECTIVE}) {
        ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 3, 10, 10));
        ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 3, 30, 30));
        // The region is one column wide, so it is a line and spans no rectangle to map from.
        setRoi(src.get(), 0, 2, 2, 1, 6);
        EXPECT_EQ(warpQuad(src.get(), dst.get(), quad, 1, kind),
                  (std::vector<Report>{{-5, "zofWarpAffine", "srcImage Rectangle ROI is degenerate to length or point",
                                        "zofwarp", 593}}));
        // Selecting channel 2 leaves one source channel to process against the destination's
        // three.
        setRoi(src.get(), 2, 0, 0, 10, 10);
        EXPECT_EQ(warpQuad(src.get(), dst.get(), quad, 1, kind),
                  (std::vector<Report>{{-5, "zofWarpAffine",
                                        "Number of processed channels of srcImage != Number of processed channels of "
                                        "dstImage",
                                        "zofwarp", 758}}));
        // Puts back a valid region with all channels, so that the next call passes these checks
        // and reaches its allocations.
        setRoi(src.get(), 0, 0, 0, 10, 10);
        const std::vector<unsigned char> before = pixelBytes(dst.get());
        // The span arrays come first, then the row buffer.
        ownSeamFailNth(3);
        // Two span arrays precede the row buffer, which makes it the third allocation. Its failure
        // is reported as -1 with an empty text.
        EXPECT_EQ(warpQuad(src.get(), dst.get(), quad, 1, kind),
                  (std::vector<Report>{{-1, "zofWarpAffine", "", "zofwarp", 789}}));
        // Turns the forced failure off again, or it could reach allocations outside the call under
        // test.
        ownSeamFailNth(0);
        EXPECT_EQ(pixelBytes(dst.get()), before);
    }
}

// Over tiles a perspective warp whose vanishing line crosses the tile grid
// stays within 1 of the untiled warp (the per-tile mappings differ in their
// last bits).
TEST(WarpQuadDriver, APerspectiveGridAcrossTheVanishingLine)
{
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 40, 40));
    ImagePtr plain = makeImage(makeShape(ZOF_DEPTH_8U, 1, 64, 64));
    ImagePtr tiled = makeImage(makeShape(ZOF_DEPTH_8U, 1, 64, 64));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            setSample(src.get(), x, y, 0, static_cast<uint32_t>(3 * x + 2 * y));
    // A strong perspective: the far edge much shorter than the near one.
    const double quad[8] = {28, 2, 36, 2, 62, 60, 2, 60};
    EXPECT_TRUE(warpQuad(src.get(), plain.get(), quad, 1, ZOF_WARP_PERSPECTIVE).empty());
    TiledImage td(tiled.get(), 8, 8);
    EXPECT_TRUE(warpQuad(src.get(), td.image(), quad, 1, ZOF_WARP_PERSPECTIVE).empty());
    int written = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int a = static_cast<int>(getSample(plain.get(), x, y)), b = static_cast<int>(getSample(tiled.get(), x, y));
            ASSERT_LE(abs(a - b), 1) << x << "," << y;
            // Counts the pixels of the untiled result that are not zero. The quadrangle covers
            // about (8 + 60) / 2 * 58 = 1972, so the limit below fails if both warps wrote next to
            // nothing and agreed for that reason.
            written += a != 0;
        }
    EXPECT_GT(written, 1000);
}


// The untiled warp of both kinds as its arithmetic fixes it: the setup and the
// spans (each tested above and in the span tests), the row sums and the
// generators' positions, then finite positions clamped into the source and
// sampled by the model of the methods.
void modelQuadWarp(const ZofImage *src, ZofImage *dst, const double quad[8], int code, int kind)
{
    int s[4], d[4];
    ASSERT_TRUE(warpModelBounds(src, s) && warpModelBounds(dst, d));
    // Large enough for either kind: the bilinear inverse has eleven coefficients, the perspective
    // one nine.
    double inv[11];
    int caseNumber = 0, rootFlag = 0, orientation = 0;
    if (kind == ZOF_WARP_BILINEAR)
        ownBilinearFromQuad(s[0], s[1], s[2], s[3], quad, nullptr, inv, &caseNumber, &rootFlag, &orientation, 0);
    else
        ownPerspectiveFromQuad(s[0], s[1], s[2], s[3], quad, inv, &orientation, 0);
    int *left, *right, firstRow, lastRow;
    // A result other than 1 means there is nothing to draw. On success the two arrays belong to
    // this function and are freed at its end.
    if (ownGetWarpSpans(quad, d[0], d[1], d[2], d[3], orientation, &left, &right, &firstRow, &lastRow) != 1)
        return;
    // The size of the whole image, not of its region: positions just outside the region may read
    // the pixels around it.
    const int W = src->width, H = src->height;
    // One-bit images are sampled by nearest neighbour whatever method is asked for.
    if (src->depth == ZOF_DEPTH_1U)
        code = 0;
    // The bilinear generator delivers floats and the perspective one doubles. The model keeps both
    // types, since a different precision would shift some samples.
    std::vector<float> fb(2 * static_cast<size_t>(dst->width));
    std::vector<double> db(2 * static_cast<size_t>(dst->width));
    const double *c = inv;
    double sE = c[7] * firstRow + c[9], sQ = c[6] * firstRow + c[8];
    double sW = c[7] * firstRow + c[8], sX = c[1] * firstRow + c[2], sY = c[4] * firstRow + c[5];
    for (int i = 0; i <= lastRow - firstRow; ++i) {
        // n is zero or negative for an empty span; the row is then skipped, but its sums still
        // advance below.
        const int y = firstRow + i, L = left[i], n = right[i] - L + 1;
        if (n > 0) {
            if (kind == ZOF_WARP_BILINEAR) {
                // This term is computed anew for each row from y, while the others are carried
                // from row to row. The difference matters for the last bits.
                const double sB = c[1] * y + c[2];
                ownBilinearCoords(fb.data(), n, c[5] * L + sE, c[5], c[4] * L + sQ, c[4], c[0] * L + sB, c[0], c[3],
                                  c[10], caseNumber, rootFlag);
            } else {
                ownPerspectiveCoords(db.data(), n, c[6] * L + sW, c[6], c[0] * L + sX, c[0], c[3] * L + sY, c[3]);
            }
            for (int j = 0; j < n; ++j) {
                double sx = kind == ZOF_WARP_BILINEAR ? fb[static_cast<size_t>(j)] : db[static_cast<size_t>(j)];
                double sy = kind == ZOF_WARP_BILINEAR ? fb[static_cast<size_t>(n + j)] : db[static_cast<size_t>(n + j)];
                // A position that is infinite or NaN leaves its destination pixel alone. The test
                // must come before the clamp, which would turn an infinity into an edge position.
                if (!isfinite(sx) || !isfinite(sy))
                    continue;
                sx = std::min(std::max(sx, 0.0), W - 1.0);
                sy = std::min(std::max(sy, 0.0), H - 1.0);
                warpModelSample(src, 0, 0, W, H, sx, sy, code, dst, L + j, y);
            }
        }
        // Added after each row, empty or not, because the sums must stand for the next row.
        // Multiplying by the row number instead would round differently.
        sE += c[7], sQ += c[6];
        sW += c[7], sX += c[1], sY += c[4];
    }
    ownAlignedFree(left);
    ownAlignedFree(right);
}

TEST(WarpQuadDriver, UntiledWarpsOfBothKindsMatchTheModel)
{
    struct Layout {
        int channels, order, alpha, coi, dstChannels;
    };
    const Layout layouts[] = {{1, 0, 0, 0, 1}, {3, 0, 0, 0, 3}, {3, 1, 0, 0, 3}, {4, 0, 4, 0, 4}, {3, 0, 0, 2, 1}};
    std::mt19937 rng(26);
    std::uniform_real_distribution<double> jitter(-5, 5);
    for (int kind : {ZOF_WARP_BILINEAR, ZOF_WARP_PERSPECTIVE})
        for (unsigned depth : {ZOF_DEPTH_1U, ZOF_DEPTH_8U, ZOF_DEPTH_16U, ZOF_DEPTH_32F})
            for (const Layout &l : layouts)
                for (int code : {0, 1, 2}) {
                    // One-bit images are tried with a single channel only.
                    if (depth == ZOF_DEPTH_1U && l.channels != 1)
                        continue;
                    ImagePtr src = makeImage(makeShape(depth, l.channels, 17, 15, l.order, l.alpha));
                    // The alpha setting is carried over only where the destination has four
                    // channels too.
                    ImagePtr dst = makeImage(makeShape(depth, l.dstChannels, 31, 29, l.order, l.alpha && l.dstChannels == 4 ? 4 : 0));
                    fillSamples(src.get(), rng());
                    fillSamples(dst.get(), rng());
                    setRoi(src.get(), l.coi, 1, 2, 14, 12);
                    // With shifts of up to 5 the corners range from about -2 to 31, so some
                    // quadrangles reach past this region and their spans have to be cut.
                    setRoi(dst.get(), 0, 1, 1, 28, 27);
                    // Convex, and mirrored for one kind in two.
                    double q[8] = {4 + jitter(rng), 3 + jitter(rng), 26 + jitter(rng), 6 + jitter(rng),
                                   24 + jitter(rng), 25 + jitter(rng), 5 + jitter(rng), 22 + jitter(rng)};
                    // Swaps the left corners with the right ones, which keeps the shape and
                    // reverses the orientation.
                    if (rng() % 2) {
                        std::swap(q[0], q[2]), std::swap(q[1], q[3]);
                        std::swap(q[4], q[6]), std::swap(q[5], q[7]);
                    }
                    ImagePtr want = makeImage(makeShape(depth, l.dstChannels, 31, 29, l.order, l.alpha && l.dstChannels == 4 ? 4 : 0));
                    // The model starts from the same destination pixels, so those that are not
                    // written must agree as well.
                    memcpy(want->imageData, dst->imageData, static_cast<size_t>(dst->imageSize));
                    setRoi(want.get(), 0, 1, 1, 28, 27);
                    const std::vector<unsigned char> before = pixelBytes(dst.get());
                    modelQuadWarp(src.get(), want.get(), q, code, kind);
                    EXPECT_TRUE(warpQuad(src.get(), dst.get(), q, code, kind).empty());
                    // Makes sure that the warp drew something; otherwise two untouched images
                    // would pass as equal.
                    EXPECT_NE(pixelBytes(dst.get()), before);
                    ASSERT_EQ(pixelBytes(dst.get()), pixelBytes(want.get()))
                        << "kind " << kind << " depth " << depth << " channels " << l.channels << " order " << l.order
                        << " code " << code;
                }
}


// Every member of the whole-rectangle table with identity coefficients
// copies its rectangle by nearest neighbour; the tested members with bounds
// around part of the source copy only that part.
TEST(WarpQuadKernels, EveryWholeRectangleMemberCopiesWithTheIdentity)
{
    const unsigned depths[3] = {ZOF_DEPTH_8U, ZOF_DEPTH_16U, ZOF_DEPTH_32F};
    std::mt19937 rng(28);
    for (int entry = 0; entry < 24; ++entry) {
        // An index is 6 * group + 2 * depth + order. Entry 15 is 6 * 2 + 2 * 1 + 1, the tested
        // bilinear kernel for 16u planar images.
        const unsigned depth = depths[(entry % 6) / 2];
        const int order = entry % 2;
        ImagePtr src = makeImage(makeShape(depth, 3, 9, 7, order));
        ImagePtr dst = makeImage(makeShape(depth, 3, 9, 7, order));
        fillRandom(src.get(), rng());
        fillRandom(dst.get(), rng());
        ImagePtr before = makeImage(makeShape(depth, 3, 9, 7, order));
        memcpy(before->imageData, dst->imageData, static_cast<size_t>(dst->imageSize));
        const long long sl = order ? static_cast<long long>(src->widthStep) * 7 : 3;
        const long long dl = order ? static_cast<long long>(dst->widthStep) * 7 : 3;
        const OwnWarpRectEntry &e = kOwnWarpRectKernels[entry];
        const int clip[4] = {2, 1, 6, 5};
        std::vector<double> buffer(18);
        const int group = entry / 6;
        // Exactly one pointer may be set: the calls below take the first one they find, so a
        // second would go unnoticed.
        ASSERT_EQ(!!e.bilinear + !!e.perspective + !!e.bilinearClip + !!e.perspectiveClip, 1) << entry;
        ASSERT_TRUE(group == 0 ? !!e.bilinear : group == 1 ? !!e.perspective : group == 2 ? !!e.bilinearClip
                                                                                          : !!e.perspectiveClip);
        // The bilinear identity has 1 for the x term of the first coordinate and the y term of the
        // second. 8 and 6 are the last column and row, and the final 0 selects nearest neighbour.
        if (e.bilinear)
            e.bilinear(src->imageData, dst->imageData, src->widthStep, dst->widthStep, sl, dl, 3, 9, 7, 0, 1, 0, 0, 0, 0,
                       1, 0, 8, 6, 0);
        else if (e.perspective)
            e.perspective(src->imageData, dst->imageData, src->widthStep, dst->widthStep, sl, dl, 3, 9, 7, 1, 0, 0, 0,
                          1, 0, 0, 0, 1, 8, 6, 0, buffer.data());
        else if (e.bilinearClip)
            e.bilinearClip(src->imageData, dst->imageData, src->widthStep, dst->widthStep, sl, dl, 3, 9, 7, clip[0],
                           clip[1], clip[2], clip[3], 0, 1, 0, 0, 0, 0, 1, 0, 8, 6, 0);
        else
            e.perspectiveClip(src->imageData, dst->imageData, src->widthStep, dst->widthStep, sl, dl, 3, 9, 7, clip[0],
                              clip[1], clip[2], clip[3], 1, 0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, buffer.data());
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x) {
                // The source rectangle is inclusive at both ends. Under the identity a destination
                // pixel has the same coordinates as its source, so the clip bounds can be tested
                // on x and y directly.
                const bool copied = group < 2 || (x >= clip[0] && x <= clip[2] && y >= clip[1] && y <= clip[3]);
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(getSample(dst.get(), x, y, c), getSample(copied ? src.get() : before.get(), x, y, c))
                        << "entry " << entry << " at " << x << "," << y;
            }
    }
}

} // namespace
