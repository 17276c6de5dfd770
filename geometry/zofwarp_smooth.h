// The smooth-edge pass of the warp: where a slanted edge of the destination
// quadrangle crosses a pixel row or column between two pixel centres, the
// outer pixel of the pair is blended with the inner one by the crossing's
// distances.
#ifndef ZOF_GEOMETRY_ZOFWARP_SMOOTH_H
#define ZOF_GEOMETRY_ZOFWARP_SMOOTH_H

#include "TovakZofHU.h"

// Reports a tile that is not delivered under `name` and ends the pass.
void ownSmoothEdges(ZofImage *dstImage, const double quad[8], int dx0, int dy0, int dx1, int dy1, int orientation,
                    const char *name);

// One sample of pixel (x, y), channel c, in memory or through the tile
// callback; 0.0 (and *delivered false) for a tile that is not delivered or a
// depth other than 8, 16 and 32.
double ownSmoothGetSample(ZofImage *image, int x, int y, int channel, bool *delivered);
// false when the tile is not delivered (nothing written, nothing released).
bool ownSmoothSetSample(ZofImage *image, int x, int y, int channel, float value);
// For every channel in range: outer = wOut·outer + wIn·inner; false after a
// tile that is not delivered (the pair's remaining channels untouched).
bool ownSmoothBlendPair(ZofImage *image, int xOut, int yOut, int xIn, int yIn, int firstChannel, int lastChannel,
                        double wOut, double wIn, int *failedMode);

#endif
