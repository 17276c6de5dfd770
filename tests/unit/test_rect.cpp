// The rectangle fetch: border modes per side, the corner rule, constants per
// depth, 1U bit layout, planes, and the tile protocol, against a reference
// model that picks every buffer sample straight from the coordinate maps.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <random>
#include <vector>

#include "TovakZofHU.h"
#include "ownrect.h"
#include "support/common/images.h"
#include "support/common/report_log.h"
#include "support/common/tiles.h"
#include "zoferr.h"

namespace {

// ---- the reference model ----

long long wrapRef(long long c, long long n) { return ((c % n) + n) % n; }

// The pattern has a period of 2n and repeats the edge pixel. For n 3, column -1 wraps to 5 and
// gives 5 - 5 = 0, column 3 gives 2, and column -4 wraps to 2 and stays 2. wrapRef adds n and
// divides again because % keeps the sign of a negative c.
long long mirrorRef(long long c, long long n)
{
    const long long m = wrapRef(c, 2 * n);
    return m < n ? m : 2 * n - 1 - m;
}

// n must be at least 1; the result is then always a valid index.
long long clampRef(long long c, long long n) { return c < 0 ? 0 : (c >= n ? n - 1 : c); }

// One sample of the border constant, in memory order.
std::vector<unsigned char> constantSample(unsigned depth, int value)
{
    // 1U has 0 bytes per sample, so its result is empty. Callers deal with bits themselves and do
    // not come here for that depth.
    std::vector<unsigned char> out(static_cast<size_t>(bytesPerSample(depth)));
    switch (depth) {
    case ZOF_DEPTH_8U:
    case ZOF_DEPTH_8S: out[0] = static_cast<unsigned char>(value); break;
    case ZOF_DEPTH_16U:
    case ZOF_DEPTH_16S: {
        // Keeps the low 16 bits: 70000 is 0x11170 and becomes 0x1170. Copying the bytes of v gives
        // them in the machine's own order, as they lie in an image.
        const uint16_t v = static_cast<uint16_t>(value);
        memcpy(out.data(), &v, 2);
        break;
    }
    case ZOF_DEPTH_32F: {
        // The constant is converted by value, not by bit pattern, so 3 becomes 3.0f.
        const float f = static_cast<float>(value);
        memcpy(out.data(), &f, 4);
        break;
    }
    case ZOF_DEPTH_32S: memcpy(out.data(), &value, 4); break;
    default: break;
    }
    return out;
}

// Planes lie one after another, each of height rows, so plane p starts p * height rows down. The
// leftmost pixel is the top bit of its byte: for X 3 the shift is 4, and a byte of 0x15 gives 1.
bool imageBit(const ZofImage *m, long long X, long long Y, int plane)
{
    const auto *row = reinterpret_cast<const unsigned char *>(m->imageData) +
                      (static_cast<long long>(plane) * m->height + Y) * m->widthStep;
    return (row[X >> 3] >> (7 - (X & 7))) & 1;
}

// In a planar image c selects the plane and a pixel is one sample wide; otherwise c is the
// sample's place within the pixel. X and Y must already lie inside the image, which pick sees to.
const unsigned char *imageSample(const ZofImage *m, long long X, long long Y, int c)
{
    const int sb = bytesPerSample(m->depth);
    const char *p = m->imageData;
    if (m->dataOrder == ZOF_ORDER_PLANAR)
        p += (static_cast<long long>(c) * m->height + Y) * m->widthStep + X * sb;
    else
        p += Y * m->widthStep + (X * m->nChannels + c) * sb;
    return reinterpret_cast<const unsigned char *>(p);
}

// Where buffer pixel (X, Y) comes from: an image pixel or a side's constant.
struct Pick {
    // Sides are numbered as in borderModes and borderConsts: 0 top, 1 bottom, 2 left, 3 right.
    // With a side given, X and Y mean nothing.
    int constSide; // -1: image pixel (X, Y)
    long long X, Y;
};

// Rows are tested before columns, so a pixel outside both ways is governed by the top or bottom
// mode, and that mode folds its column too. With top CLAMP, (-3, -3) gives pixel (0, 0) whatever
// the left mode is.
Pick pick(const ZofImage *m, long long X, long long Y)
{
    const long long w = m->width, h = m->height;
    if (Y < 0 || Y >= h) {
        const int side = Y < 0 ? 0 : 1;
        // Only two bits are looked at, so a stored -1 acts as 3. No value is refused; whatever is
        // not CONST, CLAMP or MIRROR falls to the default and wraps.
        switch (m->borderModes[side] & 3) {
        case ZOF_BORDER_CONST: return {side, 0, 0};
        case ZOF_BORDER_CLAMP: return {-1, clampRef(X, w), Y < 0 ? 0 : h - 1};
        case ZOF_BORDER_MIRROR: return {-1, mirrorRef(X, w), mirrorRef(Y, h)};
        default: return {-1, wrapRef(X, w), wrapRef(Y, h)};
        }
    }
    // Reached only when Y is inside the image, so the row passes through unchanged and just the
    // column is folded.
    if (X < 0 || X >= w) {
        const int side = X < 0 ? 2 : 3;
        switch (m->borderModes[side] & 3) {
        case ZOF_BORDER_CONST: return {side, 0, 0};
        case ZOF_BORDER_CLAMP: return {-1, X < 0 ? 0 : w - 1, Y};
        case ZOF_BORDER_MIRROR: return {-1, mirrorRef(X, w), Y};
        default: return {-1, wrapRef(X, w), Y};
        }
    }
    return {-1, X, Y};
}

struct Expected {
    std::vector<unsigned char> bytes;
    // One flag per byte. matches skips bytes whose flag is false, so the fetch may leave anything
    // in the padding after a row of samples.
    std::vector<bool> defined; // bytes the fetch promises (row padding is free)
};

// The whole buffer as the fetch must make it from untiled image m.
Expected reference(const ZofImage *m, int x, int y, int width, int height, int step)
{
    // The buffer is laid out as planes of height rows of step bytes; interleaved images have one
    // such plane. The step is the one the fetch returned, not worked out here.
    const bool planar = m->dataOrder == ZOF_ORDER_PLANAR;
    const int planes = planar ? m->nChannels : 1;
    const int sb = bytesPerSample(m->depth);
    const size_t planeSize = static_cast<size_t>(step) * height;
    Expected e;
    // Starting from zero matters for 1U, where the code below only ever sets bits and never clears
    // one.
    e.bytes.assign(planeSize * planes, 0);
    e.defined.assign(planeSize * planes, false);
    for (int p = 0; p < planes; ++p) {
        for (int r = 0; r < height; ++r) {
            unsigned char *row = e.bytes.data() + p * planeSize + static_cast<size_t>(r) * step;
            auto defined = e.defined.begin() + static_cast<long>(p * planeSize + r * step);
            const long long Y = static_cast<long long>(y) + r;
            // -1 stands for a row inside the image. Only rows above or below can be filled as a
            // whole; inside rows are picked pixel by pixel, even where a side constant applies.
            const int outerSide = Y < 0 ? 0 : (Y >= m->height ? 1 : -1);
            if (outerSide >= 0 && (m->borderModes[outerSide] & 3) == ZOF_BORDER_CONST) {
                // Whole rows of the step, padding included, hold the pattern.
                const int value = m->borderConsts[outerSide];
                for (int j = 0; j < step; ++j) {
                    if (sb == 0) {
                        // For 1U only the lowest bit of the constant counts, so 2 fills the row
                        // with zeros and 3 with ones.
                        row[j] = (value & 1) ? 0xFF : 0x00;
                    } else {
                        // Repeats the sample's bytes along the row. For 16U and the constant 70000
                        // on a little-endian machine the row reads 0x70, 0x11, 0x70, 0x11 up to
                        // the end of the step.
                        row[j] = constantSample(m->depth, value)[j % sb];
                    }
                    defined[j] = true;
                }
                continue;
            }
            if (sb == 0) {
                // 1U rows start cleared: every bit of the step is promised.
                for (int j = 0; j < step; ++j)
                    defined[j] = true;
                for (int i = 0; i < width; ++i) {
                    const Pick s = pick(m, static_cast<long long>(x) + i, Y);
                    // For an image pixel the plane p is passed on; a side's constant is the same
                    // for each plane.
                    const bool bit = s.constSide >= 0 ? (m->borderConsts[s.constSide] & 1)
                                                      : imageBit(m, s.X, s.Y, p);
                    if (bit)
                        row[i >> 3] |= static_cast<unsigned char>(0x80 >> (i & 7));
                }
                continue;
            }
            const int channels = planar ? 1 : m->nChannels;
            for (int i = 0; i < width; ++i) {
                const Pick s = pick(m, static_cast<long long>(x) + i, Y);
                for (int c = 0; c < channels; ++c) {
                    // Byte offset of channel c of buffer pixel i. Pixel 4 of a two-channel 16-bit
                    // row has channel 1 at (4 * 2 + 1) * 2 = 18.
                    const size_t at = (static_cast<size_t>(i) * channels + c) * sb;
                    if (s.constSide >= 0) {
                        memcpy(row + at, constantSample(m->depth, m->borderConsts[s.constSide]).data(),
                               sb);
                    } else {
                        memcpy(row + at, imageSample(m, s.X, s.Y, planar ? p : c), sb);
                    }
                    // Only the bytes of real samples are promised here, unlike the constant rows
                    // and the 1U rows above, where the whole step is.
                    for (int k = 0; k < sb; ++k)
                        defined[at + k] = true;
                }
            }
        }
    }
    return e;
}

// Compares the defined bytes of a fetched buffer; the first difference is
// reported with its plane, row and byte.
::testing::AssertionResult matches(const Expected &e, const void *buffer, int step, int height)
{
    // Reads as many bytes as the expected buffer has, so step and height must be those given to
    // reference and the buffer must hold its planes.
    const auto *b = static_cast<const unsigned char *>(buffer);
    for (size_t k = 0; k < e.bytes.size(); ++k) {
        if (e.defined[k] && b[k] != e.bytes[k]) {
            const size_t planeSize = static_cast<size_t>(step) * height;
            return ::testing::AssertionFailure()
                   << "plane " << k / planeSize << " row " << (k % planeSize) / step << " byte "
                   << k % step << ": got " << int(b[k]) << ", want " << int(e.bytes[k]);
        }
    }
    return ::testing::AssertionSuccess();
}

// Writes the header fields directly, without zofSetBorderMode, so that modes with extra high bits
// and constants too large for the depth reach the fetch just as they are stored.
void setBorders(ZofImage *image, const int modes[4], const int consts[4])
{
    for (int i = 0; i < 4; ++i) {
        image->borderModes[i] = modes[i];
        image->borderConsts[i] = consts[i];
    }
}

// Fills byte by byte whatever the depth. 32F samples may thus hold any bit pattern, NaNs included,
// which does no harm because the tests compare bytes and not numbers.
void fillRandom(ZofImage *image, std::mt19937 &rng)
{
    for (int i = 0; i < image->imageSize; ++i)
        image->imageData[i] = static_cast<char>(rng() & 0xFF);
}

// Fetches one row, copies out its samples without the padding, and frees the buffer. A refused
// fetch gives an empty vector, which no expected row equals.
std::vector<unsigned char> fetchRow(ZofImage *image, int x, int y, int width, int *step)
{
    void *buffer = ownGetRect(image, x, y, width, 1, step);
    std::vector<unsigned char> out;
    if (buffer) {
        const auto *b = static_cast<const unsigned char *>(buffer);
        out.assign(b, b + width * bytesPerSample(image->depth) * image->nChannels);
        ownFreeRect(buffer);
    }
    return out;
}

// Makes a one-row image, so that tests with y 0 and height 1 meet only the left and right modes.
ImagePtr rowOf(std::vector<unsigned char> values)
{
    ImagePtr image = makeImage({ZOF_DEPTH_8U, 1, static_cast<int>(values.size()), 1});
    memcpy(image->imageData, values.data(), values.size());
    return image;
}

using Bytes = std::vector<unsigned char>;

// ---- border modes on a small row ----

TEST(RectFetch, LeftModesOnASmallRow)
{
    ReportLog log;
    // Columns -2 to 1 are fetched, so the first two bytes come from the left border and the last
    // two are 10 and 20. MIRROR takes column -1 from 0 and -2 from 1, giving 20, 10; PERIODIC
    // takes them from 2 and 1, giving 20, 30.
    ImagePtr image = rowOf({10, 20, 30});
    struct Case {
        int mode, constant;
        Bytes expected;
    } cases[] = {
        {ZOF_BORDER_CLAMP, 0, {10, 10, 10, 20}},
        {ZOF_BORDER_MIRROR, 0, {20, 10, 10, 20}},
        {ZOF_BORDER_PERIODIC, 0, {20, 30, 10, 20}},
        {ZOF_BORDER_CONST, 7, {7, 7, 10, 20}},
        // Only the low two bits of a stored mode count.
        {ZOF_BORDER_MIRROR + 4, 0, {20, 10, 10, 20}},
        {-1, 0, {20, 30, 10, 20}},
    };
    for (const Case &c : cases) {
        // Sets the four sides to a constant of 99 first. If the fetch consulted any side but the
        // left one, a 99 would turn up in the row.
        zofSetBorderMode(image.get(), ZOF_BORDER_CONST, ZOF_BORDER_SIDE_ALL, 99);
        image->borderModes[2] = c.mode;
        image->borderConsts[2] = c.constant;
        int step = 0;
        EXPECT_EQ(fetchRow(image.get(), -2, 0, 4, &step), c.expected) << "mode " << c.mode;
        EXPECT_EQ(step, 4);
    }
    EXPECT_TRUE(log.reports().empty());
}

// Columns 1 to 4 are fetched, of which 3 and 4 lie outside. MIRROR reads them from columns 2 and 1
// (30, 20), PERIODIC from 0 and 1 (10, 20), and CLAMP repeats column 2.
TEST(RectFetch, RightModesOnASmallRow)
{
    ImagePtr image = rowOf({10, 20, 30});
    struct Case {
        int mode;
        Bytes expected;
    } cases[] = {
        {ZOF_BORDER_CLAMP, {20, 30, 30, 30}},
        {ZOF_BORDER_MIRROR, {20, 30, 30, 20}},
        {ZOF_BORDER_PERIODIC, {20, 30, 10, 20}},
        {ZOF_BORDER_CONST, {20, 30, 5, 5}},
    };
    for (const Case &c : cases) {
        zofSetBorderMode(image.get(), ZOF_BORDER_CONST, ZOF_BORDER_SIDE_ALL, 99);
        image->borderModes[3] = c.mode;
        image->borderConsts[3] = 5;
        int step = 0;
        EXPECT_EQ(fetchRow(image.get(), 1, 0, 4, &step), c.expected) << "mode " << c.mode;
    }
}

// The window is several times as wide as the image, so a single fold at the edge is not enough.
// For MIRROR with three columns the period is 6: column -7 wraps to 5 and reads column 0. For
// PERIODIC the same column reads column 2.
TEST(RectFetch, MirrorAndWrapRepeatOverWindowsWiderThanTheImage)
{
    ImagePtr image = rowOf({0, 1, 2});
    int step = 0;
    image->borderModes[2] = image->borderModes[3] = ZOF_BORDER_MIRROR;
    EXPECT_EQ(fetchRow(image.get(), -7, 0, 17, &step),
              (Bytes{0, 0, 1, 2, 2, 1, 0, 0, 1, 2, 2, 1, 0, 0, 1, 2, 2}));
    image->borderModes[2] = image->borderModes[3] = ZOF_BORDER_PERIODIC;
    EXPECT_EQ(fetchRow(image.get(), -7, 0, 17, &step),
              (Bytes{2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0}));
    // Rows fold the same way: a one-column image, column of rows -4..5.
    ImagePtr column = makeImage({ZOF_DEPTH_8U, 1, 1, 3});
    for (int r = 0; r < 3; ++r)
        column->imageData[r * column->widthStep] = static_cast<char>(r);
    column->borderModes[0] = column->borderModes[1] = ZOF_BORDER_MIRROR;
    // Column 0 is inside the image, so only the top and bottom modes are at work. Row -4 folds to
    // 2, row -1 to 0 and row 3 to 2.
    void *buffer = ownGetRect(column.get(), 0, -4, 1, 10, &step);
    ASSERT_NE(buffer, nullptr);
    Bytes got;
    for (int r = 0; r < 10; ++r)
        got.push_back(static_cast<unsigned char *>(buffer)[r * step]);
    EXPECT_EQ(got, (Bytes{2, 2, 1, 0, 0, 1, 2, 2, 1, 0}));
    ownFreeRect(buffer);
}

// ---- the corner rule ----

TEST(RectFetch, CornersFollowTheTopAndBottomModes)
{
    // Pixel values run from 1 at the top left to 10 * 3 + 3 + 1 = 34 at the bottom right and are
    // all different, so a wrong pick shows which pixel was read.
    ImagePtr image = makeImage({ZOF_DEPTH_8U, 1, 4, 4});
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            image->imageData[r * image->widthStep + c] = static_cast<char>(10 * r + c + 1);
    const int clampSides[4] = {ZOF_BORDER_CONST, ZOF_BORDER_CONST, ZOF_BORDER_CLAMP,
                               ZOF_BORDER_MIRROR};
    // A different constant for each side: a corner filled from the left or right would not hold
    // the top's 9.
    const int consts[4] = {9, 8, 1, 2};
    setBorders(image.get(), clampSides, consts);
    int step = 0;
    // Wholly above, reaching left and right: the top constant everywhere,
    // padding included.
    auto *above = static_cast<unsigned char *>(ownGetRect(image.get(), -3, -2, 10, 2, &step));
    ASSERT_NE(above, nullptr);
    // Ten bytes are rounded up to a step of 12, so each row has two bytes of padding, which must
    // hold the constant as well.
    EXPECT_EQ(step, 12);
    EXPECT_EQ(Bytes(above, above + 2 * step), Bytes(2 * step, 9));
    ownFreeRect(above);

    // Top CLAMP above and left repeats pixel (0, 0); below-right with bottom
    // CLAMP repeats the last pixel.
    image->borderModes[0] = image->borderModes[1] = ZOF_BORDER_CLAMP;
    auto *corner = static_cast<unsigned char *>(ownGetRect(image.get(), -3, -3, 2, 2, &step));
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ((Bytes{corner[0], corner[1], corner[step], corner[step + 1]}), Bytes(4, 1));
    ownFreeRect(corner);
    // Columns 5 and 6 lie right of the image, where the right mode is MIRROR and would give
    // columns 2 and 1. Getting 34 four times shows that the bottom's CLAMP decides the column too.
    corner = static_cast<unsigned char *>(ownGetRect(image.get(), 5, 6, 2, 2, &step));
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ((Bytes{corner[0], corner[1], corner[step], corner[step + 1]}), Bytes(4, 34));
    ownFreeRect(corner);
}

// ---- constants widened per depth ----

TEST(RectFetch, ConstantsAreWidenedPerDepth)
{
    // The sample bytes are written out in little-endian order. Several constants do not fit their
    // depth or are negative, to show that the low bits are kept and nothing is saturated.
    struct Case {
        unsigned depth;
        int constant;
        Bytes sample;
    } cases[] = {
        {ZOF_DEPTH_8U, 0x1FF, {0xFF}},
        {ZOF_DEPTH_8S, -2, {0xFE}},
        {ZOF_DEPTH_16U, 70000, {0x70, 0x11}}, // 70000 = 0x11170: its low 16 bits
        {ZOF_DEPTH_16S, -3, {0xFD, 0xFF}},
        {ZOF_DEPTH_32S, -5, {0xFB, 0xFF, 0xFF, 0xFF}},
        {ZOF_DEPTH_32F, 3, {0x00, 0x00, 0x40, 0x40}}, // 3.0f
    };
    for (const Case &c : cases) {
        // Two channels, 3 columns and 2 rows. Only the constants are changed afterwards, so the
        // expected values rest on the modes of a new image being CONST on each side.
        ImagePtr image = makeImage({c.depth, 2, 3, 2});
        for (int side = 0; side < 4; ++side)
            image->borderConsts[side] = c.constant; // stored directly, not clamped
        int step = 0;
        // One row above (top band), then a middle row with left and right parts.
        auto *b = static_cast<unsigned char *>(ownGetRect(image.get(), -1, -1, 5, 2, &step));
        ASSERT_NE(b, nullptr);
        const int sb = bytesPerSample(c.depth);
        // Goes to the end of the step and not just of the samples, since the padding of a constant
        // row belongs to the pattern.
        for (int j = 0; j < step; ++j)
            EXPECT_EQ(b[j], c.sample[j % sb]) << "top byte " << j << " depth " << c.depth;
        // The second buffer row is image row 0, columns -1 to 3. Buffer pixel 0 is left of the
        // image and pixel 4 right of it.
        for (int i : {0, 4}) {
            for (int ch = 0; ch < 2; ++ch) {
                const unsigned char *s = b + step + (i * 2 + ch) * sb;
                EXPECT_EQ(Bytes(s, s + sb), c.sample) << "pixel " << i << " depth " << c.depth;
            }
        }
        ownFreeRect(b);
    }
}

// ---- 1U bits ----

TEST(RectFetch, BitRowsStartAtTheRectanglesFirstColumn)
{
    // The rectangle starts at pixel 3, in the middle of a byte, so the fetch has to shift bits:
    // pixel 3 must land in the top bit of the first buffer byte.
    ImagePtr image = makeImage({ZOF_DEPTH_1U, 1, 16, 1});
    auto *row = reinterpret_cast<unsigned char *>(image->imageData);
    row[0] = 0x15; // pixels 3, 5 and 7 set
    row[1] = 0x80; // pixel 8
    int step = 0;
    auto *b = static_cast<unsigned char *>(ownGetRect(image.get(), 3, 0, 9, 1, &step));
    ASSERT_NE(b, nullptr);
    // Nine bits need two bytes, which are rounded up to a step of 4.
    EXPECT_EQ(step, 4);
    EXPECT_EQ(b[0], 0xAC); // pixels 3..10: 1 0 1 0 1 1 0 0
    EXPECT_EQ(b[1], 0x00);
    ownFreeRect(b);

    image->borderModes[2] = ZOF_BORDER_CONST;
    for (int constant : {2, 3}) {
        image->borderConsts[2] = constant;
        b = static_cast<unsigned char *>(ownGetRect(image.get(), -4, 0, 8, 1, &step));
        ASSERT_NE(b, nullptr);
        // The top four bits are the border, 1111 or 0000 by the constant's lowest bit. The low
        // four are pixels 0 to 3, of which only pixel 3 is set.
        EXPECT_EQ(b[0], constant & 1 ? 0xF1 : 0x01) << constant;
        ownFreeRect(b);
    }
}

// ---- planes ----

TEST(RectFetch, PlanarImagesGiveOnePlanePerChannel)
{
    // An align of 8 makes the 5-byte rows 8 bytes long. The largest value stored, 100 * 2 + 10 + 4
    // = 214, still fits an unsigned byte.
    ImagePtr image = makeImage({ZOF_DEPTH_8U, 3, 5, 2, ZOF_ORDER_PLANAR, 8});
    for (int p = 0; p < 3; ++p)
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 5; ++c)
                image->imageData[(p * 2 + r) * image->widthStep + c] =
                    static_cast<char>(100 * p + 10 * r + c);
    int step = 0;
    auto *b = static_cast<unsigned char *>(ownGetRect(image.get(), 0, 0, 5, 2, &step));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(step, 8);
    for (int p = 0; p < 3; ++p)
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 5; ++c)
                EXPECT_EQ(b[p * 16 + r * 8 + c], 100 * p + 10 * r + c);
    ownFreeRect(b);
}

// ---- refusals ----

TEST(RectFetch, UnusableHeadersAndSizesGiveNullQuietly)
{
    ReportLog log;
    // A status that is neither zero nor one the fetch would set. Finding it unchanged at the end
    // shows that a refusal leaves the error state alone.
    zofSetErrStatus(-7);
    ImagePtr image = makeImage({ZOF_DEPTH_32F, 4, 8, 8});
    int step = -1;
    EXPECT_EQ(ownGetRect(nullptr, 0, 0, 1, 1, &step), nullptr);
    EXPECT_EQ(ownGetRect(image.get(), 0, 0, 0, 1, &step), nullptr);
    EXPECT_EQ(ownGetRect(image.get(), 0, 0, 1, -1, &step), nullptr);
    // Rows or planes beyond what 32 bits can describe.
    EXPECT_EQ(ownGetRect(image.get(), 0, 0, 0x7FFFFFFF, 1, &step), nullptr);
    // Each row is 2^20 pixels of 16 bytes, or 2^24 bytes, which 32 bits can hold; it is the 2^12
    // rows that bring the plane to 2^36 bytes.
    EXPECT_EQ(ownGetRect(image.get(), 0, 0, 0x100000, 0x1000, &step), nullptr);
    EXPECT_EQ(ownGetRect(image.get(), 0, 0, 0x40, 0x7FFFFFFF, &step), nullptr);
    struct Fault {
        // A pointer to member lets one loop spoil a different header field each time. The field is
        // put back afterwards, so each refusal has a single cause.
        int ZofImage::*field;
        int value;
    } faults[] = {{&ZofImage::dataOrder, 2}, {&ZofImage::align, 12}, {&ZofImage::width, 0}};
    for (const Fault &f : faults) {
        const int saved = image.get()->*f.field;
        image.get()->*f.field = f.value;
        EXPECT_EQ(ownGetRect(image.get(), 0, 0, 2, 2, &step), nullptr) << f.value;
        image.get()->*f.field = saved;
    }
    // Depth is tried apart from the table, whose entries are int fields.
    image->depth = 24;
    EXPECT_EQ(ownGetRect(image.get(), 0, 0, 2, 2, &step), nullptr);
    image->depth = ZOF_DEPTH_32F;
    EXPECT_EQ(ownGetErrStatus(), -7);
    EXPECT_TRUE(log.reports().empty());
    // Freeing a null buffer must simply return, so that a caller can free the result of a refused
    // fetch without a test.
    ownFreeRect(nullptr);
}

// ---- random rectangles, untiled and tiled ----

struct Layout {
    unsigned depth;
    int nChannels;
    int dataOrder;
};

const Layout kLayouts[] = {
    {ZOF_DEPTH_1U, 1, ZOF_ORDER_INTERLEAVED}, {ZOF_DEPTH_1U, 1, ZOF_ORDER_PLANAR},
    {ZOF_DEPTH_8U, 1, ZOF_ORDER_INTERLEAVED}, {ZOF_DEPTH_8U, 3, ZOF_ORDER_INTERLEAVED},
    {ZOF_DEPTH_8U, 3, ZOF_ORDER_PLANAR},      {ZOF_DEPTH_8S, 2, ZOF_ORDER_INTERLEAVED},
    {ZOF_DEPTH_16U, 1, ZOF_ORDER_INTERLEAVED}, {ZOF_DEPTH_16U, 3, ZOF_ORDER_PLANAR},
    {ZOF_DEPTH_16S, 4, ZOF_ORDER_INTERLEAVED}, {ZOF_DEPTH_32S, 1, ZOF_ORDER_INTERLEAVED},
    {ZOF_DEPTH_32S, 2, ZOF_ORDER_PLANAR},     {ZOF_DEPTH_32F, 3, ZOF_ORDER_INTERLEAVED},
    {ZOF_DEPTH_32F, 1, ZOF_ORDER_PLANAR},
};

// Each run of requests is one tile row read in one direction, followed by
// its releases, last first.
::testing::AssertionResult wellFormed(const std::vector<TileCall> &calls)
{
    // Splits the log into runs of n reads followed by n releases. i stands at the start of a run,
    // so a release found there has no read before it and is an error.
    size_t i = 0;
    while (i < calls.size()) {
        size_t n = 0;
        while (i + n < calls.size() && calls[i + n].mode == ZOF_TILE_READ)
            ++n;
        if (n == 0)
            return ::testing::AssertionFailure() << "call " << i << " is " << calls[i];
        // The first two reads set the direction: 1 for left to right, -1 for a mirrored run going
        // backwards. A single read counts as 1, so that the step check below accepts it.
        const int dx = n > 1 ? calls[i + 1].x - calls[i].x : 1;
        for (size_t k = 0; k < n; ++k) {
            const TileCall &read = calls[i + k];
            if (read.y != calls[i].y || read.x != calls[i].x + static_cast<int>(k) * dx ||
                (dx != 1 && dx != -1))
                return ::testing::AssertionFailure() << "run at " << i << " breaks at " << read;
            if (i + n + k >= calls.size())
                return ::testing::AssertionFailure() << "run at " << i << " is not released";
            // Read k is paired with the release the same distance from the end of the run. With n
            // 3, the reads at 0, 1 and 2 are released at 5, 4 and 3.
            const TileCall release = calls[i + 2 * n - 1 - k];
            if (!(release == TileCall{read.x, read.y, ZOF_TILE_RELEASE}))
                return ::testing::AssertionFailure()
                       << "run at " << i << ": " << read << " released as " << release;
        }
        i += 2 * n;
    }
    return ::testing::AssertionSuccess();
}

// Fetches each random rectangle from plain memory and from tiles over that memory, and checks both
// buffers against the reference. The tile calls must also form proper runs with nothing left held.
TEST(RectFetch, RandomRectanglesMatchTheModelTiledOrNot)
{
    // A fixed seed, so that a failing rectangle comes up again on the next run.
    std::mt19937 rng(20261227);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int aligns[] = {4, 8, 16, 32};
    for (const Layout &layout : kLayouts) {
        for (int round = 0; round < 6; ++round) {
            ImageShape shape;
            shape.depth = layout.depth;
            shape.nChannels = layout.nChannels;
            shape.dataOrder = layout.dataOrder;
            shape.width = uniform(1, 40);
            shape.height = uniform(1, 30);
            shape.align = aligns[uniform(0, 3)];
            ImagePtr memory = makeImage(shape);
            ASSERT_NE(memory, nullptr);
            fillRandom(memory.get(), rng);
            TiledImage tiled(memory.get(), 8 * uniform(1, 3), 8 * uniform(1, 2));
            for (int rect = 0; rect < 25; ++rect) {
                int modes[4], consts[4];
                for (int side = 0; side < 4; ++side) {
                    modes[side] = uniform(-2, 7); // the low two bits pick the mode
                    // The full 32 bits are used, so most constants do not fit the narrow depths
                    // and have to be cut down.
                    consts[side] = static_cast<int>(rng());
                }
                setBorders(memory.get(), modes, consts);
                // The tiled image has a header of its own, so its borders must be set too;
                // reference reads them from the untiled header.
                setBorders(tiled.image(), modes, consts);
                int x, y, width, height;
                // A rectangle wholly inside meets no border, which random corners would seldom
                // give on small images.
                if (rect % 5 == 0) { // wholly inside
                    x = uniform(0, shape.width - 1);
                    y = uniform(0, shape.height - 1);
                    width = uniform(1, shape.width - x);
                    height = uniform(1, shape.height - y);
                } else {
                    // The corner may lie two image sizes outside and the size may exceed three, so
                    // rectangles that miss the image altogether and borders that repeat several
                    // times both turn up.
                    x = uniform(-2 * shape.width - 3, 2 * shape.width + 3);
                    y = uniform(-2 * shape.height - 3, 2 * shape.height + 3);
                    width = uniform(1, 3 * shape.width + 5);
                    height = uniform(1, 3 * shape.height + 5);
                }
                SCOPED_TRACE(::testing::Message()
                             << "depth " << shape.depth << " channels " << shape.nChannels
                             << " order " << shape.dataOrder << " image " << shape.width << "x"
                             << shape.height << " align " << shape.align << " rect (" << x << ", "
                             << y << ") " << width << "x" << height << " modes " << modes[0]
                             << " " << modes[1] << " " << modes[2] << " " << modes[3]);
                int step = 0, tiledStep = 0;
                void *plain = ownGetRect(memory.get(), x, y, width, height, &step);
                // Leaves only the coming fetch in the log, which is what wellFormed looks at.
                tiled.clearCalls();
                void *fromTiles = ownGetRect(tiled.image(), x, y, width, height, &tiledStep);
                ASSERT_NE(plain, nullptr);
                ASSERT_NE(fromTiles, nullptr);
                // The reference is built with one step and used for both buffers, so the steps
                // have to agree first.
                ASSERT_EQ(step, tiledStep);
                const Expected e = reference(memory.get(), x, y, width, height, step);
                EXPECT_TRUE(matches(e, plain, step, height));
                EXPECT_TRUE(matches(e, fromTiles, step, height));
                EXPECT_TRUE(wellFormed(tiled.calls()));
                EXPECT_EQ(tiled.held(), 0);
                // The message is evaluated only when the check fails, so the first fault is not
                // asked for while the list is empty.
                EXPECT_TRUE(tiled.faults().empty()) << tiled.faults()[0];
                ownFreeRect(plain);
                ownFreeRect(fromTiles);
            }
        }
    }
}

// ---- the tile protocol ----

const int R = ZOF_TILE_READ, F = ZOF_TILE_RELEASE;

struct ProtocolCase {
    const char *what;
    int width, height; // image, tiles of 8 x 8
    // Given in the order top, bottom, left, right.
    int modes[4];
    int x, y, rectWidth, rectHeight;
    std::vector<TileCall> expected;
};

// Compares the exact log of a fetch with one written by hand. Reads of a run come first, then the
// releases, last tile first, and the next run starts only after that.
TEST(RectFetch, TilesAreRequestedAndReleasedInOrder)
{
    const int C = ZOF_BORDER_CONST, M = ZOF_BORDER_MIRROR, P = ZOF_BORDER_PERIODIC,
              K = ZOF_BORDER_CLAMP;
    // In the mirrored case columns -20 to -1 read columns 19 down to 0, so the tiles go 2, 1, 0.
    // In the periodic corner rows -4 to -1 are rows 12 to 15, and columns 12 to 15 and 0 to 3 make
    // two runs. In the last case rows -10 and -9 fold to 9 and 8 in tile row 1, rows -8 to -1 to
    // tile row 0, and the middle band requests that tile row again.
    const ProtocolCase cases[] = {
        {"inside, two tile rows of two tiles", 32, 16, {C, C, C, C}, 9, 2, 14, 10,
         {{1, 0, R}, {2, 0, R}, {2, 0, F}, {1, 0, F}, {1, 1, R}, {2, 1, R}, {2, 1, F}, {1, 1, F}}},
        {"left mirror runs backwards", 32, 8, {C, C, M, C}, -20, 0, 20, 8,
         {{2, 0, R}, {1, 0, R}, {0, 0, R}, {0, 0, F}, {1, 0, F}, {2, 0, F}}},
        {"periodic corner, then the image part", 16, 16, {P, C, C, C}, -4, -4, 8, 4,
         {{1, 1, R}, {1, 1, F}, {0, 1, R}, {0, 1, F}}},
        {"clamp left reads column 0, clamp right replicates", 16, 8, {C, C, K, K}, -3, 0, 24, 2,
         {{0, 0, R}, {0, 0, F}, {0, 0, R}, {1, 0, R}, {1, 0, F}, {0, 0, F}}},
        {"mirror folds up, then the middle band", 16, 16, {M, C, C, C}, 0, -10, 8, 12,
         {{0, 1, R}, {0, 1, F}, {0, 0, R}, {0, 0, F}, {0, 0, R}, {0, 0, F}}},
    };
    for (const ProtocolCase &c : cases) {
        ImagePtr memory = makeImage({ZOF_DEPTH_8U, 1, c.width, c.height});
        TiledImage tiled(memory.get(), 8, 8);
        const int consts[4] = {0, 0, 0, 0};
        setBorders(tiled.image(), c.modes, consts);
        int step = 0;
        void *b = ownGetRect(tiled.image(), c.x, c.y, c.rectWidth, c.rectHeight, &step);
        EXPECT_NE(b, nullptr) << c.what;
        EXPECT_EQ(tiled.calls(), c.expected) << c.what;
        EXPECT_TRUE(tiled.faults().empty()) << c.what;
        ownFreeRect(b);
    }
}

// Withholds each request of one large fetch in turn. The fetch must return null, and each tile it
// did get must be released exactly once.
TEST(RectFetch, AnUndeliveredTileReleasesEveryDeliveredOneOnce)
{
    ReportLog log;
    std::mt19937 rng(7);
    ImagePtr memory = makeImage({ZOF_DEPTH_16U, 2, 20, 18});
    fillRandom(memory.get(), rng);
    TiledImage tiled(memory.get(), 8, 8);
    // Mirror above and periodic below, clamp left and mirror right: many
    // runs in both directions.
    const int modes[4] = {ZOF_BORDER_MIRROR, ZOF_BORDER_PERIODIC, ZOF_BORDER_CLAMP,
                          ZOF_BORDER_MIRROR};
    const int consts[4] = {0, 0, 0, 0};
    setBorders(tiled.image(), modes, consts);
    int step = 0;
    void *good = ownGetRect(tiled.image(), -9, -11, 45, 40, &step);
    ASSERT_NE(good, nullptr);
    ownFreeRect(good);
    // The log of the undisturbed fetch, from which the expected log of each failing one is worked
    // out.
    const std::vector<TileCall> full = tiled.calls();
    const int requests = tiled.requests();
    ASSERT_GT(requests, 10);

    for (int n = 1; n <= requests; ++n) {
        SCOPED_TRACE(::testing::Message() << "request " << n << " fails");
        // The log is emptied before each fetch, so it can be compared from its first entry with
        // the one expected.
        tiled.clearCalls();
        tiled.failOnRequest(n);
        EXPECT_EQ(ownGetRect(tiled.image(), -9, -11, 45, 40, &step), nullptr);
        EXPECT_EQ(tiled.held(), 0);
        // No fault also means that the withheld tile is not released, because the fixture records
        // a release without a pointer as a fault.
        EXPECT_TRUE(tiled.faults().empty());
        // Up to the end of the failing run the calls are those of the good
        // fetch; then the run's delivered tiles are released, last first.
        size_t at = 0;
        // Finds the index of the nth read. The loop stops before at is raised, so at stays on the
        // failing request.
        for (int seen = 0; at < full.size(); ++at)
            if (full[at].mode == R && ++seen == n)
                break;
        // Widens from the failing request to the whole run of reads around it. A run is requested
        // to its end even after a tile is missing, so the reads after it belong to the expected
        // log.
        size_t start = at;
        while (start > 0 && full[start - 1].mode == R)
            --start;
        size_t end = at;
        while (end < full.size() && full[end].mode == R)
            ++end;
        const size_t count = end - start;
        std::vector<TileCall> expected(full.begin(), full.begin() + static_cast<long>(end));
        // If the middle one of three tiles is withheld, the log ends with the reads of the three,
        // then the releases of the third and the first.
        for (size_t k = count; k-- > 0;)
            if (start + k != at)
                expected.push_back({full[start + k].x, full[start + k].y, F});
        EXPECT_EQ(tiled.calls(), expected);
    }
    tiled.failOnRequest(0);
    // The null result is the only sign of failure; no status is set and nothing is reported.
    EXPECT_EQ(ownGetErrStatus(), 0);
    EXPECT_TRUE(log.reports().empty());
}

} // namespace
