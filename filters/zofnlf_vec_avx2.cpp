// The fixed filters' integer rows with AVX2: the SSE2 rows of zofnlf_vec8.cpp
// with sixteen 16-bit lanes a register for 8-bit samples, the same rows in
// eight 32-bit lanes for 16-bit samples, and the 5x5 Laplacian, high-pass
// and Gaussian built the same way.  Samples are widened as the work rows
// widen them (signed ones in offset binary); each newest source row's taps
// go into a ring of rows, one ring per tap, and every output is combined,
// divided and saturated in registers.  Integer sums are exact in any order
// and lanes wrap modulo their width, so where every result fits its lane
// the samples are those of the work rows: with 8-bit samples the 3x3 results
// lie within -2295 .. 4335, the 5x5 high-pass within -6375 .. 6375 and the
// 5x5 Laplacian within -11220 .. 14280; with 16-bit samples within
// 56 x 65535.  The Gaussian takes the samples' true values in floating
// point instead (see Gauss5).
//
// Compiled with -mavx2 for this file alone.  Nothing here may be an inline
// or template function that another file also instantiates (the linker
// could keep this file's copy for callers on processors without AVX2), so
// every helper is in the anonymous namespace and only C headers are used.
#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>

#include "filters/zofnlf_rows.h"
#include "filters/zofnlf_vec.h"

// Every helper is inlined into its row loop, so that the registers stay
// registers.
#define ZOF_INLINE __attribute__((always_inline))

namespace {

using V = __m256i;

// Sat, Div16, Div8Sat: integer results as the work rows store them;
// Nearest: single-precision results rounded to the nearest integer.
enum class Store { Sat, Div16, Div8Sat, Nearest };

V loadWide(const void *p) { return _mm256_loadu_si256(static_cast<const __m256i *>(p)); }
void storeWide(void *p, V v) { _mm256_storeu_si256(static_cast<__m256i *>(p), v); }
__m128i loadHalf(const void *p) { return _mm_loadu_si128(static_cast<const __m128i *>(p)); }
void storeHalf(void *p, __m128i v) { _mm_storeu_si128(static_cast<__m128i *>(p), v); }

// 8-bit samples in 16-bit lanes.
struct Bytes {
    using Ring = int16_t;
    static constexpr int kUnit = 16; // samples a register
    static constexpr int kBytes = 1; // bytes a sample
    template <bool kSigned> static V load(const unsigned char *p)
    {
        const V v = _mm256_cvtepu8_epi16(loadHalf(p));
        return kSigned ? _mm256_xor_si256(v, _mm256_set1_epi16(0x80)) : v;
    }
    static V add(V a, V b) { return _mm256_add_epi16(a, b); }
    static V sub(V a, V b) { return _mm256_sub_epi16(a, b); }
    template <int k> static V times(V a) { return _mm256_mullo_epi16(a, _mm256_set1_epi16(k)); }
    // v / 2^k to nearest, ties to even, by flooring shifts: (v + 2^(k-1) - 1
    // + bit k of v) >> k, arithmetic for values that may be negative.
    template <int k, bool kNegative> static V divRound(V v)
    {
        const V bit = _mm256_and_si256(kNegative ? _mm256_srai_epi16(v, k) : _mm256_srli_epi16(v, k),
                                       _mm256_set1_epi16(1));
        const V t = _mm256_add_epi16(_mm256_add_epi16(v, _mm256_set1_epi16((1 << (k - 1)) - 1)), bit);
        return kNegative ? _mm256_srai_epi16(t, k) : _mm256_srli_epi16(t, k);
    }
    static V bias(V v) { return _mm256_sub_epi16(v, _mm256_set1_epi16(128)); }
    static V flip(V packed) { return _mm256_xor_si256(packed, _mm256_set1_epi8(static_cast<char>(0x80))); }
    template <bool kSigned> static V pack(V lo, V hi)
    {
        return kSigned ? _mm256_packs_epi16(lo, hi) : _mm256_packus_epi16(lo, hi);
    }
};

// 16-bit samples in 32-bit lanes.
struct Words {
    using Ring = int32_t;
    static constexpr int kUnit = 8;
    static constexpr int kBytes = 2;
    template <bool kSigned> static V load(const unsigned char *p)
    {
        const V v = _mm256_cvtepu16_epi32(loadHalf(p));
        return kSigned ? _mm256_xor_si256(v, _mm256_set1_epi32(0x8000)) : v;
    }
    static V add(V a, V b) { return _mm256_add_epi32(a, b); }
    static V sub(V a, V b) { return _mm256_sub_epi32(a, b); }
    template <int k> static V times(V a) { return _mm256_mullo_epi32(a, _mm256_set1_epi32(k)); }
    template <int k, bool kNegative> static V divRound(V v)
    {
        const V bit = _mm256_and_si256(kNegative ? _mm256_srai_epi32(v, k) : _mm256_srli_epi32(v, k),
                                       _mm256_set1_epi32(1));
        const V t = _mm256_add_epi32(_mm256_add_epi32(v, _mm256_set1_epi32((1 << (k - 1)) - 1)), bit);
        return kNegative ? _mm256_srai_epi32(t, k) : _mm256_srli_epi32(t, k);
    }
    static V bias(V v) { return _mm256_sub_epi32(v, _mm256_set1_epi32(32768)); }
    static V flip(V packed) { return _mm256_xor_si256(packed, _mm256_set1_epi16(static_cast<short>(0x8000))); }
    template <bool kSigned> static V pack(V lo, V hi)
    {
        return kSigned ? _mm256_packs_epi32(lo, hi) : _mm256_packus_epi32(lo, hi);
    }
};

// 8-bit or 16-bit samples as 32-bit integers (signed ones their true
// values), eight a register, for rows in floating point; the taps are kept
// as the bits of single-precision floats.
template <int kSampleBytes>
struct Values {
    using Ring = int32_t;
    static constexpr int kUnit = 8;
    static constexpr int kBytes = kSampleBytes;
    template <bool kSigned> static V load(const unsigned char *p)
    {
        if (kBytes == 1) {
            const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
            return kSigned ? _mm256_cvtepi8_epi32(v) : _mm256_cvtepu8_epi32(v);
        }
        const __m128i v = loadHalf(p);
        return kSigned ? _mm256_cvtepi16_epi32(v) : _mm256_cvtepu16_epi32(v);
    }
};

// Two registers of results to one of samples, in the lanes' order within
// each 128-bit half (the packs work per half).  Saturating results are true
// signed values (the weights sum to 0); quotients by 16 lie in the depth's
// offset-binary range, which the flip of the top bit takes away; quotients
// by 8 carry the offset once, taken away before they saturate.
template <class L, Store kStore, bool kSigned>
inline ZOF_INLINE V packPair(V lo, V hi)
{
    if (kStore == Store::Sat)
        return L::template pack<kSigned>(lo, hi);
    if (kStore == Store::Div16) {
        const V q = L::template pack<false>(L::template divRound<4, false>(lo), L::template divRound<4, false>(hi));
        return kSigned ? L::flip(q) : q;
    }
    lo = L::template divRound<3, true>(lo);
    hi = L::template divRound<3, true>(hi);
    if (kSigned)
        return L::template pack<true>(L::bias(lo), L::bias(hi));
    return L::template pack<false>(lo, hi);
}

// Eight floats (as bits) to the nearest integers, ties to even, clamped to
// the depth first: the SSE2 conversion of the work rows, eight at a time
// (the same clamp, whose maximum gives the bound for a NaN, the same
// truncation and exact difference, the same comparisons).
template <int kBytes, bool kSigned>
inline ZOF_INLINE V nearest(V bits)
{
    const float lo = kSigned ? (kBytes == 1 ? -128.0f : -32768.0f) : 0.0f;
    const float hi = kSigned ? (kBytes == 1 ? 127.0f : 32767.0f) : (kBytes == 1 ? 255.0f : 65535.0f);
    const __m256 x = _mm256_min_ps(_mm256_max_ps(_mm256_castsi256_ps(bits), _mm256_set1_ps(lo)), _mm256_set1_ps(hi));
    const V one = _mm256_set1_epi32(1);
    const __m256 half = _mm256_set1_ps(0.5f), minusHalf = _mm256_set1_ps(-0.5f);
    const V t = _mm256_cvttps_epi32(x);
    const __m256 d = _mm256_sub_ps(x, _mm256_cvtepi32_ps(t));
    const V odd = _mm256_cmpeq_epi32(_mm256_and_si256(t, one), one);
    const V up = _mm256_or_si256(_mm256_castps_si256(_mm256_cmp_ps(d, half, _CMP_GT_OS)),
                                 _mm256_and_si256(_mm256_castps_si256(_mm256_cmp_ps(d, half, _CMP_EQ_OQ)), odd));
    const V down = _mm256_or_si256(_mm256_castps_si256(_mm256_cmp_ps(d, minusHalf, _CMP_LT_OS)),
                                   _mm256_and_si256(_mm256_castps_si256(_mm256_cmp_ps(d, minusHalf, _CMP_EQ_OQ)), odd));
    // The masks are -1 where they hold.
    return _mm256_add_epi32(_mm256_sub_epi32(t, up), down);
}

// Two registers of integers within the depth to 16-bit lanes in order.
template <int kBytes, bool kSigned>
inline ZOF_INLINE V words(V lo, V hi)
{
    const V w = kBytes == 2 && !kSigned ? _mm256_packus_epi32(lo, hi) : _mm256_packs_epi32(lo, hi);
    return _mm256_permute4x64_epi64(w, 0xD8);
}

// Stores two registers of results (2 kUnit samples) or one at out.  The
// packs keep each 128-bit half: the quarters are put back in order.
template <class L, Store kStore, bool kSigned>
inline ZOF_INLINE void putPair(unsigned char *out, V lo, V hi)
{
    if constexpr (kStore == Store::Nearest) {
        const V w = words<L::kBytes, kSigned>(nearest<L::kBytes, kSigned>(lo), nearest<L::kBytes, kSigned>(hi));
        if (L::kBytes == 2) {
            storeWide(out, w);
            return;
        }
        const __m128i a = _mm256_castsi256_si128(w), b = _mm256_extracti128_si256(w, 1);
        storeHalf(out, kSigned ? _mm_packs_epi16(a, b) : _mm_packus_epi16(a, b));
    } else {
        const V packed = packPair<L, kStore, kSigned>(lo, hi);
        storeWide(out, _mm256_permute4x64_epi64(packed, 0xD8));
    }
}

template <class L, Store kStore, bool kSigned>
inline ZOF_INLINE void putOne(unsigned char *out, V v)
{
    if constexpr (kStore == Store::Nearest) {
        const V q = nearest<L::kBytes, kSigned>(v);
        const __m128i w = _mm256_castsi256_si128(words<L::kBytes, kSigned>(q, q));
        if (L::kBytes == 2) {
            storeHalf(out, w);
            return;
        }
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), kSigned ? _mm_packs_epi16(w, w) : _mm_packus_epi16(w, w));
    } else {
        const V packed = packPair<L, kStore, kSigned>(v, v);
        storeHalf(out, _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0xD8)));
    }
}

// ---- the families ----------------------------------------------------------
// kSpan window rows and columns; taps(s, t): the taps of one source row from
// its samples at i, i + c, ... (s[0] first); tap t of a row is kept for the
// last depth(t) window rows.  combine(w, centre): the output from w(j, t),
// tap t of window row j (0 the oldest), and the centre sample.  A family is
// an object: the rows keep a copy of it.

template <bool kSobel>
struct DerivX {
    static constexpr int kSpan = 3, kTaps = 1;
    static constexpr Store kStore = Store::Sat;
    static constexpr bool kCentre = false;
    static constexpr int depth(int) { return 3; }
    template <class L> static void taps(const V *s, V *t) { t[0] = L::sub(s[0], s[2]); }
    template <class L, class W> static V combine(const W &w, V)
    {
        const V outer = L::add(w(0, 0), w(2, 0)), h1 = w(1, 0);
        return kSobel ? L::add(outer, L::add(h1, h1)) : L::add(outer, h1);
    }
};

template <bool kSobel>
struct DerivY {
    static constexpr int kSpan = 3, kTaps = 1;
    static constexpr Store kStore = Store::Sat;
    static constexpr bool kCentre = false;
    static constexpr int depth(int) { return 3; }
    template <class L> static void taps(const V *s, V *t)
    {
        const V outer = L::add(s[0], s[2]);
        t[0] = kSobel ? L::add(outer, L::add(s[1], s[1])) : L::add(outer, s[1]);
    }
    template <class L, class W> static V combine(const W &w, V) { return L::sub(w(2, 0), w(0, 0)); }
};

struct Gauss {
    static constexpr int kSpan = 3, kTaps = 1;
    static constexpr Store kStore = Store::Div16;
    static constexpr bool kCentre = false;
    static constexpr int depth(int) { return 3; }
    template <class L> static void taps(const V *s, V *t) { t[0] = L::add(L::add(s[0], s[2]), L::add(s[1], s[1])); }
    template <class L, class W> static V combine(const W &w, V)
    {
        const V h1 = w(1, 0);
        return L::add(L::add(w(0, 0), w(2, 0)), L::add(h1, h1));
    }
};

// 9 (sharpen 17) x centre less the box sum.
template <bool kSharpen>
struct Laplace {
    static constexpr int kSpan = 3, kTaps = 1;
    static constexpr Store kStore = kSharpen ? Store::Div8Sat : Store::Sat;
    static constexpr bool kCentre = true;
    static constexpr int depth(int) { return 3; }
    template <class L> static void taps(const V *s, V *t) { t[0] = L::add(L::add(s[0], s[1]), s[2]); }
    template <class L, class W> static V combine(const W &w, V centre)
    {
        return L::sub(L::template times<kSharpen ? 17 : 9>(centre), L::add(L::add(w(0, 0), w(1, 0)), w(2, 0)));
    }
};

// 25 x centre less the 5x5 box sum.
struct Hipass5 {
    static constexpr int kSpan = 5, kTaps = 1;
    static constexpr Store kStore = Store::Sat;
    static constexpr bool kCentre = true;
    static constexpr int depth(int) { return 5; }
    template <class L> static void taps(const V *s, V *t)
    {
        t[0] = L::add(L::add(L::add(s[0], s[1]), L::add(s[2], s[3])), s[4]);
    }
    template <class L, class W> static V combine(const W &w, V centre)
    {
        const V box = L::add(L::add(L::add(w(0, 0), w(1, 0)), L::add(w(2, 0), w(3, 0))), w(4, 0));
        return L::sub(L::template times<25>(centre), box);
    }
};

// Rows outer, inner, middle, inner, outer of the taps [-1 -3 -4 -3 -1],
// [-3 0 6 0 -3] and [-4 6 20 6 -4]; the outer taps are kept for five rows,
// the inner for four and the middle for three.
struct Laplace5 {
    static constexpr int kSpan = 5, kTaps = 3;
    static constexpr Store kStore = Store::Sat;
    static constexpr bool kCentre = false;
    static constexpr int depth(int t) { return 5 - t; }
    template <class L> static void taps(const V *s, V *t)
    {
        const V p04 = L::add(s[0], s[4]), p13 = L::add(s[1], s[3]);
        t[0] = L::sub(L::sub(L::sub(_mm256_setzero_si256(), p04), L::template times<3>(p13)),
                      L::template times<4>(s[2]));
        t[1] = L::sub(L::template times<6>(s[2]), L::template times<3>(p04));
        t[2] = L::sub(L::add(L::template times<6>(p13), L::template times<20>(s[2])), L::template times<4>(p04));
    }
    template <class L, class W> static V combine(const W &w, V)
    {
        return L::add(L::add(L::add(w(0, 0), w(1, 1)), L::add(w(2, 2), w(3, 1))), w(4, 0));
    }
};

// The Gaussian: rows outer, inner, middle, inner, outer of the
// single-precision weights k / 571, each tap row formed in double precision
// and rounded once to single, and the output the sum of the five in double
// ((b + a) + e) + (d + c), rounded once to single.  With samples of at most
// 16 bits every product is exact in double and every sum a multiple of 2^-32
// below 2^18, so the sums are exact in any order and four double lanes give
// the floats of the work rows; both roundings follow the caller's rounding
// mode, as there.
struct Gauss5 {
    static constexpr int kSpan = 5, kTaps = 3;
    static constexpr Store kStore = Store::Nearest;
    static constexpr bool kCentre = false;
    static constexpr int depth(int t) { return 5 - t; }
    __m256d w2 = _mm256_set1_pd(ownGauss5Weights[0]), w7 = _mm256_set1_pd(ownGauss5Weights[1]);
    __m256d w12 = _mm256_set1_pd(ownGauss5Weights[2]), w31 = _mm256_set1_pd(ownGauss5Weights[4]);
    __m256d w52 = _mm256_set1_pd(ownGauss5Weights[5]), w127 = _mm256_set1_pd(ownGauss5Weights[8]);

    static __m256d low(V v) { return _mm256_cvtepi32_pd(_mm256_castsi256_si128(v)); }
    static __m256d high(V v) { return _mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1)); }
    static __m256d lowOf(V bits) { return _mm256_cvtps_pd(_mm256_castps256_ps128(_mm256_castsi256_ps(bits))); }
    static __m256d highOf(V bits) { return _mm256_cvtps_pd(_mm256_extractf128_ps(_mm256_castsi256_ps(bits), 1)); }
    static V join(__m128 lo, __m128 hi) { return _mm256_castps_si256(_mm256_set_m128(hi, lo)); }
    // (wa p04 + wb p13) + wc s2 of four samples, rounded to single.
    static __m128 tap(__m256d p04, __m256d p13, __m256d s2, __m256d wa, __m256d wb, __m256d wc)
    {
        return _mm256_cvtpd_ps(
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(wa, p04), _mm256_mul_pd(wb, p13)), _mm256_mul_pd(wc, s2)));
    }
    static __m128 sum(__m256d a, __m256d b, __m256d c, __m256d d, __m256d e)
    {
        return _mm256_cvtpd_ps(_mm256_add_pd(_mm256_add_pd(_mm256_add_pd(b, a), e), _mm256_add_pd(d, c)));
    }
    template <class L> void taps(const V *s, V *t) const
    {
        // The pair sums are exact, as they are in single precision.
        const V p04 = _mm256_add_epi32(s[0], s[4]), p13 = _mm256_add_epi32(s[1], s[3]);
        const __m256d a0 = low(p04), a1 = high(p04), b0 = low(p13), b1 = high(p13), c0 = low(s[2]), c1 = high(s[2]);
        t[0] = join(tap(a0, b0, c0, w2, w7, w12), tap(a1, b1, c1, w2, w7, w12));
        t[1] = join(tap(a0, b0, c0, w7, w31, w52), tap(a1, b1, c1, w7, w31, w52));
        t[2] = join(tap(a0, b0, c0, w12, w52, w127), tap(a1, b1, c1, w12, w52, w127));
    }
    template <class L, class W> V combine(const W &w, V) const
    {
        const V a = w(0, 0), b = w(1, 1), c = w(2, 2), d = w(3, 1), e = w(4, 0);
        return join(sum(lowOf(a), lowOf(b), lowOf(c), lowOf(d), lowOf(e)),
                    sum(highOf(a), highOf(b), highOf(c), highOf(d), highOf(e)));
    }
};

// ---- the rows ----------------------------------------------------------------

// Blocks of two registers at 0, 2u, ...; the last block is moved back to end
// at n, recomputing a few outputs with the same values.  Rows of u to 2u - 1
// samples take one register at 0 and one ending at n.
template <int kUnit, class Pair, class Single>
inline ZOF_INLINE void eachBlock(int n, const Pair &pair, const Single &single)
{
    if (n >= 2 * kUnit) {
        for (int i = 0; i + 2 * kUnit < n; i += 2 * kUnit)
            pair(i);
        pair(n - 2 * kUnit);
        return;
    }
    single(0);
    if (n > kUnit)
        single(n - kUnit);
}

template <class L, class F, bool kSigned>
void rows(const F f, const unsigned char *src, unsigned char *dst, ptrdiff_t srcStep, ptrdiff_t dstStep, int n, int c,
          int height, typename L::Ring *ring)
{
    using Ring = typename L::Ring;
    constexpr int kSpan = F::kSpan, kTaps = F::kTaps, kUnit = L::kUnit;
    // Tap t of source row r lives in ring row r mod depth(t) of that tap.
    Ring *base[kTaps];
#pragma GCC unroll 5
    for (int t = 0, at = 0; t < kTaps; at += F::depth(t) * n, ++t)
        base[t] = ring + at;
    auto slot = [&](int t, int r) ZOF_INLINE { return base[t] + static_cast<ptrdiff_t>(r % F::depth(t)) * n; };
    auto taps = [c, &f](const unsigned char *row, int i, V *t) ZOF_INLINE {
        V s[kSpan];
#pragma GCC unroll 5
        for (int j = 0; j < kSpan; ++j)
            s[j] = L::template load<kSigned>(row + static_cast<ptrdiff_t>(i + j * c) * L::kBytes);
        f.template taps<L>(s, t);
    };

    for (int r = 0; r < kSpan - 1; ++r) {
        const unsigned char *row = src + r * srcStep;
        Ring *to[kTaps];
#pragma GCC unroll 5
        for (int t = 0; t < kTaps; ++t)
            to[t] = r >= kSpan - F::depth(t) ? slot(t, r) : nullptr;
        auto unit = [&](int i) ZOF_INLINE {
            V t[kTaps];
            taps(row, i, t);
#pragma GCC unroll 5
            for (int k = 0; k < kTaps; ++k)
                if (to[k])
                    storeWide(to[k] + i, t[k]);
        };
        eachBlock<kUnit>(n, [&](int i) ZOF_INLINE { unit(i); unit(i + kUnit); }, unit);
    }

    for (int k = 0; k < height; ++k) {
        const unsigned char *newest = src + (k + kSpan - 1) * srcStep;
        const unsigned char *centre =
            src + (k + kSpan / 2) * srcStep + static_cast<ptrdiff_t>(kSpan / 2) * c * L::kBytes;
        unsigned char *out = dst + k * dstStep;
        Ring *win[kTaps][kSpan];
#pragma GCC unroll 5
        for (int t = 0; t < kTaps; ++t)
#pragma GCC unroll 5
            for (int j = kSpan - F::depth(t); j < kSpan; ++j)
                win[t][j] = slot(t, k + j);
        auto unit = [&](int i) ZOF_INLINE {
            V t[kTaps];
            taps(newest, i, t);
#pragma GCC unroll 5
            for (int q = 0; q < kTaps; ++q)
                storeWide(win[q][kSpan - 1] + i, t[q]);
            auto w = [&](int j, int q) ZOF_INLINE { return j == kSpan - 1 ? t[q] : loadWide(win[q][j] + i); };
            const V middle = F::kCentre ? L::template load<kSigned>(centre + static_cast<ptrdiff_t>(i) * L::kBytes)
                                        : _mm256_setzero_si256();
            return f.template combine<L>(w, middle);
        };
        eachBlock<kUnit>(
            n,
            [&](int i) ZOF_INLINE {
                const V lo = unit(i), hi = unit(i + kUnit);
                putPair<L, F::kStore, kSigned>(out + static_cast<ptrdiff_t>(i) * L::kBytes, lo, hi);
            },
            [&](int i) ZOF_INLINE { putOne<L, F::kStore, kSigned>(out + static_cast<ptrdiff_t>(i) * L::kBytes, unit(i)); });
    }
}

// Every sample stored (no channel of interest) and rows of at least one
// register; variant & 3 is the integer depth index.
template <class F>
bool run(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height, void *scratch,
         int channelStep, int storeStep, int variant)
{
    const auto *s = static_cast<const unsigned char *>(src);
    auto *d = static_cast<unsigned char *>(dst);
    const int depth = variant & 3;
    if (storeStep != 1 || rowLength < (depth <= 1 ? Bytes::kUnit : Words::kUnit))
        return false;
    auto *ring16 = static_cast<int16_t *>(scratch);
    auto *ring32 = static_cast<int32_t *>(scratch);
    const F f;
    switch (depth) {
    case 0: rows<Bytes, F, false>(f, s, d, srcStep, dstStep, rowLength, channelStep, height, ring16); break;
    case 1: rows<Bytes, F, true>(f, s, d, srcStep, dstStep, rowLength, channelStep, height, ring16); break;
    case 2: rows<Words, F, false>(f, s, d, srcStep, dstStep, rowLength, channelStep, height, ring32); break;
    default: rows<Words, F, true>(f, s, d, srcStep, dstStep, rowLength, channelStep, height, ring32); break;
    }
    return true;
}

// The entries.  The 32-bit DLL is called with a 4-byte aligned stack:
// realign it here, so that 32-byte spills below are aligned.

__attribute__((force_align_arg_pointer)) bool derivX(const void *src, void *dst, int srcStep, int dstStep,
                                                     int rowLength, int height, void *scratch, int channelStep,
                                                     int storeStep, int variant)
{
    return variant & 4 ? run<DerivX<true>>(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep,
                                           storeStep, variant)
                       : run<DerivX<false>>(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep,
                                            storeStep, variant);
}

__attribute__((force_align_arg_pointer)) bool derivY(const void *src, void *dst, int srcStep, int dstStep,
                                                     int rowLength, int height, void *scratch, int channelStep,
                                                     int storeStep, int variant)
{
    return variant & 4 ? run<DerivY<true>>(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep,
                                           storeStep, variant)
                       : run<DerivY<false>>(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep,
                                            storeStep, variant);
}

__attribute__((force_align_arg_pointer)) bool gauss(const void *src, void *dst, int srcStep, int dstStep,
                                                    int rowLength, int height, void *scratch, int channelStep,
                                                    int storeStep, int variant)
{
    return run<Gauss>(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, storeStep, variant);
}

__attribute__((force_align_arg_pointer)) bool laplace(const void *src, void *dst, int srcStep, int dstStep,
                                                      int rowLength, int height, void *scratch, int channelStep,
                                                      int storeStep, int variant)
{
    return variant & 4 ? run<Laplace<true>>(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep,
                                            storeStep, variant)
                       : run<Laplace<false>>(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep,
                                             storeStep, variant);
}

__attribute__((force_align_arg_pointer)) bool hipass5(const void *src, void *dst, int srcStep, int dstStep,
                                                      int rowLength, int height, void *scratch, int channelStep,
                                                      int storeStep, int depthIndex)
{
    return run<Hipass5>(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, storeStep, depthIndex);
}

__attribute__((force_align_arg_pointer)) bool laplace5(const void *src, void *dst, int srcStep, int dstStep,
                                                       int rowLength, int height, void *scratch, int channelStep,
                                                       int storeStep, int depthIndex)
{
    return run<Laplace5>(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, storeStep,
                         depthIndex);
}

__attribute__((force_align_arg_pointer)) bool gauss5(const void *src, void *dst, int srcStep, int dstStep,
                                                     int rowLength, int height, void *scratch, int channelStep,
                                                     int storeStep, int depthIndex)
{
    if (storeStep != 1 || rowLength < Values<1>::kUnit)
        return false;
    const auto *s = static_cast<const unsigned char *>(src);
    auto *d = static_cast<unsigned char *>(dst);
    auto *ring = static_cast<int32_t *>(scratch);
    const Gauss5 f;
    switch (depthIndex & 3) {
    case 0: rows<Values<1>, Gauss5, false>(f, s, d, srcStep, dstStep, rowLength, channelStep, height, ring); break;
    case 1: rows<Values<1>, Gauss5, true>(f, s, d, srcStep, dstStep, rowLength, channelStep, height, ring); break;
    case 2: rows<Values<2>, Gauss5, false>(f, s, d, srcStep, dstStep, rowLength, channelStep, height, ring); break;
    default: rows<Values<2>, Gauss5, true>(f, s, d, srcStep, dstStep, rowLength, channelStep, height, ring); break;
    }
    return true;
}

} // namespace

const ZofFixedVecTable ownFixedVecAvx2 = {derivX, derivY, gauss, laplace, hipass5, laplace5, gauss5};
