// Kernels of the bitwise operations: one template per family, instantiated
// per sample width; the 1-bit run routines; the flat whole-block path.
#include "ownbitw.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace {

// ---- operators ----
// Applied to samples, to bytes of 1-bit runs, to single bits and to 32-bit
// words of the flat path alike.
struct OpAnd {
    template <class T> T operator()(T a, T b) const { return static_cast<T>(a & b); }
};
struct OpOr {
    template <class T> T operator()(T a, T b) const { return static_cast<T>(a | b); }
};
// The XOR kernels run the two-source loops with their source given twice; the
// operator ignores the second operand, so its loads are dead and dropped.
template <class C> struct OpXorWith {
    C value;
    template <class T> T operator()(T a, T) const { return static_cast<T>(a ^ value); }
};

// ---- ROI access ----
// One image's part of the processed rectangle.
struct View {
    unsigned char *start; // first sample (1-bit: first byte) at the ROI origin
    ptrdiff_t step;       // bytes from one row to the next
    int stride;           // samples from one pixel to the next
    ptrdiff_t plane;      // bytes from one plane to the next
    int bit;              // 1-bit images: the first pixel's bit in *start
};

int minInt(int a, int b)
{
    return a < b ? a : b;
}

// Describes image's ROI from `channel` on and narrows the common size to it.
View roiView(const ZofImage *image, int channel, int *width, int *height)
{
    View view;
    int w = 0, h = 0;
    view.start = ownGetRoiData(image, &w, &h, channel, &view.bit);
    view.step = image->widthStep;
    view.stride = image->nChannels;
    view.plane = static_cast<ptrdiff_t>(image->widthStep) * image->height;
    *width = minInt(*width, w);
    *height = minInt(*height, h);
    return view;
}

const int kUnbounded = 0x7FFFFFFF;

// max(0, min(size, extent - offset)), in 64 bits: a ROI may lie anywhere
// beyond its image.
int clippedSize(int size, int extent, int offset)
{
    long long room = static_cast<long long>(extent) - offset;
    if (size < room)
        room = size;
    return room > 0 ? static_cast<int>(room) : 0;
}

// ---- sample rows ----
// In blocks through a local buffer: d may be a or b (the in-place uses), and
// a direct loop over possibly overlapping rows is not vectorised at -O2.
template <class T, class Op> void combineRun(const T *a, const T *b, T *d, int count, Op op)
{
    const int kBlock = static_cast<int>(64 / sizeof(T));
    int i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        T block[kBlock];
        for (int k = 0; k < kBlock; ++k)
            block[k] = op(a[i + k], b[i + k]);
        memcpy(d + i, block, sizeof block);
    }
    for (; i < count; ++i)
        d[i] = op(a[i], b[i]);
}

template <class T, class Op>
void combinePixels(const T *a, int strideA, const T *b, int strideB, T *d, int strideD, int width,
                   int perPixel, Op op)
{
    for (int x = 0; x < width; ++x)
        for (int k = 0; k < perPixel; ++k)
            d[x * strideD + k] = op(a[x * strideA + k], b[x * strideB + k]);
}

inline int bitAt(const unsigned char *row, int bit)
{
    return row[bit >> 3] >> (7 - (bit & 7)) & 1;
}

inline void putBit(unsigned char *row, int bit, int value)
{
    const unsigned char select = static_cast<unsigned char>(0x80u >> (bit & 7));
    if (value)
        row[bit >> 3] = static_cast<unsigned char>(row[bit >> 3] | select);
    else
        row[bit >> 3] = static_cast<unsigned char>(row[bit >> 3] & ~select);
}

template <class T, class Op>
void combinePixelsMasked(const T *a, int strideA, const T *b, int strideB, T *d, int strideD,
                         int width, int perPixel, const unsigned char *maskRow, int maskBit, Op op)
{
    for (int x = 0; x < width; ++x)
        if (bitAt(maskRow, maskBit + x))
            for (int k = 0; k < perPixel; ++k)
                d[x * strideD + k] = op(a[x * strideA + k], b[x * strideB + k]);
}

template <class T> const T *samplesAt(const View &v, ptrdiff_t offset)
{
    return reinterpret_cast<const T *>(v.start + offset);
}
template <class T> T *samplesAtMutable(const View &v, ptrdiff_t offset)
{
    return reinterpret_cast<T *>(v.start + offset);
}

// The sample kernels' common body: the rectangle of a, b, dst (and mask),
// organised by layout.
template <class T, class Op>
void combineImages(const ZofImage *srcA, int firstA, const ZofImage *srcB, int firstB,
                   ZofImage *dst, int firstDst, const ZofImage *mask, int nProcessed,
                   int allChannels, int anyAlpha, Op op)
{
    int width = kUnbounded, height = kUnbounded;
    const View a = roiView(srcA, firstA, &width, &height);
    const View b = roiView(srcB, firstB, &width, &height);
    const View d = roiView(dst, firstDst, &width, &height);
    View m = {};
    if (mask)
        m = roiView(mask, 0, &width, &height);
    if (width <= 0 || height <= 0 || nProcessed <= 0)
        return;

    if (srcA->dataOrder == ZOF_ORDER_PLANAR) {
        // The mask selects the same pixels in every plane.
        for (int k = 0; k < nProcessed; ++k)
            for (int y = 0; y < height; ++y) {
                const T *ra = samplesAt<T>(a, k * a.plane + y * a.step);
                const T *rb = samplesAt<T>(b, k * b.plane + y * b.step);
                T *rd = samplesAtMutable<T>(d, k * d.plane + y * d.step);
                if (mask)
                    combinePixelsMasked(ra, 1, rb, 1, rd, 1, width, 1, m.start + y * m.step, m.bit,
                                        op);
                else
                    combineRun(ra, rb, rd, width, op);
            }
        return;
    }

    // Without channel of interest and alpha every image's row is one run of
    // samples; otherwise each image steps over its own channels per pixel.
    const bool wholeRows = !mask && allChannels && !anyAlpha;
    for (int y = 0; y < height; ++y) {
        const T *ra = samplesAt<T>(a, y * a.step);
        const T *rb = samplesAt<T>(b, y * b.step);
        T *rd = samplesAtMutable<T>(d, y * d.step);
        if (wholeRows)
            combineRun(ra, rb, rd, width * nProcessed, op);
        else if (mask)
            combinePixelsMasked(ra, a.stride, rb, b.stride, rd, d.stride, width, nProcessed,
                                m.start + y * m.step, m.bit, op);
        else
            combinePixels(ra, a.stride, rb, b.stride, rd, d.stride, width, nProcessed, op);
    }
}

// ---- 1-bit runs ----
// Eight source bits from bit p of `row` (p may lie before the row's first
// byte), reading only the bytes that hold bits lo..hi, which lie in p..p+7
// and inside the run.  The other result bits are not defined.
inline unsigned edgeBits(const unsigned char *row, int p, int lo, int hi)
{
    const int first = lo >> 3, last = hi >> 3;
    unsigned window = static_cast<unsigned>(row[first]) << 8;
    if (last != first)
        window |= row[last];
    const int shift = p - first * 8; // -7 .. 7
    return (shift >= 0 ? window << shift : window >> -shift) >> 8 & 0xFFu;
}

// Eight source bits starting `shift` (0-7) bits into *q.  For a destination
// byte inside the run both bytes hold bits of the source run, even with shift
// 0, where q[1] holds the bits of the next destination byte.
inline unsigned middleBits(const unsigned char *q, int shift)
{
    return ((static_cast<unsigned>(q[0]) << shift) | (static_cast<unsigned>(q[1]) >> (8 - shift))) &
           0xFFu;
}

inline void mergeByte(unsigned char *d, unsigned value, unsigned select)
{
    *d = static_cast<unsigned char>((*d & ~select) | (value & select));
}

// One row: the `width` destination bits from bitD become op of the source
// runs from bitA and bitB.
template <class Op>
void bitRunRow(const unsigned char *a, int bitA, const unsigned char *b, int bitB, unsigned char *d,
               int bitD, int width, Op op)
{
    if (width <= 0)
        return;
    const int endD = bitD + width - 1; // the run's last destination bit
    const int lastByte = endD >> 3;
    const int deltaA = bitA - bitD, deltaB = bitB - bitD;
    const unsigned firstSelect = 0xFFu >> bitD;
    const unsigned lastSelect = (0xFFu << (7 - (endD & 7))) & 0xFFu;
    if (lastByte == 0) {
        mergeByte(d,
                  op(edgeBits(a, deltaA, bitA, bitA + width - 1),
                     edgeBits(b, deltaB, bitB, bitB + width - 1)),
                  firstSelect & lastSelect);
        return;
    }
    mergeByte(
        d,
        op(edgeBits(a, deltaA, bitA, bitA + 7 - bitD), edgeBits(b, deltaB, bitB, bitB + 7 - bitD)),
        firstSelect);
    // Destination byte j takes source bits from 8j + delta on.
    const unsigned char *qa = a + (deltaA < 0 ? -1 : 0);
    const unsigned char *qb = b + (deltaB < 0 ? -1 : 0);
    const int shiftA = (deltaA + 8) & 7, shiftB = (deltaB + 8) & 7;
    for (int j = 1; j < lastByte; ++j)
        d[j] =
            static_cast<unsigned char>(op(middleBits(qa + j, shiftA), middleBits(qb + j, shiftB)));
    const int pA = lastByte * 8 + deltaA, pB = lastByte * 8 + deltaB;
    mergeByte(d + lastByte,
              op(edgeBits(a, pA, pA, bitA + width - 1), edgeBits(b, pB, pB, bitB + width - 1)),
              lastSelect);
}

template <class Op>
void bitRuns(const unsigned char *rowA, const unsigned char *rowB, unsigned char *rowDst, int bitA,
             int bitB, int bitDst, int width, int height, int stepA, int stepB, int stepDst, Op op)
{
    for (int y = 0; y < height; ++y)
        bitRunRow(rowA + static_cast<ptrdiff_t>(y) * stepA, bitA,
                  rowB + static_cast<ptrdiff_t>(y) * stepB, bitB,
                  rowDst + static_cast<ptrdiff_t>(y) * stepDst, bitDst, width, op);
}

// Per-pixel 1-bit body of the masked kernels.
template <class Op>
void combineBitsMasked(const ZofImage *srcA, const ZofImage *srcB, ZofImage *dst,
                       const ZofImage *mask, Op op)
{
    int width = kUnbounded, height = kUnbounded;
    const View a = roiView(srcA, 0, &width, &height);
    const View b = roiView(srcB, 0, &width, &height);
    const View d = roiView(dst, 0, &width, &height);
    const View m = roiView(mask, 0, &width, &height);
    for (int y = 0; y < height; ++y) {
        const unsigned char *ra = a.start + y * a.step;
        const unsigned char *rb = b.start + y * b.step;
        unsigned char *rd = d.start + y * d.step;
        const unsigned char *rm = m.start + y * m.step;
        for (int x = 0; x < width; ++x)
            if (bitAt(rm, m.bit + x))
                putBit(rd, d.bit + x, op(bitAt(ra, a.bit + x), bitAt(rb, b.bit + x)));
    }
}

// ---- flat path ----
// Whole pixel blocks as 32-bit words.  A header's imageSize need not be a
// multiple of 4: the last bytes are taken as the start of one more word, so
// the XOR constant meets them in the order it meets every other word.
template <class Op>
void combineWords(const unsigned char *a, const unsigned char *b, unsigned char *d, int bytes,
                  Op op)
{
    const int whole = bytes / 4 * 4;
    const int kBlockWords = 16;
    int i = 0;
    for (; i + 4 * kBlockWords <= whole; i += 4 * kBlockWords) {
        uint32_t x[kBlockWords], y[kBlockWords], z[kBlockWords];
        memcpy(x, a + i, sizeof x);
        memcpy(y, b + i, sizeof y);
        for (int k = 0; k < kBlockWords; ++k)
            z[k] = op(x[k], y[k]);
        memcpy(d + i, z, sizeof z);
    }
    for (; i < whole; i += 4) {
        uint32_t x, y;
        memcpy(&x, a + i, 4);
        memcpy(&y, b + i, 4);
        const uint32_t z = op(x, y);
        memcpy(d + i, &z, 4);
    }
    const int rest = bytes - whole;
    if (rest > 0) {
        uint32_t x = 0, y = 0;
        memcpy(&x, a + whole, static_cast<size_t>(rest));
        memcpy(&y, b + whole, static_cast<size_t>(rest));
        const uint32_t z = op(x, y);
        memcpy(d + whole, &z, static_cast<size_t>(rest));
    }
}

template <class Op>
void combineWholeImages(const ZofImage *srcA, const ZofImage *srcB, ZofImage *dst, Op op)
{
    combineWords(reinterpret_cast<const unsigned char *>(srcA->imageData),
                 reinterpret_cast<const unsigned char *>(srcB->imageData),
                 reinterpret_cast<unsigned char *>(dst->imageData), srcA->imageSize, op);
}

// ---- the kernel families ----
template <class T, class Op>
void binaryPlain(const ZofImage *srcA, const ZofImage *srcB, ZofImage *dst, const ZofImage *,
                 int firstA, int firstB, int firstDst, int nProcessed, int allChannels,
                 int anyAlpha)
{
    if (ownIsWholeImage(srcA, srcB, dst, anyAlpha)) {
        combineWholeImages(srcA, srcB, dst, Op());
        return;
    }
    combineImages<T>(srcA, firstA, srcB, firstB, dst, firstDst, nullptr, nProcessed, allChannels,
                     anyAlpha, Op());
}

template <class T, class Op>
void binaryMasked(const ZofImage *srcA, const ZofImage *srcB, ZofImage *dst, const ZofImage *mask,
                  int firstA, int firstB, int firstDst, int nProcessed, int allChannels,
                  int anyAlpha)
{
    combineImages<T>(srcA, firstA, srcB, firstB, dst, firstDst, mask, nProcessed, allChannels,
                     anyAlpha, Op());
}

template <class Op>
void binaryBitsPlain(const ZofImage *srcA, const ZofImage *srcB, ZofImage *dst, const ZofImage *,
                     int, int, int, int, int, int anyAlpha)
{
    if (ownIsWholeImage(srcA, srcB, dst, anyAlpha)) {
        combineWholeImages(srcA, srcB, dst, Op());
        return;
    }
    int width = kUnbounded, height = kUnbounded;
    const View a = roiView(srcA, 0, &width, &height);
    const View b = roiView(srcB, 0, &width, &height);
    const View d = roiView(dst, 0, &width, &height);
    bitRuns(a.start, b.start, d.start, a.bit, b.bit, d.bit, width, height, srcA->widthStep,
            srcB->widthStep, dst->widthStep, Op());
}

template <class Op>
void binaryBitsMasked(const ZofImage *srcA, const ZofImage *srcB, ZofImage *dst,
                      const ZofImage *mask, int, int, int, int, int, int)
{
    combineBitsMasked(srcA, srcB, dst, mask, Op());
}

template <class T>
void xorPlain(const ZofImage *src, ZofImage *dst, const ZofImage *, unsigned xorWord, int firstSrc,
              int firstDst, int nProcessed, int allChannels, int anyAlpha)
{
    combineImages<T>(src, firstSrc, src, firstSrc, dst, firstDst, nullptr, nProcessed, allChannels,
                     anyAlpha, OpXorWith<T>{static_cast<T>(xorWord)});
}

template <class T>
void xorMasked(const ZofImage *src, ZofImage *dst, const ZofImage *mask, unsigned xorWord,
               int firstSrc, int firstDst, int nProcessed, int allChannels, int anyAlpha)
{
    combineImages<T>(src, firstSrc, src, firstSrc, dst, firstDst, mask, nProcessed, allChannels,
                     anyAlpha, OpXorWith<T>{static_cast<T>(xorWord)});
}

void xorBitsPlain(const ZofImage *src, ZofImage *dst, const ZofImage *, unsigned xorWord, int, int,
                  int, int, int)
{
    int width = kUnbounded, height = kUnbounded;
    const View s = roiView(src, 0, &width, &height);
    const View d = roiView(dst, 0, &width, &height);
    for (int y = 0; y < height; ++y) {
        const unsigned char *rs = s.start + y * s.step;
        unsigned char *rd = d.start + y * d.step;
        if (xorWord != 0)
            ownXorBits(rs, rd, s.bit, d.bit, width, static_cast<unsigned char>(xorWord));
        else
            ownCopyBitRun(rs, rd, s.bit, d.bit, width);
    }
}

void xorBitsMasked(const ZofImage *src, ZofImage *dst, const ZofImage *mask, unsigned xorWord, int,
                   int, int, int, int)
{
    combineBitsMasked(src, src, dst, mask, OpXorWith<int>{static_cast<int>(xorWord & 1u)});
}

} // namespace

const ZofBinaryKernel ownAnd1u = binaryBitsPlain<OpAnd>;
const ZofBinaryKernel ownAnd8u = binaryPlain<uint8_t, OpAnd>;
const ZofBinaryKernel ownAnd16u = binaryPlain<uint16_t, OpAnd>;
const ZofBinaryKernel ownAnd32s = binaryPlain<uint32_t, OpAnd>;
const ZofBinaryKernel ownAnd1uMask = binaryBitsMasked<OpAnd>;
const ZofBinaryKernel ownAnd8uMask = binaryMasked<uint8_t, OpAnd>;
const ZofBinaryKernel ownAnd16uMask = binaryMasked<uint16_t, OpAnd>;
const ZofBinaryKernel ownAnd32sMask = binaryMasked<uint32_t, OpAnd>;

const ZofBinaryKernel ownOr1u = binaryBitsPlain<OpOr>;
const ZofBinaryKernel ownOr8u = binaryPlain<uint8_t, OpOr>;
const ZofBinaryKernel ownOr16u = binaryPlain<uint16_t, OpOr>;
const ZofBinaryKernel ownOr32s = binaryPlain<uint32_t, OpOr>;
const ZofBinaryKernel ownOr1uMask = binaryBitsMasked<OpOr>;
const ZofBinaryKernel ownOr8uMask = binaryMasked<uint8_t, OpOr>;
const ZofBinaryKernel ownOr16uMask = binaryMasked<uint16_t, OpOr>;
const ZofBinaryKernel ownOr32sMask = binaryMasked<uint32_t, OpOr>;

const ZofXorKernel ownXorS1u = xorBitsPlain;
const ZofXorKernel ownXorS8u = xorPlain<uint8_t>;
const ZofXorKernel ownXorS16u = xorPlain<uint16_t>;
const ZofXorKernel ownXorS32s = xorPlain<uint32_t>;
const ZofXorKernel ownXorS1uMask = xorBitsMasked;
const ZofXorKernel ownXorS8uMask = xorMasked<uint8_t>;
const ZofXorKernel ownXorS16uMask = xorMasked<uint16_t>;
const ZofXorKernel ownXorS32sMask = xorMasked<uint32_t>;

const ZofBinaryKernels ownAndKernels = {
    {ownAnd1u, ownAnd8u, ownAnd16u, ownAnd32s},
    {ownAnd1uMask, ownAnd8uMask, ownAnd16uMask, ownAnd32sMask},
};
const ZofBinaryKernels ownOrKernels = {
    {ownOr1u, ownOr8u, ownOr16u, ownOr32s},
    {ownOr1uMask, ownOr8uMask, ownOr16uMask, ownOr32sMask},
};
const ZofXorKernels ownXorSKernels = {
    {ownXorS1u, ownXorS8u, ownXorS16u, ownXorS32s},
    {ownXorS1uMask, ownXorS8uMask, ownXorS16uMask, ownXorS32sMask},
};

int ownBitwWidthIndex(unsigned depth)
{
    switch (depth) {
    case ZOF_DEPTH_1U:
        return 0;
    case ZOF_DEPTH_8U:
    case ZOF_DEPTH_8S:
        return 1;
    case ZOF_DEPTH_16U:
    case ZOF_DEPTH_16S:
        return 2;
    case ZOF_DEPTH_32S:
        return 3;
    default:
        return -1;
    }
}

unsigned char *ownGetRoiData(const ZofImage *image, int *width, int *height, int channel,
                             int *bitOffset)
{
    unsigned char *data = reinterpret_cast<unsigned char *>(image->imageData);
    const ZofROI *roi = image->roi;
    if (!roi) {
        *width = image->width;
        *height = image->height;
        *bitOffset = 0;
        return data;
    }
    *height = clippedSize(roi->height, image->height, roi->offsetY);
    *width = clippedSize(roi->width, image->width, roi->offsetX);
    *bitOffset = roi->offsetX & 7;
    if (*width == 0 || *height == 0)
        return data; // no sample to address
    const long long bits = image->depth & ~ZOF_DEPTH_SIGN;
    const long long step = image->widthStep;
    long long offset;
    if (image->dataOrder == ZOF_ORDER_PLANAR)
        offset = step * image->height * channel + step * roi->offsetY + roi->offsetX * bits / 8;
    else
        offset = step * roi->offsetY +
                 (static_cast<long long>(roi->offsetX) * image->nChannels + channel) * bits / 8;
    return data + offset;
}

int ownIsWholeImage(const ZofImage *a, const ZofImage *b, const ZofImage *c, int flag)
{
    // An alpha channel must keep its values, which a flat pass would change.
    if (flag)
        return 0;
    const ZofImage *const images[3] = {a, b, c};
    const int count = c ? 3 : 2;
    for (int i = 0; i < count; ++i) {
        const ZofImage *image = images[i];
        if (image->imageSize != a->imageSize || image->height != a->height ||
            image->width != a->width || image->align != a->align)
            return 0;
        const ZofROI *roi = image->roi;
        if (roi && (roi->offsetX != 0 || roi->offsetY != 0 || roi->height < image->height ||
                    roi->width < image->width || image->nChannels != 1 || roi->coi <= 0))
            return 0;
    }
    return 1;
}

void ownXorSWhole(const ZofImage *src, ZofImage *dst, unsigned xorWord)
{
    const unsigned char *s = reinterpret_cast<const unsigned char *>(src->imageData);
    combineWords(s, s, reinterpret_cast<unsigned char *>(dst->imageData), src->imageSize,
                 OpXorWith<uint32_t>{xorWord});
}

void ownAndBits(const unsigned char *rowA, const unsigned char *rowB, unsigned char *rowDst,
                int bitA, int bitB, int bitDst, int width, int height, int stepA, int stepB,
                int stepDst)
{
    bitRuns(rowA, rowB, rowDst, bitA, bitB, bitDst, width, height, stepA, stepB, stepDst, OpAnd());
}

void ownOrBits(const unsigned char *rowA, const unsigned char *rowB, unsigned char *rowDst,
               int bitA, int bitB, int bitDst, int width, int height, int stepA, int stepB,
               int stepDst)
{
    bitRuns(rowA, rowB, rowDst, bitA, bitB, bitDst, width, height, stepA, stepB, stepDst, OpOr());
}

void ownXorBits(const unsigned char *srcRow, unsigned char *dstRow, int srcBit, int dstBit,
                int width, unsigned char pattern)
{
    bitRunRow(srcRow, srcBit, srcRow, srcBit, dstRow, dstBit, width,
              OpXorWith<unsigned>{(pattern & 1u) ? 0xFFu : 0u});
}

void ownCopyBitRun(const unsigned char *srcRow, unsigned char *dstRow, int srcBit, int dstBit,
                   int width)
{
    bitRunRow(srcRow, srcBit, srcRow, srcBit, dstRow, dstBit, width, OpXorWith<unsigned>{0u});
}
