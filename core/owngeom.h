// Addresses, sizes, bounds and tile coordinates of an image and its ROI.
// Nothing here reports or allocates; only ownGetTileWidthStep touches the
// thread's state, through the validator.
#ifndef ZOF_CORE_OWNGEOM_H
#define ZOF_CORE_OWNGEOM_H

#include "TovakZofHU.h"

// How an operation walks an image's ROI: where the first processed sample is
// and which channels the channel-of-interest and alpha rule leave to it.
// Sizes and offsets are 64-bit: a tile's working header can describe a plane
// of more than 2^31 bytes even when the region is one pixel.
struct ZofRoiDesc {
    char *roiStart;   // first processed sample at the ROI origin
    int widthStep;
    long long planeSize; // height x widthStep
    int nProcessed;   // 1 with a coi; nChannels - 1 with alpha and no coi; else nChannels
    int nChannels;
    int firstChannel; // counted from 0
    int bitOffset;    // 1U only: the ROI's x counted from the row's first bit
};

// Bytes per sample (0 for 1U images, which are addressed by byte and bit).
int ownGetPixelBytes(unsigned depth);

// Address of sample `channel` of pixel (x, y); for 1U the first byte of row y.
char *ownGetPixelPtr(const ZofImage *image, int x, int y, int channel);

// The ROI's size (the image's without one); 1, or 0 with nothing written.
int ownGetRoiSize(const ZofImage *image, int *height, int *width, int clip);
int ownGetCommonRoiSize2(const ZofImage *imageA, const ZofImage *imageB, int *height,
                         int *width, int clip);
int ownGetCommonRoiSize3(const ZofImage *imageA, const ZofImage *imageB,
                         const ZofImage *imageC, int *height, int *width, int clip);

// Inclusive corners x0, y0, x1, y1 of the ROI; 1, or 0 when there are none.
int ownGetRoiBounds(const ZofImage *image, int bounds[4], int clip);

int ownGetRoiStart(const ZofImage *image, char **start, int *widthStep, int *nProcessed,
                   long long *planeSize, int *bitOffset);
int ownGetRoiStart1u(const ZofImage *image, unsigned char **start, int *widthStep,
                     int *bitOffset);
int ownGetRoiDesc(const ZofImage *image, ZofRoiDesc *desc, int clip);

// The tiles that a height x width region at the image's ROI origin covers;
// an untiled image counts in tiles of 128 x 128.
void ownGetTileGrid(const ZofImage *image, int height, int width, int *xInTile,
                    int *yInTile, int *tileHeight, int *tileWidth, int *firstCol,
                    int *firstRow, int *nCols, int *nRows);

// Bytes per row by the row rule; 0 when the row cannot be described by a
// positive 32-bit step.
int ownGetWidthStep(int dataOrder, int depth, int align, int nChannels, int width);
// The same for one tile's row; 0 for a null, invalid or untiled image.
int ownGetTileWidthStep(const ZofImage *image);

#endif
