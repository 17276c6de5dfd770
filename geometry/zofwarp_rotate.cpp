// The exact right-angle path of zofRotate: its checks, the region where the
// turned source rectangle meets the destination rectangle, and the copy
// kernels (one template per direction over the sample size and layout).
#include "geometry/zofwarp_rotate.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "core/owngeom.h"
#include "core/ownsample.h"
#include "core/ownvalid.h"
#include "core/zoferr.h"
#include "geometry/zofwarp.h"

namespace {

const char kName[] = "zofRotate";

// Passed on by report as its line argument. The three comparisons of depth, origin and data order
// share one value, so the message tells them apart.
enum {
    kLineSrcImage = 1244,
    kLineDstImage = 1245,
    kLineMismatch = 1246,
    kLineSigned = 1247,
    kLineInPlace = 1249,
    kLineChannels = 1264,
};

// Transposes walk the destination in blocks of this many rows and columns,
// so that the source rows a block reads stay in the cache.
const int kBlock = 16;

// Only reports; it does not end the caller, which must return or test the status itself.
void report(int status, const char *message, int line)
{
    ownReportError(status, kName, message, kZofWarpModule, line);
}

// Chunk: bytes copied per destination pixel; 0 means `chunk` at run time.
template <int Chunk>
inline void copyChunk(unsigned char *d, const unsigned char *s, ptrdiff_t chunk)
{
    // Chunk is a compile-time constant, so the branch vanishes and a fixed size can become a plain
    // load and store; `chunk` is then ignored. Bytes are copied without interpretation, so one
    // size serves integer and float samples alike.
    if (Chunk)
        memcpy(d, s, Chunk);
    else
        memcpy(d, s, static_cast<size_t>(chunk));
}

// One channel plane or all processed channels of a pixel: `chunk` bytes per
// position, positions srcPix / dstPix bytes apart.
template <int Chunk>
void turn180(const unsigned char *src, unsigned char *dst, int rows, int cols, ptrdiff_t srcStep,
             ptrdiff_t dstStep, ptrdiff_t srcPix, ptrdiff_t dstPix, ptrdiff_t chunk)
{
    // src points at the source pixel for destination (0, 0), the last one of the region in both
    // directions. From there the source is read backwards while the destination runs forwards:
    // destination (1, 2) takes the pixel one row up and two to the left.
    for (int i = 0; i < rows; ++i) {
        // The row index is negated in 64 bits and the step keeps its own sign.
        const unsigned char *p = ownRowPtr(src, -static_cast<long long>(i), srcStep);
        unsigned char *d = ownRowPtr(dst, i, dstStep);
        for (int j = 0; j < cols; ++j) {
            copyChunk<Chunk>(d, p, chunk);
            p -= srcPix;
            d += dstPix;
        }
    }
}

// Destination (i, j) takes the pixel j source rows on from src and dir·i columns across. The signs
// of srcStep and dir together choose between 90 and 270 degrees.
template <int Chunk>
void turn90(const unsigned char *src, unsigned char *dst, int rows, int cols, ptrdiff_t srcStep, ptrdiff_t dstStep,
            ptrdiff_t srcPix, ptrdiff_t dstPix, ptrdiff_t chunk, int dir, int block)
{
    for (int i0 = 0; i0 < rows; i0 += block) {
        // Written as a subtraction so that i0 + block is formed only when it fits. With 40 rows
        // and blocks of 16 the ranges are 0..16, 16..32 and 32..40.
        const int i1 = rows - i0 < block ? rows : i0 + block;
        for (int j0 = 0; j0 < cols; j0 += block) {
            const int j1 = cols - j0 < block ? cols : j0 + block;
            for (int i = i0; i < i1; ++i) {
                // The source column depends on i only and is fixed for the inner loop; the product
                // is formed in ptrdiff_t, since the byte offset could exceed an int.
                const unsigned char *p = ownRowPtr(src, j0, srcStep) + static_cast<ptrdiff_t>(dir) * i * srcPix;
                unsigned char *d = ownRowPtr(dst, i, dstStep) + j0 * dstPix;
                for (int j = j0; j < j1; ++j) {
                    copyChunk<Chunk>(d, p, chunk);
                    // One destination column to the right is one whole source row, which is why an
                    // unblocked walk would touch a new source row at every pixel.
                    p += srcStep;
                    d += dstPix;
                }
            }
        }
    }
}

// Here the layout arguments are byte distances between channel planes. Each plane is turned by
// itself with samples packed Bytes apart, so the chunk size is known at compile time.
template <int Bytes>
void rotate180Plane(const void *src, void *dst, int rows, int cols, int srcStep, int dstStep, long long srcPlane,
                    long long dstPlane, int processed)
{
    for (int c = 0; c < processed; ++c)
        turn180<Bytes>(static_cast<const unsigned char *>(src) + static_cast<ptrdiff_t>(c * srcPlane),
                       static_cast<unsigned char *>(dst) + static_cast<ptrdiff_t>(c * dstPlane), rows, cols, srcStep,
                       dstStep, Bytes, Bytes, Bytes);
}

template <int Bytes>
void rotate90Plane(const void *src, void *dst, int rows, int cols, int srcStep, int dstStep, long long srcPlane,
                   long long dstPlane, int processed, int dir)
{
    // Each plane is finished before the next begins, and a count of 0 copies nothing.
    for (int c = 0; c < processed; ++c)
        turn90<Bytes>(static_cast<const unsigned char *>(src) + static_cast<ptrdiff_t>(c * srcPlane),
                      static_cast<unsigned char *>(dst) + static_cast<ptrdiff_t>(c * dstPlane), rows, cols, srcStep,
                      dstStep, Bytes, Bytes, Bytes, dir, kBlock);
}

// Here the layout arguments are channel counts. All processed channels of a pixel move as one
// chunk, and the destination's remaining channels stay unchanged.
template <int Bytes>
void rotate180Pixel(const void *src, void *dst, int rows, int cols, int srcStep, int dstStep, long long srcChannels,
                    long long dstChannels, int processed)
{
    // For 16-bit samples with 4 channels, 3 of them processed, the pixels are 8 bytes apart and
    // the chunk is 6 bytes.
    const ptrdiff_t sp = Bytes * static_cast<ptrdiff_t>(srcChannels), dp = Bytes * static_cast<ptrdiff_t>(dstChannels);
    const ptrdiff_t chunk = Bytes * static_cast<ptrdiff_t>(processed);
    const unsigned char *s = static_cast<const unsigned char *>(src);
    unsigned char *d = static_cast<unsigned char *>(dst);
    // Must precede the copies: a negative chunk would turn into a huge size in memcpy.
    if (processed <= 0)
        return;
    // Three bytes of three- or four-byte pixels, and whole four-byte pixels.
    if (Bytes == 1 && chunk == 3 && (sp == 3 || sp == 4) && (dp == 3 || dp == 4))
        turn180<3>(s, d, rows, cols, srcStep, dstStep, sp, dp, chunk);
    else if (Bytes == 1 && chunk == 4 && sp == 4 && dp == 4)
        turn180<4>(s, d, rows, cols, srcStep, dstStep, sp, dp, chunk);
    else
        turn180<0>(s, d, rows, cols, srcStep, dstStep, sp, dp, chunk);
}

template <int Bytes>
void rotate90Pixel(const void *src, void *dst, int rows, int cols, int srcStep, int dstStep, long long srcChannels,
                   long long dstChannels, int processed, int dir)
{
    const ptrdiff_t sp = Bytes * static_cast<ptrdiff_t>(srcChannels), dp = Bytes * static_cast<ptrdiff_t>(dstChannels);
    const ptrdiff_t chunk = Bytes * static_cast<ptrdiff_t>(processed);
    const unsigned char *s = static_cast<const unsigned char *>(src);
    unsigned char *d = static_cast<unsigned char *>(dst);
    if (processed <= 0)
        return;
    // Only tightly packed three-byte pixels get the fixed size; any other combination gives the
    // same kind of copy with the size read at run time.
    if (Bytes == 1 && chunk == 3 && sp == 3 && dp == 3)
        turn90<3>(s, d, rows, cols, srcStep, dstStep, sp, dp, chunk, dir, kBlock);
    else
        turn90<0>(s, d, rows, cols, srcStep, dstStep, sp, dp, chunk, dir, kBlock);
}

// The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted down by 5.
inline int getBit(const unsigned char *row, long long x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// Changes one bit and writes the other seven back as they were, so pixels beside the region
// survive in a shared byte.
inline void setBit(unsigned char *row, long long x, int on)
{
    const unsigned char m = static_cast<unsigned char>(0x80u >> (x & 7));
    row[x >> 3] = static_cast<unsigned char>(on ? row[x >> 3] | m : row[x >> 3] & ~m);
}

} // namespace

// src and dst must stand at the byte that holds bit 0 of their rows, because srcX and dstX are
// counted from there. The source column falls as the destination column rises.
void ownRotate180_1u(const void *src, void *dst, int rows, int cols, int srcStep, int dstStep, int srcX, int dstX)
{
    for (int i = 0; i < rows; ++i) {
        const unsigned char *s = ownRowPtr(src, -static_cast<long long>(i), srcStep);
        unsigned char *d = ownRowPtr(dst, i, dstStep);
        for (int j = 0; j < cols; ++j)
            setBit(d, static_cast<long long>(dstX) + j, getBit(s, static_cast<long long>(srcX) - j));
    }
}

void ownRotate90_1u(const void *src, void *dst, int rows, int cols, int srcStep, int dstStep, int srcX, int dstX,
                    int dir)
{
    for (int i = 0; i < rows; ++i) {
        // A destination row is a source column, so the bit position is fixed for the row and only
        // the source row changes in the inner loop.
        const long long column = srcX + static_cast<long long>(dir) * i;
        unsigned char *d = ownRowPtr(dst, i, dstStep);
        for (int j = 0; j < cols; ++j)
            setBit(d, static_cast<long long>(dstX) + j, getBit(ownRowPtr(src, j, srcStep), column));
    }
}

// Gives each template instance a plain external name. The layout arguments pass through untouched,
// so their meaning, plane distance or channel count, follows from the form named.
#define ZOF_ROTATE180_MEMBER(name, bytes, form)                                                                 \
    void name(const void *src, void *dst, int rows, int cols, int srcStep, int dstStep, long long srcLayout,  \
              long long dstLayout, int processed)                                                             \
    {                                                                                                         \
        form<bytes>(src, dst, rows, cols, srcStep, dstStep, srcLayout, dstLayout, processed);                 \
    }
#define ZOF_ROTATE90_MEMBER(name, bytes, form)                                                                  \
    void name(const void *src, void *dst, int rows, int cols, int srcStep, int dstStep, long long srcLayout,  \
              long long dstLayout, int processed, int dir)                                                    \
    {                                                                                                         \
        form<bytes>(src, dst, rows, cols, srcStep, dstStep, srcLayout, dstLayout, processed, dir);            \
    }
// The number after the name is the sample size in bytes, not a count of channels; the 4-byte forms
// serve every 32-bit type, as samples are only moved.
ZOF_ROTATE180_MEMBER(ownRotate180_8uPlane, 1, rotate180Plane)
ZOF_ROTATE180_MEMBER(ownRotate180_8uPixel, 1, rotate180Pixel)
ZOF_ROTATE90_MEMBER(ownRotate90_8uPlane, 1, rotate90Plane)
ZOF_ROTATE90_MEMBER(ownRotate90_8uPixel, 1, rotate90Pixel)
ZOF_ROTATE180_MEMBER(ownRotate180_16uPlane, 2, rotate180Plane)
ZOF_ROTATE180_MEMBER(ownRotate180_16uPixel, 2, rotate180Pixel)
ZOF_ROTATE90_MEMBER(ownRotate90_16uPlane, 2, rotate90Plane)
ZOF_ROTATE90_MEMBER(ownRotate90_16uPixel, 2, rotate90Pixel)
ZOF_ROTATE180_MEMBER(ownRotate180_32Plane, 4, rotate180Plane)
ZOF_ROTATE180_MEMBER(ownRotate180_32Pixel, 4, rotate180Pixel)
ZOF_ROTATE90_MEMBER(ownRotate90_32Plane, 4, rotate90Plane)
ZOF_ROTATE90_MEMBER(ownRotate90_32Pixel, 4, rotate90Pixel)
#undef ZOF_ROTATE180_MEMBER
#undef ZOF_ROTATE90_MEMBER

void ownRotate180_8uPixelPlain(const void *src, void *dst, int rows, int cols, int srcStep, int dstStep,
                               long long srcLayout, long long dstLayout, int processed)
{
    // Samples are one byte, so the channel counts serve directly as pixel distances and processed
    // as the chunk size. This always takes the run-time copy, without the special pixel sizes of
    // ownRotate180_8uPixel.
    if (processed > 0)
        turn180<0>(static_cast<const unsigned char *>(src), static_cast<unsigned char *>(dst), rows, cols, srcStep,
                   dstStep, static_cast<ptrdiff_t>(srcLayout), static_cast<ptrdiff_t>(dstLayout), processed);
}

void ownRotate90_8uPixelPlain(const void *src, void *dst, int rows, int cols, int srcStep, int dstStep,
                              long long srcLayout, long long dstLayout, int processed, int dir)
{
    // A block as large as the longer side covers the whole region, so the walk goes row by row
    // without tiling; the pixels written are those of the blocked form.
    if (processed > 0)
        turn90<0>(static_cast<const unsigned char *>(src), static_cast<unsigned char *>(dst), rows, cols, srcStep,
                  dstStep, static_cast<ptrdiff_t>(srcLayout), static_cast<ptrdiff_t>(dstLayout), processed, dir,
                  rows > cols ? rows : cols);
}

// Checks both images, finds the destination region that the turned source covers, maps its top
// left pixel back to the source and hands both pointers to one copy kernel. The angle must come to
// 90, 180 or 270, since the region code treats whatever is neither 90 nor 180 as 270.
void ownRotateRightAngle(ZofImage *srcImage, ZofImage *dstImage, double angle, double xShift, double yShift)
{
    // Returns at once, because the comparisons below read the fields of both images.
    if (ownCheckImage(srcImage) != 0) {
        report(ownGetErrStatus(), "Incorrect Image", kLineSrcImage);
        return;
    }
    if (ownCheckImage(dstImage) != 0) {
        report(ownGetErrStatus(), "Incorrect Image", kLineDstImage);
        return;
    }
    // These checks do not return, so one call can report several mismatches; the status test after
    // them ends the work.
    if (srcImage->depth != dstImage->depth)
        report(ZOF_STS_BAD_ARGUMENT, "srcImage->depth != dstImage->depth", kLineMismatch);
    if (srcImage->origin != dstImage->origin)
        report(ZOF_STS_BAD_ARGUMENT, "srcImage->origin != dstImage->origin", kLineMismatch);
    // The order makes no difference when both images have a single channel, and 1-bit images go to
    // kernels that take no layout.
    if (srcImage->dataOrder != dstImage->dataOrder && srcImage->depth != ZOF_DEPTH_1U &&
        !(srcImage->nChannels == 1 && dstImage->nChannels == 1))
        report(ZOF_STS_BAD_ARGUMENT, "srcImage->dataOrder != dstImage->dataOrder", kLineMismatch);
    if (srcImage->depth & ZOF_DEPTH_SIGN)
        report(ZOF_STS_BAD_ARGUMENT, "srcImage->depth & ZOF_DEPTH_SIGN", kLineSigned);
    // The kernels write while they still have source pixels to read, so turning an image onto
    // itself would read pixels already replaced.
    if (srcImage == dstImage)
        report(ZOF_STS_BAD_ARGUMENT, "This function is not in-place function", kLineInPlace);
    if (ownGetErrStatus() < 0)
        return;
    int s[4], d[4];
    char *start;
    int srcStep, dstStep, srcProcessed, dstProcessed, bitOffset;
    long long srcPlane, dstPlane;
    if (!ownGetRoiBounds(srcImage, s, 1) || !ownGetRoiBounds(dstImage, d, 1) ||
        !ownGetRoiStart(srcImage, &start, &srcStep, &srcProcessed, &srcPlane, &bitOffset) ||
        !ownGetRoiStart(dstImage, &start, &dstStep, &dstProcessed, &dstPlane, &bitOffset))
        return;
    // One count is passed to the kernels for both sides, so the two have to agree.
    if (srcProcessed != dstProcessed) {
        report(ZOF_STS_BAD_ARGUMENT,
               "Number of processed channels of srcImage != Number of processed channels of dstImage", kLineChannels);
        return;
    }
    // The region in double: whole shifts of any size (infinities too) are
    // exact there, and only the part inside the destination becomes ints.
    const double X = ownWarpFloor(xShift), Y = ownWarpFloor(yShift);
    // The 0.1 absorbs rounding in the angle before the cast truncates: 89.99999 becomes 90, not
    // 89.
    const int A = static_cast<int>(angle + 0.1);
    double lowX, highX, lowY, highY;
    // s and d hold inclusive bounds: left, top, right, bottom. At 90 degrees source (x, y) lands
    // on (X + y, Y - x), so the sides swap and the larger x gives the lower row. A source 4 wide
    // and 2 high from (0, 0), with X = 0 and Y = 3, covers columns 0..1 and rows 0..3.
    if (A == 90) {
        lowX = X + s[1], highX = X + s[3], lowY = Y - s[2], highY = Y - s[0];
    } else if (A == 180) {
        // Source (x, y) lands on (X - x, Y - y), so both ranges swap their ends.
        lowX = X - s[2], highX = X - s[0], lowY = Y - s[3], highY = Y - s[1];
    } else {
        // Source (x, y) lands on (X - y, Y + x).
        lowX = X - s[3], highX = X - s[1], lowY = Y + s[0], highY = Y + s[2];
    }
    // The overlap of two inclusive ranges: the larger of the low ends to the smaller of the high
    // ends.
    const double l = lowX > d[0] ? lowX : d[0], r = highX < d[2] ? highX : d[2];
    const double t = lowY > d[1] ? lowY : d[1], b = highY < d[3] ? highY : d[3];
    // Equal ends are a region one pixel wide or high and go on; an infinite shift leaves no
    // overlap and returns here, before any cast.
    if (!(l <= r) || !(t <= b))
        return;
    // Safe to cast only now, as the overlap lies within the destination's int bounds.
    const int left = static_cast<int>(l), top = static_cast<int>(t);
    const int rows = static_cast<int>(b - t) + 1, cols = static_cast<int>(r - l) + 1;
    int sx, sy;
    // The mappings above solved for the source at (l, t). In the example for 90 degrees,
    // destination (1, 0) comes from sx = 3 - 0 = 3 and sy = 1 - 0 = 1.
    if (A == 90) {
        sx = static_cast<int>(Y - t), sy = static_cast<int>(l - X);
    } else if (A == 180) {
        sx = static_cast<int>(X - l), sy = static_cast<int>(Y - t);
    } else {
        sx = static_cast<int>(t - Y), sy = static_cast<int>(X - l);
    }
    // coi counts from 1, and 0 stands for all channels, which start at channel 0.
    const int srcChannel = srcImage->roi && srcImage->roi->coi > 0 ? srcImage->roi->coi - 1 : 0;
    const int dstChannel = dstImage->roi && dstImage->roi->coi > 0 ? dstImage->roi->coi - 1 : 0;
    const void *src = ownGetPixelPtr(srcImage, sx, sy, srcChannel);
    void *dst = ownGetPixelPtr(dstImage, left, top, dstChannel);
    // 270 walks the source rows upwards.
    const int step = A == 270 ? -srcStep : srcStep;
    // Going down the destination, the source column is t - Y at 270 degrees and rises, but Y - t
    // at 90 degrees and falls.
    const int dir = A == 270 ? 1 : -1;
    if (srcImage->depth == ZOF_DEPTH_1U) {
        if (A == 180)
            ownRotate180_1u(src, dst, rows, cols, srcStep, dstStep, sx, left);
        else
            ownRotate90_1u(src, dst, rows, cols, step, dstStep, sx, left, dir);
        return;
    }
    // Two single-channel images use the plane kernels whatever their order: samples are packed
    // either way, and the copy size is then fixed at compile time.
    const bool plane = srcImage->dataOrder == ZOF_ORDER_PLANAR ||
                       (srcImage->nChannels == 1 && dstImage->nChannels == 1);
    // The same argument means a plane distance or a channel count, so it must be chosen by the
    // same flag as the kernel.
    const long long srcLayout = plane ? srcPlane : srcImage->nChannels;
    const long long dstLayout = plane ? dstPlane : dstImage->nChannels;
    typedef void (*Turn180)(const void *, void *, int, int, int, int, long long, long long, int);
    typedef void (*Turn90)(const void *, void *, int, int, int, int, long long, long long, int, int);
    const unsigned depth = srcImage->depth & ~ZOF_DEPTH_SIGN;
    // Depths other than 8U and 16U go to the 4-byte kernels.
    const int size = depth == ZOF_DEPTH_8U ? 0 : depth == ZOF_DEPTH_16U ? 1 : 2;
    // The second index is the bool plane, so the pixel form must stand first.
    static const Turn180 turns180[3][2] = {{ownRotate180_8uPixel, ownRotate180_8uPlane},
                                           {ownRotate180_16uPixel, ownRotate180_16uPlane},
                                           {ownRotate180_32Pixel, ownRotate180_32Plane}};
    static const Turn90 turns90[3][2] = {{ownRotate90_8uPixel, ownRotate90_8uPlane},
                                         {ownRotate90_16uPixel, ownRotate90_16uPlane},
                                         {ownRotate90_32Pixel, ownRotate90_32Plane}};
    // The 180-degree kernels negate the row index themselves and take srcStep as it is; the others
    // need the signed step together with dir.
    if (A == 180)
        turns180[size][plane](src, dst, rows, cols, srcStep, dstStep, srcLayout, dstLayout, srcProcessed);
    else
        turns90[size][plane](src, dst, rows, cols, step, dstStep, srcLayout, dstLayout, srcProcessed, dir);
}
