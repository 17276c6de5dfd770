// The box blur: the export zofBlur and its row kernels.
#ifndef ZOF_FILTERS_ZOFBLUR_H
#define ZOF_FILTERS_ZOFBLUR_H

#include <stddef.h>
#include <stdint.h>

#include "TovakZofHU.h"

// One rectangle of the blur, in memory.  The source holds the
// (width + nCols) x (height + nRows) pixels that the running sums read: the
// windows of the width x height outputs plus one column and one row that only
// the last sum updates touch.  Output (x, y) is the mean of source columns
// x .. x + nCols - 1 of rows y .. y + nRows - 1.
//
// Sample (i, r) of processed channel c lies at
//   base + r * step + (i * pixelStep) * sampleBytes + c * channelStep
// (1U: bit bitOffset + i of row r, most significant bit first).
struct ZofBlurPlane {
    void *data;            // read for the source, written for the destination
    ptrdiff_t step;        // bytes from one row to the next
    int pixelStep;         // samples from one pixel to the next
    ptrdiff_t channelStep; // bytes from one processed channel to the next
    int bitOffset;         // 1U only
};

struct ZofBlurRect {
    ZofBlurPlane src;
    // Samples per source pixel that may be summed together from src.data on
    // (the processed channels and any after them, e.g. the alpha channel):
    // pixel order from channel 0 gives nChannels, anything else 1.
    int srcLanes;
    ZofBlurPlane dst;
    int nChannels;         // processed channels
    // Null, or bit (maskBitOffset + x) of row y governs output (x, y).
    const unsigned char *mask;
    ptrdiff_t maskStep;
    int maskBitOffset;
    int width;
    int height;
    int nCols;
    int nRows;
    float scale;           // 1 / (nCols x nRows) in single precision
};

// 1 when done, 0 when the column-sum buffer cannot be had (nothing written,
// the rounding mode untouched).
typedef int (*ZofBlurKernel)(const ZofBlurRect *rect);

int ownBlur1u(const ZofBlurRect *rect);
int ownBlur8u(const ZofBlurRect *rect);
int ownBlur8s(const ZofBlurRect *rect);
// ownBlur8u with the running sums everywhere: the same bytes, kept beside the
// vector rows that ownBlur8u takes where it can.
int ownBlur8uPlain(const ZofBlurRect *rect);
int ownBlur16u(const ZofBlurRect *rect);
int ownBlur16s(const ZofBlurRect *rect);
int ownBlur32s(const ZofBlurRect *rect);
int ownBlur32f(const ZofBlurRect *rect);

// Exclusive running sums along a row: entry j of `windows` (the change of the
// window of lane j mod lanes) becomes that lane's running value before the
// change, the lanes starting from start[0 .. lanes - 1]; in place.  The plain
// form is kept beside the vector one (lanes 1, 2, 4) and gives the same words.
void ownScanWindowsPlain(int32_t *windows, ptrdiff_t count, int lanes, const int32_t *start);
void ownScanWindows(int32_t *windows, ptrdiff_t count, int lanes, const int32_t *start);
// The same for 16-bit windows (sums modulo 2^16).
void ownScanWindows16Plain(uint16_t *windows, ptrdiff_t count, int lanes, const uint16_t *start);
void ownScanWindows16(uint16_t *windows, ptrdiff_t count, int lanes, const uint16_t *start);

// The 8U rows of one rectangle of contiguous runs of L-sample pixels (no
// mask, every sample stored) with a window of at most 8 columns, sixteen
// samples a step: sums holds (width + nCols) x L 16-bit column sums, and the
// mean of window sum w is ((w x multiplier) >> 16) >> shift (see
// ownFindByteMean).  Under rounding toward zero, which the multiplier was
// checked against.  The AVX2 sibling takes 32 samples a step and gives the
// same bytes; it runs only where the processor and the system have AVX2.
typedef void (*ZofByteRowsKernel)(const ZofBlurRect *rect, int L, uint16_t multiplier, int shift,
                                  uint16_t *sums);
void ownBlurByteRowsSse2(const ZofBlurRect *rect, int L, uint16_t multiplier, int shift, uint16_t *sums);
void ownBlurByteRowsAvx2(const ZofBlurRect *rect, int L, uint16_t multiplier, int shift, uint16_t *sums);

// Under rounding toward zero: a multiplier and shift with
// ((w x multiplier) >> 16) >> shift equal to the truncated mean
// (int)((float)w x scale) for every w in 0 .. maxSum (at most 65535), each
// one checked; 1 when found, else 0.
int ownFindByteMean(unsigned maxSum, float scale, uint16_t *multiplier, int *shift);

// The work rectangle and channel range (counted from 1) of one image; 1 when
// usable, 0 for an image whose only channel is its alpha channel or whose
// alphaChannel is neither 0 nor nChannels.
int ownGetWorkRect(const ZofImage *image, int *x, int *y, int *width, int *height,
                   int *firstChannel, int *lastChannel);

#endif
