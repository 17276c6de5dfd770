// zofResize: super-sampling reductions go to the decimation, every other
// interpolation code to the zoom, which reports what it refuses.
#include "TovakZofHU.h"
#include "core/zoferr.h"
#include "geometry/zofZoom.h"
#include "geometry/zofdecim.h"

namespace {

const char kName[] = "zofResize";
const char kModule[] = "zofresiz";

enum {
    kLineSuperEnlarges = 55,
    kLineCalled = 58,
};

} // namespace

extern "C" void ZOF_STDCALL zofResize(ZofImage *srcImage, ZofImage *dstImage, int xDst, int xSrc, int yDst, int ySrc,
                                      int interpolate)
{
    if (interpolate == ZOF_INTER_SUPER) {
        // Super-sampling averages source pixels: it only reduces.
        if (xDst > xSrc || yDst > ySrc) {
            ownReportError(ZOF_STS_BAD_ARGUMENT, kName, "(xDst > xSrc || yDst > ySrc)", kModule, kLineSuperEnlarges);
            return;
        }
        zofDecimate(srcImage, dstImage, xDst, xSrc, yDst, ySrc, interpolate);
    } else {
        zofZoom(srcImage, dstImage, xDst, xSrc, yDst, ySrc, interpolate);
    }
    if (ownGetErrStatus() < 0)
        ownReportError(ZOF_STS_BACKTRACE, kName, "", kModule, kLineCalled);
}
