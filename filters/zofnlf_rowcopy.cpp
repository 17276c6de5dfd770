// Masked row copies of the fixed filters: a kernel's output row, computed into
// a temporary row, moves into the destination row where the mask bits of its
// pixels allow.  Elements are copied as bit patterns, one template per layout
// and mask count instantiated for 8-, 16- and 32-bit elements.
#include <stdint.h>
#include <string.h>

#include "core/ownsample.h"
#include "filters/zofnlf_kernels.h"

namespace {

// One pixel's mask bit after another: after 0x01 comes 0x80 of the next byte.
struct MaskBits {
    // The mask byte that holds the current pixel's bit; it moves on only when a byte has been used
    // up.
    const unsigned char *byte;
    // A value with a single bit set, from 0x80 down to 0x01. It must not be 0: peek8 would pass 0
    // to __builtin_clz, which is undefined.
    unsigned bit;
    bool set() const { return (*byte & bit) != 0; }
    void next()
    {
        bit >>= 1;
        if (!bit) {
            bit = 0x80;
            ++byte;
        }
    }
    // The bits of the next eight pixels, the first in the top bit; the
    // second byte is read only when some of them lie in it.
    unsigned peek8() const
    {
        const int offset = __builtin_clz(bit) - 24; // 0 for 0x80
        // For bit 0x10 the offset is 3: the low five bits of the first byte move up by 3 and the
        // top three bits of the second fill the end. The final mask drops the bits of pixels
        // already passed.
        return offset == 0 ? *byte : ((byte[0] << offset) | (byte[1] >> (8 - offset))) & 0xFFu;
    }
    // Eight pixels are exactly one mask byte, so the bit within the byte stays the same.
    void skip8() { ++byte; }
};

// Copies n elements from index at, the same index in both rows. They go in pairs with a single one
// left over for odd n: three channels make one pair and one single.
template <class T>
inline void copyElements(const void *temp, void *dst, ptrdiff_t at, int n)
{
    int e = 0;
    for (; e + 2 <= n; e += 2) {
        ownStore<T>(dst, at + e, ownLoad<T>(temp, at + e));
        ownStore<T>(dst, at + e + 1, ownLoad<T>(temp, at + e + 1));
    }
    for (; e < n; ++e)
        ownStore<T>(dst, at + e, ownLoad<T>(temp, at + e));
}

// kWhole: all nChannels elements of a pixel (Cn); else its first element
// (Coi, C1), the pixel stride being nChannels (Coi) or 1 (C1).  Eight pixels
// whose bits are all clear are skipped and eight all set copied at once;
// the others go pixel by pixel.
template <class T, bool kWhole, int kMasks>
void copyRow(const void *temp, void *dst, int width, int stride, const unsigned char *m1, unsigned char b1,
             const unsigned char *m2, unsigned char b2)
{
    // With one mask, second merely repeats the first mask and is neither read nor advanced.
    MaskBits first{m1, b1}, second{m2, b2};
    const int n = kWhole ? stride : 1;
    // Whether eight pixels form one unbroken run of elements to be copied. With a single channel
    // of a wider pixel they do not, and a block copy would overwrite the other channels.
    const bool contiguous = kWhole || stride == 1;
    int j = 0;
    while (j < width) {
        // peek8 looks eight pixels ahead, so with fewer left it could read mask bytes beyond the
        // row; the last pixels are tested one at a time.
        if (width - j >= 8) {
            // Under two masks a pixel is copied only if both bits are set, so the masks are
            // combined before the test for all clear or all set.
            const unsigned bits = first.peek8() & (kMasks == 2 ? second.peek8() : 0xFFu);
            if (bits == 0 || (bits == 0xFF && contiguous)) {
                // Nonzero bits can only be 0xFF here. The block is 8 * stride elements, or 48
                // bytes for three 16-bit channels; memcpy requires that the temporary and
                // destination rows do not overlap.
                if (bits)
                    memcpy(static_cast<unsigned char *>(dst) + static_cast<ptrdiff_t>(j) * stride * sizeof(T),
                           static_cast<const unsigned char *>(temp) + static_cast<ptrdiff_t>(j) * stride * sizeof(T),
                           static_cast<size_t>(8) * stride * sizeof(T));
                // Both masks must advance with j in each branch, or the bits would no longer
                // belong to the pixel being copied.
                first.skip8();
                if (kMasks == 2)
                    second.skip8();
                j += 8;
                continue;
            }
        }
        // Reached for mixed bits, for a full block of a single channel among several, and for the
        // last pixels. Only one pixel is handled before the next look ahead, so a run that starts
        // inside a byte is still found: after the clear bit of 0x7F followed by 0xFF, the next
        // eight bits are all set.
        if (first.set() && (kMasks < 2 || second.set()))
            copyElements<T>(temp, dst, static_cast<ptrdiff_t>(j) * stride, n);
        first.next();
        if (kMasks == 2)
            second.next();
        ++j;
    }
}

// Passes the one mask twice to fill the parameters of the second, which copyRow leaves unused when
// kMasks is 1.
template <class T, bool kWhole>
void copyN(const void *temp, void *dst, int width, int nChannels, const unsigned char *mask, unsigned char bit)
{
    copyRow<T, kWhole, 1>(temp, dst, width, nChannels, mask, bit, mask, bit);
}

// The pixel stride is nChannels for whole pixels and for single channels alike; kWhole decides how
// many elements of each pixel are copied.
template <class T, bool kWhole>
void copyNMask2(const void *temp, void *dst, int width, int nChannels, const unsigned char *srcMask,
                unsigned char srcBit, const unsigned char *dstMask, unsigned char dstBit)
{
    copyRow<T, kWhole, 2>(temp, dst, width, nChannels, srcMask, srcBit, dstMask, dstBit);
}

// A stride of 1 makes the row contiguous although kWhole is false, so single-channel rows still
// get the eight-pixel block copies.
template <class T>
void copy1(const void *temp, void *dst, int width, const unsigned char *mask, unsigned char bit)
{
    copyRow<T, false, 1>(temp, dst, width, 1, mask, bit, mask, bit);
}

template <class T>
void copy1Mask2(const void *temp, void *dst, int width, const unsigned char *srcMask, unsigned char srcBit,
                const unsigned char *dstMask, unsigned char dstBit)
{
    copyRow<T, false, 2>(temp, dst, width, 1, srcMask, srcBit, dstMask, dstBit);
}

} // namespace

// Generates the six entry points for one element width: one channel (Coi), whole pixels (Cn) and
// single-channel rows (C1), each with one mask or two. The C1 forms take no channel count.
#define ZOF_ROW_COPIES(bits, T)                                                                                        \
    void ownMaskedRowCopy##bits##Coi(const void *t, void *d, int w, int n, const unsigned char *m, unsigned char b)     \
    {                                                                                                                  \
        copyN<T, false>(t, d, w, n, m, b);                                                                             \
    }                                                                                                                  \
    void ownMaskedRowCopy##bits##CoiMask2(const void *t, void *d, int w, int n, const unsigned char *sm,               \
                                          unsigned char sb, const unsigned char *dm, unsigned char db)                 \
    {                                                                                                                  \
        copyNMask2<T, false>(t, d, w, n, sm, sb, dm, db);                                                              \
    }                                                                                                                  \
    void ownMaskedRowCopy##bits##Cn(const void *t, void *d, int w, int n, const unsigned char *m, unsigned char b)      \
    {                                                                                                                  \
        copyN<T, true>(t, d, w, n, m, b);                                                                              \
    }                                                                                                                  \
    void ownMaskedRowCopy##bits##CnMask2(const void *t, void *d, int w, int n, const unsigned char *sm,                \
                                         unsigned char sb, const unsigned char *dm, unsigned char db)                  \
    {                                                                                                                  \
        copyNMask2<T, true>(t, d, w, n, sm, sb, dm, db);                                                               \
    }                                                                                                                  \
    void ownMaskedRowCopy##bits##C1(const void *t, void *d, int w, const unsigned char *m, unsigned char b)             \
    {                                                                                                                  \
        copy1<T>(t, d, w, m, b);                                                                                       \
    }                                                                                                                  \
    void ownMaskedRowCopy##bits##C1Mask2(const void *t, void *d, int w, const unsigned char *sm, unsigned char sb,     \
                                         const unsigned char *dm, unsigned char db)                                    \
    {                                                                                                                  \
        copy1Mask2<T>(t, d, w, sm, sb, dm, db);                                                                        \
    }
// Unsigned types serve signed and floating-point samples of the same width too, since the copy
// does no arithmetic on them.
ZOF_ROW_COPIES(8, uint8_t)
ZOF_ROW_COPIES(16, uint16_t)
ZOF_ROW_COPIES(32, uint32_t)

const ZofRowCopyN ownFixedRowCopyCn[3] = {ownMaskedRowCopy8Cn, ownMaskedRowCopy16Cn, ownMaskedRowCopy32Cn};
// In all six tables entry 0 is for 8-bit, 1 for 16-bit and 2 for 32-bit elements; a caller indexes
// by element width, so the order must stay the same in each.
const ZofRowCopyNMask2 ownFixedRowCopyCnMask2[3] = {ownMaskedRowCopy8CnMask2, ownMaskedRowCopy16CnMask2,
                                                     ownMaskedRowCopy32CnMask2};
// For these the caller passes row pointers that already point at the chosen channel's element in
// the first pixel, as the copy starts at element 0 and steps by nChannels.
const ZofRowCopyN ownFixedRowCopyCoi[3] = {ownMaskedRowCopy8Coi, ownMaskedRowCopy16Coi, ownMaskedRowCopy32Coi};
const ZofRowCopyNMask2 ownFixedRowCopyCoiMask2[3] = {ownMaskedRowCopy8CoiMask2, ownMaskedRowCopy16CoiMask2,
                                                      ownMaskedRowCopy32CoiMask2};
// A separate function type, because these rows have no channel count to pass.
const ZofRowCopy1 ownFixedRowCopyC1[3] = {ownMaskedRowCopy8C1, ownMaskedRowCopy16C1, ownMaskedRowCopy32C1};
const ZofRowCopy1Mask2 ownFixedRowCopyC1Mask2[3] = {ownMaskedRowCopy8C1Mask2, ownMaskedRowCopy16C1Mask2,
                                                     ownMaskedRowCopy32C1Mask2};
