// How the warp's kernels sample the source: nearest neighbour, linear and
// cubic interpolation at one position, over the sample type and layout, with
// the byte steps of a kernel's walk.  Shared by the affine, bilinear and
// perspective kernels.
#ifndef ZOF_GEOMETRY_ZOFWARP_SAMPLE_H
#define ZOF_GEOMETRY_ZOFWARP_SAMPLE_H

#include <stddef.h>
#include <stdint.h>

#include "core/ownsample.h"
#include "geometry/zofwarp_cubic.h"

namespace zofwarp {

// The byte steps a kernel walks by.
struct Walk {
    const unsigned char *src;
    ptrdiff_t srcStep;
    ptrdiff_t srcPixel;   // from one source pixel to the next
    ptrdiff_t srcChannel; // from one processed channel to the next
    long long srcLayout;  // the plane size or the channel count, as given
    ptrdiff_t dstPixel;
    ptrdiff_t dstChannel;
    long long dstLayout;
    int n;
    int lastX, lastY;
};

template <class T, bool Plane>
Walk makeWalk(const void *src0, int srcStep, int dstStep, long long srcLayout, long long dstLayout, int n,
              int lastX, int lastY)
{
    (void)dstStep;
    const ptrdiff_t sample = static_cast<ptrdiff_t>(sizeof(T));
    Walk w;
    w.src = static_cast<const unsigned char *>(src0);
    w.srcStep = srcStep;
    w.srcLayout = srcLayout;
    w.dstLayout = dstLayout;
    if (Plane) {
        w.srcPixel = sample;
        w.srcChannel = static_cast<ptrdiff_t>(srcLayout);
        w.dstPixel = sample;
        w.dstChannel = static_cast<ptrdiff_t>(dstLayout);
    } else {
        w.srcPixel = sample * static_cast<ptrdiff_t>(srcLayout);
        w.srcChannel = sample;
        w.dstPixel = sample * static_cast<ptrdiff_t>(dstLayout);
        w.dstChannel = sample;
    }
    w.n = n;
    w.lastX = lastX;
    w.lastY = lastY;
    return w;
}

// trunc(v) clamped into [0, last], without converting a value out of range.
inline int clampedIndex(double v, int last)
{
    if (v >= last)
        return last;
    return v > 0 ? static_cast<int>(v) : 0;
}

// The bits of a sample, moved without conversion (NaN payloads kept).
template <class T>
struct Raw {
    using Type = T;
};
template <>
struct Raw<float> {
    using Type = uint32_t;
};

template <class T, bool Plane>
struct Nearest {
    static void pixel(const Walk &w, unsigned char *d, double sx, double sy)
    {
        using R = typename Raw<T>::Type;
        const int ix = clampedIndex(sx + 0.5, w.lastX);
        const int iy = clampedIndex(sy + 0.5, w.lastY);
        const unsigned char *s = ownRowPtr(w.src, iy, w.srcStep) + ix * w.srcPixel;
        for (int k = 0; k < w.n; ++k)
            ownStore<R>(d + k * w.dstChannel, ownLoad<R>(s + k * w.srcChannel));
    }
};

template <class T>
inline T linearStore(double v)
{
    return static_cast<T>(static_cast<int>(v + 0.5));
}
template <>
inline float linearStore<float>(double v)
{
    return static_cast<float>(v);
}

// The truncated index of a linear position and its fraction; the last
// column interpolates from the one before with fraction 1, and a position a
// whole pixel before the first column reads the first one.
inline void linearIndex(double s, int last, int *i, double *f)
{
    const double v = s + 1e-7;
    if (v >= last) {
        *i = last - 1;
        *f = 1.0;
    } else if (!(v > -1.0)) {
        *i = 0;
        *f = 0.0;
    } else {
        *i = static_cast<int>(v);
        *f = s - *i;
    }
}

template <class T, bool Plane>
struct Linear {
    static void pixel(const Walk &w, unsigned char *d, double sx, double sy)
    {
        int ix, iy;
        double fx, fy;
        linearIndex(sx, w.lastX, &ix, &fx);
        linearIndex(sy, w.lastY, &iy, &fy);
        const unsigned char *s = ownRowPtr(w.src, iy, w.srcStep) + ix * w.srcPixel;
        for (int k = 0; k < w.n; ++k) {
            const unsigned char *p = s + k * w.srcChannel;
            const double a = ownLoad<T>(p), b = ownLoad<T>(p + w.srcPixel);
            const double c = ownLoad<T>(p + w.srcStep), e = ownLoad<T>(p + w.srcStep + w.srcPixel);
            const double top = a + (b - a) * fx;
            const double bottom = c + (e - c) * fx;
            ownStore<T>(d + k * w.dstChannel, linearStore<T>(top + (bottom - top) * fy));
        }
    }
};

// The first column (row) of the 4 x 4 block: the block always lies inside
// the source, two columns from the last one it is pinned to the edge.
inline int cubicStart(double s, int last)
{
    const double v = s + 1e-7;
    if (v >= last - 1)
        return last - 3;
    if (v < 1)
        return 0;
    return static_cast<int>(v) - 1;
}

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

template <class T, bool Plane>
struct Cubic {
    static void pixel(const Walk &w, unsigned char *d, double sx, double sy)
    {
        const int x0 = cubicStart(sx, w.lastX);
        const int y0 = cubicStart(sy, w.lastY);
        const float fx = static_cast<float>((sx - x0) - 1.0);
        const float fy = static_cast<float>((sy - y0) - 1.0);
        const unsigned char *block = ownRowPtr(w.src, y0, w.srcStep) + x0 * w.srcPixel;
        if (Plane)
            CubicOf<T>::plane(block, static_cast<int>(w.srcStep), w.srcLayout, d, w.dstLayout, w.n, fx, fy);
        else
            CubicOf<T>::pixel(block, static_cast<int>(w.srcStep), static_cast<int>(w.srcLayout), d, w.n, fx, fy);
    }
};

} // namespace zofwarp

#endif
