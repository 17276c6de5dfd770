// The super-sampling rows with AVX2.  For whole scales, cell sums are sums
// of integers below 2^24, exact in any order, and each mean is the SSE2
// rows' shift or their double-precision product and truncation, one lane per
// output; the float passes' first pass takes four samples a step, each lane
// the SSE2 loop's product and sum.  So the samples are the same.
//
// Compiled with -mavx2 for this file alone.  Nothing here may be an inline
// or template function that another file also instantiates (the linker
// could keep this file's copy for callers on processors without AVX2), so
// every helper is in the anonymous namespace and only C headers are used.
#include <immintrin.h>
#include <stdint.h>
#include <string.h>

#include "geometry/owndecim.h"

namespace {

template <class T> uint32_t loadSample(const unsigned char *p, long long i)
{
    T v;
    memcpy(&v, p + i * static_cast<long long>(sizeof(T)), sizeof v);
    return v;
}

template <class T> void storeSample(unsigned char *p, long long i, uint32_t v)
{
    const T t = static_cast<T>(v);
    memcpy(p + i * static_cast<long long>(sizeof(T)), &t, sizeof t);
}

__m256i load32(const unsigned char *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
__m128i load16(const unsigned char *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }

// ---- 2 x 2 cells of whole pixels ------------------------------------------
// The sum of each pair of horizontal neighbours in a row is one multiply-add
// once the shuffle has put every sample beside its neighbour of the next
// pixel; the two rows' pair sums then give the cell.

// In every 128-bit half: the samples of two neighbouring pixels interleaved,
// channel by channel, for pixels of L samples of T (L = 3: one or two pixel
// pairs from the half's first twelve bytes, the last four zeroed).
template <class T, int L> __m256i pairOrder();
template <> __m256i pairOrder<uint8_t, 1>() { return _mm256_setzero_si256(); }
template <> __m256i pairOrder<uint8_t, 2>()
{
    return _mm256_setr_epi8(0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15, 0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9,
                            11, 12, 14, 13, 15);
}
template <> __m256i pairOrder<uint8_t, 3>()
{
    return _mm256_setr_epi8(0, 3, 1, 4, 2, 5, 6, 9, 7, 10, 8, 11, -128, -128, -128, -128, 0, 3, 1, 4, 2, 5, 6, 9, 7,
                            10, 8, 11, -128, -128, -128, -128);
}
template <> __m256i pairOrder<uint8_t, 4>()
{
    return _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9,
                            13, 10, 14, 11, 15);
}
template <> __m256i pairOrder<uint16_t, 1>() { return _mm256_setzero_si256(); }
template <> __m256i pairOrder<uint16_t, 2>()
{
    return _mm256_setr_epi8(0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15, 0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12,
                            13, 10, 11, 14, 15);
}
template <> __m256i pairOrder<uint16_t, 3>()
{
    return _mm256_setr_epi8(0, 1, 6, 7, 2, 3, 8, 9, 4, 5, 10, 11, -128, -128, -128, -128, 0, 1, 6, 7, 2, 3, 8, 9, 4,
                            5, 10, 11, -128, -128, -128, -128);
}
template <> __m256i pairOrder<uint16_t, 4>()
{
    return _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3, 10, 11, 4, 5,
                            12, 13, 6, 7, 14, 15);
}

// The rounded means of the cells whose rows' interleaved samples are ra and
// rb: 16-bit lanes for 8U, 32-bit ones for 16U.  The unsigned 16-bit
// samples are taken 32768 lower for the signed multiply-add, and the four
// offsets given back with the rounding.
template <class T> __m256i cellMeans(__m256i ra, __m256i rb);
template <> __m256i cellMeans<uint8_t>(__m256i ra, __m256i rb)
{
    const __m256i ones = _mm256_set1_epi8(1);
    const __m256i sum = _mm256_add_epi16(_mm256_maddubs_epi16(ra, ones), _mm256_maddubs_epi16(rb, ones));
    return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(2)), 2);
}
template <> __m256i cellMeans<uint16_t>(__m256i ra, __m256i rb)
{
    const __m256i ones = _mm256_set1_epi16(1), flip = _mm256_set1_epi16(-32768);
    const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(_mm256_xor_si256(ra, flip), ones),
                                         _mm256_madd_epi16(_mm256_xor_si256(rb, flip), ones));
    return _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(4 * 32768 + 2)), 2);
}

// Two vectors of means as samples, each 128-bit half of the result holding
// a's half and then b's.
template <class T> __m256i packMeans(__m256i a, __m256i b);
template <> __m256i packMeans<uint8_t>(__m256i a, __m256i b) { return _mm256_packus_epi16(a, b); }
template <> __m256i packMeans<uint16_t>(__m256i a, __m256i b) { return _mm256_packus_epi32(a, b); }

template <class T, int L>
__m256i pairMeans(const unsigned char *a, const unsigned char *b, __m256i order)
{
    __m256i ra = load32(a), rb = load32(b);
    if (L != 1) {
        ra = _mm256_shuffle_epi8(ra, order);
        rb = _mm256_shuffle_epi8(rb, order);
    }
    return cellMeans<T>(ra, rb);
}

// The same for L = 3, each half from its own twelve bytes (at a and a + hi).
template <class T>
__m256i pairMeans3(const unsigned char *a, const unsigned char *b, long long hi, __m256i order)
{
    const __m256i ra = _mm256_shuffle_epi8(_mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(a + hi),
                                                               reinterpret_cast<const __m128i *>(a)),
                                           order);
    const __m256i rb = _mm256_shuffle_epi8(_mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(b + hi),
                                                               reinterpret_cast<const __m128i *>(b)),
                                           order);
    return cellMeans<T>(ra, rb);
}

// Destination columns 0 .. result - 1 of one row of 2 x 2 cells from source
// rows a and b, pixels of L samples in both images.
template <class T, int L>
int pairRows(const unsigned char *a, const unsigned char *b, unsigned char *out, int outW)
{
    const long long S = sizeof(T);
    const __m256i order = pairOrder<T, L>();
    int j = 0;
    if (L != 3) {
        // 32 bytes of destination a step, from 64 of each row.
        const int step = static_cast<int>(32 / S / L);
        for (; j + step <= outW; j += step) {
            const long long o = 2LL * j * L * S;
            const __m256i lo = pairMeans<T, L>(a + o, b + o, order);
            const __m256i hi = pairMeans<T, L>(a + o + 32, b + o + 32, order);
            // The pack works within each 128-bit half: put the quarters
            // back in order.
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + j * L * S),
                                _mm256_permute4x64_epi64(packMeans<T>(lo, hi), 0xD8));
        }
        return j;
    }
    // Three samples a pixel: P pixels from each half of a vector, 4P pixels
    // (24 bytes) a step; the halves of `first` hold pixels 0 and 2P, those of
    // `second` P and 3P, so that the pack puts 0 .. 2P - 1 in the low half
    // and 2P .. 4P - 1 in the high one, six valid bytes of each eight.
    const int P = static_cast<int>(2 / S);
    const long long pixelBytes = 6 * S; // the source bytes of one cell's row
    const long long far = static_cast<long long>(2 * P) * pixelBytes;
    const __m256i squeeze = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -128, -128, -128, -128, 0, 1, 2,
                                             3, 4, 5, 8, 9, 10, 11, 12, 13, -128, -128, -128, -128);
    const __m256i together = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    // The last load reads four bytes past the step's cells.
    for (; static_cast<long long>(j) * pixelBytes + 4 * P * pixelBytes + 4 <= static_cast<long long>(outW) * pixelBytes;
         j += 4 * P) {
        const long long o = static_cast<long long>(j) * pixelBytes;
        const long long near = o + static_cast<long long>(P) * pixelBytes;
        const __m256i first = pairMeans3<T>(a + o, b + o, far, order);
        const __m256i second = pairMeans3<T>(a + near, b + near, far, order);
        const __m256i bytes = _mm256_permutevar8x32_epi32(
            _mm256_shuffle_epi8(packMeans<T>(first, second), squeeze), together);
        unsigned char *to = out + 3LL * j * S;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to), _mm256_castsi256_si128(bytes));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(to + 16), _mm256_extracti128_si256(bytes, 1));
    }
    return j;
}

typedef int (*PairRows)(const unsigned char *a, const unsigned char *b, unsigned char *out, int outW);

template <class T> PairRows pairRowsFor(int L)
{
    switch (L) {
    case 1: return pairRows<T, 1>;
    case 2: return pairRows<T, 2>;
    case 3: return pairRows<T, 3>;
    case 4: return pairRows<T, 4>;
    default: return nullptr;
    }
}

// ---- 8U cells up to 4 pixels wide ----------------------------------------
// Where every four neighbouring outputs of a row take their cell rows from
// sixteen neighbouring bytes, one shuffle puts each cell row in four bytes
// (zeros past xs), two multiply-adds sum them, and the rows of a cell are
// added in 32-bit lanes: eight outputs a vector, with no column sums.

struct CellRows {
    int vectors;             // a step: 8 x vectors outputs, whole pixels
    int pixels;              // pixels a step
    long long stepBytes;     // source bytes a step
    long long reach;         // bytes a step reads from its start
    long long low[3], high[3]; // the halves' loads, from the step's start
    __m256i order[3];
};

// 1 when the cells fit, with the step filled in.
int cellRowsFor(const ZofWholeCells &w, CellRows *k)
{
    const int L = w.lanes, xs = w.xs;
    if (L != w.srcPixelStep || L < 1 || L > 4 || xs < 1 || xs > 4)
        return 0;
    k->vectors = L == 3 ? 3 : 1;
    k->pixels = 8 * k->vectors / L;
    k->stepBytes = static_cast<long long>(k->pixels) * xs * L;
    k->reach = 0;
    for (int v = 0; v < k->vectors; ++v) {
        signed char order[32];
        for (int h = 0; h < 2; ++h) {
            const int o0 = 8 * v + 4 * h;
            const long long load = static_cast<long long>(o0 / L) * xs * L + o0 % L;
            for (int t = 0; t < 4; ++t) {
                const int o = o0 + t, j = o / L, c = o % L;
                for (int dx = 0; dx < 4; ++dx) {
                    const long long at = (static_cast<long long>(j) * xs + dx) * L + c - load;
                    if (dx < xs && at > 15)
                        return 0;
                    order[16 * h + 4 * t + dx] = dx < xs ? static_cast<signed char>(at) : -128;
                }
            }
            (h ? k->high : k->low)[v] = load;
            if (load + 16 > k->reach)
                k->reach = load + 16;
        }
        k->order[v] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(order));
    }
    return 1;
}

__m256i cellRowSums(const unsigned char *row, long long low, long long high, __m256i order)
{
    const __m256i bytes = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(row + high),
                                              reinterpret_cast<const __m128i *>(row + low));
    const __m256i pairs = _mm256_maddubs_epi16(_mm256_shuffle_epi8(bytes, order), _mm256_set1_epi8(1));
    return _mm256_madd_epi16(pairs, _mm256_set1_epi16(1));
}

// ---- any whole cells ------------------------------------------------------

// sums[e] = sum over dy < ys of sample e of row dy, e < n.  8U sums of up to
// 257 rows fit 16 bits.
template <class T>
void columnSums(uint32_t *sums, const unsigned char *rows, long long rowStep, int ys, long long n)
{
    long long e = 0;
    if (sizeof(T) == 1 && ys <= 257) {
        for (; e + 16 <= n; e += 16) {
            __m256i acc = _mm256_cvtepu8_epi16(load16(rows + e));
            for (int dy = 1; dy < ys; ++dy)
                acc = _mm256_add_epi16(acc, _mm256_cvtepu8_epi16(load16(rows + dy * rowStep + e)));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(sums + e),
                                _mm256_cvtepu16_epi32(_mm256_castsi256_si128(acc)));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(sums + e + 8),
                                _mm256_cvtepu16_epi32(_mm256_extracti128_si256(acc, 1)));
        }
    } else {
        const long long S = sizeof(T);
        auto widen = [](const unsigned char *p) {
            return sizeof(T) == 1
                       ? _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)))
                       : _mm256_cvtepu16_epi32(load16(p));
        };
        for (; e + 8 <= n; e += 8) {
            __m256i acc = widen(rows + e * S);
            for (int dy = 1; dy < ys; ++dy)
                acc = _mm256_add_epi32(acc, widen(rows + dy * rowStep + e * S));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(sums + e), acc);
        }
    }
    for (; e < n; ++e) {
        uint32_t s = 0;
        for (int dy = 0; dy < ys; ++dy)
            s += loadSample<T>(rows + dy * rowStep, e);
        sums[e] = s;
    }
}

// The mean of a cell sum, as the SSE2 rows form it.
uint32_t meanOf(uint32_t s, const ZofWholeCells &w)
{
    if (w.shift >= 0)
        return (s + ((1u << w.shift) >> 1)) >> w.shift;
    return static_cast<uint32_t>(static_cast<int>(static_cast<double>(static_cast<int>(s)) * w.R + 0.5));
}

struct Means {
    bool shifts;
    __m256i half;
    __m128i shift;
    __m256d R, pointFive;
};

Means meansOf(const ZofWholeCells &w)
{
    Means m;
    m.shifts = w.shift >= 0;
    m.half = _mm256_set1_epi32(m.shifts ? static_cast<int>((1u << w.shift) >> 1) : 0);
    m.shift = _mm_cvtsi32_si128(m.shifts ? w.shift : 0);
    m.R = _mm256_set1_pd(w.R);
    m.pointFive = _mm256_set1_pd(0.5);
    return m;
}

// Eight means, each its own lane: the product and the sum are two
// roundings, as in the scalar form (no contraction in this file).
__m256i eightMeans(__m256i s, const Means &m)
{
    if (m.shifts)
        return _mm256_srl_epi32(_mm256_add_epi32(s, m.half), m.shift);
    const __m256d lo = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(s)), m.R), m.pointFive);
    const __m256d hi =
        _mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(s, 1)), m.R), m.pointFive);
    return _mm256_set_m128i(_mm256_cvttpd_epi32(hi), _mm256_cvttpd_epi32(lo));
}

template <class T> void storeEight(unsigned char *p, __m256i v);
template <> void storeEight<uint8_t>(unsigned char *p, __m256i v)
{
    const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(p), _mm_packus_epi16(words, words));
}
template <> void storeEight<uint16_t>(unsigned char *p, __m256i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p),
                     _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}

// Destination columns j0 .. result - 1 of one row, eight pixels a step,
// from the column sums (sums starting at column j0's cell): output o of a
// step (o < 8 x lanes) is channel o % lanes of pixel o / lanes, whose cell
// sum is gathered xs words at a time.
template <class T>
int gatheredCells(const uint32_t *sums, unsigned char *out, int j0, const ZofWholeCells &w, const Means &m)
{
    const long long S = sizeof(T);
    const int L = w.lanes, Ps = w.srcPixelStep, Pd = w.dstPixelStep, xs = w.xs;
    if (L < 1 || L > 4)
        return j0;
    const long long cellWords = static_cast<long long>(xs) * Ps;
    __m256i index[4];
    for (int v = 0; v < L; ++v) {
        int at[8];
        for (int k = 0; k < 8; ++k) {
            const int o = 8 * v + k;
            at[k] = static_cast<int>((o / L) * cellWords + o % L);
        }
        index[v] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
    }
    int j = j0;
    for (; j + 8 <= w.outW; j += 8) {
        const int *cells = reinterpret_cast<const int *>(sums + (j - j0) * cellWords);
        for (int v = 0; v < L; ++v) {
            __m256i s = _mm256_i32gather_epi32(cells, index[v], 4);
            for (int dx = 1; dx < xs; ++dx)
                s = _mm256_add_epi32(s, _mm256_i32gather_epi32(cells + static_cast<long long>(dx) * Ps, index[v], 4));
            const __m256i means = eightMeans(s, m);
            if (Pd == L) {
                storeEight<T>(out + (static_cast<long long>(j) * L + 8 * v) * S, means);
            } else {
                uint32_t lane[8];
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(lane), means);
                for (int k = 0; k < 8; ++k) {
                    const int o = 8 * v + k;
                    storeSample<T>(out, static_cast<long long>(j + o / L) * Pd + o % L, lane[k]);
                }
            }
        }
    }
    return j;
}

// Destination columns 0 .. result - 1 of one 8U row by cell rows.
int shuffledCells(const unsigned char *rows, unsigned char *out, const ZofWholeCells &w, const CellRows &k,
                  const Means &m)
{
    const int L = w.lanes, Pd = w.dstPixelStep;
    const long long end = static_cast<long long>(w.outW) * w.xs * L;
    int j = 0;
    for (long long at = 0; at + k.reach <= end; at += k.stepBytes, j += k.pixels) {
        __m256i s[3];
        for (int v = 0; v < k.vectors; ++v)
            s[v] = cellRowSums(rows + at, k.low[v], k.high[v], k.order[v]);
        for (int dy = 1; dy < w.ys; ++dy) {
            const unsigned char *row = rows + at + dy * w.srcRowStep;
            for (int v = 0; v < k.vectors; ++v)
                s[v] = _mm256_add_epi32(s[v], cellRowSums(row, k.low[v], k.high[v], k.order[v]));
        }
        for (int v = 0; v < k.vectors; ++v) {
            const __m256i means = eightMeans(s[v], m);
            if (Pd == L) {
                storeEight<uint8_t>(out + static_cast<long long>(j) * L + 8 * v, means);
            } else {
                uint32_t lane[8];
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(lane), means);
                for (int t = 0; t < 8; ++t) {
                    const int o = 8 * v + t;
                    storeSample<uint8_t>(out, static_cast<long long>(j + o / L) * Pd + o % L, lane[t]);
                }
            }
        }
    }
    return j;
}

template <class T>
void wholeCells(const ZofWholeCells &w)
{
    const long long S = sizeof(T);
    const int Ps = w.srcPixelStep, Pd = w.dstPixelStep, L = w.lanes;
    const long long span = (static_cast<long long>(w.outW) * w.xs - 1) * Ps + L;
    const long long cellWords = static_cast<long long>(w.xs) * Ps;
    const PairRows pairs = w.xs == 2 && w.ys == 2 && L == Ps && L == Pd ? pairRowsFor<T>(L) : nullptr;
    CellRows k{};
    const bool shuffled = !pairs && sizeof(T) == 1 && cellRowsFor(w, &k);
    const Means m = meansOf(w);
    for (int i = 0; i < w.outH; ++i) {
        const unsigned char *rows = w.src + static_cast<long long>(i) * w.ys * w.srcRowStep;
        unsigned char *out = w.dst + i * w.dstRowStep;
        const int j0 = pairs      ? pairs(rows, rows + w.srcRowStep, out, w.outW)
                       : shuffled ? shuffledCells(rows, out, w, k, m)
                                  : 0;
        if (j0 == w.outW)
            continue;
        const long long first = static_cast<long long>(j0) * cellWords;
        columnSums<T>(w.sums, rows + first * S, w.srcRowStep, w.ys, span - first);
        for (int j = gatheredCells<T>(w.sums, out, j0, w, m); j < w.outW; ++j) {
            const uint32_t *cell = w.sums + (j - j0) * cellWords;
            for (int c = 0; c < L; ++c) {
                uint32_t s = 0;
                for (int dx = 0; dx < w.xs; ++dx)
                    s += cell[static_cast<long long>(dx) * Ps + c];
                storeSample<T>(out, static_cast<long long>(j) * Pd + c, meanOf(s, w));
            }
        }
    }
}

// ---- the first float pass ----------------------------------------------------

template <class T> __m256d fourSamples(const unsigned char *p);
template <> __m256d fourSamples<uint8_t>(const unsigned char *p)
{
    int32_t v;
    memcpy(&v, p, sizeof v);
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(v)));
}
template <> __m256d fourSamples<uint16_t>(const unsigned char *p)
{
    return _mm256_cvtepi32_pd(_mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p))));
}
template <> __m256d fourSamples<float>(const unsigned char *p)
{
    return _mm256_cvtps_pd(_mm_loadu_ps(reinterpret_cast<const float *>(p)));
}

template <class T> double oneSample(const unsigned char *p)
{
    T v;
    memcpy(&v, p, sizeof v);
    return static_cast<double>(v);
}

template <class T, bool kAdd>
void lineOf(float *line, const unsigned char *row, long long n, double weight)
{
    const long long S = sizeof(T);
    const __m256d w = _mm256_set1_pd(weight);
    long long k = 0;
    for (; k + 4 <= n; k += 4) {
        __m256d v = _mm256_mul_pd(w, fourSamples<T>(row + k * S));
        if (kAdd)
            v = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(line + k)), v);
        _mm_storeu_ps(line + k, _mm256_cvtpd_ps(v));
    }
    for (; k < n; ++k) {
        const double v = weight * oneSample<T>(row + k * S);
        line[k] = static_cast<float>(kAdd ? static_cast<double>(line[k]) + v : v);
    }
}

// Entries of the table, called from SSE2 code: see below.
__attribute__((force_align_arg_pointer)) void addLine8u(float *l, const unsigned char *r, long long n, double w)
{
    lineOf<uint8_t, true>(l, r, n, w);
}
__attribute__((force_align_arg_pointer)) void addLine16u(float *l, const unsigned char *r, long long n, double w)
{
    lineOf<uint16_t, true>(l, r, n, w);
}
__attribute__((force_align_arg_pointer)) void addLine32f(float *l, const unsigned char *r, long long n, double w)
{
    lineOf<float, true>(l, r, n, w);
}
__attribute__((force_align_arg_pointer)) void assignLine8u(float *l, const unsigned char *r, long long n, double w)
{
    lineOf<uint8_t, false>(l, r, n, w);
}
__attribute__((force_align_arg_pointer)) void assignLine16u(float *l, const unsigned char *r, long long n,
                                                            double w)
{
    lineOf<uint16_t, false>(l, r, n, w);
}
__attribute__((force_align_arg_pointer)) void assignLine32f(float *l, const unsigned char *r, long long n,
                                                            double w)
{
    lineOf<float, false>(l, r, n, w);
}

} // namespace

const ZofSuperLineKernels ownSuperLinesAvx2 = {
    {addLine8u, addLine16u, addLine32f},
    {assignLine8u, assignLine16u, assignLine32f},
};

// The 32-bit DLL is called with a 4-byte aligned stack: realign it here, so
// that 32-byte spills below are aligned.
__attribute__((force_align_arg_pointer)) void ownDecimateWhole8uAvx2(const ZofWholeCells *cells)
{
    wholeCells<uint8_t>(*cells);
}

__attribute__((force_align_arg_pointer)) void ownDecimateWhole16uAvx2(const ZofWholeCells *cells)
{
    wholeCells<uint16_t>(*cells);
}
