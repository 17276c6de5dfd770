// The affine mapping of the warp and its span kernels.  Kernels take raw
// pointers, byte steps and the spans; they know nothing of headers, reports
// or tiles.  Source sample (x, y) of processed channel k lies at
//   src0 + y·srcStep + x·(pixel bytes) + k·(channel bytes)
// with pixel bytes one sample (Plane) or nChannels samples (Pixel) and
// channel bytes the plane size (Plane) or one sample (Pixel); src0 is image
// pixel (0, 0) of the first processed channel and dst0 destination pixel
// (0, firstRow), so columns are image columns.
#ifndef ZOF_GEOMETRY_ZOFWARP_KERNELS_H
#define ZOF_GEOMETRY_ZOFWARP_KERNELS_H

// forward 0: the inverse coefficients (destination to source) of the map
// that takes source corners (x0, y0), (x1, y0), (x1, y1) to quad corners 0,
// 1, 2; otherwise the forward ones.  orientation: 1 for a positive
// determinant.
void ownAffineFromQuad(int x0, int y0, int x1, int y1, const double quad[8], double coeffs[6], int *orientation,
                       int forward);

// Arguments 5 and 6 are plane sizes in bytes (Plane members) or channel
// counts (Pixel members).  Nearest indices are clamped into
// [0, srcLastX] x [0, srcLastY], linear and cubic blocks as the warp's
// arithmetic places them.
typedef void (*OwnWarpAffineKernel)(const void *src0, void *dst0, int srcStep, int dstStep, long long srcLayout,
                                    long long dstLayout, int nProcessed, int firstRow, int lastRow,
                                    const int *left, const int *right, double c0, double c1, double c2, double c3,
                                    double c4, double c5, int srcLastX, int srcLastY);

#define ZOF_DECLARE_WARP_AFFINE(name)                                                                           \
    void name(const void *src0, void *dst0, int srcStep, int dstStep, long long srcLayout, long long dstLayout, \
              int nProcessed, int firstRow, int lastRow, const int *left, const int *right, double c0, double c1,  \
              double c2, double c3, double c4, double c5, int srcLastX, int srcLastY)
ZOF_DECLARE_WARP_AFFINE(ownWarpAffineNearest8uPixel);
ZOF_DECLARE_WARP_AFFINE(ownWarpAffineLinear8uPixel);
ZOF_DECLARE_WARP_AFFINE(ownWarpAffineCubic8uPixel);
ZOF_DECLARE_WARP_AFFINE(ownWarpAffineNearest8uPlane);
ZOF_DECLARE_WARP_AFFINE(ownWarpAffineLinear8uPlane);
ZOF_DECLARE_WARP_AFFINE(ownWarpAffineCubic8uPlane);
ZOF_DECLARE_WARP_AFFINE(ownWarpAffineNearest16uPixel);
ZOF_DECLARE_WARP_AFFINE(ownWarpAffineLinear16uPixel);
ZOF_DECLARE_WARP_AFFINE(ownWarpAffineCubic16uPixel);
ZOF_DECLARE_WARP_AFFINE(ownWarpAffineNearest16uPlane);
ZOF_DECLARE_WARP_AFFINE(ownWarpAffineLinear16uPlane);
ZOF_DECLARE_WARP_AFFINE(ownWarpAffineCubic16uPlane);
ZOF_DECLARE_WARP_AFFINE(ownWarpAffineNearest32fPixel);
ZOF_DECLARE_WARP_AFFINE(ownWarpAffineLinear32fPixel);
ZOF_DECLARE_WARP_AFFINE(ownWarpAffineCubic32fPixel);
ZOF_DECLARE_WARP_AFFINE(ownWarpAffineNearest32fPlane);
ZOF_DECLARE_WARP_AFFINE(ownWarpAffineLinear32fPlane);
ZOF_DECLARE_WARP_AFFINE(ownWarpAffineCubic32fPlane);
// The plain scalar form of ownWarpAffineLinear8uPixel, kept beside its
// vector rows (the same bytes).
ZOF_DECLARE_WARP_AFFINE(ownWarpAffineLinear8uPixelPlain);
#undef ZOF_DECLARE_WARP_AFFINE

// Index: depth base (8u 0, 16u 6, others 12) + 3 for plane order + code.
extern const OwnWarpAffineKernel kOwnWarpAffineKernels[18];

// 1U sources, whatever the interpolation: bit (ix + bitOffset) of source row
// iy, most significant bit first, sets or clears bit x of the destination
// row alone.  Indices are clamped into [0, srcLastX] x [0, srcLastY].
void ownWarpAffineNearest1u(const void *src0, void *dst0, int srcStep, int dstStep, int bitOffset, int firstRow,
                            int lastRow, const int *left, const int *right, double c0, double c1, double c2,
                            double c3, double c4, double c5, int srcLastX, int srcLastY);

#endif
