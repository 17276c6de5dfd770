// The row reductions that the separable rows (ownMorph_fast.cpp) are made
// of, one table per instruction set.  Declarations and C headers only: the
// AVX2 sibling (ownMorph_fast_avx2.cpp) includes this file.
#ifndef ZOF_FILTERS_OWNMORPH_FAST_H
#define ZOF_FILTERS_OWNMORPH_FAST_H

#include <stdint.h>

enum ZofMorphReduction { kMorphMin = 0, kMorphMax = 1 };

// dst = the minimum or maximum, sample by sample, of rows[0 .. nRows) (nRows
// at least 1), n samples each.  Rows are byte addresses of any alignment.
// dst may be one of the rows, and a row may overlap dst at a higher address:
// samples are taken in increasing order, each block read before it is
// written.
typedef void (*ZofMorphReduceKernel)(unsigned char *dst, const unsigned char *const *rows, int nRows, int64_t n);

struct ZofMorphRowKernels {
    // [0 for 8U, 1 for 16U][ZofMorphReduction]
    ZofMorphReduceKernel reduce[2][2];
};

// Plain loops, the SSE2 baseline and the AVX2 siblings, each giving the
// others' samples.  The AVX2 ones run only where the processor and the
// system have AVX2.
extern const ZofMorphRowKernels ownMorphRowsPlain, ownMorphRowsSse2, ownMorphRowsAvx2;

#endif
