// Clipping a quadrangle to the destination rectangle (one pass per side)
// and turning the clipped polygon into one run of columns per row.
#include "geometry/zofwarp_spans.h"

#include "core/ownmem.h"
#include "core/zoferr.h"
#include "geometry/zofwarp.h"

namespace {

// One clip pass, told for the coordinate `Axis` (0: x, 1: y) against a bound
// that keeps the side above it (Upper false: v >= bound) or below it (Upper
// true: v <= bound).  Points on the bound are inside.
template <int Axis, bool Upper>
struct ClipSide {
    static double along(const ZofVertex &v) { return Axis == 0 ? v.x : v.y; }
    static double across(const ZofVertex &v) { return Axis == 0 ? v.y : v.x; }
    // Both tests are strict, so a point on the bound is neither inside nor outside; pass relies on
    // this third case.
    static bool inside(double v, double b) { return Upper ? v < b : v > b; }
    static bool outside(double v, double b) { return Upper ? v > b : v < b; }

    // Walks the closed polygon edge by edge and emits what the kept side needs of each edge. The
    // extreme is the polygon's furthest coordinate towards the bound; if it does not pass the
    // bound, the vertices are only copied.
    static void pass(ZofVertex *in, ZofVertex *out, int *count, double extreme, int bound)
    {
        const int n = *count;
        const double b = bound;
        if (!outside(extreme, b)) {
            for (int k = 0; k < n; ++k)
                out[k] = in[k];
            return;
        }
        // The first vertex is repeated at the end to close the loop, so the input array needs room
        // for one vertex more than count.
        in[n] = in[0];
        int emitted = 0;
        for (int k = 1; k <= n; ++k) {
            const ZofVertex prev = in[k - 1];
            const ZofVertex cur = in[k];
            const double p = along(prev), c = along(cur);
            // An edge that starts outside or on the bound and ends outside adds nothing; a start
            // on the bound was emitted as the end of its own edge.
            if (!inside(p, b) && outside(c, b))
                continue;
            if (c == b) {
                out[emitted++] = cur;
            } else if ((outside(p, b) && inside(c, b)) || (inside(p, b) && outside(c, b))) {
                // The divisor cannot be zero, as p and c lie strictly on opposite sides. The
                // clipped coordinate is set to b itself rather than computed, so later comparisons
                // with the bound are exact. Edge (0,0) to (4,8) against y = 2 gives x = 4 / 8 * 2
                // = 1.
                const double o = (across(cur) - across(prev)) / (c - p) * (b - p) + across(prev);
                out[emitted++] = Axis == 0 ? ZofVertex{b, o} : ZofVertex{o, b};
                if (inside(c, b))
                    out[emitted++] = cur;
            } else {
                out[emitted++] = cur;
            }
        }
        *count = emitted;
    }
};

void extremes(const ZofVertex *poly, int count, double *minX, double *maxX, double *minY, double *maxY)
{
    *minX = *maxX = poly[0].x;
    *minY = *maxY = poly[0].y;
    for (int k = 1; k < count; ++k) {
        if (poly[k].x < *minX)
            *minX = poly[k].x;
        if (poly[k].x > *maxX)
            *maxX = poly[k].x;
        if (poly[k].y < *minY)
            *minY = poly[k].y;
        if (poly[k].y > *maxY)
            *maxY = poly[k].y;
    }
}

// x lying less than 1e-14 beyond a whole number counts as on it, so that
// a pixel centre on the boundary (up to rounding) is inside.
double snappedCeil(double x)
{
    const double c = ownWarpCeil(x);
    // For x a hair above 5, c is 6 and 1 - (c - x) is that hair, so the result is 5. A whole x
    // gives 1 here and keeps c.
    return 1.0 - (c - x) < 1e-14 ? c - 1 : c;
}

double snappedFloor(double x)
{
    const double f = ownWarpFloor(x);
    return 1.0 - (x - f) < 1e-14 ? f + 1 : f;
}

// One boundary chain of the walk: its current edge and where it ends.
struct Chain {
    int end;
    double xs, ys, slope;
};

} // namespace

void ownClipPolygonTop(ZofVertex *in, ZofVertex *out, int *count, double extreme, int bound)
{
    ClipSide<1, false>::pass(in, out, count, extreme, bound);
}

void ownClipPolygonBottom(ZofVertex *in, ZofVertex *out, int *count, double extreme, int bound)
{
    ClipSide<1, true>::pass(in, out, count, extreme, bound);
}

void ownClipPolygonLeft(ZofVertex *in, ZofVertex *out, int *count, double extreme, int bound)
{
    ClipSide<0, false>::pass(in, out, count, extreme, bound);
}

void ownClipPolygonRight(ZofVertex *in, ZofVertex *out, int *count, double extreme, int bound)
{
    ClipSide<0, true>::pass(in, out, count, extreme, bound);
}

// Leaves the result in poly whichever way it returns; scratch is working space of the same
// capacity. A count of 0 means the polygon misses the rectangle, while one that merely touches it
// is kept.
void ownClipPolygon(ZofVertex *poly, ZofVertex *scratch, int *count, int xMin, int yMin, int xMax, int yMax)
{
    if (*count <= 0)
        return;
    double minX, maxX, minY, maxY;
    extremes(poly, *count, &minX, &maxX, &minY, &maxY);
    if (yMin > maxY || yMax < minY || xMin > maxX || xMax < minX) {
        *count = 0;
        return;
    }
    if (!(maxY > yMax || minY < yMin || maxX > xMax || minX < xMin)) {
        for (int k = 0; k < *count; ++k)
            scratch[k] = poly[k];
        return;
    }
    // The four passes alternate between the arrays, and the even number brings the result back to
    // poly. The extremes are those of the unclipped polygon; an outdated one at worst runs a pass
    // that has nothing to cut.
    ownClipPolygonTop(poly, scratch, count, minY, yMin);
    ownClipPolygonBottom(scratch, poly, count, maxY, yMax);
    ownClipPolygonLeft(poly, scratch, count, minX, xMin);
    ownClipPolygonRight(scratch, poly, count, maxX, xMax);
    // Clipping through a corner can emit the same point twice in a row; such repeats are closed
    // up.
    for (int i = 1; i < *count;) {
        if (poly[i].x == poly[i - 1].x && poly[i].y == poly[i - 1].y) {
            for (int k = i + 1; k < *count; ++k)
                poly[k - 1] = poly[k];
            --*count;
        } else {
            ++i;
        }
    }
}

// Walks two chains down from the topmost vertex, one backwards and one forwards through the array,
// and stores for each row the columns between them. Row 0 is the first whole y at or below the top
// vertex.
void ownPolygonSpans(const ZofVertex *poly, int count, int orientation, int *left, int *right, int n, int xMin,
                     int xMax)
{
    // Rows start as empty runs, left beyond right, and stay so if the walk never reaches them.
    for (int k = 0; k < n; ++k) {
        left[k] = xMax + 1;
        right[k] = xMin - 1;
    }
    if (count <= 0 || n <= 0)
        return;
    // Every stored column is clamped to the rectangle, which also keeps the
    // conversions to int exact.
    auto store = [&](long long row, double l, double r) {
        if (row < 0 || row >= n)
            return;
        left[row] = l < xMin ? xMin : l > xMax + 1 ? xMax + 1 : static_cast<int>(l);
        right[row] = r > xMax ? xMax : r < xMin - 1 ? xMin - 1 : static_cast<int>(r);
    };
    int top = 0;
    for (int k = 1; k < count; ++k)
        if (poly[k].y < poly[top].y)
            top = k;
    const double row0 = ownWarpCeil(poly[top].y);
    if (count == 1) {
        const double f = ownWarpFloor(poly[0].x);
        store(0, f, f);
        return;
    }
    {
        // Row 0 is filled from the first two vertices beforehand: if the polygon is just a
        // horizontal segment, the first advance finds no sloping edge and the walk ends without
        // storing a row.
        const double a = poly[0].x, b = poly[1].x;
        store(0, ownWarpCeil(a < b ? a : b), ownWarpFloor(a > b ? a : b));
    }
    Chain back{top, 0, 0, 0}, fwd{top, 0, 0, 0};
    double nextRow = row0;
    // Advances a chain to its next edge that is not horizontal; false when
    // the walk is finished.
    auto advance = [&](Chain &chain, const Chain &other, int dir) {
        int v = chain.end;
        for (int guard = 0; guard < count; ++guard) {
            const int u = dir < 0 ? (v == 0 ? count - 1 : v - 1) : (v == count - 1 ? 0 : v + 1);
            const double dy = poly[u].y - poly[v].y;
            if (dy == 0) {
                // Meeting the other chain's end across a horizontal edge means that the flat
                // bottom has been reached.
                if (u == other.end)
                    return false;
                v = u;
                continue;
            }
            chain.end = u;
            chain.xs = poly[v].x;
            chain.ys = poly[v].y;
            chain.slope = (poly[u].x - poly[v].x) / dy;
            return true;
        }
        return false;
    };
    // A convex polygon is walked in at most count advances; the bound ends
    // the walk of any other.
    for (int steps = 0; steps < count; ++steps) {
        // Both heights are taken before either chain moves, so chains that end level both advance,
        // as they do at the start.
        const double yb = poly[back.end].y, yf = poly[fwd.end].y;
        if (yb <= yf && !advance(back, fwd, -1))
            return;
        if (yb >= yf && !advance(fwd, back, +1))
            return;
        // Up to the nearer of the two edge ends both edges stay valid, so these rows form one
        // band.
        const double yEnd = poly[back.end].y < poly[fwd.end].y ? poly[back.end].y : poly[fwd.end].y;
        const double bandEnd = ownWarpFloor(yEnd);
        for (double y = nextRow; y <= bandEnd; y += 1) {
            const double xb = (y - back.ys) * back.slope + back.xs;
            const double xf = (y - fwd.ys) * fwd.slope + fwd.xs;
            const long long row = static_cast<long long>(y - row0);
            // Orientation 1 puts the backward chain on the left. With edges from (4,0) to (0,8)
            // and from (4,0) to (8,8), row 3 crosses at 2.5 and 5.5 and stores columns 3 to 5.
            if (orientation == 1)
                store(row, snappedCeil(xb), snappedFloor(xf));
            else
                store(row, snappedCeil(xf), snappedFloor(xb));
        }
        // A row on a vertex belongs to the band ending there, and the next band starts one below.
        // A band too thin to hold a row leaves nextRow alone.
        if (bandEnd + 1 > nextRow)
            nextRow = bandEnd + 1;
        if (back.end == fwd.end)
            return;
    }
}

// Returns 1 with two arrays that the caller then owns, indexed from firstRow; 0 when there is
// nothing to draw or an error status is already set; -1 when allocation fails. The outputs are
// written only on 1, and a single row may still be empty, with left above right.
int ownGetWarpSpans(const double quad[8], int xMin, int yMin, int xMax, int yMax, int orientation, int **left,
                    int **right, int *firstRow, int *lastRow)
{
    ZofVertex poly[ZOF_CLIP_VERTICES], scratch[ZOF_CLIP_VERTICES];
    for (int k = 0; k < 4; ++k) {
        // A NaN or infinite corner is turned away before any comparison or conversion to int.
        if (!ownWarpFinite(quad[2 * k]) || !ownWarpFinite(quad[2 * k + 1]))
            return 0;
        poly[k] = ZofVertex{quad[2 * k], quad[2 * k + 1]};
    }
    int count = 4;
    ownClipPolygon(poly, scratch, &count, xMin, yMin, xMax, yMax);
    if (count <= 0)
        return 0;
    double minX, maxX, minY, maxY;
    extremes(poly, count, &minX, &maxX, &minY, &maxY);
    // The clipped polygon lies in the rectangle, so these are ints.
    const int first = static_cast<int>(ownWarpCeil(minY));
    const int last = static_cast<int>(ownWarpFloor(maxY));
    const long long n = static_cast<long long>(last) - first + 1;
    // No whole row or column in the polygon's extent means no pixel centre: x from 3.2 to 3.7
    // gives floor 3 below ceil 4.
    if (n <= 0 || ownWarpFloor(maxX) < ownWarpCeil(minX))
        return 0;
    int *l = static_cast<int *>(ownAlignedAllocSize(n * static_cast<long long>(sizeof(int))));
    int *r = static_cast<int *>(ownAlignedAllocSize(n * static_cast<long long>(sizeof(int))));
    if (!l || !r) {
        ownAlignedFree(l);
        ownAlignedFree(r);
        return -1;
    }
    if (ownGetErrStatus() < 0) {
        ownAlignedFree(l);
        ownAlignedFree(r);
        return 0;
    }
    // The first row matches index 0 of the arrays, because ownPolygonSpans starts from the same
    // rounded-up minimum y.
    ownPolygonSpans(poly, count, orientation, l, r, static_cast<int>(n), xMin, xMax);
    *left = l;
    *right = r;
    *firstRow = first;
    *lastRow = last;
    return 1;
}
