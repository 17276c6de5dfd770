// The remap: the export zofRemap, its driver ownRemap and the kernels that
// move the pixels of one in-memory region through two coordinate maps.
#ifndef ZOF_GEOMETRY_ZOFREMAP_H
#define ZOF_GEOMETRY_ZOFREMAP_H

#include "TovakZofHU.h"

// The driver: the region common to the destination's and the maps' ROIs,
// one kernel call when no image is tiled, else a walk over the destination's
// tiles (128 x 128 bands for an untiled destination).  interpolation is
// ZOF_INTER_NN, ZOF_INTER_LINEAR or ZOF_INTER_CUBIC.
void ownRemap(ZofImage *srcImage, ZofImage *xMap, ZofImage *yMap, ZofImage *dstImage, int interpolation);

// One W x H region.  Arguments, in order:
//   src            sample of source pixel (0, 0) in the first processed channel
//   dst            first processed sample at the destination ROI origin
//   xMap, yMap     first sample of each map's region
//   srcStep .. yMapStep   row steps in bytes
//   srcLayout, dstLayout  Pixel members: nChannels; Plane members: the plane
//                         size in bytes
//   nProcessed, W, H
//   x0, y0, x1, y1 the source rectangle, inclusive, inside the source image
//   srcLastX, srcLastY    the source image's last column and row (cubic only)
// A pixel whose map position (x, y) is not inside the source rectangle keeps
// its value.  Every step counts bytes and is positive: rows need not be whole
// samples apart.
using ZofRemapKernel = void (*)(const void *src, void *dst, const void *xMap, const void *yMap, int srcStep,
                                int dstStep, int xMapStep, int yMapStep, long long srcLayout,
                                long long dstLayout, int nProcessed, int width, int height, int x0, int y0,
                                int x1, int y1, int srcLastX, int srcLastY);

extern const ZofRemapKernel ownRemapNearest8uPixel, ownRemapLinear8uPixel, ownRemapCubic8uPixel;
extern const ZofRemapKernel ownRemapNearest8uPlane, ownRemapLinear8uPlane, ownRemapCubic8uPlane;
extern const ZofRemapKernel ownRemapNearest16uPixel, ownRemapLinear16uPixel, ownRemapCubic16uPixel;
extern const ZofRemapKernel ownRemapNearest16uPlane, ownRemapLinear16uPlane, ownRemapCubic16uPlane;
extern const ZofRemapKernel ownRemapNearest32fPixel, ownRemapLinear32fPixel, ownRemapCubic32fPixel;
extern const ZofRemapKernel ownRemapNearest32fPlane, ownRemapLinear32fPlane, ownRemapCubic32fPlane;

// Indexed by (8U: 0, 16U: 6, 32F: 12) + 3 for plane order + interpolation:
// the kernels above.
extern const ZofRemapKernel ownRemapKernels[18];
// The same methods one pixel at a time, with scalar doubles: the reference
// that the packed kernels above must match byte for byte.
extern const ZofRemapKernel ownRemapPlainKernels[18];

// 1U sources: nearest neighbour; destination pixel j of a row is bit
// (dstBitOffset + j) counted from the row's first byte, most significant bit
// first, and the other bits of its byte stay as they were.
void ownRemapNearest1u(const void *src, void *dst, const void *xMap, const void *yMap, int srcStep, int dstStep,
                       int xMapStep, int yMapStep, int dstBitOffset, int width, int height, int x0, int y0,
                       int x1, int y1);

#endif
