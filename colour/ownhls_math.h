// The per-pixel arithmetic of the HLS conversions, in double precision and in
// the order the conversions define, shared by the row kernels and the 8U
// tables (which evaluate it at build time).  Constants are written as the
// doubles the arithmetic uses: three of them (360 / 255, 65535 / 360 and
// 360 / 65535) are one unit in the last place off the quotient, so they are
// literals, never computed.
#ifndef ZOF_COLOUR_OWNHLS_MATH_H
#define ZOF_COLOUR_OWNHLS_MATH_H

#include <stdint.h>

template <class T>
struct HlsScale;

template <>
struct HlsScale<uint8_t> {
    static constexpr double kFull = 255.0;
    static constexpr double kHalf = 127.5;
    static constexpr double kTwoFull = 510.0;
    static constexpr double kFullBy360 = 0.7083333333333334;
    static constexpr double k360ByFull = 1.4117647058823528;
    static constexpr double kInvFull = 0.00392156862745098;
    static constexpr double kOffset = 0.0;
};

template <>
struct HlsScale<uint16_t> {
    static constexpr double kFull = 65535.0;
    static constexpr double kHalf = 32767.5;
    static constexpr double kTwoFull = 131070.0;
    static constexpr double kFullBy360 = 182.04166666666669;
    static constexpr double k360ByFull = 0.005493247882810711;
    static constexpr double kInvFull = 1.5259021896696422e-05;
    static constexpr double kOffset = 0.0;
};

// Intensities are the samples + 2^31, so that the darkest sample is 0.
template <>
struct HlsScale<int32_t> {
    static constexpr double kFull = 4294967295.0;
    static constexpr double kHalf = 2147483647.5;
    static constexpr double kTwoFull = 8589934590.0;
    static constexpr double kFullBy360 = 11930464.708333334;
    static constexpr double k360ByFull = 8.38190317349087e-08;
    static constexpr double kInvFull = 2.3283064370807974e-10;
    static constexpr double kOffset = 2147483648.0;
};

constexpr double kHlsSixtieth = 0.016666666666666666;

// Hue in degrees from the channel that holds the maximum (sector 0 red,
// 1 green, 2 blue; red wins a tie, then green), the numerator of that
// sector ((g - b), (b - r) or (r - g)) and max - min (not 0).
constexpr double hlsHueDegrees(int sector, double numerator, double diff)
{
    double h = sector == 0 ? numerator / diff * 60.0
               : sector == 1 ? numerator / diff * 60.0 + 120.0
                             : numerator / diff * 60.0 + 240.0;
    if (h < 0.0)
        h += 360.0;
    return h;
}

// Saturation (0 to 1) of max and min (max > min).
template <class T>
constexpr double hlsSaturation(double max, double min)
{
    const double sum = max + min;
    const double diff = max - min;
    return 0.5 * sum <= HlsScale<T>::kHalf ? diff / sum : diff / (HlsScale<T>::kTwoFull - sum);
}

// The stored sample of a scaled value: truncated toward zero (after taking
// the offset off), whatever the rounding mode.  The formulas keep every value
// in range.
template <class T>
constexpr T hlsStore(double v)
{
    if (HlsScale<T>::kOffset != 0.0)
        return static_cast<T>(static_cast<int32_t>(v - HlsScale<T>::kOffset));
    return static_cast<T>(static_cast<int32_t>(v));
}

#endif
