// The perspective mapping of the warp: a homography that carries the source
// rectangle onto a quadrangle, solved in closed form; the corner mapping; and
// the generator that finds a row's source positions with one division for
// every four pixels.
#ifndef ZOF_GEOMETRY_ZOFWARP_PERSPECTIVE_H
#define ZOF_GEOMETRY_ZOFWARP_PERSPECTIVE_H

// flag not 0: the forward matrix; 0: its adjugate (the inverse up to the
// factor det, which may be negative).  orientation in both cases.
void ownPerspectiveFromQuad(int x0, int y0, int x1, int y1, const double quad[8], double coeffs[9], int *orientation,
                            int flag);

// quadOut: corners (x0, y0), (x1, y0), (x1, y1), (x0, y1) through coeffs.
void ownPerspectiveQuad(const double coeffs[9], int x0, int y0, int x1, int y1, double quadOut[8]);

// buffer[j] = nx_j / w_j and buffer[n + j] = ny_j / w_j for j < n, the forms
// advancing by addition from (nx0, ny0, w0) by (dnx, dny, dw).
void ownPerspectiveCoords(double *buffer, int n, double w0, double dw, double nx0, double dnx, double ny0,
                          double dny);

#endif
