// Test-side model of zofRemap on images in memory, written from the
// operation's definition: the region, the test of each position, the three
// methods with their edge rules, and the stores.  Also the random maps and
// source samples the remap tests feed it.
#ifndef ZOF_TESTS_UNIT_REMAP_MODEL_H
#define ZOF_TESTS_UNIT_REMAP_MODEL_H

#include <stdint.h>

#include <random>

#include "TovakZofHU.h"

namespace remap {

// The ROI of an image clipped to it (offsets below 0 taken as 0); w or h 0
// when nothing of it is left.
struct Region {
    int x, y, w, h;
};
Region clippedRoi(const ZofImage *image);

// The expected destination: `expected` starts as the destination before the
// call and gets every pixel the call must write.  `interpolate` as passed to
// zofRemap (edge smoothing bit and downgrades applied here).  Images without
// tiles, whose checks pass.
void modelRemap(const ZofImage *src, const ZofImage *xMap, const ZofImage *yMap, ZofImage *expected,
                int interpolate);

// The cubic weights of the nodes -1, 0, 1, 2 at fraction t.
void cubicWeights(float t, double w[4]);

// Source samples: 8U / 16U random bits, 32F finite multiples of 1/16 (with
// some -0.0), 1U random bits.
void fillSource(ZofImage *image, unsigned seed);

// Map positions around [first, last]: mostly inside, with the values that
// matter at the rectangle's edges: first and last themselves, last + 1e-4,
// just below whole numbers, halves, -0.0, NaN, +-inf and +-1e30.
float randomPosition(std::mt19937 &rng, int first, int last);
// Every sample of a 32F map's pixel block from randomPosition.
void fillMap(ZofImage *map, unsigned seed, int first, int last);

} // namespace remap

#endif
