// RGB to HLS and back: dispatchers and row kernels.  One template per
// direction, instantiated per depth; the depth's constants come from
// HlsScale.
#include "colour/ownhls.h"

#include <string.h>

#include <xmmintrin.h>

#include "colour/ownhls_math.h"
#include "core/owncpu.h"
#include "core/owngeom.h"
#include "core/ownsample.h"
#include "core/zoferr.h"

namespace {

const char kModule[] = "ownhls";
const char kDepthMessage[] = "Error input depth. 32S,16U,8U are valid now";

enum {
    kLineRGB2HLSDepth = 611,
    kLineHLS2RGBDepth = 708,
};

// Adds the depth's kOffset, so the formulas below work on shifted values and not on the raw
// sample.
template <class T>
inline double intensity(T sample)
{
    return static_cast<double>(sample) + HlsScale<T>::kOffset;
}

// count and both steps are in samples, not pixels or bytes, and count belongs to the destination:
// 100 pixels in pixel order are a count of 300 with a dstStep of 3, in planes a count of 100 with
// a step of 1. letter says which outer channel is red; green is always c1.
template <class T>
void rgbToHlsRow(const void *c0, const void *c1, const void *c2, void *d0, void *d1, void *d2,
                 int count, int srcStep, int dstStep, char letter)
{
    using S = HlsScale<T>;
    const void *red = letter == 'R' ? c0 : c2;
    const void *blue = letter == 'R' ? c2 : c0;
    for (ptrdiff_t i = 0, j = 0; i < count; i += dstStep, j += srcStep) {
        // All three samples are read before any result is stored, so a pixel may be overwritten by
        // its own conversion.
        const double r = intensity(ownLoad<T>(red, j));
        const double g = intensity(ownLoad<T>(c1, j));
        const double b = intensity(ownLoad<T>(blue, j));
        double max = r, min = r;
        if (g > max) max = g;
        if (b > max) max = b;
        if (g < min) min = g;
        if (b < min) min = b;
        const double l = 0.5 * (max + min);
        const double diff = max - min;
        double h = 0.0, s = 0.0;
        // Equal channels are grey: hue and saturation stay 0, and no division by a zero diff is
        // attempted.
        if (diff != 0.0) {
            s = hlsSaturation<T>(max, min);
            // max is a copy of one channel, so the exact comparison holds for at least one of
            // them. On a tie red goes before green and green before blue. For 200, 100, 50 the
            // largest is red, so the hue is taken in sector 0 from g - b = 50 over diff = 150.
            h = r == max   ? hlsHueDegrees(0, g - b, diff)
                : g == max ? hlsHueDegrees(1, b - r, diff)
                           : hlsHueDegrees(2, r - g, diff);
        }
        // The three results are in different units: hue in degrees and saturation as a fraction
        // need scaling to the sample range, while lightness is already in sample units.
        ownStore<T>(d0, i, hlsStore<T>(h * S::kFullBy360));
        ownStore<T>(d1, i, hlsStore<T>(l));
        ownStore<T>(d2, i, hlsStore<T>(s * S::kFull));
    }
}

// The curve each colour follows round the hue circle: up from m1 to m2 over the first 60 degrees,
// flat to 180, down to m1 at 240, flat again to 360. With m1 = 0.2 and m2 = 0.8, x = 30 gives 0.5,
// 100 gives 0.8, 210 gives 0.5 and 300 gives 0.2. x must already be wrapped into 0 to 360.
inline double hlsValue(double m1, double m2, double x)
{
    if (x < 60.0)
        return (m2 - m1) * kHlsSixtieth * x + m1;
    if (x < 180.0)
        return m2;
    if (x < 240.0)
        return (m2 - m1) * (240.0 - x) * kHlsSixtieth + m1;
    return m1;
}

template <class T>
void hlsToRgbRow(const void *c0, const void *c1, const void *c2, void *d0, void *d1, void *d2,
                 int count, int srcStep, int dstStep, char letter)
{
    using S = HlsScale<T>;
    void *red = letter == 'R' ? d0 : d2;
    void *blue = letter == 'R' ? d2 : d0;
    for (ptrdiff_t i = 0, j = 0; i < count; i += dstStep, j += srcStep) {
        // Kept in its stored form so that a grey pixel gets exactly this value in all three
        // channels, with no rounding on the way through double. The hue of such a pixel is
        // ignored.
        const T storedL = ownLoad<T>(c1, j);
        const double h = intensity(ownLoad<T>(c0, j)) * S::k360ByFull;
        const double l = intensity(storedL) * S::kInvFull;
        const double s = intensity(ownLoad<T>(c2, j)) * S::kInvFull;
        if (s == 0.0) {
            ownStore<T>(red, i, storedL);
            ownStore<T>(d1, i, storedL);
            ownStore<T>(blue, i, storedL);
            continue;
        }
        // m2 is the largest channel and m1 the smallest, with l halfway between: l = 0.4 and s =
        // 0.5 give 0.6 and 0.2, l = 0.75 and s = 0.5 give 0.875 and 0.625. The two forms agree at
        // l = 0.5.
        const double m2 = l <= 0.5 ? (1.0 + s) * l : (l + s) - s * l;
        const double m1 = (l + l) - m2;
        // Red reads the curve 120 degrees ahead of the hue and blue 120 behind, each wrapped once:
        // h = 300 gives 420, so 60 for red, and 180 for blue. Exactly 360 is left alone, since
        // hlsValue gives m1 there as it does at 0.
        double hr = h + 120.0;
        if (hr > 360.0)
            hr -= 360.0;
        double hb = h - 120.0;
        if (hb < 0.0)
            hb += 360.0;
        ownStore<T>(red, i, hlsStore<T>(hlsValue(m1, m2, hr) * S::kFull));
        ownStore<T>(d1, i, hlsStore<T>(hlsValue(m1, m2, h) * S::kFull));
        ownStore<T>(blue, i, hlsStore<T>(hlsValue(m1, m2, hb) * S::kFull));
    }
}

// The constant tables of ownRGB2HLS_8uTable hold what the double arithmetic
// gives under rounding to nearest.
bool roundsToNearest() { return (_mm_getcsr() & 0x6000u) == 0; }

// Feeds the kernel one row at a time for either direction and either data order. Source and
// destination must share their dataOrder, which the layout check ensures, because the branch below
// looks at the source's alone.
template <class Kernel>
void runRows(const ZofImage *src, const ZofImage *dst, const ZofRgbOrder &rgb, bool toHls,
             char *srcData, char *dstData, int srcStep, int rows, int columns, int dstStep,
             int srcPlaneHeight, int dstPlaneHeight, Kernel kernel)
{
    // The kernels count destination samples: 2048 columns of three channels are 6144 in pixel
    // order, 2048 in planes.
    const int count = dst->dataOrder == ZOF_ORDER_INTERLEAVED ? columns * dst->nChannels : columns;
    if (src->dataOrder == ZOF_ORDER_INTERLEAVED) {
        const int bytes = ownGetPixelBytes(src->depth);
        for (int y = 0; y < rows; ++y) {
            char *s = reinterpret_cast<char *>(ownRowPtr(srcData, y, srcStep));
            char *d = reinterpret_cast<char *>(ownRowPtr(dstData, y, dstStep));
            // The channels go in as they are stored, and the letter tells the kernel which end of
            // the RGB side is red. A fourth source channel is stepped over through src->nChannels.
            kernel(s, s + bytes, s + 2 * bytes, d, d + bytes, d + 2 * bytes, count, src->nChannels,
                   dst->nChannels, rgb.letter);
        }
        return;
    }
    char *p[3], *q[3];
    // Here the planes are sorted into red, green, blue before the loop, whatever their order in
    // memory. That is why the call below passes a fixed 'R' and steps of 1.
    if (toHls) {
        ownGetRGBPlanes(src, rgb, srcStep, srcPlaneHeight, srcData, &p[0], &p[1], &p[2]);
        ownGetPlanes3(dstStep, dstPlaneHeight, dstData, &q[0], &q[1], &q[2]);
    } else {
        ownGetPlanes3(srcStep, srcPlaneHeight, srcData, &p[0], &p[1], &p[2]);
        ownGetRGBPlanes(dst, rgb, dstStep, dstPlaneHeight, dstData, &q[0], &q[1], &q[2]);
    }
    for (int y = 0; y < rows; ++y) {
        const long long so = static_cast<long long>(y) * srcStep, dO = static_cast<long long>(y) * dstStep;
        kernel(p[0] + so, p[1] + so, p[2] + so, q[0] + dO, q[1] + dO, q[2] + dO, count, 1, 1, 'R');
    }
}

} // namespace

// This and the five functions after it give the templates one common signature per depth, so that
// the dispatchers can pick a kernel through a ZofHlsKernel pointer.
void ownRGB2HLS_8u(const void *c0, const void *c1, const void *c2, void *d0, void *d1, void *d2,
                   int count, int srcStep, int dstStep, char letter)
{
    rgbToHlsRow<uint8_t>(c0, c1, c2, d0, d1, d2, count, srcStep, dstStep, letter);
}

void ownRGB2HLS_16u(const void *c0, const void *c1, const void *c2, void *d0, void *d1, void *d2,
                    int count, int srcStep, int dstStep, char letter)
{
    rgbToHlsRow<uint16_t>(c0, c1, c2, d0, d1, d2, count, srcStep, dstStep, letter);
}

void ownRGB2HLS_32s(const void *c0, const void *c1, const void *c2, void *d0, void *d1, void *d2,
                    int count, int srcStep, int dstStep, char letter)
{
    rgbToHlsRow<int32_t>(c0, c1, c2, d0, d1, d2, count, srcStep, dstStep, letter);
}

// In this direction c0, c1 and c2 are H, L and S, and letter describes the order of the
// destination channels.
void ownHLS2RGB_8u(const void *c0, const void *c1, const void *c2, void *d0, void *d1, void *d2,
                   int count, int srcStep, int dstStep, char letter)
{
    hlsToRgbRow<uint8_t>(c0, c1, c2, d0, d1, d2, count, srcStep, dstStep, letter);
}

void ownHLS2RGB_16u(const void *c0, const void *c1, const void *c2, void *d0, void *d1, void *d2,
                    int count, int srcStep, int dstStep, char letter)
{
    hlsToRgbRow<uint16_t>(c0, c1, c2, d0, d1, d2, count, srcStep, dstStep, letter);
}

void ownHLS2RGB_32s(const void *c0, const void *c1, const void *c2, void *d0, void *d1, void *d2,
                    int count, int srcStep, int dstStep, char letter)
{
    hlsToRgbRow<int32_t>(c0, c1, c2, d0, d1, d2, count, srcStep, dstStep, letter);
}

void ownRGB2HLS(const ZofImage *src, ZofImage *dst, char *srcData, char *dstData, int srcStep,
                int rows, int columns, int dstStep, int srcPlaneHeight, int dstPlaneHeight,
                const ZofRgbOrder &rgb)
{
    // Copies the closing zero too, filling all four characters. If source and destination share a
    // header, its RGB letters are gone from here on, so the rows rely on the order in rgb, which
    // must have been read earlier.
    memcpy(dst->colorModel, "HLS", 4);
    memcpy(dst->channelSeq, "HLS", 4);
    // The AVX2 rows compute what the 8U tables hold in less time than the
    // tables take to read.
    const bool avx2 = ownCpuLevel() == kZofCpuAvx2;
    ZofHlsKernel kernel;
    switch (src->depth) {
    case ZOF_DEPTH_32S: kernel = avx2 ? ownRGB2HLS_32sAvx2 : ownRGB2HLS_32s; break;
    case ZOF_DEPTH_16U: kernel = avx2 ? ownRGB2HLS_16uAvx2 : ownRGB2HLS_16u; break;
    case ZOF_DEPTH_8U:
        // Without AVX2 the tables are used only while the processor rounds to nearest, the mode
        // they were made for; in another mode the double arithmetic runs so that results follow
        // that mode.
        kernel = avx2 ? ownRGB2HLS_8uAvx2 : roundsToNearest() ? ownRGB2HLS_8uTable : ownRGB2HLS_8u;
        break;
    default:
        // Leaves before runRows, since no kernel has been chosen for this depth; the pixels stay
        // as they were.
        ownReportError(ZOF_STS_BAD_ARGUMENT, "ownRGB2HLS", kDepthMessage, kModule, kLineRGB2HLSDepth);
        return;
    }
    runRows(src, dst, rgb, true, srcData, dstData, srcStep, rows, columns, dstStep, srcPlaneHeight,
            dstPlaneHeight, kernel);
}

// Unlike the forward direction this changes no labels: the destination must already be marked as
// RGB, and its channelSeq, through rgb, decides where red and blue are written.
void ownHLS2RGB(const ZofImage *src, const ZofImage *dst, char *srcData, char *dstData, int srcStep,
                int rows, int columns, int dstStep, int srcPlaneHeight, int dstPlaneHeight,
                const ZofRgbOrder &rgb)
{
    const bool avx2 = ownCpuLevel() == kZofCpuAvx2;
    ZofHlsKernel kernel;
    switch (src->depth) {
    case ZOF_DEPTH_32S: kernel = avx2 ? ownHLS2RGB_32sAvx2 : ownHLS2RGB_32s; break;
    case ZOF_DEPTH_16U: kernel = avx2 ? ownHLS2RGB_16uAvx2 : ownHLS2RGB_16u; break;
    // 8U has no table in this direction, so the rounding mode plays no part in the choice.
    case ZOF_DEPTH_8U: kernel = avx2 ? ownHLS2RGB_8uAvx2 : ownHLS2RGB_8u; break;
    default:
        ownReportError(ZOF_STS_BAD_ARGUMENT, "ownHLS2RGB", kDepthMessage, kModule, kLineHLS2RGBDepth);
        return;
    }
    runRows(src, dst, rgb, false, srcData, dstData, srcStep, rows, columns, dstStep, srcPlaneHeight,
            dstPlaneHeight, kernel);
}
