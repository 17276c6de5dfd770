/*
 * Computes what a fixed 3x3 or 5x5 filter should leave in the destination's pixel buffer, without
 * touching the destination itself. fixedFilterModel copies the buffer, works out the region common
 * to both images and their masks, fetches the bordered source once and runs one pass per channel.
 * Each pass takes one of four paths: bit rules for 1U, exact integer sums, single-precision row
 * expressions, or running sums for the 5x5 high-pass on 32S and 32F. The float paths depend on
 * their order of operations, so regrouping their terms can change the expected bits.
 */
#include "support/common/fixed_model.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "core/ownrect.h"
#include "support/common/images.h"
#include "support/common/pixels.h"

namespace {

// A depth code is the sample's width in bits with a flag added for signed types, so clearing the
// flag leaves the width.
int bitsOf(unsigned depth) { return static_cast<int>(depth & ~ZOF_DEPTH_SIGN); }
bool isSigned(unsigned depth) { return (depth & ZOF_DEPTH_SIGN) != 0; }

using Region = ModelRegion;

// The leftmost pixel is the highest bit of a byte: x = 10 reads byte 1, bit 5. Coordinates are
// relative to the mask image, so callers add the mask's ROI origin.
bool maskBit(const ZofImage *mask, long long x, long long y)
{
    const auto *row = reinterpret_cast<const unsigned char *>(mask->imageData) + y * mask->widthStep;
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// The window source: a rectangle of the source from (x0, y0), as the
// rectangle fetch gives it.
struct Bordered {
    const ZofImage *image;
    unsigned char *data = nullptr;
    int step = 0;
    int width = 0, height = 0;

    Bordered(ZofImage *src, int x0, int y0, int w, int h) : image(src), width(w), height(h)
    {
        // The fetch can yield no data, so data must be checked before bits is called. The object
        // owns the rectangle until its destructor.
        data = static_cast<unsigned char *>(ownGetRect(src, x0, y0, w, h, &step));
    }
    ~Bordered() { ownFreeRect(data); }
    // Copying is disabled because two owners would free the same rectangle twice.
    Bordered(const Bordered &) = delete;
    Bordered &operator=(const Bordered &) = delete;

    // The sample's bits, zero-extended (1U: its bit).
    uint32_t bits(int x, int y, int channel) const
    {
        const unsigned depth = image->depth;
        const unsigned char *row = data + static_cast<ptrdiff_t>(y) * step;
        if (depth == ZOF_DEPTH_1U)
            return (row[x >> 3] >> (7 - (x & 7))) & 1u;
        const int n = bitsOf(depth) / 8;
        // Planar planes follow one another at height x step bytes, where height is that of the
        // fetched rectangle and not of the image.
        const unsigned char *p = image->dataOrder == ZOF_ORDER_PLANAR
                                     ? row + static_cast<ptrdiff_t>(channel) * height * step + static_cast<ptrdiff_t>(x) * n
                                     : row + (static_cast<ptrdiff_t>(x) * image->nChannels + channel) * n;
        // Only n bytes are copied into a zeroed word, which zero-extends the sample on a
        // little-endian machine.
        uint32_t v = 0;
        memcpy(&v, p, static_cast<size_t>(n));
        return v;
    }
};

long long integerValue(unsigned depth, uint32_t bits)
{
    switch (depth) {
    case ZOF_DEPTH_8S: return static_cast<int8_t>(bits);
    case ZOF_DEPTH_16S: return static_cast<int16_t>(bits);
    case ZOF_DEPTH_32S: return static_cast<int32_t>(bits);
    default: return bits;
    }
}

float floatOfBits(uint32_t bits)
{
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

uint32_t bitsOfFloat(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return bits;
}

// Works in 64 bits so that the limits of 32-bit depths can be formed without overflow. 8S gives
// -128 to 127, 16U gives 0 to 65535.
long long saturate(unsigned depth, long long v)
{
    long long lo, hi;
    const int bits = bitsOf(depth);
    if (isSigned(depth)) {
        lo = -(1LL << (bits - 1));
        hi = (1LL << (bits - 1)) - 1;
    } else {
        lo = 0;
        hi = (1LL << bits) - 1;
    }
    return v < lo ? lo : v > hi ? hi : v;
}

// v / d rounded to nearest, ties to even (d > 0).
long long divideNearest(long long v, long long d)
{
    // C++ division truncates toward zero, so a negative remainder is first turned into floor form.
    // For -24 / 16, q = -1 and r = -8 become -2 and 8; that is a tie and -2 is even, so it stays.
    // 24 / 16 ties at 1, which is odd, and gives 2.
    long long q = v / d, r = v % d;
    if (r < 0) {
        q -= 1;
        r += d;
    }
    if (2 * r > d || (2 * r == d && (q & 1)))
        ++q;
    return q;
}

// ---- weights ------------------------------------------------------------------

const int kPrewittX[9] = {1, 0, -1, 1, 0, -1, 1, 0, -1};
const int kPrewittY[9] = {-1, -1, -1, 0, 0, 0, 1, 1, 1};
const int kSobelX[9] = {1, 0, -1, 2, 0, -2, 1, 0, -1};
const int kSobelY[9] = {-1, -2, -1, 0, 0, 0, 1, 2, 1};
const int kLaplace3[9] = {-1, -1, -1, -1, 8, -1, -1, -1, -1};
const int kGauss3[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
const int kSharpen[9] = {-1, -1, -1, -1, 16, -1, -1, -1, -1};
// Only three distinct rows are stored, as the filters are symmetric top to bottom. Counted through
// kPart the Laplacian rows sum to -12, 0, 24, 0, -12, so a flat area gives 0.
const int kLaplaceTaps[3][5] = {{-1, -3, -4, -3, -1}, {-3, 0, 6, 0, -3}, {-4, 6, 20, 6, -4}};
// The rows sum to 30, 128, 255, 128, 30, in all 571, the divisor in gaussWeight. Changing a tap
// means changing that divisor and the 1U threshold in bitWindow.
const int kGaussTaps[3][5] = {{2, 7, 12, 7, 2}, {7, 31, 52, 31, 7}, {12, 52, 127, 52, 12}};
// Window row r of a 5x5 filter uses tap part kPart[r].
const int kPart[5] = {0, 1, 2, 1, 0};

int weight5(int type, int r, int c)
{
    if (type == ZOF_FIXED_LAPLACE_5X5)
        return kLaplaceTaps[kPart[r]][c];
    if (type == ZOF_FIXED_GAUSS_5X5)
        return kGaussTaps[kPart[r]][c];
    return r == 2 && c == 2 ? 24 : -1; // high-pass
}

const int *weights3(int type)
{
    switch (type) {
    case ZOF_FIXED_PREWITT_X: return kPrewittX;
    case ZOF_FIXED_PREWITT_Y: return kPrewittY;
    case ZOF_FIXED_SOBEL_X: return kSobelX;
    case ZOF_FIXED_SOBEL_Y: return kSobelY;
    case ZOF_FIXED_GAUSS_3X3: return kGauss3;
    case ZOF_FIXED_SHARPEN_3X3: return kSharpen;
    // The 3x3 Laplacian and high-pass share these weights.
    default: return kLaplace3;
    }
}

bool isWide(int type)
{
    return type == ZOF_FIXED_LAPLACE_5X5 || type == ZOF_FIXED_GAUSS_5X5 || type == ZOF_FIXED_HIPASS_5X5;
}

// Returns the undivided sum; the caller divides for the filters whose weights do not sum to 0.
long long exactSum(int type, const long long *v, int n)
{
    long long s = 0;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            s += (n == 3 ? weights3(type)[r * 3 + c] : weight5(type, r, c)) * v[r * n + c];
    return s;
}

// ---- float rows ------------------------------------------------------------------
// v holds the window's single-precision values; each expression mirrors one
// named row operation: double arithmetic in its order, one rounding.

float f(double d) { return static_cast<float>(d); }

// Each weight is rounded to single before use, so the 25 weights need not add up to exactly 1.
float gaussWeight(int part, int c) { return static_cast<float>(kGaussTaps[part][c] / 571.0); }

// Tap row of part `part` over the five samples s.
float taps5(int type, int part, const float *s)
{
    double t = 0.0;
    bool first = true;
    for (int c = 0; c < 5; ++c) {
        const double w = type == ZOF_FIXED_GAUSS_5X5 ? static_cast<double>(gaussWeight(part, c))
                                                      : static_cast<double>(kLaplaceTaps[part][c]);
        // Zero taps are left out, not multiplied: an infinite sample times 0 would make the row
        // NaN.
        if (w == 0.0)
            continue;
        const double p = w * s[c];
        // The first product is taken as it is, because adding it to 0.0 would turn -0 into +0.
        t = first ? p : t + p;
        first = false;
    }
    return f(t);
}

float floatWindow(int type, const float *v)
{
    switch (type) {
    case ZOF_FIXED_PREWITT_X:
    case ZOF_FIXED_SOBEL_X: {
        float h[3];
        for (int r = 0; r < 3; ++r)
            h[r] = v[r * 3] - v[r * 3 + 2];
        // Row differences are already single; the outer two are added first and the middle row
        // last, with one rounding at the end.
        const double middle = type == ZOF_FIXED_SOBEL_X ? 2.0 * h[1] : static_cast<double>(h[1]);
        return f((static_cast<double>(h[0]) + h[2]) + middle);
    }
    case ZOF_FIXED_PREWITT_Y:
    case ZOF_FIXED_SOBEL_Y: {
        float s[3];
        for (int r = 0; r < 3; ++r)
            s[r] = type == ZOF_FIXED_SOBEL_Y ? f((static_cast<double>(v[r * 3]) + 2.0 * v[r * 3 + 1]) + v[r * 3 + 2])
                                             : f((static_cast<double>(v[r * 3]) + v[r * 3 + 1]) + v[r * 3 + 2]);
        return s[2] - s[0];
    }
    case ZOF_FIXED_GAUSS_3X3: {
        float s[3];
        for (int r = 0; r < 3; ++r)
            s[r] = f((static_cast<double>(v[r * 3]) + 2.0 * v[r * 3 + 1]) + v[r * 3 + 2]);
        return f((static_cast<double>(s[0]) + s[2]) + 2.0 * s[1]) * 0.0625f;
    }
    case ZOF_FIXED_LAPLACE_3X3:
    case ZOF_FIXED_HIPASS_3X3:
    case ZOF_FIXED_SHARPEN_3X3: {
        float s[3];
        for (int r = 0; r < 3; ++r)
            s[r] = f((static_cast<double>(v[r * 3]) + v[r * 3 + 1]) + v[r * 3 + 2]);
        // The box includes the centre, so 9 x centre - box equals the weight 8 on the centre and
        // -1 around it, and 17 x centre - box gives 16. The multiples of the centre are themselves
        // rounded to single.
        const float box = f((static_cast<double>(s[0]) + s[2]) + s[1]);
        if (type == ZOF_FIXED_SHARPEN_3X3)
            return f((static_cast<double>(17.0f * v[4]) - box) * 0.125);
        return 9.0f * v[4] - box;
    }
    default: { // 5x5 Laplacian and Gaussian
        float t[5];
        for (int r = 0; r < 5; ++r)
            t[r] = taps5(type, kPart[r], v + r * 5);
        // Rows are grouped as (1 + 0 + 4) + (3 + 2) in double; another grouping could round
        // differently.
        return f(((static_cast<double>(t[1]) + t[0]) + t[4]) + (static_cast<double>(t[3]) + t[2]));
    }
    }
}

// The float high-pass over one channel of the whole w x h region, as one
// piece: running sums along each row from the region's first window column,
// and a running box sum down from its first window row.  value(x, y) gives
// the window source, x < w + 4, y < h + 4.
template <class Value>
std::vector<float> floatHipass(int w, int h, Value value)
{
    std::vector<float> sums(static_cast<size_t>(w) * (h + 4)), out(static_cast<size_t>(w) * h);
    for (int y = 0; y < h + 4; ++y) {
        // r holds the four samples before the newest. Each step adds the fifth, stores the rounded
        // sum and drops the oldest, so r itself stays in double along the whole row.
        double r = (((0.0 + value(0, y)) + value(1, y)) + value(2, y)) + value(3, y);
        for (int x = 0; x < w; ++x) {
            const double t = r + value(x + 4, y);
            sums[static_cast<size_t>(y) * w + x] = f(t);
            r = t - value(x, y);
        }
    }
    for (int x = 0; x < w; ++x) {
        auto s = [&](int y) { return sums[static_cast<size_t>(y) * w + x]; };
        // Seeds the box with the first four row sums; the loop adds the fifth before each output
        // and drops the top one after it. Each step rounds to single, so an output depends on all
        // rows above it, and splitting the region into pieces could change results.
        float box = f(s(0) + ((static_cast<double>(s(3)) + s(2)) + s(1)));
        for (int y = 0; y < h; ++y) {
            box = box + s(y + 4);
            // The box contains the centre, so 25 times the centre leaves a weight of 24.
            out[static_cast<size_t>(y) * w + x] = 25.0f * value(x + 2, y + 2) - box;
            box = box - s(y);
        }
    }
    return out;
}

// ---- 1U -----------------------------------------------------------------------------

bool bitWindow(int type, const long long *v)
{
    const int n = isWide(type) ? 5 : 3;
    switch (type) {
    case ZOF_FIXED_LAPLACE_3X3:
    case ZOF_FIXED_HIPASS_3X3:
    // With bits, the weighted sum is positive exactly when the centre is set and at least one
    // other bit in the window is clear.
    case ZOF_FIXED_HIPASS_5X5: {
        bool all = true;
        for (int i = 0; i < n * n; ++i)
            all = all && v[i];
        return v[(n * n) / 2] && !all;
    }
    // The weights total 16, so a sum of 8, exactly half, already sets the bit.
    case ZOF_FIXED_GAUSS_3X3: return exactSum(type, v, 3) > 7;
    // The total is 571, so 286 is the first sum above half.
    case ZOF_FIXED_GAUSS_5X5: return exactSum(type, v, 5) > 285;
    case ZOF_FIXED_LAPLACE_5X5: return exactSum(type, v, 5) > 0;
    // For sharpening this reduces to the centre bit: if set, the sum is at least 16 - 8 = 8, and
    // if clear it is at most 0.
    default: return exactSum(type, v, 3) >= 1;
    }
}

} // namespace

// Rounds to nearest, ties to even, by hand, so the result does not hang on the current rounding
// mode. 16777217 gives t = 8388608.5; the tie keeps the even 8388608 and the result is 16777216.
// Zeros, infinities and NaN go straight through the cast.
float modelNearestFloat(double d)
{
    if (d == 0.0 || !isfinite(d))
        return static_cast<float>(d);
    int e;
    const double m = frexp(fabs(d), &e); // 0.5 <= m < 1
    const double t = ldexp(m, 24);       // 2^23 <= t < 2^24, exact
    double q = floor(t);
    const double r = t - q;
    if (r > 0.5 || (r == 0.5 && fmod(q, 2.0) != 0.0))
        q += 1.0;
    const float out = static_cast<float>(ldexp(q, e - 24)); // exact
    return d < 0 ? -out : out;
}

// Ties go to even for both signs: -2.5 has floor -3 and remainder 0.5, and as -3 is odd the result
// is -2. x must be finite and within the range of long long, because the cast has no check.
long long modelNearestInteger(double x)
{
    const double fl = floor(x);
    const double r = x - fl;
    long long q = static_cast<long long>(fl);
    if (r > 0.5 || (r == 0.5 && (q & 1)))
        ++q;
    return q;
}

// Cuts the ROI at the image's right and bottom edges only. An ROI that starts beyond the image
// yields a width or height of zero or less, which callers must test for.
ModelRegion modelRegionOf(const ZofImage *image)
{
    if (!image->roi)
        return {0, 0, image->width, image->height};
    const ZofROI *r = image->roi;
    return {r->offsetX, r->offsetY, std::min<long long>(r->width, static_cast<long long>(image->width) - r->offsetX),
            std::min<long long>(r->height, static_cast<long long>(image->height) - r->offsetY)};
}

// Masks shrink the common size but keep their own origins, so pixel (x, y) of the region lies at a
// different place in each image and mask. The region of an absent mask stays all zero.
ModelCommon modelCommonRegion(const ZofImage *src, const ZofImage *dst)
{
    const ModelRegion s = modelRegionOf(src), d = modelRegionOf(dst);
    ModelCommon c{std::min(s.w, d.w), std::min(s.h, d.h), {0, 0, 0, 0}, {0, 0, 0, 0}};
    if (src->mask) {
        c.srcMask = modelRegionOf(src->mask);
        c.w = std::min(c.w, c.srcMask.w);
        c.h = std::min(c.h, c.srcMask.h);
    }
    if (dst->mask) {
        c.dstMask = modelRegionOf(dst->mask);
        c.w = std::min(c.w, c.dstMask.w);
        c.h = std::min(c.h, c.dstMask.h);
    }
    return c;
}

std::vector<unsigned char> fixedFilterModel(ZofImage *src, const ZofImage *dst, int type)
{
    const auto *before = reinterpret_cast<const unsigned char *>(dst->imageData);
    std::vector<unsigned char> out(before, before + dst->imageSize);
    // The view borrows the destination's header, ROI included, but points at the copy, so
    // setSample writes there. Padding, masked pixels and everything outside the region keep their
    // earlier bytes.
    ZofImage view = *dst;
    view.imageData = reinterpret_cast<char *>(out.data());

    const Region s = modelRegionOf(src), d = modelRegionOf(dst);
    const ModelCommon common = modelCommonRegion(src, dst);
    const long long w = common.w, h = common.h;
    const Region sm = common.srcMask, dm = common.dstMask;
    if (w <= 0 || h <= 0)
        return out;

    // Channel passes: (source channel, destination channel), from 0.
    std::vector<std::pair<int, int>> passes;
    const int sc = src->roi ? src->roi->coi : 0, dc = dst->roi ? dst->roi->coi : 0;
    // A destination COI means a single pass, from the source's COI or else its first channel.
    // Without one, channels pair up by index, and an alpha channel in either image leaves out the
    // last: four channels make three passes.
    if (dc != 0)
        passes.push_back({(sc != 0 ? sc : 1) - 1, dc - 1});
    else if (src->alphaChannel > 0 || dst->alphaChannel > 0)
        for (int k = 0; k + 1 < dst->nChannels; ++k)
            passes.push_back({k, k});
    else
        for (int k = 0; k < dst->nChannels; ++k)
            passes.push_back({k, k});

    const int n = isWide(type) ? 5 : 3, a = n / 2;
    const int W = static_cast<int>(w), H = static_cast<int>(h);
    // Starts a pixels up and left of the region, so the window at (x, y) covers fetched columns x
    // to x + n - 1 and is centred on output pixel (x, y). A 10-pixel width needs 14 columns for a
    // 5x5 filter.
    Bordered b(src, s.x - a, s.y - a, W + n - 1, H + n - 1);
    if (!b.data)
        return out;
    const unsigned depth = src->depth;

    auto written = [&](int x, int y) {
        if (src->mask && !maskBit(src->mask, sm.x + x, sm.y + y))
            return false;
        if (dst->mask && !maskBit(dst->mask, dm.x + x, dm.y + y))
            return false;
        return true;
    };
    auto floatValue = [&](int x, int y, int c) {
        const uint32_t bits = b.bits(x, y, c);
        // 32S samples beyond 24 significant bits lose their low bits here, before any filtering.
        return depth == ZOF_DEPTH_32F ? floatOfBits(bits) : modelNearestFloat(static_cast<double>(integerValue(depth, bits)));
    };
    auto put = [&](int x, int y, int c, uint32_t bits) {
        if (written(x, y))
            setSample(&view, d.x + x, d.y + y, c, bits);
    };
    // Integer depths round to an integer first and saturate afterwards; 32F keeps the bits of the
    // result unchanged.
    auto storeFloat = [&](int x, int y, int c, float result) {
        if (depth == ZOF_DEPTH_32F)
            put(x, y, c, bitsOfFloat(result));
        else
            put(x, y, c, static_cast<uint32_t>(saturate(depth, modelNearestInteger(result))));
    };

    const bool floatRows = depth == ZOF_DEPTH_32S || depth == ZOF_DEPTH_32F;
    for (const auto &pass : passes) {
        const int from = pass.first, to = pass.second;
        // This filter is computed over the whole region before anything is stored, since its
        // running sums need every pixel, masked or not.
        if (floatRows && type == ZOF_FIXED_HIPASS_5X5) {
            const std::vector<float> r =
                floatHipass(W, H, [&](int x, int y) { return floatValue(x, y, from); });
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    storeFloat(x, y, to, r[static_cast<size_t>(y) * W + x]);
            continue;
        }
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                if (depth == ZOF_DEPTH_1U) {
                    long long v[25];
                    for (int r = 0; r < n; ++r)
                        for (int c = 0; c < n; ++c)
                            v[r * n + c] = b.bits(x + c, y + r, 0);
                    put(x, y, to, bitWindow(type, v) ? 1u : 0u);
                } else if (floatRows || type == ZOF_FIXED_GAUSS_5X5) {
                    float v[25];
                    for (int r = 0; r < n; ++r)
                        for (int c = 0; c < n; ++c)
                            v[r * n + c] = floatValue(x + c, y + r, from);
                    storeFloat(x, y, to, floatWindow(type, v));
                } else {
                    long long v[25];
                    for (int r = 0; r < n; ++r)
                        for (int c = 0; c < n; ++c)
                            v[r * n + c] = integerValue(depth, b.bits(x + c, y + r, from));
                    long long result = exactSum(type, v, n);
                    // The divisors are the sums of the weights, 16 and 8, so a flat area keeps its
                    // value. The other filters reaching this point have weights summing to 0 and
                    // are stored undivided.
                    if (type == ZOF_FIXED_GAUSS_3X3)
                        result = divideNearest(result, 16);
                    else if (type == ZOF_FIXED_SHARPEN_3X3)
                        result = divideNearest(result, 8);
                    put(x, y, to, static_cast<uint32_t>(saturate(depth, result)));
                }
            }
    }
    return out;
}
