// The machinery behind zofAnd, zofOr and zofXorS: the kernels, the 1-bit run
// routines, the mask combination and the tile walk.
#ifndef ZOF_CORE_OWNBITW_H
#define ZOF_CORE_OWNBITW_H

#include "TovakZofHU.h"

// ---- kernels ----
// Each works on the rectangle common to its images' clipped ROIs (and the
// mask's), starting at each image's own ROI origin; a plain kernel ignores
// `mask`.  Nothing is reported.
typedef void (*ZofBinaryKernel)(const ZofImage *srcA, const ZofImage *srcB, ZofImage *dst,
                                const ZofImage *mask, int firstChannelA, int firstChannelB,
                                int firstChannelDst, int nProcessed, int allChannels, int anyAlpha);
typedef void (*ZofXorKernel)(const ZofImage *src, ZofImage *dst, const ZofImage *mask,
                             unsigned xorWord, int firstChannelSrc, int firstChannelDst,
                             int nProcessed, int allChannels, int anyAlpha);

extern const ZofBinaryKernel ownAnd1u, ownAnd8u, ownAnd16u, ownAnd32s;
extern const ZofBinaryKernel ownAnd1uMask, ownAnd8uMask, ownAnd16uMask, ownAnd32sMask;
extern const ZofBinaryKernel ownOr1u, ownOr8u, ownOr16u, ownOr32s;
extern const ZofBinaryKernel ownOr1uMask, ownOr8uMask, ownOr16uMask, ownOr32sMask;
extern const ZofXorKernel ownXorS1u, ownXorS8u, ownXorS16u, ownXorS32s;
extern const ZofXorKernel ownXorS1uMask, ownXorS8uMask, ownXorS16uMask, ownXorS32sMask;

// Kernel tables by sample width: 1-bit, 8-bit, 16-bit, 32-bit.
enum { kBitwWidths = 4 };
struct ZofBinaryKernels {
    ZofBinaryKernel plain[kBitwWidths];
    ZofBinaryKernel masked[kBitwWidths];
};
struct ZofXorKernels {
    ZofXorKernel plain[kBitwWidths];
    ZofXorKernel masked[kBitwWidths];
};
extern const ZofBinaryKernels ownAndKernels;
extern const ZofBinaryKernels ownOrKernels;
extern const ZofXorKernels ownXorSKernels;

// Index into the kernel tables for a depth; -1 for 32F and unknown codes.
int ownBitwWidthIndex(unsigned depth);

// ---- shared routines ----
// Address of the first sample of `channel` at the ROI origin, with the ROI's
// size cut to the image (never below 0) and, for 1-bit images, the bit of the
// first pixel in its byte.
unsigned char *ownGetRoiData(const ZofImage *image, int *width, int *height, int channel,
                             int *bitOffset);
// 1 when the images (c may be null) may be combined as flat pixel blocks.
int ownIsWholeImage(const ZofImage *a, const ZofImage *b, const ZofImage *c, int flag);
// dst's pixel block = src's XOR xorWord, word by word, the last imageSize % 4
// bytes included.
void ownXorSWhole(const ZofImage *src, ZofImage *dst, unsigned xorWord);

// 1-bit runs, most significant bit first, bit offsets 0-7.  The bits around
// each destination run keep their values; only bytes holding bits of a run
// are read or written.
void ownAndBits(const unsigned char *rowA, const unsigned char *rowB, unsigned char *rowDst,
                int bitA, int bitB, int bitDst, int width, int height, int stepA, int stepB,
                int stepDst);
void ownOrBits(const unsigned char *rowA, const unsigned char *rowB, unsigned char *rowDst,
               int bitA, int bitB, int bitDst, int width, int height, int stepA, int stepB,
               int stepDst);
// Bit 0 of `pattern` set: the run inverted; clear: copied.
void ownXorBits(const unsigned char *srcRow, unsigned char *dstRow, int srcBit, int dstBit,
                int width, unsigned char pattern);
void ownCopyBitRun(const unsigned char *srcRow, unsigned char *dstRow, int srcBit, int dstBit,
                   int width);

// ---- mask combination ----
enum {
    kMaskNone = 0,     // no new image: null, or the single mask given
    kMaskCombined = 1, // a new temporary mask, the caller releases it
    kMaskNoMemory = 2,
    kMaskEmpty = 3, // the masks have no pixel in common
};
// The one mask a kernel honours for up to three masks (each may be null).
// Reports nothing; *code is always written.
ZofImage *ownAndMasks(ZofImage *maskA, ZofImage *maskB, ZofImage *maskC, int *code);

// ---- tile walk ----
// The clipped ROI of one image; width and height may be zero or negative.
struct ZofRoiRect {
    int x0;
    int x1; // exclusive, written by the walk
    int y0;
    int y1; // exclusive, written by the walk
    int height;
    int width;
};

// Where the walk stands in one image's tiles.
struct ZofTileWalk {
    int tiled;
    int firstTileLeft;
    int tileLeft;
    int firstTileRight;
    int tileRight;
    int tileTop;
    int tileBottom;
    int firstTileColumn;
    int tileColumn;
    int tileRow;
    int tileHeight;
    int tileWidth;
};

// Writes x0, y0, height and width.
void ownGetRoiRect(const ZofImage *image, ZofRoiRect *rect);
// `work` holds a copy of image's header: makes it describe one tile (tiled
// images) and prepares `walk`.
void ownSetTileHeader(const ZofImage *image, ZofImage *work, const ZofRoiRect *rect,
                      ZofTileWalk *walk);

// The kernel call a walk makes per run: `binary` for AND / OR, else `xorS`.
struct ZofBitwCall {
    ZofBinaryKernel binary;
    ZofXorKernel xorS;
    unsigned xorWord;
    int firstChannelA;
    int firstChannelB;
    int firstChannelDst;
    int nProcessed;
    int allChannels;
    int anyAlpha;
};

// Result of the walk: 0 complete, otherwise which image's tile was not
// delivered and where.  Every tile delivered and not yet released has been
// released by then; the caller reports.
enum {
    kWalkComplete = 0,
    kWalkSrcAStart,
    kWalkSrcBStart,
    kWalkDstStart,
    kWalkSrcAWithin,
    kWalkSrcBWithin,
    kWalkDstWithin,
};
// srcB is null for the XOR; any source may be the destination.
int ownWalkTiles(const ZofBitwCall *call, const ZofImage *srcA, const ZofImage *srcB,
                 const ZofImage *dst, const ZofImage *mask);

// ---- the operations' common body ----
// Where each failure of an operation is reported: its message and line.
struct ZofBitwSite {
    const char *message;
    int line;
};
// Indices 0, 1, 2: first source, second source, destination (the XOR leaves
// the second source's entries unused).
struct ZofBitwReports {
    ZofBitwSite invalid[3];
    ZofBitwSite depth[2];
    ZofBitwSite dataOrder[2];
    ZofBitwSite channels[2];
    ZofBitwSite noMemory;
    ZofBitwSite depth32f;
    ZofBitwSite tileAtBandStart[3];
    ZofBitwSite tileWithinBand[3];
};
struct ZofBitwOperation {
    const char *funcName;
    const char *module;
    const ZofBinaryKernels *binary; // AND / OR; null for the XOR
    const ZofXorKernels *xorS;      // the XOR; null for AND / OR
    const ZofBitwReports *reports;
};
// The reports of the AND and the OR, which share checks, messages and lines.
extern const ZofBitwReports ownTwoSourceReports;

// Checks, combines the masks and runs the kernel over the region, directly
// or through the tile walk.  srcB is null for the XOR, which uses `value`.
// 0 when done (an empty mask intersection included), else the status of the
// one report made.
int ownBitwOperation(const ZofBitwOperation *op, ZofImage *srcA, ZofImage *srcB, ZofImage *dst,
                     int value);

#endif
