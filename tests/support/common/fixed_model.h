// A reference model of zofFixedFilter, written from the filters' arithmetic:
// exact int64 sums with the /16 and /8 rounding for 8U to 16S, the float
// rows emulated operation by operation (single-precision inputs, each named
// operation in double in its order, one rounding to single) for 32S, 32F and
// the 5x5 Gaussian, and the 1U rules on 0/1 values.  The source windows come
// from one bordered rectangle fetched with the library's rectangle fetch, so
// border modes need no model of their own.  The float operations run in the
// caller's rounding mode; the conversions in and out round to nearest.
#ifndef ZOF_TESTS_FIXED_MODEL_H
#define ZOF_TESTS_FIXED_MODEL_H

#include <stdint.h>

#include <vector>

#include "TovakZofHU.h"

// The bytes (imageSize of them) that zofFixedFilter(src, dst, type) leaves in
// the untiled destination `dst`, computed from its bytes before the call:
// the common region of both ROIs and masks, the channel passes, the masks.
// The 32S and 32F type 9 is modelled as one piece over the whole region
// (its running sums starting at the region's first column and row); other
// layouts match it on exactly representable data only.
std::vector<unsigned char> fixedFilterModel(ZofImage *src, const ZofImage *dst, int type);

// A ROI cut to its image, as the filters take it (the size may be <= 0).
struct ModelRegion {
    int x, y;
    long long w, h;
};
ModelRegion modelRegionOf(const ZofImage *image);

// The region two images have in common: their ROIs and masks' ROIs, the
// masks' regions zero where an image has no mask.
struct ModelCommon {
    long long w, h;
    ModelRegion srcMask, dstMask;
};
ModelCommon modelCommonRegion(const ZofImage *src, const ZofImage *dst);

// Helpers for exact float reasoning in tests.
// d to the nearest float, ties to even, whatever the rounding mode.
float modelNearestFloat(double d);
// f to the nearest integer, ties to even, whatever the rounding mode.
long long modelNearestInteger(double f);

#endif
