// Vector rows of the 3x3 integer kernels for 8-bit samples.
//
// With 8-bit samples (8S in offset binary, as the work rows hold them) every
// intermediate of a 3x3 window fits a 16-bit lane: row sums reach 1020, the
// Gaussian 4080, the sharpen centre 4335 and the differences -2295.  So
// sixteen outputs are formed per step from three unaligned loads of the
// newest source row: its horizontal step goes into a ring of three 16-bit
// rows (the two older rows' values are read back from it) and the output is
// combined, divided and saturated in registers and stored as bytes.  Integer
// sums are exact in any order, so the bytes are those of the work rows.
// Each entry returns false, having done nothing, where it does not apply
// (16-bit depths, a channel of interest, rows of fewer than 16 samples).
#include "filters/zofnlf_vec.h"

#include <stddef.h>
#include <stdint.h>

#include <emmintrin.h>

#include "core/owncpu.h"

namespace {

enum class Store { Sat, Div16, Div8Sat };

// a, b, c: the samples of one row at positions i, i + c, i + 2c; h: the
// horizontal step; combine: the three rows' steps (oldest first) and the
// middle row's centre sample.
template <bool kSobel>
struct DerivX {
    static constexpr Store kStore = Store::Sat;
    static constexpr bool kCentre = false;
    static __m128i h(__m128i a, __m128i, __m128i c) { return _mm_sub_epi16(a, c); }
    static __m128i combine(__m128i h0, __m128i h1, __m128i h2, __m128i)
    {
        const __m128i outer = _mm_add_epi16(h0, h2);
        return kSobel ? _mm_add_epi16(outer, _mm_add_epi16(h1, h1)) : _mm_add_epi16(outer, h1);
    }
};

template <bool kSobel>
struct DerivY {
    static constexpr Store kStore = Store::Sat;
    static constexpr bool kCentre = false;
    static __m128i h(__m128i a, __m128i b, __m128i c)
    {
        const __m128i outer = _mm_add_epi16(a, c);
        return kSobel ? _mm_add_epi16(outer, _mm_add_epi16(b, b)) : _mm_add_epi16(outer, b);
    }
    static __m128i combine(__m128i h0, __m128i, __m128i h2, __m128i) { return _mm_sub_epi16(h2, h0); }
};

struct Gauss {
    static constexpr Store kStore = Store::Div16;
    static constexpr bool kCentre = false;
    static __m128i h(__m128i a, __m128i b, __m128i c) { return _mm_add_epi16(_mm_add_epi16(a, c), _mm_add_epi16(b, b)); }
    static __m128i combine(__m128i h0, __m128i h1, __m128i h2, __m128i)
    {
        return _mm_add_epi16(_mm_add_epi16(h0, h2), _mm_add_epi16(h1, h1));
    }
};

// 9 (sharpen 17) x centre less the box sum.
template <bool kSharpen>
struct Laplace {
    static constexpr Store kStore = kSharpen ? Store::Div8Sat : Store::Sat;
    static constexpr bool kCentre = true;
    static __m128i h(__m128i a, __m128i b, __m128i c) { return _mm_add_epi16(_mm_add_epi16(a, b), c); }
    static __m128i combine(__m128i h0, __m128i h1, __m128i h2, __m128i centre)
    {
        const __m128i scaled = _mm_add_epi16(_mm_slli_epi16(centre, kSharpen ? 4 : 3), centre);
        return _mm_sub_epi16(scaled, _mm_add_epi16(_mm_add_epi16(h0, h1), h2));
    }
};

// Sixteen results to sixteen bytes.  Saturating results are true signed
// values (the weights sum to 0); the quotients by 16 and 8 carry the offset
// of the signed depths once, which the stores take away.
template <Store kStore, bool kSigned>
__m128i pack(__m128i lo, __m128i hi)
{
    const __m128i one = _mm_set1_epi16(1);
    if (kStore == Store::Sat)
        return kSigned ? _mm_packs_epi16(lo, hi) : _mm_packus_epi16(lo, hi);
    if (kStore == Store::Div16) {
        // (v + 7 + bit 4 of v) >> 4, v >= 0.
        const __m128i seven = _mm_set1_epi16(7);
        lo = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(lo, seven), _mm_and_si128(_mm_srli_epi16(lo, 4), one)), 4);
        hi = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(hi, seven), _mm_and_si128(_mm_srli_epi16(hi, 4), one)), 4);
        const __m128i q = _mm_packus_epi16(lo, hi);
        return kSigned ? _mm_xor_si128(q, _mm_set1_epi8(static_cast<char>(0x80))) : q;
    }
    // (v + 3 + bit 3 of v) >> 3 with a flooring shift, less 128 for 8S.
    const __m128i three = _mm_set1_epi16(3);
    lo = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(lo, three), _mm_and_si128(_mm_srai_epi16(lo, 3), one)), 3);
    hi = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(hi, three), _mm_and_si128(_mm_srai_epi16(hi, 3), one)), 3);
    if (!kSigned)
        return _mm_packus_epi16(lo, hi);
    const __m128i offset = _mm_set1_epi16(128);
    return _mm_packs_epi16(_mm_sub_epi16(lo, offset), _mm_sub_epi16(hi, offset));
}

template <bool kSigned>
inline void load16(const uint8_t *p, __m128i &lo, __m128i &hi)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    if (kSigned)
        v = _mm_xor_si128(v, _mm_set1_epi8(static_cast<char>(0x80)));
    lo = _mm_unpacklo_epi8(v, zero);
    hi = _mm_unpackhi_epi8(v, zero);
}

inline __m128i loadRing(const int16_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
inline void storeRing(int16_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

// Block starts 0, 16, ...; the last block is moved back to end at n (n >= 16),
// recomputing a few outputs with the same values.
inline int nextBlock(int i, int n) { return i + 16 > n - 16 && i != n - 16 ? n - 16 : i + 16; }

template <class F, bool kSigned>
void rows(const uint8_t *src, uint8_t *dst, ptrdiff_t srcStep, ptrdiff_t dstStep, int n, int c, int height,
          int16_t *ring)
{
    int16_t *h[3] = {ring, ring + n, ring + 2 * static_cast<ptrdiff_t>(n)};
    auto horizontal = [c](const uint8_t *row, int i, __m128i &lo, __m128i &hi) {
        __m128i a0, a1, b0, b1, c0, c1;
        load16<kSigned>(row + i, a0, a1);
        load16<kSigned>(row + i + c, b0, b1);
        load16<kSigned>(row + i + 2 * c, c0, c1);
        lo = F::h(a0, b0, c0);
        hi = F::h(a1, b1, c1);
    };
    for (int r = 0; r < 2; ++r) {
        const uint8_t *row = src + r * srcStep;
        for (int i = 0; i <= n - 16; i = nextBlock(i, n)) {
            __m128i lo, hi;
            horizontal(row, i, lo, hi);
            storeRing(h[r] + i, lo);
            storeRing(h[r] + i + 8, hi);
        }
    }
    for (int k = 0; k < height; ++k) {
        const uint8_t *newest = src + (k + 2) * srcStep;
        const uint8_t *middle = src + (k + 1) * srcStep;
        const int16_t *h0 = h[k % 3], *h1 = h[(k + 1) % 3];
        int16_t *h2 = h[(k + 2) % 3];
        uint8_t *out = dst + k * dstStep;
        for (int i = 0; i <= n - 16; i = nextBlock(i, n)) {
            __m128i n0, n1, m0 = _mm_setzero_si128(), m1 = _mm_setzero_si128();
            horizontal(newest, i, n0, n1);
            storeRing(h2 + i, n0);
            storeRing(h2 + i + 8, n1);
            if (F::kCentre)
                load16<kSigned>(middle + i + c, m0, m1);
            const __m128i lo = F::combine(loadRing(h0 + i), loadRing(h1 + i), n0, m0);
            const __m128i hi = F::combine(loadRing(h0 + i + 8), loadRing(h1 + i + 8), n1, m1);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), pack<F::kStore, kSigned>(lo, hi));
        }
    }
}

// 8U and 8S with every sample stored and whole blocks to work on.
bool applies(int rowLength, int storeStep, int variant)
{
    return storeStep == 1 && rowLength >= 16 && (variant & 3) <= 1;
}

template <class F>
void run(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height, void *scratch,
         int channelStep, int variant)
{
    const auto *s = static_cast<const uint8_t *>(src);
    auto *d = static_cast<uint8_t *>(dst);
    auto *ring = static_cast<int16_t *>(scratch);
    if (variant & 1)
        rows<F, true>(s, d, srcStep, dstStep, rowLength, channelStep, height, ring);
    else
        rows<F, false>(s, d, srcStep, dstStep, rowLength, channelStep, height, ring);
}

bool vec8DerivX(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height, void *scratch,
                int channelStep, int storeStep, int variant)
{
    if (!applies(rowLength, storeStep, variant))
        return false;
    if (variant & 4)
        run<DerivX<true>>(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, variant);
    else
        run<DerivX<false>>(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, variant);
    return true;
}

bool vec8DerivY(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height, void *scratch,
                int channelStep, int storeStep, int variant)
{
    if (!applies(rowLength, storeStep, variant))
        return false;
    if (variant & 4)
        run<DerivY<true>>(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, variant);
    else
        run<DerivY<false>>(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, variant);
    return true;
}

bool vec8Gauss(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height, void *scratch,
               int channelStep, int storeStep, int variant)
{
    if (!applies(rowLength, storeStep, variant))
        return false;
    run<Gauss>(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, variant);
    return true;
}

bool vec8Laplace(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height, void *scratch,
                 int channelStep, int storeStep, int variant)
{
    if (!applies(rowLength, storeStep, variant))
        return false;
    if (variant & 4)
        run<Laplace<true>>(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, variant);
    else
        run<Laplace<false>>(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, variant);
    return true;
}

} // namespace

const ZofFixedVecTable ownFixedVecSse2 = {vec8DerivX, vec8DerivY, vec8Gauss, vec8Laplace, nullptr, nullptr, nullptr};

// The table of the level this process runs (fixed when the library is
// attached).
const ZofFixedVecTable &ownFixedVec()
{
    const ZofFixedVecTable *const table =
        ownCpuLevel() == kZofCpuAvx2 ? &ownFixedVecAvx2 : &ownFixedVecSse2;
    return *table;
}
