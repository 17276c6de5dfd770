// The colour median kind of the filter engine: each output pixel takes the
// colour (first three channels) of the window pixel whose summed L1 distance
// to all the window's colours is least, the first such in window order.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "core/ownmem.h"
#include "core/ownsample.h"
#include "filters/zofnlf.h"
#include "filters/zofnlf_kinds.h"

namespace {

// pos counts samples and channelBytes counts bytes, so only pos is scaled by the sample size.
// Widening to int32_t keeps the value of each 8-bit and 16-bit type, sign included. index counts
// colours of three ints, not ints.
template <class T>
void gather(const unsigned char *srcRow, long long pos, long long channelBytes, int32_t *colours, long long index)
{
    const unsigned char *p = srcRow + pos * static_cast<long long>(sizeof(T));
    int32_t *c = colours + 3 * index;
    c[0] = static_cast<int32_t>(ownLoad<T>(p));
    c[1] = static_cast<int32_t>(ownLoad<T>(p + channelBytes));
    c[2] = static_cast<int32_t>(ownLoad<T>(p + 2 * channelBytes));
}

// The inverse of gather. The narrowing casts lose nothing, because the components are ones gather
// read from a source of the same depth.
template <class T>
void put(int32_t c0, int32_t c1, int32_t c2, unsigned char *dstRow, long long pos, long long channelBytes)
{
    unsigned char *p = dstRow + pos * static_cast<long long>(sizeof(T));
    ownStore<T>(p, static_cast<T>(c0));
    ownStore<T>(p + channelBytes, static_cast<T>(c1));
    ownStore<T>(p + 2 * channelBytes, static_cast<T>(c2));
}

} // namespace

// The named functions give each template instance an ordinary address for the tables below and for
// the 32S choice in the worker.
void ownColorGather8u(const unsigned char *srcRow, long long pos, long long channelBytes, int32_t *colours,
                      long long index)
{
    gather<uint8_t>(srcRow, pos, channelBytes, colours, index);
}
void ownColorGather8s(const unsigned char *srcRow, long long pos, long long channelBytes, int32_t *colours,
                      long long index)
{
    gather<int8_t>(srcRow, pos, channelBytes, colours, index);
}
void ownColorGather16u(const unsigned char *srcRow, long long pos, long long channelBytes, int32_t *colours,
                       long long index)
{
    gather<uint16_t>(srcRow, pos, channelBytes, colours, index);
}
void ownColorGather16s(const unsigned char *srcRow, long long pos, long long channelBytes, int32_t *colours,
                       long long index)
{
    gather<int16_t>(srcRow, pos, channelBytes, colours, index);
}
void ownColorGather32(const unsigned char *srcRow, long long pos, long long channelBytes, int32_t *colours,
                      long long index)
{
    gather<int32_t>(srcRow, pos, channelBytes, colours, index);
}
// Serves 8S as well: a component of -5 becomes 251, the byte 0xFB, which is also how int8_t holds
// -5.
void ownColorPut8u(int32_t c0, int32_t c1, int32_t c2, unsigned char *dstRow, long long pos, long long channelBytes)
{
    put<uint8_t>(c0, c1, c2, dstRow, pos, channelBytes);
}
void ownColorPut16u(int32_t c0, int32_t c1, int32_t c2, unsigned char *dstRow, long long pos, long long channelBytes)
{
    put<uint16_t>(c0, c1, c2, dstRow, pos, channelBytes);
}
void ownColorPut16s(int32_t c0, int32_t c1, int32_t c2, unsigned char *dstRow, long long pos, long long channelBytes)
{
    put<int16_t>(c0, c1, c2, dstRow, pos, channelBytes);
}
void ownColorPut32(int32_t c0, int32_t c1, int32_t c2, unsigned char *dstRow, long long pos, long long channelBytes)
{
    put<int32_t>(c0, c1, c2, dstRow, pos, channelBytes);
}

// Both tables are indexed by depthIndex - 1, so 8U (1) is entry 0 and 16S (4) is entry 3. 32S has
// no entry and must be chosen separately.
const ZofColorGather ownColorGatherTable[4] = {ownColorGather8u, ownColorGather8s, ownColorGather16u,
                                               ownColorGather16s};
const ZofColorPut ownColorPutTable[4] = {ownColorPut8u, ownColorPut8u, ownColorPut16u, ownColorPut16s};

// 64-bit sums: 16-bit colours reach 3 x 65535 a pair, beyond 32 bits once a
// window holds more than 10923 of them; 32S differences need 33 bits.
void ownColorMedianInt(int32_t *result, const int32_t *colours, long long *sums, long long N)
{
    for (long long k = 0; k < N; ++k)
        sums[k] = 0;
    // The distance is symmetric, so each pair is measured once and added to both sums. A 3x3
    // window takes 36 distances for each output pixel, and the cost grows with the square of N.
    for (long long k = 0; k < N; ++k) {
        const int32_t *a = colours + 3 * k;
        for (long long l = k + 1; l < N; ++l) {
            const int32_t *b = colours + 3 * l;
            const long long d = llabs(static_cast<long long>(a[0]) - b[0]) + llabs(static_cast<long long>(a[1]) - b[1]) +
                                llabs(static_cast<long long>(a[2]) - b[2]);
            sums[k] += d;
            sums[l] += d;
        }
    }
    // The strict comparison keeps the earliest colour on a tie. For colours (0,0,0), (10,0,0),
    // (12,0,0) the sums are 22, 12 and 14, so m is 1. With N = 1 neither loop finds a pair and
    // colour 0 is taken.
    long long m = 0;
    for (long long k = 1; k < N; ++k)
        if (sums[k] < sums[m])
            m = k;
    memcpy(result, colours + 3 * m, 3 * sizeof(int32_t));
}

// Single precision throughout, each operation rounded: the distance
// fl(fl(|fl(a0 - b0)| + |fl(a1 - b1)|) + |fl(a2 - b2)|), each sum gaining it.
void ownColorMedianFloat(float *result, const float *colours, float *sums, long long N)
{
    for (long long k = 0; k < N; ++k)
        sums[k] = 0.0f;
    for (long long k = 0; k < N; ++k) {
        const float *a = colours + 3 * k;
        for (long long l = k + 1; l < N; ++l) {
            const float *b = colours + 3 * l;
            // The order of these additions fixes the rounding, and a rounding difference can
            // change which sum is least. Regrouping them could therefore select another pixel.
            float d = fabsf(a[0] - b[0]) + fabsf(a[1] - b[1]);
            d = d + fabsf(a[2] - b[2]);
            sums[k] = sums[k] + d;
            sums[l] = sums[l] + d;
        }
    }
    // A NaN component makes every sum NaN once the window has two or more pixels. All comparisons
    // are then false and the first colour of the window is taken.
    long long m = 0;
    for (long long k = 1; k < N; ++k)
        if (sums[k] < sums[m])
            m = k;
    memcpy(result, colours + 3 * m, 3 * sizeof(float));
}

namespace {

const long long kTooLarge = 1LL << 40;

// Dividing before multiplying keeps the product from overflowing: N can come near 2^62, and 12
// times that does not fit 64 bits. Larger products come out as 2^40.
long long capped(long long a, long long b) { return a <= 0 || b <= 0 ? 0 : a > kTooLarge / b ? kTooLarge : a * b; }

// Owns one work buffer and frees it on every return path. Copying is deleted because two owners
// would free the same pointer twice.
struct Block {
    void *p;
    explicit Block(long long bytes) : p(ownAlignedAllocSize(bytes)) {}
    ~Block() { ownAlignedFree(p); }
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;
};

// Bit 0 is the high bit of the first byte: k = 10 reads byte 1, shifted right by 5, which is mask
// 0x20.
inline bool bitAt(const unsigned char *row, long long k) { return (row[k >> 3] >> (7 - (k & 7))) & 1; }
// Turns a mask bit back into its position in the byte: 0x80 gives 0, 0x20 gives 2. The bit must
// not be 0, for which __builtin_clz is undefined.
inline int offsetOf(unsigned bit) { return __builtin_clz(bit & 0xFFu) - 24; }

} // namespace

// Both buffers are obtained before the first store, so a failed allocation leaves the piece
// unwritten. They are then refilled for each output pixel.
int ownColorMedianFilter(const ZofFilterCall *call)
{
    const ZofFilterCall &k = *call;
    // A channel of interest on either image, too few channels or 1U bits:
    // no effect, nothing read.
    if (k.dstCoi != 0 || k.srcCoi != 0 || k.depthIndex < 1 || k.depthIndex > 6 || k.nChannels < 3 || k.width <= 0 ||
        k.height <= 0 || k.desc->nCols <= 0 || k.desc->nRows <= 0)
        return ZOF_STS_OK;
    const int nCols = k.desc->nCols, nRows = k.desc->nRows;
    const long long N = static_cast<long long>(nCols) * nRows;
    const bool isFloat = k.depthIndex == 6;
    // Twelve bytes a colour: three 4-byte components, int32_t or float.
    Block colours(capped(N, 12));
    if (!colours.p)
        return ZOF_STS_NO_MEMORY;
    Block sums(capped(N, isFloat ? 4 : 8));
    if (!sums.p)
        return ZOF_STS_NO_MEMORY;

    // Bytes per sample. In 16U interleaved data with three channels, pixel 5 is sample 15 and its
    // channels lie at bytes 30, 32 and 34 of the row. In planar data it is sample 5, at byte 10 of
    // the row in each plane.
    const long long b = k.depthIndex <= 2 ? 1 : k.depthIndex <= 4 ? 2 : 4;
    const bool pixelOrder = k.dataOrder == ZOF_ORDER_INTERLEAVED;
    const long long pixel = pixelOrder ? k.nChannels : 1;
    const long long srcChannel = pixelOrder ? b : k.srcPlaneSize, dstChannel = pixelOrder ? b : k.dstPlaneSize;
    // For 32F the masked index is 1, which stays inside the table, but the float branches below
    // never call either pointer.
    const ZofColorGather gatherColour = k.depthIndex == 5 ? ownColorGather32 : ownColorGatherTable[(k.depthIndex - 1) & 3];
    const ZofColorPut putColour = k.depthIndex == 5 ? ownColorPut32 : ownColorPutTable[(k.depthIndex - 1) & 3];
    auto *c = static_cast<int32_t *>(colours.p);
    auto *cf = static_cast<float *>(colours.p);

    for (int i = 0; i < k.height; ++i) {
        unsigned char b1 = 0, b2 = 0;
        const unsigned char *m1 = k.srcMask ? ownGetMaskBit(k.srcMask, k.srcMaskY + i, k.srcMaskX, &b1) : nullptr;
        const unsigned char *m2 = k.dstMask ? ownGetMaskBit(k.dstMask, k.dstMaskY + i, k.dstMaskX, &b2) : nullptr;
        unsigned char *dstRow = ownRowPtr(k.dstData, static_cast<long long>(k.dstY) + i, k.dstStep);
        for (int j = 0; j < k.width; ++j) {
            // Tested before the window is gathered, so a masked pixel costs no distance work and
            // its destination keeps its value. The offset is needed because the first pixel may
            // sit inside a byte: from bit 0x20, j = 7 is bit 9 of the row.
            if ((m1 && !bitAt(m1, offsetOf(b1) + j)) || (m2 && !bitAt(m2, offsetOf(b2) + j)))
                continue;
            // Runs row by row from the window's top-left pixel, which is the order that decides
            // ties.
            long long index = 0;
            for (int r = 0; r < nRows; ++r) {
                const unsigned char *srcRow = ownRowPtr(k.srcData, static_cast<long long>(k.srcY) + i + r, k.srcStep);
                for (int x = 0; x < nCols; ++x, ++index) {
                    // srcX and srcY already have the anchor subtracted by the engine, so r and x
                    // count from 0 here.
                    const long long pos = (static_cast<long long>(k.srcX) + j + x) * pixel;
                    if (isFloat) {
                        const unsigned char *p = srcRow + pos * 4;
                        for (int n = 0; n < 3; ++n)
                            cf[3 * index + n] = ownLoad<float>(p + n * srcChannel);
                    } else {
                        gatherColour(srcRow, pos, srcChannel, c, index);
                    }
                }
            }
            // Only the first three channels are stored; a fourth channel in the destination keeps
            // its value.
            const long long pos = (static_cast<long long>(k.dstX) + j) * pixel;
            if (isFloat) {
                float chosen[3];
                ownColorMedianFloat(chosen, cf, static_cast<float *>(sums.p), N);
                for (int n = 0; n < 3; ++n)
                    ownStore<float>(dstRow + pos * 4 + n * dstChannel, chosen[n]);
            } else {
                int32_t chosen[3];
                ownColorMedianInt(chosen, c, static_cast<long long *>(sums.p), N);
                putColour(chosen[0], chosen[1], chosen[2], dstRow, pos, dstChannel);
            }
        }
    }
    return ZOF_STS_OK;
}
