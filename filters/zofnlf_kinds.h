// The engine's maximum, minimum, median and colour median kinds: their
// workers and row kernels (private to the filter engine, declared here for
// white-box tests).  Positions and counts are samples; rows are byte
// addresses read through the unaligned-safe sample helpers.
#ifndef ZOF_FILTERS_ZOFNLF_KINDS_H
#define ZOF_FILTERS_ZOFNLF_KINDS_H

#include <stdint.h>

#include "TovakZofHU.h"

// ---- maximum and minimum ----------------------------------------------------
// op 0 maximum, 1 minimum.  ZOF_STS_OK, or ZOF_STS_NO_MEMORY with nothing
// written when the ring cannot be had.
int ownMaxMinFilter(const char *srcData, int srcY, int srcX, int srcStep, long long srcPlaneSize, int srcCoi,
                    char *dstData, int dstY, int dstX, int dstStep, long long dstPlaneSize, int dstCoi, int height,
                    int width, int nRows, int nCols, int nChannels, int depthIndex, int dataOrder, int op,
                    const ZofImage *srcMask, int srcMaskY, int srcMaskX, const ZofImage *dstMask, int dstMaskY,
                    int dstMaskX);

// Row pass: out[p] = the extreme of src[p], src[p + nbrCount], ...,
// src[p + span - nbrCount], for p = 0, stepCount, ... below count.
typedef void (*ZofMaxMinRow)(const void *src, void *out, int nbrBytes, int stepBytes, int nbrCount, int stepCount,
                             int count, int span);
// Column pass: dst[p] = the extreme of sample p of the nRows ring rows, R
// bytes apart; the masked forms write only where the output pixel's bit is
// set (both bits), a bit governing samplesPerBit output positions.
typedef void (*ZofMaxMinCol)(const void *ring, void *dst, int R, int stepBytes, int stepCount, int count, int nRows);
typedef void (*ZofMaxMinColMask)(const void *ring, void *dst, const unsigned char *maskByte, int R, int stepBytes,
                                 int stepCount, int count, int nRows, int samplesPerBit, unsigned char maskBit);
typedef void (*ZofMaxMinColMasks)(const void *ring, void *dst, const unsigned char *srcMaskByte,
                                  const unsigned char *dstMaskByte, int R, int stepBytes, int stepCount, int count,
                                  int nRows, int samplesPerBit, unsigned char srcMaskBit, unsigned char dstMaskBit);
// 1U: ring bit ringBit + j is the OR (AND) of source bits srcBit + j ..
// srcBit + j + nCols - 1; destination bit dstX + j the OR (AND) of ring bit
// (dstX mod 32) + j of the nRows rows.
typedef void (*ZofMaxMinRow1u)(const unsigned char *srcRow, unsigned char *ringRow, int srcBit, int ringBit,
                               int width, int nCols);
typedef void (*ZofMaxMinCol1u)(const unsigned char *ring, unsigned char *dstRow, int dstX, int width, int nRows,
                               int R);
typedef void (*ZofMaxMinColMask1u)(const unsigned char *ring, unsigned char *dstRow, const unsigned char *maskByte,
                                   int dstX, int width, int nRows, int R, unsigned char maskBit);
typedef void (*ZofMaxMinColMasks1u)(const unsigned char *ring, unsigned char *dstRow,
                                    const unsigned char *srcMaskByte, const unsigned char *dstMaskByte, int dstX,
                                    int width, int nRows, int R, unsigned char srcMaskBit, unsigned char dstMaskBit);

// op x 5 + depth index - 1 (8U 0 .. 32S 4); the 1U tables by op.
extern const ZofMaxMinRow ownMaxMinRowTable[10];
extern const ZofMaxMinCol ownMaxMinColTable[10];
extern const ZofMaxMinColMask ownMaxMinColMaskTable[10];
extern const ZofMaxMinColMasks ownMaxMinColMasksTable[10];
extern const ZofMaxMinRow1u ownMaxMinRow1uTable[2];
extern const ZofMaxMinCol1u ownMaxMinCol1uTable[2];
extern const ZofMaxMinColMask1u ownMaxMinColMask1uTable[2];
extern const ZofMaxMinColMasks1u ownMaxMinColMasks1uTable[2];

#define ZOF_MAXMIN_DEPTH(op, depth)                                                                                    \
    void own##op##Row##depth(const void *src, void *out, int nbrBytes, int stepBytes, int nbrCount, int stepCount,     \
                             int count, int span);                                                                     \
    void own##op##Col##depth(const void *ring, void *dst, int R, int stepBytes, int stepCount, int count, int nRows);   \
    void own##op##ColMask##depth(const void *ring, void *dst, const unsigned char *maskByte, int R, int stepBytes,      \
                                 int stepCount, int count, int nRows, int samplesPerBit, unsigned char maskBit);       \
    void own##op##ColMasks##depth(const void *ring, void *dst, const unsigned char *srcMaskByte,                       \
                                  const unsigned char *dstMaskByte, int R, int stepBytes, int stepCount, int count,    \
                                  int nRows, int samplesPerBit, unsigned char srcMaskBit, unsigned char dstMaskBit);
#define ZOF_MAXMIN_OP(op)                                                                                              \
    ZOF_MAXMIN_DEPTH(op, 8u)                                                                                           \
    ZOF_MAXMIN_DEPTH(op, 8s)                                                                                           \
    ZOF_MAXMIN_DEPTH(op, 16u)                                                                                          \
    ZOF_MAXMIN_DEPTH(op, 16s)                                                                                          \
    ZOF_MAXMIN_DEPTH(op, 32s)                                                                                          \
    void own##op##Row1u(const unsigned char *srcRow, unsigned char *ringRow, int srcBit, int ringBit, int width,       \
                        int nCols);                                                                                    \
    void own##op##Col1u(const unsigned char *ring, unsigned char *dstRow, int dstX, int width, int nRows, int R);       \
    void own##op##ColMask1u(const unsigned char *ring, unsigned char *dstRow, const unsigned char *maskByte, int dstX,  \
                            int width, int nRows, int R, unsigned char maskBit);                                       \
    void own##op##ColMasks1u(const unsigned char *ring, unsigned char *dstRow, const unsigned char *srcMaskByte,        \
                             const unsigned char *dstMaskByte, int dstX, int width, int nRows, int R,                  \
                             unsigned char srcMaskBit, unsigned char dstMaskBit);
ZOF_MAXMIN_OP(Max)
ZOF_MAXMIN_OP(Min)
#undef ZOF_MAXMIN_OP
#undef ZOF_MAXMIN_DEPTH

// ---- median ---------------------------------------------------------------------
// Row kernels (rows, dstRow, S, count, nRows, span, rank, scratch): rows is
// the table of the window's nRows source rows at the pass's first sample;
// outputs at p = 0, S, 2S, ... below count, the window of p being samples
// p, p + S, ..., p + span - S of each row; the rank-th smallest is stored.
// The masked forms take the mask byte and bit of the row's first output.

typedef void (*ZofMedianRow)(const unsigned char *const *rows, unsigned char *dstRow, int S, int count, int nRows,
                             int span, long long rank, int32_t *scratch);
typedef void (*ZofMedianRowMask)(const unsigned char *const *rows, unsigned char *dstRow, int S, int count,
                                 int nRows, int span, long long rank, int32_t *scratch, const unsigned char *maskByte,
                                 unsigned char maskBit);
typedef void (*ZofMedianRowMasks)(const unsigned char *const *rows, unsigned char *dstRow, int S, int count,
                                  int nRows, int span, long long rank, int32_t *scratch,
                                  const unsigned char *srcMaskByte, const unsigned char *dstMaskByte,
                                  unsigned char srcMaskBit, unsigned char dstMaskBit);

// depth index - 1, plus 5 for the histogram method (8U to 16S).
extern const ZofMedianRow ownMedianRowTable[9];
extern const ZofMedianRowMask ownMedianRowMaskTable[9];
extern const ZofMedianRowMasks ownMedianRowMasksTable[9];

#define ZOF_MEDIAN_FORMS(family, depth)                                                                                \
    void own##family##depth(const unsigned char *const *rows, unsigned char *dstRow, int S, int count, int nRows,      \
                            int span, long long rank, int32_t *scratch);                                               \
    void own##family##Mask##depth(const unsigned char *const *rows, unsigned char *dstRow, int S, int count,           \
                                  int nRows, int span, long long rank, int32_t *scratch,                               \
                                  const unsigned char *maskByte, unsigned char maskBit);                               \
    void own##family##Masks##depth(const unsigned char *const *rows, unsigned char *dstRow, int S, int count,          \
                                   int nRows, int span, long long rank, int32_t *scratch,                              \
                                   const unsigned char *srcMaskByte, const unsigned char *dstMaskByte,                 \
                                   unsigned char srcMaskBit, unsigned char dstMaskBit);
ZOF_MEDIAN_FORMS(MedianSelect, 8u)
ZOF_MEDIAN_FORMS(MedianSelect, 8s)
ZOF_MEDIAN_FORMS(MedianSelect, 16u)
ZOF_MEDIAN_FORMS(MedianSelect, 16s)
ZOF_MEDIAN_FORMS(MedianSelect, 32s)
ZOF_MEDIAN_FORMS(MedianHist, 8u)
ZOF_MEDIAN_FORMS(MedianHist, 8s)
ZOF_MEDIAN_FORMS(MedianHist, 16u)
ZOF_MEDIAN_FORMS(MedianHist, 16s)
#undef ZOF_MEDIAN_FORMS

// Whether the median of this window on this depth index (1 to 5) takes the
// histogram kernels.
bool ownMedianUsesHistogram(int depthIndex, int nCols, int nRows);

// counts[j], j < width: the set bits among the nCols bits that start j bits
// after the first bit (srcByte, firstBit as 0x80 >> offset).
void ownCountWindowBits1u(const unsigned char *srcByte, int32_t *counts, int width, int nCols, int firstBit);

// ---- colour median ------------------------------------------------------------------
// colours: N entries of three 32-bit values.  Gather: entry index from the
// three samples at sample position pos of srcRow, each channelBytes after
// the one before; put: the three values to the samples of dstRow at pos.

typedef void (*ZofColorGather)(const unsigned char *srcRow, long long pos, long long channelBytes, int32_t *colours,
                               long long index);
typedef void (*ZofColorPut)(int32_t c0, int32_t c1, int32_t c2, unsigned char *dstRow, long long pos,
                            long long channelBytes);

void ownColorGather8u(const unsigned char *srcRow, long long pos, long long channelBytes, int32_t *colours,
                      long long index);
void ownColorGather8s(const unsigned char *srcRow, long long pos, long long channelBytes, int32_t *colours,
                      long long index);
void ownColorGather16u(const unsigned char *srcRow, long long pos, long long channelBytes, int32_t *colours,
                       long long index);
void ownColorGather16s(const unsigned char *srcRow, long long pos, long long channelBytes, int32_t *colours,
                       long long index);
// 32S values as they are.
void ownColorGather32(const unsigned char *srcRow, long long pos, long long channelBytes, int32_t *colours,
                      long long index);
void ownColorPut8u(int32_t c0, int32_t c1, int32_t c2, unsigned char *dstRow, long long pos, long long channelBytes);
void ownColorPut16u(int32_t c0, int32_t c1, int32_t c2, unsigned char *dstRow, long long pos, long long channelBytes);
void ownColorPut16s(int32_t c0, int32_t c1, int32_t c2, unsigned char *dstRow, long long pos, long long channelBytes);
void ownColorPut32(int32_t c0, int32_t c1, int32_t c2, unsigned char *dstRow, long long pos, long long channelBytes);

// By depth index - 1: 8U, 8S, 16U, 16S.
extern const ZofColorGather ownColorGatherTable[4];
extern const ZofColorPut ownColorPutTable[4];

// The sums of L1 distances from each of the N colours to all of them, and the
// first colour with the least sum, copied to result: integers in 64 bits;
// floats in single precision, pairs k < l in order, each pair's distance
// added to both sums.
void ownColorMedianInt(int32_t *result, const int32_t *colours, long long *sums, long long N);
void ownColorMedianFloat(float *result, const float *colours, float *sums, long long N);

#endif
