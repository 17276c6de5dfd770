// The box blur: every output pixel is the mean of an nCols x nRows window of
// source pixels.  The front end checks, prepares the mask and the bordered
// copies and walks tiles; the row kernels keep running column sums, so a
// pixel costs the same whatever the window.
#include "filters/zofBlur.h"

#include <stdint.h>

#include "core/ownmem.h"
#include "platform/platform.h"

namespace {

// ---- sample access -------------------------------------------------------
// Samples are addressed by their index within a row; 1U rows hold 8 pixels a
// byte, most significant bit first.

template <class S>
struct WordSamples {
    using Sample = S;
    static S load(const unsigned char *row, ptrdiff_t i) { return reinterpret_cast<const S *>(row)[i]; }
    static void store(unsigned char *row, ptrdiff_t i, S value) { reinterpret_cast<S *>(row)[i] = value; }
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
// (the leaving sample subtracted from the entering one first); open / slide:
// the window starts from, and steps along, the column sums; mean: the stored
// output.  kTruncates: the kernel runs with rounding toward zero.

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
    static Window slide(Window w, ColSum in, ColSum out) { return w + (in - out); }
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
    static Window slide(Window w, ColSum in, ColSum out) { return w + (in - out); }
    static int mean(Window w, float scale)
    {
        return static_cast<double>(w) * static_cast<double>(scale) >= 0.5 ? 1 : 0;
    }
};

// 32S and 32F: single-precision column sums and a double-precision window.
// Each column-sum step is formed in double precision and rounded once to
// single: the 32S difference of two samples (33 bits) and its sum with a
// column sum below 2^53 are exact there, and rounding toward zero to double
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
    static double slide(double w, float in, float out)
    {
        return w + (static_cast<double>(in) - static_cast<double>(out));
    }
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

// ---- the running sums ----------------------------------------------------

// One pass over L interleaved lanes (L > 1: the pixel's samples side by side,
// pixel step L) or over one channel (L = 1, any pixel step).  The first nOut
// lanes are written.  Kept out of line so that none of its arithmetic is
// moved across the control-word calls around it.
template <class B, int L>
__attribute__((noinline)) void blurLanes(const ZofBlurRect &r, const unsigned char *src,
                                         unsigned char *dst, int nOut, typename B::ColSum *sums)
{
    using ColSum = typename B::ColSum;
    using Window = typename B::Window;
    const ptrdiff_t count = static_cast<ptrdiff_t>(r.width + r.nCols) * L;
    const ptrdiff_t srcPixel = L > 1 ? L : r.src.pixelStep;
    const ptrdiff_t srcBase = r.src.bitOffset;
    const ptrdiff_t dstPixel = r.dst.pixelStep;
    const ptrdiff_t dstBase = r.dst.bitOffset;
    const bool contiguous = srcPixel == L;
    ColSum *__restrict s = sums;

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
        unsigned char *out = dst + y * r.dst.step;
        const unsigned char *mask = r.mask ? r.mask + y * r.maskStep : nullptr;
        for (int x = 0; x < r.width; ++x) {
            if (!mask || BitSamples::load(mask, r.maskBitOffset + x))
                for (int l = 0; l < L; ++l)
                    if (l < nOut)
                        B::store(out + l * r.dst.channelStep, dstBase + x * dstPixel, B::mean(acc[l], r.scale));
            const ColSum *in = s + static_cast<ptrdiff_t>(x + r.nCols) * L;
            const ColSum *leaving = s + static_cast<ptrdiff_t>(x) * L;
            for (int l = 0; l < L; ++l)
                acc[l] = B::slide(acc[l], in[l], leaving[l]);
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

template <class B>
int runBlur(const ZofBlurRect *r)
{
    using ColSum = typename B::ColSum;
    const int lanes = r->srcLanes;
    // All channels of a pixel-order row in one pass: the samples of a pixel
    // are summed side by side (an alpha channel among them is summed but not
    // stored).
    const bool interleaved = lanes >= 2 && lanes <= 4 && r->src.pixelStep == lanes &&
                             r->src.channelStep == static_cast<ptrdiff_t>(sizeof(typename B::Sample)) &&
                             r->nChannels <= lanes;
    const int L = interleaved ? lanes : 1;
    const long long entries = (static_cast<long long>(r->width) + r->nCols) * L;
    auto *sums = static_cast<ColSum *>(ownAlignedAllocSize(entries * static_cast<long long>(sizeof(ColSum))));
    if (!sums)
        return 0;

    unsigned entry = 0;
    if (B::kTruncates) {
        entry = platControlFp(0, 0);
        platControlFp(kPlatRcChop, kPlatMcwRc);
    }
    const auto *src = static_cast<const unsigned char *>(r->src.data);
    auto *dst = static_cast<unsigned char *>(r->dst.data);
    switch (L) {
    case 2: blurLanes<B, 2>(*r, src, dst, r->nChannels, sums); break;
    case 3: blurLanes<B, 3>(*r, src, dst, r->nChannels, sums); break;
    case 4: blurLanes<B, 4>(*r, src, dst, r->nChannels, sums); break;
    default:
        for (int c = 0; c < r->nChannels; ++c)
            blurLanes<B, 1>(*r, src + c * r->src.channelStep, dst + c * r->dst.channelStep, 1, sums);
        break;
    }
    if (B::kTruncates)
        platControlFp(entry & kPlatMcwRc, kPlatMcwRc);
    ownAlignedFree(sums);
    return 1;
}

// The narrow form (32-bit sums, single-precision mean) where the largest
// window magnitude converts exactly to single precision, else 64-bit sums.
template <class S>
int runInteger(const ZofBlurRect *r, double largest)
{
    const double window = static_cast<double>(r->nCols) * r->nRows * largest;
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
int ownBlur8s(const ZofBlurRect *r) { return runInteger<int8_t>(r, 128.0); }
int ownBlur16u(const ZofBlurRect *r) { return runInteger<uint16_t>(r, 65535.0); }
int ownBlur16s(const ZofBlurRect *r) { return runInteger<int16_t>(r, 32768.0); }
int ownBlur32s(const ZofBlurRect *r) { return runBlur<WideBlur<int32_t>>(r); }
int ownBlur32f(const ZofBlurRect *r) { return runBlur<WideBlur<float>>(r); }
