// Cubic interpolation of one destination pixel from a 4 x 4 block of source
// pixels (two-dimensional Lagrange interpolation through the nodes -1, 0, 1
// and 2), shared by the cubic kernels of the warp and the remap.
//
// The block argument is the address of the block's top-left sample in the
// first channel to interpolate; block row r lies r row steps further on.
// Every step and plane size is counted in BYTES, whatever the depth, so a
// host row step that is not a multiple of the sample size addresses the
// right rows.  Within a row, block pixel i is i samples on (Plane members)
// or i x nChannels samples on (Pixel members).
//
// fx and fy are measured from the block's second column and row: the four
// columns (rows) sit at -1, 0, 1 and 2.  The weights are formed once per call
// in double precision and shared by all channels; a count of 0 or less
// writes nothing.  8u and 16u values above the depth's maximum, or not a
// number, store the maximum, values below 0 store 0, the others are rounded
// half up; 32f values are rounded to the nearest float without a clamp.
#ifndef ZOF_GEOMETRY_ZOFWARP_CUBIC_H
#define ZOF_GEOMETRY_ZOFWARP_CUBIC_H

// Plane members take channel k from the plane k source plane sizes on and
// write it k destination plane sizes after dst.
void ownInterCubic8uPlane(const void *block, int srcStep, long long srcPlaneSize, void *dst,
                          long long dstPlaneSize, int count, float fx, float fy);
void ownInterCubic16uPlane(const void *block, int srcStep, long long srcPlaneSize, void *dst,
                           long long dstPlaneSize, int count, float fx, float fy);
void ownInterCubic32fPlane(const void *block, int srcStep, long long srcPlaneSize, void *dst,
                           long long dstPlaneSize, int count, float fx, float fy);

// Pixel members take channel k as the k-th sample after the block's sample
// (pixels srcChannels samples apart) and write the k-th sample after dst.
void ownInterCubic8uPixel(const void *block, int srcStep, int srcChannels, void *dst, int count,
                          float fx, float fy);
void ownInterCubic16uPixel(const void *block, int srcStep, int srcChannels, void *dst, int count,
                           float fx, float fy);
void ownInterCubic32fPixel(const void *block, int srcStep, int srcChannels, void *dst, int count,
                           float fx, float fy);

// The four weights for the nodes -1, 0, 1, 2 at fraction t, as the
// interpolators form them (t2 = t·t, t3 = t2·t, each sum left to right).
void ownCubicWeights(float t, double w[4]);

#endif
