// The library's own sine and cosine, in plain double-precision arithmetic,
// so that a rotation's matrix has the same bits in every build whatever the
// platform's maths library does.  Error below 1 ulp on [0, 2π] (the angles
// the rotations use), exact at 0; finite and within [-1, 1] for any finite
// argument; NaN for NaN and infinities.
#ifndef ZOF_GEOMETRY_ZOFWARP_SINCOS_H
#define ZOF_GEOMETRY_ZOFWARP_SINCOS_H

double ownSin(double r);
double ownCos(double r);

#endif
