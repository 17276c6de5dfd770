// Image headers, pixel data, ROIs and their release.
#ifndef ZOF_CORE_ZOFALLOC_H
#define ZOF_CORE_ZOFALLOC_H

#include "TovakZofHU.h"

// Overwrites the five fields; null is returned as null.
ZofROI *ownSetROI(ZofROI *roi, int coi, int offsetX, int offsetY, int width, int height);
// zofDeallocate(image, ZOF_FREE_HEADER).
void ownFreeHeader(ZofImage *image);

#endif
