// The exact right-angle rotation's copy kernels: every destination sample of
// the region takes one source sample, moved as raw bytes.  rows and cols are
// the destination region's; src and dst are the region corner's samples
// (for 1U images row starts, with the x positions given apart).  Steps and
// plane sizes are in bytes; the source step may be negative (270 degrees).
//
// 180: along a destination row the source moves one pixel back, from one
// destination row to the next one source row back.  90 / 270: along a row
// the source moves one source step, from row to row dir pixels (-1 or +1).
#ifndef ZOF_GEOMETRY_ZOFWARP_ROTATE_H
#define ZOF_GEOMETRY_ZOFWARP_ROTATE_H

void ownRotate180_1u(const void *src, void *dst, int rows, int cols, int srcStep, int dstStep, int srcX, int dstX);
void ownRotate90_1u(const void *src, void *dst, int rows, int cols, int srcStep, int dstStep, int srcX, int dstX,
                    int dir);

#define ZOF_DECLARE_ROTATE180(name)                                                                            \
    void name(const void *src, void *dst, int rows, int cols, int srcStep, int dstStep, long long srcLayout, \
              long long dstLayout, int processed)
#define ZOF_DECLARE_ROTATE90(name)                                                                             \
    void name(const void *src, void *dst, int rows, int cols, int srcStep, int dstStep, long long srcLayout, \
              long long dstLayout, int processed, int dir)
// Plane members: srcLayout / dstLayout are plane sizes (bytes), each
// processed channel copied as a plane of its own.  Pixel members: channel
// counts, the processed channels of a pixel copied together.
ZOF_DECLARE_ROTATE180(ownRotate180_8uPlane);
ZOF_DECLARE_ROTATE180(ownRotate180_8uPixel);
ZOF_DECLARE_ROTATE90(ownRotate90_8uPlane);
ZOF_DECLARE_ROTATE90(ownRotate90_8uPixel);
ZOF_DECLARE_ROTATE180(ownRotate180_16uPlane);
ZOF_DECLARE_ROTATE180(ownRotate180_16uPixel);
ZOF_DECLARE_ROTATE90(ownRotate90_16uPlane);
ZOF_DECLARE_ROTATE90(ownRotate90_16uPixel);
ZOF_DECLARE_ROTATE180(ownRotate180_32Plane);
ZOF_DECLARE_ROTATE180(ownRotate180_32Pixel);
ZOF_DECLARE_ROTATE90(ownRotate90_32Plane);
ZOF_DECLARE_ROTATE90(ownRotate90_32Pixel);
// The 8-bit pixel members without their fast paths and, for 90 degrees,
// without the blocked walk: plain sample-by-sample loops, the same bytes.
ZOF_DECLARE_ROTATE180(ownRotate180_8uPixelPlain);
ZOF_DECLARE_ROTATE90(ownRotate90_8uPixelPlain);
#undef ZOF_DECLARE_ROTATE180
#undef ZOF_DECLARE_ROTATE90

#endif
