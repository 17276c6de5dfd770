/*
 * Computes, pixel by pixel in plain scalar arithmetic, what an affine warp leaves in the
 * destination image. warpModelAffine picks the sampling code, clips both rectangles and maps the
 * source corners through the matrix; warpModelPiece inverts that mapping, walks the covered
 * destination rows and has warpModelSample fill each covered pixel. No state is kept between
 * calls. The grouping of sums, the running additions and the narrowing to float all reach the last
 * bits, so an algebraically equal rewrite can change the expected bytes.
 */
#include "support/common/warp_model.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "geometry/zofwarp_sincos.h"
#include "support/common/pixels.h"

namespace {

// Rounds up, but an x less than 1e-14 above an integer counts as that integer: 3 + 5e-15 gives 3,
// not 4. Rounding noise in an edge position then does not drop a pixel from the row.
double snapCeil(double x)
{
    const double c = ceil(x);
    return 1.0 - (c - x) < 1e-14 ? c - 1 : c;
}

// Mirror of snapCeil for the right end of a row: 3 - 5e-15 gives 3, not 2.
double snapFloor(double x)
{
    const double f = floor(x);
    return 1.0 - (x - f) < 1e-14 ? f + 1 : f;
}

// The x extent of the quadrangle on the line y; false when it misses it.
bool extentAt(const double q[8], double y, double *xl, double *xr)
{
    bool any = false;
    for (int k = 0; k < 4; ++k) {
        const double ax = q[2 * k], ay = q[2 * k + 1];
        const double bx = q[(2 * k + 2) % 8], by = q[(2 * k + 3) % 8];
        if (y < std::min(ay, by) || y > std::max(ay, by))
            continue;
        double xs[2];
        int n = 0;
        // A horizontal edge has no single crossing and would divide by zero below, so both its
        // ends count.
        if (ay == by) {
            xs[n++] = ax;
            xs[n++] = bx;
        } else {
            xs[n++] = (y - ay) * ((bx - ax) / (by - ay)) + ax;
        }
        for (int i = 0; i < n; ++i) {
            if (!any) {
                *xl = *xr = xs[i];
                any = true;
            }
            *xl = std::min(*xl, xs[i]);
            *xr = std::max(*xr, xs[i]);
        }
    }
    return any;
}

double value(const ZofImage *image, int x, int y, int c)
{
    const uint32_t bits = getSample(image, x, y, c);
    // getSample returns raw bits; for 32F they are the float's own pattern and must be copied, not
    // converted.
    if (image->depth == ZOF_DEPTH_32F) {
        float f;
        memcpy(&f, &bits, 4);
        return f;
    }
    return bits;
}

uint32_t floatBits(double v)
{
    const float f = static_cast<float>(v);
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return bits;
}

// Weights of four neighbouring samples for a position f past the second one. f = 0 gives 0, 1, 0,
// 0 and f = 0.5 gives -0.0625, 0.5625, 0.5625, -0.0625. The polynomials also hold for f from -1 to
// 2, which the shifted windows at the borders rely on.
void cubicWeights(float f, double w[4])
{
    const double t = f, t2 = t * t, t3 = t2 * t;
    w[0] = (0.5 * t2 - t3 / 6) - t / 3;
    w[1] = ((0.5 * t3 - t2) - 0.5 * t) + 1;
    w[2] = (t + 0.5 * t2) - 0.5 * t3;
    w[3] = t3 / 6 - t / 6;
}

// First of the four samples around cell i, moved inwards so that all four stay in 0..w - 1; needs
// w >= 4. With w = 8, cell 3 starts at 2, cell 0 at 0 and cell 6 at 4.
int cubicStart(int i, int w)
{
    if (i >= w - 2)
        return w - 4;
    if (i <= 0)
        return 0;
    return i - 1;
}

} // namespace

void warpModelSample(const ZofImage *src, int srcX, int srcY, int W, int H, double sx, double sy, int code,
                     ZofImage *dst, int ox, int oy)
{
    int srcFirst, n, dstFirst, dn;
    processedChannels(src, &srcFirst, &n);
    processedChannels(dst, &dstFirst, &dn);
    auto at = [&](int ix, int iy, int ch) { return value(src, srcX + ix, srcY + iy, srcFirst + ch); };
    // Nearest copies the raw bits without interpreting them, so it suits every depth. The clamp
    // keeps positions just outside the window on its border samples.
    if (code == 0 || src->depth == ZOF_DEPTH_1U) {
        int ix = static_cast<int>(std::min(std::max(trunc(sx + 0.5), 0.0), W - 1.0));
        int iy = static_cast<int>(std::min(std::max(trunc(sy + 0.5), 0.0), H - 1.0));
        for (int k = 0; k < n; ++k)
            setSample(dst, ox, oy, dstFirst + k, getSample(src, srcX + ix, srcY + iy, srcFirst + k));
        return;
    }
    if (code == 1) {
        // Splits a position into the left sample of a pair and a fraction. The 1e-7 lifts
        // positions that fell just short of an integer, so the fraction can be slightly negative.
        // At or past the last sample the last pair is used with fraction 1, so i + 1 stays inside;
        // this needs size >= 2.
        auto index = [](double s, int size, int *i, double *f) {
            const double t = trunc(s + 1e-7);
            if (t >= size - 1) {
                *i = size - 2;
                *f = 1.0;
            } else if (t < 0) {
                *i = 0;
                *f = 0.0;
            } else {
                *i = static_cast<int>(t);
                *f = s - *i;
            }
        };
        int ix, iy;
        double fx, fy;
        index(sx, W, &ix, &fx);
        index(sy, H, &iy, &fy);
        for (int k = 0; k < n; ++k) {
            const double a = at(ix, iy, k), b = at(ix + 1, iy, k);
            const double cc = at(ix, iy + 1, k), d = at(ix + 1, iy + 1, k);
            const double top = a + (b - a) * fx, bottom = cc + (d - cc) * fx;
            const double v = top + (bottom - top) * fy;
            setSample(dst, ox, oy, dstFirst + k,
                      src->depth == ZOF_DEPTH_32F ? floatBits(v)
                                                    : static_cast<uint32_t>(static_cast<int>(v + 0.5)));
        }
        return;
    }
    const int x0 = cubicStart(static_cast<int>(trunc(sx + 1e-7)), W);
    const int y0 = cubicStart(static_cast<int>(trunc(sy + 1e-7)), H);
    double wx[4], wy[4];
    // The fraction is measured from the second sample of the window. With W = 8 and sx = 6.25 the
    // window starts at 4 and the fraction is 1.25, between its third and fourth samples.
    cubicWeights(static_cast<float>((sx - x0) - 1.0), wx);
    cubicWeights(static_cast<float>((sy - y0) - 1.0), wy);
    for (int k = 0; k < n; ++k) {
        double rr[4];
        for (int j = 0; j < 4; ++j)
            rr[j] = ((wx[0] * at(x0, y0 + j, k) + wx[1] * at(x0 + 1, y0 + j, k)) + wx[2] * at(x0 + 2, y0 + j, k)) +
                    wx[3] * at(x0 + 3, y0 + j, k);
        const double v = ((wy[0] * rr[0] + wy[1] * rr[1]) + wy[2] * rr[2]) + wy[3] * rr[3];
        uint32_t bits;
        if (src->depth == ZOF_DEPTH_32F) {
            bits = floatBits(v);
        } else {
            const double max = src->depth == ZOF_DEPTH_8U ? 255 : 65535;
            // Cubic weights can be negative, so sums may overshoot the range and are clamped. The
            // negated comparison also sends NaN to the maximum instead of into the integer cast.
            bits = !(v <= max) ? static_cast<uint32_t>(max) : v < 0 ? 0u : static_cast<uint32_t>(static_cast<int>(v + 0.5));
        }
        setSample(dst, ox, oy, dstFirst + k, bits);
    }
}

bool warpModelBounds(const ZofImage *image, int b[4])
{
    // 64-bit values keep offset plus size from overflowing. An ROI at 8 of width 5 on a 10-pixel
    // row ends at 12 and is cut to 8..9.
    long long x0 = 0, y0 = 0, x1 = image->width - 1, y1 = image->height - 1;
    if (const ZofROI *r = image->roi) {
        if (r->width <= 0 || r->height <= 0)
            return false;
        x0 = r->offsetX;
        y0 = r->offsetY;
        x1 = x0 + r->width - 1;
        y1 = y0 + r->height - 1;
        if (x1 < 0 || y1 < 0 || x0 >= image->width || y0 >= image->height)
            return false;
        x0 = std::max(x0, 0LL);
        y0 = std::max(y0, 0LL);
        x1 = std::min(x1, image->width - 1LL);
        y1 = std::min(y1, image->height - 1LL);
    }
    b[0] = static_cast<int>(x0);
    b[1] = static_cast<int>(y0);
    b[2] = static_cast<int>(x1);
    b[3] = static_cast<int>(y1);
    return true;
}

void warpModelQuad(const double m[6], const int b[4], double q[8])
{
    const int xs[4] = {b[0], b[2], b[2], b[0]}, ys[4] = {b[1], b[1], b[3], b[3]};
    for (int k = 0; k < 4; ++k) {
        q[2 * k] = (m[0] * xs[k] + m[1] * ys[k]) + m[2];
        q[2 * k + 1] = (m[3] * xs[k] + m[4] * ys[k]) + m[5];
    }
}

// Uses the edges from corner 0 to 1 and from 1 to 2; k is the reciprocal of their cross product,
// so the quadrangle needs a nonzero area. Doubling a source of 0..3 by 0..3 gives edges of length
// 6, k = 1/36 and c[0] = 6 * 3 / 36 = 0.5. c[2] and c[5] then send corner 0 back to (b[0], b[1]).
int warpModelInverse(const int b[4], const double q[8], double c[6])
{
    const double w = b[2] - b[0], h = b[3] - b[1];
    const double ux = q[2] - q[0], uy = q[3] - q[1], vx = q[4] - q[2], vy = q[5] - q[3];
    const double k = 1.0 / (vy * ux - uy * vx);
    c[0] = vy * w * k;
    c[1] = -vx * w * k;
    c[3] = -uy * h * k;
    c[4] = ux * h * k;
    c[2] = (b[0] - c[0] * q[0]) - c[1] * q[1];
    c[5] = (b[1] - c[3] * q[0]) - c[4] * q[1];
    return k > 0 ? 1 : 0;
}

void warpModelPiece(const WarpPiece &p)
{
    double c[6];
    warpModelInverse(p.srcBounds, p.quad, c);
    const int *r = p.dstRect;
    int srcFirst, n, dstFirst, dn;
    processedChannels(p.src, &srcFirst, &n);
    processedChannels(p.dst, &dstFirst, &dn);
    const int W = p.srcWidth, H = p.srcHeight;
    double qMinY = p.quad[1], qMaxY = p.quad[1];
    for (int k = 1; k < 4; ++k) {
        qMinY = std::min(qMinY, p.quad[2 * k + 1]);
        qMaxY = std::max(qMaxY, p.quad[2 * k + 1]);
    }
    // The first row whose line meets the quadrangle inside the rectangle
    // starts the positions.
    int firstRow = -1;
    // The -1e9 limit keeps the cast to int defined for corners far in the negative direction.
    for (int y = std::max(r[1], static_cast<int>(ceil(std::max(qMinY, -1e9)))); y <= r[3]; ++y) {
        double xl, xr;
        if (y > qMaxY)
            break;
        if (extentAt(p.quad, y, &xl, &xr) && xl <= r[2] && xr >= r[0]) {
            firstRow = y;
            break;
        }
    }
    if (firstRow < 0)
        return;
    // Only the first row's position is a product; later rows add c[1] and c[4]. The rounding thus
    // depends on firstRow, and the additions sit in the loop header so that skipped rows advance
    // too.
    double rowX = c[1] * firstRow + c[2], rowY = c[4] * firstRow + c[5];
    for (int y = firstRow; y <= r[3]; ++y, rowX += c[1], rowY += c[4]) {
        double xl, xr;
        if (!extentAt(p.quad, y, &xl, &xr))
            continue;
        const double lo = std::max(snapCeil(xl), static_cast<double>(r[0]));
        const double hi = std::min(snapFloor(xr), static_cast<double>(r[2]));
        if (lo > hi)
            continue;
        // Likewise the position is multiplied out once, at the first covered pixel, then stepped
        // by addition.
        double sx = c[0] * lo + rowX, sy = c[3] * lo + rowY;
        for (int x = static_cast<int>(lo); x <= hi; ++x, sx += c[0], sy += c[3]) {
            const int ox = x + p.dstX, oy = y + p.dstY;
            warpModelSample(p.src, p.srcX, p.srcY, W, H, sx, sy, p.code, p.dst, ox, oy);
        }
    }
}

void warpModelAffine(const ZofImage *src, ZofImage *dst, const double m[6], int interpolate)
{
    int code = interpolate & ~ZOF_EDGE_SMOOTHING;
    // Linear needs two samples each way and cubic four. The image's size decides, not the ROI's,
    // because sampling may read beyond the ROI.
    if (src->depth == ZOF_DEPTH_1U || src->width == 1 || src->height == 1)
        code = 0;
    else if (code == 2 && (src->width < 4 || src->height < 4))
        code = 1;
    // Zeroing leaves srcX, srcY, dstX and dstY at 0, so window and image coordinates coincide.
    WarpPiece p{};
    if (!warpModelBounds(src, p.srcBounds) || !warpModelBounds(dst, p.dstRect))
        return;
    double q[8];
    warpModelQuad(m, p.srcBounds, q);
    p.src = src;
    p.srcWidth = src->width;
    p.srcHeight = src->height;
    p.quad = q;
    p.dst = dst;
    p.code = code;
    warpModelPiece(p);
}

void warpModelRotation(double angle, double xShift, double yShift, double m[6])
{
    // Brings the angle into 0..360: 450 becomes 90, and -90 stays -90 here and becomes 270 below.
    double a = angle - 360 * trunc(angle * 0.002777777777777778);
    if (a < 0)
        a += 360;
    // Quarter turns take exact 0 and ±1 entries, free of any rounding in the sine and cosine.
    if (a == 90 || a == 180 || a == 270) {
        const double fixed[3][4] = {{0, 1, -1, 0}, {-1, 0, 0, -1}, {0, -1, 1, 0}};
        const double *f = fixed[a == 90 ? 0 : a == 180 ? 1 : 2];
        const double mm[6] = {f[0], f[1], xShift, f[2], f[3], yShift};
        memcpy(m, mm, sizeof mm);
        return;
    }
    const double r = a * 0.017453292519943295;
    const double c = ownCos(r), s = ownSin(r);
    const double mm[6] = {c, s, xShift, -s, c, yShift};
    memcpy(m, mm, sizeof mm);
}
