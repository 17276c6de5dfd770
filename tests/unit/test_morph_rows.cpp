// The morphology's border-aware rows and its window kernels, white-box.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "filters/ownMorph.h"
#include "support/common/images.h"
#include "support/common/morph_model.h"
#include "support/common/pixels.h"
#include "support/common/tiles.h"

namespace {

// A one-row-per-y image whose pixel (x, y) is 10 y + x (8U, one channel).
ImagePtr numbered(int width, int height)
{
    ImagePtr image = makeImage(makeShape(ZOF_DEPTH_8U, 1, width, height));
    if (image)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                setSample(image.get(), x, y, 0, static_cast<uint32_t>(10 * y + x));
    return image;
}

std::vector<int> borderRow(const ZofImage *image, long long x0, long long y, int count)
{
    std::vector<unsigned char> buffer(static_cast<size_t>(count), 0xEE);
    EXPECT_EQ(ownGetBorderRow(image, x0, y, 1, buffer.data(), count), 0);
    return std::vector<int>(buffer.begin(), buffer.end());
}

TEST(MorphRows, RunsFromLeftOfTheImageByEachMode)
{
    ImagePtr image = numbered(10, 3);
    ASSERT_TRUE(image);
    struct Case {
        int mode, constant;
        std::vector<int> want;
    } cases[] = {
        {ZOF_BORDER_MIRROR, 0, {2, 1, 0, 0, 1}},
        {ZOF_BORDER_PERIODIC, 0, {7, 8, 9, 0, 1}},
        {ZOF_BORDER_CLAMP, 0, {0, 0, 0, 0, 1}},
        {ZOF_BORDER_CONST, 5, {5, 5, 5, 0, 1}},
        {6, 0, {2, 1, 0, 0, 1}}, // read as mode AND 3
    };
    for (const Case &c : cases) {
        zofSetBorderMode(image.get(), c.mode, ZOF_BORDER_SIDE_LEFT, c.constant);
        EXPECT_EQ(borderRow(image.get(), -3, 0, 5), c.want) << "mode " << c.mode;
    }
}

TEST(MorphRows, MirrorBandsAlternateDirection)
{
    ImagePtr image = numbered(10, 12);
    ASSERT_TRUE(image);
    zofSetBorderMode(image.get(), ZOF_BORDER_MIRROR, ZOF_BORDER_SIDE_ALL, 0);
    EXPECT_EQ(borderRow(image.get(), -15, 0, 15), (std::vector<int>{5, 6, 7, 8, 9, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    // Right of the image: descending, then ascending again.
    EXPECT_EQ(borderRow(image.get(), 8, 0, 15),
              (std::vector<int>{8, 9, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 1, 2}));
    // Below the image: row 13 of a 12-row image is row 10, row 11 of a
    // 10-row image row 8.
    EXPECT_EQ(borderRow(image.get(), 0, 13, 3), (std::vector<int>{100, 101, 102}));
    ImagePtr ten = numbered(10, 10);
    ASSERT_TRUE(ten);
    zofSetBorderMode(ten.get(), ZOF_BORDER_MIRROR, ZOF_BORDER_SIDE_BOTTOM, 0);
    EXPECT_EQ(borderRow(ten.get(), 0, 11, 3), (std::vector<int>{80, 81, 82}));
}

TEST(MorphRows, CornersFollowTheTopOrBottomSide)
{
    ImagePtr image = numbered(10, 5);
    ASSERT_TRUE(image);
    zofSetBorderMode(image.get(), ZOF_BORDER_CLAMP, ZOF_BORDER_SIDE_TOP, 0);
    zofSetBorderMode(image.get(), ZOF_BORDER_CONST, ZOF_BORDER_SIDE_LEFT | ZOF_BORDER_SIDE_RIGHT, 77);
    zofSetBorderMode(image.get(), ZOF_BORDER_PERIODIC, ZOF_BORDER_SIDE_BOTTOM, 0);
    EXPECT_EQ(borderRow(image.get(), -2, -1, 5), (std::vector<int>{0, 0, 0, 1, 2}));
    EXPECT_EQ(borderRow(image.get(), -2, 2, 4), (std::vector<int>{77, 77, 20, 21}));
    // Below: periodic in both coordinates of the corner.
    EXPECT_EQ(borderRow(image.get(), 8, 5, 4), (std::vector<int>{8, 9, 0, 1}));
}

TEST(MorphRows, OneBitRowsLandMostSignificantBitFirst)
{
    ImagePtr image = makeBitImage(21, 2, [](int x, int y) { return y == 1 && (x % 3 == 0 || x == 20); });
    ASSERT_TRUE(image);
    zofSetBorderMode(image.get(), ZOF_BORDER_CONST, ZOF_BORDER_SIDE_ALL, 0);
    image->borderConsts[3] = 2; // any value but 0 sets the bits
    for (int x0 = -3; x0 < 6; ++x0) {
        unsigned char buffer[8];
        memset(buffer, 0xA5, sizeof buffer);
        const int count = 27;
        ASSERT_EQ(ownGetBorderRow(image.get(), x0, 1, 1, buffer, count), 0);
        for (int k = 0; k < count; ++k) {
            const int x = x0 + k;
            const int want = x < 0 ? 0 : x >= 21 ? 1 : (x % 3 == 0 || x == 20);
            EXPECT_EQ((buffer[k >> 3] >> (7 - (k & 7))) & 1, want) << "x0 " << x0 << " k " << k;
        }
        // The bits after the run keep what they held.
        EXPECT_EQ(buffer[3] & 0x1F, 0xA5 & 0x1F);
    }
}

TEST(MorphRows, EveryElementIsThePixelItsPositionMapsTo)
{
    // A run equals the pixels fetched one at a time, for every mode on every
    // side, far outside the image too, for 8U and 16U channels.
    std::mt19937 rng(7);
    for (unsigned depth : {ZOF_DEPTH_8U, ZOF_DEPTH_16U})
        for (int trial = 0; trial < 40; ++trial) {
            ImagePtr image = randomImage(makeShape(depth, 3, 7, 5, trial % 2 ? ZOF_ORDER_PLANAR : 0), trial);
            ASSERT_TRUE(image);
            for (int side = 0; side < 4; ++side) {
                image->borderModes[side] = static_cast<int>(rng() % 8);
                image->borderConsts[side] = static_cast<int>(rng() % 70000);
            }
            const long long x0 = static_cast<long long>(rng() % 60) - 30, y = static_cast<long long>(rng() % 30) - 12;
            const int channel = 1 + static_cast<int>(rng() % 3);
            const int count = 45;
            std::vector<uint16_t> buffer(count);
            ASSERT_EQ(ownGetBorderRow(image.get(), x0, y, channel, buffer.data(), count), 0);
            for (int k = 0; k < count; ++k) {
                int failed = 0;
                const uint32_t mask = depth == ZOF_DEPTH_8U ? 0xFFu : 0xFFFFu;
                const uint32_t got = depth == ZOF_DEPTH_8U ? reinterpret_cast<uint8_t *>(buffer.data())[k] : buffer[k];
                const uint32_t want = static_cast<uint32_t>(ownGetBorderPixel(image.get(), x0 + k, y, channel, &failed)) & mask;
                ASSERT_EQ(got, want) << "trial " << trial << " k " << k;
                ASSERT_EQ(failed, 0);
                // Positions one outside are the model's frame values.
                const long long x = x0 + k;
                const bool nearOutside = (x == -1 || x == 7) ? (y >= -1 && y <= 5) : (y == -1 || y == 5) && x >= -1 && x <= 7;
                if (nearOutside) {
                    ASSERT_EQ(got, morphBorderValue(image.get(), x, y, channel - 1)) << "trial " << trial << " k " << k;
                }
            }
        }
}

TEST(MorphRows, TiledRunsRequestEachTileOnce)
{
    ImagePtr memory = numbered(30, 12);
    ASSERT_TRUE(memory);
    TiledImage tiled(memory.get(), 8, 8);
    std::vector<unsigned char> buffer(20);
    ASSERT_EQ(ownGetBorderRow(tiled.image(), 4, 9, 1, buffer.data(), 20), 0);
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(buffer[k], 90 + 4 + k);
    EXPECT_EQ(tiled.calls(), (std::vector<TileCall>{{0, 1, ZOF_TILE_READ}, {0, 1, ZOF_TILE_RELEASE},
                                                    {1, 1, ZOF_TILE_READ}, {1, 1, ZOF_TILE_RELEASE},
                                                    {2, 1, ZOF_TILE_READ}, {2, 1, ZOF_TILE_RELEASE}}));
    // A mirrored run left of the image reads backward, tile by tile.
    tiled.clearCalls();
    zofSetBorderMode(tiled.image(), ZOF_BORDER_MIRROR, ZOF_BORDER_SIDE_LEFT, 0);
    ASSERT_EQ(ownGetBorderRow(tiled.image(), -10, 2, 1, buffer.data(), 10), 0);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(buffer[k], 20 + 9 - k);
    EXPECT_EQ(tiled.calls(), (std::vector<TileCall>{{1, 0, ZOF_TILE_READ}, {1, 0, ZOF_TILE_RELEASE},
                                                    {0, 0, ZOF_TILE_READ}, {0, 0, ZOF_TILE_RELEASE}}));
    // Clamped left of the image: one request for the repeated pixel.
    tiled.clearCalls();
    zofSetBorderMode(tiled.image(), ZOF_BORDER_CLAMP, ZOF_BORDER_SIDE_LEFT, 0);
    ASSERT_EQ(ownGetBorderRow(tiled.image(), -3, 2, 1, buffer.data(), 3), 0);
    EXPECT_EQ(tiled.calls(), (std::vector<TileCall>{{0, 0, ZOF_TILE_READ}, {0, 0, ZOF_TILE_RELEASE}}));
    EXPECT_TRUE(tiled.faults().empty());
    // A tile that is not delivered ends the run; it is still released.
    tiled.clearCalls();
    tiled.failOnRequest(2);
    EXPECT_EQ(ownGetBorderRow(tiled.image(), 4, 9, 1, buffer.data(), 20), 1);
    EXPECT_EQ(tiled.calls(), (std::vector<TileCall>{{0, 1, ZOF_TILE_READ}, {0, 1, ZOF_TILE_RELEASE},
                                                    {1, 1, ZOF_TILE_READ}, {1, 1, ZOF_TILE_RELEASE}}));
    EXPECT_EQ(tiled.held(), 0);
}

TEST(MorphRows, PaddedRowsRepeatTheFrameOutward)
{
    ImagePtr image = numbered(10, 8);
    ASSERT_TRUE(image);
    setRoi(image.get(), 0, 3, 2, 4, 3);
    std::vector<unsigned char> row(10);
    // r = 3: x0 = sx - 3, count = w + 6; rows above the frame row read it.
    ASSERT_EQ(ownMorphGetRow(image.get(), 0, -5, 1, row.data(), 10), 0);
    EXPECT_EQ(std::vector<int>(row.begin(), row.end()), (std::vector<int>{12, 12, 12, 13, 14, 15, 16, 17, 17, 17}));
    ASSERT_EQ(ownMorphGetRow(image.get(), 0, 9, 1, row.data(), 10), 0);
    EXPECT_EQ(std::vector<int>(row.begin(), row.end()), (std::vector<int>{52, 52, 52, 53, 54, 55, 56, 57, 57, 57}));
}

// ---- window kernels ---------------------------------------------------------

// A ring of a + 1 rows of `stride` bytes from the given rows.
std::vector<unsigned char> ringOf(const std::vector<std::vector<uint8_t>> &rows, int stride)
{
    std::vector<unsigned char> ring((rows.size() + 1) * stride, 0x5A);
    for (size_t i = 0; i < rows.size(); ++i)
        memcpy(&ring[i * stride], rows[i].data(), rows[i].size());
    return ring;
}

TEST(MorphKernels, ByteWindowsTakeTheColumnExtremes)
{
    const std::vector<std::vector<uint8_t>> rows = {{5, 9, 9, 9, 9}, {9, 9, 9, 9, 9}, {9, 9, 9, 9, 1}};
    std::vector<unsigned char> ring = ringOf(rows, 8);
    std::vector<unsigned char> out(5, 0xEE);
    ownErodeRect8u(3, ring.data(), 8, out.data(), 0, 3);
    EXPECT_EQ(std::vector<int>(out.begin(), out.end()), (std::vector<int>{5, 9, 1, 0xEE, 0xEE}));
    ownDilateRect8u(3, ring.data(), 8, out.data(), 2, 3);
    EXPECT_EQ(std::vector<int>(out.begin(), out.end()), (std::vector<int>{5, 9, 9, 9, 9}));
    // out may be the oldest window row.
    ownErodeRect8u(3, ring.data(), 8, ring.data(), 0, 3);
    EXPECT_EQ(std::vector<int>(ring.begin(), ring.begin() + 5), (std::vector<int>{5, 9, 1, 9, 9}));
}

TEST(MorphKernels, SixteenBitValuesCompareUnsigned)
{
    std::vector<unsigned char> ring(4 * 8, 0);
    const uint16_t rows[3][4] = {{65535, 65535, 65535, 7}, {0, 65535, 65535, 7}, {65535, 65535, 65535, 7}};
    for (int i = 0; i < 3; ++i)
        memcpy(&ring[i * 8], rows[i], 8);
    uint16_t out[2] = {1, 1};
    ownErodeRect16u(3, ring.data(), 8, out, 0, 2);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 7);
    ownDilateRect16u(3, ring.data(), 8, out, 0, 2);
    EXPECT_EQ(out[0], 65535);
    EXPECT_EQ(out[1], 65535);
}

TEST(MorphKernels, OneBitWindowsAndOr)
{
    // Three rows of 1 bits but one 0 at column 4 of the middle row.
    const int stride = 8;
    std::vector<unsigned char> ring(4 * stride, 0xFF);
    ring[stride + 0] = 0xF7; // bit 4
    std::vector<unsigned char> out(8, 0);
    ownErodeRect1u(3, ring.data(), stride, out.data(), 0, 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ((out[i >> 3] >> (7 - (i & 7))) & 1, i >= 2 && i <= 4 ? 0 : 1) << i;
    // One set bit dilates into its window; bits outside first .. first + n
    // keep their values.
    std::vector<unsigned char> ring5(6 * stride, 0);
    ring5[2 * stride + 1] = 0x01; // bit 15
    std::fill(out.begin(), out.end(), 0xFF);
    ownDilateRect1u(5, ring5.data(), stride, out.data(), 2, 20);
    for (int i = 0; i < 64; ++i) {
        const int want = i < 2 || i >= 22 ? 1 : (i - 2 >= 11 && i - 2 <= 15);
        EXPECT_EQ((out[i >> 3] >> (7 - (i & 7))) & 1, want) << i;
    }
}

TEST(MorphKernels, OnlyElementsFromFirstChange)
{
    std::mt19937 rng(3);
    const int a = 5, n = 11, stride = 24;
    std::vector<unsigned char> ring((a + 1) * stride);
    for (auto &b : ring)
        b = static_cast<unsigned char>(rng());
    std::vector<unsigned char> out(n + 2 * (a / 2), 0xC3);
    ownDilateRect8u(a, ring.data(), stride, out.data(), a / 2, n);
    for (int i = 0; i < a / 2; ++i) {
        EXPECT_EQ(out[i], 0xC3);
        EXPECT_EQ(out[out.size() - 1 - i], 0xC3);
    }
    for (int i = 0; i < n; ++i) {
        int m = 0;
        for (int row = 0; row < a; ++row)
            for (int c = i; c < i + a; ++c)
                m = std::max<int>(m, ring[row * stride + c]);
        EXPECT_EQ(out[a / 2 + i], m) << i;
    }
}

} // namespace

namespace {

// Element k of a kernel row: a bit (most significant first), a byte or an
// unsigned 16-bit value.
uint32_t elementOf(const unsigned char *row, int bits, int64_t k)
{
    if (bits == 1)
        return (row[k >> 3] >> (7 - (k & 7))) & 1;
    if (bits == 8)
        return row[k];
    uint16_t v;
    memcpy(&v, row + 2 * k, 2);
    return v;
}

TEST(MorphKernels, EveryKernelReducesItsSquareForEveryRowLength)
{
    // Against the a x a minimum or maximum worked out element by element;
    // the scratch row starts with stale bytes, out is a separate row or the
    // ring's first row; lengths cross every word and byte boundary.
    struct Kernel {
        const char *name;
        ZofMorphKernel kernel;
        int bits;
        bool max;
    } kernels[] = {
        {"erode 1U", ownErodeRect1u, 1, false},   {"dilate 1U", ownDilateRect1u, 1, true},
        {"erode 8U", ownErodeRect8u, 8, false},   {"dilate 8U", ownDilateRect8u, 8, true},
        {"erode 16U", ownErodeRect16u, 16, false}, {"dilate 16U", ownDilateRect16u, 16, true},
    };
    std::mt19937 rng(11);
    for (const Kernel &k : kernels)
        for (int a : {3, 5, 7, 9})
            for (int n = 1; n <= 70; ++n)
                for (int variant = 0; variant < 3; ++variant) {
                    // variant 0: out separate, first 0; 1: out separate,
                    // first r; 2: out the ring's row 0, first 0.
                    SCOPED_TRACE(std::string(k.name) + " a " + std::to_string(a) + " n " + std::to_string(n) +
                                 " variant " + std::to_string(variant));
                    const int r = a / 2, first = variant == 1 ? r : 0;
                    const int64_t samples = n + a - 1;
                    const int64_t bytes = k.bits == 1 ? (samples + 7) / 8 : samples * (k.bits / 8);
                    const int stride = static_cast<int>((bytes + 7) / 8 * 8);
                    std::vector<unsigned char> ring(static_cast<size_t>((a + 1) * stride));
                    // 1U rows mostly set for the AND and mostly clear for the
                    // OR, so that results differ.
                    for (auto &b : ring) {
                        if (k.bits != 1) {
                            b = static_cast<unsigned char>(rng());
                            continue;
                        }
                        unsigned char v = 0;
                        for (int bit = 0; bit < 8; ++bit)
                            v = static_cast<unsigned char>((v << 1) | ((rng() % 24 == 0) != !k.max ? 1 : 0));
                        b = v;
                    }
                    for (int i = 0; i < stride; ++i)
                        ring[static_cast<size_t>(a * stride + i)] = static_cast<unsigned char>(rng());
                    const std::vector<unsigned char> original = ring;
                    std::vector<unsigned char> separate(static_cast<size_t>(stride), 0x96);
                    unsigned char *out = variant == 2 ? ring.data() : separate.data();
                    const std::vector<unsigned char> outBefore(out, out + stride);
                    k.kernel(a, ring.data(), stride, out, first, n);
                    for (int64_t e = 0; e < (stride * 8) / k.bits; ++e) {
                        uint32_t want = elementOf(outBefore.data(), k.bits, e);
                        if (e >= first && e < first + n) {
                            const int64_t i = e - first;
                            want = elementOf(original.data(), k.bits, i);
                            for (int row = 0; row < a; ++row)
                                for (int64_t c = i; c < i + a; ++c) {
                                    const uint32_t v = elementOf(original.data() + row * stride, k.bits, c);
                                    want = k.max ? std::max(want, v) : std::min(want, v);
                                }
                        }
                        ASSERT_EQ(elementOf(out, k.bits, e), want) << "element " << e;
                    }
                }
}

} // namespace
