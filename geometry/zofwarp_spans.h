// Destination spans: the pixels of each row whose centres lie inside a
// quadrangle and inside a rectangle, found by clipping the quadrangle to the
// rectangle and scan-converting the result.
#ifndef ZOF_GEOMETRY_ZOFWARP_SPANS_H
#define ZOF_GEOMETRY_ZOFWARP_SPANS_H

struct ZofVertex {
    double x;
    double y;
};

// A clip pass emits at most two vertices per edge, and every pass is handed
// room for the closing copy of the first vertex: four passes over a
// quadrangle need at most 64 + 1.
enum { ZOF_CLIP_VERTICES = 65 };

// 1 with the spans in left / right (aligned blocks the caller releases with
// ownAlignedFree), entry k covering row firstRow + k; 0 when there is nothing
// to draw (or a corner is not finite, or the thread's status is negative
// once the arrays are had); -1 when the arrays cannot be had.
int ownGetWarpSpans(const double quad[8], int xMin, int yMin, int xMax, int yMax, int orientation, int **left,
                    int **right, int *firstRow, int *lastRow);

// Clips the polygon in poly (count vertices; both buffers hold
// ZOF_CLIP_VERTICES) to the rectangle; the result is left in poly and count
// (0: nothing inside).
void ownClipPolygon(ZofVertex *poly, ZofVertex *scratch, int *count, int xMin, int yMin, int xMax, int yMax);
void ownClipPolygonTop(ZofVertex *in, ZofVertex *out, int *count, double extreme, int bound);
void ownClipPolygonBottom(ZofVertex *in, ZofVertex *out, int *count, double extreme, int bound);
void ownClipPolygonLeft(ZofVertex *in, ZofVertex *out, int *count, double extreme, int bound);
void ownClipPolygonRight(ZofVertex *in, ZofVertex *out, int *count, double extreme, int bound);

// Scan-converts a convex polygon into n rows of spans from the row of its
// topmost vertex on, each clamped to [xMin, xMax]; rows the walk does not
// reach stay empty (left xMax + 1, right xMin - 1).
void ownPolygonSpans(const ZofVertex *poly, int count, int orientation, int *left, int *right, int n, int xMin,
                     int xMax);

#endif
