/*
 * Works out sample addresses from the header's layout fields, so reference models need no pixel
 * access from the library. getSample and setSample both build on sampleAddress and pick out the 1U
 * bit themselves. Coordinates and channels are not checked, and the pixels must be in memory.
 */
#include "support/common/pixels.h"

#include <string.h>

#include <algorithm>
#include <random>

unsigned char *sampleAddress(const ZofImage *image, int x, int y, int channel)
{
    unsigned char *row = reinterpret_cast<unsigned char *>(image->imageData) +
                         static_cast<ptrdiff_t>(y) * image->widthStep;
    if (image->depth == ZOF_DEPTH_1U)
        return row + x / 8;
    const int n = bytesPerSample(image->depth);
    // Planes follow one another, each height * widthStep bytes long; the leading cast keeps the
    // product from being computed in int.
    if (image->dataOrder == ZOF_ORDER_PLANAR)
        return row + static_cast<ptrdiff_t>(channel) * image->height * image->widthStep + x * n;
    // For 16-bit samples in three channels, x = 2 and channel 1 give (2 * 3 + 1) * 2 = 14 bytes.
    return row + (static_cast<ptrdiff_t>(x) * image->nChannels + channel) * n;
}

uint32_t getSample(const ZofImage *image, int x, int y, int channel)
{
    const unsigned char *p = sampleAddress(image, x, y, channel);
    // The leftmost pixel is the top bit: x = 10 is bit 5 of byte 1.
    if (image->depth == ZOF_DEPTH_1U)
        return (*p >> (7 - x % 8)) & 1u;
    uint32_t v = 0;
    memcpy(&v, p, static_cast<size_t>(bytesPerSample(image->depth)));
    return v;
}

void setSample(ZofImage *image, int x, int y, int channel, uint32_t bits)
{
    unsigned char *p = sampleAddress(image, x, y, channel);
    if (image->depth == ZOF_DEPTH_1U) {
        const unsigned char m = static_cast<unsigned char>(0x80u >> (x % 8));
        *p = static_cast<unsigned char>((bits & 1u) ? (*p | m) : (*p & ~m));
        return;
    }
    memcpy(p, &bits, static_cast<size_t>(bytesPerSample(image->depth)));
}

RoiAnchor roiAnchor(const ZofImage *image)
{
    if (!image->roi)
        return {0, 0, image->width, image->height};
    const ZofROI *r = image->roi;
    // The size is not clamped at zero: width 8 with offsetX 10 gives at most -2.
    return {r->offsetX, r->offsetY, std::min(r->width, image->width - r->offsetX),
            std::min(r->height, image->height - r->offsetY)};
}

void processedChannels(const ZofImage *image, int *first, int *count)
{
    // A channel of interest counts from 1, and 0 means none; an alpha channel is taken to be the
    // last.
    const int coi = image->roi ? image->roi->coi : 0;
    if (coi > 0) {
        *first = coi - 1;
        *count = 1;
    } else {
        *first = 0;
        *count = image->nChannels - (image->alphaChannel ? 1 : 0);
    }
}

void fillRandom(ZofImage *image, unsigned seed)
{
    // The standard fixes this generator's sequence, so a seed gives the same bytes on every
    // platform, row padding included.
    std::mt19937 rng(seed);
    for (int i = 0; i < image->imageSize; ++i)
        image->imageData[i] = static_cast<char>(rng());
}

std::vector<unsigned char> pixelBytes(const ZofImage *image)
{
    const auto *p = reinterpret_cast<const unsigned char *>(image->imageData);
    return std::vector<unsigned char>(p, p + image->imageSize);
}

HostImage makeHostImage(const ImageShape &shape, int extraStep)
{
    HostImage host;
    host.image = makeHeader(shape);
    if (!host.image)
        return host;
    ZofImage *image = host.image.get();
    image->widthStep += extraStep;
    // The size must follow the longer rows, since the buffer below is allocated from it.
    image->imageSize = image->widthStep * image->height *
                       (shape.dataOrder == ZOF_ORDER_PLANAR ? shape.nChannels : 1);
    host.data.assign(static_cast<size_t>(image->imageSize), 0);
    // Moving a vector keeps its buffer, so this pointer stays valid in the returned HostImage.
    image->imageData = reinterpret_cast<char *>(host.data.data());
    return host;
}

ImagePtr randomImage(const ImageShape &shape, unsigned seed)
{
    ImagePtr image = makeImage(shape);
    if (image)
        fillRandom(image.get(), seed);
    return image;
}
