// The bitwise XOR of an image with a constant.
#include "zofxors.h"

#include "ownbitw.h"

namespace {

const char kName[] = "zofXorS";
const char kModule[] = "zofxors";

// Line numbers passed along with the reports. They are fixed values, not taken from the compiler,
// so moving code here leaves the reported numbers unchanged.
const int kLineSrcInvalid = 1096;
const int kLineDstInvalid = 1097;
const int kLineDepth = 1099;
const int kLineOrder = 1102;
const int kLineChannels = 1128;
const int kLineNoMemory = 1135;
const int kLineDepth32f = 1160;
const int kLineSrcTileAtStart = 1228;
const int kLineDstTileAtStart = 1251;
const int kLineSrcTileWithin = 1290;
const int kLineDstTileWithin = 1315;

// Shared by the reports for a tile missing at the start and one missing further on; only the line
// number tells the two apart.
const char kSrcTile[] = "(srcImage->tileInfo->tileData == 0)";
const char kDstTile[] = "(dstImage->tileInfo->tileData == 0)";

// One source: the second source's entries stay empty.
const ZofBitwReports kReports = {
    {{"Incorrect Image", kLineSrcInvalid}, {nullptr, 0}, {"Incorrect Image", kLineDstInvalid}},
    {{"(srcImage->depth != dstImage->depth)", kLineDepth}, {nullptr, 0}},
    {{"(srcImage->dataOrder != dstImage->dataOrder)", kLineOrder}, {nullptr, 0}},
    {{"(nChSrc != nChDst)", kLineChannels}, {nullptr, 0}},
    {"Out of memory", kLineNoMemory},
    {"This function does not support depth 32F", kLineDepth32f},
    {{kSrcTile, kLineSrcTileAtStart}, {nullptr, 0}, {kDstTile, kLineDstTileAtStart}},
    {{kSrcTile, kLineSrcTileWithin}, {nullptr, 0}, {kDstTile, kLineDstTileWithin}},
};

// Binds the names, XOR kernels and reports for the shared driver, which is given its address on
// each call.
const ZofBitwOperation kOperation = {kName, kModule, nullptr, &ownXorSKernels, &kReports};

} // namespace

// The null second source goes with the empty second-source entries in kReports. With 8-bit
// samples, value 0x1FF acts as 0xFF and turns 0x0F into 0xF0; with 1-bit samples, value 2 has bit
// 0 clear and leaves the source bits unchanged.
int zofXorS(ZofImage *srcImage, ZofImage *dstImage, int value)
{
    return ownBitwOperation(&kOperation, srcImage, nullptr, dstImage, value);
}
