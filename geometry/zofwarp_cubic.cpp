// The one-pixel cubic interpolators: one template over the sample type, the
// layout only changing the steps between pixels and channels.
#include "geometry/zofwarp_cubic.h"

#include <stddef.h>
#include <stdint.h>

#include "core/ownsample.h"

namespace {

// How a value in double precision becomes a stored sample.  The integer
// depths take their maximum unless v <= max, so that a NaN saturates too.
template <class T>
struct CubicStore;

template <>
struct CubicStore<uint8_t> {
    static uint8_t store(double v)
    {
        // Infinity and NaN leave here, before the conversion to int, which is undefined for them.
        if (!(v <= 255.0))
            return 255;
        if (v < 0.0)
            return 0;
        // v is within 0..255 here, so v + 0.5 is at most 255.5 and truncates to 255 without
        // wrapping; 99.5 becomes 100 and 99.25 becomes 99.
        return static_cast<uint8_t>(static_cast<int>(v + 0.5));
    }
};

template <>
struct CubicStore<uint16_t> {
    static uint16_t store(double v)
    {
        if (!(v <= 65535.0))
            return 65535;
        if (v < 0.0)
            return 0;
        // The sum is at most 65535.5, which fits an int and truncates to 65535.
        return static_cast<uint16_t>(static_cast<int>(v + 0.5));
    }
};

template <>
struct CubicStore<float> {
    static float store(double v) { return static_cast<float>(v); }
};

// pixelBytes: from one block pixel to the next within a row; srcChannelBytes
// and dstChannelBytes: from one channel to the next.
template <class T>
void interCubic(const void *block, ptrdiff_t rowStep, ptrdiff_t pixelBytes, ptrdiff_t srcChannelBytes,
                void *dst, ptrdiff_t dstChannelBytes, int count, float fx, float fy)
{
    double wx[4], wy[4];
    ownCubicWeights(fx, wx);
    ownCubicWeights(fy, wy);
    const unsigned char *s = static_cast<const unsigned char *>(block);
    unsigned char *d = static_cast<unsigned char *>(dst);
    for (int c = 0; c < count; ++c) {
        // The filter is separable: each block row is reduced across with wx to one value, then the
        // four values are reduced down with wy. The row results stay in double and unclamped, so
        // rounding and clamping happen once, on the final value.
        double r[4];
        for (int j = 0; j < 4; ++j) {
            const unsigned char *row = s + j * rowStep;
            const double s0 = static_cast<double>(ownLoad<T>(row));
            const double s1 = static_cast<double>(ownLoad<T>(row + pixelBytes));
            const double s2 = static_cast<double>(ownLoad<T>(row + 2 * pixelBytes));
            const double s3 = static_cast<double>(ownLoad<T>(row + 3 * pixelBytes));
            r[j] = ((wx[0] * s0 + wx[1] * s1) + wx[2] * s2) + wx[3] * s3;
        }
        const double v = ((wy[0] * r[0] + wy[1] * r[1]) + wy[2] * r[2]) + wy[3] * r[3];
        ownStore<T>(d, CubicStore<T>::store(v));
        // Only the base address moves to the next channel; the offsets of the sixteen samples stay
        // the same.
        s += srcChannelBytes;
        d += dstChannelBytes;
    }
}

template <class T>
void interCubicPlane(const void *block, int srcStep, long long srcPlaneSize, void *dst, long long dstPlaneSize,
                     int count, float fx, float fy)
{
    // Samples of one plane are adjacent, so a pixel step is one sample and the channel step is the
    // whole plane size.
    interCubic<T>(block, srcStep, static_cast<ptrdiff_t>(sizeof(T)), static_cast<ptrdiff_t>(srcPlaneSize), dst,
                  static_cast<ptrdiff_t>(dstPlaneSize), count, fx, fy);
}

template <class T>
void interCubicPixel(const void *block, int srcStep, int srcChannels, void *dst, int count, float fx, float fy)
{
    const ptrdiff_t sample = static_cast<ptrdiff_t>(sizeof(T));
    // With 16u samples and 3 channels the pixel step is 6 bytes and the channel step 2. The count
    // may be below srcChannels: 3 of 4 channels leave the fourth destination sample untouched.
    interCubic<T>(block, srcStep, sample * srcChannels, sample, dst, sample, count, fx, fy);
}

} // namespace

void ownCubicWeights(float t, double w[4])
{
    // Widened before the powers are taken, so that u2 and u3 are not rounded to float.
    const double u = t;
    const double u2 = u * u;
    const double u3 = u2 * u;
    // The weights sum to 1, apart from rounding. At t = 0 they are 0, 1, 0, 0, which returns the
    // second sample; at t = 0.5 they are -0.0625, 0.5625, 0.5625, -0.0625. The negative outer
    // weights let a result leave the range of its samples: 0, 255, 255, 0 gives 286.875 at t =
    // 0.5, which is why the integer stores clamp.
    w[0] = (0.5 * u2 - u3 / 6.0) - u / 3.0;
    w[1] = ((0.5 * u3 - u2) - 0.5 * u) + 1.0;
    w[2] = (u + 0.5 * u2) - 0.5 * u3;
    w[3] = u3 / 6.0 - u / 6.0;
}

// srcStep separates the rows of the block inside one plane, while the two plane sizes separate
// channels and may differ between source and destination.
void ownInterCubic8uPlane(const void *block, int srcStep, long long srcPlaneSize, void *dst,
                          long long dstPlaneSize, int count, float fx, float fy)
{
    interCubicPlane<uint8_t>(block, srcStep, srcPlaneSize, dst, dstPlaneSize, count, fx, fy);
}

void ownInterCubic16uPlane(const void *block, int srcStep, long long srcPlaneSize, void *dst,
                           long long dstPlaneSize, int count, float fx, float fy)
{
    interCubicPlane<uint16_t>(block, srcStep, srcPlaneSize, dst, dstPlaneSize, count, fx, fy);
}

void ownInterCubic32fPlane(const void *block, int srcStep, long long srcPlaneSize, void *dst,
                           long long dstPlaneSize, int count, float fx, float fy)
{
    interCubicPlane<float>(block, srcStep, srcPlaneSize, dst, dstPlaneSize, count, fx, fy);
}

void ownInterCubic8uPixel(const void *block, int srcStep, int srcChannels, void *dst, int count, float fx,
                          float fy)
{
    interCubicPixel<uint8_t>(block, srcStep, srcChannels, dst, count, fx, fy);
}

void ownInterCubic16uPixel(const void *block, int srcStep, int srcChannels, void *dst, int count, float fx,
                           float fy)
{
    interCubicPixel<uint16_t>(block, srcStep, srcChannels, dst, count, fx, fy);
}

// Overshoot from the negative weights is kept here, so results can lie outside the range of the
// source samples.
void ownInterCubic32fPixel(const void *block, int srcStep, int srcChannels, void *dst, int count, float fx,
                           float fy)
{
    interCubicPixel<float>(block, srcStep, srcChannels, dst, count, fx, fy);
}
