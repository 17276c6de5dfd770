// The decimation kernels: nearest neighbour, super-sampling (area average),
// linear and cubic.  Each writes one rectangular piece of the destination
// from a source addressed by a pointer and steps, whatever the images'
// tiling; the drivers in zofdecim.cpp cut the work into such pieces.
#ifndef ZOF_GEOMETRY_OWNDECIM_H
#define ZOF_GEOMETRY_OWNDECIM_H

#include <stdint.h>

// The common kernel form.  Rows and planes are addressed in bytes, so that a
// host's row step need not be a multiple of the sample size; pixels are
// counted in samples (elements) within a row, bits for 1U.
//
//   src, dst       first processed sample of the piece (source position
//                  (0, 0) of the piece's frame; first destination pixel)
//   dstChanStep    bytes between two processed channels of a pixel (the
//                  sample size in pixel order, the plane size in plane
//                  order); 1U: the bit offset (0-7) of the first pixel in
//                  the byte at dst
//   dstChanEnd     processed channels x dstChanStep
//   dstPixelStep   samples between neighbouring pixels
//   dstRowLen      the piece's columns x dstPixelStep
//   dstRowStep     bytes per destination row
//   dstRowsEnd     the piece's rows x dstRowStep
//   srcChanStep, srcPixelStep, srcRowStep: as above, for the source
//   srcRowLen      samples available in a row from src to the right edge of
//                  the image, tile or region (1U: bits from bit srcChanStep);
//                  0: no bound given
//   srcRowsEnd     rows available from src down x srcRowStep; 0: no bound
//   xScale, yScale source pixels per destination column and row
//   xPos, yPos     in: source position of the piece's first column and row;
//                  out: the position after its last column and row
//
// Result: 1 when written; 0 when a super-sampling kernel could not obtain
// its work buffers (reported by the kernel itself, nothing written).
typedef int (*ZofDecimateKernel)(const unsigned char *src, unsigned char *dst, long long dstChanStep,
                                 long long dstChanEnd, int dstPixelStep, long long dstRowLen,
                                 long long dstRowStep, long long dstRowsEnd, long long srcChanStep,
                                 int srcPixelStep, long long srcRowLen, long long srcRowStep,
                                 long long srcRowsEnd, float xScale, float yScale, float *xPos,
                                 float *yPos);

#define ZOF_DECIMATE_KERNEL(name)                                                                    \
    int name(const unsigned char *src, unsigned char *dst, long long dstChanStep, long long dstChanEnd, \
             int dstPixelStep, long long dstRowLen, long long dstRowStep, long long dstRowsEnd,      \
             long long srcChanStep, int srcPixelStep, long long srcRowLen, long long srcRowStep,     \
             long long srcRowsEnd, float xScale, float yScale, float *xPos, float *yPos)

// Nearest neighbour: destination column j takes source column
// trunc(xPos + j x xScale), row i row trunc(yPos + i x yScale), each clamped
// to the source's bounds when they are given.  Always 1.
ZOF_DECIMATE_KERNEL(ownDecimateNearest1u);
ZOF_DECIMATE_KERNEL(ownDecimateNearest8u);
ZOF_DECIMATE_KERNEL(ownDecimateNearest16u);
ZOF_DECIMATE_KERNEL(ownDecimateNearest32f);

// Super-sampling: every destination pixel is the area-weighted mean of the
// source pixels under its xScale x yScale cell.  The 1U kernel writes the
// majority bit (ties set it); its channel steps are the bit offsets.
ZOF_DECIMATE_KERNEL(ownDecimateSuper1u);
ZOF_DECIMATE_KERNEL(ownDecimateSuper8u);
ZOF_DECIMATE_KERNEL(ownDecimateSuper16u);
ZOF_DECIMATE_KERNEL(ownDecimateSuper32f);
// ownDecimateSuper8u / 16u through the two float passes alone: the same
// samples, kept beside the integer and vector rows that the others take for
// whole scales.
ZOF_DECIMATE_KERNEL(ownDecimateSuper8uPlain);
ZOF_DECIMATE_KERNEL(ownDecimateSuper16uPlain);
// ownDecimateSuper8u / 16u / 32f with the SSE2 or the AVX2 rows below,
// whatever this process chose; the AVX2 ones run only where the processor
// and the system have AVX2.
ZOF_DECIMATE_KERNEL(ownDecimateSuper8uSse2);
ZOF_DECIMATE_KERNEL(ownDecimateSuper16uSse2);
ZOF_DECIMATE_KERNEL(ownDecimateSuper32fSse2);
ZOF_DECIMATE_KERNEL(ownDecimateSuper8uAvx2);
ZOF_DECIMATE_KERNEL(ownDecimateSuper16uAvx2);
ZOF_DECIMATE_KERNEL(ownDecimateSuper32fAvx2);

// ---- super-sampling rows of the float passes -----------------------------

// The first pass over n samples of one source row, each in double
// precision stored in single: line[k] = line[k] + weight x sample k (add),
// or weight x sample k (assign).  Per depth: 8U, 16U, 32F.  The SSE2 loops
// take two samples a step, the AVX2 ones four; the same floats.
typedef void (*ZofSuperLineKernel)(float *line, const unsigned char *row, long long n, double weight);
struct ZofSuperLineKernels {
    ZofSuperLineKernel add[3], assign[3];
};
extern const ZofSuperLineKernels ownSuperLinesSse2, ownSuperLinesAvx2;

// ---- super-sampling rows for whole scales -------------------------------

// One group of channels of a piece whose cells are xs x ys whole pixels
// inside the source, with every cell's sum below 2^24.  Destination sample
// (i, j, c), c < lanes, at dst + i * dstRowStep + (j * dstPixelStep + c) * S
// is the mean of source samples
//   src + (i * ys + dy) * srcRowStep + ((j * xs + dx) * srcPixelStep + c) * S
// over dy < ys, dx < xs: (sum + area / 2) >> shift when the area is 2^shift,
// else trunc(sum x R + 0.5) in double precision, which is what the float
// passes give for these cells.
struct ZofWholeCells {
    const unsigned char *src;
    long long srcRowStep;
    unsigned char *dst;
    long long dstRowStep;
    int outW, outH;
    int xs, ys;
    int srcPixelStep, dstPixelStep; // in samples
    int lanes;                      // neighbouring channels taken together
    int shift;                      // log2 of the area, or -1
    double R;                       // 1 / area
    // Work words: (outW x xs - 1) x srcPixelStep + lanes of them.
    uint32_t *sums;
};

typedef void (*ZofWholeCellsKernel)(const ZofWholeCells *cells);
// SSE2: 2 x 2 cells of 8U pixels of 1 or 3 samples in vector rows, the
// rest by column sums in integers.  AVX2: 2 x 2 cells of 8U and 16U pixels
// of 1 to 4 samples in vector rows, other cells by vector column sums and
// gathered cell sums; the same samples.
void ownDecimateWhole8uSse2(const ZofWholeCells *cells);
void ownDecimateWhole16uSse2(const ZofWholeCells *cells);
void ownDecimateWhole8uAvx2(const ZofWholeCells *cells);
void ownDecimateWhole16uAvx2(const ZofWholeCells *cells);

// Linear and cubic interpolation along x only (X), y only (Y) or both.
ZOF_DECIMATE_KERNEL(ownDecimateLinearX8u);
ZOF_DECIMATE_KERNEL(ownDecimateLinearY8u);
ZOF_DECIMATE_KERNEL(ownDecimateLinear8u);
ZOF_DECIMATE_KERNEL(ownDecimateLinearX16u);
ZOF_DECIMATE_KERNEL(ownDecimateLinearY16u);
ZOF_DECIMATE_KERNEL(ownDecimateLinear16u);
ZOF_DECIMATE_KERNEL(ownDecimateLinearX32f);
ZOF_DECIMATE_KERNEL(ownDecimateLinearY32f);
ZOF_DECIMATE_KERNEL(ownDecimateLinear32f);
ZOF_DECIMATE_KERNEL(ownDecimateCubicX8u);
ZOF_DECIMATE_KERNEL(ownDecimateCubicY8u);
ZOF_DECIMATE_KERNEL(ownDecimateCubic8u);
ZOF_DECIMATE_KERNEL(ownDecimateCubicX16u);
ZOF_DECIMATE_KERNEL(ownDecimateCubicY16u);
ZOF_DECIMATE_KERNEL(ownDecimateCubic16u);
ZOF_DECIMATE_KERNEL(ownDecimateCubicX32f);
ZOF_DECIMATE_KERNEL(ownDecimateCubicY32f);
ZOF_DECIMATE_KERNEL(ownDecimateCubic32f);

// ---- 1U helpers ---------------------------------------------------------

// Byte mask of bits lo to hi (bit 0 the least significant); 0 when hi < lo.
int ownBitRunMask(int hi, int lo);

// Bits hi down to lo of *byte from source bits trunc(*x), trunc(*x + xScale),
// ... of row (most significant bit first), the byte's other bits kept; *x
// advances in single precision.  lastBit >= 0 clamps the source bit index.
void ownGatherBits1u(const unsigned char *row, unsigned char *byte, int hi, int lo, float xScale, float *x,
                     long long lastBit);
void ownGatherByte1u(const unsigned char *row, unsigned char *byte, float xScale, float *x, long long lastBit);

// One super-sampling cell of a 1U source: columns a to b of rows top to
// bottom (byte offsets of their rows from src), the edge rows and columns
// weighted by their fractions; the output bit trunc(sum x R + 0.5).  Bits
// outside rows [0, rows) or columns [0, end) are not read.
int ownSuperCell1u(const unsigned char *src, long long top, long long bottom, long long rowBytes, long long a,
                   long long b, float topFrac, float bottomFrac, float leftFrac, float rightFrac, float R,
                   long long rows, long long end);
// count output bits (first bit most significant) into *byte, cleared first;
// *a and *x (the cell's first column and left edge) advance from cell to
// cell, and are carried in single precision between bytes.
void ownSuperByte1u(const unsigned char *src, unsigned char *byte, int count, long long top, long long bottom,
                    long long rowBytes, float topFrac, float bottomFrac, float R, long long end, float xScale,
                    float *a, float *x, long long rows);
// Bits hi down to lo of *byte through ownSuperByte1u, its other bits kept.
void ownSuperBits1u(const unsigned char *src, unsigned char *byte, int hi, int lo, long long top,
                    long long bottom, long long rowBytes, float topFrac, float bottomFrac, float R, long long end,
                    float xScale, float *a, float *x, long long rows);

#endif
