// The affine warp's entries: zofShear and zofRotate build a 2 x 3 matrix and
// hand it to zofWarpAffine, which checks the images and the matrix, maps the
// source ROI's corners and runs the driver; zofGetRotateShift gives the
// shift that turns an image about a point.
#include "geometry/zofwarp.h"

#include "core/owngeom.h"
#include "core/ownvalid.h"
#include "core/zoferr.h"
#include "geometry/zofwarp_sincos.h"

const char kZofWarpModule[] = "zofwarp";

namespace {

const char kIncorrectImage[] = "Incorrect Image";
const char kWarpName[] = "zofWarpAffine";
const char kQuadName[] = "zofGetAffineQuad";
const char kSingular[] = "Determinant of transform matrix == 0.0";

// Lines of the reports.
enum {
    kLineSrcImage = 887,
    kLineDstImage = 888,
    kLineMismatch = 889,
    kLineSigned = 890,
    kLineInPlace = 892,
    kLineSingular = 899,
    kLineQuad = 982,
    kLineInterpolate = 983,
    kLineShear = 1201,
    kLineRotate = 1416,
    kLineQuadImage = 1441,
    kLineQuadRoi = 1444,
};

const double kOneOver360 = 0.002777777777777778;
const double kRadiansPerDegree = 0.017453292519943295;

double magnitude(double v) { return v < 0 ? -v : v; }

void report(int status, const char *name, const char *message, int line)
{
    ownReportError(status, name, message, kZofWarpModule, line);
}

// The angle reduced to [0, 360): the turns are counted by a product with the
// double nearest 1/360 and truncated in double, so that no angle overflows.
double normaliseAngle(double angle)
{
    const double v = angle * kOneOver360;
    const double n = v < 0 ? -ownWarpFloor(-v) : ownWarpFloor(v);
    double a = angle - 360 * n;
    if (a < 0)
        a = a + 360;
    return a;
}

// The corners the driver will map from, when they can make a mapping: all
// finite and spanning a parallelogram whose determinant has a finite
// reciprocal.  A source rectangle one pixel wide or high has coinciding
// corners by construction, which the driver refuses on its own.
bool usableQuad(const ZofImage *srcImage, const double quad[8])
{
    for (int k = 0; k < 8; ++k)
        if (!ownWarpFinite(quad[k]))
            return false;
    int b[4];
    if (!ownGetRoiBounds(srcImage, b, 1) || b[0] == b[2] || b[1] == b[3])
        return true;
    const double ux = quad[2] - quad[0], uy = quad[3] - quad[1];
    const double vx = quad[4] - quad[2], vy = quad[5] - quad[3];
    const double det = vy * ux - uy * vx;
    return det != 0 && ownWarpFinite(det) && ownWarpFinite(1.0 / det);
}

} // namespace

double ownWarpFloor(double v)
{
    if (!(magnitude(v) < 0x1p52))
        return v;
    const double t = static_cast<double>(static_cast<long long>(v));
    return t > v ? t - 1 : t;
}

double ownWarpCeil(double v)
{
    if (!(magnitude(v) < 0x1p52))
        return v;
    const double t = static_cast<double>(static_cast<long long>(v));
    return t < v ? t + 1 : t;
}

void ownAffineQuad(const double coeffs[6], int x0, int y0, int x1, int y1, double quad[8])
{
    const int xs[4] = {x0, x1, x1, x0};
    const int ys[4] = {y0, y0, y1, y1};
    for (int k = 0; k < 4; ++k) {
        const double x = xs[k], y = ys[k];
        quad[2 * k] = (coeffs[0] * x + coeffs[1] * y) + coeffs[2];
        quad[2 * k + 1] = (coeffs[3] * x + coeffs[4] * y) + coeffs[5];
    }
}

void zofGetAffineQuad(const ZofImage *image, const double coeffs[6], double quad[8])
{
    if (ownCheckImage(image) != 0) {
        report(ownGetErrStatus(), kQuadName, kIncorrectImage, kLineQuadImage);
        return;
    }
    int b[4];
    if (!ownGetRoiBounds(image, b, 1)) {
        report(ZOF_STS_BAD_ARGUMENT, kQuadName, "Bad rect ROI", kLineQuadRoi);
        return;
    }
    ownAffineQuad(coeffs, b[0], b[1], b[2], b[3], quad);
}

void zofWarpAffine(ZofImage *srcImage, ZofImage *dstImage, const double coeffs[6], int interpolate)
{
    if (ownCheckImage(srcImage) != 0) {
        report(ownGetErrStatus(), kWarpName, kIncorrectImage, kLineSrcImage);
        return;
    }
    if (ownCheckImage(dstImage) != 0) {
        report(ownGetErrStatus(), kWarpName, kIncorrectImage, kLineDstImage);
        return;
    }
    if (srcImage->depth != dstImage->depth)
        report(ZOF_STS_BAD_ARGUMENT, kWarpName, "srcImage->depth != dstImage->depth", kLineMismatch);
    if (srcImage->origin != dstImage->origin)
        report(ZOF_STS_BAD_ARGUMENT, kWarpName, "srcImage->origin != dstImage->origin", kLineMismatch);
    if (srcImage->dataOrder != dstImage->dataOrder && srcImage->depth != ZOF_DEPTH_1U &&
        !(srcImage->nChannels == 1 && dstImage->nChannels == 1))
        report(ZOF_STS_BAD_ARGUMENT, kWarpName, "srcImage->dataOrder != dstImage->dataOrder", kLineMismatch);
    if (srcImage->depth & ZOF_DEPTH_SIGN)
        report(ZOF_STS_BAD_ARGUMENT, kWarpName, "srcImage->depth & ZOF_DEPTH_SIGN", kLineSigned);
    if (srcImage == dstImage)
        report(ZOF_STS_BAD_ARGUMENT, kWarpName, "This function is not in-place function", kLineInPlace);
    if (ownGetErrStatus() < 0)
        return;
    // NaN fails the comparison and counts as zero.
    if (!(magnitude(coeffs[4] * coeffs[0] - coeffs[3] * coeffs[1]) > 1e-07)) {
        report(ZOF_STS_BAD_ARGUMENT, kWarpName, kSingular, kLineSingular);
        return;
    }
    double quad[8];
    zofGetAffineQuad(srcImage, coeffs, quad);
    if (ownGetErrStatus() < 0) {
        report(ZOF_STS_BACKTRACE, kWarpName, "", kLineQuad);
        return;
    }
    // Shifts that are not finite, or a matrix whose corners overflow or
    // cancel, pass the test above but give no mapping the driver can invert.
    if (!usableQuad(srcImage, quad)) {
        report(ZOF_STS_BAD_ARGUMENT, kWarpName, kSingular, kLineSingular);
        return;
    }
    const int smoothing = interpolate & ZOF_EDGE_SMOOTHING;
    int code = interpolate & ~ZOF_EDGE_SMOOTHING;
    if (code != ZOF_INTER_NN && code != ZOF_INTER_LINEAR && code != ZOF_INTER_CUBIC) {
        report(ZOF_STS_BAD_ARGUMENT, kWarpName,
               "interpolate != ZOF_INTER_NN && interpolate != ZOF_INTER_LINEAR && interpolate != ZOF_INTER_CUBIC",
               kLineInterpolate);
        return;
    }
    // By the source image's size, not the ROI's: windows may reach past the
    // ROI but never past the image.
    if (srcImage->depth == ZOF_DEPTH_1U || srcImage->width == 1 || srcImage->height == 1)
        code = ZOF_INTER_NN;
    else if (code == ZOF_INTER_CUBIC && (srcImage->width < 4 || srcImage->height < 4))
        code = ZOF_INTER_LINEAR;
    ownWarp(srcImage, dstImage, quad, code | smoothing, kWarpName, ZOF_WARP_AFFINE, 1);
}

extern "C" void ZOF_STDCALL zofShear(ZofImage *srcImage, ZofImage *dstImage, double xShear, double yShear,
                                     double xShift, double yShift, int interpolate)
{
    const double coeffs[6] = {1, xShear, xShift, yShear, 1, yShift};
    zofWarpAffine(srcImage, dstImage, coeffs, interpolate);
    if (ownGetErrStatus() < 0)
        report(ZOF_STS_BACKTRACE, "zofShear", "", kLineShear);
}

extern "C" void ZOF_STDCALL zofRotate(ZofImage *srcImage, ZofImage *dstImage, double angle, double xShift,
                                      double yShift, int interpolate)
{
    const double a = normaliseAngle(angle);
    const bool rightAngle = a == 90 || a == 180 || a == 270;
    // A null header has no tile info to read: it goes the way its angle and
    // shifts send it and is refused by that path's validation.
    const bool untiled = (!srcImage || !srcImage->tileInfo) && (!dstImage || !dstImage->tileInfo);
    if (rightAngle && untiled && ownWarpFloor(xShift) == xShift && ownWarpFloor(yShift) == yShift) {
        ownRotateRightAngle(srcImage, dstImage, a, xShift, yShift);
        return;
    }
    double coeffs[6];
    if (a == 90) {
        const double m[6] = {0, 1, xShift, -1, 0, yShift};
        for (int k = 0; k < 6; ++k)
            coeffs[k] = m[k];
    } else if (a == 180) {
        const double m[6] = {-1, 0, xShift, 0, -1, yShift};
        for (int k = 0; k < 6; ++k)
            coeffs[k] = m[k];
    } else if (a == 270) {
        const double m[6] = {0, -1, xShift, 1, 0, yShift};
        for (int k = 0; k < 6; ++k)
            coeffs[k] = m[k];
    } else {
        const double r = a * kRadiansPerDegree;
        const double c = ownCos(r), s = ownSin(r);
        const double m[6] = {c, s, xShift, -s, c, yShift};
        for (int k = 0; k < 6; ++k)
            coeffs[k] = m[k];
    }
    zofWarpAffine(srcImage, dstImage, coeffs, interpolate);
    if (ownGetErrStatus() < 0)
        report(ZOF_STS_BACKTRACE, "zofRotate", "", kLineRotate);
}

extern "C" void ZOF_STDCALL zofGetRotateShift(double xCenter, double yCenter, double angle, double *xShift,
                                              double *yShift)
{
    const double a = normaliseAngle(angle);
    if (a == 0)
        return;
    double dx, dy;
    if (a == 90) {
        dx = xCenter - yCenter;
        dy = xCenter + yCenter;
    } else if (a == 180) {
        dx = 2 * xCenter;
        dy = 2 * yCenter;
    } else if (a == 270) {
        dx = xCenter + yCenter;
        dy = yCenter - xCenter;
    } else {
        const double r = a * kRadiansPerDegree;
        const double c = ownCos(r), s = ownSin(r);
        dx = (xCenter - xCenter * c) - yCenter * s;
        dy = (yCenter + xCenter * s) - yCenter * c;
    }
    if (xShift)
        *xShift += dx;
    if (yShift)
        *yShift += dy;
}
