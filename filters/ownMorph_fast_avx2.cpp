// The row reductions of the separable rows with AVX2: thirty-two bytes a
// block, sixty-four a loop step, otherwise the SSE2 loops of
// ownMorph_fast.cpp (the same order of blocks, each read before it is
// written, so a row may overlap the destination the same way).  Minimum and
// maximum have one result whatever the width of the lanes, so the samples
// are the same.
//
// Compiled with -mavx2 for this file alone.  Nothing here may be an inline
// or template function that another file also instantiates (the linker
// could keep this file's copy for callers on processors without AVX2), so
// every helper is in the anonymous namespace and only C headers and
// declarations are included.
#include <immintrin.h>
#include <stddef.h>
#include <string.h>

#include "filters/ownMorph_fast.h"

namespace {

struct Least8 {
    typedef uint8_t Sample;
    static __m256i apply(__m256i a, __m256i b) { return _mm256_min_epu8(a, b); }
    static __m128i apply(__m128i a, __m128i b) { return _mm_min_epu8(a, b); }
    static uint8_t apply(uint8_t a, uint8_t b) { return b < a ? b : a; }
};
struct Greatest8 {
    typedef uint8_t Sample;
    static __m256i apply(__m256i a, __m256i b) { return _mm256_max_epu8(a, b); }
    static __m128i apply(__m128i a, __m128i b) { return _mm_max_epu8(a, b); }
    static uint8_t apply(uint8_t a, uint8_t b) { return b > a ? b : a; }
};
struct Least16 {
    typedef uint16_t Sample;
    static __m256i apply(__m256i a, __m256i b) { return _mm256_min_epu16(a, b); }
    static __m128i apply(__m128i a, __m128i b) { return _mm_min_epu16(a, b); }
    static uint16_t apply(uint16_t a, uint16_t b) { return b < a ? b : a; }
};
struct Greatest16 {
    typedef uint16_t Sample;
    static __m256i apply(__m256i a, __m256i b) { return _mm256_max_epu16(a, b); }
    static __m128i apply(__m128i a, __m128i b) { return _mm_max_epu16(a, b); }
    static uint16_t apply(uint16_t a, uint16_t b) { return b > a ? b : a; }
};

__m256i load32(const unsigned char *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
void store32(unsigned char *p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v); }
__m128i load16(const unsigned char *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
void store16(unsigned char *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

// Sample k of a row at any byte address.
template <class T> T sampleAt(const unsigned char *row, ptrdiff_t k)
{
    T v;
    memcpy(&v, row + k * static_cast<ptrdiff_t>(sizeof(T)), sizeof v);
    return v;
}
template <class T> void setSampleAt(unsigned char *row, ptrdiff_t k, T v)
{
    memcpy(row + k * static_cast<ptrdiff_t>(sizeof(T)), &v, sizeof v);
}

// dst = op over rows[0 .. kRows) (kRows 0: nRows of them).  The rows are in
// memory, so their bytes count fits a pointer's width: the offsets are
// pointer-sized, which keeps the 32-bit build's bounds and steps in single
// registers instead of pairs.
template <class Op, int kRows>
void reduceFixed(unsigned char *dst, const unsigned char *const *rows, int nRows, int64_t n)
{
    typedef typename Op::Sample T;
    const int count = kRows ? kRows : nRows;
    const ptrdiff_t bytes = static_cast<ptrdiff_t>(n) * static_cast<ptrdiff_t>(sizeof(T));
    ptrdiff_t at = 0;
    if (kRows) {
        // The row pointers in locals: stores through dst cannot change them.
        const unsigned char *r[kRows ? kRows : 1];
        for (int i = 0; i < kRows; ++i)
            r[i] = rows[i];
        for (; bytes - at >= 64; at += 64) {
            __m256i m0 = load32(r[0] + at), m1 = load32(r[0] + at + 32);
            for (int i = 1; i < kRows; ++i) {
                m0 = Op::apply(m0, load32(r[i] + at));
                m1 = Op::apply(m1, load32(r[i] + at + 32));
            }
            store32(dst + at, m0);
            store32(dst + at + 32, m1);
        }
    }
    for (; bytes - at >= 32; at += 32) {
        __m256i m = load32(rows[0] + at);
        for (int i = 1; i < count; ++i)
            m = Op::apply(m, load32(rows[i] + at));
        store32(dst + at, m);
    }
    if (bytes - at >= 16) {
        __m128i m = load16(rows[0] + at);
        for (int i = 1; i < count; ++i)
            m = Op::apply(m, load16(rows[i] + at));
        store16(dst + at, m);
        at += 16;
    }
    const ptrdiff_t samples = bytes / static_cast<ptrdiff_t>(sizeof(T));
    for (ptrdiff_t k = at / static_cast<ptrdiff_t>(sizeof(T)); k < samples; ++k) {
        T m = sampleAt<T>(rows[0], k);
        for (int i = 1; i < count; ++i)
            m = Op::apply(m, sampleAt<T>(rows[i], k));
        setSampleAt<T>(dst, k, m);
    }
}

template <class Op>
void reduceRows(unsigned char *dst, const unsigned char *const *rows, int nRows, int64_t n)
{
    switch (nRows) {
    case 1: reduceFixed<Op, 1>(dst, rows, nRows, n); break;
    case 2: reduceFixed<Op, 2>(dst, rows, nRows, n); break;
    case 3: reduceFixed<Op, 3>(dst, rows, nRows, n); break;
    case 4: reduceFixed<Op, 4>(dst, rows, nRows, n); break;
    case 5: reduceFixed<Op, 5>(dst, rows, nRows, n); break;
    default: reduceFixed<Op, 0>(dst, rows, nRows, n); break;
    }
}

// The entries.  The 32-bit DLL is called with a 4-byte aligned stack:
// realign it here, so that 32-byte spills below are aligned.
__attribute__((force_align_arg_pointer)) void min8u(unsigned char *dst, const unsigned char *const *rows, int nRows,
                                                    int64_t n)
{
    reduceRows<Least8>(dst, rows, nRows, n);
}
__attribute__((force_align_arg_pointer)) void max8u(unsigned char *dst, const unsigned char *const *rows, int nRows,
                                                    int64_t n)
{
    reduceRows<Greatest8>(dst, rows, nRows, n);
}
__attribute__((force_align_arg_pointer)) void min16u(unsigned char *dst, const unsigned char *const *rows,
                                                     int nRows, int64_t n)
{
    reduceRows<Least16>(dst, rows, nRows, n);
}
__attribute__((force_align_arg_pointer)) void max16u(unsigned char *dst, const unsigned char *const *rows,
                                                     int nRows, int64_t n)
{
    reduceRows<Greatest16>(dst, rows, nRows, n);
}

} // namespace

const ZofMorphRowKernels ownMorphRowsAvx2 = {{{min8u, max8u}, {min16u, max16u}}};
