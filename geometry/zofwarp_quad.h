// The bilinear and perspective kernels of the warp: span kernels that the
// driver's bilinear and perspective kinds call, and whole-rectangle kernels
// (with and without a test of the source position) in a table of their own.
// As the affine kernels: raw pointers, byte steps, spans in image columns;
// arguments 5 and 6 are plane sizes (Plane) or channel counts (Pixel).
//
// Every member leaves a pixel whose source position is not finite
// unchanged, and clamps a finite position into [0, srcLastX] x
// [0, srcLastY] before sampling (interp 0 nearest, 1 linear, else cubic).
#ifndef ZOF_GEOMETRY_ZOFWARP_QUAD_H
#define ZOF_GEOMETRY_ZOFWARP_QUAD_H

// Row buffer: two floats (bilinear) or two doubles (perspective) per pixel
// of the longest span.
typedef void (*OwnWarpBilinearKernel)(const void *src0, void *dst0, int srcStep, int dstStep, long long srcLayout,
                                      long long dstLayout, int nProcessed, int firstRow, int lastRow,
                                      const int *left, const int *right, double inv0, double inv1, double inv2,
                                      double inv3, double inv4, double inv5, double inv6, double inv7, double inv8,
                                      double inv9, double inv10, int rootFlag, int caseNumber, int srcLastX,
                                      int srcLastY, int interp, void *buffer);
typedef void (*OwnWarpPerspectiveKernel)(const void *src0, void *dst0, int srcStep, int dstStep, long long srcLayout,
                                         long long dstLayout, int nProcessed, int firstRow, int lastRow,
                                         const int *left, const int *right, double c0, double c1, double c2,
                                         double c3, double c4, double c5, double c6, double c7, double c8,
                                         int srcLastX, int srcLastY, int interp, void *buffer);
// Whole rectangles: destination pixel (j, i) from the pointers on; the
// bilinear position is (c0·i·j + c1·j + c2·i + c3, c4·i·j + c5·j + c6·i + c7)
// by additions, the perspective one as the span kernels find it.
typedef void (*OwnWarpBilinearRectKernel)(const void *src, void *dst, int srcStep, int dstStep, long long srcLayout,
                                          long long dstLayout, int nProcessed, int width, int height, double c0,
                                          double c1, double c2, double c3, double c4, double c5, double c6,
                                          double c7, int srcLastX, int srcLastY, int interp);
typedef void (*OwnWarpBilinearRectClipKernel)(const void *src, void *dst, int srcStep, int dstStep,
                                              long long srcLayout, long long dstLayout, int nProcessed, int width,
                                              int height, int xMin, int yMin, int xMax, int yMax, double c0,
                                              double c1, double c2, double c3, double c4, double c5, double c6,
                                              double c7, int srcLastX, int srcLastY, int interp);
typedef void (*OwnWarpPerspectiveRectKernel)(const void *src, void *dst, int srcStep, int dstStep,
                                             long long srcLayout, long long dstLayout, int nProcessed, int width,
                                             int height, double c0, double c1, double c2, double c3, double c4,
                                             double c5, double c6, double c7, double c8, int srcLastX, int srcLastY,
                                             int interp, void *buffer);
typedef void (*OwnWarpPerspectiveRectClipKernel)(const void *src, void *dst, int srcStep, int dstStep,
                                                 long long srcLayout, long long dstLayout, int nProcessed, int width,
                                                 int height, int xMin, int yMin, int xMax, int yMax, double c0,
                                                 double c1, double c2, double c3, double c4, double c5, double c6,
                                                 double c7, double c8, int srcLastX, int srcLastY, int interp,
                                                 void *buffer);

#define ZOF_MEMBERS(prefix, sig)                                                                                \
    sig(prefix##8uPixel);                                                                                       \
    sig(prefix##8uPlane);                                                                                       \
    sig(prefix##16uPixel);                                                                                      \
    sig(prefix##16uPlane);                                                                                      \
    sig(prefix##32fPixel);                                                                                      \
    sig(prefix##32fPlane)
#define ZOF_BILINEAR_SPAN(name) extern const OwnWarpBilinearKernel name
#define ZOF_PERSPECTIVE_SPAN(name) extern const OwnWarpPerspectiveKernel name
#define ZOF_BILINEAR_RECT(name) extern const OwnWarpBilinearRectKernel name
#define ZOF_BILINEAR_RECT_CLIP(name) extern const OwnWarpBilinearRectClipKernel name
#define ZOF_PERSPECTIVE_RECT(name) extern const OwnWarpPerspectiveRectKernel name
#define ZOF_PERSPECTIVE_RECT_CLIP(name) extern const OwnWarpPerspectiveRectClipKernel name
ZOF_MEMBERS(ownWarpBilinear, ZOF_BILINEAR_SPAN);
ZOF_MEMBERS(ownWarpPerspective, ZOF_PERSPECTIVE_SPAN);
ZOF_MEMBERS(ownWarpBilinearRect, ZOF_BILINEAR_RECT);
ZOF_MEMBERS(ownWarpBilinearRectClip, ZOF_BILINEAR_RECT_CLIP);
ZOF_MEMBERS(ownWarpPerspectiveRect, ZOF_PERSPECTIVE_RECT);
ZOF_MEMBERS(ownWarpPerspectiveRectClip, ZOF_PERSPECTIVE_RECT_CLIP);
#undef ZOF_MEMBERS
#undef ZOF_BILINEAR_SPAN
#undef ZOF_PERSPECTIVE_SPAN
#undef ZOF_BILINEAR_RECT
#undef ZOF_BILINEAR_RECT_CLIP
#undef ZOF_PERSPECTIVE_RECT
#undef ZOF_PERSPECTIVE_RECT_CLIP

// Index: (8u 0, 16u 2, others 4) + 1 for plane order.
extern const OwnWarpBilinearKernel kOwnWarpBilinearKernels[6];
extern const OwnWarpPerspectiveKernel kOwnWarpPerspectiveKernels[6];

// One entry of the whole-rectangle table; exactly one member is set.
struct OwnWarpRectEntry {
    OwnWarpBilinearRectKernel bilinear;
    OwnWarpPerspectiveRectKernel perspective;
    OwnWarpBilinearRectClipKernel bilinearClip;
    OwnWarpPerspectiveRectClipKernel perspectiveClip;
};
// Entry 6·group + (8u 0, 16u 2, 32f 4) + 1 for plane order; groups:
// bilinear, perspective, bilinear with test, perspective with test.
extern const OwnWarpRectEntry kOwnWarpRectKernels[24];

// 1U sources, nearest neighbour.
void ownWarpBilinearNearest1u(const void *src0, void *dst0, int srcStep, int dstStep, int bitOffset, int firstRow,
                              int lastRow, const int *left, const int *right, double inv0, double inv1, double inv2,
                              double inv3, double inv4, double inv5, double inv6, double inv7, double inv8,
                              double inv9, double inv10, int rootFlag, int caseNumber, void *buffer, int srcLastX,
                              int srcLastY);
void ownWarpPerspectiveNearest1u(const void *src0, void *dst0, int srcStep, int dstStep, int bitOffset,
                                 int firstRow, int lastRow, const int *left, const int *right, double c0, double c1,
                                 double c2, double c3, double c4, double c5, double c6, double c7, double c8,
                                 void *buffer, int srcLastX, int srcLastY);

#endif
