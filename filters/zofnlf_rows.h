// Row helpers of the fixed filters: moving samples between image rows and
// work rows (32-bit integers for 8U to 16S, single-precision floats for 32S
// and 32F, 0/1 integers for 1U), and the row operations the kernels combine
// work rows with.  Counts are samples, never bytes; a store with step n
// writes positions 0, n, 2n, ... below count.  Image rows are byte addresses
// read and written through the unaligned-safe sample helpers; work rows are
// the kernels' own aligned scratch.  Nothing here allocates or reports.
#ifndef ZOF_FILTERS_ZOFNLF_ROWS_H
#define ZOF_FILTERS_ZOFNLF_ROWS_H

#include <stdint.h>

// ---- integer work rows --------------------------------------------------
// The depth index of the integer helpers: 8U 0, 8S 1, 16U 2, 16S 3.  Signed
// samples are widened in offset binary (s + 128, s + 32768), so every widened
// value is non-negative.

void ownWidenRow8u(const void *src, int32_t *dst, int count);
void ownWidenRow8s(const void *src, int32_t *dst, int count);
void ownWidenRow16u(const void *src, int32_t *dst, int count);
void ownWidenRow16s(const void *src, int32_t *dst, int count);

// In place: v / 16 and v / 8 rounded to nearest, ties to even, by flooring
// shifts; the third form then subtracts bias.
void ownDivRow16_32s(int32_t *row, int count);
void ownDivRow8_32s(int32_t *row, int count);
void ownDivRow8Bias32s(int32_t *row, int count, int32_t bias);

// Stores with saturation to the depth (signed depths take true signed
// values).  The divide-by stores divide all count values of the row in place
// first, whatever the step; divide-by-16 stores the low bits of the quotient
// (less the offset for signed depths) without saturation.
void ownStoreRowSat8u(int32_t *row, void *dst, int count, int step);
void ownStoreRowSat8s(int32_t *row, void *dst, int count, int step);
void ownStoreRowSat16u(int32_t *row, void *dst, int count, int step);
void ownStoreRowSat16s(int32_t *row, void *dst, int count, int step);
void ownStoreRowDiv16_8u(int32_t *row, void *dst, int count, int step);
void ownStoreRowDiv16_8s(int32_t *row, void *dst, int count, int step);
void ownStoreRowDiv16_16u(int32_t *row, void *dst, int count, int step);
void ownStoreRowDiv16_16s(int32_t *row, void *dst, int count, int step);
void ownStoreRowDiv8Sat8u(int32_t *row, void *dst, int count, int step);
void ownStoreRowDiv8Sat8s(int32_t *row, void *dst, int count, int step);
void ownStoreRowDiv8Sat16u(int32_t *row, void *dst, int count, int step);
void ownStoreRowDiv8Sat16s(int32_t *row, void *dst, int count, int step);

typedef void (*ZofWidenRow)(const void *src, int32_t *dst, int count);
typedef void (*ZofStoreRow)(int32_t *row, void *dst, int count, int step);

// Indexed by the integer depth index.
extern const ZofWidenRow ownWidenRowTable[4];
extern const ZofStoreRow ownStoreRowSatTable[4];
extern const ZofStoreRow ownStoreRowDiv16Table[4];
extern const ZofStoreRow ownStoreRowDiv8SatTable[4];

// Elements at positions 0, step, 2 step, ... below count, copied as bits.
void ownCopyStrided8(const void *src, void *dst, int count, int step);
void ownCopyStrided16(const void *src, void *dst, int count, int step);
void ownCopyStrided32(const void *src, void *dst, int count, int step);
typedef void (*ZofCopyStrided)(const void *src, void *dst, int count, int step);
// Indexed by element bits / 16 (8 gives 0, 16 gives 1, 32 gives 2).
extern const ZofCopyStrided ownCopyStridedTable[3];

// ---- float work rows ------------------------------------------------------
// Flag bit 0x800 marks unsigned integers; no other bit is read.  bits other
// than 8, 16 and 32 write nothing.

// row[i] *= factor at the step's positions.
void ownScaleRow32f(float *row, float factor, int count, int step);
// Integers to the nearest float, ties to even, whatever the rounding mode.
void ownDepthToFloat(const void *src, float *dst, int count, int bits, int flags);
// Floats to the nearest integer, ties to even, whatever the rounding mode,
// clamped to the depth and stored bits wide.  The rounding is done without
// touching the control word and raises no exception flag of its own.
void ownFloatToDepth(const float *src, void *dst, int count, int bits, int flags);
// The same one value at a time, without the vector rows ownFloatToDepth takes
// for 8 and 16 bits: the same samples, kept for comparison.
void ownFloatToDepthPlain(const float *src, void *dst, int count, int bits, int flags);
// ownFloatToDepth of the stored positions (0, step, 2 step, ... below count)
// only, each to its own position of dst.
void ownFloatRowToDepth(float *row, void *dst, int count, int step, int bits, int flags);

// ---- bit rows -------------------------------------------------------------
// Most significant bit first; firstBit is the mask of position 0 in its byte
// (0x80 >> offset), and every mask row has its own.  Writers change only
// positions 0 .. count - 1, and the masked ones only where the mask bits are
// set.

void ownUnpackBits(const unsigned char *src, int32_t *dst, int count, int firstBit);
// Set where src >= 1, cleared where src <= 0.
void ownPackBits(const int32_t *src, unsigned char *dst, int count, int firstBit);
// Set where src > threshold, cleared otherwise.
void ownThresholdBits(const int32_t *src, unsigned char *dst, int count, int firstBit, int32_t threshold);
void ownPackBitsMask(const int32_t *src, unsigned char *dst, int count, int firstBit,
                     const unsigned char *mask, int maskBit);
void ownThresholdBitsMask(const int32_t *src, unsigned char *dst, int count, int firstBit, int32_t threshold,
                          const unsigned char *mask, int maskBit);
void ownPackBitsMask2(const int32_t *src, unsigned char *dst, int count, int firstBit,
                      const unsigned char *mask1, const unsigned char *mask2, int mask1Bit, int mask2Bit);
void ownThresholdBitsMask2(const int32_t *src, unsigned char *dst, int count, int firstBit, int32_t threshold,
                           const unsigned char *mask1, const unsigned char *mask2, int mask1Bit,
                           int mask2Bit);

// ---- integer row operations (count = rowLength, c = channel step) ---------
// In place, left to right, each position written after the later positions it
// reads.

void ownDiffX3_32s(int32_t *row, int count, int c);   // row[i] - row[i + 2c]
void ownSumX3_32s(int32_t *row, int count, int c);    // [1 1 1]
void ownSumX121_32s(int32_t *row, int count, int c);  // [1 2 1]
void ownSumX5_32s(int32_t *row, int count, int c);    // [1 1 1 1 1], running per phase
void ownAddRows3_32s(const int32_t *a, const int32_t *b, int32_t *acc, int count);   // acc + a + b
void ownAddRows121_32s(const int32_t *a, const int32_t *b, int32_t *acc, int count); // acc + b + 2a
void ownDiffRows32s(const int32_t *a, int32_t *b, int count);                        // b = a - b
void ownScaleRow9_32s(const int32_t *src, int32_t *dst, int count);
void ownScaleRow17_32s(const int32_t *src, int32_t *dst, int count);
void ownScaleRow25_32s(const int32_t *src, int32_t *dst, int count);
void ownSubRow32s(int32_t *a, const int32_t *b, int count);  // a -= b
void ownAddRow32s(int32_t *a, const int32_t *b, int count);  // a += b
// row keeps the outer taps [-1 -3 -4 -3 -1]; inner [-3 0 6 0 -3] and middle
// [-4 6 20 6 -4] go to their rows.
void ownLaplace5Taps32s(int32_t *row, int32_t *innerRow, int32_t *middleRow, int count, int c);
void ownAddRows5_32s(int32_t *a, const int32_t *b, const int32_t *c, const int32_t *d, const int32_t *e,
                     int count);  // a += b + c + d + e

// ---- float row operations -------------------------------------------------
// Single-precision inputs, the result formed in double precision in the order
// given and rounded once to single when stored; the caller's rounding mode
// applies.  src and dst may be the same row.  Operations with a step write
// positions 0, step, 2 step, ... below count only.

void ownDiffX3_32f(const float *src, float *dst, int count, int c);   // s0 - s2
void ownSumX3_32f(const float *src, float *dst, int count, int c);    // (s0 + s1) + s2
void ownSumX121_32f(const float *src, float *dst, int count, int c);  // (s0 + 2 s1) + s2
// Per phase: R = (((0 + s0) + s1) + s2) + s3 in double; each position stores
// fl(R + s_in), then R = (R + s_in) - s_out.
void ownSumX5_32f(const float *src, float *dst, int count, int c);
// d = (c + b) + a and (c + b) + 2a.
void ownAddRows3_32f(const float *a, const float *b, const float *c, float *d, int count, int step);
void ownAddRows121_32f(const float *a, const float *b, const float *c, float *d, int count, int step);
// c = a - b; the Eighth form (a - b) x 0.125 with one rounding.
void ownDiffRows32f(const float *a, const float *b, float *c, int count, int step);
void ownDiffRowsStep32f(const float *a, const float *b, float *c, int count, int step);
void ownDiffRowsEighth32f(const float *a, const float *b, float *c, int count, int step);
void ownScaleRowCopy32f(const float *src, float factor, float *dst, int count);
void ownAddRow32f(float *a, const float *b, int count);
// Tap rows of five samples s0 .. s4 = src[i], src[i + c], ..., products in
// double summed s0 to s4 left to right, zero weights left out; outer may be
// src itself.
void ownLaplace5Taps32f(const float *src, float *outer, float *inner, float *middle, int count, int c);
void ownGauss5Taps32f(const float *src, float *outer, float *inner, float *middle, int count, int c);
// ownGauss5Taps32f for rows of samples of at most 16 bits, whose products
// and sums are exact in any order: the same floats, fewer operations.
void ownGauss5TapsExact(const float *src, float *outer, float *inner, float *middle, int count, int c);
// out = ((b + a) + e) + (d + c).
void ownAddRows5_32f(const float *a, const float *b, const float *c, const float *d, const float *e,
                     float *out, int count, int step);

// The 5x5 Gaussian weights, fl32(k / 571), three a column (outer, inner,
// middle) for the five columns.
extern const float ownGauss5Weights[15];

// ---- the row-operation table ----------------------------------------------
// Twelve entries in six pairs; the driver of a pair takes the entry of its
// weighting (0 Prewitt, Laplacian and high-pass; 1 Sobel and sharpen).
typedef void (*ZofAddRowsOp32s)(const int32_t *a, const int32_t *b, int32_t *acc, int count);
typedef void (*ZofSumXOp32s)(int32_t *row, int count, int c);
typedef void (*ZofAddRowsOp32f)(const float *a, const float *b, const float *c, float *d, int count, int step);
typedef void (*ZofSumXOp32f)(const float *src, float *dst, int count, int c);
typedef void (*ZofScaleRowOp32s)(const int32_t *src, int32_t *dst, int count);
typedef void (*ZofDiffRowsOp32f)(const float *a, const float *b, float *c, int count, int step);

struct ZofFixedRowOps {
    ZofAddRowsOp32s derivX32s[2];   // entries 0, 1
    ZofSumXOp32s derivY32s[2];      // entries 2, 3
    ZofAddRowsOp32f derivX32f[2];   // entries 4, 5
    ZofSumXOp32f derivY32f[2];      // entries 6, 7
    ZofScaleRowOp32s laplace32s[2]; // entries 8, 9
    ZofDiffRowsOp32f laplace32f[2]; // entries 10, 11
};
extern const ZofFixedRowOps ownFixedRowOps;

// ---- 1U row operations (rows of 0/1 values) -------------------------------

void ownAndX3_1u(int32_t *row, int count);
void ownAndX5_1u(int32_t *row, int count);
void ownAndRows3_1u(const int32_t *a, const int32_t *b, int32_t *c, int count);  // c &= a & b
void ownAndRows5_1u(int32_t *a, const int32_t *b, const int32_t *c, const int32_t *d, const int32_t *e,
                    int count);  // a &= b & c & d & e
// Output set where centre AND NOT and is non-zero, cleared otherwise.
void ownPackEdge1u(const int32_t *andRow, const int32_t *centreRow, unsigned char *dst, int dstBit, int count);
void ownPackEdge1uMask(const int32_t *andRow, const int32_t *centreRow, unsigned char *dst, int dstBit, int count,
                       const unsigned char *maskRow, int maskBit);
void ownPackEdge1uMask2(const int32_t *andRow, const int32_t *centreRow, unsigned char *dst, int dstBit,
                        int count, const unsigned char *mask1Row, const unsigned char *mask2Row, int mask1Bit,
                        int mask2Bit);
// p = row[i] + 2 row[i + 1] + ... + 16 row[i + 4]: row[i] = table[p],
// innerRow[i] = table[32 + p], middleRow[i] = table[64 + p].
void ownTaps5Lookup1u(int32_t *row, int32_t *innerRow, int32_t *middleRow, int count, const int32_t *table);
// Row sums of the 5x5 Laplacian and Gaussian for each 5-bit pattern: outer,
// inner and middle parts of 32 entries; bit t of p is the t-th pixel from the
// left.
extern const int32_t ownLaplace5Sums1u[96];
extern const int32_t ownGauss5Sums1u[96];

#endif
