// The one-pixel cubic interpolators against a model of their arithmetic,
// on blocks with odd byte steps, and their node, store and channel rules.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <limits>
#include <random>
#include <vector>

#include "geometry/zofwarp_cubic.h"

namespace {

// Lagrange weights at the nodes -1, 0, 1, 2, formed as the interpolators
// must form them.
void modelWeights(float f, double w[4])
{
    // The comparison in these tests is exact, so the parentheses fix the order of the roundings
    // and must not be regrouped. At t = 0.5 the first weight is 0.125 - 0.0208333 - 0.1666667 =
    // -0.0625, or -1 / 16.
    const double t = f, t2 = t * t, t3 = t2 * t;
    w[0] = (0.5 * t2 - t3 / 6) - t / 3;
    w[1] = ((0.5 * t3 - t2) - 0.5 * t) + 1;
    w[2] = (t + 0.5 * t2) - 0.5 * t3;
    w[3] = t3 / 6 - t / 6;
}

// Interpolates along x in each of the four rows first, then along y through the four row results.
// The sums group from the left; swapping the passes or the grouping could change the last bit and
// break the exact comparison.
double modelValue(const double s[4][4], float fx, float fy)
{
    double wx[4], wy[4];
    modelWeights(fx, wx);
    modelWeights(fy, wy);
    double r[4];
    for (int j = 0; j < 4; ++j)
        r[j] = ((wx[0] * s[j][0] + wx[1] * s[j][1]) + wx[2] * s[j][2]) + wx[3] * s[j][3];
    return ((wy[0] * r[0] + wy[1] * r[1]) + wy[2] * r[2]) + wy[3] * r[3];
}

// Returns the stored bit pattern, so that integer and float samples can be compared alike as
// uint32_t.
uint32_t modelStore(int bytes, double v)
{
    if (bytes == 4) {
        // The double result is rounded to float once, at the very end, with no clamp.
        const float f = static_cast<float>(v);
        uint32_t bits;
        memcpy(&bits, &f, 4);
        return bits;
    }
    const double max = bytes == 1 ? 255.0 : 65535.0;
    // Written as a negated comparison so that a NaN takes this branch too. It has to come before
    // the cast to int, which is undefined for a NaN.
    if (!(v <= max))
        return static_cast<uint32_t>(max);
    if (v < 0)
        return 0;
    // Here v lies in 0 to max, so adding 0.5 and truncating rounds halves up without passing max:
    // 254.4375 gives 254, and 255 + 0.5 still gives 255.
    return static_cast<uint32_t>(static_cast<int>(v + 0.5));
}

enum class Layout { Plane, Pixel };

// One interpolator with its sample size. The layout tells which of the two pointers is set; the
// other is null and must not be called.
struct Member {
    int bytes;
    Layout layout;
    // Takes the source, its row step, the source plane size, the destination, its plane size, the
    // count, fx and fy, as run() passes them.
    void (*plane)(const void *, int, long long, void *, long long, int, float, float);
    // Has the channels of a source pixel where the plane form has a plane size, and no destination
    // distance: the results lie next to each other.
    void (*pixel)(const void *, int, int, void *, int, float, float);
};

// Tests below pick entries by index: 2 is the 32f plane form, and 3, 4 and 5 are the pixel forms
// for 8u, 16u and 32f. Keep the order, or change those indices as well.
const Member kMembers[] = {
    {1, Layout::Plane, ownInterCubic8uPlane, nullptr},
    {2, Layout::Plane, ownInterCubic16uPlane, nullptr},
    {4, Layout::Plane, ownInterCubic32fPlane, nullptr},
    {1, Layout::Pixel, nullptr, ownInterCubic8uPixel},
    {2, Layout::Pixel, nullptr, ownInterCubic16uPixel},
    {4, Layout::Pixel, nullptr, ownInterCubic32fPixel},
};

// A source block of 4 rows in a byte buffer, `channels` samples a pixel
// (Pixel) or one plane per channel (Plane), with rows `step` bytes apart.
struct Block {
    int bytes;
    Layout layout;
    int channels;
    int step;
    // Three bytes more than the four rows take, so later planes can start at odd addresses. With
    // 16u samples and extra = 1 the step is 9 and the plane size 39.
    long long plane;
    std::vector<unsigned char> data;

    Block(int b, Layout l, int ch, int extra) : bytes(b), layout(l), channels(ch)
    {
        const int perRow = layout == Layout::Pixel ? 4 * channels : 4;
        step = perRow * bytes + extra;
        plane = 4LL * step + 3;
        data.assign(static_cast<size_t>(layout == Layout::Plane ? plane * channels : 4LL * step), 0);
    }
    // For 16u, three channels and extra = 1, sample (2, 1, 1) lies at 25 + (2 * 3 + 1) * 2 = 39 in
    // a pixel block, and at 39 + 9 + 2 * 2 = 52 in a plane block.
    size_t offset(int x, int y, int c) const
    {
        if (layout == Layout::Pixel)
            return static_cast<size_t>(y * step + (x * channels + c) * bytes);
        return static_cast<size_t>(c * plane + y * step + x * bytes);
    }
    // memcpy because the address may be unaligned. It copies the first bytes of the word, which
    // are the low ones on a little-endian machine.
    void set(int x, int y, int c, uint32_t bits) { memcpy(&data[offset(x, y, c)], &bits, bytes); }
    // The conversion to double is exact for all three sample sizes, so the model starts from the
    // same numbers as the interpolator.
    double value(int x, int y, int c) const
    {
        uint32_t bits = 0;
        memcpy(&bits, &data[offset(x, y, c)], bytes);
        if (bytes == 4) {
            float f;
            memcpy(&f, &bits, 4);
            return f;
        }
        return bits;
    }
};

// Runs a member on the block; the destination holds `channels` samples
// `dstStride` bytes apart (Plane: the destination plane size), filled with
// 0xEE first.
std::vector<unsigned char> run(const Member &m, const Block &b, int count, int dstStride, float fx, float fy)
{
    // Sized by the block's channels and not by count, so a zero or negative count still gives a
    // valid buffer. The output starts at byte 1, which leaves a filler byte in front and some
    // behind to show stray writes.
    std::vector<unsigned char> dst(static_cast<size_t>(dstStride * (b.channels + 1) + 8), 0xEE);
    if (m.layout == Layout::Plane)
        m.plane(b.data.data(), b.step, b.plane, dst.data() + 1, dstStride, count, fx, fy);
    else
        m.pixel(b.data.data(), b.step, b.channels, dst.data() + 1, count, fx, fy);
    return dst;
}

uint32_t sampleAt(const std::vector<unsigned char> &dst, int offset, int bytes)
{
    uint32_t bits = 0;
    memcpy(&bits, &dst[static_cast<size_t>(offset)], bytes);
    return bits;
}

uint32_t randomSample(std::mt19937 &rng, int bytes)
{
    if (bytes == 4) {
        // A bounded range keeps NaNs and infinities out, which random bit patterns would bring in.
        const float f = std::uniform_real_distribution<float>(-1000.0f, 1000.0f)(rng);
        uint32_t bits;
        memcpy(&bits, &f, 4);
        return bits;
    }
    return rng() & (bytes == 1 ? 0xFFu : 0xFFFFu);
}

TEST(WarpCubic, EveryMemberMatchesTheModelOnRandomBlocksWithOddSteps)
{
    std::mt19937 rng(1807);
    for (const Member &m : kMembers)
        for (int channels : {1, 3, 4})
            for (int extra : {0, 1, 3}) {
                Block b(m.bytes, m.layout, channels, extra);
                for (int trial = 0; trial < 40; ++trial) {
                    for (int c = 0; c < channels; ++c)
                        for (int y = 0; y < 4; ++y)
                            for (int x = 0; x < 4; ++x)
                                b.set(x, y, c, randomSample(rng, m.bytes));
                    // The range spans the whole block, from node -1 up to node 2, and not just the
                    // middle cell from 0 to 1.
                    const float fx = std::uniform_real_distribution<float>(-1.0f, 2.0f)(rng);
                    const float fy = std::uniform_real_distribution<float>(-1.0f, 2.0f)(rng);
                    // The processed channels may be fewer than the pixel's.
                    const int count = trial % 2 ? channels : 1;
                    // Seven is no multiple of 2 or 4, so the samples of successive planes land on
                    // differently aligned addresses. The pixel form packs its samples, so there
                    // the distance is the sample size.
                    const int dstStride = m.layout == Layout::Plane ? 7 : m.bytes;
                    const std::vector<unsigned char> dst = run(m, b, count, dstStride, fx, fy);
                    for (int c = 0; c < count; ++c) {
                        double s[4][4];
                        for (int y = 0; y < 4; ++y)
                            for (int x = 0; x < 4; ++x)
                                s[y][x] = b.value(x, y, c);
                        ASSERT_EQ(sampleAt(dst, 1 + c * dstStride, m.bytes), modelStore(m.bytes, modelValue(s, fx, fy)))
                            << "bytes " << m.bytes << " plane " << (m.layout == Layout::Plane) << " channels "
                            << channels << " extra " << extra << " c " << c << " fx " << fx << " fy " << fy;
                    }
                    // Nothing after the processed channels, nor before them.
                    EXPECT_EQ(dst[0], 0xEE);
                    // Starts behind the last processed channel: with count 1 and a stride of 7 the
                    // first byte looked at is 8.
                    for (size_t i = 1 + static_cast<size_t>(count * dstStride); i < dst.size(); ++i)
                        ASSERT_EQ(dst[i], 0xEE);
                }
            }
}

TEST(WarpCubic, NodesReproduceTheirBlockPixelsExactly)
{
    struct Node {
        float fx, fy;
        int x, y;
    };
    // A node's block position is its fraction plus one, so (-1, 2) is column 0, row 3. The four
    // corners of the block and two inner nodes are covered.
    const Node nodes[] = {{0, 0, 1, 1}, {1, 1, 2, 2}, {-1, 0, 0, 1}, {2, 0, 3, 1}, {-1, 2, 0, 3}, {2, -1, 3, 0}};
    std::mt19937 rng(5);
    for (const Member &m : kMembers) {
        Block b(m.bytes, m.layout, 3, 1);
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    b.set(x, y, c, randomSample(rng, m.bytes));
        for (const Node &n : nodes) {
            const int stride = m.layout == Layout::Plane ? 5 : m.bytes;
            const std::vector<unsigned char> dst = run(m, b, 3, stride, n.fx, n.fy);
            for (int c = 0; c < 3; ++c) {
                uint32_t want = 0;
                memcpy(&want, &b.data[b.offset(n.x, n.y, c)], m.bytes);
                // Some weights miss 0 or 1 by a rounding error of the sixths and thirds. The final
                // rounding to the sample type has to absorb it, which is why equality is expected
                // here.
                EXPECT_EQ(sampleAt(dst, 1 + c * stride, m.bytes), want)
                    << "bytes " << m.bytes << " node " << n.fx << ", " << n.fy;
            }
        }
    }
}

// At t = 0.5 the weights are (-1, 9, 9, -1) / 16, so a row (a, b, c, d)
// repeated on every block row gives (9 (b + c) - (a + d)) / 16 exactly.
TEST(WarpCubic, StoresClampAndRoundHalfUp)
{
    struct Case {
        int bytes;
        uint32_t a, b, c, d;
        uint32_t want;
    };
    const Case cases[] = {
        {1, 254, 254, 255, 255, 255},     // 254.5
        {1, 255, 254, 255, 255, 254},     // 254.4375
        {1, 251, 255, 255, 251, 255},     // 255.5, above the maximum
        {1, 3, 0, 0, 2, 0},               // -0.3125
        {1, 0, 255, 255, 0, 255},         // 286.875, overshoot
        {2, 65531, 65535, 65535, 65531, 65535}, // 65535.5
        {2, 0, 255, 255, 0, 287},         // no 8-bit clamp for 16u
        {2, 65535, 0, 0, 65535, 0},       // -8191.875
    };
    for (const Case &k : cases) {
        // These are the 8u and 16u pixel forms; the cases hold no other sample sizes.
        const Member &m = kMembers[k.bytes == 1 ? 3 : 4];
        Block b(k.bytes, Layout::Pixel, 1, 0);
        for (int y = 0; y < 4; ++y) {
            b.set(0, y, 0, k.a);
            b.set(1, y, 0, k.b);
            b.set(2, y, 0, k.c);
            b.set(3, y, 0, k.d);
        }
        const std::vector<unsigned char> dst = run(m, b, 1, k.bytes, 0.5f, 0.5f);
        EXPECT_EQ(sampleAt(dst, 1, k.bytes), k.want) << k.a << " " << k.b << " " << k.c << " " << k.d;
    }
}

TEST(WarpCubic, NotANumberSaturatesIntegersAndStaysInFloats)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Member &m : kMembers) {
        // The block stays all zero. That is enough, as zero times a NaN weight is still NaN.
        Block b(m.bytes, m.layout, 1, 0);
        // Only fx is NaN; it spoils the four x weights, and through them each row result.
        const std::vector<unsigned char> dst = run(m, b, 1, m.bytes, nan, 0.25f);
        const uint32_t got = sampleAt(dst, 1, m.bytes);
        if (m.bytes == 1)
            EXPECT_EQ(got, 255u);
        else if (m.bytes == 2)
            EXPECT_EQ(got, 65535u);
        else {
            // Tested with isnan, since a NaN compares unequal to itself and its bit pattern is not
            // fixed.
            float f;
            memcpy(&f, &got, 4);
            EXPECT_TRUE(isnan(f));
        }
    }
}

TEST(WarpCubic, FloatOvershootIsKept)
{
    Block b(4, Layout::Pixel, 1, 0);
    const float row[4] = {0.0f, 0.0f, 255.0f, 255.0f};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            uint32_t bits;
            memcpy(&bits, &row[x], 4);
            b.set(x, y, 0, bits);
        }
    // With fy = 0 the second block row is selected. The expected 318.75 is exactly representable
    // as a float and lies above the largest sample, 255.
    const std::vector<unsigned char> dst = run(kMembers[5], b, 1, 4, 1.5f, 0.0f);
    float f;
    memcpy(&f, &dst[1], 4);
    // At t = 1.5 the weights are (1, -5, 15, 5) / 16: 255 x 20 / 16.
    EXPECT_EQ(f, 318.75f);
}

TEST(WarpCubic, ACountOfZeroOrLessWritesNothing)
{
    for (const Member &m : kMembers)
        for (int count : {0, -3}) {
            // Two channels are present, so a member that ignored the count would have samples to
            // write and would disturb the filler.
            Block b(m.bytes, m.layout, 2, 0);
            const std::vector<unsigned char> dst = run(m, b, count, 4, 0.3f, 0.7f);
            for (unsigned char byte : dst)
                ASSERT_EQ(byte, 0xEE);
        }
}

// Lagrange interpolation through four nodes is exact for cubics: a separable
// cubic sampled on the block comes back at any fraction (to rounding).
TEST(WarpCubic, CubicPolynomialsAreReproduced)
{
    auto p = [](double x) { return ((0.5 * x - 1.25) * x + 2.0) * x + 3.0; };
    auto q = [](double y) { return (-0.75 * y * y + 0.5) * y + 1.0; };
    Block b(4, Layout::Plane, 1, 2);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Block column x stands at position x - 1, and rows likewise, to agree with the nodes
            // -1 to 2.
            const float f = static_cast<float>(p(x - 1) * q(y - 1));
            uint32_t bits;
            memcpy(&bits, &f, 4);
            b.set(x, y, 0, bits);
        }
    for (float fx : {-0.75f, 0.125f, 0.5f, 1.625f})
        for (float fy : {-1.0f, 0.25f, 1.875f}) {
            const std::vector<unsigned char> dst = run(kMembers[2], b, 1, 4, fx, fy);
            float f;
            memcpy(&f, &dst[1], 4);
            // The samples were rounded to float, so the result is near the polynomial and not
            // equal to it.
            EXPECT_NEAR(f, p(fx) * q(fy), 1e-4) << fx << ", " << fy;
        }
}

// At the nodes the weights select one pixel up to the rounding of the
// thirds and sixths (the stored samples come out exact, as above).
TEST(WarpCubic, WeightsSelectTheirNodesAndSumToOne)
{
    const struct {
        float t;
        double w[4];
    } nodes[] = {{-1, {1, 0, 0, 0}}, {0, {0, 1, 0, 0}}, {1, {0, 0, 1, 0}}, {2, {0, 0, 0, 1}}};
    for (const auto &n : nodes) {
        double got[4];
        ownCubicWeights(n.t, got);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], n.w[i], 1e-15) << n.t << " " << i;
    }
    // One fraction lies left of the middle cell, one in it and one to its right; the weights must
    // sum to one in all three.
    for (float t : {-0.3f, 0.4f, 1.7f}) {
        double got[4];
        ownCubicWeights(t, got);
        EXPECT_NEAR(((got[0] + got[1]) + got[2]) + got[3], 1.0, 1e-15);
    }
}

} // namespace
