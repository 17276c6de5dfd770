// Morphology row drivers: the common rectangle is walked row by row and
// channel by channel; the rows a square window needs are kept in a ring of
// padded rows, a window kernel makes each output row, and the row is stored
// directly or through the destination's tiles, blended with the mask row
// when there is a mask.
//
// In place (both copies over the same pixels and ROI) gives the out-of-place
// result: output row i overwrites source row sy + i, which entered the ring
// before; every row that enters later lies below it, and the masked store
// reads the destination row just before writing it.
#include "filters/ownMorph.h"

#include <string.h>

#include "core/ownmem.h"
#include "core/ownsample.h"

namespace {

struct Geometry {
    int64_t a, r;
    int64_t w, h;
    int64_t sx, sy, dx, dy;
    int64_t count;  // samples of a padded row
    int64_t stride; // bytes between ring slots
    int bits;       // bits per sample
};

// Slots are whole 8-byte units, so the 1U column step's 32-bit words and the
// blend's words stay within a slot.
Geometry geometryOf(const ZofImage *srcCopy, const ZofImage *dstCopy, int64_t a)
{
    Geometry g;
    g.a = a;
    g.r = a >> 1;
    g.w = srcCopy->roi->width;
    g.h = srcCopy->roi->height;
    g.sx = srcCopy->roi->offsetX;
    g.sy = srcCopy->roi->offsetY;
    g.dx = dstCopy->roi->offsetX;
    g.dy = dstCopy->roi->offsetY;
    g.count = g.w + a - 1;
    g.bits = static_cast<int>(srcCopy->depth & ~ZOF_DEPTH_SIGN);
    const int64_t bytes = g.bits == 1 ? (g.count + 7) >> 3 : g.count * (g.bits / 8);
    g.stride = (bytes + 7) / 8 * 8;
    return g;
}

// A ring of a + 1 slots, or null when that many bytes cannot be had.
unsigned char *allocateRing(const Geometry &g)
{
    const int64_t limit = 0x7FFFFFFFLL;
    if (g.a + 1 > limit / g.stride)
        return nullptr;
    return static_cast<unsigned char *>(ownAlignedAllocSize((g.a + 1) * g.stride));
}

// Element `to` of a padded row takes the value of element `from`.
void copyElement(void *row, int64_t to, int64_t from, int bits)
{
    unsigned char *p = static_cast<unsigned char *>(row);
    switch (bits) {
    case 1: {
        const int bit = (p[from >> 3] >> (7 - (from & 7))) & 1;
        const unsigned char m = static_cast<unsigned char>(0x80u >> (to & 7));
        p[to >> 3] = static_cast<unsigned char>(bit ? (p[to >> 3] | m) : (p[to >> 3] & ~m));
        break;
    }
    case 8: p[to] = p[from]; break;
    case 16: ownStore<uint16_t>(p, to, ownLoad<uint16_t>(p, from)); break;
    default: ownStore<uint32_t>(p, to, ownLoad<uint32_t>(p, from)); break;
    }
}

template <class T>
void putSamples(const void *row, int64_t rowIndex, int64_t count, unsigned char *dst, int64_t index,
                int64_t distance)
{
    for (int64_t k = 0; k < count; ++k, index += distance)
        ownStore<T>(dst, index, ownLoad<T>(row, rowIndex + k));
}

void putRow(const void *row, int64_t rowIndex, int64_t count, const ZofMorphView &v, int64_t x, int64_t y,
            int channel)
{
    unsigned char *dst = ownMorphRowOf(v, y, channel);
    const int64_t index = ownMorphIndexOf(v, x, channel);
    const int64_t distance = ownMorphPixelDistance(v);
    switch (v.bytes) {
    case 0: {
        const unsigned char *src = static_cast<const unsigned char *>(row);
        for (int64_t k = 0; k < count; ++k) {
            const int64_t from = rowIndex + k, to = x + k;
            const int bit = (src[from >> 3] >> (7 - (from & 7))) & 1;
            const unsigned char m = static_cast<unsigned char>(0x80u >> (to & 7));
            dst[to >> 3] = static_cast<unsigned char>(bit ? (dst[to >> 3] | m) : (dst[to >> 3] & ~m));
        }
        break;
    }
    case 1: putSamples<uint8_t>(row, rowIndex, count, dst, index, distance); break;
    case 2: putSamples<uint16_t>(row, rowIndex, count, dst, index, distance); break;
    default: putSamples<uint32_t>(row, rowIndex, count, dst, index, distance); break;
    }
}

// The channel pairs and the mask rows of one walk.
struct Channels {
    int srcFirst, srcLast, dstFirst;
};

Channels channelsOf(const ZofImage *srcCopy, const ZofImage *dstCopy)
{
    return {ownMorphFirstChannel(srcCopy), ownMorphLastChannel(srcCopy), ownMorphFirstChannel(dstCopy)};
}

// Stores output row i of channel dch from `row`; with a mask, through the
// scratch slot.  A ZofMorphOutcome.
class Store {
public:
    Store(ZofImage *dstCopy, const Geometry &g) : dst_(dstCopy), g_(g)
    {
        const ZofImage *m = dstCopy->mask;
        if (m && m->imageData) {
            mask_ = reinterpret_cast<const unsigned char *>(m->imageData);
            maskStep_ = m->widthStep;
        }
        nWords_ = (g.w * g.bits + 31) >> 5;
    }

    int put(const unsigned char *row, unsigned char *scratch, int64_t i, int dch) const
    {
        const int x = static_cast<int>(g_.dx), y = static_cast<int>(g_.dy + i);
        if (!mask_)
            return ownMorphPutRowTiled(row, g_.w, dst_, x, y, dch) ? kMorphTileWrite : kMorphDone;
        if (ownGetBorderRow(dst_, x, y, dch, scratch, g_.w))
            return kMorphTileRead;
        ownMorphBlend(row, mask_ + i * maskStep_, scratch, nWords_);
        return ownMorphPutRowTiled(scratch, g_.w, dst_, x, y, dch) ? kMorphTileWrite : kMorphDone;
    }

private:
    ZofImage *dst_;
    const Geometry &g_;
    const unsigned char *mask_ = nullptr;
    int64_t maskStep_ = 0;
    int64_t nWords_;
};

} // namespace

int ownMorphFirstChannel(const ZofImage *image)
{
    return image->roi && image->roi->coi != 0 ? image->roi->coi : 1;
}

int ownMorphLastChannel(const ZofImage *image)
{
    if (image->roi && image->roi->coi != 0)
        return image->roi->coi;
    return image->alphaChannel != 0 ? image->nChannels - 1 : image->nChannels;
}

int ownMorphGetRow(const ZofImage *image, int64_t x0, int64_t y, int channel, void *row, int64_t count)
{
    const ZofROI *roi = image->roi;
    const int64_t top = static_cast<int64_t>(roi->offsetY) - 1;
    const int64_t bottom = static_cast<int64_t>(roi->offsetY) + roi->height;
    const int64_t clamped = y < top ? top : y > bottom ? bottom : y;
    if (ownGetBorderRow(image, x0, clamped, channel, row, count))
        return 1;
    // Elements f and g are the frame columns just left and right of the ROI.
    const int bits = static_cast<int>(image->depth & ~ZOF_DEPTH_SIGN);
    const int64_t f = static_cast<int64_t>(roi->offsetX) - 1 - x0;
    const int64_t g = count - 1 - f;
    for (int64_t i = f - 1; i >= 0; --i) {
        copyElement(row, i, f, bits);
        copyElement(row, count - 1 - i, g, bits);
    }
    return 0;
}

void ownMorphPutRow(const void *row, int64_t rowIndex, int64_t count, const ZofImage *image, int x, int y,
                    int channel)
{
    putRow(row, rowIndex, count, ownMorphMemoryView(image), x, y, channel);
}

int ownMorphPutRowTiled(const void *row, int64_t count, const ZofImage *image, int x, int y, int channel)
{
    ZofTileInfo *tiles = image->tileInfo;
    if (!tiles) {
        ownMorphPutRow(row, 0, count, image, x, y, channel);
        return 0;
    }
    const int64_t tw = tiles->tileWidth;
    int tx = static_cast<int>(x / tw);
    const int ty = y / tiles->tileHeight;
    const int64_t yIn = y - static_cast<int64_t>(ty) * tiles->tileHeight;
    int64_t px = x, e = 0;
    while (count > 0) {
        const int64_t xIn = px - tx * tw;
        const int64_t n = count < tw - xIn ? count : tw - xIn;
        tiles->callBack(image, tx, ty, ZOF_TILE_WRITE);
        void *tile = tiles->tileData;
        if (tile)
            putRow(row, e, n, ownMorphTileView(image, tile), xIn, yIn, channel);
        tiles->tileData = tile;
        tiles->callBack(image, tx, ty, ZOF_TILE_RELEASE);
        if (!tile)
            return 1;
        px += n;
        e += n;
        tx += 1;
        count -= n;
    }
    return 0;
}

void ownMorphBlend(const void *result, const void *mask, void *row, int64_t nWords)
{
    for (int64_t k = 0; k < nWords; ++k) {
        const uint32_t m = ownLoad<uint32_t>(mask, k);
        ownStore<uint32_t>(row, k, (ownLoad<uint32_t>(result, k) & m) | (ownLoad<uint32_t>(row, k) & ~m));
    }
}

int ownMorphFilter(ZofImage *srcCopy, ZofImage *dstCopy, int64_t a, ZofMorphKernel kernel)
{
    const Geometry g = geometryOf(srcCopy, dstCopy, a);
    unsigned char *ring = allocateRing(g);
    if (!ring)
        return kMorphNoMemory;
    auto slot = [&](int64_t k) { return ring + k * g.stride; };
    const Channels ch = channelsOf(srcCopy, dstCopy);
    const Store store(dstCopy, g);
    int outcome = kMorphDone;
    for (int c = ch.srcFirst; c <= ch.srcLast && outcome == kMorphDone; ++c) {
        const int dch = ch.dstFirst + (c - ch.srcFirst);
        for (int64_t k = 0; k + 1 < a && outcome == kMorphDone; ++k)
            if (ownMorphGetRow(srcCopy, g.sx - g.r, g.sy - g.r + k, c, slot(k), g.count))
                outcome = kMorphTileRead;
        int64_t next = a - 1;
        for (int64_t i = 0; i < g.h && outcome == kMorphDone; ++i) {
            if (ownMorphGetRow(srcCopy, g.sx - g.r, g.sy + i + g.r, c, slot(next), g.count)) {
                outcome = kMorphTileRead;
                break;
            }
            // The slot after next holds the window's oldest row, which no
            // later window needs: the kernel reads each of its columns
            // before writing that element.
            const int64_t out = next + 1 == a ? 0 : next + 1;
            kernel(a, ring, g.stride, slot(out), 0, g.w);
            outcome = store.put(slot(out), slot(a), i, dch);
            next = out;
        }
    }
    ownAlignedFree(ring);
    return outcome;
}

int ownMorphFilter2(ZofImage *srcCopy, ZofImage *dstCopy, int64_t a, ZofMorphKernel firstKernel,
                    ZofMorphKernel secondKernel)
{
    const Geometry g = geometryOf(srcCopy, dstCopy, a);
    unsigned char *ring1 = allocateRing(g);
    unsigned char *ring2 = ring1 ? allocateRing(g) : nullptr;
    if (!ring2) {
        ownAlignedFree(ring1);
        return kMorphNoMemory;
    }
    const int64_t r = g.r;
    // Source row sy + t sits in ring 1's slot (t + r) mod a while it is in
    // the ring, intermediate row t in ring 2's slot (t + r) mod a.
    auto slotOf = [&](unsigned char *ring, int64_t t) {
        int64_t k = (t + r) % a;
        if (k < 0)
            k += a;
        return ring + k * g.stride;
    };
    auto fetch = [&](int c, int64_t t) {
        return ownMorphGetRow(srcCopy, g.sx - r, g.sy + t, c, slotOf(ring1, t), g.count) ? kMorphTileRead
                                                                                           : kMorphDone;
    };
    const Channels ch = channelsOf(srcCopy, dstCopy);
    const Store store(dstCopy, g);
    int outcome = kMorphDone;
    for (int c = ch.srcFirst; c <= ch.srcLast && outcome == kMorphDone; ++c) {
        const int dch = ch.dstFirst + (c - ch.srcFirst);
        for (int64_t t = -r; t <= r && outcome == kMorphDone; ++t)
            outcome = fetch(c, t);
        if (outcome != kMorphDone)
            break;
        // Intermediate rows above the ROI are the padded source rows.
        for (int64_t t = -r; t < 0; ++t)
            memcpy(slotOf(ring2, t), slotOf(ring1, t), static_cast<size_t>(g.stride));
        // Lead-in: the first r intermediate rows get their first stage.
        for (int64_t j = 0; j < r && outcome == kMorphDone; ++j) {
            unsigned char *row = slotOf(ring2, j);
            memcpy(row, slotOf(ring1, j), static_cast<size_t>(g.stride));
            firstKernel(a, ring1, g.stride, row, r, g.w);
            outcome = fetch(c, j + r + 1);
        }
        for (int64_t i = 0; i < g.h && outcome == kMorphDone; ++i) {
            // The free ring-2 slot: the one not yet filled, then the one
            // that held output row i - 1.
            unsigned char *row = slotOf(ring2, i + r);
            memcpy(row, slotOf(ring1, i + r), static_cast<size_t>(g.stride));
            // Below the ROI the intermediate rows stay padded source rows.
            if (i + r < g.h)
                firstKernel(a, ring1, g.stride, row, r, g.w);
            outcome = fetch(c, i + 2 * r + 1);
            if (outcome != kMorphDone)
                break;
            unsigned char *out = slotOf(ring2, i - r);
            secondKernel(a, ring2, g.stride, out, 0, g.w);
            outcome = store.put(out, ring2 + a * g.stride, i, dch);
        }
    }
    ownAlignedFree(ring2);
    ownAlignedFree(ring1);
    return outcome;
}
