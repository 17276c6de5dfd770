// Resize by decimation: the internal entry zofDecimate (behind zofResize with
// ZOF_INTER_SUPER), its worker, the source drivers and their geometry.
#ifndef ZOF_GEOMETRY_ZOFDECIM_H
#define ZOF_GEOMETRY_ZOFDECIM_H

#include "TovakZofHU.h"
#include "geometry/owndecim.h"

// Reduces the source ROI by xDst/xSrc and yDst/ySrc into the top-left corner
// of the destination ROI, by area average (ZOF_INTER_SUPER), nearest
// neighbour, linear or cubic interpolation.  Masks are ignored; without a
// channel of interest the smaller channel count of the two images is
// processed, an alpha channel included.  Reports its checks as "Decimate";
// failures leave the thread's status negative.
void zofDecimate(ZofImage *srcImage, ZofImage *dstImage, int xDst, int xSrc, int yDst, int ySrc,
                 int interpolate);

// The worker behind zofDecimate's checks: the last driver result, 1 when no
// driver was called, 0 after a reported failure.
int ownDecimate(ZofImage *srcImage, ZofImage *dstImage, int xDst, int xSrc, int yDst, int ySrc,
                int interpolate);

// The mode actually used (ZOF_INTER_NN where area averaging or interpolation
// is not done) with each axis's exactness and the tiled source's margins: 1 or
// 2 source pixels for linear and cubic on an inexact axis, minus the block
// size for super-sampling.
int ownGetDecimateMode(const ZofImage *srcImage, int xDst, int xSrc, int yDst, int ySrc, int interpolate,
                       int *xExact, int *yExact, int *xMargin, int *yMargin);
// The kernel for a source depth and mode, or null.
ZofDecimateKernel ownGetDecimateKernel(unsigned depth, int mode, int xExact, int yExact);

// A source driver writes one destination piece (the destination arguments
// of the kernel form) from the whole source, cutting a tiled source into
// pieces that each lie in one tile or in a copy of the tiles they touch.  0
// when a source tile or region could not be had, else 1; the positions are
// relative to the source ROI origin and advanced.
typedef int (*ZofDecimateDriver)(ZofDecimateKernel kernel, int xMargin, int yMargin, ZofImage *srcImage,
                                 unsigned char *dst, long long dstChanStep, long long dstChanEnd,
                                 int dstPixelStep, long long dstRowLen, long long dstRowStep,
                                 long long dstRowsEnd, float xScale, float yScale, float *xPos, float *yPos);
ZofDecimateDriver ownGetDecimateDriver(const ZofTileInfo *tileInfo, int mode);

int ownDecimateUntiled(ZofDecimateKernel kernel, int xMargin, int yMargin, ZofImage *srcImage,
                       unsigned char *dst, long long dstChanStep, long long dstChanEnd, int dstPixelStep,
                       long long dstRowLen, long long dstRowStep, long long dstRowsEnd, float xScale,
                       float yScale, float *xPos, float *yPos);
int ownDecimateTiles(ZofDecimateKernel kernel, int xMargin, int yMargin, ZofImage *srcImage,
                     unsigned char *dst, long long dstChanStep, long long dstChanEnd, int dstPixelStep,
                     long long dstRowLen, long long dstRowStep, long long dstRowsEnd, float xScale,
                     float yScale, float *xPos, float *yPos);
int ownDecimateTilesMargin(ZofDecimateKernel kernel, int xMargin, int yMargin, ZofImage *srcImage,
                           unsigned char *dst, long long dstChanStep, long long dstChanEnd, int dstPixelStep,
                           long long dstRowLen, long long dstRowStep, long long dstRowsEnd, float xScale,
                           float yScale, float *xPos, float *yPos);

// ---- geometry -------------------------------------------------------------

// Bytes of count elements of a depth (1U: count >> 3); 0 for another depth.
long long ownElemsToBytes(long long count, unsigned depth);
// 1 with a channel of interest, else nChannels (an alpha channel counts).
int ownDecimChannels(const ZofImage *image);
int ownDecimCommonChannels(const ZofImage *srcImage, const ZofImage *dstImage);
// The ROI's width (height) cut at the image's edge; 0 or less for a ROI that
// starts at or beyond it.
int ownDecimRoiWidth(const ZofImage *image);
int ownDecimRoiHeight(const ZofImage *image);
// min(dstSize, srcSize x num / den), the product in 64 bits.
int ownDecimOutSize(int srcSize, int dstSize, int num, int den);
int ownDecimOutWidth(const ZofImage *srcImage, const ZofImage *dstImage, int xDst, int xSrc);
int ownDecimOutHeight(const ZofImage *srcImage, const ZofImage *dstImage, int yDst, int ySrc);
// The row step of the image (of one tile when tiled).  Rows are addressed in
// bytes, so that a host's step need not be a multiple of the sample size.
long long ownRowStepElems(const ZofImage *image);
// Bytes between channels (the sample size in pixel order, a plane in plane
// order) and between rows, and samples between pixels.
void ownGetElemSteps(long long *chanStep, long long *rowStep, int *pixelStep, const ZofImage *image);
// The first processed channel (counted from 0) and the ROI's origin.
void ownGetRoiOrigin(int *firstChannel, int *y, int *x, const ZofImage *image);

// Source pixels made addressable for one kernel call: a tile read in place or
// a copy of the tiles a request touches.  Its origin is the origin of tile
// (tileX, tileY) in either case.
struct ZofSrcRegion {
    ZofImage *image;     // the source when the region is a tile read in place
    int tileX, tileY;    // that tile; -1, -1 for a copy
    unsigned char *data; // first sample of the region
    long long chanStep;  // bytes between channels
    int pixelStep;       // samples between pixels
    long long rowStep;   // bytes between rows
    long long rowLen;    // columns up to the image's right edge x pixelStep
    long long rowsEnd;   // rows up to the image's bottom edge x rowStep
};

// The region of width x height pixels from the origin of tile (tx, ty), cut at
// the image: 1, or 0 when a tile was not delivered or the copy not made.
int ownFetchSrcRegion(ZofImage *srcImage, int tx, int ty, int width, int height, ZofSrcRegion *region);
void ownReleaseSrcRegion(ZofSrcRegion *region);

#endif
