// A reference model of the convolution, written from its arithmetic rather
// than from the library: per output sample, each kernel's response by the
// accumulation order its routine has (pairs of rows, one weight at a time,
// or a whole window in double precision), the combination, the
// round-and-shift and the saturating store, with the source read through a
// model of the border modes.  Runs in the default rounding mode.
#ifndef ZOF_TESTS_CONV_MODEL_H
#define ZOF_TESTS_CONV_MODEL_H

#include <stdint.h>

#include <functional>
#include <vector>

#include "TovakZofHU.h"

// How a kernel's response is accumulated.
enum class ConvRoutine { Sparse, Unit, Dense, Window };

// The routine the setups choose: integer kernels by their zero and +-1
// counts, float kernels dense unless a 3x3 or 5x5 on rows of 1 or 3
// samples a pixel.
ConvRoutine convRoutineFor(const void *kernel, bool isFP, int pixelStep);

// The model's own roundings (default mode): float of an int, the
// round-and-shift of a response, and each depth's store (the sample's bits).
float convModelFloat(long long v);
float convModelRoundShift(float v, int shiftRight);
uint32_t convModelStore(unsigned depth, float v);

// The value of sample (x, y, channel) as the convolution reads it: inside
// the image, or made by the side's border mode with the constant saturated
// to the depth.
float convModelSample(const ZofImage *image, int x, int y, int channel);

struct ConvModelCall {
    const ZofImage *src = nullptr;  // its pixels as they were before the call
    void *const *kernels = nullptr; // ZofConvKernel * or ZofConvKernelFP *
    int nKernels = 1;
    bool isFP = false;
    int method = ZOF_COMBINE_SUM;
    // Whether output (i, j) of the work rectangle is written (the masks).
    std::function<bool(int, int)> written;
};

// Writes the expected result into `expected`, which starts as the
// destination before the call and carries its ROI (the work rectangle's
// size is the smaller of both images' ROIs cut to them and `limit`).
void convModel(const ConvModelCall &call, ZofImage *expected, int limitWidth = 1 << 30,
               int limitHeight = 1 << 30);

#endif
