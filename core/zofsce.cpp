// Copy and fill of images, and the copy and fill kernels behind them.
#include "zofsce.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace {

// Samples go through memcpy: hosts may describe rows whose step leaves 16-
// and 32-bit samples unaligned, and the compiler turns these into plain
// loads and stores.
template <typename T> inline T loadSample(const unsigned char *p)
{
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> inline void storeSample(unsigned char *p, T v) { memcpy(p, &v, sizeof v); }

inline void storeWord(unsigned char *p, uint32_t v) { storeSample<uint32_t>(p, v); }

inline const unsigned char *bytes(const void *p) { return static_cast<const unsigned char *>(p); }
inline unsigned char *bytes(void *p) { return static_cast<unsigned char *>(p); }

inline int maskBit(const unsigned char *maskRow, int bit)
{
    return (maskRow[bit >> 3] >> (7 - (bit & 7))) & 1;
}

// Byte merge under a mask: the bits outside it keep their values.
inline unsigned char merge(unsigned char old, unsigned value, unsigned mask)
{
    return static_cast<unsigned char>((old & ~mask) | (value & mask));
}

// ---- one template per kernel family, T the sample type ----

template <typename T>
void copyChannels(const void *src, void *dst, int height, int width, int srcStep, int dstStep,
                  int srcPixelStride, int dstPixelStride, int nProcessed)
{
    const unsigned char *s = bytes(src);
    unsigned char *d = bytes(dst);
    const ptrdiff_t sStride = static_cast<ptrdiff_t>(srcPixelStride) * sizeof(T);
    const ptrdiff_t dStride = static_cast<ptrdiff_t>(dstPixelStride) * sizeof(T);
    for (int y = 0; y < height; ++y, s += srcStep, d += dstStep) {
        const unsigned char *sp = s;
        unsigned char *dp = d;
        for (int j = 0; j < width; ++j, sp += sStride, dp += dStride)
            for (int k = 0; k < nProcessed; ++k)
                storeSample<T>(dp + k * sizeof(T), loadSample<T>(sp + k * sizeof(T)));
    }
}

template <typename T>
void copyMasked(const void *src, void *dst, int height, int width, int srcStep, int dstStep,
                int srcPixelStride, int dstPixelStride, int nProcessed, const unsigned char *mask,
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

template <typename T>
void copyPlaneMasked(const void *src, void *dst, int height, int width, int srcStep, int dstStep,
                     int srcPlaneSize, int dstPlaneSize, int nPlanes, const unsigned char *mask,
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
template <> void fillRun<uint8_t>(int value, void *dst, int count) { ownFill8(value, dst, count); }
template <> void fillRun<uint16_t>(int value, void *dst, int count) { ownFill16(value, dst, count); }
template <> void fillRun<uint32_t>(int value, void *dst, int count) { ownFill32(value, dst, count); }

template <typename T>
void setRows(void *start, int height, int width, int step, int planeSize, int nPlanes, int value)
{
    for (int p = 0; p < nPlanes; ++p) {
        unsigned char *row = bytes(start) + static_cast<ptrdiff_t>(p) * planeSize;
        for (int y = 0; y < height; ++y, row += step)
            fillRun<T>(value, row, width);
    }
}

template <typename T>
void setChannels(void *start, int height, int width, int step, int pixelStride, int nProcessed,
                 int value)
{
    const T v = static_cast<T>(value);
    const ptrdiff_t stride = static_cast<ptrdiff_t>(pixelStride) * sizeof(T);
    unsigned char *row = bytes(start);
    for (int y = 0; y < height; ++y, row += step) {
        unsigned char *p = row;
        for (int j = 0; j < width; ++j, p += stride)
            for (int k = 0; k < nProcessed; ++k)
                storeSample<T>(p + k * sizeof(T), v);
    }
}

template <typename T>
void setMasked(void *start, int height, int width, int step, int pixelStride, int nProcessed,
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
void setPlaneMasked(void *start, int height, int width, int step, int planeSize, int nPlanes,
                    int value, const unsigned char *mask, int maskStep, int maskBitOffset)
{
    const T v = static_cast<T>(value);
    unsigned char *row = bytes(start);
    for (int y = 0; y < height; ++y, row += step, mask += maskStep)
        for (int j = 0; j < width; ++j) {
            if (!maskBit(mask, maskBitOffset + j))
                continue;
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
    if (reinterpret_cast<uintptr_t>(p) & 3) {
        storeSample<uint16_t>(p, v);
        p += 2;
        --count;
    }
    const int pairs = count / 2;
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
    int head = static_cast<int>((4 - (reinterpret_cast<uintptr_t>(p) & 3)) & 3);
    if (head > count)
        head = count;
    for (int i = 0; i < head; ++i)
        *p++ = v;
    count -= head;
    const int words = count / 4;
    ownFill32(static_cast<int>(v * 0x01010101u), p, words);
    p += static_cast<ptrdiff_t>(words) * 4;
    for (int i = 0; i < (count & 3); ++i)
        p[i] = v;
}

void ownFillBits(int value, unsigned char *first, int startBit, int count)
{
    if (count <= 0)
        return;
    const unsigned set = (value & 1) ? 0xFFu : 0u;
    const int head = startBit + 1; // bits of the run in the first byte at most
    if (count <= head) {
        const unsigned mask = ((1u << head) - 1) & ~((1u << (head - count)) - 1);
        first[0] = merge(first[0], set, mask);
        return;
    }
    first[0] = merge(first[0], set, (1u << head) - 1);
    count -= head;
    unsigned char *p = first + 1;
    ownFill8(static_cast<int>(set), p, count / 8);
    p += count / 8;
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

void ownCopyShiftedBytes(const unsigned char *src, unsigned char *dst, int leftShift,
                         int rightShift, int count)
{
    for (int j = 0; j < count; ++j)
        dst[j] = static_cast<unsigned char>((src[j] << leftShift) | (src[j + 1] >> rightShift));
}

void ownCopyBits(const unsigned char *src, unsigned char *dst, int srcStartBit, int dstStartBit,
                 int count)
{
    if (count <= 0)
        return;
    // Bit positions count from the most significant bit of byte 0; a source
    // bit lies e positions after the destination bit it lands on.
    const int e = dstStartBit - srcStartBit;
    const int lastDst = 7 - dstStartBit + count - 1;
    const int n = lastDst / 8;                       // last destination byte
    const int lastSrc = (7 - srcStartBit + count - 1) / 8; // last source byte of the run
    // Edge bytes read only the source bytes that hold bits of the run.
    auto srcByte = [&](int i) -> unsigned { return (i >= 0 && i <= lastSrc) ? src[i] : 0u; };
    auto dstFromSrc = [&](int k) -> unsigned {
        const int pos = 8 * k + e; // >= -7
        const int q = (pos + 8) / 8 - 1;
        const int r = pos - 8 * q;
        return (((srcByte(q) << 8) | srcByte(q + 1)) >> (8 - r)) & 0xFFu;
    };
    const unsigned firstMask = (1u << (dstStartBit + 1)) - 1;
    const unsigned lastMask = (0xFFu << (7 - (lastDst - 8 * n))) & 0xFFu;
    if (n == 0) {
        dst[0] = merge(dst[0], dstFromSrc(0), firstMask & lastMask);
        return;
    }
    const unsigned first = dstFromSrc(0);
    const unsigned last = dstFromSrc(n);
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
    for (int y = 0; y < height; ++y, src += srcStep, dst += dstStep)
        ownCopyBits(src + srcBitOffset / 8, dst + dstBitOffset / 8, 7 - srcBitOffset % 8,
                    7 - dstBitOffset % 8, width);
}

void ownCopyRows(const void *src, void *dst, int height, int width, int srcStep, int dstStep,
                 int srcPlaneSize, int dstPlaneSize, int nPlanes)
{
    for (int p = 0; p < nPlanes; ++p) {
        const unsigned char *s = bytes(src) + static_cast<ptrdiff_t>(p) * srcPlaneSize;
        unsigned char *d = bytes(dst) + static_cast<ptrdiff_t>(p) * dstPlaneSize;
        for (int y = 0; y < height; ++y, s += srcStep, d += dstStep)
            ownCopyBytes(s, d, width);
    }
}

#define ZOF_COPY_C_ARGS                                                                           \
    const void *src, void *dst, int height, int width, int srcStep, int dstStep,                 \
        int srcPixelStride, int dstPixelStride, int nProcessed
#define ZOF_COPY_MASK_ARGS                                                                        \
    ZOF_COPY_C_ARGS, const unsigned char *mask, int maskStep, int maskBitOffset
#define ZOF_COPY_PLANE_MASK_ARGS                                                                  \
    const void *src, void *dst, int height, int width, int srcStep, int dstStep,                 \
        int srcPlaneSize, int dstPlaneSize, int nPlanes, const unsigned char *mask, int maskStep, \
        int maskBitOffset

void ownCopy8uC(ZOF_COPY_C_ARGS)
{
    copyChannels<uint8_t>(src, dst, height, width, srcStep, dstStep, srcPixelStride,
                          dstPixelStride, nProcessed);
}
void ownCopy16uC(ZOF_COPY_C_ARGS)
{
    copyChannels<uint16_t>(src, dst, height, width, srcStep, dstStep, srcPixelStride,
                           dstPixelStride, nProcessed);
}
void ownCopy32C(ZOF_COPY_C_ARGS)
{
    copyChannels<uint32_t>(src, dst, height, width, srcStep, dstStep, srcPixelStride,
                           dstPixelStride, nProcessed);
}

void ownCopy8uMask(ZOF_COPY_MASK_ARGS)
{
    copyMasked<uint8_t>(src, dst, height, width, srcStep, dstStep, srcPixelStride, dstPixelStride,
                        nProcessed, mask, maskStep, maskBitOffset);
}
void ownCopy16uMask(ZOF_COPY_MASK_ARGS)
{
    copyMasked<uint16_t>(src, dst, height, width, srcStep, dstStep, srcPixelStride,
                         dstPixelStride, nProcessed, mask, maskStep, maskBitOffset);
}
void ownCopy32Mask(ZOF_COPY_MASK_ARGS)
{
    copyMasked<uint32_t>(src, dst, height, width, srcStep, dstStep, srcPixelStride,
                         dstPixelStride, nProcessed, mask, maskStep, maskBitOffset);
}

void ownCopy8uPlaneMask(ZOF_COPY_PLANE_MASK_ARGS)
{
    copyPlaneMasked<uint8_t>(src, dst, height, width, srcStep, dstStep, srcPlaneSize,
                             dstPlaneSize, nPlanes, mask, maskStep, maskBitOffset);
}
void ownCopy16uPlaneMask(ZOF_COPY_PLANE_MASK_ARGS)
{
    copyPlaneMasked<uint16_t>(src, dst, height, width, srcStep, dstStep, srcPlaneSize,
                              dstPlaneSize, nPlanes, mask, maskStep, maskBitOffset);
}
void ownCopy32PlaneMask(ZOF_COPY_PLANE_MASK_ARGS)
{
    copyPlaneMasked<uint32_t>(src, dst, height, width, srcStep, dstStep, srcPlaneSize,
                              dstPlaneSize, nPlanes, mask, maskStep, maskBitOffset);
}

// ---- fill kernels ----

void ownSet1u(unsigned char *start, int height, int width, int step, int bitOffset, int value)
{
    for (int y = 0; y < height; ++y, start += step)
        ownFillBits(value, start + bitOffset / 8, 7 - bitOffset % 8, width);
}

#define ZOF_SET_ROWS_ARGS                                                                         \
    void *start, int height, int width, int step, int planeSize, int nPlanes, int value
#define ZOF_SET_C_ARGS                                                                            \
    void *start, int height, int width, int step, int pixelStride, int nProcessed, int value
#define ZOF_SET_MASK_ARGS ZOF_SET_C_ARGS, const unsigned char *mask, int maskStep, int maskBitOffset
#define ZOF_SET_PLANE_MASK_ARGS                                                                   \
    ZOF_SET_ROWS_ARGS, const unsigned char *mask, int maskStep, int maskBitOffset

void ownSet8u(ZOF_SET_ROWS_ARGS)
{
    setRows<uint8_t>(start, height, width, step, planeSize, nPlanes, value);
}
void ownSet16u(ZOF_SET_ROWS_ARGS)
{
    setRows<uint16_t>(start, height, width, step, planeSize, nPlanes, value);
}
void ownSet32(ZOF_SET_ROWS_ARGS)
{
    setRows<uint32_t>(start, height, width, step, planeSize, nPlanes, value);
}

void ownSet8uC(ZOF_SET_C_ARGS)
{
    setChannels<uint8_t>(start, height, width, step, pixelStride, nProcessed, value);
}
void ownSet16uC(ZOF_SET_C_ARGS)
{
    setChannels<uint16_t>(start, height, width, step, pixelStride, nProcessed, value);
}
void ownSet32C(ZOF_SET_C_ARGS)
{
    setChannels<uint32_t>(start, height, width, step, pixelStride, nProcessed, value);
}

void ownSet8uMask(ZOF_SET_MASK_ARGS)
{
    setMasked<uint8_t>(start, height, width, step, pixelStride, nProcessed, value, mask,
                       maskStep, maskBitOffset);
}
void ownSet16uMask(ZOF_SET_MASK_ARGS)
{
    setMasked<uint16_t>(start, height, width, step, pixelStride, nProcessed, value, mask,
                        maskStep, maskBitOffset);
}
void ownSet32Mask(ZOF_SET_MASK_ARGS)
{
    setMasked<uint32_t>(start, height, width, step, pixelStride, nProcessed, value, mask,
                        maskStep, maskBitOffset);
}

void ownSet8uPlaneMask(ZOF_SET_PLANE_MASK_ARGS)
{
    setPlaneMasked<uint8_t>(start, height, width, step, planeSize, nPlanes, value, mask,
                            maskStep, maskBitOffset);
}
void ownSet16uPlaneMask(ZOF_SET_PLANE_MASK_ARGS)
{
    setPlaneMasked<uint16_t>(start, height, width, step, planeSize, nPlanes, value, mask,
                             maskStep, maskBitOffset);
}
void ownSet32PlaneMask(ZOF_SET_PLANE_MASK_ARGS)
{
    setPlaneMasked<uint32_t>(start, height, width, step, planeSize, nPlanes, value, mask,
                             maskStep, maskBitOffset);
}
