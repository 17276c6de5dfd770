// The bilinear mapping of the warp: the source rectangle's corners go onto
// a quadrangle's corners, lines of constant x or y stay straight.  The setup
// gives the forward coefficients or the inverse block the kernels use; the
// generator finds the source positions of a run of destination pixels; the
// corner mapping carries a rectangle's corners back to the source.
#ifndef ZOF_GEOMETRY_ZOFWARP_BILINEAR_H
#define ZOF_GEOMETRY_ZOFWARP_BILINEAR_H

// forward not 0: only fwd (X = a0·x·y + a1·x + a2·y + a3, Y likewise with
// a4..a7); forward 0: only inv, caseNumber and rootFlag (fwd may be null).
// orientation is written in both modes.
void ownBilinearFromQuad(int x0, int y0, int x1, int y1, const double quad[8], double fwd[8], double inv[11],
                         int *caseNumber, int *rootFlag, int *orientation, int forward);

// The source position of destination point (x, y) by the rule of the case;
// false (nothing written) for a case outside 0..3.
bool ownBilinearPosition(const double inv[11], double x, double y, int caseNumber, int rootFlag, double *sx,
                         double *sy);

// buffer[j], buffer[n + j]: the source x and y (floats) of pixel j of a run
// whose forms start at E0, Q0, B0 and grow by dE, dQ, dB per pixel.
void ownBilinearCoords(float *buffer, int n, double E0, double dE, double Q0, double dQ, double B0, double dB,
                       double kw, double offset, int caseNumber, int rootFlag);

// quadOut: the source positions of corners (x0, y0), (x1, y0), (x1, y1),
// (x0, y1); left alone for a case outside 0..3.
void ownBilinearQuad(const double inv[11], int x0, int y0, int x1, int y1, double quadOut[8], int caseNumber,
                     int rootFlag);

#endif
