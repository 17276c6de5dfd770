// The bitwise AND of two images.
#include "zofand.h"

#include "ownbitw.h"

namespace {

// Binds the AND kernels, the names and the two-source reports into one constant record that
// ownBitwOperation carries out.
const char kName[] = "zofAnd";
const char kModule[] = "zofand";

const ZofBitwOperation kOperation = {kName, kModule, &ownAndKernels, nullptr, &ownTwoSourceReports};

} // namespace

int zofAnd(ZofImage *srcImageA, ZofImage *srcImageB, ZofImage *dstImage)
{
    return ownBitwOperation(&kOperation, srcImageA, srcImageB, dstImage, 0);
}
