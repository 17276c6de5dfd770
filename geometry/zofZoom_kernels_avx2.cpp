// The zoom's x passes and flat blends with AVX2: four double lanes where the
// SSE2 steps of zofZoom_kernels.cpp have two, eight columns a step where they
// take four.  Each lane runs exactly the scalar code's operations in its
// order (no fused multiply-add: this file is built with -mno-fma), so each
// lane is the scalar result.  Every step does the leading part of its row
// that fills whole steps and returns how far it got; the kernel does the
// rest the SSE2 way.
//
// Reads stay within the samples the plain kernel reads: a gathered word
// covers a node and the samples after it up to a later node of the same
// column, or the samples before it down to an earlier one.
//
// Compiled with -mavx2 for this file alone.  Nothing here may be an inline
// or template function that another file also instantiates (the linker
// could keep this file's copy for callers on processors without AVX2), so
// every helper is in the anonymous namespace and only C headers are used.
#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "geometry/zofZoom_kernels.h"

namespace {

// The depths: 8U, 16U and 32F (the only four-byte sample).
template <class T>
constexpr bool isFloat()
{
    return sizeof(T) == 4;
}

__m256d lowHalf(__m256 v) { return _mm256_cvtps_pd(_mm256_castps256_ps128(v)); }
__m256d highHalf(__m256 v) { return _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)); }
__m256d lowHalf(__m256i v) { return _mm256_cvtepi32_pd(_mm256_castsi256_si128(v)); }
__m256d highHalf(__m256i v) { return _mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1)); }
// A double rounded to single precision and widened again.
__m256d single(__m256d v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }
// Eight doubles in two quads rounded to eight floats.
__m256 floats(__m256d lo, __m256d hi)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(lo)), _mm256_cvtpd_ps(hi), 1);
}

uint16_t load16(const unsigned char *p)
{
    uint16_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

int32_t load32(const unsigned char *p)
{
    int32_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

// Sample `at` of a 32F row (rows need not be four-byte aligned).
float loadFloat(const unsigned char *p, ptrdiff_t at)
{
    float v;
    memcpy(&v, p + at * 4, sizeof v);
    return v;
}

const int *ints(const unsigned char *p) { return reinterpret_cast<const int *>(p); }

// Words of four bytes at p + lane x scale, gathered.
template <int kScale>
__m256i gather(const unsigned char *p, __m256i index)
{
    return _mm256_i32gather_epi32(ints(p), index, kScale);
}

// Sixteen values held in four quads of doubles, stored: 32F rounds to single;
// integers (already offset by 1e-7) truncate, and the saturating packs clamp
// to the depth's range (values below 2^31 in magnitude, as every blend of 8U
// and 16U rows is), which the cubic stores and the linear blend, whose values
// are in range, never needs.
template <class T>
void storeSixteen(unsigned char *d, __m256d v0, __m256d v1, __m256d v2, __m256d v3)
{
    if constexpr (isFloat<T>()) {
        float *f = reinterpret_cast<float *>(d);
        _mm_storeu_ps(f, _mm256_cvtpd_ps(v0));
        _mm_storeu_ps(f + 4, _mm256_cvtpd_ps(v1));
        _mm_storeu_ps(f + 8, _mm256_cvtpd_ps(v2));
        _mm_storeu_ps(f + 12, _mm256_cvtpd_ps(v3));
    } else {
        const __m128i i0 = _mm256_cvttpd_epi32(v0), i1 = _mm256_cvttpd_epi32(v1);
        const __m128i i2 = _mm256_cvttpd_epi32(v2), i3 = _mm256_cvttpd_epi32(v3);
        __m128i *q = reinterpret_cast<__m128i *>(d);
        if constexpr (sizeof(T) == 1) {
            _mm_storeu_si128(q, _mm_packus_epi16(_mm_packs_epi32(i0, i1), _mm_packs_epi32(i2, i3)));
        } else {
            _mm_storeu_si128(q, _mm_packus_epi32(i0, i1));
            _mm_storeu_si128(q + 1, _mm_packus_epi32(i2, i3));
        }
    }
}

// Four floats from `at` on, widened.
__m256d quad(const float *at) { return _mm256_cvtps_pd(_mm_loadu_ps(at)); }

// ---- linear -------------------------------------------------------------------

// The flat blend u U + w L (u = 1 - w), sixteen samples a step.
template <class T>
int linearCol(void *dstRow, int count, float w, const float *upper, const float *lower)
{
    const double wd = w, u = 1.0 - wd;
    const __m256d vw = _mm256_set1_pd(wd), vu = _mm256_set1_pd(u), eps = _mm256_set1_pd(1e-7);
    unsigned char *d = static_cast<unsigned char *>(dstRow);
    auto blend = [&](int m) {
        const __m256d v = _mm256_add_pd(_mm256_mul_pd(vu, quad(upper + m)), _mm256_mul_pd(vw, quad(lower + m)));
        return isFloat<T>() ? v : _mm256_add_pd(v, eps);
    };
    int m = 0;
    for (; m + 16 <= count; m += 16)
        storeSixteen<T>(d + static_cast<ptrdiff_t>(m) * static_cast<ptrdiff_t>(sizeof(T)), blend(m), blend(m + 4),
                        blend(m + 8), blend(m + 12));
    return m;
}

// The x value a + t (b - a) of eight columns, rounded to single; integer
// differences are exact in int32, as they are in double.
void storeLinear(float *out, __m256d alo, __m256d ahi, __m256d dlo, __m256d dhi, __m256 t)
{
    _mm256_storeu_ps(out, floats(_mm256_add_pd(alo, _mm256_mul_pd(lowHalf(t), dlo)),
                                 _mm256_add_pd(ahi, _mm256_mul_pd(highHalf(t), dhi))));
}

// The nodes a, b of eight 8U columns one sample apart, a in the low byte
// of each lane, b in the next one, read two bytes a column.
__m256i pairsOf(const unsigned char *p, const int *o)
{
    __m128i lo = _mm_cvtsi32_si128(load16(p + o[0]));
    lo = _mm_insert_epi16(lo, load16(p + o[1]), 2);
    lo = _mm_insert_epi16(lo, load16(p + o[2]), 4);
    lo = _mm_insert_epi16(lo, load16(p + o[3]), 6);
    __m128i hi = _mm_cvtsi32_si128(load16(p + o[4]));
    hi = _mm_insert_epi16(hi, load16(p + o[5]), 2);
    hi = _mm_insert_epi16(hi, load16(p + o[6]), 4);
    hi = _mm_insert_epi16(hi, load16(p + o[7]), 6);
    return _mm256_set_m128i(hi, lo);
}

// Eight samples as int32 lanes, or 32F as floats.
template <class T>
struct LanesOf {
    using Type = __m256i;
};

template <>
struct LanesOf<float> {
    using Type = __m256;
};

// Samples a window of the linear x pass holds: sixteen bytes of 8U or 16U
// (a byte shuffle within each 128-bit half), thirty-two of 32F (a permute).
template <class T>
constexpr int windowSamples()
{
    return sizeof(T) == 1 ? 16 : 8;
}

// Nodes a and a + 1 of eight columns one sample apart from two windows
// (columns 0 .. 3 from the one at base0, 4 .. 7 from the one at base4), `at`
// the columns' a within their window (0 .. windowSamples - 2): integers as
// int32 lanes, 32F as floats.
template <class T, class V>
void windowNodes(const unsigned char *p, ptrdiff_t base0, ptrdiff_t base4, __m256i at, V *a, V *b)
{
    if constexpr (isFloat<T>()) {
        const float *f = reinterpret_cast<const float *>(p);
        const __m256 w0 = _mm256_loadu_ps(f + base0), w4 = _mm256_loadu_ps(f + base4);
        const __m256i next = _mm256_add_epi32(at, _mm256_set1_epi32(1));
        *a = _mm256_blend_ps(_mm256_permutevar8x32_ps(w0, at), _mm256_permutevar8x32_ps(w4, at), 0xF0);
        *b = _mm256_blend_ps(_mm256_permutevar8x32_ps(w0, next), _mm256_permutevar8x32_ps(w4, next), 0xF0);
    } else {
        const ptrdiff_t size = static_cast<ptrdiff_t>(sizeof(T));
        const __m256i window = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(p + base4 * size),
                                                   reinterpret_cast<const __m128i *>(p + base0 * size));
        // The low byte (8U) or two (16U) of each lane from its node, the
        // others zero.
        __m256i pick;
        if (sizeof(T) == 1) {
            pick = _mm256_or_si256(at, _mm256_set1_epi32(static_cast<int>(0x80808000u)));
        } else {
            const __m256i twice = _mm256_add_epi32(at, at);
            pick = _mm256_or_si256(_mm256_add_epi32(_mm256_or_si256(twice, _mm256_slli_epi32(twice, 8)),
                                                    _mm256_set1_epi32(0x100)),
                                   _mm256_set1_epi32(static_cast<int>(0x80800000u)));
        }
        *a = _mm256_shuffle_epi8(window, pick);
        *b = _mm256_shuffle_epi8(window, _mm256_add_epi32(pick, _mm256_set1_epi32(sizeof(T) == 1 ? 1 : 0x202)));
    }
}

// The linear x pass of one channel a pixel, eight columns a step, up to the
// first step with a negative entry (both nodes on one column).  Columns one
// sample apart whose nodes lie within a window from the first column's of
// their half come from the window (moved down where it would pass `last`);
// the rest are read node by node.
template <class T>
int linearRowOne(const void *row, int outW, int d, const int *colOffsets, const float *colFractions, float *out,
                 ptrdiff_t first, ptrdiff_t last)
{
    const unsigned char *p = static_cast<const unsigned char *>(row);
    const ptrdiff_t span = windowSamples<T>() - 1;
    const bool windows = d == 1 && last - first >= span;
    const ptrdiff_t lastWindow = last - span;
    const __m256i halves = _mm256_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4);
    const __m256i limit = _mm256_set1_epi32(static_cast<int>(span - 1));
    int j = 0;
    for (; j + 8 <= outW; j += 8) {
        const int *o = colOffsets + j;
        const __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(o));
        if (_mm256_movemask_ps(_mm256_castsi256_ps(left)))
            break;
        const __m256 t = _mm256_loadu_ps(colFractions + j);
        typename LanesOf<T>::Type a, b;
        bool read = false;
        if (windows) {
            const ptrdiff_t base0 = o[0] < lastWindow ? o[0] : lastWindow;
            const ptrdiff_t base4 = o[4] < lastWindow ? o[4] : lastWindow;
            const __m256i base = _mm256_min_epi32(_mm256_permutevar8x32_epi32(left, halves),
                                                  _mm256_set1_epi32(static_cast<int>(lastWindow)));
            // a at 0 .. span - 1 in its window (negative ones fail unsigned).
            const __m256i at = _mm256_sub_epi32(left, base);
            if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_max_epu32(at, limit), limit)) == -1) {
                windowNodes<T>(p, base0, base4, at, &a, &b);
                read = true;
            }
        }
        if (!read) {
            if constexpr (isFloat<T>()) {
                auto f = [&](ptrdiff_t at) { return loadFloat(p, at); };
                a = _mm256_setr_ps(f(o[0]), f(o[1]), f(o[2]), f(o[3]), f(o[4]), f(o[5]), f(o[6]), f(o[7]));
                b = _mm256_setr_ps(f(o[0] + d), f(o[1] + d), f(o[2] + d), f(o[3] + d), f(o[4] + d), f(o[5] + d),
                                   f(o[6] + d), f(o[7] + d));
            } else if (sizeof(T) == 2) {
                // The word at a holds a and the sample after it, the word
                // ending at b the sample before b and b.
                const __m256i wa = gather<2>(p, left);
                const __m256i wb =
                    d == 1 ? wa : gather<2>(p, _mm256_add_epi32(left, _mm256_set1_epi32(d - 1)));
                a = _mm256_and_si256(wa, _mm256_set1_epi32(0xFFFF));
                b = _mm256_srli_epi32(wb, 16);
            } else if (d == 1) {
                const __m256i ab = pairsOf(p, o);
                a = _mm256_and_si256(ab, _mm256_set1_epi32(0xFF));
                b = _mm256_srli_epi32(ab, 8);
            } else {
                a = _mm256_setr_epi32(p[o[0]], p[o[1]], p[o[2]], p[o[3]], p[o[4]], p[o[5]], p[o[6]], p[o[7]]);
                b = _mm256_setr_epi32(p[o[0] + d], p[o[1] + d], p[o[2] + d], p[o[3] + d], p[o[4] + d],
                                      p[o[5] + d], p[o[6] + d], p[o[7] + d]);
            }
        }
        if constexpr (isFloat<T>()) {
            const __m256d alo = lowHalf(a), ahi = highHalf(a);
            storeLinear(out + j, alo, ahi, _mm256_sub_pd(lowHalf(b), alo), _mm256_sub_pd(highHalf(b), ahi), t);
        } else {
            const __m256i diff = _mm256_sub_epi32(b, a);
            storeLinear(out + j, lowHalf(a), highHalf(a), lowHalf(diff), highHalf(diff), t);
        }
    }
    return j;
}

// N = 3 or 4 channels of one pixel from sample index `at` on, as four
// doubles (the fourth of three channels is not used).  Three channels are
// read as four samples: the pixel and the sample after it when another node
// of the stencil follows, else the sample before it and the pixel.
template <class T, int N>
__m256d channels(const unsigned char *p, ptrdiff_t at, bool last)
{
    const bool back = N == 3 && last;
    const ptrdiff_t from = back ? at - 1 : at;
    if constexpr (isFloat<T>()) {
        __m128 v = _mm_loadu_ps(reinterpret_cast<const float *>(p) + from);
        if (back)
            v = _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(v), 4));
        return _mm256_cvtps_pd(v);
    } else {
        __m128i v;
        if (sizeof(T) == 1)
            v = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(load32(p + from)));
        else
            v = _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + 2 * from)));
        if (back)
            v = _mm_srli_si128(v, 4);
        return _mm256_cvtepi32_pd(v);
    }
}

// Stores the first N lanes of v at out; the last pixel of a row stores three
// channels, earlier ones four (the fourth is rewritten by the next pixel).
template <int N>
void storeChannels(float *out, __m128 v, bool last)
{
    if (N == 4 || !last) {
        _mm_storeu_ps(out, v);
        return;
    }
    _mm_storel_pi(reinterpret_cast<__m64 *>(out), v);
    _mm_store_ss(out + 2, _mm_movehl_ps(v, v));
}

// The linear x pass of N = 3 or 4 channels a pixel, one pixel a step, up to
// the first negative entry.  Integer differences are exact in double.
template <class T, int N>
int linearRowPixels(const void *row, int outW, int d, const int *colOffsets, const float *colFractions, float *out)
{
    const unsigned char *p = static_cast<const unsigned char *>(row);
    int j = 0;
    for (; j < outW; ++j) {
        const ptrdiff_t o = colOffsets[j];
        if (o < 0)
            break;
        const __m256d t = _mm256_set1_pd(colFractions[j]);
        const __m256d a = channels<T, N>(p, o, false);
        const __m256d b = channels<T, N>(p, o + d, true);
        const __m256d v = _mm256_add_pd(a, _mm256_mul_pd(t, _mm256_sub_pd(b, a)));
        storeChannels<N>(out + static_cast<ptrdiff_t>(j) * N, _mm256_cvtpd_ps(v), j + 1 == outW);
    }
    return j;
}

template <class T>
int linearRow(const void *row, int outW, int n, int d, const int *colOffsets, const float *colFractions, float *out,
              ptrdiff_t first, ptrdiff_t last)
{
    if (n == 1)
        return linearRowOne<T>(row, outW, d, colOffsets, colFractions, out, first, last);
    if (n == 3 && d >= 3)
        return linearRowPixels<T, 3>(row, outW, d, colOffsets, colFractions, out);
    if (n == 4 && d >= 4)
        return linearRowPixels<T, 4>(row, outW, d, colOffsets, colFractions, out);
    return 0;
}

// ---- cubic ----------------------------------------------------------------
// The four-point cubic in Newton form through nodes -1, 0, 1, 2: each
// coefficient and difference one expression rounded once to single
// precision, the division by 6 a halving and a product with the
// single-precision third.

const double kThird = static_cast<double>(1.0f / 3.0f);

struct Cubic {
    __m256d c1, c2, c3;
    __m256d fromDifferences(__m256d qm, __m256d d1, __m256d d2, __m256d d3) const
    {
        return _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(qm, _mm256_mul_pd(c1, d1)), _mm256_mul_pd(c2, d2)),
                             _mm256_mul_pd(c3, d3));
    }
    __m256d operator()(__m256d qm, __m256d q0, __m256d q1, __m256d q2) const
    {
        const __m256d two = _mm256_set1_pd(2.0), three = _mm256_set1_pd(3.0);
        const __m256d d1 = single(_mm256_sub_pd(q0, qm));
        const __m256d d2 = single(_mm256_add_pd(_mm256_sub_pd(q1, _mm256_mul_pd(two, q0)), qm));
        const __m256d d3 = single(_mm256_sub_pd(
            _mm256_add_pd(_mm256_sub_pd(q2, _mm256_mul_pd(three, q1)), _mm256_mul_pd(three, q0)), qm));
        return fromDifferences(qm, d1, d2, d3);
    }
};

// The coefficients of fractions t (four lanes).
Cubic cubicOf(__m256d t)
{
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d t1 = _mm256_add_pd(t, one);
    const __m256d t2 = _mm256_mul_pd(_mm256_mul_pd(t1, t), _mm256_set1_pd(0.5));
    return Cubic{single(t1), single(t2),
                 single(_mm256_mul_pd(_mm256_mul_pd(t2, _mm256_sub_pd(t, one)), _mm256_set1_pd(kThird)))};
}

// The flat blend of four rows, sixteen samples a step: integers add 1e-7
// before the truncating, clamping store.
template <class T>
int cubicCol(void *dstRow, int count, float w, const float *r0, const float *r1, const float *r2, const float *r3)
{
    const Cubic cubic = cubicOf(_mm256_set1_pd(w));
    const __m256d eps = _mm256_set1_pd(1e-7);
    unsigned char *d = static_cast<unsigned char *>(dstRow);
    auto value = [&](int m) {
        const __m256d v = cubic(quad(r0 + m), quad(r1 + m), quad(r2 + m), quad(r3 + m));
        return isFloat<T>() ? v : _mm256_add_pd(v, eps);
    };
    int m = 0;
    for (; m + 16 <= count; m += 16)
        storeSixteen<T>(d + static_cast<ptrdiff_t>(m) * static_cast<ptrdiff_t>(sizeof(T)), value(m), value(m + 4),
                        value(m + 8), value(m + 12));
    return m;
}

// Node k (0 .. 3 for -1 .. 2) of eight integer columns as int32 lanes.  The
// first two nodes come from words that start at them, the last two from
// words that end at them: with d >= 2 those words stay within the column's
// stencil, and with d = 1 one word (8U) or two (16U) hold all four nodes.
template <class T>
__m256i intNode(const unsigned char *p, __m256i left, int d, int k, const __m256i *words)
{
    if (d == 1) {
        if (sizeof(T) == 1)
            return _mm256_and_si256(_mm256_srli_epi32(words[0], 8 * k), _mm256_set1_epi32(0xFF));
        const __m256i w = words[k >> 1];
        return (k & 1) ? _mm256_srli_epi32(w, 16) : _mm256_and_si256(w, _mm256_set1_epi32(0xFFFF));
    }
    const __m256i node = _mm256_add_epi32(left, _mm256_set1_epi32((k - 1) * d));
    if (k < 2) {
        const __m256i w = sizeof(T) == 1 ? gather<1>(p, node) : gather<2>(p, node);
        return _mm256_and_si256(w, _mm256_set1_epi32(sizeof(T) == 1 ? 0xFF : 0xFFFF));
    }
    if (sizeof(T) == 1)
        return _mm256_srli_epi32(gather<1>(p, _mm256_sub_epi32(node, _mm256_set1_epi32(3))), 24);
    return _mm256_srli_epi32(gather<2>(p, _mm256_sub_epi32(node, _mm256_set1_epi32(1))), 16);
}

// The cubic x pass of one channel a pixel, eight columns a step, the
// coefficients of each column in its lane.
template <class T>
int cubicRowOne(const void *row, int outW, int d, const int *colOffsets, const float *colFractions, float *out)
{
    const unsigned char *p = static_cast<const unsigned char *>(row);
    int j = 0;
    for (; j + 8 <= outW; j += 8) {
        const __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(colOffsets + j));
        const __m256 tf = _mm256_loadu_ps(colFractions + j);
        __m256d v[2];
        if constexpr (isFloat<T>()) {
            const float *f = reinterpret_cast<const float *>(p);
            __m256 q[4];
            for (int k = 0; k < 4; ++k)
                q[k] = _mm256_i32gather_ps(f, _mm256_add_epi32(left, _mm256_set1_epi32((k - 1) * d)), 4);
            for (int h = 0; h < 2; ++h) {
                const Cubic cubic = cubicOf(h ? highHalf(tf) : lowHalf(tf));
                v[h] = h ? cubic(highHalf(q[0]), highHalf(q[1]), highHalf(q[2]), highHalf(q[3]))
                         : cubic(lowHalf(q[0]), lowHalf(q[1]), lowHalf(q[2]), lowHalf(q[3]));
            }
        } else {
            __m256i words[2];
            if (d == 1) {
                const __m256i before = _mm256_sub_epi32(left, _mm256_set1_epi32(1));
                if (sizeof(T) == 1) {
                    words[0] = gather<1>(p, before);
                } else {
                    words[0] = gather<2>(p, before);
                    words[1] = gather<2>(p, _mm256_add_epi32(left, _mm256_set1_epi32(1)));
                }
            }
            const __m256i qm = intNode<T>(p, left, d, 0, words), q0 = intNode<T>(p, left, d, 1, words);
            const __m256i q1 = intNode<T>(p, left, d, 2, words), q2 = intNode<T>(p, left, d, 3, words);
            // The differences are exact in int32, as they are in double, and
            // below 2^24, so single precision keeps them.
            const __m256i twice0 = _mm256_add_epi32(q0, q0), thrice0 = _mm256_add_epi32(twice0, q0);
            const __m256i thrice1 = _mm256_add_epi32(_mm256_add_epi32(q1, q1), q1);
            const __m256i d1 = _mm256_sub_epi32(q0, qm);
            const __m256i d2 = _mm256_add_epi32(_mm256_sub_epi32(q1, twice0), qm);
            const __m256i d3 = _mm256_sub_epi32(_mm256_add_epi32(_mm256_sub_epi32(q2, thrice1), thrice0), qm);
            for (int h = 0; h < 2; ++h) {
                const Cubic cubic = cubicOf(h ? highHalf(tf) : lowHalf(tf));
                v[h] = h ? cubic.fromDifferences(highHalf(qm), highHalf(d1), highHalf(d2), highHalf(d3))
                         : cubic.fromDifferences(lowHalf(qm), lowHalf(d1), lowHalf(d2), lowHalf(d3));
            }
        }
        _mm256_storeu_ps(out + j, floats(v[0], v[1]));
    }
    return j;
}

// The cubic x pass of N = 3 or 4 channels a pixel, one pixel a step.
template <class T, int N>
int cubicRowPixels(const void *row, int outW, int d, const int *colOffsets, const float *colFractions, float *out)
{
    const unsigned char *p = static_cast<const unsigned char *>(row);
    for (int j = 0; j < outW; ++j) {
        const ptrdiff_t o = colOffsets[j];
        const Cubic cubic = cubicOf(_mm256_set1_pd(colFractions[j]));
        const __m256d qm = channels<T, N>(p, o - d, false), q0 = channels<T, N>(p, o, false);
        const __m256d q1 = channels<T, N>(p, o + d, false), q2 = channels<T, N>(p, o + 2 * d, true);
        storeChannels<N>(out + static_cast<ptrdiff_t>(j) * N, _mm256_cvtpd_ps(cubic(qm, q0, q1, q2)), j + 1 == outW);
    }
    return outW;
}

template <class T>
int cubicRow(const void *row, int outW, int n, int d, const int *colOffsets, const float *colFractions, float *out)
{
    if (n == 1)
        return cubicRowOne<T>(row, outW, d, colOffsets, colFractions, out);
    if (n == 3 && d >= 3)
        return cubicRowPixels<T, 3>(row, outW, d, colOffsets, colFractions, out);
    if (n == 4 && d >= 4)
        return cubicRowPixels<T, 4>(row, outW, d, colOffsets, colFractions, out);
    return 0;
}

// The entries.  The 32-bit DLL is called with a 4-byte aligned stack:
// each realigns it, so that 32-byte spills are aligned.
template <class T>
__attribute__((force_align_arg_pointer)) int linearRowEntry(const void *row, int outW, int n, int d,
                                                            const int *colOffsets, const float *colFractions,
                                                            float *out, ptrdiff_t first, ptrdiff_t last)
{
    return linearRow<T>(row, outW, n, d, colOffsets, colFractions, out, first, last);
}

template <class T>
__attribute__((force_align_arg_pointer)) int cubicRowEntry(const void *row, int outW, int n, int d,
                                                           const int *colOffsets, const float *colFractions,
                                                           float *out)
{
    return cubicRow<T>(row, outW, n, d, colOffsets, colFractions, out);
}

template <class T>
__attribute__((force_align_arg_pointer)) int linearColEntry(void *dstRow, int count, float w, const float *upper,
                                                            const float *lower)
{
    return linearCol<T>(dstRow, count, w, upper, lower);
}

template <class T>
__attribute__((force_align_arg_pointer)) int cubicColEntry(void *dstRow, int count, float w, const float *r0,
                                                           const float *r1, const float *r2, const float *r3)
{
    return cubicCol<T>(dstRow, count, w, r0, r1, r2, r3);
}

template <class T>
constexpr ZofZoomAvx2Steps stepsOf()
{
    return ZofZoomAvx2Steps{linearRowEntry<T>, linearColEntry<T>, cubicRowEntry<T>, cubicColEntry<T>};
}

} // namespace

const ZofZoomAvx2Steps ownZoomAvx2Steps8u = stepsOf<uint8_t>();
const ZofZoomAvx2Steps ownZoomAvx2Steps16u = stepsOf<uint16_t>();
const ZofZoomAvx2Steps ownZoomAvx2Steps32f = stepsOf<float>();
