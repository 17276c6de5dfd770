// The affine setup and the span kernels of the warp: one walk of the spans,
// instantiated per method (nearest, linear, cubic) over the sample type and
// the layout.  Positions advance by one addition per pixel and row, never by
// a product per pixel, exactly as the warp's arithmetic is fixed.
#include "geometry/zofwarp_kernels.h"

#include <stddef.h>
#include <stdint.h>

#include <emmintrin.h>

#include "core/ownsample.h"
#include "geometry/zofwarp_sample.h"

using namespace zofwarp;

namespace {

// Row 0 of dst0, left and right belongs to destination row firstRow, while the entries in left and
// right are absolute columns, inclusive at both ends. The outer loop keeps the position of column
// 0 of the current row, and the inner loop hands each destination pixel with its source position
// to Method::pixel. A lastRow below firstRow writes nothing.
template <class Method>
void walkSpans(const Walk &w, void *dst0, int dstStep, int firstRow, int lastRow, const int *left,
               const int *right, double c0, double c1, double c2, double c3, double c4, double c5)
{
    // The product with firstRow is taken once, here; later rows add c1 and c4. Starting the same
    // image at a different firstRow can therefore differ in the last bits, because the additions
    // round along another path.
    double rowX = c1 * firstRow + c2;
    double rowY = c4 * firstRow + c5;
    for (int i = 0; i <= lastRow - firstRow; ++i) {
        // A span with left above right is empty. Only the pixel work is skipped: the row position
        // below must still advance, or the rows after it would sample from the wrong place.
        if (left[i] <= right[i]) {
            double sx = c0 * left[i] + rowX;
            double sy = c3 * left[i] + rowY;
            // left[i] is a column of the image, not an offset into the span, so the destination
            // pointer is moved by it from column 0.
            unsigned char *d = ownRowPtr(dst0, i, dstStep) + left[i] * w.dstPixel;
            for (int x = left[i]; x <= right[i]; ++x) {
                Method::pixel(w, d, sx, sy);
                sx += c0;
                sy += c3;
                d += w.dstPixel;
            }
        }
        rowX += c1;
        rowY += c4;
    }
}

template <template <class, bool> class Method, class T, bool Plane>
void warpAffine(const void *src0, void *dst0, int srcStep, int dstStep, long long srcLayout, long long dstLayout,
                int nProcessed, int firstRow, int lastRow, const int *left, const int *right, double c0, double c1,
                double c2, double c3, double c4, double c5, int srcLastX, int srcLastY)
{
    // The walk carries the layout that Method::pixel needs for a sample, so walkSpans itself
    // depends on the sample type and plane order only through w.dstPixel and Method.
    const Walk w = makeWalk<T, Plane>(src0, srcStep, dstStep, srcLayout, dstLayout, nProcessed, srcLastX, srcLastY);
    walkSpans<Method<T, Plane>>(w, dst0, dstStep, firstRow, lastRow, left, right, c0, c1, c2, c3, c4, c5);
}


// ---- 8u pixel-order linear rows, two pixels a step ---------------------------
// The same arithmetic as Linear<uint8_t> in packed doubles: positions still
// advance by one addition per pixel (the pair's second position is the
// first plus c0), indices, fractions and the three interpolations of a
// channel are formed for two pixels at once, and each value is rounded as
// the plain kernel rounds it.

// Indices and fractions of two linear positions, as linearIndex gives them.
inline void linearIndex2(__m128d s, __m128d lastD, __m128i lastLess1, __m128i *index, __m128d *fraction)
{
    // The small bias affects which cell is chosen, not the fraction, which is taken from s itself.
    // For s = 2.99999995 the biased value truncates to 3 and the fraction becomes about
    // -0.00000005, so the result stays at sample 3 rather than blending almost fully across cell
    // 2.
    const __m128d v = _mm_add_pd(s, _mm_set1_pd(1e-7));
    const __m128d high = _mm_cmpge_pd(v, lastD);
    // The two masks exclude each other. A lane in neither, at -1 or below or NaN, ends with index
    // 0 and fraction 0; a lane between -1 and 0 truncates to index 0 and keeps its negative
    // fraction.
    const __m128d inside = _mm_andnot_pd(high, _mm_cmpgt_pd(v, _mm_set1_pd(-1.0)));
    // Out-of-range lanes of the conversion are masked off below.
    const __m128i t = _mm_cvttpd_epi32(v);
    // At or beyond the last sample the result is index last - 1 with fraction 1, which weights the
    // last sample fully and keeps index + 1 from passing it. With last = 9, s = 9.4 gives 8 and
    // 1.0, while s = 2.5 gives 2 and 0.5.
    const __m128d f = _mm_sub_pd(s, _mm_cvtepi32_pd(t));
    *fraction = _mm_or_pd(_mm_and_pd(inside, f), _mm_and_pd(high, _mm_set1_pd(1.0)));
    // The masks are 64 bits a lane but the indices are 32 bits in the low half, so one half of
    // each mask is gathered into lanes 0 and 1. Callers read only those two lanes of the index.
    const __m128i high32 = _mm_shuffle_epi32(_mm_castpd_si128(high), _MM_SHUFFLE(3, 3, 2, 0));
    const __m128i inside32 = _mm_shuffle_epi32(_mm_castpd_si128(inside), _MM_SHUFFLE(3, 3, 2, 0));
    *index = _mm_or_si128(_mm_and_si128(inside32, t), _mm_and_si128(high32, lastLess1));
}

// N is the number of channels written per pixel. The distance between pixels comes from the walk
// instead, so channels beyond N in a wider pixel are stepped over and keep their bytes.
template <int N>
void linear8uPixelPairs(const Walk &walk, void *dst0, int dstStep, int firstRow, int lastRow, const int *left,
                        const int *right, double c0, double c1, double c2, double c3, double c4, double c5)
{
    const unsigned char *src = walk.src;
    const ptrdiff_t step = walk.srcStep, sp = walk.srcPixel, dp = walk.dstPixel;
    const __m128d lastX = _mm_set1_pd(walk.lastX), lastY = _mm_set1_pd(walk.lastY);
    const __m128i lastX1 = _mm_set1_epi32(walk.lastX - 1), lastY1 = _mm_set1_epi32(walk.lastY - 1);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128i zero = _mm_setzero_si128();
    double rowX = c1 * firstRow + c2;
    double rowY = c4 * firstRow + c5;
    for (int i = 0; i <= lastRow - firstRow; ++i) {
        if (left[i] <= right[i]) {
            double sx = c0 * left[i] + rowX;
            double sy = c3 * left[i] + rowY;
            unsigned char *d = ownRowPtr(dst0, i, dstStep) + left[i] * dp;
            int x = left[i];
            // The strict comparison guarantees that x + 1 is still inside the span. A span 3 to 7
            // runs the pairs (3, 4) and (5, 6) and leaves 7 to the plain kernel; a span 3 to 6
            // leaves nothing.
            for (; x < right[i]; x += 2) {
                const double sx1 = sx + c0, sy1 = sy + c3;
                __m128i ix, iy;
                __m128d fx, fy;
                linearIndex2(_mm_set_pd(sx1, sx), lastX, lastX1, &ix, &fx);
                linearIndex2(_mm_set_pd(sy1, sy), lastY, lastY1, &iy, &fy);
                // Two separate additions repeat the rounding of the scalar walk. Adding 2 * c0 in
                // one go could give different positions, and so different bytes from the plain
                // form.
                sx = sx1 + c0;
                sy = sy1 + c3;
                // p and q point to the upper left sample of the 2 x 2 block of the first and
                // second pixel; their blocks need not be adjacent. The index is multiplied by a
                // ptrdiff_t, which keeps large row offsets out of int arithmetic on 64-bit builds.
                const unsigned char *p = src + _mm_cvtsi128_si32(iy) * step + _mm_cvtsi128_si32(ix) * sp;
                const unsigned char *q = src + _mm_cvtsi128_si32(_mm_shuffle_epi32(iy, 1)) * step +
                                         _mm_cvtsi128_si32(_mm_shuffle_epi32(ix, 1)) * sp;
                for (int k = 0; k < N; ++k) {
                    // Each int packs the same block corner of both pixels, p in the low 16 bits
                    // and q in the high 16. Here a and b are the upper left and right samples, c
                    // and e the lower ones.
                    const int a = p[k] | q[k] << 16, b = p[k + sp] | q[k + sp] << 16;
                    const int c = p[k + step] | q[k + step] << 16;
                    const int e = p[k + step + sp] | q[k + step + sp] << 16;
                    const __m128i words = _mm_set_epi32(e, c, b, a);
                    // Interleaving with zero widens the words to 32 bits: ab holds a of p, a of q,
                    // b of p, b of q, and ce likewise. The conversion to double reads the low two
                    // lanes, hence the unpackhi_epi64 for b and e.
                    const __m128i ab = _mm_unpacklo_epi16(words, zero), ce = _mm_unpackhi_epi16(words, zero);
                    const __m128d va = _mm_cvtepi32_pd(ab), vb = _mm_cvtepi32_pd(_mm_unpackhi_epi64(ab, ab));
                    const __m128d vc = _mm_cvtepi32_pd(ce), ve = _mm_cvtepi32_pd(_mm_unpackhi_epi64(ce, ce));
                    // Horizontal first, then vertical; the order and form fix the rounding. With
                    // corners 10, 20 over 30, 40, fx = 0.5 and fy = 0.25, top is 15, bottom 35 and
                    // v 20.
                    const __m128d top = _mm_add_pd(va, _mm_mul_pd(_mm_sub_pd(vb, va), fx));
                    const __m128d bottom = _mm_add_pd(vc, _mm_mul_pd(_mm_sub_pd(ve, vc), fx));
                    const __m128d v = _mm_add_pd(top, _mm_mul_pd(_mm_sub_pd(bottom, top), fy));
                    const __m128i r = _mm_cvttpd_epi32(_mm_add_pd(v, half));
                    d[k] = static_cast<unsigned char>(_mm_cvtsi128_si32(r));
                    d[dp + k] = static_cast<unsigned char>(_mm_cvtsi128_si32(_mm_shuffle_epi32(r, 1)));
                }
                d += 2 * dp;
            }
            // Equality holds only when the span has an odd number of pixels. By then sx, sy and d
            // have been moved past the last pair and already describe this final pixel.
            if (x == right[i])
                Linear<uint8_t, false>::pixel(walk, d, sx, sy);
        }
        rowX += c1;
        rowY += c4;
    }
}

} // namespace

// Only the first three quad corners are read, since they determine an affine map. There is no test
// for a zero width, height or determinant, so the caller must exclude degenerate input or expect
// infinities or NaN in the coefficients.
void ownAffineFromQuad(int x0, int y0, int x1, int y1, const double quad[8], double coeffs[6], int *orientation,
                       int forward)
{
    // The subtraction is done in 64 bits because the difference of two ints can overflow int.
    const double w = static_cast<double>(static_cast<long long>(x1) - x0);
    const double h = static_cast<double>(static_cast<long long>(y1) - y0);
    // u is the quad edge from corner 0 to 1, the image of the source width; v is the edge from
    // corner 1 to 2, the image of the height.
    const double ux = quad[2] - quad[0], uy = quad[3] - quad[1];
    const double vx = quad[4] - quad[2], vy = quad[5] - quad[3];
    const double det = vy * ux - uy * vx;
    if (forward) {
        coeffs[0] = ux / w;
        coeffs[1] = vx / h;
        // The offsets are solved last, from the finished slopes, so that (x0, y0) lands on quad
        // corner 0.
        coeffs[2] = (quad[0] - coeffs[0] * x0) - coeffs[1] * y0;
        coeffs[3] = uy / w;
        coeffs[4] = vy / h;
        coeffs[5] = (quad[1] - coeffs[3] * x0) - coeffs[4] * y0;
        *orientation = det > 0 ? 1 : 0;
        return;
    }
    // For a 10 by 5 source at the origin and quad corners (0, 0), (20, 0), (20, 10), det is 200
    // and both c0 and c4 come out as 0.5, where the forward branch gives 2.
    const double k = 1.0 / det;
    coeffs[0] = (vy * w) * k;
    coeffs[1] = (-vx * w) * k;
    coeffs[3] = (-uy * h) * k;
    coeffs[4] = (ux * h) * k;
    // These need coeffs 0, 1, 3 and 4 in place; they send quad corner 0 back to (x0, y0).
    coeffs[2] = (x0 - coeffs[0] * quad[0]) - coeffs[1] * quad[1];
    coeffs[5] = (y0 - coeffs[3] * quad[0]) - coeffs[4] * quad[1];
    *orientation = k > 0 ? 1 : 0;
}

#define ZOF_WARP_AFFINE_MEMBER(name, T, plane, Method)                                                         \
    void name(const void *src0, void *dst0, int srcStep, int dstStep, long long srcLayout, long long dstLayout, \
              int nProcessed, int firstRow, int lastRow, const int *left, const int *right, double c0, double c1,  \
              double c2, double c3, double c4, double c5, int srcLastX, int srcLastY)                             \
    {                                                                                                           \
        warpAffine<Method, T, plane>(src0, dst0, srcStep, dstStep, srcLayout, dstLayout, nProcessed, firstRow,  \
                                     lastRow, left, right, c0, c1, c2, c3, c4, c5, srcLastX, srcLastY);         \
    }

// The 8u pixel-order linear member carries the suffix Plain because the unsuffixed name is defined
// separately below and falls back to this one.
ZOF_WARP_AFFINE_MEMBER(ownWarpAffineNearest8uPixel, uint8_t, false, Nearest)
ZOF_WARP_AFFINE_MEMBER(ownWarpAffineLinear8uPixelPlain, uint8_t, false, Linear)
ZOF_WARP_AFFINE_MEMBER(ownWarpAffineCubic8uPixel, uint8_t, false, Cubic)
ZOF_WARP_AFFINE_MEMBER(ownWarpAffineNearest8uPlane, uint8_t, true, Nearest)
ZOF_WARP_AFFINE_MEMBER(ownWarpAffineLinear8uPlane, uint8_t, true, Linear)
ZOF_WARP_AFFINE_MEMBER(ownWarpAffineCubic8uPlane, uint8_t, true, Cubic)
ZOF_WARP_AFFINE_MEMBER(ownWarpAffineNearest16uPixel, uint16_t, false, Nearest)
ZOF_WARP_AFFINE_MEMBER(ownWarpAffineLinear16uPixel, uint16_t, false, Linear)
ZOF_WARP_AFFINE_MEMBER(ownWarpAffineCubic16uPixel, uint16_t, false, Cubic)
ZOF_WARP_AFFINE_MEMBER(ownWarpAffineNearest16uPlane, uint16_t, true, Nearest)
ZOF_WARP_AFFINE_MEMBER(ownWarpAffineLinear16uPlane, uint16_t, true, Linear)
ZOF_WARP_AFFINE_MEMBER(ownWarpAffineCubic16uPlane, uint16_t, true, Cubic)
ZOF_WARP_AFFINE_MEMBER(ownWarpAffineNearest32fPixel, float, false, Nearest)
ZOF_WARP_AFFINE_MEMBER(ownWarpAffineLinear32fPixel, float, false, Linear)
ZOF_WARP_AFFINE_MEMBER(ownWarpAffineCubic32fPixel, float, false, Cubic)
ZOF_WARP_AFFINE_MEMBER(ownWarpAffineNearest32fPlane, float, true, Nearest)
ZOF_WARP_AFFINE_MEMBER(ownWarpAffineLinear32fPlane, float, true, Linear)
ZOF_WARP_AFFINE_MEMBER(ownWarpAffineCubic32fPlane, float, true, Cubic)
#undef ZOF_WARP_AFFINE_MEMBER

void ownWarpAffineLinear8uPixel(const void *src0, void *dst0, int srcStep, int dstStep, long long srcLayout,
                                long long dstLayout, int nProcessed, int firstRow, int lastRow, const int *left,
                                const int *right, double c0, double c1, double c2, double c3, double c4, double c5,
                                int srcLastX, int srcLastY)
{
    // The paired rows are instantiated for one and three processed channels only; other counts
    // take the scalar walk.
    if (nProcessed != 1 && nProcessed != 3) {
        ownWarpAffineLinear8uPixelPlain(src0, dst0, srcStep, dstStep, srcLayout, dstLayout, nProcessed, firstRow,
                                        lastRow, left, right, c0, c1, c2, c3, c4, c5, srcLastX, srcLastY);
        return;
    }
    const Walk w = makeWalk<uint8_t, false>(src0, srcStep, dstStep, srcLayout, dstLayout, nProcessed, srcLastX,
                                            srcLastY);
    if (nProcessed == 1)
        linear8uPixelPairs<1>(w, dst0, dstStep, firstRow, lastRow, left, right, c0, c1, c2, c3, c4, c5);
    else
        linear8uPixelPairs<3>(w, dst0, dstStep, firstRow, lastRow, left, right, c0, c1, c2, c3, c4, c5);
}

// The order is the index, so moving an entry silently selects another kernel. Linear 16u in plane
// order is 6 + 3 + 1 = 10.
const OwnWarpAffineKernel kOwnWarpAffineKernels[18] = {
    ownWarpAffineNearest8uPixel,  ownWarpAffineLinear8uPixel,  ownWarpAffineCubic8uPixel,
    ownWarpAffineNearest8uPlane,  ownWarpAffineLinear8uPlane,  ownWarpAffineCubic8uPlane,
    ownWarpAffineNearest16uPixel, ownWarpAffineLinear16uPixel, ownWarpAffineCubic16uPixel,
    ownWarpAffineNearest16uPlane, ownWarpAffineLinear16uPlane, ownWarpAffineCubic16uPlane,
    ownWarpAffineNearest32fPixel, ownWarpAffineLinear32fPixel, ownWarpAffineCubic32fPixel,
    ownWarpAffineNearest32fPlane, ownWarpAffineLinear32fPlane, ownWarpAffineCubic32fPlane,
};

// The destination pointer stays at the row start and x selects the bit, so bitOffset shifts source
// reads only. Writes are read-modify-write on whole bytes: two threads must not work on spans that
// share a byte.
void ownWarpAffineNearest1u(const void *src0, void *dst0, int srcStep, int dstStep, int bitOffset, int firstRow,
                            int lastRow, const int *left, const int *right, double c0, double c1, double c2,
                            double c3, double c4, double c5, int srcLastX, int srcLastY)
{
    const unsigned char *src = static_cast<const unsigned char *>(src0);
    double rowX = c1 * firstRow + c2;
    double rowY = c4 * firstRow + c5;
    for (int i = 0; i <= lastRow - firstRow; ++i) {
        if (left[i] <= right[i]) {
            double sx = c0 * left[i] + rowX;
            double sy = c3 * left[i] + rowY;
            unsigned char *d = ownRowPtr(dst0, i, dstStep);
            for (int x = left[i]; x <= right[i]; ++x) {
                // Clamping comes before the offset is added, so the limit applies to image
                // columns. Column 10 with bitOffset 3 is bit 13: byte 1, shifted right by 2.
                const long long bit = static_cast<long long>(clampedIndex(sx + 0.5, srcLastX)) + bitOffset;
                const unsigned char *s = ownRowPtr(src, clampedIndex(sy + 0.5, srcLastY), srcStep);
                const int on = (s[bit >> 3] >> (7 - (bit & 7))) & 1;
                const unsigned char mask = static_cast<unsigned char>(0x80u >> (x & 7));
                d[x >> 3] = static_cast<unsigned char>(on ? d[x >> 3] | mask : d[x >> 3] & ~mask);
                sx += c0;
                sy += c3;
            }
        }
        rowX += c1;
        rowY += c4;
    }
}
