/*
 * Computes reference box-blur means in integer arithmetic, with the rounding steps written out.
 * blurModel gathers window sums through the caller's sample function and hands each to
 * blurModelMean, which multiplies by the single-precision scale, rounds and returns stored bits.
 * Integer depths sum each window afresh, while 32S and 32F carry running column and window sums
 * whose roundings depend on the order of the steps. For 32F the sums count sixteenths, and
 * blurModelMean takes that factor out again through its shift.
 */
#include "support/common/blur_model.h"

#include <math.h>
#include <string.h>

#include "TovakZofHU.h"

namespace {

const int kFloatFraction = 4;

bool isWide(unsigned depth) { return depth == ZOF_DEPTH_32S || depth == ZOF_DEPTH_32F; }

// v rounded toward zero to `bits` significant bits.
long long roundTowardZero(long long v, int bits)
{
    // Negating in unsigned arithmetic cannot overflow. Clearing low bits of the magnitude moves
    // both signs toward zero: -23 at 4 bits has length 5, loses one bit and gives -22.
    unsigned long long a = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    int length = 0;
    for (unsigned long long t = a; t; t >>= 1)
        ++length;
    if (length > bits)
        a = (a >> (length - bits)) << (length - bits);
    return v < 0 ? -static_cast<long long>(a) : static_cast<long long>(a);
}

} // namespace

float blurScale(int nCols, int nRows)
{
    // Called under the default rounding to nearest.
    const double n = static_cast<double>(nCols) * nRows;
    return static_cast<float>(1.0 / n);
}

long long blurModelValue(unsigned depth, uint32_t bits)
{
    switch (depth) {
    case ZOF_DEPTH_8S: return static_cast<int8_t>(bits);
    case ZOF_DEPTH_16S: return static_cast<int16_t>(bits);
    case ZOF_DEPTH_32S: return static_cast<int32_t>(bits);
    // Counting in sixteenths makes the value an integer: 1.5 becomes 24. The cast would cut off
    // any finer fraction.
    case ZOF_DEPTH_32F: {
        float f;
        memcpy(&f, &bits, 4);
        return static_cast<long long>(ldexp(static_cast<double>(f), kFloatFraction));
    }
    default: return bits;
    }
}

uint32_t blurStoredBits(unsigned depth, long long value)
{
    switch (depth) {
    case ZOF_DEPTH_1U: return static_cast<uint32_t>(value & 1);
    case ZOF_DEPTH_8U:
    case ZOF_DEPTH_8S: return static_cast<uint32_t>(value & 0xFF);
    case ZOF_DEPTH_16U:
    case ZOF_DEPTH_16S: return static_cast<uint32_t>(value & 0xFFFF);
    case ZOF_DEPTH_32F: {
        float f = static_cast<float>(ldexp(static_cast<double>(value), -kFloatFraction));
        uint32_t bits;
        memcpy(&bits, &f, 4);
        return bits;
    }
    default: return static_cast<uint32_t>(value);
    }
}

uint32_t blurModelMean(unsigned depth, long long window, float scale)
{
    // scale = m x 2^e, m of 24 bits; the product is exact while |window| < 2^40.
    int ex = 0;
    const double f = frexp(static_cast<double>(scale), &ex);
    const unsigned long long m = static_cast<unsigned long long>(ldexp(f, 24));
    const int fraction = depth == ZOF_DEPTH_32F ? kFloatFraction : 0;
    // Truncation can lose a whole unit: for 5x5 the scale gives m = 10737418, ex = -4 and shift
    // 28, so a window sum of 25 makes 268435450, just under 2^28, and an integer mean of 0.
    const int shift = 24 - ex + fraction;
    const unsigned long long a =
        window < 0 ? 0ULL - static_cast<unsigned long long>(window) : static_cast<unsigned long long>(window);
    const unsigned long long product = a * m;
    if (depth == ZOF_DEPTH_1U) // count x scale >= 1/2
        return product >= (1ULL << (shift - 1)) ? 1u : 0u;
    if (depth == ZOF_DEPTH_32F) {
        // Cutting the product to 24 bits first leaves the conversion to float nothing to round.
        const double v = ldexp(static_cast<double>(roundTowardZero(static_cast<long long>(product), 24)), -shift);
        const float r = static_cast<float>(window < 0 ? -v : v);
        uint32_t bits;
        memcpy(&bits, &r, 4);
        return bits;
    }
    // The magnitude is shifted and the sign put back afterwards, which truncates toward zero;
    // shifting a negative value would round down.
    long long t = static_cast<long long>(product >> shift);
    if (window < 0)
        t = -t;
    if (t > INT32_MAX)
        t = INT32_MAX;
    if (t < INT32_MIN)
        t = INT32_MIN;
    return blurStoredBits(depth, t);
}

std::vector<uint32_t> blurModel(unsigned depth, const std::function<long long(int, int)> &sample, int width,
                                int height, int nCols, int nRows, float scale)
{
    std::vector<uint32_t> out(static_cast<size_t>(width) * height);
    if (!isWide(depth)) {
        // Integer sums are exact in any order: each window summed afresh.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                long long w = 0;
                for (int j = 0; j < nRows; ++j)
                    for (int i = 0; i < nCols; ++i)
                        w += sample(x + i, y + j);
                out[static_cast<size_t>(y) * width + x] = blurModelMean(depth, w, scale);
            }
        return out;
    }
    // Column sums in single precision, the window in double, each step
    // rounded toward zero; the differences of samples are exact.
    const int n = width + nCols;
    // One column more than the windows cover, because the slide after the last x still reads
    // s[width + nCols - 1].
    std::vector<long long> s(static_cast<size_t>(n), 0);
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < nRows; ++j)
            s[k] = roundTowardZero(s[k] + sample(k, j), 24);
    for (int y = 0; y < height; ++y) {
        long long w = 0;
        for (int i = 0; i < nCols; ++i)
            w = roundTowardZero(w + s[i], 53);
        for (int x = 0; x < width; ++x) {
            out[static_cast<size_t>(y) * width + x] = blurModelMean(depth, w, scale);
            // The difference is rounded before it joins w, and w keeps the roundings of earlier
            // steps along the row.
            w = roundTowardZero(w + roundTowardZero(s[x + nCols] - s[x], 53), 53);
        }
        // The step after the last y still reads row height + nRows - 1, so sample must answer
        // there.
        for (int k = 0; k < n; ++k)
            s[k] = roundTowardZero((sample(k, y + nRows) - sample(k, y)) + s[k], 24);
    }
    return out;
}
