// Bilinear mapping arithmetic.  With u, v the fractions across and down the
// source rectangle, a point goes to P0 + u·e + v·f + u·v·g; the inverse
// solves the quadratic in u that crossing with f + u·g leaves, in one of four
// forms chosen by which opposite edges are parallel.
#include "geometry/zofwarp_bilinear.h"

#include <emmintrin.h>

namespace {

struct Vec {
    double x, y;
};

// The sign tells which way b turns from a, and parallel vectors give 0: cross of (1, 0) and (0, 1)
// is 1, swapped it is -1.
double cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }
double magnitude(double v) { return v < 0 ? -v : v; }
// The correctly rounded square root, by the instruction itself.
double squareRoot(double v) { return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(v))); }

// Parallel edges below this cross product (absolute, not scaled by the
// quadrangle) make the quadratic lose a term.
const double kParallel = 1e-10;

// One position from the three forms.
inline bool rule(double B, double Q, double E, double kw, double offset, int caseNumber, int rootFlag, double *sx,
                 double *sy)
{
    switch (caseNumber) {
    // No opposite edges are parallel, so the quadratic stays. B is half its linear term and Q its
    // constant term, which leaves B ± sqrt(B² - Q) without a further division; w is the distance
    // from x0 in source pixels, and y then follows linearly from w through kw.
    case 0: {
        const double root = squareRoot(B * B - Q);
        // For a convex quadrangle the flag picks the root that stays finite as K shrinks towards
        // 0; the other root lies far outside the rectangle.
        const double w = rootFlag ? B + root : B - root;
        *sx = offset + w;
        *sy = E + kw * w;
        return true;
    }
    // K counts as zero, so the u² term is gone and u is a plain quotient; here offset is x0. A
    // point where B is 0 gives a value that is not finite.
    case 1:
        *sx = Q / B + offset;
        *sy = E;
        return true;
    // L counts as zero, so x comes directly from Q and it is y that needs the division; here
    // offset is y0, not x0.
    case 2:
        *sx = Q;
        *sy = E / B + offset;
        return true;
    // A parallelogram: both positions are linear, with x0 and y0 already folded into Q and E.
    case 3:
        *sx = Q;
        *sy = E;
        return true;
    default:
        return false;
    }
}

} // namespace

void ownBilinearFromQuad(int x0, int y0, int x1, int y1, const double quad[8], double fwd[8], double inv[11],
                         int *caseNumber, int *rootFlag, int *orientation, int forward)
{
    // The corners pair with (x0, y0), (x1, y0), (x1, y1), (x0, y1) in that order; another order
    // would swap or mirror the axes.
    const Vec P0{quad[0], quad[1]}, P1{quad[2], quad[3]}, P2{quad[4], quad[5]}, P3{quad[6], quad[7]};
    *orientation = cross(Vec{P3.x - P2.x, P3.y - P2.y}, Vec{P0.x - P3.x, P0.y - P3.y}) > 0 ? 1 : 0;
    if (forward) {
        // In 64 bits: a rectangle of more than 2^31 pixels is valid.
        const double D = static_cast<double>((static_cast<long long>(x1) - x0) * (static_cast<long long>(y1) - y0));
        const double p[2][4] = {{P0.x, P1.x, P2.x, P3.x}, {P0.y, P1.y, P2.y, P3.y}};
        for (int k = 0; k < 2; ++k) {
            const double *c = p[k];
            double *a = fwd + 4 * k;
            a[0] = (((c[0] - c[1]) + c[2]) - c[3]) / D;
            a[1] = ((c[1] - c[0]) * y1 + (c[3] - c[2]) * y0) / D;
            a[2] = ((c[3] - c[0]) * x1 - (c[2] - c[1]) * x0) / D;
            // Solved last, by putting corner P0 back into the formula, so it needs a[0] to a[2].
            // Source (0, 0) - (10, 10) with X corners 0, 20, 20, 0 gives 0, 2, 0, 0, which is X =
            // 2x.
            a[3] = ((c[0] - (a[0] * x0) * y0) - a[1] * x0) - a[2] * y0;
        }
        return;
    }
    const double W = static_cast<double>(static_cast<long long>(x1) - x0);
    const double H = static_cast<double>(static_cast<long long>(y1) - y0);
    const Vec e{P1.x - P0.x, P1.y - P0.y}, f{P3.x - P0.x, P3.y - P0.y};
    // g is the amount by which the quadrangle misses being a parallelogram, and is zero for one.
    const Vec g{((P0.x - P1.x) + P2.x) - P3.x, ((P0.y - P1.y) + P2.y) - P3.y};
    // K is zero when the edges P0P1 and P3P2 are parallel, L when P0P3 and P1P2 are.
    const double J = cross(e, f), K = cross(e, g), L = cross(f, g);
    // Written as negated comparisons so that a NaN counts as parallel.
    const bool kParallelEdges = !(magnitude(K) > kParallel), lParallelEdges = !(magnitude(L) > kParallel);
    // The trapezoid (0, 0), (10, 0), (8, 10), (2, 10) has g = (-4, 0), K = 0 and L = 40, so it is
    // case 1.
    const int c = kParallelEdges ? (lParallelEdges ? 3 : 1) : (lParallelEdges ? 2 : 0);
    *caseNumber = c;
    *rootFlag = (*orientation == 1 && K > 0) || (*orientation == 0 && K < 0) ? 1 : 0;
    // These terms fold the subtraction of P0 into the constants, so the forms take destination x
    // and y as they are.
    const double P0g = cross(Vec{P0.x, P0.y}, g), P0f = cross(Vec{P0.x, P0.y}, f), P0e = cross(Vec{P0.x, P0.y}, e);
    const double W2 = W * W;
    switch (c) {
    case 0:
        inv[0] = (W * g.y) / (2 * K);
        inv[1] = (-W * g.x) / (2 * K);
        inv[2] = (-W * (J + P0g)) / (2 * K);
        inv[3] = (-H * K) / (W * L);
        inv[4] = (-W2 * f.y) / K;
        inv[5] = (H * g.y) / L;
        inv[6] = (W2 * f.x) / K;
        inv[7] = (-H * g.x) / L;
        inv[8] = (W2 * P0f) / K;
        inv[9] = y0 - (H * P0g) / L;
        inv[10] = x0;
        break;
    case 1:
        inv[0] = -g.y;
        inv[1] = g.x;
        inv[2] = J + P0g;
        inv[3] = 0;
        inv[4] = W * f.y;
        inv[5] = (H * g.y) / L;
        inv[6] = -W * f.x;
        inv[7] = (-H * g.x) / L;
        inv[8] = -W * P0f;
        inv[9] = y0 - (H * P0g) / L;
        inv[10] = x0;
        break;
    case 2:
        inv[0] = -g.y;
        inv[1] = g.x;
        inv[2] = P0g - J;
        inv[3] = 0;
        inv[4] = (W * g.y) / K;
        inv[5] = H * e.y;
        inv[6] = (-W * g.x) / K;
        inv[7] = -H * e.x;
        inv[8] = x0 - (W * P0g) / K;
        inv[9] = -H * P0e;
        inv[10] = y0;
        break;
    // J is the signed area of the parallelogram. If it is 0 the entries are not finite, and
    // ownWarp draws nothing from such a mapping.
    default:
        inv[0] = inv[1] = inv[2] = inv[3] = 0;
        inv[4] = (W * f.y) / J;
        inv[5] = (-H * e.y) / J;
        inv[6] = (-W * f.x) / J;
        inv[7] = (H * e.x) / J;
        inv[8] = x0 - (W * P0f) / J;
        inv[9] = y0 + (H * P0e) / J;
        inv[10] = 0;
        break;
    }
}

bool ownBilinearPosition(const double inv[11], double x, double y, int caseNumber, int rootFlag, double *sx,
                         double *sy)
{
    // The block interleaves its forms: B uses entries 0 to 2, Q entries 4, 6, 8 and E entries 5,
    // 7, 9.
    const double B = (inv[0] * x + inv[1] * y) + inv[2];
    const double Q = (inv[4] * x + inv[6] * y) + inv[8];
    const double E = (inv[5] * x + inv[7] * y) + inv[9];
    return rule(B, Q, E, inv[3], inv[10], caseNumber, rootFlag, sx, sy);
}

void ownBilinearCoords(float *buffer, int n, double E0, double dE, double Q0, double dQ, double B0, double dB,
                       double kw, double offset, int caseNumber, int rootFlag)
{
    // This test must precede the loop, because rule would leave sx and sy unset for an unknown
    // case.
    if (n <= 0 || caseNumber < 0 || caseNumber > 3)
        return;
    double E = E0, Q = Q0, B = B0;
    for (int j = 0; j < n; ++j) {
        double sx, sy;
        rule(B, Q, E, kw, offset, caseNumber, rootFlag, &sx, &sy);
        buffer[j] = static_cast<float>(sx);
        buffer[n + j] = static_cast<float>(sy);
        // The forms are linear along a row, so an addition per pixel replaces the products; the
        // last bits may differ from ownBilinearPosition at the same point.
        E += dE;
        Q += dQ;
        B += dB;
    }
}

void ownBilinearQuad(const double inv[11], int x0, int y0, int x1, int y1, double quadOut[8], int caseNumber,
                     int rootFlag)
{
    if (caseNumber < 0 || caseNumber > 3)
        return;
    const int xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    for (int k = 0; k < 4; ++k)
        ownBilinearPosition(inv, xs[k], ys[k], caseNumber, rootFlag, &quadOut[2 * k], &quadOut[2 * k + 1]);
}
