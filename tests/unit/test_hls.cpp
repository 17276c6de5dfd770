// zofRGB2HLS and zofHLS2RGB: the conversions against a model written from
// their double arithmetic (every 8U input, random and extreme 16U and 32S
// ones), against an independent oracle (Python's colorsys), across layouts,
// tiles and in place; every check as a whole report.
#include <gtest/gtest.h>

#include <fenv.h>
#include <stdint.h>
#include <string.h>

#include <array>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "colour/owncolor.h"
#include "colour/ownhls.h"
#include "core/ownseam.h"
#include "support/common/images.h"
#include "support/common/pixels.h"
#include "support/common/report_log.h"
#include "support/common/tiles.h"

namespace {

// ---- the model ------------------------------------------------------------
// Each depth's constants as the conversions define them (three of them one
// unit in the last place off the quotient), and the per-pixel formulas in
// their order of operations.  Samples travel as long long.

struct DepthModel {
    // The ZOF_DEPTH constant this model stands for; images are created with it, and randomSample
    // uses it to pick the width of a sample.
    unsigned depth;
    // full is the largest sample once offset is added. fullBy360 takes degrees to sample units and
    // by360Full takes them back, while half and twoFull serve the saturation branches. offset is
    // added on the way in and subtracted on the way out, so signed 32S samples go through the same
    // 0 to full formulas as unsigned ones.
    double full, half, twoFull, fullBy360, by360Full, invFull, offset;
};

// Keep the digits as written. Results are truncated, so a last-bit change in a factor can move a
// stored value by a whole step. With these numbers a hue of 240 degrees becomes 240 x 0.70833 =
// 170.
const DepthModel k8u = {ZOF_DEPTH_8U, 255, 127.5, 510, 0.7083333333333334, 1.4117647058823528,
                        0.00392156862745098, 0};
// 16U samples are unsigned and need no shift. A hue of 240 degrees is stored as 240 x 182.04167 =
// 43690.
const DepthModel k16u = {ZOF_DEPTH_16U, 65535, 32767.5, 131070, 182.04166666666669, 0.005493247882810711,
                         1.5259021896696422e-05, 0};
// Adding 2147483648 maps sample -2147483648 to 0 and 2147483647 to 4294967295. A double holds
// whole numbers of this size exactly, so the shift itself loses nothing.
const DepthModel k32s = {ZOF_DEPTH_32S, 4294967295.0, 2147483647.5, 8589934590.0, 11930464.708333334,
                         8.38190317349087e-08, 2.3283064370807974e-10, 2147483648.0};

// Any depth other than 8U and 16U gets the 32S model. fillSamples relies on this for 32F images,
// which it fills with arbitrary 32-bit patterns.
const DepthModel &modelOf(unsigned depth)
{
    return depth == ZOF_DEPTH_8U ? k8u : depth == ZOF_DEPTH_16U ? k16u : k32s;
}

using Triple = std::array<long long, 3>;

// The offset comes off before truncation, and the cast truncates toward zero. For the 32S
// lightness 2147483647.5 this gives -0.5 and then 0; truncating first would give -1.
long long storeModel(const DepthModel &m, double v) { return static_cast<long long>(v - m.offset); }

// (r, g, b) samples to stored (H, L, S).
Triple rgbToHlsModel(const DepthModel &m, const Triple &rgb)
{
    // The shift to 0..full comes first because the formulas below compare with half and twoFull,
    // which are on that scale.
    const double r = rgb[0] + m.offset, g = rgb[1] + m.offset, b = rgb[2] + m.offset;
    const double mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b));
    // The sum is kept apart from the lightness because the saturation divides by it directly;
    // doubling l again would be another operation to match.
    const double sum = mx + mn, l = 0.5 * sum, diff = mx - mn;
    // A grey pixel keeps these zeros, so its stored hue and saturation are the lowest sample of
    // the depth: 0 for 8U and 16U, -2147483648 for 32S.
    double h = 0, s = 0;
    // A difference of zero would make the hue formulas below divide by zero.
    if (diff != 0) {
        // Neither divisor can be zero here: unequal channels make the sum greater than 0 and less
        // than twoFull. For (200, 100, 50) the sum is 250 and l is 125, so s = 150 / 250 = 0.6,
        // stored as 153. For (3, 7, 254) l is 128.5, so s = 251 / (510 - 257), stored as 252.
        s = l <= m.half ? diff / sum : diff / (m.twoFull - sum);
        // The order of the tests settles ties: red wins over green and blue, and green over blue.
        // (255, 0, 255) is thus taken as red with (0 - 255) / 255 x 60 = -60, not as blue.
        if (r == mx)
            h = (g - b) / diff * 60;
        else if (g == mx)
            h = (b - r) / diff * 60 + 120;
        else
            h = (r - g) / diff * 60 + 240;
        // Only the red sector can go below zero, when blue exceeds green; the other two start from
        // 120 and 240 and move by at most 60. The -60 of (255, 0, 255) becomes 300 and is stored
        // as 212, from 212.5.
        if (h < 0)
            h += 360;
    }
    // Lightness is already in sample units, while the hue is in degrees and the saturation is a
    // fraction, so those two are scaled before the offset comes off.
    return {storeModel(m, h * m.fullBy360), storeModel(m, l), storeModel(m, s * m.full)};
}

// Stored (H, L, S) to (r, g, b) samples.
Triple hlsToRgbModel(const DepthModel &m, const Triple &hls)
{
    // The hue becomes degrees from 0 to 360, and lightness and saturation become fractions from 0
    // to 1. A stored hue at the top of the range lands at about 360, not at 0.
    const double h = (hls[0] + m.offset) * m.by360Full;
    const double l = (hls[1] + m.offset) * m.invFull;
    const double s = (hls[2] + m.offset) * m.invFull;
    // The stored lightness is returned without scaling it down and up again, so a grey cannot lose
    // a unit to truncation. A saturation of 1 already takes the long way: 8U (1, 1, 1) gives (1,
    // 0, 0).
    if (s == 0)
        return {hls[1], hls[1], hls[1]};
    // m2 is the level of the strongest channel and m1 of the weakest, placed evenly about l. For
    // 8U (14, 125, 153), l is 0.4902 and s is 0.6, so m2 = 1.6 x 0.4902 = 0.7843 and m1 = 0.1961,
    // that is about 200 and 50 in samples.
    const double m2 = l <= 0.5 ? (1 + s) * l : (l + s) - s * l;
    const double m1 = (l + l) - m2;
    // One sixtieth as a factor. Dividing by 60 instead can round differently in the last bit,
    // which truncation may turn into a different sample.
    const double k = 0.016666666666666666;
    // One channel's level as its angle goes round: up from m1 to m2 over the first 60 degrees,
    // level to 180, down to m1 at 240, then level. The two slopes multiply their factors in
    // different orders; floating-point products depend on that order, so do not make them alike.
    auto value = [&](double x) {
        if (x < 60)
            return (m2 - m1) * k * x + m1;
        if (x < 180)
            return m2;
        if (x < 240)
            return (m2 - m1) * (240 - x) * k + m1;
        // This covers 240 up to and including 360, so an angle of exactly 360 needs no wrapping.
        return m1;
    };
    // Red reads the curve 120 degrees ahead of the hue and blue 120 behind, while green reads it
    // at the hue itself. For a stored 8U hue of 14, about 19.8 degrees, red is at 139.8 and gets
    // m2, green is on the rising slope, and blue wraps to 259.8 and gets m1.
    double hr = h + 120, hb = h - 120;
    if (hr > 360)
        hr -= 360;
    if (hb < 0)
        hb += 360;
    // Each fraction is scaled to samples before the offset comes off. In the (14, 125, 153) case
    // blue comes out just below 50 and is stored as 49.
    return {storeModel(m, value(hr) * m.full), storeModel(m, value(h) * m.full),
            storeModel(m, value(hb) * m.full)};
}

// ---- images ---------------------------------------------------------------

ImagePtr colourImage(unsigned depth, int nChannels, int order, const char *model, const char *seq,
                     int width, int height, int origin = ZOF_ORIGIN_TOP_LEFT)
{
    // The header is made without pixels, which are allocated below once it is known to exist. The
    // 4 is the row alignment, so rows may carry padding bytes after their last sample.
    ImagePtr image(zofCreateImageHeader(nChannels, 0, static_cast<int>(depth), model, seq, order, origin, 4,
                                        width, height, nullptr, nullptr, 0, nullptr));
    // An empty pointer goes back to the caller, so the allocation calls below always get a header.
    if (!image)
        return image;
    // The float depth has its own allocation call because the fill value is a float. Both branches
    // fill with zero, and the tile tests rely on that: pixels that no tile wrote are expected to
    // read 0.
    if (depth == ZOF_DEPTH_32F)
        zofAllocateImageFP(image.get(), 1, 0.0f);
    else
        zofAllocateImage(image.get(), 1, 0);
    return image;
}

// Returns the sample as the conversions count it: signed for 32S, unsigned for the others.
long long sampleOf(const ZofImage *image, int x, int y, int c)
{
    const uint32_t bits = getSample(image, x, y, c);
    // getSample hands back raw bits, so a 32S sample needs its sign restored. Without the inner
    // cast a stored -77 would read as 4294967219.
    return image->depth == ZOF_DEPTH_32S ? static_cast<long long>(static_cast<int32_t>(bits)) : bits;
}

// The inverse of sampleOf. The conversion to uint32_t wraps modulo 2^32, so -77 travels as
// 4294967219 and reads back as -77.
void putSample(ZofImage *image, int x, int y, int c, long long v)
{
    setSample(image, x, y, c, static_cast<uint32_t>(v));
}

// Channel indexes of R, G, B by the image's channel sequence.
std::array<int, 3> rgbChannels(const ZofImage *image)
{
    // The first letter decides, so RGBA and BGRA are handled like RGB and BGR and a fourth channel
    // is not reported.
    return image->channelSeq[0] == 'R' ? std::array<int, 3>{0, 1, 2} : std::array<int, 3>{2, 1, 0};
}

// Reads by colour, not by position: the triple is (r, g, b) for an RGB image and for a BGR one.
// Use it wherever the channel sequence may vary.
Triple rgbAt(const ZofImage *image, int x, int y)
{
    const auto c = rgbChannels(image);
    return {sampleOf(image, x, y, c[0]), sampleOf(image, x, y, c[1]), sampleOf(image, x, y, c[2])};
}

// Reads channels 0, 1 and 2 as they lie, whatever the labels say. It therefore also serves for RGB
// results, provided their sequence is RGB.
Triple hlsAt(const ZofImage *image, int x, int y)
{
    return {sampleOf(image, x, y, 0), sampleOf(image, x, y, 1), sampleOf(image, x, y, 2)};
}

// Takes exactly one draw from the generator for any depth and keeps its low bits, so a given seed
// gives the same series of draws for images of the same size.
long long randomSample(std::mt19937 &rng, const DepthModel &m)
{
    const uint32_t bits = static_cast<uint32_t>(rng());
    if (m.depth == ZOF_DEPTH_8U)
        return bits & 0xFF;
    if (m.depth == ZOF_DEPTH_16U)
        return bits & 0xFFFF;
    // Reinterprets all 32 bits as signed, so the whole 32S range can occur, both ends included.
    return static_cast<int32_t>(bits);
}

// Fills each channel, a fourth one too, in a fixed order from the seed. Two images of the same
// shape and seed get equal raw samples even if one is RGB and the other BGR; they then show
// different colours.
void fillSamples(ZofImage *image, unsigned seed)
{
    std::mt19937 rng(seed);
    const DepthModel &m = modelOf(image->depth);
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            for (int c = 0; c < image->nChannels; ++c)
                putSample(image, x, y, c, randomSample(rng, m));
}

// Takes all four bytes of a label and does not stop at a zero byte. Fields such as RGBA have no
// terminator, and a three-letter label keeps its trailing zero, which is why expected values are
// built with an explicit length of 4.
std::string label(const char field[4]) { return std::string(field, 4); }

// Builds an expected report for the checks that report under the name owncolor. Reports under
// zofcolor or ownhls are spelled out in full where they are expected.
Report colorReport(const char *func, const char *message, int line, int status = ZOF_STS_BAD_ARGUMENT)
{
    return {status, func, message, "owncolor", line};
}

// One pixel through an export.
Triple convertPixel(unsigned depth, bool toHls, const Triple &in)
{
    // The source has to carry the labels of the direction, because both conversions compare them
    // before doing any work.
    ImagePtr src = colourImage(depth, 3, ZOF_ORDER_INTERLEAVED, toHls ? "RGB" : "HLS", toHls ? "RGB" : "HLS", 1, 1);
    // The destination starts as RGB both ways: zofHLS2RGB demands that label, and zofRGB2HLS
    // replaces it with HLS.
    ImagePtr dst = colourImage(depth, 3, ZOF_ORDER_INTERLEAVED, toHls ? "RGB" : "RGB", "RGB", 1, 1);
    for (int c = 0; c < 3; ++c)
        putSample(src.get(), 0, 0, c, in[static_cast<size_t>(c)]);
    if (toHls)
        zofRGB2HLS(src.get(), dst.get());
    else
        zofHLS2RGB(src.get(), dst.get());
    // Channels are read by position, which gives H, L, S in one direction and r, g, b in the
    // other, since the destination was made with the sequence RGB.
    return {sampleOf(dst.get(), 0, 0, 0), sampleOf(dst.get(), 0, 0, 1), sampleOf(dst.get(), 0, 0, 2)};
}

// ---- exact values ------------------------------------------------------------

TEST(HlsValues, ExamplesConvertExactly)
{
    ReportLog log;
    // The ends of the 32S range, which the offset maps to 0 and to 4294967295. They play the part
    // that 0 and 255 play for 8U.
    const long long lo = -2147483647LL - 1, hi = 2147483647LL;
    const struct {
        unsigned depth;
        bool toHls;
        // The order of each triple follows the direction: in is (r, g, b) and out is (H, L, S)
        // when toHls is set, and the other way round when it is not.
        Triple in, out;
    } cases[] = {
        {ZOF_DEPTH_8U, true, {255, 0, 0}, {0, 127, 255}},
        {ZOF_DEPTH_8U, false, {0, 127, 255}, {254, 0, 0}},
        {ZOF_DEPTH_8U, true, {0, 255, 0}, {85, 127, 255}},
        {ZOF_DEPTH_8U, true, {0, 0, 255}, {170, 127, 255}},
        {ZOF_DEPTH_8U, true, {255, 255, 0}, {42, 127, 255}},
        {ZOF_DEPTH_8U, true, {255, 0, 255}, {212, 127, 255}},
        {ZOF_DEPTH_8U, true, {200, 100, 50}, {14, 125, 153}},
        {ZOF_DEPTH_8U, false, {14, 125, 153}, {200, 99, 49}},
        {ZOF_DEPTH_8U, true, {255, 255, 255}, {0, 255, 0}},
        {ZOF_DEPTH_8U, false, {0, 255, 0}, {255, 255, 255}},
        // Saturation 0 copies the stored lightness into every channel.
        {ZOF_DEPTH_8U, false, {77, 93, 0}, {93, 93, 93}},
        {ZOF_DEPTH_16U, true, {0, 0, 65535}, {43690, 32767, 65535}},
        {ZOF_DEPTH_16U, false, {123, 4567, 0}, {4567, 4567, 4567}},
        // Lightness 2147483647.5 less 2^31 is -0.5, truncated to 0.
        {ZOF_DEPTH_32S, true, {hi, lo, lo}, {lo, 0, hi}},
        {ZOF_DEPTH_32S, false, {5, -77, lo}, {-77, -77, -77}},
    };
    // The expected values are literals, so this test does not depend on the model. Results just
    // under a whole number are fixed too: (14, 125, 153) has to give (200, 99, 49), not (200, 99,
    // 50). The mask prints the low byte of the depth constant.
    for (const auto &c : cases)
        EXPECT_EQ(convertPixel(c.depth, c.toHls, c.in), c.out)
            << "depth " << (c.depth & 0xFF) << (c.toHls ? " to HLS" : " to RGB") << " " << c.in[0] << ","
            << c.in[1] << "," << c.in[2];
    EXPECT_TRUE(log.reports().empty());
}

// Made once with Python's colorsys (the independent oracle):
//   import colorsys
//   rgb_to_hls((r + off) / FULL, (g + off) / FULL, (b + off) / FULL) and
//   hls_to_rgb((H + off) / FULL, (L + off) / FULL, (S + off) / FULL),
//   each result printed as "%.17g" of result * FULL - off
// (FULL 255, 65535, 4294967295; off 2^31 for 32S, else 0).  The conversions
// store a value of {trunc(x - e), trunc(x + e)}: where the real value is
// whole, double arithmetic may land just below it.
struct OracleCase {
    // Kept as text for the failure messages; checkOracle turns it into the depth constant.
    const char *depth;
    Triple in;
    // The result in sample units before truncation, with the 32S offset already taken off, so a
    // fraction shows how close a value is to the next step.
    double out[3];
};

// Entries that are whole apart from rounding noise accept two stored values. For (250, 5, 250) the
// saturation 244.99999999999997 allows 244 or 245, while the hue 212.5 allows 212 alone.
const OracleCase kToHls[] = {
    {"8u", {255, 0, 0}, {0, 127.5, 255}},
    {"8u", {0, 255, 0}, {85, 127.5, 255}},
    {"8u", {0, 0, 255}, {170, 127.5, 255}},
    {"8u", {255, 255, 0}, {42.5, 127.5, 255}},
    {"8u", {255, 0, 255}, {212.5, 127.5, 255}},
    {"8u", {200, 100, 50}, {14.166666666666668, 125, 153.00000000000003}},
    {"8u", {255, 255, 255}, {0, 255, 0}},
    {"8u", {0, 0, 0}, {0, 0, 0}},
    {"8u", {17, 200, 201}, {127.73097826086955, 109, 215.22935779816515}},
    {"8u", {1, 0, 0}, {0, 0.5, 255}},
    {"8u", {128, 127, 126}, {21.25, 127, 2.0078740157480244}},
    {"8u", {250, 5, 250}, {212.5, 127.5, 244.99999999999997}},
    {"8u", {3, 7, 254}, {169.32270916334662, 128.5, 252.98418972332016}},
    {"8u", {90, 90, 91}, {170, 90.5, 1.4088397790055198}},
    {"16u", {0, 0, 65535}, {43690, 32767.5, 65535}},
    {"16u", {65535, 65535, 65535}, {0, 65535, 0}},
    {"16u", {1, 0, 0}, {0, 0.5, 65535}},
    {"16u", {65535, 0, 1}, {65534.833333333336, 32767.5, 65535}},
    {"16u", {12345, 54321, 33333}, {27306.25, 33333, 42713.1414197876}},
    {"16u", {32768, 32767, 32767}, {0, 32767.5, 0.99999999999999645}},
    {"16u", {0, 65535, 65535}, {32767.5, 32767.5, 65535}},
    {"16u", {40000, 40000, 2}, {10922.5, 20001, 65528.446827658612}},
    {"32s", {2147483647, -2147483648LL, -2147483648LL}, {-2147483648.0, -0.5, 2147483647}},
    {"32s", {0, 0, 0}, {-2147483648.0, 0, -2147483648.0}},
    {"32s", {-2147483648LL, 2147483647, 2147483647}, {-0.5, -0.5, 2147483647}},
    {"32s", {123456789, -987654321, 5}, {1511192192.0234184, -432098766, -756487980.3113687}},
    {"32s", {2147483647, 2147483647, -2147483647}, {-1431655765.5, 0, 2147483647}},
    {"32s", {-1, 0, 1}, {357913940.75, 0, -2147483646}},
};

// The inputs are stored samples, thus already truncated, which is why red comes back as 254 from
// (0, 127, 255): the lost half of the lightness is doubled on the way back.
const OracleCase kToRgb[] = {
    {"8u", {0, 127, 255}, {254, 0, 0}},
    {"8u", {85, 127, 255}, {0, 254, 0}},
    {"8u", {14, 125, 153}, {200, 99.411764705882334, 49.999999999999993}},
    {"8u", {0, 255, 0}, {255, 255, 255}},
    {"8u", {212, 127, 255}, {251.01176470588248, 0, 254}},
    {"8u", {42, 127, 255}, {254, 251.01176470588237, 0}},
    {"8u", {100, 200, 30}, {193.52941176470588, 206.47058823529412, 198.09688581314879}},
    {"8u", {254, 10, 250}, {19.803921568627452, 0.19607843137254771, 0.6574394463667661}},
    {"8u", {170, 60, 128}, {29.882352941176467, 29.882352941176467, 90.117647058823536}},
    {"8u", {1, 1, 1}, {1.003921568627451, 0.99626297577854683, 0.99607843137254914}},
    {"16u", {43690, 32767, 65535}, {0, 0, 65534}},
    {"16u", {0, 65535, 0}, {65535, 65535, 65535}},
    {"16u", {65535, 32768, 65535}, {65535, 0.99999999999999645, 0.99999999999999645}},
    {"16u", {1000, 20000, 30000}, {29155.413138017855, 12521.018656537948, 10844.58686198215}},
    {"16u", {50000, 60000, 100}, {60001.312598945493, 59991.554131380173, 60008.44586861982}},
    {"32s", {-2147483648LL, 0, 2147483647}, {2147483647, -2147483647, -2147483647}},
    {"32s", {0, 0, 0}, {-1073741823.75, 1073741822.2499995, 1073741823.75}},
    {"32s", {1431655765, -1, 2147483647}, {2147483646, -2147483648.0, 2147483642.999999}},
    {"32s", {-5, -1073741824, 1000000}, {-1610862736.1250582, -536620911.87494183, -536620918.6280849}},
};

// Checks the export and the model against the same oracle value. This ties the model to an
// independent source, so the tests that compare with the model alone do not merely compare two
// copies of one mistake.
void checkOracle(const OracleCase &c, bool toHls)
{
    const std::string d = c.depth;
    // Any text other than "8u" and "16u" is taken as 32S.
    const unsigned depth = d == "8u" ? ZOF_DEPTH_8U : d == "16u" ? ZOF_DEPTH_16U : ZOF_DEPTH_32S;
    // The tolerance grows with the range, because doubles get coarser as values grow: near 2^32
    // neighbouring ones lie about 5e-7 apart. It stays far below 1, so it cannot hide an error of
    // a whole step away from a whole number.
    const double e = d == "8u" ? 1e-9 : d == "16u" ? 1e-6 : 1e-3;
    const DepthModel &m = modelOf(depth);
    const Triple got = convertPixel(depth, toHls, c.in);
    const Triple model = toHls ? rgbToHlsModel(m, c.in) : hlsToRgbModel(m, c.in);
    for (int k = 0; k < 3; ++k) {
        // Both ends of the band are truncated like a stored value. For 153.00000000000003 they
        // give 152 and 153; for 14.1666 both give 14, so one value is accepted.
        const long long below = static_cast<long long>(c.out[k] - e);
        const long long above = static_cast<long long>(c.out[k] + e);
        for (long long v : {got[static_cast<size_t>(k)], model[static_cast<size_t>(k)]})
            EXPECT_TRUE(v == below || v == above)
                << d << (toHls ? " to HLS " : " to RGB ") << c.in[0] << "," << c.in[1] << "," << c.in[2]
                << " channel " << k << ": " << v << " for " << c.out[k];
    }
}

TEST(HlsValues, AgreeWithTheIndependentOracle)
{
    ReportLog log;
    for (const OracleCase &c : kToHls)
        checkOracle(c, true);
    for (const OracleCase &c : kToRgb)
        checkOracle(c, false);
}

// Whether a stored value is trunc(p / q) within the oracle's band: exactly
// floor(p / q) (p, q > 0 or p = 0), or one less where p / q is whole.
bool inBand(long long stored, long long p, long long q)
{
    // Integer division is exact here, so no rounding enters the expected value. The hue of (200,
    // 100, 50) is 51000 / 3600, which accepts 14 alone. Its saturation is 38250 / 250 = 153 with
    // no remainder, which accepts 153 or 152. Where f is 0 there is no lower value to accept.
    const long long f = p / q;
    return stored == f || (p % q == 0 && f > 0 && stored == f - 1);
}

// Every 8U pixel through the exports, in bands of 256 x 256 pixels for each
// red value; RGB to HLS also against the exact rational values.
TEST(HlsValues, Every8uInputMatchesTheModelBothWays)
{
    ReportLog log;
    // One 256 x 256 image holds every green and blue pair for one red value. Reusing it for the
    // 256 red values covers all 16777216 inputs with small buffers.
    ImagePtr rgb = colourImage(ZOF_DEPTH_8U, 3, ZOF_ORDER_INTERLEAVED, "RGB", "RGB", 256, 256);
    ImagePtr hls = colourImage(ZOF_DEPTH_8U, 3, ZOF_ORDER_INTERLEAVED, "HLS", "HLS", 256, 256);
    ImagePtr hlsIn = colourImage(ZOF_DEPTH_8U, 3, ZOF_ORDER_INTERLEAVED, "HLS", "HLS", 256, 256);
    ImagePtr back = colourImage(ZOF_DEPTH_8U, 3, ZOF_ORDER_INTERLEAVED, "RGB", "RGB", 256, 256);
    // Differences are counted and asserted after the loops, so a broken conversion gives three
    // totals, not millions of failure messages.
    long long mismatches = 0, outOfBand = 0, backMismatches = 0;
    for (int first = 0; first < 256; ++first) {
        for (int y = 0; y < 256; ++y) {
            // Rows are addressed through widthStep and written directly, which avoids a helper
            // call per sample in a loop that runs millions of times.
            unsigned char *row = reinterpret_cast<unsigned char *>(rgb->imageData) + y * rgb->widthStep;
            for (int x = 0; x < 256; ++x) {
                row[3 * x] = static_cast<unsigned char>(first);
                row[3 * x + 1] = static_cast<unsigned char>(y);
                row[3 * x + 2] = static_cast<unsigned char>(x);
            }
        }
        // The output is reused on each pass. It is labelled HLS from the start and the conversion
        // sets that label again, so nothing needs resetting between red values.
        zofRGB2HLS(rgb.get(), hls.get());
        // The same bytes read as H, L, S: every HLS input too.
        memcpy(hlsIn->imageData, rgb->imageData, static_cast<size_t>(rgb->imageSize));
        zofHLS2RGB(hlsIn.get(), back.get());
        for (int y = 0; y < 256; ++y) {
            const auto *h = reinterpret_cast<const unsigned char *>(hls->imageData) + y * hls->widthStep;
            const auto *b = reinterpret_cast<const unsigned char *>(back->imageData) + y * back->widthStep;
            for (int x = 0; x < 256; ++x, h += 3, b += 3) {
                const Triple in{first, y, x};
                const Triple got{h[0], h[1], h[2]};
                // The exact check: the export has to reproduce the model bit for bit. The band
                // check that follows is looser but uses integers only, so it does not share the
                // model's rounding.
                mismatches += got != rgbToHlsModel(k8u, in);
                const long long mx = std::max<long long>(first, std::max(y, x));
                const long long mn = std::min<long long>(first, std::min(y, x));
                const long long diff = mx - mn, sum = mx + mn;
                // The lightness is sum / 2. An odd sum leaves a fraction and accepts one value,
                // such as 255 / 2 giving 127.
                bool ok = inBand(got[1], sum, 2);
                if (diff == 0) {
                    // Greys are split off because the divisor below would be zero; they have to
                    // store exactly 0 for hue and saturation.
                    ok = ok && got[0] == 0 && got[2] == 0;
                } else {
                    // Ties are resolved in the model's order, red before green before blue;
                    // otherwise a tied pixel would be measured from another sector.
                    const long long num = first == mx ? y - x : y == mx ? x - first : first - y;
                    // A negative red numerator starts from 360, which folds the wrap into the
                    // fraction. For (255, 0, 255) the numerator is -255, giving (-15300 + 91800) x
                    // 17 / 6120 = 212.5, so 212.
                    const long long base = first == mx ? (num < 0 ? 360 : 0) : y == mx ? 120 : 240;
                    // H x 255 / 360 = (60 num + base diff) x 17 / (24 diff).
                    ok = ok && inBand(got[0], (60 * num + base * diff) * 17, 24 * diff);
                    // A sum of at most 255 is the same condition as a lightness of at most 127.5,
                    // so this takes the same divisor as the model.
                    ok = ok && inBand(got[2], 255 * diff, sum <= 255 ? sum : 510 - sum);
                }
                outOfBand += !ok;
                // The same three bytes, read this time as H, L, S, are the input of the conversion
                // back.
                backMismatches += Triple{b[0], b[1], b[2]} != hlsToRgbModel(k8u, in);
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(outOfBand, 0);
    EXPECT_EQ(backMismatches, 0);
    EXPECT_TRUE(log.reports().empty());
}


// The arithmetic runs in the caller's rounding mode, which the conversions
// leave as they found it: under each directed mode every 8U pixel of a few
// red planes matches the model evaluated under the same mode.
TEST(HlsValues, TheCallersRoundingModeIsUsedAndKept)
{
    ReportLog log;
    ImagePtr rgb = colourImage(ZOF_DEPTH_8U, 3, ZOF_ORDER_INTERLEAVED, "RGB", "RGB", 256, 256);
    ImagePtr hls = colourImage(ZOF_DEPTH_8U, 3, ZOF_ORDER_INTERLEAVED, "HLS", "HLS", 256, 256);
    ImagePtr hlsIn = colourImage(ZOF_DEPTH_8U, 3, ZOF_ORDER_INTERLEAVED, "HLS", "HLS", 256, 256);
    ImagePtr back = colourImage(ZOF_DEPTH_8U, 3, ZOF_ORDER_INTERLEAVED, "RGB", "RGB", 256, 256);
    // Rounding to nearest is left out because the exhaustive test above runs in it.
    for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        long long mismatches = 0, backMismatches = 0;
        // Eight planes for three modes make about 1.5 million pixels, which keeps this far shorter
        // than a full sweep per mode. Both ends of the range and their neighbours are among them.
        for (int first : {0, 1, 17, 85, 128, 200, 254, 255}) {
            for (int y = 0; y < 256; ++y) {
                unsigned char *row = reinterpret_cast<unsigned char *>(rgb->imageData) + y * rgb->widthStep;
                for (int x = 0; x < 256; ++x) {
                    row[3 * x] = static_cast<unsigned char>(first);
                    row[3 * x + 1] = static_cast<unsigned char>(y);
                    row[3 * x + 2] = static_cast<unsigned char>(x);
                }
            }
            memcpy(hlsIn->imageData, rgb->imageData, static_cast<size_t>(rgb->imageSize));
            // The mode is set after the input has been filled and stays on until the comparisons
            // are done. If the platform refuses it, the test stops before the mode could have been
            // changed.
            ASSERT_EQ(fesetround(mode), 0);
            zofRGB2HLS(rgb.get(), hls.get());
            zofHLS2RGB(hlsIn.get(), back.get());
            // Read straight after the two conversions, before the comparisons, so that what it
            // shows comes from them.
            const int kept = fegetround();
            for (int y = 0; y < 256; ++y) {
                const auto *h = reinterpret_cast<const unsigned char *>(hls->imageData) + y * hls->widthStep;
                const auto *b = reinterpret_cast<const unsigned char *>(back->imageData) + y * back->widthStep;
                for (int x = 0; x < 256; ++x, h += 3, b += 3) {
                    const Triple in{first, y, x};
                    // The model has to run while the directed mode is still set. Evaluated to
                    // nearest, it could fall on the other side of a whole number and report
                    // differences that are none.
                    mismatches += Triple{h[0], h[1], h[2]} != rgbToHlsModel(k8u, in);
                    backMismatches += Triple{b[0], b[1], b[2]} != hlsToRgbModel(k8u, in);
                }
            }
            // Rounding to nearest comes back before the assertion, because a failed ASSERT leaves
            // the function at once and later tests would then run in the directed mode.
            fesetround(FE_TONEAREST);
            ASSERT_EQ(kept, mode);
        }
        EXPECT_EQ(mismatches, 0) << "mode " << mode;
        EXPECT_EQ(backMismatches, 0) << "mode " << mode;
    }
    EXPECT_TRUE(log.reports().empty());
}

// 16U and 32S: seeded random pixels and the extremes (0 and FULL, greys, two
// channels tied at the maximum, hues just above 0 and just below 360).
TEST(HlsValues, WideDepthsMatchTheModel)
{
    ReportLog log;
    for (const DepthModel *m : {&k16u, &k32s}) {
        // The range in sample units: 0 to 65535 for 16U, and -2147483648 to 2147483647 for 32S.
        const long long lo = -static_cast<long long>(m->offset), hi = static_cast<long long>(m->full - m->offset);
        // Each triple is used twice, as (r, g, b) and as (H, L, S). In the second reading a third
        // value of lo means saturation 0 and takes the grey path, while a first value of hi is a
        // hue at the top of the circle.
        std::vector<Triple> pixels = {
            {lo, lo, lo}, {hi, hi, hi}, {lo + 1, lo + 1, lo + 1}, {hi - 1, hi - 1, hi - 1}, {0, 0, 0},
            {hi, hi, lo}, {hi, lo, hi}, {lo, hi, hi}, {hi, hi, hi - 1}, {lo + 7, hi, hi},
            {hi, lo, lo + 1}, {hi, lo + 1, lo}, {hi, lo, hi - 1}, {lo + 1, lo, hi}, {hi, hi - 1, lo},
            {lo + 1, lo, lo}, {hi, lo, lo}, {lo, hi, lo}, {lo, lo, hi}, {hi - 1, lo, lo},
        };
        // The depth constant is the seed, so each depth gets its own series and a failure can be
        // repeated.
        std::mt19937 rng(m->depth);
        // 4096 pixels fill a 64 x 64 image exactly; another count has to stay a multiple of the
        // width below, or the last pixels would fall outside the image.
        while (pixels.size() < 4096)
            pixels.push_back({randomSample(rng, *m), randomSample(rng, *m), randomSample(rng, *m)});
        const int w = 64, h = static_cast<int>(pixels.size()) / w;
        ImagePtr rgb = colourImage(m->depth, 3, ZOF_ORDER_INTERLEAVED, "RGB", "RGB", w, h);
        ImagePtr hlsIn = colourImage(m->depth, 3, ZOF_ORDER_INTERLEAVED, "HLS", "HLS", w, h);
        // This one starts with RGB labels and gets its HLS labels from the conversion. hlsIn has
        // to carry them beforehand because it is a source.
        ImagePtr hls = colourImage(m->depth, 3, ZOF_ORDER_INTERLEAVED, "RGB", "RGB", w, h);
        ImagePtr back = colourImage(m->depth, 3, ZOF_ORDER_INTERLEAVED, "RGB", "RGB", w, h);
        for (size_t i = 0; i < pixels.size(); ++i)
            for (int c = 0; c < 3; ++c) {
                // Pixel i sits at column i % 64 and row i / 64, and the comparison loop uses the
                // same mapping. Both images get the same raw numbers.
                putSample(rgb.get(), static_cast<int>(i) % w, static_cast<int>(i) / w, c, pixels[i][static_cast<size_t>(c)]);
                putSample(hlsIn.get(), static_cast<int>(i) % w, static_cast<int>(i) / w, c, pixels[i][static_cast<size_t>(c)]);
            }
        zofRGB2HLS(rgb.get(), hls.get());
        zofHLS2RGB(hlsIn.get(), back.get());
        int bad = 0;
        // Stops after five differing pixels, so that a broken kernel does not print thousands of
        // lines.
        for (size_t i = 0; i < pixels.size() && bad < 5; ++i) {
            const int x = static_cast<int>(i) % w, y = static_cast<int>(i) / w;
            const Triple &p = pixels[i];
            EXPECT_EQ(hlsAt(hls.get(), x, y), rgbToHlsModel(*m, p)) << "to HLS " << p[0] << "," << p[1] << "," << p[2];
            // hlsAt reads r, g, b here, because back was made with the sequence RGB.
            EXPECT_EQ(hlsAt(back.get(), x, y), hlsToRgbModel(*m, p)) << "to RGB " << p[0] << "," << p[1] << "," << p[2];
            bad += hlsAt(hls.get(), x, y) != rgbToHlsModel(*m, p) || hlsAt(back.get(), x, y) != hlsToRgbModel(*m, p);
        }
    }
    EXPECT_TRUE(log.reports().empty());
}

// The tables of the 8U fast path hold what the double arithmetic gives, and
// its rows are the plain kernel's byte for byte, at any source and
// destination step.
TEST(HlsTables, EveryEntryIsTheDoubleArithmetic)
{
    int bad = 0;
    // Covers each pair with mn not above mx, 32896 in all, including equal ones, where the
    // saturation has to be 0.
    for (int mx = 0; mx < 256; ++mx)
        for (int mn = 0; mn <= mx; ++mn) {
            // Saturation depends on the maximum and minimum alone, so one pixel per pair is
            // enough, with the third channel equal to the minimum.
            const Triple hls = rgbToHlsModel(k8u, {mx, mn, mn});
            bad += ownHls8uSaturation(mx, mn) != hls[2];
        }
    // Starts at 1 because a grey has no hue numerator. The numerator is the difference of two
    // channels and so cannot leave the range from -diff to diff.
    for (int diff = 1; diff < 256; ++diff)
        for (int n = -diff; n <= diff; ++n) {
            // A pixel of each sector with that difference and numerator.
            const int lo = 0, hi = diff;
            // The numerator is g - b here, split so that no channel goes negative: with diff 10, n
            // = 4 gives (10, 4, 0) and n = -4 gives (10, 0, 4). A minimum of 0 loses nothing, as
            // the hue depends only on the differences.
            const Triple red = n >= 0 ? Triple{hi, lo + n, lo} : Triple{hi, lo, lo - n};
            // The same construction for the green sector, where the numerator is b - r.
            const Triple green = n >= 0 ? Triple{lo, hi, lo + n} : Triple{lo - n, hi, lo};
            // And for the blue sector, where the numerator is r - g.
            const Triple blue = n >= 0 ? Triple{lo + n, lo, hi} : Triple{lo, lo - n, hi};
            // The first argument is the sector: 0 for red, 1 for green, 2 for blue.
            bad += ownHls8uHue(0, diff, n) != rgbToHlsModel(k8u, red)[0];
            if (n < diff) // green's maximum is not red's
                bad += ownHls8uHue(1, diff, n) != rgbToHlsModel(k8u, green)[0];
            // At both ends blue shares the maximum, with green at -diff and with red at diff. The
            // model then picks the earlier sector, so such a pixel would not exercise blue's
            // entry.
            if (n > -diff && n < diff)
                bad += ownHls8uHue(2, diff, n) != rgbToHlsModel(k8u, blue)[0];
        }
    EXPECT_EQ(bad, 0);
}

TEST(HlsTables, FastRowsEqualThePlainKernel)
{
    std::mt19937 rng(27);
    // Steps of 3 and 4 stand for sources with three and four interleaved channels; the destination
    // stays at three.
    for (int srcStep : {3, 4}) {
        for (char letter : {'R', 'B'}) {
            // The count handed to both kernels is that of the destination row, 2991 samples for
            // 997 pixels. 997 is odd, so work done in even blocks leaves a remainder.
            const int count = 3 * 997;
            std::vector<unsigned char> src(static_cast<size_t>(srcStep) * 997 + 4);
            // About one byte in seven is forced to 255. Purely random bytes would rarely give tied
            // maxima or saturated channels, which are the cases where the sector choice matters.
            for (auto &b : src)
                b = static_cast<unsigned char>(rng() % 7 == 0 ? 255 : rng());
            // The two outputs start with different contents, so a byte that neither kernel writes
            // still shows up as a difference.
            std::vector<unsigned char> plain(count, 0), fast(count, 1);
            ownRGB2HLS_8u(&src[0], &src[1], &src[2], &plain[0], &plain[1], &plain[2], count, srcStep, 3, letter);
            ownRGB2HLS_8uTable(&src[0], &src[1], &src[2], &fast[0], &fast[1], &fast[2], count, srcStep, 3, letter);
            EXPECT_EQ(plain, fast) << "step " << srcStep << " letter " << letter;
        }
    }
}

// ---- layouts ----------------------------------------------------------------

TEST(HlsLayouts, EveryOrderAndSequenceGivesThePixelOrderResult)
{
    ReportLog log;
    // Seven 8U pixels of three channels take 21 bytes, no multiple of the alignment of 4, so a
    // conversion that ignored the row step would go astray from the second row on.
    const int w = 7, h = 5;
    for (unsigned depth : {ZOF_DEPTH_8U, ZOF_DEPTH_16U, ZOF_DEPTH_32S}) {
        const DepthModel &m = modelOf(depth);
        for (int order : {ZOF_ORDER_INTERLEAVED, ZOF_ORDER_PLANAR})
            for (const char *seq : {"RGB", "BGR", "RGBA", "BGRA"}) {
                const int channels = static_cast<int>(strlen(seq));
                ImagePtr src = colourImage(depth, channels, order, "RGB", seq, w, h);
                // The destination keeps three channels and the source's order even for a
                // four-channel source, because the layout check demands both.
                ImagePtr dst = colourImage(depth, 3, order, "RGB", "RGB", w, h);
                // The seed varies with depth, channel count and order but not with the letters, so
                // RGB and BGR sources hold the same raw samples and must give different results.
                fillSamples(src.get(), depth + static_cast<unsigned>(channels) * 7u + static_cast<unsigned>(order));
                zofRGB2HLS(src.get(), dst.get());
                // The whole four-byte field is compared, so leftovers of the old label in the last
                // byte would be caught too.
                EXPECT_EQ(label(dst->colorModel), std::string("HLS\0", 4));
                EXPECT_EQ(label(dst->channelSeq), std::string("HLS\0", 4));
                // The source is read by its letters and the result by position, since the result
                // lies as H, L, S whatever the source's sequence was.
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        ASSERT_EQ(hlsAt(dst.get(), x, y), rgbToHlsModel(m, rgbAt(src.get(), x, y)))
                            << (depth & 0xFF) << " order " << order << " " << seq << " at " << x << "," << y;
                // And back, into either sequence.
                for (const char *out : {"RGB", "BGR"}) {
                    ImagePtr rgb = colourImage(depth, 3, order, "RGB", out, w, h);
                    // dst can serve as a source here because the first conversion relabelled it as
                    // HLS; the two conversions cannot change places.
                    zofHLS2RGB(dst.get(), rgb.get());
                    // The expected value comes from the stored HLS triple, not from the original
                    // pixel, because truncation loses information: (200, 100, 50) goes to (14,
                    // 125, 153) and returns as (200, 99, 49).
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x)
                            ASSERT_EQ(rgbAt(rgb.get(), x, y), hlsToRgbModel(m, hlsAt(dst.get(), x, y)))
                                << (depth & 0xFF) << " order " << order << " into " << out;
                }
            }
    }
    EXPECT_TRUE(log.reports().empty());
}

// Rows whose step is no multiple of the sample size.
TEST(HlsLayouts, HostRowsOfAnyByteStep)
{
    ReportLog log;
    // 8U is left out because any step is a multiple of its one-byte sample.
    for (unsigned depth : {ZOF_DEPTH_16U, ZOF_DEPTH_32S})
        for (int order : {ZOF_ORDER_INTERLEAVED, ZOF_ORDER_PLANAR}) {
            ImageShape shape = makeShape(depth, 3, 5, 4, order);
            HostImage src = makeHostImage(shape, 3), dst = makeHostImage(shape, 1);
            // The shape carries no labels, so they are written by hand; without a valid model and
            // sequence the source would be refused.
            memcpy(src.image->colorModel, "RGB", 4);
            memcpy(src.image->channelSeq, "BGR", 4);
            fillSamples(src.image.get(), 5);
            zofRGB2HLS(src.image.get(), dst.image.get());
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 5; ++x)
                    EXPECT_EQ(hlsAt(dst.image.get(), x, y), rgbToHlsModel(modelOf(depth), rgbAt(src.image.get(), x, y)));
        }
    EXPECT_TRUE(log.reports().empty());
}

TEST(HlsLayouts, UntiledImagesOfDifferentSizesShareTheirTopLeftPart)
{
    ReportLog log;
    // The source is wider and the destination taller, so the common part, 60 x 80, is limited by a
    // different image in each direction.
    ImagePtr src = colourImage(ZOF_DEPTH_8U, 3, ZOF_ORDER_INTERLEAVED, "RGB", "BGR", 100, 80);
    ImagePtr dst = colourImage(ZOF_DEPTH_8U, 3, ZOF_ORDER_INTERLEAVED, "RGB", "RGB", 60, 90);
    fillSamples(src.get(), 1);
    // A marker value shows which destination bytes were left alone.
    memset(dst->imageData, 0x5A, static_cast<size_t>(dst->imageSize));
    zofRGB2HLS(src.get(), dst.get());
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 60; ++x) {
            // Rows 80 to 89 have no source and must keep the marker: without tiles the conversion
            // does not extend the source past its edge.
            const Triple want = y < 80 ? rgbToHlsModel(k8u, rgbAt(src.get(), x, y)) : Triple{{0x5A, 0x5A, 0x5A}};
            ASSERT_EQ(hlsAt(dst.get(), x, y), want) << x << "," << y;
        }
    EXPECT_TRUE(log.reports().empty());
}

// ---- checks -------------------------------------------------------------------

struct CheckCase {
    const char *what;
    bool toHls;
    // Receives a pair that would convert without a report and breaks it in one way, or in two for
    // the cases about the order of the checks.
    std::function<void(ZofImage *src, ZofImage *dst)> spoil;
    // The one report expected. Its line number is part of the comparison, so it tells apart checks
    // that share a message.
    Report report;
};

TEST(HlsChecks, EachRefusalIsOneReportAndWritesNothing)
{
    // The layout message quotes the whole condition, so five different mismatches give the same
    // text. The case's name tells them apart when one fails.
    const char *layout = "(src->nChannels < 3 ) || (dst->nChannels != 3 ) || (src->depth != dst->depth) || "
                         "(src->dataOrder != dst->dataOrder) || (src->origin != dst->origin)";
    const char *to = "zofRGB2HLS", *from = "zofHLS2RGB";
    // A 2 x 2 region fits inside the 4 x 3 images, so what is refused is that a region is set, not
    // its extent.
    auto roi = [](ZofImage *image) { setRoi(image, 0, 0, 0, 2, 2); };
    // Values that are valid but do not match, such as an 8S depth or a bottom-left origin, get as
    // far as the layout check. Values invalid in themselves, such as a row step of 0, an alignment
    // of 3 or a depth of 7, are reported as an incorrect image with a status of their own.
    const std::vector<CheckCase> cases = {
        {"source ROI", true, [&](ZofImage *s, ZofImage *) { roi(s); }, colorReport(to, "src & dst roi must be NULL", 197)},
        {"destination ROI", true, [&](ZofImage *, ZofImage *d) { roi(d); }, colorReport(to, "src & dst roi must be NULL", 197)},
        {"BGR model", true, [](ZofImage *s, ZofImage *) { memcpy(s->colorModel, "BGR", 4); },
         colorReport(to, "colorModel must be RGB instead of BGR ", 100)},
        {"GRAY sequence", true, [](ZofImage *s, ZofImage *) { memcpy(s->channelSeq, "GRAY", 4); },
         colorReport(to, "channelSeq must be RGB or BGR instead of GRAY ", 107)},
        {"2 source channels", true, [](ZofImage *s, ZofImage *) { s->nChannels = 2; }, colorReport(to, layout, 204)},
        {"4 destination channels", true, [](ZofImage *, ZofImage *d) { d->nChannels = 4; }, colorReport(to, layout, 204)},
        {"depths", true, [](ZofImage *, ZofImage *d) { d->depth = ZOF_DEPTH_8S; }, colorReport(to, layout, 204)},
        {"orders", true, [](ZofImage *, ZofImage *d) { d->dataOrder = ZOF_ORDER_PLANAR; }, colorReport(to, layout, 204)},
        {"origins", true, [](ZofImage *s, ZofImage *) { s->origin = ZOF_ORIGIN_BOTTOM_LEFT; }, colorReport(to, layout, 204)},
        {"bad source", true, [](ZofImage *s, ZofImage *) { s->widthStep = 0; },
         {ZOF_STS_WIDTH_STEP, to, "Incorrect Image", "zofcolor", 290}},
        {"bad destination", true, [](ZofImage *, ZofImage *d) { d->align = 3; },
         {ZOF_STS_ALIGN, to, "Incorrect Image", "zofcolor", 291}},
        {"destination model", false, [](ZofImage *, ZofImage *d) { memcpy(d->colorModel, "BGR", 4); },
         colorReport(from, "colorModel must be RGB instead of BGR ", 100)},
        {"destination GRAY", false, [](ZofImage *, ZofImage *d) { memcpy(d->channelSeq, "GRAY", 4); },
         colorReport(from, "channelSeq must be RGB or BGR instead of GRAY ", 107)},
        {"HSV source", false, [](ZofImage *s, ZofImage *) { memcpy(s->colorModel, "HSV", 4); },
         colorReport(from, "src-> colorModel must be HLS instead of HSV", 248)},
        {"HSV sequence", false, [](ZofImage *s, ZofImage *) { memcpy(s->channelSeq, "HSVA", 4); },
         colorReport(from, "src-> channelSeq must be HLS instead of HSVA", 254)},
        {"ROI back", false, [&](ZofImage *s, ZofImage *) { roi(s); }, colorReport(from, "src & dst roi must be NULL", 258)},
        {"2 channels back", false, [](ZofImage *s, ZofImage *) { s->nChannels = 2; }, colorReport(from, layout, 265)},
        {"origin back", false, [](ZofImage *, ZofImage *d) { d->origin = ZOF_ORIGIN_BOTTOM_LEFT; }, colorReport(from, layout, 265)},
        {"bad source back", false, [](ZofImage *s, ZofImage *) { s->nChannels = 0; },
         {ZOF_STS_CHANNELS, from, "Incorrect Image", "zofcolor", 360}},
        {"bad destination back", false, [](ZofImage *, ZofImage *d) { d->depth = 7; },
         {ZOF_STS_DEPTH, from, "Incorrect Image", "zofcolor", 361}},
        // Two faults: the earlier check reports.
        {"model before sequence", true, [](ZofImage *s, ZofImage *) { memcpy(s->colorModel, "HSV", 4); memcpy(s->channelSeq, "GRAY", 4); },
         colorReport(to, "colorModel must be RGB instead of HSV ", 100)},
        {"model before ROI", true, [&](ZofImage *s, ZofImage *d) { memcpy(s->channelSeq, "GRAY", 4); roi(d); },
         colorReport(to, "channelSeq must be RGB or BGR instead of GRAY ", 107)},
        {"ROI before layout", true, [&](ZofImage *s, ZofImage *d) { s->nChannels = 2; roi(d); },
         colorReport(to, "src & dst roi must be NULL", 197)},
        {"destination model before source model", false, [](ZofImage *s, ZofImage *d) { memcpy(d->channelSeq, "GRAY", 4); memcpy(s->colorModel, "HSV", 4); },
         colorReport(from, "channelSeq must be RGB or BGR instead of GRAY ", 107)},
        {"source model before sequence", false, [](ZofImage *s, ZofImage *) { memcpy(s->colorModel, "HSV", 4); memcpy(s->channelSeq, "HSV", 4); },
         colorReport(from, "src-> colorModel must be HLS instead of HSV", 248)},
        {"source sequence before ROI", false, [&](ZofImage *s, ZofImage *) { memcpy(s->channelSeq, "HSV", 4); roi(s); },
         colorReport(from, "src-> channelSeq must be HLS instead of HSV", 254)},
        {"ROI before layout back", false, [&](ZofImage *s, ZofImage *d) { d->origin = ZOF_ORIGIN_BOTTOM_LEFT; roi(s); },
         colorReport(from, "src & dst roi must be NULL", 258)},
    };
    // Each case gets its own log and its own images, so the damage done by one cannot affect the
    // next.
    for (const CheckCase &c : cases) {
        ReportLog log;
        ImagePtr src = colourImage(ZOF_DEPTH_8U, 3, ZOF_ORDER_INTERLEAVED, c.toHls ? "RGB" : "HLS", c.toHls ? "BGR" : "HLS", 4, 3);
        ImagePtr dst = colourImage(ZOF_DEPTH_8U, 3, ZOF_ORDER_INTERLEAVED, "RGB", "BGR", 4, 3);
        fillSamples(src.get(), 3);
        // The fill lets the check below prove that a refused call wrote no pixel, padding
        // included.
        memset(dst->imageData, 0x77, static_cast<size_t>(dst->imageSize));
        c.spoil(src.get(), dst.get());
        // The labels are recorded after the spoiling, since several cases change them. What
        // matters is that the refused call leaves them as it found them, without the HLS label a
        // successful one would set.
        const std::string model = label(dst->colorModel), seq = label(dst->channelSeq);
        if (c.toHls)
            zofRGB2HLS(src.get(), dst.get());
        else
            zofHLS2RGB(src.get(), dst.get());
        EXPECT_EQ(log.reports(), std::vector<Report>{c.report}) << c.what;
        EXPECT_EQ(label(dst->colorModel), model) << c.what;
        EXPECT_EQ(label(dst->channelSeq), seq) << c.what;
        EXPECT_EQ(pixelBytes(dst.get()), std::vector<unsigned char>(static_cast<size_t>(dst->imageSize), 0x77)) << c.what;
        // Restore what the validator needs to release the images.
        src->widthStep = dst->widthStep;
        // These fields go back to the values the images were made with, whichever case ran. A new
        // case that spoils another field the validator looks at needs its own line here.
        src->nChannels = 3;
        dst->align = 4;
        dst->depth = ZOF_DEPTH_8U;
    }
}

TEST(HlsChecks, NullImagesAndMissingPixels)
{
    ReportLog log;
    ImagePtr image = colourImage(ZOF_DEPTH_8U, 3, ZOF_ORDER_INTERLEAVED, "RGB", "RGB", 2, 2);
    // The expected line numbers differ because the source and the destination are validated in
    // separate places: 290 for this null source and 361 for the null destination below.
    zofRGB2HLS(nullptr, image.get());
    // This source is labelled RGB, which zofHLS2RGB would refuse as well. The single report about
    // the null image shows that validation comes before the label checks.
    zofHLS2RGB(image.get(), nullptr);
    EXPECT_EQ(log.reports(), (std::vector<Report>{{ZOF_STS_NULL_HEADER, "zofRGB2HLS", "Incorrect Image", "zofcolor", 290},
                                                  {ZOF_STS_NULL_HEADER, "zofHLS2RGB", "Incorrect Image", "zofcolor", 361}}));
    // Images that the validator passes always pass; the check on its own:
    log.clear();
    // A copy of the header alone, pointing at the same pixels. Its pointer can be cleared without
    // touching the original, which still owns and releases the buffer.
    ZofImage bare = *image;
    bare.imageData = nullptr;
    // The check returns 0 for a refusal and 1 for a pass, and the third argument is the function
    // name that appears in the report.
    EXPECT_EQ(ownCheckImagePointers(nullptr, image.get(), "f"), 0);
    EXPECT_EQ(ownCheckImagePointers(image.get(), &bare, "g"), 0);
    EXPECT_EQ(ownCheckImagePointers(image.get(), image.get(), "h"), 1);
    EXPECT_EQ(log.reports(), (std::vector<Report>{colorReport("f", "null_image_pointer", 419),
                                                  colorReport("g", "null_data_pointer", 424)}));
}

// Only the first three characters of a model are compared: "RGBA" is an RGB
// model and "HLSA" an HLS one.
TEST(HlsChecks, ModelsAreComparedByTheirFirstThreeCharacters)
{
    ReportLog log;
    // The sequence BGRA shows that the letters after the third do not disturb the colour order;
    // rgbAt reads it as BGR.
    ImagePtr src = colourImage(ZOF_DEPTH_8U, 4, ZOF_ORDER_INTERLEAVED, "RGBA", "BGRA", 3, 2);
    ImagePtr hls = colourImage(ZOF_DEPTH_8U, 3, ZOF_ORDER_INTERLEAVED, "RGB", "RGB", 3, 2);
    fillSamples(src.get(), 21);
    zofRGB2HLS(src.get(), hls.get());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(hlsAt(hls.get(), x, y), rgbToHlsModel(k8u, rgbAt(src.get(), x, y)));
    // All four bytes are letters, so the field has no terminator. This works because the labels
    // are compared by length and not as C strings.
    memcpy(hls->colorModel, "HLSA", 4);
    memcpy(hls->channelSeq, "HLSx", 4);
    // Here the sequence names four channels while the image has three, and the conversion still
    // has to accept it.
    ImagePtr rgb = colourImage(ZOF_DEPTH_8U, 3, ZOF_ORDER_INTERLEAVED, "RGBX", "RGBA", 3, 2);
    zofHLS2RGB(hls.get(), rgb.get());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(rgbAt(rgb.get(), x, y), hlsToRgbModel(k8u, hlsAt(hls.get(), x, y)));
    EXPECT_TRUE(log.reports().empty());
}

// One header cannot be both HLS and RGB; converting it back is refused by the
// destination's model check.
TEST(HlsChecks, HlsToRgbOnOneHeaderIsRefusedByTheModelCheck)
{
    ReportLog log;
    ImagePtr image = colourImage(ZOF_DEPTH_8U, 3, ZOF_ORDER_INTERLEAVED, "HLS", "HLS", 3, 2);
    // The source half of the header is valid, so the report comes from its role as the
    // destination. The other direction does work on one header, as the in-place test shows,
    // because zofRGB2HLS does not demand a label of its destination.
    zofHLS2RGB(image.get(), image.get());
    EXPECT_EQ(log.reports(), std::vector<Report>{colorReport("zofHLS2RGB", "colorModel must be RGB instead of HLS ", 100)});
}

// 32F passes the checks: the destination is relabelled, then the depth is
// refused, once per destination tile.
TEST(HlsChecks, FloatImagesAreRelabelledThenRefused)
{
    ReportLog log;
    ImagePtr src = colourImage(ZOF_DEPTH_32F, 3, ZOF_ORDER_INTERLEAVED, "RGB", "RGB", 20, 10);
    ImagePtr dst = colourImage(ZOF_DEPTH_32F, 3, ZOF_ORDER_INTERLEAVED, "RGB", "BGR", 20, 10);
    // The samples are arbitrary bit patterns rather than sensible floats, which is enough since
    // the pixels are not to be converted.
    fillSamples(src.get(), 9);
    memset(dst->imageData, 0x11, static_cast<size_t>(dst->imageSize));
    zofRGB2HLS(src.get(), dst.get());
    // The depth is refused in the inner function, so the report names ownRGB2HLS and not the
    // export that was called.
    const Report toHls{ZOF_STS_BAD_ARGUMENT, "ownRGB2HLS", "Error input depth. 32S,16U,8U are valid now", "ownhls", 611};
    EXPECT_EQ(log.reports(), std::vector<Report>{toHls});
    // The labels change before the depth is looked at, so a caller is left with an image labelled
    // HLS whose pixels are unchanged.
    EXPECT_EQ(label(dst->colorModel), std::string("HLS\0", 4));
    EXPECT_EQ(label(dst->channelSeq), std::string("HLS\0", 4));
    EXPECT_EQ(pixelBytes(dst.get()), std::vector<unsigned char>(static_cast<size_t>(dst->imageSize), 0x11));

    log.clear();
    // Clears the error status left by the refusal, so the next call starts without it.
    zofSetErrStatus(0);
    ImagePtr rgb = colourImage(ZOF_DEPTH_32F, 3, ZOF_ORDER_INTERLEAVED, "RGB", "RGB", 20, 10);
    // dst passes as a source only because the refused call above labelled it HLS.
    zofHLS2RGB(dst.get(), rgb.get());
    EXPECT_EQ(log.reports(), (std::vector<Report>{{ZOF_STS_BAD_ARGUMENT, "ownHLS2RGB",
                                                   "Error input depth. 32S,16U,8U are valid now", "ownhls", 708}}));

    log.clear();
    // The model goes back to RGB so that the relabelling through the tiled image can be seen
    // again.
    memcpy(dst->colorModel, "RGB", 4);
    TiledImage tiled(dst.get(), 16, 8); // 2 x 2 tiles
    zofRGB2HLS(src.get(), tiled.image());
    // The walk does not stop at the first refusal: a 20 x 10 image in 16 x 8 tiles has four tiles
    // and gives four equal reports.
    EXPECT_EQ(log.reports(), std::vector<Report>(4, toHls));
    EXPECT_EQ(label(tiled.image()->colorModel), std::string("HLS\0", 4));
    // Each tile was handed back although its conversion was refused.
    EXPECT_EQ(tiled.held(), 0);
}

// ---- tiles ------------------------------------------------------------------

std::vector<TileCall> writeAndRelease(const std::vector<std::pair<int, int>> &tiles)
{
    // The expected log of a complete walk: each tile is requested and released before the next
    // one, so no two are held together.
    std::vector<TileCall> calls;
    for (const auto &t : tiles) {
        calls.push_back({t.first, t.second, ZOF_TILE_WRITE});
        calls.push_back({t.first, t.second, ZOF_TILE_RELEASE});
    }
    return calls;
}

TEST(HlsTiles, ADestinationIsWalkedTileByTile)
{
    ReportLog log;
    for (int order : {ZOF_ORDER_INTERLEAVED, ZOF_ORDER_PLANAR}) {
        // 100 is no multiple of 64, so the walk also meets edge tiles 36 pixels wide or high.
        ImagePtr src = colourImage(ZOF_DEPTH_16U, 3, order, "RGB", "BGR", 100, 100);
        ImagePtr whole = colourImage(ZOF_DEPTH_16U, 3, order, "RGB", "RGB", 100, 100);
        ImagePtr memory = colourImage(ZOF_DEPTH_16U, 3, order, "RGB", "RGB", 100, 100);
        fillSamples(src.get(), 11);
        // The untiled result is the reference. It has to be made first, and it also serves as the
        // HLS source for the way back.
        zofRGB2HLS(src.get(), whole.get());
        TiledImage tiled(memory.get(), 64, 64);
        zofRGB2HLS(src.get(), tiled.image());
        // Tiles are visited along a row first, then row by row; the first number of each pair is
        // the column.
        EXPECT_EQ(tiled.calls(), writeAndRelease({{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
        EXPECT_EQ(pixelBytes(memory.get()), pixelBytes(whole.get())) << "order " << order;
        EXPECT_TRUE(tiled.faults().empty());
        EXPECT_EQ(tiled.held(), 0);

        // And back, from a tiled source into a tiled destination.
        ImagePtr back = colourImage(ZOF_DEPTH_16U, 3, order, "RGB", "BGR", 100, 100);
        ImagePtr backMemory = colourImage(ZOF_DEPTH_16U, 3, order, "RGB", "BGR", 100, 100);
        zofHLS2RGB(whole.get(), back.get());
        // The source tiles of 32 x 40 do not line up with the destination tiles of 64 x 64, so one
        // destination tile draws on several source tiles.
        TiledImage hlsTiles(whole.get(), 32, 40), rgbTiles(backMemory.get(), 64, 64);
        zofHLS2RGB(hlsTiles.image(), rgbTiles.image());
        EXPECT_EQ(pixelBytes(backMemory.get()), pixelBytes(back.get())) << "order " << order;
        // The counts are added because neither image may be left with a tile in use.
        EXPECT_EQ(hlsTiles.held() + rgbTiles.held(), 0);
        EXPECT_TRUE(hlsTiles.faults().empty() && rgbTiles.faults().empty());
    }
    EXPECT_TRUE(log.reports().empty());
}

TEST(HlsTiles, AnUndeliveredTileEndsTheWalkWithAReport)
{
    ReportLog log;
    ImagePtr src = colourImage(ZOF_DEPTH_8U, 3, ZOF_ORDER_INTERLEAVED, "RGB", "RGB", 100, 100);
    ImagePtr memory = colourImage(ZOF_DEPTH_8U, 3, ZOF_ORDER_INTERLEAVED, "RGB", "RGB", 100, 100);
    ImagePtr whole = colourImage(ZOF_DEPTH_8U, 3, ZOF_ORDER_INTERLEAVED, "RGB", "RGB", 100, 100);
    fillSamples(src.get(), 12);
    zofRGB2HLS(src.get(), whole.get());
    TiledImage tiled(memory.get(), 64, 64);
    // Requests are counted from 1, so the first tile is delivered and converted before the
    // failure.
    tiled.failOnRequest(2); // tile (1, 0)
    zofRGB2HLS(src.get(), tiled.image());
    EXPECT_EQ(log.reports(), (std::vector<Report>{{ZOF_STS_FAILURE, "zofRGB2HLS", "Error get tile to write", "zofcolor", 296}}));
    // The withheld tile is not released, as it was not handed out, and no later tile is requested.
    EXPECT_EQ(tiled.calls(), (std::vector<TileCall>{{0, 0, ZOF_TILE_WRITE}, {0, 0, ZOF_TILE_RELEASE}, {1, 0, ZOF_TILE_WRITE}}));
    EXPECT_EQ(tiled.held(), 0);
    // Work done before the failure stays: the first 64 x 64 tile holds finished values and the
    // rest still has the zeros of its allocation.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(hlsAt(memory.get(), x, y), (x < 64 && y < 64 ? hlsAt(whole.get(), x, y) : Triple{0, 0, 0})) << x << "," << y;

    log.clear();
    zofSetErrStatus(0);
    TiledImage back(memory.get(), 64, 64);
    memcpy(whole->colorModel, "HLS", 4);
    back.failOnRequest(3); // tile (0, 1)
    zofHLS2RGB(whole.get(), back.image());
    EXPECT_EQ(log.reports(), (std::vector<Report>{{ZOF_STS_FAILURE, "zofHLS2RGB", "Error get tile to write", "zofcolor", 366}}));
    // The third request was the last, so the fourth tile was not asked for after the failure.
    EXPECT_EQ(back.requests(), 3);
}

// A tiled source smaller than the destination: pixels beyond it come from
// its border modes (right periodic, bottom mirror; corners follow the bottom
// side).
TEST(HlsTiles, ASmallerTiledSourceIsBorderExtended)
{
    ReportLog log;
    const int sw = 20, sh = 12, dw = 30, dh = 20;
    ImagePtr src = colourImage(ZOF_DEPTH_16U, 3, ZOF_ORDER_INTERLEAVED, "RGB", "RGB", sw, sh);
    ImagePtr dst = colourImage(ZOF_DEPTH_16U, 3, ZOF_ORDER_INTERLEAVED, "RGB", "RGB", dw, dh);
    fillSamples(src.get(), 13);
    TiledImage tiled(src.get(), 8, 8);
    ZofImage *s = tiled.image();
    // The top and left sides are given a constant although the destination never reaches beyond
    // them. A 9 in the result would mean that the sides had been mixed up.
    zofSetBorderMode(s, ZOF_BORDER_CONST, ZOF_BORDER_SIDE_TOP | ZOF_BORDER_SIDE_LEFT, 9);
    zofSetBorderMode(s, ZOF_BORDER_PERIODIC, ZOF_BORDER_SIDE_RIGHT, 0);
    zofSetBorderMode(s, ZOF_BORDER_MIRROR, ZOF_BORDER_SIDE_BOTTOM, 0);
    zofRGB2HLS(s, dst.get());
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            // The mirror repeats the edge row: with 12 rows, row 12 reads row 11 and row 19 reads
            // row 4.
            const int sy = y < sh ? y : 2 * sh - 1 - y;
            // Beyond the right edge the columns repeat, so column 20 reads column 0. Below the
            // last row the bottom mode governs columns as well, and column 20 there reads 19.
            const int sx = x < sw ? x : y < sh ? x % sw : 2 * sw - 1 - x;
            ASSERT_EQ(hlsAt(dst.get(), x, y), rgbToHlsModel(k16u, rgbAt(src.get(), sx, sy))) << x << "," << y;
        }
    EXPECT_TRUE(log.reports().empty());
    EXPECT_EQ(tiled.held(), 0);
}

// Source rectangles that cannot be had, at every allocation and for a source
// tile the host withholds: the destination tile is released, one report.
TEST(HlsTiles, AFailedSourceFetchReleasesTheTileAndReports)
{
    ImagePtr src = colourImage(ZOF_DEPTH_8U, 3, ZOF_ORDER_PLANAR, "RGB", "RGB", 40, 30);
    ImagePtr memory = colourImage(ZOF_DEPTH_8U, 3, ZOF_ORDER_PLANAR, "RGB", "RGB", 40, 30);
    fillSamples(src.get(), 14);
    const Report failure{ZOF_STS_NO_MEMORY, "zofRGB2HLS", "Allocation failure", "zofcolor", 295};
    // Each pass makes one allocation later fail, and the loop ends with the first pass in which
    // nothing failed. It adapts by itself if the conversion starts to make more or fewer
    // allocations.
    for (long n = 1;; ++n) {
        ReportLog log;
        TiledImage tiled(memory.get(), 32, 16);
        // The failure is armed after the tiled image has been built and disarmed right after the
        // call, which keeps it to the conversion under test.
        ownSeamFailNth(n);
        zofRGB2HLS(src.get(), tiled.image());
        const long asked = ownSeamAllocations();
        ownSeamFailNth(0);
        EXPECT_EQ(tiled.held(), 0);
        EXPECT_TRUE(tiled.faults().empty());
        // Fewer allocations than n means that the chosen one was not reached and the conversion
        // ran undisturbed. The check that n is above 1 makes sure at least one failure was tried;
        // otherwise the test would prove nothing.
        if (asked < n) {
            EXPECT_TRUE(log.reports().empty());
            EXPECT_GT(n, 1);
            break;
        }
        EXPECT_EQ(log.reports(), std::vector<Report>{failure}) << "allocation " << n;
        // The last thing done with the tiles is a release, even when the failure comes after a
        // tile was taken.
        EXPECT_EQ(tiled.calls().back().mode, ZOF_TILE_RELEASE);
    }

    ReportLog log;
    TiledImage source(src.get(), 16, 16), dst(memory.get(), 32, 16);
    // The failing request is the first one. The refused call that follows does not use it up, so
    // it is still pending for the second call.
    source.failOnRequest(1);
    zofHLS2RGB(source.image(), dst.image());
    // A source labelled RGB is refused before anything is fetched.
    ASSERT_EQ(log.reports().size(), 1u);
    log.clear();
    zofSetErrStatus(0);
    // The labels are changed on the tiled header, since that is the image handed to the
    // conversion.
    memcpy(source.image()->colorModel, "HLS", 4);
    memcpy(source.image()->channelSeq, "HLS", 4);
    zofHLS2RGB(source.image(), dst.image());
    // A source tile that the host withholds is reported like a failed allocation, not with the
    // message for a destination tile.
    EXPECT_EQ(log.reports(), (std::vector<Report>{{ZOF_STS_NO_MEMORY, "zofHLS2RGB", "Allocation failure", "zofcolor", 365}}));
    // The one pair of calls also shows that the earlier refused attempt had not requested a
    // destination tile.
    EXPECT_EQ(dst.calls(), (std::vector<TileCall>{{0, 0, ZOF_TILE_WRITE}, {0, 0, ZOF_TILE_RELEASE}}));
    EXPECT_EQ(source.held() + dst.held(), 0);
}

// ---- in place ---------------------------------------------------------------

TEST(HlsInPlace, EqualsOutOfPlaceUntiledAndTiled)
{
    ReportLog log;
    for (unsigned depth : {ZOF_DEPTH_8U, ZOF_DEPTH_32S})
        for (int order : {ZOF_ORDER_INTERLEAVED, ZOF_ORDER_PLANAR})
            for (const char *seq : {"RGB", "BGR"})
                for (bool tiles : {false, true}) {
                    ImagePtr src = colourImage(depth, 3, order, "RGB", seq, 21, 19);
                    ImagePtr out = colourImage(depth, 3, order, "RGB", "RGB", 21, 19);
                    fillSamples(src.get(), 15);
                    // The reference has to be made before the in-place call overwrites the source.
                    zofRGB2HLS(src.get(), out.get());
                    if (tiles) {
                        TiledImage tiled(src.get(), 8, 16);
                        // The same header is source and destination, so each tile's source samples
                        // have to be read before that tile is overwritten, and the relabelling
                        // must not disturb the reading of later tiles.
                        zofRGB2HLS(tiled.image(), tiled.image());
                        EXPECT_EQ(tiled.held(), 0);
                        EXPECT_TRUE(tiled.faults().empty());
                        EXPECT_EQ(label(tiled.image()->channelSeq), std::string("HLS\0", 4));
                    } else {
                        zofRGB2HLS(src.get(), src.get());
                        EXPECT_EQ(label(src->channelSeq), std::string("HLS\0", 4));
                    }
                    // Whole buffers are compared even for a BGR source: the result lies as H, L, S
                    // by position, so the letters leave no trace in it.
                    EXPECT_EQ(pixelBytes(src.get()), pixelBytes(out.get()))
                        << (depth & 0xFF) << " order " << order << " " << seq << (tiles ? " tiled" : "");
                }
    EXPECT_TRUE(log.reports().empty());
}

// ---- the walk's pieces ----------------------------------------------------------

TEST(HlsWalk, TileSizesAndRowSteps)
{
    ImagePtr memory = colourImage(ZOF_DEPTH_16U, 3, ZOF_ORDER_INTERLEAVED, "RGB", "RGB", 100, 70);
    TiledImage tiled(memory.get(), 64, 64);
    int w = 0, h = 0;
    // The last tile is cut at the image edge: 100 - 64 = 36 wide and 70 - 64 = 6 high.
    ownGetTileSize(tiled.image(), 1, 1, &w, &h);
    EXPECT_EQ(w, 36);
    EXPECT_EQ(h, 6);
    ownGetTileSize(tiled.image(), 0, 0, &w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 64);
    // An untiled image counts as one tile of its full size, and the tile indexes are ignored.
    ownGetTileSize(memory.get(), 5, 5, &w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 70);
    EXPECT_EQ(ownGetTileRowStep(memory.get()), memory->widthStep);
    // 64 pixels of three 2-byte samples make 384 bytes, already a multiple of the alignment.
    EXPECT_EQ(ownGetTileRowStep(tiled.image()), 64 * 2 * 3);
    // In plane order a row holds one channel: 40 samples of 2 bytes are 80 bytes, rounded up to 96
    // by the alignment of 32.
    tiled.image()->dataOrder = ZOF_ORDER_PLANAR;
    tiled.image()->align = 32;
    tiled.tileInfo()->tileWidth = 40;
    EXPECT_EQ(ownGetTileRowStep(tiled.image()), 96);

    // Plane addresses: a later letter wins; pixel order by the first letter.
    ZofImage planes = *memory;
    planes.dataOrder = ZOF_ORDER_PLANAR;
    planes.nChannels = 4;
    // With a row step of 10 and 3 rows, a plane takes 30 bytes. The letter at position 3 replaces
    // the B at position 0, so blue starts at 90.
    memcpy(planes.channelSeq, "BGRB", 4);
    char *r, *g, *b, base[1];
    ownGetRGBPlanes(&planes, ownGetRgbOrder(&planes), 10, 3, base, &r, &g, &b);
    EXPECT_EQ(r - base, 60);
    EXPECT_EQ(g - base, 30);
    EXPECT_EQ(b - base, 90);
    // The same rule for red: its second letter, at position 3, wins, and blue is now at position
    // 1.
    memcpy(planes.channelSeq, "RBGR", 4);
    ownGetRGBPlanes(&planes, ownGetRgbOrder(&planes), 10, 3, base, &r, &g, &b);
    EXPECT_EQ(r - base, 90);
    EXPECT_EQ(g - base, 60);
    EXPECT_EQ(b - base, 30);
    // In pixel order the row step and the number of rows play no part: the channels lie one 2-byte
    // sample apart, with blue first.
    memcpy(planes.channelSeq, "BGR", 4);
    planes.dataOrder = ZOF_ORDER_INTERLEAVED;
    ownGetRGBPlanes(&planes, ownGetRgbOrder(&planes), 10, 3, base, &r, &g, &b);
    EXPECT_EQ(b - base, 0);
    EXPECT_EQ(g - base, 2);
    EXPECT_EQ(r - base, 4);
}

}  // namespace
