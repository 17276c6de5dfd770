// A reference model of the box blur's arithmetic, written in integers:
// exact window sums and truncation for the integer depths, and for 32S and
// 32F the single-precision column sums and double-precision window emulated
// with rounding toward zero on integer-valued samples (32F samples in units of
// 1/16, so they must be multiples of 1/16).
#ifndef ZOF_TESTS_BLUR_MODEL_H
#define ZOF_TESTS_BLUR_MODEL_H

#include <stdint.h>

#include <functional>
#include <vector>

// 1 / (nCols x nRows) rounded to the nearest single, as the blur computes it.
float blurScale(int nCols, int nRows);

// A sample's model value from its stored bits (zero-extended) and back.
long long blurModelValue(unsigned depth, uint32_t bits);
uint32_t blurStoredBits(unsigned depth, long long value);

// The stored bits (zero-extended) of the mean of one window.
uint32_t blurModelMean(unsigned depth, long long window, float scale);

// The width x height means of one channel whose bordered source sample
// (i, r), i < width + nCols, r < height + nRows, is sample(i, r) (model
// values); row-major.
std::vector<uint32_t> blurModel(unsigned depth, const std::function<long long(int, int)> &sample,
                                int width, int height, int nCols, int nRows, float scale);

#endif
