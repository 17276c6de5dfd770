// What the RGB / HLS conversions share around their arithmetic: the
// colour-model and layout checks (reported under the caller's name), the walk
// over a destination's tiles and the addressing of the R, G, B channels.
#ifndef ZOF_COLOUR_OWNCOLOR_H
#define ZOF_COLOUR_OWNCOLOR_H

#include "TovakZofHU.h"

// Each check reports its first failure (-5) under funcName and returns 0;
// 1 when everything holds.
int ownCheckImagePointers(const ZofImage *src, const ZofImage *dst, const char *funcName);
int ownCheckRGBModel(const ZofImage *image, const char *funcName);
// The destination's colour model is not examined: the conversion relabels it.
int ownCheckFromRGB(const ZofImage *src, const ZofImage *dst, const char *funcName);
// The source must be labelled `model` in its first `length` characters.
int ownCheckToRGB(const ZofImage *src, const ZofImage *dst, const char *funcName,
                  const char *model, int length);

// Where the red, green and blue samples of an RGB image are, read from its
// header once: the conversion may relabel the header it reads (in place),
// so the walk keeps this record rather than the header's letters.
struct ZofRgbOrder {
    char letter; // first letter of channelSeq: 'R' puts red first in pixel order
    int red;     // plane order: the planes of red, green and blue
    int green;
    int blue;
};
ZofRgbOrder ownGetRgbOrder(const ZofImage *image);

// The walk over an image's tiles (an untiled image is one tile).  xIndex and
// yIndex start at -1; x, y, width and height are the current tile's pixels
// in image coordinates.
struct ZofTileWalk {
    int xIndex;
    int yIndex;
    int x;
    int y;
    int width;
    int height;
};

// Moves to the next tile, row by row, and requests it with `mode`.  Returns
// its pixels (or the untiled image's); null when the walk is over, or when
// the host did not deliver the tile (*undelivered set, the tile not held).
char *ownNextTile(ZofImage *image, ZofTileWalk *walk, int mode, int *undelivered);
// Calls the tile callback for a tiled image; nothing for an untiled one.
void ownReleaseTile(ZofImage *image, int xIndex, int yIndex, int mode);
// The tile's size, cut at the image's right and bottom edges.
void ownGetTileSize(const ZofImage *image, int xIndex, int yIndex, int *width, int *height);
// Bytes per row of the image's pixels or of one of its tile buffers.
int ownGetTileRowStep(const ZofImage *image);

// First R, G and B samples of a block whose rows are `step` bytes apart and
// whose planes hold planeHeight rows.
void ownGetRGBPlanes(const ZofImage *image, const ZofRgbOrder &order, int step, int planeHeight,
                     char *data, char **r, char **g, char **b);
// Three consecutive planes.
void ownGetPlanes3(int step, int planeHeight, char *data, char **p0, char **p1, char **p2);

#endif
