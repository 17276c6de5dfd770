// The remap kernels.  Each destination pixel of the region takes the source
// value at the position its two map samples give, by nearest neighbour,
// bilinear or cubic interpolation, or keeps its value when the position is
// not inside the source rectangle.
//
// Positions are the maps' floats widened to double and every formula is
// evaluated left to right in double precision, in the caller's rounding
// mode; conversions to int truncate.  The packed kernels test, convert and
// interpolate two pixels at once in SSE2 doubles, which round exactly as the
// scalar ones do, and gather the samples one by one: they give the same
// bytes as the plain kernels, which are kept as the reference.
#include "geometry/zofremap.h"

#include <stddef.h>
#include <stdint.h>

#include <emmintrin.h>

#include "core/ownsample.h"
#if __has_include("geometry/zofwarp_cubic.h") // TEMP-CUBIC
#define ZOF_TEMP_CUBIC 1
#include "geometry/zofwarp_cubic.h"
#endif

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

struct Bounds {
    __m128d x0, x1, y0, y1;
    explicit Bounds(const Job &J)
        : x0(_mm_set1_pd(J.x0)), x1(_mm_set1_pd(J.x1)), y0(_mm_set1_pd(J.y0)), y1(_mm_set1_pd(J.y1))
    {
    }
};

// Map samples j and j + 1 of a row, widened.
inline __m128d loadPositions(const unsigned char *row, int j)
{
    const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + 4 * static_cast<ptrdiff_t>(j)));
    return _mm_cvtps_pd(_mm_castsi128_ps(two));
}

// All ones in the lanes inside the rectangle.
inline __m128d acceptedLanes(__m128d x, __m128d y, const Bounds &b)
{
    const __m128d inX = _mm_and_pd(_mm_cmple_pd(b.x0, x), _mm_cmple_pd(x, b.x1));
    const __m128d inY = _mm_and_pd(_mm_cmple_pd(b.y0, y), _mm_cmple_pd(y, b.y1));
    return _mm_and_pd(inX, inY);
}

inline __m128d select(__m128d mask, __m128d yes, __m128d no)
{
    return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
}

// Whole-number doubles (within the int range) as two ints.
inline void lanesOf(__m128d v, int out[2])
{
    const __m128i i = _mm_cvttpd_epi32(v);
    out[0] = _mm_cvtsi128_si32(i);
    out[1] = _mm_cvtsi128_si32(_mm_shuffle_epi32(i, 1));
}

// trunc(v) of each lane as a double.  Only lanes that passed the test are
// used, so their values lie in the int range.
inline __m128d truncated(__m128d v) { return _mm_cvtepi32_pd(_mm_cvttpd_epi32(v)); }

// ---- storing a value ------------------------------------------------------------
// 8U and 16U: trunc(v + 0.5) without a clamp (the interpolated value lies
// within the samples' range, so it always fits); 32F: v rounded to float.

template <class T>
struct Store {
    static void one(unsigned char *d, double v) { ownStore<T>(d, static_cast<T>(static_cast<int>(v + 0.5))); }
    static void lanes(unsigned char *d0, unsigned char *d1, int mask, __m128d v)
    {
        int r[2];
        lanesOf(_mm_add_pd(v, _mm_set1_pd(0.5)), r);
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
// M::pixel(J, x, y, d) writes one accepted pixel; M::pair(J, B, x, y, accept,
// mask, d) the accepted lanes of two neighbours (accept: all ones in them,
// mask: bit l for lane l; d: the first one's address).

template <class M>
void plainRows(const Job &J)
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

template <class M>
void packedRows(const Job &J)
{
    const Bounds B(J);
    for (int i = 0; i < J.height; ++i) {
        const unsigned char *xr = ownRowPtr(J.xMap, i, J.xMapStep);
        const unsigned char *yr = ownRowPtr(J.yMap, i, J.yMapStep);
        unsigned char *dr = ownRowPtr(J.dst, i, J.dstStep);
        int j = 0;
        for (; j + 2 <= J.width; j += 2) {
            const __m128d x = loadPositions(xr, j);
            const __m128d y = loadPositions(yr, j);
            const __m128d accept = acceptedLanes(x, y, B);
            const int mask = _mm_movemask_pd(accept);
            if (mask)
                M::pair(J, B, x, y, accept, mask, offsetBy(dr, j * J.dstPixel));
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
    static void copy(const Job &J, const unsigned char *s, unsigned char *d)
    {
        for (int k = 0; k < J.n; ++k)
            ownStore<T>(offsetBy(d, k * J.dstChannel), ownLoad<T>(offsetBy(s, k * J.srcChannel)));
    }

    static void pixel(const Job &J, double x, double y, unsigned char *d)
    {
        const int ix = static_cast<int>(x + 0.5);
        const int iy = static_cast<int>(y + 0.5);
        copy(J, offsetBy(J.src, pixelOffset(J, ix, iy)), d);
    }

    static void pair(const Job &J, const Bounds &, __m128d x, __m128d y, __m128d, int mask, unsigned char *d)
    {
        const __m128d half = _mm_set1_pd(0.5);
        int ix[2], iy[2];
        lanesOf(_mm_add_pd(x, half), ix);
        lanesOf(_mm_add_pd(y, half), iy);
        if (mask & 1)
            copy(J, offsetBy(J.src, pixelOffset(J, ix[0], iy[0])), d);
        if (mask & 2)
            copy(J, offsetBy(J.src, pixelOffset(J, ix[1], iy[1])), offsetBy(d, J.dstPixel));
    }

    template <bool kPacked>
    static void run(const Job &J)
    {
        rows<Nearest, kPacked>(J);
    }
};

// ---- bilinear ----------------------------------------------------------------------
// kCols: the rectangle has more than one column (x0 < x1); without, every
// accepted x is x0 and column x0 alone is read.  kRows likewise.

template <class T, class L>
struct Linear {
    template <bool kCols, bool kRows>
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

        // Lanes that failed the test take the rectangle's first pixel, so
        // that every gather stays inside it.
        static __m128d packedAxis(__m128d p, __m128d accept, __m128d first, __m128d last, __m128d *f)
        {
            const __m128d ip = truncated(_mm_add_pd(p, _mm_set1_pd(1e-7)));
            const __m128d below = _mm_cmplt_pd(ip, last);
            *f = select(below, _mm_sub_pd(p, ip), _mm_set1_pd(1.0));
            const __m128d index = select(below, ip, _mm_sub_pd(last, _mm_set1_pd(1.0)));
            return select(accept, index, first);
        }

        static void pair(const Job &J, const Bounds &B, __m128d x, __m128d y, __m128d accept, int mask,
                         unsigned char *d)
        {
            __m128d fx = _mm_setzero_pd(), fy = _mm_setzero_pd();
            int ix[2] = {J.x0, J.x0}, iy[2] = {J.y0, J.y0};
            if (kCols)
                lanesOf(packedAxis(x, accept, B.x0, B.x1, &fx), ix);
            if (kRows)
                lanesOf(packedAxis(y, accept, B.y0, B.y1, &fy), iy);
            const unsigned char *s0 = offsetBy(J.src, pixelOffset(J, ix[0], iy[0]));
            const unsigned char *s1 = offsetBy(J.src, pixelOffset(J, ix[1], iy[1]));
            unsigned char *d1 = offsetBy(d, J.dstPixel);
            for (int k = 0; k < J.n; ++k) {
                const unsigned char *p0 = offsetBy(s0, k * J.srcChannel);
                const unsigned char *p1 = offsetBy(s1, k * J.srcChannel);
                const __m128d a = _mm_set_pd(ownLoad<T>(p1), ownLoad<T>(p0));
                __m128d top = a;
                if (kCols) {
                    const __m128d b =
                        _mm_set_pd(ownLoad<T>(offsetBy(p1, J.srcPixel)), ownLoad<T>(offsetBy(p0, J.srcPixel)));
                    top = _mm_add_pd(a, _mm_mul_pd(_mm_sub_pd(b, a), fx));
                }
                __m128d v = top;
                if (kRows) {
                    const unsigned char *q0 = offsetBy(p0, J.srcStep);
                    const unsigned char *q1 = offsetBy(p1, J.srcStep);
                    const __m128d c = _mm_set_pd(ownLoad<T>(q1), ownLoad<T>(q0));
                    __m128d bottom = c;
                    if (kCols) {
                        const __m128d e = _mm_set_pd(ownLoad<T>(offsetBy(q1, J.srcPixel)),
                                                     ownLoad<T>(offsetBy(q0, J.srcPixel)));
                        bottom = _mm_add_pd(c, _mm_mul_pd(_mm_sub_pd(e, c), fx));
                    }
                    v = _mm_add_pd(top, _mm_mul_pd(_mm_sub_pd(bottom, top), fy));
                }
                Store<T>::lanes(offsetBy(d, k * J.dstChannel), offsetBy(d1, k * J.dstChannel), mask, v);
            }
        }
    };

    template <bool kPacked>
    static void run(const Job &J)
    {
        if (J.x0 < J.x1) {
            if (J.y0 < J.y1)
                rows<Shape<true, true>, kPacked>(J);
            else
                rows<Shape<true, false>, kPacked>(J);
        } else if (J.y0 < J.y1) {
            rows<Shape<false, true>, kPacked>(J);
        } else {
            rows<Shape<false, false>, kPacked>(J);
        }
    }
};

#ifdef ZOF_TEMP_CUBIC // TEMP-CUBIC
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

    // The block starts as doubles: lanes that failed the test give values
    // that are never used.
    static __m128d packedStart(__m128d p, int last)
    {
        const __m128d ip = truncated(_mm_add_pd(p, _mm_set1_pd(1e-7)));
        const __m128d high = _mm_cmpge_pd(ip, _mm_set1_pd(last - 1.0));
        const __m128d low = _mm_cmple_pd(ip, _mm_setzero_pd());
        const __m128d inner = select(low, _mm_setzero_pd(), _mm_sub_pd(ip, _mm_set1_pd(1.0)));
        return select(high, _mm_set1_pd(last - 3.0), inner);
    }

    static void pair(const Job &J, const Bounds &, __m128d x, __m128d y, __m128d, int mask, unsigned char *d)
    {
        const __m128d sx = packedStart(x, J.lastX);
        const __m128d sy = packedStart(y, J.lastY);
        const __m128d one = _mm_set1_pd(1.0);
        float fx[4], fy[4];
        _mm_storeu_ps(fx, _mm_cvtpd_ps(_mm_sub_pd(_mm_sub_pd(x, sx), one)));
        _mm_storeu_ps(fy, _mm_cvtpd_ps(_mm_sub_pd(_mm_sub_pd(y, sy), one)));
        int ix[2], iy[2];
        lanesOf(sx, ix);
        lanesOf(sy, iy);
        if (mask & 1)
            interpolate(J, ix[0], iy[0], fx[0], fy[0], d);
        if (mask & 2)
            interpolate(J, ix[1], iy[1], fx[1], fy[1], offsetBy(d, J.dstPixel));
    }

    template <bool kPacked>
    static void run(const Job &J)
    {
        rows<Cubic, kPacked>(J);
    }
};

#endif // TEMP-CUBIC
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

#ifdef ZOF_TEMP_CUBIC // TEMP-CUBIC
#define ZOF_CUBIC(T, L, P) remap<Cubic, T, L, P>
#else
#define ZOF_CUBIC(T, L, P) nullptr
#endif
// The table of one form: (8U, 16U, 32F) x (pixel, plane) x method.
#define ZOF_REMAP_TABLE(kPacked)                                                                                   \
    {                                                                                                              \
        remap<Nearest, uint8_t, Pixels, kPacked>, remap<Linear, uint8_t, Pixels, kPacked>,                         \
            ZOF_CUBIC(uint8_t, Pixels, kPacked), remap<Nearest, uint8_t, Planes, kPacked>,                      \
            remap<Linear, uint8_t, Planes, kPacked>, ZOF_CUBIC(uint8_t, Planes, kPacked),                       \
            remap<Nearest, uint16_t, Pixels, kPacked>, remap<Linear, uint16_t, Pixels, kPacked>,                   \
            ZOF_CUBIC(uint16_t, Pixels, kPacked), remap<Nearest, uint16_t, Planes, kPacked>,                    \
            remap<Linear, uint16_t, Planes, kPacked>, ZOF_CUBIC(uint16_t, Planes, kPacked),                     \
            remap<Nearest, float, Pixels, kPacked>, remap<Linear, float, Pixels, kPacked>,                         \
            ZOF_CUBIC(float, Pixels, kPacked), remap<Nearest, float, Planes, kPacked>,                          \
            remap<Linear, float, Planes, kPacked>, ZOF_CUBIC(float, Planes, kPacked)                            \
    }

} // namespace

const ZofRemapKernel ownRemapKernels[18] = ZOF_REMAP_TABLE(true);
const ZofRemapKernel ownRemapPlainKernels[18] = ZOF_REMAP_TABLE(false);

const ZofRemapKernel ownRemapNearest8uPixel = remap<Nearest, uint8_t, Pixels, true>;
const ZofRemapKernel ownRemapLinear8uPixel = remap<Linear, uint8_t, Pixels, true>;
const ZofRemapKernel ownRemapCubic8uPixel = ZOF_CUBIC(uint8_t, Pixels, true);
const ZofRemapKernel ownRemapNearest8uPlane = remap<Nearest, uint8_t, Planes, true>;
const ZofRemapKernel ownRemapLinear8uPlane = remap<Linear, uint8_t, Planes, true>;
const ZofRemapKernel ownRemapCubic8uPlane = ZOF_CUBIC(uint8_t, Planes, true);
const ZofRemapKernel ownRemapNearest16uPixel = remap<Nearest, uint16_t, Pixels, true>;
const ZofRemapKernel ownRemapLinear16uPixel = remap<Linear, uint16_t, Pixels, true>;
const ZofRemapKernel ownRemapCubic16uPixel = ZOF_CUBIC(uint16_t, Pixels, true);
const ZofRemapKernel ownRemapNearest16uPlane = remap<Nearest, uint16_t, Planes, true>;
const ZofRemapKernel ownRemapLinear16uPlane = remap<Linear, uint16_t, Planes, true>;
const ZofRemapKernel ownRemapCubic16uPlane = ZOF_CUBIC(uint16_t, Planes, true);
const ZofRemapKernel ownRemapNearest32fPixel = remap<Nearest, float, Pixels, true>;
const ZofRemapKernel ownRemapLinear32fPixel = remap<Linear, float, Pixels, true>;
const ZofRemapKernel ownRemapCubic32fPixel = ZOF_CUBIC(float, Pixels, true);
const ZofRemapKernel ownRemapNearest32fPlane = remap<Nearest, float, Planes, true>;
const ZofRemapKernel ownRemapLinear32fPlane = remap<Linear, float, Planes, true>;
const ZofRemapKernel ownRemapCubic32fPlane = ZOF_CUBIC(float, Planes, true);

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
