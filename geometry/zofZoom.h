// The zoom behind zofResize: its front end, the tile walks and the block
// worker.  Reports under "zofZoom".
#ifndef ZOF_GEOMETRY_ZOFZOOM_H
#define ZOF_GEOMETRY_ZOFZOOM_H

#include "TovakZofHU.h"

// Scales the source ROI by xDst / xSrc and yDst / ySrc into the destination
// ROI by nearest neighbour, linear or cubic interpolation, over tiles where
// an image is tiled.  Checks report and go on, ending at one status test.
void zofZoom(ZofImage *srcImage, ZofImage *dstImage, int xDst, int xSrc, int yDst, int ySrc, int interpolate);

// Zooms one block between two untiled headers.  xStart, yStart: the sampling
// position of the block's first output column and row, in source pixels from
// the source ROI origin; clip 1: the output is also limited by the source's
// extent over the factor (an untiled zoom), 0: the caller has cut it.
void ownZoomBlock(ZofImage *src, ZofImage *dst, double xFactor, double yFactor, int interpolate, double xStart,
                  double yStart, double xStep, double yStep, int clip, int xRem, int yRem);

// The output rectangle of a tiled zoom at the destination ROI origin and the
// destination tiles it touches; 0 (nothing stored) when there is nothing to
// write.
int ownZoomTileGrid(const ZofImage *src, const ZofImage *dst, int *outH, int *outW, int *xInTile, int *yInTile,
                    int *tileH, int *tileW, int *firstCol, int *firstRow, int *nCols, int *nRows, double xFactor,
                    double yFactor);

#endif
