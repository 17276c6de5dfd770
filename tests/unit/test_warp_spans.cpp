// Destination spans: the clip of a quadrangle to the rectangle and its scan
// conversion, on the worked cases and on clips that make many vertices.
#include <gtest/gtest.h>

#include <vector>

#include "core/ownmem.h"
#include "core/ownseam.h"
#include "geometry/zofwarp_spans.h"
#include "support/common/report_log.h"

namespace {

// Holds one answer of the span routine. Entry k of left and right belongs to row firstRow + k, and
// both ends of a span count. The initial rows, 0 and -1, describe an empty range.
struct Spans {
    int result = 0;
    int firstRow = 0, lastRow = -1;
    std::vector<int> left, right;
};

Spans spansOf(const std::vector<double> &quad, int xMin, int yMin, int xMax, int yMax, int orientation)
{
    Spans s;
    int *l = nullptr, *r = nullptr;
    s.result = ownGetWarpSpans(quad.data(), xMin, yMin, xMax, yMax, orientation, &l, &r, &s.firstRow, &s.lastRow);
    // The arrays are taken over only with result 1, and then the caller owns them. They are copied
    // into vectors of lastRow - firstRow + 1 entries and given back with ownAlignedFree, so the
    // tests have nothing to release.
    if (s.result == 1) {
        s.left.assign(l, l + (s.lastRow - s.firstRow + 1));
        s.right.assign(r, r + (s.lastRow - s.firstRow + 1));
        ownAlignedFree(l);
        ownAlignedFree(r);
    }
    return s;
}

TEST(WarpSpans, ASquareInsideGivesItsRowsInEitherOrientation)
{
    for (const auto &c : {std::make_pair(std::vector<double>{0, 0, 9, 0, 9, 9, 0, 9}, 1),
                          std::make_pair(std::vector<double>{9, 0, 0, 0, 0, 9, 9, 9}, 0)}) {
        const Spans s = spansOf(c.first, 0, 0, 19, 19, c.second);
        ASSERT_EQ(s.result, 1);
        EXPECT_EQ(s.firstRow, 0);
        EXPECT_EQ(s.lastRow, 9);
        EXPECT_EQ(s.left, std::vector<int>(10, 0));
        EXPECT_EQ(s.right, std::vector<int>(10, 9));
    }
}

TEST(WarpSpans, ABoundaryWithin1e14OfAPixelCentreIncludesIt)
{
    // The distance decides: 5e-15 past column 5 is within 1e-14 and the span still begins at 5,
    // while 2e-14 past it begins at 6. Doubles near 5 are about 9e-16 apart, so both offsets
    // survive in the sum.
    const Spans in = spansOf({5 + 5e-15, 0, 12, 0, 12, 4, 5 + 5e-15, 4}, 0, 0, 19, 19, 1);
    const Spans out = spansOf({5 + 2e-14, 0, 12, 0, 12, 4, 5 + 2e-14, 4}, 0, 0, 19, 19, 1);
    ASSERT_EQ(in.result, 1);
    ASSERT_EQ(out.result, 1);
    EXPECT_EQ(in.left, std::vector<int>(5, 5));
    EXPECT_EQ(out.left, std::vector<int>(5, 6));
}

TEST(WarpSpans, AQuadrangleBeyondTheRightEdgeIsCutThere)
{
    const Spans s = spansOf({10, 2, 149, 6, 140, 30, 3, 26}, 0, 0, 49, 49, 1);
    ASSERT_EQ(s.result, 1);
    for (size_t k = 0; k < s.right.size(); ++k)
        EXPECT_LE(s.right[k], 49);
    EXPECT_EQ(s.right[10], 49);
    // The clip's new vertices lie exactly on x = 49.
    ZofVertex poly[ZOF_CLIP_VERTICES] = {{10, 2}, {149, 6}, {140, 30}, {3, 26}}, scratch[ZOF_CLIP_VERTICES];
    int count = 4;
    ownClipPolygon(poly, scratch, &count, 0, 0, 49, 49);
    // Two corners lie beyond x = 49 and are replaced by two cut points, so the count stays at 4:
    // the upper edge is cut near y = 3.1 and the lower one near y = 27.3.
    ASSERT_EQ(count, 4);
    int onEdge = 0;
    for (int k = 0; k < count; ++k)
        onEdge += poly[k].x == 49.0;
    EXPECT_EQ(onEdge, 2);
}

TEST(WarpSpans, NothingToDraw)
{
    // The three cases are a sliver between rows 3 and 4 that meets no row centre, a square wholly
    // outside the rectangle, and a corner at infinity, since 1e300 * 1e300 overflows.
    EXPECT_EQ(spansOf({1, 3.2, 8, 3.2, 8, 3.9, 1, 3.9}, 0, 0, 19, 19, 1).result, 0);
    EXPECT_EQ(spansOf({30, 30, 40, 30, 40, 40, 30, 40}, 0, 0, 19, 19, 1).result, 0);
    EXPECT_EQ(spansOf({0, 0, 1e300 * 1e300, 0, 5, 5, 0, 5}, 0, 0, 19, 19, 1).result, 0);
}

TEST(WarpSpans, TouchingAtACornerGivesOnePixel)
{
    const Spans s = spansOf({-5, -5, 0, 0, -5, 5, -10, 0}, 0, 0, 19, 19, 1);
    ASSERT_EQ(s.result, 1);
    EXPECT_EQ(s.firstRow, 0);
    EXPECT_EQ(s.lastRow, 0);
    EXPECT_EQ(s.left, std::vector<int>{0});
    EXPECT_EQ(s.right, std::vector<int>{0});
}

TEST(WarpSpans, TwoVerticesOnARowTakeTheInitialValues)
{
    ZofVertex poly[2] = {{1.5, 4}, {6.2, 4}};
    int left[1], right[1];
    ownPolygonSpans(poly, 2, 1, left, right, 1, 0, 19);
    EXPECT_EQ(left[0], 2);
    EXPECT_EQ(right[0], 6);
}

// A diamond larger than the rectangle is cut at all four sides: eight
// vertices, and every row spans the rectangle's width where it is inside.
TEST(WarpSpans, AClipGivingEightVertices)
{
    ZofVertex poly[ZOF_CLIP_VERTICES] = {{10, -4}, {24, 10}, {10, 24}, {-4, 10}}, scratch[ZOF_CLIP_VERTICES];
    int count = 4;
    ownClipPolygon(poly, scratch, &count, 0, 0, 20, 20);
    EXPECT_EQ(count, 8);
    const Spans s = spansOf({10, -4, 24, 10, 10, 24, -4, 10}, 0, 0, 20, 20, 1);
    ASSERT_EQ(s.result, 1);
    EXPECT_EQ(s.firstRow, 0);
    EXPECT_EQ(s.lastRow, 20);
    for (int y = 0; y <= 20; ++y) {
        // Inside the diamond |x - 10| + |y - 10| is at most 14, so half is the reach on each side
        // of column 10. Row 0 gives 4 and the span 6..14; row 10 gives 14, cut to 0..20.
        const int half = 14 - (y < 10 ? 10 - y : y - 10);
        EXPECT_EQ(s.left[y], std::max(0, 10 - half)) << y;
        EXPECT_EQ(s.right[y], std::min(20, 10 + half)) << y;
    }
}

// Any quadrangle: every span stays in the rectangle, and a pixel is in its
// row's span exactly when its centre is inside the quadrangle.
TEST(WarpSpans, RandomParallelogramsCoverTheirInsidePixels)
{
    unsigned seed = 3;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 8) % 10000) / 10000.0;
    };
    for (int trial = 0; trial < 200; ++trial) {
        const double ox = next() * 30 - 5, oy = next() * 30 - 5;
        const double ux = next() * 20 - 10, uy = next() * 20 - 10, vx = next() * 20 - 10, vy = next() * 20 - 10;
        const double det = ux * vy - uy * vx;
        if (det > -1 && det < 1)
            continue;
        const std::vector<double> q = {ox, oy, ox + ux, oy + uy, ox + ux + vx, oy + uy + vy, ox + vx, oy + vy};
        const int orientation = det > 0 ? 1 : 0;
        const Spans s = spansOf(q, 2, 3, 21, 19, orientation);
        for (int y = 3; y <= 19; ++y)
            for (int x = 2; x <= 21; ++x) {
                bool inside = true;
                for (int k = 0; k < 4; ++k) {
                    const double ax = q[2 * k], ay = q[2 * k + 1], bx = q[(2 * k + 2) % 8], by = q[(2 * k + 3) % 8];
                    // For a point inside, the cross product with each edge has the sign of det.
                    // The small allowance of 1e-9 counts a centre on the boundary as inside, as
                    // the spans do.
                    const double cross = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
                    if ((det > 0 ? cross : -cross) < -1e-9)
                        inside = false;
                }
                const bool inSpan = s.result == 1 && y >= s.firstRow && y <= s.lastRow &&
                                    x >= s.left[y - s.firstRow] && x <= s.right[y - s.firstRow];
                ASSERT_EQ(inSpan, inside) << "trial " << trial << " at " << x << "," << y;
            }
    }
}

TEST(WarpSpans, ArraysThatCannotBeHadAreReleased)
{
    // Failing the first and then the second allocation covers both arrays; either way the result
    // is -1 and l is null afterwards. The argument 0 switches the failure off again before the
    // next check.
    for (long n = 1; n <= 2; ++n) {
        ownSeamFailNth(n);
        int *l = nullptr, *r = nullptr, first, last;
        const double q[8] = {0, 0, 9, 0, 9, 9, 0, 9};
        EXPECT_EQ(ownGetWarpSpans(q, 0, 0, 19, 19, 1, &l, &r, &first, &last), -1);
        ownSeamFailNth(0);
        EXPECT_EQ(l, nullptr);
    }
    ReportLog log;
    // The same quadrangle gives ten rows when no status is pending, so the result 0 comes from the
    // pending -3.
    zofSetErrStatus(-3);
    int *l = nullptr, *r = nullptr, first, last;
    const double q[8] = {0, 0, 9, 0, 9, 9, 0, 9};
    EXPECT_EQ(ownGetWarpSpans(q, 0, 0, 19, 19, 1, &l, &r, &first, &last), 0);
}

} // namespace
