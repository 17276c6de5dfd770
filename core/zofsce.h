// Copy and fill: zofCopy and zofSetFP (exports), the internal fill zofSet,
// the word, half-word, byte and bit fills, and the per-depth copy and fill
// kernels they dispatch to.
#ifndef ZOF_CORE_ZOFSCE_H
#define ZOF_CORE_ZOFSCE_H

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
                 int srcPlaneSize, int dstPlaneSize, int nPlanes);

void ownCopy8uC(const void *src, void *dst, int height, int width, int srcStep, int dstStep,
                int srcPixelStride, int dstPixelStride, int nProcessed);
void ownCopy16uC(const void *src, void *dst, int height, int width, int srcStep, int dstStep,
                 int srcPixelStride, int dstPixelStride, int nProcessed);
void ownCopy32C(const void *src, void *dst, int height, int width, int srcStep, int dstStep,
                int srcPixelStride, int dstPixelStride, int nProcessed);

void ownCopy8uMask(const void *src, void *dst, int height, int width, int srcStep, int dstStep,
                   int srcPixelStride, int dstPixelStride, int nProcessed,
                   const unsigned char *mask, int maskStep, int maskBitOffset);
void ownCopy16uMask(const void *src, void *dst, int height, int width, int srcStep, int dstStep,
                    int srcPixelStride, int dstPixelStride, int nProcessed,
                    const unsigned char *mask, int maskStep, int maskBitOffset);
void ownCopy32Mask(const void *src, void *dst, int height, int width, int srcStep, int dstStep,
                   int srcPixelStride, int dstPixelStride, int nProcessed,
                   const unsigned char *mask, int maskStep, int maskBitOffset);

void ownCopy8uPlaneMask(const void *src, void *dst, int height, int width, int srcStep, int dstStep,
                        int srcPlaneSize, int dstPlaneSize, int nPlanes, const unsigned char *mask,
                        int maskStep, int maskBitOffset);
void ownCopy16uPlaneMask(const void *src, void *dst, int height, int width, int srcStep,
                         int dstStep, int srcPlaneSize, int dstPlaneSize, int nPlanes,
                         const unsigned char *mask, int maskStep, int maskBitOffset);
void ownCopy32PlaneMask(const void *src, void *dst, int height, int width, int srcStep, int dstStep,
                        int srcPlaneSize, int dstPlaneSize, int nPlanes, const unsigned char *mask,
                        int maskStep, int maskBitOffset);

// ---- fill kernels (value already clamped; 32-bit kernels store its pattern) ----
void ownSet1u(unsigned char *start, int height, int width, int step, int bitOffset, int value);

void ownSet8u(void *start, int height, int width, int step, int planeSize, int nPlanes, int value);
void ownSet16u(void *start, int height, int width, int step, int planeSize, int nPlanes, int value);
void ownSet32(void *start, int height, int width, int step, int planeSize, int nPlanes, int value);

void ownSet8uC(void *start, int height, int width, int step, int pixelStride, int nProcessed,
               int value);
void ownSet16uC(void *start, int height, int width, int step, int pixelStride, int nProcessed,
                int value);
void ownSet32C(void *start, int height, int width, int step, int pixelStride, int nProcessed,
               int value);

void ownSet8uMask(void *start, int height, int width, int step, int pixelStride, int nProcessed,
                  int value, const unsigned char *mask, int maskStep, int maskBitOffset);
void ownSet16uMask(void *start, int height, int width, int step, int pixelStride, int nProcessed,
                   int value, const unsigned char *mask, int maskStep, int maskBitOffset);
void ownSet32Mask(void *start, int height, int width, int step, int pixelStride, int nProcessed,
                  int value, const unsigned char *mask, int maskStep, int maskBitOffset);

void ownSet8uPlaneMask(void *start, int height, int width, int step, int planeSize, int nPlanes,
                       int value, const unsigned char *mask, int maskStep, int maskBitOffset);
void ownSet16uPlaneMask(void *start, int height, int width, int step, int planeSize, int nPlanes,
                        int value, const unsigned char *mask, int maskStep, int maskBitOffset);
void ownSet32PlaneMask(void *start, int height, int width, int step, int planeSize, int nPlanes,
                       int value, const unsigned char *mask, int maskStep, int maskBitOffset);

#endif
