/*
 * Computes the expected output of a convolution with one or more kernels, sample by sample.
 * convModel reads each kernel's shape and weights, lets convRoutineFor pick an accumulation order,
 * and for each output sample calls response, which fetches the window through convModelSample and
 * its border modes. The responses are then shifted, combined and stored through convModelStore.
 * Intermediate results are cut to single precision at chosen points, so the order of additions is
 * part of the result and must not be rearranged.
 */
#include "support/common/conv_model.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "support/common/pixels.h"

namespace {

struct Shape {
    int nCols, nRows, anchorX, anchorY;
};

// Copies the leading four ints without knowing the kernel's type, so both kernel structs must
// begin with columns, rows, anchor x and anchor y in this order.
Shape shapeOf(const void *kernel)
{
    Shape s;
    memcpy(&s, kernel, sizeof s);
    return s;
}

// Stored weight k as a float and, for integer kernels, as an int.
struct Weights {
    std::vector<float> f;
    // Stays empty for float kernels, so the Sparse and Unit branches of response, which index it,
    // must not be chosen for them; convRoutineFor keeps to that.
    std::vector<long long> i;
    int shift = 0;
};

Weights weightsOf(const void *kernel, bool isFP)
{
    const Shape s = shapeOf(kernel);
    const size_t n = static_cast<size_t>(s.nCols) * s.nRows;
    Weights w;
    if (isFP) {
        const auto *k = static_cast<const ZofConvKernelFP *>(kernel);
        w.f.assign(k->values, k->values + n);
        return w;
    }
    const auto *k = static_cast<const ZofConvKernel *>(kernel);
    for (size_t j = 0; j < n; ++j) {
        w.i.push_back(k->values[j]);
        w.f.push_back(convModelFloat(k->values[j]));
    }
    w.shift = k->shiftRight;
    return w;
}

// Reflects with the edge sample repeated, over a period of 2n. For n = 4, c = -1 gives m = 7 and
// then 0, and c = 4 gives 3. Adding 2n before the second remainder handles negative c; n must be
// positive.
int mirror(long long c, long long n)
{
    long long m = ((c % (2 * n)) + 2 * n) % (2 * n);
    return static_cast<int>(m < n ? m : 2 * n - 1 - m);
}
// The second remainder brings negative coordinates into range: c = -1 with n = 4 gives 3.
int wrap(long long c, long long n) { return static_cast<int>(((c % n) + n) % n); }
int clampTo(long long c, long long n) { return static_cast<int>(c < 0 ? 0 : c >= n ? n - 1 : c); }

// The input is zero-extended, so signed depths are narrowed first to recover the sign: 0xFF is 255
// for 8U and -1 for 8S.
float fromBits(unsigned depth, uint32_t bits)
{
    switch (depth) {
    case ZOF_DEPTH_1U: return bits & 1 ? 1.0f : 0.0f;
    case ZOF_DEPTH_8U: return static_cast<float>(bits & 0xFF);
    case ZOF_DEPTH_8S: return static_cast<float>(static_cast<int8_t>(bits));
    case ZOF_DEPTH_16U: return static_cast<float>(bits & 0xFFFF);
    case ZOF_DEPTH_16S: return static_cast<float>(static_cast<int16_t>(bits));
    case ZOF_DEPTH_32S: return convModelFloat(static_cast<int32_t>(bits));
    default: {
        float f;
        memcpy(&f, &bits, 4);
        return f;
    }
    }
}

// Saturates the side's integer constant to the depth before it is used as a sample: 300 reads as
// 255 in 8U, and a negative constant as 0 in 1U.
float constantOf(const ZofImage *image, int side)
{
    long long k = image->borderConsts[side];
    switch (image->depth) {
    case ZOF_DEPTH_1U: return k > 0 ? 1.0f : 0.0f;
    case ZOF_DEPTH_8U: return static_cast<float>(std::clamp<long long>(k, 0, 255));
    case ZOF_DEPTH_8S: return static_cast<float>(std::clamp<long long>(k, -128, 127));
    case ZOF_DEPTH_16U: return static_cast<float>(std::clamp<long long>(k, 0, 65535));
    case ZOF_DEPTH_16S: return static_cast<float>(std::clamp<long long>(k, -32768, 32767));
    default: return convModelFloat(k); // 32S, and 32F's integer converted
    }
}

} // namespace

float convModelFloat(long long v) { return static_cast<float>(v); }

// Ties go to the even integer, so 2.5 becomes 2 and 3.5 becomes 4. The result is clamped to 32
// bits before the shift, and a NaN takes the limit its sign bit points to, because casting it to
// an integer is undefined.
float convModelRoundShift(float v, int shiftRight)
{
    double r = nearbyint(static_cast<double>(v));
    long long i;
    if (v != v)
        i = signbit(v) ? INT32_MIN : INT32_MAX;
    else
        i = static_cast<long long>(std::clamp(r, -2147483648.0, 2147483647.0));
    // The shift rounds down, not toward zero: -5 shifted by 1 gives -3. Only the low five bits of
    // the count matter, so 33 shifts by 1.
    return static_cast<float>(static_cast<int32_t>(i) >> (shiftRight & 31));
}

uint32_t convModelStore(unsigned depth, float v)
{
    // Rounds and clamps in double, which holds both 32-bit limits exactly; a single would turn
    // 2147483647 into 2147483648.
    auto bound = [&](long long lo, long long hi) -> long long {
        if (v != v)
            return signbit(v) ? lo : hi;
        const double r = nearbyint(static_cast<double>(v));
        return static_cast<long long>(std::clamp(r, static_cast<double>(lo), static_cast<double>(hi)));
    };
    switch (depth) {
    // Exactly 0.5 stores 0, and so does a NaN, since the comparison fails.
    case ZOF_DEPTH_1U: return v > 0.5f ? 1u : 0u;
    // The sign bit is tested first, so negative values, -0 and a NaN with its sign set all store
    // 0; a NaN without it stores 255.
    case ZOF_DEPTH_8U: return signbit(v) ? 0u : static_cast<uint32_t>(bound(0, 255));
    case ZOF_DEPTH_16U: return signbit(v) ? 0u : static_cast<uint32_t>(bound(0, 65535));
    case ZOF_DEPTH_8S: return static_cast<uint32_t>(bound(-128, 127)) & 0xFFu;
    case ZOF_DEPTH_16S: return static_cast<uint32_t>(bound(-32768, 32767)) & 0xFFFFu;
    case ZOF_DEPTH_32S: return static_cast<uint32_t>(bound(INT32_MIN, INT32_MAX));
    default: {
        uint32_t bits;
        memcpy(&bits, &v, 4);
        return bits;
    }
    }
}

float convModelSample(const ZofImage *image, int x, int y, int channel)
{
    const long long w = image->width, h = image->height;
    long long px = x, py = y;
    auto mapped = [&](int mode) {
        switch (mode & 3) {
        case ZOF_BORDER_CLAMP: px = clampTo(px, w); py = clampTo(py, h); return true;
        case ZOF_BORDER_MIRROR: px = mirror(px, w); py = mirror(py, h); return true;
        case ZOF_BORDER_PERIODIC: px = wrap(px, w); py = wrap(py, h); return true;
        default: return false;
        }
    };
    // Coordinates refer to the whole image, so pixels outside the ROI but inside the image are
    // read as they are. Rows are tested first: a corner sample follows the top or bottom mode,
    // which then maps both coordinates, and the left and right modes apply only where y is inside.
    if (py < 0 || py >= h) {
        const int side = py < 0 ? 0 : 1;
        if (!mapped(image->borderModes[side]))
            return constantOf(image, side);
    } else if (px < 0 || px >= w) {
        const int side = px < 0 ? 2 : 3;
        if (!mapped(image->borderModes[side]))
            return constantOf(image, side);
    }
    return fromBits(image->depth, getSample(image, static_cast<int>(px), static_cast<int>(py), channel));
}

ConvRoutine convRoutineFor(const void *kernel, bool isFP, int pixelStep)
{
    const Shape s = shapeOf(kernel);
    const bool window = ((s.nCols == 3 && s.nRows == 3) || (s.nCols == 5 && s.nRows == 5)) &&
                        (pixelStep == 1 || pixelStep == 3);
    if (isFP)
        return window ? ConvRoutine::Window : ConvRoutine::Dense;
    const auto *k = static_cast<const ZofConvKernel *>(kernel);
    const long long n = static_cast<long long>(s.nCols) * s.nRows;
    long long zeros = 0, ones = 0;
    for (long long i = 0; i < n; ++i) {
        zeros += k->values[i] == 0;
        ones += k->values[i] == 1 || k->values[i] == -1;
    }
    // The order of the tests matters. A 3x3 integer kernel with six zeros has z of about 0.667 and
    // is Sparse although it fits a window; with five zeros it is about 0.556 and goes to Window if
    // the pixel step allows.
    const double z = zeros * (1.0 / n), u = ones * (1.0 / n);
    if (z > 0.66)
        return ConvRoutine::Sparse;
    if (window)
        return ConvRoutine::Window;
    if (u > 0.25)
        return ConvRoutine::Unit;
    if (z > 0.1)
        return ConvRoutine::Sparse;
    return ConvRoutine::Dense;
}

namespace {

// One kernel's response at one output sample; x(r, c) reads the window.
float response(ConvRoutine routine, const Shape &s, const Weights &w, const std::function<float(int, int)> &x)
{
    auto at = [&](int r, int c) { return static_cast<size_t>(r) * s.nCols + c; };
    float res = 0.0f;
    switch (routine) {
    // The whole sum stays in double and is rounded to single once, at the end.
    case ConvRoutine::Window: {
        double acc = 0.0;
        for (int r = 0; r < s.nRows; ++r)
            for (int c = 0; c < s.nCols; ++c)
                acc += static_cast<double>(w.f[at(r, c)]) * static_cast<double>(x(r, c));
        return static_cast<float>(acc);
    }
    // The running sum is rounded to single after each nonzero weight. Zero weights are skipped, so
    // an infinite sample under one does not turn the sum into NaN.
    case ConvRoutine::Sparse:
    case ConvRoutine::Unit:
        // +1 and -1 need no product, which gives the same sums.
        for (int r = 0; r < s.nRows; ++r)
            for (int c = 0; c < s.nCols; ++c)
                if (w.i[at(r, c)] != 0)
                    res = static_cast<float>(static_cast<double>(res) +
                                             static_cast<double>(w.f[at(r, c)]) * static_cast<double>(x(r, c)));
        return res;
    case ConvRoutine::Dense: {
        int r = 0;
        for (; r + 1 < s.nRows; r += 2)
            for (int c = 0; c < s.nCols; ++c) {
                // Two vertically adjacent products are added in double before joining the
                // single-precision sum, so there is one rounding per pair. An odd last row is
                // added one weight at a time below.
                const double pair = static_cast<double>(w.f[at(r + 1, c)]) * static_cast<double>(x(r + 1, c)) +
                                    static_cast<double>(w.f[at(r, c)]) * static_cast<double>(x(r, c));
                res = static_cast<float>(static_cast<double>(res) + pair);
            }
        if (r < s.nRows)
            for (int c = 0; c < s.nCols; ++c)
                res = static_cast<float>(static_cast<double>(res) +
                                         static_cast<double>(w.f[at(r, c)]) * static_cast<double>(x(r, c)));
        return res;
    }
    }
    return res;
}

float square(float t) { return static_cast<float>(static_cast<double>(t) * static_cast<double>(t)); }

} // namespace

void convModel(const ConvModelCall &call, ZofImage *expected, int limitWidth, int limitHeight)
{
    const ZofImage *src = call.src;
    const RoiAnchor s = roiAnchor(src), d = roiAnchor(expected);
    const int w = std::min({s.width, d.width, limitWidth}), h = std::min({s.height, d.height, limitHeight});
    int sf, n, df, dn;
    processedChannels(src, &sf, &n);
    processedChannels(expected, &df, &dn);
    const bool coi = src->roi && src->roi->coi > 0;
    // Samples between neighbouring pixels of a row. It affects the result through convRoutineFor:
    // a float 3x3 kernel is Window on three interleaved channels but Dense on four.
    const int pixelStep =
        src->depth == ZOF_DEPTH_1U || coi || src->dataOrder == ZOF_ORDER_PLANAR ? 1 : src->nChannels;
    std::vector<Shape> shapes;
    std::vector<Weights> weights;
    std::vector<ConvRoutine> routines;
    for (int k = 0; k < call.nKernels; ++k) {
        shapes.push_back(shapeOf(call.kernels[k]));
        weights.push_back(weightsOf(call.kernels[k], call.isFP));
        routines.push_back(convRoutineFor(call.kernels[k], call.isFP, pixelStep));
    }
    const bool single = call.nKernels == 1;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            if (call.written && !call.written(i, j))
                continue;
            for (int c = 0; c < n; ++c) {
                float acc = 0.0f;
                for (int k = 0; k < call.nKernels; ++k) {
                    const Shape &sh = shapes[k];
                    auto x = [&](int r, int col) {
                        return convModelSample(src, s.x + i - sh.anchorX + col, s.y + j - sh.anchorY + r, sf + c);
                    };
                    float t = response(routines[k], sh, weights[k], x);
                    const bool shifted = !call.isFP && weights[k].shift != 0;
                    // With one kernel a nonzero shift takes the place of the combination, so a
                    // shifted response is neither squared nor made absolute. Without a shift the
                    // root of the single square is taken as fabsf, which avoids the overflow and
                    // rounding of squaring.
                    if (single) {
                        if (shifted)
                            t = convModelRoundShift(t, weights[k].shift);
                        else if (call.method == ZOF_COMBINE_SUM_SQUARES)
                            t = square(t);
                        else if (call.method == ZOF_COMBINE_ROOT_SUM_SQUARES)
                            t = fabsf(t);
                        acc = t;
                        continue;
                    }
                    if (shifted)
                        t = convModelRoundShift(t, weights[k].shift);
                    // The first kernel seeds acc, so no start value enters the result. For
                    // squares, the first is rounded to single on its own, while later ones are
                    // added as exact double products and rounded with the sum.
                    switch (call.method) {
                    case ZOF_COMBINE_SUM:
                        acc = k == 0 ? t : static_cast<float>(static_cast<double>(acc) + static_cast<double>(t));
                        break;
                    case ZOF_COMBINE_SUM_SQUARES:
                    case ZOF_COMBINE_ROOT_SUM_SQUARES:
                        acc = k == 0 ? square(t)
                                     : static_cast<float>(static_cast<double>(acc) +
                                                          static_cast<double>(t) * static_cast<double>(t));
                        break;
                    // On equal values the later kernel wins, which shows only between +0 and -0. A
                    // NaN from a later kernel fails the comparison and is dropped, but one from
                    // the first kernel stays.
                    case ZOF_COMBINE_MAX: acc = k == 0 || t >= acc ? t : acc; break;
                    case ZOF_COMBINE_MIN: acc = k == 0 || t <= acc ? t : acc; break;
                    default: break;
                    }
                }
                if (!single && call.method == ZOF_COMBINE_ROOT_SUM_SQUARES)
                    acc = static_cast<float>(sqrt(static_cast<double>(acc)));
                setSample(expected, d.x + i, d.y + j, df + c, convModelStore(src->depth, acc));
            }
        }
}
