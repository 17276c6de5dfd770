// A reference model of the zoom, written from its arithmetic: positions,
// index and edge rules per axis, then every output sample evaluated on its
// own from the source samples (no row caches, no tables shared between
// pixels).  Images are in memory; the model writes the expected result into
// a copy of the destination.
#ifndef ZOF_TESTS_ZOOM_MODEL_H
#define ZOF_TESTS_ZOOM_MODEL_H

#include <vector>

#include "TovakZofHU.h"

struct ZoomArgs {
    int xDst, xSrc, yDst, ySrc, interpolate;
};

// The parameters zofZoom computes once per call.
struct ZoomParams {
    int interpolate; // after the lowering
    double xFactor, yFactor, xStep, yStep;
    bool xRem, yRem;
};
ZoomParams zoomParams(const ZofImage *src, const ZoomArgs &a);

// The source nodes and fraction of one output column (or row), as absolute
// image indices: nearest node[0]; linear node[0], node[1]; cubic node[0..3]
// (nodes -1 .. 2).
struct AxisEntry {
    long long node[4];
    float t;
};

// One axis of a zoom cut into blocks: blockStarts holds the output index at
// which each block starts (0 first).  A block's positions are recomputed from
// its offset and accumulated within it.  roiOrigin: the source ROI's offset;
// extent: the image's size; stored: the ROI's size as stored (the image's
// without ROI); maskSize: the source mask's ROI size, or -1.
std::vector<AxisEntry> zoomAxis(const ZoomParams &p, bool rows, int count, const std::vector<int> &blockStarts,
                                int roiOrigin, int extent, int stored, int maskSize);

// The whole untiled zoom (zofResize with a zoom code) of src into expected,
// which holds the destination as it was before the call.  blockW, blockH > 0
// cut the output into blocks as the tiled-destination walk does (destination
// tiles of that size), else one block.
void modelZoom(const ZofImage *src, ZofImage *expected, const ZoomArgs &a, int blockW = 0, int blockH = 0);

// The stored 8U / 16U / 32F value of the linear blend and the cubic blend,
// and the x passes, for tests of single values.
double modelLinearRow(double a, double b, float t);
double modelCubic(double qm, double q0, double q1, double q2, float t);

#endif
