// The bitwise OR of two images.
#include "zofor.h"

#include "ownbitw.h"

namespace {

const char kName[] = "zofOr";
const char kModule[] = "zofor";

const int kLineSrcAInvalid = 1594;
const int kLineSrcBInvalid = 1595;
const int kLineDstInvalid = 1596;
const int kLineSrcADepth = 1598;
const int kLineSrcBDepth = 1599;
const int kLineSrcAOrder = 1602;
const int kLineSrcBOrder = 1603;
const int kLineSrcAChannels = 1638;
const int kLineSrcBChannels = 1639;
const int kLineNoMemory = 1647;
const int kLineDepth32f = 1667;
const int kLineSrcATileAtStart = 1754;
const int kLineSrcBTileAtStart = 1775;
const int kLineDstTileAtStart = 1798;
const int kLineSrcATileWithin = 1846;
const int kLineSrcBTileWithin = 1872;
const int kLineDstTileWithin = 1894;

const char kSrcATile[] = "(srcImageA->tileInfo->tileData == 0)";
const char kSrcBTile[] = "(srcImageB->tileInfo->tileData == 0)";
const char kDstTile[] = "(dstImage->tileInfo->tileData == 0)";

const ZofBitwReports kReports = {
    {{"Incorrect Image", kLineSrcAInvalid},
     {"Incorrect Image", kLineSrcBInvalid},
     {"Incorrect Image", kLineDstInvalid}},
    {{"(srcImageA->depth != dstImage->depth)", kLineSrcADepth},
     {"(srcImageB->depth != dstImage->depth)", kLineSrcBDepth}},
    {{"(srcImageA->dataOrder != dstImage->dataOrder)", kLineSrcAOrder},
     {"(srcImageB->dataOrder != dstImage->dataOrder)", kLineSrcBOrder}},
    {{"(nChSrcA != nChDst)", kLineSrcAChannels}, {"(nChSrcB != nChDst)", kLineSrcBChannels}},
    {"Out of memory", kLineNoMemory},
    {"This function does not support depth 32F", kLineDepth32f},
    {{kSrcATile, kLineSrcATileAtStart},
     {kSrcBTile, kLineSrcBTileAtStart},
     {kDstTile, kLineDstTileAtStart}},
    {{kSrcATile, kLineSrcATileWithin},
     {kSrcBTile, kLineSrcBTileWithin},
     {kDstTile, kLineDstTileWithin}},
};

const ZofBitwOperation kOperation = {kName, kModule, &ownOrKernels, nullptr, &kReports};

} // namespace

int zofOr(ZofImage *srcImageA, ZofImage *srcImageB, ZofImage *dstImage)
{
    return ownBitwOperation(&kOperation, srcImageA, srcImageB, dstImage, 0);
}
