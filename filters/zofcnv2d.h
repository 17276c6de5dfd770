// Convolution with one to ten kernels: the records, the driver that cuts the
// work into rectangles, the rectangle kernels that bring source rows into
// float rows, and the row pipeline that applies, combines and stores the
// kernels' responses.
//
// Every kernel is run as a correlation with its weights turned by 180
// degrees (the records store them that way): stored weight (c, r) pairs with
// the sample c pixels right of and r rows below the window's top-left
// sample, which lies anchorX pixels left of and anchorY rows above the
// output sample (stored anchors).
#ifndef ZOF_FILTERS_ZOFCNV2D_H
#define ZOF_FILTERS_ZOFCNV2D_H

#include <stddef.h>
#include <stdint.h>

#include "TovakZofHU.h"

// ---- records -----------------------------------------------------------

// A record with its weight array not yet filled (anchors stored mirrored),
// or null when either block cannot be had (nothing left allocated).
ZofConvKernel *ownNewKernel(int nCols, int nRows, int anchorX, int anchorY, int shiftRight);
// Fill the array in reverse order: stored[i] = values[n - 1 - i].
void ownStoreKernelValues(ZofConvKernel *kernel, const int *values);
void ownStoreKernelValuesChar(ZofConvKernel *kernel, const signed char *values);

// The four leading fields, which both record types share.
struct ZofKernelShape {
    int nCols;
    int nRows;
    int anchorX;
    int anchorY;
};
ZofKernelShape ownKernelShape(const void *kernel);

// 1 when a size is not positive, a stored anchor lies outside its size or
// the record has no weights; 0 otherwise.
int ownCheckConvKernel(const void *kernel);

// ---- the kernel set ----------------------------------------------------

// Reach of a set's windows around an output pixel: maxAnchorX columns left,
// maxRight - 1 right, maxAnchorY rows up, maxBottom - 1 down.
struct ZofKernelExtent {
    int maxAnchorX;
    int maxAnchorY;
    int maxRight;
    int maxBottom;
    int totalWidth;
    int totalHeight;
};

struct ZofKernelOps;

// Row routines.  Float rows hold `count` single-precision samples; a row of
// `count` 0 or less is left alone.
typedef void (*ZofRowFn)(float *row, int count);
typedef void (*ZofStoreFn)(const float *row, void *dst, int count);
typedef void (*ZofWindowFn)(const float *window, int pitch, float *result, int count,
                            const ZofKernelOps *record);
typedef void (*ZofAccumulateFn)(const float *window, int pixelStep, const ZofKernelOps *record,
                                int nRows, int nCols, float *result, int count, int pitch);
typedef void (*ZofAdjustFn)(float *dst, const float *src, int count, const ZofKernelOps *record);
typedef void (*ZofMergeFn)(float *acc, const float *t, int count);

struct ZofKernelOps {
    int nZero;            // integer kernels: weights equal to 0
    int nOnes;            // integer kernels: weights equal to +1 or -1
    int shiftRight;
    float *floatWeights;  // stored order, weight r * nCols + c
    const int *intWeights;
    int ownsFloatWeights; // floatWeights is the driver's converted copy
    const unsigned char *maskRow;
    ZofRowFn clearFn;
    ZofWindowFn windowFn;
    ZofAccumulateFn accumulateFn;
    ZofStoreFn storeFn;
    ZofAdjustFn adjustFn;
    ZofAdjustFn adjustMergeFn;
    ZofMergeFn mergeFn;
};

// flags bit 0: a mask image limits the writes.
enum { ZOF_CONV_MASKED = 1u };

struct ZofKernelSet {
    void **kernels;      // ZofConvKernel * or ZofConvKernelFP *
    int nKernels;
    int combineMethod;
    int pixelStep;
    unsigned flags;
    const unsigned char *maskRow; // one byte per float-row sample, non-zero: written
    ZofStoreFn storeRow;
    ZofRowFn finishRow;
    ZofKernelOps *ops;
};

void ownGetKernelSetExtent(void *const *kernels, int nKernels, ZofKernelExtent *extent);

// Install the routines of every kernel for rows of `pixelStep` samples a
// pixel; the members differ in their store only.  Always 0.
int ownConvSetup1u(ZofKernelSet *set, int pixelStep, int isFP, unsigned extraFlags);
int ownConvSetup8u(ZofKernelSet *set, int pixelStep, int isFP, unsigned extraFlags);
int ownConvSetup8s(ZofKernelSet *set, int pixelStep, int isFP, unsigned extraFlags);
int ownConvSetup16u(ZofKernelSet *set, int pixelStep, int isFP, unsigned extraFlags);
int ownConvSetup16s(ZofKernelSet *set, int pixelStep, int isFP, unsigned extraFlags);
int ownConvSetup32s(ZofKernelSet *set, int pixelStep, int isFP, unsigned extraFlags);
int ownConvSetup32f(ZofKernelSet *set, int pixelStep, int isFP, unsigned extraFlags);

// One output row: every kernel applied around anchorPtr (the sample under
// the row's first output sample, rows `pitch` bytes apart), combined, and
// stored to outRow (null: the result stays in accRow).
void ownConvolveRow(const void *anchorPtr, int elementShift, int pixelStep, int pitch, int count,
                    float *tmpRow, float *accRow, void *outRow, ZofKernelSet *set);

// ---- per-sample routines -------------------------------------------------
void ownZeroRow(float *row, int count);
void ownCopyRow(float *acc, const float *t, int count);
void ownAddRow(float *acc, const float *t, int count);
void ownSquareRow(float *acc, const float *t, int count);
void ownAddSquares(float *acc, const float *t, int count);
void ownAbsRow(float *acc, const float *t, int count);
void ownMaxRow(float *acc, const float *t, int count);
void ownMinRow(float *acc, const float *t, int count);
void ownSqrtRow(float *row, int count);
void ownRoundShiftRow(float *acc, const float *t, int count, const ZofKernelOps *record);
void ownAddRoundShiftRow(float *acc, const float *t, int count, const ZofKernelOps *record);
void ownStoreRow1u(const float *row, void *bytes, int count);
void ownStoreRow8u(const float *row, void *dst, int count);
void ownStoreRow8s(const float *row, void *dst, int count);
void ownStoreRow16u(const float *row, void *dst, int count);
void ownStoreRow16s(const float *row, void *dst, int count);
void ownStoreRow32s(const float *row, void *dst, int count);

// Flag of the two converters: 8- and 16-bit samples are unsigned.
enum { ZOF_CONV_UNSIGNED = 0x800u };
void ownConvDepthToFloats(const void *src, float *dst, int srcStep, int count, int bits,
                          unsigned flags);
void ownConvFloatsToDepth(const float *src, void *dst, int dstStep, int count, int bits,
                          unsigned flags);

// The integer roundings of the pipeline, to nearest with ties to even in
// every rounding mode: a float to int32 (saturated, a NaN to its sign's
// bound), an int32 to float, and the round-and-shift of an integer response.
int ownNearestInt32(float v);
float ownNearestFloat(int v);
float ownRoundShift(float v, int shiftRight);

// ---- accumulation routines ---------------------------------------------
void ownAccumSparse(const float *window, int pixelStep, const ZofKernelOps *record, int nRows,
                    int nCols, float *result, int count, int pitch);
void ownAccumUnit(const float *window, int pixelStep, const ZofKernelOps *record, int nRows,
                  int nCols, float *result, int count, int pitch);
void ownAccumDense(const float *window, int pixelStep, const ZofKernelOps *record, int nRows,
                   int nCols, float *result, int count, int pitch);
void ownConv3x3(const float *window, int pitch, float *result, int count, const ZofKernelOps *record);
void ownConv3x3Mask(const float *window, int pitch, float *result, int count,
                    const ZofKernelOps *record);
void ownConv3x3C3(const float *window, int pitch, float *result, int count,
                  const ZofKernelOps *record);
void ownConv3x3C3Mask(const float *window, int pitch, float *result, int count,
                      const ZofKernelOps *record);
void ownConv5x5(const float *window, int pitch, float *result, int count, const ZofKernelOps *record);
void ownConv5x5Mask(const float *window, int pitch, float *result, int count,
                    const ZofKernelOps *record);
void ownConv5x5C3(const float *window, int pitch, float *result, int count,
                  const ZofKernelOps *record);
void ownConv5x5C3Mask(const float *window, int pitch, float *result, int count,
                      const ZofKernelOps *record);

// ---- rectangle kernels ---------------------------------------------------
// Convolve a width x height rectangle from srcPtr (its first processed
// sample) into dstPtr.  The source memory holds every pixel that the
// windows reach; mask is null or a 1U image whose ROI origin holds the bit of
// the rectangle's first pixel.  0 done, 3 no memory (nothing written).
typedef int (*ZofConvRectKernel)(const void *srcPtr, int srcStep, int srcPixelStep, void *dstPtr,
                                 int dstStep, int dstPixelStep, int isFP, int width, int height,
                                 ZofImage *mask, ZofKernelSet *set);

#define ZOF_CONV_FAMILY(layout)                                                                  \
    int ownConv##layout##8u(const void *, int, int, void *, int, int, int, int, int, ZofImage *, \
                            ZofKernelSet *);                                                     \
    int ownConv##layout##8s(const void *, int, int, void *, int, int, int, int, int, ZofImage *, \
                            ZofKernelSet *);                                                     \
    int ownConv##layout##16u(const void *, int, int, void *, int, int, int, int, int,            \
                             ZofImage *, ZofKernelSet *);                                        \
    int ownConv##layout##16s(const void *, int, int, void *, int, int, int, int, int,            \
                             ZofImage *, ZofKernelSet *);                                        \
    int ownConv##layout##32s(const void *, int, int, void *, int, int, int, int, int,            \
                             ZofImage *, ZofKernelSet *);                                        \
    int ownConv##layout##32f(const void *, int, int, void *, int, int, int, int, int,            \
                             ZofImage *, ZofKernelSet *);
ZOF_CONV_FAMILY(All)
ZOF_CONV_FAMILY(DstAlpha)
ZOF_CONV_FAMILY(SrcAlpha)
ZOF_CONV_FAMILY(Coi)
#undef ZOF_CONV_FAMILY

// ownConvAll8u without the exact integer rows: every rectangle through the
// float rows.  Kept beside the vector rows, which give the same bytes.
int ownConvAll8uPlain(const void *srcPtr, int srcStep, int srcPixelStep, void *dstPtr,
                      int dstStep, int dstPixelStep, int isFP, int width, int height,
                      ZofImage *mask, ZofKernelSet *set);

// 1U images, addressed by bit through their headers.
int ownConv1u(ZofImage *srcImage, ZofImage *dstImage, int isFP, int width, int height,
              ZofImage *mask, ZofKernelSet *set);

// Bit rows (bit x of row y: bit 7 - x mod 8 of byte x / 8); only bits below
// the image's width are read or written.
void ownBitsToFloats(const ZofImage *image, int x, int y, int count, float *dst);
void ownBitsToBytes(const ZofImage *image, int x, int y, int count, unsigned char *dst);
void ownBitsToBytesRepeat(const ZofImage *image, int x, int y, int count, unsigned char *dst,
                          int repeat);
void ownBytesToBits(ZofImage *image, int x, int y, int count, const unsigned char *bytes,
                    const unsigned char *flags);

// The exact integer rows of ownConvAll8u: one integer kernel whose response
// never leaves the 16-bit range it is computed in, no mask.  -1 when the set
// does not qualify (nothing done), 0 done, 3 no memory (nothing written).
int ownConvExactRows8u(const void *srcPtr, int srcStep, int pixelStep, void *dstPtr, int dstStep,
                       int width, int height, const ZofKernelSet *set);

// What the exact rows store of a response: kind 0 the response shifted right
// (by 0 without a shift), 1 its square, 2 its magnitude.
enum { ZOF_EXACT_SHIFTED = 0, ZOF_EXACT_SQUARED = 1, ZOF_EXACT_MAGNITUDE = 2 };

// One weight of the exact rows: where its samples lie from the window's
// first sample (bytes of the source, or entries of the row of sums), its
// value, and sixteen copies of the value's low 16 bits for the vector lanes.
struct ZofExactTap {
    uint16_t weight[16];
    ptrdiff_t offset;
    int value;
};

// The rows of one rectangle, ready for a row kernel.  Output sample i of row
// y is the sum over the taps of value x sample (top + y * srcStep + offset
// + i), modulo 2^16; a separable kernel's first nColumn taps (offsets: whole
// rows) make the row of sums over span samples, and the rest (offsets:
// entries) are applied along it.  The sum is read as int16 (isSigned) or
// uint16 and finished by kind (a shift of at most 15 signed or 16 unsigned).
struct ZofExactRows {
    const unsigned char *top;
    ptrdiff_t srcStep;
    unsigned char *dst;
    ptrdiff_t dstStep;
    ptrdiff_t n;    // output samples a row
    ptrdiff_t span; // source samples a row that the windows read
    int height;
    const ZofExactTap *taps;
    int nTaps;
    int separable;
    int nColumn;
    uint16_t *sums; // separable: span entries
    int isSigned;
    int kind;
    int shift;
};

// The row kernels: SSE2 sixteen samples a step, and its AVX2 sibling
// thirty-two, which gives the same bytes and runs only where the processor
// and the system have AVX2.
typedef void (*ZofExactRowsKernel)(const ZofExactRows *rows);
void ownConvExactRowsSse2(const ZofExactRows *rows);
void ownConvExactRowsAvx2(const ZofExactRows *rows);
// ownConvExactRows8u with the given row kernel.
int ownConvExactRows8uWith(ZofExactRowsKernel kernel, const void *srcPtr, int srcStep, int pixelStep,
                           void *dstPtr, int dstStep, int width, int height, const ZofKernelSet *set);

// ---- the driver ----------------------------------------------------------

// Driver results.
enum {
    ZOF_CONV_DONE = 0,
    ZOF_CONV_NO_CHANNEL = 1,
    ZOF_CONV_INCOMPATIBLE = 2,
    ZOF_CONV_NO_MEMORY = 3,
    ZOF_CONV_TILE_NOT_DELIVERED = 4,
    ZOF_CONV_COI_MISMATCH = 5,
    ZOF_CONV_REPORTED = 6, // a nested step has reported its own failure
};

int ownConvolve2D(ZofImage *srcImage, ZofImage *dstImage, void **kernels, int nKernels, int isFP,
                  int combineMethod);
int ownConvRect(ZofImage *src, ZofImage *dst, int isFP, ZofKernelSet *set);
int ownConvAll(unsigned depth, const void *srcPtr, int srcStep, int srcPixelStep, void *dstPtr,
               int dstStep, int dstPixelStep, int isFP, int width, int height, ZofImage *mask,
               ZofKernelSet *set);
int ownConvDstAlpha(unsigned depth, const void *srcPtr, int srcStep, int srcPixelStep,
                    void *dstPtr, int dstStep, int dstPixelStep, int isFP, int width, int height,
                    ZofImage *mask, ZofKernelSet *set);
int ownConvSrcAlpha(unsigned depth, const void *srcPtr, int srcStep, int srcPixelStep,
                    void *dstPtr, int dstStep, int dstPixelStep, int isFP, int width, int height,
                    ZofImage *mask, ZofKernelSet *set);
int ownConvCoi(unsigned depth, const void *srcPtr, int srcStep, int srcPixelStep, void *dstPtr,
               int dstStep, int dstPixelStep, int isFP, int width, int height, ZofImage *mask,
               ZofKernelSet *set);

int ownChannelsToProcess(const ZofImage *image, int *firstChannel);
int ownCheckConvChannels(const ZofImage *src, const ZofImage *dst);
int ownPrepareKernels(ZofKernelSet *set, int isFP, unsigned depth);
// Releases the converted weights of a prepared set.
void ownReleaseKernelWeights(ZofKernelSet *set);

void ownGetConvRect(const ZofImage *image, ZofROI *rect);
int ownIntersectRect(const ZofROI *rect, long long x, long long y, long long width,
                     long long height, ZofROI *out);
int ownIntersectRoi(const ZofROI *rect, const ZofROI *roi, ZofROI *out);
int ownCommonRectSize(ZofROI *a, ZofROI *b);
int ownRectOutsideImage(const ZofImage *image, long long x, long long y, long long width,
                        long long height);

char *ownConvPlanePtr(const ZofImage *image, int x, int y, int c);
char *ownConvPixelPtr(const ZofImage *image, int x, int y, int c);

// A bordered copy of the image's ROI: left + width + right by
// top + height + bottom pixels from the rectangle fetch, no ROI, the image's
// mask; null without a ROI or when it cannot be had.  Release its pixels
// with ownFreeRect and its header with ownFreeHeader.
ZofImage *ownCreateMarginImage(ZofImage *image, int left, int right, int top, int bottom);
void ownReleaseMarginImage(ZofImage *copy);

void ownGetTileIndexRange(const ZofROI *rect, int tileWidth, int tileHeight, int *firstCol,
                          int *firstRow, int *lastCol, int *lastRow);
void ownClampBorderConst(ZofImage *image);

int ownConvTiles(ZofImage *src, ZofImage *dst, ZofImage *source, ZofImage *tileView,
                 const ZofKernelExtent *extent, ZofKernelSet *set, int isFP, int alwaysCopy,
                 int copyAtEdges);

#endif
