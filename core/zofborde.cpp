// Border modes and constants per side.
#include "TovakZofHU.h"

namespace {

// Stores a border mode and constant for each side whose bit is set in border, so 5 (binary 0101)
// changes sides 0 and 2 and leaves the others. The constant is first clamped to the depth's range:
// 300 becomes 255 for 8U and 1 for 1U.
int clampToDepth(unsigned depth, int value)
{
    int lo, hi;
    switch (depth) {
    case ZOF_DEPTH_1U: lo = 0; hi = 1; break;
    case ZOF_DEPTH_8U: lo = 0; hi = 255; break;
    case ZOF_DEPTH_8S: lo = -128; hi = 127; break;
    case ZOF_DEPTH_16U: lo = 0; hi = 65535; break;
    case ZOF_DEPTH_16S: lo = -32768; hi = 32767; break;
    default: return value; // 32S and 32F keep the integer; readers convert it
    }
    return value < lo ? lo : value > hi ? hi : value;
}

} // namespace

extern "C" void ZOF_STDCALL zofSetBorderMode(ZofImage *image, int mode, int border, int constVal)
{
    if (!image)
        return;
    const int value = clampToDepth(image->depth, constVal);
    for (int side = 0; side < 4; ++side) {
        if (border & (1 << side)) {
            image->borderModes[side] = mode;
            image->borderConsts[side] = value;
        }
    }
}
