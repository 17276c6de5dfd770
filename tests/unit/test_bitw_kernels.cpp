// The bitwise kernels' shared routines: 1-bit runs against a bit-by-bit
// model in buffers that end (or start) at a guard page, ROI addressing and the
// flat-block test.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <random>
#include <vector>

#include "ownbitw.h"
#include "support/common/guard.h"

namespace {

// Checks the building blocks under the bitwise operations: runs of bits that start anywhere in a
// byte, the address and clipped size of a region, and the decision to treat images as flat blocks.
// checkRoutine feeds random rows to a routine and compares each destination bit with modelBit,
// reading bits through bitOf, which numbers them from the most significant bit of a byte. The
// region tests describe images with header and compare pointers and sizes. The flat-block tests
// check the yes or no answer first and then the results of the flat paths themselves.
int bitOf(const unsigned char *row, int i)
{
    return row[i >> 3] >> (7 - (i & 7)) & 1;
}

// Takes the index of the byte that holds the run's last bit and adds one. Bit 6 with width 5 ends
// at bit 10, so 10 / 8 + 1 = 2 bytes; bit 7 with width 1 stays in 1 byte. The width must be at
// least 1.
int bytesOfRun(int bit, int width)
{
    return (bit + width - 1) / 8 + 1;
}

// XorClear passes a pattern whose lowest bit is 0, so its expected result is the same as a copy.
enum class Routine { And, Or, Xor, XorClear, Copy };

const char *nameOf(Routine r)
{
    switch (r) {
    case Routine::And:
        return "and";
    case Routine::Or:
        return "or";
    case Routine::Xor:
        return "xor";
    case Routine::XorClear:
        return "xor with pattern 0xFE";
    default:
        return "copy";
    }
}

// Xor stands for a pattern with the lowest bit set, which flips the source bit. XorClear and Copy
// share the default branch and return it unchanged; b counts only for And and Or.
int modelBit(Routine r, int a, int b)
{
    switch (r) {
    case Routine::And:
        return a & b;
    case Routine::Or:
        return a | b;
    case Routine::Xor:
        return a ^ 1;
    default:
        return a;
    }
}

// Two rows per call, each row exactly as many bytes as its run touches, the
// rows packed back to back and the last (or first) byte against a guard page:
// any read or write of a byte outside the runs faults.
void checkRoutine(Routine routine, GuardSide side)
{
    const int kRows = 2;
    // Eight bytes per row are enough: the longest run starts at bit 7 with width 40 and ends at
    // bit 46, which makes 6 bytes.
    const size_t kMax = 8 * kRows;
    GuardedBuffer bufA(kMax, side), bufB(kMax, side), bufD(kMax, side);
    std::mt19937 rng(1234);
    // Routines with one source ignore b, so one value of bitB is enough for them.
    const bool twoSources = routine == Routine::And || routine == Routine::Or;
    for (int bitA = 0; bitA < 8; ++bitA)
        for (int bitB = 0; bitB < (twoSources ? 8 : 1); ++bitB)
            for (int bitD = 0; bitD < 8; ++bitD)
                for (int width = 1; width <= 40; ++width) {
                    const int stepA = bytesOfRun(bitA, width);
                    const int stepB = bytesOfRun(bitB, width);
                    const int stepD = bytesOfRun(bitD, width);
                    // With the guard after the buffer the rows are pushed to its end, so the last
                    // row's last byte touches the guard page; with the guard before it they start
                    // at the first byte.
                    auto place = [&](const GuardedBuffer &buf, int step) {
                        return side == GuardSide::After ? buf.data() + kMax - step * kRows
                                                        : buf.data();
                    };
                    unsigned char *a = place(bufA, stepA);
                    unsigned char *b = place(bufB, stepB);
                    unsigned char *d = place(bufD, stepD);
                    for (int i = 0; i < stepA * kRows; ++i)
                        a[i] = static_cast<unsigned char>(rng());
                    for (int i = 0; i < stepB * kRows; ++i)
                        b[i] = static_cast<unsigned char>(rng());
                    for (int i = 0; i < stepD * kRows; ++i)
                        d[i] = static_cast<unsigned char>(rng());
                    // Taken after the random fill and before the call: it supplies the expected
                    // value of the bits outside the run.
                    const std::vector<unsigned char> before(d, d + stepD * kRows);

                    switch (routine) {
                    case Routine::And:
                        ownAndBits(a, b, d, bitA, bitB, bitD, width, kRows, stepA, stepB, stepD);
                        break;
                    case Routine::Or:
                        ownOrBits(a, b, d, bitA, bitB, bitD, width, kRows, stepA, stepB, stepD);
                        break;
                    default:
                        // The copy and xor routines handle one row per call, so the rows are
                        // stepped here; the And and Or routines take the row count and the steps
                        // themselves.
                        for (int y = 0; y < kRows; ++y) {
                            if (routine == Routine::Copy)
                                ownCopyBitRun(a + y * stepA, d + y * stepD, bitA, bitD, width);
                            else
                                ownXorBits(a + y * stepA, d + y * stepD, bitA, bitD, width,
                                           routine == Routine::Xor ? 0x01 : 0xFE);
                        }
                    }

                    for (int y = 0; y < kRows; ++y)
                        for (int i = 0; i < stepD * 8; ++i) {
                            // Position within the run, negative before its first bit. With bitD 6
                            // and width 5, bits 6 to 10 come from the model, while bits 0 to 5 and
                            // 11 to 15 must keep their old values.
                            const int run = i - bitD;
                            const int expected =
                                run >= 0 && run < width
                                    ? modelBit(routine, bitOf(a + y * stepA, bitA + run),
                                               bitOf(b + y * stepB, bitB + run))
                                    : bitOf(before.data() + y * stepD, i);
                            ASSERT_EQ(bitOf(d + y * stepD, i), expected)
                                << nameOf(routine) << " bitA " << bitA << " bitB " << bitB
                                << " bitDst " << bitD << " width " << width << " row " << y
                                << " bit " << i;
                        }
                }
}

TEST(BitRuns, MatchTheBitModelWithinTheRunBytesOnly)
{
    for (Routine r : {Routine::And, Routine::Or, Routine::Xor, Routine::XorClear, Routine::Copy})
        for (GuardSide side : {GuardSide::After, GuardSide::Before}) {
            SCOPED_TRACE(side == GuardSide::After ? "guard after" : "guard before");
            checkRoutine(r, side);
            // A failed ASSERT leaves only checkRoutine, so the loops have to be ended here.
            if (HasFatalFailure())
                return;
        }
}

TEST(BitRuns, AndAcrossAByteBoundaryWritesOnlyTheRun)
{
    const unsigned char a[2] = {0xFF, 0xFF}, b[1] = {0xFF};
    unsigned char d[2] = {0x00, 0x00};
    // The 5 destination bits start at bit 6: two fall at the low end of the first byte (0x03) and
    // three at the top of the second (0xE0).
    ownAndBits(a, b, d, 3, 0, 6, 5, 1, 2, 1, 2);
    EXPECT_EQ(d[0], 0x03);
    EXPECT_EQ(d[1], 0xE0);
}

TEST(BitRuns, WidthOneAtBitSevenWritesOneBit)
{
    const unsigned char a[1] = {0x01};
    unsigned char d[1] = {0xAA};
    ownCopyBitRun(a, d, 7, 7, 1);
    EXPECT_EQ(d[0], 0xAB);
    // The source bit is 1 and the pattern bit is 1, so a 0 is written to bit 0: 0xAB becomes 0x2B.
    ownXorBits(a, d, 7, 0, 1, 1);
    EXPECT_EQ(d[0], 0x2B);
}

// Fills a header over pixels that stay the caller's. Fields not named here are zero, so there is
// no ROI, mask, tile info or alpha channel until a test sets one. A planar image counts one block
// of rows per channel in imageSize.
ZofImage header(unsigned depth, int nChannels, int dataOrder, int width, int height, int widthStep,
                char *data)
{
    ZofImage h = {};
    h.nChannels = nChannels;
    h.depth = depth;
    h.dataOrder = dataOrder;
    h.align = 4;
    h.width = width;
    h.height = height;
    h.widthStep = widthStep;
    h.imageSize = widthStep * height * (dataOrder == ZOF_ORDER_PLANAR ? nChannels : 1);
    h.imageData = data;
    return h;
}

TEST(RoiData, AddressesTheChannelAtTheRoiOrigin)
{
    static char data[512];
    // The values are coi, x offset, y offset, width and height. In pixel order, row 2 starts at 2
    // * 32, and x 4 in channel index 1 adds 4 * 3 + 1 = 13 bytes.
    ZofROI roi = {2, 4, 2, 3, 3};
    ZofImage pixel = header(ZOF_DEPTH_8U, 3, ZOF_ORDER_INTERLEAVED, 10, 6, 32, data);
    pixel.roi = &roi;
    int w = -1, h = -1, bit = -1;
    EXPECT_EQ(ownGetRoiData(&pixel, &w, &h, 1, &bit),
              reinterpret_cast<unsigned char *>(data) + 2 * 32 + 13);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(bit, 4);

    // In planar order the second channel starts after a whole plane of 12 * 6 bytes, and x counts
    // single samples.
    ZofImage planar = header(ZOF_DEPTH_8U, 3, ZOF_ORDER_PLANAR, 10, 6, 12, data);
    planar.roi = &roi;
    EXPECT_EQ(ownGetRoiData(&planar, &w, &h, 1, &bit),
              reinterpret_cast<unsigned char *>(data) + 12 * 6 + 2 * 12 + 4);

    // The coi is 0 here and the address still lands on the second channel, so the channel comes
    // from the index argument. Samples are 2 bytes: 40 + (3 * 2 + 1) * 2 = 54.
    ZofROI roi16 = {0, 3, 1, 2, 2};
    ZofImage wide = header(ZOF_DEPTH_16S, 2, ZOF_ORDER_INTERLEAVED, 10, 6, 40, data);
    wide.roi = &roi16;
    EXPECT_EQ(ownGetRoiData(&wide, &w, &h, 1, &bit),
              reinterpret_cast<unsigned char *>(data) + 40 + (3 * 2 + 1) * 2);
}

TEST(RoiData, OneBitImagesGiveTheByteAndTheBit)
{
    static char data[512];
    // Pixel 13 of a 1-bit row is bit 5 of byte 1, since 13 = 8 + 5.
    ZofROI roi = {0, 13, 0, 4, 1};
    ZofImage image = header(ZOF_DEPTH_1U, 1, ZOF_ORDER_INTERLEAVED, 40, 2, 8, data);
    image.roi = &roi;
    int w = 0, h = 0, bit = 0;
    EXPECT_EQ(ownGetRoiData(&image, &w, &h, 0, &bit), reinterpret_cast<unsigned char *>(data) + 1);
    EXPECT_EQ(bit, 5);
}

TEST(RoiData, ClipsTheRoiToTheImage)
{
    static char data[512];
    // The expected size is what remains inside the 10 x 6 image: offsets 7 and 4 leave 3 x 2. A
    // dimension with nothing left is 0, not negative, and the other one keeps its own clipped
    // size.
    struct Row {
        ZofROI roi;
        int width, height;
    } rows[] = {
        {{0, 0, 0, 100, 100}, 10, 6},     // wider and higher than the image
        {{0, 7, 4, 5, 5}, 3, 2},          // cut at the right and bottom edge
        {{0, 10, 0, 5, 5}, 0, 5},         // offset at the edge: no column
        {{0, 0x7FFFFFF0, 0, 5, 5}, 0, 5}, // far beyond
        {{0, 0, 0x7FFFFFF0, 5, 5}, 5, 0},
    };
    for (const Row &row : rows) {
        ZofROI roi = row.roi;
        ZofImage image = header(ZOF_DEPTH_8U, 1, ZOF_ORDER_INTERLEAVED, 10, 6, 12, data);
        image.roi = &roi;
        int w = -1, h = -1, bit = 0;
        ownGetRoiData(&image, &w, &h, 0, &bit);
        EXPECT_EQ(w, row.width) << roi.offsetX << "," << roi.offsetY;
        EXPECT_EQ(h, row.height) << roi.offsetX << "," << roi.offsetY;
    }
    ZofImage whole = header(ZOF_DEPTH_8U, 1, ZOF_ORDER_INTERLEAVED, 10, 6, 12, data);
    // The bit starts at 9 so that the 0 expected below has to be written by the call.
    int w = 0, h = 0, bit = 9;
    EXPECT_EQ(ownGetRoiData(&whole, &w, &h, 0, &bit), reinterpret_cast<unsigned char *>(data));
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(bit, 0);
}

TEST(WholeImage, HoldsOnlyForEqualBlocksWithoutPartialRoisOrAlpha)
{
    static char data[512];
    auto image = [&](int height) {
        return header(ZOF_DEPTH_8U, 1, ZOF_ORDER_INTERLEAVED, 8, height, 8, data);
    };
    ZofImage a = image(4), b = image(4), c = image(4), tall = image(6);
    EXPECT_EQ(ownIsWholeImage(&a, &b, &c, 0), 1);
    EXPECT_EQ(ownIsWholeImage(&a, &b, nullptr, 0), 1);
    EXPECT_EQ(ownIsWholeImage(&a, &b, &c, 1), 0);
    EXPECT_EQ(ownIsWholeImage(&a, &b, &tall, 0), 0);
    // The size and row step are equal, but a different align is enough to refuse the flat path.
    ZofImage aligned = image(4);
    aligned.align = 8;
    EXPECT_EQ(ownIsWholeImage(&a, &aligned, nullptr, 0), 0);

    // A ROI passes when it covers the image after clipping and has a coi, so the 9 x 5 one still
    // counts as whole. With coi 0 even a covering ROI is refused; an offset of 1 or a width of 7
    // leaves out a column.
    ZofROI whole1 = {1, 0, 0, 8, 4}, whole0 = {0, 0, 0, 8, 4}, bigger = {1, 0, 0, 9, 5},
           shifted = {1, 1, 0, 8, 4}, smaller = {1, 0, 0, 7, 4};
    const struct {
        ZofROI *roi;
        int expected;
    } rows[] = {{&whole1, 1}, {&bigger, 1}, {&whole0, 0}, {&shifted, 0}, {&smaller, 0}};
    for (const auto &row : rows) {
        ZofImage x = image(4), y = image(4);
        x.roi = row.roi;
        y.roi = row.roi;
        EXPECT_EQ(ownIsWholeImage(&x, &y, &c, 0), row.expected)
            << row.roi->coi << " " << row.roi->offsetX << " " << row.roi->width;
    }
    // With three channels the coi picks one of them, so the block as a whole must not be processed
    // even though the ROI covers it.
    ZofImage three = header(ZOF_DEPTH_8U, 3, ZOF_ORDER_INTERLEAVED, 8, 4, 8, data);
    three.roi = &whole1;
    ZofImage other = three;
    other.roi = nullptr;
    EXPECT_EQ(ownIsWholeImage(&three, &other, nullptr, 0), 0);
}

// Blocks whose size is not a multiple of 4 end at a guard page: the flat
// paths combine their last bytes and touch nothing after them.
TEST(WholeImage, FlatPathsCoverTheLastBytesOfOddSizedBlocks)
{
    // Sizes 9, 10 and 11 leave 1, 2 and 3 bytes after the last full 4-byte word, 12 leaves none,
    // and 1 is shorter than a word.
    for (int size : {9, 10, 11, 12, 13, 1}) {
        GuardedBuffer bufA(size), bufB(size), bufD(size);
        std::mt19937 rng(size);
        for (int i = 0; i < size; ++i) {
            bufA.data()[i] = static_cast<unsigned char>(rng());
            bufB.data()[i] = static_cast<unsigned char>(rng());
        }
        // One row whose step equals its width, so the block has no padding and ends exactly where
        // the buffer does.
        ZofImage a = header(ZOF_DEPTH_8U, 1, ZOF_ORDER_INTERLEAVED, size, 1, size,
                            reinterpret_cast<char *>(bufA.data()));
        ZofImage b = a, d = a;
        b.imageData = reinterpret_cast<char *>(bufB.data());
        d.imageData = reinterpret_cast<char *>(bufD.data());

        ownAnd8u(&a, &b, &d, nullptr, 0, 0, 0, 1, 1, 0);
        for (int i = 0; i < size; ++i)
            ASSERT_EQ(bufD.data()[i], bufA.data()[i] & bufB.data()[i]) << size << " " << i;
        // The 1-bit routine gets 8U headers here; without ROIs or masks the expected result is a
        // plain OR of the bytes.
        ownOr1u(&a, &b, &d, nullptr, 0, 0, 0, 1, 1, 0);
        for (int i = 0; i < size; ++i)
            ASSERT_EQ(bufD.data()[i], bufA.data()[i] | bufB.data()[i]) << size << " " << i;
        // Bytes of the word in memory order, as the words before them meet it.
        const uint32_t word = 0x44332211u;
        unsigned char pattern[4];
        // Copying the word gives its bytes in the machine's own order. For size 9 the last byte,
        // at index 8, meets pattern[0] again.
        memcpy(pattern, &word, 4);
        ownXorSWhole(&a, &d, word);
        for (int i = 0; i < size; ++i)
            ASSERT_EQ(bufD.data()[i], bufA.data()[i] ^ pattern[i % 4]) << size << " " << i;
    }
}

} // namespace
