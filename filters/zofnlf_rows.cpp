// Row helpers of the fixed filters: widening, division and saturating stores
// of integer work rows, conversions of float work rows, bit rows, and the row
// operations the 3x3 and 5x5 kernels combine their work rows with.
#include "filters/zofnlf_rows.h"

#include <stdint.h>
#include <string.h>

#include <emmintrin.h>

#include <type_traits>

#include "core/ownsample.h"

// Operations with a step run a unit-stride loop for step 1, which the
// compiler vectorises, and a strided one otherwise.
#define ZOF_EACH_POSITION(statement)                                                                                   \
    do {                                                                                                               \
        if (step == 1) {                                                                                               \
            for (int i = 0; i < count; ++i)                                                                            \
                statement;                                                                                             \
        } else {                                                                                                       \
            for (int i = 0; i < count; i += step)                                                                      \
                statement;                                                                                             \
        }                                                                                                              \
    } while (0)


namespace {

// ---- integer work rows ------------------------------------------------------

template <class T> struct Range;
// The bounds are kept as int32_t, the type of the work rows, so clampTo compares them with a work
// value without any change of sign or width, even for the unsigned sample types.
template <> struct Range<uint8_t> { static constexpr int32_t lo = 0, hi = 255; };
template <> struct Range<int8_t> { static constexpr int32_t lo = -128, hi = 127; };
template <> struct Range<uint16_t> { static constexpr int32_t lo = 0, hi = 65535; };
template <> struct Range<int16_t> { static constexpr int32_t lo = -32768, hi = 32767; };

// Offset binary for signed samples: every widened value is non-negative.
template <class T, int32_t kOffset>
void widenRow(const void *src, int32_t *__restrict dst, int count)
{
    // With kOffset 128 an int8_t sample of -128 becomes 0 and 127 becomes 255, the range an
    // unsigned byte has. The offset stays in the row, so sums grow by the kernel's weight sum
    // times kOffset until a store or a biased division takes it off. dst is __restrict and must
    // not overlap src.
    for (int i = 0; i < count; ++i)
        dst[i] = static_cast<int32_t>(ownLoad<T>(src, i)) + kOffset;
}

// Flooring shifts with the quotient's lowest bit as the tie breaker: for
// v = 2^k q + r, r above half rounds up, below half down, and a tie goes to
// the even one of q and q + 1.  The sums are taken modulo 2^32, which only
// values within 2^k of the int32 limits could tell; no kernel forms such.
template <int kShift>
inline int32_t divRound(int32_t v)
{
    // For kShift 3, v = 12 (1.5) has an odd quotient bit, so 12 + 3 + 1 = 16 gives 2, while v = 20
    // (2.5) has an even one and 20 + 3 + 0 = 23 also gives 2. Negative values work alike: -12
    // gives -9 before the shift and -2 after it, because the final shift is arithmetic and floors.
    const uint32_t u = static_cast<uint32_t>(v);
    return static_cast<int32_t>(u + ((1u << (kShift - 1)) - 1u) + ((u >> kShift) & 1u)) >> kShift;
}

// Divides the row in place by 2^kShift and then takes bias off the rounded quotient. Both biases
// used here, 128 and 32768, are even, so a tie falls the same way as it would without the offset:
// 8 * 128 + 12 = 1036 rounds to 130, and 130 - 128 = 2 is also what 12 / 8 rounds to.
template <int kShift>
void divRow(int32_t *row, int count, int32_t bias)
{
    for (int i = 0; i < count; ++i)
        row[i] = static_cast<int32_t>(static_cast<uint32_t>(divRound<kShift>(row[i])) - static_cast<uint32_t>(bias));
}

// Both limits are tested on the full 32-bit value before the narrowing cast, so the cast never
// drops significant bits.
template <class T>
inline T clampTo(int32_t v)
{
    return static_cast<T>(v < Range<T>::lo ? Range<T>::lo : v > Range<T>::hi ? Range<T>::hi : v);
}

// Stores row[0], row[step], row[2 * step] and so on at the same indices of dst; the samples in
// between keep their old contents. With count 8 and step 4 that is indices 0 and 4. No offset is
// removed here, so a row widened from signed samples must have lost its offset already, by a bias
// or by a difference that cancels it.
template <class T>
void storeSat(const int32_t *row, void *dst, int count, int step)
{
    if (step == 1) {
        for (int i = 0; i < count; ++i)
            ownStore<T>(dst, i, clampTo<T>(row[i]));
    } else {
        for (int i = 0; i < count; i += step)
            ownStore<T>(dst, i, clampTo<T>(row[i]));
    }
}

// The low bits of q - offset: divide-by-16 quotients of widened samples lie
// in the depth's offset-binary range, so no saturation is needed.
template <class T, int32_t kOffset>
void storeLow(const int32_t *row, void *dst, int count, int step)
{
    using U = std::conditional_t<sizeof(T) == 1, uint8_t, uint16_t>;
    // The subtraction and the narrowing are both done unsigned, so they wrap instead of
    // overflowing. For int8_t a quotient of 0 gives 0xFFFFFF80, whose low byte 0x80 is the bit
    // pattern of -128, and 255 gives 0x7F, which is 127.
    const uint32_t offset = static_cast<uint32_t>(kOffset);
    if (step == 1) {
        for (int i = 0; i < count; ++i)
            ownStore<U>(dst, i, static_cast<U>(static_cast<uint32_t>(row[i]) - offset));
    } else {
        for (int i = 0; i < count; i += step)
            ownStore<U>(dst, i, static_cast<U>(static_cast<uint32_t>(row[i]) - offset));
    }
}

// The division runs over the whole row whatever the step is, so afterwards row holds quotients and
// no longer the sums. A caller that needs the sums again has to keep a copy.
template <class T, int32_t kOffset>
void storeDiv16(int32_t *row, void *dst, int count, int step)
{
    divRow<4>(row, count, 0);
    storeLow<T, kOffset>(row, dst, count, step);
}

// The bias has to come off before the clamp, since the limits are those of the real sample type.
// For int8_t a quotient of 300 becomes 172 and is stored as 127. As in storeDiv16, the row is
// overwritten at every position.
template <class T, int32_t kBias>
void storeDiv8Sat(int32_t *row, void *dst, int count, int step)
{
    divRow<3>(row, count, kBias);
    storeSat<T>(row, dst, count, step);
}

template <class T>
void copyStrided(const void *src, void *dst, int count, int step)
{
    if (step == 1) {
        // A zero count never reaches memcpy, and a negative one cannot turn into a huge size_t
        // length.
        if (count > 0)
            memcpy(dst, src, static_cast<size_t>(count) * sizeof(T));
        return;
    }
    for (int i = 0; i < count; i += step)
        ownStore<T>(dst, i, ownLoad<T>(src, i));
}

// ---- float work rows --------------------------------------------------------

float powerOfTwo(int e)
{
    // Builds the float from its exponent field alone, with sign and fraction zero: e = 1 gives 128
    // << 23, the bits of 2.0f. This holds for e from -126 to 127; nearestFloat asks for 1 to 9.
    const uint32_t bits = static_cast<uint32_t>(127 + e) << 23;
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

// v (|v| < 2^33) to the nearest float, ties to even, in integers: the result
// does not depend on the rounding mode and the conversion raises no flag.
float nearestFloat(long long v)
{
    // The magnitude is formed by unsigned subtraction, which is defined for every long long,
    // including the most negative one.
    const unsigned long long a = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    // A float has 24 significant bits, so each integer up to 2^24 converts exactly and needs no
    // rounding.
    if (a <= (1ULL << 24))
        return static_cast<float>(static_cast<int32_t>(v));
    // The shift leaves exactly the top 24 bits of a in q. For a = 16777217 it is 1, q is 8388608
    // and the dropped bit is a tie; q is even, so the result is 16777216. For a = 16777219, q is
    // 8388609, odd, and goes up, giving 16777220.
    const int shift = 64 - __builtin_clzll(a) - 24;
    unsigned long long q = a >> shift;
    const unsigned long long r = a & ((1ULL << shift) - 1), half = 1ULL << (shift - 1);
    // The increment may carry q to 2^24, as for a = 33554431, where 16777215 becomes 16777216.
    // That needs no renormalising, because 2^24 is still exact as a float.
    if (r > half || (r == half && (q & 1)))
        ++q;
    // q <= 2^24 converts exactly and the product by a power of two is exact.
    const float f = static_cast<float>(static_cast<int32_t>(q)) * powerOfTwo(shift);
    // Rounding worked on the magnitude, and ties to even is symmetric about zero, so the sign can
    // simply be put back at the end.
    return v < 0 ? -f : f;
}

// The nearest integer of x (|x| < 2^23, a float value in any wider type),
// ties to even: truncation and the exact difference to it never depend on the
// rounding mode.
inline int32_t nearestSmall(float x)
{
    // The cast truncates towards zero, so d lies strictly between -1 and 1 and carries the sign of
    // x. For 2.5 t is 2 and even, so it stays 2; for 3.5 t is 3 and odd, giving 4; for -1.5 t is
    // -1, d is -0.5 and the result is -2.
    const int32_t t = static_cast<int32_t>(x);
    const float d = x - static_cast<float>(t);
    const int32_t odd = t & 1;
    // The comparisons are combined as 0 or 1 without branches, and at most one of up and down can
    // be 1.
    const int32_t up = static_cast<int32_t>(d > 0.5f) | (static_cast<int32_t>(d == 0.5f) & odd);
    const int32_t down = static_cast<int32_t>(d < -0.5f) | (static_cast<int32_t>(d == -0.5f) & odd);
    return t + up - down;
}

// 8 and 16 bits: the float is clamped first (exact bounds; NaN takes the lower
// one), which gives the same integer as clamping after rounding.
inline int32_t nearestClamped(float f, float lo, float hi)
{
    // The comparison is written so that a NaN, for which it is false, selects lo. The clamp also
    // has to come before nearestSmall, whose cast to int32_t is undefined for values such as
    // 1e10f. Since the bounds are integers, rounding a clamped value cannot leave them.
    float x = f > lo ? f : lo;
    x = x < hi ? x : hi;
    return nearestSmall(x);
}

// Four at a time: the same clamp (maxps gives the bound for a NaN, as the
// comparison does), the same truncation and exact difference.
inline __m128i nearestClamped4(const float *src, __m128 lo, __m128 hi)
{
    const __m128i one = _mm_set1_epi32(1);
    const __m128 half = _mm_set1_ps(0.5f), minusHalf = _mm_set1_ps(-0.5f);
    // The operand order matters: maxps returns its second operand when either one is NaN, so lo
    // must stand second. Swapped, the NaN would pass on to the minimum, which would then yield hi
    // and disagree with nearestClamped.
    const __m128 x = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(src), lo), hi);
    const __m128i t = _mm_cvttps_epi32(x);
    const __m128 d = _mm_sub_ps(x, _mm_cvtepi32_ps(t));
    // Comparing the isolated low bit with one turns it into a mask of all ones for odd t, which
    // can then be ANDed with the tie masks below.
    const __m128i odd = _mm_cmpeq_epi32(_mm_and_si128(t, one), one);
    const __m128i up = _mm_or_si128(_mm_castps_si128(_mm_cmpgt_ps(d, half)),
                                    _mm_and_si128(_mm_castps_si128(_mm_cmpeq_ps(d, half)), odd));
    const __m128i down = _mm_or_si128(_mm_castps_si128(_mm_cmplt_ps(d, minusHalf)),
                                      _mm_and_si128(_mm_castps_si128(_mm_cmpeq_ps(d, minusHalf)), odd));
    // The masks are -1 where they hold.
    return _mm_add_epi32(_mm_sub_epi32(t, up), down);
}

// Whole vectors of step-1 rows; returns how many samples were stored.
template <class T>
int floatToSmallVector(const float *src, void *dst, int count, float lo, float hi)
{
    // Handles the largest multiple of 16 samples for bytes, or of 8 for 16-bit types, and leaves
    // the rest to the caller. For 37 byte samples it stores 32 and returns 32. Loads and stores
    // are unaligned, so neither pointer has an alignment requirement.
    const __m128 l = _mm_set1_ps(lo), h = _mm_set1_ps(hi);
    auto *out = static_cast<unsigned char *>(dst);
    int i = 0;
    if (sizeof(T) == 1) {
        for (; i + 16 <= count; i += 16) {
            // The lanes are already clamped to the 8-bit range, so the signed pack to 16 bits
            // cannot change them.
            const __m128i a = _mm_packs_epi32(nearestClamped4(src + i, l, h), nearestClamped4(src + i + 4, l, h));
            const __m128i b = _mm_packs_epi32(nearestClamped4(src + i + 8, l, h), nearestClamped4(src + i + 12, l, h));
            // The unsigned pack is needed for uint8_t, since the signed one would cut 128 to 255
            // down to 127.
            const __m128i bytes = std::is_signed<T>::value ? _mm_packs_epi16(a, b) : _mm_packus_epi16(a, b);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), bytes);
        }
    } else {
        // Unsigned halves go through the signed pack 32768 down.
        const __m128i bias = _mm_set1_epi32(std::is_signed<T>::value ? 0 : 32768);
        // SSE2 packs 32-bit lanes to 16 bits with signed saturation only, so unsigned values are
        // moved into the signed range first. Flipping the top bit adds the 32768 back: 65535
        // becomes 32767, or 0x7FFF, and then 0xFFFF.
        const __m128i back = _mm_set1_epi16(std::is_signed<T>::value ? 0 : static_cast<short>(0x8000));
        for (; i + 8 <= count; i += 8) {
            const __m128i a = _mm_sub_epi32(nearestClamped4(src + i, l, h), bias);
            const __m128i b = _mm_sub_epi32(nearestClamped4(src + i + 4, l, h), bias);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * static_cast<ptrdiff_t>(i)),
                             _mm_xor_si128(_mm_packs_epi32(a, b), back));
        }
    }
    return i;
}

// The vector path and the scalar loop give the same integers, so the vector flag changes speed and
// not results. It is also ignored unless step is 1.
template <class T>
void floatToSmall(const float *src, void *dst, int count, int step, float lo, float hi, bool vector)
{
    int i = 0;
    if (step == 1 && vector)
        i = floatToSmallVector<T>(src, dst, count, lo, hi);
    // Finishes what the vector path left over, or does the entire row from index 0 when that path
    // did not run.
    for (; i < count; i += step)
        ownStore<T>(dst, i, static_cast<T>(nearestClamped(src[i], lo, hi)));
}

// 32 bits, through 64: a float at or beyond 2^23 is already an integer.
long long nearestWide(float f, long long lo, long long hi)
{
    // The negated test is true for NaN as well, which therefore becomes lo like in the narrower
    // depths. The comparison is made in double because 2147483647 and 4294967295 are not floats
    // and would round up to 2^31 and 2^32.
    if (!(static_cast<double>(f) > static_cast<double>(lo)))
        return lo;
    if (static_cast<double>(f) >= static_cast<double>(hi))
        return hi;
    // Beyond this limit nearestSmall may not be called, and there is no fraction left to round.
    // The value lies strictly between lo and hi here, so the cast to long long is exact.
    if (f >= 8388608.0f || f <= -8388608.0f)
        return static_cast<long long>(static_cast<double>(f));
    return nearestSmall(f);
}

// Signed and unsigned results share one store: the low 32 bits of -1 are 0xFFFFFFFF, the same
// pattern that an int32_t of -1 has.
void floatToWide(const float *src, void *dst, int count, int step, bool isUnsigned)
{
    const long long lo = isUnsigned ? 0 : -2147483648LL;
    const long long hi = isUnsigned ? 4294967295LL : 2147483647LL;
    for (int i = 0; i < count; i += step)
        ownStore<uint32_t>(dst, i, static_cast<uint32_t>(nearestWide(src[i], lo, hi)));
}

// Chooses the sample type from bits and from flag 0x800, which marks unsigned samples. Any depth
// other than 8, 16 or 32 stores nothing and leaves dst as it was. The vector flag has no effect at
// 32 bits, where the loop is scalar.
void floatToDepth(const float *src, void *dst, int count, int step, int bits, int flags, bool vector = true)
{
    const bool isUnsigned = (flags & 0x800) != 0;
    switch (bits) {
    case 8:
        if (isUnsigned)
            floatToSmall<uint8_t>(src, dst, count, step, 0.0f, 255.0f, vector);
        else
            floatToSmall<int8_t>(src, dst, count, step, -128.0f, 127.0f, vector);
        break;
    case 16:
        if (isUnsigned)
            floatToSmall<uint16_t>(src, dst, count, step, 0.0f, 65535.0f, vector);
        else
            floatToSmall<int16_t>(src, dst, count, step, -32768.0f, 32767.0f, vector);
        break;
    case 32: floatToWide(src, dst, count, step, isUnsigned); break;
    default: break;
    }
}

// ---- bit rows -------------------------------------------------------------------

// A position of a bit row: its byte and bit mask, advanced one pixel at a
// time (after 0x01 comes 0x80 of the next byte).
struct BitCursor {
    // The byte being addressed. next() may leave it one past the last byte of the row, which is
    // harmless as long as put() is not called there.
    unsigned char *byte;
    // A single set bit within the low eight. It must not be zero at the start, or put() would
    // change nothing and next() would jump straight to the following byte.
    unsigned bit;
    void next()
    {
        bit >>= 1;
        if (!bit) {
            bit = 0x80;
            ++byte;
        }
    }
    void put(bool set)
    {
        *byte = static_cast<unsigned char>(set ? (*byte | bit) : (*byte & ~bit));
    }
};

// The read-only counterpart of BitCursor, with the same bit order. It walks masks as well as
// source bit rows.
struct MaskCursor {
    const unsigned char *byte;
    unsigned bit;
    bool get() const { return (*byte & bit) != 0; }
    void next()
    {
        bit >>= 1;
        if (!bit) {
            bit = 0x80;
            ++byte;
        }
    }
};

// Unmasked writer: bit by bit up to the first byte whose address is a
// multiple of 4, then whole 32-bit words (first position in the top bit of the
// first byte in memory), then bit by bit.
template <class Pred>
void packWith(Pred on, unsigned char *dst, int count, int firstBit)
{
    // The bit mask arrives as an int, so the AND strips any sign extension: a signed char of -128
    // becomes 0x80 again.
    BitCursor out{dst, static_cast<unsigned>(firstBit) & 0xFFu};
    int i = 0;
    // Single steps use put(), which merges into the byte and so preserves the bits in front of the
    // row. Starting at bit 0x20 of a byte whose address is 2 modulo 4, this loop writes 6 bits,
    // then 8 of the next byte, and stops after 14. A short row may end here.
    for (; i < count && !(out.bit == 0x80 && (reinterpret_cast<uintptr_t>(out.byte) & 3) == 0); ++i) {
        out.put(on(i));
        out.next();
    }
    // All 32 positions belong to the row, so four whole bytes can be overwritten without reading
    // them first.
    for (; i + 32 <= count; i += 32) {
        uint32_t word = 0;
        for (int k = 0; k < 32; ++k)
            word = (word << 1) | (on(i + k) ? 1u : 0u);
        // The bytes are taken out from the top down, so their order in memory does not depend on
        // the machine. Copying the word itself on a little-endian processor would put the last
        // eight positions first.
        const unsigned char bytes[4] = {static_cast<unsigned char>(word >> 24), static_cast<unsigned char>(word >> 16),
                                        static_cast<unsigned char>(word >> 8), static_cast<unsigned char>(word)};
        memcpy(out.byte, bytes, 4);
        out.byte += 4;
    }
    // At most 31 positions remain when words were written. The word loop moved just the byte
    // pointer, so out.bit is still 0x80, and put() keeps the bits behind the end of the row.
    for (; i < count; ++i) {
        out.put(on(i));
        out.next();
    }
}

// Where the mask bit is clear the destination bit keeps its value and the predicate is not
// evaluated. The mask may start at another bit of its byte than the destination, which is why each
// has its own cursor and the loop works bit by bit.
template <class Pred>
void packMasked(Pred on, unsigned char *dst, int count, int firstBit, const unsigned char *mask, int maskBit)
{
    BitCursor out{dst, static_cast<unsigned>(firstBit) & 0xFFu};
    MaskCursor m{mask, static_cast<unsigned>(maskBit) & 0xFFu};
    for (int i = 0; i < count; ++i) {
        if (m.get())
            out.put(on(i));
        // The cursors advance for masked-out positions too; otherwise later results would slide
        // into the gaps.
        out.next();
        m.next();
    }
}

// A destination bit is written where both masks are set. The two masks and the destination may
// each start at a different bit.
template <class Pred>
void packMasked2(Pred on, unsigned char *dst, int count, int firstBit, const unsigned char *mask1,
                 const unsigned char *mask2, int mask1Bit, int mask2Bit)
{
    BitCursor out{dst, static_cast<unsigned>(firstBit) & 0xFFu};
    MaskCursor m1{mask1, static_cast<unsigned>(mask1Bit) & 0xFFu};
    MaskCursor m2{mask2, static_cast<unsigned>(mask2Bit) & 0xFFu};
    for (int i = 0; i < count; ++i) {
        if (m1.get() && m2.get())
            out.put(on(i));
        out.next();
        m1.next();
        m2.next();
    }
}

} // namespace

// The offsets of the signed versions, 128 and 32768, must agree with those used by the Div16 and
// Div8Sat stores below, which take them off again.
void ownWidenRow8u(const void *src, int32_t *dst, int count) { widenRow<uint8_t, 0>(src, dst, count); }
void ownWidenRow8s(const void *src, int32_t *dst, int count) { widenRow<int8_t, 128>(src, dst, count); }
void ownWidenRow16u(const void *src, int32_t *dst, int count) { widenRow<uint16_t, 0>(src, dst, count); }
void ownWidenRow16s(const void *src, int32_t *dst, int count) { widenRow<int16_t, 32768>(src, dst, count); }

void ownDivRow16_32s(int32_t *row, int count) { divRow<4>(row, count, 0); }
void ownDivRow8_32s(int32_t *row, int count) { divRow<3>(row, count, 0); }
// Serves rows that still need arithmetic or a separate saturating store after the division: the
// offset is gone afterwards, but the values remain full int32_t and may lie outside the sample
// range.
void ownDivRow8Bias32s(int32_t *row, int count, int32_t bias) { divRow<3>(row, count, bias); }

// The row is not changed by these four. The pointer is non-const so that they share the
// ZofStoreRow type with the dividing stores, which do write to it.
void ownStoreRowSat8u(int32_t *row, void *dst, int count, int step) { storeSat<uint8_t>(row, dst, count, step); }
void ownStoreRowSat8s(int32_t *row, void *dst, int count, int step) { storeSat<int8_t>(row, dst, count, step); }
void ownStoreRowSat16u(int32_t *row, void *dst, int count, int step) { storeSat<uint16_t>(row, dst, count, step); }
void ownStoreRowSat16s(int32_t *row, void *dst, int count, int step) { storeSat<int16_t>(row, dst, count, step); }
// The four Div16 stores do not clamp, so the rounded quotient must already be in range, as it is
// for non-negative weights summing to 16. A row of constant int8_t samples -3, for example, is
// widened to 125, sums to 2000, divides to 125 and is stored as -3.
void ownStoreRowDiv16_8u(int32_t *row, void *dst, int count, int step)
{
    storeDiv16<uint8_t, 0>(row, dst, count, step);
}
void ownStoreRowDiv16_8s(int32_t *row, void *dst, int count, int step)
{
    storeDiv16<int8_t, 128>(row, dst, count, step);
}
void ownStoreRowDiv16_16u(int32_t *row, void *dst, int count, int step)
{
    storeDiv16<uint16_t, 0>(row, dst, count, step);
}
void ownStoreRowDiv16_16s(int32_t *row, void *dst, int count, int step)
{
    storeDiv16<int16_t, 32768>(row, dst, count, step);
}
// The four Div8Sat stores accept any quotient. For uint8_t a sum of 2100 is 262.5, rounds to 262
// and is stored as 255, while -20 rounds to -2 and is stored as 0.
void ownStoreRowDiv8Sat8u(int32_t *row, void *dst, int count, int step)
{
    storeDiv8Sat<uint8_t, 0>(row, dst, count, step);
}
void ownStoreRowDiv8Sat8s(int32_t *row, void *dst, int count, int step)
{
    storeDiv8Sat<int8_t, 128>(row, dst, count, step);
}
void ownStoreRowDiv8Sat16u(int32_t *row, void *dst, int count, int step)
{
    storeDiv8Sat<uint16_t, 0>(row, dst, count, step);
}
void ownStoreRowDiv8Sat16s(int32_t *row, void *dst, int count, int step)
{
    storeDiv8Sat<int16_t, 32768>(row, dst, count, step);
}

// This table and the three store tables after it share one order, 8u, 8s, 16u, 16s, so the same
// index picks matching functions. A change of order must be made in all of them.
const ZofWidenRow ownWidenRowTable[4] = {ownWidenRow8u, ownWidenRow8s, ownWidenRow16u, ownWidenRow16s};
const ZofStoreRow ownStoreRowSatTable[4] = {ownStoreRowSat8u, ownStoreRowSat8s, ownStoreRowSat16u,
                                            ownStoreRowSat16s};
const ZofStoreRow ownStoreRowDiv16Table[4] = {ownStoreRowDiv16_8u, ownStoreRowDiv16_8s, ownStoreRowDiv16_16u,
                                              ownStoreRowDiv16_16s};
const ZofStoreRow ownStoreRowDiv8SatTable[4] = {ownStoreRowDiv8Sat8u, ownStoreRowDiv8Sat8s, ownStoreRowDiv8Sat16u,
                                                ownStoreRowDiv8Sat16s};

// The strided copies move plain bit patterns by element size, so the unsigned types serve signed
// samples of the same width as well.
void ownCopyStrided8(const void *src, void *dst, int count, int step) { copyStrided<uint8_t>(src, dst, count, step); }
void ownCopyStrided16(const void *src, void *dst, int count, int step)
{
    copyStrided<uint16_t>(src, dst, count, step);
}
void ownCopyStrided32(const void *src, void *dst, int count, int step)
{
    copyStrided<uint32_t>(src, dst, count, step);
}
// Indexed by element size rather than by depth and sign: 0 for 8 bits, 1 for 16 and 2 for 32.
const ZofCopyStrided ownCopyStridedTable[3] = {ownCopyStrided8, ownCopyStrided16, ownCopyStrided32};

void ownScaleRow32f(float *row, float factor, int count, int step)
{
    ZOF_EACH_POSITION(row[i] = row[i] * factor);
}

// Samples of 8 and 16 bits fit the 24-bit significand and convert exactly. Those of 32 bits may
// not, so they go through nearestFloat. For any other depth dst is left unset.
void ownDepthToFloat(const void *src, float *dst, int count, int bits, int flags)
{
    const bool isUnsigned = (flags & 0x800) != 0;
    switch (bits) {
    case 8:
        if (isUnsigned)
            for (int i = 0; i < count; ++i)
                dst[i] = static_cast<float>(ownLoad<uint8_t>(src, i));
        else
            for (int i = 0; i < count; ++i)
                dst[i] = static_cast<float>(ownLoad<int8_t>(src, i));
        break;
    case 16:
        if (isUnsigned)
            for (int i = 0; i < count; ++i)
                dst[i] = static_cast<float>(ownLoad<uint16_t>(src, i));
        else
            for (int i = 0; i < count; ++i)
                dst[i] = static_cast<float>(ownLoad<int16_t>(src, i));
        break;
    // Both signs pass through long long, so one routine covers the full unsigned range; 4294967295
    // becomes 4294967296.0f.
    case 32:
        if (isUnsigned)
            for (int i = 0; i < count; ++i)
                dst[i] = nearestFloat(static_cast<long long>(ownLoad<uint32_t>(src, i)));
        else
            for (int i = 0; i < count; ++i)
                dst[i] = nearestFloat(ownLoad<int32_t>(src, i));
        break;
    default: break;
    }
}

void ownFloatToDepth(const float *src, void *dst, int count, int bits, int flags)
{
    floatToDepth(src, dst, count, 1, bits, flags);
}

// Yields the same samples as ownFloatToDepth, through the scalar loop alone.
void ownFloatToDepthPlain(const float *src, void *dst, int count, int bits, int flags)
{
    floatToDepth(src, dst, count, 1, bits, flags, false);
}

// A step below 1 is raised to 1, because a step of 0 would never advance the loops.
void ownFloatRowToDepth(float *row, void *dst, int count, int step, int bits, int flags)
{
    floatToDepth(row, dst, count, step < 1 ? 1 : step, bits, flags);
}

// Gives one int32_t of 0 or 1 per bit, the form the 1U row operations further down work on.
void ownUnpackBits(const unsigned char *src, int32_t *dst, int count, int firstBit)
{
    MaskCursor in{src, static_cast<unsigned>(firstBit) & 0xFFu};
    for (int i = 0; i < count; ++i) {
        dst[i] = in.get() ? 1 : 0;
        in.next();
    }
}

// Values of 1 and more set the bit; zero and negative sums clear it.
void ownPackBits(const int32_t *src, unsigned char *dst, int count, int firstBit)
{
    packWith([src](int i) { return src[i] >= 1; }, dst, count, firstBit);
}

// The comparison is strict, so a value equal to the threshold clears its bit.
void ownThresholdBits(const int32_t *src, unsigned char *dst, int count, int firstBit, int32_t threshold)
{
    packWith([src, threshold](int i) { return src[i] > threshold; }, dst, count, firstBit);
}

void ownPackBitsMask(const int32_t *src, unsigned char *dst, int count, int firstBit, const unsigned char *mask,
                     int maskBit)
{
    packMasked([src](int i) { return src[i] >= 1; }, dst, count, firstBit, mask, maskBit);
}

void ownThresholdBitsMask(const int32_t *src, unsigned char *dst, int count, int firstBit, int32_t threshold,
                          const unsigned char *mask, int maskBit)
{
    packMasked([src, threshold](int i) { return src[i] > threshold; }, dst, count, firstBit, mask, maskBit);
}

void ownPackBitsMask2(const int32_t *src, unsigned char *dst, int count, int firstBit, const unsigned char *mask1,
                      const unsigned char *mask2, int mask1Bit, int mask2Bit)
{
    packMasked2([src](int i) { return src[i] >= 1; }, dst, count, firstBit, mask1, mask2, mask1Bit, mask2Bit);
}

void ownThresholdBitsMask2(const int32_t *src, unsigned char *dst, int count, int firstBit, int32_t threshold,
                           const unsigned char *mask1, const unsigned char *mask2, int mask1Bit, int mask2Bit)
{
    packMasked2([src, threshold](int i) { return src[i] > threshold; }, dst, count, firstBit, mask1, mask2, mask1Bit,
                mask2Bit);
}

// ---- integer row operations -------------------------------------------------------
// Integer sums are exact in any order; each loop reads only positions it has
// not written yet, so it may run in place and be vectorised.

void ownDiffX3_32s(int32_t *row, int count, int c)
{
    // c is the distance in elements between neighbouring taps. The row must hold count + 2 * c
    // valid values, and the result is the left tap minus the right one. Since the loop ascends,
    // row[i + 2 * c] is still an input when it is read.
    for (int i = 0; i < count; ++i)
        row[i] = row[i] - row[i + 2 * c];
}

void ownSumX3_32s(int32_t *row, int count, int c)
{
    // Also reads 2 * c values past count. With c = 1 and count = 2, the row 1, 2, 3, 4 becomes 6,
    // 9, 3, 4.
    for (int i = 0; i < count; ++i)
        row[i] = row[i] + row[i + c] + row[i + 2 * c];
}

void ownSumX121_32s(int32_t *row, int count, int c)
{
    for (int i = 0; i < count; ++i)
        row[i] = row[i] + 2 * row[i + c] + row[i + 2 * c];
}

void ownSumX5_32s(int32_t *row, int count, int c)
{
    // Needs count + 4 * c valid values; the last 4 * c of them are read but not replaced.
    for (int i = 0; i < count; ++i)
        row[i] = row[i] + row[i + c] + row[i + 2 * c] + row[i + 3 * c] + row[i + 4 * c];
}

void ownAddRows3_32s(const int32_t *a, const int32_t *b, int32_t *acc, int count)
{
    for (int i = 0; i < count; ++i)
        acc[i] = acc[i] + a[i] + b[i];
}

void ownAddRows121_32s(const int32_t *a, const int32_t *b, int32_t *acc, int count)
{
    // The doubled row is a, so the centre row belongs there. ownAddRows3_32s takes the same
    // arguments in the same places but is indifferent to their order.
    for (int i = 0; i < count; ++i)
        acc[i] = acc[i] + b[i] + 2 * a[i];
}

void ownDiffRows32s(const int32_t *a, int32_t *b, int count)
{
    // The result replaces the subtrahend b and a survives, the reverse of ownSubRow32s, which
    // overwrites its minuend.
    for (int i = 0; i < count; ++i)
        b[i] = a[i] - b[i];
}

void ownScaleRow9_32s(const int32_t *src, int32_t *dst, int count)
{
    // A widened 16-bit sample of 65535 gives 589815, and even the factor 25 further down gives
    // just 1638375, far inside int32_t.
    for (int i = 0; i < count; ++i)
        dst[i] = 9 * src[i];
}

void ownScaleRow17_32s(const int32_t *src, int32_t *dst, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = 17 * src[i];
}

void ownScaleRow25_32s(const int32_t *src, int32_t *dst, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = 25 * src[i];
}

void ownSubRow32s(int32_t *a, const int32_t *b, int count)
{
    for (int i = 0; i < count; ++i)
        a[i] = a[i] - b[i];
}

void ownAddRow32s(int32_t *a, const int32_t *b, int count)
{
    for (int i = 0; i < count; ++i)
        a[i] = a[i] + b[i];
}

void ownLaplace5Taps32s(int32_t *row, int32_t *innerRow, int32_t *middleRow, int count, int c)
{
    for (int i = 0; i < count; ++i) {
        // All five taps are loaded before row[i] is overwritten, which lets the outer sums replace
        // the source; innerRow and middleRow need storage of their own. The weights add up to -12
        // for outer, 0 for inner and 24 for middle, so two outer, two inner and one middle row
        // together cancel any constant offset left by widening.
        const int32_t s0 = row[i], s1 = row[i + c], s2 = row[i + 2 * c], s3 = row[i + 3 * c], s4 = row[i + 4 * c];
        innerRow[i] = -3 * s0 + 6 * s2 - 3 * s4;
        middleRow[i] = -4 * s0 + 6 * s1 + 20 * s2 + 6 * s3 - 4 * s4;
        row[i] = -s0 - 3 * s1 - 4 * s2 - 3 * s3 - s4;
    }
}

void ownAddRows5_32s(int32_t *a, const int32_t *b, const int32_t *c, const int32_t *d, const int32_t *e, int count)
{
    for (int i = 0; i < count; ++i)
        a[i] = a[i] + b[i] + c[i] + d[i] + e[i];
}

// ---- float row operations -----------------------------------------------------------
// One IEEE operation rounded to single is the same whether formed in single or
// double precision, so single operations are written in float; longer
// expressions go through double in the stated order.

void ownDiffX3_32f(const float *src, float *dst, int count, int c)
{
    // Each result depends on src[i] and on a position further right, so dst may be src itself.
    for (int i = 0; i < count; ++i)
        dst[i] = src[i] - src[i + 2 * c];
}

void ownSumX3_32f(const float *src, float *dst, int count, int c)
{
    // The sum is formed in double from left to right and rounded to float once. Regrouping it
    // could change the last bit of the result.
    for (int i = 0; i < count; ++i)
        dst[i] = static_cast<float>((static_cast<double>(src[i]) + src[i + c]) + src[i + 2 * c]);
}

void ownSumX121_32f(const float *src, float *dst, int count, int c)
{
    for (int i = 0; i < count; ++i)
        dst[i] = static_cast<float>((static_cast<double>(src[i]) + 2.0 * src[i + c]) + src[i + 2 * c]);
}

void ownSumX5_32f(const float *src, float *dst, int count, int c)
{
    // Each of the c interleaved sequences has its own running sum r, which starts with the four
    // leading taps. Each step adds the entering tap, stores, and drops the leaving one. For 1 to 6
    // with c = 1, r is 10, the first result 15, r becomes 14 and the second result is 20.
    for (int p = 0; p < c && p < count; ++p) {
        double r = (((0.0 + src[p]) + src[p + c]) + src[p + 2 * c]) + src[p + 3 * c];
        for (int i = p; i < count; i += c) {
            // The leaving sample is saved before dst[i] is written, so that the row can be
            // processed in place. Rounding in r carries along the row, so splitting a row into
            // separate calls may alter last bits.
            const double leaving = src[i];
            const double t = r + src[i + 4 * c];
            dst[i] = static_cast<float>(t);
            r = t - leaving;
        }
    }
}

void ownAddRows3_32f(const float *a, const float *b, const float *c, float *d, int count, int step)
{
    // Adds c and b first and a last. ownAddRows121_32f keeps this order and doubles a, so the
    // centre row goes in a for both.
    ZOF_EACH_POSITION(d[i] = static_cast<float>((static_cast<double>(c[i]) + b[i]) + a[i]));
}

void ownAddRows121_32f(const float *a, const float *b, const float *c, float *d, int count, int step)
{
    ZOF_EACH_POSITION(d[i] = static_cast<float>((static_cast<double>(c[i]) + b[i]) + 2.0 * a[i]));
}

void ownDiffRows32f(const float *a, const float *b, float *c, int count, int step)
{
    ZOF_EACH_POSITION(c[i] = a[i] - b[i]);
}

void ownDiffRowsStep32f(const float *a, const float *b, float *c, int count, int step)
{
    ZOF_EACH_POSITION(c[i] = a[i] - b[i]);
}

void ownDiffRowsEighth32f(const float *a, const float *b, float *c, int count, int step)
{
    // The difference is formed in double and scaled by a power of two, so the one rounding to
    // float comes last.
    ZOF_EACH_POSITION(c[i] = static_cast<float>((static_cast<double>(a[i]) - b[i]) * 0.125));
}

void ownScaleRowCopy32f(const float *src, float factor, float *dst, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = factor * src[i];
}

void ownAddRow32f(float *a, const float *b, int count)
{
    for (int i = 0; i < count; ++i)
        a[i] = a[i] + b[i];
}

void ownLaplace5Taps32f(const float *src, float *outer, float *inner, float *middle, int count, int c)
{
    for (int i = 0; i < count; ++i) {
        // The five taps are read before any output is written, and later positions read further
        // right, so one of the output rows may be src.
        const double s0 = src[i], s1 = src[i + c], s2 = src[i + 2 * c], s3 = src[i + 3 * c], s4 = src[i + 4 * c];
        inner[i] = static_cast<float>(((-3.0 * s0) + 6.0 * s2) + -3.0 * s4);
        middle[i] = static_cast<float>(((((-4.0 * s0) + 6.0 * s1) + 20.0 * s2) + 6.0 * s3) + -4.0 * s4);
        outer[i] = static_cast<float>(((((-1.0 * s0) + -3.0 * s1) + -4.0 * s2) + -3.0 * s3) + -1.0 * s4);
    }
}

// Each group of three holds the outer, inner and middle weight of one horizontal tap, so tap k of
// a row kind r is at 3 * k + r. Over five rows the numerators add up to 2 * 30 + 2 * 128 + 255 =
// 571. The entries are rounded to float, and both tap routines use these rounded values.
const float ownGauss5Weights[15] = {
    static_cast<float>(2 / 571.0),  static_cast<float>(7 / 571.0),  static_cast<float>(12 / 571.0),
    static_cast<float>(7 / 571.0),  static_cast<float>(31 / 571.0), static_cast<float>(52 / 571.0),
    static_cast<float>(12 / 571.0), static_cast<float>(52 / 571.0), static_cast<float>(127 / 571.0),
    static_cast<float>(7 / 571.0),  static_cast<float>(31 / 571.0), static_cast<float>(52 / 571.0),
    static_cast<float>(2 / 571.0),  static_cast<float>(7 / 571.0),  static_cast<float>(12 / 571.0),
};

namespace {

// A block of tap rows into rows that alias nothing it reads.
void gauss5TapsBlock(const float *__restrict src, float *__restrict outer, float *__restrict inner,
                     float *__restrict middle, int count, int c)
{
    // Widening the weights is exact, so the products use the same values as the float table. src
    // must hold count + 4 * c samples.
    double w[15];
    for (int k = 0; k < 15; ++k)
        w[k] = ownGauss5Weights[k];
    for (int i = 0; i < count; ++i) {
        const double s0 = src[i], s1 = src[i + c], s2 = src[i + 2 * c], s3 = src[i + 3 * c], s4 = src[i + 4 * c];
        inner[i] = static_cast<float>(((((w[1] * s0) + w[4] * s1) + w[7] * s2) + w[10] * s3) + w[13] * s4);
        middle[i] = static_cast<float>(((((w[2] * s0) + w[5] * s1) + w[8] * s2) + w[11] * s3) + w[14] * s4);
        outer[i] = static_cast<float>(((((w[0] * s0) + w[3] * s1) + w[6] * s2) + w[9] * s3) + w[12] * s4);
    }
}

// The same rows for samples of at most 16 bits: every product w x s is exact
// in double and every sum stays below 2^17 in multiples of 2^-32, so the sums
// are exact in any order, and pairing the symmetric taps gives the same
// floats with half the multiplications.
void gauss5TapsExactBlock(const float *__restrict src, float *__restrict outer, float *__restrict inner,
                          float *__restrict middle, int count, int c)
{
    // Six different weights are enough because the kernel is symmetric, both along a row and
    // between its rows.
    const double w2 = ownGauss5Weights[0], w7 = ownGauss5Weights[1], w12 = ownGauss5Weights[2];
    const double w31 = ownGauss5Weights[4], w52 = ownGauss5Weights[5], w127 = ownGauss5Weights[8];
    for (int i = 0; i < count; ++i) {
        // The pair sums are formed in float, which is exact for integers of at most 16 bits: 65535
        // + 65535 = 131070 is well below 2^24. Samples outside that range would be rounded here
        // and no longer match gauss5TapsBlock.
        const double p04 = src[i] + src[i + 4 * c], p13 = src[i + c] + src[i + 3 * c], s2 = src[i + 2 * c];
        outer[i] = static_cast<float>((w2 * p04 + w7 * p13) + w12 * s2);
        inner[i] = static_cast<float>((w7 * p04 + w31 * p13) + w52 * s2);
        middle[i] = static_cast<float>((w12 * p04 + w52 * p13) + w127 * s2);
    }
}

} // namespace

void ownGauss5TapsExact(const float *src, float *outer, float *inner, float *middle, int count, int c)
{
    // To be used just for rows converted from 8 or 16-bit samples; other rows go through
    // ownGauss5Taps32f. The local block lets outer be src here as well, but inner and middle must
    // not overlap src.
    for (int i = 0; i < count; i += 64) {
        const int n = count - i < 64 ? count - i : 64;
        float block[64];
        gauss5TapsExactBlock(src + i, block, inner + i, middle + i, n, c);
        memcpy(outer + i, block, static_cast<size_t>(n) * sizeof(float));
    }
}

// The outer taps go through a local block, so that outer may be src: a block
// is written back only after every position it reads.
void ownGauss5Taps32f(const float *src, float *outer, float *inner, float *middle, int count, int c)
{
    for (int i = 0; i < count; i += 64) {
        // The last block takes what is left: a count of 150 runs as 64, 64 and 22.
        const int n = count - i < 64 ? count - i : 64;
        float block[64];
        gauss5TapsBlock(src + i, block, inner + i, middle + i, n, c);
        memcpy(outer + i, block, static_cast<size_t>(n) * sizeof(float));
    }
}

void ownAddRows5_32f(const float *a, const float *b, const float *c, const float *d, const float *e, float *out,
                     int count, int step)
{
    // The grouping (b + a + e) + (d + c) is part of the result, since double sums of arbitrary
    // floats can round differently in another order.
    ZOF_EACH_POSITION(out[i] = static_cast<float>(((static_cast<double>(b[i]) + a[i]) + e[i]) +
                                                  (static_cast<double>(d[i]) + c[i])));
}

// Each pair holds the plain variant first and the weighted or scaled one second, both with the
// same signature, so one index selects a consistent set. The initialisers are positional and have
// to follow the member order of ZofFixedRowOps.
const ZofFixedRowOps ownFixedRowOps = {
    {ownAddRows3_32s, ownAddRows121_32s},   {ownSumX3_32s, ownSumX121_32s},
    {ownAddRows3_32f, ownAddRows121_32f},   {ownSumX3_32f, ownSumX121_32f},
    {ownScaleRow9_32s, ownScaleRow17_32s},  {ownDiffRowsStep32f, ownDiffRowsEighth32f},
};

// ---- 1U row operations ------------------------------------------------------------------

void ownAndX3_1u(int32_t *row, int count)
{
    // A position stays 1 when it and its two right neighbours are 1. Bit rows have one channel, so
    // the tap distance is fixed at 1, and count + 2 values are read.
    for (int i = 0; i < count; ++i)
        row[i] = row[i] & row[i + 1] & row[i + 2];
}

void ownAndX5_1u(int32_t *row, int count)
{
    for (int i = 0; i < count; ++i)
        row[i] = row[i] & row[i + 1] & row[i + 2] & row[i + 3] & row[i + 4];
}

void ownAndRows3_1u(const int32_t *a, const int32_t *b, int32_t *c, int count)
{
    // c is both the third input and the result, so its previous contents are lost.
    for (int i = 0; i < count; ++i)
        c[i] = a[i] & b[i] & c[i];
}

void ownAndRows5_1u(int32_t *a, const int32_t *b, const int32_t *c, const int32_t *d, const int32_t *e, int count)
{
    for (int i = 0; i < count; ++i)
        a[i] = a[i] & b[i] & c[i] & d[i] & e[i];
}

void ownPackEdge1u(const int32_t *andRow, const int32_t *centreRow, unsigned char *dst, int dstBit, int count)
{
    // The bit is set where the centre pixel is 1 but the AND over its window is 0, that is, for a
    // set pixel with a clear one near it. With both at 1, 1 & ~1 is 0; a clear centre gives 0
    // whatever the window holds.
    packWith([andRow, centreRow](int i) { return (centreRow[i] & ~andRow[i]) != 0; }, dst, count, dstBit);
}

void ownPackEdge1uMask(const int32_t *andRow, const int32_t *centreRow, unsigned char *dst, int dstBit, int count,
                       const unsigned char *maskRow, int maskBit)
{
    packMasked([andRow, centreRow](int i) { return (centreRow[i] & ~andRow[i]) != 0; }, dst, count, dstBit, maskRow,
               maskBit);
}

void ownPackEdge1uMask2(const int32_t *andRow, const int32_t *centreRow, unsigned char *dst, int dstBit, int count,
                        const unsigned char *mask1Row, const unsigned char *mask2Row, int mask1Bit, int mask2Bit)
{
    packMasked2([andRow, centreRow](int i) { return (centreRow[i] & ~andRow[i]) != 0; }, dst, count, dstBit,
                mask1Row, mask2Row, mask1Bit, mask2Bit);
}

void ownTaps5Lookup1u(int32_t *row, int32_t *innerRow, int32_t *middleRow, int count, const int32_t *table)
{
    for (int i = 0; i < count; ++i) {
        // Packs five neighbouring bits into an index from 0 to 31, the leftmost pixel in bit 0,
        // and reads 4 values past count. Pixels 1, 0, 1, 0, 0 give p = 5; in the Laplace table
        // that selects -5 for outer, 3 for inner and 16 for middle.
        const int p = (row[i] & 1) | (row[i + 1] & 1) << 1 | (row[i + 2] & 1) << 2 | (row[i + 3] & 1) << 3 |
                      (row[i + 4] & 1) << 4;
        innerRow[i] = table[32 + p];
        middleRow[i] = table[64 + p];
        // Written last, after p has been taken from the row, so the outer sums can replace the
        // bits they came from.
        row[i] = table[p];
    }
}

// Entry p of a part: the sum of the part's taps t0 .. t4 over the set bits of
// p, bit k standing for the k-th pixel from the left.
#define ZOF_SUM5(p, t0, t1, t2, t3, t4)                                                                                \
    (((p) & 1 ? (t0) : 0) + ((p) & 2 ? (t1) : 0) + ((p) & 4 ? (t2) : 0) + ((p) & 8 ? (t3) : 0) + ((p) & 16 ? (t4) : 0))
// The arguments must run from 0 to 31 in order, since the position in the table is the pattern
// itself.
#define ZOF_PART(F)                                                                                                    \
    F(0), F(1), F(2), F(3), F(4), F(5), F(6), F(7), F(8), F(9), F(10), F(11), F(12), F(13), F(14), F(15), F(16),       \
        F(17), F(18), F(19), F(20), F(21), F(22), F(23), F(24), F(25), F(26), F(27), F(28), F(29), F(30), F(31)
// These taps repeat the weights of ownLaplace5Taps32s, so a change to the kernel has to be made in
// both places.
#define ZOF_LAPLACE_OUTER(p) ZOF_SUM5(p, -1, -3, -4, -3, -1)
#define ZOF_LAPLACE_INNER(p) ZOF_SUM5(p, -3, 0, 6, 0, -3)
#define ZOF_LAPLACE_MIDDLE(p) ZOF_SUM5(p, -4, 6, 20, 6, -4)
// The Gauss taps are the bare numerators over 571. The division is not contained in the sums, so a
// fully set window adds up to 571 and not to 1.
#define ZOF_GAUSS_OUTER(p) ZOF_SUM5(p, 2, 7, 12, 7, 2)
#define ZOF_GAUSS_INNER(p) ZOF_SUM5(p, 7, 31, 52, 31, 7)
#define ZOF_GAUSS_MIDDLE(p) ZOF_SUM5(p, 12, 52, 127, 52, 12)

// Three parts of 32 entries in the order outer, inner, middle, which ownTaps5Lookup1u relies on
// with its offsets 0, 32 and 64. For a full pattern, p = 31, the entries are -12, 0 and 24.
const int32_t ownLaplace5Sums1u[96] = {ZOF_PART(ZOF_LAPLACE_OUTER), ZOF_PART(ZOF_LAPLACE_INNER),
                                       ZOF_PART(ZOF_LAPLACE_MIDDLE)};
const int32_t ownGauss5Sums1u[96] = {ZOF_PART(ZOF_GAUSS_OUTER), ZOF_PART(ZOF_GAUSS_INNER),
                                     ZOF_PART(ZOF_GAUSS_MIDDLE)};
