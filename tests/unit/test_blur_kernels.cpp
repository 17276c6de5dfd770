// The box blur's row kernels against the reference model of their arithmetic
// (support/common/blur_model.h).
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <random>
#include <string>
#include <algorithm>
#include <vector>

#include "filters/zofBlur.h"
#include "platform/platform.h"
#include "support/common/guard.h"
#include "support/common/blur_model.h"

namespace {

// One sample format under test: the kernel to call, the code the reference model knows it by, and
// how Buffer stores its samples. A bytes value of 0 is also a switch: it turns on bit addressing
// in Buffer and the bit offsets in runCase. lo and hi are both inclusive, as
// uniform_int_distribution takes them.
struct Depth {
    unsigned code;
    const char *name;
    ZofBlurKernel kernel;
    int bytes;      // 0 for 1U
    bool isFloat;
    long long lo, hi; // random sample range (32F: before the fraction scale)
};

const Depth k1u{ZOF_DEPTH_1U, "1U", ownBlur1u, 0, false, 0, 1};
const Depth k8u{ZOF_DEPTH_8U, "8U", ownBlur8u, 1, false, 0, 255};
const Depth k8s{ZOF_DEPTH_8S, "8S", ownBlur8s, 1, false, -128, 127};
const Depth k16u{ZOF_DEPTH_16U, "16U", ownBlur16u, 2, false, 0, 65535};
const Depth k16s{ZOF_DEPTH_16S, "16S", ownBlur16s, 2, false, -32768, 32767};
const Depth k32s{ZOF_DEPTH_32S, "32S", ownBlur32s, 4, false, INT32_MIN, INT32_MAX};
const Depth k32f{ZOF_DEPTH_32F, "32F", ownBlur32f, 4, true, -(1LL << 30), 1LL << 30};

// A buffer of samples with its own layout.
struct Buffer {
    // width and height count pixels, and step is the distance in bytes between rows. A planar
    // buffer keeps its channels one after another, height rows apiece, in the same vector.
    int width, height, channels;
    bool planar;
    int bytes; // bytes a sample, 0 for 1U
    int bitOffset;
    ptrdiff_t step;
    std::vector<unsigned char> data;

    Buffer(int w, int h, int c, bool p, int b, int bitOff = 0)
        : width(w), height(h), channels(c), planar(p), bytes(b), bitOffset(bitOff)
    {
        // Row length is worked out in bits so that both kinds of depth share the rounding to
        // 32-bit words. Thirteen pixels of three 8-bit channels take 312 bits, so 10 words, and
        // the spare one makes step 44. Thirteen 1U pixels at bit offset 5 take 18 bits, so step is
        // 8. The channel count plays no part for 1U.
        long long rowBits = b ? static_cast<long long>(w) * b * 8 * (p ? 1 : c) : w + bitOff;
        step = ((rowBits + 31) / 32) * 4 + 4; // a spare word at every row's end
        data.assign(static_cast<size_t>(step * h * (p ? c : 1)), 0);
    }
    ptrdiff_t offset(int x, int y, int c) const
    {
        // For 1U this is just the start of the row; get and set add the pixel's bit position
        // themselves, and the channel is ignored.
        if (!bytes)
            return y * step;
        if (planar)
            return (c * height + y) * step + static_cast<ptrdiff_t>(x) * bytes;
        return y * step + (static_cast<ptrdiff_t>(x) * channels + c) * bytes;
    }
    // Returns the stored bits zero-extended, whatever the depth: an 8S sample of -128 comes back
    // as 128, and a 32F sample as its bit pattern. Callers that want a signed value have to cast
    // the result down first.
    long long get(int x, int y, int c) const
    {
        const unsigned char *p = data.data() + offset(x, y, c);
        switch (bytes) {
        // Bits count from the most significant end of a byte. With bitOffset 5, pixel 2 is bit 7,
        // the lowest of byte 0, and pixel 3 is the highest of byte 1.
        case 0: return (p[(bitOffset + x) >> 3] >> (7 - ((bitOffset + x) & 7))) & 1;
        case 1: return *p;
        case 2: { uint16_t v; memcpy(&v, p, 2); return v; }
        default: { uint32_t v; memcpy(&v, p, 4); return v; }
        }
    }
    // The inverse of get: v is cut to the sample's width, so -128 is stored as 0x80 for 8S, and
    // 32F expects a bit pattern rather than a number. For 1U the lowest bit of v counts and the
    // neighbouring bits in the byte are kept.
    void set(int x, int y, int c, long long v)
    {
        unsigned char *p = data.data() + offset(x, y, c);
        switch (bytes) {
        case 0: {
            unsigned char m = static_cast<unsigned char>(0x80u >> ((bitOffset + x) & 7));
            unsigned char &b = p[(bitOffset + x) >> 3];
            b = static_cast<unsigned char>(v & 1 ? b | m : b & ~m);
            break;
        }
        case 1: *p = static_cast<unsigned char>(v); break;
        case 2: { uint16_t t = static_cast<uint16_t>(v); memcpy(p, &t, 2); break; }
        default: { uint32_t t = static_cast<uint32_t>(v); memcpy(p, &t, 4); break; }
        }
    }
    // Describes the buffer to a kernel, starting at firstChannel. The next channel is one sample
    // away in pixel order but a whole plane, height * step bytes, away in planar order. The result
    // points into data, so the Buffer has to outlive it and must not be resized.
    ZofBlurPlane plane(int firstChannel)
    {
        ZofBlurPlane p;
        p.data = data.data() + offset(0, 0, firstChannel);
        p.step = step;
        p.pixelStep = planar || !bytes ? 1 : channels;
        p.channelStep = planar ? height * step : bytes;
        p.bitOffset = bytes ? 0 : bitOffset;
        return p;
    }
};

long long storedValue(const Depth &d, long long v) { return blurStoredBits(d.code, v); }

// How the channels of source and destination are arranged. Channel srcFirst + c is blurred into
// dstFirst + c for c below processed. Both firsts count from zero, while the names in kLayouts
// count from one.
struct Layout {
    const char *name;
    int srcChannels;
    bool srcPlanar;
    int srcFirst;   // first processed source channel
    int processed;
    int dstChannels;
    bool dstPlanar;
    int dstFirst;
};

const Layout kLayouts[] = {
    {"one channel", 1, false, 0, 1, 1, false, 0},
    {"three channels", 3, false, 0, 3, 3, false, 0},
    {"four with alpha", 4, false, 0, 3, 4, false, 0},
    {"two channels", 2, false, 0, 2, 2, false, 0},
    {"planar three", 3, true, 0, 3, 3, true, 0},
    {"channel 2 of three into one", 3, false, 1, 1, 1, false, 0},
    {"planar channel 3 into pixel-order channel 2", 3, true, 2, 1, 3, false, 1},
};

struct Window {
    int nCols, nRows;
};
// Up to 256 pixels 8-bit windows are summed in 16 bits, beyond in 32.
const Window kWindows[] = {{1, 1}, {3, 3}, {5, 5}, {2, 7}, {7, 1}, {1, 4}, {9, 2}, {16, 3}, {16, 16}, {20, 15}};

long long randomSample(const Depth &d, std::mt19937 &rng)
{
    // The integers returned here are in units of 1/16: 2^20 of them make 2^16. The large ones are
    // multiplied by 16, which makes them whole numbers of up to 2^26 in magnitude, so small
    // fractions and large values meet in the same window.
    if (d.isFloat) // multiples of 1/16 within +-2^16, and every eighth one large
        return (rng() % 8 == 0) ? static_cast<long long>(std::uniform_int_distribution<int>(-(1 << 26), 1 << 26)(rng)) * 16
                                : std::uniform_int_distribution<int>(-(1 << 20), 1 << 20)(rng);
    return std::uniform_int_distribution<long long>(d.lo, d.hi)(rng);
}

// Blurs a random image with the depth's kernel and compares the destination with the model, sample
// by sample. The seed settles the source, the old destination and the mask. A failed assertion
// leaves this case alone, and the calling loop carries on with the next one.
void runCase(const Depth &d, const Layout &lay, const Window &win, bool masked, unsigned seed)
{
    SCOPED_TRACE(std::string(d.name) + ", " + lay.name + ", " + std::to_string(win.nCols) + "x" +
                 std::to_string(win.nRows) + (masked ? ", masked" : ""));
    std::mt19937 rng(seed);
    const int width = 13, height = 6;
    // Source, destination and mask start at different bits (3, 5 and 2), so a 1U kernel can't pass
    // by copying or masking whole bytes without shifting.
    const int srcBit = d.bytes ? 0 : 3, dstBit = d.bytes ? 0 : 5;
    // The window of the last output pixel ends at column width + nCols - 2, so this size leaves
    // one column beyond the reach of the windows, and likewise one row.
    Buffer src(width + win.nCols, height + win.nRows, lay.srcChannels, lay.srcPlanar, d.bytes, srcBit);
    Buffer dst(width, height, lay.dstChannels, lay.dstPlanar, d.bytes, dstBit);
    for (int c = 0; c < lay.srcChannels; ++c)
        for (int y = 0; y < src.height; ++y)
            for (int x = 0; x < src.width; ++x)
                src.set(x, y, c, storedValue(d, randomSample(d, rng)));
    // Old contents are random so that a write to a masked pixel or an unprocessed channel is
    // likely to change something. The copy in before supplies the expected values for those
    // samples.
    for (unsigned char &b : dst.data)
        b = static_cast<unsigned char>(rng());
    Buffer mask(width, height, 1, false, 0, 2);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            mask.set(x, y, 0, rng() & 1);
    const Buffer before = dst;

    ZofBlurRect r{};
    r.src = src.plane(lay.srcFirst);
    // A pixel-order source that starts at channel 0 is passed with its full channel count, even
    // when fewer are processed: the layout with alpha has srcLanes 4 and nChannels 3. Planar
    // sources, a later first channel and 1U use one lane.
    r.srcLanes = (!lay.srcPlanar && lay.srcFirst == 0 && d.bytes) ? lay.srcChannels : 1;
    r.dst = dst.plane(lay.dstFirst);
    r.nChannels = lay.processed;
    r.mask = masked ? mask.data.data() : nullptr;
    r.maskStep = mask.step;
    r.maskBitOffset = 2;
    r.width = width;
    r.height = height;
    r.nCols = win.nCols;
    r.nRows = win.nRows;
    r.scale = blurScale(win.nCols, win.nRows);
    ASSERT_EQ(d.kernel(&r), 1);

    for (int c = 0; c < lay.processed; ++c) {
        const int sc = lay.srcFirst + c;
        // The model runs once per channel and gets the same scale as the kernel, so the two can't
        // differ through the rounding of 1 / (nCols * nRows). The raw bits from get go through
        // blurModelValue, because they carry no sign of their own.
        std::vector<uint32_t> want = blurModel(
            d.code, [&](int x, int y) { return blurModelValue(d.code, static_cast<uint32_t>(src.get(x, y, sc))); },
            width, height, win.nCols, win.nRows, r.scale);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                long long expected = want[static_cast<size_t>(y) * width + x];
                // A clear mask bit means the destination keeps its old sample.
                if (masked && !mask.get(x, y, 0))
                    expected = before.get(x, y, lay.dstFirst + c);
                // Both sides are stored bits, so 32F results have to match exactly, with no
                // tolerance.
                ASSERT_EQ(dst.get(x, y, lay.dstFirst + c), expected)
                    << "channel " << c << " at (" << x << ", " << y << ")";
            }
    }
    // Channels that are not processed keep their samples.
    for (int c = 0; c < lay.dstChannels; ++c) {
        // This matters for the layout with alpha, where destination channel 3 must survive, and
        // for the last layout, where channels 0 and 2 surround the one written.
        if (c >= lay.dstFirst && c < lay.dstFirst + lay.processed)
            continue;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(dst.get(x, y, c), before.get(x, y, c)) << "channel " << c;
    }
}

TEST(BlurKernels, MatchTheModelForEveryDepthLayoutAndWindow)
{
    // 1U has its own test below, as Buffer gives bit images a single channel and most of these
    // layouts need more.
    const Depth *depths[] = {&k8u, &k8s, &k16u, &k16s, &k32s, &k32f};
    unsigned seed = 1;
    for (const Depth *d : depths)
        for (const Layout &lay : kLayouts)
            for (const Window &win : kWindows)
                for (bool masked : {false, true})
                    runCase(*d, lay, win, masked, seed++);
}

TEST(BlurKernels, OneBitImagesMatchTheModel)
{
    unsigned seed = 100;
    // The first layout, one channel in pixel order, is the one that fits a bit image.
    for (const Window &win : kWindows)
        for (bool masked : {false, true})
            runCase(k1u, kLayouts[0], win, masked, seed++);
}

// A w x h window over a constant image: the single output of each kernel.
// The scale is computed by the caller (under its rounding mode) unless given.
long long constantBlur(const Depth &d, long long value, int nCols, int nRows, float scale = 0)
{
    Buffer src(1 + nCols, 1 + nRows, 1, false, d.bytes);
    Buffer dst(1, 1, 1, false, d.bytes);
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x)
            src.set(x, y, 0, value);
    ZofBlurRect r{};
    r.src = src.plane(0);
    r.srcLanes = 1;
    r.dst = dst.plane(0);
    r.nChannels = 1;
    r.width = r.height = 1;
    r.nCols = nCols;
    r.nRows = nRows;
    r.scale = scale ? scale : static_cast<float>(1.0 / (static_cast<double>(nCols) * nRows));
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so can't be used in a
    // function that returns one.
    EXPECT_EQ(d.kernel(&r), 1);
    return dst.get(0, 0, 0);
}

TEST(BlurKernels, MeansTruncateTowardZeroWithTheSinglePrecisionScale)
{
    // The sum is 6375 and the single-precision 1/25 is about 0.0399999991, so the product is about
    // 254.999994. Chopped it gives 254, but rounded to the nearest single-precision number it
    // would already be 255, so this checks the rounding of the product as well as the final
    // conversion.
    EXPECT_EQ(constantBlur(k8u, 255, 5, 5), 254); // 1/25 rounds down
    EXPECT_EQ(constantBlur(k8u, 255, 3, 3), 255); // 1/9 rounds up
    EXPECT_EQ(static_cast<int8_t>(constantBlur(k8s, -128, 5, 5)), -127);
    EXPECT_EQ(static_cast<int8_t>(constantBlur(k8s, -128, 3, 3)), -128);
    EXPECT_EQ(constantBlur(k16u, 65535, 3, 3), 65535);
    // 25000 times the same scale is about 999.99998, which truncates to 999.
    EXPECT_EQ(static_cast<int32_t>(constantBlur(k32s, 1000, 5, 5)), 999);
    // The extremes of the 16-bit sums of 8-bit samples, and just beyond.
    EXPECT_EQ(static_cast<int8_t>(constantBlur(k8s, -128, 16, 16)), -128);
    // 257 * 255 is 65535, the largest unsigned 16-bit value, and the 258 pixels of the next check
    // give 65790, just past it.
    EXPECT_EQ(constantBlur(k8u, 255, 257, 1), blurModelMean(ZOF_DEPTH_8U, 255LL * 257, blurScale(257, 1)));
    EXPECT_EQ(constantBlur(k8u, 255, 1, 258), blurModelMean(ZOF_DEPTH_8U, 255LL * 258, blurScale(1, 258)));
    // The signed sum, -32896, is below the 16-bit minimum of -32768, which 256 pixels of -128
    // reach exactly.
    EXPECT_EQ(static_cast<int8_t>(constantBlur(k8s, -128, 257, 1)),
              static_cast<int8_t>(blurModelMean(ZOF_DEPTH_8S, -128LL * 257, blurScale(257, 1))));
}

TEST(BlurKernels, OneBitMeansCompareWithOneHalf)
{
    // 2 x 1 with one bit of two set: 0.5 >= 0.5.
    Buffer src(3, 2, 1, false, 0);
    src.set(0, 0, 0, 1);
    Buffer dst(1, 1, 1, false, 0);
    ZofBlurRect r{};
    r.src = src.plane(0);
    r.srcLanes = 1;
    r.dst = dst.plane(0);
    r.nChannels = 1;
    r.width = r.height = 1;
    r.nCols = 2;
    r.nRows = 1;
    r.scale = 0.5f;
    ASSERT_EQ(ownBlur1u(&r), 1);
    EXPECT_EQ(dst.get(0, 0, 0), 1);

    // 10 x 5 with 25 of 50 set: 1/50 in single precision is below 0.02.
    Buffer big(11, 6, 1, false, 0);
    // Sets the even columns of the first ten in five rows, which makes 5 * 5 = 25 bits.
    for (int i = 0; i < 50; i += 2)
        big.set(i % 10, i / 10, 0, 1);
    // The destination bit starts at 1, so the 0 expected below has to be written by the kernel.
    dst.set(0, 0, 0, 1);
    r.src = big.plane(0);
    r.nCols = 10;
    r.nRows = 5;
    // 25 times this scale is about 0.499999989, below one half. Rounded to nearest in single
    // precision the product would become 0.5 and the bit 1, so the result depends on chopping.
    r.scale = static_cast<float>(1.0 / 50);
    ASSERT_EQ(ownBlur1u(&r), 1);
    EXPECT_EQ(dst.get(0, 0, 0), 0);
}

TEST(BlurKernels, SixteenBitWindowsBeyondThe32BitRangeGiveTheMean)
{
    // 200 x 200 pixels of 65535: the window is 2621400000, beyond 2^31.
    const long long got = constantBlur(k16u, 65535, 200, 200);
    EXPECT_EQ(got, blurModelMean(ZOF_DEPTH_16U, 65535LL * 40000, blurScale(200, 200)));
    // A bound that does not rely on the model: a sum that wrapped or turned negative would land
    // far from 65535, while the rounding of the scale can cost no more than the last unit.
    EXPECT_GE(got, 65534);
    EXPECT_EQ(constantBlur(k16s, -32768, 200, 200),
              blurModelMean(ZOF_DEPTH_16S, -32768LL * 40000, blurScale(200, 200)));
}

TEST(BlurKernels, ThirtyTwoBitMeansSaturate)
{
    // The single-precision 1/9 is slightly too large, so nine times INT32_MIN times the scale is
    // -2147483664, 16 below the range, and has to be clamped. The 1/63 of the next check is
    // rounded up as well.
    EXPECT_EQ(static_cast<int32_t>(constantBlur(k32s, INT32_MIN, 3, 3)), INT32_MIN);
    EXPECT_EQ(static_cast<int32_t>(constantBlur(k32s, INT32_MIN, 7, 9)), INT32_MIN);
}

TEST(BlurKernels, CallersRoundingModeIsBackAfterwards)
{
    const unsigned entry = platControlFp(0, 0) & kPlatMcwRc;
    // Computed before the mode changes, because rounding upwards would give a scale above 1/25.
    // The product for 255 would then pass 255, and the 254 expected below would be wrong even with
    // correct truncation.
    const float scale25 = static_cast<float>(1.0 / 25); // rounded to nearest here
    for (unsigned mode : {kPlatRcNear, kPlatRcUp, kPlatRcDown}) {
        platControlFp(mode, kPlatMcwRc);
        for (const Depth *d : {&k1u, &k8u, &k16s, &k32s, &k32f}) {
            // The result is ignored, as the rounding mode afterwards is what counts. For 32F the
            // value 1 is a bit pattern, a tiny denormal, not 1.0.
            constantBlur(*d, 1, 5, 5);
            EXPECT_EQ(platControlFp(0, 0) & kPlatMcwRc, mode) << d->name;
        }
        // Under the caller's round-upwards mode the kernels still truncate.
        EXPECT_EQ(constantBlur(k8u, 255, 5, 5, scale25), 254);
    }
    // The checks above are EXPECT, so a failure still gets here and later tests in the process
    // start in the mode this one found.
    platControlFp(entry, kPlatMcwRc);
}

} // namespace

namespace {

// The kernels touch nothing beyond the rectangle they are given: the source
// ends at the last byte of its last row (the copy's extra row and column
// included), the destination at its last sample, each against a guard page.
TEST(BlurKernels, StayWithinTheirBuffers)
{
    struct Case {
        const Depth *d;
        int channels;
    } cases[] = {{&k8u, 3}, {&k8u, 1}, {&k16s, 4}, {&k32f, 1}, {&k1u, 1}};
    for (const Case &c : cases)
        for (const Window &win : kWindows) {
            SCOPED_TRACE(std::string(c.d->name) + " " + std::to_string(win.nCols) + "x" + std::to_string(win.nRows));
            const int width = 11, height = 5;
            const int cols = width + win.nCols, rows = height + win.nRows;
            const int bytes = c.d->bytes;
            // Rows have no padding, so an access past the last row's end leaves the buffer. Bit
            // rows are rounded up to whole bytes: 11 + 3 columns take 2 bytes.
            const ptrdiff_t srcRow = bytes ? static_cast<ptrdiff_t>(cols) * c.channels * bytes : (cols + 7) / 8;
            const ptrdiff_t dstRow = bytes ? static_cast<ptrdiff_t>(width) * c.channels * bytes : (width + 7) / 8;
            // The same rectangle runs twice, with the guard page after the buffers to catch
            // overruns and before them to catch accesses ahead of the start.
            for (GuardSide side : {GuardSide::After, GuardSide::Before}) {
                GuardedBuffer src(static_cast<size_t>(srcRow * rows), side);
                GuardedBuffer dst(static_cast<size_t>(dstRow * height), side);
                for (size_t i = 0; i < src.size(); ++i)
                    src.data()[i] = static_cast<unsigned char>(i * 7);
                ZofBlurRect r{};
                r.src.data = src.data();
                r.src.step = srcRow;
                r.src.pixelStep = bytes ? c.channels : 1;
                r.src.channelStep = bytes;
                r.srcLanes = bytes ? c.channels : 1;
                r.dst.data = dst.data();
                r.dst.step = dstRow;
                r.dst.pixelStep = bytes ? c.channels : 1;
                r.dst.channelStep = bytes;
                r.nChannels = c.channels;
                r.width = width;
                r.height = height;
                r.nCols = win.nCols;
                r.nRows = win.nRows;
                r.scale = blurScale(win.nCols, win.nRows);
                // The output isn't compared here; the kernel has to return 1 without touching a
                // guard page.
                EXPECT_EQ(c.d->kernel(&r), 1);
            }
        }
}

} // namespace

namespace {

TEST(BlurKernels, VectorRunningSumsMatchThePlainOnes)
{
    std::mt19937 rng(7);
    // The range keeps the sums far from overflow: even 149 terms of 2^20 make 156237824, well
    // inside int32_t.
    std::uniform_int_distribution<int32_t> value(-(1 << 20), 1 << 20);
    for (int lanes = 1; lanes <= 4; ++lanes)
        for (ptrdiff_t count = 0; count <= 4 * 37; count += lanes) {
            std::vector<int32_t> plain(static_cast<size_t>(count));
            for (int32_t &v : plain)
                v = value(rng);
            std::vector<int32_t> vector = plain;
            const int32_t start[4] = {value(rng), value(rng), value(rng), value(rng)};
            ownScanWindowsPlain(plain.data(), count, lanes, start);
            ownScanWindows(vector.data(), count, lanes, start);
            ASSERT_EQ(vector, plain) << lanes << " lanes, " << count << " entries";
            if (count >= lanes) {
                // Pins down the contract for both versions: the first group becomes the start
                // values, whatever the array held there before.
                for (int l = 0; l < lanes; ++l)
                    ASSERT_EQ(plain[static_cast<size_t>(l)], start[l]);
            }
        }
}

} // namespace

namespace {

TEST(BlurKernels, SixteenBitVectorRunningSumsMatchThePlainOnes)
{
    std::mt19937 rng(8);
    for (int lanes = 1; lanes <= 4; ++lanes)
        for (ptrdiff_t count = 0; count <= 8 * 23; count += lanes) {
            std::vector<uint16_t> plain(static_cast<size_t>(count));
            // Values cover the full 16-bit range, so sums soon pass 65535 and both versions have
            // to agree on what remains in 16 bits.
            for (uint16_t &v : plain)
                v = static_cast<uint16_t>(rng());
            std::vector<uint16_t> vector = plain;
            const uint16_t start[4] = {static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng()),
                                       static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng())};
            ownScanWindows16Plain(plain.data(), count, lanes, start);
            ownScanWindows16(vector.data(), count, lanes, start);
            ASSERT_EQ(vector, plain) << lanes << " lanes, " << count << " entries";
        }
}

} // namespace

namespace {

// The 8U vector rows (ownBlur8u where they apply: contiguous samples, no
// mask, narrow windows, enough samples) give the same bytes as the running
// sums, on seeded random samples; the rectangle is tall enough for the vector
// rows to be taken, and wide ones leave a tail after the last sixteen.
TEST(BlurKernels, EightBitVectorRowsMatchTheRunningSums)
{
    std::mt19937 rng(11);
    const int widths[] = {1, 2, 5, 15, 16, 17, 31, 32, 33, 45};
    const Window windows[] = {{2, 2}, {3, 3}, {5, 5}, {1, 9}, {8, 1}, {4, 6}, {7, 3}, {8, 32}, {9, 2}};
    for (int lanes = 1; lanes <= 4; ++lanes)
        for (const Window &win : windows)
            for (int width : widths) {
                const long long area = static_cast<long long>(win.nCols) * win.nRows;
                // Makes the output larger than 255 * area samples, area being the window's pixel
                // count. For 3 x 3, width 16 and one lane, 2295 / 16 + 3 = 146 rows give 2336
                // samples.
                const int height = static_cast<int>(255 * area / (static_cast<long long>(width) * lanes)) + 3;
                SCOPED_TRACE(std::to_string(lanes) + " lanes, " + std::to_string(win.nCols) + "x" +
                             std::to_string(win.nRows) + ", " + std::to_string(width) + " x " +
                             std::to_string(height));
                // Odd padding puts successive rows at changing alignments.
                const ptrdiff_t srcRow = static_cast<ptrdiff_t>(width + win.nCols) * lanes + 3;
                const ptrdiff_t dstRow = static_cast<ptrdiff_t>(width) * lanes + 5;
                std::vector<unsigned char> src(static_cast<size_t>(srcRow * (height + win.nRows)));
                for (unsigned char &b : src)
                    b = static_cast<unsigned char>(rng());
                // Mostly 0 and 255 in one corner, so that the largest sums occur.
                for (size_t i = 0; i < src.size() / 8; ++i)
                    src[i] = (rng() & 3) ? 255 : 0;
                std::vector<unsigned char> plain(static_cast<size_t>(dstRow * height));
                for (unsigned char &b : plain)
                    b = static_cast<unsigned char>(rng());
                // Both outputs start from the same random bytes, so comparing the whole vectors
                // also shows a write into the row padding by one version and not the other.
                std::vector<unsigned char> vector = plain;
                ZofBlurRect r{};
                r.src.data = src.data();
                r.src.step = srcRow;
                r.src.pixelStep = lanes;
                r.src.channelStep = 1;
                r.srcLanes = lanes;
                r.dst.step = dstRow;
                r.dst.pixelStep = lanes;
                r.dst.channelStep = 1;
                r.nChannels = lanes;
                r.width = width;
                r.height = height;
                r.nCols = win.nCols;
                r.nRows = win.nRows;
                r.scale = blurScale(win.nCols, win.nRows);
                r.dst.data = plain.data();
                ASSERT_EQ(ownBlur8uPlain(&r), 1);
                r.dst.data = vector.data();
                ASSERT_EQ(ownBlur8u(&r), 1);
                ASSERT_EQ(vector, plain);
                // And both are the model's means, not just each other's: the
                // first rows and the last ones (the sums by then moved down
                // thousands of rows), to keep the model's cost down.
                const int band = std::min(height, 6);
                // Each band is given to the model as an image of its own, with y0 added when
                // reading the source. The model thus starts afresh at y0, while the kernel got
                // there by way of the rows above.
                for (int y0 : {0, height - band})
                    for (int c = 0; c < lanes; ++c) {
                        const std::vector<uint32_t> want = blurModel(
                            ZOF_DEPTH_8U,
                            [&](int x, int y) {
                                return static_cast<long long>(src[static_cast<size_t>((y0 + y) * srcRow + x * lanes + c)]);
                            },
                            width, band, win.nCols, win.nRows, r.scale);
                        for (int y = 0; y < band; ++y)
                            for (int x = 0; x < width; ++x)
                                ASSERT_EQ(vector[static_cast<size_t>((y0 + y) * dstRow + x * lanes + c)],
                                          want[static_cast<size_t>(y) * width + x])
                                    << "lane " << c << " at (" << x << ", " << y0 + y << ")";
                    }
            }
}

// The vector rows stay within their buffers too (rows of exactly the bytes
// the rectangle needs, against a guard page on either side).
TEST(BlurKernels, EightBitVectorRowsStayWithinTheirBuffers)
{
    for (int lanes : {1, 3})
        for (const Window &win : {Window{3, 3}, Window{5, 5}, Window{8, 2}}) {
            // A width of 37 leaves 5 samples after two groups of sixteen with one lane, and 15
            // after six groups with three lanes, so the end of a row is exercised right beside the
            // guard page.
            const int width = 37, cols = width + win.nCols;
            const int height = 255 * win.nCols * win.nRows / (width * lanes) + 2, rows = height + win.nRows;
            const ptrdiff_t srcRow = static_cast<ptrdiff_t>(cols) * lanes, dstRow = static_cast<ptrdiff_t>(width) * lanes;
            for (GuardSide side : {GuardSide::After, GuardSide::Before}) {
                GuardedBuffer src(static_cast<size_t>(srcRow * rows), side);
                GuardedBuffer dst(static_cast<size_t>(dstRow * height), side);
                for (size_t i = 0; i < src.size(); ++i)
                    src.data()[i] = static_cast<unsigned char>(i * 7);
                ZofBlurRect r{};
                r.src = ZofBlurPlane{src.data(), srcRow, lanes, 1, 0};
                r.srcLanes = lanes;
                r.dst = ZofBlurPlane{dst.data(), dstRow, lanes, 1, 0};
                r.nChannels = lanes;
                r.width = width;
                r.height = height;
                r.nCols = win.nCols;
                r.nRows = win.nRows;
                r.scale = blurScale(win.nCols, win.nRows);
                EXPECT_EQ(ownBlur8u(&r), 1);
            }
        }
}

// The multiplier found for each 8U window of up to 257 pixels gives, for
// every window sum, the floor of the sum times the single-precision scale
// (exact in double precision), which is what truncating the single-precision
// product toward zero gives.  The windows of 3x3 and 5x5 have one.
TEST(BlurKernels, EightBitMeanMultipliersAreExactForEverySum)
{
    const unsigned entry = platControlFp(0, 0) & kPlatMcwRc;
    platControlFp(kPlatRcChop, kPlatMcwRc);
    int found = 0;
    for (int area = 2; area <= 257; ++area) {
        // Windows are tried as area x 1, so 9 stands for 3 x 3 and 25 for 5 x 5. The largest area,
        // 257, has a largest sum of exactly 65535.
        const float scale = blurScale(area, 1);
        uint16_t multiplier = 0;
        int shift = -1;
        // A zero return means no multiplier exists for this area; the area is then skipped unless
        // it is one of the two required to have one.
        if (!ownFindByteMean(255u * area, scale, &multiplier, &shift)) {
            EXPECT_NE(area, 9);
            EXPECT_NE(area, 25);
            continue;
        }
        ++found;
        // The unsigned product can't overflow, as 65535 * 65535 is below 2^32. On the expected
        // side a 16-bit sum times a 24-bit significand fits in the 53 bits of a double, so the
        // product is exact and the cast takes its floor.
        for (unsigned w = 0; w <= 255u * area; ++w)
            ASSERT_EQ(((w * multiplier) >> 16) >> shift,
                      static_cast<unsigned>(static_cast<double>(w) * static_cast<double>(scale)))
                << "area " << area << ", sum " << w;
    }
    platControlFp(entry, kPlatMcwRc);
    EXPECT_GT(found, 0);
    RecordProperty("windowsWithAMultiplier", found);
    // Sums beyond 16 bits are never given one.
    uint16_t multiplier;
    int shift;
    // 65536 is the first sum that no longer fits in 16 bits.
    EXPECT_EQ(ownFindByteMean(65536u, blurScale(257, 1), &multiplier, &shift), 0);
}

} // namespace
