// The zoom kernels: nearest neighbour, linear and cubic, one family each,
// instantiated per depth (8U, 16U, 32F; 1U for nearest) and data order.
//
// Every kernel writes a width x height output rectangle from the source rows
// and columns that the caller's tables name; it does no position arithmetic,
// allocates nothing and cannot fail.  Rows and planes are addressed in bytes
// (a host's row step need not be a multiple of the sample size); column
// offsets count samples within a row.
//
//   rowOffsets[i]  bytes from src to the source row of output row i (linear:
//                  the upper of the two rows blended; cubic: node 0); the
//                  entries never decrease.
//   colOffsets[j]  samples from the row start to the source pixel of output
//                  column j (pixel order: the column times the source's
//                  nChannels; linear: the left node; cubic: node 0).
//   fractions      linear: the weight of the lower row / right pixel, in
//                  [0, 1]; cubic: t measured from node 0, in [-1, 2].
//   mask           null, or bit maskBitOffset + j of row maskRow + i *
//                  maskStep (most significant bit first) allows output (j, i).
//
// Plane members do the block once per processed plane (the mask rows start
// again for each); pixel members handle `count` consecutive channels of each
// interleaved pixel.  Samples of channels beyond `count` (an alpha channel,
// or those outside a channel of interest) are never written.
#ifndef ZOF_GEOMETRY_ZOFZOOM_KERNELS_H
#define ZOF_GEOMETRY_ZOFZOOM_KERNELS_H

#include <stddef.h>

// ---- nearest neighbour ----------------------------------------------------

// 1U: colOffsets are source bit columns relative to srcBitOffset, which the
// kernel adds to every entry first (the table is the caller's scratch).  The
// destination bit advances with every column, masked or not.
void ownZoomNearest1u(const unsigned char *src, unsigned char *dst, int dstStep, int width, int height,
                      int srcBitOffset, int dstBitOffset, const long long *rowOffsets, int *colOffsets,
                      const unsigned char *maskRow, int maskStep, int maskBitOffset);

using ZofZoomNearestPlane = void (*)(const void *src, void *dst, int dstStep, int width, int height, int count,
                                     long long srcPlaneStep, long long dstPlaneStep, const long long *rowOffsets,
                                     const int *colOffsets, const unsigned char *maskRow, int maskStep,
                                     int maskBitOffset);
using ZofZoomNearestPixel = void (*)(const void *src, void *dst, int dstStep, int width, int height, int count,
                                     int dstPixelStep, const long long *rowOffsets, const int *colOffsets,
                                     const unsigned char *maskRow, int maskStep, int maskBitOffset);

// 32F samples move as bit patterns (NaN payloads and -0.0 survive).
extern const ZofZoomNearestPlane ownZoomNearest8uPlane, ownZoomNearest16uPlane, ownZoomNearest32fPlane;
extern const ZofZoomNearestPixel ownZoomNearest8uPixel, ownZoomNearest16uPixel, ownZoomNearest32fPixel;

// ---- linear ---------------------------------------------------------------
// Arguments 8 and 9: srcPlaneStep, dstPlaneStep (bytes) for plane members;
// srcPixelStep, dstPixelStep (samples) for pixel members.

using ZofZoomLinearKernel = void (*)(const void *src, void *dst, int srcStep, int dstStep, int outW, int outH,
                                     int count, long long srcStep8, long long dstStep9, const long long *rowOffsets,
                                     const int *colOffsets, const float *rowFractions, const float *colFractions,
                                     float *rowBuffer0, float *rowBuffer1, const unsigned char *maskRow,
                                     int maskStep, int maskBitOffset);

extern const ZofZoomLinearKernel ownZoomLinear8uPlane, ownZoomLinear16uPlane, ownZoomLinear32fPlane;
extern const ZofZoomLinearKernel ownZoomLinear8uPixel, ownZoomLinear16uPixel, ownZoomLinear32fPixel;
// The same with the plain x passes and blends everywhere: the same samples,
// kept beside the SSE2 steps that the kernels above take where they can.
extern const ZofZoomLinearKernel ownZoomLinear8uPlanePlain, ownZoomLinear16uPlanePlain, ownZoomLinear32fPlanePlain;
extern const ZofZoomLinearKernel ownZoomLinear8uPixelPlain, ownZoomLinear16uPixelPlain, ownZoomLinear32fPixelPlain;
// The same with AVX2 x passes and blends where those fill whole steps: the
// same samples again; run only where the processor and the system have AVX2.
extern const ZofZoomLinearKernel ownZoomLinear8uPlaneAvx2, ownZoomLinear16uPlaneAvx2, ownZoomLinear32fPlaneAvx2;
extern const ZofZoomLinearKernel ownZoomLinear8uPixelAvx2, ownZoomLinear16uPixelAvx2, ownZoomLinear32fPixelAvx2;

// ---- cubic ----------------------------------------------------------------

using ZofZoomCubicKernel = void (*)(const void *src, void *dst, int srcStep, int dstStep, int outW, int outH,
                                    int count, long long srcStep8, long long dstStep9, const long long *rowOffsets,
                                    const int *colOffsets, const float *rowFractions, const float *colFractions,
                                    float *rowBuffer0, float *rowBuffer1, float *rowBuffer2, float *rowBuffer3,
                                    const unsigned char *maskRow, int maskStep, int maskBitOffset);

extern const ZofZoomCubicKernel ownZoomCubic8uPlane, ownZoomCubic16uPlane, ownZoomCubic32fPlane;
extern const ZofZoomCubicKernel ownZoomCubic8uPixel, ownZoomCubic16uPixel, ownZoomCubic32fPixel;
extern const ZofZoomCubicKernel ownZoomCubic8uPlanePlain, ownZoomCubic16uPlanePlain, ownZoomCubic32fPlanePlain;
extern const ZofZoomCubicKernel ownZoomCubic8uPixelPlain, ownZoomCubic16uPixelPlain, ownZoomCubic32fPixelPlain;
extern const ZofZoomCubicKernel ownZoomCubic8uPlaneAvx2, ownZoomCubic16uPlaneAvx2, ownZoomCubic32fPlaneAvx2;
extern const ZofZoomCubicKernel ownZoomCubic8uPixelAvx2, ownZoomCubic16uPixelAvx2, ownZoomCubic32fPixelAvx2;

// ---- the x passes and blends the kernels are made of ------------------------
// Row interpolation: one source row into a float row (pixel members: the n
// values of column j at n * j onwards).  A negative linear column entry (a
// source one column wide, whose entry sits one pixel before it) takes both
// nodes at the column itself.
using ZofZoomRowPlane = void (*)(const void *row, int outW, const int *colOffsets, const float *colFractions,
                                 float *out);
using ZofZoomRowPixel = void (*)(const void *row, int outW, int n, int srcPixelStep, const int *colOffsets,
                                 const float *colFractions, float *out);
// Blends of float rows into a destination row: a flat run of `count`
// samples, the n channels of outW strided pixels, and the masked forms.
using ZofZoomLinearColPlane = void (*)(void *dstRow, int count, float w, const float *upper, const float *lower);
using ZofZoomLinearColPixel = void (*)(void *dstRow, int outW, int n, int dstPixelStep, float w,
                                       const float *upper, const float *lower);
using ZofZoomLinearColMaskPlane = void (*)(void *dstRow, int outW, float w, const float *upper, const float *lower,
                                           const unsigned char *maskRow, int maskBitOffset);
using ZofZoomLinearColMaskPixel = void (*)(void *dstRow, int outW, int n, int dstPixelStep, float w,
                                           const float *upper, const float *lower, const unsigned char *maskRow,
                                           int maskBitOffset);
using ZofZoomCubicColPlane = void (*)(void *dstRow, int count, float w, const float *r0, const float *r1,
                                      const float *r2, const float *r3);
using ZofZoomCubicColPixel = void (*)(void *dstRow, int outW, int n, int dstPixelStep, float w, const float *r0,
                                      const float *r1, const float *r2, const float *r3);
using ZofZoomCubicColMaskPlane = void (*)(void *dstRow, int outW, float w, const float *r0, const float *r1,
                                          const float *r2, const float *r3, const unsigned char *maskRow,
                                          int maskBitOffset);
using ZofZoomCubicColMaskPixel = void (*)(void *dstRow, int outW, int n, int dstPixelStep, float w,
                                          const float *r0, const float *r1, const float *r2, const float *r3,
                                          const unsigned char *maskRow, int maskBitOffset);

extern const ZofZoomRowPlane ownZoomLinearRow8uPlane, ownZoomLinearRow16uPlane, ownZoomLinearRow32fPlane;
extern const ZofZoomRowPixel ownZoomLinearRow8uPixel, ownZoomLinearRow16uPixel, ownZoomLinearRow32fPixel;
extern const ZofZoomLinearColPlane ownZoomLinearCol8uPlane, ownZoomLinearCol16uPlane, ownZoomLinearCol32fPlane;
extern const ZofZoomLinearColPixel ownZoomLinearCol8uPixel, ownZoomLinearCol16uPixel, ownZoomLinearCol32fPixel;
extern const ZofZoomLinearColMaskPlane ownZoomLinearColMask8uPlane, ownZoomLinearColMask16uPlane,
    ownZoomLinearColMask32fPlane;
extern const ZofZoomLinearColMaskPixel ownZoomLinearColMask8uPixel, ownZoomLinearColMask16uPixel,
    ownZoomLinearColMask32fPixel;

extern const ZofZoomRowPlane ownZoomCubicRow8uPlane, ownZoomCubicRow16uPlane, ownZoomCubicRow32fPlane;
extern const ZofZoomRowPixel ownZoomCubicRow8uPixel, ownZoomCubicRow16uPixel, ownZoomCubicRow32fPixel;
extern const ZofZoomCubicColPlane ownZoomCubicCol8uPlane, ownZoomCubicCol16uPlane, ownZoomCubicCol32fPlane;
extern const ZofZoomCubicColPixel ownZoomCubicCol8uPixel, ownZoomCubicCol16uPixel, ownZoomCubicCol32fPixel;
extern const ZofZoomCubicColMaskPlane ownZoomCubicColMask8uPlane, ownZoomCubicColMask16uPlane,
    ownZoomCubicColMask32fPlane;
extern const ZofZoomCubicColMaskPixel ownZoomCubicColMask8uPixel, ownZoomCubicColMask16uPixel,
    ownZoomCubicColMask32fPixel;

// The AVX2 steps of one depth (zofZoom_kernels_avx2.cpp), which the AVX2
// kernels take: the x passes of one channel a pixel and of three or four,
// and the flat blends, each from the start of its row as far as whole steps
// go (an x pass also stops at a negative column entry).  Each returns the
// columns (x passes) or samples (blends) it wrote; the rest is the SSE2
// steps' work.  The linear x pass may read any sample from first to last
// (sample indices within the row), which the caller knows to be readable.
struct ZofZoomAvx2Steps {
    int (*linearRow)(const void *row, int outW, int n, int srcPixelStep, const int *colOffsets,
                     const float *colFractions, float *out, ptrdiff_t first, ptrdiff_t last);
    int (*linearCol)(void *dstRow, int count, float w, const float *upper, const float *lower);
    int (*cubicRow)(const void *row, int outW, int n, int srcPixelStep, const int *colOffsets,
                    const float *colFractions, float *out);
    int (*cubicCol)(void *dstRow, int count, float w, const float *r0, const float *r1, const float *r2,
                    const float *r3);
};
extern const ZofZoomAvx2Steps ownZoomAvx2Steps8u, ownZoomAvx2Steps16u, ownZoomAvx2Steps32f;

#endif
