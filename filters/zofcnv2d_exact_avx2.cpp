// The exact 8U convolution rows with AVX2: thirty-two samples a step in
// sixteen-bit lanes, the same taps and the same sums modulo 2^16 as the SSE2
// rows of zofcnv2d_exact.cpp, so the bytes are the same.  A row's last step
// ends at its end and stores again some bytes of the step before (the same
// bytes), so that rows of 32 samples or more have no sample-by-sample tail:
// the interior of an image is one sample narrower on each side than its
// rows.
//
// Compiled with -mavx2 for this file alone.  Nothing here may be an inline
// or template function that another file also instantiates (the linker
// could keep this file's copy for callers on processors without AVX2), so
// every helper is in the anonymous namespace and only C headers are used.
#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>

#include "filters/zofcnv2d.h"

namespace {

const int kShifted = ZOF_EXACT_SHIFTED, kSquared = ZOF_EXACT_SQUARED, kMagnitude = ZOF_EXACT_MAGNITUDE;

__m256i load16(const uint16_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
void store16(uint16_t *p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v); }

// Sixteen bytes widened to sixteen 16-bit lanes.
__m256i widen(const unsigned char *p)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
}

__m256i weightOf(const ZofExactTap &t) { return load16(t.weight); }

// The stored byte of an exact response s.
uint8_t finishOne(long long s, const ZofExactRows &r)
{
    const long long v = r.kind == kSquared ? s * s : r.kind == kMagnitude ? (s < 0 ? -s : s) : s >> r.shift;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The response from its low 16 bits.
long long fromLanes(unsigned lanes, const ZofExactRows &r)
{
    return r.isSigned ? static_cast<long long>(static_cast<int16_t>(lanes & 0xFFFFu))
                      : static_cast<long long>(lanes & 0xFFFFu);
}

// Sixteen responses finished to sixteen words of 0 .. 255, as the SSE2 rows
// finish them: a shift of signed lanes is at most 15 and one of unsigned
// lanes at most 16, which gives what a shift by up to 31 gives.
template <bool kSigned, int kKind>
__m256i finishWords(__m256i v, __m128i count)
{
    if (kSigned) {
        if (kKind == kShifted)
            return _mm256_sra_epi16(v, count);
        // |s| <= 32767: the magnitude cannot wrap.
        v = _mm256_abs_epi16(v);
        if (kKind == kSquared) {
            // 16 squared already saturates.
            v = _mm256_min_epi16(v, _mm256_set1_epi16(16));
            v = _mm256_mullo_epi16(v, v);
        }
        return v; // the pack saturates
    }
    if (kKind == kSquared) {
        v = _mm256_min_epu16(v, _mm256_set1_epi16(16));
        return _mm256_mullo_epi16(v, v);
    }
    if (kKind == kShifted)
        v = _mm256_srl_epi16(v, count);
    return _mm256_min_epu16(v, _mm256_set1_epi16(255));
}

// Thirty-two stored bytes from the responses of samples 0 .. 15 and
// 16 .. 31.
template <bool kSigned, int kKind>
void storeBytes(unsigned char *out, __m256i lo, __m256i hi, __m128i count)
{
    const __m256i packed =
        _mm256_packus_epi16(finishWords<kSigned, kKind>(lo, count), finishWords<kSigned, kKind>(hi, count));
    // The pack works within each 128-bit half: put the quarters back in
    // order.
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm256_permute4x64_epi64(packed, 0xD8));
}

// Sixteen stored bytes from the responses of samples 0 .. 15.
template <bool kSigned, int kKind>
void storeHalf(unsigned char *out, __m256i v, __m128i count)
{
    const __m256i w = finishWords<kSigned, kKind>(v, count);
    const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(w), _mm256_extracti128_si256(w, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), bytes);
}

// The taps of one pass in locals, as in the SSE2 rows.
template <int K>
struct Local {
    static constexpr int kMax = K ? K : 1;
    const unsigned char *bytes[kMax];
    const uint16_t *lanes[kMax];
    __m256i weight[kMax];
};

// Sixteen sums of bytes p + i .. p + i + 15 over the K taps (K 0: the
// taps' records).
template <int K>
__m256i sumBytes(const Local<K> &l, const unsigned char *base, const ZofExactTap *taps, int count, ptrdiff_t i)
{
    __m256i s = _mm256_setzero_si256();
    if (K) {
#pragma GCC unroll 8
        for (int t = 0; t < K; ++t)
            s = _mm256_add_epi16(s, _mm256_mullo_epi16(widen(l.bytes[t] + i), l.weight[t]));
    } else {
        for (int t = 0; t < count; ++t)
            s = _mm256_add_epi16(s, _mm256_mullo_epi16(widen(base + taps[t].offset + i), weightOf(taps[t])));
    }
    return s;
}

template <int K>
__m256i sumLanes(const Local<K> &l, const uint16_t *base, const ZofExactTap *taps, int count, ptrdiff_t i)
{
    __m256i s = _mm256_setzero_si256();
    if (K) {
#pragma GCC unroll 8
        for (int t = 0; t < K; ++t)
            s = _mm256_add_epi16(s, _mm256_mullo_epi16(load16(l.lanes[t] + i), l.weight[t]));
    } else {
        for (int t = 0; t < count; ++t)
            s = _mm256_add_epi16(s, _mm256_mullo_epi16(load16(base + taps[t].offset + i), weightOf(taps[t])));
    }
    return s;
}

// Steps of 32 along a row of `count` values, the last one ending at the
// row's end: it computes again some values that an earlier step stored, and
// stores the same values.  Rows of 16 to 31 values take steps of 16 the same
// way, shorter rows one value at a time.
template <class Step32, class Step16, class One>
void walk(ptrdiff_t count, const Step32 &step32, const Step16 &step16, const One &one)
{
    if (count >= 32) {
        ptrdiff_t i = 0;
        for (; i + 32 <= count; i += 32)
            step32(i);
        if (i < count)
            step32(count - 32);
    } else if (count >= 16) {
        step16(0);
        if (count > 16)
            step16(count - 16);
    } else {
        for (ptrdiff_t i = 0; i < count; ++i)
            one(i);
    }
}

// Output row y with every weight applied where it lies.
template <bool kSigned, int kKind, int K>
void directRow(const ZofExactRows &r, int y)
{
    const __m128i count = _mm_cvtsi32_si128(r.shift);
    const unsigned char *window = r.top + y * r.srcStep;
    unsigned char *out = r.dst + y * r.dstStep;
    Local<K> l;
    for (int t = 0; t < K; ++t) {
        l.bytes[t] = window + r.taps[t].offset;
        l.weight[t] = weightOf(r.taps[t]);
    }
    walk(
        r.n,
        [&](ptrdiff_t i) {
            const __m256i lo = sumBytes<K>(l, window, r.taps, r.nTaps, i);
            const __m256i hi = sumBytes<K>(l, window, r.taps, r.nTaps, i + 16);
            storeBytes<kSigned, kKind>(out + i, lo, hi, count);
        },
        [&](ptrdiff_t i) { storeHalf<kSigned, kKind>(out + i, sumBytes<K>(l, window, r.taps, r.nTaps, i), count); },
        [&](ptrdiff_t i) {
            long long s = 0;
            for (int t = 0; t < r.nTaps; ++t)
                s += static_cast<long long>(r.taps[t].value) * window[r.taps[t].offset + i];
            out[i] = finishOne(s, r);
        });
}

// The column of weights into the row of sums.
template <int K>
void columnPass(const ZofExactRows &r, int y)
{
    const unsigned char *window = r.top + y * r.srcStep;
    uint16_t *sums = r.sums;
    Local<K> l;
    for (int t = 0; t < K; ++t) {
        l.bytes[t] = window + r.taps[t].offset;
        l.weight[t] = weightOf(r.taps[t]);
    }
    walk(
        r.span,
        [&](ptrdiff_t j) {
            store16(sums + j, sumBytes<K>(l, window, r.taps, r.nColumn, j));
            store16(sums + j + 16, sumBytes<K>(l, window, r.taps, r.nColumn, j + 16));
        },
        [&](ptrdiff_t j) { store16(sums + j, sumBytes<K>(l, window, r.taps, r.nColumn, j)); },
        [&](ptrdiff_t j) {
            unsigned s = 0;
            for (int t = 0; t < r.nColumn; ++t)
                s += static_cast<unsigned>(r.taps[t].value) * window[r.taps[t].offset + j];
            sums[j] = static_cast<uint16_t>(s);
        });
}

// The row of weights along the sums.
template <bool kSigned, int kKind, int K>
void rowPass(const ZofExactRows &r, int y)
{
    const __m128i count = _mm_cvtsi32_si128(r.shift);
    const ZofExactTap *taps = r.taps + r.nColumn;
    const int nRow = r.nTaps - r.nColumn;
    unsigned char *out = r.dst + y * r.dstStep;
    Local<K> l;
    for (int t = 0; t < K; ++t) {
        l.lanes[t] = r.sums + taps[t].offset;
        l.weight[t] = weightOf(taps[t]);
    }
    walk(
        r.n,
        [&](ptrdiff_t i) {
            const __m256i lo = sumLanes<K>(l, r.sums, taps, nRow, i);
            const __m256i hi = sumLanes<K>(l, r.sums, taps, nRow, i + 16);
            storeBytes<kSigned, kKind>(out + i, lo, hi, count);
        },
        [&](ptrdiff_t i) { storeHalf<kSigned, kKind>(out + i, sumLanes<K>(l, r.sums, taps, nRow, i), count); },
        [&](ptrdiff_t i) {
            unsigned s = 0;
            for (int t = 0; t < nRow; ++t)
                s += static_cast<unsigned>(taps[t].value) * r.sums[taps[t].offset + i];
            out[i] = finishOne(fromLanes(s, r), r);
        });
}

typedef void (*RowFn)(const ZofExactRows &, int);

template <template <int> class Pick>
RowFn byCount(int n)
{
    switch (n) {
    case 1: return Pick<1>::fn;
    case 2: return Pick<2>::fn;
    case 3: return Pick<3>::fn;
    case 4: return Pick<4>::fn;
    case 5: return Pick<5>::fn;
    default: return Pick<0>::fn;
    }
}

template <bool kSigned, int kKind>
struct Finishing {
    template <int K>
    struct Direct {
        static constexpr RowFn fn = directRow<kSigned, kKind, K>;
    };
    template <int K>
    struct Row {
        static constexpr RowFn fn = rowPass<kSigned, kKind, K>;
    };
};

template <int K>
struct Column {
    static constexpr RowFn fn = columnPass<K>;
};

template <bool kSigned, int kKind>
void runRows(const ZofExactRows &r)
{
    using F = Finishing<kSigned, kKind>;
    if (r.separable) {
        const RowFn column = byCount<Column>(r.nColumn);
        const RowFn row = byCount<F::template Row>(r.nTaps - r.nColumn);
        for (int y = 0; y < r.height; ++y) {
            column(r, y);
            row(r, y);
        }
        return;
    }
    const RowFn direct = byCount<F::template Direct>(r.nTaps);
    for (int y = 0; y < r.height; ++y)
        direct(r, y);
}

template <bool kSigned>
void runKind(const ZofExactRows &r)
{
    switch (r.kind) {
    case kSquared: runRows<kSigned, kSquared>(r); break;
    case kMagnitude: runRows<kSigned, kMagnitude>(r); break;
    default: runRows<kSigned, kShifted>(r); break;
    }
}

} // namespace

// The 32-bit DLL is called with a 4-byte aligned stack: realign it here, so
// that 32-byte spills below are aligned.
__attribute__((force_align_arg_pointer)) void ownConvExactRowsAvx2(const ZofExactRows *rows)
{
    if (rows->isSigned)
        runKind<true>(*rows);
    else
        runKind<false>(*rows);
}
