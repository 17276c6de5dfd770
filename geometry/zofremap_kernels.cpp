// The remap kernels.  Each destination pixel of the region takes the source
// value at the position its two map samples give, by nearest neighbour,
// bilinear or cubic interpolation, or keeps its value when the position is
// not inside the source rectangle.
//
// Positions are the maps' floats widened to double and every formula is
// evaluated left to right in double precision, in the caller's rounding
// mode; conversions to int truncate.  The packed kernels test and convert
// four positions at a time and interpolate two pixels at a time in SSE2
// doubles, which round exactly as the scalar ones do, and gather the samples
// one by one: they give the same bytes as the plain kernels, which are kept
// as the reference.
#include "geometry/zofremap.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <emmintrin.h>

#include "core/ownsample.h"
#include "geometry/zofwarp_cubic.h"

namespace {

// Pixel order: pixels nChannels samples apart, channels adjacent.  Plane
// order: pixels adjacent, channels one plane apart.
struct Pixels {
    static constexpr bool kPlanar = false;
};
struct Planes {
    static constexpr bool kPlanar = true;
};

// The kernel's arguments with every step in bytes.
struct Job {
    const unsigned char *src;
    unsigned char *dst;
    const unsigned char *xMap;
    const unsigned char *yMap;
    int srcStep, dstStep, xMapStep, yMapStep;
    long long srcLayout, dstLayout;  // as passed: nChannels or plane size
    long long srcPixel, srcChannel;  // bytes from a pixel, a channel to the next
    long long dstPixel, dstChannel;
    int n, width, height;
    int x0, y0, x1, y1;
    int lastX, lastY;
};

template <class T, class L>
Job makeJob(const void *src, void *dst, const void *xMap, const void *yMap, int srcStep, int dstStep,
            int xMapStep, int yMapStep, long long srcLayout, long long dstLayout, int n, int width, int height,
            int x0, int y0, int x1, int y1, int lastX, int lastY)
{
    const long long bytes = sizeof(T);
    Job j;
    j.src = static_cast<const unsigned char *>(src);
    j.dst = static_cast<unsigned char *>(dst);
    j.xMap = static_cast<const unsigned char *>(xMap);
    j.yMap = static_cast<const unsigned char *>(yMap);
    j.srcStep = srcStep;
    j.dstStep = dstStep;
    j.xMapStep = xMapStep;
    j.yMapStep = yMapStep;
    j.srcLayout = srcLayout;
    j.dstLayout = dstLayout;
    j.srcPixel = L::kPlanar ? bytes : srcLayout * bytes;
    j.srcChannel = L::kPlanar ? srcLayout : bytes;
    j.dstPixel = L::kPlanar ? bytes : dstLayout * bytes;
    j.dstChannel = L::kPlanar ? dstLayout : bytes;
    j.n = n;
    j.width = width;
    j.height = height;
    j.x0 = x0;
    j.y0 = y0;
    j.x1 = x1;
    j.y1 = y1;
    j.lastX = lastX;
    j.lastY = lastY;
    return j;
}

inline const unsigned char *offsetBy(const unsigned char *p, long long bytes)
{
    return p + static_cast<ptrdiff_t>(bytes);
}
inline unsigned char *offsetBy(unsigned char *p, long long bytes) { return p + static_cast<ptrdiff_t>(bytes); }

// Byte offset of source pixel (ix, iy) from the source origin.
inline long long pixelOffset(const Job &J, int ix, int iy)
{
    return static_cast<long long>(iy) * J.srcStep + ix * J.srcPixel;
}

// The acceptance test, on the widened positions; a NaN fails every
// comparison and so every test.
inline bool inside(const Job &J, double x, double y)
{
    return J.x0 <= x && x <= J.x1 && J.y0 <= y && y <= J.y1;
}

// ---- packed positions ---------------------------------------------------------
// Four neighbours at a time: their positions widened to two pairs of
// doubles, the test, and indices in four 32-bit lanes.

inline __m128d select(__m128d mask, __m128d yes, __m128d no)
{
    return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
}

inline __m128i select(__m128i mask, __m128i yes, __m128i no)
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// trunc(p) of two lanes, as ints in the low half; only lanes that passed
// the test are used, and those lie in the int range.
inline __m128i truncated(__m128d p) { return _mm_cvttpd_epi32(p); }

// The ints of the low halves of two vectors as one vector of four.
inline __m128i joined(__m128i lo, __m128i hi) { return _mm_unpacklo_epi64(lo, hi); }

// The float nearest to the int b on one side: the smallest float whose
// double is >= b (up) or the largest whose double is <= b.  A float x then
// passes x >= up(first) exactly when its double passes x >= first, so the
// test can be made on the maps' floats, four at a time.  Bounds are never
// negative; the neighbour of a non-negative float is its bit pattern +- 1.
float floatBound(int b, bool up)
{
    float f = static_cast<float>(b); // in either direction, by the caller's rounding mode
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    if (up && static_cast<double>(f) < b)
        ++bits;
    else if (!up && static_cast<double>(f) > b)
        --bits;
    memcpy(&f, &bits, sizeof f);
    return f;
}

// One axis of the source rectangle (and of the source image, for the cubic
// block), in the forms the packed steps compare with.
struct Axis {
    __m128 first, last; // the rectangle's bounds as floats (floatBound)
    __m128i firstI, lastI, lastLess1I;
    __m128i imageLastLess2I, imageLastLess3I;
    Axis(int f, int l, int imageLast)
        : first(_mm_set1_ps(floatBound(f, true))), last(_mm_set1_ps(floatBound(l, false))),
          firstI(_mm_set1_epi32(f)), lastI(_mm_set1_epi32(l)), lastLess1I(_mm_set1_epi32(l - 1)),
          imageLastLess2I(_mm_set1_epi32(imageLast - 2)), imageLastLess3I(_mm_set1_epi32(imageLast - 3))
    {
    }
};

struct Quad {
    __m128d xl, xh, yl, yh; // positions of lanes 0, 1 and 2, 3
    __m128i accept;         // all ones in the lanes inside the rectangle
    int mask;               // bit l: lane l is inside
};

// Map samples j .. j + 3 of a row.
inline Quad loadQuad(const unsigned char *xr, const unsigned char *yr, int j, const Axis &ax, const Axis &ay)
{
    const ptrdiff_t at = 4 * static_cast<ptrdiff_t>(j);
    const __m128 x = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i *>(xr + at)));
    const __m128 y = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i *>(yr + at)));
    Quad q;
    const __m128 inX = _mm_and_ps(_mm_cmple_ps(ax.first, x), _mm_cmple_ps(x, ax.last));
    const __m128 inY = _mm_and_ps(_mm_cmple_ps(ay.first, y), _mm_cmple_ps(y, ay.last));
    const __m128 in = _mm_and_ps(inX, inY);
    q.accept = _mm_castps_si128(in);
    q.mask = _mm_movemask_ps(in);
    if (q.mask) {
        q.xl = _mm_cvtps_pd(x);
        q.xh = _mm_cvtps_pd(_mm_movehl_ps(x, x));
        q.yl = _mm_cvtps_pd(y);
        q.yh = _mm_cvtps_pd(_mm_movehl_ps(y, y));
    }
    return q;
}

inline void lanesOf(__m128i v, int out[4]) { _mm_storeu_si128(reinterpret_cast<__m128i *>(out), v); }

// Byte offsets iy * rowStep + ix * pixelStep of four lanes (indices and
// steps not negative, each product exact in 64 bits), in lane order.
inline void offsetsOf(__m128i ix, __m128i iy, __m128i rowStep, __m128i pixelStep, long long out[4])
{
    const __m128i even = _mm_add_epi64(_mm_mul_epu32(iy, rowStep), _mm_mul_epu32(ix, pixelStep));
    const __m128i odd = _mm_add_epi64(_mm_mul_epu32(_mm_srli_epi64(iy, 32), rowStep),
                                      _mm_mul_epu32(_mm_srli_epi64(ix, 32), pixelStep));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi64(even, odd));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2), _mm_unpackhi_epi64(even, odd));
}

// ---- widening samples --------------------------------------------------------------
// The samples of two pixels as a pair of doubles, exactly.

// (double)i for every byte, so that a byte sample is widened by one load.
struct ByteDoubles {
    double v[256];
    constexpr ByteDoubles() : v()
    {
        for (int i = 0; i < 256; ++i)
            v[i] = i;
    }
};
constexpr ByteDoubles kByteDoubles;

template <class T>
struct Widen;
template <>
struct Widen<uint8_t> {
    static __m128d pair(const unsigned char *p0, const unsigned char *p1)
    {
        return _mm_loadh_pd(_mm_load_sd(&kByteDoubles.v[*p0]), &kByteDoubles.v[*p1]);
    }
};
template <>
struct Widen<uint16_t> {
    static __m128d pair(const unsigned char *p0, const unsigned char *p1)
    {
        return _mm_cvtepi32_pd(_mm_unpacklo_epi32(_mm_cvtsi32_si128(ownLoad<uint16_t>(p0)),
                                                  _mm_cvtsi32_si128(ownLoad<uint16_t>(p1))));
    }
};
template <>
struct Widen<float> {
    static __m128d pair(const unsigned char *p0, const unsigned char *p1)
    {
        return _mm_cvtps_pd(_mm_unpacklo_ps(_mm_set_ss(ownLoad<float>(p0)), _mm_set_ss(ownLoad<float>(p1))));
    }
};

// ---- storing a value ------------------------------------------------------------
// 8U and 16U: trunc(v + 0.5) without a clamp (the interpolated value lies
// within the samples' range, so it always fits); 32F: v rounded to float.

template <class T>
struct Store {
    static void one(unsigned char *d, double v) { ownStore<T>(d, static_cast<T>(static_cast<int>(v + 0.5))); }
    static void lanes(unsigned char *d0, unsigned char *d1, int mask, __m128d v)
    {
        int r[4];
        lanesOf(_mm_cvttpd_epi32(_mm_add_pd(v, _mm_set1_pd(0.5))), r);
        if (mask & 1)
            ownStore<T>(d0, static_cast<T>(r[0]));
        if (mask & 2)
            ownStore<T>(d1, static_cast<T>(r[1]));
    }
};

template <>
struct Store<float> {
    static void one(unsigned char *d, double v) { ownStore<float>(d, static_cast<float>(v)); }
    static void lanes(unsigned char *d0, unsigned char *d1, int mask, __m128d v)
    {
        float r[4];
        _mm_storeu_ps(r, _mm_cvtpd_ps(v));
        if (mask & 1)
            ownStore<float>(d0, r[0]);
        if (mask & 2)
            ownStore<float>(d1, r[1]);
    }
};

// ---- the walk over the region ---------------------------------------------------
// M::pixel(J, x, y, d) writes one accepted pixel; M::quad(J, ax, ay, q, d)
// the accepted lanes of four neighbours (d: the first one's address).

template <class M>
void plainRows(const Job J)
{
    for (int i = 0; i < J.height; ++i) {
        const unsigned char *xr = ownRowPtr(J.xMap, i, J.xMapStep);
        const unsigned char *yr = ownRowPtr(J.yMap, i, J.yMapStep);
        unsigned char *dr = ownRowPtr(J.dst, i, J.dstStep);
        for (int j = 0; j < J.width; ++j) {
            const double x = ownLoad<float>(xr, j);
            const double y = ownLoad<float>(yr, j);
            if (inside(J, x, y))
                M::pixel(J, x, y, offsetBy(dr, j * J.dstPixel));
        }
    }
}

// The job is taken by value: a copy that no store can alias stays in
// registers.
template <class M>
void packedRows(const Job J)
{
    const Axis ax(J.x0, J.x1, J.lastX), ay(J.y0, J.y1, J.lastY);
    for (int i = 0; i < J.height; ++i) {
        const unsigned char *xr = ownRowPtr(J.xMap, i, J.xMapStep);
        const unsigned char *yr = ownRowPtr(J.yMap, i, J.yMapStep);
        unsigned char *dr = ownRowPtr(J.dst, i, J.dstStep);
        int j = 0;
        for (; j + 4 <= J.width; j += 4) {
            const Quad q = loadQuad(xr, yr, j, ax, ay);
            if (q.mask)
                M::quad(J, ax, ay, q, offsetBy(dr, j * J.dstPixel));
        }
        for (; j < J.width; ++j) {
            const double x = ownLoad<float>(xr, j);
            const double y = ownLoad<float>(yr, j);
            if (inside(J, x, y))
                M::pixel(J, x, y, offsetBy(dr, j * J.dstPixel));
        }
    }
}

template <class M, bool kPacked>
void rows(const Job &J)
{
    if (kPacked)
        packedRows<M>(J);
    else
        plainRows<M>(J);
}

// ---- nearest neighbour ---------------------------------------------------------

template <class T, class L>
struct Nearest {
    // kOne: one channel is processed, known here.
    template <bool kOne>
    struct Form {
        static void copy(const Job &J, const unsigned char *s, unsigned char *d)
        {
            const int n = kOne ? 1 : J.n;
            for (int k = 0; k < n; ++k)
                ownStore<T>(offsetBy(d, k * J.dstChannel), ownLoad<T>(offsetBy(s, k * J.srcChannel)));
        }

        static void pixel(const Job &J, double x, double y, unsigned char *d)
        {
            const int ix = static_cast<int>(x + 0.5);
            const int iy = static_cast<int>(y + 0.5);
            copy(J, offsetBy(J.src, pixelOffset(J, ix, iy)), d);
        }

        static void quad(const Job &J, const Axis &, const Axis &, const Quad &q, unsigned char *d)
        {
            const __m128d half = _mm_set1_pd(0.5);
            const __m128i ix = joined(truncated(_mm_add_pd(q.xl, half)), truncated(_mm_add_pd(q.xh, half)));
            const __m128i iy = joined(truncated(_mm_add_pd(q.yl, half)), truncated(_mm_add_pd(q.yh, half)));
            long long o[4];
            offsetsOf(ix, iy, _mm_set1_epi32(J.srcStep), _mm_set1_epi32(static_cast<int>(J.srcPixel)), o);
            for (int l = 0; l < 4; ++l)
                if (q.mask & (1 << l))
                    copy(J, offsetBy(J.src, o[l]), offsetBy(d, l * J.dstPixel));
        }
    };

    template <bool kPacked>
    static void run(const Job &J)
    {
        if (kPacked && J.n == 1)
            rows<Form<true>, kPacked>(J);
        else
            rows<Form<false>, kPacked>(J);
    }
};

// ---- bilinear ----------------------------------------------------------------------
// kCols: the rectangle has more than one column (x0 < x1); without, every
// accepted x is x0 and column x0 alone is read.  kRows likewise.  kOne: one
// channel is processed, known here (the packed form's common case).

template <class T, class L>
struct Linear {
    template <bool kCols, bool kRows, bool kOne = false>
    struct Shape {
        // The interpolation along x at index ix and fraction fx (kCols), or
        // the index of column x0.
        static void axis(double p, int last, int *index, double *f)
        {
            double ip = static_cast<double>(static_cast<int>(p + 1e-7));
            if (ip < last) {
                *f = p - ip;
            } else {
                ip = last - 1;
                *f = 1.0;
            }
            *index = static_cast<int>(ip);
        }

        static double value(const Job &J, const unsigned char *s, double fx, double fy)
        {
            const double a = ownLoad<T>(s);
            double top = a;
            if (kCols) {
                const double b = ownLoad<T>(offsetBy(s, J.srcPixel));
                top = a + (b - a) * fx;
            }
            if (!kRows)
                return top;
            const unsigned char *below = offsetBy(s, J.srcStep);
            const double c = ownLoad<T>(below);
            double bottom = c;
            if (kCols) {
                const double d = ownLoad<T>(offsetBy(below, J.srcPixel));
                bottom = c + (d - c) * fx;
            }
            return top + (bottom - top) * fy;
        }

        static void pixel(const Job &J, double x, double y, unsigned char *d)
        {
            int ix = J.x0, iy = J.y0;
            double fx = 0.0, fy = 0.0;
            if (kCols)
                axis(x, J.x1, &ix, &fx);
            if (kRows)
                axis(y, J.y1, &iy, &fy);
            const unsigned char *s = offsetBy(J.src, pixelOffset(J, ix, iy));
            for (int k = 0; k < J.n; ++k)
                Store<T>::one(offsetBy(d, k * J.dstChannel), value(J, offsetBy(s, k * J.srcChannel), fx, fy));
        }

        // Indices and fractions of four lanes along one axis; lanes that
        // failed the test take the rectangle's first pixel, so that every
        // gather stays inside it.  Positions on the rectangle's last column
        // are rare, so their lanes are put right after the common case.
        static __m128i packedAxis(__m128d lo, __m128d hi, const Quad &q, const Axis &a, __m128d f[2])
        {
            const __m128d eps = _mm_set1_pd(1e-7);
            const __m128i tl = truncated(_mm_add_pd(lo, eps)), th = truncated(_mm_add_pd(hi, eps));
            const __m128d dl = _mm_cvtepi32_pd(tl), dh = _mm_cvtepi32_pd(th);
            f[0] = _mm_sub_pd(lo, dl);
            f[1] = _mm_sub_pd(hi, dh);
            __m128i i = joined(tl, th);
            const __m128i at = _mm_andnot_si128(_mm_cmplt_epi32(i, a.lastI), q.accept);
            if (_mm_movemask_ps(_mm_castsi128_ps(at))) {
                const __m128d one = _mm_set1_pd(1.0);
                f[0] = select(_mm_castsi128_pd(_mm_unpacklo_epi32(at, at)), one, f[0]);
                f[1] = select(_mm_castsi128_pd(_mm_unpackhi_epi32(at, at)), one, f[1]);
                i = select(at, a.lastLess1I, i);
            }
            return q.mask == 15 ? i : select(q.accept, i, a.firstI);
        }

        // Two neighbours, both read (a rejected one at the rectangle's
        // first pixel); mask bit 0 and 1 say which are stored.
        static void pair(const Job &J, long long o0, long long o1, __m128d fx, __m128d fy, int mask,
                         unsigned char *d)
        {
            const unsigned char *s0 = offsetBy(J.src, o0);
            const unsigned char *s1 = offsetBy(J.src, o1);
            unsigned char *d1 = offsetBy(d, J.dstPixel);
            const int n = kOne ? 1 : J.n;
            for (int k = 0; k < n; ++k) {
                const unsigned char *p0 = offsetBy(s0, k * J.srcChannel);
                const unsigned char *p1 = offsetBy(s1, k * J.srcChannel);
                const __m128d a = Widen<T>::pair(p0, p1);
                __m128d top = a;
                if (kCols) {
                    const __m128d b = Widen<T>::pair(offsetBy(p0, J.srcPixel), offsetBy(p1, J.srcPixel));
                    top = _mm_add_pd(a, _mm_mul_pd(_mm_sub_pd(b, a), fx));
                }
                __m128d v = top;
                if (kRows) {
                    const unsigned char *q0 = offsetBy(p0, J.srcStep);
                    const unsigned char *q1 = offsetBy(p1, J.srcStep);
                    const __m128d c = Widen<T>::pair(q0, q1);
                    __m128d bottom = c;
                    if (kCols) {
                        const __m128d e = Widen<T>::pair(offsetBy(q0, J.srcPixel), offsetBy(q1, J.srcPixel));
                        bottom = _mm_add_pd(c, _mm_mul_pd(_mm_sub_pd(e, c), fx));
                    }
                    v = _mm_add_pd(top, _mm_mul_pd(_mm_sub_pd(bottom, top), fy));
                }
                Store<T>::lanes(offsetBy(d, k * J.dstChannel), offsetBy(d1, k * J.dstChannel), mask, v);
            }
        }

        static void quad(const Job &J, const Axis &ax, const Axis &ay, const Quad &q, unsigned char *d)
        {
            __m128d fx[2] = {_mm_setzero_pd(), _mm_setzero_pd()}, fy[2] = {_mm_setzero_pd(), _mm_setzero_pd()};
            const __m128i ix = kCols ? packedAxis(q.xl, q.xh, q, ax, fx) : ax.firstI;
            const __m128i iy = kRows ? packedAxis(q.yl, q.yh, q, ay, fy) : ay.firstI;
            long long o[4];
            offsetsOf(ix, iy, _mm_set1_epi32(J.srcStep), _mm_set1_epi32(static_cast<int>(J.srcPixel)), o);
            if (q.mask & 3)
                pair(J, o[0], o[1], fx[0], fy[0], q.mask & 3, d);
            if (q.mask & 12)
                pair(J, o[2], o[3], fx[1], fy[1], q.mask >> 2, offsetBy(d, 2 * J.dstPixel));
        }
    };

    template <bool kPacked, bool kOne>
    static void runShaped(const Job &J)
    {
        if (J.x0 < J.x1) {
            if (J.y0 < J.y1)
                rows<Shape<true, true, kOne>, kPacked>(J);
            else
                rows<Shape<true, false, kOne>, kPacked>(J);
        } else if (J.y0 < J.y1) {
            rows<Shape<false, true, kOne>, kPacked>(J);
        } else {
            rows<Shape<false, false, kOne>, kPacked>(J);
        }
    }

    template <bool kPacked>
    static void run(const Job &J)
    {
        if (kPacked && J.n == 1)
            runShaped<kPacked, true>(J);
        else
            runShaped<kPacked, false>(J);
    }
};

// ---- cubic ---------------------------------------------------------------------------
// The 4 x 4 block starts one pixel before the position's index, moved inside
// the source image at its edges (not the rectangle's: the block may reach
// two pixels beyond the rectangle); the one-pixel interpolators do the rest.

template <class T>
struct CubicOf;
template <>
struct CubicOf<uint8_t> {
    static constexpr auto plane = ownInterCubic8uPlane;
    static constexpr auto pixel = ownInterCubic8uPixel;
};
template <>
struct CubicOf<uint16_t> {
    static constexpr auto plane = ownInterCubic16uPlane;
    static constexpr auto pixel = ownInterCubic16uPixel;
};
template <>
struct CubicOf<float> {
    static constexpr auto plane = ownInterCubic32fPlane;
    static constexpr auto pixel = ownInterCubic32fPixel;
};

template <class T, class L>
struct Cubic {
    static int blockStart(int index, int last)
    {
        if (index >= last - 1)
            return last - 3;
        if (index <= 0)
            return 0;
        return index - 1;
    }

    static void interpolate(const Job &J, int sx, int sy, float fx, float fy, unsigned char *d)
    {
        const unsigned char *block = offsetBy(J.src, pixelOffset(J, sx, sy));
        if (L::kPlanar)
            CubicOf<T>::plane(block, J.srcStep, J.srcLayout, d, J.dstLayout, J.n, fx, fy);
        else
            CubicOf<T>::pixel(block, J.srcStep, static_cast<int>(J.srcLayout), d, J.n, fx, fy);
    }

    static void pixel(const Job &J, double x, double y, unsigned char *d)
    {
        const int sx = blockStart(static_cast<int>(x + 1e-7), J.lastX);
        const int sy = blockStart(static_cast<int>(y + 1e-7), J.lastY);
        const float fx = static_cast<float>((x - sx) - 1.0);
        const float fy = static_cast<float>((y - sy) - 1.0);
        interpolate(J, sx, sy, fx, fy, d);
    }

    // The block starts of four lanes along one axis (lanes that failed the
    // test give values that are never used), and the fractions from them.
    static void packedStart(__m128d lo, __m128d hi, const Axis &a, int start[4], float f[4])
    {
        const __m128d eps = _mm_set1_pd(1e-7), one = _mm_set1_pd(1.0);
        const __m128i i = joined(truncated(_mm_add_pd(lo, eps)), truncated(_mm_add_pd(hi, eps)));
        const __m128i high = _mm_cmpgt_epi32(i, a.imageLastLess2I);
        const __m128i low = _mm_cmplt_epi32(i, _mm_set1_epi32(1));
        const __m128i inner = _mm_andnot_si128(low, _mm_sub_epi32(i, _mm_set1_epi32(1)));
        const __m128i s = select(high, a.imageLastLess3I, inner);
        lanesOf(s, start);
        const __m128 fl = _mm_cvtpd_ps(_mm_sub_pd(_mm_sub_pd(lo, _mm_cvtepi32_pd(s)), one));
        const __m128 fh = _mm_cvtpd_ps(_mm_sub_pd(_mm_sub_pd(hi, _mm_cvtepi32_pd(_mm_unpackhi_epi64(s, s))), one));
        _mm_storeu_ps(f, _mm_movelh_ps(fl, fh));
    }

    static void quad(const Job &J, const Axis &ax, const Axis &ay, const Quad &q, unsigned char *d)
    {
        int sx[4], sy[4];
        float fx[4], fy[4];
        packedStart(q.xl, q.xh, ax, sx, fx);
        packedStart(q.yl, q.yh, ay, sy, fy);
        for (int l = 0; l < 4; ++l)
            if (q.mask & (1 << l))
                interpolate(J, sx[l], sy[l], fx[l], fy[l], offsetBy(d, l * J.dstPixel));
    }

    template <bool kPacked>
    static void run(const Job &J)
    {
        rows<Cubic, kPacked>(J);
    }
};

template <template <class, class> class Method, class T, class L, bool kPacked>
void remap(const void *src, void *dst, const void *xMap, const void *yMap, int srcStep, int dstStep, int xMapStep,
           int yMapStep, long long srcLayout, long long dstLayout, int nProcessed, int width, int height, int x0,
           int y0, int x1, int y1, int srcLastX, int srcLastY)
{
    if (nProcessed <= 0 || width <= 0 || height <= 0)
        return;
    const Job J = makeJob<T, L>(src, dst, xMap, yMap, srcStep, dstStep, xMapStep, yMapStep, srcLayout, dstLayout,
                                nProcessed, width, height, x0, y0, x1, y1, srcLastX, srcLastY);
    Method<T, L>::template run<kPacked>(J);
}

// The table of one form: (8U, 16U, 32F) x (pixel, plane) x method.
#define ZOF_REMAP_TABLE(kPacked)                                                                                   \
    {                                                                                                              \
        remap<Nearest, uint8_t, Pixels, kPacked>, remap<Linear, uint8_t, Pixels, kPacked>,                         \
            remap<Cubic, uint8_t, Pixels, kPacked>, remap<Nearest, uint8_t, Planes, kPacked>,                      \
            remap<Linear, uint8_t, Planes, kPacked>, remap<Cubic, uint8_t, Planes, kPacked>,                       \
            remap<Nearest, uint16_t, Pixels, kPacked>, remap<Linear, uint16_t, Pixels, kPacked>,                   \
            remap<Cubic, uint16_t, Pixels, kPacked>, remap<Nearest, uint16_t, Planes, kPacked>,                    \
            remap<Linear, uint16_t, Planes, kPacked>, remap<Cubic, uint16_t, Planes, kPacked>,                     \
            remap<Nearest, float, Pixels, kPacked>, remap<Linear, float, Pixels, kPacked>,                         \
            remap<Cubic, float, Pixels, kPacked>, remap<Nearest, float, Planes, kPacked>,                          \
            remap<Linear, float, Planes, kPacked>, remap<Cubic, float, Planes, kPacked>                            \
    }

} // namespace

const ZofRemapKernel ownRemapKernels[18] = ZOF_REMAP_TABLE(true);
const ZofRemapKernel ownRemapPlainKernels[18] = ZOF_REMAP_TABLE(false);

const ZofRemapKernel ownRemapNearest8uPixel = remap<Nearest, uint8_t, Pixels, true>;
const ZofRemapKernel ownRemapLinear8uPixel = remap<Linear, uint8_t, Pixels, true>;
const ZofRemapKernel ownRemapCubic8uPixel = remap<Cubic, uint8_t, Pixels, true>;
const ZofRemapKernel ownRemapNearest8uPlane = remap<Nearest, uint8_t, Planes, true>;
const ZofRemapKernel ownRemapLinear8uPlane = remap<Linear, uint8_t, Planes, true>;
const ZofRemapKernel ownRemapCubic8uPlane = remap<Cubic, uint8_t, Planes, true>;
const ZofRemapKernel ownRemapNearest16uPixel = remap<Nearest, uint16_t, Pixels, true>;
const ZofRemapKernel ownRemapLinear16uPixel = remap<Linear, uint16_t, Pixels, true>;
const ZofRemapKernel ownRemapCubic16uPixel = remap<Cubic, uint16_t, Pixels, true>;
const ZofRemapKernel ownRemapNearest16uPlane = remap<Nearest, uint16_t, Planes, true>;
const ZofRemapKernel ownRemapLinear16uPlane = remap<Linear, uint16_t, Planes, true>;
const ZofRemapKernel ownRemapCubic16uPlane = remap<Cubic, uint16_t, Planes, true>;
const ZofRemapKernel ownRemapNearest32fPixel = remap<Nearest, float, Pixels, true>;
const ZofRemapKernel ownRemapLinear32fPixel = remap<Linear, float, Pixels, true>;
const ZofRemapKernel ownRemapCubic32fPixel = remap<Cubic, float, Pixels, true>;
const ZofRemapKernel ownRemapNearest32fPlane = remap<Nearest, float, Planes, true>;
const ZofRemapKernel ownRemapLinear32fPlane = remap<Linear, float, Planes, true>;
const ZofRemapKernel ownRemapCubic32fPlane = remap<Cubic, float, Planes, true>;

void ownRemapNearest1u(const void *src, void *dst, const void *xMap, const void *yMap, int srcStep, int dstStep,
                       int xMapStep, int yMapStep, int dstBitOffset, int width, int height, int x0, int y0,
                       int x1, int y1)
{
    const auto *s = static_cast<const unsigned char *>(src);
    for (int i = 0; i < height; ++i) {
        const unsigned char *xr = ownRowPtr(xMap, i, xMapStep);
        const unsigned char *yr = ownRowPtr(yMap, i, yMapStep);
        unsigned char *dr = ownRowPtr(dst, i, dstStep);
        for (int j = 0; j < width; ++j) {
            const double x = ownLoad<float>(xr, j);
            const double y = ownLoad<float>(yr, j);
            if (!(x0 <= x && x <= x1 && y0 <= y && y <= y1))
                continue;
            const int ix = static_cast<int>(x + 0.5);
            const int iy = static_cast<int>(y + 0.5);
            const int bit = (ownRowPtr(s, iy, srcStep)[ix >> 3] >> (7 - (ix & 7))) & 1;
            const long long at = static_cast<long long>(dstBitOffset) + j;
            unsigned char *byte = dr + static_cast<ptrdiff_t>(at >> 3);
            const unsigned char m = static_cast<unsigned char>(0x80u >> (at & 7));
            *byte = static_cast<unsigned char>(bit ? (*byte | m) : (*byte & ~m));
        }
    }
}
