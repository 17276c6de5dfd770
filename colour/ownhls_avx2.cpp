// The HLS row kernels with AVX2: four pixels a step, each in one double lane
// that runs the plain kernel's operations in its order (no fused
// multiply-add: this file is built with -mno-fma), every branch of the plain
// kernel computed and the lane's one chosen, so each lane is the plain
// kernel's result under any rounding mode.  No lane divides by zero.
//
// Compiled with -mavx2 for this file alone.  Nothing here may be an inline
// or template function that another file also instantiates (the linker
// could keep this file's copy for callers on processors without AVX2), so
// every helper is in the anonymous namespace, only C headers are used, and
// the depths' constants are written here again.
#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "colour/ownhls.h"

namespace {

// The constants of a depth, as doubles (three are one unit in the last
// place off the quotient they stand for, so they are literals).
struct Scale8u {
    static constexpr double kFull = 255.0;
    static constexpr double kHalf = 127.5;
    static constexpr double kTwoFull = 510.0;
    static constexpr double kFullBy360 = 0.7083333333333334;
    static constexpr double k360ByFull = 1.4117647058823528;
    static constexpr double kInvFull = 0.00392156862745098;
    static constexpr double kOffset = 0.0;
};

struct Scale16u {
    static constexpr double kFull = 65535.0;
    static constexpr double kHalf = 32767.5;
    static constexpr double kTwoFull = 131070.0;
    static constexpr double kFullBy360 = 182.04166666666669;
    static constexpr double k360ByFull = 0.005493247882810711;
    static constexpr double kInvFull = 1.5259021896696422e-05;
    static constexpr double kOffset = 0.0;
};

// Intensities are the samples + 2^31, so that the darkest sample is 0.
struct Scale32s {
    static constexpr double kFull = 4294967295.0;
    static constexpr double kHalf = 2147483647.5;
    static constexpr double kTwoFull = 8589934590.0;
    static constexpr double kFullBy360 = 11930464.708333334;
    static constexpr double k360ByFull = 8.38190317349087e-08;
    static constexpr double kInvFull = 2.3283064370807974e-10;
    static constexpr double kOffset = 2147483648.0;
};

const double kSixtieth = 0.016666666666666666;

template <class T>
int32_t loadSample(const void *base, ptrdiff_t index)
{
    T v;
    memcpy(&v, static_cast<const unsigned char *>(base) + index * static_cast<ptrdiff_t>(sizeof(T)), sizeof v);
    return static_cast<int32_t>(v);
}

template <class T>
void storeSample(void *base, ptrdiff_t index, int32_t value)
{
    const T v = static_cast<T>(value);
    memcpy(static_cast<unsigned char *>(base) + index * static_cast<ptrdiff_t>(sizeof(T)), &v, sizeof v);
}

// How the three channels of a row lie: each in a run of its own (planes, a
// step of 1), pixels of exactly three samples in channel order (a step of 3),
// or anything else, taken sample by sample.
enum Layout { kAny, kRuns, kPixels3 };

template <class T>
Layout layoutOf(const void *c0, const void *c1, const void *c2, int step)
{
    if (step == 1)
        return kRuns;
    const unsigned char *p = static_cast<const unsigned char *>(c0);
    if (step == 3 && static_cast<const unsigned char *>(c1) == p + sizeof(T) &&
        static_cast<const unsigned char *>(c2) == p + 2 * sizeof(T))
        return kPixels3;
    return kAny;
}

// Three channels of eight pixels, as int32 lanes.
struct Eight {
    __m256i c0, c1, c2;
};

// Three channels of four pixels.
struct Four {
    __m128i c0, c1, c2;
};

// Channel samples of eight pixels from pixel q on: `lanes` (1 .. 8) of them,
// the last repeated beyond.
template <class T>
__m256i anySamples(const void *base, int step, ptrdiff_t q, int lanes)
{
    const ptrdiff_t last = q + lanes - 1;
    auto at = [&](ptrdiff_t k) { return loadSample<T>(base, (q + k < last ? q + k : last) * step); };
    return _mm256_setr_epi32(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7));
}

template <class T>
__m256i runSamples(const void *base, ptrdiff_t q)
{
    const unsigned char *p = static_cast<const unsigned char *>(base) + q * static_cast<ptrdiff_t>(sizeof(T));
    if (sizeof(T) == 1)
        return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)));
    if (sizeof(T) == 2)
        return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

__m128i bytes(const signed char *m) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(m)); }

// Byte shuffles between eight 8U pixels of three samples (byte 3k + c is
// channel c of pixel k) and the channels' runs; -1 clears.
//   kFront[c], kBack[c]: channel c of pixels 0 .. 4 from bytes 0 .. 15 and of
//   pixels 5 .. 7 from bytes 8 .. 23 (so nothing past the eighth pixel is
//   read);
//   kToPixels[0], [1]: bytes 0 .. 15 from channels 0 and 1 (bytes k and 8 + k
//   of one vector) and from channel 2; [2], [3]: bytes 16 .. 23 likewise.
const signed char kFront[3][16] = {{0, 3, 6, 9, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
                                   {1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
                                   {2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}};
const signed char kBack[3][16] = {{-1, -1, -1, -1, -1, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1},
                                  {-1, -1, -1, -1, -1, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1},
                                  {-1, -1, -1, -1, -1, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1}};
const signed char kToPixels[4][16] = {{0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5},
                                      {-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1},
                                      {13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1},
                                      {-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1}};

__m256i channelOf3(__m128i front, __m128i back, int c)
{
    return _mm256_cvtepu8_epi32(
        _mm_or_si128(_mm_shuffle_epi8(front, bytes(kFront[c])), _mm_shuffle_epi8(back, bytes(kBack[c]))));
}

// Twenty-four 16U or 32S samples of three-sample pixels (sample 3k + c is
// channel c of pixel k) in three vectors of eight int32 lanes, and the
// channels: lane e % 8 of vector e / 8 holds sample e, and for each channel
// those lanes are distinct, so two blends gather a channel's samples into
// one vector and a permute puts them in order; storing, one permute of each
// channel by the pixel of each lane and two blends by its channel.
const int kChannelOrder[3][8] = {{0, 3, 6, 1, 4, 7, 2, 5}, {1, 4, 7, 2, 5, 0, 3, 6}, {2, 5, 0, 3, 6, 1, 4, 7}};
const int kLanePixels[3][8] = {{0, 0, 0, 1, 1, 1, 2, 2}, {2, 3, 3, 3, 4, 4, 4, 5}, {5, 5, 6, 6, 6, 7, 7, 7}};

__m256i lanes(const int *v) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(v)); }

template <int kFirst, int kSecond>
__m256i blend3(__m256i a, __m256i b, __m256i c)
{
    return _mm256_blend_epi32(_mm256_blend_epi32(a, b, kFirst), c, kSecond);
}

template <class T>
__m256i wideSamples(const unsigned char *p, int k)
{
    if (sizeof(T) == 2)
        return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p) + k));
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p) + k);
}

template <class T>
Eight widePixels3(const unsigned char *p)
{
    const __m256i v0 = wideSamples<T>(p, 0), v1 = wideSamples<T>(p, 1), v2 = wideSamples<T>(p, 2);
    return Eight{_mm256_permutevar8x32_epi32(blend3<0x92, 0x24>(v0, v1, v2), lanes(kChannelOrder[0])),
                 _mm256_permutevar8x32_epi32(blend3<0x24, 0x49>(v0, v1, v2), lanes(kChannelOrder[1])),
                 _mm256_permutevar8x32_epi32(blend3<0x49, 0x92>(v0, v1, v2), lanes(kChannelOrder[2]))};
}

// Vector k of the twenty-four samples of eight pixels' channels.
template <int kFirst, int kSecond>
__m256i pixelVector(const Eight &v, const int *pixels)
{
    const __m256i at = lanes(pixels);
    return blend3<kFirst, kSecond>(_mm256_permutevar8x32_epi32(v.c0, at), _mm256_permutevar8x32_epi32(v.c1, at),
                                   _mm256_permutevar8x32_epi32(v.c2, at));
}

// The three channels of eight pixels from pixel q on (`lanes` of them).
template <class T>
Eight loadPixels(const void *c0, const void *c1, const void *c2, int step, Layout layout, ptrdiff_t q, int lanes)
{
    if (sizeof(T) > 1 && lanes == 8 && layout == kPixels3)
        return widePixels3<T>(static_cast<const unsigned char *>(c0) + 3 * q * static_cast<ptrdiff_t>(sizeof(T)));
    if (lanes == 8 && layout == kPixels3) {
        const unsigned char *p = static_cast<const unsigned char *>(c0) + 3 * q;
        const __m128i front = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i back = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 8));
        return Eight{channelOf3(front, back, 0), channelOf3(front, back, 1), channelOf3(front, back, 2)};
    }
    if (lanes == 8 && layout == kRuns)
        return Eight{runSamples<T>(c0, q), runSamples<T>(c1, q), runSamples<T>(c2, q)};
    return Eight{anySamples<T>(c0, step, q, lanes), anySamples<T>(c1, step, q, lanes),
                 anySamples<T>(c2, step, q, lanes)};
}

// Eight int32 lanes as eight 8U or 16U samples (every value is in range).
__m128i narrowSamples(__m256i v, int size)
{
    const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    return size == 1 ? _mm_packus_epi16(words, words) : words;
}

template <class T>
void storeRun(void *base, ptrdiff_t q, __m256i v)
{
    unsigned char *p = static_cast<unsigned char *>(base) + q * static_cast<ptrdiff_t>(sizeof(T));
    if (sizeof(T) == 4)
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v);
    else if (sizeof(T) == 2)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p), narrowSamples(v, 2));
    else
        _mm_storel_epi64(reinterpret_cast<__m128i *>(p), narrowSamples(v, 1));
}

// Stores vector k of twenty-four 16U or 32S samples.
template <class T>
void storeWide(unsigned char *p, int k, __m256i v)
{
    if (sizeof(T) == 2)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p) + k, narrowSamples(v, 2));
    else
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(p) + k, v);
}

// Stores the `lanes` first of eight pixels' three channels from pixel q on.
template <class T>
void storePixels(void *d0, void *d1, void *d2, int step, Layout layout, ptrdiff_t q, int lanes, const Eight &v)
{
    if (sizeof(T) > 1 && lanes == 8 && layout == kPixels3) {
        unsigned char *p = static_cast<unsigned char *>(d0) + 3 * q * static_cast<ptrdiff_t>(sizeof(T));
        storeWide<T>(p, 0, pixelVector<0x92, 0x24>(v, kLanePixels[0]));
        storeWide<T>(p, 1, pixelVector<0x24, 0x49>(v, kLanePixels[1]));
        storeWide<T>(p, 2, pixelVector<0x49, 0x92>(v, kLanePixels[2]));
        return;
    }
    if (lanes == 8 && layout == kPixels3) {
        const __m128i hl = _mm_unpacklo_epi64(narrowSamples(v.c0, 1), narrowSamples(v.c1, 1));
        const __m128i s = narrowSamples(v.c2, 1);
        unsigned char *p = static_cast<unsigned char *>(d0) + 3 * q;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm_or_si128(_mm_shuffle_epi8(hl, bytes(kToPixels[0])),
                                                                     _mm_shuffle_epi8(s, bytes(kToPixels[1]))));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(p + 16), _mm_or_si128(_mm_shuffle_epi8(hl, bytes(kToPixels[2])),
                                                                          _mm_shuffle_epi8(s, bytes(kToPixels[3]))));
        return;
    }
    if (lanes == 8 && layout == kRuns) {
        storeRun<T>(d0, q, v.c0);
        storeRun<T>(d1, q, v.c1);
        storeRun<T>(d2, q, v.c2);
        return;
    }
    int32_t values[3][8];
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(values[0]), v.c0);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(values[1]), v.c1);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(values[2]), v.c2);
    for (int i = 0; i < lanes; ++i) {
        storeSample<T>(d0, (q + i) * step, values[0][i]);
        storeSample<T>(d1, (q + i) * step, values[1][i]);
        storeSample<T>(d2, (q + i) * step, values[2][i]);
    }
}

// Lanes 0 .. 3 or 4 .. 7 of eight int32 as doubles.
__m256d lowDoubles(__m256i v) { return _mm256_cvtepi32_pd(_mm256_castsi256_si128(v)); }
__m256d highDoubles(__m256i v) { return _mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1)); }

// Their intensities.
template <class S>
__m256d intensities(__m256d d)
{
    return S::kOffset != 0.0 ? _mm256_add_pd(d, _mm256_set1_pd(S::kOffset)) : d;
}

// The stored samples of scaled values: truncated toward zero after taking
// the offset off, whatever the rounding mode.
template <class S>
__m128i stored(__m256d v)
{
    return _mm256_cvttpd_epi32(S::kOffset != 0.0 ? _mm256_sub_pd(v, _mm256_set1_pd(S::kOffset)) : v);
}

// The low halves of four 64-bit lanes.
__m128i narrow(__m256i v)
{
    return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
}

__m256d select(__m256d mask, __m256d yes, __m256d no) { return _mm256_blendv_pd(no, yes, mask); }
__m256d less(__m256d a, __m256d b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
__m256d equal(__m256d a, __m256d b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
__m256d set(double v) { return _mm256_set1_pd(v); }

// A row's pixels eight at a time: `convert` turns four pixels' three source
// channels (as doubles, and the stored second channel) into their three
// stored channels.  All eight pixels are loaded before the first is stored.
template <class T, class Convert>
__attribute__((flatten)) void eightAtATime(const void *c0, const void *c1, const void *c2, void *d0, void *d1,
                                           void *d2, int count, int srcStep, int dstStep, Convert convert)
{
    if (count <= 0)
        return;
    const Layout in = layoutOf<T>(c0, c1, c2, srcStep), out = layoutOf<T>(d0, d1, d2, dstStep);
    const ptrdiff_t pixels = (static_cast<ptrdiff_t>(count) + dstStep - 1) / dstStep;
    for (ptrdiff_t q = 0; q < pixels; q += 8) {
        const int lanes = pixels - q < 8 ? static_cast<int>(pixels - q) : 8;
        const Eight v = loadPixels<T>(c0, c1, c2, srcStep, in, q, lanes);
        const Four lo = convert(lowDoubles(v.c0), lowDoubles(v.c1), lowDoubles(v.c2), _mm256_castsi256_si128(v.c1));
        const Four hi = convert(highDoubles(v.c0), highDoubles(v.c1), highDoubles(v.c2),
                                _mm256_extracti128_si256(v.c1, 1));
        storePixels<T>(d0, d1, d2, dstStep, out, q, lanes,
                       Eight{_mm256_set_m128i(hi.c0, lo.c0), _mm256_set_m128i(hi.c1, lo.c1),
                             _mm256_set_m128i(hi.c2, lo.c2)});
    }
}

template <class T, class S>
void rgbToHls(const void *c0, const void *c1, const void *c2, void *d0, void *d1, void *d2, int count,
              int srcStep, int dstStep, char letter)
{
    const bool redFirst = letter == 'R';
    eightAtATime<T>(c0, c1, c2, d0, d1, d2, count, srcStep, dstStep, [&](__m256d v0, __m256d v1, __m256d v2,
                                                                           __m128i) {
        const __m256d r = intensities<S>(redFirst ? v0 : v2);
        const __m256d g = intensities<S>(v1);
        const __m256d b = intensities<S>(redFirst ? v2 : v0);
        const __m256d max = _mm256_max_pd(_mm256_max_pd(r, g), b);
        const __m256d min = _mm256_min_pd(_mm256_min_pd(r, g), b);
        const __m256d sum = _mm256_add_pd(max, min);
        const __m256d l = _mm256_mul_pd(set(0.5), sum);
        const __m256d diff = _mm256_sub_pd(max, min);
        // Saturation: diff / sum in the darker half, else diff / (2 full -
        // sum).  Intensities are whole numbers, so both divisors are at
        // least 1 where diff is not 0; where it is, 1 stands in for a divisor
        // that may be 0, and s is 0 as it must be.
        const __m256d darker = _mm256_cmp_pd(l, set(S::kHalf), _CMP_LE_OQ);
        const __m256d denominator = select(darker, sum, _mm256_sub_pd(set(S::kTwoFull), sum));
        const __m256d s = _mm256_div_pd(diff, _mm256_max_pd(denominator, set(1.0)));
        // Hue from the channel that holds the maximum: red wins a tie, then
        // green.
        const __m256d redMax = equal(r, max);
        const __m256d greenMax = equal(g, max); // looked at only where red's is not
        const __m256d numerator = select(redMax, _mm256_sub_pd(g, b),
                                         select(greenMax, _mm256_sub_pd(b, r), _mm256_sub_pd(r, g)));
        // Where diff is 0 so is the numerator, red holds the maximum, and h
        // is 0.
        const __m256d degrees = _mm256_mul_pd(_mm256_div_pd(numerator, _mm256_max_pd(diff, set(1.0))), set(60.0));
        __m256d h = select(redMax, degrees, _mm256_add_pd(degrees, select(greenMax, set(120.0), set(240.0))));
        h = select(less(h, set(0.0)), _mm256_add_pd(h, set(360.0)), h);
        return Four{stored<S>(_mm256_mul_pd(h, set(S::kFullBy360))), stored<S>(l),
                    stored<S>(_mm256_mul_pd(s, set(S::kFull)))};
    });
}

// One channel of HLS to RGB at hue x (degrees).
__m256d hlsValue(__m256d m1, __m256d m2, __m256d x)
{
    const __m256d spread = _mm256_sub_pd(m2, m1);
    const __m256d rising = _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(spread, set(kSixtieth)), x), m1);
    const __m256d falling =
        _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(spread, _mm256_sub_pd(set(240.0), x)), set(kSixtieth)), m1);
    return select(less(x, set(60.0)), rising,
                  select(less(x, set(180.0)), m2, select(less(x, set(240.0)), falling, m1)));
}

template <class T, class S>
void hlsToRgb(const void *c0, const void *c1, const void *c2, void *d0, void *d1, void *d2, int count,
              int srcStep, int dstStep, char letter)
{
    const bool redFirst = letter == 'R';
    eightAtATime<T>(c0, c1, c2, d0, d1, d2, count, srcStep, dstStep, [&](__m256d v0, __m256d v1, __m256d v2,
                                                                           __m128i storedL) {
        const __m256d h = _mm256_mul_pd(intensities<S>(v0), set(S::k360ByFull));
        const __m256d l = _mm256_mul_pd(intensities<S>(v1), set(S::kInvFull));
        const __m256d s = _mm256_mul_pd(intensities<S>(v2), set(S::kInvFull));
        const __m256d m2 = select(_mm256_cmp_pd(l, set(0.5), _CMP_LE_OQ), _mm256_mul_pd(_mm256_add_pd(set(1.0), s), l),
                                  _mm256_sub_pd(_mm256_add_pd(l, s), _mm256_mul_pd(s, l)));
        const __m256d m1 = _mm256_sub_pd(_mm256_add_pd(l, l), m2);
        __m256d hr = _mm256_add_pd(h, set(120.0));
        hr = select(_mm256_cmp_pd(hr, set(360.0), _CMP_GT_OQ), _mm256_sub_pd(hr, set(360.0)), hr);
        __m256d hb = _mm256_sub_pd(h, set(120.0));
        hb = select(less(hb, set(0.0)), _mm256_add_pd(hb, set(360.0)), hb);
        const __m128i red = stored<S>(_mm256_mul_pd(hlsValue(m1, m2, hr), set(S::kFull)));
        const __m128i green = stored<S>(_mm256_mul_pd(hlsValue(m1, m2, h), set(S::kFull)));
        const __m128i blue = stored<S>(_mm256_mul_pd(hlsValue(m1, m2, hb), set(S::kFull)));
        // A grey pixel keeps its stored L in all three channels.
        const __m128i isGrey = narrow(_mm256_castpd_si256(equal(s, set(0.0))));
        const __m128i first = _mm_blendv_epi8(redFirst ? red : blue, storedL, isGrey);
        const __m128i last = _mm_blendv_epi8(redFirst ? blue : red, storedL, isGrey);
        return Four{first, _mm_blendv_epi8(green, storedL, isGrey), last};
    });
}

} // namespace

// The 32-bit DLL is called with a 4-byte aligned stack: each entry realigns
// it, so that 32-byte spills below are aligned.
#define ZOF_HLS_AVX2_ENTRY(name, body, T, S)                                                                     \
    __attribute__((force_align_arg_pointer)) void name(const void *c0, const void *c1, const void *c2, void *d0, \
                                                       void *d1, void *d2, int count, int srcStep, int dstStep,  \
                                                       char letter)                                              \
    {                                                                                                            \
        body<T, S>(c0, c1, c2, d0, d1, d2, count, srcStep, dstStep, letter);                                     \
    }

ZOF_HLS_AVX2_ENTRY(ownRGB2HLS_8uAvx2, rgbToHls, uint8_t, Scale8u)
ZOF_HLS_AVX2_ENTRY(ownRGB2HLS_16uAvx2, rgbToHls, uint16_t, Scale16u)
ZOF_HLS_AVX2_ENTRY(ownRGB2HLS_32sAvx2, rgbToHls, int32_t, Scale32s)
ZOF_HLS_AVX2_ENTRY(ownHLS2RGB_8uAvx2, hlsToRgb, uint8_t, Scale8u)
ZOF_HLS_AVX2_ENTRY(ownHLS2RGB_16uAvx2, hlsToRgb, uint16_t, Scale16u)
ZOF_HLS_AVX2_ENTRY(ownHLS2RGB_32sAvx2, hlsToRgb, int32_t, Scale32s)
