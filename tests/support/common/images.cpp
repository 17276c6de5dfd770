#include "support/common/images.h"

ImagePtr makeHeader(const ImageShape &s)
{
    return ImagePtr(zofCreateImageHeader(s.nChannels, s.alphaChannel, static_cast<int>(s.depth),
                                         "GRAY", "G", s.dataOrder, ZOF_ORIGIN_TOP_LEFT, s.align,
                                         s.width, s.height, nullptr, nullptr, 0, nullptr));
}

ImagePtr makeImage(const ImageShape &s)
{
    ImagePtr image = makeHeader(s);
    if (!image)
        return image;
    if (s.depth == ZOF_DEPTH_32F)
        zofAllocateImageFP(image.get(), 1, 0.0f);
    else
        zofAllocateImage(image.get(), 1, 0);
    if (!image->imageData)
        image.reset();
    return image;
}

int bytesPerSample(unsigned depth) { return static_cast<int>((depth & ~ZOF_DEPTH_SIGN) / 8); }
