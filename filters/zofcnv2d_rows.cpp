// The row pipeline of the convolution: per-kernel responses on float rows,
// their combination, and the conversions between samples and float rows.
//
// Products and sums are formed in double precision and every write to a
// float row rounds to single precision once, so the order of the steps below
// is part of the result.  Float arithmetic runs in the caller's rounding
// mode; the integer roundings (stores, round-and-shift, 32-bit conversions)
// round to nearest with ties to even in every mode, built from truncating
// conversions and exact comparisons.
#include "filters/zofcnv2d.h"

#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <emmintrin.h>

#include "core/ownsample.h"
#include "core/zofsce.h"

namespace {

// Reads the sign from the bit pattern, so it also answers for -0.0 and for a NaN, where the
// comparison v < 0 is false.
inline bool signBit(float v)
{
    uint32_t bits;
    memcpy(&bits, &v, sizeof bits);
    return (bits >> 31) != 0;
}

// The nearest integer of v, ties to even, for -2^31 <= v < 2^31.  The
// truncation is mode-free; so is the fraction, which is exact (v and its
// truncation are within 1 of each other, and a truncation of a float of 2^23
// or more is the float itself).
inline int32_t nearestInRange(float v)
{
    const int32_t t = static_cast<int32_t>(v);
    const float f = v - static_cast<float>(t);
    // The tie test looks at the parity of the truncated value: 2.5 gives t = 2, which is even, and
    // stays 2; 3.5 gives t = 3 and goes up to 4; -1.5 gives t = -1, whose low bit is also 1, and
    // goes down to -2. The final addition cannot overflow, since values near the ends of the range
    // have no fraction.
    const int32_t odd = t & 1;
    const int32_t up = (f > 0.5f) | ((f == 0.5f) & odd);
    const int32_t down = (f < -0.5f) | ((f == -0.5f) & odd);
    return t + up - down;
}

// Steps down r rows of the window. The pitch is in bytes, as in ownConvolveRow, which takes
// multiples of it off a byte pointer.
inline const float *rowAt(const float *window, int r, int pitch)
{
    return reinterpret_cast<const float *>(ownRowPtr(window, r, pitch));
}

} // namespace

// Converts with saturation: infinities and large values go to the nearer end of the range, and a
// NaN goes to the end its sign bit selects.
int ownNearestInt32(float v)
{
    if (v != v)
        return signBit(v) ? INT32_MIN : INT32_MAX;
    // The limit is 2^31 because INT32_MAX itself has no float. The lower test is strict, since
    // -2^31 is a float and converts exactly.
    if (v >= 2147483648.0f)
        return INT32_MAX;
    if (v < -2147483648.0f)
        return INT32_MIN;
    return nearestInRange(v);
}

// A plain cast would round in the caller's mode once the integer needs more than 24 bits. This one
// gives the same float in every mode.
float ownNearestFloat(int v)
{
    // Up to 2^24 every integer is a float.
    if (v >= -16777216 && v <= 16777216)
        return static_cast<float>(v);
    // Keep the 24 leading bits of the magnitude, ties to even, then scale by
    // a power of two: both conversions are exact.
    const uint32_t m = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    // Here m is above 2^24, so the count of leading zeros is at most 7 and the shift lies between
    // 1 and 8. That keeps the shift by (shift - 1) below valid.
    const int shift = 8 - __builtin_clz(m);
    uint32_t q = m >> shift;
    const uint32_t rest = m & ((1u << shift) - 1u), half = 1u << (shift - 1);
    // For 16777217 the shift is 1, q = 8388608 and the rest equals half; q is even, so the result
    // is 16777216. For 16777219 q = 8388609 is odd, moves up to 8388610 and gives 16777220. A
    // carry to q = 2^24 is harmless, since that is still an exact float.
    if (rest > half || (rest == half && (q & 1u)))
        ++q;
    const float magnitude = static_cast<float>(static_cast<int32_t>(q)) * static_cast<float>(1u << shift);
    return v < 0 ? -magnitude : magnitude;
}

// Rounds to an integer first, then shifts, then returns to float. The right shift of a negative
// value goes toward minus infinity, so -5 shifted by 1 gives -3. Only the low five bits of the
// shift count are used.
float ownRoundShift(float v, int shiftRight)
{
    return ownNearestFloat(ownNearestInt32(v) >> (shiftRight & 31));
}

// ---- per-sample routines ------------------------------------------------

void ownZeroRow(float *row, int count) { ownFill32(0, row, count); }

// Merge for the first kernel of a set: it overwrites the accumulator, which is why ownConvolveRow
// never clears accRow before its loop.
void ownCopyRow(float *acc, const float *t, int count)
{
    for (int i = 0; i < count; ++i)
        acc[i] = t[i];
}

void ownAddRow(float *acc, const float *t, int count)
{
    for (int i = 0; i < count; ++i)
        acc[i] = static_cast<float>(static_cast<double>(acc[i]) + static_cast<double>(t[i]));
}

// The product of two floats fits in a double exactly, so the store is the only rounding. Each
// element depends on its own index alone, which lets the single-kernel path pass the same row as
// source and destination.
void ownSquareRow(float *acc, const float *t, int count)
{
    for (int i = 0; i < count; ++i)
        acc[i] = static_cast<float>(static_cast<double>(t[i]) * static_cast<double>(t[i]));
}

void ownAddSquares(float *acc, const float *t, int count)
{
    for (int i = 0; i < count; ++i) {
        // The square is exact in double; rounding happens in the addition and again when the sum
        // is stored as a float.
        const double v = t[i];
        acc[i] = static_cast<float>(static_cast<double>(acc[i]) + v * v);
    }
}

// Clears the sign bit through an integer copy, so no float arithmetic takes place. For a single
// kernel this replaces squaring followed by a square root, and it cannot overflow where the float
// square would.
void ownAbsRow(float *acc, const float *t, int count)
{
    for (int i = 0; i < count; ++i) {
        uint32_t bits;
        memcpy(&bits, t + i, sizeof bits);
        bits &= 0x7FFFFFFFu;
        memcpy(acc + i, &bits, sizeof bits);
    }
}

// A comparison with a NaN is false and keeps acc[i]. A NaN from a later kernel is therefore
// ignored, while one already in the accumulator stays. On equality the new value is taken, which
// matters only for zeros of different sign.
void ownMaxRow(float *acc, const float *t, int count)
{
    for (int i = 0; i < count; ++i)
        acc[i] = t[i] >= acc[i] ? t[i] : acc[i];
}

// Treats NaN and equal values in the same way as ownMaxRow.
void ownMinRow(float *acc, const float *t, int count)
{
    for (int i = 0; i < count; ++i)
        acc[i] = t[i] <= acc[i] ? t[i] : acc[i];
}

// The processor's square root, not the runtime's (which may differ for a
// NaN and touch errno).
void ownSqrtRow(float *row, int count)
{
    for (int i = 0; i < count; ++i) {
        const __m128d v = _mm_set_sd(static_cast<double>(row[i]));
        // The root is taken in double and rounded once to float. Only the low lane of the register
        // carries a value; the upper one is never read.
        row[i] = static_cast<float>(_mm_cvtsd_f64(_mm_sqrt_sd(v, v)));
    }
}

// Works in place as well: it serves as adjustFn on tmpRow, and as adjustMergeFn either on the
// single result or to start accRow from the first kernel.
void ownRoundShiftRow(float *acc, const float *t, int count, const ZofKernelOps *record)
{
    const int shift = record->shiftRight;
    for (int i = 0; i < count; ++i)
        acc[i] = ownRoundShift(t[i], shift);
}

// Each response is rounded and shifted before it is added, not the total afterwards. Two responses
// of 3 with a shift of 1 add up to 1 + 1 = 2, whereas shifting their sum of 6 would give 3.
void ownAddRoundShiftRow(float *acc, const float *t, int count, const ZofKernelOps *record)
{
    const int shift = record->shiftRight;
    for (int i = 0; i < count; ++i)
        acc[i] = static_cast<float>(static_cast<double>(acc[i]) +
                                    static_cast<double>(ownRoundShift(t[i], shift)));
}

// ---- conversions --------------------------------------------------------

namespace {

// Serves the 8-bit and 16-bit depths, whose values are all exact floats, so the cast does not
// depend on the rounding mode.
template <class T>
void depthToFloats(const void *src, float *dst, ptrdiff_t step, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = static_cast<float>(ownLoad<T>(src, i * step));
}

// A 32-bit sample may need rounding to fit a float, so this depth goes through ownNearestFloat
// instead of the cast.
template <>
void depthToFloats<int32_t>(const void *src, float *dst, ptrdiff_t step, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = ownNearestFloat(ownLoad<int32_t>(src, i * step));
}

// Saturation first (a NaN takes its sign's bound), then the rounding.
template <class T>
struct Saturate;

template <>
struct Saturate<uint8_t> {
    static uint8_t of(float v)
    {
        // The sign test sends negative values, -0.0 and negative NaNs to 0. A positive NaN fails v
        // < 255 and becomes 255. What remains is in range for nearestInRange, where 254.5 ties to
        // 254 and 254.7 rounds to 255.
        const float x = signBit(v) ? 0.0f : (v < 255.0f ? v : 255.0f);
        return static_cast<uint8_t>(nearestInRange(x));
    }
};

template <>
struct Saturate<uint16_t> {
    static uint16_t of(float v)
    {
        // Same scheme as for 8 bits; 65535 is an exact float, so the clamp itself adds no
        // rounding.
        const float x = signBit(v) ? 0.0f : (v < 65535.0f ? v : 65535.0f);
        return static_cast<uint16_t>(nearestInRange(x));
    }
};

// Saturates symmetrically by magnitude for the 8-bit and 16-bit signed types, where kHigh + 0.5 is
// an exact float. The 32-bit type has no such float and uses ownNearestInt32 instead.
template <class T, int kLow, int kHigh>
struct SaturateSigned {
    static T of(float v)
    {
        // One bound serves both ends. For int8_t it is 127.5: 127.4 rounds to 127 and 127.5
        // saturates to 127, while -127.4 rounds to -127 and -127.5 already takes -128, which is
        // also its nearest even integer.
        const float bound = static_cast<float>(kHigh) + 0.5f;
        const float a = v < 0.0f ? -v : v;
        // Written as a negated comparison so that a NaN, for which a < bound is false, lands here
        // and gets the bound of its sign.
        if (!(a < bound))
            return static_cast<T>(signBit(v) ? kLow : kHigh);
        return static_cast<T>(nearestInRange(v));
    }
};

template <>
struct Saturate<int8_t> : SaturateSigned<int8_t, -128, 127> {};
template <>
struct Saturate<int16_t> : SaturateSigned<int16_t, -32768, 32767> {};

template <>
struct Saturate<int32_t> {
    static int32_t of(float v) { return ownNearestInt32(v); }
};

template <class T>
void floatsToDepth(const float *src, void *dst, ptrdiff_t step, int count)
{
    for (int i = 0; i < count; ++i)
        ownStore<T>(dst, i * step, Saturate<T>::of(src[i]));
}

} // namespace

// The unsigned flag matters only for 8 and 16 bits; 32-bit samples are read as signed whatever the
// flag says. Any other bit count leaves dst untouched.
void ownConvDepthToFloats(const void *src, float *dst, int srcStep, int count, int bits,
                          unsigned flags)
{
    const bool unsignedSamples = (flags & ZOF_CONV_UNSIGNED) != 0;
    switch (bits) {
    case 8:
        if (unsignedSamples)
            depthToFloats<uint8_t>(src, dst, srcStep, count);
        else
            depthToFloats<int8_t>(src, dst, srcStep, count);
        break;
    case 16:
        if (unsignedSamples)
            depthToFloats<uint16_t>(src, dst, srcStep, count);
        else
            depthToFloats<int16_t>(src, dst, srcStep, count);
        break;
    case 32:
        depthToFloats<int32_t>(src, dst, srcStep, count);
        break;
    default:
        break;
    }
}

// Mirrors ownConvDepthToFloats in its choice of type, and likewise writes nothing for other bit
// counts. Values outside the sample range saturate rather than wrap.
void ownConvFloatsToDepth(const float *src, void *dst, int dstStep, int count, int bits,
                          unsigned flags)
{
    const bool unsignedSamples = (flags & ZOF_CONV_UNSIGNED) != 0;
    switch (bits) {
    case 8:
        if (unsignedSamples)
            floatsToDepth<uint8_t>(src, dst, dstStep, count);
        else
            floatsToDepth<int8_t>(src, dst, dstStep, count);
        break;
    case 16:
        if (unsignedSamples)
            floatsToDepth<uint16_t>(src, dst, dstStep, count);
        else
            floatsToDepth<int16_t>(src, dst, dstStep, count);
        break;
    case 32:
        floatsToDepth<int32_t>(src, dst, dstStep, count);
        break;
    default:
        break;
    }
}

void ownStoreRow1u(const float *row, void *bytes, int count)
{
    auto *out = static_cast<unsigned char *>(bytes);
    // The threshold is strict, so exactly 0.5 stores 0, and so does a NaN. Each sample takes a
    // whole byte holding 0 or 1.
    for (int i = 0; i < count; ++i)
        out[i] = row[i] > 0.5f ? 1 : 0;
}

// Signedness comes from the constant passed here, not from the flags of the kernel set, so the
// setup function that installs a store routine settles the output type.
void ownStoreRow8u(const float *row, void *dst, int count)
{
    ownConvFloatsToDepth(row, dst, 1, count, 8, ZOF_CONV_UNSIGNED);
}

void ownStoreRow8s(const float *row, void *dst, int count)
{
    ownConvFloatsToDepth(row, dst, 1, count, 8, 0);
}

void ownStoreRow16u(const float *row, void *dst, int count)
{
    ownConvFloatsToDepth(row, dst, 1, count, 16, ZOF_CONV_UNSIGNED);
}

void ownStoreRow16s(const float *row, void *dst, int count)
{
    ownConvFloatsToDepth(row, dst, 1, count, 16, 0);
}

void ownStoreRow32s(const float *row, void *dst, int count)
{
    ownConvFloatsToDepth(row, dst, 1, count, 32, 0);
}

// ---- accumulation routines --------------------------------------------

void ownAccumSparse(const float *window, int pixelStep, const ZofKernelOps *record, int nRows,
                    int nCols, float *result, int count, int pitch)
{
    for (int r = 0; r < nRows; ++r) {
        const float *row = rowAt(window, r, pitch);
        for (int c = 0; c < nCols; ++c) {
            const ptrdiff_t k = static_cast<ptrdiff_t>(r) * nCols + c;
            // The integer weight decides whether a tap is skipped, the float weight is what
            // multiplies. A skipped tap does not read its samples, so an infinity or NaN under it
            // leaves the result alone.
            if (record->intWeights[k] == 0)
                continue;
            const double w = record->floatWeights[k];
            // Moving one kernel column moves pixelStep floats, so sample i always meets samples of
            // its own channel. With three samples a pixel, column 2 reads x[i + 6] of the row.
            const float *__restrict x = row + static_cast<ptrdiff_t>(c) * pixelStep;
            float *__restrict res = result;
            for (int i = 0; i < count; ++i)
                res[i] = static_cast<float>(static_cast<double>(res[i]) + w * static_cast<double>(x[i]));
        }
    }
}

// Like ownAccumSparse, but weights of 1 and -1 are applied as a plain addition or subtraction
// without reading floatWeights. The weight is examined outside the sample loops, so each inner
// loop runs without a branch.
void ownAccumUnit(const float *window, int pixelStep, const ZofKernelOps *record, int nRows,
                  int nCols, float *result, int count, int pitch)
{
    for (int r = 0; r < nRows; ++r) {
        const float *row = rowAt(window, r, pitch);
        for (int c = 0; c < nCols; ++c) {
            const ptrdiff_t k = static_cast<ptrdiff_t>(r) * nCols + c;
            const int iw = record->intWeights[k];
            const float *__restrict x = row + static_cast<ptrdiff_t>(c) * pixelStep;
            float *__restrict res = result;
            if (iw == 0) {
                continue;
            } else if (iw == 1) {
                for (int i = 0; i < count; ++i)
                    res[i] = static_cast<float>(static_cast<double>(res[i]) + static_cast<double>(x[i]));
            } else if (iw == -1) {
                for (int i = 0; i < count; ++i)
                    res[i] = static_cast<float>(static_cast<double>(res[i]) - static_cast<double>(x[i]));
            } else {
                const double w = record->floatWeights[k];
                for (int i = 0; i < count; ++i)
                    res[i] = static_cast<float>(static_cast<double>(res[i]) + w * static_cast<double>(x[i]));
            }
        }
    }
}

// Takes every weight, zeros included, and handles kernel rows in pairs. The two products of a pair
// are added in double before they join the result, so the float row is rounded once per pair and
// column. The last bits can therefore differ from those of ownAccumSparse on the same kernel.
void ownAccumDense(const float *window, int pixelStep, const ZofKernelOps *record, int nRows,
                   int nCols, float *result, int count, int pitch)
{
    const float *weights = record->floatWeights;
    int r = 0;
    for (; r + 1 < nRows; r += 2) {
        const float *row0 = rowAt(window, r, pitch);
        const float *row1 = rowAt(window, r + 1, pitch);
        for (int c = 0; c < nCols; ++c) {
            const double w0 = weights[static_cast<ptrdiff_t>(r) * nCols + c];
            const double w1 = weights[static_cast<ptrdiff_t>(r + 1) * nCols + c];
            const float *__restrict x0 = row0 + static_cast<ptrdiff_t>(c) * pixelStep;
            const float *__restrict x1 = row1 + static_cast<ptrdiff_t>(c) * pixelStep;
            float *__restrict res = result;
            for (int i = 0; i < count; ++i)
                res[i] = static_cast<float>(static_cast<double>(res[i]) +
                                            (w1 * static_cast<double>(x1[i]) + w0 * static_cast<double>(x0[i])));
        }
    }
    // An odd number of rows leaves one over: for nRows = 3 the loop above takes rows 0 and 1, and
    // row 2 is added here alone.
    if (r < nRows) {
        const float *row = rowAt(window, r, pitch);
        for (int c = 0; c < nCols; ++c) {
            const double w = weights[static_cast<ptrdiff_t>(r) * nCols + c];
            const float *__restrict x = row + static_cast<ptrdiff_t>(c) * pixelStep;
            float *__restrict res = result;
            for (int i = 0; i < count; ++i)
                res[i] = static_cast<float>(static_cast<double>(res[i]) + w * static_cast<double>(x[i]));
        }
    }
}

namespace {

// Whole-window sums of a K x K kernel on rows of PS samples a pixel: rows
// outer, columns inner, in double precision from 0.0, rounded once.
template <int K, int PS>
inline float windowSum(const float *const *rows, const double *w, int i)
{
    // The sum stays in double over all K * K taps, unlike the accumulation routines, which round
    // to float as they go. It starts from zero by itself, so the target row needs no clearing.
    double acc = 0.0;
#pragma GCC unroll 5
    for (int r = 0; r < K; ++r)
#pragma GCC unroll 5
        for (int c = 0; c < K; ++c)
            acc += w[r * K + c] * static_cast<double>(rows[r][i + c * PS]);
    return static_cast<float>(acc);
}

// Runs windowSum over a row of count samples. With kMask set, pixels whose mask byte is zero are
// skipped and keep what result held before.
template <int K, int PS, bool kMask>
void windowSums(const float *window, int pitch, float *result, int count, const ZofKernelOps *record)
{
    const float *rows[K];
    double w[K * K];
    for (int r = 0; r < K; ++r)
        rows[r] = rowAt(window, r, pitch);
    for (int k = 0; k < K * K; ++k)
        w[k] = record->floatWeights[k];
    if (!kMask) {
        for (int i = 0; i < count; ++i)
            result[i] = windowSum<K, PS>(rows, w, i);
        return;
    }
    const unsigned char *mask = record->maskRow;
    // A pixel's samples follow the mask byte of its first sample.
    for (int p = 0; p * PS < count; ++p) {
        if (!mask[p * PS])
            continue;
        // The second condition stops at an incomplete last pixel: with PS = 3 and count = 7, pixel
        // 2 writes only sample 6.
        for (int j = 0; j < PS && p * PS + j < count; ++j)
            result[p * PS + j] = windowSum<K, PS>(rows, w, p * PS + j);
    }
}

} // namespace

void ownConv3x3(const float *window, int pitch, float *result, int count, const ZofKernelOps *record)
{
    windowSums<3, 1, false>(window, pitch, result, count, record);
}

void ownConv3x3Mask(const float *window, int pitch, float *result, int count,
                    const ZofKernelOps *record)
{
    windowSums<3, 1, true>(window, pitch, result, count, record);
}

// Neighbouring columns lie three floats apart, and count still counts samples, so all three
// channels are computed in one pass.
void ownConv3x3C3(const float *window, int pitch, float *result, int count,
                  const ZofKernelOps *record)
{
    windowSums<3, 3, false>(window, pitch, result, count, record);
}

void ownConv3x3C3Mask(const float *window, int pitch, float *result, int count,
                      const ZofKernelOps *record)
{
    windowSums<3, 3, true>(window, pitch, result, count, record);
}

void ownConv5x5(const float *window, int pitch, float *result, int count, const ZofKernelOps *record)
{
    windowSums<5, 1, false>(window, pitch, result, count, record);
}

void ownConv5x5Mask(const float *window, int pitch, float *result, int count,
                    const ZofKernelOps *record)
{
    windowSums<5, 1, true>(window, pitch, result, count, record);
}

void ownConv5x5C3(const float *window, int pitch, float *result, int count,
                  const ZofKernelOps *record)
{
    windowSums<5, 3, false>(window, pitch, result, count, record);
}

void ownConv5x5C3Mask(const float *window, int pitch, float *result, int count,
                      const ZofKernelOps *record)
{
    windowSums<5, 3, true>(window, pitch, result, count, record);
}

// ---- the kernel set -------------------------------------------------------

void ownGetKernelSetExtent(void *const *kernels, int nKernels, ZofKernelExtent *extent)
{
    int ax = 0, ay = 0, right = 0, bottom = 0;
    for (int k = 0; k < nKernels; ++k) {
        const ZofKernelShape s = ownKernelShape(kernels[k]);
        ax = s.anchorX > ax ? s.anchorX : ax;
        ay = s.anchorY > ay ? s.anchorY : ay;
        // The right and bottom parts include the anchor's own column and row, so the totals below
        // need no extra 1.
        right = s.nCols - s.anchorX > right ? s.nCols - s.anchorX : right;
        bottom = s.nRows - s.anchorY > bottom ? s.nRows - s.anchorY : bottom;
    }
    extent->maxAnchorX = ax;
    extent->maxAnchorY = ay;
    extent->maxRight = right;
    extent->maxBottom = bottom;
    extent->totalWidth = ax + right;
    extent->totalHeight = ay + bottom;
}

namespace {

// Returns null when no fixed-size routine fits, and the caller then relies on an accumulation
// routine.
ZofWindowFn windowRoutine(const ZofKernelShape &s, int pixelStep, bool masked)
{
    if (s.nCols == 3 && s.nRows == 3) {
        if (pixelStep == 1)
            return masked ? ownConv3x3Mask : ownConv3x3;
        if (pixelStep == 3)
            return masked ? ownConv3x3C3Mask : ownConv3x3C3;
    }
    if (s.nCols == 5 && s.nRows == 5) {
        if (pixelStep == 1)
            return masked ? ownConv5x5Mask : ownConv5x5;
        if (pixelStep == 3)
            return masked ? ownConv5x5C3Mask : ownConv5x5C3;
    }
    return nullptr;
}

// ownConvolveRow decides what to run by testing these pointers, so one left from an earlier setup
// of the same set would still be called.
void clearRoutines(ZofKernelOps &op)
{
    op.clearFn = nullptr;
    op.windowFn = nullptr;
    op.accumulateFn = nullptr;
    op.storeFn = nullptr;
    op.adjustFn = nullptr;
    op.adjustMergeFn = nullptr;
    op.mergeFn = nullptr;
}

// The merges of several kernels whose responses need no round-and-shift.
void plainMerges(ZofKernelSet *set, ZofKernelOps &op, int k)
{
    switch (set->combineMethod) {
    case ZOF_COMBINE_SUM:
        op.mergeFn = k == 0 ? ownCopyRow : ownAddRow;
        break;
    case ZOF_COMBINE_SUM_SQUARES:
    case ZOF_COMBINE_ROOT_SUM_SQUARES:
        op.mergeFn = k == 0 ? ownSquareRow : ownAddSquares;
        break;
    case ZOF_COMBINE_MAX:
        op.mergeFn = k == 0 ? ownCopyRow : ownMaxRow;
        break;
    case ZOF_COMBINE_MIN:
        op.mergeFn = k == 0 ? ownCopyRow : ownMinRow;
        break;
    default:
        break;
    }
}

// With one kernel, the sum, maximum and minimum are the response itself and need no merge. The
// root of one square is the absolute value, which is why finishRow stays null for a single kernel.
ZofMergeFn singleMerge(int method)
{
    if (method == ZOF_COMBINE_SUM_SQUARES)
        return ownSquareRow;
    if (method == ZOF_COMBINE_ROOT_SUM_SQUARES)
        return ownAbsRow;
    return nullptr;
}

// Chooses the routines that ownConvolveRow will call for each kernel. With isFP set, the results
// stay float: no store routine is installed and shiftRight is not consulted.
template <ZofStoreFn kStore>
int convSetup(ZofKernelSet *set, int pixelStep, int isFP, unsigned extraFlags)
{
    // The extra flags are merged in before the mask flag is read, so a caller can switch masking
    // on through them; they remain set in the set.
    set->flags |= extraFlags;
    set->pixelStep = pixelStep;
    set->storeRow = isFP ? nullptr : kStore;
    set->finishRow = nullptr;
    const bool masked = (set->flags & ZOF_CONV_MASKED) != 0;
    const bool single = set->nKernels == 1;
    if (!single && set->combineMethod == ZOF_COMBINE_ROOT_SUM_SQUARES)
        set->finishRow = ownSqrtRow;
    for (int k = 0; k < set->nKernels; ++k) {
        ZofKernelOps &op = set->ops[k];
        const ZofKernelShape s = ownKernelShape(set->kernels[k]);
        clearRoutines(op);
        op.clearFn = ownZeroRow;
        if (isFP) {
            // Acts as the fallback: ownConvolveRow prefers windowFn whenever it is not null.
            op.accumulateFn = ownAccumDense;
            op.windowFn = windowRoutine(s, pixelStep, masked);
            if (single)
                op.mergeFn = singleMerge(set->combineMethod);
            else
                plainMerges(set, op, k);
            continue;
        }
        const double n = static_cast<double>(static_cast<long long>(s.nCols) * s.nRows);
        const double z = op.nZero * (1.0 / n);
        const double u = op.nOnes * (1.0 / n);
        // The shares of nZero and nOnes pick the routine, and the order of the tests matters. In a
        // 3x3 kernel, nZero = 6 gives 0.667 and the sparse routine, while 5 gives 0.556 and goes
        // on to the window routine. A 7x7 kernel with a small nOnes share is sparse from nZero = 5
        // (0.102) and dense at 4 (0.082).
        if (z > 0.66)
            op.accumulateFn = ownAccumSparse;
        else if ((op.windowFn = windowRoutine(s, pixelStep, masked)) != nullptr)
            ;
        else if (u > 0.25)
            op.accumulateFn = ownAccumUnit;
        else if (z > 0.1)
            op.accumulateFn = ownAccumSparse;
        else
            op.accumulateFn = ownAccumDense;
        const bool shifted = op.shiftRight != 0;
        if (single) {
            op.storeFn = kStore;
            if (shifted)
                op.adjustMergeFn = ownRoundShiftRow;
            op.mergeFn = singleMerge(set->combineMethod);
        } else if (set->combineMethod == ZOF_COMBINE_SUM && shifted) {
            // For a sum, shifting and merging are fused into one pass. A kernel without a shift in
            // the same set takes the plain merge below, and both kinds can follow each other on
            // accRow.
            op.adjustMergeFn = k == 0 ? ownRoundShiftRow : ownAddRoundShiftRow;
        } else {
            plainMerges(set, op, k);
            if (shifted)
                op.adjustFn = ownRoundShiftRow;
        }
    }
    return 0;
}

} // namespace

int ownConvSetup1u(ZofKernelSet *set, int pixelStep, int isFP, unsigned extraFlags)
{
    return convSetup<ownStoreRow1u>(set, pixelStep, isFP, extraFlags);
}

int ownConvSetup8u(ZofKernelSet *set, int pixelStep, int isFP, unsigned extraFlags)
{
    return convSetup<ownStoreRow8u>(set, pixelStep, isFP, extraFlags);
}

int ownConvSetup8s(ZofKernelSet *set, int pixelStep, int isFP, unsigned extraFlags)
{
    return convSetup<ownStoreRow8s>(set, pixelStep, isFP, extraFlags);
}

int ownConvSetup16u(ZofKernelSet *set, int pixelStep, int isFP, unsigned extraFlags)
{
    return convSetup<ownStoreRow16u>(set, pixelStep, isFP, extraFlags);
}

int ownConvSetup16s(ZofKernelSet *set, int pixelStep, int isFP, unsigned extraFlags)
{
    return convSetup<ownStoreRow16s>(set, pixelStep, isFP, extraFlags);
}

int ownConvSetup32s(ZofKernelSet *set, int pixelStep, int isFP, unsigned extraFlags)
{
    return convSetup<ownStoreRow32s>(set, pixelStep, isFP, extraFlags);
}

// There is no store routine for float output, so storeRow and storeFn are null whatever isFP says.
int ownConvSetup32f(ZofKernelSet *set, int pixelStep, int isFP, unsigned extraFlags)
{
    return convSetup<nullptr>(set, pixelStep, isFP, extraFlags);
}

// Produces one output row. tmpRow holds the response of the current kernel and accRow the
// combination, so with several kernels they must be separate rows of at least count floats. The
// call writes maskRow into the set's ops, so one set must not be run by two threads at once.
void ownConvolveRow(const void *anchorPtr, int elementShift, int pixelStep, int pitch, int count,
                    float *tmpRow, float *accRow, void *outRow, ZofKernelSet *set)
{
    const long long pixelBytes = static_cast<long long>(pixelStep) << elementShift;
    auto respond = [&](int k, float *row) {
        ZofKernelOps &op = set->ops[k];
        const ZofKernelShape s = ownKernelShape(set->kernels[k]);
        // Copied on every call, so the mask may change from row to row without a new setup.
        op.maskRow = set->maskRow;
        // Moves from the anchor sample to the window's top left tap. With pitch 256, three 4-byte
        // samples a pixel and anchor (1, 1), that is 256 + 12 = 268 bytes back.
        const auto *window = reinterpret_cast<const float *>(
            static_cast<const unsigned char *>(anchorPtr) -
            static_cast<ptrdiff_t>(static_cast<long long>(pitch) * s.anchorY + pixelBytes * s.anchorX));
        // A window routine writes complete sums, so clearing and accumulation are both skipped.
        if (op.windowFn) {
            op.windowFn(window, pitch, row, count, &op);
            return;
        }
        if (op.clearFn)
            op.clearFn(row, count);
        if (op.accumulateFn)
            op.accumulateFn(window, pixelStep, &op, s.nRows, s.nCols, row, count, pitch);
    };

    if (set->nKernels == 1) {
        ZofKernelOps &op = set->ops[0];
        // Without an output row the float result is left in accRow; with one, tmpRow serves as
        // scratch and accRow is not touched. A set that has a storeFn needs a non-null outRow.
        float *result = outRow ? tmpRow : accRow;
        respond(0, result);
        if (op.adjustMergeFn)
            op.adjustMergeFn(result, result, count, &op);
        else if (op.mergeFn)
            op.mergeFn(result, result, count);
        if (op.storeFn)
            op.storeFn(result, outRow, count);
        return;
    }
    for (int k = 0; k < set->nKernels; ++k) {
        ZofKernelOps &op = set->ops[k];
        respond(k, tmpRow);
        if (op.adjustMergeFn) {
            op.adjustMergeFn(accRow, tmpRow, count, &op);
        } else {
            if (op.adjustFn)
                op.adjustFn(tmpRow, tmpRow, count, &op);
            if (op.mergeFn)
                op.mergeFn(accRow, tmpRow, count);
        }
    }
    // The root comes after the last merge and before the store, so rounding to integers applies to
    // the final value: responses 3 and 4 accumulate 25, and 5 is stored.
    if (set->finishRow)
        set->finishRow(accRow, count);
    if (set->storeRow)
        set->storeRow(accRow, outRow, count);
}
