// The bitwise OR of two images.
#include "zofor.h"

#include "ownbitw.h"

namespace {

// Performs the OR by handing one constant operation record and a zero last argument to the shared
// driver, ownBitwOperation.
const char kName[] = "zofOr";
const char kModule[] = "zofor";

const ZofBitwOperation kOperation = {kName, kModule, &ownOrKernels, nullptr, &ownTwoSourceReports};

} // namespace

int zofOr(ZofImage *srcImageA, ZofImage *srcImageB, ZofImage *dstImage)
{
    return ownBitwOperation(&kOperation, srcImageA, srcImageB, dstImage, 0);
}
