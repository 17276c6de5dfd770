// Making images in tests.
#ifndef ZOF_TESTS_IMAGES_H
#define ZOF_TESTS_IMAGES_H

#include <memory>

#include "TovakZofHU.h"

struct ImageDeleter {
    void operator()(ZofImage *image) const { zofDeallocate(image, ZOF_FREE_ALL); }
};
using ImagePtr = std::unique_ptr<ZofImage, ImageDeleter>;

struct ImageShape {
    unsigned depth = ZOF_DEPTH_8U;
    int nChannels = 1;
    int width = 8;
    int height = 8;
    int dataOrder = ZOF_ORDER_INTERLEAVED;
    int align = 4;
    int alphaChannel = 0;
};

ImageShape makeShape(unsigned depth, int nChannels, int width, int height,
                     int dataOrder = ZOF_ORDER_INTERLEAVED, int alphaChannel = 0);

// A header without pixels (colour texts "GRAY"/"G"); null on failure.
ImagePtr makeHeader(const ImageShape &shape);
// A header with zero-filled pixels; null on failure.
ImagePtr makeImage(const ImageShape &shape);
// Replaces the image's ROI with a new one.
void setRoi(ZofImage *image, int coi, int x, int y, int width, int height);

// The bytes per sample of a depth (0 for 1U).
int bytesPerSample(unsigned depth);

#endif
