// A reference model of erosion, dilation, opening and closing, written from
// what they compute rather than how: per processed channel, the common
// rectangle of the source and a one-pixel frame around it (frame pixels
// inside the image are image pixels, outside it they come from the border
// mode of the side concerned, corners taking the top or bottom side), padded
// outward by repeating its edge, reduced over the (2n + 1) square centred on
// each output pixel.  Two stages: the first stage's results replace the
// rectangle, the frame stays the source's.
#ifndef ZOF_TESTS_MORPH_MODEL_H
#define ZOF_TESTS_MORPH_MODEL_H

#include <stdint.h>

#include <functional>
#include <vector>

#include "TovakZofHU.h"

enum class MorphOp { Erode, Dilate, Open, Close };

const char *morphName(MorphOp op);
// The export of that name.
void morphCall(MorphOp op, ZofImage *src, ZofImage *dst, int nIterations);

// The value the model gives a position outside the image (x or y outside),
// by the border mode (AND 3) of the side: constant (1U: 1 when not 0; 8U its
// low byte; 16U its low 16 bits), clamp and mirror the nearest edge pixel,
// periodic the wrapped one.  channel counts from 0.
uint32_t morphBorderValue(const ZofImage *image, long long x, long long y, int channel);

// The common rectangle and the channels that the operation processes.
struct MorphFrame {
    int sx, sy, dx, dy, w, h;
    int srcFirst, dstFirst, nChannels; // channels counted from 0
};
MorphFrame morphFrameOf(const ZofImage *src, const ZofImage *dst);

// `expected` holds the destination before the call; the model writes the
// result where allowed(x, y) (x, y within the common rectangle) says so.
// `src` is the source as it was before the call.
void morphModel(MorphOp op, const ZofImage *src, ZofImage *expected, long long n,
                const std::function<bool(int, int)> &allowed);
// allowed() from the images' masks: each mask read from its own ROI origin.
std::function<bool(int, int)> morphMaskRule(const ZofImage *src, const ZofImage *dst);

#endif
