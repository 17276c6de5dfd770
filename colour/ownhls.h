// RGB to HLS and back: the dispatchers, which address a block of rows and
// choose the row kernel of the depth, and the row kernels.
#ifndef ZOF_COLOUR_OWNHLS_H
#define ZOF_COLOUR_OWNHLS_H

#include <stdint.h>

#include "TovakZofHU.h"
#include "colour/owncolor.h"

// rows x columns pixels from srcData (rows srcStep bytes apart, planes of
// srcPlaneHeight rows) to dstData (likewise).  `rgb` is the order of the RGB
// side (the source here, the destination for ownHLS2RGB), taken before any
// relabelling.  ownRGB2HLS labels the destination "HLS" first; an unsupported
// depth is reported under the dispatcher's own name.
void ownRGB2HLS(const ZofImage *src, ZofImage *dst, char *srcData, char *dstData, int srcStep,
                int rows, int columns, int dstStep, int srcPlaneHeight, int dstPlaneHeight,
                const ZofRgbOrder &rgb);
void ownHLS2RGB(const ZofImage *src, const ZofImage *dst, char *srcData, char *dstData, int srcStep,
                int rows, int columns, int dstStep, int srcPlaneHeight, int dstPlaneHeight,
                const ZofRgbOrder &rgb);

// One row: while the destination index i (from 0, + dstStep samples) is below
// count, the source pixel at index j (from 0, + srcStep samples) is converted
// into pixel i.  RGB to HLS: letter 'R' makes c0 red and c2 blue, any other
// letter the reverse; d0, d1, d2 receive H, L, S.  HLS to RGB: c0, c1, c2 are
// H, L, S and the letter places red and blue among d0 and d2.  Every sample is
// loaded before the pixel's first store, so a row may be converted in place.
typedef void (*ZofHlsKernel)(const void *c0, const void *c1, const void *c2, void *d0, void *d1,
                             void *d2, int count, int srcStep, int dstStep, char letter);

void ownRGB2HLS_8u(const void *c0, const void *c1, const void *c2, void *d0, void *d1, void *d2,
                   int count, int srcStep, int dstStep, char letter);
void ownRGB2HLS_16u(const void *c0, const void *c1, const void *c2, void *d0, void *d1, void *d2,
                    int count, int srcStep, int dstStep, char letter);
void ownRGB2HLS_32s(const void *c0, const void *c1, const void *c2, void *d0, void *d1, void *d2,
                    int count, int srcStep, int dstStep, char letter);
void ownHLS2RGB_8u(const void *c0, const void *c1, const void *c2, void *d0, void *d1, void *d2,
                   int count, int srcStep, int dstStep, char letter);
void ownHLS2RGB_16u(const void *c0, const void *c1, const void *c2, void *d0, void *d1, void *d2,
                    int count, int srcStep, int dstStep, char letter);
void ownHLS2RGB_32s(const void *c0, const void *c1, const void *c2, void *d0, void *d1, void *d2,
                    int count, int srcStep, int dstStep, char letter);

// The same row kernels with AVX2, four pixels a step (ownhls_avx2.cpp): the
// plain kernels' samples under any rounding mode; run only where the
// processor and the system have AVX2.
void ownRGB2HLS_8uAvx2(const void *c0, const void *c1, const void *c2, void *d0, void *d1, void *d2,
                       int count, int srcStep, int dstStep, char letter);
void ownRGB2HLS_16uAvx2(const void *c0, const void *c1, const void *c2, void *d0, void *d1, void *d2,
                        int count, int srcStep, int dstStep, char letter);
void ownRGB2HLS_32sAvx2(const void *c0, const void *c1, const void *c2, void *d0, void *d1, void *d2,
                        int count, int srcStep, int dstStep, char letter);
void ownHLS2RGB_8uAvx2(const void *c0, const void *c1, const void *c2, void *d0, void *d1, void *d2,
                       int count, int srcStep, int dstStep, char letter);
void ownHLS2RGB_16uAvx2(const void *c0, const void *c1, const void *c2, void *d0, void *d1, void *d2,
                        int count, int srcStep, int dstStep, char letter);
void ownHLS2RGB_32sAvx2(const void *c0, const void *c1, const void *c2, void *d0, void *d1, void *d2,
                        int count, int srcStep, int dstStep, char letter);

// ownRGB2HLS_8u through constant tables of S by (max, min) and of H by
// (sector, max - min, numerator), made at build time from the same double
// expressions under rounding to nearest: the same bytes as ownRGB2HLS_8u
// whenever the caller rounds to nearest, which the dispatcher checks.
void ownRGB2HLS_8uTable(const void *c0, const void *c1, const void *c2, void *d0, void *d1,
                        void *d2, int count, int srcStep, int dstStep, char letter);
// The tables' entries, for the test that checks each of them: S of
// (max, min) for min <= max; H of (sector 0 red, 1 green, 2 blue is the
// maximum, diff 1..255, numerator -diff..diff).
uint8_t ownHls8uSaturation(int max, int min);
uint8_t ownHls8uHue(int sector, int diff, int numerator);

#endif
