// Exact integer rows of the 8U convolution.
//
// When every partial sum of a kernel's response is an integer of at most
// 2^24 in magnitude, the float pipeline computes it exactly, in whatever
// order: the response is then the integer sum, and rounding, shifting and
// storing it are integer operations too.  Here the sums are formed in 16-bit
// lanes, eight a register, wrapping modulo 2^16: the ring keeps the sum's low
// 16 bits right whatever the order and whatever wraps on the way, and a
// response known to lie in a range of 2^16 values is recovered from them.
// Kernels whose responses lie in -32768 .. 32767 read the lanes as signed,
// kernels without negative weights whose responses lie in 0 .. 65535 as
// unsigned.  A kernel that is the outer product of a column and a row of
// integers (a binomial, a Sobel) is applied as a column pass into a row of
// 16-bit sums and a row pass along it.  The row kernels here take sixteen
// samples a step with SSE2; zofcnv2d_exact_avx2.cpp has their AVX2 sibling,
// chosen once where the processor has it.
#include "filters/zofcnv2d.h"

#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <emmintrin.h>

#include "core/owncpu.h"
#include "core/ownmem.h"

namespace {

// The largest tap count with a loop of its own.
const int kUnrolledTaps = 5;

const int kShifted = ZOF_EXACT_SHIFTED, kSquared = ZOF_EXACT_SQUARED, kMagnitude = ZOF_EXACT_MAGNITUDE;

// The stored byte of an exact response s.
inline uint8_t finishOne(long long s, const ZofExactRows &r)
{
    const long long v = r.kind == kSquared ? s * s : r.kind == kMagnitude ? (s < 0 ? -s : s) : s >> r.shift;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The response from its low 16 bits.
inline long long fromLanes(unsigned lanes, const ZofExactRows &r)
{
    return r.isSigned ? static_cast<long long>(static_cast<int16_t>(lanes & 0xFFFFu))
                      : static_cast<long long>(lanes & 0xFFFFu);
}

// min(u, k) of unsigned lanes, k < 2^15.
inline __m128i minUnsigned(__m128i u, int k)
{
    return _mm_sub_epi16(u, _mm_subs_epu16(u, _mm_set1_epi16(static_cast<short>(k))));
}

// Sixteen stored bytes from two registers of eight responses.  A shift of
// signed lanes is at most 15 and one of unsigned lanes at most 16, which
// gives what a shift by up to 31 gives.
template <bool kSigned, int kKind>
inline __m128i finishLanes(__m128i lo, __m128i hi, __m128i count)
{
    const __m128i zero = _mm_setzero_si128();
    if (kSigned) {
        if (kKind == kShifted) {
            lo = _mm_sra_epi16(lo, count);
            hi = _mm_sra_epi16(hi, count);
        } else {
            // |s| <= 32767: the negation cannot wrap.
            lo = _mm_max_epi16(lo, _mm_sub_epi16(zero, lo));
            hi = _mm_max_epi16(hi, _mm_sub_epi16(zero, hi));
            if (kKind == kSquared) {
                // 16 squared already saturates.
                lo = _mm_min_epi16(lo, _mm_set1_epi16(16));
                hi = _mm_min_epi16(hi, _mm_set1_epi16(16));
                lo = _mm_mullo_epi16(lo, lo);
                hi = _mm_mullo_epi16(hi, hi);
            }
        }
        return _mm_packus_epi16(lo, hi);
    }
    if (kKind == kSquared) {
        lo = minUnsigned(lo, 16);
        hi = minUnsigned(hi, 16);
        lo = _mm_mullo_epi16(lo, lo);
        hi = _mm_mullo_epi16(hi, hi);
    } else {
        if (kKind == kShifted) {
            lo = _mm_srl_epi16(lo, count);
            hi = _mm_srl_epi16(hi, count);
        }
        lo = minUnsigned(lo, 255);
        hi = minUnsigned(hi, 255);
    }
    return _mm_packus_epi16(lo, hi);
}

inline __m128i loadBytes(const unsigned char *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
inline __m128i loadLanes(const uint16_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
inline __m128i weightOf(const ZofExactTap &t) { return loadLanes(t.weight); }

// The taps of one pass in locals: the compiler keeps K of them in
// registers (a store through a vector pointer could alias the tap records).
template <int K>
struct Local {
    static constexpr int kMax = K ? K : 1;
    const unsigned char *bytes[kMax];
    const uint16_t *lanes[kMax];
    __m128i weight[kMax];
};

// Sixteen sums of bytes p + i .. p + i + 15 over the K taps.
template <int K>
inline void sumBytes(const Local<K> &l, ptrdiff_t i, __m128i &lo, __m128i &hi)
{
    const __m128i zero = _mm_setzero_si128();
    lo = hi = zero;
#pragma GCC unroll 8
    for (int t = 0; t < K; ++t) {
        const __m128i x = loadBytes(l.bytes[t] + i);
        lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), l.weight[t]));
        hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_unpackhi_epi8(x, zero), l.weight[t]));
    }
}

template <int K>
inline void sumLanes(const Local<K> &l, ptrdiff_t i, __m128i &lo, __m128i &hi)
{
    lo = hi = _mm_setzero_si128();
#pragma GCC unroll 8
    for (int t = 0; t < K; ++t) {
        lo = _mm_add_epi16(lo, _mm_mullo_epi16(loadLanes(l.lanes[t] + i), l.weight[t]));
        hi = _mm_add_epi16(hi, _mm_mullo_epi16(loadLanes(l.lanes[t] + i + 8), l.weight[t]));
    }
}

// The same for any number of taps, read from the records.
inline void sumBytesAny(const unsigned char *base, const ZofExactTap *taps, int count, ptrdiff_t i, __m128i &lo,
                        __m128i &hi)
{
    const __m128i zero = _mm_setzero_si128();
    lo = hi = zero;
    for (int t = 0; t < count; ++t) {
        const __m128i x = loadBytes(base + taps[t].offset + i);
        const __m128i w = weightOf(taps[t]);
        lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), w));
        hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_unpackhi_epi8(x, zero), w));
    }
}

inline void sumLanesAny(const uint16_t *base, const ZofExactTap *taps, int count, ptrdiff_t i, __m128i &lo, __m128i &hi)
{
    lo = hi = _mm_setzero_si128();
    for (int t = 0; t < count; ++t) {
        const __m128i w = weightOf(taps[t]);
        lo = _mm_add_epi16(lo, _mm_mullo_epi16(loadLanes(base + taps[t].offset + i), w));
        hi = _mm_add_epi16(hi, _mm_mullo_epi16(loadLanes(base + taps[t].offset + i + 8), w));
    }
}

// Output row y with every weight applied where it lies (tap offsets are
// bytes from the window's first sample, rows included).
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
    const ptrdiff_t n = r.n;
    ptrdiff_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i lo, hi;
        if (K)
            sumBytes<K>(l, i, lo, hi);
        else
            sumBytesAny(window, r.taps, r.nTaps, i, lo, hi);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), finishLanes<kSigned, kKind>(lo, hi, count));
    }
    for (; i < r.n; ++i) {
        long long s = 0;
        for (int t = 0; t < r.nTaps; ++t)
            s += static_cast<long long>(r.taps[t].value) * window[r.taps[t].offset + i];
        out[i] = finishOne(s, r);
    }
}

// The column of weights into the row of sums (tap offsets: rows in bytes).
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
    const ptrdiff_t span = r.span;
    ptrdiff_t j = 0;
    for (; j + 16 <= span; j += 16) {
        __m128i lo, hi;
        if (K)
            sumBytes<K>(l, j, lo, hi);
        else
            sumBytesAny(window, r.taps, r.nColumn, j, lo, hi);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(sums + j), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(sums + j + 8), hi);
    }
    for (; j < r.span; ++j) {
        unsigned s = 0;
        for (int t = 0; t < r.nColumn; ++t)
            s += static_cast<unsigned>(r.taps[t].value) * window[r.taps[t].offset + j];
        sums[j] = static_cast<uint16_t>(s);
    }
}

// The row of weights along the sums (tap offsets: entries).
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
    const ptrdiff_t n = r.n;
    ptrdiff_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i lo, hi;
        if (K)
            sumLanes<K>(l, i, lo, hi);
        else
            sumLanesAny(r.sums, taps, nRow, i, lo, hi);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), finishLanes<kSigned, kKind>(lo, hi, count));
    }
    for (; i < r.n; ++i) {
        unsigned s = 0;
        for (int t = 0; t < nRow; ++t)
            s += static_cast<unsigned>(taps[t].value) * r.sums[taps[t].offset + i];
        out[i] = finishOne(fromLanes(s, r), r);
    }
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

long long gcdOf(long long a, long long b)
{
    a = a < 0 ? -a : a;
    b = b < 0 ? -b : b;
    while (b) {
        const long long t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// Integers col[r] x row[c] = w[r][c], with row primitive (so that each row
// of w, an integer multiple of it, gives an integer col[r]); false when w is
// no such product or all zeros.  row[c] = w[r0][c] / g, col[r] = w[r][c0] /
// row[c0].
struct Factors {
    int r0, c0;
    long long g;
};

bool factor(const int *w, int nCols, int nRows, Factors *fac)
{
    const long long n = static_cast<long long>(nCols) * nRows;
    long long first = -1;
    for (long long k = 0; k < n && first < 0; ++k)
        if (w[k])
            first = k;
    if (first < 0)
        return false;
    fac->r0 = static_cast<int>(first / nCols);
    fac->c0 = static_cast<int>(first % nCols);
    fac->g = 0;
    for (int c = 0; c < nCols; ++c)
        fac->g = gcdOf(fac->g, w[static_cast<ptrdiff_t>(fac->r0) * nCols + c]);
    const long long pivot = w[static_cast<ptrdiff_t>(fac->r0) * nCols + fac->c0] / fac->g;
    for (int r = 0; r < nRows; ++r) {
        const long long col = w[static_cast<ptrdiff_t>(r) * nCols + fac->c0] / pivot;
        for (int c = 0; c < nCols; ++c)
            if (col * (w[static_cast<ptrdiff_t>(fac->r0) * nCols + c] / fac->g) != w[static_cast<ptrdiff_t>(r) * nCols + c])
                return false;
    }
    return true;
}

ZofExactTap tapOf(ptrdiff_t offset, long long value)
{
    ZofExactTap t;
    t.offset = offset;
    t.value = static_cast<int>(value);
    for (uint16_t &w : t.weight)
        w = static_cast<uint16_t>(value & 0xFFFF);
    return t;
}

} // namespace

void ownConvExactRowsSse2(const ZofExactRows *rows)
{
    if (rows->isSigned)
        runKind<true>(*rows);
    else
        runKind<false>(*rows);
}

int ownConvExactRows8u(const void *srcPtr, int srcStep, int pixelStep, void *dstPtr, int dstStep, int width,
                       int height, const ZofKernelSet *set)
{
    const ZofExactRowsKernel rows =
        ownCpuLevel() == kZofCpuAvx2 ? ownConvExactRowsAvx2 : ownConvExactRowsSse2;
    return ownConvExactRows8uWith(rows, srcPtr, srcStep, pixelStep, dstPtr, dstStep, width, height, set);
}

int ownConvExactRows8uWith(ZofExactRowsKernel kernel, const void *srcPtr, int srcStep, int pixelStep,
                           void *dstPtr, int dstStep, int width, int height, const ZofKernelSet *set)
{
    if (set->nKernels != 1)
        return -1;
    const auto *k = static_cast<const ZofConvKernel *>(set->kernels[0]);
    const int nCols = k->nCols, nRows = k->nRows;
    const long long nWeights = static_cast<long long>(nCols) * nRows;
    long long positive = 0, negative = 0, nonZero = 0;
    for (long long i = 0; i < nWeights; ++i) {
        const long long w = k->values[i];
        if (w > 0)
            positive += w;
        else
            negative -= w;
        nonZero += w != 0;
        if (positive > 65535 || negative > 65535)
            return -1;
    }
    // A kernel of zeros stores zeros whichever way; the float rows do it.
    if (nonZero == 0)
        return -1;
    ZofExactRows r;
    if (255 * positive <= 32767 && 255 * negative <= 32767)
        r.isSigned = 1;
    else if (negative == 0 && 255 * positive <= 65535)
        r.isSigned = 0;
    else
        return -1;
    const bool shifted = k->shiftRight != 0;
    r.kind = shifted ? kShifted
             : set->combineMethod == ZOF_COMBINE_SUM_SQUARES       ? kSquared
             : set->combineMethod == ZOF_COMBINE_ROOT_SUM_SQUARES  ? kMagnitude
                                                                   : kShifted;
    r.shift = shifted ? k->shiftRight & 31 : 0;
    if (r.shift > (r.isSigned ? 15 : 16))
        r.shift = r.isSigned ? 15 : 16;

    // The windows' samples lie in one row of the source, so a span beyond
    // an int is no rectangle the driver makes.
    const long long span = (static_cast<long long>(width) + nCols - 1) * pixelStep;
    if (span > INT_MAX)
        return -1;
    r.srcStep = srcStep;
    r.top = static_cast<const unsigned char *>(srcPtr) - static_cast<ptrdiff_t>(k->anchorY) * srcStep -
            static_cast<ptrdiff_t>(k->anchorX) * pixelStep;
    r.dst = static_cast<unsigned char *>(dstPtr);
    r.dstStep = dstStep;
    r.n = static_cast<ptrdiff_t>(width) * pixelStep;
    r.span = static_cast<ptrdiff_t>(span);
    r.height = height;

    Factors fac = {};
    const bool separable = nRows > 1 && nCols > 1 && factor(k->values, nCols, nRows, &fac);
    const long long maxTaps = separable ? nRows + nCols : nonZero;
    const long long tapBytes = maxTaps * static_cast<long long>(sizeof(ZofExactTap));
    const long long sumBytes = separable ? static_cast<long long>(r.span) * 2 : 0;
    auto *block = static_cast<unsigned char *>(ownAlignedAllocSize(tapBytes + sumBytes));
    if (!block)
        return ZOF_CONV_NO_MEMORY;
    ZofExactTap *taps = reinterpret_cast<ZofExactTap *>(block);
    int nTaps = 0;
    if (separable) {
        const long long pivot = k->values[static_cast<ptrdiff_t>(fac.r0) * nCols + fac.c0] / fac.g;
        for (int row = 0; row < nRows; ++row)
            if (const long long col = k->values[static_cast<ptrdiff_t>(row) * nCols + fac.c0] / pivot)
                taps[nTaps++] = tapOf(static_cast<ptrdiff_t>(row) * srcStep, col);
        r.nColumn = nTaps;
        for (int c = 0; c < nCols; ++c)
            if (const long long v = k->values[static_cast<ptrdiff_t>(fac.r0) * nCols + c] / fac.g)
                taps[nTaps++] = tapOf(static_cast<ptrdiff_t>(c) * pixelStep, v);
        r.sums = reinterpret_cast<uint16_t *>(block + tapBytes);
    } else {
        for (int row = 0; row < nRows; ++row)
            for (int c = 0; c < nCols; ++c)
                if (const int w = k->values[static_cast<ptrdiff_t>(row) * nCols + c])
                    taps[nTaps++] = tapOf(static_cast<ptrdiff_t>(row) * srcStep + static_cast<ptrdiff_t>(c) * pixelStep, w);
        r.nColumn = 0;
        r.sums = nullptr;
    }
    r.taps = taps;
    r.nTaps = nTaps;
    r.separable = separable;
    kernel(&r);
    ownAlignedFree(block);
    return ZOF_CONV_DONE;
}
