// The neighbourhood filter engine: the export zofFixedFilter, the engine that
// cuts the common region of two images into pieces whose windows lie in
// readable memory, and the kind workers it calls for each piece.
#ifndef ZOF_FILTERS_ZOFNLF_H
#define ZOF_FILTERS_ZOFNLF_H

#include "TovakZofHU.h"

// Worker selectors (ZofFilterDescriptor.kind), the index into
// ownFilterKindTable.
enum {
    ZOF_KIND_MAX = 0,
    ZOF_KIND_MIN = 1,
    ZOF_KIND_MEDIAN = 2,
    ZOF_KIND_FIXED = 3,
    ZOF_KIND_COLOR_MEDIAN = 4,
    ZOF_KIND_COUNT = 5,
};

struct ZofFilterDescriptor {
    int nCols;
    int nRows;
    int anchorX;     // window column of the output pixel, from 0 at the left
    int anchorY;     // window row of the output pixel, from 0 at the first row
    int kind;        // ZOF_KIND_...
    int filterType;  // ZOF_FIXED_..., read by the fixed-filter worker
};

// One piece of output: output pixel (i, j), i < height, j < width, comes from
// the window of rows srcY + i .. srcY + i + nRows - 1 and columns
// srcX + j .. srcX + j + nCols - 1 of srcData and goes to row dstY + i,
// column dstX + j of dstData, where the mask bits at (srcMaskY + i,
// srcMaskX + j) and (dstMaskY + i, dstMaskX + j) allow it.  Every such window
// lies inside srcData.  Plane sizes are 64-bit: a planar image's plane can
// pass 2^31 bytes although each row step fits an int.
struct ZofFilterCall {
    const char *srcData;
    int srcY;
    int srcX;
    int srcStep;
    long long srcPlaneSize;
    int srcCoi;           // counted from 1; read only when dstCoi is not 0
    char *dstData;
    int dstY;
    int dstX;
    int dstStep;
    long long dstPlaneSize;
    int dstCoi;           // counted from 1; 0: every channel at once
    int height;
    int width;
    const ZofFilterDescriptor *desc;
    int nChannels;
    int depthIndex;       // 1U 0, 8U 1, 8S 2, 16U 3, 16S 4, 32S 5, 32F 6
    int dataOrder;
    const ZofImage *srcMask;
    int srcMaskY;
    int srcMaskX;
    const ZofImage *dstMask;
    int dstMaskY;
    int dstMaskX;
};

// A kind worker computes one piece: ZOF_STS_OK, or ZOF_STS_NO_MEMORY when a
// work buffer cannot be had, in which case nothing of the piece is written.
// Workers report nothing and leave the thread's status alone.
typedef int (*ZofFilterWorker)(const ZofFilterCall *call);

extern const ZofFilterWorker ownFilterKindTable[ZOF_KIND_COUNT];

int ownFixedFilter(const ZofFilterCall *call);
int ownMaxFilter(const ZofFilterCall *call);
int ownMinFilter(const ZofFilterCall *call);
int ownMedianFilter(const ZofFilterCall *call);
int ownColorMedianFilter(const ZofFilterCall *call);

// Runs the descriptor's kind over the common region of two validated, distinct
// headers of equal depth, channels and alpha channel (and data order unless
// 1U), channel pass by channel pass.  Reports nothing.  ZOF_STS_OK;
// ZOF_STS_FAILURE when a destination tile is not delivered (that tile is not
// released, nothing else is held); ZOF_STS_NO_MEMORY when a source rectangle
// cannot be fetched or a worker has no buffer (a held destination tile is
// released first).  It stops at the first failure; what was written stays.
int ownFilterEngine(const ZofImage *srcImage, ZofImage *dstImage, const ZofFilterDescriptor *desc);

// The byte of a 1U mask image that holds pixel (col, row), with that pixel's
// bit (0x80 >> (col & 7)) in *bit.
const unsigned char *ownGetMaskBit(const ZofImage *mask, int row, int col, unsigned char *bit);

// The depth index of a depth code (-1 for anything else).
int ownFilterDepthIndex(unsigned depth);

#endif
