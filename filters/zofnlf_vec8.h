// Vector rows of the 3x3 integer kernels for 8-bit samples (private to the
// kernel files).  Every intermediate of a 3x3 window of 8-bit samples fits a
// 16-bit lane, so eight outputs are formed per SSE2 operation, fused from
// the source rows to the stored bytes.  Each returns false, having done
// nothing, where it does not apply (16-bit depths, a channel of interest,
// rows of fewer than 16 samples); the callers then take the work rows.
#ifndef ZOF_FILTERS_ZOFNLF_VEC8_H
#define ZOF_FILTERS_ZOFNLF_VEC8_H

namespace zofnlf {

bool vec8DerivX(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height, void *scratch,
                int channelStep, int storeStep, int variant);
bool vec8DerivY(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height, void *scratch,
                int channelStep, int storeStep, int variant);
bool vec8Gauss(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height, void *scratch,
               int channelStep, int storeStep, int variant);
bool vec8Laplace(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height, void *scratch,
                 int channelStep, int storeStep, int variant);

} // namespace zofnlf

#endif
