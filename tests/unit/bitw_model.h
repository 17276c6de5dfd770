// Test-side model of the bitwise operations: sample access by the layout
// rules, images described by a few fields, and the expected destination
// computed sample by sample from the operations' definition.
#ifndef ZOF_TESTS_UNIT_BITW_MODEL_H
#define ZOF_TESTS_UNIT_BITW_MODEL_H

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <vector>

#include "TovakZofHU.h"
#include "support/common/images.h"

namespace bitw {

// Drops the sign flag, so signed and unsigned depths of one size are treated alike; bitwise
// results do not depend on the sign.
inline int bitsOf(unsigned depth)
{
    return static_cast<int>(depth & ~ZOF_DEPTH_SIGN);
}

// Where the samples of one block of memory lie.
struct Layout {
    // Not owned. layoutOf points it at the image's block, while expected() redirects it to its
    // output copy so that putSample leaves the image alone.
    unsigned char *data;
    int step;
    int rows; // rows per plane
    int nChannels;
    int bits;
    bool planar;
};

inline Layout layoutOf(const ZofImage *image)
{
    return {reinterpret_cast<unsigned char *>(image->imageData),
            image->widthStep,
            image->height,
            image->nChannels,
            bitsOf(image->depth),
            image->dataOrder == ZOF_ORDER_PLANAR};
}

// For whole-byte depths only; 1-bit samples are addressed in getSample and putSample. With 8 bits,
// c = 1, x = 3, y = 2: a planar block of step 8 and 6 rows gives (1 * 6 + 2) * 8 + 3 = 67, and an
// interleaved one of 3 channels and step 24 gives 48 + 10 = 58.
inline unsigned char *sampleAt(const Layout &l, int c, int x, int y)
{
    const int bytes = l.bits / 8;
    if (l.planar)
        return l.data + (static_cast<ptrdiff_t>(c) * l.rows + y) * l.step + x * bytes;
    return l.data + static_cast<ptrdiff_t>(y) * l.step + (x * l.nChannels + c) * bytes;
}

inline uint32_t getSample(const Layout &l, int c, int x, int y)
{
    // Packed pixels run from the top bit down: x = 10 is in byte 1, shifted right by 5. The
    // channel plays no part at this depth.
    if (l.bits == 1)
        return l.data[static_cast<ptrdiff_t>(y) * l.step + (x >> 3)] >> (7 - (x & 7)) & 1u;
    uint32_t v = 0; // the hosts are little-endian
    memcpy(&v, sampleAt(l, c, x, y), static_cast<size_t>(l.bits / 8));
    return v;
}

inline void putSample(const Layout &l, int c, int x, int y, uint32_t v)
{
    if (l.bits == 1) {
        unsigned char &byte = l.data[static_cast<ptrdiff_t>(y) * l.step + (x >> 3)];
        // Only this bit changes, the seven neighbours in the byte are kept; x = 10 selects 0x20.
        const unsigned char select = static_cast<unsigned char>(0x80u >> (x & 7));
        byte = static_cast<unsigned char>(v & 1u ? byte | select : byte & ~select);
        return;
    }
    memcpy(sampleAt(l, c, x, y), &v, static_cast<size_t>(l.bits / 8));
}

// coi counts from 1; 0 selects no single channel.
struct Roi {
    int coi, x, y, width, height;
};

struct MaskDesc {
    int width = 0; // 0: no mask image
    int height = 0;
    bool hasRoi = false;
    Roi roi = {};
};

// Describes an image without allocating it. The with... methods return changed copies, so calls
// can be chained and a base description reused: img(3, 8, 6).withMask(8, 6).withMaskRoi(1, 1, 4,
// 4).
struct ImgDesc {
    int nChannels = 1;
    int alpha = 0;
    int width = 8;
    int height = 6;
    bool hasRoi = false;
    Roi roi = {};
    MaskDesc mask;

    ImgDesc withRoi(int coi, int x, int y, int w, int h) const
    {
        ImgDesc d = *this;
        d.hasRoi = true;
        d.roi = {coi, x, y, w, h};
        return d;
    }
    ImgDesc withMask(int w, int h) const
    {
        ImgDesc d = *this;
        d.mask.width = w;
        d.mask.height = h;
        return d;
    }
    // Takes effect only together with withMask, since build ignores the mask while its width is 0.
    ImgDesc withMaskRoi(int x, int y, int w, int h) const
    {
        ImgDesc d = *this;
        d.mask.hasRoi = true;
        d.mask.roi = {0, x, y, w, h};
        return d;
    }
};

inline ImgDesc img(int nChannels, int width, int height, int alpha = 0)
{
    ImgDesc d;
    d.nChannels = nChannels;
    d.width = width;
    d.height = height;
    d.alpha = alpha;
    return d;
}

// Fills the whole block, row padding included, with one draw per byte. Results repeat only if the
// seed and the order of the calls are the same.
inline void randomFill(ZofImage *image, std::mt19937 &rng)
{
    for (int i = 0; i < image->imageSize; ++i)
        image->imageData[i] = static_cast<char>(rng());
}

// An image with random pixels; its ROI and mask image (random too) belong to
// it.  Null when the library could not make it.
inline ImagePtr build(const ImgDesc &d, unsigned depth, int dataOrder, std::mt19937 &rng)
{
    ImageShape shape;
    shape.depth = depth;
    shape.nChannels = d.nChannels;
    shape.width = d.width;
    shape.height = d.height;
    shape.dataOrder = dataOrder;
    shape.alphaChannel = d.alpha;
    ImagePtr image = makeImage(shape);
    if (!image)
        return image;
    randomFill(image.get(), rng);
    if (d.hasRoi)
        image->roi = zofCreateROI(d.roi.coi, d.roi.x, d.roi.y, d.roi.width, d.roi.height);
    if (d.mask.width) {
        ImageShape ms;
        ms.depth = ZOF_DEPTH_1U;
        ms.width = d.mask.width;
        ms.height = d.mask.height;
        ImagePtr mask = makeImage(ms);
        randomFill(mask.get(), rng);
        if (d.mask.hasRoi)
            mask->roi =
                zofCreateROI(0, d.mask.roi.x, d.mask.roi.y, d.mask.roi.width, d.mask.roi.height);
        // The image takes over the mask; without release() the local pointer would free it at the
        // end of this block.
        image->mask = mask.release();
    }
    return image;
}

inline std::vector<unsigned char> bytesOf(const ZofImage *image)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(image->imageData);
    return std::vector<unsigned char>(p, p + image->imageSize);
}

// A ROI clipped to its image, at the ROI origin.
struct Box {
    int x0, y0, width, height;
};

// Only the right and bottom sides are cut, so offsets are expected not to be negative. Offset 7
// and width 5 on a 10-pixel row leave 3; an offset past the edge leaves 0, not a negative size.
inline Box boxOf(const ZofImage *image)
{
    if (!image->roi)
        return {0, 0, image->width, image->height};
    const ZofROI &r = *image->roi;
    const long long w =
        std::min<long long>(r.width, static_cast<long long>(image->width) - r.offsetX);
    const long long h =
        std::min<long long>(r.height, static_cast<long long>(image->height) - r.offsetY);
    return {r.offsetX, r.offsetY, static_cast<int>(std::max<long long>(w, 0)),
            static_cast<int>(std::max<long long>(h, 0))};
}

enum class Op { And, Or, Xor };

// A channel of interest counts as one channel even if it is the alpha channel; otherwise alpha is
// left out, so 4 channels with alpha give 3.
inline int processedOf(const ZofImage *image)
{
    if (image->roi && image->roi->coi > 0)
        return 1;
    return image->nChannels - (image->alphaChannel > 0 ? 1 : 0);
}

inline int firstOf(const ZofImage *image)
{
    return image->roi && image->roi->coi > 0 ? image->roi->coi - 1 : 0;
}

// Whole blocks may be combined as they stand: same size and geometry, no
// alpha channel anywhere, and a ROI only when it covers its one-channel image
// from (0, 0) with a channel of interest.
inline bool flatAllowed(const std::vector<const ZofImage *> &images)
{
    for (const ZofImage *im : images) {
        if (im->alphaChannel > 0)
            return false;
        const ZofImage *first = images[0];
        if (im->imageSize != first->imageSize || im->height != first->height ||
            im->width != first->width || im->align != first->align)
            return false;
        const ZofROI *r = im->roi;
        if (r && (r->offsetX || r->offsetY || r->width < im->width || r->height < im->height ||
                  im->nChannels != 1 || r->coi <= 0))
            return false;
    }
    return true;
}

// Repeats the constant's low bits across 32 bits: 0x12 becomes 0x12121212 at 8 bits, 0x1234
// becomes 0x12341234 at 16, and an odd value sets every bit at 1.
inline uint32_t xorWordOf(int bits, int value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    switch (bits) {
    case 1:
        return v & 1u ? 0xFFFFFFFFu : 0u;
    case 8:
        return (v & 0xFFu) * 0x01010101u;
    case 16:
        return (v & 0xFFFFu) * 0x00010001u;
    default:
        return v;
    }
}

inline uint32_t apply(Op op, uint32_t a, uint32_t b) // b is the constant for Xor
{
    return op == Op::And ? (a & b) : op == Op::Or ? (a | b) : (a ^ b);
}

// The destination's pixel block after op(a, b) (b null: the XOR with value),
// read from the images as they are before the call.  `wholeBlocks` false:
// the images stand for tiled ones, whose row padding no call can reach.
inline std::vector<unsigned char> expected(Op op, const ZofImage *a, const ZofImage *b,
                                           const ZofImage *d, int value, bool wholeBlocks = true)
{
    // Starting from the destination's present bytes keeps everything the operation does not write:
    // padding, unselected pixels and other channels.
    std::vector<unsigned char> out = bytesOf(d);
    const int bits = bitsOf(d->depth);
    std::vector<const ZofImage *> sources = {a};
    if (b)
        sources.push_back(b);
    // Masks of the sources and of the destination all apply together; a single one is enough to
    // rule out the whole-block path.
    std::vector<const ZofImage *> masks;
    for (const ZofImage *im : sources)
        if (im->mask)
            masks.push_back(im->mask);
    if (d->mask)
        masks.push_back(d->mask);

    std::vector<const ZofImage *> all = sources;
    all.push_back(d);
    if (wholeBlocks && masks.empty() && flatAllowed(all)) {
        const uint32_t word = xorWordOf(bits, value);
        unsigned char pattern[4];
        memcpy(pattern, &word, 4);
        const unsigned char *pa = reinterpret_cast<const unsigned char *>(a->imageData);
        const unsigned char *pb =
            b ? reinterpret_cast<const unsigned char *>(b->imageData) : nullptr;
        // Row padding is combined like pixels here. The pattern runs on from the start of the
        // block and is not restarted at each row, so its phase depends on the byte offset alone.
        for (size_t i = 0; i < out.size(); ++i)
            out[i] =
                static_cast<unsigned char>(b ? apply(op, pa[i], pb[i]) : pa[i] ^ pattern[i % 4]);
        return out;
    }

    // The common area is the smallest box among all images and masks. One empty box makes it 0,
    // the loops do not run and the destination comes back unchanged.
    int width = 0x7FFFFFFF, height = 0x7FFFFFFF;
    for (const ZofImage *im : all) {
        width = std::min(width, boxOf(im).width);
        height = std::min(height, boxOf(im).height);
    }
    for (const ZofImage *m : masks) {
        width = std::min(width, boxOf(m).width);
        height = std::min(height, boxOf(m).height);
    }
    // Keeps the bits that fit the depth: -1 gives 1, 0xFF, 0xFFFF or all 32 bits.
    const uint32_t constant = bits == 1    ? (value & 1)
                              : bits == 8  ? (value & 0xFF)
                              : bits == 16 ? (value & 0xFFFF)
                                           : static_cast<uint32_t>(value);
    Layout lo = layoutOf(d);
    lo.data = out.data();
    // Without b, bb is only a placeholder and is not read.
    const Box bd = boxOf(d), ba = boxOf(a), bb = b ? boxOf(b) : ba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            bool selected = true;
            // A pixel is written only where every mask has a 1 bit. Each mask is read from its own
            // ROI origin, so masks and images may be offset differently.
            for (const ZofImage *m : masks) {
                const Box bm = boxOf(m);
                selected = selected && getSample(layoutOf(m), 0, bm.x0 + x, bm.y0 + y);
            }
            if (!selected)
                continue;
            // The destination decides how many channels are processed; each source supplies them
            // from its own first channel. Reads go to the images and writes to the copy, so the
            // result also holds when a source is the destination itself.
            for (int k = 0; k < processedOf(d); ++k) {
                const uint32_t va = getSample(layoutOf(a), firstOf(a) + k, ba.x0 + x, ba.y0 + y);
                const uint32_t vb =
                    b ? getSample(layoutOf(b), firstOf(b) + k, bb.x0 + x, bb.y0 + y) : constant;
                putSample(lo, firstOf(d) + k, bd.x0 + x, bd.y0 + y, apply(op, va, vb));
            }
        }
    return out;
}

} // namespace bitw

#endif
