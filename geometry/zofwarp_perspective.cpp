// Perspective mapping arithmetic: the unit square's closed-form homography
// composed with the normalisation of the source rectangle.
#include "geometry/zofwarp_perspective.h"

namespace {

// NaN passes through unchanged and then fails the threshold test in usableProduct.
double magnitude(double v) { return v < 0 ? -v : v; }

// A product whose reciprocal stands for its factors' reciprocals: finite,
// not zero and not subnormal.
bool usableProduct(double p) { return magnitude(p) >= 0x1p-1022 && p - p == 0; }

} // namespace

// A nonzero flag returns the forward matrix, zero the inverse one. All four corners count, in the
// order (x0, y0), (x1, y0), (x1, y1), (x0, y1). Nothing here rejects a zero width or height, or
// corners 1, 2 and 3 on one line, which make D zero.
void ownPerspectiveFromQuad(int x0, int y0, int x1, int y1, const double quad[8], double coeffs[9], int *orientation,
                            int flag)
{
    const double X0 = quad[0], Y0 = quad[1], X1 = quad[2], Y1 = quad[3];
    const double X2 = quad[4], Y2 = quad[5], X3 = quad[6], Y3 = quad[7];
    const double W = static_cast<double>(static_cast<long long>(x1) - x0);
    const double H = static_cast<double>(static_cast<long long>(y1) - y0);
    // Both sums are zero for a parallelogram; g and h then vanish and the map is affine. Corners
    // (0, 0), (4, 0), (3, 2), (1, 2) give Sx = -2, Sy = 0, D = -4, g = 0 and h = 1.
    const double Sx = ((X0 - X1) + X2) - X3, Sy = ((Y0 - Y1) + Y2) - Y3;
    const double a1 = X1 - X2, a2 = X3 - X2, b1 = Y1 - Y2, b2 = Y3 - Y2;
    const double D = a1 * b2 - a2 * b1;
    const double g = (Sx * b2 - a2 * Sy) / D, h = (a1 * Sy - Sx * b1) / D;
    double M[9];
    M[0] = ((X1 - X0) + g * X1) / W;
    M[1] = ((X3 - X0) + h * X3) / H;
    M[2] = (X0 - M[0] * x0) - M[1] * y0;
    M[3] = ((Y1 - Y0) + g * Y1) / W;
    M[4] = ((Y3 - Y0) + h * Y3) / H;
    M[5] = (Y0 - M[3] * x0) - M[4] * y0;
    M[6] = g / W;
    M[7] = h / H;
    // Makes the denominator 1 at (x0, y0), matching the offsets M[2] and M[5] that place this
    // point on corner 0.
    M[8] = (1 - M[6] * x0) - M[7] * y0;
    if (flag) {
        for (int k = 0; k < 9; ++k)
            coeffs[k] = M[k];
    } else {
        // This is the adjugate, not divided by the determinant: a common factor cancels when the
        // coordinates are divided by the third row.
        coeffs[0] = M[4] * M[8] - M[5] * M[7];
        coeffs[1] = M[2] * M[7] - M[1] * M[8];
        coeffs[2] = M[1] * M[5] - M[2] * M[4];
        coeffs[3] = M[5] * M[6] - M[3] * M[8];
        coeffs[4] = M[0] * M[8] - M[2] * M[6];
        coeffs[5] = M[2] * M[3] - M[0] * M[5];
        coeffs[6] = M[3] * M[7] - M[4] * M[6];
        coeffs[7] = M[1] * M[6] - M[0] * M[7];
        coeffs[8] = M[0] * M[4] - M[1] * M[3];
    }
    *orientation = (X3 - X2) * (Y0 - Y3) - (Y3 - Y2) * (X0 - X3) > 0 ? 1 : 0;
}

// Applies the matrix to the rectangle's corners in the order ownPerspectiveFromQuad expects. A
// zero w is not tested for.
void ownPerspectiveQuad(const double c[9], int x0, int y0, int x1, int y1, double quadOut[8])
{
    const int xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    for (int k = 0; k < 4; ++k) {
        const double x = xs[k], y = ys[k];
        const double w = (c[6] * x + c[7] * y) + c[8];
        quadOut[2 * k] = ((c[0] * x + c[1] * y) + c[2]) / w;
        quadOut[2 * k + 1] = ((c[3] * x + c[4] * y) + c[5]) / w;
    }
}

// The buffer must hold 2 * n doubles: x coordinates end up in the first n, y in the next n. The
// first half serves meanwhile for the reciprocals of the denominators.
void ownPerspectiveCoords(double *buffer, int n, double w0, double dw, double nx0, double dnx, double ny0,
                          double dny)
{
    if (n <= 0)
        return;
    const double dw4 = 4 * dw;
    double start = w0;
    int j = 0;
    // Group starts advance by 4 * dw, members within a group by dw; changing either path can alter
    // the last bits.
    for (; j + 4 <= n; j += 4, start += dw4) {
        const double wa = start, wb = wa + dw, wc = wb + dw, wd = wc + dw;
        const double p = ((wa * wb) * wc) * wd;
        if (usableProduct(p)) {
            // One division serves four values. For 1, 2, 4, 8 the product is 64, and the second
            // reciprocal is (1 * 4 * 8) / 64 = 0.5.
            const double R = 1 / p;
            buffer[j] = ((wb * wc) * wd) * R;
            buffer[j + 1] = ((wa * wc) * wd) * R;
            buffer[j + 2] = ((wa * wb) * wd) * R;
            buffer[j + 3] = ((wa * wb) * wc) * R;
        } else {
            // One tiny, huge or zero factor would spoil the shared
            // reciprocal for the others.
            buffer[j] = 1 / wa;
            buffer[j + 1] = 1 / wb;
            buffer[j + 2] = 1 / wc;
            buffer[j + 3] = 1 / wd;
        }
    }
    // One to three values may remain, and start already belongs to the first of them.
    const int tail = n - j;
    if (tail == 3) {
        const double wa = start, wb = wa + dw, wc = wb + dw;
        const double p = (wa * wb) * wc;
        if (usableProduct(p)) {
            const double R = 1 / p;
            buffer[j] = (wb * wc) * R;
            buffer[j + 1] = (wa * wc) * R;
            buffer[j + 2] = (wa * wb) * R;
        } else {
            buffer[j] = 1 / wa;
            buffer[j + 1] = 1 / wb;
            buffer[j + 2] = 1 / wc;
        }
    } else if (tail == 2) {
        const double wa = start, wb = wa + dw;
        const double p = wa * wb;
        if (usableProduct(p)) {
            const double R = 1 / p;
            buffer[j] = wb * R;
            buffer[j + 1] = wa * R;
        } else {
            buffer[j] = 1 / wa;
            buffer[j + 1] = 1 / wb;
        }
    } else if (tail == 1) {
        buffer[j] = 1 / start;
    }
    double nx = nx0, ny = ny0;
    for (int k = 0; k < n; ++k) {
        // The y value must be written first, because the next statement overwrites the reciprocal
        // it uses.
        buffer[n + k] = ny * buffer[k];
        buffer[k] = nx * buffer[k];
        nx += dnx;
        ny += dny;
    }
}
