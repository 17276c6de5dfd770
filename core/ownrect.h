// The rectangle fetch: any rectangle of any image, in memory or tiled, with
// the parts outside the image made by each side's border mode.
#ifndef ZOF_CORE_OWNRECT_H
#define ZOF_CORE_OWNRECT_H

#include <stddef.h>

#include "TovakZofHU.h"

// A new aligned buffer with the width x height rectangle whose first pixel is
// image pixel (x, y) (image coordinates, not relative to the ROI; they may
// lie outside the image), and its row step in *step; null when the header is
// unusable, the size cannot be had or a tile is not delivered.  Nothing is
// reported and the thread's status is left alone.  Buffer rows are rounded
// up to the image's align; planar images give one plane of height x step
// bytes per channel; 1U rows hold width bits, first column in the top bit.
void *ownGetRect(ZofImage *image, int x, int y, int width, int height, int *step);
// Releases a buffer of ownGetRect; null is ignored.
void ownFreeRect(void *buffer);

// Copies image columns xa..xb of rows ya..yb (each run descending when its
// first coordinate is the larger) to buffer column bx of row by onwards, in
// every plane; pixelBytes 0 means 1U, whose bits are OR-ed into the buffer.
// Reads tiles through the callback when the image is tiled; 1 on failure,
// with every delivered tile released.
int ownCopyTiledRect(ZofImage *image, int xa, int ya, int xb, int yb, char *buffer, int bx,
                     int by, int step, ptrdiff_t planeSize, int pixelBytes, int planes);

// Requests count tiles of tile row tileY from column tileX on, stepping by dx
// (+1 or -1), saving each tileData into pointers; all are requested even when
// one is missing; 1 when any was not delivered.
int ownGetTileRow(ZofImage *image, void **pointers, int count, int tileX, int tileY, int dx);
// Releases the tiles of such a run, last first, each with its own pointer put
// back into tileData; tiles that were not delivered are skipped.
void ownReleaseTileRow(ZofImage *image, void **pointers, int count, int tileX, int tileY,
                       int dx);

#endif
