// Sine and cosine: the argument is reduced to y + yy in [-π/4, π/4] (a
// double-double) and a quadrant, then one of two odd/even polynomials is
// summed with its leading term kept exact.
#include "geometry/zofwarp_sincos.h"

namespace {

// π/2 as four pieces: the first three of 33 bits each, so that their
// products with a quadrant count below 2^20 are exact.
const double kPio2Hi = 0x1.921fb544p+0;
const double kPio2Mid = 0x1.0b4611a6p-34;
const double kPio2Lo = 0x1.3198a2ep-69;
const double kPio2Tail = 0x1.b839a252049c1p-104;
const double kTwoOverPi = 0x1.45f306dc9c883p-1;
// Beyond this the quadrant count no longer fits the exact products.
const double kMediumLimit = 0x1p19 * 0x1.921fb54442d18p+0;
const double kTwoPi = 0x1.921fb54442d18p+2;
const double kOneOverTwoPi = 0x1.45f306dc9c883p-3;

// Taylor coefficients rounded to double; over [-π/4, π/4] the first
// neglected terms are below 1e-19 of the result.
const double kS1 = -0x1.5555555555555p-3;
const double kS2 = 0x1.1111111111111p-7;
const double kS3 = -0x1.a01a01a01a01ap-13;
const double kS4 = 0x1.71de3a556c734p-19;
const double kS5 = -0x1.ae64567f544e4p-26;
const double kS6 = 0x1.6124613a86d09p-33;
const double kS7 = -0x1.ae7f3e733b81fp-41;
const double kS8 = 0x1.952c77030ad4ap-49;
const double kC1 = 0x1.5555555555555p-5;
const double kC2 = -0x1.6c16c16c16c17p-10;
const double kC3 = 0x1.a01a01a01a01ap-16;
const double kC4 = -0x1.27e4fb7789f5cp-22;
const double kC5 = 0x1.1eed8eff8d898p-29;
const double kC6 = -0x1.93974a8c07c9dp-37;
const double kC7 = 0x1.ae7f3e733b81fp-45;
const double kC8 = -0x1.6827863b97d97p-53;

double magnitude(double x) { return x < 0 ? -x : x; }

// Nearest integer of v (ties away from zero), for |v| below 2^62; larger
// doubles are whole already.
double nearestWhole(double v)
{
    if (!(magnitude(v) < 0x1p52))
        return v;
    const long long k = static_cast<long long>(v < 0 ? v - 0.5 : v + 0.5);
    return static_cast<double>(k);
}

// a + b exactly as s + e (round to nearest).
void twoSum(double a, double b, double *s, double *e)
{
    const double sum = a + b;
    const double bv = sum - a;
    const double av = sum - bv;
    *e = (a - av) + (b - bv);
    *s = sum;
}

// x (finite) as y + yy + quadrant·π/2 with |y| about π/4 at most; returns
// the quadrant mod 4.
int reduce(double x, double *y, double *yy)
{
    // Far arguments only need to come out bounded: whole turns are taken
    // off until the exact reduction applies.
    while (!(magnitude(x) <= kMediumLimit)) {
        const double turns = nearestWhole(x * kOneOverTwoPi);
        x = x - turns * kTwoPi;
    }
    const double k = nearestWhole(x * kTwoOverPi);
    if (k == 0) {
        *y = x;
        *yy = 0;
        return 0;
    }
    // x and k·kPio2Hi lie within a factor of two of each other: exact.
    double hi = x - k * kPio2Hi;
    double lo, e;
    twoSum(hi, -(k * kPio2Mid), &hi, &lo);
    twoSum(hi, -(k * kPio2Lo), &hi, &e);
    lo = (lo + e) - k * kPio2Tail;
    twoSum(hi, lo, y, yy);
    const long long q = static_cast<long long>(k);
    return static_cast<int>(q & 3);
}

// sin(y + yy) for |y| <= π/4 (about), |yy| within half an ulp of y.
double sinKernel(double y, double yy)
{
    // y itself (not y + 0) keeps the sign of a zero.
    if (magnitude(y) < 0x1p-27)
        return yy == 0 ? y : y + yy;
    const double z = y * y;
    const double v = z * y;
    const double r = kS2 + z * (kS3 + z * (kS4 + z * (kS5 + z * (kS6 + z * (kS7 + z * kS8)))));
    return y - ((z * (0.5 * yy - v * r) - yy) - v * kS1);
}

// cos(y + yy) likewise; 1 - z/2 is formed with its rounding error carried.
double cosKernel(double y, double yy)
{
    if (magnitude(y) < 0x1p-27)
        return 1.0;
    const double z = y * y;
    const double r = z * (kC1 + z * (kC2 + z * (kC3 + z * (kC4 + z * (kC5 + z * (kC6 + z * (kC7 + z * kC8)))))));
    const double hz = 0.5 * z;
    const double w = 1.0 - hz;
    return w + (((1.0 - w) - hz) + (z * r - y * yy));
}

} // namespace

double ownSin(double r)
{
    if (r != r || r - r != 0)
        return r - r;
    double y, yy;
    switch (reduce(r, &y, &yy)) {
    case 0: return sinKernel(y, yy);
    case 1: return cosKernel(y, yy);
    case 2: return -sinKernel(y, yy);
    default: return -cosKernel(y, yy);
    }
}

double ownCos(double r)
{
    if (r != r || r - r != 0)
        return r - r;
    double y, yy;
    switch (reduce(r, &y, &yy)) {
    case 0: return cosKernel(y, yy);
    case 1: return -sinKernel(y, yy);
    case 2: return -cosKernel(y, yy);
    default: return sinKernel(y, yy);
    }
}
