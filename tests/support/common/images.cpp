/*
 * Builds a header first and then has the library allocate pixels for it; a null pointer stands for
 * failure at either step.
 */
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
    // A failed allocation is recognised by imageData being null; the reset then releases the
    // header too.
    if (!image->imageData)
        image.reset();
    return image;
}

// The sign flag is masked off first, so a signed 16-bit depth gives 2.
int bytesPerSample(unsigned depth) { return static_cast<int>((depth & ~ZOF_DEPTH_SIGN) / 8); }

ImageShape makeShape(unsigned depth, int nChannels, int width, int height, int dataOrder,
                     int alphaChannel)
{
    ImageShape s;
    s.depth = depth;
    s.nChannels = nChannels;
    s.width = width;
    s.height = height;
    s.dataOrder = dataOrder;
    s.alphaChannel = alphaChannel;
    return s;
}

void setRoi(ZofImage *image, int coi, int x, int y, int width, int height)
{
    // The old ROI goes first, because the next line overwrites the image's pointer to it.
    zofDeleteROI(image->roi);
    image->roi = zofCreateROI(coi, x, y, width, height);
}
