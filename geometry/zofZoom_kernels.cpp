// The zoom kernels (see zofZoom_kernels.h).  One template per family on the
// sample type; the named kernels are its instances.
//
// Arithmetic is IEEE double unless a value is said to be rounded to single
// precision, which happens exactly once per such value; no fused
// multiply-add, no reassociation, so every build stores the same samples.
#include "geometry/zofZoom_kernels.h"

#include <stdint.h>
#include <string.h>

#include <emmintrin.h>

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


// ---- SSE2 ---------------------------------------------------------------------
// The x passes and flat blends two double lanes at a time: each lane runs
// exactly the scalar code's operations in its order, so each lane is the
// scalar result.  Whatever does not fill a whole step is left to the plain
// functions.

template <class T>
constexpr bool isFloat()
{
    return std::is_same<T, float>::value;
}

// Stores eight values held in four pairs of doubles: 32F rounds to single;
// integers (already offset by 1e-7) truncate, and the saturating packs clamp
// to the depth's range (values below 2^31 in magnitude, which every blend of
// 8U and 16U rows is), which is what the cubic stores and changes nothing for
// the linear blend, whose values are in range.
template <class T>
inline void storeEight(unsigned char *d, __m128d v0, __m128d v1, __m128d v2, __m128d v3)
{
    if constexpr (isFloat<T>()) {
        _mm_storeu_ps(reinterpret_cast<float *>(d), _mm_movelh_ps(_mm_cvtpd_ps(v0), _mm_cvtpd_ps(v1)));
        _mm_storeu_ps(reinterpret_cast<float *>(d) + 4, _mm_movelh_ps(_mm_cvtpd_ps(v2), _mm_cvtpd_ps(v3)));
    } else {
        const __m128i lo = _mm_unpacklo_epi64(_mm_cvttpd_epi32(v0), _mm_cvttpd_epi32(v1));
        const __m128i hi = _mm_unpacklo_epi64(_mm_cvttpd_epi32(v2), _mm_cvttpd_epi32(v3));
        if constexpr (sizeof(T) == 1) {
            const __m128i w = _mm_packs_epi32(lo, hi);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(d), _mm_packus_epi16(w, w));
        } else {
            // Unsigned 16-bit saturation from the signed pack, shifted.
            const __m128i bias = _mm_set1_epi32(32768);
            const __m128i w = _mm_packs_epi32(_mm_sub_epi32(lo, bias), _mm_sub_epi32(hi, bias));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d),
                             _mm_xor_si128(w, _mm_set1_epi16(static_cast<short>(0x8000))));
        }
    }
}

inline __m128d lowPair(__m128 v) { return _mm_cvtps_pd(v); }
inline __m128d highPair(__m128 v) { return _mm_cvtps_pd(_mm_movehl_ps(v, v)); }
// A double rounded to single precision and widened again.
inline __m128d single(__m128d v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); }

template <class T>
void linearColPlaneFast(void *dstRow, int count, float w, const float *upper, const float *lower)
{
    const double wd = w, u = 1.0 - wd;
    const __m128d vw = _mm_set1_pd(wd), vu = _mm_set1_pd(u), eps = _mm_set1_pd(1e-7);
    unsigned char *d = bytesOf(dstRow);
    auto blend = [&](__m128d a, __m128d b) {
        const __m128d v = _mm_add_pd(_mm_mul_pd(vu, a), _mm_mul_pd(vw, b));
        return isFloat<T>() ? v : _mm_add_pd(v, eps);
    };
    int m = 0;
    for (; m + 8 <= count; m += 8) {
        const __m128 u0 = _mm_loadu_ps(upper + m), u1 = _mm_loadu_ps(upper + m + 4);
        const __m128 l0 = _mm_loadu_ps(lower + m), l1 = _mm_loadu_ps(lower + m + 4);
        storeEight<T>(d + static_cast<ptrdiff_t>(m) * static_cast<ptrdiff_t>(sizeof(T)), blend(lowPair(u0), lowPair(l0)),
                      blend(highPair(u0), highPair(l0)), blend(lowPair(u1), lowPair(l1)),
                      blend(highPair(u1), highPair(l1)));
    }
    linearColPlane<T>(d + static_cast<ptrdiff_t>(m) * static_cast<ptrdiff_t>(sizeof(T)), count - m, w, upper + m,
                      lower + m);
}

// The cubic of four node pairs with the coefficients in c1, c2, c3.
struct CubicLanes {
    __m128d c1, c2, c3;
    inline __m128d operator()(__m128d qm, __m128d q0, __m128d q1, __m128d q2) const
    {
        const __m128d two = _mm_set1_pd(2.0), three = _mm_set1_pd(3.0);
        const __m128d d1 = single(_mm_sub_pd(q0, qm));
        const __m128d d2 = single(_mm_add_pd(_mm_sub_pd(q1, _mm_mul_pd(two, q0)), qm));
        const __m128d d3 = single(
            _mm_sub_pd(_mm_add_pd(_mm_sub_pd(q2, _mm_mul_pd(three, q1)), _mm_mul_pd(three, q0)), qm));
        return fromDifferences(qm, d1, d2, d3);
    }
    inline __m128d fromDifferences(__m128d qm, __m128d d1, __m128d d2, __m128d d3) const
    {
        return _mm_add_pd(_mm_add_pd(_mm_add_pd(qm, _mm_mul_pd(c1, d1)), _mm_mul_pd(c2, d2)), _mm_mul_pd(c3, d3));
    }
};

template <class T>
void cubicColPlaneFast(void *dstRow, int count, float w, const float *r0, const float *r1, const float *r2,
                       const float *r3)
{
    const Cubic c = cubicOf(w);
    const CubicLanes cubic{_mm_set1_pd(c.c1), _mm_set1_pd(c.c2), _mm_set1_pd(c.c3)};
    const __m128d eps = _mm_set1_pd(1e-7);
    unsigned char *d = bytesOf(dstRow);
    int m = 0;
    for (; m + 8 <= count; m += 8) {
        __m128d v[4];
        for (int h = 0; h < 2; ++h) {
            const __m128 a = _mm_loadu_ps(r0 + m + 4 * h), b = _mm_loadu_ps(r1 + m + 4 * h);
            const __m128 e = _mm_loadu_ps(r2 + m + 4 * h), f = _mm_loadu_ps(r3 + m + 4 * h);
            v[2 * h] = cubic(lowPair(a), lowPair(b), lowPair(e), lowPair(f));
            v[2 * h + 1] = cubic(highPair(a), highPair(b), highPair(e), highPair(f));
            if constexpr (!isFloat<T>()) {
                v[2 * h] = _mm_add_pd(v[2 * h], eps);
                v[2 * h + 1] = _mm_add_pd(v[2 * h + 1], eps);
            }
        }
        storeEight<T>(d + static_cast<ptrdiff_t>(m) * static_cast<ptrdiff_t>(sizeof(T)), v[0], v[1], v[2], v[3]);
    }
    cubicColPlane<T>(d + static_cast<ptrdiff_t>(m) * static_cast<ptrdiff_t>(sizeof(T)), count - m, w, r0 + m, r1 + m,
                     r2 + m, r3 + m);
}

// Four samples as doubles in two pairs: integers exactly, 32F widened.
template <class T>
inline void samplesOf(const unsigned char *p, const ptrdiff_t *at, __m128d *lo, __m128d *hi)
{
    if constexpr (isFloat<T>()) {
        const __m128 v = _mm_setr_ps(ownLoad<T>(p, at[0]), ownLoad<T>(p, at[1]), ownLoad<T>(p, at[2]),
                                     ownLoad<T>(p, at[3]));
        *lo = lowPair(v);
        *hi = highPair(v);
    } else {
        const __m128i v = _mm_setr_epi32(ownLoad<T>(p, at[0]), ownLoad<T>(p, at[1]), ownLoad<T>(p, at[2]),
                                         ownLoad<T>(p, at[3]));
        *lo = _mm_cvtepi32_pd(v);
        *hi = _mm_cvtepi32_pd(_mm_shuffle_epi32(v, _MM_SHUFFLE(3, 2, 3, 2)));
    }
}

// Four consecutive samples from sample index `at` on, as four int32 lanes
// (integers) or four float lanes (32F).
template <class T>
inline __m128i fourInts(const unsigned char *p, ptrdiff_t at)
{
    const __m128i zero = _mm_setzero_si128();
    if constexpr (sizeof(T) == 1) {
        const __m128i v = _mm_cvtsi32_si128(ownLoad<int32_t>(p + at));
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero);
    } else {
        return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + 2 * at)), zero);
    }
}

// The x value a + t (b - a) of four lanes of samples, rounded to single.
template <class T>
inline __m128 linearLanes(__m128d alo, __m128d ahi, __m128d dlo, __m128d dhi, __m128d tlo, __m128d thi)
{
    const __m128d vlo = _mm_add_pd(alo, _mm_mul_pd(tlo, dlo));
    const __m128d vhi = _mm_add_pd(ahi, _mm_mul_pd(thi, dhi));
    return _mm_movelh_ps(_mm_cvtpd_ps(vlo), _mm_cvtpd_ps(vhi));
}

// The linear x pass of one channel a pixel, four columns a step.  Integer
// differences b - a are exact in int32, as they are in double.
template <class T>
void linearRowOneFast(const void *row, int outW, int d, const int *colOffsets, const float *colFractions, float *out)
{
    const unsigned char *p = bytesOf(row);
    int j = 0;
    for (; j + 4 <= outW; j += 4) {
        const int *o = colOffsets + j;
        // A negative entry (both nodes on one column) goes the plain way.
        if ((o[0] | o[1] | o[2] | o[3]) < 0)
            break;
        const __m128 t = _mm_loadu_ps(colFractions + j);
        __m128d alo, ahi, dlo, dhi;
        if constexpr (isFloat<T>()) {
            const __m128 a = _mm_setr_ps(ownLoad<float>(p, o[0]), ownLoad<float>(p, o[1]), ownLoad<float>(p, o[2]),
                                         ownLoad<float>(p, o[3]));
            const __m128 b = _mm_setr_ps(ownLoad<float>(p, o[0] + d), ownLoad<float>(p, o[1] + d),
                                         ownLoad<float>(p, o[2] + d), ownLoad<float>(p, o[3] + d));
            alo = lowPair(a);
            ahi = highPair(a);
            dlo = _mm_sub_pd(lowPair(b), alo);
            dhi = _mm_sub_pd(highPair(b), ahi);
        } else {
            __m128i a, b;
            if (sizeof(T) == 1 && d == 1) {
                // Both nodes of a column in one 16-bit load: a in the low
                // byte, b in the high one.
                __m128i ab = _mm_cvtsi32_si128(ownLoad<uint16_t>(p + o[0]));
                ab = _mm_insert_epi16(ab, ownLoad<uint16_t>(p + o[1]), 2);
                ab = _mm_insert_epi16(ab, ownLoad<uint16_t>(p + o[2]), 4);
                ab = _mm_insert_epi16(ab, ownLoad<uint16_t>(p + o[3]), 6);
                a = _mm_and_si128(ab, _mm_set1_epi32(0xFF));
                b = _mm_srli_epi32(_mm_and_si128(ab, _mm_set1_epi32(0xFF00)), 8);
            } else {
                a = _mm_setr_epi32(ownLoad<T>(p, o[0]), ownLoad<T>(p, o[1]), ownLoad<T>(p, o[2]), ownLoad<T>(p, o[3]));
                b = _mm_setr_epi32(ownLoad<T>(p, o[0] + d), ownLoad<T>(p, o[1] + d), ownLoad<T>(p, o[2] + d),
                                   ownLoad<T>(p, o[3] + d));
            }
            const __m128i diff = _mm_sub_epi32(b, a);
            alo = _mm_cvtepi32_pd(a);
            ahi = _mm_cvtepi32_pd(_mm_shuffle_epi32(a, _MM_SHUFFLE(3, 2, 3, 2)));
            dlo = _mm_cvtepi32_pd(diff);
            dhi = _mm_cvtepi32_pd(_mm_shuffle_epi32(diff, _MM_SHUFFLE(3, 2, 3, 2)));
        }
        _mm_storeu_ps(out + j, linearLanes<T>(alo, ahi, dlo, dhi, lowPair(t), highPair(t)));
    }
    linearRow<T>(row, outW - j, 1, d, colOffsets + j, colFractions + j, out + j);
}

// N = 3 or 4 channels of one pixel from sample index `at` on, as four lanes
// (the fourth lane of three channels is not used).  Three channels are read
// as four samples: the pixel and the sample after it when another node of
// the stencil follows (at least three samples on), else the sample before it
// and the pixel, so that nothing outside the stencil's samples is read.
template <class T, int N>
inline void channelsOf(const unsigned char *p, ptrdiff_t at, bool last, __m128d *lo, __m128d *hi)
{
    if constexpr (isFloat<T>()) {
        __m128 v;
        if (N == 4 || !last) {
            v = _mm_loadu_ps(reinterpret_cast<const float *>(p) + at);
        } else {
            v = _mm_loadu_ps(reinterpret_cast<const float *>(p) + at - 1);
            v = _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(v), 4));
        }
        *lo = lowPair(v);
        *hi = highPair(v);
    } else {
        const __m128i v = N == 4 || !last ? fourInts<T>(p, at) : _mm_srli_si128(fourInts<T>(p, at - 1), 4);
        *lo = _mm_cvtepi32_pd(v);
        *hi = _mm_cvtepi32_pd(_mm_shuffle_epi32(v, _MM_SHUFFLE(3, 2, 3, 2)));
    }
}

// Stores the first N lanes of v at out; the last pixel of a row stores
// three channels one by one, earlier ones four (the fourth is rewritten by
// the next pixel).
template <int N>
inline void storeChannels(float *out, __m128 v, bool last)
{
    if (N == 4 || !last) {
        _mm_storeu_ps(out, v);
        return;
    }
    _mm_storel_pi(reinterpret_cast<__m64 *>(out), v);
    _mm_store_ss(out + 2, _mm_movehl_ps(v, v));
}

// The linear x pass of N = 3 or 4 channels a pixel, one pixel a step.
template <class T, int N>
void linearRowPixelsFast(const void *row, int outW, int d, const int *colOffsets, const float *colFractions,
                         float *out)
{
    const unsigned char *p = bytesOf(row);
    int j = 0;
    for (; j < outW; ++j) {
        const ptrdiff_t o = colOffsets[j];
        if (o < 0)
            break;
        const __m128d t = _mm_set1_pd(colFractions[j]);
        __m128d alo, ahi, blo, bhi;
        channelsOf<T, N>(p, o, false, &alo, &ahi);
        channelsOf<T, N>(p, o + d, true, &blo, &bhi);
        storeChannels<N>(out + static_cast<ptrdiff_t>(j) * N,
                         linearLanes<T>(alo, ahi, _mm_sub_pd(blo, alo), _mm_sub_pd(bhi, ahi), t, t), j + 1 == outW);
    }
    linearRow<T>(row, outW - j, N, d, colOffsets + j, colFractions + j, out + static_cast<ptrdiff_t>(j) * N);
}

// The cubic x pass of N = 3 or 4 channels a pixel, one pixel a step.
template <class T, int N>
void cubicRowPixelsFast(const void *row, int outW, int d, const int *colOffsets, const float *colFractions,
                        float *out)
{
    const unsigned char *p = bytesOf(row);
    for (int j = 0; j < outW; ++j) {
        const ptrdiff_t o = colOffsets[j];
        const Cubic c = cubicOf(colFractions[j]);
        const CubicLanes cubic{_mm_set1_pd(c.c1), _mm_set1_pd(c.c2), _mm_set1_pd(c.c3)};
        __m128d q[4][2];
        for (int n = 0; n < 4; ++n)
            channelsOf<T, N>(p, o + (n - 1) * static_cast<ptrdiff_t>(d), n == 3, &q[n][0], &q[n][1]);
        const __m128d lo = cubic(q[0][0], q[1][0], q[2][0], q[3][0]);
        const __m128d hi = cubic(q[0][1], q[1][1], q[2][1], q[3][1]);
        storeChannels<N>(out + static_cast<ptrdiff_t>(j) * N, _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)),
                         j + 1 == outW);
    }
}

// The cubic x pass of one channel a pixel, four columns a step, the
// coefficients of each column in its lane.
template <class T>
void cubicRowOneFast(const void *row, int outW, int d, const int *colOffsets, const float *colFractions, float *out)
{
    const unsigned char *p = bytesOf(row);
    const __m128d one = _mm_set1_pd(1.0), half = _mm_set1_pd(0.5);
    const __m128d third = _mm_set1_pd(static_cast<double>(1.0f / 3.0f));
    int j = 0;
    for (; j + 4 <= outW; j += 4) {
        const int *o = colOffsets + j;
        // Nodes -1 .. 2 of the four columns, and for integer samples the
        // differences, which are exact in int32 as they are in double (and
        // below 2^24, so single precision keeps them).
        __m128d q[4][2], diffs[3][2];
        if constexpr (isFloat<T>()) {
            for (int n = 0; n < 4; ++n) {
                const ptrdiff_t at[4] = {o[0] + (n - 1) * d, o[1] + (n - 1) * d, o[2] + (n - 1) * d,
                                         o[3] + (n - 1) * d};
                samplesOf<T>(p, at, &q[n][0], &q[n][1]);
            }
        } else {
            __m128i nodes[4];
            if (sizeof(T) == 1 && d == 1) {
                // One column's four nodes in one 32-bit load; four columns
                // transposed into one vector a node.
                const __m128i zero = _mm_setzero_si128();
                __m128i c[4];
                for (int k = 0; k < 4; ++k)
                    c[k] = _mm_unpacklo_epi16(
                        _mm_unpacklo_epi8(_mm_cvtsi32_si128(ownLoad<int32_t>(p + o[k] - 1)), zero), zero);
                const __m128i t0 = _mm_unpacklo_epi32(c[0], c[1]), t1 = _mm_unpacklo_epi32(c[2], c[3]);
                const __m128i t2 = _mm_unpackhi_epi32(c[0], c[1]), t3 = _mm_unpackhi_epi32(c[2], c[3]);
                nodes[0] = _mm_unpacklo_epi64(t0, t1);
                nodes[1] = _mm_unpackhi_epi64(t0, t1);
                nodes[2] = _mm_unpacklo_epi64(t2, t3);
                nodes[3] = _mm_unpackhi_epi64(t2, t3);
            } else {
                for (int n = 0; n < 4; ++n)
                    nodes[n] = _mm_setr_epi32(ownLoad<T>(p, o[0] + (n - 1) * d), ownLoad<T>(p, o[1] + (n - 1) * d),
                                              ownLoad<T>(p, o[2] + (n - 1) * d), ownLoad<T>(p, o[3] + (n - 1) * d));
            }
            const __m128i qm = nodes[0], q0 = nodes[1], q1 = nodes[2], q2 = nodes[3];
            const __m128i twice0 = _mm_add_epi32(q0, q0), thrice0 = _mm_add_epi32(twice0, q0);
            const __m128i thrice1 = _mm_add_epi32(_mm_add_epi32(q1, q1), q1);
            const __m128i d1 = _mm_sub_epi32(q0, qm);
            const __m128i d2 = _mm_add_epi32(_mm_sub_epi32(q1, twice0), qm);
            const __m128i d3 = _mm_sub_epi32(_mm_add_epi32(_mm_sub_epi32(q2, thrice1), thrice0), qm);
            const __m128i all[4] = {qm, d1, d2, d3};
            for (int n = 0; n < 4; ++n) {
                __m128d *slot = n == 0 ? q[0] : diffs[n - 1];
                slot[0] = _mm_cvtepi32_pd(all[n]);
                slot[1] = _mm_cvtepi32_pd(_mm_shuffle_epi32(all[n], _MM_SHUFFLE(3, 2, 3, 2)));
            }
        }
        const __m128 tf = _mm_loadu_ps(colFractions + j);
        __m128d v[2];
        for (int h = 0; h < 2; ++h) {
            const __m128d t = h ? highPair(tf) : lowPair(tf);
            const __m128d t1 = _mm_add_pd(t, one);
            const __m128d t2 = _mm_mul_pd(_mm_mul_pd(t1, t), half);
            const CubicLanes cubic{single(t1), single(t2),
                                   single(_mm_mul_pd(_mm_mul_pd(t2, _mm_sub_pd(t, one)), third))};
            if constexpr (isFloat<T>())
                v[h] = cubic(q[0][h], q[1][h], q[2][h], q[3][h]);
            else
                v[h] = cubic.fromDifferences(q[0][h], diffs[0][h], diffs[1][h], diffs[2][h]);
        }
        _mm_storeu_ps(out + j, _mm_movelh_ps(_mm_cvtpd_ps(v[0]), _mm_cvtpd_ps(v[1])));
    }
    cubicRow<T>(row, outW - j, 1, d, colOffsets + j, colFractions + j, out + j);
}

// The steps a kernel takes: the plain ones everywhere, the SSE2 ones, or the
// AVX2 ones as far as they go and the SSE2 ones for the rest.
enum Level { kPlain, kSse2, kAvx2 };

template <class T>
const ZofZoomAvx2Steps &avx2Steps()
{
    if constexpr (sizeof(T) == 1)
        return ownZoomAvx2Steps8u;
    else if constexpr (sizeof(T) == 2)
        return ownZoomAvx2Steps16u;
    else
        return ownZoomAvx2Steps32f;
}

// The x pass of n channels a pixel: one channel a pixel four columns a step,
// three or four one pixel a step, else the plain pass.
template <class T, bool kCubic>
void rowPass(const void *row, int outW, int n, int d, const int *colOffsets, const float *colFractions, float *out,
             Level level, ptrdiff_t first = 0, ptrdiff_t last = -1)
{
    if (level == kAvx2) {
        const ZofZoomAvx2Steps &steps = avx2Steps<T>();
        const int done = kCubic ? steps.cubicRow(row, outW, n, d, colOffsets, colFractions, out)
                                : steps.linearRow(row, outW, n, d, colOffsets, colFractions, out, first, last);
        rowPass<T, kCubic>(row, outW - done, n, d, colOffsets + done, colFractions + done,
                           out + static_cast<ptrdiff_t>(done) * n, kSse2);
        return;
    }
    const bool fast = level == kSse2;
    if (fast && n == 1) {
        if (kCubic)
            cubicRowOneFast<T>(row, outW, d, colOffsets, colFractions, out);
        else
            linearRowOneFast<T>(row, outW, d, colOffsets, colFractions, out);
    } else if (fast && n == 3 && d >= 3) {
        if (kCubic)
            cubicRowPixelsFast<T, 3>(row, outW, d, colOffsets, colFractions, out);
        else
            linearRowPixelsFast<T, 3>(row, outW, d, colOffsets, colFractions, out);
    } else if (fast && n == 4 && d >= 4) {
        if (kCubic)
            cubicRowPixelsFast<T, 4>(row, outW, d, colOffsets, colFractions, out);
        else
            linearRowPixelsFast<T, 4>(row, outW, d, colOffsets, colFractions, out);
    } else if (kCubic) {
        cubicRow<T>(row, outW, n, d, colOffsets, colFractions, out);
    } else {
        linearRow<T>(row, outW, n, d, colOffsets, colFractions, out);
    }
}

// The kernel.  The two buffers hold the x-interpolated source rows `last`
// and `last` + srcStep (upper, lower), so a source row is interpolated at
// most once per plane.  The first row interpolated is the block's first
// source row, or row 0 when the first entry is -srcStep (the block starts on
// the image's last row, with fraction 1): then both rows are row 0 and the
// row above src is never read.
template <class T, bool kPixel, Level kLevel>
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
    // The samples first .. last of a row lie between samples that the x pass
    // reads, so the AVX2 pass may read any of them.
    ptrdiff_t first = 0, last = -1;
    if (kLevel == kAvx2) {
        first = PTRDIFF_MAX;
        for (int j = 0; j < outW; ++j) {
            const ptrdiff_t right = static_cast<ptrdiff_t>(colOffsets[j]) + srcPixelStep;
            const ptrdiff_t left = colOffsets[j] < 0 ? right : right - srcPixelStep;
            first = left < first ? left : first;
            last = right + n - 1 > last ? right + n - 1 : last;
        }
    }
    for (int p = 0; p < planes; ++p) {
        const unsigned char *s = kPixel ? bytesOf(src) : ownRowPtr(src, p, step8);
        unsigned char *d = kPixel ? bytesOf(dst) : ownRowPtr(dst, p, step9);
        auto interpolate = [&](long long offset, float *out) {
            rowPass<T, false>(s + static_cast<ptrdiff_t>(offset), outW, n, srcPixelStep, colOffsets, colFractions,
                              out, kLevel, first, last);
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
            else if (n == dstPixelStep && kLevel != kPlain) {
                const int done = kLevel == kAvx2 ? avx2Steps<T>().linearCol(out, outW * n, w, upper, lower) : 0;
                linearColPlaneFast<T>(out + static_cast<ptrdiff_t>(done) * static_cast<ptrdiff_t>(sizeof(T)),
                                      outW * n - done, w, upper + done, lower + done);
            }
            else if (n == dstPixelStep)
                linearColPlane<T>(out, outW * n, w, upper, lower);
            else
                linearColPixel<T>(out, outW, n, dstPixelStep, w, upper, lower);
        }
    }
}

// The kernel.  Four buffers in rotating roles hold the x-interpolated rows
// v - s, v, v + s and v + 2s of the current node-0 offset v, so a step of k
// source rows interpolates min(k, 4) new ones and reuses the rest.
template <class T, bool kPixel, Level kLevel>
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
            rowPass<T, true>(sp + static_cast<ptrdiff_t>(offset), outW, n, srcPixelStep, colOffsets, colFractions,
                             out, kLevel);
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
            else if (n == dstPixelStep && kLevel != kPlain) {
                const int done = kLevel == kAvx2 ? avx2Steps<T>().cubicCol(out, outW * n, w, rm, r0, r1, r2) : 0;
                cubicColPlaneFast<T>(out + static_cast<ptrdiff_t>(done) * static_cast<ptrdiff_t>(sizeof(T)),
                                     outW * n - done, w, rm + done, r0 + done, r1 + done, r2 + done);
            }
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

const ZofZoomLinearKernel ownZoomLinear8uPlane = linearKernel<uint8_t, false, kSse2>;
const ZofZoomLinearKernel ownZoomLinear8uPlanePlain = linearKernel<uint8_t, false, kPlain>;
const ZofZoomLinearKernel ownZoomLinear8uPlaneAvx2 = linearKernel<uint8_t, false, kAvx2>;
const ZofZoomLinearKernel ownZoomLinear16uPlane = linearKernel<uint16_t, false, kSse2>;
const ZofZoomLinearKernel ownZoomLinear16uPlanePlain = linearKernel<uint16_t, false, kPlain>;
const ZofZoomLinearKernel ownZoomLinear16uPlaneAvx2 = linearKernel<uint16_t, false, kAvx2>;
const ZofZoomLinearKernel ownZoomLinear32fPlane = linearKernel<float, false, kSse2>;
const ZofZoomLinearKernel ownZoomLinear32fPlanePlain = linearKernel<float, false, kPlain>;
const ZofZoomLinearKernel ownZoomLinear32fPlaneAvx2 = linearKernel<float, false, kAvx2>;
const ZofZoomLinearKernel ownZoomLinear8uPixel = linearKernel<uint8_t, true, kSse2>;
const ZofZoomLinearKernel ownZoomLinear8uPixelPlain = linearKernel<uint8_t, true, kPlain>;
const ZofZoomLinearKernel ownZoomLinear8uPixelAvx2 = linearKernel<uint8_t, true, kAvx2>;
const ZofZoomLinearKernel ownZoomLinear16uPixel = linearKernel<uint16_t, true, kSse2>;
const ZofZoomLinearKernel ownZoomLinear16uPixelPlain = linearKernel<uint16_t, true, kPlain>;
const ZofZoomLinearKernel ownZoomLinear16uPixelAvx2 = linearKernel<uint16_t, true, kAvx2>;
const ZofZoomLinearKernel ownZoomLinear32fPixel = linearKernel<float, true, kSse2>;
const ZofZoomLinearKernel ownZoomLinear32fPixelPlain = linearKernel<float, true, kPlain>;
const ZofZoomLinearKernel ownZoomLinear32fPixelAvx2 = linearKernel<float, true, kAvx2>;

const ZofZoomCubicKernel ownZoomCubic8uPlane = cubicKernel<uint8_t, false, kSse2>;
const ZofZoomCubicKernel ownZoomCubic8uPlanePlain = cubicKernel<uint8_t, false, kPlain>;
const ZofZoomCubicKernel ownZoomCubic8uPlaneAvx2 = cubicKernel<uint8_t, false, kAvx2>;
const ZofZoomCubicKernel ownZoomCubic16uPlane = cubicKernel<uint16_t, false, kSse2>;
const ZofZoomCubicKernel ownZoomCubic16uPlanePlain = cubicKernel<uint16_t, false, kPlain>;
const ZofZoomCubicKernel ownZoomCubic16uPlaneAvx2 = cubicKernel<uint16_t, false, kAvx2>;
const ZofZoomCubicKernel ownZoomCubic32fPlane = cubicKernel<float, false, kSse2>;
const ZofZoomCubicKernel ownZoomCubic32fPlanePlain = cubicKernel<float, false, kPlain>;
const ZofZoomCubicKernel ownZoomCubic32fPlaneAvx2 = cubicKernel<float, false, kAvx2>;
const ZofZoomCubicKernel ownZoomCubic8uPixel = cubicKernel<uint8_t, true, kSse2>;
const ZofZoomCubicKernel ownZoomCubic8uPixelPlain = cubicKernel<uint8_t, true, kPlain>;
const ZofZoomCubicKernel ownZoomCubic8uPixelAvx2 = cubicKernel<uint8_t, true, kAvx2>;
const ZofZoomCubicKernel ownZoomCubic16uPixel = cubicKernel<uint16_t, true, kSse2>;
const ZofZoomCubicKernel ownZoomCubic16uPixelPlain = cubicKernel<uint16_t, true, kPlain>;
const ZofZoomCubicKernel ownZoomCubic16uPixelAvx2 = cubicKernel<uint16_t, true, kAvx2>;
const ZofZoomCubicKernel ownZoomCubic32fPixel = cubicKernel<float, true, kSse2>;
const ZofZoomCubicKernel ownZoomCubic32fPixelPlain = cubicKernel<float, true, kPlain>;
const ZofZoomCubicKernel ownZoomCubic32fPixelAvx2 = cubicKernel<float, true, kAvx2>;

const ZofZoomRowPlane ownZoomLinearRow8uPlane = linearRowPlane<uint8_t>;
const ZofZoomRowPlane ownZoomLinearRow16uPlane = linearRowPlane<uint16_t>;
const ZofZoomRowPlane ownZoomLinearRow32fPlane = linearRowPlane<float>;
const ZofZoomRowPixel ownZoomLinearRow8uPixel = linearRow<uint8_t>;
const ZofZoomRowPixel ownZoomLinearRow16uPixel = linearRow<uint16_t>;
const ZofZoomRowPixel ownZoomLinearRow32fPixel = linearRow<float>;
const ZofZoomLinearColPlane ownZoomLinearCol8uPlane = linearColPlaneFast<uint8_t>;
const ZofZoomLinearColPlane ownZoomLinearCol16uPlane = linearColPlaneFast<uint16_t>;
const ZofZoomLinearColPlane ownZoomLinearCol32fPlane = linearColPlaneFast<float>;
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
const ZofZoomCubicColPlane ownZoomCubicCol8uPlane = cubicColPlaneFast<uint8_t>;
const ZofZoomCubicColPlane ownZoomCubicCol16uPlane = cubicColPlaneFast<uint16_t>;
const ZofZoomCubicColPlane ownZoomCubicCol32fPlane = cubicColPlaneFast<float>;
const ZofZoomCubicColPixel ownZoomCubicCol8uPixel = cubicColPixel<uint8_t>;
const ZofZoomCubicColPixel ownZoomCubicCol16uPixel = cubicColPixel<uint16_t>;
const ZofZoomCubicColPixel ownZoomCubicCol32fPixel = cubicColPixel<float>;
const ZofZoomCubicColMaskPlane ownZoomCubicColMask8uPlane = cubicColMaskPlane<uint8_t>;
const ZofZoomCubicColMaskPlane ownZoomCubicColMask16uPlane = cubicColMaskPlane<uint16_t>;
const ZofZoomCubicColMaskPlane ownZoomCubicColMask32fPlane = cubicColMaskPlane<float>;
const ZofZoomCubicColMaskPixel ownZoomCubicColMask8uPixel = cubicColMaskPixel<uint8_t>;
const ZofZoomCubicColMaskPixel ownZoomCubicColMask16uPixel = cubicColMaskPixel<uint16_t>;
const ZofZoomCubicColMaskPixel ownZoomCubicColMask32fPixel = cubicColMaskPixel<float>;
