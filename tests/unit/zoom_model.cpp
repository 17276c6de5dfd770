/*
 * Computes the expected result of an image zoom one output sample at a time. modelZoom cuts the
 * source and destination regions to their images and masks, takes factors and steps from
 * zoomParams, and has zoomAxis turn output columns and rows into source nodes plus a fraction.
 * Each permitted pixel is then blended along x first and along y second. A source mask is brought
 * to output size by a nested nearest-neighbour call before the pixel loop consults it. When a
 * region lies outside its image or the channel layouts do not fit, the expected image keeps its
 * content.
 */
#include "zoom_model.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "support/common/images.h"
#include "support/common/pixels.h"

namespace {

// Copying the bytes keeps the bit pattern, which a numeric cast would not: 0x3F800000 becomes
// 1.0f.
float asFloat(uint32_t bits)
{
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

uint32_t bitsOf(float f)
{
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}

// A sample as a value (8U, 16U unsigned; 32F its float).
double value(const ZofImage *image, long long x, long long y, int c)
{
    const uint32_t bits = getSample(image, static_cast<int>(x), static_cast<int>(y), c);
    return image->depth == ZOF_DEPTH_32F ? static_cast<double>(asFloat(bits)) : static_cast<double>(bits);
}

struct Side {
    int x, y, w, h;
};

// The ROI cut to the image; false when its origin lies at or beyond it.
bool sideOf(const ZofImage *image, Side *s)
{
    const ZofROI *r = image->roi;
    if (!r) {
        *s = {0, 0, image->width, image->height};
        return true;
    }
    if (r->offsetX >= image->width || r->offsetY >= image->height)
        return false;
    *s = {r->offsetX, r->offsetY, std::min(r->width, image->width - r->offsetX),
          std::min(r->height, image->height - r->offsetY)};
    return true;
}

// Unlike sideOf, this does not cut the size to the image: a ROI of width 10 at offset 4 in an
// image 8 wide gives 10 here and 4 there. Steps are derived from this uncut size.
Side storedRoi(const ZofImage *image)
{
    const ZofROI *r = image->roi;
    return r ? Side{r->offsetX, r->offsetY, r->width, r->height} : Side{0, 0, image->width, image->height};
}

// Limits an output extent to what the source can fill: 10 source pixels at factor 2 give 5, so a
// destination of 8 yields 5 and one of 4 stays 4. The small offset keeps a quotient just under a
// whole number from losing a pixel.
int clipped(int srcExtent, double factor, int dstExtent)
{
    const double c = floor(srcExtent / factor + 1e-07);
    if (dstExtent <= c)
        return dstExtent;
    return c < 1 ? 1 : static_cast<int>(c);
}

std::vector<int> blockStartsOf(int count, int origin, int tile)
{
    std::vector<int> starts{0};
    if (tile <= 0)
        return starts;
    // The first cut is the next tile border seen from the destination origin: origin 3, tile 4 and
    // count 10 give the starts 0, 1, 5, 9.
    for (int s = tile - origin % tile; s < count; s += tile)
        starts.push_back(s);
    return starts;
}

} // namespace

ZoomParams zoomParams(const ZofImage *src, const ZoomArgs &a)
{
    ZoomParams p;
    p.interpolate = a.interpolate;
    // The edge rules in zoomAxis need two pixels per axis for linear and four for cubic, so
    // smaller images fall back. The image size decides here, not the ROI size.
    if (src->depth == ZOF_DEPTH_1U || src->width < 2 || src->height < 2)
        p.interpolate = ZOF_INTER_NN;
    else if (p.interpolate == ZOF_INTER_CUBIC && (src->width < 4 || src->height < 4))
        p.interpolate = ZOF_INTER_LINEAR;
    p.xFactor = static_cast<double>(a.xSrc) / a.xDst;
    p.yFactor = static_cast<double>(a.ySrc) / a.yDst;
    const Side s = storedRoi(src);
    const double outW = a.xDst * (static_cast<double>(s.w) / a.xSrc);
    const double outH = a.yDst * (static_cast<double>(s.h) / a.ySrc);
    // True when the larger size is not a multiple of the smaller: 2 to 6 gives false, 4 to 6 gives
    // true. All four sizes must be nonzero.
    p.xRem = (a.xSrc < a.xDst ? a.xDst % a.xSrc : a.xSrc % a.xDst) != 0;
    p.yRem = (a.ySrc < a.yDst ? a.yDst % a.ySrc : a.ySrc % a.yDst) != 0;
    // Nearest with a whole ratio steps by plain size ratio: 4 pixels to 8 gives 0.5. Other cases
    // map the first and last output onto the first and last source pixel, here 3/7, and a single
    // output gets step 0 rather than a division by zero.
    auto stepOf = [&](bool rem, double stored, double out) {
        if (p.interpolate == ZOF_INTER_NN && !rem)
            return stored / out;
        return out <= 1.0 ? 0.0 : (stored - 1) / (out - 1.0);
    };
    p.xStep = stepOf(p.xRem, s.w, outW);
    p.yStep = stepOf(p.yRem, s.h, outH);
    return p;
}

std::vector<AxisEntry> zoomAxis(const ZoomParams &p, bool rows, int count, const std::vector<int> &blockStarts,
                                int roiOrigin, int extent, int stored, int maskSize)
{
    const double step = rows ? p.yStep : p.xStep;
    const bool half = p.interpolate == ZOF_INTER_NN && (rows ? p.yRem : p.xRem);
    std::vector<AxisEntry> out(static_cast<size_t>(count));
    for (size_t b = 0; b < blockStarts.size(); ++b) {
        const int first = blockStarts[b];
        const int end = b + 1 < blockStarts.size() ? blockStarts[b + 1] : count;
        long long o = roiOrigin;
        double pos = 0.0;
        // Later blocks restart at their own whole source index and keep just the remainder in pos:
        // origin 2, first 3 and step 0.5 give 3.5, so o is 3 and pos 0.5.
        if (first > 0) {
            const double at = roiOrigin + first * step;
            o = static_cast<long long>(at + 1e-07);
            pos = at - static_cast<double>(o);
        }
        const long long width = std::min<long long>(stored, extent - o);
        // Last usable index relative to o. A mask narrower than the region pulls it in by the
        // difference: extent 10, o 0, stored 10 and mask 6 give 9 - 4 = 5.
        long long limit = extent - o - 1;
        if (maskSize >= 0 && maskSize < width)
            limit -= width - maskSize;
        if (half)
            pos += 0.5;
        // Adding the step repeatedly is part of the modelled result: its rounding differs from
        // multiplying by j, so block cuts can change the low bits of t.
        for (int j = first; j < end; ++j, pos += step) {
            AxisEntry &e = out[static_cast<size_t>(j)];
            long long k = static_cast<long long>(pos + 1e-07);
            e.t = 0.0f;
            if (p.interpolate == ZOF_INTER_NN) {
                k = std::min(k, extent - o - 1);
                e.node[0] = o + k;
            } else if (p.interpolate == ZOF_INTER_LINEAR) {
                // On the last index there is no right neighbour, so the pair moves back by one and
                // t = 1 puts the full weight on the last pixel.
                if (k == limit) {
                    k = limit - 1;
                    e.t = 1.0f;
                } else {
                    e.t = static_cast<float>(pos - static_cast<double>(k));
                }
                // A source one pixel wide: both nodes on it.
                e.node[0] = k < 0 ? o : o + k;
                e.node[1] = o + k + 1;
            } else {
                const long long a = o + k;
                // The four nodes must stay inside the image, so near an edge the window shifts and
                // t leaves 0..1 to make up for it. With extent 8, index 7 uses nodes 4..7 with t =
                // 2, and position 6.25 uses the same nodes with t = 1.25; index 0 uses nodes 0..3
                // with t from -1.
                if (a == extent - 1) {
                    k -= 2;
                    e.t = 2.0f;
                } else {
                    if (a == 0)
                        k += 1;
                    else if (a == extent - 2)
                        k -= 1;
                    e.t = static_cast<float>(pos - static_cast<double>(k));
                }
                for (int n = 0; n < 4; ++n)
                    e.node[n] = o + k - 1 + n;
            }
        }
    }
    return out;
}

double modelLinearRow(double a, double b, float t) { return static_cast<float>(a + static_cast<double>(t) * (b - a)); }

// Newton's forward-difference form of the cubic through qm, q0, q1, q2 at t = -1, 0, 1, 2. At t =
// 2 the coefficients are 3, 3 and 1, which leaves just q2. Rounding coefficients and differences
// to float affects the low bits, so the casts must stay.
double modelCubic(double qm, double q0, double q1, double q2, float tf)
{
    const double t = tf;
    const float c1 = static_cast<float>(t + 1);
    const float c2 = static_cast<float>((t + 1) * t * 0.5);
    const float c3 = static_cast<float>((t + 1) * t * 0.5 * (t - 1) * 0.3333333432674408);
    const float d1 = static_cast<float>(q0 - qm);
    const float d2 = static_cast<float>(q1 - 2 * q0 + qm);
    const float d3 = static_cast<float>(q2 - 3 * q1 + 3 * q0 - qm);
    return ((qm + static_cast<double>(c1) * d1) + static_cast<double>(c2) * d2) + static_cast<double>(c3) * d3;
}

void modelZoom(const ZofImage *src, ZofImage *expected, const ZoomArgs &a, int blockW, int blockH)
{
    const ZoomParams p = zoomParams(src, a);
    if ((src->alphaChannel && src->nChannels == 1) || (expected->alphaChannel && expected->nChannels == 1))
        return;
    Side s, d;
    if (!sideOf(src, &s) || !sideOf(expected, &d))
        return;
    // Taken before the masks narrow s, so a mask can shrink the output but does not change the
    // step.
    const Side stored = storedRoi(src);
    int maskW = -1, maskH = -1;
    if (src->mask) {
        const Side m = storedRoi(src->mask);
        maskW = m.w;
        maskH = m.h;
        s.w = std::min(s.w, m.w);
        s.h = std::min(s.h, m.h);
    }
    Side dm{0, 0, 0, 0};
    if (expected->mask) {
        if (!sideOf(expected->mask, &dm))
            return;
        d.w = std::min(d.w, dm.w);
        d.h = std::min(d.h, dm.h);
    }
    const int outW = clipped(s.w, p.xFactor, d.w), outH = clipped(s.h, p.yFactor, d.h);
    const std::vector<AxisEntry> cols =
        zoomAxis(p, false, outW, blockStartsOf(outW, d.x, blockW), s.x, src->width, stored.w, maskW);
    const std::vector<AxisEntry> rows =
        zoomAxis(p, true, outH, blockStartsOf(outH, d.y, blockH), s.y, src->height, stored.h, maskH);

    ImagePtr zoomedMask;
    if (src->mask) {
        ImageShape shape = makeShape(ZOF_DEPTH_1U, 1, outW, outH);
        zoomedMask = makeImage(shape);
        // Source size that gives the nested call about the same factor: factor 2 and outW 5 give
        // 10. A result of 0 must not be passed on, because zoomParams takes a remainder by it.
        int mw = static_cast<int>(floor(p.xFactor * outW + 1e-07));
        if (mw < 1)
            mw = static_cast<int>(floor(outW / p.xFactor + 1e-07));
        int mh = static_cast<int>(floor(p.yFactor * outH + 1e-07));
        if (mh < 1)
            mh = static_cast<int>(floor(outH / p.yFactor + 1e-07));
        modelZoom(src->mask, zoomedMask.get(), {outW, mw, outH, mh, ZOF_INTER_NN});
    }
    auto allowed = [&](int j, int i) {
        if (zoomedMask && !getSample(zoomedMask.get(), j, i))
            return false;
        return !expected->mask || getSample(expected->mask, dm.x + j, dm.y + i) != 0;
    };

    int sf, sn, df, dn;
    processedChannels(src, &sf, &sn);
    processedChannels(expected, &df, &dn);
    // If either side's channel range starts above 0, both must hold exactly one channel; otherwise
    // the counts must agree.
    if ((sf != 0 || df != 0) ? (sn != 1 || dn != 1) : sn != dn)
        return;

    const bool isFloat = src->depth == ZOF_DEPTH_32F;
    const double top = src->depth == ZOF_DEPTH_8U ? 255.0 : 65535.0;
    auto store = [&](int x, int y, int c, double v, bool cubic) {
        if (isFloat) {
            setSample(expected, x, y, c, bitsOf(static_cast<float>(v)));
            return;
        }
        // Integer results are truncated, not rounded: 127.9 is stored as 127, while 127.99999999
        // becomes 128 through the offset. Just the cubic can overshoot its samples, hence its
        // clamp.
        long long q = static_cast<long long>(v + 1e-07);
        if (cubic)
            q = std::max(0LL, std::min(q, static_cast<long long>(top)));
        setSample(expected, x, y, c, static_cast<uint32_t>(q));
    };
    for (int i = 0; i < outH; ++i)
        for (int j = 0; j < outW; ++j) {
            if (!allowed(j, i))
                continue;
            const AxisEntry &cx = cols[static_cast<size_t>(j)], &ry = rows[static_cast<size_t>(i)];
            for (int c = 0; c < sn; ++c) {
                const int sc = sf + c, dc = df + c, x = d.x + j, y = d.y + i;
                if (p.interpolate == ZOF_INTER_NN) {
                    // Nearest copies the raw sample bits, so no conversion or rounding touches
                    // them.
                    setSample(expected, x, y, dc,
                              getSample(src, static_cast<int>(cx.node[0]), static_cast<int>(ry.node[0]), sc));
                } else if (p.interpolate == ZOF_INTER_LINEAR) {
                    const double upper = modelLinearRow(value(src, cx.node[0], ry.node[0], sc),
                                                        value(src, cx.node[1], ry.node[0], sc), cx.t);
                    const double lower = modelLinearRow(value(src, cx.node[0], ry.node[1], sc),
                                                        value(src, cx.node[1], ry.node[1], sc), cx.t);
                    const double w = ry.t, u = 1.0 - w;
                    store(x, y, dc, u * upper + w * lower, false);
                } else {
                    double q[4];
                    for (int n = 0; n < 4; ++n) {
                        const long long r = ry.node[n];
                        // Each of the four row results is rounded to float before the y pass, as
                        // modelLinearRow does for the linear case; keeping doubles here could
                        // change the final value.
                        q[n] = static_cast<float>(modelCubic(value(src, cx.node[0], r, sc), value(src, cx.node[1], r, sc),
                                                             value(src, cx.node[2], r, sc),
                                                             value(src, cx.node[3], r, sc), cx.t));
                    }
                    store(x, y, dc, modelCubic(q[0], q[1], q[2], q[3], ry.t), true);
                }
            }
        }
}
