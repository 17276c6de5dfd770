// Rectangle kernels of the convolution: the source rows of a rectangle are
// brought into float rows once each, in blocks of at most 65 output rows,
// and every output row goes through the row pipeline and out to the
// destination, under the mask when there is one.
#include "filters/zofcnv2d.h"

#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <type_traits>

#include "core/ownmem.h"
#include "core/ownsample.h"
#include "core/zofsce.h"

namespace {

// A block of 65 output rows needs 65 + totalHeight - 1 source rows, which is the totalHeight + 64
// rows that planWork reserves. Change the two together, or runBlocks loads past the work area.
const int kBlockRows = 65;

// Rounds up to a multiple of m for v >= 0 and m > 0: roundUp(1224, 16) is 1239 / 16 = 77, times
// 16, so 1232.
long long roundUp(long long v, long long m) { return (v + m - 1) / m * m; }

// Both the address and the step must be multiples of 4, so that the start of every row, not just
// the first, can be read or written as floats.
bool wordAligned(const void *p, long long step)
{
    return reinterpret_cast<uintptr_t>(p) % 4 == 0 && step % 4 == 0;
}

// The memory of one kernel call, released on every path.
struct Work {
    unsigned char *block = nullptr;
    // Stays null when there is no mask, and set->maskRow is then null as well.
    unsigned char *maskBytes = nullptr;
    Work() = default;
    // A copy would own the same two blocks, and the second destructor would free them again.
    Work(const Work &) = delete;
    Work &operator=(const Work &) = delete;
    ~Work()
    {
        ownAlignedFree(block);
        ownAlignedFree(maskBytes);
    }
};

// The pieces of a work block, in this order: the source rows as floats
// (none where 32F rows are read in place), float rows A and B, and the
// output row.
struct Layout {
    // Bytes from one source row to the next as the row pipeline sees them: the caller's srcStep
    // when rows are read in place, otherwise the step inside the work block.
    long long pitch;
    long long workBytes;
    long long rowBytes;
    long long outBytes;
};

// Sizes for `span` pixels of `s` samples a work row and n output samples of
// `sampleBytes`; false when a size cannot be had.
bool planWork(long long span, int s, long long n, int sampleBytes, int totalHeight, long long inPlacePitch,
              Layout *l)
{
    // span < 2^32 and s < 2^31, so their product cannot overflow; once the
    // pitch fits an int, nothing below can.
    if (n > INT_MAX || span * s > INT_MAX / 4)
        return false;
    // For 100 pixels of 3 samples under a kernel 3 wide, span is 102, a row holds 306 floats or
    // 1224 bytes, and the pitch becomes 1232.
    l->pitch = inPlacePitch ? inPlacePitch : roundUp(span * s * 4, 16);
    if (l->pitch > INT_MAX)
        return false;
    // With totalHeight 5 this holds 69 rows, enough for the windows of 65 output rows. The part is
    // zero bytes long for rows read in place, so the float rows then start at the beginning of the
    // block.
    l->workBytes = inPlacePitch ? 0 : roundUp((totalHeight + 64LL) * l->pitch, 32);
    l->rowBytes = roundUp(n, 16) * 4;
    // Every part is a multiple of 32 bytes, so each following part starts at a multiple of 32 from
    // the block's start, and allocate can fill the last parts as whole 32-bit words.
    l->outBytes = roundUp(n * sampleBytes, 32);
    return true;
}

// On failure whatever was already obtained stays in w, whose destructor frees it, so callers can
// simply return. maskCount is in bytes: one per output sample in convRect, one per pixel in
// ownConv1u.
bool allocate(Work &w, const Layout &l, bool masked, long long maskCount)
{
    w.block = static_cast<unsigned char *>(ownAlignedAllocSize(l.workBytes + 2 * l.rowBytes + l.outBytes));
    if (!w.block)
        return false;
    if (masked) {
        // Masked window sums leave the samples of unmasked pixels as they
        // were; start those from zeros rather than from whatever the heap
        // held.
        ownFill32(0, w.block + l.workBytes, static_cast<int>((2 * l.rowBytes + l.outBytes) / 4));
        w.maskBytes = static_cast<unsigned char *>(ownAlignedAllocSize(maskCount));
        if (!w.maskBytes)
            return false;
        // ownBitsToBytesRepeat writes no flags for pixels to the left or right of the mask image.
        // The clipped range is the same on every row, so those flags keep this zero for the whole
        // call and such pixels count as unmasked.
        memset(w.maskBytes, 0, static_cast<size_t>(maskCount));
    }
    return true;
}

// The output rows of a rectangle in blocks of at most 65: each source row
// is loaded once; before the next block the last totalHeight - 1 loaded
// rows move to the top of the work buffer.  row(j, top) makes output row j
// from the work rows whose first is the top of its union window.
template <class Load, class Row>
void runBlocks(unsigned char *work, long long pitch, int totalHeight, int height, Load load, Row row)
{
    // With height 150 and totalHeight 5, the blocks are 65, 65 and 20 rows. They load 69, 65 and
    // 20 source rows, 154 in all, which is 150 + 4 with none loaded twice.
    int block = height < kBlockRows ? height : kBlockRows;
    long long loaded = 0;
    for (long long r = 0; r < block + totalHeight - 1LL; ++r)
        load(loaded++, work + r * pitch);
    long long done = 0;
    for (;;) {
        // Neighbouring windows overlap: output row j of the block uses work rows j .. j +
        // totalHeight - 1, so the tops advance by one row only.
        for (int j = 0; j < block; ++j)
            row(done + j, work + j * pitch);
        done += block;
        if (done >= height)
            return;
        const long long left = height - done;
        const int next = left < kBlockRows ? static_cast<int>(left) : kBlockRows;
        // The kept rows start at the size of the block just finished, so block may change only
        // after this move, and the move must come before the loads that overwrite the old rows.
        // When totalHeight - 1 exceeds block the two ranges overlap, hence memmove. A totalHeight
        // of 1 moves nothing.
        memmove(work, work + block * pitch, static_cast<size_t>((totalHeight - 1LL) * pitch));
        for (int r = 0; r < next; ++r)
            load(loaded++, work + (totalHeight - 1LL + r) * pitch);
        block = next;
    }
}

// ---- the family ----------------------------------------------------------

enum class Family { All, DstAlpha, SrcAlpha, Coi };

// Ties a sample type to its setup call and to the bit depth and sign flag that the loader passes
// to ownConvDepthToFloats. The general template has no body, so an unlisted sample type fails to
// compile.
template <class T>
struct Depth;
template <>
struct Depth<uint8_t> {
    static constexpr int kBits = 8;
    static constexpr unsigned kFlags = ZOF_CONV_UNSIGNED;
    static int setup(ZofKernelSet *s, int p, int f, unsigned x) { return ownConvSetup8u(s, p, f, x); }
};
template <>
struct Depth<int8_t> {
    static constexpr int kBits = 8;
    static constexpr unsigned kFlags = 0;
    static int setup(ZofKernelSet *s, int p, int f, unsigned x) { return ownConvSetup8s(s, p, f, x); }
};
template <>
struct Depth<uint16_t> {
    static constexpr int kBits = 16;
    static constexpr unsigned kFlags = ZOF_CONV_UNSIGNED;
    static int setup(ZofKernelSet *s, int p, int f, unsigned x) { return ownConvSetup16u(s, p, f, x); }
};
template <>
struct Depth<int16_t> {
    static constexpr int kBits = 16;
    static constexpr unsigned kFlags = 0;
    static int setup(ZofKernelSet *s, int p, int f, unsigned x) { return ownConvSetup16s(s, p, f, x); }
};
template <>
struct Depth<int32_t> {
    static constexpr int kBits = 32;
    static constexpr unsigned kFlags = 0;
    static int setup(ZofKernelSet *s, int p, int f, unsigned x) { return ownConvSetup32s(s, p, f, x); }
};
template <>
struct Depth<float> {
    // Float rows never go through ownConvDepthToFloats, but convRect tests kFloat with a plain if,
    // so the call is still compiled for float and needs these two constants.
    static constexpr int kBits = 32;
    static constexpr unsigned kFlags = 0;
    static int setup(ZofKernelSet *s, int p, int f, unsigned x) { return ownConvSetup32f(s, p, f, x); }
};

// kExact: 8U rectangles may take the exact integer rows.
template <class T, Family F, bool kExact = false>
int convRect(const void *srcPtr, int srcStep, int srcPixelStep, void *dstPtr, int dstStep,
             int dstPixelStep, int isFP, int width, int height, ZofImage *mask, ZofKernelSet *set)
{
    constexpr bool kFloat = std::is_same<T, float>::value;
    constexpr int b = static_cast<int>(sizeof(T));
    if (width <= 0 || height <= 0)
        return 0;
    // The exact rows are tried first, and a negative result falls through to the float pipeline
    // below. Nothing has been allocated or set up by then, so there is nothing to undo.
    if (kExact && F == Family::All && !mask && !isFP) {
        const int r = ownConvExactRows8u(srcPtr, srcStep, srcPixelStep, dstPtr, dstStep, width, height, set);
        if (r >= 0)
            return r;
    }
    ZofKernelExtent e;
    ownGetKernelSetExtent(set->kernels, set->nKernels, &e);
    // Samples per pixel in the work rows. For Coi the loader gathers one channel into adjacent
    // floats, so from there on the pipeline sees a one-channel image.
    const int s = F == Family::Coi ? 1 : srcPixelStep;
    const long long n = static_cast<long long>(width) * s;
    // The columns read for one output row: a width of 100 with totalWidth 5 needs 104, the extra 4
    // lying to the left and right of the rectangle as the anchors decide. The caller must make
    // those pixels, and the extra rows above and below, readable.
    const long long span = static_cast<long long>(width) + e.totalWidth - 1;
    // 32F rows are float rows already; read in place where they are words.
    const bool inPlace = kFloat && F != Family::Coi && wordAligned(srcPtr, srcStep);
    Layout l;
    if (!planWork(span, s, n, b, e.totalHeight, inPlace ? srcStep : 0, &l))
        return ZOF_CONV_NO_MEMORY;
    Work work;
    if (!allocate(work, l, mask != nullptr, n))
        return ZOF_CONV_NO_MEMORY;
    unsigned char *buffer = work.block;
    auto *rowA = reinterpret_cast<float *>(buffer + l.workBytes);
    auto *rowB = reinterpret_cast<float *>(buffer + l.workBytes + l.rowBytes);
    unsigned char *outRow = buffer + l.workBytes + 2 * l.rowBytes;
    int maskX = 0, maskY = 0;
    if (mask && mask->roi) {
        maskX = mask->roi->offsetX;
        maskY = mask->roi->offsetY;
    }
    // emit refills this one buffer for each output row, so the pointer is set once for the call.
    set->maskRow = work.maskBytes;
    if (Depth<T>::setup(set, s, isFP, 0) != 0)
        return ZOF_CONV_NO_MEMORY;

    // Neither cast can lose bits, since planWork refused any n or pitch above INT_MAX.
    const int count = static_cast<int>(n);
    const int pitch = static_cast<int>(l.pitch);
    // Samples of a pixel that reach the destination, from the output row.
    const int copied = F == Family::All        ? dstPixelStep
                       : F == Family::DstAlpha ? srcPixelStep
                       : F == Family::SrcAlpha ? srcPixelStep - 1
                                               : 1;
    // The pipeline may write straight into the destination only if it is to replace every sample
    // of the row: the alpha and Coi families leave gaps between pixels, and a mask leaves whole
    // pixels alone. Float output must also be word aligned. All other cases go through outRow and
    // the copy loop in emit.
    const bool direct = F == Family::All && !mask && (!kFloat || wordAligned(dstPtr, dstStep));
    // Makes output row j from the source position of its first anchor. The mask flags are expanded
    // before the convolution because set->maskRow points at them, and the copy loop then tests the
    // same bytes.
    auto emit = [&](long long j, const void *anchor) {
        unsigned char *dst = ownRowPtr(dstPtr, j, dstStep);
        if (mask) {
            // Flags are laid out like the output row, s bytes to a pixel. Coi has s = 1 and takes
            // the plain form; in both cases the flag of pixel k is at k * s.
            if (F == Family::Coi)
                ownBitsToBytes(mask, maskX, static_cast<int>(maskY + j), width, work.maskBytes);
            else
                ownBitsToBytesRepeat(mask, maskX, static_cast<int>(maskY + j), width, work.maskBytes, s);
        }
        // Float output needs no conversion, so the final floats go where rowB would be and the
        // byte output is null. The integer depths keep rowB as an intermediate row and get their
        // samples in the last buffer.
        if (kFloat)
            ownConvolveRow(anchor, 2, s, pitch, count, rowA, reinterpret_cast<float *>(direct ? dst : outRow),
                           nullptr, set);
        else
            ownConvolveRow(anchor, 2, s, pitch, count, rowA, rowB, direct ? dst : outRow, set);
        if (direct)
            return;
        // Copies pixel by pixel because source and destination pixels can differ in size. For
        // SrcAlpha with 16-bit samples, s = 4 and dstPixelStep = 3, pixel 10 is read at byte 80,
        // written at byte 60, and 6 bytes are copied. For DstAlpha the destination samples after
        // the copied ones keep their values.
        for (int k = 0; k < width; ++k)
            if (!mask || work.maskBytes[static_cast<ptrdiff_t>(k) * s])
                memcpy(dst + static_cast<ptrdiff_t>(k) * dstPixelStep * b, outRow + static_cast<ptrdiff_t>(k) * s * b,
                       static_cast<size_t>(copied) * b);
    };

    const long long left = static_cast<long long>(e.maxAnchorX) * srcPixelStep * b;
    // The anchor is the source pixel itself, and the pipeline steps between the window's rows by
    // srcStep, which planWork stored as the pitch. Nothing is loaded, so no blocks are needed.
    if (inPlace) {
        for (int j = 0; j < height; ++j)
            emit(j, ownRowPtr(srcPtr, j, srcStep));
        return ZOF_CONV_DONE;
    }
    // Loaded row 0 is the source row maxAnchorY above the rectangle, starting maxAnchorX pixels to
    // its left: the top left corner of the first window.
    const unsigned char *top = ownRowPtr(srcPtr, -e.maxAnchorY, srcStep) - left;
    const int loadCount = static_cast<int>(span * s);
    // Fills one work row with span * s floats. Integer samples are converted, with a stride of
    // srcPixelStep for Coi and 1 otherwise. Float sources come here only for Coi or when not word
    // aligned, so they are fetched with ownLoad or memcpy rather than through a float pointer.
    auto load = [&](long long r, unsigned char *row) {
        const unsigned char *from = ownRowPtr(top, r, srcStep);
        auto *to = reinterpret_cast<float *>(row);
        if (!kFloat)
            ownConvDepthToFloats(from, to, F == Family::Coi ? srcPixelStep : 1, loadCount, Depth<T>::kBits,
                                 Depth<T>::kFlags);
        else if (F == Family::Coi)
            for (int i = 0; i < loadCount; ++i)
                to[i] = ownLoad<float>(from, static_cast<ptrdiff_t>(i) * srcPixelStep);
        else
            memcpy(to, from, static_cast<size_t>(loadCount) * 4);
    };
    // The way from a window's top left corner to its anchor, undoing the shift in top. With both
    // anchors 2, s = 3 and a pitch of 1232, it is 2464 + 24 = 2488 bytes.
    const long long anchorOffset = e.maxAnchorY * l.pitch + static_cast<long long>(e.maxAnchorX) * s * 4;
    runBlocks(buffer, l.pitch, e.totalHeight, height, load,
              [&](long long j, unsigned char *windowTop) { emit(j, windowTop + anchorOffset); });
    return ZOF_CONV_DONE;
}

} // namespace

// kExact keeps its default of false here, so each function made by this macro uses the float
// pipeline, ownConvAll8uPlain included.
#define ZOF_CONV_MEMBER(name, T, family)                                                            \
    int name(const void *srcPtr, int srcStep, int srcPixelStep, void *dstPtr, int dstStep,         \
             int dstPixelStep, int isFP, int width, int height, ZofImage *mask, ZofKernelSet *set) \
    {                                                                                               \
        return convRect<T, family>(srcPtr, srcStep, srcPixelStep, dstPtr, dstStep, dstPixelStep,   \
                                   isFP, width, height, mask, set);                                 \
    }

ZOF_CONV_MEMBER(ownConvAll8uPlain, uint8_t, Family::All)
ZOF_CONV_MEMBER(ownConvAll8s, int8_t, Family::All)
ZOF_CONV_MEMBER(ownConvAll16u, uint16_t, Family::All)
ZOF_CONV_MEMBER(ownConvAll16s, int16_t, Family::All)
ZOF_CONV_MEMBER(ownConvAll32s, int32_t, Family::All)
ZOF_CONV_MEMBER(ownConvAll32f, float, Family::All)
ZOF_CONV_MEMBER(ownConvDstAlpha8u, uint8_t, Family::DstAlpha)
ZOF_CONV_MEMBER(ownConvDstAlpha8s, int8_t, Family::DstAlpha)
ZOF_CONV_MEMBER(ownConvDstAlpha16u, uint16_t, Family::DstAlpha)
ZOF_CONV_MEMBER(ownConvDstAlpha16s, int16_t, Family::DstAlpha)
ZOF_CONV_MEMBER(ownConvDstAlpha32s, int32_t, Family::DstAlpha)
ZOF_CONV_MEMBER(ownConvDstAlpha32f, float, Family::DstAlpha)
ZOF_CONV_MEMBER(ownConvSrcAlpha8u, uint8_t, Family::SrcAlpha)
ZOF_CONV_MEMBER(ownConvSrcAlpha8s, int8_t, Family::SrcAlpha)
ZOF_CONV_MEMBER(ownConvSrcAlpha16u, uint16_t, Family::SrcAlpha)
ZOF_CONV_MEMBER(ownConvSrcAlpha16s, int16_t, Family::SrcAlpha)
ZOF_CONV_MEMBER(ownConvSrcAlpha32s, int32_t, Family::SrcAlpha)
ZOF_CONV_MEMBER(ownConvSrcAlpha32f, float, Family::SrcAlpha)
ZOF_CONV_MEMBER(ownConvCoi8u, uint8_t, Family::Coi)
ZOF_CONV_MEMBER(ownConvCoi8s, int8_t, Family::Coi)
ZOF_CONV_MEMBER(ownConvCoi16u, uint16_t, Family::Coi)
ZOF_CONV_MEMBER(ownConvCoi16s, int16_t, Family::Coi)
ZOF_CONV_MEMBER(ownConvCoi32s, int32_t, Family::Coi)
ZOF_CONV_MEMBER(ownConvCoi32f, float, Family::Coi)
#undef ZOF_CONV_MEMBER

int ownConvAll8u(const void *srcPtr, int srcStep, int srcPixelStep, void *dstPtr, int dstStep,
                 int dstPixelStep, int isFP, int width, int height, ZofImage *mask, ZofKernelSet *set)
{
    // The one instantiation with kExact true; it differs from ownConvAll8uPlain only in trying the
    // exact rows first.
    return convRect<uint8_t, Family::All, true>(srcPtr, srcStep, srcPixelStep, dstPtr, dstStep,
                                                dstPixelStep, isFP, width, height, mask, set);
}

// ---- 1U ------------------------------------------------------------------

void ownBitsToFloats(const ZofImage *image, int x, int y, int count, float *dst)
{
    const unsigned char *row = ownRowPtr(image->imageData, y, image->widthStep);
    // Clips the run to the image's width, in 64 bits so that a negative x cannot overflow. With
    // width 100, x = 95 and count 10, entries 0 .. 4 are written; with x = -3 writing starts at
    // entry 3. Entries outside the image are left as they were, and y is not clipped at all.
    const long long end = static_cast<long long>(image->width) - x < count ? static_cast<long long>(image->width) - x
                                                                           : count;
    for (long long i = x < 0 ? -static_cast<long long>(x) : 0; i < end; ++i) {
        const long long bit = x + i;
        // The leftmost pixel is the top bit of its byte: pixel 10 is in byte 1, shifted down by 5.
        dst[i] = ((row[bit >> 3] >> (7 - (bit & 7))) & 1) ? 1.0f : 0.0f;
    }
}

void ownBitsToBytesRepeat(const ZofImage *image, int x, int y, int count, unsigned char *dst,
                          int repeat)
{
    const unsigned char *row = ownRowPtr(image->imageData, y, image->widthStep);
    const long long end = static_cast<long long>(image->width) - x < count ? static_cast<long long>(image->width) - x
                                                                           : count;
    for (long long i = x < 0 ? -static_cast<long long>(x) : 0; i < end; ++i) {
        const long long bit = x + i;
        // 255 has all bits set, so a flag works as a byte mask as well as a truth value.
        const unsigned char v = ((row[bit >> 3] >> (7 - (bit & 7))) & 1) ? 255 : 0;
        // With repeat 3, pixel 4 fills bytes 12 .. 14.
        for (int k = 0; k < repeat; ++k)
            dst[i * repeat + k] = v;
    }
}

void ownBitsToBytes(const ZofImage *image, int x, int y, int count, unsigned char *dst)
{
    ownBitsToBytesRepeat(image, x, y, count, dst, 1);
}

// The reverse of ownBitsToBytes, with the same clipping: any nonzero byte sets its bit and zero
// clears it. Null flags mean that every pixel inside the image is written.
void ownBytesToBits(ZofImage *image, int x, int y, int count, const unsigned char *bytes,
                    const unsigned char *flags)
{
    unsigned char *row = ownRowPtr(image->imageData, y, image->widthStep);
    const long long end = static_cast<long long>(image->width) - x < count ? static_cast<long long>(image->width) - x
                                                                           : count;
    for (long long i = x < 0 ? -static_cast<long long>(x) : 0; i < end; ++i) {
        if (flags && !flags[i])
            continue;
        const long long bit = x + i;
        const unsigned char m = static_cast<unsigned char>(0x80u >> (bit & 7));
        // Changes one bit and puts the other seven back, so pixels beside the rectangle that share
        // its first or last byte survive. Pixel 10 has the mask 0x20 in byte 1.
        row[bit >> 3] = static_cast<unsigned char>(bytes[i] ? (row[bit >> 3] | m) : (row[bit >> 3] & ~m));
    }
}

// Follows the block path of convRect with one sample a pixel, unpacking bits to floats on the way
// in and packing bytes to bits on the way out. Source and destination must both have a ROI, since
// their offsets are read without a test; only the mask may lack one.
int ownConv1u(ZofImage *srcImage, ZofImage *dstImage, int isFP, int width, int height,
              ZofImage *mask, ZofKernelSet *set)
{
    if (width <= 0 || height <= 0)
        return 0;
    ZofKernelExtent e;
    ownGetKernelSetExtent(set->kernels, set->nKernels, &e);
    const long long span = static_cast<long long>(width) + e.totalWidth - 1;
    Layout l;
    if (!planWork(span, 1, width, 1, e.totalHeight, 0, &l))
        return ZOF_CONV_NO_MEMORY;
    Work work;
    if (!allocate(work, l, mask != nullptr, width))
        return ZOF_CONV_NO_MEMORY;
    unsigned char *buffer = work.block;
    auto *rowA = reinterpret_cast<float *>(buffer + l.workBytes);
    auto *rowB = reinterpret_cast<float *>(buffer + l.workBytes + l.rowBytes);
    unsigned char *outRow = buffer + l.workBytes + 2 * l.rowBytes;
    int maskX = 0, maskY = 0;
    if (mask && mask->roi) {
        maskX = mask->roi->offsetX;
        maskY = mask->roi->offsetY;
    }
    set->maskRow = work.maskBytes;
    if (ownConvSetup1u(set, 1, isFP, 0) != 0)
        return ZOF_CONV_NO_MEMORY;

    const ZofROI *s = srcImage->roi, *d = dstImage->roi;
    // The top left corner of the first window, in image coordinates. x0 is negative when the
    // kernel reaches past the left edge, and ownBitsToFloats then skips those columns.
    const long long x0 = static_cast<long long>(s->offsetX) - e.maxAnchorX;
    const long long y0 = static_cast<long long>(s->offsetY) - e.maxAnchorY;
    const int pitch = static_cast<int>(l.pitch);
    auto load = [&](long long r, unsigned char *row) {
        ownBitsToFloats(srcImage, static_cast<int>(x0), static_cast<int>(y0 + r), static_cast<int>(span),
                        reinterpret_cast<float *>(row));
    };
    // One float a pixel, so each anchor column is 4 bytes.
    const long long anchorOffset = e.maxAnchorY * l.pitch + e.maxAnchorX * 4LL;
    runBlocks(buffer, l.pitch, e.totalHeight, height, load, [&](long long j, unsigned char *windowTop) {
        if (mask)
            ownBitsToBytes(mask, maskX, static_cast<int>(maskY + j), width, work.maskBytes);
        ownConvolveRow(windowTop + anchorOffset, 2, 1, pitch, width, rowA, rowB, outRow, set);
        // Packed bits cannot be written by the pipeline, so each row goes through outRow. Under a
        // mask, pixels whose flag is zero keep their destination bit.
        ownBytesToBits(dstImage, d->offsetX, static_cast<int>(d->offsetY + j), width, outRow,
                       mask ? work.maskBytes : nullptr);
    });
    return ZOF_CONV_DONE;
}
