// Single samples and whole pixel blocks of images in memory, for reference
// models in tests.
#ifndef ZOF_TESTS_PIXELS_H
#define ZOF_TESTS_PIXELS_H

#include <stdint.h>

#include <vector>

#include "TovakZofHU.h"
#include "support/common/images.h"

// Address of sample `channel` of pixel (x, y) by the layout rule (for 1U the
// byte that holds the pixel's bit).
unsigned char *sampleAddress(const ZofImage *image, int x, int y, int channel);
// The sample's bits, zero-extended (1U: the pixel's bit).
uint32_t getSample(const ZofImage *image, int x, int y, int channel = 0);
void setSample(ZofImage *image, int x, int y, int channel, uint32_t bits);

// The ROI origin and the ROI's size clipped to its image (the whole image
// without a ROI).
struct RoiAnchor {
    int x, y, width, height;
};
RoiAnchor roiAnchor(const ZofImage *image);
// The channel rule: a channel of interest alone, otherwise every channel but
// the alpha channel.
void processedChannels(const ZofImage *image, int *first, int *count);

// Every byte of the pixel block (imageSize bytes) from a seeded generator.
void fillRandom(ZofImage *image, unsigned seed);
// A zero-initialised image of this shape filled by fillRandom; null on failure.
ImagePtr randomImage(const ImageShape &shape, unsigned seed);
// A copy of the imageSize bytes of the pixel block.
std::vector<unsigned char> pixelBytes(const ZofImage *image);

// An image whose rows are `extraStep` bytes longer than the row rule gives,
// its pixels held by the host (the test) rather than the library.
struct HostImage {
    ImagePtr image;
    std::vector<unsigned char> data;
};
HostImage makeHostImage(const ImageShape &shape, int extraStep);

// A 1U image of the given size whose pixel (x, y) is bit(x, y).
template <typename F> ImagePtr makeBitImage(int width, int height, F bit)
{
    ImageShape shape;
    shape.depth = ZOF_DEPTH_1U;
    shape.width = width;
    shape.height = height;
    ImagePtr image = makeImage(shape);
    if (image)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                setSample(image.get(), x, y, 0, bit(x, y) ? 1u : 0u);
    return image;
}

#endif
