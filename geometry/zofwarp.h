// The warp: its internal entry zofWarpAffine, the corner mapping, the driver
// that every mapping kind goes through, and the helpers its pieces share.
#ifndef ZOF_GEOMETRY_ZOFWARP_H
#define ZOF_GEOMETRY_ZOFWARP_H

#include "TovakZofHU.h"

enum {
    ZOF_WARP_AFFINE = 0,
    ZOF_WARP_BILINEAR = 1,
    ZOF_WARP_PERSPECTIVE = 2,
};

// Source module of every report of the warp.
extern const char kZofWarpModule[];

// Validates, checks the matrix and the interpolation, maps the source ROI's
// corners and runs the driver.  coeffs: [[c0, c1, c2], [c3, c4, c5]] maps
// source (x, y) to destination (c0·x + c1·y + c2, c3·x + c4·y + c5).
void zofWarpAffine(ZofImage *srcImage, ZofImage *dstImage, const double coeffs[6], int interpolate);
// The corners of the image's ROI (clipped to the image) under coeffs.
void zofGetAffineQuad(const ZofImage *image, const double coeffs[6], double quad[8]);
// Corners (x0, y0), (x1, y0), (x1, y1), (x0, y1) under coeffs, as x, y pairs.
void ownAffineQuad(const double coeffs[6], int x0, int y0, int x1, int y1, double quad[8]);

// Fills the destination pixels that quad covers from the source rectangle
// (the source ROI) through the mapping kind's inverse; reports under `name`.
void ownWarp(ZofImage *srcImage, ZofImage *dstImage, const double quad[8], int interpolate, const char *name,
             int kind, int outerCall);

// The exact right-angle path of zofRotate: angle is exactly 90, 180 or 270
// and both shifts are whole numbers.
void ownRotateRightAngle(ZofImage *srcImage, ZofImage *dstImage, double angle, double xShift, double yShift);

// Exact floor and ceiling in plain double arithmetic; values that are not
// finite, or too large to have a fraction, come back as they are.
double ownWarpFloor(double v);
double ownWarpCeil(double v);
inline bool ownWarpFinite(double v) { return v - v == 0; }

#endif
