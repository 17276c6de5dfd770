// The box blur: every output pixel is the mean of an nCols x nRows window of
// source pixels.  The front end checks, prepares the mask and the bordered
// copies and walks tiles; the row kernels keep running column sums, so a
// pixel costs the same whatever the window.
#include "filters/zofBlur.h"

#include <limits.h>
#include <stdint.h>
#include <string.h>

#include <emmintrin.h>

#include <type_traits>

#include "core/owncpu.h"
#include "core/ownmem.h"
#include "core/owngeom.h"
#include "core/ownrect.h"
#include "core/ownsample.h"
#include "core/ownvalid.h"
#include "core/zofalloc.h"
#include "core/zofand.h"
#include "core/zoferr.h"
#include "platform/platform.h"

namespace {

// ---- sample access -------------------------------------------------------
// Samples are addressed by their index within a row; 1U rows hold 8 pixels a
// byte, most significant bit first.

template <class S>
struct WordSamples {
    using Sample = S;
    static S load(const unsigned char *row, ptrdiff_t i) { return ownLoad<S>(row, i); }
    static void store(unsigned char *row, ptrdiff_t i, S value) { ownStore<S>(row, i, value); }
};

struct BitSamples {
    using Sample = int;
    static int load(const unsigned char *row, ptrdiff_t i) { return (row[i >> 3] >> (7 - (i & 7))) & 1; }
    static void store(unsigned char *row, ptrdiff_t i, int bit)
    {
        const unsigned char m = static_cast<unsigned char>(0x80u >> (i & 7));
        row[i >> 3] = static_cast<unsigned char>(bit ? (row[i >> 3] | m) : (row[i >> 3] & ~m));
    }
};

// ---- arithmetic of each depth --------------------------------------------
// take: a column sum takes one sample; move: a column sum moves down a row
// (the leaving sample subtracted from the entering one first); open: the
// window starts from the column sums; change / slide: the window steps by
// the entering column sum less the leaving one; mean: the stored output.
// kTruncates: the kernel runs with rounding toward zero.

// Integer depths.  Every sum is exact; the mean is window x scale truncated
// toward zero, which under rounding toward zero is the same whether the
// product is formed in single or double precision as long as the window
// converts exactly: single precision (four lanes a vector) where the window
// is below 2^24 (kViaFloat), double precision otherwise.
template <class S, class Acc, bool kViaFloat>
struct IntegerBlur : WordSamples<S> {
    using ColSum = Acc;
    using Window = Acc;
    static constexpr bool kTruncates = true;
    static ColSum take(ColSum s, S x) { return s + x; }
    static ColSum move(ColSum s, S in, S out) { return s + (ColSum(in) - ColSum(out)); }
    static Window open(Window w, ColSum s) { return w + s; }
    static Window change(ColSum in, ColSum out) { return Window(in) - Window(out); }
    static Window slide(Window w, Window change) { return w + change; }
    static S mean(Window w, float scale)
    {
        if (kViaFloat)
            return static_cast<S>(static_cast<int>(static_cast<float>(w) * scale));
        return static_cast<S>(static_cast<int>(static_cast<double>(w) * static_cast<double>(scale)));
    }
};

// 1U: counts of set bits; a bit is set when count x scale (double) >= 0.5.
// No conversion takes place, so the caller's rounding mode stays.
template <class Acc>
struct BitBlur : BitSamples {
    using ColSum = Acc;
    using Window = Acc;
    static constexpr bool kTruncates = false;
    static ColSum take(ColSum s, int x) { return s + x; }
    static ColSum move(ColSum s, int in, int out) { return s + (ColSum(in) - ColSum(out)); }
    static Window open(Window w, ColSum s) { return w + s; }
    static Window change(ColSum in, ColSum out) { return Window(in) - Window(out); }
    static Window slide(Window w, Window change) { return w + change; }
    static int mean(Window w, float scale)
    {
        return static_cast<double>(w) * static_cast<double>(scale) >= 0.5 ? 1 : 0;
    }
};

// 32S and 32F: single-precision column sums and a double-precision window.
// Each column-sum step is formed in double precision and rounded once to
// single: the 32S difference of two samples (33 bits) and its sum with a
// column sum below 2^53 are exact there (the 32F difference whenever the two
// exponents lie within 29 of each other), and rounding toward zero to double
// and then to single is the same as rounding toward zero to single at once.
template <class S>
struct WideBlur : WordSamples<S> {
    using ColSum = float;
    using Window = double;
    static constexpr bool kTruncates = true;
    static float take(float s, S x) { return static_cast<float>(static_cast<double>(s) + static_cast<double>(x)); }
    static float move(float s, S in, S out)
    {
        return static_cast<float>((static_cast<double>(in) - static_cast<double>(out)) + static_cast<double>(s));
    }
    static double open(double w, float s) { return w + static_cast<double>(s); }
    static double change(float in, float out) { return static_cast<double>(in) - static_cast<double>(out); }
    static double slide(double w, double change) { return w + change; }
    static S mean(double w, float scale);
};

// Beyond the 32-bit range the mean saturates.
template <>
int32_t WideBlur<int32_t>::mean(double w, float scale)
{
    const double v = w * static_cast<double>(scale);
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

template <>
float WideBlur<float>::mean(double w, float scale)
{
    return static_cast<float>(w * static_cast<double>(scale));
}

// ---- running sums along a row ---------------------------------------------
// 32-bit integer windows are exact in any order, so four lanes are summed at
// once: within a quad by shifted adds (one or two channels a pixel), a whole
// pixel a step (three or four channels).  Unsigned lanes: the sums wrap the
// same way as signed ones, without overflow being undefined.

typedef uint32_t Quad __attribute__((vector_size(16)));

// Exclusive running sums of `windows`, one per lane, in modular arithmetic.
template <class T>
void scanWindowsPlain(T *windows, ptrdiff_t count, int lanes, const T *start)
{
    T acc[4] = {start[0], lanes > 1 ? start[1] : T(0), lanes > 2 ? start[2] : T(0),
                lanes > 3 ? start[3] : T(0)};
    for (ptrdiff_t j = 0; j < count; ++j) {
        const int l = static_cast<int>(j % lanes);
        const T change = windows[j];
        windows[j] = acc[l];
        acc[l] = static_cast<T>(acc[l] + change);
    }
}

// Three lanes: a whole pixel a step in a four-lane vector V.  The fourth lane
// overlaps the next pixel, which is read before that lane is written over and
// is written properly next.  Returns how many samples were done; `carry`
// holds the running sums that follow them.
template <class V, class T>
ptrdiff_t scanPixelsOfThree(T *windows, ptrdiff_t count, V &carry)
{
    const ptrdiff_t pixels = count / 3;
    if (pixels < 2)
        return 0;
    V d;
    memcpy(&d, windows, sizeof d);
    for (ptrdiff_t x = 0; x + 1 < pixels; ++x) {
        V next;
        if (x + 2 < pixels) {
            memcpy(&next, windows + 3 * (x + 1), sizeof next);
        } else {
            const T *p = windows + 3 * (x + 1);
            next = V{p[0], p[1], p[2], 0};
        }
        memcpy(windows + 3 * x, &carry, sizeof carry);
        carry += d;
        d = next;
    }
    return 3 * (pixels - 1);
}

} // namespace

void ownScanWindowsPlain(int32_t *windows, ptrdiff_t count, int lanes, const int32_t *start)
{
    scanWindowsPlain(windows, count, lanes, start);
}

void ownScanWindows(int32_t *windows, ptrdiff_t count, int lanes, const int32_t *start)
{
    if (lanes < 1 || lanes > 4) {
        ownScanWindowsPlain(windows, count, lanes, start);
        return;
    }
    const Quad zero = {0, 0, 0, 0};
    const uint32_t s0 = static_cast<uint32_t>(start[0]);
    const uint32_t s1 = static_cast<uint32_t>(lanes > 1 ? start[1] : 0);
    const uint32_t s2 = static_cast<uint32_t>(lanes > 2 ? start[2] : 0);
    const uint32_t s3 = static_cast<uint32_t>(lanes > 3 ? start[3] : 0);
    ptrdiff_t j = 0;
    Quad carry;
    if (lanes == 3) {
        carry = Quad{s0, s1, s2, 0};
        j = scanPixelsOfThree(reinterpret_cast<uint32_t *>(windows), count, carry);
    } else {
        if (lanes == 1)
            carry = Quad{s0, s0, s0, s0};
        else if (lanes == 2)
            carry = Quad{s0, s1, s0, s1};
        else
            carry = Quad{s0, s1, s2, s3};
        for (; j + 4 <= count; j += 4) {
            Quad d;
            memcpy(&d, windows + j, sizeof d);
            // Inclusive sums within the quad, lane by lane of one channel.
            Quad v = d;
            if (lanes == 1) {
                v += __builtin_shuffle(v, zero, Quad{4, 0, 1, 2});
                v += __builtin_shuffle(v, zero, Quad{4, 5, 0, 1});
            } else if (lanes == 2) {
                v += __builtin_shuffle(v, zero, Quad{4, 5, 0, 1});
            }
            const Quad out = carry + (v - d);
            memcpy(windows + j, &out, sizeof out);
            if (lanes == 1)
                carry += __builtin_shuffle(v, Quad{3, 3, 3, 3});
            else if (lanes == 2)
                carry += __builtin_shuffle(v, Quad{2, 3, 2, 3});
            else
                carry += v;
        }
    }
    if (j < count) {
        int32_t rest[4];
        memcpy(rest, &carry, sizeof rest);
        ownScanWindowsPlain(windows + j, count - j, lanes, rest);
    }
}

void ownScanWindows16Plain(uint16_t *windows, ptrdiff_t count, int lanes, const uint16_t *start)
{
    scanWindowsPlain(windows, count, lanes, start);
}

// The same with eight 16-bit lanes (four for three channels).
void ownScanWindows16(uint16_t *windows, ptrdiff_t count, int lanes, const uint16_t *start)
{
    typedef uint16_t Oct __attribute__((vector_size(16)));
    typedef int16_t Index __attribute__((vector_size(16)));
    if (lanes < 1 || lanes > 4) {
        ownScanWindows16Plain(windows, count, lanes, start);
        return;
    }
    const Oct zero = {0, 0, 0, 0, 0, 0, 0, 0};
    const uint16_t s0 = start[0], s1 = lanes > 1 ? start[1] : 0, s2 = lanes > 2 ? start[2] : 0,
                   s3 = lanes > 3 ? start[3] : 0;
    ptrdiff_t j = 0;
    Oct carry;
    if (lanes == 3) {
        typedef uint16_t Quad16 __attribute__((vector_size(8)));
        Quad16 c = {s0, s1, s2, 0};
        j = scanPixelsOfThree(windows, count, c);
        carry = Oct{c[0], c[1], c[2], 0, 0, 0, 0, 0};
    } else {
        if (lanes == 1)
            carry = Oct{s0, s0, s0, s0, s0, s0, s0, s0};
        else if (lanes == 2)
            carry = Oct{s0, s1, s0, s1, s0, s1, s0, s1};
        else
            carry = Oct{s0, s1, s2, s3, s0, s1, s2, s3};
        for (; j + 8 <= count; j += 8) {
            Oct d;
            memcpy(&d, windows + j, sizeof d);
            Oct v = d;
            if (lanes == 1)
                v += __builtin_shuffle(v, zero, Index{8, 0, 1, 2, 3, 4, 5, 6});
            if (lanes <= 2)
                v += __builtin_shuffle(v, zero, Index{8, 8, 0, 1, 2, 3, 4, 5});
            v += __builtin_shuffle(v, zero, Index{8, 8, 8, 8, 0, 1, 2, 3});
            const Oct out = carry + (v - d);
            memcpy(windows + j, &out, sizeof out);
            if (lanes == 1)
                carry += __builtin_shuffle(v, Index{7, 7, 7, 7, 7, 7, 7, 7});
            else if (lanes == 2)
                carry += __builtin_shuffle(v, Index{6, 7, 6, 7, 6, 7, 6, 7});
            else
                carry += __builtin_shuffle(v, Index{4, 5, 6, 7, 4, 5, 6, 7});
        }
    }
    if (j < count) {
        uint16_t rest[8];
        memcpy(rest, &carry, sizeof rest);
        ownScanWindows16Plain(windows + j, count - j, lanes, rest);
    }
}

namespace {

// ---- the running sums ----------------------------------------------------

// One pass over L interleaved lanes (L > 1: the pixel's samples side by side,
// pixel step L) or over one channel (L = 1, any pixel step).  The first nOut
// lanes are written.  Each output row is made in two steps: the windows of
// the row into `windows` (the running sum, one addition chain per lane),
// then the means, which for an unmasked row of contiguous samples is one
// plain loop over the row.  Kept out of line so that none of its arithmetic
// is moved across the control-word calls around it.
template <class B, int L>
__attribute__((noinline)) void blurLanes(const ZofBlurRect &r, const unsigned char *src, unsigned char *dst,
                                         int nOut, typename B::ColSum *sums, typename B::Window *windows)
{
    using ColSum = typename B::ColSum;
    using Window = typename B::Window;
    const ptrdiff_t count = static_cast<ptrdiff_t>(r.width + r.nCols) * L;
    const ptrdiff_t srcPixel = L > 1 ? L : r.src.pixelStep;
    const ptrdiff_t srcBase = r.src.bitOffset;
    const ptrdiff_t dstPixel = r.dst.pixelStep;
    const ptrdiff_t dstBase = r.dst.bitOffset;
    const bool contiguous = srcPixel == L;
    // The row's means can be stored as one run of samples.
    const bool run = !r.mask && nOut == L && dstPixel == L &&
                     (L == 1 || r.dst.channelStep == static_cast<ptrdiff_t>(sizeof(typename B::Sample)));
    const ptrdiff_t outputs = static_cast<ptrdiff_t>(r.width) * L;
    ColSum *__restrict s = sums;
    Window *__restrict win = windows;

    for (ptrdiff_t j = 0; j < count; ++j)
        s[j] = ColSum(0);
    for (int row = 0; row < r.nRows; ++row) {
        const unsigned char *p = src + row * r.src.step;
        if (contiguous)
            for (ptrdiff_t j = 0; j < count; ++j)
                s[j] = B::take(s[j], B::load(p, srcBase + j));
        else
            for (ptrdiff_t j = 0; j < count; ++j)
                s[j] = B::take(s[j], B::load(p, srcBase + j * srcPixel));
    }

    for (int y = 0; y < r.height; ++y) {
        Window acc[L];
        for (int l = 0; l < L; ++l) {
            acc[l] = Window(0);
            for (int i = 0; i < r.nCols; ++i)
                acc[l] = B::open(acc[l], s[i * L + l]);
        }
        // The changes of the windows first (one plain loop), then one
        // accumulator a lane, in registers, so that each step of a lane's
        // chain is a single addition.
        const ColSum *in = s + static_cast<ptrdiff_t>(r.nCols) * L;
        for (ptrdiff_t j = 0; j < outputs; ++j)
            win[j] = B::change(in[j], s[j]);
        if constexpr (std::is_same<Window, int32_t>::value) {
            ownScanWindows(win, outputs, L, acc);
        } else if constexpr (sizeof(Window) == 2) {
            uint16_t start[L];
            memcpy(start, acc, sizeof start);
            ownScanWindows16(reinterpret_cast<uint16_t *>(win), outputs, L, start);
        } else {
            Window a0 = acc[0], a1 = acc[L > 1 ? 1 : 0], a2 = acc[L > 2 ? 2 : 0], a3 = acc[L > 3 ? 3 : 0];
            for (ptrdiff_t j = 0; j < outputs; j += L) {
                const Window c0 = win[j];
                win[j] = a0;
                a0 = B::slide(a0, c0);
                if (L > 1) {
                    const Window c1 = win[j + 1];
                    win[j + 1] = a1;
                    a1 = B::slide(a1, c1);
                }
                if (L > 2) {
                    const Window c2 = win[j + 2];
                    win[j + 2] = a2;
                    a2 = B::slide(a2, c2);
                }
                if (L > 3) {
                    const Window c3 = win[j + 3];
                    win[j + 3] = a3;
                    a3 = B::slide(a3, c3);
                }
            }
        }

        unsigned char *out = dst + y * r.dst.step;
        if (run) {
            for (ptrdiff_t j = 0; j < outputs; ++j)
                B::store(out, dstBase + j, B::mean(win[j], r.scale));
        } else {
            const unsigned char *mask = r.mask ? r.mask + y * r.maskStep : nullptr;
            for (int x = 0; x < r.width; ++x)
                if (!mask || BitSamples::load(mask, r.maskBitOffset + x))
                    for (int l = 0; l < L; ++l)
                        if (l < nOut)
                            B::store(out + l * r.dst.channelStep, dstBase + x * dstPixel,
                                     B::mean(win[static_cast<ptrdiff_t>(x) * L + l], r.scale));
        }
        // The update after the last row would only feed windows that are
        // never stored.
        if (y + 1 == r.height)
            break;
        const unsigned char *entering = src + (y + r.nRows) * r.src.step;
        const unsigned char *gone = src + y * r.src.step;
        if (contiguous)
            for (ptrdiff_t j = 0; j < count; ++j)
                s[j] = B::move(s[j], B::load(entering, srcBase + j), B::load(gone, srcBase + j));
        else
            for (ptrdiff_t j = 0; j < count; ++j)
                s[j] = B::move(s[j], B::load(entering, srcBase + j * srcPixel),
                               B::load(gone, srcBase + j * srcPixel));
    }
}


// ---- 8U rows with 16-bit sums, sixteen samples a step -----------------------
// Used where the row is one contiguous run of samples in and out (no mask,
// every sample stored) and the window is narrow: each output row is made in
// one pass over the column sums that also moves them down a row, so the sums
// stay in the first-level cache.  Along a row the window is the plain sum of
// its nCols column sums, at most kByteRowsMaxCols of them; wider windows take
// the running sums above, so a pixel's cost stays bounded by the window.
const int kByteRowsMaxCols = 8;

// A multiplier and shift that give the truncated single-precision mean of
// every 16-bit window sum up to maxSum; see ownFindByteMean.
struct ByteMean {
    uint16_t multiplier;
    int shift;
};

template <bool kShifts>
inline __m128i byteMeans(__m128i w, const ByteMean &m)
{
    const __m128i high = _mm_mulhi_epu16(w, _mm_set1_epi16(static_cast<short>(m.multiplier)));
    return kShifts ? _mm_srl_epi16(high, _mm_cvtsi32_si128(m.shift)) : high;
}

inline int byteMean(unsigned w, const ByteMean &m)
{
    return static_cast<int>(((w * m.multiplier) >> 16) >> m.shift);
}

// Stores s[0 .. 16) moved down a row, given their values lo and hi (eight
// each): s += in - gone.
inline void moveSixteen(uint16_t *s, __m128i lo, __m128i hi, const unsigned char *in, const unsigned char *gone)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(gone));
    lo = _mm_add_epi16(lo, _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)));
    hi = _mm_add_epi16(hi, _mm_sub_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(s), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(s + 8), hi);
}

// s[j] += in[j] - gone[j] for j in [from, to).
inline void moveByteSums(uint16_t *s, const unsigned char *in, const unsigned char *gone, ptrdiff_t from,
                         ptrdiff_t to)
{
    ptrdiff_t j = from;
    for (; j + 16 <= to; j += 16)
        moveSixteen(s + j, _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + j)),
                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + j + 8)), in + j, gone + j);
    for (; j < to; ++j)
        s[j] = static_cast<uint16_t>(s[j] + in[j] - gone[j]);
}

// The rows of one run: L samples a pixel (any L; the window of sample j sums
// column sums j, j + L, ..., j + (nCols - 1) L).  sums holds
// (width + nCols) x L entries.  The window's width is a constant of the
// template so that the sum along it is unrolled; kShifts: m.shift is not 0.
template <int nCols, bool kShifts>
void blurByteRows(const ZofBlurRect &r, int L, const ByteMean &m, uint16_t *sums)
{
    const ptrdiff_t count = static_cast<ptrdiff_t>(r.width + nCols) * L;
    const ptrdiff_t outputs = static_cast<ptrdiff_t>(r.width) * L;
    const auto *src = static_cast<const unsigned char *>(r.src.data);
    auto *dst = static_cast<unsigned char *>(r.dst.data);
    uint16_t *__restrict s = sums;

    memset(s, 0, static_cast<size_t>(count) * sizeof *s);
    for (int row = 0; row < r.nRows; ++row) {
        const unsigned char *p = src + row * r.src.step;
        for (ptrdiff_t j = 0; j < count; ++j)
            s[j] = static_cast<uint16_t>(s[j] + p[j]);
    }
    for (int y = 0; y < r.height; ++y) {
        unsigned char *out = dst + y * r.dst.step;
        // The sums move down after the last row too (into the extra row the
        // source holds), which keeps a test out of the loop.
        const unsigned char *entering = src + (y + r.nRows) * r.src.step;
        const unsigned char *gone = src + y * r.src.step;
        ptrdiff_t j = 0;
#pragma GCC unroll 2
        for (; j + 16 <= outputs; j += 16) {
            const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + j));
            const __m128i firstHi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + j + 8));
            __m128i lo = first, hi = firstHi;
#pragma GCC unroll 8
            for (int i = 1; i < nCols; ++i) {
                const uint16_t *c = s + j + static_cast<ptrdiff_t>(i) * L;
                lo = _mm_add_epi16(lo, _mm_loadu_si128(reinterpret_cast<const __m128i *>(c)));
                hi = _mm_add_epi16(hi, _mm_loadu_si128(reinterpret_cast<const __m128i *>(c + 8)));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + j),
                             _mm_packus_epi16(byteMeans<kShifts>(lo, m), byteMeans<kShifts>(hi, m)));
            // Later windows start beyond these sixteen column sums, so they
            // can move down now.
            moveSixteen(s + j, first, firstHi, entering + j, gone + j);
        }
        for (ptrdiff_t k = j; k < outputs; ++k) {
            unsigned w = 0;
            for (int i = 0; i < nCols; ++i)
                w += s[k + static_cast<ptrdiff_t>(i) * L];
            out[k] = static_cast<unsigned char>(byteMean(w & 0xFFFFu, m));
        }
        moveByteSums(s, entering, gone, j, count);
    }
}

// Without a shift (e.g. 3x3 windows) the means take two instructions fewer
// in about thirty-five.
template <int nCols>
void blurByteRowsOf(const ZofBlurRect &r, int L, const ByteMean &m, uint16_t *sums)
{
    if (m.shift)
        blurByteRows<nCols, true>(r, L, m, sums);
    else
        blurByteRows<nCols, false>(r, L, m, sums);
}

} // namespace

void ownBlurByteRowsSse2(const ZofBlurRect *r, int L, uint16_t multiplier, int shift, uint16_t *sums)
{
    const ByteMean m{multiplier, shift};
    switch (r->nCols) {
    case 1: blurByteRowsOf<1>(*r, L, m, sums); break;
    case 2: blurByteRowsOf<2>(*r, L, m, sums); break;
    case 3: blurByteRowsOf<3>(*r, L, m, sums); break;
    case 4: blurByteRowsOf<4>(*r, L, m, sums); break;
    case 5: blurByteRowsOf<5>(*r, L, m, sums); break;
    case 6: blurByteRowsOf<6>(*r, L, m, sums); break;
    case 7: blurByteRowsOf<7>(*r, L, m, sums); break;
    default: blurByteRowsOf<kByteRowsMaxCols>(*r, L, m, sums); break;
    }
}

int ownFindByteMean(unsigned maxSum, float scale, uint16_t *multiplier, int *shift)
{
    using Bytes = IntegerBlur<uint8_t, uint16_t, true>;
    if (maxSum > 65535u)
        return 0;
    for (int k = 0; k < 16; ++k) {
        // The multiplier over 2^(16 + k) nearest to the scale from below
        // and from above.
        const double exact = static_cast<double>(scale) * static_cast<double>(1u << (16 + k));
        const double below = static_cast<double>(static_cast<long long>(exact));
        const double candidates[2] = {below, below + 1.0};
        for (double candidate : candidates) {
            if (candidate < 1.0 || candidate > 65535.0)
                continue;
            const ByteMean m{static_cast<uint16_t>(candidate), k};
            unsigned w = 0;
            while (w <= maxSum && byteMean(w, m) == Bytes::mean(static_cast<uint16_t>(w), scale))
                ++w;
            if (w > maxSum) {
                *multiplier = m.multiplier;
                *shift = k;
                return 1;
            }
        }
    }
    return 0;
}

namespace {

// The fast 8U rows where they apply; false leaves the rectangle to the
// running sums.  Runs under rounding toward zero, which the multiplier's
// search compares against.
template <class B>
bool tryByteRows(const ZofBlurRect &r, int L, typename B::ColSum *sums)
{
    if constexpr (!std::is_same<B, IntegerBlur<uint8_t, uint16_t, true>>::value) {
        (void)r, (void)L, (void)sums;
        return false;
    } else {
        const bool run = !r.mask && r.nChannels == L && r.src.pixelStep == L && r.dst.pixelStep == L &&
                         (L == 1 || (r.src.channelStep == 1 && r.dst.channelStep == 1));
        if (!run || r.nCols > kByteRowsMaxCols)
            return false;
        // The search checks every window sum once (at most 65535: 16-bit
        // sums are only chosen for such windows); a rectangle with fewer
        // samples than that is left to the running sums.
        const unsigned maxSum = static_cast<unsigned>(255.0 * r.nCols * r.nRows);
        if (static_cast<double>(r.width) * L * r.height < maxSum)
            return false;
        uint16_t multiplier;
        int shift;
        if (!ownFindByteMean(maxSum, r.scale, &multiplier, &shift))
            return false;
        // The rows of the level this process runs.
        const ZofByteRowsKernel rows =
            ownCpuLevel() == kZofCpuAvx2 ? ownBlurByteRowsAvx2 : ownBlurByteRowsSse2;
        rows(&r, L, multiplier, shift, sums);
        return true;
    }
}

// kFast: 8U rectangles may take the sixteen-a-step rows (false keeps the
// running sums everywhere, for comparison).
template <class B, bool kFast = true>
int runBlur(const ZofBlurRect *r)
{
    using ColSum = typename B::ColSum;
    using Window = typename B::Window;
    const int lanes = r->srcLanes;
    // All channels of a pixel-order row in one pass: the samples of a pixel
    // are summed side by side (an alpha channel among them is summed but not
    // stored).
    const bool interleaved = lanes >= 2 && lanes <= 4 && r->src.pixelStep == lanes &&
                             r->src.channelStep == static_cast<ptrdiff_t>(sizeof(typename B::Sample)) &&
                             r->nChannels <= lanes;
    const int L = interleaved ? lanes : 1;
    // One work buffer: the column sums, then one row of windows.
    const long long sumEntries = (static_cast<long long>(r->width) + r->nCols) * L;
    const long long sumBytes = (sumEntries * static_cast<long long>(sizeof(ColSum)) + 15) / 16 * 16;
    const long long windowBytes = static_cast<long long>(r->width) * L * static_cast<long long>(sizeof(Window));
    auto *block = static_cast<unsigned char *>(ownAlignedAllocSize(sumBytes + windowBytes));
    if (!block)
        return 0;
    auto *sums = reinterpret_cast<ColSum *>(block);
    auto *windows = reinterpret_cast<Window *>(block + sumBytes);

    unsigned entry = 0;
    if (B::kTruncates) {
        entry = platControlFp(0, 0);
        platControlFp(kPlatRcChop, kPlatMcwRc);
    }
    const auto *src = static_cast<const unsigned char *>(r->src.data);
    auto *dst = static_cast<unsigned char *>(r->dst.data);
    if (kFast && tryByteRows<B>(*r, L, sums)) {
    } else switch (L) {
    case 2: blurLanes<B, 2>(*r, src, dst, r->nChannels, sums, windows); break;
    case 3: blurLanes<B, 3>(*r, src, dst, r->nChannels, sums, windows); break;
    case 4: blurLanes<B, 4>(*r, src, dst, r->nChannels, sums, windows); break;
    default:
        for (int c = 0; c < r->nChannels; ++c)
            blurLanes<B, 1>(*r, src + c * r->src.channelStep, dst + c * r->dst.channelStep, 1, sums, windows);
        break;
    }
    if (B::kTruncates)
        platControlFp(entry & kPlatMcwRc, kPlatMcwRc);
    ownAlignedFree(block);
    return 1;
}

// The narrowest sums that hold every window exactly: 16-bit for 8-bit
// samples and windows of up to 257 (8U) or 256 (8S) pixels, 32-bit below
// 2^24 (both with the single-precision mean), else 64-bit.
template <class S, bool kFast = true>
int runInteger(const ZofBlurRect *r, double largest)
{
    using Short = typename std::conditional<std::is_signed<S>::value, int16_t, uint16_t>::type;
    const double window = static_cast<double>(r->nCols) * r->nRows * largest;
    if (sizeof(S) == 1 && window <= (std::is_signed<S>::value ? 32768.0 : 65535.0))
        return runBlur<IntegerBlur<S, Short, true>, kFast>(r);
    if (window < 16777216.0)
        return runBlur<IntegerBlur<S, int32_t, true>>(r);
    return runBlur<IntegerBlur<S, int64_t, false>>(r);
}

} // namespace

int ownBlur1u(const ZofBlurRect *r)
{
    if (static_cast<double>(r->nCols) * r->nRows < 2147483648.0)
        return runBlur<BitBlur<int32_t>>(r);
    return runBlur<BitBlur<int64_t>>(r);
}

int ownBlur8u(const ZofBlurRect *r) { return runInteger<uint8_t>(r, 255.0); }
int ownBlur8uPlain(const ZofBlurRect *r) { return runInteger<uint8_t, false>(r, 255.0); }
int ownBlur8s(const ZofBlurRect *r) { return runInteger<int8_t>(r, 128.0); }
int ownBlur16u(const ZofBlurRect *r) { return runInteger<uint16_t>(r, 65535.0); }
int ownBlur16s(const ZofBlurRect *r) { return runInteger<int16_t>(r, 32768.0); }
int ownBlur32s(const ZofBlurRect *r) { return runBlur<WideBlur<int32_t>>(r); }
int ownBlur32f(const ZofBlurRect *r) { return runBlur<WideBlur<float>>(r); }

// ---- the operation --------------------------------------------------------

namespace {

const char kName[] = "zofBlur";
const char kModule[] = "zofBlur";
const char kIncorrectImage[] = "Incorrect Image";
const char kAllocationFailure[] = "Allocation failure";
const char kBadAlpha[] = "bad alpha channel's number";

// Lines of the reports.
enum {
    kLineSrcImage = 383,
    kLineDstImage = 384,
    kLineDepth = 385,
    kLineSize = 386,
    kLineAnchor = 387,
    kLineAnchorRange = 388,
    kLineDstChannels = 400,
    kLineSrcChannels = 403,
    kLineChannelCount = 406,
    kLineDataOrder = 407,
    kLineSrcMask = 409,
    kLineDstMask = 412,
    kLineSrcMaskHeader = 436,
    kLineSrcMaskPixels = 441,
    kLineDstMaskHeader = 463,
    kLineDstMaskPixels = 467,
    kLineKernel = 501,
    kLineTemporary = 530,
    kLineSrcTileKernel = 632,
    kLineDstTileWrite = 735,
    kLineDstTileKernel = 743,
    kLineRingTileWrite = 862,
    kLineRingTileRead = 874,
    kLineRingKernel = 901,
};

void report(int status, const char *message, int line)
{
    ownReportError(status, kName, message, kModule, line);
}

// Runs a helper operation that does nothing while a negative status is
// pending as if none were: the status an earlier call left is kept unless the
// helper fails.  Returns the helper's own outcome (0 or its status).
template <class Op>
int runSettled(Op op)
{
    const int pending = ownGetErrStatus();
    if (pending < 0)
        zofSetErrStatus(ZOF_STS_OK);
    op();
    const int outcome = ownGetErrStatus();
    if (outcome == ZOF_STS_OK && pending < 0)
        zofSetErrStatus(pending);
    return outcome;
}

// 1 / (nCols x nRows) in double precision, rounded to the nearest single;
// computed under rounding to nearest whatever the caller's mode, so the
// kernels see the same scale in every call.
__attribute__((noinline)) float nearestScale(int nCols, int nRows)
{
    const unsigned entry = platControlFp(0, 0);
    platControlFp(kPlatRcNear, kPlatMcwRc);
    volatile double area = static_cast<double>(nCols) * static_cast<double>(nRows);
    volatile double scale = 1.0 / area;
    volatile float rounded = static_cast<float>(scale);
    platControlFp(entry & kPlatMcwRc, kPlatMcwRc);
    return rounded;
}

ZofBlurKernel kernelFor(unsigned depth)
{
    switch (depth) {
    case ZOF_DEPTH_1U: return ownBlur1u;
    case ZOF_DEPTH_8U: return ownBlur8u;
    case ZOF_DEPTH_8S: return ownBlur8s;
    case ZOF_DEPTH_16U: return ownBlur16u;
    case ZOF_DEPTH_16S: return ownBlur16s;
    case ZOF_DEPTH_32S: return ownBlur32s;
    case ZOF_DEPTH_32F: return ownBlur32f;
    default: return nullptr;
    }
}

// Where a piece's means go: pixels in memory (the destination, a delivered
// tile or a ring slot) with their own row step and plane height.
struct Target {
    char *data;
    int widthStep;
    int planeRows;
    int x;
    int y;
};

// Everything a piece needs besides its place.
struct Job {
    ZofImage *src;
    const ZofImage *dst;
    ZofBlurKernel kernel;
    int nCols, nRows, anchorX, anchorY;
    float scale;
    int srcX, srcY, dstX, dstY, width, height;
    int srcFirst, dstFirst, nProcessed; // channels counted from 0
    ZofImage *mask;                     // the temporary mask image or null
};

// The bordered copy of a piece: (pw + nCols) x (ph + nRows) source pixels from
// (x - anchorX, y - anchorY), or null when it cannot be had (a size beyond a
// 32-bit block included).
void *fetchBordered(const Job &job, int ox, int oy, int pw, int ph, int *step)
{
    const long long cw = static_cast<long long>(pw) + job.nCols;
    const long long ch = static_cast<long long>(ph) + job.nRows;
    if (cw > INT_MAX || ch > INT_MAX)
        return nullptr;
    const ZofImage *src = job.src;
    const long long rowBytes = ownGetWidthStep(src->dataOrder, static_cast<int>(src->depth), src->align,
                                               src->nChannels, static_cast<int>(cw));
    const long long planes = src->dataOrder == ZOF_ORDER_PLANAR ? src->nChannels : 1;
    if (rowBytes == 0 || rowBytes * ch > INT_MAX / planes)
        return nullptr;
    return ownGetRect(job.src, job.srcX + ox - job.anchorX, job.srcY + oy - job.anchorY,
                      static_cast<int>(cw), static_cast<int>(ch), step);
}

// Blurs one pw x ph piece at (ox, oy) of the work rectangle into the target
// from the pixels its windows read: its bordered copy, or (copyRows given)
// the source image itself, whose planes are copyRows rows apart.
int blurPiece(const Job &job, void *copy, int copyStep, int ox, int oy, int pw, int ph, const Target &t,
              int copyRows = 0)
{
    const ZofImage *src = job.src;
    const ZofImage *dst = job.dst;
    const ptrdiff_t bytes = ownGetPixelBytes(src->depth);
    if (!copyRows)
        copyRows = ph + job.nRows;
    ZofBlurRect r{};

    char *s = static_cast<char *>(copy);
    if (src->dataOrder == ZOF_ORDER_PLANAR) {
        r.src.pixelStep = 1;
        r.src.channelStep = static_cast<ptrdiff_t>(copyRows) * copyStep;
        s += job.srcFirst * r.src.channelStep;
        r.srcLanes = 1;
    } else {
        r.src.pixelStep = src->nChannels;
        r.src.channelStep = bytes;
        s += job.srcFirst * bytes;
        r.srcLanes = job.srcFirst == 0 ? src->nChannels : 1;
    }
    r.src.data = s;
    r.src.step = copyStep;

    char *d = t.data + static_cast<ptrdiff_t>(t.y) * t.widthStep;
    if (dst->depth == ZOF_DEPTH_1U) {
        r.dst.pixelStep = 1;
        r.dst.bitOffset = t.x;
    } else if (dst->dataOrder == ZOF_ORDER_PLANAR) {
        r.dst.pixelStep = 1;
        r.dst.channelStep = static_cast<ptrdiff_t>(t.planeRows) * t.widthStep;
        d += t.x * bytes + job.dstFirst * r.dst.channelStep;
    } else {
        r.dst.pixelStep = dst->nChannels;
        r.dst.channelStep = bytes;
        d += (static_cast<ptrdiff_t>(t.x) * dst->nChannels + job.dstFirst) * bytes;
    }
    r.dst.data = d;
    r.dst.step = t.widthStep;

    r.nChannels = job.nProcessed;
    if (job.mask) {
        r.mask = reinterpret_cast<const unsigned char *>(job.mask->imageData) +
                 static_cast<ptrdiff_t>(oy) * job.mask->widthStep;
        r.maskStep = job.mask->widthStep;
        r.maskBitOffset = ox;
    }
    r.width = pw;
    r.height = ph;
    r.nCols = job.nCols;
    r.nRows = job.nRows;
    r.scale = job.scale;
    return job.kernel(&r);
}

// The pieces of the work rectangle on a grid of tiles whose first tile
// column and row begin `inTileX`, `inTileY` pixels before the rectangle;
// taken column of tiles by column of tiles, top to bottom.
struct Pieces {
    int firstCol, lastCol, firstRow, lastRow;
    int inTileX, inTileY, tileWidth, tileHeight, width, height;

    Pieces(int x, int y, int w, int h, int tw, int th)
        : firstCol(x / tw), lastCol((x + w - 1) / tw), firstRow(y / th), lastRow((y + h - 1) / th),
          inTileX(x - (x / tw) * tw), inTileY(y - (y / th) * th), tileWidth(tw), tileHeight(th),
          width(w), height(h)
    {
    }
    int rows() const { return lastRow - firstRow + 1; }
    int cols() const { return lastCol - firstCol + 1; }
    // Offset and extent of column `col` (or row) within the work rectangle.
    int colStart(int col) const { return col == firstCol ? 0 : (col - firstCol) * tileWidth - inTileX; }
    int rowStart(int row) const { return row == firstRow ? 0 : (row - firstRow) * tileHeight - inTileY; }
    int colWidth(int col) const
    {
        const int start = colStart(col);
        const int edge = col == firstCol ? tileWidth - inTileX : tileWidth;
        return edge < width - start ? edge : width - start;
    }
    int rowHeight(int row) const
    {
        const int start = rowStart(row);
        const int edge = row == firstRow ? tileHeight - inTileY : tileHeight;
        return edge < height - start ? edge : height - start;
    }
};

void releaseMask(ZofImage *mask) { zofDeallocate(mask, ZOF_FREE_ALL); }

// Rows of one band of a piece pieceWidth pixels wide in the untiled walk:
// the bordered copy of a band stays in the processor's caches while the
// kernel reads it.  Bands restart the running sums, which changes nothing for
// the integer depths (their sums are exact) and costs a bounded share: at
// least 4 x nRows rows a band.
int bandRows(const Job &job, const ZofImage *dst, int pieceWidth)
{
    const ZofImage *src = job.src;
    if (src->depth == ZOF_DEPTH_32S || src->depth == ZOF_DEPTH_32F)
        return job.height;
    // A source whose pixels the destination's may overwrite is read once,
    // before anything is written.
    const char *s0 = src->imageData, *s1 = s0 + src->imageSize;
    const char *d0 = dst->imageData, *d1 = d0 + dst->imageSize;
    if (s0 < d1 && d0 < s1)
        return job.height;
    // A narrow piece (a border strip) takes correspondingly more rows.  (A
    // width beyond the int range fails in fetchBordered.)
    const long long copyWidth = static_cast<long long>(pieceWidth) + job.nCols;
    const long long rowBytes =
        copyWidth > INT_MAX ? 0
                            : static_cast<long long>(ownGetWidthStep(src->dataOrder, static_cast<int>(src->depth),
                                                                     src->align, src->nChannels,
                                                                     static_cast<int>(copyWidth))) *
                                  (src->dataOrder == ZOF_ORDER_PLANAR ? src->nChannels : 1);
    long long rows = (256 * 1024) / (rowBytes > 0 ? rowBytes : 1);
    if (rows < 64)
        rows = 64;
    if (rows < 4LL * job.nRows)
        rows = 4LL * job.nRows;
    return rows < job.height ? static_cast<int>(rows) : job.height;
}

// Rows [oy, oy + ph) of columns [ox, ox + pw) of the work rectangle, both
// images in memory, from bordered copies of bands of rows, one kernel call
// each; false after a failure (reported, the mask released).
bool blurBorderedBands(const Job &job, ZofImage *dst, int ox, int oy, int pw, int ph)
{
    if (pw <= 0 || ph <= 0)
        return true;
    const int band = bandRows(job, dst, pw);
    for (int y = oy; y < oy + ph; y += band) {
        const int rows = band < oy + ph - y ? band : oy + ph - y;
        int step = 0;
        void *copy = fetchBordered(job, ox, y, pw, rows, &step);
        if (!copy) {
            releaseMask(job.mask);
            report(ZOF_STS_NO_MEMORY, kAllocationFailure, kLineTemporary);
            return false;
        }
        const Target t{dst->imageData, dst->widthStep, dst->height, job.dstX + ox, job.dstY + y};
        const int done = blurPiece(job, copy, step, ox, y, pw, rows, t);
        ownFreeRect(copy);
        if (!done) {
            releaseMask(job.mask);
            report(ZOF_STS_NO_MEMORY, kAllocationFailure, kLineKernel);
            return false;
        }
    }
    return true;
}

// The part of the work rectangle whose windows (with the extra column and
// row the kernels may read) lie inside the source: its pixels can be read
// where they are instead of through a bordered copy.  Empty where that would
// change a result (32S and 32F sums depend on where a run starts; 1U rows
// start at a bit) or where the destination may overwrite the source.
struct Inner {
    int x0, x1, y0, y1;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

Inner innerRect(const Job &job, const ZofImage *dst)
{
    const ZofImage *src = job.src;
    const Inner none{0, 0, 0, 0};
    if (src->depth != ZOF_DEPTH_8U && src->depth != ZOF_DEPTH_8S && src->depth != ZOF_DEPTH_16U &&
        src->depth != ZOF_DEPTH_16S)
        return none;
    const char *s0 = src->imageData, *s1 = s0 + src->imageSize;
    const char *d0 = dst->imageData, *d1 = d0 + dst->imageSize;
    if (s0 < d1 && d0 < s1)
        return none;
    // Output x reads source columns srcX + x - anchorX onwards, nCols + 1
    // of them for the last output of a run; rows likewise.
    const auto clamp = [](long long v, int hi) { return static_cast<int>(v < 0 ? 0 : v > hi ? hi : v); };
    Inner in;
    in.x0 = clamp(static_cast<long long>(job.anchorX) - job.srcX, job.width);
    in.x1 = clamp(static_cast<long long>(src->width) - job.srcX + job.anchorX - job.nCols, job.width);
    in.y0 = clamp(static_cast<long long>(job.anchorY) - job.srcY, job.height);
    in.y1 = clamp(static_cast<long long>(src->height) - job.srcY + job.anchorY - job.nRows, job.height);
    return in.empty() ? none : in;
}

// Both images in memory (in place included).  The inner part is read straight
// from the source in one kernel call; the border strips around it (or the
// whole rectangle) through bordered copies.  Integer sums are exact, so the
// pieces give the same results as one run.
void blurUntiled(const Job &job, ZofImage *dst)
{
    const Inner in = innerRect(job, dst);
    if (in.empty()) {
        if (blurBorderedBands(job, dst, 0, 0, job.width, job.height))
            releaseMask(job.mask);
        return;
    }
    const int midRows = in.y1 - in.y0;
    if (!blurBorderedBands(job, dst, 0, 0, job.width, in.y0) ||
        !blurBorderedBands(job, dst, 0, in.y0, in.x0, midRows) ||
        !blurBorderedBands(job, dst, in.x1, in.y0, job.width - in.x1, midRows))
        return;
    const ZofImage *src = job.src;
    const ptrdiff_t pixel = static_cast<ptrdiff_t>(ownGetPixelBytes(src->depth)) *
                            (src->dataOrder == ZOF_ORDER_PLANAR ? 1 : src->nChannels);
    char *origin = src->imageData +
                   static_cast<ptrdiff_t>(job.srcY + in.y0 - job.anchorY) * src->widthStep +
                   static_cast<ptrdiff_t>(job.srcX + in.x0 - job.anchorX) * pixel;
    const Target t{dst->imageData, dst->widthStep, dst->height, job.dstX + in.x0, job.dstY + in.y0};
    if (!blurPiece(job, origin, src->widthStep, in.x0, in.y0, in.x1 - in.x0, midRows, t, src->height)) {
        releaseMask(job.mask);
        report(ZOF_STS_NO_MEMORY, kAllocationFailure, kLineKernel);
        return;
    }
    if (blurBorderedBands(job, dst, 0, in.y1, job.width, job.height - in.y1))
        releaseMask(job.mask);
}

// Source tiled, destination in memory: pieces on the source's tiles, each
// written straight into the destination's pixels.
void blurSourceTiles(const Job &job, ZofImage *dst)
{
    const ZofTileInfo *tiles = job.src->tileInfo;
    const Pieces grid(job.srcX, job.srcY, job.width, job.height, tiles->tileWidth, tiles->tileHeight);
    for (int col = grid.firstCol; col <= grid.lastCol; ++col)
        for (int row = grid.firstRow; row <= grid.lastRow; ++row) {
            const int ox = grid.colStart(col), oy = grid.rowStart(row);
            const int pw = grid.colWidth(col), ph = grid.rowHeight(row);
            int step = 0;
            void *copy = fetchBordered(job, ox, oy, pw, ph, &step);
            if (!copy) {
                releaseMask(job.mask);
                report(ZOF_STS_NO_MEMORY, kAllocationFailure, kLineTemporary);
                return;
            }
            const Target t{dst->imageData, dst->widthStep, dst->height, job.dstX + ox, job.dstY + oy};
            const int done = blurPiece(job, copy, step, ox, oy, pw, ph, t);
            ownFreeRect(copy);
            if (!done) {
                releaseMask(job.mask);
                report(ZOF_STS_NO_MEMORY, kAllocationFailure, kLineSrcTileKernel);
                return;
            }
        }
    releaseMask(job.mask);
}

// Destination tiled, source another image: pieces on the destination's
// tiles, each tile requested for writing, filled and handed back.
void blurDestinationTiles(const Job &job, ZofImage *dst)
{
    ZofTileInfo *tiles = dst->tileInfo;
    const Pieces grid(job.dstX, job.dstY, job.width, job.height, tiles->tileWidth, tiles->tileHeight);
    const int tileStep = ownGetTileWidthStep(dst);
    for (int col = grid.firstCol; col <= grid.lastCol; ++col)
        for (int row = grid.firstRow; row <= grid.lastRow; ++row) {
            const int ox = grid.colStart(col), oy = grid.rowStart(row);
            const int pw = grid.colWidth(col), ph = grid.rowHeight(row);
            int step = 0;
            void *copy = fetchBordered(job, ox, oy, pw, ph, &step);
            if (!copy) {
                releaseMask(job.mask);
                report(ZOF_STS_NO_MEMORY, kAllocationFailure, kLineTemporary);
                return;
            }
            tiles->callBack(dst, col, row, ZOF_TILE_WRITE);
            void *tile = tiles->tileData;
            if (!tile) {
                ownFreeRect(copy);
                releaseMask(job.mask);
                report(ZOF_STS_FAILURE, "Error get tile to write", kLineDstTileWrite);
                return;
            }
            const Target t{static_cast<char *>(tile), tileStep, tiles->tileHeight,
                           col == grid.firstCol ? grid.inTileX : 0, row == grid.firstRow ? grid.inTileY : 0};
            const int done = blurPiece(job, copy, step, ox, oy, pw, ph, t);
            tiles->tileData = tile;
            tiles->callBack(dst, col, row, ZOF_TILE_RELEASE);
            ownFreeRect(copy);
            if (!done) {
                releaseMask(job.mask);
                report(ZOF_STS_NO_MEMORY, kAllocationFailure, kLineDstTileKernel);
                return;
            }
        }
    releaseMask(job.mask);
}

// In place over tiles: each piece's results wait in a ring of tile-sized
// images until no later window can read the tile they replace.
struct Slot {
    ZofImage *image;
    int col;
    int row;
    int pending;
};

class Ring {
public:
    Ring(const Job &job, ZofImage *image, const Pieces &grid) : job_(job), image_(image), grid_(grid) {}
    ~Ring()
    {
        if (slots_)
            for (int i = 0; i < count_; ++i)
                zofDeallocate(slots_[i].image, ZOF_FREE_ALL);
        ownAlignedFree(slots_);
        zofDeallocate(view_, ZOF_FREE_HEADER);
    }

    // Pieces are taken column by column, so the piece that a window reaches
    // furthest back is reach tile columns to the left and reach tile rows up:
    // the ring keeps every tile from that one on unwritten.  Border modes can
    // reach further: a mirrored edge reflects the window's far side back, and
    // a periodic edge (or a mirror folded more than once) can bring in any
    // tile, so then every piece waits until the end.
    bool build()
    {
        const ZofImage *d = image_;
        const ZofTileInfo *tiles = d->tileInfo;
        long long reachX = job_.anchorX, reachY = job_.anchorY;
        const long long x0 = static_cast<long long>(job_.srcX) - job_.anchorX;
        const long long y0 = static_cast<long long>(job_.srcY) - job_.anchorY;
        const long long x1 = x0 + job_.width + job_.nCols - 1, y1 = y0 + job_.height + job_.nRows - 1;
        const struct {
            bool crossed;
            long long depth, size;
        } sides[4] = {{y0 < 0, -y0, d->height},
                      {y1 >= d->height, y1 - d->height + 1, d->height},
                      {x0 < 0, -x0, d->width},
                      {x1 >= d->width, x1 - d->width + 1, d->width}};
        bool holdAll = false;
        for (int i = 0; i < 4; ++i) {
            if (!sides[i].crossed)
                continue;
            const int mode = d->borderModes[i] & 3;
            if (mode == ZOF_BORDER_PERIODIC || (mode == ZOF_BORDER_MIRROR && sides[i].depth > sides[i].size))
                holdAll = true;
            if (mode == ZOF_BORDER_MIRROR) {
                reachX = reachX > job_.nCols - job_.anchorX ? reachX : job_.nCols - job_.anchorX;
                reachY = reachY > job_.nRows - job_.anchorY ? reachY : job_.nRows - job_.anchorY;
            }
        }
        const long long reachLeft = (reachX + tiles->tileWidth - 1) / tiles->tileWidth;
        const long long reachUp = (reachY + tiles->tileHeight - 1) / tiles->tileHeight;
        long long count = reachLeft * grid_.rows() + reachUp + 1;
        if (count < grid_.rows() + 2LL)
            count = grid_.rows() + 2LL;
        const long long pieces = static_cast<long long>(grid_.rows()) * grid_.cols();
        if (holdAll || count > pieces)
            count = pieces;
        view_ = zofCreateImageHeader(d->nChannels, 0, static_cast<int>(d->depth), d->colorModel, d->channelSeq,
                                     d->dataOrder, d->origin, d->align, tiles->tileWidth, tiles->tileHeight,
                                     nullptr, nullptr, 0, nullptr);
        slots_ = static_cast<Slot *>(ownAlignedAllocSize(count * static_cast<long long>(sizeof(Slot))));
        if (!view_ || !slots_)
            return false;
        for (count_ = 0; count_ < count; ++count_) {
            // Slots take every channel, so that the copies in and out move
            // the whole tile.
            ZofImage *slot = zofCreateImageHeader(d->nChannels, 0, static_cast<int>(d->depth), d->colorModel,
                                                  d->channelSeq, d->dataOrder, d->origin, d->align,
                                                  tiles->tileWidth, tiles->tileHeight, nullptr, nullptr, 0,
                                                  nullptr);
            slots_[count_] = Slot{slot, 0, 0, 0};
            if (!slot)
                return false;
            if (d->depth == ZOF_DEPTH_32F)
                zofAllocateImageFP(slot, 0, 0.0f);
            else
                zofAllocateImage(slot, 0, 0);
            if (!slot->imageData) {
                ++count_;
                return false;
            }
        }
        return true;
    }

    // Runs the walk; false after a failure that has been reported.
    bool walk()
    {
        int s = 0;
        for (int col = grid_.firstCol; col <= grid_.lastCol; ++col)
            for (int row = grid_.firstRow; row <= grid_.lastRow; ++row) {
                Slot &slot = slots_[s];
                if (slot.pending && !writeBack(slot))
                    return false;
                if (!load(slot, col, row))
                    return false;
                const int ox = grid_.colStart(col), oy = grid_.rowStart(row);
                const int pw = grid_.colWidth(col), ph = grid_.rowHeight(row);
                int step = 0;
                void *copy = fetchBordered(job_, ox, oy, pw, ph, &step);
                if (!copy) {
                    report(ZOF_STS_NO_MEMORY, kAllocationFailure, kLineTemporary);
                    return false;
                }
                const Target t{slot.image->imageData, slot.image->widthStep, slot.image->height,
                               col == grid_.firstCol ? grid_.inTileX : 0, row == grid_.firstRow ? grid_.inTileY : 0};
                const int done = blurPiece(job_, copy, step, ox, oy, pw, ph, t);
                ownFreeRect(copy);
                if (!done) {
                    report(ZOF_STS_NO_MEMORY, kAllocationFailure, kLineRingKernel);
                    return false;
                }
                slot.col = col;
                slot.row = row;
                slot.pending = 1;
                s = s + 1 == count_ ? 0 : s + 1;
            }
        for (int i = 0; i < count_; ++i)
            if (slots_[i].pending && !writeBack(slots_[i]))
                return false;
        return true;
    }

private:
    bool writeBack(Slot &slot)
    {
        ZofTileInfo *tiles = image_->tileInfo;
        tiles->callBack(image_, slot.col, slot.row, ZOF_TILE_WRITE);
        void *tile = tiles->tileData;
        if (!tile) {
            report(ZOF_STS_FAILURE, "Error get tile to write", kLineRingTileWrite);
            return false;
        }
        view_->imageData = static_cast<char *>(tile);
        const int outcome = runSettled([&] { zofCopy(slot.image, view_); });
        tiles->tileData = tile;
        tiles->callBack(image_, slot.col, slot.row, ZOF_TILE_RELEASE);
        slot.pending = 0;
        return outcome == ZOF_STS_OK;
    }

    bool load(Slot &slot, int col, int row)
    {
        ZofTileInfo *tiles = image_->tileInfo;
        tiles->callBack(image_, col, row, ZOF_TILE_READ);
        void *tile = tiles->tileData;
        if (!tile) {
            report(ZOF_STS_FAILURE, "Error get tile to read", kLineRingTileRead);
            return false;
        }
        view_->imageData = static_cast<char *>(tile);
        const int outcome = runSettled([&] { zofCopy(view_, slot.image); });
        tiles->tileData = tile;
        tiles->callBack(image_, col, row, ZOF_TILE_RELEASE);
        return outcome == ZOF_STS_OK;
    }

    const Job &job_;
    ZofImage *image_;
    const Pieces &grid_;
    ZofImage *view_ = nullptr;
    Slot *slots_ = nullptr;
    int count_ = 0;
};

void blurInPlaceTiles(const Job &job, ZofImage *image)
{
    const ZofTileInfo *tiles = image->tileInfo;
    const Pieces grid(job.dstX, job.dstY, job.width, job.height, tiles->tileWidth, tiles->tileHeight);
    bool built;
    {
        Ring ring(job, image, grid);
        built = ring.build();
        if (built)
            ring.walk();
    }
    releaseMask(job.mask);
    if (!built)
        report(ZOF_STS_NO_MEMORY, kAllocationFailure, kLineTemporary);
}

// The temporary mask image: one bit per pixel of the w x h work rectangle,
// from the source's mask, the destination's, or both ANDed.  Cleared first,
// so that a mask that cannot be filled writes nothing.  Null when the blur
// ends here (reported).
ZofImage *makeMask(ZofImage *srcImage, ZofImage *dstImage, int w, int h, bool *failed)
{
    *failed = false;
    ZofImage *model = srcImage->mask ? srcImage->mask : dstImage->mask;
    if (!model)
        return nullptr;
    const bool fromSource = srcImage->mask != nullptr;
    ZofImage *mask = zofCreateImageHeader(1, 0, static_cast<int>(ZOF_DEPTH_1U), "GRAY", "GRAY", model->dataOrder,
                                          model->origin, model->align, w, h, nullptr, nullptr, 0, nullptr);
    *failed = true;
    if (!mask) {
        report(ZOF_STS_NO_MEMORY, kAllocationFailure, fromSource ? kLineSrcMaskHeader : kLineDstMaskHeader);
        return nullptr;
    }
    zofAllocateImage(mask, 1, 0);
    if (!mask->imageData) {
        zofDeallocate(mask, ZOF_FREE_HEADER);
        report(ZOF_STS_NO_MEMORY, kAllocationFailure, fromSource ? kLineSrcMaskPixels : kLineDstMaskPixels);
        return nullptr;
    }
    // A status pending from an earlier call must not leave the mask unfilled.
    const int outcome = runSettled([&] {
        if (srcImage->mask && dstImage->mask)
            zofAnd(srcImage->mask, dstImage->mask, mask);
        else
            zofCopy(model, mask);
    });
    if (outcome != ZOF_STS_OK) {
        zofDeallocate(mask, ZOF_FREE_ALL);
        return nullptr;
    }
    *failed = false;
    return mask;
}

} // namespace

int ownGetWorkRect(const ZofImage *image, int *x, int *y, int *width, int *height, int *firstChannel,
                   int *lastChannel)
{
    if (const ZofROI *roi = image->roi) {
        *x = roi->offsetX;
        *y = roi->offsetY;
        *width = static_cast<long long>(roi->offsetX) + roi->width > image->width ? image->width - roi->offsetX
                                                                                  : roi->width;
        *height = static_cast<long long>(roi->offsetY) + roi->height > image->height
                      ? image->height - roi->offsetY
                      : roi->height;
        if (roi->coi > 0) {
            *firstChannel = *lastChannel = roi->coi;
            return 1;
        }
    } else {
        *x = *y = 0;
        *width = image->width;
        *height = image->height;
    }
    *firstChannel = 1;
    *lastChannel = image->nChannels;
    if (image->alphaChannel == 0)
        return 1;
    if (image->alphaChannel == image->nChannels && image->nChannels > 1) {
        *lastChannel = image->nChannels - 1;
        return 1;
    }
    return 0;
}

extern "C" void ZOF_STDCALL zofBlur(ZofImage *srcImage, ZofImage *dstImage, int nCols, int nRows, int anchorX,
                                    int anchorY)
{
    if (ownCheckImage(srcImage) != 0) {
        report(ownGetErrStatus(), kIncorrectImage, kLineSrcImage);
        return;
    }
    if (ownCheckImage(dstImage) != 0) {
        report(ownGetErrStatus(), kIncorrectImage, kLineDstImage);
        return;
    }
    if (srcImage->depth != dstImage->depth) {
        report(ZOF_STS_BAD_ARGUMENT, "(srcImage->depth!=dstImage->depth)", kLineDepth);
        return;
    }
    if (nRows < 0 || nCols < 0) {
        report(ZOF_STS_BAD_ARGUMENT, "(nRows<0||nCols<0)", kLineSize);
        return;
    }
    if (anchorX < 0 || anchorY < 0) {
        report(ZOF_STS_BAD_ARGUMENT, "(anchorX<0||anchorY<0)", kLineAnchor);
        return;
    }
    if (anchorX >= nCols || anchorY >= nRows) {
        report(ZOF_STS_BAD_ARGUMENT, "(anchorX>=nCols||anchorY>=nRows)", kLineAnchorRange);
        return;
    }
    if (nCols == 1 && nRows == 1) {
        zofCopy(srcImage, dstImage);
        return;
    }

    Job job{};
    job.src = srcImage;
    job.dst = dstImage;
    job.kernel = kernelFor(dstImage->depth);
    job.nCols = nCols;
    job.nRows = nRows;
    job.anchorX = anchorX;
    job.anchorY = anchorY;
    job.scale = nearestScale(nCols, nRows);

    int w, h, dstFirst, dstLast;
    if (!ownGetWorkRect(dstImage, &job.dstX, &job.dstY, &w, &h, &dstFirst, &dstLast)) {
        report(ZOF_STS_ALPHA, kBadAlpha, kLineDstChannels);
        return;
    }
    int sw, sh, srcFirst, srcLast;
    if (!ownGetWorkRect(srcImage, &job.srcX, &job.srcY, &sw, &sh, &srcFirst, &srcLast)) {
        report(ZOF_STS_ALPHA, kBadAlpha, kLineSrcChannels);
        return;
    }
    w = sw < w ? sw : w;
    h = sh < h ? sh : h;
    if (dstLast - dstFirst != srcLast - srcFirst) {
        report(ZOF_STS_CHANNELS, "bad channel's number", kLineChannelCount);
        return;
    }
    // The kernels address each image by its own order, which is the same
    // thing for both only when a single channel is processed.
    if (srcImage->dataOrder != dstImage->dataOrder && srcLast != srcFirst) {
        report(ZOF_STS_BAD_ARGUMENT, "(srcImage->dataOrder!=dstImage->dataOrder)", kLineDataOrder);
        return;
    }
    const struct {
        ZofImage *mask;
        int line;
    } masks[] = {{srcImage->mask, kLineSrcMask}, {dstImage->mask, kLineDstMask}};
    for (const auto &m : masks) {
        if (!m.mask)
            continue;
        int mx, my, mw, mh, mf, ml;
        if (!ownGetWorkRect(m.mask, &mx, &my, &mw, &mh, &mf, &ml)) {
            report(ZOF_STS_ALPHA, kBadAlpha, m.line);
            return;
        }
        w = mw < w ? mw : w;
        h = mh < h ? mh : h;
    }
    // A ROI that starts at or beyond its image leaves nothing to do.
    if (w <= 0 || h <= 0)
        return;
    job.width = w;
    job.height = h;
    job.srcFirst = srcFirst - 1;
    job.dstFirst = dstFirst - 1;
    job.nProcessed = srcLast - srcFirst + 1;

    bool failed;
    job.mask = makeMask(srcImage, dstImage, w, h, &failed);
    if (failed)
        return;

    if (!dstImage->tileInfo) {
        if (!srcImage->tileInfo)
            blurUntiled(job, dstImage);
        else
            blurSourceTiles(job, dstImage);
    } else if (srcImage != dstImage) {
        blurDestinationTiles(job, dstImage);
    } else {
        blurInPlaceTiles(job, dstImage);
    }
}
