// Erosion, dilation, opening and closing with square windows: the entries
// (ownMorph.cpp), the border-aware row access (ownMorph_rows.cpp), the window
// kernels (ownMorph_kernels.cpp), the row drivers (ownMorph_drivers.cpp) and
// the separable rows for images in memory (ownMorph_fast.cpp).
//
// Positions, counts and sizes are 64-bit: a window of radius r reaches r
// columns beyond a row of up to 2^31 - 1 pixels, and a padded row of
// width + 2r samples can exceed the int range.
#ifndef ZOF_FILTERS_OWNMORPH_H
#define ZOF_FILTERS_OWNMORPH_H

#include <stdint.h>

#include "TovakZofHU.h"
#include "filters/ownMorph_fast.h"

// ---- border-aware row access ---------------------------------------------

// Region code of a position: ZOF_BORDER_SIDE_TOP or _BOTTOM for a row outside
// the image, or-ed with ZOF_BORDER_SIDE_LEFT or _RIGHT for a column outside;
// 0 inside.
int ownBorderRegion(const ZofImage *image, int64_t x, int64_t y);
// Side index of a code (0 top, 1 bottom, 2 left, 3 right; corners take the
// top or bottom side), 4 for a code without a side.
int ownBorderSide(int code);
// The side's border mode, read as mode AND 3; 4 (kMorphInside) without a side.
int ownBorderModeOf(const ZofImage *image, int code);
enum { kMorphInside = 4 };

// Coordinate mappers, one per border mode: the coordinates that the code
// names as outside are mapped into the image, the others copied.
typedef void (*ZofMorphMapper)(int code, int64_t x, int64_t y, int64_t width, int64_t height, int64_t *outX,
                               int64_t *outY);
void ownMapIdentity(int code, int64_t x, int64_t y, int64_t width, int64_t height, int64_t *outX, int64_t *outY);
void ownMapReplicate(int code, int64_t x, int64_t y, int64_t width, int64_t height, int64_t *outX, int64_t *outY);
void ownMapReflect(int code, int64_t x, int64_t y, int64_t width, int64_t height, int64_t *outX, int64_t *outY);
void ownMapWrap(int code, int64_t x, int64_t y, int64_t width, int64_t height, int64_t *outX, int64_t *outY);

// Run fillers: buffer elements start .. start + count - 1 take one value
// (1U: set when the value is not 0; 8-bit: its low byte; 16-bit: its low 16
// bits; 32S: the value).
typedef void (*ZofMorphFiller)(int value, void *buffer, int64_t start, int64_t count);
void ownFillRun1u(int value, void *buffer, int64_t start, int64_t count);
void ownFillRun8(int value, void *buffer, int64_t start, int64_t count);
void ownFillRun16u(int value, void *buffer, int64_t start, int64_t count);
void ownFillRun16s(int value, void *buffer, int64_t start, int64_t count);
void ownFillRun32(int value, void *buffer, int64_t start, int64_t count);

// Index of a depth in the seven-slot tables: 1U 0, 8U 1, 8S 2, 16U 3, 16S 4,
// 32S 5, 32F 6, any other code 0.
int ownMorphDepthIndex(unsigned depth);

// Buffer elements 0 .. count - 1 take samples x0 .. x0 + count - 1 of row y,
// channel `channel` (from 1), from the image inside it and from the side's
// border mode outside it.  Every depth but 32F.  0, or 1 when a tile was not
// delivered: that tile has been released and the row is incomplete.
int ownGetBorderRow(const ZofImage *image, int64_t x0, int64_t y, int channel, void *buffer, int64_t count);
// The value at any position (8-bit and 16-bit zero- or sign-extended by the
// depth's sign, 1U 0 or 1).  *failed becomes 1 when a tile was not delivered.
int ownGetBorderPixel(const ZofImage *image, int64_t x, int64_t y, int channel, int *failed);
// The value of a pixel inside the image, through the tile callback or directly.
int ownGetPixelTiled(const ZofImage *image, int x, int y, int channel, int *failed);
int ownGetPixel(const ZofImage *image, int x, int y, int channel);
// count samples of row y from column x (inside the image), moving right
// (forward 1) or left (forward 0), into buffer elements start .. start +
// count - 1.  The tiled form returns 1 when a tile was not delivered (it has
// been released), else 0.
int ownCopyPixelsTiled(const ZofImage *image, int x, int y, int channel, void *buffer, int64_t start,
                       int64_t count, int forward);
void ownCopyPixels(const ZofImage *image, int x, int y, int channel, void *buffer, int64_t start, int64_t count,
                   int forward);

// Bytes per tile row by the row rule, in 64 bits.
int64_t ownMorphTileStep(const ZofImage *image);

// Where the samples of an image in memory, or of one tile of it, are: rows of
// `step` bytes, planes of `planeRows` rows.
struct ZofMorphView {
    unsigned char *data;
    int64_t step;
    int64_t planeRows;
    int nChannels;
    bool planar; // plane order or one channel: neighbouring pixels 1 sample apart
    int bytes;   // bytes per sample; 0 for 1U (bit x of the row, most significant first)
};
ZofMorphView ownMorphMemoryView(const ZofImage *image);
ZofMorphView ownMorphTileView(const ZofImage *image, void *tile);

// Row y of channel c (from 1).
inline unsigned char *ownMorphRowOf(const ZofMorphView &v, int64_t y, int c)
{
    const int64_t plane = v.planar ? c - 1 : 0;
    return v.data + (plane * v.planeRows + y) * v.step;
}
// Sample index of pixel x of channel c within its row (1U: the bit index).
inline int64_t ownMorphIndexOf(const ZofMorphView &v, int64_t x, int c)
{
    return v.planar ? x : x * v.nChannels + (c - 1);
}
// Samples between neighbouring pixels of one channel.
inline int64_t ownMorphPixelDistance(const ZofMorphView &v) { return v.planar ? 1 : v.nChannels; }

// ---- window kernels ---------------------------------------------------------

// Reduces the a rows of the ring (a + 1 rows of `stride` bytes, the last one
// scratch) over columns i .. i + a - 1 into element first + i of `out`, for
// i = 0 .. n - 1; the other elements of out stay.  out may be a ring row.
typedef void (*ZofMorphKernel)(int64_t a, void *ring, int64_t stride, void *out, int64_t first, int64_t n);
void ownErodeRect1u(int64_t a, void *ring, int64_t stride, void *out, int64_t first, int64_t n);
void ownErodeRect8u(int64_t a, void *ring, int64_t stride, void *out, int64_t first, int64_t n);
void ownErodeRect16u(int64_t a, void *ring, int64_t stride, void *out, int64_t first, int64_t n);
void ownDilateRect1u(int64_t a, void *ring, int64_t stride, void *out, int64_t first, int64_t n);
void ownDilateRect8u(int64_t a, void *ring, int64_t stride, void *out, int64_t first, int64_t n);
void ownDilateRect16u(int64_t a, void *ring, int64_t stride, void *out, int64_t first, int64_t n);

// ---- row drivers --------------------------------------------------------------

// What a driver tells the entry, which reports it.
enum ZofMorphOutcome {
    kMorphDone = 0,
    kMorphNoMemory = 1, // a ring block (or a fast path's rows) could not be had
    kMorphTileRead = 2, // a tile was not delivered for reading
    kMorphTileWrite = 3, // a tile was not delivered for writing
};

// One stage (erosion or dilation) or two stages (opening, closing) over the
// prepared working copies; a is the window side.  A ZofMorphOutcome.
int ownMorphFilter(ZofImage *srcCopy, ZofImage *dstCopy, int64_t a, ZofMorphKernel kernel);
int ownMorphFilter2(ZofImage *srcCopy, ZofImage *dstCopy, int64_t a, ZofMorphKernel firstKernel,
                    ZofMorphKernel secondKernel);
// The padded row: samples x0 .. x0 + count - 1 of row y clamped to the ROI
// and its frame rows, the frame columns repeated outward.  0, or 1 when a
// tile was not delivered.
int ownMorphGetRow(const ZofImage *image, int64_t x0, int64_t y, int channel, void *row, int64_t count);
// count samples from element rowIndex on, stored at (x, y) of an untiled
// image.
void ownMorphPutRow(const void *row, int64_t rowIndex, int64_t count, const ZofImage *image, int x, int y,
                    int channel);
// The same from element 0, through the tiles when the image is tiled; 0, or 1
// when a tile was not delivered for writing (it has been released).
int ownMorphPutRowTiled(const void *row, int64_t count, const ZofImage *image, int x, int y, int channel);
// row = (result AND mask) OR (row AND NOT mask), nWords 32-bit words.
void ownMorphBlend(const void *result, const void *mask, void *row, int64_t nWords);
int ownMorphFirstChannel(const ZofImage *image);
int ownMorphLastChannel(const ZofImage *image);

// ---- separable rows for images in memory ---------------------------------

// Whether ownMorphFast can run these prepared copies: both untiled, 8U or
// 16U, and the processed channels one run of samples per pixel (one channel,
// a plane, or every channel of a pixel-order image without alpha channel).
bool ownMorphFastApplies(const ZofImage *srcCopy, const ZofImage *dstCopy);
// The same results as the drivers above, computed as two one-dimensional
// passes whose cost does not depend on the window: `first` and, when
// `second` is not -1, `second` are ZofMorphReductions; r is the radius.
// `rows` are the row reductions it runs.  A ZofMorphOutcome.
int ownMorphFast(ZofImage *srcCopy, ZofImage *dstCopy, int64_t r, int first, int second,
                 const ZofMorphRowKernels *rows);

// ---- the operations ----------------------------------------------------------

enum ZofMorphOperation { kMorphErode = 0, kMorphDilate = 1, kMorphOpen = 2, kMorphClose = 3 };
enum ZofMorphPath {
    // The separable rows where they apply, with the loops chosen for the
    // processor (ownCpuLevel), else the drivers.
    kMorphPathAuto = 0,
    kMorphPathDrivers = 1, // the drivers and window kernels only
    kMorphPathPlain = 2, // as Auto, the separable rows without vector loops
    kMorphPathSse2 = 3, // as Auto, the separable rows with the SSE2 loops
    kMorphPathAvx2 = 4, // as Auto, the separable rows with the AVX2 loops (the processor must have them)
};

// The whole operation as the exports run it (funcName is the export's name),
// with the path chosen by the caller.
void ownMorphOperate(const char *funcName, int operation, ZofImage *srcImage, ZofImage *dstImage, int nIterations,
                     int path);

// ---- the entry's pieces ------------------------------------------------------

struct ZofMorphRect {
    int x, y, width, height;
};
void ownMorphIntersect(const ZofMorphRect *a, const ZofMorphRect *b, ZofMorphRect *out);
void ownMorphRoiRect(const ZofImage *image, ZofMorphRect *out);
void ownMorphWorkRect(const ZofImage *image, ZofMorphRect *out);
int ownMorphCheck(const char *funcName, ZofImage *srcImage, ZofImage *dstImage, int nIterations);
// 0, or the thread's negative status after a failure (reported by the
// operation that failed, or under funcName when a temporary ROI cannot be
// had), with what was made already released.
int ownMorphPrepare(const char *funcName, ZofImage *srcCopy, ZofImage *dstCopy);
// Releases the copies' temporary ROIs and, unless it is callerDstMask (the
// destination's own mask), the destination copy's mask.
void ownMorphCleanup(ZofImage *srcCopy, ZofImage *dstCopy, const ZofImage *callerDstMask);
void ownMorphWidenMask(const ZofImage *bitMask, ZofImage *depthMask);

#endif
