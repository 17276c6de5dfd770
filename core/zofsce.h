// Copy and fill: zofCopy and zofSetFP (exports), the internal fill zofSet,
// the word, half-word, byte and bit fills, and the per-depth copy and fill
// kernels they dispatch to.
#ifndef ZOF_CORE_ZOFSCE_H
#define ZOF_CORE_ZOFSCE_H

#include <stddef.h>

#include "TovakZofHU.h"

// Fills the image's region with fillValue clamped to its depth, honouring the
// channel of interest, the alpha channel, the mask and tiles.  Refuses 32F
// (zofSetFP fills those).  Reports under "zofSet".
void zofSet(ZofImage *image, int fillValue);

// ---- fill primitives (count <= 0 stores nothing) ----
void ownFill32(int value, void *dst, int count);
// The low 16 bits of value.
void ownFill16(int value, void *dst, int count);
// The low byte of value.
void ownFill8(int value, void *dst, int count);
// Sets (value odd) or clears (value even) count >= 1 bits, most significant bit
// first, from bit startBit of *first (7 = the byte's first pixel).
void ownFillBits(int value, unsigned char *first, int startBit, int count);

// ---- byte and bit runs ----
void ownCopyBytes(const void *src, void *dst, int count);
// dst[j] = (src[j] << leftShift) | (src[j + 1] >> rightShift), j < count;
// leftShift + rightShift = 8.
void ownCopyShiftedBytes(const unsigned char *src, unsigned char *dst, int leftShift,
                         int rightShift, int count);
// count >= 1 bits from bit srcStartBit of *src to bit dstStartBit of *dst (bit
// 7 = a byte's first pixel); the destination's bits around the run are kept.
void ownCopyBits(const unsigned char *src, unsigned char *dst, int srcStartBit, int dstStartBit,
                 int count);

// ---- copy kernels ----
// Every kernel takes (src, dst, height, width) first and walks rows top to
// bottom, each image and the mask by its own step.  Pixel strides count
// samples; plane sizes and steps count bytes.  Mask bits are numbered from the
// mask start byte's most significant bit, maskBitOffset first.

// Bit offsets count from the row start.
void ownCopy1u(const unsigned char *src, unsigned char *dst, int height, int width, int srcStep,
               int dstStep, int srcBitOffset, int dstBitOffset);
// width is the row's bytes.
void ownCopyRows(const void *src, void *dst, int height, int width, int srcStep, int dstStep,
                 ptrdiff_t srcPlaneSize, ptrdiff_t dstPlaneSize, int nPlanes);

// Pixel-order copies of nProcessed channels: (src, dst, height, width, srcStep,
// dstStep, srcPixelStride, dstPixelStride, nProcessed).
using ZofCopyKernel = void (*)(const void *, void *, int, int, int, int, ptrdiff_t, ptrdiff_t, int);
// The same under a mask, (..., mask, maskStep, maskBitOffset) after them; the
// plane-order kernels take srcPlaneSize, dstPlaneSize, nPlanes in place of the
// strides and channel count.
using ZofCopyMaskKernel = void (*)(const void *, void *, int, int, int, int, ptrdiff_t, ptrdiff_t,
                                   int, const unsigned char *, int, int);

extern const ZofCopyKernel ownCopy8uC, ownCopy16uC, ownCopy32C;
extern const ZofCopyMaskKernel ownCopy8uMask, ownCopy16uMask, ownCopy32Mask;
extern const ZofCopyMaskKernel ownCopy8uPlaneMask, ownCopy16uPlaneMask, ownCopy32PlaneMask;

// ---- fill kernels (value already clamped; 32-bit kernels store its pattern) ----
void ownSet1u(unsigned char *start, int height, int width, int step, int bitOffset, int value);

// Row fills (start, height, width, step, planeSize, nPlanes, value) and
// pixel-order fills (start, height, width, step, pixelStride, nProcessed,
// value); the masked ones take (mask, maskStep, maskBitOffset) after them.
using ZofSetKernel = void (*)(void *, int, int, int, ptrdiff_t, int, int);
using ZofSetMaskKernel = void (*)(void *, int, int, int, ptrdiff_t, int, int, const unsigned char *,
                                  int, int);

extern const ZofSetKernel ownSet8u, ownSet16u, ownSet32;
extern const ZofSetKernel ownSet8uC, ownSet16uC, ownSet32C;
extern const ZofSetMaskKernel ownSet8uMask, ownSet16uMask, ownSet32Mask;
extern const ZofSetMaskKernel ownSet8uPlaneMask, ownSet16uPlaneMask, ownSet32PlaneMask;

#endif
