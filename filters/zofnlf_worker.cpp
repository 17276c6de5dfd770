// The fixed-filter worker: one piece of output from the kernel of its filter
// type, depth and layout, written straight into the destination or, under
// masks, row by row through a temporary row and a masked row copy.
#include <stdint.h>

#include "core/ownmem.h"
#include "core/ownsample.h"
#include "filters/zofnlf.h"
#include "filters/zofnlf_kernels.h"

// ---- the kernel tables ----------------------------------------------------

#define ZOF_DEPTH_ROW(filter, form)                                                                                    \
    own##filter##_8u##form, own##filter##_8s##form, own##filter##_16u##form, own##filter##_16s##form,                  \
        own##filter##_32s##form, own##filter##_32f##form
// Entries run filter type first, then depth, so the order of filters and of depths is part of the
// lookup: the worker indexes with type * 6 + depth. Eleven types of six depths give the 66
// entries. Type 8 repeats the Laplace3x3 kernels of type 4. Type 6 at 16u, the third depth, is
// entry 6 * 6 + 2 = 38.
#define ZOF_TYPES(form)                                                                                                \
    {                                                                                                                  \
        ZOF_DEPTH_ROW(PrewittX3x3, form), ZOF_DEPTH_ROW(PrewittY3x3, form), ZOF_DEPTH_ROW(SobelX3x3, form),            \
            ZOF_DEPTH_ROW(SobelY3x3, form), ZOF_DEPTH_ROW(Laplace3x3, form), ZOF_DEPTH_ROW(Laplace5x5, form),          \
            ZOF_DEPTH_ROW(Gauss3x3, form), ZOF_DEPTH_ROW(Gauss5x5, form), ZOF_DEPTH_ROW(Laplace3x3, form),             \
            ZOF_DEPTH_ROW(Hipass5x5, form), ZOF_DEPTH_ROW(Sharpen3x3, form)                                            \
    }

// The three tables share one slot numbering; they differ only in the pixel layout and the kernel
// signature that goes with it.
const ZofFixedKernelCn ownFixedKernelsCn[66] = ZOF_TYPES(Cn);
const ZofFixedKernelCn ownFixedKernelsCoi[66] = ZOF_TYPES(Coi);
const ZofFixedKernelC1 ownFixedKernelsC1[66] = ZOF_TYPES(C1);

// One-bit images have a single depth, so the filter type is the index by itself. The list stops at
// type 9: Sharpen3x3, type 10, has no one-bit kernel, and fixed1u must turn it away before
// indexing.
#define ZOF_TYPES_1U(form)                                                                                             \
    {                                                                                                                  \
        ownPrewittX3x3_##form, ownPrewittY3x3_##form, ownSobelX3x3_##form, ownSobelY3x3_##form,                        \
            ownLaplace3x3_##form, ownLaplace5x5_##form, ownGauss3x3_##form, ownGauss5x5_##form,                        \
            ownLaplace3x3_##form, ownHipass5x5_##form                                                                  \
    }

const ZofFixedKernel1u ownFixedKernels1u[10] = ZOF_TYPES_1U(1u);
const ZofFixedKernel1uMask ownFixedKernels1uMask[10] = ZOF_TYPES_1U(1uMask);
const ZofFixedKernel1uMask2 ownFixedKernels1uMask2[10] = ZOF_TYPES_1U(1uMask2);

#undef ZOF_TYPES_1U
#undef ZOF_TYPES
#undef ZOF_DEPTH_ROW

// ---- scratch ---------------------------------------------------------------

namespace {

// Any size from 2^40 on is beyond every allocation: products are capped
// there rather than allowed to wrap.
const long long kTooLarge = 1LL << 40;

// The temporary rows of a masked piece: a band that stays in the caches.
const long long kBandBytes = 256 * 1024;

// Dividing first tests the product without forming it, so the multiplication cannot overflow. With
// b = 3 the limit for a is 2^40 / 3 = 366503875925; anything larger yields the cap. The callers'
// later factor of 4 gives at most 2^42, which still fits.
long long capped(long long a, long long b)
{
    if (a <= 0 || b <= 0)
        return 0;
    return a > kTooLarge / b ? kTooLarge : a * b;
}

} // namespace

// Sizes are in four-byte words; the caller multiplies by 4 for bytes. The 12 w of types 5 and 7
// covers their three tap rings of 5 + 4 + 3 rows. For example, type 5 with w = 100 and ch = 3
// needs (1200 + 20) * 3 = 3660 words. A kernel that keeps more rows needs its case raised here.
long long ownFixedScratchWords(int filterType, long long w, long long ch)
{
    switch (filterType) {
    case 0: case 1: case 2: case 3: case 6: return capped(3 * w + 6, ch);
    case 4: case 8: case 10: return capped(5 * w + 6, ch);
    case 5: case 7: return capped(12 * w + 20, ch);
    case 9: return capped(9 * w + 20, ch);
    default: return 0;
    }
}

// The same unit and type numbers for one-bit images, without a channel factor. Type 9 takes 8 w
// here against 9 w above, so the two functions are not interchangeable.
long long ownFixedScratchWords1u(int filterType, long long w)
{
    switch (filterType) {
    case 0: case 1: case 2: case 3: case 6: return 3 * w + 6;
    case 4: case 8: return 5 * w + 6;
    case 5: case 7: return 12 * w + 20;
    case 9: return 8 * w + 20;
    default: return 0;
    }
}

// ---- the worker ------------------------------------------------------------------

namespace {

// Mask rows of a piece: the byte and bit of its first output pixel, stepped
// by the mask image's row step.
struct MaskRows {
    const unsigned char *first = nullptr;
    unsigned char bit = 0;
    int step = 0;
    // Without a mask, first stays null and row() must not be called; the worker uses only the mask
    // objects whose image is present.
    MaskRows(const ZofImage *mask, int row, int col)
    {
        if (mask) {
            first = ownGetMaskBit(mask, row, col, &bit);
            step = mask->widthStep;
        }
    }
    // The bit is the same for all rows because the step is in whole bytes. The product is formed
    // in long long, as i is.
    const unsigned char *row(long long i) const { return first + static_cast<ptrdiff_t>(i * step); }
};

// Owns one aligned allocation for a scope, so every early return frees it; copying is deleted
// because two owners would free it twice. The caller must test p, and ownAlignedFree receives p
// even when it is null.
struct Block {
    void *p;
    explicit Block(long long bytes) : p(ownAlignedAllocSize(bytes)) {}
    ~Block() { ownAlignedFree(p); }
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;
};

// Handles a one-bit piece in a single kernel call, writing straight to the destination: here the
// kernels take the masks themselves and no temporary rows are needed.
int fixed1u(const ZofFilterCall &k, int type, const unsigned char *src, unsigned char *dst)
{
    if (type < 0 || type > 9)
        return ZOF_STS_OK;
    // A pixel column splits into a byte offset and a bit mask, leftmost pixel in the top bit.
    // Column 13 is byte 1 with bit 0x80 >> 5 = 0x04.
    src += k.srcX >> 3;
    dst += k.dstX >> 3;
    const int srcBit = 0x80 >> (k.srcX & 7), dstBit = 0x80 >> (k.dstX & 7);
    Block scratch(4 * ownFixedScratchWords1u(type, k.width));
    if (!scratch.p)
        return ZOF_STS_NO_MEMORY;
    const MaskRows sm(k.srcMask, k.srcMaskY, k.srcMaskX), dm(k.dstMask, k.dstMaskY, k.dstMaskX);
    if (k.srcMask && k.dstMask)
        ownFixedKernels1uMask2[type](src, dst, k.srcStep, k.dstStep, k.width, k.height, scratch.p, srcBit, dstBit,
                                     sm.first, dm.first, sm.step, dm.step, sm.bit, dm.bit);
    else if (k.srcMask || k.dstMask) {
        // The one-mask kernel is not told which image the mask belongs to, so either side's mask
        // goes the same way.
        const MaskRows &m = k.srcMask ? sm : dm;
        ownFixedKernels1uMask[type](src, dst, k.srcStep, k.dstStep, k.width, k.height, scratch.p, srcBit, dstBit,
                                    m.first, m.step, m.bit);
    } else
        ownFixedKernels1u[type](src, dst, k.srcStep, k.dstStep, k.width, k.height, scratch.p, srcBit, dstBit);
    return ZOF_STS_OK;
}

} // namespace

// Empty pieces and unsupported types or depths return ZOF_STS_OK with nothing written; the only
// failure reported is a failed allocation.
int ownFixedFilter(const ZofFilterCall *call)
{
    const ZofFilterCall &k = *call;
    const int type = k.desc->filterType;
    if (k.width <= 0 || k.height <= 0)
        return ZOF_STS_OK;
    const unsigned char *src =
        reinterpret_cast<const unsigned char *>(k.srcData) + static_cast<ptrdiff_t>(static_cast<long long>(k.srcY) * k.srcStep);
    unsigned char *dst =
        reinterpret_cast<unsigned char *>(k.dstData) + static_cast<ptrdiff_t>(static_cast<long long>(k.dstY) * k.dstStep);
    // This must come before the column offsets below, which count whole bytes per pixel.
    if (k.depthIndex == 0)
        return fixed1u(k, type, src, dst);
    if (type < 0 || type > 10 || k.depthIndex < 1 || k.depthIndex > 6)
        return ZOF_STS_OK;

    // Depths 0 to 5 are 8u, 8s, 16u, 16s, 32s and 32f. Halving pairs those of equal size, so size
    // is 0, 1 or 2 and an element takes 1, 2 or 4 bytes.
    const int depth = k.depthIndex - 1;
    const int size = depth >> 1; // element size index
    const long long bytes = 1LL << size;
    // Interleaved data with one channel is laid out like a plane and takes the plane path.
    const bool interleaved = k.dataOrder == ZOF_ORDER_INTERLEAVED && k.nChannels > 1;
    const long long pixel = bytes * (k.dataOrder == ZOF_ORDER_PLANAR ? 1 : k.nChannels);
    src += static_cast<ptrdiff_t>(k.srcX * pixel);
    dst += static_cast<ptrdiff_t>(k.dstX * pixel);
    const int slot = type * 6 + depth;

    const long long ch = interleaved ? k.nChannels : 1;
    Block scratch(4 * ownFixedScratchWords(type, k.width, ch));
    if (!scratch.p)
        return ZOF_STS_NO_MEMORY;
    // Under masks the kernel computes rows into a temporary block, then the
    // row copies move the selected pixels.  Rows are computed the same
    // whatever the call's height, except the float high-pass, whose box sums
    // run down the rows of a call: it keeps one row a call; other types take
    // bands of rows, each call recomputing only the window's extra rows.
    const bool masked = k.srcMask || k.dstMask;
    // Never zero here, since the width is positive and ch is at least 1, so the division below is
    // valid.
    const long long rowBytes = capped(capped(k.width, bytes), ch);
    int band = 1;
    // The test covers both four-byte depths, 4 and 5.
    if (masked && !(type == ZOF_FIXED_HIPASS_5X5 && depth >= 4)) {
        // A row of 1000 three-channel 8-bit pixels is 3000 bytes, so a band holds 262144 / 3000 =
        // 87 rows. A row longer than the whole budget gives 0 and falls back to one.
        const long long rows = kBandBytes / rowBytes;
        band = rows <= 1 ? 1 : rows >= k.height ? k.height : static_cast<int>(rows);
    }
    // Unmasked calls ask for 0 bytes and never use the result, so only masked ones test it.
    Block temp(masked ? capped(rowBytes, band) : 0);
    if (masked && !temp.p)
        return ZOF_STS_NO_MEMORY;
    const MaskRows sm(k.srcMask, k.srcMaskY, k.srcMaskX), dm(k.dstMask, k.dstMaskY, k.dstMaskX);
    const MaskRows &one = k.srcMask ? sm : dm;
    const bool two = k.srcMask && k.dstMask;
    const int tempStep = static_cast<int>(rowBytes);
    auto *tempRows = static_cast<unsigned char *>(temp.p);

    if (interleaved) {
        // Channels of interest count from 1, and the destination's decides whether one is in use.
        // Source and destination may differ: with 16-bit samples, srcCoi 2 and dstCoi 3 shift the
        // pointers by 2 and 4 bytes.
        const bool coi = k.dstCoi != 0;
        if (coi) {
            src += static_cast<ptrdiff_t>((k.srcCoi - 1) * bytes);
            dst += static_cast<ptrdiff_t>((k.dstCoi - 1) * bytes);
        }
        const ZofFixedKernelCn kernel = coi ? ownFixedKernelsCoi[slot] : ownFixedKernelsCn[slot];
        if (!masked) {
            kernel(src, dst, k.srcStep, k.dstStep, k.width, k.height, k.nChannels, scratch.p);
            return ZOF_STS_OK;
        }
        const ZofRowCopyN copy = coi ? ownFixedRowCopyCoi[size] : ownFixedRowCopyCn[size];
        const ZofRowCopyNMask2 copy2 = coi ? ownFixedRowCopyCoiMask2[size] : ownFixedRowCopyCnMask2[size];
        for (int i = 0; i < k.height; i += band) {
            // The last band takes what is left: 200 rows in bands of 87 go as 87, 87 and 26.
            const int rows = band < k.height - i ? band : k.height - i;
            kernel(ownRowPtr(src, i, k.srcStep), tempRows, k.srcStep, tempStep, k.width, rows, k.nChannels,
                   scratch.p);
            for (int r = 0; r < rows; ++r) {
                // Temporary rows restart at 0 in each band, while destination and mask rows count
                // from the top of the piece.
                const unsigned char *t = ownRowPtr(tempRows, r, tempStep);
                unsigned char *row = ownRowPtr(dst, i + r, k.dstStep);
                if (two)
                    copy2(t, row, k.width, k.nChannels, sm.row(i + r), sm.bit, dm.row(i + r), dm.bit);
                else
                    copy(t, row, k.width, k.nChannels, one.row(i + r), one.bit);
            }
        }
        return ZOF_STS_OK;
    }

    // One plane at a time: the plane of interest, or every plane.
    int planes = k.nChannels;
    // Here the channel offset is a whole plane, and the loop below then runs once from the shifted
    // pointers.
    if (k.dstCoi != 0) {
        src += static_cast<ptrdiff_t>((k.srcCoi - 1) * k.srcPlaneSize);
        dst += static_cast<ptrdiff_t>((k.dstCoi - 1) * k.dstPlaneSize);
        planes = 1;
    }
    const ZofFixedKernelC1 kernel = ownFixedKernelsC1[slot];
    for (int p = 0; p < planes; ++p) {
        const unsigned char *s = src + static_cast<ptrdiff_t>(p * k.srcPlaneSize);
        unsigned char *d = dst + static_cast<ptrdiff_t>(p * k.dstPlaneSize);
        if (!masked) {
            kernel(s, d, k.srcStep, k.dstStep, k.width, k.height, scratch.p);
            continue;
        }
        // The mask rows start again at the piece's first row for each plane.
        for (int i = 0; i < k.height; i += band) {
            const int rows = band < k.height - i ? band : k.height - i;
            // Scratch and temporary rows are reused by every band and plane, so a band must be
            // copied out before the next kernel call.
            kernel(ownRowPtr(s, i, k.srcStep), tempRows, k.srcStep, tempStep, k.width, rows, scratch.p);
            for (int r = 0; r < rows; ++r) {
                const unsigned char *t = ownRowPtr(tempRows, r, tempStep);
                unsigned char *row = ownRowPtr(d, i + r, k.dstStep);
                if (two)
                    ownFixedRowCopyC1Mask2[size](t, row, k.width, sm.row(i + r), sm.bit, dm.row(i + r), dm.bit);
                else
                    ownFixedRowCopyC1[size](t, row, k.width, one.row(i + r), one.bit);
            }
        }
    }
    return ZOF_STS_OK;
}
