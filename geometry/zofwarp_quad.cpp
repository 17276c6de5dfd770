// The bilinear and perspective kernels: four row walks (spans through each
// kind's generator, whole rectangles by additions or through the
// perspective generator), each instantiated per sampling method over the
// sample type and layout; the 1-bit span kernels share the walks.
#include "geometry/zofwarp_quad.h"

#include <stddef.h>
#include <stdint.h>

#include <type_traits>

#include "core/ownsample.h"
#include "geometry/zofwarp.h"
#include "geometry/zofwarp_bilinear.h"
#include "geometry/zofwarp_perspective.h"
#include "geometry/zofwarp_sample.h"

using namespace zofwarp;

namespace {

// Positions that are not finite write nothing; finite ones are kept inside
// the source, where a convex quadrangle's span pixels land anyway.
inline bool settle(double *sx, double *sy, int lastX, int lastY)
{
    // The test has to come before the clamp: a NaN fails both comparisons there, would pass
    // through unchanged and reach the integer casts of BitSampled. An infinity would be pulled to
    // an edge and drawn instead of being dropped.
    if (!ownWarpFinite(*sx) || !ownWarpFinite(*sy))
        return false;
    *sx = *sx < 0 ? 0 : *sx > lastX ? lastX : *sx;
    *sy = *sy < 0 ? 0 : *sy > lastY ? lastY : *sy;
    return true;
}

// The pixel operation of the sampling kernels.
template <class Method>
struct Sampled {
    // Held by reference: the Walk is a local of the kernel function that makes it, so an operation
    // must not outlive that call.
    const Walk &w;
    void operator()(unsigned char *row, int x, double sx, double sy) const
    {
        // sx and sy are this call's own copies, so the clamp does not disturb the running position
        // of the walk. x counts from the pixel that row points at.
        if (settle(&sx, &sy, w.lastX, w.lastY))
            Method::pixel(w, row + x * w.dstPixel, sx, sy);
    }
};

// The pixel operation of the 1-bit kernels: nearest neighbour, one bit.
struct BitSampled {
    const unsigned char *src;
    ptrdiff_t srcStep;
    // bitOffset shifts source columns only; destination columns count from the first bit of the
    // row.
    int bitOffset, lastX, lastY;
    void operator()(unsigned char *row, int x, double sx, double sy) const
    {
        if (!settle(&sx, &sy, lastX, lastY))
            return;
        // The cast truncates, which rounds halves up because settle has left sx at 0 or more. The
        // offset is added after rounding, in 64 bits: sx 4.5 with bitOffset 3 gives 5 + 3 = 8, the
        // first bit of byte 1.
        const long long bit = static_cast<long long>(sx + 0.5) + bitOffset;
        const unsigned char *s = ownRowPtr(src, static_cast<long long>(sy + 0.5), srcStep);
        // The leftmost pixel of a byte is its highest bit: bit 10 lies in byte 1 and is shifted
        // down by 7 - 2 = 5.
        const int on = (s[bit >> 3] >> (7 - (bit & 7))) & 1;
        const unsigned char mask = static_cast<unsigned char>(0x80u >> (x & 7));
        // The whole byte is read and written back so that its seven other pixels keep their
        // values; a source bit of 0 clears the pixel, it does not skip it.
        row[x >> 3] = static_cast<unsigned char>(on ? row[x >> 3] | mask : row[x >> 3] & ~mask);
    }
};

// A source-rectangle test in front of an operation, on the unrounded
// position (NaN fails it).
template <class Op>
struct Tested {
    // A copy of the operation; a copied Sampled still refers to the same Walk.
    Op op;
    double xMin, yMin, xMax, yMax;
    void operator()(unsigned char *row, int x, double sx, double sy) const
    {
        // Both ends count as inside. With xMax 9 a position of 9.2 leaves the pixel unchanged,
        // although settle with lastX 9 would have moved it to 9 and drawn it.
        if (xMin <= sx && yMin <= sy && sx <= xMax && sy <= yMax)
            op(row, x, sx, sy);
    }
};

// Maps the inclusive span left[i]..right[i] of each row back to the source. Each row's linear
// forms are evaluated at the span's first column and handed to ownBilinearCoords, which fills the
// buffer for op to read. The span arrays and dst0 start at firstRow, so they are indexed by i,
// while the coefficients want the image row y. A caseNumber outside 0..3 draws nothing.
template <class Op>
void bilinearSpans(const Op &op, void *dst0, int dstStep, int firstRow, int lastRow, const int *left,
                   const int *right, const double inv[11], int rootFlag, int caseNumber, float *buffer)
{
    if (lastRow < firstRow || caseNumber < 0 || caseNumber > 3)
        return;
    // sE and sQ are the parts of two linear forms that depend on the row only. They start at
    // firstRow and grow by one coefficient per row; sB is computed afresh from y instead.
    double sE = inv[7] * firstRow + inv[9];
    double sQ = inv[6] * firstRow + inv[8];
    for (int i = 0; i <= lastRow - firstRow; ++i) {
        const int y = firstRow + i;
        const double sB = inv[1] * y + inv[2];
        // right is inclusive: 5 to 7 gives n = 3, and right = left - 1 gives an empty row.
        const int L = left[i], n = right[i] - L + 1;
        if (n > 0) {
            // Each form is passed as its value at column L followed by its step per column. The x
            // positions fill buffer[0..n) and the y positions buffer[n..2n), so the second half
            // moves with the span's length.
            ownBilinearCoords(buffer, n, inv[5] * L + sE, inv[5], inv[4] * L + sQ, inv[4], inv[0] * L + sB, inv[0],
                              inv[3], inv[10], caseNumber, rootFlag);
            // The row pointer stands for image column 0, not for the span's start, because op
            // receives the image column L + j.
            unsigned char *row = ownRowPtr(dst0, i, dstStep);
            for (int j = 0; j < n; ++j)
                op(row, L + j, buffer[j], buffer[n + j]);
        }
        // Outside the test for n, so that an empty row still advances the forms; otherwise the
        // rows after it would use the wrong values.
        sE += inv[7];
        sQ += inv[6];
    }
}

// The same span walk for a 3 by 3 matrix c stored by rows: the position is (c0·x + c1·y + c2, c3·x
// + c4·y + c5) divided by c6·x + c7·y + c8. A common factor of all nine, negative or not, cancels
// in the division, so an unscaled adjugate serves as the inverse.
template <class Op>
void perspectiveSpans(const Op &op, void *dst0, int dstStep, int firstRow, int lastRow, const int *left,
                      const int *right, const double c[9], double *buffer)
{
    if (lastRow < firstRow)
        return;
    // The denominator and both numerators at column 0 of firstRow; the loop adds the row
    // coefficients, for empty rows too.
    double sW = c[7] * firstRow + c[8];
    double sX = c[1] * firstRow + c[2];
    double sY = c[4] * firstRow + c[5];
    for (int i = 0; i <= lastRow - firstRow; ++i) {
        const int L = left[i], n = right[i] - L + 1;
        if (n > 0) {
            // The denominator goes first, then x, then y. With c = {2,0,0, 0,2,0, 0,0,4}, column 3
            // of row 5 gives w = 4, numerators 6 and 10, and the position (1.5, 2.5).
            ownPerspectiveCoords(buffer, n, c[6] * L + sW, c[6], c[0] * L + sX, c[0], c[3] * L + sY, c[3]);
            unsigned char *row = ownRowPtr(dst0, i, dstStep);
            for (int j = 0; j < n; ++j)
                op(row, L + j, buffer[j], buffer[n + j]);
        }
        sW += c[7];
        sX += c[1];
        sY += c[4];
    }
}

// Needs no position buffer: for a fixed row the product term i·j is linear in j, so a row has a
// constant step, and that step itself grows by c0 and c4 from row to row.
template <class Op>
void bilinearRect(const Op &op, void *dst, int dstStep, int width, int height, const double c[8])
{
    if (width <= 0 || height <= 0)
        return;
    double stepX = c[1], stepY = c[5], startX = c[3], startY = c[7];
    for (int i = 0; i < height; ++i) {
        unsigned char *row = ownRowPtr(dst, i, dstStep);
        // The row is walked on copies, so startX and startY stay at column 0 for the next row's
        // update.
        double sx = startX, sy = startY;
        for (int j = 0; j < width; ++j) {
            op(row, j, sx, sy);
            sx += stepX;
            sy += stepY;
        }
        // After two rows stepX is c1 + 2·c0 and startX is c3 + 2·c2, so column 3 of row 2 reaches
        // c3 + 2·c2 + 3·c1 + 6·c0, as the product form demands.
        stepX += c[0];
        stepY += c[4];
        startX += c[2];
        startY += c[6];
    }
}

// As perspectiveSpans with each row a span from column 0 to width - 1; buffer must hold 2·width
// doubles, the y positions starting at buffer[width].
template <class Op>
void perspectiveRect(const Op &op, void *dst, int dstStep, int width, int height, const double c[9], double *buffer)
{
    if (width <= 0 || height <= 0)
        return;
    double sW = c[8], sX = c[2], sY = c[5];
    for (int i = 0; i < height; ++i) {
        ownPerspectiveCoords(buffer, width, sW, c[6], sX, c[0], sY, c[3]);
        unsigned char *row = ownRowPtr(dst, i, dstStep);
        for (int j = 0; j < width; ++j)
            op(row, j, buffer[j], buffer[width + j]);
        sW += c[7];
        sX += c[1];
        sY += c[4];
    }
}

// Runs `walk` with the sampling operation that interp selects.
template <class T, bool Plane, class Walker>
void bySampling(const Walk &w, int interp, const Walker &walk)
{
    // The choice is made once, ahead of the pixel loops, so each loop is compiled for one method.
    // Values other than 0 and 1, negative ones included, select cubic.
    if (interp == 0)
        walk(Sampled<Nearest<T, Plane>>{w});
    else if (interp == 1)
        walk(Sampled<Linear<T, Plane>>{w});
    else
        walk(Sampled<Cubic<T, Plane>>{w});
}

// Gathers the scalar coefficients into an array in the order bilinearSpans indexes them, then runs
// that walk with the chosen sampler. The Walk carries the source pointer, while dst0 goes to the
// row walk, which makes the row pointers.
template <class T, bool Plane>
void warpBilinear(const void *src0, void *dst0, int srcStep, int dstStep, long long srcLayout, long long dstLayout,
                  int nProcessed, int firstRow, int lastRow, const int *left, const int *right, double inv0,
                  double inv1, double inv2, double inv3, double inv4, double inv5, double inv6, double inv7,
                  double inv8, double inv9, double inv10, int rootFlag, int caseNumber, int srcLastX, int srcLastY,
                  int interp, void *buffer)
{
    const double inv[11] = {inv0, inv1, inv2, inv3, inv4, inv5, inv6, inv7, inv8, inv9, inv10};
    const Walk w = makeWalk<T, Plane>(src0, srcStep, dstStep, srcLayout, dstLayout, nProcessed, srcLastX, srcLastY);
    // The lambda captures by reference, which holds because bySampling calls it before returning.
    bySampling<T, Plane>(w, interp, [&](const auto &op) {
        bilinearSpans(op, dst0, dstStep, firstRow, lastRow, left, right, inv, rootFlag, caseNumber,
                      static_cast<float *>(buffer));
    });
}

// Differs from warpBilinear in the row buffer too: it is used as doubles here and as floats there,
// so it must be sized and aligned for the kernel called.
template <class T, bool Plane>
void warpPerspective(const void *src0, void *dst0, int srcStep, int dstStep, long long srcLayout,
                     long long dstLayout, int nProcessed, int firstRow, int lastRow, const int *left,
                     const int *right, double c0, double c1, double c2, double c3, double c4, double c5, double c6,
                     double c7, double c8, int srcLastX, int srcLastY, int interp, void *buffer)
{
    const double c[9] = {c0, c1, c2, c3, c4, c5, c6, c7, c8};
    const Walk w = makeWalk<T, Plane>(src0, srcStep, dstStep, srcLayout, dstLayout, nProcessed, srcLastX, srcLastY);
    bySampling<T, Plane>(w, interp, [&](const auto &op) {
        perspectiveSpans(op, dst0, dstStep, firstRow, lastRow, left, right, c, static_cast<double *>(buffer));
    });
}

template <class T, bool Plane>
void warpBilinearRect(const void *src, void *dst, int srcStep, int dstStep, long long srcLayout, long long dstLayout,
                      int nProcessed, int width, int height, double c0, double c1, double c2, double c3, double c4,
                      double c5, double c6, double c7, int srcLastX, int srcLastY, int interp)
{
    const double c[8] = {c0, c1, c2, c3, c4, c5, c6, c7};
    const Walk w = makeWalk<T, Plane>(src, srcStep, dstStep, srcLayout, dstLayout, nProcessed, srcLastX, srcLastY);
    bySampling<T, Plane>(w, interp, [&](const auto &op) { bilinearRect(op, dst, dstStep, width, height, c); });
}

// Two rectangles act in turn: xMin..yMax decides whether a pixel is written, then settle clamps
// the accepted position to srcLastX and srcLastY.
template <class T, bool Plane>
void warpBilinearRectClip(const void *src, void *dst, int srcStep, int dstStep, long long srcLayout,
                          long long dstLayout, int nProcessed, int width, int height, int xMin, int yMin, int xMax,
                          int yMax, double c0, double c1, double c2, double c3, double c4, double c5, double c6,
                          double c7, int srcLastX, int srcLastY, int interp)
{
    const double c[8] = {c0, c1, c2, c3, c4, c5, c6, c7};
    const Walk w = makeWalk<T, Plane>(src, srcStep, dstStep, srcLayout, dstLayout, nProcessed, srcLastX, srcLastY);
    bySampling<T, Plane>(w, interp, [&](const auto &op) {
        using Op = std::decay_t<decltype(op)>;
        // Op is the decayed type because op arrives as a const reference, and Tested is to store a
        // copy. The bounds become doubles once here, not at each pixel.
        const Tested<Op> tested{op, static_cast<double>(xMin), static_cast<double>(yMin), static_cast<double>(xMax),
                                static_cast<double>(yMax)};
        bilinearRect(tested, dst, dstStep, width, height, c);
    });
}

template <class T, bool Plane>
void warpPerspectiveRect(const void *src, void *dst, int srcStep, int dstStep, long long srcLayout,
                         long long dstLayout, int nProcessed, int width, int height, double c0, double c1, double c2,
                         double c3, double c4, double c5, double c6, double c7, double c8, int srcLastX,
                         int srcLastY, int interp, void *buffer)
{
    const double c[9] = {c0, c1, c2, c3, c4, c5, c6, c7, c8};
    const Walk w = makeWalk<T, Plane>(src, srcStep, dstStep, srcLayout, dstLayout, nProcessed, srcLastX, srcLastY);
    bySampling<T, Plane>(w, interp, [&](const auto &op) {
        perspectiveRect(op, dst, dstStep, width, height, c, static_cast<double *>(buffer));
    });
}

// The test sees the position after the division; the buffer is still filled for the full width,
// rejected pixels included.
template <class T, bool Plane>
void warpPerspectiveRectClip(const void *src, void *dst, int srcStep, int dstStep, long long srcLayout,
                             long long dstLayout, int nProcessed, int width, int height, int xMin, int yMin,
                             int xMax, int yMax, double c0, double c1, double c2, double c3, double c4, double c5,
                             double c6, double c7, double c8, int srcLastX, int srcLastY, int interp, void *buffer)
{
    const double c[9] = {c0, c1, c2, c3, c4, c5, c6, c7, c8};
    const Walk w = makeWalk<T, Plane>(src, srcStep, dstStep, srcLayout, dstLayout, nProcessed, srcLastX, srcLastY);
    bySampling<T, Plane>(w, interp, [&](const auto &op) {
        using Op = std::decay_t<decltype(op)>;
        const Tested<Op> tested{op, static_cast<double>(xMin), static_cast<double>(yMin), static_cast<double>(xMax),
                                static_cast<double>(yMax)};
        perspectiveRect(tested, dst, dstStep, width, height, c, static_cast<double *>(buffer));
    });
}

} // namespace

// The templates have internal linkage and are reached through these pointers. A const at namespace
// scope would be internal as well, but the extern declarations in the header keep the names
// visible to other sources.
#define ZOF_INSTANCES(prefix, form, Type)                                                                       \
    const Type prefix##8uPixel = form<uint8_t, false>;                                                          \
    const Type prefix##8uPlane = form<uint8_t, true>;                                                           \
    const Type prefix##16uPixel = form<uint16_t, false>;                                                        \
    const Type prefix##16uPlane = form<uint16_t, true>;                                                         \
    const Type prefix##32fPixel = form<float, false>;                                                           \
    const Type prefix##32fPlane = form<float, true>;
ZOF_INSTANCES(ownWarpBilinear, warpBilinear, OwnWarpBilinearKernel)
ZOF_INSTANCES(ownWarpPerspective, warpPerspective, OwnWarpPerspectiveKernel)
ZOF_INSTANCES(ownWarpBilinearRect, warpBilinearRect, OwnWarpBilinearRectKernel)
ZOF_INSTANCES(ownWarpBilinearRectClip, warpBilinearRectClip, OwnWarpBilinearRectClipKernel)
ZOF_INSTANCES(ownWarpPerspectiveRect, warpPerspectiveRect, OwnWarpPerspectiveRectKernel)
ZOF_INSTANCES(ownWarpPerspectiveRectClip, warpPerspectiveRectClip, OwnWarpPerspectiveRectClipKernel)
#undef ZOF_INSTANCES

const OwnWarpBilinearKernel kOwnWarpBilinearKernels[6] = {
    warpBilinear<uint8_t, false>, warpBilinear<uint8_t, true>, warpBilinear<uint16_t, false>,
    warpBilinear<uint16_t, true>, warpBilinear<float, false>,  warpBilinear<float, true>,
};

// Type first, then layout, to match the index in the header: 16u in plane order is 2 + 1 = 3.
const OwnWarpPerspectiveKernel kOwnWarpPerspectiveKernels[6] = {
    warpPerspective<uint8_t, false>, warpPerspective<uint8_t, true>, warpPerspective<uint16_t, false>,
    warpPerspective<uint16_t, true>, warpPerspective<float, false>,  warpPerspective<float, true>,
};

namespace {
// Each of these four builders sets one member and leaves the others null, so a caller must use the
// member that belongs to the group it indexed.
template <class T, bool Plane>
constexpr OwnWarpRectEntry bilinearEntry() { return {warpBilinearRect<T, Plane>, nullptr, nullptr, nullptr}; }
template <class T, bool Plane>
constexpr OwnWarpRectEntry perspectiveEntry() { return {nullptr, warpPerspectiveRect<T, Plane>, nullptr, nullptr}; }
template <class T, bool Plane>
constexpr OwnWarpRectEntry bilinearClipEntry() { return {nullptr, nullptr, warpBilinearRectClip<T, Plane>, nullptr}; }
template <class T, bool Plane>
constexpr OwnWarpRectEntry perspectiveClipEntry()
{
    return {nullptr, nullptr, nullptr, warpPerspectiveRectClip<T, Plane>};
}
} // namespace

// The order of the six must stay that of the index formula, since the table is looked up by number
// alone.
#define ZOF_SIX(entry)                                                                                          \
    entry<uint8_t, false>(), entry<uint8_t, true>(), entry<uint16_t, false>(), entry<uint16_t, true>(),         \
        entry<float, false>(), entry<float, true>()
// Example: 16u in plane order, bilinear with test, is 6·2 + 2 + 1 = 15.
const OwnWarpRectEntry kOwnWarpRectKernels[24] = {
    ZOF_SIX(bilinearEntry), ZOF_SIX(perspectiveEntry), ZOF_SIX(bilinearClipEntry), ZOF_SIX(perspectiveClipEntry),
};
#undef ZOF_SIX

// Uses the span walk with BitSampled in place of a Walk, as a 1-bit pixel has no byte size. The
// buffer still takes two floats per pixel of the longest span.
void ownWarpBilinearNearest1u(const void *src0, void *dst0, int srcStep, int dstStep, int bitOffset, int firstRow,
                              int lastRow, const int *left, const int *right, double inv0, double inv1, double inv2,
                              double inv3, double inv4, double inv5, double inv6, double inv7, double inv8,
                              double inv9, double inv10, int rootFlag, int caseNumber, void *buffer, int srcLastX,
                              int srcLastY)
{
    const double inv[11] = {inv0, inv1, inv2, inv3, inv4, inv5, inv6, inv7, inv8, inv9, inv10};
    const BitSampled op{static_cast<const unsigned char *>(src0), srcStep, bitOffset, srcLastX, srcLastY};
    bilinearSpans(op, dst0, dstStep, firstRow, lastRow, left, right, inv, rootFlag, caseNumber,
                  static_cast<float *>(buffer));
}

// As above through the perspective walk, so the buffer holds doubles.
void ownWarpPerspectiveNearest1u(const void *src0, void *dst0, int srcStep, int dstStep, int bitOffset,
                                 int firstRow, int lastRow, const int *left, const int *right, double c0, double c1,
                                 double c2, double c3, double c4, double c5, double c6, double c7, double c8,
                                 void *buffer, int srcLastX, int srcLastY)
{
    const double c[9] = {c0, c1, c2, c3, c4, c5, c6, c7, c8};
    const BitSampled op{static_cast<const unsigned char *>(src0), srcStep, bitOffset, srcLastX, srcLastY};
    perspectiveSpans(op, dst0, dstStep, firstRow, lastRow, left, right, c, static_cast<double *>(buffer));
}
