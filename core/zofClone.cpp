// Cloning an image: a new untiled image of the same geometry, ROI and border
// modes holding the same pixels.
#include <string.h>

#include "ownvalid.h"
#include "zofalloc.h"
#include "zoferr.h"

namespace {

const char kName[] = "zofCloneImage";
const char kModule[] = "zofClone";
const int kLineBadImage = 37;
const int kLineNoHeader = 57;
const int kLineNoRoi = 75;
const int kLineNoData = 88;

// Copies the source's pixels row by row (plane by plane) when its rows are laid
// out differently from the clone's, reading no byte past the source's
// imageSize.
void copyPixels(const ZofImage *src, ZofImage *clone)
{
    const long long srcSize = src->imageSize;
    if (src->widthStep == clone->widthStep) {
        const long long n = srcSize < clone->imageSize ? srcSize : clone->imageSize;
        memcpy(clone->imageData, src->imageData, static_cast<size_t>(n));
        return;
    }
    memset(clone->imageData, 0, static_cast<size_t>(clone->imageSize));
    const int planes = src->dataOrder == ZOF_ORDER_PLANAR ? src->nChannels : 1;
    const long long rows = static_cast<long long>(planes) * src->height;
    const long long rowBytes = src->widthStep < clone->widthStep ? src->widthStep : clone->widthStep;
    for (long long row = 0; row < rows; ++row) {
        const long long from = row * src->widthStep;
        if (from >= srcSize)
            break;
        const long long n = srcSize - from < rowBytes ? srcSize - from : rowBytes;
        memcpy(clone->imageData + row * clone->widthStep, src->imageData + from,
               static_cast<size_t>(n));
    }
}

} // namespace

extern "C" ZofImage *ZOF_STDCALL zofCloneImage(ZofImage *image)
{
    if (ownCheckImage(image) != 0) {
        ownReportError(ownGetErrStatus(), kName, "Incorrect Image", kModule, kLineBadImage);
        return nullptr;
    }
    ZofImage *clone = zofCreateImageHeader(image->nChannels, image->alphaChannel,
                                           static_cast<int>(image->depth), image->colorModel,
                                           image->channelSeq, image->dataOrder, image->origin,
                                           image->align, image->width, image->height, nullptr,
                                           nullptr, 0, nullptr);
    if (!clone) {
        ownReportError(ZOF_STS_NO_MEMORY, kName,
                       "Not enough memory to allocate header for clone image", kModule,
                       kLineNoHeader);
        return nullptr;
    }
    // Every field of the source but the ones that tie it to the source's
    // memory, tiles, mask and tag: the clone never holds the source's pixel
    // block, so no failure below can release it.
    *clone = *image;
    clone->headerId = 0;
    clone->imageData = nullptr;
    clone->imageDataBase = nullptr;
    clone->tileInfo = nullptr;
    clone->mask = nullptr;
    clone->imageTag = 0;
    clone->roi = nullptr;

    if (const ZofROI *roi = image->roi) {
        clone->roi = zofCreateROI(roi->coi, roi->offsetX, roi->offsetY, roi->width, roi->height);
        if (!clone->roi) {
            ownReportError(ZOF_STS_NO_MEMORY, kName,
                           "Not enough memory to allocate roi for clone image", kModule,
                           kLineNoRoi);
            zofDeallocate(clone, ZOF_FREE_HEADER);
            return nullptr;
        }
    }

    if (clone->depth == ZOF_DEPTH_32F)
        zofAllocateImageFP(clone, 0, 0.0f);
    else
        zofAllocateImage(clone, 0, 0);
    if (!clone->imageData) {
        ownReportError(ZOF_STS_NO_MEMORY, kName,
                       "Not enough memory to allocate imageData for clone image", kModule,
                       kLineNoData);
        zofDeallocate(clone, ZOF_FREE_HEADER | ZOF_FREE_ROI);
        return nullptr;
    }

    if (image->tileInfo)
        memset(clone->imageData, 0, static_cast<size_t>(clone->imageSize)); // tiles are not read
    else
        copyPixels(image, clone);
    return clone;
}
