// Vector rows of the fixed filters' integer kernels, one table per
// instruction set (private to the kernel files and their tests).  An entry
// takes a driver's arguments and returns false, having done nothing, where
// it does not apply (a channel of interest, rows too short for its
// registers, a depth it does not take); the driver then takes its work rows.
// A null entry never applies.  Every entry gives the work rows' samples.
#ifndef ZOF_FILTERS_ZOFNLF_VEC_H
#define ZOF_FILTERS_ZOFNLF_VEC_H

typedef bool (*ZofFixedVecRows)(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                                void *scratch, int channelStep, int storeStep, int variant);

struct ZofFixedVecTable {
    // variant as the 3x3 integer drivers take it.
    ZofFixedVecRows derivX3x3;
    ZofFixedVecRows derivY3x3;
    ZofFixedVecRows gauss3x3;
    ZofFixedVecRows laplace3x3;
    // variant: the integer depth index.
    ZofFixedVecRows hipass5x5;
    ZofFixedVecRows laplace5x5;
    ZofFixedVecRows gauss5x5;
};

// SSE2: the 3x3 rows of 8-bit samples.
extern const ZofFixedVecTable ownFixedVecSse2;
// AVX2: the 3x3 and 5x5 rows of 8-bit and 16-bit samples; only for
// processors and systems that have AVX2.
extern const ZofFixedVecTable ownFixedVecAvx2;

// The table of this process, chosen once.
const ZofFixedVecTable &ownFixedVec();

#endif
