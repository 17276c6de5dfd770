// Copy and fill of images, and the copy and fill kernels behind them.
#include "zofsce.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "owngeom.h"
#include "ownrect.h"
#include "ownsample.h"
#include "ownvalid.h"
#include "zofalloc.h"
#include "zofand.h"
#include "zoferr.h"
#include "zofor.h"
#include "zofxors.h"

namespace {

// Hosts may describe rows whose step leaves 16- and 32-bit samples
// unaligned: samples go through the core's byte-copy helpers.
template <typename T> inline T loadSample(const unsigned char *p) { return ownLoad<T>(p); }
template <typename T> inline void storeSample(unsigned char *p, T v) { ownStore<T>(p, v); }

inline void storeWord(unsigned char *p, uint32_t v) { storeSample<uint32_t>(p, v); }

inline const unsigned char *bytes(const void *p) { return static_cast<const unsigned char *>(p); }
inline unsigned char *bytes(void *p) { return static_cast<unsigned char *>(p); }

// Bit 0 is the most significant bit of the row's first byte. For bit 10 the byte index is 10 >> 3
// = 1 and the shift 7 - 2 = 5. The bit number may exceed 7, so callers simply add the column to
// the row's bit offset.
inline int maskBit(const unsigned char *maskRow, int bit)
{
    return (maskRow[bit >> 3] >> (7 - (bit & 7))) & 1;
}

// Byte merge under a mask: the bits outside it keep their values.
inline unsigned char merge(unsigned char old, unsigned value, unsigned mask)
{
    // With old 0xF0, value 0xFF and mask 0x3C, the kept part is 0xF0 & 0xC3 = 0xC0 and the result
    // 0xFC.
    return static_cast<unsigned char>((old & ~mask) | (value & mask));
}

// ---- one template per kernel family, T the sample type ----

// One row of pixels, N samples each (N < 1: nProcessed samples).  A fixed N
// lets the compiler unroll and vectorise the common subsets.
template <typename T, int N>
void copyPixelRow(const unsigned char *s, unsigned char *d, int width, ptrdiff_t sStride,
                  ptrdiff_t dStride, int nProcessed)
{
    const int n = N > 0 ? N : nProcessed;
    for (int j = 0; j < width; ++j, s += sStride, d += dStride)
        for (int k = 0; k < n; ++k)
            storeSample<T>(d + k * sizeof(T), loadSample<T>(s + k * sizeof(T)));
}

template <typename T>
void copyChannels(const void *src, void *dst, int height, int width, int srcStep, int dstStep,
                  ptrdiff_t srcPixelStride, ptrdiff_t dstPixelStride, int nProcessed)
{
    const unsigned char *s = bytes(src);
    unsigned char *d = bytes(dst);
    // Pixel strides arrive in samples and are scaled to bytes here, while the row steps are in
    // bytes already: three interleaved 16-bit channels give 3 * 2 = 6.
    const ptrdiff_t sStride = static_cast<ptrdiff_t>(srcPixelStride) * sizeof(T);
    const ptrdiff_t dStride = static_cast<ptrdiff_t>(dstPixelStride) * sizeof(T);
    for (int y = 0; y < height; ++y, s += srcStep, d += dstStep) {
        // The count is tested once per row, outside the pixel loop. Four or more channels take the
        // default case, where N = 0 makes copyPixelRow use nProcessed; a count of zero also lands
        // there and copies nothing.
        switch (nProcessed) {
        case 1: copyPixelRow<T, 1>(s, d, width, sStride, dStride, 1); break;
        case 2: copyPixelRow<T, 2>(s, d, width, sStride, dStride, 2); break;
        case 3: copyPixelRow<T, 3>(s, d, width, sStride, dStride, 3); break;
        default: copyPixelRow<T, 0>(s, d, width, sStride, dStride, nProcessed); break;
        }
    }
}

// One mask bit decides for all processed channels of a pixel. The mask has a step and bit offset
// of its own, so it need not share the alignment of either image.
template <typename T>
void copyMasked(const void *src, void *dst, int height, int width, int srcStep, int dstStep,
                ptrdiff_t srcPixelStride, ptrdiff_t dstPixelStride, int nProcessed, const unsigned char *mask,
                int maskStep, int maskBitOffset)
{
    const unsigned char *s = bytes(src);
    unsigned char *d = bytes(dst);
    const ptrdiff_t sStride = static_cast<ptrdiff_t>(srcPixelStride) * sizeof(T);
    const ptrdiff_t dStride = static_cast<ptrdiff_t>(dstPixelStride) * sizeof(T);
    for (int y = 0; y < height; ++y, s += srcStep, d += dstStep, mask += maskStep)
        for (int j = 0; j < width; ++j) {
            if (!maskBit(mask, maskBitOffset + j))
                continue;
            const unsigned char *sp = s + j * sStride;
            unsigned char *dp = d + j * dStride;
            for (int k = 0; k < nProcessed; ++k)
                storeSample<T>(dp + k * sizeof(T), loadSample<T>(sp + k * sizeof(T)));
        }
}

// Plane sizes are byte distances and are used unscaled, unlike the pixel strides of copyMasked,
// which count samples. One mask bit decides for the same pixel in all nPlanes planes.
template <typename T>
void copyPlaneMasked(const void *src, void *dst, int height, int width, int srcStep, int dstStep,
                     ptrdiff_t srcPlaneSize, ptrdiff_t dstPlaneSize, int nPlanes, const unsigned char *mask,
                     int maskStep, int maskBitOffset)
{
    const unsigned char *s = bytes(src);
    unsigned char *d = bytes(dst);
    for (int y = 0; y < height; ++y, s += srcStep, d += dstStep, mask += maskStep)
        for (int j = 0; j < width; ++j) {
            if (!maskBit(mask, maskBitOffset + j))
                continue;
            const unsigned char *sp = s + j * sizeof(T);
            unsigned char *dp = d + j * sizeof(T);
            for (int p = 0; p < nPlanes; ++p)
                storeSample<T>(dp + static_cast<ptrdiff_t>(p) * dstPlaneSize,
                               loadSample<T>(sp + static_cast<ptrdiff_t>(p) * srcPlaneSize));
        }
}

// The run fill of each sample width.
template <typename T> void fillRun(int value, void *dst, int count);
// The primary template has no body, so setRows for another sample type would not link; a new width
// needs its own specialisation here.
template <> void fillRun<uint8_t>(int value, void *dst, int count) { ownFill8(value, dst, count); }
template <> void fillRun<uint16_t>(int value, void *dst, int count)
{
    ownFill16(value, dst, count);
}
template <> void fillRun<uint32_t>(int value, void *dst, int count)
{
    ownFill32(value, dst, count);
}

// Here width counts samples, because fillRun takes a sample count; ownCopyRows, its copy
// counterpart, takes bytes. For interleaved channels that all get the value, the caller passes
// width * nChannels and a single plane.
template <typename T>
void setRows(void *start, int height, int width, int step, ptrdiff_t planeSize, int nPlanes, int value)
{
    for (int p = 0; p < nPlanes; ++p) {
        unsigned char *row = bytes(start) + static_cast<ptrdiff_t>(p) * planeSize;
        for (int y = 0; y < height; ++y, row += step)
            fillRun<T>(value, row, width);
    }
}

template <typename T, int N>
void setPixelRow(unsigned char *p, int width, ptrdiff_t stride, int nProcessed, T v)
{
    const int n = N > 0 ? N : nProcessed;
    for (int j = 0; j < width; ++j, p += stride)
        for (int k = 0; k < n; ++k)
            storeSample<T>(p + k * sizeof(T), v);
}

template <typename T>
void setChannels(void *start, int height, int width, int step, ptrdiff_t pixelStride, int nProcessed,
                 int value)
{
    // The cast keeps the low bits: -1 becomes 0xFF for 8-bit and 0xFFFF for 16-bit samples, the
    // same pattern a signed sample would hold, so the unsigned kernels serve signed depths too.
    const T v = static_cast<T>(value);
    const ptrdiff_t stride = static_cast<ptrdiff_t>(pixelStride) * sizeof(T);
    unsigned char *row = bytes(start);
    for (int y = 0; y < height; ++y, row += step) {
        switch (nProcessed) {
        case 1: setPixelRow<T, 1>(row, width, stride, 1, v); break;
        case 2: setPixelRow<T, 2>(row, width, stride, 2, v); break;
        case 3: setPixelRow<T, 3>(row, width, stride, 3, v); break;
        default: setPixelRow<T, 0>(row, width, stride, nProcessed, v); break;
        }
    }
}

// Pixels with a clear mask bit are skipped, not rewritten, and a selected pixel changes only in
// its first nProcessed samples counted from start.
template <typename T>
void setMasked(void *start, int height, int width, int step, ptrdiff_t pixelStride, int nProcessed,
               int value, const unsigned char *mask, int maskStep, int maskBitOffset)
{
    const T v = static_cast<T>(value);
    const ptrdiff_t stride = static_cast<ptrdiff_t>(pixelStride) * sizeof(T);
    unsigned char *row = bytes(start);
    for (int y = 0; y < height; ++y, row += step, mask += maskStep)
        for (int j = 0; j < width; ++j) {
            if (!maskBit(mask, maskBitOffset + j))
                continue;
            unsigned char *p = row + j * stride;
            for (int k = 0; k < nProcessed; ++k)
                storeSample<T>(p + k * sizeof(T), v);
        }
}

template <typename T>
void setPlaneMasked(void *start, int height, int width, int step, ptrdiff_t planeSize, int nPlanes,
                    int value, const unsigned char *mask, int maskStep, int maskBitOffset)
{
    const T v = static_cast<T>(value);
    unsigned char *row = bytes(start);
    for (int y = 0; y < height; ++y, row += step, mask += maskStep)
        for (int j = 0; j < width; ++j) {
            if (!maskBit(mask, maskBitOffset + j))
                continue;
            // Samples of one pixel lie planeSize bytes apart. With 16-bit samples and a plane size
            // of 1000, pixel 5 of plane 2 is at row + 2000 + 10.
            for (int p = 0; p < nPlanes; ++p)
                storeSample<T>(row + static_cast<ptrdiff_t>(p) * planeSize + j * sizeof(T), v);
        }
}

} // namespace

// ---- fill primitives ----

void ownFill32(int value, void *dst, int count)
{
    unsigned char *p = bytes(dst);
    const uint32_t v = static_cast<uint32_t>(value);
    int i = 0;
    // The bound i + 1 < count leaves at most one word for the test after the loop. A count of 5
    // gives two turns and one single store; zero or a negative count writes nothing.
    for (; i + 1 < count; i += 2, p += 8) {
        storeWord(p, v);
        storeWord(p + 4, v);
    }
    if (i < count)
        storeWord(p, v);
}

void ownFill16(int value, void *dst, int count)
{
    if (count <= 0)
        return;
    unsigned char *p = bytes(dst);
    const uint16_t v = static_cast<uint16_t>(value);
    // From an address 2 past a multiple of 4, one sample brings p to the boundary. From an odd
    // address it does not, and the stores still work because they copy bytes.
    if (reinterpret_cast<uintptr_t>(p) & 3) {
        storeSample<uint16_t>(p, v);
        p += 2;
        --count;
    }
    const int pairs = count / 2;
    // Both halves of the word hold the same sample, so byte order does not matter: 0x1234 gives
    // 0x12341234. Of 6 samples with one spent on alignment, 5 remain, stored as two words and an
    // odd sample at p + 8.
    ownFill32(static_cast<int>(v | (static_cast<uint32_t>(v) << 16)), p, pairs);
    if (count & 1)
        storeSample<uint16_t>(p + static_cast<ptrdiff_t>(pairs) * 4, v);
}

void ownFill8(int value, void *dst, int count)
{
    if (count <= 0)
        return;
    unsigned char *p = bytes(dst);
    const unsigned char v = static_cast<unsigned char>(value);
    // Bytes up to the next multiple of 4: an address remainder of 1 gives 3, and a remainder of 0
    // gives 4, which the outer & 3 turns into 0. The cap that follows keeps a short run from being
    // overshot.
    int head = static_cast<int>((4 - (reinterpret_cast<uintptr_t>(p) & 3)) & 3);
    if (head > count)
        head = count;
    for (int i = 0; i < head; ++i)
        *p++ = v;
    count -= head;
    const int words = count / 4;
    // The multiplication repeats the byte, 0xAB becoming 0xABABABAB. Ten bytes from an address
    // with remainder 1 split into 3 head bytes, one word and 3 tail bytes.
    ownFill32(static_cast<int>(v * 0x01010101u), p, words);
    p += static_cast<ptrdiff_t>(words) * 4;
    for (int i = 0; i < (count & 3); ++i)
        p[i] = v;
}

// startBit counts from the least significant bit, so 7 is the leftmost pixel of a byte, the
// reverse of maskBit's numbering. The run goes down to bit 0 and on into the next byte; bits on
// either side of it keep their values.
void ownFillBits(int value, unsigned char *first, int startBit, int count)
{
    if (count <= 0)
        return;
    const unsigned set = (value & 1) ? 0xFFu : 0u;
    const int head = startBit + 1; // bits of the run in the first byte at most
    if (count <= head) {
        // The run begins and ends in this byte. From startBit 5 with count 3, head is 6 and the
        // mask 0x3F & ~0x07 = 0x38, which is bits 5 to 3.
        const unsigned mask = ((1u << head) - 1) & ~((1u << (head - count)) - 1);
        first[0] = merge(first[0], set, mask);
        return;
    }
    // From startBit 2 with count 14, 3 bits fall in the first byte and 11 remain: one whole byte,
    // then 3 bits under the mask 0xE0.
    first[0] = merge(first[0], set, (1u << head) - 1);
    count -= head;
    unsigned char *p = first + 1;
    ownFill8(static_cast<int>(set), p, count / 8);
    p += count / 8;
    // When the run ends on a byte boundary, the byte at p is neither read nor written, as it may
    // lie past the end of the row.
    if (count & 7)
        *p = merge(*p, set, (0xFFu << (8 - (count & 7))) & 0xFFu);
}

// ---- byte and bit runs ----

// memmove rather than a forward word loop: two headers may describe the same
// pixels, and an overlapping copy must still give the source's bytes.
void ownCopyBytes(const void *src, void *dst, int count)
{
    if (count > 0)
        memmove(dst, src, static_cast<size_t>(count));
}

// Each result joins two neighbouring source bytes, so count results read count + 1 source bytes.
// The shifts must add up to 8, as both calls in ownCopyBits arrange.
void ownCopyShiftedBytes(const unsigned char *src, unsigned char *dst, int leftShift,
                         int rightShift, int count)
{
    for (int j = 0; j < count; ++j)
        dst[j] = static_cast<unsigned char>((src[j] << leftShift) | (src[j + 1] >> rightShift));
}

// Start bits count from the least significant bit, as in ownFillBits. The two edge bytes are built
// singly and merged under masks; the bytes between are copied whole, with a shift when source and
// destination are aligned differently.
void ownCopyBits(const unsigned char *src, unsigned char *dst, int srcStartBit, int dstStartBit,
                 int count)
{
    if (count <= 0)
        return;
    // Bit positions count from the most significant bit of byte 0; a source
    // bit lies e positions after the destination bit it lands on.
    const int e = dstStartBit - srcStartBit;
    // Positions count from the left here: dstStartBit 4 is position 3, and with count 10 the last
    // bit lands at 12, so n is 1. The source's last byte is worked out separately because it can
    // be one more or one less than n.
    const int lastDst = 7 - dstStartBit + count - 1;
    const int n = lastDst / 8;                             // last destination byte
    const int lastSrc = (7 - srcStartBit + count - 1) / 8; // last source byte of the run
    // Edge bytes read only the source bytes that hold bits of the run.
    auto srcByte = [&](int i) -> unsigned { return (i >= 0 && i <= lastSrc) ? src[i] : 0u; };
    // Adding 8 before the division and taking 1 off after it rounds down for negative pos as well.
    // With e = -3 and k = 0, pos is -3, q is -1 and r is 5, so the result is src[0] >> 3; plain -3
    // / 8 would give 0 for q.
    auto dstFromSrc = [&](int k) -> unsigned {
        const int pos = 8 * k + e; // >= -7
        const int q = (pos + 8) / 8 - 1;
        const int r = pos - 8 * q;
        return (((srcByte(q) << 8) | srcByte(q + 1)) >> (8 - r)) & 0xFFu;
    };
    const unsigned firstMask = (1u << (dstStartBit + 1)) - 1;
    // For lastDst 12 and n 1 the shift is 7 - 4 = 3 and the mask 0xF8, five bits. With dstStartBit
    // 4, firstMask is 0x1F, another five, which makes up the run of 10.
    const unsigned lastMask = (0xFFu << (7 - (lastDst - 8 * n))) & 0xFFu;
    if (n == 0) {
        dst[0] = merge(dst[0], dstFromSrc(0), firstMask & lastMask);
        return;
    }
    // Both edge bytes are computed before the middle is written: if source and destination
    // overlap, the middle copy could overwrite source bytes that the edges still need.
    const unsigned first = dstFromSrc(0);
    const unsigned last = dstFromSrc(n);
    // There are n - 1 whole bytes between the edges. For e > 0, destination byte k joins src[k]
    // and src[k + 1]; for e < 0 it joins src[k - 1] and src[k], which is why the source pointer
    // then starts one byte earlier.
    if (e == 0)
        ownCopyBytes(src + 1, dst + 1, n - 1);
    else if (e > 0)
        ownCopyShiftedBytes(src + 1, dst + 1, e, 8 - e, n - 1);
    else
        ownCopyShiftedBytes(src, dst + 1, 8 + e, -e, n - 1);
    dst[0] = merge(dst[0], first, firstMask);
    dst[n] = merge(dst[n], last, lastMask);
}

// ---- copy kernels ----

void ownCopy1u(const unsigned char *src, unsigned char *dst, int height, int width, int srcStep,
               int dstStep, int srcBitOffset, int dstBitOffset)
{
    // A bit offset from the row start is split into a byte and a bit counted from the right:
    // offset 11 gives byte 1 and start bit 7 - 3 = 4.
    for (int y = 0; y < height; ++y, src += srcStep, dst += dstStep)
        ownCopyBits(src + srcBitOffset / 8, dst + dstBitOffset / 8, 7 - srcBitOffset % 8,
                    7 - dstBitOffset % 8, width);
}

// width is the row length in bytes, whatever the sample type, and row bytes beyond it are not
// touched. With one plane the plane sizes are only multiplied by 0, so callers may pass 0 for
// them.
void ownCopyRows(const void *src, void *dst, int height, int width, int srcStep, int dstStep,
                 ptrdiff_t srcPlaneSize, ptrdiff_t dstPlaneSize, int nPlanes)
{
    for (int p = 0; p < nPlanes; ++p) {
        const unsigned char *s = bytes(src) + static_cast<ptrdiff_t>(p) * srcPlaneSize;
        unsigned char *d = bytes(dst) + static_cast<ptrdiff_t>(p) * dstPlaneSize;
        for (int y = 0; y < height; ++y, s += srcStep, d += dstStep)
            ownCopyBytes(s, d, width);
    }
}

// Copying moves bit patterns only, so one kernel per sample width is enough: signed and
// floating-point images use the one of their width.
const ZofCopyKernel ownCopy8uC = copyChannels<uint8_t>;
const ZofCopyKernel ownCopy16uC = copyChannels<uint16_t>;
const ZofCopyKernel ownCopy32C = copyChannels<uint32_t>;
const ZofCopyMaskKernel ownCopy8uMask = copyMasked<uint8_t>;
const ZofCopyMaskKernel ownCopy16uMask = copyMasked<uint16_t>;
const ZofCopyMaskKernel ownCopy32Mask = copyMasked<uint32_t>;
// These have the same type as the interleaved mask kernels but read the two distance arguments as
// plane sizes in bytes, not as pixel strides in samples. Mixing them up would compile and address
// the wrong samples.
const ZofCopyMaskKernel ownCopy8uPlaneMask = copyPlaneMasked<uint8_t>;
const ZofCopyMaskKernel ownCopy16uPlaneMask = copyPlaneMasked<uint16_t>;
const ZofCopyMaskKernel ownCopy32PlaneMask = copyPlaneMasked<uint32_t>;

// ---- fill kernels ----

void ownSet1u(unsigned char *start, int height, int width, int step, int bitOffset, int value)
{
    for (int y = 0; y < height; ++y, start += step)
        ownFillBits(value, start + bitOffset / 8, 7 - bitOffset % 8, width);
}

// setRows and setChannels also share one type: the fifth argument is a plane size in bytes for the
// first and a pixel stride in samples for the second.
const ZofSetKernel ownSet8u = setRows<uint8_t>;
const ZofSetKernel ownSet16u = setRows<uint16_t>;
const ZofSetKernel ownSet32 = setRows<uint32_t>;
const ZofSetKernel ownSet8uC = setChannels<uint8_t>;
const ZofSetKernel ownSet16uC = setChannels<uint16_t>;
const ZofSetKernel ownSet32C = setChannels<uint32_t>;
const ZofSetMaskKernel ownSet8uMask = setMasked<uint8_t>;
const ZofSetMaskKernel ownSet16uMask = setMasked<uint16_t>;
const ZofSetMaskKernel ownSet32Mask = setMasked<uint32_t>;
const ZofSetMaskKernel ownSet8uPlaneMask = setPlaneMasked<uint8_t>;
const ZofSetMaskKernel ownSet16uPlaneMask = setPlaneMasked<uint16_t>;
const ZofSetMaskKernel ownSet32PlaneMask = setPlaneMasked<uint32_t>;

// ---- the operations ----

namespace {

const char kModule[] = "zofsce";
const char kCopyName[] = "zofCopy";
const char kSetName[] = "zofSet";
const char kSetFPName[] = "zofSetFP";
const char kIncorrectImage[] = "Incorrect Image";
const char kAllocationFailure[] = "Allocation failure";

// These go to ownReportError as its line argument. They are constants, so moving code in this file
// does not change what an error handler receives.
const int kLineCopySrcInvalid = 61;
const int kLineCopyDstInvalid = 62;
const int kLineCopyMismatch = 63;
const int kLineCopyCombinedMask = 72;
const int kLineCopyCombinedMaskAnd = 77;
const int kLineCopyMaskCopy = 96;
const int kLineCopyMasked1u = 118;
const int kLineCopyWriteTile = 243;
const int kLineCopySourceFetch = 249;
const int kLineCopyReadTile = 255;
const int kLineCopyChannels = 281;
const int kLineSetInvalid = 395;
const int kLineSetFloat = 397;
const int kLineSetMasked1u = 433;
const int kLineSetWriteTile = 503;
const int kLineSetFPNull = 945;
const int kLineSetFPDepth = 947;
const int kLineSetFPNested = 950;

// ---- dispatch tables by sample width: 8-bit, 16-bit, 32-bit ----

const ZofCopyKernel kCopyChannels[3] = {ownCopy8uC, ownCopy16uC, ownCopy32C};
// The order of entries must match what widthIndex returns; the compiler cannot catch a swap, since
// all entries have one type.
const ZofCopyMaskKernel kCopyMask[3] = {ownCopy8uMask, ownCopy16uMask, ownCopy32Mask};
const ZofCopyMaskKernel kCopyPlaneMask[3] = {ownCopy8uPlaneMask, ownCopy16uPlaneMask, ownCopy32PlaneMask};
const ZofSetKernel kSetRows[3] = {ownSet8u, ownSet16u, ownSet32};
const ZofSetKernel kSetChannels[3] = {ownSet8uC, ownSet16uC, ownSet32C};
const ZofSetMaskKernel kSetMask[3] = {ownSet8uMask, ownSet16uMask, ownSet32Mask};
const ZofSetMaskKernel kSetPlaneMask[3] = {ownSet8uPlaneMask, ownSet16uPlaneMask, ownSet32PlaneMask};

int widthIndex(unsigned depth)
{
    // A size of 1 gives 0, a size of 2 gives 1 and anything else gives 2. The tables hold no 1-bit
    // kernels, so copyInMemory and setInMemory return for ZOF_DEPTH_1U before they use the index.
    const int n = ownGetPixelBytes(depth);
    return n == 1 ? 0 : n == 2 ? 1 : 2;
}

// The ROI origin from which an image (or a mask) is read and written.
void roiOrigin(const ZofImage *image, int *x, int *y)
{
    *x = image->roi && image->roi->offsetX > 0 ? image->roi->offsetX : 0;
    *y = image->roi && image->roi->offsetY > 0 ? image->roi->offsetY : 0;
}

// A new untiled one-channel 1-bit image with pixel data, cleared when asked,
// or null when no header could be had.
ZofImage *makeMaskImage(const char *channelSeq, int dataOrder, int origin, int align, int width,
                        int height, int clear)
{
    ZofImage *image =
        zofCreateImageHeader(1, 0, static_cast<int>(ZOF_DEPTH_1U), "GRAY", channelSeq, dataOrder,
                             origin, align, width, height, nullptr, nullptr, 0, nullptr);
    // A failure can show in two ways: as null, or as a header returned with a negative thread
    // status when the pixel data could not be had. Callers test for both.
    if (image)
        zofAllocateImage(image, clear, 0);
    return image;
}

void freeMaskImage(ZofImage *image) { zofDeallocate(image, ZOF_FREE_HEADER | ZOF_FREE_DATA); }

// A working copy of a header with a ROI of its own (the image's channel of
// interest) and no tile info; a tiled image's copy describes one tile as an
// image in memory whose pixels are set per piece.
void makeWorkingCopy(const ZofImage *image, ZofImage *work, ZofROI *roi)
{
    *work = *image;
    // The rectangle stays empty until setRoiPiece sets it for each piece. A separate ROI is needed
    // because moving the original one would alter the caller's image.
    ownSetROI(roi, image->roi ? image->roi->coi : 0, 0, 0, 0, 0);
    work->roi = roi;
    work->tileInfo = nullptr;
    if (image->tileInfo) {
        // A tile buffer has the tile's dimensions and row step. With the whole image's step, rows
        // inside the tile would be looked for at the wrong addresses.
        work->width = image->tileInfo->tileWidth;
        work->height = image->tileInfo->tileHeight;
        work->widthStep = ownGetTileWidthStep(image);
        work->imageData = nullptr;
    }
}

void setRoiPiece(ZofROI *roi, int x, int y, int width, int height)
{
    // The channel of interest is not set here; it stays as makeWorkingCopy put it.
    roi->offsetX = x;
    roi->offsetY = y;
    roi->width = width;
    roi->height = height;
}

// The region cut along a tile grid: first and last pieces are what the
// region's origin and end leave of their tiles.
struct PieceGrid {
    int xInTile, yInTile, tileHeight, tileWidth, firstCol, firstRow, nCols, nRows;
    int height, width;

    PieceGrid(const ZofImage *image, int regionHeight, int regionWidth)
        : height(regionHeight), width(regionWidth)
    {
        ownGetTileGrid(image, regionHeight, regionWidth, &xInTile, &yInTile, &tileHeight,
                       &tileWidth, &firstCol, &firstRow, &nCols, &nRows);
    }
    int pieceHeight(int r) const { return piece(r, nRows, yInTile, tileHeight, height); }
    int pieceWidth(int c) const { return piece(c, nCols, xInTile, tileWidth, width); }

    static int piece(int i, int n, int inTile, int tile, int size)
    {
        // With tile 64, inTile 10 and size 150 there are three pieces: 64 - 10 = 54, then 64, then
        // (10 + 150 - 1) % 64 + 1 = 32, together 150. A region within one tile is a single piece
        // of its own size.
        if (i == 0)
            return n == 1 ? size : tile - inTile;
        // Taking 1 off before the remainder and adding it after gives a full tile when the region
        // ends on a tile edge: size 118 gives 127 % 64 + 1 = 64, where 128 % 64 would be 0.
        if (i == n - 1)
            return (inTile + size - 1) % tile + 1;
        return tile;
    }
};

// Hands a tile back with its own pointer in tileData, as the tile contract
// promises the host.
void releaseTile(ZofImage *image, int col, int row, void *tile)
{
    image->tileInfo->tileData = tile;
    image->tileInfo->callBack(image, col, row, ZOF_TILE_RELEASE);
}

void *requestTile(ZofImage *image, int col, int row, int mode)
{
    // The host answers through tileData. The pointer is taken out right after the call, and the
    // caller keeps it for releaseTile, because a later request on the same image can replace the
    // field.
    image->tileInfo->callBack(image, col, row, mode);
    return image->tileInfo->tileData;
}

// ---- zofCopy ----

// Steps 1-2: the validations end the copy, the comparisons report and go on.
bool checkCopy(ZofImage *src, ZofImage *dst)
{
    if (ownCheckImage(src)) {
        ownReportError(ownGetErrStatus(), kCopyName, kIncorrectImage, kModule, kLineCopySrcInvalid);
        return false;
    }
    if (ownCheckImage(dst)) {
        ownReportError(ownGetErrStatus(), kCopyName, kIncorrectImage, kModule, kLineCopyDstInvalid);
        return false;
    }
    if (src->depth != dst->depth)
        ownReportError(ZOF_STS_BAD_ARGUMENT, kCopyName, "srcImage->depth != dstImage->depth",
                       kModule, kLineCopyMismatch);
    if (src->origin != dst->origin)
        ownReportError(ZOF_STS_BAD_ARGUMENT, kCopyName, "srcImage->origin != dstImage->origin",
                       kModule, kLineCopyMismatch);
    // The order of channels makes no difference to 1-bit images or when both images have one
    // channel, so unequal values are accepted there.
    if (src->depth != ZOF_DEPTH_1U && !(src->nChannels == 1 && dst->nChannels == 1) &&
        src->dataOrder != dst->dataOrder)
        ownReportError(ZOF_STS_BAD_ARGUMENT, kCopyName,
                       "srcImage->dataOrder != dstImage->dataOrder", kModule, kLineCopyMismatch);
    // The comparisons above do not return, so one call can report several mismatches. Whether the
    // copy goes on is decided by the thread's status afterwards, not by a local flag.
    return ownGetErrStatus() >= 0;
}

// Step 6: destination = (destination AND NOT mask) OR (source AND mask), with
// T the mask's bits over the region.
void copyMasked1u(ZofImage *src, ZofImage *dst, ZofImage *mask, int height, int width)
{
    // T is cleared: when it matches the destination's geometry the bitwise
    // operations combine whole pixel blocks, row padding included, and the
    // destination's padding must not pick up T's undefined bytes.
    ZofImage *t = makeMaskImage("G", mask->dataOrder, mask->origin, mask->align, width, height, 1);
    if (!t) {
        ownReportError(ZOF_STS_NO_MEMORY, kCopyName, kAllocationFailure, kModule,
                       kLineCopyMaskCopy);
        return;
    }
    if (ownGetErrStatus() < 0) {
        freeMaskImage(t);
        return;
    }
    // The mask's own mask is set aside for this one copy, so that T receives the mask's bits over
    // the whole region. It is put back whether or not the copy worked.
    ZofImage *maskOwnMask = mask->mask;
    mask->mask = nullptr;
    zofCopy(mask, t);
    mask->mask = maskOwnMask;

    ZofImage *srcMask = src->mask;
    ZofImage *dstMask = dst->mask;
    // Each step needs the one before it: after a failure the rest would
    // write a destination half cleared or never cleared.
    if (ownGetErrStatus() >= 0) {
        // For dst 1100, mask 1010 and src 0011, the fill leaves dst 0100, the AND makes T 0010 and
        // the OR gives 0110. The masked fill inverts T and inverts it back, so the AND finds its
        // bits intact.
        dst->mask = t;
        zofSet(dst, 0);
    }
    if (ownGetErrStatus() >= 0) {
        // The source's own mask already went into the mask that T was copied from, so it need not
        // apply again.
        src->mask = nullptr;
        zofAnd(src, t, t);
    }
    // dst still has T as its mask, and T now holds source bits. Limiting the OR to T's ones
    // changes nothing, because a zero in T would leave the destination bit as it is anyway.
    if (ownGetErrStatus() >= 0)
        zofOr(dst, t, dst);
    freeMaskImage(t);
    // T has been freed, so dst->mask must be replaced before it is read again. Both masks are
    // restored after a failure too, and ahead of the report, so the error handler finds the
    // headers as the caller set them.
    src->mask = srcMask;
    dst->mask = dstMask;
    if (ownGetErrStatus() < 0)
        ownReportError(ZOF_STS_BACKTRACE, kCopyName, "", kModule, kLineCopyMasked1u);
}

// Step 7: piece by piece along the tile grid, each piece copied by zofCopy
// between working copies in memory.
void copyTiled(ZofImage *src, ZofImage *dst, ZofImage *mask, int height, int width)
{
    // When both images are tiled, the destination's grid leads and each of its tiles is requested
    // once. Source tiles need not line up with it, as ownGetRect supplies each source piece.
    const PieceGrid grid(dst->tileInfo ? dst : src, height, width);
    ZofImage srcWork, dstWork, maskWork;
    ZofROI srcRoi, dstRoi, maskRoi;
    makeWorkingCopy(src, &srcWork, &srcRoi);
    makeWorkingCopy(dst, &dstWork, &dstRoi);
    // Both images' masks are already accounted for in the mask argument. Left on the copies, they
    // would be applied a second time with ROIs that do not follow the pieces.
    srcWork.mask = nullptr;
    dstWork.mask = nullptr;
    if (mask) {
        makeWorkingCopy(mask, &maskWork, &maskRoi);
        dstWork.mask = &maskWork;
    }
    const bool srcTiled = src->tileInfo != nullptr;
    const bool dstTiled = dst->tileInfo != nullptr;
    int srcX, srcY, dstX, dstY, maskX = 0, maskY = 0;
    roiOrigin(src, &srcX, &srcY);
    roiOrigin(dst, &dstX, &dstY);
    if (mask)
        roiOrigin(mask, &maskX, &maskY);

    // The step adds the height of the piece just finished before r moves on, so dy is the distance
    // from the region's top. Pieces of 54, 64 and 32 give 0, 54 and 118.
    for (int r = 0, dy = 0; r < grid.nRows; dy += grid.pieceHeight(r), ++r) {
        const int ph = grid.pieceHeight(r);
        const int row = grid.firstRow + r;
        for (int c = 0, dx = 0; c < grid.nCols; dx += grid.pieceWidth(c), ++c) {
            const int pw = grid.pieceWidth(c);
            const int col = grid.firstCol + c;
            const int inTileX = c == 0 ? grid.xInTile : 0;
            const int inTileY = r == 0 ? grid.yInTile : 0;
            // A tiled image is addressed inside its current tile, where only the first row and
            // column of pieces start away from the corner. An image in memory is addressed from
            // its ROI origin plus the distance covered.
            if (srcTiled)
                setRoiPiece(&srcRoi, inTileX, inTileY, pw, ph);
            else
                setRoiPiece(&srcRoi, srcX + dx, srcY + dy, pw, ph);
            if (dstTiled)
                setRoiPiece(&dstRoi, inTileX, inTileY, pw, ph);
            else
                setRoiPiece(&dstRoi, dstX + dx, dstY + dy, pw, ph);
            if (mask)
                setRoiPiece(&maskRoi, maskX + dx, maskY + dy, pw, ph);

            // The source must be tiled here, as zofCopy calls this only when at least one image
            // is. The working copies have no tileInfo, so the nested zofCopy goes to copyInMemory
            // and the recursion is one level deep.
            if (!dstTiled) {
                void *tile = requestTile(src, col, row, ZOF_TILE_READ);
                if (!tile) {
                    ownReportError(ZOF_STS_FAILURE, kCopyName, "Error get tile to read", kModule,
                                   kLineCopyReadTile);
                    return;
                }
                srcWork.imageData = static_cast<char *>(tile);
                zofCopy(&srcWork, &dstWork);
                releaseTile(src, col, row, tile);
                continue;
            }
            void *tile = requestTile(dst, col, row, ZOF_TILE_WRITE);
            if (!tile) {
                ownReportError(ZOF_STS_FAILURE, kCopyName, "Error get tile to write", kModule,
                               kLineCopyWriteTile);
                return;
            }
            dstWork.imageData = static_cast<char *>(tile);
            void *rect = nullptr;
            if (srcTiled) {
                int step = 0;
                rect = ownGetRect(src, srcX + dx, srcY + dy, pw, ph, &step);
                if (!rect || ownGetErrStatus() < 0) {
                    ownFreeRect(rect);
                    // The tile is handed back before the report, because the default handler exits
                    // the process in leaf mode and control would not come back here to release it.
                    releaseTile(dst, col, row, tile);
                    ownReportError(ZOF_STS_BACKTRACE, kCopyName, "", kModule, kLineCopySourceFetch);
                    return;
                }
                // The working source now describes the fetched rectangle alone, with its own step
                // and size and a ROI from 0, 0. This replaces the in-tile offsets set above, which
                // belong to the destination's grid.
                srcWork.imageData = static_cast<char *>(rect);
                srcWork.widthStep = step;
                srcWork.width = pw;
                srcWork.height = ph;
                setRoiPiece(&srcRoi, 0, 0, pw, ph);
            }
            zofCopy(&srcWork, &dstWork);
            releaseTile(dst, col, row, tile);
            ownFreeRect(rect);
        }
    }
}

// Step 8: one kernel call over the region of two images in memory.
void copyInMemory(ZofImage *src, ZofImage *dst, ZofImage *mask, int height, int width)
{
    char *srcStart, *dstStart;
    int srcStep, dstStep, srcProcessed, dstProcessed;
    long long srcPlane, dstPlane;
    int srcBit = 0, dstBit = 0;
    if (!ownGetRoiStart(src, &srcStart, &srcStep, &srcProcessed, &srcPlane, &srcBit) ||
        !ownGetRoiStart(dst, &dstStart, &dstStep, &dstProcessed, &dstPlane, &dstBit))
        return;
    unsigned char *maskStart = nullptr;
    int maskStep = 0, maskBit = 0;
    if (mask && !ownGetRoiStart1u(mask, &maskStart, &maskStep, &maskBit))
        return;
    // The kernels take one channel count for both sides, so unequal counts cannot be served.
    if (srcProcessed != dstProcessed) {
        ownReportError(ZOF_STS_BAD_ARGUMENT, kCopyName,
                       "Number of processed channels of srcImage != Number of processed channels "
                       "of dstImage",
                       kModule, kLineCopyChannels);
        return;
    }
    // No mask can be present here, since zofCopy sends masked 1-bit copies to copyMasked1u.
    if (src->depth == ZOF_DEPTH_1U) {
        if (srcProcessed > 0)
            ownCopy1u(reinterpret_cast<unsigned char *>(srcStart),
                      reinterpret_cast<unsigned char *>(dstStart), height, width, srcStep, dstStep,
                      srcBit, dstBit);
        return;
    }
    const int n = ownGetPixelBytes(src->depth);
    const int k = widthIndex(src->depth);
    if (!mask) {
        // Whole rows are copied where the wanted samples lie side by side: width * n bytes per
        // plane, or one run for an interleaved row with all channels wanted, such as 100 pixels of
        // three 16-bit channels in 600 bytes. Otherwise the samples are picked pixel by pixel.
        if (src->dataOrder == ZOF_ORDER_PLANAR)
            ownCopyRows(srcStart, dstStart, height, width * n, srcStep, dstStep, srcPlane, dstPlane,
                        srcProcessed);
        else if (srcProcessed == src->nChannels && src->nChannels == dst->nChannels)
            ownCopyRows(srcStart, dstStart, height, width * src->nChannels * n, srcStep, dstStep, 0,
                        0, 1);
        else
            kCopyChannels[k](srcStart, dstStart, height, width, srcStep, dstStep, src->nChannels,
                             dst->nChannels, srcProcessed);
    } else if (src->dataOrder != ZOF_ORDER_PLANAR || (src->nChannels == 1 && dst->nChannels == 1)) {
        // Single-channel planar images come here as well: their samples are one apart, just as in
        // an interleaved image with one channel.
        kCopyMask[k](srcStart, dstStart, height, width, srcStep, dstStep, src->nChannels,
                     dst->nChannels, srcProcessed, maskStart, maskStep, maskBit);
    } else {
        kCopyPlaneMask[k](srcStart, dstStart, height, width, srcStep, dstStep, srcPlane, dstPlane,
                          srcProcessed, maskStart, maskStep, maskBit);
    }
}

// ---- zofSet ----

int clampToDepth(unsigned depth, int value)
{
    // Values out of range go to the nearest limit: 300 becomes 255 for ZOF_DEPTH_8U, where the
    // kernel's cast alone would store 44.
    int lo, hi;
    switch (depth) {
    case ZOF_DEPTH_1U: lo = 0, hi = 1; break;
    case ZOF_DEPTH_8U: lo = 0, hi = 255; break;
    case ZOF_DEPTH_8S: lo = -128, hi = 127; break;
    case ZOF_DEPTH_16U: lo = 0, hi = 65535; break;
    case ZOF_DEPTH_16S: lo = -32768, hi = 32767; break;
    // Passing other depths unchanged matters to zofSetFP, whose float pattern comes through here
    // as a 32-bit integer and would be altered by a clamp.
    default: return value;
    }
    return value < lo ? lo : value > hi ? hi : value;
}

// Step 5: the bitwise operations do a masked 1-bit fill, tiled or not.
void setMasked1u(ZofImage *image, int value)
{
    ZofImage *m = image->mask;
    // The mask serves as an operand below, so it is taken off the image first. Left in place, the
    // inverted M would also select which pixels the AND may write.
    image->mask = nullptr;
    if (value) {
        // clampToDepth has made value 0 or 1. ORing M in sets the image's bits where M is 1 and
        // leaves the others.
        zofOr(image, m, image);
    } else {
        // M is inverted in place, ANDed in and inverted back.  The source
        // header is M without its own mask, so that a mask M has of its own is
        // honoured once, directly, with no combined copy to allocate: the
        // inversion back cannot then fail where the first one succeeded, and M
        // is never left inverted.  After a failed first inversion M holds its
        // own bits and the AND would clear the wrong pixels.
        ZofImage source = *m;
        source.mask = nullptr;
        if (zofXorS(&source, m, 1) >= 0) {
            // With image 1101 and M 0101, the inverted M is 1010 and the AND gives 1000, clearing
            // just the selected bits. The inversion back runs even if the AND failed, because M
            // belongs to the caller.
            zofAnd(image, m, image);
            zofXorS(&source, m, 1);
        }
    }
    image->mask = m;
    if (ownGetErrStatus() < 0)
        ownReportError(ZOF_STS_BACKTRACE, kSetName, "", kModule, kLineSetMasked1u);
}

// Step 7: each piece filled through a working copy of the header that
// describes its tile.
void setTiled(ZofImage *image, int value, int height, int width)
{
    const PieceGrid grid(image, height, width);
    ZofImage work, maskWork;
    ZofROI roi, maskRoi;
    makeWorkingCopy(image, &work, &roi);
    work.mask = nullptr;
    int maskX = 0, maskY = 0;
    if (image->mask) {
        makeWorkingCopy(image->mask, &maskWork, &maskRoi);
        work.mask = &maskWork;
        roiOrigin(image->mask, &maskX, &maskY);
    }
    for (int r = 0, dy = 0; r < grid.nRows; dy += grid.pieceHeight(r), ++r) {
        const int ph = grid.pieceHeight(r);
        for (int c = 0, dx = 0; c < grid.nCols; dx += grid.pieceWidth(c), ++c) {
            const int pw = grid.pieceWidth(c);
            const int col = grid.firstCol + c;
            const int row = grid.firstRow + r;
            setRoiPiece(&roi, c == 0 ? grid.xInTile : 0, r == 0 ? grid.yInTile : 0, pw, ph);
            // The mask's piece moves on by dx and dy from its own ROI origin, while the image's
            // offsets start again in each tile.
            if (image->mask)
                setRoiPiece(&maskRoi, maskX + dx, maskY + dy, pw, ph);
            void *tile = requestTile(image, col, row, ZOF_TILE_WRITE);
            if (!tile) {
                // Pieces filled before this one stay filled; nothing is undone.
                ownReportError(ZOF_STS_FAILURE, kSetName, "Error get tile to write", kModule,
                               kLineSetWriteTile);
                return;
            }
            work.imageData = static_cast<char *>(tile);
            // The working copy has no tileInfo, so this call ends in setInMemory. The value is
            // already within range and passes the second clamp unchanged.
            zofSet(&work, value);
            releaseTile(image, col, row, tile);
        }
    }
}

// Step 6: one kernel call over the region of an image in memory.
void setInMemory(ZofImage *image, int value, int height, int width)
{
    char *start;
    int step, nProcessed, bitOffset = 0;
    long long plane;
    if (!ownGetRoiStart(image, &start, &step, &nProcessed, &plane, &bitOffset))
        return;
    unsigned char *maskStart = nullptr;
    int maskStep = 0, maskBit = 0;
    if (image->mask && !ownGetRoiStart1u(image->mask, &maskStart, &maskStep, &maskBit))
        return;
    // A masked 1-bit fill has gone to setMasked1u before this point, so only the unmasked case is
    // left.
    if (image->depth == ZOF_DEPTH_1U) {
        if (nProcessed > 0)
            ownSet1u(reinterpret_cast<unsigned char *>(start), height, width, step, bitOffset,
                     value);
        return;
    }
    const int k = widthIndex(image->depth);
    const int nChannels = image->nChannels;
    if (!image->mask) {
        // All channels get one value, so an interleaved image with every channel processed is
        // filled as rows of width * nChannels samples. There is no factor for the sample size as
        // in copyInMemory, because setRows counts samples.
        if (image->dataOrder == ZOF_ORDER_PLANAR)
            kSetRows[k](start, height, width, step, plane, nProcessed, value);
        else if (nProcessed == nChannels)
            kSetRows[k](start, height, width * nChannels, step, plane, 1, value);
        else
            kSetChannels[k](start, height, width, step, nChannels, nProcessed, value);
    } else if (image->dataOrder != ZOF_ORDER_PLANAR || nChannels == 1) {
        kSetMask[k](start, height, width, step, nChannels, nProcessed, value, maskStart, maskStep,
                    maskBit);
    } else {
        kSetPlaneMask[k](start, height, width, step, plane, nProcessed, value, maskStart, maskStep,
                         maskBit);
    }
}

} // namespace

extern "C" void ZOF_STDCALL zofCopy(ZofImage *srcImage, ZofImage *dstImage)
{
    // The check runs first, so an invalid image is reported even when both arguments are the same
    // header. Two headers that share pixels are not caught by the comparison and go through the
    // copy.
    if (!checkCopy(srcImage, dstImage) || srcImage == dstImage)
        return;

    ZofImage *combined = nullptr;
    ZofImage *mask = dstImage->mask ? dstImage->mask : srcImage->mask;
    // A single mask, or one mask shared by both images, is used directly. Two different ones are
    // ANDed into a temporary, so that a pixel is copied only where both select it.
    if (srcImage->mask && dstImage->mask && srcImage->mask != dstImage->mask) {
        int h, w;
        // Masks without a common region select no pixel. Nothing has been allocated yet, so there
        // is nothing to free.
        if (!ownGetCommonRoiSize3(srcImage->mask, dstImage->mask, nullptr, &h, &w, 1))
            return;
        // The temporary is exactly as large as the masks' common region and has no ROI, so its
        // corner corresponds to the ROI origin of each mask.
        combined = makeMaskImage("G   ", ZOF_ORDER_PLANAR, srcImage->mask->origin, 4, w, h, 0);
        if (!combined) {
            ownReportError(ZOF_STS_NO_MEMORY, kCopyName, kAllocationFailure, kModule,
                           kLineCopyCombinedMask);
            return;
        }
        if (ownGetErrStatus() < 0) {
            ownReportError(ZOF_STS_BACKTRACE, kCopyName, "", kModule, kLineCopyCombinedMask);
            freeMaskImage(combined);
            return;
        }
        zofAnd(srcImage->mask, dstImage->mask, combined);
        if (ownGetErrStatus() < 0) {
            ownReportError(ZOF_STS_BACKTRACE, kCopyName, "", kModule, kLineCopyCombinedMaskAnd);
            freeMaskImage(combined);
            return;
        }
        mask = combined;
    }

    int height, width;
    // An empty region skips the copy but still reaches the free below. The masked 1-bit case comes
    // ahead of the tiling test because copyMasked1u works through zofSet and the bitwise
    // operations, with no tile loop of its own.
    if (ownGetCommonRoiSize3(srcImage, dstImage, mask, &height, &width, 1)) {
        if (mask && dstImage->depth == ZOF_DEPTH_1U)
            copyMasked1u(srcImage, dstImage, mask, height, width);
        else if (srcImage->tileInfo || dstImage->tileInfo)
            copyTiled(srcImage, dstImage, mask, height, width);
        else
            copyInMemory(srcImage, dstImage, mask, height, width);
    }
    freeMaskImage(combined);
}

void zofSet(ZofImage *image, int fillValue)
{
    if (ownCheckImage(image)) {
        ownReportError(ownGetErrStatus(), kSetName, kIncorrectImage, kModule, kLineSetInvalid);
        return;
    }
    // An integer stored in a float image would be taken as a bit pattern, so 1 would not read back
    // as 1.0. zofSetFP converts first and relabels the depth to get past this test.
    if (image->depth == ZOF_DEPTH_32F) {
        ownReportError(ZOF_STS_DEPTH, kSetName, "You should use zofSetFP for this image", kModule,
                       kLineSetFloat);
        return;
    }
    const int value = clampToDepth(image->depth, fillValue);
    int height, width;
    if (!ownGetCommonRoiSize2(image, image->mask, &height, &width, 1))
        return;
    if (image->depth == ZOF_DEPTH_1U && image->mask)
        setMasked1u(image, value);
    else if (image->tileInfo)
        setTiled(image, value, height, width);
    else
        setInMemory(image, value, height, width);
}

extern "C" void ZOF_STDCALL zofSetFP(ZofImage *image, float fillValue)
{
    // Tested here because the depth is read before zofSet gets to check the image.
    if (!image) {
        ownReportError(ZOF_STS_BAD_ARGUMENT, kSetFPName, "dstImage==0", kModule, kLineSetFPNull);
        return;
    }
    if (image->depth != ZOF_DEPTH_32F) {
        ownReportError(ZOF_STS_DEPTH, kSetFPName, "You should use zofSet for this image", kModule,
                       kLineSetFPDepth);
        return;
    }
    // The 32-bit kernels store the value's pattern, so the float goes through
    // the integer fill unchanged bit for bit.
    int pattern;
    memcpy(&pattern, &fillValue, sizeof pattern);
    // The header is relabelled only for the nested call; 1.0f travels through it as 0x3F800000.
    // The depth is put back before the status is looked at, so a failed fill does not leave the
    // image marked as integer.
    image->depth = ZOF_DEPTH_32S;
    zofSet(image, pattern);
    image->depth = ZOF_DEPTH_32F;
    // A back-trace entry does not replace the stored status, so the caller still finds the reason
    // that zofSet left.
    if (ownGetErrStatus() < 0)
        ownReportError(ZOF_STS_BACKTRACE, kSetFPName, "", kModule, kLineSetFPNested);
}
