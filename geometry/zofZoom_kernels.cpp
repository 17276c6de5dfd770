// The zoom kernels (see zofZoom_kernels.h).  One template per family on the
// sample type; the named kernels are its instances.
//
// Arithmetic is IEEE double unless a value is said to be rounded to single
// precision, which happens exactly once per such value; no fused
// multiply-add, no reassociation, so every build stores the same samples.
#include "geometry/zofZoom_kernels.h"

#include <stdint.h>
#include <string.h>

#include <type_traits>

#include "core/ownsample.h"

namespace {

inline bool maskBit(const unsigned char *row, ptrdiff_t i) { return (row[i >> 3] >> (7 - (i & 7))) & 1; }

inline void putBit(unsigned char *row, ptrdiff_t i, bool value)
{
    const unsigned char bit = static_cast<unsigned char>(0x80u >> (i & 7));
    row[i >> 3] = static_cast<unsigned char>(value ? (row[i >> 3] | bit) : (row[i >> 3] & ~bit));
}

inline const unsigned char *bytesOf(const void *p) { return static_cast<const unsigned char *>(p); }
inline unsigned char *bytesOf(void *p) { return static_cast<unsigned char *>(p); }

// ---- nearest neighbour ------------------------------------------------------
// T is the sample's storage (32F as uint32_t: bit patterns, not values).

template <class T>
void nearestPixel(const void *src, void *dst, int dstStep, int width, int height, int count, int dstPixelStep,
                  const long long *rowOffsets, const int *colOffsets, const unsigned char *maskRow, int maskStep,
                  int maskBitOffset)
{
    const ptrdiff_t runBytes = static_cast<ptrdiff_t>(width) * count * static_cast<ptrdiff_t>(sizeof(T));
    for (int i = 0; i < height; ++i) {
        const unsigned char *s = bytesOf(src) + static_cast<ptrdiff_t>(rowOffsets[i]);
        unsigned char *d = ownRowPtr(dst, i, dstStep);
        if (!maskRow) {
            // A row that reads the previous one's source row repeats its
            // output, when that output is one run of samples.
            if (i > 0 && rowOffsets[i] == rowOffsets[i - 1] && count == dstPixelStep) {
                memmove(d, ownRowPtr(dst, i - 1, dstStep), static_cast<size_t>(runBytes));
                continue;
            }
            if (sizeof(T) == 1 && count == 4 && dstPixelStep == 4) {
                for (int j = 0; j < width; ++j)
                    ownStore<uint32_t>(d, j, ownLoad<uint32_t>(s + colOffsets[j]));
                continue;
            }
            for (int j = 0; j < width; ++j)
                for (int k = 0; k < count; ++k)
                    ownStore<T>(d, static_cast<ptrdiff_t>(j) * dstPixelStep + k,
                                ownLoad<T>(s, static_cast<ptrdiff_t>(colOffsets[j]) + k));
            continue;
        }
        const unsigned char *m = ownRowPtr(maskRow, i, maskStep);
        for (int j = 0; j < width; ++j)
            if (maskBit(m, static_cast<ptrdiff_t>(maskBitOffset) + j))
                for (int k = 0; k < count; ++k)
                    ownStore<T>(d, static_cast<ptrdiff_t>(j) * dstPixelStep + k,
                                ownLoad<T>(s, static_cast<ptrdiff_t>(colOffsets[j]) + k));
    }
}

template <class T>
void nearestPlane(const void *src, void *dst, int dstStep, int width, int height, int count, long long srcPlaneStep,
                  long long dstPlaneStep, const long long *rowOffsets, const int *colOffsets,
                  const unsigned char *maskRow, int maskStep, int maskBitOffset)
{
    for (int p = 0; p < count; ++p)
        nearestPixel<T>(ownRowPtr(src, p, srcPlaneStep), ownRowPtr(dst, p, dstPlaneStep), dstStep, width, height,
                        1, 1, rowOffsets, colOffsets, maskRow, maskStep, maskBitOffset);
}

// ---- linear ---------------------------------------------------------------

// A float row value from two samples: a + t (b - a), rounded once.
template <class T>
void linearRow(const void *row, int outW, int n, int d, const int *colOffsets, const float *colFractions, float *out)
{
    const unsigned char *p = bytesOf(row);
    for (int j = 0; j < outW; ++j) {
        const ptrdiff_t right = static_cast<ptrdiff_t>(colOffsets[j]) + d;
        const ptrdiff_t left = colOffsets[j] < 0 ? right : right - d;
        const double t = colFractions[j];
        for (int k = 0; k < n; ++k) {
            const double a = ownLoad<T>(p, left + k);
            const double b = ownLoad<T>(p, right + k);
            out[static_cast<ptrdiff_t>(j) * n + k] = static_cast<float>(a + t * (b - a));
        }
    }
}

template <class T>
void linearRowPlane(const void *row, int outW, const int *colOffsets, const float *colFractions, float *out)
{
    linearRow<T>(row, outW, 1, 1, colOffsets, colFractions, out);
}

// The blend u U + w L with u = 1 - w: integers add 1e-7 (so that a whole
// number does not fall to the one below) and truncate, without a clamp (a
// convex blend of values in range stays in range); 32F rounds once.
template <class T>
inline T linearValue(double u, double w, float upper, float lower)
{
    const double v = u * static_cast<double>(upper) + w * static_cast<double>(lower);
    if constexpr (std::is_same<T, float>::value)
        return static_cast<float>(v);
    else
        return static_cast<T>(static_cast<int>(v + 1e-7));
}

template <class T>
void linearColPlane(void *dstRow, int count, float w, const float *upper, const float *lower)
{
    const double wd = w, u = 1.0 - wd;
    for (int m = 0; m < count; ++m)
        ownStore<T>(dstRow, m, linearValue<T>(u, wd, upper[m], lower[m]));
}

template <class T>
void linearColPixel(void *dstRow, int outW, int n, int dstPixelStep, float w, const float *upper, const float *lower)
{
    const double wd = w, u = 1.0 - wd;
    for (int j = 0; j < outW; ++j)
        for (int k = 0; k < n; ++k) {
            const ptrdiff_t m = static_cast<ptrdiff_t>(j) * n + k;
            ownStore<T>(dstRow, static_cast<ptrdiff_t>(j) * dstPixelStep + k, linearValue<T>(u, wd, upper[m], lower[m]));
        }
}

template <class T>
void linearColMaskPixel(void *dstRow, int outW, int n, int dstPixelStep, float w, const float *upper,
                        const float *lower, const unsigned char *maskRow, int maskBitOffset)
{
    const double wd = w, u = 1.0 - wd;
    for (int j = 0; j < outW; ++j) {
        if (!maskBit(maskRow, static_cast<ptrdiff_t>(maskBitOffset) + j))
            continue;
        for (int k = 0; k < n; ++k) {
            const ptrdiff_t m = static_cast<ptrdiff_t>(j) * n + k;
            ownStore<T>(dstRow, static_cast<ptrdiff_t>(j) * dstPixelStep + k, linearValue<T>(u, wd, upper[m], lower[m]));
        }
    }
}

template <class T>
void linearColMaskPlane(void *dstRow, int outW, float w, const float *upper, const float *lower,
                        const unsigned char *maskRow, int maskBitOffset)
{
    linearColMaskPixel<T>(dstRow, outW, 1, 1, w, upper, lower, maskRow, maskBitOffset);
}

// The kernel.  The two buffers hold the x-interpolated source rows `last`
// and `last` + srcStep (upper, lower), so a source row is interpolated at
// most once per plane.  The first row interpolated is the block's first
// source row, or row 0 when the first entry is -srcStep (the block starts on
// the image's last row, with fraction 1): then both rows are row 0 and the
// row above src is never read.
template <class T, bool kPixel>
void linearKernel(const void *src, void *dst, int srcStep, int dstStep, int outW, int outH, int count,
                  long long step8, long long step9, const long long *rowOffsets, const int *colOffsets,
                  const float *rowFractions, const float *colFractions, float *rowBuffer0, float *rowBuffer1,
                  const unsigned char *maskRow, int maskStep, int maskBitOffset)
{
    if (outW <= 0 || outH <= 0)
        return;
    const int planes = kPixel ? 1 : count;
    const int n = kPixel ? count : 1;
    const int srcPixelStep = kPixel ? static_cast<int>(step8) : 1;
    const int dstPixelStep = kPixel ? static_cast<int>(step9) : 1;
    for (int p = 0; p < planes; ++p) {
        const unsigned char *s = kPixel ? bytesOf(src) : ownRowPtr(src, p, step8);
        unsigned char *d = kPixel ? bytesOf(dst) : ownRowPtr(dst, p, step9);
        auto interpolate = [&](long long offset, float *out) {
            linearRow<T>(s + static_cast<ptrdiff_t>(offset), outW, n, srcPixelStep, colOffsets, colFractions, out);
        };
        float *upper = rowBuffer0, *lower = rowBuffer1;
        long long last = rowOffsets[0] - 1;
        interpolate(rowOffsets[0] > 0 ? rowOffsets[0] : 0, lower);
        for (int i = 0; i < outH; ++i) {
            const long long v = rowOffsets[i];
            if (v > last) {
                float *t = upper;
                upper = lower;
                lower = t;
                interpolate(v + srcStep, lower);
                if (v > last + srcStep)
                    interpolate(v, upper);
                last = v;
            }
            unsigned char *out = ownRowPtr(d, i, dstStep);
            const float w = rowFractions[i];
            if (maskRow)
                linearColMaskPixel<T>(out, outW, n, dstPixelStep, w, upper, lower, ownRowPtr(maskRow, i, maskStep),
                                      maskBitOffset);
            else if (n == dstPixelStep)
                linearColPlane<T>(out, outW * n, w, upper, lower);
            else
                linearColPixel<T>(out, outW, n, dstPixelStep, w, upper, lower);
        }
    }
}

// ---- cubic ----------------------------------------------------------------
// The four-point cubic in Newton form through nodes -1, 0, 1, 2.  t is
// widened to double; each coefficient and difference is one expression
// rounded once to single precision, the division by 6 being a halving and a
// product with the single-precision third.

struct Cubic {
    double c1, c2, c3;
};

inline Cubic cubicOf(float fraction)
{
    const double t = fraction;
    const double third = static_cast<double>(1.0f / 3.0f);
    Cubic c;
    c.c1 = static_cast<float>(t + 1.0);
    c.c2 = static_cast<float>((t + 1.0) * t * 0.5);
    c.c3 = static_cast<float>((t + 1.0) * t * 0.5 * (t - 1.0) * third);
    return c;
}

inline double cubicValue(const Cubic &c, double qm, double q0, double q1, double q2)
{
    const double d1 = static_cast<float>(q0 - qm);
    const double d2 = static_cast<float>(q1 - 2.0 * q0 + qm);
    const double d3 = static_cast<float>(q2 - 3.0 * q1 + 3.0 * q0 - qm);
    return ((qm + c.c1 * d1) + c.c2 * d2) + c.c3 * d3;
}

// Stored blend values: integers add 1e-7, truncate and clamp to the depth's
// range (the cubic overshoots); 32F rounds once.
template <class T>
inline T cubicStore(double v)
{
    if constexpr (std::is_same<T, float>::value) {
        return static_cast<float>(v);
    } else {
        const double x = v + 1e-7;
        const double top = static_cast<double>(static_cast<T>(~T(0)));
        if (!(x > 0.0))
            return 0;
        if (x >= top)
            return static_cast<T>(~T(0));
        return static_cast<T>(static_cast<int>(x));
    }
}

template <class T>
void cubicRow(const void *row, int outW, int n, int d, const int *colOffsets, const float *colFractions, float *out)
{
    const unsigned char *p = bytesOf(row);
    for (int j = 0; j < outW; ++j) {
        const ptrdiff_t o = colOffsets[j];
        const Cubic c = cubicOf(colFractions[j]);
        for (int k = 0; k < n; ++k) {
            const double qm = ownLoad<T>(p, o - d + k);
            const double q0 = ownLoad<T>(p, o + k);
            const double q1 = ownLoad<T>(p, o + d + k);
            const double q2 = ownLoad<T>(p, o + 2 * d + k);
            out[static_cast<ptrdiff_t>(j) * n + k] = static_cast<float>(cubicValue(c, qm, q0, q1, q2));
        }
    }
}

template <class T>
void cubicRowPlane(const void *row, int outW, const int *colOffsets, const float *colFractions, float *out)
{
    cubicRow<T>(row, outW, 1, 1, colOffsets, colFractions, out);
}

template <class T>
void cubicColPlane(void *dstRow, int count, float w, const float *r0, const float *r1, const float *r2,
                   const float *r3)
{
    const Cubic c = cubicOf(w);
    for (int m = 0; m < count; ++m)
        ownStore<T>(dstRow, m, cubicStore<T>(cubicValue(c, r0[m], r1[m], r2[m], r3[m])));
}

template <class T>
void cubicColPixel(void *dstRow, int outW, int n, int dstPixelStep, float w, const float *r0, const float *r1,
                   const float *r2, const float *r3)
{
    const Cubic c = cubicOf(w);
    for (int j = 0; j < outW; ++j)
        for (int k = 0; k < n; ++k) {
            const ptrdiff_t m = static_cast<ptrdiff_t>(j) * n + k;
            ownStore<T>(dstRow, static_cast<ptrdiff_t>(j) * dstPixelStep + k,
                        cubicStore<T>(cubicValue(c, r0[m], r1[m], r2[m], r3[m])));
        }
}

template <class T>
void cubicColMaskPixel(void *dstRow, int outW, int n, int dstPixelStep, float w, const float *r0, const float *r1,
                       const float *r2, const float *r3, const unsigned char *maskRow, int maskBitOffset)
{
    const Cubic c = cubicOf(w);
    for (int j = 0; j < outW; ++j) {
        if (!maskBit(maskRow, static_cast<ptrdiff_t>(maskBitOffset) + j))
            continue;
        for (int k = 0; k < n; ++k) {
            const ptrdiff_t m = static_cast<ptrdiff_t>(j) * n + k;
            ownStore<T>(dstRow, static_cast<ptrdiff_t>(j) * dstPixelStep + k,
                        cubicStore<T>(cubicValue(c, r0[m], r1[m], r2[m], r3[m])));
        }
    }
}

template <class T>
void cubicColMaskPlane(void *dstRow, int outW, float w, const float *r0, const float *r1, const float *r2,
                       const float *r3, const unsigned char *maskRow, int maskBitOffset)
{
    cubicColMaskPixel<T>(dstRow, outW, 1, 1, w, r0, r1, r2, r3, maskRow, maskBitOffset);
}

// The kernel.  Four buffers in rotating roles hold the x-interpolated rows
// v - s, v, v + s and v + 2s of the current node-0 offset v, so a step of k
// source rows interpolates min(k, 4) new ones and reuses the rest.
template <class T, bool kPixel>
void cubicKernel(const void *src, void *dst, int srcStep, int dstStep, int outW, int outH, int count,
                 long long step8, long long step9, const long long *rowOffsets, const int *colOffsets,
                 const float *rowFractions, const float *colFractions, float *rowBuffer0, float *rowBuffer1,
                 float *rowBuffer2, float *rowBuffer3, const unsigned char *maskRow, int maskStep, int maskBitOffset)
{
    if (outW <= 0 || outH <= 0)
        return;
    const int planes = kPixel ? 1 : count;
    const int n = kPixel ? count : 1;
    const int srcPixelStep = kPixel ? static_cast<int>(step8) : 1;
    const int dstPixelStep = kPixel ? static_cast<int>(step9) : 1;
    const long long s = srcStep;
    for (int p = 0; p < planes; ++p) {
        const unsigned char *sp = kPixel ? bytesOf(src) : ownRowPtr(src, p, step8);
        unsigned char *d = kPixel ? bytesOf(dst) : ownRowPtr(dst, p, step9);
        auto interpolate = [&](long long offset, float *out) {
            cubicRow<T>(sp + static_cast<ptrdiff_t>(offset), outW, n, srcPixelStep, colOffsets, colFractions, out);
        };
        const long long r = rowOffsets[0];
        long long last = r - 1;
        interpolate(r - s, rowBuffer1);
        interpolate(r, rowBuffer2);
        interpolate(r + s, rowBuffer3);
        // Roles: nodes -1, 0, 1, 2.
        float *rm = rowBuffer0, *r0 = rowBuffer1, *r1 = rowBuffer2, *r2 = rowBuffer3;
        for (int i = 0; i < outH; ++i) {
            const long long v = rowOffsets[i];
            if (v > last) {
                float *t = rm;
                rm = r0;
                r0 = r1;
                r1 = r2;
                r2 = t;
                interpolate(v + 2 * s, r2);
                if (v >= last + 2 * s) {
                    t = rm;
                    rm = r0;
                    r0 = r1;
                    r1 = t;
                    interpolate(v + s, r1);
                }
                if (v >= last + 3 * s) {
                    t = rm;
                    rm = r0;
                    r0 = t;
                    interpolate(v, r0);
                }
                if (v >= last + 4 * s)
                    interpolate(v - s, rm);
                last = v;
            }
            unsigned char *out = ownRowPtr(d, i, dstStep);
            const float w = rowFractions[i];
            if (maskRow)
                cubicColMaskPixel<T>(out, outW, n, dstPixelStep, w, rm, r0, r1, r2, ownRowPtr(maskRow, i, maskStep),
                                     maskBitOffset);
            else if (n == dstPixelStep)
                cubicColPlane<T>(out, outW * n, w, rm, r0, r1, r2);
            else
                cubicColPixel<T>(out, outW, n, dstPixelStep, w, rm, r0, r1, r2);
        }
    }
}

} // namespace

void ownZoomNearest1u(const unsigned char *src, unsigned char *dst, int dstStep, int width, int height,
                      int srcBitOffset, int dstBitOffset, const long long *rowOffsets, int *colOffsets,
                      const unsigned char *maskRow, int maskStep, int maskBitOffset)
{
    for (int j = 0; j < width; ++j)
        colOffsets[j] += srcBitOffset;
    for (int i = 0; i < height; ++i) {
        const unsigned char *s = src + static_cast<ptrdiff_t>(rowOffsets[i]);
        unsigned char *d = ownRowPtr(dst, i, dstStep);
        const unsigned char *m = maskRow ? ownRowPtr(maskRow, i, maskStep) : nullptr;
        for (int j = 0; j < width; ++j)
            if (!m || maskBit(m, static_cast<ptrdiff_t>(maskBitOffset) + j))
                putBit(d, static_cast<ptrdiff_t>(dstBitOffset) + j, maskBit(s, colOffsets[j]));
    }
}

const ZofZoomNearestPlane ownZoomNearest8uPlane = nearestPlane<uint8_t>;
const ZofZoomNearestPlane ownZoomNearest16uPlane = nearestPlane<uint16_t>;
const ZofZoomNearestPlane ownZoomNearest32fPlane = nearestPlane<uint32_t>;
const ZofZoomNearestPixel ownZoomNearest8uPixel = nearestPixel<uint8_t>;
const ZofZoomNearestPixel ownZoomNearest16uPixel = nearestPixel<uint16_t>;
const ZofZoomNearestPixel ownZoomNearest32fPixel = nearestPixel<uint32_t>;

const ZofZoomLinearKernel ownZoomLinear8uPlane = linearKernel<uint8_t, false>;
const ZofZoomLinearKernel ownZoomLinear16uPlane = linearKernel<uint16_t, false>;
const ZofZoomLinearKernel ownZoomLinear32fPlane = linearKernel<float, false>;
const ZofZoomLinearKernel ownZoomLinear8uPixel = linearKernel<uint8_t, true>;
const ZofZoomLinearKernel ownZoomLinear16uPixel = linearKernel<uint16_t, true>;
const ZofZoomLinearKernel ownZoomLinear32fPixel = linearKernel<float, true>;

const ZofZoomCubicKernel ownZoomCubic8uPlane = cubicKernel<uint8_t, false>;
const ZofZoomCubicKernel ownZoomCubic16uPlane = cubicKernel<uint16_t, false>;
const ZofZoomCubicKernel ownZoomCubic32fPlane = cubicKernel<float, false>;
const ZofZoomCubicKernel ownZoomCubic8uPixel = cubicKernel<uint8_t, true>;
const ZofZoomCubicKernel ownZoomCubic16uPixel = cubicKernel<uint16_t, true>;
const ZofZoomCubicKernel ownZoomCubic32fPixel = cubicKernel<float, true>;

const ZofZoomRowPlane ownZoomLinearRow8uPlane = linearRowPlane<uint8_t>;
const ZofZoomRowPlane ownZoomLinearRow16uPlane = linearRowPlane<uint16_t>;
const ZofZoomRowPlane ownZoomLinearRow32fPlane = linearRowPlane<float>;
const ZofZoomRowPixel ownZoomLinearRow8uPixel = linearRow<uint8_t>;
const ZofZoomRowPixel ownZoomLinearRow16uPixel = linearRow<uint16_t>;
const ZofZoomRowPixel ownZoomLinearRow32fPixel = linearRow<float>;
const ZofZoomLinearColPlane ownZoomLinearCol8uPlane = linearColPlane<uint8_t>;
const ZofZoomLinearColPlane ownZoomLinearCol16uPlane = linearColPlane<uint16_t>;
const ZofZoomLinearColPlane ownZoomLinearCol32fPlane = linearColPlane<float>;
const ZofZoomLinearColPixel ownZoomLinearCol8uPixel = linearColPixel<uint8_t>;
const ZofZoomLinearColPixel ownZoomLinearCol16uPixel = linearColPixel<uint16_t>;
const ZofZoomLinearColPixel ownZoomLinearCol32fPixel = linearColPixel<float>;
const ZofZoomLinearColMaskPlane ownZoomLinearColMask8uPlane = linearColMaskPlane<uint8_t>;
const ZofZoomLinearColMaskPlane ownZoomLinearColMask16uPlane = linearColMaskPlane<uint16_t>;
const ZofZoomLinearColMaskPlane ownZoomLinearColMask32fPlane = linearColMaskPlane<float>;
const ZofZoomLinearColMaskPixel ownZoomLinearColMask8uPixel = linearColMaskPixel<uint8_t>;
const ZofZoomLinearColMaskPixel ownZoomLinearColMask16uPixel = linearColMaskPixel<uint16_t>;
const ZofZoomLinearColMaskPixel ownZoomLinearColMask32fPixel = linearColMaskPixel<float>;

const ZofZoomRowPlane ownZoomCubicRow8uPlane = cubicRowPlane<uint8_t>;
const ZofZoomRowPlane ownZoomCubicRow16uPlane = cubicRowPlane<uint16_t>;
const ZofZoomRowPlane ownZoomCubicRow32fPlane = cubicRowPlane<float>;
const ZofZoomRowPixel ownZoomCubicRow8uPixel = cubicRow<uint8_t>;
const ZofZoomRowPixel ownZoomCubicRow16uPixel = cubicRow<uint16_t>;
const ZofZoomRowPixel ownZoomCubicRow32fPixel = cubicRow<float>;
const ZofZoomCubicColPlane ownZoomCubicCol8uPlane = cubicColPlane<uint8_t>;
const ZofZoomCubicColPlane ownZoomCubicCol16uPlane = cubicColPlane<uint16_t>;
const ZofZoomCubicColPlane ownZoomCubicCol32fPlane = cubicColPlane<float>;
const ZofZoomCubicColPixel ownZoomCubicCol8uPixel = cubicColPixel<uint8_t>;
const ZofZoomCubicColPixel ownZoomCubicCol16uPixel = cubicColPixel<uint16_t>;
const ZofZoomCubicColPixel ownZoomCubicCol32fPixel = cubicColPixel<float>;
const ZofZoomCubicColMaskPlane ownZoomCubicColMask8uPlane = cubicColMaskPlane<uint8_t>;
const ZofZoomCubicColMaskPlane ownZoomCubicColMask16uPlane = cubicColMaskPlane<uint16_t>;
const ZofZoomCubicColMaskPlane ownZoomCubicColMask32fPlane = cubicColMaskPlane<float>;
const ZofZoomCubicColMaskPixel ownZoomCubicColMask8uPixel = cubicColMaskPixel<uint8_t>;
const ZofZoomCubicColMaskPixel ownZoomCubicColMask16uPixel = cubicColMaskPixel<uint16_t>;
const ZofZoomCubicColMaskPixel ownZoomCubicColMask32fPixel = cubicColMaskPixel<float>;
