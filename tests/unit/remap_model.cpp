/*
 * Computes, in double precision, the image a remap should produce, and makes repeatable inputs for
 * it from a seed. modelRemap clips the four regions, settles which interpolation really applies,
 * then reads a source position from the two maps for each destination pixel and stores the sample
 * in the expected image. The caller must fill that image beforehand, because pixels whose position
 * falls outside the source region keep their old contents. The order of the arithmetic is part of
 * the model: regrouping a sum can change the last bits of a 32F result.
 */
#include "remap_model.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <limits>

#include "support/common/pixels.h"

namespace remap {

namespace {

double valueOf(const ZofImage *image, int x, int y, int c)
{
    const uint32_t bits = getSample(image, x, y, c);
    if (image->depth == ZOF_DEPTH_32F) {
        float f;
        memcpy(&f, &bits, 4);
        return f;
    }
    return bits;
}

uint32_t floatBits(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return bits;
}

float mapValue(const ZofImage *map, int x, int y)
{
    const uint32_t bits = getSample(map, x, y, 0);
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// Linear and nearest store: trunc(v + 0.5) for the integer depths, the
// nearest float for 32F.
uint32_t rounded(unsigned depth, double v)
{
    if (depth == ZOF_DEPTH_32F)
        return floatBits(static_cast<float>(v));
    // A linear blend leaves the range of its samples by far less than 0.5 at most, so this needs
    // no clamp, unlike the cubic store.
    return static_cast<uint32_t>(static_cast<int>(v + 0.5));
}

// The cubic store: clamped for the integer depths, NaN as the maximum.
uint32_t clamped(unsigned depth, double v)
{
    if (depth == ZOF_DEPTH_32F)
        return floatBits(static_cast<float>(v));
    const double top = depth == ZOF_DEPTH_8U ? 255.0 : 65535.0;
    // The test is negated because comparisons with NaN are false; v > top would let NaN reach the
    // conversion to int, which is undefined.
    if (!(v <= top))
        return static_cast<uint32_t>(top);
    if (v < 0)
        return 0;
    return static_cast<uint32_t>(static_cast<int>(v + 0.5));
}

// First of the four neighbouring columns or rows a cubic sample reads, kept inside the image. With
// size 8, index 3 starts at 2, index 0 at 0, and indexes 6 and 7 at 4. The size must be at least
// 4, which modelRemap ensures by falling back to linear.
int blockStart(int index, int size)
{
    if (index >= size - 2)
        return size - 4;
    if (index <= 0)
        return 0;
    return index - 1;
}

} // namespace

Region clippedRoi(const ZofImage *image)
{
    if (!image->roi)
        return {0, 0, image->width, image->height};
    const ZofROI *r = image->roi;
    if (r->width <= 0 || r->height <= 0 || r->offsetX >= image->width || r->offsetY >= image->height)
        return {0, 0, 0, 0};
    const long long x = std::max(r->offsetX, 0), y = std::max(r->offsetY, 0);
    // The sum is made in 64 bits because offset plus width can overflow an int. Offset -2 and
    // width 5 in a 10-pixel row leave x = 0 and a width of 3.
    const long long xEnd = std::min<long long>(static_cast<long long>(r->offsetX) + r->width, image->width);
    const long long yEnd = std::min<long long>(static_cast<long long>(r->offsetY) + r->height, image->height);
    if (xEnd <= x || yEnd <= y)
        return {0, 0, 0, 0};
    return {static_cast<int>(x), static_cast<int>(y), static_cast<int>(xEnd - x), static_cast<int>(yEnd - y)};
}

// Weights of the cubic through four samples at -1, 0, 1 and 2. At t = 0 they are 0, 1, 0, 0; at t
// = 0.5 they are -0.0625, 0.5625, 0.5625, -0.0625. At the image edges blockStart cannot centre the
// block, so t then runs over the whole range from -1 to 2.
void cubicWeights(float tf, double w[4])
{
    const double t = tf;
    const double t2 = t * t, t3 = t2 * t;
    w[0] = (0.5 * t2 - t3 / 6) - t / 3;
    w[1] = ((0.5 * t3 - t2) - 0.5 * t) + 1;
    w[2] = (t + 0.5 * t2) - 0.5 * t3;
    w[3] = t3 / 6 - t / 6;
}

void modelRemap(const ZofImage *src, const ZofImage *xMap, const ZofImage *yMap, ZofImage *expected,
                int interpolate)
{
    int code = interpolate & ~ZOF_EDGE_SMOOTHING;
    if (code < 0 || code > 2)
        return;
    // The fallbacks go by the size of the whole source image, not of its ROI: a narrow ROI in a
    // large image still gets cubic.
    if (src->depth == ZOF_DEPTH_1U || src->width == 1 || src->height == 1)
        code = 0;
    else if (code == 2 && (src->width < 4 || src->height < 4))
        code = 1;

    const Region d = clippedRoi(expected), xm = clippedRoi(xMap), ym = clippedRoi(yMap);
    // The clipped corners are lined up with each other, and the smallest of the three regions sets
    // the size.
    const int W = std::min({d.w, xm.w, ym.w}), H = std::min({d.h, xm.h, ym.h});
    const Region r = clippedRoi(src);
    if (W <= 0 || H <= 0 || r.w <= 0 || r.h <= 0)
        return;
    const int x0 = r.x, y0 = r.y, x1 = r.x + r.w - 1, y1 = r.y + r.h - 1;
    int sf, sn, df, dn;
    processedChannels(src, &sf, &sn);
    processedChannels(expected, &df, &dn);
    if (sn != dn || sn <= 0)
        return;

    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j) {
            const double x = mapValue(xMap, xm.x + j, xm.y + i);
            const double y = mapValue(yMap, ym.x + j, ym.y + i);
            // Both ends are inclusive. Put as a negated range test, it also skips NaN positions,
            // which would fail every comparison.
            if (!(x0 <= x && x <= x1 && y0 <= y && y <= y1))
                continue;
            for (int k = 0; k < sn; ++k) {
                uint32_t bits = 0;
                if (code == 0) {
                    bits = getSample(src, static_cast<int>(x + 0.5), static_cast<int>(y + 0.5), sf + k);
                } else if (code == 1) {
                    // One column (row): its own samples, nothing beside.
                    int ix = x0, iy = y0;
                    double fx = 0, fy = 0;
                    if (x0 < x1) {
                        // The small addend makes a float just under a whole number count as that
                        // number: 0.99999994 gives t = 1 and a tiny negative fx.
                        double t = static_cast<int>(x + 1e-7);
                        if (t < x1) {
                            fx = x - t;
                        } else {
                            // On the last column the pair moves back by one with full weight on
                            // the right sample, so ix + 1 stays inside the ROI: for x = x1 = 5 it
                            // reads columns 4 and 5.
                            t = x1 - 1;
                            fx = 1.0;
                        }
                        ix = static_cast<int>(t);
                    }
                    if (y0 < y1) {
                        double t = static_cast<int>(y + 1e-7);
                        if (t < y1) {
                            fy = y - t;
                        } else {
                            t = y1 - 1;
                            fy = 1.0;
                        }
                        iy = static_cast<int>(t);
                    }
                    const double a = valueOf(src, ix, iy, sf + k);
                    const double top = x0 < x1 ? a + (valueOf(src, ix + 1, iy, sf + k) - a) * fx : a;
                    double v = top;
                    if (y0 < y1) {
                        const double c = valueOf(src, ix, iy + 1, sf + k);
                        const double bottom = x0 < x1 ? c + (valueOf(src, ix + 1, iy + 1, sf + k) - c) * fx : c;
                        v = top + (bottom - top) * fy;
                    }
                    bits = rounded(src->depth, v);
                } else {
                    // The block is bounded by the image, so it may read samples outside the ROI.
                    // With width 8, x = 2.25 gives sx = 1 and fx = 0.25, while x = 7 gives sx = 4
                    // and fx = 2.
                    const int sx = blockStart(static_cast<int>(x + 1e-7), src->width);
                    const int sy = blockStart(static_cast<int>(y + 1e-7), src->height);
                    const float fx = static_cast<float>((x - sx) - 1.0);
                    const float fy = static_cast<float>((y - sy) - 1.0);
                    double wx[4], wy[4], rows[4];
                    cubicWeights(fx, wx);
                    cubicWeights(fy, wy);
                    for (int b = 0; b < 4; ++b) {
                        const int row = sy + b;
                        rows[b] = ((wx[0] * valueOf(src, sx, row, sf + k) + wx[1] * valueOf(src, sx + 1, row, sf + k)) +
                                   wx[2] * valueOf(src, sx + 2, row, sf + k)) +
                                  wx[3] * valueOf(src, sx + 3, row, sf + k);
                    }
                    const double v = ((wy[0] * rows[0] + wy[1] * rows[1]) + wy[2] * rows[2]) + wy[3] * rows[3];
                    bits = clamped(src->depth, v);
                }
                setSample(expected, d.x + j, d.y + i, df + k, bits);
            }
        }
}

void fillSource(ZofImage *image, unsigned seed)
{
    if (image->depth != ZOF_DEPTH_32F) {
        fillRandom(image, seed);
        return;
    }
    std::mt19937 rng(seed);
    const int planes = image->dataOrder == ZOF_ORDER_PLANAR ? image->nChannels : 1;
    const int perRow = image->dataOrder == ZOF_ORDER_PLANAR ? 1 : image->nChannels;
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                for (int c = 0; c < perRow; ++c) {
                    // Sixteenths between -16384 and 16384 are exact in a float and never NaN or
                    // infinite. Half of the zeros become -0.0.
                    const int k = std::uniform_int_distribution<int>(-(1 << 18), 1 << 18)(rng);
                    const float f = k == 0 && (rng() & 1) ? -0.0f : k / 16.0f;
                    setSample(image, x, y, p + c, floatBits(f));
                }
}

float randomPosition(std::mt19937 &rng, int first, int last)
{
    // A one-pixel range is mostly hit exactly, or hardly any position would
    // pass along the other axis too.
    if (first == last && rng() % 2)
        return static_cast<float>(first);
    // Picks 0 to 12 are special positions, and the other 17 of 30 fall uniformly up to 1.5 beyond
    // either end. whole may be last + 1, just outside the range.
    const int pick = std::uniform_int_distribution<int>(0, 29)(rng);
    const int whole = std::uniform_int_distribution<int>(first, last + 1)(rng);
    switch (pick) {
    case 0: return static_cast<float>(first);
    case 1: return static_cast<float>(last);
    // Just past the end while last is small; from 2048 on, float spacing rounds it back to last.
    case 2: return static_cast<float>(last + 1e-4);
    case 3: return nextafterf(static_cast<float>(whole), -INFINITY);
    case 4: return static_cast<float>(whole);
    case 5: return static_cast<float>(whole) - 0.5f;
    case 6: return -0.0f;
    case 7: return std::numeric_limits<float>::quiet_NaN();
    case 8: return INFINITY;
    case 9: return -INFINITY;
    case 10: return 1e30f;
    case 11: return -1e30f;
    case 12: return static_cast<float>(first) - 0.25f;
    default:
        return std::uniform_real_distribution<float>(static_cast<float>(first) - 1.5f,
                                                     static_cast<float>(last) + 1.5f)(rng);
    }
}

// Writes raw float bits to channel 0, where mapValue reads them, so the map must be 32F. Equal
// seeds, sizes and ranges for both maps would give equal x and y everywhere.
void fillMap(ZofImage *map, unsigned seed, int first, int last)
{
    std::mt19937 rng(seed);
    for (int y = 0; y < map->height; ++y)
        for (int x = 0; x < map->width; ++x)
            setSample(map, x, y, 0, floatBits(randomPosition(rng, first, last)));
}

} // namespace remap
