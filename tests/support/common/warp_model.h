// A reference model of the affine warp, written from its arithmetic: the
// corners, the inverse mapping, which destination pixels are covered, the
// positions by addition along rows, and nearest, linear and cubic sampling
// with their stores.  It writes the pixels it expects into an image in
// memory, to be compared byte for byte with the library's.
#ifndef ZOF_TESTS_WARP_MODEL_H
#define ZOF_TESTS_WARP_MODEL_H

#include "TovakZofHU.h"

// Inclusive bounds x0, y0, x1, y1 of the ROI clipped to the image; false
// when nothing is left.
bool warpModelBounds(const ZofImage *image, int b[4]);
// Corners (x0, y0), (x1, y0), (x1, y1), (x0, y1) under the forward matrix.
void warpModelQuad(const double m[6], const int b[4], double quad[8]);
// Inverse coefficients from three corner pairs; returns the orientation.
int warpModelInverse(const int b[4], const double quad[8], double c[6]);

// One piece of a warp.  The source samples are read from `src` at
// (srcX + x, srcY + y) for x in 0..srcWidth - 1 (a window of the image: the
// whole image, or a fetched rectangle inside it); srcBounds is the source
// rectangle in window coordinates.  quad and dstRect are in the piece's
// destination coordinates, pixel (x, y) of which is image pixel
// (x + dstX, y + dstY) of `dst`.  code: 0, 1 or 2.
struct WarpPiece {
    const ZofImage *src;
    int srcX, srcY, srcWidth, srcHeight;
    int srcBounds[4];
    const double *quad;
    ZofImage *dst;
    int dstX, dstY;
    int dstRect[4];
    int code;
};
void warpModelPiece(const WarpPiece &piece);

// One destination pixel (ox, oy) of dst sampled at source position (sx, sy)
// of the W x H window at (srcX, srcY) of src, by code 0, 1 or 2, with the
// processed channels of both images.
void warpModelSample(const ZofImage *src, int srcX, int srcY, int W, int H, double sx, double sy, int code,
                     ZofImage *dst, int ox, int oy);

// The whole untiled warp as zofWarpAffine does it, after its checks: the
// downgrade by the source image's size, the clipped rectangles, one piece.
void warpModelAffine(const ZofImage *src, ZofImage *dst, const double m[6], int interpolate);

// The library's rotation matrix for an angle (normalised as zofRotate
// normalises it), with its own sine and cosine.
void warpModelRotation(double angle, double xShift, double yShift, double m[6]);

#endif
