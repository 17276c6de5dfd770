// The copy and fill kernels and the run primitives under them, against plain
// per-bit and per-sample models.  Buffers are sized to exactly the bytes a
// call may touch, so the sanitizer build catches any access past them.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <random>
#include <vector>

#include "zofsce.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Bit i of a byte run counted from the first byte's most significant bit.
int bitAt(const unsigned char *p, int i) { return (p[i >> 3] >> (7 - (i & 7))) & 1; }
// Bits are numbered as in bitAt, so bit 10 is mask 0x20 of byte 1. Any nonzero v sets the bit and
// zero clears it; the other seven bits of the byte keep their values, which the models rely on to
// show stray writes.
void setBitAt(unsigned char *p, int i, int v)
{
    const unsigned char m = static_cast<unsigned char>(0x80 >> (i & 7));
    p[i >> 3] = static_cast<unsigned char>(v ? (p[i >> 3] | m) : (p[i >> 3] & ~m));
}

// Keeps the low eight bits of each draw. The generator comes in by reference, so successive calls
// continue one sequence, and the fixed seeds in the tests make a failing case repeat on the next
// run.
Bytes randomBytes(std::mt19937 &rng, size_t n)
{
    Bytes b(n);
    for (auto &x : b)
        x = static_cast<unsigned char>(rng());
    return b;
}

TEST(FillPrimitives, Fill32StoresExactlyCountWords)
{
    // A count of -1 must behave like 0: no index satisfies i >= 1 && i <= -1, so all ten words are
    // expected to keep the marker.
    for (int count : {-1, 0, 1, 2, 3, 7}) {
        std::vector<uint32_t> buf(10, 0xDEADBEEFu);
        // The fill starts at word 1, so word 0 guards the front. The longest count, 7, ends at
        // word 7 and leaves words 8 and 9 as guards behind it.
        ownFill32(0x12345678, buf.data() + 1, count);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(buf[i], (i >= 1 && i <= count) ? 0x12345678u : 0xDEADBEEFu)
                << "count " << count << " word " << i;
    }
}

TEST(FillPrimitives, Fill16And8StoreExactlyCountSamplesAtEveryAlignment)
{
    // With the array on a 16-byte boundary, offset alone decides the alignment of the pointer
    // handed to the fill. Without alignas the cases would depend on where the compiler places the
    // array.
    alignas(16) unsigned char buf[64];
    for (int offset = 0; offset < 4; ++offset)
        for (int count = 0; count <= 11; ++count) {
            memset(buf, 0xEE, sizeof buf);
            // The value is wider than the sample on purpose: only its low byte, 0x34, may reach
            // the buffer.
            ownFill8(0x1234, buf + offset, count);
            for (int i = 0; i < 64; ++i)
                EXPECT_EQ(buf[i], (i >= offset && i < offset + count) ? 0x34 : 0xEE)
                    << "offset " << offset << " count " << count << " byte " << i;
            memset(buf, 0xEE, sizeof buf);
            // Here offset counts 16-bit samples, so the start alternates between a 4-byte boundary
            // and two bytes past one. The upper half 0xABCD must not appear in any sample. The
            // longest case ends at sample 13, well inside the 32 that are checked.
            ownFill16(0xABCD1234, buf + 2 * offset, count);
            for (int i = 0; i < 32; ++i) {
                uint16_t s;
                memcpy(&s, buf + 2 * i, 2);
                EXPECT_EQ(s, (i >= offset && i < offset + count) ? 0x1234 : 0xEEEE)
                    << "offset " << offset << " count " << count << " sample " << i;
            }
        }
}

// The start bit is numbered from the least significant end, and the run goes towards lower bits:
// start 4, count 2 covers bits 4 and 3, which is 0x10 | 0x08 = 0x18. The value 2 has a zero low
// bit, so the second call clears the same two bits and 0xFF becomes 0xE7.
TEST(FillPrimitives, FillBitsStartBitFourCountTwoIsMask0x18)
{
    unsigned char b[1] = {0x00};
    ownFillBits(1, b, 4, 2);
    EXPECT_EQ(b[0], 0x18);
    b[0] = 0xFF;
    ownFillBits(2, b, 4, 2);
    EXPECT_EQ(b[0], 0xE7);
}

TEST(FillPrimitives, FillBitsMatchesPerBitModel)
{
    std::mt19937 rng(7);
    for (int startBit = 0; startBit < 8; ++startBit)
        for (int count = 1; count <= 40; ++count)
            for (int value : {-3, 0, 1, 6}) {
                // Converts the kernel's start bit, where 7 is the most significant, to the model's
                // index, where 0 is. Start bit 4 becomes index 3.
                const int first = 7 - startBit;
                // Bytes touched by the run, with the byte of its last bit included. Start bit 0
                // and count 2 give first = 7 and (7 + 2 - 1) / 8 + 1 = 2, since the run crosses
                // into a second byte.
                const size_t n = static_cast<size_t>((first + count - 1) / 8 + 1);
                Bytes got = randomBytes(rng, n);
                Bytes want = got;
                // Only the lowest bit of the value counts: -3 and 1 fill with ones, 0 and 6 with
                // zeros.
                for (int i = 0; i < count; ++i)
                    setBitAt(want.data(), first + i, value & 1);
                ownFillBits(value, got.data(), startBit, count);
                ASSERT_EQ(got, want) << "start " << startBit << " count " << count;
            }
}

TEST(ByteRuns, CopyShiftedBytesCombinesNeighbours)
{
    // Six source bytes for five results, because result j also takes the high bits of src[j + 1].
    // With ls = 1, result 1 is (0x42 << 1) | (0xF0 >> 7) = 0x85.
    const unsigned char src[6] = {0x81, 0x42, 0xF0, 0x0F, 0xAA, 0x55};
    // Shifts of 0 and 8 are left out, so both the left shift and its complement 8 - ls stay
    // between 1 and 7.
    for (int ls = 1; ls < 8; ++ls) {
        unsigned char dst[5];
        ownCopyShiftedBytes(src, dst, ls, 8 - ls, 5);
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(dst[j],
                      static_cast<unsigned char>((src[j] << ls) | (src[j + 1] >> (8 - ls))));
    }
}

TEST(ByteRuns, CopyBytesAtEveryAlignment)
{
    std::mt19937 rng(3);
    for (int off = 0; off < 4; ++off)
        for (int count = 0; count < 13; ++count) {
            // Both destination buffers start as 0xCC, and the largest case ends at byte 3 + 12 =
            // 15 of 20. Comparing whole buffers therefore checks the bytes before and after the
            // run as well as the copied ones.
            Bytes src = randomBytes(rng, 20), dst(20, 0xCC), want(20, 0xCC);
            ownCopyBytes(src.data(), dst.data() + off, count);
            memcpy(want.data() + off, src.data(), static_cast<size_t>(count));
            EXPECT_EQ(dst, want);
        }
}

// Source bits 7 to 5 of 0xA0 are 1 0 1, and they land on bits 4 to 2 as 0x10 | 0x04 = 0x14. Over
// 0xFF the only visible change is the zero at bit 3, giving 0xF7, so this second call shows that
// zeros are written too and the neighbouring bits are kept.
TEST(BitRuns, StartSevenToFourCountThreeWritesBitsFourToTwo)
{
    const unsigned char src[1] = {0xA0}; // first three pixels 1 0 1
    unsigned char dst[1] = {0x00};
    ownCopyBits(src, dst, 7, 4, 3);
    EXPECT_EQ(dst[0], 0x14);
    dst[0] = 0xFF;
    ownCopyBits(src, dst, 7, 4, 3);
    EXPECT_EQ(dst[0], 0xF7);
}

// Every alignment pair and run length up to five bytes, with source and
// destination buffers holding exactly the bytes of their runs.
TEST(BitRuns, CopyBitsMatchesPerBitModelAndReadsOnlyTheRun)
{
    std::mt19937 rng(11);
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b)
            for (int count = 1; count <= 40; ++count) {
                // Start bits count down from 7 in the kernel, while the model counts up from the
                // first byte's top bit. When a and b differ, the kernel has to shift bits between
                // bytes, so the loops run through all 64 pairs.
                const int sFirst = 7 - a, dFirst = 7 - b;
                Bytes src = randomBytes(rng, static_cast<size_t>((sFirst + count - 1) / 8 + 1));
                Bytes dst = randomBytes(rng, static_cast<size_t>((dFirst + count - 1) / 8 + 1));
                Bytes want = dst;
                for (int i = 0; i < count; ++i)
                    setBitAt(want.data(), dFirst + i, bitAt(src.data(), sFirst + i));
                ownCopyBits(src.data(), dst.data(), a, b, count);
                ASSERT_EQ(dst, want) << "a " << a << " b " << b << " count " << count;
            }
}

TEST(CopyKernels, Copy1uUsesBitOffsetsFromTheRowStart)
{
    std::mt19937 rng(5);
    // Rows are longer than the bits used, so the comparison also covers the padding. The furthest
    // source bit is 19 + 21 = 40, five of the eight bytes; the furthest destination bit is 30 + 21
    // = 51, seven of the twelve.
    const int h = 3, w = 21, sStep = 8, dStep = 12;
    // Offsets of 8 and more check that whole bytes are skipped first: offset 13 starts at bit 5 of
    // byte 1, not in byte 0.
    for (int so : {0, 5, 13, 19})
        for (int dOff : {0, 3, 8, 30}) {
            Bytes src = randomBytes(rng, static_cast<size_t>(sStep * h));
            Bytes dst = randomBytes(rng, static_cast<size_t>(dStep * h));
            Bytes want = dst;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    setBitAt(&want[y * dStep], dOff + x, bitAt(&src[y * sStep], so + x));
            ownCopy1u(src.data(), dst.data(), h, w, sStep, dStep, so, dOff);
            ASSERT_EQ(dst, want) << so << " " << dOff;
        }
}

TEST(CopyKernels, CopyRowsCopiesEachPlaneRowAndNothingElse)
{
    std::mt19937 rng(9);
    // Each plane size is larger than rows times step, 40 against 27 in the source and 36 against
    // 33 in the destination. A kernel that worked out the plane distance from the step would copy
    // the second plane from or to the wrong place.
    const int h = 3, rowBytes = 7, sStep = 9, dStep = 11, sPlane = 40, dPlane = 36, planes = 2;
    Bytes src = randomBytes(rng, 80), dst = randomBytes(rng, 72), want = dst;
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < h; ++y)
            memcpy(&want[p * dPlane + y * dStep], &src[p * sPlane + y * sStep], rowBytes);
    ownCopyRows(src.data(), dst.data(), h, rowBytes, sStep, dStep, sPlane, dPlane, planes);
    EXPECT_EQ(dst, want);
}

TEST(CopyKernels, Copy8uCTakesRgbOfRgbaRow)
{
    const unsigned char rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The seventh byte is a guard: a kernel that moved the last pixel as a whole four-byte word
    // would overwrite the 99.
    unsigned char rgb[7] = {0, 0, 0, 0, 0, 0, 99};
    ownCopy8uC(rgba, rgb, 1, 2, 8, 6, 4, 3, 3);
    const unsigned char want[7] = {1, 2, 3, 5, 6, 7, 99};
    EXPECT_EQ(0, memcmp(rgb, want, 7));
}

// Sample kernels of every width against one model: per pixel, per channel,
// a mask bit per pixel when there is a mask.
template <typename T> struct SampleKernels;
// Gives the kernels of one sample width common member names, so the typed tests can write K::copyC
// and reach the function for T. A kernel set for another width needs its own specialization, since
// the primary template is only declared.
template <> struct SampleKernels<uint8_t> {
    static inline const auto copyC = ownCopy8uC;
    static inline const auto copyMask = ownCopy8uMask;
    static inline const auto copyPlaneMask = ownCopy8uPlaneMask;
    static inline const auto setRows = ownSet8u;
    static inline const auto setC = ownSet8uC;
    static inline const auto setMask = ownSet8uMask;
    static inline const auto setPlaneMask = ownSet8uPlaneMask;
};
template <> struct SampleKernels<uint16_t> {
    static inline const auto copyC = ownCopy16uC;
    static inline const auto copyMask = ownCopy16uMask;
    static inline const auto copyPlaneMask = ownCopy16uPlaneMask;
    static inline const auto setRows = ownSet16u;
    static inline const auto setC = ownSet16uC;
    static inline const auto setMask = ownSet16uMask;
    static inline const auto setPlaneMask = ownSet16uPlaneMask;
};
template <> struct SampleKernels<uint32_t> {
    static inline const auto copyC = ownCopy32C;
    static inline const auto copyMask = ownCopy32Mask;
    static inline const auto copyPlaneMask = ownCopy32PlaneMask;
    static inline const auto setRows = ownSet32;
    static inline const auto setC = ownSet32C;
    static inline const auto setMask = ownSet32Mask;
    static inline const auto setPlaneMask = ownSet32PlaneMask;
};

// Empty because the typed tests keep their state in local variables; the class exists to carry the
// type parameter.
template <typename T> class SampleKernelTest : public ::testing::Test {
};
using SampleTypes = ::testing::Types<uint8_t, uint16_t, uint32_t>;
// Runs each TYPED_TEST below once per listed type, with TypeParam set to that type.
TYPED_TEST_SUITE(SampleKernelTest, SampleTypes);

// Goes through memcpy since the offset may not be a multiple of sizeof(T). Reading through a cast
// T pointer at such an address would be undefined behaviour. putSample does the same for writing.
template <typename T> T sampleAt(const Bytes &b, size_t byteOffset)
{
    T v;
    memcpy(&v, &b[byteOffset], sizeof v);
    return v;
}
template <typename T> void putSample(Bytes &b, size_t byteOffset, T v)
{
    memcpy(&b[byteOffset], &v, sizeof v);
}

// Odd steps put 16- and 32-bit samples off their natural alignment.
constexpr int kH = 3, kW = 5, kSrcStep = 4 * 4 * kW + 3, kDstStep = 4 * 3 * kW + 5, kMaskStep = 3;

// The mask bits outside the five pixels of each row stay zero, so a kernel that ignored the bit
// offset would read wrong values in row 2. With bitOffset 3, row 1 starts with 0x0A (pixels 1 and
// 3) and row 2 with 0x1F. The largest offset, 7, uses 12 of a row's 24 bits.
Bytes makeMask(int bitOffset)
{
    // Row 0 all zero, row 1 alternate pixels, row 2 all ones.
    Bytes m(kMaskStep * kH, 0);
    for (int j = 0; j < kW; ++j) {
        setBitAt(&m[kMaskStep], bitOffset + j, j % 2);
        setBitAt(&m[2 * kMaskStep], bitOffset + j, 1);
    }
    return m;
}

TYPED_TEST(SampleKernelTest, CopiesMatchModel)
{
    using T = TypeParam;
    using K = SampleKernels<T>;
    const size_t n = sizeof(T);
    std::mt19937 rng(static_cast<unsigned>(n));
    for (int bitOffset : {0, 3, 7}) {
        const Bytes mask = makeMask(bitOffset);
        // Variant 0 is the plain channel copy, 1 the copy with a mask over interleaved channels,
        // and 2 the masked copy in plane order.
        for (int variant = 0; variant < 3; ++variant) {
            // Source four channels, destination three; copy channels 1..2 of
            // the source into channels 0..1 of the destination.
            const int sStride = 4, dStride = 3, nProc = 2;
            Bytes src = randomBytes(rng, kSrcStep * kH + 8);
            Bytes dst = randomBytes(rng, kDstStep * kH + 8);
            Bytes want = dst;
            // Starting one sample in makes channel 1 the first one processed. For 16-bit samples,
            // pixel 1 is then read from byte 2 + 4 * 2 = 10, which is sample 5, channel 1 of the
            // second pixel.
            const unsigned char *s0 = &src[n];
            for (int y = 0; y < kH; ++y)
                for (int j = 0; j < kW; ++j) {
                    const bool on = variant != 1 || bitAt(&mask[y * kMaskStep], bitOffset + j);
                    for (int k = 0; k < nProc; ++k)
                        if (on)
                            putSample<T>(
                                want, y * kDstStep + (j * dStride + k) * n,
                                sampleAt<T>(src, n + y * kSrcStep + (j * sStride + k) * n));
                }
            if (variant == 2) {
                // Plane order: two planes a plane size apart in each image.
                const int sPlane = kSrcStep * kH / 2, dPlane = kDstStep * kH / 2;
                const int h = 1;
                Bytes d2 = dst, w2 = dst;
                for (int p = 0; p < 2; ++p)
                    for (int j = 0; j < kW; ++j)
                        if (bitAt(&mask[kMaskStep], bitOffset + j))
                            putSample<T>(w2, p * dPlane + j * n,
                                         sampleAt<T>(src, p * sPlane + j * n));
                // Passes mask row 1, the alternating one, so the single row holds both written and
                // skipped pixels. That same mask row applies to both planes, as in the model.
                K::copyPlaneMask(src.data(), d2.data(), h, kW, kSrcStep, kDstStep, sPlane, dPlane,
                                 2, &mask[kMaskStep], kMaskStep, bitOffset);
                ASSERT_EQ(d2, w2) << "plane mask, bit offset " << bitOffset;
                continue;
            }
            if (variant == 0)
                K::copyC(s0, dst.data(), kH, kW, kSrcStep, kDstStep, sStride, dStride, nProc);
            else
                K::copyMask(s0, dst.data(), kH, kW, kSrcStep, kDstStep, sStride, dStride, nProc,
                            mask.data(), kMaskStep, bitOffset);
            ASSERT_EQ(dst, want) << "variant " << variant << " bit offset " << bitOffset;
        }
    }
}

TYPED_TEST(SampleKernelTest, FillsMatchModel)
{
    using T = TypeParam;
    using K = SampleKernels<T>;
    const size_t n = sizeof(T);
    // The four bytes all differ, so storing the wrong part of the value shows. The 8-bit kernel
    // must store 0x17 and the 16-bit one 0xB217.
    const int value = static_cast<int>(0xA5C3B217u);
    const T v = static_cast<T>(value);
    std::mt19937 rng(static_cast<unsigned>(n) + 100);
    for (int bitOffset : {0, 5}) {
        const Bytes mask = makeMask(bitOffset);
        const int stride = 3, nProc = 2, plane = kDstStep * kH / 2;
        for (int variant = 0; variant < 4; ++variant) {
            Bytes got = randomBytes(rng, kDstStep * kH + 8);
            Bytes want = got;
            // The plane variants use one row because the planes are only 97 bytes apart. A second
            // row would start at byte 65, and its forty bytes of 32-bit samples would run into the
            // next plane.
            const int h = variant == 0 || variant == 3 ? 1 : kH;
            for (int y = 0; y < h; ++y)
                for (int j = 0; j < kW; ++j) {
                    const bool on = bitAt(&mask[y * kMaskStep], bitOffset + j);
                    switch (variant) {
                    case 0: // rows, two planes, kW * 2 samples per row
                        for (int p = 0; p < 2; ++p)
                            for (int k = 0; k < 2; ++k)
                                putSample<T>(want, p * plane + (j * 2 + k) * n, v);
                        break;
                    case 1:
                    case 2:
                        // Channels 1 and 2 of each three-channel pixel are filled, as the kernel
                        // gets &got[n]. Channel 0 must keep its random bytes.
                        if (variant == 1 || on)
                            for (int k = 0; k < nProc; ++k)
                                putSample<T>(want, n + y * kDstStep + (j * stride + k) * n, v);
                        break;
                    case 3:
                        if (on)
                            for (int p = 0; p < 2; ++p)
                                putSample<T>(want, p * plane + j * n, v);
                        break;
                    }
                }
            switch (variant) {
            // The width here is in samples, not pixels, so five pixels of two channels are passed
            // as 10.
            case 0: K::setRows(got.data(), 1, kW * 2, kDstStep, plane, 2, value); break;
            case 1: K::setC(&got[n], kH, kW, kDstStep, stride, nProc, value); break;
            case 2:
                K::setMask(&got[n], kH, kW, kDstStep, stride, nProc, value, mask.data(), kMaskStep,
                           bitOffset);
                break;
            case 3:
                K::setPlaneMask(got.data(), 1, kW, kDstStep, plane, 2, value, mask.data(),
                                kMaskStep, bitOffset);
                break;
            }
            ASSERT_EQ(got, want) << "variant " << variant << " bit offset " << bitOffset;
        }
    }
}

TYPED_TEST(SampleKernelTest, ChannelKernelsForEveryCountOfChannels)
{
    using T = TypeParam;
    using K = SampleKernels<T>;
    const size_t n = sizeof(T);
    std::mt19937 rng(static_cast<unsigned>(n) + 200);
    // The extra byte makes the step odd, so the second row is misaligned for 16- and 32-bit
    // samples. For 16-bit samples it is 6 * 2 * 3 + 1 = 37.
    const int stride = 6, h = 2, w = 3, step = static_cast<int>(stride * n * w + 1);
    // Going from one channel to the full stride covers both pixels with channels left over, which
    // must not change, and pixels written completely.
    for (int count = 1; count <= stride; ++count) {
        Bytes src = randomBytes(rng, static_cast<size_t>(step * h));
        Bytes dst = randomBytes(rng, static_cast<size_t>(step * h));
        Bytes filled = dst, wantCopy = dst, wantFill = dst;
        const T v = static_cast<T>(0x5EEDF00Du);
        for (int y = 0; y < h; ++y)
            for (int j = 0; j < w; ++j)
                for (int k = 0; k < count; ++k) {
                    const size_t at = static_cast<size_t>(y * step) + (j * stride + k) * n;
                    putSample<T>(wantCopy, at, sampleAt<T>(src, at));
                    putSample<T>(wantFill, at, v);
                }
        K::copyC(src.data(), dst.data(), h, w, step, step, stride, stride, count);
        K::setC(filled.data(), h, w, step, stride, count, static_cast<int>(0x5EEDF00Du));
        EXPECT_EQ(dst, wantCopy) << count;
        EXPECT_EQ(filled, wantFill) << count;
    }
}

TEST(CopyKernels, MaskedKernelsLeaveRowWithZeroMaskUnchanged)
{
    // Source 7 and fill value -1 both differ from the destination's 1, so a single written pixel
    // would show. Two mask bytes cover the sixteen 8-bit pixels; the 32-bit fill uses only the
    // first four bits for the same sixteen bytes.
    Bytes src(16, 7), dst(16, 1);
    const unsigned char mask[2] = {0, 0};
    ownCopy8uMask(src.data(), dst.data(), 1, 16, 16, 16, 1, 1, 1, mask, 2, 0);
    ownSet32Mask(dst.data(), 1, 4, 16, 1, 1, -1, mask, 2, 0);
    EXPECT_EQ(dst, Bytes(16, 1));
}

TEST(FillKernels, Set16uFromTwoBytesPastAWordBoundaryWritesExactlyWidthSamples)
{
    alignas(16) unsigned char buf[32];
    memset(buf, 0, sizeof buf);
    // The six samples occupy bytes 2 to 13: a lone sample, two full 4-byte words, then another
    // lone sample. Both ends thus need a store narrower than a word.
    ownSet16u(buf + 2, 1, 6, 32, 0, 1, 0x7777);
    for (int i = 0; i < 16; ++i) {
        uint16_t s;
        memcpy(&s, buf + 2 * i, 2);
        EXPECT_EQ(s, (i >= 1 && i <= 6) ? 0x7777 : 0) << i;
    }
}

TEST(FillKernels, Set1uUsesBitOffsetFromTheRowStart)
{
    Bytes rows(6, 0);
    ownSet1u(rows.data(), 2, 5, 3, 10, 1); // bits 10..14 of each 3-byte row
    // Bits 10 to 14 are bits 2 to 6 of the middle byte: 0x20 + 0x10 + 0x08 + 0x04 + 0x02 = 0x3E.
    // The second row shows that the offset is applied afresh from each row's start.
    EXPECT_EQ(rows, (Bytes{0x00, 0x3E, 0x00, 0x00, 0x3E, 0x00}));
}

} // namespace
