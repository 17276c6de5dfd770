// The blur's 8U rows with AVX2: thirty-two samples a step, otherwise the
// SSE2 rows of zofBlur.cpp step for step (the same 16-bit column sums, moved
// down a row in the same pass, and the same multiply-high means), so the
// bytes are the same.
//
// Compiled with -mavx2 for this file alone.  Nothing here may be an inline
// or template function that another file also instantiates (the linker
// could keep this file's copy for callers on processors without AVX2), so
// every helper is in the anonymous namespace and only C headers are used.
#include <immintrin.h>
#include <string.h>

#include "filters/zofBlur.h"

namespace {

const int kMaxCols = 8;

__m256i load16(const uint16_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
void store16(uint16_t *p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v); }

// Sixteen bytes widened to sixteen 16-bit lanes.
__m256i widen(const unsigned char *p)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
}

template <bool kShifts> __m256i means(__m256i w, __m256i multiplier, __m128i shift)
{
    const __m256i high = _mm256_mulhi_epu16(w, multiplier);
    return kShifts ? _mm256_srl_epi16(high, shift) : high;
}

// s[0 .. 16) += in - gone, given their values v.
void moveSixteen(uint16_t *s, __m256i v, const unsigned char *in, const unsigned char *gone)
{
    store16(s, _mm256_add_epi16(v, _mm256_sub_epi16(widen(in), widen(gone))));
}

void moveSums(uint16_t *s, const unsigned char *in, const unsigned char *gone, ptrdiff_t from, ptrdiff_t to)
{
    ptrdiff_t j = from;
    for (; j + 16 <= to; j += 16)
        moveSixteen(s + j, load16(s + j), in + j, gone + j);
    for (; j < to; ++j)
        s[j] = static_cast<uint16_t>(s[j] + in[j] - gone[j]);
}

// The window sums of outputs j .. j + 15.
template <int nCols> __m256i windowSums(const uint16_t *s, ptrdiff_t j, int L, __m256i first)
{
    __m256i w = first;
#pragma GCC unroll 8
    for (int i = 1; i < nCols; ++i)
        w = _mm256_add_epi16(w, load16(s + j + static_cast<ptrdiff_t>(i) * L));
    return w;
}

template <int nCols, bool kShifts>
void byteRows(const ZofBlurRect &r, int L, uint16_t multiplier, int shift, uint16_t *sums)
{
    const ptrdiff_t count = static_cast<ptrdiff_t>(r.width + nCols) * L;
    const ptrdiff_t outputs = static_cast<ptrdiff_t>(r.width) * L;
    const auto *src = static_cast<const unsigned char *>(r.src.data);
    auto *dst = static_cast<unsigned char *>(r.dst.data);
    uint16_t *__restrict s = sums;
    const __m256i m = _mm256_set1_epi16(static_cast<short>(multiplier));
    const __m128i k = _mm_cvtsi32_si128(shift);

    memset(s, 0, static_cast<size_t>(count) * sizeof *s);
    for (int row = 0; row < r.nRows; ++row) {
        const unsigned char *p = src + row * r.src.step;
        for (ptrdiff_t j = 0; j < count; ++j)
            s[j] = static_cast<uint16_t>(s[j] + p[j]);
    }
    for (int y = 0; y < r.height; ++y) {
        unsigned char *out = dst + y * r.dst.step;
        // As in the SSE2 rows, the sums move down after the last row too.
        const unsigned char *entering = src + (y + r.nRows) * r.src.step;
        const unsigned char *gone = src + y * r.src.step;
        ptrdiff_t j = 0;
        for (; j + 32 <= outputs; j += 32) {
            const __m256i first = load16(s + j), firstHi = load16(s + j + 16);
            const __m256i lo = means<kShifts>(windowSums<nCols>(s, j, L, first), m, k);
            const __m256i hi = means<kShifts>(windowSums<nCols>(s, j + 16, L, firstHi), m, k);
            // The pack works within each 128-bit half: put the quarters back
            // in order.
            const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + j), bytes);
            // Later windows start beyond these column sums, so they can
            // move down now.
            moveSixteen(s + j, first, entering + j, gone + j);
            moveSixteen(s + j + 16, firstHi, entering + j + 16, gone + j + 16);
        }
        if (j + 16 <= outputs) {
            const __m256i first = load16(s + j);
            const __m256i w = means<kShifts>(windowSums<nCols>(s, j, L, first), m, k);
            const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(w, w), 0xD8);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + j), _mm256_castsi256_si128(bytes));
            moveSixteen(s + j, first, entering + j, gone + j);
            j += 16;
        }
        for (ptrdiff_t q = j; q < outputs; ++q) {
            unsigned w = 0;
            for (int i = 0; i < nCols; ++i)
                w += s[q + static_cast<ptrdiff_t>(i) * L];
            out[q] = static_cast<unsigned char>((((w & 0xFFFFu) * multiplier) >> 16) >> shift);
        }
        moveSums(s, entering, gone, j, count);
    }
}

template <int nCols>
void byteRowsOf(const ZofBlurRect &r, int L, uint16_t multiplier, int shift, uint16_t *sums)
{
    if (shift)
        byteRows<nCols, true>(r, L, multiplier, shift, sums);
    else
        byteRows<nCols, false>(r, L, multiplier, shift, sums);
}

} // namespace

// The 32-bit DLL is called with a 4-byte aligned stack: realign it here, so
// that 32-byte spills below are aligned.
__attribute__((force_align_arg_pointer)) void ownBlurByteRowsAvx2(const ZofBlurRect *r, int L,
                                                                  uint16_t multiplier, int shift, uint16_t *sums)
{
    switch (r->nCols) {
    case 1: byteRowsOf<1>(*r, L, multiplier, shift, sums); break;
    case 2: byteRowsOf<2>(*r, L, multiplier, shift, sums); break;
    case 3: byteRowsOf<3>(*r, L, multiplier, shift, sums); break;
    case 4: byteRowsOf<4>(*r, L, multiplier, shift, sums); break;
    case 5: byteRowsOf<5>(*r, L, multiplier, shift, sums); break;
    case 6: byteRowsOf<6>(*r, L, multiplier, shift, sums); break;
    case 7: byteRowsOf<7>(*r, L, multiplier, shift, sums); break;
    default: byteRowsOf<kMaxCols>(*r, L, multiplier, shift, sums); break;
    }
}
