// The resize: zoom (nearest neighbour, linear, cubic) or super-sampling
// decimation of the source ROI into the destination ROI.
#ifndef ZOF_GEOMETRY_ZOFRESIZ_H
#define ZOF_GEOMETRY_ZOFRESIZ_H

#include "TovakZofHU.h"

extern "C" void ZOF_STDCALL zofResize(ZofImage *srcImage, ZofImage *dstImage, int xDst, int xSrc, int yDst,
                                      int ySrc, int interpolate);

#endif
