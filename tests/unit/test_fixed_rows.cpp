// The fixed filters' row helpers, white-box: widening, division and
// saturating stores, float conversions in both rounding modes, bit rows
// against a bit-by-bit model, and the 8-bit vector rows against the work
// rows they stand in for.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdint.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "filters/zofnlf_kernels.h"
#include "filters/zofnlf_rows.h"
#include "platform/platform.h"

namespace {

// ---- integer rows ------------------------------------------------------------------

TEST(FixedRows, WideningPutsSignedSamplesInOffsetBinary)
{
    // Each sample row holds the ends of its type's range. The fourth slot of out is a guard: a
    // call for three samples has to leave its -1 in place.
    const int8_t s8[3] = {-128, 0, 127};
    const int16_t s16[2] = {-32768, 32767};
    const uint8_t u8[2] = {0, 255};
    const uint16_t u16[2] = {0, 65535};
    int32_t out[4] = {-1, -1, -1, -1};
    ownWidenRow8s(s8, out, 3);
    // Signed samples move up by half their range, 128 for 8 bits and 32768 for 16, so -128 becomes
    // 0 and 127 becomes 255. Unsigned samples keep their value.
    EXPECT_EQ(std::vector<int32_t>(out, out + 4), (std::vector<int32_t>{0, 128, 255, -1}));
    ownWidenRow16s(s16, out, 2);
    EXPECT_EQ(std::vector<int32_t>(out, out + 2), (std::vector<int32_t>{0, 65535}));
    ownWidenRow8u(u8, out, 2);
    EXPECT_EQ(std::vector<int32_t>(out, out + 2), (std::vector<int32_t>{0, 255}));
    ownWidenRow16u(u16, out, 2);
    EXPECT_EQ(std::vector<int32_t>(out, out + 2), (std::vector<int32_t>{0, 65535}));
    ownWidenRow8u(u8, out, 0);
    EXPECT_EQ(out[0], 0);
    // Entry 1 of the table has to be the signed 8-bit routine, so code that picks a routine by
    // index depends on this order.
    EXPECT_EQ(ownWidenRowTable[1], ownWidenRow8s);
}

TEST(FixedRows, DivisionsRoundToNearestWithTiesToEven)
{
    // Holds a dividend and its expected quotients by 16 and by 8. Ties go to the even neighbour:
    // 24 / 16 = 1.5 gives 2, and 40 / 16 = 2.5 also gives 2. The last case is negative and no tie:
    // -2295 / 16 = -143.44 gives -143, and -2295 / 8 = -286.875 gives -287.
    struct Case {
        int32_t v, by16, by8;
    } cases[] = {
        {8, 0, 1},   {24, 2, 3},   {40, 2, 5},  {9, 1, 1},    {23, 1, 3},  {25, 2, 3},  {-8, 0, -1},
        {-9, -1, -1}, {-24, -2, -3}, {4, 0, 0},  {12, 1, 2},   {20, 1, 2},  {5, 0, 1},   {-4, 0, 0},
        {-12, -1, -2}, {0, 0, 0},  {65535 * 16 + 8, 65536, 131071}, {-2295, -143, -287},
    };
    for (const Case &c : cases) {
        // The divisions work in place, so each one gets its own copy of the dividend.
        int32_t a = c.v, b = c.v, d = c.v;
        ownDivRow16_32s(&a, 1);
        ownDivRow8_32s(&b, 1);
        // The bias comes off the rounded quotient: 24 gives 3 - 128 = -125. As 128 is even, taking
        // it off does not change which neighbour a tie goes to.
        ownDivRow8Bias32s(&d, 1, 128);
        EXPECT_EQ(a, c.by16) << c.v;
        EXPECT_EQ(b, c.by8) << c.v;
        EXPECT_EQ(d, c.by8 - 128) << c.v;
    }
}

TEST(FixedRows, StoresSaturateOrTakeTheLowBits)
{
    // One value lies above the range and one below it. Keeping just the low byte would turn 300
    // into 44 and -5 into 251, where saturation gives 255 and 0.
    int32_t row[2] = {300, -5};
    uint8_t u8[2];
    ownStoreRowSat8u(row, u8, 2, 1);
    EXPECT_EQ(u8[0], 255);
    EXPECT_EQ(u8[1], 0);
    int32_t srow[2] = {200, -200};
    int8_t s8[2];
    ownStoreRowSat8s(srow, s8, 2, 1);
    EXPECT_EQ(s8[0], 127);
    EXPECT_EQ(s8[1], -128);
    int32_t wrow[2] = {40000, -40000};
    int16_t s16[2];
    ownStoreRowSat16s(wrow, s16, 2, 1);
    EXPECT_EQ(s16[0], 32767);
    EXPECT_EQ(s16[1], -32768);
    int32_t urow[2] = {70000, -5};
    uint16_t u16[2];
    ownStoreRowSat16u(urow, u16, 2, 1);
    EXPECT_EQ(u16[0], 65535);
    EXPECT_EQ(u16[1], 0);

    // These sums are in offset binary, so the signed store has to take the offset out after
    // dividing: 128 becomes 0 and 255 becomes 127. The 16-bit store below does the same with
    // 32768, turning 65535 into 32767.
    int32_t q[2] = {128 * 16, 255 * 16};
    ownStoreRowDiv16_8s(q, s8, 2, 1);
    EXPECT_EQ(s8[0], 0);
    EXPECT_EQ(s8[1], 127);
    int32_t q16[1] = {65535 * 16};
    ownStoreRowDiv16_16s(q16, s16, 1, 1);
    EXPECT_EQ(s16[0], 32767);
    // Sharpen in 8S: the quotient carries the offset, which goes before
    // saturating.
    int32_t sh[2] = {8 * 128 - 12, 8 * 255 + 400};
    // The first sum is 1012, and 1012 / 8 = 126.5 rounds to the even 126, then 126 - 128 = -2. The
    // second gives 2440 / 8 = 305, and 305 - 128 = 177 saturates to 127.
    ownStoreRowDiv8Sat8s(sh, s8, 2, 1);
    EXPECT_EQ(s8[0], -2);
    EXPECT_EQ(s8[1], 127);
}

TEST(FixedRows, AStepWritesItsPositionsOnlyAndADivideByStoreDividesTheWholeRow)
{
    int32_t row[7] = {16, 32, 48, 64, 80, 96, 112};
    uint8_t out[8];
    memset(out, 0xEE, sizeof out);
    // The count of 7 measures the row, not the number of writes: step 3 stores positions 0, 3 and
    // 6. The 0xEE filling shows that the positions between them and the byte past the end stay as
    // they were.
    ownStoreRowDiv16_8u(row, out, 7, 3);
    // The division changes the caller's row at the skipped positions too, so the undivided sums
    // are gone after this call.
    EXPECT_EQ(std::vector<int32_t>(row, row + 7), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));
    const uint8_t want[8] = {1, 0xEE, 0xEE, 4, 0xEE, 0xEE, 7, 0xEE};
    EXPECT_EQ(memcmp(out, want, 8), 0);

    int32_t sat[7] = {1, 2, 3, 4, 5, 6, 7};
    uint16_t o16[7] = {};
    ownStoreRowSat16u(sat, o16, 7, 3);
    EXPECT_EQ(std::vector<uint16_t>(o16, o16 + 7), (std::vector<uint16_t>{1, 0, 0, 4, 0, 0, 7}));

    const uint32_t src[7] = {1, 2, 3, 4, 5, 6, 7};
    uint32_t copy[7] = {};
    // Entry 2 copies 32-bit elements, and both count and step are in elements, not bytes.
    ownCopyStridedTable[2](src, copy, 7, 3);
    EXPECT_EQ(std::vector<uint32_t>(copy, copy + 7), (std::vector<uint32_t>{1, 0, 0, 4, 0, 0, 7}));
    // A count of zero must write nothing, so the 9 has to survive.
    uint8_t none[1] = {9};
    ownStoreRowSat8u(sat, none, 0, 1);
    EXPECT_EQ(none[0], 9);
}

// ---- float rows ---------------------------------------------------------------------

class RoundingModes : public ::testing::TestWithParam<unsigned> {
protected:
    // A zero mask reads the control word without changing it. That read comes first, because
    // afterwards the caller's rounding mode could no longer be recovered. The second call changes
    // the rounding bits alone.
    void SetUp() override
    {
        entry_ = platControlFp(0, 0);
        platControlFp(GetParam(), kPlatMcwRc);
    }
    // Checks the mode before restoring it, since the restore would hide a row helper that left
    // another mode behind. Without the restore, later tests in the same process would run in this
    // parameter's mode.
    void TearDown() override
    {
        EXPECT_EQ(platControlFp(0, 0) & kPlatMcwRc, GetParam()) << "the mode is as the caller left it";
        platControlFp(entry_, kPlatMcwRc);
    }
    unsigned entry_ = 0;
};

// The expected values are the same in each rounding mode, so the conversion may not depend on the
// current one. Under truncation an ordinary conversion would turn 3.5 into 3, while this table
// wants 4.
TEST_P(RoundingModes, FloatToDepthRoundsToNearestEvenAndClamps)
{
    // The expected value is a long long so that one column can hold both INT32_MIN and 3000000000.
    // Flag 0x800 asks for unsigned output, which decides the clamp: -1.0 becomes 0 with it, while
    // -0.5 without it rounds to zero.
    struct Case {
        float value;
        int bits, flags;
        long long want;
    } cases[] = {
        {2.5f, 32, 0, 2},          {3.5f, 32, 0, 4},          {-2.5f, 32, 0, -2},         {-3.5f, 32, 0, -4},
        {2.4999998f, 16, 0, 2},    {300.0f, 8, 0x800, 255},   {-1.0f, 8, 0x800, 0},       {40000.0f, 16, 0, 32767},
        {3.0e9f, 32, 0, INT32_MAX}, {-3.0e9f, 32, 0, INT32_MIN}, {3.0e9f, 32, 0x800, 3000000000LL},
        {-0.5f, 8, 0, 0},          {127.5f, 8, 0, 127},       {-128.5f, 8, 0, -128},      {65535.4f, 16, 0x800, 65535},
        {16777216.0f, 32, 0x880, 16777216}, {-6.5f, 16, 0x80, -6},
    };
    for (const Case &c : cases) {
        // The conversion gets a pointer to a 32-bit word even for narrow depths. On a
        // little-endian machine the sample lands in the low bits, and the rest of the pattern
        // shows whether more was written.
        uint32_t out = 0xDEADBEEF;
        ownFloatToDepth(&c.value, &out, 1, c.bits, c.flags);
        long long got;
        if (c.bits == 8)
            got = (c.flags & 0x800) ? static_cast<long long>(static_cast<uint8_t>(out))
                                    : static_cast<long long>(static_cast<int8_t>(out));
        else if (c.bits == 16)
            got = (c.flags & 0x800) ? static_cast<long long>(static_cast<uint16_t>(out))
                                    : static_cast<long long>(static_cast<int16_t>(out));
        else
            got = (c.flags & 0x800) ? static_cast<long long>(out) : static_cast<long long>(static_cast<int32_t>(out));
        EXPECT_EQ(got, c.want) << c.value << " to " << c.bits << " bits";
        if (c.bits < 32) {
            // For 8 bits, the upper part must still read 0xDEADBE.
            EXPECT_EQ(out >> c.bits, 0xDEADBEEFu >> c.bits) << "only " << c.bits << " bits written";
        }
    }
}

TEST_P(RoundingModes, DepthToFloatRoundsToNearestEven)
{
    // Above 2^24 neighbouring floats are 2 apart, so odd integers are ties. 16777219 lies between
    // 16777218 and 16777220 and takes the latter, whose mantissa is even; 16777217 goes down to
    // 16777216. Truncation would give 16777218 for the first and 2147483520 for INT32_MAX.
    const int32_t big[4] = {(1 << 24) + 3, (1 << 24) + 1, -((1 << 24) + 3), INT32_MAX};
    float out[4];
    ownDepthToFloat(big, out, 4, 32, 0);
    EXPECT_EQ(out[0], 16777220.0f);
    EXPECT_EQ(out[1], 16777216.0f);
    EXPECT_EQ(out[2], -16777220.0f);
    EXPECT_EQ(out[3], 2147483648.0f);
    const uint32_t unsignedBig[1] = {0xFFFFFFFFu};
    ownDepthToFloat(unsignedBig, out, 1, 32, 0x800);
    EXPECT_EQ(out[0], 4294967296.0f);
    // The byte 0x80 reads as 128 or -128 depending on flag 0x800. The second call leaves that flag
    // out and so expects -128.
    const uint8_t bytes[2] = {200, 0x80};
    ownDepthToFloat(bytes, out, 2, 8, 0x800);
    EXPECT_EQ(out[0], 200.0f);
    ownDepthToFloat(bytes, out, 2, 8, 0x80);
    EXPECT_EQ(out[1], -128.0f);
    // A depth the converters do not handle leaves the destination alone in both directions, so a
    // caller gets its old contents back and not zeros.
    float untouched[2] = {7.0f, 7.0f};
    ownDepthToFloat(big, untouched, 2, 12, 0);
    EXPECT_EQ(untouched[0], 7.0f) << "bits 12 write nothing";
    uint32_t sentinel = 0xDEADBEEF;
    ownFloatToDepth(untouched, &sentinel, 1, 12, 0);
    EXPECT_EQ(sentinel, 0xDEADBEEFu) << "bits 12 write nothing";
}

TEST_P(RoundingModes, FloatRowToDepthWithAStepConvertsItsPositions)
{
    float row[7] = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 1e30f};
    int16_t out[8];
    for (int16_t &o : out)
        o = -1;
    // Step 3 picks 0.5, 3.5 and 1e30, which become 0, 4 and the clamped 32767. The -1 values show
    // the positions that were skipped and the one past the row.
    ownFloatRowToDepth(row, out, 7, 3, 16, 0);
    EXPECT_EQ(std::vector<int16_t>(out, out + 8), (std::vector<int16_t>{0, -1, -1, 4, -1, -1, 32767, -1}));
    int32_t whole[3];
    ownFloatRowToDepth(row, whole, 3, 1, 32, 0x1080);
    EXPECT_EQ(std::vector<int32_t>(whole, whole + 3), (std::vector<int32_t>{0, 2, 2}));
}

// The plain routine serves as the reference. The row mixes ties, values beyond the 8-bit and
// 16-bit ranges, negative zero, huge values and one NaN, because those are where a vector
// conversion most easily differs from a scalar one.
TEST_P(RoundingModes, VectorFloatStoresGiveTheSamplesOfThePlainOnes)
{
    std::mt19937 rng(99);
    std::vector<float> row(203);
    for (size_t i = 0; i < row.size(); ++i) {
        switch (rng() % 5) {
        // The cast to int comes before the subtraction, since the generator returns an unsigned
        // value that would wrap instead of going negative.
        case 0: row[i] = static_cast<float>(static_cast<int>(rng() % 140000) - 70000) + 0.5f; break; // ties
        case 1: row[i] = std::uniform_real_distribution<float>(-70000.0f, 70000.0f)(rng); break;
        case 2: row[i] = std::uniform_real_distribution<float>(-300.0f, 300.0f)(rng); break;
        case 3: row[i] = (rng() & 1) ? 1e30f : -0.0f; break;
        default: row[i] = static_cast<float>(static_cast<int>(rng() % 600) - 300) * 0.25f; break;
        }
    }
    // No particular result is asked for here, only that both routines turn NaN into the same
    // sample. It sits at index 7, so counts of 8 and more include it.
    row[7] = NAN;
    // Counts 8 and 16 are multiples of eight, while 3, 31 and 203 leave a remainder to finish
    // separately.
    for (int bits : {8, 16})
        for (int flags : {0, 0x80, 0x800, 0x880})
            for (int count : {0, 3, 8, 16, 31, 203}) {
                // Both buffers start with the same pattern and are longer than the longest row, so
                // comparing them whole also catches writes past the count.
                std::vector<uint16_t> fast(210, 0xA5A5), plain = fast;
                ownFloatToDepth(row.data(), fast.data(), count, bits, flags);
                ownFloatToDepthPlain(row.data(), plain.data(), count, bits, flags);
                ASSERT_EQ(fast, plain) << bits << " bits, flags " << flags << ", count " << count;
            }
}

// Runs each parameterized test once under rounding to nearest and once under truncation.
INSTANTIATE_TEST_SUITE_P(FixedRows, RoundingModes,
                         ::testing::Values(static_cast<unsigned>(kPlatRcNear), static_cast<unsigned>(kPlatRcChop)));

// Sums of a large value, a tiny one and the large one's negative: the tiny
// one survives only where the large ones meet first, so each result pins its
// operation's order.
TEST(FixedRows, FloatRowOperationsSumInTheirOrder)
{
    // B is 2^30 and t is 2^-30, too far apart for a float or a double to hold both, so B + t is B.
    // By contrast, (B - B) + t is t, which makes a changed order visible.
    const float B = 1073741824.0f, t = 1.0f / 1073741824.0f;
    float out[2];
    const float s3[3] = {B, t, -B};
    ownSumX3_32f(s3, out, 1, 1);
    EXPECT_EQ(out[0], 0.0f) << "(s0 + s1) + s2";
    ownSumX121_32f(s3, out, 1, 1);
    EXPECT_EQ(out[0], 0.0f) << "(s0 + 2 s1) + s2";
    // The third row is 2B in the weighted call so that it cancels the doubled first row: 2B + t
    // rounds to 2B, and 2B - 2B leaves 0. Cancelling the large rows first would leave a multiple
    // of t.
    const float a = -B, b = t, c = B, twice = 2 * B;
    ownAddRows3_32f(&a, &b, &c, out, 1, 1);
    EXPECT_EQ(out[0], 0.0f) << "(c + b) + a";
    ownAddRows121_32f(&a, &b, &twice, out, 1, 1);
    EXPECT_EQ(out[0], 0.0f) << "(c + b) + 2a";
    const float big = B, tiny = t, minusBig = -B, zero = 0.0f;
    // Puts t in the first group, where B absorbs it before e cancels B. The next call puts t in
    // the second group: c + d rounds to B and then meets -B.
    ownAddRows5_32f(&tiny, &big, &zero, &zero, &minusBig, out, 1, 1);
    EXPECT_EQ(out[0], 0.0f) << "((b + a) + e) + (d + c)";
    ownAddRows5_32f(&zero, &zero, &big, &tiny, &minusBig, out, 1, 1);
    EXPECT_EQ(out[0], 0.0f) << "((b + a) + e) + (d + c)";

    // Taps left to right: outer -s0 - 3 s1 - 4 s2 - 3 s3 - s4 of
    // (4B, 0, -B, t, 0) keeps -3t; middle -4 s0 + 6 s1 + 20 s2 + 6 s3 - 4 s4 of
    // (5B, 0, B, 3t, 0) keeps 18t.
    const float outerSrc[5] = {4 * B, 0, -B, t, 0}, middleSrc[5] = {5 * B, 0, B, 3 * t, 0};
    float o[1], in[1], m[1];
    ownLaplace5Taps32f(outerSrc, o, in, m, 1, 1);
    EXPECT_EQ(o[0], -3 * t);
    ownLaplace5Taps32f(middleSrc, o, in, m, 1, 1);
    EXPECT_EQ(m[0], 18 * t);

    // The running sum carries its rounding: s1 .. s5 = (t, -B, 0, 0, B) sum
    // to t, but the sum running from s0 = B has lost t at position 1.
    const float run[6] = {B, t, -B, 0, 0, B};
    // Two outputs use six samples, as each window spans five. The first window rounds B + t to B
    // and ends at 0; the second gains B at one end and loses B at the other, which leaves 0 again.
    ownSumX5_32f(run, out, 2, 1);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
}

TEST(FixedRows, TheGaussianWeightsAreTheNearestFloats)
{
    // These are five rows of three taps, from the outer column to the centre, with the other two
    // columns mirrored. The full rows sum to 30, 128, 255, 128 and 30, which makes the divisor
    // 571.
    const int k[15] = {2, 7, 12, 7, 31, 52, 12, 52, 127, 7, 31, 52, 2, 7, 12};
    for (int i = 0; i < 15; ++i) {
        const float w = ownGauss5Weights[i];
        const double exact = k[i] / 571.0;
        // A weight is the nearest float when neither adjacent float is closer to the exact
        // quotient. The distances are taken in double, as float arithmetic would be too coarse to
        // compare them.
        const float below = nextafterf(w, 0.0f), above = nextafterf(w, 1.0f);
        EXPECT_LE(fabs(static_cast<double>(w) - exact), fabs(static_cast<double>(below) - exact)) << k[i];
        EXPECT_LE(fabs(static_cast<double>(w) - exact), fabs(static_cast<double>(above) - exact)) << k[i];
    }
}

// ---- bit rows ------------------------------------------------------------------------

bool bitAt(const unsigned char *row, int i) { return (row[i >> 3] >> (7 - (i & 7))) & 1; }
// Position 0 is the top bit of the first byte. A false value clears the bit, so the model writes
// zeros as well as ones.
void setBitAt(unsigned char *row, int i, bool v)
{
    const unsigned char m = static_cast<unsigned char>(0x80 >> (i & 7));
    row[i >> 3] = static_cast<unsigned char>(v ? (row[i >> 3] | m) : (row[i >> 3] & ~m));
}

// Runs `write` on a row between guard bytes and compares with the same row
// written bit by bit by `model` (positions from `offset`).
template <class Write, class Model>
void expectBits(int offset, int count, unsigned seed, Write write, Model model)
{
    // The row starts out random, so a writer that disturbs neighbouring bits in its first or last
    // byte is caught, as is one that only sets bits and never clears them.
    std::mt19937 rng(seed);
    std::vector<unsigned char> got(64), want;
    for (unsigned char &b : got)
        b = static_cast<unsigned char>(rng());
    want = got;
    // The writer gets a byte pointer and a one-bit mask for its start: offset 3 gives 0x10. The
    // model gets the start of the row and absolute positions instead. The eight bytes in front are
    // guards.
    write(got.data() + 8 + (offset >> 3), 0x80 >> (offset & 7));
    for (int i = 0; i < count; ++i)
        model(want.data() + 8, offset + i, i);
    ASSERT_EQ(got, want) << "offset " << offset << " count " << count;
}

TEST(FixedRows, BitWritersChangeOnlyTheirPositionsAndMatchBitByBitWriting)
{
    std::mt19937 rng(77);
    std::vector<int32_t> values(300);
    std::vector<unsigned char> m1(64), m2(64);
    // Values run from -6 to 13, so they fall on both sides of the pack limit of 1 and the
    // threshold of 7, negatives included.
    for (int32_t &v : values)
        v = static_cast<int32_t>(rng() % 20) - 6;
    for (unsigned char &b : m1)
        b = static_cast<unsigned char>(rng());
    for (unsigned char &b : m2)
        b = static_cast<unsigned char>(rng());
    const int32_t *v = values.data();
    // The longest count is 140, so the centre samples never overlap the ones taken from the start
    // of the vector.
    const int32_t *centre = values.data() + 150;
    for (int offset = 0; offset < 8; ++offset)
        for (int count : {0, 1, 5, 8, 31, 33, 70, 140}) {
            const unsigned seed = static_cast<unsigned>(offset * 1000 + count);
            // The two masks start 3 and 5 bits after the destination, modulo 8, so no two of the
            // three rows share a bit alignment. Offset 6, for example, gives mask starts 1 and 3.
            const int mo1 = (offset + 3) & 7, mo2 = (offset + 5) & 7;
            auto m1Bit = [&](int i) { return bitAt(m1.data(), mo1 + i); };
            auto m2Bit = [&](int i) { return bitAt(m2.data(), mo2 + i); };
            expectBits(offset, count, seed, [&](unsigned char *d, int bit) { ownPackBits(v, d, count, bit); },
                       [&](unsigned char *d, int at, int i) { setBitAt(d, at, v[i] >= 1); });
            expectBits(offset, count, seed,
                       [&](unsigned char *d, int bit) { ownThresholdBits(v, d, count, bit, 7); },
                       [&](unsigned char *d, int at, int i) { setBitAt(d, at, v[i] > 7); });
            // The edge bit is set where the centre has a bit that the other value lacks: 5 & ~4 is
            // 1, while 4 & ~5 is 0. The edge writers take the start bit before the count, the
            // reverse of the other writers.
            expectBits(offset, count, seed,
                       [&](unsigned char *d, int bit) { ownPackEdge1u(v, centre, d, bit, count); },
                       [&](unsigned char *d, int at, int i) { setBitAt(d, at, (centre[i] & ~v[i]) != 0); });
            // Where the mask bit is 0 the destination keeps its old bit; it is not cleared. The
            // model therefore skips such positions altogether.
            expectBits(offset, count, seed,
                       [&](unsigned char *d, int bit) {
                           ownPackBitsMask(v, d, count, bit, m1.data() + (mo1 >> 3), 0x80 >> (mo1 & 7));
                       },
                       [&](unsigned char *d, int at, int i) {
                           if (m1Bit(i))
                               setBitAt(d, at, v[i] >= 1);
                       });
            expectBits(offset, count, seed,
                       [&](unsigned char *d, int bit) {
                           // The mask start is below 8, so it lies in the first byte and the bare
                           // pointer needs no byte offset.
                           ownThresholdBitsMask(v, d, count, bit, 7, m1.data(), 0x80 >> mo1);
                       },
                       [&](unsigned char *d, int at, int i) {
                           if (m1Bit(i))
                               setBitAt(d, at, v[i] > 7);
                       });
            expectBits(offset, count, seed,
                       [&](unsigned char *d, int bit) {
                           ownPackEdge1uMask(v, centre, d, bit, count, m1.data(), 0x80 >> mo1);
                       },
                       [&](unsigned char *d, int at, int i) {
                           if (m1Bit(i))
                               setBitAt(d, at, (centre[i] & ~v[i]) != 0);
                       });
            // With two masks a position is written only if both have their bit set.
            auto both = [&](int i) { return m1Bit(i) && m2Bit(i); };
            expectBits(offset, count, seed,
                       [&](unsigned char *d, int bit) {
                           ownPackBitsMask2(v, d, count, bit, m1.data(), m2.data(), 0x80 >> mo1, 0x80 >> mo2);
                       },
                       [&](unsigned char *d, int at, int i) {
                           if (both(i))
                               setBitAt(d, at, v[i] >= 1);
                       });
            expectBits(offset, count, seed,
                       [&](unsigned char *d, int bit) {
                           ownThresholdBitsMask2(v, d, count, bit, 7, m1.data(), m2.data(), 0x80 >> mo1,
                                                 0x80 >> mo2);
                       },
                       [&](unsigned char *d, int at, int i) {
                           if (both(i))
                               setBitAt(d, at, v[i] > 7);
                       });
            expectBits(offset, count, seed,
                       [&](unsigned char *d, int bit) {
                           ownPackEdge1uMask2(v, centre, d, bit, count, m1.data(), m2.data(), 0x80 >> mo1,
                                              0x80 >> mo2);
                       },
                       [&](unsigned char *d, int at, int i) {
                           if (both(i))
                               setBitAt(d, at, (centre[i] & ~v[i]) != 0);
                       });
            // Unpacking reads the same positions.
            std::vector<int32_t> unpacked(static_cast<size_t>(count) + 1, -1);
            // Reading starts one byte into the mask at the destination's offset. The output has
            // one extra slot that must keep its -1, which also covers a count of zero.
            ownUnpackBits(m1.data() + 1, unpacked.data(), count, 0x80 >> offset);
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(unpacked[i], bitAt(m1.data() + 1, offset + i) ? 1 : 0) << offset << " " << i;
            ASSERT_EQ(unpacked[count], -1);
        }
}

TEST(FixedRows, ThresholdSevenSetsEightAndClearsSeven)
{
    const int32_t v[2] = {8, 7};
    unsigned char out = 0x3F;
    // 0x3F is 00111111 in binary. The 8 sets the top bit, the 7 gives 0 in the next one, and the
    // six bits past the count keep their ones, which makes 10111111, or 0xBF.
    ownThresholdBits(v, &out, 2, 0x80, 7);
    EXPECT_EQ(out, 0xBF);
}

TEST(FixedRows, TheOneBitSumTablesHoldTheirTapsOverEachPattern)
{
    // The index is a 5-bit pixel pattern plus 0, 32 or 64 for the outer, inner or middle row of
    // taps. Pattern 3 has the first two pixels set: 2 + 7 = 9 outer, 7 + 31 = 38 inner and 12 + 52
    // = 64 middle.
    EXPECT_EQ(ownGauss5Sums1u[3], 9);
    EXPECT_EQ(ownGauss5Sums1u[32 + 3], 38);
    EXPECT_EQ(ownGauss5Sums1u[64 + 3], 64);
    EXPECT_EQ(ownGauss5Sums1u[64 + 31], 255);
    EXPECT_EQ(ownLaplace5Sums1u[4], -4);
    EXPECT_EQ(ownLaplace5Sums1u[64 + 4], 20);
    EXPECT_EQ(ownLaplace5Sums1u[32 + 31], 0);
    // Two outputs need six pixels. The outer sums replace the pixels in place, which works because
    // the window starting at pixel 1 no longer needs pixel 0.
    int32_t row[6] = {1, 1, 0, 0, 0, 1}, inner[2], middle[2];
    ownTaps5Lookup1u(row, inner, middle, 2, ownGauss5Sums1u);
    EXPECT_EQ(row[0], 9);
    EXPECT_EQ(inner[0], 38);
    EXPECT_EQ(middle[0], 64);
    EXPECT_EQ(row[1], 2 + 2); // pixels 1 and 5 of the row: bits 0 and 4
    EXPECT_EQ(middle[1], 12 + 12);
}

// ---- vector rows against work rows ----------------------------------------------------

using IntDriver = void (*)(const void *, void *, int, int, int, int, void *, int, int, int);

TEST(FixedRows, VectorRowsGiveTheBytesOfTheWorkRows)
{
    const struct {
        const char *name;
        IntDriver fast, plain;
    } drivers[] = {
        {"derivative x", ownDerivX3x3_Int, ownDerivX3x3_IntPlain},
        {"derivative y", ownDerivY3x3_Int, ownDerivY3x3_IntPlain},
        {"Gaussian", ownGauss3x3_Int, ownGauss3x3_IntPlain},
        {"Laplacian", ownLaplace3x3_Int, ownLaplace3x3_IntPlain},
    };
    std::mt19937 rng(2024);
    for (const auto &d : drivers)
        for (int variant : {0, 1, 4, 5})
            for (int c : {1, 2, 3, 4})
                for (int n : {16, 17, 31, 32, 33, 100})
                    for (int height : {1, 2, 5}) {
                        SCOPED_TRACE(std::string(d.name) + " variant " + std::to_string(variant) + " c " +
                                     std::to_string(c) + " n " + std::to_string(n) + " height " +
                                     std::to_string(height));
                        // A 3x3 neighbourhood needs one pixel of c bytes on each side of the n
                        // bytes, plus a row above and one below. With n 16 and c 3 that is at
                        // least 22 bytes a row; the random extra keeps a driver from assuming
                        // tightly packed rows.
                        const int srcStep = n + 2 * c + static_cast<int>(rng() % 5);
                        const int dstStep = n + static_cast<int>(rng() % 3);
                        std::vector<unsigned char> src(static_cast<size_t>(srcStep) * (height + 2));
                        for (unsigned char &b : src)
                            b = static_cast<unsigned char>(rng());
                        // Values near the ends of the range too.
                        for (size_t i = 0; i < src.size(); i += 7)
                            src[i] = (rng() & 1) ? 0xFF : 0x00;
                        // Both outputs start as 0x5A, padding included, so a vector store that
                        // runs past n into the gap between rows shows up as a difference.
                        std::vector<unsigned char> fast(static_cast<size_t>(dstStep) * height, 0x5A), plain = fast;
                        std::vector<int32_t> scratch(static_cast<size_t>(5 * n + 6 * c + 64));
                        // Both drivers get the same source, steps and variant. They share one
                        // scratch buffer, so the plain run starts with whatever the fast one left
                        // there.
                        d.fast(src.data(), fast.data(), srcStep, dstStep, n, height, scratch.data(), c, 1, variant);
                        d.plain(src.data(), plain.data(), srcStep, dstStep, n, height, scratch.data(), c, 1,
                                variant);
                        ASSERT_EQ(fast, plain);
                    }
}

} // namespace
